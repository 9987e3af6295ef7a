#pragma once
// Margins: the spacing around a box, four lengths in interface units (the
// control font's size, kx_units.h) or, for the lines family, in lines of
// the control font, turned into pixels on a device context (null: the
// screen). Which unit a Margins holds is its user's convention. Each side
// is converted and truncated by itself, so a sum of two sides may be a pixel
// less than the conversion of their sum.

#include "core/values/kx_geometry.h"

namespace kx {

class DeviceContext;

struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    void clear() { left = top = right = bottom = 0; }
    void assign(const Margins& other) { *this = other; }

    int left_px(const DeviceContext* dc) const;
    int top_px(const DeviceContext* dc) const;
    int right_px(const DeviceContext* dc) const;
    int bottom_px(const DeviceContext* dc) const;
    // left + right, and top + bottom.
    int width_px(const DeviceContext* dc) const { return left_px(dc) + right_px(dc); }
    int height_px(const DeviceContext* dc) const { return top_px(dc) + bottom_px(dc); }
    // The four widths in a Rect's fields.
    Rect rect_px(const DeviceContext* dc) const;
    // Width and height on the screen.
    Size size_px() const { return Size(width_px(nullptr), height_px(nullptr)); }

    // In lines of the control font (line_units_to_pixels).
    int left_lines_px(const DeviceContext* dc) const;
    int top_lines_px(const DeviceContext* dc) const;
    int right_lines_px(const DeviceContext* dc) const;
    int bottom_lines_px(const DeviceContext* dc) const;
    int width_lines_px(const DeviceContext* dc) const { return left_lines_px(dc) + right_lines_px(dc); }
    int height_lines_px(const DeviceContext* dc) const { return top_lines_px(dc) + bottom_lines_px(dc); }
    Rect rect_lines_px(const DeviceContext* dc) const;
};

} // namespace kx
