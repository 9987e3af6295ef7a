/*
 * Checks the scanning calls of MemoryStream and Reader, from pattern matching and single tokens to
 * numbers, delimited sections, markers and identifiers. The tables run in loops that build a fresh
 * stream for a row, make the call and compare result, collected text and stream position. The
 * position matters as much as the result, because a caller may try another reading from wherever a
 * failed call leaves the stream. Output strings are filled beforehand, with "stale" where a call
 * replaces its output and with a prefix such as "n=" where it appends.
 */
#include "core/search/kx_scanner.h"

#include "core/string/kx_cstr.h"
#include "core/runtime/kx_fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using testing::HasSubstr;

// Goes by length instead of a terminating zero, so zero bytes inside survive; null data counts as
// empty text.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

MemoryStream stream_of(const std::string& bytes)
{
    MemoryStream m;
    m.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return m;
}

String s8(const std::string& bytes)
{
    String s;
    s.set(bytes.data(), static_cast<int>(bytes.size()));
    return s;
}

// The brackets let the death test match both ends of the message, so extra text inside the report
// makes it fail.
void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }

// --- Patterns ---

struct PatternRow {
    const char* pattern;
    std::string input;
    bool ok;
    // What the call leaves in its output. It can differ from the bytes passed over: a look-ahead
    // adds text without moving, and a doubled delimiter takes two bytes but adds one.
    std::string matched;
    int position; // after the call
};

void check_patterns(const PatternRow* rows, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const PatternRow& row = rows[k];
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.input);
        MemoryStream m = stream_of(row.input);
        // match_pattern replaces its output even when it fails: a failing row expects empty text,
        // not "stale".
        String out = s8("stale");
        EXPECT_EQ(m.match_pattern(out, row.pattern), row.ok);
        EXPECT_EQ(text(out), row.matched);
        // Failing rows expect 0, so a match that breaks off midway has to give back the bytes it
        // had taken.
        EXPECT_EQ(m.position, row.position);
    }
}

// In "#o#o#" one digit is required and two more are optional: "1234.1.1.1" takes 123, then needs a
// '.' and meets '4'. In "3." the digit and the point match, but the final "#+" finds no digit, so
// the whole match fails and returns to 0.
TEST(Scanner, PatternsOfTheSystem)
{
    static const PatternRow rows[] = {
        {"o('+'|'-')#+", "-42x", true, "-42", 3},
        {"o('+'|'-')#+", "x", false, "", 0},
        {"o('+'|'-')#+", "17", true, "17", 2},
        {"o('+'|'-')#*'.'#+", "+3.25;", true, "+3.25", 5},
        {"o('+'|'-')#*'.'#+", ".5", true, ".5", 2},
        {"o('+'|'-')#*'.'#+", "3.", false, "", 0},
        {"(a|'_')s*", "_a1-", true, "_a1", 3},
        {"(a|'_')s*", "9a", false, "", 0},
        {"s+", "ab_9 x", true, "ab_9", 4},
        {"(a|'_'|e)(s|e)*", "\xe9t\xe9-x", true, "\xe9t\xe9", 3},
        {"(a|'_'|e)(s|e)*'-'", "\xe9t\xe9-x", true, "\xe9t\xe9-", 4},
        {"o'-'(a|'_'|e)(s|e)*o'-'", "-abc-d", true, "-abc-", 5},
        {"o'-'(a|'_'|e)(s|e)*o'-'", "abc", true, "abc", 3},
        {"n", "-12.5.3", true, "-12.5", 5},
        {"n", "7", true, "7", 1},
        {"n", "+.x", false, "", 0},
        {"n", "1,234", true, "1", 1},
        {"#o#o#'.'#o#o#'.'#o#o#'.'#o#o#", "192.168.0.1", true, "192.168.0.1", 11},
        {"#o#o#'.'#o#o#'.'#o#o#'.'#o#o#", "10.0.0.254:25", true, "10.0.0.254", 10},
        {"#o#o#'.'#o#o#'.'#o#o#'.'#o#o#", "1.2.3", false, "", 0}, // the fourth group is missing
        {"#o#o#'.'#o#o#'.'#o#o#'.'#o#o#", "1234.1.1.1", false, "", 0},
    };
    check_patterns(rows, std::size(rows));
}

// Look-ahead collects what it tests: ":'ab'('abc')" on "abc" adds "ab" without moving, then takes
// "abc", giving "ababc" at position 3. The number after 'c' is a byte code, so "c65+" takes a run
// of 'A'. The section "a""b" is 6 bytes long with its quotes and gives 5.
TEST(Scanner, PatternElementsAndPrefixes)
{
    static const PatternRow rows[] = {
        // Literals, codes and classes.
        {"'it''s'", "it's!", true, "it's", 4},
        {"'abc'", "abd", false, "", 0},
        {"''", "x", true, "", 0},
        {"c65+", "AAAB", true, "AAA", 3},
        {"c9", "\t", true, "\t", 1},
        {"l+u", "abC", true, "abC", 3},
        {"$", "\r", true, "\r", 1},
        {"e", "\x80", true, "\x80", 1},
        {"e", "a", false, "", 0},
        {"N", "1,234.5x", true, "1,234.5", 7},
        {"?", "", false, "", 0},
        {"o?", "", true, "", 0},
        // Blanks: '_' takes a run, possibly empty, and never fails.
        {"_'x'", "  \t\r\nx", true, "  \t\r\nx", 6},
        {"_", "abc", true, "", 0},
        {"'a'_", "a", true, "a", 1},
        // Sections: a doubled delimiter is one, only one of the two kept.
        {"d\"", "\"a\"\"b\"c", true, "\"a\"b\"", 6},
        {"d`", "'x''y' z", true, "'x'y'", 6},
        {"d\"", "\"abc", false, "", 0},
        {"d\"", "abc\"", false, "", 0},
        // Negation: the byte tested stays taken; at the end of the data a
        // class fails whatever the prefix says.
        {"!#", "a1", true, "a", 1},
        {"!#", "1", false, "", 0},
        {"!#", "", false, "", 0},
        {"!!#", "1", true, "1", 1},
        {"!#*'1'", "ab1", true, "ab1", 3},
        // Look-ahead: tested, not taken (the text stays collected).
        {":'ab'", "abc", true, "ab", 0},
        {":'ab'('abc')", "abc", true, "ababc", 3},
        {":'x'", "abc", false, "", 0},
        // '&': both at the same place; the second inherits the prefixes.
        {"a&l", "aB", true, "a", 1},
        {"a&l", "Ab", false, "", 0},
        {"s&!#", "x1", true, "x", 1},
        {"s&!#", "1x", false, "", 0},
        {"!#&a", "+", true, "+", 1},  // not a digit and (still negated) not a letter
        {"!#&a", "x", false, "", 0},
        {"o#&a'x'", "x", true, "x", 1}, // an optional pair that fails is passed over whole
    };
    check_patterns(rows, std::size(rows));
}

// After a failed alternative the next one starts from the same place: "'ab'|'a'" on "ac" takes
// 'a', misses 'b', goes back and matches 'a' alone. In "(:'b')*'b'" on "b" the look-ahead collects
// 'b' without moving, the repetition ends because nothing was taken, and the last element takes
// 'b', so the text is "bb" at position 1.
TEST(Scanner, PatternAlternativesAndRepetition)
{
    static const PatternRow rows[] = {
        {"'a'|'b'", "b", true, "b", 1},
        {"'ab'|'a'", "ac", true, "a", 1},
        {"('a'|'b')+'c'", "abbac", true, "abbac", 5},
        {"('a'|'b')+'c'", "c", false, "", 0},
        {"#*", "", true, "", 0},
        {"#+", "", false, "", 0},
        {"#*'x'", "x", true, "x", 1},
        {"'x'*'y'", "xxxy", true, "xxxy", 4},
        // Greedy, no backtracking: the repetition leaves no digit for the
        // element after it.
        {"#*#", "123", false, "", 0},
        {"'a'|", "b", true, "", 0}, // an empty alternative matches nothing
        {"((('a')))'b'", "ab", true, "ab", 2},
        {"('x'|('y'|'z')'!')'.'", "z!.", true, "z!.", 3},
        {"('x'|('y'|'z')'!')'.'", "z.", false, "", 0},
        // '?' repeated up to the end of the data.
        {"?*", "abc", true, "abc", 3},
        {"'a'?+", "abc", true, "abc", 3},
        {"'a'?+", "a", false, "", 0},
        // A repetition that takes nothing stops instead of spinning.
        {"(o'a')*", "bbb", true, "", 0},
        {"(o'a')+'b'", "aab", true, "aab", 3},
        {"(:'b')*'b'", "b", true, "bb", 1},
        {"_*'x'", " x", true, " x", 2},
    };
    check_patterns(rows, std::size(rows));
}

TEST(Scanner, PatternNestingIsLimited)
{
    // Builds depth opening parentheses, the literal 'a' and as many closing ones, with the prefix
    // in front of the whole group.
    auto nested = [](int depth, const char* prefix = "") {
        std::string p = prefix;
        p.append(static_cast<size_t>(depth), '(').append("'a'").append(static_cast<size_t>(depth), ')');
        return p;
    };
    MemoryStream m = stream_of("ab");
    String out;
    EXPECT_TRUE(m.match_pattern(out, nested(k_pattern_max_depth).c_str()));
    EXPECT_EQ(text(out), "a");

    // One group deeper fails the whole match, even where the group is
    // optional or negated.
    for (const std::string& pattern : {nested(k_pattern_max_depth + 1), nested(k_pattern_max_depth + 1, "o"),
                                       nested(k_pattern_max_depth + 1, "!"), nested(10000, "'x'|")}) {
        // The deepest pattern runs to more than 20000 characters, so the trace keeps its
        // beginning.
        SCOPED_TRACE(pattern.substr(0, 40));
        MemoryStream n = stream_of("ab");
        EXPECT_FALSE(n.match_pattern(out, pattern.c_str()));
        EXPECT_EQ(n.position, 0);
        // In the first round the output still holds "a" from the match above, so a failure has to
        // clear it.
        EXPECT_EQ(out.length, 0);
    }
}

// A malformed pattern is not a failed match: it goes to the fatal handler and the process exits
// with code 1. The stream holds "1", so in "(#" the digit matches and the pattern then ends inside
// the group; in "'2'|(#" the first alternative misses, which leads into the second.
TEST(ScannerDeathTest, BrokenPatternsEndTheProgram)
{
    struct Row {
        const char* pattern;
        // The line number the report must carry. It tells a group without its end from a missing
        // or unknown element.
        int line;
    };
    static const Row rows[] = {
        {"(#", 23685},   // the group never closes
        {"'2'|(#", 23685},
        {"x", 23873},    // not an element
        {"#&", 23873},
        {"d", 23873},    // a section without its delimiter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        // EXPECT_EXIT runs the block in a child process, so neither the exit nor the handler
        // installed there reaches the other tests.
        EXPECT_EXIT(
            {
                pf_fatal_handler_set(print_report);
                MemoryStream m = stream_of("1");
                String out;
                m.match_pattern(out, row.pattern);
            },
            testing::ExitedWithCode(1),
            HasSubstr("[report]Internal Fatal Error\r\nModule: kx_core\r\nLine: " + std::to_string(row.line) + "[/report]"));
    }
}

// --- Single operations ---

TEST(Scanner, CharactersTextsAndWords)
{
    struct Row {
        const char* what;
        std::string input;
        // The lambdas capture nothing, which lets them convert to a plain function pointer and sit
        // in a static table.
        bool (*call)(MemoryStream&);
        bool ok;
        int position;
    };
    // The word calls also take one character after the word: "AND x" ends at 4, and "function\r\n"
    // at 9 with the LF left. With nothing after the word they fail, as "and" shows. CR and LF in
    // either order are one line break, while LF LF is two, of which one is taken. A zero byte is
    // no member of the set ",;" although that literal ends in one.
    static const Row rows[] = {
        {"char", "ab", [](MemoryStream& m) { return m.match_char('a'); }, true, 1},
        {"char other", "ab", [](MemoryStream& m) { return m.match_char('b'); }, false, 0},
        {"char zero at the end", "", [](MemoryStream& m) { return m.match_char(0); }, false, 0},
        {"text", "abc", [](MemoryStream& m) { return m.match_text("ab"); }, true, 2},
        {"text case", "ABc", [](MemoryStream& m) { return m.match_text("ab"); }, false, 0},
        {"text too long", "ab", [](MemoryStream& m) { return m.match_text("abc"); }, false, 0},
        {"text empty", "ab", [](MemoryStream& m) { return m.match_text(""); }, false, 0},
        {"text null", "ab", [](MemoryStream& m) { return m.match_text(nullptr); }, false, 0},
        {"text_i", "ABc", [](MemoryStream& m) { return m.match_text_i("ab"); }, true, 2},
        {"text_i past the end", "AB", [](MemoryStream& m) { return m.match_text_i("abc"); }, false, 0},
        {"bytes", std::string("a\0b", 3), [](MemoryStream& m) { return m.match_bytes("a\0b", 3, cstr_compare_n_i); }, true, 3},
        {"bytes n < 1", "ab", [](MemoryStream& m) { return m.match_bytes("ab", 0, cstr_compare_n_i); }, false, 0},
        {"line break CR LF", "\r\nx", [](MemoryStream& m) { return m.match_line_break(); }, true, 2},
        {"line break LF CR", "\n\rx", [](MemoryStream& m) { return m.match_line_break(); }, true, 2},
        {"line break LF LF", "\n\nx", [](MemoryStream& m) { return m.match_line_break(); }, true, 1},
        {"line break none", "x", [](MemoryStream& m) { return m.match_line_break(); }, false, 0},
        {"any of", ";x", [](MemoryStream& m) { return m.match_any_of(",;"); }, true, 1},
        {"any of miss", "x", [](MemoryStream& m) { return m.match_any_of(",;"); }, false, 0},
        {"any of zero byte", std::string("\0", 1), [](MemoryStream& m) { return m.match_any_of(",;"); }, false, 0},
        {"word", "AND x", [](MemoryStream& m) { return m.match_word_i("and"); }, true, 4},
        {"word tab", "and\tx", [](MemoryStream& m) { return m.match_word_i_entry("AND"); }, true, 4},
        {"word longer", "ANDY", [](MemoryStream& m) { return m.match_word_i("and"); }, false, 0},
        {"word at the end", "and", [](MemoryStream& m) { return m.match_word_i("and"); }, false, 0},
        {"function", "function f()", [](MemoryStream& m) { return m.match_keyword_function(); }, true, 9},
        {"function line", "function\r\n", [](MemoryStream& m) { return m.match_keyword_function_entry(); }, true, 9},
        {"functional", "functional x", [](MemoryStream& m) { return m.match_keyword_function(); }, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryStream m = stream_of(row.input);
        EXPECT_EQ(row.call(m), row.ok);
        EXPECT_EQ(m.position, row.position);
    }
}

TEST(Scanner, DigitsAndIntegers)
{
    MemoryStream m = stream_of("7x");
    EXPECT_EQ(m.take_digit(), '7');
    // At a non-digit the result is 0, distinct from the character '0', and the position stays.
    EXPECT_EQ(m.take_digit(), 0);
    EXPECT_EQ(m.position, 1);

    struct Row {
        std::string input;
        bool allow_minus;
        bool ok;
        std::string text; // appended after "n="
        int position;
    };
    // A '-' with no digit behind it is given back: "-x" ends at 0 with nothing appended. Leading
    // zeros are kept in the text.
    static const Row rows[] = {
        {"-12x", true, true, "n=-12", 3},
        {"-12x", false, false, "n=", 0},
        {"-x", true, false, "n=", 0},
        {"0042", false, true, "n=0042", 4},
        {"", true, false, "n=", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        MemoryStream n = stream_of(row.input);
        String out = s8("n=");
        EXPECT_EQ(n.read_number_text(out, row.allow_minus), row.ok);
        EXPECT_EQ(text(out), row.text);
        EXPECT_EQ(n.position, row.position);
    }

    struct IntRow {
        std::string input;
        int value;
    };
    // Values beyond the range are held at its ends instead of wrapping: 2147483648 is one above
    // INT_MAX and gives INT_MAX, while -2147483648 is INT_MIN exactly.
    static const IntRow ints[] = {
        {"-5", -5}, {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN}, {"000123", 123},
    };
    for (const IntRow& row : ints) {
        SCOPED_TRACE(row.input);
        MemoryStream n = stream_of(row.input);
        int v = 77;
        EXPECT_TRUE(n.read_int(v, true));
        EXPECT_EQ(v, row.value);
    }
    MemoryStream none = stream_of("x");
    int v = 77;
    EXPECT_FALSE(none.read_int(v, true));
    EXPECT_EQ(v, 77);
}

// A point needs a digit on at least one side: "7." and ".5" are numbers, "." and "-." are not. A
// second point ends the number, so "1.2.3" stops at 3 after "1.2".
TEST(Scanner, DecimalTexts)
{
    struct Row {
        std::string input;
        bool ok;
        std::string text; // appended after "d="
        int position;
        double value;
    };
    static const Row rows[] = {
        {"12", true, "d=12", 2, 12},
        {"12.5x", true, "d=12.5", 4, 12.5},
        {".5", true, "d=.5", 2, 0.5},
        {"-3", true, "d=-3", 2, -3},
        {"+4.", true, "d=+4.", 3, 4},
        {"7.", true, "d=7.", 2, 7},
        {"7.x", true, "d=7.", 2, 7},
        {"1.2.3", true, "d=1.2", 3, 1.2},
        {".", false, "d=", 0, 0},
        {"-", false, "d=", 0, 0},
        {"-.", false, "d=", 0, 0},
        {"..5", false, "d=", 0, 0},
        {"", false, "d=", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        MemoryStream m = stream_of(row.input);
        String out = s8("d=");
        EXPECT_EQ(m.read_decimal_text(out), row.ok);
        EXPECT_EQ(text(out), row.text);
        EXPECT_EQ(m.position, row.position);

        MemoryStream n = stream_of(row.input);
        // A failed read has to leave this -1 in place; no row has -1 as its value.
        double v = -1;
        EXPECT_EQ(n.read_double(v), row.ok);
        EXPECT_DOUBLE_EQ(v, row.ok ? row.value : -1);
        EXPECT_EQ(n.position, row.position);
    }
}

// Unlike the pattern element for sections, a section that is not closed leaves the stream at 1,
// after its opening byte. With SCAN_DOUBLED_CLOSE the last two quotes of "ab"" stand for one quote
// inside the section, so its end is still missing. Without the flag the first closing byte ends
// the section.
TEST(Scanner, DelimitedSections)
{
    struct Row {
        std::string input;
        char open;
        char close;
        int flags;
        bool ok;
        std::string text;
        int position;
    };
    static const Row rows[] = {
        {"\"a\"\"b\"rest", '"', '"', SCAN_DOUBLED_CLOSE, true, "\"a\"b\"", 6},
        {"\"a\"\"b\"rest", '"', '"', SCAN_DOUBLED_CLOSE | SCAN_DROP_DELIMITERS, true, "a\"b", 6},
        {"\"a\"\"b\"rest", '"', '"', 0, true, "\"a\"", 3},
        {"(a(b)c)", '(', ')', 0, true, "(a(b)", 5}, // sections do not nest
        {"[x]", '[', ']', SCAN_DROP_DELIMITERS, true, "x", 3},
        {"[]", '[', ']', SCAN_DROP_DELIMITERS, true, "", 2},
        {"\"abc", '"', '"', SCAN_DOUBLED_CLOSE, false, "", 1}, // left after the opening byte
        {"\"ab\"\"", '"', '"', SCAN_DOUBLED_CLOSE, false, "", 1},
        {"x\"a\"", '"', '"', 0, false, "", 0},
        {"", '"', '"', 0, false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        MemoryStream m = stream_of(row.input);
        String out = s8("stale");
        EXPECT_EQ(m.read_delimited(static_cast<uint8_t>(row.open), static_cast<uint8_t>(row.close), out, row.flags),
                  row.ok);
        EXPECT_EQ(text(out), row.text);
        EXPECT_EQ(m.position, row.position);
    }
    MemoryStream q = stream_of("'it''s' x");
    String out;
    // read_quoted acts as if both flags were set: the outer quotes are dropped and the doubled one
    // becomes one, so 7 bytes give 4 characters.
    EXPECT_TRUE(q.read_quoted('\'', out));
    EXPECT_EQ(text(out), "it's");
    EXPECT_EQ(q.position, 7);
}

TEST(Scanner, ScanUntilAMarker)
{
    struct Row {
        std::string input;
        int start;
        // A string to find or, with SCAN_PAST_CHAR, a set of characters of which one ends the
        // scan.
        const char* marker;
        int flags;
        bool ok;
        std::string before;
        int position;
    };
    static const Row rows[] = {
        {"abc /* x */ def", 4, "*/", 0, true, "/* x ", 11},
        {"abc /* x */ def", 4, "*/", SCAN_TEXT_TO_STOP, true, "/* x */", 11},
        {"abc /* x */ def", 4, "*/", SCAN_BEFORE_MARKER, true, "/* x ", 9},
        {"abc /* x */ def", 4, "*/", SCAN_BEFORE_MARKER | SCAN_TEXT_TO_STOP, true, "/* x ", 9},
        {"abc /* x", 4, "*/", 0, false, "", 4},
        {"ab;c,d", 0, ",;", SCAN_PAST_CHAR, true, "ab", 3},
        {"ab;c,d", 3, ",;", SCAN_PAST_CHAR | SCAN_TEXT_TO_STOP, true, "c,", 5},
        {"x END y", 0, "end", 0x1, true, "x ", 5},
        {"x END y", 0, "end", 0, false, "", 0},
        {"cat concat cat!", 1, "cat", 0x2, true, "at concat ", 14}, // whole words
        {"abc", 3, "c", 0, false, "", 3},                            // at the end of the data
        {"abcabc", 0, "bc", 0x2000, true, "abc", 5},                 // the end of the match, then past it
        {"xyzab", 0, "ab", 0x2000, true, "xyzab", 5},                // held inside the data
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input + " / " + row.marker);
        MemoryStream m = stream_of(row.input);
        // Starting inside the data shows that the text begins at the position of the call, and
        // that a miss returns there and not to 0.
        m.position = row.start;
        String before = s8("stale");
        EXPECT_EQ(m.scan_until(row.marker, &before, row.flags), row.ok);
        EXPECT_EQ(text(before), row.before);
        EXPECT_EQ(m.position, row.position);

        MemoryStream n = stream_of(row.input);
        n.position = row.start;
        // The text is optional; leaving it out must not change the result or the stopping place.
        EXPECT_EQ(n.scan_until(row.marker, nullptr, row.flags), row.ok);
        EXPECT_EQ(n.position, row.position);
    }
}

// A dash is accepted after the first character but cannot start a name, as "-abc" shows. The byte
// 0xE9 is refused too, where the pattern element 'e' takes it.
TEST(Scanner, IdentifiersOnAnyReader)
{
    struct Row {
        std::string input;
        bool dashes;
        bool ok;
        std::string text;
        int position;
    };
    static const Row rows[] = {
        {"_a1-b c", false, true, "_a1", 3},
        {"_a1-b c", true, true, "_a1-b", 5},
        {"abc", false, true, "abc", 3},
        {"Z", true, true, "Z", 1},
        {"1abc", false, false, "", 0},
        {"-abc", true, false, "", 0},
        {"\xe9t\xe9", false, false, "", 0},
        {"", false, false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        MemoryStream m = stream_of(row.input);
        // The calls go through Reader, so the position is read with tell() and not from the
        // MemoryStream member.
        Reader& r = m;
        String out = s8("stale");
        EXPECT_EQ(row.dashes ? r.read_identifier_or_dash(out) : r.read_identifier(out), row.ok);
        EXPECT_EQ(text(out), row.text);
        EXPECT_EQ(r.tell(), row.position);
    }
}

} // namespace
