#pragma once
// Thin wrappers over the drawing layer: device contexts and their
// capabilities, clipping, simple drawing, modes, regions and text output.
//
// Rectangles here are the core's Rect, whose right and bottom edges belong
// to the rectangle; the drawing layer's are exclusive, so every wrapper adds
// 1 on the way in and takes it off on the way out. A wrapper given a null
// handle does nothing and answers its neutral value (false, 0, null, an
// empty size) without calling the layer.
//
// All of it belongs to the GUI thread.

#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

#include <cstdint>

namespace kx {

// The exclusive rectangle of the drawing layer for an inclusive Rect, and
// back.
PfRect rect_to_exclusive(const Rect& r);
Rect rect_from_exclusive(const PfRect& r);

// --- Device contexts ---

// GetDC (no window): a DC of the whole screen, for measuring and for the
// screen's capabilities; given back with screen_dc_release.
HDC screen_dc_get();
void screen_dc_release(HDC dc);
// GetDC of the client area, GetWindowDC of the whole window; given back
// with window_dc_release, which for a null DC only sets the last error
// (87).
HDC window_dc_get(HWND hwnd);
HDC window_whole_dc_get(HWND hwnd);
void window_dc_release(HWND hwnd, HDC dc);
HDC gdi_create_compatible_dc(HDC dc); // null: compatible with the screen
bool gdi_delete_dc(HDC dc);

// --- Capabilities (GetDeviceCaps); 1 for a null DC, 0 for the offsets ---
int gdi_horz_res(HDC dc);
int gdi_vert_res(HDC dc);
int gdi_physical_offset_x(HDC dc);
int gdi_physical_offset_y(HDC dc);
// PHYSICALWIDTH / PHYSICALHEIGHT, or HORZRES / VERTRES on a device that
// reports no page (the screen).
int gdi_physical_width(HDC dc);
int gdi_physical_height(HDC dc);
int gdi_bits_per_pixel(HDC dc);
int gdi_dpi_x(HDC dc);
int gdi_dpi_y(HDC dc);
// The DPI that logical font heights are reckoned in: the vertical one.
int gdi_logical_dpi(HDC dc);

// --- Clipping ---

// The clip box; the largest rectangle (-2^31 to 2^31 - 1) and false when
// the DC clips everything away or cannot be read.
bool gdi_clip_box(HDC dc, Rect& out);
// A new region holding the DC's clip region; null when it has none.
HRGN gdi_clip_region_get(HDC dc);
// SelectClipRgn; a null region removes the clipping.
bool gdi_select_clip_region(HDC dc, HRGN region);
// The clip region and-ed with the region; false for a null DC or region.
bool gdi_intersect_clip_region(HDC dc, HRGN region);

// --- Drawing; an empty rectangle (left right of right, top below bottom)
// draws nothing and answers false ---
bool gdi_bitblt(HDC dest, Point at, Size size, HDC src, Point from, uint32_t rop);
bool gdi_frame_region(HDC dc, HRGN region, HBRUSH brush, int width, int height);
bool fill_rect(HDC dc, const Rect& rect, HBRUSH brush);
// With a temporary solid brush of the colour.
bool fill_rect_color(HDC dc, const Rect& rect, COLORREF color);
// Rectangle with the selected pen and brush, its last column and row
// included.
bool draw_rectangle(HDC dc, const Rect& rect);
// PatBlt DSTINVERT.
bool invert_rect(HDC dc, const Rect& rect);
// Both diagonals with the selected pen, corner pixels included.
bool gdi_draw_cross(HDC dc, const Rect& rect);
bool gdi_move_to(HDC dc, int x, int y);
HBRUSH brush_create_solid(COLORREF color);
bool gdi_object_delete(HGDIOBJ object);

// --- Modes ---
int gdi_map_mode_get(HDC dc); // 1 (MM_TEXT) for a null DC
int gdi_set_map_mode(HDC dc, int mode);
COLORREF gdi_set_bk_color(HDC dc, COLORREF color);
// Whether the background mode is not OPAQUE.
bool gdi_bk_transparent(HDC dc);
// TRANSPARENT or OPAQUE; answers whether the old mode was not OPAQUE.
bool gdi_set_bk_transparent(HDC dc, bool transparent);
// COLORONCOLOR when fast, else HALFTONE with the brush origin at 0,0.
void gdi_stretch_mode_set(HDC dc, bool fast);

// --- Regions ---
bool region_box(HRGN region, Rect& out);
HRGN region_create_elliptic(const Rect& rect);
HRGN region_create_round_rect(const Rect& rect, int corner_width, int corner_height);
// 0,0 to width, height, both edges outside it as GDI's CreateRectRgn.
HRGN region_create_size(int width, int height);
HRGN region_create_rect(const Rect& rect);
// Nothing for 0,0.
bool region_offset(HRGN region, int dx, int dy);
bool region_equal(HRGN a, HRGN b);
// target = a less b (RGN_DIFF); false when any is null.
bool region_subtract(HRGN target, HRGN a, HRGN b);

// --- Text ---

// TextOutA / TextOutW of at most 8,192 characters; a length of KX_ALL
// (0x7fffffff) takes the text up to its zero. False for no DC, no text or
// a length below 1.
bool text_out(HDC dc, int x, int y, const char* text, int length);
bool text_out_w(HDC dc, int x, int y, const char16_t* text, int length);
// GetTextExtentPoint32A / W after the text justification is reset; 0,0 on
// failure or for no DC or text. KX_ALL as for text_out.
Size text_extent(HDC dc, const char* text, int length);
Size text_extent_w(HDC dc, const char16_t* text, int length);
// The width of one UTF-16 unit; 0 on failure.
int text_char_width_w(HDC dc, char16_t unit);
// The width of the character at text: a surrogate pair (high
// 0xD800-0xDBFF, low 0xDC00-0xDFFF) measured as one, else the one unit.
int text_char_pair_width_w(HDC dc, const char16_t* text);
void text_justification_reset(HDC dc);
uint32_t gdi_set_text_align(HDC dc, uint32_t align);
HGDIOBJ gdi_select_object(HDC dc, HGDIOBJ object);

} // namespace kx
