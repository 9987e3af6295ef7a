// Markup read where an HTML5 browser reads it (see html/kx_html_markup.h).

#include "html/kx_html_markup.h"

#include <cstring>

namespace kx {

namespace {

inline unsigned char byte_at(const char* d, int i) { return static_cast<unsigned char>(d[i]); }
// HTML5's ASCII whitespace, CR included (the input stream turns CR into LF).
inline bool html_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int find_byte(const char* d, int from, int n, char c)
{
    if (from >= n)
        return -1;
    const void* p = std::memchr(d + from, c, static_cast<size_t>(n - from));
    return p ? static_cast<int>(static_cast<const char*>(p) - d) : -1;
}

void to_gt(const char* d, int n, int from, MarkupToken& t)
{
    const int gt = find_byte(d, from, n, '>');
    t.complete = gt >= 0;
    t.end = gt >= 0 ? gt + 1 : n;
}

// A start or end tag whose name begins at i.
void tag_read(const char* d, int n, int i, MarkupToken& t)
{
    t.name_start = i;
    while (i < n && !html_space(byte_at(d, i)) && d[i] != '/' && d[i] != '>')
        ++i;
    t.name_end = i;
    for (;;) {
        while (i < n && html_space(byte_at(d, i)))
            ++i;
        if (i >= n)
            break;
        if (d[i] == '>') {
            t.end = i + 1;
            t.complete = true;
            return;
        }
        if (d[i] == '/') {
            // A '/' not followed by '>' is skipped like a blank.
            if (++i < n && d[i] == '>') {
                t.self_closing = true;
                t.end = i + 1;
                t.complete = true;
                return;
            }
            continue;
        }
        // The attribute's name: its first character may be anything, '='
        // included; then up to a blank, '/', '>' or '='.
        MarkupAttr a{i, 0, -1, -1};
        ++i;
        while (i < n && !html_space(byte_at(d, i)) && d[i] != '/' && d[i] != '>' && d[i] != '=')
            ++i;
        a.name_end = i;
        int j = i;
        while (j < n && html_space(byte_at(d, j)))
            ++j;
        if (j < n && d[j] == '=') {
            i = j + 1;
            while (i < n && html_space(byte_at(d, i)))
                ++i;
            if (i >= n)
                break;
            if (d[i] == '"' || d[i] == '\'') {
                const int close = find_byte(d, i + 1, n, d[i]);
                if (close < 0)
                    break;
                a.value_start = i + 1;
                a.value_end = close;
                i = close + 1;
            } else if (d[i] == '>') {
                a.value_start = a.value_end = i;
            } else {
                a.value_start = i;
                while (i < n && !html_space(byte_at(d, i)) && d[i] != '>')
                    ++i;
                a.value_end = i;
            }
        } else {
            i = j;
        }
        t.attrs.push_back(a);
    }
    // The document ended inside the tag: a browser drops such a tag.
    t.end = n;
    t.complete = false;
}

} // namespace

bool markup_range_is(const char* d, int a, int b, const char* word)
{
    const int n = static_cast<int>(std::strlen(word));
    if (b - a != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (ascii_lower(byte_at(d, a + i)) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

bool markup_token_read(const char* d, int n, int lt, MarkupToken& t)
{
    t.attrs.clear();
    t.start = lt;
    t.complete = false;
    t.self_closing = false;
    t.cdata = false;
    int p = lt + 1;
    if (p >= n)
        return false;
    const unsigned char c = byte_at(d, p);
    t.name_start = p;
    t.name_end = p;
    if (c == '!') {
        if (n - p >= 3 && d[p + 1] == '-' && d[p + 2] == '-') {
            t.kind = MARKUP_COMMENT;
            int q = p + 3;
            if (q < n && d[q] == '>') {
                t.end = q + 1;
                t.complete = true;
                return true;
            }
            if (q + 1 < n && d[q] == '-' && d[q + 1] == '>') {
                t.end = q + 2;
                t.complete = true;
                return true;
            }
            for (; q + 2 < n; ++q) {
                if (d[q] != '-' || d[q + 1] != '-')
                    continue;
                if (d[q + 2] == '>') {
                    t.end = q + 3;
                    t.complete = true;
                    return true;
                }
                if (d[q + 2] == '!' && q + 3 < n && d[q + 3] == '>') {
                    t.end = q + 4;
                    t.complete = true;
                    return true;
                }
            }
            t.end = n; // a comment may run to the end
            return true;
        }
        t.kind = MARKUP_DECLARATION;
        t.cdata = n - p - 1 >= 7 && std::memcmp(d + p + 1, "[CDATA[", 7) == 0;
        to_gt(d, n, p, t);
        return true;
    }
    if (c == '?') {
        t.kind = MARKUP_BOGUS;
        to_gt(d, n, p, t);
        return true;
    }
    if (c == '/') {
        if (p + 1 >= n)
            return false; // "</" at the end is text
        const unsigned char c2 = byte_at(d, p + 1);
        if (ascii_letter(c2)) {
            t.kind = MARKUP_END;
            tag_read(d, n, p + 1, t);
            return true;
        }
        t.kind = MARKUP_BOGUS;
        to_gt(d, n, p, t);
        return true;
    }
    if (!ascii_letter(c))
        return false;
    t.kind = MARKUP_START;
    tag_read(d, n, p, t);
    return true;
}


int markup_text_end(const char* d, int n, int from, const char* name)
{
    const int len = static_cast<int>(std::strlen(name));
    for (int i = from;; ++i) {
        i = find_byte(d, i, n, '<');
        if (i < 0 || i + 2 + len >= n)
            return -1;
        if (d[i + 1] != '/' || !markup_range_is(d, i + 2, i + 2 + len, name))
            continue;
        const unsigned char after = byte_at(d, i + 2 + len);
        if (html_space(after) || after == '/' || after == '>')
            return i;
    }
}

} // namespace kx
