// A program on the framework and nothing else: its application main starts
// the framework, shows one framework window titled "Korvex smoke test" as
// its main window and runs its loop. Closing the window
// (the window manager's close request) ends the program with the window's
// result, which the first argument gives (0 without one).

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
        std::fprintf(stderr, "framework_smoke: no X display\n");
        return 2;
    }
    WindowBase window;
    window.result = argc > 1 ? std::atoi(argv[1]) : 0;
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Korvex smoke test",
                                         PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 100, 100, 400, 300, 0, 0,
                                         framework_instance(), nullptr);
    if (!h)
        return 3;
    // The link the native window's lifecycle makes once creation is done.
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&window));
    window.hwnd = h;
    window.ready = true;
    main_window_handle_set(h);
    main_window_set(&window);
    // The loop ends with the quit that closing the main window posts, or,
    // when it saw the window go first, leaves that quit in the queue.
    int code = window.run();
    PfMsg m;
    if (pf_peek_message(&m, 0, PF_WM_QUIT, PF_WM_QUIT, PF_PM_REMOVE))
        code = int(m.wparam);
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
