// A framework window painting itself on a real display while a user's
// tool (xdotool) resizes it: after each size, what the server shows is the
// window's background with its corner mark at the new corner only; no
// black and nothing left from the size before.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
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

TEST(WindowPaint, ResizedByAToolTheWindowShowsNoStaleOrBlackPixels)
{
    const std::string display = x11_test::display_name();
    ASSERT_FALSE(display.empty());
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    Display* observer = XOpenDisplay(display.c_str());
    ASSERT_NE(observer, nullptr);
    const char* argv[] = {WINDOW_PAINT_PROGRAM, nullptr};
    kx::pf_child* child = kx::pf_child_start(argv, nullptr, kx::pf_child_priority::normal);
    ASSERT_NE(child, nullptr);
    std::string id = x11_test::run_tool({"timeout", "30", "xdotool", "search", "--sync", "--name", "^Korvex paint test$"});
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty()) << "the window did not appear";
    const ::Window w = ::Window(std::strtoul(id.c_str(), nullptr, 10));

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
            x11_test::run_tool({"xdotool", "windowsize", id.c_str(), std::to_string(r.width).c_str(),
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
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(observer, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(observer, "WM_DELETE_WINDOW", False));
    XSendEvent(observer, w, False, NoEventMask, &e);
    XFlush(observer);
    int code = -1;
    EXPECT_EQ(kx::pf_child_wait(child, 30000, &code), 1);
    kx::pf_child_release(child);
    XCloseDisplay(observer);
}

}  // namespace
