// Balloon help on a real display, driven with xdotool: the pointer resting
// on a button brings its balloon up beside it, shaped by the display (a
// rounded outline with a pointer, not a rectangle), and moving away takes
// it down again.

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// The top-level X window at the rectangle (its outer geometry), or 0.
::Window window_at(Display* d, int left, int top, int right, int bottom)
{
    ::Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    ::Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (a.x == left && a.y == top && a.x + a.width - 1 == right && a.y + a.height - 1 == bottom)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

class BalloonHelpTest : public x11_test::LogProgramTest {};

TEST_F(BalloonHelpTest, ABalloonComesUpOverAButtonAfterResting)
{
    x11_test::WindowProgram p({BALLOON_HELP_PROGRAM, log.c_str()}, "^Korvex balloon help$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto place = places();
    ASSERT_EQ(place.count("send"), 1u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    // A balloon is offered only over the active window.
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("active") == "1"; })) << "the window became active";
    size_t from = x11_test::lines_of(log).size();
    // Onto the button, then a small move inside it: the pointer rests. A
    // balloon is offered only as the pointer comes onto the button, so the
    // pointer starts off the window (where an earlier test may have left
    // it over the button) and the button must have seen it go: a return
    // the program has not noticed is no arrival.
    x11_test::move_to(5, 5);
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("hover") == "off"; }))
        << "the button did not see the pointer leave";
    x11_test::move_to(place["send"].first - 5, place["send"].second);
    x11_test::move_to(place["send"].first, place["send"].second);
    std::string up;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("balloon up ", 0) == 0; }, &up))
        << "a balloon came up over the button";
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(up.c_str(), "balloon up %d %d %d %d", &l, &t, &r, &b), 4);
    // Below the button (room there), near it.
    EXPECT_GT(t, place["send"].second);
    EXPECT_LT(t, place["send"].second + 100);

    // The display shapes it: more than one rectangle, the corners out.
    ::Window w = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (w = window_at(observer, l, t, r, b)) != 0; }));
    int count = 0, order = 0;
    XRectangle* rects = XShapeGetRectangles(observer, w, ShapeBounding, &count, &order);
    EXPECT_GT(count, 4);
    bool corner_in = false;
    for (int i = 0; i < count; ++i)
        corner_in = corner_in || (rects[i].x == 0 && rects[i].y == 0);
    EXPECT_FALSE(corner_in) << "the top-left corner is cut away";
    if (rects)
        XFree(rects);

    // Away from the button and the balloon: it goes.
    from = x11_test::lines_of(log).size();
    x11_test::move_to(5, 5);
    EXPECT_TRUE(wait_line_is(from, "balloon down"));
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

// The framework-drawn caption's close button: resting on it brings up a
// balloon with its name, "Exit"; leaving the window takes it down.
TEST_F(BalloonHelpTest, ACaptionButtonsNameComesUpOverIt)
{
    x11_test::WindowProgram p({BALLOON_HELP_PROGRAM, log.c_str(), "caption"}, "^Korvex balloon help$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    auto place = places();
    ASSERT_EQ(place.count("close"), 1u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("active") == "1"; })) << "the window became active";
    size_t from = x11_test::lines_of(log).size();
    // The tip is offered as the pointer comes onto the button from another
    // part, so the pointer starts off the window, and the frame must have
    // seen it go.
    x11_test::move_to(5, 5);
    ASSERT_TRUE(x11_test::wait_until([&] { return last_state("caption") == "hover 0"; }))
        << "the frame did not see the pointer leave";
    x11_test::move_to(place["close"].first - 3, place["close"].second);
    x11_test::move_to(place["close"].first, place["close"].second);
    std::string text;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("balloon text ", 0) == 0; }, &text))
        << "a balloon came up over the close button";
    EXPECT_EQ(text, "balloon text Exit");
    from = x11_test::lines_of(log).size();
    x11_test::move_to(5, 5);
    EXPECT_TRUE(wait_line_is(from, "balloon down"));
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
