// A framework window's fade and small icon as the server shows them: while
// the window fades in, xprop reads a growing _NET_WM_WINDOW_OPACITY, and the
// icon the window set is its _NET_WM_ICON.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

// The property's value as xprop reads it; -1 when the window has none.
long long opacity_of(const std::string& id)
{
    const std::string out = x11_test::run_tool({"xprop", "-id", id.c_str(), "_NET_WM_WINDOW_OPACITY"});
    const size_t eq = out.find(" = ");
    if (out.rfind("_NET_WM_WINDOW_OPACITY(CARDINAL)", 0) != 0 || eq == std::string::npos)
        return -1;
    return std::atoll(out.c_str() + eq + 3);
}

using WindowFade = x11_test::ProgramTest;

TEST_F(WindowFade, TheServerSeesTheFadeAndTheSmallIcon)
{
    x11_test::WindowProgram p({WINDOW_FADE_PROGRAM}, "^Korvex fade test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    long long first = -1;
    ASSERT_TRUE(x11_test::wait_until([&] { return (first = opacity_of(p.id)) >= 0; })) << "no opacity while fading";
    EXPECT_LT(first, 0xFFFFFFFFLL) << "not opaque yet";
    // The fade moves on.
    long long later = -1;
    ASSERT_TRUE(x11_test::wait_until([&] { return (later = opacity_of(p.id)) > first; })) << later;
    EXPECT_LT(later, 0xFFFFFFFFLL);

    const std::string icon = x11_test::run_tool({"xprop", "-id", p.id.c_str(), "_NET_WM_ICON"});
    EXPECT_NE(icon.find("Icon ("), std::string::npos) << icon;
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
