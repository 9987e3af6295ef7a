// A framework window whose controls the automatic layout places, on a real
// display: a user's tool (xdotool) resizes the window and the layout fits
// the controls to the new width; a control that stands partly outside its
// window paints there through a host window of its own.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
};

// What the program wrote after its last layout: the layout area, the gap
// and every rectangle by name; empty until a whole file is there.
struct Written {
    Box area;
    int gap = 0;
    std::map<std::string, Box> boxes;
    bool complete = false;
};

Box box_of(const std::string& text)
{
    Box b;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &b.left, &b.top, &b.right, &b.bottom);
    return b;
}

Written read_written(const std::string& path)
{
    Written w;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, rect;
        words >> name >> rect;
        if (name == "layout") {
            w.area = box_of(rect);
            words >> w.gap;
        } else if (name == "end") {
            w.complete = true;
        } else if (!name.empty()) {
            w.boxes[name] = box_of(rect);
        }
    }
    return w;
}

class WindowArrange : public x11_test::ProgramTest {
protected:
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(folder), nullptr);
        file = std::string(folder) + "/layout";
    }
    void TearDown() override
    {
        std::remove(file.c_str());
        ::rmdir(folder);
        x11_test::ProgramTest::TearDown();
    }
    char folder[32] = "/tmp/kx-arrange-XXXXXX";
    std::string file;
};

// The first row: a and b share what the fixed c leaves, one gap apart,
// within the margins; the second row: d across the whole width.
void expect_fitted(const Written& w)
{
    const Box& a = w.boxes.at("a");
    const Box& b = w.boxes.at("b");
    const Box& c = w.boxes.at("c");
    const Box& d = w.boxes.at("d");
    EXPECT_EQ(a.left, w.area.left + w.gap);
    EXPECT_EQ(b.left, a.right + 1 + w.gap);
    EXPECT_EQ(c.left, b.right + 1 + w.gap);
    EXPECT_EQ(c.right, w.area.right - w.gap) << "the row fills the width";
    EXPECT_LE(b.width() - a.width(), 1) << "the flexible controls share alike";
    EXPECT_GE(b.width() - a.width(), 0);
    EXPECT_EQ(d.left, a.left);
    EXPECT_EQ(d.right, c.right);
    EXPECT_GT(d.top, a.bottom) << "d on a row of its own";
}

TEST_F(WindowArrange, AResizeFitsTheLayoutToTheNewWidth)
{
    x11_test::WindowProgram p({WINDOW_ARRANGE_PROGRAM, file.c_str()}, "^Korvex arrange test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    Written first;
    ASSERT_TRUE(x11_test::wait_until([&] {
        first = read_written(file);
        return first.complete && first.boxes.size() == 4;
    }));
    {
        SCOPED_TRACE("as made");
        expect_fitted(first);
    }
    const int fixed = first.boxes.at("c").width();

    XWindowAttributes before;
    ASSERT_TRUE(XGetWindowAttributes(observer, p.xid(), &before));
    struct Row {
        int width, height;
        const char* note;
    };
    const Row rows[] = {{before.width + 240, before.height + 60, "wider"}, {before.width - 120, before.height, "narrower"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        x11_test::run_tool({"xdotool", "windowsize", p.id.c_str(), std::to_string(r.width).c_str(),
                            std::to_string(r.height).c_str()});
        // The layout area follows the window's width one for one.
        const int expected = first.area.width() + (r.width - before.width);
        Written now;
        EXPECT_TRUE(x11_test::wait_until([&] {
            now = read_written(file);
            return now.complete && now.area.width() == expected;
        })) << "layout area " << now.area.width() << ", expected " << expected;
        if (now.boxes.size() != 4)
            continue;
        expect_fitted(now);
        EXPECT_EQ(now.boxes.at("c").width(), fixed) << "a fixed width stays";
    }
    EXPECT_NE(p.close(observer), -1) << "the program did not end";
}

// A control partly below its window's bottom edge, in pure blue: its host
// is a popup the window manager leaves alone, exactly where the control
// is, and the screen shows the blue below the window. The written
// rectangles come back for further checks.
void host_check(Display* observer, const std::string& file, const char* mode, Written& w)
{
    x11_test::WindowProgram p({WINDOW_ARRANGE_PROGRAM, file.c_str(), mode}, "^Korvex arrange test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] {
        w = read_written(file);
        return w.complete && w.boxes.count("host") && w.boxes.count("window");
    }));
    const Box host = w.boxes.at("host");
    const Box window = w.boxes.at("window");
    ASSERT_GT(host.bottom, window.bottom + 4) << "the control reaches out of its window";
    ASSERT_LT(host.top, window.bottom) << "and starts inside it";

    // The host is a popup the window manager leaves alone, exactly where
    // the control is.
    const ::Window root = DefaultRootWindow(observer);
    // The server may not have mapped it yet on a loaded machine: looked for
    // until it is there.
    bool found = false, override_redirect = false;
    (void)x11_test::wait_until([&] {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(observer, root, &r, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(observer, children[i], &a) || a.map_state != IsViewable)
                    continue;
                if (a.x == host.left && a.y == host.top && a.width == host.width() &&
                    a.height == host.bottom - host.top + 1) {
                    found = true;
                    override_redirect = a.override_redirect != 0;
                }
            }
            XFree(children);
        }
        return found;
    });
    EXPECT_TRUE(found) << "no shown window at the control's place";
    EXPECT_TRUE(override_redirect);

    // Below the window's bottom edge the screen shows the control's blue.
    const int x = (host.left + host.right) / 2;
    const int y = host.bottom - 2;
    unsigned long pixel = 0;
    EXPECT_TRUE(x11_test::wait_until([&] {
        XImage* im = XGetImage(observer, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!im)
            return false;
        pixel = XGetPixel(im, 0, 0) & 0xFFFFFF;
        XDestroyImage(im);
        return pixel == 0x0000FF;
    })) << std::hex << pixel;
    EXPECT_NE(p.close(observer), -1) << "the program did not end";
}

TEST_F(WindowArrange, AControlBeyondItsWindowPaintsThroughItsHost)
{
    Written w;
    host_check(observer, file, "host", w);
}

// At 1.5 drawing units a pixel the host is the control's size in pixels.
TEST_F(WindowArrange, AHostUnderAScaledWindowHasTheControlsSizeInPixels)
{
    Written w;
    host_check(observer, file, "host-scaled", w);
    ASSERT_TRUE(w.boxes.count("units") && w.boxes.count("host"));
    const Box units = w.boxes.at("units");
    const Box host = w.boxes.at("host");
    EXPECT_NEAR(host.width(), units.width() / 1.5, 1.0);
    EXPECT_NEAR(host.bottom - host.top + 1, (units.bottom - units.top + 1) / 1.5, 1.0);
}

}  // namespace
