#pragma once
// Special folders, each from an ordered list of sources: the first source
// that answers a non-empty text wins. The sources are the shell's folder
// calls (pf_shell.h: the freedesktop.org folders), the registry's
// "Shell Folders" and "CurrentVersion" values, the environment and, last,
// a fixed text. The operations whose list ends in a fixed text never
// answer empty; the others are empty when nothing answers.
//
// The application-data and profile folders (appdata_folder_w,
// profile_folder_w) are files/paths/kx_places.h's: the settings folder and
// the home folder, which is what the shell answers for them here.
//
// Folders come without a trailing separator. Each UTF-16 operation
// (_w) has an 8-bit twin in the form of kx_narrow_path.h where the program
// uses one.
//
// The getters keep no state apart from the two framework folders, which
// the configuration store sets once at start-up before any thread reads
// them.

#include "core/string/kx_string.h"
#include "platform/ole/pf_com.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// The shell's folder and notification calls, which Windows binds from
// shell32 by name: a null entry is a call the system lacks, which counts as
// an empty answer. The defaults are the platform's (pf_shell.h); tests
// replace them to see the later sources answer.
struct ShellEntryPoints {
    size_t (*special_folder_path)(int32_t csidl, bool create, char* out, size_t size);
    uint32_t (*known_folder_path)(const PfGuid& id, uint32_t flags, char16_t** out);
    void (*change_notify)(uint32_t event, uint32_t flags, const void* item1, const void* item2);
};
const ShellEntryPoints& shell_entry_points();
// Null restores the platform's calls. Returns the set in use before.
const ShellEntryPoints* shell_entry_points_set(const ShellEntryPoints* points);

// --- The sources ---

// The shell's folder of a CSIDL, without creating it.
String shell_folder_w(int32_t csidl);
// A known folder by its id.
String known_folder_w(const PfGuid& id);
// The value of that name in HKEY_CURRENT_USER's "Shell Folders" key of
// Explorer (below Software, Microsoft, Windows, CurrentVersion).
String shell_folders_value_w(const char16_t* name);
// HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion" value name.
String current_version_value_w(const char16_t* name);

// --- The folders ---

String documents_folder_w();
String documents_folder();
String media_folder_w();
String start_menu_folder_w();
String programs_folder_w();
String startup_folder_w();
String startup_folder();

// Kinds of the Program Files and Common Files folders: the program's own
// view, the 64-bit folder, the default folder, the native folder. The
// program is native to a 64-bit system, so the native folder is the 64-bit
// one and its own view the default one.
constexpr int FOLDER_KIND_OWN = 1;
constexpr int FOLDER_KIND_64BIT = 2;
constexpr int FOLDER_KIND_DEFAULT = 3;
constexpr int FOLDER_KIND_NATIVE = 4;
String program_files_folder_w(int kind);
String program_files_folder(int kind);
String common_files_folder_w(int kind);
String common_files_folder(int kind);

// The system folder (GetSystemDirectory, else the Windows folder +
// "System32").
String system_folder_w();
String system_folder();
String system_folder_x86();

// The program's per-user data folder: the application-data folder joined
// with the product's data-folder name (ProductInfo), made with its parents
// when missing; and a second product-named folder inside it. Empty when the
// product names none or the folder cannot be made.
String app_user_folder_w();
String app_user_subfolder_w();

// The framework's folders, set at start-up by the configuration store:
// the shared folder (8-bit as stored) and the per-user folder. Empty until
// set.
String framework_common_folder();
String framework_common_folder_w();
void framework_common_folder_set(const String& folder);
String framework_user_folder();
void framework_user_folder_set(const String& folder);

} // namespace kx
