#pragma once
// The program's main window, recorded at start-up: the clipboard is opened
// on its behalf, and the taskbar shows its progress.

#include "platform/win/pf_win_types.h"

namespace kx {

HWND main_window_handle();
void main_window_handle_set(HWND window);

} // namespace kx
