// Base64 and the code page to UTF-8 conversion (see core/text/kx_transfer.h).

#include "core/text/kx_transfer.h"

#include "core/text/kx_codepage.h"
#include "core/runtime/kx_memory.h"
#include "core/string/kx_string.h"

#include <climits>
#include <cstdint>

namespace kx {

namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int k_line_chars = 72;

// The sextet of a Base64 character, -1 for '=' and -2 for any other byte.
struct DecodeTable {
    int8_t v[256];
    constexpr DecodeTable() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -2;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(k_alphabet[i])] = static_cast<int8_t>(i);
        v[static_cast<unsigned char>('=')] = -1;
    }
};
constexpr DecodeTable k_decode;

} // namespace

bool base64_encode(String& text, bool wrap)
{
    const int64_t n = text.length;
    // Four characters for every three bytes plus a line break for every 18
    // groups when wrapping, reserved at once.
    const int64_t groups = (n + 2) / 3;
    const int64_t need = groups * 4 + (wrap ? groups / (k_line_chars / 4) * 2 : 0);
    if (need > INT_MAX - 2)
        out_of_memory_raise(INT_MAX);
    String out;
    char* q = out.reserve(static_cast<int>(need < 5 ? 5 : need) + 2);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data);
    int64_t i = 0;
    int line = 0;
    char* const start = q;
    while (i < n) {
        const int64_t left = n - i;
        const uint32_t b0 = p[i];
        const uint32_t b1 = left > 1 ? p[i + 1] : 0;
        const uint32_t b2 = left > 2 ? p[i + 2] : 0;
        const uint32_t w = (b0 << 16) | (b1 << 8) | b2;
        q[0] = k_alphabet[(w >> 18) & 63];
        q[1] = k_alphabet[(w >> 12) & 63];
        q[2] = left > 1 ? k_alphabet[(w >> 6) & 63] : '=';
        q[3] = left > 2 ? k_alphabet[w & 63] : '=';
        q += 4;
        i += left > 3 ? 3 : left;
        if (wrap) {
            line += 4;
            if (line >= k_line_chars) {
                *q++ = '\r';
                *q++ = '\n';
                line = 0;
            }
        }
    }
    out.set_length(static_cast<int>(q - start));
    text.take(out);
    return true;
}

bool base64_decode(String& text, int max_out)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(text.data);
    const int n = text.length;
    int w = 0; // write position, never ahead of the read position
    uint32_t acc = 0;
    int sextets = 0;
    for (int i = 0; i < n; ++i) {
        const int v = k_decode.v[p[i]];
        if (v == -1)
            break;
        if (v < 0)
            continue;
        if (w >= max_out && sextets > 0) {
            // The next sextet would complete a byte past the limit.
            text.set_length(w);
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(v);
        ++sextets;
        if (sextets == 2)
            p[w++] = static_cast<unsigned char>(acc >> 4);
        else if (sextets == 3)
            p[w++] = static_cast<unsigned char>(acc >> 2);
        else if (sextets == 4) {
            p[w++] = static_cast<unsigned char>(acc);
            sextets = 0;
            acc = 0;
        }
    }
    if (text.data)
        text.set_length(w);
    return true;
}

bool text_to_utf8(String& text, int codepage, int max_out)
{
    if (codepage == CP_UTF8_CODEPAGE)
        return text.length <= max_out;
    // Built apart, so that a failure leaves the text as it came.
    String wide;
    if (!string_to_wide(text, wide, codepage))
        return false;
    // Every unit gives at least one byte: a text of more units cannot fit.
    if (wide.length / 2 > max_out)
        return false;
    String utf8;
    if (!wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0) || utf8.length > max_out)
        return false;
    text.take(utf8);
    return true;
}

} // namespace kx
