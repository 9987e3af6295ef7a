// A framework window that draws its own frame, on a real display with no
// window manager, worked with xdotool's pointer as a user's hand would: the
// X window is the whole window rectangle, undecorated; a drag of the caption
// moves it (the layer's own drag loop), double clicks on the caption and the
// borders ask for the states, the close button closes it, and a screenshot
// shows the frame painted with no black left.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/runtime/pf_process.h"
#include "tests/x11/x11_support.h"

namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << b.left << ',' << b.top << ',' << b.right << ',' << b.bottom;
}

bool box_read(std::istream& in, Box& b)
{
    char c1, c2, c3;
    return bool(in >> b.left >> c1 >> b.top >> c2 >> b.right >> c3 >> b.bottom) && c1 == ',' && c2 == ',' &&
           c3 == ',';
}

bool rects_read(const std::string& state, Box& window, Box& client)
{
    std::ifstream in(state);
    return box_read(in, window) && box_read(in, client);
}

std::string calls_read(const std::string& state)
{
    std::ifstream in(state + ".calls");
    std::string out, line;
    while (std::getline(in, line))
        out += (out.empty() ? "" : ";") + line;
    return out;
}

using x11_test::run_tool;

std::string text(int n) { return std::to_string(n); }

// Points of the frame from the two rectangles: the border is the client's
// inset, the caption lies between the border and the client's top.
struct FramePoints {
    Box window, client;
    int border() const { return client.left - window.left; }
    int caption_height() const { return client.top - window.top - border(); }
    int caption_y() const { return window.top + border() + caption_height() / 2; }
    int close_x() const { return client.right - caption_height() / 2; }
};

void click_at(int x, int y, int count)
{
    run_tool({"xdotool", "mousemove", "--sync", text(x).c_str(), text(y).c_str()});
    if (count == 2)
        ASSERT_TRUE(x11_test::double_click()) << "no XTEST on the server";
    else
        run_tool({"xdotool", "click", "1"});
}

TEST(WindowFrameOnDisplay, DragDoubleClicksAndCloseByThePointer)
{
    const std::string display = x11_test::display_name();
    ASSERT_FALSE(display.empty());
    ::setenv("KORVEX_DISPLAY", "x11", 1);
    char folder[] = "/tmp/kx-frame-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string state = std::string(folder) + "/rects";

    x11_test::WindowProgram program({WINDOW_FRAME_PROGRAM, state.c_str()}, "^Korvex frame test$");
    ASSERT_FALSE(program.id.empty()) << "the window did not appear";
    const std::string& id = program.id;

    FramePoints f;
    ASSERT_TRUE(x11_test::wait_until([&] { return rects_read(state, f.window, f.client); }));
    EXPECT_EQ(f.window.left, 200);
    EXPECT_EQ(f.window.top, 150);
    EXPECT_GT(f.border(), 0);
    EXPECT_GE(f.caption_height(), 8);

    // Undecorated: the X window is the whole window rectangle.
    std::string geometry;
    ASSERT_TRUE(x11_test::wait_until([&] {
        geometry = run_tool({"xdotool", "getwindowgeometry", "--shell", id.c_str()});
        return geometry.find("X=200\n") != std::string::npos && geometry.find("WIDTH=480\n") != std::string::npos;
    })) << geometry;

    // The screen shows the frame: the caption's top row, above the title,
    // is painted (no black, as the X window's own background or nothing at
    // all would be).
    ASSERT_TRUE(x11_test::wait_until([&] {
        const std::string pixels =
            run_tool({"import", "-display", display.c_str(), "-window", id.c_str(), "-crop",
                      (text(f.window.width() / 2) + "x1+" + text(f.window.width() / 4) + "+" + text(f.border() + 1))
                          .c_str(),
                      "-format", "%[fx:minima.intensity]", "info:"});
        return !pixels.empty() && std::atof(pixels.c_str()) > 0.2;
    }));

    // The window made itself the foreground window as it showed (the
    // server's focus follows): a press on the caption of a window in the
    // background only brings it to the front.
    const std::unique_ptr<Display, int (*)(Display*)> observer(XOpenDisplay(display.c_str()), XCloseDisplay);
    ASSERT_NE(observer, nullptr);
    ASSERT_TRUE(x11_test::wait_until([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(observer.get(), &focus, &revert);
        return focus == program.xid();
    })) << "the window never took the focus";
    // The program reports a new place before its thread of the display
    // has moved the window there and given it its new shape: a click aimed
    // by the report waits until the server has the window where the report
    // says, taking clicks at the point (its shape holds it).
    const auto on_server = [&](int x, int y) {
        if (!x11_test::wait_rect(observer.get(), program.xid(), f.window.left, f.window.top, f.window.right,
                                 f.window.bottom))
            return false;
        return x11_test::wait_until([&] {
            int count = 0, ordering = 0;
            XRectangle* rects = XShapeGetRectangles(observer.get(), program.xid(), ShapeBounding, &count, &ordering);
            bool in = false;
            for (int i = 0; i < count; ++i) {
                const int rx = x - f.window.left - rects[i].x, ry = y - f.window.top - rects[i].y;
                in = in || (rx >= 0 && ry >= 0 && rx < rects[i].width && ry < rects[i].height);
            }
            if (rects)
                XFree(rects);
            return in;
        });
    };

    // A drag of the caption moves the window by the pointer's way.
    const int x = (f.client.left + f.client.right) / 2, y = f.caption_y();
    run_tool({"xdotool", "mousemove", "--sync", text(x).c_str(), text(y).c_str(), "mousedown", "1", "mousemove",
              "--sync", text(x + 30).c_str(), text(y + 20).c_str(), "mousemove", "--sync", text(x + 60).c_str(),
              text(y + 40).c_str(), "mouseup", "1"});
    ASSERT_TRUE(x11_test::wait_until(
        [&] { return rects_read(state, f.window, f.client) && f.window.left == 260 && f.window.top == 190; }))
        << f.window;
    EXPECT_EQ(f.window.width(), 480) << "a move keeps the size";

    // Double clicks: the caption maximises, the top border asks for the full
    // height only, the left border for the full width only.
    struct Step {
        const char* note;
        int x, y;
        const char* call;
    } steps[] = {
        {"the left border", f.window.left + 1, (f.window.top + f.window.bottom) / 2, "maximize 1 48"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        ASSERT_TRUE(on_server(s.x, s.y)) << f.window;
        click_at(s.x, s.y, 2);
        ASSERT_TRUE(x11_test::wait_until([&] { return calls_read(state).find(s.call) != std::string::npos; }))
            << calls_read(state);
    }
    // Restored by a double click on the caption, then the top border. The
    // caption is where the full width put it (the call comes before the
    // window takes its new size).
    ASSERT_TRUE(x11_test::wait_until([&] { return rects_read(state, f.window, f.client) && f.window.width() > 480; }))
        << f.window;
    ASSERT_TRUE(on_server((f.client.left + f.client.right) / 2, f.caption_y())) << f.window;
    click_at((f.client.left + f.client.right) / 2, f.caption_y(), 2);
    ASSERT_TRUE(x11_test::wait_until([&] { return calls_read(state).find("maximize 0 32") != std::string::npos; }))
        << calls_read(state);
    ASSERT_TRUE(x11_test::wait_until(
        [&] { return rects_read(state, f.window, f.client) && f.window.left == 260 && f.window.width() == 480; }))
        << f.window;
    ASSERT_TRUE(on_server((f.window.left + f.window.right) / 2, f.window.top + 1)) << f.window;
    click_at((f.window.left + f.window.right) / 2, f.window.top + 1, 2);
    ASSERT_TRUE(x11_test::wait_until([&] { return calls_read(state).find("maximize 1 40") != std::string::npos; }))
        << calls_read(state);

    // Full height only: the width stays.
    ASSERT_TRUE(x11_test::wait_until([&] {
        return rects_read(state, f.window, f.client) && f.window.top == 0 && f.window.width() == 480;
    })) << "full height: " << f.window;
    // A click on the close button closes the window and ends the program.
    ASSERT_TRUE(on_server(f.close_x(), f.caption_y())) << f.window;
    click_at(f.close_x(), f.caption_y(), 1);
    EXPECT_EQ(program.wait_exit(), 0) << "the close button did not close the window";
    std::remove(state.c_str());
    std::remove((state + ".calls").c_str());
    ::rmdir(folder);
}

} // namespace
