#pragma once
// The file history of a document window: the recently used files, most
// recent first, at most 30, saved with the window's settings and shown as
// the first 9 entries at the end of its first menu-bar menu (commands 11023
// to 11031). The operations are WindowBase's (kx_window_base.h); these are
// their constants and the menu text.
//
// Paths are compared ignoring ASCII letter case, as Windows' file names
// are; the stored entry keeps the case it was first added with.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

constexpr int FILE_HISTORY_MOST = 30;
constexpr int FILE_HISTORY_MENU_MOST = 9;
// file_history_add's flags.
constexpr uint32_t FILE_HISTORY_NO_SYNC = 1; // no state save and sync
constexpr uint32_t FILE_HISTORY_APPEND = 2;  // at the end instead of the front
// A menu entry's option flags.
constexpr uint32_t FILE_HISTORY_OPTION_FLAGS = 0x210;
// Paths longer than this show as "..." and their last 57 characters.
constexpr int FILE_HISTORY_SHOWN_MOST = 60;
constexpr int FILE_HISTORY_SHOWN_TAIL = 57;

// The UTF-16 text of menu entry n (1-based): "&n  path".
String file_history_menu_text(int n, const String& path);

// Whether a loaded entry is kept: not blank, no control characters (a
// settings file a user edited or imported may hold anything).
bool file_history_entry_loadable(const String& path);

} // namespace kx
