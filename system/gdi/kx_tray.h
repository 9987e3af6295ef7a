#pragma once
// The notification-area icon and the taskbar button's progress.
//
// The icon wrappers speak to the shell with Windows' records: NIM_DELETE
// and NIM_MODIFY of the icon with the 508-byte NOTIFYICONDATAA, the tip
// with the 956-byte NOTIFYICONDATAW (at most 127 units). Adding the icon
// is the window system's.
//
// The progress is shown on the main window's taskbar button through the
// shell's TaskbarList object (ITaskbarList3), created once the button
// exists. Faults inside the object are caught.
//
// All of it belongs to the GUI thread.

#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// Each false (and nothing done) for a null window.
bool tray_icon_delete(HWND hwnd, uint32_t id);
bool tray_icon_set_icon(HWND hwnd, uint32_t id, HICON icon);
bool tray_icon_set_tip_w(HWND hwnd, uint32_t id, const char16_t* text);

// Creates the TaskbarList object and asks it for ITaskbarList3; false
// (and the object released) when either fails or faults.
bool taskbar_list_init();
// ITaskbarList3::SetProgressState for the main window; false when the
// interface is missing or the call fails or faults.
bool taskbar_progress_state(uint32_t state);
bool taskbar_progress_clear(); // TBPF_NOPROGRESS
bool taskbar_progress_busy();  // TBPF_INDETERMINATE
// SetProgressValue with the value out of 1,000.
bool taskbar_progress_value(int permille);
// f x 1,000 truncated and held to 0..1,000, then taskbar_progress_value.
bool taskbar_progress_fraction(double f);
// Releases the object; faults caught.
void taskbar_list_release();

} // namespace kx
