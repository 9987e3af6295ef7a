// Fills of rectangles and regions, and GradientFill.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_draw_internal.h"
#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

namespace {

using gdi::ClipRegion;
using gdi::Dc;

// Paints rectangles, regions and gradients on a device context. The entry points first turn their
// handles into objects and give up with false, nothing painted, when one does not resolve. The
// flat fills then gather a region in device pixels and hand it to region_paint with a paint and a
// raster operation. The gradients work out their own colours: on a raster target they write them
// straight into the pixel rows between a Cairo flush and mark-dirty, on a vector target they give
// Cairo a pattern. The two atomics here are the state shared between calls, and may be set from
// another thread.
std::atomic<PfSysColorBrushHook> g_sys_color_brush{nullptr};
std::atomic<bool> g_gradient_fill_withheld{false};

// The last system colour index (COLOR_MENUBAR) + 1 that FillRect takes in
// place of a brush.
constexpr HBRUSH last_sys_color_brush = 31;

// A DC that exists but has no Cairo target to draw on is refused here with an invalid-handle
// error, so the callers can use dc->target without testing it. When dc_get itself finds nothing,
// its null is passed on and no error is set here.
Dc* paintable(HDC handle) {
    Dc* dc = gdi::dc_get(handle);
    if (dc && !dc->target) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return dc;
}

// Handles from 1 to 31 are read as a system colour index plus one, and the installed hook supplies
// the real brush handle for them. Without a hook they fail as invalid handles. Whatever the hook
// returns still has to resolve as a brush below, and is not read as a colour index a second time.
const gdi::Brush* brush_get(HBRUSH handle) {
    if (handle >= 1 && handle <= last_sys_color_brush) {
        // Loaded once into a local, so that the pointer tested is the pointer called even if
        // another thread changes the hook in between.
        const PfSysColorBrushHook hook = g_sys_color_brush.load(std::memory_order_acquire);
        if (!hook) {
            pf_last_error_set(PF_ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The hook takes the index counted from 0: handle 16 asks for colour 15.
        handle = hook(int32_t(handle) - 1);
    }
    return gdi::handle_as<gdi::Brush>(handle, PF_OBJ_BRUSH);
}

const gdi::Region* region_get(HRGN handle) { return gdi::handle_as<gdi::Region>(handle, PF_OBJ_REGION); }

// Works on a copy because pixman translates in place, and pf_frame_rgn needs the unmoved region
// again for each direction.
ClipRegion shifted(const ClipRegion& region, int32_t dx, int32_t dy) {
    ClipRegion out = region;
    pixman_region32_translate(&out.r, dx, dy);
    return out;
}

}  // namespace

// The release store pairs with the acquire load in brush_get. Setting null takes the hook away,
// after which the handles 1 to 31 fail again.
void pf_gdi_sys_color_brush_hook_set(PfSysColorBrushHook hook) {
    g_sys_color_brush.store(hook, std::memory_order_release);
}

// Paints with R2_COPYPEN whatever raster operation the DC has selected, unlike pf_fill_rgn. An
// empty rectangle adds nothing to the region and the call still succeeds.
bool pf_fill_rect(HDC handle, const PfRect& rect, HBRUSH brush_handle) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Brush* brush = brush_get(brush_handle);
    if (!brush) return false;
    ClipRegion region;
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, rect));
    gdi::region_paint(*dc, region, gdi::paint_of_brush(*dc, brush), PF_R2_COPYPEN);
    return true;
}

bool pf_frame_rect(HDC handle, const PfRect& r, HBRUSH brush_handle) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Brush* brush = brush_get(brush_handle);
    if (!brush) return false;
    // Tested in logical units before any mapping. An empty or reversed rectangle is a failure
    // here, where pf_fill_rect reports success.
    if (gdi::rect_empty(r)) return false;
    // Four bands one logical unit across, as four PatBlt calls would paint.
    ClipRegion region;
    // For x from 10 to 20 the side bands are 10..11 and 19..20. All four bands go into one region,
    // so the corners, which two bands share, are painted once.
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, PfRect{r.left, r.top, r.left + 1, r.bottom}));
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, PfRect{r.right - 1, r.top, r.right, r.bottom}));
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, PfRect{r.left, r.top, r.right, r.top + 1}));
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, PfRect{r.left, r.bottom - 1, r.right, r.bottom}));
    gdi::region_paint(*dc, region, gdi::paint_of_brush(*dc, brush), PF_R2_COPYPEN);
    return true;
}

bool pf_invert_rect(HDC handle, const PfRect& rect) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    ClipRegion region;
    gdi::region_add_rect(region, gdi::rect_to_device(*dc, rect));
    // R2_NOT inverts the destination and takes nothing from the pen colour, so the solid 0 only
    // fills the parameter.
    gdi::region_paint(*dc, region, gdi::paint_solid(0), PF_R2_NOT);
    return true;
}

bool pf_fill_rgn(HDC handle, HRGN region_handle, HBRUSH brush_handle) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Region* region = region_get(region_handle);
    if (!region) return false;
    const gdi::Brush* brush = brush_get(brush_handle);
    if (!brush) return false;
    // The region's own coordinates are logical; region_to_device gives a moved region and leaves
    // the caller's as it was. The DC's selected raster operation applies here.
    gdi::region_paint(*dc, gdi::region_to_device(*dc, region->region), gdi::paint_of_brush(*dc, brush),
                      dc->state.rop2);
    return true;
}

bool pf_paint_rgn(HDC handle, HRGN region_handle) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Region* region = region_get(region_handle);
    if (!region) return false;
    // Takes the brush selected in the DC instead of a handle. A null brush comes back as a paint
    // of kind none, and the call still returns true.
    gdi::region_paint(*dc, gdi::region_to_device(*dc, region->region), gdi::brush_paint_of(*dc), dc->state.rop2);
    return true;
}

bool pf_invert_rgn(HDC handle, HRGN region_handle) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Region* region = region_get(region_handle);
    if (!region) return false;
    gdi::region_paint(*dc, gdi::region_to_device(*dc, region->region), gdi::paint_solid(0), PF_R2_NOT);
    return true;
}

bool pf_frame_rgn(HDC handle, HRGN region_handle, HBRUSH brush_handle, int32_t width, int32_t height) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    const gdi::Region* region = region_get(region_handle);
    if (!region) return false;
    const gdi::Brush* brush = brush_get(brush_handle);
    if (!brush) return false;
    // The frame is what the region loses when it is cut back to the points
    // that stay inside it `width` across and `height` down either way.
    const ClipRegion whole = gdi::region_to_device(*dc, region->region);
    // Suppose the region spans x 0..10 and dx is 2. The copies span 2..12 and -2..8, the core left
    // by both is 2..8, and the frame is 0..2 and 8..10. With dx at 5 or more the copies no longer
    // meet, the core is empty and the whole region is painted.
    const int32_t dx = gdi::length_to_device_x(*dc, width);
    const int32_t dy = gdi::length_to_device_y(*dc, height);
    ClipRegion core = whole;
    for (const ClipRegion& moved : {shifted(whole, dx, 0), shifted(whole, -dx, 0), shifted(whole, 0, dy),
                                    shifted(whole, 0, -dy)})
        pixman_region32_intersect(&core.r, &core.r, &moved.r);
    ClipRegion frame;
    // Taken from the unmoved region, so the frame lies wholly inside it and follows the edges of
    // holes as well.
    pixman_region32_subtract(&frame.r, &whole.r, &core.r);
    gdi::region_paint(*dc, frame, gdi::paint_of_brush(*dc, brush), dc->state.rop2);
    return true;
}

// --- GradientFill ---

namespace {

// A gradient corner after mapping. The channels keep their 16 bits, and are brought down to 8 only
// once a pixel's colour has been interpolated.
struct Vertex {
    int32_t x, y;   // device pixels
    uint16_t c[3];  // red, green, blue
};

Vertex vertex_device(const Dc& dc, const PfTriVertex& v) {
    const PfPoint p = gdi::lp_to_dp(dc, PfPoint{v.x, v.y});
    return Vertex{p.x, p.y, {v.red, v.green, v.blue}};
}

// Windows' colour at `pos` of `len` between two 16-bit channel values.
uint8_t channel_at(uint16_t first, uint16_t second, int64_t pos, int64_t len) {
    // From 0 to 0xFF00 over a length of 4, position 1 gives 65280 / 4 / 256 = 63 and position 3
    // gives 191. The caller's positions stop at len - 1, so the second value itself is not
    // reached. The products need 64 bits, and len must not be 0.
    return uint8_t((int64_t(first) * (len - pos) + int64_t(second) * pos) / len / 256);
}

uint32_t pixel_at(const Vertex& a, const Vertex& b, int64_t pos, int64_t len) {
    return (uint32_t(channel_at(a.c[0], b.c[0], pos, len)) << 16) |
           (uint32_t(channel_at(a.c[1], b.c[1], pos, len)) << 8) | channel_at(a.c[2], b.c[2], pos, len);
}

void gradient_rect(Dc& dc, Vertex a, Vertex b, bool horizontal) {
    // Swapping whole vertices takes the colours along with the positions, so `a` is the left (or
    // top) end whichever corner the caller named first.
    if (horizontal ? a.x > b.x : a.y > b.y) std::swap(a, b);
    // The swap orders the corners along the gradient's axis only; the other axis may still be
    // reversed, hence min and max on both.
    const PfRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (gdi::rect_empty(r)) return;
    // Start and length come from the full rectangle and not from its visible part. Clipping
    // therefore hides some of the gradient without moving or squeezing its colours.
    const int64_t start = horizontal ? r.left : r.top;
    const int64_t len = horizontal ? int64_t(r.right) - r.left : int64_t(r.bottom) - r.top;

    if (!gdi::dc_raster(dc)) {
        cairo_t* cr = gdi::dc_context(dc);
        if (!cr) return;
        // On paper a smooth gradient between the two edges' pixel centres.
        cairo_pattern_t* g = horizontal ? cairo_pattern_create_linear(r.left + 0.5, 0, double(r.right) - 0.5, 0)
                                        : cairo_pattern_create_linear(0, r.top + 0.5, 0, double(r.bottom) - 0.5);
        cairo_pattern_add_color_stop_rgb(g, 0, a.c[0] / 65535.0, a.c[1] / 65535.0, a.c[2] / 65535.0);
        cairo_pattern_add_color_stop_rgb(g, 1, b.c[0] / 65535.0, b.c[1] / 65535.0, b.c[2] / 65535.0);
        // Padding gives the half pixel outside each end's centre the end colour, where nothing
        // would be drawn otherwise.
        cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
        cairo_save(cr);
        // Only the painted rectangle is cut to the page. The gradient line keeps the full extent,
        // so the colours stay where they belong.
        const PfRect page = gdi::rect_intersect(r, PfRect{0, 0, dc.width, dc.height});
        cairo_rectangle(cr, page.left, page.top, page.right - page.left, page.bottom - page.top);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_restore(cr);
        // Cairo holds its own reference while the pattern is a source; this drops the one made
        // here.
        cairo_pattern_destroy(g);
        return;
    }

    const PfRect part = gdi::rect_intersect(r, gdi::drawable_box(dc));
    if (gdi::rect_empty(part)) return;
    ClipRegion visible = gdi::dc_visible(dc);
    // After this the boxes lie inside `part`, which the indexing into `colours` below depends on.
    pixman_region32_intersect_rect(&visible.r, &visible.r, part.left, part.top, uint32_t(part.right - part.left),
                                   uint32_t(part.bottom - part.top));
    const bool mono = gdi::dc_monochrome(dc);
    // Turns a colour into the word stored in the raster: the nearest of the two monochrome values,
    // or the colour with the opaque bits set.
    auto put = [mono](uint32_t pixel) { return mono ? gdi::mono_nearest(pixel) : gdi::opaque | pixel; };
    // Cairo must finish its pending drawing before the pixels are written behind its back, and
    // must be told of the change by the mark-dirty at the end.
    cairo_surface_flush(dc.target);
    int count = 0;
    // The boxes belong to `visible`, so that region must stay unchanged while they are walked.
    const pixman_box32_t* boxes = pixman_region32_rectangles(&visible.r, &count);
    // The colour changes along one axis only: one per column (or row) of
    // the visible part, then copied.
    const int32_t first = horizontal ? part.left : part.top;
    const int32_t last = horizontal ? part.right : part.bottom;
    std::vector<uint32_t> colours(size_t(last - first));
    // Positions count from the full rectangle's start: with r.left at 10 and the visible part
    // starting at 15, the first entry is the colour of position 5.
    for (int32_t k = first; k < last; ++k) colours[size_t(k - first)] = put(pixel_at(a, b, k - start, len));
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& box = boxes[i];
        for (int32_t y = box.y1; y < box.y2; ++y) {
            uint32_t* row = dc.pixels.row(y);
            if (horizontal)
                std::copy(colours.begin() + (box.x1 - first), colours.begin() + (box.x2 - first), row + box.x1);
            else
                std::fill(row + box.x1, row + box.x2, colours[size_t(y - first)]);
        }
    }
    cairo_surface_mark_dirty(dc.target);
}

// Windows' colour at a point of a triangle: each channel weighted by the
// point's barycentric coordinates, in integers (`det` is twice the
// triangle's signed area, each weight the area opposite its corner).
// Corners within 2^20 pixels keep every product inside 64 bits; farther
// ones are weighed in doubles.
template <class T>
uint32_t triangle_pixel(const Vertex (&v)[3], T x, T y) {
    // Coordinates are converted to T before they are subtracted, so corners far apart cannot
    // overflow 32 bits.
    auto X = [&](int i) { return T(v[i].x); };
    auto Y = [&](int i) { return T(v[i].y); };
    // Take corners (0,0), (4,0) and (0,4): det is 16, and at (1,1) the weights are 8, 4 and 4,
    // that is a half, a quarter and a quarter. A det of 0 would be divided by below;
    // gradient_triangle turns such triangles away first.
    const T det = (Y(1) - Y(2)) * (X(0) - X(2)) - (X(1) - X(2)) * (Y(0) - Y(2));
    const T w0 = (Y(1) - Y(2)) * (x - X(2)) - (X(1) - X(2)) * (y - Y(2));
    const T w1 = (Y(2) - Y(0)) * (x - X(2)) - (X(2) - X(0)) * (y - Y(2));
    // Taken as the remainder, so that the three weights add up to det.
    const T w2 = det - w0 - w1;
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const T value = (T(v[0].c[c]) * w0 + T(v[1].c[c]) * w1 + T(v[2].c[c]) * w2) / det / 256;
        // Red is shifted in first and ends up in the high byte. The clamp covers pixel centres
        // slightly outside the triangle, whose weights can leave the range.
        pixel = (pixel << 8) | uint32_t(std::clamp<int64_t>(int64_t(value), 0, 255));
    }
    return pixel;
}

// The same in whole numbers along a row: each channel's numerator grows by
// a constant from pixel to pixel, so its quotient by det * 256 steps
// without a division. Starts at (x, y); next() moves one pixel right.
class TriangleRow {
public:
    // Requires a triangle with area, as den_ would be 0 otherwise, and corners that passed
    // triangle_near, so that the sums fit in 64 bits.
    TriangleRow(const Vertex (&v)[3], int64_t x, int64_t y) {
        const int64_t det = (int64_t(v[1].y) - v[2].y) * (int64_t(v[0].x) - v[2].x) -
                            (int64_t(v[1].x) - v[2].x) * (int64_t(v[0].y) - v[2].y);
        // A triangle wound the other way has a negative det. Flipping both numerator and
        // denominator leaves the quotient alone and keeps den_ positive, as split() and next()
        // need.
        const int64_t sign = det < 0 ? -1 : 1;
        den_ = det * sign * 256;
        const int64_t w0 = (int64_t(v[1].y) - v[2].y) * (x - v[2].x) - (int64_t(v[1].x) - v[2].x) * (y - v[2].y);
        const int64_t w1 = (int64_t(v[2].y) - v[0].y) * (x - v[2].x) - (int64_t(v[2].x) - v[0].x) * (y - v[2].y);
        const int64_t w2 = det - w0 - w1;
        // Weights change by these per pixel to the right.
        const int64_t d0 = int64_t(v[1].y) - v[2].y, d1 = int64_t(v[2].y) - v[0].y, d2 = -d0 - d1;
        for (int c = 0; c < 3; ++c) {
            // With corners (0,0), (4,0), (0,4) and a channel of 65280 at the first corner alone,
            // (1,1) gives 65280 * 8 = 522240 over 4096: quotient 127, remainder 2048. The step to
            // the right is -261120, kept as -64 and 1024, so the next pixel has 63 and 3072.
            const int64_t num = sign * (v[0].c[c] * w0 + v[1].c[c] * w1 + v[2].c[c] * w2);
            const int64_t step = sign * (v[0].c[c] * d0 + v[1].c[c] * d1 + v[2].c[c] * d2);
            split(num, q_[c], r_[c]);
            split(step, dq_[c], dr_[c]);
        }
    }
    uint32_t pixel() const {
        uint32_t p = 0;
        // A point just outside an edge may weigh below 0: nothing below black.
        for (int c = 0; c < 3; ++c) p = (p << 8) | uint32_t(std::clamp<int64_t>(q_[c], 0, 255));
        return p;
    }
    void next() {
        for (int c = 0; c < 3; ++c) {
            // Both remainders are below den_, so their sum is below twice den_ and a single carry
            // is enough.
            q_[c] += dq_[c];
            r_[c] += dr_[c];
            if (r_[c] >= den_) {
                r_[c] -= den_;
                ++q_[c];
            }
        }
    }

private:
    // value = q * den + r with 0 <= r < den.
    void split(int64_t value, int64_t& q, int64_t& r) const {
        // C++ division rounds towards zero. For a negative value the remainder comes out negative,
        // and the correction below turns the result into a floor.
        q = value / den_;
        r = value % den_;
        if (r < 0) {
            r += den_;
            --q;
        }
    }
    int64_t den_ = 1;
    int64_t q_[3] = {}, r_[3] = {}, dq_[3] = {}, dr_[3] = {};
};

bool triangle_near(const Vertex (&v)[3]) {
    // Coordinates this small differ by at most 2^21, so a product of two differences stays within
    // 2^42 and one with a 16-bit channel within 2^58. That leaves room for the sums TriangleRow
    // builds.
    constexpr int32_t near = 1 << 20;
    for (const Vertex& p : v)
        if (p.x < -near || p.x > near || p.y < -near || p.y > near) return false;
    return true;
}

// Tells corners on one line, such as (0,0), (1,1) and (2,2), before either colour routine divides
// by the area. It uses doubles because it also runs for corners too far apart for the integer
// path.
bool triangle_flat(const Vertex (&v)[3]) {
    const double det = (double(v[1].y) - v[2].y) * (double(v[0].x) - v[2].x) -
                       (double(v[1].x) - v[2].x) * (double(v[0].y) - v[2].y);
    return det == 0;
}

// A triangle shaded between its corners; its pixels are those the polygon
// rule gives it. On paper a Cairo mesh does the shading.
void gradient_triangle(Dc& dc, const Vertex (&v)[3]) {
    const gdi::Figures figures{gdi::Figure{{{double(v[0].x), double(v[0].y)},
                                            {double(v[1].x), double(v[1].y)},
                                            {double(v[2].x), double(v[2].y)}},
                                           true}};
    if (!gdi::dc_raster(dc)) {
        cairo_t* cr = gdi::dc_context(dc);
        if (!cr) return;
        cairo_pattern_t* mesh = cairo_pattern_create_mesh();
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, v[0].x + 0.5, v[0].y + 0.5);
        cairo_mesh_pattern_line_to(mesh, v[1].x + 0.5, v[1].y + 0.5);
        cairo_mesh_pattern_line_to(mesh, v[2].x + 0.5, v[2].y + 0.5);
        // A mesh patch has four sides. Going back to the first corner makes the fourth one of no
        // length, and `i % 3` below gives its extra corner the first vertex's colour again.
        cairo_mesh_pattern_line_to(mesh, v[0].x + 0.5, v[0].y + 0.5);
        for (unsigned i = 0; i < 4; ++i) {
            const Vertex& c = v[i % 3];
            cairo_mesh_pattern_set_corner_color_rgb(mesh, i, c.c[0] / 65535.0, c.c[1] / 65535.0, c.c[2] / 65535.0);
        }
        cairo_mesh_pattern_end_patch(mesh);
        cairo_save(cr);
        // cairo_save does not cover the current path, so anything left on it would be filled along
        // with the triangle.
        cairo_new_path(cr);
        gdi::figures_path(cr, figures, 0);
        cairo_set_source(cr, mesh);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_pattern_destroy(mesh);
        return;
    }

    if (triangle_flat(v)) return;  // no area
    const bool near = triangle_near(v);
    gdi::Mask mask(gdi::rect_intersect(gdi::figures_box(figures, 1), gdi::drawable_box(dc)));
    gdi::mask_fill(mask, figures, CAIRO_FILL_RULE_WINDING);
    if (!mask.valid()) return;
    // The mask knows the triangle's shape and its box, not the clip's shape. Only where visible
    // boxes and covered mask pixels agree is anything written.
    ClipRegion visible = gdi::dc_visible(dc);
    pixman_region32_intersect_rect(&visible.r, &visible.r, mask.box.left, mask.box.top,
                                   uint32_t(mask.box.right - mask.box.left), uint32_t(mask.box.bottom - mask.box.top));
    if (visible.empty()) return;
    const bool mono = gdi::dc_monochrome(dc);
    cairo_surface_flush(dc.target);
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&visible.r, &count);
    for (int i = 0; i < count; ++i)
        for (int32_t y = boxes[i].y1; y < boxes[i].y2; ++y) {
            uint32_t* row = dc.pixels.row(y);
            // Moved back by the box's left edge so that it is indexed by device x, the same way as
            // `row`.
            const uint8_t* cover = mask.at(boxes[i].x1, y) - boxes[i].x1;
            if (near) {
                TriangleRow colours(v, boxes[i].x1, y);
                // next() stands in the loop header so that it also runs for uncovered pixels
                // skipped by `continue`; otherwise the colours would fall behind x.
                for (int32_t x = boxes[i].x1; x < boxes[i].x2; ++x, colours.next()) {
                    if (!cover[x]) continue;
                    const uint32_t pixel = colours.pixel();
                    row[x] = mono ? gdi::mono_nearest(pixel) : gdi::opaque | pixel;
                }
            } else {
                for (int32_t x = boxes[i].x1; x < boxes[i].x2; ++x) {
                    if (!cover[x]) continue;
                    const uint32_t pixel = triangle_pixel<double>(v, x, y);
                    row[x] = mono ? gdi::mono_nearest(pixel) : gdi::opaque | pixel;
                }
            }
        }
    cairo_surface_mark_dirty(dc.target);
}

}  // namespace

bool pf_gradient_fill(HDC handle, const PfTriVertex* vertices, uint32_t vertex_count, const void* mesh,
                      uint32_t count, uint32_t mode) {
    Dc* dc = paintable(handle);
    if (!dc) return false;
    // A count of 0 is accepted even with null arrays; it then draws nothing and succeeds.
    if (mode > PF_GRADIENT_FILL_TRIANGLE || (count > 0 && (!mesh || !vertices))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Every index is checked before anything is drawn.
    auto bad_index = [&] {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    };
    // The mode decides how the untyped mesh is read, as triples of vertex indices or as pairs. The
    // check has a loop of its own, so a bad index in the last element leaves the DC untouched by
    // the earlier ones.
    if (mode == PF_GRADIENT_FILL_TRIANGLE) {
        const auto* triangles = static_cast<const PfGradientTriangle*>(mesh);
        for (uint32_t i = 0; i < count; ++i)
            if (triangles[i].vertex1 >= vertex_count || triangles[i].vertex2 >= vertex_count ||
                triangles[i].vertex3 >= vertex_count)
                return bad_index();
        for (uint32_t i = 0; i < count; ++i) {
            const Vertex v[3] = {vertex_device(*dc, vertices[triangles[i].vertex1]),
                                 vertex_device(*dc, vertices[triangles[i].vertex2]),
                                 vertex_device(*dc, vertices[triangles[i].vertex3])};
            gradient_triangle(*dc, v);
        }
    } else {
        const auto* rects = static_cast<const PfGradientRect*>(mesh);
        for (uint32_t i = 0; i < count; ++i)
            if (rects[i].upper_left >= vertex_count || rects[i].lower_right >= vertex_count) return bad_index();
        for (uint32_t i = 0; i < count; ++i)
            gradient_rect(*dc, vertex_device(*dc, vertices[rects[i].upper_left]),
                          vertex_device(*dc, vertices[rects[i].lower_right]), mode == PF_GRADIENT_FILL_RECT_H);
    }
    return true;
}

// Gives null while the function is withheld, as a lookup would for an export that is not there. A
// pointer fetched earlier goes on working.
PfGradientFillProc pf_gradient_fill_proc() {
    return g_gradient_fill_withheld.load(std::memory_order_acquire) ? nullptr : &pf_gradient_fill;
}

void pf_gradient_fill_withhold(bool withheld) { g_gradient_fill_withheld.store(withheld, std::memory_order_release); }

}  // namespace kx
