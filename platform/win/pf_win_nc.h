#pragma once
// Non-client areas: the frames, captions, edges and scroll-bar places the
// default window procedure gives a window by its style (WM_NCCALCSIZE and
// AdjustWindowRect[Ex][ForDpi], its inverse), hit testing (WM_NCHITTEST),
// finding the window under a point (WindowFromPoint,
// ChildWindowFromPoint[Ex]) and a window's shape region (SetWindowRgn,
// GetWindowRgn).
//
// The sizes are Windows 10's, from pf_win_metrics at the system DPI (the
// ForDpi form at the caller's): a sizing frame (WS_THICKFRAME) is
// SM_CXSIZEFRAME plus SM_CXPADDEDBORDER on each side, a dialog frame
// (WS_DLGFRAME, which WS_CAPTION holds, or WS_EX_DLGMODALFRAME)
// SM_CXFIXEDFRAME, a plain border (WS_BORDER, or WS_EX_STATICEDGE on a
// window without one) SM_CXBORDER; the caption (both WS_CAPTION bits) is
// SM_CYCAPTION high below the top frame, SM_CYSMCAPTION for a tool window;
// WS_EX_CLIENTEDGE sinks the client SM_CXEDGE further; WS_VSCROLL and
// WS_HSCROLL take SM_CXVSCROLL and SM_CYHSCROLL off its right (left with
// WS_EX_LEFTSCROLLBAR) and bottom when it has room for them. An iconic
// window has an empty client area. A top-level window's menu bar is not
// carried (no menus yet): AdjustWindowRect's menu flag adds one SM_CYMENU
// row as Windows does.
//
// Caption buttons sit at the right of the caption, SM_CXSIZE wide each
// (SM_CXSMSIZE for a tool window, which has the close box only): the close
// box with WS_SYSMENU, and to its left the maximise and minimise buttons
// when WS_SYSMENU and either box style is given. The system-menu icon takes
// a square of SM_CYSIZE at the caption's left (not for tool windows or
// dialog-modal frames). A sizing corner reaches SM_CYSIZE beyond the frame
// along each edge.
//
// Every call is safe from any thread; WindowFromPoint sends WM_NCHITTEST
// only to windows of the calling thread, as Windows does.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// WM_NCCALCSIZE answers with wParam TRUE (the default procedure answers 0:
// the old client area stays at the new one's top left).
constexpr LRESULT PF_WVR_ALIGNTOP = 0x0010;
constexpr LRESULT PF_WVR_ALIGNLEFT = 0x0020;
constexpr LRESULT PF_WVR_ALIGNBOTTOM = 0x0040;
constexpr LRESULT PF_WVR_ALIGNRIGHT = 0x0080;
constexpr LRESULT PF_WVR_HREDRAW = 0x0100;
constexpr LRESULT PF_WVR_VREDRAW = 0x0200;
constexpr LRESULT PF_WVR_REDRAW = 0x0300;
constexpr LRESULT PF_WVR_VALIDRECTS = 0x0400;

// ChildWindowFromPointEx.
constexpr uint32_t PF_CWP_ALL = 0x0000;
constexpr uint32_t PF_CWP_SKIPINVISIBLE = 0x0001;
constexpr uint32_t PF_CWP_SKIPDISABLED = 0x0002;
constexpr uint32_t PF_CWP_SKIPTRANSPARENT = 0x0004;

// The window rectangle that gives `rect` as client area for the style:
// frame, caption, client edge and the menu row (scroll bars are not
// counted, as Windows leaves them out). False (87) for a null rectangle.
bool pf_adjust_window_rect(PfRect* rect, uint32_t style, bool menu);
bool pf_adjust_window_rect_ex(PfRect* rect, uint32_t style, bool menu, uint32_t ex_style);
// With the metrics of `dpi` (0: 87).
bool pf_adjust_window_rect_ex_for_dpi(PfRect* rect, uint32_t style, bool menu, uint32_t ex_style, uint32_t dpi);

// The deepest visible window under a screen point: top-level windows in
// z-order, then their children under the point's client position. A
// disabled child is passed over for its parent (a disabled top-level
// window is found, as on Windows); a window's shape region takes the
// points outside it away. A window of the calling thread that answers
// WM_NCHITTEST with HTTRANSPARENT lets the search go on to the windows
// beneath it. 0 when no window is there.
HWND pf_window_from_point(PfPoint point);
// The child of `parent` (not deeper) under a point in the parent's client
// coordinates; the parent itself when no child is there; 0 (no error) when
// the point is outside the parent's client area. The Ex form passes over
// hidden, disabled or WS_EX_TRANSPARENT children by its CWP_* flags;
// the plain form passes over none.
HWND pf_child_window_from_point(HWND parent, PfPoint point);
HWND pf_child_window_from_point_ex(HWND parent, PfPoint point, uint32_t flags);

// Gives the window a shape, in window coordinates (0: its whole
// rectangle). The window owns the region from then on and deletes it when
// it is replaced or the window is destroyed; the caller must not use it
// again. Sends WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED as Windows does
// (SWP_NOREDRAW unless redraw). 0 with 1400 for a dead window, 6 for a
// handle that is not a region.
int32_t pf_set_window_rgn(HWND hwnd, HRGN region, bool redraw);
// Copies the window's shape into `region` and answers its complexity
// (PF_NULLREGION, PF_SIMPLEREGION, PF_COMPLEXREGION); 0 (ERROR) when the
// window has none or on failure.
int32_t pf_get_window_rgn(HWND hwnd, HRGN region);

}  // namespace kx
