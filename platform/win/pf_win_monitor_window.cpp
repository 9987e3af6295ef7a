// MonitorFromWindow, apart from the other monitor calls: it is the one that
// needs the window core.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_monitor.h"

namespace kx {

HMONITOR pf_monitor_from_window(uint32_t hwnd, uint32_t flags) {
    PfRect r;
    if (hwnd == 0 || !pf_get_window_rect(hwnd, &r)) {
        if (flags == PF_MONITOR_DEFAULTTONULL) return 0;
        // No window to place: Windows answers the primary monitor for both
        // fallbacks.
        return pf_monitor_primary();
    }
    return pf_monitor_from_rect(&r, flags);
}

}  // namespace kx
