#pragma once
// The framework's keys and mouse values: key codes, modifier masks, the
// translation of virtual keys, shortcut tables and the key names that
// shortcut texts use.
//
// A key reaches a window as a framework key code and a modifier mask,
// never as a virtual key: a character code for keys that type one (the
// UTF-16 character of typed text, which comes only through WM_CHAR), or a
// named-key code KEY_* (0x10000000 + n) for the others. The route of a key
// press is the window's on_key, its shortcut table (run at once), the
// global shortcuts (posted), the built-in keys every framework window
// knows, and last the window's on_key_unhandled (kx_window_input.cpp).
//
// Everything here belongs to the GUI thread.

#include "core/containers/kx_hash_table.h"

#include <cstdint>

namespace kx {

class WindowBase;

// --- Named keys ---
constexpr uint32_t KEY_BREAK = 0x10000000;  // Break and Pause
constexpr uint32_t KEY_INSERT = 0x10000001;
constexpr uint32_t KEY_DELETE = 0x10000002;
constexpr uint32_t KEY_HOME = 0x10000003;
constexpr uint32_t KEY_END = 0x10000004;
constexpr uint32_t KEY_PAGE_UP = 0x10000005;
constexpr uint32_t KEY_PAGE_DOWN = 0x10000006;
constexpr uint32_t KEY_UP = 0x10000007;
constexpr uint32_t KEY_DOWN = 0x10000008;
constexpr uint32_t KEY_LEFT = 0x10000009;
constexpr uint32_t KEY_RIGHT = 0x1000000A;
constexpr uint32_t KEY_F1 = 0x1000000B;     // F1..F12 follow on
constexpr uint32_t KEY_F4 = 0x1000000E;
constexpr uint32_t KEY_F5 = 0x1000000F;
constexpr uint32_t KEY_F6 = 0x10000010;
constexpr uint32_t KEY_F7 = 0x10000011;
constexpr uint32_t KEY_F12 = 0x10000016;
constexpr uint32_t KEY_PAD_0 = 0x10000017;  // keypad 0..9 follow on
constexpr uint32_t KEY_PAD_5 = 0x1000001C;
constexpr uint32_t KEY_PAD_9 = 0x10000020;
constexpr uint32_t KEY_PAD_ADD = 0x10000021;
constexpr uint32_t KEY_PAD_SUBTRACT = 0x10000022;
constexpr uint32_t KEY_PAD_MULTIPLY = 0x10000023;
constexpr uint32_t KEY_PAD_DIVIDE = 0x10000024;
constexpr uint32_t KEY_PAD_DECIMAL = 0x10000025;
constexpr uint32_t KEY_APPS = 0x10000026;
constexpr uint32_t KEY_PRINT_SCREEN = 0x10000027;
constexpr uint32_t KEY_BROWSER_BACK = 0x10000028;
constexpr uint32_t KEY_BROWSER_FORWARD = 0x10000029;
constexpr uint32_t KEY_VOLUME_DOWN = 0x1000002A;
constexpr uint32_t KEY_VOLUME_UP = 0x1000002B;
constexpr uint32_t KEY_VOLUME_MUTE = 0x1000002C;
constexpr uint32_t KEY_SCROLL_LOCK = 0x1000002D;
// Keys that are plain characters.
constexpr uint32_t KEY_BACKSPACE = 8;
constexpr uint32_t KEY_TAB = 9;
constexpr uint32_t KEY_ENTER = 13;
constexpr uint32_t KEY_ESCAPE = 27;
constexpr uint32_t KEY_SPACE = 32;

// --- Modifier mask (the low bits of the input state word) ---
constexpr uint32_t KEY_MOD_SHIFT = 1;
constexpr uint32_t KEY_MOD_CTRL = 2;
constexpr uint32_t KEY_MOD_ALT = 4;

// --- Input state word: buttons, and what a button event was ---
constexpr uint32_t INPUT_LEFT = 0x8;
constexpr uint32_t INPUT_RIGHT = 0x10;
constexpr uint32_t INPUT_RELEASED = 0x20;
constexpr uint32_t INPUT_CLICK = 0x40;        // a quick press and release in place
constexpr uint32_t INPUT_DOUBLE = 0x80;       // a double click, on its release
constexpr uint32_t INPUT_MIDDLE = 0x100;
constexpr uint32_t INPUT_DOUBLE_PRESS = 0x400; // the press of a double click

// Framework commands bound or posted by the keys.
constexpr uint32_t COMMAND_ID_FIRST = 1;
constexpr uint32_t COMMAND_ID_LAST = 18025;
// Asks the window to set its cursor again at the pointer.
constexpr uint32_t COMMAND_CURSOR_UPDATE = 11512;
// How often the framework's mouse-leave timer (TIMER_MOUSE_LEAVE) looks.
constexpr uint32_t TIMER_MOUSE_LEAVE_PERIOD = 250;

// A key's entry in the translation tables.
struct KTV {
    uint32_t code = 0;         // unshifted, or the keypad's navigation key
    uint32_t shifted = 0;      // with Shift, or the keypad's character with Num Lock
    uint32_t keypad = 0;       // the keypad key as such (with Ctrl or Alt)
    bool character = false;    // the key types a character (it comes as WM_CHAR)
};

// The translated key.
struct KeyTranslation {
    uint32_t code = 0;
    uint32_t modifiers = 0;
};

// Builds the two translation tables (start-up; any later use builds them
// when start-up has not).
void key_tables_build();
// The entries of a virtual key, or null.
const KTV* key_table_main_find(uint32_t vk);
const KTV* key_table_keypad_find(uint32_t vk);

// A virtual key as the framework's code and modifiers, reading Ctrl, Alt,
// Shift and Num Lock as the current message had them. False for keys the
// framework does not translate, and for keys whose character (or, on the
// keypad without modifiers, whose meaning) arrives as WM_CHAR when
// characters_follow is set (a key down).
bool key_translate(uint32_t vk, KeyTranslation* out, bool characters_follow);
bool key_modifiers_any(uint32_t mask);

// --- Shortcut tables: (key code << 32 | modifiers) to a command id ---

using ShortcutTable = HashTable<int32_t, uint64_t>;
uint64_t shortcut_key(uint32_t code, uint32_t modifiers);
// Refuses command ids outside 1..18025 (false); a later binding of the
// same key replaces the earlier one.
bool shortcut_add(ShortcutTable& table, uint32_t code, uint32_t modifiers, int32_t command);
// The command bound to exactly that key and mask, or null.
const int32_t* shortcut_find(const ShortcutTable& table, uint32_t code, uint32_t modifiers);
// F1 without modifiers runs Help (11377).
void shortcut_add_f1_help(ShortcutTable& table);

// --- Key names, for shortcut texts ---

struct KeyName {
    const char* name;
    uint32_t code;
};
// The entry of a named key, or null (other codes are written as their
// character).
const KeyName* key_name_find(uint32_t code);

// --- Process-wide input values ---

// Set while Alt is held to type a character code on the keypad, so that
// the digits open no menu; cleared when Alt is released or pressed again.
bool alt_typing_get();
void alt_typing_set(bool on);
// Set by a mouse move with no button held; the drag-and-drop code reads
// and clears it.
bool released_since_drag_get();
void released_since_drag_set(bool on);
// The screen's horizontal pixels per inch / 10: two clicks further apart
// than this are not a double click.
int32_t double_click_distance();

// The open popup menu window (its deepest open submenu), which takes the
// keys while it is open; null when none. The menu window sets it.
WindowBase* popup_menu_window_get();
void popup_menu_window_set(WindowBase* window);

// The window whose balloon help is showing, or null. The balloon window
// installs its query (null: no balloon shows).
using BalloonOwnerFn = WindowBase* (*)();
void balloon_help_owner_set(BalloonOwnerFn owner);
WindowBase* balloon_help_owner();

} // namespace kx
