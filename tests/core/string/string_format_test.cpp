/*
 * Checks how String turns formatted arguments and numbers into text, and how it reads numbers back
 * out of text. Narrow and wide helpers build a String from a literal, a method changes or parses
 * it, and the result is compared as a standard string. Many cases sit in tables whose loops build
 * a fresh String per row, and the parsing tables run the same input through the wide methods by
 * widening the ASCII text. The random seed and the reallocation hook live outside any String, so
 * the tests that use them set them explicitly, and the hook has to be cleared again.
 */
#include "core/string/kx_string.h"

#include "core/numbers/kx_numeric.h"
#include "platform/runtime/pf_alloc.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// Copies by length, not up to a terminator, so stray or missing characters at the end show up in a
// comparison. A String without a buffer reads as empty text.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
using test_world::ustr;

String make(const char* s)
{
    String out;
    out.set(s, static_cast<int>(std::char_traits<char>::length(s)));
    return out;
}

String make_w(const char16_t* s)
{
    String out;
    // The count passed here is in UTF-16 units, while the length field counts bytes: 65535 wide
    // characters give a length of 131070 in the limit test below.
    out.set_w(s, static_cast<int>(std::char_traits<char16_t>::length(s)));
    return out;
}

// Packs its variable arguments into a va_list so that the vformat forms can be tested with
// ordinary calls. The list is consumed by exactly one of the two calls, since a va_list cannot be
// reused after a callee has read it.
bool via_vformat(String& s, bool append, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = append ? s.append_vformat(fmt, args) : s.vformat(fmt, args);
    va_end(args);
    return added;
}

bool via_vformat_w(String& s, bool append, const char16_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const bool added = append ? s.append_vformat_w(fmt, args) : s.vformat_w(fmt, args);
    va_end(args);
    return added;
}

// ---------------------------------------------------------------------------
// printf into a String

TEST(StringFormat, EmptyingAndAppendingForms)
{
    String s = make("old");
    // The value needs more than 32 bits, so a conversion that ignored the I64 size would print
    // something else.
    EXPECT_TRUE(s.format("%s=%I64d", "n", static_cast<long long>(-9000000000)));
    EXPECT_EQ(text(s), "n=-9000000000");
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; the tie goes to the even
    // digit, giving 2.2, which is then zero-filled to five characters.
    EXPECT_TRUE(s.append_format("|%05.1f", 2.25));
    EXPECT_EQ(text(s), "n=-9000000000|002.2");
    EXPECT_TRUE(via_vformat(s, true, "|%x", 255));
    EXPECT_EQ(text(s), "n=-9000000000|002.2|ff");
    EXPECT_TRUE(via_vformat(s, false, "%c%c", 'a', 'b'));
    EXPECT_EQ(text(s), "ab");

    // Nothing formatted: the emptying forms leave the String empty, the
    // append forms leave it as it was; both say false. An invalid format
    // counts as nothing.
    static const char* const nothing[] = {"", "%s", "%n", "%y", nullptr};
    // The extra empty argument gives "%s" something valid to print that adds no characters; the
    // other formats have no use for it.
    for (const char* f : nothing) {
        SCOPED_TRACE(f ? f : "(null)");
        String a = make("keep");
        EXPECT_FALSE(a.append_format(f, ""));
        EXPECT_EQ(text(a), "keep");
        EXPECT_FALSE(via_vformat(a, true, f, ""));
        EXPECT_EQ(text(a), "keep");
        EXPECT_FALSE(a.format(f, ""));
        EXPECT_EQ(a.length, 0);
        // A new String is needed because the previous call already emptied the first one, which
        // would hide whether vformat empties it too.
        String b = make("keep");
        EXPECT_FALSE(via_vformat(b, false, f, ""));
        EXPECT_EQ(b.length, 0);
    }
}

TEST(StringFormat, WideForms)
{
    String s = make_w(u"old");
    // In a wide format %s takes UTF-16 text and %S takes narrow text. The narrow byte 0x80 comes
    // out as the euro sign, as in Windows-1252.
    EXPECT_TRUE(s.format_w(u"%s-%d-%S", u"\u20AC", 5, "\x80"));
    EXPECT_TRUE(ustr(s) == u"\u20AC-5-\u20AC");
    EXPECT_TRUE(s.append_format_w(u"%c", u'x'));
    EXPECT_TRUE(via_vformat_w(s, true, u"%I64u", UINT64_MAX));
    EXPECT_TRUE(ustr(s) == u"\u20AC-5-\u20ACx18446744073709551615");
    EXPECT_TRUE(via_vformat_w(s, false, u"%.2s", u"abc"));
    EXPECT_TRUE(ustr(s) == u"ab");
    EXPECT_FALSE(s.append_format_w(u"%s", u""));
    EXPECT_TRUE(ustr(s) == u"ab");
    EXPECT_FALSE(s.format_w(u"%n", nullptr));
    EXPECT_EQ(s.length, 0);
    EXPECT_FALSE(via_vformat_w(s, false, nullptr));
}

TEST(StringFormat, OneCallHoldsAtMost65535Characters)
{
    const std::string exact(65535, 'e');
    String s;
    EXPECT_TRUE(s.format("%s", exact.c_str()));
    EXPECT_EQ(s.length, 65535);
    EXPECT_EQ(text(s), exact);
    EXPECT_TRUE(s.append_format("%s", exact.c_str())); // each call has its own limit
    EXPECT_EQ(s.length, 2 * 65535);
    // 65535 characters plus the five digits would be 65540; the digits are dropped and the call
    // still returns true.
    EXPECT_TRUE(s.format("%s%d", exact.c_str(), 12345)); // cut, never overrun
    EXPECT_EQ(s.length, 65535);
    // Here the padding alone passes the limit, so a width has to be bounded just like argument
    // text.
    EXPECT_TRUE(s.format("%70000d", 1));
    EXPECT_EQ(s.length, 65535);

    const std::u16string wide_exact(65535, u'w');
    String w;
    EXPECT_TRUE(w.format_w(u"%s", wide_exact.c_str()));
    EXPECT_EQ(w.length, 2 * 65535);
    // The leading x makes 65536 characters, so the last w is lost. Index 65534 is the final one
    // kept and still holds a w.
    EXPECT_TRUE(w.format_w(u"x%s", wide_exact.c_str()));
    EXPECT_EQ(w.length, 2 * 65535);
    EXPECT_EQ(w.data_w()[65534], u'w');
}

TEST(StringFormat, ArgumentsMayPointIntoTheStringItself)
{
    String s = make("abc");
    // The result has eight characters against the old three, and both arguments point into the old
    // text. The output must therefore be complete before the old buffer is overwritten or
    // released.
    EXPECT_TRUE(s.format("[%s|%s]", s.data, s.data + 1));
    EXPECT_EQ(text(s), "[abc|bc]");
    EXPECT_TRUE(s.append_format("%s", s.data));
    EXPECT_EQ(text(s), "[abc|bc][abc|bc]");
    String w = make_w(u"xy");
    EXPECT_TRUE(w.format_w(u"%s%s", w.data_w(), w.data_w()));
    EXPECT_TRUE(ustr(w) == u"xyxy");
}

TEST(StringFormat, PrependFormat)
{
    String s = make("tail");
    s.prepend_format("%d-%s:", 7, "head");
    EXPECT_EQ(text(s), "7-head:tail");
    // Empty output leaves the existing text untouched.
    s.prepend_format("%s", "");
    EXPECT_EQ(text(s), "7-head:tail");
    String e;
    e.prepend_format("%I64X", static_cast<long long>(0xABC));
    EXPECT_EQ(text(e), "ABC");
}

// ---------------------------------------------------------------------------
// Filling to a width

TEST(StringFormat, Padding)
{
    // Flag 4 puts the fill on the left, and flag 2 cuts text that is longer than the width.
    // Without flag 2 long text stays whole, so "abcdef" at width 3 is unchanged; with it the
    // result is "abc". A negative width cuts like zero and leaves nothing.
    static const struct {
        const char* s;
        int width;
        char fill;
        int flags;
        const char* expected;
    } rows[] = {
        {"abc", 6, '*', 0, "abc***"},    {"abc", 6, '*', 4, "***abc"}, {"abcdef", 3, '*', 0, "abcdef"},
        {"abcdef", 3, '*', 2, "abc"},    {"ab", 5, '0', 2 | 4, "000ab"}, {"", 2, 'x', 0, "xx"},
        {"abc", 3, '*', 2, "abc"},       {"abc", -1, '*', 0, "abc"},   {"abc", -1, '*', 2, ""},
        {"abc", 0, '*', 2, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.s << " " << r.width << " " << r.flags);
        String s = make(r.s);
        s.pad(r.width, r.fill, r.flags);
        EXPECT_EQ(text(s), r.expected);
    }

    String s = make("ab");
    s.pad_to_width(5);
    EXPECT_EQ(text(s), "ab   ");
    s.pad_to_width(2);
    EXPECT_EQ(text(s), "ab   ");

    String w = make_w(u"12");
    // The width counts characters, not bytes: "12" takes four bytes but still gains three zeros.
    w.pad_left_zeros_w(5);
    EXPECT_TRUE(ustr(w) == u"00012");
    w.pad_left_zeros_w(3);
    EXPECT_TRUE(ustr(w) == u"00012");
    String e;
    e.pad_left_zeros_w(2);
    EXPECT_TRUE(ustr(e) == u"00");

    // Trailing zeros are overwritten with spaces, so the length stays the same and the return
    // value is the number replaced. The scan stops at the first other character from the end,
    // which is why "120a" keeps its zero.
    static const struct {
        const char* s;
        int count;
        const char* expected;
    } zeros[] = {{"1200", 2, "12  "}, {"120a", 0, "120a"}, {"000", 3, "   "}, {"", 0, ""}, {"1.500", 2, "1.5  "}};
    for (const auto& r : zeros) {
        SCOPED_TRACE(r.s);
        String z = make(r.s);
        EXPECT_EQ(z.blank_trailing_zero_digits(), r.count);
        EXPECT_EQ(text(z), r.expected);
    }
}

// ---------------------------------------------------------------------------
// Numbers to text

TEST(StringFormat, IntegersAsText)
{
    static const struct {
        int v;
        const char* expected;
    } ints[] = {{0, "0"}, {-1, "-1"}, {42, "42"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& r : ints) {
        SCOPED_TRACE(r.v);
        String s = make("old text");
        s.set_int(r.v);
        EXPECT_EQ(text(s), r.expected);
        String w;
        w.set_int_w(r.v);
        EXPECT_EQ(ustr(w), std::u16string(r.expected, r.expected + std::char_traits<char>::length(r.expected)));
    }

    // The digit count is a minimum, never a limit: 0xABC with 2 still prints three digits. It may
    // exceed the sixteen digits of a 64-bit value, as 17 adds one leading zero, and a negative
    // count asks for no padding.
    static const struct {
        uint64_t v;
        int min_digits;
        const char* expected;
    } hex[] = {{0, 4, "0000"},
               {0x1F, 0, "1F"},
               {0, 0, "0"},
               {0xABC, 2, "ABC"},
               {UINT64_MAX, 0, "FFFFFFFFFFFFFFFF"},
               {0x8000000000000000ULL, 17, "08000000000000000"},
               {1, 20, "00000000000000000001"},
               {0xBEEF, -3, "BEEF"}};
    for (const auto& r : hex) {
        SCOPED_TRACE(r.expected);
        String s = make("x");
        s.set_hex(r.v, r.min_digits);
        EXPECT_EQ(text(s), r.expected);
    }
}

TEST(StringFormat, RandomDigits)
{
    random_seed_set(7);
    String s = make("abc");
    EXPECT_EQ(s.set_random_digits8(), 8);
    // Stops the test on a wrong length, because the loop below reads eight characters directly.
    ASSERT_EQ(s.length, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(s.data[i] >= '0' && s.data[i] <= '9') << s.data[i];
    // Seeding again with the same value must replay the same digits.
    random_seed_set(7);
    String again;
    again.set_random_digits8();
    EXPECT_EQ(text(again), text(s));
}

void* always_fail(void*, size_t) { return nullptr; }

TEST(StringFormat, RandomDigitsWithoutMemoryLeaveTheText)
{
    String s;
    std::memcpy(s.set_length_exact(3), "abc", 3); // no room for eight
    // Installed only after the three-character buffer exists, so that just the growth to eight
    // characters fails.
    pf_realloc_hook_set(always_fail);
    const int n = s.set_random_digits8();
    // Cleared before the checks, so that neither they nor later tests run with failing
    // reallocation.
    pf_realloc_hook_set(nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(text(s), "abc");
}

TEST(StringFormat, NumericPictures)
{
    // The number before the separator is the width of the integer part alone: "5.2" gives five
    // places, the point and two decimals, eight characters in all. A leading 0 fills with zeros.
    // One comma groups thousands but leaves a four-digit 1234 whole, while two commas group that
    // as well. Group commas come on top of the width, so "9," turns seven digits into two spaces
    // plus "1,234,567".
    static const struct {
        const char* picture;
        double v;
        const char* expected;
    } rows[] = {
        {"5.2", 3.14159, "    3.14"},
        {"05", 42, "00042"},
        {".2", 0.5, "0.50"},
        {"08,2", 1234.5, "00,001,234.50"},
        {"4,", 1234, "1234"},
        {"4,,", 1234, "1,234"},
        {"4,", 12345, "12,345"},
        {"6.1", -12345.67, "-12345.7"},
        {"6,1", -12345.67, "-12,345.7"},
        {"9,", 1234567, "  1,234,567"},
        {"3,,2", 1234567.891, "1,234,567.89"},
        {"", 2.4, "2"},
        {nullptr, 7, "7"},
        {"2,", -123, "-123"},
        {"0", 5.6, "6"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.picture ? r.picture : "(null)");
        String s = make("old");
        s.format_number_picture(r.picture, r.v);
        EXPECT_EQ(text(s), r.expected);
    }
}

// ---------------------------------------------------------------------------
// Text to numbers

TEST(StringFormat, WholeTextConversions)
{
    // Reading starts at the first character, so a leading space gives 0, and it stops at the first
    // character that does not fit. The int result keeps the low 32 bits: 99999999999 less 23 times
    // 4294967296 is 1215752191. The unsigned form yields 0 for text starting with either sign.
    static const struct {
        const char* s;
        int i;
        int64_t i64;
        uint64_t u64;
        double d;
    } rows[] = {
        {"42", 42, 42, 42, 42},
        {"-7x", -7, -7, 0, -7},
        {" 5", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"+3.75", 3, 3, 0, 3.75},
        {"-.25", 0, 0, 0, -0.25},
        {"99999999999", 1215752191, 99999999999LL, 99999999999ULL, 99999999999.0},
        {"-9223372036854775808", 0, INT64_MIN, 0, -9223372036854775808.0},
        {"18446744073709551615", -1, -1, UINT64_MAX, 18446744073709551615.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        const String s = make(r.s);
        EXPECT_EQ(s.to_int(), r.i);
        EXPECT_EQ(s.to_int64(), r.i64);
        EXPECT_EQ(s.to_uint64(), r.u64);
        EXPECT_DOUBLE_EQ(s.to_double(), r.d);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        EXPECT_EQ(make_w(w.c_str()).to_int_w(), r.i);
    }
    const String empty;
    EXPECT_EQ(empty.to_int(), 0);
    EXPECT_EQ(empty.to_int_w(), 0);
    EXPECT_EQ(empty.to_double(), 0);
}

TEST(StringFormat, NumbersFoundInText)
{
    // Unlike the whole-text conversions, these search forward from the start index and skip commas
    // between digits. The integer and decimal readers differ: "- 1,234.5" gives 0 for the integer,
    // but the decimal one accepts the space after the sign. A negative start acts as 0, and one
    // past the end finds nothing.
    static const struct {
        const char* s;
        int start;
        int number;
        double decimal;
    } rows[] = {
        {"x 1,234,567 y", 0, 1234567, 1234567},
        {"abc", 0, 0, 0},
        {"a-5 b7", 0, -5, -5},
        {"a-5 b7", 3, 7, 7},
        {"v.5", 0, 0, 0.5},
        {"total: - 1,234.5", 0, 0, -1234.5},
        {"total: -1,234.5", 0, -1234, -1234.5},
        {"1,2,", 0, 12, 12},
        {"12", 5, 0, 0},
        {"12", -3, 12, 12},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.s << " @" << r.start);
        const String s = make(r.s);
        EXPECT_EQ(s.number_at(r.start), r.number);
        EXPECT_EQ(s.parse_number_at(r.start), r.decimal);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        EXPECT_EQ(make_w(w.c_str()).parse_number_at_w(r.start), r.decimal);
        // These calls take no start index, so they can only be compared with rows that begin at 0.
        if (r.start == 0) {
            EXPECT_EQ(make_w(w.c_str()).number_at_w(), r.number);
            EXPECT_EQ(s.first_number(), r.decimal);
            EXPECT_EQ(s.int64_at(), r.number);
        }
    }
    EXPECT_EQ(make("id 12,345,678,901").int64_at(), 12345678901LL);
    EXPECT_EQ(String().number_at(0), 0);
    EXPECT_EQ(String().number_at_w(), 0);
    EXPECT_EQ(String().first_number(), 0);
}

TEST(StringFormat, ReadingAtAnIndex)
{
    // parse_int_at
    static const struct {
        const char* s;
        int index;
        // INT_MIN marks an index outside the text, including one equal to the length. A position
        // inside the text that holds no number gives 0 instead.
        int value;
        // The index moves past whatever was consumed, even a lone sign: "-" gives 0 and ends at 1.
        // For "4294967297" all ten digits are consumed, though the value wraps to 1.
        int after;
    } ints[] = {
        {"ab-12x", 2, -12, 5}, {"ab-12x", 3, 12, 5}, {"ab-12x", 6, INT_MIN, 6}, {"ab-12x", -1, INT_MIN, -1},
        {"ab-12x", 0, 0, 0},   {"-", 0, 0, 1},       {"+7", 0, 7, 2},          {"4294967297", 0, 1, 10},
        {"", 0, INT_MIN, 0},
    };
    for (const auto& r : ints) {
        SCOPED_TRACE(testing::Message() << r.s << " @" << r.index);
        int i = r.index;
        EXPECT_EQ(make(r.s).parse_int_at(&i), r.value);
        EXPECT_EQ(i, r.after);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        // The narrow call has advanced the index, so it is reset before the wide one.
        i = r.index;
        EXPECT_EQ(make_w(w.c_str()).parse_int_at_w(&i), r.value);
        EXPECT_EQ(i, r.after);
    }
    // Without an index pointer, parsing starts at the beginning.
    EXPECT_EQ(make("-31").parse_int_at(nullptr), -31);

    // parse_double_at
    static const struct {
        const char* s;
        int index;
        // -1.7e308 plays the part INT_MIN has for integers. Exponents are not read, so "1e5" stops
        // at index 1, and a second point ends the number, while a trailing point as in "a7." is
        // consumed.
        double value;
        int after;
    } doubles[] = {
        {"-.5", 0, -0.5, 3},   {"+", 0, 0, 1},          {"12.5.3", 0, 12.5, 4}, {"x", 1, -1.7e308, 1},
        {"x", -2, -1.7e308, -2}, {"a7.", 1, 7, 3},      {"1e5", 0, 1, 1},       {"0.125", 0, 0.125, 5},
    };
    for (const auto& r : doubles) {
        SCOPED_TRACE(testing::Message() << r.s << " @" << r.index);
        int i = r.index;
        EXPECT_EQ(make(r.s).parse_double_at(&i), r.value);
        EXPECT_EQ(i, r.after);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        i = r.index;
        EXPECT_EQ(make_w(w.c_str()).parse_double_at_w(&i), r.value);
        EXPECT_EQ(i, r.after);
    }
    EXPECT_EQ(make("2.5").parse_double_at(nullptr), 2.5);

    // parse_hex_at
    static const struct {
        const char* s;
        int index;
        // An index out of range gives 0 here, the same as text without hex digits; in both cases
        // the index does not move. Nine F digits are all consumed, but only the low 32 bits
        // remain.
        uint32_t value;
        int after;
    } hex[] = {
        {"0x1Fg", 2, 0x1F, 4}, {"zz", 0, 0, 0}, {"FFFFFFFFF", 0, 0xFFFFFFFF, 9}, {"aB", 2, 0, 2}, {"aB", -1, 0, -1}, {"12345678", 0, 0x12345678, 8},
    };
    for (const auto& r : hex) {
        SCOPED_TRACE(testing::Message() << r.s << " @" << r.index);
        int i = r.index;
        EXPECT_EQ(make(r.s).parse_hex_at(&i), r.value);
        EXPECT_EQ(i, r.after);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        i = r.index;
        EXPECT_EQ(make_w(w.c_str()).parse_hex_at_w(&i), r.value);
        EXPECT_EQ(i, r.after);
    }
    EXPECT_EQ(make("ff").parse_hex_at(nullptr), 0xFFu);
}

TEST(StringFormat, ByteSizes)
{
    // Units are powers of 1024 in any letter case, so "1.5mb" is 1.5 times 1048576. Both letters
    // must stand together: "7 k" and "2 k b" count as plain bytes. Blank text gives -1.7e308,
    // whereas text without a number gives 0.
    static const struct {
        const char* s;
        double bytes;
    } rows[] = {
        {"  2 Gb", 2147483648.0}, {"abc", 0},           {"", -1.7e308},      {"   ", -1.7e308},
        {"10 KB", 10240},         {"1.5mb", 1572864},   {"7 k", 7},          {"1tb", 1099511627776.0},
        {"3 kB", 3072},           {"-1kb", -1024},      {"\r\n\t4\tMB", 4194304}, {"5 bytes", 5},
        {"2 k b", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(make(r.s).parse_byte_size(), r.bytes);
        std::u16string w(r.s, r.s + std::char_traits<char>::length(r.s));
        EXPECT_EQ(make_w(w.c_str()).parse_byte_size_w(), r.bytes);
    }
    EXPECT_EQ(make_w(u"6 \uFF4Bb").parse_byte_size_w(), 6); // a full-width k is no unit
}

TEST(StringFormat, TakeNumber)
{
    // Everything up to the end of the number is removed, including the text in front of it; when
    // none is found, INT_MIN comes back and the text stays. A sign or point can count as a number
    // of value 0: "--3" loses only its first minus, and "a.5" keeps ".5". Large values wrap to 32
    // bits, so 9999999999 becomes 1410065407.
    static const struct {
        const char* s;
        int value;
        const char* rest;
    } rows[] = {
        {"abc -42 def", -42, " def"}, {"none", INT_MIN, "none"}, {"12", 12, ""},          {"x+7y", 7, "y"},
        {"a.5", 0, ".5"},            {"", INT_MIN, ""},          {"--3", 0, "-3"},        {"9999999999z", 1410065407, "z"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        String s = make(r.s);
        EXPECT_EQ(s.take_number(), r.value);
        EXPECT_EQ(text(s), r.rest);
    }
}

} // namespace
