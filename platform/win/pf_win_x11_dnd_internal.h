#pragma once
// XDND's own state that the backend's tests look at.

#include <cstdint>

namespace kx::win::x11 {

// Whether a drag of ours is under way (the pointer grabbed).
bool drag_running();
// Whether the window under the pointer said it takes the drag.
bool drag_target_accepts();
// The effect the drag's pointer shows now (PF_DROPEFFECT_NONE for the
// refusal), ~0 while no drag runs or before the grab holds.
uint32_t drag_cursor_effect();
// Whether the running drag holds the keyboard (for Escape).
bool drag_keyboard_grabbed();

}  // namespace kx::win::x11
