// A framework window with a few controls on the display, for the capture
// test and its screenshots. Arguments: the log file ("-" for none). The
// window is titled "Korvex capture test"; once it is shown the program
// writes "size W H" (the window's own size) and "ready". Print Screen and
// the window menu's "Capture window image" open the capture dialog, whose
// "Copy to clipboard" puts the window's image on the clipboard (the
// program keeps the clipboard while it runs).

#include "controls/kx_check_box.h"
#include "controls/kx_controls.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

using namespace kx;

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_capture: no X display, or no log file"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    dialog_windows_install();
    WindowBase window;
    if (!x11_program::main_window_make(window, u"Korvex capture test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    TextControl text;
    text.text_set("A window to capture: its image goes to the clipboard or a file.");
    text.parent_set(&window);
    text.rect_set(Rect(10, 10, 370, 70));
    text.shown_set(true);
    CheckboxControl check;
    check.text_set("A check box");
    check.checked_set(true);
    check.parent_set(&window);
    check.rect_set(Rect(10, 80, 250, 120));
    check.shown_set(true);
    window.shown_set(true);
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&m);
    const Rect r = window.rect_get();
    x11_program::log_line("size " + std::to_string(r.right - r.left + 1) + " " + std::to_string(r.bottom - r.top + 1));
    x11_program::log_line("ready");
    const int code = x11_program::run(window);
    text.window_detach();
    check.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
