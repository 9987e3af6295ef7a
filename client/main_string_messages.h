#pragma once
// The string messages the main window takes (kx_string_message.h): 16410
// compose to the addresses in the text, 16437 add the text as a trusted
// address, 16517 open the text as an e-mail file. Only this process's own
// windows post them all; another instance of the user may post only what
// instance_command_allowed lets through.
//
// The services behind them come with the compose window, the trust lists
// and the e-mail viewer; until then a hook receives the accepted ones.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

inline constexpr uint32_t STRING_MESSAGE_COMPOSE_TO = 16410;
inline constexpr uint32_t STRING_MESSAGE_TRUSTED_ADD = 16437;
inline constexpr uint32_t STRING_MESSAGE_EMAIL_OPEN = 16517;

// Where an accepted string message goes (the text in UTF-8); null puts
// back the default, which does nothing. Answers the one it replaces.
using StringMessageFn = void (*)(uint32_t command, const kx::String& text);
StringMessageFn main_string_message_set(StringMessageFn fn);

// What another instance of the user may hand a window of the class: to
// the main window only a compose request (16410), a message file to open
// (16517) and the plain request to come to the front (0); the trusted-
// address message and every other command stay this process's own. A
// window of another class is not the client's to judge (true).
bool instance_command_allowed(const char* window_class, uint32_t command);

// Hands one of the three commands on: true; any other command: false and
// nothing done.
bool main_string_message_dispatch(uint32_t command, const kx::String& text);

} // namespace ostrel
