#pragma once
// Interface units: every length of the interface (border widths, gaps,
// margins, scroll steps, caption and control sizes) is stated in multiples
// of the control font's size and turned into pixels here, so that the one
// setting ControlFontSize zooms the whole interface.
//
// One unit is ControlFontSize points on the screen: the screen's vertical
// resolution (from the platform, never assumed) x units x ControlFontSize x
// 0.01388888888889. The constant is the stored one, slightly above 1/72,
// and the factors are multiplied in the order given, so that pixel sizes
// come out exactly as the interface was designed with (12 pixels for 9
// points at 96 dots per inch: 12.00000000000096). A device context, when
// given, adds its vertical scale, for printers and scaled surfaces.
//
// Pure computations over the settings, the screen and the device context;
// callable on any thread that may read settings.

#include "draw/kx_device_context.h"

#include <cstdint>

namespace kx {

// screen_dpi_y x units x ControlFontSize x 0.01388888888889 (x the dc's
// vertical scale).
double points_to_pixels_f(const DeviceContext* dc, double units);
// The same truncated toward zero.
int points_to_pixels(const DeviceContext* dc, double units);
// Lines of the control font: (GapFactor x lines) x screen_dpi_y x
// ControlFontSize x 0.016666666666668, rounded by the dc's horizontal scale
// (DeviceContext::x_scale_round).
int line_units_to_pixels(const DeviceContext* dc, double lines);
// GapFactor x 1.2: the height of a text line in control-font sizes.
double line_height_factor();
// The pixels a wheel notch scrolls: the system's wheel lines x factor, in
// units.
int wheel_scroll_pixels(double factor);
// max(1, floor(the measuring surface's factor x ControlFontSize x
// BorderThickness x 0.41)): a control's edge.
int control_edge_width();
// SizableBorderThickness x 1.1 units, clamped to 1..100 pixels.
int kxs_window_border_thickness_sizable_get();
// StaticBorderThickness x 0.9 units, clamped to 1..80 pixels.
int kxs_window_border_thickness_static_get();
// The framework menu bar's height: max(8, trunc((MenubarHeight + 33) x f x
// 0.016)) with f the measuring surface's factor x ControlFontSize.
int menubar_height_px();
// FONT_BOLD when MenubarFontBold, FONT_ITALIC when MenubarFontItalics.
uint32_t menubar_font_style();

} // namespace kx
