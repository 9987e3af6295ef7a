// The breadcrumb bar on a real display, driven by xdotool as a user would,
// at 96 and 144 dots per inch: an arrow with three names opens a list of
// three whole rows that shows its names, Escape closes it, the arrow with
// 10,000 names opens ten rows and a click on one selects its path; a bar
// narrower than its row draws nothing left of itself.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

std::vector<int> numbers(const std::string& text)
{
    std::vector<int> out;
    std::istringstream in(text);
    int n;
    while (in >> n)
        out.push_back(n);
    return out;
}

// The screen's pixels in a box, 0xRRGGBB, row by row.
std::vector<uint32_t> pixels(Display* d, int x0, int y0, int width, int height)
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

class BreadcrumbDisplayTest : public x11_test::LogProgramTest {
protected:
    std::string last(const std::string& tag)
    {
        std::string v;
        for (const std::string& line : x11_test::lines_of(log))
            if (line.rfind(tag + " ", 0) == 0)
                v = line.substr(tag.size() + 1);
        return v;
    }
    size_t mark() { return x11_test::lines_of(log).size(); }
    void click_at(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
        run_tool({"xdotool", "click", "1"});
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // Waits for the list's "open" line after `from`: its box on the screen,
    // its whole rows and a row's height.
    std::vector<int> opened(size_t from)
    {
        std::string found;
        if (!wait_line(from, [](const std::string& l) { return l.rfind("open ", 0) == 0; }, &found))
            return {};
        return numbers(found.substr(5));
    }
    // The screen point of row i of the open list, from the latest lines.
    bool row(int index, int& x, int& y)
    {
        const std::vector<int> n = numbers(last("row " + std::to_string(index)));
        if (n.size() != 2)
            return false;
        x = n[0], y = n[1];
        return true;
    }
    // Waits until the list is the top window at a point: the program
    // writes its place once it has shown it, the display maps it a moment
    // later.
    bool list_shown(::Window main, int x, int y)
    {
        return x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, x, y);
            return top != 0 && top != main;
        });
    }

    void lists_open_whole_and_choose(const char* shot_prefix)
    {
        x11_test::WindowProgram p({BREADCRUMB_PROGRAM, log.c_str()}, "^Korvex breadcrumb test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        auto at = places();
        ASSERT_EQ(at.count("arrow0"), 1u);
        ASSERT_EQ(at.count("arrow1"), 1u);
        const std::vector<int> bar = numbers(last("bar"));
        ASSERT_EQ(bar.size(), 4u);

        // Three names: three whole rows under the bar, each showing its
        // name on the list's own background (dark text on light rows).
        size_t from = mark();
        click_at(at["arrow0"].first, at["arrow0"].second);
        std::vector<int> open = opened(from);
        ASSERT_EQ(open.size(), 6u) << (dump_log_on_failure(), "");
        EXPECT_EQ(open[4], 3) << "whole rows";
        const int eh = open[5];
        EXPECT_GE(open[3] - open[1] + 1, 3 * eh);
        EXPECT_GT(open[1], bar[3] - 1) << "below the bar";
        int x = 0, y = 0;
        ASSERT_TRUE(x11_test::wait_until([&] { return row(2, x, y); }));
        ASSERT_TRUE(list_shown(p.xid(), x, y)) << "the list is on the screen";
        // Every row shows its name: the row's pixels hold a light
        // background and darker text, not one flat colour.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(row(i, x, y));
            const int left = open[0] + 1, width = open[2] - open[0] - 1;
            const bool shows = x11_test::wait_until([&] {
                const auto p = pixels(observer, left, y - eh / 4, width, eh / 2);
                int light = 0, dark = 0;
                for (uint32_t c : p) {
                    const int sum = int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255);
                    light += sum > 600;
                    dark += sum < 300;
                }
                return light > int(p.size()) / 2 && dark > 0;
            });
            EXPECT_TRUE(shows) << "row " << i << " shows no name on a light background";
        }
        screenshot(std::string(shot_prefix) + "_three.png");
        from = mark();
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line_is(from, "closed"));

        // 10,000 names: ten rows; a click on the second selects its path.
        from = mark();
        click_at(at["arrow1"].first, at["arrow1"].second);
        open = opened(from);
        ASSERT_EQ(open.size(), 6u) << (dump_log_on_failure(), "");
        EXPECT_EQ(open[4], 10);
        ASSERT_TRUE(x11_test::wait_until([&] { return row(1, x, y); }));
        ASSERT_TRUE(list_shown(p.xid(), x, y));
        screenshot(std::string(shot_prefix) + "_many.png");
        from = mark();
        click_at(x, y);
        EXPECT_TRUE(wait_line_is(from, "selected \\This\\Entry 1")) << (dump_log_on_failure(), "");
        EXPECT_TRUE(wait_line_is(from, "closed"));
        dump_log_on_failure();
    }
};

TEST_F(BreadcrumbDisplayTest, ListsOpenWholeAndChooseAt96Dpi) { lists_open_whole_and_choose("breadcrumb_96"); }

TEST_F(BreadcrumbDisplayTest, ListsOpenWholeAndChooseAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    lists_open_whole_and_choose("breadcrumb_144");
}

TEST_F(BreadcrumbDisplayTest, ANarrowBarDrawsNothingLeftOfItself)
{
    x11_test::WindowProgram p({BREADCRUMB_PROGRAM, log.c_str(), "narrow"}, "^Korvex breadcrumb test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
    const std::vector<int> bar = numbers(last("bar"));
    ASSERT_EQ(bar.size(), 4u);
    // The window's margin left of the bar stays one plain colour, as far
    // from the bar as right beside it.
    const int y0 = bar[1], h = bar[3] - bar[1] + 1;
    bool plain = false;
    std::vector<uint32_t> px;
    x11_test::wait_until([&] {
        px = pixels(observer, bar[0] - 60, y0, 60, h);
        plain = !px.empty();
        for (uint32_t c : px)
            plain = plain && c == px.front();
        return plain;
    });
    screenshot("breadcrumb_narrow.png");
    EXPECT_TRUE(plain) << "something is drawn left of the bar";
    dump_log_on_failure();
}

} // namespace
