// Numbers as display text: English number words in their several styles,
// ordinals, Roman numerals, byte sizes, integer texts, the short format codes
// through which the merge language and the date patterns ask for them, and
// the String constructors that format.

#include "core/numbers/kx_number_words.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// Indexed by the value itself, 0 to 19. append_number_words brings the value below 20 before it
// looks here, and append_fraction uses the first ten entries as digit words.
const char* const k_units[20] = {"Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
                                 "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
                                 "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// Twenty has index 0, so the index is the tens digit less two: 57 gives (57 - 20) / 10 = 3,
// "Fifty".
const char* const k_tens[8] = {"Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
// Indexed by eighths, 1 to 7.
const char* const k_eighths[8] = {nullptr,        "One Eighth",   "One Fourth",    "Three Eighths",
                                  "One Half",     "Five Eighths", "Three Fourths", "Seven Eighths"};
// Indexed by the digit, 1 to 9.
const char* const k_ordinal_units[10] = {nullptr, "First", "Second", "Third",  "Fourth",
                                         "Fifth", "Sixth", "Seventh", "Eighth", "Ninth"};
// Indexed by the tens digit, 1 to 9.
const char* const k_ordinal_tens[10] = {nullptr,     "Tenth",     "Twentieth",  "Thirtieth", "Fortieth",
                                        "Fiftieth",  "Sixtieth",  "Seventieth", "Eightieth", "Ninetieth"};

struct RomanStep {
    int value;
    const char* letters;
};
// The order must stay descending, with the subtractive pairs between the plain letters, because
// from_roman takes the largest step that still fits. With "V" ahead of "IX", 9 would come out as
// "VIIII".
const RomanStep k_roman[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                             {40, "XL"},  {10, "X"},   {9, "IX"},   {5, "V"},    {4, "IV"},   {1, "I"}};

// A double's integer part as the x86 conversion gives it: 0x80000000
// outside the int range and for NaN.
int double_to_int(double x)
{
    // Written as a negated range test so that NaN, which fails both comparisons, lands in the
    // INT32_MIN branch too. The lower bound lies one below the smallest int because truncation
    // still brings -2147483648.5 into range; converting a value outside the range would be
    // undefined behaviour.
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int>(x);
}

int64_t double_to_int64(double x)
{
    // The same negated test for 64 bits. Excluding the lower bound itself costs nothing, since
    // that value is INT64_MIN, which is what the branch returns.
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Copies n bytes to a buffer of size bytes, cut to fit, with a zero.
int copy_bounded(char* buf, int size, const char* p, int n)
{
    if (!buf || size < 1)
        return 0;
    // One place stays reserved for the zero: a size of 4 keeps at most 3 bytes. With n at 0 the
    // source pointer is not touched.
    if (n > size - 1)
        n = size - 1;
    if (n > 0)
        std::memcpy(buf, p, static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

// The 8-bit text p (n bytes) as UTF-16, byte by byte.
String widened(const char* p, int n)
{
    String s;
    if (n > 0) {
        // The length of a String counts bytes, so n UTF-16 units need n * 2. An empty source skips
        // this and returns a String that was never sized.
        s.set_length(n * 2);
        wide_from_bytes_copy(p, s.data_w(), n);
    }
    return s;
}

String widened(const String& s) { return widened(s.data, s.length); }

// Declared ahead because append_scale and append_number_words call each other.
void append_number_words(String& out, double v, int style);

// One scale step of the number words: the part of v above scale, its word
// and what is left. False when no whole units are left, so that the caller
// goes straight to the fraction.
bool append_scale(String& out, double& v, double factor, double scale, const char* word)
{
    // The integer part of a product, not a quotient, so v keeps its
    // fraction as a double.
    const double part = std::trunc(v * factor);
    // The count of millions or thousands is itself spelled by recursion, in style 0 so that no
    // fraction or year reading gets into it. There is no step above a million: 1500000000 has a
    // part of 1500 and reads "One Thousand Five Hundred Million".
    append_number_words(out, part, 0);
    out.append_cstr(word);
    v -= part * scale;
    // Past 2^53 the lower digits are noise; they read as nothing.
    if (!(v >= 0 && v < scale))
        v = 0;
    // Only whole units decide whether more words follow; v may still hold a fraction for the
    // caller. 1234567 leaves 234567 after the millions, so a blank is added, while 2000000.5
    // leaves 0.5 and ends at "Million" without one.
    if (std::trunc(v) == 0)
        return false;
    out.append_cstr(" ");
    return true;
}

void append_fraction(String& out, double f, int style)
{
    char buf[64];
    // Style -1 spells the decimals digit by digit, rounded to three places. For 0.25 the text is
    // "0.250": "Two", then "Five", and the loop ends because only "0" is left. For 0.05 the
    // leading zero is kept, giving "Zero Five", and a fraction of 0 still yields " Point Zero".
    if (style == -1) {
        out.append_cstr(" Point");
        cstr_format(buf, sizeof buf, "%.3f", f);
        const char* digits = cstr_find_char(buf, '.');
        digits = digits ? digits + 1 : buf + cstr_length(buf);
        // At least one digit word; then on while a digit other than zero
        // follows.
        do {
            out.append_cstr(" ");
            out.append_cstr(k_units[*digits >= '0' && *digits <= '9' ? *digits - '0' : 0]);
            if (*digits)
                ++digits;
        } while (cstr_find_first_of(digits, "123456789"));
        return;
    }
    // Style 1 is the form used on cheques: 0.25 becomes " and 25/100". The zero fraction is
    // handled by the caller, which writes "No/100" instead.
    if (style == 1) {
        cstr_format(buf, sizeof buf, "%.0f/100", f * 100);
        out.append_cstr(" and ");
        out.append_cstr(buf);
        return;
    }
    // style 2
    for (int k = 1; k <= 7; ++k) {
        // The tolerance lets a fraction that picked up rounding noise in the subtractions still
        // match its eighth: 0.375 finds k = 3, "Three Eighths". A fraction near no eighth falls
        // through to thousandths, so 0.333 becomes "333/1000".
        if (std::fabs(f - k / 8.0) < 0.00001) {
            out.append_cstr(" and ");
            out.append_cstr(k_eighths[k]);
            return;
        }
    }
    if (std::fabs(f) > 0.00001) {
        cstr_format(buf, sizeof buf, "%.0f/1000", f * 1000);
        out.append_cstr(" and ");
        out.append_cstr(buf);
    }
}

void append_number_words(String& out, double v, int style)
{
    // Infinities and NaN have no words; they read as zero.
    if (!std::isfinite(v))
        v = 0;
    // This test comes before the sign is removed, so a negative number never reads as a year. The
    // remainder test sends the first ten years of a millennium to the ordinary wording: 2005 %
    // 1000 is 5, giving "Two Thousand Five", while 2010 gives 20 and 10, "Twenty Ten".
    if (style == 3 && v > 100 && v < 10000) {
        const int whole = static_cast<int>(v);
        if (whole % 1000 >= 10) {
            // A year: the hundreds, then the rest as a pair ("Nineteen Oh
            // Five"); a whole hundred reads "Nineteen Hundred".
            append_number_words(out, std::trunc(v * 0.01), 0);
            if (whole % 100 == 0) {
                out.append_cstr(" Hundred");
                return;
            }
            out.append_cstr(whole % 100 < 10 ? " Oh " : " ");
            append_number_words(out, whole % 100, 0);
            return;
        }
    }
    if (v < 0) {
        out.append_cstr("Negative ");
        v = -v;
    }
    double whole = 0;
    bool has_units = true;
    // From here each step writes its words, takes its share off v and clears has_units once no
    // whole units remain. That keeps "Zero" from being added after a round number such as 300,
    // while a plain 0 passes every step untouched and does reach the units.
    if (v >= 1000000)
        has_units = append_scale(out, v, 0.000001, 1000000, " Million");
    if (has_units && v >= 1000)
        has_units = append_scale(out, v, 0.001, 1000, " Thousand");
    if (has_units && v >= 100) {
        const int hundreds = static_cast<int>(v) / 100;
        append_number_words(out, hundreds, 0);
        out.append_cstr(" Hundred");
        v -= 100.0 * hundreds;
        if (std::trunc(v) == 0)
            has_units = false;
        else
            out.append_cstr(" ");
    }
    if (has_units && v >= 20) {
        const double w = v - 20;
        // After subtracting 20 the tens index the table directly: 35.25 leaves w = 15.25, index 1,
        // "Thirty", and v = 5.25 for the units.
        const int tens = static_cast<int>(w) / 10;
        out.append_cstr(k_tens[tens]);
        v = w - 10.0 * tens;
        if (std::trunc(v) == 0)
            has_units = false;
        else
            out.append_cstr(" ");
    }
    if (has_units) {
        const int units = static_cast<int>(v);
        out.append_cstr(k_units[units]);
        whole = units;
    }
    // The other styles, 0 and 3 among them, drop the fraction without rounding: 7.9 reads "Seven".
    if (style != -1 && style != 1 && style != 2)
        return;
    // By now v holds only the units and the fraction, and whole is the units if they were written,
    // else 0. For 20.5 the tens step leaves 0.5 with whole at 0, so style 2 reads "Twenty and One
    // Half".
    const double f = v - whole;
    if (f == 0 && style != -1) {
        if (style == 1)
            out.append_cstr(" and No/100");
        return;
    }
    append_fraction(out, f, style);
}

String ordinal_words(int n)
{
    String out;
    // Widened before negation, since the smallest int has no positive counterpart in 32 bits.
    int64_t v = n;
    if (v < 0) {
        out.append_cstr("Negative ");
        v = -v;
    }
    const int64_t r = v % 100;
    // These endings only need "th" after the cardinal words: 100 gives "One Hundredth", 13
    // "Thirteenth", and 0 "Zeroth". 12 is left out because "Twelve" changes its spelling, and the
    // next branch handles it.
    if (r == 0 || (r >= 10 && r <= 19 && r != 12)) {
        append_number_words(out, static_cast<double>(v), 0);
        out.append_cstr("th");
    } else if (r == 12) {
        if (v > 12) {
            append_number_words(out, static_cast<double>(v - 12), 0);
            out.append_cstr(" ");
        }
        out.append_cstr("Twelfth");
    } else if (v % 10 == 0) {
        // For a round ten only the hundreds and above are spelled as a cardinal: 120 gives "One
        // Hundred", then index 20 / 10 = 2, "Twentieth".
        const int64_t hundreds = v / 100 * 100;
        if (hundreds != 0) {
            append_number_words(out, static_cast<double>(hundreds), 0);
            out.append_cstr(" ");
        }
        out.append_cstr(k_ordinal_tens[r / 10]);
    } else {
        // Only the last digit turns into an ordinal; the rest goes through the cardinal words. 121
        // splits into 120 and 1, "One Hundred Twenty First".
        const int64_t d = v % 10;
        if (v >= 10) {
            append_number_words(out, static_cast<double>(v - d), 0);
            out.append_cstr(" ");
        }
        out.append_cstr(k_ordinal_units[d]);
    }
    return out;
}

const char* ordinal_suffix(int n)
{
    // Signed remainders: every negative number takes "th".
    if (n >= 4 && n <= 20)
        return "th";
    const int d = n % 10, r = n % 100;
    // The two-digit remainder excludes the teens above 100: 111 ends in 1 but has r = 11, so it
    // takes "th", while 121 takes "st".
    if (d == 1 && r != 11)
        return "st";
    if (d == 2 && r != 12)
        return "nd";
    if (d == 3 && r != 13)
        return "rd";
    return "th";
}

} // namespace

// ---------------------------------------------------------------------------
// Buffer writers and small helpers

int ordinal_words_format(int n, char* buf, int size)
{
    const String s = ordinal_words(n);
    return copy_bounded(buf, size, s.data, s.length);
}

int ordinal_digits_format(int n, char* buf, int size)
{
    return cstr_format(buf, size, "%d%s", n, ordinal_suffix(n));
}

int ordinal_digits_format_w(int n, char16_t* buf, int size)
{
    // The longest text, "-2147483648th", has 13 characters and fits with its zero, so any cutting
    // happens below, against the caller's size in UTF-16 units.
    char text[16];
    const int k = ordinal_digits_format(n, text, sizeof text);
    if (!buf || size < 1)
        return 0;
    const int m = k < size - 1 ? k : size - 1;
    wide_from_bytes_copy(text, buf, m);
    buf[m] = 0;
    return m;
}

int byte_size_format(char* buf, int size, int64_t count)
{
    const double c = static_cast<double>(count);
    // Negative counts also pass this test and so never reach the scaled units. Above it, two
    // decimals are kept: 1536 gives "1.50 KB".
    if (count < 1024)
        return cstr_format(buf, size, "%d bytes", static_cast<int>(static_cast<uint32_t>(count)));
    if (count < 1048576)
        return cstr_format(buf, size, "%.2f KB", c / 1024);
    if (count < 1073741824)
        return cstr_format(buf, size, "%.2f MB", c / 1048576);
    if (count < 1099511627776)
        return cstr_format(buf, size, "%.2f GB", c / 1073741824);
    return cstr_format(buf, size, "%.2f TB", c / 1099511627776.0);
}

int int_to_str(char* buf, int size, int v) { return cstr_format(buf, size, "%d", v); }

double percent_saved_u64(uint64_t a, uint64_t b)
{
    if (a == 0)
        return 0;
    // The subtraction happens in unsigned 64 bits before the conversion to double. Going from 200
    // to 50 gives 150 * 100 / 200 = 75.
    return static_cast<double>(a - b) * 100 / static_cast<double>(a);
}

bool is_range_1_to_6(int v) { return v >= 1 && v <= 6; }

char hex_digit_char(int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10); }

int cstr_decimals_count(const char* s)
{
    const char* point = cstr_find_char(s, '.');
    if (!point)
        return 0;
    int n = 0;
    while (point[1 + n] >= '0' && point[1 + n] <= '9')
        ++n;
    return n;
}

int cstr_size_double_zero(const char* s)
{
    if (!s)
        return 0;
    int i = 0;
    // Looks at two neighbouring bytes, so the zero between two texts does not end the scan. For
    // "ab", "c" and the empty last text, i stops at 4 and the size is 6. The memory must really
    // hold two zeros in a row, as nothing else bounds the loop.
    while (s[i] || s[i + 1])
        ++i;
    return i + 2;
}

// ---------------------------------------------------------------------------
// String constructors

String String::from_number_words(double v, int style)
{
    String out;
    append_number_words(out, v, style);
    return out;
}

String String::from_ordinal_words(int n)
{
    char buf[512];
    String out;
    // The length argument is evaluated before set runs, so buf is already filled when set reads
    // it. The other constructors with a local buffer rely on the same order.
    out.set(buf, ordinal_words_format(n, buf, sizeof buf));
    return out;
}

String String::from_ordinal(int n)
{
    char buf[16];
    String out;
    out.set(buf, ordinal_digits_format(n, buf, sizeof buf));
    return out;
}

String String::from_ordinal_w(int n)
{
    char16_t buf[16];
    String out;
    out.set_w(buf, ordinal_digits_format_w(n, buf, 16));
    return out;
}

String String::from_roman(int n)
{
    String out;
    // Widened, so that the smallest int has a positive counterpart.
    int64_t rest = n;
    if (rest < 0) {
        out.append_cstr("-");
        rest = -rest;
    }
    // Takes each step as often as it fits: 1994 becomes 1000, 900, 90 and 4, "MCMXCIV". Zero fits
    // no step and gives an empty text, and thousands simply repeat "M", so 4000 is "MMMM".
    for (const RomanStep& step : k_roman) {
        while (rest >= step.value) {
            out.append_cstr(step.letters);
            rest -= step.value;
        }
    }
    return out;
}

String String::format_number_code(const char* code, double v)
{
    // The fixed codes are tried first, and whatever matches none of them is taken as a number
    // picture. The codes "od", "ow" and "r" truncate the value, so 2.9 with "od" gives "2nd".
    if (cstr_equals_i(code, "od"))
        return from_ordinal(double_to_int(v));
    if (cstr_equals_i(code, "ow"))
        return from_ordinal_words(double_to_int(v));
    if (cstr_equals_i(code, "r"))
        return from_roman(double_to_int(v));
    if (cstr_equals_i(code, "w"))
        return from_number_words(v, -1);
    if (cstr_equals_i(code, "h"))
        return from_number_words(v, 1);
    if (cstr_equals_i(code, "e"))
        return from_number_words(v, 2);
    if (cstr_equals_i(code, "y"))
        return from_number_words(v, 3);
    if (cstr_ends_with_x_i(code)) {
        // Leading digits of the code give the minimum width: "8x" asks for eight digits, a bare
        // "x" for 0. Clamping inside the loop keeps digits * 10 from overflowing on a long run of
        // digits.
        int digits = 0;
        for (const char* p = code; *p >= '0' && *p <= '9'; ++p) {
            digits = digits * 10 + (*p - '0');
            if (digits > 65535) // no text of this system is longer
                digits = 65535;
        }
        return from_hex(digits, static_cast<uint64_t>(double_to_int64(v)));
    }
    return from_number_picture(code, v);
}

String String::from_byte_size(int64_t count)
{
    char buf[64];
    String out;
    out.set(buf, byte_size_format(buf, sizeof buf, count));
    return out;
}

String String::from_byte_size_w(int64_t count) { return widened(from_byte_size(count)); }

String String::from_byte_count(int64_t count)
{
    String out = from_int64_grouped(count);
    out.append_cstr(" bytes");
    // At exactly 1024 and below, negative counts included, only the byte count is shown; 2048 gets
    // " (2.00 KB)" added.
    if (count > 1024) {
        char buf[64];
        byte_size_format(buf, sizeof buf, count);
        out.append_cstr(" (");
        out.append_cstr(buf);
        out.append_cstr(")");
    }
    return out;
}

String String::from_byte_count_w(int64_t count) { return widened(from_byte_count(count)); }

String String::from_int(int v)
{
    char buf[16];
    String out;
    out.set(buf, int_to_str(buf, sizeof buf, v));
    return out;
}

String String::from_int_w(int v) { return widened(from_int(v)); }

String String::from_int64(int64_t v)
{
    char buf[32];
    String out;
    // I64 is the Microsoft length modifier for 64-bit integers, so cstr_format has to understand
    // it. The longest value has 20 characters and fits with its zero.
    out.set(buf, cstr_format(buf, sizeof buf, "%I64d", static_cast<long long>(v)));
    return out;
}

String String::from_int64_w(int64_t v) { return widened(from_int64(v)); }

String String::from_uint64(uint64_t v)
{
    char buf[32];
    String out;
    out.set(buf, cstr_format(buf, sizeof buf, "%I64u", static_cast<unsigned long long>(v)));
    return out;
}

String String::from_uint64_w(uint64_t v) { return widened(from_uint64(v)); }

String String::from_int64_grouped(int64_t v)
{
    String out = from_int64(v);
    out.group_thousands(false);
    return out;
}

String String::from_int64_grouped_w(int64_t v)
{
    String out = from_int64_w(v);
    out.group_thousands_w();
    return out;
}

String String::from_hex(int min_digits, uint64_t v)
{
    String out;
    // The setters take their arguments in the opposite order to these constructors: here the value
    // comes first, while the decimals come first in the double forms below.
    out.set_hex(v, min_digits);
    return out;
}

String String::from_double(double v)
{
    String out;
    out.set_double(v);
    return out;
}

String String::from_double_precision_w(double v, int decimals)
{
    String out;
    out.set_double_precision_w(decimals, v);
    return out;
}

String String::from_double_grouped_w(double v, int decimals)
{
    String out;
    out.set_double_grouped_w(decimals, v);
    return out;
}

String String::from_number_picture(const char* picture, double v)
{
    String out;
    out.format_number_picture(picture, v);
    return out;
}

String String::from_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is complete before va_end, so nothing reads args after it is closed.
    String out = from_vformat(format, args);
    va_end(args);
    return out;
}

String String::from_vformat(const char* format, va_list args)
{
    String out;
    out.vformat(format, args);
    return out;
}

String String::from_format_w(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    String out = from_vformat_w(format, args);
    va_end(args);
    return out;
}

String String::from_vformat_w(const char16_t* format, va_list args)
{
    String out;
    out.vformat_w(format, args);
    return out;
}

} // namespace kx
