// A list's entry dragged onto a tree of another of our windows on a real
// display, through XDND, with xdotool's mouse and keys as a user's hand:
// a left-button drag copies the text over; Escape during the drag ends it
// with nothing delivered; a right-button drag opens the drop choice menu
// at the drop.

#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class ListDragTest : public x11_test::LogProgramTest {
protected:
    // The program up with both windows on the screen, and the places.
    void start(x11_test::WindowProgram& p)
    {
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        place = places();
        ASSERT_EQ(place.count("entry"), 1u);
        ASSERT_EQ(place.count("branch"), 1u);
        const std::string target = run_tool({"xdotool", "search", "--name", "^Korvex drag target$"});
        ASSERT_FALSE(target.empty()) << "the target window did not appear";
        ASSERT_TRUE(x11_test::wait_viewable(observer, ::Window(std::stoul(target))));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the source window took the keyboard";
    }
    // Presses the button on the entry and moves away from it, below the
    // last entry (a move over another entry with the button held would
    // select that one instead), until the list says its drag began.
    void drag_out(const char* button)
    {
        const int ex = place["entry"].first, ey = place["entry"].second;
        const int before = count_of("drag started");
        move_to(ex, ey);
        run_tool({"xdotool", "mousedown", button});
        int step = 0;
        // The hand keeps moving (the drag waits for a move after its delay).
        ASSERT_TRUE(x11_test::wait_until([&] {
            ++step;
            move_to(ex + 2 * (step % 2), ey + 80 + step % 3);
            return count_of("drag started") > before;
        })) << "the drag never began";
    }
    // Over the tree's branch until the target window says the drag is over
    // the tree.
    void over_tree()
    {
        const int bx = place["branch"].first, by = place["branch"].second;
        const int before = count_of("over tree");
        int step = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            ++step;
            move_to(bx + step % 3, by);
            return count_of("over tree") > before;
        })) << "the drag never came over the tree";
    }
    std::map<std::string, std::pair<int, int>> place;
};

TEST_F(ListDragTest, AnEntryDraggedOntoATreeOfAnotherWindowIsCopiedThere)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(drag_out("1"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(wait_line_is(0, "tree got beta\\r\\n effect 1")) << "the text arrived, copied";
    EXPECT_TRUE(wait_line_is(0, "drag ended entries=alpha,beta,gamma")) << "a copy keeps the entry";
    dump_log_on_failure();
}

TEST_F(ListDragTest, EscapeDuringTheDragDeliversNothing)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(drag_out("1"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(0, "drag ended entries=alpha,beta,gamma")) << "the drag ended, nothing moved";
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_EQ(count_tagged("tree"), 0u) << "nothing was dropped";
    // The list drags again once the button was let go and the pointer moved.
    move_to(place["entry"].first + 40, place["entry"].second + 40);
    ASSERT_NO_FATAL_FAILURE(drag_out("1"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(wait_line_is(0, "tree got beta\\r\\n effect 1"));
    dump_log_on_failure();
}

TEST_F(ListDragTest, ARightButtonDropAsksWithTheDropChoiceMenu)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    // A drag with the secondary button reaches the target as one: the drop
    // opens the drop choice menu. Escape (or the menu closing by itself)
    // leaves everything where it was.
    ASSERT_NO_FATAL_FAILURE(drag_out("3"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    run_tool({"xdotool", "mouseup", "3"});
    ASSERT_TRUE(wait_count("menu opened", 1)) << "the drop choice menu never opened";
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(0, "tree got nothing"));
    EXPECT_TRUE(wait_line_is(0, "drag ended entries=alpha,beta,gamma"));
    dump_log_on_failure();
}

} // namespace
