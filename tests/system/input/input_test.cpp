// Keyboard and mouse queries, the cursor the program sets, the wait cursor
// and the busy state.

#include "platform/gdi/pf_gdi_font.h"
#include "system/input/kx_input.h"

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_metrics.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Asks the platform directly, so the expectations see the cursor really in force and not the one
// kx remembers.
HCURSOR shown() { return pf_get_cursor(); }

// A key typed into the test's focused window and taken off the queue: the
// thread's key state (GetKeyState) follows the messages it takes, the
// reported state (GetAsyncKeyState) the keyboard.
void type_key(uint32_t vk, bool down)
{
    // A failed ASSERT returns from this helper only. The calling test records the failure and runs
    // on.
    ASSERT_TRUE(pf_input_key(vk, 0, down, false));
    PfMsg msg;
    // The zero window and zero range filter nothing, so the loop empties the queue and no key
    // message is left over to shift the thread's key state in a later step.
    while (pf_peek_message(&msg, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&msg);
}
HCURSOR stock(uint32_t id) { return pf_load_cursor(id); }

// Keys, swapped buttons, the wait count, suppression and the set cursor outlive a test, so SetUp
// brings them to a known start: nothing held, count 0, not suppressed, arrow shown.
class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        pf_key_state_reset();
        pf_swap_mouse_button(false);
        // A test that stopped halfway may leave several pushes behind, and a pop takes back one.
        while (wait_cursor_count() > 0)
            wait_cursor_pop();
        // Suppressions nest like pushes, so they are ended one at a time until the query answers
        // false.
        while (wait_cursor_suppressed())
            wait_cursor_suppress_end();
        // Comes after the wait cursor and its suppression are gone.
        // TheWaitCursorStandsInForTheOneSet relies on finding the arrow shown after these two
        // calls.
        cursor_reset_default();
        cursor_set(0);
    }
    // Keys and button swap are put back at once. The cursor and the wait count are left to the
    // next SetUp.
    void TearDown() override
    {
        pf_key_state_reset();
        pf_swap_mouse_button(false);
    }
};

TEST_F(InputTest, KeysHeldAndToggled)
{
    PfWndClassW wc;
    wc.proc = pf_def_window_proc_w;
    wc.class_name = u"Input Test";
    ASSERT_NE(pf_register_class_w(wc), 0);
    HWND hwnd = pf_create_window_ex_w(0, u"Input Test", u"", PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0,
                                      nullptr);
    ASSERT_NE(hwnd, 0u);
    // Typed keys go to the window with the focus, so without it the thread's key state would not
    // follow them.
    ASSERT_EQ(pf_get_focus(), hwnd);

    EXPECT_FALSE(modifier_key_down());
    // The keys typed are the one-sided codes (right Shift, left Control, right Alt), while the
    // queries ask for the modifier as such. Either side has to count.
    type_key(PF_VK_RSHIFT, true);
    EXPECT_TRUE(shift_key_down());
    EXPECT_TRUE(shift_key_state());
    EXPECT_TRUE(modifier_key_down());
    EXPECT_FALSE(ctrl_key_down());
    EXPECT_FALSE(alt_key_state());
    type_key(PF_VK_LCONTROL, true);
    type_key(PF_VK_RMENU, true);
    EXPECT_TRUE(ctrl_key_state());
    EXPECT_TRUE(alt_key_down());
    EXPECT_TRUE(key_down_async('A') == false && key_state_down('A') == false);
    // Pressed but not yet taken: the keyboard knows, the thread not yet.
    ASSERT_TRUE(pf_input_key('A', 0, true, false));
    EXPECT_TRUE(key_down_async('A'));
    EXPECT_FALSE(key_state_down('A'));
    PfMsg msg;
    // Taking the pending message brings the thread's state level with the keyboard's.
    while (pf_peek_message(&msg, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&msg);
    EXPECT_TRUE(key_state_down('A'));
    // Num Lock is read by its toggle, not by whether it is held.
    EXPECT_FALSE(num_lock_on());
    // One press and one release leave the key up but its toggle flipped from off to on. A query of
    // the held state would still answer false here.
    type_key(PF_VK_NUMLOCK, true);
    type_key(PF_VK_NUMLOCK, false);
    EXPECT_TRUE(num_lock_on());

    // The window goes first, because a class cannot be unregistered while one of its windows
    // exists.
    pf_destroy_window(hwnd);
    pf_unregister_class_w(u"Input Test", 0);
}

TEST_F(InputTest, MouseButtonsFollowSwappedButtons)
{
    // A row presses one physical button and gives the logical answers expected: index 0 is the
    // primary button, 1 the secondary, 2 the middle one.
    struct Case {
        bool swapped;
        int32_t physical;
        bool primary, secondary, middle;
    };
    static const Case cases[] = {
        {false, PF_VK_LBUTTON, true, false, false},
        {false, PF_VK_RBUTTON, false, true, false},
        {true, PF_VK_RBUTTON, true, false, false}, // the user made the right button the primary one
        {true, PF_VK_LBUTTON, false, true, false},
        {true, PF_VK_MBUTTON, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << " vk " << c.physical);
        // Without this the button of the row before would stay down: in row two the left button
        // would still make mouse_button_down(0) true where false is expected.
        pf_key_state_reset();
        pf_swap_mouse_button(c.swapped);
        ASSERT_TRUE(pf_key_state_set(c.physical, true));
        EXPECT_EQ(mouse_button_down(0), c.primary);
        EXPECT_EQ(mouse_primary_down(), c.primary);
        EXPECT_EQ(mouse_button_down(1), c.secondary);
        EXPECT_EQ(mouse_secondary_down(), c.secondary);
        EXPECT_EQ(mouse_button_down(2), c.middle);
        // An index past the middle button answers false, whatever is pressed.
        EXPECT_FALSE(mouse_button_down(3));
    }
}

TEST_F(InputTest, CursorInRectIncludesTheEdges)
{
    ASSERT_TRUE(pf_set_cursor_pos(100, 50));
    const PfPoint p = mouse_position_get();
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    // A rectangle of a single point still contains it. PtInRect would leave out the right and
    // bottom edges, so it cannot stand in for this query.
    EXPECT_TRUE(cursor_in_rect(PfRect{100, 50, 100, 50}));
    EXPECT_TRUE(cursor_in_rect(PfRect{0, 0, 100, 50}));
    // Left edge 101 is one past x = 100. The next check does the same with top edge 51 against y =
    // 50.
    EXPECT_FALSE(cursor_in_rect(PfRect{101, 0, 200, 100}));
    EXPECT_FALSE(cursor_in_rect(PfRect{0, 51, 200, 100}));
}

TEST_F(InputTest, SystemParameters)
{
    EXPECT_EQ(wheel_scroll_lines(), 3u);
    // The desktop's sub-pixel order decides between ClearType and standard.
    const uint32_t before = pf_font_smoothing_type_override(PF_FONT_SMOOTHING_CLEARTYPE);
    EXPECT_EQ(font_smoothing_kind(), 3); // ClearType
    pf_font_smoothing_type_override(PF_FONT_SMOOTHING_STANDARD);
    EXPECT_EQ(font_smoothing_kind(), 2);
    // The override returned the earlier setting, which is put back so that later tests do not
    // inherit this one.
    pf_font_smoothing_type_override(before);
}

TEST_F(InputTest, MissingEntryPointsGiveError120)
{
    // Cleared before both calls, so the code read afterwards comes from that call and not from the
    // one before.
    pf_last_error_set(0);
    EXPECT_FALSE(block_input(true));
    EXPECT_EQ(pf_last_error(), uint32_t(PF_ERROR_CALL_NOT_IMPLEMENTED));
    pf_last_error_set(0);
    EXPECT_FALSE(dwm_flush());
    EXPECT_EQ(pf_last_error(), uint32_t(PF_ERROR_CALL_NOT_IMPLEMENTED));
}

TEST_F(InputTest, TheWaitCursorStandsInForTheOneSet)
{
    const HCURSOR wait = stock(PF_IDC_WAIT);
    const HCURSOR beam = cursor_load_system(PF_IDC_IBEAM);
    EXPECT_EQ(shown(), stock(PF_IDC_ARROW));
    cursor_set(beam);
    EXPECT_EQ(shown(), beam);

    wait_cursor_pop(); // at 0: nothing
    EXPECT_EQ(wait_cursor_count(), 0);
    EXPECT_EQ(shown(), beam);

    wait_cursor_push();
    wait_cursor_push();
    wait_cursor_pop();
    EXPECT_TRUE(wait_cursor_active());
    EXPECT_EQ(shown(), wait); // two pushes, one pop: still waiting
    // Setting a cursor meanwhile is remembered, the wait cursor stays.
    cursor_set(stock(PF_IDC_HAND));
    EXPECT_EQ(shown(), wait);
    wait_cursor_pop();
    EXPECT_FALSE(wait_cursor_active());
    EXPECT_EQ(shown(), stock(PF_IDC_HAND));

    // The remembered cursor is now the default again, so the pop has to bring back the arrow and
    // not the hand set earlier.
    cursor_reset_default();
    wait_cursor_push();
    wait_cursor_pop();
    EXPECT_EQ(shown(), stock(PF_IDC_ARROW));
    // The return value is the cursor that was in force before the call.
    EXPECT_EQ(cursor_set_handle(beam), stock(PF_IDC_ARROW));
}

TEST_F(InputTest, SuppressionShowsTheRealCursor)
{
    cursor_set(stock(PF_IDC_CROSS));
    wait_cursor_push();
    EXPECT_EQ(shown(), stock(PF_IDC_WAIT));
    wait_cursor_suppress_begin();
    EXPECT_TRUE(wait_cursor_suppressed());
    EXPECT_EQ(shown(), stock(PF_IDC_CROSS));
    wait_cursor_push(); // suppressed: no wait cursor
    EXPECT_EQ(shown(), stock(PF_IDC_CROSS));
    // Nested suppression: after two begins and one end it still holds, and the second end lifts
    // it.
    wait_cursor_suppress_begin();
    wait_cursor_suppress_end();
    EXPECT_TRUE(wait_cursor_suppressed());
    wait_cursor_suppress_end();
    EXPECT_FALSE(wait_cursor_suppressed());
    // The push made under suppression showed nothing but was counted, so it needs its own pop.
    EXPECT_EQ(wait_cursor_count(), 2);
    wait_cursor_pop();
    wait_cursor_pop();
    EXPECT_EQ(shown(), stock(PF_IDC_CROSS));
}

TEST_F(InputTest, GuardsPushAndPopOnce)
{
    {
        WaitCursor w;
        // The constructor has already pushed. A second push here would make the count 2 and leave
        // one over after end().
        w.begin(); // once only
        EXPECT_EQ(wait_cursor_count(), 1);
        {
            BusyIndicator busy;
            EXPECT_EQ(wait_cursor_count(), 2);
            // Built with true, this one pushes nothing and so must pop nothing at the end of the
            // scope.
            BusyIndicator quiet(true);
            EXPECT_EQ(wait_cursor_count(), 2);
            busy.end();
            busy.end();
            EXPECT_EQ(wait_cursor_count(), 1);
        }
        // busy was ended by hand, so its destructor must not pop again; that would take away the
        // push that belongs to w.
        EXPECT_EQ(wait_cursor_count(), 1);
        w.end();
        EXPECT_EQ(wait_cursor_count(), 0);
        // Not begun, so its destructor has nothing to undo. The check after the scope would catch
        // a stray pop if a pop at 0 changed the count.
        WaitCursor later(false);
        EXPECT_EQ(wait_cursor_count(), 0);
    }
    EXPECT_EQ(wait_cursor_count(), 0);
}

} // namespace
