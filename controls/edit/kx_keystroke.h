#pragma once
// Keystrokes in text form (Ctrl+Shift+F5, Alt+x, Enter) and the keystroke
// macros: numbered slots of keystroke sequences kept as text in globals.ini,
// section "Macros" ("NumMacros" and "M<n>"), and the one process-wide
// recording that an editbox's key presses go into.
//
// Macro texts come from users and imports: parsing takes any bytes and
// gives the keystrokes they name, or none. A slot is read whole from the
// file, however long its text (the general INI value read cuts at 4,095
// units, which would play only a long macro's head).
//
// GUI thread only: the recording is a plain global.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "window/kx_window_input.h"

#include <cstdint>

namespace kx {

// Key codes and modifier bits are the window's (KEY_*, KEY_MOD_*).
constexpr uint32_t key_f(int n) { return KEY_F1 + uint32_t(n) - 1; }

struct Keystroke {
    int32_t key = 0;
    uint32_t modifiers = 0;
};

// Names in matching order (F10 to F12 before F1), ended by a null name.
extern const KeyName key_names[];

// The text of one keystroke; false (out empty) for a key that is neither a
// character 32 to 255 nor named.
bool shortcut_text_build(const Keystroke& k, String& out);

// Appends the keystrokes the text names, in order.
void macro_text_parse(Vector<Keystroke>& into, const String& text);
// Appends the recording's macro text to out.
void macro_recording_text(String& out);

// --- Slots in globals.ini ---
int macros_count_get();
void macros_count_set(int n);
bool macro_slot_valid(int slot);
bool macro_key_name(int slot, String& key);
// The slot's whole text (kept as it was when the key is missing).
bool macro_read(int slot, String& text);
bool macro_write(int slot, const String& text);
bool macro_load(int slot, Vector<Keystroke>& into);
bool macro_default_present();
String macro_play_shortcut_text(int slot);
String macro_record_shortcut_text(int slot);

// --- The recording ---
void macro_record_toggle(int slot);
bool macro_record_stop(int slot);
void macro_record_keystroke(int32_t key, uint32_t modifiers);
bool macro_recording_active();
int macro_recording_slot();
bool macro_recording_save(int slot);
// The recorded keystrokes (for the tests and the player).
const Vector<Keystroke>& macro_recording_get();

} // namespace kx
