// The standard window commands on a real display: a command the window
// menu posts changes the window as the X server shows it to others (the
// _NET_WM_STATE property that xprop reads).

#include <X11/Xlib.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using WindowMenuCommands = x11_test::ProgramTest;

TEST_F(WindowMenuCommands, MaximizeShowsInTheWindowsStateProperty)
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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The title comes once the commands have run.
        x11_test::WindowProgram p({WINDOW_MENU_PROGRAM, r.command}, "^Korvex window menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        // The title and the states are set together; the server may have
        // taken the title alone so far.
        std::string state;
        const auto shows = [&](const char* name) { return state.find(name) != std::string::npos; };
        EXPECT_TRUE(x11_test::wait_until([&] {
            state = x11_test::run_tool({"timeout", "30", "xprop", "-id", p.id.c_str(), "_NET_WM_STATE"});
            return shows("_NET_WM_STATE_MAXIMIZED_VERT") == r.maximized &&
                   shows("_NET_WM_STATE_MAXIMIZED_HORZ") == r.maximized && shows("_NET_WM_STATE_ABOVE") == r.above;
        })) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos, r.maximized) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos, r.maximized) << state;
        EXPECT_EQ(state.find("_NET_WM_STATE_ABOVE") != std::string::npos, r.above) << state;
        EXPECT_NE(p.close(observer), -1) << "the program did not end";
    }
}

} // namespace
