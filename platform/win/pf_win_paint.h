#pragma once
// Painting: window surfaces, update regions and WM_PAINT, BeginPaint and
// EndPaint, the device contexts of windows, and layered-window attributes.
//
// Windows are composited, as under Windows' desktop compositor: every
// top-level window has a 32-bit surface of its own the size of its window
// rectangle, so hiding or moving one exposes nothing of the others. Child
// windows draw into their top-level window's surface at their place,
// clipped to what of them is visible: within their parents' client areas,
// less the siblings above them when they have WS_CLIPSIBLINGS, less their
// children when they draw with WS_CLIPCHILDREN (or DCX_CLIPCHILDREN), and
// within every shape region (SetWindowRgn) on the way. A resized top-level
// window keeps its old pixels at the top left.
//
// A window's device context speaks in the window's coordinates: device
// pixel (0, 0) is the client area's top left (the window's for
// GetWindowDC and DCX_WINDOW), and clip regions the caller selects are in
// those coordinates; what the window may draw on (its visible region) is
// kept apart from them, so SelectClipRgn(dc, 0) never lets a window paint
// over its neighbours. The DCs follow their windows when these move,
// size, show, hide or restack. A DC of a destroyed window is dead (error 6
// from every drawing call), never a way to a freed surface.
//
// Update regions: invalidation collects what needs painting per window,
// merged; a visible window with something to paint is given WM_PAINT by
// GetMessage and PeekMessage once posted messages and input are taken, a
// parent before its children. Hidden windows get no WM_PAINT; what was
// invalidated waits until they show. Showing a window invalidates it whole
// (erase and frame); hiding, moving or shrinking a child invalidates what
// it uncovered of its parent; a size change invalidates the whole window
// with CS_HREDRAW / CS_VREDRAW, else only what is new. WM_NCPAINT and
// WM_ERASEBKGND come from BeginPaint (or RDW_ERASENOW / RDW_UPDATENOW)
// when the frame or the background is due.
//
// Every call sets the last error on failure: 1400 for a dead window
// handle, 87 for a bad argument, 6 for a bad drawing handle.

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// RedrawWindow flags.
constexpr uint32_t PF_RDW_INVALIDATE = 0x0001;
constexpr uint32_t PF_RDW_INTERNALPAINT = 0x0002;
constexpr uint32_t PF_RDW_ERASE = 0x0004;
constexpr uint32_t PF_RDW_VALIDATE = 0x0008;
constexpr uint32_t PF_RDW_NOINTERNALPAINT = 0x0010;
constexpr uint32_t PF_RDW_NOERASE = 0x0020;
constexpr uint32_t PF_RDW_NOCHILDREN = 0x0040;
constexpr uint32_t PF_RDW_ALLCHILDREN = 0x0080;
constexpr uint32_t PF_RDW_UPDATENOW = 0x0100;
constexpr uint32_t PF_RDW_ERASENOW = 0x0200;
constexpr uint32_t PF_RDW_FRAME = 0x0400;
constexpr uint32_t PF_RDW_NOFRAME = 0x0800;

// GetDCEx flags.
constexpr uint32_t PF_DCX_WINDOW = 0x00000001;
constexpr uint32_t PF_DCX_CACHE = 0x00000002;
constexpr uint32_t PF_DCX_NORESETATTRS = 0x00000004;
constexpr uint32_t PF_DCX_CLIPCHILDREN = 0x00000008;
constexpr uint32_t PF_DCX_CLIPSIBLINGS = 0x00000010;
constexpr uint32_t PF_DCX_PARENTCLIP = 0x00000020;
constexpr uint32_t PF_DCX_EXCLUDERGN = 0x00000040;
constexpr uint32_t PF_DCX_INTERSECTRGN = 0x00000080;

// WM_PRINT / WM_PRINTCLIENT flags (lParam).
constexpr LPARAM PF_PRF_CHECKVISIBLE = 0x0001;
constexpr LPARAM PF_PRF_NONCLIENT = 0x0002;
constexpr LPARAM PF_PRF_CLIENT = 0x0004;
constexpr LPARAM PF_PRF_ERASEBKGND = 0x0008;
constexpr LPARAM PF_PRF_CHILDREN = 0x0010;
constexpr LPARAM PF_PRF_OWNED = 0x0020;

// PrintWindow flags.
constexpr uint32_t PF_PW_CLIENTONLY = 0x0001;
constexpr uint32_t PF_PW_RENDERFULLCONTENT = 0x0002;

// SetLayeredWindowAttributes flags.
constexpr uint32_t PF_LWA_COLORKEY = 0x0001;
constexpr uint32_t PF_LWA_ALPHA = 0x0002;

// PAINTSTRUCT: the DC BeginPaint answered, whether the background still
// needs erasing (WM_ERASEBKGND was due and answered 0), and the bounding
// box of what needs painting, in client coordinates.
struct PfPaintStruct {
    HDC hdc = 0;
    bool erase = false;
    PfRect paint;
};

// --- Update regions ---

// Adds a rectangle (client coordinates; null: the whole client area) or a
// region to the update region; with erase, WM_ERASEBKGND becomes due. The
// children are reached unless the window has WS_CLIPCHILDREN.
bool pf_invalidate_rect(HWND hwnd, const PfRect* rect, bool erase);
bool pf_invalidate_rgn(HWND hwnd, HRGN region, bool erase);
// Takes a rectangle (null: all) or a region out of the update region.
bool pf_validate_rect(HWND hwnd, const PfRect* rect);
bool pf_validate_rgn(HWND hwnd, HRGN region);
// The update region's bounding box (client coordinates; (0,0,0,0) when
// empty); answers whether it is not empty. With erase, the background is
// erased now (WM_ERASEBKGND) when due.
bool pf_get_update_rect(HWND hwnd, PfRect* rect, bool erase);
// Copies the update region (client coordinates) into region; answers its
// complexity (PF_NULLREGION ... PF_COMPLEXREGION, PF_RGN_ERROR on failure).
int32_t pf_get_update_rgn(HWND hwnd, HRGN region, bool erase);
// RedrawWindow: rect or region in client coordinates (both null: the whole
// client area, the whole window with RDW_FRAME), by the RDW_* flags.
// hwnd 0 stands for the desktop: with RDW_ALLCHILDREN every top-level
// window.
bool pf_redraw_window(HWND hwnd, const PfRect* rect, HRGN region, uint32_t flags);
// Sends WM_PAINT at once to the window and then to its children when they
// have something to paint.
bool pf_update_window(HWND hwnd);

// --- Painting ---

// Sends WM_NCPAINT when the frame is due (wParam the update region in
// screen coordinates, or 1 for the whole window), WM_ERASEBKGND when the
// erase flag is set, validates the whole window and answers a DC over the
// client area clipped to what needed painting. 0 with 1400 for a dead
// window, 87 for no PAINTSTRUCT.
HDC pf_begin_paint(HWND hwnd, PfPaintStruct* ps);
// Gives the DC of BeginPaint back; true as on Windows.
bool pf_end_paint(HWND hwnd, const PfPaintStruct* ps);

// --- Device contexts ---

// A DC of the client area (GetDC) or the whole window (GetWindowDC),
// clipping children and siblings as the window's styles say. CS_OWNDC
// windows keep one DC whose attributes survive ReleaseDC; CS_CLASSDC
// windows share one per class; CS_PARENTDC windows draw within their
// parent's client area. hwnd 0: a DC of the screen, good for measuring
// (what is drawn on it goes to a desktop surface nobody shows).
HDC pf_get_dc(HWND hwnd);
HDC pf_get_window_dc(HWND hwnd);
// GetDCEx: DCX_WINDOW, DCX_CACHE (a DC of its own even for CS_OWNDC and
// CS_CLASSDC windows, as every DCX_WINDOW DC is), DCX_CLIPCHILDREN, DCX_CLIPSIBLINGS, DCX_PARENTCLIP,
// DCX_INTERSECTRGN / DCX_EXCLUDERGN with clip in screen coordinates (the
// region is copied; the caller keeps it). DCX_NORESETATTRS changes
// nothing: a cache DC starts with GDI's defaults every time here.
HDC pf_get_dc_ex(HWND hwnd, HRGN clip, uint32_t flags);
// 1 when the DC was given back (an own or class DC stays), 0 when it is no
// DC of the window.
int32_t pf_release_dc(HWND hwnd, HDC dc);

// --- Read-back ---

// The window's image (its window rectangle; PW_CLIENTONLY: its client
// area) as its surface holds it, copied to (0, 0) of dc.
bool pf_print_window(HWND hwnd, HDC dc, uint32_t flags);
// For the display backend: the pixels of area (in hwnd's window
// coordinates) of the surface the window draws on, rows top-down of
// 0x00RRGGBB words, width * height of them into out. Pixels beyond the
// surface read 0. False with 1400 for a dead window, 87 for an empty area
// or no buffer.
bool pf_win_surface_pixels(HWND hwnd, const PfRect& area, uint32_t* out);

// --- Layered windows ---

// Kept with the window for the display backend; false with 87 for a window
// without WS_EX_LAYERED or flags other than LWA_COLORKEY | LWA_ALPHA.
// WS_EX_COMPOSITED is only kept as a style.
bool pf_set_layered_window_attributes(HWND hwnd, COLORREF key, uint8_t alpha, uint32_t flags);
// False with 87 unless SetLayeredWindowAttributes was called on the
// layered window.
bool pf_get_layered_window_attributes(HWND hwnd, COLORREF* key, uint8_t* alpha, uint32_t* flags);

}  // namespace kx
