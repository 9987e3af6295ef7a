// A window's native style, its shape (the window region), its frame kind,
// and what follows a change of its size.

#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_screen.h"
#include "system/gdi/kx_window_handle.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

namespace kx {

// --- Native style ---

uint32_t WindowBase::native_style_get() const { return hwnd ? window_style(hwnd) : 0; }

uint32_t WindowBase::native_ex_style_get() const { return hwnd ? window_ex_style(hwnd) : 0; }

void WindowBase::native_style_set(uint32_t native_style)
{
    if (hwnd)
        window_set_style(hwnd, native_style);
}

void WindowBase::native_ex_style_set(uint32_t ex_style)
{
    if (hwnd)
        window_set_ex_style(hwnd, ex_style);
}

// --- Regions ---

HRGN WindowBase::region_get() const { return hwnd ? window_region_get(hwnd) : 0; }

void WindowBase::region_full_set()
{
    if (!hwnd)
        return;
    region_full = true;
    window_region_set_full(hwnd);
}

bool WindowBase::region_set(HRGN* region)
{
    if (!region || !*region || !hwnd)
        return false;
    const HRGN current = region_get();
    const bool same = current && region_equal(current, *region);
    if (current)
        pf_delete_object(current);
    if (same) {
        // The caller hands the region over either way; an equal shape is
        // not applied again (no redraw), and the copy is let go.
        pf_delete_object(*region);
        *region = 0;
        return true;
    }
    if (!window_set_region(hwnd, *region, true))
        return false;
    *region = 0;
    region_full = false;
    return true;
}

bool WindowBase::region_apply(HRGN region)
{
    if (!region || !hwnd)
        return false;
    if (!window_set_region(hwnd, region, true)) {
        pf_delete_object(region);
        return false;
    }
    region_full = false;
    return true;
}

HRGN WindowBase::shape_region_build() { return 0; }

// --- Frame kind ---

uint32_t WindowBase::frame_kind_compute()
{
    // A shaped or borderless window stays what it was made.
    if (frame_kind == FRAME_KIND_SHAPED || frame_kind == FRAME_KIND_BORDERLESS)
        return frame_kind;
    if (!hwnd)
        return 0;
    if (own_border_width < 1)
        frame_kind = FRAME_KIND_BORDERLESS;
    else if (framework_frame)
        frame_kind = FRAME_KIND_FRAMEWORK;
    else
        frame_kind = FRAME_KIND_SYSTEM;
    return frame_kind;
}

uint32_t WindowBase::frame_kind_get() { return frame_kind ? frame_kind : frame_kind_compute(); }

void WindowBase::shape_update()
{
    if (!hwnd)
        return;
    const Rect whole = window_size_rect_get();
    if (whole.left > whole.right || whole.top > whole.bottom)
        return;
    HRGN shape = 0;
    switch (frame_kind_get()) {
    case FRAME_KIND_BORDERLESS:
        shape = region_create_rect(whole);
        break;
    case FRAME_KIND_FRAMEWORK:
        if (is_maximized_full()) {
            // The system puts a maximised window's frame outside the
            // screen; the shape leaves it out.
            Rect inner = whole;
            inner.deflate_xy(frame_width(), frame_height());
            shape = region_create_rect(inner);
        } else {
            const int corner = int(1.5 * caption_height());
            shape = region_create_round_rect(whole, corner, corner);
        }
        break;
    case FRAME_KIND_SHAPED:
        if (!size_move)
            shape = shape_region_build();
        break;
    default:
        break;
    }
    // An unchanged shape is not handed over again, so a size notice that
    // changed nothing repaints nothing.
    if (shape && !region_set(&shape) && shape)
        pf_delete_object(shape);
}

// --- Size ---

void WindowBase::on_size(int32_t, int32_t)
{
    content_rect_stale = true;
    relayout_post();
}

void WindowBase::size_notify()
{
    if (!hwnd || is_minimized())
        return;
    const Size s = client_size_get();
    if (s.width < 1 || s.height < 1)
        return;
    on_size(s.width, s.height);
    shape_update();
}

void WindowBase::size_apply(int32_t width, int32_t height)
{
    if (is_minimized())
        return;
    const WindowRef self(this);
    on_size(width, height);
    if (!self.alive())
        return;
    frame_size_changed();
    relayout_run();
    if (!self.alive())
        return;
    shape_update();
    // While the user drags the frame the system's loop runs, not ours:
    // the new size is painted now.
    if (size_move && hwnd)
        window_update(hwnd);
}

void WindowBase::on_enter_size_move()
{
    balloon_help_hide();
    size_move = true;
}

void WindowBase::on_exit_size_move()
{
    size_move = false;
    if (frame_kind_get() == FRAME_KIND_SHAPED) {
        if (hwnd)
            window_invalidate(hwnd, nullptr, false);
        shape_update();
    }
}

// --- Enabling ---

bool WindowBase::is_disabled() const { return hwnd && (window_style(hwnd) & PF_WS_DISABLED) != 0; }

void WindowBase::disabled_set(bool disabled)
{
    if (!hwnd || is_disabled() == disabled)
        return;
    pf_enable_window(hwnd, !disabled);
    frame_redraw_post();
}

void WindowBase::owner_disabled_set(bool disabled)
{
    if (is_valid(parent) && parent != this)
        parent->disabled_set(disabled);
    else if (parent_hwnd)
        pf_enable_window(parent_hwnd, !disabled);
}

bool WindowBase::clipboard_listen() { return hwnd && pf_add_clipboard_format_listener(hwnd); }

// --- Calls into sibling parts: their defaults ---

void WindowBase::frame_size_changed() {}

} // namespace kx
