/*
 * Checks the search, split, word and wrap operations of String against exact positions, with
 * behaviour flags written as raw numbers. The larger tests walk a table: a row runs through the
 * byte form, then the same text is widened and run through the form ending in _w, and both must
 * give the same answer. Positions count bytes in one form and UTF-16 units in the other, so the
 * shared tables hold ASCII text. The global char_hooks outlives a test, so tests that bind it hold
 * a guard that puts it back.
 */
#include "core/string/kx_string_search.h"

#include "core/text/kx_char.h"
#include "core/containers/kx_containers.h"
#include "core/search/kx_text_find.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

namespace {

using string_test::make;
using string_test::make_w;
using string_test::narrow;
using string_test::text;
using string_test::widen;

// Copies the global char_hooks when constructed and writes the copy back on leaving the scope,
// even if an ASSERT returns early. It has to be declared before char_hooks_bind(), or it would
// save the bound hooks and restore nothing.
struct HooksGuard {
    CharHooks saved = char_hooks;
    ~HooksGuard() { char_hooks = saved; }
};

// ---------------------------------------------------------------------------
// Characters and sets

TEST(StringSearchChars, FindCharFlags)
{
    // The indexes are x 0, a 1, quote 2, A 3, blank 4, a 5, quote 6, b 7, A 8, so the length is 9.
    // Flag 1 ignores case, 16 passes over quoted text and 0x2000 turns a miss into the length.
    // With 16 | 1 from 2, the search jumps the quotes at 2 to 6 and folds the A at 8. A start
    // below 0 counts as 0.
    const String s = make("xa\"A a\"bA");
    static const struct {
        char c;
        int start, flags, expected;
    } rows[] = {
        {'A', 0, 0, 3},
        {'a', 0, 1, 1},
        {'A', 0, 1, 1},
        {'A', 0, 16, 8},   // the A inside the quotes is passed over
        {'a', 2, 16 | 1, 8},
        {'"', 0, 16, 2},   // a quote is found, not skipped
        {'q', 0, 0, -1},
        {'q', 0, 0x2000, 9},
        {'q', 0, 1 | 0x2000, 9},
        {'a', -4, 0, 1},
        {'a', 9, 0, -1},
        {'b', 0, 16, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, row.c) + " start " + std::to_string(row.start) + " flags " + std::to_string(row.flags));
        EXPECT_EQ(s.find_char(row.c, row.start, row.flags), row.expected);
        EXPECT_EQ(make_w(widen(text(s))).find_char_w(static_cast<char16_t>(row.c), row.start, row.flags), row.expected);
    }
    // An unclosed quote hides the rest of the text.
    EXPECT_EQ(make("a\"bc").find_char('c', 0, 16), -1);
    // Under 0x2000 a miss returns the length, which is 0 here, so this result alone can't be told
    // from a hit at index 0.
    EXPECT_EQ(String().find_char('a', 0, 0x2000), 0);
    // An empty String has no buffer, whatever the start.
    for (const int start : {-5, -1, 0, 3}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(String().find_char('a', start, 0), -1);
        EXPECT_EQ(String().find_char('a', start, 0x2000), 0);
        EXPECT_EQ(String().find_char_w(u'a', start, 0), -1);
    }
    // The UTF-16 form folds through wchar_upper.
    HooksGuard guard;
    char_hooks_bind();
    EXPECT_EQ(make_w(u"x\u00E9\u0416").find_char_w(u'\u00C9', 0, 1), 1);
    EXPECT_EQ(make_w(u"x\u00E9\u0416").find_char_w(u'\u0436', 0, 1), 2);
}

TEST(StringSearchChars, ReverseAndSetSearches)
{
    // Commas are at 1 and 5 and the semicolon is at 3. A reverse search starting past the end
    // behaves as if it started at the end, while a negative start finds nothing.
    const String s = make("a,b;c,d");
    EXPECT_EQ(s.find_char_reverse(','), 5);
    EXPECT_EQ(s.find_char_reverse(',', 4), 1);
    EXPECT_EQ(s.find_char_reverse(',', 100), 5);
    EXPECT_EQ(s.find_char_reverse(',', -1), -1);
    EXPECT_EQ(s.find_char_reverse_from(';', 6), 3);
    EXPECT_EQ(make_w(u"a,b,c").find_char_reverse_w(u',', 2), 1);

    EXPECT_EQ(s.find_any_of(";,"), 1);
    EXPECT_EQ(s.find_any_of(";,", 2), 3);
    EXPECT_EQ(s.find_any_of(";,", 7), -1);
    EXPECT_EQ(s.find_any_of(""), -1);
    EXPECT_EQ(s.find_any_of(nullptr), -1);
    EXPECT_EQ(make_w(u"a b;c").find_any_of_w(u";,", 0), 3);
    EXPECT_EQ(s.find_last_of(";,"), 5);
    EXPECT_EQ(s.find_last_of("xyz"), -1);
    EXPECT_EQ(make_w(u"a;b;c").find_last_of_w(u";"), 3);

    EXPECT_EQ(make(" \t\r\nx ").find_not_of(" \t\r\n"), 4);
    EXPECT_EQ(make(" \t ").find_not_of(" \t\r\n"), -1);
    // A null set and an empty set differ here: null gives -1, but with an empty set the very first
    // character is already outside it, giving 0. For find_any_of both give -1.
    EXPECT_EQ(make("abc").find_not_of(nullptr), -1);
    EXPECT_EQ(make("abc").find_not_of(""), 0);
    // A zero byte is never a member of a set.
    EXPECT_EQ(make(std::string("  \0 ", 4)).find_not_of(" "), 2);

    // The result is the first character that is not a blank. When the text holds nothing but
    // blanks it is -1, not the length, so callers can't use it directly as an end position.
    EXPECT_EQ(make_w(u" \t\r\nx").skip_blanks_w(), 4);
    EXPECT_EQ(make_w(u" \t").skip_blanks_w(), -1);
    EXPECT_EQ(make("ab c\td").find_blank(), 2);
    EXPECT_EQ(make("ab c\td").find_blank(3), 4);
    EXPECT_EQ(make_w(u"ab c").find_blank_w(3), -1);
    EXPECT_EQ(make("a b c").find_blank_reverse(), 3);
    EXPECT_EQ(make("a b c").find_blank_reverse(2), 1);
    // KX_ALL as the start means the end of the text. The line feed at 3 counts as a blank, so it
    // is found before the space at 1.
    EXPECT_EQ(make_w(u"a b\nc").find_blank_reverse_w(KX_ALL), 3);
    EXPECT_EQ(make("ab\r\ncd").find_line_break_char(), 2);
    EXPECT_EQ(make("ab\r\ncd").find_line_break_char(4), -1);
}

TEST(StringSearchChars, SkippingRunsAndQuotes)
{
    const String s = make("123abc456");
    // Both directions return the first character outside the class, not the last one inside it.
    // From 0 the digits end before index 3, and from 8 going back they stop at the c at 5. A run
    // that reaches either end of the text gives -1.
    EXPECT_EQ(s.skip_while(0, is_digit), 3);
    EXPECT_EQ(s.skip_while(3, is_alpha_ascii), 6);
    EXPECT_EQ(s.skip_while(6, is_digit), -1);
    EXPECT_EQ(s.skip_while_reverse(8, is_digit), 5);
    EXPECT_EQ(s.skip_while_reverse(KX_ALL, is_digit), 5);
    EXPECT_EQ(s.skip_while_reverse(2, is_digit), -1);

    HooksGuard guard;
    char_hooks_bind();
    // The é at 3 has to count as an identifier character for the run to go from 0 to the space at
    // 5. Going back from 4 the run reaches the start, hence -1.
    const String w = make_w(u"ab_\u00E99 x");
    EXPECT_EQ(w.skip_identifier_chars_w(0), 5);
    EXPECT_EQ(w.skip_identifier_chars_reverse_w(4), -1);
    EXPECT_EQ(w.skip_identifier_chars_reverse_w(6), 5);

    // Quotes are at 1, 3, 4, 6 and 8, and the length is 13. The result is the index of the closing
    // quote itself, so a caller that wants to go on after it must add 1. A position that holds no
    // quote comes back unchanged.
    const String q = make("x\"a\"\"b\"y\"open");
    EXPECT_EQ(q.skip_quoted_at(1), 6); // the doubled quote is a literal one
    EXPECT_EQ(q.skip_quoted_at(0), 0);
    EXPECT_EQ(q.skip_quoted_at(8), 13); // not closed: the length
    EXPECT_EQ(q.skip_quoted_at(-1), -1);
}

// ---------------------------------------------------------------------------
// Numbers

TEST(StringSearchNumbers, FindingNumberStarts)
{
    // A number start may be a point or a sign without any digit after it: the point at 2 is
    // followed by c, the minus at 4 by d. find_signed_digit passes over the point and stops at the
    // minus.
    const String s = make("ab.c-d+e7");
    EXPECT_EQ(s.find_digit(), 8);
    EXPECT_EQ(s.find_number_start(0), 2);
    EXPECT_EQ(s.find_number_start(3), 4);
    EXPECT_EQ(s.find_signed_digit(0), 4);
    EXPECT_EQ(s.find_signed_digit(5), 6);
    EXPECT_EQ(make("abc").find_digit(), -1);
    EXPECT_EQ(make_w(u"x.9").find_number_start_w(0), 1);
    EXPECT_EQ(make_w(u"x.9").find_digit_w(), 2);

    const String w = make_w(u"ab 1234 x 5");
    // start is both input and output. On success it moves to the first digit of the run, so from 1
    // it becomes 3 with a count of 4. On failure it keeps its value, as the call from 11, the
    // length, shows. The count pointer may be null.
    int start = 1;
    int count = 0;
    EXPECT_TRUE(w.find_digit_run_w(start, &count));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(count, 4);
    start = 8;
    EXPECT_TRUE(w.find_digit_run_w(start, nullptr));
    EXPECT_EQ(start, 10);
    start = 11;
    EXPECT_FALSE(w.find_digit_run_w(start, &count));
    EXPECT_EQ(start, 11);
}

TEST(StringSearchNumbers, EveryNumberToAConsumer)
{
    Vector<double> doubles;
    EXPECT_EQ(make("w=12.5, h=-3 .25 x").for_each_double(doubles), 3);
    // Stops the test if the count is wrong, so the at() results below are not dereferenced for
    // elements that were never added.
    ASSERT_EQ(doubles.count, 3);
    EXPECT_DOUBLE_EQ(*doubles.at(0), 12.5);
    EXPECT_DOUBLE_EQ(*doubles.at(1), -3.0);
    EXPECT_DOUBLE_EQ(*doubles.at(2), 0.25);

    Vector<int> ints;
    EXPECT_EQ(make("10,20;-5 x+7").for_each_number(ints), 4);
    ASSERT_EQ(ints.count, 4);
    EXPECT_EQ(*ints.at(0), 10);
    EXPECT_EQ(*ints.at(2), -5);
    EXPECT_EQ(*ints.at(3), 7);
    // A sign that no digit follows gives 0 and the scan moves on.
    Vector<int> signs;
    // The lone minus and the lone plus add a 0 each, so three values arrive and the 3 is at index
    // 2.
    EXPECT_EQ(make("- + 3").for_each_number(signs), 3);
    EXPECT_EQ(*signs.at(2), 3);
    EXPECT_EQ(String().for_each_number(signs), 0);
}

// ---------------------------------------------------------------------------
// Texts and lines

TEST(StringSearchTexts, FindThroughTheSearchCore)
{
    const String s = make("Alpha beta ALPHA");
    EXPECT_EQ(s.find("alpha"), -1);
    EXPECT_EQ(s.find("alpha", 0, 1), 0);
    EXPECT_EQ(s.find("alpha", 1, 1), 11);
    // The last argument limits how much of the searched text is used: 5 cuts "alphabet" down to
    // "alpha". That still misses because case counts, while "ALPHA" is found at 11.
    EXPECT_EQ(s.find("alphabet", 0, 0, 5), -1);
    EXPECT_EQ(s.find("ALPHABET", 0, 0, 5), 11);
    // Here 0x2000 gives the position just after the match: beta fills 6 to 9, so the result is 10.
    // In find_char the same bit changes what a miss returns.
    EXPECT_EQ(s.find("beta", 0, 0x2000), 10);
    EXPECT_EQ(s.find_text_flags("ALPHA", KX_ALL, KX_ALL, 0x20), 11);
    Vector<WildcardA_Portion> pieces;
    // Case counts, so the A at 0 can't begin the match. The a at 4 does, the star covers the space
    // at 5, and b follows at 6. The pattern's two pieces are handed back through the last
    // argument.
    EXPECT_EQ(s.find("a*b", 0, 0x80000, KX_ALL, &pieces), 4);
    EXPECT_EQ(pieces.count, 2);

    const String w = make_w(u"Alpha beta ALPHA");
    EXPECT_EQ(w.find_w(u"alpha", 1, 1), 11);
    EXPECT_EQ(w.find_text_flags_w(u"beta", 4, 0, 0), 6);
    EXPECT_EQ(w.find_w(u"a*b", 0, 0x80000), 4);

    EXPECT_EQ(make("abcabc").find_reverse_cstr("bc"), 4);
    EXPECT_EQ(make("abcabc").find_reverse_cstr(""), -1);
    EXPECT_EQ(make("abcabc").find_reverse_cstr(nullptr), -1);
    EXPECT_EQ(make_w(u"abcabc").find_reverse_cstr_w(u"ab"), 3);
    EXPECT_EQ(String().find("a"), -1);
}

TEST(StringSearchTexts, AnyOfSeveralTextsAndListEntries)
{
    Vector<String> list;
    list.add(make("cd"));
    list.add(String());
    list.add(make("bcd"));
    list.add(make("x"));
    const String s = make("abcdx");
    // The earliest position in the text wins, not the order of the list: "bcd" at 1 beats "cd" at
    // 2 although "cd" is listed first. The empty entry is passed over, otherwise it would match at
    // the start.
    EXPECT_EQ(s.find_any_string(0, list), 1);
    EXPECT_EQ(s.find_any_string(2, list), 2);
    EXPECT_EQ(s.find_any_string(3, list), 4);
    EXPECT_EQ(s.find_any_string(5, list), -1);
    EXPECT_EQ(s.find_any_string(0, Vector<String>()), -1);

    // The null pointer ends the list. The empty string is an ordinary entry, which is why an empty
    // String is found at index 2.
    static const char* const names[] = {"one", "two", "", "three", nullptr};
    EXPECT_EQ(make("two").index_in_list(names), 1);
    EXPECT_EQ(String().index_in_list(names), 2);
    EXPECT_EQ(make("TWO").index_in_list(names), -1);
    EXPECT_EQ(make("two").index_in_list(nullptr), -1);

    const String lines = make("Alpha\r\nbeta\n\rGAMMA\rdelta");
    EXPECT_EQ(lines.find_line_i("alpha"), 0);
    EXPECT_EQ(lines.find_line_i("BETA"), 1);
    EXPECT_EQ(lines.find_line_i("gamma"), 2);
    EXPECT_EQ(lines.find_line_i("Delta"), 3);
    EXPECT_EQ(lines.find_line_i("delt"), -1);
    EXPECT_EQ(lines.find_line_i(""), -1);
    EXPECT_EQ(String().find_line_i("a"), -1);
}

TEST(StringSearchLines, NextLineFlags)
{
    // A plain call returns the start of the next line, or -1 when there is none. Flag 128 returns
    // the length instead of -1, 64 returns the break character itself, and 16 ignores breaks
    // inside quotes. In the first quoted row the break at 3 is hidden, so the one at 7 counts and
    // the result is 8; if the quote stays open, there is no break to find.
    static const struct {
        const char* text;
        int pos, flags, expected;
    } rows[] = {
        {"abc", 0, 0, -1},
        {"abc", 0, 128, 3},
        {"ab\ncd", 0, 0, 3},
        {"ab\n\rcd", 0, 0, 4}, // LF CR is one break
        {"ab\r\ncd", 0, 0, 4},
        {"ab\r\rcd", 0, 0, 3},
        {"ab\n\ncd", 0, 0, 3},
        {"ab\r\ncd", 0, 64, 2},
        {"ab\r\ncd", 3, 64, 3},
        {"ab\ncd", 3, 0, -1},
        {"ab\ncd", -2, 0, 3},
        {"a\"b\nc\"d\ne", 0, 16, 8},
        {"a\"b\nc", 0, 16, -1},
        {"a\"b\nc", 0, 16 | 128, 5},
        {"a\"b\nc", 0, 0, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " pos " + std::to_string(row.pos) + " flags " + std::to_string(row.flags));
        EXPECT_EQ(make(row.text).find_next_line(row.pos, row.flags), row.expected);
        EXPECT_EQ(make_w(widen(row.text)).find_next_line_w(row.pos, row.flags), row.expected);
    }
    // Text of the other byte order.
    std::u16string swapped;
    // Swaps the two bytes of a unit, so CR, 0x000D, becomes 0x0D00. The cast drops the bits that
    // the left shift pushes above 16. Without flag 0x1000 such units are not line breaks, so the
    // second call finds nothing.
    for (char16_t u : std::u16string(u"ab\r\ncd"))
        swapped += static_cast<char16_t>((u << 8) | (u >> 8));
    EXPECT_EQ(make_w(swapped).find_next_line_w(0, 0x1000), 4);
    EXPECT_EQ(make_w(swapped).find_next_line_w(0, 0), -1);
}

TEST(StringSearchLines, LineNumbersStartsAndBreaksBefore)
{
    // Breaks are at 3 and 4, at 8 and at 14, and the length is 15. The final break opens an empty
    // fourth line, so line number 3 starts at 15, the length, and number 4 does not exist.
    const String s = make("one\r\ntwo\nthree\n");
    EXPECT_EQ(s.start_of_line_number(0), 0);
    EXPECT_EQ(s.start_of_line_number(1), 5);
    EXPECT_EQ(s.start_of_line_number(2), 9);
    EXPECT_EQ(s.start_of_line_number(3), 15);
    EXPECT_EQ(s.start_of_line_number(4), -1);
    EXPECT_EQ(s.start_of_line_number(-1), -1);

    // The character at the given position is not looked at, only those before it: from 9 the
    // result is 8, but from 8 it is 3.
    EXPECT_EQ(s.find_line_break_reverse(KX_ALL), 14);
    EXPECT_EQ(s.find_line_break_reverse(9), 8);
    EXPECT_EQ(s.find_line_break_reverse(8), 3); // the CR of the pair
    EXPECT_EQ(s.find_line_break_reverse(3), -1);
    EXPECT_EQ(make("a\n\rb").find_line_break_reverse(4), 1);

    EXPECT_EQ(s.line_start(5), 5); // just after a CR LF
    EXPECT_EQ(s.line_start(7), 5);
    EXPECT_EQ(s.line_start(2), 0);
    // The length is a valid position and begins the empty last line. One past it is rejected.
    EXPECT_EQ(s.line_start(15), 15);
    EXPECT_EQ(s.line_start(16), -1);
    EXPECT_EQ(s.line_start(-1), -1);
    // A zero byte ends a line just as a break does, so the line holding index 4 starts at 3. The
    // explicit size 5 keeps std::string from stopping at that zero.
    EXPECT_EQ(make(std::string("ab\0cd", 5)).line_start(4), 3);
    EXPECT_EQ(make_w(u"ab\ncd").line_start_w(5), 3);
}

// ---------------------------------------------------------------------------
// Splitting

std::vector<std::string> parts_of(const String& s, const char* delimiters, int flags, int* count = nullptr)
{
    // Copies the parts into standard strings so that they compare and print easily. The returned
    // number is passed out separately, which lets a test check it against the parts really stored.
    Vector<String> parts;
    const int n = s.split(parts, delimiters, flags);
    if (count)
        *count = n;
    std::vector<std::string> out;
    for (int i = 0; i < parts.count; ++i)
        out.push_back(text(*parts.at(i)));
    return out;
}

using Parts = std::vector<std::string>;

TEST(StringSplit, FlagsOneByOne)
{
    // Flag 1 keeps empty parts, 4 splits at line breaks, 8 trims blanks, 16 protects quoted text,
    // and 32 leaves the delimiter on the part before it. With 16, 0x100 removes the outer quotes
    // and 0x200 makes a doubled quote single. 0x400 splits at the last delimiter only, and 0x800
    // lets a backslash protect the next character but leaves the backslash in the part.
    static const struct {
        const char* text;
        const char* delimiters;
        int flags;
        // Trimming comes before empty parts are dropped: in " a , , b" the middle part becomes
        // empty and disappears. Where quotes are removed as well, blanks inside them are trimmed
        // too, so the quoted " x " ends as "x".
        Parts expected;
    } rows[] = {
        {"a,,b", ",", 0, {"a", "b"}},
        {"a,,b", ",", 1, {"a", "", "b"}},
        {"a,", ",", 1, {"a", ""}},
        {"a,", ",", 0, {"a"}},
        {",a", ",", 1, {"", "a"}},
        {"abc", ",", 0, {"abc"}},
        {"abc", nullptr, 0, {"abc"}},
        {"a;b,c", ",;", 0, {"a", "b", "c"}},
        {"a\r\nb\n\rc\rd\ne", nullptr, 4, {"a", "b", "c", "d", "e"}},
        {"a\r\n\r\nb", nullptr, 4, {"a", "b"}},
        {"a\r\n\r\nb", nullptr, 4 | 1, {"a", "", "b"}},
        {"a\r\nb\n", nullptr, 4 | 32, {"a\r\n", "b\n"}},
        {"a,b", ",", 32, {"a,", "b"}},
        {" a , b ", ",", 8, {"a", "b"}},
        {" a , , b", ",", 8, {"a", "b"}},
        {"a\"b,c\",d", ",", 16, {"a\"b,c\"", "d"}},
        {"a\"b,c,d", ",", 16, {"a\"b,c,d"}},
        {"\"x\"\"y\",z", ",", 16 | 0x100 | 0x200, {"x\"y", "z"}},
        {"\"x\"\"y\",z", ",", 16 | 0x100, {"x\"\"y", "z"}},
        {" \" x \" ,z", ",", 16 | 0x100 | 8, {"x", "z"}},
        {"a,,b,c", ",", 0x400, {"a,,b", "c"}},
        {"a\\,b,c", ",", 0x800, {"a\\,b", "c"}},
        {"\"a\\\"b,c\",d", ",", 16 | 0x800, {"\"a\\\"b,c\"", "d"}},
        {"a\\", ",", 0x800, {"a\\"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " flags " + std::to_string(row.flags));
        int count = 0;
        EXPECT_EQ(parts_of(make(row.text), row.delimiters, row.flags, &count), row.expected);
        EXPECT_EQ(count, static_cast<int>(row.expected.size()));

        // The UTF-16 form splits the same way.
        Vector<String> wide;
        // Keeps the widened delimiters alive while split_w uses their pointer. A row with a null
        // set must pass null on to the UTF-16 form too, not a pointer to an empty text.
        const std::u16string delims = row.delimiters ? widen(row.delimiters) : std::u16string();
        EXPECT_EQ(make_w(widen(row.text)).split_w(wide, row.delimiters ? delims.c_str() : nullptr, row.flags),
                  static_cast<int>(row.expected.size()));
        Parts got;
        for (int i = 0; i < wide.count; ++i)
            got.push_back(narrow(*wide.at(i)));
        EXPECT_EQ(got, row.expected);
    }
}

TEST(StringSplit, ZeroBytesAndEmptyTexts)
{
    // Flag 2 makes the zero byte a delimiter even with no delimiter set. Without it the zero is
    // ordinary content and all three bytes stay in one part.
    EXPECT_EQ(parts_of(make(std::string("a\0b", 3)), nullptr, 2), (Parts{"a", "b"}));
    EXPECT_EQ(parts_of(make(std::string("a\0b", 3)), nullptr, 0), (Parts{std::string("a\0b", 3)}));
    int count = -1;
    // An empty String has no parts at all, even under flag 1, which otherwise keeps empty ones.
    EXPECT_EQ(parts_of(String(), ",", 1, &count), Parts{});
    EXPECT_EQ(count, 0);
    // The final empty part arrives through the add-from-pointer operation.
    List<String> list;
    EXPECT_EQ(make("x;").split(list, ";", 1), 2);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.last()->length, 0);
}

// ---------------------------------------------------------------------------
// Words

TEST(StringWords, FirstLastAndBounds)
{
    EXPECT_EQ(text(make("  hello big\tworld ").first_word()), "hello");
    EXPECT_EQ(text(make("  hello big\tworld ").last_word()), "world");
    EXPECT_EQ(text(make("one").last_word()), "one");
    EXPECT_EQ(make(" \t ").first_word().length, 0);
    EXPECT_EQ(String().last_word().length, 0);

    // The word my_word9 fills 3 to 10, so its bounds are 3 and 11, the end being one past the last
    // character. The text length, 16, still belongs to the word before it. At 12 the previous
    // character is a comma, so no word is found.
    const String s = make("go my_word9, now");
    static const struct {
        int i;
        bool ok;
        int start, end;
    } rows[] = {
        {3, true, 3, 11}, {7, true, 3, 11}, {11, true, 3, 11}, // just after the last letter
        {12, false, -1, -1}, {0, true, 0, 2}, {16, true, 13, 16}, {17, false, -1, -1}, {-1, false, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.i);
        // The starting value 99 is neither a bound nor the failure value, so the failing rows
        // prove that both outputs are set to -1.
        int a = 99, b = 99;
        EXPECT_EQ(s.word_bounds_at(row.i, a, b), row.ok);
        EXPECT_EQ(a, row.start);
        EXPECT_EQ(b, row.end);
        int wa = 99, wb = 99;
        EXPECT_EQ(make_w(widen("go my_word9, now")).word_bounds_at_w(row.i, wa, wb), row.ok);
        EXPECT_EQ(wa, row.start);
        EXPECT_EQ(wb, row.end);
    }
    int a = 0, b = 0;
    // Flag 1 stretches the end over the blanks after the word, from 2 to 5, where the next word
    // begins.
    EXPECT_TRUE(make_w(u"ab   cd").word_bounds_at_w(1, a, b, 1));
    EXPECT_EQ(b, 5);
}

TEST(StringWords, NextWordEndAndPreviousWordStart)
{
    // pos moves even when the call returns false: it then holds the length, as in the row "x".
    // Flag 1 leaves the blank at pos behind and looks for the end of the following word. Flag 2
    // steps over one blank after the word, 8 over the whole run of them, and 4 skips blanks in
    // front. A run of symbols is a word of its own, so "+-* c" gives 3.
    static const struct {
        const char* text;
        int pos, flags;
        bool ok;
        int expected;
    } next_rows[] = {
        {"hello world", 0, 0, true, 5},
        {"hello world", 0, 2, true, 6},
        {"hello world", 5, 0, true, 5},   // a blank: the first blank at or after pos
        {"hello world", 5, 1, false, 11}, // the run reaches the end
        {"end. Next", 0, 0, true, 4},     // past the sentence mark to the space
        {"end.Next", 0, 0, true, 3},
        {"a+b c", 0, 0, true, 1},
        {"+-* c", 0, 0, true, 3},
        {"  \tx y", 0, 4, true, 4},
        {"x \t y", 0, 8, true, 4},
        {"x", 0, 0, false, 1},
    };
    for (const auto& row : next_rows) {
        SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.pos));
        int pos = row.pos;
        EXPECT_EQ(make(row.text).next_word_end(pos, row.flags), row.ok);
        EXPECT_EQ(pos, row.expected);
        int wpos = row.pos;
        EXPECT_EQ(make_w(widen(row.text)).next_word_end_w(wpos, row.flags), row.ok);
        EXPECT_EQ(wpos, row.expected);
    }
    // Going back, the character before pos decides. In "hello world" from 6 that is a blank, so
    // pos stays unless flag 1 crosses it to reach 0 or flag 2 moves onto it at 5. After a symbol
    // the search runs back to the previous blank, as "x ab+-" giving 2 shows. A pos beyond the
    // text counts as its end.
    static const struct {
        const char* text;
        int pos, flags;
        bool ok;
        int expected;
    } prev_rows[] = {
        {"hello world", 11, 0, true, 6},
        {"hello world", 6, 0, true, 6},  // a blank before pos: stays
        {"hello world", 6, 1, true, 0},
        {"hello world", 6, 2, true, 5},
        {"hello world", 8, 0, true, 6},
        {"ab+-cd", 4, 0, true, 0},       // back to the previous blank (none)
        {"x ab+-", 6, 0, true, 2},
        {"abc", 0, 0, false, 0},
        {"abc", 99, 0, true, 0},
    };
    for (const auto& row : prev_rows) {
        SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.pos));
        int pos = row.pos;
        EXPECT_EQ(make(row.text).prev_word_start(pos, row.flags), row.ok);
        EXPECT_EQ(pos, row.expected);
        int wpos = row.pos;
        EXPECT_EQ(make_w(widen(row.text)).prev_word_start_w(wpos, row.flags), row.ok);
        EXPECT_EQ(wpos, row.expected);
    }
}

// ---------------------------------------------------------------------------
// Line wrapping

struct WrapRow {
    const char* text;
    int pos, width, flags;
    // True means the line has to be broken at the new pos. False means that no wrap was needed,
    // yet pos has still moved, to the line's end or past its break.
    bool ok;
    int expected;
};

// In the indented row the three leading blanks use no columns: ten columns from 3 reach 13, the
// last blank before that is at 11, and pos becomes 12. With "one two." filling a width of 8
// exactly, both blanks after it are taken too, giving 10, so the next line does not start with a
// blank. A start at the length or below 0 returns false and sets pos to the length.
const WrapRow kWrapRows[] = {
    {"hello world and more", 0, 10, 0, true, 6},      // after the space at 5
    {"abcdef ghijklmnopq", 0, 10, 0, true, 7},         // first space at 6
    {"abcdefghijklmno", 0, 10, 0, true, 10},           // no break: a hard cut
    {"short", 0, 10, 0, false, 5},
    {"short\r\nnext line here", 0, 10, 0, false, 7},  // the line fits: after its break
    {"abcdefghij klm", 0, 10, 0, true, 11},            // exactly the width, then a blank
    {"abc-defghijkl", 0, 10, 0, true, 4},              // after a hyphen
    {"one two.  Three", 0, 8, 0, true, 10},            // two spaces after a sentence
    {"one two.  Three", 0, 9, 0, true, 10},
    {"   indented text here", 0, 10, 2, true, 12},     // leading blanks skipped
    {"abcdefghij\r\nx", 0, 10, 0, false, 10},          // the place holds a CR
    {"abc", 3, 10, 0, false, 3},
    {"abc", -1, 10, 0, false, 3},
    {"see http://example.com/a/b/c/d/e now", 0, 10, 1, true, 4},   // the URL moves down whole
    {"see http://example.com/a/b/c/d/e now", 0, 10, 0, true, 10},  // without flag 1 it breaks at a slash
    {"http://example.com/a/b/c/d/e now", 0, 10, 1, true, 29},      // a URL at the start stays whole
    {"http://example.com/a/b/c", 0, 10, 1, false, 24},
};

TEST(StringWrap, WrapPoints)
{
    for (const WrapRow& row : kWrapRows) {
        SCOPED_TRACE(std::string(row.text) + " width " + std::to_string(row.width));
        int pos = row.pos;
        EXPECT_EQ(make(row.text).find_wrap_point(pos, row.width, row.flags), row.ok);
        EXPECT_EQ(pos, row.expected);
        int wpos = row.pos;
        EXPECT_EQ(make_w(widen(row.text)).find_wrap_point_w(wpos, row.width, row.flags), row.ok);
        EXPECT_EQ(wpos, row.expected);
    }
}

TEST(StringWrap, SequencesTakeTheirOwnColumns)
{
    // "<b>" is hidden markup taking no column; "&&" one column.
    auto sequence = [](const String& s, int i, int& columns) {
        // Returns how many bytes the sequence at i occupies and sets columns to the width it
        // takes; 0 means there is no sequence here. The length test comes first so that nothing
        // past the end of the text is read.
        if (s.length - i >= 3 && std::string(s.data + i, 3) == "<b>") {
            columns = 0;
            return 3;
        }
        if (s.length - i >= 2 && s.data[i] == '&' && s.data[i + 1] == '&') {
            columns = 1;
            return 2;
        }
        return 0;
    };
    int pos = 0;
    EXPECT_TRUE(make("<b>abcdefgh<b>ijkl").find_wrap_point(pos, 10, 0, sequence));
    EXPECT_EQ(pos, 16); // ten columns of letters and six hidden bytes
    pos = 0;
    EXPECT_FALSE(make("<b>abcdefg<b>").find_wrap_point(pos, 10, 0, sequence));
    EXPECT_EQ(pos, 13);
    pos = 0;
    // The six ampersands take three columns and the blank a fourth, so the width of 6 runs out
    // inside the letters. The break falls back to just after the blank at 6.
    EXPECT_TRUE(make("&&&&&& abcdefgh").find_wrap_point(pos, 6, 0, sequence));
    EXPECT_EQ(pos, 7);
}

TEST(StringWrap, Utf16UrlAfterANoBreakSpace)
{
    int pos = 0;
    // The URL starts at 4 behind a no-break space, where the line may not be broken, so it can't
    // move down as it does after an ordinary space. It stays whole, and the break follows the
    // space at 26. Without flag 1 the URL itself is cut at 10.
    EXPECT_TRUE(make_w(u"see\u00A0http://example.com/a/b now").find_wrap_point_w(pos, 10, 1));
    EXPECT_EQ(pos, 27);
    pos = 0;
    EXPECT_TRUE(make_w(u"see\u00A0http://example.com/a/b now").find_wrap_point_w(pos, 10, 0));
    EXPECT_EQ(pos, 10);
}

// ---------------------------------------------------------------------------
// Wildcard pieces

TEST(StringWildcardSplit, PiecesAtSingleStars)
{
    // Stars are read from the left in pairs, and a pair stands for one literal star. A star left
    // over separates two pieces: "a***b" is "a", a literal star, a separator and "b". Pieces may
    // be empty, so there is one more piece than there are separators.
    static const struct {
        const char* pattern;
        Parts expected;
    } rows[] = {
        {"a*b**c", {"a", "b*c"}},
        {"*x", {"", "x"}},
        {"x*", {"x", ""}},
        {"*", {"", ""}},
        {"**", {"*"}},
        {"a***b", {"a*", "b"}},
        {"****", {"**"}},
        {"abc", {"abc"}},
        {"a*b*c", {"a", "b", "c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        Vector<WildcardA_Portion> list;
        String::wildcard_split(list, row.pattern, KX_ALL);
        Parts got;
        for (int i = 0; i < list.count; ++i)
            got.push_back(text(list.at(i)->text));
        EXPECT_EQ(got, row.expected);

        Vector<WildcardA_Portion> wide;
        const std::u16string w = widen(row.pattern);
        String::wildcard_split_w(wide, w.c_str(), static_cast<int>(w.size()));
        Parts got_w;
        for (int i = 0; i < wide.count; ++i)
            got_w.push_back(narrow(wide.at(i)->text));
        EXPECT_EQ(got_w, row.expected);
    }
    Vector<WildcardA_Portion> list;
    String::wildcard_split(list, "a*bc", 3); // the count ends the pattern
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(text(list.at(1)->text), "b");
    Vector<WildcardA_Portion> empty;
    // With no pieces there is no match to measure, so start, end and length are 0 rather than -1.
    EXPECT_EQ(wildcard_pieces_start(empty), 0);
    EXPECT_EQ(wildcard_pieces_end(empty), 0);
    EXPECT_EQ(wildcard_match_length(empty), 0);
}

} // namespace
