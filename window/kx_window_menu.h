#pragma once
// The process-wide side of menus and commands: the one open popup, the
// popup-menu and command hooks the higher levels install, the global
// command handlers and shortcuts, and the option of the window menu that
// depends on developer mode.
//
// Everything here belongs to the GUI thread.

#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

class Control;
class Menu;
class MenuOption;
class WindowBase;

// --- Popup flags ---
constexpr uint32_t POPUP_RUN_CHOICE = 0x1;  // run the chosen option after the popup closes
constexpr uint32_t POPUP_KEEP_CARET = 0x2;
constexpr uint32_t POPUP_MINIMIZED = 0x4;
constexpr uint32_t POPUP_MENU_BAR = 0x8;
constexpr uint32_t POPUP_KEYBOARD = 0x70;   // opened from the keyboard

// Command ids are valid from 1 to 18025.
bool command_id_valid(int id);

// The menu window: opens the menu for the window (at a screen point, or
// beside a screen rectangle when at is null), runs it and answers the
// chosen option. Until one is installed, no menu opens and nothing is
// chosen.
using PopupMenuOpenFn = MenuOption* (*)(WindowBase* window, const Point* at, const Rect* anchor, Menu* menu,
                                        uint32_t flags, Control* owner);
void popup_menu_open_set(PopupMenuOpenFn open);
// Whether a popup menu is open, and the window it belongs to.
bool popup_menu_is_open();
WindowBase* popup_menu_parent_get();
Menu* popup_menu_current();
// Whether the open popup belongs to the window.
bool popup_menu_owned_by(const WindowBase* window);

// The framework command hook: true when it handled the command. The
// argument is the command's integer parameter as the window received it.
// Until one is installed nothing is handled.
using FrameworkCommandHook = bool (*)(WindowBase* window, int id, uint32_t argument);
void framework_command_hook_set(FrameworkCommandHook hook);
// The global command handlers: each called with (window, id, argument)
// in order until one answers true. The framework's start registers the hook's.
void command_handler_register();
void command_handler_add(FrameworkCommandHook handler);
bool command_handlers_run(WindowBase* window, int id, uint32_t argument = 0);
// Forgets the handlers and the global shortcuts (shutdown, tests).
void command_handlers_clear();

// The process-wide key bindings: running one posts its command.
void shortcut_global_add(int key, uint32_t modifiers, int command_id);
int shortcut_global_find(int key, uint32_t modifiers);
bool shortcut_global_run(WindowBase* window, int key, uint32_t modifiers);
int shortcut_global_count();

// Developer mode adds the DEBUG options to the window menu.
bool developer_mode();
void developer_mode_set(bool on);

} // namespace kx
