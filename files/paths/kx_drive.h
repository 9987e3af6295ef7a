#pragma once
// The program's own folder and path, and the drive tests.
//
// Linux names no drives by letters: no letter exists here, so the letter
// tests answer 0 and false, and whether the program runs from a removable
// drive is asked of the mount that holds its file (platform/fs/pf_drive).

#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

namespace kx {

// Drive kind bits.
constexpr int DRIVE_EXISTS = 1;
constexpr int DRIVE_FIXED = 2;
constexpr int DRIVE_REMOVABLE = 4;
constexpr int DRIVE_OPTICAL = 8;
constexpr int DRIVE_RAM = 16;
constexpr int DRIVE_NETWORK = 32;

// The program's folder (its file path less the file name, no trailing
// separator) as an 8-bit path / UTF-16, its file name (UTF-16), and the
// folder joined with a file name (8-bit).
String app_folder();
String app_folder_w();
String app_file_name_w();
String app_path(const char* name);
// The upper-case drive letter of the program's path: 0 here.
char program_drive_letter();

bool drive_exists(char letter);
bool drive_letter_exists(char16_t letter);
int drive_kind(char letter);
void drive_letters_list(Vector<char>& out);
bool drive_is_removable(char letter);
// Whether a path (UTF-16) lies on a removable drive (USB stick, card).
bool drive_path_is_removable_w(const String& path);
// Whether the program's own file lies on a removable drive.
bool program_drive_is_removable();

} // namespace kx
