#pragma once
// StaticControl: the base of the controls that show something and take no
// input of their own (dividers, splitters, group boxes, pictures, spacers,
// progress bars, outlined text); a click sends its command when it has one.
//
// DividerControl: a horizontal or vertical rule between groups of
// controls, etched, shaded, solid or boxed, with padding around it in text
// lines of the control's font.

#include "controls/base/kx_control.h"
#include "draw/kx_margins.h"

#include <cstdint>

namespace kx {

constexpr uint32_t CONTROL_TYPE_STATIC = 11;
constexpr uint32_t CONTROL_TYPE_DIVIDER = 36;

// No command.
constexpr int32_t STATIC_COMMAND_NONE = INT32_MIN;

class StaticControl : public Control {
public:
    StaticControl();
    StaticControl(const StaticControl& other) = default;
    StaticControl& operator=(const StaticControl& other) = default;
    ~StaticControl() override;

    int32_t command = STATIC_COMMAND_NONE;

    // Nothing to save.
    bool is_default() override { return true; }
    bool click(int x, int y, uint32_t flags) override;
};

enum DividerStyle : int32_t {
    DIVIDER_ETCHED = 0,
    DIVIDER_SHADED = 1,
    DIVIDER_SOLID = 2,
    DIVIDER_BOXED = 3,
};

class DividerControl : public StaticControl {
public:
    DividerControl();
    DividerControl(const DividerControl& other) = default;
    DividerControl& operator=(const DividerControl& other) = default;
    ~DividerControl() override;

    int32_t style = DIVIDER_ETCHED;
    int32_t thickness = 4;     // pixels, never below 0
    int32_t colour = -1;       // 0x00BBGGRR; a non-zero top byte: the skin element
    bool vertical = false;
    bool auto_thickness = true;
    Margins padding{0, 0.4, 0, 0.4}; // text lines
    // The frame width of the boxed style: a third of the thickness.
    int32_t rule_border = 0;

    // Stores the orientation, the layout's fill flag and the orientation's
    // default padding.
    void vertical_set(bool v) override;
    void thickness_set(int pixels);
    // Where the rule lies inside the outer rectangle.
    Rect rule_rect_get() const;

    void border_update() override;
    int min_height_get(int width) override;
    int max_width_get() override;
    int natural_width_get() override;
    void layout() override;
    void diagnostic_text_append(String& out) override;
    void paint(DeviceContext& dc) override;
    void clip_exclude(HRGN region) override;

protected:
    int padding_left_px() const;
    int padding_top_px() const;
    int padding_right_px() const;
    int padding_bottom_px() const;
};

} // namespace kx
