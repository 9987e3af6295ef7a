#pragma once
// Dialog items: a dialog's controls found by their ids (GetDlgItem,
// GetDlgCtrlID, Get/SetDlgItemText, SendDlgItemMessage).
//
// Any window serves as the dialog: its items are its direct children, each
// known by the id it was created with (the menu argument of a child, or
// GWLP_ID), the first in z-order winning when two share one, as Windows
// picks. Safe from any thread, as the window calls they are made of.

#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// The child with the id; 0 with 1400 for a dead dialog, 1421
// (ERROR_CONTROL_ID_NOT_FOUND) when none has it.
HWND pf_get_dlg_item(HWND dialog, int32_t id);
// The window's id; 0 with 1400 for a dead window.
int32_t pf_get_dlg_ctrl_id(HWND hwnd);
// The item's text, as Get/SetWindowText; false, or 0 with an emptied
// buffer, when there is no such item.
bool pf_set_dlg_item_text_a(HWND dialog, int32_t id, const char* text);
bool pf_set_dlg_item_text_w(HWND dialog, int32_t id, const char16_t* text);
uint32_t pf_get_dlg_item_text_a(HWND dialog, int32_t id, char* buf, int32_t size);
uint32_t pf_get_dlg_item_text_w(HWND dialog, int32_t id, char16_t* buf, int32_t size);
// SendMessage to the item; 0 when there is none.
LRESULT pf_send_dlg_item_message_a(HWND dialog, int32_t id, uint32_t message, WPARAM wparam, LPARAM lparam);
LRESULT pf_send_dlg_item_message_w(HWND dialog, int32_t id, uint32_t message, WPARAM wparam, LPARAM lparam);

}  // namespace kx
