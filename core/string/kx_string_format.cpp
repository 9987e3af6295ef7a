// String formatting and number text: printf into a String, filling to a
// width, integers as text, numeric pictures, and the parsers that read
// numbers out of a String.

#include "core/string/kx_string.h"

#include "core/text/kx_char.h"
#include "core/string/kx_format.h"
#include "core/numbers/kx_number_parse.h"
#include "core/numbers/kx_numeric.h"

#include <cstring>

namespace kx {

namespace {

// One formatting call writes into a buffer of this many units on the
// calling thread's stack, so its result holds at most one unit less.
constexpr int k_format_units = 65536;

// The text of v in decimal, written backwards from end; returns the start.
template <class C>
C* decimal_digits(int v, C* end)
{
    const bool negative = v < 0;
    // Negated as unsigned, because the lowest int has no positive twin: -2147483648 becomes
    // 2147483648 here, where a signed negation would overflow.
    uint32_t u = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    C* p = end;
    // The body runs before the test, so 0 still yields one digit. The longest result,
    // "-2147483648", takes 11 units, which is what the caller's buffer must have room for below
    // end; no terminator is written.
    do {
        *--p = static_cast<C>('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *--p = '-';
    return p;
}

template <class C>
bool digit_unit(C c)
{
    return c >= '0' && c <= '9';
}

// The integer reader behind parse_int_at and its twin: an optional sign,
// then digits, wrapping in 32 bits.
template <class C>
int int_at(const C* s, int n, int* index)
{
    int local = 0;
    // A reference, so every step of i moves the caller's index too, leaving it on the first unit
    // not read. With a null index, reading starts at 0 and the end position is dropped.
    int& i = index ? *index : local;
    // The no-number value covers just an index outside the text. Text with no digit at the index
    // gives 0 and leaves the index in place, or just past a lone sign, so a caller that loops has
    // to check for progress itself.
    if (i < 0 || i >= n)
        return KX_PARSE_NO_INT;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    // Unsigned, so that long digit runs wrap instead of overflowing: "4294967297" gives 1.
    uint32_t value = 0;
    for (; i < n && digit_unit(s[i]); ++i)
        value = value * 10u + static_cast<uint32_t>(s[i] - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

// Follows int_at in its handling of index and sign, then takes an optional fraction. Exponents are
// not read: "1e5" gives 1 and leaves the index on the 'e'.
template <class C>
double double_at(const C* s, int n, int* index)
{
    int local = 0;
    int& i = index ? *index : local;
    if (i < 0 || i >= n)
        return KX_PARSE_NO_DOUBLE;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    double value = 0;
    for (; i < n && digit_unit(s[i]); ++i)
        value = value * 10 + (s[i] - '0');
    // The point is consumed even when no digit follows it. For "12.34" the value goes 12, then 12
    // + 3/10, then 12.3 + 4/100.
    if (i < n && s[i] == '.') {
        double divisor = 1;
        for (++i; i < n && digit_unit(s[i]); ++i) {
            divisor *= 10;
            value += (s[i] - '0') / divisor;
        }
    }
    return negative ? -value : value;
}

// Takes neither sign nor prefix: "0x1F" gives 0 and stops at the 'x'. Past eight digits the top
// ones are shifted out, so "123456789" gives 0x23456789. An index outside the text also gives 0,
// the same as a real zero.
template <class C>
uint32_t hex_at(const C* s, int n, int* index)
{
    int local = 0;
    int& i = index ? *index : local;
    uint32_t value = 0;
    if (i < 0 || i >= n)
        return 0;
    for (; i < n && is_hex_digit(s[i]); ++i)
        value = value * 16u + static_cast<uint32_t>(hex_digit_value(s[i]));
    return value;
}

// An ASCII unit lowered; 0 for anything else.
template <class C>
int ascii_lower(C c)
{
    // Where char is signed, bytes above 127 arrive here as negative values; the range test keeps
    // them, and wide units past ASCII, away from char_lower_ascii.
    const int v = static_cast<int>(c);
    return v >= 0 && v < 128 ? char_lower_ascii(v) : 0;
}

// The unit factor of the two characters at i ("kb", "mb", "gb", "tb",
// any case), or 0.
template <class C>
double byte_unit_at(const C* s, int n, int i)
{
    // The bounds are tested first, since s[i + 1] is read in the same condition. What follows the
    // two characters is not looked at, so "kbps" counts as "kb".
    if (i < 0 || i + 2 > n || ascii_lower(s[i + 1]) != 'b')
        return 0;
    switch (ascii_lower(s[i])) {
    case 'k':
        return 1024.0;
    case 'm':
        return 1048576.0;
    case 'g':
        return 1073741824.0;
    case 't':
        return 1099511627776.0;
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// printf into the String

bool String::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = vformat(fmt, args);
    va_end(args);
    return added;
}

bool String::append_format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = append_vformat(fmt, args);
    va_end(args);
    return added;
}

// On false the String has already lost its old text, unlike append_vformat, which leaves it as it
// was.
bool String::vformat(const char* fmt, va_list args)
{
    // Formatted before the text is freed, so that an argument may point
    // into it.
    char buf[k_format_units];
    const int n = format_vbounded(buf, k_format_units, fmt, args);
    free();
    if (n < 1)
        return false;
    append_bytes(buf, n);
    return true;
}

bool String::append_vformat(const char* fmt, va_list args)
{
    // The result is complete in buf before the String changes, so here too an argument may point
    // into the String's own text.
    char buf[k_format_units];
    const int n = format_vbounded(buf, k_format_units, fmt, args);
    if (n < 1)
        return false;
    append_bytes(buf, n);
    return true;
}

bool String::format_w(const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = vformat_w(fmt, args);
    va_end(args);
    return added;
}

bool String::append_format_w(const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = append_vformat_w(fmt, args);
    va_end(args);
    return added;
}

bool String::vformat_w(const char16_t* fmt, va_list args)
{
    // Twice the bytes of the narrow buffer, 131072 in all, which the calling thread's stack must
    // be able to hold.
    char16_t buf[k_format_units];
    const int n = format_vbounded_w(buf, k_format_units, fmt, args);
    free();
    if (n < 1)
        return false;
    // append_bytes counts bytes, hence two for each unit.
    append_bytes(buf, n * 2);
    return true;
}

bool String::append_vformat_w(const char16_t* fmt, va_list args)
{
    char16_t buf[k_format_units];
    const int n = format_vbounded_w(buf, k_format_units, fmt, args);
    if (n < 1)
        return false;
    append_bytes(buf, n * 2);
    return true;
}

void String::prepend_format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Built as a separate String first, so arguments that point into this text are read before the
    // insertion shifts it.
    const String text = from_vformat(fmt, args);
    va_end(args);
    replace(0, 0, text.data, text.length);
}

// ---------------------------------------------------------------------------
// Filling to a width

void String::pad_to_width(int width)
{
    if (width > length)
        replace_fill(length, 0, ' ', width - length);
}

// Flag 2 cuts text longer than width, and flag 4 puts the fill in front instead of behind. "abc"
// with width 5, fill '*' and flags 4 gives "**abc"; with width 2 and flags 2 it gives "ab". The
// cut takes from the end whatever flag 4 says, and a negative width counts as 0.
void String::pad(int width, char fill, int flags)
{
    if (width < 0)
        width = 0;
    if ((flags & 2) && length > width)
        replace(width, length - width, nullptr, 0);
    if (length < width)
        replace_fill((flags & 4) ? 0 : length, 0, fill, width - length);
}

void String::pad_left_zeros_w(int units)
{
    const int have = length >> 1;
    if (units <= have)
        return;
    // Widened before doubling, since the byte count of a large request would not fit an int.
    // Requests beyond KX_ALL leave the text unchanged.
    const int64_t bytes = (static_cast<int64_t>(units) - have) * 2;
    if (bytes > KX_ALL)
        return;
    const int k = units - have;
    if (!make_room(0, 0, k * 2))
        return;
    // Fetched after make_room, which may have moved the buffer.
    char16_t* p = data_w();
    for (int i = 0; i < k; ++i)
        p[i] = u'0';
}

// The length stays the same, as the zeros turn into blanks: "1.500" becomes "1.5  " and the result
// is 2. No decimal point is looked for, so "100" becomes "1  ".
int String::blank_trailing_zero_digits()
{
    int count = 0;
    for (int i = length - 1; i >= 0 && data[i] == '0'; --i, ++count)
        data[i] = ' ';
    return count;
}

// ---------------------------------------------------------------------------
// Numbers to text

void String::set_int(int v)
{
    char buf[16];
    const char* p = decimal_digits(v, buf + sizeof buf);
    set(p, static_cast<int>(buf + sizeof buf - p));
}

void String::set_int_w(int v)
{
    char16_t buf[16];
    const char16_t* p = decimal_digits(v, buf + 16);
    set_w(p, static_cast<int>(buf + 16 - p));
}

// All 16 digits are produced, then leading zeros are skipped, stopping at the last digit so that 0
// gives "0". min_digits can widen but not cut: 0x2A with 4 gives "002A".
void String::set_hex(uint64_t v, int min_digits)
{
    static const char k_digits[] = "0123456789ABCDEF";
    char buf[16];
    for (int i = 15; i >= 0; --i, v >>= 4)
        buf[i] = k_digits[v & 0xF];
    int first = 0;
    while (first < 15 && buf[first] == '0')
        ++first;
    const int digits = 16 - first;
    set(buf + first, digits);
    if (min_digits > digits)
        replace_fill(0, 0, '0', min_digits - digits);
}

int String::set_random_digits8()
{
    char* p = set_length_or_null(8);
    if (!p)
        return 0;
    for (int i = 0; i < 8; ++i)
        p[i] = random_digit_char();
    return 8;
}

// A picture is an optional '0' for zero fill, a width, an optional ',' or ',,' for grouping, and
// decimals after a '.' or the comma itself. A null picture acts like an empty one: no width, no
// decimals.
void String::format_number_picture(const char* picture, double v)
{
    const char* p = picture ? picture : "";
    const bool zero_fill = *p == '0';
    if (zero_fill)
        ++p;
    // Widths past what one formatting call can hold change nothing.
    auto read_count = [&p] {
        int n = 0;
        // Further digits are skipped but still consumed. The count thus stays at or below 655359,
        // and the sum of width and decimals below cannot overflow.
        for (; is_digit(*p); ++p)
            if (n < k_format_units)
                n = n * 10 + (*p - '0');
        return n;
    };
    const int width = read_count();
    bool group = false, group_four = false;
    int decimals = 0;
    if (*p == ',') {
        group = true;
        if (p[1] == ',') {
            group_four = true;
            ++p;
        }
    }
    // With grouping, p still stands on the last comma, which doubles as the separator: "10,2"
    // means width 10, grouped, two decimals.
    if (*p == ',' || *p == '.') {
        ++p;
        decimals = read_count();
    }
    // The picture's width covers the part before the point, while printf's covers the whole, so
    // the point and decimals are added: "8.2" becomes "%11.2f".
    const String layout = from_format("%%%s%d.%df", zero_fill ? "0" : "", width + decimals + (decimals > 0 ? 1 : 0), decimals);
    format(layout.data, v);
    if (group)
        group_thousands(group_four);
}

// ---------------------------------------------------------------------------
// Text to numbers

int String::to_int() const { return text_to_int(data, 0); }

int String::to_int_w() const { return wtext_to_int(data ? data_w() : nullptr, 0); }

int64_t String::to_int64() const { return text_to_int64(data, 0); }

uint64_t String::to_uint64() const { return static_cast<uint64_t>(text_to_int64(data, KX_PARSE_NO_SIGN)); }

double String::to_double() const { return text_to_double(data, 0); }

// Gives 0 both for a number that is zero and for text without one. The parser receives no length,
// so it depends on the text itself to end the number.
int String::number_at(int start) const
{
    const int i = find_number_start(start);
    return i < 0 ? 0 : text_to_int(data + i, KX_PARSE_THOUSANDS);
}

int String::number_at_w() const
{
    const int i = find_number_start_w(0);
    return i < 0 ? 0 : wtext_to_int(data_w() + i, KX_PARSE_THOUSANDS);
}

int64_t String::int64_at() const
{
    const int i = find_number_start(0);
    return i < 0 ? 0 : text_to_int64(data + i, KX_PARSE_THOUSANDS);
}

double String::parse_number_at(int start) const
{
    const int i = find_number_start(start);
    return i < 0 ? 0 : text_to_double(data + i, KX_PARSE_THOUSANDS | KX_PARSE_SPACE_AFTER_SIGN);
}

double String::parse_number_at_w(int start) const
{
    const int i = find_number_start_w(start);
    return i < 0 ? 0 : wtext_to_double(data_w() + i, KX_PARSE_THOUSANDS | KX_PARSE_SPACE_AFTER_SIGN);
}

double String::first_number() const { return parse_number_at(0); }

int String::parse_int_at(int* index) const { return int_at(data, length, index); }

int String::parse_int_at_w(int* index) const { return int_at(data_w(), length >> 1, index); }

double String::parse_double_at(int* index) const { return double_at(data, length, index); }

double String::parse_double_at_w(int* index) const { return double_at(data_w(), length >> 1, index); }

uint32_t String::parse_hex_at(int* index) const { return hex_at(data, length, index); }

uint32_t String::parse_hex_at_w(int* index) const { return hex_at(data_w(), length >> 1, index); }

// For "1.5 kb" the number ends at index 3, the blank moves it to 4, and 1.5 * 1024 gives 1536.
// Without a two-letter unit the plain number comes back, so "5k" is 5.
double String::parse_byte_size() const
{
    int i = 0;
    skip_blanks_at(i);
    const double v = parse_double_at(&i);
    // Returned before the unit step, which could otherwise scale the no-number value into
    // something a caller would not recognise.
    if (v == KX_PARSE_NO_DOUBLE)
        return v;
    skip_blanks_at(i);
    const double unit = byte_unit_at(data, length, i);
    return unit > 0 ? v * unit : v;
}

double String::parse_byte_size_w() const
{
    int i = 0;
    skip_blanks_at_w(i);
    const double v = parse_double_at_w(&i);
    if (v == KX_PARSE_NO_DOUBLE)
        return v;
    skip_blanks_at_w(i);
    const double unit = byte_unit_at(data_w(), length >> 1, i);
    return unit > 0 ? v * unit : v;
}

// Removes the number and everything before it: "ab12cd" gives 12 and leaves "cd". Without a number
// the text stays whole. Thousands separators end the number here, unlike in number_at, so "1,234"
// gives 1 and leaves ",234".
int String::take_number()
{
    const int start = find_number_start(0);
    if (start < 0)
        return KX_PARSE_NO_INT;
    int i = start;
    bool negative = false;
    if (data[i] == '+' || data[i] == '-')
        negative = data[i++] == '-';
    uint32_t value = 0;
    for (; i < length && digit_unit(data[i]); ++i)
        value = value * 10u + static_cast<uint32_t>(data[i] - '0');
    replace(0, i, nullptr, 0);
    return static_cast<int>(negative ? 0u - value : value);
}

} // namespace kx
