#include "core/string/kx_format.h"

#include "platform/text/pf_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kx {

// One engine serves both formatters: it walks the format unit by unit,
// parses each directive itself, takes its argument with the type the
// Windows C run time would have taken, and renders numbers through a
// single-directive snprintf of the C library. Texts and characters it writes
// itself, so the 8-bit/UTF-16 conventions and the padding rules are the
// Windows run time's whatever the C library does. Nothing is allocated: the
// fatal path formats through here.

namespace {

// Widths and precisions beyond this cannot change what fits in the largest
// buffer the program formats into (65,536 units), only make the C library
// work; they are clamped.
constexpr int k_clamp = 1 << 17;

// The argument list, copied so that helpers can share it.
struct Args {
    va_list ap;
};

enum class Size { none, hh, h, l, ll, size, i32, L, w };

struct Directive {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1; // none
    Size size = Size::none;
    int conv = 0;
};

// A bounded output buffer; full once something had to be dropped.
template <class U>
struct Sink {
    U* out;
    size_t size;
    size_t n = 0;
    bool full = false;

    void put(U c)
    {
        if (n + 1 < size)
            out[n++] = c;
        else
            full = true;
    }
    void write(const U* s, size_t k)
    {
        const size_t room = size - 1 - n;
        if (k > room) {
            k = room;
            full = true;
        }
        std::memcpy(out + n, s, k * sizeof(U));
        n += k;
    }
    void repeat(U c, int k)
    {
        for (; k > 0 && !full; --k)
            put(c);
    }
};

// Writes the snprintf text of one directive at the sink's position. The
// text is ASCII (numbers in the C locale).
template <class T>
bool render(Sink<char>& sink, const char* directive, T value)
{
    const size_t room = sink.size - sink.n;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int k = std::snprintf(sink.out + sink.n, room, directive, value);
#pragma GCC diagnostic pop
    if (k < 0)
        return false;
    if (static_cast<size_t>(k) >= room) {
        sink.n = sink.size - 1;
        sink.full = true;
    } else {
        sink.n += static_cast<size_t>(k);
    }
    return true;
}

// The UTF-16 form renders into the upper half of the free units' bytes and
// widens forward in place: unit i overwrites bytes 2i and 2i + 1, which lie
// below byte room + i + 1, the next one still to be read.
template <class T>
bool render(Sink<char16_t>& sink, const char* directive, T value)
{
    const size_t room = sink.size - sink.n;
    char16_t* dst = sink.out + sink.n;
    char* narrow = reinterpret_cast<char*>(dst) + room;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int k = std::snprintf(narrow, room, directive, value);
#pragma GCC diagnostic pop
    if (k < 0)
        return false;
    const size_t written = static_cast<size_t>(k) < room ? static_cast<size_t>(k) : room - 1;
    for (size_t i = 0; i < written; ++i) {
        const unsigned char c = static_cast<unsigned char>(narrow[i]);
        dst[i] = c;
    }
    sink.n += written;
    if (static_cast<size_t>(k) >= room)
        sink.full = true;
    return true;
}

// Builds "%" flags width .precision into directive; returns where it ends.
char* directive_head(char* directive, const Directive& d, bool with_precision)
{
    char* q = directive;
    *q++ = '%';
    if (d.left)
        *q++ = '-';
    if (d.plus)
        *q++ = '+';
    if (d.space)
        *q++ = ' ';
    if (d.alt)
        *q++ = '#';
    if (d.zero)
        *q++ = '0';
    q += std::snprintf(q, 16, "%d", d.width);
    if (with_precision && d.precision >= 0)
        q += std::snprintf(q, 16, ".%d", d.precision);
    return q;
}

template <class U>
bool put_integer(Sink<U>& sink, const Directive& d, Args& a)
{
    const bool is_signed = d.conv == 'd' || d.conv == 'i';
    unsigned long long bits;
    switch (d.size) {
    case Size::hh:
        bits = static_cast<unsigned long long>(is_signed ? static_cast<signed char>(va_arg(a.ap, int))
                                                         : static_cast<unsigned char>(va_arg(a.ap, int)));
        break;
    case Size::h:
        bits = static_cast<unsigned long long>(is_signed ? static_cast<short>(va_arg(a.ap, int))
                                                         : static_cast<unsigned short>(va_arg(a.ap, int)));
        break;
    case Size::l: {
        // Windows' long is 32 bits. Its argument slot is 64 bits wide
        // here whether the caller passed an int or a long, so the low half
        // is right either way.
        const unsigned long v = va_arg(a.ap, unsigned long);
        bits = is_signed ? static_cast<unsigned long long>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                         : static_cast<uint32_t>(v);
        break;
    }
    case Size::ll:
    case Size::L:
        bits = va_arg(a.ap, unsigned long long);
        break;
    case Size::size:
        bits = va_arg(a.ap, size_t);
        break;
    default:
        bits = is_signed ? static_cast<unsigned long long>(va_arg(a.ap, int)) : va_arg(a.ap, unsigned int);
        break;
    }
    if (!d.left && !d.plus && !d.space && !d.alt && !d.zero && d.width == 0 && d.precision < 0 && d.conv != 'o') {
        // The plain "%d", "%u", "%x" and "%X" of most messages, without the
        // C library's own parse.
        const char* digits = d.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        const unsigned base = (d.conv == 'x' || d.conv == 'X') ? 16 : 10;
        const bool negative = is_signed && static_cast<long long>(bits) < 0;
        unsigned long long v = negative ? 0ull - bits : bits;
        char text[24];
        char* p = text + sizeof text;
        do {
            *--p = digits[v % base];
            v /= base;
        } while (v);
        if (negative)
            *--p = '-';
        for (; p < text + sizeof text; ++p)
            sink.put(static_cast<U>(*p));
        return true;
    }
    char directive[64];
    char* q = directive_head(directive, d, true);
    *q++ = 'l';
    *q++ = 'l';
    *q++ = static_cast<char>(d.conv);
    *q = 0;
    if (is_signed)
        return render(sink, directive, static_cast<long long>(bits));
    return render(sink, directive, bits);
}

template <class U>
bool put_float(Sink<U>& sink, const Directive& d, Args& a)
{
    char directive[64];
    char* q = directive_head(directive, d, true);
    if (d.size == Size::L) {
        *q++ = 'L';
        *q++ = static_cast<char>(d.conv);
        *q = 0;
        return render(sink, directive, va_arg(a.ap, long double));
    }
    *q++ = static_cast<char>(d.conv);
    *q = 0;
    return render(sink, directive, va_arg(a.ap, double));
}

// As the Windows C run time: upper-case hexadecimal, as many digits as a
// pointer has nibbles; only the width and the '-' flag apply.
template <class U>
bool put_pointer(Sink<U>& sink, const Directive& d, Args& a)
{
    const auto v = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(a.ap, void*)));
    char directive[48];
    std::snprintf(directive, sizeof directive, "%%%s%d.%dllX", d.left ? "-" : "", d.width, static_cast<int>(2 * sizeof(void*)));
    return render(sink, directive, v);
}

// --- Texts and characters ---

// Reads a source text unit by unit as the sink's units: 8-bit text as
// Windows-1252, UTF-16 text as units or, for an 8-bit sink, as Windows-1252
// bytes ('?' for a character it cannot hold, a surrogate pair being one
// character).
template <class U>
struct TextReader;

template <>
struct TextReader<char> {
    const char* bytes = nullptr;
    const char16_t* units = nullptr;

    char next()
    {
        if (bytes)
            return *bytes ? *bytes++ : 0;
        char16_t c = *units;
        if (!c)
            return 0;
        ++units;
        char32_t code = c;
        if (c >= 0xD800 && c <= 0xDBFF && *units >= 0xDC00 && *units <= 0xDFFF)
            code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (*units++ - 0xDC00);
        const int b = pf_unicode_to_cp1252(code);
        return b < 0 ? '?' : static_cast<char>(b);
    }
    // next() gives 0 both for a zero character and at the end; only the end
    // stops a text.
    bool at_end() const { return bytes ? *bytes == 0 : *units == 0; }
};

template <>
struct TextReader<char16_t> {
    const char* bytes = nullptr;
    const char16_t* units = nullptr;

    char16_t next()
    {
        if (bytes)
            return *bytes ? pf_cp1252_to_unicode(static_cast<unsigned char>(*bytes++)) : 0;
        return *units ? *units++ : 0;
    }
    bool at_end() const { return bytes ? *bytes == 0 : *units == 0; }
};

template <class U>
void pad(Sink<U>& sink, const Directive& d, int shown, bool before)
{
    const int k = d.width > shown ? d.width - shown : 0;
    if (before && !d.left)
        sink.repeat(d.zero ? U('0') : U(' '), k);
    else if (!before && d.left)
        sink.repeat(U(' '), k);
}

template <class U>
void put_text(Sink<U>& sink, const Directive& d, TextReader<U> reader)
{
    // Count what the precision lets through, then pad around it.
    TextReader<U> counter = reader;
    int shown = 0;
    while (!counter.at_end() && (d.precision < 0 || shown < d.precision) && shown < k_clamp) {
        counter.next();
        ++shown;
    }
    pad(sink, d, shown, true);
    for (int i = 0; i < shown && !sink.full; ++i)
        sink.put(reader.next());
    pad(sink, d, shown, false);
}

// Whether a 's' / 'c' directive (upper: 'S' / 'C') takes UTF-16.
template <class U>
bool takes_wide(const Directive& d, bool upper)
{
    if (d.size == Size::h)
        return false;
    if (d.size == Size::l || d.size == Size::w)
        return true;
    const bool native_wide = sizeof(U) == 2;
    return upper ? !native_wide : native_wide;
}

template <class U>
void put_string(Sink<U>& sink, const Directive& d, Args& a, bool upper)
{
    TextReader<U> reader;
    if (takes_wide<U>(d, upper)) {
        const char16_t* s = va_arg(a.ap, const char16_t*);
        reader.units = s ? s : u"(null)";
    } else {
        const char* s = va_arg(a.ap, const char*);
        reader.bytes = s ? s : "(null)";
    }
    put_text(sink, d, reader);
}

template <class U>
void put_char(Sink<U>& sink, const Directive& d, Args& a, bool upper)
{
    const int c = va_arg(a.ap, int);
    U unit;
    if (takes_wide<U>(d, upper)) {
        const char16_t w[2] = {static_cast<char16_t>(c), 0};
        TextReader<U> reader;
        reader.units = w;
        unit = w[0] ? reader.next() : U(0);
    } else {
        const char b[2] = {static_cast<char>(c), 0};
        TextReader<U> reader;
        reader.bytes = b;
        unit = b[0] ? reader.next() : U(0);
    }
    pad(sink, d, 1, true);
    sink.put(unit);
    pad(sink, d, 1, false);
}

// --- Parsing a directive ---

template <class C>
int read_count(const C*& p)
{
    int v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < k_clamp)
            v = v * 10 + (*p - '0');
    return v < k_clamp ? v : k_clamp;
}

// Parses the directive after a '%'; false at the end of the format.
template <class C>
bool parse_directive(const C*& p, Directive& d, Args& a)
{
    for (;; ++p) {
        if (*p == '-')
            d.left = true;
        else if (*p == '+')
            d.plus = true;
        else if (*p == ' ')
            d.space = true;
        else if (*p == '#')
            d.alt = true;
        else if (*p == '0')
            d.zero = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        const long long w = va_arg(a.ap, int);
        if (w < 0)
            d.left = true;
        const long long magnitude = w < 0 ? -w : w;
        d.width = static_cast<int>(magnitude < k_clamp ? magnitude : k_clamp);
    } else {
        d.width = read_count(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int v = va_arg(a.ap, int);
            d.precision = v < 0 ? -1 : (v < k_clamp ? v : k_clamp);
        } else {
            d.precision = read_count(p);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        d.size = Size::h;
        if (*p == 'h')
            ++p, d.size = Size::hh;
        break;
    case 'l':
        ++p;
        d.size = Size::l;
        if (*p == 'l')
            ++p, d.size = Size::ll;
        break;
    case 'I':
        ++p;
        if (p[0] == '6' && p[1] == '4')
            p += 2, d.size = Size::ll;
        else if (p[0] == '3' && p[1] == '2')
            p += 2, d.size = Size::i32;
        else
            d.size = Size::size;
        break;
    case 'z':
    case 'j':
    case 't':
        ++p;
        d.size = Size::size;
        break;
    case 'L':
        ++p;
        d.size = Size::L;
        break;
    case 'w':
        ++p;
        d.size = Size::w;
        break;
    default:
        break;
    }
    if (!*p)
        return false;
    d.conv = *p < 0x80 ? static_cast<int>(*p) : -1;
    ++p;
    return true;
}

template <class C>
bool format_into(Sink<C>& sink, const C* p, Args& a)
{
    while (*p && !sink.full) {
        if (*p != '%') {
            // A run of plain text at once.
            const C* run = p;
            while (*p && *p != '%')
                ++p;
            sink.write(run, static_cast<size_t>(p - run));
            continue;
        }
        ++p;
        Directive d;
        if (!parse_directive(p, d, a))
            return false;
        bool ok = true;
        switch (d.conv) {
        case '%':
            sink.put(C('%'));
            break;
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
            ok = put_integer(sink, d, a);
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            ok = put_float(sink, d, a);
            break;
        case 'p':
            ok = put_pointer(sink, d, a);
            break;
        case 's': case 'S':
            put_string(sink, d, a, d.conv == 'S');
            break;
        case 'c': case 'C':
            put_char(sink, d, a, d.conv == 'C');
            break;
        default:
            // "%n" and every unknown conversion.
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

template <class C>
int format_bounded(C* buf, int size, const C* format, va_list args)
{
    if (!buf || size < 1)
        return 0;
    buf[0] = 0;
    if (!format)
        return 0;
    Sink<C> sink{buf, static_cast<size_t>(size)};
    Args a;
    va_copy(a.ap, args);
    const bool ok = format_into(sink, format, a);
    va_end(a.ap);
    if (!ok) {
        buf[0] = 0;
        return 0;
    }
    buf[sink.n] = 0;
    return static_cast<int>(sink.n);
}

} // namespace

int format_vbounded(char* buf, int size, const char* format, va_list args) { return format_bounded(buf, size, format, args); }

int format_vbounded_w(char16_t* buf, int size, const char16_t* format, va_list args)
{
    return format_bounded(buf, size, format, args);
}

} // namespace kx
