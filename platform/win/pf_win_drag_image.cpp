/*
 * Keeps one process-wide window and hotspot, always read or written as a pair under one mutex; a
 * destroyed window is noticed only when the handle is used.
 */
#include "platform/win/pf_win_drag_image.h"

#include <mutex>

#include "platform/win/pf_win.h"

namespace kx {

namespace {

std::mutex g_lock;
HWND g_window = 0;
PfPoint g_hotspot{};

}  // namespace

void pf_drag_image_window_set(HWND window, PfPoint hotspot) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_window = window;
    g_hotspot = hotspot;
}

HWND pf_drag_image_window() {
    HWND w;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        w = g_window;
    }
    return w && pf_is_window(w) ? w : 0;
}

void pf_drag_image_follow(PfPoint screen) {
    HWND w;
    PfPoint hotspot;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        w = g_window;
        hotspot = g_hotspot;
    }
    // The lock is already released, since moving a window can send messages whose handlers may
    // call back here. Pointer (500, 300) with hotspot (10, 20) gives origin (490, 280).
    if (!w || !pf_is_window(w)) return;
    (void)pf_set_window_pos(w, 0, screen.x - hotspot.x, screen.y - hotspot.y, 0, 0,
                            PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE | PF_SWP_NOOWNERZORDER);
}

}  // namespace kx
