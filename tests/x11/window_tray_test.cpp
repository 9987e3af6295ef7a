// A window minimised into a real system tray (trayer), as a new user tries
// it: Ctrl+F6 puts it there, the icon docks in trayer, a click on the icon
// brings the window back, a right click opens the window menu from the
// icon (with "Minimize to tray" checked), and a tray that is killed and
// started again gets the icon back. With OSTREL_SCREENSHOT_DIR set,
// screenshots at 96 and at 144 dots per inch are left there to be looked
// at.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

constexpr char k_icon_name[] = "Korvex tray test icon";

// trayer on the test's display, ended when the handle goes.
class Trayer {
public:
    Trayer()
    {
        const char* argv[] = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                              "32", "--SetDockType", "false", "--SetPartialStrut", "false", nullptr};
        child_ = kx::pf_child_start(argv, nullptr, kx::pf_child_priority::normal);
    }
    ~Trayer() { stop(); }
    Trayer(const Trayer&) = delete;
    Trayer& operator=(const Trayer&) = delete;
    bool started() const { return child_ != nullptr; }
    void stop()
    {
        if (!child_)
            return;
        int code = 0;
        if (kx::pf_child_wait(child_, 0, &code) != 1) {
            const std::string pid = std::to_string(kx::pf_child_id(child_));
            const char* kill_argv[] = {"kill", pid.c_str(), nullptr};
            int ignored = 0;
            (void)kx::pf_process_spawn(kill_argv, nullptr, kx::PF_PROCESS_WAIT, &ignored);
            (void)kx::pf_child_wait(child_, 30000, &code);
        }
        kx::pf_child_release(child_);
        child_ = nullptr;
    }

private:
    kx::pf_child* child_ = nullptr;
};

// A window's _NET_WM_NAME; "" without one.
std::string net_wm_name(Display* d, ::Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<const char*>(data), n);
    if (data)
        XFree(data);
    return out;
}

// The windows under w, depth first.
void descendants(Display* d, ::Window w, std::vector<::Window>& out)
{
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n))
        return;
    const std::vector<::Window> list(kids, kids + n);
    if (kids)
        XFree(kids);
    for (::Window k : list) {
        out.push_back(k);
        descendants(d, k, out);
    }
}

// The tray's windows come and go while the test walks them: an error for
// one gone is no failure of the test's connection.
int ignore_error(Display*, XErrorEvent*) { return 0; }

class ErrorsIgnored {
public:
    ErrorsIgnored() : before_(XSetErrorHandler(ignore_error)) {}
    ~ErrorsIgnored() { XSetErrorHandler(before_); }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

private:
    XErrorHandler before_;
};

struct Icon {
    ::Window window = 0;
    int x = 0, y = 0;  // its centre on screen
};

class WindowTrayTest : public x11_test::LogProgramTest {
protected:
    void TearDown() override
    {
        if (observer) {
            XDeleteProperty(observer, DefaultRootWindow(observer), XInternAtom(observer, "RESOURCE_MANAGER", False));
            XSync(observer, False);
        }
        x11_test::LogProgramTest::TearDown();
    }
    ::Window tray_owner()
    {
        return XGetSelectionOwner(observer, XInternAtom(observer, "_NET_SYSTEM_TRAY_S0", False));
    }
    // Our icon docked inside the tray's window: named as the program
    // names it, viewable, sized by the tray (not the 1x1 of a socket not
    // yet laid out), inside the tray's own top-level window.
    bool docked_icon(Icon& icon)
    {
        const ::Window owner = tray_owner();
        if (!owner)
            return false;
        const ErrorsIgnored quiet;
        std::vector<::Window> all;
        descendants(observer, DefaultRootWindow(observer), all);
        for (::Window w : all) {
            if (net_wm_name(observer, w) != k_icon_name)
                continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(observer, w, &a) || a.map_state != IsViewable || a.width < 8 || a.height < 8)
                continue;
            ::Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(observer, w, &root, &parent, &kids, &n))
                continue;
            if (kids)
                XFree(kids);
            if (parent == root)
                continue;  // not (or no longer) in a tray
            ::Window child = 0;
            int x = 0, y = 0;
            XTranslateCoordinates(observer, w, root, a.width / 2, a.height / 2, &x, &y, &child);
            icon.window = w;
            icon.x = x;
            icon.y = y;
            return true;
        }
        return false;
    }
    bool wait_docked(Icon& icon)
    {
        return x11_test::wait_until([&] { return docked_icon(icon); });
    }
    // Whether the pointer is over the icon's window now.
    bool pointer_on(const Icon& icon)
    {
        const ErrorsIgnored quiet;
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = -1, wy = -1;
        unsigned mask = 0;
        XWindowAttributes a;
        return XGetWindowAttributes(observer, icon.window, &a) && a.map_state == IsViewable &&
               XQueryPointer(observer, icon.window, &root, &child, &rx, &ry, &wx, &wy, &mask) && wx >= 0 &&
               wy >= 0 && wx < a.width && wy < a.height;
    }
    // Clicks the icon where the server has it: a tray lays its icons out
    // again a moment after it docks one, so the pointer follows the icon
    // until it is over it.
    void click(Icon& icon, int button)
    {
        EXPECT_TRUE(x11_test::wait_until([&] {
            if (pointer_on(icon))
                return true;
            if (docked_icon(icon))
                x11_test::move_to(icon.x, icon.y);
            return pointer_on(icon);
        })) << "the pointer reached the icon";
        run_tool({"xdotool", "click", std::to_string(button).c_str()});
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    size_t mark() { return x11_test::lines_of(log).size(); }
    // Whether the X focus is on w now.
    bool focused(::Window w)
    {
        ::Window f = 0;
        int revert = 0;
        XGetInputFocus(observer, &f, &revert);
        return f == w;
    }
    // Whether another client holds the pointer: the observer cannot take it.
    bool pointer_held()
    {
        const int r = XGrabPointer(observer, DefaultRootWindow(observer), False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime);
        if (r == GrabSuccess)
            XUngrabPointer(observer, CurrentTime);
        XSync(observer, False);
        return r == AlreadyGrabbed;
    }
    bool hidden(::Window w)
    {
        return x11_test::wait_until([&] {
            const ErrorsIgnored quiet;
            XWindowAttributes a;
            return XGetWindowAttributes(observer, w, &a) && a.map_state != IsViewable;
        });
    }
    // Ctrl+F6 with the window holding the keyboard: into the tray.
    void minimise(x11_test::WindowProgram& p, int times)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        x11_test::keys({"ctrl+F6"});
        ASSERT_TRUE(wait_count("tray shown", times)) << (dump_log_on_failure(), "");
        ASSERT_TRUE(hidden(p.xid())) << "the window left the screen";
    }
    void scenario(const std::string& dpi);
};

void WindowTrayTest::scenario(const std::string& dpi)
{
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    ASSERT_TRUE(x11_test::wait_until([&] { return tray_owner() != 0; })) << "trayer took the tray's selection";

    x11_test::WindowProgram p({WINDOW_TRAY_PROGRAM, log.c_str()}, "^Korvex tray test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::wait_viewable(observer, p.xid()));

    // Ctrl+F6: the window goes, its icon docks in trayer.
    minimise(p, 1);
    if (HasFatalFailure())
        return;
    Icon icon;
    ASSERT_TRUE(wait_docked(icon)) << "the icon docked in trayer";
    screenshot("tray-docked-" + dpi + ".png");

    // A click on the icon: the window is back on the screen, the icon gone.
    click(icon, 1);
    ASSERT_TRUE(wait_line_is(0, "restored")) << (dump_log_on_failure(), "");
    EXPECT_TRUE(x11_test::wait_viewable(observer, p.xid())) << "the window is shown again";
    EXPECT_TRUE(x11_test::wait_until([&] { return !docked_icon(icon); })) << "the icon left the tray";

    // Into the tray again by Ctrl+F6, whose Ctrl release reaches no window
    // of ours. trayer killed: the icon goes with it; a new trayer: the icon
    // docks again (the program is told by the tray's announcement).
    minimise(p, 2);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(wait_docked(icon));
    trayer.stop();
    ASSERT_TRUE(x11_test::wait_until([&] { return tray_owner() == 0; }));
    const int created = count_of("taskbar created");
    Trayer again;
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(wait_count("taskbar created", created + 1)) << (dump_log_on_failure(), "");
    ASSERT_TRUE(wait_docked(icon)) << "the icon docked in the new trayer";
    screenshot("tray-redocked-" + dpi + ".png");

    // A plain right click on the icon opens the window menu, "Minimize to
    // tray" checked: the Ctrl that Ctrl+F6 left behind is not read with it.
    const auto before = x11_test::viewable_windows(observer);
    size_t from = mark();
    click(icon, 3);
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("menu shown ", 0) == 0; }))
        << (dump_log_on_failure(), "the window menu did not open from the icon");
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, 0u) << "the menu is on the screen";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    EXPECT_EQ(last_state("menu shown"), "tray=1 restore=1") << (dump_log_on_failure(), "");
    ASSERT_TRUE(wait_line_is(from, "menu looping")) << (dump_log_on_failure(), "");
    screenshot("tray-menu-" + dpi + ".png");

    // Escape closes the menu, though the window it belongs to is hidden.
    ASSERT_TRUE(x11_test::wait_until([&] { return focused(menu); })) << "the menu took the keyboard";
    from = mark();
    run_tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(wait_line_is(from, "menu closed")) << (dump_log_on_failure(), "Escape did not close the menu");
    EXPECT_TRUE(x11_test::wait_until([&] {
        const ErrorsIgnored quiet;
        XWindowAttributes a;
        return !XGetWindowAttributes(observer, menu, &a) || a.map_state != IsViewable;
    })) << "the menu left the screen";

    // Opened again, a click elsewhere on the desktop closes it.
    const auto shown = x11_test::viewable_windows(observer);
    from = mark();
    click(icon, 3);
    ASSERT_TRUE(wait_line_is(from, "menu looping")) << (dump_log_on_failure(), "the menu did not open again");
    const ::Window reopened = x11_test::wait_new_window(observer, shown);
    ASSERT_NE(reopened, 0u) << "the menu is on the screen again";
    ASSERT_TRUE(x11_test::wait_until([&] { return pointer_held(); })) << "the menu holds the pointer";
    from = mark();
    x11_test::move_to(900, 700);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(from, "menu closed")) << (dump_log_on_failure(), "a click elsewhere did not close the menu");
    EXPECT_TRUE(x11_test::wait_until([&] {
        const ErrorsIgnored quiet;
        XWindowAttributes a;
        return !XGetWindowAttributes(observer, reopened, &a) || a.map_state != IsViewable;
    })) << "the menu left the screen";
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(WindowTrayTest, MinimisedToTrayerClickedBackMenuAndTrayRestartAt96Dpi) { scenario("96dpi"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(WindowTrayTest, MinimisedToTrayerClickedBackMenuAndTrayRestartAt144Dpi)
{
    const char text[] = "Xft.dpi:\t144\n";
    XChangeProperty(observer, DefaultRootWindow(observer), XInternAtom(observer, "RESOURCE_MANAGER", False),
                    XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    int(sizeof text - 1));
    XSync(observer, False);
    scenario("144dpi");
}

} // namespace
