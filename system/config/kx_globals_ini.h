#pragma once
// globals.ini: the framework's free-form state (tool-window positions and
// column widths, remembered paths, the framework version, options of single
// windows), beside the settings by id of settings.ini. Typed helpers over
// the INI value operations (kx_ini.h), the IniSerializer through which
// windows, dialogs and controls save and restore their state in an INI
// file, and the forgetting of the tool windows' saved positions.
//
// Every helper is one INI read or write of the file at globals_ini_path
// (kx_config.h); before the framework folders are set that path is empty
// and the reads answer absent. A missing file reads as absent keys.

#include "core/string/kx_string.h"
#include "core/values/kx_serializer.h"

#include <cstdint>

namespace kx {

// --- Reading: sections and keys are 8-bit texts ---
// True when the key exists; out then holds its raw text (untouched
// otherwise).
bool globals_ini_read_string(const char* section, const char* key, String& out);
// True only for the text "1"; false when absent.
bool globals_ini_read_bool(const char* section, const char* key);
int globals_ini_read_int(const char* section, const char* key, int def);
// out is cleared, then the raw text read and turned into UTF-16: a text
// that begins with '|' is UTF-8 after it (the narrow path form), any other
// is in the ANSI code page. The conversion's result (an absent key leaves
// out empty).
bool globals_ini_read_string_w(const char* section, const char* key, String& out);

// --- Writing: the INI writer's result ---
bool globals_ini_write_string(const char* section, const char* key, const char* value);
bool globals_ini_write_int(const char* section, const char* key, int value);
// "1" or "0".
bool globals_ini_write_bool(const char* section, const char* key, bool value);
// The UTF-16 text in the narrow path form: the ANSI code page when it holds
// every character, else '|' and UTF-8.
bool globals_ini_write_string_w(const char* section, const char* key, const String& wide);

// --- Remembered paths: "Table" / "ExportFP" and "ExportHTMLFP" ---
bool table_export_path(String& out);
bool table_export_path_set(const char* path);
bool table_export_html_path(String& out);
bool table_export_html_path_set(const char* path);

// Deletes the saved positions of the framework's tool windows from
// globals.ini, rovevava.ini and speller.ini. A missing key or file is not
// an error.
void window_positions_forget();

// The Serializer over one INI file: the current group path is the INI
// section (groups joined by '\', so group Inner inside group Outer is the
// section "Outer\Inner"), each value one key of it. A short-lived object
// that holds no open file: every value is one INI read or write.
class IniSerializer : public Serializer {
public:
    // The INI file, in the narrow path form; globals.ini unless set_file
    // changes it.
    String file;
    // 0: values are the raw INI text. Non-zero: values pass through the INI
    // escaping ("%XX" for control bytes, '%', '"' and '\'', quoted when they
    // begin or end with a blank).
    uint32_t escaped_values = 0;

    IniSerializer();
    // A UTF-16 path, kept in the narrow path form.
    void set_file(const String& wide_path);

    // The whole path names the section: no splitting into groups. True.
    bool path_enter(const char* p) override;
    // No root to return to: false.
    bool to_root() override;
    // Loading: v becomes its own text form first, then receives the key's
    // text when the key exists (true); it keeps that text form when the key
    // is absent (false). Saving: v's text form under name; the writer's
    // result.
    bool value(const char* name, Var& v) override;
    // A UTF-16 text, whatever the escaping mode, as ini_value_from_utf16's
    // ASCII form (read back whole, however long): any text comes back as it
    // was. A value that is not a text goes to value.
    bool value_utf16(const char* name, Var& v) override;
    // Cuts the section at its last '\' (one without any is emptied).
    bool end_group() override;
    bool remove_value(const char* name) override;
    // Refuses an empty name; else appends '\' (when the section is not
    // empty) and the name.
    bool begin_group(const char* name) override;
    void clear_group() override;
};

} // namespace kx
