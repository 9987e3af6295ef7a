#pragma once
// GroupboxControl (type 17): a captioned frame that holds other controls,
// lays them out inside itself with its window's automatic layout, scrolls
// them with an embedded vertical scrollbar when they do not fit, and can
// slide them in or out.
//
// The group holds its controls without owning them: only items_delete
// deletes them; removing the items, forgetting them or destroying the
// group leaves them alive for whoever made them.

#include "controls/kx_static.h"
#include "draw/kx_margins.h"

#include <cstdint>

namespace kx {

class Icon;

constexpr uint32_t CONTROL_TYPE_GROUPBOX = 17;

// group_options
constexpr uint32_t GROUP_PLAIN_CAPTION = 0x1;   // no shadow or highlight copy
constexpr uint32_t GROUP_SCROLLBAR_ALWAYS = 0x2;
constexpr uint32_t GROUP_SCROLLBAR_NEVER = 0x4;

// The extra line gap counted when rows are fitted (layout_flags).
constexpr uint32_t GROUP_LAYOUT_LAST_GAP = 0x80000;

// One held control: the same shape as a ControlPosition.
using GroupboxItem = ControlPosition;

class GroupboxControl : public StaticControl {
public:
    GroupboxControl();
    ~GroupboxControl() override;
    GroupboxControl(const GroupboxControl&) = delete;
    GroupboxControl& operator=(const GroupboxControl&) = delete;

    // --- Fields ---
    String caption;
    uint32_t group_options = 0;
    uint32_t layout_flags = GROUP_LAYOUT_LAST_GAP;
    Vector<GroupboxItem> items;
    int32_t caption_align = 96;
    int32_t fixed_height = INT32_MIN;
    int32_t max_height = 0x7FFFFFFF;
    int32_t scroll_offset = 0;
    bool flow_rows = false;
    bool scrollbar_needed = false;
    bool keep_focus_scroll = false;
    int32_t natural_width_from_items = 0;
    int32_t scrollbar_gap_mode = 1;
    int32_t content_height = 0;
    Icon* caption_icon = nullptr; // borrowed
    int32_t caption_width = INT32_MIN;
    int32_t caption_height = INT32_MIN;
    int32_t caption_gap = 0;
    Margins margins;              // in text lines, 1.0 each
    // The embedded scrollbar, made by the factory (type 7); null when no
    // scrollbar class is registered, and the group then never scrolls.
    Control* scrollbar = nullptr;

    // --- Items ---
    // Nothing for flag LAYOUT_SKIP or a pointer that is no live control.
    void item_add(Control* control, uint32_t flags);
    // item_add for each entry up to a null control.
    void items_add_va(std::initializer_list<ControlPosition> entries);
    void items_set(const Vector<ControlPosition>& list);
    // Deletes every held control, then empties the items.
    void items_delete();
    // Takes every item off the screen and out of the subcontrol links, the
    // last first; the controls stay alive.
    void items_remove_all();
    // The items and the subcontrol links emptied, the scrollbar registered
    // again; the controls stay alive.
    void items_forget();
    Control* item_first(int& cursor) const;
    Control* item_next(int& cursor) const;
    Control* visible_item_first(int& cursor) const;
    Control* visible_item_next(int& cursor) const;
    Control* item_at(int index) const;
    bool item_flags_set(int index, uint32_t flags);
    // The item whose control is c or holds it as a subcontrol; null for
    // null or none.
    GroupboxItem* item_find(const Control* c);

    // --- Frame, caption, layout ---
    void frame_remove();
    void caption_set(const char* text);
    uint32_t layout_flags_get() const;
    // Lays the items out in the rectangle; their height, 0 without a window.
    int items_layout(uint32_t flags, const Rect& rect);
    void relayout_items();
    void max_height_small_set();
    Rect& caption_rect_get(Rect& out);
    bool caption_hit(Point p);
    // Frame bands in pixels.
    int band_left();
    int band_right();
    int band_top();
    int band_bottom();

    // --- Scrolling and sliding ---
    void scroll_to(int offset);
    // Scrolls the control (an item or inside one) into view: to the top,
    // or just enough.
    void item_show(Control* c, bool to_top);
    // direction 1-4 (from below, above, the right, the left); opening or
    // closing; the step control is told of each step.
    void expand_animate(int direction, bool opening, Control* step_control);

    // --- Control slots ---
    int min_height_get(int width) override;
    int natural_width_get() override;
    void shown_changed(bool shown) override;
    void relayout(uint32_t flags) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void window_attached() override;
    bool hit_test(int x, int y) override;
    // A left press or release over a held control is that control's: the
    // group lies over its items in the window's hit order.
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_wheel(Point p, double notches) override;
    void scrollbar_changed(Control* sb, int value) override;
    void subcontrol_focus_changed(Control* c, bool focused) override;
    void clip_exclude(HRGN region) override;
    void subcontrols_register() override;
    bool text_set(const char* text) override;
    String& text_get(String& out) override;

private:
    void caption_measure();
    Control* subcontrol_at(int x, int y);
    void items_offset(int dx, int dy);
    void items_clip();
    void scrollbar_hide();
    Rect caption_rect_;
};

} // namespace kx
