#pragma once
// Shortcut files.
//
// A shortcut here is a freedesktop.org desktop entry that starts its
// target (platform/shell/pf_shell_link.h), the file the desktop's menus
// and the session's autostart folder (startup_folder_w) read. Those readers
// take only names ending in ".desktop", so the file of a link path written
// the Windows way ("Ostrel.lnk") is that path with its ".lnk" ending
// replaced by ".desktop" (shortcut_file_path_w); the program names and
// removes its shortcuts through that path.

#include "core/string/kx_string.h"
#include "platform/shell/pf_shell_link.h"

namespace kx {

// Appends ".LNK" to a UTF-16 path unless it already holds ".lnk" (case
// ignored).
void shortcut_extension_ensure(String& path);

// The file a link path is stored in: shortcut_extension_ensure, then a
// trailing ".lnk" (case ignored) becomes ".desktop"; a path that holds
// ".lnk" elsewhere gets ".desktop" appended.
String shortcut_file_path_w(const String& link_path);

// A new ShellLink object with the target (UTF-16 path) as its path and the
// target's first icon as its icon; null when it cannot be made. The caller
// releases it.
PfShellLinkW* shortcut_link_create(const String& target);

// Writes a shortcut to target at shortcut_file_path_w (link_path), making
// its folders. True when it was saved; faults are caught and give false.
bool shortcut_create(const String& link_path, const String& target);

} // namespace kx
