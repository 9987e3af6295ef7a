#pragma once
// The framework setting table: one record per setting, addressed by its id
// (the index in definition order), with typed reads, the write that stores
// a changed value in section "Korvex" of settings.ini and announces it,
// single and bulk loads, and the reset to defaults.
//
// Stored form of a value: its text (Var text conversion), then escaped when
// the setting has SETTING_ESCAPED, then encrypted when it has
// SETTING_ENCRYPTED.
//
// Threads: the table is defined, loaded and written on the GUI thread.
// Other threads read current values through the getters below (never
// through the record's fields), which copy the value under the table's
// lock, as a write replaces it.

#include "core/string/kx_string.h"
#include "core/values/kx_var.h"

#include <cstdint>

namespace kx {

class INI_File;

// The number of settings the framework defines.
constexpr int SETTING_COUNT = 125;
// The section of settings.ini that holds them.
constexpr const char* SETTINGS_SECTION = "Korvex";

// --- Flag word ---
// The dialog's scroll control shows the value as it is, not as a percentage.
constexpr uint32_t SETTING_SCROLL_AS_IS = 0x1;
// A change refreshes the balloon-help window.
constexpr uint32_t SETTING_REFRESH_BALLOON = 0x4;
// A change repaints window contents.
constexpr uint32_t SETTING_REPAINT = 0x8;
// A change makes every control of a window update its border.
constexpr uint32_t SETTING_CONTROL_BORDERS = 0x10;
// A change recomputes the caption and menu-bar metrics and re-frames windows.
constexpr uint32_t SETTING_CAPTION_METRICS = 0x20;
// A change recomputes each window's border thickness.
constexpr uint32_t SETTING_BORDER_THICKNESS = 0x40;
// A change redraws window frames.
constexpr uint32_t SETTING_FRAME_REDRAW = 0x80;
// A change re-runs the windows' size handling.
constexpr uint32_t SETTING_SIZE_HANDLING = 0x200;
// Not an appearance setting: kept when the interface is reset.
constexpr uint32_t SETTING_NOT_APPEARANCE = 0x400;
// Selects separate skin element variants.
constexpr uint32_t SETTING_SKIN_VARIANT = 0x800;
// A skin value: saved into and loaded from skin files; governed by load
// mode SETTINGS_LOAD_SKIN_DEFAULTS instead of SETTINGS_LOAD_DEFAULTS.
constexpr uint32_t SETTING_SKIN_VALUE = 0x1000;
// A check item of the interface menu's "Preferences" submenu.
constexpr uint32_t SETTING_PREFERENCES_ITEM = 0x2000;
// A change rebuilds fonts.
constexpr uint32_t SETTING_REBUILD_FONTS = 0x4000;
// A change re-lays windows and their controls out.
constexpr uint32_t SETTING_RELAYOUT = 0x8000;
// Stored escaped.
constexpr uint32_t SETTING_ESCAPED = 0x10000;
// A change re-creates the fonts of the drawing and measuring contexts.
constexpr uint32_t SETTING_RECREATE_DC_FONTS = 0x20000;
// Stored in thousandths of the unit the dialog shows.
constexpr uint32_t SETTING_THOUSANDTHS = 0x40000;
// Stored encrypted.
constexpr uint32_t SETTING_ENCRYPTED = 0x100000;
// A change switches between system- and framework-drawn frames.
constexpr uint32_t SETTING_FRAME_SWITCH = 0x200000;

// --- Modes of setting_write ---
// The current value is not replaced (the caller has set it).
constexpr uint32_t SETTING_WRITE_KEEP_VALUE = 1;
// Nothing is written to settings.ini (and nothing compared).
constexpr uint32_t SETTING_WRITE_NO_STORE = 2;
// No change broadcast.
constexpr uint32_t SETTING_WRITE_NO_BROADCAST = 4;
// Written without comparing with the stored text first.
constexpr uint32_t SETTING_WRITE_NO_COMPARE = 8;

// --- Modes of settings_load_all ---
// Each value found is also saved into settings.ini (setting_write mode 1).
constexpr uint32_t SETTINGS_LOAD_IMPORT = 0x10000;
// A setting without SETTING_SKIN_VALUE whose key is missing takes its default.
constexpr uint32_t SETTINGS_LOAD_DEFAULTS = 0x20000;
// A setting with SETTING_SKIN_VALUE whose key is missing takes its default.
constexpr uint32_t SETTINGS_LOAD_SKIN_DEFAULTS = 0x40000;
// Only the settings with SETTING_SKIN_VALUE are read or take their
// default; every other setting is left as it is, whatever the file holds
// (a skin file from elsewhere).
constexpr uint32_t SETTINGS_LOAD_SKIN_ONLY = 0x200000;

// --- Modes of config_encrypt and config_decrypt ---
// The bytes themselves, no hexadecimal text.
constexpr uint32_t CONFIG_CRYPT_BINARY = 1;
// No marker in front.
constexpr uint32_t CONFIG_CRYPT_NO_MARKER = 2;

// One setting. key, display_name, section and layout point at static texts.
struct Korvex_Setting {
    const char* key = "";          // empty: never loaded or written
    const char* display_name = "";
    Var default_value;             // its tag is the setting's type
    const char* section = "";      // the settings dialog's page path
    const char* layout = "";       // the dialog's controls
    uint32_t flags = 0;
    Var current_value;             // null until the first load or reset
    Var minimum;                   // null unless defined with a range
    Var maximum;
};

// Appends a record (its id is the count before) and returns it.
Korvex_Setting* setting_define(const char* key, const char* display_name, const Var& default_value,
                               const char* section, const char* layout, uint32_t flags);
Korvex_Setting* setting_define_range(const char* key, const char* display_name, const Var& default_value,
                                     const Var& minimum, const Var& maximum, const char* section,
                                     const char* layout, uint32_t flags);
// Removes every record. For tests.
void setting_table_clear();

// The record, null for an id below 0 or not below the count.
Korvex_Setting* setting_get(int id);
// The flag word; 0 for an unknown id.
uint32_t setting_flags(int id);
// The current value converted; false, 0, 0.0 or empty for an unknown id.
bool setting_get_bool(int id);
int32_t setting_get_int(int id);
double setting_get_double(int id);
String setting_get_string(int id);
// A copy of the current value; null for an unknown id.
Var setting_value(int id);

// Walks the table in id order.
struct SettingIterator {
    int next = 0;
};
Korvex_Setting* setting_iter_first(SettingIterator& it);
Korvex_Setting* setting_iter_next(SettingIterator& it);

// Replaces the current value, stores it in settings.ini when its stored
// text differs and posts BROADCAST_SETTING_CHANGED with the id, as the mode
// bits allow (SETTING_WRITE_*). Nothing for an unknown or keyless id. An
// encrypted setting is not stored while there is no configuration key.
void setting_write(int id, uint32_t mode, Var value);
// Reloads the setting from settings.ini; true when its current value
// changed.
bool setting_load(int id);
// Loads every setting found in section "Korvex" of the parsed file
// (SETTINGS_LOAD_* bits).
void settings_load_all(const INI_File& ini, uint32_t mode);
// Every current value := its default (SETTING_THOUSANDTHS: times 1000).
void settings_reset_all();
// Writes the current value's text under the key in section "Korvex" of
// the file, in the stored form settings.ini holds (escaped, encrypted), so
// that settings_load_all reads it back unchanged and a secret is never
// written in the clear. Nothing for a null record or an empty key, nor for
// a secret without a configuration key.
void setting_store(const Korvex_Setting* setting, const char* ini_path);
// Undoes the stored form: decrypts when SETTING_ENCRYPTED, then unescapes
// when SETTING_ESCAPED.
void setting_value_decode(const Korvex_Setting* setting, String& text);

// Encrypts the text in place with the configuration cipher: the Blowfish
// string form, then (unless CONFIG_CRYPT_BINARY) upper-case hexadecimal,
// then (unless CONFIG_CRYPT_NO_MARKER) the marker 0xFF '0' in front. False,
// the text emptied, when there is no configuration key: a secret is never
// left in the clear.
bool config_encrypt(String& text, uint32_t mode);
// The inverse. A text without the marker stays as it is (false). True when
// a value was decrypted; a text of no whole number of blocks keeps what it
// had after the hexadecimal step, one whose length field is out of range
// becomes empty. Without a configuration key a marked text becomes empty
// (false).
bool config_decrypt(String& text, uint32_t mode);

// Setting 120 (MultilineSearch) toggled and written; the new value.
bool multiline_search_toggle();

} // namespace kx
