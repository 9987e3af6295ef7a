#pragma once
// The text editor's Preferences dialog: the settings that apply to every
// document (font, relative size, line spacing, character set, type of new
// documents).

#include "dialogs/kx_dialog_window.h"

namespace kx {

class CharsetComboboxControl;
class ComboboxControl;
class Editbox;
class FolvaneWindow;
class FontComboboxControl;
class RadioControl;

class FolvanePreferencesDialog : public DialogWindow {
public:
    RadioControl* interface_font = nullptr;
    RadioControl* override_font = nullptr;
    FontComboboxControl* fixed_font = nullptr;
    FontComboboxControl* variable_font = nullptr;
    ComboboxControl* font_size = nullptr;
    Editbox* line_spacing = nullptr;
    CharsetComboboxControl* charset = nullptr;
    ComboboxControl* new_type = nullptr;
    ButtonControl* ok = nullptr;
};

// Builds the dialog's controls in their order (not yet shown).
void preferences_dialog_build(FolvaneWindow& window, FolvanePreferencesDialog& dialog);

} // namespace kx
