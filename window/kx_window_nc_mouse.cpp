// The mouse over the window's frame: the cursor each frame part shows, what
// a press, a release, a double click and a right click do there, the hover
// and press states the frame painter shows, the menu-bar scroll arrows'
// repeat and the watch for the mouse leaving the window.
//
// A caption button acts on its release, and only when the press was on the
// same button and less than 500 ms before (message times), so a press
// dragged off a button, or held, does nothing.

#include "controls/base/kx_control.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_nc.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_frame.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// A caption button acts when released this soon after its press.
constexpr uint32_t k_click_time_ms = 500;
// The scroll arrows: the repeat timer's period, and the least time between
// two scroll steps while the button is held.
constexpr uint32_t k_scroll_timer_ms = 66;
constexpr uint32_t k_scroll_repeat_ms = 200;
constexpr uint32_t k_leave_timer_ms = 250;

// maximized_set / minimized_set modes: the user's own action, then full
// height and full width only.
constexpr uint32_t k_state_user = 0x20;
constexpr uint32_t k_state_full_height = 0x28;
constexpr uint32_t k_state_full_width = 0x30;

bool is_caption_button(int32_t code) { return code >= FRAME_PART_CLOSE && code <= FRAME_PART_SHRINK; }
bool is_arrow(int32_t code) { return code == FRAME_PART_SCROLL_LEFT || code == FRAME_PART_SCROLL_RIGHT; }
bool is_border(int32_t code) { return code >= FRAME_PART_TOP && code <= FRAME_PART_RIGHT; }

void cursor_show(int index) { pf_set_cursor(framework_cursor(index)); }

// The window procedure passes the frame's timers to their steps
// (menubar_scroll_tick, mouse_leave_tick).
void timer_start(WindowBase& w, uint32_t id, uint32_t period)
{
    if (w.hwnd)
        pf_set_timer(w.hwnd, id, period, nullptr);
}

void timer_stop(WindowBase& w, uint32_t id)
{
    if (w.hwnd)
        pf_kill_timer(w.hwnd, id);
}

// The cursor's position in the window's coordinates; false without one.
bool cursor_in_window(const WindowBase& w, Point& out)
{
    PfPoint p{};
    PfRect r{};
    if (!w.hwnd || !pf_get_cursor_pos(&p) || !pf_get_window_rect(w.hwnd, &r))
        return false;
    out = Point(p.x - r.left, p.y - r.top);
    return true;
}

// The caption-button area: from the button group's left edge to the
// caption's right, the caption's height.
bool point_in_button_area(const WindowBase& w, Point p)
{
    Rect area(w.button_group_left, w.caption_rect.top, w.client_rect_in_window.right, w.caption_rect.bottom);
    return area.contains(p);
}

// The balloon tip of a caption button: its name.
const char* caption_button_name(const WindowBase& w, int32_t code)
{
    switch (code) {
    case FRAME_PART_CLOSE:
        return "Exit";
    case FRAME_PART_MAXIMIZE:
        return w.is_maximized() ? "Unmaximize" : "Maximize";
    case FRAME_PART_MINIMIZE:
        return "Minimize";
    case FRAME_PART_ENLARGE:
        return "Enlarge";
    case FRAME_PART_SHRINK:
        return "Shrink";
    default:
        return nullptr;
    }
}

// Offers balloon help the button's name, anchored to the button, when the
// pointer really lies inside it (a hover code can outlive the layout that
// found it). The balloon comes up once the pointer has rested there.
void caption_button_tip(WindowBase& w, int32_t code)
{
    const char* name = caption_button_name(w, code);
    const auto show = control_balloon_hooks().show;
    if (!name || !show)
        return;
    Point at;
    Rect button = w.caption_button_rects[code - FRAME_PART_CLOSE];
    if (!cursor_in_window(w, at) || !button.contains(at))
        return;
    PfRect r{};
    pf_get_window_rect(w.hwnd, &r);
    button.offset_xy(r.left, r.top);
    BalloonTip tip;
    tip.window = &w;
    tip.text.set(name, int32_t(std::strlen(name)));
    tip.anchor = button;
    tip.control_rect = button;
    show(tip);
}

} // namespace

// --- Clicks ---

bool WindowBase::nc_action(int32_t code, int32_t x, int32_t y)
{
    switch (code) {
    case FRAME_PART_CAPTION: {
        popup_menu_close();
        bool foreground = false;
        const HWND front = pf_get_foreground_window();
        for (WindowBase* w = this; w && WindowBase::is_valid(w); w = w->parent)
            foreground = foreground || (w->hwnd && w->hwnd == front);
        if (!foreground) {
            bring_to_front();
            return flag_test(WINDOW_FIXED_SIZE);
        }
        if (flag_test(WINDOW_FIXED_SIZE)) {
            system_sound_play_hand();
            return true;
        }
        // A maximised window is not dragged; any other is moved by the
        // system.
        return flag_test(WINDOW_MAXIMIZED);
    }
    case FRAME_PART_ICON: {
        if (popup_menu_is_open()) {
            popup_menu_close();
            return true;
        }
        if (alt_key_state())
            return false;
        Point at(caption_icon_rect.left, caption_icon_rect.bottom + 1);
        point_window_to_screen(at);
        window_menu_open(at, false);
        return true;
    }
    case FRAME_PART_CLOSE:
        if (!close_vetoed())
            destroy(CLOSE_ASK);
        return true;
    case FRAME_PART_MAXIMIZE:
        if (maximize_offered())
            maximized_set(!flag_test(WINDOW_MAXIMIZED), k_state_user);
        return true;
    case FRAME_PART_MINIMIZE:
        if (minimize_offered())
            minimized_set(!minimized_get(), 0);
        return true;
    case FRAME_PART_ENLARGE:
    case FRAME_PART_SHRINK: {
        balloon_help_hide();
        if (code == FRAME_PART_SHRINK && flag_test(WINDOW_MAXIMIZED)) {
            maximized_set(false, k_state_user);
            return true;
        }
        if (!enlarge_allowed())
            return true;
        Rect r = rect_get();
        const int dx = int((r.right - r.left + 1) * 0.05);
        const int dy = int((r.bottom - r.top + 1) * 0.05);
        const int sign = code == FRAME_PART_ENLARGE ? 1 : -1;
        r.left -= sign * dx;
        r.right += sign * dx;
        r.top -= sign * dy;
        r.bottom += sign * dy;
        // Kept inside the monitor's work area.
        const Rect area = monitor_work_area_get();
        if (area.right > area.left) {
            r.left = std::max(r.left, area.left);
            r.top = std::max(r.top, area.top);
            r.right = std::min(r.right, area.right);
            r.bottom = std::min(r.bottom, area.bottom);
        }
        rect_set(r, 0);
        return true;
    }
    case FRAME_PART_MENU_BAR: {
        const int32_t item = menu_bar_item_at(Point(x, y));
        if (item >= 0 && !menu_bar_popup_open())
            menu_bar_open(item);
        else
            popup_menu_close();
        return true;
    }
    case FRAME_PART_SCROLL_LEFT:
        menubar_scroll_left();
        return true;
    case FRAME_PART_SCROLL_RIGHT:
        menubar_scroll_right();
        return true;
    default:
        break;
    }
    if (is_border(code)) {
        if (flag_test(WINDOW_MAXIMIZED)) {
            cursor_show(CURSOR_ARROW);
            return true;
        }
        if (frame_kind == 4 && hwnd) {
            // A shaped window is sized as a plain rectangle.
            pf_set_window_rgn(hwnd, pf_create_rect_rgn(0, 0, 8192, 4096), true);
            region_replaced = true;
        }
        return false;
    }
    return false;
}

bool WindowBase::on_nc_left_down(int32_t x, int32_t y)
{
    const int32_t code = hit_test(x, y);
    if (code == FRAME_PART_CAPTION) {
        if (!framework_frame || flag_test(WINDOW_MAXIMIZED))
            return false;
        cursor_show(CURSOR_SIZE_ALL);
        return nc_action(code, x, y);
    }
    if (is_caption_button(code)) {
        if (!framework_frame)
            return false;
        if (code == FRAME_PART_MAXIMIZE && !maximize_offered()) {
            cursor_show(CURSOR_NOT_ALLOWED);
            return true;
        }
        press_time = pf_get_message_time();
        pressed_code = code;
        frame_redraw_post();
        cursor_show(CURSOR_HAND);
        return true;
    }
    if (is_arrow(code)) {
        pressed_arrow = code;
        frame_redraw_post();
        return nc_action(code, x, y);
    }
    return nc_action(code, x, y);
}

bool WindowBase::on_nc_left_up(int32_t x, int32_t y)
{
    const int32_t code = hit_test(x, y);
    if (is_caption_button(code)) {
        if (!framework_frame)
            return false;
        if (code == FRAME_PART_MAXIMIZE && !maximize_offered()) {
            cursor_show(CURSOR_NOT_ALLOWED);
            return true;
        }
        const bool act = pressed_code == code && ticks_difference64(pf_get_message_time(), press_time) < k_click_time_ms;
        pressed_code = 0;
        frame_redraw_post();
        // The state is cleared first: the action may close the window.
        if (act)
            nc_action(code, x, y);
        return true;
    }
    if (is_arrow(code))
        arrow_press_cancel();
    on_nc_mouse_move(x, y);
    return false;
}

void WindowBase::on_nc_left_double(int32_t x, int32_t y)
{
    PfRect r{};
    if (hwnd && pf_get_window_rect(hwnd, &r)) {
        x -= r.left;
        y -= r.top;
    }
    const int32_t code = hit_test(x, y);
    switch (code) {
    case FRAME_PART_CAPTION:
        if (flag_test(WINDOW_MAXIMIZED)) {
            if (setting_get_bool(SETTING_ID_MINIMIZE_ON_DCLICK))
                minimized_set(true, k_state_user);
            else
                maximized_set(false, k_state_user);
        } else if (minimized_get()) {
            minimized_set(false, k_state_user);
        } else {
            maximized_set(true, k_state_user);
        }
        return;
    case FRAME_PART_SCROLL_LEFT:
        menubar_scroll_left();
        return;
    case FRAME_PART_SCROLL_RIGHT:
        menubar_scroll_right();
        return;
    case FRAME_PART_TOP:
    case FRAME_PART_BOTTOM:
        maximized_set(true, k_state_full_height);
        return;
    case FRAME_PART_LEFT:
    case FRAME_PART_RIGHT:
        maximized_set(true, k_state_full_width);
        return;
    default:
        return;
    }
}

bool WindowBase::on_nc_right_up(int32_t x, int32_t y)
{
    if (popup_menu_is_open()) {
        popup_menu_close();
        return true;
    }
    Point at(x, y);
    point_window_to_screen(at);
    window_menu_open(at, false);
    return true;
}

// --- Hover ---

bool WindowBase::on_nc_mouse_move(int32_t x, int32_t y)
{
    if (flag_test(WINDOW_CLOSING) || closing_mark)
        return true;
    const int32_t code = hit_test(x, y);
    // The pointer on the frame is off every control; codes 0 and 1 are
    // nowhere and the client area.
    if (code != 0 && code != 1) {
        const WindowRef self(this);
        hot_controls_clear();
        if (!self.alive())
            return true;
    }
    return nc_hover_update(x, y, code);
}

bool WindowBase::nc_hover_update(int32_t x, int32_t y, int32_t code)
{
    if (!framework_frame && (code == FRAME_PART_CLOSE || code == FRAME_PART_MAXIMIZE || code == FRAME_PART_MINIMIZE)) {
        menu_bar_hot_clear();
        return false;
    }
    if (pressed_code && pressed_code != code)
        press_cancel();
    if (pressed_arrow && pressed_arrow != code)
        arrow_press_cancel();
    bool repaint = false;
    if (code != 0) {
        if (!mouse_tracked) {
            mouse_tracked = true;
            timer_start(*this, TIMER_MOUSE_LEAVE, k_leave_timer_ms);
            repaint = true;
        }
        if (code != FRAME_PART_CLIENT)
            on_nc_hover(code);
    }
    if (menu_bar) {
        if (menu_bar_hot >= 0 && code != FRAME_PART_MENU_BAR && !menu_bar_popup_open()) {
            menu_bar_hot_clear();
            repaint = true;
        } else if (code == FRAME_PART_MENU_BAR) {
            const int32_t item = menu_bar_item_at(Point(x, y));
            if (item >= 0) {
                if (menu_bar_popup_open() && menu_bar_hot >= 0 && item != menu_bar_hot) {
                    // Sliding along an open menu bar opens the menu under
                    // the mouse in place of the open one.
                    popup_menu_close();
                    menu_bar_hot_set(item);
                    command_post(11419, item);
                    repaint = true;
                } else if (item != menu_bar_hot) {
                    menu_bar_hot_set(item);
                    repaint = true;
                }
            } else if (!menu_bar_popup_open() && menu_bar_hot >= 0) {
                menu_bar_hot_clear();
                repaint = true;
            }
        }
    }
    if (hover_code != code) {
        hover_code = code;
        if (framework_frame && code >= FRAME_PART_CLOSE && code <= FRAME_PART_SHRINK &&
            setting_get_bool(SETTING_ID_BALLOON_HELP_CAPTIONS)) {
            const WindowRef self(this);
            caption_button_tip(*this, code);
            if (!self.alive())
                return true;
        }
        frame_redraw_post();
        return true;
    }
    if (repaint)
        frame_redraw_post();
    return true;
}

bool WindowBase::nc_hover_refresh()
{
    if (!hwnd || !pf_is_window_visible(hwnd))
        return false;
    if (is_minimized())
        return true;
    Point p;
    if (!cursor_in_window(*this, p))
        return false;
    return on_nc_mouse_move(p.x, p.y);
}

void WindowBase::press_cancel()
{
    pressed_code = 0;
    if (framework_frame)
        frame_redraw_post();
}

void WindowBase::arrow_press_cancel()
{
    pressed_arrow = 0;
    timer_stop(*this, TIMER_MENUBAR_SCROLL);
    frame_redraw_post();
}

void WindowBase::hover_clear()
{
    if (hover_code == 0)
        return;
    hover_code = 0;
    frame_redraw_post();
}

void WindowBase::on_nc_hover(int32_t) {}


// --- The cursor ---

int32_t WindowBase::cursor_for_point(int32_t x, int32_t y)
{
    PfRect r{};
    if (hwnd && pf_get_window_rect(hwnd, &r)) {
        x -= r.left;
        y -= r.top;
    }
    const int32_t code = hit_test(x, y);
    if (window_kind != WINDOW_KIND_MENU && code != FRAME_PART_MENU_BAR && menu_bar_hot >= 0 && !menu_bar_popup_open())
        menu_bar_hot_clear();
    if (hwnd && !pf_is_window_enabled(hwnd)) {
        cursor_show(CURSOR_ARROW);
        return 0;
    }
    if (code < FRAME_PART_CLIENT || code > FRAME_PART_RIGHT)
        return 1;
    if (code == FRAME_PART_CLIENT) {
        Point client(x - client_rect_in_window.left, y - client_rect_in_window.top);
        if (client_cursor_set(client))
            return 0;
        // The window's own cursor (the arrow unless it chose another).
        if (cursor != 0) {
            pf_set_cursor(pf_load_cursor(cursor));
            return 0;
        }
        return 1;
    }
    if (code == FRAME_PART_CAPTION) {
        const bool movable = framework_frame && !flag_test(WINDOW_FIXED_SIZE) && !flag_test(WINDOW_MAXIMIZED) &&
                             !popup_menu_is_open();
        cursor_show(movable ? CURSOR_SIZE_ALL : CURSOR_ARROW);
        return 0;
    }
    if (code == FRAME_PART_MENU_BAR) {
        cursor_show(menu_bar_item_at(Point(x, y)) >= 0 ? CURSOR_HAND : CURSOR_ARROW);
        return 0;
    }
    if (code == FRAME_PART_ICON || code == FRAME_PART_ENLARGE || code == FRAME_PART_SHRINK || is_arrow(code)) {
        cursor_show(CURSOR_HAND);
        return 0;
    }
    if (code == FRAME_PART_CLOSE || code == FRAME_PART_MAXIMIZE || code == FRAME_PART_MINIMIZE) {
        if (!framework_frame)
            return 2;
        bool offered = true;
        if (code == FRAME_PART_MAXIMIZE)
            offered = maximize_offered();
        else if (code == FRAME_PART_MINIMIZE)
            offered = minimize_offered();
        cursor_show(offered ? CURSOR_HAND : CURSOR_NOT_ALLOWED);
        return 0;
    }
    // Borders.
    if (flag_test(WINDOW_MAXIMIZED)) {
        cursor_show(CURSOR_ARROW);
        return 0;
    }
    if (!framework_frame)
        return 2;
    switch (code) {
    case FRAME_PART_TOP:
    case FRAME_PART_BOTTOM:
        cursor_show(CURSOR_SIZE_NS);
        break;
    case FRAME_PART_TOP_LEFT:
    case FRAME_PART_BOTTOM_RIGHT:
        cursor_show(CURSOR_SIZE_NWSE);
        break;
    case FRAME_PART_TOP_RIGHT:
    case FRAME_PART_BOTTOM_LEFT:
        cursor_show(CURSOR_SIZE_NESW);
        break;
    default:
        cursor_show(CURSOR_SIZE_WE);
        break;
    }
    return 0;
}

// --- The menu bar's scroll arrows ---

void WindowBase::menubar_scroll_left()
{
    menu_bar_scroll_by(-menu_bar_height());
    cursor_show(CURSOR_HAND);
    timer_start(*this, TIMER_MENUBAR_SCROLL, k_scroll_timer_ms);
}

void WindowBase::menubar_scroll_right()
{
    menu_bar_scroll_by(menu_bar_height());
    cursor_show(CURSOR_HAND);
    timer_start(*this, TIMER_MENUBAR_SCROLL, k_scroll_timer_ms);
}

void WindowBase::menubar_scroll_tick()
{
    if (menu_bar_scrollable && menu_bar && key_state_down(PF_VK_LBUTTON)) {
        if (ticks_difference64(tick_count(), menu_bar_scroll_tick) < k_scroll_repeat_ms)
            return;
        if (is_arrow(hover_code)) {
            menu_bar_scroll_by(hover_code == FRAME_PART_SCROLL_LEFT ? -menu_bar_height()
                                                                    : menu_bar_height());
            cursor_show(CURSOR_HAND);
            return;
        }
    }
    timer_stop(*this, TIMER_MENUBAR_SCROLL);
}

void WindowBase::mouse_leave_tick()
{
    // Tracked: hovered in the client area, or over the frame's parts.
    if (!mouse_tracked && !flag_test(WINDOW_HOVER)) {
        timer_stop(*this, TIMER_MOUSE_LEAVE);
        return;
    }
    // A window holding the capture takes every move wherever the pointer
    // is, so, as in Windows, it is not left until it lets the capture go.
    if (hwnd && pf_get_capture() == hwnd)
        return;
    PfPoint screen{};
    PfRect r{};
    const bool over = hwnd && pf_get_cursor_pos(&screen) && pf_get_window_rect(hwnd, &r) && screen.x >= r.left &&
                      screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
    if (over) {
        if (framework_frame && is_caption_button(hover_code) &&
            !point_in_button_area(*this, Point(screen.x - r.left, screen.y - r.top))) {
            hover_code = 0;
            frame_redraw_post();
        }
        return;
    }
    // A balloon still showing (a caption button's, say) is let go first;
    // the window is left on a later tick.
    if (balloon_help_owner())
        return;
    mouse_leave();
    timer_stop(*this, TIMER_MOUSE_LEAVE);
}

void WindowBase::mouse_leave()
{
    mouse_tracked = false;
    pressed_code = 0;
    pressed_arrow = 0;
    // The hover (frame and client), the menu bar's hot item, the balloon.
    on_mouse_leave();
}

} // namespace kx
