/*
 * Guards a window handle against null and passes the request to the platform layer, mostly in a
 * single call. The functions with more to do build on each other: centring reads window_rect,
 * finds the monitor's work area and goes through window_move, which hands a minimised window on to
 * window_set_restored_rect. The two code-page setters share set_text_cp and differ in the calls
 * they give it. The filtered enumeration carries its filters through the system's callback in a
 * record on the stack. The one thing kept between calls is the crash dialog's font.
 */
#include "system/gdi/kx_window_handle.h"

#include "core/text/kx_codepage.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_dialog_item.h"
#include "platform/win/pf_win_drag_drop.h"
#include "platform/win/pf_win_dwm.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "system/gdi/kx_font_cache.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_screen.h"

#include <cstring>

namespace kx {

namespace {

constexpr uint32_t k_em_setmargins = 0x00D3;
constexpr WPARAM k_ec_leftmargin = 0x1;
constexpr WPARAM k_ec_rightmargin = 0x2;
constexpr uint32_t k_ds_contexthelp = 0x2000;
constexpr int k_class_name_bytes = 255;
constexpr int k_crash_enable_item = 2700;
constexpr int k_crash_text_item = 2703;

// Both edges belong to an inclusive rectangle, hence the 1: left 10 and right 19 make a width of
// 10.
int32_t width_of(const Rect& r) { return r.right - r.left + 1; }
int32_t height_of(const Rect& r) { return r.bottom - r.top + 1; }

// Asks for the length first, then reads into a string of that size. The n + 1 counts the
// terminator, so the string's buffer must hold one byte past n. The reported length can exceed
// what is then copied, so the string is cut to the count that arrived, or to nothing when the read
// fails.
String text_of(HWND hwnd)
{
    String out;
    const int32_t n = pf_get_window_text_length_a(hwnd);
    if (n < 1)
        return out;
    char* p = out.set_length(n);
    const int32_t got = pf_get_window_text_a(hwnd, p, n + 1);
    out.set_length(got > 0 ? got : 0);
    return out;
}

// The 8-bit text through the code page as UTF-16 to set_w, else as it is
// to set_a.
template <class SetW, class SetA>
bool set_text_cp(const char* text, int codepage, SetW set_w, SetA set_a)
{
    // A null text is converted as an empty one, so it normally ends in set_w with u"". If the
    // conversion fails, set_a gets the caller's own pointer, null included.
    String wide;
    if (multibyte_to_wide(text ? text : "", KX_ALL, wide, codepage))
        return set_w(wide.data ? wide.data_w() : u"");
    return set_a(text);
}

} // namespace

// --- Text ---

String window_get_text(HWND hwnd) { return hwnd ? text_of(hwnd) : String(); }

bool window_set_text(HWND hwnd, const char* text) { return hwnd && pf_set_window_text_a(hwnd, text); }

bool window_set_text_w(HWND hwnd, const char16_t* text) { return hwnd && pf_set_window_text_w(hwnd, text); }

bool window_set_text_cp(HWND hwnd, const char* text, int codepage)
{
    if (!hwnd)
        return false;
    // The lambdas hold the handle by reference, which is sound because set_text_cp calls one of
    // them before it returns and keeps neither.
    return set_text_cp(
        text, codepage, [&](const char16_t* w) { return pf_set_window_text_w(hwnd, w); },
        [&](const char* a) { return pf_set_window_text_a(hwnd, a); });
}

String window_class_name(HWND hwnd)
{
    String out;
    if (!hwnd)
        return out;
    // One byte larger than the count passed and zeroed beforehand, so the last byte stays a
    // terminator.
    char buf[k_class_name_bytes + 1] = {};
    const int32_t n = pf_get_class_name_a(hwnd, buf, k_class_name_bytes);
    if (n > 0)
        out.set(buf, n);
    return out;
}

// --- Geometry ---

bool window_rect(HWND hwnd, Rect& out)
{
    PfRect r;
    bool ok = false;
    // Windows parks a minimised window far off the screen, so its current rectangle would be of no
    // use; the placement still knows where it will return to.
    if (hwnd && pf_is_iconic(hwnd)) {
        PfWindowPlacement placement;
        ok = pf_get_window_placement(hwnd, &placement);
        r = placement.normal_position;
    } else if (hwnd) {
        ok = pf_get_window_rect(hwnd, &r);
    }
    if (!ok) {
        // The marker rectangle measures 1 by 1 through width_of and height_of, so a caller must
        // test the answer and not the size.
        const int none = int(0x80000000u);
        out = Rect(none, none, none, none);
        return false;
    }
    out = rect_from_exclusive(r);
    return true;
}

bool window_client_rect(HWND hwnd, Rect& out)
{
    PfRect r;
    if (!hwnd || !pf_get_client_rect(hwnd, &r))
        return false;
    // A client area with no width has an exclusive right of 0 and comes out as left 0, right -1,
    // which width_of measures as 0.
    out = rect_from_exclusive(r);
    return true;
}

bool window_client_origin(HWND hwnd, Point& out)
{
    // Goes in as the client point to convert and comes back as the screen point, so it has to
    // start at 0, 0.
    PfPoint p;
    if (!hwnd || !pf_client_to_screen(hwnd, &p))
        return false;
    out = Point(p.x, p.y);
    return true;
}

bool window_rect_in_parent(HWND hwnd, Rect& out)
{
    PfRect r;
    if (!hwnd || !pf_get_window_rect(hwnd, &r))
        return false;
    // GetParent answers the owner for a popup window. The WS_CHILD test keeps such a window in
    // screen coordinates instead of mapping it into its owner.
    const HWND parent = (pf_get_window_long(hwnd, PF_GWL_STYLE) & PF_WS_CHILD) ? pf_get_parent(hwnd) : 0;
    if (parent) {
        PfPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        // MapWindowPoints answers 0 both for a failure and for a parent whose client corner lies
        // at the screen's 0, 0. Clearing the last error first lets the two be told apart.
        pf_last_error_set(0);
        if (pf_map_window_points(0, parent, corners, 2) == 0 && pf_last_error() != 0)
            return false;
        r = PfRect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    out = rect_from_exclusive(r);
    return true;
}

bool window_restored_rect(HWND hwnd, Rect& out)
{
    PfWindowPlacement placement;
    if (!hwnd || !pf_get_window_placement(hwnd, &placement))
        return false;
    out = rect_from_exclusive(placement.normal_position);
    return true;
}

bool window_set_restored_rect(HWND hwnd, const Rect& rect)
{
    PfWindowPlacement placement;
    // The present placement is read first so that writing it back keeps the fields this function
    // does not mean to change.
    if (!hwnd || !pf_get_window_placement(hwnd, &placement))
        return false;
    placement.normal_position = rect_to_exclusive(rect);
    // The placement's show command would show a hidden window: only the
    // restored rectangle is to change.
    if (!pf_is_window_visible(hwnd))
        placement.show_cmd = PF_SW_HIDE;
    return pf_set_window_placement(hwnd, placement);
}

bool window_move(HWND hwnd, const Rect& rect)
{
    if (!hwnd)
        return false;
    if (pf_is_iconic(hwnd))
        return window_set_restored_rect(hwnd, rect);
    return pf_move_window(hwnd, rect.left, rect.top, width_of(rect), height_of(rect), true);
}

// Works in screen coordinates, which are what window_move takes for a top-level window. With a
// work area from 0 to 1919 and a window 800 wide, x is (1920 - 800) / 2 = 560 and the inclusive
// right edge 560 + 800 - 1 = 1359. A window wider than the work area gets a negative offset and
// hangs over on both sides.
bool window_center(HWND hwnd)
{
    Rect r;
    if (!window_rect(hwnd, r))
        return false;
    const Rect work = monitor_work_rect_for(r);
    const int w = width_of(r);
    const int h = height_of(r);
    const int x = work.left + (width_of(work) - w) / 2;
    const int y = work.top + (height_of(work) - h) / 2;
    return window_move(hwnd, Rect(x, y, x + w - 1, y + h - 1));
}

double window_scale(HWND hwnd)
{
    const HDC dc = hwnd ? pf_get_dc(hwnd) : 0;
    if (!dc)
        return 1.0;
    PfSize window, viewport;
    // The viewport extent is looked at only once its call has succeeded, and a zero is refused
    // because it is the divisor. In the plain MM_TEXT mapping both extents are 1 and the scale is
    // 1.0.
    const bool ok = pf_get_window_ext_ex(dc, &window) && pf_get_viewport_ext_ex(dc, &viewport) && viewport.cx != 0;
    // Both extents are copied out by now, so the DC can go back on success and failure alike.
    pf_release_dc(hwnd, dc);
    return ok ? double(window.cx) / double(viewport.cx) : 1.0;
}

// --- Show state ---

bool window_show(HWND hwnd, int command) { return hwnd && pf_show_window(hwnd, command); }

bool window_restore(HWND hwnd) { return window_show(hwnd, PF_SW_RESTORE); }

bool window_show_keep_max(HWND hwnd)
{
    return window_show(hwnd, window_is_maximized(hwnd) ? PF_SW_MAXIMIZE : PF_SW_SHOW);
}

bool window_set_maximized(HWND hwnd, bool on)
{
    if (!hwnd)
        return false;
    if (pf_is_zoomed(hwnd) == on)
        return true;
    if (on) {
        pf_show_window(hwnd, PF_SW_MAXIMIZE);
        return true;
    }
    pf_show_window(hwnd, PF_SW_RESTORE);
    // ShowWindow tells only whether the window was visible before, so the outcome of the restore
    // is read back from the window.
    return !pf_is_zoomed(hwnd);
}

void window_minimize(HWND hwnd, bool on)
{
    if (!hwnd)
        return;
    // Restoring is kept to minimised windows because SW_RESTORE would also bring a maximised one
    // down to its normal size.
    if (on)
        pf_show_window(hwnd, PF_SW_MINIMIZE);
    else if (pf_is_iconic(hwnd))
        pf_show_window(hwnd, PF_SW_RESTORE);
}

bool window_bring_to_front(HWND hwnd)
{
    // The two flags make Windows ignore the zeros given for position and size.
    return hwnd && pf_set_window_pos(hwnd, PF_HWND_TOP, 0, 0, 0, 0, PF_SWP_NOMOVE | PF_SWP_NOSIZE);
}

bool window_to_foreground(HWND hwnd) { return hwnd && pf_set_foreground_window(hwnd); }

HWND window_set_active(HWND hwnd) { return hwnd ? pf_set_active_window(hwnd) : 0; }

// Without the null test a null handle would count as active whenever the thread has no active
// window.
bool window_is_active(HWND hwnd) { return hwnd && pf_get_active_window() == hwnd; }

bool window_is_maximized(HWND hwnd) { return hwnd && pf_is_zoomed(hwnd); }
bool window_is_minimized(HWND hwnd) { return hwnd && pf_is_iconic(hwnd); }
bool window_is_visible(HWND hwnd) { return hwnd && pf_is_window_visible(hwnd); }
bool window_is_unicode(HWND hwnd) { return hwnd && pf_is_window_unicode(hwnd); }

// EnableWindow answers whether the window was disabled before, hence the negation.
bool window_enable(HWND hwnd, bool enable) { return hwnd && !pf_enable_window(hwnd, enable); }

bool window_destroy(HWND hwnd) { return hwnd && pf_destroy_window(hwnd); }

bool window_update(HWND hwnd) { return hwnd && pf_update_window(hwnd); }

bool window_invalidate(HWND hwnd, const Rect* rect, bool erase)
{
    if (!hwnd)
        return false;
    if (!rect)
        return pf_invalidate_rect(hwnd, nullptr, erase);
    // With inclusive edges, left equal to right is still one pixel wide; only left beyond right is
    // empty. A rectangle from 5 to 5 goes on as 5 to 6.
    if (rect->left > rect->right || rect->top > rect->bottom)
        return false;
    const PfRect r = rect_to_exclusive(*rect);
    return pf_invalidate_rect(hwnd, &r, erase);
}

// --- Styles ---

uint32_t window_style(HWND hwnd) { return hwnd ? uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE)) : 0; }
uint32_t window_ex_style(HWND hwnd) { return hwnd ? uint32_t(pf_get_window_long(hwnd, PF_GWL_EXSTYLE)) : 0; }

// Windows caches the frame: after a change to frame styles the caller needs a SetWindowPos with
// SWP_FRAMECHANGED before it shows.
void window_set_style(HWND hwnd, uint32_t style)
{
    if (hwnd)
        pf_set_window_long(hwnd, PF_GWL_STYLE, int32_t(style));
}

void window_set_ex_style(HWND hwnd, uint32_t ex_style)
{
    if (hwnd)
        pf_set_window_long(hwnd, PF_GWL_EXSTYLE, int32_t(ex_style));
}

void window_change_ex_style(HWND hwnd, uint32_t mask, uint32_t value)
{
    // Bits of value outside mask are dropped. A style of 0x0C with mask 0x05 and value 0x01 keeps
    // 0x08 and becomes 0x09.
    if (hwnd)
        window_set_ex_style(hwnd, (window_ex_style(hwnd) & ~mask) | (value & mask));
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a nonzero test would take a window with a
// mere border for one with a caption.
bool window_has_caption(HWND hwnd) { return (window_style(hwnd) & PF_WS_CAPTION) == PF_WS_CAPTION; }

// The handle is tested here as well because a mask of 0 would otherwise be answered true for a
// null window, whose style reads as 0.
bool window_style_has(HWND hwnd, uint32_t mask) { return hwnd && (window_style(hwnd) & mask) == mask; }

void window_remove_context_help(HWND hwnd)
{
    if (hwnd)
        window_set_style(hwnd, window_style(hwnd) & ~k_ds_contexthelp);
}

intptr_t window_user_data(HWND hwnd) { return hwnd ? pf_get_window_long_ptr_w(hwnd, PF_GWLP_USERDATA) : 0; }

void window_set_user_data(HWND hwnd, intptr_t value)
{
    if (hwnd)
        pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, value);
}

// --- Relations ---

HWND window_parent(HWND hwnd) { return hwnd ? pf_get_parent(hwnd) : 0; }

HWND window_last_popup(HWND hwnd)
{
    const HWND popup = hwnd ? pf_get_last_active_popup(hwnd) : 0;
    return popup == hwnd ? 0 : popup;
}

bool window_is_descendant(HWND ancestor, HWND hwnd) { return ancestor && hwnd && pf_is_child(ancestor, hwnd); }

uint32_t window_process_id(HWND hwnd)
{
    uint32_t pid = 0;
    if (hwnd)
        pf_get_window_thread_process_id(hwnd, &pid);
    return pid;
}

HWND window_find(const char* class_name, const char* title) { return pf_find_window_a(class_name, title); }

// Passing the previous answer as after goes on to the next match; a null parent searches the
// top-level windows.
HWND window_find_next(HWND parent, HWND after, const char* class_name, const char* title)
{
    return pf_find_window_ex_a(parent, after, class_name, title);
}

bool window_find_and_activate(const char* class_name, const char* title)
{
    const HWND hwnd = window_find(class_name, title);
    if (!hwnd)
        return false;
    // Neither result is looked at: true means the window was found. Windows may refuse the
    // foreground to a process that does not hold it, and raising the window first is a separate
    // request.
    window_bring_to_front(hwnd);
    window_to_foreground(hwnd);
    return true;
}

namespace {

// Borrows the caller's strings and context and lives on the stack of windows_enum_filtered. That
// suffices because EnumWindows makes its callbacks before it returns.
struct FilteredWalk {
    const char* class_name;
    const char* title;
    WindowHandler handler;
    void* context;
};

// True means go on, so a window that fails a filter is skipped without ending the walk, and the
// handler's own answer decides after a match. The comparison is exact and minds case. An empty
// title filter matches windows without text, while a null one matches any.
bool filtered_visit(HWND hwnd, LPARAM data)
{
    const auto* walk = reinterpret_cast<const FilteredWalk*>(data);
    if (walk->class_name) {
        const String name = window_class_name(hwnd);
        if (std::strcmp(name.data ? name.data : "", walk->class_name) != 0)
            return true;
    }
    if (walk->title) {
        const String text = text_of(hwnd);
        if (std::strcmp(text.data ? text.data : "", walk->title) != 0)
            return true;
    }
    return walk->handler(hwnd, walk->context);
}

} // namespace

void windows_enum_filtered(const char* class_name, const char* title, WindowHandler handler, void* context)
{
    if (!handler)
        return;
    FilteredWalk walk{class_name, title, handler, context};
    pf_enum_windows(filtered_visit, reinterpret_cast<LPARAM>(&walk));
}

// --- Input ---

HWND capture_set(HWND hwnd) { return hwnd ? pf_set_capture(hwnd) : 0; }

HWND focus_set(HWND hwnd) { return hwnd ? pf_set_focus(hwnd) : 0; }

LRESULT def_window_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    if (!hwnd)
        return 0;
    // The form has to match the window, since messages that carry text are read as UTF-16 by one
    // procedure and as 8-bit by the other.
    return pf_is_window_unicode(hwnd) ? pf_def_window_proc_w(hwnd, message, wparam, lparam)
                                      : pf_def_window_proc_a(hwnd, message, wparam, lparam);
}

bool drag_drop_register(HWND hwnd, PfUnknown* target)
{
    if (!hwnd)
        return false;
    const uint32_t hr = pf_register_drag_drop(hwnd, target);
    // A window registered earlier keeps its first target; to put another in place, revoke first.
    return hr == PF_S_OK || hr == PF_DRAGDROP_E_ALREADYREGISTERED;
}

bool drag_drop_revoke(HWND hwnd) { return hwnd && pf_revoke_drag_drop(hwnd) == PF_S_OK; }

// --- Shape ---

HRGN window_region_get(HWND hwnd)
{
    if (!hwnd)
        return 0;
    // GetWindowRgn copies into a region that must already exist, so an empty one is made for it.
    // On success it passes to the caller, who has to delete it.
    const HRGN region = pf_create_rect_rgn(0, 0, 0, 0);
    if (region && pf_get_window_rgn(hwnd, region) != PF_RGN_ERROR)
        return region;
    // A window without a shape is reported as an error too, and the region made above is then
    // still ours to delete.
    if (region)
        pf_delete_object(region);
    return 0;
}

bool window_set_region(HWND hwnd, HRGN region, bool redraw)
{
    // When this answers false, the window has not taken the region and it remains the caller's to
    // delete.
    return hwnd && pf_set_window_rgn(hwnd, region, redraw) != 0;
}

void window_region_set_full(HWND hwnd)
{
    if (!hwnd)
        return;
    // The window takes over the region when the call succeeds, so it is deleted here only on
    // failure.
    const HRGN full = pf_create_rect_rgn(0, 0, 8192, 4096);
    if (full && !pf_set_window_rgn(hwnd, full, true))
        pf_delete_object(full);
}

// --- Carets ---

bool caret_create(HWND hwnd, int width, int height) { return hwnd && pf_create_caret(hwnd, 0, width, height); }

bool caret_destroy() { return pf_destroy_caret(); }

bool caret_get_pos(Point& out)
{
    PfPoint p;
    if (!pf_get_caret_pos(&p))
        return false;
    out = Point(p.x, p.y);
    return true;
}

bool caret_set_pos(int x, int y) { return pf_set_caret_pos(x, y); }

// A new caret starts hidden, so this has to follow caret_create. Hiding adds up in Windows: a
// caret hidden twice needs two shows.
bool caret_show(HWND hwnd) { return pf_show_caret(hwnd); }

// --- Icons, appearance, edit controls ---

void window_set_small_icon(HWND hwnd, HICON icon)
{
    if (!hwnd)
        return;
    // A window procedure may throw; the icon is a nicety and must not take
    // the caller down.
    try {
        // WM_SETICON answers the icon it replaces, which is dropped here, and does not take over
        // the new one. The caller keeps both handles' lifetimes in hand.
        pf_send_message(hwnd, PF_WM_SETICON, PF_ICON_SMALL, LPARAM(icon));
    } catch (...) {
    }
}

bool window_nc_rendering_set(HWND hwnd, bool on)
{
    if (!hwnd)
        return false;
    const uint32_t policy = on ? PF_DWMNCRP_ENABLED : PF_DWMNCRP_DISABLED;
    return pf_dwm_set_window_attribute(hwnd, PF_DWMWA_NCRENDERING_POLICY, &policy, sizeof policy) == PF_S_OK;
}

void edit_set_margins(HWND edit, int left, int right)
{
    if (!edit)
        return;
    // The flags say which half of the packed value counts, left in the low word and right in the
    // high. With left 4 and right unchanged, which is 0x1 and the high word is ignored. With both
    // unchanged no message is sent.
    WPARAM which = 0;
    if (left != EDIT_MARGIN_UNCHANGED)
        which |= k_ec_leftmargin;
    if (right != EDIT_MARGIN_UNCHANGED)
        which |= k_ec_rightmargin;
    if (which)
        pf_send_message(edit, k_em_setmargins, which, pf_make_lparam(left, right));
}

// --- Dialog items ---

HWND dialog_item_get(HWND dialog, int id) { return dialog ? pf_get_dlg_item(dialog, id) : 0; }

// A null dialog or an unknown id gives a null item, which window_get_text turns into an empty
// text.
String dialog_item_text(HWND dialog, int id) { return window_get_text(dialog_item_get(dialog, id)); }

bool dialog_item_set_text(HWND dialog, int id, const char* text)
{
    return dialog && pf_set_dlg_item_text_a(dialog, id, text);
}

bool dialog_item_set_text_cp(HWND dialog, int id, const char* text, int codepage)
{
    if (!dialog)
        return false;
    return set_text_cp(
        text, codepage, [&](const char16_t* w) { return pf_set_dlg_item_text_w(dialog, id, w); },
        [&](const char* a) { return pf_set_dlg_item_text_a(dialog, id, a); });
}

void crash_dialog_enable_item(HWND dialog)
{
    if (const HWND item = dialog_item_get(dialog, k_crash_enable_item))
        pf_enable_window(item, true);
}

void crash_dialog_fixed_font(HWND dialog)
{
    // A control uses the font of WM_SETFONT without owning it, so the handle must outlive each
    // dialog that got it and must not be deleted on closing. If creation fails, the next call
    // tries again. At 96 pixels an inch, 0.1389 comes to about 13.3 pixels.
    static HFONT font = 0;
    const HWND item = dialog_item_get(dialog, k_crash_text_item);
    if (!item)
        return;
    if (!font)
        font = font_fixed_create(inches_to_pixels_y(0.1389));
    pf_send_message(item, PF_WM_SETFONT, WPARAM(font), 1);
}

} // namespace kx
