// A framework window with three test controls on a real display, used
// with xdotool as a user would: the hover, a click, the wheel, Tab,
// Shift+Tab and Enter reach the control they are meant for.

#include <X11/Xlib.h>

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

class WindowControlsTest : public x11_test::LogProgramTest {
protected:
    // Waits until a line after the first `from` is the one expected.
    bool log_gets(size_t from, const std::string& expected) { return wait_line_is(from, expected); }
};

TEST_F(WindowControlsTest, PointerAndKeysReachTheirControls)
{
    // The pointer starts outside where the window will be, wherever an
    // earlier test left it, so that the move onto a control is an entry
    // (a window mapped under the pointer has its control entered at once).
    run_tool({"xdotool", "mousemove", "--sync", "0", "0"});
    x11_test::WindowProgram p({WINDOW_CONTROLS_PROGRAM, log.c_str()}, "^Korvex controls test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_gets(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 3u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id));

    size_t from = x11_test::lines_of(log).size();
    x11_test::move_to(place["b"].first, place["b"].second);
    EXPECT_TRUE(log_gets(from, "b enter")) << "the hover reaches the control under the pointer";

    from = x11_test::lines_of(log).size();
    run_tool({"xdotool", "click", "5"});
    EXPECT_TRUE(log_gets(from, "b wheel"));

    from = x11_test::lines_of(log).size();
    x11_test::move_to(place["a"].first, place["a"].second);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(log_gets(from, "a down"));
    EXPECT_TRUE(log_gets(from, "a click"));

    struct Row {
        const char* keys;
        const char* line;
    };
    // Nothing has the focus yet: Tab takes the first control.
    const Row rows[] = {{"Tab", "a focus"}, {"Tab", "b focus"}, {"Tab", "d focus"}, {"Tab", "a focus"},
                        {"shift+Tab", "d focus"}, {"Return", "d press"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.keys);
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", r.keys});
        EXPECT_TRUE(log_gets(from, r.line));
    }
    dump_log_on_failure();
}

} // namespace
