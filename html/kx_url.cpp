// URL coding of links, file names and query strings (see html/kx_url.h).

#include "html/kx_url.h"

#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_entity.h"

#include <cstring>

namespace kx {

namespace {

// Percent-codes file names and link targets, and decodes query values. UTF-16 input is turned into
// UTF-8 before its bytes are escaped. A link target goes through url_normalize_w, which decodes
// and trims it as UTF-16, then hands it to url_from_wide for the 8-bit form. Query values go the
// other way: url_query_param_get cuts out the raw value and url_decode_copy_n decodes it.
constexpr char k_hex[] = "0123456789ABCDEF";

bool url_file_keep(int c)
{
    if (c <= 0x20) // signed: 0x80 and up arrive negative
        return false;
    // strchr would also match the terminating zero, but c is above 0x20 here.
    return !std::strchr("/%?&#<>()[];@=+|~^'*!\"", c);
}

bool wide_to_utf8(const String& wide, String& out)
{
    return wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, "?", 0);
}

bool unit_in(char16_t u, const char16_t* set)
{
    for (; *set; ++set)
        if (*set == u)
            return true;
    return false;
}

// Trims the units of set from both ends of a UTF-16 text.
void trim_units(String& wide, const char16_t* set)
{
    const char16_t* t = wide.data_w();
    int n = wide.length / 2;
    int s = 0;
    while (s < n && unit_in(t[s], set))
        ++s;
    // Stops at s, so a text made up wholly of set units ends as an empty range.
    while (n > s && unit_in(t[n - 1], set))
        --n;
    if (s > 0 || n < wide.length / 2)
        wide.keep_range_w(s, n - s);
}

} // namespace

bool is_printable_ascii(int c) { return c >= 33 && c <= 126; }

void text_escape_string(String& out, const String& text, bool (*keep)(int), const EscapeRule& rule)
{
    text_escape(out, text.data, text.length, keep, rule);
}

void url_encode_file(String& out, const char* text, int n)
{
    text_escape(out, text, n, url_file_keep, EscapeRule{0, '%'});
}

void url_encode_file_string(String& out, const String& text) { url_encode_file(out, text.data, text.length); }

bool url_encode_file_w(String& text)
{
    String utf8;
    wide_to_utf8(text, utf8);
    url_encode_file(text, utf8.data, utf8.length);
    return true;
}

bool url_escape_nonprintable(String& text)
{
    // An escaped byte takes three places instead of one: "a b" needs 3 + 2 = 5 for "a%20b".
    int extra = 0;
    for (int i = 0; i < text.length; ++i)
        if (!is_printable_ascii(static_cast<unsigned char>(text.data[i])))
            extra += 2;
    if (extra == 0)
        return true;
    String out;
    char* d = out.set_length(text.length + extra);
    for (int i = 0; i < text.length; ++i) {
        const unsigned char b = static_cast<unsigned char>(text.data[i]);
        if (is_printable_ascii(b)) {
            *d++ = static_cast<char>(b);
        } else {
            *d++ = '%';
            *d++ = k_hex[b >> 4];
            *d++ = k_hex[b & 15];
        }
    }
    text.take(out);
    return true;
}

// wide and out may be the same String, because out is written last. Trimming comes before
// escaping, since a blank already turned into "%20" would no longer be trimmed.
bool url_from_wide(const String& wide, String& out)
{
    String utf8;
    wide_to_utf8(wide, utf8);
    utf8.trim_left_of(" \r\n\t");
    utf8.trim_right_of(" \r\n\t");
    url_escape_nonprintable(utf8);
    out.take(utf8);
    return true;
}

bool url_from_wide_in_place(String& text) { return url_from_wide(text, text); }

bool url_normalize_w(String& text, int codepage)
{
    html_entities_decode_to_wide(text, codepage);
    trim_units(text, u" \t\r\n\u00A0");
    const char16_t* t = text.data_w();
    const int n = text.length / 2;
    // One unit from 128 up has the whole text decoded, '+' included: "é+a" becomes "é a" and ends
    // as "%C3%A9%20a". A pure ASCII text keeps its escapes as written.
    for (int i = 0; i < n; ++i)
        if (t[i] >= 128) {
            url_decode_w(text);
            break;
        }
    // Decoding can bring new blanks to the ends, from "%20" or '+'.
    trim_units(text, u" \t\u00A0");
    text.remove_chars_of_w(u"\r\n", 0);
    return url_from_wide_in_place(text);
}

bool url_decode_w(String& text)
{
    char16_t* t = text.data_w();
    if (!t)
        return true;
    const int n = text.length / 2;
    int w = 0;
    // Works in place: w never passes r, so no unread unit is overwritten. The text ends at the
    // first zero unit, and an incomplete escape such as "%4" stays as it is.
    for (int r = 0; r < n && t[r]; ++r) {
        const char16_t u = t[r];
        if (u == '%' && r + 2 < n && is_hex_digit(t[r + 1]) && is_hex_digit(t[r + 2])) {
            t[w++] = static_cast<char16_t>(hex_pair_value(t[r + 1], t[r + 2]));
            r += 2;
        } else {
            t[w++] = u == '+' ? u' ' : u;
        }
    }
    text.set_length_exact_w(w);
    return true;
}

void url_decode_copy(String& out, const char* text) { url_decode_copy_n(out, text, KX_ALL); }

void url_decode_copy_n(String& out, const char* text, int n)
{
    if (n == KX_ALL)
        out.set_bytes_until_zero(text, text ? static_cast<int>(std::strlen(text)) : 0);
    else
        out.set(text, n);
    url_decode(out, 0);
}

// The first match wins. out must not be url itself, as it is cleared before url is read.
void url_query_param_get(String& out, const String& url, const char* name)
{
    out.clear();
    const int n = name ? static_cast<int>(std::strlen(name)) : 0;
    if (n == 0 || url.length == 0)
        return;
    const char* u = url.data;
    const int len = url.length;
    const char* q = static_cast<const char*>(std::memchr(u, '?', static_cast<size_t>(len)));
    // Without a '?' the whole text is searched as a parameter list.
    int start = q ? static_cast<int>(q - u) + 1 : 0;
    // Leaves room for the name, '=' and one value byte, which keeps u[start + n] inside the text.
    // In "a=1&b=" the limit is 4, so b at 4 is not examined and out stays empty.
    const int limit = len - n - 1;
    while (start < limit) {
        bool same = true;
        for (int k = 0; k < n && same; ++k)
            same = char_lower_ascii(static_cast<unsigned char>(u[start + k])) ==
                   char_lower_ascii(static_cast<unsigned char>(name[k]));
        if (same && u[start + n] == '=') {
            const int v = start + n + 1;
            const char* amp = static_cast<const char*>(std::memchr(u + v, '&', static_cast<size_t>(len - v)));
            const int end = amp ? static_cast<int>(amp - u) : len;
            url_decode_copy_n(out, u + v, end - v);
            return;
        }
        const char* amp = static_cast<const char*>(std::memchr(u + start, '&', static_cast<size_t>(len - start)));
        if (!amp)
            return;
        start = static_cast<int>(amp - u) + 1;
    }
}

} // namespace kx
