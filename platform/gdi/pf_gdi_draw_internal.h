#pragma once
// What the line, shape, fill and path sources share: shapes as figures in
// device pixels, the pen and brush as they are drawn, and the coverage
// masks through which a raster target is painted.
//
// Device space here puts the centre of pixel (x, y) at the point (x, y),
// as GDI counts; Cairo's space puts it at (x + 0.5, y + 0.5), so figures
// move by half a pixel on their way to Cairo.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/pf_gdi_internal.h"

namespace kx::gdi {

struct DPoint {
    double x = 0;
    double y = 0;
};

// Points joined by straight lines; a closed figure also joins its last
// point to its first.
struct Figure {
    std::vector<DPoint> points;
    bool closed = false;
};
using Figures = std::vector<Figure>;

// Where the pixels of a fill or pen take their colour from.
struct Paint {
    enum class Kind { none, solid, hatch, pattern };
    Kind kind = Kind::none;
    uint32_t color = 0;         // 0x00RRGGBB: the solid colour, a hatch's lines
    uint32_t background = 0;    // a hatch's gaps, when `opaque`
    bool opaque = false;
    uint32_t hatch = 0;
    const Brush* brush = nullptr;  // a pattern
    uint32_t pattern_set = 0;      // a monochrome pattern's colours:
    uint32_t pattern_clear = 0;    // set bits (0xFFFFFF) and clear bits
    PfPoint origin;                // brush origin, device pixels
    bool monochrome = false;       // drawn on a monochrome bitmap
    // The colour of device pixel (x, y); false where nothing is drawn
    // (a transparent hatch gap).
    bool at(int32_t x, int32_t y, uint32_t& pixel) const;

private:
    bool colour_at(int32_t x, int32_t y, uint32_t& pixel) const;
};
Paint paint_solid(COLORREF color);
Paint paint_of_brush(const Dc& dc, const Brush* brush);
// A Cairo source for the paint in Cairo's device space (null for none).
cairo_pattern_t* paint_pattern(const Paint& paint);

// The selected pen, resolved for drawing in device pixels.
struct PenDraw {
    bool null = true;
    bool thin = true;            // one pixel, traced pixel by pixel
    double width = 1;            // device pixels
    bool inside_frame = false;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
    cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
    std::vector<double> dashes;  // on, off, ... in device pixels; empty: solid
    Paint paint;
    bool gaps = false;           // dash gaps drawn in the background colour
    uint32_t gap_color = 0;
};
PenDraw pen_draw_of(const Dc& dc);
// The selected brush as a paint (none for BS_NULL).
Paint brush_paint_of(const Dc& dc);

// The DC's selected pen or brush, alive while selected even when deleted.
const Pen* dc_pen(const Dc& dc);
const Brush* dc_brush(const Dc& dc);

// Coverage of one paint on a raster target, over a box of device pixels.
// A pixel is 255 where covered.
struct Mask {
    Mask() = default;
    Mask(const PfRect& box);
    ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    PfRect box;
    std::vector<uint8_t> memory;
    cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_A8 over `memory`
    uint8_t* data = nullptr;
    int32_t stride = 0;
    bool valid() const { return data != nullptr; }
    bool inside(int32_t x, int32_t y) const {
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    }
    uint8_t* at(int32_t x, int32_t y) { return data + intptr_t(y - box.top) * stride + (x - box.left); }
    // A context drawing on the mask in Cairo's device space, opaque source,
    // no antialiasing. Call done() once Cairo's drawing is over.
    cairo_t* context();
    void done();
    // Clears the pixels covered in `other`.
    void subtract(const Mask& other);
};

// Lays the figures' outline path on `cr` in Cairo's device space, moved by
// `shift` beyond the half pixel.
void figures_path(cairo_t* cr, const Figures& figures, double shift);
// The device box the figures cover with a pen `margin` pixels out.
PfRect figures_box(const Figures& figures, double margin);
// The same over two lists of figures together.
PfRect figures_box(const Figures& first, const Figures& second, double margin);

// The device box worth drawing in: the surface inside the clip.
PfRect drawable_box(const Dc& dc);
// Whether a box holds no pixel.
inline bool rect_empty(const PfRect& r) { return r.right <= r.left || r.bottom <= r.top; }
// The overlap of two boxes; an empty box when there is none.
PfRect rect_intersect(const PfRect& a, const PfRect& b);
// Adds a device rectangle to a region, cut to what pixman's 32-bit boxes
// hold; an empty one adds nothing.
void region_add_rect(ClipRegion& region, PfRect r);

// Rasterisers for a mask: the inside of the figures by a fill rule, and
// the pen along them (thin pens pixel by pixel, wide ones with Cairo).
// `on` takes the pen's pixels, `gap` (may be null) the gaps of a styled
// pen.
void mask_fill(Mask& mask, const Figures& figures, cairo_fill_rule_t rule);
void mask_stroke(Mask& on, Mask* gap, const Figures& figures, const PenDraw& pen);

// Paints a mask's pixels on the DC's raster in the paint through the DC's
// clip with the binary raster operation `rop2`.
void mask_apply(Dc& dc, const Mask& mask, const Paint& paint, int32_t rop2);

// Draws a shape: the inside of `fill` by `rule` (when `filled` and the
// brush is not null) in the selected brush, then the selected pen along
// `outline`, with the DC's raster operation; on a printer as smooth paths.
void shape_draw(Dc& dc, const Figures& fill, bool filled, cairo_fill_rule_t rule, const Figures& outline);

// Pixels of a region (device pixels) painted with the paint.
void region_paint(Dc& dc, const ClipRegion& region, const Paint& paint, int32_t rop2);
// A region in logical units moved into device pixels by the DC's mapping.
ClipRegion region_to_device(const Dc& dc, const ClipRegion& region);

// Paths: the figures join the open path (true when a path is open).
bool path_add(Dc& dc, const Figures& figures);

// One pixel's colour under a binary raster operation (0x00RRGGBB).
uint32_t rop2_apply(int32_t rop2, uint32_t pen, uint32_t dest);

// The DC's fill rule for polygons.
cairo_fill_rule_t fill_rule_of(const Dc& dc);

// Whether the DC has pixels (a raster target) or only a vector target.
inline bool dc_raster(const Dc& dc) { return !dc.pixels.empty(); }

}  // namespace kx::gdi
