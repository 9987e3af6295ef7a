/*
 * Checks the splitting of a command line into tokens, switches, the program path and arguments, in
 * 8-bit and wide text. The token functions consume their input: a call returns the front piece and
 * shortens the String, so the tests loop until its length is 0. Tokens keep their quotes, whereas
 * arguments and the program path lose them. The last test runs the fatal messages, which end the
 * process, in a child process.
 */
#include "system/process/kx_command_line.h"

#include "system/errors/kx_fatal_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace kx;

namespace {

using testing::HasSubstr;

String narrow_text(const std::string& s)
{
    String t;
    t.set(s.data(), static_cast<int>(s.size()));
    return t;
}

// Widens char by char, which is right for the ASCII texts used here but does not decode UTF-8.
String wide_text(const std::string& s)
{
    std::u16string u(s.begin(), s.end());
    String t;
    t.set_w(u.data(), static_cast<int>(u.size()));
    return t;
}

std::string of_narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

std::string of_wide(const String& s)
{
    std::string out;
    // The length counts bytes, two for a UTF-16 unit, so "ab" has length 4 and the loop runs
    // twice.
    for (int i = 0; i < s.length / 2; ++i)
        out += static_cast<char>(s.data_w()[i]);
    return out;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

// Inside quotes a doubled quote stands for one quote, so "a""b" comes out as "a"b". An unclosed
// quote runs to the end of the text and gets its closing quote added.
const TokenCase k_token_cases[] = {
    {"empty", "", {""}},
    {"only blanks", " \t\r\n ", {""}},
    {"plain words", "abc def", {"abc", "def"}},
    {"quoted path then switch", "\"C:\\Program Files\\x.exe\" /r", {"\"C:\\Program Files\\x.exe\"", "/r"}},
    {"doubled quote", "\"a\"\"b\"", {"\"a\"b\""}},
    {"quoted and unquoted pieces", "a\"b c\"d e", {"a\"b c\"d", "e"}},
    {"unclosed quote takes the rest", "x \"a b", {"x", "\"a b\""}},
    {"empty quotes", "\"\" z", {"\"\"", "z"}},
    {"two blanks between", "a  b", {"a", "b"}},
    {"tab, CR and LF are blanks", "a\tb\rc\nd", {"a", "b", "c", "d"}},
    {"trailing blanks leave one empty token", "  a b  ", {"a", "b", ""}},
};

class TokenTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, BothWidthsGiveTheSameTokens)
{
    const TokenCase& c = GetParam();
    String narrow = narrow_text(c.text);
    String wide = wide_text(c.text);
    std::vector<std::string> got_narrow;
    std::vector<std::string> got_wide;
    // Runs once before looking at the length, since empty text must still give one empty token.
    // For "  a b  " the token b takes one of the two blanks behind it; the other keeps the length
    // above 0 and yields the final empty token.
    do
        got_narrow.push_back(of_narrow(cmdline_next_token(narrow)));
    while (narrow.length > 0);
    do
        got_wide.push_back(of_wide(cmdline_next_token_w(wide)));
    while (wide.length > 0);
    EXPECT_EQ(got_narrow, c.tokens);
    EXPECT_EQ(got_wide, c.tokens);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TokenTable, testing::ValuesIn(k_token_cases),
                         [](const testing::TestParamInfo<TokenCase>& i) {
                             // Test names may hold just letters, digits and underscores, so other
                             // characters become '_': "only blanks" turns into only_blanks. Row
                             // names must stay distinct after this.
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(CommandLine, ATokenTakesOnlyTheBlankThatEndedIt)
{
    String text = narrow_text("a  b");
    EXPECT_EQ(of_narrow(cmdline_next_token(text)), "a");
    EXPECT_EQ(of_narrow(text), " b");
    String doubled = narrow_text("\"a\"\"b\" rest");
    const String token = cmdline_next_token(doubled);
    // Six characters in the text and five in the token, because the doubled quote in the middle
    // became one.
    EXPECT_EQ(token.length, 5);
    EXPECT_EQ(of_narrow(doubled), "rest");
}

TEST(CommandLine, SwitchesLoseTheirPrefix)
{
    struct Case {
        const char* token;
        bool is_switch;
        const char* after;
    };
    // One prefix character at most is taken, so "//a" keeps its second slash. A hyphen further in,
    // as in "x-y", does not make a switch.
    const Case cases[] = {{"/r", true, "r"}, {"-x", true, "x"}, {"/x", true, "x"}, {"x-y", false, "x-y"},
                          {"", false, ""},   {"//a", true, "/a"}};
    for (const Case& c : cases) {
        String n = narrow_text(c.token);
        String w = wide_text(c.token);
        EXPECT_EQ(cmdline_strip_switch(n), c.is_switch) << c.token;
        EXPECT_EQ(cmdline_strip_switch_w(w), c.is_switch) << c.token;
        EXPECT_EQ(of_narrow(n), c.after);
        EXPECT_EQ(of_wide(w), c.after);
    }
}

TEST(CommandLine, ProgramPathLosesOnePairOfQuotes)
{
    EXPECT_EQ(of_wide(program_path_from_command_line_w(wide_text("\"/opt/my app/run\" /r x"))), "/opt/my app/run");
    EXPECT_EQ(of_wide(program_path_from_command_line_w(wide_text("/usr/bin/run a b"))), "/usr/bin/run");
    // Leading blanks are skipped before the path is read.
    EXPECT_EQ(of_wide(program_path_from_command_line_w(wide_text("  run"))), "run");
    EXPECT_EQ(of_wide(program_path_from_command_line_w(wide_text(""))), "");
    // The text itself is not consumed.
    const String line = wide_text("a b");
    (void)program_path_from_command_line_w(line);
    EXPECT_EQ(of_wide(line), "a b");
}

TEST(CommandLine, ArgumentsLoseTheQuotesOfTheirSections)
{
    // Quotes may open in the middle of an argument: a"b c"d gives ab cd. A doubled quote inside a
    // section stays as one, and a bare pair of quotes still counts as an empty argument.
    String text = wide_text("\"/opt/my app/run\" a\"b c\"d \"say \"\"hi\"\"\" \"\" end");
    std::vector<std::string> args;
    while (text.length > 0)
        args.push_back(of_wide(cmdline_next_argument_w(text)));
    EXPECT_EQ(args, (std::vector<std::string>{"/opt/my app/run", "ab cd", "say \"hi\"", "", "end"}));
}

TEST(CommandLine, OwnArgumentsComeBackAsTheyWereGiven)
{
    // The test program's own arguments, read back through the tokeniser.
    const std::vector<std::string> argv = testing::internal::GetArgvs();
    String rest = command_line_arguments_w();
    std::vector<std::string> got;
    while (rest.length > 0)
        got.push_back(of_wide(cmdline_next_argument_w(rest)));
    // Compared from argv[1] on, because the program path is not part of the arguments. With no
    // arguments the loop does not run and both lists are empty.
    EXPECT_EQ(got, std::vector<std::string>(argv.begin() + 1, argv.end()));
}

TEST(CommandLineDeathTest, FatalMessagesNameTheRejectedText)
{
    // EXPECT_EXIT runs the block in a child process, so the fatal box installed there does not
    // stay in the test program. It checks exit code 1 and the text written to standard error.
    EXPECT_EXIT(
        {
            fatal_box_install();
            cmdline_parameter_invalid("stray");
        },
        testing::ExitedWithCode(1), HasSubstr("\nInvalid command line parameter:\r\nstray\n"));
    EXPECT_EXIT(
        {
            fatal_box_install();
            cmdline_switch_invalid("zz");
        },
        testing::ExitedWithCode(1), HasSubstr("\nInvalid command line switch:\r\nzz\n"));
    // The wide form writes its message as UTF-8: U+00E9 arrives as the two bytes C3 A9.
    EXPECT_EXIT(
        {
            fatal_box_install_w();
            cmdline_parameter_invalid_w(u"caf\u00E9");
        },
        testing::ExitedWithCode(1), HasSubstr("FATAL ERROR\nInvalid command line parameter:\r\ncaf\xC3\xA9\n"));
    EXPECT_EXIT(
        {
            fatal_box_install_w();
            cmdline_switch_invalid_w(u"q");
        },
        testing::ExitedWithCode(1), HasSubstr("FATAL ERROR\nInvalid command line switch:\r\nq\n"));
}

} // namespace
