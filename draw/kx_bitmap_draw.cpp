// Moving pixels onto a DeviceContext: pictures (DIBs) whole or in part,
// copied, dimmed, brightened, resampled or with their transparency;
// off-screen bitmaps; icons through their renditions.

#include "core/runtime/kx_memory.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "window/kx_icon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// A channel of a resampled pixel, truncated as exact sums would be: the
// covered shares are summed in floating point, and a plain colour must not
// come out a level darker for the rounding of its shares.
int channel_truncated(double v) { return int(v + 1e-6); }

// Whether a 32-bit picture uses its fourth byte: one that holds 0
// everywhere is an opaque picture written without alpha.
bool uses_alpha(const DIB& dib)
{
    if (dib.bits_per_pixel() != 32)
        return false;
    for (int y = 0; y < dib.rows(); ++y) {
        const uint8_t* row = dib.row(y);
        if (!row)
            return false;
        for (int x = 0; x < dib.width(); ++x)
            if (row[x * 4 + 3] != 0)
                return true;
    }
    return false;
}

bool has_transparency(const DIB& dib)
{
    if (dib.bits_per_pixel() == 32)
        return uses_alpha(dib);
    return dib.transparent != DIB_NONE || dib.mask.length > 0 ||
           (dib.bits_per_pixel() > 8 && dib.transparent_colour != DIB_NONE);
}

// Whether the pixel is left out: its transparent value or colour, or its
// mask bit.
bool pixel_transparent(const DIB& dib, int x, int y)
{
    if (dib.is_transparent(x, y))
        return true;
    if (dib.transparent == DIB_NONE && dib.transparent_colour != DIB_NONE && dib.bits_per_pixel() > 8)
        return (dib.colour_at(x, y) & 0xFFFFFF) == (dib.transparent_colour & 0xFFFFFF);
    return false;
}

// The picture's source rectangle blended over the destination by its
// transparency, through a premultiplied 32-bit copy.
bool draw_transparent(DeviceContext& dc, const DIB& dib, const Rect& dest, const Rect& source, int edge_x, int edge_y)
{
    const int sw = source.right - source.left + 1;
    const int sh = source.bottom - source.top + 1;
    if (sw < 1 || sh < 1)
        return false;
    MemoryDC work;
    if (!work.dib_create(Size(sw, sh), 32))
        return false;
    PfBitmapInfo info;
    if (!pf_get_object_bitmap(work.bitmap, &info) || !info.bits)
        return false;
    const bool alpha = dib.bits_per_pixel() == 32;
    for (int y = 0; y < sh; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.bits) + size_t(y) * size_t(info.width_bytes));
        for (int x = 0; x < sw; ++x) {
            const int px = source.left + x;
            const int py = source.top + y;
            uint32_t argb;
            if (alpha) {
                const uint32_t v = dib.pixel_get(px, py); // A, B, G, R from the top byte down
                const uint32_t a = v >> 24;
                const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
                argb = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
            } else if (pixel_transparent(dib, px, py)) {
                argb = 0;
            } else {
                const uint32_t c = dib.colour_at(px, py);
                argb = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
            }
            out[x] = argb;
        }
    }
    PfBlendFunction blend;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    return pf_alpha_blend(dc.hdc_get(), dest.left, dest.top, dest.right - dest.left + edge_x,
                          dest.bottom - dest.top + edge_y, work.hdc_get(), 0, 0, sw, sh, blend);
}

} // namespace

// --- Pictures ---

bool DeviceContext::dib_draw(const DIB& dib, const Rect& dest, uint32_t flags)
{
    return dib_draw_part(dib, dest, Rect(0, 0, dib.width() - 1, dib.rows() - 1), flags);
}

bool DeviceContext::dib_draw_part(const DIB& dib, const Rect& dest, const Rect& source, uint32_t flags)
{
    if (!hdc_ || dib.width() < 1 || dest.is_empty() || source.is_empty())
        return false;
    if ((flags & DRAW_TRANSPARENT) && has_transparency(dib))
        return draw_transparent(*this, dib, dest, source, edge_x(), edge_y());

    uint32_t rop = PF_SRCCOPY;
    HGDIOBJ brush = 0;
    if (flags & DRAW_DIM) {
        brush = pf_get_stock_object(PF_GRAY_BRUSH);
        rop = PF_MERGECOPY;
    } else if (flags & DRAW_BRIGHT) {
        brush = pf_get_stock_object(PF_WHITE_BRUSH);
        rop = PF_ROP_PSO;
    }
    const HGDIOBJ old = brush ? pf_select_object(hdc_, brush) : 0;
    const int rows = dib.rows();
    const int sh = source.bottom - source.top + 1;
    // A bottom-up picture counts its source rows from its lowest row.
    const int y_src = dib.height() > 0 ? rows - 1 - source.bottom : source.top;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dib.data.data);
    int32_t done = 0;
    if (bytes && dib.rows_held())
        done = pf_stretch_di_bits(hdc_, dest.left, dest.top, dest.right - dest.left + edge_x(),
                                  dest.bottom - dest.top + edge_y(), source.left, y_src,
                                  source.right - source.left + 1, sh, bytes + dib.bits_offset(), bytes,
                                  PF_DIB_RGB_COLORS, rop);
    if (brush)
        pf_select_object(hdc_, old);
    return done != 0;
}

bool DeviceContext::packed_dib_draw(const void* packed, size_t size, const Rect& dest)
{
    if (!hdc_ || !packed || dest.is_empty())
        return false;
    // Only a packed DIB that holds every row its header claims is read.
    PfDibFormat format;
    if (!pf_packed_dib_check(packed, size, &format))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(packed);
    const int rows = format.height < 0 ? -format.height : format.height;
    return pf_stretch_di_bits(hdc_, dest.left, dest.top, dest.right - dest.left + edge_x(),
                              dest.bottom - dest.top + edge_y(), 0, 0, format.width, rows,
                              bytes + format.bits_offset, bytes, PF_DIB_RGB_COLORS, PF_SRCCOPY) != 0;
}

bool DeviceContext::dib_draw_resampled(const DIB& dib, const Rect& dest, uint32_t flags, double b)
{
    if (!hdc_ || dest.is_empty() || dib.width() < 1 || dib.rows() < 1)
        return false;
    const int W = dest.right - dest.left + 1;
    const int H = dest.bottom - dest.top + 1;
    if (b == 1.0 && dib.width() == W && dib.rows() == H && !(flags & (DRAW_BRIGHT | DRAW_DIM)))
        return dib_draw(dib, dest, flags);
    if (flags & DRAW_DIM)
        b *= 0.7;
    else if (flags & DRAW_BRIGHT)
        b *= 1.2;
    const double sx = double(dib.width()) / W;
    const double sy = double(dib.rows()) / H;
    const bool keyed = dib.bits_per_pixel() < 32 && has_transparency(dib);
    DIB out;
    if (!out.create(W, H, 24))
        return false;
    out.bits_clear();
    const uint32_t key = dib.bits_per_pixel() <= 8 && dib.transparent != DIB_NONE ? uint32_t(dib.transparent_colour_get())
                                                                                    : dib.transparent_colour;
    // The source's colours, read once.
    const int src_w = dib.width();
    const int src_h = dib.rows();
    std::vector<uint32_t> colours(size_t(src_w) * size_t(src_h));
    std::vector<uint8_t> clear(keyed ? colours.size() : 0);
    for (int y = 0; y < src_h; ++y)
        for (int x = 0; x < src_w; ++x) {
            const size_t i = size_t(y) * size_t(src_w) + size_t(x);
            colours[i] = dib.colour_at(x, y);
            if (keyed)
                clear[i] = pixel_transparent(dib, x, y);
        }
    String mask_rows;
    const int mask_stride = int(dib_stride64(W, 1));
    if (keyed) {
        mask_rows.set_length(mask_stride * H);
        std::memset(mask_rows.data, (flags & DRAW_KEYED) ? 0x00 : 0xFF, size_t(mask_stride) * size_t(H));
    }
    const double area = sx * sy;
    for (int y = 0; y < H; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        const int ya = int(y0), yb = std::min(int(std::ceil(y1)), src_h);
        for (int x = 0; x < W; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            const int xa = int(x0), xb = std::min(int(std::ceil(x1)), src_w);
            double r = 0, g = 0, bl = 0, weight = 0;
            for (int v = ya; v < yb; ++v) {
                const double wy = std::min(y1, double(v + 1)) - std::max(y0, double(v));
                if (wy <= 0)
                    continue;
                for (int u = xa; u < xb; ++u) {
                    const double wx = std::min(x1, double(u + 1)) - std::max(x0, double(u));
                    if (wx <= 0)
                        continue;
                    const size_t i = size_t(v) * size_t(src_w) + size_t(u);
                    if (keyed && clear[i])
                        continue;
                    const double w = wx * wy;
                    const uint32_t c = colours[i];
                    r += (c & 0xFF) * w;
                    g += ((c >> 8) & 0xFF) * w;
                    bl += ((c >> 16) & 0xFF) * w;
                    weight += w;
                }
            }
            uint32_t value;
            if (!keyed) {
                const double f = b / area;
                value = color_pack_rgb(channel_truncated(r * f), channel_truncated(g * f), channel_truncated(bl * f));
            } else if (weight >= 0.45 * area) {
                const double f = b / weight;
                value = color_pack_rgb(channel_truncated(r * f), channel_truncated(g * f), channel_truncated(bl * f));
                mask_rows.data[size_t(y) * size_t(mask_stride) + size_t(x >> 3)] &= char(~(0x80 >> (x & 7)));
            } else {
                // Left transparent, or drawn in the transparent colour.
                value = (flags & DRAW_KEYED) ? (key & 0xFFFFFF) : 0;
            }
            // 24-bit values are B << 16 | G << 8 | R, as Color keeps them.
            out.pixel_set(x, y, value);
        }
    }
    if (keyed) {
        // out's rows run bottom-up (positive height): the mask's too.
        String bottom_up;
        bottom_up.set_length(mask_stride * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(bottom_up.data + size_t(H - 1 - y) * size_t(mask_stride),
                        mask_rows.data + size_t(y) * size_t(mask_stride), size_t(mask_stride));
        out.mask_take(bottom_up);
    }
    return dib_draw_part(out, dest, Rect(0, 0, W - 1, H - 1), keyed ? uint32_t(DRAW_TRANSPARENT) : 0u);
}

bool DeviceContext::stretch_blt_from(HDC source, const Rect& s, const Rect& d)
{
    if (!hdc_ || !source)
        return false;
    return pf_stretch_blt(hdc_, d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1, source, s.left, s.top,
                          s.right - s.left + 1, s.bottom - s.top + 1, PF_SRCCOPY);
}

bool DeviceContext::stretch_copy(DDBitmap& bitmap, const Rect& d, uint32_t flags)
{
    if (!hdc_ || !bitmap.dc.hdc_get())
        return false;
    const int w = d.right - d.left + 1;
    const int h = d.bottom - d.top + 1;
    if (flags & DRAW_TRANSPARENT) {
        if (const HDC mask = bitmap.mask_get(*this)) {
            const bool a =
                pf_stretch_blt(hdc_, d.left, d.top, w, h, mask, 0, 0, bitmap.width, bitmap.height, PF_SRCAND);
            const bool b = pf_stretch_blt(hdc_, d.left, d.top, w, h, bitmap.dc.hdc_get(), 0, 0, bitmap.width,
                                          bitmap.height, PF_SRCPAINT);
            return a && b;
        }
    }
    return pf_stretch_blt(hdc_, d.left, d.top, w, h, bitmap.dc.hdc_get(), 0, 0, bitmap.width, bitmap.height,
                          PF_SRCCOPY);
}

bool DeviceContext::ddbitmap_draw(DDBitmap& bitmap, Point p)
{
    if (!hdc_ || !bitmap.dc.hdc_get())
        return false;
    return pf_bit_blt(hdc_, p.x, p.y, bitmap.width, bitmap.height, bitmap.dc.hdc_get(), 0, 0, PF_SRCCOPY);
}

bool DeviceContext::screen_copy(Point source, Size size, Point dest)
{
    const HDC screen = measure_dc_get().hdc_get();
    if (!hdc_ || !screen)
        return false;
    return pf_bit_blt(hdc_, dest.x, dest.y, size.width, size.height, screen, source.x, source.y, PF_SRCCOPY);
}

bool DeviceContext::capture_to_dib(DIB& dib, const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    DDBitmap captured;
    if (!captured.capture(*this, r))
        return false;
    return dib.from_hbitmap(captured.dc.bitmap, captured.dc.hdc_get());
}

bool DeviceContext::hicon_draw(const Rect& r, HICON icon)
{
    if (!hdc_ || !icon)
        return false;
    return pf_draw_icon_ex(hdc_, r.left, r.top, icon, r.right - r.left + 1, r.bottom - r.top + 1, 0, 0,
                           PF_DI_NORMAL);
}

// --- Icons ---

bool DeviceContext::icon_draw(Icon& icon, const Rect& r, uint32_t flags, int mode, double brightness)
{
    icon.load_if_needed();
    if (mode == 2)
        return icon_draw_blended(icon, r, flags, brightness);
    if (mode == 0) {
        if (icon.picture.bits_per_pixel() == 32 && (flags & DRAW_TRANSPARENT)) {
            flags |= DRAW_ALPHA_OWN;
        } else if (brightness == 1.0 && !(flags & (DRAW_BRIGHT | DRAW_DIM))) {
            return dib_draw(icon.picture, r, flags);
        }
    }
    return icon_draw_rendition(icon, r, flags, brightness);
}

bool DeviceContext::icon_draw_rendition(Icon& icon, const Rect& r, uint32_t flags, double brightness)
{
    if (!hdc_)
        return false;
    if ((flags & DRAW_TRANSPARENT) && icon.picture.bits_per_pixel() == 32)
        return icon_draw_alpha(icon, r, flags, brightness);
    Point size(r.right - r.left + 1, r.bottom - r.top + 1);
    if (size.x < 1 || size.y < 1)
        return false;
    const bool scaled = scaling_;
    Point at(r.left, r.top);
    if (scaled) {
        point_unscale(size);
        point_unscale(at);
    }
    Size used(size.x, size.y);
    DDBitmap* rendition = icon.rendition_get(*this, used, brightness);
    if (!rendition)
        return false;
    RenditionPin pin(icon, rendition);
    if (scaled)
        mapping_mode_push_text();
    bool ok;
    const HDC mask = (flags & DRAW_TRANSPARENT) ? rendition->mask_get(*this) : 0;
    if (mask) {
        const bool a = pf_bit_blt(hdc_, at.x, at.y, used.width, used.height, mask, 0, 0, PF_SRCAND);
        const bool b = pf_bit_blt(hdc_, at.x, at.y, used.width, used.height, rendition->dc.hdc_get(), 0, 0, PF_SRCPAINT);
        ok = a && b;
    } else {
        ok = pf_bit_blt(hdc_, at.x, at.y, used.width, used.height, rendition->dc.hdc_get(), 0, 0, PF_SRCCOPY);
    }
    if (scaled)
        mapping_mode_pop();
    return ok;
}

bool DeviceContext::icon_draw_alpha(Icon& icon, const Rect& r, uint32_t flags, double brightness)
{
    if (!hdc_ || icon.is_empty())
        return false;
    if (flags & DRAW_DIM)
        brightness *= 0.7;
    else if (flags & DRAW_BRIGHT)
        brightness *= 1.2;
    Size size(r.right - r.left + 1, r.bottom - r.top + 1);
    if (scaling_ || (flags & DRAW_ALPHA_OWN))
        size = Size(icon.picture.width(), icon.picture.rows());
    DDBitmap* rendition = icon.rendition_alpha_get(size, brightness);
    if (!rendition)
        return false;
    RenditionPin pin(icon, rendition);
    PfBlendFunction blend;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    return pf_alpha_blend(hdc_, r.left, r.top, r.right - r.left + edge_x(), r.bottom - r.top + edge_y(),
                          rendition->dc.hdc_get(), 0, 0, rendition->width, rendition->height, blend);
}

bool DeviceContext::icon_draw_blended(Icon& icon, const Rect& r, uint32_t flags, double brightness)
{
    if (!hdc_)
        return false;
    icon.load_if_needed();
    const DIB& picture = icon.picture;
    if (picture.bits_per_pixel() < 32 && !has_transparency(picture))
        flags &= ~DRAW_TRANSPARENT;
    if (!(flags & DRAW_TRANSPARENT))
        return icon_draw_rendition(icon, r, flags, 1.0);
    if (!(flags & DRAW_NO_ALPHA) && (picture.bits_per_pixel() == 32 || bits_per_pixel() == 32))
        return icon_draw_alpha(icon, r, flags, brightness);
    if (scaling_)
        return dib_draw(picture, r, flags);
    if (rect_invisible(r))
        return true;
    const Size size(picture.width(), picture.rows());
    DDBitmap* buffer = scratch_buffer_get(size, bits_per_pixel());
    if (!buffer)
        return icon_draw_rendition(icon, r, flags, 1.0);
    // The background under the rectangle, scaled to the picture's size,
    // with the icon drawn over it at its own size.
    buffer->dc.stretch_blt_from(hdc_, r, Rect(0, 0, size.width - 1, size.height - 1));
    buffer->dc.icon_draw_rendition(icon, Rect(0, 0, size.width - 1, size.height - 1), flags, brightness);
    DIB composed;
    if (!composed.from_hbitmap(buffer->dc.bitmap, buffer->dc.hdc_get()))
        return icon_draw_rendition(icon, r, flags, brightness);
    return dib_draw_resampled(composed, r, 0, 1.0);
}

} // namespace kx
