// The compose window's File menu: a message saved to an e-mail file and
// loaded from one, the loader that fills the window from a message text
// (also used by the openers that hand over a ready message), and the MIME
// text Send would build shown read-only.

#include "client/compose/compose_images.h"
#include "client/compose/compose_text.h"
#include "client/compose/compose_window.h"
#include "client/compose/email_build.h"

#include "controls/windows/kx_text_window.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "platform/text/pf_text_string.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

namespace ostrel {

using kx::String;

namespace {

const char k_filter[] = "Email Message (*.eml;*.msg)\0*.eml;*.msg\0";

bool system_file_dialog(ComposeWindow& window, bool save, String& path)
{
    String filter;
    filter.set(k_filter, int(sizeof k_filter - 1));
    return kx::file_dialog(window.hwnd_get(), save ? kx::FILE_DIALOG_SAVE : kx::FILE_DIALOG_MUST_EXIST, path, filter,
                           String::from_cstr("eml"), String::from_cstr(save ? "Export To File" : "Import From File")) &&
           path.length > 0;
}

void system_text_show(ComposeWindow& window, const char* title, const String& text)
{
    kx::TextWindow viewer;
    (void)viewer.run(&window, title, text.data ? text.data : "",
                     kx::TEXT_WINDOW_EXIT | kx::TEXT_WINDOW_COPY | kx::TEXT_WINDOW_SAVE | 0x40);
}

std::atomic<ComposeFileDialog> g_file_dialog{system_file_dialog};
std::atomic<ComposeTextShow> g_text_show{system_text_show};

std::u16string units_of(const String& wide)
{
    return std::u16string(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
}

// The UTF-16 form of an 8-bit path for the messages: '|' and UTF-8, or
// bytes read as UTF-8.
std::u16string path_units(const String& path)
{
    const char* p = path.data ? path.data : "";
    int n = path.length;
    if (n > 0 && p[0] == '|') {
        ++p;
        --n;
    }
    return kx::pf_utf16_string(p, size_t(n));
}

bool blank(const std::u16string& s) { return s.find_first_not_of(u" \t\r\n") == std::u16string::npos; }

// An empty or blank path becomes the documents folder, so that the first
// dialog of a window opens there.
void path_prepare(String& path)
{
    if (!blank(path_units(path)))
        return;
    std::string folder = std_of(kx::documents_folder());
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    path = String::from_cstr(folder.c_str());
}

// A decoded header value into a field as the window fills fields: only a
// non-blank value, and never into a disabled field.
void field_fill(kx::Editbox& field, const String& value_w)
{
    const std::u16string units = units_of(value_w);
    if (blank(units) || !field.is_visible_enabled())
        return;
    (void)field.text_set_w(units.c_str());
}

// UTF-16 HTML as 8-bit HTML: every character outside ASCII as a numeric
// character reference (a surrogate pair as the one character it stands
// for).
String html_ascii_of(const std::u16string& html)
{
    std::string out;
    out.reserve(html.size() + html.size() / 8);
    for (size_t i = 0; i < html.size(); ++i) {
        uint32_t c = html[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < html.size() && html[i + 1] >= 0xDC00 && html[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(html[i + 1]) - 0xDC00);
            ++i;
        }
        out += "&#" + std::to_string(c) + ";";
    }
    return String::from_cstr(out.c_str());
}

} // namespace

ComposeFileDialog compose_file_dialog_set(ComposeFileDialog dialog)
{
    return g_file_dialog.exchange(dialog ? dialog : system_file_dialog);
}

ComposeTextShow compose_text_show_set(ComposeTextShow show)
{
    return g_text_show.exchange(show ? show : system_text_show);
}

void ComposeWindow::import_dialog()
{
    String path = message_file_path;
    path_prepare(path);
    if (!g_file_dialog.load()(*this, false, path))
        return;
    message_file_path = path;
    (void)import_file(path.data);
}

int ComposeWindow::import_file(const char* path)
{
    String text;
    const int code = kx::file_read_string(path ? path : "", text, 0);
    if (code != 0) {
        const std::u16string message = u"Failed to load email from \"" + path_units(String::from_cstr(path ? path : "")) +
                                       u"\"\r\n\r\n" + kx::pf_utf16_string(std::string(kx::file_error_text(code)));
        message_box_w(u"Error", message.c_str(), 0, nullptr);
        return code;
    }
    load_message_text(text);
    return 0;
}

void ComposeWindow::load_message_text(const String& text)
{
    kx::CrackedEmail message;
    // A text that does not parse fills what was found.
    (void)message.crack(text);
    (void)message.smime_signature_remove();
    load_cracked(message);
    String html;
    if (message.html_get(&html))
        initial_view = 4;
    else if (text_body.length() > 0)
        initial_view = 1;
    else
        initial_view = 4;
}

void ComposeWindow::load_cracked(kx::CrackedEmail& message)
{
    // 1. The header fields; a filled To stays.
    field_fill(from_field, message.header_get_decoded("From"));
    if (blank(to_field.units_get()))
        field_fill(to_field, message.header_get_decoded("To"));
    field_fill(cc_field, message.header_get_decoded("CC"));
    field_fill(bcc_field, message.header_get_decoded("BCC"));
    field_fill(subject_field, message.header_get_decoded("Subject"));
    // 2. Reply-To: checked exactly when the message names one.
    {
        const std::u16string reply_to = units_of(message.header_get_decoded("Reply-To"));
        reply_to_check.checked_set(!reply_to.empty());
        reply_to_field.enabled_set(true);
        (void)reply_to_field.text_set_w(reply_to.c_str());
    }
    // 3. Importance and Sensitivity: an entry of the same text, or none.
    {
        const std::string importance = trimmed(std_of(message.header_get("Importance")));
        importance_check.checked_set(!importance.empty() && importance_list.text_select(importance.c_str()));
        const std::string sensitivity = trimmed(std_of(message.header_get("Sensitivity")));
        sensitivity_check.checked_set(!sensitivity.empty() && sensitivity_list.text_select(sensitivity.c_str()));
    }
    // 4. The text body.
    {
        String body_w;
        if (!message.text_part || !message.text_part->body_text_get(body_w))
            body_w.clear();
        std::u16string body = units_of(body_w);
        if (!body.empty() && body[0] == u'\xFEFF')
            body.erase(0, 1);
        text_body_set(body.c_str());
    }
    // 5. The HTML body, as ASCII with character references.
    {
        String html_w;
        if (message.html_part && message.html_get_wide(html_w)) {
            std::u16string html = units_of(html_w);
            if (!html.empty() && html[0] == u'\xFEFF')
                html.erase(0, 1);
            html_body_load(html_ascii_of(html).data);
        } else {
            html_body_load("");
        }
    }
    // 6, 7. The receipt and delivery-status options.
    if (receipt_option_shown)
        receipt_check.checked_set(!trimmed(std_of(message.header_get("Disposition-Notification-To"))).empty());
    if (dsn_option_shown)
        dsn_check.checked_set(std::atoi(trimmed(std_of(message.header_get("X-DSN"))).c_str()) == 2);
    // 8. The attachments, none selected.
    attachments.clear();
    (void)attachment_table.rows_delete_all(0);
    for (int i = 0; i < message.attachments.count; ++i) {
        kx::CrackedEmailSection* s = *message.attachments.at(i);
        if (!s || s == message.html_part || s == message.text_part)
            continue;
        s->body_decode();
        std::u16string name = units_of(s->filename_w);
        if (name.empty())
            name = units_of(s->attachment_filename());
        const String content_id = s->header_get("Content-ID");
        const uint32_t flags = message.is_inline_image(s) ? uint32_t(ATTACHMENT_ADD_EMBEDDED) : 0u;
        (void)attachment_add_w(name.c_str(), s->decoded, content_id.data, flags, s->charset.data);
    }
    // 9. The pictures as files of ours, for the preview.
    temp_files_delete();
    temp_files.init(24);
    (void)message_pictures_to_temp_files(message, temp_files);
    (void)message_pictures_each(message, [&](const String& name, const String& content_id, const String& data) {
        body_picture_add(name, content_id, data);
    });
    enable_states_update();
}

void ComposeWindow::body_picture_add(const String& name, const String& content_id, const String& data)
{
    if (data.length <= 0 || (name.length <= 0 && content_id.length <= 0))
        return;
    html_body.image_cache = &picture_cache;
    // A key of the window's own: two pictures may share a name.
    const std::string key = "picture " + std::to_string(picture_cache.count() + 1);
    auto ref = std::make_shared<kx::FileCacheRef>();
    picture_cache.put_content(key.c_str(), data, *ref);
    String shown = name;
    shown.strip_first_char(kx::PATH_UTF8_MARKER);
    html_body.image_add(shown.length > 0 ? shown : content_id, content_id, std::move(ref));
}

void ComposeWindow::temp_files_delete()
{
    // A file may stand under several keys: each is removed once.
    std::string removed;
    kx::IterState state;
    for (String* path = temp_files.iter_first(state); path; path = temp_files.iter_next(state)) {
        const std::string p = std_of(*path);
        if (p.empty() || removed.find("\n" + p + "\n") != std::string::npos)
            continue;
        removed += "\n" + p + "\n";
        (void)kx::file_remove(path->data, 0);
    }
    temp_files.clear();
    html_body.images_clear();
    picture_cache.destroy();
}

int ComposeWindow::html_pictures_resolve(String& html) { return html_pictures_to_temp_files(html, temp_files); }

bool ComposeWindow::export_dialog()
{
    String path = message_file_path;
    path_prepare(path);
    if (!g_file_dialog.load()(*this, true, path))
        return false;
    message_file_path = path;
    kx::Email message;
    String error;
    if (!email_build(message, COMPOSE_BUILD_KEEP_TEXT_EMPTY, error)) {
        message_box_w(u"Error", path_units(error).c_str(), 0, nullptr);
        return false;
    }
    // Replaced whole: a failed write leaves the file that was there.
    const int code = kx::file_replace_atomic(path.data, message.mime.data, message.mime.length);
    if (code != 0) {
        const std::u16string text = u"Failed to save email to \"" + path_units(path) + u"\"\r\n\r\n" +
                                    kx::pf_utf16_string(std::string(kx::file_error_text(code)));
        message_box_w(u"Error", text.c_str(), 0, nullptr);
        return false;
    }
    return true;
}

bool ComposeWindow::mime_view_text(String& out, String& error)
{
    kx::Email message;
    if (!email_build(message, 0, error))
        return false;
    out = message.mime;
    return true;
}

void ComposeWindow::mime_view()
{
    String text, error;
    if (!mime_view_text(text, error)) {
        message_box_w(u"Error", path_units(error).c_str(), 0, nullptr);
        return;
    }
    g_text_show.load()(*this, "View MIME", text);
}

} // namespace ostrel
