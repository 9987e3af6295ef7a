// The per-recipient step: one call takes a message object and either loads
// the next ready-made message file or takes the next recipient, screens it
// (range, syntax, the begin-with recipient, removals, exclusions, clauses,
// duplicates, suppressions, the sent date, follow-ups) and merges the
// message for it. Every refusal is a rejection with its code.
//
// Recipient rows and files are outside data: nothing of a recipient is ever
// made SQL text (the suppression look-up binds its key), and the address's
// tabs and line breaks become blanks before it is used.

#include "massmail/massmail_codes.h"
#include "massmail/massmail_send_operation.h"

#include "core/text/kx_codepage.h"
#include "files/crypto/kx_digest.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_file_spec.h"
#include "system/time/kx_ticks.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_message_edit.h"
#include "net/kx_domain_syntax.h"
#include "platform/win/pf_win_metrics.h"

#include <cstdarg>

namespace ostrel {

using namespace kx;

namespace {

const char* step_text(const String& s) { return s.data ? s.data : ""; }

// Blanks at both ends go; tabs, CR and LF inside become blanks.
void step_address_clean(String& text, bool wide)
{
    if (wide) {
        char16_t* p = text.data_w();
        const int n = text.length / 2;
        for (int i = 0; i < n; ++i)
            if (p[i] == u'\t' || p[i] == u'\r' || p[i] == u'\n')
                p[i] = u' ';
        text.trim_left_w();
        text.trim_right_w();
        return;
    }
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '\t' || text.data[i] == '\r' || text.data[i] == '\n')
            text.data[i] = ' ';
    text.trim_left();
    text.trim_right();
}

// True when wide holds text's bytes as UTF-16 units and all are ASCII.
bool step_ascii_twins(const String& text, const String& wide)
{
    if (text.length == 0 || wide.length != text.length * 2)
        return false;
    const char16_t* w = wide.data_w();
    for (int i = 0; i < text.length; ++i) {
        const auto c = static_cast<unsigned char>(text.data[i]);
        if (c >= 0x80 || w[i] != c)
            return false;
    }
    return true;
}

bool step_domain_listed(const String& domain, List<String>& list)
{
    IterState state;
    for (const String* d = list.iter_first(state); d; d = list.iter_next(state))
        if (domain_is_subdomain_of(step_text(domain), step_text(*d)))
            return true;
    return false;
}

} // namespace

void SendOperation::prepared_file_rejected(const char* path)
{
    if (copy_rejections) {
        Vector<String> names;
        names.add(String::from_cstr(path));
        // Into the folder under its own name, a clash made unique.
        if (!copy_files_to_folder(names, step_text(rejection_folder), COPY_UNIQUE_TARGET,
                                  nullptr)) {
            const String reason = file_system_error_text();
            log.printf("\r\n>Failed to copy rejected preprepared email file \"%s\" to \"%s\"\r\n%s\r\n\r\n", path,
                       step_text(rejection_folder), step_text(reason));
        }
    }
    if (delete_rejections && !file_remove(path, 0)) {
        const String reason = file_system_error_text();
        log.printf("\r\n>Failed to delete rejected preprepared email file \"%s\"\r\n%s\r\n\r\n", path,
                   step_text(reason));
    }
}

int SendOperation::prepared_message_next(Email* email)
{
    if (prepared_file_index >= prepared_files.count)
        return STEP_NO_MORE;
    const String path = *prepared_files.at(prepared_file_index++);
    if (abort_poll())
        return STEP_STOP;
    String text;
    const int code = file_read_string(path.data, text, 0);
    if (code != 0) {
        log.printf("\r\nFailed to load email \"%s\"\r\n%s\r\n\r\n", step_text(path), file_error_text(code));
        ++rejected;
        rejection_reason_count("Failed to load email");
        return STEP_REJECTED;
    }
    if (smime)
        (void)message_smime_signature_strip(text);
    email_recipients_reset(email);
    String name = path;
    (void)path_remove_folder(name);
    log.printf("Loading \"%s\" : ", step_text(name));
    String to;
    const bool has_to = raw_header_get(text, "To", to, 0);
    Vector<String> addresses;
    if (has_to)
        (void)address_list_parse(to, addresses, 0x11);
    if (addresses.count == 0) {
        ++rejected;
        if (!has_to) {
            log.write("No To: header\r\n");
            rejection_reason_count("No To: header");
        } else {
            log.write("No recipients in To: header\r\n");
            rejection_reason_count("No recipients found");
            prepared_file_rejected(path.data);
        }
        return STEP_REJECTED;
    }
    log.write("OK\r\n");
    email->recipients_add(addresses);
    String value;
    if (raw_header_get(text, "X-Sender", value, RAW_GET_FIRST))
        email->envelope_sender = value;
    else if (sender.length > 0)
        email->envelope_sender = sender;
    else if (raw_header_get(text, "From", value, RAW_GET_FIRST))
        email->envelope_sender = value;
    if (raw_header_get(text, "CC", value, 0))
        email->cc = value;
    if (raw_header_get(text, "BCC", value, 0)) {
        email->bcc = value;
        (void)raw_header_remove_all(text, "BCC");
    }
    email->raw_mime_set(text, 1);

    const String& first = *addresses.at(0);
    variable_set("Index", Var(message_number));
    {
        Var now;
        now.set_datetime(DateTime(DateTime::now));
        variable_set("Now", now);
    }
    recipient_variables_set(step_text(first));
    String script = send_script;
    switch (merge_part(16, script, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE)) {
    case QM_OK:
    case QM_NIXBODY:
        break;
    case QM_DISREGARD:
        rejection_record(first, "DISREGARDED(ss)");
        prepared_file_rejected(path.data);
        return STEP_REJECTED;
    case QM_ABORT:
        return STEP_NO_MORE;
    default:
        return STEP_MERGE_ERROR;
    }
    email->index = message_number++;
    email->prepared_path = path;
    nothing_qualified = false;
    ++built_count;
    ++recipients_processed;
    ++job_counter;
    message_queue(email, job_counter);
    return STEP_BUILT;
}

int SendOperation::database_recipient_next(String& address_w, String& address)
{
    if (cell_addresses.count > 0) {
        new_row = false;
        address_w = *cell_addresses.at(0);
        (void)cell_addresses.remove(0);
        return -1;
    }
    new_row = true;
    Database& db = database_main();
    const uint32_t began = tick_count();
    const bool fetched = db.bulk_load_row();
    database_ms += static_cast<int32_t>(ticks_since(began));
    if (!fetched) {
        if (db.error_text.length == 0) {
            String count;
            count.format("%lld", static_cast<long long>(rows_fetched));
            count.group_thousands(true);
            log.printf("\r\nAll database records have been fetched (%s in total).\r\n\r\n", step_text(count));
            return STEP_NO_MORE;
        }
        log.write("\r\n");
        database_error_report("No more records can be fetched.  Database status:\r\n", &db);
        return STEP_DATABASE_ERROR;
    }
    ++rows_fetched;
    String cell_w;
    Var value;
    const int column = db.bulk_get_column_index(recipient_column);
    if (db.bulk_column_is_text(column) && db.bulk_get(value, column, Database::bulk_utf16)) {
        cell_w = value.text; // UTF-16 units
    } else if (db.bulk_get_by_name(value, recipient_column, 0)) {
        (void)string_to_wide(value.as_string(), cell_w, 0);
    } else {
        database_error_log();
        return STEP_REJECTED;
    }
    if (cell_w.contains_char_w(u';') || cell_w.contains_char_w(u',')) {
        Vector<String> found;
        (void)address_list_parse_w(cell_w, found, 1);
        if (found.count > 0) {
            address_w = *found.at(0);
            for (int i = 1; i < found.count; ++i)
                cell_addresses.add(*found.at(i));
            (void)address;
            return -1;
        }
    }
    address_w = cell_w;
    return -1;
}

int SendOperation::next_message()
{
    // 1
    // The logind watch marks the session ending at logoff or shutdown.
    if (pf_get_system_metrics(PF_SM_SHUTTINGDOWN) != 0) {
        aborted_flag = true;
        return STEP_STOP;
    }
    if (aborted_flag || fetch_abort_poll())
        return STEP_STOP;
    Email* email = nullptr;
    if (!identical_mode) {
        email = email_new();
    } else if (new_batch_message || !email_current()) {
        new_batch_message = false;
        email = email_new();
        email_settings_apply(email);
        email->retry = false;
    } else {
        email = email_current();
    }
    if (!email)
        return STEP_STOP;

    // 2
    if (prepared_folder.length > 0)
        return prepared_message_next(email);

    // 3
    // Until the merge the message holds nothing but what email_new put in
    // it (and the columns of the recipient read): a message turned away
    // before then is marked so, for email_release to keep it.
    struct UnfilledMark {
        SendOperation& op;
        Email* email;
        ~UnfilledMark() { op.email_unfilled = email; }
    } unfilled{*this, identical_mode ? nullptr : email};
    String address, address_w;
    if (!database_source) {
        if (!recipient_next(address, address_w, email))
            return STEP_NO_MORE;
    } else {
        const int r = database_recipient_next(address_w, address);
        if (r >= 0)
            return r;
    }
    // An address whose two forms are the same ASCII text is cleaned once,
    // in its 8-bit form: the round through the code page would give it
    // back unchanged, and the UTF-16 form is made again from it only for a
    // recipient that passes the screening.
    const bool wide_owed = address_w.length > 0 && step_ascii_twins(address, address_w);
    if (address_w.length > 0 && !wide_owed) {
        step_address_clean(address_w, true);
        address.clear();
        (void)wide_string_to_multibyte(address_w, address, 0, "?", 0);
    }
    step_address_clean(address, false);
    if (address.length == 0) {
        ++blank;
        ++rejected;
        rejection_reason_count("BLANK");
        if (database_source && primary_key.length > 0) {
            Var key;
            if (database_column_get(primary_key.data, key) == 1)
                log.printf("Empty recipient on row %s\r\n", step_text(key.as_string()));
        }
        return STEP_REJECTED;
    }
    log.write_string(address);
    log.write(": ");
    ++recipients_processed;
    ++recipient_number;
    ++job_counter;

    // 4.1: the validation refuses a range given high end first.
    if (recipient_number < range_low || recipient_number > range_high) {
        rejection_printf(address, "INDEX(%d)", recipient_number);
        return recipient_number >= range_high ? STEP_NO_MORE : STEP_REJECTED;
    }
    // 4.2
    // One parse: the parsed address is empty when the text holds none.
    String lower = email_address_of(address);
    if (lower.length == 0) {
        rejection_record(address, "ILLEGAL ADDRESS");
        return STEP_REJECTED;
    }
    lower.to_lower_ascii();
    // 4.3
    if (!begin_reached) {
        if (!lower.equals_i(begin_with_recipient)) {
            if (!keep_duplicates)
                exclusion_add(lower);
            rejection_record(address, "BEGIN");
            return STEP_REJECTED;
        }
        begin_reached = true;
    }
    // 4.4
    if (address.data[0] == '!') {
        ++removed;
        rejection_record(address, "REMOVED(!)");
        return STEP_REJECTED;
    }
    // 4.5
    if (log_recipient_data && log.writes()) {
        log.write("\r\n");
        if (database_source) {
            Database& db = database_main();
            for (int c = 1;; ++c) {
                const String* name = db.bulk_column_name(c);
                if (!name)
                    break;
                Var v;
                (void)db.bulk_get(v, c, 0);
                log.printf(" %s: %s\r\n", step_text(*name), step_text(v.as_string()));
            }
        } else if (simple_merge_columns.count > 0) {
            log.write("\r\n");
            for (int i = 0; i < simple_merge_columns.count; ++i) {
                const SimpleMergeColumn& c = *simple_merge_columns.at(i);
                log.printf(" %s: %s\r\n", step_text(c.name), step_text(c.value.as_string()));
            }
        }
    }
    // 4.6
    if (removal_column.length > 0) {
        Var value;
        bool read = false;
        if (database_source) {
            const int r = database_column_get(removal_column.data, value);
            read = r == 1;
            if (r != 1)
                database_error_log();
        } else if (SimpleMergeColumn* c = simple_merge_column_find(removal_column)) {
            value = c->value;
            read = true;
        }
        if (read && removal_value_says_removed(value, removal_method)) {
            ++removed;
            rejection_record(address, "REMOVED");
            return STEP_REJECTED;
        }
    }
    // 4.7
    if (user_exclusion_words.find(lower)) {
        rejection_record(address, "USER");
        return STEP_REJECTED;
    }
    // 4.8
    if (domain_exclusion_list.count > 0 || domain_inclusion_list.count > 0) {
        const String domain = email_address_domain(lower);
        if (step_domain_listed(domain, domain_exclusion_list)) {
            rejection_record(address, "DOMAIN(e)");
            return STEP_REJECTED;
        }
        if (domain_inclusion_list.count > 0 && !step_domain_listed(domain, domain_inclusion_list)) {
            rejection_record(address, "DOMAIN(i)");
            return STEP_REJECTED;
        }
    }
    // 4.9
    if (database_source || simple_merge_on()) {
        for (int i = 0; i < clauses.count; ++i) {
            const MailDatabaseClause& clause = *clauses.at(i);
            Var value;
            if (database_source) {
                if (database_column_get(clause.column.data, value) != 1) {
                    rejection_printf(address, "Failed to load column '%s' when checking clause #%d:\r\n%s\r\n",
                                     step_text(clause.column), clause.clause_number,
                                     step_text(database_main().error_text));
                    return STEP_REJECTED;
                }
            } else if (SimpleMergeColumn* c = simple_merge_column_find(clause.column)) {
                value = c->value;
            } else {
                rejection_printf(address, "Vavezi-Dizez column '%s' in clause #%d does not exist.\r\n",
                                 step_text(clause.column), clause.clause_number);
                return STEP_REJECTED;
            }
            if (!value.compare(clause.comparison, clause.value)) {
                rejection_printf(address, "CLAUSE %d", clause.clause_number);
                return STEP_REJECTED;
            }
        }
    }
    // 4.10
    if (const auto* seen = exclusions.find(lower)) {
        if (seen->value) {
            rejection_record(address, "EXCLUDED");
            return STEP_REJECTED;
        }
        if (!keep_duplicates) {
            rejection_record(address, "DUPLICATE");
            return STEP_REJECTED;
        }
    }
    // 4.11
    {
        const struct {
            AddressDigestSet* set;
            void (*digest)(uint8_t*, const void*, int);
            int length;
        } sets[] = {{&suppression_md5, md5_bytes, 16}, {&suppression_sha1, sha1_bytes, 20},
                    {&suppression_sha256, sha256_bytes, 32}};
        // All digests first, each set's memory asked for at once: the
        // three lookups then wait for it together.
        uint8_t digests[3][32];
        for (size_t i = 0; i < 3; ++i) {
            if (sets[i].set->digests.count == 0)
                continue;
            sets[i].digest(digests[i], lower.data, lower.length);
            address_digest_set_prefetch(*sets[i].set, digests[i], sets[i].length);
        }
        for (size_t i = 0; i < 3; ++i) {
            const auto& s = sets[i];
            if (s.set->digests.count == 0)
                continue;
            if (address_digest_set_has(*s.set, digests[i], s.length)) {
                rejection_record(address, "SUPPRESSED");
                return STEP_REJECTED;
            }
        }
    }
    // 4.12: the key is a bound parameter, never SQL text.
    if (suppression_source.length > 0) {
        String key;
        char hex[65] = {};
        switch (suppression_hash) {
        case -1:
            key = lower;
            break;
        case 1:
            md5_hex_chars(hex, lower.data, lower.length);
            key = String::from_cstr(hex);
            break;
        case 2:
            sha256_hex_chars(hex, lower.data, lower.length);
            key = String::from_cstr(hex);
            break;
        case 3:
            sha1_hex_chars(hex, lower.data, lower.length);
            key = String::from_cstr(hex);
            break;
        default:
            break;
        }
        key.to_lower_ascii();
        String key_w;
        (void)string_to_wide(key, key_w, 0);
        bool found = false;
        if (!suppression_database.row_with_value_exists(suppression_table_sql, suppression_column_sql,
                                                        suppression_column_type, key_w, found)) {
            // Sending to an address the list may suppress is worse than
            // stopping: the run ends with the database's error.
            log.write("\r\n");
            database_error_report("The suppression database could not be read.", &suppression_database);
            return STEP_DATABASE_ERROR;
        }
        if (found) {
            rejection_record(address, "SUPPRESSED");
            return STEP_REJECTED;
        }
    }
    // 4.13
    if (filter_sent_date && database_source) {
        Var value;
        if (database_column_get(sent_date_column.data, value) == 1) {
            const DateTime sent = value.as_datetime();
            if (!sent.is_invalid() && sent.compare(sent_date_filter) >= 0) {
                rejection_record(address, "ALREADY SENT");
                return STEP_REJECTED;
            }
        } else {
            database_error_log();
        }
    }
    // 4.14
    current_followup = -1;
    if (followups) {
        Var date_value, index_value;
        if (database_column_get(followup_date_column.data, date_value) != 1) {
            log.write("Database error while fetching the Followup Date Column\r\n\r\n");
            return STEP_DATABASE_ERROR;
        }
        if (database_column_get(followup_index_column.data, index_value) != 1) {
            log.write("Database error while fetching the Followup Index Column\r\n\r\n");
            return STEP_DATABASE_ERROR;
        }
        int index = index_value.as_int();
        if (index == 0)
            index = 1;
        if (index < 1 || index > followup_messages.count) {
            rejection_record(address, "FU/INDEX");
            return STEP_REJECTED;
        }
        const FollowupMessage& f = *followup_messages.at(index - 1);
        const DateTime date = date_value.as_datetime();
        if (!date.is_invalid() && DateTime(DateTime::now).days_between(date) < f.days) {
            rejection_record(address, "FU/WAITING");
            return STEP_REJECTED;
        }
        current_followup = index - 1;
        current_followup_date = date;
    }

    // 5 (the front end's recipient_filter is asked by the merge)
    if (wide_owed)
        (void)string_to_wide(address, address_w, CP_WINDOWS_1252);
    unfilled.email = nullptr;
    current_address = address;
    current_address_w = address_w;
    current_index = recipient_number;
    if (on_message_built())
        return STEP_STOP;
    return message_merge(email);
}

} // namespace ostrel
