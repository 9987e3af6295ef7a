// Window capture on a real display, as a user does it: Alt+Space opens the
// window menu, whose "Capture window image" opens the "Capture Window
// Image" dialog; Enter copies the window's image to the clipboard, which
// another program reads as a PNG of the window's size (xclip, identify).
// Print Screen opens the dialog too, and Escape closes it.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class WindowCaptureTest : public x11_test::LogProgramTest {};

TEST_F(WindowCaptureTest, ToTheClipboardFromTheWindowMenuAndTheDialogByPrintScreen)
{
    x11_test::WindowProgram p({WINDOW_CAPTURE_PROGRAM, log.c_str()}, "^Korvex capture test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    std::string size_line;
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("size ", 0) == 0; }, &size_line));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";

    // The window menu by the keyboard, its capture option by its mnemonic;
    // the dialog's default, Copy to clipboard, by Enter.
    const size_t before = x11_test::viewable_windows(observer).size();
    x11_test::keys({"alt+space"});
    EXPECT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).size() > before; }))
        << "the window menu did not open";
    run_tool({"xdotool", "key", "--delay", "60", "p"});
    // Found by the observer's own walk: xdotool's search ends at once,
    // answering nothing, on a window destroyed while it looks (the window
    // menu closing as its choice opens the dialog).
    ::Window dialog_window = x11_test::wait_named_window(observer, "Capture Window Image");
    ASSERT_NE(dialog_window, 0u) << "the capture dialog did not open; shown: "
                                 << x11_test::viewable_window_names(observer);
    std::string dialog = std::to_string(dialog_window);
    ASSERT_TRUE(x11_test::focus_wait(observer, dialog)) << "the dialog took the keyboard";
    // The display's clipboard may still be served by what an earlier case
    // left on it (an xclip offering a picture): the copy is this program's
    // once it owns the selection.
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    const ::Window owner_before = XGetSelectionOwner(observer, clipboard);
    run_tool({"xdotool", "key", "Return"});
    std::string targets;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const ::Window owner = XGetSelectionOwner(observer, clipboard);
        if (owner == None || owner == owner_before)
            return false;
        targets = run_tool({"timeout", "10", "xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
        return targets.find("image/png") != std::string::npos;
    })) << targets;
    const std::string seen = run_tool(
        {"sh", "-c", "timeout 20 xclip -selection clipboard -t image/png -o | identify -format '%m %w %h' -"});
    EXPECT_EQ("PNG " + size_line.substr(5), seen.substr(0, seen.find_first_of("\r\n")));

    // Print Screen opens the dialog; Escape closes it.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard back";
    run_tool({"xdotool", "key", "Print"});
    dialog_window = x11_test::wait_named_window(observer, "Capture Window Image");
    ASSERT_NE(dialog_window, 0u) << "Print Screen did not open the dialog; shown: "
                                 << x11_test::viewable_window_names(observer);
    dialog = std::to_string(dialog_window);
    EXPECT_TRUE(x11_test::focus_wait(observer, dialog)) << "the dialog took the keyboard";
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x11_test::wait_until([&] {
        return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Capture Window Image$"}).empty();
    })) << "Escape closed the dialog";
    EXPECT_NE(p.close(observer), -1) << "the program did not end";
    dump_log_on_failure();
}

} // namespace
