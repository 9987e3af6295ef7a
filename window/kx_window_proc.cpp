/*
 * Receives the native messages of the framework's windows and turns them into calls on WindowBase.
 * window_procedure finds the object behind the handle and looks the message up in a table filled
 * by message_map_build; a message without a handler goes to on_message and then to default
 * processing. Many handlers run window code that can close the window, so they test it again
 * before going on. Timer callbacks have a table of their own, kept in the same way. The focus
 * owner is shared by all windows, while the keys of a wheel message are held per thread.
 */
#include "window/kx_window_proc.h"
#include "window/kx_framework_tables.h"

#include <algorithm>

#include "core/containers/kx_hash_table.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/config/kx_config.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_font_cache.h"
#include "system/input/kx_input.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// Keyed by message number. A bucket count of 0 means the table is not set up; lookups test for
// that before they search, and the add and set functions set it up on first use.
HashTable<MessageHandler, uint32_t> g_map;
HashTable<TimerCallback, uint32_t> g_timers;
// Can still point at a window that is gone, so read it through focus_owner_get, which checks it.
WindowBase* g_focus_owner = nullptr;
// Zero means that no separate wheel message is in use.
uint32_t g_wheel_roll_message = 0;
// The input state of the vertical wheel message being handled on this
// thread: the window's wheel path carries only the amount, and a control
// that zooms on Ctrl+wheel reads the keys from here.
thread_local uint32_t t_wheel_state = 0;

// The frame-part codes' hit-test answers: with the framework-drawn frame
// the caption buttons answer "caption", since the framework runs its own
// buttons through the non-client mouse operations.
constexpr int32_t k_hit_framework[21] = {0, 1, 2, 2, 2, 2, 2, 2, 2, 5, 5, 5, 12, 13, 14, 15, 16, 17, 10, 11, -1};
// Differs from the table above only in entries 4 to 6, where the caption buttons give codes of
// their own instead of 2, the caption's.
constexpr int32_t k_hit_system[21] = {0, 1, 2, 2, 20, 9, 8, 2, 2, 5, 5, 5, 12, 13, 14, 15, 16, 17, 10, 11, -1};

// Input state bits.
constexpr uint32_t k_state_shift = 1;
// The input_state functions below build these bits, and mouse moves, key presses, horizontal wheel
// turns and application commands pass them on to the window.
constexpr uint32_t k_state_ctrl = 2;
constexpr uint32_t k_state_alt = 4;
constexpr uint32_t k_state_left = 8;
constexpr uint32_t k_state_right = 0x10;
constexpr uint32_t k_state_middle = 0x100;

// WM_SHOWWINDOW's system reasons 1..4 as the framework's.
constexpr int32_t k_show_reasons[5] = {0, 3, 2, 4, 1};

constexpr uint32_t k_wm_settext_visible = PF_WS_VISIBLE;
// The one power event that on_wm_powerbroadcast treats as a question the window may refuse.
constexpr WPARAM k_pbt_query_suspend = 0;

// The tray message's mouse events.
constexpr LPARAM k_tray_move = 0x200;
// The tray reports the mouse in lParam with the ordinary mouse message numbers, so these equal
// WM_LBUTTONDOWN and its neighbours.
constexpr LPARAM k_tray_left_down = 0x201;
constexpr LPARAM k_tray_left_up = 0x202;
constexpr LPARAM k_tray_right_down = 0x204;
constexpr LPARAM k_tray_right_up = 0x205;

// A notification's header, as Windows lays it out.
struct NotifyHeader {
    // on_wm_notify casts lParam straight to this type, so the order and sizes of the fields must
    // stay as they are.
    HWND from;
    uintptr_t id;
    uint32_t code;
};

// Whether the window still lives with a native window, after a call that
// may have pumped messages or closed it.
bool alive(WindowBase* w) { return WindowBase::is_valid(w) && w->hwnd_get() != 0; }

// The liveness test lets a handler end with this call even after a callback that may have closed
// the window; the answer is then 0.
LRESULT def(WindowBase* w, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    return alive(w) ? w->default_process(message, wparam, lparam) : 0;
}

// Default processing with WS_VISIBLE taken out of the native style, so that
// the system does not draw its own caption over the framework's.
LRESULT def_unseen(WindowBase* w, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    // The handle is kept in a local because w may be gone once default processing returns.
    const HWND h = w->hwnd_get();
    if (!w->custom_frame_get() || !pf_is_window_visible(h))
        return def(w, message, wparam, lparam);
    const uint32_t style = uint32_t(pf_get_window_long(h, PF_GWL_STYLE));
    pf_set_window_long(h, PF_GWL_STYLE, int32_t(style & ~k_wm_settext_visible));
    const LRESULT r = def(w, message, wparam, lparam);
    // The style is read afresh before the bit goes back, so other bits changed in the meantime
    // survive. If the native window is gone there is nothing to repair.
    if (pf_is_window(h))
        pf_set_window_long(h, PF_GWL_STYLE, int32_t(uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) | k_wm_settext_visible));
    return r;
}

Point point_of(LPARAM lparam)
{
    const PfPoint p = pf_point_from_lparam(lparam);
    return Point(p.x, p.y);
}

// A screen point relative to the window rectangle's top-left corner.
Point window_point_of(WindowBase* w, LPARAM lparam)
{
    Point p = point_of(lparam);
    PfRect r;
    // With the window's corner at (450, 280), the screen point (500, 300) becomes (50, 20). If the
    // rectangle cannot be read, the point stays in screen coordinates.
    if (pf_get_window_rect(w->hwnd_get(), &r)) {
        p.x -= r.left;
        p.y -= r.top;
    }
    return p;
}

// The state of the modifiers and buttons now.
uint32_t input_state_now()
{
    // Serves messages such as WM_CHAR that carry no modifier flags of their own, so the keys are
    // asked for directly.
    uint32_t s = 0;
    if (shift_key_state())
        s |= k_state_shift;
    if (ctrl_key_state())
        s |= k_state_ctrl;
    if (alt_key_state())
        s |= k_state_alt;
    if (key_state_down(PF_VK_LBUTTON))
        s |= k_state_left;
    if (key_state_down(PF_VK_RBUTTON))
        s |= k_state_right;
    if (key_state_down(PF_VK_MBUTTON))
        s |= k_state_middle;
    return s;
}

// Every key and mouse-move handler records the input first.
void input_seen() { last_input_tick_set(tick_count()); }

// --- Handlers, in the order of the map ---

LRESULT on_wm_nchittest(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // A code outside 0 to 20 leaves the answer to the system. frame_part_at runs window code,
    // hence the liveness test before the frame is asked about.
    const int32_t code = w->frame_part_at(point_of(lparam));
    if (code < 0 || code > 20)
        return def(w, PF_WM_NCHITTEST, wparam, lparam);
    return hit_test_of_frame_part(code, alive(w) && w->custom_frame_get());
}

LRESULT on_wm_ncactivate(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Default processing would draw the system's caption in its new state. Answering 1 lets the
    // activation change go ahead, and the posted redraw shows it on the framework's frame.
    if (w->custom_frame_get()) {
        w->frame_redraw_post();
        return 1;
    }
    return def(w, PF_WM_NCACTIVATE, wparam, lparam);
}

LRESULT on_wm_activate(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // The low word is zero on deactivation and nonzero on either kind of activation, by click or
    // otherwise.
    w->on_activate(pf_loword(wparam) != 0);
    return def(w, PF_WM_ACTIVATE, wparam, lparam);
}

LRESULT on_wm_activateapp(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    if (wparam == 0) {
        // A popup menu window losing the program's activation keeps its
        // menu: the menu closes itself.
        if (w->window_kind == WINDOW_KIND_MENU)
            return 0;
        popup_menu_close();
        // Closing the menu can run code that ends this window.
        if (alive(w))
            w->transient_state_cancel();
    }
    return def(w, PF_WM_ACTIVATEAPP, wparam, lparam);
}

LRESULT on_wm_paint(WindowBase* w, WPARAM, LPARAM)
{
    // Default processing is not run, so paint has to validate the update region itself; otherwise
    // Windows keeps sending the message.
    w->paint();
    return 0;
}

LRESULT on_wm_ncpaint(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // True means the frame has been drawn and the system must not draw its own over it.
    if (w->frame_paint())
        return 0;
    return def(w, PF_WM_NCPAINT, wparam, lparam);
}

// With the framework's frame the window says where its client area lies;
// the system's frame keeps the system's answer.
LRESULT on_wm_nccalcsize(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    if (!w->custom_frame_get() || !lparam)
        return def(w, PF_WM_NCCALCSIZE, wparam, lparam);
    // With a nonzero wParam, lParam points to a larger structure whose first rectangle is the
    // proposed window; with zero it points to a bare rectangle. Either one is overwritten in place
    // with the client area.
    PfRect* r = wparam ? &reinterpret_cast<PfNcCalcSizeParams*>(lparam)->rect[0] : reinterpret_cast<PfRect*>(lparam);
    Rect proposed(r->left, r->top, r->right, r->bottom);
    // If the rectangle comes back with right before left or bottom above top, the maximum below
    // makes it empty: left 10 and right 6 become 10 and 10.
    w->content_rect_set(proposed);
    *r = PfRect{proposed.left, proposed.top, std::max(proposed.left, proposed.right),
                std::max(proposed.top, proposed.bottom)};
    return 0;
}

LRESULT on_wm_timer(WindowBase* w, WPARAM wparam, LPARAM)
{
    // Timer callbacks are held back while a fatal error is being dealt with, but the message still
    // counts as handled.
    if (!fatal_in_progress())
        w->timer(uint32_t(wparam));
    return 0;
}

LRESULT on_wm_mousemove(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const Point p = point_of(lparam);
    // Windows also sends this message when the pointer has not moved. Dropping a repeated point
    // keeps such messages from counting as user activity.
    if (p == w->mouse_last)
        return 0;
    w->mouse_last = p;
    // The time of the message, not of its handling, is recorded, so a late message does not make
    // the last input look newer than it was.
    last_input_tick_set(pf_get_message_time());
    mouse_activity_tick_set(last_input_tick_get());
    // Suspension holds back only the call to the window; the last point and both ticks are already
    // up to date.
    if (!input_suspended())
        w->mouse_move(input_state_from_mouse_keys(uint32_t(wparam)), p);
    return 0;
}

LRESULT on_wm_ncmousemove(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Compared with a last point of its own, because this one is relative to the window rectangle
    // while mouse_last is in the coordinates of WM_MOUSEMOVE.
    const Point p = window_point_of(w, lparam);
    if (p == w->mouse_last_nc)
        return 0;
    w->mouse_last_nc = p;
    last_input_tick_set(pf_get_message_time());
    mouse_activity_tick_set(last_input_tick_get());
    if (input_suspended() || w->on_nc_mouse_move(p.x, p.y))
        return 0;
    return def(w, PF_WM_NCMOUSEMOVE, wparam, lparam);
}

LRESULT on_wm_command(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Only the low word, the command's id, is passed on, together with lParam.
    w->command_dispatch(pf_loword(wparam), lparam);
    return 0;
}

LRESULT on_wm_appcommand(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // The high word of lParam holds the command in its low 12 bits and the device in its top 4,
    // which the mask removes: 0x800B0004 gives command 11 and key flags 4.
    const int32_t command = int32_t((uint32_t(lparam) >> 16) & 0xFFF);
    if (w->on_app_command(command, input_state_from_app_keys(pf_loword(uintptr_t(lparam)))))
        return 1;
    return def(w, PF_WM_APPCOMMAND, wparam, lparam);
}

LRESULT on_wm_enable(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    w->on_enable(wparam != 0);
    return def(w, PF_WM_ENABLE, wparam, lparam);
}

// The proposed rectangle with inclusive edges for the window, exclusive
// again for the system.
LRESULT rect_adjust(WindowBase* w, uint32_t edge, LPARAM lparam, bool sizing)
{
    auto* r = reinterpret_cast<PfRect*>(lparam);
    if (!r)
        return 0;
    // An exclusive right edge of 800 is seen by the window as 799 and written back as 800 if left
    // unchanged. The system's rectangle is written only when the window reports an adjustment.
    Rect rect = rect_from_exclusive(*r);
    const bool adjusted = sizing ? w->sizing_rect_adjust(edge, rect) : w->moving_rect_adjust(rect);
    if (!adjusted)
        return 0;
    *r = rect_to_exclusive(rect);
    return 1;
}

// The edge is a filler here, since moving_rect_adjust takes none.
LRESULT on_wm_moving(WindowBase* w, WPARAM, LPARAM lparam) { return rect_adjust(w, 0, lparam, false); }

LRESULT on_wm_sizing(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    return rect_adjust(w, uint32_t(wparam), lparam, true);
}

LRESULT on_wm_entersizemove(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    w->on_enter_size_move();
    return def(w, PF_WM_ENTERSIZEMOVE, wparam, lparam);
}

LRESULT on_wm_size(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Size messages that arrive before the window is ready are ignored, whatever their kind.
    if (!w->ready)
        return 0;
    const int32_t width = pf_loword(uintptr_t(lparam));
    const int32_t height = pf_hiword(uintptr_t(lparam));
    // The framework moves the window itself, or one of its chain is inside
    // a state change.
    const bool positioned = w->positioning || !w->no_modal_in_chain();
    switch (wparam) {
    case PF_SIZE_RESTORED: {
        // Restored by the system from maximised; a state change of the
        // framework's own moves the window itself and is left alone.
        if (w->flag_test(WINDOW_MAXIMIZED) && !w->minimized_get() && !pf_is_zoomed(w->hwnd_get()) && !positioned) {
            // The native window is already restored, so only the framework's own marks are
            // corrected. The notice is posted rather than handled inside this message.
            w->flags_clear(WINDOW_MAXIMIZED);
            w->maximize_mode = 0;
            w->command_post(COMMAND_MAXIMIZE_LOST);
        }
        // A repaint of the frame, the chain's minimised marks cleared, and
        // the window's own notice.
        w->restored_from_minimized();
        // restored_from_minimized may have closed the window or left it minimized; in both cases
        // the new size is not applied.
        if (alive(w) && !w->minimized_get())
            w->size_apply(width, height);
        return 0;
    }
    case PF_SIZE_MINIMIZED:
        // Minimised by the system (the window manager's button): taken
        // back and minimised the framework's way, with its tray choice and
        // its owners.
        if (w->flag_test(WINDOW_TRAY_MINIMIZED) || positioned)
            return 0;
        // Showing the window sends another WM_SIZE before the call returns, so this handler runs
        // again inside it and the window may be gone afterwards.
        pf_show_window(w->hwnd_get(), PF_SW_RESTORE);
        if (alive(w))
            w->minimized_set(true, 1);
        return 0;
    case PF_SIZE_MAXIMIZED:
        // Either the framework already counts the window as maximized or it is making the change
        // itself, so there is just the new size to pass on.
        if (w->flag_test(WINDOW_MAXIMIZED) || positioned) {
            w->size_apply(width, height);
            return 0;
        }
        // Maximised by the system: the framework's maximize, which keeps
        // the normal rectangle.
        pf_show_window(w->hwnd_get(), PF_SW_RESTORE);
        if (alive(w))
            w->maximized_set(true, 0);
        return 0;
    default:
        return 0;
    }
}

LRESULT on_wm_move(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    w->on_move();
    return def(w, PF_WM_MOVE, wparam, lparam);
}

LRESULT on_wm_nclbuttondblclk(WindowBase* w, WPARAM, LPARAM lparam)
{
    // Passed in screen coordinates, unlike the press and release handlers below, which give points
    // relative to the window rectangle. Default processing is skipped, so the system does not
    // maximize or restore on the double click.
    const Point p = point_of(lparam);
    w->on_nc_left_double(p.x, p.y);
    return 0;
}

LRESULT on_wm_nclbuttondown(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const Point p = window_point_of(w, lparam);
    // Default processing of a press on the caption or border starts the system's own move or size
    // loop, so it runs only when the window did not take the press.
    return w->on_nc_left_down(p.x, p.y) ? 0 : def(w, PF_WM_NCLBUTTONDOWN, wparam, lparam);
}

LRESULT on_wm_nclbuttonup(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const Point p = window_point_of(w, lparam);
    return w->on_nc_left_up(p.x, p.y) ? 0 : def(w, PF_WM_NCLBUTTONUP, wparam, lparam);
}

LRESULT on_wm_ncrbuttondown(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const Point p = window_point_of(w, lparam);
    return w->on_nc_right_down(p.x, p.y) ? 0 : def(w, PF_WM_NCRBUTTONDOWN, wparam, lparam);
}

LRESULT on_wm_ncrbuttonup(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const Point p = window_point_of(w, lparam);
    return w->on_nc_right_up(p.x, p.y) ? 0 : def(w, PF_WM_NCRBUTTONUP, wparam, lparam);
}

LRESULT on_wm_initmenu(WindowBase*, WPARAM, LPARAM) { return 0; }

// The keyboard case is tested on the low 32 bits, so it is recognised whether or not the upper
// half of a 64-bit lParam is filled with ones. There is no mouse position then, and the flag says
// so in place of the point.
LRESULT on_wm_contextmenu(WindowBase* w, WPARAM, LPARAM lparam)
{
    // lParam -1: the keyboard's context-menu key.
    if (int32_t(lparam) == -1)
        w->context_menu_at(Point(0, 0), true);
    else
        w->context_menu_at(point_of(lparam), false);
    return 0;
}

// Claims that the background is erased, so the system does not fill it before WM_PAINT draws the
// window, which would flicker.
LRESULT on_wm_erasebkgnd(WindowBase*, WPARAM, LPARAM) { return 1; }

LRESULT on_wm_devicechange(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // A refusal has to be this special value, because for broadcast questions Windows does not
    // read 0 as a no.
    return w->on_device_change(wparam, lparam) ? 1 : BROADCAST_QUERY_DENY;
}

// Shared by the six button handlers below, which number the buttons 0 for left, 1 for right and 2
// for middle.
LRESULT mouse_button(WindowBase* w, int32_t button, bool down, WPARAM wparam, LPARAM lparam)
{
    w->mouse_button(button, down, wparam, lparam);
    return 0;
}

LRESULT on_wm_lbuttondown(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 0, true, wp, lp); }
LRESULT on_wm_lbuttonup(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 0, false, wp, lp); }
LRESULT on_wm_rbuttondown(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 1, true, wp, lp); }
LRESULT on_wm_rbuttonup(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 1, false, wp, lp); }
LRESULT on_wm_mbuttondown(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 2, true, wp, lp); }
LRESULT on_wm_mbuttonup(WindowBase* w, WPARAM wp, LPARAM lp) { return mouse_button(w, 2, false, wp, lp); }

// A key message the window does not take falls through as the system's
// own; nothing reaches the window while input is suspended.
LRESULT key_message(WindowBase* w, uint32_t message, bool (WindowBase::*take)(uint32_t), WPARAM wparam,
                    LPARAM lparam)
{
    // Comes before the suspension test, so keys pressed while input is suspended still count as
    // activity.
    input_seen();
    if (input_suspended() || (w->*take)(uint32_t(wparam)))
        return 0;
    return def(w, message, wparam, lparam);
}

LRESULT on_wm_keydown(WindowBase* w, WPARAM wp, LPARAM lp)
{
    return key_message(w, PF_WM_KEYDOWN, &WindowBase::key_down_vk, wp, lp);
}
LRESULT on_wm_keyup(WindowBase* w, WPARAM wp, LPARAM lp)
{
    return key_message(w, PF_WM_KEYUP, &WindowBase::key_up_vk, wp, lp);
}
// Alt combinations go through key_down_vk like plain keys; it is the release that has a function
// of its own, sys_key_up_vk. The message number still matters, since default processing treats
// system keys differently.
LRESULT on_wm_syskeydown(WindowBase* w, WPARAM wp, LPARAM lp)
{
    return key_message(w, PF_WM_SYSKEYDOWN, &WindowBase::key_down_vk, wp, lp);
}
LRESULT on_wm_syskeyup(WindowBase* w, WPARAM wp, LPARAM lp)
{
    return key_message(w, PF_WM_SYSKEYUP, &WindowBase::sys_key_up_vk, wp, lp);
}

LRESULT on_wm_syschar(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    input_seen();
    // Alt+Backspace would only beep.
    if (input_suspended() || wparam == 8)
        return 0;
    return def(w, PF_WM_SYSCHAR, wparam, lparam);
}

// A 1 in the high word tells the system to close the menu, which avoids the beep for a letter that
// no menu item takes.
LRESULT on_wm_menuchar(WindowBase*, WPARAM, LPARAM) { return 0x10000; }

LRESULT on_wm_syscommand(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Windows uses the low four bits for itself, so they must be masked off before comparing:
    // 0xF012 is a form of SC_MOVE, 0xF010.
    switch (uint32_t(wparam) & 0xFFF0u) {
    case PF_SC_CLOSE:
        // Default processing would turn this into WM_CLOSE, whose handler destroys the window
        // without asking, so the question is put here. Asking can itself close the window, hence
        // the second test.
        if (!w->close_vetoed() && alive(w))
            w->destroy(0);
        return 0;
    case PF_SC_MOVE:
        if (!w->custom_frame_get())
            w->flags_clear(WINDOW_MAXIMIZED);
        return def(w, PF_WM_SYSCOMMAND, wparam, lparam);
    case PF_SC_MINIMIZE:
        w->minimized_set(true, 0x20);
        return 0;
    case PF_SC_MAXIMIZE:
        w->maximized_set(true, 0x20);
        return 0;
    case PF_SC_MOUSEMENU:
        // While Alt is held the system keeps the command; otherwise the framework's window menu
        // opens instead of the system's.
        if (key_down_async(PF_VK_MENU))
            return def(w, PF_WM_SYSCOMMAND, wparam, lparam);
        w->window_menu_open(Point(0, 0), true);
        return 0;
    case PF_SC_RESTORE:
        // One restore undoes one state, and minimized comes before maximized.
        if (w->minimized_get())
            w->minimized_set(false, 0x20);
        else if (w->flag_test(WINDOW_MAXIMIZED))
            w->maximized_set(false, 0x20);
        return 0;
    case PF_SC_SCREENSAVE:
        // Returning 0 without default processing keeps the screen saver from starting.
        if (w->on_screen_saver())
            return 0;
        return def(w, PF_WM_SYSCOMMAND, wparam, lparam);
    default:
        return def(w, PF_WM_SYSCOMMAND, wparam, lparam);
    }
}

LRESULT on_wm_char(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    input_seen();
    if (input_suspended())
        return 0;
    // Tab, Enter, Escape and the other controls, and DEL, are keys: the
    // key-down handling took them.
    if (wparam < 32 || wparam == 127)
        return 0;
    // Each message brings one UTF-16 unit, so a character beyond 0xFFFF arrives as two. Windows
    // reports AltGr as Ctrl+Alt; with those bits left in, a character typed that way would look
    // like a shortcut.
    if (w->key_press(char16_t(wparam), input_state_now() & ~(k_state_ctrl | k_state_alt)))
        return 0;
    return def(w, PF_WM_CHAR, wparam, lparam);
}

LRESULT on_wm_setfocus(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // A window with a modal child does nothing with the focus: no caret, no change of owner and no
    // notice.
    if (w->modal_child)
        return 0;
    const LRESULT r = def_unseen(w, PF_WM_SETFOCUS, wparam, lparam);
    if (!alive(w))
        return r;
    w->caret_restore();
    // The owner is recorded before the window is told, so code called from the notice already sees
    // it. A second WM_SETFOCUS for the same owner sends no second notice.
    if (focus_owner_get() != w) {
        focus_owner_set(w);
        if (w->focus_change_accept(true, 0) && alive(w))
            w->on_focus(true);
    }
    if (alive(w))
        w->frame_redraw_post();
    return r;
}

LRESULT on_wm_killfocus(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Tested first so that a window losing the focus late does not wipe out an owner recorded
    // since. wParam is the native window that receives the focus.
    if (focus_owner_get() == w) {
        focus_owner_set(nullptr);
        if (w->focus_change_accept(false, HWND(wparam)) && alive(w))
            w->on_focus(false);
    }
    if (alive(w))
        w->caret_suspend();
    return def(w, PF_WM_KILLFOCUS, wparam, lparam);
}

LRESULT on_wm_getminmaxinfo(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Default processing goes first because its values are the starting point. They are only ever
    // raised: with a minimum width of 400, a limit of 136 becomes 400 and one of 500 stays.
    const LRESULT r = def(w, PF_WM_GETMINMAXINFO, wparam, lparam);
    // The window's minimum reaches the window manager as a size hint, so
    // the user's drag stops there instead of the window being sized back.
    if (auto* mmi = reinterpret_cast<PfMinMaxInfo*>(lparam)) {
        if (mmi->min_track_size.x < w->min_width)
            mmi->min_track_size.x = w->min_width;
        if (mmi->min_track_size.y < w->min_height)
            mmi->min_track_size.y = w->min_height;
    }
    return r;
}

// Default processing stores the new title but also redraws the system caption, which is why it
// runs with the window marked unseen.
LRESULT on_wm_settext(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    return def_unseen(w, PF_WM_SETTEXT, wparam, lparam);
}

LRESULT on_wm_syscolorchange(WindowBase* w, WPARAM, LPARAM)
{
    w->on_system_colours_change();
    return 0;
}

LRESULT system_change(WindowBase* w, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    // Refreshed first, so that on_system_change and the controls work with the new metrics.
    screen_metrics_refresh();
    // Both calls below can close the window; this reference is what tells afterwards whether it
    // still exists.
    const WindowRef self(w);
    w->on_system_change();
    // Changed metrics (the desktop's DPI, and so every converted length):
    // the window's controls build their fonts, measure their lines and lay
    // out again, as when the interface zoom changes.
    if (message == PF_WM_SETTINGCHANGE && wparam == PF_SPI_SETNONCLIENTMETRICS && self.alive())
        w->controls_setting_changed(BROADCAST_SETTING_REFRESH, SETTING_ID_CONTROL_FONT_SIZE);
    if (!self.alive())
        return 0;
    return def(w, message, wparam, lparam);
}

LRESULT on_wm_displaychange(WindowBase* w, WPARAM wp, LPARAM lp) { return system_change(w, PF_WM_DISPLAYCHANGE, wp, lp); }
LRESULT on_wm_devmodechange(WindowBase* w, WPARAM wp, LPARAM lp) { return system_change(w, PF_WM_DEVMODECHANGE, wp, lp); }
LRESULT on_wm_settingchange(WindowBase* w, WPARAM wp, LPARAM lp) { return system_change(w, PF_WM_SETTINGCHANGE, wp, lp); }

// The name is shared by on_wm_showwindow, which writes the property, and window_shown_tick, which
// reads it.
constexpr const char* k_shown_tick_prop = "KxShownTick";

LRESULT on_wm_showwindow(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // The tick rides on the native window as a property, with a bit above
    // it so that a tick of 0 is told from none.
    if (w->hwnd) {
        // Hiding removes the property, so a hidden window has no tick. A tick of 5 is stored as
        // 0x100000005, and a tick of 0 as 0x100000000.
        if (wparam)
            pf_set_prop_a(w->hwnd, k_shown_tick_prop,
                          HANDLE(uintptr_t(tick_count()) | (uintptr_t(1) << 32)));
        else
            pf_remove_prop_a(w->hwnd, k_shown_tick_prop);
    }
    // An lParam of 0 means a plain call to show or hide the window. It and values outside 1 to 4
    // give reason 0, while 1 gives 3, for example.
    const int32_t reason = lparam >= 1 && lparam <= 4 ? k_show_reasons[lparam] : 0;
    if (w->on_show(wparam != 0, reason))
        return 0;
    return def(w, PF_WM_SHOWWINDOW, wparam, lparam);
}

LRESULT on_wm_powerbroadcast(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // A refusal ends the message at once; an agreement goes on to default processing, as the plain
    // notices do.
    if (wparam == k_pbt_query_suspend) {
        if (!w->query_suspend())
            return BROADCAST_QUERY_DENY;
    } else {
        w->on_power_event(uint32_t(wparam));
    }
    return def(w, PF_WM_POWERBROADCAST, wparam, lparam);
}

LRESULT on_wm_popupsystemmenu(WindowBase* w, WPARAM, LPARAM lparam)
{
    // The menu opens for the topmost window of the modal chain, which need not be the one that got
    // the message.
    w->modal_topmost_get()->window_menu_open(point_of(lparam), false);
    return 0;
}

LRESULT on_wm_ncuahdrawcaption(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // Windows sends this to have its themed caption drawn. Skipping default processing keeps that
    // drawing off the framework's frame; the next handler does the same for the border.
    return w->custom_frame_get() ? 0 : def(w, PF_WM_NCUAHDRAWCAPTION, wparam, lparam);
}

LRESULT on_wm_ncuahdrawframe(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    return w->custom_frame_get() ? 0 : def(w, PF_WM_NCUAHDRAWFRAME, wparam, lparam);
}

LRESULT on_wm_setcursor(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    PfPoint p;
    pf_get_cursor_pos(&p);
    // An answer of 0 ends the message with TRUE, so the system leaves the cursor as it is. An
    // answer of 1 returns FALSE, and other values leave the choice to default processing. The
    // point is in screen coordinates.
    const int32_t r = w->cursor_for_point(p.x, p.y);
    if (r == 0)
        return 1;
    if (r == 1)
        return 0;
    return def(w, PF_WM_SETCURSOR, wparam, lparam);
}

LRESULT on_wm_queryendsession(WindowBase* w, WPARAM, LPARAM)
{
    // Raised before the question, so that code run by query_end_session can see what is going on.
    // A refusal lowers it again; an agreement leaves it up until WM_ENDSESSION.
    session_ending_set(true);
    if (!w->query_end_session()) {
        session_ending_set(false);
        return 0;
    }
    return 1;
}

LRESULT on_wm_close(WindowBase* w, WPARAM, LPARAM)
{
    w->destroy(0);
    return 0;
}

LRESULT on_wm_endsession(WindowBase* w, WPARAM wparam, LPARAM)
{
    // Zero means the session goes on after all, for instance because another program refused, so
    // the mark set by the question is taken back.
    if (wparam == 0) {
        session_ending_set(false);
    } else {
        session_ending_set(true);
        w->on_end_session();
    }
    return 0;
}

LRESULT on_wm_exitsizemove(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    w->on_exit_size_move();
    return def(w, PF_WM_EXITSIZEMOVE, wparam, lparam);
}

LRESULT on_wm_clipboardupdate(WindowBase* w, WPARAM, LPARAM)
{
    w->on_clipboard_update();
    return 0;
}

LRESULT on_wm_notify(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    auto* header = reinterpret_cast<NotifyHeader*>(lparam);
    if (!header)
        return def(w, PF_WM_NOTIFY, wparam, lparam);
    // on_notify fills this in when it takes the notification; otherwise the value is dropped and
    // default processing answers.
    LRESULT result = 0;
    if (w->on_notify(header->from, header->id, header->code, header, &result))
        return result;
    return def(w, PF_WM_NOTIFY, wparam, lparam);
}

LRESULT on_tray_message(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    const uint32_t id = uint32_t(wparam);
    // wParam names the icon and lParam the mouse event. Other events are ignored without an error.
    switch (lparam) {
    case k_tray_move: w->on_tray_mouse_move(id); break;
    case k_tray_left_down: w->on_tray_left_down(id); break;
    case k_tray_left_up: w->on_tray_left_up(id); break;
    case k_tray_right_down: w->on_tray_right_down(id); break;
    case k_tray_right_up: w->on_tray_right_up(id); break;
    default: break;
    }
    return 0;
}

LRESULT on_broadcast_message(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    w->on_broadcast(wparam, lparam);
    return 0;
}

// The shell broadcasts this when it has built the taskbar anew. Tray icons are lost with the old
// taskbar and have to be added again.
LRESULT on_taskbar_created(WindowBase* w, WPARAM, LPARAM)
{
    w->on_taskbar_created();
    return 0;
}

// The shell sends this once the window's taskbar button exists; calls that change the button have
// no effect before that.
LRESULT on_taskbar_button_created(WindowBase* w, WPARAM, LPARAM)
{
    w->on_taskbar_button_created();
    return 0;
}

// The wheel goes to the first window up the chain that is not a native
// child window.
WindowBase* wheel_target(WindowBase* w)
{
    // The limit ends the walk even if the parent links form a loop. A missing or dead parent also
    // ends it, and the window reached so far is used.
    for (int depth = 0; depth < 64; ++depth) {
        const uint32_t style = uint32_t(pf_get_window_long(w->hwnd_get(), PF_GWL_STYLE));
        if (!(style & PF_WS_CHILD) || !w->parent || !alive(w->parent))
            return w;
        w = w->parent;
    }
    return w;
}

LRESULT on_wm_mousewheel(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // The high word is signed and counts 120 per notch, so the int16_t cast is essential. Turning
    // the wheel away from the user by one notch, 120, gives -1.0; a fine step of 30 gives -0.25.
    const double lines = -double(int16_t(pf_hiword(wparam))) / 120.0;
    // Handling a wheel message can pump messages and bring in another one. Putting the outer value
    // back keeps the first handler's keys right, and leaves 0 once none is being handled.
    const uint32_t outer = t_wheel_state;
    t_wheel_state = input_state_from_mouse_keys(pf_loword(wparam));
    wheel_target(w)->wheel(point_of(lparam), lines);
    t_wheel_state = outer;
    return 1;
}

LRESULT on_wm_mousehwheel(WindowBase* w, WPARAM wparam, LPARAM lparam)
{
    // The sign is kept, unlike for the vertical wheel: one notch to the right is +1.0. The keys
    // are passed as an argument, so t_wheel_state is not touched.
    const double columns = double(int16_t(pf_hiword(wparam))) / 120.0;
    wheel_target(w)->wheel_horizontal(point_of(lparam), input_state_from_mouse_keys(pf_loword(wparam)), columns);
    return 0;
}

LRESULT on_wm_compacting(WindowBase*, WPARAM, LPARAM)
{
    // Windows sends this when memory is short, and the cached fonts are what is given up.
    font_cache_purge();
    return 0;
}

} // namespace

// --- The procedure ---

bool window_shown_tick(HWND hwnd, uint32_t& tick)
{
    static_assert(sizeof(uintptr_t) >= 8, "the shown tick's mark bit sits above 32 bits");
    const auto value = hwnd ? uintptr_t(pf_get_prop_a(hwnd, k_shown_tick_prop)) : uintptr_t(0);
    // Without the mark bit there is no property, so the result is false and the tick is left as it
    // was. A null handle ends the same way.
    if (!(value >> 32))
        return false;
    tick = uint32_t(value);
    return true;
}

WindowBase* window_from_handle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto* w = reinterpret_cast<WindowBase*>(pf_get_window_long_ptr_w(hwnd, PF_GWLP_USERDATA));
    // The order matters: the pointer from the user data is checked against the known windows
    // before it is followed, and then the object must name this same handle as its own.
    if (!w || !WindowBase::is_valid(w) || w->hwnd_get() != hwnd)
        return nullptr;
    return w;
}

LRESULT window_procedure(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    // During WM_CREATE the object is not looked up at all, so no handler and no on_message sees
    // that message.
    WindowBase* w = message == PF_WM_CREATE ? nullptr : window_from_handle(hwnd);
    if (!w) {
        // The default procedure has to match the character set the window was created with, or
        // texts such as its title are misread.
        return pf_is_window_unicode(hwnd) ? pf_def_window_proc_w(hwnd, message, wparam, lparam)
                                          : pf_def_window_proc_a(hwnd, message, wparam, lparam);
    }
    if (MessageHandler handler = message_map_find(message))
        return handler(w, wparam, lparam);
    // Sees only messages that have no handler in the table; a mapped message ends with its
    // handler, whatever that answers.
    if (w->on_message(message, wparam, lparam))
        return 0;
    return def(w, message, wparam, lparam);
}

// --- The map ---

bool message_map_add(uint32_t message, MessageHandler handler)
{
    // Registering a message by name gives 0 on failure, so message_map_build can pass such results
    // on without testing each one.
    if (message == 0)
        return false;
    if (g_map.buckets.count == 0)
        g_map.init(50);
    g_map.set(message, handler);
    return true;
}

MessageHandler message_map_find(uint32_t message)
{
    MessageHandler* h = g_map.buckets.count ? g_map.find_value(message) : nullptr;
    return h ? *h : nullptr;
}

int message_map_count() { return g_map.count; }

void message_map_build()
{
    g_map.init(50);
    message_map_add(PF_WM_NCHITTEST, on_wm_nchittest);
    message_map_add(PF_WM_NCACTIVATE, on_wm_ncactivate);
    message_map_add(PF_WM_ACTIVATE, on_wm_activate);
    message_map_add(PF_WM_ACTIVATEAPP, on_wm_activateapp);
    message_map_add(PF_WM_PAINT, on_wm_paint);
    message_map_add(PF_WM_NCPAINT, on_wm_ncpaint);
    message_map_add(PF_WM_NCCALCSIZE, on_wm_nccalcsize);
    message_map_add(PF_WM_TIMER, on_wm_timer);
    message_map_add(PF_WM_MOUSEMOVE, on_wm_mousemove);
    message_map_add(PF_WM_NCMOUSEMOVE, on_wm_ncmousemove);
    message_map_add(PF_WM_COMMAND, on_wm_command);
    message_map_add(PF_WM_APPCOMMAND, on_wm_appcommand);
    message_map_add(PF_WM_ENABLE, on_wm_enable);
    message_map_add(PF_WM_MOVING, on_wm_moving);
    message_map_add(PF_WM_ENTERSIZEMOVE, on_wm_entersizemove);
    message_map_add(PF_WM_SIZING, on_wm_sizing);
    message_map_add(PF_WM_SIZE, on_wm_size);
    message_map_add(PF_WM_MOVE, on_wm_move);
    message_map_add(PF_WM_NCLBUTTONDBLCLK, on_wm_nclbuttondblclk);
    message_map_add(PF_WM_NCLBUTTONDOWN, on_wm_nclbuttondown);
    message_map_add(PF_WM_NCLBUTTONUP, on_wm_nclbuttonup);
    message_map_add(PF_WM_NCRBUTTONDOWN, on_wm_ncrbuttondown);
    message_map_add(PF_WM_NCRBUTTONUP, on_wm_ncrbuttonup);
    message_map_add(PF_WM_INITMENU, on_wm_initmenu);
    message_map_add(PF_WM_CONTEXTMENU, on_wm_contextmenu);
    message_map_add(PF_WM_ERASEBKGND, on_wm_erasebkgnd);
    message_map_add(PF_WM_DEVICECHANGE, on_wm_devicechange);
    message_map_add(PF_WM_LBUTTONDOWN, on_wm_lbuttondown);
    message_map_add(PF_WM_LBUTTONUP, on_wm_lbuttonup);
    message_map_add(PF_WM_RBUTTONDOWN, on_wm_rbuttondown);
    message_map_add(PF_WM_RBUTTONUP, on_wm_rbuttonup);
    message_map_add(PF_WM_MBUTTONDOWN, on_wm_mbuttondown);
    message_map_add(PF_WM_MBUTTONUP, on_wm_mbuttonup);
    message_map_add(PF_WM_KEYDOWN, on_wm_keydown);
    message_map_add(PF_WM_KEYUP, on_wm_keyup);
    message_map_add(PF_WM_SYSKEYDOWN, on_wm_syskeydown);
    message_map_add(PF_WM_SYSKEYUP, on_wm_syskeyup);
    message_map_add(PF_WM_SYSCHAR, on_wm_syschar);
    message_map_add(PF_WM_MENUCHAR, on_wm_menuchar);
    message_map_add(PF_WM_SYSCOMMAND, on_wm_syscommand);
    message_map_add(PF_WM_CHAR, on_wm_char);
    message_map_add(PF_WM_SETFOCUS, on_wm_setfocus);
    message_map_add(PF_WM_KILLFOCUS, on_wm_killfocus);
    message_map_add(PF_WM_GETMINMAXINFO, on_wm_getminmaxinfo);
    message_map_add(PF_WM_SETTEXT, on_wm_settext);
    message_map_add(PF_WM_SYSCOLORCHANGE, on_wm_syscolorchange);
    message_map_add(PF_WM_DISPLAYCHANGE, on_wm_displaychange);
    message_map_add(PF_WM_DEVMODECHANGE, on_wm_devmodechange);
    message_map_add(PF_WM_SETTINGCHANGE, on_wm_settingchange);
    message_map_add(PF_WM_SHOWWINDOW, on_wm_showwindow);
    message_map_add(PF_WM_POWERBROADCAST, on_wm_powerbroadcast);
    message_map_add(WM_POPUP_SYSTEM_MENU, on_wm_popupsystemmenu);
    message_map_add(PF_WM_NCUAHDRAWCAPTION, on_wm_ncuahdrawcaption);
    message_map_add(PF_WM_NCUAHDRAWFRAME, on_wm_ncuahdrawframe);
    message_map_add(PF_WM_SETCURSOR, on_wm_setcursor);
    message_map_add(PF_WM_QUERYENDSESSION, on_wm_queryendsession);
    message_map_add(PF_WM_CLOSE, on_wm_close);
    message_map_add(PF_WM_ENDSESSION, on_wm_endsession);
    message_map_add(PF_WM_EXITSIZEMOVE, on_wm_exitsizemove);
    message_map_add(PF_WM_CLIPBOARDUPDATE, on_wm_clipboardupdate);
    message_map_add(PF_WM_NOTIFY, on_wm_notify);
    message_map_add(WM_COMPACTING_MESSAGE, on_wm_compacting);
    // The registered messages, each only when it registered.
    message_map_add(framework_tray_message(), on_tray_message);
    message_map_add(framework_broadcast_message(), on_broadcast_message);
    message_map_add(pf_register_window_message_a("TaskbarCreated"), on_taskbar_created);
    message_map_add(pf_register_window_message_a("TaskbarButtonCreated"), on_taskbar_button_created);
    // The two registered key messages share the handlers of WM_KEYUP and WM_KEYDOWN, so wParam is
    // read as a virtual key code, and an untaken key reaches default processing under the standard
    // number.
    message_map_add(pf_register_window_message_a("Korvex KeyUp"), on_wm_keyup);
    message_map_add(pf_register_window_message_a("Korvex KeyDown"), on_wm_keydown);
    g_timers.init(13);
    framework_timers_add();
    message_map_add(PF_WM_MOUSEWHEEL, on_wm_mousewheel);
    message_map_add(PF_WM_MOUSEHWHEEL, on_wm_mousehwheel);
    const uint32_t roll = pf_register_window_message_a("MSWHEEL_ROLLMSG");
    g_wheel_roll_message = 0;
    // When registration fails, the number stays 0 and no handler is added. Otherwise this wheel
    // message is handled exactly like WM_MOUSEWHEEL.
    if (roll != 0 && roll != PF_WM_MOUSEWHEEL) {
        g_wheel_roll_message = roll;
        message_map_add(roll, on_wm_mousewheel);
    }
}

// Zero buckets is the state the lookup functions test for, so they answer null until a table is
// set up again.
void message_map_clear()
{
    g_map.init(0);
    g_timers.init(0);
    g_wheel_roll_message = 0;
}

uint32_t wheel_roll_message() { return g_wheel_roll_message; }

// Answers for the calling thread, and gives 0 when no vertical wheel message is being handled
// there.
uint32_t wheel_state_current() { return t_wheel_state; }

void timer_callback_add(uint32_t id, TimerCallback callback)
{
    if (g_timers.buckets.count == 0)
        g_timers.init(13);
    g_timers.set(id, callback);
}

// Does the same as timer_callback_add, but passes on the table's own answer.
bool timer_callback_set(uint32_t id, TimerCallback callback)
{
    if (g_timers.buckets.count == 0)
        g_timers.init(TIMER_TABLE_CHAINS);
    return g_timers.set(id, callback);
}

// Gives the stored entry itself, so a caller can change the callback in place; timer_callback_find
// gives just its value.
TimerCallback* timer_callback_slot(uint32_t id) { return g_timers.buckets.count ? g_timers.find_value(id) : nullptr; }

// Refuses message 0 as message_map_add does, but returns the table's answer instead of a plain
// true.
bool message_map_set(uint32_t message, MessageHandler handler)
{
    if (message == 0)
        return false;
    if (g_map.buckets.count == 0)
        g_map.init(MESSAGE_MAP_CHAINS);
    return g_map.set(message, handler);
}

MessageHandler* message_map_slot(uint32_t message) { return g_map.buckets.count ? g_map.find_value(message) : nullptr; }

// --- Values ---

uint32_t input_state_from_mouse_keys(uint32_t mk)
{
    uint32_t s = 0;
    if (mk & PF_MK_SHIFT)
        s |= k_state_shift;
    if (mk & PF_MK_CONTROL)
        s |= k_state_ctrl;
    if (mk & PF_MK_LBUTTON)
        s |= k_state_left;
    if (mk & PF_MK_RBUTTON)
        s |= k_state_right;
    // Mouse messages carry no flag for Alt, so the keyboard is asked. Shift with the left button
    // gives 1 + 8 = 9, and 13 if Alt is down as well.
    if (key_down_async(PF_VK_MENU))
        s |= k_state_alt;
    return s;
}

// Works from the message's flags alone: the middle button is translated, and Alt is not looked up.
uint32_t input_state_from_app_keys(uint32_t mk)
{
    uint32_t s = 0;
    if (mk & PF_MK_SHIFT)
        s |= k_state_shift;
    if (mk & PF_MK_CONTROL)
        s |= k_state_ctrl;
    if (mk & PF_MK_LBUTTON)
        s |= k_state_left;
    if (mk & PF_MK_RBUTTON)
        s |= k_state_right;
    if (mk & PF_MK_MBUTTON)
        s |= k_state_middle;
    return s;
}

WindowBase* focus_owner_get() { return WindowBase::is_valid(g_focus_owner) ? g_focus_owner : nullptr; }

// Just records the owner; the focus notices are sent by the WM_SETFOCUS and WM_KILLFOCUS handlers.
void focus_owner_set(WindowBase* window) { g_focus_owner = window; }

int32_t hit_test_of_frame_part(int32_t code, bool framework_frame)
{
    // The range check protects the 21-entry tables. Code 5, for example, gives 2 with the
    // framework's frame and 9 with the system's.
    if (code < 0 || code > 20)
        return -1;
    return framework_frame ? k_hit_framework[code] : k_hit_system[code];
}

TimerCallback timer_callback_find(uint32_t id)
{
    TimerCallback* callback = g_timers.buckets.count ? g_timers.find_value(id) : nullptr;
    return callback ? *callback : nullptr;
}

} // namespace kx
