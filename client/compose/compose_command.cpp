// The compose command: one request prepared into the compose window's
// fields (sender mailbox, template, recipients, merged body, the answered
// message's images and parts), the window run, and the message it sends
// queued in the Outbox, written back in place (Recompose) or handed to the
// mass-mail engine.

#include "client/compose/compose_command.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/compose/compose_fields.h"
#include "client/compose/compose_images.h"
#include "client/compose/compose_merge.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_rules.h"
#include "client/compose/compose_text.h"
#include "client/compose/email_file_open.h"
#include "client/compose/email_build.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/main_string_messages.h"
#include "client/main_timer.h"
#include "client/script/compose_script.h"
#include "client/send_animation.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"
#include "message/kx_mime_types.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "window/kx_message_box.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// The Content-Type a forwarded part keeps: none (the type its name's
// extension gives) when the extension is known; otherwise the type the
// source message gave the part, so that a document of a kind the table
// lacks does not go out as bytes of no kind. A type that is not plain
// type/subtype text is not taken.
String forward_content_type(const String& name, const String& source_type)
{
    // The text after the last dot counts as an extension only when that dot follows the last
    // slash. "report.pdf" looks up "pdf", while in "notes.v2/readme" the dot sits at 5 and the
    // slash at 8, so the name has no extension and the source type is considered instead.
    std::string n = std_of(name);
    const size_t dot = n.rfind('.');
    const size_t slash = n.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        kx::mime_type_of_extension(String::from_cstr(n.substr(dot + 1).c_str())))
        return String();
    // The comparison below is exact, so the type is lowered first. An empty type, a malformed one
    // and application/octet-stream all give an empty string, the same answer as for a known
    // extension.
    String type = source_type;
    type.to_lower_ascii();
    if (type.length <= 0 || !kx::is_mime_type_syntax(type.data) || type.equals_cstr("application/octet-stream"))
        return String();
    return type;
}

// Stands in until compose_open_set installs a window. Since compose goes on only after
// COMPOSE_OPEN_SEND, a request that needs a window then ends with nothing queued or written.
int open_none(ComposeWindowSetup&) { return COMPOSE_OPEN_CANCEL; }
ComposeOpenFn g_open = open_none;

// With no chooser installed the choice is accepted as offered: the mailbox of the request's folder
// and the template index of its mode.
bool choose_offered(ComposeTemplateChoice&) { return true; }
ComposeTemplateChooseFn g_choose = choose_offered;

const KXAB_Contact* contact_none() { return nullptr; }
ComposeContactFn g_contact = contact_none;

void box_default(const char* title, const char* text)
{
    // Without a command host the box is shown with no owner window, so errors raised outside the
    // main window still appear.
    CommandHost* host = command_host();
    message_box(title, text, MESSAGE_BOX_ERROR, host ? host->command_window() : nullptr, nullptr);
}
ComposeBoxFn g_box = box_default;

String clipboard_default()
{
    // A failed read is turned into an empty string, so callers need not tell an unreadable
    // clipboard from an empty one.
    String w;
    if (!clipboard_get_text_w(w))
        w.clear();
    return w;
}
ComposeClipboardFn g_clipboard = clipboard_default;

// A String may hold a null data pointer, which must not reach a "%s" format or a function that
// expects C text, so null becomes "".
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Picks the mailbox named by the DefaultInbox setting, or the first one when the setting matches
// no name or there are no settings. Null comes back only when the client has no mailboxes.
Mailbox* default_mailbox()
{
    EmailClient& c = email_client();
    if (c.mailboxes.count == 0)
        return nullptr;
    const String name = c.settings ? c.settings->text("DefaultInbox") : String();
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailboxes.at(i)->name.equals(name))
            return c.mailboxes.at(i);
    return c.mailboxes.at(0);
}

// Accepts null so that callers can pass default_mailbox() straight in. One null test on the result
// then covers both a missing mailbox and a mailbox without folders.
MailboxControl* first_pane(Mailbox* m) { return m && m->folders.count > 0 ? m->folders.at(0) : nullptr; }

// Whether folder is f or one of its sub-folders, found by walking down from
// f: the pointer is only compared, never read.
bool folder_within(const MailboxControl* f, const MailboxControl* folder)
{
    // The test for identity comes before the descent, so f itself counts as within f. f and its
    // sub-folders are read, so f must be a live folder; folder is the one that may be gone.
    if (f == folder)
        return true;
    for (int i = 0; i < f->subfolders.count; ++i)
        if (folder_within(f->subfolders.at(i), folder))
            return true;
    return false;
}

// The folder still belongs to a mailbox of the client: the pane the
// request names may have gone while the window ran.
bool folder_live(const MailboxControl* folder)
{
    EmailClient& c = email_client();
    // A null folder stops the loop before its first pass and answers false, so callers need no
    // null test of their own before asking.
    for (int i = 0; folder && i < c.mailboxes.count; ++i) {
        const Mailbox* m = c.mailboxes.at(i);
        for (int k = 0; k < m->folders.count; ++k)
            if (folder_within(m->folders.at(k), folder))
                return true;
    }
    return false;
}

String utf8_of_w(const String& w)
{
    String out;
    (void)wide_string_to_multibyte(w, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// A header value decoded for display in an editable field (UTF-8).
String header_utf8(const CrackedEmail& m, const char* name)
{
    String w = m.header_get_decoded(name);
    return utf8_of_w(w);
}

// The request keeps its addresses and subject as header text, so wide text is turned into RFC 2047
// encoded words before it is stored there.
String encoded_w(const String& w)
{
    String out;
    rfc2047_encode(w, out);
    return out;
}

bool setting_checked(const char* key)
{
    // Missing settings read as unchecked here, and as empty text in setting_text.
    EmailClient& c = email_client();
    return c.settings && c.settings->checked(key);
}

String setting_text(const char* key)
{
    EmailClient& c = email_client();
    return c.settings ? c.settings->text(key) : String();
}

// Loads a stored message into the fields: its headers as text, its bodies
// and its attachments (the names only shown; the bytes kept in the row).
void message_load(const String& text, ComposeWindowSetup& setup)
{
    // The result of the parse is ignored on purpose of the flow: a message that does not parse
    // cleanly still fills the window with whatever was read from it.
    CrackedEmail m;
    (void)m.crack(text);
    ComposeFields& f = setup.fields;
    f.from = header_utf8(m, "From");
    f.to = header_utf8(m, "To");
    f.cc = header_utf8(m, "CC");
    f.bcc = header_utf8(m, "BCC");
    f.subject = header_utf8(m, "Subject");
    f.reply_to = header_utf8(m, "Reply-To");
    // A stored message has no separate flag for this box, so it is ticked exactly when the message
    // carries a Reply-To value.
    f.reply_to_check = f.reply_to.length > 0;
    (void)m.text_get_utf8(f.text_body);
    // Both bodies are loaded when both exist, and the presence of HTML decides which page is
    // shown. Without HTML the setup keeps its initial page.
    String html;
    if (m.html_get(&html)) {
        f.html = html;
        setup.html = true;
        setup.body_page = COMPOSE_PAGE_HTML;
    }
    for (int i = 0; i < m.attachments.count; ++i) {
        CrackedEmailSection* s = *m.attachments.at(i);
        // The two body parts are already in text_body and html. Adding them here as well would
        // send each body a second time as an attachment.
        if (!s || s == m.html_part || s == m.text_part)
            continue;
        // Decoding has to come first, because s->decoded is copied into the attachment a few lines
        // below.
        s->body_decode();
        ComposeAttachment a;
        a.name = s->name.length > 0 ? s->name : String::from_cstr("attachment");
        a.data = s->decoded;
        String id = s->header_get("Content-ID");
        // The id is kept without its angle brackets: "<img1>" becomes "img1". The size test comes
        // first because front() and back() must not be called on an empty string.
        std::string v = trimmed(std_of(id));
        if (v.size() >= 2 && v.front() == '<' && v.back() == '>')
            v = v.substr(1, v.size() - 2);
        a.content_id = String::from_cstr(v.c_str());
        a.embedded = s->in_related;
        f.attachments.add(a);
    }
}

// The built message handed on after Send (steps 21 and 22).
bool message_finish(ComposeRequest& request, ComposeWindowSetup& setup, int template_index)
{
    // Builds the message from the fields the window left behind, then sends it one of three ways:
    // over the stored file, into the Outbox as a recomposed message, or into the Outbox as a new
    // one. The headers added here go in before compose_email_build runs on the same Email.
    Email email;
    if (setup.encrypt_enabled && setup.encrypt_message)
        email.header_add("X-Ostrel-Encrypt", String::from_cstr("1"));
    // Stored messages arrive with template_index -1, so recomposing or editing a file adds no
    // reply headers here. request.source is read again at this point and must therefore outlive
    // the window run.
    if (template_index == TEMPLATE_REPLY && request.source) {
        const String id = request.source->header_get("Message-ID");
        if (trimmed(std_of(id)).size() > 0)
            email.header_add("In-Reply-To", String::from_cstr(trimmed(std_of(id)).c_str()));
        // References are worked out and tested separately from Message-ID, so either header can be
        // present without the other.
        const String references = compose_reply_references(*request.source);
        if (references.length > 0)
            email.references_set(references);
    }
    // A failed build is reported under the window's title and ends the command before anything is
    // queued or written.
    String error;
    if (!compose_email_build(setup.fields, email, 0, error)) {
        compose_box(setup.title, cstr(error));
        return false;
    }
    // A copy is taken because the encryption and queue calls below receive the text by non-const
    // reference.
    String text = email.mime;
    Mailbox* mailbox = request.folder ? request.folder->mailbox : nullptr;
    if (request.mode == COMPOSE_MODE_RECOMPOSE) {
        if (!folder_live(request.folder))
            return false;
        // The folder's kind decides the outcome. For some kinds the message joins the Outbox as a
        // new one; for the others the file is replaced in place, and in this mode request.from
        // holds that file's path, not a sender address.
        if (!compose_recompose_queues_new(request.folder->kind)) {
            // A message kept encrypted on disk stays so.
            if (mailbox && mailbox->use_encryption)
                (void)mailbox->message_text_encrypt(text);
            // Replaced whole: a failure or a stop midway leaves the stored
            // message as it was.
            const int code = file_replace_atomic(cstr(request.from), text.data, text.length);
            if (code != 0) {
                String message;
                message.format("Failed to save file \"%s\"\r\n\r\n%s", cstr(request.from), file_error_text(code));
                compose_box("Recompose", cstr(message));
                return true;
            }
            // The pane is told only after the replacement succeeded, since a failed write leaves
            // nothing new to show.
            client_ui().folder_changed(request.folder);
            return true;
        }
        // send_now is false here, matching compose, which does not offer Send Immediately for
        // Recompose.
        return compose_outbox_queue(mailbox, text, nullptr, false);
    }
    if (request.mode == COMPOSE_MODE_EDIT_FILE) {
        // The sender is the mailbox whose address is the From field's.
        EmailAddress from;
        if (from.parse(setup.fields.from) && from.address.length > 0) {
            EmailClient& c = email_client();
            // Once match is the current mailbox, the last condition stops any later one from
            // replacing it. If A, B and C share the address and B is current, A is taken, then B,
            // and C is skipped. If B does not match, A is taken and then C.
            Mailbox* match = nullptr;
            for (int i = 0; i < c.mailboxes.count; ++i) {
                EmailAddress own;
                Mailbox* m = c.mailboxes.at(i);
                // The current mailbox wins when it matches, else the last
                // that does.
                if (own.parse(m->email) && own.address.equals_i(from.address) && match != mailbox)
                    match = m;
            }
            // When no mailbox has the From address, or the field does not parse, the mailbox of
            // the request's folder stays the sender.
            if (match)
                mailbox = match;
        }
    }
    const bool send_now = setup.send_immediately;
    if (mailbox)
        (void)send_animation(mailbox);
    // Under delay mode 2 the mailbox notes the time of this message. A message sent immediately
    // leaves the tick as it was.
    if (mailbox && !send_now && mailbox->send_delay_mode == 2)
        mailbox->last_send_tick = client_ui().now();
    // The list of sent files is handed over only for a run without a window; compose_forward then
    // passes request.sent_files on to its caller.
    return compose_outbox_queue(mailbox, text, (request.flags & COMPOSE_FLAG_NO_WINDOW) ? &request.sent_files : nullptr,
                                send_now);
}

} // namespace

// Null stands for the built-in default in both directions: passing null restores open_none, and
// null is returned when open_none was in place. A caller can therefore save the result and pass it
// back later to undo its change. The four setters below keep the same rule.
ComposeOpenFn compose_open_set(ComposeOpenFn fn)
{
    const ComposeOpenFn before = g_open;
    g_open = fn ? fn : open_none;
    return before == open_none ? nullptr : before;
}

int compose_open(ComposeWindowSetup& setup) { return g_open(setup); }

ComposeTemplateChooseFn compose_template_choose_set(ComposeTemplateChooseFn fn)
{
    const ComposeTemplateChooseFn before = g_choose;
    g_choose = fn ? fn : choose_offered;
    return before == choose_offered ? nullptr : before;
}

ComposeContactFn compose_contact_selected_set(ComposeContactFn fn)
{
    const ComposeContactFn before = g_contact;
    g_contact = fn ? fn : contact_none;
    return before == contact_none ? nullptr : before;
}

// The result may be null, both by default and from an installed function, so callers test it or
// pass it to code that accepts null.
const KXAB_Contact* compose_contact_selected() { return g_contact(); }

ComposeBoxFn compose_box_set(ComposeBoxFn fn)
{
    const ComposeBoxFn before = g_box;
    g_box = fn ? fn : box_default;
    return before == box_default ? nullptr : before;
}

void compose_box(const char* title, const char* text) { g_box(title, text); }

ComposeClipboardFn compose_clipboard_set(ComposeClipboardFn fn)
{
    const ComposeClipboardFn before = g_clipboard;
    g_clipboard = fn ? fn : clipboard_default;
    return before == clipboard_default ? nullptr : before;
}

bool compose_outbox_queue(Mailbox* mailbox, String& text, String* sent_list, bool send_now)
{
    // A sender may be missing, because message_finish passes on whatever mailbox it ended with.
    // Nothing is queued in that case.
    if (!mailbox)
        return false;
    // The names are collected in a local list and copied only after the add succeeded, so a
    // failure leaves sent_list unchanged.
    Vector<String, false> list;
    if (!mailbox_outbox_add(mailbox, text, sent_list ? &list : nullptr, send_now ? 2 : 0))
        return false;
    for (int i = 0; sent_list && i < list.count; ++i)
        compose_sent_list_add(*sent_list, *list.at(i));
    return true;
}

// Runs one request from start to finish: choose the template and mailbox, fill the setup from a
// stored file or a merged template, run the window, then pass the result to message_finish. The
// request is changed on the way (folder, from, to, cc, subject, html), so callers should fill a
// new one for each call. False covers a refusal, a cancelled window and a failure alike.
bool EmailClient::compose(ComposeRequest& request)
{
    // 1. Guards.
    if (!running || closing || !folder_live(request.folder) || !request.folder->mailbox)
        return false;
    // The mode's entry supplies the window title and the starting template, so a mode without an
    // entry cannot go on.
    const ComposeModeInfo* info = compose_mode_find(request.mode);
    if (!info)
        return false;
    // 2. A compose is written from a mailbox: the Settings branch makes
    // way for the mailboxes.
    if (client_ui().settings_shown())
        client_ui().mailboxes_select();
    // A mass mailing leaves here, before any setup is made; none of the steps below apply to it.
    if (request.mode == COMPOSE_MODE_MASS_MAIL)
        return compose_mass_mail(request);
    // For these two modes the content comes from the file named by request.from, so the template
    // choice, the recipients step and the merge are all skipped.
    const bool stored = request.mode == COMPOSE_MODE_RECOMPOSE || request.mode == COMPOSE_MODE_EDIT_FILE;

    ComposeWindowSetup setup;
    // The setup keeps a pointer to the caller's request, which must stay alive until the window
    // and message_finish are done.
    setup.request = &request;
    setup.title = info->title;
    setup.send_immediately_offered = request.mode != COMPOSE_MODE_RECOMPOSE;
    setup.fields.receipt_check = reading_confirmation_default();
    setup.fields.dsn_check = dsn_request_default();
    int template_index = info->template_index;

    // 4. The template choice.
    ComposeFormatChoice format;
    bool prefers_text = request.prefers_text != 0;
    // Read once, before any window opens, so that the format choice, the recipient and the merge
    // all work with the same contact.
    const KXAB_Contact* contact = compose_contact_selected();
    if (!stored) {
        request.html = 0;
        if (request.choose_template) {
            ComposeTemplateChoice choice;
            choice.mailbox = request.folder->mailbox;
            choice.template_index = template_index;
            // A mailbox without folders is refused as well, because the request is about to move
            // to the chosen mailbox's first folder.
            if (!g_choose(choice) || !choice.mailbox || !first_pane(choice.mailbox))
                return false;
            template_index = choice.template_index;
            // Folder and sender move together. The later steps take the mailbox from
            // request.folder, so changing only the address would use the wrong templates and the
            // wrong Outbox.
            if (choice.mailbox != request.folder->mailbox) {
                request.folder = first_pane(choice.mailbox);
                request.from = choice.mailbox->email;
            }
            ComposeContactAddress contact_info;
            if (contact)
                compose_contact_address(contact, COMPOSE_CONTACT_EMAIL, contact_info);
            compose_format_choose(format, choice.format, template_index, contact_info.prefers_text, prefers_text);
            if (format.chosen && format.html)
                request.html = 1;
            // The user may have picked a template that the request was not filled for, so the
            // fields that depend on the answered message are set again. Reply and Confirm set
            // recipient and subject; Forward sets only the subject and leaves the recipient as it
            // was.
            CrackedEmail* source = request.source;
            if (source && template_index == TEMPLATE_REPLY) {
                request.to = encoded_w(source->reply_address_get());
                request.subject = encoded_w(source->reply_subject());
            } else if (source && template_index == TEMPLATE_FORWARD) {
                request.subject = encoded_w(source->forward_subject());
            } else if (source && template_index == TEMPLATE_CONFIRM) {
                request.to = encoded_w(source->header_get_decoded("Disposition-Notification-To"));
                request.subject = encoded_w(source->confirm_subject());
            }
            if (template_index == TEMPLATE_REPORT_PHISHING) {
                // Only empty fields are filled, so a recipient or subject already in the request
                // wins over the setting and the fixed text.
                if (request.to.length == 0)
                    request.to = setting_text("PhishAddress");
                if (request.subject.length == 0)
                    request.subject = String::from_cstr("Phishing Attempt");
            } else if (template_index == TEMPLATE_CONTACT && request.to.length == 0 && contact) {
                request.to = encoded_w(contact->field_get_w(contact_field_find("Email")));
            }
        }
    }
    // Read after the template choice, which may have moved the request to another mailbox.
    Mailbox* mailbox = request.folder->mailbox;
    setup.mailbox = mailbox;
    // The -1 tells message_finish that no template was used, which keeps reply headers off a
    // stored message.
    setup.template_index = stored ? -1 : template_index;

    // 5. The mailbox's rules. A locked mailbox composes nothing until the
    // user unlocks it from its branch.
    setup.encrypt_enabled = mailbox->smime_used != 0;
    if (mailbox->mailbox_state() == MAILBOX_LOCKED)
        return false;

    // Declared at this level, outside the branches, because setup points to it and must be able to
    // do so through the window run and the building of the message.
    ComposeTempFiles images;
    setup.images = &images;
    if (stored) {
        String text;
        // Zero means the text was read. Code 14 gets its own wording for a failed decryption;
        // other codes are described by file_error_text.
        const int error = mailbox->message_file_read(cstr(request.from), text);
        if (error != 0) {
            const String why = String::from_cstr(error == 14 ? "The message could not be decrypted." : file_error_text(error));
            String message;
            message.format("Failed to open the file \"%s\"\r\n\r\n%s", cstr(request.from), cstr(why));
            compose_box(info->title, cstr(message));
            return false;
        }
        message_load(text, setup);
        if (request.mode == COMPOSE_MODE_EDIT_FILE && setup.body_page == COMPOSE_PAGE_HTML)
            setup.body_page = COMPOSE_PAGE_HTML_SECOND;
    } else {
        // 6. Recipients.
        ComposeRecipients recipients;
        // The clipboard is looked at only when the recipient is blank, and a recipient of nothing
        // but spaces counts as blank.
        const String clipboard_w = trimmed(std_of(request.to)).empty() ? g_clipboard() : String();
        compose_recipients_apply(request.to, request.cc, request.from, request.subject, clipboard_w,
                                 (request.flags & COMPOSE_FLAG_MAILTO) != 0, recipients);
        // This comes after the template choice and overrides it, so an HTML format picked there
        // does not survive a request that has to be plain.
        if (recipients.force_plain) {
            format.chosen = true;
            format.html = false;
            request.html = 0;
        }
        setup.fields.from = recipients.from;
        setup.fields.subject = recipients.subject;
        setup.fields.to = recipients.to;
        setup.fields.cc = recipients.cc;
        setup.fields.reply_to_check = mailbox->use_reply != 0;
        setup.fields.reply_to = mailbox->reply;
        // The recipients are written back because the merge below takes them from the request, and
        // must see the same values as the window's fields.
        request.to = recipients.to;
        request.cc = recipients.cc;

        // 7-11. The body.
        bool html = false;
        String body;
        // A body that came with the recipients is used as it stands: no template is merged, and
        // the message stays plain text because html is still false.
        if (recipients.has_body) {
            body = recipients.body;
        } else {
            // The index may be -1 or lie past the end of this mailbox's templates, for example
            // when the mailbox has fewer of them. The flags then stay 0 and the template is not
            // read.
            uint32_t template_flags = 0;
            if (template_index >= 0 && template_index < mailbox->templates.count)
                template_flags = mailbox->templates.at(template_index)->flags;
            html = compose_body_is_html(format, template_flags, prefers_text);
            ComposeInterpreter interp;
            ComposeMergeInput in;
            in.mailbox = mailbox;
            in.template_index = template_index;
            in.html = html;
            in.contact_variables = request.contact_variables != 0;
            in.template_text = template_version_text(mailbox->templates, template_index, html);
            in.from = setup.fields.from;
            in.to = request.to;
            in.subject = setup.fields.subject;
            // The merge needs the clipboard whatever the recipient was, so it is read here on its
            // own and converted from wide text to UTF-8.
            in.clipboard = utf8_of_w(g_clipboard());
            in.contact = contact;
            in.source = request.source;
            in.source_mime = request.source_mime;
            ComposeMergeResult out;
            compose_template_merge(interp, in, out);
            compose_context_clear();
            body = out.text;
            // A failed merge does not stop the command. The flag and the error text travel in the
            // setup, next to whatever text the merge produced.
            setup.caret = out.caret;
            setup.merge_failed = out.failed;
            setup.merge_error = out.error;
        }
        request.html = html ? 1 : 0;
        setup.html = html;
        setup.body_page = html ? COMPOSE_PAGE_HTML : COMPOSE_PAGE_TEXT;
        // A new message gets one body, HTML or text, while message_load may fill both.
        if (html)
            setup.fields.html = body;
        else
            setup.fields.text_body = body;

        // 13. The mailbox's standard attachments, then the answered
        // message's images and, forwarding, its parts.
        if (mailbox->attachments.length > 0 && compose_standard_attachments_wanted(*info, template_index, *mailbox)) {
            // The mailbox stores a file specification rather than a list, so it is resolved
            // against the mailbox's own folder and may give several files or none.
            Vector<String> files;
            file_spec_resolve(cstr(mailbox->attachments), files, mailbox->folder_absolute(), nullptr, nullptr,
                              SPEC_QUIET_MISSING | SPEC_NO_LINE_NUMBERS);
            for (int i = 0; i < files.count; ++i) {
                const std::string path = std_of(*files.at(i));
                ComposeAttachment a;
                // With no slash in the path, find_last_of gives npos, and adding 1 wraps to 0, so
                // the whole path becomes the name. "docs/terms.pdf" gives "terms.pdf", and
                // "terms.pdf" stays as it is. Only the path is stored; the content is not read
                // here.
                a.name = String::from_cstr(path.substr(path.find_last_of('/') + 1).c_str());
                a.path = *files.at(i);
                setup.fields.attachments.add(a);
            }
        }
        if (request.source && (template_index == TEMPLATE_REPLY || template_index == TEMPLATE_FORWARD)) {
            // A reply needs only the image table for the quoted body. It passes null for the
            // parts, so the list stays empty and the loop below adds nothing; a forward collects
            // both.
            ComposeImageTable table;
            Vector<ComposeForwardPart, false> parts;
            (void)compose_source_parts_collect(*request.source, table,
                                               template_index == TEMPLATE_FORWARD ? &parts : nullptr);
            for (int i = 0; i < parts.count; ++i) {
                const ComposeForwardPart* p = parts.at(i);
                ComposeAttachment a;
                a.name = utf8_of_w(p->name_w);
                a.data = p->data;
                a.content_id = p->content_id;
                a.embedded = p->inline_part;
                // The type is worked out from the converted UTF-8 name, so a.name must be set
                // before this call.
                a.content_type = forward_content_type(a.name, p->content_type);
                setup.fields.attachments.add(a);
            }
            // This rewrites setup.fields.html, so it has to follow the step that stored the merged
            // body there. A plain body skips it.
            if (html && html_inline_images_localize(setup.fields.html, table, images) > 0) {
                // The copies go out as the message's own pictures, never
                // as references to files on this computer.
                for (int i = 0; i < images.paths.count; ++i) {
                    (void)setup.fields.inserted_pictures.append(*images.paths.at(i));
                    // Each path is followed by a line break, so the field holds one path a line,
                    // the last one included.
                    setup.fields.inserted_pictures.append_cstr("\n");
                }
            }
        }
    }

    // 17. Send Immediately.
    setup.send_immediately = mailbox->send_delay_mode == 1 && request.mode != COMPOSE_MODE_EDIT_FILE;

    // 18. Running.
    if (!(request.flags & COMPOSE_FLAG_NO_WINDOW)) {
        // Any answer but COMPOSE_OPEN_SEND ends the command here, before the remembered receipt
        // choices are touched. A cancelled window therefore does not change the next message's
        // defaults.
        if (compose_open(setup) != COMPOSE_OPEN_SEND)
            return false;
        // 19. The choices that "as last chosen" reuses.
        rcr_last = setup.fields.receipt_option_shown && setup.fields.receipt_check ? 1 : 0;
        dsn_last = setup.fields.dsn_check ? 1 : 0;
    }
    // This test has to come before message_finish, which reads request.folder->mailbox straight
    // away.
    if (!folder_live(request.folder))
        return false;
    return message_finish(request, setup, setup.template_index);
}

// --- The entry points ---

namespace {

// Shared by the entry points that start from no particular folder. A pane exists only if the
// mailbox does, so m may be read once pane has been tested.
bool compose_default(int mode, const String& to, bool prefers_text, uint32_t flags)
{
    Mailbox* m = default_mailbox();
    MailboxControl* pane = first_pane(m);
    if (!pane) {
        compose_box("Error", "A new mailbox must first be created.");
        return false;
    }
    ComposeRequest request;
    request.mode = mode;
    request.folder = pane;
    request.from = m->email;
    request.to = to;
    request.prefers_text = prefers_text ? 1 : 0;
    request.flags = flags;
    return email_client().compose(request);
}

} // namespace

bool compose_with_default_mailbox(int mode, const String& to, bool prefers_text)
{
    // No flags are passed, so mailto parameters inside the address are not asked for.
    return compose_default(mode, to, prefers_text, 0);
}

// The only way in whose address text may carry mailto parameters.
bool compose_to_address_text(const String& text)
{
    return compose_default(COMPOSE_MODE_NEW, compose_address_text_unescape(text), false, COMPOSE_FLAG_MAILTO);
}

// Without a selected contact, or with another target, this stays a plain new message with a
// template choice and an empty recipient.
bool compose_command(int address_field, int target)
{
    ComposeRequest request;
    request.mode = COMPOSE_MODE_NEW;
    request.choose_template = 1;
    const KXAB_Contact* contact = compose_contact_selected();
    if (contact && (target == 1 || target == 2)) {
        const int field = contact_field_find(address_field == 2 ? "Email2" : "Email");
        request.to = encoded_w(contact->field_get_w(field));
        // The recipient is already set from the chosen field; this call is made for the contact's
        // plain text preference.
        ComposeContactAddress info;
        compose_contact_address(contact, COMPOSE_CONTACT_EMAIL, info);
        request.prefers_text = info.prefers_text ? 1 : 0;
        request.mode = COMPOSE_MODE_CONTACT;
        request.contact_variables = 1;
    }
    CommandHost* host = command_host();
    MailboxControl* pane = host ? host->folder_current() : nullptr;
    // The current pane is preferred. The default mailbox is used when there is no host, no pane,
    // or a pane that belongs to no mailbox.
    if (!pane || !pane->mailbox)
        pane = first_pane(default_mailbox());
    if (!pane) {
        compose_box("Error", "A new mailbox must first be created.");
        return false;
    }
    request.folder = pane;
    request.from = pane->mailbox->email;
    return email_client().compose(request);
}

bool compose_to_contact(int command)
{
    ComposeContactAddress out;
    // There are three outcomes: an error text to show, nothing to compose and no message, or a
    // mode and recipient to compose with. The error is tested first so that it is not lost as a
    // silent false.
    compose_contact_address(compose_contact_selected(), command, out);
    if (out.error) {
        compose_box("Compose/Contact", out.error);
        return false;
    }
    if (!out.compose)
        return false;
    return compose_with_default_mailbox(out.mode, out.to, out.prefers_text);
}

bool compose_from_folder_with_message(MailboxControl* pane, CrackedEmail* shown)
{
    if (!pane || !pane->mailbox)
        return false;
    ComposeRequest request;
    request.mode = COMPOSE_MODE_FROM_TEMPLATE;
    request.choose_template = 1;
    request.folder = pane;
    // shown may be null; compose tests the source before it uses it, and the templates that need
    // one then leave recipient and subject alone.
    request.source = shown;
    request.from = pane->mailbox->email;
    return email_client().compose(request);
}

bool compose_from_folder(MailboxControl* pane, const String& from, bool shift)
{
    // With Shift the from argument goes unused, since the other function takes the address of the
    // pane's mailbox, and no source message is passed.
    if (shift)
        return compose_from_folder_with_message(pane, nullptr);
    ComposeRequest request;
    request.mode = COMPOSE_MODE_NEW;
    request.folder = pane;
    request.from = from;
    return email_client().compose(request);
}

bool compose_folder_live(const MailboxControl* folder) { return folder_live(folder); }

bool compose_reply(MailboxControl* pane, CrackedEmail& message, const String& from, const String& cc,
                   const String& message_text)
{
    ComposeRequest request;
    compose_reply_request_fill(request, pane, message, from, cc, message_text, setting_checked("TextReply"));
    return email_client().compose(request);
}

bool compose_forward(MailboxControl* pane, CrackedEmail& message, const String& from, const String& to,
                     uint32_t flags, String* sent_list, const String& message_text)
{
    ComposeRequest request;
    compose_forward_request_fill(request, pane, message, from, to, flags, message_text);
    const bool done = email_client().compose(request);
    // compose hands request.sent_files to the queue only in a run without a window, so after a
    // window run it adds no names for the caller.
    if (sent_list)
        compose_sent_list_add(*sent_list, request.sent_files);
    return done;
}

bool compose_forward_text(const String& message, const String& recipient, const String& sender)
{
    EmailClient& c = email_client();
    Mailbox* mailbox = nullptr;
    EmailAddress wanted;
    // The first mailbox with a matching address ends the search. A sender that does not parse, or
    // that matches none, falls through to the default mailbox.
    if (wanted.parse(sender) && wanted.address.length > 0)
        for (int i = 0; i < c.mailboxes.count && !mailbox; ++i) {
            EmailAddress own;
            if (own.parse(c.mailboxes.at(i)->email) && own.address.equals_i(wanted.address))
                mailbox = c.mailboxes.at(i);
        }
    if (!mailbox)
        mailbox = default_mailbox();
    MailboxControl* pane = first_pane(mailbox);
    if (!pane)
        return false;
    // The request works with this local object as its source, so it has to live until
    // compose_forward returns. Text that does not parse is refused here, while message_load
    // accepts it.
    CrackedEmail source;
    if (!source.crack(message))
        return false;
    return compose_forward(pane, source, sender, recipient, 0, nullptr, message);
}

bool compose_reading_confirmation(MailboxControl* pane, CrackedEmail& message, const String& from)
{
    ComposeRequest request;
    if (!compose_confirmation_request_fill(request, pane, message, from))
        return false;
    return email_client().compose(request);
}

bool compose_phishing_report(MailboxControl* pane, CrackedEmail& message, const String& message_text,
                             const String& from)
{
    ComposeRequest request;
    compose_phishing_request_fill(request, pane, message, message_text, from, setting_text("PhishAddress"));
    return email_client().compose(request);
}

bool mailbox_phishing_report(MailboxControl* pane, CrackedEmail* shown, const String& message_text)
{
    // A missing pane fails silently, but a missing message is something the user can put right, so
    // that case gets a box.
    if (!pane || !pane->mailbox)
        return false;
    if (!shown) {
        compose_box("Error", "Please select an email first.");
        return false;
    }
    return compose_phishing_report(pane, *shown, message_text, pane->mailbox->email);
}

bool compose_recompose(MailboxControl* pane, const String& path)
{
    ComposeRequest request;
    request.mode = COMPOSE_MODE_RECOMPOSE;
    request.folder = pane;
    // In this mode from carries the path of the stored file, which compose reads and
    // message_finish may later replace.
    request.from = path;
    return email_client().compose(request);
}

bool email_file_edit(const String& path)
{
    // The default mailbox is only a starting point: it is used to read the file, and
    // message_finish then looks for the mailbox whose address is in the From field.
    MailboxControl* pane = first_pane(default_mailbox());
    if (!pane) {
        compose_box("Error", "A new mailbox must first be created.");
        return false;
    }
    ComposeRequest request;
    request.mode = COMPOSE_MODE_EDIT_FILE;
    request.folder = pane;
    request.from = path;
    return email_client().compose(request);
}

// --- The commands ---

namespace {

// The empty recipient makes compose hand the clipboard text to the recipients step.
void on_compose(int32_t, int32_t) { (void)compose_to_address_text(String()); }
void on_compose_template(int32_t, int32_t) { (void)compose_command(1, 1); }
void on_compose_email2_template(int32_t, int32_t) { (void)compose_command(2, 1); }
void on_compose_contact_template(int32_t, int32_t) { (void)compose_command(1, 2); }
// One handler serves three command ids; the id is passed on because it selects which of the
// contact's addresses is used.
void on_compose_to_contact(int32_t id, int32_t) { (void)compose_to_contact(id); }
void on_open_email_file(int32_t, int32_t) { (void)email_file_open(); }
void on_folder_compose(int32_t, int32_t)
{
    CommandHost* host = command_host();
    MailboxControl* pane = host ? host->folder_current() : nullptr;
    if (!pane || !pane->mailbox) {
        pane = first_pane(default_mailbox());
        if (!pane) {
            compose_box("Error", "A new mailbox must first be created.");
            return;
        }
    }
    (void)compose_from_folder(pane, pane->mailbox->email, shift_key_down());
}

// The handler that was in place before ours. Messages other than the two handled below are passed
// to it, so installing this one does not cut it off.
StringMessageFn g_string_before = nullptr;

void on_string_message(uint32_t command, const String& text)
{
    if (command == STRING_MESSAGE_COMPOSE_TO)
        (void)compose_to_address_text(text);
    else if (command == STRING_MESSAGE_EMAIL_OPEN)
        (void)email_file_edit(text);
    else if (g_string_before)
        g_string_before(command, text);
}

} // namespace

void compose_commands_install()
{
    struct Own {
        int32_t id;
        CommandHandler fn;
    };
    static const Own own[] = {
        {16410, on_compose},
        {16446, on_compose_to_contact},
        {16462, on_compose_email2_template},
        {16465, on_compose_contact_template},
        {16489, on_compose_template},
        {16503, on_compose_to_contact},
        {16547, on_folder_compose},
        {16565, on_compose_to_contact},
        {16466, on_open_email_file},
    };
    for (const Own& o : own)
        (void)command_handler_set(o.id, o.fn);
    // If the installer runs again, the handler it gets back is on_string_message itself. Storing
    // that would make the function call itself without end on an unknown message, so the earlier
    // handler is kept instead.
    const StringMessageFn before = main_string_message_set(on_string_message);
    if (before != on_string_message)
        g_string_before = before;
}

} // namespace ostrel
