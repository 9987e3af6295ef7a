#pragma once
// The "Font Picker" window (a face with its preview, and the character map
// of the face) and the font combobox that dialog descriptions make for a
// "fontspec" combo: the installed families of a kind, and a button (and
// Ctrl+B) that browses for a face in the picker.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "draw/kx_font.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

// Picker flags.
constexpr uint32_t FONT_PICKER_SET = 0x2;          // a font has been set
constexpr uint32_t FONT_PICKER_NO_CHARSET = 0x4;   // the control font's character set
constexpr uint32_t FONT_PICKER_NO_SIZE = 0x8;      // the control font's size
constexpr uint32_t FONT_PICKER_NO_BOLD = 0x10;     // the style bit kept as given
constexpr uint32_t FONT_PICKER_NO_UNDERLINE = 0x20;
constexpr uint32_t FONT_PICKER_NO_ITALICS = 0x40;
// What every caller takes: the face alone.
constexpr uint32_t FONT_PICKER_FACE_ONLY = 0x7C;

constexpr int32_t FONT_PICKER_COMMAND_CHARMAP = 11161;
constexpr int32_t FONT_COMBO_COMMAND_BROWSE = 11350;
constexpr double FONT_PICKER_SIZE_MIN = 2.0;
constexpr double FONT_PICKER_SIZE_MAX = 200.0;
// The longest face a font can be created with (LF_FACESIZE less its end).
constexpr size_t FONT_FACE_LIMIT = 31;

class FontPickerWindow : public WindowBase, public ComboboxWindowHooks {
public:
    FontPickerWindow();
    ~FontPickerWindow() override;
    FontPickerWindow(const FontPickerWindow&) = delete;
    FontPickerWindow& operator=(const FontPickerWindow&) = delete;

    uint32_t flags = 0;
    TextControl face_label, charset_label, size_label;
    TextControl note;
    bool note_shown = false;
    ComboboxControl face;
    Editbox size;
    CheckboxControl bold, underline, italics;
    TextControl preview;
    CharsetComboboxControl charset;
    GroupboxControl group;
    ButtonControl charmap_button;
    DividerControl divider;
    ButtonControl accept, cancel, help;
    // The size given, kept when the field holds no number.
    double size_given = 10.0;
    uint32_t style_given = 0;

    // "This will set the Control Font, ..." above the fields.
    void system_fonts_note_add();
    using WindowBase::run;
    // Owned by owner, the font put in, run: true on Accept with the
    // descriptor rebuilt from the fields.
    bool run(WindowBase* owner, FontDescriptor& font);
    void font_set(const FontDescriptor& font);
    void font_get(FontDescriptor& font);
    void preview_update();
    // The character map over the picker at the face (and set).
    void charmap_show();

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    void control_change_after(Control* c) override;
    void checkbox_changed(Control* c, bool on) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;
};

class FontComboboxControl : public ComboboxControl {
public:
    explicit FontComboboxControl(uint32_t font_filter = 0);
    FontComboboxControl(const FontComboboxControl&) = delete;
    FontComboboxControl& operator=(const FontComboboxControl&) = delete;
    ~FontComboboxControl() override;

    uint32_t filter = 0; // PF_FONT_FAMILIES_* bits
    bool faces_list = false;
    bool filled = false;
    bool refill = false;
    ButtonControl* browse_button = nullptr;

    // The text holds a comma-separated list of faces; an Append button.
    void list_mode_set();
    // The families that pass the filter, sorted, when the list is empty
    // or a refill was asked for.
    void list_fill();
    // The font picker on the text's first face; the chosen face selected,
    // set or (in list mode) appended. False when cancelled.
    bool browse();

    bool subcontrol_clicked(Control* c) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
};

// The first face of a comma-separated list, blanks trimmed and quotation
// marks removed; empty when it is longer than a face can be.
std::string font_face_first(const std::string& text);

} // namespace kx
