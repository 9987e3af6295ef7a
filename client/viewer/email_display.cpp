// The display steps of the message view, without a window.

#include "client/viewer/email_display.h"
#include "client/browser/browser_host.h"
#include "client/viewer/viewer_strings.h"

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_strip.h"
#include "html/kx_html_tag.h"
#include "html/kx_html_text.h"
#include "html/kx_text_to_html.h"
#include "message/kx_cracked_email.h"
#include "message/kx_smime.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace ostrel {

const char* const EMAIL_TEXT_FONT_DEFAULT =
    "Consolas, \"Courier New\", Courier, Monospace, \"Arial Unicode MS\", \"Lucida Sans Unicode\"";

EmailViewerHooks::~EmailViewerHooks() = default;

std::string EmailViewerHooks::text_font() { return EMAIL_TEXT_FONT_DEFAULT; }

namespace {

using viewer_strings::wide_of;
using viewer_strings::kx_wide;
using viewer_strings::std_of;

kx::String bytes_of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

bool only_blanks(const char* p, int n)
{
    for (int i = 0; i < n; i++)
        if (p[i] != ' ' && p[i] != '\r' && p[i] != '\n' && p[i] != '\t')
            return false;
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

std::string url_decoded(const std::string& s)
{
    kx::String t = bytes_of(s);
    kx::percent_decode(t);
    return std_of(t);
}

// The digits of n in groups of three, as Windows' default number format
// shows a size.
std::u16string grouped(int64_t n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const int len = static_cast<int>(digits.size());
    for (int i = 0; i < len; i++) {
        if (i > 0 && (len - i) % 3 == 0)
            out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return kx::pf_utf16_string(out);
}

} // namespace

// --- Inline images ---

InlineImageFiles::~InlineImageFiles() { clear(); }

void InlineImageFiles::clear()
{
    for (const std::string& path : files_) {
        const std::u16string w = kx::pf_utf16_string(path);
        (void)kx::file_remove_w(w.c_str(), 0);
    }
    files_.clear();
    map_.clear();
}

void InlineImageFiles::save(const kx::CrackedEmail& message) { save_section(message); }

namespace {

const char* const k_image_extensions[] = {"gif", "jpg", "jpeg", "png", "bmp", "tif", "tiff", "svg", "svgz"};

bool image_extension_known(const std::string& ext)
{
    for (const char* e : k_image_extensions)
        if (ext == e)
            return true;
    return false;
}

std::string extension_of(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return std::string();
    return name.substr(dot + 1);
}

// A new file named name (or name with a number before its extension) in the
// folder, created exclusively; its UTF-8 path, empty when none could be had.
std::string file_create_unique(const std::string& folder, const std::string& name, const kx::String& bytes)
{
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int i = 0; i < 1000; i++) {
        const std::string file = i == 0 ? name : stem + std::to_string(i) + ext;
        const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + file;
        const std::u16string w = kx::pf_utf16_string(path);
        kx::File f;
        if (f.open_w(w.c_str(), kx::FILE_CREATE_NEW | kx::FILE_NO_FOLLOW | kx::FILE_NO_READ) != 0) {
            if (kx::path_exists_w(w.c_str()))
                continue;
            return std::string();
        }
        const bool ok = (bytes.length == 0 || f.write(bytes.data, bytes.length)) && f.close();
        if (!ok) {
            (void)kx::file_remove_w(w.c_str(), 0);
            return std::string();
        }
        return path;
    }
    return std::string();
}

} // namespace

void InlineImageFiles::save_section(const kx::CrackedEmailSection& section)
{
    // The name as the message gives it, reduced to a bare name that cannot
    // leave the folder.
    std::string name;
    if (section.filename_w.length > 1) {
        const kx::String safe = kx::path_safe_base_name_w(section.filename_w, u"image");
        name = lower(kx::pf_utf8_string(safe.data_w(), static_cast<size_t>(safe.length / 2)));
    } else if (section.name.length > 0) {
        name = lower(std_of(kx::path_safe_base_name(section.name, "image")));
    }
    std::string ext = extension_of(name);
    if (section.type.length > 0 && std_of(section.type) == "image" && ext.empty()) {
        const std::string sub = std_of(section.subtype);
        if (sub == "jpeg")
            ext = "jpg";
        else if (sub == "gif" || sub == "png" || sub == "bmp")
            ext = sub;
        else if (sub == "tiff")
            ext = "tif";
        else if (sub == "svg+xml")
            ext = "svg";
        if (!ext.empty())
            name = (name.empty() ? std::string("image") : name) + "." + ext;
    }
    if (!name.empty() && image_extension_known(ext) && !folder_.empty()) {
        const std::u16string folder_w = kx::pf_utf16_string(folder_);
        if (kx::folder_exists_w(folder_w.c_str()) || kx::create_folders_w(folder_w.c_str())) {
            const std::string path = file_create_unique(folder_, name, section.decoded);
            if (!path.empty()) {
                files_.push_back(path);
                // Later entries under a key replace earlier ones; the name
                // keeps its first file.
                if (map_.find(name) == map_.end())
                    map_[name] = path;
                const std::string location = lower(url_decoded(trimmed(std_of(section.header_get("Content-Location")))));
                if (!location.empty())
                    map_[location] = path;
                std::string id = trimmed(std_of(section.header_get("Content-ID")));
                if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
                    id = id.substr(1, id.size() - 2);
                id = lower(id);
                if (!id.empty())
                    map_[id] = path;
            }
        }
    }
    for (int i = 0; i < section.children.count; i++)
        save_section(*section.children.at(i));
}

namespace {

// The address of a written picture for the HTML view: its name, escaped,
// relative to the folder the pictures are written to, which is the view's
// local folder. The view reads files of that folder only and keeps no
// "file:" address in its document, so a full path would show nothing.
std::string file_address(const std::string& path)
{
    return file_name_address(path.substr(path.find_last_of('/') + 1));
}

bool lookup(const std::map<std::string, std::string>& map, const std::string& key, std::string& out)
{
    const auto it = map.find(key);
    if (it == map.end())
        return false;
    out = it->second;
    return true;
}

// Each img src and body/td/table background found in the map: rewritten
// by `write` (given the value and the file's path). Returns how many.
int references_rewrite(kx::String& html, const std::map<std::string, std::string>& map,
                       const std::function<std::string(const std::string& value, const std::string& path)>& write)
{
    if (map.empty() || html.length == 0)
        return 0;
    int rewritten = 0;
    int position = 0;
    kx::String text;
    kx::HtmlTag tag;
    while (position >= 0 && position < html.length && kx::html_tag_next(html, position, text, tag)) {
        if (tag.position < 0)
            continue;
        const char* attribute = nullptr;
        const std::string name = std_of(tag.name);
        if (name == "img")
            attribute = "src";
        else if (name == "body" || name == "td" || name == "table")
            attribute = "background";
        if (!attribute)
            continue;
        const kx::String* value = tag.attribute_get(attribute);
        if (!value)
            continue;
        std::string v = trimmed(std_of(*value));
        while (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        const std::string given = v;
        if (v.size() >= 4 && lower(v.substr(0, 4)) == "cid:")
            v = v.substr(4);
        v = lower(v);
        std::string path;
        bool found = lookup(map, v, path);
        if (!found && v.find('%') != std::string::npos)
            found = lookup(map, lower(url_decoded(v)), path);
        if (!found && v.find('@') != std::string::npos)
            found = lookup(map, v.substr(0, v.find('@')), path);
        if (!found)
            continue;
        const std::string address = write(given, path);
        if (address.empty() || address == given)
            continue;
        tag.attribute_set(attribute, bytes_of(address));
        kx::String written;
        tag.to_text(written);
        const int start = tag.position;
        const int end = kx::html_tag_end(html, start);
        if (written.length == 0 || end <= start)
            continue;
        html.replace(start, end - start, written.data, written.length);
        position = start + written.length;
        rewritten++;
    }
    return rewritten;
}

} // namespace

int html_cid_links_rewrite(kx::String& html, const std::map<std::string, std::string>& map)
{
    return references_rewrite(html, map, [](const std::string&, const std::string& path) { return file_address(path); });
}

// --- The display steps ---

void email_html_document_complete(std::string& html_text)
{
    kx::String html = bytes_of(html_text);
    const bool has_html = html.contains_cstr("<html", false);
    if (!has_html) {
        if (!html.contains_cstr("<body", false))
            html.replace(0, 0, "<body>\r\n", 8);
        html.replace(0, 0, "<html>\r\n", 8);
    }
    if (!html.contains_cstr("</html>", false)) {
        if (!html.contains_cstr("</body>", false))
            html.append_cstr("\r\n</body>");
        html.append_cstr("\r\n</html>");
    }
    if (kx::html_head_start(html) < 0)
        kx::html_head_insert_at_end(html, kx::String());
    (void)kx::html_x_ua_compatible_ensure(html);
    html_text = std_of(html);
}

std::string email_html_document(const kx::String& html_utf8, uint32_t strip,
                                const std::map<std::string, std::string>& images)
{
    kx::String html = html_utf8;
    if (html.length > 0) {
        // A picture named by its Content-Location or file name is one of
        // the message's own parts, not a load from the network: marked as
        // a part's reference, the cleaner keeps it for the rewrite below.
        (void)references_rewrite(html, images, [](const std::string& given, const std::string&) {
            return lower(given.substr(0, 4)) == "cid:" ? given : "cid:" + given;
        });
        (void)kx::html_active_content_strip(html, strip, kx::CP_UTF8_CODEPAGE);
        (void)html_cid_links_rewrite(html, images);
    }
    std::string document = std_of(html);
    email_html_document_complete(document);
    return document;
}

int32_t email_tab_choose(int32_t open_tab, int32_t mode, bool has_html, bool has_text)
{
    if (open_tab == EMAIL_TAB_ATTACHMENTS || open_tab == EMAIL_TAB_MIME)
        return open_tab;
    if (mode == 1)
        return has_html ? EMAIL_TAB_HTML : EMAIL_TAB_TEXT;
    if (mode == 2)
        return has_text ? EMAIL_TAB_TEXT : EMAIL_TAB_HTML;
    return open_tab;
}

namespace {

// The plain text as UTF-16 by its charset: UTF-8 without its byte-order
// mark, UTF-7 by its decoder, else the charset's code page (1252 when it is
// unknown), byte by byte when that fails.
kx::String text_to_wide(const kx::String& bytes, const std::string& charset)
{
    kx::String out;
    const std::string cs = lower(charset);
    if (cs == "utf-8" || cs == "utf8") {
        int skip = 0;
        if (bytes.length >= 3 && static_cast<unsigned char>(bytes.data[0]) == 0xEF &&
            static_cast<unsigned char>(bytes.data[1]) == 0xBB && static_cast<unsigned char>(bytes.data[2]) == 0xBF)
            skip = 3;
        if (kx::multibyte_to_wide(bytes.data + skip, bytes.length - skip, out, kx::CP_UTF8_CODEPAGE))
            return out;
    } else {
        int codepage = cs.empty() ? -1 : kx::charset_codepage(cs.c_str());
        if (codepage < 0)
            codepage = kx::ANSI_CODEPAGE;
        if (kx::multibyte_to_wide(bytes.data, bytes.length, out, codepage))
            return out;
    }
    std::u16string units;
    units.reserve(static_cast<size_t>(bytes.length));
    for (int i = 0; i < bytes.length; i++)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes.data[i]));
    return kx_wide(units);
}

std::u16string size_text_grouped(int64_t n) { return grouped(n); }

} // namespace

void email_display_compute(const kx::String& raw, EmailViewerHooks& hooks, bool stored_results,
                           InlineImageFiles& images, kx::CrackedEmail& message, EmailDisplay& out)
{
    out = EmailDisplay();
    images.clear();
    // 1. Nothing but blanks: an empty view.
    if (raw.length == 0 || only_blanks(raw.data, raw.length)) {
        message.reset();
        return;
    }
    out.blank = false;
    // 3. Parse, then the S/MIME step: a signed or encrypted message shows
    // what it held.
    message.reset();
    out.parsed = message.crack(raw);
    {
        kx::String inner;
        kx::String signer;
        bool encrypted = false;
        // A signature that holds but is another address's is shown as
        // such, naming the signer, rather than as a broken one.
        out.smime_status = kx::smime_process(message, raw, inner, nullptr, &signer, &encrypted, true);
        out.smime_encrypted = encrypted;
        if (out.smime_status == kx::SMIME_OK && signer.length > 0) {
            kx::String w;
            if (kx::multibyte_to_wide(signer.data, signer.length, w, kx::ANSI_CODEPAGE))
                out.different_signer = wide_of(w);
        }
        if (inner.length > 0) {
            message.reset();
            out.parsed = message.crack(inner);
        }
    }
    // 4. Trust.
    hooks.trust_flags_get(message, out.sender_trusted, out.content_trusted);
    // 5. Header values, size, security line.
    header_summary_fill(message, raw, out.headers);
    const SignatureResults results = signature_results_get(raw, stored_results);
    out.security = security_line_compose(out.smime_status, out.smime_encrypted, out.different_signer, results);
    // 6. The HTML body as text.
    kx::String html_wide;
    if (message.html_get_wide(html_wide))
        out.raw_html = wide_of(html_wide);
    out.has_html = !out.raw_html.empty();
    // 7. The plain-text body and its charset.
    kx::String text_bytes;
    std::string charset;
    if (message.text_part) {
        text_bytes = message.text_part->decoded;
        charset = std_of(message.text_part->charset);
    }
    if (charset.find_first_of(" \r\n\t") != std::string::npos)
        charset.clear();
    if (lower(charset) == "us-ascii")
        charset = "windows-1252";
    // 8. The bodies to the view's owner.
    kx::String html_bytes;
    if (out.has_html) {
        const std::string utf8 = kx::pf_utf8_string(out.raw_html);
        html_bytes = bytes_of(utf8);
    }
    hooks.bodies_adjust(text_bytes, html_bytes);
    // 9. Strip by trust.
    uint32_t strip = out.content_trusted  ? EMAIL_STRIP_CONTENT_TRUSTED
                     : out.sender_trusted ? EMAIL_STRIP_SENDER_TRUSTED
                                          : EMAIL_STRIP_UNTRUSTED;
    if (!hooks.strip_objects())
        strip &= ~kx::HTML_STRIP_OBJECTS;
    if (!hooks.strip_scripts())
        strip &= ~kx::HTML_STRIP_SCRIPTS;
    // Pictures from the web that may not load leave the document too, not
    // only the view's download policy: what is not there cannot be fetched
    // by a later load of the same text.
    const bool pictures_allowed = out.content_trusted || hooks.allow_images();
    if (!pictures_allowed)
        strip |= kx::HTML_STRIP_REMOTE_CONTENT;
    out.strip_flags = strip;
    // 10. Inline images.
    images.save(message);
    // 11. What the HTML view may fetch.
    uint32_t dl = EMAIL_DLCTL_ALWAYS;
    if (pictures_allowed)
        dl |= 0x10;
    if (out.content_trusted || hooks.allow_sounds())
        dl |= 0x40;
    if (out.content_trusted || hooks.allow_videos())
        dl |= 0x20;
    out.download_flags = dl;
    // 12. The HTML view's document.
    if (out.has_html) {
        out.html = email_html_document(html_bytes, strip, images.map());
        out.html_trusted = (strip & kx::HTML_STRIP_REMOTE_CONTENT)
                               ? email_html_document(html_bytes, strip & ~kx::HTML_STRIP_REMOTE_CONTENT, images.map())
                               : out.html;
        out.remote_content = out.html_trusted != out.html;
    }
    // 13. The Text view's document.
    if (text_bytes.length == 0 || only_blanks(text_bytes.data, text_bytes.length)) {
        text_bytes.clear();
        if (out.has_html)
            kx::html_to_text(bytes_of(kx::pf_utf8_string(out.raw_html)), text_bytes, kx::CP_UTF8_CODEPAGE,
                             kx::CP_UTF8_CODEPAGE, kx::HTML_TO_TEXT_NO_WRAP, 0);
        charset = "utf-8";
    } else {
        out.has_text = true;
    }
    out.text_charset = charset;
    const kx::String text = text_to_wide(text_bytes, charset);
    std::string style = "margin: .6em; font-family: ";
    std::string font = hooks.text_font();
    std::replace(font.begin(), font.end(), '"', '\'');
    style += font;
    // Windows' flags put the text in a pre element that keeps its lines as
    // they are, wider than a narrow pane (which has no horizontal scrollbar
    // here); here its lines also wrap at the view's width, at the blanks,
    // and again whenever the view is resized. Wrapped at the line length
    // too, each line of a pane narrower than the line length broke twice,
    // a long and a short piece: so the document comes twice, wrapped at the
    // line length (for a view that holds the line length) and as it came
    // (for a narrower one, whose edge alone breaks it). The wrap keeps a
    // web address whole, so that it stays one link.
    const std::string cs = lower(charset);
    auto text_document = [&](kx::String t) {
        kx::text_to_html(t, (0x590 & ~kx::TEXT_TO_HTML_PRE) | kx::TEXT_TO_HTML_PRE_WRAP, style.c_str());
        if (!cs.empty() && cs != "utf-8" && cs != "utf8" && cs != "utf-7")
            kx::html_meta_charset_set(t, charset.c_str());
        return std_of(t);
    };
    const int32_t width = hooks.text_wrap_width();
    out.text_columns = width > 0 && width < 0x7FFFFFFF ? width : 0;
    if (out.text_columns > 0) {
        kx::String wrapped = text;
        wrapped.wrap_w(width, 1);
        out.text_html = text_document(wrapped);
        out.text_html_unwrapped = text_document(text);
        if (out.text_html_unwrapped == out.text_html)
            out.text_html_unwrapped.clear();
    } else {
        out.text_html = text_document(text);
    }
    // 14. The attachment rows, sorted by name.
    for (int i = 0; i < message.attachments.count; i++) {
        kx::CrackedEmailSection* const* slot = message.attachments.at(i);
        const kx::CrackedEmailSection* section = slot ? *slot : nullptr;
        if (!section)
            continue;
        AttachmentRow row;
        row.filename = wide_of(section->attachment_filename());
        if (row.filename.empty())
            row.filename = u"Unnamed";
        row.size = size_text_grouped(section->decoded.length);
        row.type = std_of(section->content_type_get());
        row.encoding = trimmed(std_of(section->header_get("Content-Transfer-Encoding")));
        row.section = i;
        out.attachments.push_back(row);
    }
    std::stable_sort(out.attachments.begin(), out.attachments.end(),
                     [](const AttachmentRow& a, const AttachmentRow& b) { return a.filename < b.filename; });
}

} // namespace ostrel
