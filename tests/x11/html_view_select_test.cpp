// The read-only HTML view control on a real display, driven with xdotool:
// a mouse drag selects text across two paragraphs, Ctrl+C puts it on the
// clipboard where xclip reads it, and resting the mouse on a link asks the
// balloon window (here the program's recording hook) for the link's URL.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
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

// The screen's pixels in a box, 0xRRGGBB, row by row.
std::vector<uint32_t> screen_pixels(Display* d, int x0, int y0, int width, int height)
{
    std::vector<uint32_t> out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

// What a right-to-left message looks like on the screen: the list's number
// stands right of its item, a few pixels from it; the left-to-right
// paragraph starts at the left; the rule is one line; the rounded box's
// corner pixel is the page's white.
TEST_F(HtmlViewSelect, RightToLeftPageShowsItsMarkersRuleAndCorners)
{
    x11_test::WindowProgram p({HTML_VIEW_SELECT_PROGRAM, log.c_str(), "looks"}, "^Korvex HTML view test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(log_has("ready"));
    const std::vector<std::string> box = words_of("view");
    ASSERT_EQ(box.size(), 5u);
    const int vx = std::atoi(box[1].c_str()), vy = std::atoi(box[2].c_str());
    const int vw = std::atoi(box[3].c_str()), vh = std::atoi(box[4].c_str());
    ASSERT_GT(vw, 200);
    ASSERT_GT(vh, 150);
    auto blue = [](uint32_t c) { return (c & 0xFF) > 200 && (c >> 16) < 80; };
    std::vector<uint32_t> px;
    // Painted: the blue box is on the screen.
    ASSERT_TRUE(x11_test::wait_until([&] {
        px = screen_pixels(observer, vx, vy, vw, vh);
        for (uint32_t c : px)
            if (blue(c))
                return true;
        return false;
    }));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(vw) + static_cast<size_t>(x)]; };
    struct Ink {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        void add(int x, int y)
        {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    } red, green, box_ink;
    for (int y = 0; y < vh; ++y)
        for (int x = 0; x < vw; ++x) {
            const uint32_t c = at(x, y);
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            if (r > g + 60 && r > b + 60)
                red.add(x, y);
            else if (g > r + 40 && g > b + 40)
                green.add(x, y);
            else if (blue(c))
                box_ink.add(x, y);
        }
    ASSERT_GE(red.right, 0);
    ASSERT_GE(green.right, 0);
    ASSERT_GE(box_ink.right, 0);
    // The number: dark ink on the item's rows, right of the item.
    Ink marker;
    for (int y = red.top; y <= red.bottom; ++y)
        for (int x = 0; x < vw; ++x) {
            const uint32_t c = at(x, y);
            if ((c >> 16) < 140 && (c >> 8 & 0xFF) < 140 && (c & 0xFF) < 140)
                marker.add(x, y);
        }
    ASSERT_GE(marker.right, 0);
    EXPECT_GT(red.left, vw / 2) << "the item reads from the right";
    EXPECT_GT(marker.left, red.right) << "the number stands right of its item";
    EXPECT_LT(marker.left - red.right, 16) << "beside it";
    EXPECT_LT(green.left, 20) << "the left-to-right paragraph starts at the left";
    // The rule: between the paragraph and the box, one run of rows at the
    // middle column, at most two high.
    std::vector<int> rule;
    for (int y = green.bottom + 1; y < box_ink.top; ++y)
        if (at(vw / 2, y) != 0xFFFFFF)
            rule.push_back(y);
    ASSERT_FALSE(rule.empty());
    EXPECT_LE(rule.size(), 2u);
    EXPECT_EQ(rule.back() - rule.front() + 1, static_cast<int>(rule.size())) << "one line";
    // Rounded: the corner pixels of the box's extent are white, its middle blue.
    EXPECT_EQ(at(box_ink.left, box_ink.top), 0xFFFFFFu);
    EXPECT_EQ(at(box_ink.right, box_ink.bottom), 0xFFFFFFu);
    EXPECT_TRUE(blue(at((box_ink.left + box_ink.right) / 2, (box_ink.top + box_ink.bottom) / 2)));
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace
