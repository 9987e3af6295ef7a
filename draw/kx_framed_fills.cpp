// Fills with a frame around them: the 3-D framed fills, a surface with its
// border, the progress bar and a glyph on a surface.

#include "draw/kx_device_context.h"
#include "core/values/kx_color.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_surface.h"

#include <algorithm>

namespace kx {

bool DeviceContext::rect_fill_3d_framed(uint32_t colour, int width, uint32_t flags, Rect r)
{
    if (width > 0) {
        frame_3d_draw(r, colour, flags, width);
        r.deflate(width);
    }
    return rect_fill(r, colour);
}

bool DeviceContext::rect_fill_3d(const Rect& r, uint32_t colour, uint32_t flags, int width)
{
    bool filled;
    if (flags & FRAME_CAPSULE) {
        Rect inner = r;
        inner.deflate(std::max(width, 0));
        Region capsule;
        filled = capsule.capsule_create(inner) && region_fill(capsule, colour);
    } else {
        filled = rect_fill(r, colour);
    }
    if (!filled)
        return false;
    if (width >= 1)
        frame_3d_draw(r, colour, flags, width);
    return true;
}

bool DeviceContext::surface_rect_paint(const Surface& surface, int border, uint32_t flags, Rect r, double factor)
{
    if (!hdc_)
        return false;
    if (!(flags & FRAME_CAPSULE)) {
        if (border > 0) {
            surface_border_draw(r, surface, border, flags, factor);
            r.deflate(border);
        }
        return surface_paint(r, surface, flags, factor);
    }
    // Rounded ends: the surface clipped to the capsule, the border over it.
    Rect device = r;
    rect_scale(device);
    Region capsule;
    capsule.capsule_create(device);
    clip_push_region(capsule.handle);
    Rect inner = r;
    if (border > 0)
        inner.deflate(border);
    surface_paint(inner, surface, 0, factor);
    clip_pop();
    if (border > 0)
        surface_border_draw(r, surface, border, flags, factor);
    return true;
}

bool DeviceContext::surface_paint_bordered(const Surface& surface, int type, uint32_t colour, int width,
                                           uint32_t flags, Rect r)
{
    if (!hdc_)
        return false;
    if (width > 0) {
        border_type_draw(type, colour, width, flags, r);
        r.deflate(width);
    }
    return surface_paint(r, surface, 0, 1.0);
}

bool DeviceContext::progress_bar_draw(int border, const Surface& background, const Surface& bar, uint32_t flags,
                                      Rect r, double fraction)
{
    const double factor = (flags & PROGRESS_DIMMED) ? 0.8 : 1.0;
    if (!surface_rect_paint(background, border, flags, r, factor))
        return false;
    // Deflated without the crossing rule: a border that leaves no inside
    // leaves no bar.
    r = Rect(r.left + border, r.top + border, r.right - border, r.bottom - border);
    if (r.is_empty())
        return false;
    if (!(fraction > 0))
        return true;
    // From the bottom the bar holds as many rows as it would columns from
    // the left, one at least, and a full bar stays inside the border.
    if (flags & PROGRESS_FROM_BOTTOM)
        r.top = std::min(r.bottom + 1 - static_cast<int>((r.bottom - r.top + 1) * fraction), r.bottom);
    else
        r.right = std::max(r.left - 1 + static_cast<int>((r.right - r.left + 1) * fraction), r.left);
    surface_paint(r, bar, 0, factor);
    return true;
}

bool DeviceContext::glyph_on_surface_draw(int glyph, uint32_t colour, const Surface& surface, int border,
                                          uint32_t flags, float margin, Rect r, double factor)
{
    if (!surface_rect_paint(surface, border, flags, r, factor))
        return false;
    if (!(flags & GLYPH_OVER_BORDER))
        r.deflate(border);
    if (margin > 0)
        r.deflate_by_fraction(margin);
    if (flags & GLYPH_SQUARE) {
        const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
        if (w > h)
            r.set_width_centered(h);
        else
            r.set_height_centered(w);
    }
    if (flags & GLYPH_PRESSED)
        r.offset_xy(x_unit_, y_unit_);
    glyph_draw(*this, glyph, r, Color(colour).lightness_scaled(factor).value);
    return true;
}

} // namespace kx
