// The menu window on a real display, used with xdotool as a user would: a
// right click opens the context menu, the pointer resting on "More" opens
// its submenu, a click in the submenu chooses; Esc and a click outside
// close the menu with no choice.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class MenuWindowTest : public x11_test::LogProgramTest {
protected:
    void right_click_at(std::pair<int, int> p)
    {
        move_to(p.first, p.second);
        run_tool({"xdotool", "click", "3"});
    }
    // Waits until a menu window is on the screen at a row's point, over
    // the main window: the program writes the rows' places as the menu
    // lays them out, which its display thread maps a moment later.
    bool menu_shown(::Window main, std::pair<int, int> at)
    {
        return x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, at.first, at.second);
            return top != 0 && top != main;
        });
    }
};

TEST_F(MenuWindowTest, RightClickSubmenuByPointerChoiceByClickEscAndOutside)
{
    x11_test::WindowProgram p({MENU_WINDOW_PROGRAM, log.c_str()}, "^Korvex menu window test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    const std::pair<int, int> client = places()["client"];

    // A right click opens the menu, its first option hot.
    right_click_at(client);
    ASSERT_TRUE(wait_count("opened", 1)) << "the menu opened";
    ASSERT_TRUE(wait_count("hot 5001", 1));
    // The rows' places are logged as the menu paints them, which may come
    // after its first hot option.
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("c5004") == 1; })) << "the menu's rows";
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.count("c5003"), 1u);
    ASSERT_TRUE(menu_shown(p.xid(), place["c5003"])) << "the menu is on the screen";
    // The menu opens right of and below the click.
    EXPECT_GT(place["c5001"].first, client.first);
    EXPECT_GT(place["c5001"].second, client.second);

    // Resting on "More" opens its submenu; moving into it makes its
    // option hot; a click chooses it.
    move_to(place["c5003"].first, place["c5003"].second);
    ASSERT_TRUE(wait_count("hot 5003", 1));
    ASSERT_TRUE(x11_test::wait_until([&] { return places().count("c6002") == 1; })) << "the submenu's rows";
    place = places();
    EXPECT_GT(place["c6002"].first, place["c5003"].first) << "the submenu lies right of its row";
    ASSERT_TRUE(menu_shown(p.xid(), place["c6002"])) << "the submenu is on the screen";
    // Along the row first, then down into the submenu's second option.
    move_to(place["c6001"].first, place["c6001"].second);
    move_to(place["c6002"].first, place["c6002"].second);
    ASSERT_TRUE(wait_count("hot 6002", 1));
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_count("chosen 6002", 1)) << "the click chose the submenu's option";

    // Esc closes the menu with no choice.
    right_click_at(client);
    ASSERT_TRUE(wait_count("looping", 2));
    run_tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(wait_count("chosen none", 1)) << "Esc cancelled";

    // So does a click outside it; a click on the disabled option does not.
    const size_t from = x11_test::lines_of(log).size();
    right_click_at(client);
    ASSERT_TRUE(wait_count("opened", 3));
    // The rows' places as this menu gives them: the earlier menus' places
    // are in the log too.
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("place c5004 ", 0) == 0; }));
    place = places();
    ASSERT_TRUE(menu_shown(p.xid(), place["c5004"])) << "the menu is on the screen";
    move_to(place["c5004"].first, place["c5004"].second);
    run_tool({"xdotool", "click", "1"});
    move_to(client.first - 150, client.second - 100);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_count("chosen none", 2)) << "a click outside cancelled";
    EXPECT_EQ(count_of("chosen 5004"), 0);
    dump_log_on_failure();
}

} // namespace
