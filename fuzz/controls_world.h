#pragma once
// The world of the fuzz targets that drive concrete controls: the framework
// headless, the controls registered, and one framework window to attach
// them to. Started once, before the first input (LLVMFuzzerInitialize).

#include "controls/kx_controls.h"
#include "core/text/kx_char.h"
#include "platform/win/pf_win.h"
#include "system/report/kx_crash.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <cstdlib>

namespace fuzz_controls {

inline kx::WindowBase* world_start()
{
    using namespace kx;
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    // A failed check reaches libFuzzer, not the program's crash report.
    crash_handler_install(nullptr);
    char_hooks_bind();
    controls_register();
    auto* window = new WindowBase();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Fuzz", PF_WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, 0,
                                         0, framework_instance(), nullptr);
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(window));
    window->hwnd = h;
    window->ready = true;
    return window;
}

} // namespace fuzz_controls
