// Raster operations over the layer's own pixels: GDI's ternary operations
// from their truth tables, the brush as a pattern, the stretching of a
// source rectangle onto a destination rectangle (nearest pixel, GDI's AND
// and OR shrinking, halftone averaging), and the same operations drawn
// onto a page through Cairo. Cairo itself has no raster operations.

#include "platform/gdi/pf_gdi_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

uint32_t pf_rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    uint8_t code = uint8_t(rop >> 16);
    switch (code) {
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0xCC: return s;
    case 0x33: return ~s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xC0: return p & s;
    case 0xFC: return p | s;
    case 0x5A: return p ^ d;
    default: break;
    }
    // Each set bit of the code names one combination of P, S and D whose
    // result bit is 1: OR the minterms together.
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

namespace gdi {
namespace {

using i128 = __int128;

// The brush as an image repeated from the brush origin. A pixel with 0 in
// its top byte is a hatch brush's background under TRANSPARENT mode: not
// drawn.
struct Pattern {
    bool none = false;
    std::vector<uint32_t> px{0};
    int32_t w = 1, h = 1;
    int64_t ox = 0, oy = 0;
    uint32_t at(int64_t x, int64_t y) const {
        int64_t i = (x - ox) % w, j = (y - oy) % h;
        if (i < 0) i += w;
        if (j < 0) j += h;
        return px[size_t(j) * size_t(w) + size_t(i)];
    }
};

Pattern pattern_of(const Dc& dc) {
    Pattern pat;
    pat.ox = brush_origin(dc).x;
    pat.oy = brush_origin(dc).y;
    // A brush deleted while selected still paints until it is deselected.
    const Brush* b = dc.state.brush ? static_cast<const Brush*>(handle_get_held(dc.state.brush, kind_bit(PF_OBJ_BRUSH))) : nullptr;
    if (!b || b->style == PF_BS_NULL) {
        pat.none = true;
        return pat;
    }
    if (b->style == PF_BS_HATCHED) {
        uint32_t fg = dc_pixel_for(dc, b->color);
        uint32_t bg = dc.state.bk_mode == PF_OPAQUE ? dc_pixel_for(dc, dc.state.bk_color) : 0;
        pat.w = pat.h = 8;
        pat.px.assign(64, 0);
        for (int32_t y = 0; y < 8; ++y) {
            uint8_t bits = hatch_bits(b->hatch, y);
            for (int32_t x = 0; x < 8; ++x) pat.px[size_t(y) * 8 + size_t(x)] = ((bits >> (7 - x)) & 1) ? fg : bg;
        }
        return pat;
    }
    if (!b->pattern.empty() && b->pattern_width > 0 && b->pattern_height > 0 &&
        b->pattern.size() >= size_t(b->pattern_width) * size_t(b->pattern_height)) {
        pat.w = b->pattern_width;
        pat.h = b->pattern_height;
        pat.px.resize(size_t(pat.w) * size_t(pat.h));
        uint32_t text = dc_pixel_for(dc, dc.state.text_color), back = dc_pixel_for(dc, dc.state.bk_color);
        bool mono = dc_monochrome(dc);
        for (size_t i = 0; i < pat.px.size(); ++i) {
            uint32_t v = b->pattern[i] & 0xFFFFFF;
            if (b->pattern_mono) v = v ? back : text;
            else v = mono ? mono_nearest(v) : (opaque | v);
            pat.px[i] = v;
        }
        return pat;
    }
    pat.px[0] = dc_pixel_for(dc, b->color);
    return pat;
}

inline uint32_t fetch(const RasterSource& s, int32_t x, int32_t y) {
    uint32_t v = s.pixels.row(y)[x];
    switch (s.convert) {
    case Convert::none: return v;
    case Convert::mono_to_color: return (v & 0xFFFFFF) ? s.one : s.zero;
    case Convert::color_to_mono_key: return (v & 0xFFFFFF) == s.key ? white_pixel : black_pixel;
    case Convert::color_to_mono_nearest: return mono_nearest(v);
    }
    return v;
}

// For each destination pixel of one axis, the source pixels it takes and
// their weights. Destination pixel i of the rectangle covers the source
// span [i * sw / dw, (i + 1) * sw / dw); nearest takes the pixel at its
// start, the AND and OR modes every pixel it covers (at least one), the
// average each covered pixel by how much of it is covered.
struct AxisMap {
    int32_t first = 0;
    std::vector<uint32_t> start;
    std::vector<int32_t> index;
    std::vector<int64_t> weight;
    uint32_t begin(int32_t x) const { return start[size_t(x - first)]; }
    uint32_t end(int32_t x) const { return start[size_t(x - first) + 1]; }
};

void axis_build(AxisMap& m, int64_t d0, int64_t d1, int64_t s0, int64_t s1, int32_t lo, int32_t hi, int32_t limit,
                Sampling sampling) {
    int64_t dl = std::min(d0, d1), dw = d1 > d0 ? d1 - d0 : d0 - d1;
    int64_t sl = std::min(s0, s1), sw = s1 > s0 ? s1 - s0 : s0 - s1;
    bool mirror = (d1 < d0) != (s1 < s0);
    m.first = lo;
    m.start.clear();
    m.index.clear();
    m.weight.clear();
    m.start.reserve(size_t(hi - lo) + 1);
    // The offsets k into the source rectangle that land inside the source.
    int64_t klo = mirror ? sl + sw - limit : -sl;
    int64_t khi = mirror ? sl + sw : int64_t(limit) - sl;
    klo = std::max<int64_t>(klo, 0);
    khi = std::min<int64_t>(khi, sw);
    auto add = [&](int64_t k, int64_t w) {
        if (k < klo || k >= khi) return;
        m.index.push_back(int32_t(mirror ? sl + sw - 1 - k : sl + k));
        m.weight.push_back(w);
    };
    for (int32_t x = lo; x < hi; ++x) {
        m.start.push_back(uint32_t(m.index.size()));
        if (dw == 0 || sw == 0) continue;
        i128 i = i128(x) - dl;
        switch (sampling) {
        case Sampling::nearest: add(int64_t(i * sw / dw), 1); break;
        case Sampling::and_block:
        case Sampling::or_block: {
            int64_t k0 = int64_t(i * sw / dw);
            int64_t k1 = std::max<int64_t>(k0 + 1, int64_t((i + 1) * sw / dw));
            for (int64_t k = std::max(k0, klo); k < std::min(k1, khi); ++k) add(k, 1);
            break;
        }
        case Sampling::average: {
            // In units of 1/dw of a source pixel: the destination pixel spans
            // [a, b), source pixel k spans [k * dw, (k + 1) * dw).
            i128 a = i * sw, b = (i + 1) * sw;
            int64_t k0 = int64_t(a / dw), k1 = int64_t((b + dw - 1) / dw);
            for (int64_t k = std::max(k0, klo); k < std::min(k1, khi); ++k) {
                i128 w = std::min<i128>(b, i128(k + 1) * dw) - std::max<i128>(a, i128(k) * dw);
                if (w > 0) add(k, int64_t(w));
            }
            break;
        }
        }
    }
    m.start.push_back(uint32_t(m.index.size()));
}

struct Sampler {
    const RasterSource* src = nullptr;
    Sampling sampling = Sampling::nearest;
    AxisMap xm, ym;

    bool sample(int32_t x, int32_t y, uint32_t& out) const {
        uint32_t xb = xm.begin(x), xe = xm.end(x), yb = ym.begin(y), ye = ym.end(y);
        if (xb == xe || yb == ye) return false;
        // One source pixel (every mode at the same size) needs no combining.
        if (sampling == Sampling::nearest || (xe - xb == 1 && ye - yb == 1)) {
            out = fetch(*src, xm.index[xb], ym.index[yb]);
            return true;
        }
        switch (sampling) {
        case Sampling::nearest: break;
        case Sampling::and_block:
        case Sampling::or_block: {
            bool and_mode = sampling == Sampling::and_block;
            uint32_t v = and_mode ? ~0u : 0u;
            for (uint32_t j = yb; j < ye; ++j)
                for (uint32_t i = xb; i < xe; ++i) {
                    uint32_t p = fetch(*src, xm.index[i], ym.index[j]);
                    v = and_mode ? (v & p) : (v | p);
                }
            out = v;
            return true;
        }
        case Sampling::average: {
            uint64_t sum[4] = {};
            uint64_t total = 0;
            for (uint32_t j = yb; j < ye; ++j)
                for (uint32_t i = xb; i < xe; ++i) {
                    uint64_t w = uint64_t(xm.weight[i]) * uint64_t(ym.weight[j]);
                    uint32_t p = fetch(*src, xm.index[i], ym.index[j]);
                    for (int c = 0; c < 4; ++c) sum[c] += uint64_t((p >> (8 * c)) & 0xFF) * w;
                    total += w;
                }
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c) v |= uint32_t(std::min<uint64_t>((sum[c] + total / 2) / total, 255)) << (8 * c);
            out = v;
            return true;
        }
        }
        return false;
    }
};

// The destination rectangle's pixels that the DC shows, as a region.
struct Target {
    ClipRegion region;
    pixman_box32_t extents{};
    bool empty = true;
};

Target target_of(const Dc& dst, const Corners& d) {
    Target t;
    int64_t l = std::max<int64_t>(std::min(d.x0, d.x1), 0), r = std::min<int64_t>(std::max(d.x0, d.x1), dst.width);
    int64_t tp = std::max<int64_t>(std::min(d.y0, d.y1), 0), b = std::min<int64_t>(std::max(d.y0, d.y1), dst.height);
    if (l >= r || tp >= b) return t;
    ClipRegion box(PfRect{int32_t(l), int32_t(tp), int32_t(r), int32_t(b)});
    ClipRegion vis = dc_visible(dst);
    pixman_region32_intersect(&t.region.r, &box.r, &vis.r);
    if (t.region.empty()) return t;
    t.extents = *pixman_region32_extents(&t.region.r);
    t.empty = false;
    return t;
}

// Memory of two pixel views overlaps (a DC copying onto itself).
bool overlaps(const Pixels& a, const Pixels& b) {
    auto span = [](const Pixels& p, uintptr_t& lo, uintptr_t& hi) {
        uintptr_t first = reinterpret_cast<uintptr_t>(p.data);
        uintptr_t last = reinterpret_cast<uintptr_t>(p.row(p.height - 1));
        lo = std::min(first, last);
        hi = std::max(first, last) + size_t(p.width) * 4;
    };
    uintptr_t alo, ahi, blo, bhi;
    span(a, alo, ahi);
    span(b, blo, bhi);
    return alo < bhi && blo < ahi;
}

// A copy of the source pixels a sampler reads, when they share memory with
// the destination; the sampler's indices move to the copy.
struct SourceCopy {
    std::vector<uint32_t> memory;
    RasterSource source;
};

bool source_detach(Sampler& sm, const Pixels& dst, SourceCopy& copy) {
    if (!sm.src || !overlaps(sm.src->pixels, dst) || sm.xm.index.empty() || sm.ym.index.empty()) return true;
    auto [xmin, xmax] = std::minmax_element(sm.xm.index.begin(), sm.xm.index.end());
    auto [ymin, ymax] = std::minmax_element(sm.ym.index.begin(), sm.ym.index.end());
    int32_t x0 = *xmin, y0 = *ymin, w = *xmax - x0 + 1, h = *ymax - y0 + 1;
    try {
        copy.memory.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&copy.memory[size_t(y) * size_t(w)], sm.src->pixels.row(y0 + y) + x0, size_t(w) * 4);
    copy.source = *sm.src;
    copy.source.pixels = Pixels{reinterpret_cast<uint8_t*>(copy.memory.data()), w, h, w * 4};
    for (int32_t& i : sm.xm.index) i -= x0;
    for (int32_t& i : sm.ym.index) i -= y0;
    sm.src = &copy.source;
    return true;
}

bool sampler_build(Sampler& sm, const Target& t, const Corners& d, const RasterSource* src, const Corners& s,
                   Sampling sampling) {
    sm.src = src;
    sm.sampling = sampling;
    if (!src) return true;
    try {
        axis_build(sm.xm, d.x0, d.x1, s.x0, s.x1, t.extents.x1, t.extents.x2, src->pixels.width, sampling);
        axis_build(sm.ym, d.y0, d.y1, s.y0, s.y1, t.extents.y1, t.extents.y2, src->pixels.height, sampling);
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// Calls f(row, x, y) for each visible destination pixel, the target's
// surface flushed before and marked dirty after.
template <class F>
void for_each_pixel(Dc& dst, const Target& t, F&& f) {
    cairo_surface_flush(dst.target);
    int n = 0;
    pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&t.region.r), &n);
    for (int b = 0; b < n; ++b)
        for (int32_t y = boxes[b].y1; y < boxes[b].y2; ++y) {
            uint32_t* row = dst.pixels.row(y);
            for (int32_t x = boxes[b].x1; x < boxes[b].x2; ++x) f(row, x, y);
        }
    cairo_surface_mark_dirty(dst.target);
}

// A plain copy of the same size, the back buffer's every paint: rows of
// the source that lie inside it, moved whole. Source pixel = destination
// pixel + (ox, oy).
void copy_rows(Dc& dst, const Target& t, const RasterSource& src, int64_t ox, int64_t oy) {
    cairo_surface_flush(dst.target);
    int n = 0;
    pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&t.region.r), &n);
    for (int b = 0; b < n; ++b) {
        int64_t y0 = std::max<int64_t>(boxes[b].y1, -oy), y1 = std::min<int64_t>(boxes[b].y2, src.pixels.height - oy);
        int64_t x0 = std::max<int64_t>(boxes[b].x1, -ox), x1 = std::min<int64_t>(boxes[b].x2, src.pixels.width - ox);
        if (x0 >= x1) continue;
        for (int64_t y = y0; y < y1; ++y)
            std::memcpy(dst.pixels.row(int32_t(y)) + x0, src.pixels.row(int32_t(y + oy)) + (x0 + ox), size_t(x1 - x0) * 4);
    }
    cairo_surface_mark_dirty(dst.target);
}

// --- Pages --------------------------------------------------------------
//
// A page (a printer's PDF surface) has no pixels to read back, so an
// operation is drawn as an image laid over it. Each result pixel is worked
// out twice, over a black and over a white destination:
//   - the same both times: the operation does not read the destination
//     there (SRCCOPY, NOTSRCCOPY, MERGECOPY, 0xFC008A, PATCOPY, BLACKNESS,
//     WHITENESS everywhere): the pixel is drawn;
//   - black over black and white over white: the destination stays, the
//     pixel is left out (SRCAND where the source is white, SRCPAINT and
//     SRCINVERT where it is black);
//   - anything else depends on what lies on the page: the source pixel is
//     drawn, which is exact for the transparent-drawing pairs (a mask with
//     SRCAND onto white paper, then the image with SRCPAINT or SRCINVERT
//     where the mask left black), and the operations without a source that
//     read the destination (DSTINVERT, PATINVERT) draw nothing.

uint32_t page_pixel(uint8_t code, uint32_t p, uint32_t s, bool uses_s) {
    uint32_t rop = uint32_t(code) << 16;
    uint32_t r0 = pf_rop3(rop, p, s, 0) & 0xFFFFFF, r1 = pf_rop3(rop, p, s, 0xFFFFFF) & 0xFFFFFF;
    if (r0 == r1) return opaque | r0;
    if (r0 == 0 && r1 == 0xFFFFFF) return 0;
    return uses_s ? opaque | (s & 0xFFFFFF) : 0;
}

cairo_surface_t* image_make(int32_t w, int32_t h) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    cairo_surface_flush(img);
    return img;
}

uint32_t* image_row(cairo_surface_t* img, int32_t y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img) + intptr_t(y) * cairo_image_surface_get_stride(img));
}

// Lays an image of source pixels (its top left at source pixel ix, iy) over
// the page, the source rectangle `s` going onto the destination `d`.
bool page_paint(Dc& dst, cairo_surface_t* img, int32_t ix, int32_t iy, const Corners& d, const Corners& s, bool smooth,
                double alpha) {
    cairo_t* cr = dc_context(dst);
    if (!cr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    cairo_surface_mark_dirty(img);
    double sx = double(d.x1 - d.x0) / double(s.x1 - s.x0), sy = double(d.y1 - d.y0) / double(s.y1 - s.y0);
    cairo_save(cr);
    cairo_translate(cr, double(d.x0) + double(ix - s.x0) * sx, double(d.y0) + double(iy - s.y0) * sy);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(img), cairo_image_surface_get_height(img));
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    return true;
}

bool page_raster(Dc& dst, const Corners& d, const RasterSource* src, const Corners& s, uint32_t rop, Sampling sampling) {
    uint8_t code = uint8_t(rop >> 16);
    bool uses_p = rop_uses_pattern(code);
    Pattern pat = uses_p ? pattern_of(dst) : Pattern{};
    if (uses_p && pat.none) return true;
    if (src) {
        int32_t x0, y0, x1, y1;
        if (!source_box(s, src->pixels.width, src->pixels.height, x0, y0, x1, y1) || d.x0 == d.x1 || d.y0 == d.y1) return true;
        cairo_surface_t* img = image_make(x1 - x0, y1 - y0);
        if (!img) return false;
        double fx = double(d.x1 - d.x0) / double(s.x1 - s.x0), fy = double(d.y1 - d.y0) / double(s.y1 - s.y0);
        for (int32_t y = y0; y < y1; ++y) {
            uint32_t* row = image_row(img, y - y0);
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t p = 0;
                if (uses_p) {
                    p = pat.at(int64_t(std::floor(double(d.x0) + (x - s.x0 + 0.5) * fx)),
                               int64_t(std::floor(double(d.y0) + (y - s.y0 + 0.5) * fy)));
                    if (!(p >> 24)) {
                        row[x - x0] = 0;
                        continue;
                    }
                }
                row[x - x0] = page_pixel(code, p, fetch(*src, x, y), true);
            }
        }
        bool ok = page_paint(dst, img, x0, y0, d, s, sampling == Sampling::average, 1.0);
        cairo_surface_destroy(img);
        return ok;
    }
    Target t = target_of(dst, d);
    if (t.empty) return true;
    int32_t w = t.extents.x2 - t.extents.x1, h = t.extents.y2 - t.extents.y1;
    cairo_surface_t* img = image_make(w, h);
    if (!img) return false;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = image_row(img, y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = uses_p ? pat.at(t.extents.x1 + x, t.extents.y1 + y) : 0;
            row[x] = uses_p && !(p >> 24) ? 0 : page_pixel(code, p, 0, false);
        }
    }
    Corners at{t.extents.x1, t.extents.y1, t.extents.x2, t.extents.y2};
    bool ok = page_paint(dst, img, t.extents.x1, t.extents.y1, at, at, false, 1.0);
    cairo_surface_destroy(img);
    return ok;
}

}  // namespace

bool source_box(const Corners& s, int32_t w, int32_t h, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    x0 = int32_t(std::max<int64_t>(std::min(s.x0, s.x1), 0));
    x1 = int32_t(std::min<int64_t>(std::max(s.x0, s.x1), w));
    y0 = int32_t(std::max<int64_t>(std::min(s.y0, s.y1), 0));
    y1 = int32_t(std::min<int64_t>(std::max(s.y0, s.y1), h));
    return x0 < x1 && y0 < y1;
}

uint32_t dc_pixel_for(const Dc& dc, COLORREF color) {
    uint32_t p = opaque | pixel_of(color_solid(color));
    return dc_monochrome(dc) ? mono_nearest(p) : p;
}

Sampling sampling_of(const Dc& dc) {
    switch (dc.state.stretch_mode) {
    case PF_WHITEONBLACK: return Sampling::or_block;
    case PF_COLORONCOLOR: return Sampling::nearest;
    case PF_HALFTONE: return dc_monochrome(dc) ? Sampling::nearest : Sampling::average;
    default: return Sampling::and_block;
    }
}

bool source_of(const Dc& src, const Dc& dst, RasterSource& out) {
    if (src.pixels.empty()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out = RasterSource{};
    out.pixels = src.pixels;
    bool src_mono = dc_monochrome(src), dst_mono = dc_monochrome(dst);
    if (src_mono && !dst_mono) {
        out.convert = Convert::mono_to_color;
        out.zero = dc_pixel_for(dst, dst.state.text_color);
        out.one = dc_pixel_for(dst, dst.state.bk_color);
    } else if (!src_mono && dst_mono) {
        out.convert = Convert::color_to_mono_key;
        out.key = pixel_of(color_solid(src.state.bk_color));
    }
    return true;
}

Corners dc_corners(const Dc& dc, int32_t x, int32_t y, int64_t width, int64_t height) {
    double x0 = x, y0 = y, x1 = double(x) + double(width), y1 = double(y) + double(height);
    lp_to_dp(dc, x0, y0);
    lp_to_dp(dc, x1, y1);
    auto whole = [](double v) {
        constexpr double limit = double(int64_t(1) << 40);
        return int64_t(std::round(std::clamp(v, -limit, limit)));  // halves away from zero, as GDI
    };
    return Corners{whole(x0), whole(y0), whole(x1), whole(y1)};
}

bool raster_run(Dc& dst, const Corners& d, const RasterSource* src, const Corners& s, uint32_t rop, Sampling sampling) {
    uint8_t code = uint8_t(rop >> 16);
    if (!rop_uses_source(code)) src = nullptr;
    if (dst.pixels.empty()) return page_raster(dst, d, src, s, rop, sampling);
    bool uses_p = rop_uses_pattern(code);
    Pattern pat = uses_p ? pattern_of(dst) : Pattern{};
    if (uses_p && pat.none) return true;  // a hollow brush paints nothing
    Target t = target_of(dst, d);
    if (t.empty) return true;
    if (code == 0xCC && src && src->convert == Convert::none && !overlaps(src->pixels, dst.pixels) &&
        d.x1 - d.x0 == s.x1 - s.x0 && d.y1 - d.y0 == s.y1 - s.y0) {
        copy_rows(dst, t, *src, s.x0 - d.x0, s.y0 - d.y0);
        return true;
    }
    Sampler sm;
    SourceCopy copy;
    if (!sampler_build(sm, t, d, src, s, sampling) || !source_detach(sm, dst.pixels, copy)) return false;
    bool mono = dc_monochrome(dst);
    for_each_pixel(dst, t, [&](uint32_t* row, int32_t x, int32_t y) {
        uint32_t sv = 0, pv = 0;
        if (src && !sm.sample(x, y, sv)) return;
        if (uses_p) {
            pv = pat.at(x, y);
            if (!(pv >> 24)) return;
        }
        // A plain copy keeps the source's top byte (a section's alpha);
        // every other result is a drawn, opaque pixel.
        uint32_t r = code == 0xCC ? sv : (opaque | pf_rop3(rop, pv, sv, row[x]));
        row[x] = mono ? (opaque | (r & 0xFFFFFF)) : r;
    });
    return true;
}

bool transparent_run(Dc& dst, const Corners& d, const RasterSource& src, const Corners& s, uint32_t key) {
    if (dst.pixels.empty()) {
        int32_t x0, y0, x1, y1;
        if (!source_box(s, src.pixels.width, src.pixels.height, x0, y0, x1, y1) || d.x0 == d.x1 || d.y0 == d.y1) return true;
        cairo_surface_t* img = image_make(x1 - x0, y1 - y0);
        if (!img) return false;
        for (int32_t y = y0; y < y1; ++y) {
            uint32_t* row = image_row(img, y - y0);
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t raw = src.pixels.row(y)[x];
                row[x - x0] = (raw & 0xFFFFFF) == key ? 0 : opaque | fetch(src, x, y);
            }
        }
        bool ok = page_paint(dst, img, x0, y0, d, s, false, 1.0);
        cairo_surface_destroy(img);
        return ok;
    }
    Target t = target_of(dst, d);
    if (t.empty) return true;
    Sampler sm;
    SourceCopy copy;
    if (!sampler_build(sm, t, d, &src, s, Sampling::nearest) || !source_detach(sm, dst.pixels, copy)) return false;
    bool mono = dc_monochrome(dst);
    for_each_pixel(dst, t, [&](uint32_t* row, int32_t x, int32_t y) {
        uint32_t xb = sm.xm.begin(x), yb = sm.ym.begin(y);
        if (xb == sm.xm.end(x) || yb == sm.ym.end(y)) return;
        int32_t sx = sm.xm.index[xb], sy = sm.ym.index[yb];
        // The key is the source's own colour, before any conversion.
        if ((sm.src->pixels.row(sy)[sx] & 0xFFFFFF) == key) return;
        uint32_t v = opaque | fetch(*sm.src, sx, sy);
        row[x] = mono ? mono_nearest(v) : v;
    });
    return true;
}

namespace {

inline uint32_t mul255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

inline uint32_t blend_pixel(uint32_t s, uint32_t d, const PfBlendFunction& bf) {
    uint32_t sca = bf.source_constant_alpha, r = 0;
    if (!(bf.alpha_format & PF_AC_SRC_ALPHA)) {
        for (int c = 0; c < 32; c += 8) {
            uint32_t sc = (s >> c) & 0xFF, dc = (d >> c) & 0xFF;
            r |= ((sc * sca + dc * (255 - sca) + 127) / 255) << c;
        }
        return r;
    }
    uint32_t sa = mul255(s >> 24, sca);
    if (sa == 0 && (s & 0xFFFFFF) == 0) return d;  // transparent: nothing to add
    if (sa == 255 && sca == 255) return s;         // opaque: the source
    for (int c = 0; c < 32; c += 8) {
        uint32_t sc = c == 24 ? sa : mul255((s >> c) & 0xFF, sca), dc = (d >> c) & 0xFF;
        r |= std::min<uint32_t>(sc + mul255(dc, 255 - sa), 255) << c;
    }
    return r;
}

}  // namespace

bool alpha_run(Dc& dst, const Corners& d, const Pixels& src, const Corners& s, const PfBlendFunction& blend,
               Sampling sampling) {
    RasterSource rs;
    rs.pixels = src;
    if (dst.pixels.empty()) {
        int32_t x0, y0, x1, y1;
        if (!source_box(s, src.width, src.height, x0, y0, x1, y1) || d.x0 == d.x1 || d.y0 == d.y1) return true;
        cairo_surface_t* img = image_make(x1 - x0, y1 - y0);
        if (!img) return false;
        bool per_pixel = blend.alpha_format & PF_AC_SRC_ALPHA;
        for (int32_t y = y0; y < y1; ++y) {
            uint32_t* row = image_row(img, y - y0);
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t v = src.row(y)[x];
                if (!per_pixel) {
                    row[x - x0] = opaque | v;
                    continue;
                }
                // Cairo's ARGB32 is premultiplied too; a channel above its
                // alpha is not, and is held to it.
                uint32_t a = v >> 24, out = a << 24;
                for (int c = 0; c < 24; c += 8) out |= std::min<uint32_t>((v >> c) & 0xFF, a) << c;
                row[x - x0] = out;
            }
        }
        bool ok = page_paint(dst, img, x0, y0, d, s, sampling == Sampling::average, blend.source_constant_alpha / 255.0);
        cairo_surface_destroy(img);
        return ok;
    }
    Target t = target_of(dst, d);
    if (t.empty) return true;
    Sampler sm;
    SourceCopy copy;
    if (!sampler_build(sm, t, d, &rs, s, sampling) || !source_detach(sm, dst.pixels, copy)) return false;
    bool mono = dc_monochrome(dst);
    for_each_pixel(dst, t, [&](uint32_t* row, int32_t x, int32_t y) {
        uint32_t sv = 0;
        if (!sm.sample(x, y, sv)) return;
        uint32_t r = blend_pixel(sv, row[x], blend);
        row[x] = mono ? mono_nearest(r) : r;
    });
    return true;
}

}  // namespace gdi
}  // namespace kx
