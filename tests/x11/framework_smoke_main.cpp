// A program on the framework and nothing else: its application main starts
// the framework, shows one framework window titled "Korvex smoke test" as
// its main window and runs its loop. Closing the window
// (the window manager's close request) ends the program with the window's
// result, which the first argument gives (0 without one).

#include "tests/x11/program_start.h"

#include <cstdlib>

namespace {

using namespace kx;

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "framework_smoke: no X display"))
        return 2;
    WindowBase window;
    window.result = argc > 1 ? std::atoi(argv[1]) : 0;
    if (!x11_program::main_window_make(window, u"Korvex smoke test", PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
