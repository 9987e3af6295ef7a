// ItemBarControl: items with a button and a page, the selection with its
// vetoes and notices, the row of buttons filled exactly, the etched frame.

#include "controls/pages/kx_item_bar.h"

#include "controls/kx_control_measure.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_animation.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Shows one page at a time out of several, each opened by its own button in a row across the top.
// Button presses, keys, drags and lookups by text or control go through item_select, which asks
// for permission, swaps the pages, moves the focus and then sends the notices. Geometry is rebuilt
// lazily: changes clear layout_valid, and layout_ensure places the buttons and pages when a caller
// next needs them. The index in current is the shared state that pages_show turns into page
// visibility.
constexpr uint32_t k_new_row = 0x400000; // the layout's new-row flag

} // namespace

ButtonDrawerFolder::ButtonDrawerFolder()
{
    page.frame_remove();
}

// Shares the difference between the strip width and the summed widths among the buttons. Edges are
// inclusive, hence the + 1 and - 1. Widths 50 and 70 in a strip from 0 to 199 leave 80 spare, 40
// each, giving 0 to 89 and 90 to 199. When the buttons are too wide the difference is negative and
// they shrink instead.
std::vector<Rect> item_bar_row_place(const std::vector<int>& widths, int left, int right, int top, int h)
{
    std::vector<Rect> out;
    if (widths.empty())
        return out;
    int total = 0;
    for (int w : widths)
        total += w;
    DivisionStepper spread((right - left + 1) - total, int(widths.size()));
    int x = left;
    for (int w : widths) {
        const int step = spread.next();
        out.emplace_back(x, top, x + w + step - 1, top + h - 1);
        x += w + step;
    }
    return out;
}

int item_bar_frame_thickness(const DeviceContext* dc)
{
    // One unit is ControlFontSize points at the surface's factor.
    const double unit = points_to_pixels_f(dc, 1.0);
    // Rounded down to whole pixels: a product of 2.9 gives 2, and a thin setting can give 0.
    return int(std::floor(setting_get_double(SETTING_ID_CONTROL_BOX_THICKNESS) * unit * 0.62));
}

ItemBarControl::ItemBarControl()
{
    type = CONTROL_TYPE_ITEM_BAR;
    flags_set(CONTROL_LAYOUT_FILL);
    no_click_focus_set(false);
    hot_tracking_set(0);
    // The buttons take the focus.
    focusable_set(false);
    skin_pair_set(0, SKIN_DRAWER_BACKGROUND, SKIN_DRAWER_TEXT);
    // Windows also asked for Windows 2000 or later, which always holds.
    animation_mode = animation_allowed() ? 1 : 0;
}

ItemBarControl::~ItemBarControl()
{
    // The bar owns its item objects, and their buttons and pages go with them. The focus_control
    // pointers are not deleted here.
    for (int i = 0; i < items.count; ++i)
        delete *items.get(i);
    items.clear();
}

ButtonDrawerFolder* ItemBarControl::item_get(int index) const
{
    // A bad index gives null, so callers can pass an old or computed index and test the result.
    if (index < 0 || index >= items.count)
        return nullptr;
    return *items.get(index);
}

ButtonControl* ItemBarControl::item_button(int index) const
{
    ButtonDrawerFolder* it = item_get(index);
    return it ? &it->button : nullptr;
}

void ItemBarControl::button_state_set(ButtonDrawerFolder* item, bool open)
{
    item->latch = open ? ITEM_LATCH_OPEN : ITEM_LATCH_CLOSED;
    // The open item's button wears the selected pair (Highlight2).
    item->button.highlight_set(open, 0);
}

int ItemBarControl::item_add(const char* text, const char* help_topic, Control* focus_control, Icon* icon)
{
    ButtonDrawerFolder* it = new ButtonDrawerFolder;
    text_store(it->text, text);
    it->button.text_set(text ? text : "");
    it->button.help_topic_set(help_topic);
    // An item without a topic of its own takes the bar's topic as it is at this moment.
    if (help_topic && *help_topic)
        text_store(it->help_topic, help_topic);
    else
        text_store(it->help_topic, help_topic_get());
    it->focus_control = focus_control;
    // Without a window yet, the button and page are left unattached here and window_attached
    // catches up later.
    if (parent_get())
        it->button.parent_set(parent_get());
    it->button.icon_borrow(icon);
    it->button.flags_set(CONTROL_KEYS_TO_OWNER_FIRST | CONTROL_OWN_FOCUS_CHAIN);
    it->button.text_zoom_set(button_font_factor);
    it->button.skin_pair_set(4, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    it->button.text_layout.margins.top = button_margin_top;
    it->button.text_layout.margins.bottom = button_margin_bottom;
    items.add(it);
    const int index = items.count - 1;
    it->index = index;
    // item_select returns at once for the current index, so an item that lands on it must have its
    // button marked open here.
    if (index == current)
        button_state_set(it, true);
    if (parent_get())
        it->page.parent_set(parent_get());
    subcontrol_add(&it->button);
    subcontrol_add(&it->page);
    return index;
}

bool ItemBarControl::item_control_add(int index, Control* control, uint32_t flags)
{
    ButtonDrawerFolder* it = item_get(index);
    if (!control || !it)
        return false;
    // The first control on a page has no row before it, so a new-row request is dropped.
    if (it->page.items.count == 0)
        flags &= ~uint32_t(k_new_row);
    control->flags_set(CONTROL_DEPENDENT | CONTROL_OWN_FOCUS_CHAIN);
    it->page.item_add(control, flags);
    if (parent_get())
        control->parent_set(parent_get());
    control->hidden_set(true);
    return true;
}

// A null control ends the list early and still counts as success. Failure comes from a bad index,
// which already strikes at the first entry, so no list is left half added.
bool ItemBarControl::items_controls_add_va(int index, std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& e : entries) {
        if (!e.control)
            break;
        if (!item_control_add(index, e.control, e.flags))
            return false;
    }
    return true;
}

bool ItemBarControl::item_controls_add_vector(int index, const Vector<ControlPosition>& entries)
{
    for (int i = 0; i < entries.count; ++i) {
        const ControlPosition& e = *entries.get(i);
        if (!e.control)
            break;
        if (!item_control_add(index, e.control, e.flags))
            return false;
    }
    return true;
}

// Mode 2 slides whatever the user's setting says, mode 1 follows the setting, and other values
// never slide.
bool ItemBarControl::slide_allowed() const
{
    if (animation_mode == 2)
        return true;
    return animation_mode == 1 && setting_get_bool(SETTING_ID_SLIDE_ANIMATION);
}

void ItemBarControl::item_animate(int index, int direction, bool opening)
{
    if (!slide_allowed() || !is_visible())
        return;
    ButtonDrawerFolder* it = item_get(index);
    if (!it)
        return;
    balloon_help_hide();
    it->page.expand_animate(direction, opening, this);
}

// Returns true without asking or notifying when the index is already current, a test made even
// before the range check. Otherwise a bad index, a missing window or a refusal returns false with
// nothing changed. The order matters: permissions, focus memory, closing slide, the change of
// current, layout, opening slide, focus, notices.
bool ItemBarControl::item_select(int index, uint32_t flags)
{
    if (index == current)
        return true;
    WindowBase* w = parent_get();
    if (index < 0 || index >= items.count || !w)
        return false;
    const int old = current;
    // Handlers and slides can run outside code that deletes the bar. The alive tests below end the
    // method at that point instead of going on with its members.
    const ControlRef self(this);
    if (w->item_changing(this, old, index))
        return false;
    // The chain starts with the bar itself and then climbs through its owners; the first refusal
    // ends the change.
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        if (c->item_changing(this, old, index))
            return false;
        if (!self.alive())
            return false;
    }
    if (!self.alive())
        return false;
    balloon_help_hide();
    auto is_item_button = [this](const Control* c) {
        for (int i = 0; i < items.count; ++i)
            if (c == &item_get(i)->button)
                return true;
        return false;
    };
    if (ButtonDrawerFolder* left = item_get(old)) {
        Control* focus = w->focused_control_get();
        // Remembers where the focus was inside the bar so that reopening the item can restore it.
        // With the focus elsewhere or on an item button, null is stored, which also replaces a
        // control given earlier to item_add.
        left->focus_control = (focus && has_subcontrol(focus) && !is_item_button(focus)) ? focus : nullptr;
        button_state_set(left, false);
    }
    // Both slides get the same direction, chosen by index order: going from item 1 to item 3 gives
    // 4, going back gives 2.
    const int direction = index > old ? 4 : 2;
    // The closing slide runs before the old page is hidden and while current still names it.
    if (!(flags & ITEM_SELECT_NO_SLIDE))
        item_animate(old, direction, false);
    if (!self.alive())
        return false;
    if (ButtonDrawerFolder* left = item_get(old))
        left->page.hidden_set(true);
    current = index;
    ButtonDrawerFolder* now = item_get(index);
    // With the bar itself hidden the page stays hidden; pages_show brings it up once the bar is
    // visible.
    if (is_visible())
        now->page.hidden_set(false);
    button_state_set(now, true);
    // Cleared first because layout_ensure does nothing while the flag is set.
    layout_valid = false;
    layout_ensure();
    invalidate();
    if (!(flags & ITEM_SELECT_NO_SLIDE))
        item_animate(index, direction, true);
    if (!self.alive())
        return false;
    // The has_subcontrol test skips a remembered control that no longer belongs to the bar. A bar
    // that holds the focus itself keeps it.
    if (!(flags & ITEM_SELECT_KEEP_FOCUS) && !flag_test(CONTROL_FOCUSED) && now->focus_control &&
        has_subcontrol(now->focus_control))
        focus_give(now->focus_control);
    if (!self.alive())
        return false;
    // If nothing has the focus, or an item button has it, it goes to the newly open item's button.
    // This happens even with ITEM_SELECT_KEEP_FOCUS, so the focus does not stay on a closed item's
    // button.
    Control* focus = w->focused_control_get();
    if (!focus || is_item_button(focus))
        now->button.focus_set(true);
    if (!self.alive())
        return false;
    // From here the change counts as done, so the result is true even if a handler deletes the
    // bar.
    w->item_changed(this, old, index);
    if (!self.alive())
        return true;
    for (Control* c = this; c; c = c->subcontrol_owner_get()) {
        c->item_changed(this, old, index);
        if (!self.alive())
            return true;
    }
    return true;
}

bool ItemBarControl::item_step(int n)
{
    if (items.count == 0)
        return true;
    // The remainder keeps the sign of the dividend in C++, hence the correction. With 4 items,
    // stepping -1 from 0 gives -1, then 3; stepping 1 from 3 gives 0.
    int i = (current + n) % items.count;
    if (i < 0)
        i += items.count;
    return item_select(i, 0);
}

bool ItemBarControl::item_first_select() { return item_select(0, 0); }

bool ItemBarControl::item_last_select() { return item_select(items.count - 1, 0); }

int ItemBarControl::item_index_of_text(const char* text) const
{
    if (!text)
        return -1;
    const int n = int(std::strlen(text));
    for (int i = 0; i < items.count; ++i) {
        const String& t = item_get(i)->text;
        // An exact, case-sensitive match of the bytes, and the first of several equal texts wins.
        // Comparing lengths first keeps memcmp within both buffers, and an empty text matches
        // without calling it.
        if (t.length == n && (n == 0 || std::memcmp(t.data, text, size_t(n)) == 0))
            return i;
    }
    return -1;
}

bool ItemBarControl::item_select_by_text(const char* text)
{
    const int i = item_index_of_text(text);
    return i >= 0 && item_select(i, 0);
}

// Finds controls placed on a page directly or nested inside one that is. The item buttons are not
// searched, so they give -1.
int ItemBarControl::item_index_of_control(const Control* control) const
{
    if (!control)
        return -1;
    for (int i = 0; i < items.count; ++i) {
        GroupboxControl& page = item_get(i)->page;
        for (int k = 0; k < page.items.count; ++k) {
            const Control* c = page.items.get(k)->control;
            if (c == control || (c && c->has_subcontrol(control)))
                return i;
        }
    }
    return -1;
}

int ItemBarControl::item_at_point(Point p)
{
    // The button rectangles are set by the layout, so it must be current before they are tested.
    if (!layout_ensure())
        return -1;
    for (int i = 0; i < items.count; ++i)
        if (item_get(i)->button.outer_rect().contains(p))
            return i;
    return -1;
}

void ItemBarControl::item_focus_control_set(int index, Control* control)
{
    if (ButtonDrawerFolder* it = item_get(index))
        it->focus_control = control;
}

void ItemBarControl::item_relayout(int index)
{
    ButtonDrawerFolder* it = item_get(index);
    if (!it || !it->page.is_visible())
        return;
    it->page.layout();
    if (index == current)
        invalidate();
}

int ItemBarControl::current_page_height()
{
    ButtonDrawerFolder* it = item_get(current);
    if (!it)
        return 0;
    const Rect& r = it->page.outer_rect();
    // The rectangle is inclusive: a page from 10 to 109 is measured at width 100.
    return it->page.min_height_get(r.right - r.left + 1);
}

void ItemBarControl::layout_invalidate()
{
    Control::layout_invalidate();
    layout_valid = false;
}

// Returns false and leaves the flag cleared while the bar is off the window, has no items or has
// an inverted rectangle, so a later call tries again. Callers must not use the rectangles after a
// false.
bool ItemBarControl::layout_ensure()
{
    if (layout_valid)
        return true;
    const Rect o = outer_rect();
    if (!flag_test(CONTROL_ON_WINDOW) || items.count == 0 || o.left > o.right || o.top > o.bottom)
        return false;
    WindowBase* w = parent_get();
    int H = 0;
    std::vector<int> widths;
    for (int i = 0; i < items.count; ++i) {
        ButtonDrawerFolder* it = item_get(i);
        it->index = i;
        control_line_height_ensure(it->button);
        if (!it->button.flag_test(CONTROL_ON_WINDOW))
            it->button.shown_set(true);
        // The tallest button sets the height of the whole row.
        H = std::max(H, it->button.min_height_get(0));
        it->width = it->button.natural_width_get();
        widths.push_back(it->width);
    }
    button_row_rect = Rect(o.left, o.top, o.right, o.top + H - 1);
    const std::vector<Rect> rects = item_bar_row_place(widths, o.left, o.right, o.top, H);
    for (int i = 0; i < items.count; ++i)
        item_get(i)->button.rect_set(rects[size_t(i)]);
    // The page area starts right below the row. With top 100 and a row height of 26, the buttons
    // cover 100 to 125 and this area begins at 126.
    page_rect = Rect(o.left, o.top + H, o.right, o.bottom);
    Rect pages = page_rect;
    const int lw = w ? w->line_size_x() : 1;
    const int lh = w ? w->line_size_y() : 1;
    // Each side not marked open gets a margin of one line unit. With a unit of 8 and a frame of 2,
    // an area from 0 to 199 leaves the pages 10 to 189.
    if (!open_left)
        pages.left += lw;
    if (!open_right)
        pages.right -= lw;
    if (!open_top)
        pages.top += lh;
    if (!open_bottom)
        pages.bottom -= lh;
    // The top needs no room for the frame, because paint draws that edge behind the button row.
    if (!frameless) {
        const int m = item_bar_frame_thickness(w);
        pages.left += m;
        pages.right -= m;
        pages.bottom -= m;
    }
    pages_rect = pages;
    // Closed pages get the rectangle too, so all pages share one place whichever is open.
    for (int i = 0; i < items.count; ++i) {
        GroupboxControl& page = item_get(i)->page;
        if (!page.flag_test(CONTROL_ON_WINDOW))
            page.shown_set(true);
        page.rect_set(pages);
    }
    pages_show();
    layout_valid = true;
    return true;
}

void ItemBarControl::pages_show()
{
    const bool visible = is_visible();
    // From the last to the first, so the open page is shown last.
    for (int i = items.count - 1; i >= 0; --i)
        item_get(i)->page.hidden_set(!(visible && i == current));
}

// --- Control slots ---

int ItemBarControl::min_height_get(int) { return 6 * line_height_get(); }

void ItemBarControl::subcontrol_pressed(Control* c)
{
    for (int i = 0; i < items.count; ++i)
        if (c == &item_get(i)->button) {
            // Selecting can delete the bar, so the loop must not go on afterwards.
            item_select(i, 0);
            return;
        }
}

void ItemBarControl::relayout(uint32_t flags)
{
    Control::relayout(flags);
    layout_valid = false;
}

void ItemBarControl::layout()
{
    layout_valid = false;
    // A right edge one less than the left means zero width in inclusive coordinates, so the inner
    // rectangle is set empty.
    if (layout_ensure())
        inner_rect_set(Rect(outer_rect().left, outer_rect().top, outer_rect().left - 1, outer_rect().top - 1));
}

void ItemBarControl::paint(DeviceContext& dc)
{
    if (!layout_ensure() || frameless)
        return;
    // Raised to at least 1 so that a thickness rounded down to 0 still draws a line.
    const int m = std::max(1, item_bar_frame_thickness(&dc));
    const Color c = skin_color_get(SKIN_CONTROL_BOX);
    // The frame runs behind the buttons, open where they lie.
    Rect frame = outer_rect();
    // The top edge lies at mid-height of the buttons: a row from 100 to 125 puts it at 112.
    frame.top = button_row_rect.top + (button_row_rect.bottom - button_row_rect.top) / 2;
    dc.rounded_frame_draw(frame, c.value, m, &button_row_rect, 0);
}

void ItemBarControl::subcontrols_hidden_set(bool hide)
{
    for (int i = 0; i < items.count; ++i)
        item_get(i)->button.hidden_set(hide);
    // Hiding covers every page, but showing brings back the buttons alone. Unhiding pages here
    // would also reveal the closed ones; pages_show picks the right one.
    if (hide)
        for (int i = 0; i < items.count; ++i)
            item_get(i)->page.hidden_set(true);
}

void ItemBarControl::hidden_changed(bool) { pages_show(); }

void ItemBarControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (shown)
        pages_show();
}

void ItemBarControl::window_attached()
{
    for (int i = 0; i < items.count; ++i) {
        item_get(i)->page.parent_set(parent_get());
        item_get(i)->button.parent_set(parent_get());
    }
}

bool ItemBarControl::key_down(uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    // Ctrl+1 to Ctrl+9 open items 0 to 8. The key counts as handled even if there is no such item
    // or the change is refused.
    if (mods == KEY_MOD_CTRL && key >= '1' && key <= '9') {
        item_select(int(key - '1'), 0);
        return true;
    }
    // The plain keys below work without Shift, Ctrl or Alt; such combinations are left to others.
    if (mods != 0)
        return false;
    switch (key) {
    case KEY_HOME:
        item_first_select();
        return true;
    case KEY_END:
        item_last_select();
        return true;
    case KEY_UP:
    case KEY_LEFT:
        item_step(-1);
        return true;
    case KEY_DOWN:
    case KEY_RIGHT:
        item_step(1);
        return true;
    default:
        return false;
    }
}

void ItemBarControl::group_slide_step(Control*)
{
    // Repaints the full area below the buttons, not just the inset pages_rect, so the margins are
    // redrawn too.
    rect_invalidate(page_rect.left, page_rect.top, page_rect.right, page_rect.bottom);
}

void ItemBarControl::subcontrols_register()
{
    for (int i = 0; i < items.count; ++i) {
        ButtonDrawerFolder* it = item_get(i);
        // The owner test makes repeated calls harmless: a part already registered with this bar is
        // not added again.
        if (it->button.subcontrol_owner_get() != this)
            subcontrol_add(&it->button);
        if (it->page.subcontrol_owner_get() != this)
            subcontrol_add(&it->page);
    }
}

bool ItemBarControl::drag_over_point(Point p)
{
    if (!is_visible_enabled())
        return false;
    const int i = item_at_point(p);
    // Hovering over a button during a drag opens its item. Further moves over the same button cost
    // little, since item_select returns at once for the current item.
    if (i >= 0)
        item_select(i, 0);
    return false;
}

bool ItemBarControl::subcontrol_reveal(Control* c)
{
    if (!is_visible_enabled())
        return false;
    const int i = item_index_of_control(c);
    // Also true when the control's page is already the open one.
    return i >= 0 && item_select(i, 0);
}

} // namespace kx
