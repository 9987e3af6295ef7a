#pragma once
// What the stock question windows (the input window, the list and option
// choices) share: their style word, their modal run, and the dialog kit's
// installation behind the lower libraries' slots.
//
// GUI thread only.

#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

// The stock windows' style word: 31, 63 with an owner; plus 0x10000 when
// fixed_size; plus 0x20000 (no close box) unless Escape closes the window
// or close_always is set.
uint32_t prompt_window_style(const WindowBase& window, bool owned, bool fixed_size, bool close_always);

// A stock window is never the program's main window: closing it must not
// end the program's loop.
void prompt_window_main_unmark(WindowBase& window);

// Runs the window's loop once it is on the screen and answers its result
// (0 when the window went away otherwise). A quit that ended the loop
// while the window still stands is passed outwards.
int32_t prompt_window_loop(WindowBase& window);
// The same for a window that was put on the screen at shown_tick: what the
// user typed or clicked since reaches it, only earlier input is dropped.
int32_t prompt_window_loop(WindowBase& window, uint32_t shown_tick);

// Called once a stock window is up, before its loop runs (tests answer the
// windows through it); null: none. Answers the previous one.
using PromptShownHook = void (*)(WindowBase& window);
PromptShownHook prompt_shown_hook_set(PromptShownHook hook);

// Installs the dialog kit's windows behind the lower libraries' slots (the
// text prompt becomes an input window). Called on the GUI thread once the
// framework runs.
void dialog_windows_install();
// Puts the defaults back.
void dialog_windows_uninstall();

} // namespace kx
