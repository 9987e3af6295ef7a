// The body half of Email::mime_build: the MIME tree, the text and HTML
// parts, inline images, attachments and the zipped attachment.

#include "message/kx_email_body.h"

#include "core/containers/kx_containers.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_transfer.h"
#include "files/archive/kx_archive.h"
#include "files/io/kx_file_cache.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_edit.h"
#include "message/kx_email.h"
#include "message/kx_mime_types.h"
#include "message/kx_transfer_coding.h"
#include "system/text/kx_codepage_names.h"

#include <cstring>

namespace kx {

namespace {

// RFC 5322's limit on a line, without its CR LF.
constexpr int k_line_limit = 998;
// The longest name written as a plain quoted parameter, and the longest
// piece of an RFC 2231 value: either leaves room on its line for the
// header's name and the other parameters.
constexpr int k_parameter_piece = 900;

constexpr char k_octet_stream[] = "application/octet-stream";

bool is_control(unsigned char c) { return c < 32 || c == 127; }

// The text without control bytes (0-31 and 127). Names and Content-IDs
// come from users and from received mail; a CR or LF left in one would end
// the header line, and the rest would be read as headers of their own.
String without_controls(const String& text)
{
    int n = 0;
    for (int i = 0; i < text.length; ++i)
        n += is_control(static_cast<unsigned char>(text.data[i]));
    if (n == 0)
        return text;
    String out;
    char* q = out.set_length(text.length - n);
    for (int i = 0; i < text.length; ++i)
        if (!is_control(static_cast<unsigned char>(text.data[i])))
            *q++ = text.data[i];
    return out;
}

void put(MemoryStream& out, const char* text) { out.write(text, static_cast<int>(std::strlen(text))); }
void put(MemoryStream& out, const String& text) { out.write(text.data, text.length); }

// Writes one header line and its CR LF. A line that would pass RFC 5322's
// 998 bytes is folded before a blank (the blank starts the continuation
// line): only the pieces of a long RFC 2231 name need it.
void header_line_put(MemoryStream& out, const String& line)
{
    if (line.length <= k_line_limit) {
        put(out, line);
        put(out, "\r\n");
        return;
    }
    const char* d = line.data;
    int start = 0;
    while (line.length - start > k_line_limit) {
        int cut = -1;
        for (int i = start + k_line_limit; i > start; --i)
            if (d[i] == ' ' || d[i] == '\t') {
                cut = i;
                break;
            }
        if (cut < 0) // one word past the limit: break after it
            for (int i = start + k_line_limit + 1; i < line.length; ++i)
                if (d[i] == ' ' || d[i] == '\t') {
                    cut = i;
                    break;
                }
        if (cut < 0)
            break;
        out.write(d + start, cut - start);
        put(out, "\r\n");
        start = cut;
    }
    out.write(d + start, line.length - start);
    put(out, "\r\n");
}

// How a file name goes into the part headers.
struct PartName {
    // Printable ASCII without '"' and '\\' (and not longer than a piece):
    // written as it is in quotes. Else the RFC 2231 form of text, the name
    // as UTF-8.
    bool plain = true;
    String text;
};

PartName part_name_of(const String& name)
{
    PartName result;
    String n = without_controls(name);
    const bool utf8_marked = n.length > 0 && n.data[0] == PATH_UTF8_MARKER;
    if (utf8_marked)
        n.remove_first(1);
    bool plain = n.length <= k_parameter_piece;
    for (int i = 0; i < n.length && plain; ++i) {
        const unsigned char c = static_cast<unsigned char>(n.data[i]);
        plain = c >= 32 && c < 127 && c != '"' && c != '\\';
    }
    result.plain = plain;
    if (plain) {
        result.text = n;
        return result;
    }
    if (utf8_marked) {
        // Through UTF-16 and back: a byte that is no UTF-8 becomes U+FFFD,
        // so the charset label is true.
        String wide;
        if (multibyte_to_wide(n.data, n.length, wide, CP_UTF8_CODEPAGE))
            wide_string_to_multibyte(wide, n, CP_UTF8_CODEPAGE, nullptr, 0);
    } else if (!text_to_utf8(n, CP_ANSI_CODEPAGE)) {
        n.clear();
    }
    result.text = n;
    return result;
}

// RFC 2231's attribute-char: what stands unescaped in an extended value.
bool is_attribute_char(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::strchr("!#$&+-.^_`|~", c) != nullptr && c != 0;
}

// The UTF-8 text as an RFC 2231 extended value, without the charset part.
String rfc2231_percent(const String& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    String out;
    out.reserve(utf8.length * 3);
    for (int i = 0; i < utf8.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data[i]);
        if (is_attribute_char(c)) {
            out.append_bytes(&utf8.data[i], 1);
        } else {
            const char e[3] = {'%', hex[c >> 4], hex[c & 15]};
            out.append_bytes(e, 3);
        }
    }
    return out;
}

// Appends "attribute*=utf-8''..." for the UTF-8 name, or, for a value past
// one piece, the continuations "attribute*0*=utf-8''...; attribute*1*=..."
// (each cut before a %XX and between UTF-8 sequences).
void rfc2231_parameter_append(String& line, const char* attribute, const String& utf8)
{
    const String value = rfc2231_percent(utf8);
    if (value.length <= k_parameter_piece) {
        line.append_format("%s*=utf-8''", attribute);
        line.append(value);
        return;
    }
    const char* d = value.data;
    int start = 0;
    for (int piece = 0; start < value.length; ++piece) {
        int end = start + k_parameter_piece;
        if (end >= value.length) {
            end = value.length;
        } else {
            // Not inside an escape, and not between the escapes of one
            // UTF-8 sequence (an escape of a byte 10xxxxxx continues one;
            // every byte of a sequence is escaped).
            if (d[end - 1] == '%')
                end -= 1;
            else if (d[end - 2] == '%')
                end -= 2;
            while (end - start > 3 && d[end] == '%' && std::strchr("89AB", d[end + 1]))
                end -= 3;
        }
        if (piece > 0)
            line.append_cstr("; ");
        line.append_format(piece == 0 ? "%s*%d*=utf-8''" : "%s*%d*=", attribute, piece);
        line.append_bytes(d + start, end - start);
        start = end;
    }
}

// The one encoded word of a '|'-marked name or Content-ID (the marker
// removed): what the HTML's "cid:" and Content-Location references match.
String one_word_of_marked(const String& marked)
{
    String b64;
    b64.set(marked.data + 1, marked.length - 1);
    base64_encode(b64, false);
    String out;
    out.append_cstr("=?utf-8?B?");
    out.append(b64);
    out.append_cstr("?=");
    return out;
}

// The Content-Disposition line of a part, "attachment" or "inline", with
// the file name in the form the name needs.
void disposition_line_put(MemoryStream& out, bool inline_part, const PartName& name)
{
    String line;
    if (name.plain) {
        line.append_cstr(inline_part ? "Content-Disposition: inline; filename=\""
                                     : "Content-Disposition: attachment; filename=\"");
        line.append(name.text);
        line.append_cstr("\"");
    } else {
        line.append_cstr(inline_part ? "Content-Disposition: inline; " : "Content-Disposition: attachment; ");
        rfc2231_parameter_append(line, "filename", name.text);
    }
    header_line_put(out, line);
}

// The body put in its transfer encoding (1 7bit, 2 8bit, 3 base64, else
// quoted-printable); returns its Content-Transfer-Encoding line. With
// mask_8bit, 7bit turns every byte from 128 up into 0x7F (the text part);
// without, it leaves them (the HTML part). 7bit and 8bit allow no line
// past 998 bytes: such a body goes out quoted-printable, which keeps its
// bytes and its lines.
const char* body_encode(String& body, uint32_t encoding, bool mask_8bit)
{
    if (encoding == 1 || encoding == 2) {
        int line = 0;
        bool too_long = false;
        for (int i = 0; i < body.length && !too_long; ++i) {
            const char c = body.data[i];
            line = c == '\r' || c == '\n' ? 0 : line + 1;
            too_long = line > k_line_limit;
        }
        if (too_long)
            encoding = 4;
    }
    switch (encoding) {
    case 1:
        if (mask_8bit)
            for (int i = 0; i < body.length; ++i)
                if (static_cast<unsigned char>(body.data[i]) >= 128)
                    body.data[i] = 0x7F;
        return "Content-Transfer-Encoding: 7bit\r\n";
    case 2:
        return "Content-Transfer-Encoding: 8bit\r\n";
    case 3:
        base64_encode(body, true);
        return "Content-Transfer-Encoding: base64\r\n";
    default:
        qp_encode(body);
        return "Content-Transfer-Encoding: quoted-printable\r\n";
    }
}

// A parameter ";\r\n\tcharset=\"...\"" for a non-blank charset name.
void charset_parameter_put(MemoryStream& out, const String& charset)
{
    if (charset.is_blank())
        return;
    put(out, ";\r\n\tcharset=\"");
    put(out, without_controls(charset));
    put(out, "\"");
}

// content_type: the Content-Type line up to the boundary's opening quote.
void entity_open(MemoryStream& out, const char* content_type, const String& boundary, bool preamble)
{
    put(out, content_type);
    put(out, boundary);
    put(out, preamble ? "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n--" : "\"\r\n\r\n\r\n--");
    put(out, boundary);
    put(out, "\r\n");
}

void entity_close(MemoryStream& out, const String& boundary)
{
    put(out, "\r\n--");
    put(out, boundary);
    put(out, "--\r\n");
}

// The Content-IDs of the embedded files with safe names: those that
// html_local_images_to_cid gave the HTML's references to them (the safe
// file name; a hash of the path for a second file of the same name).
void embedded_safe_ids(const Vector<String>& paths, Vector<String, false>& ids)
{
    String list;
    for (int i = 0; i < paths.count; ++i) {
        if (i > 0)
            list.append_cstr("\r\n");
        list.append(*paths.at(i));
    }
    html_local_image_content_ids(list, ids);
}

// A UTF-16 text (a path, resolution errors) as UTF-8 for the transcript.
String utf8_of_wide(const String& wide)
{
    String out;
    wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, "?", 0);
    return out;
}

const char* text_or_empty(const String& s) { return s.data ? s.data : ""; }

// The charset of a "text/" attachment without one: its byte-order mark's,
// else the ANSI code page's.
const char* charset_of_bom(const String& data)
{
    const auto* d = reinterpret_cast<const unsigned char*>(data.data);
    if (data.length >= 2 && d[0] == 0xFF && d[1] == 0xFE)
        return "utf-16";
    if (data.length >= 2 && d[0] == 0xFE && d[1] == 0xFF)
        return "unicodeFFFE";
    if (data.length >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        return "utf-8";
    const char* ansi = ansi_codepage_name();
    return ansi ? ansi : "windows-1252";
}

// The name of a ZIP entry: a '|'-marked name from UTF-8, any other from the
// ANSI code page; control characters removed.
String zip_entry_name_of(const String& name)
{
    String n = without_controls(name);
    String wide;
    if (n.length > 0 && n.data[0] == PATH_UTF8_MARKER)
        multibyte_to_wide(n.data + 1, n.length - 1, wide, CP_UTF8_CODEPAGE);
    else
        string_to_wide(n, wide, CP_ANSI_CODEPAGE);
    return wide;
}

} // namespace

String mime_boundary_make(int& counter)
{
    String boundary = String::from_format("----=_NextPart_%03d_%04d", counter, counter + 12);
    ++counter;
    return boundary;
}

const char* mime_type_of_file_name(const String& name)
{
    const int dot = path_extension_index(name.data);
    if (dot < 0)
        return k_octet_stream;
    String extension;
    extension.set(name.data + dot + 1, name.length - dot - 1);
    const char* type = mime_type_of_extension(extension);
    return type ? type : k_octet_stream;
}

const char* mime_type_of_file_name_w(const String& name_w)
{
    const int dot = path_extension_index_w(name_w.data_w());
    if (dot < 0)
        return k_octet_stream;
    String extension;
    const char16_t* p = name_w.data_w();
    for (int i = dot + 1, n = name_w.length / 2; i < n; ++i) {
        if (p[i] >= 128)
            return k_octet_stream;
        const char c = static_cast<char>(p[i]);
        extension.append_bytes(&c, 1);
    }
    const char* type = mime_type_of_extension(extension);
    return type ? type : k_octet_stream;
}

// --- Part writers ---

void Email::content_type_line_write(MemoryStream& stream, const String& name, const String& mime_type,
                                    const String& charset) const
{
    String line("Content-Type: ", mime_type.length > 0 ? without_controls(mime_type) : String());
    if (mime_type.length == 0)
        line.append_cstr(mime_type_of_file_name(name));
    const PartName part = part_name_of(name);
    if (part.plain) {
        line.append_cstr("; name=\"");
        line.append(part.text);
        line.append_cstr("\"");
    } else {
        line.append_cstr("; ");
        rfc2231_parameter_append(line, "name", part.text);
    }
    if (charset.length > 0) {
        line.append_cstr("; charset=\"");
        line.append(without_controls(charset));
        line.append_cstr("\"");
    }
    header_line_put(stream, line);
}

void Email::attachment_part_write(MemoryStream& stream, const String& name, const String& data,
                                  const String& boundary, const String& content_id, const String& mime_type,
                                  const String& charset) const
{
    String type_charset = charset;
    if (charset.length == 0 && mime_type.starts_with_cstr("text/", 5))
        type_charset.set_compact_cstr(charset_of_bom(data));
    put(stream, "\r\n--");
    put(stream, boundary);
    put(stream, "\r\n");
    content_type_line_write(stream, name, mime_type, type_charset);
    put(stream, "Content-Transfer-Encoding: base64\r\n");
    disposition_line_put(stream, false, part_name_of(name));
    if (content_id.length > 0) {
        put(stream, "Content-ID: ");
        put(stream, without_controls(content_id));
        put(stream, "\r\n");
    }
    put(stream, "\r\n");
    base64_encode_to(data, stream, true);
    put(stream, "\r\n");
}

void Email::attachment_part_write_w(MemoryStream& stream, const String& name_w, const String& data,
                                    const String& boundary) const
{
    // The UTF-8 form of the name carries every character to the writer,
    // which encodes it as a name that is not plain ASCII needs.
    String name;
    if (name_w.is_ascii_w()) {
        name = name_w.to_low_bytes();
    } else {
        String utf8;
        wide_string_to_multibyte(name_w, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
        name = String("|", utf8);
    }
    attachment_part_write(stream, name, data, boundary, String(), String(), String());
}

bool Email::inline_image_part_write(MemoryStream& stream, const String& name, String& data, const String& boundary,
                                    const String& content_id) const
{
    if (name.is_blank() || data.length == 0)
        return false;
    put(stream, "\r\n--");
    put(stream, boundary);
    put(stream, "\r\n");
    content_type_line_write(stream, name, String(), String());
    put(stream, "Content-Transfer-Encoding: base64\r\n");

    String id = without_controls(content_id.length > 0 ? content_id : name);
    if (id.length > 0 && id.data[0] == PATH_UTF8_MARKER)
        id = one_word_of_marked(id);
    put(stream, "Content-ID: <");
    put(stream, id);
    put(stream, ">\r\n");

    const PartName part = part_name_of(name);
    disposition_line_put(stream, true, part);
    if (content_location_base.length > 0) {
        String line("Content-Location: ", without_controls(content_location_base));
        if (part.plain) {
            line.append(part.text);
        } else {
            String marked("|", part.text);
            line.append(one_word_of_marked(marked));
        }
        header_line_put(stream, line);
    }
    put(stream, "\r\n");
    base64_encode(data, true);
    put(stream, data);
    put(stream, "\r\n");
    return true;
}

// --- The body tree ---

bool Email::mime_body_write(MemoryStream& out, const String& boundary_suffix)
{
    int counter = 0;
    auto boundary_next = [&]() {
        String b = mime_boundary_make(counter);
        b.append(boundary_suffix);
        return b;
    };

    const bool has_text = !text.is_blank();
    const bool has_html = !html.is_blank();

    // Which entities the content calls for.
    const bool mixed = attachment_files.length > 0 || attachment_files_w.length > 0 || constructed_attachments.count > 0;
    Vector<String> embedded;
    bool related = false;
    if (has_html) {
        String errors;
        embedded_files_resolve(embedded, errors);
        if (errors.length > 0 && transcript_on)
            transcript_printf(">HTML embedded files errors:\r\n%s", text_or_empty(errors));
        related = embedded.count > 0 || embedded_images.count > 0 || force_related;
    }
    const bool alternative = force_alternative || (has_text && has_html);

    String mixed_b, related_b, alternative_b;
    if (mixed) {
        mixed_b = boundary_next();
        entity_open(out, "Content-Type: multipart/mixed;\r\n\tboundary=\"", mixed_b, true);
    }
    if (related) {
        related_b = boundary_next();
        entity_open(out, "Content-Type: multipart/related;\r\n\tboundary=\"", related_b, false);
    }
    if (alternative) {
        alternative_b = boundary_next();
        entity_open(out, "Content-Type: multipart/alternative;\r\n\tboundary=\"", alternative_b, false);
    }

    if (has_text) {
        String body = text;
        const char* encoding = body_encode(body, text_encoding, true);
        put(out, text_enriched == 1 ? "Content-Type: text/enriched" : "Content-Type: text/plain");
        if (!text_charset.is_blank()) {
            text_charset.to_lower_ascii();
            charset_parameter_put(out, text_charset);
        }
        put(out, "\r\n");
        put(out, encoding);
        put(out, "\r\n");
        put(out, body);
    }

    if (has_html) {
        if (alternative_b.length > 0) {
            put(out, "\r\n--");
            put(out, alternative_b);
            put(out, "\r\n");
        }
        put(out, "Content-Type: text/html");
        String charset = html_charset;
        if (charset.equals_cstr_i("(Auto)"))
            charset = html_meta_charset_get(html);
        if (charset.length > 0) {
            charset.to_lower_ascii();
            charset_parameter_put(out, charset);
        }
        put(out, "\r\n");
        String body = html;
        const char* encoding = body_encode(body, html_encoding, false);
        put(out, encoding);
        put(out, "\r\n");
        put(out, body);
    }

    if (alternative_b.length > 0)
        entity_close(out, alternative_b);

    if (related) {
        Vector<String, false> safe_ids;
        if (embedded_names_safe)
            embedded_safe_ids(embedded, safe_ids);
        for (int i = 0; i < embedded.count; ++i) {
            const String& path = *embedded.at(i);
            const String name = i < safe_ids.count ? *safe_ids.at(i) : path_filename(path);
            // An image held in memory under the same name wins over the file.
            bool in_memory = false;
            IterState s;
            embedded_images.iter_start(s);
            for (int k = 0; k < embedded_images.count && !in_memory; ++k) {
                const EmbeddedImage* image = embedded_images.iter_next(s);
                in_memory = image && image->data && image->name.equals_i(name);
            }
            if (in_memory)
                continue;
            String bytes;
            if (file_read_string(path.data, bytes, 0) != 0) {
                transcript_printf(">Failed to load HTML embedded file: %s\r\n", text_or_empty(path));
                return false;
            }
            inline_image_part_write(out, name, bytes, related_b, name);
        }
        IterState s;
        embedded_images.iter_start(s);
        for (int k = 0; k < embedded_images.count; ++k) {
            const EmbeddedImage* image = embedded_images.iter_next(s);
            if (!image)
                break;
            String bytes;
            const String* cached = image->cached_file && *image->cached_file ? (*image->cached_file)->content_get()
                                                                              : nullptr;
            if (cached)
                bytes = *cached;
            else if (image->data)
                bytes = *image->data;
            else
                continue;
            inline_image_part_write(out, image->name, bytes, related_b,
                                    image->content_id.length > 0 ? image->content_id : image->name);
        }
        entity_close(out, related_b);
    }

    // The ZIP archive, when there are attachments to pack.
    String zip_path;
    ZipWriter zip;
    bool zipping = mixed && zip_name.length > 0;
    if (zipping) {
        zipping = temp_file_create_empty(&zip_path) && zip.open(zip_path.data, "", 0);
        if (zipping) {
            zip.password = zip_password;
        } else {
            zip_name.clear();
            if (zip_path.length > 0)
                (void)file_remove(zip_path.data, 0);
            zip_path.clear();
            if (transcript_on)
                transcript_printf(">Failed to create temporary zip file.\r\n");
        }
    }

    if (attachment_files.length > 0) {
        Vector<String> files;
        String errors;
        attachment_files_resolve(files, errors);
        if (errors.length > 0 && transcript_on)
            transcript_printf(">Attached files errors:\r\n%s", text_or_empty(errors));
        for (int i = 0; i < files.count; ++i) {
            const String& path = *files.at(i);
            if (zipping) {
                if (!zip.add_file(path.data, ZIP_ADD_FILE_NAME_ONLY, nullptr))
                    transcript_printf(">Failed to zip attachment: %s\r\n", text_or_empty(path));
                continue;
            }
            String bytes;
            if (file_read_string(path.data, bytes, 0) != 0) {
                transcript_printf(">Failed to load attachment: %s\r\n", text_or_empty(path));
                continue;
            }
            attachment_part_write(out, path_filename(path), bytes, mixed_b, String(), String(), String());
        }
    }

    if (attachment_files_w.length > 0) {
        Vector<String> files;
        String errors;
        attachment_files_resolve_w(files, errors);
        if (errors.length > 0 && transcript_on)
            transcript_printf(">Attached files errors:\r\n%s", text_or_empty(utf8_of_wide(errors)));
        for (int i = 0; i < files.count; ++i) {
            const String& path_w = *files.at(i);
            if (zipping) {
                if (!zip.add_file(path_w.data, ZIP_ADD_FILE_NAME_ONLY | ZIP_ADD_WIDE_PATHS, nullptr))
                    transcript_printf(">Failed to zip attachment: %s\r\n", text_or_empty(utf8_of_wide(path_w)));
                continue;
            }
            String bytes;
            if (file_read_string_w(path_w.data_w(), bytes) != 0) {
                transcript_printf(">Failed to load attachment: %s\r\n", text_or_empty(utf8_of_wide(path_w)));
                continue;
            }
            attachment_part_write_w(out, path_filename_w(path_w), bytes, mixed_b);
        }
    }

    for (int i = 0; i < constructed_attachments.count; ++i) {
        ConstructedAttachment& a = *constructed_attachments.at(i);
        a.name.trim_left();
        a.name.trim_right();
        if (zipping) {
            bool ok;
            const String entry = zip_entry_name_of(a.name);
            // A UTF-8 text carries its byte-order mark in the archive, where
            // no header names its charset (once: data may have one already).
            if (a.charset.equals_cstr_i("utf-8") && !a.data.starts_with_cstr("\xEF\xBB\xBF", 3)) {
                String with_bom("\xEF\xBB\xBF", a.data);
                ok = zip.add_data(with_bom.data, with_bom.length, entry.data_w());
            } else {
                ok = zip.add_data(a.data.data, a.data.length, entry.data_w());
            }
            if (!ok)
                transcript_printf(">Failed to zip constructed attachment: %s\r\n", text_or_empty(a.name));
            continue;
        }
        attachment_part_write(out, a.name, a.data, mixed_b, a.content_id, a.mime_type, a.charset);
    }

    if (zipping) {
        const int entries = zip.entries;
        const bool closed = zip.close();
        if (closed && entries > 0) {
            String bytes;
            const int code = file_read_string(zip_path.data, bytes, 0);
            if (code != 0)
                transcript_printf(">Failed to load zip file: %s\r\n", file_error_text(code));
            else
                attachment_part_write(out, zip_name, bytes, mixed_b, String(), String(), String());
        } else if (!closed) {
            transcript_printf(">Failed to load zip file: %s\r\n", file_error_text(FILE_ERROR_WRITE));
        }
        (void)file_remove(zip_path.data, 0);
    }

    if (mixed_b.length > 0)
        entity_close(out, mixed_b);
    return true;
}

} // namespace kx
