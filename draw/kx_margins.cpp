#include "draw/kx_margins.h"

#include "draw/kx_units.h"

namespace kx {

int Margins::left_px(const DeviceContext* dc) const { return points_to_pixels(dc, left); }

int Margins::top_px(const DeviceContext* dc) const { return points_to_pixels(dc, top); }

int Margins::right_px(const DeviceContext* dc) const { return points_to_pixels(dc, right); }

int Margins::bottom_px(const DeviceContext* dc) const { return points_to_pixels(dc, bottom); }

Rect Margins::rect_px(const DeviceContext* dc) const { return Rect(left_px(dc), top_px(dc), right_px(dc), bottom_px(dc)); }

int Margins::left_lines_px(const DeviceContext* dc) const { return line_units_to_pixels(dc, left); }

int Margins::top_lines_px(const DeviceContext* dc) const { return line_units_to_pixels(dc, top); }

int Margins::right_lines_px(const DeviceContext* dc) const { return line_units_to_pixels(dc, right); }

int Margins::bottom_lines_px(const DeviceContext* dc) const { return line_units_to_pixels(dc, bottom); }

Rect Margins::rect_lines_px(const DeviceContext* dc) const
{
    return Rect(left_lines_px(dc), top_lines_px(dc), right_lines_px(dc), bottom_lines_px(dc));
}

} // namespace kx
