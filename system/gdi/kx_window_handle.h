#pragma once
// Wrappers over window handles: text, geometry, show state, styles,
// relations, input, drag and drop, icons, the frame's rendering policy,
// edit margins and dialog items.
//
// Rectangles are the core's inclusive Rect: the wrappers add 1 to right and
// bottom on the way to the window layer and take it off on the way back.
// A wrapper given a null window does nothing and answers its neutral value
// (false, 0, null, an empty text) without calling the layer.
//
// All of it belongs to the GUI thread.

#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "platform/ole/pf_com.h"
#include "platform/win/pf_win_types.h"
#include "system/process/kx_main_window.h"

#include <cstdint>

namespace kx {

// --- Text ---

// GetWindowTextA; empty for none.
String window_get_text(HWND hwnd);
bool window_set_text(HWND hwnd, const char* text);
bool window_set_text_w(HWND hwnd, const char16_t* text);
// The 8-bit text converted from the code page and set as UTF-16; the 8-bit
// call when the code page cannot convert it.
bool window_set_text_cp(HWND hwnd, const char* text, int codepage);
// GetClassNameA (at most 255 bytes).
String window_class_name(HWND hwnd);

// --- Geometry ---

// The window's rectangle on the screen; a minimised window gives its
// restored rectangle. All four edges 0x80000000 and false on failure.
bool window_rect(HWND hwnd, Rect& out);
bool window_client_rect(HWND hwnd, Rect& out);
// The screen point of the client area's corner.
bool window_client_origin(HWND hwnd, Point& out);
// The window's rectangle in its parent's client coordinates (the screen's
// for a top-level window).
bool window_rect_in_parent(HWND hwnd, Rect& out);
// The normal (restored) rectangle of the window's placement.
bool window_restored_rect(HWND hwnd, Rect& out);
bool window_set_restored_rect(HWND hwnd, const Rect& rect);
// MoveWindow (x, y in the parent's client coordinates), repainting; a
// minimised window gets the rectangle as its restored one instead.
bool window_move(HWND hwnd, const Rect& rect);
// Centres the window on the work area of its monitor.
bool window_center(HWND hwnd);
// The window extent over the viewport extent of the window's DC: logical
// units per pixel across; 1.0 for none.
double window_scale(HWND hwnd);

// --- Show state ---

// ShowWindow; answers whether the window was visible.
bool window_show(HWND hwnd, int command);
bool window_restore(HWND hwnd);
// SW_MAXIMIZE for a maximised window, else SW_SHOW.
bool window_show_keep_max(HWND hwnd);
// True at once when the window already is (or is not) maximised; else
// SW_MAXIMIZE, or SW_RESTORE answering whether it is no longer maximised.
bool window_set_maximized(HWND hwnd, bool on);
// SW_MINIMIZE; with on false a minimised window is restored.
void window_minimize(HWND hwnd, bool on);
// To the top of the z-order.
bool window_bring_to_front(HWND hwnd);
// SetForegroundWindow.
bool window_to_foreground(HWND hwnd);
// SetActiveWindow; answers the window that was active.
HWND window_set_active(HWND hwnd);
// The window is the calling thread's active window.
bool window_is_active(HWND hwnd);
bool window_is_maximized(HWND hwnd);
bool window_is_minimized(HWND hwnd);
bool window_is_visible(HWND hwnd);
bool window_is_unicode(HWND hwnd);
// EnableWindow; answers whether the window was enabled.
bool window_enable(HWND hwnd, bool enable);
bool window_destroy(HWND hwnd);
// UpdateWindow: WM_PAINT now when anything needs painting.
bool window_update(HWND hwnd);
// InvalidateRect of the client rectangle (null: all of it); nothing for an
// empty rectangle.
bool window_invalidate(HWND hwnd, const Rect* rect, bool erase);

// --- Styles ---
uint32_t window_style(HWND hwnd);
uint32_t window_ex_style(HWND hwnd);
void window_set_style(HWND hwnd, uint32_t style);
void window_set_ex_style(HWND hwnd, uint32_t ex_style);
// The extended-style bits of mask set to those of value.
void window_change_ex_style(HWND hwnd, uint32_t mask, uint32_t value);
// WS_CAPTION (0xC00000): both of its bits.
bool window_has_caption(HWND hwnd);
// Every bit of mask is set in the style.
bool window_style_has(HWND hwnd, uint32_t mask);
// Clears the dialog style bit 0x2000 (DS_CONTEXTHELP).
void window_remove_context_help(HWND hwnd);
intptr_t window_user_data(HWND hwnd);
void window_set_user_data(HWND hwnd, intptr_t value);

// --- Relations ---
HWND window_parent(HWND hwnd);
// GetLastActivePopup; null when that is the window itself.
HWND window_last_popup(HWND hwnd);
// hwnd lies inside ancestor (a child, a child's child, ...).
bool window_is_descendant(HWND ancestor, HWND hwnd);
// The id of the process that made the window; 0 for none.
uint32_t window_process_id(HWND hwnd);
// FindWindowA / FindWindowExA by class and title (null: any).
HWND window_find(const char* class_name, const char* title);
HWND window_find_next(HWND parent, HWND after, const char* class_name, const char* title);
// Finds a top-level window and brings it to the front; false when there
// is none.
bool window_find_and_activate(const char* class_name, const char* title);
// Passes each top-level window whose class name and title equal the
// filters (null: any) to the handler, in z-order, until it answers false.
using WindowHandler = bool (*)(HWND hwnd, void* context);
void windows_enum_filtered(const char* class_name, const char* title, WindowHandler handler, void* context);

// --- Input ---
// SetCapture and SetFocus; each answers the window that had it.
HWND capture_set(HWND hwnd);
HWND focus_set(HWND hwnd);
// DefWindowProcW for a Unicode window, else DefWindowProcA.
LRESULT def_window_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam);
// RegisterDragDrop; a window already registered counts as success.
bool drag_drop_register(HWND hwnd, PfUnknown* target);
bool drag_drop_revoke(HWND hwnd);

// --- Shape ---
// A copy of the window's shape region (window coordinates); null when it
// has none.
HRGN window_region_get(HWND hwnd);
// SetWindowRgn: the window owns the region from then on; null gives back
// the whole rectangle.
bool window_set_region(HWND hwnd, HRGN region, bool redraw);
// A shape of 8,192 x 4,096 from the corner, which takes in any window
// rectangle, redrawn.
void window_region_set_full(HWND hwnd);

// --- Carets (the calling thread's one caret) ---
// A solid caret of the size in the window.
bool caret_create(HWND hwnd, int width, int height);
bool caret_destroy();
bool caret_get_pos(Point& out);
bool caret_set_pos(int x, int y);
bool caret_show(HWND hwnd);

// --- Icons, appearance, edit controls ---
// WM_SETICON ICON_SMALL; a fault inside the window's handling is caught.
void window_set_small_icon(HWND hwnd, HICON icon);
// DwmSetWindowAttribute DWMWA_NCRENDERING_POLICY: enabled when on, else
// disabled.
bool window_nc_rendering_set(HWND hwnd, bool on);
// EM_SETMARGINS; a margin of 0x80000000 stays as it is.
constexpr int EDIT_MARGIN_UNCHANGED = int(0x80000000u);
void edit_set_margins(HWND edit, int left, int right);

// --- Dialog items ---
HWND dialog_item_get(HWND dialog, int id);
// The item's text, 8-bit; empty for none.
String dialog_item_text(HWND dialog, int id);
bool dialog_item_set_text(HWND dialog, int id, const char* text);
// Converted from the code page and set as UTF-16; the 8-bit form when the
// code page cannot convert it.
bool dialog_item_set_text_cp(HWND dialog, int id, const char* text, int codepage);
// The crash dialog's items: enables the item 2700; gives the item 2703 a
// fixed-pitch font a seventh of an inch high (inches_to_pixels_y
// (0.1389)), made once and kept for the life of the program.
void crash_dialog_enable_item(HWND dialog);
void crash_dialog_fixed_font(HWND dialog);

} // namespace kx
