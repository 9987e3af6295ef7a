// Editbox options: the storage switch between 8-bit and UTF-16, the text
// setters (in the present storage, by a byte-order mark, undoable, with a
// reset), the setters that shape the editbox (numeric range, sign, ruled
// lines, tab distances, fixed pitch, word wrap), the "Editbox options"
// submenu, and the two switches kept with the control's settings.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"

#include "controls/edit/kx_edit_units.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>
#include <string>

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
    if (!is_visible())
        return;
    // The font changes size: the tab distances follow its kind and the
    // window lays its controls out again.
    tab_distances_apply();
    font_update();
    if (WindowBase* w = parent_get(); w && WindowBase::is_valid(w)) {
        w->controls_layout_invalidate();
        w->relayout_mark();
    }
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

// ===== Setters =====

void Editbox::incdec_set(double lo, double hi)
{
    range_set(lo, hi);
    spin_buttons_add();
}

bool Editbox::format_sign_set(uint8_t c)
{
    if (!masked())
        return false;
    const uint8_t old = format.sign_char;
    format.sign_char = c;
    const int32_t at = format.sign_index;
    if (at >= 0 && at < format.count()) {
        format.elements.at(at)->character = c;
        // A negative value shows the new sign at once.
        if (!wide() && at < length() && uint8_t(layout_text.text.data[at]) == old && old != 0)
            layout_text.text.data[at] = char(c);
        layout_text.layout_drop();
    }
    refresh();
    return true;
}

void Editbox::ruled_lines_set(bool on)
{
    if (((options2 & EDIT2_RULED_LINES) != 0) == on)
        return;
    if (on)
        options2 |= EDIT2_RULED_LINES;
    else
        options2 &= ~EDIT2_RULED_LINES;
    invalidate();
}

namespace {

void tab_width_apply(Editbox& e, int32_t mode, double value)
{
    e.layout_text.tab_set(mode, value);
    e.tab_distances_set = 1;
    if (!e.is_visible())
        return;
    e.caret_update(false);
    e.refresh();
}

} // namespace

void Editbox::tab_width_chars_set(int32_t n) { tab_width_apply(*this, TAB_AVERAGE_CHARACTERS, n); }
void Editbox::tab_width_pixels_set(int32_t n) { tab_width_apply(*this, TAB_PIXELS, n); }
void Editbox::tab_width_inches_set(double x) { tab_width_apply(*this, TAB_INCHES, x); }

void Editbox::tab_distances_apply()
{
    // Distances a window gave keep standing when the framework's settings
    // are applied again (shown again, font kind or settings changed).
    if (tab_distances_set)
        return;
    if (flag_test(CONTROL_FIXED_PITCH)) {
        const int32_t n = setting_get_int(SETTING_ID_TAB_DISTANCE_FIXED);
        if (n > 0)
            layout_text.tab_set(TAB_AVERAGE_CHARACTERS, n);
    } else {
        const double x = setting_get_double(SETTING_ID_TAB_DISTANCE_VARIABLE);
        if (x > 0)
            layout_text.tab_set(TAB_INCHES, x);
    }
}

bool Editbox::word_wrap_toggle()
{
    const bool was = layout_text.wrap != 0;
    word_wrap_set(!was);
    return (layout_text.wrap != 0) != was;
}

// ===== Text setters =====

namespace {

bool starts_with(const String& s, const char* mark, int n)
{
    return s.length >= n && std::memcmp(s.data, mark, size_t(n)) == 0;
}

// The UTF-16 text a String carries after its byte-order mark; false when
// it has none (the String is then 8-bit text).
bool units_by_mark(const String& s, std::u16string& out)
{
    out.clear();
    if (starts_with(s, "\xFF\xFE", 2) || starts_with(s, "\xFE\xFF", 2)) {
        const bool swap = uint8_t(s.data[0]) == 0xFE;
        // An odd last byte is no unit.
        for (int i = 2; i + 1 < s.length; i += 2) {
            const uint8_t a = uint8_t(s.data[i]);
            const uint8_t b = uint8_t(s.data[i + 1]);
            out.push_back(swap ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
        }
        return true;
    }
    if (starts_with(s, "\xEF\xBB\xBF", 3)) {
        String w;
        if (s.length > 3 && !multibyte_to_wide(s.data + 3, s.length - 3, w, CP_UTF8_CODEPAGE))
            return true;
        if (w.length > 0)
            out.assign(w.data_w(), size_t(w.length / 2));
        return true;
    }
    return false;
}

} // namespace

bool Editbox::text_set_from_string(const String& s)
{
    std::u16string u;
    if (units_by_mark(s, u))
        return text_set_w_n(u.data(), int32_t(u.size()));
    return text_assign(s);
}

bool Editbox::text_equals_string(const String& s)
{
    std::u16string u;
    if (units_by_mark(s, u))
        return wide() && units_get() == u;
    if (wide())
        return false;
    const String& t = layout_text.text;
    return t.length == s.length && (s.length == 0 || std::memcmp(t.data, s.data, size_t(s.length)) == 0);
}

bool Editbox::text_set_reset_narrow(const char* s)
{
    const bool r = text_set(s);
    edit_state_reset();
    return r;
}

bool Editbox::text_set_reset(const char16_t* s)
{
    const bool r = text_set_w(s);
    edit_state_reset();
    return r;
}

bool Editbox::text_set_undoable(const char* s, bool reset_selection)
{
    change_begin(true);
    // The whole-text setter empties the undo list; the step just recorded
    // stays, so the new text can be undone.
    Vector<EditboxUndo> kept = std::move(undo_list);
    const int32_t index = undo_index;
    const bool r = text_set(s);
    undo_list = std::move(kept);
    undo_index = index;
    if (reset_selection)
        selection_clear();
    change_end();
    return r;
}

bool Editbox::text_set_undoable_w(const char16_t* s, bool reset_selection)
{
    change_begin(true);
    Vector<EditboxUndo> kept = std::move(undo_list);
    const int32_t index = undo_index;
    const bool r = text_set_w(s ? s : u"");
    undo_list = std::move(kept);
    undo_index = index;
    if (reset_selection)
        selection_clear();
    change_end();
    return r;
}

bool Editbox::selection_replace(const char* s)
{
    if (masked() || !has_ordinary_selection())
        return false;
    const char* t = s ? s : "";
    return text_insert(t, int32_t(std::strlen(t)), 0, EDIT_SELECT_NONE);
}

bool Editbox::selection_replace_w(const char16_t* s)
{
    if (masked() || !has_ordinary_selection())
        return false;
    const char16_t* t = s ? s : u"";
    int32_t n = 0;
    while (t[n])
        ++n;
    return text_insert(t, n, INSERT_WIDE, EDIT_SELECT_NONE);
}

// ===== Options submenu =====

void Editbox::options_menu_add(Menu& menu)
{
    options_menu_before(menu);
    const auto check = [](bool on) { return MENU_CHECKABLE | (on ? MENU_CHECKED : 0u); };
    // A password field keeps its fixed-pitch font.
    if (!(options & EDIT_NO_FIXED_PITCH_OPTION))
        menu.option_add("Fixed pitch", 11346, nullptr, check(flag_test(CONTROL_FIXED_PITCH)));
    if (!(options & (EDIT_READ_ONLY | EDIT_ALWAYS_OVERWRITE)))
        menu.option_add("Insert mode\tInsert", 11343, nullptr, check(insert_mode_get()));
    if (multiline() && (options & EDIT_WORD_WRAP_OFFERED))
        menu.option_add("Word wrap", 11227, nullptr, check(layout_text.wrap != 0));
    if ((options2 & EDIT2_UNICODE_OFFERED) && !(options2 & EDIT2_UNICODE_NOT_OFFERED))
        menu.option_add("Unicode", 11447, nullptr, check(wide()));
    options_menu_after(menu);
}

// ===== Settings =====

bool Editbox::options_exchange(Serializer& s)
{
    if (settings_key_get().length == 0)
        return Control::options_exchange(s);
    const std::string key(control_cstr(settings_key_get()));
    if (options & EDIT_WORD_WRAP_STORED) {
        bool on = layout_text.wrap != 0;
        if (s.exchange_bool((key + "WordBreak").c_str(), on) && !s.saving)
            word_wrap_set(on);
    }
    if (!(options & EDIT_FIXED_PITCH_NOT_STORED)) {
        bool on = flag_test(CONTROL_FIXED_PITCH);
        if (s.exchange_bool((key + "FixedPitch").c_str(), on) && !s.saving)
            fixed_pitch_set(on);
    }
    return Control::options_exchange(s);
}

bool Editbox::value_exchange(Serializer& s)
{
    const bool r = Control::value_exchange(s);
    if (!s.saving)
        edit_state_reset();
    return r;
}

} // namespace kx
