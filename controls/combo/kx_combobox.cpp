// ComboboxControl: its form, entries, selection and values, the change
// notices, settings, context menu, reports and drop button.

#include "controls/combo/kx_combobox.h"

#include "controls/kx_button.h"
#include "controls/kx_text_statistics.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "core/values/kx_serializer.h"
#include "draw/kx_device_context.h"
#include "draw/kx_text_layout.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_process.h"
#include "system/text/kx_codepage_names.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <cstdio>

namespace kx {

namespace {

// Joins an editbox, which shows the field, to a listbox, which holds the entries, and keeps the
// two in step. select() is the central path: it takes an entry's picture and text into the field
// and marks the entry in the list, while a text typed into an editable box drops that mark again.
// The storage mode decides whether the control's value is the entry's index, its ID, its alias,
// the text or the list's own value. The drop button's visibility depends on whether there are
// entries, so code that fills or empties the list calls drop_button_update() afterwards. Change
// notices run foreign code that may destroy the control, so a ControlRef is tested before the work
// goes on.
constexpr uint32_t k_drop_button_flags = Editbox::FEATURE_NO_MARGINS;
// The Editbox option bit the combobox form adds at construction.
constexpr uint32_t k_edit_combobox_option = 0x40000;
// The skin pair an editbox starts with, and the fixed list's own.
constexpr uint32_t k_default_skin_background = 10;
constexpr uint32_t k_list_skin_background = 69;
constexpr uint32_t k_list_skin_text = 70;

// The first number written in a text (an optional '-' and digits); found
// false when it holds none.
int32_t first_number(const std::string& text, bool* found = nullptr)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9')
            continue;
        // Only a '-' directly before the first digit counts: "x-5" gives -5, "- 5" gives 5.
        const bool negative = i > 0 && text[i - 1] == '-';
        int64_t v = 0;
        // The running value is capped one above INT32_MAX, so a long row of digits cannot overflow
        // the 64-bit sum, and the extra one lets "-2147483648" come out exactly.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
        if (found)
            *found = true;
        v = negative ? -v : v;
        // A positive number past the range ends at the limit: "4294967296" gives 2147483647.
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    if (found)
        *found = false;
    // Zero is also a number a text may hold, so a caller that must tell "0" from no number at all
    // has to pass found.
    return 0;
}

// Every number written in a text.
std::vector<int32_t> all_numbers(const std::string& text)
{
    std::vector<int32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] >= '0' && text[i] <= '9') {
            const size_t start = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            // The sign is looked up behind the digits and handed on with them, so "3,-7" gives 3
            // and -7, and "1-2" gives 1 and -2.
            const bool negative = start > 0 && text[start - 1] == '-';
            out.push_back(first_number(text.substr(negative ? start - 1 : start, i - start + (negative ? 1 : 0))));
        } else {
            ++i;
        }
    }
    return out;
}

// Copies by the stored length and not up to a terminator; a negative length counts as empty.
std::string string_of(const String& s) { return std::string(control_cstr(s), size_t(std::max(0, s.length))); }

// A value's text as 8-bit: a UTF-16 text converted with the code page.
std::string var_narrow(const Var& v, int code_page)
{
    // Only a wide text needs the code page here. Other values go through to_text, which is how a
    // number becomes its digits.
    if (v.tag == VAR_WIDE_STRING) {
        String n;
        wide_string_to_multibyte(v.text, n, code_page, "?", 0);
        return string_of(n);
    }
    String t;
    v.to_text(t);
    return string_of(t);
}

// Uses the list's own comparison, so the field and the entries agree on what equal means, and asks
// for the same byte count as well.
bool ascii_equal_nocase(const std::string& a, const std::string& b)
{
    return list_compare_narrow(a, b) == 0 && a.size() == b.size();
}

} // namespace

// ===== Construction and form =====

ComboboxControl::ComboboxControl() { setup(); }

// Runs only for a newly built control. The copy constructor does not call it, so state set here
// has to reach a copy through the base copies or the initializer list there.
void ComboboxControl::setup()
{
    type = CONTROL_TYPE_COMBOBOX;
    separator = String::from_cstr(", ");
    // The list: out of sight until opened, never focused by a click, no
    // double clicks; Escape in it is reported.
    list.flags_set(CONTROL_NEVER_SHOW | CONTROL_NO_CLICK_FOCUS | CONTROL_MANUAL_SHOW);
    list.flags_clear(CONTROL_DOUBLE_CLICKS);
    // Without this flag child_changed would have no Escape report from the list to turn into a
    // cancel.
    list.list_flags |= LIST_ESC_REPORTED;
    const int select_key[2] = {int(KEY_ENTER), 0};
    const int close_key[2] = {int(KEY_ESCAPE), 0};
    list.own_menu_get().keystroke_option_add("Select entry\tEnter", select_key, nullptr);
    list.own_menu_get().keystroke_option_add("Close list\tEscape", close_key, nullptr);
    options |= k_edit_combobox_option;
    // The list is a member, not a heap object: it is attached here by address and lives exactly as
    // long as the combobox.
    subcontrol_add(&list);
    ButtonControl* drop = feature_button_insert(0, "", COMMAND_NONE, nullptr, k_drop_button_flags, nullptr, nullptr);
    // An empty editable combobox has nothing to drop down.
    drop->flags_set(CONTROL_HIDDEN);
    // Has to follow the insertion, because drop_glyph_update returns at once when there is no drop
    // button.
    drop_glyph_update();
}

// A new field must be added to this initializer list by hand, or a copy silently starts with the
// field's default. COMBO_BUSY is masked out because it describes what the source is doing at the
// moment, not how it is set up.
ComboboxControl::ComboboxControl(const ComboboxControl& other)
    : Editbox(other), ComboboxOwnerHooks(other), ListboxOwnerHooks(other), list(other.list),
      combo_flags(other.combo_flags & ~COMBO_BUSY), number_text(other.number_text), append_mode(other.append_mode),
      opened_selection(other.opened_selection), storage(other.storage), separator(other.separator),
      fixed_text(other.fixed_text),
      quote(other.quote), quote_triggers(other.quote_triggers), command(other.command), max_rows(other.max_rows),
      auto_complete(other.auto_complete)
{
    // A copy starts with its list closed, whatever the source's list was doing.
    list.flags_clear(CONTROL_ON_WINDOW | CONTROL_FOCUSED);
    list.flags_set(CONTROL_NEVER_SHOW);
    // Attaches the copy's own list; the one attached to the source stays with the source.
    subcontrol_add(&list);
}

ComboboxControl::~ComboboxControl()
{
    // An open list may hold the window's mouse capture. It is given back before the list member is
    // destroyed, since the window would otherwise keep a pointer to a dead control.
    if (list_is_open()) {
        if (WindowBase* w = parent_get())
            if (w->capture_control_get() == &list)
                w->capture_pop();
        list.unclipped_host_update(false);
    }
}

void ComboboxControl::construct_list() { list_mode_set(); }

void ComboboxControl::editable_set(bool editable)
{
    // Asking for the mode already in force changes nothing, so in that case storage keeps whatever
    // was set before.
    if (editable == !list_mode())
        return;
    if (editable) {
        combo_flags &= ~COMBO_LIST_MODE;
        options &= ~(EDIT_READ_ONLY | EDIT_NO_CARET);
        options2 &= ~EDIT2_NO_SEARCH;
    } else {
        combo_flags |= COMBO_LIST_MODE;
        options &= ~EDIT_SELECT_ON_TAB;
        // A caret already on screen is taken down before the option that forbids one is set.
        if (flag_test(CONTROL_CARET_SHOWN))
            caret_hide();
        options |= EDIT_READ_ONLY | EDIT_NO_CARET;
        options2 |= EDIT2_NO_SEARCH;
    }
    // A change of mode overwrites the storage mode: text for an editable box, the entry's ID for a
    // fixed one. A caller that wants another mode has to call storage_set after this method, not
    // before it.
    storage = editable ? COMBO_STORE_TEXT : COMBO_STORE_ID;
    drop_glyph_update();
    // Only the default background is replaced, so a skin pair the program chose itself survives
    // the change of mode.
    if (skin_indexes()[0] == k_default_skin_background)
        skin_pair_set(0, k_list_skin_background, k_list_skin_text);
    invalidate();
}

void ComboboxControl::list_mode_set()
{
    editable_set(false);
    // Not covered by the call above: editable_set returns early when the box is already in list
    // mode and then leaves the storage mode alone.
    storage_set(COMBO_STORE_ID);
    // Marks the list as one that keeps its drop button even with no entries, so the button update
    // below must come after it.
    combo_flags |= COMBO_FIXED_LIST;
    options2 |= EDIT2_TOOLS_DIRECT;
    drop_button_update();
}

bool ComboboxControl::fixed_text_set(const char* text)
{
    editable_set(false);
    fixed_text = String::from_cstr(text ? text : "");
    // Calls the editbox's version by name. This class's text_set would, in list mode, look for an
    // entry with that text and refuse it when there is none.
    const bool r = Editbox::text_set(text ? text : "");
    // On its own this flag keeps the text through clear_all. To keep it through a choice as well,
    // select wants COMBO_FIXED_TEXT_ALWAYS too.
    combo_flags |= COMBO_FIXED_TEXT;
    return r;
}

void ComboboxControl::storage_set(int32_t mode)
{
    storage = mode;
    // In this mode value_get and value_set hand the value straight to the list, so the list's own
    // value mode matters. In the other modes it is not touched.
    if (mode == COMBO_STORE_LIST)
        list.value_mode = 6;
}

void ComboboxControl::wide_set(bool on)
{
    if (on == wide())
        return;
    if (on) {
        Editbox::wide_set();
    } else {
        // The text is read out as 8-bit first, because the assignment below replaces the field's
        // contents.
        const String narrow = text_get_narrow();
        Editbox::text_assign(narrow);
    }
}

// Styles 1 and 2 carry the word "Append", styles 2 and 4 a glyph, and style 5 is the one that
// keeps the button's margins. A press arrives in menu_command as COMBO_COMMAND_APPEND, which opens
// the list for appending.
ButtonControl* ComboboxControl::append_button_add(int32_t style)
{
    const bool with_text = style == 1 || style == 2;
    ButtonControl* b = feature_button_add(with_text ? "Append" : "", COMBO_COMMAND_APPEND,
                                          "Append a selection from the drop-down list.",
                                          style == 5 ? 0 : k_drop_button_flags, nullptr, nullptr);
    if (style == 2 || style == 4)
        b->glyph_set(2);
    return b;
}

// ===== Entries =====

ListboxEntry* ComboboxControl::entry_add(const char* text, int32_t value, const char* alias, uint32_t entry_flags)
{
    // The button depends on whether there are entries, not on how many, so only the step from none
    // to one needs an update. A list marked COMBO_FIXED_LIST shows its button anyway and skips it.
    const bool was_empty = list.entries.empty();
    // The flag alone says what text points to: with LIST_ADD_WIDE set it is read as UTF-16,
    // whatever the parameter's type says.
    ListboxEntry* e = (entry_flags & LIST_ADD_WIDE)
                          ? list.entry_add_wide(reinterpret_cast<const char16_t*>(text), value, alias, entry_flags)
                          : list.entry_add(text, value, alias, entry_flags);
    if (was_empty && !list.entries.empty() && !(combo_flags & COMBO_FIXED_LIST))
        drop_button_update();
    return e;
}

ListboxEntry* ComboboxControl::entry_add_wide(const char16_t* text, int32_t value, const char* alias,
                                              uint32_t entry_flags)
{
    // The UTF-16 pointer travels as const char* and entry_add casts it back. That works only
    // because LIST_ADD_WIDE is set here, whatever the caller passed.
    return entry_add(reinterpret_cast<const char*>(text), value, alias, entry_flags | LIST_ADD_WIDE);
}

void ComboboxControl::entries_add(const std::vector<std::string>& texts, uint32_t entry_flags)
{
    // The list's own rules: "name[id]" and "name{alias}" by the flags,
    // values running on from the count.
    list.entries_add_list(texts, entry_flags);
    // These entries go to the list directly and not through entry_add, so the button has to be
    // brought up to date here.
    drop_button_update();
    layout();
}

void ComboboxControl::entries_add_wide(const std::vector<std::u16string>& texts, uint32_t entry_flags)
{
    list.entries_add_list_wide(texts, entry_flags);
    drop_button_update();
    layout();
}

// Takes an array that ends with a null pointer and gives the entries the values 0, 1, 2 and so on
// in array order. Counting starts at 0 on each call, so a second call on a filled list repeats
// values.
void ComboboxControl::entries_add_array(const char* const* texts)
{
    if (!texts)
        return;
    // Sorting is switched off while adding and back on afterwards, so the list is ordered once at
    // the end. The values keep the array's order: "pear", "apple" become 0 and 1, and apple still
    // has 1 when it stands first.
    const bool sorted = (list.list_flags & LIST_SORTED) != 0;
    if (sorted)
        list.list_flags &= ~LIST_SORTED;
    int32_t value = 0;
    for (const char* const* t = texts; *t; ++t)
        list.entry_add(*t, value++, nullptr, 0);
    if (sorted)
        list.sorted_set(true);
    drop_button_update();
}

// The arguments must be of type const char* and end with a null pointer of that type. A plain 0
// may be passed as an int, which va_arg would then read wrongly. A null first argument adds
// nothing.
void ComboboxControl::entries_add_va(const char* first, ...)
{
    std::vector<const char*> texts;
    va_list args;
    va_start(args, first);
    for (const char* t = first; t; t = va_arg(args, const char*))
        texts.push_back(t);
    va_end(args);
    texts.push_back(nullptr);
    entries_add_array(texts.data());
}

// The new entries are numbered from 0 again. Nothing here touches the field, so its text stays
// although the entry it came from is gone.
void ComboboxControl::entries_replace(const std::vector<std::string>& texts)
{
    list.delete_all();
    // Holds pointers into texts, which is valid because the strings outlive the call below.
    std::vector<const char*> p;
    for (const std::string& t : texts)
        p.push_back(t.c_str());
    p.push_back(nullptr);
    entries_add_array(p.data());
}

void ComboboxControl::entries_clear()
{
    list.delete_all();
    drop_button_update();
}

bool ComboboxControl::entry_delete(int index)
{
    if (!list.valid_index(index))
        return false;
    // In list mode the field shows the chosen entry, so deleting that entry empties the field with
    // it. In an editable box the text is the user's and stays. No change notice is sent either
    // way.
    if (list_mode() && index == list.selected) {
        field_text_narrow(std::string());
        field_picture_set(nullptr);
        selection_clear();
    }
    if (!list.entry_delete(index, 0))
        return false;
    drop_button_update();
    return true;
}

void ComboboxControl::entries_copy(const ComboboxControl& other)
{
    list.entries_copy_from(other.list);
    drop_button_update();
}

// Adds one entry for each line, with value 0. Line feeds separate the lines and a carriage return
// before one is dropped, so both line-end styles give the same entries.
void ComboboxControl::lines_add(const std::u16string& text)
{
    size_t start = 0;
    // The test includes the end of the text, so a trailing line feed yields a last empty entry:
    // "a\n" gives "a" and "". An empty text gives one empty entry.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        // An empty line is an entry too: the list keeps what it is given.
        const int32_t rule = list.text_rule;
        // The rule is a setting of the whole list, so it is changed for this one add and put back
        // straight after.
        list.text_rule = 2;
        list.entry_add_wide(line.c_str(), 0, nullptr, LIST_ADD_WIDE);
        list.text_rule = rule;
        if (end == text.size())
            break;
        start = end + 1;
    }
    drop_button_update();
}

// Turns the field's present text into an entry with value 0 and no alias. A blank text adds
// nothing and returns null, so the caller has to test the result.
ListboxEntry* ComboboxControl::text_entry_add(uint32_t entry_flags)
{
    if (text_is_blank())
        return nullptr;
    if (wide()) {
        const std::u16string t = field_wide();
        return entry_add_wide(t.c_str(), 0, nullptr, entry_flags | LIST_ADD_WIDE);
    }
    const std::string t = field_narrow();
    return entry_add(t.c_str(), 0, nullptr, entry_flags);
}

void ComboboxControl::charsets_add()
{
    int pos = 0;
    for (const CharsetData* c = charset_iter_start(pos); c; c = charset_iter_next(pos)) {
        // The charset number becomes the entry's value, so value_select can find the entry by it.
        if (c->listed)
            list.entry_add(c->description, c->charset, nullptr, 0);
    }
    drop_button_update();
}

void ComboboxControl::encodings_add(uint32_t flags)
{
    struct Fixed {
        uint32_t bit;
        // Gives the sense of the bit, since some flags ask for an entry and others forbid one.
        // With flags 0 the table offers UTF-8 and UTF-7 and leaves out the system default, UTF-16
        // and UTF-32.
        bool when_set;
        const char* text;
        int32_t value;
    };
    static const Fixed k_fixed[] = {
        {ENCODINGS_SYSTEM_DEFAULT, true, "System Default", 0},
        {ENCODINGS_UTF16, true, "UTF-16 (16-bit Unicode, little endian)", CP_UTF16LE},
        {ENCODINGS_UTF16, true, "UTF-16 (16-bit Unicode, big endian)", CP_UTF16BE},
        {ENCODINGS_UTF32, true, "UTF-32 (32-bit Unicode, little endian)", 12000},
        {ENCODINGS_UTF32, true, "UTF-32 (32-bit Unicode, big endian)", 12001},
        {ENCODINGS_NO_UTF8, false, "UTF-8 (8-bit Unicode)", CP_UTF8_CODEPAGE},
        {ENCODINGS_NO_UTF7, false, "UTF-7 (7-bit Unicode)", CP_UTF7_CODEPAGE},
    };
    for (const Fixed& f : k_fixed) {
        if (((flags & f.bit) != 0) == f.when_set)
            list.entry_add(f.text, f.value, nullptr, 0);
    }
    for (int i = 0; const CodepageName* c = codepage_name_entry(i); ++i) {
        const int32_t cp = c->codepage;
        // These four are governed by the flags through the table above. Without the skip they
        // could appear twice, or appear although the caller left them out.
        if (cp == CP_UTF16LE || cp == CP_UTF16BE || cp == CP_UTF7_CODEPAGE || cp == CP_UTF8_CODEPAGE)
            continue;
        // A code page the system does not convert has no name: not offered.
        const String name = codepage_system_name(cp);
        if (name.length == 0)
            continue;
        list.entry_add(string_of(name).c_str(), cp, nullptr, 0);
    }
    drop_button_update();
    // Value 0 is the one "System Default" is added with, so this flag is meant to go together with
    // ENCODINGS_SYSTEM_DEFAULT. If no entry has the value, select refuses and the choice stays as
    // it was.
    if (flags & ENCODINGS_SELECT_DEFAULT)
        value_select(0);
}

void ComboboxControl::colours_add()
{
    // As in entries_add_array, the list is put in order once after the last entry, not during the
    // adding.
    const bool sorted = (list.list_flags & LIST_SORTED) != 0;
    if (sorted)
        list.list_flags &= ~LIST_SORTED;
    Color c;
    int index = 0;
    String name;
    while (true) {
        const int before = index;
        const Color got = c.named_next(index, &name);
        // named_next shows the end of the names by leaving the index where it was. Its return
        // value cannot serve for that, because a colour is returned either way.
        if (index == before)
            break;
        // The colour number is both the entry's value and its swatch. The add may give null, and
        // then there is no entry to put a swatch on.
        if (ListboxEntry* e = list.entry_add(control_cstr(name), int32_t(got.value), nullptr, 0))
            e->swatch = int32_t(got.value);
    }
    if (sorted)
        list.sorted_set(true);
    drop_button_update();
}

// ===== Field helpers =====

void ComboboxControl::field_text_narrow(const std::string& text)
{
    // The field holds either UTF-16 or 8-bit text, so the text is converted to what the field uses
    // now. String lengths count bytes, hence the halving: "abc" is 6 bytes and 3 units.
    if (wide()) {
        String w;
        multibyte_to_wide(text.data(), int(text.size()), w, code_page());
        Editbox::text_set_w_n(w.data_w() ? w.data_w() : u"", w.length / 2);
    } else {
        String s;
        s.set(text.data(), int(text.size()));
        Editbox::text_assign(s);
    }
    Editbox::selection_clear();
    // The caret goes to the start, so a text longer than the field shows its beginning.
    caret_move(0, flag_test(CONTROL_FOCUSED));
    invalidate();
}

void ComboboxControl::field_text_wide(const std::u16string& text)
{
    if (wide()) {
        Editbox::text_set_w_n(text.c_str(), int32_t(text.size()));
    } else {
        // An 8-bit field takes the text through its code page, with "?" given as the replacement
        // character, so what comes back from the field may differ from the entry's wide text.
        String narrow;
        wide_to_multibyte(text.c_str(), int(text.size()), narrow, code_page(), "?", 0);
        Editbox::text_assign(narrow);
    }
    Editbox::selection_clear();
    caret_move(0, flag_test(CONTROL_FOCUSED));
    invalidate();
}

std::u16string ComboboxControl::field_wide() const
{
    // The String is kept in a local so that the pointer taken from it stays valid while the copy
    // is made.
    const String w = text_get_wide();
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(std::max(0, w.length / 2)));
}

std::string ComboboxControl::field_narrow() const { return string_of(text_get_narrow()); }

std::u16string ComboboxControl::entry_text_for_field(const ListboxEntry& e) const
{
    if (e.is_wide())
        return e.text_wide;
    // An 8-bit entry is read in the field's code page, the same one field_text_wide uses on the
    // way back.
    String w;
    multibyte_to_wide(e.text.data(), int(e.text.size()), w, code_page());
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(std::max(0, w.length / 2)));
}

// Moves the list's selection without sending a notice, which leaves the caller free to decide
// whether the change is reported.
void ComboboxControl::list_select_quiet(int index)
{
    if (!list.valid_index(index))
        return;
    // With multiple selection the entry marks are the user's set of choices, so they stay as they
    // are and only the current index moves.
    if (!list.multiple()) {
        if (list.valid_index(list.selected))
            list.entries[size_t(list.selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
        list.entries[size_t(index)].entry_flags |= LIST_ENTRY_SELECTED;
    }
    list.selected = index;
    if (list.is_visible())
        list.entry_show(index, 1);
    list.invalidate();
}

void ComboboxControl::list_clear_quiet()
{
    // Goes over all entries and not just the selected index, since a multiple selection may have
    // marked several.
    for (ListboxEntry& e : list.entries)
        e.entry_flags &= ~LIST_ENTRY_SELECTED;
    list.selected = -1;
    list.invalidate();
}

void ComboboxControl::field_picture_set(const ListboxEntry* e)
{
    Icon* new_icon = e ? e->icon : nullptr;
    const int32_t new_glyph = e ? int32_t(e->glyph) : 0;
    // Most choices leave the picture as it is, and the early return spares them a new layout. A
    // null entry stands for no picture.
    if (icon == new_icon && left_glyph == new_glyph)
        return;
    icon = new_icon;
    left_glyph = new_glyph;
    if (is_visible()) {
        layout();
        invalidate();
    }
}

// ===== Selection and text =====

bool ComboboxControl::select(int index)
{
    // An index of -1 ends here, so the selecting methods can pass on a search result unchecked:
    // nothing found means false, with field and list untouched. No notice is sent from here;
    // select_notify adds those.
    if (!list.valid_index(index))
        return false;
    // Read before the field is filled, because afterwards it can no longer be told whether the box
    // was empty.
    const bool was_empty = length() == 0;
    const ListboxEntry& e = list.entries[size_t(index)];
    field_picture_set(&e);
    // Both flags are needed to keep the text. With COMBO_FIXED_TEXT alone a choice still writes
    // the entry's text over it.
    if (!((combo_flags & COMBO_FIXED_TEXT) && (combo_flags & COMBO_FIXED_TEXT_ALWAYS))) {
        // The wide route is taken if either side is wide. A wide entry in an 8-bit field is then
        // converted by field_text_wide.
        if (e.is_wide() || wide())
            field_text_wide(entry_text_for_field(e));
        else
            field_text_narrow(e.text);
    }
    // Comes after the text on purpose: in an editable box change_end drops the list's selection,
    // so a selection made first could be lost to the text step.
    list_select_quiet(index);
    if (was_empty)
        feature_buttons_update();
    return true;
}

bool ComboboxControl::select_notify(int index, int32_t reason)
{
    if (!list.valid_index(index))
        return false;
    // Choosing the current entry again counts as success but changes nothing, so no notice goes
    // out.
    if (index == list.selected)
        return true;
    const ControlRef self(this);
    change_notify_before(reason);
    // The owner may have destroyed this control while handling the notice, and from then on no
    // member may be touched.
    if (!self.alive())
        return false;
    // The index is checked again inside select, which matters because the notice may have led the
    // owner to change the entries.
    const bool r = select(index);
    change_notify_after(reason);
    return r;
}

bool ComboboxControl::value_select(int32_t value) { return select(list.find_by_value(value)); }

bool ComboboxControl::text_select(const char* text)
{
    return select(text ? list.find_by_text(text) : -1);
}

bool ComboboxControl::text_select_wide(const char16_t* text)
{
    return select(text ? list.find_by_text_wide(text) : -1);
}

bool ComboboxControl::alias_select(const char* alias)
{
    // An empty alias is refused before the search, so it cannot match an entry that simply has
    // none.
    if (!alias || !*alias)
        return false;
    return select(list.find_by_alias(alias));
}

bool ComboboxControl::text_select_notify(const char* text)
{
    return select_notify(text ? list.find_by_text(text) : -1, COMBO_REASON_PROGRAM);
}

bool ComboboxControl::select_next()
{
    if (list.entries.empty())
        return false;
    // The field's text comes first and the list's selection second, so in an editable box a typed
    // text that equals an entry is the starting point.
    int from = entry_find_current();
    if (from < 0)
        from = list.selected;
    int next = from + 1;
    // Wraps round at the end: with three entries and the last one current, next becomes 3 and goes
    // back to 0. With no starting point it also begins at 0.
    if (from < 0 || next >= list.count())
        next = 0;
    return select_notify(next, COMBO_REASON_PROGRAM);
}

int ComboboxControl::entry_find_current()
{
    // In this mode the texts are compared by their first number only, so a field with "12 pt"
    // matches an entry "Size 12". The has flag keeps an entry without digits from passing as 0.
    if (number_text == 1) {
        bool found = false;
        const int32_t n = first_number(field_narrow(), &found);
        if (!found)
            return -1;
        for (int i = 0; i < list.count(); ++i) {
            bool has = false;
            if (first_number(list.entries[size_t(i)].text, &has) == n && has)
                return i;
        }
        return -1;
    }
    if (wide()) {
        const std::u16string t = field_wide();
        for (int i = 0; i < list.count(); ++i) {
            const ListboxEntry& e = list.entries[size_t(i)];
            // An 8-bit entry is widened for the comparison. The match is exact, case included, and
            // among equal texts the first entry wins.
            if ((e.is_wide() ? e.text_wide : list_text_wide(e.text)) == t)
                return i;
        }
        return -1;
    }
    const std::string t = field_narrow();
    for (int i = 0; i < list.count(); ++i) {
        if (list.entries[size_t(i)].text == t)
            return i;
    }
    return -1;
}

void ComboboxControl::selection_clear()
{
    list_clear_quiet();
    // The remembered index goes as well, so that it does not outlive the choice it stood for.
    opened_selection = -1;
}

void ComboboxControl::clear(int32_t reason)
{
    // A box that is empty already sends no notices. The multiple case is asked separately, because
    // entries can be marked while there is no current index.
    if (list.selected < 0 && length() == 0 && !(list.multiple() && list.selected_count() > 0))
        return;
    const ControlRef self(this);
    // The notice goes out while the old text and selection are still there, so an owner can read
    // them. A reason of 0 clears silently.
    change_notify_before(reason);
    if (!self.alive())
        return;
    selection_clear();
    field_text_narrow(std::string());
    field_picture_set(nullptr);
    if (list_mode())
        selection_clear();
    feature_buttons_update();
    change_notify_after(reason);
}

void ComboboxControl::clear()
{
    // Deleting all text: the text was the chosen entry's, so the choice
    // goes with it (the entries stay).
    Editbox::clear();
    selection_clear();
}

void ComboboxControl::clear_all()
{
    // Every entry goes; the text too unless it is fixed.
    list.delete_all();
    if (!(combo_flags & COMBO_FIXED_TEXT)) {
        field_text_narrow(std::string());
        field_picture_set(nullptr);
    }
    drop_button_update();
    layout();
}

bool ComboboxControl::text_set(const char* s)
{
    const std::string t = s ? s : "";
    // An editable box takes any text and drops the selection, even if the text happens to equal an
    // entry.
    if (!list_mode()) {
        selection_clear();
        field_text_narrow(t);
        return true;
    }
    const int index = list.find_by_text(t.c_str());
    if (index >= 0)
        return select(index);
    // In list mode a text that is no entry is accepted only with this flag. Otherwise the call
    // returns false and the box keeps its choice.
    if (combo_flags & COMBO_FREE_TEXT) {
        selection_clear();
        field_picture_set(nullptr);
        field_text_narrow(t);
        return true;
    }
    return false;
}

void ComboboxControl::multiline_set(bool on)
{
    // Remembered so that a second call with true does not take away another button.
    const bool was = multiline();
    Editbox::multiline_set(on);
    // A text area has no drop button: the last feature button goes.
    if (on && !was && feature_buttons.count > 0) {
        ButtonControl* b = feature_button_get(feature_buttons.count - 1);
        // Taken out of the array first, then detached, then deleted, so neither the array nor the
        // control is left with a pointer to a deleted button.
        feature_buttons.remove(feature_buttons.count - 1);
        if (b) {
            b->subcontrol_detach();
            control_delete(b);
        }
        if (is_visible())
            layout();
    }
}

void ComboboxControl::change_end()
{
    // A text typed into an editable combobox is no longer the chosen entry.
    if (!list_mode())
        list_clear_quiet();
    // Comes after the selection is dropped, so whatever the editbox sets off here already finds
    // the list without a choice.
    Editbox::change_end();
}

// ===== Change notices =====

void ComboboxControl::change_notify_before(int32_t reason)
{
    // Reason 0 means a silent change, and a control without a window has nobody to tell.
    if (reason == 0 || !parent_get())
        return;
    const ControlRef self(this);
    // Goes outward from the direct owner through its owners, and the window comes last. Only an
    // owner that implements the hooks is called; the others are just steps on the way.
    for (Control* o = subcontrol_owner_get(); o && self.alive();) {
        const ControlRef up(o);
        if (auto* h = dynamic_cast<ComboboxOwnerHooks*>(o))
            h->combo_changing(this, reason);
        // A hook may destroy the very owner it was called on, and the next step would read that
        // owner to find its parent.
        if (!up.alive())
            return;
        o = o->subcontrol_owner_get();
    }
    if (!self.alive())
        return;
    if (auto* h = dynamic_cast<ComboboxWindowHooks*>(parent_get()))
        h->combobox_changing(this, reason);
}

void ComboboxControl::change_notify_after(int32_t reason)
{
    if (reason == 0 || !parent_get())
        return;
    const ControlRef self(this);
    WindowBase* w = parent_get();
    // The same route as the notice before the change: owners from the inside out, then the window.
    for (Control* o = subcontrol_owner_get(); o && self.alive();) {
        const ControlRef up(o);
        if (auto* h = dynamic_cast<ComboboxOwnerHooks*>(o))
            h->combo_changed(this, reason);
        if (!up.alive())
            return;
        o = o->subcontrol_owner_get();
    }
    if (!self.alive())
        return;
    if (auto* h = dynamic_cast<ComboboxWindowHooks*>(w))
        h->combobox_changed(this, reason);
}

void ComboboxControl::list_shown_notify(bool open)
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    const ControlRef self(this);
    // Here the window is told first, the other way round from the change notices.
    if (auto* h = dynamic_cast<ComboboxWindowHooks*>(w))
        h->combobox_list_shown(this, open);
    // Starts at the combobox itself and not at its owner, because this class carries the owner
    // hooks too. The loop test asks self before o is used, as the window's hook may have destroyed
    // the control.
    for (Control* o = this; o && self.alive();) {
        const ControlRef up(o);
        if (auto* h = dynamic_cast<ComboboxOwnerHooks*>(o))
            h->combo_list_shown(this, open);
        if (!up.alive())
            return;
        o = o->subcontrol_owner_get();
    }
}

// ===== Values =====

void ComboboxControl::value_get(Var& out)
{
    const bool utf16 = (options2 & EDIT2_VALUE_UTF16) != 0;
    std::string text;
    switch (storage) {
    case COMBO_STORE_INDEX:
        // Numbers go out as integers unless the value is wanted in UTF-16, where they are written
        // as digits. With nothing selected the index is -1.
        if (!utf16) {
            out.set_int(list.selected);
            return;
        }
        text = std::to_string(list.selected);
        break;
    case COMBO_STORE_ID:
        // A multiple selection does not fit one integer, so it becomes a list: entries with the
        // IDs 3 and 7 give "3,7", and no marked entry gives an empty text. value_set reads the
        // same form back.
        if (list.multiple()) {
            for (const ListboxEntry& e : list.entries) {
                if (!e.selected())
                    continue;
                if (!text.empty())
                    text += ',';
                text += std::to_string(e.value);
            }
            break;
        }
        if (!utf16) {
            out.set_int(list.selected_value_get());
            return;
        }
        text = std::to_string(list.selected_value_get());
        break;
    case COMBO_STORE_ALIAS:
        text = list.selected_alias_get();
        break;
    case COMBO_STORE_LIST:
        list.value_get(out);
        return;
    default:
        Editbox::value_get(out);
        return;
    }
    if (utf16) {
        const std::u16string w = list_text_wide(text);
        out.set_wide_string_n(w.c_str(), int(w.size()));
    } else {
        out.set_string_n(text.data(), int(text.size()));
    }
}

bool ComboboxControl::value_set(const Var& v)
{
    const bool utf16 = (options2 & EDIT2_VALUE_UTF16) != 0;
    // Reads what value_get wrote: in UTF-16 mode a number arrives as text and is parsed, so "12"
    // gives 12. A text without digits gives 0.
    const auto number = [&]() -> int32_t {
        if (utf16 && (v.tag == VAR_WIDE_STRING || v.tag == VAR_STRING))
            return first_number(var_narrow(v, CP_WINDOWS_1252));
        return v.as_int();
    };
    bool done = false;
    switch (storage) {
    case COMBO_STORE_INDEX:
        done = select(number());
        break;
    case COMBO_STORE_ID:
        if (list.multiple()) {
            const std::vector<int32_t> values = all_numbers(var_narrow(v, CP_WINDOWS_1252));
            list_clear_quiet();
            for (int i = 0; i < list.count(); ++i) {
                ListboxEntry& e = list.entries[size_t(i)];
                if (std::find(values.begin(), values.end(), e.value) != values.end()) {
                    e.entry_flags |= LIST_ENTRY_SELECTED;
                    // The first match in list order becomes the current index. Values that belong
                    // to no entry are passed over.
                    if (list.selected < 0)
                        list.selected = i;
                }
            }
            // Reason 0 is the silent one for the change notices, as a value set by the program is
            // not the user's choice.
            choice_commit(0);
            return false;
        }
        done = value_select(number());
        break;
    case COMBO_STORE_TEXT: {
        if (!list_mode())
            return Editbox::value_set(v);
        // List mode tries to find an entry first, so that text, picture and selection all agree.
        if (!wide()) {
            done = text_select(var_narrow(v, code_page()).c_str());
        } else {
            String w;
            if (v.tag == VAR_WIDE_STRING) {
                w = v.text;
            } else {
                String t;
                v.to_text(t);
                // The value's own 8-bit text is taken as UTF-8 on its way into a wide field.
                string_to_wide(t, w, CP_UTF8_CODEPAGE);
            }
            const std::u16string u(w.data_w() ? w.data_w() : u"", size_t(std::max(0, w.length / 2)));
            done = text_select_wide(u.c_str());
        }
        if (done)
            return true;
        // Not an entry, so the editbox gets to take the value as plain text. Only when it refuses
        // too is the box emptied.
        if (Editbox::value_set(v))
            return true;
        clear(0);
        return false;
    }
    case COMBO_STORE_ALIAS:
        done = alias_select(var_narrow(v, CP_WINDOWS_1252).c_str());
        break;
    case COMBO_STORE_LIST:
        return list.value_set(v);
    default:
        break;
    }
    if (done)
        return true;
    // A value that matches no entry empties the box silently, so the control does not go on
    // showing an earlier choice as if it were the new value.
    clear(0);
    return false;
}

bool ComboboxControl::is_default()
{
    const bool utf16 = (options2 & EDIT2_VALUE_UTF16) != 0;
    const Var& d = default_value_get();
    const auto default_number = [&]() -> int32_t {
        if (utf16 && (d.tag == VAR_WIDE_STRING || d.tag == VAR_STRING))
            return first_number(var_narrow(d, CP_WINDOWS_1252));
        return d.as_int();
    };
    if (storage == COMBO_STORE_LIST)
        return list.is_default();
    // With several entries marked, one index or ID says too little, so the base does the
    // comparison.
    if (list.multiple())
        return Control::is_default();
    switch (storage) {
    case COMBO_STORE_INDEX:
        return list.selected == default_number();
    case COMBO_STORE_ID:
        // No choice counts as the default when the default is null. The line below asks for a real
        // selection, so an empty box does not pass because of a number returned for no entry.
        if (list.selected < 0 && d.tag == VAR_NULL)
            return true;
        return list.selected >= 0 && list.selected_value_get() == default_number();
    case COMBO_STORE_ALIAS:
        if (utf16)
            return list_text_wide(list.selected_alias_get()) ==
                   std::u16string(d.to_string_w().data_w() ? d.to_string_w().data_w() : u"");
        return list.selected_alias_get() == var_narrow(d, CP_WINDOWS_1252);
    default:
        break;
    }
    // A list that compares without case (its case flag clear) compares
    // the value as the base does.
    if (!(list.list_flags & LIST_TEXT_CASE))
        return Control::is_default();
    if (!wide()) {
        if (utf16) {
            const String dw = d.to_string_w();
            return field_wide() == std::u16string(dw.data_w() ? dw.data_w() : u"", size_t(dw.length / 2));
        }
        return ascii_equal_nocase(field_narrow(), var_narrow(d, code_page()));
    }
    const String dw = d.to_string_w();
    return list_compare_wide(field_wide(), std::u16string(dw.data_w() ? dw.data_w() : u"",
                                                          size_t(std::max(0, dw.length / 2)))) == 0;
}

bool ComboboxControl::reset_to_default()
{
    if (storage == COMBO_STORE_LIST) {
        list.default_restore();
        return true;
    }
    // Both exits with false come before the notice: the box may be at its default already, or the
    // default may match nothing.
    if (list_mode()) {
        // Only a real change is reported.
        if (is_default())
            return false;
        const bool set = value_set(default_value_get());
        if (!set)
            return false;
        change_notify_after(COMBO_REASON_DEFAULT);
        return true;
    }
    // An undo step only for a real change: a reset that changes nothing
    // leaves the undo list as it was.
    Var before;
    Editbox::value_get(before);
    if (Var::text_equals(before, default_value_get()))
        return false;
    // Recorded before the new text goes in, so that undo brings back the old one.
    undo_record();
    if (!Editbox::value_set(default_value_get()))
        return false;
    Editbox::selection_clear();
    Editbox::change_end();
    return true;
}

void ComboboxControl::default_restore() { reset_to_default(); }

int ComboboxControl::natural_width_get()
{
    WindowBase* w = parent_get();
    // Without a window there is nothing to measure with, so a fixed width is returned.
    if (!w)
        return 30;
    int buttons = 0;
    // Only in these two placements do the feature buttons add to the width.
    if (button_placement == 0 || button_placement == 3) {
        for (int32_t i = 0; i < feature_buttons.count; ++i) {
            ButtonControl* b = feature_button_get(i);
            // A button counts at least as wide as its minimum height: 9 wide and 17 high counts as
            // 17. Hidden buttons take no room.
            if (b && !b->flag_test(CONTROL_HIDDEN))
                buttons += std::max({1, b->natural_width_get(), b->min_height_get(0)});
        }
    }
    DeviceContext& dc = measure_dc_get(w);
    int width;
    if (combo_flags & COMBO_WIDTH_ENTRIES) {
        // Makes the box wide enough for the entries both closed and open. A list width of 120 with
        // 20 of chrome leaves 100 for the text. If buttons and margins need 24, the larger of 24
        // and 20 is added, and a border of 1 on each side gives 126.
        const int widest = list.natural_width_get() - list.chrome_width();
        const int field = buttons + layout_text.margins.width_px(&dc);
        width = std::max(0, widest) + std::max(field, list.chrome_width()) + 2 * border_width_get();
    } else {
        // The added half rounds to the nearest pixel: at 96 pixels per inch, 4 points are 5.33
        // pixels and give 5.
        width = buttons + int(measure_points_to_pixels(4.0) + 0.5);
    }
    if (!(options & EDIT_LABEL_ABOVE) && label_shown()) {
        const Rect r = label_rect_get();
        // Both edges belong to the label, hence the extra one: left 0 and right 49 are 50 pixels.
        // A label above the field adds nothing to the width.
        width += r.right - r.left + 1;
    }
    return width;
}

int ComboboxControl::fixed_text_width_need()
{
    // Zero means that there is no demand: no fixed text, or no window to measure in.
    if (!(combo_flags & COMBO_FIXED_TEXT) || fixed_text.length == 0 || !parent_get())
        return 0;
    int buttons = 0;
    for (int32_t i = 0; i < feature_buttons.count; ++i) {
        ButtonControl* b = feature_button_get(i);
        if (b && !b->flag_test(CONTROL_HIDDEN))
            buttons += std::max({1, b->natural_width_get(), b->min_height_get(0)});
    }
    // The fixed text measured alone, in the box's font: the box may show a
    // longer text since (the font face of the caret), which it cuts.
    TextLayout probe;
    probe.dc_set(layout_text.dc);
    probe.font_set(layout_text.font);
    // Wrapping is off so that the widest line is the text's full width and not one broken to fit.
    probe.wrap = 0;
    probe.text_set(std::string(fixed_text.data, size_t(fixed_text.length)).c_str());
    return probe.text_width_max() + layout_text.margins.width_px(layout_text.dc) + buttons + 2 * border_width_get();
}

// ===== Drop button =====

void ComboboxControl::drop_button_update()
{
    ButtonControl* b = drop_button();
    if (!b)
        return;
    // A fixed list keeps its button even when empty; otherwise there has to be something to drop
    // down.
    const bool wanted = (combo_flags & COMBO_FIXED_LIST) || !list.entries.empty();
    // Hidden with the control, whatever the entries.
    const bool hide = !wanted || flag_test(CONTROL_HIDDEN);
    // Callers run this after any change to the entries, and mostly the button is right already.
    // Returning here saves a new layout.
    if (b->flag_test(CONTROL_HIDDEN) == hide)
        return;
    b->hidden_set(hide);
    if (is_visible()) {
        layout();
        invalidate();
    }
}

void ComboboxControl::drop_glyph_update()
{
    ButtonControl* b = drop_button();
    if (!b)
        return;
    // List mode and editable mode each have their own glyph setting, so this also runs when the
    // mode changes.
    const int32_t glyph = setting_get_int(list_mode() ? SETTING_ID_BA_DROPDOWN_S : SETTING_ID_BA_DROPDOWN_D);
    if (b->glyph == glyph)
        return;
    const bool some_before = b->glyph != 0;
    b->glyph_set(glyph);
    // Only a glyph that appears or disappears calls for a new layout; swapping one for another
    // does not.
    if (is_visible() && some_before != (glyph != 0)) {
        layout();
        invalidate();
    }
}

void ComboboxControl::framework_setting_changed(uint32_t code, int value)
{
    Editbox::framework_setting_changed(code, value);
    // Other settings are left to the editbox. These two are watched because the glyph was read
    // from them when it was set.
    if (code == BROADCAST_SETTING_CHANGED && (value == SETTING_ID_BA_DROPDOWN_D || value == SETTING_ID_BA_DROPDOWN_S))
        drop_glyph_update();
}

void ComboboxControl::shown_changing(bool showing)
{
    // The list is cancelled before the field disappears, so it is not left open on its own.
    if (!showing)
        list_cancel();
    Editbox::shown_changing(showing);
}

void ComboboxControl::shown_changed(bool shown)
{
    Editbox::shown_changed(shown);
    drop_button_update();
}

void ComboboxControl::hidden_changed(bool hidden)
{
    if (hidden)
        list_cancel();
    Editbox::hidden_changed(hidden);
    // Follows the base because the button's visibility depends on the control's own hidden flag.
    drop_button_update();
}

void ComboboxControl::enabled_changed(bool enabled)
{
    // A disabled control must not go on offering a choice, so an open list is cancelled first.
    if (!enabled)
        list_cancel();
    Editbox::enabled_changed(enabled);
}

void ComboboxControl::popups_close() { list_cancel(); }

void ComboboxControl::window_closing() { list_cancel(); }

void ComboboxControl::window_attaching()
{
    // The list goes to the same window, then the editbox's own parts.
    list.parent_set(parent_get());
    Editbox::window_attaching();
}

void ComboboxControl::window_attached()
{
    Editbox::window_attached();
    drop_button_update();
}

void ComboboxControl::relayout(uint32_t flags)
{
    // The list closes before the field is laid out anew, and takes over the field's font only
    // afterwards, so it opens next time with the current one.
    list_close();
    Editbox::relayout(flags);
    list.font_copy_from(this);
}

void ComboboxControl::history_limits_set(int32_t text_limit, int32_t) { limit_set(text_limit); }

void ComboboxControl::activate()
{
    if (list_mode()) {
        list_open();
        return;
    }
    Editbox::activate();
}

void ComboboxControl::highlight_and_select(bool on)
{
    if (on && !list_mode() && length() > 0)
        select_all(true);
}

// ===== Settings =====

bool ComboboxControl::value_exchange(Serializer& s)
{
    // Without a settings key there is no name to store anything under.
    if (settings_key_get().length == 0)
        return false;
    if (combo_flags & COMBO_AUTO_COMPLETE_OFFERED) {
        // The switch is stored beside the value under a longer name: the key "Font" gives
        // "FontAutoComplete".
        String key = settings_key_get();
        key.append_cstr("AutoComplete");
        // Goes through a local bool because the field is a number, which the menu's check entry
        // uses by address. Any value other than 0 counts as on.
        bool on = auto_complete != 0;
        s.exchange_bool(control_cstr(key), on);
        auto_complete = on ? 1 : 0;
    }
    const bool r = Editbox::value_exchange(s);
    drop_button_update();
    return r;
}

bool ComboboxControl::options_exchange(Serializer& s)
{
    // The editbox's options belong to a stored text. When an ID, index or alias is stored, the
    // editbox's step is skipped and the plain control's is used.
    if (storage == COMBO_STORE_TEXT)
        return Editbox::options_exchange(s);
    return Control::options_exchange(s);
}

// ===== Context menu and commands =====

bool ComboboxControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // While the list is open the menu is left as it came, with no entries added.
    if (list_is_open())
        return true;
    const ControlRef self(this);
    const bool r = Editbox::context_menu_build(menu, source, at);
    if (!self.alive())
        return r;
    // Offered only where it does something: an enabled box in list mode that allows clearing and
    // shows a text.
    if (!flag_test(CONTROL_DISABLED) && list_mode() && (combo_flags & COMBO_CLEARABLE) && length() > 0)
        menu.option_add("Clear selection\tDel", COMBO_COMMAND_CLEAR_SELECTION, nullptr, 0);
    return r;
}

void ComboboxControl::options_menu_before(Menu& menu)
{
    if (combo_flags & COMBO_AUTO_COMPLETE_OFFERED)
        menu.check_option_add("Auto-complete", COMMAND_NONE, &auto_complete, 0);
    Editbox::options_menu_before(menu);
}

void ComboboxControl::options_menu_after(Menu& menu)
{
    Editbox::options_menu_after(menu);
    history_menu_add(menu);
}

void ComboboxControl::tools_menu_after(Menu& menu)
{
    Editbox::tools_menu_after(menu);
    // The list cannot be emptied from the menu while it is open.
    if (list_is_open())
        return;
    if ((combo_flags & COMBO_CLEAR_LIST_MENU) && !list.entries.empty()) {
        menu.separator_add();
        menu.option_add("Clear list", COMBO_COMMAND_CLEAR_LIST, nullptr, 0);
    }
}

bool ComboboxControl::menu_command(int id)
{
    switch (id) {
    case COMBO_COMMAND_APPEND:
        list_open_append();
        return true;
    case COMBO_COMMAND_CLEAR_LIST:
        // Asked in this order so that an empty list brings up no question.
        if (!list.entries.empty() &&
            message_box_ok_cancel("Clear List", "This will delete all entries in the drop-down list.", 0,
                                  parent_get(), nullptr)) {
            list.delete_all();
            drop_button_update();
        }
        return true;
    case COMBO_COMMAND_OPEN:
        list_open();
        return true;
    case COMBO_COMMAND_CLEAR_SELECTION:
        // Passes a real reason, so the owners and the window hear of it, unlike the silent
        // clear(0) in value_set.
        clear(COMBO_REASON_CLEARED);
        return true;
    case COMBO_COMMAND_STATISTICS:
        statistics_show();
        return true;
    default:
        return Editbox::menu_command(id);
    }
}

void ComboboxControl::statistics_show()
{
    list_close();
    if (length() == 0)
        return;
    TextStatistics stats;
    // The raw contents are UTF-16 or 8-bit depending on the field, so the compute call has to be
    // chosen by wide() to match.
    const String raw = text_raw_get();
    if (wide())
        stats.compute_w(raw);
    else
        stats.compute(raw);
    String report;
    stats.report(report, nullptr);
    String narrow;
    // The report comes as wide text and the message box takes 8-bit text, hence the conversion.
    wide_string_to_multibyte(report, narrow, CP_WINDOWS_1252, "?", 0);
    if (WindowBase* w = parent_get())
        w->message_box("Combobox Statistics", control_cstr(narrow), 0x41000000, nullptr);
}

void ComboboxControl::diagnostic_text_append(String& out)
{
    Editbox::diagnostic_text_append(out);
    char line[512];
    // snprintf stops at the buffer's size, so a very long alias is cut short and cannot run past
    // the array.
    std::snprintf(line, sizeof line, "List selection index: %d\r\n", list.selected);
    out.append_cstr(line);
    std::snprintf(line, sizeof line, "List selection ID: %d\r\n", list.selected_value_get());
    out.append_cstr(line);
    const std::string alias = list.selected_alias_get();
    std::snprintf(line, sizeof line, "List selection alias: %s\r\n", alias.c_str());
    out.append_cstr(line);
    std::snprintf(line, sizeof line, "List sorted: %d\r\n", (list.list_flags & LIST_SORTED) ? 1 : 0);
    out.append_cstr(line);
}

// ===== The list's reports =====

void ComboboxControl::child_changing(Listbox* from, int32_t code)
{
    if (from != &list)
        return;
    // Escape is left out, because it ends in a cancel and no choice is about to be made.
    if (code == LIST_EVENT_CLICK || code == LIST_EVENT_ENTER)
        change_notify_before(COMBO_REASON_CHOICE);
}

bool ComboboxControl::child_changed(Listbox* from, int32_t code)
{
    if (from != &list)
        return false;
    // Other reports, such as a mere move of the highlight, are not taken as a choice and return
    // false.
    if (code != LIST_EVENT_CLICK && code != LIST_EVENT_ENTER && code != LIST_EVENT_ESC)
        return false;
    // The highlighted entry is seen before the choice acts.
    if (WindowBase* host = list.unclipped_host_get()) {
        const ControlRef self(this);
        host->update();
        // Updating the host can run other code that destroys the combobox. The report still counts
        // as handled.
        if (!self.alive())
            return true;
    }
    // Blocks the thread for this short time, on Escape as well as on a choice.
    sleep_ms(COMBO_CHOICE_PAUSE_MS);
    // Either call may send notices that destroy the control, so nothing after them touches a
    // member.
    if (code == LIST_EVENT_ESC)
        list_cancel();
    else
        choice_commit(COMBO_REASON_CHOICE);
    return true;
}

// ===== The character maps =====

bool combobox_charmap_available() { return dialog_slots().character_map != nullptr; }

} // namespace kx
