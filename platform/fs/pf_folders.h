#pragma once
// The user's places on Linux, each redirectable by the environment so that
// tests run in a temporary home:
// - home: $HOME, else the password database;
// - settings: $XDG_CONFIG_HOME, else ~/.config;
// - data (mail and other documents of the program): $XDG_DATA_HOME, else
//   ~/.local/share;
// - temporary files: <$TMPDIR, else /tmp>/korvex-<uid>/temp, a folder of the
//   user's own (mode 0700, no link, no one else let in) made on first use,
//   since /tmp is shared by every user.
// An environment value that is not an absolute path is ignored, as the XDG
// rules say. Each writes UTF-8 without a trailing '/' into out (size bytes,
// always terminated when size > 0) and returns its length; 0, with the last
// error set, when there is none or it does not fit.

#include <cstddef>

namespace kx {

[[nodiscard]] size_t pf_folder_home(char* out, size_t size);
[[nodiscard]] size_t pf_folder_config(char* out, size_t size);
[[nodiscard]] size_t pf_folder_data(char* out, size_t size);
// Makes the folder when it is missing; refuses (last error 5) one that is a
// link, belongs to someone else or lets others in.
[[nodiscard]] size_t pf_folder_temp(char* out, size_t size);

// Windows' own folder (GetWindowsDirectory): the folder that holds the
// operating system's installed files, /usr. The Windows sub-folders the
// program names under it ("Media", "System32", "Profiles") do not exist
// there, so what it looks for in them is not found.
[[nodiscard]] size_t pf_folder_windows(char* out, size_t size);

// Windows' system folder (GetSystemDirectory): where the system's programs
// and tools are installed, /usr/bin.
[[nodiscard]] size_t pf_folder_system(char* out, size_t size);

// A folder of the user's own that no one else can enter: it exists (or is
// made, mode 0700), is no link, belongs to the user and lets no one else
// in. False otherwise (last error 5 when it is there but fails the test).
[[nodiscard]] bool pf_private_folder(const char* path);

// mkdir -p of a path it may change while it works (it restores it); the
// folders it creates get mode 0700. False, with errno, when one cannot be
// made or a part is not a folder.
[[nodiscard]] bool pf_make_folders(char* path);

} // namespace kx
