#pragma once
// The framework's own file chooser: the listing of one folder's files as
// the file picker shows them (names, type texts, sizes and dates), the
// status line, the path field and the choice the picker hands back, and
// the case-blind file-type patterns of the Open and Save dialogs.
//
// File names are outside data: a name that is not valid UTF-8 is listed
// with replacement characters and flagged, so that accepting it can be
// refused instead of handing back another file's path. Listing reads the
// folder and each entry's attributes only; it never opens a file (a FIFO
// or a device would block or change state).

#include "controls/kx_button.h"
#include "controls/kx_splitter.h"
#include "controls/kx_text_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/table/kx_table.h"
#include "controls/tree/kx_tree.h"
#include "dialogs/kx_folder_tree.h"
#include "core/string/kx_string.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class Icon;

// Window flags.
constexpr uint32_t FILE_PICK_SEVERAL = 0x1;
constexpr uint32_t FILE_PICK_STATUS_PENDING = 0x2;
constexpr uint32_t FILE_PICK_NETWORK_ADDED = 0x4;
constexpr uint32_t FILE_PICK_NO_UTC_CHOICE = 0x8;
constexpr uint32_t FILE_PICK_WIDE = 0x10;

// Commands.
constexpr int32_t FILE_PICK_COMMAND_ACCEPT = 11021;
constexpr int32_t FILE_PICK_COMMAND_CANCEL = 11022;
constexpr int32_t FILE_PICK_COMMAND_FOLDER_DELETE = 11095;
constexpr int32_t FILE_PICK_COMMAND_FOLDER_CREATE = 11096;
constexpr int32_t FILE_PICK_COMMAND_DESELECT_ALL = 11152;
constexpr int32_t FILE_PICK_COMMAND_SELECT_ALL = 11212;
constexpr int32_t FILE_PICK_COMMAND_COPY_LIST = 11216;
constexpr int32_t FILE_PICK_COMMAND_NETWORK = 11235;
constexpr int32_t FILE_PICK_COMMAND_STATUS = 11332;
constexpr int32_t FILE_PICK_COMMAND_UTC = 11443;

// Windows' attribute bits as the directory search reports them.
constexpr uint32_t FILE_ATTRIBUTE_BITS_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_BITS_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_BITS_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_BITS_LINK = 0x400;

// One file of the listed folder.
struct FilePickEntry {
    std::string raw_name;   // the name's bytes on disk
    std::u16string name;    // as shown; U+FFFD for bytes that are not UTF-8
    bool name_valid = true; // the name is valid UTF-8
    uint64_t size = 0;
    int64_t modified = 0;   // seconds since 1970, UTC
    uint32_t attributes = 0;
};

// The files of folder (UTF-8 path): every entry but ".", ".." and folders
// (a link to a folder counts as a folder, as on Windows; a broken link is
// listed as itself). The order is the folder's own. False with errno set
// when the folder cannot be read; an entry that vanishes while being read
// is skipped.
bool file_pick_entries_read(const std::string& folder, std::vector<FilePickEntry>& out);

// Only the entries whose names match patterns (file_pick_patterns_match);
// an empty pattern list keeps all.
void file_pick_entries_filter(std::vector<FilePickEntry>& entries, const std::u16string& patterns);

// Bytes that may not be UTF-8 as UTF-16, U+FFFD for each bad sequence;
// valid tells whether all of it was UTF-8.
std::u16string file_pick_name_decode(const std::string& bytes, bool* valid);

// "1,234,567".
std::u16string file_pick_size_text(uint64_t size);
// "2026/12/17 09:05:03" in local time, or in UTC.
std::u16string file_pick_date_text(int64_t modified, bool utc);
// "3 files containing 1,234 bytes (1.21 KB)".
std::u16string file_pick_status_text(uint64_t count, uint64_t total);
// "Date" or "Date (UTC)".
const char* file_pick_date_title(bool utc);

// The type text of a name: the description registered for its extension,
// else "<EXT> File"; empty without an extension.
std::u16string file_pick_type_text(const std::u16string& name);

// Whether name matches one of patterns ("*.eml;*.msg"): '*' any run, '?'
// one character, letters matched ignoring case as on Windows; "*.*" and
// "*" match every name.
bool file_pick_patterns_match(const std::u16string& name, const std::u16string& patterns);

// Case-blind ordering of names, the table's text order.
bool file_pick_name_less(const std::u16string& a, const std::u16string& b);

// The path field: in several-files mode the folder with a trailing '/'
// and the names each followed by ';', the last ';' removed; in one-file
// mode the folder joined with the one name (or the folder alone).
std::u16string file_pick_path_field(const std::u16string& folder, const std::vector<std::u16string>& names,
                                    bool several);

// What Accept hands back in several-files mode: each chosen file's full
// path on a line ending in CR LF.
std::u16string file_pick_choice_lines(const std::u16string& folder, const std::vector<std::u16string>& names);

// The folder joined with a name with exactly one '/' between.
std::u16string file_pick_join(const std::u16string& folder, const std::u16string& name);

// Blanks (spaces, tabs, CR, LF) trimmed off both ends.
std::u16string file_pick_trim(const std::u16string& text);

// The files and folders under a folder, deleted permanently: a symbolic
// link inside is removed as a link, never entered, so nothing outside the
// folder is touched. False with errno set at the first failure.
bool file_pick_folder_remove(const std::string& folder);

// Deletes a folder with its contents: into the user's Trash, or, with
// permanent, through file_pick_folder_remove. False on failure (the
// system's last error set for the Trash, errno for a permanent delete).
bool file_pick_folder_delete(const std::string& folder, bool permanent);

// The folder and any missing parents (a relative name is taken under
// parent; '/' and '\' separate). False with errno set when it cannot be
// made; path receives what was asked for.
bool file_pick_folder_make(const std::string& parent, const std::string& name, std::string& path);

// --- The window ---

// The table of the listed folder's files: "Filename", "Type", "Size" and
// "Date" (or "Date (UTC)"), one row or several rows selectable.
class FileTableControl : public TableControl {
public:
    FileTableControl();
    void columns_setup(bool several, bool utc);
    void date_title_set(bool utc);
    // The default widths measured again, and narrowed to fit the table
    // when they are wider, each column keeping its header and the Date
    // column a whole date.
    void widths_fit();
    // One row per entry, the rows sorted again; answers the sizes' sum.
    uint64_t rows_fill(const std::vector<FilePickEntry>& entries, bool utc);
};

// What the system's Open and Save dialogs add to the picker.
struct FilePickExtras {
    bool save = false; // the path field is the name field; a new name is accepted
    // Pairs of a description and its patterns; empty: no "Files of type:".
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    uint32_t filter_index = 1; // 1-based, in and out
    std::u16string name;       // the name field's start
};

class FilePickerWindow : public WindowBase, public TableOwner, public TreeWindowHooks {
public:
    using WindowBase::run;
    FilePickerWindow();
    ~FilePickerWindow() override;
    FilePickerWindow(const FilePickerWindow&) = delete;
    FilePickerWindow& operator=(const FilePickerWindow&) = delete;

    // ===== Members =====
    String* output = nullptr;
    uint32_t flags = 0;
    uint8_t show_utc = 0;
    std::u16string pending_name;
    std::vector<FilePickEntry> entries;
    uint64_t files_found = 0;
    std::u16string start_path; // output's text when set up, UTF-16
    std::u16string folder;     // the listed folder's path as shown; empty: none
    std::string folder_real;   // its bytes on disk
    TextControl path_label;
    Editbox path_field;
    ButtonControl accept_button;
    ButtonControl cancel_button;
    FolderTreeControl tree; // settings key "Tree"
    SplitterControl splitter;
    FileTableControl table;
    TextControl status;
    // The system dialog's additions (extras_set before setup).
    FilePickExtras extras;
    bool extended = false;
    TextControl type_label;
    ComboboxControl type_dropdown;
    // What Accept chose, as UTF-16 paths (the system dialog reads these).
    std::vector<std::u16string> chosen;

    // ===== Running =====
    void setup(WindowBase* owner, String* out, const char* title_text);
    void setup_w(WindowBase* owner, String* out, const char16_t* title_text, uint32_t caller_flags, Icon* icon);
    // The window's loop: true when it ended with Accept.
    bool run_picker();
    void extras_set(const FilePickExtras& e);

    // ===== Operations =====
    // Lists path (a real folder path) as the tree's selection would.
    void folder_select(const std::u16string& path);
    void list_fill();
    void status_refresh();
    void path_field_update();
    void accept();
    void folder_create();
    void folder_delete();
    void file_list_copy();
    // The window's own settings exchange beside the base's overloads.
    using WindowBase::state_exchange;
    void state_exchange(bool saving);
    // The selected rows' names (several-files mode) or the current row's.
    std::vector<std::u16string> selected_names();
    // The patterns of the chosen "Files of type:" entry; empty: all.
    std::u16string patterns_current();

    // ===== Window operations =====
    void enable_states_update() override;
    void on_closing() override;
    void layout() override;
    void on_create() override;
    void command(int32_t id) override;
    void window_menu_extend(Menu* menu) override;
    bool table_selection_changed(TableControl*, int row, int column, int selected) override;
    void table_cell_focus_changed(TableControl*, int row, int column, int entered) override;
    bool table_cell_double_clicked(TableControl*, int row, int column) override;
    // The tree's menu offers "Create folder" and "Delete folder" while a
    // folder is selected.
    void tree_menu_entries_add(TreeControl* t, Menu& menu, TreeControlBranch* selected) override;
    bool tree_event_after(TreeControl* t, int code, TreeControlBranch* branch, TreeControlBranch* old,
                          uint32_t flags) override;
    void control_change_after(Control* c) override;

private:
    bool refuse_bad_name(const std::u16string& path);
    bool widths_pending_ = false;
};

// Runs the picker on 8-bit paths with several files allowed.
bool file_pick(WindowBase* owner, String& output, const char* title);
// Runs it with the caller's flags on UTF-16 paths.
bool file_pick_w(WindowBase* owner, String& output, const char16_t* title, uint32_t flags, Icon* icon);

// The paths a several-files Accept of the path field names: the field's
// form "dir/a.txt;b.txt" gives each name in the first one's folder; a
// folder (the field's starting "dir/", or a typed folder) is no file and
// is left out.
std::vector<std::u16string> file_pick_field_files(const std::vector<std::u16string>& chosen);

struct FilesChooseRequest;
// The "Choose Files" window of the file list fields: the picker started
// in the request's folder, several files or one, with its title (UTF-8);
// true with the chosen files' full paths.
bool files_choose_window(FilesChooseRequest& request);

} // namespace kx
