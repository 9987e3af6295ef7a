#pragma once
// File names at the boundary to Linux.
//
// Inside the program a path is UTF-16 (or an 8-bit path that the files
// library turns into UTF-16 first) in which both '/' and '\' separate
// folders. Linux names files in UTF-8 with '/' alone, so every path is
// turned into that form right at the system call, and names read from the
// system are turned back.

#include <cstddef>

namespace kx {

// UTF-16 path to the UTF-8 name for a system call into out (size bytes, 3 *
// units + 1 always suffice; always terminated when size > 0): every '\'
// becomes '/', unpaired surrogates become U+FFFD. Returns the bytes written.
[[nodiscard]] size_t pf_path_to_native(const char16_t* path, size_t units, char* out, size_t size);

// A UTF-8 name from the system to UTF-16 into out (units + 1 always
// suffice). Invalid UTF-8 becomes U+FFFD. Returns the units written.
[[nodiscard]] size_t pf_path_from_native(const char* name, size_t len, char16_t* out, size_t size);

// Whether both names reach one file: both exist (links followed, as an open
// would) and have the same device and inode. No letter case is folded: on
// Linux Mail and mail are two files.
bool pf_path_same_file(const char* native_a, const char* native_b);

// Whether something (a file, a folder, a dangling link) exists at a name.
bool pf_path_exists(const char* native);

// The process's current folder as UTF-8 into out; 0 (and the last error
// set) when it cannot be read or does not fit.
[[nodiscard]] size_t pf_path_current_folder(char* out, size_t size);

// Where a name really leads, as an open or a create would reach it, into
// out: made absolute against the current folder, every symbolic link of
// the folders and names that exist followed, "." and ".." steps taken and
// repeated '/' dropped; the part that does not exist yet is taken as
// written (its ".." steps lexically). Its length; 0 when it cannot be told
// (links that loop, a name too long for out or for the system).
[[nodiscard]] size_t pf_path_resolve(const char* native, char* out, size_t size);

} // namespace kx
