#include "system/time/kx_timer_loop.h"

#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<TimerLoop*> g_loop{nullptr};

// Windows' bounds for a timer's period (USER_TIMER_MINIMUM and
// USER_TIMER_MAXIMUM). The upper one also keeps every due tick within the
// 24.8 days that the wrap-safe comparison reads correctly.
constexpr uint32_t k_interval_min = 10;
constexpr uint32_t k_interval_max = 0x7FFFFFFF;

uint32_t interval_clamped(uint32_t interval)
{
    return interval < k_interval_min ? k_interval_min : interval > k_interval_max ? k_interval_max : interval;
}

dummy_TimerHandle* as_handle(uintptr_t id) { return reinterpret_cast<dummy_TimerHandle*>(id); }

} // namespace

TimerLoop* timer_loop_set(TimerLoop* loop) { return g_loop.exchange(loop); }

TimerLoop* timer_loop_get() { return g_loop.load(); }

// --- TimerSchedule ---

int TimerSchedule::find(uintptr_t id) const
{
    for (int i = 0; i < timers_.count; ++i)
        if (timers_.get(i)->id == id)
            return i;
    return -1;
}

dummy_TimerHandle* TimerSchedule::add(uint32_t interval, TimerProc proc, uint32_t now)
{
    if (!proc)
        return nullptr;
    // Ids are not reused while the counter lasts; past its end, the next
    // one that no live timer holds.
    uintptr_t id = last_id_;
    do {
        ++id;
        if (id == last_id_)
            return nullptr;
    } while (id == 0 || find(id) >= 0);
    last_id_ = id;
    const uint32_t period = interval_clamped(interval);
    timers_.add(Timer{id, period, now + period, proc});
    return as_handle(id);
}

bool TimerSchedule::remove(dummy_TimerHandle* id)
{
    const int i = find(reinterpret_cast<uintptr_t>(id));
    return i >= 0 && timers_.remove(i);
}

uint32_t TimerSchedule::wait_ms(uint32_t now) const
{
    uint32_t wait = 0xFFFFFFFF;
    for (int i = 0; i < timers_.count; ++i) {
        const uint32_t due = timers_.get(i)->due;
        if (tick_reached(now, due))
            return 0;
        const uint32_t d = ticks_between(now, due);
        if (d < wait)
            wait = d;
    }
    return wait;
}

int TimerSchedule::dispatch_due(uint32_t now)
{
    // The due timers are noted first: the procedures may change the list.
    Vector<uintptr_t> due;
    for (int i = 0; i < timers_.count; ++i) {
        const Timer* t = timers_.get(i);
        if (tick_reached(now, t->due))
            due.add(t->id);
    }
    int calls = 0;
    for (int k = 0; k < due.count; ++k) {
        const uintptr_t id = *due.get(k);
        const int i = find(id);
        if (i < 0)
            continue; // killed by an earlier procedure of this dispatch
        Timer* t = timers_.get(i);
        t->due = now + t->interval;
        const TimerProc proc = t->proc;
        proc(as_handle(id), now);
        ++calls;
    }
    return calls;
}

// --- HeadlessTimerLoop ---

dummy_TimerHandle* HeadlessTimerLoop::timer_post(uint32_t interval, TimerProc proc)
{
    return schedule_.add(interval, proc, tick_count());
}

bool HeadlessTimerLoop::timer_kill(dummy_TimerHandle* id) { return schedule_.remove(id); }

int HeadlessTimerLoop::run_for(uint32_t ms)
{
    quitting_ = false;
    const uint32_t start = tick_count();
    int calls = 0;
    for (;;) {
        calls += schedule_.dispatch_due(tick_count());
        if (quitting_)
            break;
        const uint32_t now = tick_count();
        const uint32_t elapsed = ticks_between(start, now);
        if (elapsed >= ms)
            break;
        const uint32_t left = ms - elapsed;
        const uint32_t wait = schedule_.wait_ms(now);
        if (wait > 0)
            sleep_ms(wait < left ? wait : left);
    }
    quitting_ = false;
    return calls;
}

} // namespace kx
