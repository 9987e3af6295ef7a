#pragma once
// The event loop that serves thread timers.
//
// A thread timer (Windows' SetTimer without a window) calls its procedure
// periodically on the thread that made it, from that thread's event loop,
// whenever the loop finds it due. This file gives the loop's side:
//
// - TimerLoop, the interface through which timers are made and killed. The
//   window system's message loop implements it and installs itself with
//   timer_loop_set; until then nothing serves timers and none can be made.
// - TimerSchedule, the bookkeeping any such loop needs: the live timers,
//   how long the loop may sleep before the next one is due, and the
//   dispatch of those that are due. A loop computes its wait (poll time-out)
//   from timers_wait_ms and calls dispatch_due when it wakes, so no loop
//   ever polls for timers.
// - HeadlessTimerLoop, a loop of our own without windows: it sleeps until
//   the next timer is due and dispatches it. It serves tests and headless
//   runs until the window system exists.
//
// Timers belong to one thread (the GUI thread): none of this takes a lock.
// Ticks are the wrapping millisecond counter (tick_count); due ticks are
// compared wrap-safe.

#include "core/containers/kx_vector.h"

#include <cstdint>

namespace kx {

// A timer's id, as the system hands it out: never dereferenced, distinct
// among live timers, never null for a live one.
struct dummy_TimerHandle;

// Called at each expiry with the timer's id and the tick of the dispatch.
using TimerProc = void (*)(dummy_TimerHandle* id, uint32_t tick);

class TimerLoop {
public:
    virtual ~TimerLoop() = default;
    // A periodic timer of interval ms (0 is taken as 1) calling proc; its
    // id, or null when it could not be made.
    virtual dummy_TimerHandle* timer_post(uint32_t interval, TimerProc proc) = 0;
    // Stops a timer: it is not called again, not even by a dispatch under
    // way. False when the id names no live timer.
    virtual bool timer_kill(dummy_TimerHandle* id) = 0;
};

// Installs the loop that serves timers (null: none); returns the previous.
TimerLoop* timer_loop_set(TimerLoop* loop);
TimerLoop* timer_loop_get();

class TimerSchedule {
public:
    // Adds a timer first due interval ms after now; its id, or null when
    // the ids ran out.
    dummy_TimerHandle* add(uint32_t interval, TimerProc proc, uint32_t now);
    bool remove(dummy_TimerHandle* id);
    bool empty() const { return timers_.count == 0; }

    // Milliseconds from now until the earliest timer is due: 0 when one is
    // due already, 0xFFFFFFFF when there is none.
    uint32_t wait_ms(uint32_t now) const;
    // Calls every timer that is due at now, once each, in the order they
    // were made, and schedules its next expiry interval ms after now (a
    // loop that fell behind does not catch up with a burst, as Windows'
    // timers do not). A procedure may make and kill timers: one killed
    // during the dispatch is not called any more, one made during it waits
    // for its first interval. Returns how many were called.
    int dispatch_due(uint32_t now);

private:
    struct Timer {
        uintptr_t id;
        uint32_t interval;
        uint32_t due;
        TimerProc proc;
    };
    int find(uintptr_t id) const;

    Vector<Timer> timers_;
    uintptr_t last_id_ = 0;
};

class HeadlessTimerLoop : public TimerLoop {
public:
    dummy_TimerHandle* timer_post(uint32_t interval, TimerProc proc) override;
    bool timer_kill(dummy_TimerHandle* id) override;

    // Serves the timers for ms milliseconds, sleeping between expiries, or
    // until quit is called from a timer; returns how many calls it made.
    int run_for(uint32_t ms);
    // Ends run_for after the dispatch under way.
    void quit() { quitting_ = true; }

private:
    TimerSchedule schedule_;
    bool quitting_ = false;
};

} // namespace kx
