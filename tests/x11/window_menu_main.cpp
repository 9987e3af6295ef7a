// A program with one framework window on the display, for the standard
// commands' test: before the window is first shown it runs the window
// commands its arguments name (decimal ids) as the window menu would post
// them, then is shown as they left it and takes the title "Korvex window menu test", by which the test
// finds it, and runs its loop until it is closed.

#include "tests/x11/program_start.h"

#include <cstdlib>

namespace {

using namespace kx;

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "window_menu: no X display"))
        return 2;
    WindowBase window;
    if (!x11_program::main_window_make(window, u"Korvex window menu (setting up)", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    const HWND h = window.hwnd;
    for (int i = 1; i < argc; ++i) {
        const int id = std::atoi(argv[i]);
        // A check option flips the flag it is bound to before its command
        // runs: "Above all" is bound to above_all.
        if (id == 11177)
            window.above_all = !window.above_all;
        window.command_post(uint32_t(id), 0);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            pf_dispatch_message(&m);
    }
    // Shown (as it was left) once the commands ran, so that others see it.
    if (!pf_is_window_visible(h))
        window.shown_set(true);
    pf_set_window_text_w(h, u"Korvex window menu test");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
