// The content area of a window: its client area less the rectangles its
// parts reserve (bars, panes) and what the window itself takes off, cached
// until the client area or a reservation changes.

#include "window/kx_window_base.h"

#include "controls/base/kx_control.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"

namespace kx {

Rect WindowBase::content_rect_get()
{
    const Rect client = client_rect_get();
    if (!content_rect_stale && client == content_client_seen)
        return content_rect;
    content_client_seen = client;
    Rect r = client;
    for (auto* b = reserved_areas.first_bucket(); b; b = b->next)
        r.exclude(b->value);
    content_rect_adjust(r);
    // A reservation that takes the whole client area leaves nothing to
    // cache: the next call works it out again.
    if (r.left <= r.right && r.top <= r.bottom) {
        content_rect = r;
        content_rect_stale = false;
    }
    return r;
}

Rect WindowBase::content_rect_logical_get()
{
    Rect r = content_rect_get();
    r.offset(logical_origin_get());
    return r;
}

// Places the window-level scrollbars: the horizontal one along the bottom
// of the content area, the vertical one along its right edge ending above
// the horizontal one, each as thick as the system's scrollbars. The layout
// rectangle leaves them out (layout_rect_get).
void WindowBase::content_rect_adjust(Rect& r)
{
    Control* h = horizontal_scrollbar && horizontal_scrollbar->is_visible() ? horizontal_scrollbar : nullptr;
    Control* v = vertical_scrollbar && vertical_scrollbar->is_visible() ? vertical_scrollbar : nullptr;
    const int height = h ? pf_get_system_metrics(PF_SM_CYHSCROLL) : 0;
    const int width = v ? pf_get_system_metrics(PF_SM_CXVSCROLL) : 0;
    if (h)
        h->rect_set_device(r.left, r.bottom - height + 1, r.right - width, r.bottom);
    if (v)
        v->rect_set_device(r.right - width + 1, r.top, r.right, r.bottom - height);
}

void WindowBase::content_rect_reserve(const Rect& r, intptr_t id)
{
    if (const Rect* held = reserved_areas.find_value(id); held && *held == r)
        return;
    if (reserved_areas.buckets.count == 0)
        reserved_areas.init(4);
    reserved_areas.set(id, r);
    content_rect_stale = true;
    relayout_post();
}

void WindowBase::content_rect_unreserve(intptr_t id)
{
    if (!reserved_areas.remove_key(id))
        return;
    content_rect_stale = true;
    relayout_post();
}

} // namespace kx
