// Delayed retries: a temporary failure filed as a retry file in the retry
// folder, the scans that send the files again once their interval has
// passed or give them up when their duration is over, and the phase after
// the main pass that waits for them.

#include "massmail/massmail_records.h"
#include "massmail/massmail_retry_file.h"
#include "massmail/massmail_send_operation.h"

#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "message/kx_email_header.h"
#include "net/kx_dns_cache.h"
#include "files/io/kx_file_location.h"
#include "platform/fs/pf_file.h"
#include "platform/runtime/pf_process.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_ini.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

const char* cstr(const String& s) { return s.data ? s.data : ""; }

constexpr const char RETRY_SECTION[] = "DelayedRetry";
// A retry file larger than this is left alone rather than read whole.
constexpr int64_t RETRY_FILE_LIMIT = 512LL * 1024 * 1024;

// The counter lies in the retry folder itself, beside the files it numbers; its name does not
// match the pattern that retry_files_list searches for.
String retry_index_path(const String& folder) { return path_join(folder, "qm_config.ini"); }

// "%.6f" without its trailing zeros or a trailing point.
String hours_text(double hours)
{
    String text = String::from_format("%.6f", hours);
    // 1.5 becomes "1.500000" and then "1.5"; 10 becomes "10.000000", then "10." and then "10". The
    // point stops the loop, so zeros of the whole part stay. Only the length shrinks here, which
    // is why the terminator is written again at the end.
    while (text.length > 0 && text.data[text.length - 1] == '0')
        --text.length;
    if (text.length > 0 && text.data[text.length - 1] == '.')
        --text.length;
    text.data[text.length] = '\0';
    return text;
}

// False with too_large set means the file was there but over the limit, and the caller keeps it;
// false without it is any other failure. An empty file is a success with empty text.
bool file_read_whole(const String& path, String& out, bool& too_large)
{
    too_large = false;
    File file;
    if (file.open(cstr(path), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_NO_FOLLOW, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    const int64_t size = file.size64();
    if (size < 0)
        return false;
    if (size > RETRY_FILE_LIMIT) {
        too_large = true;
        return false;
    }
    out.clear();
    if (size == 0)
        return true;
    // The limit tested above keeps the size well within int. The extra byte is for the terminator
    // written after the read.
    out.reserve(static_cast<int>(size) + 1);
    out.length = static_cast<int>(size);
    if (!file.read(out.data, static_cast<int>(size))) {
        out.clear();
        return false;
    }
    out.data[out.length] = '\0';
    return true;
}

// Together with the process id this gives each claim its own name, even when one process claims
// the same path more than once.
std::atomic<unsigned> claim_counter{0};

} // namespace

bool SendOperation::delayed_retry_applies(Email* email)
{
    // An aborted message and one refused with a permanent reply code are not filed, as a later
    // attempt would not change the outcome.
    return delayed_retry && email && !email->aborted && !smtp_code_is_permanent(static_cast<int>(email->last_reply_code));
}

// The dates written into a retry file and the decision whether it is due both take their time from
// here, in UTC, so a change of the local time zone does not shift an interval.
int64_t SendOperation::retry_clock_utc_seconds() { return DateTime(DateTime::now_utc).to_seconds(); }

bool SendOperation::retry_prepared_path_allowed(const String& path) const
{
    if (prepared_folder.length == 0 || path.length == 0)
        return false;
    char folder_real[PATH_MAX];
    char file_real[PATH_MAX];
    // Resolving both paths removes links and ".." parts before they are compared, so neither can
    // lead out of the folder unnoticed. A path that cannot be resolved is refused.
    if (!::realpath(cstr(prepared_folder), folder_real) || !::realpath(cstr(path), file_real))
        return false;
    const size_t n = std::strlen(folder_real);
    // A matching prefix must end at a separator: with the folder /a/out, /a/out/x.eml passes and
    // /a/outer/x.eml does not. The root folder "/" already ends in its separator, hence the second
    // case.
    return std::strncmp(file_real, folder_real, n) == 0 && (file_real[n] == '/' || (n == 1 && folder_real[0] == '/'));
}

bool SendOperation::delayed_retry_file_write(Email* email, const char* recipient, const Var& key)
{
    const String ini = retry_index_path(delayed_retry_dir);
    // Numbering starts at 1 when no counter is stored. The counter moves on only after the file is
    // written and closed, so a failed attempt leaves its number to the next one.
    const int number = ini_read_int(RETRY_SECTION, "Index", 1, cstr(ini));
    const String path = path_join(delayed_retry_dir, cstr(String::from_format("Retry%d.eml", number)));
    try {
        // The throw leads to the handler below, so a message without text ends like any other
        // exception: a note in the transcript if that is on, and false.
        if (!email->mime_get())
            throw std::runtime_error("no text");
        String text = email->mime;
        const String now = retry_date_text(retry_clock_utc_seconds());
        // A message sent again keeps the date of its first failure.
        raw_header_set(text, "X-QMDR-Failure-Date", now, RAW_SET_KEEP);
        raw_header_set(text, "X-QMDR-Attempt-Date", now, 0);
        if (uses_database())
            raw_header_set(text, "X-QMDR-DB-Identity", retry_value_single_line(key.as_string()), 0);
        // Recipient, sender and key are reduced to one line so that a line break in them cannot
        // start another header. The transcripts and replies further down may span lines and are
        // escaped instead.
        raw_header_set(text, "X-QMDR-To", retry_value_single_line(String::from_cstr(recipient ? recipient : "")), 0);
        raw_header_set(text, "X-QMDR-Sender", retry_value_single_line(email->envelope_sender_text()), 0);
        raw_header_int_set(text, "X-QMDR-Index", email->index);
        raw_header_int_set(text, "X-QMDR-Destination", static_cast<int32_t>(email->server_address));
        raw_header_int_set(text, "X-QMDR-ErrorCode", static_cast<int32_t>(email->error_code));
        raw_header_int_set(text, "X-QMDR-ErrorStatus", static_cast<int32_t>(email->last_reply_code));
        raw_header_set(text, "X-QMDR-ErrorMsg", retry_value_escape(email->error_transcript), 0);
        raw_header_set(text, "X-QMDR-ErrorBrief", retry_value_escape(email->error_brief), 0);
        raw_header_set(text, "X-QMDR-Conversation", retry_value_escape(email->transcript), 0);
        raw_header_set(text, "X-QMDR-Response", retry_value_escape(email->last_reply_text), 0);
        if (prepared_folder.length > 0)
            raw_header_set(text, "X-QMDR-Filepath", retry_value_single_line(email->prepared_path), 0);
        // The highest byte is the first number, so 0x0A000005 is written as 10.0.0.5. Zero means
        // no particular local address, and the header is left out.
        const uint32_t a = email->local_address;
        if (a != 0)
            raw_header_set(text, "X-QMDR-Adapter",
                           String::from_format("%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255), 0);

        // Created mode 0600 and never through a link someone planted.
        File file;
        int code = file.open(cstr(path), FILE_CREATE_ALWAYS | FILE_NO_READ | FILE_NO_FOLLOW,
                             FILE_ATTRIBUTE_NORMAL_VALUE);
        bool written = code == 0 && file.write(text.data, text.length);
        if (code == 0) {
            // A write error may show only at closing, so the close counts towards success. It is
            // also done after a failed write, before the file is removed.
            const bool closed = file.close();
            written = written && closed;
        }
        if (!written) {
            const String reason = code != 0 ? String::from_cstr(file_error_text(code))
                                            : (file.error_text.length > 0 ? file.error_text : file_system_error_text());
            // A partly written file would match the scan's pattern and be taken for a real retry.
            // When the open itself failed there is nothing of this call's to remove.
            if (code == 0)
                (void)file_remove(cstr(path), 0);
            log.printf("Failed to create file \"%s\" for delayed retry: %s\r\n", cstr(path), cstr(reason));
            return false;
        }
        (void)ini_write_int(RETRY_SECTION, "Index", number == INT32_MAX ? number : number + 1, cstr(ini));
        // The ready-made original is deleted only now that the retry file is complete, so a failed
        // filing never costs the message. Previews and test runs keep it.
        if (prepared_folder.length > 0 && repeat_interval > 0 && preview_file_path.length == 0 && !test_mode &&
            delete_failures && email->prepared_path.length > 0) {
            if (!file_remove(cstr(email->prepared_path), 0))
                log.printf("\r\n>Failed to delete preprepared email file \"%s\"\r\n%s\r\n\r\n",
                           cstr(email->prepared_path), cstr(file_system_error_text()));
        }
        // Without this flag delayed_retry_scan returns at once; the scan clears it when it finds
        // the folder empty.
        retry_files_pending = true;
        return true;
    } catch (...) {
        if (email->transcript_on)
            email->transcript.append_cstr("\r\nDelayed retry cycle crashed!\r\n");
        return false;
    }
}

void SendOperation::retry_files_list(Vector<String>& out)
{
    out.clear();
    if (delayed_retry_dir.length == 0)
        return;
    // A claimed file ends in ".claim" and so does not match, which keeps a file being processed
    // out of later listings.
    const String pattern = path_join(delayed_retry_dir, "Retry*.eml");
    (void)file_find_pattern(cstr(pattern), out, 0);
}

// Returns the milliseconds until the earliest waiting file is due, or -1 when none is waiting.
// With final set, the decision is told that the duration is over. The queued count covers messages
// still in the queue plus the files found, and is left alone on an early return.
int SendOperation::delayed_retry_scan(bool final, int& queued)
{
    if (aborted_flag || !retry_files_pending)
        return -1;
    Vector<String> files;
    retry_files_list(files);
    if (files.count == 0) {
        retry_files_pending = false;
        return -1;
    }
    queued = static_cast<int>(messages.size()) + files.count;
    // A retry should look its server up afresh instead of reusing answers from the attempt that
    // failed. The database is reconnected because its connection may have dropped during the wait.
    dns_caches_clear();
    if (uses_database())
        (void)database.reconnect();
    int64_t soonest = -1;
    for (int i = 0; i < files.count && !aborted_flag; ++i) {
        String path = *files.at(i);
        const int due = delayed_retry_file_process(path, i + 1, final);
        // Results of 60000, -1 and 20000 give a soonest of 20000. A file answered with -1 is
        // finished with and deleted, while -2 leaves it where it is.
        if (due >= 0) {
            if (soonest < 0 || due < soonest)
                soonest = due;
        } else if (due == -1) {
            // A file that is already gone is no failure worth logging; another operation sharing
            // the folder may have taken it.
            if (!file_remove(cstr(path), 0) && pf_file_attributes(cstr(path)) != UINT32_MAX)
                log.printf(">Failed to delete delayed retry file \"%s\":  %s\r\n\r\n", cstr(path),
                           cstr(file_system_error_text()));
        }
        result_queue_drain();
    }
    return static_cast<int>(soonest);
}

int SendOperation::delayed_retry_file_process(String& path, int position, bool final)
{
    String text;
    bool too_large = false;
    if (!file_read_whole(path, text, too_large))
        return too_large ? -2 : -1;
    RetryFileFacts facts;
    if (!retry_file_read(text, facts))
        return -1;
    int64_t wait_ms = 0;
    const RetryDecision decision = retry_decision(facts, retry_clock_utc_seconds(), delayed_retry_interval,
                                                  delayed_retry_duration, final, wait_ms);
    // Waits beyond the int range, about 24.8 days, are cut to it; the file is then simply looked
    // at again earlier than it is due.
    if (decision == RETRY_WAIT)
        return wait_ms > INT_MAX ? INT_MAX : static_cast<int>(wait_ms);
    if (decision == RETRY_DISCARD)
        return -1;

    // Claimed by an atomic rename before anything is sent: an operation
    // sharing the folder that lists the same file then finds it gone.
    const String claimed = String::from_format("%s.%d.%u.claim", cstr(path), static_cast<int>(pf_current_process_id()),
                                               claim_counter.fetch_add(1) + 1);
    if (::rename(cstr(path), cstr(claimed)) != 0)
        return -2;
    // The path belongs to the scan, which deletes whatever name it holds afterwards; without this
    // change it would try the old name and leave the claimed file behind.
    path = claimed;

    Email* email = email_new();
    email_recipients_reset(email);
    email->retry = true;
    email->release_after_result = true;
    email->recipient_add(facts.to);
    if (facts.sender.length > 0)
        email->envelope_sender = facts.sender;
    if (facts.from.length > 0)
        email->from = facts.from;
    if (facts.subject.length > 0)
        email->subject = facts.subject;
    if (facts.message_id.length > 0)
        email->message_id = facts.message_id;
    {
        // The plain-text part's decoded body, for the result scripts.
        CrackedEmail cracked;
        String body;
        if (cracked.crack(facts.text) && cracked.text_get_multibyte(body, 0))
            email->text = body;
    }
    email->local_address = facts.adapter;
    email->index = facts.index;
    email->server_address = static_cast<uint32_t>(facts.destination);
    if (uses_database()) {
        email->row_keys.clear();
        // The identity saved in the file stands in for the row the message was merged from, as no
        // query is run for a retry.
        email->row_key_add(Var(facts.db_identity));
    }
    // A ready-made file is only taken from the folder it must lie in: a
    // planted file cannot name any other file to be sent, copied or deleted.
    if (prepared_folder.length > 0 && retry_prepared_path_allowed(facts.filepath))
        email->prepared_path = facts.filepath;
    const bool give_up = decision == RETRY_GIVE_UP;
    // No new attempt will produce an error, so the last one saved in the file is restored for the
    // failure record. A message that is sent again starts without it.
    if (give_up) {
        if (facts.has_error_code)
            email->error_code = static_cast<uint32_t>(facts.error_code);
        if (facts.has_error_status)
            email->last_reply_code = static_cast<uint32_t>(facts.error_status);
        if (facts.has_error_message)
            email->error_transcript = facts.error_message;
        if (facts.has_error_brief)
            email->error_brief = facts.error_brief;
        if (facts.has_conversation)
            email->transcript = facts.conversation;
        if (facts.has_response)
            email->last_reply_text = facts.response;
    }
    email->raw_mime_set(facts.text, 0);

    if (!give_up) {
        // The answer -1 makes the scan delete the claimed file, as the queue now holds the
        // message. Another temporary failure can be filed under a new number with its first
        // failure date kept.
        message_queue(email, position);
        return -1;
    }

    log.printf(">Unable to deliver for %s hours; giving up on %s\r\n", cstr(hours_text(delayed_retry_duration)),
               cstr(facts.to));
    if (prepared_folder.length > 0 && repeat_interval > 0 && copy_failures && email->prepared_path.length > 0 &&
        pf_file_attributes(cstr(email->prepared_path)) == UINT32_MAX) {
        String content = facts.text;
        (void)raw_header_remove_all(content, "X-QMDR-Failure-Date");
        (void)raw_header_remove_all(content, "To");
        raw_header_set(content, "To", facts.to, 0);
        File file;
        const int code = file.open(cstr(email->prepared_path), FILE_CREATE_NEW | FILE_NO_READ | FILE_NO_FOLLOW,
                                   FILE_ATTRIBUTE_NORMAL_VALUE);
        bool ok = code == 0 && file.write(content.data, content.length);
        if (code == 0)
            ok = file.close() && ok;
        if (!ok)
            log.printf("\r\n>Failed to recreate a preprepared email file \"%s\"\r\n%s\r\n",
                       cstr(email->prepared_path),
                       code != 0 ? file_error_text(code) : cstr(file.error_text));
    }
    // A message given up never reaches a worker, so its failure is recorded, counted and released
    // here instead of through the result queue.
    recipient_failure_record(email, cstr(facts.to), Var(facts.db_identity), 0, false);
    row_key = Var();
    row_key_copy = Var();
    ++message_failures;
    if (email->aborted)
        ++message_aborts;
    nothing_qualified = false;
    (void)email_release(email);
    return -1;
}

void SendOperation::delayed_retry_phase()
{
    if (!delayed_retry || aborted_flag)
        return;
    const uint32_t start = tick_count();
    const double span = delayed_retry_duration * 3600000.0;
    // Hours become milliseconds: 1.5 gives 5400000. Very long spans are capped so that the
    // conversion stays within 32 bits, and a zero or negative duration makes the first scan the
    // final one.
    const uint32_t length = span >= 4.0e9 ? 0xF0000000u : static_cast<uint32_t>(span > 0 ? span : 0);
    const uint32_t end = start + length;
    uint32_t next_scan = start + 1000;
    bool idle = false;
    int queued = 0;
    while (!aborted_flag) {
        const uint32_t now = tick_count();
        if (tick_reached(now, next_scan)) {
            const int due = delayed_retry_scan(tick_reached(now, end), queued);
            if (due >= 0) {
                // The next scan is never set later than the end: a file due in 600000 ms with
                // 200000 ms left is looked at when the phase ends, by the final scan.
                next_scan = ticks_earliest(now + static_cast<uint32_t>(due), end);
                result_queue_drain();
                pf_sleep_ms(100);
                idle = false;
            } else {
                // This branch does not call retry_progress, so the user's abort has to be polled
                // here.
                if (abort_poll()) {
                    aborted_flag = true;
                    break;
                }
                result_queue_drain();
                pf_sleep_ms(100);
                // A worker may finish between the drain above and this test. Leaving only on the
                // second idle pass in a row gives such a result one more drain before the loop
                // ends.
                if (!messages.empty() || any_worker_busy())
                    idle = false;
                else if (idle)
                    break;
                else
                    idle = true;
            }
        } else {
            // A moment already passed would give a negative difference, so both times shown to the
            // user stop at zero.
            const int64_t to_scan = std::max<int64_t>(0, ticks_difference64(next_scan, now));
            const int64_t to_end = std::max<int64_t>(0, ticks_difference64(end, now));
            if (retry_progress(static_cast<int>(to_scan), static_cast<int>(to_end), queued)) {
                aborted_flag = true;
                break;
            }
            result_queue_drain();
            pf_sleep_ms(100);
            // Waiting gives way to the next repetition once its interval is over: 5 minutes are
            // 300000 ms. With a limit of 3 this applies to repetitions 0 and 1, as none follows
            // the last.
            if (repeat_interval > 0 && prepared_folder.length > 0 && repetition < repeat_limit - 1 &&
                static_cast<double>(ticks_since(repetition_tick)) >= repeat_interval * 60000.0)
                break;
        }
    }
    if (aborted_flag)
        log.write("\r\n>Delayed retry phase aborted by the user.\r\n");
    // The workers end first and the queue is drained after them, so that the last results are
    // recorded before a preview's final report is written.
    workers_finish();
    result_queue_drain();
    if (preview_mode)
        final_report_write(0);
}

} // namespace ostrel
