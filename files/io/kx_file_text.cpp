// File: line endings, line reading and counting, comparing, copying,
// numbered log files and appending to a file by path.

#include "files/io/kx_file.h"

#include "core/text/kx_byte_scan.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_line_breaks.h"
#include "core/time/kx_date_text.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Bytes read at a time to count lines: large enough that the calls cost
// little, small enough to stay in the processor's cache while counted.
constexpr int k_line_count_piece = 256 * 1024;

} // namespace

// --- Line endings ---

bool File::end_line_units(int unit, bool big_endian)
{
    if (!is_open())
        return false;
    if (!seek_from_end(-unit))
        return true; // empty or too short
    if (unit == 1) {
        const int c = read_u8();
        if (c < 0)
            return false;
        if (c == '\r' || c == '\n')
            return true;
        return write("\r\n", 2);
    }
    const int v = read_u16();
    if (v < 0)
        return false;
    if (!big_endian) {
        if (v == 0x0D || v == 0x0A || v == 0xFEFF)
            return true;
        static const uint8_t k_crlf_le[4] = {0x0D, 0, 0x0A, 0};
        return write(k_crlf_le, 4);
    }
    if (v == 0xFFFE) // the bytes FE FF: a file holding only its mark
        return true;
    const uint16_t u = swap16(static_cast<uint16_t>(v));
    if (u == 0x0D || u == 0x0A)
        return true;
    static const uint8_t k_crlf_be[4] = {0, 0x0D, 0, 0x0A};
    return write(k_crlf_be, 4);
}

bool File::end_line() { return end_line_units(1, false); }
bool File::end_line_w() { return end_line_units(2, false); }
bool File::end_line_wbe() { return end_line_units(2, true); }

bool File::append_line(const char* text)
{
    if (!end_line())
        return false;
    if (!text)
        return true;
    return write(text, static_cast<int>(std::strlen(text)));
}

// --- Reading lines ---

void File::read_line(String& out)
{
    out.clear();
    if (!is_open())
        return;
    out.reserve(1024);
    bool quoted = false;
    // The line is found in the bytes read ahead (the file's buffer, or the
    // copy in memory) and taken from there; what follows it stays unread.
    for (;;) {
        int got = 0;
        const uint8_t* piece = read_view(got);
        if (!piece)
            return;
        int i = 0;
        while (i < got) {
            if (quoted) {
                const void* q = std::memchr(piece + i, '"', static_cast<size_t>(got - i));
                if (!q) {
                    i = got;
                    break;
                }
                i = static_cast<int>(static_cast<const uint8_t*>(q) - piece) + 1;
                quoted = false;
                continue;
            }
            i += byte_scan_any(piece + i, got - i, '"', 0, '\n', '\r');
            if (i < got && piece[i] == '"') {
                quoted = true;
                ++i;
                continue;
            }
            break;
        }
        if (i == got) {
            out.append_bytes(piece, got);
            read_consume(got);
            continue;
        }
        const uint8_t c = piece[i];
        out.append_bytes(piece, i);
        int used = i + 1;
        if (c != 0) {
            out.append_bytes(&c, 1);
            const uint8_t partner = c == '\n' ? '\r' : '\n';
            if (used < got) {
                if (piece[used] == partner) {
                    out.append_bytes(&partner, 1);
                    ++used;
                }
            } else {
                read_consume(used);
                used = 0;
                if (expect_u8(partner))
                    out.append_bytes(&partner, 1);
            }
        }
        read_consume(used);
        return;
    }
}

void File::read_line_w(String& out, int flags)
{
    out.clear();
    if (!is_open())
        return;
    out.reserve(2048);
    const bool big = (flags & 4) != 0;
    const uint16_t cr = big ? 0x0D00 : 0x0D;
    const uint16_t lf = big ? 0x0A00 : 0x0A;
    const uint16_t quote = big ? 0x2200 : 0x22;
    const bool keep = (flags & 2) != 0;
    bool quoted = false;
    uint8_t piece[512];
    for (;;) {
        const int got = read_some(piece, sizeof piece) & ~1; // an odd last byte is no unit
        if (got <= 0)
            return;
        for (int i = 0; i < got; i += 2) {
            uint16_t u;
            std::memcpy(&u, piece + i, 2);
            if ((flags & 1) && u == quote)
                quoted = !quoted;
            if (!quoted && (u == 0 || u == cr || u == lf)) {
                int used = i + 2;
                if (u != 0) {
                    if (keep)
                        out.append_bytes(&u, 2);
                    const uint16_t partner = u == lf ? cr : lf;
                    if (used < got) {
                        uint16_t next;
                        std::memcpy(&next, piece + used, 2);
                        if (next == partner) {
                            if (keep)
                                out.append_bytes(&partner, 2);
                            used += 2;
                        }
                    } else if (expect_u16(partner)) {
                        if (keep)
                            out.append_bytes(&partner, 2);
                    }
                }
                if (used < got) {
                    // Back over bytes just read, which cannot fail on an open file.
                    (void)seek_by(used - got);
                }
                return;
            }
            out.append_bytes(&u, 2);
        }
    }
}

bool File::read_line_append(String& out)
{
    int64_t remaining = size64() - tell64();
    if (remaining <= 0)
        return false;
    while (remaining > 0) {
        const int n = remaining < 256 ? static_cast<int>(remaining) : 256;
        const int start = out.length;
        char* room = out.append_room(n);
        if (!room || !read(room, n)) {
            out.set_length(start);
            return false;
        }
        remaining -= n;
        const int after = out.find_next_line(start);
        if (after < 0)
            continue;
        if (after < out.length) {
            const int extra = out.length - after;
            out.set_length(after);
            // Back over bytes just read, which cannot fail on an open file.
            (void)seek_by(-extra);
            return true;
        }
        // The break ends the piece: its partner may be the next byte.
        if (n == 256 && remaining > 0) {
            const char last = out.data[out.length - 1];
            const int c = read_u8();
            if (c < 0)
                return true;
            const bool single = out.length < 2 || (out.data[out.length - 2] != '\r' && out.data[out.length - 2] != '\n') ||
                                out.data[out.length - 2] == last;
            if (single && ((last == '\r' && c == '\n') || (last == '\n' && c == '\r'))) {
                const char b = static_cast<char>(c);
                out.append_bytes(&b, 1);
            } else {
                // Back over the byte just read, which cannot fail on an open
                // file.
                (void)seek_by(-1);
            }
        }
        return true;
    }
    return true;
}

// --- Counting lines ---

int File::line_count()
{
    if (!is_open())
        return -1;
    const int64_t saved = tell();
    if (!seek_to(0))
        return -1;
    uint8_t mark[2] = {0, 0};
    int unit = 1;
    bool big = false;
    if (read(mark, 2) && mark[0] == 0xFF && mark[1] == 0xFE)
        unit = 2;
    else if (mark[0] == 0xFE && mark[1] == 0xFF) {
        unit = 2;
        big = true;
    }
    if (unit == 1 && !seek_to(0))
        return -1;
    int64_t count = 0; // a file past 2 GiB may hold more breaks than an int counts
    bool any = false;
    bool last_break = false;
    if (unit == 1) {
        // 8-bit text is counted where it lies when the file is in memory,
        // else in large reads straight from the file (each counted while it
        // is still in the processor's cache).
        LineBreakCount breaks;
        int avail = 0;
        const uint8_t* view = in_memory ? read_view(avail) : nullptr;
        if (view) {
            breaks.add(view, static_cast<size_t>(avail));
            any = avail > 0;
        } else {
            String scratch;
            uint8_t small[4096];
            uint8_t* buf = reinterpret_cast<uint8_t*>(scratch.set_length_or_null(k_line_count_piece));
            const int room = buf ? k_line_count_piece : static_cast<int>(sizeof small);
            if (!buf)
                buf = small;
            for (int got; (got = read_some(buf, room)) > 0;) {
                breaks.add(buf, static_cast<size_t>(got));
                any = true;
            }
        }
        count = breaks.breaks;
        last_break = breaks.ends_with_break();
    } else {
        int pending = 0; // the break whose partner may follow
        uint8_t buf[65536];
        int carry = -1; // a byte of a unit split between reads
        for (;;) {
            const int got = read_some(buf, sizeof buf);
            if (got <= 0)
                break;
            int i = 0;
            while (i < got) {
                int lo, hi;
                if (carry >= 0) {
                    lo = carry;
                    hi = buf[i++];
                    carry = -1;
                } else if (i + 1 < got) {
                    lo = buf[i];
                    hi = buf[i + 1];
                    i += 2;
                } else {
                    carry = buf[i++];
                    continue;
                }
                const int u = big ? (lo << 8) | hi : lo | (hi << 8);
                any = true;
                if (pending && u == (pending == '\r' ? '\n' : '\r')) {
                    pending = 0;
                    continue;
                }
                pending = 0;
                if (u == '\r' || u == '\n') {
                    ++count;
                    pending = u;
                    last_break = true;
                } else
                    last_break = false;
            }
        }
    }
    if (any && !last_break)
        ++count;
    // The count is the answer; the position goes back as far as it can.
    (void)seek_to(saved);
    if (count > INT_MAX) {
        pf_last_error_set(PF_ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    return static_cast<int>(count);
}

// --- Comparing and copying ---

bool File::equals(const void* buf, int n)
{
    if (n < 0 || size64() != n)
        return false;
    if (!seek_to(0))
        return false;
    const char* p = static_cast<const char*>(buf);
    static constexpr int k_piece = 65536;
    String scratch;
    char* piece = scratch.set_length_or_null(k_piece);
    if (!piece)
        return false;
    bool same = true;
    for (int done = 0; done < n && same;) {
        const int k = n - done < k_piece ? n - done : k_piece;
        if (!read(piece, k) || std::memcmp(piece, p + done, static_cast<size_t>(k)) != 0)
            same = false;
        done += k;
    }
    return same;
}

bool File::copy_to(File& target)
{
    if (!is_open() || !target.can_write || !target.is_open())
        return false;
    // The whole content, however large: a copy cut at 2 GiB would pass for
    // a complete one.
    const int64_t amount = size64();
    if (amount <= 0)
        return amount == 0;
    const int64_t saved = tell();
    if (!seek_to(0))
        return false;
    char piece[16384];
    for (int64_t done = 0; done < amount;) {
        const int k = amount - done < static_cast<int64_t>(sizeof piece) ? static_cast<int>(amount - done) : static_cast<int>(sizeof piece);
        if (!read(piece, k) || !target.write(piece, k))
            return false;
        done += k;
    }
    return seek_to(saved);
}

// --- Numbered files ---

int File::open_numbered(String& name, uint32_t flags)
{
    // As in open: the file held before is ended.
    (void)close();
    String pattern = name;
    pattern.trim_left();
    pattern.trim_right();
    if (pattern.length == 0)
        return FILE_ERROR_INVALID_NAME;
    path_absolute_from_app(pattern);
    path_add_extension(pattern, "log");
    const int q = pattern.find_char('?');
    if (q >= 0) {
        String stamp;
        now_format(stamp, "yy-mm-dd HH-ii-ss");
        pattern.replace(q, 1, stamp.data, stamp.length);
    }
    const int star = pattern.find_char('*');
    if (star < 0)
        return open(pattern.data, flags, 128);

    Vector<String> existing;
    file_spec_resolve(pattern.data, existing, String(), nullptr, nullptr, 0);
    int n = 1;
    for (int i = 0; i < existing.count; ++i) {
        const int k = path_trailing_number(existing.at(i)->data);
        if (k >= n)
            n = k + 1;
    }
    if (n >= 100000)
        n = 1;
    pattern.replace(star, 1, nullptr, 0);
    const uint32_t try_flags = ((flags & ~0x400u) & ~1u) | 2u;
    for (int attempt = 0; attempt < 100000; ++attempt) {
        String candidate = pattern;
        char digits[16];
        const String number = String::from_format("%05d", n);
        std::memcpy(digits, number.data, static_cast<size_t>(number.length) + 1);
        candidate.replace(star, 0, digits, number.length);
        const int code = open(candidate.data, try_flags, 128);
        if (code == 0) {
            name = candidate;
            return 0;
        }
        if (code == 4 || code == 8 || code == 9 || code == 19 || code == 20 || code == 21)
            return code;
        if (++n >= 100000)
            n = 1;
    }
    pf_last_error_set(PF_RPC_X_ENUM_VALUE_OUT_OF_RANGE);
    error_text.set(file_error_text(FILE_ERROR_TOO_MANY_INDEXED), KX_ALL);
    return FILE_ERROR_TOO_MANY_INDEXED;
}

// --- Appending by path ---

bool file_append_text_w(const char16_t* path, const String& text, int flags)
{
    if (!path || !*path) {
        pf_last_error_set(PF_ERROR_INVALID_NAME);
        return false;
    }
    const uint32_t open_flags = FILE_NO_SHARING_RETRY | ((flags & 2) ? FILE_OPEN_EXISTING : FILE_OPEN_ALWAYS);
    File f;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            // The attempt before failed: that failure is the report.
            (void)f.close();
            pf_sleep_ms(10);
        }
        const int code = f.open_w(path, open_flags, 128);
        if (code == FILE_ERROR_LOCKED && !(flags & 1))
            continue;
        if (code != 0)
            return false;
        bool ok = true;
        if ((flags & 32) && f.size64() == 0) {
            static const uint8_t k_mark[2] = {0xFF, 0xFE};
            ok = f.write(k_mark, 2);
        }
        if (flags & 4)
            ok = ok && f.end_line();
        else if (flags & 8)
            ok = ok && f.end_line_w();
        else if (flags & 16)
            ok = ok && f.end_line_wbe();
        if (!ok)
            return false;
        if (text.length == 0)
            return f.close();
        if (!f.seek_from_end(0))
            return false;
        const int64_t before = f.size64();
        if (f.write(text.data, text.length))
            return f.close();
        // Cut a partial write away, so that a retry does not repeat it.
        if (before >= 0 && f.seek_to(before) && !f.truncate())
            return false; // the partial write stays: a retry would repeat it
        if (flags & 1)
            return false;
    }
    return false;
}

bool file_append_text(const char* path, const String& text, int flags)
{
    String wide;
    String narrow;
    narrow.set(path, KX_ALL);
    if (!path_to_wide(narrow, wide, 0))
        return false;
    if (wide.length == 0) {
        pf_last_error_set(PF_ERROR_INVALID_NAME);
        return false;
    }
    return file_append_text_w(wide.data_w(), text, flags);
}

} // namespace kx
