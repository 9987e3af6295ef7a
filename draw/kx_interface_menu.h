#pragma once
// The "&Interface" menu every framework window can carry (the framework's
// own tools, the skins, the preferences), and the framework settings files
// at start-up: the check that globals.ini can be written, the first-run
// copy of the shipped settings files, the one-time upgrade of old
// settings, the restoring of every default, and the writing of every
// setting into a file.
//
// The commands the menu posts are carried out by the framework command
// hook. Everything runs on the GUI thread.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Menu;
class MenuBar;

// The skins list of the menu: at most this many, commands from 13000.
constexpr int SKIN_MENU_LIMIT = 1000;
constexpr int COMMAND_SKIN_FIRST = 13000;
// A preference option's command: 14000 + the setting's id.
constexpr int COMMAND_PREFERENCE_FIRST = 14000;
constexpr int COMMAND_NEXT_SKIN = 11098;
constexpr int COMMAND_PREVIOUS_SKIN = 11099;
constexpr int COMMAND_ENLARGE_INTERFACE = 11121;
constexpr int COMMAND_SHRINK_INTERFACE = 11122;
// The version the settings upgrade brings stored settings to.
constexpr const char* SETTINGS_CURRENT_VERSION = "15.0";

// Appends "&Interface" to the bar and fills it.
Menu* interface_menu_add(MenuBar* bar);
void interface_menu_fill(Menu* menu);
// The preference options are checked as their settings stand.
void preferences_menu_checks_update(Menu* menu);
// The skins of the skins folder, the first SKIN_MENU_LIMIT sorted, then
// Next and Previous skin; nothing without skins.
void skin_menu_fill(Menu* menu);
// Checks the configured skin's option, unchecks the others.
void skin_menu_mark_current(Menu* menu);
// The skin names as the menu and skin_step order them (first the limit).
void skin_names_sorted(Vector<String>& out, int limit);
// Loads the skin delta places from the configured one (wrapping); false
// with fewer than two skins or when the load failed.
bool skin_step(int delta);
// An index brought into 0 .. count-1: unchanged inside, 0 for a count
// of 1 or less, else the non-negative remainder.
int index_wrap(int index, int count);

// Start-up: globals.ini opened (its folder made when missing), a UTF-8
// byte-order mark removed from it; a failure shown once in an error box.
// False when it could not be opened.
bool access_failure_report();
// Start-up: the hot keys, the first-run copy and the upgrade of the
// stored version.
void settings_files_init();
// Puts the version settings_files_init read back into globals.ini.
void settings_version_restore();
// Every setting that is not kept on a reset to its default, the default
// skin, the elements saved and the skin-changed broadcast.
void settings_defaults_apply(bool modern);
// The skin sections and every setting into the INI file at path. A secret
// is written only in its stored, encrypted form, never in the clear (and
// not at all without the configuration key). False when a write failed.
bool framework_settings_write_all(const String& path);

// What settings_files_init found: whether it ran, the stored version, and
// whether the settings were treated as new. For the start-up and tests.
bool settings_files_initialised();
String settings_stored_version();
bool settings_marked_new();
// Forgets it (tests).
void settings_files_reset();

} // namespace kx
