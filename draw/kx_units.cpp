#include "draw/kx_units.h"

#include "core/numbers/kx_numeric.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/input/kx_input.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kx {

namespace {

// Sixty lines to the inch: the line-unit constant, as stored.
constexpr double k_line_factor = 0.016666666666668;

double control_font_size() { return setting_get_double(SETTING_ID_CONTROL_FONT_SIZE); }

// Toward zero; outside the int range 0x80000000, as x86's conversion gives.
int truncate_to_int(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int>(x);
}

// Font sizes are kept within what fonts can be made at.
double font_size_clamped(double points) { return std::clamp(points, 2.0, 200.0); }

} // namespace

double points_to_pixels_f(const DeviceContext* dc, double units)
{
    double px = static_cast<double>(screen_dpi_y()) * units;
    px *= control_font_size();
    px *= POINT_FACTOR;
    if (dc)
        px *= dc->y_scale_get();
    return px;
}

int points_to_pixels(const DeviceContext* dc, double units) { return truncate_to_int(points_to_pixels_f(dc, units)); }

int line_units_to_pixels(const DeviceContext* dc, double lines)
{
    double px = setting_get_double(SETTING_ID_GAP_FACTOR) * lines;
    px *= static_cast<double>(screen_dpi_y());
    px *= control_font_size();
    px *= k_line_factor;
    return DeviceContext::x_scale_round(dc, px);
}

double line_height_factor() { return setting_get_double(SETTING_ID_GAP_FACTOR) * 1.2; }

int DeviceContext::hairline_width(const DeviceContext* dc) { return std::max(1, points_to_pixels(dc, 0.067)); }

int wheel_scroll_pixels(double factor)
{
    return points_to_pixels(nullptr, static_cast<double>(wheel_scroll_lines()) * factor);
}

int control_edge_width()
{
    const double edge = measure_dc_get().factor_scale(control_font_size()) *
                        setting_get_double(SETTING_ID_BORDER_THICKNESS) * 0.41;
    return std::max(1, floor_double(edge));
}

int kxs_window_border_thickness_sizable_get()
{
    const int px = points_to_pixels(nullptr, setting_get_double(SETTING_ID_SIZABLE_BORDER_THICKNESS) * 1.1);
    return std::clamp(px, 1, 100);
}

int kxs_window_border_thickness_static_get()
{
    const int px = points_to_pixels(nullptr, setting_get_double(SETTING_ID_STATIC_BORDER_THICKNESS) * 0.9);
    return std::clamp(px, 1, 80);
}

void FontDescriptor::control_default_fill(FontDescriptor& d)
{
    d.face = setting_get_string(SETTING_ID_CONTROL_FONT_FACE);
    d.style = static_cast<uint32_t>(setting_control_font_style());
    d.size = font_size_clamped(control_font_size());
    d.charset = static_cast<uint32_t>(setting_control_font_charset());
}

void FontDescriptor::menu_default_fill(FontDescriptor& d, double factor)
{
    d.face = setting_get_string(SETTING_ID_MENU_FONT_FACE);
    d.size = font_size_clamped(menu_font_points() * factor);
    d.style = static_cast<uint32_t>(setting_control_font_style());
}

int menubar_height_px()
{
    const double f = measure_dc_get().factor_get() * control_font_size();
    return std::max(8, truncate_to_int((setting_get_double(SETTING_ID_MENUBAR_HEIGHT) + 33.0) * f * 0.016));
}

uint32_t menubar_font_style()
{
    return (setting_get_bool(SETTING_ID_MENUBAR_FONT_BOLD) ? FONT_BOLD : 0u) |
           (setting_get_bool(SETTING_ID_MENUBAR_FONT_ITALICS) ? FONT_ITALIC : 0u);
}

} // namespace kx
