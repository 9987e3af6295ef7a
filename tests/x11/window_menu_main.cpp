// A program with one framework window on the display, for the standard
// commands' test: before the window is first shown it runs the window
// commands its arguments name (decimal ids) as the window menu would post
// them, then is shown as they left it and takes the title "Korvex window menu test", by which the test
// finds it, and runs its loop until it is closed.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_backend.h"
#include "system/process/kx_main_window.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace kx;

int app_main(int argc, char** argv)
{
    framework_init();
    if (pf_display_backend() != PfDisplayBackend::x11) {
        std::fprintf(stderr, "window_menu: no X display\n");
        return 2;
    }
    WindowBase window;
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Korvex window menu (setting up)",
                                         PF_WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, 0, 0, framework_instance(),
                                         nullptr);
    if (!h)
        return 3;
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&window));
    window.hwnd = h;
    window.ready = true;
    main_window_handle_set(h);
    main_window_set(&window);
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
    int code = window.run();
    PfMsg m;
    if (pf_peek_message(&m, 0, PF_WM_QUIT, PF_WM_QUIT, PF_PM_REMOVE))
        code = int(m.wparam);
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
