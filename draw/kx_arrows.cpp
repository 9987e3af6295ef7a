// Arrow lines and heads, darts and chevrons in any direction. Bearings are
// degrees with 0 pointing up and 90 right, as Point::move_bearing takes
// them.

#include "draw/kx_device_context.h"
#include "core/numbers/kx_numeric.h"
#include "core/values/kx_color.h"
#include "draw/kx_gdi_objects.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;

Point moved(Point p, double bearing, int d)
{
    p.move_bearing(bearing, d);
    return p;
}

} // namespace

bool DeviceContext::arrow_line_draw(int unit, uint32_t colour, Point tip, Point tail)
{
    if (!hdc_)
        return false;
    const int half = static_cast<int>(tip.distance_to(tail)) >> 1;
    unit = std::max(1, std::min(unit, half));
    const int length = std::min(7 * unit, half);
    const int width = std::min(5 * unit, length);
    Pen pen;
    Brush brush;
    if (!pen.create_solid(colour, unit) || !brush.create_solid(colour))
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    arrow_head_fill(length, width, tip.x, tip.y, tail.bearing_to(tip));
    Point neck = tip;
    neck.move_towards(tail, length);
    const bool ok = line_draw_xy(neck.x, neck.y, tail.x, tail.y);
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::arrow_head_fill(int length, int width, int x, int y, double bearing)
{
    if (!hdc_ || length <= 0 || width <= 0)
        return false;
    // Half the opening angle at the tip, and the length of a side.
    const double a = std::atan(width / (2.0 * length)) / DEGREE;
    const int side = round_double(0.5 / std::sin(a * DEGREE) * width);
    // Here 0 degrees is to the right and 90 downward, so bearing + 90
    // points from the tip back toward the tail.
    const auto corner = [&](double angle) {
        return Point(x + round_double(std::cos((bearing + 90 + angle) * DEGREE) * side),
                     y + round_double(std::sin((bearing + 90 + angle) * DEGREE) * side));
    };
    const Point p = corner(a), q = corner(-a);
    return triangle_draw(x, y, p.x, p.y, q.x, q.y);
}

bool DeviceContext::dart_draw(int width, int length, Point tip, double bearing)
{
    if (!hdc_ || width <= 1 || length <= 1)
        return false;
    const int half = width >> 1;
    const int notch = (length + 3) / 4;
    const Point back = moved(tip, bearing + 180, length);
    const Point p1 = moved(back, bearing + 90, half);
    const Point b = moved(p1, bearing + 270, half);
    const Point c = moved(b, bearing, notch);
    const Point p3 = moved(moved(c, bearing + 180, notch), bearing + 270, half);
    const Point points[4] = {tip, p1, c, p3};
    return polygon_draw(points, 4);
}

bool DeviceContext::dart_fill(int width, int length, uint32_t colour, Point tip, double bearing)
{
    Pen pen;
    Brush brush;
    if (!hdc_ || !pen.create_solid(colour, 0) || !brush.create_solid(colour))
        return false;
    pen_push(pen.handle);
    brush_push(brush.handle);
    const bool ok = dart_draw(width, length, tip, bearing);
    brush_pop();
    pen_pop();
    return ok;
}

bool DeviceContext::chevron_strokes(int width, int length, Point tip, double bearing)
{
    if (!hdc_)
        return false;
    const Point back = moved(tip, bearing + 180, length);
    const Point one = moved(back, bearing + 90, width / 2);
    const Point two = moved(back, bearing - 90, width / 2);
    const bool first = line_draw_xy(tip.x, tip.y, one.x, one.y);
    const bool second = line_draw_xy(tip.x, tip.y, two.x, two.y);
    return first && second;
}

bool DeviceContext::chevron_draw(int width, int length, uint32_t colour, Point tip, double bearing)
{
    Pen pen;
    if (!hdc_ || !pen.create_solid(colour, std::max(width, length) >> 2))
        return false;
    pen_push(pen.handle);
    const bool ok = chevron_strokes(width, length, tip, bearing);
    pen_pop();
    return ok;
}

} // namespace kx
