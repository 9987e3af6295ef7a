// The 78 glyph painters. Each one prepares its rectangle (deflated,
// squared, split) with integer rules, so that a glyph lands on the same
// pixels at every size, and draws with the shape operations of the device
// context in the one colour it is given.

#include "draw/kx_glyphs.h"

#include "core/numbers/kx_numeric.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "platform/gdi/pf_gdi_draw.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// What a painter works with: the DC, its own copy of the rectangle, the
// colour and a solid brush of it made once.
struct Glyph {
    DeviceContext& dc;
    // Painters change this copy in place, and the measures below are computed from it on every
    // call, so a size read after a deflation or trim is the reduced one.
    Rect r;
    uint32_t c;
    const Brush& brush;

    // The edges are inclusive, hence the + 1: left 0 and right 9 make ten columns.
    int W() const { return r.right - r.left + 1; }
    int H() const { return r.bottom - r.top + 1; }
    int m() const { return std::min(W(), H()); }
    // The shift rounds down for negative sums too, where a division would round towards zero.
    // Edges 5 and 10 give 7, edges -5 and 0 give -3, both two columns in from the left, so a glyph
    // does not change shape when it crosses the origin.
    int xm() const { return (r.left + r.right) >> 1; }
    int ym() const { return (r.top + r.bottom) >> 1; }
    double diagonal() const { return std::sqrt(double(W()) * W() + double(H()) * H()); }

    void fill(const Rect& a) const { dc.rect_fill(a, c); }
    // Reuses the one brush made by glyph_draw.
    void brush_fill(const Rect& a) const { dc.rect_pattern_fill(a, brush); }
    // Fill and outline are the same colour, so small square triangles without flags can come from
    // the glyph cache by way of arrow_draw.
    void triangle(const Rect& a, int direction, uint32_t flags) const { dc.arrow_draw(a, direction, flags, c, c); }
    // A line with a solid pen (0: one pixel).
    void line(int width, int x1, int y1, int x2, int y2) const
    {
        Pen pen;
        if (!pen.create_solid(c, width))
            return;
        dc.pen_push(pen.handle);
        dc.line_draw_xy(x1, y1, x2, y2);
        // The pen is popped before the local holder deletes it at the end of the scope.
        dc.pen_pop();
    }
};

// Takes the rectangle by value, so the caller's stays as it was and can be reused for the crossing
// bar.
Rect height_centred(Rect a, int h)
{
    a.set_height_centered(h);
    return a;
}

Rect width_centred(Rect a, int w)
{
    a.set_width_centered(w);
    return a;
}

// The diagonal heads: base 0.66 and length 0.8 of the prepared diagonal,
// the tip on a corner.
enum HeadKind { HEAD_POINTED, HEAD_DART, HEAD_CHEVRON };

// Deflates the glyph's rectangle first, so the diagonal and the corner both come from the smaller
// one. A prepared square of 50 has a diagonal of 70.7, which gives base 46 and length 56 after
// truncation.
void corner_head(Glyph& g, HeadKind kind, double deflate, int corner_bearing)
{
    g.r.deflate_by_fraction(deflate);
    const double d = g.diagonal();
    const int base = static_cast<int>(0.66 * d);
    const int length = static_cast<int>(0.8 * d);
    Point tip;
    // Bearings run clockwise from straight up, so 45 is the top right corner and the default case
    // is 315, the top left.
    switch (corner_bearing) {
    case 45:
        tip = Point(g.r.right, g.r.top);
        break;
    case 135:
        tip = Point(g.r.right, g.r.bottom);
        break;
    case 225:
        tip = Point(g.r.left, g.r.bottom);
        break;
    default:
        tip = Point(g.r.left, g.r.top);
        break;
    }
    if (kind == HEAD_POINTED)
        g.dc.bearing_triangle_fill(base, length, tip, corner_bearing, g.c);
    else if (kind == HEAD_DART)
        g.dc.dart_fill(base, length, g.c, tip, corner_bearing);
    else
        g.dc.chevron_draw(base, length, g.c, tip, corner_bearing);
}

// Darts (kind HEAD_DART) and chevrons along an axis: base 0.8 of the
// across side, as long as the along side.
void axis_head(Glyph& g, HeadKind kind, int bearing)
{
    const bool vertical = bearing == 0 || bearing == 180;
    // The across side is the width for up and down and the height for left and right.
    const int base = static_cast<int>(0.8 * (vertical ? g.W() : g.H()));
    const int length = vertical ? g.H() : g.W();
    Point tip;
    switch (bearing) {
    case 0:
        tip = Point(g.xm(), g.r.top);
        break;
    case 90:
        tip = Point(g.r.right, g.ym());
        break;
    case 180:
        tip = Point(g.xm(), g.r.bottom);
        break;
    default:
        tip = Point(g.r.left, g.ym());
        break;
    }
    if (kind == HEAD_DART)
        g.dc.dart_fill(base, length, g.c, tip, bearing);
    else
        g.dc.chevron_draw(base, length, g.c, tip, bearing);
}

// The shaft is a sixth of the shorter side; below six pixels the division gives 0, so 1 is the
// floor.
void shaft_arrow(Glyph& g, Point head, Point tail) { g.dc.shaft_arrow_draw(std::max(1, g.m() / 6), head, tail, g.c); }

// Sizes the chevron by the shorter side, with a length half its base before truncation: for 20
// pixels the base is 15 and the length 7. The two fractions place its tip in the rectangle.
void small_chevron(Glyph& g, double fx, double fy, int bearing)
{
    const int m = g.m();
    g.dc.chevron_draw(static_cast<int>(0.78 * m), static_cast<int>(0.39 * m), g.c, g.r.point_at_fraction(fx, fy),
                      bearing);
}

void glyph_plus(Glyph& g)
{
    const int s = g.r.make_square();
    const int k = s >> 2;
    // A bar is exactly centred only when the pixels left beside it are even in number. A side of
    // 17 with a bar of 4 leaves 13, so one column goes and 6 remain on either side. The rows get
    // the same treatment below.
    if ((g.r.right - g.r.left - k - 1) % 2 != 0)
        g.r.right -= 1;
    if ((g.r.bottom - g.r.top - k - 1) % 2 != 0)
        g.r.bottom -= 1;
    // Both bars are centred in the same trimmed rectangle, so they cross in its middle.
    g.brush_fill(height_centred(g.r, k));
    g.brush_fill(width_centred(g.r, k));
}

// An upright at the right edge, a bar running left from it and an arrow head at the bar's left
// end, measured in one unit v. A shorter side of 22 gives v = 4.
void glyph_enter(Glyph& g)
{
    const Rect& r = g.r;
    const int v = std::max(1, (g.m() + 2) / 6);
    g.fill(Rect(r.right - v + 1, r.top, r.right, r.bottom - v));
    // The bar starts in the column right after the head, which is 2v wide, and takes the middle v
    // of the head's 3v rows, so it meets the head at its centre.
    g.fill(Rect(r.left + 2 * v, r.bottom - 2 * v + 1, r.right, r.bottom - v));
    g.triangle(Rect(r.left, r.bottom - 3 * v + 1, r.left + 2 * v - 1, r.bottom), 4, SHAPE_KEEP_RECT);
}

void glyph_asterisk(Glyph& g)
{
    // The inset leaves room for the thickness of the strokes, which spreads to both sides of the
    // lines drawn below.
    g.r.deflate_by_fraction(0.07);
    const Rect& r = g.r;
    const int pen = std::max(1, g.m() / 6);
    const int x1 = r.left + static_cast<int>(0.25 * g.W());
    const int x2 = r.left + static_cast<int>(0.75 * g.W());
    // One level stroke and two slanted ones between the quarter and three-quarter columns, which
    // cross near the centre.
    g.line(pen, r.left, g.ym(), r.right, g.ym());
    g.line(pen, x1, r.top, x2, r.bottom);
    g.line(pen, x1, r.bottom, x2, r.top);
}

void glyph_star(Glyph& g)
{
    g.r.deflate_by_fraction(0.07);
    const Rect& r = g.r;
    Pen pen;
    if (!pen.create_solid(g.c, std::max(1, g.m() / 6)))
        return;
    const int y = r.top + static_cast<int>(0.33 * g.H());
    // The five tips in drawing order, visiting every second one, so that a single unbroken line
    // forms the star; the sixth point repeats the first to close it.
    const PfPoint p[6] = {{g.xm(), r.top},
                          {r.left + static_cast<int>(0.8 * g.W()), r.bottom},
                          {r.left, y},
                          {r.right, y},
                          {r.left + static_cast<int>(0.2 * g.W()), r.bottom},
                          {g.xm(), r.top}};
    g.dc.pen_push(pen.handle);
    // The polyline uses whatever pen is selected, so it has to run between the push and the pop.
    pf_polyline(g.dc.hdc_get(), p, 6);
    g.dc.pen_pop();
}

// A window outline with a double-thick top edge: a shorter side of 20 gives k = 3, a top of 6 rows
// and other edges of 3.
void glyph_maximize(Glyph& g)
{
    const Rect& r = g.r;
    const int k = std::max(1, g.m() / 6);
    g.brush_fill(Rect(r.left, r.top, r.right, r.top + 2 * k - 1));
    g.brush_fill(Rect(r.left, r.bottom - k + 1, r.right, r.bottom));
    // The side edges start k rows down, inside the thick top edge, so they join it without a gap.
    g.brush_fill(Rect(r.left, r.top + k, r.left + k - 1, r.bottom - k));
    g.brush_fill(Rect(r.right - k + 1, r.top + k, r.right, r.bottom - k));
}

// Two overlapping window outlines. For a square of 20, k is 3, u is 2 and both boxes are 13 wide
// and high: a covers columns 0 to 12 and rows 7 to 19, b columns 7 to 19 and rows 0 to 12.
void glyph_restore(Glyph& g)
{
    const Rect& r = g.r;
    const int m = g.m();
    const int k = std::max(1, round_double(0.13 * m));
    const int u = round_double(0.09 * m);
    const int w = round_double(0.66 * g.W());
    const int h = round_double(0.66 * g.H());
    const Rect a(r.left, r.bottom - h + 1, r.left + w - 1, r.bottom);  // the box behind
    const Rect b(r.right - w + 1, r.top, r.right, r.top + h - 1);      // the box in front
    // Box a is drawn as a whole frame. The strips after it paint only the parts of b that lie
    // outside a, so b seems to pass beneath.
    g.dc.patblt_fill(a, g.c, k);
    // The left edge of b stops in the row above a, and its bottom edge further down starts in the
    // column right of a.
    g.brush_fill(Rect(b.left, b.top, b.left + k - 1, a.top - 1));
    // The top edge of b is k + u rows thick, standing for its title bar.
    g.brush_fill(Rect(b.left + k - 1, b.top, b.right - k + 1, b.top + k + u - 1));
    g.brush_fill(Rect(b.right - k + 1, b.top, b.right, b.bottom));
    g.brush_fill(Rect(a.right + 1, b.bottom - k + 1, b.right, b.bottom));
    // Thickens the top edge of a by the same u rows. In small glyphs u rounds to 0 and there is
    // nothing to add.
    if (u > 0) {
        Rect inner = a;
        inner.deflate(k);
        g.brush_fill(Rect(inner.left, inner.top, inner.right, inner.top + u - 1));
    }
}

// Two triangles at opposite ends, of v rows (vertical) or v columns.
void glyph_two_triangles(Glyph& g, bool vertical)
{
    const Rect& r = g.r;
    if (vertical) {
        // About four ninths of the height for each triangle, which leaves a gap between them: 18
        // rows give 8 and 8 with 2 between.
        const int v = (4 * g.H() + 2) / 9;
        g.triangle(Rect(r.left, r.top, r.right, r.top + v - 1), 1, 0);
        g.triangle(Rect(r.left, r.bottom - v + 1, r.right, r.bottom), 3, 0);
    } else {
        const int v = (4 * g.W() + 2) / 9;
        g.triangle(Rect(r.left, r.top, r.left + v - 1, r.bottom), 4, 0);
        g.triangle(Rect(r.right - v + 1, r.top, r.right, r.bottom), 2, 0);
    }
}

// Narrows the triangle across its direction by an eighth on each side; a width of 24 loses 3
// columns left and right.
void glyph_slim(Glyph& g, int direction)
{
    if (direction == 1 || direction == 3)
        g.r.deflate_x(g.W() >> 3);
    else
        g.r.deflate_y(g.H() >> 3);
    g.triangle(g.r, direction, SHAPE_DOUBLE);
}

void glyph_double_arrow(Glyph& g, bool vertical)
{
    const Rect& r = g.r;
    if (vertical) {
        // Each head takes two fifths of the height, and the shaft gets what is left: 20 rows split
        // into 8, 4 and 8.
        const int v = 2 * g.H() / 5;
        Rect top(r.left, r.top, r.right, r.top + v - 1);
        top.deflate_x_by_fraction(0.15);
        g.triangle(top, 1, SHAPE_KEEP_RECT);
        Rect bottom(r.left, r.bottom - v + 1, r.right, r.bottom);
        bottom.deflate_x_by_fraction(0.15);
        g.triangle(bottom, 3, SHAPE_KEEP_RECT);
        Rect shaft = width_centred(r, g.W() / 4);
        // Deflating by the head height makes the shaft end exactly where the heads begin.
        shaft.deflate_y(v);
        g.fill(shaft);
    } else {
        const int v = 2 * g.W() / 5;
        Rect left(r.left, r.top, r.left + v - 1, r.bottom);
        left.deflate_y_by_fraction(0.15);
        g.triangle(left, 4, SHAPE_KEEP_RECT);
        Rect right(r.right - v + 1, r.top, r.right, r.bottom);
        right.deflate_y_by_fraction(0.15);
        g.triangle(right, 2, SHAPE_KEEP_RECT);
        Rect shaft = height_centred(r, g.H() / 4);
        shaft.deflate_x(v);
        g.fill(shaft);
    }
}

// A triangle in 0.8 of the rectangle and a bar over the rest.
void glyph_to_end(Glyph& g, int direction)
{
    const Rect& r = g.r;
    switch (direction) {
    case 1: {
        const Rect part(r.left, r.bottom - round_double(0.8 * g.H()) + 1, r.right, r.bottom);
        g.triangle(part, 1, 0);
        // The bar includes the first row of the triangle, so the tip touches it. With 20 rows the
        // triangle takes rows 4 to 19 and the bar rows 0 to 4. The other directions share a row or
        // column in the same way.
        g.fill(Rect(r.left, r.top, r.right, part.top));
        break;
    }
    case 2: {
        const Rect part(r.left, r.top, r.left + round_double(0.8 * g.W()) - 1, r.bottom);
        g.triangle(part, 2, 0);
        g.fill(Rect(part.right, r.top, r.right, r.bottom));
        break;
    }
    case 3: {
        const Rect part(r.left, r.top, r.right, r.top + round_double(0.8 * g.H()) - 1);
        g.triangle(part, 3, 0);
        g.fill(Rect(r.left, part.bottom, r.right, r.bottom));
        break;
    }
    default: {
        const Rect part(r.right - round_double(0.8 * g.W()) + 1, r.top, r.right, r.bottom);
        g.triangle(part, 4, 0);
        g.fill(Rect(r.left, r.top, part.left, r.bottom));
        break;
    }
    }
}

void glyph_divide(Glyph& g)
{
    const Rect& r = g.r;
    Rect bar = height_centred(r, g.m() >> 2);
    // The room above the bar, from which the upper dot is cut. Without such room nothing is drawn,
    // the bar included.
    Rect box(r.left, r.top, r.right, bar.top - 1);
    if (box.is_empty())
        return;
    const int inset = std::min(box.right - box.left + 1, box.bottom - box.top + 1) / 10;
    box.deflate(inset);
    // Squaring the box makes the ellipse a circle.
    box.make_square();
    // The dots are outlined in the glyph's colour too: a glyph draws in its
    // one colour whatever pen the caller has selected.
    Pen pen;
    if (!pen.create_solid(g.c, 1))
        return;
    g.dc.pen_push(pen.handle);
    g.dc.brush_push(g.brush.handle);
    g.dc.ellipse_draw(box);
    // The lower dot below the bar, its bottom at bar.top + bar.bottom + 1 -
    // top. Where the bar sits exactly in the middle (an even number of rows
    // beside it) that is one row past the rectangle; the dot is kept on its
    // last row instead, so the glyph never paints outside its rectangle.
    box.offset_xy(0, bar.top + bar.bottom + 1 - r.top - box.bottom);
    if (box.bottom > r.bottom)
        box.offset_xy(0, r.bottom - box.bottom);
    g.dc.ellipse_draw(box);
    g.dc.brush_pop();
    g.dc.pen_pop();
    // Adds up the bar's overhang on both sides of the dot. An odd sum cannot be split evenly, so
    // the bar gives up its last column: 4 and 5 become 4 and 4.
    if ((box.left - bar.left - box.right + bar.right) % 2 != 0)
        bar.right -= 1;
    g.brush_fill(bar);
}

void glyph_four_way(Glyph& g)
{
    Rect& r = g.r;
    const int k = g.W() / 6;
    // Trims a column when the rest beside the shaft is odd, so that the shaft can sit exactly in
    // the middle: width 20 with k = 3 leaves 17, and width 19 leaves 8 on either side. The rows
    // follow the same rule with j.
    if ((r.right - r.left - k) % 2 == 0)
        r.right -= 1;
    const int j = g.H() / 6;
    if ((r.bottom - r.top - j) % 2 == 0)
        r.bottom -= 1;
    // The head sizes are taken after the trimming, so they fit the rectangle that is really used.
    const int v = g.H() >> 2;
    const int h = g.W() >> 2;
    Rect top(r.left, r.top, r.right, r.top + v - 1);
    // Taking a third off both sides leaves a head about a third as wide as the glyph.
    top.deflate_x_by_fraction(0.33);
    g.triangle(top, 1, SHAPE_KEEP_RECT);
    Rect bottom(r.left, r.bottom - v + 1, r.right, r.bottom);
    bottom.deflate_x_by_fraction(0.33);
    g.triangle(bottom, 3, SHAPE_KEEP_RECT);
    Rect upright = width_centred(r, k);
    // The shafts are shortened by the head sizes, so they run from head to head.
    upright.deflate_y(v);
    g.fill(upright);
    Rect left(r.left, r.top, r.left + h - 1, r.bottom);
    left.deflate_y_by_fraction(0.33);
    g.triangle(left, 4, SHAPE_KEEP_RECT);
    Rect right(r.right - h + 1, r.top, r.right, r.bottom);
    right.deflate_y_by_fraction(0.33);
    g.triangle(right, 2, SHAPE_KEEP_RECT);
    Rect across = height_centred(r, j);
    across.deflate_x(h);
    g.fill(across);
}

void glyph_three_bars(Glyph& g, bool vertical)
{
    Rect& r = g.r;
    if (vertical) {
        r.deflate_y_by_fraction(0.13);
        const int s = g.W() / 5;
        // The distance from one bar's start to the next: bar width plus half of the free space. A
        // width of 20 gives s = 4 and a distance of 8, so the bars cover 0 to 3, 8 to 11 and 16 to
        // 19.
        const int gap = s + (g.W() - 3 * s) / 2;
        for (int i = 0; i < 3; ++i)
            g.fill(Rect(r.left + i * gap, r.top, r.left + i * gap + s - 1, r.bottom));
    } else {
        r.deflate_x_by_fraction(0.13);
        const int s = g.H() / 6;
        // The half is rounded down, so a row can stay free below the last bar: height 20 gives s =
        // 3 and a distance of 8, with bars at 0 to 2, 8 to 10 and 16 to 18.
        const int gap = s + (g.H() - 3 * s) / 2;
        for (int i = 0; i < 3; ++i)
            g.fill(Rect(r.left, r.top + i * gap, r.right, r.top + i * gap + s - 1));
    }
}

void paint(Glyph& g, int n)
{
    // An alias, not a copy: deflating r also changes what the measures and helpers of g work with.
    Rect& r = g.r;
    switch (n) {
    case 1:
        g.dc.cross_mark_draw(r, g.c);
        return;
    case 2:
        glyph_plus(g);
        return;
    case 3:
        g.brush_fill(height_centred(r, g.m() >> 2));
        return;
    case 4:
        g.brush_fill(width_centred(r, g.m() >> 2));
        return;
    case 5: {
        // The pen is 2k wide and its ends are inset by k, so that its thickness stays about within
        // the rectangle. For a shorter side of 24 the inset is 3 and the pen 6; below 8 both are 0
        // and the line is one pixel wide.
        const int k = g.m() / 8;
        g.line(2 * k, r.left + k, r.bottom - k, r.right - k, r.top + k);
        return;
    }
    case 6: {
        const int k = g.m() / 8;
        g.line(2 * k, r.left + k, r.top + k, r.right - k, r.bottom - k);
        return;
    }
    case 7:
        glyph_enter(g);
        return;
    case 8:
        g.fill(r);
        return;
    case 9:
        g.dc.patblt_fill(r, g.c, std::max(1, g.m() / 6));
        return;
    case 10:
        r.deflate_by_fraction(0.22);
        g.fill(r);
        return;
    case 11:
        g.dc.ellipse_fill(r, g.c);
        return;
    case 12:
        r.deflate_by_fraction(0.07);
        // The outline thickness comes from the already deflated rectangle.
        g.dc.ellipse_outline_color(r, g.c, std::max(1, g.m() / 6));
        return;
    case 13:
        r.deflate_by_fraction(0.167);
        g.dc.ellipse_fill(r, g.c);
        return;
    case 14:
        glyph_asterisk(g);
        return;
    case 15:
        glyph_star(g);
        return;
    case 16: {
        // Two bars of a third each; the remainder goes to the gap, so a width of 20 gives 6, 8 and
        // 6.
        const int v = g.W() / 3;
        g.fill(Rect(r.left, r.top, r.left + v - 1, r.bottom));
        g.fill(Rect(r.right - v + 1, r.top, r.right, r.bottom));
        return;
    }
    case 17: {
        const int v = g.H() / 3;
        g.fill(Rect(r.left, r.top, r.right, r.top + v - 1));
        g.fill(Rect(r.left, r.bottom - v + 1, r.right, r.bottom));
        return;
    }
    case 18:
        glyph_maximize(g);
        return;
    case 19:
        glyph_restore(g);
        return;
    case 20:
        g.fill(Rect(r.left, r.bottom - round_double(0.2 * g.H()) + 1, r.right, r.bottom));
        return;
    case 21:
        // Glyphs 21 to 28 go round clockwise from up, odd numbers along the axes and even ones
        // into the corners. The darts from 45 and the chevrons from 53 keep the same order.
        g.triangle(r, 1, 0);
        return;
    case 22:
        corner_head(g, HEAD_POINTED, 0.11, 45);
        return;
    case 23:
        g.triangle(r, 2, 0);
        return;
    case 24:
        corner_head(g, HEAD_POINTED, 0.11, 135);
        return;
    case 25:
        g.triangle(r, 3, 0);
        return;
    case 26:
        corner_head(g, HEAD_POINTED, 0.11, 225);
        return;
    case 27:
        g.triangle(r, 4, 0);
        return;
    case 28:
        corner_head(g, HEAD_POINTED, 0.11, 315);
        return;
    case 29:
        glyph_two_triangles(g, true);
        return;
    case 30:
        glyph_two_triangles(g, false);
        return;
    case 31:
        glyph_slim(g, 3);
        return;
    case 32:
        glyph_slim(g, 1);
        return;
    case 33:
        glyph_slim(g, 4);
        return;
    case 34:
        glyph_slim(g, 2);
        return;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42: {
        // The deflation has to come before the points below, which are read from the changed
        // rectangle.
        r.deflate_by_fraction(0.07);
        const Point top_left(r.left, r.top), top_right(r.right, r.top);
        const Point bottom_left(r.left, r.bottom), bottom_right(r.right, r.bottom);
        const Point top(g.xm(), r.top), bottom(g.xm(), r.bottom);
        const Point left(r.left, g.ym()), right(r.right, g.ym());
        const Point heads[8] = {top, top_right, right, bottom_right, bottom, bottom_left, left, top_left};
        const Point tails[8] = {bottom, bottom_left, left, top_left, top, top_right, right, bottom_right};
        // The tails list is the heads list shifted by four, so an arrow runs between opposite
        // points: n = 38 uses index 3, from the top left corner to the bottom right.
        shaft_arrow(g, heads[n - 35], tails[n - 35]);
        return;
    }
    case 43:
        glyph_double_arrow(g, true);
        return;
    case 44:
        glyph_double_arrow(g, false);
        return;
    case 45:
        axis_head(g, HEAD_DART, 0);
        return;
    case 46:
        corner_head(g, HEAD_DART, 0.11, 45);
        return;
    case 47:
        axis_head(g, HEAD_DART, 90);
        return;
    case 48:
        corner_head(g, HEAD_DART, 0.11, 135);
        return;
    case 49:
        axis_head(g, HEAD_DART, 180);
        return;
    case 50:
        corner_head(g, HEAD_DART, 0.11, 225);
        return;
    case 51:
        axis_head(g, HEAD_DART, 270);
        return;
    case 52:
        corner_head(g, HEAD_DART, 0.11, 315);
        return;
    case 53:
    case 55:
    case 57:
    case 59:
        r.deflate_by_fraction(0.11);
        // Evaluated left to right in integers: n = 57 gives 4 / 2 * 90 = 180.
        axis_head(g, HEAD_CHEVRON, (n - 53) / 2 * 90);
        return;
    case 54:
    case 56:
    case 58:
    case 60:
        // The corner chevrons start at 45: n = 58 gives 45 + 4 / 2 * 90 = 225.
        corner_head(g, HEAD_CHEVRON, 0.18, 45 + (n - 54) / 2 * 90);
        return;
    case 61:
        glyph_to_end(g, 1);
        return;
    case 62:
        glyph_to_end(g, 2);
        return;
    case 63:
        glyph_to_end(g, 3);
        return;
    case 64:
        glyph_to_end(g, 4);
        return;
    case 65:
        glyph_divide(g);
        return;
    case 66:
        glyph_four_way(g);
        return;
    case 67:
        // The small chevrons work on the full rectangle, and the fractions move the tip from the
        // centre towards the side or corner it points to.
        small_chevron(g, 0.5, 0.33, 0);
        return;
    case 68:
        small_chevron(g, 0.75, 0.33, 45);
        return;
    case 69:
        small_chevron(g, 0.667, 0.5, 90);
        return;
    case 70:
        small_chevron(g, 0.75, 0.67, 135);
        return;
    case 71:
        small_chevron(g, 0.5, 0.667, 180);
        return;
    case 72:
        small_chevron(g, 0.25, 0.67, 225);
        return;
    case 73:
        small_chevron(g, 0.33, 0.5, 270);
        return;
    case 74:
        small_chevron(g, 0.25, 0.33, 315);
        return;
    case 75:
        r.deflate_by_fraction(0.07);
        g.dc.radical_draw(r, g.c, g.m() / 6);
        return;
    case 76:
        glyph_three_bars(g, true);
        return;
    case 77:
        glyph_three_bars(g, false);
        return;
    case 78:
        g.dc.diamond_fill(Point(g.xm(), g.ym()), g.m(), g.c);
        return;
    default:
        return;
    }
}

} // namespace

// Screens the input once for the painters, so they can count on a device context, a real colour
// and a rectangle that is not empty. Input that does not qualify draws nothing and gives no sign
// of it.
void glyph_draw(DeviceContext& dc, int n, const Rect& rect, uint32_t colour)
{
    if (n < GLYPH_FIRST || n > GLYPH_LAST || rect.is_empty())
        return;
    if (!dc.hdc_get() || colour_is_none(colour))
        return;
    // Has to outlive the call to paint, because Glyph keeps only a reference to it.
    Brush brush;
    if (!brush.create_solid(colour))
        return;
    // The rectangle is copied here, so the painters' changes do not reach the caller.
    Glyph g{dc, rect, colour, brush};
    paint(g, n);
}

} // namespace kx
