#pragma once
// ScrollbarControl: a vertical or horizontal scrollbar, which is also the
// framework's slider.
//
// It holds an integer value inside a range and shows a thumb on a track
// between two arrow buttons. The value moves by line, page, five pages, to
// either end, by dragging the thumb, by leaping to a pressed point, by keys
// and by the wheel. It stands alone on a window, or is a subcontrol of a
// list, an editbox, a table, a tree or a group box: the owner is offered
// every line and page movement first (scroll_action_offer; taking it
// leaves the value alone) and hears of every change (scrollbar_changed),
// then the window does (scrollbar_notify). With notches the value snaps to
// evenly spaced stops and the track is drawn as a groove with notch marks.
//
// Rectangles are inclusive, in the window's logical coordinates.

#include "controls/base/kx_control.h"

#include <cstdint>

namespace kx {

// scroll_flags.
constexpr uint32_t SCROLL_NOTCHED = 0x1;
constexpr uint32_t SCROLL_LEAP_TO_CLICK = 0x2;
constexpr uint32_t SCROLL_BLINK_LIT = 0x4;
constexpr uint32_t SCROLL_HORIZONTAL = 0x8;
constexpr uint32_t SCROLL_PRESS_PENDING = 0x10;
constexpr uint32_t SCROLL_SHORT_ARROWS = 0x20;
constexpr uint32_t SCROLL_NO_ARROWS = 0x40;
constexpr uint32_t SCROLL_WHEEL_REVERSED = 0x80;

// What a press, a key or the wheel does.
enum ScrollAction : int32_t {
    SCROLL_NONE = 0,
    SCROLL_THUMB = 1,
    SCROLL_LINE_BACK = 2,
    SCROLL_LINE_FORWARD = 3,
    SCROLL_PAGE_BACK = 4,
    SCROLL_PAGE_FORWARD = 5,
    SCROLL_PAGES_BACK = 6,
    SCROLL_PAGES_FORWARD = 7,
    SCROLL_TO_MIN = 8,
    SCROLL_TO_MAX = 9,
    SCROLL_WHEEL_BACK = 12,
    SCROLL_WHEEL_FORWARD = 13,
};

// hover_state.
constexpr int32_t SCROLL_HOVER_NONE = 0;
constexpr int32_t SCROLL_HOVER_HOT = 1;
constexpr int32_t SCROLL_HOVER_FADING_IN = 2;
constexpr int32_t SCROLL_HOVER_FADING_OUT = 3;

// Repeats of a held press start this long after the press.
constexpr uint32_t SCROLL_REPEAT_DELAY_MS = 200;

class ScrollbarControl : public Control {
public:
    ScrollbarControl();
    // Copies every field (the embedding controls copy their scrollbars).
    ScrollbarControl(const ScrollbarControl& other) = default;
    ScrollbarControl& operator=(const ScrollbarControl& other) = default;
    ~ScrollbarControl() override;

    int32_t value = 0;
    int32_t range_min = 0;
    int32_t range_max = 100;
    int32_t line_distance = 1;
    int32_t page_distance = 10;
    int32_t notches = 0;
    uint32_t scroll_flags = 0;
    float track_fraction = 1.0f;
    float thumb_factor = 1.0f;
    float thickness = 0.0f;   // points; 0: the framework's scrollbar thickness
    int32_t wheel_mode = 2;
    int32_t button_size = -1; // positions one view covers; negative: none
    int32_t pressed_part = SCROLL_NONE;
    Point press_point;
    int32_t drag_offset = 0;
    Rect arrow_back_rect = CONTROL_RECT_NONE;
    Rect arrow_forward_rect = CONTROL_RECT_NONE;
    Rect track_rect = CONTROL_RECT_NONE;
    uint32_t focus_tick = 0;
    uint32_t press_tick = 0;
    uint32_t hover_tick = 0;
    int32_t hover_state = SCROLL_HOVER_NONE;
    // The fade's share (0..1) the last tick left for the painting.
    double hover_fraction = 0.0;

    // --- Value and range ---

    // Clamped (and snapped when notched); false when the value stays.
    // Otherwise stored, repainted and, with notify, the owner and the
    // window are told.
    bool value_set(int32_t v, bool notify);
    // The value clamped into lo..hi, set with notification.
    bool value_clamp_into(int32_t lo, int32_t hi);
    // The value clamped and stored without notification.
    int32_t value_revalidate();
    int32_t value_clamp(int64_t v) const;
    // min above max is lowered to max; the button size is cut to the new
    // number of positions. The value is not re-clamped.
    void range_set(int32_t min, int32_t max);
    void button_size_set(int32_t n);
    // An owner's one call: minimum min(0, max), the button size clamped
    // into 1..positions, the value into minimum..max - button size + 1.
    void configure(int32_t ignored, int32_t max, int32_t button, int32_t v) override;
    void vertical_set(bool vertical) override;
    bool is_vertical() const { return !(scroll_flags & SCROLL_HORIZONTAL); }
    // Range 0..0, no button size, value 0 (silently).
    void reset();
    void notches_set(int32_t n);
    void steps_default() override;
    // The value of the current notch plus k, with notification.
    bool notch_move(int32_t k);
    int32_t notch_of(int32_t v) const;
    int32_t notch_value(int32_t k) const;
    // The value under the point, set with notification.
    bool leap_to_point(int x, int y);
    int32_t value_from_point(Point p) const;
    // Runs the codes 2..9.
    void action_run(int32_t action);
    int64_t positions() const { return int64_t(range_max) - range_min + 1; }
    int32_t last_start() const;
    bool is_scrollable() const;
    bool has_room() const;

    // --- Geometry ---

    virtual int thickness_get();
    // The thumb's start (from the track's start) and length along the axis.
    void thumb_geometry(const Rect& track, int& start, int& length) const;
    Rect thumb_rect_get() const;
    int32_t hit_action(uint32_t modifiers, Point p) const;
    // The track's outline: a rectangle, or with notches a polygon with a V
    // at each notch on both long edges (the points in order round it).
    void track_outline(const Rect& track, Vector<Point>& out) const;

    // --- Control overrides ---

    void value_get(Var& out) override;
    bool is_default() override;
    bool value_set(const Var& v) override;
    int min_height_get(int width) override;
    int max_width_get() override;
    int natural_width_get() override;
    void hot_set(bool on) override;
    void layout() override;
    void diagnostic_text_append(String& out) override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    void focus_changed(bool gained) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool cursor_apply(Point p) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_hwheel_own(int x, int y, double delta, uint32_t flags) override;
    bool mouse_wheel_own(int x, int y, double delta) override;
    void clear() override { reset(); }
    bool scrollbar_horizontal() const override { return !is_vertical(); }
    void wheel_mode_set(int32_t mode) override { wheel_mode = mode; }
    void scroll_value_set(int32_t v, bool notify) override { value_set(v, notify); }
    int32_t scroll_value_get() const override { return value; }

private:
    void press_start(uint32_t modifiers);
    void press_finish();
    bool owner_action_offer(int32_t action);
    void owner_notify();
    void line_move(bool forward);
    void page_move(bool forward, int32_t pages);
    void transparency_update();
    int axis_pos(Point p) const; // along the axis, from the track's start
};

// Registers the scrollbar with the control factory (code 7).
void scrollbar_register();

} // namespace kx
