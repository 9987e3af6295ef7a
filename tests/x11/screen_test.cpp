// The screen as the X server has it: its size, depth and DPI in the display
// DCs and the system metrics from the moment the display has started, the
// monitors from RandR, and the desktop's changes (XSETTINGS, resources,
// monitors) as the notices Windows sends: WM_DISPLAYCHANGE,
// WM_SETTINGCHANGE, WM_SYSCOLORCHANGE.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"
#include "platform/win/pf_win_paint.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace kx;

// An X server of the test's own, of another size than the fixture's. Its
// display number is picked here rather than by Xvfb's -displayfd: while
// many servers start at once, that search was seen to end in "Cannot write
// display number" on every try. A number another server holds makes Xvfb
// exit at once on its lock file, and the next number is tried; a server
// counts once a client has reached it.
struct PrivateServer {
    pid_t pid = -1;
    std::string name;
    explicit PrivateServer(const char* geometry) {
        const int first = 400 + int(getpid() % 400) * 8;
        for (int attempt = 0; attempt < 40 && name.empty(); ++attempt) {
            stop();
            name = ":" + std::to_string(first + attempt);
            start(geometry);
            if (!reachable())
                name.clear();
        }
    }
    bool reachable() {
        bool ended = false;
        const bool up = x11_test::wait_until(
            [&] {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    ended = true;
                    return true;
                }
                Display* d = XOpenDisplay(name.c_str());
                if (!d)
                    return false;
                XCloseDisplay(d);
                return true;
            });
        if (ended)
            pid = -1;
        return up && !ended;
    }
    void start(const char* geometry) {
        pid = fork();
        if (pid == 0) {
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", geometry, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~PrivateServer() { stop(); }
};

TEST(X11Screen, TheDisplayDescribesTheRealScreen) {
    PrivateServer server("1280x800x24");
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.name.c_str());
    ASSERT_NE(d, nullptr);
    // The desktop's DPI as xrdb gives it.
    std::string resources = "Xft.antialias:\t1\nXft.dpi:\t120\n";
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(d, False);

    ASSERT_TRUE(pf_display_start_x11(server.name.c_str()));
    // At once, with nothing waited for: the first window is placed on the
    // server's screen, never on the layer's defaults.
    std::vector<PfMonitorDesc> monitors = pf_monitors_get();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect, (PfRect{0, 0, 1280, 800}));
    EXPECT_EQ(monitors[0].dpi, 120);
    HDC screen = pf_get_dc(0);
    EXPECT_EQ(pf_get_device_caps(screen, PF_HORZRES), 1280);
    EXPECT_EQ(pf_get_device_caps(screen, PF_VERTRES), 800);
    EXPECT_EQ(pf_get_device_caps(screen, PF_LOGPIXELSX), 120);
    EXPECT_EQ(pf_get_device_caps(screen, PF_LOGPIXELSY), 120);
    EXPECT_EQ(pf_get_device_caps(screen, PF_BITSPIXEL), 32);
    pf_release_dc(0, screen);
    HDC memory = pf_create_compatible_dc(0);
    EXPECT_EQ(pf_get_device_caps(memory, PF_LOGPIXELSY), 120);
    pf_delete_dc(memory);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CXSCREEN), 1280);
    EXPECT_EQ(pf_get_system_metrics(PF_SM_CYSCREEN), 800);
    EXPECT_EQ(pf_get_dpi_for_system(), 120u);
    pf_display_stop();
    // Headless again: the layer's own screen.
    EXPECT_EQ(pf_gdi_screen().width, 1920);
    EXPECT_EQ(pf_gdi_screen().dpi, 96);
    XCloseDisplay(d);
}

// The notices a top-level window received, in order.
struct Notice {
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};
std::mutex g_lock;
std::vector<Notice> g_notices;

LRESULT notice_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (message == PF_WM_DISPLAYCHANGE || message == PF_WM_SETTINGCHANGE || message == PF_WM_SYSCOLORCHANGE) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_notices.push_back(Notice{message, wparam, lparam});
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

void pump() {
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) pf_dispatch_message(&m);
}

std::vector<Notice> notices_take() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Notice> out;
    out.swap(g_notices);
    return out;
}

bool has(const std::vector<Notice>& list, uint32_t message, WPARAM wparam) {
    for (const Notice& n : list)
        if (n.message == message && n.wparam == wparam) return true;
    return false;
}

// The XSETTINGS property: little-endian, each part padded to 4 bytes.
struct SettingsBlob {
    std::string bytes;
    uint32_t count = 0;
    static void u32(std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    }
    static void pad(std::string& s) {
        while (s.size() % 4) s += '\0';
    }
    void head(uint8_t type, const std::string& name) {
        bytes += char(type);
        bytes += '\0';
        bytes += char(name.size() & 0xFF);
        bytes += char(name.size() >> 8);
        bytes += name;
        pad(bytes);
        u32(bytes, 0);  // the setting's serial
        ++count;
    }
    void integer(const std::string& name, int32_t v) {
        head(0, name);
        u32(bytes, uint32_t(v));
    }
    void text(const std::string& name, const std::string& v) {
        head(1, name);
        u32(bytes, uint32_t(v.size()));
        bytes += v;
        pad(bytes);
    }
    std::string property() const {
        std::string out(4, '\0');  // LSBFirst and padding
        u32(out, 1);
        u32(out, count);
        return out + bytes;
    }
};

class X11Notices : public x11_test::BackendTest {
protected:
    void SetUp() override {
        x11_test::BackendTest::SetUp();
        PfWndClassW wc;
        wc.proc = notice_proc;
        wc.instance = 0x400000;
        wc.class_name = u"X11Notices";
        pf_register_class_w(wc);
        hwnd = pf_create_window_ex_w(0, u"X11Notices", u"Notices", PF_WS_POPUP | PF_WS_VISIBLE, 0, 0, 50, 50, 0, 0,
                                     0x400000, nullptr);
        pump();
        notices_take();
    }
    void TearDown() override {
        pf_destroy_window(hwnd);
        pump();
        x11_test::BackendTest::TearDown();
        pf_unregister_class_w(u"X11Notices", 0x400000);
    }
    // Waits (pumping) until the window has had a notice of this message and
    // word; answers all it had.
    std::vector<Notice> wait_for(uint32_t message, WPARAM wparam) {
        std::vector<Notice> seen;
        x11_test::wait_until(
            [&] {
                for (const Notice& n : notices_take()) seen.push_back(n);
                return has(seen, message, wparam);
            },
            pump);
        return seen;
    }
    // The same for several notices that one change sends, one after the
    // other: waits until each has come.
    std::vector<Notice> wait_for_each(std::initializer_list<std::pair<uint32_t, WPARAM>> wanted) {
        std::vector<Notice> seen;
        x11_test::wait_until(
            [&] {
                for (const Notice& n : notices_take()) seen.push_back(n);
                for (const auto& [message, wparam] : wanted)
                    if (!has(seen, message, wparam)) return false;
                return true;
            },
            pump);
        return seen;
    }
    void settings_set(::Window manager, const SettingsBlob& blob) {
        std::string p = blob.property();
        Atom a = XInternAtom(observer, "_XSETTINGS_SETTINGS", False);
        XChangeProperty(observer, manager, a, a, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(p.data()),
                        int(p.size()));
        XSync(observer, False);
    }
    HWND hwnd = 0;
};

TEST_F(X11Notices, DesktopSettingsAreWindowsSettings) {
    // A settings manager comes: its DPI is the system's, and its theme a
    // change of the system colours.
    ::Window root = DefaultRootWindow(observer);
    ::Window manager = XCreateSimpleWindow(observer, root, 0, 0, 1, 1, 0, 0, 0);
    SettingsBlob blob;
    blob.integer("Xft/DPI", 144 * 1024);
    blob.text("Net/ThemeName", "Adwaita");
    settings_set(manager, blob);
    Atom selection = XInternAtom(observer, "_XSETTINGS_S0", False);
    XSetSelectionOwner(observer, selection, manager, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(observer, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(manager);
    XSendEvent(observer, root, False, StructureNotifyMask, &e);
    XSync(observer, False);
    std::vector<Notice> seen =
        wait_for_each({{PF_WM_SETTINGCHANGE, PF_SPI_SETNONCLIENTMETRICS}, {PF_WM_SYSCOLORCHANGE, 0}});
    EXPECT_TRUE(has(seen, PF_WM_SETTINGCHANGE, PF_SPI_SETNONCLIENTMETRICS));
    EXPECT_TRUE(has(seen, PF_WM_SYSCOLORCHANGE, 0));
    EXPECT_EQ(pf_gdi_screen().dpi, 144);
    EXPECT_EQ(pf_get_dpi_for_system(), 144u);

    // A new theme: the colours again.
    SettingsBlob dark;
    dark.integer("Xft/DPI", 144 * 1024);
    dark.text("Net/ThemeName", "Adwaita-dark");
    settings_set(manager, dark);
    seen = wait_for_each({{PF_WM_SYSCOLORCHANGE, 0}, {PF_WM_SETTINGCHANGE, 0}});
    EXPECT_TRUE(has(seen, PF_WM_SYSCOLORCHANGE, 0));
    EXPECT_TRUE(has(seen, PF_WM_SETTINGCHANGE, 0));
    EXPECT_FALSE(has(seen, PF_WM_SETTINGCHANGE, PF_SPI_SETNONCLIENTMETRICS));

    // Any other setting: WM_SETTINGCHANGE alone.
    SettingsBlob blink = dark;
    blink.integer("Net/CursorBlinkTime", 800);
    settings_set(manager, blink);
    seen = wait_for(PF_WM_SETTINGCHANGE, 0);
    EXPECT_FALSE(has(seen, PF_WM_SYSCOLORCHANGE, 0));

    // The manager goes: the resources' DPI, here none, so 96.
    XDestroyWindow(observer, manager);
    XSync(observer, False);
    wait_for(PF_WM_SETTINGCHANGE, PF_SPI_SETNONCLIENTMETRICS);
    EXPECT_EQ(pf_gdi_screen().dpi, 96);
}

TEST_F(X11Notices, NewMonitorsAreADisplayChange) {
    ::Window root = DefaultRootWindow(observer);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(observer, root);
    ASSERT_NE(res, nullptr);
    ASSERT_GE(res->noutput, 1);
    // Two monitors side by side, as a desktop defines them (RandR 1.5), the
    // right one a panel of twice the density.
    XRRMonitorInfo* left = XRRAllocateMonitor(observer, 1);
    left->name = XInternAtom(observer, "LEFT", False);
    left->x = 0, left->y = 0, left->width = 960, left->height = 1080, left->mwidth = 244, left->mheight = 274;
    left->primary = True;
    left->outputs[0] = res->outputs[0];
    XRRSetMonitor(observer, root, left);
    XRRMonitorInfo* right = XRRAllocateMonitor(observer, 0);
    right->name = XInternAtom(observer, "RIGHT", False);
    right->x = 960, right->y = 0, right->width = 960, right->height = 1080, right->mwidth = 122, right->mheight = 137;
    XRRSetMonitor(observer, root, right);
    // Xvfb announces no change of its monitor list; a window manager's new
    // work area, as one follows such a change, makes the display look.
    long area[4] = {0, 0, 1920, 1050};
    Atom workarea = XInternAtom(observer, "_NET_WORKAREA", False);
    XChangeProperty(observer, root, workarea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area),
                    4);
    XSync(observer, False);
    std::vector<Notice> seen = wait_for(PF_WM_DISPLAYCHANGE, 32);
    bool found = false;
    for (const Notice& n : seen)
        if (n.message == PF_WM_DISPLAYCHANGE) {
            found = true;
            EXPECT_EQ(uint32_t(n.lparam) & 0xFFFF, 960u);
            EXPECT_EQ((uint32_t(n.lparam) >> 16) & 0xFFFF, 1080u);
        }
    EXPECT_TRUE(found);
    std::vector<PfMonitorDesc> list = pf_monitors_get();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].rect, (PfRect{0, 0, 960, 1080}));
    EXPECT_EQ(list[0].work, (PfRect{0, 0, 960, 1050}));
    EXPECT_EQ(list[1].rect, (PfRect{960, 0, 1920, 1080}));
    EXPECT_EQ(list[0].raw_dpi, 100);
    EXPECT_EQ(list[1].raw_dpi, 200);
    EXPECT_EQ(list[1].dpi, 96);  // the desktop's DPI; the panel's is its raw DPI

    XRRDeleteMonitor(observer, root, left->name);
    XRRDeleteMonitor(observer, root, right->name);
    XDeleteProperty(observer, root, workarea);
    XSync(observer, False);
    wait_for(PF_WM_DISPLAYCHANGE, 32);
    EXPECT_EQ(pf_monitors_get().size(), 1u);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    XRRFreeScreenResources(res);
}

// Start-up code that sizes fonts and layouts before the main window
// exists asks the display's IC and the screen DC first: that first
// question of a program already answers the desktop's Xft.dpi (set with
// the resources, as xrdb sets it), and 96 when the program runs headless.
class ScreenDpiFirstQuestion : public x11_test::ProgramTest {};

TEST_F(ScreenDpiFirstQuestion, AnswersTheDesktopsDpiBeforeAnyWindow) {
    const ::Window root = DefaultRootWindow(observer);
    const char text[] = "Xft.dpi:\t144\n";
    XChangeProperty(observer, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(sizeof text - 1));
    XSync(observer, False);
    struct Case {
        const char* backend;
        const char* answer;
    } cases[] = {
        {"x11", "ic 144 144\nscreen 144 144\nbackend x11\n"},
        {"headless", "ic 96 96\nscreen 96 96\nbackend headless\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        ::setenv("KORVEX_DISPLAY", c.backend, 1);
        EXPECT_EQ(x11_test::run_tool({SCREEN_DPI_PROBE_PROGRAM}), c.answer);
        // The same right after the display is opened.
        EXPECT_EQ(x11_test::run_tool({SCREEN_DPI_PROBE_PROGRAM, "started"}), c.answer);
    }
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    XDeleteProperty(observer, root, XA_RESOURCE_MANAGER);
    XSync(observer, False);
}

}  // namespace
