#pragma once
// RadioControl: a check box that belongs to a numbered group within its
// window. Checking one unchecks every other radio button of that group in
// the same window, the user cannot uncheck a checked one, and the arrow
// keys move the choice within the group (the window's radio_select_next).
// GUI thread only.

#include "controls/kx_check_box.h"

namespace kx {

// Arrow keys as the framework delivers them.
constexpr uint32_t KEY_CODE_UP = 0x10000007;
constexpr uint32_t KEY_CODE_DOWN = 0x10000008;
constexpr uint32_t KEY_CODE_LEFT = 0x10000009;
constexpr uint32_t KEY_CODE_RIGHT = 0x1000000A;

class RadioControl : public CheckboxControl {
public:
    RadioControl();
    RadioControl(const RadioControl& other) = default;
    RadioControl& operator=(const RadioControl& other) = default;

    int32_t group = 0;   // the radio group within the window
    int32_t value = 0;   // what the window's group queries answer for it

    using CheckboxControl::checked_set;
    int style_get() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool checked_set(bool checked, uint32_t flags) override;
    int32_t radio_group_get() const override { return group; }
    int32_t radio_value_get() const override { return value; }
};

} // namespace kx
