#pragma once
// The recycle bin: the freedesktop.org Trash of the user
// (<data folder>/Trash: $XDG_DATA_HOME/Trash, default ~/.local/share/Trash), the place desktop
// file managers show and restore from.
//
// An item is moved into Trash/files under a name not yet used there and
// described by Trash/info/<name>.trashinfo, which holds its original
// absolute path (percent-encoded as the freedesktop.org format asks) and the local
// deletion time. The info file is created first with O_EXCL, so that two
// processes never claim one name; it is removed again when the move fails.

#include <cstddef>

namespace kx {

// Moves a file or folder (UTF-8 path; a symbolic link is moved as the link
// itself) into the Trash. False with the last error set when it cannot be
// moved there (17 when it lies on another file system than the Trash).
[[nodiscard]] bool pf_trash_put(const char* path);

// The Trash folder of the user into buf (always terminated when size > 0);
// false when the path does not fit or no home is known.
[[nodiscard]] bool pf_trash_folder(char* buf, size_t size);

} // namespace kx
