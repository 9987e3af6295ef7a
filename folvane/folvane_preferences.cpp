// The text editor's Preferences dialog and the document fonts it sets.

#include "folvane/folvane_preferences.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_prompt_windows.h"
#include "folvane/folvane_window.h"
#include "platform/gdi/pf_font_families.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// The framework's relative font sizes, largest first, by their size step.
struct FolvaneFontStep {
    const char* text;
    // The value stored in the font_size setting and attached to the list entry; 0 is the normal
    // size.
    int32_t step;
};
// The array's order is the order on screen, while the step is what gets saved: "Large" stands at
// index 1 but is stored as 2. Rows can move without changing saved settings, but step 0 must stay,
// as the dialog falls back to it.
constexpr FolvaneFontStep k_folvane_font_steps[] = {{"Huge", 3},  {"Large", 2}, {"Big", 1},
                                                    {"Normal", 0}, {"Small", -1}, {"Tiny", -2}};

// A row's label in a group: the labels of one group share one width, the
// widest one's, and the controls take the rest of the row.
void folvane_row_label(DialogForm& f, const char* text, uint32_t width_group)
{
    (void)f.text_add(FORM_NEW_ROW | (width_group << FORM_WIDTH_GROUP_SHIFT), text);
}

// Up to six decimals without trailing zeros.
std::string folvane_decimal(double v)
{
    // A spacing within the dialog's range needs eight characters, as in "9.000000"; snprintf keeps
    // any longer text within the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    std::string s = buffer;
    // "1.500000" becomes "1.5". The loop stops at the decimal point, so the zero of "10.000000"
    // before it is kept.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    // A whole number is left with a bare point, which goes as well: "2.000000" is "2." here and
    // ends as "2".
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Takes the base Control so that it serves the font boxes and the spacing field alike. A null
// control or an empty text gives an empty string.
std::string folvane_text_of(Control* c)
{
    String s;
    if (c)
        c->text_get(s);
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

} // namespace

// Lays out the controls first and then fills them from w, which it only reads. Values set on the
// window beforehand therefore appear in the dialog, as the screenshots do with their demo fonts.
void preferences_dialog_build(FolvaneWindow& w, FolvanePreferencesDialog& d)
{
    DialogForm& f = d.form;
    (void)f.group_start(0, "Font Face");
    d.interface_font = f.radio_add(FORM_NEW_ROW, "Use interface default");
    d.interface_font->tips_set("Use Interface Default", "If checked, the document's font is the same as the interface font.",
                               nullptr, 0);
    d.override_font = f.radio_add(FORM_NEW_ROW, "Override font");
    d.override_font->tips_set("Override Font", "If checked, you may specify the document font below.", nullptr, 0);
    folvane_row_label(f, "Fixed-pitch:", 1);
    d.fixed_font = f.font_combobox_add(0, PF_FONT_FAMILIES_FIXED);
    d.fixed_font->tips_set("Fixed-Pitch Font",
                           "Choose the font that is used when \"Fixed-Pitch\" mode is enabled.  In a fixed-pitch font, "
                           "all characters are the same width.",
                           nullptr, 0);
    folvane_row_label(f, "Variable-pitch:", 1);
    d.variable_font = f.font_combobox_add(0, PF_FONT_FAMILIES_VARIABLE);
    f.container_end();

    (void)f.group_start(0, "Other");
    // Width group 2 lets these labels line up among themselves, independent of group 1 in the font
    // box above.
    folvane_row_label(f, "Relative font size:", 2);
    d.font_size = f.dropdown_list_add(0);
    for (const FolvaneFontStep& s : k_folvane_font_steps)
        (void)d.font_size->entry_add(s.text, s.step, nullptr, 0);
    d.font_size->tips_set("Font Size",
                          "The size of the font, relative to the interface.  Before setting this, tap F11/F12 to zoom "
                          "the interface to the desired size.",
                          nullptr, 0);
    folvane_row_label(f, "Line spacing:", 2);
    d.line_spacing = f.editbox_add(0);
    d.line_spacing->number_mode_set(5);
    // The same bounds are tested again in preferences_command when OK is pressed; change both
    // together.
    d.line_spacing->incdec_set(0.5, 9.0);
    d.line_spacing->tips_set("Line Spacing", "The distance between lines of text, measured as a factor of the font height.",
                             nullptr, 0);
    folvane_row_label(f, "ASCII character set:", 2);
    d.charset = f.control_new<CharsetComboboxControl>(0);
    (void)d.charset->charmap_button_add();
    d.charset->tips_set("ASCII Character Set", "Determines how ASCII characters are mapped to glyphs.", nullptr, 0);
    folvane_row_label(f, "New document type:", 2);
    // The second argument is the value kept in new_type, and it doesn't follow the order on
    // screen: "UTF-8" is second but stored as 2, "Unicode/LE" third but stored as 1. Reordering is
    // harmless, renumbering would change what saved settings mean.
    d.new_type = f.dropdown_list_add(0);
    (void)d.new_type->entry_add("ASCII", 0, nullptr, 0);
    (void)d.new_type->entry_add("UTF-8", 2, nullptr, 0);
    (void)d.new_type->entry_add("Unicode/LE", 1, nullptr, 0);
    (void)d.new_type->entry_add("Unicode/BE", 3, nullptr, 0);
    d.new_type->tips_set("New Document Type", "Determines the Document Type for newly created documents.", nullptr, 0);
    f.container_end();
    (void)f.text_add(FORM_NEW_ROW, "These settings are not specific to any one document, as plain text does not "
                                   "support advanced formatting.");
    // OK is the default button: Enter in any field confirms.
    d.ok = d.standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);

    (void)(w.font_overridden ? d.override_font : d.interface_font)->checked_set(true, 0);
    // Both lists are filled before a face is looked up; otherwise text_select would have no
    // entries to match.
    d.fixed_font->list_fill();
    d.variable_font->list_fill();
    // A face this system lacks is shown by its name, as the setting holds
    // it, so that OK keeps it rather than emptying it.
    if (w.font_fixed.length > 0 && !d.fixed_font->text_select(w.font_fixed.data))
        (void)d.fixed_font->text_set(w.font_fixed.data);
    if (w.font_variable.length > 0 && !d.variable_font->text_select(w.font_variable.data))
        (void)d.variable_font->text_set(w.font_variable.data);
    // A stored step that matches no entry shows as "Normal", and OK then saves that: 5 would
    // become 0.
    if (!d.font_size->value_select(w.font_size))
        (void)d.font_size->value_select(0);
    (void)d.line_spacing->text_set(folvane_decimal(w.line_spacing).c_str());
    (void)d.charset->value_select(w.charset);
    // An unknown type falls back to 2, "UTF-8".
    if (!d.new_type->value_select(w.new_type))
        (void)d.new_type->value_select(2);
}

// True only after OK. Until then no setting of the window is touched, so a cancelled dialog or one
// that can't be created leaves them as they were.
bool FolvaneWindow::preferences_command()
{
    FolvanePreferencesDialog d;
    preferences_dialog_build(*this, d);
    if (!d.create(this, "Preferences"))
        return false;
    // Placed, laid out and put on the screen before its loop runs.
    d.show();
    (void)prompt_window_loop(d);
    if (d.result != DIALOG_RESULT_OK)
        return false;
    font_overridden = d.override_font->is_checked() ? 1 : 0;
    // Both names are kept even when the interface font is chosen, so a later switch to the
    // override finds them again.
    font_fixed = String::from_cstr(folvane_text_of(d.fixed_font).c_str());
    font_variable = String::from_cstr(folvane_text_of(d.variable_font).c_str());
    // strtod gives 0 for an empty or unreadable text, which the range test then rejects. "1.5" is
    // taken; "" and "12" leave the old spacing in place without a message.
    const double spacing = std::strtod(folvane_text_of(d.line_spacing).c_str(), nullptr);
    if (spacing >= 0.5 && spacing <= 9.0)
        line_spacing = spacing;
    charset = d.charset->charset_get();
    // The types are numbered from 0, so a negative value can only mean that nothing is selected.
    if (d.new_type->list.selected_value_get() >= 0)
        new_type = d.new_type->list.selected_value_get();
    // Here the index is tested instead, because "Small" and "Tiny" have the negative values -1 and
    // -2 and would be mistaken for no selection.
    if (d.font_size->selected_index() >= 0)
        font_size = d.font_size->list.selected_value_get();
    // These calls take no arguments and work from the window, so they must follow all the
    // assignments above.
    line_spacing_apply();
    editbox_settings_apply();
    invalidate();
    // Sent last, once this window holds and has applied the new values itself.
    settings_broadcast();
    return true;
}

} // namespace kx
