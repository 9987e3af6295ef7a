// Declaration lists and style-sheet rules as text.

#include "html/kx_css_text.h"

#include "core/containers/kx_container.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"

#include <cstring>

namespace kx {

namespace {

struct Declaration {
    int start = 0;       // where its name begins
    int end = 0;         // after its value and its ';'
    int value_start = 0; // first non-blank after ':'
    int value_end = 0;   // before the ';'
};

// The name trimmed of blanks, as a range of the C string; false when
// nothing is left.
bool trimmed_name(const char* name, const char*& first, int& n)
{
    if (!name)
        return false;
    while (is_blank_char(static_cast<unsigned char>(*name)))
        ++name;
    n = static_cast<int>(std::strlen(name));
    while (n > 0 && is_blank_char(static_cast<unsigned char>(name[n - 1])))
        --n;
    first = name;
    return n > 0;
}

bool equals_i(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (char_lower_ascii(static_cast<unsigned char>(a[i])) != char_lower_ascii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The last declaration of that name. Text without a ':' before the next
// ';' is no declaration and is passed over; so is a last piece without ':'.
bool declaration_find(const String& list, const char* name, Declaration& found)
{
    const char* wanted;
    int wanted_n;
    if (!trimmed_name(name, wanted, wanted_n))
        return false;
    const char* p = list.data;
    const int n = list.length;
    bool any = false;
    int pos = 0;
    while (pos < n) {
        while (pos < n && is_blank_char(static_cast<unsigned char>(p[pos])))
            ++pos;
        const int start = pos;
        int colon = pos;
        while (colon < n && p[colon] != ':' && p[colon] != ';')
            ++colon;
        if (colon >= n)
            break;
        if (p[colon] == ';') {
            pos = colon + 1;
            continue;
        }
        int name_end = colon;
        while (name_end > start && is_blank_char(static_cast<unsigned char>(p[name_end - 1])))
            --name_end;
        int value_end = colon + 1;
        css_value_skip(list, value_end);
        int value_start = colon + 1;
        while (value_start < value_end && is_blank_char(static_cast<unsigned char>(p[value_start])))
            ++value_start;
        const int end = value_end < n ? value_end + 1 : value_end;
        if (name_end - start == wanted_n && equals_i(p + start, wanted, wanted_n)) {
            found = {start, end, value_start, value_end};
            any = true;
        }
        pos = end;
    }
    return any;
}

int find_byte(const String& s, int from, char c)
{
    if (from >= s.length)
        return -1;
    const void* hit = std::memchr(s.data + from, c, static_cast<size_t>(s.length - from));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - s.data) : -1;
}

String trimmed_piece(const String& s, int pos, int count)
{
    String piece = s.mid(pos, count);
    piece.trim_right();
    piece.trim_left();
    return piece;
}

} // namespace

void css_value_skip(const String& list, int& pos)
{
    const char* p = list.data;
    const int n = list.length;
    if (pos < 0)
        pos = 0;
    char quote = 0;
    while (pos < n) {
        const char c = p[pos];
        if (c == '\\') {
            pos += 2;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            return;
        }
        ++pos;
    }
    // A backslash as the last character must not leave pos past the end.
    if (pos > n)
        pos = n;
}

bool css_declaration_find(const String& list, const char* name, int& start, int& end)
{
    Declaration d;
    if (!declaration_find(list, name, d))
        return false;
    start = d.start;
    end = d.end;
    return true;
}

bool css_declaration_value_find(const String& list, const char* name, int& value_start, int& value_end)
{
    Declaration d;
    if (!declaration_find(list, name, d))
        return false;
    value_start = d.value_start;
    value_end = d.value_end;
    return true;
}

bool css_declaration_value_get(const String& list, const char* name, String& value)
{
    Declaration d;
    if (!declaration_find(list, name, d))
        return false;
    value = list.mid(d.value_start, d.value_end - d.value_start);
    return true;
}

bool css_declaration_value_set(String& list, const char* name, const String& value)
{
    const char* first;
    int n;
    if (!trimmed_name(name, first, n))
        return false;
    Declaration d;
    if (declaration_find(list, name, d)) {
        list.replace(d.value_start, d.value_end - d.value_start, value.data, value.length);
        return false;
    }
    String declaration;
    declaration.set(name, KX_ALL);
    declaration.append_bytes(": ", 2);
    declaration.append(value);
    css_declarations_append(list, declaration);
    return true;
}

void css_declaration_remove(String& list, const char* name)
{
    Declaration d;
    if (!declaration_find(list, name, d))
        return;
    int end = d.end;
    if (end > d.start && list.data[end - 1] == ';')
        while (end < list.length && is_blank_char(static_cast<unsigned char>(list.data[end])))
            ++end;
    list.replace(d.start, end - d.start, nullptr, 0);
}

void css_declarations_append(String& list, const String& text)
{
    if (text.length < 1)
        return;
    list.trim_right();
    if (list.length > 0) {
        if (list.data[list.length - 1] != ';')
            list.append_bytes(";", 1);
        list.append_bytes(" ", 1);
    }
    list.append(text);
}

bool css_rule_read(MemoryStream& stream, String& selector, String& body)
{
    selector.clear();
    body.clear();
    const String& text = stream.data;
    const int n = text.length;
    if (stream.position < 0 || stream.position > n)
        return false;
    int pos = static_cast<int>(stream.position);
    auto skip_blanks = [&] {
        while (pos < n && is_blank_char(static_cast<unsigned char>(text.data[pos])))
            ++pos;
    };
    skip_blanks();
    while (pos + 1 < n && text.data[pos] == '/' && text.data[pos + 1] == '*') {
        int close = pos + 2;
        while (close + 1 < n && !(text.data[close] == '*' && text.data[close + 1] == '/'))
            ++close;
        if (close + 1 >= n) {
            stream.position = n;
            return false;
        }
        pos = close + 2;
        skip_blanks();
    }
    if (pos < n && text.data[pos] == '@') {
        // Read whole: an @import up to its ';', an @media block with every
        // rule inside it up to the brace that closes it.
        int depth = 0, at = pos;
        while (at < n) {
            const char c = text.data[at++];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth < 1)
                    break;
            } else if (c == ';' && depth == 0) {
                break;
            }
        }
        selector = text.mid(pos, at - pos);
        selector.trim_right();
        stream.position = at;
        return true;
    }
    const int open = find_byte(text, pos, '{');
    const int close = open < 0 ? -1 : find_byte(text, open + 1, '}');
    if (close < 0) {
        stream.position = n;
        return false;
    }
    selector = trimmed_piece(text, pos, open - pos);
    body = trimmed_piece(text, open + 1, close - open - 1);
    stream.position = close + 1;
    return true;
}

void css_selectors_split(const String& group, Container<String>& list)
{
    list.clear();
    int pos = 0;
    while (pos <= group.length) {
        int comma = find_byte(group, pos, ',');
        if (comma < 0)
            comma = group.length;
        String part = trimmed_piece(group, pos, comma - pos);
        if (part.length > 0)
            list.add(part);
        pos = comma + 1;
    }
}

void html_attr_quote(String& value)
{
    const bool has_double = value.length > 0 && std::memchr(value.data, '"', static_cast<size_t>(value.length));
    const bool has_single = value.length > 0 && std::memchr(value.data, '\'', static_cast<size_t>(value.length));
    char quote = has_double ? '\'' : '"';
    if (has_double && has_single) {
        // Neither quote can enclose this value as it is: in single quotes
        // its own "'" would end it early and let the rest be read as more
        // attributes. The reference reads back as the same value.
        String escaped;
        for (int i = 0; i < value.length; ++i) {
            if (value.data[i] == '"')
                escaped.append_bytes("&quot;", 6);
            else
                escaped.append_bytes(value.data + i, 1);
        }
        value = escaped;
        quote = '"';
    }
    value.replace(0, 0, &quote, 1);
    value.append_bytes(&quote, 1);
}

} // namespace kx
