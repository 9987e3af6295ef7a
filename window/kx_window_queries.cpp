// What a window's state allows (the window menu's entries and the built-in
// keys ask), the default show, session-end and broadcast handling, and a
// few small window services.

#include "platform/win/pf_win.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

namespace {

// Commands the small services post.
constexpr uint32_t k_command_unminimize = 11188;
constexpr uint32_t k_command_fit_once = 11532;
constexpr uint32_t k_command_nc_hover_refresh = 11542;

// The sizable frame of the native window.
bool sizable(const WindowBase& w) { return w.hwnd && (w.native_style_get() & PF_WS_THICKFRAME) != 0; }

} // namespace

// --- Availability ---

bool WindowBase::can_move() const
{
    return hwnd && !is_minimized() && !is_maximized() && !flag_test(WINDOW_FIXED_SIZE);
}

bool WindowBase::can_size() const
{
    return hwnd && sizable(*this) && sizing_option && !is_minimized() && !flag_test(WINDOW_FIXED_SIZE);
}

bool WindowBase::can_size_frame() const
{
    return hwnd && !flag_test(WINDOW_FIXED_SIZE) && !is_maximized() && !is_minimized() && sizable(*this);
}

bool WindowBase::can_maximize() const
{
    return !flag_test(WINDOW_NO_MAXIMIZE_BOX) && !is_minimized() && !flag_test(WINDOW_FIXED_SIZE) && sizable(*this);
}

bool WindowBase::can_minimize() const
{
    return !flag_test(WINDOW_NO_MINIMIZE_BOX) && !is_minimized() && !flag_test(WINDOW_FIXED_SIZE);
}

bool WindowBase::state_free() const { return hwnd && !is_minimized() && !flag_test(WINDOW_FIXED_SIZE); }

bool WindowBase::tray_option_applies()
{
    return !parent && (tray_icon_handle != 0 || tray_icon_present() || tray_on_minimize != 0);
}

bool WindowBase::large_caption_icon()
{
    return custom_frame_get() && menu_bar != nullptr && setting_get_bool(SETTING_ID_LARGE_CAPTION_ICON) &&
           has_caption();
}

// --- Small services ---

void WindowBase::one_time_command_post()
{
    if (flags2 & WINDOW2_FIT_PENDING)
        return;
    if (command_post(k_command_fit_once))
        flags2 |= WINDOW2_FIT_PENDING;
}

int32_t WindowBase::text_units_to_pixels_x(double width) { return int32_t(width * text_width_unit()); }

void WindowBase::sizing_option_set(bool on)
{
    sizing_option = on;
    if (on) {
        flags2 &= ~WINDOW2_NO_MAXIMIZE_OPTION;
        flags_clear(WINDOW_NO_MAXIMIZE_BOX);
    } else {
        flags2 |= WINDOW2_NO_MAXIMIZE_OPTION;
        flags_set(WINDOW_NO_MAXIMIZE_BOX);
    }
}

void WindowBase::no_minimize_set(bool on) { on ? flags_set(WINDOW_NO_MINIMIZE_BOX) : flags_clear(WINDOW_NO_MINIMIZE_BOX); }

void WindowBase::small_icon_set(HICON icon)
{
    if (hwnd)
        pf_send_message(hwnd, PF_WM_SETICON, PF_ICON_SMALL, LPARAM(icon));
}

void WindowBase::size_get(Size& out) const
{
    const Rect r = rect_get();
    out = Size(r.right - r.left + 1, r.bottom - r.top + 1);
}

void WindowBase::nc_hover_refresh_post() { command_post(k_command_nc_hover_refresh); }

void clamp_double_2_200(double& value) { value = std::clamp(value, 2.0, 200.0); }

DeviceContext& measure_dc_get(WindowBase* window)
{
    return window && window->hdc_get() ? static_cast<DeviceContext&>(*window) : measure_dc_get();
}

// --- Default operations ---

bool WindowBase::on_show(bool shown, int32_t reason)
{
    // The controls hear of it first (the standard window's pass).
    controls_shown_notify(shown, reason);
    if (!shown) {
        // Hidden, the frame keeps no hover or press (each repaints only
        // when it was set).
        hover_clear();
        if (pressed_code != 0)
            press_cancel();
        menu_bar_hot_clear();
        return false;
    }
    if (is_minimized()) {
        WindowBase* top = this;
        for (int depth = 0; depth < 4096 && top->parent && is_valid(top->parent); ++depth)
            top = top->parent;
        top->command_post(k_command_unminimize);
    }
    tray_icon_remove();
    return false;
}

void WindowBase::on_end_session()
{
    if (exit_code_override != INT32_MIN)
        result = exit_code_override;
    destroy(CLOSE_NO_ASK);
    post_quit(0);
    // What the close posted (not input) still runs before the session ends.
    messages_pump_no_input();
}

void WindowBase::on_broadcast(WPARAM code, LPARAM value)
{
    // The owned windows hear of it after this one: a new look as a redraw,
    // a changed setting (already reloaded here) as a refresh.
    WPARAM passed = code;
    if (uint32_t(code) == BROADCAST_SKIN_RELOAD)
        passed = BROADCAST_REDRAW;
    else if (uint32_t(code) == BROADCAST_SETTING_CHANGED)
        passed = BROADCAST_SETTING_REFRESH;
    const WindowRef self(this);
    broadcast_handle(code, value);
    if (self.alive())
        children_broadcast_post(passed, value);
}

} // namespace kx
