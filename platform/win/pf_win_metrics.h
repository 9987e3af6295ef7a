#pragma once
// System metrics, colours and parameters: GetSystemMetrics,
// GetSystemMetricsForDpi, GetSysColor, GetSysColorBrush,
// SystemParametersInfoA/W and GetDoubleClickTime (GetCaretBlinkTime is
// the caret's, pf_win_caret.h).
//
// The values are Windows 10's defaults: the sizes it reports at 96 dots per
// inch, scaled to the system DPI (the drawing layer's screen) as Windows
// scales them, rounded half away from zero; its default colour scheme; its
// default parameters. Screen sizes come from the monitor list
// (pf_win_monitor.h).
//
// Every call is safe from any thread.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_keys.h"
#include "platform/gdi/pf_gdi_font.h"

namespace kx {

// The metric of a SM_* index at the system DPI; 0 for an index this layer
// does not know, as Windows answers an unknown one.
int32_t pf_get_system_metrics(int32_t index);
// The same at a DPI of the caller's choosing (the screen sizes stay as
// they are).
int32_t pf_get_system_metrics_for_dpi(int32_t index, uint32_t dpi);

// SwapMouseButton: the user's choice that the right button is the primary
// one (SM_SWAPBUTTON), set by the display from its pointer mapping.
// Answers whether they were swapped before.
bool pf_swap_mouse_button(bool swap);

// The session is ending (SM_SHUTTINGDOWN): set by the window system when
// it learns that the user logs off or the machine shuts down.
void pf_session_ending_set(bool ending);

// The colour of a COLOR_* index; 0 for an index outside 0..30.
COLORREF pf_get_sys_color(int32_t index);
// A solid brush of that colour, made once: DeleteObject leaves it alone
// (it is marked stock). 0 for an index outside 0..30.
HBRUSH pf_get_sys_color_brush(int32_t index);

// NONCLIENTMETRICSA (344 bytes; 340 without the padded border, which
// Windows also takes) and NONCLIENTMETRICSW (504; 500).
struct PfNonClientMetricsA {
    uint32_t cb_size = sizeof(PfNonClientMetricsA);
    int32_t border_width = 0;
    int32_t scroll_width = 0;
    int32_t scroll_height = 0;
    int32_t caption_width = 0;
    int32_t caption_height = 0;
    PfLogFontA caption_font;
    int32_t sm_caption_width = 0;
    int32_t sm_caption_height = 0;
    PfLogFontA sm_caption_font;
    int32_t menu_width = 0;
    int32_t menu_height = 0;
    PfLogFontA menu_font;
    PfLogFontA status_font;
    PfLogFontA message_font;
    int32_t padded_border_width = 0;
};
struct PfNonClientMetricsW {
    uint32_t cb_size = sizeof(PfNonClientMetricsW);
    int32_t border_width = 0;
    int32_t scroll_width = 0;
    int32_t scroll_height = 0;
    int32_t caption_width = 0;
    int32_t caption_height = 0;
    PfLogFontW caption_font;
    int32_t sm_caption_width = 0;
    int32_t sm_caption_height = 0;
    PfLogFontW sm_caption_font;
    int32_t menu_width = 0;
    int32_t menu_height = 0;
    PfLogFontW menu_font;
    PfLogFontW status_font;
    PfLogFontW message_font;
    int32_t padded_border_width = 0;
};
static_assert(sizeof(PfNonClientMetricsA) == 344);
static_assert(sizeof(PfNonClientMetricsW) == 504);

// SystemParametersInfo for the SPI_GET* actions of pf_win_keys.h, writing
// to `param` as Windows does: a BOOL (int32_t) for the on/off ones, a UINT
// for counts and times, a RECT for the work area, a LOGFONT for the icon
// title font, a NONCLIENTMETRICS whose cb_size the caller has set
// (`ui_param` and `win_ini` are not looked at). False with 87 for a null `param` or a wrong size, with
// 1439 for an action this layer does not answer (the SPI_SET* ones among
// them: the settings cannot be changed here).
bool pf_system_parameters_info_a(uint32_t action, uint32_t ui_param, void* param, uint32_t win_ini);
bool pf_system_parameters_info_w(uint32_t action, uint32_t ui_param, void* param, uint32_t win_ini);

// Windows' default: 500 ms between the clicks of a double click.
uint32_t pf_get_double_click_time();

}  // namespace kx
