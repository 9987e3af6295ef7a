// The framework's defaults of the operations the window procedure calls,
// and the native window's close until the lifecycle takes it over.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "system/gdi/kx_tray.h"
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

void WindowBase::on_enable(bool) {}

// A table's cell editor does not outlive the window's focus.
void WindowBase::on_focus(bool gained)
{
    if (!gained)
        tables_cell_edit_end();
}

// The controls' side first: the focused control gives the focus up when
// the window loses it and gets it back when the window gains it.
bool WindowBase::focus_change_accept(bool gaining, HWND) { return system_focus_changed(gaining); }

void WindowBase::on_move() { popups_close(); }

bool WindowBase::on_nc_right_down(int32_t, int32_t) { return false; }

bool WindowBase::query_suspend() { return !(busy_command != BUSY_NONE && (busy_flags & BUSY_STAY_AWAKE)); }

void WindowBase::on_power_event(uint32_t) {}

LRESULT WindowBase::on_string_message(uint32_t, const char*) { return 0; }

LRESULT WindowBase::on_string_message_w(uint32_t, const char16_t*) { return 0; }

bool WindowBase::on_notify(HWND, uintptr_t id, uint32_t code, void* header, LRESULT* result)
{
    return control_notify(id, code, header, result);
}

bool WindowBase::on_screen_saver() { return false; }

void WindowBase::on_system_colours_change() {}

bool WindowBase::query_end_session() { return true; }

void WindowBase::on_taskbar_button_created()
{
    // The taskbar's progress display needs the main window's button.
    if (main_window_get() == this)
        (void)taskbar_list_init();
}

void WindowBase::on_tray_left_down(uint32_t) {}

void WindowBase::on_tray_mouse_move(uint32_t) {}

void WindowBase::on_tray_right_down(uint32_t) {}

bool WindowBase::on_message(uint32_t, WPARAM, LPARAM) { return false; }

void WindowBase::transient_state_cancel() {}

void WindowBase::on_restored() {}

void WindowBase::command_dispatch(uint32_t id, LPARAM lparam) { command_run(id, uint32_t(lparam)); }

bool WindowBase::moving_rect_adjust(Rect& rect) { return max_track_rect_get(&rect); }

bool WindowBase::sizing_rect_adjust(uint32_t, Rect& rect) { return move_proposal_filter(&rect); }

// --- Menus, until the framework opens them ---

void WindowBase::context_menu_open(Point, bool) {}


// --- The frame, until the framework draws it ---


} // namespace kx
