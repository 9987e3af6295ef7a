/*
 * Checks how numbers, yes/no words, version texts and postal addresses are read from narrow and
 * UTF-16 text. Most tests walk a table and send each row through the related functions, so that
 * the forms which advance a pointer or an index, those which only return a value and the wide ones
 * are held to the same result. The advancing forms are also checked for how much text they
 * consumed, which callers need to go on reading. Null input is tried separately, since it cannot
 * be widened or measured like the table rows.
 */
#include "core/numbers/kx_number_parse.h"

#include "core/containers/kx_vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace kx;

namespace {

// A String without text has a null data pointer, which std::string must not be given. Otherwise
// the stored length decides, not a terminator.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

// Turns each char into one UTF-16 unit without decoding, which is right only for ASCII, as in the
// tables here.
std::u16string widen(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

String make(const char* s)
{
    String out;
    out.set(s, static_cast<int>(std::char_traits<char>::length(s)));
    return out;
}

String make_w(const char16_t* s)
{
    String out;
    // The length is in UTF-16 units, not bytes.
    out.set_w(s, static_cast<int>(std::char_traits<char16_t>::length(s)));
    return out;
}

// ---------------------------------------------------------------------------
// Integers

TEST(NumberParse, IntegersWithFlags)
{
    static const struct {
        const char* s;
        // Bits, as the rows show them: 1 skips white space in front, 2 behind; 4 takes no sign; 8
        // returns INT32_MIN when there is no digit; 16 also steps over one comma after the number;
        // 32 allows single commas between digits.
        uint32_t flags;
        // Too large a number wraps: 18446744073709551617 is 2^64 + 1 and reads as 1.
        int64_t value; // as the 64-bit parser reads it
        // Counts all the text passed over, not just digits: in the first row two blanks, three
        // characters of number and two blanks make 7. A sign is consumed even when no digit
        // follows, but a comma with no digit after it is left, so "12," consumes 2.
        int consumed;
    } rows[] = {
        {"  -42  x", 1 | 2, -42, 7},
        {"  -42  x", 1 | 2 | 4, 0, 2},
        {"  -42  x", 0, 0, 0},
        {"1,234,567", 32, 1234567, 9},
        {"1,234,567", 0, 1, 1},
        {"1,,2", 32, 1, 1},
        {",5", 32, 0, 0},
        {"12,", 32, 12, 2},
        {"abc", 8, INT32_MIN, 0},
        {"-x", 8, INT32_MIN, 1},
        {"-x", 4 | 8, INT32_MIN, 0},
        {"-", 0, 0, 1},
        {"+5", 0, 5, 2},
        {"12, 13", 16 | 2, 12, 4},
        {"12 , 13", 16 | 2, 12, 5},
        {"12 ,13", 16, 12, 2},
        {"12,13", 16, 12, 3},
        {"7\r\n\t", 2, 7, 4},
        {"\t\r\n 9", 1, 9, 5},
        {"2147483648", 0, 2147483648LL, 10},
        {"-2147483649", 0, -2147483649LL, 11},
        {"9223372036854775807", 0, INT64_MAX, 19},
        {"-9223372036854775808", 0, INT64_MIN, 20},
        {"18446744073709551617", 0, 1, 20},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.s << " flags " << r.flags);
        const char* p = r.s;
        // The 32-bit parsers are expected to give the low half of the 64-bit value. 2147483648
        // becomes INT32_MIN, and -2147483649 becomes 2147483647.
        EXPECT_EQ(text_parse_int(p, r.flags), static_cast<int>(static_cast<uint32_t>(r.value)));
        EXPECT_EQ(p - r.s, r.consumed);
        // The parser moved p, so it has to go back to the start for the next call.
        p = r.s;
        EXPECT_EQ(text_parse_int64(p, r.flags), r.value);
        EXPECT_EQ(p - r.s, r.consumed);
        const std::u16string w = widen(r.s);
        const char16_t* q = w.c_str();
        EXPECT_EQ(wtext_parse_int(q, r.flags), static_cast<int>(static_cast<uint32_t>(r.value)));
        EXPECT_EQ(q - w.c_str(), r.consumed);
        // The text_to forms return the value alone and leave no trace of where the number ended.
        EXPECT_EQ(text_to_int(r.s, r.flags), static_cast<int>(static_cast<uint32_t>(r.value)));
        EXPECT_EQ(wtext_to_int(w.c_str(), r.flags), static_cast<int>(static_cast<uint32_t>(r.value)));
        EXPECT_EQ(text_to_int64(r.s, r.flags), r.value);
    }

    // The parse functions change the pointer they are given, so they need a variable and cannot
    // take a bare nullptr.
    const char* null_text = nullptr;
    EXPECT_EQ(text_parse_int(null_text, 8), INT32_MIN);
    EXPECT_EQ(text_parse_int(null_text, 0), 0);
    // The 64-bit parser uses the same 32-bit marker for a missing number, not INT64_MIN.
    EXPECT_EQ(text_parse_int64(null_text, 8), INT32_MIN);
    EXPECT_EQ(text_to_int(nullptr, 0), 0);
    EXPECT_EQ(wtext_to_int(nullptr, 8), INT32_MIN);
}

TEST(NumberParse, IntegerVariants)
{
    int i = 1;
    // Reading starts at index 1 and leaves i at 3, on the b.
    EXPECT_EQ(text_parse_int_at("a12b", i), 12);
    EXPECT_EQ(i, 3);
    i = 0;
    EXPECT_EQ(text_parse_int_at("a12b", i), 0); // no digit: stays
    EXPECT_EQ(i, 0);
    // A negative index is refused and left as it is, so no character before the text is read.
    i = -1;
    EXPECT_EQ(text_parse_int_at("12", i), 0);
    EXPECT_EQ(i, -1);
    i = 0;
    EXPECT_EQ(text_parse_int_at(nullptr, i), 0);
    EXPECT_EQ(i, 0);

    static const struct {
        // This form takes a minus sign but skips no blanks: " 12" stops at once and gives 0. Text
        // after the digits is ignored.
        const char* s;
        int64_t value;
    } plain[] = {{"-12", -12}, {" 12", 0}, {"12x", 12}, {"+0", 0}, {"-9223372036854775808", INT64_MIN}, {"", 0}};
    for (const auto& r : plain) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(text_to_int64_plain(r.s), r.value);
    }
    EXPECT_EQ(text_to_int64_plain(nullptr), 0);

    // The C library's conversion, at the limits of Windows' 32-bit long.
    static const struct {
        const char* s;
        int value;
    } longs[] = {{" -12abc", -12}, {"\t+7", 7}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"x1", 0}, {"0x10", 0}};
    for (const auto& r : longs) {
        SCOPED_TRACE(r.s);
        // Here a number that is too large stops at the limit, while text_parse_int wraps. Base ten
        // is fixed, so "0x10" ends at the x and gives 0.
        EXPECT_EQ(cstr_to_long(r.s), r.value);
    }
    EXPECT_EQ(cstr_to_long(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Decimal numbers

TEST(NumberParse, DecimalsWithFlags)
{
    static const struct {
        const char* s;
        // The bits mean the same as for integers. Bit 64 adds blanks between the sign and the
        // digits, but not a tab: "-\t5" ends after the sign.
        uint32_t flags;
        // There is no exponent: "2e3" gives 2 and leaves "e3". With bit 8 a text without a number
        // gives -1.7e308, yet "-." gives 0, because the point already counts as part of a number.
        double value;
        int consumed;
    } rows[] = {
        {"-3.25", 0, -3.25, 5},
        {".5", 0, 0.5, 2},
        {"2e3", 0, 2, 1},
        {".", 0, 0, 1},
        {"abc", 0, 0, 0},
        {"abc", 8, -1.7e308, 0},
        {"-.", 8, 0, 2},
        {"- 5", 64, -5, 3},
        {"- 5", 0, 0, 1},
        {"-\t5", 64, 0, 1},
        {"1,234.5", 32, 1234.5, 7},
        {"1,234.5", 0, 1, 1},
        {"  7  x", 1 | 2, 7, 5},
        {"+", 0, 0, 1},
        {"-1", 4, 0, 0},
        {"12.", 0, 12, 3},
        {"0.125", 0, 0.125, 5},
        {"5.", 2, 5, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.s << " flags " << r.flags);
        const char* p = r.s;
        // Exact comparison works because the expected numbers, such as 3.25 and 0.125, have an
        // exact binary form. The marker -1.7e308 has to be the very same constant.
        EXPECT_EQ(text_parse_double(p, r.flags), r.value);
        EXPECT_EQ(p - r.s, r.consumed);
        const std::u16string w = widen(r.s);
        const char16_t* q = w.c_str();
        EXPECT_EQ(wtext_parse_double(q, r.flags), r.value);
        EXPECT_EQ(q - w.c_str(), r.consumed);
        EXPECT_EQ(text_to_double(r.s, r.flags), r.value);
        EXPECT_EQ(wtext_to_double(w.c_str(), r.flags), r.value);
    }
    EXPECT_EQ(text_to_double(nullptr, 8), -1.7e308);
    EXPECT_EQ(wtext_to_double(nullptr, 0), 0);
}

// ---------------------------------------------------------------------------
// Hexadecimal and octal

TEST(NumberParse, HexadecimalAndOctal)
{
    static const struct {
        const char* s;
        // Only the last eight digits survive: "123456789" gives 0x23456789, though all nine are
        // consumed. A "0x" prefix is not understood, so "0x12" stops after the 0.
        uint32_t value;
        int consumed;
    } hex[] = {{"1aF", 0x1AF, 3}, {"g1", 0, 0}, {"FFFFFFFFF", 0xFFFFFFFF, 9}, {"123456789", 0x23456789, 9}, {"0x12", 0, 1}, {"", 0, 0}};
    for (const auto& r : hex) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(hex_to_int(r.s), r.value);
        const char* p = r.s;
        EXPECT_EQ(text_parse_hex(p), r.value);
        EXPECT_EQ(p - r.s, r.consumed);
    }
    EXPECT_EQ(hex_to_int(nullptr), 0u);
    const char* null_text = nullptr;
    EXPECT_EQ(text_parse_hex(null_text), 0u);
    int i = 2;
    // The caller steps over the prefix by starting at 2. The z ends the number, leaving i at 6.
    EXPECT_EQ(text_parse_hex_at("0xbeefz", i), 0xBEEFu);
    EXPECT_EQ(i, 6);
    i = -1;
    EXPECT_EQ(text_parse_hex_at("ab", i), 0u);
    EXPECT_EQ(i, -1);

    EXPECT_EQ(octal_to_int("777"), 511u);
    // The leading 0 has no effect and the 8 is no octal digit, so only 17 is read: 1 * 8 + 7 = 15.
    EXPECT_EQ(octal_to_int("0178"), 15u);
    EXPECT_EQ(octal_to_int("9"), 0u);
    EXPECT_EQ(octal_to_int(nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Yes and no

TEST(NumberParse, YesAndNo)
{
    static const struct {
        const char* s;
        // False needs the whole trimmed text to be empty, 0, n, no, f or false, in either case.
        // Everything else in the table is true, even "00" and "nope", so neither the numeric value
        // nor the first letter decides.
        bool value;
    } rows[] = {
        {"No", false}, {"FALSE", false}, {"0", false}, {"", false}, {" \t\r\n", false}, {"  n  ", false},
        {"f", false},  {"yes", true},    {"1", true},  {"2", true}, {"00", true},      {"nope", true},
        {"no way", true}, {"-", true},   {" F\r\n", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(string_to_bool(make(r.s)), r.value);
        EXPECT_EQ(string_to_bool_w(make_w(widen(r.s).c_str())), r.value);
    }
    EXPECT_FALSE(string_to_bool(String()));
    EXPECT_FALSE(string_to_bool_w(String()));
    EXPECT_FALSE(string_to_bool_w(make_w(u"NO")));
    EXPECT_TRUE(string_to_bool_w(make_w(u"N\u00D8"))); // folding makes no O of U+00D8
    EXPECT_FALSE(string_to_bool_w(make_w(u" fAlSe ")));
}

// ---------------------------------------------------------------------------
// Versions

TEST(NumberParse, VersionSplit)
{
    static const struct {
        const char* s;
        // Leading zeros are lost, so "3.01" gives 3 and 1. A point at the start adds a 0 before
        // it, but the empty part in "1..2" adds nothing.
        std::vector<int> numbers;
        // The last letter wins: "1.2 beta" gives a, and "v1.2.3b" gives b, not v. Zero means that
        // there was none.
        char letter;
    } rows[] = {
        {"v1.2.3b", {1, 2, 3}, 'b'},
        {".5", {0, 5}, 0},
        {"10a5", {10, 5}, 'a'},
        {"1.2 beta", {1, 2}, 'a'},
        {"1..2", {1, 2}, 0},
        {"", {}, 0},
        {"7", {7}, 0},
        {"2.0.0", {2, 0, 0}, 0},
        {"3.01", {3, 1}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        Vector<int> numbers;
        numbers.add(99); // replaced, not added to
        // Starts with a wrong letter so that a row without one shows that it is cleared.
        char letter = 'z';
        version_split(r.s, numbers, letter);
        std::vector<int> got;
        for (int i = 0; i < numbers.count; ++i)
            got.push_back(*numbers.get(i));
        EXPECT_EQ(got, r.numbers);
        EXPECT_EQ(letter, r.letter);
    }
    Vector<int> numbers;
    char letter = 'z';
    // Null behaves like an empty text: both outputs are reset, not left alone.
    version_split(nullptr, numbers, letter);
    EXPECT_EQ(numbers.count, 0);
    EXPECT_EQ(letter, 0);
}

// The comparison returns a difference of any size, so only its direction can be held against the
// table.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(NumberParse, VersionOrder)
{
    static const struct {
        const char* a;
        const char* b;
        // Parts compare as numbers, so 1.10 comes after 1.9 and 3.1 equals 3.01. If one list is
        // the start of the other, the longer is greater, even when the rest is zero as in 2.0.0. A
        // letter decides between equal numbers, and having one beats having none.
        int order;
    } rows[] = {
        {"1.10", "1.9", 1},  {"1.2", "1.2.1", -1}, {"1.2b", "1.2a", 1}, {"2.0", "2.0.0", -1},
        {"3.1", "3.01", 0},  {"", "", 0},          {"v2", "1.9", 1},    {".5", "0.5", 0},
        {"1.2a", "1.2", 1},  {nullptr, "1", -1},   {"21.0", "21.0", 0}, {"1.2.3.4.5", "1.2.3.4.6", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.a ? r.a : "(null)") << " vs " << r.b);
        EXPECT_EQ(sign(cstr_compare_version(r.a, r.b)), r.order);
        // Swapping the two texts must turn the sign round, or a sort using this function would
        // have no consistent order.
        EXPECT_EQ(sign(cstr_compare_version(r.b, r.a)), -r.order);
    }
    // The result is the difference of the first parts that differ, 5 - 2.
    EXPECT_EQ(cstr_compare_version("1.5", "1.2"), 3);
    // 2147483648 wraps to the smallest int; the difference saturates.
    EXPECT_EQ(cstr_compare_version("2147483647", "2147483648"), INT_MAX);
}

// ---------------------------------------------------------------------------
// Postal addresses

TEST(NumberParse, PostalCodes)
{
    static const struct {
        const char* s;
        int start;
        // Covers the separator too: "M5V 2T6" has 7 characters, "M5V2T6" has 6, and "62704-1234"
        // has 5 + 1 + 4 = 10.
        int length;
        const char* code;
    } rows[] = {
        {"Toronto ON M5V 2T6", 11, 7, "M5V 2T6"},
        {"Toronto ON M5V2T6", 11, 6, "M5V2T6"},
        {"Ottawa ON K1A-0B1", 10, 7, "K1A-0B1"},
        {"Springfield, IL 62704-1234", 16, 10, "62704-1234"},
        {"Boston MA 02116 USA", 10, 5, "02116"},
        {"Street 12 3A4", -1, 0, ""},
        {"no digits", -1, 0, ""},
        {"12345", 0, 5, "12345"},
        {"M5V 2T6", 6, 1, "6"},
        {"", -1, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        // An impossible length, so a match that forgets to store one is noticed. For a text
        // without a code the stored length is not checked, so callers should look at the result
        // first.
        int length = -7;
        EXPECT_EQ(cstr_find_postal_code(r.s, &length), r.start);
        if (r.start >= 0) {
            EXPECT_EQ(length, r.length);
        }
        // The length is optional, and leaving it out must not change the position found.
        EXPECT_EQ(cstr_find_postal_code(r.s, nullptr), r.start);
        EXPECT_EQ(text(address_postal_code(r.s)), r.code);
    }
    EXPECT_EQ(cstr_find_postal_code(nullptr, nullptr), -1);
    EXPECT_EQ(text(address_postal_code(nullptr)), "");
}

TEST(NumberParse, AddressParts)
{
    static const struct {
        const char* s;
        const char* city;
        // The state is the last word before the postal code. "Street 12 3A4" has no code, so its
        // last word is taken. With a single word left, as in "Paris 75001", that word is the city
        // and the state stays empty.
        const char* state;
    } rows[] = {
        {"Springfield, IL 62704-1234", "Springfield", "IL"},
        {"Toronto ON M5V 2T6", "Toronto", "ON"},
        {"  New York ,  NY  10001 ", "New York", "NY"},
        {"Boston MA 02116 USA", "Boston", "MA"},
        {"Salt Lake City, UT 84101", "Salt Lake City", "UT"},
        {"Paris 75001", "Paris", ""},
        {"Boston", "Boston", ""},
        {"", "", ""},
        {"Street 12 3A4", "Street 12", "3A4"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s);
        // The city loses the blanks around it and the comma, but keeps those inside: "  New York ,
        // NY  10001 " gives "New York".
        EXPECT_EQ(text(address_city(r.s)), r.city);
        EXPECT_EQ(text(address_state(r.s)), r.state);
    }
    EXPECT_EQ(text(address_city(nullptr)), "");
    EXPECT_EQ(text(address_state(nullptr)), "");
}

} // namespace
