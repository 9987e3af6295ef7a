// Quoted-printable, uuencode, the seven-bit text form, Base64 to a writer,
// the charset families and UTF-7 (see message/kx_transfer_coding.h).

#include "message/kx_transfer_coding.h"

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"

#include <cstring>

namespace kx {

namespace {

constexpr char k_hex[] = "0123456789ABCDEF";

// Base64 goes to the writer in pieces of whole lines: 54 bytes give one
// 72-character line, so every piece ends where a line ends.
constexpr int k_base64_piece = 54 * 256;

// Quoted-printable lines hold at most 76 characters with their soft-break
// '='; a line of 75 or more gets a soft break.
constexpr int k_qp_line = 75;

// The uuencode line: 45 bytes, 60 characters.
constexpr int k_uu_line_bytes = 45;

bool is_line_end(unsigned char c) { return c == '\r' || c == '\n'; }

bool qp_needs_escape(unsigned char b) { return b == '=' || b >= 0x7F || (b < 0x20 && b != '\t' && !is_line_end(b)); }

void put_escape(char*& d, unsigned char b)
{
    *d++ = '=';
    *d++ = k_hex[b >> 4];
    *d++ = k_hex[b & 15];
}

bool same_ignoring_case(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (char_lower_ascii(static_cast<unsigned char>(*a)) != char_lower_ascii(static_cast<unsigned char>(*b)))
            return false;
        if (!*a)
            return true;
    }
}

bool in_family(const char* name, const char* const* aliases)
{
    if (!name)
        return false;
    for (; *aliases; ++aliases)
        if (same_ignoring_case(name, *aliases))
            return true;
    return false;
}

constexpr const char* k_utf7_aliases[] = {"utf-7", "utf7", "unicode-1-1-utf-7", "unicode-2-0-utf-7",
                                          "x-unicode-1-1-utf-7", "x-unicode-2-0-utf-7", "csUnicode11UTF7", nullptr};
constexpr const char* k_utf8_aliases[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode-2-0-utf-8",
                                          "x-unicode-1-1-utf-8", "x-unicode-2-0-utf-8", "CP65001", nullptr};
constexpr const char* k_utf16le_aliases[] = {"utf-16", "UTF-16LE", "UTF16LE", "UNICODE", "ucs-2",
                                             "UCS-2LE", "ISO-10646-UCS-2", "cp1200", nullptr};
constexpr const char* k_utf16be_aliases[] = {"UTF-16BE", "UCS-2BE", "UNICODEFFFE", "cp1201", "utf16be", nullptr};

// One escaped line of quoted-printable (the bytes between two line ends,
// already escaped) written with its soft breaks. A segment that begins with
// '.' is written with "=2E" in its place, and its length and break places
// count the three characters.
void qp_write_line(const char* line, int n, char*& d)
{
    int pos = 0;
    for (;;) {
        const bool dot = pos < n && line[pos] == '.';
        const int shift = dot ? 2 : 0;
        const int length = n - pos + shift;
        // The character at index i of the segment, a leading dot already
        // written as "=2E".
        auto at = [&](int i) -> char { return dot && i < 3 ? "=2E"[i] : line[pos + i - shift]; };
        if (length < k_qp_line) {
            if (dot) {
                std::memcpy(d, "=2E", 3);
                d += 3;
                ++pos;
            }
            std::memcpy(d, line + pos, static_cast<size_t>(n - pos));
            d += n - pos;
            return;
        }
        const int k = at(74) == '=' ? 74 : at(73) == '=' ? 73 : 75;
        for (int i = 0; i < k; ++i)
            *d++ = at(i);
        std::memcpy(d, "=\r\n", 3);
        d += 3;
        pos += k - shift;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Base64 to a writer

bool base64_encode_to(const String& text, Writer& writer, bool wrap)
{
    String piece;
    for (int i = 0; i < text.length; i += k_base64_piece) {
        const int n = text.length - i < k_base64_piece ? text.length - i : k_base64_piece;
        piece.set(text.data + i, n);
        base64_encode(piece, wrap);
        if (!writer.write(piece.data, piece.length))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Quoted-printable

bool qp_encode(String& text)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data);
    const int n = text.length;
    if (n == 0)
        return true;
    // Sizes first: the escaped text (three bytes for every escaped byte,
    // blanks that end a line included), its longest line and its lines.
    int64_t escaped = 0;
    int64_t longest = 0;
    int64_t lines = 1;
    for (int i = 0; i < n;) {
        int e = i;
        while (e < n && !is_line_end(t[e]))
            ++e;
        int trail = e;
        while (trail > i && (t[trail - 1] == ' ' || t[trail - 1] == '\t'))
            --trail;
        int64_t line = 0;
        for (int k = i; k < e; ++k)
            line += qp_needs_escape(t[k]) || k >= trail ? 3 : 1;
        escaped += line;
        if (line > longest)
            longest = line;
        i = e;
        while (i < n && is_line_end(t[i])) {
            ++escaped;
            ++lines;
            ++i;
        }
    }
    // A soft break adds 3 bytes for every 73 or more written, and "=2E" 2
    // more at the start of a line or after a soft break.
    const int64_t room = escaped + (escaped / 73 + lines + 1) * 5 + 8;
    if (room > KX_ALL - 16)
        return false;
    String line_buf;
    String out;
    char* const start = out.reserve(static_cast<int>(room));
    char* d = start;
    char* lb = line_buf.reserve(static_cast<int>(longest) + 4);
    int i = 0;
    while (i < n) {
        // One line: the bytes up to the next CR or LF.
        int e = i;
        while (e < n && !is_line_end(t[e]))
            ++e;
        int trail = e;
        while (trail > i && (t[trail - 1] == ' ' || t[trail - 1] == '\t'))
            --trail;
        char* l = lb;
        for (int k = i; k < e; ++k) {
            const unsigned char b = t[k];
            if (qp_needs_escape(b) || k >= trail)
                put_escape(l, b);
            else
                *l++ = static_cast<char>(b);
        }
        qp_write_line(lb, static_cast<int>(l - lb), d);
        // The line end (a run of CR and LF bytes is written as it was; each
        // byte of it ends a line, so the next line starts after the run).
        i = e;
        while (i < n && is_line_end(t[i]))
            *d++ = static_cast<char>(t[i++]);
    }
    out.set_length(static_cast<int>(d - start));
    text.take(out);
    return true;
}

namespace {

// Characters read at a time by the streaming decoder.
constexpr int k_qp_stream_piece = 64 * 1024;

// Quoted-printable from in[0, n) to out (in place allowed: the bytes never
// overtake the text), at most room bytes. Returns the bytes written; used is
// the text taken. With more, text follows: an '=' with fewer than two bytes
// after it is left for the next call (what it is depends on them). cut is
// set when room stopped it.
int qp_decode_run(const char* in, int n, char* out, int room, bool more, int& used, bool& cut)
{
    int r = 0;
    int w = 0;
    cut = false;
    while (r < n) {
        // The text up to the next '=' is copied as it is.
        const void* eq = std::memchr(in + r, '=', static_cast<size_t>(n - r));
        const int e = eq ? static_cast<int>(static_cast<const char*>(eq) - in) : n;
        const int k = e - r < room - w ? e - r : (room - w > 0 ? room - w : 0);
        if (k > 0) {
            std::memmove(out + w, in + r, static_cast<size_t>(k));
            w += k;
            r += k;
        }
        if (r < e) {
            cut = true;
            break;
        }
        if (r >= n)
            break;
        if (more && r + 2 >= n)
            break;
        if (r + 1 < n && (in[r + 1] == '\r' || in[r + 1] == '\n')) {
            // A soft line break, with its CR LF or LF CR partner.
            const char first = in[r + 1];
            r += 2;
            if (r < n && (in[r] == '\r' || in[r] == '\n') && in[r] != first)
                ++r;
            continue;
        }
        if (w >= room) {
            cut = true;
            break;
        }
        if (r + 2 < n && is_hex_digit(static_cast<unsigned char>(in[r + 1])) &&
            is_hex_digit(static_cast<unsigned char>(in[r + 2]))) {
            out[w++] = static_cast<char>(hex_pair_value(in[r + 1], in[r + 2]));
            r += 3;
            continue;
        }
        out[w++] = '=';
        ++r;
    }
    used = r;
    return w;
}

} // namespace

bool qp_decode(String& text, int max_out)
{
    if (!text.data)
        return true;
    int used = 0;
    bool cut = false;
    const int w = qp_decode_run(text.data, text.length, text.data, max_out, false, used, cut);
    text.set_length(w);
    return !cut;
}

bool qp_decode_stream(Reader& in, Writer& out)
{
    // The text read, behind the at most two characters that the last piece
    // left undecided; the bytes never outnumber the text.
    String room;
    constexpr int text_room = k_qp_stream_piece + 2;
    char* text = room.set_length_or_null(2 * text_room);
    if (!text)
        return false;
    char* bytes = text + text_room;
    int kept = 0;
    for (;;) {
        const int got = in.read_some(text + kept, k_qp_stream_piece);
        const bool more = got > 0;
        const int n = kept + (got > 0 ? got : 0);
        int used = 0;
        bool cut = false;
        const int w = qp_decode_run(text, n, bytes, text_room, more, used, cut);
        if (w > 0 && !out.write(bytes, w))
            return false;
        if (!more)
            break;
        kept = n - used;
        std::memmove(text, text + used, static_cast<size_t>(kept));
    }
    // read_some gives nothing at the end and on a failure: bytes still
    // left mean the text could not all be read.
    return in.bytes_left() <= 0;
}

// ---------------------------------------------------------------------------
// uuencode

bool uuencode(String& text)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data);
    const int n = text.length;
    if (n == 0) {
        text.set(" ", 1);
        return true;
    }
    const int64_t lines = (static_cast<int64_t>(n) + k_uu_line_bytes - 1) / k_uu_line_bytes;
    const int64_t need = lines * 3 + (static_cast<int64_t>(n) + 2) / 3 * 4;
    if (need > KX_ALL - 16)
        return false;
    String out;
    char* const start = out.reserve(static_cast<int>(need) + 2);
    char* d = start;
    for (int i = 0; i < n; i += k_uu_line_bytes) {
        const int count = n - i < k_uu_line_bytes ? n - i : k_uu_line_bytes;
        if (i > 0) {
            *d++ = '\r';
            *d++ = '\n';
        }
        *d++ = static_cast<char>(count + 32);
        for (int k = 0; k < count; k += 3) {
            const uint32_t b0 = t[i + k];
            const uint32_t b1 = k + 1 < count ? t[i + k + 1] : 0;
            const uint32_t b2 = k + 2 < count ? t[i + k + 2] : 0;
            const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
            *d++ = static_cast<char>(((v >> 18) & 63) + 32);
            *d++ = static_cast<char>(((v >> 12) & 63) + 32);
            *d++ = static_cast<char>(((v >> 6) & 63) + 32);
            *d++ = static_cast<char>((v & 63) + 32);
        }
    }
    out.set_length(static_cast<int>(d - start));
    text.take(out);
    return true;
}

namespace {

// One walk over uuencoded text: with write false it only checks the text
// and counts the bytes; with write true it decodes in place (the bytes
// never overtake the characters they come from). Decoding ends at a line of
// count 0, at the end of the text, or where the text ends inside a group.
bool uu_walk(String& text, bool write, int& out_count)
{
    unsigned char* t = reinterpret_cast<unsigned char*>(text.data);
    const int n = text.length;
    int p = 0;
    int w = 0;
    while (p < n) {
        int count = (t[p] - 32) & 63;
        if (count == 0)
            break;
        ++p;
        while (count > 0) {
            if (p + 4 > n) { // the text ends inside a group: stop here
                out_count = w;
                return true;
            }
            const uint32_t v = (static_cast<uint32_t>((t[p] - 32) & 63) << 18) |
                               (static_cast<uint32_t>((t[p + 1] - 32) & 63) << 12) |
                               (static_cast<uint32_t>((t[p + 2] - 32) & 63) << 6) |
                               static_cast<uint32_t>((t[p + 3] - 32) & 63);
            p += 4;
            const int take = count < 3 ? count : 3;
            if (write) {
                t[w] = static_cast<unsigned char>(v >> 16);
                if (take > 1)
                    t[w + 1] = static_cast<unsigned char>(v >> 8);
                if (take > 2)
                    t[w + 2] = static_cast<unsigned char>(v);
            }
            w += take;
            count -= take;
        }
        if (p >= n)
            break;
        if (t[p] == '\r') {
            ++p;
            if (p < n && t[p] == '\n')
                ++p;
        } else if (t[p] == '\n') {
            ++p;
        } else {
            return false;
        }
    }
    out_count = w;
    return true;
}

} // namespace

bool uudecode(String& text, int max_out)
{
    int count = 0;
    if (!uu_walk(text, false, count) || count > max_out)
        return false;
    if (!text.data)
        return true;
    uu_walk(text, true, count);
    text.set_length(count);
    return true;
}

// ---------------------------------------------------------------------------
// The seven-bits-per-byte form

bool septet_decode(String& text, int max_out)
{
    unsigned char* t = reinterpret_cast<unsigned char*>(text.data);
    const int n = text.length;
    if (!t)
        return true;
    uint32_t acc = 0;
    int bits = 0;
    int w = 0;
    for (int r = 0; r < n; ++r) {
        const unsigned char b = t[r];
        if (b == '=')
            break;
        if (!(b & 0x80))
            continue;
        acc = (acc << 7) | (b & 0x7Fu);
        bits += 7;
        if (bits >= 8) {
            if (w >= max_out) {
                text.set_length(w);
                return false;
            }
            bits -= 8;
            t[w++] = static_cast<unsigned char>(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    text.set_length(w);
    return true;
}

// ---------------------------------------------------------------------------
// Charset families and UTF-7

bool charset_is_utf7(const char* name) { return in_family(name, k_utf7_aliases); }
bool charset_is_utf8(const char* name) { return in_family(name, k_utf8_aliases); }
bool charset_is_utf16le(const char* name) { return in_family(name, k_utf16le_aliases); }
bool charset_is_utf16be(const char* name) { return in_family(name, k_utf16be_aliases); }

bool utf7_to_wide(const String& text, String& out) { return string_to_wide(text, out, CP_UTF7_CODEPAGE); }

bool utf7_to_codepage(String& text, int cp)
{
    String wide;
    if (!string_to_wide(text, wide, CP_UTF7_CODEPAGE))
        return false;
    if (!wide_string_to_multibyte(wide, wide, cp, "?", 0))
        return false;
    text.take(wide);
    return true;
}

bool wide_to_utf7(String& out, const String& wide)
{
    String utf7;
    if (!wide_string_to_multibyte(wide, utf7, CP_UTF7_CODEPAGE, nullptr, 0))
        return false;
    utf7.remove_char(0);
    out.take(utf7);
    return true;
}

bool codepage_to_utf7(String& text, int cp)
{
    String wide;
    if (!string_to_wide(text, wide, cp))
        return false;
    return wide_to_utf7(text, wide);
}

int utf8_sequence_length(const String& text, int index, int& columns)
{
    if (index < 0 || index >= text.length)
        return 0;
    const unsigned char b = static_cast<unsigned char>(text.data[index]);
    int k;
    if ((b & 0xE0) == 0xC0)
        k = 2;
    else if ((b & 0xF0) == 0xE0)
        k = 3;
    else if ((b & 0xF8) == 0xF0)
        k = 4;
    else
        return 0;
    if (k > text.length - index)
        k = text.length - index;
    columns = 1;
    return k;
}

} // namespace kx
