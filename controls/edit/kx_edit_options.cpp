// Editbox options: the storage switch between 8-bit and UTF-16, text set
// in the present storage, and the fixed-pitch font switch.

#include "controls/edit/kx_editbox.h"

#include "core/text/kx_codepage.h"

#include <algorithm>

namespace kx {

bool Editbox::unicode_toggle()
{
    // The whole-text setters empty the undo list; the switch is an edit of
    // its own instead, so it can be undone.
    String converted = wide() ? text_get_narrow() : text_get_wide();
    const int32_t keep = caret;
    change_begin(true);
    layout_text.char_size = wide() ? 1 : 2;
    layout_text.text_take(converted);
    caret_line_cache = -1;
    flags_set(CONTROL_CHANGED);
    if (anchor > length())
        anchor = length();
    change_end();
    refresh();
    caret = std::min(keep, length());
    caret_update(true);
    return true;
}

bool Editbox::text_set_in_form(const char* s)
{
    if (!wide())
        return text_set(s);
    String w;
    if (!multibyte_to_wide(s ? s : "", KX_ALL, w, code_page()))
        return false;
    const char16_t nul = 0;
    return text_set_w_n(w.data_w() ? w.data_w() : &nul, w.length / 2);
}

bool Editbox::text_set_in_form_w(const char16_t* s)
{
    if (wide())
        return text_set_w(s);
    String narrow;
    if (!wide_to_multibyte(s ? s : u"", KX_ALL, narrow, code_page(), "?", 0))
        return false;
    return text_set(narrow.data ? narrow.data : "");
}

void Editbox::clear_any()
{
    if (wide())
        clear_wide();
    else
        clear_narrow();
}

void Editbox::fixed_pitch_set(bool on)
{
    if (flag_test(CONTROL_FIXED_PITCH) == on)
        return;
    if (on)
        flags_set(CONTROL_FIXED_PITCH);
    else
        flags_clear(CONTROL_FIXED_PITCH);
    layout_text.layout_drop();
    refresh();
}

bool Editbox::fixed_pitch_toggle()
{
    // A password field keeps its fixed-pitch font.
    if (password())
        return false;
    fixed_pitch_set(!flag_test(CONTROL_FIXED_PITCH));
    return true;
}

} // namespace kx
