// Framework windows on a real display, moved and sized with xdotool as a
// user's tool would: the framework's rectangles agree with what the server
// shows, the window keeps its minimum size, and the position it is closed
// at comes back when the program starts again.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const Box& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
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

// The window and client rectangles the program last wrote.
bool rects_read(const std::string& state, Box& window, Box& client)
{
    std::ifstream in(state + ".rects");
    return box_read(in, window) && box_read(in, client);
}

// The X window's geometry as xdotool reports it, as inclusive edges.
Box tool_geometry(const std::string& id)
{
    const std::string out = x11_test::run_tool({"xdotool", "getwindowgeometry", "--shell", id.c_str()});
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    return Box{x, y, x + w - 1, y + h - 1};
}

// The placement program keeping its position in the file state.
class Placed : public x11_test::WindowProgram {
public:
    explicit Placed(const std::string& state)
        : x11_test::WindowProgram({WINDOW_PLACE_PROGRAM, state.c_str()}, "^Korvex placement test$")
    {
    }
};

using WindowPlacement = x11_test::ProgramTest;

TEST_F(WindowPlacement, GeometryMinimumAndTheSavedPositionAcrossARestart)
{
    char folder[] = "/tmp/kx-place-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string state = std::string(folder) + "/position";

    Box window, client, closed_at;
    {
        Placed p(state);
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(x11_test::wait_until([&] { return rects_read(state, window, client); }));
        EXPECT_EQ(window, (Box{200, 150, 839, 629})) << "the default placement";
        // The server shows the client area (the window manager would draw
        // the frame around it).
        ASSERT_TRUE(x11_test::wait_until([&] { return tool_geometry(p.id) == client; }))
            << tool_geometry(p.id) << " against " << client;

        // Moved by the tool: the framework's rectangles follow in every
        // space.
        x11_test::run_tool({"xdotool", "windowmove", p.id.c_str(), "300", "220"});
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return rects_read(state, window, client) && client.left == 300 && client.top == 220; }))
            << client;
        EXPECT_EQ(tool_geometry(p.id), client);
        EXPECT_EQ(window.width(), 640) << "a move keeps the size";
        EXPECT_LT(window.left, client.left);
        EXPECT_LT(window.top, client.top);

        // The window manager is told the minimum.
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(observer, p.xid(), &hints, &supplied));
        EXPECT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, 300 - (window.width() - client.width()));
        EXPECT_EQ(hints.min_height, 200 - (window.height() - client.height()));

        // Asked for less than the minimum, the window stays at it.
        x11_test::run_tool({"xdotool", "windowsize", p.id.c_str(), "50", "40"});
        ASSERT_TRUE(x11_test::wait_until([&] {
            return rects_read(state, window, client) && window.width() == 300 && window.height() == 200;
        })) << window;
        ASSERT_TRUE(x11_test::wait_until([&] { return tool_geometry(p.id) == client; }))
            << tool_geometry(p.id) << " against " << client;

        x11_test::run_tool({"xdotool", "windowsize", p.id.c_str(), "500", "400"});
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return rects_read(state, window, client) && client.width() == 500 && client.height() == 400; }))
            << client;
        EXPECT_EQ(tool_geometry(p.id), client);
        closed_at = window;
        EXPECT_EQ(p.close(observer), 0);
    }
    std::string saved;
    {
        std::ifstream in(state);
        std::getline(in, saved);
    }
    std::ostringstream expected;
    expected << closed_at;
    EXPECT_EQ(saved, expected.str());

    // Started again, the window opens where it was closed.
    std::remove((state + ".rects").c_str());
    {
        Placed p(state);
        ASSERT_FALSE(p.id.empty());
        ASSERT_TRUE(x11_test::wait_until([&] { return rects_read(state, window, client); }));
        ASSERT_TRUE(x11_test::wait_until([&] { return rects_read(state, window, client) && window == closed_at; }))
            << window << " against " << closed_at;
        ASSERT_TRUE(x11_test::wait_until([&] { return tool_geometry(p.id) == client; }));
        EXPECT_EQ(p.close(observer), 0);
    }
    std::remove(state.c_str());
    std::remove((state + ".rects").c_str());
    ::rmdir(folder);
}

} // namespace
