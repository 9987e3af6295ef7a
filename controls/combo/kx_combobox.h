#pragma once
// ComboboxControl (type code 6): the framework's drop-down control. An
// editbox (the field) that owns an embedded listbox (the drop-down list)
// and a drop button, its first feature button, at the right end of the
// field. Two forms: the editable combobox, whose value is normally the
// field's text, and the fixed drop-down list (list mode), whose field
// cannot be typed into and whose value is normally the chosen entry's
// number.
//
// While open, the list paints in a topmost popup of its own (the control's
// unclipped host) so that it may reach beyond its window, and it holds the
// window's mouse capture: a press anywhere else cancels it. The combobox
// keeps the window's keyboard focus; the list only shows the focused look.
//
// Every change the user makes (and select_notify, clear, value set and
// reset) is bracketed by a before-change and an after-change notice with a
// reason: 1 by program, 2 a choice in the list, 3 the mouse wheel, 4
// clearing by Delete or "Clear selection", 5 reset to the default. The
// owners up the subcontrol chain hear them first (ComboboxOwnerHooks),
// then the window (ComboboxWindowHooks). Opening and closing the list is
// announced to the window, then to the control and each owner.
//
// The list's deletion reports reach the window's list hooks with the
// embedded list as their sender (its owner is the combobox).
//
// Entries' 8-bit texts are Windows-1252 (the list's own rule); the field
// converts with the control's code page and puts '?' for what it cannot
// hold. GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/list/kx_drop_down_list.h"
#include "controls/list/kx_listbox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class ButtonControl;
class ComboboxControl;
class Menu;

// --- flags ---
constexpr uint32_t COMBO_FIXED_LIST = 0x1;       // the drop button shows even without entries
constexpr uint32_t COMBO_CLEARABLE = 0x2;        // list mode: Delete and "Clear selection" empty the value
constexpr uint32_t COMBO_BUSY = 0x4;             // opening, placing or closing
constexpr uint32_t COMBO_FIXED_TEXT = 0x8;       // a choice leaves the field's text alone
constexpr uint32_t COMBO_RENAME = 0x10;          // opening writes the field into the selected entry
constexpr uint32_t COMBO_FREE_TEXT = 0x20;       // list mode: a text no entry has still shows
constexpr uint32_t COMBO_NO_DOWN_KEY = 0x40;     // Down does not open the list
constexpr uint32_t COMBO_WIDTH_ENTRIES = 0x80;   // natural width includes the widest entry
constexpr uint32_t COMBO_AUTO_COMPLETE_OFFERED = 0x100;
constexpr uint32_t COMBO_CLEAR_LIST_MENU = 0x200;
constexpr uint32_t COMBO_LIST_MODE = 0x400;
constexpr uint32_t COMBO_FIXED_TEXT_ALWAYS = 0x800; // with 0x8: selecting by program keeps the text too

// --- Reasons of the change notices ---
constexpr int32_t COMBO_REASON_PROGRAM = 1;
constexpr int32_t COMBO_REASON_CHOICE = 2;
constexpr int32_t COMBO_REASON_WHEEL = 3;
constexpr int32_t COMBO_REASON_CLEARED = 4;
constexpr int32_t COMBO_REASON_DEFAULT = 5;

// --- Storage modes ---
constexpr int32_t COMBO_STORE_INDEX = 0;
constexpr int32_t COMBO_STORE_ID = 1;
constexpr int32_t COMBO_STORE_TEXT = 2;
constexpr int32_t COMBO_STORE_ALIAS = 3;
constexpr int32_t COMBO_STORE_LIST = 6;

// --- Commands ---
constexpr int32_t COMBO_COMMAND_APPEND = 11084;
constexpr int32_t COMBO_COMMAND_CLEAR_LIST = 11119;
constexpr int32_t COMBO_COMMAND_DONT_REMEMBER = 11176;
constexpr int32_t COMBO_COMMAND_OPEN = 11233;
constexpr int32_t COMBO_COMMAND_CLEAR_SELECTION = 11318;
constexpr int32_t COMBO_COMMAND_STATISTICS = 11380;
constexpr int32_t COMBO_COMMAND_CHARMAP = 11383;
constexpr int32_t COMBO_COMMAND_SORT_LIST = 11395;
constexpr int32_t COMBO_COMMAND_LIST_CLOSED = 11550;

// --- encodings_add flags ---
constexpr uint32_t ENCODINGS_SYSTEM_DEFAULT = 0x1;
constexpr uint32_t ENCODINGS_SELECT_DEFAULT = 0x2;
constexpr uint32_t ENCODINGS_UTF16 = 0x4;
constexpr uint32_t ENCODINGS_UTF32 = 0x8;
constexpr uint32_t ENCODINGS_NO_UTF8 = 0x10;
constexpr uint32_t ENCODINGS_NO_UTF7 = 0x20;

// How long a chosen entry stays highlighted before the choice acts.
constexpr uint32_t COMBO_CHOICE_PAUSE_MS = 100;

// What a window hears of its comboboxes: a window class that wants them
// derives from this beside WindowBase. Nothing by default.
class ComboboxWindowHooks {
public:
    virtual ~ComboboxWindowHooks() = default;
    // The list opens (true, before it shows) or has closed (false).
    virtual void combobox_list_shown(ComboboxControl*, bool) {}
    virtual void combobox_changing(ComboboxControl*, int32_t) {}
    virtual void combobox_changed(ComboboxControl*, int32_t) {}
};

// What a control hears of a combobox among its subcontrols (and the
// combobox of its own list). Nothing by default.
class ComboboxOwnerHooks {
public:
    virtual ~ComboboxOwnerHooks() = default;
    virtual void combo_list_shown(ComboboxControl*, bool) {}
    virtual void combo_changing(ComboboxControl*, int32_t) {}
    virtual void combo_changed(ComboboxControl*, int32_t) {}
};

// The drop-down list: a listbox that never takes the window's focus from
// its combobox and that, while it holds the capture, ends itself on a press
// anywhere outside it.
class ComboboxList : public DropDownList {
public:
    ComboboxList() = default;
    ComboboxList(const ComboboxList& other) = default;

    ComboboxControl* combobox() const;
    // With the height of its feature buttons' row.
    int height_for_rows(int rows) override;

    bool focus_set(bool on) override;

protected:
    bool dropped_by_owner() const override { return combobox() != nullptr; }
    bool dropped_open() const override;
    // Ends the list, as a click away ends any drop-down.
    void pressed_outside(int x, int y) override;
};

class ComboboxControl : public Editbox, public ComboboxOwnerHooks, public ListboxOwnerHooks {
public:
    ComboboxControl();
    ComboboxControl(const ComboboxControl& other);
    ComboboxControl& operator=(const ComboboxControl&) = delete;
    ~ComboboxControl() override;

    // ===== Members =====
    ComboboxList list;
    uint32_t combo_flags = 0;
    int32_t number_text = 0;
    int32_t append_mode = 0;
    int32_t opened_selection = -1;
    int32_t storage = COMBO_STORE_TEXT;
    String separator;      // 8-bit; ", " by default
    String fixed_text;     // 8-bit; what fixed_text_set gave, whatever the box shows since
    String quote;          // 8-bit; empty by default
    String quote_triggers; // 8-bit; empty by default
    int32_t command = 11000;
    int32_t max_rows = 10;
    uint8_t auto_complete = 0;

    // ===== Form =====
    void construct_list();
    void editable_set(bool editable);
    void list_mode_set();
    bool fixed_text_set(const char* text);
    void storage_set(int32_t mode);
    void wide_set(bool on);
    ButtonControl* append_button_add(int32_t style);
    bool list_mode() const { return (combo_flags & COMBO_LIST_MODE) != 0; }
    bool list_is_open() const { return list.flag_test(CONTROL_ON_WINDOW); }
    ButtonControl* drop_button() const { return feature_button_get(0); }

    // ===== Entries =====
    ListboxEntry* entry_add(const char* text, int32_t value, const char* alias, uint32_t entry_flags);
    ListboxEntry* entry_add_wide(const char16_t* text, int32_t value, const char* alias, uint32_t entry_flags);
    void entries_add(const std::vector<std::string>& texts, uint32_t entry_flags);
    // UTF-16 texts, under the same rules.
    void entries_add_wide(const std::vector<std::u16string>& texts, uint32_t entry_flags);
    // Texts valued 0, 1, 2 ... in the order given (a null ends the array).
    void entries_add_array(const char* const* texts);
    void entries_add_va(const char* first, ...);
    void entries_replace(const std::vector<std::string>& texts);
    void entries_clear();
    bool entry_delete(int index);
    void entries_copy(const ComboboxControl& other);
    void lines_add(const std::u16string& text);
    ListboxEntry* text_entry_add(uint32_t entry_flags);
    void charsets_add();
    void encodings_add(uint32_t flags);
    void colours_add();
    int count() const { return list.count(); }

    // ===== Selection and text =====
    bool select(int index);
    bool select_notify(int index, int32_t reason);
    bool value_select(int32_t value);
    bool text_select(const char* text);
    bool text_select_wide(const char16_t* text);
    bool alias_select(const char* alias);
    bool text_select_notify(const char* text);
    bool select_next();
    int entry_find_current();
    void selection_clear();
    void clear(int32_t reason);
    int selected_index() const { return list.selected; }

    // ===== Change notices =====
    void change_notify_before(int32_t reason);
    void change_notify_after(int32_t reason);
    void list_shown_notify(bool open);

    // ===== The list (kx_combobox_list.cpp) =====
    void list_open();
    void list_open_append();
    void list_toggle();
    bool list_show();
    bool list_place();
    void list_close();
    bool list_cancel();
    void choice_commit(int32_t reason);
    void auto_complete_run();

    // ===== Remembering (the history form answers) =====
    virtual void history_limits_set(int32_t text_limit, int32_t max_entries);

    // ===== Drop button =====
    void drop_button_update();
    void drop_glyph_update();

    // ===== Control and editbox overrides =====
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    bool is_default() override;
    void default_restore() override;
    // The reset with its result: true when the default was set.
    virtual bool reset_to_default();
    int natural_width_get() override;
    // The least width that shows the fixed text (fixed_text_set) whole
    // beside the buttons, whatever the box shows now; 0 for a box without
    // one.
    int fixed_text_width_need();
    void shown_changing(bool showing) override;
    void shown_changed(bool shown) override;
    void hidden_changed(bool hidden) override;
    bool subcontrol_clicked(Control* c) override;
    void subcontrol_pressed(Control* c) override;
    void relayout(uint32_t flags) override;
    void layout() override;
    void popups_close() override;
    void window_closing() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    void enabled_changed(bool enabled) override;
    bool value_exchange(Serializer& s) override;
    bool options_exchange(Serializer& s) override;
    void activate() override;
    void focus_changed(bool gained) override;
    void window_attaching() override;
    void window_attached() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    void framework_setting_changed(uint32_t code, int value) override;
    // Deleting all text (the editbox's command) also drops the choice.
    void clear() override;
    // Every entry removed, the text too unless it is fixed.
    void clear_all();
    bool text_set(const char* s) override;
    void multiline_set(bool on) override;
    void change_end() override;
    void options_menu_before(Menu& menu) override;
    void options_menu_after(Menu& menu) override;
    void tools_menu_after(Menu& menu) override;
    void character_typed(int32_t c, uint32_t modifiers) override;
    bool is_editable_combobox() const override { return !list_mode(); }
    // The chosen entry's number, for the controls that depend on it.
    int32_t list_value_get() override { return list.list_value_get(); }
    void highlight_and_select(bool on) override;
    // The list's reports.
    void child_changing(Listbox* from, int32_t code) override;
    bool child_changed(Listbox* from, int32_t code) override;
    // The statistics report (command 11380).
    using Editbox::statistics_show;
    void statistics_show();
    // The history options at the end of "Editbox options"; none here.
    virtual void history_menu_add(Menu&) {}

protected:
    // The field shows a text given 8-bit or UTF-16, in its own storage:
    // no selection, the caret at the start.
    void field_text_narrow(const std::string& text);
    void field_text_wide(const std::u16string& text);
    // The field's text in UTF-16 and 8-bit.
    std::u16string field_wide() const;
    std::string field_narrow() const;
    // The list's selection set or cleared without any report.
    void list_select_quiet(int index);
    void list_clear_quiet();
    // The entry's icon and glyph in the field (none for null).
    void field_picture_set(const ListboxEntry* e);
    // The list's text rule for one entry, in the field's storage.
    std::u16string entry_text_for_field(const ListboxEntry& e) const;

private:
    void setup();
    // A press outside the open list closed it: the release that completes
    // that press on the drop button must not open it again.
    bool press_closed_list = false;
};

// The history form (still type 6): remembers the texts used in it, keeps
// them in the settings, offers them through auto-complete and its list.
class HistoryComboboxControl : public ComboboxControl {
public:
    HistoryComboboxControl();
    HistoryComboboxControl(const HistoryComboboxControl& other) = default;

    int32_t history_max = 0x7FFFFFFF;
    uint8_t remember_off = 0;
    uint8_t history_sorted = 1;
    uint8_t sort_fixed = 0;
    uint8_t keep_duplicates = 0;
    uint8_t trim_texts = 0;
    uint8_t offer_remember_off = 1;
    uint8_t store_remember_off = 1;

    void history_limits_set(int32_t text_limit, int32_t max_entries) override;
    void history_limits_reset();
    bool history_exchange(Serializer& s, const char* key);
    // UTF-16: every remembered text followed by CR LF.
    void history_text_get(String& out);
    // The list cut to history_max entries.
    void history_trim();

    bool text_remembers() override { return true; }
    void text_remember() override;
    bool menu_command(int id) override;
    bool value_exchange(Serializer& s) override;
    void history_menu_add(Menu& menu) override;
};

// The glyph list (type 23): the 79 framework glyphs; its value is the
// chosen glyph's number.
class GlyphComboboxControl : public ComboboxControl {
public:
    static constexpr int32_t GLYPH_COUNT = 79;
    GlyphComboboxControl();
    GlyphComboboxControl(const GlyphComboboxControl& other) = default;

    int32_t glyph_get() const { return list.selected_value_get(); }
    bool glyph_set(int32_t number) { return value_select(number); }
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
};

// The system's character sets; the feature button shows the chosen one's
// characters.
class CharsetComboboxControl : public ComboboxControl {
public:
    CharsetComboboxControl();
    CharsetComboboxControl(const CharsetComboboxControl& other) = default;

    ButtonControl* charmap_button_add();
    // The selected entry's value; 1 (the default set) when none.
    int32_t charset_get() const;
    bool charmap_show();
    bool menu_command(int id) override;
};

// Code pages its owner puts in (the code page as each entry's value), with
// a "Preview" button for their characters.
class CodePageComboboxControl : public ComboboxControl {
public:
    CodePageComboboxControl();
    CodePageComboboxControl(const CodePageComboboxControl& other) = default;

    // The selected entry's value; -1 when none.
    int32_t code_page_selected() const;
    // Whether the code page shows in the Unicode character map.
    static bool unicode_preview(int32_t code_page);
    bool preview();
    bool menu_command(int id) override;
};

// The character maps these lists open belong to the dialog kit: while its
// slot is not installed (when the list is made) the buttons are disabled
// and the command does nothing.
bool combobox_charmap_available();

// The mailbox's TLS mode: a fixed list of the four modes, valued 0-3.
void tls_mode_names_add(ComboboxControl& list);

class TlsModeDropDown : public ComboboxControl {
public:
    TlsModeDropDown();
    TlsModeDropDown(const TlsModeDropDown& other) = default;
};

} // namespace kx
