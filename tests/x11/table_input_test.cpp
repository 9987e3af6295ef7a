// A table on a real display, used with xdotool as a user would: a click
// makes a cell current, Shift+click selects the rows between, the arrow keys
// and Tab walk the cells and wrap into the next row. Each input waits for
// the change it causes before the next is sent.

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class TableInputTest : public x11_test::LogProgramTest {};

TEST_F(TableInputTest, ClickShiftClickArrowsAndTab)
{
    x11_test::WindowProgram p({TABLE_INPUT_PROGRAM, log.c_str()}, "^Korvex table input test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 6u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    input_release_all();

    size_t seen = x11_test::lines_of(log).size();
    auto then = [&](const std::string& wanted) {
        const bool ok = wait_line_is(seen, wanted);
        seen = x11_test::lines_of(log).size();
        return ok;
    };

    const auto [ax, ay] = place["cell-1-0"];
    move_to(ax, ay);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(then("current 1 0")) << "a click makes the cell current";

    const auto [bx, by] = place["cell-4-0"];
    move_to(bx, by);
    run_tool({"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"});
    ASSERT_TRUE(wait_line_is(seen, "selected 1 2 3 4")) << "Shift+click selects from the current row";
    seen = x11_test::lines_of(log).size();

    struct Step {
        const char* key;
        const char* current;
    } const steps[] = {
        {"Down", "current 2 0"},  {"Right", "current 2 1"},   {"Tab", "current 2 2"},
        {"Tab", "current 3 0"},   {"shift+Tab", "current 2 2"}, {"Up", "current 1 2"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        run_tool({"xdotool", "key", s.key});
        ASSERT_TRUE(then(s.current));
    }
    dump_log_on_failure();
}

} // namespace
