// The table's column tools on a real display, as a user drives them with
// xdotool over a table of 10,000 rows: F5 opens "Set Entire Column",
// Shift+Tab and Down choose "Fill with sequential numbers" and Enter
// numbers the column from 1 to 10000; F6 opens "Trim Whitespace", Enter trims every cell and the
// report box is closed with Enter. With OSTREL_SCREENSHOT_DIR set, both
// dialogs, the report and the changed table are left there at 96 and at
// 144 dots per inch to be looked at.

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class TableColumnTools : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    void screenshot(const std::string& id, const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    // The window named exactly title, once it has the keyboard; "" when it
    // did not come.
    std::string window_focused(const std::string& title)
    {
        const std::string pattern = "^" + title + "$";
        const std::string found =
            run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", pattern.c_str()});
        const std::string id = found.substr(0, found.find_first_of("\r\n "));
        if (id.empty() || !x11_test::focus_wait(observer, id))
            return "";
        return id;
    }
    // The text after "<tag> " of the first line so tagged from line from on.
    std::string line_after(size_t from, const std::string& tag)
    {
        std::string out;
        x11_test::wait_until([&] {
            const auto lines = lines_of(log);
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].rfind(tag + " ", 0) == 0) {
                    out = lines[i].substr(tag.size() + 1);
                    return true;
                }
            return false;
        });
        return out;
    }
    void both_tools(const std::string& dpi)
    {
        x11_test::WindowProgram p({TABLE_COLUMN_TOOLS_PROGRAM, log.c_str()}, "^Korvex table column tools test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

        // Set Entire Column: numbers from 1 over all cells.
        size_t from = lines_of(log).size();
        run_tool({"xdotool", "key", "F5"});
        ASSERT_TRUE(wait_line_is(from, "prompt Set Entire Column"));
        const std::string fill = window_focused("Set Entire Column");
        ASSERT_FALSE(fill.empty()) << "the dialog did not take the keyboard";
        screenshot(fill, "set-entire-column-" + dpi + ".png");
        // From the text field back to its radio button, and down to the
        // next one of the group.
        x11_test::keys({"shift+Tab"});
        run_tool({"xdotool", "key", "Down"});
        screenshot(fill, "set-entire-column-numbers-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        EXPECT_EQ(line_after(from, "done"), "fill first=1 last=10000");
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard back";

        // Trim Whitespace with the choices it starts from.
        from = lines_of(log).size();
        run_tool({"xdotool", "key", "F6"});
        ASSERT_TRUE(wait_line_is(from, "prompt Trim Whitespace"));
        const std::string trim = window_focused("Trim Whitespace");
        ASSERT_FALSE(trim.empty()) << "the dialog did not take the keyboard";
        screenshot(trim, "trim-whitespace-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        const std::string report = window_focused("Trim Column Whitespace");
        ASSERT_FALSE(report.empty()) << "the report did not come";
        screenshot(report, "trim-report-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        EXPECT_EQ(line_after(from, "done"), "trim first=item 0 last=item 9999");
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id));
        screenshot(p.id, "table-after-tools-" + dpi + ".png");
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(TableColumnTools, NumbersAndTrimOnTenThousandRows) { both_tools("96dpi"); }

TEST_F(TableColumnTools, NumbersAndTrimAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    both_tools("144dpi");
}

} // namespace
