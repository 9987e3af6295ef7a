// The standard window commands on a real display: a command the window
// menu posts changes the window as the X server shows it to others (the
// _NET_WM_STATE property that xprop reads).

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
#include "tests/x11/x11_support.h"

namespace {

// The output of a tool bounded by timeout(1); empty when it failed.
std::string tool_output(std::vector<const char*> argv)
{
    argv.push_back(nullptr);
    char out[4096] = {};
    size_t length = 0;
    int code = -1;
    if (!kx::pf_process_output(argv.data(), nullptr, out, sizeof out - 1, &length, &code) || code != 0)
        return std::string();
    return std::string(out, length);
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

TEST(WindowMenuCommands, MaximizeShowsInTheWindowsStateProperty)
{
    struct Row {
        const char* note;
        const char* command;
        bool maximized;
        bool above;
    };
    const Row rows[] = {
        {"Maximize", "11133", true, false},
        {"Above all", "11177", false, true},
        {"Refresh changes no state", "11137", false, false},
    };
    const std::string display = x11_test::display_name();
    ASSERT_FALSE(display.empty());
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const char* argv[] = {WINDOW_MENU_PROGRAM, r.command, nullptr};
        kx::pf_child* child = kx::pf_child_start(argv, nullptr, kx::pf_child_priority::normal);
        ASSERT_NE(child, nullptr);
        // The title comes once the commands have run.
        std::string id = tool_output({"timeout", "30", "xdotool", "search", "--sync", "--name",
                                      "^Korvex window menu test$"});
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        const std::string state = id.empty() ? std::string()
                                             : tool_output({"timeout", "30", "xprop", "-id", id.c_str(),
                                                            "_NET_WM_STATE"});
        Display* observer = XOpenDisplay(display.c_str());
        if (!id.empty() && observer)
            close_request(observer, Window(std::strtoul(id.c_str(), nullptr, 10)));
        int exit_code = -1;
        const int ended = kx::pf_child_wait(child, 30000, &exit_code);
        if (ended != 1) {
            const std::string pid = std::to_string(kx::pf_child_id(child));
            const char* kill_argv[] = {"kill", pid.c_str(), nullptr};
            int ignored = 0;
            (void)kx::pf_process_spawn(kill_argv, nullptr, kx::PF_PROCESS_WAIT, &ignored);
        }
        kx::pf_child_release(child);
        if (observer)
            XCloseDisplay(observer);
        ASSERT_FALSE(id.empty()) << "the window did not appear";
        EXPECT_EQ(state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos, r.maximized) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos, r.maximized) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE") != std::string::npos, r.above) << state;
        EXPECT_EQ(ended, 1) << "the program did not end";
    }
}

} // namespace
