#pragma once
// Nested message pumps: they keep the windows of the calling thread alive
// while long work runs on it, taking the thread's messages from the window
// layer's queue, translating and dispatching them. The pumps that take no
// input remove keyboard messages (0x100-0x109), mouse messages
// (0x200-0x20E), non-client mouse messages (0xA0-0xAD) and the framework's
// two registered key messages ("Korvex KeyUp", "Korvex KeyDown") and drop
// them instead.
//
// Also here: the quitting flag, discarding pending input, and the small
// helpers the framework posts and sends window messages with.
//
// Everything runs on the GUI thread (the quitting flag may be read from
// any). A pump may dispatch a message that starts further work on the same
// thread: callers keep the quitting flag and their own re-entry guards in
// mind.

#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// One pending message dispatched; false when none was waiting.
bool message_dispatch_one();
// The same, but input messages are removed and dropped.
bool message_dispatch_one_no_input();

// Dispatches up to 100 pending messages, stopping early once the program
// is quitting; returns how many (0 at once while quitting).
int messages_pump();
int messages_pump_no_input();
// As messages_pump_no_input, but input made at or after the tick (its
// message time) is dispatched: a window that appeared at that tick keeps
// what the user typed into it at once, and loses only what was meant for
// the window before it (the repeats of a key held since then included).
int messages_pump_no_input_before(uint32_t tick);
// The same for the window that appeared at the tick, stopping once that
// window is gone: what it dispatched may have answered and closed it (a
// Return typed the moment it showed), and the input made after the answer
// is for the window beneath, which must not act on it before the caller
// has taken the answer.
int messages_pump_no_input_before(uint32_t tick, HWND window);
// Dispatches pending messages until ms milliseconds have passed (0: one
// pass), sleeping 25 ms in a round that found none, 2 ms longer after each
// further idle round up to 100 ms; returns how many it dispatched.
int messages_pump_for(uint32_t ms);
int messages_pump_no_input_for(uint32_t ms);

// Remove pending messages without dispatching them and answer how many:
// keyboard messages (0x100-0x109) and the registered key messages; mouse
// (0x200-0x20E) and non-client mouse messages (0xA0-0xA9); both.
int key_messages_discard();
int mouse_messages_discard();
int input_messages_discard();

// The quitting flag: set once the program is quitting.
bool quit_requested();
void quit_request();
// Clears it: a new run of the framework in the same process (tests).
void quit_request_clear();

// PostMessageA / SendMessageA; nothing (false, 0) for a null window.
bool post_message(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT message_send(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// WM_COMMAND with the id as wParam, posted.
bool command_post(HWND window, uint32_t id);
// Posted to every top-level window.
bool broadcast_message_post(uint32_t message, WPARAM wparam, LPARAM lparam);
// RegisterWindowMessageA: 0 for an empty name.
uint32_t window_message_register(const char* name);
// Sends "Korvex String Message W" (wParam 16026, the atom as lParam) and
// waits at most 2,500 ms; false for a null window, on time-out or when the
// window's thread ends meanwhile. The reply goes to *reply when given.
bool string_message_send_timeout(HWND window, uint16_t atom, uintptr_t* reply = nullptr);

} // namespace kx
