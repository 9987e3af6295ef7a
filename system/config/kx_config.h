#pragma once
// The framework's configuration store: its folders and files, its three
// registered window messages, the cipher of encrypted setting values and
// the change broadcast.
//
// framework_folders_init sets everything once at start-up, on the GUI
// thread before any worker exists; afterwards the paths and message ids
// are read without a lock from any thread.
//
// Folders on Linux:
// - per-user: the settings folder ($XDG_CONFIG_HOME, else ~/.config) joined
//   with "Korvex". It is not made at start-up: the settings upgrade step
//   and the first write make it (framework_user_folder_make), mode 0700.
// - shared: the program's installed data folder, <prefix>/share/korvex,
//   <prefix> being the folder above the program's bin folder (for a build
//   tree, the build's own share/korvex). It is read-only: the installation
//   owns it and it is never made here.
// - portable mode (product_info.portable, set by the program's main before
//   start-up): the folder "Korvex" beside the program serves as both, seeded
//   from the other two when it is first made.
//
// The configuration key is not part of the program: it is the text of key
// "ConfigurationKey" in section "Korvex" of the per-user settings.ini, else
// of the shared folder's seed settings.ini, 112 hexadecimal digits (56
// bytes). Without a valid key nothing is encrypted or decrypted: secrets are
// then neither stored nor read (see config_encrypt in kx_setting.h).

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Blowfish;

// The codes carried in wParam of the broadcast message.
// Re-read the skin colours from settings.ini, then as BROADCAST_REDRAW.
constexpr uint32_t BROADCAST_SKIN_RELOAD = 0x46053172;
// Redraw frame and contents and lay the window out again.
constexpr uint32_t BROADCAST_REDRAW = 0x46053173;
// lParam is a setting id: reload it from settings.ini (setting_load), then
// as BROADCAST_SETTING_REFRESH.
constexpr uint32_t BROADCAST_SETTING_CHANGED = 0x46053174;
// lParam is a setting id: refresh what its flag word names. Never posted,
// handed to a window's broadcast handler directly.
constexpr uint32_t BROADCAST_SETTING_REFRESH = 0x46053175;

// The key of the configuration key in section "Korvex" of settings.ini.
constexpr const char* CONFIGURATION_KEY_NAME = "ConfigurationKey";
// Its length in bytes (448 bits).
constexpr int CONFIGURATION_KEY_BYTES = 56;

// Sets the folders and paths, registers the messages and keys the cipher.
void framework_folders_init();

// The shared folder of an installation whose program lies in
// program_folder: <program_folder>/../share/korvex. Empty for an empty
// folder.
String framework_install_folder_of(const String& program_folder);
// Replaces the program folder that framework_folders_init reads (null or
// empty: the running program's own folder). Tests point it at a fixture
// installation.
void framework_program_folder_set(const char* folder);

// Makes the per-user folder (and missing parents) when it is missing, mode
// 0700; refuses one that is a link, belongs to someone else or lets others
// in. False then or before start-up.
bool framework_user_folder_make();

// The files of the per-user folder; empty texts before start-up.
String settings_ini_path();
String globals_ini_path();
String rovevava_ini_path();
String unicode_favorites_path();
String sqlrw_ini_path();

// The registered messages "Korvex End-Idle Message", "Korvex Tray Message"
// and "Korvex Broadcast Message 3"; 0 before start-up.
uint32_t framework_end_idle_message();
uint32_t framework_tray_message();
uint32_t framework_broadcast_message();

// The configuration cipher (ECB: no chaining value to clear), keyed once at
// start-up; null when no valid configuration key was found.
const Blowfish* config_cipher();

// Posts the broadcast message with the code and the argument to every
// top-level window of this process and of the user's other framework
// processes; does not wait. Nothing before start-up.
void framework_broadcast_post(uint32_t code, int32_t argument);

// True when the process starts; framework_first_run_set sets it (again).
bool framework_first_run();
void framework_first_run_set();

// The preferred interface and fixed-pitch font lists, comma-separated.
void default_ui_fonts(String& out);
void default_fixed_fonts(String& out);

// Forgets everything framework_folders_init set (the framework folders of
// the shell too), as before start-up. For tests.
void framework_folders_reset();

} // namespace kx
