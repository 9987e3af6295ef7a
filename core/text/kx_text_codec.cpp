// Value codecs and the XML and URL escapes (see core/text/kx_text_codec.h).
//
// The encoders measure their result first and write it into a buffer of
// exactly that size, so a text of any length costs one allocation; a result
// that no String can hold ends in the out-of-memory report. The decoders
// only shorten the text and work in place.

#include "core/text/kx_text_codec.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/runtime/kx_memory.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_text.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

constexpr char k_hex_upper[] = "0123456789ABCDEF";

// A result length that a String can hold, else the out-of-memory report.
int checked_length(int64_t n)
{
    if (n > INT_MAX - 2)
        out_of_memory_raise(INT_MAX);
    return static_cast<int>(n);
}

unsigned char byte_at(const String& s, int i) { return static_cast<unsigned char>(s.data[i]); }

// Writes "\\%02X" of b at d; returns the position after it.
char* put_backslash_hex(char* d, unsigned b)
{
    *d++ = '\\';
    *d++ = k_hex_upper[b >> 4];
    *d++ = k_hex_upper[b & 15];
    return d;
}

// Writes the decimal digits of v at d; returns the position after them.
char* put_decimal(char* d, unsigned v)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *d++ = digits[--n];
    return d;
}

int decimal_width(unsigned v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Removes the first and last byte when both are q (and they are two).
void strip_enclosing_quotes(String& text, char q)
{
    if (text.length >= 2 && text.data[0] == q && text.data[text.length - 1] == q) {
        text.replace(text.length - 1, 1, nullptr, 0);
        text.replace(0, 1, nullptr, 0);
    }
}

// --- The backslash styles ---

// Shared by kinds 8 and 13: which bytes get a backslash in front.
struct BackslashStyle {
    char quote;
    bool escape_apostrophe;
};

int backslash_extra(unsigned char c, const BackslashStyle& style, bool line_breaks)
{
    if (c == 0 || (line_breaks && (c == '\r' || c == '\n')))
        return 2;
    if (c == '"' || c == '\\' || (style.escape_apostrophe && c == '\''))
        return 1;
    return 0;
}

void backslash_escape(String& text, int flags, const BackslashStyle& style, bool quote)
{
    const bool line_breaks = (flags & CODEC_ESCAPE_LINE_BREAKS) != 0;
    int64_t size = text.length + (quote ? 2 : 0);
    for (int i = 0; i < text.length; ++i)
        size += backslash_extra(byte_at(text, i), style, line_breaks);
    if (size == text.length)
        return;
    String out;
    char* d = out.set_length(checked_length(size));
    if (quote)
        *d++ = style.quote;
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = byte_at(text, i);
        switch (backslash_extra(c, style, line_breaks)) {
        case 2: d = put_backslash_hex(d, c); break;
        case 1:
            *d++ = '\\';
            *d++ = static_cast<char>(c);
            break;
        default: *d++ = static_cast<char>(c); break;
        }
    }
    if (quote)
        *d++ = style.quote;
    text.take(out);
}

// Cuts the text to the w bytes that a decoder wrote in place.
void cut_to(String& text, int w)
{
    if (w < text.length)
        text.replace(w, KX_ALL, nullptr, 0);
}

// The five named references of XML, without their '&'.
struct NamedEntity {
    const char* name; // between '&' and ';'
    int length;
    char c;
};

constexpr NamedEntity k_xml_entities[] = {
    {"quot", 4, '"'}, {"amp", 3, '&'}, {"lt", 2, '<'}, {"gt", 2, '>'}, {"apos", 4, '\''},
};

const char* entity_name_of(unsigned char c)
{
    switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
    }
}

// XML 1.0 has no character for the control bytes other than TAB, LF and CR,
// not even as a reference: a reader refuses "&#1;". Such a byte is written
// as a reference to its picture in the Control Pictures block (U+2400 plus
// the byte: U+2401 for 0x01), which no 8-bit code page holds, so reading it
// back as the byte takes nothing away from any text.
constexpr unsigned k_control_pictures = 0x2400;

bool is_xml_illegal_control(unsigned char c) { return c < 32 && c != '\t' && c != '\n' && c != '\r'; }

// The number a byte below 32 is written as: TAB as itself, the others as
// their picture; -1 for CR and LF, which stay as they are.
int64_t control_reference(unsigned char c)
{
    if (c == '\r' || c == '\n')
        return -1;
    return is_xml_illegal_control(c) ? k_control_pictures + c : c;
}

// The UTF-16 units of the bytes 0x80-0xFF in one code page, each converted
// alone and looked up only when a text needs it.
class HighByteUnits {
public:
    explicit HighByteUnits(int codepage) : codepage_(codepage)
    {
        for (unsigned& u : units_)
            u = k_unknown;
    }
    unsigned unit(unsigned char b)
    {
        unsigned& u = units_[b - 0x80];
        if (u == k_unknown) {
            String w;
            const char c = static_cast<char>(b);
            if (multibyte_to_wide(&c, 1, w, codepage_) && w.length >= 2)
                u = w.data_w()[0];
            else
                u = '?';
        }
        return u;
    }

private:
    static constexpr unsigned k_unknown = 0xFFFFFFFFu;
    int codepage_;
    unsigned units_[128];
};

// The one byte of a UTF-16 unit in a code page, or -1 when the code page
// has none (a character that needs several bytes has none either).
int codepage_byte_of(unsigned unit, int codepage)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return -1;
    switch (codepage) {
    case CP_ANSI_CODEPAGE:
    case CP_WINDOWS_1252:
    case CP_US_ASCII: return pf_unicode_to_cp1252(unit);
    case CP_UTF8_CODEPAGE: return unit < 0x80 ? static_cast<int>(unit) : -1;
    default: break;
    }
    String w, out;
    const char16_t u = static_cast<char16_t>(unit);
    w.set(&u, 2);
    if (!wide_string_to_multibyte(w, out, codepage, "?", 0) || out.length != 1)
        return -1;
    return byte_at(out, 0); // '?' also when the code page lacks the character
}

// --- URL coding ---

bool url_keep(int c, bool keep_slash)
{
    if (c <= 0x20) // signed: 0x80 and up arrive negative
        return false;
    if (c == '/')
        return keep_slash;
    return !cstr_has_char("%?&#<>()[];:@=+\\|~^'*!\"", c);
}

bool url_keep_all_but_slash(int c) { return url_keep(c, false); }
bool url_keep_slash(int c) { return url_keep(c, true); }

int escape_width(signed char c, const EscapeRule& rule)
{
    switch (rule.mode) {
    case 0: return 3;
    case 1: return 1 + (c < 0 ? 1 : 0) + decimal_width(c < 0 ? 0u - static_cast<unsigned>(c) : static_cast<unsigned>(c));
    default: return 1;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

bool text_codec_apply(int kind, String& text, int flags)
{
    const bool decode = (flags & CODEC_DECODE) != 0;
    switch (kind) {
    case TEXT_CODEC_URL: return decode ? url_decode(text, flags) : url_encode_in_place(text, flags);
    case TEXT_CODEC_SQUOTED: return decode ? squoted_unescape(text, flags) : squoted_escape(text, flags);
    case TEXT_CODEC_SQL: return decode ? sql_apostrophes_undouble(text, flags) : sql_apostrophes_double(text, flags);
    case TEXT_CODEC_XML: return decode ? xml_unescape(text, flags) : xml_escape(text, flags);
    case TEXT_CODEC_DQUOTED: return decode ? dquoted_unescape(text, flags) : dquoted_escape(text, flags);
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// The backslash styles

bool squoted_escape(String& text, int flags)
{
    backslash_escape(text, flags, BackslashStyle{'\'', true}, (flags & CODEC_ADD_QUOTES) != 0);
    return true;
}

bool squoted_unescape(String& text, int flags)
{
    if (flags & CODEC_STRIP_QUOTES)
        strip_enclosing_quotes(text, '\'');
    // Read at r, write at w; each step ends by keeping one byte, so the byte
    // after a dropped three-byte escape is kept without being read as the
    // start of another escape.
    char* t = text.data;
    const int n = text.length;
    int w = 0, r = 0;
    while (r < n - 1) {
        if (t[r] == '\\') {
            const unsigned char c = static_cast<unsigned char>(t[r + 1]);
            if (c == '"' || c == '\'' || c == '\\') {
                ++r; // the backslash goes, c is kept below
            } else if (r + 2 < n && is_hex_digit(c) && is_hex_digit(t[r + 2])) {
                t[r + 2] = static_cast<char>(hex_pair_value(c, t[r + 2]));
                r += 2;
            } else {
                r = r + 3 < n ? r + 3 : n; // the backslash and up to two bytes after it
                if (r >= n)
                    break;
            }
        }
        t[w++] = t[r++];
    }
    while (r < n)
        t[w++] = t[r++];
    cut_to(text, w);
    return true;
}

bool dquoted_escape(String& text, int flags)
{
    bool quote = (flags & CODEC_ADD_QUOTES) != 0;
    if (!quote && text.length > 0) {
        quote = is_blank_char(byte_at(text, 0)) || is_blank_char(byte_at(text, text.length - 1));
        for (int i = 0; i < text.length && !quote; ++i)
            quote = text.data[i] == '"' || text.data[i] == ',';
    }
    backslash_escape(text, flags, BackslashStyle{'"', false}, quote);
    return true;
}

bool dquoted_unescape(String& text, int flags)
{
    if (flags & CODEC_STRIP_QUOTES)
        strip_enclosing_quotes(text, '"');
    char* t = text.data;
    const int n = text.length;
    int w = 0, r = 0;
    while (r < n - 1) {
        if (t[r] == '\\') {
            if (r + 2 < n && is_hex_digit(t[r + 1]) && is_hex_digit(t[r + 2])) {
                t[r + 2] = static_cast<char>(hex_pair_value(t[r + 1], t[r + 2]));
                r += 2;
            } else {
                ++r; // the backslash alone goes
            }
        }
        t[w++] = t[r++];
    }
    while (r < n)
        t[w++] = t[r++];
    cut_to(text, w);
    return true;
}

// ---------------------------------------------------------------------------
// SQL apostrophes

bool sql_apostrophes_double(String& text, int /*flags*/)
{
    text.escape_apostrophes();
    return true;
}

bool sql_apostrophes_undouble(String& text, int /*flags*/)
{
    char* t = text.data;
    const int n = text.length;
    int w = 0;
    for (int r = 0; r < n; ++r) {
        t[w++] = t[r];
        if (t[r] == '\'' && r + 1 < n && t[r + 1] == '\'')
            ++r;
    }
    cut_to(text, w);
    return true;
}

// ---------------------------------------------------------------------------
// XML

bool xml_escape(String& text, int flags)
{
    if (!(flags & CODEC_KEEP_HIGH_BYTES))
        return xml_escape_codepage(text, -1);
    int64_t size = 0;
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = byte_at(text, i);
        const int64_t v = c < 32 ? control_reference(c) : -1;
        if (const char* e = entity_name_of(c))
            size += cstr_length(e);
        else if (v >= 0)
            size += 3 + decimal_width(static_cast<unsigned>(v));
        else
            ++size;
    }
    if (size == text.length)
        return true;
    String out;
    char* d = out.set_length(checked_length(size));
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = byte_at(text, i);
        const int64_t v = c < 32 ? control_reference(c) : -1;
        if (const char* e = entity_name_of(c)) {
            const int k = cstr_length(e);
            std::memcpy(d, e, static_cast<size_t>(k));
            d += k;
        } else if (v >= 0) {
            *d++ = '&';
            *d++ = '#';
            d = put_decimal(d, static_cast<unsigned>(v));
            *d++ = ';';
        } else {
            *d++ = static_cast<char>(c);
        }
    }
    text.take(out);
    return true;
}

bool xml_unescape(String& text, int /*flags*/) { return xml_unescape_codepage(text, -1); }

bool xml_escape_codepage(String& text, int codepage)
{
    HighByteUnits units(codepage);
    // The number written for a byte, or -1 when the byte stays; entities
    // are taken care of apart.
    auto reference_of = [&](unsigned char c) -> int64_t {
        if (c < 32)
            return control_reference(c);
        if (c >= 0x80)
            return codepage == -1 ? c : units.unit(c);
        return -1;
    };
    int64_t size = 0;
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = byte_at(text, i);
        if (const char* e = entity_name_of(c)) {
            size += cstr_length(e);
        } else {
            const int64_t v = reference_of(c);
            size += v < 0 ? 1 : 3 + decimal_width(static_cast<unsigned>(v));
        }
    }
    if (size == text.length)
        return true;
    String out;
    char* d = out.set_length(checked_length(size));
    for (int i = 0; i < text.length; ++i) {
        const unsigned char c = byte_at(text, i);
        if (const char* e = entity_name_of(c)) {
            const int k = cstr_length(e);
            std::memcpy(d, e, static_cast<size_t>(k));
            d += k;
            continue;
        }
        const int64_t v = reference_of(c);
        if (v < 0) {
            *d++ = static_cast<char>(c);
        } else {
            *d++ = '&';
            *d++ = '#';
            d = put_decimal(d, static_cast<unsigned>(v));
            *d++ = ';';
        }
    }
    text.take(out);
    return true;
}

bool xml_unescape_codepage(String& text, int codepage)
{
    char* t = text.data;
    const int n = text.length;
    int w = 0, r = 0;
    while (r < n) {
        if (t[r] != '&') {
            t[w++] = t[r++];
            continue;
        }
        // A numeric reference: its digits, in 32 bits that wrap; only the
        // low 16 bits count, and those the wrapping keeps.
        int p = r + 1;
        if (p + 1 < n && t[p] == '#') {
            const bool hex = t[p + 1] == 'x';
            int q = p + (hex ? 2 : 1);
            const int digits_start = q;
            uint32_t value = 0;
            for (; q < n && (hex ? is_hex_digit(t[q]) : is_digit(t[q])); ++q)
                value = hex ? value * 16u + static_cast<uint32_t>(hex_digit_value(t[q]))
                            : value * 10u + static_cast<uint32_t>(t[q] - '0');
            if (q > digits_start) {
                const unsigned unit = value & 0xFFFFu;
                int b;
                if (unit >= k_control_pictures && unit < k_control_pictures + 32)
                    b = static_cast<int>(unit - k_control_pictures);
                else if (codepage == -1)
                    b = unit <= 255 ? static_cast<int>(unit) : -1;
                else
                    b = codepage_byte_of(unit, codepage);
                t[w++] = static_cast<char>(b < 0 ? '?' : b);
                r = q < n && t[q] == ';' ? q + 1 : q;
                continue;
            }
        }
        bool named = false;
        for (const NamedEntity& e : k_xml_entities) {
            if (n - p > e.length && std::memcmp(t + p, e.name, static_cast<size_t>(e.length)) == 0 &&
                t[p + e.length] == ';') {
                t[w++] = e.c;
                r = p + e.length + 1;
                named = true;
                break;
            }
        }
        if (!named)
            t[w++] = t[r++];
    }
    cut_to(text, w);
    return true;
}

// ---------------------------------------------------------------------------
// URL coding

void text_escape(String& out, const char* text, int n, bool (*keep)(int), const EscapeRule& rule)
{
    if (n == KX_ALL)
        n = text ? cstr_length(text) : 0;
    if (!text || n < 1) {
        out.clear();
        return;
    }
    int64_t size = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<signed char>(text[i]);
        size += keep(c) ? 1 : escape_width(c, rule);
    }
    // Built apart, as the text may lie inside out.
    String result;
    char* d = result.set_length(checked_length(size));
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<signed char>(text[i]);
        if (keep(c)) {
            *d++ = static_cast<char>(c);
            continue;
        }
        *d++ = rule.escape;
        if (rule.mode == 0) {
            const auto b = static_cast<unsigned char>(c);
            *d++ = k_hex_upper[b >> 4];
            *d++ = k_hex_upper[b & 15];
        } else if (rule.mode == 1) {
            if (c < 0)
                *d++ = '-';
            d = put_decimal(d, c < 0 ? 0u - static_cast<unsigned>(c) : static_cast<unsigned>(c));
        }
    }
    out.take(result);
}

void url_encode_bytes(String& out, const char* text, int n, int flags)
{
    text_escape(out, text, n, (flags & CODEC_KEEP_SLASH) ? url_keep_slash : url_keep_all_but_slash, EscapeRule{});
}

void url_encode(String& out, const String& text, int flags) { url_encode_bytes(out, text.data, text.length, flags); }

bool url_encode_in_place(String& text, int flags)
{
    url_encode(text, text, flags);
    return true;
}

bool url_decode(String& text, int /*flags*/)
{
    // Only up to the first zero byte.
    const int n = text.data ? cstr_length(text.data) : 0;
    char* t = text.data;
    int w = 0;
    for (int r = 0; r < n; ++r) {
        if (t[r] == '%' && r + 2 < n && is_hex_digit(t[r + 1]) && is_hex_digit(t[r + 2])) {
            t[w++] = static_cast<char>(hex_pair_value(t[r + 1], t[r + 2]));
            r += 2;
        } else {
            t[w++] = t[r] == '+' ? ' ' : t[r];
        }
    }
    text.set_length_exact(w); // an empty result frees the buffer
    return true;
}

namespace {

template <class Ch>
int percent_decode_units(Ch* t, int n)
{
    int w = 0;
    for (int r = 0; r < n; ++r) {
        if (t[r] == '%' && r + 2 < n && is_hex_digit(t[r + 1]) && is_hex_digit(t[r + 2])) {
            t[w++] = static_cast<Ch>(hex_pair_value(t[r + 1], t[r + 2]));
            r += 2;
        } else {
            t[w++] = t[r];
        }
    }
    return w;
}

} // namespace

void percent_decode(String& text)
{
    const int w = percent_decode_units(text.data, text.length);
    if (w < text.length)
        text.set_length(w);
}

void percent_decode_w(String& text_w)
{
    const int w = percent_decode_units(text_w.data_w(), text_w.length / 2);
    if (w < text_w.length / 2)
        text_w.set_length(w * 2);
}

// ---------------------------------------------------------------------------
// Menu labels

bool menu_text_escape_ampersands_w(String& text)
{
    const char16_t* t = text.data_w();
    const int n = text.length / 2;
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += t[i] == u'&';
    if (count == 0)
        return true;
    String out;
    char16_t* d = reinterpret_cast<char16_t*>(out.set_length_exact_w(n + count));
    for (int i = 0; i < n; ++i) {
        *d++ = t[i];
        if (t[i] == u'&')
            *d++ = u'&';
    }
    text.take(out);
    return true;
}

} // namespace kx
