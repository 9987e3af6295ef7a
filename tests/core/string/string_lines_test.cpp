/*
 * Checks the String methods that work on lines: counting and reading them, stepping over breaks,
 * taking lines out, editing, wrapping and reordering. The table tests build an input with make,
 * call the narrow or the wide method on it, and compare the result, the text left behind and,
 * where there is one, the moved index. CR LF and LF CR count as one break, while two equal break
 * characters in a row are two. Wrapping is compared with a slow reference that inserts one break
 * at a time, and shuffling with an unordered collection of lines. Tests that draw random numbers
 * set the seed first, so a failure can be repeated.
 */
#include "core/containers/kx_containers.h"
#include "core/numbers/kx_numeric.h"
#include "core/string/kx_string.h"
#include "core/string/kx_string_lines.h"
#include "tests/core/support/string_width_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

using namespace kx;

namespace {

using namespace string_width;

// Shorthand for tests that stay with narrow text; wide results must go through text(s, true) or
// units instead.
std::string bytes(const String& s) { return text(s, false); }

// The lines of a text as the reordering operations see them: each with
// its break, and no line joined to another.
std::multiset<std::string> lines_of(const std::string& t)
{
    // A multiset forgets the order but keeps duplicates, so a lost or doubled line still shows up
    // when two texts are compared.
    std::multiset<std::string> out;
    size_t a = 0;
    // A break at the very end leaves a equal to the size and adds no empty line: "a\r\nb\r\n"
    // gives "a" and "b".
    while (a < t.size()) {
        size_t b = t.find_first_of("\r\n", a);
        if (b == std::string::npos) {
            out.insert(t.substr(a));
            break;
        }
        // The stored text stops before the break, so two texts that differ just in which break
        // follows a line still compare equal.
        out.insert(t.substr(a, b - a));
        // Steps over two characters when the second is the other kind of break, else over one. In
        // "a\r\r\nb" the first CR is followed by its equal and ends "a" alone; the next CR and LF
        // form a pair and end an empty line, leaving "b".
        b += (b + 1 < t.size() && (t[b + 1] == '\r' || t[b + 1] == '\n') && t[b + 1] != t[b]) ? 2 : 1;
        a = b;
    }
    return out;
}

// Four counts are taken of the same text because they disagree on purpose about a final break and
// about an embedded zero, so one of them cannot stand in for another.
TEST(StringLines, Counting)
{
    struct Row {
        std::string in;
        int line_count, count_lines, longest, max_words;
    };
    // The row with a zero passes its length of 10 to std::string, since a plain literal would end
    // at the zero. There the longest line is "c d e" with 5 characters and 3 words, which lies
    // behind the zero. In "a\r\r\n" the lines are "a", an empty one and, for line_count alone, the
    // empty one after the last break.
    static const Row rows[] = {
        {"", 0, 0, 0, 0},
        {"a", 1, 1, 1, 1},
        {"a\r\nb\n\rc", 3, 3, 1, 1},
        // A text that ends with a break: line_count counts the empty last
        // line, count_lines does not.
        {"a\r\nbb\r\n", 3, 2, 2, 1},
        {"one two\n\n\nthree", 4, 4, 7, 2},
        {"a\r\r\n", 3, 2, 1, 1},
        // line_count stops at a zero; the others read the whole text.
        {std::string("a b\0\nc d e", 10), 1, 2, 5, 3},
        {"\r\n", 2, 1, 0, 0},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            // Names the row and the width in a failure message, since the expectations below are
            // shared by the whole table.
            SCOPED_TRACE("\"" + r.in + "\", " + string_width::width_name(wide));
            const String s = make(r.in, wide);
            EXPECT_EQ(wide ? s.line_count_w() : s.line_count(), r.line_count);
            EXPECT_EQ(wide ? s.count_lines_w() : s.count_lines(), r.count_lines);
            EXPECT_EQ(wide ? s.longest_line_length_w() : s.longest_line_length(), r.longest);
            EXPECT_EQ(wide ? s.max_words_per_line_w() : s.max_words_per_line(), r.max_words);
        }
}

TEST(StringLines, ReadingLines)
{
    // The indexes are a 0, CR LF 1 and 2, b 3, c 4, LF CR 5 and 6, d 7, and the length is 8. The
    // numbers expected below follow from this.
    const String s = make("a\r\nbc\n\rd", false);
    String line;
    int i = 0;
    EXPECT_TRUE(s.read_line_at(line, i));
    EXPECT_EQ(bytes(line), "a");
    // The index is left behind the whole break, on the first character of the next line, so
    // repeated calls walk through the text without help from the caller.
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(s.read_line_at(line, i));
    EXPECT_EQ(bytes(line), "bc");
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(s.read_line_at(line, i));
    EXPECT_EQ(bytes(line), "d");
    EXPECT_EQ(i, 8);
    // An index equal to the length is refused, which is what ends a loop over the lines. A
    // negative index is refused as well, not taken as 0.
    EXPECT_FALSE(s.read_line_at(line, i));
    i = -1;
    EXPECT_FALSE(s.read_line_at(line, i));

    // The start may lie inside a line; the result then runs from there to the break, here from the
    // "c" of "bc".
    s.line_from(line, 4);
    EXPECT_EQ(bytes(line), "c");
    s.line_from(line, 8);
    // At the end of the text the output is reset to a String without a buffer, so no earlier line
    // is left in it.
    EXPECT_EQ(line.data, nullptr);
    s.first_line(line);
    EXPECT_EQ(bytes(line), "a");
    EXPECT_TRUE(s.line_at(2, line));
    EXPECT_EQ(bytes(line), "d");
    EXPECT_FALSE(s.line_at(3, line));
    EXPECT_FALSE(s.line_at(-1, line));
    // Counts from the character after the last break; with no break in the text the last line
    // starts at 0.
    EXPECT_EQ(s.last_line_start(), 7);
    EXPECT_EQ(make("abc", false).last_line_start(), 0);

    // The empty line after a final break exists.
    const String ended = make("a\r\n", false);
    EXPECT_TRUE(ended.line_at(1, line));
    EXPECT_EQ(line.length, 0);

    // A String can read its own lines into itself.
    String self = make("one\r\ntwo", false);
    // Index 5 is the "t" of "two", behind the three letters and the two break characters.
    int j = 5;
    // Source and destination are the same object, so the line has to be taken out before the old
    // text is released or overwritten.
    EXPECT_TRUE(self.read_line_at(self, j));
    EXPECT_EQ(bytes(self), "two");
    self = make("one\r\ntwo", false);
    self.first_line(self);
    EXPECT_EQ(bytes(self), "one");
}

TEST(StringLines, RandomLineDrawsEveryLine)
{
    // The fixed seed makes the 200 draws repeatable. With four lines drawn evenly, the chance that
    // one of them never comes up is far below one in a billion billion.
    random_seed_set(12345);
    const String s = make("a\r\nb\nc\rd", false);
    std::set<std::string> seen;
    String line;
    for (int k = 0; k < 200; ++k) {
        s.random_line(line);
        seen.insert(bytes(line));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "d"}));
}

TEST(StringLines, SkippingBreaks)
{
    // Each row runs both skips from the same index: at and after_at belong to the forward skip,
    // before and after_before to the backward one.
    struct Row {
        std::string in;
        int index;
        bool at;
        int after_at;
        bool before;
        int after_before;
    };
    // In "a\r\nb" the forward skip goes from 1 to 3 and the backward skip from 3 to 1, so a pair
    // is crossed in one step either way. In "a\n\nb" the backward skip from 3 stops at 2, because
    // equal characters are separate breaks. An index outside the text gives false and stays as it
    // was, as 5 in "ab" and -1 show.
    static const Row rows[] = {
        {"a\r\nb", 1, true, 3, false, 1},
        {"a\r\nb", 3, false, 3, true, 1},
        {"a\n\rb", 3, false, 3, true, 1},
        {"a\n\nb", 1, true, 2, false, 1},
        {"a\n\nb", 3, false, 3, true, 2},
        {"a\rb", 2, false, 2, true, 1},
        {"ab", 5, false, 5, false, 5},
        {"\nb", -1, false, -1, false, -1},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            SCOPED_TRACE("\"" + r.in + "\" at " + std::to_string(r.index) + ", " + string_width::width_name(wide));
            const String s = make(r.in, wide);
            int i = r.index;
            EXPECT_EQ(wide ? s.skip_line_break_at_w(i) : s.skip_line_break_at(i), r.at);
            EXPECT_EQ(i, r.after_at);
            // The forward skip may have moved the index, so the backward skip needs the starting
            // value again.
            i = r.index;
            EXPECT_EQ(wide ? s.skip_line_break_before_w(i) : s.skip_line_break_before(i), r.before);
            EXPECT_EQ(i, r.after_before);
        }
}

TEST(StringLines, TakingLinesOut)
{
    struct Row {
        const char* name;
        // A mask of k_narrow and k_wide that says in which widths the row can run.
        int widths;
        std::string in;
        std::string taken;
        std::string left;
    };
    // The line handed back has lost its break, and so has the text left behind. take_last_line
    // removes the break in front of the last line: "a\nb\rc" gives "c" and leaves "a\nb". When the
    // text ends with a break, the last line is the empty one after it, so "a\r\n" gives "" and
    // leaves "a". A zero separates lines here just as a break does.
    static const Row rows[] = {
        {"take_line", k_both, "a\r\nb\r\n", "a", "b\r\n"},
        {"take_line", k_both, "a\n\rb", "a", "b"},
        {"take_line", k_both, "\nb", "", "b"},
        {"take_line", k_both, std::string("a\0b", 3), "a", "b"},
        {"take_line", k_both, "abc", "abc", ""},
        {"take_last_line", k_narrow, "a\r\nb", "b", "a"},
        {"take_last_line", k_narrow, "a\n\rb", "b", "a"},
        {"take_last_line", k_narrow, "a\nb\rc", "c", "a\nb"},
        {"take_last_line", k_narrow, "a\r\n", "", "a"},
        {"take_last_line", k_narrow, std::string("a\0b", 3), "b", "a"},
        {"take_last_line", k_narrow, "abc", "abc", ""},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            if (!(r.widths & (wide ? k_wide : k_narrow)))
                continue;
            SCOPED_TRACE(std::string(r.name) + " on \"" + r.in + "\", " + string_width::width_name(wide));
            String s = make(r.in, wide);
            // A name other than "take_line" selects take_last_line, which is called without a wide
            // form, so its rows must carry k_narrow.
            const String line = std::string(r.name) == "take_line" ? (wide ? s.take_line_w() : s.take_line())
                                                                     : s.take_last_line();
            EXPECT_EQ(text(line, wide), r.taken);
            EXPECT_EQ(text(s, wide), r.left);
            expect_sound(s);
            expect_sound(line);
        }
}

// A line goes together with the break that ends it, and the index comes back at the start of
// whatever took its place.
TEST(StringLines, RemovingTheLineAtAnIndex)
{
    struct Row {
        std::string in;
        int index;
        bool result;
        std::string out;
        int after;
    };
    // In "ab\r\ncd\r\nef" the second line covers 4 to 7; removing it leaves the index at 4, now
    // the "e". The last line has no break of its own, so removing "ef" keeps the break before it
    // and leaves the index at 8, the new length. An index equal to the length is outside, as a
    // negative one is, and changes neither text nor index.
    static const Row rows[] = {
        {"ab\r\ncd\r\nef", 4, true, "ab\r\nef", 4},
        {"ab\r\ncd\r\nef", 0, true, "cd\r\nef", 0},
        {"ab\r\ncd\r\nef", 9, true, "ab\r\ncd\r\n", 8},
        // An index on the break belongs to the line the break ends, also on
        // the second character of a pair.
        {"ab\r\ncd", 2, true, "cd", 0},
        {"ab\r\ncd", 3, true, "cd", 0},
        // An empty line between two breaks is a line of its own.
        {"a\r\n\r\nb", 3, true, "a\r\nb", 3},
        {"a\r\n\r\nb", 4, true, "a\r\nb", 3},
        // LF CR is one break: "a", an empty line, "b".
        {"a\n\r\nb", 2, true, "\nb", 0},
        {"a\n\r\nb", 3, true, "a\n\rb", 3},
        {"ab", 2, false, "ab", 2},
        {"ab", -1, false, "ab", -1},
    };
    for (const Row& r : rows)
        for (bool wide : {false, true}) {
            SCOPED_TRACE("\"" + r.in + "\" at " + std::to_string(r.index) + ", " + string_width::width_name(wide));
            String s = make(r.in, wide);
            int i = r.index;
            EXPECT_EQ(wide ? s.remove_line_at_w(i) : s.remove_line_at(i), r.result);
            EXPECT_EQ(text(s, wide), r.out);
            EXPECT_EQ(i, r.after);
        }
}

TEST(StringLines, EditingEveryLine)
{
    // Where an operation has no result to compare, the comma after the conditional discards it and
    // yields 0; the conditional binds tighter, so exactly one width is called. Trims return the
    // number of characters removed: "a  \r\nb\t \nc d \t" loses two at each of three ends, 6 in
    // all. normalize_spaces counts additions and removals alike: ". . . . ." gains one space in
    // each of four gaps and returns 4, while "a   b" loses two and returns 2.
    static const Case cases[] = {
        {"indent_lines", k_both, "a\r\nb",
            [](String& s, bool w) { return w ? s.indent_lines_w(2, u'>') : s.indent_lines(2, '>'), 0; },
            ">>a\r\n>>b", 0},
        // Tabs and spaces count alike; a line loses at most its own blanks;
        // an empty line and a final break stay as they are.
        {"indent_lines", k_both, "\tx\r\n  y\r\n \r\n\r\n   z\r\n",
            [](String& s, bool w) { return w ? s.indent_lines_w(-4, u' ') : s.indent_lines(-4, ' '), 0; },
            "x\r\ny\r\n\r\n\r\nz\r\n", 0},
        {"indent_lines", k_both, "a\r\nb\r\n",
            [](String& s, bool w) { return w ? s.indent_lines_w(1, u'\t') : s.indent_lines(1, '\t'), 0; },
            "\ta\r\n\tb\r\n", 0},
        {"indent_lines", k_narrow, "  a", [](String& s, bool) { return s.indent_lines(INT_MIN, ' '), 0; }, "a", 0},
        {"bullet_lines", k_narrow, "a\r\nb", [](String& s, bool) { return s.bullet_lines(), 0; }, "* a\r\n* b", 0},
        {"bullet_lines", k_narrow, "a\n\rb\n", [](String& s, bool) { return s.bullet_lines(), 0; },
            "* a\n\r* b\n* ", 0},
        {"trim_line_ends", k_both, "a  \r\nb\t \nc d \t",
            [](String& s, bool w) { return w ? s.trim_line_ends_w() : s.trim_line_ends(); }, "a\r\nb\nc d", 6},
        {"trim_line_ends", k_both, "   ", [](String& s, bool w) { return w ? s.trim_line_ends_w() : s.trim_line_ends(); },
            "", 3},
        {"trim_line_starts", k_both, "  a \r\n\tb\n\r c",
            [](String& s, bool w) { return w ? s.trim_line_starts_w() : s.trim_line_starts(); }, "a \r\nb\n\rc", 4},
        {"normalize_spaces", k_both, "End. Next",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); }, "End.  Next", 1},
        {"normalize_spaces", k_both, "a   b",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); }, "a b", 2},
        {"normalize_spaces", k_both, "End.     Next.  Last.",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); },
            "End.  Next.  Last.", 3},
        {"normalize_spaces", k_both, "a.b . c. .d",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); },
            "a.b .  c.  .d", 2},
        // A run that reaches the end keeps one space, also after a point.
        {"normalize_spaces", k_both, "End.  x   ",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); }, "End.  x ", 2},
        {"normalize_spaces", k_both, "End. ",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); }, "End. ", 0},
        {"normalize_spaces", k_both, ". . . . .",
            [](String& s, bool w) { return w ? s.normalize_spaces_w() : s.normalize_spaces(); }, ".  .  .  .  .", 4},
        {"insert_crlfs", k_narrow, "ab", [](String& s, bool) -> int { return s.insert_crlfs(1, 2); }, "a\r\n\r\nb", 1},
        {"insert_crlfs", k_narrow, "ab", [](String& s, bool) -> int { return s.insert_crlfs(2, 1); }, "ab\r\n", 1},
        {"insert_crlfs", k_narrow, "ab", [](String& s, bool) -> int { return s.insert_crlfs(3, 1); }, "ab", 0},
        {"insert_crlfs", k_narrow, "ab", [](String& s, bool) -> int { return s.insert_crlfs(-1, 1); }, "ab", 0},
        {"reverse", k_narrow, "abc\r\n", [](String& s, bool) { return s.reverse(), 0; }, "\n\rcba", 0},
    };
    // The table also holds edge values: INT_MIN as an indent, whose negation does not fit in an
    // int, must still remove just the two blanks present. insert_crlfs takes an index and a count,
    // accepts an index equal to the length and refuses 3 or -1 for "ab". bullet_lines marks the
    // empty line after a final break, whereas indent_lines leaves it bare.
    run(cases);
}

// What wrap must do, done the slow way: insert CR LF at each reported wrap
// point and go on after it, line after line.
void wrap_by_inserting(String& s, int width, int flags, bool wide)
{
    int pos = 0;
    // The length is in bytes, so a wide text holds half as many units, and pos counts units.
    while (pos < (wide ? s.length / 2 : s.length)) {
        const int from = pos;
        // The call moves pos: to the place for a break when it returns true, or to where the
        // search may go on when it returns false.
        const bool brk = wide ? s.find_wrap_point_w(pos, width, flags) : s.find_wrap_point(pos, width, flags);
        if (brk) {
            if (wide)
                s.insert_cstr_w(u"\r\n", pos);
            else
                s.replace(pos, 0, "\r\n", 2);
            // Steps over the inserted CR LF, two bytes or two units, so the next search starts on
            // the new line.
            pos += 2;
        } else if (pos <= from) {
            // Without progress the same search would repeat forever, so the loop gives up here.
            break;
        }
    }
}

TEST(StringLines, WrapInsertsABreakAtEveryWrapPoint)
{
    String s = make("The quick brown fox jumps over the lazy dog.", false);
    // The break goes in after the blank, which stays on the old line and does not count against
    // the width: "jumps over " has eleven characters with it and still fits ten columns.
    s.wrap(10);
    // "jumps over" fills the ten columns exactly, so it stays whole.
    EXPECT_EQ(bytes(s), "The quick \r\nbrown fox \r\njumps over \r\nthe lazy \r\ndog.");

    // Widths outside 1 .. KX_ALL - 1 change nothing.
    for (int width : {0, -3, KX_ALL}) {
        String t = make("aaaa bbbb", false);
        t.wrap(width);
        EXPECT_EQ(bytes(t), "aaaa bbbb");
    }

    // Against the insert-and-go-on reading on many texts, widths and flags.
    static const char* const k_words[] = {"a", "bb", "word", "longerword", "http://example.org/a/b/c", "x-y", "end.",
                                          " ", "  ", "\r\n", "\n", "\t", "/", "verylongwordwithoutanybreak"};
    // Seeds the generator before texts, widths and flags are drawn, so the round named in a
    // failure comes up again on the next run.
    random_seed_set(99);
    for (int round = 0; round < 400; ++round) {
        std::string t;
        const int n = 1 + random_int(30);
        for (int k = 0; k < n; ++k) {
            t += k_words[random_int(static_cast<int>(std::size(k_words)))];
            // No space follows in about one case of three, so neighbouring pieces can grow
            // together into words that are in no table entry, such as "x-y/".
            if (random_int(3))
                t += ' ';
        }
        // Widths run from 1 to 25, so some are shorter than a single word and force the
        // unbreakable case. Flags from 0 to 3 give each combination of the two lowest bits.
        const int width = 1 + random_int(25);
        const int flags = random_int(4);
        for (bool wide : {false, true}) {
            SCOPED_TRACE("\"" + t + "\" width " + std::to_string(width) + " flags " + std::to_string(flags) + ", " +
                         string_width::width_name(wide));
            String fast = make(t, wide), slow = make(t, wide);
            if (wide)
                fast.wrap_w(width, flags);
            else
                fast.wrap(width, flags);
            wrap_by_inserting(slow, width, flags, wide);
            // ASSERT leaves the test at the first difference, which keeps one fault from being
            // reported for hundreds of later rounds.
            ASSERT_EQ(text(fast, wide), text(slow, wide));
            expect_sound(fast);
        }
    }
}

TEST(StringLines, WrapHandsTheCallbackTheTextAsItStands)
{
    // Two-byte sequences starting with 0xC3 take one column.
    const auto utf8 = [](const String& s, int i, int& columns) {
        // Returning 0 leaves the character to the normal count. The check on i + 1 keeps a
        // sequence cut off at the end of the text from being claimed as two bytes.
        if (static_cast<unsigned char>(s.data[i]) != 0xC3 || i + 1 >= s.length)
            return 0;
        columns = 1;
        return 2;
    };
    String s = make("\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", false);
    // The first word has six bytes but three columns; with the blank and the two columns of the
    // second word it would pass 4, so the break falls after the blank. Counting bytes would make
    // the first word too wide by itself.
    s.wrap(4, 0, utf8);
    EXPECT_EQ(bytes(s), "\xC3\xA9\xC3\xA9\xC3\xA9 \r\n\xC3\xA9\xC3\xA9");
}

TEST(StringLines, ReorderingNeverRunsTheLastLineIntoAnother)
{
    // In "a\rb\nc" the line "c" moves to the front and needs a break; it gets a CR, and "a", now
    // last, loses its CR, so the number of breaks stays the same. Sorting tells case apart, "A"
    // before "a" before "b", and the argument true reverses that order. The result is the number
    // of lines, where a final break adds none: "b\r\na\r\nA\r\n" gives 3 and an empty text 0.
    static const Case cases[] = {
        {"reverse_lines", k_both, "a\r\nb\r\nc",
            [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; }, "c\r\nb\r\na", 0},
        {"reverse_lines", k_both, "a\r\nb\r\n",
            [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; }, "b\r\na\r\n", 0},
        // A text of lone LFs lends an LF; the line that ends the result
        // gives up its own break.
        {"reverse_lines", k_both, "a\nb\r\nc",
            [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; }, "c\nb\r\na", 0},
        {"reverse_lines", k_both, "a\rb\nc",
            [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; }, "c\rb\na", 0},
        {"reverse_lines", k_both, "one", [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; },
            "one", 0},
        {"reverse_lines", k_both, "", [](String& s, bool w) { return w ? s.reverse_lines_w() : s.reverse_lines(), 0; },
            "", 0},
        {"sort_lines", k_both, "b\r\na\r\nA",
            [](String& s, bool w) { return w ? s.sort_lines_w(false) : s.sort_lines(false); }, "A\r\na\r\nb", 3},
        {"sort_lines", k_both, "b\r\na\r\nA\r\n",
            [](String& s, bool w) { return w ? s.sort_lines_w(true) : s.sort_lines(true); }, "b\r\na\r\nA\r\n", 3},
        {"sort_lines", k_both, "ab\r\na", [](String& s, bool w) { return w ? s.sort_lines_w(false) : s.sort_lines(false); },
            "a\r\nab", 2},
        {"sort_lines", k_both, "single line",
            [](String& s, bool w) { return w ? s.sort_lines_w(false) : s.sort_lines(false); }, "single line", 1},
        {"sort_lines", k_both, "", [](String& s, bool w) { return w ? s.sort_lines_w(false) : s.sort_lines(false); }, "",
            0},
    };
    run(cases);

    // These forms write the result to another String and leave their source alone; out is used for
    // both widths, so the second call must replace the narrow text entirely.
    String out;
    make("x\r\ny", false).lines_reversed(out);
    EXPECT_EQ(bytes(out), "y\r\nx");
    make("x\r\ny", true).lines_reversed_w(out);
    EXPECT_EQ(units(out), u"y\r\nx");
}

TEST(StringLines, ShuffleKeepsEveryLineAndTheByteOrderMark)
{
    random_seed_set(7);
    const std::string body = "one\r\ntwo\r\nthree\r\nfour\r\nfive";
    // Five lines have 120 orders, and a fair shuffle may return the original one, so a single
    // round cannot demand a change; at least one of the twenty must.
    bool moved = false;
    for (int round = 0; round < 20; ++round) {
        String s = make(body, false);
        s.shuffle_lines();
        const std::string out = bytes(s);
        EXPECT_EQ(lines_of(out), lines_of(body));
        // The size stays the same because "five" gains the CR LF that the new last line gives up.
        // Hence the result must not end with a break either.
        EXPECT_EQ(out.size(), body.size());
        EXPECT_NE(out.substr(out.size() - 2), "\r\n");
        moved = moved || out != body;

        String w = make(body, true);
        w.shuffle_lines_w();
        EXPECT_EQ(lines_of(text(w, true)), lines_of(body));
    }
    EXPECT_TRUE(moved);

    // UTF-8: the mark stays in front of the new first line.
    String u8 = make("\xEF\xBB\xBF" + body, false);
    // The mark is bytes in front of "one"; had it been moved as part of that line, it would end up
    // in the middle of the text.
    u8.shuffle_lines();
    EXPECT_EQ(bytes(u8).substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(lines_of(bytes(u8).substr(3)), lines_of(body));

    // UTF-16 of either byte order is shuffled as UTF-16 lines.
    for (bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "FE FF" : "FF FE");
        String w = make(body, true);
        if (big_endian)
            w.byte_swap_w();
        // The mark goes in after the swap, and its two bytes are written in the order wanted, so
        // mark and text agree on the byte order.
        w.replace(0, 0, big_endian ? "\xFE\xFF" : "\xFF\xFE", 2);
        // The narrow method is called on purpose: the mark alone has to tell it that the text is
        // made of two byte units.
        w.shuffle_lines();
        // Two bytes of mark and two for each of the 27 characters of body, 56 in all.
        ASSERT_EQ(w.length, static_cast<int>(2 + 2 * body.size()));
        EXPECT_EQ(bytes(w).substr(0, 2), big_endian ? "\xFE\xFF" : "\xFF\xFE");
        // The mark is removed and the swap undone before comparing, because text(w, true) reads
        // the units in the order make produced.
        w.remove_first(2);
        if (big_endian)
            w.byte_swap_w();
        EXPECT_EQ(lines_of(text(w, true)), lines_of(body));
    }

    // A text that is only a mark keeps it.
    String mark = make("\xEF\xBB\xBF", false);
    mark.shuffle_lines();
    EXPECT_EQ(bytes(mark), "\xEF\xBB\xBF");
}

TEST(StringLines, TransformEntries)
{
    struct Row {
        const char* name;
        bool wide;
        // A plain function pointer with one signature, so operations that take arguments or return
        // nothing as methods can stand in one table.
        int (*entry)(String&);
        std::string in;
        std::string out;
        int result;
    };
    // Each entry has a fixed width, so a row states it once instead of running in both. The
    // results are not those of the methods: the sort_lines entries give 0, where the method gives
    // the number of lines. The unindent entries remove one blank per line, tab or space, so
    // "\t\ta\n b" becomes "\ta\nb". The shuffle rows use a single line, the one input whose
    // outcome does not depend on the random numbers.
    static const Row rows[] = {
        {"to_lower_latin1", false, transform_to_lower_latin1, "AB\xC9", "ab\xE9", 0},
        {"to_lower_w", true, transform_to_lower_w, "AB", "ab", 0},
        {"to_upper_latin1", false, transform_to_upper_latin1, "ab\xE9", "AB\xC9", 0},
        {"to_upper_w", true, transform_to_upper_w, "ab", "AB", 0},
        {"sentence_case", false, transform_sentence_case, "hELLO. wORLD", "Hello. World", 0},
        {"sentence_case_w", true, transform_sentence_case_w, "hELLO", "Hello", 0},
        {"title_case", false, transform_title_case, "hello world", "Hello World", 0},
        {"title_case_w", true, transform_title_case_w, "hello world", "Hello World", 0},
        {"swap_case", false, transform_swap_case, "aB", "Ab", 0},
        {"swap_case_w", true, transform_swap_case_w, "aB", "Ab", 0},
        {"remove_duplicate_lines", false, transform_remove_duplicate_lines, "a\r\nb\r\na\r\n", "a\r\nb\r\n", 1},
        {"remove_duplicate_lines_w", true, transform_remove_duplicate_lines_w, "a\r\na", "a\r\n", 1},
        {"hex_decode", false, transform_hex_decode, "41 42 43", "ABC", 3},
        {"hex_encode", false, transform_hex_encode, "AB", "4142", 0},
        {"indent_tab", false, transform_indent_tab, "a\nb", "\ta\n\tb", 0},
        {"indent_tab_w", true, transform_indent_tab_w, "a", "\ta", 0},
        {"unindent_tab", false, transform_unindent_tab, "\t\ta\n b", "\ta\nb", 0},
        {"unindent_tab_w", true, transform_unindent_tab_w, " a", "a", 0},
        {"indent_space", false, transform_indent_space, "a\nb", " a\n b", 0},
        {"indent_space_w", true, transform_indent_space_w, "a", " a", 0},
        {"normalize_spaces", false, transform_normalize_spaces, "a  b", "a b", 1},
        {"normalize_spaces_w", true, transform_normalize_spaces_w, "a. b", "a.  b", 1},
        {"trim_line_ends", false, transform_trim_line_ends, "a \nb ", "a\nb", 2},
        {"trim_line_ends_w", true, transform_trim_line_ends_w, "a\t", "a", 1},
        {"reverse", false, transform_reverse, "abc", "cba", 0},
        {"reverse_lines", false, transform_reverse_lines, "a\nb", "b\na", 0},
        {"reverse_lines_w", true, transform_reverse_lines_w, "a\nb", "b\na", 0},
        {"sort_lines", false, transform_sort_lines, "b\na", "a\nb", 0},
        {"sort_lines_w", true, transform_sort_lines_w, "b\na", "a\nb", 0},
        {"shuffle_lines", false, transform_shuffle_lines, "a", "a", 0},
        {"shuffle_lines_w", true, transform_shuffle_lines_w, "a", "a", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        String s = make(r.in, r.wide);
        EXPECT_EQ(r.entry(s), r.result);
        EXPECT_EQ(text(s, r.wide), r.out);
    }
}

} // namespace
