#pragma once
// The power-user tool windows behind the lower libraries: the macro
// manager (the editbox's macro command) and the speech window (the
// editbox's and the text windows' Speak) through the dialog slots, and the
// Interface menu's "Clipboard inspector" (11537) and "Regex Tester" (11551)
// through power_tools_command, for the framework's command handler to call.
//
// GUI thread only.

#include "window/kx_dialog_slots.h"

#include <cstdint>

namespace kx {

class WindowBase;

constexpr int32_t COMMAND_CLIPBOARD_INSPECTOR = 11537;
constexpr int32_t COMMAND_REGEX_TESTER = 11551;

void power_tools_install(DialogSlots& slots);
void power_tools_uninstall(DialogSlots& slots);
// Opens the tool of an Interface-menu command over window: true when the
// id was one of them.
bool power_tools_command(WindowBase* window, int32_t id);

} // namespace kx
