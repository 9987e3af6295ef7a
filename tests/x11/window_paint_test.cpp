// A framework window painting itself on a real display while a user's
// tool (xdotool) resizes it: after each size, what the server shows is the
// window's background with its corner mark at the new corner only; no
// black and nothing left from the size before.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

constexpr unsigned long k_grey = 0xE0E0E0;
constexpr unsigned long k_blue = 0x0000FF;
constexpr int k_mark = 20;

struct Shot {
    int width = 0, height = 0;
    int black = 0, stale = 0, other = 0;
    bool corner = false;
};

// What the server shows of the window.
Shot look(Display* d, ::Window w)
{
    Shot s;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return s;
    XImage* im = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!im)
        return s;
    s.width = a.width;
    s.height = a.height;
    s.corner = true;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(im, x, y) & 0xFFFFFF;
            const bool in_corner = x >= a.width - k_mark && y >= a.height - k_mark;
            if (in_corner && p != k_blue)
                s.corner = false;
            if (p == 0)
                ++s.black;
            else if (p == k_blue && !in_corner)
                ++s.stale;
            else if (p != k_grey && p != k_blue)
                ++s.other;
        }
    XDestroyImage(im);
    return s;
}

using WindowPaint = x11_test::ProgramTest;

TEST_F(WindowPaint, ResizedByAToolTheWindowShowsNoStaleOrBlackPixels)
{
    x11_test::WindowProgram p({WINDOW_PAINT_PROGRAM}, "^Korvex paint test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    const ::Window w = p.xid();

    struct Row {
        int width, height;
        const char* note;
    };
    // 0 x 0: the size it was made with (its client area; no window
    // manager draws a frame here).
    const Row rows[] = {{0, 0, "as made"}, {700, 500, "larger"}, {250, 180, "smaller"}, {900, 650, "larger again"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        if (r.width)
            x11_test::run_tool({"xdotool", "windowsize", p.id.c_str(), std::to_string(r.width).c_str(),
                                std::to_string(r.height).c_str()});
        Shot s;
        // Painting is asynchronous: wait for the mark at the new corner.
        EXPECT_TRUE(x11_test::wait_until([&] {
            s = look(observer, w);
            return (!r.width || (s.width == r.width && s.height == r.height)) && s.corner;
        })) << s.width << "x" << s.height;
        EXPECT_EQ(s.black, 0);
        EXPECT_EQ(s.stale, 0) << "a mark left where the corner was";
        EXPECT_EQ(s.other, 0);
    }

    // The window manager's close ends the program.
    EXPECT_NE(p.close(observer), -1) << "the program did not end";
}

}  // namespace
