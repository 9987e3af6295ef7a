// Frames and borders: the 3-D frame of one colour, the bevel beneath it
// with its optional mitred corners, the capsule frame, and the window and
// menu border types.

#include "draw/kx_device_context.h"
#include "core/numbers/kx_numeric.h"
#include "core/values/kx_color.h"
#include "draw/kx_gdi_objects.h"
#include "platform/gdi/pf_gdi.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Amounts passed to Color::lightened through lit(); the negative ones darken.
constexpr double LIGHTER = 0.15;
constexpr double DARKER = -0.15;
constexpr double INNER_SHADE = -0.07;
constexpr double DIAGONAL_SHADE = -0.17;

uint32_t lit(uint32_t c, double f) { return Color(c).lightened(f).value; }

// The widest frame that leaves a pixel in the middle.
int clamped_width(const Rect& r, int width)
{
    // Rect edges are inclusive, hence the + 1. A side of 9 or 10 allows a width of at most 4, and
    // a side of 1 or 2 gives 0, which the callers treat as nothing to draw.
    const int side = std::min(r.right - r.left + 1, r.bottom - r.top + 1);
    return std::min(width, (side - 1) / 2);
}

// The lit (or shaded) quarter-shapes of a capsule frame less its inner
// capsule, in device units for the clip.
bool capsule_clip(Region& clip, const DeviceContext& dc, const Rect& a, const Rect& b, const Rect& inner)
{
    // Scaled on copies, because the clip region is in device units while the callers go on drawing
    // with the logical rectangles.
    Rect ra = a, rb = b, ri = inner;
    dc.rect_scale(ra);
    dc.rect_scale(rb);
    dc.rect_scale(ri);
    return clip.rect_create(ra) && clip.unite_rect(rb) && clip.subtract_capsule(ri);
}

} // namespace

bool DeviceContext::frame_3d_draw(const Rect& r, uint32_t colour, uint32_t flags, int width)
{
    // Sunken is the same bevel with the two shades swapped, so from here on "light" means the top
    // and left colour and may be the darker one.
    const bool sunken = (flags & FRAME_SUNKEN) != 0;
    const uint32_t light = lit(colour, sunken ? DARKER : LIGHTER);
    const uint32_t dark = lit(colour, sunken ? LIGHTER : DARKER);
    return frame_bevel_draw(colour, light, dark, flags, width, r);
}

bool DeviceContext::frame_bevel_draw(uint32_t base, uint32_t light, uint32_t dark, uint32_t flags, int width, Rect r)
{
    if (!hdc_ || width <= 0)
        return false;
    if (!(flags & FRAME_CAPSULE)) {
        // The black edge is taken out of the width, not added to it: width 5 with a unit of 1
        // leaves 4 for the bevel. An edge that uses up the whole width still counts as drawn.
        if (flags & FRAME_BLACK_EDGE) {
            patblt_fill(r, 0, x_unit_);
            r.deflate(x_unit_);
            width -= x_unit_;
            if (width <= 0)
                return true;
        }
        return bevel_frame_draw(r, base, light, dark, width);
    }

    width = clamped_width(r, width);
    if (width <= 0)
        return false;
    Brush light_brush, dark_brush, light2_brush, dark2_brush;
    if (!light_brush.create_solid(light) || !dark_brush.create_solid(dark) ||
        !light2_brush.create_solid(lit(light, INNER_SHADE)) || !dark2_brush.create_solid(lit(dark, INNER_SHADE)))
        return false;

    Rect hole = r;
    hole.deflate(width);
    // One unit larger than the hole that the clips cut out, so that the line drawn along its
    // border falls on the innermost ring of the frame and is not clipped away.
    Rect inner_rect = hole;
    inner_rect.deflate(-1);
    Region outer, inner;
    outer.capsule_create(r);
    inner.capsule_create(inner_rect);

    // For a rectangle 0,0..99,19, m is 9 and q is 5: the lit area is 0,0..94,9 with 0,0..5,19, the
    // shaded one 6,9..99,19 with 94,0..99,9. Both include part of row 9 and of column 94, which go
    // to the shaded half because it is drawn second.
    const int m = (r.top + r.bottom) / 2;
    const int q = round_double((r.bottom - r.top + 1) * 0.25);
    Region lit_area, shaded_area;
    capsule_clip(lit_area, *this, Rect(r.left, r.top, r.right - q, m), Rect(r.left, r.top, r.left + q, r.bottom), hole);
    capsule_clip(shaded_area, *this, Rect(r.left + q + 1, m, r.right, r.bottom), Rect(r.right - q, r.top, r.right, m),
                 hole);

    // The outline comes from the global black brush, and only on request.
    const HBRUSH edge = (flags & FRAME_BLACK_EDGE) ? static_cast<HBRUSH>(pf_get_stock_object(PF_BLACK_BRUSH)) : 0;
    const Size one(1, 1);
    // Each half fills the whole outer capsule and relies on the clip to keep only its part of the
    // ring. The fill comes first, since it would cover the edge and the inner line.
    const auto half = [&](const Region& area, const Brush& fill, const Brush& inner_frame) {
        clip_push_region(area.handle);
        region_fill_brush(outer, fill);
        if (edge)
            pf_frame_rgn(hdc_, outer.handle, edge, one.width, one.height);
        region_frame(inner, inner_frame, one);
        clip_pop();
    };
    half(lit_area, light_brush, light2_brush);
    half(shaded_area, dark_brush, dark2_brush);
    return true;
}

bool DeviceContext::bevel_frame_draw(const Rect& r, uint32_t base, uint32_t light, uint32_t dark, int width)
{
    if (!hdc_)
        return false;
    const int w = clamped_width(r, width);
    if (w <= 0)
        return false;
    // Offset of the innermost frame pixel: strips are inclusive, so t to t + k is w rows.
    const int k = w - 1;
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    Brush light_brush, dark_brush;
    if (!light_brush.create_solid(light) || !dark_brush.create_solid(dark))
        return false;
    // The strips don't overlap. The light ones take the top-right and bottom-left corner squares
    // whole; the mitre further down gives half of each to the dark colour.
    rect_pattern_fill(Rect(l, t, rt, t + k), light_brush);
    rect_pattern_fill(Rect(l, t + w, l + k, b), light_brush);
    rect_pattern_fill(Rect(rt - k, t + w, rt, b), dark_brush);
    rect_pattern_fill(Rect(l + w, b - k, rt - w, b), dark_brush);

    if (w <= 2 || !setting_get_bool(SETTING_ID_ENHANCED_BORDERS))
        return true;

    // Recovered from the colours, as no flag reaches this method; equal sums count as raised.
    const bool raised = Color(light).channel_sum() >= Color(dark).channel_sum();
    const uint32_t c_tl = lit(raised ? base : light, INNER_SHADE);
    const uint32_t c_br = lit(raised ? dark : base, INNER_SHADE);
    rect_fill(Rect(l + k, t + k, rt - w, t + k), c_tl);
    rect_fill(Rect(l + k, t + w, l + k, b - k), c_tl);
    rect_fill(Rect(rt - k, t + w, rt - k, b - k), c_br);
    rect_fill(Rect(l + w, b - k, rt - w, b - k), c_br);

    // The bottom-left and top-right corner squares meet at 45 degrees.
    const int e = raised ? 1 : 0;
    const int s = raised ? 0 : 1;
    // Without the null pen, the current pen would outline the triangles over the strips.
    pen_push(static_cast<HPEN>(pf_get_stock_object(PF_NULL_PEN)));
    brush_push(dark_brush.handle);
    triangle_draw(l + w, b - w - e, l + w, b + 1, l - e, b + 1);
    triangle_draw(rt + 1, t - e, rt + 1, t + w, rt - w + s, t + w);
    brush_pop();
    pen_pop();

    // The corners where light meets dark take their diagonal from the darker of the two colours,
    // shaded further.
    const uint32_t x = lit(raised ? dark : light, DIAGONAL_SHADE);
    line_triple_draw(l, t, 1, 1, lit(light, DIAGONAL_SHADE), light, light, k);
    line_triple_draw(rt, t, -1, 1, x, light, dark, k);
    line_triple_draw(l, b, 1, -1, x, dark, light, k);
    line_triple_draw(rt, b, -1, -1, lit(dark, DIAGONAL_SHADE), dark, dark, k);
    return true;
}

void DeviceContext::border_type_draw(int type, uint32_t colour, int width, uint32_t flags, Rect r)
{
    if (!hdc_)
        return;
    switch (type) {
    case 1:
        frame_3d_draw(r, colour, flags, width);
        return;
    case 2:
        frame_3d_draw(r, colour, flags | FRAME_SUNKEN, width);
        return;
    case 3:
    case 4: {
        // A ridge or groove: two nested frames of opposite relief, the outer one taking the odd
        // pixel (width 5 gives 3 and 2). The XOR flips the relief for the inner frame, and the
        // black edge is masked off so that it appears only on the outside.
        const uint32_t outer_flags = type == 4 ? (flags | FRAME_SUNKEN) : flags;
        const int outer = (width + 1) / 2;
        frame_3d_draw(r, colour, outer_flags, outer);
        r.deflate(outer);
        frame_3d_draw(r, colour, (outer_flags ^ FRAME_SUNKEN) & ~FRAME_BLACK_EDGE, width / 2);
        return;
    }
    case 5:
    case 6: {
        const uint32_t a = lit(colour, type == 5 ? LIGHTER : DARKER);
        const uint32_t b = lit(colour, type == 5 ? DARKER : LIGHTER);
        int first = 0;
        if (flags & FRAME_BLACK_EDGE) {
            patblt_fill(r, 0, 1);
            first = 1;
        }
        // The blend runs to the middle ring and back. For width 5, n is 3 and t goes 1, 0.67,
        // 0.33, 0, 0.33 from the outside in; with a black edge the loop starts at ring 1 and
        // leaves ring 0 black.
        const int n = (width + 1) / 2;
        if (n <= 0)
            return;
        for (int i = first; i < width; ++i) {
            const Rect ring(r.left + i, r.top + i, r.right - i, r.bottom - i);
            const double t = std::abs(static_cast<double>(n - i) / n);
            patblt_fill(ring, Color::mix(a, b, t).value, 1);
        }
        return;
    }
    default:
        // Any other type is a flat frame in one colour, where the black edge again uses one of the
        // width: 3 becomes 1 black and 2 coloured.
        if (flags & FRAME_BLACK_EDGE) {
            patblt_fill(r, 0, 1);
            r.deflate(1);
            --width;
        }
        patblt_fill(r, colour, width);
        return;
    }
}

} // namespace kx
