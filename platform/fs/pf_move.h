#pragma once
// Copying and moving whole files (CopyFileW, MoveFileW) over POSIX.
// Names are UTF-8 Linux file names; failures leave a Windows error number
// in pf_last_error.

#include <cstddef>

namespace kx {

// MoveFileW: renames a file or folder. Within one file system this is one
// rename(2), atomic. Without replace it never replaces anything (an
// existing target fails with 183); with replace an existing file at the
// target is replaced in the same step (MoveFileEx's replace-existing), but
// never a folder (5). A symbolic link is moved or replaced as the link,
// never followed. Across file systems a plain file is copied (content,
// permission bits, times) to a new file beside the target, which is then
// put in place in one rename, and the source is removed afterwards; a
// folder or a link there fails with 17.
[[nodiscard]] bool pf_file_move(const char* source, const char* target, bool replace);

// CopyFileW: copies a plain file's content, permission bits and times
// (links followed for the source). The copy is written to a new file
// beside the target (O_EXCL, mode 0600 while it is written) and then put
// in place in one rename: an existing target is replaced as a whole, or,
// with fail_if_exists, left alone with 80. A folder as source fails with 5;
// a source that another handle holds without sharing reads fails with 32.
[[nodiscard]] bool pf_file_copy(const char* source, const char* target, bool fail_if_exists);

} // namespace kx
