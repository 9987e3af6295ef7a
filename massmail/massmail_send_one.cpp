// Sending one message on a worker: filing it into a pickup folder, closing
// the connection, and the totals the workers add to.

#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "files/io/kx_file.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "system/config/kx_ini.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace ostrel {

using namespace kx;

namespace {

// An empty String may have null data, which must not reach a %s format or a path argument.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

constexpr const char* PICKUP_SECTION = "QMFW";

// Every worker of every operation numbers its files under this one lock, so
// two never take the same number.
std::mutex& pickup_numbering_lock()
{
    static std::mutex lock;
    return lock;
}

// Nothing to write counts as success, so callers can pass an empty header or tail without testing
// for it.
bool write_text(File& file, const char* p, int n) { return n <= 0 || file.write(p, n); }

// Every period that begins a line (at the start, after CR or after LF) is
// doubled.
bool write_canonical_periods(File& file, const String& text)
{
    const char* p = text.data;
    const int n = text.length;
    // The first byte not yet written; text between periods goes out in one piece.
    int from = 0;
    for (int i = 0; i < n; ++i) {
        // Only the period that opens a line qualifies, so a line starting with two periods gets
        // three, not four.
        if (p[i] != '.' || (i > 0 && p[i - 1] != '\r' && p[i - 1] != '\n'))
            continue;
        // Writes up to and including the period, then one more. For "a", CR, LF, ".b" this writes
        // through the period, adds the second one, and leaves "b" for the final write.
        if (!write_text(file, p + from, i + 1 - from) || !file.write(".", 1))
            return false;
        from = i + 1;
    }
    return write_text(file, p + from, n - from);
}

} // namespace

// Files one message as a numbered file in place of sending it. True means the file was created,
// written in full and closed; the recipient flags are then all 1, otherwise all 0. The path holds
// the last name tried, even on failure.
bool EmailJob::file_to_directory(const char* recipient, bool test_copy, String& path)
{
    Email& message = *email;
    SendOperation& op = *operation;
    message.aborted = false;
    message.bytes_sent = 0;
    message.recipient_flags_set_all(0);
    message.refused_report.clear();

    // A true answer means this worker is to stop: the message is marked aborted and no file number
    // is used up.
    if (op.worker_starting(index, job_number, message.recipients.count, recipient)) {
        stop();
        message.aborted = true;
        message.recipient_flags_set_all(0);
        return false;
    }
    if (test_copy)
        message.log_line.append_cstr("TEST ");
    message.log_printf("FILING %s:", recipient ? recipient : "");

    const String settings = op.write_to_directory_ini.length > 0
                                ? op.write_to_directory_ini
                                : path_join(op.write_to_directory, "QMFW.INI");
    // Points into settings, which must therefore stay alive and unchanged for as long as the INI
    // file is used below.
    const char* ini = cstr(settings);
    const String extension = ini_read_string(PICKUP_SECTION, "Extension", "EML", ini);
    const bool add_headers = ini_read_bool(PICKUP_SECTION, "AddHeaders", true, ini);
    const bool add_period = ini_read_bool(PICKUP_SECTION, "AddPeriod", false, ini);
    const bool canon_period = ini_read_bool(PICKUP_SECTION, "CanonPeriod", false, ini);

    File file;
    int opened;
    {
        // Held from reading NextFile until the new value is written back. Released in between, two
        // workers could start from the same number.
        std::lock_guard<std::mutex> guard(pickup_numbering_lock());
        // A negative number in the INI file starts the count at 0.
        int number = std::max(ini_read_int(PICKUP_SECTION, "NextFile", 1, ini), 0);
        for (;;) {
            path = path_join(op.write_to_directory,
                             cstr(String::from_format("%08d.%s", number, cstr(extension))));
            // Creation fails if the name exists, so no file is overwritten. With NextFile at 5 and
            // files 5 and 6 present, 00000007 is created and 8 is stored.
            opened = file.open(cstr(path), FILE_CREATE_NEW | FILE_NO_READ | FILE_NO_FOLLOW,
                               FILE_ATTRIBUTE_NORMAL_VALUE);
            // Any other error ends the search, since a higher number would not cure it. The
            // largest number also ends it, because the increment would overflow.
            if (opened != FILE_ERROR_EXISTS || number == INT32_MAX)
                break;
            ++number;
        }
        (void)ini_write_int(PICKUP_SECTION, "NextFile", number == INT32_MAX ? number : number + 1, ini);
    }

    bool ok = opened == 0;
    if (!ok) {
        if (message.transcript_on)
            message.transcript_printf("Failed to create file \"%s\": %s\r\n", cstr(path),
                                      file_error_text(opened));
    } else {
        if (add_headers) {
            String lines = String::from_format("X-Sender: <%s>\r\n",
                                               cstr(email_address_of(message.envelope_sender_text())));
            // A test copy lists only the alternative recipients; a normal message lists its
            // recipients and then the copy recipients. Entries that yield no address get no line.
            Vector<String> envelope;
            if (test_copy) {
                for (int i = 0; i < message.alt_recipients.count; ++i)
                    envelope.add(*message.alt_recipients.at(i));
            } else {
                for (int i = 0; i < message.recipients.count; ++i)
                    envelope.add(*message.recipients.at(i));
                message.copy_recipients_collect(envelope);
            }
            for (int i = 0; i < envelope.count; ++i) {
                const String address = email_address_of(*envelope.at(i));
                if (address.length > 0)
                    lines.append_format("X-Receiver: <%s>\r\n", cstr(address));
            }
            ok = write_text(file, lines.data, lines.length);
        }
        // The message is built only if the header lines were written, and a failed build skips
        // everything up to the cleanup.
        ok = ok && message.mime_build();
        if (ok)
            ok = canon_period ? write_canonical_periods(file, message.mime)
                              : write_text(file, message.mime.data, message.mime.length);
        // The closing period must stand on its own line, so a break is added only where one is
        // missing: "Hi" gains CR LF first, while "Hi" followed by CR LF gets just the period line.
        // It is written after the doubling step and so stays single.
        if (ok && add_period) {
            const String& m = message.mime;
            const bool ends_with_break = m.length > 0 ? m.data[m.length - 1] == '\n'
                                                      : add_headers; // the header lines end with one
            if (!ends_with_break)
                ok = file.write("\r\n", 2);
            ok = ok && file.write(".\r\n", 3);
        }
        // The size has to be read while the file is still open.
        const int64_t size = ok ? file.size64() : 0;
        // Closing is part of the success test, because a write error may surface only then. The
        // size is capped to fit: a 3 GB file is recorded as 2147483647 bytes.
        if (ok && file.close()) {
            message.bytes_sent = static_cast<uint32_t>(std::min<int64_t>(size, 0x7fffffff));
        } else {
            // An incomplete file is deleted, so that nothing picks up half a message from the
            // folder.
            ok = false;
            if (message.transcript_on)
                message.transcript_printf("Failed to write file: %s\r\n", cstr(path));
            (void)file.close_and_delete();
        }
    }
    message.recipient_flags_set_all(ok ? 1 : 0);
    return ok;
}

// Says goodbye only when a socket is open, but resets the message count and moves to the next
// server in either case. The email may be null, and then no progress is shown.
void EmailJob::disconnect()
{
    connection_messages = 0;
    if (connection.socket.handle >= 0) {
        if (email)
            (void)email->progress_report(10000, 0, 10000, 0, "Disconnecting");
        connection.quit();
        if (email)
            (void)email->progress_report(0, 0, 10000, 0, " ");
    }
    // With 3 servers the index goes 0, 1, 2 and back to 0. The count test also keeps the remainder
    // from dividing by zero.
    if (connection.servers.count > 1)
        connection.server_index = (connection.server_index + 1) % connection.servers.count;
}

// Moves this worker's waiting time into the operation's totals and zeroes it, so a second call
// adds nothing. Without an operation the time is kept.
void EmailJob::throttle_stats_add()
{
    if (throttle_ms == 0 || !operation)
        return;
    // The totals are plain integers shared by the workers, so each addition has to be atomic or
    // some would be lost. Relaxed order is enough, because no other data is published through
    // them.
    std::atomic_ref<int32_t>(operation->throttled_messages).fetch_add(1, std::memory_order_relaxed);
    std::atomic_ref<int64_t>(operation->throttled_ms).fetch_add(throttle_ms, std::memory_order_relaxed);
    throttle_ms = 0;
}

} // namespace ostrel
