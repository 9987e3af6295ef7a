// Pixel operations over a DIB other than resampling: copies between
// pictures, crops and clears, recolouring, the average colour, the
// checkerboard preview and the conversions from 32 bits with alpha to 24.

#include "core/values/kx_color.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_dib_rows.h"

#include <algorithm>
#include <cstring>

namespace kx {

using dib_rows::value_in_row;
using dib_rows::value_into_row;

namespace {

// The stock hue that hue_shift moves, and how near a pixel's hue must be.
constexpr int k_stock_hue = 43;
constexpr int k_hue_reach = 4;

// Rect clipped to the picture; false when nothing is left.
bool clip_to(const DIB& d, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom)
{
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, int64_t(d.width()) - 1);
    bottom = std::min<int64_t>(bottom, int64_t(d.rows()) - 1);
    return !d.is_empty() && left <= right && top <= bottom;
}

} // namespace

bool DIB::blit(const DIB& source, bool transparent_copy, int src_x, int src_y, int dst_x, int dst_y, int width_in,
               int height_in)
{
    int64_t sx = src_x, sy = src_y, dx = dst_x, dy = dst_y, w = width_in, h = height_in;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min(w, int64_t(source.width()) - sx);
    h = std::min(h, int64_t(source.rows()) - sy);
    w = std::min(w, int64_t(info.width) - dx);
    h = std::min(h, int64_t(rows()) - dy);
    if (w < 1 || h < 1 || is_empty() || source.is_empty())
        return false;
    const bool keyed = transparent_copy && (info.bits == 32 || transparent != DIB_NONE);
    const int sbits = source.bits_per_pixel();
    const int dbits = info.bits;
    average_cache = DIB_NONE;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* from = source.row(int(sy + y));
        uint8_t* to = row(int(dy + y));
        if (!from || !to)
            continue;
        if (!keyed && sbits == dbits && dbits >= 8) {
            const int64_t unit = dbits / 8;
            std::memmove(to + dx * unit, from + sx * unit, static_cast<size_t>(w * unit));
            continue;
        }
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t v = value_in_row(from, sbits, int(sx + x));
            if (!keyed) {
                value_into_row(to, dbits, int(dx + x), v);
            } else if (dbits == 32) {
                Color under(value_in_row(to, dbits, int(dx + x)));
                value_into_row(to, dbits, int(dx + x), under.blend_over(v).value);
            } else if (v != transparent) {
                value_into_row(to, dbits, int(dx + x), v);
            }
        }
    }
    return true;
}

bool DIB::crop_to(DIB& target, int left, int top, int right, int bottom) const
{
    int64_t l = left, t = top, r = right, b = bottom;
    if (!clip_to(*this, l, t, r, b))
        return false;
    if (&target == this || !target.create(int(r - l + 1), int(b - t + 1), info.bits))
        return false;
    target.blit(*this, false, int(l), int(t), 0, 0, int(r - l + 1), int(b - t + 1));
    target.palette_copy_from(*this);
    return true;
}

bool DIB::crop(const Rect& rect)
{
    DIB part;
    if (!crop_to(part, rect.left, rect.top, rect.right, rect.bottom))
        return false;
    take(part);
    return true;
}

void DIB::rect_clear(const Rect& rect)
{
    int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (!clip_to(*this, l, t, r, b))
        return;
    average_cache = DIB_NONE;
    for (int64_t y = t; y <= b; ++y) {
        uint8_t* row_at = row(int(y));
        if (!row_at)
            continue;
        if (info.bits >= 8)
            std::memset(row_at + l * (info.bits / 8), 0, static_cast<size_t>((r - l + 1) * (info.bits / 8)));
        else
            for (int64_t x = l; x <= r; ++x)
                value_into_row(row_at, info.bits, int(x), 0);
    }
}

void DIB::bits_clear()
{
    if (is_empty() || info.header_size >= data.length)
        return;
    const int64_t end = std::min<int64_t>(data.length, info.header_size + dib_stride64(info.width, info.bits) * rows());
    std::memset(data.data + info.header_size, 0, static_cast<size_t>(end - info.header_size));
    average_cache = DIB_NONE;
}

void DIB::replace_value(uint32_t from, uint32_t to)
{
    if (from == to || is_empty())
        return;
    average_cache = DIB_NONE;
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        uint8_t* r = row(y);
        if (!r)
            continue;
        for (int x = 0; x < info.width; ++x)
            if (value_in_row(r, info.bits, x) == from)
                value_into_row(r, info.bits, x, to);
    }
}

void DIB::hue_shift(int hue)
{
    if (hue == k_stock_hue || is_empty())
        return;
    // The hue of a colour near the stock hue, moved to the new one at the
    // same distance; false for a colour that is not near it.
    auto shifted = [hue](uint32_t colour, uint32_t& out) {
        Color c(colour);
        int d = c.hue() - k_stock_hue;
        if (d < -128)
            d += 256;
        if (d > 128 || d <= -k_hue_reach || d >= k_hue_reach)
            return false;
        c.set_hue(((hue + d) % 256 + 256) % 256);
        out = c.value;
        return true;
    };
    average_cache = DIB_NONE;
    if (info.bits <= 8) {
        // A colour is not a table index: the table's entries are moved
        // instead, all but the transparent one.
        for (int i = 0; i < info.colors && i < 256; ++i) {
            uint32_t moved;
            if (uint32_t(i) != transparent && shifted(colour_of(uint32_t(i)), moved))
                palette_set(i, moved);
        }
        return;
    }
    if (info.bits != 24 && info.bits != 32)
        return;
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        if (!row(y))
            continue; // a row the bytes do not hold
        for (int x = 0; x < info.width; ++x) {
            uint32_t moved;
            if (!is_transparent(x, y) && shifted(colour_at(x, y), moved))
                pixel_set(x, y, moved);
        }
    }
}

void DIB::average_colour(uint32_t& out)
{
    out = 0;
    if (is_empty())
        return;
    if (average_cache < 0x1000000) {
        out = average_cache;
        return;
    }
    const int h = rows();
    const int bits = info.bits;
    if (bits == 32) {
        double r = 0, g = 0, b = 0, total = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row_at = row(y);
            if (!row_at)
                continue;
            for (int x = 0; x < info.width; ++x) {
                const uint32_t v = value_in_row(row_at, 32, x);
                const uint32_t a = v >> 24;
                if (a == 0)
                    continue;
                const float w = float(a) * (1.0f / 255);
                r += w * double(v & 0xFF);
                g += w * double((v >> 8) & 0xFF);
                b += w * double((v >> 16) & 0xFF);
                total += w;
            }
        }
        if (total <= 0)
            return;
        out = color_pack_rgb(int(r * (1 / total)), int(g * (1 / total)), int(b * (1 / total)));
        average_cache = out;
        return;
    }
    // Integer sums over the visible pixels: those not of the transparent
    // value, else those the mask leaves, else all.
    const bool by_value = transparent != DIB_NONE;
    const bool by_mask = !by_value && mask.length > 0 && mask_bits_offset > 0;
    int64_t r = 0, g = 0, b = 0, count = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row_at = row(y);
        if (!row_at)
            continue;
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = value_in_row(row_at, bits, x);
            if (by_value ? v == transparent : by_mask && mask_bit(x, y))
                continue;
            const uint32_t c = colour_of(v);
            r += c & 0xFF;
            g += (c >> 8) & 0xFF;
            b += (c >> 16) & 0xFF;
            ++count;
        }
    }
    // Every pixel transparent: no colour to average, and nothing cached, as
    // for a 32-bit picture with no visible pixel.
    if (count == 0)
        return;
    out = color_pack_rgb(int(r / count), int(g / count), int(b / count));
    average_cache = out;
}

bool DIB::checkerboard()
{
    const int bits = info.bits;
    if (is_empty() || bits < 16)
        return false;
    if (bits != 32 && transparent == DIB_NONE)
        return false;
    average_cache = DIB_NONE;
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        uint8_t* r = row(y);
        if (!r)
            continue;
        for (int x = 0; x < info.width; ++x) {
            const bool light = ((x / 4) & 1) == ((y / 4) & 1);
            const uint32_t v = value_in_row(r, bits, x);
            if (bits == 16 || bits == 24) {
                if (v == transparent)
                    value_into_row(r, bits, x, bits == 16 ? (light ? 0xFF00u : 0x00FFu) : (light ? 0xFFFFFFu : 0xE0E0E0u));
                continue;
            }
            const uint32_t a = v >> 24;
            if (a == 0) {
                value_into_row(r, 32, x, light ? 0xFFFFFFFFu : 0xFFE0E0E0u);
            } else if (a < 255) {
                const uint32_t g = light ? 255 : 224;
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t c = (v >> shift) & 0xFF;
                    out |= ((c * a + (255 - a) * g) >> 8) << shift;
                }
                value_into_row(r, 32, x, out);
            }
        }
    }
    return true;
}

bool DIB::transparent_fill(uint32_t colour)
{
    if (is_empty() || info.bits != 32)
        return false;
    average_cache = DIB_NONE;
    const int h = rows();
    for (int y = 0; y < h; ++y) {
        uint8_t* r = row(y);
        if (!r)
            continue;
        for (int x = 0; x < info.width; ++x)
            if ((value_in_row(r, 32, x) >> 24) == 0)
                value_into_row(r, 32, x, colour);
    }
    return true;
}

bool DIB::to_24_keyed(uint32_t key)
{
    if (is_empty() || info.bits != 32)
        return false;
    if (key > 0xFFFFFF)
        key = DIB_KEY_COLOUR;
    const int h = rows();
    DIB out;
    if (!out.create(info.width, h, 24))
        return false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = row(y);
        uint8_t* to = out.row(y);
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = from ? value_in_row(from, 32, x) : 0;
            value_into_row(to, 24, x, (v >> 24) < 115 ? key : v & 0xFFFFFF);
        }
    }
    take(out);
    transparent = key;
    return true;
}

bool DIB::to_24_over(uint32_t background)
{
    if (is_empty() || info.bits != 32)
        return false;
    if (background > 0xFFFFFF)
        background = 0xFFFFFF;
    const int h = rows();
    DIB out;
    if (!out.create(info.width, h, 24))
        return false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* from = row(y);
        uint8_t* to = out.row(y);
        for (int x = 0; x < info.width; ++x) {
            const uint32_t v = from ? value_in_row(from, 32, x) : 0;
            const uint32_t a = v >> 24;
            uint32_t c;
            if (a == 0)
                c = background;
            else if (a == 255)
                c = v & 0xFFFFFF;
            else
                c = Color(v & 0xFFFFFF).toward(Color(background), (255.0 - a) / 255.0).value;
            value_into_row(to, 24, x, c);
        }
    }
    const uint32_t keep = transparent;
    take(out);
    transparent = keep;
    return true;
}

} // namespace kx
