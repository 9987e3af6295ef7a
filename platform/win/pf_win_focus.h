#pragma once
// Activation and the keyboard focus, as Windows keeps them: each thread
// has its own active top-level window and its own focus window; one
// window of the process is the foreground window, and its thread takes the
// keyboard input.
//
// Activating a window sends, in order: WM_NCACTIVATE(FALSE) and
// WM_ACTIVATE(WA_INACTIVE, the new window) to the window that was active;
// when the foreground moves from one thread to another, WM_ACTIVATEAPP
// (FALSE, the new thread) to every top-level window of the thread losing
// it, WM_KILLFOCUS to its focus window, and WM_ACTIVATEAPP(TRUE, the old
// thread) to every top-level window of the thread gaining it; then the new
// window comes to the top of the z-order (WM_WINDOWPOSCHANGING / CHANGED
// with SWP_NOMOVE | SWP_NOSIZE), and gets WM_NCACTIVATE(TRUE) and
// WM_ACTIVATE(WA_ACTIVE or WA_CLICKACTIVE, the old window; the high word
// nonzero when it is minimised), whose default processing gives it the
// focus unless it is minimised. Moving the focus sends WM_KILLFOCUS(the
// new window) to the old focus window and WM_SETFOCUS(the old window) to
// the new one.
//
// ShowWindow with SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWMAXIMIZED and
// SW_SHOWMINIMIZED, SetWindowPos without SWP_NOACTIVATE and CreateWindow
// with WS_VISIBLE activate a top-level window; SW_MINIMIZE activates the
// next one. A window that is hidden, destroyed or disabled gives up the
// focus (a child hands it to its parent, a disabled window to nobody);
// when the active window is hidden, destroyed or minimised, its owner is
// activated, else the next visible, enabled top-level window of the thread
// in z-order, else none.
//
// Headless, a foreground request is always granted. A window of another
// thread is activated by SetForegroundWindow only, which sends that
// thread its messages (it must be taking messages, as for any send).

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// The calling thread's focus window (0 for none).
HWND pf_get_focus();
// Gives the focus to a window of the calling thread, activating its
// top-level window first when that is not the active one; 0 takes the
// focus away. Answers the window that had the focus. Fails (0) for a
// window of another thread (5), a dead one (1400), and one that is, or
// has a parent that is, disabled or minimised, as Windows refuses them.
HWND pf_set_focus(HWND hwnd);
// The calling thread's active window (0 for none, also while another
// thread is in the foreground).
HWND pf_get_active_window();
// Activates a top-level window of the calling thread (0 deactivates the
// active one); answers the window that was active. 0 for a window of
// another thread (5), a child window (87), a dead one (1400).
HWND pf_set_active_window(HWND hwnd);
// The foreground window (0 for none).
HWND pf_get_foreground_window();
// Activates a window of any thread (a child's top-level window) and makes
// it the foreground window. False for a dead window (1400).
bool pf_set_foreground_window(HWND hwnd);
// The window hwnd owns that was active last, as long as it lives and is
// visible; else hwnd itself (also for a child or an owned window).
HWND pf_get_last_active_popup(HWND hwnd);

}  // namespace kx
