// The X windows of our top-level windows, under a server without a window
// manager (Xvfb): made when shown, their names and properties, geometry
// and focus both ways, the close button, and what is presented matching
// what the layer drew.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "platform/win/pf_win_x11_core.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/support/test_world.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;
namespace x11 = kx::win::x11;

std::atomic<int> g_closes{0};
// The button messages and closes the procedure saw, in order, while
// g_order_on is set.
std::vector<uint32_t> g_order;
bool g_order_on = false;

// A scene of fills, lines and text, the same on every backend.
void draw_scene(HDC dc, const PfRect& client) {
    HBRUSH white = pf_create_solid_brush(0xFFFFFF);
    pf_fill_rect(dc, client, white);
    pf_delete_object(white);
    const COLORREF colours[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00FFFF};
    for (int i = 0; i < 4; ++i) {
        HBRUSH b = pf_create_solid_brush(colours[i]);
        pf_fill_rect(dc, PfRect{10 + 40 * i, 10, 40 + 40 * i, 40}, b);
        pf_delete_object(b);
    }
    HPEN pen = pf_create_pen(0, 3, 0x804020);
    HGDIOBJ old = pf_select_object(dc, pen);
    pf_move_to_ex(dc, 5, 60, nullptr);
    pf_line_to(dc, client.right - 5, client.bottom - 5);
    pf_move_to_ex(dc, 5, client.bottom - 5, nullptr);
    pf_line_to(dc, 150, 50);
    pf_select_object(dc, old);
    pf_delete_object(pen);
    pf_ellipse(dc, 200, 20, 260, 70);
    pf_set_bk_mode(dc, PF_TRANSPARENT);
    pf_set_text_color(dc, 0x202020);
    std::u16string text = u"Grüße, X11: 0123456789";
    pf_text_out_w(dc, 12, 90, text.c_str(), int32_t(text.size()));
}

LRESULT proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == PF_WM_PAINT) {
        PfPaintStruct ps;
        HDC dc = pf_begin_paint(hwnd, &ps);
        PfRect client;
        pf_get_client_rect(hwnd, &client);
        draw_scene(dc, client);
        pf_end_paint(hwnd, &ps);
        return 0;
    }
    if (g_order_on && (message == PF_WM_LBUTTONDOWN || message == PF_WM_LBUTTONUP || message == PF_WM_CLOSE))
        g_order.push_back(message);
    if (message == PF_WM_CLOSE) {
        ++g_closes;
        return 0;  // kept: the test looks at it
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

void pump() {
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
}

class X11Windows : public x11_test::BackendTest {
protected:
    void SetUp() override {
        x11_test::BackendTest::SetUp();
        PfWndClassW wc;
        wc.proc = proc;
        wc.instance = 0x400000;
        wc.class_name = u"X11TestWindow";
        pf_register_class_w(wc);
        g_closes = 0;
    }
    void TearDown() override {
        for (HWND h : made)
            if (pf_is_window(h)) pf_destroy_window(h);
        pump();
        x11_test::BackendTest::TearDown();
        pf_unregister_class_w(u"X11TestWindow", 0x400000);
    }
    HWND make(uint32_t style, PfRect r, const char16_t* title = u"Test", uint32_t ex_style = 0) {
        HWND h = pf_create_window_ex_w(ex_style, u"X11TestWindow", title, style, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, 0, 0, 0x400000, nullptr);
        made.push_back(h);
        return h;
    }
    // Waits (pumping our messages) until the backend has caught up: every
    // job posted so far has run and the server has answered.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            pump();
            x11::call([] { XSync(x11::display(), False); });
            pump();
        }
        XSync(observer, False);
    }
    ::Window xw(HWND h) { return x11::xwindow_of(h); }
    PfRect root_geometry(::Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(observer, w, &a)) return {};
        int x, y;
        ::Window child;
        XTranslateCoordinates(observer, w, DefaultRootWindow(observer), 0, 0, &x, &y, &child);
        return PfRect{x, y, x + a.width, y + a.height};
    }
    bool viewable(::Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(observer, w, &a) && a.map_state == IsViewable;
    }
    std::vector<unsigned char> property(::Window w, const char* name, Atom* type = nullptr) {
        Atom t;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        std::vector<unsigned char> out;
        if (XGetWindowProperty(observer, w, XInternAtom(observer, name, False), 0, 65536, False, AnyPropertyType, &t,
                               &format, &n, &after, &data) == Success &&
            data) {
            size_t unit = format == 32 ? sizeof(long) : format / 8;
            out.assign(data, data + n * unit);
            XFree(data);
        }
        if (type) *type = t;
        return out;
    }
    std::vector<long> longs(::Window w, const char* name) {
        auto bytes = property(w, name);
        std::vector<long> out(bytes.size() / sizeof(long));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(long));
        return out;
    }
    std::vector<HWND> made;
};

TEST_F(X11Windows, AShownWindowHasAnXWindowWithItsNames) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, PfRect{100, 100, 500, 400}, u"Posteingang – Grüße");
    settle();
    EXPECT_EQ(xw(h), ::Window(0));  // not shown yet
    pf_show_window(h, PF_SW_SHOWNORMAL);
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    EXPECT_EQ(x11::hwnd_of(w), h);
    EXPECT_TRUE(viewable(w));
    auto name = property(w, "_NET_WM_NAME");
    EXPECT_EQ(std::string(name.begin(), name.end()), "Posteingang \u2013 Gr\u00fc\u00dfe");
    XClassHint cls;
    ASSERT_TRUE(XGetClassHint(observer, w, &cls));
    EXPECT_STREQ(cls.res_name, "korvex");
    EXPECT_STREQ(cls.res_class, "Korvex");
    XFree(cls.res_name);
    XFree(cls.res_class);
    EXPECT_EQ(longs(w, "_NET_WM_PID"), std::vector<long>{long(getpid())});
    // Captioned: the client area, with decorations asked for.
    PfRect client;
    pf_get_client_rect(h, &client);
    PfPoint origin{0, 0};
    pf_client_to_screen(h, &origin);
    EXPECT_EQ(root_geometry(w), (PfRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom}));
    EXPECT_EQ(longs(w, "_MOTIF_WM_HINTS")[2], 1);

    pf_set_window_text_w(h, u"Neu");
    settle();
    name = property(w, "_NET_WM_NAME");
    EXPECT_EQ(std::string(name.begin(), name.end()), "Neu");

    pf_show_window(h, PF_SW_HIDE);
    settle();
    EXPECT_FALSE(viewable(w));
    EXPECT_EQ(xw(h), w);  // kept while hidden
    pf_show_window(h, PF_SW_SHOWNA);
    settle();
    EXPECT_TRUE(viewable(w));
    pf_destroy_window(h);
    settle();
    EXPECT_EQ(x11::hwnd_of(w), HWND(0));
    XWindowAttributes a;
    XSync(observer, False);
    auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    EXPECT_FALSE(XGetWindowAttributes(observer, w, &a));  // gone from the server
    XSetErrorHandler(old);
}

TEST_F(X11Windows, GeometryFollowsBothWays) {
    // Without a caption the X window is the whole window, undecorated.
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, PfRect{50, 60, 350, 260});
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    EXPECT_EQ(root_geometry(w), (PfRect{50, 60, 350, 260}));
    EXPECT_EQ(longs(w, "_MOTIF_WM_HINTS")[2], 0);

    pf_set_window_pos(h, 0, 400, 300, 640, 480, PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    settle();
    EXPECT_EQ(root_geometry(w), (PfRect{400, 300, 1040, 780}));

    // Someone else moves and sizes the X window (a window manager would):
    // the layer's window follows with Windows' messages.
    XMoveResizeWindow(observer, w, 120, 130, 500, 333);
    XSync(observer, False);
    PfRect r;
    ASSERT_TRUE(x11_test::wait_until(
        [&] {
            pf_get_window_rect(h, &r);
            return r == PfRect{120, 130, 620, 463};
        },
        pump));
    settle();
    EXPECT_EQ(root_geometry(w), (PfRect{120, 130, 620, 463}));  // no echo moved it back

    // A captioned window keeps its frame around the client area the X
    // window shows.
    HWND c = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, PfRect{200, 200, 600, 500});
    settle();
    PfRect before;
    pf_get_window_rect(c, &before);
    XMoveResizeWindow(observer, xw(c), 300, 250, 320, 240);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until(
        [&] {
            PfRect cl;
            pf_get_client_rect(c, &cl);
            PfPoint o{0, 0};
            pf_client_to_screen(c, &o);
            return o.x == 300 && o.y == 250 && cl.right == 320 && cl.bottom == 240;
        },
        pump));
}

TEST_F(X11Windows, FocusAndActivationBothWays) {
    HWND a = make(PF_WS_OVERLAPPEDWINDOW, PfRect{10, 10, 300, 200}, u"A");
    HWND b = make(PF_WS_OVERLAPPEDWINDOW, PfRect{400, 10, 700, 200}, u"B");
    pf_show_window(a, PF_SW_SHOWNORMAL);
    pf_show_window(b, PF_SW_SHOWNORMAL);
    settle();
    ::Window focus;
    int revert;
    // The layer's activation moves the server's focus.
    XGetInputFocus(observer, &focus, &revert);
    EXPECT_EQ(focus, xw(b));
    pf_set_active_window(a);
    settle();
    XGetInputFocus(observer, &focus, &revert);
    EXPECT_EQ(focus, xw(a));

    // The server's focus moves: the layer activates.
    XSetInputFocus(observer, xw(b), RevertToParent, CurrentTime);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until([&] { return pf_get_active_window() == b; }, pump));
    EXPECT_EQ(pf_get_foreground_window(), b);

    // To another program's window: nothing of ours is active.
    ::Window other = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 800, 10, 100, 100, 0, 0, 0);
    XMapWindow(observer, other);
    XSync(observer, False);
    XSetInputFocus(observer, other, RevertToParent, CurrentTime);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until([&] { return pf_get_active_window() == 0; }, pump));
    EXPECT_EQ(pf_get_foreground_window(), HWND(0));
    XDestroyWindow(observer, other);
}

// WS_VISIBLE taken out of the style alone, as a window's default handling
// run "unseen" does for a moment (or WM_SETREDRAW), stops the drawing, not
// the showing: the X window stays mapped and keeps the keyboard focus,
// and what changes meanwhile (the title) still reaches the server. Only a
// hide unmaps it.
TEST_F(X11Windows, AStyleWithoutVisibleKeepsTheWindowMappedAndFocused) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, PfRect{100, 100, 400, 300}, u"Seen");
    pf_show_window(h, PF_SW_SHOWNORMAL);
    settle();
    const ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    ASSERT_TRUE(viewable(w));
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(observer, &focus, &revert);
    ASSERT_EQ(focus, w);

    const uint32_t style = uint32_t(pf_get_window_long(h, PF_GWL_STYLE));
    pf_set_window_long(h, PF_GWL_STYLE, int32_t(style & ~PF_WS_VISIBLE));
    pf_set_window_text_w(h, u"Unseen");
    settle();
    EXPECT_TRUE(viewable(w));
    auto name = property(w, "_NET_WM_NAME");
    EXPECT_EQ(std::string(name.begin(), name.end()), "Unseen");
    pf_set_window_long(h, PF_GWL_STYLE, int32_t(style));
    settle();
    EXPECT_TRUE(viewable(w));
    XGetInputFocus(observer, &focus, &revert);
    EXPECT_EQ(focus, w) << "the window kept the keyboard focus";

    pf_show_window(h, PF_SW_HIDE);
    settle();
    EXPECT_FALSE(viewable(w));
}

TEST_F(X11Windows, CloseRequestBecomesWmClose) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, PfRect{10, 10, 300, 200});
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    x11_test::close_request(observer, w);
    ASSERT_TRUE(x11_test::wait_until([] { return g_closes.load() == 1; }, pump));
    EXPECT_TRUE(pf_is_window(h));  // the procedure kept it
}

// A close request that came after a click is taken after it: a program
// late to its queue finishes the drag the user made before it closes (and
// saves what the drag changed), as a click on Windows' close button comes
// after the input before it.
TEST_F(X11Windows, ACloseRequestComesAfterTheInputBeforeIt) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, PfRect{10, 10, 300, 200});
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    ASSERT_TRUE(x11_test::wait_viewable(observer, w));
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(observer, w, DefaultRootWindow(observer), 60, 60, &x, &y, &child);
    XTestFakeMotionEvent(observer, -1, x, y, CurrentTime);
    XSync(observer, False);
    settle();
    g_order.clear();
    g_order_on = true;
    // The click and the request reach the backend while this thread takes
    // nothing from its queue: the program is busy.
    XTestFakeButtonEvent(observer, 1, True, CurrentTime);
    XTestFakeButtonEvent(observer, 1, False, CurrentTime);
    x11_test::close_request(observer, w);
    XSync(observer, False);
    for (int i = 0; i < 3; ++i)
        x11::call([] { XSync(x11::display(), False); });
    ASSERT_TRUE(x11_test::wait_until([] { return g_closes.load() == 1; }, pump));
    pump();
    g_order_on = false;
    EXPECT_EQ(g_order, (std::vector<uint32_t>{PF_WM_LBUTTONDOWN, PF_WM_LBUTTONUP, PF_WM_CLOSE}));
}

// The screen's pixels of an X window, read with ImageMagick's import.
std::vector<uint32_t> grab(::Window w, int width, int height) {
    std::string dir = test_world::temp_root();
    std::string file = dir + "/grab-" + std::to_string(w) + ".rgb";
    std::string cmd = "import -window " + std::to_string(w) + " -depth 8 rgb:" + file + " 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::vector<uint32_t> out;
    if (raw.size() != size_t(width) * size_t(height) * 3) {
        ADD_FAILURE() << "import gave " << raw.size() << " bytes for " << width << "x" << height;
        return out;
    }
    for (size_t i = 0; i < raw.size(); i += 3) out.push_back(uint32_t(raw[i]) << 16 | uint32_t(raw[i + 1]) << 8 | raw[i + 2]);
    return out;
}

void same_pixels(const std::vector<uint32_t>& screen, const std::vector<uint32_t>& drawn, int width) {
    ASSERT_EQ(screen.size(), drawn.size());
    size_t differ = 0;
    for (size_t i = 0; i < screen.size(); ++i)
        if (screen[i] != drawn[i] && differ++ < 5)
            ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": screen " << std::hex << screen[i]
                          << " drawn " << drawn[i];
    EXPECT_EQ(differ, 0u);
}

TEST_F(X11Windows, TheScreenShowsWhatTheLayerDrew) {
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
        pf_display_stop();
        x11::shm_allowed_set(shm);
        ASSERT_TRUE(pf_display_start_x11(x11_test::display_name().c_str()));
        HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, PfRect{30, 40, 430, 240});
        pf_update_window(h);
        settle();
        ::Window w = xw(h);
        ASSERT_NE(w, ::Window(0));
        std::vector<uint32_t> drawn(400 * 200);
        ASSERT_TRUE(pf_win_surface_pixels(h, PfRect{0, 0, 400, 200}, drawn.data()));
        // Something was drawn: the test's scene, not a blank surface.
        EXPECT_EQ(drawn[size_t(25) * 400 + 25], 0xFF0000u);
        same_pixels(grab(w, 400, 200), drawn, 400);

        // A later paint of some of the window reaches the screen too.
        HDC dc = pf_get_dc(h);
        HBRUSH green = pf_create_solid_brush(0x00FF00);
        pf_fill_rect(dc, PfRect{100, 100, 180, 150}, green);
        pf_delete_object(green);
        pf_release_dc(h, dc);
        settle();
        ASSERT_TRUE(pf_win_surface_pixels(h, PfRect{0, 0, 400, 200}, drawn.data()));
        EXPECT_EQ(drawn[size_t(120) * 400 + 120], 0x00FF00u);
        same_pixels(grab(w, 400, 200), drawn, 400);
        pf_destroy_window(h);
        settle();
    }
    x11::shm_allowed_set(true);
}

TEST_F(X11Windows, MonitorsComeFromRandr) {
    std::vector<PfMonitorDesc> list = pf_monitors_get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].rect, (PfRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(list[0].primary);
    // A panel's work area, as a window manager publishes it.
    long area[4] = {0, 0, 1920, 1040};
    XChangeProperty(observer, DefaultRootWindow(observer), XInternAtom(observer, "_NET_WORKAREA", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    XSync(observer, False);
    ASSERT_TRUE(x11_test::wait_until([] { return pf_monitors_get()[0].work == PfRect{0, 0, 1920, 1040}; }));
    XDeleteProperty(observer, DefaultRootWindow(observer), XInternAtom(observer, "_NET_WORKAREA", False));
    XSync(observer, False);
    pf_display_stop();
    EXPECT_EQ(pf_monitors_get().size(), 1u);  // the layer's own default again
}

TEST_F(X11Windows, LayeredShapedAndStatedWindows) {
    // LWA_ALPHA: the 32-bit visual and the opacity property.
    HWND l = make(PF_WS_POPUP, PfRect{10, 10, 110, 110}, u"L", PF_WS_EX_LAYERED);
    ASSERT_TRUE(pf_set_layered_window_attributes(l, 0, 0x80, PF_LWA_ALPHA));
    pf_show_window(l, PF_SW_SHOWNA);
    settle();
    ASSERT_NE(xw(l), ::Window(0));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(observer, xw(l), &a));
    EXPECT_EQ(a.depth, 32);
    auto opacity = longs(xw(l), "_NET_WM_WINDOW_OPACITY");
    ASSERT_EQ(opacity.size(), 1u);
    EXPECT_EQ(uint32_t(opacity[0]), 0x80808080u);

    // SetWindowRgn: the X window takes the same shape.
    HWND s = make(PF_WS_POPUP | PF_WS_VISIBLE, PfRect{200, 10, 300, 110});
    settle();
    pf_set_window_rgn(s, pf_create_rect_rgn(10, 20, 60, 70), true);
    settle();
    int count = 0, order = 0;
    XRectangle* rects = XShapeGetRectangles(observer, xw(s), ShapeBounding, &count, &order);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rects[0].x, 10);
    EXPECT_EQ(rects[0].y, 20);
    EXPECT_EQ(rects[0].width, 50);
    EXPECT_EQ(rects[0].height, 50);
    XFree(rects);

    // Maximised before it is first shown: the state the window manager
    // reads when it maps the window.
    HWND m = make(PF_WS_OVERLAPPEDWINDOW, PfRect{10, 10, 300, 200});
    pf_show_window(m, PF_SW_SHOWMAXIMIZED);
    settle();
    auto states = longs(xw(m), "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), long(XInternAtom(observer, "_NET_WM_STATE_MAXIMIZED_VERT", False))),
              states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), long(XInternAtom(observer, "_NET_WM_STATE_MAXIMIZED_HORZ", False))),
              states.end());
}

}  // namespace

namespace {

// A window manager of the test's own, as small as the check needs: it
// announces itself and _NET_WM_MOVERESIZE on the root, and takes the
// requests sent to the root.
TEST_F(X11Windows, FramelessDragsGoToTheWindowManager) {
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, PfRect{100, 100, 400, 300});
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    ::Window root = DefaultRootWindow(observer);
    ::Window check = XCreateSimpleWindow(observer, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(observer, check, XInternAtom(observer, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(observer, root, XInternAtom(observer, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    Atom supported[] = {XInternAtom(observer, "_NET_WM_MOVERESIZE", False)};
    XSelectInput(observer, root, SubstructureRedirectMask);
    XChangeProperty(observer, root, XInternAtom(observer, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 1);
    XSync(observer, False);
    settle();

    struct Case {
        uint32_t command;
        long direction;
    } cases[] = {
        {PF_SC_MOVE | PF_HTCAPTION, 8},
        {PF_SC_SIZE | (PF_HTBOTTOMRIGHT - PF_HTLEFT + 1), 4},
        {PF_SC_SIZE | (PF_HTLEFT - PF_HTLEFT + 1), 7},
        {PF_SC_SIZE | (PF_HTTOP - PF_HTLEFT + 1), 1},
    };
    Atom moveresize = XInternAtom(observer, "_NET_WM_MOVERESIZE", False);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        pf_send_message(h, PF_WM_SYSCOMMAND, c.command, 0);
        settle();
        XEvent e;
        bool got = false;
        while (XPending(observer)) {
            XNextEvent(observer, &e);
            if (e.type == ClientMessage && e.xclient.message_type == moveresize) {
                got = true;
                EXPECT_EQ(e.xclient.window, w);
                EXPECT_EQ(e.xclient.data.l[2], c.direction);
                EXPECT_EQ(e.xclient.data.l[3], 1);  // the first button
            }
        }
        EXPECT_TRUE(got);
    }
    XSelectInput(observer, root, NoEventMask);
    XDeleteProperty(observer, root, XInternAtom(observer, "_NET_SUPPORTED", False));
    XDeleteProperty(observer, root, XInternAtom(observer, "_NET_SUPPORTING_WM_CHECK", False));
    XDestroyWindow(observer, check);
    XSync(observer, False);
}

TEST_F(X11Windows, TheCursorFollowsTheLayers) {
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE, PfRect{100, 100, 400, 300});
    settle();
    ASSERT_NE(xw(h), ::Window(0));
    XWarpPointer(observer, None, DefaultRootWindow(observer), 0, 0, 0, 0, 200, 200);
    XSync(observer, False);
    int event_base, error_base;
    ASSERT_TRUE(XFixesQueryExtension(observer, &event_base, &error_base));
    auto shown = [&]() {
        XFixesCursorImage* im = XFixesGetCursorImage(observer);
        std::pair<unsigned long, std::string> out{im ? im->cursor_serial : 0, im && im->name ? im->name : ""};
        if (im) XFree(im);
        return out;
    };
    pf_set_cursor(pf_load_cursor(PF_IDC_ARROW));
    settle();
    auto arrow = shown();
    pf_set_cursor(pf_load_cursor(PF_IDC_IBEAM));
    settle();
    auto beam = shown();
    EXPECT_NE(beam.first, arrow.first);  // another cursor is on the window
    pf_show_cursor(false);
    settle();
    XFixesCursorImage* im = XFixesGetCursorImage(observer);
    ASSERT_NE(im, nullptr);
    // Hidden: an image with nothing visible in it.
    bool visible = false;
    for (int i = 0; i < im->width * im->height; ++i) visible = visible || (im->pixels[i] >> 24) != 0;
    EXPECT_FALSE(visible);
    XFree(im);
    pf_show_cursor(true);
    pf_set_cursor(pf_load_cursor(PF_IDC_ARROW));
}

}  // namespace

namespace {

// A window that paints slowly: it fills its client area red, lets the test
// look at the screen while the paint is under way, then fills it blue.
std::function<void()> g_during_paint;

LRESULT slow_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == PF_WM_PAINT) {
        PfPaintStruct ps;
        HDC dc = pf_begin_paint(hwnd, &ps);
        PfRect client;
        pf_get_client_rect(hwnd, &client);
        HBRUSH red = pf_create_solid_brush(0x0000FF), blue = pf_create_solid_brush(0xFF0000);
        pf_fill_rect(dc, client, red);
        if (g_during_paint) g_during_paint();
        pf_fill_rect(dc, client, blue);
        pf_delete_object(red);
        pf_delete_object(blue);
        pf_end_paint(hwnd, &ps);
        return 0;
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

}  // namespace

TEST_F(X11Windows, ASlowPaintNeverShowsHalfAFrame) {
    // The class background is green: what a window made larger shows until
    // it has repainted.
    HBRUSH green = pf_create_solid_brush(0x00C000);
    PfWndClassW wc;
    wc.proc = slow_proc;
    wc.instance = 0x400000;
    wc.class_name = u"X11SlowWindow";
    wc.background = green;
    ASSERT_NE(pf_register_class_w(wc), 0);
    HWND h = pf_create_window_ex_w(0, u"X11SlowWindow", u"Slow", PF_WS_POPUP | PF_WS_VISIBLE, 50, 50, 200, 100, 0, 0,
                                   0x400000, nullptr);
    made.push_back(h);
    pf_update_window(h);
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    std::vector<uint32_t> first = grab(w, 200, 100);
    ASSERT_EQ(first.size(), 20000u);
    EXPECT_EQ(first[size_t(50) * 200 + 100], 0x0000FFu);  // blue: the finished frame

    // Made larger, the window paints again, slowly; meanwhile the screen is
    // shown afresh (an exposure) and looked at: the old frame where it
    // was, green where the window grew, never the half-done red.
    int looks = 0;
    g_during_paint = [&] {
        ++looks;
        XClearArea(observer, w, 0, 0, 0, 0, True);
        XSync(observer, False);
        for (int i = 0; i < 3; ++i) x11::call([] { XSync(x11::display(), False); });
        std::vector<uint32_t> now = grab(w, 300, 160);
        ASSERT_EQ(now.size(), size_t(300 * 160));
        size_t red = 0, black = 0;
        for (uint32_t p : now) {
            red += p == 0xFF0000u;
            black += p == 0;
        }
        EXPECT_EQ(red, 0u);
        EXPECT_EQ(black, 0u);
        EXPECT_EQ(now[size_t(50) * 300 + 100], 0x0000FFu);
        EXPECT_EQ(now[size_t(150) * 300 + 250], 0x00C000u);
    };
    ASSERT_TRUE(pf_set_window_pos(h, 0, 0, 0, 300, 160, PF_SWP_NOMOVE | PF_SWP_NOZORDER));
    settle();
    g_during_paint = nullptr;
    EXPECT_EQ(looks, 1);
    // Finished, the whole new frame shows.
    std::vector<uint32_t> done = grab(w, 300, 160);
    ASSERT_EQ(done.size(), size_t(300 * 160));
    for (uint32_t p : done) ASSERT_EQ(p, 0x0000FFu);
    pf_destroy_window(h);
    settle();
    pf_unregister_class_w(u"X11SlowWindow", 0x400000);
    pf_delete_object(green);
}

namespace {

LRESULT limited_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == PF_WM_GETMINMAXINFO) {
        auto* mmi = reinterpret_cast<PfMinMaxInfo*>(lparam);
        mmi->min_track_size = PfPoint{320, 240};
        mmi->max_track_size = PfPoint{900, 700};
        return 0;
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

}  // namespace

TEST_F(X11Windows, SizeLimitsReachTheWindowManager) {
    PfWndClassW wc;
    wc.proc = limited_proc;
    wc.instance = 0x400000;
    wc.class_name = u"X11Limited";
    ASSERT_NE(pf_register_class_w(wc), 0);
    struct Case {
        const char* note;
        uint32_t style;
        bool resizable;
    };
    const Case cases[] = {
        {"captioned, sizing border: the client part of the limits", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, true},
        {"popup, sizing border: the limits themselves", PF_WS_POPUP | PF_WS_THICKFRAME | PF_WS_VISIBLE, true},
        {"no sizing border: the size it has", PF_WS_POPUP | PF_WS_VISIBLE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        HWND h = pf_create_window_ex_w(0, u"X11Limited", u"Limited", c.style, 60, 60, 500, 400, 0, 0, 0x400000, nullptr);
        made.push_back(h);
        settle();
        ::Window w = xw(h);
        ASSERT_NE(w, ::Window(0));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(observer, w, &hints, &supplied));
        ASSERT_TRUE(hints.flags & PMinSize);
        ASSERT_TRUE(hints.flags & PMaxSize);
        PfRect rect, client;
        pf_get_window_rect(h, &rect);
        pf_get_client_rect(h, &client);
        PfRect shown = root_geometry(w);
        int32_t ncx = (rect.right - rect.left) - (shown.right - shown.left);
        int32_t ncy = (rect.bottom - rect.top) - (shown.bottom - shown.top);
        if (c.resizable) {
            EXPECT_EQ(hints.min_width, 320 - ncx);
            EXPECT_EQ(hints.min_height, 240 - ncy);
            EXPECT_EQ(hints.max_width, 900 - ncx);
            EXPECT_EQ(hints.max_height, 700 - ncy);
        } else {
            EXPECT_EQ(hints.min_width, shown.right - shown.left);
            EXPECT_EQ(hints.max_width, shown.right - shown.left);
            EXPECT_EQ(hints.min_height, shown.bottom - shown.top);
            EXPECT_EQ(hints.max_height, shown.bottom - shown.top);
        }
        pf_destroy_window(h);
        settle();
    }
    pf_unregister_class_w(u"X11Limited", 0x400000);
}

namespace {

// A square icon of one colour, by its pixels (0xAARRGGBB; an alpha of 0
// everywhere makes an opaque icon).
HICON solid_icon(int side, uint32_t argb) {
    std::vector<uint8_t> colour(size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < colour.size(); i += 4) std::memcpy(&colour[i], &argb, 4);
    std::vector<uint8_t> mask(size_t((side + 15) / 16 * 2) * size_t(side), 0);
    return pf_create_icon(side, side, 1, 32, mask.data(), colour.data());
}

// xprop's reading of a window's property.
std::string xprop(::Window w, const char* property) {
    const std::string command = "xprop -display " + x11_test::display_name() + " -id " + std::to_string(w) + " " +
                                property + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

}  // namespace

TEST_F(X11Windows, WindowIconsArePublishedAsArgb) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, PfRect{50, 50, 250, 200});
    pf_show_window(h, PF_SW_SHOWNORMAL);
    settle();
    ::Window w = xw(h);
    ASSERT_NE(w, ::Window(0));
    EXPECT_TRUE(longs(w, "_NET_WM_ICON").empty()) << "no icon, none published";

    const HICON small = solid_icon(16, 0xFF2040C0);  // opaque
    const HICON big = solid_icon(32, 0x80FF0000);    // half-transparent red
    pf_send_message(h, PF_WM_SETICON, PF_ICON_SMALL, LPARAM(small));
    pf_send_message(h, PF_WM_SETICON, PF_ICON_BIG, LPARAM(big));
    settle();
    // Width, height, then the pixels top row first: the small icon, then
    // the big one.
    const std::vector<long> icons = longs(w, "_NET_WM_ICON");
    ASSERT_EQ(icons.size(), size_t(2 + 16 * 16 + 2 + 32 * 32));
    EXPECT_EQ(icons[0], 16);
    EXPECT_EQ(icons[1], 16);
    EXPECT_EQ(uint32_t(icons[2]), 0xFF2040C0u);
    EXPECT_EQ(icons[2 + 256], 32);
    EXPECT_EQ(uint32_t(icons[2 + 256 + 2]), 0x80FF0000u) << "straight alpha";
    // xprop finds both icons in it.
    const std::string seen = xprop(w, "_NET_WM_ICON");
    EXPECT_NE(seen.find("Icon (16 x 16):"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Icon (32 x 32):"), std::string::npos) << seen;

    // Taken away, the property goes.
    pf_send_message(h, PF_WM_SETICON, PF_ICON_SMALL, 0);
    pf_send_message(h, PF_WM_SETICON, PF_ICON_BIG, 0);
    settle();
    EXPECT_TRUE(longs(w, "_NET_WM_ICON").empty());
    pf_destroy_icon(small);
    pf_destroy_icon(big);
}
