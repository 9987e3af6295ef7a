// Regex over PCRE2's 8-bit and 16-bit libraries: compiling, matches and
// their groups, finding, substitution with its growing output, error texts,
// and the limits that stop a runaway pattern.

#include "core/string/kx_string.h"
#include "platform/time/pf_time.h"
#include "system/regex/kx_regex.h"
#include "tests/support/string_text.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

using namespace kx;

namespace {

std::string bytes(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

using test_world::ustr;

TEST(Regex, InitAndFreeLeaveNothing)
{
    Regex re;
    ASSERT_TRUE(re.compile("a(b)", 0));
    re.init();
    EXPECT_EQ(re.code, nullptr);
    EXPECT_EQ(re.error_code, 0);
    EXPECT_EQ(re.error_offset, 0);
    EXPECT_EQ(re.wide, 0);
    EXPECT_EQ(re.pattern.length, 0);
    EXPECT_EQ(re.pattern_w.length, 0);

    ASSERT_TRUE(re.compile_w(u"x", 0));
    re.free();
    EXPECT_EQ(re.code, nullptr);
    EXPECT_EQ(re.pattern.length, 0);
    EXPECT_EQ(re.pattern_w.length, 0);
}

TEST(Regex, EmptyPatternCompilesToNothing)
{
    Regex re;
    ASSERT_FALSE(re.compile("a(", 0));
    ASSERT_NE(re.error_code, 0);
    EXPECT_FALSE(re.compile("", 0));
    EXPECT_EQ(re.error_code, 0);
    EXPECT_EQ(re.error_offset, 0);
    EXPECT_EQ(re.code, nullptr);
    EXPECT_FALSE(re.compile(nullptr, 0));
    EXPECT_FALSE(re.compile_w(u"", 0));
    EXPECT_EQ(re.error_code, 0);
    EXPECT_FALSE(re.compile_w(nullptr, 0));

    RegexMatch m;
    EXPECT_EQ(re.match(m, "abc", KX_ALL, 0), 0);
    EXPECT_EQ(m.match_data, nullptr);
    int offset = 0;
    EXPECT_FALSE(re.find("abc", KX_ALL, offset, nullptr));
}

TEST(Regex, BothPatternTextsAreKept)
{
    Regex re;
    ASSERT_TRUE(re.compile("caf\xe9|x", 0));
    EXPECT_EQ(bytes(re.pattern), "caf\xe9|x");
    EXPECT_EQ(ustr(re.pattern_w), u"caf\u00e9|x");
    EXPECT_EQ(re.wide, 0);

    // What the ANSI code page cannot hold becomes '?'.
    ASSERT_TRUE(re.compile_w(u"\u263a|\u00e9", PCRE2_UTF));
    EXPECT_EQ(bytes(re.pattern), "?|\xe9");
    EXPECT_EQ(ustr(re.pattern_w), u"\u263a|\u00e9");
    EXPECT_EQ(re.wide, 1);
}

TEST(Regex, UnclosedGroupShowsWhereTheCompilerStopped)
{
    const std::string message = bytes(regex_error_message(114));
    ASSERT_EQ(message, "missing closing parenthesis");
    EXPECT_EQ(ustr(regex_error_message_w(114)), u"missing closing parenthesis");

    Regex re;
    EXPECT_FALSE(re.compile("ab(cd", 0));
    EXPECT_EQ(re.code, nullptr);
    EXPECT_EQ(re.error_code, 114);
    EXPECT_EQ(re.error_offset, 5);
    EXPECT_EQ(ustr(re.error_text()), u"Code 114: missing closing parenthesis\r\n\r\nab(cd <HERE> ");

    EXPECT_FALSE(re.compile_w(u"a)b", 0));
    EXPECT_EQ(re.error_code, 122);
    EXPECT_EQ(re.error_offset, 1);
    EXPECT_EQ(ustr(re.error_text()), u"Code 122: unmatched closing parenthesis\r\n\r\na <HERE> )b");
}

TEST(Regex, ErrorMessagesOfMatchAndUnknownCodes)
{
    EXPECT_EQ(bytes(regex_error_message(PCRE2_ERROR_MATCHLIMIT)), "match limit exceeded");
    EXPECT_EQ(ustr(regex_error_message_w(PCRE2_ERROR_NOMATCH)), u"no match");
    EXPECT_EQ(regex_error_message(0).length, 0);
    EXPECT_EQ(regex_error_message(99999).length, 0);
    EXPECT_EQ(regex_error_message_w(-99999).length, 0);
}

TEST(Regex, MatchGroupsInBothWidths)
{
    Regex re;
    ASSERT_TRUE(re.compile("(\\d+)-(x)?(\\d+)", 0));
    RegexMatch m;
    EXPECT_EQ(re.match(m, "ab 12-345 z", KX_ALL, 0), 4);
    EXPECT_EQ(m.result, 4);
    EXPECT_EQ(m.pairs, 4u);
    EXPECT_EQ(m.wide, 0);
    const int expect[][2] = {{3, 6}, {3, 2}, {-1, 0}, {6, 3}};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(m.start(g), expect[g][0]) << g;
        EXPECT_EQ(m.length(g), expect[g][1]) << g;
    }
    // Outside the vector.
    for (int g : {-1, 4, 5, 1000}) {
        EXPECT_EQ(m.start(g), -1) << g;
        EXPECT_EQ(m.length(g), -1) << g;
    }

    Regex w;
    ASSERT_TRUE(w.compile_w(u"(\\d+)-(x)?(\\d+)", 0));
    RegexMatch mw;
    EXPECT_EQ(w.match_w(mw, u"\u263a 12-345 z", KX_ALL, 0), 4);
    EXPECT_EQ(mw.wide, 1);
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(mw.start(g), expect[g][0] < 0 ? -1 : expect[g][0] - 1) << g;
        EXPECT_EQ(mw.length(g), expect[g][1]) << g;
    }
}

TEST(Regex, GroupBeyondThePatternsGroupsIsMinusOne)
{
    Regex re;
    ASSERT_TRUE(re.compile("(a)(b)", 0));
    RegexMatch m;
    ASSERT_EQ(re.match(m, "ab", KX_ALL, 0), 3);
    EXPECT_EQ(m.start(2), 1);
    EXPECT_EQ(m.start(5), -1);
    EXPECT_EQ(m.length(5), -1);
}

TEST(Regex, FailedMatchKeepsNothing)
{
    Regex re;
    ASSERT_TRUE(re.compile("(b)", 0));
    RegexMatch m;
    ASSERT_EQ(re.match(m, "abc", KX_ALL, 0), 2);
    ASSERT_NE(m.match_data, nullptr);
    EXPECT_EQ(re.match(m, "xyz", KX_ALL, 0), PCRE2_ERROR_NOMATCH);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.match_data, nullptr);
    EXPECT_EQ(m.ovector, nullptr);
    EXPECT_EQ(m.pairs, 0u);
    EXPECT_EQ(m.start(0), -1);
    EXPECT_EQ(m.length(0), -1);

    // An offset beyond the subject is PCRE2's error, returned as it comes.
    EXPECT_EQ(re.match(m, "abc", KX_ALL, 4), PCRE2_ERROR_BADOFFSET);
    EXPECT_EQ(re.match(m, "abc", KX_ALL, -1), PCRE2_ERROR_BADOFFSET);
}

TEST(Regex, LengthsAndNullSubjects)
{
    Regex re;
    ASSERT_TRUE(re.compile("b$", 0));
    RegexMatch m;
    // An explicit length ends the subject early, and a zero inside it is text.
    EXPECT_EQ(re.match(m, "abc", 2, 0), 1);
    EXPECT_EQ(m.start(0), 1);
    EXPECT_EQ(re.match(m, "a\0b", 3, 0), 1);
    EXPECT_EQ(m.start(0), 2);
    EXPECT_EQ(re.match(m, "a\0b", KX_ALL, 0), PCRE2_ERROR_NOMATCH);
    EXPECT_EQ(re.match(m, nullptr, KX_ALL, 0), PCRE2_ERROR_NOMATCH);
    EXPECT_EQ(re.match(m, "ab", -5, 0), PCRE2_ERROR_NOMATCH);

    Regex e;
    ASSERT_TRUE(e.compile("^$", 0));
    EXPECT_EQ(e.match(m, nullptr, 10, 0), 1);
    EXPECT_EQ(e.match(m, "abc", -1, 0), 1);
}

TEST(Regex, WidthsDoNotMix)
{
    Regex re;
    ASSERT_TRUE(re.compile("a", 0));
    RegexMatch m;
    EXPECT_EQ(re.match_w(m, u"a", KX_ALL, 0), PCRE2_ERROR_BADMODE);
    EXPECT_EQ(m.match_data, nullptr);
    String out;
    EXPECT_EQ(re.replace_w(&m, u"a", KX_ALL, u"b", KX_ALL, out, 0, 0), PCRE2_ERROR_BADMODE);
    ASSERT_TRUE(re.compile_w(u"a", 0));
    int offset = 0;
    EXPECT_FALSE(re.find("a", KX_ALL, offset, nullptr));
    EXPECT_EQ(re.replace(nullptr, "a", KX_ALL, "b", KX_ALL, out, 0, 0), PCRE2_ERROR_BADMODE);
}

TEST(Regex, FindWalksTheMatches)
{
    Regex re;
    ASSERT_TRUE(re.compile("o+", 0));
    const char* text = "foo boooo xo";
    int offset = 0;
    int length = 0;
    std::vector<std::pair<int, int>> found;
    while (re.find(text, KX_ALL, offset, &length)) {
        found.emplace_back(offset, length);
        offset += length;
    }
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{1, 2}, {5, 4}, {11, 1}}));
    // Beyond the last match: false, the offset as it was.
    EXPECT_EQ(offset, 12);
    length = 77;
    EXPECT_FALSE(re.find(text, KX_ALL, offset, &length));
    EXPECT_EQ(offset, 12);
    EXPECT_EQ(length, 77);
    offset = 40;
    EXPECT_FALSE(re.find(text, KX_ALL, offset, nullptr));
    EXPECT_EQ(offset, 40);

    Regex w;
    ASSERT_TRUE(w.compile_w(u"\u00e9+", 0));
    offset = 2;
    EXPECT_TRUE(w.find_w(u"\u00e9x\u00e9\u00e9", KX_ALL, offset, nullptr));
    EXPECT_EQ(offset, 2);
}

TEST(Regex, ReplaceInBothWidths)
{
    Regex re;
    ASSERT_TRUE(re.compile("(b)", 0));
    String out;
    EXPECT_EQ(re.replace(nullptr, "abcb", KX_ALL, "<$1$1>", KX_ALL, out, 0, 0), 1);
    EXPECT_EQ(bytes(out), "a<bb>cb");
    EXPECT_EQ(re.replace(nullptr, "abcb", KX_ALL, "<$1$1>", KX_ALL, out, 0, PCRE2_SUBSTITUTE_GLOBAL), 2);
    EXPECT_EQ(bytes(out), "a<bb>c<bb>");
    EXPECT_EQ(re.replace(nullptr, "abcb", KX_ALL, "_", KX_ALL, out, 2, PCRE2_SUBSTITUTE_GLOBAL), 1);
    EXPECT_EQ(bytes(out), "abc_");
    // Lengths cut the subject and the replacement.
    EXPECT_EQ(re.replace(nullptr, "abcb", 3, "xyz", 1, out, 0, PCRE2_SUBSTITUTE_GLOBAL), 1);
    EXPECT_EQ(bytes(out), "axc");
    // No match: a copy of the subject, and 0.
    EXPECT_EQ(re.replace(nullptr, "xyz", KX_ALL, "_", KX_ALL, out, 0, 0), 0);
    EXPECT_EQ(bytes(out), "xyz");
    EXPECT_EQ(re.replace(nullptr, "", KX_ALL, "_", KX_ALL, out, 0, 0), 0);
    EXPECT_EQ(out.length, 0);

    Regex w;
    ASSERT_TRUE(w.compile_w(u"(\u00e9)", 0));
    EXPECT_EQ(w.replace_w(nullptr, u"\u00e9t\u00e9", KX_ALL, u"[$1\u263a]", KX_ALL, out, 0, PCRE2_SUBSTITUTE_GLOBAL),
              2);
    EXPECT_EQ(ustr(out), u"[\u00e9\u263a]t[\u00e9\u263a]");
    EXPECT_EQ(out.data_w()[out.length / 2], 0);
}

TEST(Regex, ReplaceFillsTheMatchWhenAsked)
{
    Regex re;
    ASSERT_TRUE(re.compile("c(d)", 0));
    RegexMatch m;
    String out;
    EXPECT_EQ(re.replace(&m, "abcde", KX_ALL, "X", KX_ALL, out, 0, 0), 1);
    EXPECT_EQ(bytes(out), "abXe");
    EXPECT_EQ(m.result, 1);
    EXPECT_EQ(m.start(0), 2);
    EXPECT_EQ(m.length(0), 2);
    EXPECT_EQ(m.start(1), 3);

    // No substitution: nothing kept.
    EXPECT_EQ(re.replace(&m, "xyz", KX_ALL, "X", KX_ALL, out, 0, 0), 0);
    EXPECT_EQ(m.match_data, nullptr);

    // Without code: the match cleared, 0, the output untouched.
    Regex none;
    ASSERT_EQ(re.replace(&m, "abcde", KX_ALL, "X", KX_ALL, out, 0, 0), 1);
    EXPECT_EQ(none.replace(&m, "abcde", KX_ALL, "X", KX_ALL, out, 0, 0), 0);
    EXPECT_EQ(m.match_data, nullptr);
    EXPECT_EQ(bytes(out), "abXe");
}

TEST(Regex, ReplaceErrorsLeaveNoOutput)
{
    Regex re;
    ASSERT_TRUE(re.compile("(b)", 0));
    String out;
    out.set("old", 3);
    RegexMatch m;
    EXPECT_EQ(re.replace(&m, "abc", KX_ALL, "${9}", KX_ALL, out, 0, 0), PCRE2_ERROR_NOSUBSTRING);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(m.match_data, nullptr);
    EXPECT_EQ(re.replace(nullptr, "abc", KX_ALL, "$", KX_ALL, out, 0, 0), PCRE2_ERROR_BADREPLACEMENT);
    EXPECT_EQ(re.replace(nullptr, "abc", KX_ALL, "x", KX_ALL, out, 9, 0), PCRE2_ERROR_BADOFFSET);
    // A substitution never starts from a match made elsewhere.
    EXPECT_EQ(re.replace(&m, "abc", KX_ALL, "x", KX_ALL, out, 0, PCRE2_SUBSTITUTE_MATCHED), PCRE2_ERROR_NULL);
    EXPECT_EQ(re.replace(nullptr, "abc", KX_ALL, "x", KX_ALL, out, 0, PCRE2_SUBSTITUTE_MATCHED), PCRE2_ERROR_NULL);
}

TEST(Regex, ReplaceGrowsFarBeyondTheSubject)
{
    const std::string subject(3000, 'x');
    const std::string replacement(100, 'y');
    const std::string expect(300000, 'y');
    Regex re;
    ASSERT_TRUE(re.compile("x", 0));
    String out;
    EXPECT_EQ(re.replace(nullptr, subject.c_str(), KX_ALL, replacement.c_str(), KX_ALL, out, 0,
                         PCRE2_SUBSTITUTE_GLOBAL),
              3000);
    EXPECT_EQ(bytes(out), expect);
    EXPECT_EQ(out.data[out.length], 0);

    const std::u16string subject_w(3000, u'x');
    const std::u16string replacement_w(100, u'\u263a');
    Regex w;
    ASSERT_TRUE(w.compile_w(u"x", 0));
    RegexMatch m;
    EXPECT_EQ(w.replace_w(&m, subject_w.c_str(), KX_ALL, replacement_w.c_str(), KX_ALL, out, 0,
                          PCRE2_SUBSTITUTE_GLOBAL),
              3000);
    EXPECT_EQ(ustr(out), std::u16string(300000, u'\u263a'));
    EXPECT_EQ(out.data_w()[out.length / 2], 0);

    // Callers asking PCRE2 for the needed length themselves get the same.
    EXPECT_EQ(re.replace(nullptr, subject.c_str(), KX_ALL, replacement.c_str(), KX_ALL, out, 0,
                         PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH),
              3000);
    EXPECT_EQ(bytes(out), expect);
}

// A pattern that backtracks without end stops at the match limit instead of
// hanging: in the first run of "a", and in a subject made of many such runs.
TEST(Regex, RunawayPatternsStopAtTheLimits)
{
    std::string subject(5000, 'a');
    subject += 'b';
    std::u16string subject_w(5000, u'a');
    subject_w += u'b';
    Regex re;
    ASSERT_TRUE(re.compile("(a+)+$", 0));
    Regex w;
    ASSERT_TRUE(w.compile_w(u"(a+)+$", 0));
    RegexMatch m;
    EXPECT_EQ(re.match(m, subject.c_str(), KX_ALL, 0), PCRE2_ERROR_MATCHLIMIT);
    EXPECT_EQ(m.match_data, nullptr);
    EXPECT_EQ(w.match_w(m, subject_w.c_str(), KX_ALL, 0), PCRE2_ERROR_MATCHLIMIT);
    int offset = 0;
    EXPECT_FALSE(re.find(subject.c_str(), KX_ALL, offset, nullptr));
    EXPECT_FALSE(w.find_w(subject_w.c_str(), KX_ALL, offset, nullptr));
    EXPECT_EQ(offset, 0);
    String out;
    EXPECT_EQ(re.replace(&m, subject.c_str(), KX_ALL, "x", KX_ALL, out, 0, 0), PCRE2_ERROR_MATCHLIMIT);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(w.replace_w(nullptr, subject_w.c_str(), KX_ALL, u"x", KX_ALL, out, 0, PCRE2_SUBSTITUTE_GLOBAL),
              PCRE2_ERROR_MATCHLIMIT);
    EXPECT_EQ(bytes(regex_error_message(re.match(m, subject.c_str(), KX_ALL, 0))), "match limit exceeded");

    // Words and optional blanks repeated: the classic runaway over a line
    // that fails only at its last character.
    Regex words;
    ASSERT_TRUE(words.compile("^(\\w+\\s?)*$", 0));
    EXPECT_EQ(words.match(m, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", KX_ALL, 0), PCRE2_ERROR_MATCHLIMIT);
}

// A loop that must remember every turn of its group stops at the depth
// limit, or at the memory limit first when each turn is large (many
// captures to remember); the same text short enough still matches.
TEST(Regex, BacktrackingDepthAndMemoryAreLimited)
{
    const std::string subject(200000, 'a');
    std::string fits(1000, 'a');
    fits += 'c';
    struct {
        int groups;
        int error;
    } const cases[] = {{0, PCRE2_ERROR_DEPTHLIMIT}, {60, PCRE2_ERROR_HEAPLIMIT}};
    for (const auto& c : cases) {
        std::string pattern;
        for (int i = 0; i < c.groups; ++i)
            pattern += "()";
        pattern += "(?:(a)|b)*(?:c|d)";
        Regex re;
        ASSERT_TRUE(re.compile(pattern.c_str(), 0));
        RegexMatch m;
        EXPECT_EQ(re.match(m, subject.c_str(), KX_ALL, 0), c.error) << c.groups;
        EXPECT_EQ(re.match(m, fits.c_str(), KX_ALL, 0), c.groups + 2) << c.groups;

        const std::u16string subject_w(subject.begin(), subject.end());
        Regex w;
        std::u16string pattern_w(pattern.begin(), pattern.end());
        ASSERT_TRUE(w.compile_w(pattern_w.c_str(), 0));
        EXPECT_EQ(w.match_w(m, subject_w.c_str(), KX_ALL, 0), c.error) << c.groups;
    }
}

// A clock that moves on 100 ms at every read, so that a call's time budget
// runs out after a fixed number of start positions, however fast the
// machine is.
class FastClock {
public:
    FastClock() { previous_ = pf_tick_source_set(read); }
    ~FastClock() { pf_tick_source_set(previous_); }
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

private:
    static uint32_t read() { return now_.fetch_add(100) + 100; }
    static inline std::atomic<uint32_t> now_{0xFFFFF000u}; // the wrap is crossed on the way
    pf_tick_source previous_ = nullptr;
};

// 64 KB of runs of 20 "a" and a "b", then a "c". (a|aa)*c backtracks
// through each run at each start position, well inside the per-position
// step limit every time: about ten seconds in all before the match at the
// end. One call has one time budget over all its positions: each form ends
// with the match limit's error long before the end.
TEST(Regex, ManyStartPositionsShareOneBudget)
{
    std::string subject;
    while (subject.size() < 65536)
        subject.append(20, 'a').append(1, 'b');
    subject += 'c';
    const std::u16string subject_w(subject.begin(), subject.end());
    Regex re;
    ASSERT_TRUE(re.compile("(a|aa)*c", 0));
    Regex w;
    ASSERT_TRUE(w.compile_w(u"(a|aa)*c", 0));
    FastClock clock;
    RegexMatch m;
    String out;
    int offset = 0;
    const struct {
        const char* what;
        std::function<int()> call;
    } calls[] = {
        {"match", [&] { return re.match(m, subject.c_str(), KX_ALL, 0); }},
        {"match_w", [&] { return w.match_w(m, subject_w.c_str(), static_cast<int>(subject_w.size()), 0); }},
        {"find", [&] { return re.find(subject.c_str(), KX_ALL, offset, nullptr) ? 1 : PCRE2_ERROR_MATCHLIMIT; }},
        {"replace, global",
         [&] { return re.replace(&m, subject.c_str(), KX_ALL, "x", KX_ALL, out, 0, PCRE2_SUBSTITUTE_GLOBAL); }},
        {"replace_w", [&] { return w.replace_w(nullptr, subject_w.c_str(), KX_ALL, u"x", KX_ALL, out, 0, 0); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), PCRE2_ERROR_MATCHLIMIT);
        EXPECT_EQ(m.match_data, nullptr);
        EXPECT_EQ(out.length, 0);
    }
    EXPECT_EQ(offset, 0);
    // Each call has a budget of its own: the next one starts afresh.
    EXPECT_EQ(re.match(m, "xxaaac", KX_ALL, 0), 2);
    EXPECT_EQ(m.start(0), 2);
}

// An ordinary search of a long text stays far inside the budget, with the
// real clock; callouts a pattern holds itself are taken and go on.
TEST(Regex, OrdinarySearchesOfLongTextsFitTheBudget)
{
    std::string text;
    const char* words[] = {"the ", "quick ", "brown ", "fox\n", "mail ", "jo@example "};
    for (unsigned x = 1; text.size() < (1u << 20); x = x * 1103515245u + 12345u)
        text += words[(x >> 16) % 6];
    text += "ann@host.com";
    Regex re;
    ASSERT_TRUE(re.compile("(\\w+)@(\\w+)\\.com", 0));
    int offset = 0, length = 0;
    ASSERT_TRUE(re.find(text.c_str(), static_cast<int>(text.size()), offset, &length));
    EXPECT_EQ(offset, static_cast<int>(text.size()) - 12);
    String out;
    EXPECT_GT(re.replace(nullptr, text.c_str(), static_cast<int>(text.size()), "<$0>", KX_ALL, out, 0,
                         PCRE2_SUBSTITUTE_GLOBAL),
              0);

    Regex own;
    ASSERT_TRUE(own.compile("a(?C1)b(?C\"two\")c", 0));
    RegexMatch m;
    EXPECT_EQ(own.match(m, "xabcx", KX_ALL, 0), 1);
    EXPECT_EQ(m.start(0), 1);
}

TEST(Regex, CompiledRegexIsShared)
{
    // One compiled pattern, matched again and again: each RegexMatch holds
    // its own match data.
    Regex re;
    ASSERT_TRUE(re.compile("(\\w+)@(\\w+)", 0));
    RegexMatch a;
    RegexMatch b;
    ASSERT_EQ(re.match(a, "x joe@host y", KX_ALL, 0), 3);
    ASSERT_EQ(re.match(b, "ann@example", KX_ALL, 0), 3);
    EXPECT_EQ(a.start(2), 6);
    EXPECT_EQ(b.start(2), 4);
    EXPECT_NE(a.match_data, b.match_data);
}

} // namespace
