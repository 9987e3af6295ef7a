// Windows 10's default metrics, colours and parameters.

#include "platform/win/pf_win_metrics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"
// The system colour brushes are stock objects of the drawing layer's
// table: only its internals can mark an object stock.
#include "platform/gdi/pf_gdi_internal.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_monitor.h"

namespace kx {
namespace {

std::atomic<bool> g_session_ending{false};
std::atomic<bool> g_buttons_swapped{false};

// A size Windows reports at 96 dots per inch, at `dpi`: MulDiv's rounding.
int32_t scaled(int32_t value, uint32_t dpi) {
    return int32_t(std::lround(double(value) * double(dpi) / 96.0));
}

// The non-client sizes at 96 dots per inch, from which Windows derives the
// caption, menu and frame metrics. The 1-pixel border does not grow with
// the DPI.
constexpr int32_t nc_border = 1;
constexpr int32_t nc_scroll = 17;
constexpr int32_t nc_caption_width = 36;
constexpr int32_t nc_caption_height = 22;
constexpr int32_t nc_sm_caption = 22;
constexpr int32_t nc_menu = 19;
constexpr int32_t nc_padded_border = 4;
constexpr int32_t fixed_frame = 3;
constexpr int32_t font_height = -12;

struct Desktop {
    PfRect primary;
    PfRect primary_work;
    PfRect virtual_screen;
    int32_t count = 0;
};

Desktop desktop() {
    Desktop d;
    std::vector<PfMonitorDesc> monitors = pf_monitors_get();
    d.count = int32_t(monitors.size());
    bool first = true;
    for (const PfMonitorDesc& m : monitors) {
        if (m.primary) {
            d.primary = m.rect;
            d.primary_work = m.work;
        }
        if (first) {
            d.virtual_screen = m.rect;
            first = false;
        } else {
            d.virtual_screen.left = std::min(d.virtual_screen.left, m.rect.left);
            d.virtual_screen.top = std::min(d.virtual_screen.top, m.rect.top);
            d.virtual_screen.right = std::max(d.virtual_screen.right, m.rect.right);
            d.virtual_screen.bottom = std::max(d.virtual_screen.bottom, m.rect.bottom);
        }
    }
    return d;
}

int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }

int32_t metric(int32_t index, uint32_t dpi) {
    auto s = [dpi](int32_t v) { return scaled(v, dpi); };
    int32_t frame = nc_border + s(fixed_frame);
    switch (index) {
    case PF_SM_CXSCREEN: return width(desktop().primary);
    case PF_SM_CYSCREEN: return height(desktop().primary);
    case PF_SM_CXVSCROLL:
    case PF_SM_CYHSCROLL:
    case PF_SM_CYVSCROLL:
    case PF_SM_CXHSCROLL:
    case PF_SM_CYVTHUMB:
    case PF_SM_CXHTHUMB: return s(nc_scroll);
    case PF_SM_CYCAPTION: return s(nc_caption_height) + 1;
    case PF_SM_CXBORDER:
    case PF_SM_CYBORDER:
    case PF_SM_CXFOCUSBORDER:
    case PF_SM_CYFOCUSBORDER: return 1;
    case PF_SM_CXFIXEDFRAME:
    case PF_SM_CYFIXEDFRAME: return s(fixed_frame);
    case PF_SM_CXICON:
    case PF_SM_CYICON:
    case PF_SM_CXCURSOR:
    case PF_SM_CYCURSOR: return s(32);
    case PF_SM_CYMENU: return s(nc_menu) + 1;
    case PF_SM_CXFULLSCREEN: return width(desktop().primary_work);
    case PF_SM_CYFULLSCREEN: return height(desktop().primary_work) - (s(nc_caption_height) + 1);
    case PF_SM_MOUSEPRESENT: return 1;
    case PF_SM_SWAPBUTTON: return g_buttons_swapped.load() ? 1 : 0;
    case PF_SM_CXMIN:
    case PF_SM_CXMINTRACK: return s(136);
    // The caption and the sizing frame with its padding, top and bottom.
    case PF_SM_CYMIN:
    case PF_SM_CYMINTRACK: return s(nc_caption_height) + 1 + 2 * (frame + s(nc_padded_border));
    case PF_SM_CXSIZE: return s(nc_caption_width);
    case PF_SM_CYSIZE: return s(nc_caption_height);
    case PF_SM_CXSIZEFRAME:
    case PF_SM_CYSIZEFRAME: return frame;
    // Mouse tolerances stay in physical pixels.
    case PF_SM_CXDOUBLECLK:
    case PF_SM_CYDOUBLECLK:
    case PF_SM_CXDRAG:
    case PF_SM_CYDRAG: return 4;
    case PF_SM_CXICONSPACING:
    case PF_SM_CYICONSPACING: return s(75);
    case PF_SM_CMOUSEBUTTONS: return 3;
    case PF_SM_CXEDGE:
    case PF_SM_CYEDGE: return s(2);
    case PF_SM_CXMINSPACING:
    case PF_SM_CXMINIMIZED: return s(160);
    case PF_SM_CYMINSPACING:
    case PF_SM_CYMINIMIZED: return s(28);
    case PF_SM_CXSMICON:
    case PF_SM_CYSMICON: return s(16);
    case PF_SM_CYSMCAPTION: return s(nc_sm_caption) + 1;
    case PF_SM_CXSMSIZE:
    case PF_SM_CYSMSIZE: return s(nc_sm_caption);
    case PF_SM_CXMENUSIZE:
    case PF_SM_CYMENUSIZE: return s(nc_menu);
    case PF_SM_ARRANGE: return 8;  // ARW_HIDE: minimised windows are hidden
    // A maximised window's frame lies outside the work area, a
    // window may grow to the whole desktop with its frame.
    case PF_SM_CXMAXIMIZED: return width(desktop().primary_work) + 2 * (frame + s(nc_padded_border));
    case PF_SM_CYMAXIMIZED: return height(desktop().primary_work) + 2 * (frame + s(nc_padded_border));
    case PF_SM_CXMAXTRACK: return width(desktop().virtual_screen) + 2 * (frame + s(nc_padded_border));
    case PF_SM_CYMAXTRACK: return height(desktop().virtual_screen) + 2 * (frame + s(nc_padded_border));
    case PF_SM_NETWORK: return 3;
    case PF_SM_CXMENUCHECK:
    case PF_SM_CYMENUCHECK: return s(15);
    case PF_SM_MOUSEWHEELPRESENT: return 1;
    case PF_SM_XVIRTUALSCREEN: return desktop().virtual_screen.left;
    case PF_SM_YVIRTUALSCREEN: return desktop().virtual_screen.top;
    case PF_SM_CXVIRTUALSCREEN: return width(desktop().virtual_screen);
    case PF_SM_CYVIRTUALSCREEN: return height(desktop().virtual_screen);
    case PF_SM_CMONITORS: return desktop().count;
    case PF_SM_SAMEDISPLAYFORMAT: return 1;
    case PF_SM_CXPADDEDBORDER: return s(nc_padded_border);
    case PF_SM_REMOTESESSION: return 0;
    case PF_SM_SHUTTINGDOWN: return g_session_ending.load(std::memory_order_relaxed) ? 1 : 0;
    default: return 0;
    }
}

// Windows 10's default colour scheme, by COLOR_* index (25 has no colour).
constexpr COLORREF sys_colors[] = {
    pf_rgb(200, 200, 200),  // COLOR_SCROLLBAR
    pf_rgb(0, 0, 0),        // COLOR_BACKGROUND
    pf_rgb(153, 180, 209),  // COLOR_ACTIVECAPTION
    pf_rgb(191, 205, 219),  // COLOR_INACTIVECAPTION
    pf_rgb(240, 240, 240),  // COLOR_MENU
    pf_rgb(255, 255, 255),  // COLOR_WINDOW
    pf_rgb(100, 100, 100),  // COLOR_WINDOWFRAME
    pf_rgb(0, 0, 0),        // COLOR_MENUTEXT
    pf_rgb(0, 0, 0),        // COLOR_WINDOWTEXT
    pf_rgb(0, 0, 0),        // COLOR_CAPTIONTEXT
    pf_rgb(180, 180, 180),  // COLOR_ACTIVEBORDER
    pf_rgb(244, 247, 252),  // COLOR_INACTIVEBORDER
    pf_rgb(171, 171, 171),  // COLOR_APPWORKSPACE
    pf_rgb(0, 120, 215),    // COLOR_HIGHLIGHT
    pf_rgb(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    pf_rgb(240, 240, 240),  // COLOR_BTNFACE
    pf_rgb(160, 160, 160),  // COLOR_BTNSHADOW
    pf_rgb(109, 109, 109),  // COLOR_GRAYTEXT
    pf_rgb(0, 0, 0),        // COLOR_BTNTEXT
    pf_rgb(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    pf_rgb(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    pf_rgb(105, 105, 105),  // COLOR_3DDKSHADOW
    pf_rgb(227, 227, 227),  // COLOR_3DLIGHT
    pf_rgb(0, 0, 0),        // COLOR_INFOTEXT
    pf_rgb(255, 255, 225),  // COLOR_INFOBK
    pf_rgb(0, 0, 0),        // 25
    pf_rgb(0, 102, 204),    // COLOR_HOTLIGHT
    pf_rgb(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    pf_rgb(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    pf_rgb(0, 120, 215),    // COLOR_MENUHILIGHT
    pf_rgb(240, 240, 240),  // COLOR_MENUBAR
};
constexpr int32_t sys_color_count = int32_t(std::size(sys_colors));

bool color_index_valid(int32_t index) { return index >= 0 && index < sys_color_count; }

struct SysBrushes {
    HBRUSH brushes[sys_color_count] = {};
};

const SysBrushes& sys_brushes() {
    static const SysBrushes* b = [] {
        auto* made = new SysBrushes;
        for (int32_t i = 0; i < sys_color_count; ++i) {
            auto brush = std::make_unique<gdi::Brush>();
            brush->kind = PF_OBJ_BRUSH;
            brush->style = PF_BS_SOLID;
            brush->color = sys_colors[i];
            brush->stock = true;
            made->brushes[i] = gdi::handle_add(std::move(brush));
        }
        return made;
    }();
    return *b;
}

// The Segoe UI font Windows 10 uses for captions, menus, status bars and
// message boxes: normal weight, DEFAULT_CHARSET, CLEARTYPE_QUALITY.
template <class LogFont>
void system_font(LogFont& f, uint32_t dpi) {
    f = LogFont{};
    f.height = scaled(font_height, dpi);
    f.weight = 400;
    f.char_set = 1;
    f.quality = 5;
    const char* face = "Segoe UI";
    for (size_t i = 0; face[i]; ++i) f.face_name[i] = std::remove_reference_t<decltype(f.face_name[0])>(face[i]);
}

template <class Metrics>
void nc_metrics(Metrics& m, uint32_t dpi) {
    uint32_t size = m.cb_size;
    m = Metrics{};
    m.cb_size = size;
    m.border_width = nc_border;
    m.scroll_width = m.scroll_height = scaled(nc_scroll, dpi);
    m.caption_width = scaled(nc_caption_width, dpi);
    m.caption_height = scaled(nc_caption_height, dpi);
    system_font(m.caption_font, dpi);
    m.sm_caption_width = m.sm_caption_height = scaled(nc_sm_caption, dpi);
    system_font(m.sm_caption_font, dpi);
    m.menu_width = m.menu_height = scaled(nc_menu, dpi);
    system_font(m.menu_font, dpi);
    system_font(m.status_font, dpi);
    system_font(m.message_font, dpi);
    m.padded_border_width = scaled(nc_padded_border, dpi);
}

// Fills a NONCLIENTMETRICS of either size Windows takes; the one without
// the padded border is the record less its last field.
template <class Metrics>
bool nc_metrics_get(void* param) {
    uint32_t size;
    std::memcpy(&size, param, sizeof size);
    if (size != sizeof(Metrics) && size != sizeof(Metrics) - sizeof(int32_t)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    Metrics m;
    m.cb_size = size;
    nc_metrics(m, pf_get_dpi_for_system());
    std::memcpy(param, &m, size);
    return true;
}

void put_bool(void* param, bool value) {
    int32_t v = value ? 1 : 0;
    std::memcpy(param, &v, sizeof v);
}

void put_uint(void* param, uint32_t value) { std::memcpy(param, &value, sizeof value); }

template <class Metrics, class LogFont>
bool parameters(uint32_t action, void* param) {
    if (!param) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    switch (action) {
    case PF_SPI_GETNONCLIENTMETRICS: return nc_metrics_get<Metrics>(param);
    case PF_SPI_GETICONTITLELOGFONT: {
        LogFont f;
        system_font(f, pf_get_dpi_for_system());
        std::memcpy(param, &f, sizeof f);
        return true;
    }
    case PF_SPI_GETWORKAREA: {
        PfRect work = desktop().primary_work;
        std::memcpy(param, &work, sizeof work);
        return true;
    }
    case PF_SPI_GETBEEP:
    case PF_SPI_GETDRAGFULLWINDOWS:
    case PF_SPI_GETFONTSMOOTHING:
    case PF_SPI_GETMENUANIMATION:
    case PF_SPI_GETCOMBOBOXANIMATION:
    case PF_SPI_GETLISTBOXSMOOTHSCROLLING:
    case PF_SPI_GETGRADIENTCAPTIONS:
    case PF_SPI_GETHOTTRACKING:
    case PF_SPI_GETMENUFADE:
    case PF_SPI_GETSELECTIONFADE:
    case PF_SPI_GETTOOLTIPANIMATION:
    case PF_SPI_GETTOOLTIPFADE:
    case PF_SPI_GETCURSORSHADOW:
    case PF_SPI_GETFLATMENU:
    case PF_SPI_GETDROPSHADOW:
    case PF_SPI_GETUIEFFECTS:
    case PF_SPI_GETCLIENTAREAANIMATION: put_bool(param, true); return true;
    case PF_SPI_GETSHOWSOUNDS:
    case PF_SPI_GETKEYBOARDCUES: put_bool(param, false); return true;
    case PF_SPI_GETKEYBOARDDELAY: put_uint(param, 1); return true;    // 500 ms
    case PF_SPI_GETKEYBOARDSPEED: put_uint(param, 31); return true;   // the fastest
    case PF_SPI_GETMOUSEHOVERWIDTH:
    case PF_SPI_GETMOUSEHOVERHEIGHT: put_uint(param, 4); return true;
    case PF_SPI_GETMOUSEHOVERTIME:
    case PF_SPI_GETMENUSHOWDELAY: put_uint(param, 400); return true;
    case PF_SPI_GETWHEELSCROLLLINES:
    case PF_SPI_GETWHEELSCROLLCHARS: put_uint(param, 3); return true;
    case PF_SPI_GETCARETWIDTH:
    case PF_SPI_GETFOCUSBORDERWIDTH:
    case PF_SPI_GETFOCUSBORDERHEIGHT: put_uint(param, 1); return true;
    case PF_SPI_GETFONTSMOOTHINGTYPE: put_uint(param, pf_font_smoothing_type()); return true;
    case PF_SPI_GETFONTSMOOTHINGCONTRAST: put_uint(param, 1200); return true;
    default: pf_last_error_set(PF_ERROR_INVALID_SPI_VALUE); return false;
    }
}

}  // namespace

int32_t pf_get_system_metrics(int32_t index) { return metric(index, pf_get_dpi_for_system()); }

int32_t pf_get_system_metrics_for_dpi(int32_t index, uint32_t dpi) {
    if (dpi == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return metric(index, dpi);
}

void pf_session_ending_set(bool ending) { g_session_ending.store(ending, std::memory_order_relaxed); }

bool pf_swap_mouse_button(bool swap) { return g_buttons_swapped.exchange(swap); }

COLORREF pf_get_sys_color(int32_t index) { return color_index_valid(index) ? sys_colors[index] : 0; }

HBRUSH pf_get_sys_color_brush(int32_t index) { return color_index_valid(index) ? sys_brushes().brushes[index] : 0; }

bool pf_system_parameters_info_a(uint32_t action, uint32_t, void* param, uint32_t) {
    return parameters<PfNonClientMetricsA, PfLogFontA>(action, param);
}

bool pf_system_parameters_info_w(uint32_t action, uint32_t, void* param, uint32_t) {
    return parameters<PfNonClientMetricsW, PfLogFontW>(action, param);
}

uint32_t pf_get_double_click_time() { return 500; }

}  // namespace kx
