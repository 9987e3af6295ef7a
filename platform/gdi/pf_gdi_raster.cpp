// How shapes become pixels: pens and brushes resolved for drawing, the
// masks that collect a shape's pixels, the one-pixel line tracer, and the
// painting of a mask through the DC's clip with a raster operation.
//
// A shape on a raster target is drawn in two steps. Its inside and its pen
// are first rendered as coverage masks (Cairo without antialiasing for
// fills and wide pens, our own tracer for one-pixel pens, whose pixels
// GDI fixes exactly); each mask is then painted in its colour. R2_COPYPEN
// paints through Cairo; the other raster operations combine the colour
// with each destination pixel here.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gdi/pf_gdi_draw_internal.h"
#include "platform/gdi/pf_gdi_image_internal.h"

namespace kx::gdi {

namespace {

// Cairo samples a pixel at its centre. GDI counts a point that lies on a
// shape's left or top edge as inside and one on its right or bottom edge
// as outside; moving the shape by a hair up and left gives that rule
// without ties. Cairo keeps coordinates to 1/256 pixel.
constexpr double hair = 1.0 / 256;

// Cairo's fixed-point coordinates end near 8 million pixels.
constexpr double coordinate_limit = 4.0e6;

// C++'s % takes the sign of the dividend, so the negative remainder is lifted by m: pmod(-3, 8) is
// 5. A tile therefore repeats without a seam left of and above its origin. The 64-bit argument
// lets callers subtract an origin from a far coordinate without overflow.
int32_t pmod(int64_t a, int32_t m) {
    int64_t r = a % m;
    return int32_t(r < 0 ? r + m : r);
}

// Ceiling of a / b for b > 0.
int64_t ceil_div(int64_t a, int64_t b) {
    // Division truncates toward zero, which already is the ceiling for a negative quotient: -12 /
    // 8 gives -(12 / 8) = -1, the ceiling of -1.5.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// A point past the limit is moved, not dropped, so an edge to a very far point keeps its place in
// the path but changes its slope.
double clamp_coordinate(double v) {
    return std::clamp(v, -coordinate_limit, coordinate_limit);
}

// Half the 32-bit range on each side leaves room for arithmetic on the result: the widest possible
// right - left is 1073741823 + 1073741824 = 2147483647, which still fits an int32_t.
int32_t clamp_int(double v) {
    return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min() / 2),
                              double(std::numeric_limits<int32_t>::max() / 2)));
}

// Dash lengths of the styled pens: a cosmetic pen's in pixels, a
// geometric pen's in multiples of its width, as Windows draws them.
struct DashTable {
    uint32_t style;
    // Entries alternate between on and off, starting with on; both arrays use only their first
    // `count` entries.
    double cosmetic[6];
    double geometric[6];
    int count;
};
constexpr DashTable dash_tables[] = {
    {PF_PS_DASH, {18, 6}, {3, 1}, 2},
    {PF_PS_DOT, {3, 3}, {1, 1}, 2},
    {PF_PS_DASHDOT, {9, 6, 3, 6}, {3, 1, 1, 1}, 4},
    {PF_PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}, {3, 1, 1, 1, 1, 1}, 6},
};

// Styles without a fixed pattern, such as solid, user and alternate, give null, and pen_draw_of
// handles those itself.
const DashTable* dash_table(uint32_t style) {
    for (const DashTable& t : dash_tables)
        if (t.style == style) return &t;
    return nullptr;
}

// Whether position `pos` (pixels from the figure's start) falls on a dash
// of the pattern.
bool dash_on(const std::vector<double>& dashes, double total, int64_t pos) {
    // `total` must be the sum of `dashes` and above zero. With {9, 6, 3, 6} and pos 40, fmod by 24
    // leaves 16; taking off 9 and then 6 leaves 1, which is below 3 at index 2. An even index is a
    // dash, so the pixel is on.
    double p = std::fmod(double(pos), total);
    for (size_t i = 0; i < dashes.size(); ++i) {
        if (p < dashes[i]) return i % 2 == 0;
        p -= dashes[i];
    }
    // Reached when there are no lengths, or when rounding in the subtractions leaves p at or past
    // the last one.
    return false;
}

// Calls plot(x, y) for each pixel of the one-pixel line from (x0, y0) up to,
// not including, (x1, y1), with its step number from the start, over the
// steps whose major coordinate lies in [lo, hi) of `box`. Halfway steps
// go to the smaller minor coordinate, so a line drawn either way takes the
// same pixels.
template <class Plot>
void trace_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const PfRect& box, Plot&& plot) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = x_major ? std::llabs(dx) : std::llabs(dy);
    // A line of no length plots nothing, and the divisions by 2 * n below rely on this return.
    // trace_thin gives closed figures of one pixel their own treatment.
    if (n == 0) return;
    const int64_t major0 = x_major ? x0 : y0;
    const int64_t minor0 = x_major ? y0 : x0;
    const int64_t step = (x_major ? dx : dy) > 0 ? 1 : -1;
    const int64_t d = x_major ? dy : dx;
    const int64_t lo = x_major ? box.left : box.top;
    const int64_t hi = x_major ? box.right : box.bottom;
    // Steps i in [0, n) whose major coordinate major0 + i * step is in [lo, hi).
    int64_t first = 0, last = n;  // [first, last)
    if (step > 0) {
        // The range of steps is solved for instead of walked, so a line with far ends costs only
        // the steps inside the box. The step number still counts from the true start, which keeps
        // the slope and the dash position independent of the clipping.
        first = std::max(first, lo - major0);
        last = std::min(last, hi - major0);
    } else {
        // Going down, major0 - i < hi means i >= major0 - hi + 1, and major0 - i >= lo means i <
        // major0 - lo + 1. From 10 with [0, 8) the steps start at 3 (coordinate 7) and end before
        // 11 (coordinate 0 is the last), unless n stops them sooner.
        first = std::max(first, major0 - hi + 1);
        last = std::min(last, major0 - lo + 1);
    }
    for (int64_t i = first; i < last; ++i) {
        const int64_t major = major0 + i * step;
        // This is the ceiling of i * d / n - 1/2, which rounds to nearest with halves going down.
        // From (0, 0) to (4, 2) the minor values are 0, 0, 1, 1; step 1 is the tie at 0.5. Drawn
        // back from (4, 2), x = 3, 2, 1 gives 1, 1, 0, the same pixels.
        const int64_t minor = minor0 + ceil_div(2 * i * d - n, 2 * n);
        if (x_major)
            plot(major, minor, i);
        else
            plot(minor, major, i);
    }
}

// Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2.
int64_t round_pixel(double v) { return int64_t(std::floor(v + 0.5)); }

}  // namespace

// --- The DC's pen and brush ---

const Pen* dc_pen(const Dc& dc) {
    // Both kinds of pen are read through the one Pen type; pen_draw_of tells them apart by its
    // `extended` flag and takes a null result as no pen.
    return static_cast<const Pen*>(handle_get_held(dc.state.pen, kind_bit(PF_OBJ_PEN) | kind_bit(PF_OBJ_EXTPEN)));
}

const Brush* dc_brush(const Dc& dc) {
    return static_cast<const Brush*>(handle_get_held(dc.state.brush, kind_bit(PF_OBJ_BRUSH)));
}

bool dc_monochrome(const Dc& dc) {
    // Only a memory DC is judged by its selected bitmap; other kinds count as coloured whatever
    // their state holds.
    if (dc.dc_kind != DcKind::memory) return false;
    const auto* b = static_cast<const Bitmap*>(handle_get_held(dc.state.bitmap, kind_bit(PF_OBJ_BITMAP)));
    return b && b->bits_pixel == 1;
}

// --- Paints ---

bool Paint::at(int32_t x, int32_t y, uint32_t& pixel) const {
    // The colour is chosen first and reduced to the nearest monochrome one afterwards, so hatch
    // and pattern colours are reduced as well as solid ones. On false `pixel` is left unset and
    // the destination must stay as it is.
    if (!colour_at(x, y, pixel)) return false;
    if (monochrome) pixel = mono_nearest(pixel) & 0xFFFFFF;
    return true;
}

bool Paint::colour_at(int32_t x, int32_t y, uint32_t& pixel) const {
    switch (kind) {
        case Kind::none:
            return false;
        case Kind::solid:
            pixel = color;
            return true;
        case Kind::hatch: {
            // Both indexes wrap every 8 pixels from the brush origin, and the highest bit is the
            // leftmost pixel. With origin.x = 3, x = 1 gives pmod(-2, 8) = 6 and tests 0x80 >> 6 =
            // 0x02.
            const uint8_t bits = hatch_bits(hatch, pmod(int64_t(y) - origin.y, 8));
            if (bits & (0x80u >> pmod(int64_t(x) - origin.x, 8))) {
                pixel = color;
                return true;
            }
            // In transparent mode the space between hatch lines has no colour at all, which
            // callers must keep apart from painting it in the background colour.
            if (!opaque) return false;
            pixel = background;
            return true;
        }
        case Kind::pattern: {
            const int32_t w = brush->pattern_width, h = brush->pattern_height;
            // There is no bounds check here: paint_of_brush makes a pattern paint only when both
            // sizes are positive and the pixel array holds at least width * height entries.
            const uint32_t p = brush->pattern[size_t(pmod(int64_t(y) - origin.y, h)) * size_t(w) +
                                              size_t(pmod(int64_t(x) - origin.x, w))];
            // A monochrome pattern stores only which of two colours applies; the colours
            // themselves come from the DC when the paint is made, so the same brush can look
            // different on two DCs.
            if (brush->pattern_mono)
                pixel = (p & 0xFFFFFF) ? pattern_set : pattern_clear;
            else
                pixel = p & 0xFFFFFF;
            return true;
        }
    }
    return false;
}

Paint paint_solid(COLORREF color) {
    Paint p;
    p.kind = Paint::Kind::solid;
    p.color = pixel_of(color_solid(color));
    return p;
}

Paint paint_of_brush(const Dc& dc, const Brush* brush) {
    Paint p;
    // Without a brush the default paint goes back, and the painting functions skip a paint of
    // Kind::none.
    if (!brush) return p;
    p.origin = brush_origin(dc);
    switch (brush->style) {
        case PF_BS_SOLID:
            p.kind = Paint::Kind::solid;
            p.color = pixel_of(color_solid(brush->color));
            break;
        case PF_BS_HATCHED:
            p.kind = Paint::Kind::hatch;
            p.color = pixel_of(color_solid(brush->color));
            p.hatch = brush->hatch;
            p.background = pixel_of(color_solid(dc.state.bk_color));
            p.opaque = dc.state.bk_mode == PF_OPAQUE;
            break;
        case PF_BS_PATTERN:
        case PF_BS_DIBPATTERN:
        case PF_BS_DIBPATTERNPT:
            // Breaking out leaves the paint without a kind, so a malformed pattern draws nothing,
            // and colour_at neither divides by zero nor reads past the array.
            if (brush->pattern_width <= 0 || brush->pattern_height <= 0 ||
                brush->pattern.size() < size_t(brush->pattern_width) * size_t(brush->pattern_height))
                break;
            p.kind = Paint::Kind::pattern;
            // The paint points at the brush and does not copy its pixels, so the brush has to
            // outlive the paint.
            p.brush = brush;
            // Nonzero pattern pixels take the background colour and zero ones the text colour,
            // which is how GDI colours a monochrome pattern brush.
            p.pattern_set = pixel_of(color_solid(dc.state.bk_color));
            p.pattern_clear = pixel_of(color_solid(dc.state.text_color));
            break;
        default:  // BS_NULL
            break;
    }
    return p;
}

// The caller owns the returned pattern and must destroy it. Null means there is nothing to paint
// or the tile could not be made, and callers then skip the drawing.
cairo_pattern_t* paint_pattern(const Paint& paint) {
    auto rgb = [](uint32_t pixel, double& r, double& g, double& b) {
        r = ((pixel >> 16) & 0xFF) / 255.0;
        g = ((pixel >> 8) & 0xFF) / 255.0;
        b = (pixel & 0xFF) / 255.0;
    };
    if (paint.kind == Paint::Kind::none) return nullptr;
    if (paint.kind == Paint::Kind::solid) {
        double r, g, b;
        uint32_t pixel = 0;
        // A solid colour is the same everywhere, so any position serves; going through at() rather
        // than reading `color` applies the monochrome reduction.
        paint.at(0, 0, pixel);
        rgb(pixel, r, g, b);
        return cairo_pattern_create_rgb(r, g, b);
    }
    const int32_t w = paint.kind == Paint::Kind::hatch ? 8 : paint.brush->pattern_width;
    const int32_t h = paint.kind == Paint::Kind::hatch ? 8 : paint.brush->pattern_height;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return nullptr;
    }
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty after they
    // are written.
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // The tile holds the pattern as it lies from the brush origin.
    Paint at_origin = paint;
    // The pattern matrix below applies the origin. Leaving it in the copy as well would shift the
    // tile twice.
    at_origin.origin = PfPoint{};
    for (int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + intptr_t(y) * stride);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t pixel;
            // A pixel without colour becomes fully transparent, so the OVER operator keeps the
            // destination there. Alpha is either 0 or 255, so the premultiplied format needs no
            // scaling of the colour.
            row[x] = at_origin.at(x, y, pixel) ? (0xFF000000u | pixel) : 0;
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference to the tile, so ours can go now.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Nearest sampling keeps neighbouring tile pixels from blending at the edges.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps drawing coordinates to tile coordinates, hence the minus signs: with
    // the origin at 3, x = 3 reads tile column 0.
    cairo_matrix_init_translate(&m, -double(paint.origin.x), -double(paint.origin.y));
    cairo_pattern_set_matrix(pattern, &m);
    return pattern;
}

// --- Pens and brushes as drawn ---

PenDraw pen_draw_of(const Dc& dc) {
    PenDraw d;
    const Pen* pen = dc_pen(dc);
    // The early returns rely on a fresh PenDraw having `null` set; it is cleared only once the pen
    // is known to draw something.
    if (!pen) return d;
    const uint32_t style = pen->style & PF_PS_STYLE_MASK;
    const bool geometric = (pen->style & PF_PS_TYPE_MASK) == PF_PS_GEOMETRIC;
    if (style == PF_PS_NULL) return d;
    if (pen->extended && geometric && pen->brush_style == PF_BS_NULL) return d;
    d.null = false;

    int32_t width = 1;
    // CreatePen pens and geometric pens have a logical width that follows the mapping, with 0
    // meaning one pixel. An extended cosmetic pen stays at one pixel whatever its stored width.
    if (!pen->extended || geometric) width = pen->width == 0 ? 1 : length_to_device_x(dc, pen->width);
    // A width that scales down to nothing still draws one pixel. `thin` then sends the pen to
    // trace_thin instead of Cairo's stroker.
    d.width = std::max(1, width);
    d.thin = d.width <= 1;
    d.inside_frame = style == PF_PS_INSIDEFRAME && !d.thin;

    if (pen->extended && geometric && pen->brush_style == PF_BS_HATCHED) {
        d.paint.kind = Paint::Kind::hatch;
        d.paint.color = pixel_of(color_solid(pen->color));
        d.paint.hatch = pen->hatch;
        d.paint.background = pixel_of(color_solid(dc.state.bk_color));
        d.paint.opaque = dc.state.bk_mode == PF_OPAQUE;
        d.paint.origin = brush_origin(dc);
    } else {
        d.paint = paint_solid(pen->color);
    }

    // Only extended geometric pens carry cap and join bits that count here; the others keep the
    // defaults of PenDraw.
    if (pen->extended && geometric) {
        switch (pen->style & PF_PS_ENDCAP_MASK) {
            case PF_PS_ENDCAP_SQUARE: d.cap = CAIRO_LINE_CAP_SQUARE; break;
            case PF_PS_ENDCAP_FLAT: d.cap = CAIRO_LINE_CAP_BUTT; break;
            default: d.cap = CAIRO_LINE_CAP_ROUND; break;
        }
        switch (pen->style & PF_PS_JOIN_MASK) {
            case PF_PS_JOIN_BEVEL: d.join = CAIRO_LINE_JOIN_BEVEL; break;
            case PF_PS_JOIN_MITER: d.join = CAIRO_LINE_JOIN_MITER; break;
            default: d.join = CAIRO_LINE_JOIN_ROUND; break;
        }
    }

    // Dashes. CreatePen's styles dash only a pen of one device pixel; a
    // wider one draws solid, as Windows draws it.
    const DashTable* table = dash_table(style);
    if (pen->extended) {
        if (style == PF_PS_USERSTYLE) {
            // A geometric pen's own lengths are logical units and scale with the mapping. The
            // absolute value matters for a mirrored axis, whose negative factor would give
            // negative dash lengths.
            const double unit = geometric ? std::fabs(x_factor(dc)) : 1.0;
            for (uint32_t len : pen->user_style) d.dashes.push_back(len * unit);
        } else if (style == PF_PS_ALTERNATE) {
            d.dashes = {1, 1};
        } else if (table) {
            for (int i = 0; i < table->count; ++i)
                d.dashes.push_back(geometric ? table->geometric[i] * d.width : table->cosmetic[i]);
        }
    } else if (table && d.thin) {
        d.dashes.assign(table->cosmetic, table->cosmetic + table->count);
    }
    // dash_on tells dash from gap by whether the index is even, so the list must hold a full on
    // and off cycle. {1, 2, 3} becomes {1, 2, 3, 1, 2, 3}: on 1, off 2, on 3, off 1, on 2, off 3.
    if (d.dashes.size() % 2) {  // an odd count repeats to on, off pairs
        const std::vector<double> once = d.dashes;
        d.dashes.insert(d.dashes.end(), once.begin(), once.end());
    }
    double total = 0;
    for (double v : d.dashes) total += v;
    // Lengths that are all zero would mean fmod by zero in dash_on and put the Cairo context into
    // an error state, so such a pen draws solid.
    if (total <= 0) d.dashes.clear();
    // Gaps get a colour of their own only in opaque mode; otherwise the pixels between dashes are
    // left alone.
    d.gaps = !d.dashes.empty() && dc.state.bk_mode == PF_OPAQUE;
    d.gap_color = pixel_of(color_solid(dc.state.bk_color));
    return d;
}

Paint brush_paint_of(const Dc& dc) { return paint_of_brush(dc, dc_brush(dc)); }

cairo_fill_rule_t fill_rule_of(const Dc& dc) {
    // Any mode other than winding counts as alternate.
    return dc.state.poly_fill_mode == PF_WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// The operations work on all 24 colour bits at once. XORPEN with pen 0xFFFFFF over 0x0000FF gives
// 0xFFFF00, and a second pass brings 0x0000FF back.
uint32_t rop2_apply(int32_t rop2, uint32_t pen, uint32_t dest) {
    uint32_t r;
    switch (rop2) {
        case PF_R2_BLACK: r = 0; break;
        case PF_R2_NOTMERGEPEN: r = ~(dest | pen); break;
        case PF_R2_MASKNOTPEN: r = dest & ~pen; break;
        case PF_R2_NOTCOPYPEN: r = ~pen; break;
        case PF_R2_MASKPENNOT: r = pen & ~dest; break;
        case PF_R2_NOT: r = ~dest; break;
        case PF_R2_XORPEN: r = dest ^ pen; break;
        case PF_R2_NOTMASKPEN: r = ~(dest & pen); break;
        case PF_R2_MASKPEN: r = dest & pen; break;
        case PF_R2_NOTXORPEN: r = ~(dest ^ pen); break;
        case PF_R2_NOP: r = dest; break;
        case PF_R2_MERGENOTPEN: r = dest | ~pen; break;
        case PF_R2_MERGEPENNOT: r = pen | ~dest; break;
        case PF_R2_MERGEPEN: r = dest | pen; break;
        case PF_R2_WHITE: r = 0xFFFFFF; break;
        default: r = pen; break;  // R2_COPYPEN
    }
    // The complements set the top byte and a destination pixel brings its alpha along; both are
    // cut off here, and mask_apply puts an opaque alpha back.
    return r & 0xFFFFFF;
}

// --- Masks ---

namespace {

// Masks come and go with every shape; their memory is kept for the next
// one, so that a large mask costs a clearing and no fresh pages. Drawing
// is GUI-thread work: each thread keeps its own few buffers.
constexpr size_t spare_buffers = 4;
constexpr size_t spare_bytes_most = size_t(16) << 20;
thread_local std::vector<std::vector<uint8_t>> t_spare;

std::vector<uint8_t> buffer_take(size_t bytes) {
    std::vector<uint8_t> buffer;
    // The first spare that is large enough is taken, not the closest fit. Filling it with zeros
    // then needs no allocation; with no such spare, the assign allocates and may throw bad_alloc,
    // which the Mask constructor catches.
    for (auto it = t_spare.begin(); it != t_spare.end(); ++it)
        if (it->capacity() >= bytes) {
            buffer = std::move(*it);
            t_spare.erase(it);
            break;
        }
    buffer.assign(bytes, 0);
    return buffer;
}

void buffer_give(std::vector<uint8_t>&& buffer) {
    // Buffers above 16 MiB are freed rather than kept, which bounds what a thread holds on to.
    // When four are held already, the oldest makes room.
    if (buffer.capacity() > spare_bytes_most) return;
    if (t_spare.size() >= spare_buffers) t_spare.erase(t_spare.begin());
    t_spare.push_back(std::move(buffer));
}

}  // namespace

Mask::Mask(const PfRect& b) : box(b) {
    // An empty box is a normal way to ask for no mask: shape_draw does so for a missing brush, pen
    // or gap. On this path and on each failure below the box ends up empty and `data` is not set.
    if (rect_empty(b)) {
        box = PfRect{};
        return;
    }
    const int32_t w = b.right - b.left, h = b.bottom - b.top;
    // Cairo requires its own row alignment for memory it is given, and returns -1 for a width it
    // cannot handle.
    stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    if (stride <= 0) {
        box = PfRect{};
        return;
    }
    try {
        memory = buffer_take(size_t(stride) * size_t(h));
    } catch (const std::bad_alloc&) {
        box = PfRect{};
        return;
    }
    // The surface borrows `memory` without copying, so the buffer must neither move nor be freed
    // while the surface exists.
    surface = cairo_image_surface_create_for_data(memory.data(), CAIRO_FORMAT_A8, w, h, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
        box = PfRect{};
        return;
    }
    data = memory.data();
}

Mask::~Mask() {
    // The surface goes first because it points into the buffer, which may serve another mask as
    // soon as it is handed back.
    if (surface) cairo_surface_destroy(surface);
    if (!memory.empty()) buffer_give(std::move(memory));
}

cairo_t* Mask::context() {
    // The tracer and subtract write the bytes directly, so Cairo is told to look at them afresh.
    // The translation lets callers draw in device coordinates, and without antialiasing each byte
    // comes out as 0 or 255. The caller destroys the context and then calls done() before reading
    // `data`.
    cairo_surface_mark_dirty(surface);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -double(box.left), -double(box.top));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    return cr;
}

void Mask::done() { cairo_surface_flush(surface); }

void Mask::subtract(const Mask& other) {
    if (!valid() || !other.valid()) return;
    // The masks may cover different boxes, so only their overlap is visited and each row is
    // addressed from its own mask's corner. Pixels outside `other` stay as they are.
    const PfRect r = rect_intersect(box, other.box);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* d = at(r.left, y);
        const uint8_t* s = other.data + intptr_t(y - other.box.top) * other.stride + (r.left - other.box.left);
        for (int32_t x = 0; x < r.right - r.left; ++x) d[x] &= uint8_t(s[x] ? 0 : 0xFF);
    }
}

void figures_path(cairo_t* cr, const Figures& figures, double shift) {
    // A whole coordinate names a pixel, and the half moves it to that pixel's centre. With the
    // shift of -hair, a rectangle from 2 to 5 has its edges just below 2.5 and 5.5 and so covers
    // the centres of pixels 2, 3 and 4.
    const double d = 0.5 + shift;
    for (const Figure& f : figures) {
        if (f.points.empty()) continue;
        cairo_move_to(cr, clamp_coordinate(f.points[0].x + d), clamp_coordinate(f.points[0].y + d));
        for (size_t i = 1; i < f.points.size(); ++i)
            cairo_line_to(cr, clamp_coordinate(f.points[i].x + d), clamp_coordinate(f.points[i].y + d));
        // Closing the path gives the last corner a join; an open figure gets caps at both ends.
        if (f.closed) cairo_close_path(cr);
    }
}

PfRect figures_box(const Figures& figures, double margin) { return figures_box(figures, {}, margin); }

PfRect figures_box(const Figures& first, const Figures& second, double margin) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const Figures* figures : {&first, &second})
        for (const Figure& f : *figures)
            for (const DPoint& p : f.points) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
    // With no points at all the start values are still crossed over, which gives the empty box.
    if (x0 > x1) return PfRect{};
    // The box is half-open, so 1 is added to keep the pixel of the largest point: points from 2 to
    // 5 with margin 1 give [1, 7), whose last pixel is 6.
    return PfRect{clamp_int(std::floor(x0 - margin)), clamp_int(std::floor(y0 - margin)),
                  clamp_int(std::ceil(x1 + margin) + 1), clamp_int(std::ceil(y1 + margin) + 1)};
}

void mask_fill(Mask& mask, const Figures& figures, cairo_fill_rule_t rule) {
    if (!mask.valid()) return;
    cairo_t* cr = mask.context();
    cairo_set_fill_rule(cr, rule);
    figures_path(cr, figures, -hair);
    cairo_fill(cr);
    cairo_destroy(cr);
    mask.done();
}

namespace {

// A one-pixel pen along the figures, pixel by pixel. The dash pattern runs
// on from segment to segment of a figure.
void trace_thin(Mask& on, Mask* gap, const Figures& figures, const PenDraw& pen) {
    double total = 0;
    for (double v : pen.dashes) total += v;
    for (const Figure& f : figures) {
        const size_t n = f.points.size();
        if (n == 0) continue;
        int64_t walked = 0;  // pixels of the figure so far, for the dashes
        bool drew = false;
        auto plot = [&](int64_t x, int64_t y, int64_t step) {
            const int64_t pos = walked + step;
            if (pen.dashes.empty() || dash_on(pen.dashes, total, pos)) {
                // trace_line limits only the major coordinate to the box, so the minor one can
                // still fall outside and is checked here.
                if (on.inside(int32_t(x), int32_t(y))) *on.at(int32_t(x), int32_t(y)) = 255;
            } else if (gap && gap->inside(int32_t(x), int32_t(y))) {
                *gap->at(int32_t(x), int32_t(y)) = 255;
            }
        };
        // A closed figure has one segment more, from the last point back to the first. Since each
        // segment leaves out its end, shared corners are plotted once and an open figure's final
        // pixel stays undrawn.
        const size_t segments = f.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const DPoint& a = f.points[i];
            const DPoint& b = f.points[(i + 1) % n];
            const int64_t x0 = round_pixel(a.x), y0 = round_pixel(a.y);
            const int64_t x1 = round_pixel(b.x), y1 = round_pixel(b.y);
            const int64_t len = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
            trace_line(x0, y0, x1, y1, on.box, plot);
            // The full length counts even when part of the segment was clipped away, so the dashes
            // do not shift with the visible area.
            walked += len;
            drew = drew || len > 0;
        }
        // A closed figure that shrank to one pixel still shows it.
        if (f.closed && !drew) plot(round_pixel(f.points[0].x), round_pixel(f.points[0].y), 0);
    }
}

void stroke_wide(Mask& mask, const Figures& figures, const PenDraw& pen, bool dashed) {
    cairo_t* cr = mask.context();
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, pen.cap);
    cairo_set_line_join(cr, pen.join);
    cairo_set_miter_limit(cr, 10.0);  // GDI's default miter limit
    // With `dashed` false the whole line is drawn, which mask_stroke needs as the starting point
    // for the gaps.
    if (dashed && !pen.dashes.empty()) cairo_set_dash(cr, pen.dashes.data(), int(pen.dashes.size()), 0);
    figures_path(cr, figures, -hair);
    cairo_stroke(cr);
    cairo_destroy(cr);
    mask.done();
}

}  // namespace

void mask_stroke(Mask& on, Mask* gap, const Figures& figures, const PenDraw& pen) {
    if (!on.valid() || pen.null) return;
    // If the gap mask could not be made, the dashes are still drawn and only the gaps are lost.
    if (gap && !gap->valid()) gap = nullptr;
    if (pen.thin) {
        trace_thin(on, gap, figures, pen);
        cairo_surface_mark_dirty(on.surface);
        if (gap) cairo_surface_mark_dirty(gap->surface);
        return;
    }
    stroke_wide(on, figures, pen, true);
    // The gaps are the solid stroke minus the dashes. This also gives them the right shape where
    // caps reach into a gap, and no pixel belongs to both masks.
    if (gap && !pen.dashes.empty()) {
        stroke_wide(*gap, figures, pen, false);
        gap->subtract(on);
        cairo_surface_mark_dirty(gap->surface);
    }
}

// --- Painting masks on the DC ---

void mask_apply(Dc& dc, const Mask& mask, const Paint& given, int32_t rop2) {
    if (!mask.valid() || given.kind == Paint::Kind::none || rop2 == PF_R2_NOP || !dc_raster(dc)) return;
    Paint paint = given;
    // Set on a copy made here, so callers need not know whether the DC's bitmap is monochrome.
    paint.monochrome = dc_monochrome(dc);
    if (rop2 == PF_R2_COPYPEN) {
        cairo_t* cr = dc_context(dc);
        if (!cr) return;
        cairo_pattern_t* source = paint_pattern(paint);
        if (!source) return;
        // At a whole-pixel offset Cairo copies the mask without filtering.
        cairo_save(cr);
        // OVER leaves the destination alone where the tile is transparent, such as between the
        // lines of a transparent hatch.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, source);
        cairo_mask_surface(cr, mask.surface, mask.box.left, mask.box.top);
        cairo_restore(cr);
        cairo_pattern_destroy(source);
        return;
    }
    ClipRegion visible = dc_visible(dc);
    // Limiting the clip to the mask's box is what keeps the mask reads below within its buffer.
    pixman_region32_intersect_rect(&visible.r, &visible.r, mask.box.left, mask.box.top,
                                   uint32_t(mask.box.right - mask.box.left), uint32_t(mask.box.bottom - mask.box.top));
    if (visible.empty()) return;
    // The pixels are read and written without Cairo, so its pending drawing must land first, and
    // it must learn of the changes afterwards.
    if (dc.target) cairo_surface_flush(dc.target);
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&visible.r, &count);
    for (int b = 0; b < count; ++b) {
        for (int32_t y = boxes[b].y1; y < boxes[b].y2; ++y) {
            uint32_t* row = dc.pixels.row(y);
            // The pointer is offset by the left edge so that it can be indexed with the device x:
            // with box.left = 10, cover[10] is the row's first byte.
            const uint8_t* cover = mask.data + intptr_t(y - mask.box.top) * mask.stride - mask.box.left;
            for (int32_t x = boxes[b].x1; x < boxes[b].x2; ++x) {
                uint32_t pixel;
                if (cover[x] && paint.at(x, y, pixel)) row[x] = 0xFF000000u | rop2_apply(rop2, pixel, row[x]);
            }
        }
    }
    if (dc.target) cairo_surface_mark_dirty(dc.target);
}

PfRect drawable_box(const Dc& dc) {
    ClipRegion visible = dc_visible(dc);
    if (visible.empty()) return PfRect{};
    const pixman_box32_t* e = pixman_region32_extents(&visible.r);
    return rect_intersect(PfRect{e->x1, e->y1, e->x2, e->y2}, PfRect{0, 0, dc.width, dc.height});
}

PfRect rect_intersect(const PfRect& a, const PfRect& b) {
    const PfRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give the plain empty rectangle rather than one with crossed
    // sides, so later width and height sums cannot go negative.
    return rect_empty(r) ? PfRect{} : r;
}

namespace {

// On a printer: what a raster operation leaves over white paper, as far
// as one colour can say it; a patterned paint keeps its colours unless the
// operation paints black or white.
Paint vector_paint(const Paint& paint, int32_t rop2) {
    if (rop2 == PF_R2_BLACK) return paint_solid(0);
    if (rop2 == PF_R2_WHITE) return paint_solid(0xFFFFFF);
    Paint p = paint;
    // White paper stands in for the destination: XORPEN with 0xFF0000 gives 0x00FFFF, while
    // MASKPEN leaves the pen's colour as it was.
    if (p.kind == Paint::Kind::solid) p.color = rop2_apply(rop2, p.color, 0xFFFFFF);
    return p;
}

void vector_fill(cairo_t* cr, const Figures& figures, cairo_fill_rule_t rule, const Paint& paint) {
    cairo_pattern_t* source = paint_pattern(paint);
    if (!source) return;
    cairo_new_path(cr);
    // No hair shift here, as it only settles ties for whole-pixel masks; the half pixel remains,
    // so fill and outline line up.
    figures_path(cr, figures, 0);
    cairo_set_fill_rule(cr, rule);
    cairo_set_source(cr, source);
    cairo_fill(cr);
    cairo_pattern_destroy(source);
}

void vector_stroke(cairo_t* cr, const Figures& figures, const PenDraw& pen, int32_t rop2) {
    cairo_new_path(cr);
    figures_path(cr, figures, 0);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, pen.thin ? CAIRO_LINE_CAP_BUTT : pen.cap);
    cairo_set_line_join(cr, pen.thin ? CAIRO_LINE_JOIN_MITER : pen.join);
    cairo_set_miter_limit(cr, 10.0);
    // The gap colour goes down first as an unbroken line, before any dash is set, and the path is
    // kept so that the dashes can be stroked on top.
    if (pen.gaps) {
        if (cairo_pattern_t* gap = paint_pattern(vector_paint(paint_solid(color_of_pixel(pen.gap_color)), rop2))) {
            cairo_set_source(cr, gap);
            cairo_stroke_preserve(cr);
            cairo_pattern_destroy(gap);
        }
    }
    if (!pen.dashes.empty()) cairo_set_dash(cr, pen.dashes.data(), int(pen.dashes.size()), 0);
    if (cairo_pattern_t* source = paint_pattern(vector_paint(pen.paint, rop2))) {
        cairo_set_source(cr, source);
        cairo_stroke(cr);
        cairo_pattern_destroy(source);
    }
    // The path is not part of what cairo_save keeps. If the pen's pattern could not be made, the
    // preserved path would otherwise remain on the DC's context.
    cairo_new_path(cr);
}

}  // namespace

void shape_draw(Dc& dc, const Figures& fill, bool filled, cairo_fill_rule_t rule, const Figures& outline) {
    const PenDraw pen = pen_draw_of(dc);
    const Paint brush = filled ? brush_paint_of(dc) : Paint{};
    const int32_t rop2 = dc.state.rop2;
    if (rop2 == PF_R2_NOP) return;

    if (!dc_raster(dc)) {
        cairo_t* cr = dc_context(dc);
        if (!cr) return;
        cairo_save(cr);
        if (brush.kind != Paint::Kind::none) vector_fill(cr, fill, rule, vector_paint(brush, rop2));
        if (!pen.null) vector_stroke(cr, outline, pen, rop2);
        cairo_restore(cr);
        return;
    }

    // Room for the pen: half its width, or five widths for a mitre.
    const double margin = pen.null ? 1.0 : (pen.join == CAIRO_LINE_JOIN_MITER ? 5.0 : 0.5) * pen.width + 2.0;
    // The masks cover only what can be seen, so a huge shape costs no more memory than the visible
    // part of the DC.
    const PfRect box = rect_intersect(figures_box(fill, outline, margin), drawable_box(dc));
    if (rect_empty(box)) return;

    Mask inside(brush.kind != Paint::Kind::none ? box : PfRect{});
    mask_fill(inside, fill, rule);
    Mask on(pen.null ? PfRect{} : box);
    Mask gap(pen.gaps ? box : PfRect{});
    mask_stroke(on, pen.gaps ? &gap : nullptr, outline, pen);
    // The pen's pixels, dashes and gaps alike, are taken out of the inside, so the three masks do
    // not overlap. With XORPEN a shared pixel would otherwise be combined once with the brush and
    // again with the pen.
    inside.subtract(on);
    inside.subtract(gap);

    mask_apply(dc, inside, brush, rop2);
    if (pen.gaps) mask_apply(dc, gap, paint_solid(color_of_pixel(pen.gap_color)), rop2);
    mask_apply(dc, on, pen.paint, rop2);
}

void region_paint(Dc& dc, const ClipRegion& region, const Paint& paint, int32_t rop2) {
    if (paint.kind == Paint::Kind::none || rop2 == PF_R2_NOP || region.empty()) return;
    const bool raster = dc_raster(dc);
    // Only the part on the surface: far coordinates would overflow Cairo's.
    ClipRegion part = region;
    // A negative size would turn into a huge unsigned one, hence the max with 0.
    pixman_region32_intersect_rect(&part.r, &part.r, 0, 0, uint32_t(std::max(0, dc.width)),
                                   uint32_t(std::max(0, dc.height)));
    if (part.empty()) return;
    if (rop2 == PF_R2_COPYPEN || !raster) {
        // Whole pixels: Cairo fills them exactly, through the DC's clip.
        cairo_t* cr = dc_context(dc);
        if (!cr) return;
        Paint source = raster ? paint : vector_paint(paint, rop2);
        // A printer's paint has already been through vector_paint and keeps its colours; only a
        // raster target can be monochrome.
        source.monochrome = raster && dc_monochrome(dc);
        cairo_pattern_t* pattern = paint_pattern(source);
        if (!pattern) return;
        cairo_save(cr);
        cairo_new_path(cr);
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&part.r, &count);
        for (int b = 0; b < count; ++b)
            cairo_rectangle(cr, boxes[b].x1, boxes[b].y1, boxes[b].x2 - boxes[b].x1, boxes[b].y2 - boxes[b].y1);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // On a raster target whole pixels need no smoothing, and switching it off keeps the edges
        // exact.
        cairo_set_antialias(cr, raster ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_pattern_destroy(pattern);
        return;
    }
    const pixman_box32_t* e = pixman_region32_extents(&part.r);
    const PfRect box = rect_intersect(PfRect{e->x1, e->y1, e->x2, e->y2}, drawable_box(dc));
    if (rect_empty(box)) return;
    Mask mask(box);
    if (!mask.valid()) return;
    // The region is cut to the mask's box so that the memset below stays within the mask's rows.
    pixman_region32_intersect_rect(&part.r, &part.r, box.left, box.top, uint32_t(box.right - box.left),
                                   uint32_t(box.bottom - box.top));
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&part.r, &count);
    for (int b = 0; b < count; ++b)
        for (int32_t y = boxes[b].y1; y < boxes[b].y2; ++y)
            std::memset(mask.at(boxes[b].x1, y), 255, size_t(boxes[b].x2 - boxes[b].x1));
    cairo_surface_mark_dirty(mask.surface);
    mask_apply(dc, mask, paint, rop2);
}

ClipRegion region_to_device(const Dc& dc, const ClipRegion& region) {
    ClipRegion out;
    int count = 0;
    // The cast only satisfies pixman's parameter type; listing the rectangles does not change the
    // region.
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region.r), &count);
    for (int b = 0; b < count; ++b)
        region_add_rect(out, rect_to_device(dc, PfRect{boxes[b].x1, boxes[b].y1, boxes[b].x2, boxes[b].y2}));
    return out;
}

void region_add_rect(ClipRegion& region, PfRect r) {
    // With sides held to 2^29 either way, a width is at most 2^30 and fits a signed 32-bit value.
    // A rectangle wholly beyond the limit collapses to nothing: 600000000 and 700000000 both
    // become 536870912, and the empty check drops it.
    constexpr int32_t far = 1 << 29;
    r = PfRect{std::clamp(r.left, -far, far), std::clamp(r.top, -far, far), std::clamp(r.right, -far, far),
               std::clamp(r.bottom, -far, far)};
    if (rect_empty(r)) return;
    pixman_region32_union_rect(&region.r, &region.r, r.left, r.top, uint32_t(r.right - r.left),
                               uint32_t(r.bottom - r.top));
}

}  // namespace kx::gdi
