#pragma once
// Lines, shapes, fills, gradients and paths on a device context, with GDI's
// pixel rules.
//
// Coordinates are logical and go to device pixels by the DC's mapping;
// every shape is then worked out in device pixels:
// - A line covers the pixels from its start up to, not including, its
//   last one (LineTo, Polyline), on the one-pixel path a cosmetic pen
//   takes; halfway steps go to the smaller coordinate.
// - A figure's outline runs through the centres of the pixels at its
//   corners; its inside takes the pixels whose centres lie within the
//   outline, those on its left and top edges included and those on its
//   right and bottom edges left out. Rectangle(0, 0, 10, 10) so draws its
//   outline on pixels 0..9 and, with a null pen, fills pixels 0..8.
// - A pen wider than one pixel is centred on the outline: w pixels cover
//   w/2 before and (w-1)/2 after it. PS_INSIDEFRAME moves the outline of
//   Rectangle, RoundRect, Ellipse, Chord and Pie inwards so that the pen
//   stays inside the bounding rectangle.
// - The inside is drawn first, then the pen; no pixel of one shape is drawn
//   twice, so R2_XORPEN drawn twice gives back what was there.
// - The binary raster operation (SetROP2) applies to pens and to the
//   insides of shapes and regions (PaintRgn, FillRgn, FrameRgn); FillRect,
//   FrameRect and GradientFill copy, as on Windows.
// - Hatched brushes and styled pens fill their gaps with the background
//   colour when the background mode is OPAQUE; a monochrome pattern brush
//   draws its set bits in the background colour and its clear bits in the
//   text colour. Patterns repeat from the brush origin (device pixels).
// On a printer the same shapes are drawn as smooth outlines.
//
// While a path is open (BeginPath), the line and shape calls add to the
// path instead of drawing.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"

namespace kx {

// Lines. Each answers false (last error 6 or 87) for a bad DC or argument.
bool pf_line_to(HDC dc, int32_t x, int32_t y);
bool pf_polyline(HDC dc, const PfPoint* points, int32_t count);
// From the current position through the points; the last becomes the
// current position.
bool pf_polyline_to(HDC dc, const PfPoint* points, int32_t count);
bool pf_poly_polyline(HDC dc, const PfPoint* points, const uint32_t* counts, uint32_t polylines);

// Shapes: outlined with the selected pen and filled with the selected
// brush; polygons by the poly fill mode.
bool pf_polygon(HDC dc, const PfPoint* points, int32_t count);
bool pf_poly_polygon(HDC dc, const PfPoint* points, const int32_t* counts, int32_t polygons);
bool pf_rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool pf_round_rect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width, int32_t height);
bool pf_ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The arcs run from where the line from the centre to (x1, y1) meets the
// ellipse to where the line to (x2, y2) does, in the DC's arc direction as
// seen on the device (counterclockwise by default); equal end points make
// the whole ellipse.
bool pf_arc(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
            int32_t x2, int32_t y2);
// A line from the current position to the arc's start, then the arc; the
// arc's end becomes the current position.
bool pf_arc_to(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2);
bool pf_chord(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2);
bool pf_pie(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x1, int32_t y1,
            int32_t x2, int32_t y2);

// Fills. A rectangle is filled from left and top up to, not including,
// right and bottom.
// FillRect also takes a system colour's index + 1 (COLOR_WINDOW + 1 ...)
// in place of a brush, as Windows does; the window layer installs the hook
// that gives the brush of a system colour. Without the hook such a value is
// refused as a bad handle.
using PfSysColorBrushHook = HBRUSH (*)(int32_t index);
void pf_gdi_sys_color_brush_hook_set(PfSysColorBrushHook hook);
bool pf_fill_rect(HDC dc, const PfRect& rect, HBRUSH brush);
// A border one logical unit wide; nothing (false) for an empty rectangle.
bool pf_frame_rect(HDC dc, const PfRect& rect, HBRUSH brush);
bool pf_invert_rect(HDC dc, const PfRect& rect);
// Regions are in logical units and follow the DC's mapping.
bool pf_fill_rgn(HDC dc, HRGN region, HBRUSH brush);
// The inside border of the region, `width` units across its left and
// right edges and `height` units across its top and bottom ones.
bool pf_frame_rgn(HDC dc, HRGN region, HBRUSH brush, int32_t width, int32_t height);
bool pf_paint_rgn(HDC dc, HRGN region);  // with the selected brush
bool pf_invert_rgn(HDC dc, HRGN region);

// Gradients (GradientFill of msimg32).
struct PfTriVertex {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t red = 0;  // 16-bit channels: the 8-bit value << 8
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 0;
};
struct PfGradientRect {
    uint32_t upper_left = 0;  // vertex indices
    uint32_t lower_right = 0;
};
struct PfGradientTriangle {
    uint32_t vertex1 = 0;
    uint32_t vertex2 = 0;
    uint32_t vertex3 = 0;
};
constexpr uint32_t PF_GRADIENT_FILL_RECT_H = 0;
constexpr uint32_t PF_GRADIENT_FILL_RECT_V = 1;
constexpr uint32_t PF_GRADIENT_FILL_TRIANGLE = 2;
// `mesh` holds `count` PfGradientRect for the rectangle modes and
// PfGradientTriangle for the triangle mode. A rectangle's pixel at
// distance pos from its left (RECT_H) or top (RECT_V) edge, in a length
// len, takes each channel as
//     (c_first * (len - pos) + c_second * pos) / len / 256
// in integers, as Windows computes it; the pixels at the right or bottom
// vertex's coordinate are outside. Triangles are shaded linearly between
// their corners (their pixels by the polygon rule above). A vertex index
// outside `vertices` is refused (87). Pixels keep an opaque top byte.
bool pf_gradient_fill(HDC dc, const PfTriVertex* vertices, uint32_t vertex_count, const void* mesh,
                      uint32_t count, uint32_t mode);
// GradientFill as a program finds it by name in msimg32: pf_gradient_fill,
// or null while the entry is withheld, as on a Windows without msimg32.
// Withholding lets tests run the banded drawing that callers fall back on;
// any thread.
using PfGradientFillProc = bool (*)(HDC dc, const PfTriVertex* vertices, uint32_t vertex_count, const void* mesh,
                                    uint32_t count, uint32_t mode);
PfGradientFillProc pf_gradient_fill_proc();
void pf_gradient_fill_withhold(bool withheld);

// Paths. BeginPath drops any earlier path; EndPath closes the bracket; the
// stroke and fill calls draw the closed path and drop it. They fail with
// error 1003 (ERROR_CAN_NOT_COMPLETE) where Windows does: no path, or one
// still open.
bool pf_begin_path(HDC dc);
bool pf_end_path(HDC dc);
bool pf_abort_path(HDC dc);
bool pf_close_figure(HDC dc);
bool pf_stroke_path(HDC dc);
bool pf_fill_path(HDC dc);  // open figures are closed; poly fill mode
bool pf_stroke_and_fill_path(HDC dc);

}  // namespace kx
