// Scrollbars, a slider and a splitter on a real display, used with xdotool
// as a user would: dragging the thumb moves the value, holding the arrow
// repeats, the wheel moves the slider a notch, and dragging the splitter
// lays the window's panes out again.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class ControlsScrollTest : public x11_test::LogProgramTest {
protected:
    // The last value a line "<tag> N" gave, -1 without one.
    int last_value(const std::string& tag)
    {
        int v = -1;
        for (const std::string& line : x11_test::lines_of(log)) {
            std::istringstream in(line);
            std::string word;
            int n = 0;
            if (in >> word >> n && word == tag)
                v = n;
        }
        return v;
    }
    // The last "layout L R" line's two widths.
    std::pair<int, int> last_layout()
    {
        std::pair<int, int> out{-1, -1};
        for (const std::string& line : x11_test::lines_of(log)) {
            std::istringstream in(line);
            std::string word;
            int l = 0, r = 0;
            if (in >> word >> l >> r && word == "layout")
                out = {l, r};
        }
        return out;
    }
};

TEST_F(ControlsScrollTest, ThumbArrowWheelAndSplitter)
{
    x11_test::WindowProgram p({CONTROLS_SCROLL_PROGRAM, log.c_str()}, "^Korvex scroll test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 4u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // The thumb dragged down by 60 pixels moves the value forward.
    const auto [tx, ty] = place["thumb"];
    move_to(tx, ty);
    run_tool({"xdotool", "mousedown", "1"});
    move_to(tx, ty + 30);
    move_to(tx, ty + 60);
    EXPECT_TRUE(x11_test::wait_until([&] { return last_value("v") > 10; })) << "the drag moved the value";
    size_t from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "mouseup", "1"});
    // Every move of the drag handled before its release: the value it
    // ended at, not one still on its way.
    ASSERT_TRUE(wait_line_is(from, "released 0")) << "the window handled the release";
    const int after_drag = last_value("v");

    // Holding the forward arrow repeats its line until it is let go.
    const auto [ax, ay] = place["arrow"];
    move_to(ax, ay);
    run_tool({"xdotool", "mousedown", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_value("v") >= after_drag + 3; })) << "held: more than one line";
    run_tool({"xdotool", "mouseup", "1"});

    // A wheel notch on the slider moves it one notch.
    const auto [sx, sy] = place["slider"];
    move_to(sx, sy);
    run_tool({"xdotool", "click", "5"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_value("h") == 20; })) << "one notch of 0..100 with 4 notches";

    // Dragging the splitter to the right widens the left pane.
    const std::pair<int, int> before = last_layout();
    ASSERT_GT(before.first, 0);
    const auto [px, py] = place["splitter"];
    move_to(px, py);
    run_tool({"xdotool", "mousedown", "1"});
    move_to(px + 20, py);
    move_to(px + 50, py);
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::pair<int, int> now = last_layout();
        return now.first > before.first + 30 && now.second < before.second - 30;
    })) << "the layout re-flowed the panes";
    dump_log_on_failure();
}

} // namespace
