// Base64 and the code page to UTF-8 conversion (see core/text/kx_transfer.h).

#include "core/text/kx_transfer.h"

#include "core/text/kx_codepage.h"
#include "core/runtime/kx_memory.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

#include <climits>
#include <cstdint>

namespace kx {

namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int k_line_chars = 72;
// Characters read at a time by the streaming decoder.
constexpr int k_stream_piece = 64 * 1024;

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

int Base64Decoder::decode(const unsigned char* in, int n, unsigned char* out, int room, int& used)
{
    int w = 0; // never ahead of the read position, so in place is safe
    int i = 0;
    if (stopped) {
        used = 0;
        return 0;
    }
    uint32_t acc = bits;
    int count = sextets;
    while (i < n) {
        // Whole groups of four alphabet characters, the usual case between
        // line breaks, at once.
        if (count == 0) {
            while (i + 4 <= n && room - w >= 3) {
                const int v0 = k_decode.v[in[i]];
                const int v1 = k_decode.v[in[i + 1]];
                const int v2 = k_decode.v[in[i + 2]];
                const int v3 = k_decode.v[in[i + 3]];
                if ((v0 | v1 | v2 | v3) < 0)
                    break;
                const uint32_t g = static_cast<uint32_t>(v0) << 18 | static_cast<uint32_t>(v1) << 12 |
                                   static_cast<uint32_t>(v2) << 6 | static_cast<uint32_t>(v3);
                out[w] = static_cast<unsigned char>(g >> 16);
                out[w + 1] = static_cast<unsigned char>(g >> 8);
                out[w + 2] = static_cast<unsigned char>(g);
                w += 3;
                i += 4;
            }
            if (i >= n)
                break;
        }
        const int v = k_decode.v[in[i]];
        if (v == -1) {
            stopped = true;
            break;
        }
        if (v < 0) {
            ++i;
            continue;
        }
        if (w >= room && count > 0)
            break; // the next sextet would complete a byte past the room
        acc = (acc << 6) | static_cast<uint32_t>(v);
        ++count;
        ++i;
        if (count == 2)
            out[w++] = static_cast<unsigned char>(acc >> 4);
        else if (count == 3)
            out[w++] = static_cast<unsigned char>(acc >> 2);
        else if (count == 4) {
            out[w++] = static_cast<unsigned char>(acc);
            count = 0;
            acc = 0;
        }
    }
    bits = acc;
    sextets = count;
    used = i;
    return w;
}

bool base64_decode(String& text, int max_out)
{
    if (!text.data)
        return true;
    unsigned char* p = reinterpret_cast<unsigned char*>(text.data);
    const int n = text.length;
    Base64Decoder d;
    int used = 0;
    const int w = d.decode(p, n, p, max_out, used);
    text.set_length(w);
    return d.stopped || used == n;
}

bool base64_decode_stream(Reader& in, Writer& out)
{
    String room;
    constexpr int out_room = k_stream_piece / 4 * 3 + 3;
    auto* text = reinterpret_cast<unsigned char*>(room.set_length_or_null(k_stream_piece + out_room));
    if (!text)
        return false;
    unsigned char* bytes = text + k_stream_piece;
    Base64Decoder d;
    for (;;) {
        const int got = in.read_some(text, k_stream_piece);
        if (got <= 0)
            break;
        int used = 0;
        const int w = d.decode(text, got, bytes, out_room, used);
        if (w > 0 && !out.write(bytes, w))
            return false;
        if (d.stopped)
            return true;
    }
    // read_some gives nothing at the end and on a failure: bytes still
    // left mean the text could not all be read.
    return in.bytes_left() <= 0;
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
