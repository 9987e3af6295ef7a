// The monitor list and the calls that find a monitor or describe one.

#include "platform/win/pf_win_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"

namespace kx {
namespace {

// Keeps one process-wide monitor list behind a mutex and answers queries from a private copy of
// it. pf_monitors_set checks and replaces the list and moves its generation on; the queries call
// snapshot(), which copies the list under the lock, supplies a default monitor when there is none
// and settles on one primary. Handles are built and resolved against such a copy, so geometry and
// callbacks run unlocked. A handle from one call is refused by a later one if the list was
// replaced in between.
constexpr size_t max_monitors = 64;
// Windows 10's taskbar at 96 dots per inch; it grows with the DPI.
constexpr int32_t taskbar_height = 40;
// Handles carry a kind byte, the list's generation and the place in it,
// so that a handle from a replaced list is refused.
constexpr uint32_t handle_kind = 0x4Du << 24;

// The fields after the lock are read and written only while it is held.
struct MonitorList {
    std::mutex lock;
    bool set = false;  // false: the default monitor, from the screen
    std::vector<PfMonitorDesc> monitors;
    uint8_t generation = 1;
};

MonitorList& list() {
    // Never destroyed: windows ask for their monitor until the last
    // thread's end, after exit began.
    static MonitorList* l = new MonitorList;
    return *l;
}

// For a 1920 by 1080 screen at 144 DPI the bar is 40 * 144 / 96 = 60 pixels, so the work area ends
// at 1020.
PfMonitorDesc default_monitor() {
    PfScreen screen = pf_gdi_screen();
    PfMonitorDesc m;
    m.rect = {0, 0, screen.width, screen.height};
    // Scaled as the system metrics are: MulDiv's rounding.
    int32_t bar = int32_t(std::lround(double(taskbar_height) * screen.dpi / 96.0));
    // The floor of 0 keeps the work area from turning inside out on a screen shorter than the bar.
    m.work = {0, 0, screen.width, std::max(0, screen.height - bar)};
    m.dpi = screen.dpi;
    m.primary = true;
    return m;
}

// Once snapshot() returns it, monitors holds at least one entry and primary is a valid index into
// it.
struct Snapshot {
    std::vector<PfMonitorDesc> monitors;
    uint8_t generation = 0;
    size_t primary = 0;
};

Snapshot snapshot() {
    Snapshot s;
    {
        MonitorList& l = list();
        std::lock_guard<std::mutex> guard(l.lock);
        s.generation = l.generation;
        if (l.set) s.monitors = l.monitors;
    }
    // Built after the lock is released, so the drawing layer is not called while holding it.
    if (s.monitors.empty()) s.monitors.push_back(default_monitor());
    for (size_t i = 0; i < s.monitors.size(); ++i)
        if (s.monitors[i].primary) {
            s.primary = i;
            break;
        }
    // The caller may have marked several monitors or none; the first marked one wins, else place
    // 0, and the flags are rewritten to agree.
    for (size_t i = 0; i < s.monitors.size(); ++i) s.monitors[i].primary = i == s.primary;
    return s;
}

// Generation 1, place 0 gives 0x4D010001. The place is stored plus one so that find can refuse 0,
// and 64 monitors fit easily in the low 16 bits.
HMONITOR handle_of(const Snapshot& s, size_t index) {
    return handle_kind | (uint32_t(s.generation) << 16) | uint32_t(index + 1);
}

// The monitor a handle names in the snapshot, or null.
const PfMonitorDesc* find(const Snapshot& s, HMONITOR monitor, size_t* index = nullptr) {
    if ((monitor & 0xFF000000u) != handle_kind || uint8_t(monitor >> 16) != s.generation) return nullptr;
    uint32_t n = monitor & 0xFFFF;
    if (n == 0 || n > s.monitors.size()) return nullptr;
    if (index) *index = n - 1;
    // Points into the caller's snapshot, so it is valid only as long as that snapshot lives.
    return &s.monitors[n - 1];
}

bool rect_empty(const PfRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom are exclusive: with monitors meeting at x = 1920, that column belongs to the
// right one alone.
bool contains(const PfRect& r, PfPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Widened to 64 bits before subtracting so that far-apart edges do not overflow. Both sides must
// be positive, since two negative gaps would multiply to a false area.
int64_t overlap_area(const PfRect& a, const PfRect& b) {
    int64_t w = int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    int64_t h = int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance, in pixels, between the nearest pixels of two
// non-empty rectangles (0 when they share one).
int64_t distance2(const PfRect& a, const PfRect& b) {
    // The last pixel of a rectangle is right - 1, so one ending at 1920 and one starting there are
    // 1 apart, not 0.
    int64_t dx = std::max<int64_t>({0, int64_t(b.left) - (int64_t(a.right) - 1), int64_t(a.left) - (int64_t(b.right) - 1)});
    int64_t dy = std::max<int64_t>({0, int64_t(b.top) - (int64_t(a.bottom) - 1), int64_t(a.top) - (int64_t(b.bottom) - 1)});
    return dx * dx + dy * dy;
}

HMONITOR fallback(const Snapshot& s, const PfRect& r, uint32_t flags) {
    if (flags == PF_MONITOR_DEFAULTTOPRIMARY) return handle_of(s, s.primary);
    if (flags != PF_MONITOR_DEFAULTTONEAREST) return 0;
    size_t best = 0;
    // Negative means nothing measured yet; on a tie the earlier monitor stays.
    int64_t best_d = -1;
    for (size_t i = 0; i < s.monitors.size(); ++i) {
        int64_t d = distance2(s.monitors[i].rect, r);
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return handle_of(s, best);
}

// A work area of no width or height passes, but an inverted one does not.
bool valid_desc(const PfMonitorDesc& m) {
    if (rect_empty(m.rect) || m.dpi < 1 || m.raw_dpi < 0) return false;
    const PfRect& w = m.work;
    return w.left >= m.rect.left && w.top >= m.rect.top && w.right <= m.rect.right && w.bottom <= m.rect.bottom &&
           w.left <= w.right && w.top <= w.bottom;
}

bool info_fill(HMONITOR monitor, PfMonitorInfo* info, size_t ex_size, bool wide) {
    // Checked before anything is written, because cb_size is the only sign of how much room the
    // caller has.
    if (!info || (info->cb_size != sizeof(PfMonitorInfo) && info->cb_size != ex_size)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    Snapshot s = snapshot();
    size_t index = 0;
    const PfMonitorDesc* m = find(s, monitor, &index);
    if (!m) {
        pf_last_error_set(PF_ERROR_INVALID_MONITOR_HANDLE);
        return false;
    }
    info->monitor = m->rect;
    info->work = m->work;
    info->flags = m->primary ? PF_MONITORINFOF_PRIMARY : 0;
    if (info->cb_size == ex_size) {
        char name[PF_CCHDEVICENAME] = {};
        std::snprintf(name, sizeof name, "\\\\.\\DISPLAY%zu", index + 1);
        if (wide) {
            // The cast relies on the plain record being the first member of the extended one.
            auto* ex = reinterpret_cast<PfMonitorInfoExW*>(info);
            for (size_t i = 0; i < PF_CCHDEVICENAME; ++i) ex->device[i] = char16_t(uint8_t(name[i]));
        } else {
            auto* ex = reinterpret_cast<PfMonitorInfoExA*>(info);
            std::memcpy(ex->device, name, sizeof name);
        }
    }
    return true;
}

}  // namespace

bool pf_monitors_set(const PfMonitorDesc* monitors, size_t count) {
    if (count > max_monitors || (count > 0 && !monitors)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The whole input is checked before the list is touched, so a refusal leaves the old list and
    // its handles in force.
    for (size_t i = 0; i < count; ++i)
        if (!valid_desc(monitors[i])) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return false;
        }
    MonitorList& l = list();
    std::lock_guard<std::mutex> guard(l.lock);
    l.set = count > 0;
    l.monitors.assign(monitors, monitors + count);
    // 0 never appears, so a handle of the default list's first generation
    // stays different from every later one until the byte wraps.
    if (++l.generation == 0) l.generation = 1;
    return true;
}

std::vector<PfMonitorDesc> pf_monitors_get() { return snapshot().monitors; }

bool pf_enum_display_monitors(HDC dc, const PfRect* clip, PfMonitorEnumProc proc, intptr_t data) {
    if (dc != 0 || !proc) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The callback may replace the list: the walk goes on over this copy, but its remaining
    // handles are then refused.
    Snapshot s = snapshot();
    for (size_t i = 0; i < s.monitors.size(); ++i) {
        PfRect r = s.monitors[i].rect;
        if (clip && overlap_area(r, *clip) == 0) continue;
        if (!proc(handle_of(s, i), 0, &r, data)) break;
    }
    // Stopping early through the callback still counts as success.
    return true;
}

HMONITOR pf_monitor_from_point(PfPoint point, uint32_t flags) {
    Snapshot s = snapshot();
    for (size_t i = 0; i < s.monitors.size(); ++i)
        if (contains(s.monitors[i].rect, point)) return handle_of(s, i);
    // A one-pixel rectangle, because distance2 needs non-empty ones.
    return fallback(s, PfRect{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR pf_monitor_from_rect(const PfRect* rect, uint32_t flags) {
    if (!rect) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An empty rectangle overlaps nothing and would break distance2's precondition, so it is
    // handled as a point.
    if (rect_empty(*rect)) return pf_monitor_from_point(PfPoint{rect->left, rect->top}, flags);
    Snapshot s = snapshot();
    size_t best = 0;
    int64_t best_area = 0;
    for (size_t i = 0; i < s.monitors.size(); ++i) {
        int64_t a = overlap_area(s.monitors[i].rect, *rect);
        // Strictly greater, so equal shares go to the earlier monitor.
        if (a > best_area) {
            best = i;
            best_area = a;
        }
    }
    if (best_area > 0) return handle_of(s, best);
    return fallback(s, *rect, flags);
}

HMONITOR pf_monitor_primary() {
    Snapshot s = snapshot();
    return handle_of(s, s.primary);
}

bool pf_get_monitor_info_a(HMONITOR monitor, PfMonitorInfo* info) {
    return info_fill(monitor, info, sizeof(PfMonitorInfoExA), false);
}

bool pf_get_monitor_info_w(HMONITOR monitor, PfMonitorInfo* info) {
    return info_fill(monitor, info, sizeof(PfMonitorInfoExW), true);
}

uint32_t pf_get_dpi_for_monitor(HMONITOR monitor, int32_t kind, uint32_t* dpi_x, uint32_t* dpi_y) {
    if (!dpi_x || !dpi_y || kind < PF_MDT_EFFECTIVE_DPI || kind > PF_MDT_RAW_DPI) return PF_E_INVALIDARG;
    Snapshot s = snapshot();
    const PfMonitorDesc* m = find(s, monitor);
    if (!m) return PF_E_INVALIDARG;
    // With dpi 144 and raw_dpi 109, the effective kind gives 144 and the others 109; a raw_dpi of
    // 0 gives 144 for each kind.
    int32_t dpi = kind == PF_MDT_EFFECTIVE_DPI || m->raw_dpi == 0 ? m->dpi : m->raw_dpi;
    *dpi_x = *dpi_y = uint32_t(dpi);
    return PF_S_OK;
}

uint32_t pf_get_dpi_for_system() { return uint32_t(pf_gdi_screen().dpi); }

}  // namespace kx
