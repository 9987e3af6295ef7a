// Edits of whole HTML documents (see html/kx_html_edit.h).

#include "html/kx_html_edit.h"

#include "core/containers/kx_vector.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "core/text/kx_utf8.h"
#include "files/crypto/kx_digest.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_tag.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kx {

namespace {

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline unsigned char lower_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
inline bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool matches_i_at(const char* d, int n, int i, const char* needle, int m)
{
    if (i < 0 || i + m > n)
        return false;
    for (int k = 0; k < m; ++k)
        if (lower_ascii(static_cast<unsigned char>(d[i + k])) != static_cast<unsigned char>(needle[k]))
            return false;
    return true;
}

// The first (last) index of the lower-case needle, ASCII case ignored; -1.
int find_i(const String& text, const char* needle, int from = 0)
{
    const int m = static_cast<int>(std::strlen(needle));
    for (int i = from < 0 ? 0 : from; i + m <= text.length; ++i)
        if (matches_i_at(text.data, text.length, i, needle, m))
            return i;
    return -1;
}

int rfind_i(const String& text, const char* needle)
{
    const int m = static_cast<int>(std::strlen(needle));
    for (int i = text.length - m; i >= 0; --i)
        if (matches_i_at(text.data, text.length, i, needle, m))
            return i;
    return -1;
}

void insert_at(String& document, int at, const char* text, int n)
{
    if (n > 0)
        document.replace(at, 0, text, n);
}

// "<head>\r\n" + text + "</head>\r\n" after the first "html" tag, or at 0.
void head_block_insert(String& document, const String& text)
{
    int start = 0;
    int end = 0;
    const int at = html_tag_find(document, "html", start, end) ? end : 0;
    String block;
    block.reserve(text.length + 20);
    block.append_bytes("<head>\r\n", 8);
    block.append(text);
    block.append_bytes("</head>\r\n", 9);
    insert_at(document, at, block.data, block.length);
}

} // namespace

// ---------------------------------------------------------------------------
// Body

int html_body_content_start(const String& document)
{
    static const char* const k_marks[] = {"<body", "</head", "<html"};
    for (const char* mark : k_marks) {
        const int i = find_i(document, mark);
        if (i >= 0)
            return html_tag_end(document, i + static_cast<int>(std::strlen(mark)));
    }
    return 0;
}

int html_body_content_end(const String& document)
{
    int i = rfind_i(document, "</body");
    if (i < 0)
        i = rfind_i(document, "</html");
    return i >= 0 ? i : document.length;
}

void html_body_start_insert(String& document, const String& text)
{
    insert_at(document, html_body_content_start(document), text.data, text.length);
}

void html_body_start_insert(String& document, const char* text)
{
    if (text)
        insert_at(document, html_body_content_start(document), text, static_cast<int>(std::strlen(text)));
}

void html_body_end_insert(String& document, const String& text)
{
    insert_at(document, html_body_content_end(document), text.data, text.length);
}

void html_body_end_insert(String& document, const char* text)
{
    if (text)
        insert_at(document, html_body_content_end(document), text, static_cast<int>(std::strlen(text)));
}

bool html_body_extract(String& document)
{
    const int start = html_body_content_start(document);
    const int end = html_body_content_end(document);
    bool cut = false;
    if (end < document.length) {
        document.replace(end, document.length - end, nullptr, 0);
        document.trim_right();
        document.append_bytes("\r\n", 2);
        cut = true;
    }
    if (start > 0) {
        document.replace(0, start < document.length ? start : document.length, nullptr, 0);
        document.trim_left();
        cut = true;
    }
    return cut;
}

// ---------------------------------------------------------------------------
// Head

void html_head_insert_at_end(String& document, const String& text)
{
    const int at = html_head_end(document);
    if (at >= 0)
        insert_at(document, at, text.data, text.length);
    else
        head_block_insert(document, text);
}

void html_head_insert_at_start(String& document, const String& text)
{
    int at = html_head_start(document);
    if (at < 0) {
        head_block_insert(document, text);
        return;
    }
    const char* d = document.data;
    const int n = document.length;
    if (at < n && (d[at] == '\r' || d[at] == '\n')) {
        const char first = d[at];
        ++at;
        if (at < n && (d[at] == '\r' || d[at] == '\n') && d[at] != first)
            ++at;
    }
    insert_at(document, at, text.data, text.length);
}

void html_meta_charset_set(String& document, const char* charset)
{
    if (!charset || !*charset)
        return;
    // A charset name may come from a received message: one that could leave
    // the attribute (a quote, an angle bracket) or holds a blank is refused.
    for (const char* p = charset; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 33 || c > 126 || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&')
            return;
    }
    String tag;
    tag.format("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%s\">\r\n", charset);
    html_head_insert_at_end(document, tag);
}

bool html_x_ua_compatible_ensure(String& document)
{
    const int head = html_head_start(document);
    if (head < 0)
        return false;
    int position = head;
    int after_previous_tag = head;
    String text;
    HtmlTag tag;
    while (html_tag_next(document, position, text, tag)) {
        if (tag.position < 0)
            break;
        if (tag.name.equals_cstr("meta")) {
            const String* equiv = tag.attribute_get("http-equiv");
            if (equiv && equiv->equals_cstr_i("X-UA-Compatible"))
                return false;
        } else if (tag.name.equals_cstr("/head")) {
            document.remove_blanks_at(after_previous_tag);
            static const char k_meta[] = "\r\n<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n";
            insert_at(document, after_previous_tag, k_meta, static_cast<int>(sizeof k_meta - 1));
            return true;
        }
        after_previous_tag = position;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Local images

namespace {

bool has_high_byte(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (static_cast<unsigned char>(s.data[i]) >= 0x80)
            return true;
    return false;
}

// The text holds a "file://" URL whose path begins at the root: the
// prefix removed, the root's '/' kept, and a Windows drive ("/C:/") given
// back as the drive path. Units are UTF-16 when wide.
template <class Ch>
bool file_url_strip(const Ch* t, int n, int& skip)
{
    static const char k_prefix[] = "file://";
    if (n < 8)
        return false;
    for (int k = 0; k < 7; ++k) {
        unsigned c = static_cast<unsigned>(t[k]);
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != static_cast<unsigned char>(k_prefix[k]))
            return false;
    }
    if (t[7] != '/')
        return false;
    int i = 7;
    while (i + 1 < n && t[i + 1] == '/')
        ++i; // "file:////x": one root
    const unsigned drive = static_cast<unsigned>(static_cast<std::make_unsigned_t<Ch>>(i + 1 < n ? t[i + 1] : 0));
    if (i + 2 < n && drive < 128 && is_alpha(static_cast<unsigned char>(drive)) && t[i + 2] == ':')
        ++i; // "file:///C:/x" names the drive path "C:/x"
    skip = i;
    return true;
}

// The file name made safe, as 8-bit text.
String safe_name_of_path_w(const String& path_w)
{
    String name = path_filename_w(path_w);
    html_image_file_name_safe_w(name);
    String narrow;
    narrow.set_low_bytes(name);
    return narrow;
}

bool is_safe_char(char16_t c)
{
    if (c < 33 || c > 126)
        return false;
    return !std::strchr("?%&_<>,:;'|", static_cast<char>(c));
}

bool is_safe_name(const char16_t* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (!is_safe_char(s[i]))
            return false;
    return true;
}

// The entries of a list of paths, one a line, trimmed; empty lines dropped.
std::vector<String> list_entries(const String& list)
{
    std::vector<String> entries;
    const char* d = list.data;
    const int n = list.length;
    int i = 0;
    while (i < n) {
        int j = i;
        while (j < n && d[j] != '\r' && d[j] != '\n')
            ++j;
        String entry;
        entry.set(d + i, j - i);
        entry.trim_left();
        entry.trim_right();
        if (entry.length > 0)
            entries.push_back(entry);
        i = j;
        while (i < n && (d[i] == '\r' || d[i] == '\n'))
            ++i;
    }
    return entries;
}

// The Content-IDs of a list's entries, given out in order: the safe file
// name, unless an earlier entry took that name (ASCII case ignored); then
// the MD5 of the whole path with the name's extension.
class ContentIds {
public:
    String next(const String& path)
    {
        String path_w;
        path_to_wide(path, path_w, 0);
        String id = safe_name_of_path_w(path_w);
        bool taken = false;
        for (const String& earlier : ids_)
            if (earlier.equals_i(id)) {
                taken = true;
                break;
            }
        if (taken) {
            String ext = path_extension_dot_w(path_filename_w(path_w));
            if (!is_safe_name(ext.data_w(), ext.length / 2))
                ext.clear();
            char hex[33];
            md5_hex_chars(hex, path_w.data, path_w.length);
            id.set(hex, 32);
            String narrow_ext;
            narrow_ext.set_low_bytes(ext);
            id.append(narrow_ext);
        }
        ids_.push_back(id);
        return id;
    }

private:
    std::vector<String> ids_;
};

struct Listed {
    String path;   // 8-bit, as in the file list
    String path_w; // UTF-16, for comparing files
    String id;
};

// The UTF-16 path a value names, or empty when it names none this function
// may look at: data: and other URLs, relative file URLs.
String value_path_w(const String& value_w)
{
    const char16_t* t = value_w.data_w();
    int n = value_w.length / 2;
    int skip = 0;
    String path;
    // Leading and trailing blanks of a URL attribute do not count.
    while (n > 0 && t[n - 1] <= ' ')
        --n;
    while (n > 0 && t[0] <= ' ') {
        ++t;
        --n;
    }
    if (file_url_strip(t, n, skip)) {
        path.set_w(t + skip, n - skip);
        percent_decode_w(path);
        return path_is_absolute_w(path) ? path : String();
    }
    // Any other scheme ("http:", "cid:", "mailto:") names no local file; a
    // single letter and ':' is a drive.
    int i = 0;
    while (i < n && t[i] < 128 && (is_alpha(static_cast<unsigned char>(t[i])) ||
                                   (i > 0 && ((t[i] >= '0' && t[i] <= '9') || t[i] == '+' || t[i] == '-' || t[i] == '.'))))
        ++i;
    if (i >= 2 && i < n && t[i] == ':')
        return String();
    path.set_w(t, n);
    percent_decode_w(path);
    return path;
}

// The path when a file exists there, repaired from UTF-8 read as single
// bytes when that is what it takes; empty when there is no file.
String existing_file_w(String path_w)
{
    if (path_w.length == 0)
        return path_w;
    path_w.terminate_w();
    if (path_exists_w(path_w.data_w()))
        return path_w;
    if (!path_w.is_latin1_w())
        return String();
    String bytes;
    bytes.set_low_bytes(path_w);
    String repaired;
    if (!utf8_valid(bytes.data, size_t(bytes.length)) || !multibyte_to_wide(bytes.data, bytes.length, repaired, CP_UTF8_CODEPAGE))
        return String();
    repaired.terminate_w();
    return path_exists_w(repaired.data_w()) ? repaired : String();
}

} // namespace

int html_local_image_content_ids(const String& file_list, Vector<String, false>& ids)
{
    ContentIds maker;
    int count = 0;
    for (const String& entry : list_entries(file_list)) {
        ids.add(maker.next(entry));
        ++count;
    }
    return count;
}

int html_local_images_to_cid(String& document, const String& inserted_files, String& file_list)
{
    std::vector<String> inserted;
    for (const String& entry : list_entries(inserted_files)) {
        String w;
        if (path_to_wide(entry, w, 0))
            inserted.push_back(w);
    }
    if (inserted.empty())
        return 0;

    ContentIds maker;
    std::vector<Listed> listed;
    for (const String& entry : list_entries(file_list)) {
        Listed l;
        l.path = entry;
        path_to_wide(entry, l.path_w, 0);
        l.id = maker.next(entry);
        listed.push_back(l);
    }

    const int codepage = document_codepage_detect(document);
    String out;
    int copied = 0;
    int rewritten = 0;
    int position = 0;
    String text;
    HtmlTag tag;
    while (html_tag_next(document, position, text, tag)) {
        if (tag.position < 0)
            break;
        const char* attribute = tag.image_attribute();
        if (!attribute)
            continue;
        const String* raw = attribute ? tag.attribute_get(attribute) : nullptr;
        if (!raw || raw->starts_with_cstr_i("data:", 5))
            continue;
        const String file_w = existing_file_w(value_path_w(tag.attribute_decoded(attribute, codepage)));
        if (file_w.length == 0)
            continue;
        bool picked = false;
        for (const String& w : inserted)
            if (path_same_file_w(file_w, w)) {
                picked = true;
                break;
            }
        if (!picked)
            continue;

        const Listed* entry = nullptr;
        for (const Listed& l : listed)
            if (path_same_file_w(file_w, l.path_w)) {
                entry = &l;
                break;
            }
        if (!entry) {
            Listed l;
            l.path_w = file_w;
            path_make_absolute_to_current_w(l.path_w);
            path_to_narrow(l.path_w, l.path, 0);
            l.id = maker.next(l.path);
            if (file_list.length > 0 && !file_list.ends_with_any_of("\r\n"))
                file_list.append_bytes("\r\n", 2);
            file_list.append(l.path);
            listed.push_back(l);
            entry = &listed.back();
        }

        String value;
        value.set("cid:", 4);
        value.append(entry->id);
        tag.attribute_set_escaped(attribute, value);
        if (out.capacity == 0)
            out.reserve(document.length + 256);
        out.append_bytes(document.data + copied, tag.position - copied);
        tag.to_text(out);
        copied = position;
        ++rewritten;
    }
    if (rewritten > 0) {
        out.append_bytes(document.data + copied, document.length - copied);
        document.take(out);
    }
    return rewritten;
}

void html_image_file_name_safe_w(String& name_w)
{
    const char16_t* s = name_w.data_w();
    const int n = name_w.length / 2;
    if (n > 0 && is_safe_name(s, n))
        return;
    char hex[33];
    md5_hex_chars(hex, name_w.data, n * 2);
    int dot = -1;
    for (int i = n - 1; i >= 0; --i)
        if (s[i] == '.') {
            dot = i;
            break;
        }
    // The part kept after the digits: the extension with its dot, or the
    // whole name when it has none; kept only when it is safe itself.
    const int keep_from = dot >= 0 ? dot : 0;
    String result;
    result.reserve((32 + n - keep_from) * 2 + 2);
    for (int i = 0; i < 32; ++i)
        result.append_char_w(static_cast<char16_t>(hex[i]));
    if (is_safe_name(s + keep_from, n - keep_from))
        result.append_cstr_w(s + keep_from, n - keep_from);
    name_w.take(result);
}

void html_image_file_name_safe(String& name)
{
    String w;
    path_to_wide(name, w, 0);
    html_image_file_name_safe_w(w);
    name.set_low_bytes(w);
}

// ---------------------------------------------------------------------------
// Line breaks

namespace {

// RFC 5322 §2.1.1: a line of a message is at most 998 characters.
constexpr int k_mail_line_limit = 998;

// Places where a line may be broken, by index of the character the break
// follows, in order.
struct BreakPlaces {
    std::vector<int> tag_ends; // a '>' that closes a tag or comment
    std::vector<int> blanks;   // a space or tab between words or attributes
};

bool is_name_end(unsigned char c) { return is_blank(c) || c == '/' || c == '>'; }

// The index of the "</name" that closes a raw-text element from the
// position (the name followed by a blank, '/' or '>'), or -1.
int raw_text_end(const String& document, int from, const String& name)
{
    String needle;
    needle.set("</", 2);
    needle.append(name);
    const int m = needle.length;
    for (int i = find_i(document, needle.data, from); i >= 0; i = find_i(document, needle.data, i + 1))
        if (i + m >= document.length || is_name_end(static_cast<unsigned char>(document.data[i + m])))
            return i;
    return -1;
}

bool name_is_any(const String& name, const char* const* list)
{
    for (; *list; ++list)
        if (name.equals_cstr(*list))
            return true;
    return false;
}

// Walks the document as a browser would cut it into text, tags, comments
// and raw text, and notes where a line break changes nothing the reader
// sees. Inside pre and listing (where every line break shows), raw text
// (script, style, textarea, xmp) and comments no place is noted; nor inside
// a quoted attribute value, nor after the tag that opens such an element.
void break_places_find(const String& document, BreakPlaces& places)
{
    static const char* const k_raw[] = {"script", "style", "textarea", "xmp", nullptr};
    static const char* const k_pre[] = {"pre", "listing", nullptr};
    const char* d = document.data;
    const int n = document.length;
    int pre_depth = 0;
    int i = 0;
    String name;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == ' ' || c == '\t') {
            if (pre_depth == 0)
                places.blanks.push_back(i);
            ++i;
            continue;
        }
        if (c != '<' || i + 1 >= n) {
            ++i;
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(d[i + 1]);
        if (next == '!' && i + 3 < n && d[i + 2] == '-' && d[i + 3] == '-') {
            const int close = find_i(document, "-->", i + 4);
            if (close < 0)
                return; // an unclosed comment runs to the end
            if (pre_depth == 0)
                places.tag_ends.push_back(close + 2);
            i = close + 3;
            continue;
        }
        const bool end_tag = next == '/';
        const bool bang = next == '!' || next == '?';
        if (!bang && !is_alpha(end_tag ? (i + 2 < n ? static_cast<unsigned char>(d[i + 2]) : 0) : next)) {
            ++i; // a '<' that opens no tag is text
            continue;
        }
        int k = i + (end_tag ? 2 : 1);
        const int name_start = k;
        while (k < n && !is_name_end(static_cast<unsigned char>(d[k])))
            ++k;
        name.set(d + name_start, k - name_start);
        name.to_lower_ascii();
        // The attributes: a quote opens a value only after '=' (a
        // declaration's quoted identifiers after any blank); a '>' inside
        // the quotes belongs to the value.
        std::vector<int> inner_blanks;
        unsigned char last_token = 0;
        int close = -1;
        while (k < n) {
            const unsigned char a = static_cast<unsigned char>(d[k]);
            if (a == '>') {
                close = k;
                break;
            }
            if ((a == '"' || a == '\'') && (bang || last_token == '=')) {
                const void* q = std::memchr(d + k + 1, a, static_cast<size_t>(n - k - 1));
                if (!q)
                    return; // an unclosed value runs to the end
                k = static_cast<int>(static_cast<const char*>(q) - d) + 1;
                last_token = a;
                continue;
            }
            if (a == ' ' || a == '\t') {
                if (!bang)
                    inner_blanks.push_back(k);
            } else if (!is_blank(a)) {
                last_token = a;
            }
            ++k;
        }
        if (close < 0)
            return; // an unclosed tag runs to the end
        const bool opens_raw = !end_tag && !bang && name_is_any(name, k_raw);
        const bool is_pre = !bang && name_is_any(name, k_pre);
        if (pre_depth == 0) {
            places.blanks.insert(places.blanks.end(), inner_blanks.begin(), inner_blanks.end());
            if (!opens_raw && !(is_pre && !end_tag) && !(!end_tag && !bang && name.equals_cstr("plaintext")))
                places.tag_ends.push_back(close);
        }
        if (is_pre) {
            if (end_tag) {
                if (pre_depth > 0 && --pre_depth == 0)
                    places.tag_ends.push_back(close);
            } else {
                ++pre_depth;
            }
        }
        i = close + 1;
        if (!end_tag && !bang && name.equals_cstr("plaintext"))
            return; // everything after it is text as it stands
        if (opens_raw) {
            const int end = raw_text_end(document, i, name);
            if (end < 0)
                return;
            i = end;
        }
    }
}

// The last place in [from, to], or -1; first is moved past places below
// from, which no later line needs.
int last_place_in(const std::vector<int>& places, size_t& first, int from, int to)
{
    while (first < places.size() && places[first] < from)
        ++first;
    int found = -1;
    for (size_t k = first; k < places.size() && places[k] <= to; ++k)
        found = places[k];
    return found;
}

int first_place_in(const std::vector<int>& places, size_t first, int from, int to)
{
    for (size_t k = first; k < places.size() && places[k] <= to; ++k)
        if (places[k] >= from)
            return places[k];
    return -1;
}

} // namespace

void html_line_breaks_insert(String& document, int width)
{
    if (width < 10)
        width = 10;
    if (width > k_mail_line_limit)
        width = k_mail_line_limit;
    const int n = document.length;
    if (n <= width)
        return;
    BreakPlaces places;
    bool found_places = false;
    const char* d = document.data;
    String out;
    int copied = 0;
    size_t tag_first = 0;
    size_t blank_first = 0;
    int line_start = 0;
    while (line_start < n) {
        int line_end = line_start;
        while (line_end < n && d[line_end] != '\r' && d[line_end] != '\n')
            ++line_end;
        while (line_end - line_start > width) {
            if (!found_places) {
                break_places_find(document, places);
                found_places = true;
            }
            // A break after index p leaves a line of p + 1 - line_start
            // characters; one right before the line's end would only add an
            // empty line.
            const int last_fit = line_start + width - 1;
            const int last_useful = line_end - 2;
            int p = last_place_in(places.tag_ends, tag_first, line_start, last_fit);
            if (p < 0)
                p = last_place_in(places.blanks, blank_first, line_start, last_fit);
            if (p < 0) {
                // Nothing within the width: the first place after it, so the
                // line is as short as it can be without changing the text.
                const int a = first_place_in(places.tag_ends, tag_first, last_fit + 1, last_useful);
                const int b = first_place_in(places.blanks, blank_first, last_fit + 1, last_useful);
                p = a < 0 ? b : (b < 0 ? a : (a < b ? a : b));
            }
            if (p < 0 || p > last_useful)
                break;
            if (out.capacity == 0)
                out.reserve(n + n / 16 + 64);
            out.append_bytes(d + copied, p + 1 - copied);
            out.append_bytes("\r\n", 2);
            copied = p + 1;
            line_start = p + 1;
        }
        line_start = line_end;
        while (line_start < n && (d[line_start] == '\r' || d[line_start] == '\n'))
            ++line_start;
    }
    if (copied > 0) {
        out.append_bytes(d + copied, n - copied);
        document.take(out);
    }
}

// ---------------------------------------------------------------------------
// 7-bit HTML

void html_from_wide_7bit(const char16_t* text, int units, String& result)
{
    result.clear();
    if (!text)
        return;
    if (units == KX_ALL) {
        units = 0;
        while (text[units])
            ++units;
    }
    int i = 0;
    if (units > 0 && text[0] == 0xFEFF)
        i = 1;
    if (units - i <= 0)
        return;
    result.reserve(units + units / 8 + 16);
    char buf[16];
    for (; i < units; ++i) {
        const unsigned u = text[i];
        if (u < 128) {
            const char c = static_cast<char>(u);
            result.append_bytes(&c, 1);
            continue;
        }
        unsigned code = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            code = 0xFFFD; // a lone surrogate is no character
        }
        const int len = std::snprintf(buf, sizeof buf, "&#%u;", code);
        result.append_bytes(buf, len);
    }
}

void html_from_wide_7bit(const String& text_w, String& result)
{
    html_from_wide_7bit(text_w.data_w(), text_w.length / 2, result);
}

bool html_unicode_text_to_7bit(String& text)
{
    const int kind = text.bom_kind();
    String wide;
    switch (kind) {
    case 2:
        wide.set(text.data + 2, (text.length - 2) & ~1);
        break;
    case 3:
        wide.set(text.data + 2, (text.length - 2) & ~1);
        wide.byte_swap_w();
        break;
    case 4:
        multibyte_to_wide(text.data + 3, text.length - 3, wide, CP_UTF8_CODEPAGE);
        break;
    default:
        return false;
    }
    String result;
    html_from_wide_7bit(wide, result);
    text.take(result);
    return true;
}

// ---------------------------------------------------------------------------
// File URLs

void file_url_to_path(String& url)
{
    percent_decode(url);
    int skip = 0;
    if (file_url_strip(url.data, url.length, skip))
        url.replace(0, skip, nullptr, 0);
    // URLs carry UTF-8; a path that is not plain ASCII is kept in its marked
    // UTF-8 form unless the bytes are no UTF-8 (then they are taken as the
    // ANSI code page, as an 8-bit path is).
    if (has_high_byte(url) && utf8_valid(url.data, size_t(url.length))) {
        String marked;
        marked.reserve(url.length + 3);
        marked.append_bytes("|", 1);
        marked.append(url);
        String wide;
        path_to_wide(marked, wide, 0);
        path_to_narrow(wide, url, 0);
    }
}

void file_url_to_path_w(String& url_w)
{
    if (url_w.find_char_w(u'%') >= 0) {
        String bytes;
        wide_string_to_multibyte(url_w, bytes, CP_UTF8_CODEPAGE, nullptr, 0);
        percent_decode(bytes);
        String decoded;
        if (utf8_valid(bytes.data, size_t(bytes.length)) &&
            multibyte_to_wide(bytes.data, bytes.length, decoded, CP_UTF8_CODEPAGE))
            url_w.take(decoded);
        else
            percent_decode_w(url_w);
    }
    int skip = 0;
    if (file_url_strip(url_w.data_w(), url_w.length / 2, skip))
        url_w.erase_w(0, skip);
}

} // namespace kx
