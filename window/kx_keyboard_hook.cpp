// The interface hot keys and Windows+Down, taken on their way to the
// focused window (see kx_keyboard_hook.h).

#include "window/kx_keyboard_hook.h"

#include "controls/base/kx_control.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

constexpr uint32_t k_vk_delete = 0x2E;
constexpr uint32_t k_vk_down = 0x28;
constexpr uint32_t k_vk_f1 = 0x70;
constexpr uint32_t k_vk_f12 = 0x7B;
// Bit 31 of the key data: the key is being released.
constexpr uint32_t k_key_released = 0x80000000u;

HHOOK g_hook = 0;
uint32_t g_last_win_down = 0;

bool windows_key_held()
{
    return (pf_get_key_state(PF_VK_LWIN) & 0x8000) != 0 || (pf_get_key_state(PF_VK_RWIN) & 0x8000) != 0;
}

// A window that may still be acted on: alive, with a native window that is
// not being closed and still exists.
bool usable(WindowBase* w)
{
    return WindowBase::is_valid(w) && w->hwnd && !w->closing() && pf_is_window(w->hwnd);
}

// Windows+Down: taken whatever happens; acts on a usable main window at
// most once per gap.
void win_down()
{
    WindowBase* main = main_window_get();
    if (!usable(main))
        return;
    const uint32_t now = tick_count();
    if (g_last_win_down != 0 && ticks_since(g_last_win_down) <= HOOK_WIN_DOWN_GAP_MS)
        return;
    // 0 means "none yet": a tick of 0 is taken as 1.
    g_last_win_down = now ? now : 1;
    main->command_post(main->is_maximized() ? HOOK_COMMAND_RESTORE : HOOK_COMMAND_MINIMIZE);
}

// The framework window of the focus window or of the first of its parents
// that has one.
WindowBase* focus_window_find()
{
    for (HWND h = pf_get_focus(); h; h = pf_get_parent(h)) {
        if (WindowBase* w = window_from_handle(h))
            return w;
    }
    return nullptr;
}

// F1 to F12 and Delete: true when posted to the topmost modal window.
bool hot_key_post(uint32_t vk, LPARAM key_data)
{
    WindowBase* w = focus_window_find();
    if (!w || !w->hot_keys_wanted() || !usable(w))
        return false;
    Control* focused = w->focused_control_get();
    if (!focused || !Control::is_valid(focused) || !focused->hot_key_accepts(vk))
        return false;
    WindowBase* top = w->modal_topmost_get();
    if (!usable(top))
        return false;
    // A message box or another popup over it takes its keys the usual way.
    if (pf_get_last_active_popup(top->hwnd) != top->hwnd)
        return false;
    const bool released = (uint32_t(key_data) & k_key_released) != 0;
    const uint32_t message = released ? framework_key_up_message() : framework_key_down_message();
    if (!message)
        return false;
    return pf_post_message(top->hwnd, message, WPARAM(vk), key_data);
}

} // namespace

LRESULT keyboard_hook_proc(int32_t code, WPARAM vk, LPARAM key_data)
{
    if (code != PF_HC_ACTION || input_suspended())
        return pf_call_next_hook_ex(g_hook, code, vk, key_data);
    const uint32_t key = uint32_t(vk);
    if (key == k_vk_down) {
        if (!windows_key_held())
            return pf_call_next_hook_ex(g_hook, code, vk, key_data);
        win_down();
        return 1;
    }
    if ((key >= k_vk_f1 && key <= k_vk_f12) || key == k_vk_delete) {
        if (hot_key_post(key, key_data))
            return 1;
    }
    return pf_call_next_hook_ex(g_hook, code, vk, key_data);
}

bool keyboard_hook_install()
{
    if (g_hook)
        return true;
    if (!framework_key_up_message() || !framework_key_down_message())
        return false;
    g_hook = pf_set_windows_hook_ex_a(PF_WH_KEYBOARD, keyboard_hook_proc, 0, pf_current_thread_id());
    return g_hook != 0;
}

void keyboard_hook_remove()
{
    if (!g_hook)
        return;
    (void)pf_unhook_windows_hook_ex(g_hook); // a hook already gone is gone
    g_hook = 0;
}

HHOOK keyboard_hook_handle() { return g_hook; }

uint32_t keyboard_hook_last_win_down() { return g_last_win_down; }

void keyboard_hook_last_win_down_set(uint32_t tick) { g_last_win_down = tick; }

} // namespace kx
