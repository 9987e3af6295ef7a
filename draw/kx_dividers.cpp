// The column dividers of tables in the five divider styles.

#include "draw/kx_device_context.h"
#include "core/values/kx_color.h"
#include "draw/kx_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

bool DeviceContext::divider_draw(int style, uint32_t colour, Rect r)
{
    if (r.is_empty())
        return false;
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    switch (style) {
    case 2:
    case 3: {
        // Lit wedges left and top, shaded wedges right and bottom, meeting
        // on the diagonals from the corners.
        const uint32_t a = Color(colour).lightened(style == 2 ? 0.15 : -0.15).value;
        const uint32_t z = Color(colour).lightened(style == 2 ? -0.15 : 0.15).value;
        const int mx = (l + rt) >> 1;
        const int my = (t + b) >> 1;
        for (int c = l; c < mx; ++c) {
            const int d = c - l;
            rect_fill(Rect(c, t + d + 1, c, b - d - 1), a);
            rect_fill(Rect(c, t + d, c, t + d), z);
        }
        for (int y = t; y < my; ++y) {
            const int d = y - t;
            rect_fill(Rect(l + d + 1, y, rt - d - 1, y), a);
        }
        for (int c = mx; c <= rt; ++c) {
            const int d = rt - c;
            rect_fill(Rect(c, t + d, c, b - d - 1), z);
            rect_fill(Rect(c, b - d, c, b - d), a);
        }
        for (int y = my; y <= b; ++y) {
            const int d = b - y;
            rect_fill(Rect(l + d, y, rt - d - 1, y), z);
        }
        if ((rt - l - 1) % 2 == 0)
            rect_fill(Rect(mx, t + (mx - l), mx, t + (mx - l)), z);
        return true;
    }
    case 4:
    case 5: {
        // A in the middle of the bar, B at its long edges. A bar one pixel
        // across has no edges apart from its middle: it is all A.
        const Color a = Color(colour).lightened(style == 4 ? 0.15 : -0.15);
        const Color z = Color(colour).lightened(style == 4 ? -0.15 : 0.15);
        if (rt - l > b - t) {
            const int n = std::max(1, (b - t + 1) / 2);
            for (int y = t; y <= b; ++y)
                rect_fill(Rect(l, y, rt, y), Color::mix(a, z, std::abs(static_cast<double>((t + b) / 2 - y) / n)).value);
        } else {
            const int n = std::max(1, (rt - l + 1) / 2);
            for (int x = l; x <= rt; ++x)
                rect_fill(Rect(x, t, x, b), Color::mix(a, z, std::abs(static_cast<double>((l + rt) / 2 - x) / n)).value);
        }
        return true;
    }
    default:
        rect_fill(r, colour);
        return true;
    }
}

namespace {

// The fill of one half of a menu highlight: a solid colour or a horizontal
// gradient over two to four colours.
enum class SliceFill { None, Solid, Two, Double, Triple, Split };

struct Slice {
    SliceFill fill = SliceFill::None;
    Color c[4];
};

Color mixed(Color a, Color b, double t) { return Color::mix(a, b, t); }

Slice slice_of(const Surface& s, double p)
{
    const Color c1 = s.colour1, c2 = s.colour2, c3 = s.colour3, c4 = s.colour4;
    if (s.image_type != SURFACE_IMAGE_NONE || s.colour_type == SURFACE_SOLID)
        return {SliceFill::Solid, {s.average_colour()}};
    const Color g = color_average4(c1, c2, c2, c3);
    switch (s.colour_type) {
    case SURFACE_HORIZONTAL:
        return {SliceFill::Two, {c1, c2}};
    case SURFACE_VERTICAL:
        return {SliceFill::Solid, {mixed(c1, c2, p)}};
    case SURFACE_CORNER:
        return {SliceFill::Two, {mixed(c1, c3, p), mixed(c2, c4, p)}};
    case SURFACE_DOUBLE_HORIZONTAL:
        return {SliceFill::Double, {c1, c2, c3}};
    case SURFACE_DOUBLE_VERTICAL:
        return {SliceFill::Solid, {p <= 0.5 ? mixed(c1, c2, 2 * p) : mixed(c2, c3, 2 * p - 1)}};
    case SURFACE_TRIPLE_HORIZONTAL:
        return {SliceFill::Triple, {c1, c2, c3, c4}};
    case SURFACE_TRIPLE_VERTICAL:
        if (p <= 0.33)
            return {SliceFill::Solid, {mixed(c1, c2, 3 * p)}};
        if (p <= 0.66)
            return {SliceFill::Solid, {mixed(c2, c3, 3 * (p - 0.33))}};
        return {SliceFill::Solid, {mixed(c3, c4, 3 * (p - 0.66))}};
    case SURFACE_SPLIT_HORIZONTAL:
        return {SliceFill::Split, {c1, c2, c3, c4}};
    case SURFACE_SPLIT_VERTICAL:
        return {SliceFill::Solid, {p <= 0.5 ? mixed(c1, c2, 2 * p) : mixed(c3, c4, 2 * p - 1)}};
    case SURFACE_CENTER:
        if (p >= 0.25 && p <= 0.75) {
            const Color e = mixed(c2, c1, 2 * std::abs(p - 0.5));
            return {SliceFill::Triple, {c1, e, e, c1}};
        }
        return {SliceFill::Solid, {c1}};
    case SURFACE_EDGE: {
        // c1 left, c2 top, c3 right, c4 bottom.
        if (p < 0.5) {
            const double f = (2 * p) * (2 * p);
            return {SliceFill::Triple, {c1, mixed(c2, c1, f), mixed(c2, c3, f), c3}};
        }
        const double f = std::sqrt(2 * p - 1);
        return {SliceFill::Triple, {c1, mixed(c1, c4, f), mixed(c3, c4, f), c3}};
    }
    case SURFACE_SLOPE_DOWN: {
        const Color x2 = p < 0.5 ? mixed(Color(c1, g), c2, 2 * p) : mixed(c2, Color(g, c3), 2 * p - 1);
        return {SliceFill::Double, {mixed(c1, g, p), x2, mixed(g, c3, p)}};
    }
    case SURFACE_SLOPE_UP: {
        const Color y1 = mixed(c3, g, p), y3 = mixed(g, c1, p);
        const Color y2 = p < 0.5 ? mixed(Color(g, c3), c2, 2 * p) : mixed(c2, Color(c1, g), 2 * p - 1);
        return {SliceFill::Double, {y3, y2, y1}};
    }
    default:
        return {};
    }
}

} // namespace

void DeviceContext::surface_slice_paint(const Rect& r, const Surface& surface, double position)
{
    const Slice slice = slice_of(surface, position);
    if (slice.fill == SliceFill::None)
        return;
    const int m = r.top + (r.bottom - r.top + 1) / 2;
    const Rect halves[2] = {Rect(r.left, r.top, r.right, m - 1), Rect(r.left, m, r.right, r.bottom)};
    const double shades[2] = {-0.1, 0.15};
    for (int i = 0; i < 2; ++i) {
        const Rect& h = halves[i];
        if (h.top > h.bottom || h.left > h.right)
            continue;
        Color c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = slice.c[k].lightened(shades[i]);
        switch (slice.fill) {
        case SliceFill::Solid:
            rect_fill(h, c[0].value);
            break;
        case SliceFill::Two:
            gradient_fill(c[0], c[1], 1, h);
            break;
        case SliceFill::Double:
            gradient_fill_double_h(h, c[0], c[1], c[2]);
            break;
        case SliceFill::Triple:
            gradient_fill_triple_h(h, c[0], c[1], c[2], c[3]);
            break;
        case SliceFill::Split:
            gradient_fill_split_h(h, c[0], c[1], c[2], c[3]);
            break;
        case SliceFill::None:
            break;
        }
    }
}

} // namespace kx
