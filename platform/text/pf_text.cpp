/*
 * Converts between UTF-16, UTF-8 and Windows-1252 in caller buffers, without allocating. Each
 * conversion loop takes one character from the source, works out its width in the target and stops
 * before a character that would not leave room for the terminating zero. The decoders turn
 * malformed input into U+FFFD and always advance, so the loops end on any input.
 */
#include "platform/text/pf_text.h"

#include <cstdint>

namespace kx {

namespace {

// 0x80-0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr char16_t k_cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t k_replacement = 0xFFFD;

// Reads one character from UTF-16; advances i.
char32_t next_utf16(const char16_t* src, size_t len, size_t& i)
{
    // The caller guarantees i < len. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    char32_t c = src[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (i < len && src[i] >= 0xDC00 && src[i] <= 0xDFFF)
            return 0x10000 + ((c - 0xD800) << 10) + (src[i++] - 0xDC00);
        // Only the high surrogate has been consumed; the unit after it is read afresh by the next
        // call.
        return k_replacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return k_replacement;
    return c;
}

// Reads one character from UTF-8; advances i. An invalid sequence gives one
// U+FFFD for its longest valid beginning (Unicode's "maximal subpart"), as
// Windows' own conversion does.
char32_t next_utf8(const unsigned char* s, size_t len, size_t& i)
{
    unsigned char b = s[i++];
    if (b < 0x80)
        return b;
    int extra;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the last branch.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, c = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, c = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        // A stray continuation byte, or one that can begin no sequence, is used up alone.
        return k_replacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed: E2 82 41 gives one U+FFFD for E2 82, and 41 is then
        // read as the letter A.
        if (i >= len || s[i] < lo || s[i] > hi)
            return k_replacement;
        c = (c << 6) | (s[i++] & 0x3F);
        // The narrowed range applies to the second byte only.
        lo = 0x80, hi = 0xBF;
    }
    return c;
}

size_t utf8_width(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Does not check for room; the caller must have tested utf8_width(c) first. U+20AC becomes E2 82
// AC.
void put_utf8(char32_t c, char* out)
{
    switch (utf8_width(c)) {
    case 1: out[0] = static_cast<char>(c); break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
    }
}

// n must be below size unless size is 0. The loops ensure it by keeping one unit free.
template <typename Unit>
size_t terminate(Unit* out, size_t size, size_t n)
{
    if (size > 0)
        out[n] = 0;
    return n;
}

} // namespace

char16_t pf_cp1252_to_unicode(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? k_cp1252_high[c - 0x80] : static_cast<char16_t>(c);
}

// Searches the table backwards: U+0153 is at index 28 and gives 0x9C. U+0080 is not in it and
// gives -1, while U+0081 maps to itself.
int pf_unicode_to_cp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (k_cp1252_high[i] == c)
            return 0x80 + i;
    return -1;
}

size_t pf_utf16_to_utf8(const char16_t* src, size_t len, char* out, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < len;) {
        char32_t c = next_utf16(src, len, i);
        size_t w = utf8_width(c);
        // The 1 is for the terminating zero: a euro sign takes 3 bytes and needs a size of 4.
        if (n + w + 1 > size)
            break;
        put_utf8(c, out + n);
        n += w;
    }
    return terminate(out, size, n);
}

size_t pf_utf8_to_utf16(const char* src, size_t len, char16_t* out, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t n = 0;
    for (size_t i = 0; i < len;) {
        // Runs of ASCII, most of mail, a unit a byte without the decoder.
        while (i < len && s[i] < 0x80 && n + 2 <= size)
            out[n++] = s[i++];
        // The ASCII run may also have stopped for lack of room. The next character is then decoded
        // as usual and refused by the size test below.
        if (i == len)
            break;
        char32_t c = next_utf8(s, len, i);
        size_t w = c >= 0x10000 ? 2 : 1;
        if (n + w + 1 > size)
            break;
        if (w == 2) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(c);
        }
    }
    return terminate(out, size, n);
}

size_t pf_utf16_to_cp1252(const char16_t* src, size_t len, char* out, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < len && n + 1 < size;) {
        int b = pf_unicode_to_cp1252(next_utf16(src, len, i));
        // A surrogate pair was read as one character, so it costs one question mark, not two.
        out[n++] = static_cast<char>(b < 0 ? '?' : b);
    }
    return terminate(out, size, n);
}

size_t pf_cp1252_to_utf8(const char* src, size_t len, char* out, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        char32_t c = pf_cp1252_to_unicode(static_cast<unsigned char>(src[i]));
        size_t w = utf8_width(c);
        // One byte can grow to three, as 0x80 does, so 3 * len + 1 bytes hold any input.
        if (n + w + 1 > size)
            break;
        put_utf8(c, out + n);
        n += w;
    }
    return terminate(out, size, n);
}

} // namespace kx
