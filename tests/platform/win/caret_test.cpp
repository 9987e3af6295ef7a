// Carets: one per thread, the hide count, the position, the blink on the
// layer's timers (a fake clock here), and the caret going with its window.

#include <thread>

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_internal.h"
#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

constexpr uint32_t k_child_visible = PF_WS_CHILD | PF_WS_VISIBLE;

class CaretTest : public WinTest {
protected:
    void TearDown() override {
        pf_destroy_caret();
        pf_set_caret_blink_time(530);
        WinTest::TearDown();
    }
};

TEST_F(CaretTest, HideCountsAndPosition) {
    HWND w = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    HWND other = make(k_child_visible, w, 0, 0, 10, 10);
    EXPECT_FALSE(pf_show_caret(0)) << "no caret yet";
    PfPoint at;
    EXPECT_FALSE(pf_get_caret_pos(&at));
    EXPECT_FALSE(pf_set_caret_pos(1, 1));
    EXPECT_FALSE(pf_destroy_caret());

    ASSERT_TRUE(pf_create_caret(w, PF_CARET_SOLID, 2, 16));
    EXPECT_FALSE(win::caret_drawn()) << "a new caret is hidden";
    EXPECT_TRUE(pf_set_caret_pos(30, 40));
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at, (PfPoint{30, 40}));
    EXPECT_FALSE(pf_show_caret(other)) << "not the caret's window";
    EXPECT_TRUE(pf_show_caret(w));
    EXPECT_TRUE(win::caret_drawn());
    // Hiding is counted: two hides take two shows.
    EXPECT_TRUE(pf_hide_caret(0));
    EXPECT_TRUE(pf_hide_caret(w));
    EXPECT_FALSE(win::caret_drawn());
    EXPECT_TRUE(pf_show_caret(w));
    EXPECT_FALSE(win::caret_drawn());
    EXPECT_TRUE(pf_show_caret(0));
    EXPECT_TRUE(win::caret_drawn());
    // A show too many is no debt.
    EXPECT_TRUE(pf_show_caret(w));
    EXPECT_TRUE(pf_hide_caret(w));
    EXPECT_FALSE(win::caret_drawn());

    // A second caret replaces the first, wherever it was; it starts hidden
    // at the origin.
    ASSERT_TRUE(pf_create_caret(other, PF_CARET_GREY, 0, 0));
    EXPECT_FALSE(pf_show_caret(w));
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at, (PfPoint{0, 0}));
    EXPECT_TRUE(pf_destroy_caret());
    EXPECT_FALSE(pf_destroy_caret());
}

TEST_F(CaretTest, RefusedWindowsAndBitmaps) {
    HWND w = make(PF_WS_OVERLAPPEDWINDOW);
    HWND dead = make(PF_WS_POPUP);
    pf_destroy_window(dead);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_create_caret(dead, PF_CARET_SOLID, 1, 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_create_caret(w, 0x12345, 1, 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    HBITMAP shape = pf_create_bitmap(3, 12, 1, 1, nullptr);
    EXPECT_TRUE(pf_create_caret(w, shape, 0, 0));
    pf_delete_object(shape);
    // Another thread's window is not this thread's to put a caret in.
    bool made = true;
    uint32_t error = 0;
    std::thread([&] {
        made = pf_create_caret(w, PF_CARET_SOLID, 1, 1);
        error = pf_last_error();
    }).join();
    EXPECT_FALSE(made);
    EXPECT_EQ(error, uint32_t(PF_ERROR_ACCESS_DENIED));
    pf_last_error_set(0);
    EXPECT_FALSE(pf_set_caret_blink_time(0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST_F(CaretTest, BlinksOnTheTimersWhileShown) {
    pf_tick_source_set(fake_ticks);
    g_ticks = 1000;
    HWND w = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    ASSERT_TRUE(pf_set_caret_blink_time(200));
    EXPECT_EQ(pf_get_caret_blink_time(), 200u);
    ASSERT_TRUE(pf_create_caret(w, PF_CARET_SOLID, 1, 10));
    ASSERT_TRUE(pf_show_caret(w));
    pump();
    log().clear();
    auto tick = [&](uint32_t ms) {
        g_ticks += ms;
        return pump();
    };
    EXPECT_EQ(tick(199), 0);
    EXPECT_TRUE(win::caret_drawn());
    EXPECT_EQ(tick(1), 1) << "one WM_SYSTIMER";
    EXPECT_FALSE(win::caret_drawn());
    EXPECT_EQ(tick(200), 1);
    EXPECT_TRUE(win::caret_drawn());
    // DispatchMessage handles the blink itself: the window never sees it.
    EXPECT_TRUE(log().of(PF_WM_SYSTIMER).empty());
    // The caret's timer is none of SetTimer's and KillTimer's business.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_kill_timer(w, 0xFFFF));
    // Moving the caret shows it at once and starts the period over.
    tick(200);
    EXPECT_FALSE(win::caret_drawn());
    pf_set_caret_pos(5, 5);
    EXPECT_TRUE(win::caret_drawn());
    tick(199);
    EXPECT_TRUE(win::caret_drawn());
    tick(1);
    EXPECT_FALSE(win::caret_drawn());
    // Hidden, it stays off.
    pf_hide_caret(w);
    tick(200);
    tick(200);
    EXPECT_FALSE(win::caret_drawn());
    // No blinking: shown, it stays on.
    pf_show_caret(w);
    ASSERT_TRUE(pf_set_caret_blink_time(PF_INFINITE));
    EXPECT_EQ(tick(1000), 0);
    EXPECT_TRUE(win::caret_drawn());
}

TEST_F(CaretTest, GoesWithItsWindow) {
    HWND w = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    HWND edit = make(k_child_visible, w, 0, 0, 100, 20);
    ASSERT_TRUE(pf_create_caret(edit, PF_CARET_SOLID, 1, 10));
    pf_show_caret(edit);
    // Destroying another window leaves it.
    pf_destroy_window(make(PF_WS_POPUP));
    PfPoint at;
    EXPECT_TRUE(pf_get_caret_pos(&at));
    // The parent destroyed takes the child and the caret.
    pf_destroy_window(w);
    EXPECT_FALSE(pf_get_caret_pos(&at));
    EXPECT_FALSE(pf_destroy_caret());
    EXPECT_FALSE(win::caret_drawn());
}

}  // namespace
}  // namespace kx::wintest
