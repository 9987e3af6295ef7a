// Blits between device contexts: BitBlt, StretchBlt, PatBlt,
// TransparentBlt and AlphaBlend, each turned into device rectangles and
// handed to the raster engine.

#include "platform/gdi/pf_gdi_bitmap.h"

#include <algorithm>

#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {
namespace {

// Each call here looks up its device contexts, turns its logical rectangles into device corners
// with dc_corners, and ends in one of raster_run, transparent_run or alpha_run. The plain and
// stretched copies share one helper, and the pattern fill goes to the raster engine without a
// source. The transparent and alpha calls do stricter argument checks first, since they refuse
// negative extents. A failed handle lookup or source_of returns false at once, with no error set
// in this code.
bool blit(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
          int32_t src_width, int32_t src_height, uint32_t rop) {
    gdi::Dc* dst = gdi::dc_get(dest);
    if (!dst) return false;
    gdi::Corners d = gdi::dc_corners(*dst, x, y, width, height);
    // The operation's index is in bits 16 to 23 of the code, so SRCCOPY (0x00CC0020) gives 0xCC.
    // When it reads no source, `src` is never looked up, and a null source handle is accepted.
    if (!gdi::rop_uses_source(uint8_t(rop >> 16))) return gdi::raster_run(*dst, d, nullptr, {}, rop, gdi::Sampling::nearest);
    gdi::Dc* from = gdi::dc_get(src);
    if (!from) return false;
    gdi::RasterSource rs;
    if (!gdi::source_of(*from, *dst, rs)) return false;
    // The source rectangle goes through the source DC's own mapping, so the two device rectangles
    // can differ in size even when the logical extents are equal.
    gdi::Corners s = gdi::dc_corners(*from, x_src, y_src, src_width, src_height);
    return gdi::raster_run(*dst, d, &rs, s, rop, gdi::sampling_of(*dst));
}

}  // namespace

bool pf_bit_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                uint32_t rop) {
    return blit(dest, x, y, width, height, src, x_src, y_src, width, height, rop);
}

bool pf_stretch_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                    int32_t src_width, int32_t src_height, uint32_t rop) {
    return blit(dest, x, y, width, height, src, x_src, y_src, src_width, src_height, rop);
}

bool pf_pat_blt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return false;
    // There is no source to give raster_run, so an operation that reads one must be stopped here.
    if (gdi::rop_uses_source(uint8_t(rop >> 16))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return gdi::raster_run(*d, gdi::dc_corners(*d, x, y, width, height), nullptr, {}, rop, gdi::Sampling::nearest);
}

bool pf_transparent_blt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src,
                        int32_t y_src, int32_t src_width, int32_t src_height, COLORREF transparent) {
    gdi::Dc* dst = gdi::dc_get(dest);
    if (!dst) return false;
    gdi::Dc* from = gdi::dc_get(src);
    if (!from) return false;
    // Mirroring by negative extents is refused here, unlike in pf_stretch_blt. The test is on the
    // logical extents, before any mapping; zero passes.
    if (width < 0 || height < 0 || src_width < 0 || src_height < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    gdi::RasterSource rs;
    if (!gdi::source_of(*from, *dst, rs)) return false;
    return gdi::transparent_run(*dst, gdi::dc_corners(*dst, x, y, width, height), rs,
                                gdi::dc_corners(*from, x_src, y_src, src_width, src_height),
                                gdi::pixel_of(gdi::color_solid(transparent)));
}

bool pf_alpha_blend(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t x_src, int32_t y_src,
                    int32_t src_width, int32_t src_height, PfBlendFunction blend) {
    gdi::Dc* dst = gdi::dc_get(dest);
    if (!dst) return false;
    gdi::Dc* from = gdi::dc_get(src);
    if (!from) return false;
    auto refuse = [] {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    };
    // The empty source is refused before the bounds and overlap tests, which need real pixels to
    // compare against.
    if (blend.blend_op != PF_AC_SRC_OVER || blend.blend_flags != 0 || width < 0 || height < 0 || src_width < 0 ||
        src_height < 0 || from->pixels.empty())
        return refuse();
    gdi::Corners d = gdi::dc_corners(*dst, x, y, width, height);
    gdi::Corners s = gdi::dc_corners(*from, x_src, y_src, src_width, src_height);
    // Windows wants the source rectangle inside the source, and refuses a
    // copy of a surface onto an overlapping part of itself.
    int64_t sl = std::min(s.x0, s.x1), sr = std::max(s.x0, s.x1), st = std::min(s.y0, s.y1), sb = std::max(s.y0, s.y1);
    // The corners may come reversed from the mapping, so the sorted edges are tested. The far
    // edges are exclusive: in a source 100 pixels wide, x 60 with width 40 passes and width 41
    // does not.
    if (sl < 0 || st < 0 || sr > from->pixels.width || sb > from->pixels.height) return refuse();
    // Equal data pointers mean one surface. Rectangles that only touch do not overlap: a source of
    // 0 to 10 and a destination of 10 to 20 fail dl < sr, so the copy goes ahead.
    if (from->pixels.data == dst->pixels.data) {
        int64_t dl = std::min(d.x0, d.x1), dr = std::max(d.x0, d.x1), dt = std::min(d.y0, d.y1), db = std::max(d.y0, d.y1);
        if (dl < sr && sl < dr && dt < sb && st < db) return refuse();
    }
    // Blending averages under HALFTONE and takes the nearest pixel otherwise:
    // GDI's AND and OR shrinking has no meaning for alpha.
    gdi::Sampling sampling = gdi::sampling_of(*dst) == gdi::Sampling::average ? gdi::Sampling::average : gdi::Sampling::nearest;
    return gdi::alpha_run(*dst, d, from->pixels, s, blend, sampling);
}

}  // namespace kx
