#include "window/kx_message_loop.h"

#include "platform/runtime/pf_fatal.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_config.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_duration.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <cstdio>

namespace kx {

namespace {

int g_depth = 0;
bool g_first_loop_done = false;
IdleSleepFn g_idle_sleep = nullptr;

struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The quit reached this loop: a loop inside another passes it outwards.
int quit_taken(WPARAM code)
{
    if (g_depth > 1)
        pf_post_quit_message(int32_t(code));
    return int(code);
}

constexpr int k_render_repaints = 100;

// A held key's repeats act only where its press did: the key that opened
// a window (a menu's Enter, a shortcut) and is still held does not press
// the new window's default button as the server repeats it. A repeat is a
// press with the previous-state bit, which for keys from the display is
// the server's own word on it, so a fresh press is never taken for one,
// however late the key state learns of the release before it.
class HeldKeys {
public:
    // True for a repeat of a key whose press was taken before the loop
    // started, which is dropped.
    bool drops(const PfMsg& m) const
    {
        if (m.message != PF_WM_KEYDOWN && m.message != PF_WM_SYSKEYDOWN)
            return false;
        const bool repeat = (uint32_t(m.lparam) & (1u << 30)) != 0;
        return repeat && pf_key_press_taken_at(uint32_t(m.wparam)) <= start_;
    }

private:
    uint64_t start_ = pf_key_presses_taken();
};

} // namespace

int message_loop_depth() { return g_depth; }

IdleSleepFn idle_sleep_set(IdleSleepFn fn)
{
    const IdleSleepFn previous = g_idle_sleep;
    g_idle_sleep = fn;
    return previous;
}

void idle_sleep(uint32_t ms)
{
    if (g_idle_sleep)
        g_idle_sleep(ms);
    else
        pf_sleep_ms(ms);
}

int WindowBase::run()
{
    if (!hwnd)
        return 0;
    // Counted from here: what the first pump dispatches may run a loop of
    // its own, which is then nested in this one.
    const DepthGuard depth;
    const HeldKeys held;
    if (!g_first_loop_done) {
        g_first_loop_done = true;
        messages_pump();
        startup_time_record();
    }
    // A fade-in that runs finishes before the window's first message.
    if (is_valid(this) && fade_mode != 0)
        fade_wait();
    const uint32_t end_idle = framework_end_idle_message();
    // A window whose loop started may be destroyed by any message it
    // dispatches: every round asks the registry first.
    bool polling = !fatal_in_progress();
    for (;;) {
        if (!is_valid(this) || !hwnd || quit_requested() || flag_test(WINDOW_CLOSING))
            return 0;
        PfMsg m;
        if (polling) {
            if (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
                if (m.message == PF_WM_QUIT)
                    return quit_taken(m.wparam);
                if (held.drops(m))
                    continue;
                pf_translate_message(&m);
                pf_dispatch_message(&m);
                if (fatal_in_progress())
                    polling = false;
                continue;
            }
            if (on_idle() && !fatal_in_progress())
                continue;
            polling = false;
            continue;
        }
        const int32_t r = pf_get_message(&m, 0, 0, 0);
        if (r == 0)
            return quit_taken(m.wparam);
        if (r < 0)
            return int(m.wparam);
        if (end_idle != 0 && m.message == end_idle) {
            polling = !fatal_in_progress();
            continue;
        }
        if (held.drops(m))
            continue;
        pf_translate_message(&m);
        pf_dispatch_message(&m);
    }
}

bool WindowBase::command_post(uint32_t id, LPARAM lparam)
{
    return hwnd && pf_post_message(hwnd, PF_WM_COMMAND, id, lparam);
}

void WindowBase::command_send(uint32_t id)
{
    if (hwnd)
        pf_send_message(hwnd, PF_WM_COMMAND, id, 0);
}

void WindowBase::owner_command_post(uint32_t id)
{
    if (parent && is_valid(parent))
        parent->command_post(id);
}

void WindowBase::broadcast_post(WPARAM code, LPARAM value)
{
    const uint32_t message = framework_broadcast_message();
    if (hwnd && message)
        pf_post_message(hwnd, message, code, value);
}

void WindowBase::children_broadcast_post(WPARAM code, LPARAM value)
{
    for (int i = 0; i < children.count; ++i) {
        WindowBase* const* slot = children.get(i);
        WindowBase* child = slot ? *slot : nullptr;
        if (is_valid(child))
            child->broadcast_post(code, value);
    }
}

String render_speed_text(uint32_t t)
{
    String duration;
    duration_text(duration, int64_t(t));
    const uint32_t divisor = t < 1 ? 1 : t;
    return String::from_format("Time to render window %d times: %s\r\n\r\nFrame rate: %.1f", k_render_repaints,
                               duration.data ? duration.data : "", k_render_repaints * 1000.0 / double(divisor));
}

void WindowBase::render_speed_show()
{
    if (!hwnd)
        return;
    const WindowRef self(this);
    pf_invalidate_rect(hwnd, nullptr, false);
    if (flag_test(WINDOW_CARET))
        pf_hide_caret(hwnd);
    messages_pump_no_input_for(50);
    if (!self.get() || !hwnd)
        return;
    const uint32_t start = tick_count();
    for (int i = 0; i < k_render_repaints && hwnd; ++i) {
        pf_invalidate_rect(hwnd, nullptr, false);
        pf_update_window(hwnd);
        if (!self.get())
            return;
    }
    const String text = render_speed_text(ticks_since(start));
    message_box("Render Speed", text.data ? text.data : "", 0, nullptr);
}

} // namespace kx
