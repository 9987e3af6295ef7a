// Device-independent bitmaps: reading and checking their headers, turning
// their rows into the layer's pixels and back, DIB sections, GetDIBits,
// SetDIBits, SetDIBitsToDevice, StretchDIBits and DIB pattern brushes.

#include "platform/gdi/pf_gdi_bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {
namespace gdi {
namespace {

// A header given as a pointer alone (GDI's own calls take no length) is
// trusted for its header and colour table; its size is what it says.
constexpr size_t trusted = std::numeric_limits<size_t>::max();
// The most pixels one call decodes into a scratch image (1 GiB of them).
constexpr int64_t max_scratch_pixels = int64_t(1) << 28;

// Fields are put together byte by byte, low byte first, so a header may sit at any alignment and
// the host's byte order does not matter.
uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void wr16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The bytes of one DIB row, padded to 32 bits.
int64_t dib_stride(int64_t width, uint32_t bits_pixel) { return (width * bits_pixel + 31) / 32 * 4; }

// A channel mask's lowest bit and how many bits it spans (0 and 0 for none).
void mask_shape(uint32_t mask, uint32_t& shift, uint32_t& width) {
    // The bit-counting builtins are undefined for zero. The outputs are left alone then, so
    // callers must have zeroed them. For 0x07E0 the shift is 5 and the width 32 - 21 - 5 = 6.
    if (!mask) return;
    shift = uint32_t(__builtin_ctz(mask));
    width = 32 - uint32_t(__builtin_clz(mask)) - shift;
}

// The false result converts to 0, which lets functions that return a handle or a line count use
// this as their failure return too.
bool refuse() {
    pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
    return false;
}

// Checks a header and derives the layout that the other functions rely on: stride, table and row
// offsets, masks. `f` may be partly filled when this fails, so callers use it only after success.
// Passing `trusted` as the size satisfies each length test.
bool format_read(const uint8_t* p, size_t size, PfDibFormat& f) {
    if (!p || size < 4) return refuse();
    uint32_t hs = rd32(p);
    // These are the lengths of the core, info, V4 and V5 headers. Having all `hs` bytes present is
    // what makes the fixed-offset reads below stay inside the buffer.
    if ((hs != 12 && hs != 40 && hs != 108 && hs != 124) || size < hs) return refuse();
    f = PfDibFormat{};
    f.header_size = hs;
    uint32_t planes, clr_used = 0;
    // The core header has unsigned 16-bit dimensions, so such a DIB is always bottom-up, and its
    // colour table uses three-byte entries instead of the default size.
    if (hs == 12) {
        f.width = rd16(p + 4);
        f.height = rd16(p + 6);
        planes = rd16(p + 8);
        f.bits_pixel = rd16(p + 10);
        f.color_size = 3;
        if (f.bits_pixel != 1 && f.bits_pixel != 4 && f.bits_pixel != 8 && f.bits_pixel != 24) return refuse();
    } else {
        f.width = int32_t(rd32(p + 4));
        f.height = int32_t(rd32(p + 8));
        planes = rd16(p + 12);
        f.bits_pixel = rd16(p + 14);
        f.compression = rd32(p + 16);
        clr_used = rd32(p + 32);
    }
    // The smallest 32-bit height is refused because its negation does not fit the same type; later
    // code can then narrow the absolute height to int32_t.
    if (planes != 1 || f.width <= 0 || f.height == 0 || f.height == std::numeric_limits<int32_t>::min()) return refuse();
    switch (f.bits_pixel) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (f.compression != PF_BI_RGB) return refuse();
        break;
    case 16:
    case 32:
        if (f.compression != PF_BI_RGB && f.compression != PF_BI_BITFIELDS) return refuse();
        break;
    default: return refuse();
    }
    f.top_down = f.height < 0;
    int64_t h = f.top_down ? -int64_t(f.height) : f.height;
    // Five pixels of 24 bits are 120 bits, which round up to four 32-bit words, or 16 bytes.
    f.stride = dib_stride(f.width, f.bits_pixel);
    // The rows of a DIB stay within what a 32-bit size field can say.
    if (h > std::numeric_limits<int32_t>::max() / f.stride) return refuse();
    f.image_size = f.stride * h;
    f.table_offset = hs;
    if (f.compression == PF_BI_BITFIELDS) {
        // After a 40-byte header the three masks are extra data in bytes 40 to 51, which pushes
        // the table to 52. In the longer headers the masks are fields at the same offset, so the
        // table still follows the header.
        if (hs == 40) {
            if (size < 52) return refuse();
            f.table_offset = 52;
        }
        for (int i = 0; i < 3; ++i) f.masks[i] = rd32(p + 40 + 4 * i);
        // Only the longer headers carry an alpha mask. Zero makes DibDecoder::masked treat each
        // pixel as opaque.
        f.masks[3] = hs >= 108 ? rd32(p + 52) : 0;
    } else if (f.bits_pixel == 16) {
        // Without explicit masks, 16-bit pixels are 5-5-5 with the top bit unused.
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    } else if (f.bits_pixel == 32) {
        f.masks[0] = 0xFF0000;
        f.masks[1] = 0xFF00;
        f.masks[2] = 0xFF;
    }
    if (f.bits_pixel <= 8) {
        // For 8 bits a count of 0 or 300 becomes 256, while 16 stays 16. This keeps the table from
        // outgrowing what an index can reach.
        uint32_t full = 1u << f.bits_pixel;
        f.colors = clr_used == 0 || clr_used > full ? full : clr_used;
    } else {
        f.colors = clr_used;  // an optional table before the rows, not used for colour
    }
    f.bits_offset = f.table_offset + int64_t(f.colors) * f.color_size;
    // Only indexed formats need their whole table to be present. For deeper ones the claimed table
    // merely moves bits_offset, which pf_packed_dib_check tests against the real size.
    int64_t needed = f.bits_pixel <= 8 ? f.bits_offset : f.table_offset;
    if (size != trusted && uint64_t(needed) > size) return refuse();
    return true;
}

// Reads rows of one DIB into 0xAARRGGBB pixels. The alpha byte of 32-bit
// BI_RGB pixels is kept (it is what a section filled through SetDIBits
// carries, and what AlphaBlend reads); every other pixel is opaque.
struct DibDecoder {
    PfDibFormat f;
    // All 256 entries exist whatever the table's length, so no index of up to 8 bits can read
    // outside the array.
    uint32_t palette[256] = {};
    uint32_t shift[4] = {}, width[4] = {};

    // Copies what it needs from `info`, which must reach to the end of the colour table for
    // indexed formats. The pointer is not kept, and mask shapes are worked out once here instead
    // of for each pixel.
    DibDecoder(const PfDibFormat& format, const uint8_t* info) : f(format) {
        if (f.bits_pixel <= 8) {
            const uint8_t* t = info + f.table_offset;
            uint32_t n = std::min<uint32_t>(f.colors, 256);
            // Indexes past the table draw black.
            for (uint32_t i = 0; i < 256; ++i) palette[i] = black_pixel;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* e = t + size_t(i) * f.color_size;
                // Table entries are stored blue, green, red. A fourth byte, where there is one, is
                // ignored.
                palette[i] = opaque | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
            }
        }
        for (int c = 0; c < 4; ++c) mask_shape(f.masks[c], shift[c], width[c]);
    }

    // A channel of `width` bits widened to 8 by repeating its bits, so its
    // full value becomes 255.
    static uint32_t widen(uint32_t v, uint32_t w) {
        if (w == 0) return 0;
        // Channels wider than 8 bits keep their top 8: a 10-bit 0x3FF is shifted right by 2 and
        // gives 0xFF.
        if (w >= 8) return (v >> (w - 8)) & 0xFF;
        uint32_t r = v << (8 - w);
        // The filled part doubles on each pass. A 5-bit 0x10 becomes 0x80, then 0x80 | 0x04 =
        // 0x84; a 1-bit 1 goes 0x80, 0xC0, 0xF0, 0xFF.
        for (uint32_t filled = w; filled < 8; filled *= 2) r |= r >> filled;
        return r & 0xFF;
    }

    uint32_t masked(uint32_t v) const {
        uint32_t r = widen((v & f.masks[0]) >> shift[0], width[0]);
        uint32_t g = widen((v & f.masks[1]) >> shift[1], width[1]);
        uint32_t b = widen((v & f.masks[2]) >> shift[2], width[2]);
        uint32_t a = f.masks[3] ? widen((v & f.masks[3]) >> shift[3], width[3]) : 0xFF;
        return (a << 24) | (r << 16) | (g << 8) | b;
    }

    // `src` is the start of the stored row, not of pixel x0, because pixels under 8 bits need not
    // begin on a byte. The caller must keep x0 + count within the DIB's width.
    void row(const uint8_t* src, int32_t x0, int32_t count, uint32_t* out) const {
        for (int32_t i = 0; i < count; ++i) {
            int64_t x = int64_t(x0) + i;
            switch (f.bits_pixel) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            case 1: out[i] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
            // An even x takes the high half of the byte and an odd x the low half.
            case 4: out[i] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: out[i] = palette[src[x]]; break;
            case 16: out[i] = masked(rd16(src + 2 * x)); break;
            case 24: {
                const uint8_t* p = src + 3 * x;
                out[i] = opaque | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                break;
            }
            default: {
                uint32_t v = rd32(src + 4 * x);
                out[i] = f.compression == PF_BI_RGB ? v : masked(v);
                break;
            }
            }
        }
    }
};

int64_t abs_height(const PfDibFormat& f) { return f.top_down ? -int64_t(f.height) : f.height; }
// Maps a top-down row to its place in memory. In a bottom-up DIB of 100 rows, row 0 is stored
// last, at 99.
int64_t stored_row(const PfDibFormat& f, int64_t y) { return f.top_down ? y : abs_height(f) - 1 - y; }

// The source pixels of box [x0, x1) x [y0, y1) (top-down rows) of a DIB,
// decoded into `memory` or, for 32-bit BI_RGB rows, viewed in place.
bool dib_pixels(const PfDibFormat& f, const uint8_t* info, const uint8_t* bits, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, std::vector<uint32_t>& memory, Pixels& out) {
    // The box must already lie inside the DIB, as nothing here clips it; dib_draw gets it from
    // source_box.
    int32_t w = x1 - x0, h = y1 - y0;
    if (f.bits_pixel == 32 && f.compression == PF_BI_RGB) {
        const uint8_t* top = bits + stored_row(f, y0) * f.stride + int64_t(x0) * 4;
        // This view aliases the caller's bits and leaves `memory` unused. For a bottom-up DIB it
        // starts at the box's top row and steps backwards through memory. The const_cast is there
        // because Pixels holds a writable pointer, so the view must serve as a source only.
        out = Pixels{const_cast<uint8_t*>(top), w, h, int32_t(f.top_down ? f.stride : -f.stride)};
        return true;
    }
    // Tested before the allocation, in 64 bits so the product cannot wrap.
    if (int64_t(w) * h > max_scratch_pixels) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    try {
        memory.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    DibDecoder dec(f, info);
    for (int32_t y = 0; y < h; ++y) dec.row(bits + stored_row(f, y0 + y) * f.stride, x0, w, &memory[size_t(y) * size_t(w)]);
    // The view points into `memory`, so the caller must keep that vector alive and unresized while
    // it uses `out`.
    out = Pixels{reinterpret_cast<uint8_t*>(memory.data()), w, h, w * 4};
    return true;
}

// Draws the DIB's source rectangle `s` (top-down pixels of the DIB) onto
// the DC's device rectangle `d`.
bool dib_draw(Dc& dc, const Corners& d, const PfDibFormat& f, const uint8_t* info, const uint8_t* bits, Corners s,
              uint32_t rop, Sampling sampling) {
    // This comes before `bits` is touched, since pf_stretch_di_bits lets it be null for operations
    // that read no source.
    if (!rop_uses_source(uint8_t(rop >> 16))) return raster_run(dc, d, nullptr, {}, rop, sampling);
    int32_t x0, y0, x1, y1;
    // Only the box that source_box yields is decoded, not the whole DIB. When it yields none, the
    // draw counts as a success with nothing painted.
    if (!source_box(s, f.width, int32_t(abs_height(f)), x0, y0, x1, y1)) return true;
    RasterSource rs;
    // Declared at this level so that decoded pixels outlive the raster_run call that reads them
    // through `rs`.
    std::vector<uint32_t> memory;
    if (!dib_pixels(f, info, bits, x0, y0, x1, y1, memory, rs.pixels)) return false;
    if (dc_monochrome(dc)) rs.convert = Convert::color_to_mono_nearest;
    // The decoded image starts at the box's corner, so the source corners move with it: a left
    // edge of 50 in a box from 48 becomes 2. The rectangle keeps its full size, and with it the
    // scale.
    s.x0 -= x0;
    s.x1 -= x0;
    s.y0 -= y0;
    s.y1 -= y0;
    return raster_run(dc, d, &rs, s, rop, sampling);
}

Bitmap* bitmap_get(HBITMAP h) { return handle_as<Bitmap>(h, PF_OBJ_BITMAP); }

// Pixels as a DIB row of the given format (1, 16, 24 or 32 bits).
void row_encode(const PfDibFormat& f, const uint32_t* px, int32_t count, uint8_t* out) {
    uint32_t shift[3] = {}, width[3] = {};
    for (int c = 0; c < 3; ++c) mask_shape(f.masks[c], shift[c], width[c]);
    auto pack = [&](uint32_t p) {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            // Channel 0 is red in bits 16 to 23, then green, then blue, the same order as the
            // masks.
            uint32_t ch = (p >> (16 - 8 * c)) & 0xFF;
            if (width[c] == 0) continue;
            // Narrow channels drop low bits, so 0xFF in 5 bits becomes 0x1F; wider ones are filled
            // with zeros below. The mask then removes bits that would fall in its gaps.
            uint32_t part = width[c] >= 8 ? ch << (width[c] - 8) : ch >> (8 - width[c]);
            v |= (part << shift[c]) & f.masks[c];
        }
        return v;
    };
    for (int32_t x = 0; x < count; ++x) {
        uint32_t p = px[x];
        switch (f.bits_pixel) {
        case 1: {
            // Only this pixel's bit changes, so the bits past `count` in the last byte keep the
            // caller's values. A set bit is white, matching the black, white table that
            // pf_get_di_bits writes.
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (mono_nearest(p) == white_pixel) out[x >> 3] |= bit;
            else out[x >> 3] &= uint8_t(~bit);
            break;
        }
        case 16: wr16(out + 2 * x, pack(p)); break;
        case 24:
            out[3 * x] = uint8_t(p);
            out[3 * x + 1] = uint8_t(p >> 8);
            out[3 * x + 2] = uint8_t(p >> 16);
            break;
        // BI_RGB pixels go out whole, alpha byte included. With masks, the top byte is carried
        // over beside the packed channels.
        default: wr32(out + 4 * x, f.compression == PF_BI_RGB ? p : pack(p) | (p & 0xFF000000u)); break;
        }
    }
}

}  // namespace
}  // namespace gdi

// Reads into a local so that `out` is unchanged on failure. A null `out` asks for the check alone.
bool pf_dib_format_read(const void* info, size_t size, PfDibFormat* out) {
    PfDibFormat f;
    if (!gdi::format_read(static_cast<const uint8_t*>(info), size, f)) return false;
    if (out) *out = f;
    return true;
}

bool pf_packed_dib_check(const void* packed, size_t size, PfDibFormat* out) {
    PfDibFormat f;
    if (!gdi::format_read(static_cast<const uint8_t*>(packed), size, f)) return false;
    // The first test guarantees that the subtraction in the second cannot wrap below zero.
    if (uint64_t(f.bits_offset) > size || uint64_t(f.image_size) > size - uint64_t(f.bits_offset)) return gdi::refuse();
    if (out) *out = f;
    return true;
}

HBITMAP pf_create_dib_section(HDC, const void* info, uint32_t usage, void** bits) {
    // Cleared first, so the caller has a null pointer after any failure.
    if (bits) *bits = nullptr;
    PfDibFormat f;
    if (usage != PF_DIB_RGB_COLORS) return gdi::refuse();
    if (!gdi::format_read(static_cast<const uint8_t*>(info), gdi::trusted, f)) return 0;
    // The caller draws straight into the bitmap's own memory with no conversion step, so only the
    // layer's own pixel layout can be accepted.
    if (f.bits_pixel != 32 ||
        (f.compression == PF_BI_BITFIELDS && (f.masks[0] != 0xFF0000 || f.masks[1] != 0xFF00 || f.masks[2] != 0xFF)))
        return gdi::refuse();
    int32_t h = int32_t(gdi::abs_height(f));
    auto b = gdi::bitmap_make(f.width, h, 32);
    if (!b) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    b->dib_section = true;
    if (!f.top_down) {
        // The memory holds the bottom row first, as the caller addresses it;
        // Cairo and the layer see it top row first through a negative stride.
        int32_t stride = f.width * 4;
        // The surface made by bitmap_make has to be released before its pointer is overwritten by
        // one with the reversed stride.
        cairo_surface_destroy(b->surface);
        // The top row is the last one in memory. For 10 by 3 pixels the stride is 40, the data
        // pointer is at byte 80, and rows follow at 80, 40 and 0.
        b->pixels = gdi::Pixels{b->memory.data() + size_t(h - 1) * size_t(stride), f.width, h, -stride};
        b->surface = cairo_image_surface_create_for_data(b->pixels.data, CAIRO_FORMAT_RGB24, f.width, h, -stride);
        if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    // Taken before the move below empties `b`. It is the start of the memory, which for a
    // bottom-up section differs from pixels.data.
    void* memory = b->memory.data();
    HBITMAP handle = gdi::handle_add(std::move(b));
    if (handle && bits) *bits = memory;
    return handle;
}

// Works in three ways. Null `bits` with a zero bit count describes the bitmap and returns its
// height; null `bits` with a format completes the header and returns 1; otherwise rows are
// converted and their number is returned. The header is written to in each case.
int32_t pf_get_di_bits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, void* info, uint32_t usage) {
    if (!gdi::dc_get(dc)) return 0;
    gdi::Bitmap* b = gdi::bitmap_get(bitmap);
    if (!b) return 0;
    auto* hdr = static_cast<uint8_t*>(info);
    if (!hdr || usage != PF_DIB_RGB_COLORS) return gdi::refuse();
    uint32_t hs = gdi::rd32(hdr);
    // The core header is left out because the fields below are read and written at the offsets of
    // the longer layouts.
    if (hs != 40 && hs != 108 && hs != 124) return gdi::refuse();
    const gdi::Pixels& px = b->pixels;
    uint16_t bit_count = gdi::rd16(hdr + 14);
    if (!bits && bit_count == 0) {
        // The bitmap's own format.
        PfBitmapInfoHeader out;
        out.size = hs;
        out.width = px.width;
        out.height = px.height;
        out.bit_count = b->bits_pixel;
        out.compression = PF_BI_RGB;
        out.size_image = uint32_t(gdi::dib_stride(px.width, b->bits_pixel) * px.height);
        std::memcpy(hdr, &out, sizeof out);
        return px.height;
    }
    uint32_t compression = gdi::rd32(hdr + 16);
    // 4-bit and 8-bit output is refused, as row_encode has no case for indexed pixels other than
    // monochrome.
    bool ok_format = (bit_count == 1 || bit_count == 24) ? compression == PF_BI_RGB
                     : (bit_count == 16 || bit_count == 32) ? (compression == PF_BI_RGB || compression == PF_BI_BITFIELDS)
                                                            : false;
    if (!ok_format) return gdi::refuse();
    // With a buffer, the caller's width decides the stride of its rows. Without one, the bitmap's
    // real size is used, and only the sign of the caller's height matters.
    int32_t width = bits ? int32_t(gdi::rd32(hdr + 4)) : px.width;
    int32_t height = int32_t(gdi::rd32(hdr + 8));
    if (width <= 0 || height == std::numeric_limits<int32_t>::min()) return gdi::refuse();
    if (!bits) height = height < 0 ? -px.height : px.height;
    PfDibFormat f;
    f.width = width;
    f.height = height;
    f.top_down = height < 0;
    f.bits_pixel = bit_count;
    f.compression = compression;
    f.stride = gdi::dib_stride(width, bit_count);
    // The masks: the caller's, or GDI's defaults when it gave none.
    uint8_t* masks_at = hdr + 40;
    if (compression == PF_BI_BITFIELDS) {
        for (int c = 0; c < 3; ++c) f.masks[c] = gdi::rd32(masks_at + 4 * c);
        if (!f.masks[0] && !f.masks[1] && !f.masks[2]) {
            // The 16-bit default here is 5-6-5, unlike the 5-5-5 of plain BI_RGB below. The masks
            // chosen are written back so the caller can interpret the pixels.
            uint32_t def16[3] = {0xF800, 0x07E0, 0x001F}, def32[3] = {0xFF0000, 0xFF00, 0xFF};
            for (int c = 0; c < 3; ++c) f.masks[c] = bit_count == 16 ? def16[c] : def32[c];
        }
        for (int c = 0; c < 3; ++c) gdi::wr32(masks_at + 4 * c, f.masks[c]);
    } else if (bit_count == 16) {
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    }
    // The caller must have room for two table entries after the header, even when it passes no
    // buffer.
    if (bit_count == 1) {
        // The monochrome table: black, then white.
        std::memset(hdr + hs, 0, 4);
        std::memset(hdr + hs + 4, 0xFF, 3);
        hdr[hs + 7] = 0;
    }
    int64_t h = height < 0 ? -int64_t(height) : height;
    gdi::wr32(hdr + 20, uint32_t(std::min<int64_t>(f.stride * h, std::numeric_limits<uint32_t>::max())));
    if (!bits) return 1;
    // Scan lines count from the bottom of the bitmap for a bottom-up DIB.
    if (start >= uint32_t(px.height)) return 0;
    // `start` is known to be below the height, so this cannot wrap; a request past the end is cut
    // short.
    uint32_t n = std::min<uint32_t>(lines, uint32_t(px.height) - start);
    int32_t count = std::min(width, px.width);
    // Drawing that Cairo still holds back must reach the memory before the rows are read directly.
    cairo_surface_flush(b->surface);
    auto* out = static_cast<uint8_t*>(bits);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t scan = int32_t(start + i);
        // In a bitmap of 100 rows, scan 10 is row 10 for a top-down request and row 89 for a
        // bottom-up one.
        int32_t row = f.top_down ? scan : px.height - 1 - scan;
        // Output begins at the start of the buffer whatever `start` is, so the buffer needs space
        // for just the lines asked for.
        gdi::row_encode(f, px.row(row), count, out + int64_t(i) * f.stride);
    }
    return int32_t(n);
}

int32_t pf_set_di_bits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, const void* bits, const void* info,
                       uint32_t usage) {
    (void)dc;  // GDI takes it for DIB_PAL_COLORS only
    gdi::Bitmap* b = gdi::bitmap_get(bitmap);
    if (!b) return 0;
    PfDibFormat f;
    if (usage != PF_DIB_RGB_COLORS || !bits) return gdi::refuse();
    if (!gdi::format_read(static_cast<const uint8_t*>(info), gdi::trusted, f)) return 0;
    int64_t h = gdi::abs_height(f);
    if (start >= h) return 0;
    // Lines are limited by the DIB's height here, not by the bitmap's; the loop below deals with
    // the latter.
    uint32_t n = uint32_t(std::min<int64_t>(lines, h - start));
    gdi::DibDecoder dec(f, static_cast<const uint8_t*>(info));
    const gdi::Pixels& px = b->pixels;
    int32_t count = std::min(f.width, px.width);
    bool mono = b->bits_pixel == 1;
    std::vector<uint32_t> row(size_t(count) + 1);
    // Cairo requires a flush before its memory is changed directly and a mark_dirty afterwards;
    // without the pair it could work from stale contents.
    cairo_surface_flush(b->surface);
    for (uint32_t i = 0; i < n; ++i) {
        int64_t scan = int64_t(start) + i;
        // The first row in `bits` is scan `start`. For a bottom-up DIB of 10 rows and a start of
        // 2, it lands on row 7.
        int64_t y = f.top_down ? scan : h - 1 - scan;
        // Rows below the bitmap's bottom edge are skipped but still counted in the result.
        if (y >= px.height) continue;
        dec.row(static_cast<const uint8_t*>(bits) + int64_t(i) * f.stride, 0, count, row.data());
        uint32_t* dst = px.row(int32_t(y));
        // A monochrome bitmap also stores whole 32-bit pixels, so each colour is reduced first to
        // keep the surface to two values.
        for (int32_t x = 0; x < count; ++x) dst[x] = mono ? gdi::mono_nearest(row[size_t(x)]) : row[size_t(x)];
    }
    cairo_surface_mark_dirty(b->surface);
    return int32_t(n);
}

int32_t pf_set_di_bits_to_device(HDC dc, int32_t x_dest, int32_t y_dest, uint32_t width, uint32_t height, int32_t x_src,
                                 int32_t y_src, uint32_t start_scan, uint32_t lines, const void* bits, const void* info,
                                 uint32_t usage) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return 0;
    PfDibFormat f;
    if (usage != PF_DIB_RGB_COLORS || !bits) return gdi::refuse();
    if (!gdi::format_read(static_cast<const uint8_t*>(info), gdi::trusted, f)) return 0;
    int64_t h = gdi::abs_height(f);
    if (start_scan >= h || lines == 0) return 0;
    int64_t n = std::min<int64_t>(lines, h - start_scan);
    // The source rectangle in top-down rows (a bottom-up DIB counts from its
    // lower left corner), cut to the scan lines the caller passed.
    int64_t top = f.top_down ? y_src : h - int64_t(y_src) - height;
    int64_t bottom = top + height;
    // Take a bottom-up DIB of 100 rows with y_src 10 and height 20: the source is rows 70 to 90.
    // With start 0 and 25 lines the band is 75 to 100, so the cut is 75 to 90.
    int64_t band_top = f.top_down ? start_scan : h - int64_t(start_scan) - n;
    int64_t band_bottom = band_top + n;
    int64_t cut_top = std::max(top, band_top), cut_bottom = std::min(bottom, band_bottom);
    if (cut_top < cut_bottom && width > 0) {
        // Rows of the band sit in `bits` from the first passed scan line; a
        // DIB over just those rows reads them where they are.
        PfDibFormat band = f;
        // The height shrinks to the band while its sign is kept, so stored_row counts within the
        // passed rows only.
        band.height = f.top_down ? -int32_t(n) : int32_t(n);
        const uint8_t* band_bits = static_cast<const uint8_t*>(bits);
        // Only the origin is mapped. Width and height are taken as device pixels, so this call
        // does not scale with the DC's mapping.
        PfPoint origin = gdi::lp_to_dp(*d, PfPoint{x_dest, y_dest});
        // The destination moves down by the rows cut from the top. In the example above that is 5,
        // leaving 15 rows, read from rows 0 to 15 of the band.
        int64_t dy = origin.y + (cut_top - top);
        gdi::Corners dr{origin.x, dy, int64_t(origin.x) + width, dy + (cut_bottom - cut_top)};
        gdi::Corners s{x_src, cut_top - band_top, int64_t(x_src) + width, cut_bottom - band_top};
        if (!gdi::dib_draw(*d, dr, band, static_cast<const uint8_t*>(info), band_bits, s, PF_SRCCOPY, gdi::Sampling::nearest))
            return 0;
    }
    // The lines accepted are reported even if none of them met the source rectangle.
    return int32_t(n);
}

int32_t pf_stretch_di_bits(HDC dc, int32_t x_dest, int32_t y_dest, int32_t dest_width, int32_t dest_height, int32_t x_src,
                           int32_t y_src, int32_t src_width, int32_t src_height, const void* bits, const void* info,
                           uint32_t usage, uint32_t rop) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return 0;
    PfDibFormat f;
    if (usage != PF_DIB_RGB_COLORS) return gdi::refuse();
    if (!gdi::format_read(static_cast<const uint8_t*>(info), gdi::trusted, f)) return 0;
    // A null `bits` is fine for operations that only use the brush or the destination, and
    // dib_draw then never reads it.
    if (!bits && gdi::rop_uses_source(uint8_t(rop >> 16))) return gdi::refuse();
    int64_t h = gdi::abs_height(f);
    gdi::Corners s;
    s.x0 = x_src;
    s.x1 = int64_t(x_src) + src_width;
    // A bottom-up DIB's source rectangle counts from its lower left corner.
    s.y0 = f.top_down ? y_src : h - y_src - src_height;
    // Negative extents are kept as reversed corners, not sorted. For a bottom-up DIB of 100 rows,
    // y_src 10 and src_height 20 give 70 and 90.
    s.y1 = s.y0 + src_height;
    gdi::Corners dr = gdi::dc_corners(*d, x_dest, y_dest, dest_width, dest_height);
    if (!gdi::dib_draw(*d, dr, f, static_cast<const uint8_t*>(info), static_cast<const uint8_t*>(bits), s, rop,
                       gdi::sampling_of(*d)))
        return 0;
    return src_height < 0 ? -src_height : src_height;
}

HBRUSH pf_create_dib_pattern_brush_pt(const void* packed, size_t size, uint32_t usage) {
    PfDibFormat f;
    if (usage != PF_DIB_RGB_COLORS) return gdi::refuse();
    // Here the caller states a real length, so the table and all the rows are checked to lie
    // inside it before decoding.
    if (!pf_packed_dib_check(packed, size, &f)) return 0;
    int64_t h = gdi::abs_height(f);
    if (int64_t(f.width) * h > gdi::max_scratch_pixels) return gdi::refuse();
    // The brush owns a decoded top-down copy of the pattern, so the packed DIB is no longer needed
    // once this returns.
    auto brush = std::make_unique<gdi::Brush>();
    brush->kind = PF_OBJ_BRUSH;
    brush->style = PF_BS_DIBPATTERN;
    brush->pattern_width = f.width;
    brush->pattern_height = int32_t(h);
    try {
        brush->pattern.resize(size_t(f.width) * size_t(h));
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const auto* base = static_cast<const uint8_t*>(packed);
    gdi::DibDecoder dec(f, base);
    for (int64_t y = 0; y < h; ++y) {
        uint32_t* row = &brush->pattern[size_t(y) * size_t(f.width)];
        dec.row(base + f.bits_offset + gdi::stored_row(f, y) * f.stride, 0, f.width, row);
        // The decoder sets or carries an alpha byte; pattern pixels are kept as colour alone, with
        // that byte zero.
        for (int32_t x = 0; x < f.width; ++x) row[x] &= 0xFFFFFF;
    }
    return gdi::handle_add(std::move(brush));
}

}  // namespace kx
