/*
 * Takes one message at a time from the calling thread's queue, dispatching or discarding it, and
 * registers that step as the nested pumps' hook.
 */
#include "system/process/kx_window_pump.h"

#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"

namespace kx {

namespace {

bool is_input(uint32_t message)
{
    // Registered once: the same numbers the framework registers.
    static const uint32_t key_up = pf_register_window_message_a("Korvex KeyUp");
    // A failed registration gives 0, which is also WM_NULL, so the zero tests below keep null
    // messages from counting as input.
    static const uint32_t key_down = pf_register_window_message_a("Korvex KeyDown");
    return (message >= PF_WM_KEYFIRST && message <= PF_WM_KEYLAST) ||
           (message >= PF_WM_MOUSEFIRST && message <= PF_WM_MOUSELAST) ||
           (message >= PF_WM_NCMOUSEMOVE && message <= PF_WM_NCXBUTTONDBLCLK) || (key_up != 0 && message == key_up) ||
           (key_down != 0 && message == key_down);
}

} // namespace

bool window_message_dispatch(bool drop_input)
{
    PfMsg m;
    if (!pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        return false;
    // A dropped message still answers true, since false means the queue was empty.
    if (drop_input && is_input(m.message))
        return true;
    pf_translate_message(&m);
    pf_dispatch_message(&m);
    return true;
}

void window_pump_install() { message_dispatch_hook_set(window_message_dispatch); }

} // namespace kx
