// The thread's caret: its shape, position, hide count and blink, the blink
// kept on a system timer of the caret's window, drawn by inverting its
// rectangle in the window.

#include "platform/win/pf_win_caret.h"

#include <algorithm>
#include <atomic>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

// Windows' id of the caret's system timer.
constexpr uintptr_t caret_timer_id = 0xFFFF;

std::atomic<uint32_t> g_blink_ms{530};

struct Caret {
    HWND hwnd = 0;  // 0: the thread has none
    HBITMAP bitmap = PF_CARET_SOLID;
    int32_t width = 0;
    int32_t height = 0;
    PfPoint pos;
    int32_t hidden = 1;  // shown at 0
    bool on = false;     // in the shown half of a blink
};

thread_local Caret t_caret;

bool is_caret_timer(const Timer& t) { return t.message == PF_WM_SYSTIMER && t.id == caret_timer_id; }

// Starts the blink over from now (a caret moved or shown stays on a whole
// period first, as Windows shows it).
void timer_restart(HWND hwnd) {
    std::shared_ptr<Queue> q = current_queue();
    uint32_t ms = g_blink_ms.load();
    std::lock_guard<std::mutex> guard(q->lock);
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), is_caret_timer), q->timers.end());
    if (ms == PF_INFINITE) return;
    uint32_t interval = std::clamp(ms, PF_USER_TIMER_MINIMUM, PF_USER_TIMER_MAXIMUM);
    q->timers.push_back(Timer{hwnd, caret_timer_id, interval, pf_tick_count() + interval, nullptr, PF_WM_SYSTIMER});
    queue_changed_locked(*q, 0);
}

void timer_stop() {
    std::shared_ptr<Queue> q = current_queue();
    std::lock_guard<std::mutex> guard(q->lock);
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), is_caret_timer), q->timers.end());
}

// Inverts the caret's rectangle in its window, as Windows draws a caret:
// solid, through a grey pattern, or through the caret's bitmap. Drawn
// twice, the window is as it was.
void invert(const Caret& c) {
    HDC dc = pf_get_dc(c.hwnd);
    if (!dc) return;
    if (c.bitmap == PF_CARET_SOLID) {
        pf_pat_blt(dc, c.pos.x, c.pos.y, c.width, c.height, PF_DSTINVERT);
    } else if (c.bitmap == PF_CARET_GREY) {
        HGDIOBJ old = pf_select_object(dc, pf_get_stock_object(PF_GRAY_BRUSH));
        pf_pat_blt(dc, c.pos.x, c.pos.y, c.width, c.height, PF_PATINVERT);
        pf_select_object(dc, old);
    } else if (HDC mem = pf_create_compatible_dc(dc)) {
        HGDIOBJ old = pf_select_object(mem, c.bitmap);
        if (old) {
            pf_bit_blt(dc, c.pos.x, c.pos.y, c.width, c.height, mem, 0, 0, PF_SRCINVERT);
            pf_select_object(mem, old);
        }
        pf_delete_dc(mem);
    }
    pf_release_dc(c.hwnd, dc);
}

// Whether the caret is inverted in its window now.
void phase_set(bool on) {
    if (on == t_caret.on) return;
    invert(t_caret);
    t_caret.on = on;
}

// BeginPaint takes the caret of the window being painted off and EndPaint
// puts it back, as Windows hides it around painting.
void caret_paint(HWND hwnd, bool begin) {
    if (!t_caret.hwnd || t_caret.hwnd != hwnd) return;
    if (begin) pf_hide_caret(hwnd);
    else pf_show_caret(hwnd);
}

bool owns(HWND hwnd) { return t_caret.hwnd && (hwnd == 0 || hwnd == t_caret.hwnd); }

void caret_destroy() {
    phase_set(false);
    timer_stop();
    t_caret = Caret{};
}

}  // namespace

void system_timer_dispatch(const PfMsg& msg) {
    if (msg.wparam != caret_timer_id || !t_caret.hwnd || msg.hwnd != t_caret.hwnd) return;
    if (t_caret.hidden == 0) phase_set(!t_caret.on);
}

void caret_window_destroyed(HWND hwnd) {
    if (!t_caret.hwnd) return;
    bool gone;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        gone = !window_locked(t_caret.hwnd) || t_caret.hwnd == hwnd;
    }
    if (gone) caret_destroy();
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

bool pf_create_caret(HWND hwnd, HBITMAP bitmap, int32_t width, int32_t height) {
    std::shared_ptr<Queue> q = current_queue();
    {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        if (w->queue != q) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
    }
    if (bitmap != PF_CARET_SOLID && bitmap != PF_CARET_GREY) {
        PfBitmapInfo info;
        if (!pf_get_object_bitmap(bitmap, &info)) {
            pf_last_error_set(PF_ERROR_INVALID_HANDLE);
            return false;
        }
        width = info.width;
        height = info.height;
    }
    if (width == 0) width = pf_get_system_metrics(PF_SM_CXBORDER);
    if (height == 0) height = pf_get_system_metrics(PF_SM_CYBORDER);
    if (t_caret.hwnd) caret_destroy();
    paint_caret_hook_set(caret_paint);
    t_caret.hwnd = hwnd;
    t_caret.bitmap = bitmap;
    t_caret.width = width;
    t_caret.height = height;
    timer_restart(hwnd);
    return true;
}

bool pf_destroy_caret() {
    if (!t_caret.hwnd) return false;
    caret_destroy();
    return true;
}

bool pf_show_caret(HWND hwnd) {
    if (!owns(hwnd)) return false;
    if (t_caret.hidden > 0 && --t_caret.hidden == 0) {
        phase_set(true);
        timer_restart(t_caret.hwnd);
    }
    return true;
}

bool pf_hide_caret(HWND hwnd) {
    if (!owns(hwnd)) return false;
    phase_set(false);
    ++t_caret.hidden;
    return true;
}

bool pf_set_caret_pos(int32_t x, int32_t y) {
    if (!t_caret.hwnd) return false;
    bool shown = t_caret.hidden == 0;
    phase_set(false);
    t_caret.pos = PfPoint{x, y};
    if (shown) {
        phase_set(true);
        timer_restart(t_caret.hwnd);
    }
    return true;
}

bool pf_get_caret_pos(PfPoint* out) {
    if (!out) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!t_caret.hwnd) return false;
    *out = t_caret.pos;
    return true;
}

bool pf_set_caret_blink_time(uint32_t ms) {
    if (ms == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    g_blink_ms = ms;
    if (t_caret.hwnd) {
        // No blinking: the caret stays as it is shown.
        if (ms == PF_INFINITE && t_caret.hidden == 0) phase_set(true);
        timer_restart(t_caret.hwnd);
    }
    return true;
}

uint32_t pf_get_caret_blink_time() { return g_blink_ms.load(); }

}  // namespace kx
