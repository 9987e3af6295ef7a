// Clipping and visibility of a DeviceContext (its text widths are text
// output's, kx_text_output.cpp).
//
// Painters narrow the clip region of the shared surface before they draw
// and widen it again afterwards: a push saves the clip region in force (a
// copy, or null when the HDC has none) and narrows it, the matching pop
// selects the saved region back and deletes it. A save always pushes one
// entry, so the pop stays paired even when GDI failed.

#include "draw/kx_device_context.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"

#include <climits>

namespace kx {

namespace {

// An inclusive edge made exclusive for GDI; the far end of the integer
// range stays where it is rather than wrapping.
int widen(int edge, int by) { return edge > INT_MAX - by ? INT_MAX : edge + by; }

} // namespace

bool DeviceContext::clip_intersect_rect(const Rect& r)
{
    if (!hdc_)
        return false;
    return pf_intersect_clip_rect(hdc_, r.left, r.top, widen(r.right, edge_x()), widen(r.bottom, edge_y())) != PF_RGN_ERROR;
}

bool DeviceContext::clip_exclude_rect(const Rect& r)
{
    if (!hdc_)
        return false;
    return pf_exclude_clip_rect(hdc_, r.left, r.top, widen(r.right, edge_x()), widen(r.bottom, edge_y())) != PF_RGN_ERROR;
}

bool DeviceContext::clip_intersect_region_device(HRGN region)
{
    if (!hdc_ || !region)
        return false;
    return pf_ext_select_clip_rgn(hdc_, region, PF_RGN_AND) != PF_RGN_ERROR;
}

bool DeviceContext::clip_intersect_region(HRGN region)
{
    if (!hdc_ || !region)
        return false;
    const Point origin = logical_origin_get();
    if (origin.x == 0 && origin.y == 0)
        return clip_intersect_region_device(region);
    // The caller's region stays as it is: a moved copy clips.
    const HRGN moved = pf_create_rect_rgn(0, 0, 0, 0);
    if (!moved)
        return false;
    bool done = false;
    if (pf_combine_rgn(moved, region, 0, PF_RGN_COPY) != PF_RGN_ERROR &&
        pf_offset_rgn(moved, -origin.x, -origin.y) != PF_RGN_ERROR)
        done = clip_intersect_region_device(moved);
    pf_delete_object(moved);
    return done;
}

bool DeviceContext::clip_clear()
{
    if (!hdc_)
        return false;
    return pf_select_clip_rgn(hdc_, 0) != PF_RGN_ERROR;
}

bool DeviceContext::clip_box_get(Rect& out) const
{
    PfRect box;
    const int complexity = hdc_ ? pf_get_clip_box(hdc_, &box) : PF_RGN_ERROR;
    if (complexity == PF_RGN_ERROR || complexity == PF_NULLREGION) {
        out.set(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        return false;
    }
    // GDI's box as it comes: right and bottom exclusive.
    out.set(box.left, box.top, box.right, box.bottom);
    return true;
}

void DeviceContext::clip_save()
{
    HRGN saved = 0;
    if (hdc_) {
        saved = pf_create_rect_rgn(0, 0, 0, 0);
        if (saved && pf_get_clip_rgn(hdc_, saved) != 1) {
            pf_delete_object(saved);
            saved = 0;
        }
    }
    clips_.add(saved);
}

void DeviceContext::clip_pop()
{
    if (clips_.count < 1)
        return;
    const HRGN saved = value_stack_pop(clips_);
    if (hdc_)
        pf_select_clip_rgn(hdc_, saved);
    if (saved)
        pf_delete_object(saved);
}

void DeviceContext::clip_push_rect(const Rect& r)
{
    clip_save();
    clip_intersect_rect(r);
}

void DeviceContext::clip_push_rect_scaled(Rect r)
{
    rect_scale_edges(r);
    clip_push_rect(r);
}

void DeviceContext::clip_push_region_device(HRGN region)
{
    clip_save();
    clip_intersect_region_device(region);
}

void DeviceContext::clip_push_region(HRGN region)
{
    clip_save();
    clip_intersect_region(region);
}

void DeviceContext::clip_push_none()
{
    clip_save();
    clip_clear();
}

bool DeviceContext::rect_invisible(const Rect& r) const
{
    if (!hdc_ || r.is_empty())
        return true;
    return !pf_rect_visible(hdc_, PfRect{r.left, r.top, widen(r.right, 1), widen(r.bottom, 1)});
}

} // namespace kx
