// The forms of ComboboxControl: the remembering combobox, the glyph list,
// the character-set and code-page lists and the TLS mode list; and the
// factory's registration of codes 6 and 23.

#include "controls/combo/kx_combobox.h"

#include "controls/kx_button.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "net/kx_tls.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"

#include <algorithm>

namespace kx {

namespace {

// An empty text counts as blank too, because all_of is true for an empty range.
bool blank_only(const std::u16string& t)
{
    return std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

// A history entry's text for comparisons: its UTF-16 text when it has one.
std::u16string entry_key(const ListboxEntry& e) { return e.is_wide() ? e.text_wide : list_text_wide(e.text); }

} // namespace

// ===== Remembering combobox =====

HistoryComboboxControl::HistoryComboboxControl()
{
    // Texts compare without case: the list's case flag stays clear.
    list.list_flags &= ~LIST_TEXT_CASE;
    list.list_flags |= LIST_DELETING | LIST_DELETE_ALL_MENU | LIST_VALUE_KEEPS;
    // No empty or blank texts.
    list.text_rule = 0;
    // Must agree with history_sorted, which starts at 1: text_remember picks its way of adding
    // from that field, not from the list's own state.
    list.sorted_set(true);
    combo_flags |= COMBO_CLEAR_LIST_MENU;
    auto_complete = 1;
}

// A capped history is kept in order of use. With sorting off, text_remember puts each text at the
// front, so the entries history_trim cuts from the end are the ones unused longest. sort_fixed
// then hides the "Sort list" option and keeps value_exchange from storing or loading the order.
// Nothing is cut here; the new limit takes effect at the next history_trim.
void HistoryComboboxControl::history_limits_set(int32_t text_limit, int32_t max_entries)
{
    limit_set(text_limit);
    history_max = max_entries;
    history_sorted = 0;
    sort_fixed = 1;
    list.sorted_set(false);
}

// Gives the choice of order back but does not turn sorting on again; the text limit set through
// limit_set also stays.
void HistoryComboboxControl::history_limits_reset()
{
    history_max = 0x7FFFFFFF;
    sort_fixed = 0;
}

void HistoryComboboxControl::history_trim()
{
    // A negative limit acts as 0 and empties the list.
    const int keep = std::max(0, history_max);
    if (list.count() <= keep)
        return;
    // With a limit of 3 and five entries, index 4 goes, then index 3. The loop ends only if each
    // call really removes an entry, hence the flag that rules out a veto.
    while (list.count() > keep)
        list.entry_delete(list.count() - 1, LIST_DELETE_NO_VETO | LIST_DELETE_NO_RESELECT);
    drop_button_update();
}

void HistoryComboboxControl::text_remember()
{
    // A multiline text is not remembered, as the history is stored one text a line.
    if (remember_off || multiline())
        return;
    const uint32_t trim = trim_texts ? (LIST_ADD_TRIM_LEFT | LIST_ADD_TRIM_RIGHT) : 0;
    // A sorted list has no front to move a text to, so the order-of-use handling below is skipped.
    if (history_sorted) {
        text_entry_add(trim | LIST_ADD_NEW_TEXT);
        return;
    }
    std::u16string t = field_wide();
    if (t.empty() || blank_only(t))
        return;
    // Only spaces and tabs are cut; line ends at either side stay. The blank_only test above
    // guarantees that some other character remains, so the text cannot become empty here.
    if (trim_texts) {
        const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
        while (!t.empty() && blank(t.back()))
            t.pop_back();
        size_t lead = 0;
        while (lead < t.size() && blank(t[lead]))
            ++lead;
        t.erase(0, lead);
    }
    // An equal text (any case) moves to the front with its own spelling.
    for (int i = 0; i < list.count(); ++i) {
        // entry_key brings 8-bit and UTF-16 entries to the same form, so a text is found again
        // whichever way it was added.
        if (list_compare_wide(entry_key(list.entries[size_t(i)]), t) == 0) {
            list.entry_move_to_front(i);
            return;
        }
    }
    // The new entry follows the field's storage: t is UTF-16 in both cases and is converted back
    // for an 8-bit field.
    if (wide()) {
        entry_add_wide(t.c_str(), 0, nullptr, LIST_ADD_FRONT);
    } else {
        entry_add(list_text_narrow(t).c_str(), 0, nullptr, LIST_ADD_FRONT);
    }
}

bool HistoryComboboxControl::history_exchange(Serializer& s, const char* key)
{
    // Reports success without touching the settings, so a history stored earlier stays as it is.
    if (remember_off || multiline())
        return true;
    if (s.saving) {
        // The field's text goes in before the cut. The other order could save one entry more than
        // history_max allows.
        text_remember();
        history_trim();
    }
    // The list's own key, mode and encoding are only borrowed for this exchange. They are put back
    // below whatever the result, so that later exchanges of the list work with its own settings.
    const String saved_key = list.settings_key_get();
    const int32_t saved_mode = list.value_mode;
    const int32_t saved_encoding = list.value_encoding;
    // The texts one a line, UTF-16, so that any text comes back as it was.
    list.value_mode = 4;
    list.value_encoding = 2;
    list.settings_key_set(key);
    const bool r = list.value_exchange(s);
    list.settings_key_set(control_cstr(saved_key));
    list.value_mode = saved_mode;
    list.value_encoding = saved_encoding;
    if (!s.saving) {
        if (!keep_duplicates) {
            // The first of equal texts stays. After a deletion the next entry slides into position
            // i, so i advances only when nothing was deleted. Unlike text_remember, this
            // comparison heeds case: a, b, a, A becomes a, b, A.
            for (int i = 1; i < list.count();) {
                bool repeated = false;
                const std::u16string k = entry_key(list.entries[size_t(i)]);
                for (int j = 0; j < i && !repeated; ++j)
                    repeated = entry_key(list.entries[size_t(j)]) == k;
                if (repeated)
                    list.entry_delete(i, LIST_DELETE_NO_VETO | LIST_DELETE_NO_RESELECT);
                else
                    ++i;
            }
        }
        drop_button_update();
    }
    return r;
}

// Asking for the text also changes the history: the field's current text is remembered and the
// list cut first. While remembering is off the result is empty.
void HistoryComboboxControl::history_text_get(String& out)
{
    out.clear();
    if (remember_off)
        return;
    text_remember();
    history_trim();
    std::u16string all;
    for (const ListboxEntry& e : list.entries) {
        all += entry_key(e);
        all += u"\r\n";
    }
    out.set_w(all.data(), int(all.size()));
}

void HistoryComboboxControl::history_menu_add(Menu& menu)
{
    if (list_is_open())
        return;
    menu.separator_add();
    // The menu gets the addresses of the option bytes themselves, and menu_command reads them
    // afterwards to act on the new state.
    if (offer_remember_off)
        menu.check_option_add("Don't remember", COMBO_COMMAND_DONT_REMEMBER, &remember_off, 0);
    if (!sort_fixed)
        menu.check_option_add("Sort list", COMBO_COMMAND_SORT_LIST, &history_sorted, 0);
}

// Expects the option byte to hold its new state already. Switching remembering off deletes the
// whole list at once; switching it on again brings nothing back.
bool HistoryComboboxControl::menu_command(int id)
{
    switch (id) {
    case COMBO_COMMAND_DONT_REMEMBER:
        if (remember_off) {
            list.delete_all();
            drop_button_update();
        }
        return true;
    case COMBO_COMMAND_SORT_LIST:
        list.sorted_set(history_sorted != 0);
        return true;
    default:
        return ComboboxControl::menu_command(id);
    }
}

// A settings key "Find" gives the names FindDisabled, FindSorted and FindList. The two options
// come first because history_exchange depends on remember_off, and a loaded order must be set
// before the entries arrive. Without a key nothing is exchanged, not even the base control's
// value.
bool HistoryComboboxControl::value_exchange(Serializer& s)
{
    if (settings_key_get().length == 0)
        return false;
    const std::string key(control_cstr(settings_key_get()), size_t(settings_key_get().length));
    if (store_remember_off) {
        bool off = remember_off != 0;
        s.exchange_bool((key + "Disabled").c_str(), off);
        remember_off = off ? 1 : 0;
    }
    if (!sort_fixed) {
        bool sorted = history_sorted != 0;
        s.exchange_bool((key + "Sorted").c_str(), sorted);
        history_sorted = sorted ? 1 : 0;
    }
    // sort_fixed wins over history_sorted, so a history set up by history_limits_set stays in
    // order of use.
    if (!s.saving)
        list.sorted_set(history_sorted && !sort_fixed);
    history_exchange(s, (key + "List").c_str());
    // Only the base control's result is returned; that of the history exchange is dropped.
    return ComboboxControl::value_exchange(s);
}

// ===== Glyph list =====

GlyphComboboxControl::GlyphComboboxControl()
{
    options |= EDIT_PASSWORD_LOW_FIRST;
    type = CONTROL_TYPE_GLYPH_COMBOBOX;
    // Must come before the entries are added: their texts are empty, which rule 0 would not
    // accept.
    list.text_rule = 2;
    for (int32_t g = 0; g < GLYPH_COUNT; ++g) {
        // Value and glyph are the same number, so the selected value can be used directly as the
        // glyph's number.
        if (ListboxEntry* e = list.entry_add("", g, nullptr, 0))
            e->glyph = uint32_t(g);
    }
    editable_set(false);
    drop_button_update();
}

// Gives the number whatever the storage mode is.
void GlyphComboboxControl::value_get(Var& out) { out.set_int(list.selected_value_get()); }

bool GlyphComboboxControl::value_set(const Var& v)
{
    // A number no glyph has leaves the choice as it was.
    value_select(v.as_int());
    // True even when no glyph matched; a caller who needs to know must compare glyph_get.
    return true;
}

// ===== Character-set list =====

CharsetComboboxControl::CharsetComboboxControl()
{
    editable_set(false);
    charsets_add();
    list.sorted_set(true);
    // Chosen by value and not by index, since sorting has just moved the entries.
    value_select(1);
    default_value_set(Var(1));
}

ButtonControl* CharsetComboboxControl::charmap_button_add()
{
    // The character map comes with the dialog kit; until then the button
    // stays disabled, whatever the text.
    const bool available = combobox_charmap_available();
    ButtonControl* b = feature_button_add("", COMBO_COMMAND_CHARMAP, "Display the characters in this character set.",
                                          FEATURE_NO_MARGINS | (available ? FEATURE_NEEDS_TEXT : 0), nullptr,
                                          nullptr);
    if (!available)
        b->enabled_set(false);
    return b;
}

int32_t CharsetComboboxControl::charset_get() const
{
    return list.valid_index(list.selected) ? list.selected_value_get() : 1;
}

// The character map of the selected set, through the dialog kit's table:
// its face row shown, the set giving the code page.
bool CharsetComboboxControl::charmap_show()
{
    const DialogSlots& slots = dialog_slots();
    if (!slots.character_map)
        return false;
    CharMapRequest request;
    // The map belongs to the combobox's parent, not to the combobox.
    request.owner = parent_get();
    request.flags = 0x22;
    request.charset = charset_get();
    request.start = -1;
    slots.character_map(request);
    return true;
}

bool CharsetComboboxControl::menu_command(int id)
{
    if (id == COMBO_COMMAND_CHARMAP) {
        charmap_show();
        // The command counts as handled even when no map could be opened, so it does not go on to
        // the base class.
        return true;
    }
    return ComboboxControl::menu_command(id);
}

// ===== Code-page list =====

CodePageComboboxControl::CodePageComboboxControl()
{
    construct_list();
    storage_set(COMBO_STORE_ID);
    const bool available = combobox_charmap_available();
    ButtonControl* b = feature_button_add("", COMBO_COMMAND_CHARMAP, "View the characters in the selected Code Page.",
                                          available ? FEATURE_NEEDS_TEXT : 0, nullptr, nullptr);
    b->tips_set("Preview", "View the characters in the selected Code Page.", "", 0);
    if (!available)
        b->enabled_set(false);
}

int32_t CodePageComboboxControl::code_page_selected() const
{
    return list.valid_index(list.selected) ? list.selected_value_get() : -1;
}

// These encodings cover Unicode as a whole, so no table of a single code page could show their
// characters.
bool CodePageComboboxControl::unicode_preview(int32_t code_page)
{
    return code_page == CP_UTF7_CODEPAGE || code_page == CP_UTF8_CODEPAGE || code_page == CP_UTF16LE ||
           code_page == CP_UTF16BE;
}

// As charmap_show, for the selected code page (the Unicode map for
// unicode_preview's code pages).
bool CodePageComboboxControl::preview()
{
    const DialogSlots& slots = dialog_slots();
    const int32_t code_page = code_page_selected();
    // code_page_selected gives -1 without a selection, so this also covers an empty list.
    if (!slots.character_map || code_page < 0)
        return false;
    CharMapRequest request;
    request.owner = parent_get();
    request.start = -1;
    // The request carries either the unicode mark or a code page, not both: UTF-8 sets only the
    // mark, while 1252 is passed as code_page.
    if (unicode_preview(code_page)) {
        request.unicode = true;
    } else {
        request.flags = 0x42;
        request.code_page = code_page;
    }
    slots.character_map(request);
    return true;
}

bool CodePageComboboxControl::menu_command(int id)
{
    if (id == COMBO_COMMAND_CHARMAP) {
        preview();
        return true;
    }
    return ComboboxControl::menu_command(id);
}

// ===== TLS mode list =====

void tls_mode_names_add(ComboboxControl& list)
{
    // The bounds are inclusive and the mode itself becomes the entry's value, so a selected value
    // can be used as a TLS mode without conversion.
    for (uint32_t mode = TLS_MODE_DISABLED; mode <= TLS_MODE_CERTIFIED; ++mode)
        list.entry_add(tls_mode_name(mode), int32_t(mode), nullptr, 0);
}

TlsModeDropDown::TlsModeDropDown()
{
    construct_list();
    tls_mode_names_add(*this);
}

// ===== Factory =====

} // namespace kx
