#pragma once
// The dialog kit's prompts and windows behind the picker controls' slots
// (controls/pickers/kx_picker_slots.h): the matching-files chooser, the
// file-delete question, the folder opener and the "Choose Directory"
// window. The image preview window is not among them yet: until it is, the
// slot's default shows a picture in the desktop's viewer.
//
// GUI thread only.

#include "core/string/kx_string.h"

namespace kx {

class WindowBase;

// The "Choose Directory" window over parent with the caption (8-bit),
// starting at folder (an 8-bit path, in and out): true with the choice.
bool folder_choice_window_choose(WindowBase* parent, const String& caption, String& folder);

void picker_windows_install();
void picker_windows_uninstall();

} // namespace kx
