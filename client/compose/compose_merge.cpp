/*
 * Fills a script interpreter with variables about the sender, the recipient, a contact and the
 * answered message, then runs a template through it to produce a message body.
 * compose_template_merge drives the work: it clears the shared merge context, calls the setters
 * and merges last, because the template reads what they stored. The interpreter's side works in
 * UTF-8 while address parsing, contact fields and wrapping work in UTF-16, so the small converters
 * join the two. The contact setter also writes into the shared context, so the clearing has to
 * come before it.
 */
#include "client/compose/compose_merge.h"

#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "client/mailbox_folder_set.h"
#include "client/mailbox_template.h"
#include "client/viewer/email_display.h"
#include "core/text/kx_codepage.h"
#include "html/kx_css_inline.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_strip.h"
#include "html/kx_html_text.h"
#include "html/kx_text_to_html.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"

#include <string>

namespace ostrel {

using namespace kx;

// The list runs from particular fonts to the generic cursive and serif, so a reader's system that
// lacks the first names falls through to a later one.
const char COMPOSE_SIGNATURE_FONTS_DEFAULT[] =
    "Brush Script MT, Satisfy, Yellowtail, Dancing Script, Dancing Script OT, Cookie, Allura, Lucida Handwriting, "
    "Script MT Bold, Blackjack, English, Segoe Script, Pristina, Balqis, Monotype Corsiva, Vladimir Script, Vivaldi, "
    "Bradley Hand ITC, Freestyle Script, Mistral, Forte, Kunstler Script, Palace Script MT, French Script MT, script, "
    "cursive, serif";

namespace {

void set_text(QMergeInterpreter& interp, const char* name, const String& value)
{
    Var v;
    v.set_string(value);
    interp.variable_set(name, v);
}

void set_text(QMergeInterpreter& interp, const std::string& name, const String& value)
{
    set_text(interp, name.c_str(), value);
}

// The conversion's result is dropped: on failure the caller gets whatever was left in the string,
// which started empty.
String utf8_of_wide(const String& wide)
{
    String out;
    (void)wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

String wide_of_utf8(const String& utf8)
{
    String out;
    (void)string_to_wide(utf8, out, CP_UTF8_CODEPAGE);
    return out;
}

// The length counts bytes, two to a character. For "a\r\n" it goes from 6 to 4 to 2, then stops at
// the "a"; text made of breaks alone ends at length 0.
void trailing_breaks_remove(String& wide)
{
    while (wide.length >= 2) {
        const char16_t c = reinterpret_cast<const char16_t*>(wide.data)[wide.length / 2 - 1];
        if (c != u'\r' && c != u'\n')
            break;
        wide.length -= 2;
        // Both bytes are zeroed because readers of UTF-16 text need a whole zero unit as the
        // terminator.
        wide.data[wide.length] = 0;
        wide.data[wide.length + 1] = 0;
    }
}

// A header decoded and encoded again: one spelling of encoded words,
// whatever the sender's mailer wrote.
String header_reencoded(const CrackedEmail& source, const char* name)
{
    String out;
    rfc2047_encode(source.header_get_decoded(name), out);
    return out;
}

// The message's HTML part as a self-contained ASCII document: characters
// beyond ASCII as references, its own style sheets applied as inline
// styles (never a linked one: that would fetch from the sender's server),
// active content gone.
String original_html(const CrackedEmail& source)
{
    // An empty result stands for no HTML part, a failed conversion and a failed strip alike;
    // compose_source_variables_set takes it as the sign to build the body from the plain text.
    String wide;
    if (!source.html_get(nullptr) || !source.html_get_wide(wide) || wide.length == 0)
        return String();
    String html;
    html_from_wide(html, reinterpret_cast<const char16_t*>(wide.data), wide.length / 2, nullptr);
    html_styles_inline(html, "", CSS_SHEETS_OWN);
    // Runs last so that it also sees what the style inlining wrote. If it fails, the
    // half-processed document is dropped, not returned.
    if (!html_active_content_strip(html, EMAIL_STRIP_UNTRUSTED & ~HTML_STRIP_LINK_TARGET, CP_UTF8_CODEPAGE))
        return String();
    return html;
}

// CR LF, a lone CR and a lone LF each become one CR LF, so "a\nb\rc\r\n" turns into
// "a\r\nb\r\nc\r\n". Skipping the LF after a CR keeps a pair from being counted twice, and a
// second run changes nothing.
void line_breaks_crlf(String& text)
{
    std::string s(text.data ? text.data : "", static_cast<size_t>(text.length));
    std::string out;
    out.reserve(s.size() + s.size() / 32);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    text.set(out.data(), static_cast<int>(out.size()));
}

} // namespace

void compose_address_variables_set(QMergeInterpreter& interp, const char* prefix, const String& text)
{
    // Read decoded, so that an encoded display name splits into its first
    // and last name; each part is then encoded again like the header
    // variables, so one spelling serves every part.
    String wide = text;
    // The fallback reads from text again, not from wide, so nothing a failed decode left behind
    // gets into the parts.
    if (!rfc2047_decode(wide, CP_UTF8_CODEPAGE, nullptr, 0))
        (void)string_to_wide(text, wide, CP_UTF8_CODEPAGE);
    // The parse result is ignored on purpose of the variables: every part is set even when nothing
    // was found, which overwrites values of an earlier call with the same prefix.
    EmailAddress a;
    (void)a.parse_w(wide);
    const std::string p = prefix;
    const auto set_part = [&](const char* suffix, const String& part_w) {
        String encoded;
        rfc2047_encode(part_w, encoded);
        set_text(interp, p + suffix, encoded);
    };
    set_part("Name", a.display_name);
    set_part("FirstName", a.first_name);
    set_part("LastName", a.last_name);
    set_part("Email", a.address);
    set_part("User", a.local_part);
    set_part("Domain", a.domain);
    set_part("Company", a.comment);
}

void compose_sender_variables_set(QMergeInterpreter& interp, const Mailbox& mailbox, const String& from)
{
    set_text(interp, "From", from);
    compose_address_variables_set(interp, "From", from);
    set_text(interp, "FriendlyName", mailbox.name);
    set_text(interp, "SignatureName", String::from_cstr(mailbox_display_name(&mailbox)));
    // CSS accepts either kind of quote around a font name, so "Segoe Script", serif can go out as
    // 'Segoe Script', serif and name the same fonts.
    String font = mailbox.sig_font.length > 0 ? mailbox.sig_font : String::from_cstr(COMPOSE_SIGNATURE_FONTS_DEFAULT);
    // The list stands inside a double-quoted style attribute.
    for (int i = 0; i < font.length; ++i)
        if (font.data[i] == '"')
            font.data[i] = '\'';
    set_text(interp, "SignatureFont", font);
    set_text(interp, "LocalDir", mailbox.folder_absolute());
}

void compose_recipient_variables_set(QMergeInterpreter& interp, const String& to, const String& clipboard,
                                     const String& subject)
{
    set_text(interp, "To", to);
    compose_address_variables_set(interp, "To", to);
    set_text(interp, "Clipboard", clipboard);
    set_text(interp, "Subject", subject);
}

void compose_contact_variables_set(QMergeInterpreter& interp, const KXAB_Contact* contact)
{
    ComposeMergeContext& c = compose_context();
    c.contact.clear();
    // The loop runs without a contact too, so a template that names a contact field finds an empty
    // value and not one left from an earlier merge.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        const ContactFieldDef* def = contact_field_def(i);
        const String value = contact ? utf8_of_wide(contact->field_get_w(i)) : String();
        Var v;
        // An empty value counts as false without being converted.
        if (def->type == VAR_BOOLEAN)
            v.set_bool(value.length > 0 && Var(value).as_bool() ? 1 : 0);
        else
            v.set_string(value);
        interp.variable_set(def->key, v);
        // Empty fields are added as well, so after the clear above an entry's position in the
        // context equals its field index.
        if (contact)
            c.contact.add(contact->field_get_w(i));
    }
    if (contact) {
        const int custom = contact_field_find("CustomFields");
        if (custom >= 0)
            compose_custom_fields_load(utf8_of_wide(contact->field_get_w(custom)));
    }
    set_text(interp, "FullName1", contact ? utf8_of_wide(contact->full_name1_w()) : String());
    set_text(interp, "FullName2", contact ? utf8_of_wide(contact->full_name2_w()) : String());
    set_text(interp, "FullName3", contact ? utf8_of_wide(contact->full_name3_w()) : String());
    set_text(interp, "FullName4", contact ? utf8_of_wide(contact->full_name4_w()) : String());
}

void compose_source_variables_set(QMergeInterpreter& interp, CrackedEmail& source, const String& source_mime,
                                  bool html)
{
    String mime = source_mime;
    // Building the MIME text is needed only when the caller passed none.
    if (mime.length == 0)
        (void)source.mime_text_build(mime);
    set_text(interp, "OriginalMIME", mime);

    String text;
    if (!source.text_get_utf8(text))
        text.clear();
    set_text(interp, "OriginalText", text);
    const String html_text = original_html(source);
    set_text(interp, "OriginalHTML", html_text);

    String body;
    // The body follows the format being merged and falls back to the other part: HTML takes the
    // HTML part or else the converted plain text, plain takes the text part or else the HTML part
    // flattened to text. With neither part a plain body stays empty.
    if (html) {
        if (html_text.length > 0) {
            body = html_text;
        } else {
            body = wide_of_utf8(text);
            body.wrap_w(100);
            // Has to come before the conversion, or the breaks at the end of the message would be
            // converted along with its text.
            trailing_breaks_remove(body);
            text_to_html(body, TEXT_TO_HTML_WIDE | TEXT_TO_HTML_NO_BODY | TEXT_TO_HTML_NO_HTML);
        }
    } else if (text.length > 0) {
        body = text;
    } else {
        String raw;
        if (source.html_get(&raw) && raw.length > 0) {
            // The raw HTML is still in the message's own character set, so its code page goes
            // along as the input side, with UTF-8 as the output.
            const int codepage = source.html_codepage();
            html_to_text(raw, body, codepage, CP_UTF8_CODEPAGE, HTML_TO_TEXT_NO_WRAP, 0);
        }
    }
    set_text(interp, "OriginalBody", body);

    // A doubled or backslashed double quote of a quoted name becomes one.
    const std::string to = [&] {
        const String t = header_reencoded(source, "To");
        return std::string(t.data ? t.data : "", static_cast<size_t>(t.length));
    }();
    std::string quotes_made_one;
    quotes_made_one.reserve(to.size());
    for (size_t i = 0; i < to.size(); ++i) {
        // Skips the first character of the pair and lets the quote be copied: \"Ann\" and ""Ann""
        // both give "Ann". A backslash before anything else stays.
        if ((to[i] == '\\' || to[i] == '"') && i + 1 < to.size() && to[i + 1] == '"')
            ++i;
        quotes_made_one += to[i];
    }
    set_text(interp, "OriginalTo", String::from_cstr(quotes_made_one.c_str()));
    set_text(interp, "OriginalReply", header_reencoded(source, "Reply-To"));
    set_text(interp, "OriginalSubject", header_reencoded(source, "Subject"));
    set_text(interp, "OriginalCC", header_reencoded(source, "CC"));
    set_text(interp, "OriginalFrom", header_reencoded(source, "From"));
    set_text(interp, "OriginalHeaders", source.header_text);

    Var date;
    DateTime when;
    // A missing, unreadable or invalid date still sets the variable, as an empty date, so the
    // template finds it defined.
    if (source.header_exists("Date") && source.header_date_get("Date", when) && !when.date.is_invalid())
        date.set_datetime(when);
    else
        date.set_datetime_empty();
    interp.variable_set("OriginalDate", date);

    String from_raw;
    // The raw header is enough here, since the address setter decodes it and encodes each part
    // itself. Without a From the text is empty and so are the parts.
    if (!source.header_lookup_raw("From", from_raw))
        from_raw.clear();
    compose_address_variables_set(interp, "Original", from_raw);
    // Reads back what the call above stored, so it must follow it. An empty name also counts as
    // blank, because the search finds no other character.
    String name = interp.variable_string("OriginalName");
    std::string blank(name.data ? name.data : "", static_cast<size_t>(name.length));
    const bool is_blank = blank.find_first_not_of(" \t\r\n") == std::string::npos;
    set_text(interp, "OriginalNameOrEmail", is_blank ? interp.variable_string("OriginalEmail") : name);
}

void compose_template_merge(QMergeInterpreter& interp, const ComposeMergeInput& in, ComposeMergeResult& out)
{
    // Resets a reused result, so that no error text or failed flag survives from an earlier merge.
    out = ComposeMergeResult();
    compose_context_clear();
    compose_context().mailbox = in.mailbox;
    interp.code_page = CP_UTF8_CODEPAGE;
    // An interpreter that already has a scope was prepared by the caller and is left as it is.
    if (interp.scopes.count == 0)
        interp.constants_define();

    if (in.mailbox)
        compose_sender_variables_set(interp, *in.mailbox, in.from);
    // The merge works on this string in place, and the error report is later appended to it.
    out.text = in.template_text;
    // A mass mailing is merged per recipient by its engine.
    if (in.mass_mail)
        return;
    compose_recipient_variables_set(interp, in.to, in.clipboard, in.subject);
    if (in.template_index == TEMPLATE_CONTACT || in.contact_variables)
        compose_contact_variables_set(interp, in.contact);
    if (in.source)
        compose_source_variables_set(interp, *in.source, in.source_mime, in.html);

    // Done before the merge because the caret offset read afterwards refers to the merged text;
    // turning a lone LF into two characters later would shift it.
    if (!in.html)
        line_breaks_crlf(out.text);
    const int status = in.html ? interp.merge_part(QM_PART_HTML_BODY, out.text, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE)
                               : interp.merge_part(QM_PART_TEXT_BODY, out.text, QM_TEMPLATE_UTF8, QM_OUTPUT_UTF8);
    // This status leaves an empty body but is not an error: the return below treats it like
    // success.
    if (status == 3)
        out.text.clear();
    out.caret = compose_context().caret;
    if (status == QM_OK || status == 3)
        return;

    out.failed = true;
    out.error = String::from_cstr("*** Template Error ***\r\n\r\n");
    out.error.append(interp.error_location_text());
    if (in.html) {
        String wide = wide_of_utf8(out.error);
        String report = String::from_cstr("\r\n\r\n");
        String html;
        text_to_html_basic_string(html, wide, HTML_TEXT_LINE_BREAKS);
        report.append(html);
        out.text.append(report);
    } else {
        // Ends an unfinished last line first, so that one empty line separates the report: "Hi"
        // and "Hi\r\n" both become "Hi\r\n\r\n" before it.
        if (out.text.length == 0 || out.text.data[out.text.length - 1] != '\n')
            out.text.append_cstr("\r\n");
        out.text.append_cstr("\r\n");
        String wide = wide_of_utf8(out.error);
        // Trimming and wrapping touch just the copy put into the body; out.error keeps the report
        // unwrapped for the caller.
        wide.trim_right_w();
        wide.wrap_w(64);
        out.text.append(utf8_of_wide(wide));
    }
}

} // namespace ostrel
