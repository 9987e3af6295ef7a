// The editbox on a real display, driven with xdotool as a user would:
// typed text beyond Latin-1 (German, the euro sign, Japanese, Arabic),
// Shift+arrows, Ctrl+C read back with xclip and xclip's text pasted with
// Ctrl+V, a drag, a double click and an Alt-drag with the mouse, a long
// line scrolled sideways by End, and a password field whose text never
// reaches the log. With OSTREL_SCREENSHOT_DIR set, screenshots of the
// window at 96 and at 144 dots per inch are left there to be looked at.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

std::string hex_units(const std::u16string& s)
{
    std::string out;
    for (char16_t u : s) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", unsigned(u));
        out += (out.empty() ? "" : ",") + std::string(hex);
    }
    return out;
}

struct Place {
    int x = 0, y = 0, line = 0;
};

class EditboxTyping : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    // Waits until the editbox's last state has the field's value.
    bool gets(const std::string& tag, const std::string& name, const std::string& value)
    {
        return x11_test::wait_until([&] { return state_field(last_state(tag), name) == value; });
    }
    // Types the pieces one after another, each waited for in the field,
    // on keys that stay mapped for all of them (SpareKeys).
    bool type_into(const std::string& tag, std::u16string& text,
                   std::initializer_list<std::pair<const char*, const char16_t*>> pieces)
    {
        std::string all;
        for (const auto& piece : pieces)
            all += piece.first;
        const x11_test::SpareKeys keys(observer, all);
        for (const auto& [utf8, units] : pieces) {
            text += units;
            run_tool({"xdotool", "type", "--delay", "30", utf8});
            if (!gets(tag, "units", hex_units(text)))
                return false;
        }
        return true;
    }
    // Releases the left button and waits until the window has handled it:
    // the drag's moves are all in, the state it logged is the last.
    bool release()
    {
        const size_t from = lines_of(log).size();
        run_tool({"xdotool", "mouseup", "1"});
        return wait_line_is(from, "released 0");
    }
    std::map<std::string, Place> places()
    {
        std::map<std::string, Place> out;
        for (const std::string& line : lines_of(log)) {
            std::istringstream in(line);
            std::string word, tag;
            Place p;
            in >> word >> tag >> p.x >> p.y >> p.line;
            if (word == "place")
                out[tag] = p;
        }
        return out;
    }
    void screenshot(const std::string& id, const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    void click_at(int x, int y, bool twice = false)
    {
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", sx.c_str(), sy.c_str()});
        if (twice)
            ASSERT_TRUE(x11_test::double_click()) << "no XTEST on the server";
        else
            run_tool({"xdotool", "click", "1"});
    }
};

TEST_F(EditboxTyping, KeysMouseAndClipboard)
{
    x11_test::WindowProgram p({EDITBOX_TYPING_PROGRAM, log.c_str()}, "^Korvex editbox typing test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return !lines_of(log).empty() && lines_of(log).back() == "ready"; }));
    std::map<std::string, Place> at = places();
    ASSERT_EQ(at.size(), 3u);
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // Typing beyond Latin-1 into the UTF-16 field.
    std::u16string hello;
    ASSERT_TRUE(type_into("m", hello, {{"Hello, w", u"Hello, w"}, {"\xC3\xB6", u"\u00f6"}, {"rld ", u"rld "}, {"\xE2\x82\xAC", u"\u20ac"}, {" ", u" "}, {"\xE6\x97\xA5", u"\u65e5"}, {"\xE6\x9C\xAC", u"\u672c"}})) << last_state("m");

    // Shift+Left twice selects the two Japanese characters; Ctrl+C copies.
    x11_test::keys({"shift+Left", "shift+Left"});
    const std::string len = std::to_string(hello.size());
    EXPECT_TRUE(gets("m", "anchor", len)) << last_state("m");
    EXPECT_TRUE(gets("m", "caret", std::to_string(hello.size() - 2))) << last_state("m");
    x11_test::keys({"ctrl+c"});
    EXPECT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}) ==
               "\xE6\x97\xA5\xE6\x9C\xAC";
    }));

    // xclip's text pasted over the selection with Ctrl+V.
    const std::string clip = std::string(folder) + "/clip";
    std::ofstream(clip, std::ios::binary) << "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"; // Arabic "salam"
    ASSERT_TRUE(x11_test::xclip_offer(observer, clip, "UTF8_STRING"));
    x11_test::keys({"ctrl+v"});
    const std::u16string pasted = u"Hello, w\u00f6rld \u20ac \u0633\u0644\u0627\u0645";
    EXPECT_TRUE(gets("m", "units", hex_units(pasted))) << last_state("m");
    std::remove(clip.c_str());
    // xclip serves the selection until another owner takes it: taken here
    // by a window of the test's own, which then goes, so that the xclip
    // ends and no later case finds it still serving.
    {
        const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
        const ::Window taker = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(observer, clipboard, taker, CurrentTime);
        XDestroyWindow(observer, taker);
        XSync(observer, False);
    }

    // Arabic typed on a new line.
    run_tool({"xdotool", "key", "Return"});
    std::u16string arabic = pasted + u"\n";
    ASSERT_TRUE(type_into("m", arabic,
                          {{"\xD9\x85", u"\u0645"}, {"\xD8\xB1", u"\u0631"}, {"\xD8\xAD", u"\u062d"},
                           {"\xD8\xA8", u"\u0628"}, {"\xD8\xA7", u"\u0627"}}))
        << last_state("m");

    // A drag along the first line selects from the press.
    const Place m = at["m"];
    const int y0 = m.y + m.line / 2;
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(m.x + 1).c_str(), std::to_string(y0).c_str()});
    run_tool({"xdotool", "mousedown", "1"});
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(m.x + 40).c_str(), std::to_string(y0).c_str()});
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(m.x + 60).c_str(), std::to_string(y0).c_str()});
    ASSERT_TRUE(release()) << "the window handled the release";
    EXPECT_TRUE(gets("m", "anchor", "0")) << last_state("m");
    EXPECT_NE(state_field(last_state("m"), "caret"), "0");

    // A double click on "Hello" selects the word.
    click_at(m.x + 6, y0, true);
    EXPECT_TRUE(x11_test::wait_until([&] {
        const std::string s = last_state("m");
        return state_field(s, "anchor") == "0" && state_field(s, "caret") == "5";
    })) << last_state("m");

    // Alt-drag over both lines, away from the selection (a press on it
    // could start dragging it): a rectangle.
    // The caret's move to the end is logged: the mode after it, not the
    // double click's.
    const size_t end_from = lines_of(log).size();
    x11_test::keys({"ctrl+End"});
    EXPECT_TRUE(wait_line(end_from, [](const std::string& l) {
        return l.rfind("m ", 0) == 0 && state_field(l.substr(2), "mode") == "0";
    })) << last_state("m");
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(m.x + 2).c_str(), std::to_string(y0).c_str()});
    run_tool({"xdotool", "keydown", "alt"});
    run_tool({"xdotool", "mousedown", "1"});
    run_tool({"xdotool", "mousemove", "--sync", std::to_string(m.x + 30).c_str(),
              std::to_string(y0 + m.line).c_str()});
    ASSERT_TRUE(release()) << "the window handled the release";
    run_tool({"xdotool", "keyup", "alt"});
    EXPECT_TRUE(gets("m", "mode", "3")) << last_state("m");
    EXPECT_EQ(state_field(last_state("m"), "anchor"), "-1");
    screenshot(p.id, "editbox-96dpi.png");

    // The long line scrolls sideways to its end.
    const Place s = at["s"];
    click_at(s.x + 5, s.y + s.line / 2);
    run_tool({"xdotool", "key", "End"});
    EXPECT_TRUE(x11_test::wait_until([&] { return std::atoi(state_field(last_state("s"), "h").c_str()) > 0; })) << last_state("s");
    run_tool({"xdotool", "key", "Home"});
    EXPECT_TRUE(gets("s", "h", "0")) << last_state("s");

    // The password field: typed, counted, never written out.
    const Place pw = at["p"];
    click_at(pw.x + 5, pw.y + pw.line / 2);
    run_tool({"xdotool", "type", "--delay", "30", "secret"});
    EXPECT_TRUE(gets("p", "length", "6")) << last_state("p");
    x11_test::keys({"ctrl+shift+r"});
    screenshot(p.id, "editbox-password-96dpi.png");
    for (const std::string& l : lines_of(log))
        EXPECT_EQ(l.find("73,65,63"), std::string::npos) << "the password's units never leave the field";
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

// The same window at 144 dots per inch (Xft.dpi in the root's resources),
// typed at and left as a screenshot.
TEST_F(EditboxTyping, At144Dpi)
{
    const ::Window root = DefaultRootWindow(observer);
    const Atom resources = XInternAtom(observer, "RESOURCE_MANAGER", False);
    const char text[] = "Xft.dpi:\t144\n";
    XChangeProperty(observer, root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(sizeof text - 1));
    XSync(observer, False);
    {
        x11_test::WindowProgram p({EDITBOX_TYPING_PROGRAM, log.c_str()}, "^Korvex editbox typing test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(x11_test::wait_until([&] { return !lines_of(log).empty() && lines_of(log).back() == "ready"; }));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        std::u16string hello;
        ASSERT_TRUE(type_into("m", hello, {{"Hello, w", u"Hello, w"}, {"\xC3\xB6", u"\u00f6"}, {"rld ", u"rld "}, {"\xE2\x82\xAC", u"\u20ac"}, {" ", u" "}, {"\xE6\x97\xA5", u"\u65e5"}, {"\xE6\x9C\xAC", u"\u672c"}})) << last_state("m");
        x11_test::keys({"shift+Left", "shift+Left", "shift+Left"});
        EXPECT_TRUE(gets("m", "caret", std::to_string(hello.size() - 3))) << last_state("m");
        screenshot(p.id, "editbox-144dpi.png");
        EXPECT_EQ(p.close(observer), 0);
    }
    XDeleteProperty(observer, root, resources);
    XSync(observer, False);
}

} // namespace
