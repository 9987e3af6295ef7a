#pragma once
// The keyboard and mouse-button state: GetAsyncKeyState, GetKeyState,
// GetKeyboardState and SetKeyboardState over tables of 256 key bytes, bit
// 0x80 down and bit 0x01 toggled, as Windows keeps them.
//
// The input (the X11 step, or a test standing in for the user) reports each
// key and mouse button as it goes down or up with pf_key_state_set: that is
// the asynchronous state GetAsyncKeyState answers. The lock keys (Caps
// Lock, Num Lock, Scroll Lock) turn their toggle over each time they go
// down. The shared keys VK_SHIFT, VK_CONTROL and VK_MENU are down while
// either of their left or right keys is; reporting a shared key itself
// counts as its left key, as Windows takes an injected VK_SHIFT.
//
// GetKeyState and GetKeyboardState answer Windows' rule: each thread's own
// table, as of the last key or mouse-button message the thread took from
// its queue (GetMessage, PeekMessage with PM_REMOVE), so a window procedure
// reads the keys as they were when its message was made, however far the
// input has gone on. SetKeyboardState replaces the calling thread's table.
//
// Every call is safe from any thread.

#include <cstdint>

#include "platform/win/pf_win_keys.h"

namespace kx {

// High bit (0x8000) while the key is down; low bit (1) while a lock key is
// toggled on. 0 for a code outside 1..255.
int16_t pf_get_async_key_state(int32_t vk);
// The calling thread's state in GetKeyState's form: the key byte sign-extended, so a
// key that is down reads negative (0xFF80, or 0xFF81 when also toggled).
int16_t pf_get_key_state(int32_t vk);
// The calling thread's 256 key bytes, by virtual-key code. False for a
// null buffer.
bool pf_get_keyboard_state(uint8_t* state);
// Replaces the calling thread's 256 key bytes as given (the shared modifier
// keys included: they are not worked out again from their left and right
// keys). False for a null buffer.
bool pf_set_keyboard_state(const uint8_t* state);

// The input reports a key or mouse button going down or up. False for a
// code outside 1..255.
bool pf_key_state_set(int32_t vk, bool down);
// Every key up and every toggle off, in the reported state and the calling
// thread's: the state of a fresh session.
void pf_key_state_reset();

}  // namespace kx
