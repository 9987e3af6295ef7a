// System Tools headless: the tool table read, only the tools on PATH
// listed, a tool started with its arguments from a double click or OK,
// and the last tool started selected again.

#include "dialogs/interface/kx_system_tools.h"

#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

std::string system_tools_installed_path()
{
    std::string path(OSTREL_TESTS_SOURCE_DIR);
    path += "/../data/korvex/system_tools.txt";
    return path;
}

std::vector<std::string> system_tools_names_of(const std::vector<SystemTool>& tools)
{
    std::vector<std::string> out;
    for (const SystemTool& t : tools)
        out.push_back(t.name);
    return out;
}

TEST(SystemToolsTable, LinesReadAndBadOnesSkipped)
{
    // A line needs a name and a bare program name, separated by a tab; further tabs start
    // arguments. So the lines with an empty field, with no tab or with a slash in the program are
    // dropped, and the last line counts without its newline.
    const std::string text = "# a comment\r\n"
                             "\n"
                             "Calculator\tgnome-calculator\r\n"
                             "Volume Mixer\tpavucontrol\t--tab=1\t$(rm -rf ~)\n"
                             "No program\t\n"
                             "\tnameless\n"
                             "Path given\t/usr/bin/xterm\n"
                             "Relative path\tbin/xterm\n"
                             "Just a name\n"
                             "Last\tlast-tool";
    const std::vector<SystemTool> t = system_tools_parse(text);
    ASSERT_EQ(system_tools_names_of(t), (std::vector<std::string>{"Calculator", "Volume Mixer", "Last"}));
    // This line of the table ends in \r\n, so the check also shows that no carriage return is left
    // on the last field.
    EXPECT_EQ(t[0].program, "gnome-calculator");
    EXPECT_TRUE(t[0].arguments.empty());
    // Arguments stay as they are: no shell ever reads them.
    EXPECT_EQ(t[1].arguments, (std::vector<std::string>{"--tab=1", "$(rm -rf ~)"}));
    EXPECT_EQ(t[2].program, "last-tool");

    // The length 6 is given because a plain literal would end at the NUL, leaving "A\tb", which
    // has both a name and a program.
    EXPECT_TRUE(system_tools_parse(std::string("A\tb\0c\n", 6)).empty()) << "a NUL in the program";
    EXPECT_TRUE(system_tools_table_load("").empty());
    EXPECT_TRUE(system_tools_table_load(system_tools_installed_path() + ".missing").empty());
}

TEST(SystemToolsTable, InstalledTableNamesBarePrograms)
{
    const std::vector<SystemTool> t = system_tools_table_load(system_tools_installed_path());
    ASSERT_GE(t.size(), 40u);
    for (const SystemTool& tool : t) {
        EXPECT_EQ(tool.program.find('/'), std::string::npos) << tool.name;
        EXPECT_FALSE(tool.name.empty());
    }
}

TEST(SystemToolsTable, DamagedTablesKeepOnlyWholeTools)
{
    // The table is written out again from the parsed tools, so the text to be damaged starts with
    // good lines only.
    std::string table;
    for (const SystemTool& t : system_tools_table_load(system_tools_installed_path())) {
        table += t.name + "\t" + t.program;
        for (const std::string& a : t.arguments)
            table += "\t" + a;
        table += "\n";
    }
    // An empty table would make the modulo by its size below a division by zero.
    ASSERT_FALSE(table.empty());
    uint32_t seed = 12345;
    // The fixed seed repeats the same damage in each run, and unsigned overflow wraps by
    // definition. The damaging byte is taken from bit 16 up because the low bits of such a
    // generator repeat after a short cycle.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 2000; ++round) {
        std::string damaged = table;
        for (int i = 0; i < 8; ++i)
            damaged[next() % damaged.size()] = char(next() >> 16);
        // The new length lies between 0 and the full size, both possible, so a cut can fall inside
        // a field.
        damaged.resize(next() % (damaged.size() + 1));
        for (const SystemTool& t : system_tools_parse(damaged)) {
            ASSERT_FALSE(t.name.empty());
            ASSERT_FALSE(t.program.empty());
            ASSERT_EQ(t.program.find('/'), std::string::npos);
            ASSERT_EQ(t.name.find('\n'), std::string::npos);
        }
    }
}

// A folder of recording programs that stands alone on PATH while the
// keeper lives: each writes its name and arguments, one a line, to
// "<name>.record" beside it.
class SystemToolsRecorderPath {
public:
    explicit SystemToolsRecorderPath(const std::vector<std::string>& programs)
        : folder(test_world::temp_folder("system-tools-")), path_("PATH", folder)
    {
        // The record is written under another name and moved into place once complete, so a reader
        // that sees "<name>.record" sees all of it. mv has its full path because PATH holds
        // nothing but this folder, and mode 0700 makes the program executable.
        for (const std::string& p : programs)
            test_world::write_file(folder + "/" + p,
                                   "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"$0.tmp\" && "
                                   "/bin/mv \"$0.tmp\" \"$0.record\"\n",
                                   0700);
    }
    // What the program recorded, waiting for it to end its record; empty
    // when it never ran.
    std::string record(const std::string& program, bool wait = true) const
    {
        const std::string path = folder + "/" + program + ".record";
        // Up to 2000 waits of 5 ms, about 10 seconds; with wait false the file is looked for once.
        for (int i = 0; wait && i < 2000 && access(path.c_str(), F_OK) != 0; ++i)
            usleep(5000);
        if (access(path.c_str(), F_OK) != 0)
            return "";
        std::string text = test_world::read_all(path);
        // Reading a record removes it, so a later call reports a new start and not the old one.
        // ListsOnlyToolsOnPathAndStartsThem relies on this when it checks that Cancel started
        // nothing.
        unlink(path.c_str());
        return text;
    }
    // Must stay declared before path_: members are initialised in this order, and path_ is given
    // folder's value.
    std::string folder;

private:
    test_world::EnvSet path_;
};

class SystemToolsTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // The stored last tool is cleared next, since it decides which entry the window selects
        // when it opens.
        dialog_windows_install();
        (void)globals_ini_write_string("SystemTools", "LastTool", "");
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    // Shows the window over the test window with f while it runs.
    void show(const std::vector<SystemTool>& table, std::function<void(SystemToolsWindow&)> f)
    {
        g_on_shown = [f](WindowBase& win) {
            if (auto* s = dynamic_cast<SystemToolsWindow*>(&win))
                f(*s);
        };
        system_tools_show(&w, table);
        g_on_shown = nullptr;
    }
    static std::vector<std::string> listed(SystemToolsWindow& s) { return s.list->entry_texts_get(); }
    static std::string last_tool()
    {
        String s;
        (void)globals_ini_read_string("SystemTools", "LastTool", s);
        return narrow(s);
    }
};

TEST_F(SystemToolsTest, ListsOnlyToolsOnPathAndStartsThem)
{
    const std::vector<SystemTool> table = system_tools_table_load(system_tools_installed_path());
    SystemToolsRecorderPath bin({"gnome-calculator", "gucharmap", "gnome-screenshot"});
    // Named like a tool but not executable: not listed.
    test_world::write_file(bin.folder + "/baobab", "#!/bin/sh\n", 0600);
    // Relative and empty entries (the current folder) are passed over.
    test_world::EnvSet path("PATH", ".:" + bin.folder + "::");

    std::vector<std::string> shown;
    std::string selected, title;
    bool open_after_double_click = false;
    show(table, [&](SystemToolsWindow& s) {
        shown = listed(s);
        title = narrow(s.title);
        selected = s.list->selected_text_get();
        ASSERT_TRUE(s.list->select_by_text("Screenshot"));
        EXPECT_TRUE(s.list_changed(s.list, LIST_EVENT_DOUBLE_CLICK));
        EXPECT_EQ(bin.record("gnome-screenshot"), "gnome-screenshot\n--interactive\n");
        open_after_double_click = open(s);
        ASSERT_TRUE(s.list->select_by_text("Character Map"));
        s.command_post(FORM_COMMAND_OK);
    });
    EXPECT_EQ(title, "System Tools");
    EXPECT_EQ(shown, (std::vector<std::string>{"Calculator", "Character Map", "Screenshot"}));
    EXPECT_EQ(selected, "Calculator") << "no last tool: the first";
    EXPECT_TRUE(open_after_double_click);
    EXPECT_EQ(bin.record("gucharmap"), "gucharmap\n");
    // wait is false because a missing record is the expected result here, and waiting for it would
    // take the full ten seconds.
    EXPECT_EQ(bin.record("gnome-calculator", false), "") << "only what was asked for starts";
    // Screenshot was started first and Character Map second; the later start is the one kept.
    EXPECT_EQ(last_tool(), "Character Map");

    // The next showing selects the last tool started; Cancel starts none.
    show(table, [&](SystemToolsWindow& s) {
        selected = s.list->selected_text_get();
        s.command_post(FORM_COMMAND_CANCEL);
    });
    EXPECT_EQ(selected, "Character Map");
    EXPECT_EQ(bin.record("gucharmap", false), "");
}

TEST_F(SystemToolsTest, FirstAlternativeOnPathIsTheOneListed)
{
    // Lines that share a name are alternatives: the first whose program is on PATH gives the entry
    // its program and arguments. With no alternative on PATH the name is left out, as Terminal is
    // in the first half.
    const std::vector<SystemTool> table = system_tools_parse("Calculator\tkcalc\n"
                                                             "Calculator\tgnome-calculator\t--mode=basic\n"
                                                             "Terminal\txterm\n"
                                                             "Terminal\tkonsole\n");
    SystemToolsRecorderPath only_gnome({"gnome-calculator"});
    std::vector<SystemTool> found = system_tools_available(table);
    ASSERT_EQ(system_tools_names_of(found), (std::vector<std::string>{"Calculator"}));
    // The table has a bare program name; the tool found carries the full path.
    EXPECT_EQ(found[0].program, only_gnome.folder + "/gnome-calculator");
    EXPECT_EQ(found[0].arguments, (std::vector<std::string>{"--mode=basic"}));

    // PATH now names the second folder alone, so kcalc, earlier in the table, wins over
    // gnome-calculator, and Terminal falls to its second line because there is no xterm.
    SystemToolsRecorderPath both({"kcalc", "gnome-calculator", "konsole"});
    found = system_tools_available(table);
    ASSERT_EQ(system_tools_names_of(found), (std::vector<std::string>{"Calculator", "Terminal"}));
    EXPECT_EQ(found[0].program, both.folder + "/kcalc");
    EXPECT_EQ(found[1].program, both.folder + "/konsole");
}

TEST_F(SystemToolsTest, UnknownLastToolSelectsNothingAndStartsNothing)
{
    SystemToolsRecorderPath bin({"gnome-calculator"});
    (void)globals_ini_write_string("SystemTools", "LastTool", "Gone Tool");
    // Starts at 0 so that -1 below must come from the window. A stored name that is not listed
    // does not fall back to the first entry, as an empty one does.
    int selected = 0;
    show(system_tools_parse("Calculator\tgnome-calculator\n"), [&](SystemToolsWindow& s) {
        selected = s.list->selected_index_get();
        s.command_post(FORM_COMMAND_OK);
    });
    EXPECT_EQ(selected, -1);
    // The unmatched name does not survive in the setting either.
    EXPECT_EQ(last_tool(), "");
    EXPECT_EQ(bin.record("gnome-calculator", false), "");
}

TEST_F(SystemToolsTest, EmptyPathListsNothing)
{
    test_world::EnvSet path("PATH", "");
    // Starts at -1 so that 0 proves the window was shown and its list read.
    int count = -1;
    show(system_tools_table_load(system_tools_installed_path()), [&](SystemToolsWindow& s) {
        count = s.list->count();
        // OK with nothing listed starts nothing and keeps nothing.
        s.command_post(FORM_COMMAND_OK);
    });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(last_tool(), "");
}

} // namespace
} // namespace kx
