// Merging one message for the recipient in work: the recipient's
// variables, every part that holds merge code in its fixed order (each able
// to disregard the recipient with a code of its own), the bodies and the
// attachments, the acceptance and the queueing.
//
// Recipient data reaches headers, bodies and file names here, so two rules
// hold beyond the merge itself. A merged header value is one line: its CR
// and LF become blanks (custom headers are merged line by line wherever
// their code allows it). And a file list that held merge code may only name
// files inside its folder (the Attached or the Embedded Files Folder) once
// ".." steps and links are followed; with no folder set it may name none.
// Otherwise any database column could mail any file the program can read.

#include "massmail/massmail_codes.h"
#include "massmail/massmail_mapi_contact.h"
#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_text_lists.h"

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_text.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "qmerge/qmerge_code_text.h"
#include "system/text/kx_locale_info.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Turns the templates and settings of a run into one recipient's message. message_merge sets the
// variables first, then merges script, headers, bodies, files and Bcc, and leaves at the first
// part that disregards, aborts or fails. Only a recipient that passes them all is logged as
// accepted, added to the message and possibly queued. custom_headers_merge and merged_files_check
// serve it for the header lines and file lists; they share its convention that -1 means go on and
// 0 or more is the step result to return. Parts are merged in copies, so the settings keep their
// code for the next recipient.
std::string kx_lower(std::string s);

const char* cstr_of(const String& s) { return s.data ? s.data : ""; }

// A header value stays one line.
void line_breaks_flatten(String& text)
{
    // Each character is replaced in place, so the length stays: a CR LF pair becomes two blanks.
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '\r' || text.data[i] == '\n')
            text.data[i] = ' ';
}

// The first file of the list that lies outside the folder (every name as
// the system resolves it); empty when all lie inside. With no folder every
// file is outside.
String file_outside_folder(const Vector<String>& files, const String& folder)
{
    const String real_folder = folder.is_blank() ? String() : path_real_native(folder);
    for (int i = 0; i < files.count; ++i) {
        const String& path = *files.at(i);
        const String native = path_real_native(path);
        // A name the system cannot resolve counts as outside too, so a missing file is reported
        // here and not passed over.
        if (real_folder.length == 0 || native.length == 0 || !path_native_within(native, real_folder))
            return path;
    }
    return String();
}

// Every code block of the line opens and closes on it and none begins or
// ends a block of statements (a condition, a loop, a function), so the line
// merges alone.
bool code_closes_on_its_line(const String& line)
{
    static const char* const block_words[] = {"if", "elseif", "else", "endif", "while", "endw",
                                              "do", "loop", "until", "function", "endf"};
    // Offsets step over the two-character marks: the content starts at open + 2 and the search
    // goes on at close + 2.
    for (int open = qmerge_code_open_find(line, 0); open >= 0; open = qmerge_code_open_find(line, open)) {
        const int close = qmerge_code_close_find(line, open + 2);
        // An opening mark without its closing mark means the block runs on into the next line.
        if (close < 0)
            return false;
        int p = open + 2;
        while (p < close && (line.data[p] == ' ' || line.data[p] == '\t'))
            ++p;
        int q = p;
        while (q < close && (std::isalnum(static_cast<unsigned char>(line.data[q])) || line.data[q] == '_'))
            ++q;
        // The whole leading word is compared, in lower case: "IF x" gives "if" and is refused,
        // while "iffy" matches nothing. A block that starts with another character gives an empty
        // word, which matches nothing either.
        const std::string word = kx_lower(std::string(line.data + p, static_cast<size_t>(q - p)));
        for (const char* w : block_words)
            if (word == w)
                return false;
        open = close + 2;
    }
    return true;
}

std::string kx_lower(std::string s)
{
    // The cast to unsigned char matters for bytes above 127: where char is signed they would be
    // negative, which tolower does not accept.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// UTF-8 merging for a text body in code page 65001.
constexpr int UTF8_MERGE = QM_TEMPLATE_UTF8;

} // namespace

// ---------------------------------------------------------------------------
// Merging one message

int SendOperation::message_merge(Email* email)
{
    if (!email)
        return STEP_REJECTED;
    // The template's sending functions act on this message while it is
    // merged, and on no message once the merge is over.
    struct MergingMark {
        // A reference to the member itself, so the destructor resets it on every return path below
        // and no early exit has to remember to.
        Email*& slot;
        ~MergingMark() { slot = nullptr; }
    } merging{email_merging};
    email_merging = email;
    const String& address = current_address;
    // An index outside the list means no follow-up; the operation's own subject and bodies are
    // used then.
    const FollowupMessage* followup =
        current_followup >= 0 && current_followup < followup_messages.count ? followup_messages.at(current_followup)
                                                                            : nullptr;

    // What a part's merge result means for the step: -1 go on.
    const auto outcome = [this, &address](int status, const char* code) -> int {
        switch (status) {
        case QM_OK:
        case QM_NIXBODY:
            return -1;
        // Disregard is the one merge result recorded as a rejection here; code tells which part
        // asked for it.
        case QM_DISREGARD:
            rejection_record(address, code);
            return STEP_REJECTED;
        case QM_ABORT:
            return STEP_NO_MORE;
        default:
            return STEP_MERGE_ERROR;
        }
    };
    // A one-line header part: merged when it holds code, then flattened.
    const auto header_part = [&](int part, const String& setting, bool needs, const char* code, String& out) -> int {
        // The setting is copied first, so a part without code reaches the message unchanged, its
        // line breaks included.
        out = setting;
        if (needs) {
            const int r = outcome(merge_part(part, out, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE), code);
            if (r >= 0)
                return r;
            line_breaks_flatten(out);
        }
        return -1;
    };

    // 1. Variables.
    if (database_source && primary_key.length > 0) {
        Var key;
        // Replaced only when the column was read. The key is set this early because "-TID-" and
        // the message's row key both take it further down.
        if (database_column_get(primary_key.data, key) == 1)
            current_row_key = key;
    }
    if (!(operation_type == 2 && !custom_select.is_blank())) {
        recipient_wide_set(cstr_of(address), current_address_w);
        if (!identical_mode)
            recipient_variables_set(cstr_of(address));
    }
    variable_set("Index", Var(message_number));
    {
        Var now;
        now.set_datetime(DateTime(DateTime::now));
        variable_set("Now", now);
    }

    // 2. Outside identical mode: the recipient's own values and the settings.
    if (!identical_mode) {
        // Identical mode skips this block: its one message serves many recipients, so it carries
        // no values of a single one.
        variable_set("-TID-", current_row_key);
        for (int i = 0; i < simple_merge_columns.count; ++i) {
            const SimpleMergeColumn& column = *simple_merge_columns.at(i);
            if (column.name.length == 0)
                continue;
            // The UTF-8 value goes first and is converted to the run's code page; the plain value
            // is used only when there is none.
            if (column.value_utf8.length > 0) {
                String text = column.value_utf8;
                utf8_to_codepage_in_place(text, code_page);
                variable_set(column.name.data, Var(text));
            } else {
                variable_set(column.name.data, column.value);
            }
        }
        // Must come before the raw To below, since it loads the raw message into the email, and
        // before recipient_add, since it empties the recipient list. That is also why it cannot
        // run here in identical mode, where the message already holds the recipients accepted
        // earlier.
        email_settings_apply(email);
        if (raw_message.length > 0 && raw_message_set_to) {
            if (current_address_w.length > 0)
                email->raw_to_set_w(current_address_w);
            else
                email->raw_to_set(address);
        }
    }

    // 3. The front end's filter.
    if (recipient_filter(address))
        return STEP_REJECTED;

    // 4. The headers.
    {
        // Only the script's effects and its status count; the merged text is a local copy and is
        // dropped. It runs ahead of the other parts, so a disregard here spares the work of all of
        // them.
        String script = send_script;
        const int r = outcome(merge_part(16, script, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE), "DISREGARDED(ss)");
        if (r >= 0)
            return r;
    }
    int r = header_part(4, from, part_needs_merge[NEEDS_FROM], "DISREGARDED(f)", email->from);
    if (r >= 0)
        return r;
    r = header_part(9, sender, part_needs_merge[NEEDS_SENDER], "DISREGARDED(se)", email->envelope_sender);
    if (r >= 0)
        return r;
    // Code in To and the later parts can read this message's ID; the script, From and the sender
    // have been merged by then.
    variable_set("MessageID", Var(email->message_id_get()));
    if (to_given) {
        r = header_part(5, to, part_needs_merge[NEEDS_TO], "DISREGARDED(to)", email->to);
        if (r >= 0)
            return r;
    } else if (identical_mode) {
        // One message stands for a whole batch here, so To is made from its recipient list and not
        // from the address in work.
        email->to_from_recipients = true;
    } else if (current_address_w.length > 0) {
        email->to_set_w(current_address_w);
    } else {
        email->to = address;
    }
    r = header_part(10, reply_to, part_needs_merge[NEEDS_REPLY_TO], "DISREGARDED(r)", email->reply_to);
    if (r >= 0)
        return r;
    {
        // The subject actually used decides whether it is merged.
        const String& used = followup && followup->subject.length > 0 ? followup->subject : subject;
        r = header_part(6, used, text_needs_merge(used.data), "DISREGARDED(s)", email->subject);
        if (r >= 0)
            return r;
    }
    r = header_part(11, cc, part_needs_merge[NEEDS_CC], "DISREGARDED(cc)", email->cc);
    if (r >= 0)
        return r;
    r = header_part(15, reading_confirmation, part_needs_merge[NEEDS_READING_CONFIRMATION], "DISREGARDED(rc)",
                    email->disposition_notification_to);
    if (r >= 0)
        return r;
    r = header_part(87, list_unsubscribe, part_needs_merge[NEEDS_LIST_UNSUBSCRIBE], "DISREGARDED(lu)",
                    email->list_unsubscribe);
    if (r >= 0)
        return r;
    if (abort_poll())
        return STEP_STOP;

    // 5. The bodies.
    const bool alternative = alternative_bodies_wanted();
    const String* text_source = &text_body;
    const String* html_source = &html_body;
    // A follow-up brings its own pair of bodies, alternative or not; the operation's alternative
    // bodies count only without one.
    if (followup) {
        text_source = alternative ? &followup->text_body_alternative : &followup->text_body;
        html_source = alternative ? &followup->html_body_alternative : &followup->html_body;
    } else if (alternative) {
        text_source = &text_body_alternative;
        html_source = &html_body_alternative;
    }
    // The condition groups as (followup || alternative). The stored flags are used for the
    // ordinary bodies only; the other texts are scanned for code for each message.
    const bool text_needs = followup || alternative ? text_needs_merge(text_source->data) : part_needs_merge[NEEDS_TEXT_BODY];
    const bool html_needs = followup || alternative ? text_needs_merge(html_source->data) : part_needs_merge[NEEDS_HTML_BODY];
    const int text_cp = text_body_codepage();
    if (!build_text_from_html) {
        String text = *text_source;
        if (text_needs) {
            // Mode and output encoding go together: both are UTF-8 for code page 65001, otherwise
            // the text is merged as plain bytes.
            const int mode = text_cp == CP_UTF8_CODEPAGE ? UTF8_MERGE : QM_TEMPLATE_PLAIN;
            r = outcome(merge_part(QM_PART_TEXT_BODY, text, mode, mode == UTF8_MERGE ? QM_OUTPUT_UTF8 : QM_OUTPUT_NONE),
                        "DISREGARDED(t)");
            if (r >= 0)
                return r;
        }
        // Wrapping follows the merge so that the merged values count towards the line length. A
        // limit of 0 or 1 turns it off.
        if (text_line_length > 1 && text.length > text_line_length)
            body_text_wrap(text, text_line_length, cstr_of(text_body_charset));
        email->text = text;
    }
    if (html_source->length > 0) {
        String html = *html_source;
        if (html_needs) {
            const bool saved = html_output;
            // The switch applies to the HTML merge alone. It is put back before the status is
            // looked at, so an early return cannot leave it changed for other parts.
            html_output = canonicalize_output;
            const int status = merge_part(QM_PART_HTML_BODY, html, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
            html_output = saved;
            r = outcome(status, "DISREGARDED(h)");
            if (r >= 0)
                return r;
        }
        if (html_line_length > 0 && html_line_length < SEND_NO_LIMIT)
            html_line_breaks_insert(html, html_line_length);
        if (build_text_from_html) {
            int html_cp = charset_codepage(cstr_of(html_body_charset));
            if (html_cp < 0)
                html_cp = code_page;
            String text;
            // The text is made from the merged HTML, so it holds the recipient's values. This
            // comes before the domain test below: a recipient whose domain gets no HTML still
            // receives this text. An unknown charset on either side falls back to the run's code
            // page.
            html_to_text(html, text, html_cp, text_cp < 0 ? code_page : text_cp, text_line_length, 0);
            email->text = text;
        }
        bool excluded = false;
        if (!html_domain_exclusions.is_blank()) {
            // The parsed list is kept between recipients and rebuilt only when the setting's text
            // differs from the one it was parsed from.
            if (!html_exclusions_parsed || !html_exclusions_text.equals(html_domain_exclusions)) {
                html_exclusions.clear();
                (void)domain_list_parse(html_domain_exclusions, html_exclusions, nullptr);
                html_exclusions_text = html_domain_exclusions;
                html_exclusions_parsed = true;
            }
            const String domain = email_address_domain(address);
            IterState s;
            // The first match ends the search: with "example.com" in the list, an address at
            // mail.example.com is excluded.
            for (String* d = html_exclusions.iter_first(s); d && !excluded; d = html_exclusions.iter_next(s))
                excluded = domain_is_subdomain_of(domain.data, d->data);
        }
        if (excluded) {
            // The embedded files go with the HTML, as nothing else in the message refers to them.
            email->html.clear();
            email->embedded_files.clear();
        } else {
            // Runs before the assignment below, so that what it changes in the HTML reaches the
            // message.
            if (auto_parse_images)
                html_images_embed(html, email);
            email->html = html;
            if (part_needs_merge[NEEDS_EMBEDDED_FILES]) {
                String list = embedded_files_list;
                r = outcome(merge_part(7, list, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE), "DISREGARDED(e)");
                if (r >= 0)
                    return r;
                // Stored first because embedded_files_resolve is given no list: it works from the
                // message's own.
                email->embedded_files = list;
                Vector<String> files;
                String errors;
                email->embedded_files_resolve(files, errors);
                r = merged_files_check(address, files, errors, email->embedded_folder,
                                       "ERROR IN HTML EMBEDDED FILES:\r\n", "Embedded Files Folder",
                                       ignore_embedded_errors);
                if (r >= 0)
                    return r;
            } else {
                // A list without code holds nothing of the recipient, so it needs no folder check.
                email->embedded_files = embedded_files_list;
            }
        }
    }
    if (abort_poll())
        return STEP_STOP;

    // 6. Custom headers and attachments.
    {
        String headers = custom_headers;
        if (part_needs_merge[NEEDS_CUSTOM_HEADERS]) {
            r = custom_headers_merge(headers);
            if (r >= 0)
                return r;
        }
        email->extra_headers = headers;
    }
    if (part_needs_merge[NEEDS_ATTACHED_FILES]) {
        String list = attached_files_list;
        r = outcome(merge_part(3, list, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE), "DISREGARDED(a)");
        if (r >= 0)
            return r;
        email->attachment_files = list;
        Vector<String> files;
        String errors;
        email->attachment_files_resolve(files, errors);
        // Must run before the files are opened below, so that a merged name outside the folder is
        // rejected before its content is read.
        r = merged_files_check(address, files, errors, email->attachment_folder, "ERROR IN ATTACHMENTS:\r\n",
                               "Attached Files Folder", ignore_attachment_errors);
        if (r >= 0)
            return r;
    } else {
        email->attachment_files = attached_files_list;
    }
    // Here the contents of the files are merged too. Each file is read, merged and added as a
    // constructed attachment under its file name, without its path.
    if (merge_in_attachments && email->attachment_files.length > 0) {
        Vector<String> files;
        String errors;
        email->attachment_files_resolve(files, errors);
        for (int i = 0; i < files.count; ++i) {
            const String& path = *files.at(i);
            String content;
            const int code = file_read_string(path.data, content, 0);
            // An unreadable file rejects the recipient whatever ignore_attachment_errors says;
            // that setting only reaches merged_files_check.
            if (code != 0) {
                const String reason =
                    String::from_format("Failed to open attachment \"%s\": %s\r\n", cstr_of(path), file_error_text(code));
                rejection_record(address, reason.data);
                return STEP_REJECTED;
            }
            // The file itself decides: one that starts with the UTF-8 byte order mark is merged as
            // UTF-8, any other as plain bytes.
            const bool utf8 = content.starts_with_cstr("\xEF\xBB\xBF");
            const int mode = utf8 ? UTF8_MERGE : QM_TEMPLATE_PLAIN;
            const int status = merge_part(3, content, mode, utf8 ? QM_OUTPUT_UTF8 : QM_OUTPUT_NONE);
            // Taken out before outcome() so that the log names the file that failed.
            if (status == QM_ERROR) {
                log.write("\r\nAttachment filepath: ");
                log.write_string(path);
                return STEP_MERGE_ERROR;
            }
            r = outcome(status, "DISREGARDED(a)");
            if (r >= 0)
                return r;
            ConstructedAttachment* attachment = email->constructed_attachments.add(ConstructedAttachment());
            if (!attachment)
                return STEP_MERGE_ERROR;
            attachment->name = path_filename(path);
            attachment->data.take(content);
        }
        // The files are in the message as constructed attachments now; a list left here would
        // attach them a second time.
        email->attachment_files.clear();
    }

    // 7. The constructed attachments of the settings.
    if (!(identical_mode && email->has_recipients())) {
        for (int i = 0; i < constructed_attachments.count; ++i) {
            const ConstructedAttachment& setting = *constructed_attachments.at(i);
            if (setting.name.length == 0)
                continue;
            // The merge works on a copy, so the setting keeps its code for the next recipient.
            ConstructedAttachment copy = setting;
            if (!constructed_literal) {
                const bool utf8 = setting.charset.equals_cstr_i("utf-8");
                const int mode = utf8 ? UTF8_MERGE : QM_TEMPLATE_PLAIN;
                const int encoding = utf8 ? QM_OUTPUT_UTF8 : QM_OUTPUT_NONE;
                int status = merge_part(50, copy.data, mode, encoding);
                // The name is merged only after the data went well; otherwise the status of the
                // data stands.
                if (status == QM_OK || status == QM_NIXBODY)
                    status = merge_part(50, copy.name, mode, encoding);
                if (status == QM_ERROR) {
                    // The name from the setting is logged, as the merged one may be unfinished at
                    // this point.
                    log.write("\r\nAttachment name: ");
                    log.write_string(setting.name);
                    return STEP_MERGE_ERROR;
                }
                r = outcome(status, "DISREGARDED(ca)");
                if (r >= 0)
                    return r;
                // A merged name is a file name shown to the recipient, never a
                // path or more than one line.
                line_breaks_flatten(copy.name);
            }
            // Data that is blank after the merge drops the attachment without rejecting the
            // recipient, so a template can leave one out.
            if (copy.data.is_blank())
                continue;
            if (constructed_line_length > 0)
                copy.data.wrap(constructed_line_length, 3);
            if (!email->constructed_attachments.add(copy))
                return STEP_MERGE_ERROR;
        }
    }

    // 8. Bcc, with the periodic copy.
    {
        String text = bcc;
        if (copy_interval != 0) {
            // With an interval of 3 the counter runs 1, 2, 3: the third message gets the copy
            // address and the count restarts, so the sixth is next. Recipients rejected in an
            // earlier part do not advance it.
            ++copy_counter;
            if (copy_counter >= copy_interval) {
                copy_counter = 0;
                // The separator is needed only when the setting already names someone. The copy
                // address is added before the merge, so it passes through the same header step as
                // the rest.
                if (text.length > 0)
                    text.append_cstr(";");
                text.append(copy_address);
            }
        }
        r = header_part(12, text, part_needs_merge[NEEDS_BCC], "DISREGARDED(bcc)", email->bcc);
        if (r >= 0)
            return r;
    }
    // Last look for a stop: after this the recipient is counted, logged as accepted and added
    // without another poll.
    if (abort_poll())
        return STEP_STOP;

    // 9. The preview limit.
    ++built_count;
    // The count has been raised already, so with a limit of 5 the sixth message is built but ends
    // here, neither accepted nor queued.
    if (preview_mode && !identical_mode && !last_recipient_only && built_count > preview_limit) {
        preview_limit_reached = true;
        log.write("Preview Limit Exceeded\r\n");
        return STEP_NO_MORE;
    }

    // 10. Acceptance.
    if (followup) {
        String date;
        const String pattern = locale_date_pattern();
        current_followup_date.date.format(date, cstr_of(pattern));
        log.printf("accepted (%s,%s)\r\n", cstr_of(followup->name), cstr_of(date));
    } else {
        log.write("accepted\r\n");
    }
    if (log_recipient_data)
        log.write("\r\n");
    nothing_qualified = false;
    // Recipients are added only now. Each return above leaves the list as it was, so in identical
    // mode a rejected recipient does not end up in the batch message.
    if (current_address_w.length > 0)
        email->recipient_add_w(current_address_w);
    else
        email->recipient_add(address);
    email->index = message_number;
    if (!keep_duplicates) {
        String lower = address;
        EmailAddress parsed;
        if (parsed.parse(address) && parsed.address.length > 0)
            lower = parsed.address;
        lower.to_lower_ascii();
        exclusion_add(lower);
    }

    // 11. The recipient preview file.
    if (preview_file_path.length > 0) {
        MemoryStream cell;
        String wide;
        if (current_address_w.length > 0)
            wide = current_address_w;
        else
            (void)string_to_wide(address, wide, code_page);
        // The cell starts empty, so no comma is put before it and the file gets one address per
        // line.
        csv_cell_append(cell, wide);
        (void)cell.write("\r\n", 2);
        if (preview_file.is_open())
            (void)preview_file.write(cell.data.data, cell.data.length);
        // Returns ahead of the queue and of the increment below, so message_number stays the same
        // through a recipient preview.
        return STEP_BUILT;
    }

    // 12. Queueing.
    if (database_source)
        email->row_key_add(current_row_key);
    if (identical_mode) {
        // With a batch size of 100 the hundredth accepted recipient sends the message off and asks
        // for a new one. A smaller remainder is not queued here.
        if (email->recipients.count >= identical_batch_size) {
            message_queue(email, job_counter);
            new_batch_message = true;
        }
    } else if (last_recipient_only) {
        // Nothing is queued in this mode. The oldest messages are destroyed from the front until
        // two are left, so memory does not grow with the recipients.
        while (messages.size() > 2)
            messages.erase(messages.begin());
    } else if (!preview_mode) {
        message_queue(email, job_counter);
    }
    // Raised only for messages that get this far, so rejected recipients leave no gaps in "Index".
    ++message_number;
    return STEP_BUILT;
}

int SendOperation::custom_headers_merge(String& headers)
{
    const auto outcome = [this](int status) -> int {
        switch (status) {
        case QM_OK:
        case QM_NIXBODY:
            return -1;
        case QM_DISREGARD:
            rejection_record(current_address, "DISREGARDED(ch)");
            return STEP_REJECTED;
        case QM_ABORT:
            return STEP_NO_MORE;
        default:
            return STEP_MERGE_ERROR;
        }
    };
    // Line by line while every code block closes on its own line, so that a
    // merged value cannot add a header line of its own. A block that spans
    // lines makes the lines itself: the text is merged whole, and what each
    // statement writes is header text (encoded words, its CR and LF
    // blanks).
    std::vector<std::pair<int, int>> lines;
    // A first pass that only notes where the lines start and end: "A: 1\r\nB: 2" gives 0 to 4 and
    // 6 to 10. CR LF, a lone CR and a lone LF each end one line.
    for (int pos = 0; pos < headers.length;) {
        int end = pos;
        while (end < headers.length && headers.data[end] != '\r' && headers.data[end] != '\n')
            ++end;
        lines.emplace_back(pos, end);
        String line;
        line.set(headers.data + pos, end - pos);
        // The check covers every line before any is merged. One block that spans lines sends the
        // whole text to a single merge, and no code has run by then that would run twice.
        if (!code_closes_on_its_line(line))
            return outcome(merge_part(8, headers, QM_TEMPLATE_PLAIN, QM_OUTPUT_HEADER));
        pos = end;
        if (pos < headers.length && headers.data[pos] == '\r')
            ++pos;
        if (pos < headers.length && headers.data[pos] == '\n')
            ++pos;
    }
    String merged;
    for (const auto& [start, end] : lines) {
        String line;
        line.set(headers.data + start, end - start);
        // Lines without code are copied as they stand; only a merged line needs flattening.
        if (qmerge_text_has_code(line.data)) {
            const int r = outcome(merge_part(8, line, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE));
            if (r >= 0)
                return r;
            line_breaks_flatten(line);
        }
        // A line that merges to nothing is dropped. An empty line would end the header section,
        // and the headers after it would become body text.
        if (line.is_blank())
            continue;
        merged.append(line);
        merged.append_cstr("\r\n");
    }
    // The text is replaced only once all lines are merged; on an early return above, headers still
    // holds the unmerged text.
    headers.take(merged);
    return -1;
}

int SendOperation::merged_files_check(const String& address, const Vector<String>& files, const String& errors,
                                      const String& folder, const char* heading, const char* folder_name,
                                      bool ignore_errors)
{
    // Tested before the resolving errors and whatever ignore_errors says: that flag can excuse a
    // file that fails to resolve, but not one that lies elsewhere. The first such file is named in
    // the rejection.
    const String outside = file_outside_folder(files, folder);
    if (outside.length > 0) {
        String reason = String::from_cstr(heading);
        reason.append_cstr("Not inside the ");
        reason.append_cstr(folder_name);
        reason.append_cstr(": ");
        reason.append(outside);
        rejection_record(address, reason.data);
        return STEP_REJECTED;
    }
    if (errors.length > 0) {
        String reason = String::from_cstr(heading);
        reason.append(errors);
        // Ignored errors are still written to the log, on lines of their own, and the recipient
        // goes on.
        if (!ignore_errors) {
            rejection_record(address, reason.data);
            return STEP_REJECTED;
        }
        log.end_line();
        log.write_string(reason);
        log.end_line();
    }
    return -1;
}

} // namespace ostrel
