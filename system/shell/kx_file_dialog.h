#pragma once
// The file Open and Save dialogs and the folder browser, over the
// platform's common dialogs (pf_shell_dialogs.h), whose windows the dialog
// kit provides. Until it is there every dialog answers as cancelled.
//
// Both run on the GUI thread. They give false when the user cancelled or
// the dialog failed, and leave the path as it was then.

#include "core/string/kx_string.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// --- Open and Save ---

constexpr uint32_t FILE_DIALOG_SAVE = 1;           // else Open
constexpr uint32_t FILE_DIALOG_MULTIPLE = 2;       // Open: several files may be chosen
constexpr uint32_t FILE_DIALOG_CREATE = 4;         // Save: create a chosen file that does not exist, empty
constexpr uint32_t FILE_DIALOG_MUST_EXIST = 8;     // the file must exist
constexpr uint32_t FILE_DIALOG_FULL_PATHS = 16;    // several files: each further one as a full path
constexpr uint32_t FILE_DIALOG_CRLF = 32;          // several files: separated by "\r\n", else ';'
constexpr uint32_t FILE_DIALOG_NOT_RECENT = 64;    // not added to the recent documents

// flags FILE_DIALOG_*; path (UTF-16, in and out): an existing folder opens
// the dialog there with an empty name, else the dialog opens in the path's
// folder with its name (dropped when it is no valid file name); filter:
// description and pattern pairs, each ended by a zero (the list's final
// zero may be left out); default_extension with or without its point;
// title: empty for "Save" / "Open". True when the user chose: path then
// holds the chosen file. Several files chosen come as the folder joined
// with the first name, then each further one after ';' (or "\r\n") as a
// bare name (or a full path).
bool file_dialog_w(HWND owner, uint32_t flags, String& path, const String& filter, const String& default_extension,
                   const String& title);
// The 8-bit form: path an 8-bit path (ANSI, or '|' and UTF-8), the texts
// ANSI. Each path of the result is 8-bit on its own.
bool file_dialog(HWND owner, uint32_t flags, String& path, const String& filter, const String& default_extension,
                 const String& title);

// --- The folder browser ---

// flags: the low 16 bits choose the root.
constexpr uint32_t FOLDER_BROWSE_ROOT_MASK = 0xFFFF;
constexpr uint32_t FOLDER_BROWSE_ROOT_COMPUTER = 1;        // My Computer: every folder
constexpr uint32_t FOLDER_BROWSE_ROOT_PROGRAMS = 2;        // the user's menu entries
constexpr uint32_t FOLDER_BROWSE_ROOT_COMMON_PROGRAMS = 3; // the system's menu entries
// Other roots: the desktop, also every folder.
constexpr uint32_t FOLDER_BROWSE_OLD_STYLE = 0x20000;
constexpr uint32_t FOLDER_BROWSE_EDIT_BOX = 0x40000;
// The start folder and the result are relative to the root's folder.
constexpr uint32_t FOLDER_BROWSE_RELATIVE = 0x80000;

struct FolderBrowseRequest {
    HWND owner = 0;
    String folder; // UTF-16, in and out: selected at the start, then the choice
    String title;  // UTF-16, above the folders
    uint32_t flags = 0;
};

// True when the user chose a folder that has a path: request.folder then
// holds it.
bool folder_browse(FolderBrowseRequest& request);

} // namespace kx
