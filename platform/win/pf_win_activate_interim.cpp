// INTERIM, for the lead to delete at merge: the focus step's
// window_activate replaces it. Only what the mouse input's click
// activation needs to link and run: the thread's active window is set and
// told of it.

#include "platform/win/pf_win_internal.h"

namespace kx::win {

HWND window_activate(HWND hwnd, uint32_t how) {
    std::shared_ptr<Queue> q = current_queue();
    HWND old = q->active;
    if (old == hwnd) return old;
    q->active = hwnd;
    if (old) send(old, PF_WM_ACTIVATE, 0, LPARAM(hwnd), true);
    send(hwnd, PF_WM_ACTIVATE, how, LPARAM(old), true);
    return old;
}

}  // namespace kx::win
