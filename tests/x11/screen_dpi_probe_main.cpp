// Asks the display's DPI the way start-up code does before any window is
// made: GetDeviceCaps of the display's IC and of the screen DC, and
// writes what they answer ("ic X Y", "screen X Y") and which backend runs.
// With "started", the display is opened first, as the framework's start
// opens it, and the IC is made right after.

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_backend.h"
#include "platform/win/pf_win_paint.h"

#include <cstdio>
#include <string>

using namespace kx;

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "started")
        (void)pf_display_start(nullptr);
    const HDC ic = pf_create_display_ic();
    std::printf("ic %d %d\n", pf_get_device_caps(ic, PF_LOGPIXELSX), pf_get_device_caps(ic, PF_LOGPIXELSY));
    pf_delete_dc(ic);
    const HDC screen = pf_get_dc(0);
    std::printf("screen %d %d\n", pf_get_device_caps(screen, PF_LOGPIXELSX),
                pf_get_device_caps(screen, PF_LOGPIXELSY));
    pf_release_dc(0, screen);
    std::printf("backend %s\n", pf_display_backend() == PfDisplayBackend::x11 ? "x11" : "headless");
    pf_display_stop();
    return 0;
}
