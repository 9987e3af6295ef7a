// The main window's settings panes on a real display, as a user reaches
// them: a click on the "Curses" branch shows the pane with the curse list,
// and a curse typed into the list is the setting client.dat keeps; the
// "Settings" drawer's folders opened one by one, two of its fields typed
// into, "Check for spam" unchecked greying the penalty rows, the tester's
// message put back by "Load Default" and the script tried on it with "Test
// Script".

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// Built with the client's library only.
#ifdef SETTINGS_PANES_PROGRAM

namespace {

using x11_test::move_to;
using x11_test::run_tool;

// A new user's folders for the program, in the test's temp folder.
class SettingsPanesDisplayTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        const std::string root(folder);
        for (const char* d : {"/data", "/config", "/run"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        // The single-instance lock: the test's own runtime folder.
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        x11_test::LogProgramTest::TearDown();
    }
};

TEST_F(SettingsPanesDisplayTest, CursesBranchShowsTheListAndAnEditReachesTheSetting)
{
    x11_test::WindowProgram p({SETTINGS_PANES_PROGRAM, log.c_str()}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(wait_line_is(0, "setting free money|act now"));
    // Clicks and keys once the server shows the window with the keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    ASSERT_EQ(places().count("curses"), 1u);

    // The branch chosen with the pointer (at its latest place): the pane
    // shows the list.
    const auto [bx, by] = places()["curses"];
    move_to(bx, by);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(0, "pane curses free money|act now")) << "the Curses pane did not show";

    // A curse typed at the end of the list.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("list") == 1; }));
    const auto [lx, ly] = places()["list"];
    move_to(lx, ly);
    run_tool({"xdotool", "click", "1"});
    x11_test::keys({"ctrl+End"});
    run_tool({"xdotool", "key", "Return"});
    run_tool({"xdotool", "type", "--delay", "30", "casino"});
    EXPECT_TRUE(wait_line_is(0, "pane curses free money|act now|casino"));
    EXPECT_TRUE(wait_line_is(0, "setting free money|act now|casino"));
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(SettingsPanesDisplayTest, SettingsPagesWalkedAsANewUserWould)
{
    x11_test::WindowProgram p({SETTINGS_PANES_PROGRAM, log.c_str()}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    const auto mark = [&] { return x11_test::lines_of(log).size(); };
    const auto click = [&](const std::string& tag) {
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count(tag) == 1; })) << "no place for " << tag;
        const auto [x, y] = places()[tag];
        move_to(x, y);
        run_tool({"xdotool", "click", "1"});
    };

    // "Settings" shows the drawer on its first folder; each folder opens.
    size_t from = mark();
    click("settings");
    ASSERT_TRUE(wait_line_is(from, "folder 0")) << "the drawer did not show";
    for (int i : {1, 2, 3, 4, 5, 2}) {
        from = mark();
        click("folder-" + std::to_string(i));
        ASSERT_TRUE(wait_line_is(from, "folder " + std::to_string(i))) << "folder " << i << " did not open";
    }

    // "Mark as read:" takes "(on leave)" and "Date format:" a pattern of
    // the user's, both typed over the field's text (selected with
    // Shift+Home, which the field takes as it comes, ahead of the typing).
    click("markasread");
    x11_test::keys({"End", "shift+Home"});
    run_tool({"xdotool", "type", "--delay", "30", "(on leave)"});
    EXPECT_TRUE(wait_line_is(0, "setting MarkAsRead (on leave)"));
    click("dateformat");
    x11_test::keys({"End", "shift+Home"});
    run_tool({"xdotool", "type", "--delay", "30", "yyyy-MM-dd"});
    EXPECT_TRUE(wait_line_is(0, "setting FormatDate yyyy-MM-dd"));

    // Unchecking "Check for spam" greys the penalty rows.
    from = mark();
    click("spam");
    ASSERT_TRUE(wait_line_is(from, "spam rows 1")) << "the Spam pane did not show";
    from = mark();
    click("checkspam");
    EXPECT_TRUE(wait_line_is(from, "spam rows 0")) << "the penalty rows stayed enabled";

    // The tester's message typed into, then put back by "Load Default".
    from = mark();
    click("test");
    ASSERT_TRUE(wait_line_is(from, "tester default 1")) << "the tester did not show its sample message";
    click("tester");
    x11_test::keys({"ctrl+End"});
    run_tool({"xdotool", "type", "--delay", "30", "x"});
    ASSERT_TRUE(wait_line_is(from, "tester default 0"));
    from = mark();
    click("loaddefault");
    EXPECT_TRUE(wait_line_is(from, "tester default 1")) << "Load Default left the message as typed";

    // "Test Script" runs the script on it and shows the variables' table.
    click("testscript");
    const auto table_window = [] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Test Incoming Script$"});
    };
    std::string table;
    ASSERT_TRUE(x11_test::wait_until([&] { return !(table = table_window()).empty(); }))
        << "the result table did not show";
    ASSERT_TRUE(x11_test::focus_wait(observer, table));
    x11_test::keys({"Escape"});
    EXPECT_TRUE(x11_test::wait_until([&] { return table_window().empty(); })) << "the result table stayed open";
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // SETTINGS_PANES_PROGRAM
