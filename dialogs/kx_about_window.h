#pragma once
// AboutWindow: the shared frame of the About boxes. The caller fills the
// form with its own rows and one block of centred text (text_set), then
// runs it with about_buttons_run. The user may select part of the text and
// copy it with Ctrl+C.
//
// GUI thread only.

#include "controls/kx_text_control.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {

class AboutWindow : public DialogWindow {
public:
    AboutWindow();

    // The text row added by text_set (owned by the form); null until then.
    TextControl* text_control = nullptr;

    // Adds the centred, selectable text on a row of its own and keeps it.
    TextControl* text_set(const char* text);

    // Ctrl+C alone copies the text's selection; every other key is the
    // dialog's.
    bool key_hook(int32_t key, uint32_t modifiers) override;
};

} // namespace kx
