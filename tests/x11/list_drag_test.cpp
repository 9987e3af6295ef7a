// A list's entry dragged onto a tree of another of our windows on a real
// display, through XDND, with xdotool's mouse and keys as a user's hand:
// a left-button drag copies the text over, the branch under the pointer
// shown as the drag's target; Escape during the drag ends it with nothing
// delivered; a right-button drag opens the drop choice menu at the drop,
// which takes a key or a click (the entry moves) or Escape (nothing
// moves), however long it stays open.

#include <chrono>
#include <map>
#include <string>
#include <thread>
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
    // A drag with the secondary button dropped on the tree, until the drop
    // choice menu runs its loop (it takes keys and clicks from then on).
    void right_drop_to_menu()
    {
        ASSERT_NO_FATAL_FAILURE(drag_out("3"));
        ASSERT_NO_FATAL_FAILURE(over_tree());
        run_tool({"xdotool", "mouseup", "3"});
        ASSERT_TRUE(wait_count("menu looping", 1)) << "the drop choice menu never took the input";
        EXPECT_EQ(count_of("menu opened"), 1);
    }
    // The entry moved: the tree got it with the move effect, the list lost it.
    void moved()
    {
        EXPECT_TRUE(wait_line_is(0, "tree got beta\\r\\n effect 2")) << "the text arrived, moved";
        EXPECT_TRUE(wait_line_is(0, "drag ended entries=alpha,gamma")) << "the source deleted what moved";
    }
    std::map<std::string, std::pair<int, int>> place;
};

TEST_F(ListDragTest, AnEntryDraggedOntoATreeOfAnotherWindowIsCopiedThere)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(drag_out("1"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    // The branch under the drag shows as its target (the pointer's own
    // position does not follow a drag that holds it).
    EXPECT_TRUE(wait_line_is(0, "tree hot Outbox"));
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
    EXPECT_EQ(count_of("tree got beta\\r\\n effect 1"), 0) << "nothing was dropped";
    // The list drags again once the button was let go and the pointer moved.
    move_to(place["entry"].first + 40, place["entry"].second + 40);
    ASSERT_NO_FATAL_FAILURE(drag_out("1"));
    ASSERT_NO_FATAL_FAILURE(over_tree());
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(wait_line_is(0, "tree got beta\\r\\n effect 1"));
    dump_log_on_failure();
}

TEST_F(ListDragTest, ARightButtonDropMovesByTheMenusKey)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(right_drop_to_menu());
    run_tool({"xdotool", "key", "m"});
    moved();
    dump_log_on_failure();
}

TEST_F(ListDragTest, ARightButtonDropMovesByAClickOnMoveHere)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(right_drop_to_menu());
    const auto options = places();
    ASSERT_EQ(options.count("option-11231"), 1u) << "the menu's places were not logged";
    const std::pair<int, int> at = options.at("option-11231");
    // The hand moves onto the option until the menu shows it hot (the menu
    // takes no pointer while it still slides open).
    int step = 0;
    ASSERT_TRUE(x11_test::wait_until([&] {
        ++step;
        move_to(at.first + step % 3, at.second);
        return count_of("menu hot 11231") > 0;
    })) << "the pointer did not reach the option";
    run_tool({"xdotool", "click", "1"});
    moved();
    dump_log_on_failure();
}

TEST_F(ListDragTest, EscapeInTheDropChoiceMenuMovesNothing)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(right_drop_to_menu());
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_line_is(0, "tree got nothing"));
    EXPECT_TRUE(wait_line_is(0, "drag ended entries=alpha,beta,gamma"));
    dump_log_on_failure();
}

TEST_F(ListDragTest, AChoiceMenuLeftOpenPastTheAnswerWaitStillMoves)
{
    x11_test::WindowProgram p({LIST_DRAG_PROGRAM, log.c_str()}, "^Korvex drag source$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(right_drop_to_menu());
    // The user takes longer than the drag waits for a target's answer
    // (10 s): the drop is still being decided, not refused.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    run_tool({"xdotool", "key", "m"});
    moved();
    dump_log_on_failure();
}

} // namespace
