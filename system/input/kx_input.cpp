/*
 * Reads keys, mouse buttons and pointer settings from the system and decides which cursor shows
 * while the program is busy. Pushes and pops count the waits, and a second counter suppresses the
 * wait cursor without losing that count. cursor_set remembers the ordinary cursor even during a
 * wait, so the last pop can bring it back. WaitCursor and BusyIndicator tie one push to one pop
 * through their active flag.
 */
#include "system/input/kx_input.h"

#include "core/runtime/kx_dynamic_library.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_metrics.h"

namespace kx {

namespace {

// The process-wide input state; the GUI thread's alone.
int32_t g_wait_count = 0;
int32_t g_wait_suppressed = 0;
HCURSOR g_last_cursor = 0; // 0: none set yet, the arrow

// The top bit means down at this moment; the other bits are masked off.
bool async_down(int32_t vk) { return (uint16_t(pf_get_async_key_state(vk)) & 0x8000) != 0; }

// The same top bit, read as the sign. GetKeyState follows the messages the thread has taken from
// its queue, so it can differ from async_down.
bool state_down(int32_t vk) { return pf_get_key_state(vk) < 0; }

bool wait_shown() { return g_wait_count > 0 && g_wait_suppressed == 0; }

} // namespace

bool key_down_async(int32_t vk) { return async_down(vk); }
bool alt_key_down() { return async_down(PF_VK_MENU); }
bool ctrl_key_down() { return async_down(PF_VK_CONTROL); }
bool shift_key_down() { return async_down(PF_VK_SHIFT); }
bool modifier_key_down() { return alt_key_down() || ctrl_key_down() || shift_key_down(); }

bool key_state_down(int32_t vk) { return state_down(vk); }
bool alt_key_state() { return state_down(PF_VK_MENU); }
bool ctrl_key_state() { return state_down(PF_VK_CONTROL); }
bool shift_key_state() { return state_down(PF_VK_SHIFT); }

// The low bit is the toggle state, not whether the key is held.
bool num_lock_on() { return (pf_get_key_state(PF_VK_NUMLOCK) & 1) != 0; }

PfPoint mouse_position_get()
{
    PfPoint p;
    (void)pf_get_cursor_pos(&p);
    return p;
}

bool mouse_button_down(int button)
{
    // The key state knows the physical buttons; the user may have made the
    // right one the primary.
    const bool swapped = pf_get_system_metrics(PF_SM_SWAPBUTTON) != 0;
    switch (button) {
    case 0: return async_down(swapped ? PF_VK_RBUTTON : PF_VK_LBUTTON);
    case 1: return async_down(swapped ? PF_VK_LBUTTON : PF_VK_RBUTTON);
    case 2: return async_down(PF_VK_MBUTTON);
    default: return false;
    }
}

bool mouse_primary_down() { return mouse_button_down(0); }
bool mouse_secondary_down() { return mouse_button_down(1); }

bool cursor_in_rect(const PfRect& rect)
{
    const PfPoint p = mouse_position_get();
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

uint32_t wheel_scroll_lines()
{
    uint32_t lines = 0;
    // Falls back to 3, the Windows default. A setting of one page per notch comes through as
    // 0xFFFFFFFF, so callers must not multiply by it blindly.
    return pf_system_parameters_info_a(PF_SPI_GETWHEELSCROLLLINES, 0, &lines, 0) ? lines : 3;
}

// 0 is off, 1 on with a type that is unknown or unreadable, 2 standard, 3 ClearType.
int font_smoothing_kind()
{
    int32_t on = 0;
    if (!pf_system_parameters_info_a(PF_SPI_GETFONTSMOOTHING, 0, &on, 0) || !on)
        return 0;
    uint32_t type = 0;
    if (!pf_system_parameters_info_a(PF_SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0))
        return 1;
    if (type == PF_FE_FONTSMOOTHINGSTANDARD)
        return 2;
    return type == PF_FE_FONTSMOOTHINGCLEARTYPE ? 3 : 1;
}

HCURSOR cursor_load_system(uint32_t id) { return pf_load_cursor(id); }

HCURSOR cursor_set_handle(HCURSOR cursor) { return pf_set_cursor(cursor); }

// Null means show again what applies now: the wait cursor, or else the remembered one.
void cursor_set(HCURSOR cursor)
{
    if (cursor)
        g_last_cursor = cursor;
    if (wait_shown())
        cursor_set_handle(cursor_load_system(PF_IDC_WAIT));
    else
        cursor_set_handle(g_last_cursor ? g_last_cursor : cursor_load_system(PF_IDC_ARROW));
}

void cursor_reset_default() { g_last_cursor = cursor_load_system(PF_IDC_ARROW); }

bool block_input(bool on)
{
    using BlockInputFn = int32_t (*)(int32_t);
    BlockInputFn fn = nullptr;
    if (!proc_address_get(user32_module(), "BlockInput", &fn) || !fn) {
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    return fn(on ? 1 : 0) != 0;
}

bool dwm_flush()
{
    // Without a compositor library there is nothing to wait for.
    static ModuleHandle dwm = library_load("dwmapi.dll", library_from_system_folder);
    using DwmFlushFn = int32_t (*)();
    DwmFlushFn fn = nullptr;
    // The library is loaded once, and a failed load stays failed for the run.
    if (!dwm || !proc_address_get(dwm, "DwmFlush", &fn) || !fn) {
        pf_last_error_set(PF_ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    return fn() >= 0;
}

void wait_cursor_push()
{
    ++g_wait_count;
    if (g_wait_suppressed == 0)
        cursor_set_handle(cursor_load_system(PF_IDC_WAIT));
}

void wait_cursor_pop()
{
    if (g_wait_count <= 0)
        return;
    // After two pushes the first pop changes nothing; the second reaches 0 and restores the
    // cursor.
    if (--g_wait_count == 0)
        cursor_set(0);
}

bool wait_cursor_active() { return g_wait_count > 0; }
int32_t wait_cursor_count() { return g_wait_count; }

void wait_cursor_suppress_begin()
{
    if (++g_wait_suppressed == 1)
        cursor_set(0);
}

// Must pair with a begin, since wait_shown needs exactly 0. Nothing is redrawn here; a pending
// wait shows at the next cursor_set or push.
void wait_cursor_suppress_end() { --g_wait_suppressed; }

bool wait_cursor_suppressed() { return g_wait_suppressed > 0; }

void WaitCursor::begin()
{
    if (active)
        return;
    wait_cursor_push();
    active = 1;
}

void WaitCursor::end()
{
    if (!active)
        return;
    wait_cursor_pop();
    active = 0;
}

// no_cursor must keep its value until end, or the push and pop no longer match.
void BusyIndicator::begin()
{
    if (active)
        return;
    if (!no_cursor)
        wait_cursor_push();
    active = 1;
}

void BusyIndicator::end()
{
    if (!active)
        return;
    if (!no_cursor)
        wait_cursor_pop();
    active = 0;
}

} // namespace kx
