// A window whose WS_VISIBLE bit the program takes away for a moment with
// SetWindowLong (the framework does so around default processing, so that
// the system draws no caption of its own) stays on the screen with the
// server's focus, as on Windows, where only showing and hiding take a
// window off the screen; hiding and showing still do.

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;

void pump() {
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
}

class X11StyleVisible : public x11_test::BackendTest {
protected:
    void SetUp() override {
        x11_test::BackendTest::SetUp();
        PfWndClassW wc;
        wc.proc = pf_def_window_proc_w;
        wc.instance = 0x400000;
        wc.class_name = u"X11StyleVisible";
        pf_register_class_w(wc);
    }
    void TearDown() override {
        if (pf_is_window(hwnd)) pf_destroy_window(hwnd);
        pump();
        x11_test::BackendTest::TearDown();
        pf_unregister_class_w(u"X11StyleVisible", 0x400000);
    }
    // Until the backend has caught up: every job posted so far has run and
    // the server has answered.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            pump();
            x11::call([] { XSync(x11::display(), False); });
            pump();
        }
        XSync(observer, False);
    }
    bool viewable() {
        XWindowAttributes a;
        return XGetWindowAttributes(observer, x11::xwindow_of(hwnd), &a) && a.map_state == IsViewable;
    }
    ::Window server_focus() {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(observer, &focus, &revert);
        return focus;
    }
    HWND hwnd = 0;
};

TEST_F(X11StyleVisible, TheBitTakenAwayForAMomentKeepsTheWindowAndItsFocus) {
    hwnd = pf_create_window_ex_w(0, u"X11StyleVisible", u"Style", PF_WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, 0, 0,
                                 0x400000, nullptr);
    ASSERT_NE(hwnd, HWND(0));
    pf_show_window(hwnd, PF_SW_SHOWNORMAL);
    settle();
    ASSERT_TRUE(viewable());
    ASSERT_EQ(server_focus(), x11::xwindow_of(hwnd));
    const uint32_t style = uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE));
    pf_set_window_long(hwnd, PF_GWL_STYLE, int32_t(style & ~PF_WS_VISIBLE));
    // The backend looks at the window while the bit is away.
    settle();
    EXPECT_TRUE(viewable());
    EXPECT_EQ(server_focus(), x11::xwindow_of(hwnd));
    pf_set_window_long(hwnd, PF_GWL_STYLE, int32_t(style));
    settle();
    EXPECT_TRUE(viewable());
    EXPECT_EQ(server_focus(), x11::xwindow_of(hwnd));
    EXPECT_EQ(pf_get_foreground_window(), hwnd);
    // Hiding still takes it off the screen, and showing brings it back
    // with the focus.
    pf_show_window(hwnd, PF_SW_HIDE);
    settle();
    EXPECT_FALSE(viewable());
    pf_show_window(hwnd, PF_SW_SHOWNORMAL);
    settle();
    EXPECT_TRUE(viewable());
    EXPECT_EQ(server_focus(), x11::xwindow_of(hwnd));
    EXPECT_EQ(pf_get_foreground_window(), hwnd);
}

}  // namespace
