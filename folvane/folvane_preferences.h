#pragma once
// The text editor's Preferences dialog: the settings that apply to every
// document (font, relative size, line spacing, character set, type of new
// documents).

#include "dialogs/kx_dialog_window.h"

namespace kx {

class CharsetComboboxControl;
class CodePageComboboxControl;
class FileEditControl;
class TextControl;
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

// Open Nonstandard Document: the file's path and the code page to read it
// in.
class FolvaneNonstandardDialog : public DialogWindow {
public:
    Editbox* path = nullptr;
    CodePageComboboxControl* encoding = nullptr;
    ButtonControl* ok = nullptr;
};
// Builds it for the path (8-bit), the code page preselected (-1: none).
void nonstandard_dialog_build(FolvaneNonstandardDialog& dialog, const String& path, int preselected);

// File Information: the file's path, times, size and the document's type.
class FolvaneInformationDialog : public DialogWindow {
public:
    FileEditControl* path = nullptr;
    TextControl* modified = nullptr;
    TextControl* created = nullptr;
    TextControl* size = nullptr;
    TextControl* type = nullptr;
};

} // namespace kx
