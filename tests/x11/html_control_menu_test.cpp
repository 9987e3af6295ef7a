// The edited HTML control on a real display, driven with xdotool: a right
// click on a link opens the editor's context menu (the link's properties
// first), Esc closes it, and Ctrl+B typed at the control runs Bold through
// the command table. With OSTREL_SCREENSHOT_DIR set, screenshots of the
// open menu at 96 and at 144 dots per inch are left there to be looked at.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class HtmlControlMenu : public x11_test::LogProgramTest {
protected:
    void screenshot(const char* name, bool whole = false)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        if (whole)
            run_tool({"import", "-window", "root", file.c_str()});
        else
            run_tool({"import", "-window", "root", "-crop", "900x700+0+0", file.c_str()});
    }
    // The menu on the link, its screenshot, Esc, and Ctrl+B.
    void run_case(const char* shot)
    {
        x11_test::WindowProgram p({HTML_CONTROL_MENU_PROGRAM, log.c_str()}, "^Korvex HTML editor menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto at = places();
        ASSERT_EQ(at.count("link"), 1u);
        const std::string x = std::to_string(at.at("link").first);
        const std::string y = std::to_string(at.at("link").second);
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(0, "opened Hyperlink properties\\tCtrl+H"));
        screenshot(shot);
        run_tool({"xdotool", "key", "Escape"});
        ASSERT_TRUE(wait_line_is(0, "closed"));
        x11_test::keys({"ctrl+b"});
        EXPECT_TRUE(wait_line_is(0, "command 11366"));
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

// A read-only message: its menu's last entry, View source, chosen with
// the keys, shows the message's HTML in a window of its own titled "View
// Source", which Alt+F4 closes.
class HtmlViewSource : public HtmlControlMenu {
protected:
    void view(const std::string& dpi)
    {
        x11_test::WindowProgram p({HTML_CONTROL_MENU_PROGRAM, log.c_str(), "view"}, "^Korvex HTML editor menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto at = places();
        ASSERT_EQ(at.count("text"), 1u);
        run_tool({"xdotool", "mousemove", "--sync", std::to_string(at.at("text").first).c_str(),
                  std::to_string(at.at("text").second).c_str()});
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("opened ", 0) == 0; }))
            << "the viewer's menu did not open";
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "End"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(0, "command 16329"));
        const ::Window source = x11_test::wait_new_window(observer, before);
        ASSERT_NE(source, 0u) << "no View Source window";
        const std::string id = std::to_string(source);
        EXPECT_EQ(run_tool({"xdotool", "getwindowname", id.c_str()}), "View Source\n");
        ASSERT_TRUE(x11_test::wait_focused(observer, source));
        ASSERT_TRUE(x11_test::wait_painted(observer, source));
        screenshot(("html-view-source-" + dpi + ".png").c_str(), true);
        x11_test::keys({"alt+F4"});
        EXPECT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(source) == 0; }))
            << "Alt+F4 left View Source open";
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlViewSource, TheViewersMenuShowsTheSource) { view("96dpi"); }

TEST_F(HtmlViewSource, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    view("144dpi");
}

TEST_F(HtmlControlMenu, RightClickOpensTheEditorsMenu) { run_case("html-control-menu-96dpi.png"); }

// Tried as a new user would, in an empty editable document: a typed line,
// its last word selected and made bold; the right-click menu's "Text
// format" with the size 1.5em; Ctrl+H with "www.example.test" makes the
// word a link; Ctrl+Z takes the link away again. Each step is read from
// the body the program logs once the command is done.
class HtmlControlWalk : public HtmlControlMenu {
protected:
    // The body logged after the latest command.
    std::string body() { return last_state("html"); }
    // The window titled title, once it has the keyboard.
    std::string dialog(const char* title)
    {
        std::string id;
        const std::string pattern = std::string("^") + title + "$";
        x11_test::wait_until([&] {
            id = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        });
        if (!id.empty() && !x11_test::wait_focused(observer, std::stoul(id)))
            return "";
        // Keys typed before the window's loop reads them are not its own.
        if (!id.empty() && !wait_line_is(0, std::string("shown ") + title))
            return "";
        return id;
    }
    void walk(const std::string& dpi)
    {
        x11_test::WindowProgram p({HTML_CONTROL_MENU_PROGRAM, log.c_str(), "walk"},
                                  "^Korvex HTML editor menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        run_tool({"xdotool", "type", "--delay", "30", "Hello wide world"});
        x11_test::keys({"shift+ctrl+Left"});
        x11_test::keys({"ctrl+b"});
        ASSERT_TRUE(wait_line_is(0, "command 11366"));
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        EXPECT_NE(body().find("Hello wide <b>world</b>"), std::string::npos) << body();

        // The menu over the selection, and its Text format. The program
        // places the selection after it logs the document.
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place selection ", 0) == 0; }))
            << "no selection after Bold";
        const auto at = places();
        ASSERT_EQ(at.count("selection"), 1u) << "no selection after Bold";
        const std::string x = std::to_string(at.at("selection").first);
        const std::string y = std::to_string(at.at("selection").second);
        size_t from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "opened Copy\\tCtrl+C")) << "the editing menu did not open";
        screenshot(("html-walk-menu-" + dpi + ".png").c_str());
        run_tool({"xdotool", "key", "t"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "command 16318"));
        const std::string format = dialog("Text Format");
        ASSERT_FALSE(format.empty()) << "no Text Format window with the keyboard";
        screenshot(("html-walk-text-format-" + dpi + ".png").c_str(), true);
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "Tab"});
        run_tool({"xdotool", "type", "--delay", "30", "1.5em"});
        screenshot(("html-walk-text-format-typed-" + dpi + ".png").c_str(), true);
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        // The size is the dialog's, in a style: typed into the document
        // instead (the window gone before the keys), it would be its text.
        EXPECT_NE(body().find("1.5em"), std::string::npos) << body();
        EXPECT_EQ(last_state("text").find("1.5em"), std::string::npos) << "the size was typed into the document";
        EXPECT_NE(last_state("text").find("Hello wide world"), std::string::npos) << last_state("text");

        // Ctrl+H: the address typed over the offered "http://", once the
        // server gives the keys back to the editor's window.
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        from = x11_test::lines_of(log).size();
        x11_test::keys({"ctrl+h"});
        const std::string link = dialog("Insert Hyperlink");
        ASSERT_FALSE(link.empty()) << "no Insert Hyperlink window with the keyboard";
        screenshot(("html-walk-link-" + dpi + ".png").c_str(), true);
        run_tool({"xdotool", "type", "--delay", "30", "www.example.test"});
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        EXPECT_NE(body().find("href=\"http://www.example.test\""), std::string::npos) << body();
        EXPECT_NE(body().find("world</"), std::string::npos) << body();

        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the editor never had the keyboard back";
        from = x11_test::lines_of(log).size();
        x11_test::keys({"ctrl+z"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("html ", 0) == 0; }));
        EXPECT_EQ(body().find("href="), std::string::npos) << "Ctrl+Z kept the link: " << body();
        EXPECT_NE(body().find("world"), std::string::npos) << body();
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlControlWalk, TypeBoldTextFormatLinkAndUndo) { walk("96dpi"); }

// Typing as a user does, into the empty paragraph: Latin with accents, the
// euro sign, Japanese and an Arabic word; the caret seen drawn and then
// blinked away; Shift+Left twice selects the last two letters, Backspace
// takes them, Enter makes a line break and Ctrl+Z takes it back.
class HtmlEditWalk : public HtmlControlWalk {
protected:
    bool text_is(size_t from, const std::string& text) { return wait_line_is(from, "text " + text); }
    void typing(const std::string& dpi)
    {
        x11_test::WindowProgram p({HTML_CONTROL_MENU_PROGRAM, log.c_str(), "walk"},
                                  "^Korvex HTML editor menu test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto at = places();
        ASSERT_EQ(at.count("text"), 1u);
        const std::string x = std::to_string(at.at("text").first);
        const std::string y = std::to_string(at.at("text").second);
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "1"});
        const std::string typed = "Hello, w\u00f6rld \u20ac \u65e5\u672c \u0645\u0631\u062d\u0628\u0627";
        size_t from = x11_test::lines_of(log).size();
        {
            const x11_test::SpareKeys keys(observer, typed);
            run_tool({"xdotool", "type", "--delay", "40", typed.c_str()});
            ASSERT_TRUE(text_is(from, typed)) << "the typed text: " << last_state("text");
        }
        // The caret drawn, then blinked away: both looked at.
        from = x11_test::lines_of(log).size();
        ASSERT_TRUE(wait_line_is(from, "caret 1") || last_state("caret") == "1");
        screenshot(("html-edit-caret-on-" + dpi + ".png").c_str());
        from = x11_test::lines_of(log).size();
        ASSERT_TRUE(wait_line_is(from, "caret 0")) << "the caret did not blink";
        screenshot(("html-edit-caret-off-" + dpi + ".png").c_str());

        from = x11_test::lines_of(log).size();
        x11_test::keys({"shift+Left", "shift+Left"});
        ASSERT_TRUE(wait_line_is(from, "selected \u0628\u0627")) << "Shift+Left twice: " << last_state("selected");
        screenshot(("html-edit-selection-" + dpi + ".png").c_str());
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "BackSpace"});
        const std::string kept = "Hello, w\u00f6rld \u20ac \u65e5\u672c \u0645\u0631\u062d";
        ASSERT_TRUE(text_is(from, kept)) << "Backspace over the selection: " << last_state("text");
        // Enter is the mail editor's line break (Shift+Enter the new
        // paragraph).
        const auto with_break = [](const std::string& l) {
            return l.rfind("markup ", 0) == 0 && l.find("<br>") != std::string::npos;
        };
        from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line(from, with_break)) << "Enter made no line break";
        screenshot(("html-edit-enter-" + dpi + ".png").c_str());
        from = x11_test::lines_of(log).size();
        x11_test::keys({"ctrl+z"});
        ASSERT_TRUE(wait_line_is(from, "command 11222"));
        ASSERT_TRUE(wait_line(from, [](const std::string& l) {
            return l.rfind("markup ", 0) == 0 && l.find("<br>") == std::string::npos;
        })) << "Ctrl+Z kept the line break";
        EXPECT_EQ(last_state("text"), kept);
        EXPECT_EQ(last_state("blocks"), "1");
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlEditWalk, TypeSelectDeleteEnterAndUndo) { typing("96dpi"); }

TEST_F(HtmlEditWalk, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    typing("144dpi");
}

TEST_F(HtmlControlWalk, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(HtmlControlMenu, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("html-control-menu-144dpi.png");
}

} // namespace
