// The table's context menu on a real display, tried with xdotool as a new
// user would in a table of 10,000 rows: a right click on the "From" header
// opens the column's menu, "Sort descending" sorts the rows by it, and a
// right click on a cell opens the row menu; right-clicked again at once,
// its "Statistics" opens the statistics window. With OSTREL_SCREENSHOT_DIR
// set, screenshots of both menus and of the window at 96 and at 144 dots
// per inch are left there to be looked at.

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class TableMenuTest : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name, bool whole = false)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        if (whole)
            run_tool({"import", "-window", "root", file.c_str()});
        else
            run_tool({"import", "-window", "root", "-crop", "1000x800+0+0", file.c_str()});
    }
    void right_click_at(const std::pair<int, int>& at)
    {
        const std::string x = std::to_string(at.first);
        const std::string y = std::to_string(at.second);
        // A step beside the point first: the pointer comes onto it as a
        // user's does, also after a menu closed under it.
        const std::string near_x = std::to_string(at.first + 6);
        run_tool({"xdotool", "mousemove", "--sync", near_x.c_str(), y.c_str()});
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "3"});
    }
    void run_case(const std::string& dpi)
    {
        x11_test::WindowProgram p({TABLE_MENU_PROGRAM, log.c_str()}, "^Korvex table menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        input_release_all();
        const auto at = places();
        ASSERT_EQ(at.count("header-1"), 1u);
        ASSERT_EQ(at.count("cell"), 1u);

        // The header's menu: the sort entries first.
        size_t from = x11_test::lines_of(log).size();
        right_click_at(at.at("header-1"));
        ASSERT_TRUE(wait_line_is(from, "opened Sort ascending")) << "the column's menu did not open";
        screenshot("table-header-menu-" + dpi + ".png");
        run_tool({"xdotool", "key", "Home", "Down", "Return"});
        ASSERT_TRUE(wait_line_is(from, "sorted 1 down dee@example.org")) << "Sort descending did not sort";

        // A cell's menu: the row entries first.
        from = x11_test::lines_of(log).size();
        right_click_at(at.at("cell"));
        ASSERT_TRUE(wait_line_is(from, "opened Add row")) << "the row menu did not open";
        screenshot("table-cell-menu-" + dpi + ".png");
        run_tool({"xdotool", "key", "Escape"});
        ASSERT_TRUE(wait_line_is(from, "closed"));

        // "Statistics", the tenth entry of the cell's menu, opens the
        // "Table Statistics" window; Alt+F4 closes it again.
        // The same cell again at once: a new click, not a double click
        // with the one that opened the closed menu.
        from = x11_test::lines_of(log).size();
        right_click_at(at.at("cell"));
        ASSERT_TRUE(wait_line_is(from, "opened Add row", std::chrono::seconds(5))) << "the second right click was lost";
        run_tool({"xdotool", "key", "Home", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                  "Return"});
        std::string stats;
        ASSERT_TRUE(x11_test::wait_until([&] {
            stats = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Table Statistics$"});
            stats = stats.substr(0, stats.find('\n'));
            return !stats.empty();
        })) << "no Table Statistics window";
        ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(stats)));
        screenshot("table-statistics-" + dpi + ".png", true);
        x11_test::keys({"alt+F4"});
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Table Statistics$"}).empty();
        })) << "the statistics window stayed";
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(TableMenuTest, HeaderSortAndCellMenu) { run_case("96dpi"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(TableMenuTest, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi");
}

} // namespace
