#pragma once
// The colour picker: the preview swatch (one colour framed and captioned in
// its half-inverted colour), the "Color Picker" window with its colour map,
// the RGB and HSL number fields, the luminosity bar, the HTML code, the
// common colours and an undo list of the colours passed through, and the
// slot through which the colour edit controls open it.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "draw/image/kx_dib.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kx {

struct DialogSlots;

// What a click on the swatch hands its window.
constexpr int32_t COLOR_PREVIEW_COMMAND_CLICKED = 11239;
// caption shown
constexpr uint32_t COLOR_PREVIEW_CAPTION = 0x1;

class ColorPreviewControl : public StaticControl {
public:
    ColorPreviewControl();
    ~ColorPreviewControl() override;
    ColorPreviewControl(const ColorPreviewControl&) = delete;
    ColorPreviewControl& operator=(const ColorPreviewControl&) = delete;

    uint32_t color = 0; // 0x00BBGGRR, set by the owning window
    uint32_t flags = 0;
    String caption;

    // A copy of the text; the caption shows while it is not empty.
    bool caption_set(const char* text);
    String caption_get() const { return caption; }

    bool text_set(const char* text) override { return caption_set(text); }
    using Control::text_get;
    String& text_get(String& out) override;
    void paint(DeviceContext& dc) override;
    bool click(int x, int y, uint32_t flags) override;
};

// Picker flags.
constexpr uint32_t COLOR_PICKER_TOOL = 0x1; // looked at or copied only: no Accept
// color_apply flags.
constexpr uint32_t COLOR_APPLY_NO_UNDO = 0x1;

constexpr int32_t COLOR_PICKER_COMMAND_PASTE = 11089;
constexpr int32_t COLOR_PICKER_COMMAND_ACCEPT = 11021;
constexpr int32_t COLOR_PICKER_COMMAND_CANCEL = 11022;
constexpr int32_t COLOR_PICKER_COMMAND_UNDO = 11222;
constexpr int32_t COLOR_PICKER_COMMAND_HELP = 11377;
constexpr int32_t COLOR_PICKER_COMMAND_BUILD_TEXT = 11393; // F6
constexpr int32_t COLOR_PICKER_UNDO_MAX = 100;
// The map's picture side in pixels.
constexpr int32_t COLOR_MAP_SIDE = 100;
// Presses this soon after the window opened pick nothing: the double click
// that opened the picker must not pick a colour too.
constexpr uint32_t COLOR_PICKER_PRESS_DELAY_MS = 400;

class ColorPickerWindow;

// The colour map: one picture for the whole program, attached to whichever
// picker is open, its mouse handed to that picker.
class ColorMapControl : public ImageControl {
public:
    ColorMapControl();
    ~ColorMapControl() override;

    DIB picture;
    bool built = false;
    ColorPickerWindow* picker = nullptr; // null while no picker is open

    // Hue across, saturation down, lightness 0.5; once per program run.
    void build();
    DIB* picture_dib_get() override { return built ? &picture : nullptr; }
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    void paint(DeviceContext& dc) override;
};

// The program's one map (null until the first picker is made).
ColorMapControl* color_map_control();

class ColorPickerWindow : public WindowBase, public ComboboxWindowHooks {
public:
    ColorPickerWindow();
    ~ColorPickerWindow() override;
    ColorPickerWindow(const ColorPickerWindow&) = delete;
    ColorPickerWindow& operator=(const ColorPickerWindow&) = delete;

    uint32_t flags = 0;
    uint32_t color = 0;
    uint32_t initial_color = 0;
    String title;
    String subtitle;
    bool updating = false; // the fields are being written: their changes are ours
    bool tracking = false; // the mouse drags on the map
    bool no_state = false;
    std::vector<uint32_t> undo;
    int32_t undo_position = -1;
    int32_t client_x = 0;
    uint32_t open_tick = 0;

    ColorPreviewControl preview;
    TextControl luminosity_icon;
    ScrollbarControl luminosity;
    GroupboxControl group;
    TextControl labels[6];
    Editbox fields[6]; // red, green, blue, hue, saturation, luminosity
    ComboboxControl common;
    TextControl html_label;
    Editbox html;
    DividerControl divider;
    ButtonControl accept, cancel, undo_button, help;

    // The owner hears of every change, and may answer a run itself.
    std::function<void(uint32_t colour)> color_changed_hook;
    std::function<bool(uint32_t colour)> color_chosen_hook;

    void open(WindowBase* owner, uint32_t picker_flags);
    // Ignored above 0xFFFFFF or when equal to the current colour.
    void color_set(uint32_t colour, uint32_t set_flags);
    // Made and raised, then its loop: true on Accept (or the owner's hook).
    using WindowBase::run;
    bool run_picker();
    void color_apply(uint32_t colour, uint32_t apply_flags);
    void color_refresh();
    // From the owner: no undo, the fields and preview brought up to it.
    void external_color_set(uint32_t colour);
    void undo_push(uint32_t colour);
    void undo_step();
    // The press, drag and release on the map (window coordinates).
    bool map_press(int x, int y, uint32_t modifiers);
    bool map_drag(int x, int y);
    bool map_release(int x, int y);
    // Relative to the map, outside 0..side-1 ignored.
    bool map_click(int x, int y, uint32_t apply_flags);
    // One of the fields (0-5) or the HTML code changed.
    void field_changed(Control* c);
    void luminosity_moved(int32_t position);
    bool paste();
    bool build_text_copy();
    void caption_update();

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void enable_states_update() override;
    void control_change_after(Control* c) override;
    void scrollbar_event(Control* c) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;

private:
    int32_t field_value(int i) const;
    void fields_write(bool rgb, bool hsl, bool code);
    void map_detach();
};

// The framework's stand-alone picker (command 11302): tool mode, the
// colour written back only when the owner's hook chose one.
bool color_picker_run(WindowBase* owner, uint32_t& colour);

void color_picker_windows_install(DialogSlots& slots);
void color_picker_windows_uninstall(DialogSlots& slots);

} // namespace kx
