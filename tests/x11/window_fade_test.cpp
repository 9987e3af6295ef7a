// A framework window's fade and small icon as the server shows them: the
// program logs each opacity step its fade applied, growing, and holds the
// fade at one of them; xprop then reads that step's
// _NET_WM_WINDOW_OPACITY on the server, and the icon the window set as its
// _NET_WM_ICON.

#include <cstdlib>
#include <string>
#include <vector>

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

// The number after "opacity=" in a line.
long long opacity_in(const std::string& line)
{
    const size_t at = line.find("opacity=");
    return at == std::string::npos ? -2 : std::atoll(line.c_str() + at + 8);
}

using WindowFade = x11_test::LogProgramTest;

TEST_F(WindowFade, TheServerSeesTheFadeAndTheSmallIcon)
{
    x11_test::WindowProgram p({WINDOW_FADE_PROGRAM, log.c_str()}, "^Korvex fade test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    std::string held;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("fade held ", 0) == 0; }, &held))
        << "the fade was not held at a step";
    const long long at = opacity_in(held);

    // The steps the program made: from invisible (or near it), growing,
    // never opaque, up to the one it holds.
    std::vector<long long> steps;
    for (const std::string& l : x11_test::lines_of(log))
        if (l.rfind("fade step ", 0) == 0)
            steps.push_back(opacity_in(l));
    ASSERT_GE(steps.size(), 2u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i], 0) << i;
        EXPECT_LT(steps[i], 0xFFFFFFFFLL) << i;
        if (i > 0) {
            EXPECT_GT(steps[i], steps[i - 1]) << i;
        }
    }
    EXPECT_EQ(steps.back(), at);
    EXPECT_GT(at, 0);

    // The server comes to the held step (the program's thread hands it
    // over a moment later) and keeps it.
    long long seen = -1;
    EXPECT_TRUE(x11_test::wait_until([&] { return (seen = opacity_of(p.id)) == at; })) << seen << " for " << at
                                                                                         << " on " << p.id;
    EXPECT_EQ(count_of("fade over"), 0);

    const std::string icon = x11_test::run_tool({"xprop", "-id", p.id.c_str(), "_NET_WM_ICON"});
    EXPECT_NE(icon.find("Icon ("), std::string::npos) << icon;
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
