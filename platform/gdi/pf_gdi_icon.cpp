// Icons (CreateIcon, CreateIconIndirect, GetIconInfo, DestroyIcon,
// DrawIconEx), their pixels for the window layer, and CopyImage.
//
// An icon is an AND mask and an XOR image, as on Windows: drawing ANDs the
// mask onto the destination, then XORs the image, so mask 1 with image
// black leaves the destination, mask 0 paints the image. An icon of 32-bit
// pixels with alpha is blended instead. Icons made from the program's
// resources (LoadIconA) come with the window layer, which owns resources.

#include "platform/gdi/pf_gdi_bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {
namespace gdi {

Icon* icon_get(HICON icon) { return handle_as<Icon>(icon, PF_OBJ_ICON); }

namespace {

// At this limit an icon has at most 32768 x 32768 = 2^30 pixels, and a row of 32768 x 4 = 131072
// bytes still fits the int32_t stride that view() computes.
constexpr int32_t max_icon_side = 32768;

// Always answers false, so a bool function can return it directly; in the functions that return a
// handle the false turns into 0, the null handle.
bool refuse() {
    pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
    return false;
}

// 32-bit pixels draw by their alpha when their alpha bytes say something:
// not all 0 (Windows' rule) and not all 0xFF, which is what every pixel
// GDI drew here carries.
bool alpha_varies(const std::vector<uint32_t>& px) {
    bool zero = false, full = false, other = false;
    for (uint32_t p : px) {
        uint32_t a = p >> 24;
        zero |= a == 0;
        full |= a == 255;
        other |= a != 0 && a != 255;
    }
    // One partly transparent pixel is enough. Failing that, 0 and 255 must both occur: alphas {0,
    // 255, 255} give true, {255, 255} and {0, 0} give false, and so does an empty vector.
    return other || (zero && full);
}

// Gives an icon whose colour and mask vectors both hold width x height pixels, the invariant that
// lets the rest of the code index both with one i. Answers null for a side outside
// 1..max_icon_side or when the pixels cannot be allocated, and sets no last error, so the caller
// must.
std::unique_ptr<Icon> icon_make(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > max_icon_side || height > max_icon_side) return nullptr;
    auto icon = std::make_unique<Icon>();
    icon->kind = PF_OBJ_ICON;
    icon->width = width;
    icon->height = height;
    try {
        icon->color.assign(size_t(width) * size_t(height), black_pixel);
        icon->mask.assign(size_t(width) * size_t(height), black_pixel);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return icon;
}

// Borrows the vector's memory without copying, so the vector must outlive the Pixels and must not
// be resized meanwhile. The const_cast is there only because Pixels holds a non-const pointer; use
// the result as a source, not as a target.
Pixels view(const std::vector<uint32_t>& px, int32_t width, int32_t height) {
    return Pixels{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(px.data())), width, height, width * 4};
}

// A bitmap's pixels copied into a vector, top row first.
std::vector<uint32_t> bitmap_pixels(Bitmap& b, int32_t y0, int32_t height) {
    // The caller must keep y0 + height within the bitmap, as nothing here checks it. A y0 above 0
    // reads the lower part of a mask that holds two images.
    std::vector<uint32_t> out(size_t(b.pixels.width) * size_t(height));
    // Cairo may still hold drawing it has not written to memory; without the flush the rows read
    // below could be stale.
    cairo_surface_flush(b.surface);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * size_t(b.pixels.width)], b.pixels.row(y0 + y), size_t(b.pixels.width) * 4);
    return out;
}

// Nearest-pixel scaling of an image.
std::vector<uint32_t> scaled(const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t nw, int32_t nh) {
    if (nw == w && nh == h) return px;
    std::vector<uint32_t> out(size_t(nw) * size_t(nh));
    for (int32_t y = 0; y < nh; ++y) {
        // Rounds down, so the source row stays below h: going from 32 rows to 16 takes rows 0, 2,
        // 4 and so on, and from 2 to 4 takes 0, 0, 1, 1. The 64-bit product keeps large sizes from
        // overflowing.
        int32_t sy = int32_t(int64_t(y) * h / nh);
        for (int32_t x = 0; x < nw; ++x) out[size_t(y) * size_t(nw) + size_t(x)] = px[size_t(sy) * size_t(w) + size_t(int64_t(x) * w / nw)];
    }
    return out;
}

// Makes a new bitmap from w x h pixels and answers its handle, which the caller must delete, or 0
// on failure. A section takes precedence over mono and is made with 32 bits; otherwise the bitmap
// has 1 or 32 bits.
HBITMAP bitmap_from(const std::vector<uint32_t>& px, int32_t w, int32_t h, bool mono, bool section) {
    HBITMAP handle = 0;
    if (section) {
        PfBitmapInfoHeader info;
        info.width = w;
        info.height = h;
        info.bit_count = 32;
        handle = pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, nullptr);
    } else {
        auto b = bitmap_make(w, h, mono ? 1 : 32);
        if (!b) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        handle = handle_add(std::move(b));
    }
    // Both branches leave only a handle, as handle_add took over the object, so the bitmap is
    // looked up again to reach its pixels.
    Bitmap* b = handle_as<Bitmap>(handle, PF_OBJ_BITMAP);
    if (!b) return 0;
    cairo_surface_flush(b->surface);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = b->pixels.row(y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
            row[x] = mono ? mono_nearest(p) : p;
        }
    }
    // The rows were written behind Cairo's back; this tells it to drop anything it cached of the
    // old contents. It pairs with the flush before the loop.
    cairo_surface_mark_dirty(b->surface);
    return handle;
}

// The icon's colours premultiplied by their alpha, as AlphaBlend takes them.
std::vector<uint32_t> premultiplied(const Icon& icon) {
    std::vector<uint32_t> out(icon.color.size());
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t p = icon.color[i], a = p >> 24, v = a << 24;
        // Scales blue, green and red in turn, with 127 added to round to nearest: a channel of 100
        // at alpha 128 gives (12800 + 127) / 255 = 50. At alpha 255 a channel keeps its value, at
        // alpha 0 it becomes 0.
        for (int c = 0; c < 24; c += 8) v |= ((((p >> c) & 0xFF) * a + 127) / 255) << c;
        out[i] = v;
    }
    return out;
}

}  // namespace
}  // namespace gdi

// Unpacks both bit arrays, top row first, into one 32-bit pixel per position. The caller's arrays
// are only read during the call and must hold height rows of the strides computed below.
HICON pf_create_icon(int32_t width, int32_t height, uint8_t planes, uint8_t bits_pixel, const uint8_t* and_bits,
                     const uint8_t* xor_bits) {
    if (planes != 1 || (bits_pixel != 1 && bits_pixel != 24 && bits_pixel != 32) || !and_bits || !xor_bits) return gdi::refuse();
    auto icon = gdi::icon_make(width, height);
    if (!icon) return gdi::refuse();
    // Rows are padded to whole 16-bit words: 17 mask pixels take (17 + 15) / 16 * 2 = 4 bytes, and
    // 5 pixels of 24 bits take (120 + 15) / 16 * 2 = 16 bytes, 15 of them used.
    size_t mask_stride = (size_t(width) + 15) / 16 * 2;
    size_t color_stride = (size_t(width) * bits_pixel + 15) / 16 * 2;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* m = and_bits + size_t(y) * mask_stride;
        const uint8_t* c = xor_bits + size_t(y) * color_stride;
        for (int32_t x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted
            // right by 5.
            icon->mask[i] = ((m[x / 8] >> (7 - x % 8)) & 1) ? gdi::white_pixel : gdi::black_pixel;
            switch (bits_pixel) {
            case 1: icon->color[i] = ((c[x / 8] >> (7 - x % 8)) & 1) ? gdi::white_pixel : gdi::black_pixel; break;
            case 24: {
                const uint8_t* p = c + size_t(x) * 3;
                icon->color[i] = gdi::opaque | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                break;
            }
            default: {
                const uint8_t* p = c + size_t(x) * 4;
                icon->color[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                break;
            }
            }
        }
    }
    icon->alpha = bits_pixel == 32 && gdi::alpha_varies(icon->color);
    // Without usable alpha the top byte is noise from the caller or 0, so every pixel is made
    // opaque.
    if (!icon->alpha)
        for (uint32_t& p : icon->color) p |= gdi::opaque;
    return gdi::handle_add(std::move(icon));
}

HICON pf_create_icon_indirect(const PfIconInfo& info) {
    gdi::Bitmap* mask = gdi::handle_as<gdi::Bitmap>(info.mask, PF_OBJ_BITMAP);
    if (!mask) return 0;
    gdi::Bitmap* color = info.color ? gdi::handle_as<gdi::Bitmap>(info.color, PF_OBJ_BITMAP) : nullptr;
    if (info.color && !color) return 0;
    int32_t width = mask->pixels.width;
    // Without a colour bitmap the mask holds the AND mask over the XOR image.
    int32_t height = color ? mask->pixels.height : mask->pixels.height / 2;
    // The widths must agree, but a colour bitmap may be taller than the mask; its extra rows are
    // ignored. A shorter one would be read past its end.
    if (color && (color->pixels.width != width || color->pixels.height < height)) return gdi::refuse();
    auto icon = gdi::icon_make(width, height);
    if (!icon) return gdi::refuse();
    icon->is_icon = info.icon;
    icon->hotspot_x = info.x_hotspot;
    icon->hotspot_y = info.y_hotspot;
    icon->mask = gdi::bitmap_pixels(*mask, 0, height);
    for (uint32_t& p : icon->mask) p = gdi::mono_nearest(p);
    if (color) {
        icon->color = gdi::bitmap_pixels(*color, 0, height);
        // Only a DIB section's alpha bytes count. Those of any other bitmap are ignored and
        // overwritten with opaque below.
        icon->alpha = color->dib_section && gdi::alpha_varies(icon->color);
    } else {
        // The XOR image starts right below the AND mask: a 32 x 64 mask bitmap gives rows 0 to 31
        // as mask and 32 to 63 as image.
        icon->color = gdi::bitmap_pixels(*mask, height, height);
        for (uint32_t& p : icon->color) p = gdi::mono_nearest(p);
    }
    if (!icon->alpha)
        for (uint32_t& p : icon->color) p |= gdi::opaque;
    return gdi::handle_add(std::move(icon));
}

bool pf_get_icon_info(HICON h, PfIconInfo* out) {
    gdi::Icon* icon = gdi::icon_get(h);
    if (!icon) return false;
    if (!out) return gdi::refuse();
    // Both bitmaps are fresh copies that the caller must delete. An icon with alpha gets a DIB
    // section for its colours, so that pf_create_icon_indirect recognises the alpha again.
    HBITMAP mask = gdi::bitmap_from(icon->mask, icon->width, icon->height, true, false);
    HBITMAP color = mask ? gdi::bitmap_from(icon->color, icon->width, icon->height, false, icon->alpha) : 0;
    // Also reached when the mask failed, as color is then 0. The mask is deleted here because out,
    // still untouched, never hands it to the caller.
    if (!color) {
        if (mask) pf_delete_object(mask);
        return false;
    }
    out->icon = icon->is_icon;
    out->x_hotspot = icon->hotspot_x;
    out->y_hotspot = icon->hotspot_y;
    out->mask = mask;
    out->color = color;
    return true;
}

bool pf_destroy_icon(HICON h) {
    // handle_delete takes a handle of any kind, so this check keeps a bitmap or brush from being
    // deleted through this function.
    if (!gdi::icon_get(h)) return false;
    return gdi::handle_delete(h);
}

// Call it with pixels null to learn the size, then with a buffer; count is in pixels, not bytes.
// The size is filled in even when the buffer turns out too small. Colours of an alpha icon come
// out as stored, not premultiplied.
bool pf_icon_argb(HICON h, PfSize* size, uint32_t* pixels, size_t count) {
    gdi::Icon* icon = gdi::icon_get(h);
    if (!icon) return false;
    if (size) *size = PfSize{icon->width, icon->height};
    if (!pixels) return true;
    if (count < icon->color.size()) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    for (size_t i = 0; i < icon->color.size(); ++i) {
        uint32_t c = icon->color[i];
        if (icon->alpha) {
            pixels[i] = c;
            continue;
        }
        // Mask 1 over a black image leaves what lies below: transparent. An
        // inverting pixel (mask 1 over colour) has no ARGB form; it shows
        // its colour.
        bool masked = (icon->mask[i] & 0xFFFFFF) != 0;
        pixels[i] = masked && (c & 0xFFFFFF) == 0 ? 0 : gdi::opaque | c;
    }
    return true;
}

bool pf_draw_icon_ex(HDC h, int32_t x, int32_t y, HICON hicon, int32_t width, int32_t height, uint32_t step,
                     HBRUSH flicker_free, uint32_t flags) {
    (void)step;  // an animated cursor's frame: icons here have one
    gdi::Dc* dc = gdi::dc_get(h);
    if (!dc) return false;
    gdi::Icon* icon = gdi::icon_get(hicon);
    if (!icon) return false;
    if (!(flags & PF_DI_NORMAL)) return gdi::refuse();
    if (width == 0) width = icon->width;
    if (height == 0) height = icon->height;
    gdi::Corners d = gdi::dc_corners(*dc, x, y, width, height);
    gdi::Corners s{0, 0, icon->width, icon->height};
    if (flicker_free) {
        // Windows draws onto a buffer filled with the brush, then copies it
        // over; filling the rectangle first looks the same.
        if (!gdi::handle_as<gdi::Brush>(flicker_free, PF_OBJ_BRUSH)) return false;
        // The raster code fills with the DC's selected brush, so the brush is swapped in for one
        // call. It is put back before the result is tested, so a failed fill leaves the DC's
        // selection as it was.
        HBRUSH selected = dc->state.brush;
        dc->state.brush = flicker_free;
        bool ok = gdi::raster_run(*dc, d, nullptr, {}, PF_PATCOPY, gdi::Sampling::nearest);
        dc->state.brush = selected;
        if (!ok) return false;
    }
    gdi::Sampling sampling = gdi::sampling_of(*dc);
    // Blending needs both the mask and image flags; with just one of them even an alpha icon goes
    // through the raster operations below. The blend itself does not look at the mask.
    if (icon->alpha && (flags & PF_DI_NORMAL) == PF_DI_NORMAL) {
        std::vector<uint32_t> pm = gdi::premultiplied(*icon);
        PfBlendFunction blend;
        blend.alpha_format = PF_AC_SRC_ALPHA;
        return gdi::alpha_run(*dc, d, gdi::view(pm, icon->width, icon->height), s, blend,
                              sampling == gdi::Sampling::average ? sampling : gdi::Sampling::nearest);
    }
    gdi::RasterSource rs;
    if (gdi::dc_monochrome(*dc)) rs.convert = gdi::Convert::color_to_mono_nearest;
    if (flags & PF_DI_MASK) {
        rs.pixels = gdi::view(icon->mask, icon->width, icon->height);
        // The mask must go first: it clears the destination to black where the icon paints, and
        // the XOR that follows then yields the image's own colours there.
        if (!gdi::raster_run(*dc, d, &rs, s, PF_SRCAND, sampling)) return false;
    }
    if (flags & PF_DI_IMAGE) {
        rs.pixels = gdi::view(icon->color, icon->width, icon->height);
        // With no mask step before it the image is copied over the destination, since an XOR would
        // mix it with what is already there.
        if (!gdi::raster_run(*dc, d, &rs, s, (flags & PF_DI_MASK) ? PF_SRCINVERT : PF_SRCCOPY, sampling)) return false;
    }
    return true;
}

uint32_t pf_copy_image(uint32_t image, uint32_t type, int32_t width, int32_t height, uint32_t flags) {
    if (width < 0 || height < 0) return gdi::refuse();
    if (type == PF_IMAGE_ICON) {
        gdi::Icon* icon = gdi::icon_get(image);
        if (!icon) return 0;
        int32_t w = width ? width : icon->width, h = height ? height : icon->height;
        // The caller gets its own handle back, not a second one, and the delete flag is not acted
        // on, so the handle stays valid.
        if ((flags & PF_LR_COPYRETURNORG) && w == icon->width && h == icon->height) return image;
        auto copy = gdi::icon_make(w, h);
        if (!copy) return gdi::refuse();
        copy->color = gdi::scaled(icon->color, icon->width, icon->height, w, h);
        copy->mask = gdi::scaled(icon->mask, icon->width, icon->height, w, h);
        // Taken over rather than worked out again: a smaller copy might pick only pixels of full
        // alpha, yet should still be drawn as its original is.
        copy->alpha = icon->alpha;
        copy->is_icon = icon->is_icon;
        copy->hotspot_x = icon->hotspot_x;
        copy->hotspot_y = icon->hotspot_y;
        HICON result = gdi::handle_add(std::move(copy));
        // The original goes only once the copy has a handle, so a failed copy costs the caller
        // nothing. The bitmap branch keeps the same order.
        if (result && (flags & PF_LR_COPYDELETEORG)) pf_destroy_icon(image);
        return result;
    }
    if (type != PF_IMAGE_BITMAP) return gdi::refuse();
    gdi::Bitmap* b = gdi::handle_as<gdi::Bitmap>(image, PF_OBJ_BITMAP);
    if (!b) return 0;
    int32_t w = width ? width : b->pixels.width, h = height ? height : b->pixels.height;
    if ((flags & PF_LR_COPYRETURNORG) && w == b->pixels.width && h == b->pixels.height) return image;
    // A monochrome bitmap stays monochrome: the layer has no 1-bit
    // sections, and its blits depend on it being monochrome.
    bool mono = b->bits_pixel == 1 || (flags & PF_LR_MONOCHROME);
    bool section = !mono && (flags & PF_LR_CREATEDIBSECTION);
    std::vector<uint32_t> px;
    try {
        px = gdi::scaled(gdi::bitmap_pixels(*b, 0, b->pixels.height), b->pixels.width, b->pixels.height, w, h);
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    HBITMAP result = gdi::bitmap_from(px, w, h, mono, section);
    if (result && (flags & PF_LR_COPYDELETEORG)) pf_delete_object(image);
    return result;
}

}  // namespace kx
