#pragma once
// The notification area: Shell_NotifyIconA / Shell_NotifyIconW with
// Windows' NOTIFYICONDATA records.
//
// Headless there is no panel to show icons on: the icons are kept in
// memory, each known by its window and id, and every call answers as
// Windows' does, so the framework's tray code runs and can be tested. The
// display backend reads the icons (pf_tray_icon_get) to show them in the
// desktop's tray.
//
// While the notification area is missing (Explorer not yet started, or
// restarted: pf_tray_available_set) every call fails, and the icons shown
// before are gone, as on Windows; programs add theirs again when told
// ("TaskbarCreated").
//
// Safe from any thread.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// Operations.
constexpr uint32_t PF_NIM_ADD = 0;
constexpr uint32_t PF_NIM_MODIFY = 1;
constexpr uint32_t PF_NIM_DELETE = 2;
constexpr uint32_t PF_NIM_SETFOCUS = 3;
constexpr uint32_t PF_NIM_SETVERSION = 4;

// Which fields of the record count.
constexpr uint32_t PF_NIF_MESSAGE = 0x01;
constexpr uint32_t PF_NIF_ICON = 0x02;
constexpr uint32_t PF_NIF_TIP = 0x04;
constexpr uint32_t PF_NIF_STATE = 0x08;
constexpr uint32_t PF_NIF_INFO = 0x10;
constexpr uint32_t PF_NIF_GUID = 0x20;
constexpr uint32_t PF_NIF_REALTIME = 0x40;
constexpr uint32_t PF_NIF_SHOWTIP = 0x80;

// Icon states (NIF_STATE).
constexpr uint32_t PF_NIS_HIDDEN = 0x1;
constexpr uint32_t PF_NIS_SHAREDICON = 0x2;

// NOTIFYICONDATAA (508 bytes) and NOTIFYICONDATAW (956), laid out as
// Windows' 32-bit records. cb_size also takes the sizes of the older
// forms, which end earlier: A 88, 488, 504; W 152, 936, 952. The oldest
// form carries a tip of 64 units, the others 128 (with the zero).
struct PfNotifyIconDataA {
    uint32_t cb_size = sizeof(PfNotifyIconDataA);
    HWND hwnd = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t callback_message = 0;
    HICON icon = 0;
    char tip[128] = {};
    uint32_t state = 0;
    uint32_t state_mask = 0;
    char info[256] = {};
    uint32_t timeout_or_version = 0;
    char info_title[64] = {};
    uint32_t info_flags = 0;
    uint8_t guid_item[16] = {};
    HICON balloon_icon = 0;
};
static_assert(sizeof(PfNotifyIconDataA) == 508);

struct PfNotifyIconDataW {
    uint32_t cb_size = sizeof(PfNotifyIconDataW);
    HWND hwnd = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t callback_message = 0;
    HICON icon = 0;
    char16_t tip[128] = {};
    uint32_t state = 0;
    uint32_t state_mask = 0;
    char16_t info[256] = {};
    uint32_t timeout_or_version = 0;
    char16_t info_title[64] = {};
    uint32_t info_flags = 0;
    uint8_t guid_item[16] = {};
    HICON balloon_icon = 0;
};
static_assert(sizeof(PfNotifyIconDataW) == 956);

// NIM_ADD: a new icon of a live window (false when the window is dead or
// has an icon of that id already). NIM_MODIFY: the fields the flags name
// (false when there is no such icon). NIM_DELETE: removes it (false when
// none). NIM_SETVERSION: the version in timeout_or_version (0, 3 or 4).
// NIM_SETFOCUS: true for an icon that exists. False for a null record, a
// record size Windows does not know, an unknown operation, and every call
// while the notification area is missing. The A form's texts are
// Windows-1252. A tip longer than its field keeps its first 127 units (63
// for the oldest form).
bool pf_shell_notify_icon_a(uint32_t message, const PfNotifyIconDataA* data);
bool pf_shell_notify_icon_w(uint32_t message, const PfNotifyIconDataW* data);

// One icon as the notification area holds it.
struct PfTrayIcon {
    HWND hwnd = 0;
    uint32_t id = 0;
    uint32_t callback_message = 0;  // 0: none
    HICON icon = 0;
    char16_t tip[128] = {};
    uint32_t state = 0;
    uint32_t version = 0;
};
// The icon of a window and id; false when there is none.
bool pf_tray_icon_get(HWND hwnd, uint32_t id, PfTrayIcon* out);
size_t pf_tray_icon_count();
// Whether the notification area is there (true at start). Making it
// missing drops every icon.
void pf_tray_available_set(bool available);

}  // namespace kx
