// The framework's defaults of the operations the window procedure calls,
// and the native window's close until the lifecycle takes it over.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_process.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

LRESULT WindowBase::default_process(uint32_t message, WPARAM wparam, LPARAM lparam)
{
    if (!hwnd)
        return 0;
    return pf_is_window_unicode(hwnd) ? pf_def_window_proc_w(hwnd, message, wparam, lparam)
                                      : pf_def_window_proc_a(hwnd, message, wparam, lparam);
}

bool WindowBase::close_vetoed() { return close_disabled() || (style & WINDOW_STYLE_NO_CLOSE) != 0; }

void WindowBase::on_clipboard_update() {}

bool WindowBase::on_app_command(int32_t, uint32_t) { return false; }

bool WindowBase::on_device_change(WPARAM, LPARAM) { return true; }

void WindowBase::on_system_change() {}

void WindowBase::on_enable(bool) {}

void WindowBase::on_focus(bool) {}

bool WindowBase::focus_change_accept(bool, HWND) { return true; }

void WindowBase::on_move() {}

bool WindowBase::on_nc_right_down(int32_t, int32_t) { return false; }

bool WindowBase::query_suspend() { return true; }

void WindowBase::on_power_event(uint32_t) {}

bool WindowBase::on_notify(HWND, uintptr_t, uint32_t, void*, LRESULT*) { return false; }

bool WindowBase::on_screen_saver() { return false; }

bool WindowBase::on_show(bool, int32_t) { return false; }

void WindowBase::on_enter_size_move() {}

void WindowBase::on_exit_size_move() {}

void WindowBase::on_system_colours_change() {}

bool WindowBase::query_end_session() { return true; }

void WindowBase::on_end_session() {}

void WindowBase::on_taskbar_created() {}

void WindowBase::on_taskbar_button_created() {}

void WindowBase::on_tray_left_down(uint32_t) {}

void WindowBase::on_tray_left_up(uint32_t) {}

void WindowBase::on_tray_mouse_move(uint32_t) {}

void WindowBase::on_tray_right_down(uint32_t) {}

void WindowBase::on_tray_right_up(uint32_t) {}

bool WindowBase::on_message(uint32_t, WPARAM, LPARAM) { return false; }

void WindowBase::on_broadcast(WPARAM, LPARAM) {}

void WindowBase::transient_state_cancel() {}

void WindowBase::on_restored() {}

void WindowBase::on_size(int32_t, int32_t) {}

void WindowBase::command_dispatch(uint32_t id, LPARAM)
{
    if (id == COMMAND_RENDER_SPEED)
        render_speed_show();
    else if (id == COMMAND_CLOSE_DEFERRED)
        destroy(CLOSE_ASK);
}

void WindowBase::size_apply(int32_t width, int32_t height) { on_size(width, height); }

bool WindowBase::moving_rect_adjust(Rect& rect) { return max_track_rect_get(&rect); }

bool WindowBase::sizing_rect_adjust(uint32_t, Rect& rect) { return move_proposal_filter(&rect); }

// --- Input, until the framework translates it ---

bool WindowBase::key_down_vk(uint32_t) { return false; }

bool WindowBase::key_up_vk(uint32_t) { return false; }

bool WindowBase::sys_key_up_vk(uint32_t) { return false; }

bool WindowBase::key_press(char16_t, uint32_t) { return false; }

void WindowBase::mouse_move(uint32_t, Point) {}

void WindowBase::mouse_button(int32_t, bool, WPARAM, LPARAM) {}

void WindowBase::wheel(Point, double) {}

void WindowBase::wheel_horizontal(Point, uint32_t, double) {}

void WindowBase::context_menu_open(Point, bool) {}

void WindowBase::window_menu_open(Point, bool) {}

// --- Painting, until the framework paints ---

void WindowBase::paint()
{
    // Nothing is drawn yet; the update region is validated so that the
    // system does not ask again at once.
    flags2 &= ~WINDOW2_REPAINT_PENDING;
    if (!hwnd)
        return;
    PfPaintStruct ps;
    if (pf_begin_paint(hwnd, &ps))
        pf_end_paint(hwnd, &ps);
}

void WindowBase::frame_redraw_post() {}

// --- Window states, until the framework keeps them ---

bool WindowBase::minimized_get() { return flag_test(WINDOW_MINIMIZED) || (hwnd && pf_is_iconic(hwnd)); }

void WindowBase::minimized_set(bool on, uint32_t)
{
    if (on) {
        flags_set(WINDOW_MINIMIZED);
        if (hwnd)
            pf_show_window(hwnd, PF_SW_MINIMIZE);
    } else {
        flags_clear(WINDOW_MINIMIZED);
        if (hwnd)
            pf_show_window(hwnd, PF_SW_RESTORE);
    }
}

void WindowBase::maximized_set(bool on, uint32_t mode)
{
    if (on) {
        // The normal rectangle is kept for the restore and the position
        // text; one given before (a loaded position) stays.
        if (!flag_test(WINDOW_MAXIMIZED) && hwnd && restore_rect.left >= restore_rect.right)
            restore_rect = rect_get();
        maximize_mode = mode;
        flags_set(WINDOW_MAXIMIZED);
        if (hwnd)
            pf_show_window(hwnd, PF_SW_MAXIMIZE);
    } else {
        const bool was = flag_test(WINDOW_MAXIMIZED);
        flags_clear(WINDOW_MAXIMIZED);
        if (hwnd) {
            pf_show_window(hwnd, PF_SW_RESTORE);
            if (was && restore_rect.left < restore_rect.right)
                rect_set(restore_rect, 0);
        }
        restore_rect.clear();
    }
}

} // namespace kx
