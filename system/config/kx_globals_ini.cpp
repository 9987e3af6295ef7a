// globals.ini helpers, the INI serializer and the forgetting of tool-window
// positions.

#include "system/config/kx_globals_ini.h"

#include "core/values/kx_var.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"

namespace kx {
namespace {

// A String may hold no data pointer. The INI writer takes a null value as an order to delete the
// key, so an empty text has to go out as "" to be stored as an empty value.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

// An empty file name is WIN.INI to the INI operations: a path that is not
// set yet must never reach them, or framework state would land there.
bool path_set(const String& path) { return path.length > 0; }

} // namespace

// --- Reading ---

bool globals_ini_read_string(const char* section, const char* key, String& out)
{
    const String path = globals_ini_path();
    if (!path_set(path))
        return false;
    String text;
    if (!ini_read_raw(&text, section, key, text_of(path)))
        return false;
    // Reached only when the key exists, so a failed read leaves the caller's text as it was.
    out.take(text);
    return true;
}

bool globals_ini_read_bool(const char* section, const char* key)
{
    String text;
    // Texts such as "true" or "01" count as false, just like an absent key.
    return globals_ini_read_string(section, key, text) && text.equals_cstr("1");
}

int globals_ini_read_int(const char* section, const char* key, int def)
{
    const String path = globals_ini_path();
    return path_set(path) ? ini_read_int(section, key, def, text_of(path)) : def;
}

bool globals_ini_read_string_w(const char* section, const char* key, String& out)
{
    out.clear();
    // The read's result is dropped: out is already empty when the key is absent, and the caller
    // gets the conversion's result, not whether the key was there.
    globals_ini_read_string(section, key, out);
    // The narrow path form: '|' and UTF-8, else the ANSI code page.
    return path_to_wide_in_place(out, 0);
}

// --- Writing ---

bool globals_ini_write_string(const char* section, const char* key, const char* value)
{
    const String path = globals_ini_path();
    // A null value deletes the key. The path test comes first and short-circuits, so nothing is
    // written before start-up.
    return path_set(path) && ini_write_string(section, key, value, text_of(path));
}

bool globals_ini_write_int(const char* section, const char* key, int value)
{
    const String path = globals_ini_path();
    return path_set(path) && ini_write_int(section, key, value, text_of(path));
}

bool globals_ini_write_bool(const char* section, const char* key, bool value)
{
    return globals_ini_write_string(section, key, value ? "1" : "0");
}

bool globals_ini_write_string_w(const char* section, const char* key, const String& wide)
{
    String narrow;
    path_to_narrow(wide, narrow, 0);
    return globals_ini_write_string(section, key, text_of(narrow));
}

// --- Remembered paths ---

bool table_export_path(String& out) { return globals_ini_read_string("Table", "ExportFP", out); }
bool table_export_path_set(const char* path) { return globals_ini_write_string("Table", "ExportFP", path); }
bool table_export_html_path(String& out) { return globals_ini_read_string("Table", "ExportHTMLFP", out); }
bool table_export_html_path_set(const char* path) { return globals_ini_write_string("Table", "ExportHTMLFP", path); }

// --- Tool-window positions ---

namespace {

struct SavedKey {
    const char* section;
    const char* key;
};

// A row has to name the section and key under which the window saves; a window that starts saving
// under another name needs a new row to be forgotten.
const SavedKey k_globals_positions[] = {
    {"FontPicker", "ClientX"},
    {"FontPicker", "ClientY"},
    {"SurfaceEditorWindow", "WindowPos"},
    {"StockTexturePicker", "WindowPosition"},
    {"ConfigEditor", "KXConfigEditorPosition"},
    {"ConfigEditor", "HorzSplitter"},
    {"ConfigEditor", "TreeDrawerSplitter"},
    {"Search", "WindowPosition"},
    {"ColorPicker", "ClientX"},
    {"Macros", "WindowPosition"},
    {"Feedback", "WindowPosition"},
    {"PrintText", "WindowPosition"},
    {"PrintImage", "WindowPosition"},
    {"PrintPreview", "WindowPosition"},
    {"FilePicker", "WindowPosition"},
    {"FilePicker", "FileTableWidths"},
    {"CharacterMap", "ClientWidth"},
    {"SQL Command Window", "CommandWindowPos"},
    {"Folvane", "WindowPos"},
    {"EditboxStats", "WindowPosition"},
    {"EditboxStats", "TableWidths"},
    {"AttachmentViewer", "WindowPos"},
    {"Browser", "WindowPosition"},
    {"PreviewImage", "WindowPosition"},
    {"SystemTools", "WindowPosition"},
    {"Backup", "WindowPosition"},
    {"Backup", "TableWidths"},
    {"ClipboardInspector", "WindowPosition"},
    {"ClipboardInspector", "Splitter"},
    {"EmailBrowser", "WindowPosition"},
    {"EmailBrowser", "MessagesWidths"},
    {"EmailBrowser", "AttTableWidths"},
    {"EmailBrowser", "ToolbarCustm"},
    {"EmailViewer", "WindowPosition"},
    {"EmailViewer", "AttTableWidths"},
};

// The HTML editor's dialogs.
const SavedKey k_rovevava_positions[] = {
    {"TablePropsWindow", "WindowPosition"},
    {"HTMLStyleEditor", "WindowPos"},
    {"HTMLStyleEditor", "ScopeTableWidths"},
    {"HTMLAttributeEditor", "WindowPos"},
    {"HTMLAttributeEditor", "Splitter"},
    {"HTMLAttributeEditor", "TableWidths"},
    {"CharMapUnicode", "WindowPosition"},
    {"ListPropsWindow", "WindowPosition"},
    {"InsertLink", "WindowPosition"},
    {"ImageProps", "WindowPosition"},
};

// The spell-check dialog.
const SavedKey k_speller_positions[] = {
    {"Window", "Height"},
    {"Window", "Width"},
    {"Window", "Position"},
};

// N is taken from the array itself, so a table can gain rows without a count to update. The path
// is tested for each file, and the results of the deletions are dropped, so one failure doesn't
// stop the rest.
template <size_t N>
void forget(const SavedKey (&keys)[N], const String& path)
{
    if (!path_set(path))
        return;
    for (const SavedKey& k : keys)
        ini_delete_key(k.section, k.key, text_of(path));
}

} // namespace

void window_positions_forget()
{
    // Before start-up the framework's files have no place yet.
    if (!path_set(globals_ini_path()))
        return;
    forget(k_globals_positions, globals_ini_path());
    forget(k_rovevava_positions, rovevava_ini_path());
    forget(k_speller_positions, speller_ini_path());
}

// --- IniSerializer ---

IniSerializer::IniSerializer() { file = globals_ini_path(); }

void IniSerializer::set_file(const String& wide_path) { path_to_narrow(wide_path, file, 0); }

// Replaces the current section instead of appending to it; a null leaves it empty.
bool IniSerializer::path_enter(const char* p)
{
    path.clear();
    if (p)
        path.append_cstr(p);
    return true;
}

bool IniSerializer::to_root() { return false; }

// The saving flag picks the direction and escaped_values the pair of INI calls. Both directions
// need the same escaped_values: a '%' saved as "%25" would come back from a raw read as those
// three characters.
bool IniSerializer::value(const char* name, Var& v)
{
    if (!path_set(file))
        return false;
    if (!saving) {
        // Done before the read, because a found text is moved straight into v.text.
        v.to_string_in_place();
        String text;
        const bool found = escaped_values ? ini_read_escaped(&text, text_of(path), name, text_of(file))
                                          : ini_read_raw(&text, text_of(path), name, text_of(file));
        if (found)
            v.text.take(text);
        return found;
    }
    String text;
    v.to_text(text);
    return escaped_values ? ini_write_escaped(text_of(path), name, text_of(text), text_of(file))
                          : ini_write_string(text_of(path), name, text_of(text), text_of(file));
}

// Loading needs the whole-value read because the stored form is much longer than the text: U+4E2D
// is three UTF-8 bytes and is stored as "%E4%B8%AD", nine characters. At that rate 456 such
// characters take 4104, more than the 4095 an ordinary read returns.
bool IniSerializer::value_utf16(const char* name, Var& v)
{
    if (!path_set(file))
        return false;
    if (!saving) {
        String stored;
        if (!ini_read_raw_whole(&stored, text_of(path), name, text_of(file)))
            return false;
        String wide;
        ini_value_to_utf16(stored, wide);
        // String lengths count bytes, so half of that is the number of UTF-16 units. An empty
        // result may have no pointer and is passed as u"".
        v.set_wide_string_n(wide.data_w() ? wide.data_w() : u"", wide.length / 2);
        return true;
    }
    if (v.storage != VAR_STORE_TEXT)
        return value(name, v);
    String stored;
    ini_value_from_utf16(v.text.data_w(), v.text.length / 2, stored);
    return ini_write_string(text_of(path), name, text_of(stored), text_of(file));
}

bool IniSerializer::end_group()
{
    group_pop();
    return true;
}

bool IniSerializer::remove_value(const char*) { return false; }

// A refused name leaves the section unchanged, so no end_group may follow it: that would cut the
// enclosing group instead. With "Outer" open, it would leave the section empty.
bool IniSerializer::begin_group(const char* name)
{
    if (!name || !*name)
        return false;
    if (path.length > 0)
        path.append_bytes("\\", 1);
    path.append_cstr(name);
    return true;
}

void IniSerializer::clear_group() {}

} // namespace kx
