// The display controls on a real display, driven with xdotool: the wheel
// over a group too small for its items scrolls them, and a key makes a
// group slide its items in until they rest at its top.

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

using x11_test::run_tool;

class DisplayControlsTest : public x11_test::LogProgramTest {
protected:
    // The first line after `from` that begins with the prefix, or "".
    std::string line_after(size_t from, const std::string& prefix)
    {
        std::string found;
        wait_line(from, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, &found);
        return found;
    }
};

TEST_F(DisplayControlsTest, AGroupScrollsUnderTheWheelAndAnotherSlidesOpen)
{
    x11_test::WindowProgram p({DISPLAY_CONTROLS_PROGRAM, log.c_str()}, "^Korvex display controls$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_FALSE(line_after(0, "ready").empty());
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.count("folders"), 1u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    size_t from = x11_test::lines_of(log).size();
    x11_test::move_to(place["folders"].first, place["folders"].second);
    run_tool({"xdotool", "click", "5"});
    // A notch is a line: a tenth of the group's inside.
    const std::string down = line_after(from, "scrolled");
    ASSERT_EQ(down.rfind("scrolled ", 0), 0u) << "one notch down scrolls the items up";
    const int offset = std::atoi(down.c_str() + 9);
    EXPECT_GT(offset, 5);
    EXPECT_LT(offset, 60);
    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "click", "4"});
    EXPECT_EQ(line_after(from, "scrolled"), "scrolled 0");

    // The window has the keyboard (awaited above): one press slides.
    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "key", "o"});
    EXPECT_EQ(line_after(from, "slid"), "slid 0") << "the slide ends with the items at the top";

    dump_log_on_failure();
}

} // namespace
