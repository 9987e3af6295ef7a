// DropDownList: the presses of a list that holds the mouse capture while
// an owner has it dropped down.

#include "controls/list/kx_drop_down_list.h"

#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

namespace kx {

// Without a parent window there is no device context to measure with, and the margins get null.
// With 5 rows of 18 pixels, margins of 4 in all, a border of 1 and no caption, the height is 4 +
// 90 + 2 = 96.
int DropDownList::height_for_rows(int rows)
{
    WindowBase* w = parent_get();
    const DeviceContext* dc = w ? &measure_dc_get(w) : nullptr;
    return outer_margins.height_px(dc) + rows * entry_height() + 2 * border_width_get() + caption_height();
}

bool DropDownList::scrollbar_deliver(int x, int y, uint32_t flags)
{
    if (!scrollbar.is_visible() || !scrollbar.outer_rect().contains(Point{x, y}))
        return false;
    scrollbar.mouse_button_deliver(x, y, flags);
    return true;
}

bool DropDownList::mouse_down(int x, int y, uint32_t flags)
{
    // A press asks whether the list is open now. The release and clicks below ask only whether an
    // owner drops it down, because this press may already have closed it.
    if (dropped_open() && !inside(x, y)) {
        pressed_outside(x, y);
        return true;
    }
    if (scrollbar_deliver(x, y, flags))
        return true;
    return Listbox::mouse_down(x, y, flags);
}

bool DropDownList::mouse_up(int x, int y, uint32_t flags)
{
    if (dropped_by_owner() && !inside(x, y))
        return true;
    // The scrollbar gets presses and releases through one call, so the added flag tells it which
    // this is.
    if (scrollbar_deliver(x, y, flags | MOUSE_RELEASE))
        return true;
    return Listbox::mouse_up(x, y, flags);
}

bool DropDownList::click(int x, int y, uint32_t flags)
{
    // Stricter than the release: a click inside the list but off its entries, such as on the
    // scrollbar, is swallowed too.
    if (dropped_by_owner() && (!inside(x, y) || !list_area_get().contains(Point{x, y})))
        return true;
    return Listbox::click(x, y, flags);
}

bool DropDownList::double_click(int x, int y, uint32_t flags)
{
    if (dropped_by_owner() && !inside(x, y))
        return true;
    return Listbox::double_click(x, y, flags);
}

} // namespace kx
