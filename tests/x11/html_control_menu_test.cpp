// The edited HTML control on a real display, driven with xdotool: a right
// click on a link opens the editor's context menu (the link's properties
// first), Esc closes it, and Ctrl+B typed at the control runs Bold through
// the command table. With OSTREL_SCREENSHOT_DIR set, screenshots of the
// open menu at 96 and at 144 dots per inch are left there to be looked at.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class HtmlControlMenu : public x11_test::LogProgramTest {
protected:
    void screenshot(const char* name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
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
        run_tool({"xdotool", "key", "ctrl+b"});
        EXPECT_TRUE(wait_line_is(0, "command 11366"));
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(HtmlControlMenu, RightClickOpensTheEditorsMenu) { run_case("html-control-menu-96dpi.png"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(HtmlControlMenu, At144Dpi)
{
    const ::Window root = DefaultRootWindow(observer);
    const Atom resources = XInternAtom(observer, "RESOURCE_MANAGER", False);
    const char text[] = "Xft.dpi:\t144\n";
    XChangeProperty(observer, root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(sizeof text - 1));
    XSync(observer, False);
    run_case("html-control-menu-144dpi.png");
    XDeleteProperty(observer, root, resources);
    XSync(observer, False);
}

} // namespace
