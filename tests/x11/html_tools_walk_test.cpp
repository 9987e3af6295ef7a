// The HTML editor's tool windows on a real display, driven with xdotool as
// a new user would in an empty document: a typed line, its last word
// selected, Ctrl+S opens Edit Style (its first field checked with Space,
// Enter applies it as a SPAN with the style), then Ctrl+Q opens the
// Attribute Editor on the new SPAN, where Enter with nothing typed leaves
// the document as it was; the right-click menu's Insert → Button (chosen
// with Enter, held past the server's repeat delay) with its preview, and Insert → Smiley (chosen with Space)
// with the picture drawn in the editor; Insert → Pie chart, its table
// filled by keys after Add, put in as a picture.
// Each step waits for the window the program reports or for the body it
// logs once the command is done. With OSTREL_SCREENSHOT_DIR set, the
// windows are left there at 96 and 144 dots per inch to be looked at.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class HtmlToolsWalk : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    std::string body() { return last_state("html"); }
    // How many of a window's pixels are a smiley's yellow.
    static long yellow_pixels(const std::string& window)
    {
        const std::string colours = run_tool(
            {"sh", "-c", ("import -window " + window + " png:- | convert png:- -format %c histogram:info:-").c_str()});
        long n = 0;
        for (size_t at = 0; at < colours.size();) {
            const size_t end = colours.find('\n', at);
            const std::string line = colours.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? colours.size() : end + 1;
            long count = 0;
            int r = 0;
            int g = 0;
            int b = 0;
            if (std::sscanf(line.c_str(), " %ld: (%d,%d,%d", &count, &r, &g, &b) == 4 && r > 230 && g > 170 &&
                g < 235 && b < 110)
                n += count;
        }
        return n;
    }
    // The window titled title, once it reads the keys.
    bool dialog(size_t from, const char* title) { return wait_line_is(from, std::string("shown ") + title); }

    void walk(const std::string& dpi)
    {
        x11_test::WindowProgram p({HTML_CONTROL_MENU_PROGRAM, log.c_str(), "walk"},
                                  "^Korvex HTML editor menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        run_tool({"xdotool", "type", "--delay", "30", "Hello red world"});
        size_t from = x11_test::lines_of(log).size();
        x11_test::keys({"shift+ctrl+Left"});
        ASSERT_TRUE(wait_line_is(from, "selected world")) << last_state("selected");

        from = x11_test::lines_of(log).size();
        x11_test::keys({"ctrl+s"});
        ASSERT_TRUE(wait_line_is(from, "command 11468"));
        ASSERT_TRUE(dialog(from, "Edit Style")) << "no Edit Style window with the keyboard";
        screenshot("html-tools-edit-style-" + dpi + ".png");
        run_tool({"xdotool", "key", "space"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) {
            return l.rfind("html ", 0) == 0 && l.find("<span style=") != std::string::npos;
        })) << body();
        EXPECT_NE(body().find(">world</span>"), std::string::npos) << body();

        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        const std::string styled = body();
        from = x11_test::lines_of(log).size();
        x11_test::keys({"ctrl+q"});
        ASSERT_TRUE(wait_line_is(from, "command 11469"));
        ASSERT_TRUE(dialog(from, "Attribute Editor")) << "no Attribute Editor with the keyboard";
        screenshot("html-tools-attributes-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        EXPECT_EQ(body(), styled) << "OK with nothing typed changed the document";

        // The right-click menu's Insert, then Button, both chosen with
        // Enter: the window stays for the text, its preview draws the
        // button as it is typed, and OK puts it at the caret.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        x11_test::keys({"End"});
        const auto at = places();
        ASSERT_EQ(at.count("text"), 1u);
        const std::string x = std::to_string(at.at("text").first);
        const std::string y = std::to_string(at.at("text").second);
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "opened Copy\\tCtrl+C")) << "the editing menu did not open";
        run_tool({"xdotool", "key", "i"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "opened Button")) << "no Insert menu";
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "b"});
        // Enter held on the entry: once the window has the keys, the
        // server's repeats of it (made quick here) reach the window and
        // must not press its OK.
        unsigned delay = 0;
        unsigned interval = 0;
        XkbGetAutoRepeatRate(observer, XkbUseCoreKbd, &delay, &interval);
        XkbSetAutoRepeatRate(observer, XkbUseCoreKbd, 600, 20);
        XSync(observer, False);
        run_tool({"xdotool", "keydown", "Return"});
        ASSERT_TRUE(wait_line_is(from, "command 16344"));
        ASSERT_TRUE(dialog(from, "Insert Button")) << "no Insert Button window with the keyboard";
        const ::Window button_window = x11_test::wait_new_window(observer, before);
        ASSERT_NE(button_window, 0u);
        ASSERT_TRUE(x11_test::wait_focused(observer, button_window));
        {
            // The presses the window is sent, seen from a connection of
            // our own that listens to it too.
            // (A window the repeats closed is gone by the time it is
            // listened to: that error is not the walk's end.)
            auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            Display* ears = XOpenDisplay(x11_test::display_name().c_str());
            ASSERT_NE(ears, nullptr);
            XSelectInput(ears, button_window, KeyPressMask);
            XSync(ears, False);
            const KeyCode enter = XKeysymToKeycode(ears, XStringToKeysym("Return"));
            int repeats = 0;
            (void)x11_test::wait_until([&] {
                while (XPending(ears) > 0) {
                    XEvent e;
                    XNextEvent(ears, &e);
                    if (e.type == KeyPress && e.xkey.keycode == enter)
                        ++repeats;
                }
                return repeats >= 3 || x11_test::viewable_windows(observer).count(button_window) == 0;
            });
            XCloseDisplay(ears);
            XSetErrorHandler(old);
            run_tool({"xdotool", "keyup", "Return"});
            XkbSetAutoRepeatRate(observer, XkbUseCoreKbd, delay, interval);
            XSync(observer, False);
            ASSERT_GE(repeats, 3) << "the held Enter never repeated";
        }
        run_tool({"xdotool", "type", "--delay", "30", "Go"});
        // The button's border colour is the preview's alone in the window.
        // The window takes the text after the repeats, which it has passed
        // over: still open, the document as it was.
        const std::string id = std::to_string(button_window);
        bool open = true;
        EXPECT_TRUE(x11_test::wait_until([&] {
            open = x11_test::viewable_windows(observer).count(button_window) > 0;
            if (!open)
                return true;
            const std::string colours = run_tool(
                {"sh", "-c", ("import -window " + id + " png:- | convert png:- -format %c histogram:info:-").c_str()});
            return colours.find("#082C40") != std::string::npos;
        })) << "the preview drew no button";
        ASSERT_TRUE(open) << "the held Enter closed the window: " << body();
        screenshot("html-tools-insert-button-" + dpi + ".png");
        EXPECT_EQ(body(), styled) << "the window closed before the text was typed";
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) {
            return l.rfind("html ", 0) == 0 && l.find(">Go</span></a>") != std::string::npos;
        })) << body();
        EXPECT_NE(body().find("<a href=\"http://\""), std::string::npos) << body();
        // What is typed next follows the button.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        run_tool({"xdotool", "type", "--delay", "30", "now"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) {
            return l.rfind("markup ", 0) == 0 && l.find("Go</span></a>now") != std::string::npos;
        })) << last_state("markup");

        // Insert Button again, left with Escape: the window goes and the
        // document stays as it was.
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "opened Copy\\tCtrl+C")) << "the editing menu did not open";
        run_tool({"xdotool", "key", "i"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "opened Button")) << "no Insert menu";
        const std::set<::Window> before_again = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "b"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(dialog(from, "Insert Button")) << "no Insert Button window with the keyboard";
        const ::Window again = x11_test::wait_new_window(observer, before_again);
        ASSERT_NE(again, 0u);
        ASSERT_TRUE(x11_test::wait_focused(observer, again));
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(again) == 0; }))
            << "Escape left Insert Button open";
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        EXPECT_NE(body().find("Go</span></a>now"), std::string::npos) << body();
        EXPECT_EQ(body().find("<a href", body().find("<a href") + 1), std::string::npos)
            << "Escape inserted a button: " << body();

        // Insert, then Smiley chosen with Space: the picker stays, Space
        // there takes its first smiley, and the editor shows the picture
        // from the smileys' folder (its yellow face).
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        // The pointer is still on the text (a move there would wait for a
        // motion that never comes).
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "opened Copy\\tCtrl+C")) << "the editing menu did not open";
        run_tool({"xdotool", "key", "i"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "opened Button")) << "no Insert menu";
        const std::set<::Window> before_smiley = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "s"});
        run_tool({"xdotool", "key", "space"});
        ASSERT_TRUE(wait_line_is(from, "command 16320"));
        ASSERT_TRUE(dialog(from, "Insert Smiley")) << "no smiley picker with the keyboard";
        const ::Window picker = x11_test::wait_new_window(observer, before_smiley);
        ASSERT_NE(picker, 0u);
        ASSERT_TRUE(x11_test::wait_focused(observer, picker));
        ASSERT_TRUE(x11_test::wait_painted(observer, picker));
        screenshot("html-tools-smiley-" + dpi + ".png");
        EXPECT_EQ(body().find("<img"), std::string::npos) << "a smiley came before one was chosen";
        run_tool({"xdotool", "key", "space"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) {
            return l.rfind("html ", 0) == 0 && l.find("<img src=") != std::string::npos;
        })) << body();
        EXPECT_NE(body().find("smilies/lol.png\""), std::string::npos) << body();
        EXPECT_TRUE(x11_test::wait_until([&] { return yellow_pixels(p.id) > 20; }))
            << "the smiley is not drawn in the editor";
        screenshot("html-tools-smiley-inserted-" + dpi + ".png");

        // Insert, then Pie chart: Add makes a row whose name cell takes
        // what is typed, a click on its value cell takes the number, Enter
        // ends the editing, and OK puts the chart in as a picture, one
        // slice of the whole round.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "opened Copy\\tCtrl+C")) << "the editing menu did not open";
        run_tool({"xdotool", "key", "i"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "opened Button")) << "no Insert menu";
        const std::set<::Window> before_pie = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "p"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "command 16354"));
        ASSERT_TRUE(dialog(from, "Insert Pie Chart")) << "no Insert Pie Chart window with the keyboard";
        const ::Window pie = x11_test::wait_new_window(observer, before_pie);
        ASSERT_NE(pie, 0u);
        ASSERT_TRUE(x11_test::wait_focused(observer, pie));
        ASSERT_TRUE(x11_test::wait_painted(observer, pie));
        const auto add = places();
        ASSERT_EQ(add.count("add"), 1u);
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(add.at("add").first).c_str(),
                  std::to_string(add.at("add").second).c_str()});
        run_tool({"xdotool", "click", "1"});
        run_tool({"xdotool", "type", "--delay", "30", "Tea"});
        ASSERT_EQ(add.count("value"), 1u);
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(add.at("value").first).c_str(),
                  std::to_string(add.at("value").second).c_str()});
        run_tool({"xdotool", "click", "1"});
        run_tool({"xdotool", "type", "--delay", "30", "3"});
        screenshot("html-tools-pie-chart-" + dpi + ".png");
        EXPECT_EQ(body().find(".jpg\""), std::string::npos) << "a chart came before OK";
        // Enter ends the cell's editing; then OK.
        run_tool({"xdotool", "key", "Return"});
        ASSERT_EQ(add.count("ok"), 1u);
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(add.at("ok").first).c_str(),
                  std::to_string(add.at("ok").second).c_str()});
        run_tool({"xdotool", "click", "1"});
        // The chart comes as a picture file of its own: one slice of the
        // whole round, not a blank.
        std::string chart;
        ASSERT_TRUE(wait_line(
            from,
            [](const std::string& l) { return l.rfind("html ", 0) == 0 && l.find(".jpg\"") != std::string::npos; },
            &chart))
            << body();
        const size_t jpg = chart.find(".jpg\"");
        const size_t src = chart.rfind("src=\"", jpg);
        ASSERT_NE(src, std::string::npos) << chart;
        std::string path = chart.substr(src + 5, jpg + 4 - src - 5);
        if (path.rfind("file://", 0) == 0)
            path.erase(0, 7);
        const std::string mean =
            run_tool({"convert", path.c_str(), "-colorspace", "gray", "-format", "%[fx:mean]", "info:-"});
        EXPECT_LT(std::atof(mean.c_str()), 0.9) << "the chart has no slice: " << mean;
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlToolsWalk, EditStyleAndAttributes) { walk("96dpi"); }

TEST_F(HtmlToolsWalk, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
