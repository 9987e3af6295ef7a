#pragma once
// The timer loop of the window system: thread timers (kx_timer_loop.h) made
// as the window layer's thread timers (SetTimer without a window), so they
// fire as WM_TIMER in the GUI thread's message loop, whichever loop pumps
// it: GetMessage and DispatchMessage in a window's loop, or a nested pump.
//
// The program installs one at start-up in place of the headless loop:
//   static WindowTimerLoop loop;
//   timer_loop_set(&loop);
// Timers belong to the thread that makes them, as on Windows; the loop's
// table of procedures is shared by all threads and locked.

#include "system/time/kx_timer_loop.h"

namespace kx {

class WindowTimerLoop : public TimerLoop {
public:
    dummy_TimerHandle* timer_post(uint32_t interval, TimerProc proc) override;
    bool timer_kill(dummy_TimerHandle* id) override;
};

} // namespace kx
