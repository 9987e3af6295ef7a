/*
 * Checks how numbers become text: English words, ordinals, Roman numerals, byte sizes, grouped
 * digits, hexadecimal and formats chosen by a short code. The tables run the same value through
 * the functions that return a String, their wide forms and, for some, the writers that fill a
 * caller's buffer, which must all agree. Limits such as INT_MIN, infinity and very small buffers
 * are included because the digit loops and the writers have to end there as well. The buffer test
 * at the end checks that what does not fit is cut and still terminated.
 */
#include "core/numbers/kx_number_words.h"

#include "core/string/kx_string.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

using namespace kx;

namespace {

// An empty result has a null data pointer, which std::string must not be given.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

using test_world::ustr;

TEST(NumberWords, Styles)
{
    static const struct {
        double v;
        // Selects how the part after the point is read: 0 drops it, 1 writes hundredths, 2 eighths
        // and -1 single digits. 3 reads the whole number as a year.
        int style;
        // Million is the largest word, so 2000000000 becomes "Two Thousand Million". Negative zero
        // gets no "Negative". Hundredths are not padded, as in "7/100". A fraction that is no
        // eighth falls back to thousandths, so 3.3 ends in "300/1000", and one too small for those
        // vanishes. Years from 2000 to 2009 are not split into pairs, nor is 10000.
        const char* words;
    } rows[] = {
        // Plain: the fraction is ignored.
        {0, 0, "Zero"},
        {21, 0, "Twenty One"},
        {105, 0, "One Hundred Five"},
        {110, 0, "One Hundred Ten"},
        {1000000, 0, "One Million"},
        {1000001, 0, "One Million One"},
        {1234567, 0, "One Million Two Hundred Thirty Four Thousand Five Hundred Sixty Seven"},
        {2000000000, 0, "Two Thousand Million"},
        {-15, 0, "Negative Fifteen"},
        {12.7, 0, "Twelve"},
        {-0.0, 0, "Zero"},
        // Cheque style.
        {12.5, 1, "Twelve and 50/100"},
        {12, 1, "Twelve and No/100"},
        {1000, 1, "One Thousand and No/100"},
        {0.25, 1, "Zero and 25/100"},
        {1000000.75, 1, "One Million and 75/100"},
        {300.07, 1, "Three Hundred and 7/100"},
        // Eighths.
        {3.375, 2, "Three and Three Eighths"},
        {3.3, 2, "Three and 300/1000"},
        {3, 2, "Three"},
        {0.5, 2, "Zero and One Half"},
        {2.125, 2, "Two and One Eighth"},
        {40.75, 2, "Forty and Three Fourths"},
        {5.000001, 2, "Five"},
        // Decimal digits.
        {2.25, -1, "Two Point Two Five"},
        {7, -1, "Seven Point Zero"},
        {0.105, -1, "Zero Point One Zero Five"},
        {100.5, -1, "One Hundred Point Five"},
        {-1.5, -1, "Negative One Point Five"},
        // Years, read in pairs.
        {1984, 3, "Nineteen Eighty Four"},
        {1905, 3, "Nineteen Oh Five"},
        {2005, 3, "Two Thousand Five"},
        {2010, 3, "Twenty Ten"},
        {99, 3, "Ninety Nine"},
        {101, 3, "One Oh One"},
        {10000, 3, "Ten Thousand"},
        {1900, 3, "Nineteen Hundred"},
        {2100, 3, "Twenty One Hundred"},
        {2000, 3, "Two Thousand"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.v << " style " << r.style);
        EXPECT_EQ(text(String::from_number_words(r.v, r.style)), r.words);
    }
}

TEST(NumberWords, OutsideTheRangeStaysDefined)
{
    // Values with no words end without looping or reading outside a table.
    EXPECT_EQ(text(String::from_number_words(NAN, 0)), "Zero");
    // Infinity counts as zero in both parts, so the cheque style still adds its ending.
    EXPECT_EQ(text(String::from_number_words(INFINITY, 1)), "Zero and No/100");
    EXPECT_EQ(text(String::from_number_words(-INFINITY, 0)), "Zero");
    // The exact words for so large a number are left open. Only the repeated word and the fact
    // that the call returns are checked.
    const String huge = String::from_number_words(1e300, -1);
    EXPECT_NE(text(huge).find(" Million Million"), std::string::npos);
    // 3e15 is 3000 * 10^12, and 10^12 is read as a million millions.
    EXPECT_EQ(text(String::from_number_words(3e15, 0)), "Three Thousand Million Million");
}

TEST(NumberWords, Ordinals)
{
    static const struct {
        int n;
        // Only the last word changes its form: 121 keeps "One Hundred Twenty" and ends in "First".
        // Round numbers change the unit itself, as in "One Hundredth".
        const char* words;
        // The last two digits come before the last one: 11, 12 and 13 take "th", and so do 111,
        // 112 and 113, while 21 and 101 take "st". Negative numbers take "th" in this form, though
        // their words are inflected as usual.
        const char* digits;
    } rows[] = {
        {1, "First", "1st"},
        {2, "Second", "2nd"},
        {3, "Third", "3rd"},
        {4, "Fourth", "4th"},
        {0, "Zeroth", "0th"},
        {10, "Tenth", "10th"},
        {11, "Eleventh", "11th"},
        {12, "Twelfth", "12th"},
        {13, "Thirteenth", "13th"},
        {20, "Twentieth", "20th"},
        {21, "Twenty First", "21st"},
        {22, "Twenty Second", "22nd"},
        {40, "Fortieth", "40th"},
        {99, "Ninety Ninth", "99th"},
        {100, "One Hundredth", "100th"},
        {101, "One Hundred First", "101st"},
        {111, "One Hundred Eleventh", "111th"},
        {112, "One Hundred Twelfth", "112th"},
        {113, "One Hundred Thirteenth", "113th"},
        {120, "One Hundred Twentieth", "120th"},
        {121, "One Hundred Twenty First", "121st"},
        {1000, "One Thousandth", "1000th"},
        {1020, "One Thousand Twentieth", "1020th"},
        {2012, "Two Thousand Twelfth", "2012th"},
        {-3, "Negative Third", "-3th"},
        {-21, "Negative Twenty First", "-21th"},
        {INT_MIN, "Negative Two Thousand One Hundred Forty Seven Million Four Hundred Eighty Three Thousand Six Hundred Forty Eighth",
         "-2147483648th"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(text(String::from_ordinal_words(r.n)), r.words);
        EXPECT_EQ(text(String::from_ordinal(r.n)), r.digits);
        const std::string d = r.digits;
        // One char becomes one UTF-16 unit, which is enough because the expected text is plain
        // ASCII.
        EXPECT_EQ(ustr(String::from_ordinal_w(r.n)), std::u16string(d.begin(), d.end()));
        char buf[512];
        // The result is the number of characters without the terminator. 512 bytes leave room for
        // the longest row, INT_MIN.
        EXPECT_EQ(ordinal_words_format(r.n, buf, sizeof buf), static_cast<int>(std::strlen(r.words)));
        EXPECT_STREQ(buf, r.words);
    }
}

TEST(NumberWords, Roman)
{
    static const struct {
        int n;
        // Zero has no Roman form and gives an empty text; a negative number gets a minus sign in
        // front.
        const char* roman;
    } rows[] = {{1994, "MCMXCIV"}, {4, "IV"}, {-9, "-IX"}, {0, ""}, {3999, "MMMCMXCIX"}, {40, "XL"}, {2024, "MMXXIV"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(text(String::from_roman(r.n)), r.roman);
    }
    // The smallest int has no positive twin in 32 bits; it still ends.
    const std::string low = text(String::from_roman(INT_MIN));
    // One minus sign, then 2147483 times M for the thousands, then the eight letters of 648.
    // Nothing above M exists, so the length grows with the number.
    EXPECT_EQ(low.size(), 1u + 2147483u + 8u);
    EXPECT_EQ(low.substr(low.size() - 8), "DCXLVIII");
}

TEST(NumberWords, ByteSizes)
{
    static const struct {
        int64_t count;
        // The unit is chosen before rounding: 1048575 is still below one MB, so it reads "1024.00
        // KB". Negative counts stay in bytes however large they are.
        const char* size;
        // The size in brackets is added only above 1024, where it says more than the count. Commas
        // start at five digits, so 1536 has none and 12,345 does.
        const char* count_text;
    } rows[] = {
        {0, "0 bytes", "0 bytes"},
        {1023, "1023 bytes", "1023 bytes"},
        {1024, "1.00 KB", "1024 bytes"},
        {1025, "1.00 KB", "1025 bytes (1.00 KB)"},
        {1536, "1.50 KB", "1536 bytes (1.50 KB)"},
        {12345, "12.06 KB", "12,345 bytes (12.06 KB)"},
        {1048575, "1024.00 KB", "1,048,575 bytes (1024.00 KB)"},
        {1048576, "1.00 MB", "1,048,576 bytes (1.00 MB)"},
        {1073741824, "1.00 GB", "1,073,741,824 bytes (1.00 GB)"},
        {1099511627776, "1.00 TB", "1,099,511,627,776 bytes (1.00 TB)"},
        {-5, "-5 bytes", "-5 bytes"},
        {-5000, "-5000 bytes", "-5000 bytes"},
        {-12345, "-12345 bytes", "-12,345 bytes"},
        // Below 1024 the low 32 bits are printed.
        {-(int64_t{1} << 32) + 7, "7 bytes", "-4,294,967,289 bytes"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        char buf[64];
        EXPECT_EQ(byte_size_format(buf, sizeof buf, r.count), static_cast<int>(std::strlen(r.size)));
        EXPECT_STREQ(buf, r.size);
        EXPECT_EQ(text(String::from_byte_size(r.count)), r.size);
        EXPECT_EQ(text(String::from_byte_count(r.count)), r.count_text);
        const std::string s = r.size, c = r.count_text;
        EXPECT_EQ(ustr(String::from_byte_size_w(r.count)), std::u16string(s.begin(), s.end()));
        EXPECT_EQ(ustr(String::from_byte_count_w(r.count)), std::u16string(c.begin(), c.end()));
    }
}

TEST(NumberWords, FormatCodes)
{
    static const struct {
        // Upper and lower case mean the same. The letter codes reach the styles tested above: od
        // and ow for ordinals, r for Roman, w, h, e and y for words. A text that is no known code
        // is treated as a digit picture.
        const char* code;
        double v;
        // The number before x is a minimum: 4 pads FF to 00FF, but 2 does not cut 12345. In a
        // picture it counts the places before the point, so "5.2" gives four blanks, the 3 and two
        // decimals, and the leading 0 in "08,2" fills eight places with zeros.
        const char* result;
    } rows[] = {
        {"od", 21.7, "21st"},
        {"OD", 2, "2nd"},
        {"Ow", 3, "Third"},
        {"r", 1994, "MCMXCIV"},
        {"w", 2.25, "Two Point Two Five"},
        {"H", 12, "Twelve and No/100"},
        {"e", 3.375, "Three and Three Eighths"},
        {"Y", 1984, "Nineteen Eighty Four"},
        {"4x", 255, "00FF"},
        {"4X", 255, "00FF"},
        {"x", 255, "FF"},
        {"x", 0, "0"},
        {"2x", 0x12345, "12345"},
        {"x", -1, "FFFFFFFFFFFFFFFF"},
        {"x", 1e30, "8000000000000000"}, // outside the 64-bit range
        {"5.2", 3.14159, "    3.14"},
        {"08,2", 1234.5, "00,001,234.50"},
        {"4,,", 1234, "1,234"},
        {"odd", 1, "1"}, // not a code: a picture without digits
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(text(String::format_number_code(r.code, r.v)), r.result);
    }
    // A huge width is limited, not overflowed.
    EXPECT_EQ(String::format_number_code("99999999999x", 1).length, 65535);
}

TEST(NumberWords, IntegerAndDecimalTexts)
{
    EXPECT_EQ(text(String::from_int(0)), "0");
    EXPECT_EQ(text(String::from_int(-42)), "-42");
    EXPECT_EQ(text(String::from_int(INT_MIN)), "-2147483648");
    EXPECT_EQ(ustr(String::from_int_w(INT_MAX)), u"2147483647");
    EXPECT_EQ(text(String::from_int64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(ustr(String::from_int64_w(-7)), u"-7");
    EXPECT_EQ(text(String::from_uint64(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(ustr(String::from_uint64_w(10)), u"10");

    static const struct {
        int64_t v;
        // Four digits stay together and commas begin with the fifth. INT64_MIN is included because
        // its positive value does not fit in int64_t.
        const char* grouped;
    } rows[] = {{0, "0"}, {999, "999"}, {1234, "1234"}, {12345, "12,345"}, {-1234567, "-1,234,567"}, {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(text(String::from_int64_grouped(r.v)), r.grouped);
        const std::string g = r.grouped;
        EXPECT_EQ(ustr(String::from_int64_grouped_w(r.v)), std::u16string(g.begin(), g.end()));
    }

    EXPECT_EQ(text(String::from_hex(4, 0x1F)), "001F");
    EXPECT_EQ(text(String::from_hex(0, 0)), "0");
    // The first argument is the least number of digits. All 16 are printed here, so the upper half
    // of the value is not lost.
    EXPECT_EQ(text(String::from_hex(2, 0xABCDEF0123456789ull)), "ABCDEF0123456789");

    EXPECT_EQ(text(String::from_double(2.5)), "2.5");
    EXPECT_EQ(text(String::from_double(3.0)), "3");
    // The sign of negative zero must not reach the text.
    EXPECT_EQ(text(String::from_double(-0.0)), "0");
    EXPECT_EQ(ustr(String::from_double_precision_w(1234.5678, 2)), u"1234.57");
    EXPECT_EQ(ustr(String::from_double_grouped_w(1234567.891, 1)), u"1,234,567.9");
    // One decimal is kept, so .67 rounds to .7, and the minus sign goes before the grouped digits.
    EXPECT_EQ(text(String::from_number_picture("6,1", -12345.67)), "-12,345.7");

    EXPECT_EQ(text(String::from_format("%s-%d", "a", 5)), "a-5");
    // The Windows spelling for a 64-bit argument. The value needs more than 32 bits, so reading
    // only half of it would show.
    EXPECT_EQ(text(String::from_format("%I64d", int64_t{1} << 40)), "1099511627776");
    // An empty result allocates nothing, so callers must be ready for a null data pointer.
    EXPECT_EQ(String::from_format("%s", "").data, nullptr);
    EXPECT_EQ(ustr(String::from_format_w(u"%s=%d", u"k", 7)), u"k=7");
}

TEST(NumberWords, SmallHelpers)
{
    EXPECT_DOUBLE_EQ(percent_saved_u64(200, 50), 75.0);
    // Nothing can be saved from zero, and the division by it has to be avoided.
    EXPECT_DOUBLE_EQ(percent_saved_u64(0, 5), 0.0);
    // A larger b wraps: the difference is taken as unsigned.
    EXPECT_DOUBLE_EQ(percent_saved_u64(100, 150), static_cast<double>(UINT64_MAX - 49) * 100 / 100);

    EXPECT_FALSE(is_range_1_to_6(0));
    EXPECT_TRUE(is_range_1_to_6(1));
    EXPECT_TRUE(is_range_1_to_6(6));
    EXPECT_FALSE(is_range_1_to_6(7));

    EXPECT_EQ(hex_digit_char(0), '0');
    EXPECT_EQ(hex_digit_char(9), '9');
    EXPECT_EQ(hex_digit_char(10), 'A');
    EXPECT_EQ(hex_digit_char(15), 'F');

    static const struct {
        const char* s;
        // Counts the digits after the first point and stops at anything else, so "1.2.3" gives 1.
        int n;
    } decimals[] = {{"3.14159", 5}, {"3", 0}, {"3.", 0}, {"1.2.3", 1}, {".5x", 1}, {"", 0}, {nullptr, 0}};
    for (const auto& r : decimals) {
        SCOPED_TRACE(r.s ? r.s : "(null)");
        EXPECT_EQ(cstr_decimals_count(r.s), r.n);
    }

    EXPECT_EQ(cstr_size_double_zero(nullptr), 0);
    // The size includes both closing zeros, so even an empty list takes 2.
    EXPECT_EQ(cstr_size_double_zero("\0\0"), 2);
    EXPECT_EQ(cstr_size_double_zero("ab\0\0"), 4);
    // A single zero only separates two entries: a, zero, b and the two closing zeros make 5.
    EXPECT_EQ(cstr_size_double_zero("a\0b\0\0"), 5);

    char buf[16];
    // A minus sign and ten digits.
    EXPECT_EQ(int_to_str(buf, sizeof buf, INT_MIN), 11);
    EXPECT_STREQ(buf, "-2147483648");
}

// The writers take the size of the caller's buffer and never pass it.
TEST(NumberWords, BufferWritersStayInsideTheBuffer)
{
    char buf[32];
    // The fill makes a write past the given size visible, because the byte just behind it would no
    // longer be Z.
    std::memset(buf, 'Z', sizeof buf);
    // Size 8 leaves seven characters and the terminator. The result is the length really written,
    // not the length the full text would need.
    EXPECT_EQ(ordinal_words_format(112, buf, 8), 7);
    EXPECT_STREQ(buf, "One Hun");
    EXPECT_EQ(buf[8], 'Z');

    std::memset(buf, 'Z', sizeof buf);
    // "1.50 KB" is cut after four characters, so callers get a number without its unit when the
    // buffer is this small.
    EXPECT_EQ(byte_size_format(buf, 5, 1536), 4);
    EXPECT_STREQ(buf, "1.50");
    EXPECT_EQ(buf[5], 'Z');

    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(int_to_str(buf, 4, -12345), 3);
    EXPECT_STREQ(buf, "-12");
    EXPECT_EQ(buf[4], 'Z');

    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(ordinal_digits_format(112, buf, 3), 2);
    EXPECT_STREQ(buf, "11");
    EXPECT_EQ(buf[3], 'Z');

    char16_t wbuf[8];
    std::fill(std::begin(wbuf), std::end(wbuf), u'Z');
    // The size counts UTF-16 units, not bytes: 4 units hold "112" and the terminator, and the "th"
    // is dropped.
    EXPECT_EQ(ordinal_digits_format_w(112, wbuf, 4), 3);
    EXPECT_EQ(std::u16string(wbuf), u"112");
    EXPECT_EQ(wbuf[4], u'Z');

    // No room at all: nothing is written.
    buf[0] = 'Z';
    EXPECT_EQ(ordinal_words_format(1, buf, 0), 0);
    EXPECT_EQ(byte_size_format(buf, 0, 1), 0);
    EXPECT_EQ(int_to_str(buf, 0, 1), 0);
    EXPECT_EQ(ordinal_digits_format(1, buf, 0), 0);
    EXPECT_EQ(ordinal_digits_format_w(1, wbuf, 0), 0);
    EXPECT_EQ(buf[0], 'Z');
    // A null buffer is refused even when the size claims that there is room.
    EXPECT_EQ(ordinal_words_format(1, nullptr, 10), 0);
    // One byte holds just the terminator, so the text is empty but valid, unlike with size 0,
    // where the buffer is left as it was.
    EXPECT_EQ(ordinal_words_format(1, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);
}

} // namespace
