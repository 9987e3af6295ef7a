// The border of a skin Surface, drawn in the style of the surface's
// gradient. The six renderers share one scheme: four strips (the ones along
// the gradient run its length with a lit or shaded copy of it, the ones
// across it are solid and shortened), optional mitred corners with shaded
// diagonals and inner lines, and an optional black edge. What differs
// between them is the table `Scheme` holds.

#include "draw/kx_device_context.h"
#include "core/values/kx_color.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>

namespace kx {

namespace {

constexpr double LIGHTER = 0.15;
constexpr double DARKER = -0.15;
constexpr double INNER_SHADE = -0.07;
constexpr double DIAGONAL_SHADE = -0.17;

Color shade(Color c, double f) { return c.lightened(f); }

// How the strips along the gradient are filled.
enum class Fill { Two, Double, Triple, Split, Corner, Edge };

struct Scheme {
    Fill fill;
    Color raw[4];
    int count; // colours in use
    Color capsule_light, capsule_dark;
    bool capsule_swaps; // the sunken flag swaps the capsule's factors
};

// One strip: solid in colours[0], or a gradient over `count` colours.
struct Strip {
    Rect r;
    bool gradient = false;
    bool horizontal = false;
    Color colours[4];
};

// The colours for one side of the frame (lit or shaded) in the order the
// gradient takes them.
struct Palette {
    Color c[4];
    int count = 0;
    Color first() const { return c[0]; }
    Color last() const { return c[count - 1]; }
};

// Which strips of a renderer are gradients, and in which colours.
void strips_colour(const Scheme& s, bool vertical, const Palette& lit, const Palette& shaded, Strip out[4])
{
    // out: top, left, right, bottom
    const auto solid = [](Strip& strip, Color c) {
        strip.gradient = false;
        strip.colours[0] = c;
    };
    const auto gradient = [](Strip& strip, bool horizontal, const Palette& p) {
        strip.gradient = true;
        strip.horizontal = horizontal;
        std::copy(p.c, p.c + 4, strip.colours);
    };
    switch (s.fill) {
    case Fill::Corner: {
        // c1 top left, c2 top right, c3 bottom left, c4 bottom right.
        const Palette top{{lit.c[0], lit.c[1]}, 2}, left{{lit.c[0], lit.c[2]}, 2};
        const Palette right{{shaded.c[1], shaded.c[3]}, 2}, bottom{{shaded.c[2], shaded.c[3]}, 2};
        gradient(out[0], true, top);
        gradient(out[1], false, left);
        gradient(out[2], false, right);
        gradient(out[3], true, bottom);
        return;
    }
    case Fill::Edge:
        // c1 left, c2 top, c3 right, c4 bottom.
        solid(out[0], lit.c[1]);
        solid(out[1], lit.c[0]);
        solid(out[2], shaded.c[2]);
        solid(out[3], shaded.c[3]);
        return;
    default:
        if (vertical) {
            solid(out[0], lit.first());
            gradient(out[1], false, lit);
            gradient(out[2], false, shaded);
            solid(out[3], shaded.last());
        } else {
            gradient(out[0], true, lit);
            solid(out[1], lit.first());
            solid(out[2], shaded.last());
            gradient(out[3], true, shaded);
        }
    }
}

} // namespace

// Fills one strip by the renderer's kind of gradient.
static void strip_fill(DeviceContext& dc, Fill fill, const Strip& strip)
{
    const Rect& r = strip.r;
    if (r.is_empty())
        return;
    const Color* c = strip.colours;
    if (!strip.gradient) {
        dc.rect_fill(r, c[0].value);
        return;
    }
    switch (fill) {
    case Fill::Double:
        strip.horizontal ? dc.gradient_fill_double_h(r, c[0], c[1], c[2]) : dc.gradient_fill_double_v(r, c[0], c[1], c[2]);
        return;
    case Fill::Triple:
        strip.horizontal ? dc.gradient_fill_triple_h(r, c[0], c[1], c[2], c[3])
                         : dc.gradient_fill_triple_v(r, c[0], c[1], c[2], c[3]);
        return;
    case Fill::Split:
        strip.horizontal ? dc.gradient_fill_split_h(r, c[0], c[1], c[2], c[3])
                         : dc.gradient_fill_split_v(r, c[0], c[1], c[2], c[3]);
        return;
    default:
        dc.gradient_fill(c[0], c[1], strip.horizontal ? 1 : 0, r);
        return;
    }
}

static void border_scheme_draw(DeviceContext& dc, const Scheme& s, const Rect& r, int w, uint32_t flags)
{
    if (!dc.hdc_get() || r.is_empty() || w <= 0)
        return;
    const bool sunken = (flags & FRAME_SUNKEN) != 0;
    const bool vertical = (flags & FRAME_VERTICAL) != 0 && s.fill != Fill::Corner && s.fill != Fill::Edge;
    const double up = sunken ? DARKER : LIGHTER;
    const double down = sunken ? LIGHTER : DARKER;

    if (flags & FRAME_CAPSULE) {
        const bool swap = sunken && s.capsule_swaps;
        const Color light = shade(s.capsule_light, swap ? DARKER : LIGHTER);
        const Color dark = shade(s.capsule_dark, swap ? LIGHTER : DARKER);
        dc.frame_bevel_draw(s.raw[0].value, light.value, dark.value, flags & ~FRAME_VERTICAL, w, r);
        return;
    }

    // The lit and shaded copies of the colours; a two-colour gradient keeps
    // its first colour as it is on both sides.
    Palette raw, lit, shaded;
    raw.count = lit.count = shaded.count = s.count;
    for (int i = 0; i < 4; ++i) {
        raw.c[i] = s.raw[i];
        const bool keep = s.fill == Fill::Two && i == 0;
        lit.c[i] = keep ? s.raw[i] : shade(s.raw[i], up);
        shaded.c[i] = keep ? s.raw[i] : shade(s.raw[i], down);
    }

    const int k = w - 1;
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    Strip strips[4];
    strips_colour(s, vertical, lit, shaded, strips);
    if (s.fill == Fill::Corner) {
        strips[0].r = Rect(l, t, rt, t + k);
        strips[1].r = Rect(l, t + w, l + k, b);
        strips[2].r = Rect(rt - k, t + w, rt, b);
        strips[3].r = Rect(l + w, b - k, rt - w, b);
    } else if (vertical) {
        strips[0].r = Rect(l + w, t, rt - w, t + k);
        strips[1].r = Rect(l, t, l + k, b);
        strips[2].r = Rect(rt - k, t, rt, b);
        strips[3].r = Rect(l + w, b - k, rt - w, b);
    } else {
        strips[0].r = Rect(l, t, rt, t + k);
        strips[1].r = Rect(l, t + w, l + k, b - w);
        strips[2].r = Rect(rt - k, t + w, rt, b - w);
        strips[3].r = Rect(l, b - k, rt, b);
    }
    for (const Strip& strip : strips)
        strip_fill(dc, s.fill, strip);

    if (w > 2 && setting_get_bool(SETTING_ID_ENHANCED_BORDERS)) {
        // Mitres in the colours of the strips meeting at the corner.
        Color mitre_lit = lit.first(), mitre_shaded = shaded.last();
        if (s.fill == Fill::Edge)
            mitre_shaded = shaded.c[2];
        Brush lit_brush, shaded_brush;
        if (lit_brush.create_solid(mitre_lit.value) && shaded_brush.create_solid(mitre_shaded.value)) {
            dc.pen_push(static_cast<HPEN>(pf_get_stock_object(PF_NULL_PEN)));
            dc.brush_push(lit_brush.handle);
            if (vertical) {
                dc.triangle_draw(l + 1, t, l + w, t, l + w, t + k);
                dc.triangle_draw(rt - k, t, rt, t, rt - k, t + k);
            } else {
                dc.triangle_draw(l, t, l + w, t + w, l, t + w);
                dc.triangle_draw(l, b - k, l + k, b - k, l, b);
            }
            dc.brush_pop();
            dc.brush_push(shaded_brush.handle);
            if (vertical) {
                dc.triangle_draw(l + w, b - k, l + w, b + 1, l, b + 1);
                dc.triangle_draw(rt - k, b - k, rt, b + 1, rt - k, b + 1);
            } else {
                dc.triangle_draw(rt - k, t + w, rt + 1, t, rt + 1, t + w);
                dc.triangle_draw(rt - k + 1, b - k, rt + 1, b - k, rt + 1, b);
            }
            dc.brush_pop();
            dc.pen_pop();
        }

        // Corner diagonals.
        // A corner gradient's top strip ends in c2 and its bottom strip
        // starts in c3.
        const bool corner = s.fill == Fill::Corner;
        const Color a1 = lit.first(), a2 = corner ? lit.c[1] : lit.last();
        const Color d1 = corner ? shaded.c[2] : shaded.first(), d2 = shaded.last();
        Color tl = a1, tr, bl, br = d2;
        Color tr_side1, tr_side2, bl_side1, bl_side2;
        if (vertical) {
            tr_side1 = a1, tr_side2 = d1, bl_side1 = d2, bl_side2 = a2;
            tr = sunken ? a1 : d1;
            bl = sunken ? a2 : d2;
        } else {
            tr_side1 = a2, tr_side2 = d2, bl_side1 = d1, bl_side2 = a1;
            tr = sunken ? a2 : d2;
            bl = sunken ? a1 : d1;
        }
        Color tl_side = a1, br_side = d2;
        if (s.fill == Fill::Edge) {
            // The average of the two strips meeting at each corner.
            const Color top = lit.c[1], left = lit.c[0], right = shaded.c[2], bottom = shaded.c[3];
            tl = Color(top, left), tr = Color(top, right), bl = Color(left, bottom), br = Color(right, bottom);
            tl_side = tl, br_side = br;
            tr_side1 = top, tr_side2 = right, bl_side1 = bottom, bl_side2 = left;
        }
        dc.line_triple_draw(l, t, 1, 1, shade(tl, DIAGONAL_SHADE).value, tl_side.value, tl_side.value, k);
        dc.line_triple_draw(rt, t, -1, 1, shade(tr, DIAGONAL_SHADE).value, tr_side1.value, tr_side2.value, k);
        dc.line_triple_draw(l, b, 1, -1, shade(bl, DIAGONAL_SHADE).value, bl_side1.value, bl_side2.value, k);
        dc.line_triple_draw(rt, b, -1, -1, shade(br, DIAGONAL_SHADE).value, br_side.value, br_side.value, k);

        // Inner lines: the innermost row or column of each strip, from the
        // unshaded colours on the side the light falls on (the shaded
        // copies on the side it does not), all a little darker.
        Palette inner_lit = sunken ? lit : raw, inner_shaded = sunken ? raw : shaded;
        for (int i = 0; i < 4; ++i) {
            inner_lit.c[i] = shade(inner_lit.c[i], INNER_SHADE);
            inner_shaded.c[i] = shade(inner_shaded.c[i], INNER_SHADE);
        }
        Strip inner[4];
        strips_colour(s, vertical, inner_lit, inner_shaded, inner);
        inner[0].r = Rect(l + k, t + k, rt - k - (sunken ? 0 : 1), t + k);
        inner[1].r = Rect(l + k, t + w, l + k, b - w + (sunken ? 1 : 0));
        inner[2].r = Rect(rt - k, t + w - (sunken ? 0 : 1), rt - k, b - w);
        inner[3].r = Rect(l + k + (sunken ? 1 : 0), b - k, rt - k, b - k);
        for (const Strip& strip : inner)
            strip_fill(dc, s.fill, strip);
    }

    if (flags & FRAME_BLACK_EDGE)
        dc.patblt_fill(r, 0, dc.x_unit_get());
}

void DeviceContext::border_gradient2_draw(const Rect& r, Color c1, Color c2, int width, uint32_t flags)
{
    border_scheme_draw(*this, Scheme{Fill::Two, {c1, c2, c2, c2}, 2, c1, c2, true}, r, width, flags);
}

void DeviceContext::border_corner_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width,
                                       uint32_t flags)
{
    // The capsule takes the lightest and the darkest of the four, whatever
    // the sunken flag says.
    Color sorted[4] = {c1, c2, c3, c4};
    std::stable_sort(sorted, sorted + 4, [](Color a, Color b) { return a.channel_sum() < b.channel_sum(); });
    border_scheme_draw(*this, Scheme{Fill::Corner, {c1, c2, c3, c4}, 4, sorted[3], sorted[0], false}, r, width,
                       flags);
}

void DeviceContext::border_double_draw(const Rect& r, Color c1, Color c2, Color c3, int width, uint32_t flags)
{
    border_scheme_draw(*this, Scheme{Fill::Double, {c1, c2, c3, c3}, 3, c1, c3, true}, r, width, flags);
}

void DeviceContext::border_triple_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width,
                                       uint32_t flags)
{
    border_scheme_draw(*this, Scheme{Fill::Triple, {c1, c2, c3, c4}, 4, c1, c4, true}, r, width, flags);
}

void DeviceContext::border_split_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width,
                                      uint32_t flags)
{
    border_scheme_draw(*this, Scheme{Fill::Split, {c1, c2, c3, c4}, 4, c1, c4, true}, r, width, flags);
}

void DeviceContext::border_edge_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width, uint32_t flags)
{
    border_scheme_draw(*this, Scheme{Fill::Edge, {c1, c2, c3, c4}, 4, c1, c3, true}, r, width, flags);
}

void DeviceContext::surface_border_draw(const Rect& r, const Surface& surface, int width, uint32_t flags,
                                        double brightness)
{
    if (width <= 0)
        return;
    const auto scaled = [brightness](Color c) {
        c.scale_lightness(brightness);
        return c;
    };
    const Color c1 = scaled(surface.colour1), c2 = scaled(surface.colour2), c3 = scaled(surface.colour3),
                c4 = scaled(surface.colour4);
    const Color a = scaled(color_average4(surface.colour1, surface.colour2, surface.colour2, surface.colour3));
    switch (surface.colour_type) {
    case SURFACE_HORIZONTAL:
        border_gradient2_draw(r, c1, c2, width, flags);
        return;
    case SURFACE_VERTICAL:
        border_gradient2_draw(r, c1, c2, width, flags | FRAME_VERTICAL);
        return;
    case SURFACE_CORNER:
        border_corner_draw(r, c1, c2, c3, c4, width, flags);
        return;
    case SURFACE_DOUBLE_HORIZONTAL:
        border_double_draw(r, c1, c2, c3, width, flags);
        return;
    case SURFACE_DOUBLE_VERTICAL:
        border_double_draw(r, c1, c2, c3, width, flags | FRAME_VERTICAL);
        return;
    case SURFACE_TRIPLE_HORIZONTAL:
        border_triple_draw(r, c1, c2, c3, c4, width, flags);
        return;
    case SURFACE_TRIPLE_VERTICAL:
        border_triple_draw(r, c1, c2, c3, c4, width, flags | FRAME_VERTICAL);
        return;
    case SURFACE_SPLIT_HORIZONTAL:
        border_split_draw(r, c1, c2, c3, c4, width, flags);
        return;
    case SURFACE_SPLIT_VERTICAL:
        border_split_draw(r, c1, c2, c3, c4, width, flags | FRAME_VERTICAL);
        return;
    case SURFACE_EDGE:
        border_edge_draw(r, c1, c2, c3, c4, width, flags);
        return;
    case SURFACE_SLOPE_DOWN:
        border_corner_draw(r, c1, a, a, c3, width, flags);
        return;
    case SURFACE_SLOPE_UP:
        border_corner_draw(r, a, c3, c1, a, width, flags);
        return;
    default:
        frame_3d_draw(r, c1.value, flags, width);
        return;
    }
}

} // namespace kx
