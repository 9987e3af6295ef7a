// Keystroke texts, macro texts and the macro slots of globals.ini.

#include "controls/edit/kx_keystroke.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace kx {

// Turns keystrokes into text such as "Ctrl+Home" and back, and keeps macros as such texts in the
// Macros section of globals.ini, one key per slot. A recording runs from macro_record_toggle
// through macro_record_keystroke to macro_record_stop, which writes the text to a slot; macro_load
// reads it back and parses it. The recorded keys, the on flag and the target slot are shared state
// of the file, so there is one recording at a time. Writer and parser use this one name table,
// which ends at the null name.
const KeyName key_names[] = {
    {"Ins", KEY_INSERT}, {"Del", KEY_DELETE},  {"PgUp", KEY_PAGE_UP},  {"PgDn", KEY_PAGE_DOWN}, {"Home", KEY_HOME},
    {"End", KEY_END},    {"Up", KEY_UP},       {"Down", KEY_DOWN},     {"Left", KEY_LEFT},   {"Right", KEY_RIGHT},
    {"Tab", KEY_TAB},    {"Bkspc", KEY_BACKSPACE}, {"Space", KEY_SPACE}, {"Pause", KEY_BREAK}, {"Esc", KEY_ESCAPE},
    {"Enter", KEY_ENTER}, {"F2", key_f(2)},    {"F3", key_f(3)},       {"F4", key_f(4)},     {"F5", key_f(5)},
    {"F6", key_f(6)},    {"F7", key_f(7)},     {"F8", key_f(8)},       {"F9", key_f(9)},     {"F10", key_f(10)},
    {"F11", key_f(11)},  {"F12", key_f(12)},   {"F1", KEY_F1},         {"PrtScr", KEY_PRINT_SCREEN},
    {nullptr, 0u},
};

namespace {

const char k_section[] = "Macros";

const char* key_name_of(int32_t key)
{
    for (const KeyName* k = key_names; k->name; ++k)
        if (k->code == uint32_t(key))
            return k->name;
    return nullptr;
}

// The modifier prefixes; Shift is left out for a plain character.
void prefixes_append(std::string& out, const Keystroke& k)
{
    // A plain character already carries its case, so Shift with 'A' gives "A". With Ctrl or Alt
    // the prefix is kept, as in "Shift+Ctrl+P".
    const bool ch = k.key >= 33 && k.key <= 255;
    if ((k.modifiers & KEY_MOD_SHIFT) && !(ch && !(k.modifiers & (KEY_MOD_CTRL | KEY_MOD_ALT))))
        out += "Shift+";
    if (k.modifiers & KEY_MOD_CTRL)
        out += "Ctrl+";
    if (k.modifiers & KEY_MOD_ALT)
        out += "Alt+";
}

bool starts_with_i(const std::string& s, size_t at, const char* p)
{
    for (size_t i = 0; p[i]; ++i) {
        if (at + i >= s.size())
            return false;
        // The casts matter because tolower is undefined for a negative char, which a character
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(p[i])))
            return false;
    }
    return true;
}

String string_of(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// The whole text of one key of globals.ini in the ANSI code page, as the
// INI value read gives it but never cut. False when the key is missing.
bool globals_value_read_whole(const char* key, String& out)
{
    const String path = globals_ini_path();
    if (path.length == 0)
        return false;
    String wpath;
    if (!path_to_wide(path, wpath, 0))
        return false;
    // The flush has to come before the read below, which goes to the file itself and not through
    // the INI value functions.
    ini_flush(wpath.data_w());
    String raw;
    if (file_read_string_w(wpath.data_w(), raw) != 0)
        return false;
    // The file is ANSI, UTF-8 or UTF-16 after its mark: bring it to the
    // ANSI form the value read gives, then parse it whole.
    String wide;
    if (!text_to_wide_bom(raw.data ? raw.data : "", raw.length, wide, 1252))
        return false;
    String ansi;
    // The length of the wide text is in bytes, two per unit, hence the division.
    wide_to_multibyte(wide.data_w(), wide.length / 2, ansi, 1252, "?", 0);
    INI_File ini;
    ini.parse(ansi, 0);
    String value;
    if (!ini.get(k_section, key, &value))
        return false;
    // Quotes round a whole value are no part of it, as in the value read.
    if (value.length >= 2 && (value.data[0] == '"' || value.data[0] == '\'') &&
        value.data[value.length - 1] == value.data[0]) {
        String inner;
        inner.set(value.data + 1, value.length - 2);
        value = inner;
    }
    // out is set only here, so on each failure above it keeps what the caller passed in.
    out = value;
    return true;
}

Vector<Keystroke> recording;
bool recording_on = false;
// The slot chosen when recording began, used when the stop call names none from 1 up.
int recording_target = 0;

} // namespace

// A key with neither a name nor a character in 33 to 255 has no text: out is emptied and the
// result is false.
bool shortcut_text_build(const Keystroke& k, String& out)
{
    std::string s;
    prefixes_append(s, k);
    if (k.key == 32) {
        s += "Space";
    } else if (k.key >= 33 && k.key <= 255) {
        s += char(k.key);
    } else {
        const char* name = key_name_of(k.key);
        if (!name) {
            out = String();
            return false;
        }
        s += name;
    }
    out = string_of(s);
    return true;
}

// Appends the recorded keys to what out already holds, parted by commas. A caller that wants the
// recording alone passes an empty String.
void macro_recording_text(String& out)
{
    std::string s(out.data ? out.data : "", size_t(out.length));
    for (int i = 0; i < recording.count; ++i) {
        const Keystroke& k = *recording.get(i);
        const size_t l = s.size();
        if (l > 0)
            s += ',';
        prefixes_append(s, k);
        if (const char* name = key_name_of(k.key))
            s += name;
        else if (k.key >= 33 && k.key <= 255)
            s += char(k.key);
        else
            s.resize(l);
    }
    out = string_of(s);
}

// Adds the keys of a macro text to into without clearing it. The comma between keys is optional,
// so "abc" gives three keys. A comma that follows a key is a separator and the next one is a key
// itself: "a,,,b" gives a, comma and b.
void macro_text_parse(Vector<Keystroke>& into, const String& text)
{
    const std::string s(text.data ? text.data : "", size_t(text.length > 0 ? text.length : 0));
    size_t at = 0;
    while (at < s.size()) {
        // Blanks and line breaks between keys are skipped, which is why a space key is written as
        // "Space".
        while (at < s.size() && (s[at] == ' ' || s[at] == '\r' || s[at] == '\n' || s[at] == '\t'))
            ++at;
        if (at >= s.size())
            break;
        Keystroke k;
        // Looping takes the prefixes in any order, so both "Ctrl+Shift+P" and the "Shift+Ctrl+P"
        // written by prefixes_append are understood.
        for (;;) {
            if (starts_with_i(s, at, "Shift+")) {
                k.modifiers |= KEY_MOD_SHIFT;
                at += 6;
            } else if (starts_with_i(s, at, "Ctrl+")) {
                k.modifiers |= KEY_MOD_CTRL;
                at += 5;
            } else if (starts_with_i(s, at, "Alt+")) {
                k.modifiers |= KEY_MOD_ALT;
                at += 4;
            } else {
                break;
            }
        }
        // A modifier without a key ends the text.
        if (at >= s.size())
            break;
        bool named = false;
        // The first name that fits wins, so the table must list F10, F11 and F12 before F1;
        // otherwise "F12" would be read as F1 and a separate 2.
        for (const KeyName* n = key_names; n->name; ++n) {
            if (starts_with_i(s, at, n->name)) {
                k.key = int32_t(n->code);
                at += std::char_traits<char>::length(n->name);
                named = true;
                break;
            }
        }
        // Without a name one byte is the key, taken as unsigned so that codes above 127 stay
        // positive. It also moves at on, which lets the loop end.
        if (!named)
            k.key = static_cast<unsigned char>(s[at++]);
        into.add(k);
        if (at < s.size() && s[at] == ',')
            ++at;
    }
}

int macros_count_get()
{
    const int n = globals_ini_read_int(k_section, "NumMacros", 0);
    // Slots 0 to 10 exist whatever the file says; NumMacros can only add more.
    return n > 11 ? n : 11;
}

void macros_count_set(int n) { (void)globals_ini_write_int(k_section, "NumMacros", n); }

bool macro_slot_valid(int slot) { return slot >= 0 && slot < macros_count_get(); }

bool macro_key_name(int slot, String& key)
{
    if (!macro_slot_valid(slot))
        return false;
    // Sixteen bytes hold the M, the ten digits of the largest int and the ending null.
    char name[16];
    std::snprintf(name, sizeof name, "M%d", slot);
    key = string_of(name);
    return true;
}

// True means that the slot number is valid, not that a macro is stored. When the key is missing
// text keeps its former content, so macro_load and macro_default_present pass a new String.
bool macro_read(int slot, String& text)
{
    String key;
    if (!macro_key_name(slot, key))
        return false;
    (void)globals_value_read_whole(key.data, text);
    return true;
}

bool macro_write(int slot, const String& text)
{
    String key;
    if (!macro_key_name(slot, key))
        return false;
    const std::string value(text.data ? text.data : "", size_t(text.length));
    return globals_ini_write_string(k_section, key.data, value.c_str());
}

bool macro_load(int slot, Vector<Keystroke>& into)
{
    String text;
    if (!macro_read(slot, text))
        return false;
    macro_text_parse(into, text);
    return true;
}

bool macro_default_present()
{
    String text;
    // Slot 0 is always valid, so the length decides.
    return macro_read(0, text) && text.length > 0;
}

String macro_play_shortcut_text(int slot)
{
    if (slot == 0)
        return string_of("Ctrl+Shift+P");
    if (slot >= 1 && slot <= 10)
        return string_of(std::string("Alt+") + char('0' + slot % 10));
    return String();
}

String macro_record_shortcut_text(int slot)
{
    if (slot == 0)
        return string_of("Ctrl+Shift+R");
    if (slot >= 1 && slot <= 10)
        return string_of(std::string("Shift+Alt+") + char('0' + slot % 10));
    return String();
}

void macro_record_toggle(int slot)
{
    // While a recording runs, a toggle ends it instead of starting another, and slot then only
    // says where to save.
    if (recording_on) {
        (void)macro_record_stop(slot);
        return;
    }
    // The previous recording is kept until this point, so macro_recording_get can still return it
    // after a stop.
    recording.clear();
    recording_target = slot;
    recording_on = true;
}

bool macro_record_stop(int slot)
{
    if (!recording_on)
        return false;
    // Cleared before saving, so the recording is over even when the write fails.
    recording_on = false;
    // Started for slot 3 and stopped with 0, the recording goes to slot 3; stopped with 5, it goes
    // to slot 5.
    return macro_recording_save(slot >= 1 ? slot : recording_target);
}

// Adds the key without looking at recording_on, so a caller that wants keys only during a
// recording checks macro_recording_active first.
void macro_record_keystroke(int32_t key, uint32_t modifiers)
{
    Keystroke k;
    k.key = key;
    k.modifiers = modifiers;
    recording.add(k);
}

bool macro_recording_active() { return recording_on; }

int macro_recording_slot() { return recording_on ? recording_target : -1; }

// An empty recording is written as an empty text, after which macro_default_present reports false
// for slot 0.
bool macro_recording_save(int slot)
{
    String text;
    macro_recording_text(text);
    return macro_write(slot, text);
}

const Vector<Keystroke>& macro_recording_get() { return recording; }

} // namespace kx
