// A window's timers and the dispatch of WM_TIMER, the framework's own
// timers, and the deferred re-layout.
//
// A timer's handler may run a nested message loop (a message box, a
// modal window); the system keeps its timer running meanwhile, so the
// same id comes back while its handler is still on the stack. The window
// keeps the ids being dispatched and drops such a WM_TIMER.
//
// A re-layout is asked for many times in a row (each size step, each
// reserved area); it is done once, when command 11112 comes back or when
// the next WM_PAINT finds it pending, whichever is first.

#include "controls/base/kx_control.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework_tables.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The control border's share of the control font size x border thickness.
constexpr double k_control_border_share = 0.41;

void offscreen_release_callback(WindowBase* w) { w->offscreen_release_tick(); }
void menubar_scroll_callback(WindowBase* w) { w->menubar_scroll_tick(); }
void mouse_leave_callback(WindowBase* w) { w->mouse_leave_tick(); }
void tray_animation_callback(WindowBase* w) { w->tray_animation_step(); }

} // namespace

void framework_timers_add()
{
    timer_callback_add(TIMER_MENUBAR_SCROLL, menubar_scroll_callback);
    timer_callback_add(TIMER_MOUSE_LEAVE, mouse_leave_callback);
    timer_callback_add(TIMER_OFFSCREEN_RELEASE, offscreen_release_callback);
    timer_callback_add(TIMER_TRAY_ANIMATION, tray_animation_callback);
}

bool WindowBase::timer_set(uint32_t interval_ms, uint32_t id)
{
    return hwnd && pf_set_timer(hwnd, id, interval_ms, nullptr) != 0;
}

bool WindowBase::timer_kill(uint32_t id) { return hwnd && pf_kill_timer(hwnd, id); }

bool WindowBase::timer(uint32_t id)
{
    if (timers_dispatched.buckets.count == 0)
        timers_dispatched.init(RUNNING_TIMER_CHAINS);
    const int32_t key = int32_t(id);
    if (timers_dispatched.find(key))
        return false;
    timers_dispatched.set(key, 0);
    const WindowRef self(this);
    if (const TimerCallback callback = timer_callback_find(id))
        callback(this);
    else
        on_timer(key);
    // A handler that closed and deleted the window leaves nothing to clear.
    if (self.get())
        timers_dispatched.remove_key(key);
    return true;
}

// --- Re-layout ---

void WindowBase::relayout_post()
{
    if (!hwnd)
        return;
    if (flag_test(WINDOW_RELAYOUT_PENDING)) {
        // Posted again: the command may have been taken by a loop that
        // did not run it (a modal loop filtering commands).
        command_post(COMMAND_RELAYOUT);
        return;
    }
    if (relayout_running)
        return;
    flags_set(WINDOW_RELAYOUT_PENDING);
    content_rect_stale = true;
    if (!command_post(COMMAND_RELAYOUT))
        relayout_now();
}

bool WindowBase::relayout_now()
{
    if (!flag_test(WINDOW_RELAYOUT_PENDING))
        return false;
    relayout_run();
    return true;
}

void WindowBase::relayout_run()
{
    if (!hwnd || relayout_running)
        return;
    relayout_running = true;
    const WindowRef self(this);
    control_border_compute();
    const bool shown = pf_is_window_visible(hwnd) && !is_minimized();
    layout();
    if (!self.get())
        return;
    if (shown) {
        invalidate();
        layout_after();
        if (!self.get())
            return;
    }
    flags_clear(WINDOW_RELAYOUT_PENDING);
    relayout_running = false;
}

void WindowBase::layout() {}

void WindowBase::layout_after() {}

void WindowBase::control_border_compute()
{
    const double size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    const double thickness = setting_get_double(SETTING_ID_BORDER_THICKNESS);
    const double width = std::floor(size * factor_get() * thickness * k_control_border_share);
    // A huge setting cannot overflow the pixel count.
    control_border = int32_t(std::clamp(width, 1.0, 10000.0));
}

int32_t WindowBase::control_border_get() const { return scaling_get() ? control_edge_width() : control_border; }

// --- System changes ---

void WindowBase::on_system_change()
{
    if (system_change_running)
        return;
    system_change_running = true;
    const WindowRef self(this);
    // A fault in any step leaves the window as far as it got; the guard is
    // released all the same, so the next change is taken.
    try {
        Rect r = rect_get();
        if (hwnd && r.left <= r.right && r.top <= r.bottom && !flag_test(WINDOW_MAXIMIZED) && !is_minimized() &&
            r.fit_within(monitor_work_area_get()))
            rect_set(r);
        if (self.get() && hwnd && !is_minimized()) {
            const Rect client = client_rect_get();
            size_apply(client.right + 1, client.bottom + 1);
        }
        if (self.get()) {
            frame_redraw_post();
            border_width_update();
            frame_changed();
            on_taskbar_created();
        }
        // Owned windows, from a copy: a reaction may close one.
        Vector<WindowBase*> owned;
        if (self.get())
            for (int i = 0; i < children.count; ++i)
                owned.add(*children.get(i));
        for (int i = 0; i < owned.count; ++i) {
            WindowBase* child = *owned.get(i);
            if (is_valid(child))
                child->on_system_change();
        }
    } catch (...) {
    }
    if (self.get())
        system_change_running = false;
    for (Control* c = first_control; c && self.get();) {
        Control* next = c->next_control;
        const ControlRef alive(c);
        if (c->is_visible())
            c->system_changed();
        if (!alive.alive())
            break;
        c = next;
    }
}

} // namespace kx
