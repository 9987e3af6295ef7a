#pragma once
// The screen: its metrics (DPI and colour depth, read once and cached),
// its size, the work area, the list of monitors with their DPIs, the
// virtual screen, and the system metrics the framework's windows are
// measured by.
//
// Rectangles are the core's inclusive Rect. The caches and the list are
// process-wide, belong to the GUI thread and take no lock; each is read on
// first use and read again by screen_metrics_read / monitors_read when the
// display changes.

#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {

// Reads the screen's pixels per logical inch and colour depth into the
// cache.
void screen_metrics_read();
int screen_dpi_x();
int screen_dpi_y();
int screen_colour_depth();
// factor x the horizontal DPI, rounded.
int dpi_scale(double factor);
// inches x the vertical DPI, rounded.
int inches_to_pixels_y(double inches);

// SM_CXSCREEN, SM_CYSCREEN; the rectangle 0,0 to width - 1, height - 1.
int screen_width();
int screen_height();
Size screen_size();
Rect screen_rect();

// Reads the primary monitor's work area (SPI_GETWORKAREA) into the cache;
// on failure the screen rectangle is kept and the answer is false.
bool work_area_read();
Rect work_area();

// One monitor of the list.
struct DisplayMonitor {
    uint32_t handle = 0; // 0 for the single record that stands for the screen
    Rect monitor;
    Rect work;
    uint32_t flags = 0; // bit 0: primary
    String device;      // "\\.\DISPLAY1"; empty when the system gives none
    Size dpi_effective;
    Size dpi_angular;
    Size dpi_raw;
};
constexpr uint32_t DISPLAY_MONITOR_PRIMARY = 1;

// Re-reads the screen metrics and the work area and rebuilds the monitor
// list and the virtual screen.
void monitors_read();
int monitor_count();
// Null outside the list.
const DisplayMonitor* monitor_entry(int index);
// The monitor rectangle; the primary's for an index outside the list.
Rect monitor_rect(int index);
// The index of the monitor marked primary; 0 when none is.
int monitor_primary_index();
// The index of the monitor that shares the largest area with the
// rectangle; -1 when none shares any.
int monitor_for_rect(const Rect& rect);
// The work or monitor rectangle of that monitor; the screen when none.
Rect monitor_work_rect_for(const Rect& rect);
Rect monitor_rect_for(const Rect& rect);
// Among monitor rectangles (count at least 1): the one that shares the
// largest area with the rectangle, else the one whose centre is nearest to
// the rectangle's; 0 for an ill-formed rectangle.
int monitor_index_among(const Rect* areas, int count, const Rect& rect);
// The same over the monitor list: every rectangle has a monitor, so a
// window or position off every screen is brought back to the nearest.
int monitor_index_for_rect(const Rect& rect);
Rect monitor_work_area_for_rect(const Rect& rect);
Rect monitor_area_for_rect(const Rect& rect);
// Between workspace coordinates (relative to the work area, as Windows'
// window placements hold them) and screen coordinates: by the offset of the
// work area's corner from the monitor's corner, on the rectangle's best
// monitor (the primary when it lies on none).
Rect rect_workspace_to_screen(const Rect& rect);
Rect rect_screen_to_workspace(const Rect& rect);
// The union of all monitor rectangles, and its width (right - left + 1).
Rect virtual_screen_rect();
int virtual_screen_width();

// Turns the display off: DefWindowProcA (WM_SYSCOMMAND, SC_MONITORPOWER, 2)
// for the program's main window (else the active window), Windows' desktop
// window having no record here.
void monitor_power_off();
// Aero glass: a 32-bit screen, Windows Vista or 7, and the compositor on.
bool aero_glass_available();

// System metrics and parameters.
int small_icon_width();   // SM_CXSMICON
Size small_icon_size();   // SM_CXSMICON, SM_CYSMICON
int frame_width();        // SM_CXSIZEFRAME
int frame_height();       // SM_CYSIZEFRAME
int border_width();       // SM_CXFIXEDFRAME
int border_height();      // SM_CYFIXEDFRAME
int vscroll_width();      // SM_CXVSCROLL
int hscroll_height();     // SM_CYHSCROLL
int caption_height();     // SM_CYCAPTION
bool drop_shadow_enabled(); // SPI_GETDROPSHADOW
COLORREF system_color(int index);

} // namespace kx
