/*
 * Answers questions about the displays from one process-wide cache. The cache fills in stages on
 * first use: DPI and depth, the work area, then the monitor list, which builds on the other two.
 * Lookups by rectangle choose the largest overlap; one family accepts that no monitor matches and
 * falls back to the screen, the other goes on to the nearest centre. Screen size and system
 * metrics are not cached but asked of the system at each call. After a display change
 * monitors_read must run, as nothing here notices one.
 */
#include "system/gdi/kx_screen.h"

#include "core/numbers/kx_numeric.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_monitor.h"
#include "system/gdi/kx_gdi.h"
#include "system/os/kx_os_version.h"
#include "system/process/kx_main_window.h"

#include <climits>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// Each part has its own flag, so asking for the DPI does not enumerate monitors. 96 DPI and 32
// bits stand until a screen DC has been read. virtual_screen has no flag of its own and is valid
// once monitors_read has run.
struct ScreenCache {
    bool metrics_read = false;
    int dpi_x = 96;
    int dpi_y = 96;
    int depth = 32;
    bool work_read = false;
    Rect work;
    bool monitors_read = false;
    std::vector<DisplayMonitor> monitors;
    Rect virtual_screen;
};

// Lives as long as the program: windows may still ask while statics go at
// exit.
ScreenCache& cache()
{
    static auto* c = new ScreenCache;
    return *c;
}

void metrics_once()
{
    if (!cache().metrics_read)
        screen_metrics_read();
}

void monitors_once()
{
    if (!cache().monitors_read)
        monitors_read();
}

Size dpi_of(HMONITOR monitor, int kind, const Size* fallback)
{
    uint32_t x = 0, y = 0;
    if (pf_get_dpi_for_monitor(monitor, kind, &x, &y) == PF_S_OK && x && y)
        return Size(static_cast<int>(x), static_cast<int>(y));
    return *fallback;
}

bool monitor_visit(HMONITOR handle, HDC, PfRect*, intptr_t data)
{
    auto* list = reinterpret_cast<std::vector<DisplayMonitor>*>(data);
    PfMonitorInfoExA info;
    // True goes on with the enumeration: a monitor that cannot be read is left out and the next
    // ones are still listed.
    if (!pf_get_monitor_info_a(handle, &info.info))
        return true;
    DisplayMonitor m;
    m.handle = handle;
    m.monitor = rect_from_exclusive(info.info.monitor);
    m.work = rect_from_exclusive(info.info.work);
    m.flags = (info.info.flags & PF_MONITORINFOF_PRIMARY) ? DISPLAY_MONITOR_PRIMARY : 0;
    // The name may fill its array without a closing zero, so the search is bounded by the array.
    if (info.device[0])
        m.device.set(info.device, static_cast<int>(strnlen(info.device, sizeof info.device)));
    const Size screen(cache().dpi_x, cache().dpi_y);
    // Kinds 0, 1 and 2 are the effective, angular and raw DPI. The effective one falls back to the
    // screen's, the others to the effective one, so it must come first: an effective 144 with no
    // raw value gives a raw 144 too.
    m.dpi_effective = dpi_of(handle, 0, &screen);
    m.dpi_angular = dpi_of(handle, 1, &m.dpi_effective);
    m.dpi_raw = dpi_of(handle, 2, &m.dpi_effective);
    list->push_back(m);
    return true;
}

int64_t overlap_area(const Rect& a, const Rect& b)
{
    // Edges are inclusive, so 0 to 99 against 50 to 149 shares 99 - 50 + 1 = 50 columns. Both
    // spans are tested because two negative ones would multiply to a positive area. The
    // differences are taken in 64 bits, as edges far apart would overflow an int.
    const int64_t w = int64_t(a.right < b.right ? a.right : b.right) - (a.left > b.left ? a.left : b.left) + 1;
    const int64_t h = int64_t(a.bottom < b.bottom ? a.bottom : b.bottom) - (a.top > b.top ? a.top : b.top) + 1;
    return w > 0 && h > 0 ? w * h : 0;
}

// The offset of a monitor's work area from its corner.
Point work_offset(const Rect& rect)
{
    int i = monitor_for_rect(rect);
    if (i < 0)
        i = monitor_primary_index();
    const DisplayMonitor* m = monitor_entry(i);
    if (!m)
        return Point();
    // A bar 40 pixels high along the top gives 0,40; one along the bottom or right leaves the
    // corner in place and gives 0,0.
    return Point(m->work.left - m->monitor.left, m->work.top - m->monitor.top);
}

} // namespace

// --- Metrics ---

void screen_metrics_read()
{
    ScreenCache& c = cache();
    const HDC dc = screen_dc_get();
    if (dc) {
        c.dpi_x = pf_get_device_caps(dc, PF_LOGPIXELSX);
        c.dpi_y = pf_get_device_caps(dc, PF_LOGPIXELSY);
        c.depth = pf_get_device_caps(dc, PF_BITSPIXEL);
        screen_dc_release(dc);
    }
    // Set even without a DC, so the getters do not try again at each call; the earlier values, or
    // the defaults, stay.
    c.metrics_read = true;
}

int screen_dpi_x()
{
    metrics_once();
    return cache().dpi_x;
}

int screen_dpi_y()
{
    metrics_once();
    return cache().dpi_y;
}

int screen_colour_depth()
{
    metrics_once();
    return cache().depth;
}

int dpi_scale(double factor) { return round_double(factor * screen_dpi_x()); }

int inches_to_pixels_y(double inches) { return round_double(inches * screen_dpi_y()); }

int screen_width() { return pf_get_system_metrics(PF_SM_CXSCREEN); }
int screen_height() { return pf_get_system_metrics(PF_SM_CYSCREEN); }
Size screen_size() { return Size(screen_width(), screen_height()); }
Rect screen_rect() { return Rect(0, 0, screen_width() - 1, screen_height() - 1); }

bool work_area_read()
{
    ScreenCache& c = cache();
    c.work_read = true;
    PfRect r;
    if (pf_system_parameters_info_a(PF_SPI_GETWORKAREA, 0, &r, 0)) {
        c.work = rect_from_exclusive(r);
        return true;
    }
    c.work = screen_rect();
    return false;
}

Rect work_area()
{
    if (!cache().work_read)
        work_area_read();
    return cache().work;
}

// --- Monitors ---

void monitors_read()
{
    // Both reads come before the enumeration: monitor_visit falls back to the cached DPI, and the
    // single record below uses the cached work area.
    screen_metrics_read();
    work_area_read();
    ScreenCache& c = cache();
    c.monitors.clear();
    c.monitors_read = true;
    pf_enum_display_monitors(0, nullptr, monitor_visit, reinterpret_cast<intptr_t>(&c.monitors));
    if (c.monitors.empty()) {
        // No monitor to list: one record stands for the whole screen.
        DisplayMonitor m;
        m.monitor = screen_rect();
        m.work = c.work;
        m.flags = DISPLAY_MONITOR_PRIMARY;
        m.dpi_effective = m.dpi_angular = m.dpi_raw = Size(c.dpi_x, c.dpi_y);
        c.monitors.push_back(m);
    }
    c.virtual_screen = c.monitors.front().monitor;
    for (const DisplayMonitor& m : c.monitors)
        c.virtual_screen.unite(m.monitor);
}

int monitor_count()
{
    monitors_once();
    return static_cast<int>(cache().monitors.size());
}

// The pointer leads into the cached vector, so it must not be kept across monitors_read, which
// clears and refills the list. An index of -1 from monitor_for_rect gives null.
const DisplayMonitor* monitor_entry(int index)
{
    monitors_once();
    const auto& list = cache().monitors;
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

Rect monitor_rect(int index)
{
    const DisplayMonitor* m = monitor_entry(index);
    if (!m)
        m = monitor_entry(monitor_primary_index());
    return m ? m->monitor : screen_rect();
}

int monitor_primary_index()
{
    monitors_once();
    const auto& list = cache().monitors;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].flags & DISPLAY_MONITOR_PRIMARY)
            return static_cast<int>(i);
    return 0;
}

int monitor_for_rect(const Rect& rect)
{
    monitors_once();
    const auto& list = cache().monitors;
    // Only a strictly larger area replaces the best one, so a tie goes to the earlier monitor and
    // a rectangle that overlaps none keeps -1.
    int best = -1;
    int64_t best_area = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int64_t area = overlap_area(rect, list[i].monitor);
        if (area > best_area) {
            best_area = area;
            best = static_cast<int>(i);
        }
    }
    return best;
}

Rect monitor_work_rect_for(const Rect& rect)
{
    const DisplayMonitor* m = monitor_entry(monitor_for_rect(rect));
    return m ? m->work : screen_rect();
}

Rect monitor_rect_for(const Rect& rect)
{
    const DisplayMonitor* m = monitor_entry(monitor_for_rect(rect));
    return m ? m->monitor : screen_rect();
}

int monitor_index_among(const Rect* areas, int count, const Rect& rect)
{
    if (!areas || count < 1 || rect.left > rect.right || rect.top > rect.bottom)
        return 0;
    int best = -1;
    int64_t best_area = 0;
    for (int i = 0; i < count; ++i) {
        const int64_t area = overlap_area(rect, areas[i]);
        if (area > best_area) {
            best_area = area;
            best = i;
        }
    }
    if (best >= 0)
        return best;
    // Twice the centres, which orders the same; in double, since the
    // differences reach 2^33 and their squares would not fit 64 bits.
    best = 0;
    double nearest = -1;
    for (int i = 0; i < count; ++i) {
        // An area of 0 to 99 has the sum 99 and a rectangle of 200 to 299 the sum 499, so dx is
        // -400, twice the distance of 200 between the centres.
        const double dx = (double(areas[i].left) + areas[i].right) - (double(rect.left) + rect.right);
        const double dy = (double(areas[i].top) + areas[i].bottom) - (double(rect.top) + rect.bottom);
        const double d = dx * dx + dy * dy;
        if (nearest < 0 || d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

int monitor_index_for_rect(const Rect& rect)
{
    monitors_once();
    const auto& list = cache().monitors;
    std::vector<Rect> areas;
    areas.reserve(list.size());
    for (const DisplayMonitor& m : list)
        areas.push_back(m.monitor);
    return areas.empty() ? 0 : monitor_index_among(areas.data(), static_cast<int>(areas.size()), rect);
}

Rect monitor_work_area_for_rect(const Rect& rect)
{
    // A window off every screen gets the nearest monitor here, where monitor_work_rect_for would
    // answer the whole screen.
    const DisplayMonitor* m = monitor_entry(monitor_index_for_rect(rect));
    return m ? m->work : screen_rect();
}

Rect monitor_area_for_rect(const Rect& rect)
{
    const DisplayMonitor* m = monitor_entry(monitor_index_for_rect(rect));
    return m ? m->monitor : screen_rect();
}

Rect rect_workspace_to_screen(const Rect& rect)
{
    Rect r = rect;
    // The monitor is looked up with the rectangle as given, before it moves. With a 40-pixel bar
    // on top, a top of 100 becomes 140; rect_screen_to_workspace takes the 40 off again.
    const Point d = work_offset(rect);
    r.offset_xy(d.x, d.y);
    return r;
}

Rect rect_screen_to_workspace(const Rect& rect)
{
    Rect r = rect;
    const Point d = work_offset(rect);
    r.offset_xy(-d.x, -d.y);
    return r;
}

Rect virtual_screen_rect()
{
    monitors_once();
    return cache().virtual_screen;
}

int virtual_screen_width()
{
    const Rect r = virtual_screen_rect();
    // Monitors left of the primary have negative coordinates: -1920 to 1919 gives 1919 + 1920 + 1
    // = 3840.
    return r.right - r.left + 1;
}

void monitor_power_off()
{
    HWND window = main_window_handle();
    if (!window)
        window = pf_get_active_window();
    if (window)
        pf_def_window_proc_a(window, PF_WM_SYSCOMMAND, PF_SC_MONITORPOWER, 2);
}

bool aero_glass_available()
{
    if (screen_colour_depth() != 32 || !(os_is_vista() || os_is_windows7()))
        return false;
    int32_t on = 0;
    return pf_dwm_is_composition_enabled(&on) == PF_S_OK && on;
}

// --- System metrics ---

int small_icon_width() { return pf_get_system_metrics(PF_SM_CXSMICON); }
Size small_icon_size() { return Size(pf_get_system_metrics(PF_SM_CXSMICON), pf_get_system_metrics(PF_SM_CYSMICON)); }
int frame_width() { return pf_get_system_metrics(PF_SM_CXSIZEFRAME); }
int frame_height() { return pf_get_system_metrics(PF_SM_CYSIZEFRAME); }
int border_width() { return pf_get_system_metrics(PF_SM_CXFIXEDFRAME); }
int border_height() { return pf_get_system_metrics(PF_SM_CYFIXEDFRAME); }
int vscroll_width() { return pf_get_system_metrics(PF_SM_CXVSCROLL); }
int hscroll_height() { return pf_get_system_metrics(PF_SM_CYHSCROLL); }
int caption_height() { return pf_get_system_metrics(PF_SM_CYCAPTION); }

bool drop_shadow_enabled()
{
    // Starts at 0 and the call must succeed, so a failed query reads as no shadow.
    int32_t on = 0;
    return pf_system_parameters_info_a(PF_SPI_GETDROPSHADOW, 0, &on, 0) && on;
}

COLORREF system_color(int index) { return pf_get_sys_color(index); }

} // namespace kx
