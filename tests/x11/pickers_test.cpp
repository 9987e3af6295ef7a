// The colour picker and the font picker opened from a settings form on a
// real display, tried as a new user would with xdotool at 96 and 144 dots
// per inch: a drag across the colour map, the swatch following the colour
// under the pointer; a code typed into the HTML field and accepted, the
// form's field taking it; a face chosen in the font picker from the form's
// "fontspec" combo. Screenshots go to $OSTREL_SCREENSHOT_DIR when it is set.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

#ifdef PICKERS_PROGRAM

namespace {

using x11_test::run_tool;

std::string pixel_text(Display* d, int x, int y)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return "";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06lX", XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return buf;
}

class PickersDisplayTest : public x11_test::LogProgramTest {
protected:
    size_t mark() { return x11_test::lines_of(log).size(); }
    std::string last(const std::string& tag) { return last_state(tag); }
    void move(int x, int y)
    {
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(x).c_str(), std::to_string(y).c_str()});
    }
    void click_place(const std::string& tag)
    {
        const auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        move(at.at(tag).first, at.at(tag).second);
        ASSERT_TRUE(x11_test::click());
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // Waits until the picker has logged a colour after `from` and the
    // swatch on the screen shows it; answers the colour.
    std::string swatch_follows(size_t from)
    {
        std::string line;
        if (!wait_line(from, [](const std::string& l) { return l.rfind("picker ", 0) == 0 && l.size() == 13; }, &line))
            return "";
        const auto at = places().at("swatch");
        std::string shown;
        const bool same = x11_test::wait_until([&] {
            const std::string now = last("picker");
            shown = pixel_text(observer, at.first, at.second);
            return shown == now;
        });
        EXPECT_TRUE(same) << "the swatch shows " << shown << ", the picker holds " << last("picker");
        return last("picker");
    }

    void choose_as_a_user(const std::string& shots)
    {
        x11_test::WindowProgram p({PICKERS_PROGRAM, log.c_str()}, "^Korvex pickers test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
        ASSERT_TRUE(wait_line_is(0, "colour 000000"));

        // The colour field's button opens the picker.
        size_t from = mark();
        click_place("colour");
        ASSERT_TRUE(wait_line_is(from, "picker open")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_line_is(from, "picker live"));
        std::string picker_id;
        ASSERT_TRUE(x11_test::wait_until([&] {
            picker_id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Color Picker"});
            return !picker_id.empty();
        })) << "the picker did not appear";
        picker_id = picker_id.substr(0, picker_id.find('\n'));
        ASSERT_TRUE(x11_test::focus_wait(observer, picker_id)) << "the picker never had the keys";
        ASSERT_TRUE(x11_test::wait_painted(observer, std::stoul(picker_id)));
        const auto map = places().at("map");
        int map_w = 0, map_h = 0;
        ASSERT_EQ(std::sscanf(last("map").c_str(), "%d %d", &map_w, &map_h), 2);
        ASSERT_GT(map_w, 20);
        screenshot(shots + "_picker.png");

        // A drag across the top of the map: the swatch follows the hue
        // under the pointer, a new colour at each stop.
        const int y = map.second + map_h / 4;
        move(map.first + map_w / 10, y);
        from = mark();
        run_tool({"xdotool", "mousedown", "1"});
        std::string seen = swatch_follows(from);
        ASSERT_FALSE(seen.empty()) << (dump_log_on_failure(), "");
        for (int step = 1; step <= 3; ++step) {
            from = mark();
            move(map.first + map_w / 10 + step * map_w / 4, y);
            const std::string now = swatch_follows(from);
            EXPECT_NE(now, seen) << "step " << step;
            seen = now;
        }
        run_tool({"xdotool", "mouseup", "1"});
        screenshot(shots + "_dragged.png");

        // A code typed into the HTML field, then Accept.
        from = mark();
        click_place("html");
        x11_test::keys({"ctrl+a"});
        run_tool({"xdotool", "type", "--delay", "40", "#3366cc"});
        ASSERT_TRUE(wait_line_is(from, "picker 3366CC")) << (dump_log_on_failure(), "");
        EXPECT_EQ(swatch_follows(from), "3366CC");
        screenshot(shots + "_code.png");
        from = mark();
        click_place("accept");
        EXPECT_TRUE(wait_line_is(from, "picker closed"));
        EXPECT_TRUE(wait_line_is(from, "colour 3366CC")) << (dump_log_on_failure(), "");

        // Opened again, another code typed, then Escape: the picker closes
        // as with Cancel and the field keeps its colour.
        from = mark();
        click_place("colour");
        ASSERT_TRUE(wait_line_is(from, "picker live")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(x11_test::wait_until([&] {
            picker_id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Color Picker"});
            return !picker_id.empty();
        })) << "the picker did not appear again";
        picker_id = picker_id.substr(0, picker_id.find('\n'));
        ASSERT_TRUE(x11_test::focus_wait(observer, picker_id)) << "the picker never had the keys";
        click_place("html");
        x11_test::keys({"ctrl+a"});
        run_tool({"xdotool", "type", "--delay", "40", "#112233"});
        ASSERT_TRUE(wait_line_is(from, "picker 112233")) << (dump_log_on_failure(), "");
        const size_t escaped = mark();
        x11_test::keys({"Escape"});
        EXPECT_TRUE(wait_line_is(escaped, "picker closed")) << (dump_log_on_failure(), "Escape left the picker open");

        // The face combo's browse button opens the font picker; a face
        // typed into its face field and accepted reaches the form's combo.
        from = mark();
        click_place("face");
        std::string font_id;
        ASSERT_TRUE(x11_test::wait_until([&] {
            font_id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Font Picker"});
            return !font_id.empty();
        })) << "the font picker did not appear";
        font_id = font_id.substr(0, font_id.find('\n'));
        ASSERT_TRUE(x11_test::focus_wait(observer, font_id)) << "the font picker never had the keys";
        ASSERT_TRUE(x11_test::wait_painted(observer, std::stoul(font_id)));
        screenshot(shots + "_font.png");
        x11_test::keys({"ctrl+a"});
        run_tool({"xdotool", "type", "--delay", "40", "DejaVu Serif"});
        screenshot(shots + "_face.png");
        ASSERT_TRUE(x11_test::wait_until([&] { return places().count("fontaccept") == 1; }));
        click_place("fontaccept");
        EXPECT_TRUE(wait_line_is(from, "face DejaVu Serif")) << (dump_log_on_failure(), "");
        // The colour Escape left never reached the field.
        for (const std::string& l : x11_test::lines_of(log))
            EXPECT_NE(l, "colour 112233");

        dump_log_on_failure();
    }
};

TEST_F(PickersDisplayTest, ColourAndFaceChosenAsAUserAt96Dpi) { choose_as_a_user("pickers_96"); }

TEST_F(PickersDisplayTest, ColourAndFaceChosenAsAUserAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    choose_as_a_user("pickers_144");
}

} // namespace

#endif // PICKERS_PROGRAM
