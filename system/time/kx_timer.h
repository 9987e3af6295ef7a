#pragma once
// Window-less timers on the GUI thread's event loop (kx_timer_loop.h):
// TimerObject, an object called every 100 ms while it runs, and the 200 ms
// timer of the balloon-help manager.
//
// Two process-wide tables route the loop's calls: timer id to object and
// timer id to function. While a fatal error is being reported no timer
// calls anything. All of this belongs to the GUI thread and takes no lock.

#include <cstdint>

namespace kx {

struct dummy_TimerHandle;

class TimerObject {
public:
    dummy_TimerHandle* handle = nullptr; // the timer's id; null while stopped
    uint32_t interval = 0;               // milliseconds

    TimerObject() = default;
    TimerObject(const TimerObject&) = delete;
    TimerObject& operator=(const TimerObject&) = delete;
    // Stops a timer still running, so that no call reaches a destroyed
    // object.
    virtual ~TimerObject();

    // Called at every expiry with the tick of the dispatch.
    virtual void on_timer(uint32_t time) = 0;

    // Runs the timer at 100 ms; nothing when it already does. Without a
    // loop to serve it the timer stays stopped.
    void start();
    void stop();
};

// Starts the 200 ms balloon-help timer calling routine with the timer's id;
// returns the id, null when it could not be made. A timer already running
// is stopped first.
dummy_TimerHandle* balloon_timer_start(void (*routine)(dummy_TimerHandle*));
void balloon_timer_stop();

} // namespace kx
