// The framework on a real display: a program built on it starts, its
// window appears on the server (found with xdotool, as a user's tool would
// find it), and the window manager's close request ends the program with
// the window's result as its exit code.

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
#include "tests/x11/x11_support.h"

namespace {

// The window's X id, as xdotool finds it by its title; 0 when it does not
// appear within the tool's own bound.
Window find_window(const char* title)
{
    const char* argv[] = {"timeout", "30", "xdotool", "search", "--sync", "--name", title, nullptr};
    char out[256] = {};
    size_t length = 0;
    int code = -1;
    if (!kx::pf_process_output(argv, nullptr, out, sizeof out - 1, &length, &code) || code != 0)
        return 0;
    return Window(std::strtoul(out, nullptr, 10));
}

void close_request(Display* display, Window window)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
}

TEST(FrameworkSmoke, StartsShowsItsWindowAndEndsWithItsResultWhenClosed)
{
    const std::string display = x11_test::display_name();
    ASSERT_FALSE(display.empty());
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    const char* argv[] = {FRAMEWORK_SMOKE_PROGRAM, "42", nullptr};
    kx::pf_child* child = kx::pf_child_start(argv, nullptr, kx::pf_child_priority::normal);
    ASSERT_NE(child, nullptr);
    const Window window = find_window("^Korvex smoke test$");
    Display* observer = XOpenDisplay(display.c_str());
    if (window != 0 && observer)
        close_request(observer, window);
    int exit_code = -1;
    const int ended = kx::pf_child_wait(child, 30000, &exit_code);
    if (ended != 1) {
        // Never leave it behind: the fixture's server goes away after us.
        const std::string pid = std::to_string(kx::pf_child_id(child));
        const char* kill_argv[] = {"kill", pid.c_str(), nullptr};
        int ignored = 0;
        (void)kx::pf_process_spawn(kill_argv, nullptr, kx::PF_PROCESS_WAIT, &ignored);
    }
    kx::pf_child_release(child);
    if (observer)
        XCloseDisplay(observer);
    EXPECT_NE(window, 0ul) << "the window did not appear";
    EXPECT_EQ(ended, 1) << "the program did not end";
    EXPECT_EQ(exit_code, 42);
}

} // namespace
