// Lists on a real display, used with xdotool as a user would: the wheel
// scrolls a list of 10,000 entries, a click selects the row under the
// pointer, a click in the check list toggles the row's check, and a click
// on an empty list changes nothing.

#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class ListScrollTest : public x11_test::LogProgramTest {
protected:
    // The last value a line "<tag> V" gave, "" without one.
    std::string last(const std::string& tag)
    {
        std::string v;
        for (const std::string& line : x11_test::lines_of(log)) {
            std::istringstream in(line);
            std::string word, value;
            if (in >> word >> value && word == tag)
                v = value;
        }
        return v;
    }
    int last_number(const std::string& tag)
    {
        const std::string v = last(tag);
        return v.empty() ? -1 : std::stoi(v);
    }
};

TEST_F(ListScrollTest, WheelClicksAndChecks)
{
    x11_test::WindowProgram p({LIST_SCROLL_PROGRAM, log.c_str()}, "^Korvex list test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 3u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // Three wheel notches down scroll the long list; one back up.
    const auto [rx, ry] = place["rows"];
    move_to(rx, ry);
    // Each notch is awaited before the next: the list reports one new top
    // row a notch, and reading the top row while notches are still on
    // their way would compare against a position the list then leaves.
    const auto notch = [&](const char* button) {
        const size_t before = count_tagged("first");
        run_tool({"xdotool", "click", button});
        return x11_test::wait_until([&] { return count_tagged("first") > before; });
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(notch("5")) << "notch " << i << " scrolled";
    const int down = last_number("first");
    EXPECT_GE(down, 3) << "scrolled down";
    EXPECT_TRUE(notch("4")) << "the notch back scrolled";
    EXPECT_GE(last_number("first"), 0);
    EXPECT_LT(last_number("first"), down) << "scrolled back";

    // A click selects the row under the pointer: row 5 of the view.
    const int top = last_number("first");
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("selected") == top + 5; }))
        << "selected " << last_number("selected") << " with the top row " << top;

    // The check list's second row: checked, then unchecked again.
    const auto [cx, cy] = place["check"];
    move_to(cx, cy);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last("checked") == "11100"; })) << last("checked");
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last("checked") == "10100"; })) << last("checked");

    // The empty list takes a click and a wheel notch without a change.
    const auto [ex, ey] = place["empty"];
    move_to(ex, ey);
    run_tool({"xdotool", "click", "1"});
    run_tool({"xdotool", "click", "5"});
    move_to(cx, cy);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last("checked") == "11100"; })) << "still answering";
    EXPECT_EQ(last_number("selected"), top + 5);
    dump_log_on_failure();
}

} // namespace
