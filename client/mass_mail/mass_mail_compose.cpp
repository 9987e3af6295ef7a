// The compose window of a mass mailing: the message is written as a
// template, not merged (the engine merges it for each recipient), and on
// Send its fields go into the mailing.

#include "client/mass_mail/mass_mail_compose.h"

#include "client/compose/compose_fields.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/compose/compose_rules.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/mass_mail/mass_mail_operation.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Fills a compose window's setup, opens the window and copies the edited fields back.
// mass_mail_compose runs these steps in that order on a single ComposeWindowSetup, and only a Send
// result reaches mass_mail_compose_store, the step that writes the mailing's fields. The request
// keeps its own copy of the HTML flag and body beside the mailing's, and a later edit with
// merge_template off reads them again. The attachment list travels as one text with line breaks
// between paths, so the splitting in setup and the joining in store must agree.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

} // namespace

void mass_mail_compose_setup(ComposeRequest& request, SendOperation& op, ComposeWindowSetup& setup)
{
    // The folder may be null here; without a mailbox the template branch leaves the body and the
    // reply fields empty.
    Mailbox* mailbox = request.folder ? request.folder->mailbox : nullptr;
    setup.request = &request;
    setup.mailbox = mailbox;
    setup.title = "Compose Mass Mail";
    setup.template_index = TEMPLATE_MASS_MAIL;
    setup.send_immediately_offered = false;
    setup.encrypt_enabled = false;
    setup.fields.to_enabled = false;
    if (request.merge_template) {
        uint32_t template_flags = 0;
        // A mailbox can hold fewer templates than this index; the flags then stay 0 and the window
        // opens on the text page.
        if (mailbox && TEMPLATE_MASS_MAIL < mailbox->templates.count)
            template_flags = mailbox->templates.at(TEMPLATE_MASS_MAIL)->flags;
        setup.html = (template_flags & TEMPLATE_FLAG_HTML) != 0;
        const String body =
            mailbox ? template_version_text(mailbox->templates, TEMPLATE_MASS_MAIL, setup.html) : String();
        if (setup.html)
            setup.fields.html = body;
        else
            setup.fields.text_body = body;
        setup.fields.from = request.from;
        if (mailbox) {
            setup.fields.reply_to_check = mailbox->use_reply != 0;
            setup.fields.reply_to = mailbox->reply;
        }
    } else {
        // A prepared mailing edited again: the mailing as the engine holds it.
        setup.fields.from = op.from;
        setup.fields.to = op.to;
        setup.fields.cc = op.cc;
        setup.fields.bcc = op.bcc;
        setup.fields.subject = op.subject;
        // The mailing has no field for the check boxes, so a non-empty text stands for a checked
        // one. The confirmation address itself is not shown: store takes it again from the sender.
        setup.fields.receipt_check = op.reading_confirmation.length > 0;
        setup.fields.reply_to_check = op.reply_to.length > 0;
        setup.fields.reply_to = op.reply_to;
        setup.fields.text_body = op.text_body;
        setup.html = request.html != 0;
        // In HTML mode the request's copy of the body is used; otherwise the mailing's HTML body
        // is loaded although the text page is the one opened.
        setup.fields.html = setup.html ? request.html_body : op.html_body;
        const std::string list = cstr(op.attached_files_list);
        size_t from = 0;
        while (from < list.size()) {
            // Either character ends a piece, so "a\r\nb" yields "a", an empty piece between CR and
            // LF, and "b"; the empty one is skipped below.
            size_t end = list.find_first_of("\r\n", from);
            if (end == std::string::npos)
                end = list.size();
            const std::string path = list.substr(from, end - from);
            if (!path.empty()) {
                ComposeAttachment a;
                a.path = String::from_cstr(path.c_str());
                // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole
                // path becomes the name; "/tmp/a.pdf" gives "a.pdf".
                a.name = String::from_cstr(path.substr(path.find_last_of('/') + 1).c_str());
                setup.fields.attachments.add(a);
            }
            from = end + 1;
        }
    }
    setup.body_page = setup.html ? COMPOSE_PAGE_HTML : COMPOSE_PAGE_TEXT;
}

void mass_mail_compose_store(const ComposeWindowSetup& setup, ComposeRequest& request, SendOperation& op)
{
    const ComposeFields& f = setup.fields;
    // The sender goes first because the reading confirmation below copies op.from in its encoded
    // form. op.to is not written, as setup disables the To field.
    op.from = compose_header_text(f.from, true);
    op.cc = compose_header_text(f.cc, true);
    op.bcc = compose_header_text(f.bcc, true);
    op.subject = compose_header_text(f.subject, false);
    op.text_body = f.text_body;
    op.text_body_charset = String::from_cstr("UTF-8");
    op.html_body = f.html;
    op.html_body_charset = String::from_cstr("UTF-8");
    op.reply_to = f.reply_to_check ? compose_header_text(f.reply_to, true) : String();
    op.reading_confirmation = f.receipt_option_shown && f.receipt_check ? op.from : String();
    op.text_line_length = f.wrap_check ? f.line_length : SEND_NO_LIMIT;
    String files;
    for (int i = 0; i < f.attachments.count; ++i) {
        const ComposeAttachment* a = f.attachments.at(i);
        if (a->path.length == 0)
            continue;
        // Tests the text built so far, not the index, so a skipped first attachment leaves no
        // leading line break.
        if (files.length > 0)
            files.append_cstr("\r\n");
        files.append(a->path);
    }
    op.attached_files_list = files;
    op.zip_attachments = f.zip_check ? String::from_cstr("attachments.zip") : String();
    String headers;
    // Cleared first so that a box unchecked in this edit does not keep the value of an earlier
    // one.
    request.importance.clear();
    request.sensitivity.clear();
    // The index must be 0 to 2 before it reaches the table; -1 or 3 adds no header line, just like
    // an unchecked box.
    if (f.importance_check && f.importance >= 0 && f.importance < 3) {
        request.importance = String::from_cstr(compose_importance_entries[f.importance]);
        headers.append_cstr("Importance: ");
        headers.append(request.importance);
        headers.append_cstr("\r\n");
    }
    if (f.sensitivity_check && f.sensitivity >= 0 && f.sensitivity < 3) {
        request.sensitivity = String::from_cstr(compose_sensitivity_entries[f.sensitivity]);
        headers.append_cstr("Sensitivity: ");
        headers.append(request.sensitivity);
        headers.append_cstr("\r\n");
    }
    // Replaces the old header text instead of extending it, so editing again does not repeat the
    // lines.
    op.custom_headers = headers;
    request.html = setup.html ? 1 : 0;
    request.html_body = f.html;
}

bool mass_mail_compose(ComposeRequest& request)
{
    if (request.mode != COMPOSE_MODE_MASS_MAIL || !request.mailing || !request.folder)
        return false;
    SendOperation& op = *request.mailing;
    ComposeWindowSetup setup;
    mass_mail_compose_setup(request, op, setup);
    // Any other result leaves before the store step and reports false, the same answer as for a
    // request that is no mass mailing.
    if (compose_open(setup) != COMPOSE_OPEN_SEND)
        return false;
    mass_mail_compose_store(setup, request, op);
    return true;
}

void mass_mail_compose_install() { (void)compose_mass_mail_hook_set(mass_mail_compose); }

} // namespace ostrel
