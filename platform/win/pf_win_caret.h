#pragma once
// Carets: the blinking text mark, one per thread, as Windows keeps it.
//
// A thread has at most one caret, in one of its windows; making another
// replaces it, and it goes when its window is destroyed. A new caret is
// hidden (a hide count of 1); ShowCaret counts down and HideCaret up, and
// the caret shows while the count is 0. While shown it blinks on the
// layer's timers: a WM_SYSTIMER for the caret's window every blink time,
// which DispatchMessage handles itself. It is drawn by inverting its
// rectangle in the window (solid, through a grey pattern, or through its
// bitmap, which the caller keeps until the caret goes); BeginPaint takes
// it off the window and EndPaint puts it back. Positions are in the
// window's client coordinates.

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// The bitmap argument of CreateCaret: a solid caret, a grey one, or a
// bitmap handle whose size the caret takes.
constexpr HBITMAP PF_CARET_SOLID = 0;
constexpr HBITMAP PF_CARET_GREY = 1;

// Makes the calling thread's caret in hwnd (a window of the thread),
// replacing the one it had. A width or height of 0 is the window border's
// (SM_CXBORDER, SM_CYBORDER). False for a dead window (1400), one of
// another thread (5), a bitmap that is not one (6).
bool pf_create_caret(HWND hwnd, HBITMAP bitmap, int32_t width, int32_t height);
// False when the thread has no caret.
bool pf_destroy_caret();
// hwnd 0: the thread's caret, in whichever window; else it must be the
// caret's window. False when the thread has no caret or hwnd is not its
// window.
bool pf_show_caret(HWND hwnd);
bool pf_hide_caret(HWND hwnd);
// False when the thread has no caret (GetCaretPos also for a null out).
bool pf_set_caret_pos(int32_t x, int32_t y);
bool pf_get_caret_pos(PfPoint* out);
// The blink time of every caret, in milliseconds (530 at first; INFINITE:
// no blinking). False with 87 for 0.
bool pf_set_caret_blink_time(uint32_t ms);
uint32_t pf_get_caret_blink_time();

}  // namespace kx
