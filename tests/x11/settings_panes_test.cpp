// The main window's Curses pane on a real display, as a user reaches it:
// a click on the "Curses" branch shows the pane with the curse list, and a
// curse typed into the list is the setting client.dat keeps.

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

} // namespace

#endif // SETTINGS_PANES_PROGRAM
