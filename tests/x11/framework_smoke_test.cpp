// The framework on a real display: a program built on it starts, its
// window appears on the server (found with xdotool, as a user's tool would
// find it), and the window manager's close request ends the program with
// the window's result as its exit code.

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using FrameworkSmoke = x11_test::ProgramTest;

TEST_F(FrameworkSmoke, StartsShowsItsWindowAndEndsWithItsResultWhenClosed)
{
    x11_test::WindowProgram p({FRAMEWORK_SMOKE_PROGRAM, "42"}, "^Korvex smoke test$");
    EXPECT_FALSE(p.id.empty()) << "the window did not appear";
    EXPECT_EQ(p.close(observer), 42) << "the program did not end with its window's result";
}

} // namespace
