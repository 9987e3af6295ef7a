/*
 * Reads and writes raw bytes, text lines, terminated strings and length-prefixed strings through
 * byte streams. The Reader methods are built on read, read_some, tell and the seeks, the Writer
 * methods on write, while MemoryStream serves both sides from one String and one position. Reading
 * and writing share that position, so a write lands where the last read or seek stopped, and the
 * methods that look backwards judge the bytes just before it. Methods that look ahead step back
 * with a seek and so need a stream that allows it; the unit-by-unit readers do without. The
 * length-prefixed writers store the length low byte first, in the form that the matching
 * read_string methods expect.
 */
#include "core/streams/kx_stream.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_format.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

namespace {

// The size of the stack buffer that vprintf and vprintf_w format into, in units: 65536 bytes for
// the first, 131072 for the second.
constexpr int k_format_units = 65536;
// The size of one piece when a text of unknown length is read.
constexpr int k_read_piece = 65536;

bool is_blank_byte(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends n bytes from the stream to out; false, with out cut back, when
// they cannot all be read or the memory for them cannot be had.
bool append_from(Reader& r, String& out, int n)
{
    // The old length is kept because the room is added before the read: a short read would
    // otherwise leave unread bytes at the end of out. Fewer than one byte asked for counts as
    // success.
    const int old = out.length;
    if (n < 1)
        return true;
    char* room = out.grow_by_or_null(n);
    if (!room)
        return false;
    if (r.read(room, n))
        return true;
    out.set_length(old);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Reader defaults

int Reader::read_some_via_read(void* buf, int n) { return read(buf, n) ? n : 0; }

namespace {

// Reads a zero-terminated text of Unit-byte units in chunks, then steps the
// stream back to just after the zero.
template <int Unit>
bool read_terminated_in_chunks(Reader& r, String& out)
{
    // The text is gathered aside and handed to out at the end, so its length is known before out
    // is touched.
    MemoryStream collected;
    char chunk[512 * Unit];
    for (bool first = true;; first = false) {
        // Only a first read that brings nothing is a failure. A stream that ends later, without a
        // zero, still yields the text gathered so far and true.
        const int got = r.read_some(chunk, sizeof chunk);
        if (got < 1) {
            if (first) {
                out.free();
                return false;
            }
            break;
        }
        int zero = -1;
        // Steps by whole units, so that in 2-byte text a zero high byte followed by a zero low
        // byte of the next character is not taken for the end.
        for (int i = 0; i + Unit <= got; i += Unit)
            if (chunk[i] == 0 && (Unit == 1 || chunk[i + 1] == 0)) {
                zero = i;
                break;
            }
        if (zero >= 0) {
            collected.write(chunk, zero);
            // Moves back over what was read beyond the zero. With 1-byte units, got = 512 and zero
            // = 10 the step is 10 - 512 + 1 = -501, which leaves the stream 11 bytes after the
            // start of the chunk.
            r.seek_by(zero - got + Unit);
            break;
        }
        collected.write(chunk, got);
        // A chunk that was not filled is taken as the end of the stream, which saves another read.
        if (got < static_cast<int>(sizeof chunk))
            break;
    }
    out.take(collected.data);
    return true;
}

// The same one unit at a time, for streams that cannot step back.
template <typename Unit>
bool read_terminated_by_units(Reader& r, String& out)
{
    // Nothing is read beyond the zero unit, so no seek is needed; the price is one read call for
    // each unit.
    MemoryStream collected;
    for (bool first = true;; first = false) {
        Unit u;
        if (!r.read(&u, sizeof u)) {
            if (first) {
                out.free();
                return false;
            }
            break;
        }
        if (u == 0)
            break;
        collected.write(&u, sizeof u);
    }
    out.take(collected.data);
    return true;
}

} // namespace

bool Reader::read_cstr(String& out) { return read_terminated_in_chunks<1>(*this, out); }

bool Reader::read_cstr_w(String& out) { return read_terminated_in_chunks<2>(*this, out); }

// A short read may still have moved the position (a memory stream goes to
// its end): every read that must not consume goes back to where it began.
bool Reader::peek_u8_to(uint8_t& out)
{
    // The position is restored whether or not the read succeeded, and the result is returned only
    // afterwards.
    const int64_t here = tell();
    const bool ok = read(&out, 1);
    seek_to(here);
    return ok;
}

bool Reader::peek_u16_to(uint16_t& out)
{
    const int64_t here = tell();
    const bool ok = read(&out, 2);
    seek_to(here);
    return ok;
}

uint8_t Reader::peek_u8()
{
    // Returns 0 at the end of the stream as well as for a zero byte; a caller that must tell them
    // apart needs peek_u8_to.
    uint8_t v = 0;
    return peek_u8_to(v) ? v : 0;
}

uint16_t Reader::peek_u16()
{
    uint16_t v = 0;
    return peek_u16_to(v) ? v : 0;
}

uint8_t Reader::last_u8()
{
    // Steps back one byte and reads it again, so the position ends where it began. At the start of
    // the stream there is no earlier byte and the answer is 0.
    if (tell() < 1 || !seek_by(-1))
        return 0;
    uint8_t v = 0;
    return read(&v, 1) ? v : 0;
}

uint16_t Reader::last_u16()
{
    // The two bytes before the position, fetched by stepping back and reading forward over them.
    // At position 1 the step back has to fail, which gives 0.
    if (tell() < 1 || !seek_by(-2))
        return 0;
    uint16_t v = 0;
    return read(&v, 2) ? v : 0;
}

bool Reader::read_cstr_bytewise(String& out) { return read_terminated_by_units<char>(*this, out); }

bool Reader::read_cstr_w_unitwise(String& out) { return read_terminated_by_units<char16_t>(*this, out); }

// ---------------------------------------------------------------------------
// Typed reading on any Reader

int Reader::read_bom()
{
    // Consumes a byte order mark when there is one and otherwise steps back over the bytes it
    // looked at. With fewer than two bytes to read the answer is ENCODING_ASCII.
    uint8_t b[2];
    if (!read(b, 2))
        return ENCODING_ASCII;
    if (b[0] == 0xFF && b[1] == 0xFE)
        return ENCODING_UNICODE_LE;
    if (b[0] == 0xFE && b[1] == 0xFF)
        return ENCODING_UNICODE_BE;
    if (b[0] == 0xEF && b[1] == 0xBB) {
        uint8_t third;
        if (read(&third, 1)) {
            if (third == 0xBF)
                return ENCODING_UTF8;
            seek_by(-3);
        } else {
            // The third byte could not be read, so only the first two have to be given back.
            seek_by(-2);
        }
        return ENCODING_ASCII;
    }
    seek_by(-2);
    return ENCODING_ASCII;
}

bool Reader::match_cstr(const char* s)
{
    // Consumes the text only when all of it matches; otherwise the stream returns to where it
    // stood. An empty or unmatched text gives false.
    const int n = cstr_length(s);
    if (n == 0)
        return false;
    String got;
    if (!got.set_length_or_null(n))
        return false;
    const int64_t here = tell();
    if (read(got.data, n) && std::memcmp(got.data, s, static_cast<size_t>(n)) == 0)
        return true;
    seek_to(here);
    return false;
}

bool Reader::read_at(void* buf, int n, int64_t pos)
{
    // Reads at another place without disturbing the current position. A count of 0 succeeds
    // without seeking, a negative one fails.
    if (n < 1)
        return n == 0;
    const int64_t old = tell();
    if (!seek_to(pos))
        return false;
    const bool ok = read(buf, n);
    seek_to(old);
    return ok;
}

bool Reader::skip_char(uint8_t c)
{
    // The position moves only when the next byte is c, so a caller can try one alternative after
    // another.
    const int64_t here = tell();
    uint8_t b;
    if (read(&b, 1) && b == c)
        return true;
    seek_to(here);
    return false;
}

bool Reader::skip_char_w(uint16_t c)
{
    const int64_t here = tell();
    uint16_t u;
    if (read(&u, 2) && u == c)
        return true;
    seek_to(here);
    return false;
}

// Counts the line's units (of 1 or 2 bytes) up to and including its break,
// then steps back and reads them in one go.
bool Reader::read_line_units(String& out, int unit, uint16_t lf, uint16_t cr)
{
    // Needs a seekable stream, since the line is read twice: once to measure it, once to copy it.
    // The line kept in out includes its break, or the zero unit that ended it. False, with out
    // freed, only when not a single unit could be read first.
    const int64_t start = tell();
    int64_t bytes = 0;
    for (int64_t units = 0; units < KX_ALL; ++units) {
        // Cleared for every unit because a 1-byte read fills only the first byte of u; on a
        // little-endian machine u then holds the plain byte value.
        uint16_t u = 0;
        if (!read(&u, unit))
            break;
        bytes += unit;
        if (u == 0)
            break;
        if (u == lf || u == cr) {
            // CR LF and LF CR each count as one break. For "a\r\nb" the count goes 1 for the
            // letter, 2 for the CR and 3 with its partner, and the next line starts at "b".
            const uint16_t partner = u == lf ? cr : lf;
            if (unit == 1 ? skip_char(static_cast<uint8_t>(partner)) : skip_char_w(partner))
                bytes += unit;
            break;
        }
        // Stops while there is still space for one more unit and a partner, so that the total fits
        // the int it is cast to below.
        if (bytes > INT_MAX - 4)
            break;
    }
    if (bytes == 0) {
        out.free();
        return false;
    }
    const int n = static_cast<int>(bytes);
    out.set_length(n);
    seek_to(start);
    return read(out.data, n);
}

bool Reader::read_line(String& out) { return read_line_units(out, 1, '\n', '\r'); }

bool Reader::read_line_w(String& out) { return read_line_units(out, 2, 10, 13); }

bool Reader::read_line_w_swapped(String& out)
{
    // The units are compared before their bytes are swapped, so the breaks are given in swapped
    // form: 0x0A00 for LF and 0x0D00 for CR. The swap afterwards turns the line, break included,
    // into the machine's order.
    if (!read_line_units(out, 2, 0x0A00, 0x0D00))
        return false;
    for (int i = 0; i + 1 < out.length; i += 2) {
        const char t = out.data[i];
        out.data[i] = out.data[i + 1];
        out.data[i + 1] = t;
    }
    return true;
}

int Reader::read_blanks(String& out)
{
    int n = 0;
    uint8_t c;
    while (read(&c, 1)) {
        if (!is_blank_byte(c)) {
            // The first byte that is not blank is given back, so the next read starts with it. The
            // blanks are added to whatever out already holds.
            seek_by(-1);
            break;
        }
        out.append_bytes(&c, 1);
        ++n;
    }
    return n;
}

bool Reader::skip_past_semicolon()
{
    uint8_t c;
    while (read(&c, 1))
        if (c == ';')
            return true;
    return false;
}

bool Reader::read_append(String* s, int n)
{
    if (n < 1)
        return true;
    // A null target is refused only when there is something to read; a count below 1 has already
    // succeeded.
    if (!s)
        return false;
    return append_from(*this, *s, n);
}

uint8_t Reader::get_u8()
{
    uint8_t c = 0;
    return read(&c, 1) ? c : 0;
}

bool Reader::read_u16_swapped(uint16_t& v)
{
    // Takes the high byte first: the bytes 12 34 (hex) give 0x1234. On a short read v keeps its
    // old value.
    uint8_t b[2];
    if (!read(b, 2))
        return false;
    v = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool Reader::read_until_char(uint8_t c, String& out)
{
    // The stop character is consumed but not stored. When the stream ends without it, out still
    // receives all that was read and the result is false.
    MemoryStream collected;
    bool met = false;
    uint8_t b;
    while (read(&b, 1)) {
        if (b == c) {
            met = true;
            break;
        }
        collected.write(&b, 1);
    }
    out.take(collected.data);
    out.compact();
    return met;
}

bool Reader::read_until_gt_unquoted(String& out)
{
    MemoryStream collected;
    // Each double quote switches the state, so a '>' between quotes is ordinary text. From
    // a="x>y"> the result is a="x>y", quotes kept and the last '>' consumed.
    bool quoted = false, met = false;
    uint8_t b;
    while (read(&b, 1)) {
        if (b == '>' && !quoted) {
            met = true;
            break;
        }
        if (b == '"')
            quoted = !quoted;
        collected.write(&b, 1);
    }
    out.take(collected.data);
    out.compact();
    return met;
}

char Reader::read_until_any_of(const char* set, String& out)
{
    uint8_t b;
    while (read(&b, 1)) {
        // A zero byte is tested first because strchr would find it as the terminator of set. It is
        // therefore stored like any other byte, and the return value 0 can only mean that the
        // stream ended.
        if (b != 0 && set && std::strchr(set, b))
            return static_cast<char>(b);
        out.append_bytes(&b, 1);
    }
    return 0;
}

int64_t Reader::bytes_left()
{
    // Measures by seeking to the end and back. Returns -1 where the stream cannot seek there,
    // which read_string_bytes takes as an unknown size.
    const int64_t here = tell();
    if (!seek_from_end(0))
        return -1;
    const int64_t end = tell();
    seek_to(here);
    return end >= here ? end - here : 0;
}

bool Reader::read_string_bytes(String& out, int n)
{
    if (n < 1)
        return false;
    const int64_t left = bytes_left();
    // A length that exceeds the remaining bytes is refused before memory is requested for it, so a
    // damaged prefix cannot cause a huge allocation.
    if (left >= 0 && n > left) {
        out.free();
        return false;
    }
    if (left >= 0) {
        if (out.set_length_or_null(n) && read(out.data, n))
            return true;
        out.free();
        return false;
    }
    // The size is unknown: grow only as the bytes arrive.
    out.free();
    // For n = 150000 the pieces are 65536, 65536 and 18928 bytes. When a piece cannot be read in
    // full, everything gathered so far is dropped.
    for (int done = 0; done < n;) {
        const int piece = n - done < k_read_piece ? n - done : k_read_piece;
        if (!append_from(*this, out, piece)) {
            out.free();
            return false;
        }
        done += piece;
    }
    return true;
}

namespace {

// The n bytes of a length-prefixed text (n >= 1); a length past the
// caller's limit fails like one past the stream's end.
bool read_prefixed(Reader& r, String& out, int64_t n, int max_bytes)
{
    // The prefix has already been consumed at this point and is not given back when the text is
    // refused.
    if (n > max_bytes) {
        out.free();
        return false;
    }
    return r.read_string_bytes(out, static_cast<int>(n));
}

} // namespace

bool Reader::read_string8(String& out, int max_bytes)
{
    // One length byte, then the text. A zero length is a valid empty text and must be handled
    // here, as read_string_bytes fails for it. If the prefix itself cannot be read, out is left as
    // it was.
    uint8_t n;
    if (!read(&n, 1))
        return false;
    if (n == 0) {
        out.free();
        return true;
    }
    return read_prefixed(*this, out, n, max_bytes);
}

bool Reader::read_string16(String& out, int max_bytes)
{
    uint8_t b[2];
    if (!read(b, 2))
        return false;
    // The low byte comes first: 2C 01 (hex) is a length of 300.
    const int n = b[0] | b[1] << 8;
    if (n == 0) {
        out.free();
        return true;
    }
    return read_prefixed(*this, out, n, max_bytes);
}

namespace {

bool read_u32_le(Reader& r, uint32_t& v)
{
    uint8_t b[4];
    if (!r.read(b, 4))
        return false;
    // Each byte is widened to uint32_t before the shift, because shifting an int by 24 could reach
    // its sign bit.
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    return true;
}

} // namespace

bool Reader::read_string32(String& out, int max_bytes)
{
    uint32_t v;
    if (!read_u32_le(*this, v))
        return false;
    // A length with its top bit set becomes negative here and is refused.
    const int n = static_cast<int>(v);
    if (n < 0)
        return false;
    if (n == 0) {
        out.free();
        return true;
    }
    return read_prefixed(*this, out, n, max_bytes);
}

bool Reader::read_string_varlen(String& out, int max_bytes)
{
    uint8_t b[2];
    if (!read(b, 2))
        return false;
    uint32_t n = static_cast<uint32_t>(b[0] | b[1] << 8);
    // 65535 is not a length but the mark that a 4-byte length follows. That length may be at most
    // 0x40000000, which also keeps it within an int.
    if (n == 65535) {
        if (!read_u32_le(*this, n) || n > 0x40000000)
            return false;
    }
    if (n == 0) {
        out.free();
        return true;
    }
    return read_prefixed(*this, out, n, max_bytes);
}

int Reader::read_rest(String& out)
{
    // Adds to out without clearing it and returns only the number of bytes added by this call.
    int n = 0;
    uint8_t c;
    while (read(&c, 1)) {
        out.append_bytes(&c, 1);
        ++n;
    }
    return n;
}

bool Reader::read_through_cstr(const char* end, String& out)
{
    // Reads up to and including the text end, which is consumed but not kept in out. On failure
    // out returns to its old length, while the bytes read stay consumed.
    const int k = cstr_length(end);
    if (k == 0)
        return false;
    const int old = out.length;
    if (!append_from(*this, out, k)) {
        out.set_length(old);
        return false;
    }
    for (;;) {
        // Compares the tail of out after each byte, so overlapping beginnings are not missed.
        // Looking for "aab" in "aaab", the first three bytes "aaa" differ, the fourth makes the
        // tail "aab", and "a" remains. Counting from old keeps earlier content of out from taking
        // part in a match.
        if (out.length - old >= k && std::memcmp(out.data + out.length - k, end, static_cast<size_t>(k)) == 0) {
            out.set_length(out.length - k);
            return true;
        }
        uint8_t c;
        if (!read(&c, 1)) {
            out.set_length(old);
            return false;
        }
        out.append_bytes(&c, 1);
    }
}

// ---------------------------------------------------------------------------
// Writer

bool Writer::write_cstr_w(const char16_t* p, int n)
{
    // A null text is treated as empty and succeeds. The count is in units, and the upper limit
    // keeps 2 * n from overflowing.
    if (!p)
        return true;
    if (n == KX_ALL)
        n = wcstr_length(p);
    if (n < 1)
        return n == 0;
    if (n > INT_MAX / 2)
        return false;
    return write(p, 2 * n);
}

bool Writer::write_strs(const char* first, ...)
{
    bool ok = true;
    va_list args;
    va_start(args, first);
    // The argument list must end with a null pointer, as nothing else stops the loop. The write
    // stands before "&& ok", so later texts are still written after one has failed.
    for (const char* s = first; s; s = va_arg(args, const char*))
        if (*s)
            ok = write(s, cstr_length(s)) && ok;
    va_end(args);
    return ok;
}

bool Writer::write_strs_w(const char16_t* first, ...)
{
    bool ok = true;
    va_list args;
    va_start(args, first);
    for (const char16_t* s = first; s; s = va_arg(args, const char16_t*))
        ok = write_cstr_w(s, KX_ALL) && ok;
    va_end(args);
    return ok;
}

bool Writer::write_wstr2(const char16_t* a, const char16_t* b)
{
    // Unlike write_strs_w, the second text is not written when the first one fails. Either may be
    // null.
    if (a && !write_cstr_w(a, KX_ALL))
        return false;
    return !b || write_cstr_w(b, KX_ALL);
}

bool Writer::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = vprintf(format, args);
    va_end(args);
    return ok;
}

bool Writer::vprintf(const char* format, va_list args)
{
    char buf[k_format_units];
    // The whole text is formatted first and goes out in a single write. An empty result writes
    // nothing and succeeds.
    const int n = format_vbounded(buf, k_format_units, format, args);
    return n == 0 || write(buf, n);
}

bool Writer::printf_w(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool ok = vprintf_w(format, args);
    va_end(args);
    return ok;
}

bool Writer::vprintf_w(const char16_t* format, va_list args)
{
    char16_t buf[k_format_units];
    const int n = format_vbounded_w(buf, k_format_units, format, args);
    return n == 0 || write(buf, 2 * n);
}

bool Writer::write_hex32(uint32_t v)
{
    static const char k_digits[] = "0123456789ABCDEF";
    char out[8];
    // Fills the digits from the right, lowest four bits first, and always gives eight: 0x1F
    // becomes 0000001F.
    for (int i = 7; i >= 0; --i, v >>= 4)
        out[i] = k_digits[v & 15];
    return write(out, 8);
}

bool Writer::write_string8(const void* p, int n)
{
    // The length is clamped to what one byte can hold: with n = 300 the prefix is 255 and only the
    // first 255 bytes follow. For a length of 0, p is not used and may be null.
    const uint8_t len = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    return write(&len, 1) && (len == 0 || write(p, len));
}

bool Writer::write_string16(const void* p, int n)
{
    // Clamped like write_string8, here to 65535; longer texts are cut without the result showing
    // it.
    const int len = n < 0 ? 0 : n > 65535 ? 65535 : n;
    const uint8_t b[2] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
    return write(b, 2) && (len == 0 || write(p, len));
}

bool Writer::write_string32(const void* p, int n)
{
    const uint32_t len = static_cast<uint32_t>(n < 0 ? 0 : n);
    const uint8_t b[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                          static_cast<uint8_t>(len >> 24)};
    return write(b, 4) && (len == 0 || write(p, static_cast<int>(len)));
}

bool Writer::write_string_varlen(const void* p, int n)
{
    const uint32_t len = static_cast<uint32_t>(n < 0 ? 0 : n);
    // The short form stops at 65534 because 65535 is the mark of the long form. A text of exactly
    // 65535 bytes gets the prefix FF FF FF FF 00 00, which read_string_varlen reads back as the
    // mark and then the length.
    if (len < 65535) {
        const uint8_t b[2] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
        if (!write(b, 2))
            return false;
    } else {
        const uint8_t b[6] = {0xFF, 0xFF, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                              static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 24)};
        if (!write(b, 6))
            return false;
    }
    return len == 0 || write(p, static_cast<int>(len));
}

bool Writer::write_fill(uint8_t c, int n)
{
    // A count of 0 is a failure here, whereas MemoryStream::write accepts it.
    if (n < 1)
        return false;
    char chunk[1024];
    std::memset(chunk, c, sizeof chunk);
    while (n > 0) {
        // For n = 2500 the writes are 1024, 1024 and 452 bytes.
        const int k = n < 1024 ? n : 1024;
        if (!write(chunk, k))
            return false;
        n -= k;
    }
    return true;
}

bool Writer::write_buffer_if_full(MemoryStream& buf)
{
    // Meant to be called repeatedly while buf is filled; what is left below 25000 bytes stays in
    // buf for the caller to write. Once the limit is reached buf is emptied even if the write
    // failed.
    if (buf.data.length < 25000)
        return true;
    const bool ok = write(buf.data.data, buf.data.length);
    buf.clear();
    return ok;
}

// ---------------------------------------------------------------------------
// MemoryStream

bool MemoryStream::read(void* buf, int n)
{
    if (n < 1)
        return n == 0;
    if (!buf)
        return false;
    // A short read copies what there is, zeroes the rest of buf and goes to the end. With 3 bytes
    // left and n = 8, buf gets 3 bytes and 5 zeros and the result is false.
    const int left = remaining();
    if (left >= n) {
        std::memcpy(buf, data.data + position, static_cast<size_t>(n));
        position += n;
        return true;
    }
    if (left > 0)
        std::memcpy(buf, data.data + position, static_cast<size_t>(left));
    std::memset(static_cast<char*>(buf) + left, 0, static_cast<size_t>(n - left));
    position = data.length;
    return false;
}

int MemoryStream::read_some(void* buf, int n)
{
    if (!buf)
        return 0;
    // Unlike read, a smaller amount is a normal result here: the count is returned and the rest of
    // buf is left alone.
    const int left = remaining();
    if (n > left)
        n = left;
    if (n < 1)
        return 0;
    std::memcpy(buf, data.data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

const uint8_t* MemoryStream::read_view(int& avail)
{
    // Gives direct access to the unread bytes without moving the position. The pointer leads into
    // data and must not be used after a write or anything else that may move the buffer.
    avail = 0;
    if (position < 0 || position >= data.length)
        return nullptr;
    avail = data.length - static_cast<int>(position);
    return reinterpret_cast<const uint8_t*>(data.data) + position;
}

bool MemoryStream::peek_u8_to(uint8_t& out)
{
    // Looks straight into the buffer, so the position never moves and nothing has to be restored,
    // as the Reader version must do. On failure out is unchanged.
    if (remaining() < 1)
        return false;
    out = static_cast<uint8_t>(data.data[position]);
    return true;
}

bool MemoryStream::peek_u16_to(uint16_t& out)
{
    if (remaining() < 2)
        return false;
    // Put together byte by byte, low byte first, so the position need not be even.
    out = static_cast<uint16_t>(static_cast<uint8_t>(data.data[position]) |
                                static_cast<uint8_t>(data.data[position + 1]) << 8);
    return true;
}

uint8_t MemoryStream::last_u8()
{
    if (position < 1 || position > data.length)
        return 0;
    return static_cast<uint8_t>(data.data[position - 1]);
}

bool MemoryStream::seek_by(int64_t delta)
{
    int64_t target;
    // The sum is checked for overflow before seek_to tests its range; a refused step leaves the
    // position where it was.
    if (__builtin_add_overflow(tell(), delta, &target))
        return false;
    return seek_to(target);
}

bool MemoryStream::seek_to(int64_t p)
{
    // The position may equal the length, which is the end of the data, but a seek never goes
    // beyond it.
    if (p < 0 || p > data.length)
        return false;
    position = p;
    return true;
}

bool MemoryStream::seek_from_end(int64_t k)
{
    int64_t target;
    // k counts backwards from the end: 0 is the end itself, 4 is four bytes before it, and a
    // negative k is refused by seek_to.
    if (__builtin_sub_overflow(static_cast<int64_t>(data.length), k, &target))
        return false;
    return seek_to(target);
}

bool MemoryStream::write(const void* p, int n)
{
    if (n < 1)
        return n == 0;
    if (!p)
        return false;
    // The source may lie inside this stream's own buffer.
    if (data.contains_ptr(p)) {
        // write_room may move the buffer and leave p pointing at freed memory, so the bytes are
        // copied out first.
        String copy;
        copy.set(p, n);
        char* room = write_room(n);
        if (!room)
            return false;
        std::memcpy(room, copy.data, static_cast<size_t>(n));
        return true;
    }
    char* room = write_room(n);
    if (!room)
        return false;
    std::memcpy(room, p, static_cast<size_t>(n));
    return true;
}

char* MemoryStream::write_room(int n)
{
    // Makes room for n bytes at the position, moves the position past them and returns where they
    // begin; the caller must fill them before the buffer can move again. The limit keeps the sums
    // below within an int.
    if (n < 0 || position + n > INT_MAX - 4096)
        return nullptr;
    position += n;
    // The room at least doubles when it runs out: a stream written in small
    // pieces is then copied a bounded number of times, whatever realloc
    // does. Where the doubled room cannot be had, the exact room below is
    // still asked for.
    if (position + 2 > data.capacity) {
        // With a capacity of 10000 and a new position of 10001 the request is max(14097, 20000) =
        // 20000. For small buffers the fixed 4096 is the larger.
        const int64_t want = std::max<int64_t>(position + 4096, int64_t(data.capacity) * 2);
        (void)data.realloc_or_null(static_cast<int>(std::min<int64_t>(want, INT_MAX)));
    }
    data.extend_length(static_cast<int>(position));
    return data.data + position - n;
}

void MemoryStream::write_cstr2(const char* a, const char* b)
{
    const int na = cstr_length(a), nb = cstr_length(b);
    if (na + nb == 0)
        return;
    // One request covers both texts, so they are written together or not at all. Neither may lie
    // in this stream's own buffer, since no copy is taken here as in write.
    char* room = write_room(na + nb);
    if (!room)
        return;
    if (na)
        std::memcpy(room, a, static_cast<size_t>(na));
    if (nb)
        std::memcpy(room + na, b, static_cast<size_t>(nb));
}

void MemoryStream::write_label_w(const char16_t* text)
{
    write_cstr_w(text, KX_ALL);
    // Two UTF-16 units, a colon and a space, are 4 bytes; the literal's zero is not written.
    write(u": ", 4);
}

void MemoryStream::clear()
{
    seek_to(0);
    data.clear();
}

void MemoryStream::reset()
{
    position = 0;
    data.free();
}

void MemoryStream::truncate()
{
    // Cuts away everything from the position on; at the end of the data there is nothing to do.
    if (position >= 0 && position < data.length)
        data.replace(static_cast<int>(position), KX_ALL, nullptr, 0);
}

void MemoryStream::trim_trailing_spaces()
{
    if (position > data.length)
        position = data.length;
    // Starts from the position, not from the end of the data, and then cuts there, so whatever
    // followed the position goes too. Only spaces are removed, not tabs or line breaks.
    while (position > 0 && data.data[position - 1] == ' ')
        --position;
    truncate();
}

void MemoryStream::set_data(String& s)
{
    data.take(s);
    position = 0;
}

void MemoryStream::take_from(MemoryStream& other)
{
    data.take(other.data);
    // The position moves along with the data, and the source is then set back to its start. The
    // clamp below keeps the position inside the data received.
    position = other.tell();
    other.seek_to(0);
    if (position > data.length)
        position = data.length;
}

// Measures the line at the position, including its break or closing zero, without moving. For
// "ab\r\ncd" it is 4 with ended true; for a last line without a break it is all that remains with
// ended false.
int MemoryStream::line_length(bool& ended) const
{
    ended = false;
    const char* p = data.data + position;
    const int left = remaining();
    for (int i = 0; i < left; ++i) {
        const char c = p[i];
        if (c == 0) {
            ended = true;
            return i + 1;
        }
        if (c == '\n' || c == '\r') {
            ended = true;
            const char partner = c == '\n' ? '\r' : '\n';
            return i + 1 < left && p[i + 1] == partner ? i + 2 : i + 1;
        }
    }
    return left;
}

bool MemoryStream::read_line(String& out)
{
    if (!more()) {
        out.free();
        return false;
    }
    bool ended;
    const int n = line_length(ended);
    out.set(data.data + position, n);
    position += n;
    return true;
}

bool MemoryStream::read_line_trimmed(String& out)
{
    if (!read_line(out))
        return false;
    out.strip_line_break();
    return true;
}

bool MemoryStream::skip_line()
{
    if (!more())
        return false;
    bool ended;
    // Moves to the end of the data when the last line has no break, but returns false then, so the
    // result tells whether a line end was passed.
    position += line_length(ended);
    return ended;
}

bool MemoryStream::skip_blanks()
{
    // False only when the data was already used up at the call; reaching the end while skipping
    // still gives true.
    if (!more())
        return false;
    while (position < data.length && is_blank_byte(static_cast<uint8_t>(data.data[position])))
        ++position;
    return true;
}

bool MemoryStream::skip_to_digit()
{
    if (!more())
        return false;
    while (position < data.length && !(data.data[position] >= '0' && data.data[position] <= '9'))
        ++position;
    return true;
}

int MemoryStream::count_line_breaks_before()
{
    if (position < 1 || position > data.length)
        return 0;
    int count = 0;
    for (int64_t i = position - 1; i >= 0;) {
        const char c = data.data[i];
        if (c != '\r' && c != '\n')
            break;
        const char partner = c == '\n' ? '\r' : '\n';
        // A pair in either order is stepped over as one break. Behind "a\r\n\r\n" the index goes
        // 4, 2, 0 and the count is 2.
        i -= i >= 1 && data.data[i - 1] == partner ? 2 : 1;
        ++count;
    }
    return count;
}

bool MemoryStream::end_line()
{
    const uint8_t c = last_u8();
    // last_u8 gives 0 at the start of the data and after a zero byte, and neither gets a line
    // break. end_line_if_needed differs in that it does add one after a zero byte.
    if (c == 0 || c == '\r' || c == '\n')
        return true;
    return write("\r\n", 2);
}

void MemoryStream::end_line_if_needed()
{
    if (position < 1 || position > data.length)
        return;
    const char c = data.data[position - 1];
    if (c != '\r' && c != '\n')
        write("\r\n", 2);
}

void MemoryStream::end_paragraph()
{
    if (position < 1)
        return;
    // Tops the breaks up to two: after one break one more is written, after two or more none. At
    // the start of the data nothing is written.
    for (int k = 2 - count_line_breaks_before(); k > 0; --k)
        write("\r\n", 2);
}

bool MemoryStream::end_with_blank_line()
{
    // Walk back: state 0 none, 1 after a CR, 2 after a LF; a CR LF or LF CR
    // pair counts as one break.
    int needed = 2, state = 0;
    for (int64_t p = position - 1;; --p) {
        if (p < 0)
            return true; // the start of the data is a paragraph boundary
        uint8_t c;
        // read_at restores the position each time, so the breaks below are written where the
        // stream stood at the call.
        if (!read_at(&c, 1, p))
            return true;
        if (c == '\r') {
            if (state == 2) {
                state = 0;
            } else {
                --needed;
                state = 1;
            }
        } else if (c == '\n') {
            if (state == 1) {
                state = 0;
            } else {
                --needed;
                state = 2;
            }
        } else {
            break;
        }
        if (needed == 0)
            break;
    }
    for (; needed > 0; --needed)
        if (!write("\r\n", 2))
            return false;
    return true;
}

int MemoryStream::skip_blanks_count()
{
    int n = 0;
    uint8_t c;
    while (read(&c, 1)) {
        if (!is_blank_byte(c)) {
            // Gives back the byte that ended the run, so the position is on the first byte that is
            // not blank.
            seek_by(-1);
            break;
        }
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------

int text_skip_bom(const char*& p)
{
    if (!p)
        return ENCODING_ASCII;
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Moves p past the mark it finds. Each byte is looked at only if the one before it matched, so
    // a zero-terminated text is not read beyond its zero.
    if (b[0] == 0xFF && b[1] == 0xFE) {
        p += 2;
        return ENCODING_UNICODE_LE;
    }
    if (b[0] == 0xFE && b[1] == 0xFF) {
        p += 2;
        return ENCODING_UNICODE_BE;
    }
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        p += 3;
        return ENCODING_UTF8;
    }
    return ENCODING_ASCII;
}

const char* encoding_name(int code)
{
    switch (code) {
    case ENCODING_ASCII: return "ASCII";
    case ENCODING_UNICODE_LE: return "Unicode/LE";
    case ENCODING_UNICODE_BE: return "Unicode/BE";
    case ENCODING_UTF8: return "UTF-8";
    default: return "Unknown";
    }
}

} // namespace kx
