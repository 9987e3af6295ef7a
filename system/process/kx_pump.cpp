#include "system/process/kx_pump.h"

#include "platform/win/pf_win.h"
#include "system/os/kx_os_version.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<bool> g_quitting{false};

// The framework registers them at its start; the same names give the same
// numbers here.
uint32_t key_up_message()
{
    static const uint32_t id = pf_register_window_message_a("Korvex KeyUp");
    return id;
}

uint32_t key_down_message()
{
    static const uint32_t id = pf_register_window_message_a("Korvex KeyDown");
    return id;
}

bool is_input(uint32_t message)
{
    return (message >= PF_WM_KEYFIRST && message <= PF_WM_KEYLAST) ||
           (message >= PF_WM_MOUSEFIRST && message <= PF_WM_MOUSELAST) ||
           (message >= PF_WM_NCMOUSEMOVE && message <= PF_WM_NCXBUTTONDBLCLK) ||
           (message != 0 && (message == key_up_message() || message == key_down_message()));
}

// A key press repeated while the key is held: the key went down before.
bool is_repeat(const PfMsg& m)
{
    return (m.message == PF_WM_KEYDOWN || m.message == PF_WM_SYSKEYDOWN) && (uint32_t(m.lparam) & (1u << 30)) != 0;
}

// Input made before the tick is dropped (with drop_input); with keep_later,
// input made at or after it is dispatched, except the repeats of a key held
// from before (the key that opened a window does not act in it).
bool dispatch(bool drop_input, bool keep_later = false, uint32_t tick = 0)
{
    PfMsg m;
    if (!pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
        return false;
    // A quit met in a nested pump belongs to the thread's own loop: put
    // it back for that loop and stop here.
    if (m.message == PF_WM_QUIT) {
        pf_post_quit_message(int32_t(m.wparam));
        return false;
    }
    if (drop_input && is_input(m.message) && !(keep_later && int32_t(m.time - tick) >= 0 && !is_repeat(m)))
        return true;
    pf_translate_message(&m);
    pf_dispatch_message(&m);
    return true;
}

int pump(bool drop_input)
{
    int n = 0;
    while (n < 100 && !g_quitting.load() && dispatch(drop_input))
        ++n;
    return n;
}

int pump_for(uint32_t ms, bool drop_input)
{
    if (ms == 0)
        return pump(drop_input);
    const uint32_t start = tick_count();
    uint32_t pause = 25;
    int total = 0;
    while (ticks_since(start) < ms) {
        const int n = pump(drop_input);
        total += n;
        if (n > 0) {
            pause = 25;
        } else {
            sleep_ms(pause);
            if (pause < 100)
                pause = pause + 2 > 100 ? 100 : pause + 2;
        }
    }
    return total;
}

// Removes every pending message of a range; the count.
int discard(uint32_t first, uint32_t last)
{
    int n = 0;
    PfMsg m;
    while (pf_peek_message(&m, 0, first, last, PF_PM_REMOVE))
        ++n;
    return n;
}

} // namespace

bool message_dispatch_one() { return dispatch(false); }

bool message_dispatch_one_no_input() { return dispatch(true); }

int messages_pump() { return pump(false); }

int messages_pump_no_input() { return pump(true); }

int messages_pump_no_input_before(uint32_t tick) { return messages_pump_no_input_before(tick, 0); }

// window 0: no window to watch, the pump runs until the queue is empty.
int messages_pump_no_input_before(uint32_t tick, HWND window)
{
    int n = 0;
    while (n < 100 && !g_quitting.load() && (window == 0 || pf_is_window(window)) && dispatch(true, true, tick))
        ++n;
    return n;
}

int messages_pump_for(uint32_t ms) { return pump_for(ms, false); }

int messages_pump_no_input_for(uint32_t ms) { return pump_for(ms, true); }

int key_messages_discard()
{
    int n = discard(PF_WM_KEYFIRST, PF_WM_KEYLAST);
    if (key_up_message())
        n += discard(key_up_message(), key_up_message());
    if (key_down_message())
        n += discard(key_down_message(), key_down_message());
    return n;
}

int mouse_messages_discard()
{
    return discard(PF_WM_MOUSEFIRST, PF_WM_MOUSELAST) + discard(PF_WM_NCMOUSEMOVE, PF_WM_NCMBUTTONDBLCLK);
}

int input_messages_discard() { return key_messages_discard() + mouse_messages_discard(); }

bool quit_requested() { return g_quitting.load(); }

void quit_request() { g_quitting.store(true); }

void quit_request_clear() { g_quitting.store(false); }

bool post_message(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    return window && pf_post_message_a(window, message, wparam, lparam);
}

LRESULT message_send(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    return window ? pf_send_message_a(window, message, wparam, lparam) : 0;
}

bool command_post(HWND window, uint32_t id) { return post_message(window, PF_WM_COMMAND, id, 0); }

bool broadcast_message_post(uint32_t message, WPARAM wparam, LPARAM lparam)
{
    return pf_post_message_a(PF_HWND_BROADCAST, message, wparam, lparam);
}

uint32_t window_message_register(const char* name) { return pf_register_window_message_a(name); }

bool string_message_send_timeout(HWND window, uint16_t atom, uintptr_t* reply)
{
    if (!window)
        return false;
    static const uint32_t message = pf_register_window_message_a("Korvex String Message W");
    // Windows before 6.0 lacks SMTO_ERRORONEXIT.
    const uint32_t flags = os_version_info().major >= 6 ? PF_SMTO_ERRORONEXIT : PF_SMTO_NORMAL;
    uintptr_t result = 0;
    if (!pf_send_message_timeout_a(window, message, 16026, LPARAM(atom), flags, 2500, &result))
        return false;
    if (reply)
        *reply = result;
    return true;
}

} // namespace kx
