#pragma once
// DrawerControl (type 10): tabbed pages. An ordered list of folders, each
// with a caption on a tab and a frameless group box as its page; exactly
// one folder is open and only its page shows. The tabs are laid out in as
// many rows as they need, the open folder's row always next to the page,
// and drawn as trapezoids.
//
// Changing the open folder asks the window and every control up the
// owner chain first (any of them may refuse) and tells them afterwards;
// nobody hears of a change that did not happen.
//
// BarDrawer (kx_bar_drawer.h) is the flat form the program's windows use.
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_group_box.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_margins.h"

#include <cstdint>
#include <vector>

namespace kx {

// layout_flags
constexpr uint32_t DRAWER_CLICK_SOUND = 0x1;   // a click that opens nothing sounds "SystemHand"
constexpr uint32_t DRAWER_SINGLE_ROW = 0x2;
constexpr uint32_t DRAWER_HOVER = 0x4;         // the tab under the mouse is highlighted
constexpr uint32_t DRAWER_BAR_FRAMELESS = 0x8; // a bar drawer's strip has no frame
constexpr uint32_t DRAWER_NO_SHRINK = 0x10;    // a single row too narrow keeps natural widths

// folder_select flags
constexpr uint32_t FOLDER_SELECT_KEEP_FOCUS = 0x1; // the focus does not move into the page
constexpr uint32_t FOLDER_SELECT_NO_SLIDE = 0x2;

class DrawerFolder {
public:
    DrawerFolder();
    ~DrawerFolder() = default;
    DrawerFolder(const DrawerFolder&) = delete;
    DrawerFolder& operator=(const DrawerFolder&) = delete;

    // The caption in both forms: UTF-16 and its Windows-1252 twin.
    void caption_set(const char16_t* text_w);
    void caption_set_a(const char* text);

    String caption_a;
    String caption;    // UTF-16
    String help_topic;
    int32_t row = 0;
    int32_t column = 0;
    int32_t width = 0;
    Rect tab_rect;
    GroupboxControl page;
    Control* focus_control = nullptr;
    String tip;        // UTF-16
};

// One tab as the row layout places it.
struct TabPlacement {
    int32_t width = 0; // in: natural width; out: the width placed
    int32_t row = 0;
    int32_t column = 0;
    Rect tab_rect;
};

// What the row layout gives back besides the tabs.
struct TabRows {
    int32_t row_count = 0;
    int32_t current_row = 0;
    int32_t top_row = 0;
};

// The drawer's row layout over tabs of known widths in a strip from left
// to right (inclusive) at top, with the drawer's border width, row height
// and layout flags; current is the open tab. Pure: the drawer measures
// its captions and calls it.
TabRows drawer_rows_place(std::vector<TabPlacement>& tabs, int left, int top, int right, int border,
                          int row_height, uint32_t layout_flags, int current);

class DrawerControl : public Control {
public:
    DrawerControl();
    ~DrawerControl() override;
    DrawerControl(const DrawerControl&) = delete;
    DrawerControl& operator=(const DrawerControl&) = delete;

    // --- Fields ---
    Margins folder_margins;
    uint32_t layout_flags = 0;
    int32_t current = 0;
    bool layout_valid = false;
    Rect page_rect;
    Vector<DrawerFolder*> folders; // owned
    int32_t gap = 0;
    int32_t row_count = 0;
    int32_t current_row = 0;
    int32_t top_row = 0;
    Region paint_region;
    int32_t row_height = 0;
    int32_t context_folder = -1;
    int32_t hover_folder = -1;
    Rect hover_rect;
    double tab_padding_x = 0.0;
    double tab_padding_y = 0.0;
    int32_t scroll_offset = 0;

    // --- Folders ---
    int folder_add(const char* caption, Control* focus_control);
    int folder_add_captioned(const char16_t* caption_w);
    bool folder_control_add(int index, Control* control, uint32_t layout_flags);
    bool folder_controls_add_va(int index, std::initializer_list<ControlPosition> entries);
    bool folder_select(int index, uint32_t flags);
    bool folder_step(int n);
    bool folder_first_select();
    bool folder_last_select();
    bool folder_remove(int index);
    void folders_clear();
    bool first_folder_clear();
    void folder_relayout(int index);
    void folder_focus_control_set(int index, Control* control);
    bool folder_tip_set(int index, const char16_t* text_w);
    int folder_index_of_control(const Control* control) const;
    DrawerFolder* current_folder_get() const;
    DrawerFolder* folder_at(int index) const;
    int folder_get() const { return current; }
    int folder_count_get() const { return folders.count; }
    bool is_empty() const { return folders.count == 0; }
    bool click_sound_on() const { return (layout_flags & DRAWER_CLICK_SOUND) != 0; }
    int current_page_height();
    void current_page_scroll_home();
    int tab_strip_height() const { return row_count * row_height; }
    void tab_area_invalidate();
    void layout_invalidate() override;
    void paint_region_reset() { paint_region.destroy(); }
    bool layout_ensure();

    // --- New operations ---
    virtual void metrics_update();
    virtual void page_rect_deflate(Rect& r);
    virtual int folder_at_point(Point p);
    virtual bool folder_opened(int) { return false; }

    // A drag moved over the drawer: opens the folder under the point;
    // accepts nothing itself.
    virtual bool drag_over_point(Point p);

    // --- Control slots ---
    void border_update() override;
    int min_height_get(int width) override;
    void relayout(uint32_t flags) override;
    void layout() override;
    void diagnostic_text_append(String& out) override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    const char* help_topic_get() override;
    void help_topic_write(String& out) override;
    void subcontrols_hidden_set(bool hide) override;
    void hidden_changed(bool hidden) override;
    void shown_changed(bool shown) override;
    void window_attached() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool click(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool hit_test(int x, int y) override;
    void mouse_leave() override;
    void clip_exclude(HRGN region) override;
    bool balloon_tip_hook(BalloonTip& tip) override;
    void subcontrols_register() override;
    bool ctrl_tab_step() override { return folder_step(1); }
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;

    // Opens the folder whose page holds the control; false when none does.
    bool subcontrol_reveal(Control* c);

    // The hover: the tab under the mouse (-1 none).
    void hover_set(int folder);

protected:
    virtual bool calcs();
    // The tab's rectangle as drawn (scrolled).
    Rect tab_rect_shown(const DrawerFolder& f) const;
    void pages_show();
};

// Hooks for the owners of a drawer: the window's first, then the control
// chain's (folder_changing / folder_changed on Control and WindowBase).

} // namespace kx
