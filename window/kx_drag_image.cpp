/*
 * Shows a dragged bitmap in one layered popup window, replacing the previous image each time.
 * drag_image_show fills the single record g_shown, image_proc paints from it, and drag_image_hide
 * empties it and frees what it held. drag_image_hooks_install connects these to the drag code: one
 * callback shows a bitmap, the other two hide it at the drop or at the end of the drag.
 * drag_image_release takes down the hooks, window, default bitmap and class, and resets the flags
 * so that all of them can be made again.
 */
#include "window/kx_drag_image.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_drag_image.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_ole_drag.h"

namespace kx {

namespace {

constexpr const char16_t* k_class = u"Korvex Drag Image";

HBITMAP g_default = 0;
// Set before the first attempt, so a failure is remembered too: drag_image_default then answers
// null without loading again until drag_image_release clears this.
bool g_default_tried = false;
bool g_class = false;

struct Shown {
    HWND window = 0;
    HBITMAP bitmap = 0; // ours: freed with the window
    int width = 0;
    int height = 0;
};
Shown g_shown;

LRESULT image_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case PF_WM_NCHITTEST:
        // The pointer is always over what lies beneath the image.
        return PF_HTTRANSPARENT;
    case PF_WM_MOUSEACTIVATE:
        return PF_MA_NOACTIVATE;
    // Claims the background as erased, since the blit in PF_WM_PAINT covers the whole window.
    case PF_WM_ERASEBKGND:
        return 1;
    case PF_WM_PAINT: {
        PfPaintStruct ps;
        const HDC dc = pf_begin_paint(hwnd, &ps);
        // A paint that comes before g_shown is filled or after it is cleared draws nothing, yet
        // still reaches pf_end_paint, which validates the area.
        if (dc && g_shown.window == hwnd && g_shown.bitmap) {
            const HDC memory = pf_create_compatible_dc(dc);
            const HGDIOBJ old = pf_select_object(memory, g_shown.bitmap);
            pf_bit_blt(dc, 0, 0, g_shown.width, g_shown.height, memory, 0, 0, PF_SRCCOPY);
            pf_select_object(memory, old);
            pf_delete_dc(memory);
        }
        pf_end_paint(hwnd, &ps);
        return 0;
    }
    default:
        return pf_def_window_proc_w(hwnd, message, wparam, lparam);
    }
}

// A 32-bit copy of a bitmap, drawn through two memory DCs.
HBITMAP bitmap_copy(HBITMAP source, int width, int height)
{
    const HBITMAP copy = pf_create_bitmap(width, height, 1, 32, nullptr);
    if (!copy)
        return 0;
    const HDC from = pf_create_compatible_dc(0);
    const HDC to = pf_create_compatible_dc(0);
    const HGDIOBJ old_from = pf_select_object(from, source);
    const HGDIOBJ old_to = pf_select_object(to, copy);
    pf_bit_blt(to, 0, 0, width, height, from, 0, 0, PF_SRCCOPY);
    // A bitmap can be selected into only one DC at a time, so both are released here before
    // image_proc selects the copy.
    pf_select_object(from, old_from);
    pf_select_object(to, old_to);
    pf_delete_dc(from);
    pf_delete_dc(to);
    return copy;
}

} // namespace

HBITMAP drag_image_default()
{
    if (g_default_tried)
        return g_default;
    g_default_tried = true;
    DIB picture;
    if (!picture.load_binary_resource(DRAG_IMAGE_DEFAULT_ID) || picture.rows() < 1)
        return 0;
    const int height = points_to_pixels(nullptr, 2.0);
    if (height < 1)
        return 0;
    const int width = picture.width_for_height(height);
    if (width < 1 || !picture.resample_32(width, height, nullptr, 0, 1.0))
        return 0;
    // The fill takes a colour (COLORREF order) with alpha 0 in its top byte:
    // the key the window cuts out.
    picture.transparent_fill(DRAG_IMAGE_KEY);
    g_default = picture.to_dib_section();
    return g_default;
}

bool drag_image_available()
{
    if (g_class)
        return true;
    PfWndClassW wc;
    wc.proc = image_proc;
    wc.instance = 0;
    wc.class_name = k_class;
    g_class = pf_register_class_w(wc) != 0;
    return g_class;
}

bool drag_image_show(HBITMAP bitmap, PfPoint offset, bool take)
{
    drag_image_hide();
    PfBitmapInfo info;
    if (!bitmap || !pf_get_object_bitmap(bitmap, &info) || info.width < 1 || info.height == 0 || !drag_image_available()) {
        // With take the bitmap is owned from the call on, so it is freed on failure too and the
        // caller must not use it afterwards.
        if (take && bitmap)
            pf_delete_object(bitmap);
        return false;
    }
    const int width = info.width;
    // The height may come negative; -48 gives a window and a blit 48 pixels high.
    const int height = info.height < 0 ? -info.height : info.height;
    const HBITMAP own = take ? bitmap : bitmap_copy(bitmap, width, height);
    if (!own)
        return false;
    PfPoint pointer{};
    pf_get_cursor_pos(&pointer);
    // With the pointer at (500, 300) and an offset of (10, 5) the window's corner lands at (490,
    // 295), which puts the offset point under the pointer.
    const HWND window = pf_create_window_ex_w(
        PF_WS_EX_LAYERED | PF_WS_EX_TRANSPARENT | PF_WS_EX_TOOLWINDOW | PF_WS_EX_TOPMOST | PF_WS_EX_NOACTIVATE, k_class, u"",
        PF_WS_POPUP, pointer.x - offset.x, pointer.y - offset.y, width, height, 0, 0, 0, nullptr);
    if (!window) {
        pf_delete_object(own);
        return false;
    }
    // Must precede pf_update_window, whose immediate paint finds the bitmap only through this
    // record.
    g_shown = Shown{window, own, width, height};
    pf_set_layered_window_attributes(window, DRAG_IMAGE_KEY, 255, PF_LWA_COLORKEY);
    pf_drag_image_window_set(window, offset);
    pf_show_window(window, PF_SW_SHOWNA);
    pf_update_window(window);
    return true;
}

void drag_image_hide()
{
    if (!g_shown.window && !g_shown.bitmap)
        return;
    // The record is copied and emptied first, so messages sent during the destruction, or a nested
    // hide, find nothing to draw or free twice.
    const Shown shown = g_shown;
    g_shown = Shown{};
    if (pf_drag_image_window() == shown.window)
        pf_drag_image_window_set(0, PfPoint{});
    if (shown.window && pf_is_window(shown.window))
        pf_destroy_window(shown.window);
    if (shown.bitmap)
        pf_delete_object(shown.bitmap);
}

HWND drag_image_window()
{
    return g_shown.window && pf_is_window(g_shown.window) ? g_shown.window : 0;
}

namespace {

void hook_from_bitmap(HBITMAP bitmap, Size, Point offset, uint32_t, PfDataObject*)
{
    // Passes take as true, so the bitmap's ownership moves here; the size argument is ignored
    // because drag_image_show measures the bitmap itself.
    drag_image_show(bitmap, PfPoint{offset.x, offset.y}, true);
}

// A target of ours took the drop: the image goes now, as the shell's
// helper takes it away at Drop, before the target asks anything (the drop
// choice menu opens where the image was).
void hook_target_drop(PfDataObject*, PfPoint, uint32_t) { drag_image_hide(); }

void hook_drag_end() { drag_image_hide(); }

bool g_hooks_installed = false;

} // namespace

void drag_image_hooks_install()
{
    if (!drag_image_available())
        return;
    DragImageHooks hooks;
    hooks.from_bitmap = hook_from_bitmap;
    hooks.target_drop = hook_target_drop;
    hooks.drag_end = hook_drag_end;
    drag_image_hooks_set(&hooks);
    g_hooks_installed = true;
}

void drag_image_release()
{
    if (g_hooks_installed)
        drag_image_hooks_set(nullptr);
    g_hooks_installed = false;
    // The image window has to go before the class below, which cannot be unregistered while a
    // window of it exists.
    drag_image_hide();
    if (g_default)
        pf_delete_object(g_default);
    g_default = 0;
    g_default_tried = false;
    if (g_class)
        pf_unregister_class_w(k_class, 0);
    g_class = false;
}

} // namespace kx
