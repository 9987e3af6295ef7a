// Lines, outlines, ellipses, triangles and the other small shapes the
// framework's controls and glyphs are drawn from. Shapes take inclusive
// rectangles; the GDI calls that leave out a shape's right and bottom edge
// get them widened by one device pixel's worth of units.

#include "draw/kx_device_context.h"

#include "core/numbers/kx_numeric.h"
#include "core/values/kx_color.h"
#include "draw/kx_gdi_objects.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kx {

namespace {

// Draws small shapes through GDI on the context's hdc_, returning false when there is nothing to
// draw with or a drawing call fails. Methods without a pen, brush or colour argument use whatever
// is selected at the time; the variants that take one push it, draw through a simpler method and
// pop it again, so the caller's selection is back afterwards. Circles and diamonds work out their
// corners from a centre and a side, arrows and bearing triangles from moved(), and these paths end
// in an ellipse, polygon_draw or line_draw_xy. The rounded frames go another way: they cut a ring
// out of regions and fill it.
PfLogBrush solid_brush_of(uint32_t colour)
{
    PfLogBrush b;
    b.style = 0; // BS_SOLID
    b.color = colour;
    return b;
}

// A geometric solid pen with flat ends; false for a colour that is none.
bool flat_pen_make(Pen& pen, uint32_t colour, int width)
{
    // The old pen is given up before the colour is looked at, so a call that returns false has
    // still discarded what the Pen held.
    pen.destroy();
    if (colour_is_none(colour))
        return false;
    // Flat ends need a geometric pen: a wide solid pen from CreatePen has round caps, which would
    // reach past the end points of a line. The width handed to GDI is at least 1, while pen.width
    // keeps the caller's number.
    pen.handle = pf_ext_create_pen(PF_PS_GEOMETRIC | PF_PS_ENDCAP_FLAT | PF_PS_JOIN_MITER,
                                   static_cast<uint32_t>(std::max(width, 1)), solid_brush_of(colour), 0, nullptr);
    pen.width = width;
    return pen.handle != 0;
}

// The point moved along a bearing (0 up, 90 right) by a distance, rounded
// half away from zero.
Point moved(Point p, double bearing, double d)
{
    // Sine drives x and minus cosine drives y, because y grows downwards. From (10,10) by 5,
    // bearing 0 gives (10,5) and bearing 90 gives (15,10).
    const double rad = bearing * 3.14159265358979323846 / 180.0;
    const double x = p.x + std::sin(rad) * d;
    const double y = p.y - std::cos(rad) * d;
    return Point(round_double(x), round_double(y));
}

// One channel moved 70% from m toward s, rounded.
uint32_t toward(uint32_t m, uint32_t s)
{
    uint32_t out = 0;
    // The loop takes the three colour bytes in turn and leaves the top byte 0. A channel of 100
    // moved toward 200 becomes 100 + 100 * 0.7 = 170.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((m >> shift) & 0xFF);
        const int b = static_cast<int>((s >> shift) & 0xFF);
        const int c = std::clamp(round_double(a + (b - a) * 0.7), 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

} // namespace

// --- Lines and outlines ---

bool DeviceContext::line_to(int x, int y) { return hdc_ && pf_line_to(hdc_, x, y); }

// The rectangle serves as two end points, not as an area, so it may run leftwards or upwards and
// is not tested for being empty.
bool DeviceContext::line_draw(const Rect& line) { return line_draw_xy(line.left, line.top, line.right, line.bottom); }

// Moves the current position and draws from there with the selected pen. LineTo leaves out the end
// point itself, so a one pixel line from x 0 to x 5 paints 0 to 4; the position then rests at the
// end, where line_to can carry on.
bool DeviceContext::line_draw_xy(int x1, int y1, int x2, int y2)
{
    if (!hdc_)
        return false;
    pf_move_to_ex(hdc_, x1, y1, nullptr);
    return pf_line_to(hdc_, x2, y2);
}

bool DeviceContext::line_draw_color(int x1, int y1, int x2, int y2, uint32_t colour)
{
    if (!hdc_)
        return false;
    Pen pen;
    if (!pen.create_solid(colour, 1))
        return false;
    pen_push(pen.handle);
    const bool ok = line_draw_xy(x1, y1, x2, y2);
    // Popped before the local Pen goes out of scope, so the context no longer has it selected when
    // its owner ends.
    pen_pop();
    return ok;
}

// Draws a line with a softened copy on either side: one shifted by dx in x, the other by dy in y.
// From (10,10) with dx = dy = 1 and n = 5 the main line runs to (15,15), the first copy from
// (11,10) to (16,15), the second from (10,11) to (15,16). A side skipped for want of a colour or a
// pen does not make the result false.
bool DeviceContext::line_triple_draw(int x, int y, int dx, int dy, uint32_t main, uint32_t side1, uint32_t side2,
                                     int n)
{
    if (!hdc_ || colour_is_none(main))
        return false;
    const int ex = x + dx * n;
    const int ey = y + dy * n;
    bool ok = line_draw_color(x, y, ex, ey, main);
    Pen first;
    if (!colour_is_none(side1) && first.create_solid(toward(main, side1), 1)) {
        pen_push(first.handle);
        ok = line_draw_xy(x + dx, y, ex + dx, ey) && ok;
        pen_pop();
    }
    // The first softened pen serves again when both sides are one colour.
    Pen second;
    // Here third only borrows a handle; first or second owns it, so both must live until the last
    // pop.
    const HPEN third = side2 == side1 ? first.handle
                                      : (colour_is_none(side2) ? 0 : second.create_solid(toward(main, side2), 1));
    if (third) {
        pen_push(third);
        ok = line_draw_xy(x, y + dy, ex, ey + dy) && ok;
        pen_pop();
    }
    return ok;
}

bool DeviceContext::pixel_set(int x, int y, uint32_t colour) { return hdc_ && pf_set_pixel_v(hdc_, x, y, colour); }

bool DeviceContext::rectangle_draw(const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    // Rectangle stops short of its right and bottom edge. With edges of 1, Rect(0,0,9,9) is passed
    // as 0,0,10,10 and covers ten by ten pixels, filled with the selected brush and outlined with
    // the selected pen.
    return pf_rectangle(hdc_, r.left, r.top, r.right + edge_x(), r.bottom + edge_y());
}

bool DeviceContext::rect_outline_hollow(const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    // Rectangle fills as well as outlines; the null brush keeps what lies inside untouched. It is
    // a stock object, so nothing here has to delete it.
    brush_push(static_cast<HBRUSH>(pf_get_stock_object(PF_NULL_BRUSH)));
    const bool ok = rectangle_draw(r);
    brush_pop();
    return ok;
}

bool DeviceContext::rect_outline(const Rect& r, const Pen& pen)
{
    if (!hdc_ || !pen.handle)
        return false;
    pen_push(pen.handle);
    const bool ok = rect_outline_hollow(r);
    pen_pop();
    return ok;
}

bool DeviceContext::frame_draw(Rect r, const Pen& pen)
{
    // A wide pen is centred on the outline: moved inwards by half its
    // width it stays inside the rectangle.
    const int w = std::max(pen.width, 1);
    // The two insets add up to w - 1, with the odd unit going to the left and top: width 3 moves
    // the sides in by 1 and 1, width 4 by 2 and 1, width 1 not at all. r is a copy, so the
    // caller's rectangle stays as it was.
    r.left += w / 2;
    r.top += w / 2;
    r.right -= (w - 1) / 2;
    r.bottom -= (w - 1) / 2;
    return rect_outline(r, pen);
}

bool DeviceContext::diagonals_draw(const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    // Both results are taken before they are combined, so the second diagonal is drawn even when
    // the first fails.
    const bool a = line_draw_xy(r.left, r.top, r.right, r.bottom);
    const bool b = line_draw_xy(r.left, r.bottom, r.right, r.top);
    return a && b;
}

// The shape closes itself from the last point to the first and is filled with the selected brush.
// Fewer than two points are refused, as Polygon needs at least two.
bool DeviceContext::polygon_draw(const Point* points, int count)
{
    if (!hdc_ || !points || count < 2)
        return false;
    std::vector<PfPoint> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        list.push_back(PfPoint{points[i].x, points[i].y});
    return pf_polygon(hdc_, list.data(), count);
}

bool DeviceContext::triangle_draw(int x1, int y1, int x2, int y2, int x3, int y3)
{
    const Point p[3] = {Point(x1, y1), Point(x2, y2), Point(x3, y3)};
    return polygon_draw(p, 3);
}

// --- Ellipses, circles, diamonds ---

bool DeviceContext::ellipse_draw(const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    return pf_ellipse(hdc_, r.left, r.top, r.right + edge_x(), r.bottom + edge_y());
}

bool DeviceContext::ellipse_draw_with(const Rect& r, const Pen& pen, const Brush& brush)
{
    // Both handles are checked before anything is pushed, so an early return leaves no push
    // without its pop.
    if (!hdc_ || !pen.handle || !brush.handle)
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool ok = ellipse_draw(r);
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::ellipse_fill(const Rect& r, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour) || r.is_empty())
        return false;
    Brush brush;
    if (!brush.create_solid(colour))
        return false;
    // The null pen leaves the brush alone to colour the shape; with the caller's pen still
    // selected, the ellipse would get a rim in that pen's colour.
    pen_push(static_cast<HPEN>(pf_get_stock_object(PF_NULL_PEN)));
    brush_push(brush.handle);
    const bool ok = pf_ellipse(hdc_, r.left, r.top, r.right + edge_x(), r.bottom + edge_y());
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::ellipse_outline(const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    // The whole ellipse as a hollow Ellipse: an arc closed on itself would
    // show its wide pen's end caps where it starts.
    brush_push(static_cast<HBRUSH>(pf_get_stock_object(PF_NULL_BRUSH)));
    const bool ok = pf_ellipse(hdc_, r.left, r.top, r.right, r.bottom);
    brush_pop();
    return ok;
}

bool DeviceContext::ellipse_outline_with(const Rect& r, const Pen& pen)
{
    if (!hdc_ || !pen.handle)
        return false;
    pen_push(pen.handle);
    const bool ok = ellipse_outline(r);
    pen_pop();
    return ok;
}

bool DeviceContext::ellipse_outline_color(const Rect& r, uint32_t colour, int width)
{
    if (!hdc_)
        return false;
    Pen pen;
    if (!pen.create_solid(colour, width))
        return false;
    return ellipse_outline_with(r, pen);
}

namespace {
Rect square_on(Point c, int s)
{
    // Gives an inclusive square of exactly s units a side. Side 5 reaches from c - 2 to c + 2; an
    // even side has no middle unit and leans left and up, so side 4 reaches from c - 2 to c + 1.
    const int h = s >> 1;
    return Rect(c.x - h, c.y - h, c.x - h + s - 1, c.y - h + s - 1);
}
} // namespace

bool DeviceContext::circle_draw(Point centre, int side)
{
    if (side < 1)
        return false;
    return ellipse_draw(square_on(centre, side));
}

bool DeviceContext::circle_draw_with(Point centre, int side, const Pen& pen, const Brush& brush)
{
    if (side < 1)
        return false;
    return ellipse_draw_with(square_on(centre, side), pen, brush);
}

bool DeviceContext::circle_fill(Point centre, int side, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour))
        return false;
    // Unlike ellipse_fill, the rim is stroked with a one unit pen of the same colour, so outline
    // and interior come out as one disc.
    Pen pen;
    Brush brush;
    if (!pen.create_solid(colour, 1) || !brush.create_solid(colour))
        return false;
    return circle_draw_with(centre, side, pen, brush);
}

bool DeviceContext::diamond_draw(Point c, int s)
{
    if (!hdc_ || s < 1)
        return false;
    // The corners go top, right, bottom, left, with s - 1 between opposite ones. Size 5 reaches 2
    // each way; size 4 reaches 2 up and right but 1 down and left, so an even diamond leans right
    // where square_on leans left.
    const int h = s >> 1;
    const Point p[4] = {Point(c.x, c.y - h), Point(c.x + h, c.y), Point(c.x, c.y - h + s - 1),
                        Point(c.x + h - s + 1, c.y)};
    return polygon_draw(p, 4);
}

bool DeviceContext::diamond_draw_with(Point centre, int size, const Pen& pen, const Brush& brush)
{
    if (!hdc_ || !pen.handle || !brush.handle)
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool ok = diamond_draw(centre, size);
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::diamond_fill(Point centre, int size, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour))
        return false;
    Pen pen;
    Brush brush;
    if (!pen.create_solid(colour, 1) || !brush.create_solid(colour))
        return false;
    return diamond_draw_with(centre, size, pen, brush);
}

// --- Triangles ---

bool DeviceContext::triangle_in_rect(int d, const Rect& r)
{
    if (!hdc_ || r.is_empty())
        return false;
    // The apex sits at the middle of one side and the base is the whole opposite side: d 1 points
    // up, 2 right, 3 down, 4 left. The shift rounds the middle down, so the apex is exactly
    // centred only when the side has an odd number of units, which triangle_fit_draw arranges for
    // its single triangle.
    const int mx = (r.left + r.right) >> 1;
    const int my = (r.top + r.bottom) >> 1;
    switch (d) {
    case 1:
        return triangle_draw(mx, r.top, r.right, r.bottom, r.left, r.bottom);
    case 2:
        return triangle_draw(r.right, my, r.left, r.bottom, r.left, r.top);
    case 3:
        return triangle_draw(mx, r.bottom, r.left, r.top, r.right, r.top);
    case 4:
        return triangle_draw(r.left, my, r.right, r.top, r.right, r.bottom);
    default:
        return false;
    }
}

// Fits one triangle, or with SHAPE_DOUBLE two in a row along the pointing axis, into r.
// SHAPE_KEEP_RECT is looked at only for the single triangle. A rectangle shrunk to nothing makes
// triangle_in_rect return false.
bool DeviceContext::triangle_fit_draw(int d, uint32_t flags, Rect r)
{
    if (!hdc_ || r.is_empty() || d < 1 || d > 4)
        return false;
    const bool vertical = d == 1 || d == 3;
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    if (flags & SHAPE_DOUBLE) {
        if (flags & SHAPE_SHRINK) {
            // The pair gives up a quarter along the pointing axis but only an eighth across it.
            // Both amounts come from the size before shrinking.
            if (vertical)
                r.deflate_xy(w / 8, h / 4);
            else
                r.deflate_xy(w / 4, h / 8);
        }
        if (vertical)
            r.bottom = r.top + round_double((r.bottom - r.top + 1) * 0.5) - 1;
        else
            r.right = r.left + round_double((r.right - r.left + 1) * 0.5) - 1;
    } else {
        if (flags & SHAPE_SHRINK)
            r.deflate_xy(w / 4, h / 4);
        if (!(flags & SHAPE_KEEP_RECT)) {
            if (vertical) {
                int width = r.right - r.left + 1;
                // An odd width gives the apex a middle column, and a height of (width + 1) / 2
                // gives sides of 45 degrees. A width of 10 becomes 9 and the height 5: the apex
                // lies 4 columns from either corner and 4 rows above them. The height follows from
                // the width alone, whatever height r had.
                if (width % 2 == 0) {
                    r.right -= 1;
                    width -= 1;
                }
                r.set_height_centered((width + 1) / 2);
            } else {
                int height = r.bottom - r.top + 1;
                if (height % 2 == 0) {
                    r.bottom -= 1;
                    height -= 1;
                }
                r.set_width_centered((height + 1) / 2);
            }
        }
    }
    bool ok = triangle_in_rect(d, r);
    if (flags & SHAPE_DOUBLE) {
        if (vertical)
            r.offset_xy(0, r.bottom - r.top + 1);
        else
            r.offset_xy(r.right - r.left + 1, 0);
        ok = triangle_in_rect(d, r) && ok;
    }
    return ok;
}

bool DeviceContext::bearing_triangle_draw(int base, int length, Point tip, double bearing)
{
    if (!hdc_)
        return false;
    // Steps back from the tip to the middle of the base, then out to its two corners. For tip
    // (50,10), bearing 0, base 8 and length 6 the middle is (50,16) and the corners are (54,16)
    // and (46,16). The third corner is measured from q by the full base, so an odd base keeps its
    // length and has its extra unit on the left of the bearing.
    const Point back = moved(tip, bearing + 180.0, length);
    const Point q = moved(back, bearing + 90.0, base >> 1);
    const Point third = moved(q, bearing + 270.0, base);
    const Point p[3] = {tip, q, third};
    return polygon_draw(p, 3);
}

bool DeviceContext::bearing_triangle_fill(int base, int length, Point tip, double bearing, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour))
        return false;
    Pen pen;
    Brush brush;
    if (!pen.create_solid(colour, 1) || !brush.create_solid(colour))
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool ok = bearing_triangle_draw(base, length, tip, bearing);
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::shaft_arrow_draw(int width, Point head, Point tail, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour) || width < 1)
        return false;
    const double length = head.distance_to(tail);
    // End points that coincide have no direction, so this test must come before the bearing is
    // used.
    if (length < 1)
        return false;
    const double bearing = tail.bearing_to(head);
    // The head is three shaft widths long and four wide, never more than
    // half the arrow's length.
    const int head_length = std::max(2, static_cast<int>(std::min(3.0 * width + 1, length / 2)));
    const int head_base = std::max(3, std::min(4 * width + 1, static_cast<int>(length)));
    Pen pen;
    if (!flat_pen_make(pen, colour, width))
        return false;
    // The shaft stops at the middle of the head's base, the same point bearing_triangle_draw works
    // out from the same numbers. Drawn on to the tip, a wide shaft would show on both sides of the
    // point.
    const Point shaft_end = moved(head, bearing + 180.0, head_length);
    pen_push(pen.handle);
    bool ok = line_draw_xy(tail.x, tail.y, shaft_end.x, shaft_end.y);
    pen_pop();
    ok = bearing_triangle_fill(head_base, head_length, head, bearing, colour) && ok;
    return ok;
}

// --- The X mark, the square-root sign, the crosshair ---

bool DeviceContext::cross_mark_draw(Rect r, uint32_t colour)
{
    if (!hdc_ || colour_is_none(colour) || r.is_empty())
        return false;
    r.deflate_by_fraction(0.08);
    // The strokes are a quarter of the shorter side, rounded up: 16 gives 4 and 17 gives 5. It is
    // measured after the rectangle was drawn in, so the strokes scale with the mark itself.
    const int m = std::min(r.right - r.left + 1, r.bottom - r.top + 1);
    Pen pen;
    if (!flat_pen_make(pen, colour, std::max(1, (m + 3) / 4)))
        return false;
    pen_push(pen.handle);
    const bool ok = diagonals_draw(r);
    pen_pop();
    return ok;
}

bool DeviceContext::radical_draw(const Rect& r, uint32_t colour, int pen_width)
{
    if (!hdc_ || pen_width < 1 || colour_is_none(colour) || r.is_empty())
        return false;
    Pen pen;
    if (!pen.create_solid(colour, pen_width))
        return false;
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    // Single precision, as the fractions are stored.
    const auto x_at = [&](float f) { return r.left + static_cast<int>(f * static_cast<float>(w)); };
    const auto y_at = [&](float f) { return r.top + static_cast<int>(f * static_cast<float>(h)); };
    // An open line of six points: short lead-in, down stroke, long rise, top bar and a small hook
    // at its end. For Rect(0,0,19,19), w and h are 20 and the points are (0,16), (3,10), (6,20),
    // (10,0), (20,0) and (20,3).
    const PfPoint p[6] = {{r.left, y_at(0.8f)},   {x_at(0.15f), y_at(0.5f)}, {x_at(0.3f), y_at(1.0f)},
                          {x_at(0.5f), y_at(0.0f)}, {x_at(1.0f), y_at(0.0f)}, {x_at(1.0f), y_at(0.15f)}};
    pen_push(pen.handle);
    const bool ok = pf_polyline(hdc_, p, 6);
    pen_pop();
    return ok;
}

bool DeviceContext::crosshair_draw(uint32_t colour, Point c)
{
    if (!hdc_ || colour_is_none(colour))
        return false;
    // a sets the thickness of the arms, b the gap left around the centre and k their reach. The
    // arms start at c and thicken to the right and downwards, so c is their left or top edge, not
    // their middle.
    const int a = static_cast<int>(factor_scale(0.06));
    const int b = static_cast<int>(factor_scale(0.15));
    const int k = static_cast<int>(factor_scale(0.6));
    bool ok = rect_fill(Rect(c.x, c.y - k, c.x + a, c.y - b), colour);
    ok = rect_fill(Rect(c.x, c.y + b, c.x + a, c.y + k), colour) && ok;
    ok = rect_fill(Rect(c.x - k, c.y, c.x - b, c.y + a), colour) && ok;
    ok = rect_fill(Rect(c.x + b, c.y, c.x + k, c.y + a), colour) && ok;
    return ok;
}

// --- Rounded frames ---

bool DeviceContext::round_ring_fill(const Rect& r, uint32_t colour, int t, const Rect* gap, int widening,
                                    int outer_corner, int inner_corner)
{
    if (!hdc_ || t < 1 || colour_is_none(colour) || r.is_empty())
        return false;
    Region ring;
    if (!ring.round_rect_create(r, outer_corner))
        return false;
    // The hole is r drawn in by t. When t uses up the whole rectangle there is no hole, and the
    // shape is filled solid.
    Rect inner = r;
    inner.deflate(t);
    if (!inner.is_empty()) {
        Region hole;
        if (hole.round_rect_create(inner, inner_corner))
            ring.subtract(hole.handle);
    }
    // The gap opens the ring over a stretch, widened to the left and right only. It is in the same
    // coordinates as r, and null leaves the ring closed.
    if (gap) {
        Rect g = *gap;
        g.left -= widening;
        g.right += widening;
        ring.subtract_rect(g);
    }
    return region_fill(ring, colour);
}

bool DeviceContext::rounded_frame_draw(const Rect& r, uint32_t colour, int t, const Rect* gap, int widening)
{
    if (!hdc_ || colour_is_none(colour) || t < 1)
        return false;
    const int h = t >> 1;
    const int inner = t - h;
    // The outer ring is made wider than its half so that it runs under the inner one, which is
    // drawn second and covers the overlap. For t = 8, h and inner are 4 and outer_band is 4 + 2 =
    // 6: the outer ring takes units 0 to 5, the inner one 4 to 7. For t = 1 both rings coincide
    // and only the second shows.
    const int outer_band = inner > 0 ? h + std::max(1, round_double(inner * 0.38)) : h;
    const Color c(colour);
    bool ok = round_ring_fill(r, c.lightened(0.1).value & 0xFFFFFF, outer_band, gap, widening, 3 * t, 2 * t);
    Rect in = r;
    in.deflate(h);
    ok = round_ring_fill(in, c.lightened(-0.1).value & 0xFFFFFF, inner, gap, widening, 3 * t, 2 * t) && ok;
    return ok;
}

} // namespace kx
