// The program's command line: what each line asks for, and what it refuses.

#include "client/command_line.h"

#include "system/errors/kx_fatal_box.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using kx::String;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Data may be null in an empty String, and a std::string must not be built from that.
std::string str(const String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Passes the length along, so the bytes arrive as they are, the UTF-8 of the accented file name
// included.
String text(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// The parser looks at real files unless it is given another test, so the fixture makes two that
// exist.
class CommandLineTest : public testing::Test {
protected:
    fs::path root;
    std::string file;         // an existing message file
    std::string spaced;       // an existing file with blanks in its name
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, which is why it gets the string's
        // own buffer and root is set afterwards.
        std::string pattern = (fs::temp_directory_path() / "ostrel_cmdline_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        file = (root / "one.eml").string();
        // Has blanks, to test quoting, and a letter of two UTF-8 bytes, to test the decoding of a
        // file URL.
        spaced = (root / "a message é.eml").string();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a test runs.
        std::ofstream(file) << "Subject: x\r\n\r\nbody\r\n";
        std::ofstream(spaced) << "Subject: y\r\n\r\nbody\r\n";
    }
    void TearDown() override { fs::remove_all(root); }
};

// One line and the full result expected from it. For a bad switch the refused text is the name
// without its '-' or '/', for a bad parameter it is the whole piece. The last three members have
// defaults, so most rows can leave them out.
struct Row {
    std::string line;
    int32_t mode;
    std::string text;
    CommandLineError error;
    std::string refused;
    // 3 is the value without options. -nc adds 8 and gives 11; -rs with -ponm takes out 2 and puts
    // in 4, which gives 5, and together with -nc 13.
    int32_t flags = 3;
    bool register_on_start = false;
    std::string extension = {};
};

TEST_F(CommandLineTest, EveryLineGivesItsModeOrItsRefusal)
{
    using E = CommandLineError;
    // The folder begins with '/', so the URL has three slashes and no host. %20 is the blank, and
    // %C3%A9 are the two bytes of the accented letter.
    const std::string url_of_spaced = "file://" + (root / "a%20message%20%C3%A9.eml").string();
    const std::vector<Row> rows = {
        {"", COMMAND_MODE_NORMAL, "", E::none, ""},
        {"   \t ", COMMAND_MODE_NORMAL, "", E::none, ""},
        {"-r", COMMAND_MODE_RECEIVE, "", E::none, ""},
        {"/R", COMMAND_MODE_RECEIVE, "", E::none, ""},
        // "N" in upper case with a bare address.
        {"/N a@b.example", COMMAND_MODE_COMPOSE, "a@b.example", E::none, ""},
        // A mailto: text and a bare address, joined; the prefix in any case.
        {"mailto:a@b.example c@d.example", COMMAND_MODE_COMPOSE, "a@b.example; c@d.example", E::none, ""},
        {"MailTo:a@b.example", COMMAND_MODE_COMPOSE, "a@b.example", E::none, ""},
        {"\"mailto:a@b.example?subject=hi there\"", COMMAND_MODE_COMPOSE, "a@b.example?subject=hi there", E::none,
         ""},
        {"-n", COMMAND_MODE_COMPOSE, "", E::none, ""},
        {"-n mailto:", COMMAND_MODE_COMPOSE, "", E::none, ""},
        // A second mode switch, whatever set the first mode.
        {"a@b.example -n", COMMAND_MODE_COMPOSE, "a@b.example", E::bad_switch, "n"},
        {"-r -n", COMMAND_MODE_RECEIVE, "", E::bad_switch, "n"},
        {"-r -install", COMMAND_MODE_RECEIVE, "", E::bad_switch, "install"},
        {"-zz", COMMAND_MODE_NORMAL, "", E::bad_switch, "zz"},
        {"-", COMMAND_MODE_NORMAL, "", E::bad_switch, ""},
        {"-help2", COMMAND_MODE_NORMAL, "", E::bad_switch, "help2"},
        // Paths: existing only, never after a mode.
        {file, COMMAND_MODE_OPEN, file, E::none, ""},
        {"\"" + spaced + "\"", COMMAND_MODE_OPEN, spaced, E::none, ""},
        {"\" " + spaced + " \"", COMMAND_MODE_OPEN, spaced, E::none, ""},
        {url_of_spaced, COMMAND_MODE_OPEN, spaced, E::none, ""},
        {"file://localhost" + file, COMMAND_MODE_OPEN, file, E::none, ""},
        {"file://elsewhere" + file, COMMAND_MODE_NORMAL, "", E::bad_parameter, "file://elsewhere" + file},
        {"file://" + file + "%00", COMMAND_MODE_NORMAL, "", E::bad_parameter, "file://" + file + "%00"},
        {"file://" + file + "%4", COMMAND_MODE_NORMAL, "", E::bad_parameter, "file://" + file + "%4"},
        {"-n " + file, COMMAND_MODE_COMPOSE, "", E::bad_parameter, file},
        {file + " a@b.example", COMMAND_MODE_OPEN, file, E::bad_parameter, "a@b.example"},
        {file + " " + file, COMMAND_MODE_OPEN, file, E::bad_parameter, file},
        {"nosuchfile.eml", COMMAND_MODE_NORMAL, "", E::bad_parameter, "nosuchfile.eml"},
        {"\"not an address\"", COMMAND_MODE_NORMAL, "", E::bad_parameter, "not an address"},
        {"-install mailto:a@b.example", COMMAND_MODE_INSTALL, "", E::bad_parameter, "mailto:a@b.example"},
        // The options, anywhere, any number of times.
        {"-r -register -rs -ponm", COMMAND_MODE_RECEIVE, "", E::none, "", 5, true},
        {"-register -register", COMMAND_MODE_NORMAL, "", E::none, "", 3, true},
        {"-nc", COMMAND_MODE_NORMAL, "", E::none, "", 11},
        {"-install -NC", COMMAND_MODE_INSTALL, "", E::none, "", 11},
        // The association switch.
        {"/a\"eml\"", COMMAND_MODE_ASSOCIATE, "", E::none, "", 3, false, "eml"},
        {"-nc /A\"msg\" -rs -ponm", COMMAND_MODE_ASSOCIATE, "", E::none, "", 13, false, "msg"},
        {"/a\"eml", COMMAND_MODE_ASSOCIATE, "", E::none, "", 3, false, "eml"},
        {"/a\"eml\" -r", COMMAND_MODE_ASSOCIATE, "", E::bad_switch, "r", 3, false, "eml"},
        {"/aeml", COMMAND_MODE_NORMAL, "", E::bad_switch, "aeml"},
        // Absolute paths begin with '/': a path when it holds another '/'.
        {"/no/such.eml", COMMAND_MODE_NORMAL, "", E::bad_parameter, "/no/such.eml"},
        {"-r /no/such.eml", COMMAND_MODE_RECEIVE, "", E::bad_parameter, "/no/such.eml"},
        // The registration modes.
        {"/install", COMMAND_MODE_INSTALL, "", E::none, ""},
        {"-UNINSTALL", COMMAND_MODE_UNINSTALL, "", E::none, ""},
        {"/reinstall", COMMAND_MODE_REINSTALL, "", E::none, ""},
        {"/hideicons", COMMAND_MODE_HIDE_ICONS, "", E::none, ""},
        {"/ShowIcons", COMMAND_MODE_SHOW_ICONS, "", E::none, ""},
    };
    for (const Row& r : rows) {
        // No existence test is passed, so the paths in the table are looked up on the disk.
        const CommandLine got = command_line_parse(text(r.line));
        EXPECT_EQ(got.error, r.error) << r.line;
        EXPECT_EQ(str(got.refused), r.refused) << r.line;
        EXPECT_EQ(got.mode, r.mode) << r.line;
        EXPECT_EQ(str(got.text), r.text) << r.line;
        EXPECT_EQ(got.association_flags, r.flags) << r.line;
        EXPECT_EQ(got.register_on_start, r.register_on_start) << r.line;
        EXPECT_EQ(str(got.extension), r.extension) << r.line;
    }
}

// The program's arguments joined into a line: a switch with quotes stays
// a switch, an argument with blanks stays one piece.
TEST_F(CommandLineTest, ArgumentsMakeTheLineTheyMean)
{
    // Takes the arguments without the program's name in front. Joining and parsing run one after
    // the other, because what counts is that the parser gets back the pieces that were joined, not
    // how the line between them looks.
    auto parsed = [](std::vector<const char*> args) {
        return command_line_parse(command_line_join(int(args.size()), args.data()));
    };
    // The quotes belong to the switch here and must not be taken for quotes around a piece; the
    // flags are 3 + 8.
    const CommandLine assoc = parsed({"-nc", "/a\"eml\""});
    EXPECT_EQ(assoc.mode, COMMAND_MODE_ASSOCIATE);
    EXPECT_EQ(str(assoc.extension), "eml");
    EXPECT_EQ(assoc.association_flags, 11);
    // Holds a blank and quotes at the same time: the blank calls for quoting, and the inner quotes
    // must still come out unchanged.
    const CommandLine link = parsed({"mailto:a@b.example?subject=hi there&body=\"x\""});
    EXPECT_EQ(link.mode, COMMAND_MODE_COMPOSE);
    EXPECT_EQ(str(link.text), "a@b.example?subject=hi there&body=\"x\"");
    // Quotes without a blank, the other way into the same rule.
    const CommandLine quoted_link = parsed({"mailto:a@b.example?body=\"x\""});
    EXPECT_EQ(str(quoted_link.text), "a@b.example?body=\"x\"");
    // An unpaired quote does not swallow the next argument.
    const CommandLine odd = parsed({"a\"b@c.example", "-r"});
    // The refused text is the first argument alone. Had its quote stayed open, " -r" would be part
    // of it.
    EXPECT_EQ(odd.error, CommandLineError::bad_parameter);
    EXPECT_EQ(str(odd.refused), "a\"b@c.example");
    const CommandLine spaced_file = parsed({spaced.c_str()});
    EXPECT_EQ(spaced_file.mode, COMMAND_MODE_OPEN);
    EXPECT_EQ(str(spaced_file.text), spaced);
    // An empty argument stays a piece of its own and is refused; it is not dropped in favour of
    // the -r behind it.
    EXPECT_EQ(parsed({"", "-r"}).error, CommandLineError::bad_parameter);
}

// The existence test is the caller's: a path it denies is refused; a
// token of one '/' is a path only where something exists and it names no
// switch.
TEST_F(CommandLineTest, TheExistenceTestDecidesAboutPaths)
{
    // Says yes to any path, so what still comes out as a switch was decided by its name.
    auto everything = [](const char*) { return true; };
    EXPECT_EQ(command_line_parse(text("/mail"), everything).mode, COMMAND_MODE_OPEN);
    // A known switch goes before a path of the same spelling, even if that path exists.
    EXPECT_EQ(command_line_parse(text("/r"), everything).mode, COMMAND_MODE_RECEIVE);
    EXPECT_EQ(command_line_parse(text("/install"), everything).mode, COMMAND_MODE_INSTALL);
    // With one '/' and nothing there, the token is read as an unknown switch and not as a missing
    // file.
    EXPECT_EQ(command_line_parse(text("/mail"), [](const char*) { return false; }).error,
              CommandLineError::bad_switch);
    // The file is on the disk, yet the answer of the caller's test counts.
    const CommandLine refused = command_line_parse(text(file), [](const char*) { return false; });
    EXPECT_EQ(refused.error, CommandLineError::bad_parameter);
    // The reverse: nothing needs to be at this path as long as the test accepts it.
    const CommandLine taken = command_line_parse(text("/x/y"), [](const char*) { return true; });
    EXPECT_EQ(taken.mode, COMMAND_MODE_OPEN);
    EXPECT_EQ(str(taken.text), "/x/y");
}

TEST(CommandLineDeathTest, ARefusalEndsTheProgramThroughTheFatalBox)
{
    CommandLine bad_switch;
    bad_switch.error = CommandLineError::bad_switch;
    bad_switch.refused = text("n");
    // The statement runs in a child process, since the report ends the program. The fatal box is
    // installed inside it and so leaves the test process as it was. The text is matched against
    // what the child wrote to standard error.
    EXPECT_EXIT(
        {
            kx::fatal_box_install();
            command_line_refusal_report(bad_switch);
        },
        testing::ExitedWithCode(1), HasSubstr("FATAL ERROR - "));
    // The same path for the other kind of error. Here the whole line is compared, with the refused
    // text on a line of its own.
    CommandLine bad_parameter;
    bad_parameter.error = CommandLineError::bad_parameter;
    bad_parameter.refused = text("nosuch");
    EXPECT_EXIT(
        {
            kx::fatal_box_install();
            command_line_refusal_report(bad_parameter);
        },
        testing::ExitedWithCode(1), HasSubstr("\nInvalid command line parameter:\r\nnosuch\n"));
    // An accepted line returns.
    command_line_refusal_report(CommandLine{});
}

// The program itself, without a display: a refused line ends it with
// exit code 1 before it says anything else; the registration modes end it
// with 0, also without a display.
TEST(CommandLineProgram, RefusalsAndRegistrationModesEndTheProgram)
{
    // Runs the built program, so its home and its data, config, runtime and temporary folders all
    // move into a folder made for this test. The registration modes then write there and not into
    // the account of whoever runs the tests.
    std::string pattern = (fs::temp_directory_path() / "ostrel_cmdprog_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string w = pattern;
    for (const char* sub : {"data", "config", "run", "tmp"})
        fs::create_directory(w + "/" + sub);
    // The XDG rules ask for a runtime folder that its owner alone can enter.
    fs::permissions(w + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // Both display variables are removed, so a run that tried to open a window could not find one.
    // OSTREL_PROGRAM has to be a string literal, because it is joined to its neighbours at compile
    // time.
    const std::string env = "env -u DISPLAY -u KORVEX_DISPLAY HOME='" + w + "' XDG_DATA_HOME='" + w +
                            "/data' XDG_CONFIG_HOME='" + w + "/config' XDG_RUNTIME_DIR='" + w + "/run' TMPDIR='" + w +
                            "/tmp' '" OSTREL_PROGRAM "'";
    // Gives the exit code and replaces err with the standard error of this run. The arguments go
    // through the shell, so "-r -n" arrives as two.
    auto run = [&](const std::string& args, std::string* err) {
        const std::string command = env + " " + args + " 2>'" + w + "/err' >'" + w + "/out'";
        const int status = std::system(command.c_str());
        std::ifstream in(w + "/err");
        err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // system returns a wait status, not the exit code: a plain exit with 1 has to be unpacked
        // first. -1 matches no code expected below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string err;
    // The message ends with the refused text, without its '-', and the line break after it.
    EXPECT_EQ(run("-r -n", &err), 1);
    EXPECT_THAT(err, HasSubstr("Invalid command line switch:\r\nn\n"));
    EXPECT_EQ(run("nosuch.eml", &err), 1);
    EXPECT_THAT(err, HasSubstr("Invalid command line parameter:\r\nnosuch.eml\n"));
    // The four runs share one home, so the later modes meet what /install left there, and
    // /uninstall comes last.
    for (const char* mode : {"/install", "/hideicons", "/showicons", "/uninstall"}) {
        EXPECT_EQ(run(mode, &err), 0) << mode;
        // Success also means silence on standard error, so a warning about the absent display
        // would fail here.
        EXPECT_EQ(err, "") << mode;
    }
    fs::remove_all(w);
}

} // namespace
