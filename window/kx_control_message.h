#pragma once
// Messages anchored at a control: the framework's way of pointing out a
// wrong entry. The window gives the control the focus and highlights it
// while a message with an OK button shows beside it; the message window
// belongs to the controls above this library, which install it at start-up
// (control_message_hook_set, by message_windows_install). Until then the
// default shows nothing: the text and the detail go to standard error as
// UTF-8.
//
// GUI thread only.

#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

class Icon;
class WindowBase;

// A message at a control as the message window receives it.
struct ControlMessageRequest {
    WindowBase* parent = nullptr;     // the topmost window of the modal chain
    Rect anchor;                      // the control on the screen
    const char16_t* text = u"";       // never null
    const char16_t* detail = u"";     // never null; empty: none
    uint32_t flags = 0;               // the message window's flags
    Icon* icon = nullptr;             // the caption's icon; null: none
};

// The flags of a message at a control: narrow for a short message without
// a detail, otherwise the message window's own width.
constexpr uint32_t CONTROL_MESSAGE_FLAGS_SHORT = 0xA01014;
constexpr uint32_t CONTROL_MESSAGE_FLAGS_LONG = 0x801014;
// A text of this many UTF-16 units or more counts as long.
constexpr int32_t CONTROL_MESSAGE_LONG_UNITS = 500;

// Shows the message and returns when it was answered.
using ControlMessageHook = void (*)(const ControlMessageRequest& request);
// Installs the hook (null: the default) and answers the one it replaces
// (null for the default).
ControlMessageHook control_message_hook_set(ControlMessageHook hook);
// The default: text and detail on standard error.
void control_message_default(const ControlMessageRequest& request);
// Through the installed hook.
void control_message_run(const ControlMessageRequest& request);

} // namespace kx
