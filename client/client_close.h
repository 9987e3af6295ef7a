#pragma once
// Closing the client: client_close, which the main window's close request
// asks, and workers_stop.
//
// Two ways in: client_close, the one the user asks for, and
// client_close_unasked, the session's end. Either runs the steps below
// once: a second request while they run is refused.
//
// The close is refused while the client is already closing; it is put off
// (job 11140 on the UI queue, which the main timer turns into the window's
// close command, so the close is tried again) while a compose window agrees
// to close, while other windows of the program are asked to close, and
// while a "Receive Error" window is open. Otherwise it stops the workers,
// saves the global settings, removes the "Temporary Files" folder and the
// files kept for deletion at exit, and releases the single-instance lock,
// under a "Closing" busy window whose every step stays visible for a
// minimum time.
//
// No thread is ever killed: a worker that has not ended 30,000 ms after its
// quit job is abandoned and left to end on its own. The mailbox list, which
// such a worker may still reach, is kept until the process exits.
//
// GUI thread only.

#include "core/threads/kx_job_queue.h"
#include "core/threads/kx_thread.h"

#include <atomic>
#include <cstdint>

namespace ostrel {

inline constexpr uint32_t JOB_CLOSE_AGAIN = 11140;
inline constexpr uint32_t WORKER_STOP_LIMIT_MS = 30000;
// The minimum time each closing step stays visible.
inline constexpr uint32_t CLOSE_STEP_MS[4] = {350, 350, 300, 200};

// One mail worker as the start-up made it.
struct ClientWorker {
    kx::ThreadHandle thread = nullptr;
    std::atomic<bool>* running = nullptr; // the worker's own "procedure runs" flag
    kx::JobQueue* queue = nullptr;
    bool abandoned = false;               // given up on by the closing
};
inline constexpr int CLIENT_WORKER_COUNT = 3;
// The receive, send and spam-filter workers, in that order.
ClientWorker* client_workers();

// The newest compose window that still exists, asked to close: 0 none is
// open, 1 it agreed (and closes), 2 the user keeps it. The default answers
// that none is open. Null puts the default back; answers the one it
// replaces.
using ComposeCloseFn = int (*)();
ComposeCloseFn compose_newest_close_set(ComposeCloseFn fn);

// The closing's clock (ms ticks) and its wait, which pumps messages for the
// given time; tests make both their own so that nothing waits 30 s. Null
// puts back the tick count and the real pump.
using CloseClockFn = uint32_t (*)();
using CloseWaitFn = void (*)(uint32_t ms);
void close_clock_set(CloseClockFn clock, CloseWaitFn wait);

// One step of the main timer (the UI queue drained, the icon stepped). The
// default runs the main window's timer 1000. Null puts the default back.
using CloseTimerStepFn = void (*)();
CloseTimerStepFn close_timer_step_set(CloseTimerStepFn fn);

// What the closing did last: the steps it began, the workers it
// abandoned. For tests and the log.
struct CloseReport {
    int steps = 0;
    int abandoned = 0;
};
const CloseReport& close_report();

// The closing the user asks for (the main window's close): refused or put
// off as above, asking the compose windows first.
bool client_close();
// The closing at the session's end: nothing is asked and nothing puts it
// off (open windows, compose windows among them, go afterwards without
// their questions: unsent text in a compose window is lost); a box the
// steps would show goes to standard error. It also takes over from a
// closing that is still asking (its question is then answered by the
// session's end). False only while the steps of a closing already run
// (that one finishes). Both hold the session's end back
// (pf_session_end_hold) from the workers' stop until the steps are done.
bool client_close_unasked();
// Whether a closing's steps are under way; how many closings have run
// their steps in this process (once is the only right answer at its end).
bool client_closing_steps_running();
int client_closings_done();
void workers_stop();

} // namespace ostrel
