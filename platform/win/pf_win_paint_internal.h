#pragma once
// What the painting sources share with the rest of the window layer: the
// per-window painting state, the surfaces and DCs, and the calls the
// geometry, the default procedure and the other steps make into painting.
// Only files of platform/win include this header.
//
// Window::update_region is kept in window coordinates (the window
// rectangle's top left at (0, 0)), so a frame invalidation has a place in
// it; the calls that speak client coordinates move it.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/pf_gdi_internal.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_paint.h"

namespace kx::win {

// A DC handed out for a window.
struct WindowDc {
    enum class Kind { cache, own, paint };
    HDC dc = 0;
    Kind kind = Kind::cache;
    uint32_t flags = 0;  // PF_DCX_* in effect
    // DCX_INTERSECTRGN / DCX_EXCLUDERGN (BeginPaint's update region is an
    // intersection), in screen coordinates.
    bool has_region = false;
    bool exclude = false;
    gdi::ClipRegion region;
};

// What the display shows of a top-level window: the last finished frame,
// copied from the surface by the drawing thread when its painting ended,
// read by the display's thread under the lock. The drawing thread never
// waits for the display, and the display never reads a surface being
// drawn on.
struct Presented {
    std::mutex lock;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows of width
    // What shows where no finished frame reaches yet (a window made larger
    // that has not repainted): the class background's colour.
    COLORREF background = 0xFFFFFF;
};

struct PaintState {
    ~PaintState();  // deletes the surface and the window's DCs
    HBITMAP surface = 0;  // top-level windows only
    int32_t painting = 0;  // BeginPaint without EndPaint yet on this window
    // Top-level windows with a display: the area drawn since the last
    // finished frame (surface pixels), and the frame.
    PfRect pending{};
    std::shared_ptr<Presented> presented;
    std::vector<WindowDc> dcs;
    bool erase = false;          // WM_ERASEBKGND due
    bool erase_unanswered = false;  // erased by RDW_ERASENOW and answered 0
    bool frame = false;          // WM_NCPAINT due
    bool internal = false;       // RDW_INTERNALPAINT
    // SetLayeredWindowAttributes.
    bool layered_set = false;
    COLORREF layered_key = 0;
    uint8_t layered_alpha = 255;
    uint32_t layered_flags = 0;
};

// The window's painting state, made at first use; under the table's lock.
PaintState& paint_state_locked(Window& w);

// A DC of w was given back (painting true: BeginPaint's, by EndPaint):
// what w drew joins its top-level window's next frame, which goes to the
// display once no window of the tree is inside BeginPaint. Under the
// table's lock.
void present_drawn_locked(Window& w, bool painting);
// The frame the display shows of a top-level window (null when it has
// none yet), and the colour where it has none: its class background's.
// Under the table's lock.
std::shared_ptr<Presented> presented_locked(Window& top);
COLORREF background_color_locked(const Window& w);

// Geometry, under the table's lock: the top-level window of w; whether w
// and all its parents are visible; where w's window rectangle lies on the
// screen.
Window& root_locked(Window& w);
bool shown_locked(const Window& w);
PfPoint screen_origin_locked(const Window& w);
// What of w may be drawn with the DCX_* flags, in its top-level window's
// surface pixels; origin (may be null) receives the DC origin there.
gdi::ClipRegion visible_locked(Window& w, uint32_t flags, PfPoint* origin);
// The surface of a top-level window, made (or fitted to a new size,
// keeping its pixels at the top left) as needed; 0 when memory runs out.
HBITMAP surface_locked(Window& top);
// Points every DC of the windows of top's tree at what they may draw now.
void dcs_refresh_locked(Window& top);
// A DC of hwnd as GetDCEx makes it; region in screen coordinates.
HDC dc_get_locked(Window& w, const gdi::ClipRegion* region, bool exclude, uint32_t flags, bool paint);
// The flag that makes GetDCEx take the clip flags from the window's
// styles, as GetDC does (Windows' undocumented DCX_USESTYLE).
constexpr uint32_t dcx_use_style = 0x00010000;

// SetWindowPos: what painting needs of the window before it changes
// (taken under the table's lock), then the change itself (with the flags
// WM_WINDOWPOSCHANGED carries): surfaces follow top-level sizes, DCs follow
// their windows, bits are kept or copied, and what was uncovered or became
// new is invalidated as Windows does.
struct PaintMove {
    HWND hwnd = 0;
    PfRect rect, client;
    bool shown = false;
    PfPoint at;             // the window's top left in its surface
    gdi::ClipRegion vis;    // what of the window could be seen, surface pixels
};
PaintMove paint_move_begin_locked(Window& w);
void paint_window_moved(const PaintMove& before, uint32_t flags);
// Something else changed what windows of hwnd's tree may draw on (a shape
// region, a parent, clip styles): their DCs are worked out again.
void paint_geometry_changed(HWND hwnd);

// The default procedure's WM_PAINT, WM_ERASEBKGND, WM_PRINT and
// WM_PRINTCLIENT.
LRESULT paint_def_window_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);

// Seams for the steps beside painting, with no-op defaults: the caret
// step hides its caret around BeginPaint / EndPaint (begin true, then
// false); the non-client step draws the frame for WM_PRINT with
// PRF_NONCLIENT into a DC whose origin is the window's top left. Each
// setter answers the previous hook; null restores the default.
using PaintCaretFn = void (*)(HWND hwnd, bool begin);
PaintCaretFn paint_caret_hook_set(PaintCaretFn fn);
using NcPrintFn = void (*)(HWND hwnd, HDC dc);
NcPrintFn nc_print_hook_set(NcPrintFn fn);

}  // namespace kx::win
