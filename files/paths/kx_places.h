#pragma once
// The user's places and the program's own path, as the rest of the program
// asks for them (8-bit paths in the form of kx_narrow_path.h, or UTF-16).
// Where each lies on Linux is platform/fs/pf_folders.h's choice.

namespace kx {

class String;

// The temporary folder (temp_folder, temp_folder_w) is in kx_temp_file.h.
// The user's home folder.
String profile_folder();
String profile_folder_w();
// The folder for the user's settings ($XDG_CONFIG_HOME, ~/.config).
String appdata_folder_w();
// The folder for the user's data such as mail ($XDG_DATA_HOME,
// ~/.local/share).
String user_data_folder_w();

// Windows' own folder as the system gives it, without a trailing
// separator: here the folder of the operating system's installed files
// (pf_folder_windows).
String windows_folder();
String windows_folder_w();

// The running program's file path (8-bit path form); false on failure.
bool app_file_path_in_place(String& path);
String app_file_path();
String app_file_path_w();

// Replaces each %name% by the environment variable's value; a name that is
// not set stays as it is, with its percent signs. The UTF-16 form refuses a
// result of 32,000 units or more, the 8-bit form one of 32,000 bytes or
// more: false, text unchanged.
bool expand_environment(String& text);
bool expand_environment_w(String& text);

} // namespace kx
