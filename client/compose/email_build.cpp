// The message built from a compose window's values.

#include "client/compose/email_build.h"

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_text.h"
#include "message/kx_email.h"
#include "message/kx_email_header.h"

#include <cstring>
#include <string>

namespace ostrel {

using kx::String;

const char compose_caret_marker[] = "<a name=CARET></a>";

namespace {

// A name outside ASCII in the 8-bit path form ('|' and UTF-8).
String path_form(const String& name)
{
    if (name.length > 0 && name.data[0] == '|')
        return name;
    for (int i = 0; i < name.length; ++i)
        if (static_cast<unsigned char>(name.data[i]) >= 0x80) {
            String marked = String::from_cstr("|");
            marked.append(name);
            return marked;
        }
    return name;
}

// The last component of an 8-bit path ('/' or '\' separated).
String base_name(const String& path)
{
    int start = 0;
    for (int i = 0; i < path.length; ++i)
        if (path.data[i] == '/' || path.data[i] == '\\')
            start = i + 1;
    String out;
    out.set(path.data + start, path.length - start);
    if (path.length > 0 && path.data[0] == '|' && start > 0 && out.length > 0 && out.data[0] != '|')
        return path_form(out);
    return out;
}

String entry_text(const char* const* entries, int index)
{
    return String::from_cstr(entries[index >= 0 && index < 3 ? index : 0]);
}

bool lower_is(const std::string& text, size_t at, const char* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (at + i >= text.size())
            return false;
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != word[i])
            return false;
    }
    return true;
}

// The charset values of the document's meta tags before its body made
// "utf-8"; false when no meta tag names a charset.
bool meta_charsets_utf8(std::string& text)
{
    bool named = false;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (lower_is(text, at, "<body"))
            break;
        if (!lower_is(text, at, "<meta") || at + 5 >= text.size() ||
            !(text[at + 5] == ' ' || text[at + 5] == '\t' || text[at + 5] == '\r' || text[at + 5] == '\n' ||
              text[at + 5] == '/')) {
            ++at;
            continue;
        }
        const size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        for (size_t k = at; k + 7 < end; ++k) {
            if (!lower_is(text, k, "charset"))
                continue;
            size_t v = k + 7;
            while (v < end && (text[v] == ' ' || text[v] == '\t'))
                ++v;
            if (v >= end || text[v] != '=')
                continue;
            ++v;
            while (v < end && (text[v] == ' ' || text[v] == '\t'))
                ++v;
            if (v < end && (text[v] == '"' || text[v] == '\''))
                ++v;
            size_t e = v;
            while (e < end && text[e] != '"' && text[e] != '\'' && text[e] != ';' && text[e] != ' ' &&
                   text[e] != '\t' && text[e] != '/')
                ++e;
            if (e > v) {
                text.replace(v, e - v, "utf-8");
                named = true;
            }
            break;
        }
        at = text.find('>', at);
        if (at == std::string::npos)
            break;
    }
    return named;
}

} // namespace

void compose_html_utf8(String& html)
{
    if (html.length <= 0)
        return;
    // The editor writes a character below 0x100 as its Windows-1252 byte
    // and the others as references; a loaded or merged document may be
    // UTF-8 already, or in the charset its meta tag names.
    std::string bytes(html.data, size_t(html.length));
    std::string text;
    if (kx::utf8_valid(bytes.data(), bytes.size())) {
        text = bytes;
    } else {
        const String declared = kx::html_meta_charset_get(html);
        int codepage = declared.length > 0 ? kx::charset_codepage(declared.data) : -1;
        if (codepage <= 0 || codepage == 65001 || codepage == 1200 || codepage == 1201 || codepage == 65000 ||
            codepage == 28591)
            codepage = 1252;
        String wide, utf8;
        if (!kx::multibyte_to_wide(bytes.data(), int(bytes.size()), wide, codepage))
            (void)kx::multibyte_to_wide(bytes.data(), int(bytes.size()), wide, 1252);
        (void)kx::wide_string_to_multibyte(wide, utf8, 65001, "?", 0);
        text.assign(utf8.data ? utf8.data : "", size_t(utf8.length > 0 ? utf8.length : 0));
    }
    // Decimal and hexadecimal references of characters above 0x7F become
    // the characters, so that a reader sees the text as typed.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
            size_t k = i + (hex ? 3 : 2);
            const size_t first = k;
            uint32_t c = 0;
            for (; k < text.size() && k < first + 8; ++k) {
                const char d = text[k];
                int v = d >= '0' && d <= '9' ? d - '0' : -1;
                if (hex && v < 0 && (d | 32) >= 'a' && (d | 32) <= 'f')
                    v = (d | 32) - 'a' + 10;
                if (v < 0)
                    break;
                c = c * (hex ? 16 : 10) + uint32_t(v);
            }
            if (k > first && k < text.size() && text[k] == ';' && c >= 0x80 && c <= 0x10FFFF &&
                !(c >= 0xD800 && c < 0xE000)) {
                kx::utf8_append(out, c);
                i = k + 1;
                continue;
            }
        }
        out += text[i++];
    }
    // The document says what it is: its meta tags name UTF-8, or one is
    // put into its head.
    const bool named = meta_charsets_utf8(out);
    html.set(out.data(), int(out.size()));
    if (!named)
        kx::html_meta_charset_set(html, "utf-8");
}

void compose_html_for_send(const ComposeFields& fields, String& html, String& pictures)
{
    html = fields.html;
    compose_html_utf8(html);
    html.replace_all(compose_caret_marker, "");
    // The editor writes the anchor back with its name quoted, and what was
    // typed at the caret may stand inside it: the anchor's tags go, its
    // content stays.
    std::string text = html.length > 0 ? std::string(html.data, size_t(html.length)) : std::string();
    for (const char* open : {"<a name=\"CARET\">", "<a name=CARET>"}) {
        size_t at = 0;
        while ((at = text.find(open, at)) != std::string::npos) {
            const size_t close = text.find("</a>", at);
            if (close == std::string::npos)
                break;
            text.erase(close, 4);
            text.erase(at, std::strlen(open));
        }
    }
    html.set(text.data(), int(text.size()));
    pictures.clear();
    if (html.length > 0 && fields.inserted_pictures.length > 0)
        (void)kx::html_local_images_to_cid(html, fields.inserted_pictures, pictures);
}

bool compose_email_build(const ComposeFields& fields, kx::Email& message, uint32_t flags, String& error)
{
    error.clear();
    // Every file is read before the message is touched: a file that
    // vanished since it was added leaves the message as it was and the
    // window with all it holds.
    kx::Vector<String> datas;
    for (int i = 0; i < fields.attachments.count; ++i) {
        const ComposeAttachment& row = *fields.attachments.at(i);
        String* data = datas.add(row.data);
        if (row.path.length == 0)
            continue;
        const int code = kx::file_read_string(path_form(row.path).data, *data, 0);
        if (code != 0) {
            String shown = row.path;
            if (shown.length > 0 && shown.data[0] == '|')
                shown.remove_first(1);
            error = String::from_format("The attachment \"%s\" could not be read:\r\n%s", shown.data,
                                        kx::file_error_text(code));
            return false;
        }
    }

    const String from = compose_header_text(fields.from, true);
    const String to = compose_header_text(fields.to, true);
    message.from = from;
    message.to = to;
    message.cc = compose_header_text(fields.cc, true);
    message.bcc = compose_header_text(fields.bcc, true);
    message.subject = compose_header_text(fields.subject, false);
    if (!to.is_blank())
        message.recipients.add(to);
    if (fields.receipt_option_shown)
        message.disposition_notification_to = fields.receipt_check ? from : String();
    if (fields.dsn_option_shown)
        message.dsn_mode = fields.dsn_check ? 2 : 1;
    if (fields.reply_to_check)
        message.reply_to = compose_header_text(fields.reply_to, true);
    if (fields.importance_check)
        message.header_add("Importance", entry_text(compose_importance_entries, fields.importance));
    if (fields.sensitivity_check)
        message.header_add("Sensitivity", entry_text(compose_sensitivity_entries, fields.sensitivity));
    // The header texts are encoded already.
    message.allow_8bit_headers = true;

    for (int i = 0; i < fields.attachments.count; ++i) {
        const ComposeAttachment& row = *fields.attachments.at(i);
        String& data = *datas.at(i);
        String name = path_form(row.name.length > 0 ? row.name : base_name(row.path));
        if (row.embedded && fields.embedded_column_shown) {
            kx::EmbeddedImage& image = message.embedded_image_add(name);
            if (image.data && image.owns_data)
                *image.data = data;
            else {
                image.data = new String(data);
                image.owns_data = true;
            }
            if (row.content_id.length > 0)
                image.content_id = row.content_id;
            continue;
        }
        kx::ConstructedAttachment* a = message.constructed_attachments.add_new();
        a->name = name;
        a->data = static_cast<String&&>(data);
        a->content_id = row.content_id;
        a->mime_type = row.content_type;
        a->charset = row.encoding;
    }
    if (fields.zip_check) {
        message.zip_name = String::from_cstr("Attachments.zip");
        // The password protects the ZIP only: without one there is nothing
        // to protect.
        if (fields.encrypt_check)
            message.zip_password = fields.zip_password;
    }

    String html;
    if (flags & COMPOSE_BUILD_HTML_AS_IS) {
        html = fields.html;
    } else {
        String pictures;
        compose_html_for_send(fields, html, pictures);
        message.embedded_files = pictures;
        message.embedded_names_safe = true;
        // The part says what its bytes are, whichever form of meta tag the
        // document carries.
        message.html_charset = String::from_cstr("UTF-8");
    }
    message.html = html;

    String text_w;
    if (fields.text_body.length > 0)
        (void)kx::string_to_wide(fields.text_body, text_w, 65001);
    text_w.crlf_normalize_w();
    const bool wrap = fields.wrap_check && fields.line_length > 0;
    if (text_w.length == 0) {
        if (!(flags & COMPOSE_BUILD_KEEP_TEXT_EMPTY) && html.length > 0)
            kx::html_to_text(html, text_w, 65001, 1200, wrap ? fields.line_length : kx::HTML_TO_TEXT_NO_WRAP, 0);
    } else if (wrap) {
        text_w.wrap_w(fields.line_length, 3);
    }
    String text;
    if (text_w.length > 0)
        (void)kx::wide_string_to_multibyte(text_w, text, 65001, "?", 0);
    message.text = text;
    message.text_charset = String::from_cstr("UTF-8");

    if (!message.mime_build()) {
        error = String::from_cstr("The message could not be built:\r\n");
        error.append(message.transcript);
        return false;
    }
    if (fields.dsn_option_shown && fields.dsn_check)
        kx::raw_header_set(message.mime, "X-DSN", "2", 0);
    return true;
}

} // namespace ostrel
