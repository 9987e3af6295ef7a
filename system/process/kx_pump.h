#pragma once
// Nested message pumps: they keep the windows of the calling thread alive
// while long work runs on it.
//
// The pumps take messages through one hook, which the window system
// installs: it takes one pending message of the calling thread off its
// queue and dispatches it, or, asked to drop input, removes a keyboard or
// mouse message without dispatching it; it answers false when none was
// waiting. Until a window system installs one there are no messages, and a
// pump only waits out its time.

#include <cstdint>

namespace kx {

using MessageDispatchFn = bool (*)(bool drop_input);
// Installs the hook (null removes it); returns the previous one.
MessageDispatchFn message_dispatch_hook_set(MessageDispatchFn hook);

// One pending message dispatched; false when none was waiting.
bool message_dispatch_one();
// The same, but keyboard and mouse messages are removed and dropped.
bool message_dispatch_one_no_input();

// Dispatches up to 100 pending messages, stopping early once the program
// is quitting; returns how many (0 at once while quitting).
int messages_pump();
int messages_pump_no_input();
// Dispatches pending messages until ms milliseconds have passed (0: one
// pass), sleeping 25 ms in a round that found none, 2 ms longer after each
// further idle round up to 100 ms; returns how many it dispatched.
int messages_pump_for(uint32_t ms);
int messages_pump_no_input_for(uint32_t ms);

// The quitting flag: set once the program is quitting.
bool quit_requested();
void quit_request();

} // namespace kx
