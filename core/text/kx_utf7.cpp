#include "core/text/kx_utf7.h"

#include <cstdint>

namespace kx {

namespace {

constexpr char k_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 letter, -1 for any other byte.
constexpr int8_t base64_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<int8_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<int8_t>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool is_base64_letter(char16_t u) { return u < 0x80 && base64_value(static_cast<unsigned char>(u)) >= 0; }

// Set D, space, tab, CR, LF and NUL: the units Windows writes as themselves.
bool is_direct(char16_t u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\r': case '\n': case 0:
        return true;
    default:
        return false;
    }
}

} // namespace

size_t utf7_to_utf16(const char* src, size_t n, char16_t* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t w = 0;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c != '+') {
            out[w++] = c < 0x80 ? c : u'\xFFFD';
            ++i;
            continue;
        }
        ++i;
        if (i < n && s[i] == '-') { // "+-" is '+'
            out[w++] = u'+';
            ++i;
            continue;
        }
        // A run: six bits a letter, a unit every sixteen.
        uint32_t bits = 0;
        int count = 0;
        for (; i < n; ++i) {
            const int v = base64_value(s[i]);
            if (v < 0)
                break;
            bits = (bits << 6 | static_cast<uint32_t>(v)) & 0x3FFFFF;
            count += 6;
            if (count >= 16) {
                count -= 16;
                out[w++] = static_cast<char16_t>(bits >> count);
            }
        }
        if (i < n && s[i] == '-')
            ++i; // the run's end mark is no character
    }
    return w;
}

size_t utf16_to_utf7(const char16_t* src, size_t units, char* out)
{
    size_t w = 0;
    size_t i = 0;
    while (i < units) {
        const char16_t u = src[i];
        if (is_direct(u)) {
            out[w++] = static_cast<char>(u);
            ++i;
            continue;
        }
        if (u == u'+') {
            out[w++] = '+';
            out[w++] = '-';
            ++i;
            continue;
        }
        out[w++] = '+';
        uint32_t bits = 0;
        int count = 0;
        for (; i < units && !is_direct(src[i]) && src[i] != u'+'; ++i) {
            bits = (bits << 16 | src[i]) & 0x3FFFFF;
            count += 16;
            while (count >= 6) {
                count -= 6;
                out[w++] = k_base64[(bits >> count) & 0x3F];
            }
        }
        if (count > 0)
            out[w++] = k_base64[(bits << (6 - count)) & 0x3F];
        // The end mark only where the next byte would read as part of the
        // run (or be taken for the mark), and at the end of the text.
        if (i == units || is_base64_letter(src[i]) || src[i] == u'-')
            out[w++] = '-';
    }
    return w;
}

} // namespace kx
