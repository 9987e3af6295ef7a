#pragma once
// The framework's keyboard hook on the GUI thread. Before a key reaches
// the window with the system focus it turns F1 to F12 and Delete, when the
// focused control of a framework window accepts them, into the registered
// "Korvex KeyDown" and "Korvex KeyUp" messages, posted to the topmost
// window of that window's modal chain; and it gives Windows+Down (Super+
// Down here) a meaning for the program's main window, whose frame the
// framework draws: restore it from maximised, else minimise it.
//
// While input is suspended (input_suspend_begin) every key passes on.
// GUI thread only.

#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// Windows+Down's commands to the main window.
constexpr uint32_t HOOK_COMMAND_MINIMIZE = 11134;
constexpr uint32_t HOOK_COMMAND_RESTORE = 11136;
// A second Windows+Down within this many milliseconds does nothing.
constexpr uint32_t HOOK_WIN_DOWN_GAP_MS = 250;

// The hook procedure: 1 for a key it took (the window never sees it), else
// what the next hook answers.
LRESULT keyboard_hook_proc(int32_t code, WPARAM vk, LPARAM key_data);

// Installs the hook for the calling thread when both registered key
// messages exist (framework start); false when it was not installed.
bool keyboard_hook_install();
// Removes it (framework shutdown); nothing when none is installed.
void keyboard_hook_remove();
// The installed hook, 0 when none.
HHOOK keyboard_hook_handle();
// The tick of the last Windows+Down that acted (0: none yet); tests set it.
uint32_t keyboard_hook_last_win_down();
void keyboard_hook_last_win_down_set(uint32_t tick);

} // namespace kx
