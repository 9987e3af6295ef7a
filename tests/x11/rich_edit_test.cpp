// The rich-edit control on a real display, driven with xdotool: a click on
// the letter's web link reaches the desktop's opener (a recording fake
// xdg-open first on PATH) once, and a mouse drag over the heading followed
// by Ctrl+C puts the selected word on the clipboard, where xclip reads
// them.

#include <gtest/gtest.h>

#include "tests/support/fake_opener.h"

#include <X11/Xlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class RichEditDisplay : public x11_test::LogProgramTest {
protected:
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

TEST_F(RichEditDisplay, ALinkClickOpensItAndADragCopiesAWordOfTheHeading)
{
    test_world::FakeOpener opener("richedit-x11");
    ASSERT_FALSE(opener.folder.empty());
    x11_test::WindowProgram p({RICH_EDIT_PROGRAM, log.c_str()}, "^Korvex rich edit test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    const std::vector<std::string> link = words_of("link");
    const std::vector<std::string> drag = words_of("drag");
    ASSERT_EQ(link.size(), 3u);
    ASSERT_EQ(drag.size(), 5u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    const size_t before = lines_of(log).size();
    run_tool({"xdotool", "mousemove", "--sync", link[1].c_str(), link[2].c_str()});
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(before, "released"));
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://example.org/catalogue"});

    run_tool({"xdotool", "mousemove", "--sync", drag[1].c_str(), drag[2].c_str()});
    run_tool({"xdotool", "mousedown", "1"});
    run_tool({"xdotool", "mousemove", "--sync", drag[3].c_str(), drag[4].c_str()});
    run_tool({"xdotool", "mouseup", "1"});
    x11_test::keys({"ctrl+c"});
    ASSERT_TRUE(wait_line_is(before, "copied Quarterly"));
    EXPECT_FALSE(opener.ran()) << "a drag opens nothing";
    const std::string got = run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    EXPECT_EQ(got, "Quarterly");
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
