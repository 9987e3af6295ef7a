#pragma once
// BarDrawer: the drawer as the program's windows show it. The folders'
// captions lie in one flat strip on the skin's bar surface, the open one
// highlighted and the hovered one framed by marching ants; small icon
// buttons may sit at the strip's right end, and captions that do not fit
// scroll between two repeating scroll buttons. The pages slide in and out
// when the open folder changes. Its type code stays 10. GUI thread only.

#include "controls/kx_button.h"
#include "controls/pages/kx_drawer.h"

#include <cstdint>

namespace kx {

// button_state
constexpr int32_t BAR_BUTTON_NONE = 0;
constexpr int32_t BAR_BUTTON_LEFT_PRESSED = 2;
constexpr int32_t BAR_BUTTON_RIGHT_PRESSED = 3;
constexpr int32_t BAR_BUTTON_LEFT_HOT = 10;
constexpr int32_t BAR_BUTTON_RIGHT_HOT = 11;

// A held scroll button: the first repeat after this, then every step.
constexpr uint32_t BAR_SCROLL_FIRST_REPEAT_MS = 260;
constexpr uint32_t BAR_SCROLL_REPEAT_MS = 70;

// The glyphs of the scroll buttons' arrows.
constexpr int BAR_GLYPH_LEFT = 73;
constexpr int BAR_GLYPH_RIGHT = 69;

// The scroll buttons of a strip whose last caption ends at last_right
// (before any scrolling), the strip's free part being strip and the strip
// r_height high: the buttons at both ends take the free part's ends.
struct BarOverflow {
    bool overflow = false;
    int32_t scroll_max = 0;
    int32_t button_width = 0;
    Rect strip;
    Rect left_button;
    Rect right_button;
};
BarOverflow bar_overflow_place(int last_right, const Rect& strip, int r_height);

class BarDrawerIcon : public ButtonControl {
public:
    bool hidden = false;
    // A hidden icon takes no room in the strip and stays hidden.
    void hidden_set(bool on);
};

class BarDrawer : public DrawerControl {
public:
    BarDrawer();
    ~BarDrawer() override;

    // --- Fields ---
    bool marching_hover = true;
    bool overflow = false;
    int32_t scroll_max = 0;
    int32_t scroll_button_width = 0;
    int32_t strip_inset = 0;
    Vector<BarDrawerIcon*> icons; // owned; their pictures are borrowed
    // 0 never slide, 1 when SlideAnimation is on, 2 always.
    int32_t animation_mode = 0;
    Rect strip_rect;
    Rect left_button_rect;
    Rect right_button_rect;
    int32_t button_state = BAR_BUTTON_NONE;
    uint32_t repeat_tick = 0;
    double gap_ems = 0.25;

    // --- Operations ---
    ButtonControl* icon_add(Icon* icon, int32_t command);
    // A step of n (positive moves the captions left).
    bool scroll_step(int n);
    // Clamped to 0..scroll_max; true when it changed.
    bool scroll_offset_set(int offset);
    void button_state_set(int32_t state);
    // Whether a folder change now slides the pages.
    bool slide_allowed() const;

    // --- Drawer operations ---
    void metrics_update() override;
    void page_rect_deflate(Rect& r) override;
    int folder_at_point(Point p) override;
    bool folder_opened(int index) override;

    // --- Control slots ---
    void border_update() override;
    void layout() override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    bool folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags) override;
    void folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags) override;
    void subcontrols_hidden_set(bool hide) override;
    // A point on a shown icon is the icon's: the window hands its clicks
    // to the first control that takes the point, and the strip comes first.
    bool hit_test(int x, int y) override;
    // A click on an icon posts its command to the window.
    bool subcontrol_clicked(Control* c) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    void group_slide_step(Control* group) override;
    void clip_exclude(HRGN region) override;
    void subcontrols_register() override;
    void window_attached() override;

protected:
    // The drawer's rows, then the strip: icons, overflow and scroll
    // buttons.
    bool calcs() override;

private:
    // The pointer in drawing coordinates; false without one.
    bool cursor_point(Point& p) const;
};

} // namespace kx
