#pragma once
// The framework command hook: the commands of the "&Interface" menu and of
// the framework's tool windows, carried out for whichever window received
// them, whatever that window's own command handler knows. The program's
// start-up installs it; every window's standard command handling asks it
// for the commands it did not handle itself.
//
// GUI thread only.

#include <cstdint>

namespace kx {

class WindowBase;

// The interface menu's tool windows and actions.
constexpr int COMMAND_INTERFACE_EDITOR = 11126;
constexpr int COMMAND_CALCULATOR = 11155;
constexpr int COMMAND_CALENDAR = 11156;
constexpr int COMMAND_CHARMAP_ASCII = 11162;
constexpr int COMMAND_CHARMAP_UNICODE = 11163;
constexpr int COMMAND_INTERFACE_HELP = 11191;
constexpr int COMMAND_COLOR_PICKER = 11302;
constexpr int COMMAND_SKIN_BROWSER = 11390;
constexpr int COMMAND_SYSTEM_TOOLS = 11460;
constexpr int COMMAND_CLIPBOARD_INSPECTOR = 11537;
constexpr int COMMAND_REGEX_TESTER = 11551;
// The setting toggles: 14000 + the setting's id, up to this one.
constexpr int COMMAND_PREFERENCE_LAST = 14124;

// Carries out the command for the window: true when it was one of the
// framework's (and was carried out), false otherwise and at once without a
// window. A skin chosen from the Skins submenu answers whether it was
// applied. The argument is the command's integer parameter; the update
// check takes it as its options.
bool framework_command_hook(WindowBase* window, int command, uint32_t argument);

// Puts the hook in place (the program's start-up), with the diagnostics
// report's greeting (the first-run skin choice), and takes both out again.
void framework_command_hook_install();
void framework_command_hook_uninstall();

} // namespace kx
