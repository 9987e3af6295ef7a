// Checking a send operation before it runs: every setting in a fixed order,
// the first failure recorded with its error part and text in the log's
// error context. The checks also prepare the run (trimmed settings, bodies
// read from their files, which parts hold merge code, the domain lists, the
// log, the databases); what they prepared stays when a later check fails.
//
// The suppression database's table and column are taken as its catalogue
// lists them and quoted as that database quotes identifiers, so that the
// per-recipient look-up never splices a setting's text into SQL unchecked.

#include "massmail/massmail_codes.h"
#include "massmail/massmail_mapi_contact.h"
#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_text_lists.h"

#include "core/runtime/kx_product.h"
#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "html/kx_css_inline.h"
#include "html/kx_html_edit.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_ip_address.h"
#include "net/kx_socket.h"
#include "dkim/kx_dkim_keys.h"
#include "system/config/kx_settings_catalogue.h"

#include <climits>
#include <utility>

namespace ostrel {

using namespace kx;

namespace {

// Gives C-string functions and "%s" an empty text where the string has no buffer.
const char* validate_text(const String& s) { return s.data ? s.data : ""; }

void validate_trim(String& s)
{
    s.trim_left();
    s.trim_right();
}

bool validate_is_blank(const String& s) { return s.length == 0 || s.is_blank(); }

// An unconfined host name as a server, an EHLO domain or a signing domain
// may give it: "localhost" and single labels pass.
bool host_name_is_legal(const String& name) { return domain_name_is_valid(name, DOMAIN_RELAXED); }

// The signing domain ends the From domain: equal, or after a '.'.
bool domain_ends_with(const String& domain, const String& signing)
{
    if (domain.equals_i(signing))
        return true;
    // The dot makes the match fall on a label boundary: for the signing domain "example.com",
    // "mail.example.com" passes and "myexample.com" does not.
    String tail = String::from_cstr(".");
    tail.append(signing);
    return domain.ends_with_cstr_i(validate_text(tail));
}

// A result file's name as the run uses it: absolute against the program's
// folder, "log" as its extension when it has none.
void result_file_name_complete(String& path)
{
    (void)path_absolute_from_app(path);
    (void)path_add_extension(path, "log");
}

} // namespace

// Returns 0 on success and leaves error_text alone. Otherwise it returns the MAPI code and words
// the text by the step that failed, with logon as the case for anything but store or folder. The
// caller puts the text in the log.
int32_t SendOperation::mapi_open(String& error_text)
{
    MapiAccess::Step failed = MapiAccess::STEP_NONE;
    const int code = mapi.open(0, profile_name, profile_password, mapi_message_store, mapi_folder, failed);
    if (code == 0)
        return 0;
    const char* format = failed == MapiAccess::STEP_STORE    ? "MAPI message store error, code %d: %s"
                         : failed == MapiAccess::STEP_FOLDER ? "MAPI folder error, code %d: %s"
                                                             : "MAPI logon failed, code %d: %s";
    error_text.format(format, code, mapi_error_text(code));
    return code;
}

bool SendOperation::recipient_header_check(const String& text, int part)
{
    // A header with merge code cannot be judged yet, because its addresses exist only once a
    // recipient's values are filled in. A blank header is allowed.
    if (validate_is_blank(text) || text_needs_merge(text.data))
        return true;
    Vector<String> items;
    (void)address_list_split(text, items);
    for (int i = 0; i < items.count; ++i) {
        String item = *items.at(i);
        validate_trim(item);
        // Empty pieces between separators are passed over, not reported as invalid recipients.
        if (item.length == 0)
            continue;
        if (!email_address_is_valid(item)) {
            // The header's name follows from the error part: 11 is CC, and any other value is
            // reported as BCC.
            log.error_printf_part(part, "Invalid recipient in the %s: header:\r\n%s", part == 11 ? "CC" : "BCC",
                                  validate_text(item));
            return false;
        }
    }
    return true;
}

// Runs the numbered steps in order and stops at the first that fails; validated is cleared at the
// start and set at the end, so it is true only after a complete pass. The order counts: step 32
// turns off delayed retries and both kinds of signing, which steps 33, 35, 36 and 40 then go by,
// and step 4 sets the From merge flag that steps 35 and 36 read. Many settings are trimmed or
// rewritten in place, so a second call starts from the results of the first.
bool SendOperation::validate()
{
    // 1
    validated = false;
    validate_trim(from);
    // Decided by the folder setting, not by the operation type. When true, the message parts,
    // recipient files, attachments, database, address book and follow-ups are not checked.
    const bool prepared = prepared_folder.length > 0;

    // 2
    if (operation_type == 5) {
        if (prepared_folder.length == 0) {
            log.error_set(92, "The Send Prepared folder must be specified.");
            return false;
        }
        if (!folder_exists(prepared_folder.data)) {
            log.error_set(92, "The Send Prepared folder does not exist.");
            return false;
        }
        // One row for each outcome folder, with the switch that makes it necessary. A folder whose
        // switch is off may be empty or missing. The rows point at the operation's own strings, so
        // nothing is copied.
        const struct {
            bool on;
            const String* folder;
            const char* missing;
            const char* absent;
        } folders[] = {
            {copy_successes, &success_folder, "The Send Prepared Success Folder must be specified.",
             "The Send Prepared Success Folder does not exist."},
            {copy_failures, &failure_folder, "The Send Prepared Failure Folder must be specified.",
             "The Send Prepared Failure Folder does not exist."},
            {copy_rejections, &rejection_folder, "The Send Prepared Rejection Folder must be specified.",
             "The Send Prepared Rejection Folder does not exist."},
        };
        for (const auto& f : folders) {
            if (!f.on)
                continue;
            if (f.folder->length == 0) {
                log.error_set(92, f.missing);
                return false;
            }
            if (!folder_exists(f.folder->data)) {
                log.error_set(92, f.absent);
                return false;
            }
        }
    }

    // 3 to 18: the message's parts (not for ready-made messages)
    if (!prepared && !message_parts_validate())
        return false;

    // 19
    if (write_to_directory.length == 0 && !write_to_mapi && (!direct_delivery || retry_direct_failures_locally)) {
        // A server is needed when messages are neither written to a directory nor to MAPI, and
        // either direct delivery is off or its failures are to be retried through a server.
        if (smtp_servers.count == 0) {
            // The sub-number -1 stands for no particular server; the errors inside the loop pass
            // the server's index instead.
            log.error_set_sub(36, -1, "No SMTP server is specified.");
            return false;
        }
        for (int i = 0; i < smtp_servers.count; ++i) {
            // A reference, so the trimmed host name is what stays in the settings.
            SMTP_Server& server = *smtp_servers.at(i);
            validate_trim(server.host);
            if (server.host.length == 0) {
                log.error_set_sub(36, i, "The SMTP server name is not specified.");
                return false;
            }
            // A numeric host offers no domain name, so with the sender "<user>" the user name must
            // itself be a full address. A user name such as "bob" is refused beside a numeric host
            // but is not questioned beside a host name. Step 5 may have put "<user>" into the
            // sender itself.
            if (is_ipv4_text(server.host.data, true)) {
                String user = server.user;
                validate_trim(user);
                if (sender.equals_cstr("<user>") && !is_bare_email_address(user)) {
                    log.error_set_sub(36, i,
                                      "If the \"Same As SMTP User\" box on the Headers branch is checked, then either "
                                      "the SMTP Server Name cannot be an IP address, or the user name must be an "
                                      "email address.");
                    return false;
                }
            } else if (!host_name_is_legal(server.host)) {
                log.error_set_sub(36, i, "The SMTP server name is not a legal domain name.");
                return false;
            }
            // Port 0, negative numbers and anything above 65535, the highest TCP port, are all
            // reported as a port that is not specified.
            if (server.port < 1 || server.port > 65535) {
                log.error_printf_part_sub(37, i, "The SMTP server port is not specified.");
                return false;
            }
            // Only the value 1 asks for a user name here. The trimming is done on a copy, so
            // server.user stays as typed.
            if (server.authenticate == 1) {
                String user = server.user;
                validate_trim(user);
                if (user.length == 0) {
                    log.error_printf_part_sub(38, i, "The SMTP user name is not specified.");
                    return false;
                }
            }
        }
    }

    // 20
    if (direct_delivery) {
        // Direct delivery looks up the recipients' mail servers in DNS, so it needs either the
        // system's own resolver or at least one listed DNS server.
        if (!setting_use_os_dns() && dns_servers.count == 0) {
            log.error_set(19, "A DNS server must be specified to use Direct Delivery.  If DNS settings are being "
                              "auto-detected, then the auto-detection is failing.  It will be necessary to manually "
                              "enter this information.");
            return false;
        }
        if (identical_mode) {
            log.error_set(86, "Direct Delivery cannot be used in Identical mode.");
            return false;
        }
    } else if (recycle_connection && recycle_limit < 2) {
        // The limit matters only when connections are recycled and direct delivery is off; in
        // other cases a value below 2 is left standing.
        log.error_set(48, "The Recycle Limit must be at least 2.");
        return false;
    }

    // 21
    if (!prepared) {
        if (!recipient_files_check())
            return false;
        if (begin_with_recipient.length > 0) {
            // The address is reduced in place only after it has proved valid.
            if (!email_address_is_valid(begin_with_recipient)) {
                log.error_set(56, "The \"Begin With Recipient\" field is not a valid email address.");
                return false;
            }
            (void)email_address_reduce(begin_with_recipient);
        }
        // Resolving the specification here finds mistakes in it before the run. The resulting file
        // names are thrown away and the files' contents are not read at this point.
        if (!validate_is_blank(exclusions_external)) {
            Vector<String> files;
            String failure;
            file_spec_resolve(validate_text(exclusions_external), files, app_folder(), &failure, nullptr, 0);
            if (failure.length > 0) {
                String text = String::from_cstr("Error in Exclusion File specification:\r\n\r\n");
                text.append(failure);
                log.error_set(25, validate_text(text));
                return false;
            }
        }
    }

    // 22: the log (made 0600 by its creation: it holds recipients)
    validate_trim(log.path);
    // Without a log file there is nowhere to record recipient data, so that option is switched off
    // instead of being reported as an error.
    if (log.path.length == 0) {
        log_recipient_data = false;
    } else {
        // '*' and '?' stay allowed: they ask for a fresh numbered log.
        if (!path_is_valid(3, log.path)) {
            log.error_set(55, "The Log File does not have legal filename syntax.");
            return false;
        }
        // Only a first run that does not append creates the log. A repetition above 0 skips this,
        // so it does not start the log anew.
        if (repetition <= 0 && !log_append) {
            const int code = log.create();
            if (code != 0) {
                log.error_printf_part(55, "Failed to create the log file \"%s\".\r\n\r\n%s", validate_text(log.path),
                                      file_error_text(code));
                return false;
            }
        }
    }

    // 23
    validate_trim(success_file);
    validate_trim(failure_file);
    validate_trim(rejection_file);
    if (success_file.length > 0) {
        if (!path_is_valid(0, success_file)) {
            log.error_set(53, "The Success File does not have legal filename syntax.");
            return false;
        }
        // Compared without regard to case and after both names were trimmed, but before either is
        // completed with folder and extension.
        if (success_file.equals_i(failure_file)) {
            log.error_set(53, "The Success File and Failure File cannot be the same.");
            return false;
        }
        result_file_name_complete(success_file);
    }
    if (failure_file.length > 0) {
        if (!path_is_valid(0, failure_file)) {
            log.error_set(54, "The Failure File does not have legal filename syntax.");
            return false;
        }
        result_file_name_complete(failure_file);
    }
    if (rejection_file.length > 0) {
        if (!path_is_valid(0, rejection_file)) {
            log.error_set(60, "The Rejection File does not have legal filename syntax.");
            return false;
        }
        result_file_name_complete(rejection_file);
    }

    // 24
    if (copy_interval != 0) {
        // An interval of 0 means the feature is off and skips this step; otherwise 1 to 99999 is
        // accepted.
        if (copy_interval < 1 || copy_interval > 99999) {
            log.error_set(65, "The 'Periodically Send Copy' interval is not valid.");
            return false;
        }
        validate_trim(copy_address);
        if (copy_address.length == 0) {
            log.error_set(66, "An email address must be specified for the 'Periodically Send Copy' field.");
            return false;
        }
        Vector<String> valid;
        // One valid address is enough. Only the count is used here, and copy_address keeps its
        // text.
        if (address_list_split_valid(copy_address, valid) < 1) {
            log.error_set(66, "The 'Periodically Send Copy' email address is not valid.");
            return false;
        }
        // The counter starts at the full interval, so an interval of 500 sets it to 500 each time
        // validation gets this far.
        copy_counter = copy_interval;
    }

    // 25
    if (!prepared && !attachments_validate())
        return false;

    // 26
    if (repeats()) {
        // A preview and a repetition exclude each other, and this is tested before the number of
        // repetitions is looked at.
        if (preview_mode) {
            log.error_set(47, "The Send Operation cannot be both previewed and repeated.");
            return false;
        }
        if (repeat_limit < 1) {
            log.error_set(52, "The number of repetitions must be at least 1.");
            return false;
        }
    }

    // 27
    validate_trim(ehlo_domain);
    // An address literal may be given in square brackets. They are removed from the setting
    // itself, and the second trim takes off blanks that stood inside them.
    if (ehlo_domain.strip_enclosing2('[', ']'))
        validate_trim(ehlo_domain);
    if (ehlo_domain.length > 0) {
        // The "<helo>" prefix is taken off a copy, so ehlo_domain keeps it after the check. What
        // follows the prefix may be empty, a legal host name, an IPv4 address or a text starting
        // with "IPv6:".
        String name = ehlo_domain;
        (void)name.strip_prefix_i("<helo>", 6);
        if (name.length > 0 && !name.starts_with_cstr_i("IPv6:") && !host_name_is_legal(name) &&
            !is_ipv4_text(name.data, true)) {
            log.error_set(57, "The EHLO domain name is not valid.");
            return false;
        }
    }

    // 28
    if (!prepared && database_source) {
        // The column names are trimmed in place before they are tested and before the database is
        // opened, so a name made only of blanks counts as missing.
        validate_trim(recipient_column);
        validate_trim(primary_key);
        if (recipient_column.length == 0) {
            log.error_set(20, "A Recipient Column must be specified.");
            return false;
        }
        if (store_sent_date) {
            validate_trim(sent_date_column);
            if (sent_date_column.length == 0) {
                log.error_set(29, "The Successful Send Date Column is not specified.");
                return false;
            }
            // The date has to be written back to the one row it belongs to, and only a unique key
            // picks out that row.
            if (primary_key.length == 0) {
                log.error_set(27, "The Successful Send Date feature requires a Primary Key.  Please note that the "
                                  "Primary Key must contain a unique value for each row of the table.");
                return false;
            }
            // Writing the date into the key column would destroy the value that identifies the
            // row.
            if (sent_date_column.equals_i(primary_key)) {
                log.error_set(29, "The Successful Send Date Column cannot be the same as the Primary Key.");
                return false;
            }
        }
        // The date filter is examined only when it is switched on, so an invalid date left in an
        // unused filter does no harm.
        if (filter_sent_date && sent_date_filter.is_invalid()) {
            log.error_set(26, "The \"Only Send When Before\" date is invalid.");
            return false;
        }
        // Opened last in this step, so mistakes in the settings are reported without a connection
        // being made.
        if (!database_open())
            return false;
    }

    // 29
    for (int i = 0; i < clauses.count; ++i) {
        MailDatabaseClause& clause = *clauses.at(i);
        validate_trim(clause.column);
        if (clause.column.length == 0) {
            // The error carries the clause's own clause_number and not its index in the list, so
            // the two may differ.
            log.error_printf_part_sub(31, clause.clause_number, "No column was chosen for clause #%d.",
                                      clause.clause_number);
            return false;
        }
        // The comparison is a code from 1 to 6; a value outside that range counts as no operator
        // chosen.
        if (clause.comparison < 1 || clause.comparison > 6) {
            log.error_printf_part_sub(32, clause.clause_number, "No equality operator was chosen for clause #%d.",
                                      clause.clause_number);
            return false;
        }
    }

    // 30
    if (threads < 1 || threads > 1024) {
        // The upper bound stands both in the condition and as the argument of the message, so a
        // change has to be made in both places.
        log.error_printf_part(51, "The number of threads must be between 1 and %d.", 1024);
        return false;
    }

    // 31
    if (!prepared && address_book_mode != 0) {
        const int32_t result = address_book_recipients_load();
        if (result != 0) {
            const char* product = product_info.product_name ? product_info.product_name : "Ostrel";
            // Built in two stages: first the product name is joined in, then the finished format
            // is filled with the error code and its text.
            String format = String::from_cstr("Sorry, no recipients could be obtained from the system address "
                                              "book.  It may be necessary to export its contents to a .CSV file, "
                                              "then use ");
            format.append_cstr(product);
            format.append_cstr("'s 'Vavezi-Dizez' feature.\r\n\r\nError code: %d\r\n%s");
            String text;
            text.format(validate_text(format), result, mapi_error_text(result));
            log.error_set(61, validate_text(text));
            return false;
        }
    }

    // 32
    if (write_to_mapi) {
        String reason;
        if (mapi_open(reason) != 0) {
            log.error_set(74, validate_text(reason));
            return false;
        }
        // Writing to MAPI rules out delayed retries and both signatures. They are switched off
        // silently, and because this comes before steps 33, 35, 36 and 40, the settings of those
        // features are then not checked.
        delayed_retry = false;
        domainkeys_sign = false;
        dkim_sign = false;
    }

    // 33: the folder's access settings are left as the system made them
    // (nothing here ever widens them).
    if (delayed_retry) {
        // Test runs, test addresses and identical mode drop delayed retries without an error, so a
        // missing retry directory does not stop them.
        if (test_mode || test_addresses.count > 0 || identical_mode) {
            delayed_retry = false;
        } else {
            if (validate_is_blank(delayed_retry_dir)) {
                log.error_set(67, "A directory must be specified for delayed retries.");
                return false;
            }
            if (delayed_retry_interval <= 0) {
                log.error_set(68, "The delayed retry interval must be at least 1 minute.");
                return false;
            }
            // Written as a negated "greater than" so that a NaN, which compares false with
            // everything, is refused along with zero and negative durations.
            if (!(delayed_retry_duration > 0.0)) {
                log.error_set(69, "The delayed retry duration must be specified.");
                return false;
            }
            // The folder is created only when it does not exist yet, so an existing one is used as
            // it is.
            if (!folder_exists(delayed_retry_dir.data) && !create_folders(delayed_retry_dir.data)) {
                // Taken directly after the failed call, before the log functions run.
                const String reason = file_system_error_text();
                log.error_printf_part(67, "Failed to create the delayed retry directory \"%s\": %s",
                                      validate_text(delayed_retry_dir), validate_text(reason));
                return false;
            }
        }
    }

    // 34
    if (adapters.count > 0) {
        // The adapter list is fetched once and every requested address is looked up in it; one
        // that is not present fails the whole check.
        Vector<IpAddressRow> present;
        local_adapters_list(present);
        for (int i = 0; i < adapters.count; ++i) {
            const IP_Address& wanted = *adapters.at(i);
            bool found = false;
            for (int j = 0; j < present.count && !found; ++j)
                found = present.at(j)->address.equals(wanted);
            if (!found) {
                String dotted;
                wanted.to_text(dotted);
                log.error_printf_part(70, "The computer does not have a network adapter with IP address \"%s\".",
                                      validate_text(dotted));
                return false;
            }
        }
    }

    // 35, 36
    const String from_domain = email_address_domain(from);
    // Built after step 32, because the two switches are copied into the rows and must already show
    // whether MAPI output turned signing off. Each row has its own error parts: 72 and 73 for
    // DomainKeys, 77 and 78 for DKIM. DomainKeys is tested first.
    const struct {
        bool on;
        const String* domain;
        const String* key;
        int domain_part, key_part;
        const char* invalid_domain;
        const char* invalid_key;
        const char* mismatch;
    } signers[] = {
        {domainkeys_sign, &domainkeys.domain, &domainkeys.private_key, 72, 73, "The DomainKeys domain is invalid.",
         "The DomainKeys private key is not valid.",
         "The domain in the From: header does not match the DomainKeys domain."},
        {dkim_sign, &dkim.domain, &dkim.private_key, 77, 78, "The DKIM domain is invalid.",
         "The DKIM private key is not valid.", "The domain in the From: header does not match the DKIM domain."},
    };
    for (const auto& s : signers) {
        if (!s.on)
            continue;
        if (!domain_name_is_valid(*s.domain, DOMAIN_NO_LOCALHOST)) {
            log.error_set(s.domain_part, s.invalid_domain);
            return false;
        }
        if (!rsa_private_key_is_valid(*s.key)) {
            log.error_set(s.key_part, s.invalid_key);
            return false;
        }
        // A From header with merge code has no settled domain yet, so the comparison is left out,
        // as it is for operation type 3. Otherwise From at "mail.example.com" may be signed by
        // "example.com", but not the other way round.
        if (!part_needs_merge[NEEDS_FROM] && operation_type != 3 && !domain_ends_with(from_domain, *s.domain)) {
            log.error_set(s.domain_part, s.mismatch);
            return false;
        }
    }

    // 37
    if (!prepared && followups && !followups_validate())
        return false;

    // 38
    {
        const struct {
            const String* text;
            List<String>* list;
            int part;
            const char* head;
        } lists[] = {
            {&domain_exclusions, &domain_exclusion_list, 83, "An error occurred in the Domain Exclusions:\r\n"},
            {&domain_inclusions, &domain_inclusion_list, 84, "An error occurred in the Domain Inclusions:\r\n"},
            {&html_domain_exclusions, &html_exclusions, 85, "An error occurred in the HTML Domain Exclusions:\r\n"},
        };
        for (const auto& l : lists) {
            // domain_list_parse appends, so without this a second validation would add every
            // domain again.
            l.list->clear();
            String error;
            if (!domain_list_parse(*l.text, *l.list, &error)) {
                // The parser's text names the wrong entry or file; the head put before it says
                // which of the three settings it came from.
                String text = String::from_cstr(l.head);
                text.append(error);
                log.error_set(l.part, validate_text(text));
                return false;
            }
        }
        // The text is kept beside the list parsed from it, so that a later change of the setting
        // can be told by comparing the two.
        html_exclusions_text = html_domain_exclusions;
        html_exclusions_parsed = true;
    }

    // 39
    if (suppression_source.length > 0 && !suppression_database_open())
        return false;

    // 40
    if (dkim_sign || domainkeys_sign) {
        // With either signature on, encodings 1 and 2 give way to 4 for both bodies. The settings
        // themselves are overwritten, so they stay at 4 after validation. This comes after step
        // 17, which caps the line length by the encoding chosen at first.
        if (text_body_encoding == 1 || text_body_encoding == 2)
            text_body_encoding = 4;
        if (html_body_encoding == 1 || html_body_encoding == 2)
            html_body_encoding = 4;
    }

    // 41
    part_needs_merge[SUCCESS_SCRIPT_USES_MESSAGE] = success_script.contains_cstr("-Message-", true);
    // One flag covers both body codes, so a script that has only "-HTML-" counts as using the body
    // too.
    part_needs_merge[SUCCESS_SCRIPT_USES_BODY] =
        success_script.contains_cstr("-Body-", true) || success_script.contains_cstr("-HTML-", true);
    part_needs_merge[FAILURE_SCRIPT_USES_MESSAGE] = failure_script.contains_cstr("-Message-", true);
    part_needs_merge[FAILURE_SCRIPT_USES_BODY] =
        failure_script.contains_cstr("-Body-", true) || failure_script.contains_cstr("-HTML-", true);

    // 42
    (void)where_clause.strip_prefix_i("where ", 6);
    (void)where_clause.strip_prefix_i("where\n", 6);
    (void)where_clause.strip_prefix_i("where\r\n", 7);

    // 43
    validated = true;
    return true;
}

// Steps 4 to 18: the headers, the range and the bodies.
bool SendOperation::message_parts_validate()
{
    // 4
    part_needs_merge[NEEDS_FROM] = text_needs_merge(from.data);
    // An invalid From is let through when it has merge code, when it contains "<user>", or when a
    // Sender is given. The Sender is still untrimmed here, so it is tested for blankness and not
    // for length.
    if (!part_needs_merge[NEEDS_FROM] && !email_address_is_valid(from) && !from.contains_cstr("<user>", true) &&
        validate_is_blank(sender)) {
        log.error_set(4, "The \"From:\" header is not a valid email address, and no Sender was specified.");
        return false;
    }

    // 5
    validate_trim(sender);
    // An empty Sender takes over From. If "<user>" occurs anywhere in From, the Sender becomes
    // exactly "<user>", the form that this step and the server check in step 19 compare with.
    if (sender.length == 0) {
        sender = from;
        if (from.contains_cstr("<user>", true))
            sender = String::from_cstr("<user>");
    }
    part_needs_merge[NEEDS_SENDER] = text_needs_merge(sender.data);
    if (!part_needs_merge[NEEDS_SENDER] && !sender.equals_cstr("<user>")) {
        // The '=' signs are removed from a copy for the address test alone; the Sender keeps them.
        String bare = sender;
        (void)bare.remove_char('=');
        if (!email_address_is_valid(bare)) {
            log.error_set(9, "The \"Sender:\" is not a valid email address.");
            return false;
        }
    }

    // 6
    validate_trim(reply_to);
    part_needs_merge[NEEDS_REPLY_TO] = reply_to.length > 0 && text_needs_merge(reply_to.data);

    // 7
    if (!recipient_header_check(cc, 11))
        return false;
    part_needs_merge[NEEDS_CC] = text_needs_merge(cc.data);
    if (!recipient_header_check(bcc, 12))
        return false;
    part_needs_merge[NEEDS_BCC] = text_needs_merge(bcc.data);

    // 8
    part_needs_merge[NEEDS_TO] = to_given && text_needs_merge(to.data);
    part_needs_merge[NEEDS_SUBJECT] = text_needs_merge(subject.data);

    // 9
    validate_trim(reading_confirmation);
    part_needs_merge[NEEDS_READING_CONFIRMATION] = text_needs_merge(reading_confirmation.data);
    if (!part_needs_merge[NEEDS_READING_CONFIRMATION] && reading_confirmation.length > 0 &&
        !address_text_has_valid(reading_confirmation)) {
        log.error_set(15, "The Reading Confirmation header is not a valid email address.");
        return false;
    }

    // 10
    validate_trim(list_unsubscribe);
    part_needs_merge[NEEDS_LIST_UNSUBSCRIBE] = text_needs_merge(list_unsubscribe.data);
    // A value with '<', '>' or ',' is taken as a finished header, perhaps with several bracketed
    // entries, and is passed as it stands. Only a plain value has to be a bare email address or a
    // URL.
    if (!part_needs_merge[NEEDS_LIST_UNSUBSCRIBE] && list_unsubscribe.length > 0 &&
        !list_unsubscribe.equals_cstr_i("<sender>") && !list_unsubscribe.contains_char('<') &&
        !list_unsubscribe.contains_char('>') && !list_unsubscribe.contains_char(',') &&
        !is_bare_email_address(list_unsubscribe) && !cstr_is_url(list_unsubscribe.data)) {
        log.error_set(87, "The \"List-Unsubscribe\" header must be either a URL or a simple email address.");
        return false;
    }

    // 11
    part_needs_merge[NEEDS_CUSTOM_HEADERS] = text_needs_merge(custom_headers.data);

    // 12: a range given high end first is refused here, so the
    // per-recipient step only ever meets low <= high.
    if (range_low > range_high || range_high < 0) {
        // The low end may be negative as long as the high end is not: -5 to 10 passes, while 5 to
        // 3 and -5 to -1 are refused.
        log.error_printf_part(42, "The index filter (%d-%d) is an illegal range.", range_low, range_high);
        return false;
    }

    // 13
    validate_trim(html_body_file);
    if (html_body_file.length > 0) {
        // Read into a separate string, so a failed read leaves html_body as it was. On success the
        // file's content replaces any body typed into the setting.
        String read;
        if (file_read_string(html_body_file.data, read, 0) != 0) {
            log.error_printf_part(22, "Unable to open HTML body file:\r\n%s", validate_text(html_body_file));
            return false;
        }
        html_body = std::move(read);
    }
    (void)html_unicode_text_to_7bit(html_body);
    // Style sheets are inlined before the merge test and the line breaking, because inlining
    // rewrites the body and makes lines longer.
    if (apply_style_sheets && !validate_is_blank(html_body))
        html_styles_inline(html_body, "", CSS_SHEETS_OWN);
    const bool html_given = !validate_is_blank(html_body);
    part_needs_merge[NEEDS_HTML_BODY] = html_given && text_needs_merge(html_body.data);
    // Breaks go in now only when the body has no merge code, since filled-in values would change
    // the line lengths afterwards.
    if (html_given && !part_needs_merge[NEEDS_HTML_BODY] && html_line_length != SEND_NO_LIMIT)
        html_line_breaks_insert(html_body, html_line_length);
    // Tested whether or not there is an HTML body, so an unset encoding fails a text-only message
    // as well.
    if (html_body_encoding < 1 || html_body_encoding > 4) {
        log.error_set(34, "The HTML Body encoding is not specified.");
        return false;
    }

    if (html_given) {
        // 14
        if (auto_parse_images) {
            if (image_locality > 2) {
                log.error_set(76, "The Image Locality is incorrect.");
                return false;
            }
            // Only locality 2 needs the Content-Location; with 0 or 1 the field is not looked at.
            if (image_locality == 2) {
                if (validate_is_blank(content_location)) {
                    log.error_set(75,
                                  "The Content-Location must be specified when the Image Locality is \"Both\".");
                    return false;
                }
                if (!content_location.starts_with_cstr_i("http://") && !content_location.starts_with_cstr_i("https://")) {
                    log.error_set(75, "The Content-Location is not a valid URL.");
                    return false;
                }
                // Relative URLs are resolved against the base up to its last slash: against "/img"
                // the name "a.png" would give "/a.png", against "/img/" it gives "/img/a.png".
                if (!content_location.ends_with_cstr("/")) {
                    log.error_set(75, "The Content-Location must end with a slash.");
                    return false;
                }
            }
        }

        // 15
        if (embedded_files_folder.length > 0 && !folder_exists(embedded_files_folder.data)) {
            log.error_printf_part(43, "The HTML Embedded Files Folder does not exist:\r\n%s",
                                  validate_text(embedded_files_folder));
            return false;
        }
        validate_trim(embedded_files_list);
        part_needs_merge[NEEDS_EMBEDDED_FILES] =
            embedded_files_list.length > 0 && text_needs_merge(embedded_files_list.data);
        // The list is resolved only to find mistakes in it. Merge code makes the names unknown
        // until a recipient is filled in, and ignore_embedded_errors asks for no complaint, so
        // both skip it.
        if (embedded_files_list.length > 0 && !part_needs_merge[NEEDS_EMBEDDED_FILES] && !ignore_embedded_errors) {
            Vector<String> files;
            String failure;
            file_spec_resolve(embedded_files_list.data, files, embedded_files_folder, &failure, nullptr, 0);
            if (failure.length > 0) {
                log.error_printf_part(7, "Error in the HTML Embedded Files:\r\n%s", validate_text(failure));
                return false;
            }
        }
    } else {
        // The flag may still be set from an earlier validation that had an HTML body.
        part_needs_merge[NEEDS_EMBEDDED_FILES] = false;
    }

    // 16
    if (build_text_from_html) {
        validate_trim(text_body_file);
        // The text is to be made from the HTML, so a body typed in or a file named beside it is a
        // contradiction and is refused, not overwritten.
        if (!validate_is_blank(text_body) || text_body_file.length > 0) {
            log.error_set(49, "The \"Build Text Body from HTML\" option is selected, but a Text Body is already "
                              "specified.");
            return false;
        }
        text_body_charset = String::from_cstr("UTF-8");
        part_needs_merge[NEEDS_TEXT_BODY] = false;
    } else {
        validate_trim(text_body_file);
        if (text_body_file.length > 0) {
            String read;
            if (file_read_string(text_body_file.data, read, 0) != 0) {
                log.error_printf_part(21, "Unable to open Text Body file:\r\n%s", validate_text(text_body_file));
                return false;
            }
            text_body = std::move(read);
            const auto* b = reinterpret_cast<const unsigned char*>(text_body.data);
            // A big-endian UTF-16 file starts with FE FF. Swapping the whole text turns the mark
            // into FF FE, so the test below handles both byte orders in one way.
            if (text_body.length >= 2 && b[0] == 0xFE && b[1] == 0xFF)
                text_body.byte_swap_w();
            // Fetched again, because the swap may have given the string another buffer.
            b = reinterpret_cast<const unsigned char*>(text_body.data);
            if (text_body.length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
                String wide;
                // Leaves out the two bytes of the mark, so it does not end up as a character at
                // the start of the converted text.
                wide.set(text_body.data + 2, text_body.length - 2);
                String utf8;
                (void)wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
                text_body = std::move(utf8);
                text_body_charset = String::from_cstr("UTF-8");
            } else if (text_body.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
                // Drops the three mark bytes and records the charset they declare. A file without
                // a mark leaves text_body_charset as the user set it. Step 17 repeats the removal
                // for a body that did not come from a file.
                text_body.remove_first(3);
                text_body_charset = String::from_cstr("UTF-8");
            }
        }
        part_needs_merge[NEEDS_TEXT_BODY] = !validate_is_blank(text_body) && text_needs_merge(text_body.data);
    }

    // 17
    if (text_body.length >= 3 && text_body.starts_with_cstr("\xEF\xBB\xBF"))
        text_body.remove_first(3);
    if (text_body_encoding < 1 || text_body_encoding > 4) {
        log.error_set(33, "The Text Body encoding is not specified.");
        return false;
    }
    // Internet mail allows 998 characters in a line before its CR LF. A length of 999 becomes 998
    // with encoding 1 or 2 and stays 999 with 3 or 4, where the general range of 20 to 999
    // applies.
    if ((text_body_encoding == 1 || text_body_encoding == 2) && text_line_length > 998)
        text_line_length = 998;
    if (text_line_length != SEND_NO_LIMIT && (text_line_length < 20 || text_line_length > 999)) {
        log.error_printf_part(35, "The line length must be between %d and %d.", 20, 999);
        return false;
    }

    // 18
    exclusion_words_parse(user_exclusions, user_exclusion_words);
    return true;
}

// Step 25: the attachment lists and the zip file's name.
bool SendOperation::attachments_validate()
{
    validate_trim(attached_files_list);
    // The attachments come in two forms, narrow and wide (the _w members), and either is enough.
    // With both empty the merge flag is cleared and the step succeeds without looking at the
    // folders or the zip name.
    if (attached_files_list.length == 0 && attached_files_list_w.length == 0) {
        part_needs_merge[NEEDS_ATTACHED_FILES] = false;
        return true;
    }
    if (attached_files_folder_w.length > 0 && !folder_exists_w(attached_files_folder_w.data_w())) {
        log.error_printf_part_w(41, u"The Attached Files Folder \"%s\" does not exist.",
                                attached_files_folder_w.data_w());
        return false;
    }
    if (attached_files_folder.length > 0 && !folder_exists(attached_files_folder.data)) {
        log.error_printf_part(41, "The Attached Files Folder \"%s\" does not exist.",
                              validate_text(attached_files_folder));
        return false;
    }
    part_needs_merge[NEEDS_ATTACHED_FILES] = text_needs_merge(attached_files_list.data);
    // With merge code or ignore_attachment_errors neither list is resolved here. Otherwise each is
    // resolved against the folder of its own width, and the file names found are dropped.
    if (!part_needs_merge[NEEDS_ATTACHED_FILES] && !ignore_attachment_errors) {
        if (attached_files_list.length > 0) {
            Vector<String> files;
            String failure;
            file_spec_resolve(attached_files_list.data, files, attached_files_folder, &failure, nullptr, 0);
            if (failure.length > 0) {
                String text = String::from_cstr("Error in Attached Files List:\r\n\r\n");
                text.append(failure);
                log.error_set(3, validate_text(text));
                return false;
            }
        }
        if (attached_files_list_w.length > 0) {
            Vector<String> files;
            String failure_w;
            file_spec_resolve_w(attached_files_list_w.data_w(), files, attached_files_folder_w, &failure_w, nullptr,
                                0);
            if (failure_w.length > 0) {
                String text;
                text.append_cstr_w(u"Error in Attached Files List:\r\n\r\n");
                text.append(failure_w);
                // The string counts bytes, so the UTF-16 text needs two zero bytes at its end
                // before data_w() can be handed on as a terminated wide string.
                text.append_bytes("\0\0", 2);
                log.error_set_w(3, text.data_w());
                return false;
            }
        }
    }
    validate_trim(zip_attachments);
    if (zip_attachments.length > 0) {
        // The folder is cut from a copy, so only the last part has to be a legal file name and
        // zip_attachments keeps its path.
        String name = zip_attachments;
        (void)path_remove_folder(name);
        if (!file_name_is_valid(name)) {
            log.error_set(88, "The zip filename is invalid.");
            return false;
        }
        // The comparison ignores case, so "ZIP" is accepted as well.
        if (!path_extension(zip_attachments).equals_cstr_i("zip")) {
            log.error_set(88, "The filename of the attachment zip file must use the \".zip\" extension.");
            return false;
        }
    }
    return true;
}

// Step 37: the follow-up system's columns and messages.
bool SendOperation::followups_validate()
{
    validate_trim(followup_index_column);
    if (followup_index_column.length == 0) {
        log.error_set(79, "The Follow-Up Index Column must be specified.");
        return false;
    }
    validate_trim(followup_date_column);
    if (followup_date_column.length == 0) {
        log.error_set(80, "The Follow-Up Date Column must be specified.");
        return false;
    }
    if (followup_messages.count == 0) {
        log.error_set(81, "No Follow-Up emails are specified.");
        return false;
    }
    for (int i = 0; i < followup_messages.count; ++i) {
        FollowupMessage& f = *followup_messages.at(i);
        // One of the two bodies is enough, and the first message with neither is reported by its
        // name.
        if (validate_is_blank(f.html_body) && validate_is_blank(f.text_body)) {
            String text = String::from_cstr("The Follow-Up \"");
            text.append(f.name);
            text.append_cstr("\" has no message body.");
            log.error_set(82, validate_text(text));
            return false;
        }
        // Follow-up bodies are not touched by step 13, so their style sheets are inlined here, in
        // place. Messages already handled keep the result when a later one fails.
        if (apply_style_sheets && !validate_is_blank(f.html_body))
            html_styles_inline(f.html_body, "", CSS_SHEETS_OWN);
    }
    // The follow-up index and date belong to single rows, and a unique key is what tells the rows
    // apart. The two columns must also differ from the key, so that writing them cannot change it.
    if (primary_key.length == 0) {
        log.error_set(27, "The Follow-Up System requires a Primary Key.  Please note that the Primary Key must "
                          "contain a unique value for each row of the table.");
        return false;
    }
    if (followup_date_column.equals_i(primary_key)) {
        log.error_set(80, "The Follow-Up Date Column cannot be the same as the Primary Key.");
        return false;
    }
    if (followup_index_column.equals_i(primary_key)) {
        log.error_set(79, "The Follow-Up Index Column cannot be the same as the Primary Key.");
        return false;
    }
    // The sent-date column is in use only with store_sent_date, so only then can it clash with the
    // follow-up columns. Column names are compared without regard to case.
    if (store_sent_date) {
        if (followup_date_column.equals_i(sent_date_column)) {
            log.error_set(29, "The Follow-Up Date Column cannot be the same as the Store Send Date Column.");
            return false;
        }
        if (followup_index_column.equals_i(sent_date_column)) {
            log.error_set(29, "The Follow-Up Index Column cannot be the same as the Store Send Date Column.");
            return false;
        }
    }
    return true;
}

// Step 39: the suppression database, its table and its column as its
// catalogue lists them, quoted as it quotes identifiers.
bool SendOperation::suppression_database_open()
{
    (void)suppression_database.disconnect();
    // The connection left by an earlier validation was closed just before, so a changed source
    // setting takes effect here.
    if (!suppression_database.connect(suppression_source, nullptr)) {
        String text = String::from_cstr("Failed to open suppression database.\r\n");
        text.append(suppression_database.last_error_get());
        log.error_set(93, validate_text(text));
        return false;
    }
    DBTable* table = suppression_database.table_add(suppression_table, nullptr);
    // A table for which no columns can be loaded is treated as one that does not exist.
    if (!table || !suppression_database.columns_load(table) || table->columns.empty()) {
        String text = String::from_cstr("The suppression database does not have a table named \"");
        text.append(suppression_table);
        text.append_cstr("\".");
        log.error_set(94, validate_text(text));
        return false;
    }
    const DBColumn* column = table->has_column(suppression_column);
    if (!column) {
        String text = String::from_cstr("The suppression database table does not have a column named \"");
        text.append(suppression_column);
        text.append_cstr("\".");
        log.error_set(95, validate_text(text));
        return false;
    }
    // A column whose type is given as 0 is treated as type 12, so the stored type is not 0.
    suppression_column_type = column->sql_type != 0 ? column->sql_type : 12;
    suppression_table_sql = suppression_database.name_quoted(table->name);
    suppression_column_sql = suppression_database.name_quoted(column->name);
    // An empty quoted name counts as a failure, because the per-recipient look-up could not build
    // its SQL from it.
    return suppression_table_sql.length > 0 && suppression_column_sql.length > 0;
}

// The computer's IPv4 adapters (a test may list others).
void SendOperation::local_adapters_list(Vector<IpAddressRow>& out) { local_ipv4_table_get(out); }

} // namespace ostrel
