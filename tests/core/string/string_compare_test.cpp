/*
 * Checks how String compares, tests, searches and counts text, both as bytes and as UTF-16 units.
 * The tests build their texts with s8 or w and hold the results against fixed values; table rows
 * written as bytes go through widen, so that one row can serve both widths. UTF-16 case folding is
 * also checked against ICU, unit by unit. KX_ALL has two uses: as an argument it lifts a limit,
 * and as an expected result it marks a range or a length that does not exist. The tests share no
 * changing state, so their order does not matter.
 */
#include "core/text/kx_char.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <unicode/uchar.h>

using namespace kx;

namespace {

// The size is passed separately, so bytes above 127 and a NUL inside the std::string count as
// text. A literal given as const char* has already ended at its first NUL.
String s8(const std::string& bytes)
{
    String s;
    s.set(bytes.data(), static_cast<int>(bytes.size()));
    return s;
}

// The size counts UTF-16 units, not bytes. The result is the same String type as from s8, so the
// caller must remember to use the _w operations on it.
String w(const std::u16string& units)
{
    String s;
    s.set_w(units.data(), static_cast<int>(units.size()));
    return s;
}

// The same text as UTF-16 units, byte for unit.
std::u16string widen(const std::string& bytes)
{
    std::u16string out;
    // The loop variable must be unsigned: where plain char is signed, byte 0xE9 would widen to
    // 0xFFE9 instead of 0x00E9 and the ordering rows would no longer hold.
    for (unsigned char c : bytes)
        out += static_cast<char16_t>(c);
    return out;
}

// An empty text that owns a buffer.
String empty_with_buffer()
{
    // A default String has no buffer, so the text is first given one byte and then cleared;
    // clear() drops the text but keeps the allocation.
    String s = s8("x");
    s.clear();
    return s;
}

// Reduces a difference of any size to -1, 0 or 1, for operations where only the sign of the result
// is checked.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Runs each pair through every way of asking for the same order, so that the members, the C-string
// forms and the equality tests cannot drift apart.
TEST(StringCompare, OrderingTable)
{
    // The two numbers are the results of comparing a with b, first by exact value and then with
    // A-Z folded to a-z.
    struct Row {
        const char* a;
        const char* b;
        int exact;
        int ignore_case;
    };
    // The two orders can disagree: "abc" against "ABD" is 1 exactly, because 'a' 97 is above 'A'
    // 65, but -1 ignoring case, because c comes before d.
    static const Row rows[] = {
        {"abc", "abcd", -1, -1},
        {"abcd", "abc", 1, 1},
        {"abc", "abc", 0, 0},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"a", "", 1, 1},
        {"ABC", "abc", -1, 0},
        {"abc", "ABD", 1, -1},
        {"_", "a", -1, -1}, // underscore 95 before a 97
        {"_", "A", 1, -1},  // exactly after A 65, ignoring case before a
        {"\xe9", "\xc9", 1, 1}, // only A-Z fold
        {"a\xff", "a\x01", 1, 1}, // unsigned bytes
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " | " + row.b);
        const String a = s8(row.a), b = s8(row.b);
        // Exact comparisons must return precisely -1, 0 or 1, so they are checked without sign();
        // the ignore-case ones may return any value with the right sign.
        EXPECT_EQ(a.compare(b), row.exact);
        EXPECT_EQ(a.compare_cstr_exact(row.b), row.exact);
        EXPECT_EQ(sign(a.compare_i(b)), row.ignore_case);
        EXPECT_EQ(sign(a.compare_cstr_i(row.b)), row.ignore_case);
        // The flag selects exact (true) or ignore-case (false) order, and KX_ALL compares the
        // texts to their ends.
        EXPECT_EQ(a.compare_cstr(row.b, true, KX_ALL), row.exact);
        EXPECT_EQ(sign(a.compare_cstr(row.b, false, KX_ALL)), row.ignore_case);
        EXPECT_EQ(a.compare_case(b, true), row.exact);
        EXPECT_EQ(sign(a.compare_case(b, false)), row.ignore_case);

        // Widening keeps every value, so the exact column also holds for units. The ignore-case
        // column is not used here: UTF-16 folding treats 0xC9 and 0xE9 as the same letter, while
        // the row for them expects 1.
        const String wa = w(widen(row.a)), wb = w(widen(row.b));
        EXPECT_EQ(wa.compare_w(wb), row.exact);
        EXPECT_EQ(wa.compare_cstr_w(widen(row.b).c_str(), KX_ALL), row.exact);
        EXPECT_EQ(a.equals(b), row.exact == 0);
        EXPECT_EQ(a.equals_i(b), row.ignore_case == 0);
        EXPECT_EQ(wa.equals_w(wb), row.exact == 0);
    }
}

// An empty text has two forms, one with a null data pointer and one with a buffer of length 0. No
// comparison may tell them apart, in either direction or width.
TEST(StringCompare, EmptyTextsWithAndWithoutBufferAreEqual)
{
    const String none, held = empty_with_buffer(), text = s8("a");
    // Without this the test could pass for nothing: if clear() released the buffer, both texts
    // would have the same form.
    ASSERT_NE(held.data, nullptr);
    EXPECT_EQ(none.compare(held), 0);
    EXPECT_EQ(held.compare(none), 0);
    EXPECT_EQ(none.compare_i(held), 0);
    EXPECT_EQ(held.compare_w(none), 0);
    EXPECT_EQ(held.compare_i_w(none), 0);
    EXPECT_TRUE(none.equals(held));
    EXPECT_TRUE(held.equals_i_w(none));
    // A null C string counts as an empty text, the same as "".
    EXPECT_TRUE(none.equals_cstr(nullptr));
    EXPECT_TRUE(none.equals_cstr(""));
    // The null pointer decides here, not the count of 5; nothing may be read through it.
    EXPECT_TRUE(none.equals_bytes(nullptr, 5));
    // A text against an empty other sorts after it whether or not the other
    // owns a buffer.
    EXPECT_EQ(text.compare_case(none, true), 1);
    EXPECT_EQ(text.compare_case(held, true), 1);
    EXPECT_EQ(sign(text.compare_case(none, false)), 1);
    EXPECT_EQ(none.compare_case(text, true), -1);
    EXPECT_EQ(none.compare_case(held, false), 0);
}

TEST(StringCompare, LimitedAndRangeComparisons)
{
    const String s = s8("abcdef");
    // Three characters match and the limit stops there; a limit of 4 also takes in 'd' against 'x'
    // and gives -1.
    EXPECT_EQ(s.compare_cstr("abcxyz", true, 3), 0);
    EXPECT_EQ(s.compare_cstr("abcxyz", true, 4), -1);
    EXPECT_EQ(s.compare_cstr("ABCxyz", false, 3), 0);
    // A limit of 0 does not simply mean equal. The three calls show the result by emptiness: -1
    // when the other text has characters, 1 when only the other is empty, 0 when both are.
    EXPECT_EQ(s.compare_cstr("abc", true, 0), -1); // nothing left to compare
    EXPECT_EQ(s.compare_cstr("", true, 0), 1);     // an empty s sorts first
    EXPECT_EQ(String().compare_cstr("", true, 0), 0);

    // pos and n choose a part of s, which is compared as a whole with p.
    struct Row {
        int pos;
        int n;
        const char* p;
        bool exact;
        int expected;
    };
    // KX_ALL as the expected value means that the range was refused: a negative start, a length of
    // 0, or an end past the text, as with 1 + 6 = 7 in a text of six. The last character alone, 5
    // and 1, is still valid.
    static const Row rows[] = {
        {2, 2, "cd", true, 0},      {2, 2, "CD", true, 1},     {2, 2, "CD", false, 0},
        {2, 2, "ce", true, -1},     {0, 6, "abcdef", true, 0},  {1, 6, "bcdefg", true, KX_ALL}, // one past the end
        {0, 0, "", true, KX_ALL},   {-1, 2, "ab", true, KX_ALL}, {6, 1, "x", true, KX_ALL},
        {5, 1, "f", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.pos) + "," + std::to_string(row.n) + " " + row.p);
        EXPECT_EQ(s.compare_range(row.pos, row.n, row.p, row.exact), row.expected);
    }

    // The range 3, 3 is the accented part. It equals its lower-case form, and sorts after "etf"
    // because é is 0xE9 and e is 0x65. From 4 a length of 3 would end at 7, past the six units.
    const String u = w(u"abcÉTÉ");
    EXPECT_EQ(u.compare_range_i_w(3, 3, u"été"), 0);
    EXPECT_EQ(u.compare_range_i_w(3, 3, u"etf"), 1);
    EXPECT_EQ(u.compare_range_i_w(4, 3, u"tés"), KX_ALL);
    EXPECT_EQ(u.compare_range_i_w(0, 0, u""), KX_ALL);
}

TEST(StringCompare, Utf16CountedComparisons)
{
    const String s = w(u"abcd");
    EXPECT_EQ(s.compare_cstr_w(u"abcd", KX_ALL), 0);
    // The limit works as a last index rather than a count: 2 compares three units, "abc" with
    // "abc", while 3 compares a fourth, d against e, and gives -1.
    EXPECT_EQ(s.compare_cstr_w(u"abce", 2), 0); // min(4, n) + 1 units
    EXPECT_EQ(s.compare_cstr_w(u"abce", 3), -1);
    // With a limit of 0 this call gives 1, where compare_cstr in the test above gives -1 for a
    // longer text against "abc"; the two are not interchangeable at that limit.
    EXPECT_EQ(s.compare_cstr_w(u"abc", 0), 1);   // n < 1: s is empty
    EXPECT_EQ(String().compare_cstr_w(u"abc", 0), 0);
    EXPECT_EQ(String().compare_cstr_w(u"abc", KX_ALL), -1);
    EXPECT_EQ(s.compare_cstr_i_w(u"ABCD", KX_ALL), 0);
    EXPECT_EQ(s.compare_units_i_w(u"ABCE", KX_ALL), -1);
    EXPECT_EQ(s.compare_string_i_w(w(u"ABC")), 1);
    EXPECT_EQ(w(u"ABC").compare_i_w(s), -1);

    EXPECT_TRUE(s.equals_cstr_w(u"abcd"));
    EXPECT_FALSE(s.equals_cstr_w(u"abc"));
    // The count bounds the other text, so only "abcd" of "abcdef" takes part and the lengths
    // agree.
    EXPECT_TRUE(s.equals_bytes_w(u"abcdef", 4));
    EXPECT_TRUE(s.equals_units_i_w(u"ABCDxx", 4));
    EXPECT_TRUE(s.equals_cstr_i_w(u"AbCd"));
    EXPECT_FALSE(s.equals_cstr_i_w(u"AbCde"));
    // The list of candidates has no count; the closing nullptr ends it and must be there. A list
    // with nothing before it matches nothing.
    EXPECT_TRUE(s.equals_any_cstr_w(u"x", u"abc", u"abcd", nullptr));
    EXPECT_FALSE(s.equals_any_cstr_w(u"x", u"ABCD", nullptr));
    EXPECT_FALSE(s.equals_any_cstr_w(nullptr));
}

TEST(StringCompare, EightBitEqualityIgnoresOnlyAsciiCase)
{
    EXPECT_TRUE(s8("ABC").equals_i(s8("abc")));
    EXPECT_TRUE(s8("ABC").equals_cstr_i("aBc"));
    // The count is the length of the other text: 3 takes "abc" and matches, 4 takes "abcd" and
    // fails on length.
    EXPECT_TRUE(s8("ABC").equals_bytes_i("abcd", 3));
    EXPECT_FALSE(s8("ABC").equals_bytes_i("abcd", 4));
    EXPECT_FALSE(s8("\xc9").equals_cstr_i("\xe9"));
    EXPECT_TRUE(s8("abc").equals_bytes("abcd", 3));
    EXPECT_FALSE(s8("abc").equals_cstr("abd"));
}

// The UTF-16 ignore-case operations against ICU's simple case folding over
// the whole Basic Multilingual Plane.
TEST(StringCompare, Utf16IgnoreCaseAgreesWithIcuFolding)
{
    // The folding needs these tables, so on a machine without them the test is skipped instead of
    // reporting thousands of false differences.
    if (!pf_unicode_tables_present())
        GTEST_SKIP() << "no C.UTF-8 locale: the Unicode tables are missing";
    int checked = 0;
    // Starts at 1 because a zero unit would end the C string used for the search below. The
    // counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
    for (UChar32 c = 1; c <= 0xFFFF; ++c) {
        // Surrogates are halves of a pair and stand for no character alone, so they have no
        // folding to compare.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const char16_t u = static_cast<char16_t>(c);
        // u_foldCase maps one code point to one code point, so foldings that lengthen the text,
        // such as ß to ss, play no part.
        const char16_t folded = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        // The neighbour in code order, stepping over the surrogates from 0xD7FF to 0xE000 and
        // wrapping from 0xFFFF to 1.
        const UChar32 next_code = c == 0xD7FF ? 0xE000 : c == 0xFFFF ? 1 : c + 1;
        const char16_t next = static_cast<char16_t>(next_code);
        const char16_t next_folded = static_cast<char16_t>(u_foldCase(next_code, U_FOLD_CASE_DEFAULT));
        // The unit stands between letters of opposite case, so that the ASCII and the wider
        // folding are exercised within one text.
        const String text = w(std::u16string{'x', u, 'y'});
        const String other = w(std::u16string{'X', folded, 'Y'});
        ASSERT_TRUE(text.equals_i_w(other)) << std::hex << c;
        ASSERT_EQ(text.compare_i_w(other), 0) << std::hex << c;
        // Order of the folded forms, in code-unit order.
        const int expected = folded < next_folded ? -1 : folded > next_folded ? 1 : 0;
        // The texts are passed unfolded. For Z and its neighbour [, the raw order is 0x5A before
        // 0x5B, but Z folds to 0x7A, so the expected result is 1.
        ASSERT_EQ(w(std::u16string{u}).compare_i_w(w(std::u16string{next})), expected) << std::hex << c;
        // A text sorts before a longer text that begins with it.
        ASSERT_EQ(w(std::u16string{u}).compare_i_w(w(std::u16string{folded, 'a'})), -1) << std::hex << c;
        // The match begins at the third unit, so the search must fold both sides at a place other
        // than the start.
        ASSERT_TRUE(w(std::u16string{'a', 'b', u, 'c'}).contains_cstr_i_w(std::u16string{folded, 'C'}.c_str()))
            << std::hex << c;
        ++checked;
    }
    // 65536 values less zero and the 2048 surrogates makes 63487; this proves that the loop left
    // out nothing else.
    EXPECT_EQ(checked, 0x10000 - 1 - 0x800);
    // An accented capital and its lower-case form.
    EXPECT_TRUE(w(u"ÉCOLE").equals_i_w(w(u"école")));
    EXPECT_TRUE(w(u"ÉCOLE").equals_cstr_i_w(u"école"));
}

TEST(StringCompare, ContainsAndEditDistance)
{
    const String s = s8("Hello, World");
    EXPECT_TRUE(s.contains_char(','));
    EXPECT_FALSE(s.contains_char('x'));
    // The terminator is not part of the text, so a search for 0 in an empty text finds nothing.
    EXPECT_FALSE(String().contains_char(0));
    EXPECT_TRUE(s.contains_cstr("world", false));
    EXPECT_FALSE(s.contains_cstr("world", true));
    EXPECT_TRUE(s.contains_cstr("World", true));
    // An empty search text counts as not found, here and in the wide form below.
    EXPECT_FALSE(s.contains_cstr("", false));
    EXPECT_TRUE(s.contains_any_cstr_i("xyz", "HELLO", nullptr));
    EXPECT_FALSE(s.contains_any_cstr_i("xyz", "planet", nullptr));
    EXPECT_FALSE(s.contains_any_cstr_i(nullptr));

    const String u = w(u"dd.MM.yyyy dddd");
    EXPECT_TRUE(u.contains_dddd_w());
    // Four lower-case d in a row are needed; three, or four capitals, do not count.
    EXPECT_FALSE(w(u"ddd DDDD").contains_dddd_w());
    EXPECT_TRUE(u.contains_char_w(u'M'));
    EXPECT_FALSE(u.contains_char_w(u'm'));
    EXPECT_TRUE(u.contains_cstr_i_w(u"mm.YY"));
    EXPECT_FALSE(u.contains_cstr_i_w(u""));

    // Three edits ignoring case: k to s, e to i, and an added g.
    EXPECT_EQ(s8("Kitten").edit_distance_i(s8("SITTING")), 3);
    EXPECT_EQ(String().edit_distance_i(s8("abc")), 3);
    EXPECT_EQ(s8("ABC").edit_distance_i(s8("abc")), 0);
}

// The argument must equal a whole line without its break, so "second" fails although a line begins
// with it. A last line without a break still counts.
TEST(StringCompare, HasLineIgnoringCase)
{
    const String s = s8("first\r\nSecond line\nthird");
    EXPECT_TRUE(s.has_line_i("second LINE"));
    EXPECT_TRUE(s.has_line_i("THIRD"));
    EXPECT_FALSE(s.has_line_i("second"));
    EXPECT_FALSE(s.has_line_i(""));
}

TEST(StringCompare, NumberAndIdentifierTests)
{
    struct Row {
        const char* text;
        bool integer;
        bool decimal;
        bool identifier;
    };
    // The identifier column checks only which characters occur, not where: "12a" and "0" pass
    // although they begin with a digit.
    static const Row rows[] = {
        {"-12", true, true, false},   {"+7", true, true, false},    {"-", false, false, false},
        {"+", false, false, false},   {"", false, false, false},    {"1.5", false, true, false},
        {".5", false, true, false},   {"1.2.3", false, false, false}, {"12a", false, false, true},
        {"_x9", false, false, true},  {"a-b", false, false, false}, {"0", true, true, true},
        {"1 ", false, false, false},  {"--1", false, false, false},
        {".", false, true, false}, // a point is a character after the (absent) sign
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const String s = s8(row.text);
        EXPECT_EQ(s.is_integer(), row.integer);
        EXPECT_EQ(s.is_decimal_number(), row.decimal);
        EXPECT_EQ(s.is_identifier_chars(), row.identifier);
    }
}

TEST(StringCompare, ByteAndUnitClassTests)
{
    EXPECT_TRUE(s8("ab\xc3\xa9").has_high_byte(2));
    EXPECT_TRUE(s8("abc\xc3").has_high_byte(3)); // the fourth byte
    // The literal is split because the hex escape would otherwise take in a, b and c as further
    // digits. The search starts at index 1 and so misses the high byte at 0.
    EXPECT_FALSE(s8("\xc3" "abc").has_high_byte(1));
    // A negative start is treated as the beginning of the text.
    EXPECT_TRUE(s8("\xc3" "abc").has_high_byte(-5));
    EXPECT_FALSE(s8("abc").has_high_byte(10));
    EXPECT_TRUE(s8("ABc").has_lower_ascii());
    EXPECT_FALSE(s8("AB\xe9").has_lower_ascii());
    EXPECT_TRUE(s8("abC").has_upper_ascii());
    EXPECT_FALSE(s8("ab\xc9").has_upper_ascii());

    const String s = s8("12-3x5");
    EXPECT_TRUE(s.all_match(is_digit, 0, 2));
    EXPECT_FALSE(s.all_match(is_digit, 0, 3));
    EXPECT_TRUE(s.all_match(is_digit_or_minus, -4, 4));
    EXPECT_FALSE(s.all_match(is_digit_or_minus, 0, KX_ALL));
    EXPECT_TRUE(s.all_match(is_digit, 5, KX_ALL)); // clipped to the text
    // No character fails an empty range, so the answer is true even though index 4 holds 'x'.
    EXPECT_TRUE(s.all_match(is_digit, 4, 0));      // an empty range
    EXPECT_TRUE(s.all_match(is_digit, 40, 5));

    EXPECT_TRUE(w(u"0123").all_digits_w());
    EXPECT_TRUE(String().all_digits_w());
    EXPECT_FALSE(w(u"01٣").all_digits_w()); // an Arabic-Indic digit is not 0-9
    EXPECT_TRUE(w(u"abc~").is_ascii_w());
    EXPECT_FALSE(w(u"abcé").is_ascii_w());
    // ÿ is 0xFF, the last Latin-1 value; Œ below is 0x152 and falls outside.
    EXPECT_TRUE(w(u"abcéÿ").is_latin1_w());
    EXPECT_FALSE(w(u"abcŒ").is_latin1_w());
    EXPECT_TRUE(s8("x").is_latin1_w()); // shorter than one unit
}

// Counting operations with UTF-16 twins give the same counts on the same
// text in units.
TEST(StringCompare, CountingTable)
{
    struct Row {
        const char* text;
        char c;
        int unquoted;
        int line_break_chars;
        int leading_blanks;
        int trailing_breaks;
        int text_lines;
    };
    // Trailing breaks and text lines group the characters differently. "x\n\n" ends in two breaks
    // but is one line, since the second LF belongs to the same line end. In "a\n\n\nb" the first
    // two LF end one line, the third ends another, and b is the third.
    static const Row rows[] = {
        {"a,\"b,c\",d", ',', 2, 0, 0, 0, 1},
        {"\"\"\"a,b", ',', 0, 0, 0, 0, 1},   // the third quote opens a section that never closes
        {"x\r\n\r\n", 'x', 1, 4, 0, 2, 2},    // CR LF CR LF: two breaks
        {"x\n\r", 'x', 1, 2, 0, 1, 1},        // LF CR: one
        {"x\n\n", 'x', 1, 2, 0, 2, 1},        // LF LF: two
        {"\r\r\n", 'x', 0, 3, 0, 2, 2},
        {" \t a\nb\r\nc", 'b', 1, 3, 3, 0, 3},
        {"a\n\nb", 'a', 1, 2, 0, 0, 2},       // a break and a CR or LF right after it end one line
        {"a\n\n\nb", 'a', 1, 3, 0, 0, 3},
        {"\n", 'a', 0, 1, 0, 1, 1},
        {"", 'a', 0, 0, 0, 0, 0},
        {"a\"b\"a", '"', 0, 0, 0, 0, 1},     // quotes themselves never count
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const String s = s8(row.text);
        const String u = w(widen(row.text));
        EXPECT_EQ(s.count_char_unquoted(row.c), row.unquoted);
        // The characters sought in the table are ASCII, so this cast cannot extend a sign bit.
        EXPECT_EQ(u.count_char_unquoted_w(static_cast<char16_t>(row.c)), row.unquoted);
        EXPECT_EQ(s.count_line_break_chars(), row.line_break_chars);
        EXPECT_EQ(u.count_line_break_chars_w(), row.line_break_chars);
        EXPECT_EQ(s.count_leading_blanks(), row.leading_blanks);
        EXPECT_EQ(u.count_leading_blanks_w(), row.leading_blanks);
        EXPECT_EQ(s.count_trailing_line_breaks(), row.trailing_breaks);
        EXPECT_EQ(u.count_trailing_line_breaks_w(), row.trailing_breaks);
        EXPECT_EQ(s.count_text_lines(), row.text_lines);
        EXPECT_EQ(u.count_text_lines_w(), row.text_lines);
    }
    EXPECT_EQ(s8("z").count_text_lines_w(), 0); // shorter than one unit
}

TEST(StringCompare, SmallCounts)
{
    EXPECT_EQ(s8("a\\b\\\\c").count_backslashes(), 3);
    EXPECT_EQ(w(u"a€b€").count_char_w(u'€'), 2);
    EXPECT_EQ(s8("a\x80\xff\x7f").count_high_bytes(), 2);
    EXPECT_EQ(w(u"aé€\x7f").count_non_ascii_w(), 2);
    EXPECT_EQ(s8("1200").count_trailing_zero_digits(), 2);
    EXPECT_EQ(s8("000").count_trailing_zero_digits(), 3);
    // Counted from the end: B, k and the blank, stopping at the digit 2. Without a digit the whole
    // length is returned.
    EXPECT_EQ(s8("v12 kB").count_trailing_non_digits(), 3);
    EXPECT_EQ(s8("abc").count_trailing_non_digits(), 3);
    EXPECT_EQ(String().count_trailing_non_digits(), 0);

    // Any occurrence counts, not only whole words, so "thex" adds the fourth.
    EXPECT_EQ(s8("The the THE thex").count_cstr_i("the"), 4);
    EXPECT_EQ(s8("aaaa").count_cstr_i("AA"), 2); // non-overlapping
    EXPECT_EQ(s8("aaaa").count_cstr_i(""), 0);
    EXPECT_EQ(String().count_cstr_i("a"), 0);
}

TEST(StringCompare, SymbolRatio)
{
    // Blanks are left out of both sides: two symbols among four other characters. A text of blanks
    // alone gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(s8("ab !!").symbol_ratio(), 0.5);
    EXPECT_DOUBLE_EQ(s8(" \t\r\n").symbol_ratio(), 0.0);
    EXPECT_DOUBLE_EQ(String().symbol_ratio(), 0.0);
    EXPECT_DOUBLE_EQ(s8("$$$\xe9").symbol_ratio(), 1.0); // high bytes are not letters here
}

TEST(StringCompare, WordStats)
{
    struct Row {
        const char* text;
        int count;
        int longest;
        int shortest;
    };
    // The pieces counted are sentences rather than words, ended by . ! ? a tab or a line break,
    // and pieces of two characters are passed over. In the first row "Hello there" and "How are
    // you" count with 11 each, while "Hi" does not.
    static const Row rows[] = {
        {"Hello there. Hi! How are you?", 2, 11, 11},
        {"One.  Two words here.\r\nThree", 3, 14, 3},
        {"ab. cd. ef", 0, 0, KX_ALL},
        {"", 0, 0, KX_ALL},
        {"abc", 1, 3, 3},
        {"abcd\tefg", 2, 4, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Starting from -1 shows that a longest of 0 was written by the call and not left over.
        int longest = -1, shortest = -1;
        EXPECT_EQ(s8(row.text).word_stats(&longest, &shortest), row.count);
        EXPECT_EQ(longest, row.longest);
        EXPECT_EQ(shortest, row.shortest);
        int wide_longest = -1;
        // Either output may be null; the count is returned all the same.
        EXPECT_EQ(w(widen(row.text)).word_stats_w(&wide_longest, nullptr), row.count);
        EXPECT_EQ(wide_longest, row.longest);
    }
    EXPECT_EQ(s8("abc. def").word_stats(nullptr, nullptr), 2);
}

} // namespace
