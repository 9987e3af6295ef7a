// Timers: kept in the queue of the thread that made them and turned into
// WM_TIMER by GetMessage and PeekMessage when nothing else is waiting. A
// due timer gives one WM_TIMER and its next expiry counts from then, so a
// thread that falls behind sees one message per timer, not a burst, as on
// Windows. Ticks come from pf_tick_count, which tests may replace.

#include <algorithm>
#include <atomic>

#include "platform/runtime/pf_error.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {
namespace {

bool reached(uint32_t now, uint32_t due) { return int32_t(now - due) >= 0; }

// Thread timers' ids, process-wide so that no two threads share one.
std::atomic<uintptr_t> g_next_thread_timer{0};

}  // namespace

bool Filter::hwnd_ok(HWND h) const {
    if (any) return true;
    if (thread_only) return h == 0;
    return std::find(family.begin(), family.end(), h) != family.end();
}

bool Filter::message_ok(uint32_t m) const {
    if (min == 0 && max == 0) return true;
    if (min <= max) return m >= min && m <= max;
    return m >= min || m <= max;
}

bool timer_take_locked(Queue& q, const Filter& f, bool remove, PfMsg* msg) {
    uint32_t now = pf_tick_count();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (!f.message_ok(t.message) || !f.hwnd_ok(t.hwnd) || !reached(now, t.due)) continue;
        if (!best || int32_t(t.due - best->due) < 0) best = &t;
    }
    if (!best) return false;
    *msg = PfMsg{best->hwnd, best->message, best->id, LPARAM(best->proc), now, cursor_pos()};
    if (remove) best->due = now + best->interval;
    return true;
}

uint32_t timer_wait_locked(const Queue& q, const Filter& f) {
    uint32_t now = pf_tick_count();
    uint32_t wait = 0xFFFFFFFFu;
    for (const Timer& t : q.timers) {
        if (!f.message_ok(t.message) || !f.hwnd_ok(t.hwnd)) continue;
        if (reached(now, t.due)) return 0;
        wait = std::min(wait, t.due - now);
    }
    return wait;
}

bool timer_proc_valid(Queue& q, HWND hwnd, uintptr_t id, TIMERPROC proc) {
    std::lock_guard<std::mutex> guard(q.lock);
    for (const Timer& t : q.timers)
        if (t.hwnd == hwnd && t.id == id && t.proc == proc) return true;
    return false;
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

uintptr_t pf_set_timer(HWND hwnd, uintptr_t id, uint32_t elapse_ms, TIMERPROC proc) {
    std::shared_ptr<Queue> q = current_queue();
    if (hwnd) {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        if (w->thread != q->thread) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    uint32_t interval = std::clamp(elapse_ms, PF_USER_TIMER_MINIMUM, PF_USER_TIMER_MAXIMUM);
    uint32_t now = pf_tick_count();
    std::lock_guard<std::mutex> guard(q->lock);
    auto find = [&](HWND h, uintptr_t i) {
        return std::find_if(q->timers.begin(), q->timers.end(),
                            [&](const Timer& t) { return t.hwnd == h && t.id == i && t.message == PF_WM_TIMER; });
    };
    if (hwnd || id) {
        auto it = find(hwnd, id);
        if (it != q->timers.end()) {
            // The same timer again: it starts over with the new period.
            it->interval = interval;
            it->due = now + interval;
            it->proc = proc;
            return hwnd ? (id ? id : 1) : id;
        }
    }
    if (!hwnd) {
        do {
            id = ++g_next_thread_timer;
        } while (id == 0 || find(0, id) != q->timers.end());
    }
    q->timers.push_back(Timer{hwnd, id, interval, now + interval, proc});
    queue_changed_locked(*q, 0);
    return hwnd ? (id ? id : 1) : id;
}

bool pf_kill_timer(HWND hwnd, uintptr_t id) {
    std::shared_ptr<Queue> q;
    if (hwnd) {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return false;
        q = w->queue;
    } else {
        q = current_queue();
    }
    std::lock_guard<std::mutex> guard(q->lock);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.message == PF_WM_TIMER; });
    if (it == q->timers.end()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    q->timers.erase(it);
    return true;
}

uint32_t pf_timer_interval_get(HWND hwnd, uintptr_t id) {
    std::shared_ptr<Queue> q;
    if (hwnd) {
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        q = w->queue;
    } else {
        q = current_queue();
    }
    std::lock_guard<std::mutex> guard(q->lock);
    for (const Timer& t : q->timers)
        if (t.hwnd == hwnd && t.id == id && t.message == PF_WM_TIMER) return t.interval;
    return 0;
}

}  // namespace kx
