// A top-level window whose WS_VISIBLE is taken away through SetWindowLong
// for a while (the framework does so around default processing that would
// draw a caption over its own) stays mapped on the server and keeps the
// keyboard focus and its activation, as a window on Windows stays on the
// screen. Unmapped, the server gave the focus to the root window, the
// layer took that for the user going to another program and deactivated
// the window, and nothing activated it again: no balloon ever came up in
// it.

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;

LRESULT plain_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

void pump()
{
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&m);
}

class X11WindowVisible : public x11_test::BackendTest {
protected:
    void SetUp() override
    {
        x11_test::BackendTest::SetUp();
        PfWndClassW wc;
        wc.proc = plain_proc;
        wc.instance = 0x400000;
        wc.class_name = u"X11VisibleTestWindow";
        pf_register_class_w(wc);
    }
    void TearDown() override
    {
        if (window && pf_is_window(window))
            pf_destroy_window(window);
        pump();
        x11_test::BackendTest::TearDown();
        pf_unregister_class_w(u"X11VisibleTestWindow", 0x400000);
    }
    // Until the X thread has taken every change made so far and the server
    // has answered it: the backend has looked at the window in the state it
    // is in now.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            pump();
            x11::call([] { XSync(x11::display(), False); });
            pump();
        }
        XSync(observer, False);
    }
    bool viewable()
    {
        XWindowAttributes a;
        return XGetWindowAttributes(observer, x11::xwindow_of(window), &a) && a.map_state == IsViewable;
    }
    ::Window server_focus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(observer, &focus, &revert);
        return focus;
    }
    HWND window = 0;
};

TEST_F(X11WindowVisible, WsVisibleTakenAwayForAWhileKeepsTheWindowMappedFocusedAndActive)
{
    window = pf_create_window_ex_w(0, u"X11VisibleTestWindow", u"Visible", PF_WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, 0,
                                   0, 0x400000, nullptr);
    ASSERT_NE(window, HWND(0));
    pf_show_window(window, PF_SW_SHOWNORMAL);
    settle();
    const ::Window xw = x11::xwindow_of(window);
    ASSERT_NE(xw, ::Window(0));
    ASSERT_TRUE(viewable());
    ASSERT_EQ(server_focus(), xw);
    ASSERT_EQ(pf_get_active_window(), window);

    const uint32_t style = uint32_t(pf_get_window_long(window, PF_GWL_STYLE));
    pf_set_window_long(window, PF_GWL_STYLE, int32_t(style & ~PF_WS_VISIBLE));
    // The backend takes the window while the bit is off: a loaded machine's
    // X thread does so between the two changes.
    settle();
    EXPECT_FALSE(pf_is_window_visible(window)) << "the layer still answers as Windows does";
    EXPECT_TRUE(viewable()) << "the window stayed on the screen";
    EXPECT_EQ(server_focus(), xw) << "the server's focus stayed with it";
    EXPECT_EQ(pf_get_active_window(), window) << "the window stayed active";

    pf_set_window_long(window, PF_GWL_STYLE, int32_t(style));
    settle();
    EXPECT_TRUE(viewable());
    EXPECT_EQ(server_focus(), xw);
    EXPECT_EQ(pf_get_active_window(), window);

    // Hiding it for real still takes it off the screen.
    pf_show_window(window, PF_SW_HIDE);
    settle();
    EXPECT_FALSE(viewable());
}

} // namespace
