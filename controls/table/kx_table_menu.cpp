// The table's context menu: which entries it offers and where (the row
// entries, a header's column entries, "Table options" and "Table tools",
// the owners' entries at four fixed places) and what the table does when
// one of its commands comes back.

#include "controls/table/kx_table.h"

#include "controls/combo/kx_combobox.h"
#include "controls/windows/kx_text_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <string>

namespace kx {

namespace {

// Commands of the context menu.
constexpr int32_t k_deselect_key = 11006; // "Deselect\tCtrl+D", framework-wide
constexpr int32_t k_widths_default = 11064;
constexpr int32_t k_bookmark_return = 11066;
constexpr int32_t k_bookmark_set = 11067;
constexpr int32_t k_sort_ascending = 11142;
constexpr int32_t k_sort_descending = 11143;
constexpr int32_t k_width_minimize = 11144;
constexpr int32_t k_widths_minimize = 11145;
constexpr int32_t k_unsort = 11146;
constexpr int32_t k_unsort_column = 11147;
constexpr int32_t k_delete_all = 11150;
constexpr int32_t k_statistics = 11151;
constexpr int32_t k_deselect_all = 11152;
constexpr int32_t k_hide_column = 11159; // the column index is the command's value
constexpr int32_t k_copy_cell = 11164;
constexpr int32_t k_check_all = 11174;
constexpr int32_t k_uncheck_all = 11175;
constexpr int32_t k_select_all_key = 11184; // "Select all\tCtrl+A", framework-wide
constexpr int32_t k_select_all_rows = 11212;
constexpr int32_t k_set_column = 11217;
constexpr int32_t k_jump = 11303;
constexpr int32_t k_export_html = 11324;
constexpr int32_t k_export_csv = 11347;
constexpr int32_t k_select_all_other = 11351;
constexpr int32_t k_copy_column = 11362;
constexpr int32_t k_toggle_all = 11370;
constexpr int32_t k_search_column = 11391;
constexpr int32_t k_search_column_again = 11392;
constexpr int32_t k_alt_rows = 11423;
constexpr int32_t k_row_dividers = 11424;
constexpr int32_t k_search = 11425;
constexpr int32_t k_search_again = 11426;
constexpr int32_t k_sort_method = 11437; // + the method, 0..5
constexpr int32_t k_width_maximize = 11450;
constexpr int32_t k_trim_column = 11453;
constexpr int32_t k_widths_maximize = 11456;
constexpr int32_t k_dual_sort = 11462;
constexpr int32_t k_paste_new_rows = 11471;
constexpr int32_t k_align_left = 11498;
constexpr int32_t k_align_right = 11499;
constexpr int32_t k_align_centre = 11500;
// The four ids from 11503 to 11506 belong to this range, so no other command may take one of them.
// menu_command turns the id back into the mode: 11505 gives 11505 - 11503 + 1 = 3.
constexpr int32_t k_columns_fit = 11503; // modes 1..4 from here
constexpr int32_t k_reset_column = 11525;
constexpr int32_t k_clear_current = 11539;
constexpr int32_t k_copy_row = 11571;
constexpr int32_t k_paste_row = 11572;
constexpr int32_t k_search_back = 11575;

// Table flags the menu reads.
constexpr uint32_t k_duplicate_allowed = 0x10;
constexpr uint32_t k_no_csv_export = 0x1000;
constexpr uint32_t k_no_deselect_all = 0x400000;
constexpr uint32_t k_no_ctrl_n_hint = 0x800000;
constexpr uint32_t k_no_column_options = 0x4000000;
constexpr uint32_t k_no_html_export = 0x8000000;
// table_flags2.
constexpr uint32_t k2_no_jump = 0x1;
constexpr uint32_t k2_copy_rows = 0x2;
// Column flags the menu reads.
constexpr uint32_t k_column_no_search = 0x8;
constexpr uint32_t k_column_no_set_all = 0x20;
constexpr uint32_t k_column_no_copy = 0x400;
constexpr uint32_t k_column_sort_menu = 0x800000;
constexpr uint32_t k_column_align_menu = 0x10000000;
constexpr uint32_t k_column_resettable = 0x40000000;

// The glyphs drawn beside the two sort entries.
constexpr int32_t k_glyph_ascending = 0x31;
constexpr int32_t k_glyph_descending = 0x2D;

// The "Sort method" submenu in its order.
struct SortMethodEntry {
    const char* text;
    // The method is stored with its text rather than taken from the entry's place, so the entries
    // can be reordered without changing the command ids or the method that gets checked.
    int32_t method;
};
constexpr SortMethodEntry k_sort_methods[] = {
    {"Text (case insensitive)", TABLE_SORT_TEXT},
    {"Text (case sensitive)", TABLE_SORT_TEXT_CASE},
    {"Numeric (blanks=0)", TABLE_SORT_NUMERIC},
    {"Numeric (blanks=-9999)", TABLE_SORT_NUMERIC_BLANKS_LOW},
    {"Date/time", TABLE_SORT_DATE},
    {"Memory (e.g. 3.1 KB)", TABLE_SORT_MEMORY},
};

// The numbers are the values stored in the table's field, not positions in the list: picking the
// second entry stores 2, the third 0. The entry with a null text ends the list.
constexpr ChoiceItem k_alt_rows_items[] = {{"Default", 1}, {"Enabled", 2}, {"Disabled", 0}, {nullptr, 0}};
constexpr ChoiceItem k_row_dividers_items[] = {{"Default", 1}, {"Visible", 2}, {"Hidden", 0}, {nullptr, 0}};

// Works from the end until the last entry is no separator. The count is tested first, so a menu
// that is empty, or holds nothing but separators, ends the loop without an index of -1.
void separators_trailing_remove(Menu& menu)
{
    while (menu.count() > 0 && menu.is_separator_at(menu.count() - 1))
        menu.trailing_separator_remove();
}

// A submenu left empty goes again, with its entry.
void submenu_drop_if_empty(Menu& menu, Menu* sub)
{
    if (!sub || !sub->is_empty())
        return;
    // The entry is found by its submenu pointer, not by its text. The search runs from the end
    // because the submenu has usually just been added, and it stops at the removal, so no index is
    // used after the entries have shifted.
    for (int i = menu.count() - 1; i >= 0; --i)
        if (menu.at(i)->submenu == sub) {
            menu.option_remove_at(i);
            return;
        }
}

// A radio entry of a submenu that sends its own command.
void radio_add(Menu& menu, const char* text, int32_t command, int32_t value, bool checked)
{
    // The entry is created with its value and then gets a command of its own. menu_command can
    // therefore tell the choices apart by id alone, without reading the value back.
    MenuOption* o = menu.option_add_ex(text, value, 0, 0);
    o->command_set(command);
    o->checked_set(checked);
}

} // namespace

// ===== Building =====

int TableControl::header_button_column(const Control* button) const
{
    // Header slots can be empty, so a null button would otherwise match the first empty slot and
    // be reported as that column.
    if (!button)
        return -1;
    // The button list and the columns can differ in number. Stopping at the shorter one keeps the
    // result usable as an index into columns.
    for (size_t i = 0; i < header_buttons.size() && int(i) < column_count(); ++i)
        if (header_buttons[i].get() == button)
            return int(i);
    return -1;
}

// A valid current row is enough in any selection mode. With several rows selectable (mode 2) a
// selection also counts, even when there is no current row.
bool TableControl::menu_delete_offered() const
{
    if (current_row >= 0 && current_row < row_count())
        return true;
    return selection_mode == 2 && any_selected();
}

void TableControl::context_menu_hook(Menu& menu, int place)
{
    // A hook runs an owner's code, which may destroy the table. The reference is tested after each
    // owner, before the loop goes on or owner_window() is called. Nothing tests it after the
    // window's hook, so callers hold their own reference and test that.
    const ControlRef self(this);
    for (TableOwner* o : owning_controls()) {
        o->table_menu_hook(this, menu, place);
        if (!self.alive())
            return;
    }
    if (TableOwner* w = owner_window())
        w->table_menu_hook(this, menu, place);
}

// Returns true when the building was cut short, because the table is hidden or a hook destroyed
// it, and false when the menu is complete. It also leaves context_column and context_row behind,
// which the commands work with later.
bool TableControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!is_visible())
        return true;
    const ControlRef self(this);
    const MenuFillState fill = menu_fill_state();
    const bool enabled = !flag_test(CONTROL_DISABLED);
    const int selected = has_selection();
    int header_column = header_button_column(fill.clicked);
    bool header_click = header_column >= 0;
    menu.separator_add();

    // Where the menu opens: the cell, else the header, under the point.
    context_column = header_click ? header_column : -1;
    // Both context fields are reset before the point is looked at, so a menu opened without a
    // point, or beside the cells and headers, does not inherit the row of an earlier menu.
    context_row = -1;
    if (fill.point_given) {
        int position = -1, column = -1;
        if (cell_at_point(at, position, column)) {
            context_column = column;
            // cell_at_point answers with a position in the displayed order. display_row_get turns
            // it into the row itself, which differs from the position as soon as the table is
            // sorted.
            context_row = display_row_get(position);
        } else if (const int h = header_column_at_point(at); h >= 0) {
            // A hit on the header under the point counts as a header click even if no header
            // button was reported as clicked, so the column entries appear in both cases.
            context_column = h;
            header_click = true;
        }
    }
    const bool has_cell = context_row >= 0 && context_column >= 0;

    // Decides whether the tools stand directly in this menu or in a "Table tools" submenu. Mode 2
    // or a source of 0 puts them in directly. Mode 1 does so just when the menu was empty before
    // the table's turn and no header was clicked: with 3 entries before, mode 1 gives the submenu.
    bool flat = tools_menu_mode == 2 || source == 0;
    if (tools_menu_mode == 1 && fill.entries_before == 0 && !header_click)
        flat = true;

    // The four hook calls fix the places where owners can add entries: first of all, after the
    // column entries, after the row entries, and at the end. Each is followed by a test that the
    // table still exists, since the code after it reads members.
    context_menu_hook(menu, TABLE_MENU_HOOK_A);
    if (!self.alive())
        return true;
    if (header_click) {
        column_menu_build(menu, context_column);
        menu.separator_add();
    }
    context_menu_hook(menu, TABLE_MENU_HOOK_B);
    if (!self.alive())
        return true;

    if (has_cell) {
        const TableColumn& c = columns[size_t(context_column)];
        // A password column's text never leaves the table by its menu.
        if (c.kind == TABLE_KIND_TEXT && (c.flags & TABLE_COLUMN_READ_ONLY) && !(c.flags & TABLE_COLUMN_PASSWORD))
            menu.option_add("Copy cell text", k_copy_cell, nullptr, 0);
    }
    // The entries in this block change, copy or select rows, and a disabled table offers none of
    // them.
    if (enabled) {
        if (table_flags2 & k2_copy_rows) {
            const char* s = selection_mode == 2 ? "s" : "";
            if (row_count() > 0)
                menu.option_add((std::string("Copy row") + s).c_str(), k_copy_row, nullptr, 0);
            // Pasting is offered at zero rows too, unlike copying, which needs a row to take.
            menu.option_add((std::string("Paste row") + s).c_str(), k_paste_row, nullptr, 0);
        }
        if (table_flags & TABLE_ADD_ALLOWED)
            menu.option_add("Add row", TABLE_COMMAND_ADD, nullptr, 0);
        // The label follows the number of selected rows: 3 selected gives "Delete rows", while
        // none or one gives "Delete row".
        if ((table_flags & TABLE_DELETE_ALLOWED) && menu_delete_offered())
            menu.option_add(selected > 1 ? "Delete rows" : "Delete row", TABLE_COMMAND_DELETE, nullptr, 0);
        // A header click already brings its own "Don't sort rows" from column_menu_build when that
        // column is sorted. This one sends k_unsort, which ends the whole sort, where the header's
        // k_unsort_column concerns the clicked column.
        if (!header_click && sort_column >= 0)
            menu.option_add("Don't sort rows", k_unsort, nullptr, 0);
        if ((table_flags & k_duplicate_allowed) && current_cell_valid())
            menu.option_add("Duplicate row", TABLE_COMMAND_DUPLICATE_ROW, nullptr, 0);
        // While a sort is active the sort decides where rows stand, so moving one by hand is not
        // offered.
        if ((table_flags & TABLE_MOVE_ALLOWED) && sort_column < 0 && current_cell_valid()) {
            menu.option_add("Move row up\tAlt+Up", TABLE_COMMAND_MOVE_UP, nullptr, 0);
            menu.option_add("Move row down\tAlt+Down", TABLE_COMMAND_MOVE_DOWN, nullptr, 0);
        }
        // context_column is -1 when the menu opened on neither a cell nor a header, so the range
        // is tested before the column is read.
        const bool column_selects = context_column >= 0 && context_column < column_count() &&
                                    (columns[size_t(context_column)].flags & TABLE_COLUMN_MULTI_SELECT);
        // The two entries depend on how much is selected. With 3 of 10 visible rows selected both
        // appear, with none just "Select all rows", and with all 10 just "Deselect all rows".
        if (row_count() > 1 && (selection_mode == 2 || column_selects)) {
            if (selected > 0 && !(table_flags & k_no_deselect_all))
                menu.option_add("Deselect all rows", k_deselect_all, nullptr, 0);
            if (selected < visible_row_count)
                menu.option_add("Select all rows", k_select_all_rows, nullptr, 0);
        }
        // The direct form sits inside the enabled block, so a disabled table with flat set gets no
        // tools. In the submenu form further down, a disabled table still gets the tools that
        // table_tools_build adds before its own test.
        if (flat) {
            table_tools_build(menu);
            separators_trailing_remove(menu);
        }
    }

    context_menu_hook(menu, TABLE_MENU_HOOK_C);
    if (!self.alive())
        return true;
    Menu* options = menu.submenu_add("Table options", nullptr, 0);
    table_options_build(*options);
    submenu_drop_if_empty(menu, options);
    // The submenu is sorted by text once it is filled, so the order of the calls in
    // table_tools_build shows in the direct form alone.
    if (!flat) {
        Menu* tools = menu.submenu_add("Table tools", nullptr, 0);
        table_tools_build(*tools);
        if (tools->is_empty())
            submenu_drop_if_empty(menu, tools);
        else
            tools->sort_by_text_i();
    }
    context_menu_hook(menu, TABLE_MENU_HOOK_D);
    if (!self.alive())
        return true;
    return false;
}

void TableControl::column_menu_build(Menu& menu, int column)
{
    if (column < 0 || column >= column_count())
        return;
    const TableColumn& c = columns[size_t(column)];
    // The entries are judged by the visible rows, not by row_count(): a table whose rows are all
    // filtered from view gets no sort, copy or search entry for the column.
    const int rows_shown = visible_row_count;
    // A text column counts as editable unless it is read-only. A number column counts as editable
    // whatever its read-only flag says, which decides about pasting, filling and the rest below.
    const bool text_kind = c.kind == TABLE_KIND_TEXT && !(c.flags & TABLE_COLUMN_READ_ONLY);
    const bool editable_kind = text_kind || c.kind == TABLE_KIND_NUMBER;
    // Password texts are neither copied out nor searched.
    const bool secret = (c.flags & TABLE_COLUMN_PASSWORD) != 0;
    menu.separator_add();
    if (rows_shown > 0) {
        if (column_sortable(column)) {
            menu.glyph_option_add("Sort ascending", k_sort_ascending, k_glyph_ascending);
            menu.glyph_option_add("Sort descending", k_sort_descending, k_glyph_descending);
        }
        // With dual sorting the column can be the primary or the secondary one. menu_command finds
        // out which when the command arrives.
        if (column == sort_column || column == secondary_sort_column)
            menu.option_add("Don't sort rows", k_unsort_column, nullptr, 0);
    }
    // Check and glyph columns can be minimized but are not offered the maximum width.
    if (c.kind != TABLE_KIND_CHECK && c.kind != TABLE_KIND_GLYPH)
        menu.option_add("Column width: maximize", k_width_maximize, nullptr, 0);
    menu.option_add("Column width: minimize", k_width_minimize, nullptr, 0);
    if (rows_shown > 0 && !(c.flags & k_column_no_copy) && !secret && (c.kind == TABLE_KIND_TEXT || c.kind == TABLE_KIND_NUMBER))
        menu.option_add("Copy entire column to clipboard", k_copy_column, nullptr, 0);
    if (column_is_check(column) && rows_shown > 0) {
        menu.option_add("Check all", k_check_all, nullptr, 0);
        menu.option_add("Uncheck all", k_uncheck_all, nullptr, 0);
        menu.option_add("Toggle all", k_toggle_all, nullptr, 0);
    }
    // The clipboard is asked while the menu is being built, so the entry is missing when there is
    // no text to paste at that moment.
    if (editable_kind && (table_flags & TABLE_PASTE_ROWS_ALLOWED) && clipboard_has_text())
        menu.option_add("Paste new rows", k_paste_new_rows, nullptr, 0);
    // A read-only column is searchable if rows can be selected. In selection mode 0 it gets no
    // search entry, while an editable text column does. One visible row is too few for a search.
    if (c.kind == TABLE_KIND_TEXT && !(c.flags & k_column_no_search) && !secret &&
        (!(c.flags & TABLE_COLUMN_READ_ONLY) || selection_mode != 0) && rows_shown > 1) {
        menu.option_add("Search column", k_search_column, nullptr, 0);
        // Continuing needs an earlier search, which a search_column of 0 or more shows. The key is
        // left out of the text when the table's flag asks for it, but the entry stays.
        if (search_column >= 0) {
            const char* hint = (table_flags & k_no_ctrl_n_hint) ? "" : "\tCtrl+N";
            menu.option_add((std::string("Search column/continue") + hint).c_str(), k_search_column_again, nullptr, 0);
        }
    }
    if (editable_kind && rows_shown > 1) {
        if (!(c.flags & k_column_no_set_all))
            menu.option_add("Set entire column", k_set_column, nullptr, 0);
        // The cast gives null for a column without an editor and for an editor that is no
        // combobox, and both may be trimmed. Trimming is withheld from a combobox in list mode and
        // from number columns.
        const auto* list = dynamic_cast<const ComboboxControl*>(c.editor.get());
        if (c.kind != TABLE_KIND_NUMBER && !(list && list->list_mode()))
            menu.option_add("Trim column whitespace", k_trim_column, nullptr, 0);
    }
    if ((c.flags & k_column_resettable) && rows_shown > 1)
        menu.option_add("Reset entire column", k_reset_column, nullptr, 0);
    const ControlRef self(this);
    column_menu_extend(menu, column);
    if (!self.alive())
        return;
    // Despite the flag's name the options are not dropped: they go straight into this menu instead
    // of a "Column options" submenu.
    if (table_flags & k_no_column_options) {
        column_options_build(menu, column);
        return;
    }
    // The submenu is added before it is known whether anything will fill it. A column with neither
    // the alignment nor the sort flag, and nothing from column_options_extend, leaves it empty,
    // and it is taken out again.
    Menu* sub = menu.submenu_add("Column options", nullptr, 0);
    column_options_build(*sub, column);
    submenu_drop_if_empty(menu, sub);
}

void TableControl::column_options_build(Menu& menu, int column)
{
    if (column < 0 || column >= column_count())
        return;
    const TableColumn& c = columns[size_t(column)];
    if (c.flags & k_column_align_menu) {
        Menu* sub = menu.submenu_add("Alignment", nullptr, 0);
        const int32_t now = c.alignment_get();
        radio_add(*sub, "Left", k_align_left, TABLE_ALIGN_LEFT, now == TABLE_ALIGN_LEFT);
        radio_add(*sub, "Center", k_align_centre, TABLE_ALIGN_CENTRE, now == TABLE_ALIGN_CENTRE);
        radio_add(*sub, "Right", k_align_right, TABLE_ALIGN_RIGHT, now == TABLE_ALIGN_RIGHT);
    }
    if (c.flags & k_column_sort_menu) {
        Menu* sub = menu.submenu_add("Sort method", nullptr, 0);
        // The method travels inside the command id: method 3 sends 11437 + 3 = 11440, and the
        // default branch of menu_command subtracts the base again. The column's present method
        // shows as checked.
        for (const SortMethodEntry& e : k_sort_methods)
            radio_add(*sub, e.text, k_sort_method + e.method, e.method, c.sort_method == e.method);
    }
    column_options_extend(menu, column);
}

void TableControl::table_options_build(Menu& menu)
{
    if (table_flags & TABLE_HIDE_COLUMNS) {
        Menu* sub = menu.submenu_add("Hide columns", nullptr, 0);
        for (int i = 0; i < column_count(); ++i) {
            const TableColumn& c = columns[size_t(i)];
            // Skipped columns do not renumber the others. If column 1 is never shown, the entries
            // of a three-column table carry 0 and 2, the true column indexes.
            if (c.flags & TABLE_COLUMN_NEVER_SHOWN)
                continue;
            const std::u16string title = column_title_wide(i);
            MenuOption* o = sub->option_add_w(title.c_str(), k_hide_column, nullptr, MENU_CHECKABLE);
            // A check mark means that the column is hidden, not that it is shown.
            o->checked_set(c.hidden != 0);
            // The chosen entry's column comes back as the command's value.
            o->command_param = uint32_t(i);
        }
        submenu_drop_if_empty(menu, sub);
    }
    // The menu is given the address of the table's field and stores the choice there itself. The
    // command that follows only has to bring the display up to date, as it does for the dividers
    // below.
    menu.choice_submenu_add("Alternating rows", &alt_rows, k_alt_rows, nullptr, k_alt_rows_items);
    menu.choice_submenu_add("Row dividers", &row_dividers, k_row_dividers, nullptr, k_row_dividers_items);
    // Command 0 is enough here, since the option is the field itself and nothing needs to be
    // redrawn when it changes.
    if (!(table_flags & TABLE_NO_TAB_THROUGH))
        menu.check_option_add("Tab through cells", 0, &tab_through, 0);
    if (table_flags & TABLE_DUAL_SORT_OFFERED)
        menu.check_option_add("Dual column sorting", k_dual_sort, &dual_sort, 0);
}

void TableControl::table_tools_build(Menu& menu)
{
    // The bookmark is checked against the table as it is now, because its row or column may have
    // gone since it was set.
    if (cell_valid(bookmark_row, bookmark_column))
        menu.option_add("Bookmark-return", k_bookmark_return, nullptr, 0);
    if (current_cell_valid())
        menu.option_add("Bookmark-set", k_bookmark_set, nullptr, 0);
    const bool enabled = !flag_test(CONTROL_DISABLED);
    // A jump needs at least two visible rows to have somewhere to go.
    if (enabled && !(table_flags2 & k2_no_jump) && visible_row_count > 1)
        menu.option_add("Jump to row", k_jump, nullptr, 0);
    menu.option_add("Column widths: default", k_widths_default, nullptr, 0);
    menu.option_add("Column widths: maximize", k_widths_maximize, nullptr, 0);
    menu.option_add("Column widths: minimize", k_widths_minimize, nullptr, 0);
    if (row_count() > 0)
        menu.option_add("Statistics", k_statistics, nullptr, 0);
    // The tools above this point are also offered for a disabled table, apart from the jump.
    // Deleting, importing and exporting are not.
    if (!enabled)
        return;
    if ((table_flags & TABLE_DELETE_ALLOWED) && row_count() > 1)
        menu.option_add("Delete all rows", k_delete_all, nullptr, 0);
    if (table_flags & TABLE_IMPORT_ALLOWED)
        menu.option_add("Import from CSV file", TABLE_COMMAND_IMPORT_CSV, nullptr, 0);
    if (row_count() > 0) {
        if (!(table_flags & k_no_csv_export))
            menu.option_add("Export to CSV file", k_export_csv, nullptr, 0);
        if (!(table_flags & k_no_html_export))
            menu.option_add("Export to HTML file", k_export_html, nullptr, 0);
    }
}

// ===== Showing =====

void TableControl::context_menu_show_at_control()
{
    Rect r;
    rect_get(r);
    // When rows are not selectable (mode 0) the menu opens in the middle of the current column's
    // header: edges at 100 and 180 give x = 140. If that header has no visible button, the default
    // place below is used.
    if (selection_mode == 0 && current_column >= 0 && current_column < column_count()) {
        ButtonControl* b = header_button_get(current_column);
        if (b && b->is_visible()) {
            Rect h;
            b->rect_get(h);
            context_menu_show((h.left + h.right) / 2, (h.top + h.bottom) / 2, r.right, r.bottom,
                              CONTROL_MENU_UNDER_FLAGS);
            return;
        }
    }
    context_menu_show(CONTROL_MENU_AT_DEFAULT, CONTROL_MENU_AT_DEFAULT, r.right, r.bottom, CONTROL_MENU_UNDER_FLAGS);
}

const char* TableControl::help_topic_get()
{
    // The current column's own topic goes first. A null or an empty topic both fall back to the
    // table's.
    if (current_column >= 0 && current_column < column_count()) {
        const char* topic = column_help_topic_get(current_column);
        if (topic && *topic)
            return topic;
    }
    return Control::help_topic_get();
}

void TableControl::highlight_set(bool on, uint32_t flags)
{
    // Without this test a repeated call would pass through the base class and the header buttons
    // again although nothing changed.
    if (flag_test(CONTROL_HIGHLIGHTED) == on)
        return;
    // The lowest flag bit is held back from the base class, and the header buttons get no flags at
    // all. Empty slots in the button list are skipped.
    Control::highlight_set(on, flags & ~1u);
    for (auto& b : header_buttons)
        if (b)
            b->highlight_set(on, 0);
}

void TableControl::statistics_show()
{
    if (!is_visible())
        return;
    String text;
    {
        // The inner block ends the busy cursor before the window opens, so it is shown just while
        // the statistics are gathered.
        WaitCursor busy;
        statistics_text(text);
    }
    if (text.length == 0)
        return;
    // The text is UTF-16; its window wants it ended by a zero unit.
    String shown = text;
    // The length is given explicitly because a zero-terminated reading of this text would find
    // nothing to append. Two zero bytes make one UTF-16 unit.
    shown.append_bytes("\0\0", 2);
    text_window_show(window_nearest(), "Table Statistics", shown.data, nullptr, TEXT_WINDOW_UTF16);
}

// ===== Commands =====

bool TableControl::menu_command(int id)
{
    // The column is the one the last context menu was opened on, and it may have gone since.
    // Column commands therefore test column_ok, and still return true when it fails, so the base
    // class does not get a command that belongs to the table.
    const int column = context_column;
    const bool column_ok = column >= 0 && column < column_count();
    switch (id) {
    case TABLE_COMMAND_MENU:
        // The window's hook may take the corner button; else the menu.
        if (!menu_button_pressed(menu_button_control.get()))
            context_menu_show_at_control();
        return true;
    case TABLE_COMMAND_MOVE_UP:
        row_move_up();
        return true;
    case TABLE_COMMAND_MOVE_DOWN:
        row_move_down();
        return true;
    case TABLE_COMMAND_DUPLICATE_ROW:
        row_duplicate_command();
        return true;
    case k_deselect_key:
        // The key works both ways: with nothing selected the first argument is true and the rows
        // are selected, otherwise it is false and the selection is cleared.
        rows_select_all(has_selection() == 0, false);
        return true;
    case k_select_all_key:
    case k_select_all_other:
        rows_select_all(true, true);
        return true;
    case k_select_all_rows:
        rows_select_all(true, false);
        return true;
    case k_deselect_all:
        rows_select_all(false, false);
        return true;
    case k_widths_default:
        column_widths_default(0);
        return true;
    case k_widths_minimize:
        column_widths_minimize();
        return true;
    case k_widths_maximize:
        column_widths_maximize(0);
        relayout(0);
        return true;
    case k_width_minimize:
        if (column_ok)
            column_width_minimize(column, 0);
        return true;
    case k_width_maximize:
        if (column_ok)
            column_width_maximize(column, 0);
        return true;
    case k_bookmark_return:
        bookmark_return();
        return true;
    case k_bookmark_set:
        bookmark_set();
        return true;
    case k_sort_ascending:
    case k_sort_descending:
        if (column_ok)
            sort_by(column, id == k_sort_ascending);
        return true;
    case k_unsort:
        sort_apply(0);
        return true;
    case k_unsort_column:
        if (column_ok) {
            // Sorted by column 2 and then by column 5, unsorting 2 promotes 5 to the primary
            // place, and unsorting 5 keeps 2. If the clicked column is in neither place, the flags
            // stay 0, as for k_unsort.
            uint32_t flags = 0;
            if (column == sort_column)
                flags = SORT_PROMOTE_SECONDARY;
            else if (column == secondary_sort_column)
                flags = SORT_KEEP_PRIMARY;
            sort_apply(flags);
        }
        return true;
    case TABLE_COMMAND_ADD:
        // The menu makes the same test for a disabled table, but it is repeated here because a
        // command can arrive after the state has changed.
        if (is_visible() && !flag_test(CONTROL_DISABLED)) {
            // The new row's cell takes the keys: an editable one opens its
            // editor, so what the user types next goes into it.
            const int row = row_add();
            // A negative result means that no row was added. The row must also have a record
            // before the current cell moves to it.
            if (row >= 0 && row_record(row))
                (void)current_cell_set(row, current_column, 0);
        }
        return true;
    case TABLE_COMMAND_DELETE:
        // With several rows selectable the command goes by the selection, in the other modes by
        // the current row.
        if (selection_mode == 2)
            rows_delete_selected(0);
        else
            row_delete_current(0);
        return true;
    case k_delete_all:
        rows_delete_all(0x10);
        return true;
    case k_statistics:
        statistics_show();
        return true;
    case k_hide_column: {
        // The chosen column is read from the parent window, so nothing is toggled when there is no
        // valid one.
        WindowBase* w = parent_get();
        if (w && WindowBase::is_valid(w))
            column_hidden_toggle(int(w->command_value));
        return true;
    }
    case k_copy_cell:
        cell_copy();
        return true;
    case k_check_all:
    case k_uncheck_all:
    case k_toggle_all:
        // column_checks_set takes 2 to check, 0 to uncheck and 1 to toggle.
        if (column_ok)
            column_checks_set(column, id == k_check_all ? 2 : id == k_uncheck_all ? 0 : 1);
        return true;
    case k_set_column:
        if (column_ok)
            column_fill_dialog(column);
        return true;
    case k_jump:
        jump_to_row_command();
        return true;
    case k_copy_column:
        if (column_ok)
            column_copy(column);
        return true;
    case k_search_column:
    case k_search_column_again:
        if (column_ok)
            column_search(column, id == k_search_column_again);
        return true;
    case k_alt_rows:
        invalidate();
        return true;
    case k_row_dividers:
        // Dividers affect the row height, so a repaint alone is not enough. The height comes
        // first, as the layout is worked out from it, then the current row is brought back into
        // view, and the repaint comes last.
        if (is_visible()) {
            row_height_update();
            relayout(0);
            current_row_show(0);
            invalidate();
        }
        return true;
    case k_search:
        search(true, 0);
        return true;
    case k_search_again:
        search(false, 0);
        return true;
    case k_search_back:
        search(false, 4);
        return true;
    case k_trim_column:
        if (column_ok)
            column_trim_dialog(column);
        return true;
    case k_dual_sort:
        // The menu has flipped the option; switched off, the secondary
        // column goes, with dual sorting held on for that one call.
        if (!dual_sort) {
            dual_sort = 1;
            sort_apply(SORT_KEEP_PRIMARY);
            dual_sort = 0;
        }
        return true;
    case k_paste_new_rows:
        if (column_ok)
            rows_paste_new(column);
        return true;
    case k_align_left:
    case k_align_right:
    case k_align_centre:
        if (column_ok)
            column_alignment_change(column, id == k_align_left    ? TABLE_ALIGN_LEFT
                                            : id == k_align_right ? TABLE_ALIGN_RIGHT
                                                                  : TABLE_ALIGN_CENTRE);
        return true;
    case k_reset_column:
        if (column_ok)
            column_reset(column);
        return true;
    case k_clear_current:
        current_row_clear();
        cell_edit_end(false);
        rows_select_all(false, false);
        return true;
    case k_copy_row:
        rows_copy();
        return true;
    case k_paste_row:
        // A paste that brings nothing in is answered with a sound, and the command still counts as
        // handled.
        if (!rows_paste())
            system_sound_play_hand();
        return true;
    case TABLE_COMMAND_IMPORT_CSV:
        csv_import_command();
        return true;
    case k_export_csv:
        csv_export_command();
        return true;
    case k_export_html:
        html_export_command();
        return true;
    default:
        // Takes the ids 11437 to 11442, with TABLE_SORT_MEMORY as the highest method. A method
        // added beyond it would need this bound raised and its id kept clear of the other
        // commands.
        if (id >= k_sort_method && id <= k_sort_method + TABLE_SORT_MEMORY) {
            if (column_ok)
                column_sort_method_change(column, id - k_sort_method);
            return true;
        }
        if (id >= k_columns_fit && id < k_columns_fit + 4) {
            columns_fit(id - k_columns_fit + 1, 0);
            return true;
        }
        break;
    }
    // Reached by ids that no branch above claimed, which the base class may know.
    return Control::menu_command(id);
}

} // namespace kx
