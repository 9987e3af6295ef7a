// The read-only HTML view control on a real display, driven with xdotool:
// a mouse drag selects text across two paragraphs, Ctrl+C puts it on the
// clipboard where xclip reads it, and resting the mouse on a link asks the
// balloon window (here the program's recording hook) for the link's URL.

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class HtmlViewSelect : public x11_test::LogProgramTest {
protected:
    bool log_has(const std::string& line) { return wait_line_is(0, line); }
    std::vector<std::string> words_of(const std::string& first)
    {
        for (const std::string& l : lines_of(log)) {
            std::istringstream in(l);
            std::vector<std::string> w;
            std::string s;
            while (in >> s)
                w.push_back(s);
            if (!w.empty() && w[0] == first)
                return w;
        }
        return {};
    }
};

TEST_F(HtmlViewSelect, DragSelectsCtrlCCopiesAndLinksAskForTheirBalloon)
{
    x11_test::WindowProgram p({HTML_VIEW_SELECT_PROGRAM, log.c_str()}, "^Korvex HTML view test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_has("ready"));
    const std::vector<std::string> drag = words_of("drag");
    const std::vector<std::string> link = words_of("link");
    ASSERT_EQ(drag.size(), 5u);
    ASSERT_EQ(link.size(), 3u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    run_tool({"xdotool", "mousemove", "--sync", drag[1].c_str(), drag[2].c_str()});
    run_tool({"xdotool", "mousedown", "1"});
    run_tool({"xdotool", "mousemove", "--sync", drag[3].c_str(), drag[4].c_str()});
    run_tool({"xdotool", "mouseup", "1"});
    x11_test::keys({"ctrl+c"});
    ASSERT_TRUE(log_has("copied Plain words here|then selected"));
    const std::string got = run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    EXPECT_EQ(got, "Plain words here\nthen selected");

    run_tool({"xdotool", "mousemove", "--sync", link[1].c_str(), link[2].c_str()});
    EXPECT_TRUE(log_has("balloon https://x.test/page"));
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
