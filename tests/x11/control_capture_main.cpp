// A framework window with a multi-line editbox on the display, for the
// control capture test and its screenshots. Arguments: the log file. The
// window is titled "Korvex control capture test"; once it is shown the
// program writes "control W H" (the editbox's own size in pixels),
// "place box X Y" (a screen point inside it) and "ready". Each context
// menu that opens writes "menu capture-up N": how many steps up from its
// last choosable entry "Capture control image" is (-1 when the menu has
// none). "prompt <title>" once a dialog (the capture dialog) is up, before
// its loop takes its keys. The dialog's "Copy to clipboard" puts the
// editbox's image on the clipboard (the program keeps the clipboard while
// it runs).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"
#include "window/kx_menu.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class MenuLogWindow : public WindowBase {
public:
    void popup_opened(Menu* m) override
    {
        WindowBase::popup_opened(m);
        int steps = -1;
        for (int i = m ? m->count() - 1 : -1; i >= 0; --i) {
            const MenuOption* o = m->at(i);
            if (o->is_separator() || (o->flags & MENU_DISABLED))
                continue;
            ++steps;
            if (o->command_id == CONTROL_COMMAND_CAPTURE)
                break;
            if (i == 0)
                steps = -1;
        }
        log_line("menu capture-up " + std::to_string(steps));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "control_capture: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    dialog_windows_install();
    prompt_shown_hook_set(x11_program::prompt_shown_log);
    MenuLogWindow window;
    if (!x11_program::main_window_make(window, u"Korvex control capture test", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(Rect(100, 100, 519, 379));
    window.shown_set(true);
    window.activate();
    Editbox box;
    box.multiline_set(true);
    box.parent_set(&window);
    box.rect_set(Rect(10, 10, 370, 160));
    box.text_set("A multi-line editbox to capture.\r\nIts image goes to the clipboard,\r\nthe printer or a file.");
    box.shown_set(true);
    box.focus_set(true);
    PfMsg m;
    while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        pf_dispatch_message(&m);
    Rect outer;
    box.rect_get(outer);
    log_line("control " + std::to_string(outer.right - outer.left + 1) + " " +
             std::to_string(outer.bottom - outer.top + 1));
    Rect screen;
    box.inner_rect_screen_get(screen);
    log_line("place box " + std::to_string((screen.left + screen.right) / 2) + " " +
             std::to_string((screen.top + screen.bottom) / 2));
    log_line("ready");
    const int code = x11_program::run(window);
    box.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
