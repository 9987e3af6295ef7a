#pragma once
// CheckboxControl: the framework's check box. A square box and a text, a
// check state the user toggles by click, Space or a hot key, told to the
// check box itself, its owners and the window (in that order, then the
// change command), and kept as a boolean value. A check box may own
// dependent controls, laid out in a framed panel under its text and shown
// only while it is checked when asked to. RadioControl derives from it.
// GUI thread only.

#include "controls/base/kx_control.h"
#include "core/values/kx_color.h"
#include "draw/kx_text_layout.h"

#include <cstdint>

namespace kx {

// --- Check flags ---
constexpr uint32_t CHECK_CHECKED = 0x1;
constexpr uint32_t CHECK_NO_BOX = 0x2;            // checked shows as highlighted
constexpr uint32_t CHECK_RADIO_LOOK = 0x4;
constexpr uint32_t CHECK_DISABLED_UNCHECKED = 0x8; // while disabled, drawn unchecked
constexpr uint32_t CHECK_DISABLED_CHECKED = 0x10;  // while disabled, drawn checked
constexpr uint32_t CHECK_MARKER = 0x20;           // the displayed text is the marker text
constexpr uint32_t CHECK_MARKER_JOINS_TEXT = 0x40;
constexpr uint32_t CHECK_LOCKED = 0x80;           // a checked box cannot be unchecked by the user
constexpr uint32_t CHECK_ACTIVATES_NEXT = 0x100;  // a user check activates the next control
constexpr uint32_t CHECK_TEXT_WIDE = 0x200;
constexpr uint32_t CHECK_NO_SELF_ACTIVATION = 0x400;
constexpr uint32_t CHECK_DEPENDENTS_WHILE_CHECKED = 0x800;

// --- checked_set flags ---
constexpr uint32_t CHECKED_SET_QUIET = 1;      // no notifications
constexpr uint32_t CHECKED_SET_NO_REPAINT = 2;
constexpr uint32_t CHECKED_SET_USER = 4;       // a user action: activation follows
constexpr uint32_t CHECKED_SET_IF_ENABLED = 8; // a disabled box is left alone

// --- Styles ---
constexpr int32_t CHECKBOX_STYLE_SETTING = -1;
constexpr int32_t CHECKBOX_STYLE_BORDERED = 0;
constexpr int32_t CHECKBOX_STYLE_BORDERLESS = 1;
constexpr int32_t CHECKBOX_STYLE_FLAT = 2;

// Box positions.
constexpr uint32_t CHECKBOX_BOX_LEFT = 0;
constexpr uint32_t CHECKBOX_BOX_RIGHT = 1;
constexpr uint32_t CHECKBOX_BOX_CENTRED = 2;

class CheckboxControl : public Control {
public:
    CheckboxControl();
    CheckboxControl(const CheckboxControl& other);
    CheckboxControl& operator=(const CheckboxControl& other);
    CheckboxControl(CheckboxControl&& other) noexcept;
    ~CheckboxControl() override;

    String text;
    TextLayout text_layout;
    uint32_t check_flags = 0;
    uint32_t box_position = CHECKBOX_BOX_LEFT;
    String marker_text;
    uint32_t hotkey_id = 0;
    int32_t change_command = 0;    // posted on a change; 0 none
    uint32_t orientation = 1;      // 1 horizontal text; 2 or 4 vertical
    ControlPositions dependents;   // {control, layout flags}; not owned
    Rect text_rect;
    Rect text_extent_rect;
    Rect box_rect;
    int32_t style = CHECKBOX_STYLE_SETTING;
    double indent;                 // in lines; unset: the smallest double
    double gap = 0.2;              // between box and text, in lines
    uint8_t background_painted = 1;
    uint8_t header_hit = 0;
    int32_t panel_offset = 0;
    uint32_t text_offset_mode = 0;
    Control* activation_target = nullptr;
    char16_t shortcut_char = 0;

    // --- Added virtual operations ---
    virtual int style_get();
    virtual Color& mark_background_color_get(Color& out);
    virtual Color& mark_color_get(Color& out);
    // flags: CHECKED_SET_*. The new state.
    virtual bool checked_set(bool checked, uint32_t flags);

    // The window's one-argument form: checked_set (checked, 0).
    void checked_set(bool checked) override { checked_set(checked, 0); }
    bool checked_get() const override { return (check_flags & CHECK_CHECKED) != 0; }
    bool is_checked() const { return checked_get(); }
    // The state the box shows: a disabled box may show a fixed one.
    bool shown_checked_get() const;
    void toggle(uint32_t modifiers);
    // Pairs up to a null control.
    void dependents_add(std::initializer_list<ControlPosition> entries);
    void dependent_add(Control* c, uint32_t layout_flags);
    bool dependents_visible() const;
    bool text_set(const char* t) override;
    bool text_set_w(const char16_t* t) override;
    String& text_get(String& out) override;
    void text_right_set();
    void diagnostic_text_append(String& out) override;

    // --- Sizes (pixels of the parent window) ---
    int box_size_get();
    int indent_px();
    int gap_px();
    int frame_thickness_get();
    int header_height_get();
    // The text's height in a control of that width: at least one line.
    int text_height_for(int width);
    Rect header_rect_get();

    // --- Value ---
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    bool is_default() override;
    void default_restore() override;

    // --- Input ---
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool click(int x, int y, uint32_t flags) override;
    bool mouse_down(int, int, uint32_t) override { return true; }
    bool mouse_up(int, int, uint32_t) override { return true; }
    bool hotkey_command(int id) override;
    bool click_point_hits(Point p) override;
    bool hit_test(int x, int y) override;
    bool cursor_apply(Point p) override;
    void shortcut_char_set(char c) override;
    bool mnemonic_accepts(char16_t c) override;

    // --- Others ---
    void border_update() override;
    void relayout(uint32_t flags) override;
    void focus_changed(bool focused) override;
    void collapsed_changed() override;
    void window_attached() override;
    void subcontrols_register() override;
    void layout() override;
    int min_height_get(int width) override;
    int natural_width_get() override;
    void paint(DeviceContext& dc) override;

protected:
    // The displayed text from the text, the marker text and the state.
    void display_text_rebuild();
    // After a user check: the next control, the target or the box itself.
    void activation_run(bool checked);

private:
    void members_copy(const CheckboxControl& other);
    void dependents_place(const Rect& panel);
};

// The check bit of a check box or radio button; false for any other control.
bool checkbox_checked_get(const Control* c);
// checked_set (value, 0) on a check box or radio button; false for others.
bool checkbox_checked_set(Control* c, bool value);

} // namespace kx
