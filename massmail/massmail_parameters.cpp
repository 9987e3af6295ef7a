// The parameter dump at the head of a mailing's log: one "label: value"
// line per setting, in a fixed order, each group only where its feature
// is on. Passwords never reach the log: log_setting masks them, and a
// connection string is written without its "PWD=" element.

#include "massmail/massmail_codes.h"
#include "massmail/massmail_records.h"
#include "massmail/massmail_send_operation.h"

#include "qmerge/database/kx_database.h"
#include "system/time/kx_duration.h"

namespace ostrel {

using namespace kx;

namespace {

const char* cstr(const String& s) { return s.data ? s.data : ""; }

} // namespace

void SendOperation::parameters_dump()
{
    const auto text = [this](const char* name, const String& value) { log_setting_text(name, value); };
    const auto flag = [this](const char* name, bool on) { log_setting(name, Var(on)); };
    const auto number = [this](const char* name, int32_t n) { log_setting(name, Var(static_cast<int>(n))); };
    const auto disabled_or = [&text](const char* name, const String& value) {
        text(name, value.length > 0 ? value : String::from_cstr("(disabled)"));
    };
    const bool prepared = prepared_folder.length > 0;
    const bool to_directory = write_to_directory.length > 0;
    const bool smtp = !write_to_mapi && !to_directory;

    if (prepared) {
        text("Send prepared emails", prepared_folder);
        if (copy_successes)
            text("Copy successes", success_folder);
        flag("Delete successes", delete_successes);
        if (copy_failures)
            text("Copy failures", failure_folder);
        flag("Delete failures", delete_failures);
        if (copy_rejections)
            text("Copy rejections", rejection_folder);
        flag("Delete rejections", delete_rejections);
    } else {
        text("From", from);
        text("To", to_given ? to : String::from_cstr("(auto)"));
        text("Reply To", reply_to);
        text("CC", cc);
        text("BCC", bcc);
        text("Subject", subject);
        text("Sender", sender);
        text("Reading Confirmation", reading_confirmation);
        {
            Var when;
            when.set_datetime(expiration_date);
            log_setting("Expiration Date", when);
        }
        if (header_charset.length > 0)
            text("Header Character Set", header_charset);
        flag("Extended Characters Allowed", extended_characters_allowed);
        text("Custom Headers", custom_headers);
        if (database_source) {
            Database& db = database_main();
            if (db.dsn.length > 0) {
                text("Database Name", db.dsn);
            } else {
                String connect = db.connection_string_get();
                (void)Database::connection_string_without_password(connect);
                text("Database Connect String", connect);
            }
            text("Table Name", table_name);
            text("Primary Key", primary_key);
            text("Recipient Column", recipient_column);
            text("Order Column", order_column);
            if (order_column.length > 0)
                flag("Order Reversed", order_reversed);
            text("WHERE Clause", where_clause);
            text("Custom SELECT Statement", custom_select);
            flag("Trim Data", trim_fields);
            disabled_or("Store Sent Date", store_sent_date ? sent_date_column : String());
            if (filter_sent_date) {
                Var when;
                when.set_datetime(sent_date_filter);
                log_setting("Filter Sent Date", when);
            } else {
                log_setting("Filter Sent Date", "(disabled)");
            }
            log_setting("Cursor Type", cursor_type_name(db.cursor_type));
            log_setting("SQL Date Format", date_style_name(db.date_style));
            log_setting("SQL Delimiter Mode", delimiter_mode_name(db.delimiter_mode));
            text("SQL Delimiter Type", db.delimiter);
        } else {
            text("Recipient Files", recipient_files);
            log_setting("Use System Address Book",
                        address_book_mode == 1 ? "Simple" : address_book_mode == 2 ? "Complex" : "No");
            disabled_or("Simple Merge", simple_merge.is_blank() ? String() : simple_merge);
        }
        flag("Eliminate Duplicates", !keep_duplicates);
        text("User Exclusions", user_exclusions);
        text("Domain Exclusions", domain_exclusions);
        text("Domain Inclusions", domain_inclusions);
        disabled_or("Begin With Recipient", begin_with_recipient);
        if (range_low == SEND_RANGE_LOW_NONE)
            log_setting("Send Only To Range", "(disabled)");
        else
            text("Send Only To Range", String::from_format("%d-%d", range_low, range_high));
        text("Exclusions-External", exclusions_external);
        if (!followups) {
            text("Text Body-External", text_body_file);
            text("Text Body-Internal", text_body);
        }
        number("Text Body Subtype", text_body_subtype);
        log_setting("Text Body Encoding", transfer_encoding_name(text_body_encoding));
        text("Text Body Character Set", text_body_charset);
        number("Text Body Line Length", text_line_length);
        if (!followups) {
            text("HTML Body-External", html_body_file);
            text("HTML Body-Internal", html_body);
        }
        flag("Auto Parse Images", auto_parse_images);
        if (auto_parse_images) {
            log_setting("Image Locality", image_locality == 0   ? "Internal"
                                          : image_locality == 1 ? "External"
                                          : image_locality == 2 ? "Both"
                                                                : "ERROR");
            if (image_locality == 2)
                text("Content-Location", content_location);
        }
        flag("Auto Image Dimensions", auto_image_dimensions);
        flag("Shrink Images", shrink_images);
        flag("Decanonicalize Input", decanonicalize_input);
        flag("Canonicalize Output", canonicalize_output);
        text("HTML Domain Exclusions", html_domain_exclusions);
        if (html_line_length == SEND_NO_LIMIT)
            log_setting("HTML Body Line Length", "(disabled)");
        else
            number("HTML Body Line Length", html_line_length);
        flag("Build Text From HTML", build_text_from_html);
        log_setting("HTML Body Encoding", transfer_encoding_name(html_body_encoding));
        text("HTML Body Character Set", html_body_charset);
        text("Embedded Files List", embedded_files_list);
        text("Embedded Files Folder", embedded_files_folder);
        flag("Ignore Errors In Embedded Files List", ignore_embedded_errors);
        text("Attached Files List", attached_files_list);
        text("Attached Files Folder", attached_files_folder);
        flag("Ignore Errors in Attached Files List", ignore_attachment_errors);
        text("Zip Attachments", zip_attachments.length > 0 ? zip_attachments : String::from_cstr("No"));
        flag("Process Q-Merge Inside Attachments", merge_in_attachments);
        number("Constructed Attachment Line Length", constructed_line_length);
    }

    // "Test Mode" (ready-made messages: "Threads") to the repetition lines.
    delivery_settings_log(prepared);
    text("Append Successes", success_file);
    text("Append Failures", failure_file);
    text("Append Rejections", rejection_file);
    text("Host Stats", host_stats_path);
    if (archive_dir.length > 0)
        text("Archive Outgoing Emails", archive_dir);
    log_setting("Delivery Status Notifications", dsn == 1 ? "Failures" : dsn == 2 ? "Always" : "Never");
    if (copy_interval > 0)
        text("Periodically Send Copy", String::from_format("%d,%s", copy_interval, cstr(copy_address)));
    else
        log_setting("Periodically Send Copy", "(disabled)");
    flag("Log Recipient Data", log_recipient_data);
    if (smtp) {
        for (auto* b = domain_throttle_index.oldest; b; b = b->next) {
            if (b->value < 0 || b->value >= static_cast<int>(domain_throttles.size()))
                continue;
            String rule;
            domain_throttles[static_cast<size_t>(b->value)].describe(rule);
            text("Domain Throttle", String::from_format("\"%s\" (ID #%d): %s", cstr(b->key), b->value, cstr(rule)));
        }
        if (udt_count > 0) {
            text("Universal Domain Throttle", String::from_format("%d per %ds", udt_count, udt_seconds));
            flag("UDT Detect Broad", udt_detect_broad);
        } else {
            log_setting("Universal Domain Throttle", "No");
        }
        String rule;
        pulse.describe(rule);
        text("Pulse", rule);
    }
    text("Pre-Send Script", pre_send_script);
    text("Send Script", send_script);
    text("Success Script", success_script);
    flag("Halt on Success Script Error", halt_on_success_script_error);
    text("Failure Script", failure_script);
    flag("Halt on Failure Script Error", halt_on_failure_script_error);
    text("Post-Send Script", post_send_script);
    log_setting_w("Pre-Send Batch", pre_send_batch);
    log_setting_w("Post-Send Batch", post_send_batch);
    if (!prepared) {
        if (const char* method = removal_method_name())
            log_setting("Removal Method", method);
        if (removal_method >= 4 && removal_method <= 6)
            text("Removal Column", removal_column);
    }
    if (followups) {
        text("Follow-up index column", followup_index_column);
        text("Follow-up date column", followup_date_column);
        for (int i = 0; i < followup_messages.count; ++i) {
            const FollowupMessage& f = *followup_messages.at(i);
            log.printf("Follow-up #%d: Name=%s  Days=%d  Subject=%s\r\n", i + 1, cstr(f.name), f.days,
                       cstr(f.subject));
        }
    }
    if (smtp)
        text("EHLO Domain", ehlo_domain.length > 0 ? ehlo_domain : String::from_cstr("(auto)"));
    text("Date Format", date_format);
    text("Time Format", time_format);
    if (smtp) {
        if (adapters.count > 0) {
            String list;
            for (int i = 0; i < adapters.count; ++i) {
                String one;
                adapters.at(i)->to_text(one);
                if (i > 0)
                    list.append_cstr(", ");
                list.append(one);
            }
            text("Adapter", list);
        }
        if (smtp_encryption != 0)
            log_setting("SMTP Encryption", smtp_encryption == 1   ? "Optional"
                                           : smtp_encryption == 2 ? "Required"
                                                                  : "Certified");
        number("SMTP Timeout", smtp_timeout_ms / 1000);
        for (int i = 0; i < smtp_servers.count; ++i) {
            const SMTP_Server& s = *smtp_servers.at(i);
            const char* method = s.authenticate == 1 ? "login" : s.authenticate == 2 ? "POP3" : "none";
            String line = String::from_format("Server=%s Port=%u Authentication=%s", cstr(s.host), s.port, method);
            if (s.authenticate == 1 || s.authenticate == 2)
                line.append_format(" User=%s", cstr(s.user));
            text("SMTP Server", line);
        }
        for (int i = 0; i < smtp_servers.count; ++i) {
            const SMTP_Server& s = *smtp_servers.at(i);
            if (ThrottleTS* t = smtp_throttles.find(s.account_key())) {
                String rule;
                t->describe(rule);
                text("SMTP Throttle", String::from_format("\"%s\": %s", cstr(s.host), cstr(rule)));
            }
        }
    }
    flag("Automatic DNS", auto_detect_dns);
    if (!auto_detect_dns) {
        flag("Auto-Detect DNS", auto_detect_dns);
        for (int i = 0; i < dns_servers.count; ++i) {
            String one;
            dns_servers.at(i)->to_text(one);
            text("DNS Server", one);
        }
        number("DNS Port", dns_port);
        number("DNS Timeout", dns_timeout / 1000);
    }
    log_setting("S/MIME", smime ? "Yes" : "No");
}

} // namespace ostrel
