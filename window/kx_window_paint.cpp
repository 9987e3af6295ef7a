// WM_PAINT of every framework window, the background fill, and the shared
// back buffer's life.
//
// One back buffer serves every window: it grows to the largest client
// area painted and never shrinks while it lives, so a paint allocates
// nothing. Its last use is recorded process-wide; a release timer (on the
// main window, else on the window that made the buffer) frees it once it
// has been idle for the release time, so it goes between one and two
// periods after the last buffered paint.
//
// What reaches the screen: the window's pixels are drawn into the buffer
// and copied to the paint DC in one go before EndPaint; the display shows
// a window's frame only after its last EndPaint, never a half-drawn one.
//
// GUI thread only; one window paints at a time (the buffer and the font
// caches lent to it assume so), and painting_now keeps a window's own
// nested WM_PAINT out.

#include "controls/base/kx_control.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_caret.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// The tick of the back buffer's last buffered paint; 0 once released.
uint32_t g_offscreen_last_use = 0;

// Windows' answer of GetClipRgn when the DC has a clip region.
constexpr int32_t k_has_clip = 1;

// The paint DC's clip region as it was, put back when painting ends.
class ClipKeeper {
public:
    explicit ClipKeeper(HDC dc) : dc_(dc)
    {
        kept_ = pf_create_rect_rgn(0, 0, 0, 0);
        if (kept_ && pf_get_clip_rgn(dc_, kept_) != k_has_clip) {
            pf_delete_object(kept_);
            kept_ = 0;
        }
    }
    ~ClipKeeper()
    {
        pf_select_clip_rgn(dc_, kept_);
        if (kept_)
            pf_delete_object(kept_);
    }
    ClipKeeper(const ClipKeeper&) = delete;
    ClipKeeper& operator=(const ClipKeeper&) = delete;

private:
    HDC dc_;
    HRGN kept_ = 0;
};

class RegionHolder {
public:
    explicit RegionHolder(const Rect& r) : region(pf_create_rect_rgn(r.left, r.top, r.right + 1, r.bottom + 1)) {}
    ~RegionHolder()
    {
        if (region)
            pf_delete_object(region);
    }
    RegionHolder(const RegionHolder&) = delete;
    RegionHolder& operator=(const RegionHolder&) = delete;
    HRGN region;
};

// Leaves the places of the window's shown child windows out of what the
// paint DC reaches, as WS_CLIPCHILDREN does on Windows: a child window (a
// windowed control's embedded window) paints its own client and frame,
// and the back buffer holds nothing of it there, only what the last
// window painted into the shared buffer (a closed dialog's pieces, or
// black under the child's caption and menu bar).
void children_clip_exclude(HDC dc, HWND parent)
{
    for (HWND c = pf_get_window(parent, PF_GW_CHILD); c; c = pf_get_window(c, PF_GW_HWNDNEXT)) {
        if (!pf_is_window_visible(c))
            continue;
        PfRect r;
        if (!pf_get_window_rect(c, &r))
            continue;
        PfPoint a{r.left, r.top}, b{r.right, r.bottom};
        if (!pf_screen_to_client(parent, &a) || !pf_screen_to_client(parent, &b))
            continue;
        const HRGN place = pf_create_rect_rgn(a.x, a.y, b.x, b.y);
        if (!place)
            continue;
        // A shaped child (a balloon, rounded corners) paints only its shape.
        if (const HRGN shape = pf_create_rect_rgn(0, 0, 0, 0)) {
            if (pf_get_window_rgn(c, shape) != PF_RGN_ERROR) {
                pf_offset_rgn(shape, a.x, a.y);
                pf_combine_rgn(place, place, shape, PF_RGN_AND);
            }
            pf_delete_object(shape);
        }
        (void)pf_ext_select_clip_rgn(dc, place, PF_RGN_DIFF);
        pf_delete_object(place);
    }
}

} // namespace

uint32_t WindowBase::offscreen_last_use_get() { return g_offscreen_last_use; }

bool WindowBase::offscreen_ensure(Size size)
{
    if (size.width < 1 || size.height < 1 || (flags2 & WINDOW2_NO_OFFSCREEN))
        return false;
    const bool ready = back_buffer_get().hdc_get() ? back_buffer_ensure(size) : back_buffer_prepare(size);
    if (!ready)
        return false;
    g_offscreen_last_use = tick_count();
    WindowBase* carrier = main_window_get();
    if (!is_valid(carrier) || !carrier->hwnd)
        carrier = this;
    // A native window made again has a new handle and no timer: the
    // handle, not a flag, says where the timer runs.
    if (carrier->hwnd && carrier->offscreen_timer_hwnd != carrier->hwnd &&
        carrier->timer_set(OFFSCREEN_RELEASE_MS, TIMER_OFFSCREEN_RELEASE))
        carrier->offscreen_timer_hwnd = carrier->hwnd;
    return true;
}

void WindowBase::offscreen_release_tick()
{
    if (ticks_since(g_offscreen_last_use) < OFFSCREEN_RELEASE_MS)
        return;
    offscreen_timer_hwnd = 0;
    timer_kill(TIMER_OFFSCREEN_RELEASE);
    g_offscreen_last_use = 0;
    back_buffer_release();
}

// --- WM_PAINT ---

void WindowBase::paint()
{
    if (!hwnd)
        return;
    // The layout first; the update region stays, so the system asks again.
    if (flag_test(WINDOW_RELAYOUT_PENDING)) {
        relayout_now();
        return;
    }
    if (painting_now)
        return;
    painting_now = true;
    const WindowRef self(this);
    const HWND h = hwnd;
    PfPaintStruct ps;
    const HDC dc = pf_begin_paint(h, &ps);
    painted_once = true;
    if (dc && painting_enabled && pf_is_window_visible(h) && !is_minimized() && paint_suppress <= 0) {
        const ClipKeeper keep(dc);
        const Rect painted(ps.paint.left, ps.paint.top, ps.paint.right - 1, ps.paint.bottom - 1);
        Rect area = content_rect_logical_get();
        const Point origin = logical_origin_get();
        area.offset_back(origin);
        // One pixel around what was invalidated: anti-aliased edges of
        // shapes that end at its border.
        area.intersect(Rect(painted.left - 1, painted.top - 1, painted.right + 1, painted.bottom + 1));
        if (!area.is_empty() && !painted.is_empty()) {
            area.offset(origin);
            const RegionHolder region(area);
            update_region_adjust(region.region);
            pf_offset_rgn(region.region, -origin.x, -origin.y);
            pf_ext_select_clip_rgn(dc, region.region, PF_RGN_AND);
            const Rect client = client_rect_get();
            const Size size(client.right + 1, client.bottom + 1);
            if (offscreen_ensure(size)) {
                DeviceContext& buffer = back_buffer_get();
                buffer.mapping_copy(*this);
                buffer.kind_set(kind());
                font_caches_swap_buffer(*this);
                pf_set_stretch_blt_mode(buffer.hdc_get(), PF_COLORONCOLOR);
                buffer.window_origin_set(window_origin_get());
                pf_select_clip_rgn(buffer.hdc_get(), region.region);
                if (!own_background_get())
                    background_paint_at(buffer, painted);
                client_paint(buffer, painted);
                if (self.get()) {
                    children_clip_exclude(dc, h);
                    back_buffer_blit(dc, 0, 0, size.width, size.height);
                    font_caches_swap_buffer(*this);
                }
                pf_select_clip_rgn(buffer.hdc_get(), 0);
            } else {
                pf_set_stretch_blt_mode(dc, PF_COLORONCOLOR);
                if (hdc_get() == dc) {
                    if (!own_background_get())
                        background_paint_at(*this, painted);
                    client_paint(*this, painted);
                } else {
                    DeviceContext direct;
                    direct.hdc_set(dc);
                    direct.release_mode_none();
                    direct.factor_set(factor_get());
                    direct.kind_set(kind());
                    if (!own_background_get())
                        background_paint_at(direct, painted);
                    if (self.get())
                        client_paint(direct, painted);
                    direct.hdc_detach();
                }
            }
        }
    }
    if (dc)
        pf_end_paint(h, &ps);
    if (!self.get())
        return;
    frame_paint_if_pending();
    if (!self.get())
        return;
    flags2 &= ~WINDOW2_REPAINT_PENDING;
    painting_now = false;
}

void WindowBase::update()
{
    if (paint_suppress > 0 || painting_now || !painting_enabled || !hwnd || !pf_is_window_visible(hwnd) ||
        is_minimized())
        return;
    pf_update_window(hwnd);
}

// --- The background ---

void WindowBase::background_paint_at(DeviceContext& dc, Rect r)
{
    if (scaling_get())
        rect_scale(r);
    background_paint(dc, r);
}

void WindowBase::background_paint(DeviceContext& dc, Rect r)
{
    Rect area = content_rect_logical_get();
    area.intersect(r);
    if (area.is_empty())
        return;
    const RegionHolder region(area);
    background_region_adjust(region.region);
    const Point origin = dc.logical_origin_get();
    pf_offset_rgn(region.region, -origin.x, -origin.y);
    dc.clip_push_region_device(region.region);
    // A background without a colour is the window's own to paint.
    if ((background.colour1.value >> 24) != 0) {
        own_background_paint(dc);
        dc.clip_pop();
        return;
    }
    Rect client = client_rect_get();
    client.offset(origin);
    if (dc.surface_paint(client, background, 0, 1.0)) {
        dc.clip_pop();
        return;
    }
    dc.clip_pop();
    if (!dc.surface_paint(client, background, 0, 1.0))
        dc.rect_fill(client, background.colour1.value);
}

// --- The frame ---

void WindowBase::frame_redraw_post()
{
    if (!hwnd || !pf_is_window_visible(hwnd) || is_minimized() || frame_painting_suspended() ||
        frame_paint_state == 0)
        return;
    frame_paint_state = 0;
    if (!command_post(COMMAND_FRAME_REPAINT))
        frame_paint_state = 1;
}

void WindowBase::frame_redraw_post_if_custom()
{
    if (custom_frame_get())
        frame_redraw_post();
}

void WindowBase::frame_paint_if_pending()
{
    if (frame_paint_state != 0)
        return;
    // A frame the framework does not draw has nothing to wait for: the
    // next request must not find one still pending.
    if (!frame_paint())
        frame_paint_state = 1;
}

void WindowBase::frame_changed()
{
    if (hwnd && pf_is_window_visible(hwnd) && !is_minimized()) {
        pf_set_window_pos(hwnd, 0, 0, 0, 0, 0,
                          PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE |
                              PF_SWP_FRAMECHANGED | PF_SWP_NOCOPYBITS | PF_SWP_NOOWNERZORDER);
        return;
    }
    flags2 |= WINDOW2_FRAME_CHANGE_PENDING;
}

void WindowBase::border_width_update()
{
    const uint32_t native = hwnd ? uint32_t(pf_get_window_long(hwnd, PF_GWL_STYLE)) : native_style_for(style);
    if (!(native & PF_WS_BORDER))
        own_border_width = 0;
    else if (native & PF_WS_THICKFRAME)
        own_border_width = custom_frame_get() ? kxs_window_border_thickness_sizable_get()
                                          : pf_get_system_metrics(PF_SM_CXSIZEFRAME);
    else
        own_border_width = custom_frame_get() ? kxs_window_border_thickness_static_get()
                                          : pf_get_system_metrics(PF_SM_CXFIXEDFRAME);
}

// --- The caret ---

bool WindowBase::caret_create(int32_t width, int32_t height)
{
    if (width < 0 || height < 0 || !hwnd || !pf_is_window_visible(hwnd) || is_minimized() || !has_focus())
        return false;
    caret_end();
    const HWND on = caret_on_owner && parent && is_valid(parent) && parent->hwnd ? parent->hwnd : hwnd;
    caret_rect.right = width;
    caret_rect.bottom = height;
    if (!pf_create_caret(on, 0, width, height))
        return false;
    flags_set(WINDOW_CARET);
    return true;
}

bool WindowBase::caret_create_at(const Rect& r)
{
    if (!caret_create(r.right - r.left + 1, r.bottom - r.top + 1))
        return false;
    caret_move(r.left, r.top);
    caret_show();
    return true;
}

bool WindowBase::caret_move(int32_t x, int32_t y)
{
    if (!flag_test(WINDOW_CARET) || !hwnd || pf_get_focus() != hwnd)
        return false;
    caret_rect.left = x;
    caret_rect.top = y;
    return pf_set_caret_pos(x, y);
}

bool WindowBase::caret_show()
{
    if (caret_shown || !flag_test(WINDOW_CARET) || !hwnd || pf_get_focus() != hwnd)
        return false;
    pf_show_caret(hwnd);
    caret_shown = true;
    return true;
}

bool WindowBase::caret_end()
{
    caret_shown = false;
    if (!flag_test(WINDOW_CARET))
        return false;
    flags_clear(WINDOW_CARET);
    pf_destroy_caret();
    return true;
}

void WindowBase::caret_restore()
{
    if (!flag_test(WINDOW_CARET) || !hwnd)
        return;
    pf_create_caret(hwnd, 0, caret_rect.right, caret_rect.bottom);
    pf_set_caret_pos(caret_rect.left, caret_rect.top);
    pf_show_caret(hwnd);
    caret_shown = true;
}

void WindowBase::caret_suspend()
{
    if (!flag_test(WINDOW_CARET))
        return;
    PfPoint p;
    if (pf_get_caret_pos(&p)) {
        caret_rect.left = p.x;
        caret_rect.top = p.y;
    }
    // The caret exists still: gaining the focus brings it back.
    pf_destroy_caret();
    caret_shown = false;
}

// --- Defaults of the window's painting operations ---

void WindowBase::client_paint(DeviceContext& dc, const Rect&) { controls_draw(&dc); }

void WindowBase::own_background_paint(DeviceContext&) {}

void WindowBase::update_region_adjust(HRGN) {}

void WindowBase::background_region_adjust(HRGN region)
{
    // The controls paint their own areas.
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->is_visible())
            c->clip_exclude(region);
    }
}

} // namespace kx
