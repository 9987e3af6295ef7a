// The string built-ins as template tables: searching and testing, cutting
// and building, variables edited in place, the choosers and their failure
// texts, quoting, boxes, the word censor, and regex_find against pcre2test
// (8- and 16-bit) for the same patterns and subjects.

#include "qmerge_test_host.h"

#include "qmerge/qmerge_handlers.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

TEST(QMergeStrings, SearchingAndTesting)
{
    const std::vector<Case> cases = {
        {"find from a negative start", "[[str_find(\"abcabc\", \"abc\", -5)]]", "0"},
        {"find from a later start", "[[str_find(\"abcabc\", \"abc\", 1)]]", "3"},
        {"an empty find or text", "[[str_find(\"abcabc\", \"\")]] [[str_find(\"\", \"a\")]]", "-1 -1"},
        {"find ignoring ASCII case only", "[[str_find_i(\"xABC\", \"abc\")]] [[str_find_i(\"\xC9\", \"\xE9\")]]", "1 -1"},
        {"a fractional start is cut toward zero", "[[str_find(\"abcabc\", \"abc\", 0.9)]]", "0"},
        {"find last", "[[str_find_last(\"abcabc\", \"abc\")]] [[str_find_last(\"abcabc\", \"abc\", 5)]]", "3 0"},
        {"find last before 0", "[[str_find_last(\"abc\", \"a\", 0)]] [[str_find_last(\"abc\", \"\")]]", "-1 -1"},
        {"find last ignoring case", "[[str_find_last_i(\"aBcAbC\", \"ABC\")]]", "3"},
        {"find any: the smallest position",
         "[[str_find_any(\"hello world\", 0, \"world\", \"o\", \"\")]] [[str_find_any(\"abc\", -3, \"x\")]]", "4 -1"},
        {"find a member", "[[str_find_member(\"a,b;c\", \";,\")]] [[str_find_member(\"abc\", \"\")]] "
                          "[[str_find_member(\"abc\", \"c\", 3)]]",
         "1 -1 -1"},
        {"find a blank", "[[str_find_ws(\"ab\tc d\")]] [[str_find_ws(\"ab\tc d\", 3)]] [[str_find_ws(\"abc\")]]",
         "2 4 -1"},
        {"contains", "[[str_contains(\"abc\", \"bc\")]] [[str_contains(\"abc\", \"\")]] [[str_contains_i(\"abc\", \"BC\")]]",
         "1 0 1"},
        {"contains any, in argument order",
         "[[str_contains_any(\"abc\", \"x\", \"c\")]] [[str_contains_any(\"abc\", \"x\")]] "
         "[[str_contains_any_i(\"abc\", \"C\")]]",
         "1 0 1"},
        {"prefix and suffix", "[[str_prefix(\"abc\", \"ab\")]] [[str_prefix(\"abc\", \"\")]] [[str_prefix(\"ab\", \"abc\")]] "
                              "[[str_prefix_i(\"abc\", \"AB\")]] [[str_suffix(\"abc\", \"bc\")]] [[str_suffix(\"abc\", \"\")]] "
                              "[[str_suffix_i(\"abc\", \"BC\")]]",
         "1 0 0 1 1 0 1"},
        {"letter case tests",
         "[[str_contains_lower_case(\"ABc\")]] [[str_contains_lower_case(\"AB1\")]] "
         "[[str_contains_upper_case(\"abC\")]] [[str_case_homogenous(\"ABC 1\")]] [[str_case_homogenous(\"123\")]] "
         "[[str_case_homogenous(\"Abc\")]] [[str_case_homogenous(\"abc\")]]",
         "1 0 1 1 0 0 1"},
        {"compare", "[[str_compare(\"\", \"\")]] [[str_compare(\"abc\", \"\")]] [[str_compare(\"ab\", \"abc\")]] "
                    "[[str_compare(\"b\", \"a\")]] [[str_compare(\"abc\", \"abc\")]]",
         "-1 1 -1 1 0"},
        {"compare ignoring case", "[[str_compare_i(\"ABC\", \"abc\")]] [[str_compare_i(\"\", \"\")]] "
                                  "[[str_compare_i(\"a\", \"B\") < 0]]",
         "0 -1 1"},
        {"the first filled", "[[str_first_filled(\" \", \"\", \"\t\r\n\", \"x \", \"y\")]]|[[str_first_filled(\" \", \"\")]]|",
         "x ||"},
        {"equals any: an integer reads its candidates as integers",
         "[[equals_any(3, \"3\")]] [[equals_any(\"a\", \"A\")]] [[equals_any_i(\"a\", \"A\")]] "
         "[[equals_any(1.5, \"1.50\")]] [[equals_any(#1/2/2020#, \"1/2/2020\")]] [[equals_any(NULL, 0, NULL)]] "
         "[[equals_any(NULL, 0)]]",
         "1 0 1 1 1 1 0"},
        {"a length is bytes", "[[str_length(\"\xC3\xA9t\xC3\xA9\")]] [[str_length(\"\")]]", "5 0"},
    };
    run_cases(cases);
}

TEST(QMergeStrings, CuttingAndBuilding)
{
    const std::vector<Case> cases = {
        {"substring from a negative start", "[[str_substring(\"abcdef\", -2, 3)]]", "abc"},
        {"substring past the end", "[[str_substring(\"abc\", 5)]]|[[str_substring(\"abc\", 1)]]|"
                                   "[[str_substring(\"abc\", 1, 0)]]|",
         "|bc||"},
        {"left and right", "[[str_right(\"abc\", 5)]] [[str_right(\"abc\", 2)]] [[str_left(\"abc\", -1)]]| "
                           "[[str_left(\"abc\", 2)]] [[str_right(\"abc\", 0)]]|",
         "abc bc | ab |"},
        {"chop", "[[str_chop_after(\"a=b\", \"=\")]] [[str_chop_at(\"a=b\", \"=\")]] [[str_chop_at(\"ab\", \"=\")]] "
                 "[[str_chop_at(\"ab\", \"\")]]",
         "a= a ab ab"},
        {"pad", "[[str_pad(\"7\", 3, \"0\")]] [[str_pad_r(\"7\", 3, \"0\")]] [[str_pad(\"abcd\", 2, \"x\")]] [[str_pad(\"a\", 3, \"xy\")]]",
         "700 007 abcd axx"},
        {"pad with an empty fill pads with zero bytes", "[[convert_to_hex(str_pad(\"a\", 3, \"\"))]]", "610000"},
        {"trim", "[[str_trim(\"xxaxx\", \"x\")]] [[str_trim(\" \ta \r\n\")]] [[str_trim(\"xxaxx\", \"\")]] "
                 "[[str_trim_front(\"xxaxx\", \"x\")]] [[str_trim_end(\"xxaxx\", \"x\")]]",
         "a a xxaxx axx xxa"},
        {"discard blanks and reduce", "[[str_discard_ws(\" a b\tc\r\n\")]]|[[str_reduce(\"  a \t\r\n b  c \")]]|",
         "abc|a b c|"},
        {"replace", "[[str_replace(\"aXbXc\", \"X\", \"--\")]] [[str_replace(\"abc\", \"\", \"x\")]] "
                    "[[str_replace_i(\"aXbxc\", \"x\", \"_\")]] [[str_replace(\"aXbxc\", \"x\", \"_\")]]",
         "a--b--c abc a_b_c aXb_c"},
        {"line break: the blank stays before the break, none starts the new line",
         "[[str_line_break(\"aaa bbb ccc\", 7)]]", "aaa bbb \r\nccc"},
        {"line break below 1 changes nothing", "[[str_line_break(\"aaa bbb\", 0)]]", "aaa bbb"},
        {"latch to the end of the line", "[[latch(\"Name: Ann \r\nAge: 3\", \"Name:\")]]|[[latch(\"x\", \"y\")]]|"
                                         "[[latch(\"x\", \"\")]]|[[latch_i(\"NAME: Ann\", \"name:\")]]",
         "Ann|||Ann"},
        {"latch the next line", "[[latch_n(\"Head\r\n  body  \r\nend\", \"Head\")]]|[[latch_ni(\"HEAD\nx\", \"head\")]]",
         "body|x"},
        {"latch until", "[[latch_until(\"a <b> c\", \"<\", \">\")]]|[[latch_until(\"a <b c\", \"<\", \">\")]]|"
                        "[[latch_until(\"a\", \"<\", \">\")]]|[[latch_until_i(\"aXbYc\", \"x\", \"y\")]]",
         "b|b c||b"},
        {"promptify doubles apostrophes", "[[promptify(\"it's 'x'\")]]", "it''s ''x''"},
        {"sqlize without a connection", "[[sqlize(\"O'Neil\")]]", "'O''Neil'"},
    };
    run_cases(cases);
}

TEST(QMergeStrings, Boxes)
{
    const std::vector<Case> cases = {
        {"style 0", "[[enbox(\"ab\", 0)]]", "******\r\n* ab *\r\n******"},
        {"style 6, lines padded to the longest", "[[enbox(\"ab\r\nc\", 6)]]",
         "/----\\\r\n| ab |\r\n| c  |\r\n\\----/"},
        {"style 12: code page 437 double lines", "[[enbox(\"a\", 12)]]",
         "\xC9\xCD\xCD\xCD\xBB\r\n\xBA a \xBA\r\n\xC8\xCD\xCD\xCD\xBC"},
        {"style 13 leaves the text", "[[enbox(\"ab\", 13)]]", "ab"},
        {"an empty text", "[[enbox(\"\", 0)]]|", "|"},
    };
    run_cases(cases);
}

TEST(QMergeStrings, VariablesEditedInPlace)
{
    const std::vector<Case> cases = {
        {"put to the end", "[[str_put(s, \"XY\", 2)]][[s]]", "abXY", nullptr, -1, {{"s", txt("abcdef")}}},
        {"put with a count", "[[str_put(s, \"XY\", 2, 1)]][[s]]", "abXYdef", nullptr, -1, {{"s", txt("abcdef")}}},
        {"put outside changes nothing", "[[str_put(s, \"XY\", -1)]][[str_put(s, \"XY\", 9)]][[s]]", "abc", nullptr, -1,
         {{"s", txt("abc")}}},
        {"remove", "[[str_remove(s, 1, 2)]]|[[s]]|[[str_remove(s, 1)]]|[[s]]", "bc|ade|de|a", nullptr, -1,
         {{"s", txt("abcde")}}},
        {"remove find", "[[str_remove_find(s, \"=\")]]|[[s]]|[[str_remove_find(s, \"#\")]]|[[s]]", "value|key||key",
         nullptr, -1, {{"s", txt("key=value")}}},
        {"remove the first line", "[[str_remove_line(s)]]|[[s]]", "one|two", nullptr, -1, {{"s", txt("one\r\ntwo")}}},
        {"remove the only line", "[[str_remove_line(s)]]|[[s]]|", "one||", nullptr, -1, {{"s", txt("one")}}},
        {"remove the last line", "[[str_remove_line_last(s)]]|[[s]]|", "three|one\r\ntwo|", nullptr, -1,
         {{"s", txt("one\r\ntwo\r\nthree")}}},
        {"discard prefix and suffix",
         "[[str_discard_prefix(s, \"ab\")]][[str_discard_suffix(s, \"ef\")]][[str_discard_prefix(s, \"x\")]]"
         "[[str_discard_prefix(s, \"\")]] [[s]] [[str_discard_prefix_i(s, \"C\")]][[str_discard_suffix_i(s, \"D\")]] [[s]]",
         "1100 cd 11 ", nullptr, -1, {{"s", txt("abcdef")}}},
    };
    run_cases(cases);
    // A 'v' parameter naming no variable is an error of the call itself
    // (the interpreter checks it), so the "unknown name does nothing" rule
    // is the handler's for variables removed by an earlier call: checked
    // here on the handler directly.
    TestHost host;
    Vector<Var> args;
    args.add(txt("missing"));
    args.add(txt("x"));
    Var result;
    EXPECT_EQ(QMerge::str_discard_prefix(args, result, host), 0);
    EXPECT_EQ(result.tag, kx::VAR_NULL);
}

TEST(QMergeStrings, Choosers)
{
    const std::vector<Case> cases = {
        {"switch matches a pair", "[[switch(2, 1, \"a\", 2, \"b\", \"c\")]]", "b"},
        {"switch falls to the default", "[[switch(5, 1, \"a\", \"c\")]]", "c"},
        {"switch without a default gives null", "[[switch(5, 1, \"a\") = NULL]]", "1"},
        {"switch tells case apart", "[[switch(\"A\", \"a\", 1, 2)]]", "2"},
        {"switch copies the value's kind", "[[switch(1, 1, 2) + 1]]", "3"},
        {"switchi", "[[switchi(0, \"a\", \"b\")]] [[switchi(2, \"a\", \"b\") = NULL]] [[switchi(-1, \"a\", \"b\") = NULL]]",
         "a 1 1"},
        {"switchr", "[[switchr(5, \">\", 3, \"big\", \"small\")]] [[switchr(2, \">\", 3, \"big\", \"small\")]] "
                    "[[switchr(3, \"=<\", 3, \"le\")]] [[switchr(\"b\", \"<\", \"c\", \"less\")]] "
                    "[[switchr(5, \"!=\", 5, \"x\") = NULL]]",
         "big small le less 1"},
        {"switchr compares as expressions do", "[[switchr(10, \">\", \"9\", \"numbers\", \"texts\")]]", "numbers"},
        {"switchr: an unknown operator", "[[switchr(5, \"~\", 3, \"a\")]]", "",
         "switchr(): invalid equality operator \"~\"", 25},
        {"switchr: a later operator that is not a string", "[[switchr(5, \"=\", 1, \"a\", 2, 3, \"b\")]]", "",
         "switchr(): equality operator \"2\" must be a string.", 36},
        {"switchr: a case without its result", "[[switchr(5, \"=\", 3, \"a\", \"=\", 4)]]", "",
         "Not enough parameters for switchr().", 33},
    };
    run_cases(cases);
}

// What a call would make beyond the size limit is refused before it is
// made, not allocated.
TEST(QMergeStrings, TextsBeyondTheSizeLimitAreRefused)
{
    const char* limit = "Size limit reached: a text grew beyond 1000 bytes.";
    const char* cases[] = {
        "[[str_pad(\"a\", 2147483647, \"x\")]]",
        "[[str_pad_r(\"a\", 1001, \"x\")]]",
        "[[str_replace(s, \"a\", \"0123456789\")]]",
        "[[enbox(s + \"\r\n\" + str_pad(\"\", 40, \"-\"), 0)]]",
    };
    for (const char* tmpl : cases) {
        SCOPED_TRACE(tmpl);
        TestHost host;
        host.limits.text_bytes = 1000;
        Var lines;
        lines.set_cstring(std::string(120, 'a').insert(0, std::string(300, '\n')).c_str());
        host.bind({{"s", lines}});
        const Merged m = merge(host, tmpl);
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, limit);
    }
    TestHost host;
    host.limits.text_bytes = 1000;
    EXPECT_EQ(merge(host, "[[str_pad(\"a\", 1000, \"x\") = str_pad_r(\"\", 1000, \"x\")]]").text, "0");
}

TEST(QMergeStrings, CensorBlotsTheFirstOccurrenceOfEachListedWord)
{
    const std::string folder = test_world::temp_folder("qm_censor");
    ASSERT_FALSE(folder.empty());
    test_world::write_file(folder + "/words.txt", "; a comment\r\n  darn \r\n\r\nheck\nd\n");
    QMerge::censor_words_load((folder + "/words.txt").c_str());
    const std::vector<Case> cases = {
        {"first occurrences only, ignoring case", "[[str_censor(\"Darn it, heck, darn\")]]", "XXXX it, XXXX, darn"},
        {"a one-byte word and overlaps", "[[str_censor(\"odd\")]]", "oXd"},
        {"nothing listed in it", "[[str_censor(\"fine\")]]", "fine"},
    };
    run_cases(cases);
    // No list: nothing is blotted out (the program ships no profanity.txt).
    QMerge::censor_words_load(nullptr);
    run_cases({{"no list", "[[str_censor(\"darn\")]]", "darn"}});
    QMerge::censor_words_load((folder + "/missing.txt").c_str());
    run_cases({{"a missing file", "[[str_censor(\"darn\")]]", "darn"}});
}

// --- regex_find ---

struct PcreAnswer {
    bool matched = false;
    std::vector<std::string> groups; // "" for a group that took no part
    int end = -1;                    // of the whole match, in code units
    std::string error;
};

// pcre2test's answer for one pattern and one subject (ASCII, or \x{...}
// escapes that count as one code unit each), from a start offset.
PcreAnswer pcre2test(const std::string& pattern, const std::string& subject, int subject_units, int start, bool wide,
                     const std::string& modifiers = "")
{
    PcreAnswer a;
    const std::string folder = test_world::temp_folder("qm_pcre");
    const std::string in = folder + "/in.txt";
    std::string script = "/" + pattern + "/" + modifiers + "aftertext\n" + subject;
    if (start > 0)
        script += "\\=offset=" + std::to_string(start);
    script += "\n";
    test_world::write_file(in, script);
    const std::string out = command_output(std::string("pcre2test -q ") + (wide ? "-16 " : "") + in + " 2>&1");
    for (const std::string& line : test_support::text_lines(out)) {
        if (line.rfind("Failed: error", 0) == 0) {
            const size_t colon = line.find(": ", 8);
            a.error = colon == std::string::npos ? line : line.substr(colon + 2);
        } else if (line.size() > 2 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[1]))) {
            const size_t colon = line.find(':');
            const size_t plus = line.find('+');
            if (colon != std::string::npos && (plus == std::string::npos || colon < plus)) {
                a.matched = true;
                a.groups.push_back(line.size() > colon + 2 ? line.substr(colon + 2) : "");
                if (line.substr(colon + 2) == "<unset>")
                    a.groups.back().clear();
            } else if (plus != std::string::npos) {
                const std::string rest = line.size() > plus + 2 ? line.substr(plus + 2) : "";
                a.end = subject_units - static_cast<int>(rest.size());
            }
        }
    }
    return a;
}

TEST(QMergeStrings, RegexFindWalksMatchesWithItsPositionVariable)
{
    TestHost host;
    host.bind({{"p", integer(0)}});
    const std::string call = "[[regex_find(\"a1b22\", \"[0-9]+\", 0, 0, p)]]|[[p]]";
    EXPECT_EQ(merge(host, call).text, "1|2");
    EXPECT_EQ(merge(host, call).text, "22|5");
    EXPECT_EQ(merge(host, call).text, "|5");
    // An empty match still moves on by one.
    host.bind({{"q", integer(0)}});
    EXPECT_EQ(merge(host, "[[regex_find(\"ab\", \"x*\", 0, 0, q)]]|[[q]]").text, "|1");
    // Flags: 1 ignores case, 2 makes ^ match after line breaks.
    EXPECT_EQ(merge(host, "[[regex_find(\"ABC\", \"b\", 1)]] [[regex_find(\"x\ny\", \"^y\", 2)]]|"
                          "[[regex_find(\"x\ny\", \"^y\")]]|")
                  .text,
              "B y||");
    EXPECT_EQ(merge(host, "[[regex_find(\"k=v\", \"([a-z])=([a-z])\", 0, 2)]] [[regex_find(\"k=v\", \"([a-z])=\", 0, 5)]]|")
                  .text,
              "v |");
}

TEST(QMergeStrings, RegexFindAgreesWithPcre2test)
{
    if (access("/usr/bin/pcre2test", X_OK) != 0)
        GTEST_SKIP() << "pcre2test (pcre2-utils) is not installed";
    const struct {
        const char* pattern;
        const char* subject;
        int start;
        int flags;
    } cases[] = {
        {"[0-9]+", "a1b22", 0, 0},   {"[0-9]+", "a1b22", 2, 0},        {"(\\w+)@(\\w+)", "mail ann@host x", 0, 0},
        {"(x)?(y)", "zy", 0, 0},     {"b+", "abbbc", 0, 0},            {"nothing", "abc", 0, 0},
        {"B", "abc", 0, 1},          {"(?<=a)b", "ab", 1, 0},          {"c$", "abc", 0, 0},
    };
    for (const auto& c : cases) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.pattern) + " in " + c.subject + (wide ? " (16-bit)" : ""));
            const std::string subject = c.subject;
            const PcreAnswer want =
                pcre2test(c.pattern, subject, static_cast<int>(subject.size()), c.start, wide, (c.flags & 1) ? "i," : "");
            for (size_t g = 0; g <= want.groups.size() + 1; ++g) {
                TestHost host;
                host.bind({{"s", txt(c.subject)}, {"pat", txt(c.pattern)}, {"p", integer(c.start)}});
                if (wide) {
                    // A wide value: its bytes are UTF-16 units.
                    std::u16string units(subject.begin(), subject.end());
                    host.variable_find("s")->set_wide_string_n(units.data(), static_cast<int>(units.size()));
                }
                const std::string tmpl = "[[var r = regex_find(s, pat, " + std::to_string(c.flags | (wide ? 4 : 0)) +
                                         ", " + std::to_string(g) + ", p)]]";
                const Merged m = merge(host, tmpl);
                ASSERT_EQ(m.status, QM_OK) << m.message;
                // A wide result holds UTF-16 units: ASCII here, so their
                // low bytes.
                const Var& r = *host.variable_find("r");
                std::string got = text(r.text);
                if (wide) {
                    std::string low;
                    for (size_t k = 0; k < got.size(); k += 2)
                        low.push_back(got[k]);
                    got = low;
                }
                const std::string expected = g < want.groups.size() ? want.groups[g] : "";
                EXPECT_EQ(got, expected) << "group " << g;
                const int end = host.variable_find("p")->as_int();
                if (want.matched)
                    EXPECT_EQ(end, std::max(c.start + 1, want.end));
                else
                    EXPECT_EQ(end, static_cast<int>(subject.size()));
            }
        }
    }

    // Positions under flag 4 are UTF-16 units of a wide value.
    const PcreAnswer want = pcre2test("[0-9]+", "\\x{263a}\\x{263a}x12y", 6, 0, true);
    ASSERT_TRUE(want.matched);
    TestHost host;
    Var wide;
    wide.set_wide_cstring(u"\u263A\u263Ax12y");
    host.bind({{"w", wide}, {"p", integer(0)}});
    ASSERT_EQ(merge(host, "[[var r = regex_find(w, \"[0-9]+\", 4, 0, p)]]").status, QM_OK);
    EXPECT_EQ(host.variable_find("p")->as_int(), want.end);
    EXPECT_EQ(host.variable_find("r")->text.length, 4) << "two UTF-16 units";

    // A pattern that does not compile fails with PCRE2's own text.
    for (const bool w : {false, true}) {
        const PcreAnswer bad = pcre2test("a(b", "x", 1, 0, w);
        ASSERT_FALSE(bad.error.empty());
        TestHost h;
        const Merged m = merge(h, std::string("[[regex_find(\"x\", \"a(b\", ") + (w ? "4" : "0") + ")]]");
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, "regex_find(): invalid regular expression \"a(b\": " + bad.error);
    }
}

TEST(QMergeStrings, ARunawayPatternEndsWithAnError)
{
    TestHost host;
    host.bind({{"s", txt((std::string(40, 'a') + "b").c_str())}});
    const Merged m = merge(host, "[[regex_find(s, \"(a+)+$\")]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message.rfind("regex_find(): matching \"(a+)+$\" failed: ", 0), 0u) << m.message;
}

} // namespace
