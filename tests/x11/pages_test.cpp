// The tabbed pages on a real display, used with xdotool as a user would:
// clicking a tab of the two-row drawer opens its folder, Ctrl+digit opens
// another, a held scroll button scrolls the bar drawer's captions, a click
// on a bar caption slides its page in, and clicking an item bar's button
// opens its item.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class PagesTest : public x11_test::LogProgramTest {
protected:
    bool has_line(const std::string& wanted)
    {
        for (const std::string& line : x11_test::lines_of(log))
            if (line == wanted)
                return true;
        return false;
    }
    bool has_prefix(const std::string& prefix)
    {
        for (const std::string& line : x11_test::lines_of(log))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(PagesTest, ClicksKeysAndTheSlide)
{
    x11_test::WindowProgram p({PAGES_PROGRAM, log.c_str()}, "^Korvex pages test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::map<std::string, std::pair<int, int>> place = places();
    EXPECT_TRUE(has_line("drawer-rows 2")) << "six tabs in half the window take two rows";
    EXPECT_TRUE(has_line("bar-overflow 1")) << "eight captions overflow the bar";
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // A click on the fourth tab opens it.
    ASSERT_EQ(place.count("drawer-3"), 1u);
    const auto [dx, dy] = place["drawer-3"];
    move_to(dx, dy);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("drawer 0 3"); })) << "the click opened folder 4";

    // Ctrl+2 opens the second folder.
    x11_test::keys({"ctrl+2"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("drawer 3 1"); })) << "Ctrl+2 opened folder 2";

    // A click on the bar's second caption slides its page in.
    const auto [bx, by] = place["bar-1"];
    move_to(bx, by);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("bar 0 1"); })) << "the click opened the bar's folder 2";
    // The slide's steps follow the change, each on a later turn.
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("slide"); })) << "the pages slid";

    // Holding the bar's right scroll button scrolls its captions.
    const auto [rx, ry] = place["bar-right"];
    move_to(rx, ry);
    run_tool({"xdotool", "mousedown", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_prefix("scroll "); })) << "the captions scrolled";
    run_tool({"xdotool", "mouseup", "1"});

    // A click on the item bar's third button opens its item.
    const auto [ix, iy] = place["item-2"];
    move_to(ix, iy);
    run_tool({"xdotool", "click", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("item 0 2"); })) << "the button opened its item";
    dump_log_on_failure();
}

} // namespace
