#include "client/receive/receive_engine.h"

#include "client/receive/receive_crash.h"
#include "client/receive/receive_settings.h"
#include "client/script/incoming_script.h"

#include "client/email_client.h"
#include "client/mail_provider.h"
#include "client/mailbox.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "net/kx_dns.h"
#include "net/kx_imap_session.h"
#include "net/kx_pop3_session.h"
#include "net/kx_socket.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// The deleted-keys table is written on the GUI thread (a message deleted or
// moved out of the Inbox) while the receive worker may be reading it for the
// same mailbox: every use of it at run time holds this lock.
std::mutex deleted_keys_lock;

HashTable<DateTime, String>& downloaded_table(Mailbox* mailbox, MailKey kind)
{
    return kind == MailKey::server_id ? mailbox->uid_table : mailbox->message_id_table;
}

// The caller holds deleted_keys_lock.
HashTable<int, String>& deleted_table(Mailbox* mailbox, MailKey kind)
{
    return kind == MailKey::server_id ? mailbox->deleted_uids : mailbox->deleted_message_ids;
}

bool deleted_key_known(Mailbox* mailbox, MailKey kind, const String& key)
{
    if (key.length == 0)
        return false;
    std::lock_guard<std::mutex> hold(deleted_keys_lock);
    return deleted_table(mailbox, kind).find(key) != nullptr;
}

// A key that may go into a table of its kind: a Message-ID only in msg-id
// form.
bool key_counts(MailKey kind, const String& key)
{
    return key.length > 0 && (kind == MailKey::server_id || message_id_form(key));
}

DateTime system_utc() { return DateTime(DateTime::now_utc); }
int folder_store_default(MailboxControl* folder, String& text, bool read, uint8_t colour);

std::atomic<ReceiveClockFn> receive_clock{system_utc};
std::atomic<IncomingScriptFn> incoming_script{nullptr};
std::atomic<FolderStoreFn> folder_store{folder_store_default};
std::atomic<SessionPrepareFn> session_prepare{nullptr};

DateTime utc_now() { return receive_clock.load()(); }

bool blank_only(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return false;
    }
    return true;
}

bool directory_exists(const String& path) { return path.length > 0 && folder_exists(path.data); }

// ASCII letters compared without case.
bool same_ascii_i(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

String status_text(const Mailbox& mailbox, const char* tail)
{
    String s = mailbox.email;
    s.append_cstr(tail);
    return s;
}

String status_text_n(const Mailbox& mailbox, const char* what, int i, int n)
{
    String s = mailbox.email;
    s.append_format(" - #%d of %d - %s", i, n, what);
    return s;
}

int folder_store_default(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    if (!folder || !folder->mailbox)
        return STORE_NO_MAILBOX;
    MessageStore store;
    store.folder = folder->folder_absolute();
    store.kind = folder->kind;
    store.mailbox = folder->mailbox;
    // Synced before the server copy may go.
    store.durable = true;
    // The new summary goes after those already there.
    return store.message_add_unlisted(text, read ? SUMMARY_READ : 0, colour);
}

// POP3 doubles a dot that begins a line; the stored message is the text
// the sender wrote.
void dot_unstuff(String& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.length));
    bool line_start = true;
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (line_start && c == '.' && i + 1 < text.length && text.data[i + 1] == '.') {
            line_start = false;
            continue;
        }
        out += c;
        line_start = c == '\n';
    }
    text.set(out.data(), static_cast<int>(out.size()));
}

// The header lines the client writes to keep its own state: whatever the
// sender put under these names goes before ours are added.
void own_headers_remove(String& text)
{
    static const char* const names[] = {"X-Message-Read", "X-Color", "X-Unique-ID", "X-Unique-ID-Validity",
                                        "X-Spam-Start"};
    for (const char* name : names)
        raw_header_remove_all(text, name);
    // Every X-Spam-* line of the header block.
    int position = 0;
    while (position < text.length) {
        const int end = raw_header_line_end(text, position);
        if (end <= position)
            break;
        if (text.length - position >= 7 && same_ascii_i(text.data + position, "X-Spam-", 7)) {
            (void)text.replace(position, end - position, "", 0);
            continue;
        }
        position = end;
    }
}

// The IMAP sequence numbers of the unseen messages, ascending.
bool imap_unseen_numbers(IMAP_Session& session, std::vector<int>& out)
{
    bool ok = false;
    String answer;
    if (session.command(String::from_cstr("SEARCH UNSEEN"), ok, &answer, IMAP_UNTAGGED_ONLY) != MAIL_OK || !ok)
        return false;
    const std::string a(answer.data ? answer.data : "", static_cast<size_t>(answer.length));
    size_t p = 0;
    while ((p = a.find("* SEARCH", p)) != std::string::npos) {
        p += 8;
        while (p < a.size() && a[p] != '\r' && a[p] != '\n') {
            while (p < a.size() && a[p] == ' ')
                ++p;
            long v = 0;
            bool digits = false;
            while (p < a.size() && a[p] >= '0' && a[p] <= '9' && v < 0x7FFFFFFF) {
                v = v * 10 + (a[p] - '0');
                digits = true;
                ++p;
            }
            if (digits && v > 0)
                out.push_back(static_cast<int>(v));
            else if (p < a.size() && a[p] != '\r' && a[p] != '\n')
                ++p;
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

std::string key_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The state of one run.
struct ReceiveRun {
    Mailbox* mailbox;
    std::unique_ptr<MailSession> session;
    // Keys seen in this run's listing, by kind: only keys the server no
    // longer lists leave the downloaded-keys tables.
    std::unordered_set<std::string> seen_server_ids;
    std::unordered_set<std::string> seen_message_ids;
    bool listing_complete = false;
    // The messages whose script run reached a bound: one line each.
    String limit_report;
    int limit_count = 0;
    // The inbox's store for the whole run, so that its file numbering goes
    // on from the last file written instead of probing from the first.
    std::unique_ptr<MessageStore> inbox_store;
    // The UIDVALIDITY of the IMAP INBOX this run walks; 0 over POP3 or when
    // the server gives none.
    uint32_t validity = 0;
    // The buffer each message is downloaded into, kept from one message to
    // the next so that a run of large messages does not allocate (and for
    // the largest map and unmap) a buffer of its size for every one.
    String text_buffer{};
    // Server deletions waiting for the unchecked files of their batch to be
    // synced: a server copy goes only once the message is on the disk.
    struct PendingDelete {
        int number;
        String uid;
        String message_id;
    };
    std::vector<PendingDelete> deletes;
    // Messages whose keys were added to the downloaded-keys tables since
    // they were last saved, and whether one of them has no unchecked file
    // to carry its server id (stored in another folder, or expired into
    // the Trash): its server copy may go only once the table is saved.
    int keys_unsaved = 0;
    bool keys_uncarried = false;
    // The file of the ids of messages the incoming script filed into
    // another folder since the table was last saved (empty: none written).
    String routed_ids_path;
    bool crashed = false; // stopped by the crash seam
};

// Lends the run's download buffer to one message's text and takes it back,
// emptied, however the message's steps end.
class TextBufferLoan {
public:
    TextBufferLoan(String& buffer, String& text) : buffer_(buffer), text_(text) { text_.swap(buffer_); }
    ~TextBufferLoan()
    {
        buffer_.swap(text_);
        buffer_.clear();
    }
    TextBufferLoan(const TextBufferLoan&) = delete;
    TextBufferLoan& operator=(const TextBufferLoan&) = delete;

private:
    String& buffer_;
    String& text_;
};

// Unchecked files synced (and server deletions sent) once per this many.
constexpr int k_sync_batch = 50;

// The UIDVALIDITY the session's last SELECT reported; 0 for POP3.
uint32_t session_validity(MailSession& session)
{
    return session.protocol_kind() == 1 ? static_cast<IMAP_Session&>(session).uid_validity : 0;
}

String validity_text(uint32_t validity)
{
    return validity == 0 ? String::from_cstr("unknown") : String::from_format("%u", validity);
}

// Empties a table of server ids; the count dropped.
template <typename Table>
int server_ids_drop(Table& table)
{
    const int dropped = table.count;
    while (table.count > 0)
        table.remove_bucket(table.first_bucket());
    return dropped;
}

bool progress_ratio(int64_t done, int64_t expected, int, void*)
{
    return receive_progress_post_ratio(done, expected, nullptr);
}

int session_login(ReceiveRun& run, double progress)
{
    Mailbox* mailbox = run.mailbox;
    String transcript;
    if (mailbox->incoming_address == 0)
        return 1;
    const String status = status_text(*mailbox, " - logging in");
    if (receive_progress_post(status.data, static_cast<int64_t>(std::floor(progress * 10000.0)), 10000)) {
        mailbox->error_text = String::from_cstr("Aborted");
        return MAIL_ABORTED;
    }
    run.session.reset();
    if (mailbox->protocol_in == 1) {
        auto* s = new IMAP_SSL_Session;
        s->tls_mode = static_cast<uint32_t>(mailbox->incoming_tls);
        run.session.reset(s);
    } else {
        auto* s = new POP3_SSL_Session;
        s->tls_mode = static_cast<TlsMode>(mailbox->incoming_tls);
        run.session.reset(s);
    }
    MailSession& session = *run.session;
    session.socket.remote_port = mailbox->incoming_port_used;
    session.socket.timeout_ms = RECEIVE_TIMEOUT_MS;
    session.secure_only = mailbox->auth_secure;
    if (const SessionPrepareFn prepare = session_prepare.load())
        prepare(&session);
    IP_Address address;
    address.set_from_value(mailbox->incoming_address);
    const uint32_t code = session.connect(address, mailbox->user, mailbox->password, &transcript,
                                          mailbox->incoming_server_used.data);
    if (code == MAIL_OK)
        return 0;
    String dotted;
    address.to_text(dotted);
    String report = String::from_cstr("CONNECTION FAILURE\r\nMail server name: ");
    report.append(mailbox->incoming_server_used);
    report.append_cstr("\r\nMail server IP address: ");
    report.append(dotted);
    report.append_format(" (Port %d)\r\n", mailbox->incoming_port_used);
    String description;
    session.error_text(description);
    report.append(description);
    if (report.length == 0 || report.data[report.length - 1] != '\n')
        report.append_cstr("\r\n");
    report.append(transcript);
    mailbox->error_text.append(report);
    run.session.reset();
    return static_cast<int>(code);
}

// Cuts a downloaded-keys table to count keys: oldest first, and only keys
// this run's listing did not show.
void downloaded_trim(HashTable<DateTime, String>& table, const std::unordered_set<std::string>& seen, int count)
{
    auto* b = table.first_bucket();
    while (b && table.count > count) {
        auto* next = b->next;
        if (!seen.count(key_of(b->key)))
            table.remove_bucket(b);
        b = next;
    }
}

void keys_trim(ReceiveRun& run, int count)
{
    Mailbox* mailbox = run.mailbox;
    // One key of each kind per message on the server.
    if (run.listing_complete) {
        std::lock_guard<std::mutex> hold(mailbox->keys_lock);
        downloaded_trim(mailbox->uid_table, run.seen_server_ids, count);
        downloaded_trim(mailbox->message_id_table, run.seen_message_ids, count);
    }
    if (mailbox->delete_from_server && mailbox->dfsowdfm) {
        std::lock_guard<std::mutex> hold(deleted_keys_lock);
        for (HashTable<int, String>* table : {&mailbox->deleted_uids, &mailbox->deleted_message_ids})
            while (table->count > 50)
                table->remove_bucket(table->first_bucket());
    }
}

// A line of the receive log: "RECV:", the local time, and the fields
// separated by tabs.
void recv_line_post(const String& from_address, const String& mailbox_value, const String& message_id)
{
    const DateTime now(DateTime::now);
    String line = String::from_format("RECV:%02d/%02d/%02d %02d:%02d:%02d\t", now.date.year % 100, now.date.month,
                                      now.date.day, now.time.hour, now.time.minute, now.time.second);
    line.append(from_address);
    line.append_cstr("\t");
    line.append(mailbox_value);
    line.append_cstr("\t");
    line.append(message_id);
    line.append_cstr("\r\n");
    GenericCommand job(UI_RECV_LINE);
    job.text = line;
    ui_queue.put_taking(job);
}

// A line of the receive log about the mailbox itself: its address and name
// in the first two fields.
void log_line_post(const Mailbox& mailbox, const String& text) { recv_line_post(mailbox.email, mailbox.name, text); }

bool ends_with_outbox(const String& value)
{
    static const char tail[] = "\\Outbox";
    const int n = static_cast<int>(sizeof tail) - 1;
    return value.length >= n && same_ascii_i(value.data + value.length - n, tail, n);
}

// A stop by the crash seam: the connection is dropped without a goodbye,
// as a killed process leaves it (POP3 keeps every message that had no
// QUIT, IMAP expunges nothing without CLOSE).
bool crashed(ReceiveRun& run, ReceiveStep step)
{
    if (!receive_crash_at(step))
        return false;
    if (run.session)
        run.session->disconnect();
    run.crashed = true;
    return true;
}

// The ids of the messages the incoming script filed straight into another
// folder: such a message has no unchecked file to carry its server id, so
// each one's ids are appended to this file beside the unchecked files and
// synced as its message is stored, until a save of the downloaded-keys
// table holds them; a stop before that save leaves them for the next
// start or receive, which reads them as it reads the unchecked files'.
// One block of header lines a message.
constexpr const char* k_routed_ids_name = "routed ids.txt";

// A header value fit for one line of the file.
bool one_line(const String& value)
{
    for (int i = 0; i < value.length; ++i)
        if (value.data[i] == '\r' || value.data[i] == '\n' || value.data[i] == '\0')
            return false;
    return true;
}

bool routed_ids_note(const String& path, const String& uid, uint32_t validity, const String& message_id)
{
    String block;
    if (uid.length > 0 && one_line(uid)) {
        block.append_cstr("X-Unique-ID: ");
        block.append(uid);
        block.append_cstr("\r\n");
        if (validity != 0)
            block.append_format("X-Unique-ID-Validity: %u\r\n", validity);
    }
    if (message_id.length > 0 && one_line(message_id)) {
        block.append_cstr("Message-ID: ");
        block.append(message_id);
        block.append_cstr("\r\n");
    }
    if (block.length == 0)
        return true;
    block.append_cstr("\r\n");
    File f;
    if (f.open(path.data, FILE_OPEN_ALWAYS | FILE_APPEND | FILE_NO_READ | FILE_NO_LINKS) != 0)
        return false;
    const bool ok = f.write(block.data, block.length) && f.flush();
    return f.close() && ok;
}

// Whether the downloaded-keys table is saved with this batch: the file is
// written whole each time, so the batches between saves grow with the
// table (a quarter of the server ids it holds, at least k_sync_batch
// messages), which keeps the saves of a long receive to a small multiple
// of one. Until the table is saved, each of those messages' unchecked
// files carries its server id.
bool keys_batch_full(const ReceiveRun& run)
{
    const int quarter = run.mailbox->uid_table.count / 4;
    return run.keys_unsaved >= (quarter > k_sync_batch ? quarter : k_sync_batch);
}

bool keys_save_due(const ReceiveRun& run, bool last)
{
    if (run.keys_unsaved == 0)
        return false;
    return last || (run.keys_uncarried && !run.deletes.empty()) || keys_batch_full(run);
}

// Syncs the unchecked files written so far, saves the downloaded-keys
// table when that is due (always at the run's end, before the spam pass
// may file the files that carry the ids), then tells the server to delete
// what waits: a server copy goes only once its message is on the disk and
// its server id there too, in the saved table or in its unchecked file, so
// that a stop anywhere neither loses it nor lets the next receive store it
// again (a message whose deletion the server never took is known and
// deleted then). A failed sync or save deletes nothing. False when the
// crash seam stopped the run.
bool batch_commit(ReceiveRun& run, bool deleted_mode, bool last)
{
    if (run.crashed)
        return false;
    Mailbox* mailbox = run.mailbox;
    const bool synced = !run.inbox_store || run.inbox_store->files_sync();
    bool saved = true;
    if (synced && keys_save_due(run, last)) {
        saved = mailbox->mailbox_keys_save();
        if (saved) {
            run.keys_unsaved = 0;
            run.keys_uncarried = false;
            // The saved table holds what the file of routed ids noted.
            if (run.routed_ids_path.length > 0 && path_exists(mailbox->mailbox_settings_path().data)) {
                (void)file_remove(run.routed_ids_path.data, 0);
                run.routed_ids_path.clear();
            }
        }
        if (crashed(run, ReceiveStep::keys_saved))
            return false;
    }
    std::vector<ReceiveRun::PendingDelete> deletes;
    deletes.swap(run.deletes);
    // Unsaved, the ids of messages stored elsewhere are nowhere on the disk.
    if (!synced || (!saved && run.keys_uncarried) || !run.session)
        return true;
    for (const ReceiveRun::PendingDelete& d : deletes) {
        if (run.session->message_delete(d.number, nullptr) && deleted_mode) {
            std::lock_guard<std::mutex> hold(deleted_keys_lock);
            mailbox->deleted_uids.remove_key(d.uid);
            mailbox->deleted_message_ids.remove_key(d.message_id);
        }
        if (crashed(run, ReceiveStep::server_deleted))
            return false;
    }
    return true;
}

// The per-message steps; RECEIVE_OK to go on, else the run's code.
int message_receive(ReceiveRun& run, int m, int i, int n, double per, int count, bool at_once, bool deleted_mode)
{
    Mailbox* mailbox = run.mailbox;
    MailSession& session = *run.session;
    const double offset = (i - 1) * per + 0.08;
    receive_progress_offset = offset;
    {
        const String status = status_text_n(*mailbox, "downloading", i, n);
        if (receive_progress_post(status.data, static_cast<int64_t>(std::floor(offset * 10000.0)), 10000))
            return RECEIVE_ABORTED;
    }
    bool remove = mailbox->delete_from_server && !(mailbox->delete_days > 0) && !mailbox->dfsowdfm;
    bool download = true;
    String uid;
    if (!session.message_uid(m, uid, nullptr))
        uid.clear();
    run.seen_server_ids.insert(key_of(uid));
    {
        bool delete_now = false;
        if (uid_known_check(mailbox, MailKey::server_id, uid, &delete_now)) {
            // Stored before. Deleting at once, its server copy is one a
            // stop left there: it goes now.
            download = false;
            if (!at_once)
                remove = delete_now;
        }
        // Deleted in the client: only a server copy this client recorded
        // as downloaded is deleted without a download.
        if (deleted_mode && deleted_key_known(mailbox, MailKey::server_id, uid) && mailbox->uid_table.find(uid)) {
            remove = true;
            download = false;
        }
    }
    String message_id;
    IncomingMessage msg;
    msg.number = m;
    const TextBufferLoan loan(run.text_buffer, msg.text);
    bool stored_elsewhere_expired = false;
    if (download) {
        String response;
        const uint32_t got = session.message_retrieve(m, msg.text, &response);
        mailbox->receive_results[RECEIVE_RESULT_DOWNLOAD] = static_cast<int32_t>(got);
        if (got != MAIL_OK) {
            mailbox->error_text = String::from_format("Failed to download message, code %d: %s\r\n",
                                                      static_cast<int>(got), mail_session_error_text(got).data);
            String description;
            session.error_text(description);
            mailbox->error_text.append(description);
            return RECEIVE_DOWNLOAD_FAILED;
        }
        received_text_prepare(msg.text, session.protocol_kind() == 0);
        message_id = raw_header_value(msg.text, "Message-ID");
        // A Message-ID counts only in msg-id form: a bare "2" says nothing
        // about which message this is.
        if (message_id_form(message_id)) {
            run.seen_message_ids.insert(key_of(message_id));
            bool delete_now = false;
            // Deleting at once, only the server id says that this very
            // copy was stored: another message under the same Message-ID
            // must not go from the server unstored.
            if (!at_once && uid_known_check(mailbox, MailKey::message_id, message_id, &delete_now)) {
                // A copy of a message already downloaded: not stored again.
                download = false;
                remove = delete_now;
                // Deleted in the client: this copy goes too. A Message-ID
                // never downloaded before is a message of its own, whatever
                // the table of deleted ones holds.
                if (deleted_mode && deleted_key_known(mailbox, MailKey::message_id, message_id))
                    remove = true;
            }
        }
        // A message known by its Message-ID under a server id not yet
        // recorded (the server's INBOX was rebuilt, or the ids were
        // forgotten): its id is recorded with the time the message was
        // first seen, so that later runs know it without a download.
        if (!at_once && !download && uid.length > 0 && !mailbox->uid_table.find(uid)) {
            if (const auto* known = mailbox->message_id_table.find(message_id)) {
                const DateTime first = known->value;
                uid_known_add(mailbox, MailKey::server_id, uid, count);
                std::lock_guard<std::mutex> hold(mailbox->keys_lock);
                if (auto* b = mailbox->uid_table.find(uid))
                    b->value = first;
                ++run.keys_unsaved;
            }
        }
    }
    if (download) {
        raw_header_date_set(msg.text, "X-Date-Downloaded");
        DateTime expires;
        if (receive_setting_on("ExpiryObeyed") && raw_header_date_get(msg.text, "Expires", expires, 1) &&
            !expires.is_invalid() && expires.seconds_between(utc_now()) < 0) {
            download = false;
            remove = true;
            stored_elsewhere_expired = true;
            if (mailbox->folders.count > 2 && mailbox->folders.at(2)) {
                String text = String::from_cstr("X-Comments: automatically deleted because the Expires: header is "
                                                "in the past\r\n");
                text.append(msg.text);
                const int code = folder_store.load()(mailbox->folders.at(2), text, true, 0);
                if (code != STORE_OK) {
                    mailbox->error_text = String::from_cstr("The expired message could not be stored in Trash.");
                    return code;
                }
                // Its server copy goes with the batch: a stop before that
                // must not put it in the Trash a second time.
                uid_known_add(mailbox, MailKey::server_id, uid, count);
                ++run.keys_unsaved;
                run.keys_uncarried = true;
            }
        }
    }
    if (download) {
        msg.from = raw_header_value(msg.text, "From");
        const String from_address = email_address_of(msg.from);
        msg.mailbox_value = mailbox->name;
        msg.remove = remove;
        if (mailbox->incoming_script.length > 0) {
            if (const IncomingScriptFn script = incoming_script.load()) {
                // The script works on a copy: a run stopped by a bound
                // leaves the message as if no script ran.
                IncomingMessage trial = msg;
                const int code = script(mailbox, mailbox->incoming_script, trial, run.session.get());
                if (code == RECEIVE_SCRIPT_LIMIT) {
                    ++run.limit_count;
                    run.limit_report.append_format("#%d of %d, ", i, n);
                    run.limit_report.append(message_id.length > 0 ? message_id : String::from_cstr("(no Message-ID)"));
                    run.limit_report.append_cstr(": ");
                    run.limit_report.append(mailbox->error_text);
                    run.limit_report.append_cstr("\r\n");
                    mailbox->error_text.clear();
                } else if (code != 0) {
                    return code;
                } else {
                    msg = trial;
                    if (ends_with_outbox(msg.mailbox_value))
                        msg.mailbox_value = mailbox->name;
                }
            }
        }
        remove = msg.remove;
        recv_line_post(from_address, msg.mailbox_value, message_id);
        if (crashed(run, ReceiveStep::downloaded))
            return RECEIVE_ABORTED;
        if (msg.save) {
            const String status = status_text_n(*mailbox, "storing", i, n);
            if (receive_progress_post(status.data, static_cast<int64_t>(std::floor((offset + 0.95 * per) * 10000.0)),
                                      10000))
                return RECEIVE_ABORTED;
            if (msg.mailbox_value.equals(mailbox->name) && msg.spam_check) {
                received_state_lines_remove(msg.text);
                String top;
                if (msg.spam_score != 0)
                    top.append_format("X-Spam-Start: %d\r\n", msg.spam_score);
                if (msg.read)
                    top.append_cstr("X-Message-Read: 1\r\n");
                if (msg.colour != 0)
                    top.append_format("X-Color: %d\r\n", msg.colour);
                // The server id goes with the file in every mode: until the
                // spam pass has filed it, the file is what a stop leaves of
                // the message, and the start-up records its id from it
                // (unchecked_keys_record), so that the next receive does
                // not store it again.
                if (uid.length > 0) {
                    top.append_cstr("X-Unique-ID: ");
                    top.append(uid);
                    top.append_cstr("\r\n");
                    // The id means this message only under the INBOX's
                    // UIDVALIDITY: a delete records the two together.
                    if (run.validity != 0)
                        top.append_format("X-Unique-ID-Validity: %u\r\n", run.validity);
                }
                (void)msg.text.replace(0, 0, top.data, top.length);
                if (!run.inbox_store) {
                    MailboxControl* inbox = mailbox->folders.at(0);
                    run.inbox_store.reset(new MessageStore);
                    run.inbox_store->folder =
                        inbox->folder.length > 0 ? inbox->folder_absolute() : mailbox->folder_absolute();
                    run.inbox_store->kind = inbox->kind;
                    run.inbox_store->mailbox = mailbox;
                }
                MessageStore& store = *run.inbox_store;
                // Synced a batch at a time, before any server copy goes.
                store.durable_grouped = true;
                const int code = store.message_file_write(msg.text, true, nullptr);
                if (code != STORE_OK) {
                    mailbox->error_text = store.error_text;
                    return code;
                }
            } else {
                MailboxControl* folder = receive_folder_find(msg.mailbox_value);
                if (!folder) {
                    mailbox->error_text = String::from_format(
                        "The value \"%s\" in the [[%s]] variable does not identify an existing mail folder.",
                        msg.mailbox_value.data ? msg.mailbox_value.data : "", "Mailbox");
                    return RECEIVE_UNKNOWN_FOLDER;
                }
                const int code = folder_store.load()(folder, msg.text, msg.read, static_cast<uint8_t>(msg.colour));
                if (code != STORE_OK) {
                    mailbox->error_text = String::from_format("The message could not be stored in the folder \"%s\".",
                                                              msg.mailbox_value.data);
                    return code;
                }
                // Its ids go to the file of routed ids at once; a failed
                // note leaves them only in memory until the table's save.
                MailboxControl* inbox = mailbox->folders.at(0);
                const String path = path_join(
                    inbox->folder.length > 0 ? inbox->folder_absolute() : mailbox->folder_absolute(), k_routed_ids_name);
                if (routed_ids_note(path, uid, run.validity, message_id))
                    run.routed_ids_path = path;
                else
                    run.keys_uncarried = true;
            }
        }
        if (crashed(run, ReceiveStep::unchecked_written))
            return RECEIVE_ABORTED;
        uid_known_add(mailbox, MailKey::server_id, uid, count);
        uid_known_add(mailbox, MailKey::message_id, message_id, count);
        ++run.keys_unsaved;
    }
    (void)stored_elsewhere_expired;
    if (remove) {
        const String status = status_text_n(*mailbox, "deleting", i, n);
        if (receive_progress_post(status.data, static_cast<int64_t>(std::floor((offset + 0.97 * per) * 10000.0)),
                                  10000))
            return RECEIVE_ABORTED;
        run.deletes.push_back({m, uid, message_id});
    }
    if ((static_cast<int>(run.deletes.size()) >= k_sync_batch || keys_batch_full(run) ||
         (run.inbox_store && run.inbox_store->unsynced_count() >= k_sync_batch)) &&
        !batch_commit(run, deleted_mode, false))
        return RECEIVE_ABORTED;
    return RECEIVE_OK;
}

int engine(ReceiveRun& run)
{
    Mailbox* mailbox = run.mailbox;
    mailbox->error_text.clear();
    if (mailbox->folders.count < 1 || !mailbox->folders.at(0)) {
        mailbox->error_text = String::from_cstr("An internal error occurred.");
        return RECEIVE_INTERNAL;
    }
    MailboxControl* inbox = mailbox->folders.at(0);
    if (inbox->mailbox && inbox->mailbox->mailbox_state() == MAILBOX_LOCKED)
        return RECEIVE_OK;
    if (!mailbox->auto_detect_in && blank_only(mailbox->server)) {
        mailbox->error_text = String::from_cstr("No mail server name was specified.");
        return RECEIVE_NO_SERVER;
    }
    if (blank_only(mailbox->user)) {
        mailbox->error_text = String::from_cstr("No user name was specified.");
        return RECEIVE_NO_USER;
    }
    if (blank_only(mailbox->folder)) {
        mailbox->error_text = String::from_cstr("No Local Storage path is specified.");
        return RECEIVE_NO_STORAGE_PATH;
    }
    const String storage = mailbox->folder_absolute();
    if (!directory_exists(storage)) {
        mailbox->error_text = String::from_format("The Local Storage path \"%s\" does not exist.", storage.data);
        return RECEIVE_STORAGE_MISSING;
    }
    // Unchecked files a stop left and no start-up has recorded yet (the
    // mailbox was locked then) carry ids this receive must know.
    (void)unchecked_keys_recover(mailbox, inbox->folder.length > 0 ? inbox->folder_absolute() : storage);
    const int resolved = mail_server_resolve(mailbox);
    if (resolved != 0) {
        mailbox->receive_results[RECEIVE_RESULT_RESOLVE] = resolved;
        return RECEIVE_RESOLVE_FAILED;
    }
    const int login = session_login(run, 0.04);
    mailbox->receive_results[RECEIVE_RESULT_LOGIN] = login;
    if (login == MAIL_LOGIN_REJECTED)
        return RECEIVE_BAD_LOGIN;
    if (login != 0)
        return RECEIVE_LOGIN_FAILED;
    if (!run.session) {
        mailbox->error_text = String::from_cstr("An internal error occurred.");
        return RECEIVE_INTERNAL;
    }
    {
        const String status = status_text(*mailbox, " - getting number of emails");
        if (receive_progress_post(status.data, 6, 100))
            return RECEIVE_ABORTED;
    }
    int32_t count = 0;
    String transcript;
    if (run.session->inbox_open(count, &transcript) != MAIL_OK) {
        mailbox->error_text = String::from_format("Failed to determine the number of emails on the server \"%s\"\r\n",
                                                  mailbox->server.data ? mailbox->server.data : "");
        String description;
        run.session->error_text(description);
        mailbox->error_text.append(description);
        return RECEIVE_COUNT_FAILED;
    }
    mailbox->receive_results[RECEIVE_RESULT_COUNT] = count;
    run.validity = session_validity(*run.session);
    if (run.session->protocol_kind() == 1)
        uid_validity_apply(mailbox, run.validity);
    else
        pop3_server_ids_apply(mailbox);
    // The messages to walk, newest first.
    std::vector<int> numbers;
    bool partial = false;
    if (mailbox->scan_unseen && run.session->protocol_kind() == 1) {
        std::vector<int> unseen;
        if (imap_unseen_numbers(static_cast<IMAP_Session&>(*run.session), unseen)) {
            for (int v : unseen)
                if (v <= count)
                    numbers.push_back(v);
        }
        partial = true;
    } else {
        for (int v = 1; v <= count; ++v)
            numbers.push_back(v);
    }
    const int n = static_cast<int>(numbers.size());
    double per = 0;
    if (n > 0) {
        per = 0.92 / n;
        receive_progress_scale = 0.94 * per;
        run.session->progress_callback = progress_ratio;
    }
    int limit = mailbox->max_downloads < 1 ? 0x7FFFFFFF : mailbox->max_downloads;
    // Keys are checked and recorded in every mode (batch_commit).
    const bool at_once = mailbox->delete_from_server && !(mailbox->delete_days > 0) && !mailbox->dfsowdfm;
    const bool deleted_mode = mailbox->delete_from_server && mailbox->dfsowdfm;
    int code = RECEIVE_OK;
    int i = 1;
    for (; i <= n; ++i) {
        const int m = numbers[static_cast<size_t>(n - i)];
        code = message_receive(run, m, i, n, per, count, at_once, deleted_mode);
        if (code != RECEIVE_OK)
            break;
        if (--limit == 0 && i < n) {
            limit = mailbox->max_downloads;
            if (!batch_commit(run, deleted_mode, false))
                return RECEIVE_ABORTED;
            run.session->logout(nullptr);
            const int again = session_login(run, (i - 1) * per + 0.08 + 0.98 * per);
            mailbox->receive_results[RECEIVE_RESULT_LOGIN] = again;
            if (again != 0 || !run.session)
                return RECEIVE_LOGIN_FAILED;
            int32_t recount = 0;
            if (run.session->inbox_open(recount, nullptr) != MAIL_OK) {
                mailbox->error_text = String::from_format(
                    "Failed to determine the number of emails on the server \"%s\"\r\n", mailbox->server.data);
                return RECEIVE_COUNT_FAILED;
            }
            // Another UIDVALIDITY: the INBOX was rebuilt between the two
            // logins, and the numbers still to walk name other messages.
            // The run ends here; the next one starts from the new INBOX.
            const uint32_t again_validity = session_validity(*run.session);
            if (again_validity != run.validity) {
                uid_validity_apply(mailbox, again_validity);
                partial = true;
                break;
            }
            if (n > 0)
                run.session->progress_callback = progress_ratio;
        }
    }
    run.listing_complete = code == RECEIVE_OK && !partial;
    // What was stored before a stop or a failure is committed too.
    if (!batch_commit(run, deleted_mode, true))
        return RECEIVE_ABORTED;
    if (run.session)
        run.session->logout(nullptr);
    keys_trim(run, count);
    return code;
}

} // namespace

void received_text_prepare(String& text, bool pop3)
{
    if (!pop3)
        return;
    dot_unstuff(text);
    // The session takes the CR LF before the final "." with it; it ends the
    // message's last line (IMAP keeps it).
    if (text.length > 0 && text.data[text.length - 1] != '\n')
        text.append_cstr("\r\n");
}

void received_state_lines_remove(String& text) { own_headers_remove(text); }

ReceiveClockFn receive_clock_set(ReceiveClockFn fn) { return receive_clock.exchange(fn ? fn : system_utc); }
IncomingScriptFn incoming_script_set(IncomingScriptFn fn) { return incoming_script.exchange(fn); }
FolderStoreFn receive_folder_store_set(FolderStoreFn fn)
{
    return folder_store.exchange(fn ? fn : folder_store_default);
}

SessionPrepareFn receive_session_prepare_set(SessionPrepareFn fn) { return session_prepare.exchange(fn); }

MailboxControl* receive_folder_find(const String& value)
{
    String name = value;
    String folder_name;
    const int slash = name.find_char('\\');
    if (slash >= 0) {
        folder_name = name.mid(slash + 1, KX_ALL);
        name = name.mid(0, slash);
    }
    EmailClient& client = email_client();
    for (int k = 0; k < client.mailboxes.count; ++k) {
        Mailbox* box = client.mailbox_at(k);
        if (!box || !box->name.equals_i(name))
            continue;
        if (slash < 0)
            return box->folders.count > 0 ? box->folders.at(0) : nullptr;
        return box->folder_find_by_name(folder_name, nullptr);
    }
    return nullptr;
}

int mail_server_resolve(Mailbox* mailbox)
{
    if (mailbox->incoming_address != 0)
        return 0;
    mailbox->incoming_server_used.clear();
    mailbox->incoming_port_used = mailbox->port;
    String server;
    if (mailbox->auto_detect_in) {
        if (mailbox->email.length == 0) {
            mailbox->error_text = String::from_cstr("No mail server was specified.");
            return 8;
        }
        String local, domain;
        if (!email_address_split(email_address_of(mailbox->email), local, domain) || domain.length == 0) {
            mailbox->error_text = String::from_format("Failed to extract the domain from email address \"%s\".",
                                                      mailbox->email.data);
            return 8;
        }
        if (receive_progress_post(status_text(*mailbox, " - resolving").data, 0, 100)) {
            mailbox->error_text = String::from_cstr("Aborted");
            return DNS_ERROR_ABORTED;
        }
        const bool imap = mailbox->protocol_in == 1;
        if (const MailProvider* row = provider_find(domain)) {
            server = String::from_cstr(imap ? row->imap_host : row->pop3_host);
            mailbox->incoming_port_used = imap ? row->imap_port : row->pop3_port;
        }
        if (server.length == 0) {
            DNS_Resolver resolver;
            const int dns = resolver.lookup_mx(domain, server, 0);
            if (dns != 0 || server.length == 0) {
                mailbox->error_text = String::from_format("Error determining mail server for domain \"%s\":\r\n%s",
                                                          domain.data, dns_error_text(dns));
                return dns != 0 ? dns : DNS_ERROR_NO_INFORMATION;
            }
            mailbox->incoming_port_used = imap ? 143 : 110;
        }
    } else {
        server = mailbox->server;
        server.trim_left();
        server.trim_right();
    }
    if (server.length == 0) {
        mailbox->error_text = String::from_cstr("No mail server was specified.");
        return 8;
    }
    int result = 0;
    int start = 0;
    while (start <= server.length) {
        int end = start;
        while (end < server.length && server.data[end] != ';')
            ++end;
        String host = server.mid(start, end - start);
        host.trim_left();
        host.trim_right();
        start = end + 1;
        if (host.length == 0)
            continue;
        String status = host;
        status.append_cstr(" - resolving");
        if (receive_progress_post(status.data, 2, 100)) {
            mailbox->error_text = String::from_cstr("Aborted");
            return DNS_ERROR_ABORTED;
        }
        IP_Address address;
        if (host_resolve_ipv4(host, address) && !address.is_null()) {
            mailbox->incoming_address = address.to_value();
            mailbox->incoming_server_used = host;
            mailbox->error_text.clear();
            return 0;
        }
        result = DNS_ERROR_NAME;
        mailbox->error_text = String::from_format("Error determining IP address for mail server \"%s\":\r\n%s",
                                                  host.data, dns_error_text(result));
    }
    return result != 0 ? result : 8;
}

bool uid_known_check(Mailbox* mailbox, MailKey kind, const String& key, bool* delete_now)
{
    if (!key_counts(kind, key))
        return false;
    auto* b = downloaded_table(mailbox, kind).find(key);
    if (!b)
        return false;
    if (b->value.is_invalid()) {
        std::lock_guard<std::mutex> hold(mailbox->keys_lock);
        b->value = utc_now();
        return true;
    }
    if (mailbox->delete_from_server && mailbox->delete_days > 0) {
        const int64_t limit = static_cast<int64_t>(mailbox->delete_days * 86400.0);
        if (utc_now().seconds_between(b->value) >= limit && delete_now)
            *delete_now = true;
    }
    return true;
}

void uid_known_add(Mailbox* mailbox, MailKey kind, const String& key, int expected_count)
{
    if (!key_counts(kind, key))
        return;
    HashTable<DateTime, String>& table = downloaded_table(mailbox, kind);
    std::lock_guard<std::mutex> hold(mailbox->keys_lock);
    if (table.count == 0 && table.buckets.count == 0) {
        int size = expected_count < 50 ? 50 : expected_count > 5000 ? 5000 : expected_count;
        table.init(size);
    }
    auto* b = table.find(key);
    if (!b) {
        table.set(key, utc_now());
        return;
    }
    if (b->value.is_invalid())
        b->value = utc_now();
}

bool unchecked_keys_recover(Mailbox* mailbox, const String& folder)
{
    Vector<String> waiting;
    FileFinder finder;
    (void)finder.names_find(path_join(folder, "*.EML.UNC").data, waiting, 4);
    bool added = false;
    for (int k = 0; k < waiting.count; ++k) {
        String text;
        if (mailbox->message_file_read(path_join(folder, *waiting.at(k)).data, text) == 0)
            added = unchecked_keys_record(mailbox, text) || added;
    }
    // The ids of messages routed into other folders that no saved table
    // holds yet: the file goes once a save holds them (the ids may be in
    // memory already, from a receive whose save failed).
    const String routed = path_join(folder, k_routed_ids_name);
    String blocks;
    const bool routed_there = path_exists(routed.data) && file_read_string(routed.data, blocks, 0) == 0;
    for (int at = 0; routed_there && at < blocks.length;) {
        int end = blocks.find("\r\n\r\n", at);
        if (end < 0)
            end = blocks.length;
        String block = blocks.mid(at, end - at);
        block.append_cstr("\r\n\r\n");
        added = unchecked_keys_record(mailbox, block) || added;
        at = end + 4;
    }
    if (added || routed_there) {
        // A mailbox without its settings file yet saves no table: the file
        // stays for the save that makes it.
        if (mailbox->mailbox_keys_save() && routed_there && path_exists(mailbox->mailbox_settings_path().data))
            (void)file_remove(routed.data, 0);
    }
    return added;
}

bool unchecked_keys_record(Mailbox* mailbox, const String& text)
{
    const String uid = raw_header_value(text, "X-Unique-ID");
    const String message_id = raw_header_value(text, "Message-ID");
    const String validity_value = raw_header_value(text, "X-Unique-ID-Validity");
    uint32_t validity = 0;
    if (server_id_form(validity_value, 1)) {
        const unsigned long long v = std::strtoull(validity_value.data, nullptr, 10);
        validity = v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
    }
    const int before = mailbox->uid_table.count + mailbox->message_id_table.count;
    if (uid.length > 0) {
        if (validity != mailbox->uid_table_validity && mailbox->uid_table.count == 0) {
            // The first server id of an empty table gives it its UIDVALIDITY.
            std::lock_guard<std::mutex> hold(mailbox->keys_lock);
            mailbox->uid_table_validity = validity;
        }
        // An id of another UIDVALIDITY may name another message today.
        if (validity == mailbox->uid_table_validity)
            uid_known_add(mailbox, MailKey::server_id, uid, 0);
    }
    uid_known_add(mailbox, MailKey::message_id, message_id, 0);
    return mailbox->uid_table.count + mailbox->message_id_table.count != before;
}

namespace {

// Adds a key; the caller holds deleted_keys_lock.
void deleted_key_put(Mailbox* mailbox, MailKey kind, const String& key)
{
    if (!key_counts(kind, key))
        return;
    HashTable<int, String>& table = deleted_table(mailbox, kind);
    if (table.count == 0 && table.buckets.count == 0)
        table.init(100);
    if (!table.find(key))
        table.set(key, 1);
}

} // namespace

void mailbox_deleted_key_add(Mailbox* mailbox, MailKey kind, const String& key)
{
    std::lock_guard<std::mutex> hold(deleted_keys_lock);
    deleted_key_put(mailbox, kind, key);
}

void mailbox_deleted_ids_record(Mailbox* mailbox, const String& text)
{
    const String message_id = raw_header_value(text, "Message-ID");
    const String uid = raw_header_value(text, "X-Unique-ID");
    const String validity_value = raw_header_value(text, "X-Unique-ID-Validity");
    uint32_t validity = 0;
    if (server_id_form(validity_value, 1)) {
        const unsigned long long v = std::strtoull(validity_value.data, nullptr, 10);
        validity = v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
    }
    std::lock_guard<std::mutex> hold(deleted_keys_lock);
    deleted_key_put(mailbox, MailKey::message_id, message_id);
    if (uid.length == 0)
        return;
    uint32_t& recorded = mailbox->deleted_uids_validity;
    if (validity != recorded) {
        if (recorded != 0) {
            // The id was given under another UIDVALIDITY of the server's
            // INBOX (or under one not written down): on today's server it
            // may name another message. The Message-ID alone stays.
            return;
        }
        // The first id of a known UIDVALIDITY: the ids recorded before it
        // under none known could name other messages.
        (void)server_ids_drop(mailbox->deleted_uids);
        recorded = validity;
    }
    deleted_key_put(mailbox, MailKey::server_id, uid);
}

void uid_validity_apply(Mailbox* mailbox, uint32_t validity)
{
    if (validity == 0)
        return; // nothing to compare with: the server gave none, or POP3
    const uint32_t downloaded_was = mailbox->uid_table_validity;
    int downloaded = 0;
    if (downloaded_was != validity) {
        std::lock_guard<std::mutex> hold(mailbox->keys_lock);
        downloaded = server_ids_drop(mailbox->uid_table);
        mailbox->uid_table_validity = validity;
    }
    uint32_t deleted_was = 0;
    int deleted = 0;
    {
        std::lock_guard<std::mutex> hold(deleted_keys_lock);
        deleted_was = mailbox->deleted_uids_validity;
        if (deleted_was != validity) {
            deleted = server_ids_drop(mailbox->deleted_uids);
            mailbox->deleted_uids_validity = validity;
        }
    }
    const bool changed = (downloaded_was != 0 && downloaded_was != validity) ||
                         (deleted_was != 0 && deleted_was != validity);
    if (!changed && downloaded == 0 && deleted == 0)
        return;
    const uint32_t was = downloaded_was != validity ? downloaded_was : deleted_was;
    String line = String::from_format("UIDVALIDITY of the server's INBOX is %u, the server ids were recorded under ",
                                      validity);
    line.append(validity_text(was));
    line.append_format(": %d downloaded and %d deleted server ids forgotten, none deleted on the server", downloaded,
                       deleted);
    log_line_post(*mailbox, line);
}

void pop3_server_ids_apply(Mailbox* mailbox)
{
    const uint32_t downloaded_was = mailbox->uid_table_validity;
    int downloaded = 0;
    if (downloaded_was != 0) {
        std::lock_guard<std::mutex> hold(mailbox->keys_lock);
        downloaded = server_ids_drop(mailbox->uid_table);
        mailbox->uid_table_validity = 0;
    }
    uint32_t deleted_was = 0;
    int deleted = 0;
    {
        std::lock_guard<std::mutex> hold(deleted_keys_lock);
        deleted_was = mailbox->deleted_uids_validity;
        if (deleted_was != 0) {
            deleted = server_ids_drop(mailbox->deleted_uids);
            mailbox->deleted_uids_validity = 0;
        }
    }
    if (downloaded_was == 0 && deleted_was == 0)
        return;
    String line = String::from_format("The server ids were recorded over IMAP4 (UIDVALIDITY %u) and this receive is "
                                      "over POP3",
                                      downloaded_was != 0 ? downloaded_was : deleted_was);
    line.append_format(": %d downloaded and %d deleted server ids forgotten, none deleted on the server", downloaded,
                       deleted);
    log_line_post(*mailbox, line);
}

int receive_engine(Mailbox* mailbox)
{
    ReceiveRun run{mailbox, nullptr, {}, {}, false, String(), 0, nullptr, 0, String(), {}, 0, false, String(), false};
    const int code = engine(run);
    if (run.limit_count > 0) {
        // One report for the whole run, however many messages it names.
        String report = String::from_format("Receive report for %s\r\n\r\nThe incoming script was stopped at one "
                                            "of its limits on %d message(s); each was stored as if no script ran:"
                                            "\r\n\r\n",
                                            mailbox->email.data ? mailbox->email.data : "", run.limit_count);
        report.append(run.limit_report);
        GenericCommand job(UI_RECEIVE_ERROR);
        job.text = report;
        ui_queue.put_taking(job);
    }
    return code;
}

int receive_engine_run(Mailbox* mailbox) { return receive_engine(mailbox); }

void receive_engine_install()
{
    (void)receive_engine_set(receive_engine_run);
    incoming_script_install();
}

} // namespace ostrel
