#pragma once
// ColorEditControl: the swatch with which the user picks a colour, a
// rectangle painted in the colour with a small button at its right end.
// A click, Space, Down or "Choose color" opens the colour picker (a
// dialog-kit window installed later through picker_color_choose: until it
// is, the entry and the button are disabled); the colour also travels as
// text through the clipboard, and the last ten colours can be undone.
//
// The value is handed over as a number (the 0x00BBGGRR word), as
// hexadecimal text "RRGGBB" (read back with or without '#') or as decimal
// text "r,g,b", as the owner chooses.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_button.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace kx {

class ColorEditControl;

constexpr uint32_t CONTROL_TYPE_COLOR_EDIT = 19;

// --- value forms ---
constexpr int32_t COLOR_VALUE_NUMBER = 0;
constexpr int32_t COLOR_VALUE_HEX = 1;
constexpr int32_t COLOR_VALUE_DECIMAL = 2;

// --- color_set flags ---
constexpr uint32_t COLOR_SET_NO_UNDO = 0x1;
constexpr uint32_t COLOR_SET_QUIET = 0x2;

// --- commands ---
constexpr int32_t COLOR_COMMAND_CHOOSE = 11298;
constexpr int32_t COLOR_COMMAND_COPY = 11452;
constexpr int32_t COLOR_COMMAND_PASTE = 11089;
constexpr int32_t COLOR_COMMAND_UNDO = 11222;
// The change command of the interface editor's colour fields.
constexpr int32_t COLOR_COMMAND_CHANGED = 11472;

constexpr int COLOR_UNDO_MAX = 10;

// What a window hears of its colour fields: a window class that wants it
// derives from this beside WindowBase.
class ColorEditWindowHooks {
public:
    virtual ~ColorEditWindowHooks() = default;
    virtual void color_control_changed(ColorEditControl*) {}
};

class ColorEditControl : public Control {
public:
    ColorEditControl();
    ColorEditControl(const ColorEditControl& other);
    ColorEditControl& operator=(const ColorEditControl&) = delete;
    ~ColorEditControl() override;

    // ===== Members =====
    uint32_t color = 0;
    int32_t change_command = 0;
    Vector<uint32_t> undo;      // newest first, at most ten, no colour twice
    int32_t value_form = COLOR_VALUE_NUMBER;
    bool picker_running = false; // the picker is open from this control
    ButtonControl button;

    // ===== Operations =====
    // COLOR_SET_NO_UNDO records no undo step, COLOR_SET_QUIET sends no
    // change notice. A value with any bit of 0xFF000000 becomes black.
    void color_set(uint32_t value, uint32_t flags);
    void colors_swap(ColorEditControl& other);
    // The colour picker over the window, at the control: true when a
    // colour was chosen.
    bool picker_open();
    bool copy();
    bool paste();
    bool undo_step();
    // Posts the change command, tells the window, repaints.
    virtual void changed();
    // The colour a value in the form reads as; false (and 0) when it does
    // not read.
    static bool color_read(const Var& v, int32_t form, uint32_t& out);

    // ===== Control slots =====
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    bool is_default() override;
    int natural_width_get() override;
    void layout() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    void paint(DeviceContext& dc) override;
    bool state_exchange(Serializer& s) override;
    void activate() override;
    void window_attaching() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool click(int x, int y, uint32_t flags) override;
    bool subcontrol_clicked(Control* c) override;
    void subcontrols_register() override;

private:
    void undo_record();
};

// The text form of a colour in a value form (hexadecimal or decimal).
String color_value_text(uint32_t colour, int32_t form);

} // namespace kx
