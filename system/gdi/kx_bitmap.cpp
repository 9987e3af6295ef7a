/*
 * Reads and builds DIB headers, works out row and image sizes from them, and creates, copies,
 * fades and draws bitmaps through the platform's GDI calls. The size helpers feed the header
 * builders, which in turn serve the DIB sections and the alpha fade. Stretching tries the whole
 * image first and falls back to tiles, through a function pointer that is the one piece of state
 * shared here. Rectangles include their right and bottom edges, so widths and heights are computed
 * with + 1. Bitmaps and icons are returned as bare handles; the two holders at the end free theirs
 * only through release or reset, as they have no destructor.
 */
#include "system/gdi/kx_bitmap.h"

#include "core/runtime/kx_dynamic_library.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_icon.h"
#include "system/gdi/kx_gdi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr int k_bitmap_side_max = 32768;
constexpr uint32_t k_core_header = 12;
constexpr uint32_t k_info_header = 40;
constexpr uint32_t k_v5_header = 124;

// Called by stretch_once for every draw. It is never null, because stretch_dib_function_set puts
// the platform's function in place of a null.
StretchDibFn g_stretch_dib = pf_stretch_di_bits;

// Reading byte by byte needs no alignment. The top byte is widened to unsigned first, since a
// value of 0x80 or more shifted by 24 would not fit an int.
uint32_t read_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The colour-table entries a depth implies when the header names none.
int32_t implied_colors(int32_t bits) { return bits < 16 && bits > 0 ? (1 << bits) : 0; }

} // namespace

// --- DibInfo ---

bool DibInfo::parse(const void* header, size_t size)
{
    // Clearing first means that every false return leaves an empty record of kind 0; the fields
    // are filled only once all checks have passed.
    clear();
    if (!header || size < 4)
        return false;
    const auto* p = static_cast<const uint8_t*>(header);
    const uint32_t header_bytes = read_u32(p);
    if (header_bytes > size)
        return false;
    if (header_bytes == k_core_header) {
        width = read_u16(p + 4);
        height = read_u16(p + 6);
        bits = read_u16(p + 10);
        colors = implied_colors(bits);
        kind = 3;
        // Core colour tables have 3-byte entries: at 8 bits, 256 * 3 + 12 = 780 bytes.
        header_size = colors * 3 + 12;
        return true;
    }
    if (header_bytes != k_info_header && header_bytes != k_v5_header)
        return false;
    const uint32_t used = read_u32(p + 32);
    const int32_t depth = read_u16(p + 14);
    // A used count of 0 means the full table of the depth. The sum is kept in 64 bits so that a
    // huge count from the header is refused below instead of wrapping. An 8-bit image with a
    // 40-byte header gives 256 * 4 + 40 = 1064.
    const int64_t count = used ? int64_t(used) : implied_colors(depth);
    // The three BI_BITFIELDS masks follow a 40-byte header; a V5 header
    // holds them itself.
    const int64_t masks = header_bytes == k_info_header && read_u32(p + 16) == 3 ? 12 : 0;
    const int64_t total = count * 4 + header_bytes + masks;
    if (total > 0x7FFFFFFF)
        return false;
    width = static_cast<int32_t>(read_u32(p + 4));
    // The height keeps its sign; a negative one means the rows run top down.
    height = static_cast<int32_t>(read_u32(p + 8));
    bits = depth;
    colors = static_cast<int32_t>(count);
    kind = 4;
    header_size = static_cast<int32_t>(total);
    return true;
}

void DibInfo::clear() { *this = DibInfo(); }

int DibInfo::row_stride() const { return dib_row_stride(width, bits); }

// --- Headers and sizes ---

int dib_row_stride(int width, int bits) { return ((width * bits + 7) / 8 + 3) & ~3; }

// The sign of the height does not change the size: 10 x -5 at 24 bits has rows of 30 bytes padded
// to 32, so 160 bytes.
int dib_image_size(int width, int height, int bits) { return std::abs(height) * dib_row_stride(width, bits); }

void dib_header_init(PfBitmapInfoHeader& header, int width, int height, int bits)
{
    header = PfBitmapInfoHeader();
    header.size = 40;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bit_count = static_cast<uint16_t>(bits);
    header.compression = PF_BI_RGB;
    header.size_image = static_cast<uint32_t>(dib_image_size(width, height, bits));
}

void dib_info_top_down_init(PfBitmapInfo256& info, int width, int height, int bits)
{
    dib_header_init(info.header, width, -height, bits);
    if (bits != 16)
        return;
    info.header.compression = PF_BI_BITFIELDS;
    info.header.clr_used = 1;
    const uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    // The masks go where the colour table would start, as a 40-byte header is followed directly by
    // them. 0x7C00 is written as the bytes 00 7C 00 00.
    auto* out = reinterpret_cast<uint8_t*>(info.colors);
    for (const uint32_t m : masks)
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<uint8_t>(m >> (8 * i));
}

HBITMAP dib_section_create(int width, int height, int bits, bool zero_fill, void** pixels)
{
    PfBitmapInfoHeader header;
    dib_header_init(header, width, height, bits);
    void* rows = nullptr;
    const HBITMAP bitmap = pf_create_dib_section(0, &header, PF_DIB_RGB_COLORS, &rows);
    if (bitmap && rows && zero_fill)
        std::memset(rows, 0, static_cast<size_t>(dib_image_size(width, height, bits)));
    // Written on failure too, so the caller never keeps a stale address.
    if (pixels)
        *pixels = bitmap ? rows : nullptr;
    return bitmap;
}

HBITMAP bitmap_copy(HBITMAP bitmap)
{
    // A width and height of 0 keep the original's size. The copy is a new bitmap that the caller
    // has to delete.
    return bitmap ? pf_copy_image(bitmap, PF_IMAGE_BITMAP, 0, 0, PF_LR_CREATEDIBSECTION) : 0;
}

Size bitmap_size(HBITMAP bitmap)
{
    PfBitmapInfo info;
    if (!bitmap || !pf_get_object_bitmap(bitmap, &info))
        return Size();
    return Size(info.width, info.height);
}

Size dib_header_dimensions(const void* block, size_t size)
{
    if (!block)
        return Size();
    const auto* p = static_cast<const uint8_t*>(block);
    // The length is tested before the two letters are read, and it also keeps the subtraction from
    // wrapping.
    if (size >= 14 && p[0] == 'B' && p[1] == 'M') {
        p += 14;
        size -= 14;
    }
    if (size < 4)
        return Size();
    const uint32_t header_bytes = read_u32(p);
    // Unlike DibInfo::parse, this does not take a 124-byte header, which ends at 0,0.
    if (header_bytes == k_info_header && size >= k_info_header)
        return Size(static_cast<int32_t>(read_u32(p + 4)), static_cast<int32_t>(read_u32(p + 8)));
    if (header_bytes == k_core_header && size >= k_core_header)
        return Size(read_u16(p + 4), read_u16(p + 6));
    return Size();
}

// --- Alpha edges ---

bool bitmap_alpha_fade_edges(HBITMAP bitmap, const Rect& margins, HDC dc)
{
    const Size size = bitmap_size(bitmap);
    const int w = size.width;
    const int h = size.height;
    if (w < 1 || h < 1)
        return false;
    // Stays 0 when the caller passes a DC, so the release at the end never gives back the caller's
    // own.
    const HDC screen = dc ? 0 : screen_dc_get();
    const HDC use = dc ? dc : screen;
    PfBitmapInfoHeader header;
    // The negated height puts the top row first in the buffer, which alpha_at relies on when it
    // takes y = 0 as the top.
    dib_header_init(header, w, -h, 32);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    bool ok = pf_get_di_bits(use, bitmap, 0, static_cast<uint32_t>(h), pixels.data(), &header, PF_DIB_RGB_COLORS) == h;
    if (ok) {
        auto alpha_at = [&](int x, int y) -> uint8_t& { return pixels[(static_cast<size_t>(y) * w + x) * 4 + 3]; };
        auto fade = [](int n, int i) {
            // For a margin of 4 the values from the edge inwards are 1, 63, 127 and 191. The loops
            // call this only with i below n, so n is never 0 here.
            const int a = static_cast<int>(255.0f / static_cast<float>(n) * static_cast<float>(i));
            return static_cast<uint8_t>(a < 1 ? 1 : a);
        };
        // The four passes overwrite rather than combine: where margins cross at a corner, the
        // later one wins, in the order left, top, right, bottom.
        for (int i = 0; i < margins.left && i < w; ++i)
            for (int y = 0; y < h; ++y)
                alpha_at(i, y) = fade(margins.left, i);
        for (int i = 0; i < margins.top && i < h; ++i)
            for (int x = 0; x < w; ++x)
                alpha_at(x, i) = fade(margins.top, i);
        for (int i = 0; i < margins.right && i < w; ++i)
            for (int y = 0; y < h; ++y)
                alpha_at(w - 1 - i, y) = fade(margins.right, i);
        for (int i = 0; i < margins.bottom && i < h; ++i)
            for (int x = 0; x < w; ++x)
                alpha_at(x, h - 1 - i) = fade(margins.bottom, i);
        ok = pf_set_di_bits(use, bitmap, 0, static_cast<uint32_t>(h), pixels.data(), &header, PF_DIB_RGB_COLORS) == h;
    }
    screen_dc_release(screen);
    return ok;
}

// --- Banded StretchDIBits ---

StretchDibFn stretch_dib_function_set(StretchDibFn fn)
{
    const StretchDibFn old = g_stretch_dib;
    g_stretch_dib = fn ? fn : pf_stretch_di_bits;
    return old;
}

namespace {

bool stretch_once(HDC dc, const Rect& d, const Rect& s, const void* bits, const void* info)
{
    return g_stretch_dib(dc, d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1, s.left, s.top,
                         s.right - s.left + 1, s.bottom - s.top + 1, bits, info, PF_DIB_RGB_COLORS, PF_SRCCOPY) != 0;
}

// The k-th of n slices of the span first..last (inclusive), edges placed
// so the slices meet exactly.
void slice(int first, int last, int n, int k, int& a, int& b)
{
    // Each slice ends one before the point where the next starts, both from the same formula, so
    // rounding leaves no gap or overlap. The span 0..9 in 4 slices gives 0..1, 2..4, 5..6 and
    // 7..9.
    const int64_t span = int64_t(last) - first + 1;
    a = first + static_cast<int>(span * k / n);
    b = first + static_cast<int>(span * (k + 1) / n) - 1;
}

bool stretch_tiled(HDC dc, const Rect& dest, const Rect& source, const void* bits, const void* info, int n)
{
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            Rect d, s;
            slice(dest.left, dest.right, n, col, d.left, d.right);
            slice(dest.top, dest.bottom, n, row, d.top, d.bottom);
            slice(source.left, source.right, n, col, s.left, s.right);
            slice(source.top, source.bottom, n, row, s.top, s.bottom);
            // A side too short to cut n times cannot be drawn in this band.
            if (d.is_empty() || s.is_empty())
                return false;
            // Tiles already drawn stay on the device; the next, finer round starts over and covers
            // them.
            if (!stretch_once(dc, d, s, bits, info))
                return false;
        }
    return true;
}

} // namespace

bool stretch_dib_banded(HDC dc, const Rect& dest, const Rect& source, const void* bits, const void* info)
{
    if (!dc || !bits || !info)
        return false;
    if (stretch_once(dc, dest, source, bits, info))
        return true;
    // Must be read straight after the failed draw, before another call can change it. Any other
    // error would not be cured by smaller pieces.
    if (pf_last_error() != PF_ERROR_NOT_ENOUGH_MEMORY)
        return false;
    // That is 4, 16, then 36 tiles. Within these rounds the error code is no longer looked at: any
    // failure leads to the next n.
    for (int n : {2, 4, 6})
        if (stretch_tiled(dc, dest, source, bits, info, n))
            return true;
    return false;
}

// --- Compatible bitmaps, blending, icons ---

HBITMAP gdi_create_compatible_bitmap(HDC dc, Size size)
{
    if (!dc || size.width > k_bitmap_side_max || size.height > k_bitmap_side_max)
        return 0;
    return pf_create_compatible_bitmap(dc, size.width, size.height);
}

bool gdi_alpha_blend(HDC dest, HDC src, const Rect& d, const Rect& s)
{
    if (!dest || !src)
        return false;
    PfBlendFunction blend;
    blend.blend_op = PF_AC_SRC_OVER;
    // With the constant at 255 the source's own alpha alone decides. AlphaBlend expects source
    // colours already multiplied by that alpha.
    blend.source_constant_alpha = 255;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    return pf_alpha_blend(dest, d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1, src, s.left, s.top,
                          s.right - s.left + 1, s.bottom - s.top + 1, blend);
}

HICON icon_create(Size size, int planes, int bits, const uint8_t* and_bits, const uint8_t* xor_bits)
{
    return pf_create_icon(size.width, size.height, static_cast<uint8_t>(planes), static_cast<uint8_t>(bits), and_bits,
                          xor_bits);
}

HICON icon_load(uint32_t id)
{
    // The program's instance is its own module handle, as GetModuleHandle
    // (NULL) gives it.
    const auto instance = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
    // A resource number has 16 bits; a larger one names no icon rather than
    // the icon of its low bits.
    if (id > 0xFFFF) {
        pf_last_error_set(PF_ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return pf_load_icon_a(instance, pf_make_int_resource_a(id));
}

HICON icon_load_application()
{
    // A null instance selects the system's icons instead of the program's.
    return pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION));
}

void IconHandle::release()
{
    // Icons from icon_load and icon_load_application are shared, so a holder of one must have
    // owned set to false.
    if (icon && owned)
        pf_destroy_icon(icon);
    icon = 0;
    owned = false;
}

void GdiHandle::release()
{
    if (object && owned)
        pf_delete_object(object);
    // Unlike IconHandle, owned is left as it was, so a holder marked as not owning stays so for
    // the next object put in it until reset.
    object = 0;
}

void GdiHandle::reset()
{
    // The release must come first: with owned already true it would delete an object that was only
    // borrowed.
    release();
    owned = true;
}

} // namespace kx
