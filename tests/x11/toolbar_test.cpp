// A docked toolbar on a real display, driven with xdotool: the pointer
// resting on a button brings its balloon up, a click issues the button's
// command to the owner window, and Ctrl+wheel makes the toolbar larger,
// which the owner's next fit shows as a thicker toolbar.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ToolbarTest : public x11_test::LogProgramTest {
protected:
    // The last "thickness N", -1 without one.
    int last_thickness()
    {
        int v = -1;
        for (const std::string& line : x11_test::lines_of(log)) {
            int n = 0;
            if (std::sscanf(line.c_str(), "thickness %d", &n) == 1)
                v = n;
        }
        return v;
    }
    bool has_line(const std::string& wanted)
    {
        for (const std::string& line : x11_test::lines_of(log))
            if (line == wanted)
                return true;
        return false;
    }
};

TEST_F(ToolbarTest, HoverClickAndCtrlWheel)
{
    x11_test::WindowProgram p({TOOLBAR_PROGRAM, log.c_str()}, "^Korvex toolbar test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return has_line("ready"); }));
    auto place = places();
    ASSERT_EQ(place.count("open"), 1u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("active") == "1"; })) << "the window became active";
    const auto [x, y] = place["open"];
    // A balloon is offered as the pointer comes onto the button of the
    // active window (the program says "ready" once the toolbar is on the
    // screen): the pointer starts off the window, where an earlier test may
    // have left it over the button, and the toolbar must have seen it go.
    x11_test::move_to(5, 5);
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("hot") == "-1"; })) << "no button is hot";
    x11_test::move_to(x - 3, y);
    x11_test::move_to(x, y);
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("balloon up"); })) << "the button's balloon came up";

    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("command 500"); })) << "the click reached the owner";

    const int before = last_thickness();
    ASSERT_GT(before, 0);
    // Button 5 turns the wheel toward the user: a larger toolbar.
    run_tool({"xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_thickness() > before; })) << "Ctrl+wheel enlarged it";
    dump_log_on_failure();
}

} // namespace
