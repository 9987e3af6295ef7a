// Carets: one per thread, the hide count, the position, the blink on the
// layer's timers (a fake clock here) read back in the window's pixels,
// BeginPaint taking the caret off, and the caret going with its window.

#include <thread>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_paint.h"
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
    // A shown window painted white, whatever it was waiting to paint
    // done first.
    HWND white_window() {
        HWND w = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, 0, 0, 200, 100);
        pump();
        HDC dc = pf_get_dc(w);
        pf_pat_blt(dc, 0, 0, 200, 100, PF_WHITENESS);
        pf_release_dc(w, dc);
        return w;
    }
    // The window's pixel at a client point (no frame yet: the window's).
    static uint32_t pixel(HWND w, int32_t x, int32_t y) {
        uint32_t p = 0xDEAD;
        pf_win_surface_pixels(w, PfRect{x, y, x + 1, y + 1}, &p);
        return p;
    }
    // Whether the caret is drawn over white at (x, y): inverted to black.
    static bool drawn(HWND w, int32_t x, int32_t y) { return pixel(w, x, y) == 0; }
};

TEST_F(CaretTest, HideCountsAndPosition) {
    HWND w = white_window();
    HWND other = make(k_child_visible, w, 100, 0, 10, 10);
    EXPECT_FALSE(pf_show_caret(0)) << "no caret yet";
    PfPoint at;
    EXPECT_FALSE(pf_get_caret_pos(&at));
    EXPECT_FALSE(pf_set_caret_pos(1, 1));
    EXPECT_FALSE(pf_destroy_caret());

    ASSERT_TRUE(pf_create_caret(w, PF_CARET_SOLID, 2, 16));
    EXPECT_TRUE(pf_set_caret_pos(30, 40));
    EXPECT_FALSE(drawn(w, 30, 40)) << "a new caret is hidden";
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at, (PfPoint{30, 40}));
    EXPECT_FALSE(pf_show_caret(other)) << "not the caret's window";
    EXPECT_TRUE(pf_show_caret(w));
    // Its rectangle, 2 by 16, and nothing around it.
    EXPECT_TRUE(drawn(w, 30, 40));
    EXPECT_TRUE(drawn(w, 31, 55));
    EXPECT_FALSE(drawn(w, 32, 40));
    EXPECT_FALSE(drawn(w, 30, 56));
    // Hiding is counted: two hides take two shows.
    EXPECT_TRUE(pf_hide_caret(0));
    EXPECT_TRUE(pf_hide_caret(w));
    EXPECT_FALSE(drawn(w, 30, 40));
    EXPECT_TRUE(pf_show_caret(w));
    EXPECT_FALSE(drawn(w, 30, 40));
    EXPECT_TRUE(pf_show_caret(0));
    EXPECT_TRUE(drawn(w, 30, 40));
    // A show too many is no debt.
    EXPECT_TRUE(pf_show_caret(w));
    EXPECT_TRUE(pf_hide_caret(w));
    EXPECT_FALSE(drawn(w, 30, 40));
    // Moved while shown, it leaves nothing behind.
    pf_show_caret(w);
    pf_set_caret_pos(60, 10);
    EXPECT_FALSE(drawn(w, 30, 40));
    EXPECT_TRUE(drawn(w, 60, 10));

    // A second caret replaces the first, wherever it was, and takes it off
    // the window; it starts hidden at the origin. 0 sizes are the border's.
    ASSERT_TRUE(pf_create_caret(other, PF_CARET_SOLID, 0, 0));
    EXPECT_FALSE(drawn(w, 60, 10));
    EXPECT_FALSE(pf_show_caret(w));
    ASSERT_TRUE(pf_get_caret_pos(&at));
    EXPECT_EQ(at, (PfPoint{0, 0}));
    pf_show_caret(other);
    EXPECT_TRUE(drawn(other, 0, 0));
    EXPECT_FALSE(drawn(other, 1, 0));
    EXPECT_FALSE(drawn(other, 0, 1));
    EXPECT_TRUE(pf_destroy_caret());
    EXPECT_FALSE(drawn(other, 0, 0));
    EXPECT_FALSE(pf_destroy_caret());
}

TEST_F(CaretTest, GreyAndBitmapCaretsAndPainting) {
    HWND w = white_window();
    // A grey caret inverts through the grey brush.
    ASSERT_TRUE(pf_create_caret(w, PF_CARET_GREY, 4, 4));
    pf_set_caret_pos(10, 10);
    pf_show_caret(w);
    EXPECT_EQ(pixel(w, 10, 10), 0xFFFFFFu ^ 0x808080u);
    // A bitmap caret takes the bitmap's size and inverts through it.
    uint8_t rows[6 * 2] = {0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0};  // 3 wide, 2 set
    HBITMAP shape = pf_create_bitmap(3, 6, 1, 1, rows);
    ASSERT_TRUE(pf_create_caret(w, shape, 0, 0));
    EXPECT_EQ(pixel(w, 10, 10), 0xFFFFFFu) << "the grey caret went";
    pf_set_caret_pos(20, 20);
    pf_show_caret(w);
    EXPECT_TRUE(drawn(w, 20, 20));
    EXPECT_TRUE(drawn(w, 21, 25));
    EXPECT_FALSE(drawn(w, 22, 20));
    EXPECT_FALSE(drawn(w, 20, 26));
    // BeginPaint takes the caret off the window; EndPaint puts it back.
    PfPaintStruct ps;
    ASSERT_NE(pf_begin_paint(w, &ps), 0u);
    EXPECT_FALSE(drawn(w, 20, 20));
    pf_end_paint(w, &ps);
    EXPECT_TRUE(drawn(w, 20, 20));
    pf_destroy_caret();
    pf_delete_object(shape);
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
    pf_destroy_caret();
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
    HWND w = white_window();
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
    EXPECT_TRUE(drawn(w, 0, 0));
    EXPECT_EQ(tick(1), 1) << "one WM_SYSTIMER";
    EXPECT_FALSE(drawn(w, 0, 0));
    EXPECT_EQ(tick(200), 1);
    EXPECT_TRUE(drawn(w, 0, 0));
    // DispatchMessage handles the blink itself: the window never sees it.
    EXPECT_TRUE(log().of(PF_WM_SYSTIMER).empty());
    // The caret's timer is none of SetTimer's and KillTimer's business.
    EXPECT_FALSE(pf_kill_timer(w, 0xFFFF));
    // Moving the caret shows it at once and starts the period over.
    tick(200);
    EXPECT_FALSE(drawn(w, 0, 0));
    pf_set_caret_pos(5, 5);
    EXPECT_TRUE(drawn(w, 5, 5));
    tick(199);
    EXPECT_TRUE(drawn(w, 5, 5));
    tick(1);
    EXPECT_FALSE(drawn(w, 5, 5));
    // Hidden, it stays off.
    pf_hide_caret(w);
    tick(200);
    tick(200);
    EXPECT_FALSE(drawn(w, 5, 5));
    // No blinking: shown, it stays on.
    pf_show_caret(w);
    ASSERT_TRUE(pf_set_caret_blink_time(PF_INFINITE));
    EXPECT_EQ(tick(1000), 0);
    EXPECT_TRUE(drawn(w, 5, 5));
}

TEST_F(CaretTest, GoesWithItsWindow) {
    HWND w = white_window();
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
}

}  // namespace
}  // namespace kx::wintest
