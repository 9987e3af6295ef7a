// Text output: TextOut and ExtTextOut over Cairo, with GDI's alignment,
// background, clipping and explicit advances.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/pf_gdi_font_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx {

using namespace kx::gdi;

namespace {

// Fonts beyond this many pixels to the em are drawn as filled outlines:
// Cairo would otherwise keep a mask of that size per glyph.
constexpr int32_t kLargestMaskedPpem = 256;

// The baseline's frame in device pixels: u runs along the text, v across it
// toward the glyphs' feet.
struct Frame {
    double ox = 0, oy = 0;      // where u = v = 0
    double ux = 1, uy = 0;      // along the text
    double vx = 0, vy = 1;      // toward the feet
    // Example with the text turned to run straight up: u is (0, -1) and v is (1, 0), so the point
    // u = 10, v = 3 lands at ox + 3, oy - 10, ten pixels up and three to the right.
    double x(double u, double v) const { return ox + u * ux + v * vx; }
    double y(double u, double v) const { return oy + u * uy + v * vy; }
};

// Maps the four corners one by one because a turned frame makes the rectangle a slanted
// quadrilateral, which cairo_rectangle could not give under the identity matrix. It only adds a
// closed subpath; the caller fills, so several bands can share one fill.
void frame_rect_path(cairo_t* cr, const Frame& f, double u0, double v0, double u1, double v1) {
    cairo_move_to(cr, f.x(u0, v0), f.y(u0, v0));
    cairo_line_to(cr, f.x(u1, v0), f.y(u1, v0));
    cairo_line_to(cr, f.x(u1, v1), f.y(u1, v1));
    cairo_line_to(cr, f.x(u0, v1), f.y(u0, v1));
    cairo_close_path(cr);
}

// Expects r in device pixels and an identity matrix on cr. Empty or inverted rectangles paint
// nothing. The SOURCE operator replaces what was there instead of blending, and save and restore
// keep these settings away from the glyphs drawn later.
void rect_fill(cairo_t* cr, const PfRect& r, COLORREF color) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_color(cr, color_solid(color));
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Calls fn for each stretch of glyphs drawn by one face, in order.
template <class Fn>
void glyph_groups(const ShapedText& shaped, std::vector<cairo_glyph_t>& glyphs, Fn fn) {
    // The loop runs one step past the last glyph so that i == size closes the final stretch. With
    // faces A, A, B it calls fn(A, 2 glyphs) at i = 2 and fn(B, 1 glyph) at i = 3; with no glyphs
    // it makes no call. It relies on glyphs being parallel to shaped.glyphs.
    size_t begin = 0;
    for (size_t i = 1; i <= glyphs.size(); ++i) {
        if (i < glyphs.size() && shaped.glyphs[i].font == shaped.glyphs[begin].font) continue;
        fn(*shaped.glyphs[begin].font, glyphs.data() + begin, static_cast<int>(i - begin));
        begin = i;
    }
}

// Whether every pixel the glyphs and the text's bands mark lies inside box,
// so that clipping to it could change nothing. A clip left out keeps a
// printed page's runs in one text object instead of a saved and clipped
// state each.
bool ink_within(const ShapedText& shaped, std::vector<cairo_glyph_t>& glyphs, const Frame& frame,
                const PfRect& box, bool bands, int32_t width, const FontInstance& instance) {
    // Only for a level baseline can four plain limits describe the ink. A slanted or upright run
    // answers false, and the caller then simply clips.
    if (frame.uy != 0 || frame.vx != 0) return false;
    double left = 0, right = 0, top = 0, bottom = 0;
    // Also tells at the end whether anything was taken: text that marks no pixel lies within any
    // box, so the answer is then true.
    bool first = true;
    auto take = [&](double l, double t, double r, double b) {
        if (first) {
            left = l, top = t, right = r, bottom = b;
            first = false;
            return;
        }
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, r), bottom = std::max(bottom, b);
    };
    // The width can be negative when the caller's advances are, so the two ends are put in order.
    // Downward the band reaches the lower of the descent and the underline's far edge, since an
    // underline may hang below the background.
    if (bands) {
        double x0 = frame.x(0, 0), x1 = frame.x(width, 0);
        take(std::min(x0, x1), frame.y(0, -instance.ascent), std::max(x0, x1),
             frame.y(0, std::max(instance.descent, instance.underline_offset + instance.underline_size)));
    }
    bool ok = true;
    glyph_groups(shaped, glyphs, [&](FontInstance& font, cairo_glyph_t* run, int n) {
        if (!ok) return;
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(font.scaled, run, n, &e);
        // A scaled font stays in its error state once it fails, and the extents then mean nothing.
        // Answering false makes the caller clip, which costs a little output but leaves the
        // picture right.
        if (cairo_scaled_font_status(font.scaled) != CAIRO_STATUS_SUCCESS) {
            ok = false;
            return;
        }
        // The bearings are counted from the run's first glyph.
        const double x = run[0].x + e.x_bearing, y = run[0].y + e.y_bearing;
        // Blank glyphs such as spaces have empty extents and mark nothing; taking them would
        // stretch the box for no ink.
        if (e.width > 0 && e.height > 0) take(x, y, x + e.width, y + e.height);
    });
    if (!ok) return false;
    if (first) return true;
    // A glyph's mask covers the pixels its outlines touch; a pixel more
    // across the text leaves room for filtered subpixel masks.
    return std::floor(left) >= box.left + 1 && std::floor(top) >= box.top && std::ceil(right) <= box.right - 1 &&
           std::ceil(bottom) <= box.bottom;
}

// The common body of the four public calls. It shapes the text, turns advances into glyph
// positions along a Frame, then either records outlines into the open path or paints, and at last
// moves the current position if asked. Each false return comes before anything is drawn. A count
// of zero is valid and still fills the opaque rectangle.
bool text_output(HDC handle, int32_t x, int32_t y, uint32_t options, const PfRect* rect, const char16_t* text,
                 uint32_t count, const int32_t* dx) {
    Dc* dc = dc_get(handle);
    if (dc == nullptr) return false;
    if (count > 0 && text == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (count > 0x7FFFFFFFu) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Both options speak of the rectangle. Clearing them here is what allows box further down to
    // stay unset when rect is null.
    if (rect == nullptr) options &= ~(PF_ETO_OPAQUE | PF_ETO_CLIPPED);
    // While a path is open the text goes to the recorder, so no drawing context is fetched and a
    // context without one is no error.
    bool to_path = dc->path_open && dc->path_recorder != nullptr;
    cairo_t* cr = to_path ? nullptr : dc_context(*dc);
    if (!to_path && cr == nullptr) {
        // An information context measures but has nothing to draw on.
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    Font* font = dc_font(*dc);
    if (font == nullptr) return false;
    FontInstance* instance = font_instance(*font, *dc);
    if (instance == nullptr) return false;

    const DcState& state = dc->state;
    // With TA_UPDATECP the x and y arguments are ignored and the current position is the reference
    // point.
    bool update_cp = (state.text_align & PF_TA_UPDATECP) != 0;
    PfPoint reference = update_cp ? state.position : PfPoint{x, y};
    double rx = reference.x, ry = reference.y;
    // From here on everything is in device pixels. The reference is rounded first so that
    // alignment offsets are added to a whole pixel.
    lp_to_dp(*dc, rx, ry);
    rx = round_half_away(rx);
    ry = round_half_away(ry);

    // Scratch kept between calls: a printed page draws many short runs.
    thread_local ShapedText shaped;
    // These keep their contents from the last call on the thread, so each is reset before use:
    // rises by assign, starts by clear, and glyphs by a resize after which index, x and y of every
    // element are written.
    thread_local std::vector<int32_t> rises;
    thread_local std::vector<uint32_t> starts;
    thread_local std::vector<cairo_glyph_t> glyphs;
    bool rtl_reading = (options & PF_ETO_RTLREADING) != 0 || (dc->state.text_align & PF_TA_RTLREADING) != 0;
    text_shape(*instance, text, count, rtl_reading, shaped);
    std::vector<int32_t>& advances = shaped.advances;
    rises.assign(count, 0);  // ETO_PDY: device offsets across the text
    if (dx != nullptr) {
        bool pdy = (options & PF_ETO_PDY) != 0;
        // The sign of the horizontal factor is dropped, so a mirrored axis does not turn the
        // advances round; the vertical factor keeps its sign.
        double fx = std::fabs(x_factor(*dc)), fy = y_factor(*dc);
        int64_t sum_x = 0, sum_y = 0;
        int32_t previous = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Whole positions are rounded, not each step, so that scaled
            // advances do not drift.
            sum_x += pdy ? dx[2 * i] : dx[i];
            // Example: three advances of 3 at a factor of 1.4 reach 4.2, 8.4 and 12.6, rounded to
            // 4, 8 and 13, which gives advances of 4, 4 and 5. Rounding each step alone would give
            // 4, 4, 4 and end a pixel short.
            int32_t position = round_half_away(double(sum_x) * fx);
            advances[i] = position - previous;
            previous = position;
            if (pdy) {
                // The second value moves the following characters up the
                // font's vertical direction.
                rises[i] = round_half_away(double(sum_y) * fy);
                // Added only after rises[i] is stored, so a pair's second value first shows at the
                // next character: with pairs (10, 2) and (10, 0) the first character stays on the
                // baseline and the second rises by 2 units.
                sum_y += dx[2 * i + 1];
            }
        }
    } else {
        // Spacing is applied only to the shaped advances; a caller's own dx values stand as given.
        text_spacing_apply(*dc, text, count, advances);
    }
    // Summed in 64 bits because many large advances can pass the 32-bit range. The clamp to half
    // that range keeps -width and the later sums with small offsets representable.
    int64_t width64 = 0;
    for (int32_t a : advances) width64 += a;
    auto width = static_cast<int32_t>(std::clamp<int64_t>(width64, INT32_MIN / 2, INT32_MAX / 2));

    // Escapement counts tenths of a degree, so 900 becomes a quarter turn. Device y grows
    // downward, hence the minus on uy: a positive angle turns the text anticlockwise.
    double angle = instance->escapement * M_PI / 1800.0;
    Frame frame;
    frame.ux = std::cos(angle);
    frame.uy = -std::sin(angle);
    frame.vx = std::sin(angle);
    frame.vy = std::cos(angle);
    // The cosine of a quarter turn comes out as a tiny number, not 0. Rounding matters for sharp
    // edges and because ink_within compares uy and vx with exactly 0.
    if (instance->escapement % 900 == 0) {
        // Keep right angles exact.
        frame.ux = round_half_away(frame.ux);
        frame.uy = round_half_away(frame.uy);
        frame.vx = round_half_away(frame.vx);
        frame.vy = round_half_away(frame.vy);
    }
    uint32_t align = state.text_align;
    double u0 = 0;
    // The whole mask is compared, and centre comes first, because in GDI TA_CENTER contains the
    // bit of TA_RIGHT; the other order would take centred text for right-aligned. A width of 101
    // gives an offset of -50, as the division is in integers.
    if ((align & PF_TA_CENTER) == PF_TA_CENTER) u0 = -(width / 2);
    else if ((align & PF_TA_RIGHT) != 0) u0 = -width;
    double v0 = 0;
    // The same mask order as above, since TA_BASELINE contains the bit of TA_BOTTOM. v0 is the way
    // from the reference to the baseline: for top alignment with an ascent of 12 the baseline lies
    // 12 pixels toward the feet.
    if ((align & PF_TA_BASELINE) == PF_TA_BASELINE) v0 = 0;
    else if ((align & PF_TA_BOTTOM) != 0) v0 = -instance->descent;
    else v0 = instance->ascent;
    frame.ox = rx + u0 * frame.ux + v0 * frame.vx;
    frame.oy = ry + u0 * frame.uy + v0 * frame.vy;
    // The origin is put on a whole pixel even for slanted text, so bands and glyphs start from the
    // same point.
    frame.ox = round_half_away(frame.ox);
    frame.oy = round_half_away(frame.oy);

    // Glyph positions: clusters in visual order, each as wide as the
    // advances of its units.
    starts.clear();
    // Collects the distinct cluster starts in text order, although right-to-left glyphs arrive in
    // visual order. cluster_width needs them sorted for its binary search.
    for (const ShapedGlyph& g : shaped.glyphs) starts.push_back(g.cluster);
    if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // A cluster reaches from its first unit to the next start, or to the end of the text. With
    // starts 0, 2, 3 and a count of 5, cluster 0 covers units 0 and 1, and cluster 3 covers units
    // 3 and 4.
    auto cluster_width = [&](uint32_t cluster) {
        auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
        uint32_t end = next == starts.end() ? count : *next;
        int64_t w = 0;
        for (uint32_t i = cluster; i < end; ++i) w += advances[i];
        return w;
    };
    glyphs.resize(shaped.glyphs.size());
    // pen is the sum of the clusters already passed, within the offset inside the current one.
    // Clusters advance by the per-unit advances, which may be the caller's, while glyphs inside a
    // cluster keep the shaper's own x_advance, so an accent stays on its letter.
    int64_t pen = 0, within = 0;
    for (size_t i = 0; i < shaped.glyphs.size(); ++i) {
        const ShapedGlyph& g = shaped.glyphs[i];
        if (i > 0) {
            if (g.cluster != shaped.glyphs[i - 1].cluster) {
                pen += cluster_width(shaped.glyphs[i - 1].cluster);
                within = 0;
            } else {
                within += shaped.glyphs[i - 1].x_advance;
            }
        }
        double u = double(pen + within + g.x_offset);
        // Both offsets count upward and v counts downward, hence the two minus signs.
        double v = double(-g.y_offset - rises[g.cluster]);
        glyphs[i].index = g.glyph;
        glyphs[i].x = frame.x(u, v);
        glyphs[i].y = frame.y(u, v);
    }

    const Font& f = *font;
    bool underline = f.logfont_w.underline != 0, strike = f.logfont_w.strike_out != 0;
    if (to_path) {
        cairo_t* recorder = dc->path_recorder;
        // Cairo's save and restore leave the path alone, and its points are held in device space,
        // so the matrix can be set to identity for these device coordinates and restored without
        // losing what is recorded. The rectangle and the background are not part of the path.
        cairo_save(recorder);
        cairo_identity_matrix(recorder);
        glyph_groups(shaped, glyphs, [&](FontInstance& font, cairo_glyph_t* first, int n) {
            cairo_set_scaled_font(recorder, font.scaled);
            cairo_glyph_path(recorder, first, n);
        });
        if (underline)
            frame_rect_path(recorder, frame, 0, instance->underline_offset, width,
                            instance->underline_offset + instance->underline_size);
        if (strike)
            frame_rect_path(recorder, frame, 0, -instance->strikeout_offset, width,
                            -instance->strikeout_offset + instance->strikeout_size);
        cairo_restore(recorder);
    } else {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        PfRect box;
        // Filled only when rect is given; the options that read it were cleared otherwise.
        if (rect != nullptr) box = rect_to_device(*dc, *rect);
        // Done before the clip and outside the count test, so a call with no text can serve to
        // paint a rectangle.
        if ((options & PF_ETO_OPAQUE) != 0) rect_fill(cr, box, state.bk_color);
        if ((options & PF_ETO_CLIPPED) != 0 && count > 0 &&
            !ink_within(shaped, glyphs, frame, box, state.bk_mode == PF_OPAQUE || underline || strike, width,
                        *instance)) {
            cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
            cairo_clip(cr);
        }
        if (count > 0) {
            // This is the band behind the characters, ascent to descent over the text's width,
            // apart from the opaque rectangle. It goes through the frame so that it turns with the
            // text. The inner save and restore give the glyphs back their own operator and
            // antialiasing.
            if (state.bk_mode == PF_OPAQUE) {
                cairo_save(cr);
                cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_color(cr, color_solid(state.bk_color));
                frame_rect_path(cr, frame, 0, -instance->ascent, width, instance->descent);
                cairo_fill(cr);
                cairo_restore(cr);
            }
            cairo_color(cr, color_solid(state.text_color));
            // Decided once from the main instance, so fallback faces in the same run are drawn the
            // same way as their neighbours.
            bool outlines = instance->ppem_x > kLargestMaskedPpem || instance->ppem_y > kLargestMaskedPpem;
            glyph_groups(shaped, glyphs, [&](FontInstance& font, cairo_glyph_t* first, int n) {
                cairo_set_scaled_font(cr, font.scaled);
                if (outlines) {
                    cairo_glyph_path(cr, first, n);
                    cairo_set_antialias(cr, instance->antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
                    cairo_fill(cr);
                } else {
                    cairo_show_glyphs(cr, first, n);
                }
            });
            // Both lines go into one path and one fill. The underline lies at positive v, below
            // the baseline, and the strikeout at negative v, above it.
            if (underline || strike) {
                cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                if (underline)
                    frame_rect_path(cr, frame, 0, instance->underline_offset, width,
                                    instance->underline_offset + instance->underline_size);
                if (strike)
                    frame_rect_path(cr, frame, 0, -instance->strikeout_offset, width,
                                    -instance->strikeout_offset + instance->strikeout_size);
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
    }

    if (update_cp) {
        // The current position moves past the text, or back before it for
        // right-aligned text; centred text leaves it where it was.
        double along = 0;
        if ((align & PF_TA_CENTER) == PF_TA_CENTER) along = 0;
        else if ((align & PF_TA_RIGHT) != 0) along = -width;
        else along = width;
        // Starts from the reference point, not from the baseline origin, so vertical alignment
        // does not shift the next text. Slanted text moves the position along its own slope.
        double px = rx + along * frame.ux, py = ry + along * frame.uy;
        dp_to_lp(*dc, px, py);
        dc->state.position = PfPoint{round_half_away(px), round_half_away(py)};
    }
    return true;
}

}  // namespace

bool pf_ext_text_out_w(HDC dc, int32_t x, int32_t y, uint32_t options, const PfRect* rect, const char16_t* text,
                       uint32_t count, const int32_t* dx) {
    return text_output(dc, x, y, options, rect, text, count, dx);
}

bool pf_ext_text_out_a(HDC dc, int32_t x, int32_t y, uint32_t options, const PfRect* rect, const char* text,
                       uint32_t count, const int32_t* dx) {
    // The handle and arguments are checked here as well as in text_output because font_decode
    // reads the bytes before text_output is reached. The DC's font is needed first, as the
    // decoding depends on it.
    Dc* d = dc_get(dc);
    if (d == nullptr) return false;
    if ((count > 0 && text == nullptr) || count > 0x7FFFFFFFu) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    Font* font = dc_font(*d);
    if (font == nullptr) return false;
    std::u16string wide = font_decode(*font, text, count);
    return text_output(dc, x, y, options, rect, wide.data(), count, dx);
}

bool pf_text_out_w(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count) {
    // A negative count is refused before the cast to unsigned; no value here stands for "up to the
    // terminator".
    if (count < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return text_output(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

bool pf_text_out_a(HDC dc, int32_t x, int32_t y, const char* text, int32_t count) {
    // Refused here because the call below takes an unsigned count.
    if (count < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return pf_ext_text_out_a(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

}  // namespace kx
