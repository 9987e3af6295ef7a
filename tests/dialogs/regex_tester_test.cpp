// The regex tester: every report checked against pcre2test -16 on the same
// pattern and subject (match offsets, texts and the groups listed up to the
// first one that took no part; the compile error's code and message); the
// banner texts and looks; the empty pattern's refusal; and the window's
// settings in a temporary globals.ini (a long subject is not saved, the
// stored one comes back), with Ctrl+Enter evaluating and Help opening the
// Search and Replace window's syntax page.

#include "dialogs/kx_regex_tester.h"

#include "controls/kx_check_box.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/fake_opener.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Checks the tester at two levels. The evaluation tests call regex_tester_evaluate without a
// window, run pcre2test on the same input and turn both outputs into lists of Found, so that
// offsets, texts and groups are compared at once. The window tests run regex_tester_run under
// PromptTest's hook, which cancels the window after the lambda, and look at what one run leaves
// for the next. Their fixture sets up folders of its own first, so the settings file is the
// test's.
std::string ascii(const std::u16string& u)
{
    std::string s;
    for (char16_t c : u)
        s.push_back(c < 0x80 ? char(c) : '?');
    return s;
}

// start counts UTF-16 units from the beginning of the subject. groups ends before the first group
// that took no part, in both parsers, or the lists could not be compared.
struct Found {
    int start = 0;
    std::string text;
    std::vector<std::string> groups;
    bool operator==(const Found& o) const { return start == o.start && text == o.text && groups == o.groups; }
};

// Our report's lines back into matches.
std::vector<Found> parse_report(const std::string& report)
{
    std::vector<Found> out;
    size_t at = 0;
    while (at < report.size()) {
        const size_t end = report.find("\r\n", at);
        // Without a line end, end is npos and the count is larger than what is left, so substr
        // takes the rest.
        const std::string line = report.substr(at, end - at);
        at = end == std::string::npos ? report.size() : end + 2;
        const size_t q = line.find('"');
        // Drops the opening quote and the closing one, which is the last character. For Match at
        // offset 1: "an" the quote is at 19 and the size is 23, so 2 characters are taken from 20.
        const std::string text = line.substr(q + 1, line.size() - q - 2);
        // A subpattern line belongs to the match before it, so one that comes first is ignored.
        if (line.rfind("Match at offset ", 0) == 0)
            out.push_back({std::stoi(line.substr(16)), text, {}});
        else if (line.rfind("   Subpattern ", 0) == 0 && !out.empty())
            out.back().groups.push_back(text);
    }
    return out;
}

// pcre2test's global matching of the same pattern: the start of each
// match from its "after text", the groups up to the first unset one.
std::vector<Found> pcre2test_matches(const std::string& pattern, bool caseless, const std::string& subject,
                                     std::string* error)
{
    const std::string path = ::testing::TempDir() + "regex_tester_case.txt";
    {
        // The inner block closes the file, so its content is flushed before pcre2test reads it.
        std::ofstream f(path, std::ios::binary);
        // The slashes delimit the pattern, so a pattern must not contain one. The m matches the
        // multiline option that the tester compiles with, and the blank line ends the subjects.
        f << "/" << pattern << "/gm,aftertext" << (caseless ? ",caseless" : "") << "\n" << subject << "\n\n";
    }
    const std::string out = test_support::command_output("pcre2test -q -16 " + path);
    std::vector<Found> found;
    // The subject's length in units, with an escape counted as one: the four characters of a\\nb
    // give 3.
    size_t length = 0;
    for (size_t i = 0; i < subject.size(); ++i, ++length)
        if (subject[i] == '\\')
            ++i; // \n stands for one unit
    bool group_ended = false;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        // A pattern that does not compile has no matches, so the line goes to the caller and the
        // reading ends.
        if (line.rfind("Failed: error ", 0) == 0) {
            *error = line;
            return found;
        }
        // An empty match leaves nothing after the colon, with or without a space, so both forms
        // are taken.
        if (line.rfind(" 0: ", 0) == 0 || line == " 0:") {
            found.push_back({0, line.size() > 4 ? line.substr(4) : "", {}});
            group_ended = false;
        } else if (line.rfind(" 0+", 0) == 0 && !found.empty()) {
            const std::string rest = line.size() > 4 ? line.substr(4) : "";
            // The match starts where the subject's length less the rest and the match itself puts
            // it. For the first a in banana the rest is nana: 6 - 4 - 1 = 1.
            found.back().start = int(length - rest.size() - found.back().text.size());
        } else if (line.size() > 3 && line[0] == ' ' && line[2] == ':' && !found.empty()) {
            // The colon is expected in the third column, so group numbers have one digit.
            const std::string value = line.size() > 4 ? line.substr(4) : "";
            // Later groups are dropped even when set, as in the tester's report: (a)|(b) on b
            // leaves group 1 unset, so the b of group 2 is not listed.
            if (value == "<unset>")
                group_ended = true;
            if (!group_ended)
                found.back().groups.push_back(value);
        }
    }
    return found;
}

// Turns the two characters \\n of a table subject into one line feed, as pcre2test does when it
// reads the subject. Other backslashes stay as they are.
std::u16string units(const std::string& s)
{
    std::u16string u;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            u.push_back(u'\n');
            ++i;
        } else {
            u.push_back(char16_t(static_cast<unsigned char>(s[i])));
        }
    }
    return u;
}

TEST(RegexTesterEvaluate, ReportsAgreeWithPcre2test)
{
    // command -v prints nothing for a missing program, so an empty output means there is nothing
    // to compare with.
    if (test_support::command_output("command -v pcre2test").empty())
        GTEST_SKIP() << "pcre2test (pcre2-utils) is not installed";
    struct Row {
        const char* pattern;
        const char* subject; // \n is a line break
        bool case_sensitive;
        int matches;
        std::vector<int> starts;
    };
    // The starts are written out as well as compared with pcre2test. x* on ab matches the empty
    // text at 0, 1 and 2, so the search must step on after an empty match. (\\w)(\\w)? on abc
    // leaves a last match whose second group is unset.
    const Row rows[] = {
        {"a", "banana", false, 3, {1, 3, 5}},
        {"A", "banana", true, 0, {}},
        {"A", "banana", false, 3, {1, 3, 5}},
        {"(a)|(b)", "b", false, 1, {0}},
        {"x*", "ab", false, 3, {0, 1, 2}},
        {"^b", "a\\nb", false, 1, {2}},
        {"(\\w)(\\w)?", "abc", true, 2, {0, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " on " + r.subject);
        // Copied as it stands and not through units(), because backslashes in a pattern are for
        // the regex library to read.
        const std::u16string pattern(r.pattern, r.pattern + std::char_traits<char>::length(r.pattern));
        const RegexTesterReport got = regex_tester_evaluate(pattern, units(r.subject), r.case_sensitive);
        EXPECT_EQ(got.matches, r.matches);
        const std::vector<Found> ours = parse_report(ascii(got.report));
        std::vector<int> starts;
        for (const Found& f : ours)
            starts.push_back(f.start);
        EXPECT_EQ(starts, r.starts);
        std::string error;
        // The tester is told about case sensitivity and pcre2test about the opposite, hence the
        // negation.
        EXPECT_EQ(ours, pcre2test_matches(r.pattern, !r.case_sensitive, r.subject, &error));
        EXPECT_EQ(got.banner, r.matches == 1 ? std::string("1 Match")
                              : r.matches   ? std::to_string(r.matches) + " Matches"
                                            : std::string("No Matches"));
        EXPECT_EQ(got.look, r.matches ? RegexTesterLook::good : RegexTesterLook::neutral);
    }
    // An empty subject has the one empty match of ^$, and one match reads
    // "1 Match" (pcre2test takes no empty subject line, so it is not asked).
    {
        const RegexTesterReport one = regex_tester_evaluate(u"^$", u"", false);
        EXPECT_EQ(one.matches, 1);
        EXPECT_EQ(one.banner, "1 Match");
        EXPECT_EQ(ascii(one.report), "Match at offset 0: \"\"\r\n");
    }
    // (a)|(b) on b: group 1 took no part, so no subpattern line at all.
    EXPECT_EQ(ascii(regex_tester_evaluate(u"(a)|(b)", u"b", false).report), "Match at offset 0: \"b\"\r\n");
    // The last a of banana has no n after it, so there are two matches and not three.
    EXPECT_EQ(ascii(regex_tester_evaluate(u"(a)(n)", u"banana", false).report),
              "Match at offset 1: \"an\"\r\n   Subpattern 1: \"a\"\r\n   Subpattern 2: \"n\"\r\n"
              "Match at offset 3: \"an\"\r\n   Subpattern 1: \"a\"\r\n   Subpattern 2: \"n\"\r\n");
}

TEST(RegexTesterEvaluate, InvalidPatternGivesTheLibrarysErrorText)
{
    if (test_support::command_output("command -v pcre2test").empty())
        GTEST_SKIP() << "pcre2test (pcre2-utils) is not installed";
    for (const char* pattern : {"(", "a{2,1}", "[z-a]"}) {
        SCOPED_TRACE(pattern);
        const std::u16string p(pattern, pattern + std::char_traits<char>::length(pattern));
        const RegexTesterReport r = regex_tester_evaluate(p, u"subject", false);
        EXPECT_TRUE(r.invalid);
        EXPECT_EQ(r.banner, "Invalid Regular Expression");
        EXPECT_EQ(r.look, RegexTesterLook::bad);
        std::string error;
        (void)pcre2test_matches(pattern, true, "subject", &error);
        // "Failed: error 114 at offset 1: missing closing parenthesis"
        const size_t code_at = error.find("error ") + 6;
        // Reads up to the next space, which gives 114 in the example.
        const std::string code = error.substr(code_at, error.find(' ', code_at) - code_at);
        const std::string offset = error.substr(error.find("offset ") + 7);
        // Searched from the offset on, because the line has an earlier colon and space after
        // Failed.
        const std::string message = error.substr(error.find(": ", error.find("offset ")) + 2);
        const int at = std::stoi(offset);
        // The pattern is cut at the offset. For ( and offset 1 the bracket stands before the
        // marker and nothing after it.
        const std::string expected = "Code " + code + ": " + message + "\r\n\r\n" + std::string(pattern).substr(0, size_t(at)) +
                                     " <HERE> " + std::string(pattern).substr(size_t(at));
        EXPECT_EQ(ascii(r.report), expected);
    }
}

TEST(RegexTesterEvaluate, OptionsAndEmptyPattern)
{
    // 1024 is PCRE2_MULTILINE and 8 is PCRE2_CASELESS, which is added when case does not count.
    EXPECT_EQ(regex_tester_compile_options(true), 1024u);
    EXPECT_EQ(regex_tester_compile_options(false), 1024u | 8u);
    const RegexTesterReport r = regex_tester_evaluate(u"", u"banana", false);
    // An empty pattern would match at each position, so the report marks it instead of counting.
    EXPECT_TRUE(r.empty_pattern);
    EXPECT_EQ(r.matches, 0);
    EXPECT_TRUE(r.banner.empty());
    // A CJK subject: offsets in UTF-16 units.
    const RegexTesterReport cjk = regex_tester_evaluate(u"\x6587", u"\x4E2D\x6587\x4E2D\x6587", false);
    EXPECT_EQ(cjk.report, u"Match at offset 1: \"\x6587\"\r\nMatch at offset 3: \"\x6587\"\r\n");
}

class RegexTesterWindowTest : public PromptTest {
public:
    test_world::ConfigFolder config{"korvex-regex-tester"};
    std::string prefix = test_world::temp_folder("korvex-regex-tester-install");

    void SetUp() override
    {
        PromptTest::SetUp();
        std::filesystem::create_directories(prefix + "/bin");
        // The order counts: old folders are dropped, the program folder is named, and only then
        // are the folders set up.
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        ASSERT_TRUE(framework_user_folder_make());
    }
    void TearDown() override
    {
        framework_folders_reset();
        // Takes the program folder away again, so that later tests do not keep this one's.
        framework_program_folder_set(nullptr);
        PromptTest::TearDown();
    }
    static std::u16string text_of(Editbox* e)
    {
        const String w = e->text_get_wide();
        return w.length > 0 ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
    }
    static std::string banner_of(RegexTesterWindow& w)
    {
        String s;
        w.result_banner->text_get(s);
        return narrow(s);
    }
};

TEST_F(RegexTesterWindowTest, EvaluatesKeepsSettingsAndLeavesLongSubjectsOut)
{
    // First run: a pattern, the case box and a short subject, evaluated by
    // Ctrl+Enter; the empty pattern before it is refused.
    g_on_shown = [](WindowBase& win) {
        auto& w = static_cast<RegexTesterWindow&>(win);
        // The pattern is still empty, so the refusal is set and the banner keeps its first text.
        w.evaluate();
        EXPECT_EQ(w.refusal, "You must specify the Regular Expression.");
        EXPECT_EQ(banner_of(w), "Result");
        w.regex_edit->text_set_w(u"A");
        w.subject_edit->text_set_w(u"banana");
        w.case_check->checked_set(true);
        // key() also pumps, so an evaluation that the key posts is done before the banner is read.
        key(w, KEY_ENTER, KEY_MOD_CTRL);
        EXPECT_EQ(banner_of(w), "No Matches");
        w.case_check->checked_set(false);
        key(w, KEY_ENTER, KEY_MOD_CTRL);
        EXPECT_EQ(banner_of(w), "3 Matches");
        // The 22 characters are the first line without its line end: 19 up to the quote and 3 for
        // the quoted a.
        EXPECT_EQ(text_of(w.result_edit).substr(0, 22), u"Match at offset 1: \"a\"");
        w.regex_edit->text_set_w(u"(");
        w.command(REGEX_TESTER_COMMAND_EVALUATE);
        EXPECT_EQ(banner_of(w), "Invalid Regular Expression");
        // Changed after the last evaluation, so the second run finds these values only if they are
        // saved at closing and not when evaluating.
        w.regex_edit->text_set_w(u"an");
        w.case_check->checked_set(true);
    };
    regex_tester_run(&w);
    String stored;
    // The run above ended in a cancel, so the settings are written then too.
    ASSERT_TRUE(globals_ini_read_string("RegexTester", "Subject", stored));
    EXPECT_EQ(narrow(stored), "banana");

    // Second run: the settings are back; a 2,000-character subject is not saved.
    g_on_shown = [](WindowBase& win) {
        auto& w = static_cast<RegexTesterWindow&>(win);
        EXPECT_EQ(text_of(w.regex_edit), u"an");
        EXPECT_TRUE(w.case_check->is_checked());
        EXPECT_EQ(text_of(w.subject_edit), u"banana");
        w.subject_edit->text_set_w(std::u16string(2000, u'x').c_str());
    };
    regex_tester_run(&w);
    g_on_shown = [](WindowBase& win) {
        auto& w = static_cast<RegexTesterWindow&>(win);
        EXPECT_EQ(text_of(w.subject_edit), u"banana");
    };
    // The third run shows that the long subject neither replaced the stored one nor emptied it.
    regex_tester_run(&w);
}

TEST_F(RegexTesterWindowTest, HelpOpensTheSearchWindowsSyntaxPage)
{
    // In place before F1 is pressed, so that it receives the address.
    test_world::FakeOpener opener("korvex-regex-help");
    ASSERT_FALSE(opener.folder.empty());
    ASSERT_TRUE(globals_ini_write_string("Search", "RegexSyntaxURL", "https://example.org/regex"));
    g_on_shown = [](WindowBase& win) {
        auto& w = static_cast<RegexTesterWindow&>(win);
        key(w, KEY_F1);
        EXPECT_EQ(w.help_opened, "https://example.org/regex");
    };
    regex_tester_run(&w);
    // help_opened is the window's own record and this is what reached the opener: the same
    // address, once.
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://example.org/regex"});
}

} // namespace
} // namespace kx
