// The HTML editor's Speak and Insert Symbol.

#include "client/browser/html_text_tools.h"

#include "client/browser/html_tools.h"
#include "client/browser/html_view_control.h"
#include "controls/pages/kx_drawer.h"
#include "core/values/kx_var.h"
#include "html/kx_html_text.h"
#include "platform/text/pf_text_string.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"

#include <algorithm>

namespace ostrel {

namespace {

// Turns the editor's text into speech input and puts symbols picked from a character map into the
// document. Speech takes the selection, or the whole document converted to plain text, and passes
// it to the speech slot as a wide string. For symbols, symbol_insert_command runs an
// InsertSymbolWindow, copies its characters and face out, and gives them to symbol_insert, which
// edits the document within one undo unit. The window loads its font checkbox and list when
// created, saves them when destroyed, and redraws its grids from them after a change.
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\xA0'; }

// The no-break space counts as blank, so text made only of spaces and &nbsp; comes back empty. The
// second loop stops at a, which keeps b - a from going below zero.
std::u16string trimmed(const std::u16string& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

} // namespace

// ===== Speak =====

std::u16string speak_text_get(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    std::u16string text;
    // A selection is returned as it stands; the blank test further down applies to the converted
    // document only.
    if (h.selection_text_get_w(text) && !text.empty())
        return text;
    std::string html;
    if (!control.html_get(html) || html.empty())
        return std::u16string();
    kx::String source;
    source.set(html.data(), static_cast<int>(html.size()));
    kx::String wide;
    // The tree is written in Windows-1252, what lies above it as
    // character references.
    kx::html_to_text(source, wide, 1252, 1200, kx::HTML_TO_TEXT_NO_WRAP, 0);
    // The length counts bytes, two to a UTF-16 unit: under 2 there is no character, and a length
    // of 10 gives 5 units below.
    if (wide.length < 2 || !wide.data_w())
        return std::u16string();
    text.assign(wide.data_w(), static_cast<size_t>(wide.length / 2));
    // Nothing but blanks is no text to read.
    return trimmed(text).empty() ? std::u16string() : text;
}

void speak_command(RoveVavaControl& control)
{
    kx::WindowBase* owner = control.window_nearest();
    const auto speak = kx::dialog_slots().text_speak;
    // Tested before the text is fetched, so a command that cannot speak does not convert the whole
    // document first.
    if (!owner || control.speech_unavailable() || !speak)
        return;
    const std::u16string text = speak_text_get(control);
    if (text.empty())
        return;
    // The speech window takes the keys while it reads.
    (void)control.host().focus_restore(false, false);
    (void)kx::messages_pump_no_input();
    kx::String wide;
    wide.set_w(text.data(), static_cast<int>(text.size()));
    speak(owner, wide, true);
}

// ===== Insert Symbol =====

InsertSymbolWindow::InsertSymbolWindow()
{
    insert_mode = true;
    (void)font_used.text_set("Font:");
    font_used.tips_set("Font",
                       "If checked, the user may choose a particular font.  This affects which characters are in the "
                       "character map.  When inserting characters into an HTML document, they will use the font.",
                       nullptr, 0);
    font_list.wide_set(true);
    font_list.editable_set(false);
    // The fallback face: grid_font_apply shows it while none is chosen, and loading the settings
    // starts from it.
    map_face_ = kx::String::from_cstr(kx::unicode_charmap_face());
}

InsertSymbolWindow::~InsertSymbolWindow() = default;

std::string InsertSymbolWindow::chosen_face()
{
    if (!font_used.is_checked())
        return std::string();
    const kx::String t = font_list.text_get_wide();
    // The byte length is halved to UTF-16 units, and a null pointer is replaced by an empty
    // literal, since the string constructor must not be given null.
    std::u16string face(t.data_w() ? t.data_w() : u"", static_cast<size_t>(t.length > 0 ? t.length / 2 : 0));
    face = trimmed(face);
    return face.empty() ? std::string() : kx::pf_utf8_string(face);
}

void InsertSymbolWindow::grid_font_apply()
{
    font_list.enabled_set(font_used.is_checked());
    const std::string face = chosen_face();
    for (kx::UnicodeCharGridControl* g : {&grid, &favorites_grid}) {
        if (face.empty())
            g->font_face_set(map_face_.data);
        else
            g->font_face_set(face.c_str());
        // Font and metrics are refreshed after the new face is set, and the repaint is requested
        // last, so that it draws with the new values.
        g->font_update();
        g->metrics_compute();
        g->invalidate();
    }
}

void InsertSymbolWindow::font_settings_exchange(bool saving)
{
    // Without an ini path nothing is loaded or saved, and the two controls keep the state they
    // have.
    if (ini_path.empty())
        return;
    kx::IniSerializer ini;
    ini.file.set(ini_path.data(), static_cast<int>(ini_path.size()));
    ini.saving = saving ? 1 : 0;
    ini.path_enter("CharMapUnicode");
    // When loading, this starts as false and the face as the map's own; when saving, both take the
    // controls' state. The same two value calls then serve either direction, told apart by
    // ini.saving.
    kx::Var used(saving && font_used.is_checked());
    kx::Var face;
    if (saving) {
        const kx::String shown = font_list.text_get_wide();
        (void)face.set_wide_string_n(shown.data_w() ? shown.data_w() : u"", shown.length / 2);
    } else {
        // The map's own face until one is chosen.
        const std::u16string initial = kx::pf_utf16_string(map_face_.data ? map_face_.data : "");
        (void)face.set_wide_string_n(initial.data(), static_cast<int>(initial.size()));
    }
    (void)ini.value("FontUsed", used);
    (void)ini.value_utf16("Font", face);
    if (!saving) {
        font_used.checked_set(used.as_bool(), 0);
        const kx::String f = face.to_string_w();
        (void)font_list.text_set_w(f.data_w() ? f.data_w() : u"");
    }
}

void InsertSymbolWindow::on_create()
{
    UnicodeCharMapWindow::on_create();
    // The font's two controls go on the Options page, the last one.
    const int options = drawer.folder_count_get() - 1;
    drawer.folder_control_add(options, &font_used, kx::LAYOUT_NEW_ROW | kx::LAYOUT_FIXED_WIDTH);
    drawer.folder_control_add(options, &font_list, 0);
    // Loading comes before grid_font_apply, which reads the checkbox and the list to pick the
    // face.
    font_settings_exchange(false);
    grid_font_apply();
}

void InsertSymbolWindow::on_destroy()
{
    // Saved before the base class's teardown, while the two controls still hold the user's choice.
    font_settings_exchange(true);
    UnicodeCharMapWindow::on_destroy();
}

void InsertSymbolWindow::checkbox_changed(kx::Control* c, bool checked)
{
    UnicodeCharMapWindow::checkbox_changed(c, checked);
    if (c == &font_used)
        grid_font_apply();
}

void InsertSymbolWindow::control_change_after(kx::Control* c)
{
    UnicodeCharMapWindow::control_change_after(c);
    if (c == &font_list)
        grid_font_apply();
}

void InsertSymbolWindow::combobox_changed(kx::ComboboxControl* box, int32_t)
{
    // grid_font_apply works everything out from the controls, so running it again for the same
    // change gives the same result.
    if (box == &font_list)
        grid_font_apply();
}

int32_t symbol_insert(BrowserHost& host, const std::u16string& text, const std::string& face)
{
    if (text.empty())
        return BH_E_INVALIDARG;
    // One unit spans the deletion, the insertion and the font change, so a single undo takes back
    // all three. No return stands between begin and end, which keeps the unit from staying open
    // after a failure.
    host.undo_unit_begin("insert symbol");
    (void)host.selection_delete_command();
    int32_t hr = host.text_insert_w(text);
    if (hr >= 0 && !face.empty()) {
        // The last character inserted takes the face; the caret after it.
        const int32_t end = host.caret();
        // If "abc" leaves the caret at 8, the range 7 to 8 is selected and only "c" gets the face.
        // If the range cannot be selected, hr keeps the insertion's result.
        if (end > 0 && text_range_select(host, end - 1, end))
            hr = host.font_name_set(face);
        (void)host.selection_collapse(false);
        (void)host.selection_scroll_into_view();
    }
    host.undo_unit_end();
    return hr;
}

void symbol_insert_command(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    std::u16string text;
    std::string face;
    {
        // The inner block destroys the window before the document is edited, so the characters and
        // the face are copied out of it first.
        InsertSymbolWindow w;
        // Only Insert hands characters over; Exit and closing leave none.
        (void)w.run(control.window_nearest(), h.char_after_caret());
        if (w.inserted.empty())
            return;
        text = w.inserted;
        face = w.chosen_face();
    }
    (void)symbol_insert(h, text, face);
    (void)h.focus_restore(true, true);
}

} // namespace ostrel
