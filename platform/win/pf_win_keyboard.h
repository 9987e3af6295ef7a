#pragma once
// Keyboard input: keys injected as the keyboard reports them (by tests now,
// by the display backend later), turned into key messages by Windows'
// rules, and the thread keyboard hook (WH_KEYBOARD).
//
// A key goes to the thread of the foreground window (pf_win_focus.h); it
// waits in that thread's input queue and, when the thread takes it, goes
// to the thread's focus window as of that moment, or, with no focus
// window, to its active window as WM_SYSKEYDOWN / WM_SYSKEYUP; with
// neither it is dropped. The message is WM_SYSKEYDOWN / WM_SYSKEYUP while
// Alt is down without Ctrl (the release of Alt itself included) and for
// F10, else WM_KEYDOWN / WM_KEYUP; wParam is the virtual key (VK_SHIFT,
// VK_CONTROL and VK_MENU for either side, as Windows reports them);
// lParam is Windows' key data: repeat count 1, the scan code in bits
// 16-23, the extended-key flag in bit 24, Alt down in bit 29 (the context
// code), the key down before in bit 30 (always set for a release) and the
// transition in bit 31 (set for a release), zero-extended.
//
// As the message leaves the queue, the thread's keyboard hooks see it and
// the thread's key state (GetKeyState) takes it on; TranslateMessage
// types its character (WM_CHAR, or WM_SYSCHAR with Alt).

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// A key goes down (again, when it repeats) or up. vk: a virtual-key code;
// the sided modifier codes (VK_LSHIFT ... VK_RMENU) are taken for their
// shared key with the side in the scan code (0x2A / 0x36 for the Shift
// keys when scan is 0) or the extended flag (the right Ctrl and Alt keys).
// scan: the key's scan code (its low 8 bits are kept). Sets the reported
// state (GetAsyncKeyState) at once. Answers true when a thread was sent
// the key; false when there is no foreground window (the key only changes
// the state) or, with 87, for a code outside 1..254.
bool pf_input_key(uint32_t vk, uint32_t scan, bool down, bool extended);
// As pf_input_key, but with no foreground window the key goes to target's
// thread: a release owed to a window whose thread still holds the key down
// (its own release went to a window not ours) reaches it even while a
// window of another program has the keyboard.
bool pf_input_key_to(HWND target, uint32_t vk, uint32_t scan, bool down, bool extended);

// The fresh presses (key-down messages without the previous-state bit) the
// calling thread has taken from its queue so far, and that count as the
// last fresh press of a key (by wParam) was taken, 0 before any: a repeat
// whose key's press was taken before a point can be told from one pressed
// after it. A key from the display says itself whether it repeats.
uint64_t pf_key_presses_taken();
uint64_t pf_key_press_taken_at(uint32_t vk);

// Hooks.
using HHOOK = uintptr_t;
// code: HC_ACTION when the key message leaves the queue, HC_NOREMOVE when
// PeekMessage with PM_NOREMOVE looks at it; wParam the virtual key; lParam
// the key data. Nonzero drops the message.
using HOOKPROC = LRESULT (*)(int32_t code, WPARAM wparam, LPARAM lparam);
constexpr int32_t PF_WH_KEYBOARD = 2;
constexpr int32_t PF_HC_ACTION = 0;
constexpr int32_t PF_HC_NOREMOVE = 3;

// Installs a keyboard hook for a thread of the process, ahead of the
// hooks it has. 0 for another hook type (87), a null procedure (1427),
// thread 0 (a global hook: 1428 without a module, 87 with one: there are
// no global hooks here) or a thread without a message queue (87). The
// module is not used.
HHOOK pf_set_windows_hook_ex_a(int32_t id, HOOKPROC proc, HINSTANCE module, uint32_t thread_id);
HHOOK pf_set_windows_hook_ex_w(int32_t id, HOOKPROC proc, HINSTANCE module, uint32_t thread_id);
// Calls the next hook of the chain being run on the calling thread (hook
// is not needed, as on Windows since NT); 0 after the last one.
LRESULT pf_call_next_hook_ex(HHOOK hook, int32_t code, WPARAM wparam, LPARAM lparam);
// False with 1404 for a hook that is not installed.
bool pf_unhook_windows_hook_ex(HHOOK hook);

}  // namespace kx
