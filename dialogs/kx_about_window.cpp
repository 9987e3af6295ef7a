// The frame of the About boxes.

#include "dialogs/kx_about_window.h"

#include "window/kx_window_input.h"

namespace kx {

namespace {

// The skin element of the About text.
constexpr uint32_t k_about_text_element = 58;

} // namespace

AboutWindow::AboutWindow()
{
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    size_request_set(93.6, 19);
}

TextControl* AboutWindow::text_set(const char* text)
{
    TextControl* t = form.text_add(FORM_NEW_ROW, text ? text : "");
    t->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    t->skin_pair_set(0, t->skin_indexes()[0], k_about_text_element);
    // Every text control refuses a selection; this one is there to be copied from.
    t->options &= ~EDIT_NOT_SELECTABLE;
    text_control = t;
    return t;
}

bool AboutWindow::key_hook(int32_t key, uint32_t modifiers)
{
    if (key == 'C' && (modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT)) == KEY_MOD_CTRL && text_control &&
        text_control->has_selection()) {
        (void)text_control->clipboard_copy(COPY_ONLY_SELECTION);
        return true;
    }
    return DialogWindow::key_hook(key, modifiers);
}

} // namespace kx
