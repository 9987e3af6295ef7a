#pragma once
// The common file dialogs (GetOpenFileNameW, GetSaveFileNameW,
// CommDlgExtendedError) and the folder browser (SHBrowseForFolderW).
//
// The windows the user works in belong to the framework's dialog kit,
// which sits far above this layer: it installs a picker here
// (pf_shell_picker_set). Until one is installed every dialog answers as
// cancelled (false or null, extended error 0) at once and never waits.
//
// Around the picker these calls do what Windows' dialogs do for the flags
// the program passes: they work out where the dialog opens, check the
// choice (the file or its folder must exist, an existing file is replaced
// only when the user agrees), add the default extension, lay out several
// chosen files in the buffer, keep the current folder and report a buffer
// that is too small. A check that fails sends the picker back to the
// user, as Windows' dialog stays open after its message.
//
// Paths are UTF-16 with '/' (a '\' in a path handed in separates too).

#include "platform/shell/pf_shell_items.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// --- GetOpenFileNameW / GetSaveFileNameW ---

// The size the program gives Windows' record (OPENFILENAME_SIZE_VERSION_400).
constexpr uint32_t PF_OPENFILENAME_SIZE_VERSION_400 = 76;

constexpr uint32_t PF_OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t PF_OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t PF_OFN_NOCHANGEDIR = 0x00000008;
constexpr uint32_t PF_OFN_ALLOWMULTISELECT = 0x00000200;
constexpr uint32_t PF_OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t PF_OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t PF_OFN_EXPLORER = 0x00080000;
constexpr uint32_t PF_OFN_DONTADDTORECENT = 0x02000000;

// OPENFILENAMEW, the fields the program uses, with Windows' meanings. The
// record lives in memory only, so its layout is ours.
struct PfOpenFileNameW {
    uint32_t struct_size = 0;  // PF_OPENFILENAME_SIZE_VERSION_400
    HWND owner = 0;
    // Pairs of a description and its patterns ("*.txt;*.log"), each
    // zero-terminated, the list ending in a second zero. Null: none.
    const char16_t* filter = nullptr;
    // In: the filter shown first (1-based; 0 the first). Out: the one the
    // user left selected.
    uint32_t filter_index = 0;
    // In: a name (or a path) for the name field. Out: the choice.
    char16_t* file = nullptr;
    uint32_t max_file = 0;                // units in file
    const char16_t* initial_dir = nullptr; // null: the current folder
    const char16_t* title = nullptr;       // null: the picker's own
    uint32_t flags = 0;                    // PF_OFN_*
    // Out: where the (first) name and its extension begin in file.
    uint16_t file_offset = 0;
    uint16_t file_extension = 0;
    // Added, after a '.', to a chosen name without an extension.
    const char16_t* default_extension = nullptr;
};

// Runs the Open / Save dialog. True when the user chose: file then holds
// the full path of the choice, or, for several files chosen with
// PF_OFN_ALLOWMULTISELECT, the folder, a zero, each name with a zero after
// it and a final zero (one file chosen that way comes as its full path
// with two zeros after it). False when the user cancelled (extended error
// 0) or the dialog failed (its extended error set). A choice that does not
// fit max_file gives false with PF_FNERR_BUFFERTOOSMALL and, as on Windows,
// the units it needs (at most 0xFFFF) in file's first unit.
//
// Flags acted on: OFN_FILEMUSTEXIST (implies OFN_PATHMUSTEXIST),
// OFN_PATHMUSTEXIST, OFN_OVERWRITEPROMPT, OFN_ALLOWMULTISELECT,
// OFN_NOCHANGEDIR (the current folder is put back afterwards; without it
// a choice makes the chosen file's folder the current one). The others
// are handed to the picker as they are. The recent-documents list is not
// kept here, so OFN_DONTADDTORECENT changes nothing.
bool pf_get_open_file_name_w(PfOpenFileNameW* ofn);
bool pf_get_save_file_name_w(PfOpenFileNameW* ofn);

// CommDlgExtendedError: the calling thread's reason for the last dialog's
// false, 0 after a cancel or a success.
constexpr uint32_t PF_CDERR_STRUCTSIZE = 0x0001;
constexpr uint32_t PF_CDERR_INITIALIZATION = 0x0002;
constexpr uint32_t PF_CDERR_DIALOGFAILURE = 0xFFFF;
constexpr uint32_t PF_FNERR_INVALIDFILENAME = 0x3002;
constexpr uint32_t PF_FNERR_BUFFERTOOSMALL = 0x3003;
uint32_t pf_comm_dlg_extended_error();

// --- SHBrowseForFolderW ---

constexpr uint32_t PF_BIF_RETURNONLYFSDIRS = 0x0001;
constexpr uint32_t PF_BIF_EDITBOX = 0x0010;
constexpr uint32_t PF_BIF_NEWDIALOGSTYLE = 0x0040;
constexpr uint32_t PF_BIF_SHAREABLE = 0x8000;

// Messages to the callback.
constexpr uint32_t PF_BFFM_INITIALIZED = 1;
// Messages the callback sends to the browser's window. BFFM_SETSELECTIONW:
// wparam true and lparam a UTF-16 path, or wparam false and lparam an id
// list; the browser opens with that folder selected.
constexpr uint32_t PF_BFFM_SETSELECTIONW = 0x0400 + 103;

// BrowseCallbackProc: the browser's window, the message, its lparam and
// the caller's data. Its answer is ignored for the messages sent here.
using PfBrowseCallback = int32_t (*)(HWND hwnd, uint32_t message, LPARAM lparam, LPARAM data);

// BROWSEINFOW.
struct PfBrowseInfoW {
    HWND owner = 0;
    const PfItemIdList* root = nullptr;  // null: the desktop
    char16_t* display_name = nullptr;    // PF_MAX_PATH units or null
    const char16_t* title = nullptr;     // the text above the folders
    uint32_t flags = 0;                  // PF_BIF_*
    PfBrowseCallback callback = nullptr;
    LPARAM data = 0;
    int32_t image = 0;  // out: no icons here, always 0
};

// Runs the folder browser: a hidden window of its own (extended style
// WS_EX_CONTEXTHELP, as Windows' browser) is made, owned by info->owner,
// and the callback is sent PF_BFFM_INITIALIZED with it before the user
// sees anything; then the picker runs. Answers the chosen item as a new id
// list (free it with pf_il_free, pf_co_task_mem_free or the shell's
// allocator), display_name holding its name; null when the user cancelled
// or nothing is installed to ask. With PF_BIF_RETURNONLYFSDIRS a path that
// is not an existing folder goes back to the user.
PfItemIdList* pf_sh_browse_for_folder_w(PfBrowseInfoW* info);

// --- The picker ---

struct PfFileFilter {
    std::u16string description;
    std::u16string patterns;
};

// What the Open or Save dialog asks of the user.
struct PfFilePickRequest {
    HWND owner = 0;
    bool save = false;
    bool multiple = false;      // several files may be chosen
    std::u16string folder;      // absolute: the folder the dialog opens in
    std::u16string name;        // the name field's text
    std::vector<PfFileFilter> filters;
    uint32_t filter_index = 1;  // 1-based, into filters
    std::u16string title;       // empty: the picker's own
    std::u16string default_extension;
    uint32_t flags = 0;         // the PF_OFN_* flags as the caller gave them
};

// The user's answer: the chosen files (one unless request.multiple; a
// relative path is taken in request.folder) and the filter left selected.
struct PfFilePickChoice {
    std::vector<std::u16string> paths;
    uint32_t filter_index = 1;
};

// What the dialog tells the user about a choice before it goes back to
// them; for replace it asks, and true goes ahead.
enum class PfPickNotice {
    replace,        // the file exists: replace it?
    file_not_found, // OFN_FILEMUSTEXIST
    path_not_found, // its folder does not exist (or, in the browser, the
                    // folder itself)
    invalid_name,   // several files from more than one folder
};

// What the folder browser asks.
struct PfFolderPickRequest {
    HWND owner = 0;           // the browser's window
    std::u16string root;      // the folder at the top; empty: every folder
    std::u16string selection; // selected at the start (empty: the root)
    std::u16string title;
    uint32_t flags = 0;       // the PF_BIF_* flags
};

// The chosen folder; empty for the root item itself (My Computer has no
// path).
struct PfFolderPickChoice {
    std::u16string path;
};

// The user-facing half, which the dialog kit provides. Each call waits for
// the user; false is a cancel.
class PfShellPicker {
public:
    virtual bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) = 0;
    virtual bool pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice) = 0;
    virtual bool notice(PfPickNotice notice, const std::u16string& path) = 0;

protected:
    ~PfShellPicker() = default;
};

// Installs the picker (null: none, every dialog cancelled); answers the
// one before. Set at start-up, before any dialog runs.
PfShellPicker* pf_shell_picker_set(PfShellPicker* picker);

} // namespace kx
