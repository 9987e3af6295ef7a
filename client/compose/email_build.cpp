// The message built from a compose window's values.

#include "client/compose/email_build.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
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

} // namespace

void compose_html_for_send(const ComposeFields& fields, String& html, String& pictures)
{
    html = fields.html;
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
