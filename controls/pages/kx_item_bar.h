#pragma once
// ItemBarControl (type 28): tabbed pages whose tabs are push buttons in
// one row across the top, filling it exactly, and whose pages are
// frameless group boxes inside an etched frame below them. It changes
// items as the drawer changes folders: the window and each owner up the
// chain may refuse, and hear of the change afterwards. GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"

#include <cstdint>
#include <vector>

namespace kx {

// item_select flags
constexpr uint32_t ITEM_SELECT_KEEP_FOCUS = 0x1;
constexpr uint32_t ITEM_SELECT_NO_SLIDE = 0x2;

// The latch state of an item's button.
constexpr int32_t ITEM_LATCH_CLOSED = 1;
constexpr int32_t ITEM_LATCH_OPEN = 2;

class ButtonDrawerFolder {
public:
    ButtonDrawerFolder();
    ButtonDrawerFolder(const ButtonDrawerFolder&) = delete;
    ButtonDrawerFolder& operator=(const ButtonDrawerFolder&) = delete;

    String text;
    String help_topic;
    int32_t index = 0;
    int32_t width = 0;
    Control* focus_control = nullptr;
    ButtonControl button;
    GroupboxControl page;
    // The button shows the item open (2) or closed (1).
    int32_t latch = ITEM_LATCH_CLOSED;
};

// The buttons' rectangles across a row from left to right (inclusive) at
// top, h high: the free width spread over the natural widths so that the
// row is filled exactly.
std::vector<Rect> item_bar_row_place(const std::vector<int>& widths, int left, int right, int top, int h);

// The etched frame's thickness: floor(ControlBoxThickness x
// ControlFontSize x factor x 0.62).
int item_bar_frame_thickness(const DeviceContext* dc);

class ItemBarControl : public Control {
public:
    ItemBarControl();
    ~ItemBarControl() override;
    ItemBarControl(const ItemBarControl&) = delete;
    ItemBarControl& operator=(const ItemBarControl&) = delete;

    // --- Fields ---
    int32_t current = 0;
    bool layout_valid = false;
    Rect page_rect;
    Vector<ButtonDrawerFolder*> items; // owned
    bool frameless = false;
    Rect button_row_rect;
    double button_font_factor = 1.2;
    double button_margin_top = 0.2;
    double button_margin_bottom = 0.2;
    bool open_left = false;
    bool open_right = false;
    bool open_top = false;
    bool open_bottom = false;
    // 0 never slide, 1 when SlideAnimation is on, 2 always.
    int32_t animation_mode = 0;

    // --- Items ---
    int item_add(const char* text, const char* help_topic, Control* focus_control, Icon* icon);
    bool item_control_add(int index, Control* control, uint32_t layout_flags);
    bool items_controls_add_va(int index, std::initializer_list<ControlPosition> entries);
    bool item_controls_add_vector(int index, const Vector<ControlPosition>& entries);
    bool item_select(int index, uint32_t flags);
    bool item_step(int n);
    bool item_first_select();
    bool item_last_select();
    bool item_select_by_text(const char* text);
    int item_index_of_text(const char* text) const;
    int item_index_of_control(const Control* control) const;
    int item_at_point(Point p);
    void item_focus_control_set(int index, Control* control);
    ButtonControl* item_button(int index) const;
    ButtonDrawerFolder* item_get(int index) const;
    int item_count() const { return items.count; }
    bool is_empty() const { return items.count == 0; }
    void item_relayout(int index);
    int current_page_height();
    void layout_invalidate() override;
    bool layout_ensure();
    // Whether an item change now slides the pages.
    bool slide_allowed() const;
    // The pages' rectangle of the last layout.
    const Rect& pages_rect_get() const { return pages_rect; }

    // A drag moved over the bar: opens the item under the point.
    bool drag_over_point(Point p);
    // Opens the item whose page holds the control; false when none does.
    bool subcontrol_reveal(Control* c);

    // --- New operation ---
    virtual void item_animate(int index, int direction, bool opening);

    // --- Control slots ---
    int min_height_get(int width) override;
    void subcontrol_pressed(Control* c) override;
    void relayout(uint32_t flags) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void subcontrols_hidden_set(bool hide) override;
    void hidden_changed(bool hidden) override;
    void shown_changed(bool shown) override;
    void window_attached() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_move(int, int, uint32_t) override { return false; }
    bool hit_test(int, int) override { return false; }
    void group_slide_step(Control* group) override;
    void clip_exclude(HRGN) override {}
    void subcontrols_register() override;
    bool ctrl_tab_step() override { return item_step(1); }

private:
    void button_state_set(ButtonDrawerFolder* item, bool open);
    void pages_show();
    Rect pages_rect;
};

} // namespace kx
