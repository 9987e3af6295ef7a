#pragma once
// Listbox: a scrolling list of text entries with an optional caption above
// it and an optional row of feature buttons below it (control type 5).
//
// An entry carries an 8-bit text (Windows-1252), a UTF-16 text when it was
// added as one (the 8-bit text then holds its conversion, '?' for what does
// not convert), a 32-bit value, an alias, an optional glyph, icon and colour
// swatch, and its selected bit. In single selection `selected` is the one
// current entry and its selected bit mirrors it; in multiple selection every
// entry's bit is its own and `selected` is only the focus entry. A check
// list is a multiple-selection list that shows a check box in every row.
//
// Every selection change is reported before and after to the list, each
// owner up its subcontrol chain and then the window (list_changing /
// list_changed); every deletion is first offered to the window, which may
// veto it (list_delete_query), and reported afterwards (list_deleted).
// `busy` makes a selection change asked for from inside such a report
// answer false instead of recursing.
//
// Rectangles are inclusive, in the window's logical coordinates.
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_button.h"
#include "controls/kx_scrollbar.h"
#include "draw/kx_margins.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class DeviceContext;
class Icon;

// --- list_flags ---
constexpr uint32_t LIST_SORTED = 0x1;
constexpr uint32_t LIST_MULTIPLE = 0x2;
constexpr uint32_t LIST_ALIAS_CASE = 0x4;
constexpr uint32_t LIST_TEXT_CASE = 0x8;
constexpr uint32_t LIST_IN_ORDER = 0x10;
constexpr uint32_t LIST_RENAME_FRESH = 0x20;
constexpr uint32_t LIST_ADD_ENTRY = 0x40;
constexpr uint32_t LIST_DELETING = 0x80;
constexpr uint32_t LIST_INSERT_ENTRY = 0x100;
constexpr uint32_t LIST_MOVING = 0x200;
constexpr uint32_t LIST_RENAMING = 0x400;
constexpr uint32_t LIST_CLICK_AT_PRESS = 0x800;
constexpr uint32_t LIST_NO_HOT = 0x1000;
constexpr uint32_t LIST_PASTE = 0x2000;
constexpr uint32_t LIST_ESC_REPORTED = 0x4000;
constexpr uint32_t LIST_RIGHT_KEEPS_SELECTION = 0x8000;
constexpr uint32_t LIST_SHOW_CHECKS_FIRST = 0x10000;
constexpr uint32_t LIST_DOUBLE_CLICK_RENAMES = 0x20000;
constexpr uint32_t LIST_CLEAR_MENU = 0x80000;
constexpr uint32_t LIST_CHECK_MODE = 0x100000;
constexpr uint32_t LIST_CLICK_TOGGLES = 0x200000;
constexpr uint32_t LIST_DELETE_ALL_MENU = 0x400000;
constexpr uint32_t LIST_VALUE_KEEPS = 0x800000;
constexpr uint32_t LIST_ALPHABETIZE_MENU = 0x1000000;
constexpr uint32_t LIST_NO_SCROLLBAR = 0x2000000;
constexpr uint32_t LIST_WHOLE_ROWS = 0x4000000;
constexpr uint32_t LIST_DOUBLE_AFTER_SELECT = 0x8000000;
constexpr uint32_t LIST_SINGLE_CHECK_MOVES = 0x10000000;
constexpr uint32_t LIST_NO_SEARCH_MENU = 0x20000000;
constexpr uint32_t LIST_NO_CTRL_A = 0x40000000;
constexpr uint32_t LIST_NO_TOOLS_MENU = 0x80000000u;

// --- list_flags2 ---
constexpr uint32_t LIST2_RENAME_KEEPS_SELECTION = 0x1;
constexpr uint32_t LIST2_RENAME_WIDE = 0x2;
constexpr uint32_t LIST2_MARKS_CHANGED = 0x4;
constexpr uint32_t LIST2_TOOLS_FLAT = 0x8;
constexpr uint32_t LIST2_RENAME_ENDING = 0x10;

// --- entry_flags ---
constexpr uint32_t LIST_ENTRY_SELECTED = 0x1;
constexpr uint32_t LIST_ENTRY_NOT_IN_VALUE = 0x2;

// --- Flags of entry_add and the bulk addition ---
constexpr uint32_t LIST_ADD_NEW_TEXT = 0x1;
constexpr uint32_t LIST_ADD_NEW_VALUE = 0x2;
constexpr uint32_t LIST_ADD_NEW_ALIAS = 0x4;
constexpr uint32_t LIST_ADD_MAKE_UNIQUE = 0x8;
constexpr uint32_t LIST_ADD_BATCH = 0x10;
constexpr uint32_t LIST_ADD_CLEAR = 0x40;
constexpr uint32_t LIST_ADD_ALIAS_BRACES = 0x80;
constexpr uint32_t LIST_ADD_NUMBER_BRACKETS = 0x100;
constexpr uint32_t LIST_ADD_COMMAS = 0x200;
constexpr uint32_t LIST_ADD_DOUBLE_COMMAS = 0x400;
constexpr uint32_t LIST_ADD_SELECTED = 0x800;
constexpr uint32_t LIST_ADD_FRONT = 0x1000;
constexpr uint32_t LIST_ADD_FIRST_LINE = 0x2000;
constexpr uint32_t LIST_ADD_WIDE = 0x4000;
constexpr uint32_t LIST_ADD_UTF8 = 0x8000;
constexpr uint32_t LIST_ADD_NOT_IN_VALUE = 0x10000;
constexpr uint32_t LIST_ADD_TRIM_LEFT = 0x20000;
constexpr uint32_t LIST_ADD_TRIM_RIGHT = 0x40000;

// --- Event codes of the selection reports ---
constexpr int32_t LIST_EVENT_PROGRAM = 1;
constexpr int32_t LIST_EVENT_KEYBOARD = 2;
constexpr int32_t LIST_EVENT_CLICK = 3;
constexpr int32_t LIST_EVENT_DOUBLE_CLICK = 4;
constexpr int32_t LIST_EVENT_DROPPED = 5;
constexpr int32_t LIST_EVENT_DRAG = 6;
constexpr int32_t LIST_EVENT_ENTER = 7;
constexpr int32_t LIST_EVENT_ESC = 8;
constexpr int32_t LIST_EVENT_RIGHT = 9;
constexpr int32_t LIST_EVENT_ALL = 10;
constexpr int32_t LIST_EVENT_CLEARED = 11;
constexpr int32_t LIST_EVENT_COMMAND = 12;
constexpr int32_t LIST_EVENT_FOUND = 13;

// --- Flags of entry_delete ---
constexpr uint32_t LIST_DELETE_NO_VETO = 0x1;
constexpr uint32_t LIST_DELETE_NO_RESELECT = 0x2;
constexpr uint32_t LIST_DELETE_NO_BUTTONS = 0x4;
constexpr uint32_t LIST_DELETE_NO_REPAINT = 0x8;

// --- Feature-button kinds ---
constexpr uint32_t LIST_BUTTON_ALWAYS = 0;
constexpr uint32_t LIST_BUTTON_FOCUS = 1;
constexpr uint32_t LIST_BUTTON_ENTRIES = 2;
constexpr uint32_t LIST_BUTTON_SELECTION = 4;
constexpr uint32_t LIST_BUTTON_NEVER_SHOWN = 0x400;

// --- Commands ---
constexpr int LIST_COMMAND_MOVE_UP = 11018;
constexpr int LIST_COMMAND_MOVE_DOWN = 11019;
constexpr int LIST_COMMAND_COPY_LIST = 11083;
constexpr int LIST_COMMAND_DELETE_ALL = 11097;
constexpr int LIST_COMMAND_UNCHECK_ALL = 11157;
constexpr int LIST_COMMAND_SEARCH_AGAIN = 11173;
constexpr int LIST_COMMAND_SEARCH = 11182;
constexpr int LIST_COMMAND_MENU = 11214;
constexpr int LIST_COMMAND_COPY_ENTRY = 11219;
constexpr int LIST_COMMAND_TOP = 11258;
constexpr int LIST_COMMAND_DUPLICATES = 11261;
constexpr int LIST_COMMAND_BOTTOM = 11280;
constexpr int LIST_COMMAND_ADD = 11325;
constexpr int LIST_COMMAND_DELETE_SELECTION = 11327;
constexpr int LIST_COMMAND_INSERT = 11331;
constexpr int LIST_COMMAND_RENAME = 11345;
constexpr int LIST_COMMAND_CHECK_ALL = 11360;
constexpr int LIST_COMMAND_STATISTICS = 11380;
constexpr int LIST_COMMAND_ALPHABETIZE = 11415;

// A value of value_by_text that finds nothing.
constexpr int32_t LIST_NO_VALUE = INT32_MIN;

struct ListboxEntry {
    uint32_t entry_flags = 0;
    int32_t value = 0;
    uint32_t glyph = 0;         // stock shape; 0 none
    std::string text;           // 8-bit
    std::u16string text_wide;   // empty for an 8-bit entry
    std::string alias;
    Icon* icon = nullptr;       // borrowed; drawn when there is no glyph
    int32_t swatch = -1;        // 0x00BBGGRR; a non-zero top byte: none

    bool is_wide() const { return !text_wide.empty(); }
    bool selected() const { return (entry_flags & LIST_ENTRY_SELECTED) != 0; }
};

struct ListboxFeatureButton {
    uint32_t kind = LIST_BUTTON_ALWAYS;
    ButtonControl button;
};

// The caption's colours are the list's skin elements.
class ListboxCaption : public ControlCaption {
public:
    bool text_color_get(Color& out) override;
    int background_element_get() override;
};

// Texts and their conversions (Windows-1252 is the control's code page).
std::u16string list_text_wide(const std::string& text);
std::string list_text_narrow(const std::u16string& text);
std::string list_text_utf8(const std::u16string& text);
std::u16string list_text_from_utf8(const std::string& text);

// An entry's text as it shows in a width of pixels: whole when it fits (or
// holds a tab, whose stops lay it out), else cut at its end with an
// ellipsis, U+2026 (0x85 in the control's code page), as Windows ends a
// text that does not fit; a surrogate pair is never split.
std::u16string list_text_fit_w(const DeviceContext& dc, const char16_t* text, int n, int width);
std::string list_text_fit_a(const DeviceContext& dc, const char* text, int n, int width);

// The value exchange's text forms, pure so they can be tested and fuzzed
// apart from the control.
// Mode 5: each text in double quotes (inner quotes doubled), joined by ",",
// the whole in braces. The UTF-16 form quotes per character.
std::string list_value_quoted_join(const std::vector<std::string>& texts);
std::u16string list_value_quoted_join_w(const std::vector<std::u16string>& texts);
// One enclosing "{" "}" stripped, then the comma-separated, quote-aware
// items (a doubled quote inside quotes is one quote).
std::vector<std::string> list_value_quoted_split(const std::string& value);
std::vector<std::u16string> list_value_quoted_split_w(const std::u16string& value);
// Mode 6's item: every byte that could be taken for a separator, an escape,
// the "all" mark "*" or the inversion mark "!" is percent-encoded.
std::string list_value_item_encode(const std::string& text);
std::string list_value_item_decode(const std::string& item);
// Mode 6 parsed: all (the value was "*"), inverted (a leading "!"), items.
struct ListCheckValue {
    bool all = false;
    bool inverted = false;
    std::vector<std::string> items;
};
ListCheckValue list_check_value_parse(const std::string& value);

// The sort order: 8-bit texts ignoring ASCII case byte by byte (a shorter
// text first); UTF-16 texts ignoring case by character.
int list_compare_narrow(const std::string& a, const std::string& b);
int list_compare_wide(const std::u16string& a, const std::u16string& b);

class Editbox;
class Listbox;
class Menu;

// The drag-out text of entries (format 1: each followed by CR LF; format
// 15, a file list: each non-empty text followed by a zero, one more zero
// at the end), as bytes: UTF-16 units with wide, else 8-bit.
std::string list_drag_data_build(const std::vector<std::string>& texts, const std::vector<std::u16string>& texts_w,
                                 int32_t format, bool wide);

// What a window hears of its lists: a window class that wants the reports
// derives from this beside WindowBase. The selection is about to change
// and has changed (code: how; true from list_changed: handled), an entry's
// deletion is asked (true vetoes) and done. By default nothing is taken
// and nothing vetoed.
class ListboxWindowHooks {
public:
    virtual ~ListboxWindowHooks() = default;
    virtual void list_changing(Listbox*, int32_t) {}
    virtual bool list_changed(Listbox*, int32_t) { return false; }
    virtual bool list_delete_query(Listbox*, int32_t) { return false; }
    virtual void list_deleted(Listbox*, int32_t) {}
    // Entries inserted, moved and renamed in place: the queries answer
    // true to veto (a rename or insert query: to take the action over).
    virtual void list_inserted(Listbox*, int32_t) {}
    virtual bool list_move_query(Listbox*, int32_t, int32_t) { return false; }
    virtual bool list_insert_query(Listbox*) { return false; }
    virtual bool list_rename_query(Listbox*, int32_t) { return false; }
    virtual void list_rename_begun(Listbox*, int32_t) {}
    // The text about to be stored (8-bit or UTF-16 units by wide); the
    // window may turn the end into a cancel through the last argument.
    virtual bool list_rename_end_query(Listbox*, int32_t, const String&, bool, bool&) { return false; }
    virtual void list_rename_ended(Listbox*, int32_t, bool) {}
    // Entries of the list's context menu at its beginning, middle and end.
    virtual void list_menu_begin(Listbox*, Menu&) {}
    virtual void list_menu_middle(Listbox*, Menu&) {}
    virtual void list_menu_end(Listbox*, Menu&) {}
};

// What a control hears of a list among its subcontrols (and the list of
// itself), before the window does: true from child_changed ends the
// delivery as handled; the answers to child_delete_query are not asked.
class ListboxOwnerHooks {
public:
    virtual ~ListboxOwnerHooks() = default;
    virtual void child_changing(Listbox*, int32_t) {}
    virtual bool child_changed(Listbox*, int32_t) { return false; }
    virtual void child_delete_query(Listbox*, int32_t) {}
    virtual void child_deleted(Listbox*, int32_t) {}
};

class Listbox : public Control, public ListboxOwnerHooks {
public:
    Listbox();
    Listbox(const Listbox& other);
    Listbox& operator=(const Listbox&) = delete;
    ~Listbox() override;

    // --- Fields ---
    ListboxCaption caption;
    Margins outer_margins{0, 0, 0, 0};
    Margins entry_margins{0.15, 0.1, 0.15, 0.1};
    int32_t rename_index = -1;
    int32_t text_rule = 2;
    std::vector<ListboxEntry> entries;
    uint32_t list_flags = 0;
    uint32_t list_flags2 = 0;
    int32_t rows_full = 0;
    int32_t rows_partial = 0;
    int32_t min_rows = 4;
    int32_t scrollbar_width = 0;
    int32_t selected = -1;
    int32_t value_mode = 4;
    int32_t width_hint = 100;
    int32_t first_visible = 0;
    int32_t hot_index = -1;
    bool (*validator)(const String& text) = nullptr;
    int32_t double_click_command = CONTROL_COMMAND_NONE;
    uint8_t press_pending = 0;
    uint8_t hot_tracking = 1;
    int32_t selection_arrow = 0;
    int32_t value_encoding = 0; // 0 8-bit, 1 UTF-8, 2 UTF-16
    uint8_t busy = 0;
    float icon_inset = 0.0f;
    String paste_separators;
    int32_t double_click_index = -1;
    int32_t drag_format = -32768;
    int32_t drag_effects = 1;
    uint8_t drag_wide = 0;
    std::vector<std::unique_ptr<ListboxFeatureButton>> feature_buttons;
    ScrollbarControl scrollbar;

    int count() const { return int(entries.size()); }
    bool valid_index(int i) const { return i >= 0 && i < count(); }
    bool multiple() const { return (list_flags & LIST_MULTIPLE) != 0; }
    bool check_mode() const { return (list_flags & LIST_CHECK_MODE) != 0; }
    bool renaming() const { return rename_index >= 0; }

    // The check-list form: multiple selection with check boxes, every
    // click toggling one entry.
    void check_mode_set();

    // --- Entries: adding (kx_listbox_entries.cpp) ---
    // The 8-bit (or, with LIST_ADD_WIDE, UTF-16 as char16_t units) text;
    // the new entry, null when refused.
    ListboxEntry* entry_add(const char* text, int32_t value, const char* alias, uint32_t flags);
    ListboxEntry* entry_add_wide(const char16_t* text, int32_t value, const char* alias, uint32_t flags);
    void entries_add_list(const std::vector<std::string>& texts, uint32_t flags);
    void entries_add_list_wide(const std::vector<std::u16string>& texts, uint32_t flags);
    // Split at "," honouring quotes (LIST_ADD_COMMAS), else into lines.
    void entries_set_from_text(const std::string& text, uint32_t flags);
    void entries_set_from_text_wide(const std::u16string& text, uint32_t flags);
    // A block of texts, each ended by a zero, the block by a second one.
    void entries_add_block(const char* block, uint32_t flags);
    bool entry_insert(const char* text, int index, int32_t value);
    void entry_count_set(int n);
    void entries_copy_from(const Listbox& other);
    // What the text rule and the validator say of a text.
    bool text_acceptable(const std::string& text, bool wide, const std::u16string& text_w) const;

    // --- Finding (-1 when none) ---
    int find_by_text(const char* text) const;
    int find_by_text_wide(const char16_t* text) const;
    int find_by_prefix(const char* text) const;
    int find_by_prefix_wide(const char16_t* text) const;
    int find_by_alias(const char* alias) const;
    int find_by_value(int32_t value) const;
    ListboxEntry* entry_by_value(int32_t value);
    int find_by_number(int32_t n) const;
    int32_t value_by_text(const char* text) const;

    // --- Reading one entry ---
    std::string entry_text_get(int index) const;
    std::u16string entry_text_get_wide(int index) const;
    // 1200 the UTF-16 text (as its bytes), 65001 UTF-8, any other code
    // page the 8-bit text.
    std::string entry_text_get_as(int index, int code_page) const;
    std::vector<std::string> entry_texts_get() const;
    std::vector<std::u16string> entry_texts_get_wide() const;
    std::string entry_text_by_value(int32_t value) const { return entry_text_get(find_by_value(value)); }
    std::u16string entry_text_by_value_wide(int32_t value) const { return entry_text_get_wide(find_by_value(value)); }
    std::string entry_text_by_alias(const char* alias) const { return entry_text_get(find_by_alias(alias)); }
    std::u16string entry_text_by_alias_wide(const char* alias) const
    {
        return entry_text_get_wide(find_by_alias(alias));
    }
    std::string entry_alias_get(int index) const;
    int32_t entry_value_get(int index) const;
    bool entry_is_selected(int index) const;
    bool value_is_selected(int32_t value) const;
    Rect entry_rect_get(int index) const;

    // --- Changing one entry ---
    bool entry_text_set(int index, const char* text);
    bool entry_text_store(int index, const char* text);
    bool entry_text_set_w(int index, const char16_t* text);
    bool entry_alias_set(int index, const char* alias);
    bool entry_value_set(int index, int32_t value);
    bool entry_glyph_set(int index, uint32_t glyph);
    bool entry_text_set_by_value(int32_t value, const char* text) { return entry_text_set(find_by_value(value), text); }
    bool entry_text_set_by_value_w(int32_t value, const char16_t* text)
    {
        return entry_text_set_w(find_by_value(value), text);
    }

    // --- Sorting and duplicates ---
    void sorted_set(bool on);
    void sort();
    void sort_if_enabled();
    int duplicates_remove();
    // The repeated 8-bit texts, each once, in the order of their first
    // repeat.
    std::vector<std::string> duplicates_find() const;
    void duplicates_report();

    // --- Selection state (kx_listbox_select.cpp) ---
    int selected_index_get() const { return selected; }
    std::string selected_text_get() const { return entry_text_get(selected); }
    std::u16string selected_text_get_wide() const { return entry_text_get_wide(selected); }
    std::string selected_alias_get() const { return entry_alias_get(selected); }
    int32_t selected_value_get() const { return valid_index(selected) ? entries[size_t(selected)].value : -1; }
    ListboxEntry* selected_entry_get() { return valid_index(selected) ? &entries[size_t(selected)] : nullptr; }
    bool selected_text_set(const char16_t* text) { return entry_text_set_w(selected, text); }
    bool entry_selected_get(int index) const { return entry_is_selected(index); }
    int has_selection() const;
    bool has_current() const;
    int selected_count() const;
    int next_selected(int index) const;
    int prev_selected(int index) const;

    // --- Changing the selection ---
    bool select(int index, int32_t code);
    bool entry_check_set(int index, bool on);
    bool entry_check(int index, bool on) { return entry_check_set(index, on); }
    bool entry_toggle(int index, int32_t code);
    bool entry_select_at(int index, int32_t code);
    bool entry_check_by_value(int32_t value);
    bool select_by_value(int32_t value);
    bool entry_check_by_text(const char* text, bool on);
    bool entry_check_by_text_wide(const char16_t* text);
    bool select_by_alias(const char* alias);
    bool select_by_text(const char* text);
    bool select_at_point(int x, int y);
    bool select_best_prefix(const char* text);
    bool range_select(int from, int to);
    void all_select(uint32_t flags);
    bool selection_clear(uint32_t flags);
    void select_all_set(bool on, uint32_t flags);
    void selection_drop(uint32_t flags);
    // modifiers: 1 Shift, 2 Ctrl. The clicked index or -1.
    int click_handle(uint32_t modifiers, int32_t code, int x, int y);

    // --- Deleting ---
    bool entry_delete(int index, uint32_t flags);
    bool entry_delete_by_value(int32_t value);
    int delete_selection();
    void delete_all();
    void clear() override;
    void entries_clear() { entries.clear(); }

    // --- Inserting, moving and renaming in place (kx_listbox_edit.cpp) ---
    void insert_new_entry();
    bool insert_and_rename(int index);
    // key: KEY_UP, KEY_DOWN, KEY_PAGE_UP or KEY_PAGE_DOWN; modifiers as
    // key_down's (Alt needed, Shift or Ctrl to the ends).
    bool move_by_key(uint32_t key, uint32_t modifiers);
    void entry_move_to_front(int index) { entries_move_to_front(index); }
    bool entries_move(int from, int to);
    // flags: 0x1 the entry was just inserted (a cancel deletes it), 0x2
    // wait until the rename ends.
    bool rename_begin(int index, uint32_t flags, int32_t code);
    // True when none runs or it ended; false while the window vetoes or an
    // earlier end is still finishing.
    bool rename_end(bool cancel);
    Editbox* rename_editbox_get() { return rename_editbox.get(); }

    // --- Menu, clipboard, statistics and drag (kx_listbox_menu.cpp) ---
    ListboxFeatureButton* add_button_add();
    ListboxFeatureButton* delete_button_add();
    ListboxFeatureButton* rename_button_add();
    // Move Up and Move Down; sets LIST_MOVING.
    void move_buttons_add();
    ListboxFeatureButton* menu_button_add();
    std::string statistics_text_get();
    void statistics_show();
    bool entry_text_copy();
    bool list_copy();
    // Clipboard text split at paste_separators into entries; false (with
    // the "SystemHand" sound) when pasting is off or there is no text.
    bool clipboard_paste();
    bool text_paste(const std::string& text);
    // What dragging the selection out carries; empty when nothing.
    std::string drag_data_build();
    // One entry's dragged text: UTF-16 with drag_wide, else 8-bit (bytes).
    std::string entry_drag_text(int index) const;
    // A derived list may refuse a drag, or hear that one starts.
    virtual bool drag_refused() { return false; }
    virtual void drag_started() {}
    // A finished drag's effect: a move deletes the selection.
    void drag_finished(uint32_t effect);
    // A press on a selected entry turned into a drag: the selection goes
    // out as drag_format with drag_effects; true when a drag ran.
    bool drag_begin(int x, int y, intptr_t button) override;
    // Whether a press at the point arms a drag: the list drags out and the
    // entry under it is selected.
    bool drag_armable_at(int x, int y);
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override;

    // --- Notifications ---
    void list_changing(int32_t code);
    bool list_changed(int32_t code);
    // True when the window vetoes the deletion.
    bool delete_query(int index);
    void deleted_report(int index);
    bool notify_pair(int32_t code);

    // --- Layout, scrolling, painting, input (kx_listbox_view.cpp) ---
    virtual int entry_height();
    int chrome_width();
    int caption_height();
    Rect caption_rect_get();
    Rect list_area_get();
    // The entry under a window point, -1 when none.
    int entry_at(int x, int y);
    void entry_show(int index, int mode);
    void selection_scroll(int mode) { entry_show(selected, mode); }
    void selection_show() { entry_show(selected, 1); }
    void scrollbar_configure();
    void scroll_steps_update();
    void hot_index_set(int index);
    // Type-ahead of one letter: true when an entry was selected.
    bool type_ahead(char letter);
    // A new search (prompting), or again with the remembered text.
    bool search(bool again);
    virtual void entries_paint(DeviceContext& dc, const Rect& area);
    virtual void entry_paint(DeviceContext& dc, const Rect& row, int index);
    virtual void hot_frame_paint(DeviceContext& dc, const Rect& row, int index, uint32_t colour);
    // Hooks for the classes that embed or derive from the list.
    virtual void entry_added(ListboxEntry&) {}
    virtual void scrolled() {}

    // --- Feature buttons ---
    ListboxFeatureButton* feature_button_add(const char* text, int command, const char* tip, uint32_t kind,
                                             Icon* icon);
    ListboxFeatureButton* check_all_button_add();
    ListboxFeatureButton* uncheck_all_button_add();
    void feature_buttons_update();

    // --- Control overrides ---
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    // The texts' modes (4 and 5) with value_encoding 2.
    bool value_is_utf16() const override { return (value_mode == 4 || value_mode == 5) && value_encoding == 2; }
    bool is_default() override;
    void default_restore() override;
    int min_height_get(int width) override;
    int natural_width_get() override;
    void shown_changing(bool showing) override;
    void relayout(uint32_t flags) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void focus_changed(bool gained) override;
    void window_attached() override;
    void timer_tick() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    void mouse_enter(int x, int y, uint32_t flags) override;
    bool hit_test(int x, int y) override;
    void mouse_leave() override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool right_down(int x, int y, uint32_t flags) override;
    bool right_click_own(int x, int y, uint32_t flags) override;
    void scrollbar_changed(Control* bar, int value) override;
    String& text_get(String& out) override;
    bool text_set(const char* t) override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    int32_t list_value_get() override { return valid_index(selected) ? entries[size_t(selected)].value : INT32_MIN; }

private:
    friend class ListboxTestAccess;
    void links_make();
    void changed_mark();
    void entry_invalidate(int index);
    ListboxEntry* entry_store(std::string text, std::u16string text_w, bool wide, int32_t value,
                              const char* alias, uint32_t flags);
    void bulk_add(std::vector<std::string>* narrow, std::vector<std::u16string>* wide, uint32_t flags);
    void value_text_get(String& out, bool quoted);
    void value_text_set(const Var& v, bool quoted);
    void check_value_get(Var& out);
    void check_value_set(const std::string& value);
    void entries_move_to_front(int index);
    int button_row_height();
    void rename_wait();
    std::unique_ptr<Editbox> rename_editbox;
    // The selection before a new entry was inserted to be named: a
    // cancelled name gives it back.
    int rename_restore = -1;
    bool list_changing_blocked = false;
    int paint_entry_height = 0;
    Rect paint_padding;
    uint32_t paint_text_colour = 0;
    uint32_t paint_highlight_colour = 0;
    uint32_t paint_box_colour = 0;
    uint32_t paint_mark_colour = 0;
    int paint_box_inset = 0;
    uint32_t paint_check_flags = 0;
};

// The dialog kit's check list: a listbox in check mode, value mode 6, with
// "Check All" and "Uncheck All" below it.
class CheckListControl : public Listbox {
public:
    CheckListControl();
    CheckListControl(const CheckListControl& other) = default;
};

// Registers code 5 with the control factory.
void listbox_register();

} // namespace kx
