// A window's rectangles and the conversions between its coordinate
// spaces; moving and sizing it.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

constexpr int32_t k_least_width = 20;
constexpr int32_t k_least_height = 10;

Rect from_native(const PfRect& r) { return Rect(r.left, r.top, r.right - 1, r.bottom - 1); }

int32_t clamp_int(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); }

bool well_formed(const Rect& r) { return r.left <= r.right && r.top <= r.bottom; }

} // namespace

void rect_min_size_apply(Rect& r, const Size& minimum)
{
    const int64_t right = int64_t(r.left) + minimum.width - 1;
    const int64_t bottom = int64_t(r.top) + minimum.height - 1;
    if (right > r.right)
        r.right = clamp_int(right, INT32_MIN, INT32_MAX);
    if (bottom > r.bottom)
        r.bottom = clamp_int(bottom, INT32_MIN, INT32_MAX);
}

Rect WindowBase::rect_get() const
{
    if (!hwnd)
        return Rect(WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET);
    if (pf_is_iconic(hwnd)) {
        PfWindowPlacement wp;
        if (pf_get_window_placement(hwnd, &wp))
            return rect_workspace_to_screen(from_native(wp.normal_position));
    }
    PfRect r;
    if (!pf_get_window_rect(hwnd, &r))
        return Rect();
    return from_native(r);
}

Rect WindowBase::client_rect_get() const
{
    PfRect r;
    if (!hwnd || !pf_get_client_rect(hwnd, &r))
        return Rect();
    return from_native(r);
}

Point WindowBase::client_origin_get() const
{
    PfPoint p{0, 0};
    if (!hwnd || !pf_client_to_screen(hwnd, &p))
        return Point(0, 0);
    return Point(p.x, p.y);
}

Rect WindowBase::client_rect_screen_get() const
{
    Rect r = client_rect_get();
    rect_client_to_screen(r);
    return r;
}

Rect WindowBase::normal_rect_get() const
{
    if (flag_test(WINDOW_MAXIMIZED))
        return restore_rect;
    return rect_get();
}

Rect WindowBase::window_size_rect_get() const
{
    Rect r = rect_get();
    r.move_to_origin();
    return r;
}

void WindowBase::point_client_to_screen(Point& p) const
{
    const Point o = client_origin_get();
    p.x += o.x;
    p.y += o.y;
}

void WindowBase::point_screen_to_client(Point& p) const
{
    const Point o = client_origin_get();
    p.x -= o.x;
    p.y -= o.y;
}

void WindowBase::rect_client_to_screen(Rect& r) const { r.offset(client_origin_get()); }

void WindowBase::rect_screen_to_client(Rect& r) const { r.offset_back(client_origin_get()); }

void WindowBase::point_from_screen(Point& p) const
{
    const Rect w = rect_get();
    p.x -= w.left;
    p.y -= w.top;
}

void WindowBase::point_window_to_screen(Point& p) const
{
    const Rect w = rect_get();
    p.x += w.left;
    p.y += w.top;
}

void WindowBase::rect_screen_to_window(Rect& r) const
{
    const Rect w = rect_get();
    r.offset_back(Point(w.left, w.top));
}

void WindowBase::rect_window_to_screen(Rect& r) const
{
    const Rect w = rect_get();
    r.offset(Point(w.left, w.top));
}

void WindowBase::rect_set(const Rect& r, uint8_t flags_in)
{
    if (!hwnd)
        return;
    if (rect_capture) {
        *rect_capture = r;
        content_rect_stale = true;
        return;
    }
    if (!(flags_in & 1) && flag_test(WINDOW_MAXIMIZED)) {
        restore_rect = r;
        return;
    }
    content_rect_stale = true;
    const int64_t w = int64_t(r.right) - r.left + 1;
    const int64_t h = int64_t(r.bottom) - r.top + 1;
    pf_move_window(hwnd, r.left, r.top, clamp_int(w, 0, INT32_MAX), clamp_int(h, 0, INT32_MAX), true);
    content_rect_stale = true;
}

namespace {

// An owner chain longer than this has come back on itself.
constexpr int k_owner_chain_most = 4096;

} // namespace

bool WindowBase::is_minimized() const
{
    const WindowBase* top = this;
    int steps = 0;
    for (const WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        if (w->window_kind != WINDOW_KIND_PLAIN)
            return false;
        top = w;
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    if (top->flag_test(WINDOW_MINIMIZED))
        return true;
    if (top->hwnd && pf_is_iconic(top->hwnd))
        return true;
    return top->parent_hwnd && pf_is_iconic(top->parent_hwnd);
}

bool WindowBase::any_minimized() const
{
    int steps = 0;
    for (const WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        if (w->is_minimized())
            return true;
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    return false;
}

bool WindowBase::move_to_monitor(int index)
{
    int steps = 0;
    for (WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        if (w->flag_test(WINDOW_MAXIMIZED))
            w->maximized_set(false, 1);
        if (w->minimized_get())
            w->minimized_set(false, 1);
        Rect r = w->rect_get();
        if (!well_formed(r) || !w->hwnd) {
            if (w == this)
                return false;
            break;
        }
        r.fit_within(monitor_rect(index));
        w->rect_set(r, 0);
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    return true;
}

bool WindowBase::can_invalidate() const
{
    if (flags2 & WINDOW2_REPAINT_PENDING)
        return false;
    if (!hwnd || !pf_is_window_visible(hwnd))
        return false;
    return !pf_is_iconic(hwnd) && !flag_test(WINDOW_MINIMIZED);
}

void WindowBase::invalidate()
{
    if (!can_invalidate())
        return;
    flags2 |= WINDOW2_REPAINT_PENDING;
    const Rect c = client_rect_get();
    const PfRect r{c.left, c.top, c.right + 1, c.bottom + 1};
    if (r.left < r.right && r.top < r.bottom)
        pf_invalidate_rect(hwnd, &r, false);
}

void WindowBase::rect_invalidate_device(const Rect& rect)
{
    if (!can_invalidate())
        return;
    Rect r = rect;
    r.intersect(client_rect_get());
    if (r.left > r.right || r.top > r.bottom)
        return;
    const PfRect n{r.left, r.top, r.right + 1, r.bottom + 1};
    pf_invalidate_rect(hwnd, &n, false);
}

Rect& popup_rect_place(Rect& out, const Rect& bounds, const Rect& anchor, const Size& size, uint32_t flags)
{
    const int64_t w = size.width;
    const int64_t h = size.height;
    int64_t first[4], second[4]; // left, top, right, bottom
    int64_t room_first, room_second;
    if (flags & 4) {
        first[0] = int64_t(anchor.right) + 1;
        first[2] = int64_t(anchor.right) + w;
        second[2] = int64_t(anchor.left) - 1;
        second[0] = int64_t(anchor.left) - w;
        first[1] = second[1] = anchor.top;
        first[3] = second[3] = int64_t(anchor.top) + h - 1;
        room_first = bounds.right - first[2];
        room_second = second[0] - bounds.left;
    } else {
        int64_t left;
        if (flags & 64)
            left = ((int64_t(anchor.left) + anchor.right) >> 1) - (w >> 1);
        else if (flags & 32)
            left = int64_t(anchor.right) - w + 1;
        else
            left = anchor.left;
        first[0] = second[0] = left;
        first[2] = second[2] = left + w - 1;
        first[1] = int64_t(anchor.bottom) + 1;
        first[3] = int64_t(anchor.bottom) + h;
        second[3] = int64_t(anchor.top) - 1;
        second[1] = int64_t(anchor.top) - h;
        room_first = bounds.bottom - first[3];
        room_second = second[1] - bounds.top;
    }
    if (flags & 1) {
        for (int i = 0; i < 4; ++i) {
            const int64_t t = first[i];
            first[i] = second[i];
            second[i] = t;
        }
        const int64_t t = room_first;
        room_first = room_second;
        room_second = t;
    }
    const int64_t* pick = first;
    if (room_first < 0 && (room_second >= 0 || room_second > room_first))
        pick = second;
    Rect r(clamp_int(pick[0], INT32_MIN, INT32_MAX), clamp_int(pick[1], INT32_MIN, INT32_MAX),
           clamp_int(pick[2], INT32_MIN, INT32_MAX), clamp_int(pick[3], INT32_MIN, INT32_MAX));
    // Clipped to the bounds along one axis; a rectangle wholly outside
    // keeps one pixel, which the fit below moves in.
    if (flags & 8) {
        r.left = r.left > bounds.left ? r.left : bounds.left;
        r.right = r.right < bounds.right ? r.right : bounds.right;
        if (r.right < r.left)
            r.right = r.left;
    }
    if (flags & 16) {
        r.top = r.top > bounds.top ? r.top : bounds.top;
        r.bottom = r.bottom < bounds.bottom ? r.bottom : bounds.bottom;
        if (r.bottom < r.top)
            r.bottom = r.top;
    }
    r.fit_within(bounds);
    out = r;
    return out;
}

Rect WindowBase::monitor_work_area_get() const
{
    const Rect r = rect_get();
    if (hwnd && well_formed(r))
        return monitor_work_rect_for(r);
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    return work_area();
}

void WindowBase::size_set(int32_t width, int32_t height)
{
    if (!hwnd || flag_test(WINDOW_FIXED_SIZE) || flag_test(WINDOW_MAXIMIZED))
        return;
    const Rect work = monitor_work_area_get();
    const int32_t work_w = work.right - work.left + 1;
    const int32_t work_h = work.bottom - work.top + 1;
    const int32_t least_w = min_width > k_least_width ? min_width : k_least_width;
    const int32_t least_h = min_height > k_least_height ? min_height : k_least_height;
    int32_t w = width < least_w ? least_w : width;
    int32_t h = height < least_h ? least_h : height;
    if (w > work_w)
        w = work_w;
    if (h > work_h)
        h = work_h;
    const int32_t left = work.left + ((work_w - w) / 2 > 0 ? (work_w - w) / 2 : 0);
    const int32_t top = work.top + ((work_h - h) / 2 > 0 ? (work_h - h) / 2 : 0);
    rect_set(Rect(left, top, left + w - 1, top + h - 1), 0);
}

void WindowBase::min_size_set(int32_t width, int32_t height)
{
    const Rect work = monitor_work_area_get();
    const int32_t work_w = work.right - work.left + 1;
    const int32_t work_h = work.bottom - work.top + 1;
    if (width != WINDOW_RECT_UNSET)
        min_width = clamp_int(width, 0, work_w);
    if (height != WINDOW_RECT_UNSET)
        min_height = clamp_int(height, 0, work_h);
    if (!hwnd)
        return;
    // The platform asks the window for its limits again and hands the
    // window manager the new size hints.
    pf_set_window_pos(hwnd, 0, 0, 0, 0, 0,
                      PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE | PF_SWP_FRAMECHANGED);
    if (flag_test(WINDOW_MAXIMIZED) || minimized_get())
        return;
    Rect r = rect_get();
    if (r.right - r.left + 1 < min_width || r.bottom - r.top + 1 < min_height) {
        rect_min_size_apply(r, Size(min_width, min_height));
        rect_set(r, 0);
    }
}

bool WindowBase::move_proposal_filter(Rect* r)
{
    if (!r)
        return false;
    const Rect before = *r;
    if (flag_test(WINDOW_FIXED_SIZE)) {
        *r = fixed_rect;
    } else if (!flag_test(WINDOW_MAXIMIZED)) {
        rect_min_size_apply(*r, Size(min_width, min_height));
    }
    return *r != before;
}

bool WindowBase::max_track_rect_get(Rect* r)
{
    if (!r)
        return false;
    if (flag_test(WINDOW_FIXED_SIZE) && well_formed(fixed_rect)) {
        *r = fixed_rect;
        return true;
    }
    return false;
}

} // namespace kx
