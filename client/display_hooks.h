#pragma once
// The main window's display hooks, run after the settings are loaded and
// when the selected branch under "Settings" is left, so that the display
// options take effect at once; and the message list's key hook.
//
// GUI thread only.

#include <cstdint>

namespace ostrel {

class MainWindow;

// Records whether the message list's branches show the unread count
// ("ShowUnread"), and sets the "Display toolbar" option from the
// toolbar's actual visibility (off when there is no toolbar). Run when a
// navigation branch is selected and after the settings are loaded.
void display_toolbar_sync(MainWindow& window);
// The display options applied: the branch labels and the title when the
// unread-count option changed since display_toolbar_sync (not with
// force), the toolbar per "Display toolbar", the HTML views' "Hyperlink
// URL popup", the message list's date formats (the shown list rebuilt
// when they changed, not with force).
void display_settings_apply(MainWindow& window, bool force);
// The unread-count state display_toolbar_sync recorded.
bool display_unread_count_recorded();

// The current folder pane's keys: Ctrl+E (the message's raw text in the
// editor, client/message_edit.h), Ctrl+T (the spam check) and
// Ctrl+Shift+Z (speech). True when it handled the key; Ctrl+T and
// Ctrl+Shift+Z are declined (false) until their commands come, Ctrl+E
// when there is no message to edit.
bool message_list_key(uint32_t key, uint32_t modifiers);

} // namespace ostrel
