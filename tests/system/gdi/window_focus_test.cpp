// The wrappers over focus, activation, capture, shape regions and carets,
// on the headless window layer.

#include "system/gdi/kx_window_handle.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_nc.h"
#include "system/gdi/kx_gdi.h"
#include "tests/system/gdi/gdi_support.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using WindowFocus = gditest::WindowFixture;

// The tests make windows on the headless layer, change focus, activation, capture, shape or caret
// through the wrappers, and check the result with the layer's own queries or the matching wrapper.
// Several setters answer the previous holder, so the order of calls within a test decides what is
// expected. Null windows are tried as well and answer 0 or false.
TEST_F(WindowFocus, ActivationFocusAndCapture)
{
    const HWND a = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    const HWND b = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    const HWND edit = make(PF_WS_CHILD | PF_WS_VISIBLE, a, 0, 0, 20, 20);
    // Gives a known starting point, so that activating b below can be expected to answer a.
    window_set_active(a);
    EXPECT_TRUE(window_is_active(a));
    EXPECT_FALSE(window_is_active(b));
    EXPECT_EQ(window_set_active(b), a);
    EXPECT_TRUE(window_is_active(b));
    // The child belongs to a while b is the active window, so focus has to move activation across.
    focus_set(edit);
    EXPECT_EQ(pf_get_focus(), edit);
    EXPECT_TRUE(window_is_active(a)); // focus in another top-level activates it
    EXPECT_TRUE(window_to_foreground(b));
    EXPECT_EQ(pf_get_foreground_window(), b);
    EXPECT_EQ(capture_set(edit), 0u);
    EXPECT_EQ(pf_get_capture(), edit);
    // Capture passes straight from one window to the other, and the answer names the one that lost
    // it.
    EXPECT_EQ(capture_set(a), edit);
    pf_release_capture();
    EXPECT_TRUE(window_find_and_activate("Gdi Test", nullptr));
    EXPECT_EQ(focus_set(0), 0u);
    EXPECT_FALSE(window_is_active(0));
    EXPECT_EQ(window_set_active(0), 0u);
    EXPECT_FALSE(window_to_foreground(0));
    EXPECT_EQ(capture_set(0), 0u);
}

TEST_F(WindowFocus, LastPopup)
{
    const HWND owner = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    EXPECT_EQ(window_last_popup(owner), 0u); // itself
    const HWND popup = make(PF_WS_POPUP | PF_WS_VISIBLE, owner);
    // Activating the popup is what makes it the owner's last popup. Before that, the wrapper
    // answers 0 where Windows would answer the owner itself.
    window_set_active(popup);
    EXPECT_EQ(window_last_popup(owner), popup);
    EXPECT_EQ(window_last_popup(0), 0u);
}

TEST_F(WindowFocus, ShapeRegions)
{
    const HWND w = make(PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 0, 40, 30);
    EXPECT_EQ(window_region_get(w), 0u);
    // On success the window owns the region handed to it, so the test does not delete it. What
    // window_region_get answers is a copy, which the caller must delete.
    ASSERT_TRUE(window_set_region(w, region_create_rect(Rect(0, 0, 9, 9)), true));
    const HRGN copy = window_region_get(w);
    ASSERT_NE(copy, 0u);
    Rect box;
    ASSERT_TRUE(region_box(copy, box));
    EXPECT_EQ(box, Rect(0, 0, 9, 9));
    gdi_object_delete(copy);
    window_region_set_full(w);
    const HRGN full = window_region_get(w);
    ASSERT_TRUE(region_box(full, box));
    // The full region is 8192 x 4096 pixels, far beyond this 40 x 30 window.
    EXPECT_EQ(box, Rect(0, 0, 8191, 4095));
    gdi_object_delete(full);
    EXPECT_TRUE(window_set_region(w, 0, false));
    EXPECT_EQ(window_region_get(w), 0u);
    EXPECT_EQ(window_region_get(0), 0u);
    EXPECT_FALSE(window_set_region(0, 0, false));
}

TEST_F(WindowFocus, Carets)
{
    const HWND w = make(PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 0, 40, 30);
    EXPECT_FALSE(caret_create(0, 2, 10));
    ASSERT_TRUE(caret_create(w, 2, 10));
    EXPECT_TRUE(caret_set_pos(5, 6));
    Point p;
    ASSERT_TRUE(caret_get_pos(p));
    EXPECT_EQ(p, Point(5, 6));
    EXPECT_TRUE(caret_show(w));
    EXPECT_TRUE(caret_destroy());
    // The first call already removed the caret, so there is nothing left to destroy.
    EXPECT_FALSE(caret_destroy());
}

} // namespace
} // namespace kx
