// A control's capture on a real display, as a user does it: a right click
// on a multi-line editbox opens its context menu, whose "Capture control
// image" opens the "Capture Control Image" dialog; Enter takes its default,
// "Copy to clipboard", and another program reads the clipboard as a PNG of
// the editbox's size (xclip, identify). At 96 and at 144 dots per inch;
// with OSTREL_SCREENSHOT_DIR set the dialog's screenshots and the pasted
// images are left there.

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class ControlCaptureDisplay : public x11_test::LogProgramTest {
protected:
    void run_case(const char* shot)
    {
        x11_test::WindowProgram p({CONTROL_CAPTURE_PROGRAM, log.c_str()}, "^Korvex control capture test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        std::string size_line;
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("control ", 0) == 0; }, &size_line));
        const auto at = places();
        ASSERT_EQ(at.count("box"), 1u);
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

        // The context menu by a right click; its capture entry by the keys.
        const std::string x = std::to_string(at.at("box").first);
        const std::string y = std::to_string(at.at("box").second);
        run_tool({"xdotool", "mousemove", "--sync", x.c_str(), y.c_str()});
        run_tool({"xdotool", "click", "3"});
        std::string menu_line;
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("menu capture-up ", 0) == 0; }, &menu_line));
        const int up = std::atoi(menu_line.substr(16).c_str());
        ASSERT_GE(up, 0) << "the menu has no \"Capture control image\"";
        const size_t before_choice = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "End"});
        for (int i = 0; i < up; ++i)
            run_tool({"xdotool", "key", "Up"});
        run_tool({"xdotool", "key", "Return"});

        // The program says when the dialog is up; its window is then found
        // by the observer's own walk: xdotool's search ends at once, with
        // nothing, when the closing menu's window goes while it looks.
        ASSERT_TRUE(wait_line_is(before_choice, "prompt Capture Control Image")) << "the capture dialog did not open";
        const ::Window dialog_window = x11_test::wait_named_window(observer, "Capture Control Image");
        ASSERT_NE(dialog_window, 0u) << "the capture dialog is not on the screen; shown: "
                                     << x11_test::viewable_window_names(observer);
        const std::string dialog = std::to_string(dialog_window);
        ASSERT_TRUE(x11_test::focus_wait(observer, dialog)) << "the dialog took the keyboard";
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir) {
            const std::string file = std::string(dir) + "/" + shot;
            run_tool({"import", "-window", dialog.c_str(), file.c_str()});
        }
        run_tool({"xdotool", "key", "Return"});
        // The picture of the control's size: until the program has taken
        // the clipboard, a picture an earlier program left there may answer.
        const std::string wanted = "PNG " + size_line.substr(8);
        std::string seen;
        EXPECT_TRUE(x11_test::wait_until([&] {
            seen = run_tool(
                {"sh", "-c", "timeout 20 xclip -selection clipboard -t image/png -o 2>/dev/null | identify -format '%m %w %h' - 2>/dev/null"});
            seen = seen.substr(0, seen.find_first_of("\r\n"));
            return seen == wanted;
        })) << seen;
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir) {
            const std::string file = std::string(dir) + "/clipboard-" + shot;
            run_tool({"sh", "-c", ("timeout 20 xclip -selection clipboard -t image/png -o > '" + file + "'").c_str()});
        }
        EXPECT_NE(p.close(observer), -1) << "the program did not end";
        dump_log_on_failure();
    }
};

TEST_F(ControlCaptureDisplay, FromTheContextMenuToTheClipboard) { run_case("control-capture-dialog-96dpi.png"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(ControlCaptureDisplay, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("control-capture-dialog-144dpi.png");
}

} // namespace
