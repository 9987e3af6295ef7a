/*
 * Turns text into integers, real numbers, truth values, version numbers and the parts of a postal
 * address, for 8-bit and in part for UTF-16 text. The numeric entry points are thin wrappers over
 * a few templates that take the cursor by reference: the parse forms leave the caller's pointer or
 * index after what was read, while the to forms move just their own copy. The address functions
 * share one search for the postal code and cut the text before it into city and state. No state is
 * kept between calls.
 */
#include "core/numbers/kx_number_parse.h"

#include "core/text/kx_char.h"
#include "core/string/kx_cstr.h"
#include "core/containers/kx_vector.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kx {

namespace {

template <class C>
bool blank_unit(C c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Compares with literals, so a negative 8-bit char or a large UTF-16 unit is simply not a digit.
template <class C>
bool digit_unit(C c)
{
    return c >= '0' && c <= '9';
}

// Needs no length: the terminating zero is not a blank, so it ends the loop.
template <class C>
void skip_blank_units(const C*& p)
{
    while (blank_unit(*p))
        ++p;
}

// The decimal integer parser behind the 32- and 64-bit, 8-bit and UTF-16
// forms. U is the unsigned type of the result: the value accumulates in it,
// so overflow wraps without undefined behaviour.
template <class U, class C>
U parse_integer(const C*& p, uint32_t flags)
{
    // Widened through a signed 64-bit value, so a negative marker would stay the same number in
    // either width of U.
    const U fallback = (flags & KX_PARSE_MARKER) ? static_cast<U>(static_cast<int64_t>(KX_PARSE_NO_INT)) : 0;
    if (!p)
        return fallback;
    const C* q = p;
    if (flags & KX_PARSE_SKIP_BEFORE)
        skip_blank_units(q);
    bool negative = false;
    // One sign at most is taken; in "--5" the second '-' is no digit, so the fallback is returned.
    if (!(flags & KX_PARSE_NO_SIGN) && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    U value = 0;
    bool any = false;
    for (;;) {
        if (digit_unit(*q)) {
            value = static_cast<U>(value * 10u + static_cast<U>(*q - '0'));
            any = true;
            // A comma is skipped only between digits, and group size is not checked: "1,234" gives
            // 1234 and "1,2" gives 12, while "1,,2" stops after the 1.
            ++q;
        } else if (*q == ',' && (flags & KX_PARSE_THOUSANDS) && any && digit_unit(q[1])) {
            ++q;
        } else {
            break;
        }
    }
    // The cursor still moves past any blanks and sign that were consumed, so on failure it rests
    // on the unit that was not a digit.
    if (!any) {
        p = q;
        return fallback;
    }
    if (flags & KX_PARSE_SKIP_AFTER)
        skip_blank_units(q);
    // Negation is done in the unsigned type, so it wraps too: for 32 bits 5 becomes 4294967291,
    // which the wrapper's cast turns into -5.
    if (negative)
        value = static_cast<U>(0u - value);
    // Lets a caller walk a list: with this flag and KX_PARSE_SKIP_AFTER, "12 , 34" yields 12 and
    // leaves the cursor on the 3. If KX_PARSE_THOUSANDS is also set, a comma directly between
    // digits has already been absorbed into the number.
    if ((flags & KX_PARSE_TAKE_COMMA) && *q == ',') {
        ++q;
        if (flags & KX_PARSE_SKIP_AFTER)
            skip_blank_units(q);
    }
    p = q;
    return value;
}

// Follows the same cursor and fallback rules as parse_integer, but reads a fraction and has no
// exponent: "1e5" gives 1 and stops at the 'e'.
template <class C>
double parse_decimal(const C*& p, uint32_t flags)
{
    const double fallback = (flags & KX_PARSE_MARKER) ? KX_PARSE_NO_DOUBLE : 0.0;
    if (!p)
        return fallback;
    const C* q = p;
    if (flags & KX_PARSE_SKIP_BEFORE)
        skip_blank_units(q);
    bool negative = false;
    if (!(flags & KX_PARSE_NO_SIGN) && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
        if (flags & KX_PARSE_SPACE_AFTER_SIGN)
            while (*q == ' ')
                ++q;
    }
    double value = 0;
    bool any = false;
    for (;;) {
        if (digit_unit(*q)) {
            value = value * 10 + (*q - '0');
            any = true;
            ++q;
        } else if (*q == ',' && (flags & KX_PARSE_THOUSANDS) && any && digit_unit(q[1])) {
            ++q;
        } else {
            break;
        }
    }
    // A point is accepted without digits before it, so ".5" is 0.5, and the fallback is used only
    // when there is neither a digit nor a point.
    if (*q == '.') {
        ++q;
        double divisor = 1;
        for (; digit_unit(*q); ++q) {
            divisor *= 10;
            // Each digit is added at its own weight: "2.25" is 2 + 2/10 + 5/100.
            value += (*q - '0') / divisor;
        }
    } else if (!any) {
        p = q;
        return fallback;
    }
    if (flags & KX_PARSE_SKIP_AFTER)
        skip_blank_units(q);
    p = q;
    return negative ? -value : value;
}

// Knows no sign or prefix. Beyond eight digits the high ones are shifted out, leaving the low 32
// bits.
template <class C>
uint32_t parse_hex_digits(const C*& p)
{
    uint32_t value = 0;
    for (; is_hex_digit(*p); ++p)
        value = value * 16u + static_cast<uint32_t>(hex_digit_value(*p));
    return value;
}

// Blanks trimmed at both ends of n units at p.
template <class C>
void trim_range(const C*& p, int& n)
{
    // The count is tested before each read, so p need not be zero-terminated; all-blank input ends
    // with n at 0.
    while (n > 0 && blank_unit(*p))
        ++p, --n;
    while (n > 0 && blank_unit(p[n - 1]))
        --n;
}

String trimmed(const char* p, int n)
{
    trim_range(p, n);
    String out;
    out.set(p, n);
    return out;
}

// The address text before its postal code, blanks trimmed at the end.
int address_head_length(const char* s)
{
    int n = cstr_find_postal_code(s, nullptr);
    if (n < 0)
        n = cstr_length(s);
    // Removes the separator before the code, so that last_blank_index finds the blank between city
    // and state and not the one before the code.
    while (n > 0 && blank_unit(s[n - 1]))
        --n;
    return n;
}

int last_index_of(const char* s, int n, char c)
{
    for (int i = n - 1; i >= 0; --i)
        if (s[i] == c)
            return i;
    return -1;
}

int last_blank_index(const char* s, int n)
{
    for (int i = n - 1; i >= 0; --i)
        if (blank_unit(s[i]))
            return i;
    return -1;
}

// Clamped to what an int can say.
int int_of(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

} // namespace

// ---------------------------------------------------------------------------
// Decimal integers

int text_parse_int(const char*& p, uint32_t flags) { return static_cast<int>(parse_integer<uint32_t>(p, flags)); }

int wtext_parse_int(const char16_t*& p, uint32_t flags) { return static_cast<int>(parse_integer<uint32_t>(p, flags)); }

int64_t text_parse_int64(const char*& p, uint32_t flags) { return static_cast<int64_t>(parse_integer<uint64_t>(p, flags)); }

// The cursor that moves here is the parameter itself, so the caller's pointer stays put.
int text_to_int(const char* s, uint32_t flags) { return text_parse_int(s, flags); }

int wtext_to_int(const char16_t* s, uint32_t flags) { return wtext_parse_int(s, flags); }

int64_t text_to_int64(const char* s, uint32_t flags) { return text_parse_int64(s, flags); }

// The index must lie within the text, as only negative values are rejected. With no flags, leading
// blanks are not skipped, and a lone sign is still stepped over.
int text_parse_int_at(const char* s, int& index)
{
    if (!s || index < 0)
        return 0;
    const char* p = s + index;
    const int value = text_parse_int(p, 0);
    index = static_cast<int>(p - s);
    return value;
}

int64_t text_to_int64_plain(const char* s)
{
    if (!s)
        return 0;
    bool negative = false;
    if (*s == '-' || *s == '+')
        negative = *s++ == '-';
    uint64_t value = 0;
    for (; digit_unit(*s); ++s)
        value = value * 10u + static_cast<uint64_t>(*s - '0');
    return static_cast<int64_t>(negative ? 0u - value : value);
}

// Clamps where text_to_int wraps: "3000000000" gives 2147483647 here and -1294967296 there.
// strtoll itself saturates at the 64-bit limits, and skips leading white space.
int cstr_to_long(const char* s)
{
    if (!s)
        return 0;
    return int_of(std::strtoll(s, nullptr, 10));
}

// ---------------------------------------------------------------------------
// Decimal numbers

double text_parse_double(const char*& p, uint32_t flags) { return parse_decimal(p, flags); }

double wtext_parse_double(const char16_t*& p, uint32_t flags) { return parse_decimal(p, flags); }

double text_to_double(const char* s, uint32_t flags) { return parse_decimal(s, flags); }

double wtext_to_double(const char16_t* s, uint32_t flags) { return parse_decimal(s, flags); }

// ---------------------------------------------------------------------------
// Hexadecimal and octal

uint32_t hex_to_int(const char* s) { return s ? parse_hex_digits(s) : 0; }

uint32_t text_parse_hex(const char*& p) { return p ? parse_hex_digits(p) : 0; }

uint32_t text_parse_hex_at(const char* s, int& index)
{
    if (!s || index < 0)
        return 0;
    const char* p = s + index;
    const uint32_t value = parse_hex_digits(p);
    index = static_cast<int>(p - s);
    return value;
}

// Stops at the first unit outside 0 to 7, so "17" gives 15 and "189" gives 1.
uint32_t octal_to_int(const char* s)
{
    uint32_t value = 0;
    if (s)
        for (; *s >= '0' && *s <= '7'; ++s)
            value = value * 8u + static_cast<uint32_t>(*s - '0');
    return value;
}

// ---------------------------------------------------------------------------
// Yes and no

bool string_to_bool(String s)
{
    const char* p = s.data ? s.data : "";
    int n = s.length;
    trim_range(p, n);
    if (n == 0)
        return false;
    // The trimmed range may be followed by blanks rather than a zero, so it is copied to get a
    // terminated word to compare.
    String word;
    word.set(p, n);
    // Any word not listed counts as true, "off" included.
    return !cstr_equals_any_i(word.data, "0", "n", "no", "f", "false", nullptr);
}

bool string_to_bool_w(String s)
{
    const char16_t* p = s.data ? s.data_w() : u"";
    // Bytes to units; an odd last byte is dropped.
    int n = s.length >> 1;
    trim_range(p, n);
    if (n == 0)
        return false;
    String word;
    word.set_w(p, n);
    const char16_t* w = word.data_w();
    if (wcstr_equals(w, u"0"))
        return false;
    static const char16_t* const k_no_words[] = {u"n", u"no", u"f", u"false"};
    for (const char16_t* no : k_no_words)
        if (wcstr_equals_i(w, no))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Versions

void version_split(const char* s, Vector<int, true>& numbers, char& letter)
{
    // Both outputs are reset before the null test, so a null text yields no numbers and letter 0.
    numbers.clear();
    letter = 0;
    if (!s)
        return;
    while (*s) {
        const char c = *s;
        if (digit_unit(c)) {
            uint32_t value = 0;
            for (; digit_unit(*s); ++s)
                value = value * 10u + static_cast<uint32_t>(*s - '0');
            numbers.add(static_cast<int>(value));
            // The character that ends the run goes with it.
            if (*s) {
                // The guard on *s keeps the step from passing the terminator. For "1.2b3" the '.'
                // and the 'b' are consumed here, giving 1, 2, 3 and letter 'b'; a later letter
                // replaces an earlier one.
                if (is_alpha_ascii(*s))
                    letter = *s;
                ++s;
            }
            continue;
        }
        // A leading point implies a zero, so ".5" splits like "0.5".
        if (c == '.' && numbers.count == 0)
            numbers.add(0);
        else if (is_alpha_ascii(c))
            letter = c;
        ++s;
    }
}

// The first differing number decides, then the count of numbers, then the letter: "1.2" sorts
// before "1.2.0", and "2.0a" before "2.0b". Callers should rely on the sign alone, as the result
// can be any difference.
int cstr_compare_version(const char* a, const char* b)
{
    Vector<int> va, vb;
    char la, lb;
    version_split(a, va, la);
    version_split(b, vb, lb);
    for (int i = 0; i < va.count && i < vb.count; ++i) {
        const int x = *va.get(i), y = *vb.get(i);
        // Subtracted in 64 bits and clamped, because the difference of two ints may not fit an int
        // and would lose its sign.
        if (x != y)
            return int_of(static_cast<int64_t>(x) - y);
    }
    if (va.count != vb.count)
        return va.count < vb.count ? -1 : 1;
    return static_cast<unsigned char>(la) - static_cast<unsigned char>(lb);
}

// ---------------------------------------------------------------------------
// Postal addresses

int cstr_find_postal_code(const char* s, int* length)
{
    const int n = cstr_length(s);
    // Works back from the last digit, so text after the code is ignored.
    int last = n - 1;
    while (last >= 0 && !digit_unit(s[last]))
        --last;
    if (last < 0)
        return -1;
    int start;
    // The bound keeps start at 1 or more, so every read stays inside the text. In "Ottawa K1A 0B1"
    // last is 13, the blank at 10 selects last - 6, and start is 7.
    if (last >= 7 && is_alpha_ascii(s[last - 1]) && digit_unit(s[last - 2])) {
        // Letter, digit, letter, an optional blank or '-', digit, letter,
        // digit: the last three stand; the first three must fit too.
        start = (s[last - 3] == ' ' || s[last - 3] == '-') ? last - 6 : last - 5;
        if (!is_alpha_ascii(s[start]) || !digit_unit(s[start + 1]) || !is_alpha_ascii(s[start + 2]))
            return -1;
    } else {
        // Otherwise the code is the run of digits and hyphens ending at the last digit, such as
        // "62704-1234".
        start = last;
        while (start > 0 && (digit_unit(s[start - 1]) || s[start - 1] == '-'))
            --start;
    }
    // Written only on success; a caller that gets -1 finds its length unchanged.
    if (length)
        *length = last - start + 1;
    return start;
}

String address_postal_code(const char* s)
{
    String out;
    int n = 0;
    const int start = cstr_find_postal_code(s, &n);
    if (start >= 0)
        out.set(s + start, n);
    return out;
}

String address_city(const char* s)
{
    if (!s)
        return String();
    int n = address_head_length(s);
    const int comma = last_index_of(s, n, ',');
    // A comma wins over a blank, so a city of several words stays whole. "Springfield, IL 62704"
    // has the head "Springfield, IL" and is cut at 11. With neither separator the whole head is
    // the city.
    const int cut = comma >= 0 ? comma : last_blank_index(s, n);
    if (cut >= 0)
        n = cut;
    return trimmed(s, n);
}

String address_state(const char* s)
{
    if (!s)
        return String();
    const int n = address_head_length(s);
    const int comma = last_index_of(s, n, ',');
    const int cut = comma >= 0 ? comma : last_blank_index(s, n);
    // Without a separator address_city takes the whole head, so the state is empty.
    if (cut < 0)
        return String();
    return trimmed(s + cut + 1, n - cut - 1);
}

} // namespace kx
