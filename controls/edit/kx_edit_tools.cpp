// The editbox's tools that open a tool window and put its result into the
// text (the calculator, the calendar and the character maps), and the two
// that hand the text to the outside (speech and the web address).
//
// The windows belong to the dialog kit and are reached through the dialog
// slots; while one is not installed its tool does nothing and its key
// passes on. Each window runs modally during the call, and may outlive
// the editbox it was opened for: the editbox is looked up again before a
// result goes in.
//
// A password never leaves its field: it is neither spoken nor opened as
// an address, and the character map does not start on one of its
// characters.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_edit_links.h"
#include "controls/edit/kx_edit_units.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_base.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// The window's requested rectangle: the editbox's tip rectangle with the
// shadow, so that the window opens next to the editbox.
Rect tool_rect(Editbox& box)
{
    Rect r;
    box.tip_rect_with_shadow_get(r);
    return r;
}

// A calculator's value as the editbox writes it: six decimals at most,
// trailing zeros and point removed, and never "-0" (a tiny negative
// rounds to it). Empty for a value that is no number.
std::string calculator_value_text(double v)
{
    if (!std::isfinite(v))
        return std::string();
    const String s = String::from_double(v);
    std::string t(s.data ? s.data : "", size_t(s.length));
    if (t == "-0")
        t = "0";
    return t;
}

// The code point at pos of UTF-16 units: a surrogate pair read whole.
int32_t code_point_at(const Editbox& box, int32_t pos)
{
    const int32_t u = box.unit_at(pos);
    if (box.wide() && edit_units::is_high(u) && edit_units::is_low(box.unit_at(pos + 1)))
        return 0x10000 + ((u - 0xD800) << 10) + (box.unit_at(pos + 1) - 0xDC00);
    return u;
}

// The character map's target while it runs: the editbox, looked up again
// for every insertion.
struct MapTarget {
    ControlRef ref;
    Editbox* box = nullptr;
};

bool map_insert(void* target, const char16_t* text, int32_t n)
{
    MapTarget* t = static_cast<MapTarget*>(target);
    return t && t->ref.alive() && t->box->map_characters_insert(text, n);
}

bool map_insert_narrow(void* target, const char* text, int32_t n)
{
    MapTarget* t = static_cast<MapTarget*>(target);
    return t && t->ref.alive() && t->box->map_characters_insert_narrow(text, n);
}

} // namespace

bool Editbox::calculator_open()
{
    if (!is_visible_enabled() || (options2 & EDIT2_NO_CALCULATOR))
        return false;
    const DialogSlots& slots = dialog_slots();
    if (!slots.calculator)
        return false;
    CalculatorRequest request;
    WindowBase* w = parent_get();
    request.owner = w ? w->modal_topmost_get() : nullptr;
    request.rect = tool_rect(*this);
    request.can_return = !(options & EDIT_READ_ONLY) && !flag_test(CONTROL_DISABLED);
    request.value = number_at_selection();
    const ControlRef self(this);
    double result = 0.0;
    const bool accepted = slots.calculator(request, result);
    if (!self.alive())
        return true;
    const std::string text = calculator_value_text(result);
    // A calculator that was told it may not hand a result back, or that
    // hands back no number, changes nothing.
    if (!accepted || !request.can_return || text.empty() || (options & EDIT_READ_ONLY) ||
        flag_test(CONTROL_DISABLED))
        return true;
    if (multiline()) {
        text_insert(text.data(), int32_t(text.size()), 0, EDIT_SELECT_NONE);
    } else {
        // The whole text replaced as one undoable step, in the storage the
        // editbox has (a number is plain ASCII in either).
        change_begin(true);
        Vector<EditboxUndo> kept = std::move(undo_list);
        const int32_t index = undo_index;
        text_set_in_form(text.c_str());
        undo_list = std::move(kept);
        undo_index = index;
        selection_clear();
        change_end();
    }
    if (self.alive())
        focus_set(true);
    return true;
}

bool Editbox::calendar_insert_date()
{
    if (!is_visible_enabled())
        return false;
    const DialogSlots& slots = dialog_slots();
    if (!slots.calendar)
        return false;
    // The date in the selection, else in the whole text, read in 8-bit
    // form.
    String source = has_selection() ? selection_text_get() : layout_text.text;
    if (wide()) {
        String narrow;
        wide_string_to_multibyte(source, narrow, code_page(), "?", 0);
        source = narrow;
    }
    CalendarRequest request;
    request.owner = parent_get();
    request.rect = tool_rect(*this);
    request.read_only = (options & EDIT_READ_ONLY) != 0;
    (void)request.date.parse(source.data ? source.data : "");
    if (request.date.is_invalid())
        request.date.set_today();
    const ControlRef self(this);
    String chosen;
    const bool picked = slots.calendar(request, chosen);
    if (!self.alive() || !picked || request.read_only || (options & EDIT_READ_ONLY) || flag_test(CONTROL_DISABLED))
        return true;
    if (chosen.length >= 2)
        text_insert(chosen.data_w(), chosen.length / 2, INSERT_WIDE, EDIT_SELECT_NONE);
    return true;
}

bool Editbox::character_map_open()
{
    if (!is_visible_enabled())
        return false;
    const DialogSlots& slots = dialog_slots();
    if (!slots.character_map)
        return false;
    int32_t start = 0;
    if (!password()) {
        start = selected_char_get();
        // A selected surrogate pair is one character too.
        if (start < 0 && has_ordinary_selection() && std::abs(anchor - caret) == 2 &&
            edit_units::is_high(unit_at(selection_start())))
            start = code_point_at(*this, selection_start());
        if (start < 0)
            start = code_point_at(*this, caret);
    }
    MapTarget target{ControlRef(this), this};
    CharMapRequest request;
    request.owner = parent_get();
    request.rect = tool_rect(*this);
    request.target = &target;
    if (wide()) {
        request.unicode = true;
        request.start = start;
        request.face = font_get().face;
        // A read-only editbox refuses at the insertion.
        request.insert = map_insert;
    } else {
        request.flags = 32;
        request.start = start & 0xFF;
        request.charset = charset_get();
        if (!(options & EDIT_READ_ONLY) && !flag_test(CONTROL_DISABLED))
            request.insert_narrow = map_insert_narrow;
    }
    slots.character_map(request);
    return true;
}

bool Editbox::map_characters_insert(const char16_t* text, int32_t n)
{
    if ((options & EDIT_READ_ONLY) || flag_test(CONTROL_DISABLED) || !text || n <= 0)
        return false;
    return text_insert(text, n, INSERT_WIDE, EDIT_SELECT_NONE);
}

bool Editbox::map_characters_insert_narrow(const char* text, int32_t n)
{
    if ((options & EDIT_READ_ONLY) || flag_test(CONTROL_DISABLED) || !text || n <= 0)
        return false;
    return text_insert(text, n, 0, EDIT_SELECT_NONE);
}

bool Editbox::speak_text()
{
    WindowBase* w = parent_get();
    if (!w || text_is_empty() || (options2 & EDIT2_NO_SPEAK) || password())
        return false;
    const DialogSlots& slots = dialog_slots();
    if (!slots.text_speak)
        return false;
    String text;
    if (has_selection()) {
        text = selection_text_get();
    } else if (caret >= length() || caret < 0) {
        text = layout_text.text;
    } else {
        const std::u16string u = units_get();
        text = edit_units::to_string(u.substr(size_t(caret)), wide());
    }
    slots.text_speak(w, text, wide());
    return true;
}

bool Editbox::website_open()
{
    // A password is never sent out as an address.
    if (password() || text_is_empty())
        return false;
    String utf8;
    wide_string_to_multibyte(text_get_wide(), utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    std::string address(utf8.data ? utf8.data : "", size_t(utf8.length));
    const char* const schemes[] = {"http://", "https://", "ftp://", "mailto:", "file:///"};
    bool has_scheme = false;
    for (const char* scheme : schemes) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (address.size() < n)
            continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == scheme[i];
        }
        if (same) {
            has_scheme = true;
            break;
        }
    }
    if (!has_scheme)
        address.insert(0, "http://");
    return edit_link_open_checked(address);
}

} // namespace kx
