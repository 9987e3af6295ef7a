#pragma once
// ButtonControl: the framework's push button. A text laid out by a
// TextLayout, an optional icon or symbol glyph beside, above or below it, a
// skin surface that brightens while the pointer is over it (animated on the
// window's 75 ms control timer) and darkens while it is pressed, an
// optional default-button border, progress band and focus outline, and a
// command it sends when clicked. Dialog rows, toolbars, editbox feature
// buttons and pickers use it; OK, Cancel and Help buttons are set up by one
// call each.
//
// A held repeating button runs its command once at the press, then every
// repeat interval after the repeat delay, from the window's ticks. GUI
// thread only.

#include "controls/base/kx_control.h"
#include "core/containers/kx_holders.h"
#include "draw/kx_text_layout.h"
#include "window/kx_icon.h"

#include <cstdint>

namespace kx {

// --- Button flags ---
constexpr uint32_t BUTTON_COPY_TEXT_MENU = 0x1;    // the context menu offers "Copy text to clipboard"
constexpr uint32_t BUTTON_DEFAULT = 0x2;
constexpr uint32_t BUTTON_PRESSED = 0x4;
constexpr uint32_t BUTTON_CLICK_FOCUSES = 0x8;     // a click gives the button the focus
constexpr uint32_t BUTTON_TOGGLE = 0x10;           // each press flips the pressed state
constexpr uint32_t BUTTON_HELP = 0x20;             // a click shows the button's help topic
constexpr uint32_t BUTTON_SMALL = 0x40;            // small style; the icon shows despite NoButtonIcons
constexpr uint32_t BUTTON_NO_MENU_ICON = 0x80;     // the icon is not offered to menus
constexpr uint32_t BUTTON_NO_MENU_GLYPH = 0x100;   // the glyph is not offered to menus
constexpr uint32_t BUTTON_STICKY = 0x200;          // stays pressed on release or leave
constexpr uint32_t BUTTON_HOT_BACKGROUND = 0x400;  // with 0x800: background painted while hot even transparent
constexpr uint32_t BUTTON_HIGHLIGHTED = 0x800;     // the background is the highlighted-background surface
constexpr uint32_t BUTTON_NO_HOT_ANIMATION = 0x1000;
constexpr uint32_t BUTTON_FLAG_8000 = 0x8000;      // set by every button's constructor

// --- Hot states ---
constexpr uint32_t BUTTON_HOT_IDLE = 0;
constexpr uint32_t BUTTON_HOT_FULL = 1;
constexpr uint32_t BUTTON_HOT_BRIGHTENING = 2;
constexpr uint32_t BUTTON_HOT_FADING = 3;

// --- Icon positions ---
constexpr uint32_t BUTTON_ICON_LEFT = 0;
constexpr uint32_t BUTTON_ICON_ABOVE = 1;
constexpr uint32_t BUTTON_ICON_RIGHT = 2;
constexpr uint32_t BUTTON_ICON_BELOW = 3;

// --- Commands ---
constexpr int32_t COMMAND_NONE = 11000;
constexpr int32_t COMMAND_OK = 11021;
constexpr int32_t COMMAND_CANCEL = 11022;
constexpr int32_t COMMAND_COPY_TEXT = 11219;

// The framework's OK, Cancel and Help pictures: stock images.
constexpr int STOCK_IMAGE_OK = 2060;
constexpr int STOCK_IMAGE_CANCEL = 2061;
constexpr int STOCK_IMAGE_HELP = 2062;

// The brightness a button reaches while hot.
constexpr double BUTTON_HOT_LIGHTNESS = 1.14;

class ButtonControl : public Control {
public:
    ButtonControl();
    ButtonControl(const ButtonControl& other);
    ButtonControl& operator=(const ButtonControl& other);
    ButtonControl(ButtonControl&& other) noexcept;
    ~ButtonControl() override;

    String text;                  // as set: 8-bit, or UTF-16 with text_wide
    bool text_wide = false;
    float emphasis = 1.0f;        // lightness factor of the whole button
    uint32_t button_flags = 0;
    int32_t lines = 1;            // height in text lines
    TextLayout text_layout;
    int32_t command = COMMAND_NONE;
    int32_t command_shift = COMMAND_NONE;
    int32_t command_ctrl = COMMAND_NONE;
    int32_t command_alt = COMMAND_NONE;
    int32_t command_double = COMMAND_NONE; // posted on a double click
    uint32_t blocking_modifiers = 7;       // 1 Shift, 2 Ctrl, 4 Alt
    int32_t hotkey_id = 0;
    double progress = 0.0;        // 0..1, the part painted as a progress band
    uint32_t repeat_delay = 400;  // ms before a held button repeats
    uint32_t repeat_interval = 0; // ms between repeats; 0 no repeat
    uint8_t marching_outline = 0;
    uint32_t orientation = 1;     // 1 horizontal text; 2 or 4 vertical
    float glyph_margin = 0.04f;
    uint32_t icon_position = BUTTON_ICON_LEFT;
    float icon_height_factor = 1.0f;
    float icon_width_factor = 1.0f;
    RDynamo<Icon> icon;
    int32_t glyph = 0;            // a symbol glyph drawn instead of an icon
    Rect icon_rect;
    Rect text_rect;
    uint32_t last_click_tick = 0;
    int32_t text_width = -1;      // the unwrapped text's width, once measured
    uint32_t pressed_look_mode = 1; // 0 never, 1 while pressed, 2 always drawn pressed
    uint32_t hot_start_tick = 0;
    uint32_t hot_state = BUTTON_HOT_IDLE;
    char16_t shortcut_char = 0;   // upper case; 0 none

    // --- Added virtual operations ---
    virtual int icon_gap_get();
    virtual int icon_height_get();
    // A derived button may take the click.
    virtual bool click_hook() { return false; }

    // --- Set-up ---
    void setup(const char* text, Icon* icon, int32_t command, const char* tip);
    void ok_setup();
    void cancel_setup();
    void help_setup(const char* topic);
    void default_set() { button_flags |= BUTTON_DEFAULT; }
    // Sets 0x8000 of the button's flags; the control's state stays.
    void flag_8000_set() { button_flags |= BUTTON_FLAG_8000; }
    void small_style_apply();
    void fit_to_text();
    void glyph_set(int32_t glyph);
    void emphasis_set(float emphasis);
    void icon_borrow(Icon* picture);
    bool text_set(const char* text) override;
    bool text_set_w(const char16_t* text) override;
    String& text_get(String& out) override;
    String& text_get_wide(String& out);
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int32_t id) override;
    void image_offer(ControlImageRequest& request) override;

    // --- Actions ---
    void pressed_set(bool pressed, uint32_t modifiers);
    bool is_pressed() const { return (button_flags & BUTTON_PRESSED) != 0; }
    // Programmatic: from keys and hot keys.
    void click();
    void flash_press();
    void command_run(uint32_t modifiers);
    // The hot animation's lightness factor now.
    double hot_factor_get();
    // Drawn pressed now.
    bool drawn_pressed() const;
    bool icon_shown();
    // The default border is drawn: a default button while no button holds
    // the window's focus.
    bool default_border_shown();

    // --- Input ---
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    void mouse_enter(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool hotkey_command(int id) override;
    void hot_set(bool on) override;
    void focus_changed(bool focused) override;
    void enabled_changed(bool enabled) override;
    void timer_tick() override;
    void shortcut_char_set(char c) override;
    bool mnemonic_accepts(char16_t c) override;
    bool default_button_is() const override { return (button_flags & BUTTON_DEFAULT) != 0; }
    void default_press() override { click(); }
    void pressed_clear() override;

    // --- Layout and measurement ---
    void relayout(uint32_t flags) override;
    void window_attached() override;
    void layout() override;
    int min_height_get(int width) override;
    int natural_width_get() override;
    int inner_height_get() const override;
    void paint(DeviceContext& dc) override;

private:
    void members_copy(const ButtonControl& other);
    // The title follows the first text set.
    void title_from_text();
    void text_to_layout();
    void relayout_if_shown();
    int icon_width_get();
    void text_draw(DeviceContext& dc, uint32_t colour, bool pressed);
    bool hot_drawing_allowed();
    // The pause of a programmatic press, with the window painted first.
    void press_pause(uint32_t ms);
};

} // namespace kx
