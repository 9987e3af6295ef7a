// The attachment viewer's steps without a window.

#include "client/viewer/attachment_view.h"

#include "client/viewer/attachment_files.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "draw/image/kx_gif_frames.h"
#include "draw/kx_animation.h"
#include "draw/image/kx_image.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Prepares what the attachment viewer shows: the kind of view, the caption, facts and widths for
// pictures, table rows for CSV, and page images for a PDF. The kind is chosen from MIME type and
// extension, and each kind's data then comes from its own functions. For pictures, picture_facts
// feeds picture_caption_extra. For a PDF, pdf_pages_render writes the file through the
// attachment_files helpers and runs pdftoppm, and its list of paths goes to pdf_pages_html, where
// an empty list means failure. No state is kept between calls apart from the files left on disk.
std::u16string u16(const std::string& s) { return kx::pf_utf16_string(s); }

// Works byte by byte, so UTF-8 sequences pass through unchanged. The single quote is not escaped,
// so an attribute holding the result must use double quotes.
std::string html_escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Takes one file name, not a path: a "/" would be encoded as well. Each other byte becomes % and
// two hex digits, so a blank (0x20) gives "%20" and "é" gives "%C3%A9". The bytes are read as
// unsigned because a negative value would index outside the hex table.
std::string percent_path(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

int32_t attachment_view_kind(const std::string& type, const std::string& subtype, const std::string& ext)
{
    // The first match wins, so a picture extension beats the declared type: text/html named
    // "a.svg" is shown as an image. The comparisons are case-sensitive, so type, subtype and ext
    // are expected in lower case, ext without its dot.
    if (type == "image" || kx::image_extension_known(kx::String::from_cstr(ext.c_str())) || ext == "svg")
        return ATTACHMENT_VIEW_IMAGE;
    if (type == "message" && subtype == "rfc822")
        return ATTACHMENT_VIEW_MESSAGE;
    if ((type == "text" && subtype == "html") || ext == "htm" || ext == "html")
        return ATTACHMENT_VIEW_HTML;
    if (((type == "text" || type == "application") && subtype == "rtf") || ext == "rtf")
        return ATTACHMENT_VIEW_RTF;
    if ((type == "text" && (subtype == "csv" || subtype == "tab-separated-values")) || ext == "csv" || ext == "tsv")
        return ATTACHMENT_VIEW_CSV;
    return ATTACHMENT_VIEW_OTHER;
}

std::u16string attachment_view_caption(int row, const std::u16string& name, int64_t size)
{
    const kx::String s = kx::String::from_byte_size_w(size);
    // Length is in bytes, so it is halved to count UTF-16 characters.
    const std::u16string size_text = s.length > 1 ? std::u16string(s.data_w(), size_t(s.length / 2)) : u"";
    // Rows count from 0 in the code and from 1 on screen.
    return u"Attachment #" + u16(std::to_string(row + 1)) + u"\r\nFilename: " + name + u"\r\nSize: " + size_text;
}

PictureFacts picture_facts(const kx::String& bytes, const std::string& extension)
{
    PictureFacts f;
    kx::Size size;
    int bits = 0;
    if (kx::image_info(bytes, size, bits)) {
        f.known = true;
        f.width = size.width;
        f.height = size.height;
        f.bits = bits;
    }
    // The kind is read from the bytes and compared with the one the extension stands for. A
    // mismatch is reported only when both are recognised, so an unknown extension or unknown
    // content gives no warning.
    f.detected_kind = kx::image_kind_detect(bytes);
    const int by_name = kx::image_type_from_extension(kx::String::from_cstr(extension.c_str()));
    f.mismatch = f.detected_kind > 0 && by_name > 0 && f.detected_kind != by_name;
    // Frames are counted only for the extension "gif", as this decodes the whole picture.
    if (extension == "gif") {
        kx::AnimatedPicture frames;
        if (kx::gif_frames_decode(bytes, frames))
            f.frames = frames.frame_count();
    }
    return f;
}

std::u16string picture_caption_extra(const PictureFacts& f)
{
    std::u16string out;
    if (f.known)
        out += u"\r\nDimensions: " + u16(std::to_string(f.width)) + u" x " + u16(std::to_string(f.height)) +
               u"   Bits per pixel: " + u16(std::to_string(f.bits));
    if (f.frames > 0)
        out += u"   Frames: " + u16(std::to_string(f.frames));
    if (f.mismatch) {
        const kx::String name = kx::image_type_name(f.detected_kind);
        out += u"\r\nWarning: the image appears to be a " +
               u16(name.length > 0 ? std::string(name.data, size_t(name.length)) : std::string()) +
               u" which does not match the extension.";
    }
    return out;
}

int attachment_zoom_width(int width, bool enlarge, int largest)
{
    // The factors nearly cancel out (1.16 x 0.862 = 0.99992), so zooming in and back out returns
    // to about the same width: 100 goes to 116 and back to 100.
    const double factor = enlarge ? 1.16 : 0.862;
    const int w = static_cast<int>(std::lround(width * factor));
    // The upper bound is raised to at least 10 because std::clamp needs a low bound no greater
    // than the high one.
    return std::clamp(w, 10, std::max(largest, 10));
}

int attachment_initial_width(int width, int height, int monitor_width)
{
    if (width <= 0 || height <= 0)
        return std::max(width, 10);
    // Limits the width so that the scaled height stays within three quarters of the monitor's
    // width. A 1000 x 4000 picture on a 1600 wide monitor gets 3 * 1600 * 1000 / (4 * 4000) = 300,
    // and so a height of 1200. The product is 64-bit because it can exceed an int.
    const int64_t limit = int64_t(3) * monitor_width * width / (int64_t(4) * height);
    // Taking the smaller value means a picture is not enlarged at first; one narrower than 10
    // keeps its own width.
    return static_cast<int>(std::min<int64_t>(width, std::max<int64_t>(limit, 10)));
}

std::vector<std::vector<std::u16string>> attachment_csv_rows(const kx::String& bytes, const std::string& charset,
                                                             bool tabs)
{
    std::vector<std::vector<std::u16string>> rows;
    // The text in its charset, as UTF-8 for the reader (kind 1), whose
    // fields come back as UTF-16.
    kx::String wide;
    // No charset is read as UTF-8 and an unknown one as code page 1252. A conversion that fails is
    // tried again with 1252, so wrongly labelled text can still be shown.
    int cp = kx::charset_codepage(charset.empty() ? "utf-8" : charset.c_str());
    if (cp <= 0)
        cp = 1252;
    if (!kx::string_to_wide(bytes, wide, cp))
        (void)kx::string_to_wide(bytes, wide, 1252);
    const std::string utf8 = kx::pf_utf8_string(wide.length > 1 ? std::u16string(wide.data_w(), size_t(wide.length / 2))
                                                                : std::u16string());
    kx::MemoryStream reader;
    kx::String text;
    text.set(utf8.data(), static_cast<int>(utf8.size()));
    reader.set_data(text);
    kx::Vector<kx::String, false> fields;
    const char* separators = tabs ? "\t" : ",";
    // Bounds the work on huge input: records after the first 100000 are left out without notice.
    for (int n = 0; n < 100000; n++) {
        fields.clear();
        if (!kx::csv_read_record(reader, fields, 1, 0, separators))
            break;
        std::vector<std::u16string> row;
        for (int i = 0; i < fields.count; i++) {
            const kx::String& f = *fields.at(i);
            row.push_back(f.length > 1 ? std::u16string(f.data_w(), size_t(f.length / 2)) : std::u16string());
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> pdf_pages_render(const kx::String& bytes, const std::string& folder, int max_pages,
                                          uint32_t timeout_ms)
{
    std::vector<std::string> pages;
    std::u16string error;
    if (!attachment_folder_make(folder, error))
        return pages;
    const std::string input = attachment_file_write_unique(folder, u"document.pdf", bytes, error);
    if (input.empty())
        return pages;
    // The pages go beside it under a prefix of their own.
    const std::string prefix = input.substr(0, input.size() - 4) + "-page";
    const std::string last = std::to_string(std::max(max_pages, 1));
    const char* argv[] = {"pdftoppm", "-png", "-r", "96", "-f", "1", "-l", last.c_str(), input.c_str(),
                          prefix.c_str(), nullptr};
    kx::pf_child* child = kx::pf_child_start(argv, nullptr, kx::pf_child_priority::normal);
    int code = -1;
    bool ended = false;
    if (child) {
        // Only a result of 1 counts as ended. On 0 the child is killed and waited for again, so
        // that it is gone before its input is removed and its pages are collected; ended stays
        // false, and the pages are discarded.
        const int w = kx::pf_child_wait(child, timeout_ms, &code);
        ended = w == 1;
        if (w == 0) {
            (void)kx::pf_child_kill(child);
            (void)kx::pf_child_wait(child, 2000, &code);
        }
        kx::pf_child_release(child);
    }
    const std::u16string in_w = u16(input);
    (void)kx::file_remove_w(in_w.c_str(), 0);
    // pdftoppm numbers the pages with as many digits as the last needs.
    for (int p = 1; p <= max_pages; p++) {
        bool found = false;
        // The width of the number is not known here, so page 3 is looked for as "3", "03", "003"
        // and so on up to six digits.
        for (int digits = 1; digits <= 6 && !found; digits++) {
            std::string n = std::to_string(p);
            if (static_cast<int>(n.size()) > digits)
                continue;
            n.insert(n.begin(), static_cast<size_t>(digits) - n.size(), '0');
            const std::string path = prefix + "-" + n + ".png";
            if (kx::path_exists(path.c_str())) {
                found = true;
                // After a timeout or a non-zero exit code the pages found are deleted instead of
                // returned, so the caller does not get a partial document.
                if (ended && code == 0)
                    pages.push_back(path);
                else
                    (void)kx::file_remove_w(u16(path).c_str(), 0);
            }
        }
        // Pages are expected without gaps, so the first missing number ends the search.
        if (!found)
            break;
    }
    return pages;
}

std::string pdf_pages_html(const std::vector<std::string>& pages)
{
    if (pages.empty())
        return "<html><body><p>Failed to display the PDF.</p></body></html>";
    std::string html = "<html><body style=\"margin: .3em .5em; background: #808080\">";
    for (const std::string& p : pages) {
        const size_t slash = p.rfind('/');
        // Only the file name goes into the page, so the HTML has to be loaded with the pages'
        // folder as its base. "document (1)-page-1.png" is written as
        // "document%20%281%29-page-1.png".
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        html += "<p><img src=\"" + html_escaped(percent_path(name)) + "\" style=\"max-width: 100%\"></p>";
    }
    html += "</body></html>";
    return html;
}

} // namespace ostrel
