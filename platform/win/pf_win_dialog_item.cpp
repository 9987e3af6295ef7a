#include "platform/win/pf_win_dialog_item.h"

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win.h"

namespace kx {

namespace {

constexpr uint32_t k_error_control_id_not_found = 1421;

}  // namespace

HWND pf_get_dlg_item(HWND dialog, int32_t id) {
    if (!pf_is_window(dialog)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    for (HWND child = pf_get_window(dialog, PF_GW_CHILD); child; child = pf_get_window(child, PF_GW_HWNDNEXT))
        if (int32_t(pf_get_window_long_ptr_w(child, PF_GWLP_ID)) == id) return child;
    pf_last_error_set(k_error_control_id_not_found);
    return 0;
}

int32_t pf_get_dlg_ctrl_id(HWND hwnd) {
    if (!pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return int32_t(pf_get_window_long_ptr_w(hwnd, PF_GWLP_ID));
}

bool pf_set_dlg_item_text_a(HWND dialog, int32_t id, const char* text) {
    const HWND item = pf_get_dlg_item(dialog, id);
    return item && pf_set_window_text_a(item, text);
}

bool pf_set_dlg_item_text_w(HWND dialog, int32_t id, const char16_t* text) {
    const HWND item = pf_get_dlg_item(dialog, id);
    return item && pf_set_window_text_w(item, text);
}

uint32_t pf_get_dlg_item_text_a(HWND dialog, int32_t id, char* buf, int32_t size) {
    const HWND item = pf_get_dlg_item(dialog, id);
    if (!item) {
        if (buf && size > 0) buf[0] = 0;
        return 0;
    }
    return uint32_t(pf_get_window_text_a(item, buf, size));
}

uint32_t pf_get_dlg_item_text_w(HWND dialog, int32_t id, char16_t* buf, int32_t size) {
    const HWND item = pf_get_dlg_item(dialog, id);
    if (!item) {
        if (buf && size > 0) buf[0] = 0;
        return 0;
    }
    return uint32_t(pf_get_window_text_w(item, buf, size));
}

LRESULT pf_send_dlg_item_message_a(HWND dialog, int32_t id, uint32_t message, WPARAM wparam, LPARAM lparam) {
    const HWND item = pf_get_dlg_item(dialog, id);
    return item ? pf_send_message_a(item, message, wparam, lparam) : 0;
}

LRESULT pf_send_dlg_item_message_w(HWND dialog, int32_t id, uint32_t message, WPARAM wparam, LPARAM lparam) {
    const HWND item = pf_get_dlg_item(dialog, id);
    return item ? pf_send_message(item, message, wparam, lparam) : 0;
}

}  // namespace kx
