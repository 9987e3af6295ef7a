#include "html/kx_html_piece.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_char.h"

#include <cstring>

namespace kx {

namespace {

// HTML's white space inside a tag: the scanner's blanks and the form feed.
inline bool tag_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Where a browser ends the tag whose '<' is at start (a start or end tag:
// '<', an optional '/', a letter): after the first '>' that stands outside
// a quoted value, or the document's end. Quotes count only where a value
// begins, right after '=' and blanks; elsewhere they are name characters.
int browser_tag_end(const char* d, int n, int start)
{
    int i = start + 1;
    if (i < n && d[i] == '/')
        ++i;
    while (i < n && !tag_space(static_cast<unsigned char>(d[i])) && d[i] != '/' && d[i] != '>')
        ++i;
    for (;;) {
        while (i < n && (tag_space(static_cast<unsigned char>(d[i])) || d[i] == '/'))
            ++i;
        if (i >= n)
            return n;
        if (d[i] == '>')
            return i + 1;
        ++i; // a name's first character may be '='
        while (i < n && !tag_space(static_cast<unsigned char>(d[i])) && d[i] != '/' && d[i] != '>' && d[i] != '=')
            ++i;
        while (i < n && tag_space(static_cast<unsigned char>(d[i])))
            ++i;
        if (i >= n || d[i] != '=')
            continue;
        ++i;
        while (i < n && tag_space(static_cast<unsigned char>(d[i])))
            ++i;
        if (i < n && (d[i] == '"' || d[i] == '\'')) {
            const void* close = std::memchr(d + i + 1, d[i], static_cast<size_t>(n - i - 1));
            if (!close)
                return n;
            i = static_cast<int>(static_cast<const char*>(close) - d) + 1;
        } else {
            while (i < n && !tag_space(static_cast<unsigned char>(d[i])) && d[i] != '>')
                ++i;
        }
    }
}

} // namespace

bool html_piece_next(const String& document, int& position, HtmlPiece& piece)
{
    const int n = document.length;
    if (position < 0 || position >= n)
        return false;
    const char* d = document.data;
    piece.text.clear();
    piece.tag_start = -1;
    piece.tag_end = -1;
    piece.verbatim = false;
    piece.raw_text = false;
    if (const char* raw = piece.raw_until) {
        // The element's content runs to "</name" followed by a blank, '/'
        // or '>' (or to the end), as a browser reads script and style.
        piece.raw_until = nullptr;
        piece.raw_text = true;
        const int name_n = static_cast<int>(std::strlen(raw));
        int at = position;
        for (;;) {
            const void* lt = std::memchr(d + at, '<', static_cast<size_t>(n - at));
            if (!lt) {
                at = n;
                break;
            }
            at = static_cast<int>(static_cast<const char*>(lt) - d);
            const int after = at + 2 + name_n;
            if (after <= n && d[at + 1] == '/' && cstr_compare_n_i(d + at + 2, raw, name_n) == 0 &&
                (after == n || tag_space(static_cast<unsigned char>(d[after])) || d[after] == '/' || d[after] == '>'))
                break;
            ++at;
        }
        piece.text.set(d + position, at - position);
        position = at;
        if (position >= n) {
            piece.tag.parse_bytes(nullptr, 0);
            piece.tag.position = -1;
            return true;
        }
    }
    String text;
    String tag_text;
    for (;;) {
        int start = -1;
        if (!html_tag_scan(document, position, text, tag_text, &start))
            break;
        piece.text.append(text);
        if (start < 0)
            break;
        const unsigned char next = start + 1 < n ? static_cast<unsigned char>(d[start + 1]) : 0;
        if (!(is_alpha_ascii(next) || next == '/' || next == '!' || next == '?')) {
            // No tag begins so: the '<' is text and the scan goes on after it.
            piece.text.append_bytes("<", 1);
            position = start + 1;
            if (position >= n)
                break;
            continue;
        }
        const bool element = is_alpha_ascii(next) ||
                             (next == '/' && start + 2 < n && is_alpha_ascii(static_cast<unsigned char>(d[start + 2])));
        int end = position;
        if (element) {
            const int browser_end = browser_tag_end(d, n, start);
            if (browser_end > end) {
                end = browser_end;
                piece.verbatim = true;
            }
        }
        const bool closed = end > start + 1 && d[end - 1] == '>';
        if (!closed)
            piece.verbatim = true;
        if (piece.verbatim && element)
            piece.tag.parse_bytes(d + start + 1, end - start - 1 - (closed ? 1 : 0));
        else
            piece.tag.parse_bytes(tag_text.data, tag_text.length);
        piece.tag.position = start;
        piece.tag_start = start;
        piece.tag_end = end;
        position = end;
        const String& name = piece.tag.name;
        if (name.length == 6 && std::memcmp(name.data, "script", 6) == 0)
            piece.raw_until = "script";
        else if (name.length == 5 && std::memcmp(name.data, "style", 5) == 0)
            piece.raw_until = "style";
        return true;
    }
    piece.tag.parse_bytes(nullptr, 0);
    piece.tag.position = -1;
    return true;
}

void html_piece_tag_compact(const String& document, const HtmlPiece& piece, String& out)
{
    if (piece.tag_start < 0)
        return;
    if (piece.verbatim || piece.tag.name.length < 1)
        out.append_bytes(document.data + piece.tag_start, piece.tag_end - piece.tag_start);
    else
        piece.tag.to_text_compact(out);
}

} // namespace kx
