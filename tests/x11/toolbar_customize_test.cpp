// The Customize Toolbar window on a real display, driven with xdotool as a
// user would: the toolbar's context menu opens it, a click on a Visible
// box hides the button on the toolbar behind the window at once, and
// Cancel puts the toolbar back as it was. Each step waits for the state
// the program logs.

#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class ToolbarCustomizeTest : public x11_test::LogProgramTest {
protected:
    bool wait_shown(const std::string& names)
    {
        return x11_test::wait_until([&] { return last_state("toolbar") == "shown=" + names; });
    }
    void click_at(std::pair<int, int> p, const char* button = "1")
    {
        move_to(p.first, p.second);
        run_tool({"xdotool", "click", button});
    }
    // Opens the window from the toolbar's context menu.
    void open_window(const std::string& id)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, id)) << "the window took the keyboard";
        const std::pair<int, int> bar = places()["bar"];
        click_at(bar, "3");
        ASSERT_TRUE(wait_count("menu opened", 1)) << "the context menu opened";
        // The menu opens right of and below the click: its first option,
        // "Customize toolbar", lies just under the pointer, once the menu
        // window is on the screen (the program says it opened before its
        // display thread maps it).
        const std::pair<int, int> first(bar.first + 12, bar.second + 6);
        const ::Window main = ::Window(std::stoul(id));
        ASSERT_TRUE(x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, first.first, first.second);
            return top != 0 && top != main;
        })) << "the menu is on the screen";
        move_to(first.first, first.second);
        ASSERT_TRUE(wait_count("hot 11367", 1)) << "\"Customize toolbar\" comes first";
        // A menu still sliding open takes no choice (and its first option
        // may be hot from the start): the pointer goes to the last option
        // and back, each awaited as the hot one, before the click in the
        // middle of the option chooses it.
        std::map<std::string, std::pair<int, int>> place = places();
        ASSERT_EQ(place.count("c11367"), 1u);
        ASSERT_EQ(place.count("c11417"), 1u);
        move_to(place["c11417"].first, place["c11417"].second);
        ASSERT_TRUE(wait_count("hot 11417", 1)) << "the menu follows the pointer";
        const int before = count_of("hot 11367");
        move_to(place["c11367"].first, place["c11367"].second);
        ASSERT_TRUE(wait_count("hot 11367", before + 1));
        run_tool({"xdotool", "click", "1"});
        ASSERT_TRUE(wait_count("customize open", 1)) << "the Customize Toolbar window came up";
        // Painted, and mapped by the display thread, before it is clicked.
        const std::pair<int, int> cancel = places()["cancel"];
        ASSERT_TRUE(x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, cancel.first, cancel.second);
            return top != 0 && top != main;
        })) << "the Customize Toolbar window is on the screen";
    }
};

TEST_F(ToolbarCustomizeTest, OpenedFromTheContextMenuCancelLeavesTheToolbar)
{
    x11_test::WindowProgram p({TOOLBAR_CUSTOMIZE_PROGRAM, log.c_str()}, "^Korvex toolbar customize test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(wait_shown("OpenNewDeleteSearch"));
    open_window(p.id);
    if (HasFatalFailure())
        return dump_log_on_failure();
    EXPECT_TRUE(wait_shown("OpenNewDeleteSearch")) << "opening changes nothing";
    click_at(places()["cancel"]);
    EXPECT_TRUE(wait_count("customize closed", 1)) << "Cancel closed the window";
    EXPECT_TRUE(wait_shown("OpenNewDeleteSearch"));
    dump_log_on_failure();
}

// A click on a Visible box hides the item in the toolbar at once; Cancel
// brings it back.
TEST_F(ToolbarCustomizeTest, UncheckingVisibleHidesAtOnceCancelBringsItBack)
{
    x11_test::WindowProgram p({TOOLBAR_CUSTOMIZE_PROGRAM, log.c_str()}, "^Korvex toolbar customize test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    open_window(p.id);
    if (HasFatalFailure())
        return dump_log_on_failure();
    click_at(places()["visible0"]);
    EXPECT_TRUE(wait_shown("NewDeleteSearch")) << "the Open button went from the toolbar at once";
    click_at(places()["cancel"]);
    EXPECT_TRUE(wait_count("customize closed", 1));
    EXPECT_TRUE(wait_shown("OpenNewDeleteSearch")) << "Cancel brought it back";
    dump_log_on_failure();
}

} // namespace
