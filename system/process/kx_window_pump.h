#pragma once
// The window system's side of the nested message pumps (kx_pump.h): one
// message of the calling thread taken from the window layer's queue,
// translated and dispatched. Asked to drop input, keyboard messages
// (0x100-0x109), mouse messages (0x200-0x20E), non-client mouse messages
// (0xA0-0xAD) and the framework's two registered key messages ("Korvex
// KeyUp", "Korvex KeyDown") are taken and dropped instead.

namespace kx {

// False when no message was waiting.
bool window_message_dispatch(bool drop_input);
// Makes it the pumps' hook (message_dispatch_hook_set).
void window_pump_install();

} // namespace kx
