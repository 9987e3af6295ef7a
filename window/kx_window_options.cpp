// The options a user sets for each window, saved with the window's
// settings: above all others, no balloon help, minimize to the
// notification area, no gap to the work-area edge, and transparency.
//
// Transparency is a percentage from 0 (opaque) to 100. A loaded value of
// 100 or more (or below 0) is taken as 0, so that no saved value can make
// a window invisible with no way to reach its options again.

#include "core/values/kx_serializer.h"
#include "draw/kx_font.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

namespace {

constexpr int32_t k_transparency_most = 100;
constexpr int32_t k_alpha_opaque = 255;

} // namespace

bool WindowBase::transparency_possible() const { return !flag_test(WINDOW_OWN_DC); }

bool WindowBase::transparency_apply() { return transparency_set(transparency * 0.01); }

bool WindowBase::transparency_off()
{
    transparency = 0;
    return transparency_set(0.0);
}

bool WindowBase::transparency_set(double t)
{
    if (!hwnd || !transparency_possible())
        return false;
    const double alpha_exact = (1.0 - t) * 255.0;
    const int32_t alpha = std::clamp(int32_t(alpha_exact), 0, k_alpha_opaque);
    const uint32_t ex = uint32_t(pf_get_window_long(hwnd, PF_GWL_EXSTYLE));
    if (alpha >= k_alpha_opaque) {
        // Opaque: the window leaves the layered path altogether.
        if (ex & PF_WS_EX_LAYERED)
            pf_set_window_long(hwnd, PF_GWL_EXSTYLE, int32_t(ex & ~PF_WS_EX_LAYERED));
        return true;
    }
    pf_set_window_long(hwnd, PF_GWL_EXSTYLE, int32_t(ex | PF_WS_EX_LAYERED));
    if (pf_set_layered_window_attributes(hwnd, 0, uint8_t(alpha), PF_LWA_ALPHA))
        return true;
    pf_set_window_long(hwnd, PF_GWL_EXSTYLE, int32_t(ex & ~PF_WS_EX_LAYERED));
    return false;
}

bool WindowBase::options_exchange(Serializer& s)
{
    // The options are bytes so that menus can bind their check marks.
    auto exchange_flag = [&s](const char* name, uint8_t& flag) {
        bool b = flag != 0;
        if (s.exchange_bool(name, b) && !s.saving)
            flag = b ? 1 : 0;
    };
    if (!(flags2 & WINDOW2_NO_ABOVE_ALL_OPTION))
        exchange_flag("AboveAll", above_all);
    if (!(flags2 & WINDOW2_NO_BALLOON_OPTION))
        exchange_flag("BalloonDisabled", balloon_disabled);
    // Every window reads it; only a top-level window with an icon of its
    // own in the notification area has the option to write.
    if (!s.saving || (!parent && tray_icon_present()))
        exchange_flag("MinimizeToTray", tray_on_minimize);
    if (edge_gap_offered)
        exchange_flag("EdgeGapDisabled", edge_gap_disabled);
    const bool transparent = transparency_offered && transparency_possible();
    const int32_t before = transparency;
    if (transparent) {
        int value = transparency;
        if (s.exchange_int("Transparency", value) && !s.saving)
            transparency = value;
    }
    if (s.saving)
        return true;
    topmost_set(above_all);
    if (transparent) {
        if (transparency >= k_transparency_most || transparency < 0)
            transparency = 0;
        if (transparency != before)
            transparency_apply();
    }
    return true;
}

// --- Text metrics ---

namespace {

// A font cannot be had: the height a row is built on instead.
constexpr int32_t k_font_height_fallback = 20;
// The width of an average character when the font gives none, in points.
constexpr double k_average_char_points = 0.38;
// The gap above and below a row's text, in points.
constexpr double k_row_gap_points = 0.09;

} // namespace

int32_t WindowBase::default_font_height()
{
    DeviceContext& dc = measure_dc_get(this);
    FontData* data = dc.font_push_default();
    if (!data)
        return k_font_height_fallback;
    const int32_t h = data->height;
    dc.font_pop();
    return h;
}

double WindowBase::text_width_unit()
{
    DeviceContext& dc = measure_dc_get(this);
    double unit = 0;
    if (FontData* data = dc.font_push_default()) {
        unit = data->average_char_width;
        dc.font_pop();
    }
    return unit > 1.0 ? unit : points_to_pixels_f(nullptr, k_average_char_points);
}

int32_t WindowBase::default_text_row_height()
{
    return default_font_height() + 2 * (points_to_pixels(nullptr, k_row_gap_points) + control_border_get());
}

int32_t WindowBase::text_row_height(const FontDescriptor& font)
{
    DeviceContext& dc = measure_dc_get(this);
    const int h = dc.font_height(font);
    return (h < 0 ? k_font_height_fallback : h) + 2 * (points_to_pixels(nullptr, k_row_gap_points) + control_border_get());
}

bool WindowBase::owner_hidden() const
{
    if (is_valid(parent))
        return !parent->hwnd || !pf_is_window_visible(parent->hwnd) || parent->any_minimized();
    if (!parent_hwnd)
        return false;
    return !pf_is_window_visible(parent_hwnd) || pf_is_iconic(parent_hwnd);
}

} // namespace kx
