#pragma once
// Files the program deletes when it ends: temporary files handed to
// another component (the browser that shows a message, an editor) that
// may still read them after the code that wrote them has returned, so
// they cannot be removed at once.
//
// Any thread may add a path. The list is deleted by an exit handler the
// first add registers, and by files_delete_at_exit_now, which a caller
// that shuts down on its own terms may run earlier. Files already gone are
// passed over.

#include "core/string/kx_string.h"

namespace kx {

// Remembers the 8-bit path (the marked UTF-8 form allowed); an empty path
// and one already listed are ignored.
void file_delete_at_exit(const String& path);

// Deletes every remembered file and empties the list; returns how many
// were deleted.
int files_delete_at_exit_now();

} // namespace kx
