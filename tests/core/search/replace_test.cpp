/*
 * Tests search and replace on String, in 8-bit and UTF-16 form. One table of cases runs through
 * both forms and pins down flags, limits, wildcards and return values, and a randomised test
 * compares plain replacements with a simple std::string loop. Further tests drive the engine
 * through a ReplaceOptions record, which takes the settings in and hands the position and the
 * current text back. The last ones cover the short forms and the small operations on characters,
 * line breaks and first occurrences.
 */
#include "core/search/kx_replace.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::make_w;
using string_test::narrow;
using string_test::text;
using string_test::widen;

// Short names for the flags column of the table, combined with | where a row needs several.
constexpr uint32_t I = FIND_IGNORE_CASE;
constexpr uint32_t W = FIND_WHOLE_WORDS;
constexpr uint32_t Q = FIND_QUESTION_WILD;
constexpr uint32_t FIRST = REPLACE_FIRST_ONLY;
constexpr uint32_t BACK = FIND_BACKWARDS;
constexpr uint32_t STAR = FIND_STAR_PIECES;
constexpr uint32_t SET = FIND_CHAR_SET;

// One case, written in plain char text so that the UTF-16 test can widen the same row.
struct ReplaceRow {
    const char* text;
    const char* find;
    const char* replacement;
    uint32_t flags;
    // Where the search begins, in characters. For a backward search it is the upper bound: a match
    // has to end at or before it.
    int start;
    // The largest number of replacements; KX_ALL sets no limit and 0 allows none.
    int max_count;
    const char* expected;
    // The number of replacements, or with FIRST the position of the match, where -1 stands for no
    // match.
    int result;
};

const ReplaceRow kRows[] = {
    // Longer, shorter, same length
    {"aaa", "a", "bb", 0, 0, KX_ALL, "bbbbbb", 3},
    {"aaa", "a", "", 0, 0, KX_ALL, "", 3},
    {"aaaa", "aa", "x", 0, 0, KX_ALL, "xx", 2},
    {"aaaa", "aa", "xy", 0, 0, KX_ALL, "xyxy", 2},
    {"a-b-c", "-", "--", 0, 0, KX_ALL, "a--b--c", 2},
    {"a--b--c", "--", "-", 0, 0, KX_ALL, "a-b-c", 2},
    {"abc", "x", "yy", 0, 0, KX_ALL, "abc", 0},
    // The first only: the result is the position
    {"axbx", "x", "yy", FIRST, 0, KX_ALL, "ayybx", 1},
    {"axbx", "x", "y", FIRST, 0, KX_ALL, "aybx", 1},
    {"axbx", "xb", "", FIRST, 0, KX_ALL, "ax", 1},
    {"abc", "x", "yy", FIRST, 0, KX_ALL, "abc", -1},
    // Limits and the start
    {"aaaa", "a", "b", 0, 0, 2, "bbaa", 2},
    {"aaaa", "a", "bb", 0, 0, 2, "bbbbaa", 2},
    {"aaaa", "a", "", 0, 0, 2, "aa", 2},
    {"aaaa", "a", "b", 0, 2, KX_ALL, "aabb", 2},
    {"aaaa", "a", "b", 0, 0, 0, "aaaa", 0},
    {"aaaa", "a", "b", FIRST, 0, 0, "aaaa", -1},
    {"aaaa", "a", "b", 0, 9, KX_ALL, "aaaa", 0},
    // Search flags pass through
    {"abc ABC", "ABC", "x", I, 0, KX_ALL, "x x", 2},
    {"concat cat", "cat", "dog", W, 0, KX_ALL, "concat dog", 1},
    {"abc aXc", "a?c", "x?z", Q, 0, KX_ALL, "xbz xXz", 2},
    {"abc", "a?c", "??", Q, 0, KX_ALL, "b?", 1},
    {"abcd", "a?c", "?-??", Q, 0, KX_ALL, "b-??d", 1},
    {"aBc", "A?C", "[?]", Q | I, 0, KX_ALL, "[B]", 1},
    // Backwards
    {"abab", "ab", "x", BACK, 4, KX_ALL, "xx", 2},
    {"abab", "ab", "x", BACK, 3, KX_ALL, "xab", 1},
    {"abab", "ab", "xyz", BACK, KX_ALL, 1, "abxyz", 1},
    {"abab", "ab", "yx", BACK, KX_ALL, KX_ALL, "yxyx", 2},
    {"abab", "ab", "x", BACK | FIRST, KX_ALL, KX_ALL, "abx", 2},
    // Character sets: each member found is one character
    {"a,b;c", ",;", "X", SET, 0, KX_ALL, "aXbXc", 2},
    {"a,b;c", ",;", "", SET, 0, KX_ALL, "abc", 2},
    {"a,b;c", ",;", "--", SET, 0, KX_ALL, "a--b--c", 2},
    // '*' patterns
    {"xabbcx", "a*c", "[*]", STAR, 0, KX_ALL, "x[bb]x", 1},
    {"xabbcx", "a*c", "X", STAR, 0, KX_ALL, "xXx", 1},
    {"xabbcx", "a*c", "X", STAR | BACK, 0, KX_ALL, "xabbcx", 0},
    {"xabbcx", "a*c", "X", STAR | BACK | FIRST, 0, KX_ALL, "xabbcx", -1},
    {"a1b a2b a3b", "a*b", "<*>", STAR, 0, KX_ALL, "<1> <2> <3>", 3},
    {"a1b a2b a3b", "a*b", "<*>", STAR, 0, 2, "<1> <2> a3b", 2},
    {"a1b a2b a3b", "a*b", "<*>", STAR, 1, KX_ALL, "a1b <2> <3>", 2},
    {"a1b a2b a3b", "a*b", "<*>", STAR | FIRST, 3, KX_ALL, "a1b <2> a3b", 4},
    {"a\nb", "a*b", "X", STAR, 0, KX_ALL, "a\nb", 0},
    {"a\nb", "a*b", "X", STAR | FIND_STAR_CROSSES_LINES, 0, KX_ALL, "X", 1},
    {"k=v;x=y", "*=*;", "*:*,", STAR, 0, KX_ALL, "k:v,x=y", 1},
    {"abc", "a*c", "*-*", STAR, 0, KX_ALL, "b-", 1},       // a second '*' with no partner adds nothing
    {"a1b2c", "a*b*c", "[*]", STAR, 0, KX_ALL, "[1]", 1},  // a '*' of the find with no partner drops its text
    {"a*b", "a**b", "x**y", STAR, 0, KX_ALL, "x*y", 1},    // "**" is a literal star on both sides
    {"<b>bold</b> <i>it</i>", "<?>*</?>", "[?]*[/?]", STAR | Q, 0, KX_ALL, "[b]bold[/b] [i]it[/i]", 2},
    {"concat cat", "c*t", "X", STAR | W, 0, KX_ALL, "X X", 2},
    {"xconcat cat", "c*t", "X", STAR | W, 0, KX_ALL, "xconcat X", 1},
    {"abc", "a*c", "", STAR, 0, KX_ALL, "", 1},
    // Leading, trailing and lone '*': empty pieces match where the search
    // stands, and a match of no characters is passed by one.
    {"aax bbx", "*x", "Y", STAR, 0, KX_ALL, "YY", 2},
    {"axbx", "x*", "Y", STAR, 0, KX_ALL, "aYbY", 2},
    {"ab", "a*", "[*]", STAR, 0, KX_ALL, "[]b", 1},
    {"abc", "*", "-", STAR, 0, KX_ALL, "-a-b-c", 3},
    {"abc", "*", "", STAR, 0, KX_ALL, "abc", 3},
    {"ab\ncd", "*", "[*]", STAR, 0, KX_ALL, "[]a[]b[]\n[]c[]d", 5},
    // Invalid options change nothing
    {"abc", "", "x", 0, 0, KX_ALL, "abc", 0},
    {"abc", "", "x", FIRST, 0, KX_ALL, "abc", -1},
    {"", "a", "x", 0, 0, KX_ALL, "", 0},
};

// Both lengths are passed as KX_ALL, so the engine has to find the end of the texts by their
// terminators.
TEST(ReplaceEngine, TableOfCases8Bit)
{
    for (const ReplaceRow& row : kRows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.find + " -> " + row.replacement + " flags " +
                     std::to_string(row.flags));
        String s = make(row.text);
        EXPECT_EQ(s.search_replace(row.find, KX_ALL, row.replacement, KX_ALL, row.flags, row.start, row.max_count),
                  row.result);
        EXPECT_EQ(text(s), row.expected);
        // A string that ends up empty must hold no buffer at all, not a buffer with only a
        // terminator.
        if (s.length == 0) {
            EXPECT_EQ(s.data, nullptr);
        }
    }
}

// Expects the very numbers of the 8-bit run, so starts, limits and results count characters and
// not bytes.
TEST(ReplaceEngine, TableOfCasesUtf16)
{
    for (const ReplaceRow& row : kRows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.find + " -> " + row.replacement + " flags " +
                     std::to_string(row.flags));
        String s = make_w(widen(row.text));
        // The widened texts are kept in named variables because the pointers from c_str must stay
        // valid during the call.
        const std::u16string find = widen(row.find);
        const std::u16string replacement = widen(row.replacement);
        EXPECT_EQ(s.search_replace_w(find.c_str(), KX_ALL, replacement.c_str(), KX_ALL, row.flags, row.start,
                                     row.max_count),
                  row.result);
        EXPECT_EQ(narrow(s), row.expected);
    }
}

// Every replace-all of a plain text against a std::string loop: forwards
// and backwards, each growth, limits and starts.
TEST(ReplaceEngine, AgreesWithAStdStringLoop)
{
    // The fixed seed makes each run produce the same cases, so a failure can be repeated.
    std::mt19937 rng(4242);
    // Gives 0 to max_len letters. A letter listed twice is drawn twice as often, so "aab" yields
    // long runs of a, where matches could overlap.
    auto random_text = [&](int max_len, const char* letters) {
        std::string s;
        const int len = static_cast<int>(rng() % static_cast<unsigned>(max_len + 1));
        const int k = static_cast<int>(std::char_traits<char>::length(letters));
        for (int i = 0; i < len; ++i)
            s += letters[rng() % static_cast<unsigned>(k)];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string t = random_text(40, "aab");
        // An empty find text is replaced by "a", because std::string::find would match it
        // everywhere while the engine treats it as invalid.
        std::string find = random_text(3, "ab");
        if (find.empty())
            find = "a";
        // Uses letters that the find text cannot contain, so a replacement never forms a new
        // match. With 0 to 5 letters against 1 to 3, the text shrinks, keeps its length or grows.
        const std::string replacement = random_text(5, "xyz");
        // One round in three gets a limit of 1 to 4.
        const int max_count = rng() % 3 == 0 ? static_cast<int>(rng() % 4) + 1 : KX_ALL;
        const bool backwards = rng() % 3 == 0;
        // Forward starts run from -2 to 42 and backward ones from 0 to 44, while the text has at
        // most 40 characters, so starts before and behind the text are covered too.
        const int start = backwards ? static_cast<int>(rng() % 45) : static_cast<int>(rng() % 45) - 2;

        // The expected text: matches taken without overlap in the direction
        // of the search.
        std::string expected = t;
        int count = 0;
        if (!backwards) {
            // A negative start is taken as the beginning of the text.
            size_t at = start < 0 ? 0 : static_cast<size_t>(start);
            // The bound on at comes first: a start behind the text ends the loop with no match.
            // The comparison with max_count relies on KX_ALL being larger than any real count.
            while (count < max_count && at <= expected.size() && (at = expected.find(find, at)) != std::string::npos) {
                expected = expected.substr(0, at) + replacement + expected.substr(at + find.size());
                // Continues behind the inserted text, so the replacement itself is not searched.
                at += replacement.size();
                ++count;
            }
        } else {
            // The limit is the end that a match may reach, cut to the length of the text.
            size_t limit = std::min<size_t>(static_cast<size_t>(start), expected.size());
            while (count < max_count && limit >= find.size()) {
                // rfind takes the last position where a match may begin, hence the subtraction;
                // the loop condition keeps it from wrapping below zero. For "abab" and "ab" with
                // limit 4, it looks from 2 and finds 2, then with limit 2 looks from 0 and finds
                // 0.
                const size_t at = expected.rfind(find, limit - find.size());
                if (at == std::string::npos)
                    break;
                expected = expected.substr(0, at) + replacement + expected.substr(at + find.size());
                // Text from this position on has changed, but what lies before it has not, so the
                // earlier positions remain valid.
                limit = at;
                ++count;
            }
        }

        String s = make(t);
        const int got = s.search_replace(find.c_str(), KX_ALL, replacement.c_str(), KX_ALL, backwards ? BACK : 0,
                                         start, max_count);
        if (got != count || text(s) != expected) {
            ADD_FAILURE() << "\"" << t << "\" " << find << " -> " << replacement << " start " << start << " max "
                          << max_count << (backwards ? " backwards" : "") << ": \"" << text(s) << "\" (" << got
                          << ") instead of \"" << expected << "\" (" << count << ")";
            // Stops at the first difference, so one defect does not print thousands of failures.
            return;
        }
    }
}

// Each of the 100000 sentences has 21 characters and two "the", so 200000 replacements each save
// two characters.
TEST(ReplaceEngine, LargeTextInOnePass)
{
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "the cat and the dog; ";
    String s = make(big);
    EXPECT_EQ(s.replace_all("the", "a"), 200000);
    EXPECT_EQ(s.length, static_cast<int>(big.size()) - 400000);
    // Each sentence now reads "a cat and a dog; " and holds four a's, counting those in "cat" and
    // "and".
    EXPECT_EQ(s.replace_all("a", "the"), 400000);
    String star = make(big);
    // The star takes the "a" between c and t and must stop at the nearest t, or a match would
    // swallow the text that follows.
    EXPECT_EQ(star.replace_all("c*t", "[*]", STAR), 100000);
    EXPECT_EQ(text(star).substr(0, 24), "the [a] and the dog; the");
}

// ---------------------------------------------------------------------------
// The options record

TEST(ReplaceOptions, DefaultsAndTheFieldsARunLeaves)
{
    ReplaceOptions o;
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.start, 0);
    EXPECT_EQ(o.range_count, KX_ALL);
    EXPECT_EQ(o.skip, 0);
    EXPECT_EQ(o.max_count, KX_ALL);
    EXPECT_EQ(o.confirm, nullptr);
    EXPECT_EQ(o.stop, 0);
    EXPECT_EQ(o.last_position, -1);
    EXPECT_EQ(o.occurrences.count, 0);

    // The find dialog: one match at a time, the caret after it.
    String s = make("one two one two");
    o.find.set("two", 3);
    o.replacement.set("2", 1);
    o.flags = FIND_RETURN_END;
    // Position 5 lies inside the first "two", which starts at 4, so the search finds the one at
    // 12.
    o.start = 5;
    o.max_count = 1;
    EXPECT_EQ(s.search_replace_run(o), 1);
    EXPECT_EQ(text(s), "one two one 2");
    // The position is where the match starts, even though the end flag was set for the run.
    EXPECT_EQ(o.last_position, 12);
    EXPECT_EQ(text(o.current), "2");
    // A caller that wants the flag again has to set it before each run.
    EXPECT_EQ(o.flags, 0u); // the end-of-match flag is cleared

    // The same run in UTF-16, with a replacement one character longer than the match.
    ReplaceOptions w;
    String ws = make_w(u"x%1y");
    w.find.set_w(u"%1", 2);
    w.replacement.set_w(u"abc", 3);
    EXPECT_EQ(ws.search_replace_run_w(w), 1);
    EXPECT_EQ(narrow(ws), "xabcy");
    EXPECT_EQ(w.last_position, 1);
}

// Declines every second match it is asked about.
bool decline_every_second(String&, ReplaceOptions& o, int, int length)
{
    // Holds for the star pattern used below as well, since "a1b" is as long as "a*b".
    EXPECT_EQ(length, o.find.length);
    // True means leave this match alone. Counting from 0, the first and third matches are replaced
    // and the second and fourth declined.
    return (o.confirm_value++ % 2) == 1;
}

TEST(ReplaceOptions, ConfirmStopAndSkip)
{
    // The replacements are shorter than the match, equally long, and empty, and declined matches
    // must survive in each case.
    for (const char* replacement : {"X", "XY", ""}) {
        SCOPED_TRACE(replacement);
        ReplaceOptions o;
        o.find.set("ab", 2);
        o.replacement.set(replacement, KX_ALL);
        o.confirm = decline_every_second;
        String s = make("ab ab ab ab");
        EXPECT_EQ(s.search_replace_run(o), 2);
        const std::string r = replacement;
        EXPECT_EQ(text(s), r + " ab " + r + " ab");
        // All four matches were put to the callback, though only two were replaced.
        EXPECT_EQ(o.confirm_value, 4u);
    }
    ReplaceOptions stopped;
    stopped.find.set("a", 1);
    stopped.replacement.set("b", 1);
    // Set before the run, so the very first match is already refused and the count stays 0.
    stopped.stop = 1;
    String s = make("aaa");
    EXPECT_EQ(s.search_replace_run(stopped), 0);
    EXPECT_EQ(text(s), "aaa");
    // ask follows the same convention as the callback: true refuses the match. With no callback
    // and no stop it lets the match through.
    EXPECT_TRUE(stopped.ask(s, 0, 1));
    stopped.stop = 0;
    EXPECT_FALSE(stopped.ask(s, 0, 1));

    String skipped = make("a1 a2 a3 a4");
    // The last two arguments are the limit and the skip: the first match is passed over, the next
    // two are replaced, and the skipped one is not part of the result.
    EXPECT_EQ(skipped.search_replace("a", KX_ALL, "b", KX_ALL, 0, 0, 2, 1), 2);
    EXPECT_EQ(text(skipped), "a1 b2 b3 a4");
    String star_span = make("a1 a2 a3 a4");
    // The star may span other matches of its first piece: the match runs from the first a to the
    // first 2 and takes in "a1 a2".
    EXPECT_EQ(star_span.search_replace("a*2", KX_ALL, "B", KX_ALL, STAR, 0, KX_ALL, 0), 1);
    EXPECT_EQ(text(star_span), "B a3 a4");
    String declined_star = make("a1b a2b");
    ReplaceOptions o;
    o.find.set("a*b", 3);
    o.replacement.set("*", 1);
    o.flags = STAR;
    o.confirm = decline_every_second;
    o.confirm_value = 1; // declines the first
    EXPECT_EQ(declined_star.search_replace_run(o), 1);
    EXPECT_EQ(text(declined_star), "a1b 2");
}

// ---------------------------------------------------------------------------
// Convenience forms

TEST(ReplaceConvenience, FormsOverTheEngine)
{
    String s = make("Red red RED");
    // The search respects case unless told otherwise, so only the middle word changes.
    EXPECT_EQ(s.replace_all("red", "blue"), 1);
    EXPECT_EQ(text(s), "Red blue RED");
    EXPECT_EQ(s.replace_all_strings(make("red"), make("x"), I), 2); // str_replace_i
    EXPECT_EQ(text(s), "x blue x");
    // The final 1 is the start, not a limit, so the x at position 0 is left out and the last one
    // is replaced.
    EXPECT_EQ(s.replace_all_with_string("x", make("yy"), 0, 1), 1);
    EXPECT_EQ(text(s), "x blue yy");
    // The explicit length 4 cuts the find text to "blue".
    EXPECT_EQ(s.search_replace("bluex", 4, "b", 1), 1);
    EXPECT_EQ(text(s), "x b yy");

    String w = make_w(u"a-b-c");
    // The replacement contains the find text, yet the result is 2, because inserted text is not
    // searched again.
    EXPECT_EQ(w.replace_all_w(u"-", u"+-"), 2);
    EXPECT_EQ(narrow(w), "a+-b+-c");
    EXPECT_EQ(w.replace_all_with_string_w(u"+", make_w(u"")), 2);
    EXPECT_EQ(narrow(w), "a-b-c");

    String log = make("USER bob\r\nPASS s3cret\r\nresent s3cret");
    // Each occurrence becomes a single star whatever its length, so the log does not show how long
    // the hidden text was.
    EXPECT_EQ(log.mask_occurrences(make("s3cret")), 2);
    EXPECT_EQ(text(log), "USER bob\r\nPASS *\r\nresent *");
    // An empty text matches nothing and leaves the log as it is.
    EXPECT_EQ(log.mask_occurrences(String()), 0);

    // Pairs are taken from left to right: four quotes in a row give two, and a single one stays,
    // which makes three pairs here.
    String q = make("a\"\"b\"\"\"\"c\"");
    EXPECT_EQ(q.undouble_quotes(), 3);
    EXPECT_EQ(text(q), "a\"b\"\"c\"");
    String qw = make_w(u"a\"\"b\"\"\"\"c\"\"\"");
    EXPECT_EQ(qw.undouble_quotes_w(), 4);
    EXPECT_EQ(narrow(qw), "a\"b\"\"c\"\"");
}

// ---------------------------------------------------------------------------
// Small replace operations

TEST(ReplaceSmall, CharactersLineBreaksAndFirstOccurrences)
{
    String s = make("a.b.c");
    EXPECT_EQ(s.replace_char('.', '/'), 2);
    EXPECT_EQ(text(s), "a/b/c");
    EXPECT_EQ(s.replace_char('x', 'y'), 0);
    String w = make_w(u"a.b.c");
    // The new character is outside the 8-bit range, so this checks that a full 16-bit unit is
    // stored.
    EXPECT_EQ(w.replace_char_w(u'.', u'\u2026'), 2);
    EXPECT_EQ(w.data_w()[1], u'\u2026');

    String pct = make("50%");
    EXPECT_EQ(pct.replace_char_with_cstr('%', "%%"), 1);
    EXPECT_EQ(text(pct), "50%%");
    String gone = make("a,b,");
    // A null replacement removes the character, just as an empty one does below.
    EXPECT_EQ(gone.replace_char_with_cstr(',', nullptr), 2);
    EXPECT_EQ(text(gone), "ab");
    String all_gone = make(",,");
    EXPECT_EQ(all_gone.replace_char_with_cstr(',', ""), 2);
    EXPECT_EQ(all_gone.data, nullptr);
    String pct_w = make_w(u"%a%");
    EXPECT_EQ(pct_w.replace_char_with_cstr_w(u'%', u"%%"), 2);
    EXPECT_EQ(narrow(pct_w), "%%a%%");

    // "\r\n" and "\n\r" each count as one break, a lone "\r" is one as well, and "\n\n" is two,
    // which gives five.
    String lines = make("a\r\nb\n\rc\rd\n\ne");
    EXPECT_EQ(lines.replace_line_breaks("|"), 5);
    EXPECT_EQ(text(lines), "a|b|c|d||e");
    // The inserted breaks are not processed again, so the count is 2.
    String crlf = make("a\nb\r");
    EXPECT_EQ(crlf.replace_line_breaks("\r\n"), 2);
    EXPECT_EQ(text(crlf), "a\r\nb\r\n");
    String wl = make_w(u"a\r\nb\rc");
    // Without an argument, each break becomes a space.
    EXPECT_EQ(wl.replace_line_breaks_w(), 2);
    EXPECT_EQ(narrow(wl), "a b c");

    String first = make("cat cat");
    EXPECT_TRUE(first.replace_first("cat", "dog"));
    EXPECT_EQ(text(first), "dog cat");
    EXPECT_FALSE(first.replace_first("cow", "x"));
    // An empty find text reports false and does not insert at the front.
    EXPECT_FALSE(first.replace_first("", "x"));
    EXPECT_TRUE(first.replace_first("dog ", nullptr));
    EXPECT_EQ(text(first), "cat");
    String first_w = make_w(u"cat cat");
    EXPECT_TRUE(first_w.replace_first_w(u"cat", u"a"));
    EXPECT_EQ(narrow(first_w), "a cat");

    String p1 = make_w(u"%1 of %1 done");
    // Of two markers, the last one is filled and the first stays.
    EXPECT_TRUE(p1.replace_percent1_w(u"3"));
    EXPECT_EQ(narrow(p1), "%1 of 3 done");
    // A percent sign with no 1 after it is not a marker.
    EXPECT_FALSE(make_w(u"100%").replace_percent1_w(u"x"));
}

} // namespace
