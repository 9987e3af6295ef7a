// The pie chart on a real display, hovered with xdotool as a user would:
// the pointer on the first legend row makes that slice hot and pops it out
// along its middle (up, for the thin first slice) on the
// window's tick; moving off the rows slides it back to where it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class PieChartDisplayTest : public x11_test::LogProgramTest {
protected:
    void pie_move(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
    }
};

TEST_F(PieChartDisplayTest, HoveredLegendPopsItsSliceOut)
{
    x11_test::WindowProgram p({PIE_CHART_PROGRAM, log.c_str()}, "^Korvex pie chart test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto at = places();
    ASSERT_EQ(at.count("row0"), 1u);
    ASSERT_EQ(at.count("away"), 1u);
    const size_t from = x11_test::lines_of(log).size();
    pie_move(at["row0"].first, at["row0"].second);
    ASSERT_TRUE(wait_line_is(from, "hot 0")) << (dump_log_on_failure(), "");
    // The slice moves out on the tick, upward.
    std::string out;
    ASSERT_TRUE(wait_line(
        from,
        [](const std::string& l) {
            std::istringstream in(l);
            std::string tag;
            int n, dx, dy;
            return (in >> tag >> n >> dx >> dy) && tag == "offset" && dx >= 0 && dy < -2;
        },
        &out))
        << (dump_log_on_failure(), "");
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
        run_tool({"import", "-window", "root", (std::string(dir) + "/pie_chart.png").c_str()});
    const size_t off = x11_test::lines_of(log).size();
    pie_move(at["away"].first, at["away"].second);
    ASSERT_TRUE(wait_line_is(off, "hot -1")) << (dump_log_on_failure(), "");
    EXPECT_TRUE(wait_line_is(off, "offset 0 0 0")) << (dump_log_on_failure(), "");
}

} // namespace
