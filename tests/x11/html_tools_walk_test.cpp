// The HTML editor's tool windows on a real display, driven with xdotool as
// a new user would in an empty document: a typed line, its last word
// selected, Ctrl+S opens Edit Style (its first field checked with Space,
// Enter applies it as a SPAN with the style), then Ctrl+Q opens the
// Attribute Editor on the new SPAN, where Enter with nothing typed leaves
// the document as it was.
// Each step waits for the window the program reports or for the body it
// logs once the command is done. With OSTREL_SCREENSHOT_DIR set, the two
// windows are left there at 96 and 144 dots per inch to be looked at.

#include <cstdlib>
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
