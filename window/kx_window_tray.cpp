// The window's icon in the notification area: a fixed icon handle or an
// animation whose frames also become the window's own icon, shown while
// the window is minimised there, and the defaults of the icon's mouse
// messages and of the taskbar's re-creation.
//
// The shell passes the icon's id back with each mouse message: the fixed
// icon is TRAY_ID_FIXED, the animated one TRAY_ID_ANIMATED. GUI thread
// only; the animation steps from the window's timer 11326.

#include "core/text/kx_codepage.h"
#include "draw/kx_gdi_objects.h"
#include "platform/win/pf_win_tray.h"
#include "system/config/kx_config.h"
#include "system/gdi/kx_tray.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

constexpr int k_tip_units = 127;
// How long a refused add waits (messages pumped, input dropped) before
// its one retry: the shell may be busy starting up.
constexpr uint32_t k_add_retry_wait_ms = 500;
// The timer never waits longer than this between looks at the frames.
constexpr int32_t k_step_longest_ms = 1000;
constexpr int k_chain_most = 4096;

const char16_t* tip_of(const String& tip) { return tip.length > 1 ? tip.data_w() : u""; }

} // namespace

bool WindowBase::tray_icon_add(uint32_t id, const HICON* icon, const char16_t* tip)
{
    if (!hwnd)
        return false;
    // An older icon or animation of the same id goes first.
    tray_animation_stop(id);
    if (!hwnd)
        return false;
    PfNotifyIconDataW data;
    data.hwnd = hwnd;
    data.id = id;
    data.callback_message = framework_tray_message();
    data.flags = PF_NIF_MESSAGE;
    if (icon && *icon) {
        data.flags |= PF_NIF_ICON;
        data.icon = *icon;
    }
    if (tip && tip[0]) {
        data.flags |= PF_NIF_TIP;
        for (int i = 0; i < k_tip_units && tip[i]; ++i)
            data.tip[i] = tip[i];
    }
    if (pf_shell_notify_icon_w(PF_NIM_ADD, &data))
        return true;
    const WindowRef self(this);
    messages_pump_no_input_for(k_add_retry_wait_ms);
    if (!self.get() || hwnd != data.hwnd)
        return false;
    return pf_shell_notify_icon_w(PF_NIM_ADD, &data);
}

void WindowBase::tray_icon_drop(uint32_t id)
{
    if (hwnd)
        (void)tray_icon_delete(hwnd, id);
    if (id == tray_icon_id)
        tray_icon_id = 0;
}

bool WindowBase::tray_icon_show()
{
    tray_icon_remove();
    const char16_t* tip = tip_of(tray_tip);
    if (tray_icon_handle) {
        const HICON handle = tray_icon_handle;
        if (tray_icon_add(TRAY_ID_FIXED, &handle, tip)) {
            tray_icon_id = TRAY_ID_FIXED;
            return true;
        }
        return false;
    }
    if (tray_animation && tray_animation_start(tray_animation, tip)) {
        tray_icon_id = TRAY_ID_ANIMATED;
        return true;
    }
    return false;
}

void WindowBase::tray_icon_remove()
{
    if (tray_icon_id == TRAY_ID_ANIMATED)
        tray_animation_stop(TRAY_ID_ANIMATED);
    else if (tray_icon_id == TRAY_ID_FIXED)
        tray_icon_drop(TRAY_ID_FIXED);
    tray_icon_id = 0;
}

bool WindowBase::tray_animation_start(IconAnimation* animation, const char16_t* tip)
{
    if (!hwnd || !animation || animation->frames.count < 1)
        return false;
    tray_animation_stop(TRAY_ID_ANIMATED);
    animation->frame = 0;
    const HICON first = animation->frames.at(0)->handle;
    if (!tray_icon_add(TRAY_ID_ANIMATED, &first, tip))
        return false;
    tray_animations.add(TrayAnimationEntry{TRAY_ID_ANIMATED, animation});
    // The timer ticks as often as the quickest frame of any animation
    // needs; each frame still waits its own interval (IconAnimation::due).
    int32_t interval = k_step_longest_ms;
    for (int i = 0; i < tray_animations.count; ++i) {
        const IconAnimation* a = tray_animations.at(i)->animation;
        if (!a)
            continue;
        for (int f = 0; f < a->frames.count; ++f)
            if (a->interval_get(f) < interval)
                interval = a->interval_get(f);
    }
    (void)timer_kill(TIMER_TRAY_ANIMATION);
    (void)timer_set(uint32_t(interval), TIMER_TRAY_ANIMATION);
    return true;
}

void WindowBase::tray_animation_step()
{
    if (tray_animations.count == 0) {
        (void)timer_kill(TIMER_TRAY_ANIMATION);
        tray_icon_remove();
        return;
    }
    const WindowRef self(this);
    for (int i = 0; i < tray_animations.count; ++i) {
        const TrayAnimationEntry entry = *tray_animations.at(i);
        IconAnimation* a = entry.animation;
        if (!a || !a->due())
            continue;
        ++a->frame;
        if (a->frame >= a->frames.count || a->frame < 0)
            a->frame = 0;
        const IconAnimationFrame* frame = a->frames.at(a->frame);
        (void)tray_icon_frame_set(entry.id, frame);
        if (frame->icon)
            icon_set(frame->icon);
        if (!self.get())
            return;
    }
}

void WindowBase::tray_animation_stop(uint32_t id)
{
    for (int i = 0; i < tray_animations.count; ++i)
        if (tray_animations.at(i)->id == id) {
            tray_animations.remove(i);
            break;
        }
    if (tray_animations.count == 0)
        (void)timer_kill(TIMER_TRAY_ANIMATION);
    tray_icon_drop(id);
}

bool WindowBase::tray_icon_frame_set(uint32_t id, const IconAnimationFrame* frame)
{
    return tray_icon_set_icon(hwnd, id, frame ? frame->handle : 0);
}

void WindowBase::tray_icon_handle_set(HICON handle)
{
    if (handle == tray_icon_handle)
        return;
    const bool reshow = hwnd && is_minimized() && tray_icon_id != 0;
    if (reshow)
        tray_icon_remove();
    tray_icon_handle = handle;
    tray_animation = nullptr;
    if (reshow)
        (void)tray_icon_show();
}

void WindowBase::tray_animation_set(IconAnimation* animation)
{
    if (animation == tray_animation)
        return;
    const bool reshow = hwnd && is_minimized() && tray_icon_id != 0;
    if (reshow)
        tray_icon_remove();
    tray_animation = animation;
    tray_icon_handle = 0;
    if (reshow && animation) {
        animation->frame = 0;
        animation->last_tick = tick_count();
        (void)tray_icon_show();
    }
}

void WindowBase::tray_tip_set(const char* text)
{
    if (!multibyte_to_wide(text, KX_ALL, tray_tip, CP_WINDOWS_1252))
        tray_tip.free();
    tray_tip_apply();
}

void WindowBase::tray_tip_apply()
{
    if (tray_icon_id != 0)
        (void)tray_icon_set_tip_w(hwnd, tray_icon_id, tip_of(tray_tip));
}

void WindowBase::tray_settings_copy(const WindowBase* from)
{
    if (!from)
        return;
    tray_on_minimize = from->tray_on_minimize;
    tray_animation = from->tray_animation;
    tray_icon_handle = from->tray_icon_handle;
}

bool WindowBase::tray_icon_present() { return tray_icon_handle != 0 || tray_animation != nullptr; }

// --- Defaults of the icon's messages ---

void WindowBase::on_tray_left_up(uint32_t)
{
    tray_icon_remove();
    minimized_set(false, 0x20);
}

void WindowBase::on_tray_right_up(uint32_t)
{
    if (modifier_key_down())
        return;
    const PfPoint at = mouse_position_get();
    if (!is_minimized() || tray_icon_id == 0)
        return;
    if (popup_menu_is_open()) {
        popup_menu_close();
        return;
    }
    // The menu belongs to the last window of the modal chain: the one
    // that takes the input.
    WindowBase* last = this;
    for (int steps = 0; steps < k_chain_most && is_valid(last->modal_child) && last->modal_child != this; ++steps)
        last = last->modal_child;
    last->window_menu_popup(true, at.x, at.y);
}

void WindowBase::on_taskbar_created()
{
    // The shell forgot every icon: the one shown comes back.
    if (tray_icon_id != 0)
        (void)tray_icon_show();
}

} // namespace kx
