#pragma once
// Monitors and DPI: EnumDisplayMonitors, MonitorFromPoint/Rect/Window,
// GetMonitorInfoA/W, GetDpiForMonitor and GetDpiForSystem.
//
// The monitor list is what the display reports. Until the display sets it
// (pf_monitors_set), there is one monitor: the screen of the drawing layer
// (pf_gdi_screen), with a work area that leaves out a taskbar along the
// bottom, 40 pixels high at 96 dots per inch as Windows 10 draws it. Each
// monitor is named "\\.\DISPLAYn" by its place in the list, from 1.
//
// A monitor handle stands for a place in one list: once the list is
// replaced the old handles are refused (GetMonitorInfo fails with 1461).
//
// Every call is safe from any thread; the enumeration calls back without
// holding the list's lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_keys.h"

namespace kx {

using HMONITOR = uint32_t;

// MonitorFrom* fallbacks when no monitor holds the point or rectangle.
constexpr uint32_t PF_MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t PF_MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t PF_MONITOR_DEFAULTTONEAREST = 2;

constexpr uint32_t PF_MONITORINFOF_PRIMARY = 1;
constexpr size_t PF_CCHDEVICENAME = 32;

// MONITORINFO (40 bytes), MONITORINFOEXA (72) and MONITORINFOEXW (104),
// as Windows lays them out. cb_size says which one the caller passes.
struct PfMonitorInfo {
    uint32_t cb_size = sizeof(PfMonitorInfo);
    PfRect monitor;
    PfRect work;
    uint32_t flags = 0;
};
struct PfMonitorInfoExA {
    PfMonitorInfo info{sizeof(PfMonitorInfoExA), {}, {}, 0};
    char device[PF_CCHDEVICENAME] = {};
};
struct PfMonitorInfoExW {
    PfMonitorInfo info{sizeof(PfMonitorInfoExW), {}, {}, 0};
    char16_t device[PF_CCHDEVICENAME] = {};
};
static_assert(sizeof(PfMonitorInfo) == 40);
static_assert(sizeof(PfMonitorInfoExA) == 72);
static_assert(sizeof(PfMonitorInfoExW) == 104);

// One monitor as the display reports it, in virtual-screen coordinates
// (the primary monitor's top left is 0,0 on Windows).
struct PfMonitorDesc {
    PfRect rect;
    PfRect work;            // inside rect
    int32_t dpi = 96;       // the effective DPI
    int32_t raw_dpi = 0;    // the panel's own (angular and raw); 0: as dpi
    bool primary = false;   // none marked: the first is the primary
    friend bool operator==(const PfMonitorDesc&, const PfMonitorDesc&) = default;
};

// Replaces the monitor list. Refused (false, 87) for more than 64 monitors,
// an empty monitor rectangle, a work area outside its monitor or a DPI
// below 1. A count of 0 brings back the single default monitor.
bool pf_monitors_set(const PfMonitorDesc* monitors, size_t count);
// The list as it stands, the primary marked.
std::vector<PfMonitorDesc> pf_monitors_get();

// Calls `proc` with each monitor's handle and rectangle, in list order,
// until it answers false. With `clip`, only the monitors that share pixels
// with it. Windows passes the monitor rectangle itself, not the part
// inside `clip`, when no DC is given. A DC (enumerating over its visible
// region) is not carried: false with 87.
using PfMonitorEnumProc = bool (*)(HMONITOR monitor, HDC dc, PfRect* rect, intptr_t data);
bool pf_enum_display_monitors(HDC dc, const PfRect* clip, PfMonitorEnumProc proc, intptr_t data);

// The monitor that holds the point; for a rectangle, the one that shares
// the most pixels with it (an empty rectangle counts as its top-left
// point). Otherwise by `flags`: 0, the primary, or the nearest.
HMONITOR pf_monitor_from_point(PfPoint point, uint32_t flags);
HMONITOR pf_monitor_from_rect(const PfRect* rect, uint32_t flags);
// The primary monitor.
HMONITOR pf_monitor_primary();
// By the window's rectangle; a window that does not exist takes the
// fallback, as Windows' MonitorFromWindow(NULL, ...) does.
HMONITOR pf_monitor_from_window(uint32_t hwnd, uint32_t flags);

// Fills the record `info` points at, by its cb_size: 40 (MONITORINFO) or
// the size of the form's MONITORINFOEX (72 for A, 104 for W); false with
// 87 for another size, 1461 for a monitor that is not in the list.
bool pf_get_monitor_info_a(HMONITOR monitor, PfMonitorInfo* info);
bool pf_get_monitor_info_w(HMONITOR monitor, PfMonitorInfo* info);

// GetDpiForMonitor (shcore): PF_S_OK, or PF_E_INVALIDARG for a bad
// handle, kind or null output.
uint32_t pf_get_dpi_for_monitor(HMONITOR monitor, int32_t kind, uint32_t* dpi_x, uint32_t* dpi_y);
// The system DPI: the drawing layer's screen.
uint32_t pf_get_dpi_for_system();

}  // namespace kx
