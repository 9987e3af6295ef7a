#pragma once
// What the sources of DIBs, blits and icons share: the raster engine that
// every pixel-moving call ends in, the decoding of DIB rows, and the icon
// object. Only files of platform/gdi include this header.

#include <cstdint>
#include <vector>

#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_internal.h"

namespace kx::gdi {

constexpr uint32_t opaque = 0xFF000000u;
constexpr uint32_t black_pixel = 0xFF000000u;
constexpr uint32_t white_pixel = 0xFFFFFFFFu;

// The nearer of black and white, as GDI maps a colour onto a monochrome
// surface.
inline uint32_t mono_nearest(uint32_t pixel) {
    uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 3 * 128 ? white_pixel : black_pixel;
}
// The colour GDI draws for a COLORREF on the DC, as a pixel.
uint32_t dc_pixel_for(const Dc& dc, COLORREF color);

// Whether a ROP3 code's result depends on the source, the pattern.
inline bool rop_uses_source(uint8_t code) { return (((code >> 2) ^ code) & 0x33) != 0; }
inline bool rop_uses_pattern(uint8_t code) { return (((code >> 4) ^ code) & 0x0F) != 0; }

// How a source's pixels become the destination's.
enum class Convert {
    none,
    mono_to_color,          // black -> `zero`, white -> `one` (text and background colours)
    color_to_mono_key,      // `key` (the source DC's background colour) -> white, else black
    color_to_mono_nearest,  // a DIB onto a monochrome surface
};

struct RasterSource {
    Pixels pixels;  // top row first; only read
    Convert convert = Convert::none;
    uint32_t zero = 0, one = 0;
    uint32_t key = 0;  // 0x00RRGGBB
};

// A rectangle as two corners in device (or source) pixels; corners in
// reverse order mirror along that axis.
struct Corners {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

enum class Sampling { nearest, and_block, or_block, average };
// The DC's stretch mode as a sampling; a monochrome destination is never
// averaged.
Sampling sampling_of(const Dc& dc);

// The source of a blit from a DC: its pixels and the conversion the
// destination needs. False (87) when the DC has no pixels.
bool source_of(const Dc& src, const Dc& dst, RasterSource& out);

// Runs a raster operation: the source rectangle `s` of `src` (null for an
// operation without source) stretched onto the destination rectangle `d`,
// with the DC's brush as pattern, clipped to the DC's visible region and
// to the source. A destination without pixels (a page) is drawn through
// Cairo.
bool raster_run(Dc& dst, const Corners& d, const RasterSource* src, const Corners& s, uint32_t rop, Sampling sampling);
// TransparentBlt's copy: source pixels of colour `key` (0x00RRGGBB) are
// left out.
bool transparent_run(Dc& dst, const Corners& d, const RasterSource& src, const Corners& s, uint32_t key);
bool alpha_run(Dc& dst, const Corners& d, const Pixels& src, const Corners& s, const PfBlendFunction& blend,
               Sampling sampling);

// The pixels of `s` that lie inside a source of w by h pixels, as the box
// [x0, x1) x [y0, y1); false when none do.
bool source_box(const Corners& s, int32_t w, int32_t h, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

// A DC's logical rectangle (x, y, width, height) as device corners.
Corners dc_corners(const Dc& dc, int32_t x, int32_t y, int64_t width, int64_t height);

// Icons: what CreateIcon made, as two images of pixels.
struct Icon : Object {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> color;  // the XOR image, 0xAARRGGBB, top row first
    std::vector<uint32_t> mask;   // the AND mask: white where it is 1, black where 0
    bool alpha = false;           // 32-bit pixels with alpha: blended, the mask unused
    bool is_icon = true;
    uint32_t hotspot_x = 0, hotspot_y = 0;
};

Icon* icon_get(HICON icon);

}  // namespace kx::gdi
