#pragma once
// The session's end and the machine's sleep as the notices Windows sends
// every program's top-level windows:
//   WM_QUERYENDSESSION, then WM_ENDSESSION (TRUE), when the program is told
//     to end: SIGTERM (ENDSESSION_CLOSEAPP in lParam, as Windows' restart
//     manager closes a program; the process then ends with status 0), or
//     logind's PrepareForShutdown (the machine shuts down or the user logs
//     off; SM_SHUTTINGDOWN reads 1 from then on, and the process waits for
//     the system to end it);
//   WM_POWERBROADCAST with PBT_APMSUSPEND when logind's PrepareForSleep
//     says the machine goes to sleep, PBT_APMRESUMEAUTOMATIC and
//     PBT_APMRESUMESUSPEND when it says it woke.
// Each notice goes to every top-level window on the window's own thread;
// the end of the session waits until every window has answered (a window
// that answers FALSE to WM_QUERYENDSESSION cannot hold the end back: the
// signal and the shutdown are not requests). A window that has not begun
// its answer within 5 seconds is hung and not waited for; one that has
// begun answering WM_ENDSESSION is saving and is waited for, as are the
// program's holds (below), for up to two minutes. logind is reached through
// sd-bus on the system bus (DBUS_SYSTEM_BUS_ADDRESS, as every D-Bus client
// honours); without one the signal alone is watched.

#include <cstdint>

namespace kx {

// WM_QUERYENDSESSION / WM_ENDSESSION's lParam.
constexpr uint32_t PF_ENDSESSION_CLOSEAPP = 0x00000001;
constexpr uint32_t PF_ENDSESSION_CRITICAL = 0x40000000;
constexpr uint32_t PF_ENDSESSION_LOGOFF = 0x80000000;
// WM_POWERBROADCAST's wParam.
constexpr uint32_t PF_PBT_APMSUSPEND = 0x0004;
constexpr uint32_t PF_PBT_APMRESUMESUSPEND = 0x0007;
constexpr uint32_t PF_PBT_APMRESUMEAUTOMATIC = 0x0012;

// Starts watching (once for the process; later calls answer true):
// SIGTERM's handler and a thread of its own that waits for the signal and
// for logind's signals. False when the thread cannot start.
bool pf_session_watch_start();
// Whether logind's signals are watched (a system bus was reached).
bool pf_session_logind_watched();

// The program holds the end of the session back while it saves (its
// closing, which may run inside another window's answer or begin before
// the end was told): the process is not ended, after the notices, until
// every hold is released. Holds count; any thread may take one.
void pf_session_end_hold();
void pf_session_end_release();
int pf_session_end_holds();

// SetThreadExecutionState's request: ES_CONTINUOUS with ES_SYSTEM_REQUIRED
// keeps the machine awake until ES_CONTINUOUS alone withdraws it. The
// request is kept for the process; answers the previous one.
constexpr uint32_t PF_ES_SYSTEM_REQUIRED = 0x00000001;
constexpr uint32_t PF_ES_CONTINUOUS = 0x80000000;
uint32_t pf_execution_state_set(uint32_t flags);
uint32_t pf_execution_state_get();

}  // namespace kx
