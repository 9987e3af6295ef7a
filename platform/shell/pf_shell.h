#pragma once
// The shell: opening files, folders and addresses with their programs
// (ShellExecute), the special folders (SHGetSpecialFolderPath,
// SHGetKnownFolderPath) and the shell's change notification.
//
// Opening goes through xdg-open, the desktop's own opener, always started
// from an argument array: the file or address is one argument whatever
// characters it holds, and no shell ever reads it. A path handed over is
// made absolute first, so a name beginning with '-' never reads as an
// option. A file that is a program (a regular file the user may execute
// that is an executable image or starts with "#!") is started itself with
// its parameters, as Windows starts an .exe; any other file, executable
// bit or not, opens with its program.
//
// Verbs:
// - "open" (or none): the default program of the file, folder or address;
// - "explore": a folder in the file manager (xdg-open of a folder);
// - "edit": the default program of the file, which for a document is the
//   program that edits it (the desktop knows no separate edit action);
// - "print": not offered by the desktop's opener: SE_ERR_NOASSOC with last
//   error 1155;
// - "runas": never run. Nothing is started with raised rights, so the
//   verb answers SE_ERR_ACCESSDENIED with last error 740 (the operation
//   requires elevation);
// - any other verb: SE_ERR_NOASSOC, 1155.
//
// The special folders are the freedesktop.org ones: the user's folders of
// user-dirs.dirs read as xdg-user-dir reads them, the base folders of
// pf_folders.h, autostart for the start-up folder and the applications
// folders for the Start menu.

#include "platform/ole/pf_com.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// ShellExecute's results: above 32 is success, these are failures.
constexpr intptr_t PF_SE_ERR_FNF = 2;
constexpr intptr_t PF_SE_ERR_PNF = 3;
constexpr intptr_t PF_SE_ERR_ACCESSDENIED = 5;
constexpr intptr_t PF_SE_ERR_OOM = 8;
constexpr intptr_t PF_SE_ERR_NOASSOC = 31;
// What a successful call returns (Windows' instance handle, > 32).
constexpr intptr_t PF_SE_SUCCESS = 42;

// ShellExecuteW: opens file (a path, relative ones against folder, else
// the current folder; or an address such as "https:..." or "mailto:...")
// with verb. parameters reach a program that is started itself; a document
// or address opens without them, since the opener passes none on. folder
// (null or empty: the current one) is the working folder of what starts.
// show (PF_SW_*) is accepted for Windows' sake: the desktop decides how a window
// shows. Returns PF_SE_SUCCESS, or a failure with the last error set: 2
// for a missing file (3 when its folder is missing too), 5 for a file the
// user may not read, 31/1155 when nothing can open it (no opener, or the
// opener found no program for it).
intptr_t pf_shell_execute_w(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                            const char16_t* folder, int32_t show);

// Whether a path (UTF-8) names a document the desktop's opener shows with
// a program of its own: an existing regular file (links followed) that
// the user may read, that nobody may execute and that is no desktop entry
// (".desktop", which the opener would start). Links found in text from
// outside open a file only when this holds, so that they never start a
// program.
bool pf_shell_plain_document(const char* path);

// How long pf_shell_execute_w waits for what it started to finish, to read
// a failure from its exit status (xdg-open ends once the program is
// running). Past that, the start counts as done. 3000 ms unless changed;
// returns the value before. Tests that read what a fake opener recorded
// wait for it to end (pf_wait_forever).
uint32_t pf_shell_launch_wait_set(uint32_t ms);

// --- Special folders ---

// The CSIDL numbers the program asks for, with Windows' values.
constexpr int32_t PF_CSIDL_DESKTOP = 0x0000;
constexpr int32_t PF_CSIDL_PROGRAMS = 0x0002;
constexpr int32_t PF_CSIDL_PERSONAL = 0x0005;
constexpr int32_t PF_CSIDL_STARTUP = 0x0007;
constexpr int32_t PF_CSIDL_STARTMENU = 0x000B;
constexpr int32_t PF_CSIDL_MYMUSIC = 0x000D;
constexpr int32_t PF_CSIDL_MYVIDEO = 0x000E;
constexpr int32_t PF_CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int32_t PF_CSIDL_DRIVES = 0x0011;
constexpr int32_t PF_CSIDL_TEMPLATES = 0x0015;
constexpr int32_t PF_CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int32_t PF_CSIDL_APPDATA = 0x001A;
constexpr int32_t PF_CSIDL_PROGRAM_FILES = 0x0026;
constexpr int32_t PF_CSIDL_MYPICTURES = 0x0027;
constexpr int32_t PF_CSIDL_PROFILE = 0x0028;
constexpr int32_t PF_CSIDL_SYSTEMX86 = 0x0029;
constexpr int32_t PF_CSIDL_PROGRAM_FILES_COMMON = 0x002B;
// Or-ed into a CSIDL: make the folder when it is missing.
constexpr int32_t PF_CSIDL_FLAG_CREATE = 0x8000;

// SHGetSpecialFolderPathW, as UTF-8 without a trailing '/' into out (size
// bytes, always terminated when size > 0): its length, 0 when the folder
// has no path here or does not fit (last error set). With create (or
// PF_CSIDL_FLAG_CREATE) a missing folder is made with its parents.
//   desktop, desktop folder   the user's DESKTOP folder
//   personal                  DOCUMENTS; music, videos, pictures, templates
//                             their own user folders
//   application data          the settings folder (pf_folder_config)
//   profile                   the home folder
//   start menu, programs      <data folder>/applications, where the user's
//                             menu entries live
//   common programs           /usr/share/applications
//   startup                   <settings folder>/autostart
//   program files             /usr/lib; its common files /usr/share
//   system (x86)              the system folder (pf_folder_system)
//   drives (My Computer)      none: it is no folder
[[nodiscard]] size_t pf_sh_get_special_folder_path(int32_t csidl, bool create, char* out, size_t size);

// The known-folder ids the program asks for.
inline constexpr PfGuid PF_FOLDERID_PROGRAM_FILES{
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
inline constexpr PfGuid PF_FOLDERID_PROGRAM_FILES_X64{
    0x6D809377, 0x6AF0, 0x444B, {0x89, 0x57, 0xA3, 0x77, 0x3F, 0x02, 0x20, 0x0E}};
inline constexpr PfGuid PF_FOLDERID_PROGRAM_FILES_COMMON{
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
inline constexpr PfGuid PF_FOLDERID_PROGRAM_FILES_COMMON_X64{
    0x6365D5A7, 0x0F0D, 0x45E5, {0x87, 0xF6, 0x0D, 0xA5, 0x6B, 0x6A, 0x4F, 0x7D}};

// SHGetKnownFolderPath: the folder's path as UTF-16 in task memory (free it
// with pf_co_task_mem_free) in *out. The program is a native one, so the
// 64-bit folders are the default ones. PF_S_OK; PF_E_INVALIDARG (out null)
// for an id this system has no folder for; PF_E_POINTER for a null out;
// PF_E_OUTOFMEMORY.
uint32_t pf_sh_get_known_folder_path(const PfGuid& id, uint32_t flags, char16_t** out);

// One of the user's folders by its user-dirs.dirs name (DESKTOP, DOCUMENTS,
// DOWNLOAD, MUSIC, PICTURES, PUBLICSHARE, TEMPLATES, VIDEOS), as
// xdg-user-dir answers: the XDG_<name>_DIR line of
// <settings folder>/user-dirs.dirs ("$HOME/..." or an absolute path; the
// last line of a name wins; an empty value counts as none), else the home
// folder + "/Desktop" for DESKTOP and the home folder for the others. UTF-8
// without a trailing '/'; 0 when there is no home or it does not fit.
[[nodiscard]] size_t pf_xdg_user_dir(const char* name, char* out, size_t size);

// --- Change notification ---

constexpr uint32_t PF_SHCNE_ASSOCCHANGED = 0x08000000;
constexpr uint32_t PF_SHCNF_IDLIST = 0x0000;

// SHChangeNotify. For PF_SHCNE_ASSOCCHANGED the desktop's caches of
// associations are rebuilt from what the user's folders now hold:
// update-desktop-database over <data folder>/applications and
// update-mime-database over <data folder>/mime, each when the folder and
// the tool exist; readers of mimeapps.list need nothing. Other events have
// nothing to tell here. Like Windows' it answers nothing.
void pf_sh_change_notify(uint32_t event, uint32_t flags, const void* item1, const void* item2);

} // namespace kx
