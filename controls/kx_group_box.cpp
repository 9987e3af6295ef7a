// GroupboxControl: items, layout with the embedded scrollbar, scrolling,
// the sliding animation and painting.

#include "controls/kx_group_box.h"

#include "core/numbers/kx_numeric.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/time/pf_time.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Holds a list of controls in a frame with an optional caption and has the window's layout routine
// place them. The layout step works out the inner rectangle, places the items, and if they are too
// tall narrows the rectangle for the scrollbar and places them again. Scrollbar changes come back
// to scroll_to, which moves the items by the difference from scroll_offset, so that field has to
// match where the items stand. Rectangles are inclusive: a width is right - left + 1. The
// caption's size is cached, with INT32_MIN meaning not measured yet.
constexpr uint64_t ITEM_STATE = 0xC0ull << 32;
constexpr uint32_t LAYOUT_FLOW_NEW_ROW = LAYOUT_NEW_ROW;
constexpr uint32_t MEASURE_FLAGS = 0x200800; // nothing attached, nothing stretches
constexpr int32_t MEASURE_TOO_TALL = 99000;

// Interface settings read by the caption.
constexpr int SETTING_CAPTION_SHADOW = SETTING_ID_BOX_TEXT_SHADOW;
constexpr int SETTING_CAPTION_HIGHLIGHT = SETTING_ID_BOX_TEXT_HILITE;
constexpr int SETTING_ICON_MODE = SETTING_ID_CONTROL_ICON_QUALITY;

// A string without data becomes "", so the text calls get a pointer they can read.
const char* text_of(const String& s)
{
    return s.data ? s.data : "";
}

bool setting_on(int id)
{
    return setting_get_int(id) != 0;
}

} // namespace

GroupboxControl::GroupboxControl()
{
    type = CONTROL_TYPE_GROUPBOX;
    flags_set(CONTROL_UNFOCUSABLE | CONTROL_TRANSPARENT | CONTROL_LAYOUT_FILL | CONTROL_NO_WHEEL |
              CONTROL_FONT_FIXED);
    margins.left = margins.top = margins.right = margins.bottom = 1.0;
    skin_pair_set(0, SKIN_HIDDEN_WHITE, SKIN_CONTROL_BOX);
    scrollbar = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    if (scrollbar) {
        scrollbar->vertical_set(true);
        subcontrol_add(scrollbar);
        scrollbar->hidden_set(true);
    }
}

GroupboxControl::~GroupboxControl()
{
    // The held controls belong to whoever made them: they only leave the
    // group's links here.
    items_forget();
    if (scrollbar) {
        Control* sb = scrollbar;
        // The member is cleared before the deletion, so code that runs during it finds no
        // scrollbar instead of one half destroyed.
        scrollbar = nullptr;
        control_delete(sb);
    }
}

// --- Items ---

void GroupboxControl::item_add(Control* control, uint32_t flags)
{
    if ((flags & LAYOUT_SKIP) || !Control::is_valid(control) || control == this)
        return;
    subcontrol_add(control);
    // A group without a window skips this; window_attached hands the window to the items later.
    if (parent_get())
        control->parent_set(parent_get());
    control->flags_set(ITEM_STATE);
    // A hidden group hides what it takes in, so a new item does not show on its own.
    if (flag_test(CONTROL_HIDDEN))
        control->hidden_set(true);
    GroupboxItem item;
    item.control = control;
    item.flags = flags;
    items.add(item);
}

void GroupboxControl::items_add_va(std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& e : entries) {
        if (!e.control)
            break;
        item_add(e.control, e.flags);
    }
}

void GroupboxControl::items_set(const Vector<ControlPosition>& list)
{
    for (int i = 0; i < list.count; ++i) {
        const ControlPosition* e = list.at(i);
        if (!e || !e->control)
            break;
        item_add(e->control, e->flags);
    }
}

void GroupboxControl::items_delete()
{
    while (items.count > 0) {
        Control* c = items.at(items.count - 1)->control;
        // The entry leaves the list before its control is deleted, so nothing that walks the items
        // meanwhile meets the dying control. Working from the end means no later entry has to
        // shift.
        items.truncate(items.count - 1);
        if (Control::is_valid(c)) {
            c->subcontrol_detach();
            control_delete(c);
        }
    }
}

void GroupboxControl::items_remove_all()
{
    while (items.count > 0) {
        Control* c = items.at(items.count - 1)->control;
        items.truncate(items.count - 1);
        if (!Control::is_valid(c))
            continue;
        c->close();
        // Closing may destroy the control, so it is tested again before it is touched.
        if (Control::is_valid(c))
            c->subcontrol_detach();
    }
    scroll_offset = 0;
}

void GroupboxControl::items_forget()
{
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        // A control that has since gone to another owner keeps its link there; only links to this
        // group are cut.
        if (Control::is_valid(c) && c->subcontrol_owner_get() == this)
            c->subcontrol_detach();
    }
    items.clear();
    subcontrols_register();
}

Control* GroupboxControl::item_first(int& cursor) const
{
    cursor = 0;
    return item_next(cursor);
}

// The cursor is the index of the item to give next. At the end it stays at the count and null is
// returned, so further calls give null too. Removing an earlier item during a walk makes the walk
// skip one.
Control* GroupboxControl::item_next(int& cursor) const
{
    if (cursor < 0 || cursor >= items.count)
        return nullptr;
    return items.at(cursor++)->control;
}

Control* GroupboxControl::visible_item_first(int& cursor) const
{
    cursor = 0;
    return visible_item_next(cursor);
}

Control* GroupboxControl::visible_item_next(int& cursor) const
{
    for (Control* c = item_next(cursor); c; c = item_next(cursor)) {
        if (c->is_visible())
            return c;
    }
    return nullptr;
}

Control* GroupboxControl::item_at(int index) const
{
    if (index < 0 || index >= items.count)
        return nullptr;
    return items.at(index)->control;
}

bool GroupboxControl::item_flags_set(int index, uint32_t flags)
{
    if (index < 0 || index >= items.count)
        return false;
    items.at(index)->flags = flags;
    return true;
}

GroupboxItem* GroupboxControl::item_find(const Control* c)
{
    if (!c)
        return nullptr;
    for (int i = 0; i < items.count; ++i) {
        GroupboxItem* item = items.at(i);
        // The pointer comparison works even for a dead control; only the search inside it needs a
        // live one.
        if (item->control == c || (Control::is_valid(item->control) && item->control->has_subcontrol(c)))
            return item;
    }
    return nullptr;
}

// --- Frame, caption and sizes ---

void GroupboxControl::frame_remove()
{
    borderless_set(true);
    margins.clear();
}

void GroupboxControl::caption_set(const char* text) { text_set(text); }

bool GroupboxControl::text_set(const char* text)
{
    text_store(caption, text);
    flag_put(CONTROL_FONT_FIXED, caption.length == 0);
    // Marks the cached size as stale. The next call of band_top or caption_rect_get measures the
    // new text, so this has to come before the layout is run again.
    caption_width = caption_height = INT32_MIN;
    layout_invalidate();
    invalidate();
    return true;
}

String& GroupboxControl::text_get(String& out)
{
    out.set(caption.data, caption.length);
    return out;
}

uint32_t GroupboxControl::layout_flags_get() const
{
    // The hidden state is added on each read and not stored, so layout_flags needs no update when
    // the group is hidden or shown.
    return layout_flags | (flag_test(CONTROL_HIDDEN) ? LAYOUT_HIDE : 0);
}

void GroupboxControl::caption_measure()
{
    WindowBase* w = parent_get();
    // Without a window there is nothing to measure with, so the size stays unmeasured and a later
    // call tries again.
    if (caption_width >= 0 || caption.length == 0 || !w)
        return;
    DeviceContext& dc = measure_dc_get(w);
    FontData* data = dc.font_push(font_get(), true);
    const Size extent = dc.text_extent_a(text_of(caption), caption.length);
    caption_gap = data ? data->average_char_width : std::max(1, int(w->text_width_unit()));
    if (data)
        dc.font_pop();
    // The two extra pixels make room for the shadow copy, which paint draws at x + 2, y + 2.
    caption_width = extent.width + 2;
    caption_height = extent.height + 2;
    // Room for a square icon as high as the caption, plus the gap. A text of 50 by 14 with a gap
    // of 6 gives height 16 and width 52 + 16 + 6 = 74. An icon set after measuring counts only
    // once the cache is reset by text_set or relayout.
    if (caption_icon)
        caption_width += caption_height + caption_gap;
}

int GroupboxControl::band_left() { return margins.left_lines_px(parent_get()) + border_width_get(); }
int GroupboxControl::band_right() { return margins.right_lines_px(parent_get()) + border_width_get(); }
int GroupboxControl::band_bottom() { return margins.bottom_lines_px(parent_get()) + border_width_get(); }

int GroupboxControl::band_top()
{
    caption_measure();
    // A caption takes the place of the top border here, since the frame's top edge runs behind the
    // caption and adds no height.
    const int text = caption.length > 0 ? std::max(caption_height, 0) : border_width_get();
    return margins.top_lines_px(parent_get()) + text;
}

Rect& GroupboxControl::caption_rect_get(Rect& out)
{
    caption_measure();
    const Rect& o = outer_rect();
    const int cw = std::max(caption_width, 0);
    const int ch = std::max(caption_height, 0);
    // Keeps the caption clear of the frame's corners: height 16, border 1 and gap 6 give 4 + 2 + 6
    // = 12 pixels at each side.
    const int side = ch / 4 + 2 * border_width_get() + caption_gap;
    const int left = o.left + side;
    const int right = o.right - side;
    const int span = right - left + 1;
    int x = left;
    if (caption_align == 97)
        x = left + std::max((span - cw) / 2, 0);
    else if (caption_align == 98)
        x = right - cw + 1;
    out = Rect(x, o.top, x + cw - 1, o.top + ch - 1);
    return out;
}

bool GroupboxControl::caption_hit(Point p)
{
    if (caption.length == 0)
        return false;
    Rect r;
    caption_rect_get(r);
    Rect paint;
    return r.contains(p) && paint_rect_get(paint).contains(p);
}

bool GroupboxControl::hit_test(int x, int y)
{
    // A mouse-passive group is hit only on its caption; elsewhere the point counts as outside it.
    if (flag_test(CONTROL_MOUSE_PASSIVE))
        return caption_hit(Point{x, y});
    return StaticControl::hit_test(x, y);
}

// A held control first, then the parts it owns and does not claim itself
// (an editbox's feature buttons, a list's scrollbar): the group takes the
// press for its whole area, so a part missed here would get nothing.
Control* GroupboxControl::subcontrol_at(int x, int y) { return hit_subcontrol_deep(Point{x, y}); }

bool GroupboxControl::mouse_down(int x, int y, uint32_t flags)
{
    Control* s = subcontrol_at(x, y);
    return s && s->mouse_button_deliver(x, y, flags);
}

// The held control that took the press holds the capture and gets its
// release itself; one that did not (a label) gets it here, with its click.
bool GroupboxControl::mouse_up(int x, int y, uint32_t flags)
{
    Control* s = subcontrol_at(x, y);
    return s && s->mouse_button_deliver(x, y, flags);
}

// The limit is stored in pixels for the window's present scale, so it has to be set again if the
// scale changes.
void GroupboxControl::max_height_small_set() { max_height = points_to_pixels(parent_get(), 4.0); }

int GroupboxControl::min_height_get(int width)
{
    WindowBase* w = parent_get();
    if (!w)
        return 0x7FFFFFFF;
    // A positive fixed height wins over the items, the caption and max_height; zero or less means
    // not fixed.
    if (fixed_height > 0)
        return fixed_height;
    // This is an inclusive right edge, hence the extra 1: width 200 with bands of 5 gives 189, and
    // 0 to 189 is 190 pixels.
    const int inner_width = width - 2 * band_left() - 1;
    int h = 0;
    if (items.count > 0) {
        const Rect r(0, 0, std::max(inner_width, 0), -1);
        h = items_layout(layout_flags_get() | MEASURE_FLAGS, r);
        // A height above this limit is not taken as real; one default text row stands in for it.
        if (h > MEASURE_TOO_TALL)
            h = w->default_text_row_height();
    }
    // Added in 64 bits and then capped by max_height, so the result fits an int.
    const int64_t total = int64_t(h) + band_top() + band_bottom();
    return int(std::min<int64_t>(total, max_height));
}

int GroupboxControl::natural_width_get()
{
    // Only the value 1 turns this on; otherwise the group reports no width of its own.
    if (natural_width_from_items != 1)
        return 0;
    int widest = 0;
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c))
            widest = std::max(widest, c->natural_width_get());
    }
    return widest + margins.left_lines_px(parent_get()) + margins.right_lines_px(parent_get()) +
           2 * border_width_get();
}

// --- Layout ---

int GroupboxControl::items_layout(uint32_t flags, const Rect& rect)
{
    WindowBase* w = parent_get();
    if (!w || items.count == 0)
        return 0;
    if (flow_rows) {
        if (flags & LAYOUT_MEASURE) {
            // Measuring clears the row marks left by an earlier placement, so they do not force
            // breaks into the measured result.
            for (int i = 0; i < items.count; ++i)
                items.at(i)->flags &= ~(LAYOUT_FLOW_NEW_ROW | LAYOUT_NO_WRAP);
        } else {
            const int n = items.count;
            Control* first = items.at(0)->control;
            const int h1 = Control::is_valid(first) ? first->min_height_get(0) : 0;
            const int g = w->line_size_get().height;
            const int inner_h = rect.bottom - rect.top + 1;
            const int extra = (layout_flags & GROUP_LAYOUT_LAST_GAP) ? g : 0;
            // The first item's height stands for every row. With items 20 high, a gap of 5 and 95
            // pixels of room, the extra gap gives (95 + 5) / 25 = 4 rows, where 95 / 25 would give
            // 3: the last row needs no gap below it. A zero divisor gives one row.
            int rows = h1 + g > 0 ? (inner_h + extra) / (h1 + g) : 1;
            rows = std::max(rows, 1);
            int index = 0;
            for (int row = 0; row < rows && index < n; ++row) {
                const int left = n - index;
                const int remaining_rows = rows - row;
                // Dividing what is left by the rows that are left, rounded up, keeps the rows
                // even: 10 items in 4 rows become 3, 3, 2 and 2.
                const int take = (left + remaining_rows - 1) / remaining_rows;
                for (int k = 0; k < take && index < n; ++k, ++index) {
                    uint32_t& f = items.at(index)->flags;
                    // The first item of a row starts it and the rest are kept from wrapping, so
                    // the window's layout follows the split made here. Both bits are written each
                    // time because the earlier split may differ.
                    if (k == 0)
                        f = (f | LAYOUT_FLOW_NEW_ROW) & ~LAYOUT_NO_WRAP;
                    else
                        f = (f & ~LAYOUT_FLOW_NEW_ROW) | LAYOUT_NO_WRAP;
                }
            }
        }
    }
    // The layout reads a list that ends in a null control; it is added for
    // this call only.
    items.add(GroupboxItem{});
    const int32_t h = w->controls_layout(flags, items, rect);
    // The end mark goes at once, because the other methods take every entry up to the count as a
    // held control.
    items.truncate(items.count - 1);
    // A measuring run leaves the items' clipping alone; it is renewed only after they are really
    // placed.
    if (!(flags & LAYOUT_MEASURE))
        items_clip();
    return std::max(h, 0);
}

// Uses the inner rectangle as it stands. Whether a scrollbar is needed is not decided again; that
// takes a full layout.
void GroupboxControl::relayout_items()
{
    if (!parent_get())
        return;
    items_layout(layout_flags_get(), inner_rect());
    invalidate();
}

void GroupboxControl::relayout(uint32_t flags)
{
    // The font or scale may have changed, so the caption's size is dropped before the base class
    // goes on.
    caption_width = caption_height = INT32_MIN;
    StaticControl::relayout(flags);
}

void GroupboxControl::scrollbar_hide()
{
    if (!scrollbar)
        return;
    scrollbar->hidden_set(true);
    // The empty range also puts the value back to 0, so a scrollbar that is needed again later
    // starts at the top.
    scrollbar->configure(0, 0, 1, 0);
    scrollbar->shown_set(false);
}

void GroupboxControl::layout()
{
    scrollbar_needed = false;
    const Rect& o = outer_rect();
    Rect in(o.left + band_left(), o.top + band_top(), o.right - band_right(), o.bottom - band_bottom());
    // Set even for a group that is not visible or has no window, so the rectangle follows the
    // outer one in those cases too.
    inner_rect_set(in);
    if (!is_visible() || !parent_get())
        return;
    // The items are about to be placed from the top, unscrolled. The offset has to say so, or
    // scroll_to would move them by a wrong difference.
    scroll_offset = 0;
    // With this option the first pass is skipped, as its result could not change the outcome. It
    // also wins over GROUP_SCROLLBAR_NEVER, which is tested only inside that pass.
    const bool always = (group_options & GROUP_SCROLLBAR_ALWAYS) != 0 && scrollbar;
    if (!always) {
        content_height = items_layout(layout_flags_get(), in);
        // Content exactly as high as the inner rectangle still fits: 100 pixels in rows 0 to 99
        // need no scrollbar.
        if ((group_options & GROUP_SCROLLBAR_NEVER) || !scrollbar || content_height <= in.bottom - in.top + 1) {
            scrollbar_hide();
            return;
        }
    }
    scrollbar_needed = true;
    const int b = border_width_get();
    const int sw = std::max(spacing_get(), 5);
    // The bar lies just inside the right border: with the right edge at 199, border 1 and width 10
    // it covers 189 to 198.
    Rect sr(o.right - b - sw + 1, o.top + b, o.right - b, o.bottom - b);
    if (caption.length > 0) {
        caption_measure();
        // The top edge of the frame is drawn partway down the caption, so the bar starts lower
        // too: height 16 and border 1 move it down by 7.
        sr.top += (std::max(caption_height, 0) - b) / 2;
    }
    scrollbar->parent_set(parent_get());
    scrollbar->rect_set(sr);
    if (!flag_test(CONTROL_HIDDEN))
        scrollbar->hidden_set(false);
    scrollbar->shown_set(true);
    in.right -= sw;
    const int line = line_units_to_pixels(parent_get(), 1.0);
    // Mode 2 adds a gap of one line between the items and the bar, mode 1 only when no right
    // margin separates them already, and other values add none.
    if (scrollbar_gap_mode == 2 || (scrollbar_gap_mode == 1 && margins.right == 0))
        in.right -= line;
    inner_rect_set(in);
    // The narrower rectangle can make items wrap and grow taller, so the height from the first
    // pass no longer holds and the scroll range is taken from this one.
    content_height = items_layout(layout_flags_get(), in);
    if (flag_test(CONTROL_HIDDEN))
        scrollbar->hidden_set(true);
    // The value clamped into the new range; a change scrolls this group
    // through scrollbar_changed, as the line below does anyway.
    scrollbar->configure(0, std::max(content_height - 1, 0), in.bottom - in.top + 1, scrollbar->scroll_value_get());
    // A page less a pixel, a line a tenth of that: a wheel notch moves the
    // items by a readable step, not by one pixel.
    scrollbar->steps_default();
    scroll_to(scrollbar->scroll_value_get());
    // The new size may have pushed the focused control out of view, so it is brought back.
    if (Control* f = focused_subcontrol_get())
        item_show(f, false);
}

void GroupboxControl::shown_changed(bool shown)
{
    if (!shown) {
        StaticControl::shown_changed(false);
        return;
    }
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c))
            c->shown_set(true);
    }
    // The bar is shown only if the last layout needed it; showing the group must not bring up an
    // idle one.
    if (scrollbar && scrollbar_needed)
        scrollbar->shown_set(true);
}

void GroupboxControl::window_attached()
{
    if (scrollbar)
        scrollbar->parent_set(parent_get());
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c))
            c->parent_set(parent_get());
    }
}

// Links only what is not linked to this group yet, so calling it again adds nothing twice. After
// items_forget has emptied the list, only the scrollbar is left to link.
void GroupboxControl::subcontrols_register()
{
    if (scrollbar && scrollbar->subcontrol_owner_get() != this)
        subcontrol_add(scrollbar);
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c) && c->subcontrol_owner_get() != this)
            subcontrol_add(c);
    }
}

// --- Scrolling ---

void GroupboxControl::items_clip()
{
    // Items scrolled or slid past the inner rectangle do not paint over
    // the frame or outside the group.
    const Rect in = inner_rect();
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c))
            c->owner_clip_set(in, this);
    }
}

void GroupboxControl::items_offset(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (int i = 0; i < items.count; ++i) {
        Control* c = items.at(i)->control;
        if (Control::is_valid(c))
            c->offset_by(dx, dy);
    }
}

void GroupboxControl::scroll_to(int offset)
{
    // Also ends the second call when layout repeats a value that the scrollbar has already
    // reported.
    if (offset == scroll_offset)
        return;
    // A larger offset moves the items up: going from 0 to 30 shifts them by -30.
    items_offset(0, scroll_offset - offset);
    scroll_offset = offset;
    // The offset is stored before this call, so a drawer that owns the group is laid out with the
    // new position in place.
    if (Control* owner = subcontrol_owner_get(); owner && owner->type_get() == CONTROL_TYPE_DRAWER)
        owner->layout();
    invalidate();
}

void GroupboxControl::item_show(Control* c, bool to_top)
{
    if (!scrollbar || !scrollbar_needed || !scrollbar->is_visible() || !item_find(c))
        return;
    const Rect& in = inner_rect();
    const Rect& r = c->outer_rect();
    // The item's rectangle is already shifted by the scrolling; adding the offset back gives its
    // place in the whole content, which is what the scrollbar's value counts in.
    const int top = r.top + scroll_offset - in.top;
    if (to_top) {
        scrollbar->scroll_value_set(top, true);
        return;
    }
    const int bottom = r.bottom + scroll_offset - in.top;
    const int inner_h = in.bottom - in.top + 1;
    int value = scrollbar->scroll_value_get();
    // Scrolls down just far enough for the bottom edge. With a view of 100 pixels at value 50, an
    // item from 170 to 189 needs 189 - 100 + 1 = 90.
    value = std::max(value, bottom - inner_h + 1);
    // Comes last so that the top edge wins for an item taller than the view: from 170 to 319 the
    // line above gives 220 and this one brings it back to 170.
    value = std::min(value, top);
    scrollbar->scroll_value_set(value, true);
}

bool GroupboxControl::mouse_wheel(Point p, double notches)
{
    if (scrollbar && scrollbar_needed)
        return scrollbar->mouse_wheel(p, notches);
    return false;
}

void GroupboxControl::scrollbar_changed(Control* sb, int value)
{
    // The second test keeps a null sender from matching when the group has no scrollbar.
    if (sb == scrollbar && scrollbar)
        scroll_to(value);
}

void GroupboxControl::subcontrol_focus_changed(Control* c, bool focused)
{
    if (!focused || keep_focus_scroll || !c)
        return;
    // A popup with a native window of its own lies outside the group.
    if (c->unclipped_host_get())
        return;
    item_show(c, false);
}

void GroupboxControl::clip_exclude(HRGN region)
{
    if (!is_visible() || flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_OUTSIDE_CLIENT))
        return;
    Rect r = outer_rect();
    // Without a scrollbar the frame has rounded corners that the group does not fill, so the
    // border strip stays in the region for what lies behind. With one, the group is drawn square
    // and covers its whole rectangle.
    if (!scrollbar_needed)
        r.deflate(border_width_get());
    region_exclude(region, r);
}

// --- Sliding ---

void GroupboxControl::expand_animate(int direction, bool opening, Control* step_control)
{
    WindowBase* w = parent_get();
    if (!w || items.count == 0 || !is_visible())
        return;
    const Rect& in = inner_rect();
    const int W = in.right - in.left + 1;
    const int H = in.bottom - in.top + 1;
    // Start and end offsets of the slide. Opening runs from one full inner size away to 0, closing
    // from 0 to one full size away on the opposite side. Another direction leaves all four at 0,
    // and nothing moves.
    int fx = 0, fy = 0, tx = 0, ty = 0;
    switch (direction) {
    case 1:
        opening ? (fy = H) : (ty = -H);
        break;
    case 2:
        opening ? (fy = -H) : (ty = H);
        break;
    case 3:
        opening ? (fx = W) : (tx = -W);
        break;
    case 4:
        opening ? (fx = -W) : (tx = W);
        break;
    default:
        break;
    }
    // The items start where the slide begins.
    int cx = 0, cy = 0;
    // The step control's code and the window update can run code that deletes this group or the
    // step control, so both are watched and tested before they are used again.
    const ControlRef self(this);
    const ControlRef step(step_control);
    const uint32_t start = pf_tick_count();
    double last_t = -1;
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps past zero.
        const uint32_t elapsed = pf_tick_count() - start;
        // The slide lasts 100 ticks: 50 elapsed give 0.5, and from 100 on the value stays at 1,
        // which ends the loop after its last move.
        const double t = std::min(double(elapsed) * 0.01, 1.0);
        const double e = contrast_curve_default(t);
        const int x = fx + int((tx - fx) * e);
        const int y = fy + int((ty - fy) * e);
        const bool moved = x != cx || y != cy;
        if (moved) {
            items_offset(x - cx, y - cy);
            cx = x;
            cy = y;
            if (step.alive())
                step_control->group_slide_step(this);
            if (!self.alive())
                return;
            invalidate();
            w->update();
            if (!self.alive())
                return;
        }
        if (t >= 1.0)
            break;
        // Waits when the step moved nothing or the clock has not advanced, so the loop does not
        // spin.
        if (!moved || t == last_t)
            pf_sleep_ms(10);
        last_t = t;
    }
}

// --- Painting ---

void GroupboxControl::paint(DeviceContext& dc)
{
    const Rect o = outer_rect();
    const int b = border_width_get();
    const Color F = skin_color_get(int(skin_text_index()));
    const Color B = skin_color_get(int(skin_background_index()));
    const bool framed = b > 0;

    if (!flag_test(CONTROL_TRANSPARENT)) {
        // The fill has to match the frame's shape: a square fill under a rounded frame would
        // colour the corners outside it. With a scrollbar the frame is square, and so is the fill.
        if (!scrollbar_needed && framed) {
            Region rounded;
            rounded.round_rect_create(o, 3 * b);
            dc.region_fill(rounded, B.value);
        } else {
            dc.rect_fill(o, B.value);
        }
    }

    if (caption.length == 0) {
        if (!framed)
            return;
        if (scrollbar_needed)
            dc.patblt_fill(o, F.value, b);
        else
            dc.rounded_frame_draw(o, F.value, b, nullptr, 0);
        return;
    }

    Rect cap;
    caption_rect_get(cap);
    caption_rect_ = cap;
    if (framed) {
        Rect frame = o;
        // Puts the top edge a little below the caption's middle: height 16 and border 1 give
        // int(0.62 * 15) = 9 pixels down.
        frame.top = o.top + int(0.62 * (std::max(caption_height, 0) - b));
        if (scrollbar_needed) {
            dc.rect_fill(Rect(frame.left, frame.top, frame.left + b - 1, frame.bottom), F.value);
            dc.rect_fill(Rect(frame.right - b + 1, frame.top, frame.right, frame.bottom), F.value);
            dc.rect_fill(Rect(frame.left, frame.bottom - b + 1, frame.right, frame.bottom), F.value);
            // The top edge is drawn in two parts, left and right of the caption, so that no line
            // runs through the text.
            dc.rect_fill(Rect(frame.left, frame.top, cap.left - 1, frame.top + b - 1), F.value);
            dc.rect_fill(Rect(cap.right + 1, frame.top, frame.right, frame.top + b - 1), F.value);
        } else {
            dc.rounded_frame_draw(frame, F.value, b, &cap, 0);
        }
    }

    int x = cap.left;
    const int y = cap.top;
    if (caption_icon) {
        // The same square side and gap that caption_measure added to the width, so the text after
        // the icon still ends inside the caption's rectangle.
        const int side = std::max(caption_height, 0);
        const Rect ir(x, y, x + side - 1, y + side - 1);
        // Through its transparency: the caption's background shows
        // around the icon's shape.
        dc.icon_draw(*caption_icon, ir, DRAW_TRANSPARENT, setting_get_int(SETTING_ICON_MODE), 1.0);
        x += side + caption_gap;
    }
    if (!dc.font_push(font_get(), true))
        return;
    dc.background_mode_set(true);
    if (group_options & GROUP_PLAIN_CAPTION) {
        dc.text_color_set(skin_color_get(SKIN_HIGHLIGHT_TEXT).value);
        dc.text_out_a(x, y, text_of(caption), caption.length);
    } else {
        // Painting order matters: the shadow two pixels down and right, the highlight at the
        // origin, and the real text last between them at one pixel, so that it covers both.
        if (setting_on(SETTING_CAPTION_SHADOW)) {
            dc.text_color_set(Color::mix(F, Color(0, 0, 0), 0.75).value);
            dc.text_out_a(x + 2, y + 2, text_of(caption), caption.length);
        }
        if (setting_on(SETTING_CAPTION_HIGHLIGHT)) {
            dc.text_color_set(Color::mix(F, Color(255, 255, 255), 0.75).value);
            dc.text_out_a(x, y, text_of(caption), caption.length);
        }
        dc.text_color_set(F.value);
        dc.text_out_a(x + 1, y + 1, text_of(caption), caption.length);
    }
    dc.font_pop();
}

} // namespace kx
