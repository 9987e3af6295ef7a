#pragma once
// The mouse: capture (SetCapture, ReleaseCapture, GetCapture), leave and
// hover tracking (TrackMouseEvent), and the door through which mouse input
// comes in: a test standing in for the user, or the display backend
// reporting what the real mouse did.
//
// pf_input_mouse_move, pf_input_mouse_button and pf_input_mouse_wheel do
// what Windows does with a mouse event: they move the pointer (the
// position pf_get_cursor_pos answers and every queued message carries),
// keep the button's key state (VK_LBUTTON ... VK_XBUTTON2) and queue the
// message as hardware input of the window's thread:
// - to the window holding the capture, in its client coordinates, without
//   WM_SETCURSOR; the capture of the thread that took it last counts;
// - else to the window under the pointer (pf_window_from_point, its
//   WM_NCHITTEST answer deciding): the client message (WM_MOUSEMOVE,
//   WM_xBUTTONDOWN/UP, MK_* bits in wParam, the client point in lParam) for
//   HTCLIENT, the non-client one (WM_NCMOUSEMOVE ..., the hit code in
//   wParam, the screen point in lParam) elsewhere, each after WM_SETCURSOR
//   (wParam the window, lParam the hit code and the message);
// - a button going down in a window whose top-level window is not active
//   first sends WM_MOUSEACTIVATE (wParam that top-level window); MA_ACTIVATE
//   and MA_ACTIVATEANDEAT activate it (WA_CLICKACTIVE), the ...ANDEAT answers
//   drop the click;
// - a second press of the same button on the same window and part within
//   GetDoubleClickTime and SM_CXDOUBLECLK by SM_CYDOUBLECLK pixels (centred
//   on the first) is a double click: WM_xBUTTONDBLCLK for a class with
//   CS_DBLCLKS (else a plain press), WM_NCxBUTTONDBLCLK always;
// - a disabled window gets no mouse message, only WM_SETCURSOR with
//   HTERROR;
// - the wheel goes to the capture window, else to the window under the
//   pointer, as Windows 10's default "scroll inactive windows" setting
//   has it: WM_MOUSEWHEEL / WM_MOUSEHWHEEL with the delta (WHEEL_DELTA a
//   notch) in the high word of wParam and the screen point in lParam.
// The messages a window is sent on the way (WM_NCHITTEST, WM_SETCURSOR,
// WM_MOUSEACTIVATE) go to it at once; from another thread than the
// window's they wait for it as SendMessage does, and the activation is
// done only for a window of the calling thread: the input is meant to be
// fed on the GUI thread.
//
// Every call is safe from any thread.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// WM_MOUSEACTIVATE answers.
constexpr LRESULT PF_MA_ACTIVATE = 1;
constexpr LRESULT PF_MA_ACTIVATEANDEAT = 2;
constexpr LRESULT PF_MA_NOACTIVATE = 3;
constexpr LRESULT PF_MA_NOACTIVATEANDEAT = 4;

// The X button of WM_XBUTTON* (high word of wParam).
constexpr uint16_t PF_XBUTTON1 = 0x0001;
constexpr uint16_t PF_XBUTTON2 = 0x0002;

// One notch of the wheel.
constexpr int32_t PF_WHEEL_DELTA = 120;

// TrackMouseEvent.
constexpr uint32_t PF_TME_HOVER = 0x00000001;
constexpr uint32_t PF_TME_LEAVE = 0x00000002;
constexpr uint32_t PF_TME_NONCLIENT = 0x00000010;
constexpr uint32_t PF_TME_QUERY = 0x40000000;
constexpr uint32_t PF_TME_CANCEL = 0x80000000;
constexpr uint32_t PF_HOVER_DEFAULT = 0xFFFFFFFF;

struct PfTrackMouseEvent {
    uint32_t cb_size = sizeof(PfTrackMouseEvent);
    uint32_t flags = 0;
    HWND hwnd = 0;
    uint32_t hover_time = PF_HOVER_DEFAULT;
};

// Gives the calling thread's capture to hwnd, a window of that thread, and
// answers the window that held it (0 for none). The loser gets
// WM_CAPTURECHANGED with the new holder in lParam. 0 with 1400 for a dead
// window; 0 and no change for a window of another thread, as Windows.
// hwnd 0 releases the capture.
HWND pf_set_capture(HWND hwnd);
// Ends the calling thread's capture (WM_CAPTURECHANGED, lParam 0, to the
// holder); true also when there was none.
bool pf_release_capture();
// The calling thread's capture window, 0 for none.
HWND pf_get_capture();

// Asks for WM_MOUSELEAVE (TME_LEAVE) when the pointer leaves the window's
// client area (its non-client area with TME_NONCLIENT: WM_NCMOUSELEAVE),
// and for WM_MOUSEHOVER / WM_NCMOUSEHOVER (TME_HOVER) when it rests within
// SPI_GETMOUSEHOVERWIDTH by SPI_GETMOUSEHOVERHEIGHT pixels for hover_time
// ms (HOVER_DEFAULT: SPI_GETMOUSEHOVERTIME), counted by a timer of the
// window on the layer's tick source. Each request ends with its message;
// leaving ends both. TME_CANCEL ends the named requests, TME_QUERY fills
// the record with the one standing. A leave asked for while the pointer is
// not there comes at once. One request stands at a time, as Windows keeps
// one per thread (the program has one GUI thread). False with 87 for a
// wrong cb_size or flags, 1400 for a dead window, 5 for a window of another
// thread.
bool pf_track_mouse_event(PfTrackMouseEvent* event);

// The pointer moves to (x, y), screen coordinates.
bool pf_input_mouse_move(int32_t x, int32_t y);
// A button goes down or up at the pointer: PF_VK_LBUTTON, PF_VK_RBUTTON,
// PF_VK_MBUTTON, PF_VK_XBUTTON1 or PF_VK_XBUTTON2 (87 for another code).
bool pf_input_mouse_button(int32_t button, bool down);
// The wheel turns by delta (WHEEL_DELTA a notch; positive away from the
// user, or to the right for the horizontal wheel).
bool pf_input_mouse_wheel(int32_t delta, bool horizontal);
// The answers are true when a message was queued, false when none was
// (no window there, a disabled one, a click eaten by WM_MOUSEACTIVATE).

}  // namespace kx
