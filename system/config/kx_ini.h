#pragma once
// INI files, two ways.
//
// The value operations read and write one value at a time through the
// private-profile functions (platform/registry/pf_profile). Section, key,
// value and default are 8-bit texts in the ANSI code page, converted to
// UTF-16 for the profile functions and back ('?' for what the code page
// cannot hold); the file is an 8-bit path (files/paths/kx_narrow_path: a
// leading '|' marks UTF-8). An empty file name is Windows' own profile
// file, WIN.INI. A value comes back cut to 4,095 UTF-16 units. None of them
// raises an error: a failed read gives the default (false for the raw
// form), a failed write false.
//
// INI_File reads a whole INI text into a table of sections and keys; it
// never writes. Section names are folded to ASCII lower case, and keys too
// unless keep_key_case is set before loading. Names and values keep the
// file's bytes (no code-page conversion).
//
// ini_value_escape makes any bytes safe in a value: bytes below 32, '%',
// '"' and '\'' become "%XX" (upper-case hexadecimal); ini_value_unescape
// decodes every "%XX" with two hexadecimal digits.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace kx {

// --- Value operations (8-bit) ---

// The value; the default when the key is absent or the key is empty; an
// empty String for an empty section.
String ini_read_string(const char* section, const char* key, const char* default_value, const char* file);
// Whether the key exists (an empty value counts); its text goes to out (may
// be null). An empty section or key gives false.
bool ini_read_raw(String* out, const char* section, const char* key, const char* file);
// ini_read_raw, then ini_value_unescape of the text.
bool ini_read_escaped(String* out, const char* section, const char* key, const char* file);
// The profile functions' integer; the default when the key is absent or
// empty.
int ini_read_int(const char* section, const char* key, int default_value, const char* file);
// True when the text read with the default "1" or "0" is "1".
bool ini_read_bool(const char* section, const char* key, bool default_value, const char* file);
// The number at the first digit, sign or point of the raw text; the default
// when the key is absent or its text empty.
double ini_read_number(const char* section, const char* key, double default_value, const char* file);
// DateTime::parse of the raw text; the default when the key is absent or
// the text does not parse.
DateTime ini_read_date(const char* section, const char* key, const DateTime& default_value, const char* file);

// ini_read_raw without the cut at 4,095 units: the value whole, however
// long (up to 16,777,215 units).
bool ini_read_raw_whole(String* out, const char* section, const char* key, const char* file);
// Writes key=value; a null value deletes the key. True on success.
bool ini_write_string(const char* section, const char* key, const char* value, const char* file);
// Several keys of one section written in one change of the file (one
// synced replace instead of one per key); a null value deletes its key.
// False when any pair was refused; the others are written.
bool ini_write_strings(const char* section, const char* const* keys, const char* const* values, size_t count,
                       const char* file);
// The value escaped, and enclosed in double quotes when its first or last
// byte is a blank (space, CR, LF, tab), then written.
bool ini_write_escaped(const char* section, const char* key, const char* value, const char* file);
bool ini_write_int(const char* section, const char* key, int value, const char* file);
// "1" or "0".
bool ini_write_bool(const char* section, const char* key, bool value, const char* file);
bool ini_delete_key(const char* section, const char* key, const char* file);
// Reads the integer (with the default), writes value + delta, returns it.
int ini_add_int(int delta, const char* section, const char* key, int default_value, const char* file);
int ini_increment_int(const char* section, const char* key, int default_value, const char* file);
int ini_decrement_int(const char* section, const char* key, int default_value, const char* file);

// Has the profile functions write out what they hold of the file, so that a
// reader of the file itself sees every value written.
void ini_flush(const char16_t* path);

// In place; see the top of this header.
void ini_value_escape(String& s);
void ini_value_unescape(String& s);

// A UTF-16 text (units of 2 bytes) as a value of printable ASCII alone: its
// UTF-8 bytes, with every byte below 33 or above 126 and every '%', '"' and
// '\'' written "%XX". Line breaks, blanks at either end, quotes and the
// characters no code page holds so come back from a file of any encoding.
// An unpaired surrogate becomes U+FFFD.
void ini_value_from_utf16(const char16_t* text, int units, String& out);
// The reverse: every "%XX" decoded, then the bytes read as UTF-8, or in the
// ANSI code page when they are not well-formed UTF-8 (a value typed into the
// file by hand). out receives UTF-16 units.
void ini_value_to_utf16(const String& stored, String& out);

// --- UTF-16 cores of the value operations ---
// The texts are UTF-16, zero-terminated; null and empty are alike except
// for the value of ini_write_string_w (null deletes). An empty file is
// WIN.INI. Results are UTF-16 Strings.

String ini_read_string_w(const char16_t* section, const char16_t* key, const char16_t* default_value,
                         const char16_t* file);
bool ini_read_raw_w(String* out, const char16_t* section, const char16_t* key, const char16_t* file);
int ini_read_int_w(const char16_t* section, const char16_t* key, int default_value, const char16_t* file);
bool ini_write_string_w(const char16_t* section, const char16_t* key, const char16_t* value, const char16_t* file);

// --- The parsed INI text ---

// One section: key to value, in the order the keys came.
class INI_Section : public HashTable<String, String> {
public:
    // 0: keys are folded to ASCII lower case when stored and looked up.
    uint8_t keep_key_case = 0;

    // Stores or replaces the value of a key.
    void set(const String& key, const String& value);
    // True when the key exists; its value goes to out (may be null).
    bool get(const char* key, String* out) const;
};

// Section name (folded to lower case) to section.
class INI_File : public HashTable<INI_Section, String> {
public:
    // Set by the owner before loading; each section copies it when made.
    uint8_t keep_key_case = 0;

    // Flags of load, load_w and parse.
    static constexpr int DECODE_ESCAPES = 1; // ini_value_unescape every value
    static constexpr int EMPTY_FAILS = 2;    // an empty file counts as failure (load_w)

    // The 8-bit path converted to UTF-16, then load_w.
    bool load(const char* path, int flags);
    // Reads and parses the file: ".ini" added to a path without extension,
    // the profile functions flushed first, then the path as given and, when
    // that cannot be read, the path made absolute against the program's
    // folder. False (the table emptied) when the file cannot be read, or
    // with EMPTY_FAILS when it is empty.
    bool load_w(const char16_t* path, int flags);
    // Fills the table from INI text; true when it holds a section.
    bool parse(const String& text, int flags);
    // True when the section and key exist; the value goes to out (may be
    // null).
    bool get(const char* section, const char* key, String* out) const;
    // The section of that name (folded to lower case first), or null.
    INI_Section* section_find(const char* name) const;
    // The section of that name, made when missing.
    INI_Section* section_add(const char* name);

private:
    INI_Section* section_add_folded(const String& name);
};

} // namespace kx
