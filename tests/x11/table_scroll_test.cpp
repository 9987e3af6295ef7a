// Tables on a real display, used with xdotool as a user would: the wheel
// and a press on the scrollbar's track scroll a table of 10,000 rows, a
// click on a column's header moves its sort state, and dragging the grip
// after a column widens it.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class TableScrollTest : public x11_test::LogProgramTest {
protected:
    // The last value a line "<tag> V ..." gave, -1 without one.
    int last_number(const std::string& tag, int field = 0)
    {
        int v = -1;
        for (const std::string& line : x11_test::lines_of(log)) {
            std::istringstream in(line);
            std::string word;
            int value = -1;
            if (!(in >> word) || word != tag)
                continue;
            for (int i = 0; i <= field && in >> value; ++i) {
            }
            v = value;
        }
        return v;
    }
};

TEST_F(TableScrollTest, WheelScrollbarHeaderAndGrip)
{
    x11_test::WindowProgram p({TABLE_SCROLL_PROGRAM, log.c_str()}, "^Korvex table test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 4u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // Three wheel notches down scroll the rows; one back up.
    const auto [rx, ry] = place["rows"];
    move_to(rx, ry);
    // Each notch is awaited before the next: reading the top row while
    // notches are still on their way would compare against a position the
    // table then leaves.
    const auto notch = [&](const char* button) {
        const size_t before = count_tagged("top");
        run_tool({"xdotool", "click", button});
        return x11_test::wait_until([&] { return count_tagged("top") > before; });
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(notch("5")) << "notch " << i << " scrolled";
    const int down = last_number("top");
    EXPECT_GE(down, 3) << "scrolled down";
    EXPECT_TRUE(notch("4")) << "the notch back scrolled";
    EXPECT_GE(last_number("top"), 0);
    EXPECT_LT(last_number("top"), down) << "scrolled back";

    // A press on the scrollbar's track below the thumb pages down.
    const int before_page = last_number("top");
    const auto [px, py] = place["page"];
    move_to(px, py);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("top") > before_page + 5; }))
        << "paged from " << before_page << " to " << last_number("top");

    // The header: ascending, then descending.
    const auto [hx, hy] = place["header"];
    move_to(hx, hy);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("header") == 0; }));
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("sort", 1) == 1; })) << "ascending";
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("sort", 1) == 0; })) << "descending";
    EXPECT_EQ(last_number("sort", 0), 0);

    // The grip: pressed, dragged 60 pixels right, released.
    const int width = last_number("width");
    const auto [gx, gy] = place["grip"];
    move_to(gx, gy);
    run_tool({"xdotool", "mousedown", "1"});
    move_to(gx + 30, gy);
    move_to(gx + 60, gy);
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return last_number("width") == width + 60; }))
        << "width " << width << " became " << last_number("width");
    EXPECT_EQ(last_number("header"), 0) << "the drag was no header click";
    dump_log_on_failure();
}

} // namespace
