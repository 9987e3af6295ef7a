// The surface editor's colour tools: the four effects that turn one colour
// into a shaded gradient, the lightness and saturation adjustment of all
// four colours, and the report of the surface's average colour.

#include "dialogs/interface/kx_surface_editor.h"

#include "controls/kx_check_box.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Each colour tool runs a modal form over the editor and works through the editor's own controls.
// The four effect methods share surface_effect_run, which builds its form from a table entry
// chosen by the effect's enum value and hands the confirmed colour and numbers to effect_apply.
// The adjustment scales the colour fields in place, while the report builds a temporary Surface
// from the controls and only displays its average. Whatever writes back after a modal loop first
// asks a WindowRef whether the editor still exists.
struct SurfaceEffectRow {
    const char* label;
    int32_t lowest, highest;
    const char* preset;
    const char* tip_title;
    const char* tip;
};

// One effect's dialog as data. rows tells how many entries of row are filled and so how many
// numbers are read back; it must not exceed three, the size of row and of the arrays in
// surface_effect_run. The table entries must keep the order of SurfaceEffect, because the enum
// value is the index.
struct SurfaceEffectForm {
    const char* description;
    const char* title;
    int rows;
    SurfaceEffectRow row[3];
};

// The labels say 1-99 while the fields take up to 255: from 100 on the
// lightening reaches white, as the editor has always allowed.
const SurfaceEffectForm k_surface_effect_forms[4] = {
    {"This will create a horizontal cylinder effect.",
     "Cylinder Effect",
     1,
     {{"Brightness (1-99):", 1, 255, "20", "Brightness",
       "The brightness of the shiny part of the cylinder, relative to the chosen color."}}},
    {"This will create a dome or bowl effect.",
     "Dome Effect",
     1,
     {{"Brightness (1-99):", -99, 99, "25", "Brightness",
       "The brightess of the center, relative to the edges.  This should be positive for a dome, negative for a "
       "bowl."}}},
    {"This will create a pyramid effect.",
     "Pyramid Effect",
     1,
     {{"Brightness (1-99):", 1, 255, "20", "Brightness",
       "The brightness of the lighting effect.  The top face of the pyramid will be brighter, the bottom face will "
       "be darker."}}},
    {"This will create a split effect.",
     "Split Effect",
     3,
     {{"Brightness/top (1-99):", 1, 255, "20", "Brightness/Top",
       "The brightness of the top edge, relative to the chosen color."},
      {"Darkness/middle (1-99):", 1, 255, "10", "Brightness/Middle",
       "The darkness of the center split, relative to the chosen color."},
      {"Darkness/bottom (1-99):", 1, 255, "30", "Brightness/Bottom",
       "The darkness of the bottom edge, relative to the chosen color."}}},
};

// Checks length and pointer before copying, so an empty String gives an empty std::string and
// strtol or strtod never receives null.
std::string surface_tools_text_of(Control& c)
{
    String s;
    c.text_get(s);
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// A field's number, held to its range: what cannot be read is the lowest.
int32_t surface_tools_number_of(Control& c, int32_t lowest, int32_t highest)
{
    // Text without a leading number reads as 0 and is then clamped: it becomes 1 in a 1 to 255
    // field but stays 0 in the dome's -99 to 99 field. Clamping as long before the cast keeps a
    // huge entry from wrapping.
    const long n = std::strtol(surface_tools_text_of(c).c_str(), nullptr, 10);
    return int32_t(std::clamp<long>(n, lowest, highest));
}

// The effect dialog's colour: a colour on the clipboard as text, else none.
uint32_t surface_tools_clipboard_colour()
{
    const uint32_t c = Color::from_clipboard();
    // A value with anything in its top byte is not taken as a plain 24-bit colour and counts as
    // none.
    return c != COLOR_NONE && (c & 0xFF000000u) == 0 ? c : COLOR_NONE;
}

// "Adjust Colors": each number field is enabled only while its checkbox is
// checked.
class SurfaceAdjustDialog : public DialogWindow {
public:
    // boxes[i] governs fields[i], with 0 for luminosity and 1 for saturation. They start null, so
    // enable_states_update can run before colors_adjust has filled them.
    CheckboxControl* boxes[2] = {nullptr, nullptr};
    Editbox* fields[2] = {nullptr, nullptr};

    void enable_states_update() override
    {
        DialogWindow::enable_states_update();
        // Asked again after the base call, so that no member is read if the window went away
        // during it.
        if (!is_valid(this))
            return;
        for (int i = 0; i < 2; ++i)
            if (boxes[i] && fields[i])
                fields[i]->enabled_set(boxes[i]->is_checked());
    }
    void checkbox_changed(Control* c, bool on) override
    {
        DialogWindow::checkbox_changed(c, on);
        if (is_valid(this))
            enable_states_update();
    }
};

} // namespace

// n must hold one number, or three for the split. The result goes into the controls and reaches a
// Surface only when one is built from them.
void SurfaceEditorWindow::effect_apply(SurfaceEffect effect, Color c, const int32_t* n)
{
    c.value &= 0xFFFFFFu;
    Color out[4] = {c, c, c, c};
    int used = 4;
    int32_t type = SURFACE_SOLID;
    switch (effect) {
    case SurfaceEffect::cylinder:
        // Only the second colour follows the number, so the preset 20 gives 0.20. The darker third
        // and fourth colours are fixed at -0.07 and -0.4, whatever was entered.
        out[1] = c.lightened(n[0] * 0.01);
        out[2] = c.lightened(-0.07);
        out[3] = c.lightened(-0.4);
        type = SURFACE_TRIPLE_VERTICAL;
        break;
    case SurfaceEffect::dome:
        // The steeper factor makes the preset 25 a lightening of 0.64. A negative number turns the
        // dome into a bowl: -25 gives -0.64.
        out[1] = c.lightened(n[0] * 0.0256);
        // This type takes two colours, so the third and fourth fields keep what they held.
        used = 2;
        type = SURFACE_CENTER;
        break;
    case SurfaceEffect::pyramid:
        // One number drives both faces: 20 gives 0.20 for the second colour and -0.20 for the
        // fourth, while the first and third stay as chosen.
        out[1] = c.lightened(n[0] * 0.01);
        out[3] = c.lightened(n[0] * -0.01);
        type = SURFACE_EDGE;
        break;
    case SurfaceEffect::split:
        // The second colour stays as chosen. With the presets 20, 10 and 30 the others are changed
        // by 0.20, -0.10 and -0.30; the darkness fields are entered as positive numbers and
        // negated here.
        out[0] = c.lightened(n[0] * 0.01);
        out[2] = c.lightened(n[1] * -0.01);
        out[3] = c.lightened(n[2] * -0.01);
        type = SURFACE_SPLIT_VERTICAL;
        break;
    }
    // One preview rebuild at the end, not one per control.
    loading = true;
    for (int k = 0; k < used; ++k)
        colours[k].color_set(out[k].value, 0);
    colour_type.value_select(type);
    labels_update();
    image_type.value_select(SURFACE_IMAGE_NONE);
    loading = false;
    preview_refresh();
}

// The shared body of the four effects. The editor's controls are not touched until OK is
// confirmed, so a failed create or a Cancel leaves them as they were.
static void surface_effect_run(SurfaceEditorWindow& editor, SurfaceEffect effect)
{
    const SurfaceEffectForm& f = k_surface_effect_forms[int(effect)];
    DialogWindow d;
    d.size_request_set(85, 19);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.form.title_add(f.description);
    d.form.right_text_add(FORM_NEW_ROW, "Color:");
    ColorEditControl* colour = d.form.color_edit_add(0);
    const uint32_t clip = surface_tools_clipboard_colour();
    // Only a starting value, hence the no-undo and quiet flags. Without a clipboard colour the
    // field keeps its own initial one.
    if (clip != COLOR_NONE)
        colour->color_set(clip, COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    Editbox* fields[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < f.rows; ++i) {
        const SurfaceEffectRow& r = f.row[i];
        d.form.right_text_add(FORM_NEW_ROW, r.label);
        Editbox* e = d.form.editbox_add(0);
        // A minus sign is accepted only where the range reaches below zero, which among these
        // forms is the dome's alone.
        e->number_mode_set(r.lowest < 0 ? EDIT_CLASS_DIGITS_MINUS : EDIT_CLASS_DIGITS);
        e->spin_buttons_add();
        e->range_set(r.lowest, r.highest);
        e->step = 5;
        e->text_set(r.preset);
        e->title_set(r.tip_title);
        e->tip_text_set(r.tip);
        fields[i] = e;
    }
    d.standard_buttons_add(0);
    d.form.focus_control = colour;

    // Taken before the modal loop, during which the editor can be destroyed; alive() must be asked
    // before editor is used again.
    const WindowRef self(&editor);
    if (!d.create(&editor, f.title))
        return;
    d.show();
    const int32_t r = prompt_window_loop(d);
    if (!self.alive() || r != DIALOG_RESULT_OK)
        return;
    // Numbers past f.rows stay 0; effect_apply reads the second and third only for the split,
    // which has all three rows.
    int32_t numbers[3] = {0, 0, 0};
    for (int i = 0; i < f.rows; ++i)
        numbers[i] = surface_tools_number_of(*fields[i], f.row[i].lowest, f.row[i].highest);
    editor.effect_apply(effect, Color(colour->color), numbers);
}

void SurfaceEditorWindow::cylinder_effect() { surface_effect_run(*this, SurfaceEffect::cylinder); }
void SurfaceEditorWindow::dome_effect() { surface_effect_run(*this, SurfaceEffect::dome); }
void SurfaceEditorWindow::pyramid_effect() { surface_effect_run(*this, SurfaceEffect::pyramid); }
void SurfaceEditorWindow::split_effect() { surface_effect_run(*this, SurfaceEffect::split); }

// Starts from the colour the field holds now, so repeated calls build on each other and do not
// return to an earlier colour.
void SurfaceEditorWindow::color_lightness_scale(ColorEditControl& edit, double f)
{
    edit.color_set(Color(edit.color).lightness_scaled(f).value, 0);
}

void SurfaceEditorWindow::color_saturation_scale(ColorEditControl& edit, double f)
{
    edit.color_set(Color(edit.color).saturation_scaled(f).value, 0);
}

void SurfaceEditorWindow::colors_adjust_apply(bool luminosity, double luminosity_factor, bool saturation,
                                              double saturation_factor)
{
    // Every colour is scaled, the unused ones too; each field posts its
    // change, so the preview follows.
    if (luminosity)
        for (ColorEditControl& c : colours)
            color_lightness_scale(c, luminosity_factor);
    // Runs after the lightness pass, so with both switched on the saturation is scaled from the
    // already changed colours.
    if (saturation)
        for (ColorEditControl& c : colours)
            color_saturation_scale(c, saturation_factor);
}

void SurfaceEditorWindow::colors_adjust()
{
    SurfaceAdjustDialog d;
    d.size_request_set(93.5, 19);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.form.title_add("This will adjust the surface's colors.  It does not affect the background image.");
    const char* const names[2] = {"Luminosity:", "Saturation:"};
    for (int i = 0; i < 2; ++i) {
        CheckboxControl* box = d.form.checkbox_add(FORM_NEW_ROW, names[i]);
        // The text stands right-aligned with its box beside the field.
        box->text_right_set();
        box->box_position = CHECKBOX_BOX_RIGHT;
        Editbox* e = d.form.editbox_add(0);
        e->number_mode_set(EDIT_CLASS_DIGITS_POINT);
        e->spin_buttons_add();
        e->range_set(0, 9.9);
        e->step = 0.05;
        e->text_set("1.0");
        // The index order set here is the one relied on after OK, where entry 0 is passed as
        // luminosity and entry 1 as saturation.
        d.boxes[i] = box;
        d.fields[i] = e;
    }
    d.standard_buttons_add(FORM_BUTTONS_KEEP_WINDOW_FLAGS | FORM_BUTTONS_SPACER);

    const WindowRef self(this);
    if (!d.create(this, "Adjust Colors"))
        return;
    d.show();
    const int32_t r = prompt_window_loop(d);
    if (!self.alive() || r != DIALOG_RESULT_OK)
        return;
    double factors[2] = {1.0, 1.0};
    for (int i = 0; i < 2; ++i) {
        const double v = std::strtod(surface_tools_text_of(*d.fields[i]).c_str(), nullptr);
        // strtod also accepts "inf" and "nan", which would spoil the scaling, so these become the
        // neutral 1.0. Other values are clamped: 12 becomes 9.9, and empty text reads as 0.
        factors[i] = std::isfinite(v) ? std::clamp(v, 0.0, 9.9) : 1.0;
    }
    colors_adjust_apply(d.boxes[0]->is_checked(), factors[0], d.boxes[1]->is_checked(), factors[1]);
}

void SurfaceEditorWindow::average_color_report()
{
    // Built from the controls, so the report covers edits not yet confirmed. Nothing is written
    // back afterwards, which is why no WindowRef is needed here.
    Surface s;
    surface_build(s);
    // The top byte is dropped so that the colour field and both texts show the same 24-bit value.
    const Color average(s.average_colour().value & 0xFFFFFFu);

    DialogWindow d;
    d.size_request_set(85, 19);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.form.title_add("This is the surface's average color.");
    d.form.right_text_add(FORM_NEW_ROW, "Color:");
    ColorEditControl* colour = d.form.color_edit_add(0);
    colour->color_set(average.value, COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    const String texts[2] = {average.html_text(), average.rgb_text()};
    const char* const labels[2] = {"HTML/hex:", "RGB:"};
    for (int i = 0; i < 2; ++i) {
        d.form.right_text_add(FORM_NEW_ROW, labels[i]);
        Editbox* e = d.form.editbox_add(0);
        e->options |= EDIT_READ_ONLY;
        e->text_set(texts[i].data ? texts[i].data : "");
        (void)e->copy_button_add(0);
    }
    d.standard_buttons_add(FORM_BUTTONS_KEEP_WINDOW_FLAGS | FORM_BUTTONS_SPACER | FORM_BUTTONS_NO_CANCEL);
    if (!d.create(this, "Average Color"))
        return;
    d.show();
    (void)prompt_window_loop(d);
}

} // namespace kx
