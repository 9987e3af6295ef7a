// The notification-area icon in a system tray: a minimal XEmbed tray of
// the test's own (the manager side of the system-tray protocol) docks the
// icon, and xdotool's clicks on it must reach the icon's window as its
// callback message.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_icon.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_tray.h"
#include "platform/win/pf_win_x11_internal.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;

// A tray: owns _NET_SYSTEM_TRAY_S0, announces itself on the root, and
// docks each icon asked for (reparented into it, 24x24, one beside the
// other, mapped as its _XEMBED_INFO asks).
class TestTray {
public:
    explicit TestTray(const std::string& name) : dpy_(XOpenDisplay(name.c_str())) {}
    ~TestTray() {
        stop();
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    void start() {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x00FF00;
        window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, 200, 32, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XSelectInput(dpy_, window_, SubstructureNotifyMask);
        XMapRaised(dpy_, window_);
        Atom selection = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(dpy_, selection, window_, CurrentTime);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = DefaultRootWindow(dpy_);
        e.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = long(selection);
        e.xclient.data.l[2] = long(window_);
        XSendEvent(dpy_, DefaultRootWindow(dpy_), False, StructureNotifyMask, &e);
        XSync(dpy_, False);
    }
    void stop() {
        if (!window_) return;
        XDestroyWindow(dpy_, window_);
        XSync(dpy_, False);
        window_ = 0;
        icons.clear();
    }
    // Handles what came: dock requests.
    void pump() {
        if (!window_) return;
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type != ClientMessage || e.xclient.message_type != XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False))
                continue;
            if (e.xclient.data.l[1] != 0) continue;  // SYSTEM_TRAY_REQUEST_DOCK
            ::Window icon = ::Window(e.xclient.data.l[2]);
            XReparentWindow(dpy_, icon, window_, 4 + 28 * int(icons.size()), 4);
            XResizeWindow(dpy_, icon, 24, 24);
            if (embed_info_mapped(icon)) XMapWindow(dpy_, icon);
            icons.push_back(icon);
            XSync(dpy_, False);
        }
    }
    bool embed_info_mapped(::Window icon) {
        Atom info = XInternAtom(dpy_, "_XEMBED_INFO", False);
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool mapped = false;
        if (XGetWindowProperty(dpy_, icon, info, 0, 2, False, info, &type, &format, &n, &after, &data) == Success &&
            data && n == 2 && format == 32)
            mapped = (reinterpret_cast<unsigned long*>(data)[1] & 1) != 0;
        if (data) XFree(data);
        return mapped;
    }
    // The windows the tray holds now (XQueryTree).
    std::vector<::Window> children() {
        ::Window root, parent, *kids = nullptr;
        unsigned n = 0;
        std::vector<::Window> out;
        if (XQueryTree(dpy_, window_, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }
    // How many of the icon's pixels are not the tray's green.
    int drawn_pixels(::Window icon) {
        XImage* image = XGetImage(dpy_, icon, 0, 0, 24, 24, AllPlanes, ZPixmap);
        if (!image) return -1;
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0x00FF00) ++n;
        XDestroyImage(image);
        return n;
    }

    static constexpr int x = 1600, y = 0;
    std::vector<::Window> icons;

private:
    Display* dpy_ = nullptr;
    ::Window window_ = 0;
};

struct Msg {
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
    bool ctrl;  // Ctrl down in the input's record as the message came
};

std::mutex g_lock;
std::vector<Msg> g_msgs;
constexpr uint32_t k_callback = PF_WM_APP + 7;
constexpr uint32_t k_id = 42;
uint32_t g_taskbar_created = 0;

bool add_icon(HWND hwnd, uint32_t version) {
    PfNotifyIconDataW d;
    d.hwnd = hwnd;
    d.id = k_id;
    d.flags = PF_NIF_MESSAGE | PF_NIF_ICON | PF_NIF_TIP;
    d.callback_message = k_callback;
    d.icon = pf_load_icon_w(0, pf_make_int_resource_w(PF_IDI_APPLICATION));
    std::u16string tip = u"Ostrel";
    std::copy(tip.begin(), tip.end(), d.tip);
    if (!pf_shell_notify_icon_w(PF_NIM_ADD, &d)) return false;
    d.timeout_or_version = version;
    return pf_shell_notify_icon_w(PF_NIM_SETVERSION, &d);
}

LRESULT proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == k_callback || (g_taskbar_created && message == g_taskbar_created)) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_msgs.push_back(Msg{message, wparam, lparam, (pf_get_async_key_state(PF_VK_CONTROL) & 0x8000) != 0});
    }
    // The icon comes back with the taskbar, as a program re-adds it.
    if (g_taskbar_created && message == g_taskbar_created) add_icon(hwnd, 0);
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

constexpr HINSTANCE k_instance = 0x400000;

class X11Tray : public x11_test::BackendTest {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_msgs.clear();
        }
        x11_test::BackendTest::SetUp();
        if (HasFatalFailure()) return;
        // The backend has started all it runs once a job of ours has run.
        ASSERT_TRUE(kx::win::x11::call([] {}));
        g_taskbar_created = pf_register_window_message_w(u"TaskbarCreated");
        PfWndClassW wc;
        wc.proc = proc;
        wc.instance = k_instance;
        wc.class_name = u"X11 Tray";
        ASSERT_NE(pf_register_class_w(wc), 0);
        // A hidden window owns the icon, as the program's main window may.
        hwnd = pf_create_window_ex_w(0, u"X11 Tray", u"tray", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr);
        ASSERT_NE(hwnd, 0u);
        tray = std::make_unique<TestTray>(x11_test::display_name());
        ASSERT_TRUE(tray->ok());
    }
    void TearDown() override {
        tray.reset();
        if (hwnd) pf_destroy_window(hwnd);
        pf_unregister_class_w(u"X11 Tray", k_instance);
        x11_test::BackendTest::TearDown();
    }
    void pump() {
        tray->pump();
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
    }
    bool wait(const std::function<bool()>& check) { return x11_test::wait_until(check, [&] { pump(); }); }
    std::vector<Msg> msgs(uint32_t message) {
        std::lock_guard<std::mutex> guard(g_lock);
        std::vector<Msg> out;
        for (const Msg& m : g_msgs)
            if (m.message == message) out.push_back(m);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(g_lock);
        g_msgs.clear();
    }
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    HWND hwnd = 0;
    std::unique_ptr<TestTray> tray;
};

TEST_F(X11Tray, ATrayThatStartsLaterGetsTheIconAndItsClicks) {
    // No tray yet: the notification area is missing.
    EXPECT_FALSE(add_icon(hwnd, 0));
    tray->start();
    // The tray's arrival is "TaskbarCreated"; the window adds its icon
    // again, and the tray docks it: our window becomes the tray's child.
    ASSERT_TRUE(wait([&] { return !msgs(g_taskbar_created).empty(); }));
    ASSERT_TRUE(wait([&] { return tray->icons.size() == 1; }));
    ::Window icon = tray->icons[0];
    ASSERT_TRUE(wait([&] {
        std::vector<::Window> kids = tray->children();
        return std::find(kids.begin(), kids.end(), icon) != kids.end();
    }));
    EXPECT_TRUE(tray->embed_info_mapped(icon));
    EXPECT_EQ(pf_tray_icon_count(), 1u);
    // The icon is drawn.
    EXPECT_TRUE(wait([&] { return tray->drawn_pixels(icon) > 20; }));

    // A left click: the mouse messages in lParam, the id in wParam
    // (version 0).
    const int cx = TestTray::x + 4 + 12, cy = TestTray::y + 4 + 12;
    run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
    ASSERT_TRUE(wait([&] {
        for (const Msg& m : msgs(k_callback))
            if (m.lparam == LPARAM(PF_WM_LBUTTONUP)) return true;
        return false;
    }));
    std::vector<Msg> got;
    for (const Msg& m : msgs(k_callback))
        if (m.lparam != LPARAM(PF_WM_MOUSEMOVE)) got.push_back(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wparam, WPARAM(k_id));
    EXPECT_EQ(got[0].lparam, LPARAM(PF_WM_LBUTTONDOWN));
    EXPECT_EQ(got[1].lparam, LPARAM(PF_WM_LBUTTONUP));
    // The program finds the pointer where the click was.
    PfPoint at;
    pf_get_cursor_pos(&at);
    EXPECT_EQ(at.x, cx);
    EXPECT_EQ(at.y, cy);

    // The tray goes: so does the notification area, with its icons.
    tray->stop();
    ASSERT_TRUE(wait([&] { return pf_tray_icon_count() == 0; }));
    EXPECT_FALSE(add_icon(hwnd, 0));
}

TEST_F(X11Tray, Version4IconsGetTheMessageAndIdInLParamAndTheContextMenu) {
    // A tray that is there before the backend starts.
    kx::pf_display_stop();
    tray->start();
    ASSERT_TRUE(kx::pf_display_start_x11(x11_test::display_name().c_str()));
    ASSERT_TRUE(kx::win::x11::call([] {}));
    ASSERT_TRUE(add_icon(hwnd, 4));
    ASSERT_TRUE(wait([&] { return tray->icons.size() == 1; }));
    ASSERT_TRUE(wait([&] { return tray->drawn_pixels(tray->icons[0]) > 20; }));
    clear();
    const int cx = TestTray::x + 4 + 5, cy = TestTray::y + 4 + 7;
    run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 3");
    ASSERT_TRUE(wait([&] {
        for (const Msg& m : msgs(k_callback))
            if ((m.lparam & 0xFFFF) == PF_WM_CONTEXTMENU) return true;
        return false;
    }));
    std::vector<Msg> got;
    for (const Msg& m : msgs(k_callback))
        if ((m.lparam & 0xFFFF) != PF_WM_MOUSEMOVE) got.push_back(m);
    ASSERT_EQ(got.size(), 3u);
    const uint32_t messages[] = {PF_WM_RBUTTONDOWN, PF_WM_RBUTTONUP, PF_WM_CONTEXTMENU};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(uint32_t(got[i].lparam), messages[i] | (k_id << 16)) << i;
        EXPECT_EQ(uint32_t(got[i].wparam), uint32_t(cx) | (uint32_t(cy) << 16)) << i;
    }
    // Removed from the notification area: its window leaves the tray.
    ::Window icon = tray->icons[0];
    PfNotifyIconDataW d;
    d.hwnd = hwnd;
    d.id = k_id;
    ASSERT_TRUE(pf_shell_notify_icon_w(PF_NIM_DELETE, &d));
    ASSERT_TRUE(wait([&] {
        std::vector<::Window> kids = tray->children();
        return std::find(kids.begin(), kids.end(), icon) == kids.end();
    }));
}

// Ctrl+F6 hides its window on the press, and the release goes to no
// window of ours: the input's record keeps Ctrl down. A click on the icon
// brings the keyboard as the server saw it with the click, so the window
// reads a plain right click as plain, and a Ctrl+right click still as one.
TEST_F(X11Tray, AClickOnTheIconLetsGoOfAModifierWhoseReleaseWentElsewhere) {
    tray->start();
    ASSERT_TRUE(wait([&] { return !msgs(g_taskbar_created).empty(); }));
    ASSERT_TRUE(wait([&] { return tray->icons.size() == 1; }));
    ASSERT_TRUE(wait([&] { return tray->drawn_pixels(tray->icons[0]) > 20; }));
    const int cx = TestTray::x + 4 + 12, cy = TestTray::y + 4 + 12;
    struct Row {
        const char* note;
        const char* keys_before;
        const char* keys_after;
        bool ctrl;
    };
    const Row rows[] = {
        {"Ctrl up on the keyboard", "", "", false},
        {"Ctrl held with the click", "keydown ctrl ", " keyup ctrl", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_TRUE(pf_key_state_set(PF_VK_LCONTROL, true));
        clear();
        run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " " + r.keys_before + "click 3" +
            r.keys_after);
        ASSERT_TRUE(wait([&] {
            for (const Msg& m : msgs(k_callback))
                if (m.lparam == LPARAM(PF_WM_RBUTTONUP)) return true;
            return false;
        }));
        for (const Msg& m : msgs(k_callback)) {
            if (m.lparam == LPARAM(PF_WM_RBUTTONDOWN) || m.lparam == LPARAM(PF_WM_RBUTTONUP)) {
                EXPECT_EQ(m.ctrl, r.ctrl) << m.lparam;
            }
        }
        pf_key_state_reset();
    }
}

}  // namespace
