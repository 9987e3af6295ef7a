// The column dividers of tables in the five divider styles.

#include "draw/kx_device_context.h"
#include "core/values/kx_color.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

bool DeviceContext::divider_draw(int style, uint32_t colour, Rect r)
{
    if (r.left > r.right || r.top > r.bottom)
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

} // namespace kx
