// Recording what became of a message: the outcome lines in the log, the
// run's counters, and for each recipient the success or failure record
// (host statistics, the result files, the write-back into the recipient's
// row, the archive copy, the ready-made file's fate, the result scripts and
// their pseudo-columns). Everything here runs on the operation's thread.

#include "massmail/massmail_crash.h"
#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_smime.h"
#include "system/errors/kx_errors.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

// Turns one finished message into log lines, counters, files, database cells and script runs.
// result_record is the entry point: it writes the outcome, then walks the recipients and hands
// each to the success or the failure record, unless the message is a test or split copy, which is
// merely counted. Work that belongs to the message as a whole is done with its first recipient,
// the rest per recipient. The result scripts read their pseudo-columns through
// result_variables_set, which has to run before them. A halting error or a script's abort is
// passed on through the terminal_ members, and the log's state is put back after the recipients.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

bool ends_with_break(const String& s)
{
    // The length test comes first, so an empty string, whose data may be null, is not indexed.
    return s.length > 0 && (s.data[s.length - 1] == '\r' || s.data[s.length - 1] == '\n');
}

// The transcript is one line saying that direct delivery was attempted:
// nothing worth logging.
bool transcript_is_lone_direct_attempt(const char* p, int n)
{
    // The prefix length is taken from the array less its terminating zero, so the text can be
    // changed without adjusting a number.
    static constexpr char prefix[] = ">Attempting direct delivery to";
    const int k = static_cast<int>(sizeof prefix - 1);
    if (n < k || std::memcmp(p, prefix, static_cast<size_t>(k)) != 0)
        return false;
    // Breaks at the end do not count as a second line: a lone attempt line followed by "\r\n\r\n"
    // still qualifies, while a break before further text makes the result false.
    int end = n;
    while (end > 0 && (p[end - 1] == '\r' || p[end - 1] == '\n'))
        --end;
    for (int i = 0; i < end; ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return false;
    return true;
}

// The engine's log as it stands, put back after the result scripts (a
// script may open or redirect the log).
struct LogState {
    String path;
    // A second handle on the log file, so that a script closing or redirecting the log does not
    // take away the file to return to.
    File file;
    int64_t size_limit = 0;
    bool truncated = false;
    int error_position = -1, error_part = 0, error_subpart = -1;
    String error_text, error_code_text;

    explicit LogState(OperationLog& log)
        : path(log.path), size_limit(log.size_limit), truncated(log.truncated), error_position(log.error_position),
          error_part(log.error_part), error_subpart(log.error_subpart), error_text(log.error_text),
          error_code_text(log.error_code_text)
    {
        // With the log closed there is nothing to duplicate; file then stays unopened, and restore
        // leaves the log closed as well.
        if (log.file.is_open())
            (void)file.duplicate_from(log.file);
    }
    void restore(OperationLog& log)
    {
        log.path = path;
        // Whatever the scripts left open is closed first; then the saved handle is moved in. The
        // move hands the handle over, so one LogState serves for one restore.
        log.close();
        if (file.is_open())
            log.file.move_from(file);
        log.size_limit = size_limit;
        log.truncated = truncated;
        log.error_position = error_position;
        log.error_part = error_part;
        log.error_subpart = error_subpart;
        log.error_text = error_text;
        log.error_code_text = error_code_text;
    }
};

// One line on a result file, the file first made to end with a line break.
void result_line_append(File& file, const char* recipient)
{
    if (!file.is_open())
        return;
    // A result file that cannot be written takes nothing from the run.
    (void)file.end_line();
    (void)file.append_line(recipient);
    (void)file.flush();
}

} // namespace


// Both parts are needed: a database source without a table name gives no row to write to, and the
// callers rely on this test before they touch the connection.
bool SendOperation::uses_database() const { return database_source && database_table != nullptr; }

// Counts and logs the message, then its recipients, and at the end may release the email, so a
// caller must not use the email afterwards unless one of the keep conditions at the end holds. An
// email that is no longer valid is ignored without a trace in the counters.
void SendOperation::result_record(Email* email, bool success, bool test_copy, String& written_path)
{
    if (!Email::is_valid(email))
        return;
    // The start of the log line was held back in the email. It is written here so that the outcome
    // words below complete it, and cleared so that it cannot be written twice.
    if (email->log_line.length > 0) {
        log.write_string(email->log_line);
        email->log_line.clear();
    }

    if (!success) {
        if (email->aborted) {
            log.write(" ABORTED\r\n");
            // An aborted message counts in both counters: message_aborts is a subset of
            // message_failures, not a separate total.
            ++message_aborts;
            ++message_failures;
        } else {
            // A message due for a delayed retry has not failed for good and is left uncounted. If
            // its retry file then cannot be written, recipient_failure_record makes up for it with
            // the first recipient.
            if (!delayed_retry_applies(email))
                ++message_failures;
            log.write("\r\n");
            const String& text = email->error_transcript;
            log.write_string(text);
            // One blank line is to follow the error text: text that ends with a break needs one
            // more, text without a break needs two. Empty text gets one break, since the line
            // above already ended.
            log.write(text.length == 0 || ends_with_break(text) ? "\r\n" : "\r\n\r\n");
            const String& t = email->transcript;
            if (email->error_code != 3007 && t.length > 0) {
                // White space at the start is skipped, and a transcript made of nothing else
                // leaves from at t.length, so the heading is not written over an empty section.
                int from = 0;
                while (from < t.length && (t.data[from] == ' ' || t.data[from] == '\t' || t.data[from] == '\r' ||
                                           t.data[from] == '\n'))
                    ++from;
                if (from < t.length && !transcript_is_lone_direct_attempt(t.data, t.length)) {
                    log.write("Transcript:\r\n\r\n");
                    log.write_n(t.data + from, t.length - from);
                    log.write("\r\n");
                }
            }
        }
    } else {
        // The refused report is tested first, so a message that some recipients were refused for
        // is logged as a partial success whatever route it took.
        if (email->refused_report.length > 0) {
            log.write(" partial success\r\n");
            log.write_string(email->refused_report);
        } else if (direct_delivery && !email->direct_now) {
            log.write(" indirect success\r\n");
        } else {
            log.write(" success\r\n");
        }
        // Status 1 writes no line here. The others do, even on a successful send: 0 reports the
        // encryption, 17 the missing certificate, and the rest give the code with its text.
        if (smime && email->smime_status != 1) {
            const String first = email->recipients.count > 0 ? *email->recipients.at(0) : String();
            if (email->smime_status == 0)
                log.printf("The email to %s was encrypted successfully.\r\n", cstr(first));
            else if (email->smime_status == 17)
                log.printf(
                    "S/MIME could not encrypt the email to %s because the recipient's certificate is not installed.\r\n",
                    cstr(first));
            else
                log.printf("S/MIME error for %s, code %d: %s\r\n", cstr(first), static_cast<int>(email->smime_status),
                           smime_status_text(email->smime_status));
        }
        ++message_successes;
        // The amounts move from the email to the run's totals and are zeroed below, so recording
        // the same email again would not add them twice.
        bytes_sent += static_cast<int32_t>(email->bytes_sent);
        thread_ms += email->thread_ms;
        email->bytes_sent = 0;
        email->thread_ms = 0;
    }

    if (!test_copy && !email->split_copy) {
        // One snapshot covers all recipients. Errors raised by their scripts therefore have to be
        // copied to the terminal_ members before restore puts the earlier error fields back.
        LogState saved(log);
        const int n = email->recipients.count;
        for (int i = 0; i < n; ++i) {
            // 0 marks the first recipient, 2 the last and 1 those between. A single recipient is
            // 0, because the first test wins, so the work done once per message is not skipped for
            // it.
            const int position = i == 0 ? 0 : (i == n - 1 ? 2 : 1);
            Var key;
            // With fewer keys than recipients the last key serves the remainder: three recipients
            // and two keys use keys 0, 1 and 1. Without any keys the Var stays null and the
            // write-back finds no row.
            if (uses_database() && email->row_keys.count > 0)
                key = *email->row_keys.at(std::min(i, email->row_keys.count - 1));
            write_filepath.free();
            write_filepath.take(written_path);
            const String recipient = *email->recipients.at(i);
            // A message that succeeded may still have refused recipients; those whose flag is 0
            // take the failure path, though the message itself was counted as a success.
            if (success && email->recipient_flag_get(i) != 0)
                recipient_success_record(email, cstr(recipient), key, position);
            else
                recipient_failure_record(email, cstr(recipient), key, position, true);
        }
        // The row keys were set for the recipients in turn. Clearing them keeps later code from
        // taking the last recipient's row for the current one.
        row_key.clear();
        row_key_copy.clear();
        saved.restore(log);
    } else if (success) {
        // Test and split copies get no result files, write-back or scripts; the recipients are
        // added to the totals in one step.
        recipient_successes += email->recipients.count;
    } else {
        recipient_failures += email->recipients.count;
        if (email->split_copy)
            failure_reason_count(email->error_brief);
    }

    on_result_recorded();
    if (operation_type == 5)
        (void)prepared_result_check();

    // A test, held messages, or a failure in preview mode without delayed retry keeps the email in
    // existence after its result. release_after_result overrules all three.
    const bool keep = !email->release_after_result &&
                      (test_mode || hold_messages || (!success && preview_mode && !delayed_retry));
    if (!keep)
        (void)email_release(email);
}

// ---------------------------------------------------------------------------
// The write-back

bool SendOperation::row_write_back_prepare(const Var& key)
{
    // Both copies are set before the test, so they name this recipient's row even when false is
    // returned.
    row_key = key;
    row_key_copy = key;
    // The row is named by its key alone; without a key column or a key
    // there is no row to write.
    return key.tag != VAR_NULL && !primary_key.is_blank() && database_table != nullptr;
}

void SendOperation::write_back_error(const char* text)
{
    // The database's own message is appended to the given text, and the record's text is copied to
    // terminal_error_text, because result_record later restores the log's error fields.
    String message = String::from_cstr(text);
    message.append(database_main().last_error_get());
    log.error_record(cstr(message));
    terminal_status = 5;
    terminal_error_text = log.error_text;
}

void SendOperation::sent_date_store(const Var& key)
{
    if (!row_write_back_prepare(key))
        return;
    Database& db = database_main();
    const uint32_t started = tick_count();
    bool stored = false;
    // The pop belongs to a push that succeeded. When the push fails, stored stays false and the
    // failure is handled below like a failed write.
    if (db.statement_push()) {
        Var now;
        now.set_datetime(DateTime(DateTime::now));
        stored = db.set_by_key(now, database_table, sent_date_column, primary_key, key);
        db.statement_pop();
    }
    database_ms += static_cast<int32_t>(ticks_since(started));
    if (stored)
        return;
    // The setting decides how serious a missing date is: either the run gets a terminal status, or
    // the database error is logged and the mailing goes on.
    if (halt_on_sent_date_error)
        write_back_error("The Successful Send Date could not be stored in the database.\r\n");
    else
        database_error_log();
}

void SendOperation::followup_store(const Var& key)
{
    if (!row_write_back_prepare(key))
        return;
    Database& db = database_main();
    const uint32_t started = tick_count();
    // A failed push leaves nothing to pop, so this path returns early, but the time spent still
    // goes into database_ms.
    if (!db.statement_push()) {
        write_back_error("Database error while updating Followup information.\r\n");
        database_ms += static_cast<int32_t>(ticks_since(started));
        return;
    }
    Var today;
    today.set_date(Date::today());
    // A failure here sets the terminal status yet does not return: the index is still updated, and
    // the common pop and timing at the end are reached.
    if (!db.set_by_key(today, database_table, followup_date_column, primary_key, key))
        write_back_error("Database error while storing the Followup Date Column.\r\n");
    Var index;
    if (!db.get_by_key(index, database_table, followup_index_column, primary_key, key)) {
        write_back_error("Database error while fetching the Followup Index Column.\r\n");
    } else {
        // An empty cell is a recipient who had no follow-up yet: index 0.
        int64_t value = index.tag == VAR_NULL ? 0 : index.as_int64();
        // The floor of 1 is applied before the increment: an empty cell gives 0, then 1, and 2 is
        // stored; a cell holding 5 becomes 6. Negative values also end up as 2.
        value = std::max<int64_t>(value, 1);
        // The sum is capped before the cast to 32 bits, so a cell already at INT32_MAX stays there
        // instead of turning negative.
        if (!db.set_by_key(Var(static_cast<int32_t>(std::min<int64_t>(value + 1, INT32_MAX))), database_table,
                           followup_index_column, primary_key, key))
            write_back_error("Database error while storing the Followup Index Column.\r\n");
    }
    db.statement_pop();
    database_ms += static_cast<int32_t>(ticks_since(started));
}

void SendOperation::archive_copy(Email* email)
{
    String path;
    for (;;) {
        // The number is padded to six digits, so counter 7 gives em000007.eml; larger numbers
        // simply get longer. Names already on disk are passed over, and the counter keeps its
        // place between messages, so the search does not start again from the beginning.
        path = path_join(archive_dir, cstr(String::from_format("em%06d.eml", archive_counter)));
        ++archive_counter;
        if (!path_exists(cstr(path)) || archive_counter == INT32_MAX)
            break;
    }
    (void)email->mime_get();
    const int code = file_write_string(cstr(path), email->mime);
    // An archive copy that cannot be written is logged and changes neither the message's result
    // nor the terminal status.
    if (code != 0) {
        log.end_line();
        log.printf(">Failed to archive email, code %d: %s\r\n", code, file_error_text(code));
    }
}

void SendOperation::prepared_file_settle(Email* email, bool success)
{
    const String& file = email->prepared_path;
    const bool copy = success ? copy_successes : copy_failures;
    const bool remove = success ? delete_successes : delete_failures;
    const String& folder = success ? success_folder : failure_folder;
    // The copy has to come before the removal below, which deletes its source. Either step can be
    // switched on alone, with separate settings for delivered and undeliverable files.
    if (copy && !copy_file(cstr(file), cstr(folder), COPY_INTO_FOLDER | COPY_UNIQUE_TARGET))
        log.printf(success ? "\r\n>Failed to copy preprepared email file \"%s\" to \"%s\"\r\n%s\r\n\r\n"
                           : "\r\n>Failed to copy undeliverable preprepared email file \"%s\" to \"%s\"\r\n%s\r\n\r\n",
                   cstr(file), cstr(folder), cstr(last_error_text()));
    if (remove && !file_remove(cstr(file), 0))
        log.printf(success ? "\r\n>Failed to delete preprepared email file \"%s\"\r\n%s\r\n\r\n"
                           : "\r\n>Failed to delete undeliverable preprepared email file \"%s\"\r\n%s\r\n\r\n",
                   cstr(file), cstr(last_error_text()));
}

// ---------------------------------------------------------------------------
// The result scripts

bool SendOperation::script_cursor_save(const char* failure_text)
{
    // Without a database there is no cursor to protect, and true lets the script run.
    // script_cursor_restore makes the same test, so the pair stays balanced.
    if (!uses_database())
        return true;
    Database& db = database_main();
    if (db.statement_push())
        return true;
    // The push is tried a second time when the reconnect returns 1. A false result from this
    // method means no push is outstanding, so callers must not call script_cursor_restore then.
    if (db.reconnect_if_lost(0) == 1 && db.statement_push())
        return true;
    database_error_log();
    log.write(failure_text);
    return false;
}

void SendOperation::script_cursor_restore()
{
    if (uses_database())
        database_main().statement_pop();
}

bool SendOperation::result_script_run(const String& script, int part, bool halt, int halt_status,
                                      const char* halt_line, const char* abort_text)
{
    // The merge works on a copy, so the script member is unchanged for the next recipient.
    String text = script;
    const int r = merge_part(part, text, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    // An error ends the run when the halt setting asks for it, with the caller's own status (7 for
    // success, 8 for failure scripts). An abort ends it whatever the setting, with status 6. An
    // error without halt merely makes the result false.
    if (r == QM_ERROR && halt) {
        // These are copied at once: the log's error fields go back to their earlier values when
        // result_record restores the log.
        terminal_error_position = log.error_position;
        terminal_error_text = log.error_text;
        terminal_status = halt_status;
        log.write(halt_line);
    } else if (r == QM_ABORT) {
        log.error_record(abort_text);
        terminal_status = 6;
        terminal_error_text = log.error_text;
    }
    return r == QM_OK;
}

void SendOperation::recipient_success_record(Email* email, const char* recipient, const Var& key, int position)
{
    ++recipient_successes;
    if (email->retry)
        ++delayed_retry_successes;
    const String address = String::from_cstr(recipient);
    // A run that writes to a preview file is kept out of the host statistics, here and in the
    // failure record.
    if (host_stats_path.length > 0 && preview_file_path.length == 0) {
        String domain = email_address_domain(address);
        (void)host_stats_count(domain, HOST_SUCCESSES);
    }
    result_line_append(success_log, recipient);
    mailing_crash_at(MailingStep::recorded, recipient);

    // The database dates, the archive copy and the prepared file belong to the message, so they
    // are handled with the first recipient; doing them for the others would advance the follow-up
    // index several times.
    if (position == 0) {
        if (uses_database() && store_sent_date)
            sent_date_store(key);
        if (followups && !test_mode && uses_database())
            followup_store(key);
        if (archive_dir.length > 0)
            archive_copy(email);
        if (prepared_folder.length > 0)
            prepared_file_settle(email, true);
    }

    bool hook = true;
    if (success_script.length > 0) {
        // The two flags say whether the script refers to the message or its bodies, so those
        // variables are filled just when they are used.
        result_variables_set(key, recipient, email, part_needs_merge[SUCCESS_SCRIPT_USES_MESSAGE],
                             part_needs_merge[SUCCESS_SCRIPT_USES_BODY]);
        if (script_cursor_save("Unable to run Success Script due to database error.\r\n")) {
            (void)result_script_run(
                success_script, 45, halt_on_success_script_error, 7,
                ">The operation is being aborted according to the \"Halt on errors in Success Script\" "
                "setting.\r\n\r\n",
                "The Success Script aborted the operation.");
            // The pointer refers to an email that may be released soon, so it is cleared as soon
            // as the script is done, and on the path where the script could not run too.
            result_message = nullptr;
            script_cursor_restore();
        } else {
            result_message = nullptr;
            hook = false;
        }
    }
    // The hook runs even if the script itself failed, but not when the cursor could not be saved
    // for it. It gets the row's key as a number, or the email's index when no key column is in
    // use.
    if (hook)
        database_update_hook(address,
                             uses_database() && !primary_key.is_blank() ? key.as_int() : email->index, email);
}

void SendOperation::recipient_failure_record(Email* email, const char* recipient, const Var& key, int position,
                                             bool allow_delayed)
{
    // A written retry file ends the matter for now: no failure counter, result file, script or
    // statistic is touched, since the recipient's final outcome is still to come.
    if (allow_delayed && delayed_retry_applies(email)) {
        if (delayed_retry_file_write(email, recipient, key))
            return; // the delayed retry of this recipient takes over
        // A retry file that cannot be written must not lose the recipient:
        // it fails as it would without delayed retries.
        if (position == 0)
            ++message_failures;
    }
    ++recipient_failures;
    const String address = String::from_cstr(recipient);
    const bool permanent = smtp_code_is_permanent(static_cast<int>(email->last_reply_code));
    if (position == 0) {
        // The qualified call is the free function, which takes the server's reply text as well;
        // the success record uses the member of the same name.
        if (host_stats_path.length > 0 && preview_file_path.length == 0) {
            // The failure is counted with the server's response, when it gave one.
            (void)ostrel::host_stats_count(host_stats, email_address_domain(address), HOST_FAILURES,
                                           cstr(email->last_reply_text));
        }
        failure_reason_count(email->error_brief);
        if (prepared_folder.length > 0)
            prepared_file_settle(email, false);
    }
    // Mode 1 lists failures that may be temporary, mode 2 the permanent ones, and any other value
    // lists both. With mode 2 a temporary failure is still counted and still runs the script, but
    // leaves no line in the file.
    const bool wanted = failure_append_mode == 1 ? !permanent : (failure_append_mode == 2 ? permanent : true);
    if (wanted)
        result_line_append(failure_log, recipient);

    if (failure_script.length > 0) {
        result_variables_set(key, recipient, email, part_needs_merge[FAILURE_SCRIPT_USES_MESSAGE],
                             part_needs_merge[FAILURE_SCRIPT_USES_BODY]);
        // These come on top of the shared pseudo-columns and have to be set before the script is
        // merged.
        variable_set("-Aborted-", Var(email->aborted));
        variable_set("-ErrorCode-", Var(static_cast<int32_t>(email->error_code)));
        variable_set("-ErrorStatus-", Var(static_cast<int32_t>(email->last_reply_code)));
        variable_set("-ErrorMsg-", Var(email->error_transcript));
        variable_set("-ErrorResponse-", Var(email->last_reply_text));
        if (script_cursor_save("Unable to run Failure Script due to database error.\r\n")) {
            (void)result_script_run(
                failure_script, 46, halt_on_failure_script_error, 8,
                ">The operation is being aborted according to the \"Halt on errors in Failure Script\" "
                "setting.\r\n\r\n",
                "The Failure Script aborted the operation.");
            script_cursor_restore();
        }
        result_message = nullptr;
    }
    // An abort is a local decision and says nothing about the address, so it is not reported as a
    // permanent failure even if the last reply code was one.
    if (!email->aborted && permanent)
        on_permanent_failure(address, email);
}

// ---------------------------------------------------------------------------
// The pseudo-columns

void SendOperation::simple_merge_values_set(Email* email)
{
    // A simple_merge that is empty or holds nothing but white space counts as not given, and no
    // variables are set from it.
    bool given = false;
    for (int i = 0; i < simple_merge.length && !given; ++i) {
        const char c = simple_merge.data[i];
        given = c != ' ' && c != '\r' && c != '\n' && c != '\t';
    }
    if (!given || !email)
        return;
    // The lists run in parallel: an entry of merge_names is the variable's name, the entry of
    // merge_kinds at the same index its value. The shorter list sets the limit.
    for (int i = 0; i < email->merge_kinds.count && i < email->merge_names.count; ++i)
        variable_set(cstr(*email->merge_names.at(i)), Var(*email->merge_kinds.at(i)));
}

// Has to run before a result script. It leaves result_message pointing at the email, and the
// caller has to clear that pointer before the email is released.
void SendOperation::result_variables_set(const Var& key, const char* recipient, Email* email, bool with_message,
                                         bool with_bodies)
{
    row_key = key;
    row_key_copy = key;
    simple_merge_values_set(email);
    recipient_variables_set(recipient);
    variable_set("-TID-", key);
    Var now;
    now.set_datetime(DateTime(DateTime::now));
    variable_set("-Now-", now);
    variable_set("-Index-", Var(email->index));
    variable_set("-Subject-", Var(email->subject));
    variable_set("MessageID", Var(email->message_id_get()));
    // The first octet sits in the top byte: 0xC0A80105 is written as 192.168.1.5. Zero stands for
    // no known server and gives an empty text rather than 0.0.0.0.
    const uint32_t d = email->server_address;
    variable_set("-Destination-",
                 Var(d == 0 ? String()
                            : String::from_format("%u.%u.%u.%u", (d >> 24) & 255, (d >> 16) & 255, (d >> 8) & 255,
                                                  d & 255)));
    variable_set("-Conversation-", Var(email->transcript));
    variable_set("-Sender-", Var(email->envelope_sender));
    variable_set("-From-", Var(email->from));
    if (with_message) {
        (void)email->mime_get();
        variable_set("-Message-", Var(email->mime));
    }
    if (with_bodies) {
        variable_set("-Body-", Var(email->text));
        variable_set("-HTML-", Var(email->html));
    }
    result_message = email;
}

} // namespace ostrel
