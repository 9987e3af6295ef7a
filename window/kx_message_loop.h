#pragma once
// The per-window message loop (WindowBase::run): it serves every window of
// the GUI thread and ends when its own window is gone, closing, or the
// program quits. It polls while the window has idle work and blocks in
// GetMessage otherwise: a window without idle work sleeps 20 ms once (its
// default idle operation) and then blocks until a message comes, so the
// loop never spins. "Korvex End-Idle Message" brings a blocked loop back
// to polling.
//
// Loops nest (a modal window's loop inside the main window's). A WM_QUIT
// taken by a nested loop ends it with the exit code and is posted again,
// so that every loop out to the outermost ends as well: the program quits
// whichever loop was running when the quit came.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// How many loops run now, one inside the other.
int message_loop_depth();

// The default idle operation's sleep (20 ms). Tests count it instead of
// sleeping (null: the real sleep); answers the previous one.
using IdleSleepFn = void (*)(uint32_t ms);
IdleSleepFn idle_sleep_set(IdleSleepFn fn);
void idle_sleep(uint32_t ms);

// The render-speed box's text for 100 repaints in t milliseconds; the
// rate is 100000 / t with t taken as at least 1.
String render_speed_text(uint32_t t);

} // namespace kx
