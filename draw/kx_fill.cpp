// Plain fills, gradients, skin surfaces and tiling on a DeviceContext.
//
// Gradients go through GradientFill when the system has it and otherwise
// draw the same layouts by hand: two-colour gradients in bands of 1 to 3
// pixels, four-corner gradients in blocks of 1 to 4 pixels. The hand-drawn
// forms draw only what the clip box lets through, and move their end
// colours by the share of the rectangle that was cut off, so a gradient
// painted in pieces (a window repainting a strip of itself) joins up.

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_memory_dc.h"
#include "draw/kx_surface.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

namespace {

PfTriVertex vertex(int x, int y, Color c)
{
    PfTriVertex v;
    v.x = x;
    v.y = y;
    v.red = uint16_t(c.red() << 8);
    v.green = uint16_t(c.green() << 8);
    v.blue = uint16_t(c.blue() << 8);
    v.alpha = 0;
    return v;
}

int clamp_channel(int v, int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    return std::clamp(v, lo, hi);
}

// The clip box as an inclusive rectangle; false when the DC has none.
bool clip_box_inclusive(const DeviceContext& dc, Rect& out)
{
    if (!dc.clip_box_get(out))
        return false;
    out.right -= 1;
    out.bottom -= 1;
    return true;
}

} // namespace

PfGradientFillProc gradient_fill_proc()
{
    // Looked up once per process, as a program binds msimg32's entry; the
    // stand-in may withhold it, and a test that withholds it asks again.
    return pf_gradient_fill_proc();
}

// --- Plain fills ---

bool DeviceContext::rect_fill(const Rect& r, uint32_t colour)
{
    if (!hdc_ || r.is_empty())
        return false;
    const HBRUSH brush = pf_create_solid_brush(colour);
    if (!brush)
        return false;
    const PfRect area{r.left, r.top, r.right + 1, r.bottom + 1};
    const bool ok = pf_fill_rect(hdc_, area, brush);
    pf_delete_object(brush);
    return ok;
}

bool DeviceContext::patblt_fill(const Rect& r, uint32_t colour, int n)
{
    if (!hdc_ || n < 1 || r.is_empty())
        return false;
    const HBRUSH brush = pf_create_solid_brush(colour);
    if (!brush)
        return false;
    const HGDIOBJ old = pf_select_object(hdc_, brush);
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    bool ok = pf_pat_blt(hdc_, r.left, r.top, width, n, PF_PATCOPY);
    ok = pf_pat_blt(hdc_, r.left, r.bottom - n + 1, width, n, PF_PATCOPY) && ok;
    if (height - 2 * n > 0) {
        ok = pf_pat_blt(hdc_, r.left, r.top + n, n, height - 2 * n, PF_PATCOPY) && ok;
        ok = pf_pat_blt(hdc_, r.right - n + 1, r.top + n, n, height - 2 * n, PF_PATCOPY) && ok;
    }
    pf_select_object(hdc_, old);
    pf_delete_object(brush);
    return ok;
}

bool DeviceContext::rect_fill_framed(Rect r, uint32_t fill, uint32_t frame, int frame_width)
{
    if (frame_width > 0) {
        patblt_fill(r, frame, frame_width);
        r.deflate(frame_width);
    }
    return rect_fill(r, fill);
}

bool DeviceContext::rect_pattern_fill(const Rect& r, const Brush& brush)
{
    if (!hdc_ || !brush.handle || r.is_empty())
        return false;
    const HGDIOBJ old = pf_select_object(hdc_, brush.handle);
    const bool ok = pf_pat_blt(hdc_, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, PF_PATCOPY);
    pf_select_object(hdc_, old);
    return ok;
}

bool DeviceContext::region_fill_brush(const Region& region, const Brush& brush)
{
    if (!hdc_ || !region.handle || !brush.handle)
        return false;
    return pf_fill_rgn(hdc_, region.handle, brush.handle);
}

bool DeviceContext::region_fill(const Region& region, uint32_t colour)
{
    if (!hdc_ || !region.handle || colour > 0xFFFFFF)
        return false;
    const HBRUSH brush = pf_create_solid_brush(colour);
    if (!brush)
        return false;
    const bool ok = pf_fill_rgn(hdc_, region.handle, brush);
    pf_delete_object(brush);
    return ok;
}

bool DeviceContext::region_frame(const Region& region, const Brush& brush, Size frame)
{
    if (!hdc_ || !region.handle || !brush.handle)
        return false;
    return pf_frame_rgn(hdc_, region.handle, brush.handle, frame.width, frame.height);
}

bool DeviceContext::region_fill_framed(const Region& region, const Brush& fill, const Brush& frame, Size frame_size)
{
    const bool filled = region_fill_brush(region, fill);
    const bool framed = region_frame(region, frame, frame_size);
    return filled && framed;
}

// --- Gradients ---

bool DeviceContext::gradient_fill(Color c1, Color c2, uint32_t flags, const Rect& rect)
{
    if (!hdc_ || rect.is_empty())
        return false;
    const bool horizontal = (flags & 1) != 0;
    if (PfGradientFillProc proc = gradient_fill_proc()) {
        const PfTriVertex v[2] = {vertex(rect.left, rect.top, c1), vertex(rect.right + 1, rect.bottom + 1, c2)};
        const PfGradientRect mesh{0, 1};
        return proc(hdc_, v, 2, &mesh, 1, horizontal ? PF_GRADIENT_FILL_RECT_H : PF_GRADIENT_FILL_RECT_V);
    }

    // Along the axis: near and far; across it: low and high.
    Rect r = rect;
    int& near_edge = horizontal ? r.left : r.top;
    int& far_edge = horizontal ? r.right : r.bottom;
    int& low = horizontal ? r.top : r.left;
    int& high = horizontal ? r.bottom : r.right;
    Rect clip;
    if (clip_box_inclusive(*this, clip)) {
        if (!r.intersects(clip))
            return false;
        const int clip_near = horizontal ? clip.left : clip.top;
        const int clip_far = horizontal ? clip.right : clip.bottom;
        const int clip_low = horizontal ? clip.top : clip.left;
        const int clip_high = horizontal ? clip.bottom : clip.right;
        low = std::max(low, clip_low);
        high = std::min(high, clip_high);
        const int far_before = far_edge;
        if (near_edge < clip_near) {
            c1 = c1.toward(c2, double(clip_near - near_edge) / double(far_edge - near_edge + 1));
            near_edge = clip_near;
        }
        if (far_edge > clip_far) {
            c2 = c2.toward(c1, double(far_before - clip_far) / double(far_before - near_edge + 1));
            far_edge = clip_far;
        }
        if (r.is_empty())
            return false;
    }

    const int length = far_edge - near_edge;
    const int w = std::clamp((length + 1) / 224, 1, 3);
    const int steps = std::max((length + 1) / w, 1);
    DivisionStepper red(c1.red() - c2.red(), steps);
    DivisionStepper green(c1.green() - c2.green(), steps);
    DivisionStepper blue(c1.blue() - c2.blue(), steps);
    int cr = c1.red(), cg = c1.green(), cb = c1.blue();
    for (int start = near_edge; start <= far_edge; start += w) {
        cr = clamp_channel(cr - red.next(), c1.red(), c2.red());
        cg = clamp_channel(cg - green.next(), c1.green(), c2.green());
        cb = clamp_channel(cb - blue.next(), c1.blue(), c2.blue());
        // Each band reaches one pixel into the next, which paints over it;
        // none reaches past the rectangle.
        const int end = std::min(start + w, far_edge);
        const Rect band = horizontal ? Rect(start, low, end, high) : Rect(low, start, high, end);
        rect_fill(band, color_pack_rgb(cr, cg, cb));
    }
    return true;
}

bool DeviceContext::gradient_fill_mesh(Color tl, Color tr, Color bl, Color br, Color centre, const Rect& rect)
{
    if (!hdc_ || rect.is_empty())
        return false;
    if (PfGradientFillProc proc = gradient_fill_proc()) {
        const PfTriVertex v[5] = {
            vertex(rect.left, rect.top, tl),
            vertex(rect.right + 1, rect.top, tr),
            vertex(rect.right + 1, rect.bottom + 1, br),
            vertex(rect.left, rect.bottom + 1, bl),
            vertex((rect.left + rect.right) >> 1, (rect.top + rect.bottom) >> 1, centre),
        };
        const PfGradientTriangle mesh[4] = {{0, 1, 4}, {0, 3, 4}, {1, 2, 4}, {2, 3, 4}};
        return proc(hdc_, v, 5, mesh, 4, PF_GRADIENT_FILL_TRIANGLE);
    }

    Rect r = rect;
    Rect clip;
    if (clip_box_inclusive(*this, clip)) {
        if (!r.intersects(clip))
            return false;
        const Rect o = rect;
        if (r.left < clip.left) {
            const double f = double(clip.left - o.left) / double(o.right - o.left + 1);
            tl = tl.toward(tr, f);
            bl = bl.toward(br, f);
            r.left = clip.left;
        }
        if (r.right > clip.right) {
            const double f = double(o.right - clip.right) / double(o.right - r.left + 1);
            tr = tr.toward(tl, f);
            br = br.toward(bl, f);
            r.right = clip.right;
        }
        if (r.top < clip.top) {
            const double f = double(clip.top - o.top) / double(o.bottom - o.top + 1);
            tl = tl.toward(bl, f);
            tr = tr.toward(br, f);
            r.top = clip.top;
        }
        if (r.bottom > clip.bottom) {
            const double f = double(o.bottom - clip.bottom) / double(o.bottom - r.top + 1);
            bl = bl.toward(tl, f);
            br = br.toward(tr, f);
            r.bottom = clip.bottom;
        }
        if (r.is_empty())
            return false;
    }

    const int b = std::clamp(screen_height() >> 8, 1, 4);
    const double dx = double(b) / double(r.right - r.left + 1);
    const double dy = double(b) / double(r.bottom - r.top + 1);
    auto mix = [&](int c_tl, int c_tr, int c_bl, int c_br, double wl, double wr, double wt, double wb) {
        const double v = c_tl * wl * wt + c_tr * wr * wt + c_bl * wl * wb + c_br * wr * wb;
        return std::clamp(int(v), 0, 255);
    };
    int k = 0;
    for (int y = r.top; y <= r.bottom; y += b, ++k) {
        const double wb = k * dy;
        const double wt = 1.0 - wb;
        int j = 0;
        for (int x = r.left; x <= r.right; x += b, ++j) {
            const double wr = j * dx;
            const double wl = 1.0 - wr;
            const uint32_t colour = color_pack_rgb(mix(tl.red(), tr.red(), bl.red(), br.red(), wl, wr, wt, wb),
                                                   mix(tl.green(), tr.green(), bl.green(), br.green(), wl, wr, wt, wb),
                                                   mix(tl.blue(), tr.blue(), bl.blue(), br.blue(), wl, wr, wt, wb));
            // Blocks overlap their neighbours by a pixel; none leaves the
            // rectangle.
            rect_fill(Rect(x, y, std::min(x + b, r.right), std::min(y + b, r.bottom)), colour);
        }
    }
    return true;
}

bool DeviceContext::gradient_fill_corners(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    return gradient_fill_mesh(c1, c2, c3, c4, color_average4(c1, c2, c3, c4), r);
}

bool DeviceContext::gradient_fill_corners_region(const Region& region, Color c1, Color c2, Color c3, Color c4)
{
    Rect box;
    if (!hdc_ || !region.box_get(box))
        return false;
    clip_push_region(region.handle);
    const bool ok = gradient_fill_corners(box, c1, c2, c3, c4);
    clip_pop();
    return ok;
}

bool DeviceContext::gradient_fill_edges_center(const Rect& r, Color left, Color top, Color right, Color bottom,
                                               Color centre)
{
    if (!hdc_ || r.is_empty())
        return false;
    PfGradientFillProc proc = gradient_fill_proc();
    if (!proc)
        return rect_fill(r, centre.value & 0xFFFFFF);
    const PfTriVertex v[9] = {
        vertex((r.left + r.right) / 2, (r.top + r.bottom) / 2, centre),
        vertex(r.left, r.top, left),
        vertex(r.left, r.bottom + 1, left),
        vertex(r.left, r.top, top),
        vertex(r.right + 1, r.top, top),
        vertex(r.right + 1, r.top, right),
        vertex(r.right + 1, r.bottom + 1, right),
        vertex(r.left, r.bottom + 1, bottom),
        vertex(r.right + 1, r.bottom + 1, bottom),
    };
    const PfGradientTriangle mesh[4] = {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 7, 8}};
    return proc(hdc_, v, 9, mesh, 4, PF_GRADIENT_FILL_TRIANGLE);
}

bool DeviceContext::gradient_fill_edges(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    return gradient_fill_edges_center(r, c1, c2, c3, c4, color_average4(c1, c2, c3, c4));
}

bool DeviceContext::gradient_fill_center(const Rect& r, Color c1, Color c2)
{
    const int mx = (r.left + r.right) >> 1;
    const int my = (r.top + r.bottom) >> 1;
    // Four quadrants sharing the middle row and column, c2 where they meet.
    const bool ok = gradient_fill_mesh(c1, c1, c1, c2, color_average4(c1, c1, c1, c2), Rect(r.left, r.top, mx, my));
    if (!ok)
        return false;
    gradient_fill_mesh(c1, c1, c2, c1, color_average4(c1, c1, c2, c1), Rect(mx, r.top, r.right, my));
    gradient_fill_mesh(c1, c2, c1, c1, color_average4(c1, c2, c1, c1), Rect(r.left, my, mx, r.bottom));
    gradient_fill_mesh(c2, c1, c1, c1, color_average4(c2, c1, c1, c1), Rect(mx, my, r.right, r.bottom));
    return true;
}

bool DeviceContext::gradient_fill_double_h(const Rect& r, Color c1, Color c2, Color c3)
{
    const int mx = (r.left + r.right) >> 1;
    if (!gradient_fill(c1, c2, 1, Rect(r.left, r.top, mx, r.bottom)))
        return false;
    return gradient_fill(c2, c3, 1, Rect(mx + 1, r.top, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_double_v(const Rect& r, Color c1, Color c2, Color c3)
{
    const int my = (r.top + r.bottom) >> 1;
    if (!gradient_fill(c1, c2, 0, Rect(r.left, r.top, r.right, my)))
        return false;
    return gradient_fill(c2, c3, 0, Rect(r.left, my + 1, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_split_h(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    const int mx = (r.left + r.right) >> 1;
    gradient_fill(c1, c2, 1, Rect(r.left, r.top, mx, r.bottom));
    return gradient_fill(c3, c4, 1, Rect(mx + 1, r.top, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_split_v(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    const int my = (r.top + r.bottom) >> 1;
    gradient_fill(c1, c2, 0, Rect(r.left, r.top, r.right, my));
    return gradient_fill(c3, c4, 0, Rect(r.left, my + 1, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_triple_h(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    const int x1 = r.x_at_fraction(0.333);
    const int x2 = r.x_at_fraction(0.667);
    gradient_fill(c1, c2, 1, Rect(r.left, r.top, x1, r.bottom));
    gradient_fill(c2, c3, 1, Rect(x1 + 1, r.top, x2, r.bottom));
    return gradient_fill(c3, c4, 1, Rect(x2 + 1, r.top, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_triple_v(const Rect& r, Color c1, Color c2, Color c3, Color c4)
{
    // The same fractions down the rectangle.
    const Rect turned(r.top, r.left, r.bottom, r.right);
    const int y1 = turned.x_at_fraction(0.333);
    const int y2 = turned.x_at_fraction(0.667);
    gradient_fill(c1, c2, 0, Rect(r.left, r.top, r.right, y1));
    gradient_fill(c2, c3, 0, Rect(r.left, y1 + 1, r.right, y2));
    return gradient_fill(c3, c4, 0, Rect(r.left, y2 + 1, r.right, r.bottom));
}

bool DeviceContext::gradient_fill_slope_down(const Rect& r, Color c1, Color c2, Color c3)
{
    const Color side = color_average4(c1, c3, c2, c2);
    return gradient_fill_mesh(c1, side, side, c3, c2, r);
}

bool DeviceContext::gradient_fill_slope_up(const Rect& r, Color c1, Color c2, Color c3)
{
    const Color side = color_average4(c1, c3, c2, c2);
    return gradient_fill_mesh(side, c3, c1, side, c2, r);
}

// --- Surfaces ---

bool DeviceContext::surface_paint(const Rect& r, const Surface& surface, uint32_t flags, double factor)
{
    if (!hdc_)
        return false;
    const double f = surface.brightness * factor;
    const Color c1 = surface.colour1.lightness_scaled(f);
    const Color c2 = surface.colour2.lightness_scaled(f);
    const Color c3 = surface.colour3.lightness_scaled(f);
    const Color c4 = surface.colour4.lightness_scaled(f);

    if (surface.image_type == SURFACE_IMAGE_NONE || surface.image_type == SURFACE_IMAGE_CENTER) {
        bool ok = false;
        switch (surface.colour_type) {
        case SURFACE_HORIZONTAL: ok = gradient_fill(c1, c2, 1, r); break;
        case SURFACE_VERTICAL: ok = gradient_fill(c1, c2, 0, r); break;
        case SURFACE_CORNER: ok = gradient_fill_corners(r, c1, c2, c3, c4); break;
        case SURFACE_DOUBLE_HORIZONTAL: ok = gradient_fill_double_h(r, c1, c2, c3); break;
        case SURFACE_DOUBLE_VERTICAL: ok = gradient_fill_double_v(r, c1, c2, c3); break;
        case SURFACE_TRIPLE_HORIZONTAL: ok = gradient_fill_triple_h(r, c1, c2, c3, c4); break;
        case SURFACE_TRIPLE_VERTICAL: ok = gradient_fill_triple_v(r, c1, c2, c3, c4); break;
        case SURFACE_SPLIT_HORIZONTAL: ok = gradient_fill_split_h(r, c1, c2, c3, c4); break;
        case SURFACE_SPLIT_VERTICAL: ok = gradient_fill_split_v(r, c1, c2, c3, c4); break;
        case SURFACE_CENTER: ok = gradient_fill_center(r, c1, c2); break;
        case SURFACE_EDGE: ok = gradient_fill_edges(r, c1, c2, c3, c4); break;
        case SURFACE_SLOPE_DOWN: ok = gradient_fill_slope_down(r, c1, c2, c3); break;
        case SURFACE_SLOPE_UP: ok = gradient_fill_slope_up(r, c1, c2, c3); break;
        default: ok = rect_fill(r, c1.value); break;
        }
        if (!ok)
            return false;
    }
    if (surface.image_type == SURFACE_IMAGE_NONE)
        return true;

    Icon* image = surface.image.pointer;
    if (!image || image->is_empty()) {
        rect_fill(r, SURFACE_MISSING_IMAGE);
        return false;
    }
    const Size area(r.right - r.left + 1, r.bottom - r.top + 1);
    switch (surface.image_type) {
    case SURFACE_IMAGE_STRETCH:
        if (f == 1.0)
            dib_draw(image->picture, r, 0);
        else
            icon_draw_rendition(*image, r, 0, f);
        break;
    case SURFACE_IMAGE_CENTER: {
        const Size size = surface.image_size(area);
        const int w = std::min(size.width, area.width);
        const int h = std::min(size.height, area.height);
        if (w >= 1 && h >= 1) {
            const int x = r.left + (area.width - w) / 2;
            const int y = r.top + (area.height - h) / 2;
            icon_draw_rendition(*image, Rect(x, y, x + w - 1, y + h - 1), 0, f);
        }
        break;
    }
    case SURFACE_IMAGE_TILE: {
        const Size tile = surface.image_size(area);
        texture_fill(r, *image, tile, Point(surface.offset_x, surface.offset_y), surface.offset_d, flags, f);
        break;
    }
    default: break;
    }
    return true;
}

bool DeviceContext::surface_pill_paint(const Rect& rect, const Surface& surface)
{
    if (!hdc_ || rect.is_empty())
        return false;
    Rect r = rect;
    rect_scale(r);
    Region region;
    const bool made = region.round_rect_create(r, int((r.bottom - r.top + 1) * 0.17));
    if (!made)
        return false;
    const int depth = clip_depth();
    clip_push_region(region.handle);
    const bool clipped = clip_depth() == depth + 1;
    const bool painted = surface_paint(rect, surface, 0, 1.0);
    clip_pop();
    Color outline = surface.average_colour();
    outline.lighten(outline.lightness() <= 85 ? 0.15 : -0.15);
    Brush brush;
    brush.create_solid(outline.value & 0xFFFFFF);
    const bool framed = region_frame(region, brush, Size(1, 1));
    return clipped && painted && framed;
}

bool DeviceContext::texture_fill(const Rect& r, Icon& icon, Size tile, Point origin, int stagger, uint32_t flags,
                                 double brightness)
{
    if (!hdc_)
        return false;
    DDBitmap* rendition = icon.rendition_get(*this, tile, brightness);
    if (!rendition)
        return false;
    // Kept through the tiling, whatever a low-memory pass frees meanwhile.
    RenditionPin pin(icon, rendition);
    return bitmap_tile(*rendition, stagger, flags, r, origin);
}

bool DeviceContext::bitmap_tile(DDBitmap& tile, int stagger, uint32_t flags, Rect r, Point origin)
{
    const int tw = tile.width;
    const int th = tile.height;
    if (!hdc_ || tw < 1 || th < 1 || !tile.dc.hdc_get())
        return false;
    Rect clip;
    if (clip_box_inclusive(*this, clip)) {
        r.right = std::min(r.right, clip.right);
        r.bottom = std::min(r.bottom, clip.bottom);
        // Whole tiles before the clip box are skipped.
        Point step(tw, th);
        point_scale(step);
        if (step.x >= 1 && r.left < clip.left)
            r.left += (clip.left - r.left) / step.x * step.x;
        if (step.y >= 1 && r.top < clip.top)
            r.top += (clip.top - r.top) / step.y * step.y;
    }
    if (r.is_empty())
        return false;

    const bool scaled = scaling_;
    if (scaled) {
        rect_scale(r);
        const Point logical = logical_origin_get();
        clip_push_none();
        mapping_mode_push_text();
        window_origin_push(logical);
    }

    const int shift = std::abs(stagger % tw);
    if (flags & FILL_TILE_RELATIVE) {
        origin.x += r.left;
        origin.y += r.top;
    }
    int row_column = origin.x + (stagger ? (r.top / th) * shift : 0);
    row_column = ((row_column % tw) + tw) % tw;
    int source_row = ((origin.y % th) + th) % th;
    int pieces = 0;
    for (int y = r.top; y <= r.bottom;) {
        const int h = std::min(th - source_row, r.bottom - y + 1);
        int source_column = row_column;
        for (int x = r.left; x <= r.right;) {
            const int w = std::min(tw - source_column, r.right - x + 1);
            pf_bit_blt(hdc_, x, y, w, h, tile.dc.hdc_get(), source_column, source_row, PF_SRCCOPY);
            ++pieces;
            x += w;
            source_column = 0;
        }
        y += h;
        source_row = 0;
        row_column = (row_column + shift) % tw;
        // A tiny tile over a huge area must not stall painting.
        if (pieces > TILE_PIECES_MAX)
            break;
    }

    if (scaled) {
        window_origin_pop();
        mapping_mode_pop();
        clip_pop();
    }
    return true;
}

} // namespace kx
