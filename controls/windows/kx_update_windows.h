#pragma once
// The windows of "Check For Update": its message boxes, the New Version
// box (Download, History, Home Page, Cancel) and the revision history's
// text window, installed as the update check's calls. The busy window is
// not among them yet: the check goes on without one.
//
// GUI thread only.

#include "core/string/kx_string.h"

namespace kx {

class WindowBase;

// The New Version box: the text, its title, and the button that closed it
// as the update check counts buttons (0 Cancel or closed, 1 Download,
// 2 History, 3 Home Page).
int update_new_version_box(WindowBase* owner, const char* title, const char* text);

// The window that shows a fetched revision history (title, text): by
// default a text viewer window with Copy, Save, Print and Exit; tests put
// a recorder in its place. Answers the previous one; null: the default.
using UpdateTextWindowFn = void (*)(WindowBase* owner, const char* title, const String& text);
UpdateTextWindowFn update_text_window_set(UpdateTextWindowFn fn);

// Installs the windows as the update check's calls (update_check_calls_set);
// uninstall puts the previous calls back.
void update_windows_install();
void update_windows_uninstall();

} // namespace kx
