#include "files/formats/kx_csv.h"

#include "core/runtime/kx_memory.h"
#include "core/text/kx_byte_scan.h"
#include "core/text/kx_codepage.h"
#include "core/containers/kx_vector.h"
#include "files/io/kx_file.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

constexpr uint16_t k_quote = '"';
constexpr uint16_t k_cr = '\r';
constexpr uint16_t k_lf = '\n';
constexpr uint16_t k_blank = ' ';
constexpr uint16_t k_tab = '\t';
constexpr uint16_t k_backslash = '\\';

bool is_break_byte(uint8_t b) { return b == '\r' || b == '\n'; }

uint16_t swap16(uint16_t u) { return static_cast<uint16_t>(u << 8 | u >> 8); }

int unit_size(int kind) { return csv_text_kind_is_wide(kind) ? 2 : 1; }

// A separator set in the kind's units (the 8-bit set widened from the ANSI
// code page for the UTF-16 kinds): a table for units below 256, a list for
// the others.
struct SeparatorSet {
    uint64_t low_bits[4] = {}; // units below 256, a bit each
    String high; // UTF-16 units of 256 and above
    bool any = false;
    int single = -1; // the one unit of a set of one unit below 256, else -1

    SeparatorSet(const char* set, int kind)
    {
        if (!set || !*set)
            return;
        any = true;
        int members = 0;
        auto add_low = [&](unsigned u) {
            if (!low(u)) {
                low_bits[u >> 6] |= uint64_t(1) << (u & 63);
                ++members;
                single = static_cast<int>(u);
            }
        };
        if (!csv_text_kind_is_wide(kind)) {
            for (const char* p = set; *p; ++p)
                add_low(static_cast<uint8_t>(*p));
        } else {
            String wide;
            multibyte_to_wide(set, KX_ALL, wide, CP_ANSI_CODEPAGE);
            for (int i = 0, n = wide.length / 2; i < n; ++i) {
                const char16_t u = wide.data_w()[i];
                if (u < 256)
                    add_low(u);
                else
                    high.append_bytes(&u, 2);
            }
        }
        if (members != 1 || high.length > 0)
            single = -1;
    }
    bool empty() const { return !any; }
    bool low(unsigned u) const { return (low_bits[u >> 6] >> (u & 63)) & 1; }
    bool has(uint16_t u) const
    {
        if (u < 256)
            return low(u);
        const char16_t* p = high.data_w();
        for (int i = 0, m = high.length / 2; i < m; ++i)
            if (p[i] == u)
                return true;
        return false;
    }
};

// The index of the first byte in p[0, n) that is a separator, CR or LF, or
// (with escapes) a backslash; n when none is.
int scan_unquoted(const uint8_t* p, int n, const SeparatorSet& seps, bool escapes)
{
    if (seps.single >= 0) {
        const uint8_t sep = static_cast<uint8_t>(seps.single);
        return byte_scan_any(p, n, sep, '\r', '\n', escapes ? '\\' : sep);
    }
    int k = 0;
    while (k < n && !is_break_byte(p[k]) && !seps.low(p[k]) && !(escapes && p[k] == '\\'))
        ++k;
    return k;
}

// The index of the first double quote (or, with escapes, backslash) in
// p[0, n); n when none is.
int scan_quote(const uint8_t* p, int n, bool escapes)
{
    if (!escapes) {
        const void* hit = std::memchr(p, '"', static_cast<size_t>(n));
        return hit ? static_cast<int>(static_cast<const uint8_t*>(hit) - p) : n;
    }
    return byte_scan_any(p, n, '"', '\\', '"', '"');
}

// Units from a Reader. A stream that can step back is read through a window
// of bytes: for byte units the stream's own bytes where it holds them
// (read_view: a File's buffer or copy in memory, a MemoryStream), taken as
// they are used, otherwise chunks read into a buffer here, growing, whose
// unread rest is given back at the end (give_back). Any other stream is read
// one unit at a time, and a unit looked at by skip is held for the next call
// of next, since it cannot be put back into the stream. The chunks start in
// a small buffer inside the object and move to a larger one taken from the
// heap as they grow: one is made for every record read, and most streams
// give views, so the object stays small on the stack.
class UnitSource {
public:
    UnitSource(Reader& r, int kind) : r_(r), unit_(unit_size(kind)), swap_(kind == 3), chunked_(r.seek_by(0)) {}
    UnitSource(const UnitSource&) = delete;
    UnitSource& operator=(const UnitSource&) = delete;
    ~UnitSource()
    {
        give_back();
        if (buf_ != small_)
            std::free(buf_);
    }

    // False when a unit looked at cannot be given back to the stream.
    bool can_step_back() const { return chunked_; }

    bool next(uint16_t& u)
    {
        if (held_) {
            held_ = false;
            u = held_unit_;
            return true;
        }
        uint8_t b[2] = {0, 0};
        if (chunked_) {
            if (end_ - pos_ < unit_ && !refill())
                return false;
            b[0] = win_[pos_];
            if (unit_ == 2)
                b[1] = win_[pos_ + 1];
            pos_ += unit_;
        } else if (!r_.read(b, unit_)) {
            return false;
        }
        u = unit_ == 1 ? b[0] : static_cast<uint16_t>(b[0] | b[1] << 8);
        if (swap_)
            u = swap16(u);
        return true;
    }

    // Consumes the next unit when it is c.
    void skip(uint16_t c)
    {
        uint16_t u;
        if (!next(u) || u == c)
            return;
        if (chunked_) {
            pos_ -= unit_;
        } else {
            held_ = true;
            held_unit_ = u;
        }
    }

    // The bytes of the window not yet taken, for byte units on a stream
    // that can step back (else none); take(n) consumes n of them.
    const uint8_t* buffered(int& n) const
    {
        n = chunked_ && unit_ == 1 ? end_ - pos_ : 0;
        return win_ + pos_;
    }
    void take(int n) { pos_ += n; }
    // For byte units on a stream that can step back: makes the window hold
    // a byte; false at the end of the data.
    bool fill() { return end_ > pos_ || refill(); }

    void give_back()
    {
        if (viewing_) {
            if (pos_ > 0)
                r_.read_consume(pos_);
        } else if (chunked_ && end_ > pos_) {
            r_.seek_by(-(end_ - pos_));
        }
        pos_ = end_ = 0;
        viewing_ = false;
        win_ = buf_;
    }

private:
    bool refill()
    {
        if (unit_ == 1 && views_) {
            // Only called with the window used up: nothing to give back.
            give_back();
            int avail = 0;
            const uint8_t* view = r_.read_view(avail);
            if (view && avail > 0) {
                win_ = view;
                end_ = avail;
                viewing_ = true;
                return true;
            }
            views_ = false; // at the end, or a stream without a view
        }
        const int left = end_ - pos_;
        if (left > 0)
            std::memmove(buf_, buf_ + pos_, static_cast<size_t>(left));
        pos_ = 0;
        end_ = left;
        if (chunk_ > room_ && buf_ == small_) {
            // Larger chunks than the small buffer holds: a buffer of the
            // largest size, once; without it the chunks stay small.
            auto* big = static_cast<uint8_t*>(mem_realloc_or_null(nullptr, k_chunk_max));
            if (big) {
                std::memcpy(big, buf_, static_cast<size_t>(end_));
                buf_ = big;
                win_ = big;
                room_ = k_chunk_max;
            } else {
                chunk_ = room_;
            }
        }
        while (end_ < unit_) {
            const int got = r_.read_some(buf_ + end_, chunk_ - end_);
            if (got < 1)
                return false;
            end_ += got;
        }
        if (chunk_ < k_chunk_max)
            chunk_ *= 2;
        return true;
    }

    static constexpr int k_chunk_max = 16384;

    Reader& r_;
    int unit_;
    bool swap_;
    bool chunked_;
    bool views_ = true;    // the stream may still give a view
    bool viewing_ = false; // the window is the stream's own bytes
    uint8_t small_[256];
    uint8_t* buf_ = small_;
    int room_ = static_cast<int>(sizeof small_);
    const uint8_t* win_ = buf_;
    int pos_ = 0, end_ = 0;
    bool held_ = false;
    uint16_t held_unit_ = 0;
    int chunk_ = 256;
};

// Collected units in the machine's order, written straight into the text.
class Collector {
public:
    explicit Collector(int unit) : unit_(unit)
    {
        text_.reserve(1024);
        room_ = text_.capacity - 2;
    }
    void add(uint16_t u)
    {
        if (n_ + 2 > room_)
            grow(2);
        if (unit_ == 1) {
            text_.data[n_++] = static_cast<char>(u);
        } else {
            const char16_t c = u;
            std::memcpy(text_.data + n_, &c, 2);
            n_ += 2;
        }
    }
    void add_run(const uint8_t* p, int n)
    {
        if (n <= 0)
            return;
        if (n > room_ - n_)
            grow(n);
        std::memcpy(text_.data + n_, p, static_cast<size_t>(n));
        n_ += n;
    }
    String& finish()
    {
        if (n_ > 0)
            text_.set_length(n_);
        return text_;
    }

private:
    void grow(int more)
    {
        if (more > INT_MAX - 2 - n_)
            text_.set_length(INT_MAX); // too large: the String's own failure
        const int64_t want = std::max<int64_t>(static_cast<int64_t>(n_) + more, 2 * static_cast<int64_t>(room_));
        if (n_ > 0)
            text_.set_length(n_);
        text_.reserve(static_cast<int>(std::min<int64_t>(want + 2, INT_MAX)));
        room_ = text_.capacity - 2;
    }
    int unit_;
    int n_ = 0;
    int room_ = 0;
    String text_;
};

bool is_break(uint16_t u) { return u == k_cr || u == k_lf; }

template <class U>
bool is_trim_unit(U u)
{
    return u == k_blank || u == k_cr || u == k_lf || u == k_tab;
}

template <class U>
U* units_of(String& s)
{
    return reinterpret_cast<U*>(s.data);
}

template <class U>
int unit_count(const String& s)
{
    return s.length / static_cast<int>(sizeof(U));
}

// The part of p[a, b) that cleaning keeps before its walk: without the
// blanks, CR, LF and tabs around it (unless flag 64) and without enclosing
// double quotes.
template <class U>
void field_bounds(const U* p, int& a, int& b, int flags)
{
    if (!(flags & CSV_KEEP_BLANKS)) {
        while (a < b && is_trim_unit(p[a]))
            ++a;
        while (b > a && is_trim_unit(p[b - 1]))
            --b;
    }
    if (b > a && p[a] == k_quote && p[b - 1] == k_quote) {
        ++a;
        if (b > a)
            --b;
    }
}

// The index of the first unit in p[from, n) that the walk changes (a double
// quote, or with flag 8 a backslash); n when none is.
template <class U>
int first_special(const U* p, int from, int n, int flags)
{
    if constexpr (sizeof(U) == 1) {
        return from + scan_quote(p + from, n - from, (flags & CSV_BACKSLASH) != 0);
    } else {
        while (from < n && p[from] != k_quote && !((flags & CSV_BACKSLASH) && p[from] == k_backslash))
            ++from;
        return from;
    }
}

// The walk of cleaning over the units p[0, n), in place: flag 8 escapes,
// else doubled double quotes made one. Returns the units kept.
template <class U>
int field_unescape(U* p, int n, int flags)
{
    int i = first_special(p, 0, n, flags);
    int out = i;
    for (; i < n; ++i) {
        U u = p[i];
        if ((flags & CSV_BACKSLASH) && u == k_backslash && i + 1 < n) {
            const U next = p[++i];
            u = next == 'n' ? U(k_lf) : next == 'r' ? U(k_cr) : next;
        } else if (u == k_quote && i + 1 < n && p[i + 1] == k_quote) {
            ++i;
        }
        p[out++] = u;
    }
    return out;
}

template <class U>
void field_unquote(String& field, int flags)
{
    U* p = units_of<U>(field);
    int a = 0, b = unit_count<U>(field);
    if (!p || b == 0)
        return;
    field_bounds(p, a, b, flags);
    if (a > 0)
        std::memmove(p, p + a, static_cast<size_t>(b - a) * sizeof(U));
    const int out = field_unescape(p, b - a, flags);
    if (out * static_cast<int>(sizeof(U)) != field.length)
        field.set_length(out * static_cast<int>(sizeof(U)));
}

// The index of the first unit in p[i, n) that ends a field (a separator),
// passing over the unit after a backslash with flag 8; n when none does.
// special is set when a double quote or (flag 8) a backslash was passed, so
// that the field may need the walk of cleaning.
template <class U>
int field_end(const U* p, int i, int n, const SeparatorSet& seps, bool escapes, bool& special)
{
    if constexpr (sizeof(U) == 1) {
        const uint8_t sep = seps.single >= 0 ? static_cast<uint8_t>(seps.single) : 0;
        for (;;) {
            if (seps.single >= 0) {
                i += byte_scan_any(p + i, n - i, sep, '"', escapes ? '\\' : sep, sep);
            } else {
                while (i < n && !seps.low(p[i]) && p[i] != k_quote && !(escapes && p[i] == k_backslash))
                    ++i;
            }
            if (i >= n || seps.low(p[i]))
                return i;
            special = true;
            if (p[i] == k_quote)
                ++i;
            else
                i += i + 1 < n ? 2 : 1; // a backslash and the unit it escapes
        }
    } else {
        special = true;
        while (i < n && !seps.has(p[i])) {
            if (escapes && p[i] == k_backslash && i + 1 < n)
                ++i;
            ++i;
        }
        return i;
    }
}

// Sets a field to the raw text p[a, b) cleaned: the kept part copied, then
// the walk in place when the text holds a double quote or an escape
// (special); kind 1 fields become UTF-16.
template <class U>
void put_field(String& f, const U* p, int a, int b, bool special, int kind, int flags)
{
    field_bounds(p, a, b, flags);
    if (b > a) {
        const int bytes = (b - a) * static_cast<int>(sizeof(U));
        if (bytes <= f.capacity - 2 && bytes >= f.capacity - 1024) {
            // A reused String with room it keeps (set_length would give
            // back a buffer over 1 KiB larger): the copy and its two zero
            // bytes written here, as set_length leaves them.
            std::memcpy(f.data, p + a, static_cast<size_t>(bytes));
            f.data[bytes] = 0;
            f.data[bytes + 1] = 0;
            f.length = bytes;
        } else if (bytes <= f.capacity - 2) {
            std::memcpy(f.data, p + a, static_cast<size_t>(bytes));
            f.set_length(bytes);
        } else {
            f.set(p + a, bytes);
        }
        if (special) {
            const int out = field_unescape(units_of<U>(f), b - a, flags);
            if (out < b - a)
                f.set_length(out * static_cast<int>(sizeof(U)));
        }
    } else {
        f.free(); // an empty field holds no buffer
    }
    if (kind == 1)
        string_to_wide_in_place(f, CP_UTF8_CODEPAGE);
}

[[gnu::noinline]] void put_plain_field_slowly(String& f, const uint8_t* w, int a, int b, int kind, int flags)
{
    put_field(f, w, a, b, false, kind, flags);
}

// put_field for a field of byte units without a double quote or an escape,
// w[a, b) inside a window of n bytes: a short field is copied by two fixed
// 16-byte moves instead of a call (the window holds the bytes read past the
// field, the String the room written past its text).
inline void put_plain_field(String& f, const uint8_t* w, int a, int b, int n, int kind, int flags)
{
    constexpr int k_wide_copy = 32;
    const int bytes = b - a;
    if (bytes > 0 && !is_trim_unit(w[a]) && !is_trim_unit(w[b - 1]) && bytes <= k_wide_copy - 2 &&
        a + k_wide_copy <= n && kind != 1) {
        if (f.capacity < k_wide_copy)
            f.reserve(k_wide_copy);
        if (f.capacity <= bytes + 1024) {
            // As put_field leaves it: the text, two zero bytes, the length.
            char* d = f.data;
            std::memcpy(d, w + a, 16);
            std::memcpy(d + 16, w + a + 16, 16);
            d[bytes] = 0;
            d[bytes + 1] = 0;
            f.length = bytes;
            return;
        }
    }
    if (bytes == 0 && kind != 1) {
        if (f.data)
            f.free(); // an empty field holds no buffer
        return;
    }
    put_plain_field_slowly(f, w, a, b, kind, flags);
}

// Fields go to the slots from `slot` on (existing Strings are reused,
// further ones added); returns the slot after the last field.
template <class U>
int tokenize(const String& line, Vector<String>& fields, int slot, const SeparatorSet& seps, int kind, int flags)
{
    const U* p = reinterpret_cast<const U*>(line.data);
    const int n = unit_count<U>(line);
    if (!p || n == 0)
        return slot;
    auto next_field = [&]() -> String* {
        String* f = slot < fields.count ? fields.at(slot) : fields.add_new();
        ++slot;
        return f;
    };
    const bool escapes = (flags & CSV_BACKSLASH) != 0;
    int i = 0;
    for (;;) {
        if (!(flags & CSV_KEEP_BLANKS))
            while (i < n && p[i] == k_blank)
                ++i;
        const int start = i;
        bool special = false; // a double quote or an escape in the field
        if (i < n && p[i] == k_quote) {
            special = true;
            ++i;
            while (i < n) {
                i = first_special(p, i, n, flags);
                if (i >= n)
                    break;
                if (escapes && p[i] == k_backslash) {
                    i += 2;
                } else if (i + 1 < n && p[i + 1] == k_quote) {
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            }
            if (i > n)
                i = n;
        }
        i = field_end(p, i, n, seps, escapes, special);
        put_field(*next_field(), p, start, i, special, kind, flags);
        if (i >= n)
            break;
        ++i; // past the separator
        if (i == n) {
            next_field()->clear();
            break;
        }
    }
    return slot;
}

int tokenize_with(const String& line, Vector<String>& fields, int slot, const SeparatorSet& seps, int kind,
                  int flags)
{
    if (csv_text_kind_is_wide(kind))
        return tokenize<char16_t>(line, fields, slot, seps, kind, flags);
    return tokenize<uint8_t>(line, fields, slot, seps, kind, flags);
}

int tokenize_from(const String& line, Vector<String>& fields, int slot, const char* separators, int kind,
                  int flags)
{
    return tokenize_with(line, fields, slot, SeparatorSet(separators && *separators ? separators : ",", kind), kind,
                         flags);
}

// Appends one field in the kind's units to out. line_break (lb_units units
// in the file's order) replaces line breaks when lb_units > 0; extra_sep,
// when not zero, is one more unit that makes the field quoted.
template <class U>
void append_field(String& out, const U* p, int n, int flags, const U* lb, int lb_units, bool swap, U extra_sep)
{
    bool quoted = (flags & CSV_QUOTE_ALL) != 0;
    if (!quoted && n > 0) {
        const U first = p[0];
        quoted = first == k_blank || first == '\'' || first == '#' || p[n - 1] == k_blank;
        for (int i = 0; i < n && !quoted; ++i) {
            const U u = p[i];
            quoted = u == ',' || u == k_quote || u == k_tab || u == k_cr || u == k_lf || u == ';' || u == '|' ||
                     (extra_sep && u == extra_sep);
        }
    }
    const int size = static_cast<int>(sizeof(U));
    auto put = [&](U u) {
        if (swap)
            u = static_cast<U>(swap16(static_cast<uint16_t>(u)));
        out.append_bytes(&u, size);
    };
    if (quoted)
        put(k_quote);
    int run = 0; // start of the units not yet copied
    auto copy_run = [&](int end) {
        if (end <= run)
            return;
        if (!swap) {
            out.append_bytes(p + run, (end - run) * size);
        } else {
            for (int k = run; k < end; ++k)
                put(p[k]);
        }
    };
    for (int i = 0; i < n; ++i) {
        const U u = p[i];
        if (u == k_quote || ((flags & CSV_BACKSLASH) && u == k_backslash)) {
            copy_run(i + 1);
            put(u);
            run = i + 1;
        } else if (lb_units > 0 && (u == k_cr || u == k_lf)) {
            copy_run(i);
            out.append_bytes(lb, lb_units * size);
            if (i + 1 < n && is_break(p[i + 1]) && p[i + 1] != u)
                ++i;
            run = i + 1;
        }
    }
    copy_run(n);
    if (quoted)
        put(k_quote);
}

int units_of_cstr(const char* text, int kind)
{
    if (!text)
        return 0;
    if (!csv_text_kind_is_wide(kind))
        return static_cast<int>(std::strlen(text));
    int n = 0;
    for (;; ++n) {
        char16_t c;
        std::memcpy(&c, text + 2 * n, 2);
        if (c == 0)
            return n;
    }
}

// Appends a field of the kind to out; extra_sep (a unit of the kind, or 0)
// is the line's separator when it lies outside the usual set.
void append_field_of_kind(String& out, int kind, const String& field, int flags, const char* line_break,
                          uint16_t extra_sep)
{
    const int lb = units_of_cstr(line_break, kind);
    if (!csv_text_kind_is_wide(kind)) {
        append_field<uint8_t>(out, reinterpret_cast<const uint8_t*>(field.data), field.length, flags,
                              reinterpret_cast<const uint8_t*>(line_break), lb, false,
                              static_cast<uint8_t>(extra_sep));
        return;
    }
    append_field<uint16_t>(out, reinterpret_cast<const uint16_t*>(field.data), field.length / 2, flags,
                           reinterpret_cast<const uint16_t*>(line_break), lb, kind == 3, extra_sep);
}

// The unit of an 8-bit character in the kind (widened from the ANSI code
// page for the UTF-16 kinds), in the machine's order.
uint16_t kind_unit(int kind, char c)
{
    if (!csv_text_kind_is_wide(kind) || static_cast<uint8_t>(c) < 0x80)
        return static_cast<uint8_t>(c);
    String w;
    multibyte_to_wide(&c, 1, w, CP_ANSI_CODEPAGE);
    return w.length >= 2 ? static_cast<uint16_t>(w.data_w()[0]) : static_cast<uint8_t>(c);
}

// Appends one unit in the file's byte order.
void append_unit(String& out, int kind, uint16_t u)
{
    if (!csv_text_kind_is_wide(kind)) {
        const uint8_t b = static_cast<uint8_t>(u);
        out.append_bytes(&b, 1);
        return;
    }
    if (kind == 3)
        u = swap16(u);
    out.append_bytes(&u, 2);
}

bool end_line_at(Reader& r, Writer& w, int64_t size, int kind, const String& line_end)
{
    const int unit = unit_size(kind);
    if (size < unit)
        return true;
    const int64_t here = r.tell();
    uint8_t b[2] = {0, 0};
    const bool got = r.seek_to(size - unit) && r.read(b, unit);
    if (got) {
        uint16_t u = unit == 1 ? b[0] : static_cast<uint16_t>(b[0] | b[1] << 8);
        if (kind == 3)
            u = swap16(u);
        if (is_break(u)) {
            r.seek_to(here);
            return true;
        }
    } else {
        r.seek_to(here);
        return false;
    }
    return r.seek_to(size) && w.write(line_end.data, line_end.length);
}

} // namespace

// --- Text kinds ---

int csv_text_kind_of_bom(int bom)
{
    switch (bom) {
    case ENCODING_UNICODE_LE:
        return 2;
    case ENCODING_UNICODE_BE:
        return 3;
    case ENCODING_UTF8:
        return 1;
    default:
        return 0;
    }
}

int csv_text_kind(Reader& r)
{
    const int64_t start = r.tell();
    const int kind = csv_text_kind_of_bom(r.read_bom());
    // A failed two-byte read (a one-byte stream) may have consumed its byte.
    if (kind == 0 && r.tell() != start)
        r.seek_to(start);
    return kind;
}

bool csv_text_kind_is_wide(int kind) { return kind == 2 || kind == 3; }

// --- Reading ---

namespace {

// The end of a record of byte units on a stream read through a window, the
// first unit of the record not yet taken: the record's text is every unit
// up to the unit that ends it (nothing inside is dropped), so it is found
// with the field states of csv_read_line, skipping runs of ordinary bytes,
// and copied a window at a time. Returns the unit that ended the record (CR,
// LF or a zero byte at a field start, consumed) or -1 at the end of the
// data; after_quote tells that a closing quote stood right before it.
int find_record_end(UnitSource& src, Collector& text, const SeparatorSet& seps, bool escapes, bool& after_quote)
{
    enum { field_start, quoted, closed, unquoted, escaped } state = field_start;
    for (;;) {
        int n;
        const uint8_t* w = src.buffered(n);
        if (n == 0) {
            if (!src.fill())
                return -1;
            w = src.buffered(n);
        }
        int i = 0, end = -1;
        while (i < n && end < 0) {
            const uint8_t b = w[i];
            switch (state) {
            case field_start:
                if (b == '\r' || b == '\n' || b == 0) {
                    end = b;
                    break;
                }
                ++i;
                state = b == '"' ? quoted : seps.low(b) || b == ' ' ? field_start : unquoted;
                break;
            case quoted:
                i += scan_quote(w + i, n - i, false);
                if (i < n) {
                    ++i;
                    state = closed;
                }
                break;
            case closed:
                if (b == '\r' || b == '\n') {
                    after_quote = true;
                    end = b;
                    break;
                }
                ++i;
                state = b == '"' ? quoted : seps.low(b) ? field_start : unquoted;
                break;
            case unquoted:
                i += scan_unquoted(w + i, n - i, seps, escapes);
                if (i < n) {
                    const uint8_t c = w[i];
                    if (c == '\r' || c == '\n') {
                        end = c;
                        break;
                    }
                    ++i;
                    // A separator, else (with escapes) a backslash, whose
                    // next unit is taken whatever it is.
                    state = seps.low(c) ? field_start : escaped;
                }
                break;
            case escaped:
                ++i;
                state = unquoted;
                break;
            }
        }
        text.add_run(w, i);
        src.take(i);
        if (end >= 0) {
            src.take(1);
            return end;
        }
    }
}

// The places of the separator, double quotes, CR and LF in a window of
// bytes, found 64 bytes at a time and handed out in order: neighbouring
// fields are mostly found in the same mask.
class MarkScan {
public:
    MarkScan(const uint8_t* p, int n, uint8_t sep)
        : p_(p), n_(n), sep_(sep)
#if defined(__SSE2__)
          ,
          lanes_(sep, '"', '\r', '\n')
#endif
    {
    }

    // The first place at or after i (never before a place asked for
    // earlier); n when none is.
    int next(int i)
    {
        for (;;) {
            if (i >= n_)
                return n_;
            if (i >= base_ + 64)
                load(i);
            // The mask keeps the places from i on. It may already stand
            // past i (after() loaded the next 64 bytes), with no place
            // between.
            if (i > base_)
                bits_ &= ~uint64_t(0) << (i - base_);
            if (bits_)
                return base_ + __builtin_ctzll(bits_);
            i = base_ + 64;
        }
    }
    // The first place after the one next or after gave last (the lowest
    // left in the mask).
    int after()
    {
        bits_ &= bits_ - 1;
        if (bits_)
            return base_ + __builtin_ctzll(bits_);
        return next(base_ + 64);
    }

private:
    void load(int i)
    {
        base_ = i;
#if defined(__SSE2__)
        if (n_ - i >= 64) {
            // The four lanes are spread once for the record, not per mask.
            const uint8_t* q = p_ + i;
            using byte_scan_detail::hits16;
            bits_ = static_cast<uint64_t>(hits16(q, lanes_)) | static_cast<uint64_t>(hits16(q + 16, lanes_)) << 16 |
                    static_cast<uint64_t>(hits16(q + 32, lanes_)) << 32 |
                    static_cast<uint64_t>(hits16(q + 48, lanes_)) << 48;
            return;
        }
#endif
        bits_ = byte_mask_any(p_ + i, std::min(64, n_ - i), sep_, '"', '\r', '\n');
    }
    const uint8_t* p_;
    int n_;
    uint8_t sep_;
#if defined(__SSE2__)
    byte_scan_detail::Lanes lanes_;
#endif
    int base_ = -64;
    uint64_t bits_ = 0;
};

// Where a record split in its window ended.
struct WindowRecord {
    int slot = 0;       // the slot after the last field
    int end = 0;        // the index of the unit that ended the record
    uint8_t ending = 0; // that unit: CR, LF or a zero byte
    bool after_quote = false; // a closing quote stood right before it
};

// Whether a record can be split in one pass over the stream's bytes: byte
// units, one separator that is none of blank, double quote, CR, LF or zero,
// no escapes and blanks trimmed. There the fields the splitter finds in a
// record's text are the fields the record reader follows, so the record's
// end and its fields are found together, without copying the text first.
bool splits_with(uint8_t sep, int flags)
{
    return !(flags & (CSV_BACKSLASH | CSV_KEEP_BLANKS)) && sep != ' ' && sep != '"' && sep != '\r' && sep != '\n' &&
           sep != 0;
}

bool splits_in_one_pass(const SeparatorSet& seps, int kind, int flags)
{
    return !csv_text_kind_is_wide(kind) && seps.single >= 0 && splits_with(static_cast<uint8_t>(seps.single), flags);
}

// The next slot's String: the one there, or a new one.
[[gnu::noinline, gnu::cold]] String& field_added(Vector<String>& fields) { return *fields.add_new(); }

inline String& field_at(Vector<String>& fields, int& slot)
{
    // Named, not dispatched: a call per field through the container's
    // table costs more than splitting the field.
    String& f = slot < fields.count ? *fields.Vector<String>::at(slot) : field_added(fields);
    ++slot;
    return f;
}

// A field of split_in_window that does not begin plainly (blanks, a double
// quote, a line break or another control unit at its start) or that holds
// a double quote, from its start i: put into the next slots as csv_tokenize
// cleans it. Returns the index of the unit that ends it (a separator, or
// the CR, LF or zero byte that ends the record), or -1 when the window
// ends first; after_quote tells that a closing quote stood right before
// that unit.
[[gnu::noinline]] int split_hard_field(const uint8_t* w, int n, int i, MarkScan& marks, Vector<String>& fields,
                                       int& slot, bool after_sep, int kind, int flags, bool& after_quote)
{
    const int fresh = i;
    while (i < n && w[i] == k_blank)
        ++i;
    if (i >= n)
        return -1;
    const uint8_t b = w[i];
    if (b == '\r' || b == '\n' || b == 0) {
        // The record ends at a field start: blanks make one more empty
        // field, as does a separator right before the end; a record of no
        // unit has no field.
        if (i > fresh)
            put_field(field_at(fields, slot), w, i, i, false, kind, flags);
        else if (after_sep)
            field_at(fields, slot).clear();
        return i;
    }
    const int start = i;
    bool special = false;
    int closed = -1; // the index after a closing quote
    if (b == '"') {
        special = true;
        for (++i;;) {
            i = marks.next(i);
            if (i + 1 >= n)
                return -1; // what follows a quote is not in the window
            if (w[i] != '"') {
                ++i;
            } else if (w[i + 1] == '"') {
                i += 2;
            } else {
                closed = ++i;
                break;
            }
        }
    }
    for (;;) {
        i = marks.next(i);
        if (i >= n)
            return -1;
        if (w[i] != '"')
            break;
        special = true;
        ++i;
    }
    if (special)
        put_field(field_at(fields, slot), w, start, i, true, kind, flags);
    else
        put_plain_field(field_at(fields, slot), w, start, i, n, kind, flags);
    after_quote = i == closed;
    return i;
}

// The record that begins at w[0], split straight from the window w[0, n):
// the fields go to the slots from `slot` on, cleaned as csv_tokenize cleans
// them from the record's text. False when the record does not end inside
// the window (or whether it ends cannot be told from it); the slots written
// are then written again from the record's copied text.
bool split_in_window(const uint8_t* w, int n, Vector<String>& fields, int slot, uint8_t sep, int kind, int flags,
                     WindowRecord& rec)
{
    MarkScan marks(w, n, sep);
    bool after_sep = false;
    int i = 0;
    for (;;) {
        if (i >= n)
            return false;
        int e = n;
        uint8_t c = 0;
        bool after_quote = false;
        // The usual field: no blank, double quote, line break or other
        // control unit at its start, and no double quote inside. After a
        // separator the next place is the one after it in the mask.
        if (w[i] > '"' && (e = after_sep ? marks.after() : marks.next(i)) < n && (c = w[e]) != '"') {
            put_plain_field(field_at(fields, slot), w, i, e, n, kind, flags);
        } else {
            // Copies, so that the loop's own stay in registers.
            MarkScan hard_marks = marks;
            int hard_slot = slot;
            e = split_hard_field(w, n, i, hard_marks, fields, hard_slot, after_sep, kind, flags, after_quote);
            if (e < 0)
                return false;
            marks = hard_marks;
            slot = hard_slot;
            c = w[e];
        }
        if (c != sep) {
            rec.slot = slot;
            rec.end = e;
            rec.ending = c;
            rec.after_quote = after_quote;
            return true;
        }
        i = e + 1;
        after_sep = true;
    }
}

// The next record split straight from the bytes the stream holds
// (read_view), consuming them only when the record, with the partner of its
// line break, lies whole among them; otherwise nothing is consumed and the
// result is false, for the general reader to take the record. Line breaks
// before the record are passed here; a comment line is left to the general
// reader.
bool split_from_view(Reader& r, Vector<String>& fields, int from, uint8_t sep, int kind, int flags)
{
    int got = 0;
    const uint8_t* w = r.read_view(got);
    const int avail = got;
    if (!w || avail < 1)
        return false;
    int i = 0;
    while (i < avail && (w[i] == '\r' || w[i] == '\n'))
        ++i;
    if (i >= avail || ((flags & CSV_COMMENTS) && w[i] == '#'))
        return false;
    WindowRecord rec;
    if (!split_in_window(w + i, avail - i, fields, from, sep, kind, flags, rec))
        return false;
    int end = i + rec.end + 1; // past the unit that ended the record
    if (is_break(rec.ending) && !rec.after_quote) {
        // Whether its partner follows cannot be told at the end of the
        // view: the general reader looks.
        if (end >= avail)
            return false;
        if (w[end] == (rec.ending == '\r' ? '\n' : '\r'))
            ++end;
    }
    if (fields.count > rec.slot)
        fields.truncate(rec.slot);
    r.read_consume(end);
    return true;
}

// Skips line breaks and comment lines; u := the record's first unit, taken.
// False when the data ends first.
bool find_record_start(UnitSource& src, int flags, uint16_t& u)
{
    for (;;) {
        do {
            if (!src.next(u))
                return false;
        } while (is_break(u));
        if (!(flags & CSV_COMMENTS) || u != '#')
            break;
        // The rest of the comment line, as the reader's line operation
        // takes it (up to a zero unit or a line break with its partner),
        // without stepping back, so a forward-only stream works too.
        while (src.next(u) && u != 0) {
            if (is_break(u)) {
                src.skip(u == k_cr ? k_lf : k_cr);
                break;
            }
        }
    }
    return true;
}

// The text of the record whose first unit u was taken, into out; its line
// break taken with its partner.
void read_record_text(UnitSource& src, uint16_t u, String& out, int kind, int flags, const SeparatorSet& seps)
{
    const bool wide = csv_text_kind_is_wide(kind);
    const bool escapes = (flags & CSV_BACKSLASH) != 0;
    Collector text(unit_size(kind));
    uint16_t ending = 0;      // the line break that ended the record
    bool take_partner = true; // false after a closing quote
    if (!wide && !seps.empty() && src.can_step_back()) {
        src.take(-1); // the record's first unit, read above, is in the window
        bool after_quote = false;
        const int end = find_record_end(src, text, seps, escapes, after_quote);
        ending = end > 0 ? static_cast<uint16_t>(end) : 0;
        take_partner = !after_quote;
    } else if (seps.empty()) {
        bool in_quotes = false;
        for (bool have = true; have; have = src.next(u)) {
            if (escapes && u == k_backslash) {
                text.add(u);
                if (!src.next(u))
                    break;
                text.add(u);
                continue;
            }
            if (!in_quotes && is_break(u)) {
                ending = u;
                break;
            }
            if (u == k_quote)
                in_quotes = !in_quotes;
            text.add(u);
            // The run of bytes after it that are neither line breaks,
            // quotes nor escapes is taken at once.
            int avail;
            const uint8_t* run = src.buffered(avail);
            const int k = byte_scan_any(run, avail, '"', '\r', '\n', escapes ? '\\' : '"');
            text.add_run(run, k);
            src.take(k);
        }
    } else {
        enum { field_start, quoted, after_quote, unquoted } state = field_start;
        for (;;) {
            bool ends = false;
            switch (state) {
            case field_start:
                if (is_break(u) || (!wide && u == 0)) {
                    ends = true;
                    break;
                }
                text.add(u);
                if (u == k_quote)
                    state = quoted;
                else if (!seps.has(u) && u != k_blank)
                    state = unquoted;
                break;
            case quoted:
                text.add(u);
                if (u == k_quote)
                    state = after_quote;
                break;
            case after_quote:
                if (is_break(u)) {
                    ends = true;
                    take_partner = false;
                    break;
                }
                text.add(u);
                state = u == k_quote ? quoted : seps.has(u) ? field_start : unquoted;
                break;
            case unquoted:
                if (is_break(u)) {
                    ends = true;
                    break;
                }
                text.add(u);
                if (seps.has(u)) {
                    state = field_start;
                } else if (escapes && u == k_backslash) {
                    if (!src.next(u)) {
                        ends = true;
                        break;
                    }
                    text.add(u);
                }
                break;
            }
            if (ends) {
                ending = is_break(u) ? u : 0;
                break;
            }
            // Runs of ordinary bytes inside a field are taken at once: in a
            // quoted section up to the next double quote, in an unquoted
            // field up to a line break, a separator or an escape.
            if (state == quoted || state == unquoted) {
                int avail;
                const uint8_t* run = src.buffered(avail);
                const int k = state == quoted ? scan_quote(run, avail, false)
                                              : scan_unquoted(run, avail, seps, escapes);
                text.add_run(run, k);
                src.take(k);
            }
            if (!src.next(u))
                break;
        }
    }
    // A unit looked at on a stream that cannot step back would be lost with
    // this call, so there the partner stays unread too, for the next call
    // to skip as an empty line.
    if (is_break(ending) && take_partner && src.can_step_back())
        src.skip(ending == k_cr ? k_lf : k_cr);
    src.give_back();
    out.take(text.finish());
}

bool read_line_with(Reader& r, String& out, int kind, int flags, const SeparatorSet& seps)
{
    UnitSource src(r, kind);
    uint16_t u = 0;
    if (!find_record_start(src, flags, u))
        return false;
    read_record_text(src, u, out, kind, flags, seps);
    return true;
}

// csv_read_record for a record that split_from_view did not take.
bool read_record_with(Reader& r, Vector<String>& fields, int from, int kind, int flags, const char* separators)
{
    // One set serves the reading and the splitting when separators are
    // given; without them the reading follows quotes only and the
    // splitting uses ','.
    const SeparatorSet seps(separators, kind);
    UnitSource src(r, kind);
    uint16_t u = 0;
    if (!find_record_start(src, flags, u)) {
        if (!(flags & CSV_APPEND_FIELDS))
            fields.clear();
        return false;
    }
    if (src.can_step_back() && splits_in_one_pass(seps, kind, flags)) {
        // The record's first unit, taken above, is the one before the
        // window's rest. The window's bytes are used only until the record
        // is taken: taking the partner of its line break may refill it.
        int n;
        const uint8_t* w = src.buffered(n);
        WindowRecord rec;
        if (split_in_window(w - 1, n + 1, fields, from, static_cast<uint8_t>(seps.single), kind, flags, rec)) {
            fields.truncate(rec.slot);
            src.take(rec.end);
            if (is_break(rec.ending) && !rec.after_quote)
                src.skip(rec.ending == k_cr ? k_lf : k_cr);
            return true;
        }
    }
    String line;
    read_record_text(src, u, line, kind, flags, seps);
    fields.truncate(seps.empty() ? tokenize_from(line, fields, from, separators, kind, flags)
                                 : tokenize_with(line, fields, from, seps, kind, flags));
    return true;
}

} // namespace

bool csv_read_line(Reader& r, String& out, int kind, int flags, const char* separators)
{
    return read_line_with(r, out, kind, flags, SeparatorSet(separators, kind));
}

void csv_tokenize(const String& line, Vector<String>& fields, const char* separators, int kind, int flags)
{
    tokenize_from(line, fields, fields.count, separators, kind, flags);
}

void csv_field_unquote(String& field, int flags) { field_unquote<uint8_t>(field, flags); }

void csv_field_unquote_w(String& field, int flags) { field_unquote<char16_t>(field, flags); }

char csv_detect_separator(const String& text, int kind)
{
    static const char candidates[] = {',', '\t', ';', '|'};
    char best = ',';
    int best_count = 0;
    for (char c : candidates) {
        const int n = csv_text_kind_is_wide(kind) ? text.count_char_unquoted_w(static_cast<char16_t>(c))
                                                  : text.count_char_unquoted(c);
        if (n > best_count) {
            best = c;
            best_count = n;
        }
    }
    return best;
}

bool csv_read_record(Reader& r, Vector<String>& fields, int kind, int flags, const char* separators)
{
    // The list is emptied by filling its Strings again from the first one,
    // which spares an allocation per field for every record.
    const int from = flags & CSV_APPEND_FIELDS ? fields.count : 0;
    // The usual set of one separator is looked at before the set is built:
    // most records are split from the stream's bytes without it.
    if (separators && separators[0] && !separators[1] && !csv_text_kind_is_wide(kind) &&
        splits_with(static_cast<uint8_t>(separators[0]), flags) &&
        split_from_view(r, fields, from, static_cast<uint8_t>(separators[0]), kind, flags))
        return true;
    return read_record_with(r, fields, from, kind, flags, separators);
}

bool csv_read_record_detect(Reader& r, Vector<String>& fields, int kind, int flags, char& separator)
{
    flags &= ~CSV_KEEP_BLANKS;
    String line;
    if (!csv_read_line(r, line, kind, flags, nullptr))
        return false;
    separator = csv_detect_separator(line, kind);
    const char set[2] = {separator, 0};
    fields.clear();
    csv_tokenize(line, fields, set, kind, flags);
    for (int i = 0; i < fields.count; ++i)
        if (fields.at(i)->length > 0)
            return true;
    return false;
}

bool csv_read_first_record(Reader& r, Vector<String>& fields, int& kind, char& separator)
{
    kind = csv_text_kind(r);
    return csv_read_record_detect(r, fields, kind, 0, separator);
}

// --- Writing ---

bool csv_write_record(Writer& w, int kind, String field, int flags, const char* line_break)
{
    String out;
    append_field_of_kind(out, kind, field, flags, line_break, 0);
    return w.write(out.data, out.length);
}

bool csv_write_line(Writer& w, int kind, int flags, const Vector<String>& fields, char separator,
                    const char* line_end)
{
    if (fields.count == 0)
        return true;
    const int unit = unit_size(kind);
    const int end_bytes = units_of_cstr(line_end, kind) * unit;
    String line;
    line.reserve(4000);
    if (fields.count == 1 && fields.at(0)->length == 0) {
        append_unit(line, kind, k_quote);
        append_unit(line, kind, k_quote);
    } else {
        // A separator outside the usual set still makes a field quoted, so
        // that the line reads back the same.
        const bool usual = separator == ',' || separator == '\t' || separator == ';' || separator == '|';
        const uint16_t sep = kind_unit(kind, separator);
        for (int i = 0; i < fields.count; ++i) {
            if (i > 0)
                append_unit(line, kind, sep);
            append_field_of_kind(line, kind, *fields.at(i), flags, line_end, usual ? 0 : sep);
        }
    }
    if (end_bytes > 0)
        line.append_bytes(line_end, end_bytes);
    return w.write(line.data, line.length);
}

void csv_quote_field(String& field)
{
    String out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(field.data);
    append_field<uint8_t>(out, p, field.length, 0, nullptr, 0, false, 0);
    field.take(out);
}

bool csv_write_field_utf8(Writer& w, String field)
{
    wide_string_to_multibyte_in_place(field, CP_UTF8_CODEPAGE, "?", 0);
    csv_quote_field(field);
    return w.write(field.data, field.length);
}

bool csv_write_line_utf8(Writer& w, const Vector<String>& fields, const char* line_end)
{
    if (fields.count == 0)
        return true;
    bool ok = true;
    if (fields.count == 1 && fields.at(0)->length == 0) {
        ok = w.write("\"\"", 2);
    } else {
        for (int i = 0; i < fields.count && ok; ++i) {
            if (i > 0)
                ok = w.write(",", 1);
            ok = ok && csv_write_field_utf8(w, *fields.at(i));
        }
    }
    if (ok && line_end && *line_end)
        ok = w.write(line_end, static_cast<int>(std::strlen(line_end)));
    return ok;
}

bool csv_write_values(Writer& w, int kind, int flags, const char16_t* value, ...)
{
    if (!csv_text_kind_is_wide(kind))
        return false;
    va_list args;
    va_start(args, value);
    bool ok = true;
    bool first = true;
    for (const char16_t* v = value; v;) {
        const char16_t* next = va_arg(args, const char16_t*);
        String sep;
        if (!first) {
            append_unit(sep, kind, ',');
            ok = w.write(sep.data, sep.length) && ok;
        }
        String field;
        field.set_w(v, KX_ALL);
        if (first && !next && field.length == 0) {
            // A lone empty value is written as two double quotes, as
            // csv_write_line does: a bare line end is skipped as an empty
            // line, and the record would be lost.
            String quotes;
            append_unit(quotes, kind, k_quote);
            append_unit(quotes, kind, k_quote);
            ok = w.write(quotes.data, quotes.length) && ok;
        } else {
            ok = csv_write_record(w, kind, field, flags, nullptr) && ok;
        }
        first = false;
        v = next;
    }
    va_end(args);
    String end;
    append_unit(end, kind, k_cr);
    append_unit(end, kind, k_lf);
    return w.write(end.data, end.length) && ok;
}

bool csv_line_end_of(Reader& r, int kind, String& line_end)
{
    const int unit = unit_size(kind);
    auto set_units = [&](uint16_t a, uint16_t b, int n) {
        line_end.clear();
        append_unit(line_end, kind, a);
        if (n == 2)
            append_unit(line_end, kind, b);
    };
    set_units(k_cr, k_lf, 2);
    const int64_t here = r.tell();
    if (here < 2 * unit || !r.seek_by(-2 * unit))
        return false;
    uint8_t b[4] = {0, 0, 0, 0};
    const bool got = r.read(b, 2 * unit);
    r.seek_to(here);
    if (!got)
        return false;
    uint16_t u[2];
    for (int i = 0; i < 2; ++i) {
        u[i] = unit == 1 ? b[i] : static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        if (kind == 3)
            u[i] = swap16(u[i]);
    }
    if (u[0] == k_cr && u[1] == k_lf)
        set_units(k_cr, k_lf, 2);
    else if (u[0] == k_lf && u[1] == k_cr)
        set_units(k_lf, k_cr, 2);
    else if (u[1] == k_lf)
        set_units(k_lf, 0, 1);
    else if (u[1] == k_cr)
        set_units(k_cr, 0, 1);
    return true;
}

bool csv_end_line(File& stream, int kind, const String& line_end)
{
    return end_line_at(stream, stream, stream.size64(), kind, line_end);
}

bool csv_end_line(MemoryStream& stream, int kind, const String& line_end)
{
    return end_line_at(stream, stream, stream.data.length, kind, line_end);
}

// --- Whole lists ---

void csv_fields_decode(Vector<String>& fields, int kind)
{
    if (kind == 0)
        return;
    for (int i = 0; i < fields.count; ++i) {
        String& f = *fields.at(i);
        string_to_wide_in_place(f, CP_ANSI_CODEPAGE);
        if (kind == 1)
            wide_string_to_multibyte_in_place(f, CP_UTF8_CODEPAGE, "?", 0);
    }
}

void csv_fields_to_multibyte(Vector<String>& fields, bool wide, int code_page)
{
    if (!wide)
        return;
    for (int i = 0; i < fields.count; ++i)
        wide_string_to_multibyte_in_place(*fields.at(i), code_page, "?", 0);
}

void csv_fields_to_wide(Vector<String>& fields, bool wide, int code_page)
{
    for (int i = 0; i < fields.count; ++i)
        csv_field_to_wide(*fields.at(i), wide, code_page);
}

void csv_field_to_wide(String& field, bool wide, int code_page)
{
    if (!wide)
        string_to_wide_in_place(field, code_page);
}

bool text_to_utf16_with_bom(const String& text, String& out, int code_page)
{
    if (text.length == 0) {
        out.clear();
        return true;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data);
    String converted;
    bool ok = true;
    if (text.length >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        converted.assign(text);
    } else if (text.length >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        converted.assign(text);
        converted.byte_swap_w();
    } else if (text.length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        ok = multibyte_to_wide(text.data + 3, text.length - 3, converted, CP_UTF8_CODEPAGE);
    } else {
        ok = multibyte_to_wide(text.data, text.length, converted, code_page);
    }
    if (!ok) {
        out.clear();
        return false;
    }
    const uint8_t* q = reinterpret_cast<const uint8_t*>(converted.data);
    if (!(converted.length >= 2 && q[0] == 0xFF && q[1] == 0xFE))
        converted.replace(0, 0, "\xFF\xFE", 2);
    out.take(converted);
    return true;
}

} // namespace kx
