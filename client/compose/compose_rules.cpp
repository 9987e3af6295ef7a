/*
 * Makes the decisions of composing that need no window. A mode table gives each compose command
 * its template, title and attachment rule, the recipient rules turn raw To text into the fields a
 * window starts with, and the request fillers turn a received message into a ComposeRequest.
 * Nothing is kept between calls: results go into out parameters, the return value or the request.
 * A filled request points to the message it came from, so the message has to live as long as the
 * request is used.
 */
#include "client/compose/compose_rules.h"
#include "client/compose/compose_text.h"

#include "client/compose/compose_request.h"
#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "core/containers/kx_containers.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_spam.h"
#include "message/kx_encoded_words.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Whether the address list text holds address (ignoring case).
bool list_holds(const String& list, const String& address)
{
    // Entries are compared by their bare address, so a different display name does not hide a
    // duplicate. Entries from which no address can be taken are passed over.
    Vector<String> parts;
    (void)address_list_split(list, parts);
    for (int i = 0; i < parts.count; ++i) {
        const String a = email_address_of(*parts.at(i));
        if (a.length > 0 && email_address_compare(a, address) == 0)
            return true;
    }
    return false;
}

// compose_mode_find hands out pointers into this table, so the rows have to stay in static
// storage. New and From Template differ in their mode alone; what sets them apart is decided by
// the code that reads the mode.
const ComposeModeInfo k_modes[] = {
    {COMPOSE_MODE_READING_CONFIRMATION, TEMPLATE_CONFIRM, "Compose Reading Confirmation", ComposeAttachments::none},
    {COMPOSE_MODE_NEW, TEMPLATE_NEW, "Compose", ComposeAttachments::all},
    {COMPOSE_MODE_FROM_TEMPLATE, TEMPLATE_NEW, "Compose", ComposeAttachments::all},
    {COMPOSE_MODE_REPLY, TEMPLATE_REPLY, "Compose Reply", ComposeAttachments::reply_setting},
    {COMPOSE_MODE_FORWARD, TEMPLATE_FORWARD, "Compose Forward", ComposeAttachments::all},
    {COMPOSE_MODE_CONTACT, TEMPLATE_CONTACT, "Compose", ComposeAttachments::all},
    {COMPOSE_MODE_MASS_MAIL, TEMPLATE_MASS_MAIL, "Compose Mass Mail", ComposeAttachments::mass_mail_setting},
    {COMPOSE_MODE_RECOMPOSE, -1, "Recompose", ComposeAttachments::none},
    {COMPOSE_MODE_EDIT_FILE, -1, "Edit Email File", ComposeAttachments::none},
    {COMPOSE_MODE_PHISHING, TEMPLATE_REPORT_PHISHING, "Compose Phishing Report", ComposeAttachments::all},
};

} // namespace

const ComposeModeInfo* compose_mode_find(int mode)
{
    for (const ComposeModeInfo& info : k_modes)
        if (info.mode == mode)
            return &info;
    return nullptr;
}

bool compose_standard_attachments_wanted(const ComposeModeInfo& info, int template_index, const Mailbox& mailbox)
{
    // The template is tested before the row: a New message started from the reply template follows
    // attachments_reply, although the row of New says all.
    if (template_index == TEMPLATE_REPLY)
        return mailbox.attachments_reply != 0;
    if (template_index == TEMPLATE_MASS_MAIL)
        return mailbox.attachments_mass_mailed != 0;
    switch (info.attachments) {
    case ComposeAttachments::all: return true;
    case ComposeAttachments::reply_setting: return mailbox.attachments_reply != 0;
    case ComposeAttachments::mass_mail_setting: return mailbox.attachments_mass_mailed != 0;
    case ComposeAttachments::none: break;
    }
    return false;
}

bool compose_recompose_queues_new(int folder_kind) { return folder_kind == 3; }

void compose_sent_list_add(String& list, const String& sent_files)
{
    // Trimming first means that a text of blanks and line ends adds nothing. Adding "a" and then
    // "b" to an empty list gives "a", CR LF, "b", CR LF.
    std::string files = trimmed(std_of(sent_files));
    if (files.empty())
        return;
    std::string l = std_of(list);
    if (!l.empty() && l.back() != '\n')
        l += "\r\n";
    l += files;
    l += "\r\n";
    list = String::from_cstr(l.c_str());
}

void compose_recipients_apply(const String& to, const String& cc, const String& from, const String& subject,
                              const String& clipboard_w, bool mailto, ComposeRecipients& out)
{
    // A reset, so that a body or a forced plain format from an earlier use of out does not carry
    // over.
    out = ComposeRecipients();
    std::string text = trimmed(std_of(to));
    // The clipboard text is UTF-16, so it is trimmed as wide text and then encoded. From there on
    // it takes the same 8-bit path as a To the caller gave.
    if (text.empty() && clipboard_w.length > 0) {
        String wide = clipboard_w;
        wide.trim_left_w();
        wide.trim_right_w();
        String encoded;
        rfc2047_encode(wide, encoded);
        text = trimmed(std_of(encoded));
    }
    const String to_text = String::from_cstr(text.c_str());
    Vector<String> valid;
    (void)address_list_split_valid(to_text, valid);
    // Just the first valid entry is parsed for To. A mailto text without an address, such as
    // "?subject=Hi", has no valid entry, so its parameters are read from index 1, behind the
    // question mark.
    EmailAddress first;
    if (valid.count > 0)
        (void)first.parse(*valid.at(0));
    else if (mailto && !text.empty() && text[0] == '?')
        (void)first.mailto_params_parse(to_text, 1);
    // With the parameters gone each param_get below finds nothing, so From and Subject fall back
    // to the caller's values and no body is taken over.
    if (!mailto)
        first.params.clear();

    const String* p = first.param_get("from");
    out.from = p ? *p : from;
    p = first.param_get("subject");
    out.subject = p ? *p : subject;
    p = first.param_get("force-plain-text");
    out.force_plain = p && p->equals_cstr_i("Y");
    p = first.param_get("body");
    if (p) {
        out.has_body = true;
        out.body = *p;
    }
    out.to = String::from_cstr(trimmed(std_of(first.format())).c_str());
    out.cc = cc;
    // Entry 0 has become To, so the CC entries start at 1. The test runs against the growing CC: a
    // To of "a, b, b" with the CC "c" ends as To "a" and CC "c, b".
    for (int i = 1; i < valid.count; ++i) {
        const String address = email_address_of(*valid.at(i));
        if (address.length == 0 || list_holds(out.cc, address))
            continue;
        std::string c = trimmed(std_of(out.cc));
        if (!c.empty())
            c += ", ";
        c += std_of(*valid.at(i));
        out.cc = String::from_cstr(c.c_str());
    }
}

String compose_address_text_unescape(const String& text)
{
    const std::string s = std_of(text);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Two characters are skipped here and the third by the loop's own increment. Other escapes
        // stay as they are, so "%40%20" becomes "@%20". Near the end of the text compare sees
        // fewer than three characters and finds no match.
        if (s.compare(i, 3, "%40") == 0) {
            out += '@';
            i += 2;
        } else {
            out += s[i];
        }
    }
    return String::from_cstr(out.c_str());
}

void compose_format_choose(ComposeFormatChoice& choice, ComposeFormat format, int template_index,
                           bool contact_prefers_text, bool& prefers_text)
{
    // Auto leaves choice untouched, so a format that was settled earlier stays settled.
    // prefers_text is overwritten just for Auto with the contact template and otherwise keeps the
    // caller's value.
    if (format == ComposeFormat::html) {
        choice.html = true;
        choice.chosen = true;
    } else if (format == ComposeFormat::text) {
        choice.html = false;
        choice.chosen = true;
    } else if (template_index == TEMPLATE_CONTACT) {
        prefers_text = contact_prefers_text;
    }
}

bool compose_body_is_html(const ComposeFormatChoice& choice, uint32_t template_flags, bool prefers_text)
{
    // A chosen format outranks the recipient's preference: HTML chosen for a contact who prefers
    // text still gives HTML.
    if (choice.chosen)
        return choice.html;
    return (template_flags & TEMPLATE_FLAG_HTML) != 0 && !prefers_text;
}

bool compose_reply_prefers_text(bool text_reply_setting, const CrackedEmail& source)
{
    return text_reply_setting && !source.html_get(nullptr);
}

bool compose_confirmation_address(const CrackedEmail& message, String& to)
{
    static const char* const k_receipt_headers[] = {
        "Disposition-Notification-To", "Read-Receipt-To",
        "Delivery-Receipt-To",         "Return-Receipt-Requested",
        "Return-Receipt-To",           "Registered-Mail-Reply-Requested-By",
        "X-Confirm-Reading-To",
    };
    to.clear();
    // The order of the table is the order of preference. The first header present decides and ends
    // the search, whatever the later ones say.
    for (const char* name : k_receipt_headers) {
        if (!message.header_exists(name))
            continue;
        rfc2047_encode(message.header_get_decoded(name), to);
        return true;
    }
    return false;
}

String compose_phishing_mime(const String& message_text)
{
    // The headers are removed from a copy, so the caller's message text stays as it was received.
    String text = message_text;
    spam_headers_remove(text);
    (void)raw_header_remove_all(text, "X-Date-Downloaded");
    return text;
}

void compose_contact_address(const KXAB_Contact* contact, int command, ComposeContactAddress& out)
{
    out = ComposeContactAddress();
    const bool assistant = command == COMPOSE_CONTACT_ASSISTANT;
    out.mode = assistant ? COMPOSE_MODE_NEW : COMPOSE_MODE_CONTACT;
    if (!contact) {
        out.compose = !assistant;
        return;
    }
    // The field is stored before the checks so that both error returns name the field to show.
    // Once the address has passed it goes back to -1.
    out.field = contact_field_find(assistant ? "AssistantEmail" : command == COMPOSE_CONTACT_EMAIL2 ? "Email2" : "Email");
    String address_w = contact->field_get_w(out.field);
    address_w.trim_left_w();
    address_w.trim_right_w();
    if (address_w.length == 0) {
        out.error = "The contact does not have an email address.";
        return;
    }
    if (!email_address_is_valid_w(address_w)) {
        out.error = "The contact's email address is not legal syntax.";
        return;
    }
    out.field = -1;
    String address;
    (void)wide_string_to_multibyte(address_w, address, CP_UTF8_CODEPAGE, nullptr, 0);
    String text_w = address_w;
    // Only a bare address is given a name and company. An address stored together with its own
    // name is passed on as the contact has it.
    if (is_bare_email_address(address)) {
        const String name_w = assistant ? contact->field_get_w(contact_field_find("Assistant")) : contact->full_name2_w();
        text_w = email_address_format_w(name_w, address_w, contact->field_get_w(contact_field_find("Company")));
    }
    rfc2047_encode(text_w, out.to);
    if (!assistant) {
        // The preference belongs to the contact, so it is not applied to the assistant, whose
        // prefers_text stays false. An empty field counts as no preference.
        const int prefers = contact_field_find("PrefersText");
        String value;
        (void)wide_string_to_multibyte(contact->field_get_w(prefers), value, CP_UTF8_CODEPAGE, nullptr, 0);
        out.prefers_text = value.length > 0 && Var(value).as_bool();
    }
    out.compose = true;
}

namespace {

// Falling back to the To header makes an answer go out under the address the message was sent to.
String from_or_to_header(const String& from, const CrackedEmail& message)
{
    if (from.length > 0)
        return from;
    return message.to_get_encoded();
}

String encoded(const String& wide)
{
    String out;
    rfc2047_encode(wide, out);
    return out;
}

} // namespace

void compose_reply_request_fill(ComposeRequest& request, MailboxControl* pane, CrackedEmail& message,
                                const String& from, const String& cc, const String& message_text, bool text_reply)
{
    request.mode = COMPOSE_MODE_REPLY;
    request.folder = pane;
    request.from = from_or_to_header(from, message);
    request.to = encoded(message.reply_address_get());
    request.subject = encoded(message.reply_subject());
    request.cc = cc;
    request.source = &message;
    request.prefers_text = compose_reply_prefers_text(text_reply, message) ? 1 : 0;
    request.source_mime = message_text;
}

// The mailto bit is masked out and the other flags are kept: flags 3 reach the request as 1, a
// windowless forward whose To is read as a plain address.
void compose_forward_request_fill(ComposeRequest& request, MailboxControl* pane, CrackedEmail& message,
                                  const String& from, const String& to, uint32_t flags, const String& message_text)
{
    request.mode = COMPOSE_MODE_FORWARD;
    request.folder = pane;
    request.from = from_or_to_header(from, message);
    request.to = to;
    request.subject = encoded(message.forward_subject());
    request.source = &message;
    // The recipient of a forward is an address, whoever named it.
    request.flags = flags & ~COMPOSE_FLAG_MAILTO;
    request.source_mime = message_text;
}

bool compose_confirmation_request_fill(ComposeRequest& request, MailboxControl* pane, CrackedEmail& message,
                                       const String& from)
{
    String to;
    // Looked up before any field of the request is set, so a false return leaves the request as
    // the caller built it. An empty From is passed on empty here, without the To header as a
    // fallback.
    if (!compose_confirmation_address(message, to))
        return false;
    request.mode = COMPOSE_MODE_READING_CONFIRMATION;
    request.folder = pane;
    request.from = from;
    request.to = to;
    request.subject = encoded(message.confirm_subject());
    request.source = &message;
    return true;
}

void compose_phishing_request_fill(ComposeRequest& request, MailboxControl* pane, CrackedEmail& message,
                                   const String& message_text, const String& from, const String& phish_address)
{
    request.mode = COMPOSE_MODE_PHISHING;
    request.folder = pane;
    request.from = from;
    request.to = phish_address;
    request.subject = String::from_cstr("Phishing Attempt");
    request.source = &message;
    request.source_mime = compose_phishing_mime(message_text);
}

String compose_reply_references(const CrackedEmail& source)
{
    std::string references = std_of(source.header_get("References"));
    const std::string id = trimmed(std_of(source.header_get("Message-ID")));
    // The limit is tested on the text before the append, so 899 characters, a blank and an id of
    // 60 give 960. With no earlier References the text starts with the blank, which the final trim
    // takes off.
    if (!id.empty() && references.find(id) == std::string::npos &&
        static_cast<int>(references.size()) < COMPOSE_REFERENCES_MAX) {
        references += ' ';
        references += id;
    }
    return String::from_cstr(trimmed(references).c_str());
}

} // namespace ostrel
