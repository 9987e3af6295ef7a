// A tree of 50,000 branches and a status bar on a real display: the window
// comes up with every branch, and the linkage fades in while the pointer
// is over the tree and out when it leaves, moved there with xdotool.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::move_to;
using x11_test::run_tool;

class TreeStatusTest : public x11_test::LogProgramTest {
protected:
    bool has_line(const std::string& wanted)
    {
        for (const std::string& line : x11_test::lines_of(log))
            if (line == wanted)
                return true;
        return false;
    }
    // The "fade S" lines' states in order.
    std::vector<int> fades()
    {
        std::vector<int> v;
        for (const std::string& line : x11_test::lines_of(log)) {
            std::istringstream in(line);
            std::string word;
            int n = 0;
            if (in >> word >> n && word == "fade")
                v.push_back(n);
        }
        return v;
    }
    // The last "fade S" line's state, -1 without one.
    int last_fade()
    {
        const std::vector<int> v = fades();
        return v.empty() ? -1 : v.back();
    }
    // How many times the fade reached full view.
    int shown_count()
    {
        int n = 0;
        for (int f : fades())
            n += f == 1;
        return n;
    }
};

TEST_F(TreeStatusTest, FiftyThousandBranchesAndTheFade)
{
    x11_test::WindowProgram p({TREE_STATUS_PROGRAM, log.c_str()}, "^Korvex tree test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return has_line("ready"); }));
    EXPECT_TRUE(has_line("branches 50000"));
    std::map<std::string, std::pair<int, int>> place = places();
    ASSERT_EQ(place.size(), 2u);
    // The pointer comes over the window once it is on the screen: the
    // program names it and says it is ready before it is mapped.
    ASSERT_TRUE(x11_test::wait_viewable(observer, p.xid())) << "the window was mapped";
    const auto [ox, oy] = place["outside"];
    move_to(ox, oy);
    const auto [tx, ty] = place["tree"];
    // The fade reaches full view over the tree ("fade 1" logged; any since
    // the pointer came in counts).
    move_to(tx, ty);
    move_to(tx + 5, ty + 5);
    EXPECT_TRUE(x11_test::wait_until([&] { return has_line("fade 1"); })) << "faded in over the tree";
    move_to(ox, oy);
    EXPECT_TRUE(x11_test::wait_until([&] { return last_fade() == 0; })) << "faded out outside";
    // A second visit fades in again: the leave cleared the tree's hover.
    const int shown = shown_count();
    move_to(tx, ty);
    move_to(tx + 7, ty + 3);
    EXPECT_TRUE(x11_test::wait_until([&] { return shown_count() > shown; })) << "faded in on the second visit";
    move_to(ox, oy);
    EXPECT_TRUE(x11_test::wait_until([&] { return last_fade() == 0; })) << "faded out again";
    dump_log_on_failure();
}

} // namespace
