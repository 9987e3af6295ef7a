// The busy window headless on the test clock: its Abort button and the
// question, delayed showing, growth with its message and the global
// window's poll.

#include "dialogs/kx_busy_window.h"

#include "tests/dialogs/long_operation_world.h"

#include "platform/win/pf_win.h"
#include "system/input/kx_input.h"

#include <string>

namespace kx {
namespace {

using controls_world::g_clock;
using long_operation_test::answer_with;
using long_operation_test::g_answer;
using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;

class BusyWindowTest : public LongOperationTest {
public:
    void TearDown() override
    {
        busy_window_close();
        LongOperationTest::TearDown();
    }
};

TEST_F(BusyWindowTest, FlagsZeroGiveAWindowThatCannotBeAborted)
{
    BusyWindow b;
    b.open(&w, "Gathering files", "Gathering files...", 0);
    ASSERT_NE(b.hwnd, HWND(0));
    EXPECT_EQ(b.abort_button, nullptr);
    EXPECT_TRUE(b.style & WINDOW_STYLE_NO_CLOSE) << "the Close item is greyed";
    EXPECT_TRUE(pf_is_window_visible(b.hwnd)) << "shown at once";
    EXPECT_FALSE(b.aborted());
    b.close();
    EXPECT_EQ(b.hwnd, HWND(0));
}

TEST_F(BusyWindowTest, AbortAsksOnceAndResumeLeavesTheBitClear)
{
    struct Row {
        uint32_t flags;
        int answer;
        bool aborted;
        size_t boxes;
    };
    const Row rows[] = {
        {BUSY_ABORT_BUTTON, 0, false, 1},
        {BUSY_ABORT_BUTTON, 1, true, 1},
        {BUSY_ABORT_BUTTON | BUSY_ABORT_AT_ONCE, 0, true, 0},
    };
    for (const Row& r : rows) {
        BusyWindow b;
        b.open(&w, "Search", "Searching Network...", r.flags);
        ASSERT_NE(b.abort_button, nullptr);
        g_boxes.clear();
        // A second press while the question is open asks nothing more.
        g_answer = [&b, &r](MessageWindow&) {
            b.command(BUSY_COMMAND_ABORT);
            return r.answer;
        };
        b.command(BUSY_COMMAND_ABORT);
        EXPECT_EQ(b.aborted(), r.aborted) << r.flags << " " << r.answer;
        EXPECT_EQ(g_boxes.size(), r.boxes) << r.flags;
        if (r.boxes) {
            EXPECT_EQ(g_boxes[0], "Abort?|Abort the operation?");
        }
    }
    // Escape aborts only with its flag.
    answer_with(1);
    BusyWindow plain;
    plain.open(&w, "Search", "Searching...", BUSY_ABORT_BUTTON);
    EXPECT_FALSE(plain.key_hook(27, 0) && plain.aborted());
    BusyWindow escape;
    escape.open(&w, "Search", "Searching...", BUSY_ABORT_BUTTON | BUSY_ESCAPE_ABORTS);
    EXPECT_TRUE(escape.key_hook(27, 0));
    EXPECT_TRUE(escape.aborted());
}

TEST_F(BusyWindowTest, DelayedShowingWaitsASecond)
{
    // An operation that ends within the second never shows the window.
    {
        const int32_t cursors = wait_cursor_count();
        BusyWindow b;
        b.open(&w, "Loading", "Loading images...please wait.", BUSY_DELAYED);
        ASSERT_NE(b.hwnd, HWND(0));
        EXPECT_FALSE(pf_is_window_visible(b.hwnd));
        EXPECT_EQ(wait_cursor_count(), cursors + 1) << "the wait cursor meanwhile";
        g_clock += 900;
        b.close();
        EXPECT_EQ(wait_cursor_count(), cursors) << "ended with the window";
    }
    // One that lasts: the timer shows it and ends the wait cursor.
    const int32_t cursors = wait_cursor_count();
    BusyWindow b;
    b.open(&w, "Loading", "Loading images...please wait.", BUSY_DELAYED);
    g_clock += 1000;
    b.on_timer(int32_t(BUSY_DELAY_TIMER));
    EXPECT_TRUE(pf_is_window_visible(b.hwnd));
    EXPECT_EQ(wait_cursor_count(), cursors);
}

TEST_F(BusyWindowTest, AGrowingMessageEnlargesTheWindowAShorterOneLeavesIt)
{
    BusyWindow b;
    b.open(&w, "Busy", "Short.", 0);
    ASSERT_NE(b.hwnd, HWND(0));
    const Size first = b.client_size_get();
    std::string longer;
    for (int i = 0; i < 12; ++i)
        longer += "A much longer line of the message, which needs more room " + std::to_string(i) + "\r\n";
    b.text_set(longer.c_str());
    const Size grown = b.client_size_get();
    EXPECT_GT(grown.width, first.width);
    EXPECT_GT(grown.height, first.height);
    b.text_set("Short again.");
    const Size after = b.client_size_get();
    EXPECT_EQ(after.width, grown.width);
    EXPECT_EQ(after.height, grown.height);
}

TEST_F(BusyWindowTest, TheGlobalWindowsPoll)
{
    EXPECT_FALSE(busy_window_cancelled(0)) << "no global window";
    EXPECT_FALSE(busy_window_cancelled(BUSY_NO_PUMP));
    BusyWindow* b = busy_window_open(&w, "Spam", "Performing spam check...", BUSY_ABORT_BUTTON | BUSY_ABORT_AT_ONCE,
                                     nullptr);
    ASSERT_EQ(b, busy_window_current);
    EXPECT_FALSE(busy_window_cancelled(0));
    // The Abort press waits in the queue: a poll that pumps sees it, one
    // that only reads the bit does not.
    b->command_post(BUSY_COMMAND_ABORT);
    EXPECT_FALSE(busy_window_cancelled(BUSY_NO_PUMP));
    EXPECT_TRUE(busy_window_cancelled(0));
    // A second open replaces the first.
    BusyWindow* second = busy_window_open(&w, "Spam", "Again", 0, nullptr);
    EXPECT_EQ(second, busy_window_current);
    EXPECT_FALSE(busy_window_cancelled(0));
    busy_window_close();
    EXPECT_EQ(busy_window_current, nullptr);
}

} // namespace
} // namespace kx
