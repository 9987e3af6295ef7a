#pragma once
// FileEditControl: the single-line field that asks for one file path. A
// remembering combobox with a "Browse" feature button that runs the file
// dialog, a base folder against which relative paths are resolved, a
// file-type filter and default extension for the dialog, validation with
// fixed messages, single-file drop and paste, and optional actions on the
// named file (kx_file_edit_actions.cpp): edit, open, preview, copy,
// delete, explore its folder.
//
// Paths here are Linux paths: '/' and '\' both separate, an absolute path
// begins with '/' (drive letters and "\\" prefixes are still read as
// syntax), and %variables% are expanded from the environment. Every pair
// of 8-bit and UTF-16 members is kept in step by its setters: 8-bit to
// UTF-16 with the control's code page (a leading '|' marks UTF-8), UTF-16
// to 8-bit by the path conversion (plain when the round trip is exact,
// else '|' and UTF-8).
//
// Nothing the user types, drops or pastes is ever run by a shell: files
// are handed to the desktop's opener as one argument of an argument array.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"

#include <cstdint>

namespace kx {

class FileEditControl;
class Icon;

// --- options ---
constexpr uint32_t FILE_EDIT_DELETE = 0x1;
constexpr uint32_t FILE_EDIT_EDIT = 0x2;
constexpr uint32_t FILE_EDIT_OPEN = 0x4;
constexpr uint32_t FILE_EDIT_NO_COPY = 0x10;
constexpr uint32_t FILE_EDIT_PREVIEW = 0x20;
constexpr uint32_t FILE_EDIT_KEEP_DIR = 0x40;
constexpr uint32_t FILE_EDIT_CREATE_MISSING = 0x80;
constexpr uint32_t FILE_EDIT_OPEN_MATCHES = 0x400;

// --- dialog flags (the file dialog's) ---
constexpr uint32_t FILE_EDIT_DIALOG_OPEN = 64;
constexpr uint32_t FILE_EDIT_DIALOG_SAVE = 65;
constexpr uint32_t FILE_EDIT_DIALOG_OPEN_ANY = 72;
constexpr uint32_t FILE_EDIT_DIALOG_NO_VALIDATION = 8;
// The picker's dialog flags (bit 8: no validation of the typed name) as
// the file dialog's (system/shell/kx_file_dialog.h, whose bit 8 asks for an
// existing file instead).
uint32_t file_dialog_flags_of(uint32_t picker_flags);

// --- validate flags ---
constexpr uint32_t FILE_VALIDATE_SEARCH = 0x3;       // 1 or 2: existence by a directory search
constexpr uint32_t FILE_VALIDATE_EXTENSION = 16;
constexpr uint32_t FILE_VALIDATE_ABSOLUTE = 32;
constexpr uint32_t FILE_VALIDATE_BLANK_OK = 0x100;
constexpr uint32_t FILE_VALIDATE_FOLDER_OK = 0x200;
constexpr uint32_t FILE_VALIDATE_EXISTS = 0x400;
// Before a file is copied to the clipboard; before a log file is.
constexpr uint32_t FILE_VALIDATE_COPY = 1024;
constexpr uint32_t FILE_VALIDATE_COPY_LOG = 1027;

// --- commands ---
constexpr int32_t PICKER_COMMAND_EXPLORE = 11102;
constexpr int32_t PICKER_COMMAND_EDIT = 11263;
constexpr int32_t PICKER_COMMAND_VIEW_LOG = 11275;
constexpr int32_t PICKER_COMMAND_COPY = 11329;
constexpr int32_t PICKER_COMMAND_BROWSE = 11350;
constexpr int32_t PICKER_COMMAND_PREVIEW = 11383;
constexpr int32_t PICKER_COMMAND_DELETE = 11387;
constexpr int32_t PICKER_COMMAND_OPEN = 11410;
constexpr int32_t PICKER_COMMAND_NONE = 11000;

// The stock pictures the pickers use.
Icon* picker_icon_browse();
Icon* picker_icon_file();
Icon* picker_icon_folder();
Icon* picker_icon_copy();
Icon* picker_icon_delete();
Icon* picker_icon_edit();
Icon* picker_icon_preview();

// What a window hears of its file pickers: a window class that wants them
// derives from this beside WindowBase. Paths are UTF-16 and may be edited;
// true from a browse hook ends the browse.
class FilePickerWindowHooks {
public:
    virtual ~FilePickerWindowHooks() = default;
    virtual bool file_browse_before(FileEditControl*, String&) { return false; }
    virtual bool file_browse_after(FileEditControl*, String&) { return false; }
    virtual void file_path_resolve(FileEditControl*, String&) {}
};

// The same for the controls that own a file picker (the picker itself
// answers its own path hook first).
class FilePickerOwnerHooks {
public:
    virtual ~FilePickerOwnerHooks() = default;
    virtual bool file_browse_before(FileEditControl*, String&) { return false; }
    virtual bool file_browse_after(FileEditControl*, String&) { return false; }
    virtual void path_hook(FileEditControl*, String&) {}
};

class FileEditControl : public HistoryComboboxControl, public FilePickerOwnerHooks {
public:
    FileEditControl();
    FileEditControl(const FileEditControl& other) = default;

    // ===== Members =====
    uint32_t file_options = 0;
    uint32_t dialog_flags = FILE_EDIT_DIALOG_OPEN;
    uint32_t match_flags = 0;
    String title;          // 8-bit
    String title_w;        // UTF-16
    String browse_folder;  // 8-bit path
    String browse_folder_w;
    const char* filter = nullptr;       // not owned
    const char16_t* filter_w = nullptr; // not owned; wins when set
    String default_ext;    // 8-bit, without the dot
    String default_ext_w;
    String base_folder;    // 8-bit path
    String base_folder_w;
    int32_t browse_command = PICKER_COMMAND_NONE;
    bool store_relative = false;
    bool strip_extension = false;

    // ===== Setters =====
    // A save dialog (flags 65) / an open dialog that accepts any name
    // (flags 72), each with a filter and default extension; the browse
    // folder is cleared.
    void setup(const char* filter_text, const char* extension);
    void filter_set(const char* filter_text, const char* extension);
    // "Image Files (*.jpg;*.gif;*.png)" opening in the folder (UTF-16).
    void image_filter_set(const String& folder_w);
    void filter_text_set(const char* filter_text) { filter = filter_text; }
    void dialog_flags_set(uint32_t flags) { dialog_flags = flags; }
    void default_ext_set(const char* extension);
    void default_ext_clear();
    void start_path_set(const char* folder);
    void start_path_set_w(const String& folder_w);
    void base_folder_set(const char* folder);
    void base_folder_set_w(const String& folder_w);
    void title_set(const char* text);
    // The text from an 8-bit path (code page 0; '|' marks UTF-8), set as
    // UTF-16.
    void path_set(const char* path);
    // The names of the files a path pattern (wildcards allowed) finds in
    // the base folder become the list's entries.
    void entries_from_spec(const char* spec);
    // Only browsing changes the text.
    void fixed_set();

    // ===== Operations =====
    static constexpr uint32_t BROWSE_FORCE = 0x1;
    bool browse_run(uint32_t force);
    // The starting path of the dialog (steps 2 to 5 of a browse).
    String browse_start_path();
    // The dialog's filter: description then patterns, each ended by a zero.
    String browse_filter();
    // The text resolved against the base folder (UTF-16); the 8-bit twin
    // against the 8-bit base folder, as an 8-bit path.
    String path_resolve();
    String path_resolve_against(const String& base_w);
    String full_path_get();
    bool validate(uint32_t flags);
    // The text in UTF-16: 8-bit text widened as a path with the code page.
    String text_wide_get() const;
    // The command table of the picker; false for the others.
    bool picker_command(int32_t id);

    // ===== Actions (kx_file_edit_actions.cpp) =====
    bool edit_file();
    bool open_file(const char* title, Icon* icon);
    virtual bool preview();
    virtual bool copy_to_clipboard();
    bool delete_file();
    bool explore_folder();
    ButtonControl* explore_button_add();

    // ===== Menu parts =====
    virtual void menu_head_add(Menu& menu);
    virtual void menu_tail_add(Menu&) {}

    // ===== Overrides =====
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    bool value_exchange(Serializer& s) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    void path_hook(FileEditControl* c, String& path) override;
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& paths) override;
    bool files_paste() override;

protected:
    // The whole text replaced by a path (UTF-16) as one edit with an undo
    // step, in the control's storage.
    void text_replace_path(const String& path_w, bool take_focus);
    // A message beside the control (validation).
    void message_at(const char16_t* text, Icon* icon);
    // The owner chain's and window's browse hooks: true ends the browse.
    bool browse_hooks(String& path, bool after);
};

// Trimmed of space, CR, LF and tab at both ends (UTF-16).
String picker_trim_w(const String& s);
// A "file:" address to the path it names: the prefix and the address's
// leading '/' characters go, one '/' comes back in front (the Linux root)
// unless a drive follows, and %XX escapes are decoded as UTF-8.
String picker_file_url_to_path(const String& url_w);
// 8-bit path to UTF-16 with the code page (a leading '|' marks UTF-8).
String picker_widen_path(const String& path, int code_page);
// UTF-16 path to 8 bits (plain when exact, else '|' and UTF-8).
String picker_narrow_path(const String& path_w, int code_page);
// The file dialog's filter for one display text whose patterns stand in
// its last parentheses ("Text (*.txt)"; empty: all files): the text and
// its patterns, each ended by a NUL (UTF-16).
String picker_filter_pair(std::u16string text);

} // namespace kx
