// TableControl: the keyboard and the mouse, the current cell and the three
// selection modes (cells, the current row, many rows), the marked cell
// that Alt+click swaps, the hover cell, and resizing a column with the
// mouse.

#include "controls/table/kx_table.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_setting.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// Column flag: in selection mode 2 a plain click on a selected row
// deselects every row and makes the cell current.
constexpr uint32_t k_column_click_clears = 0x100000;
// Table flags: cells of columns that allow no selection may still become
// current in mode 0; a click on a check cell selects its row alone; cells
// are never edited in place.
constexpr uint32_t k_table_any_cell_current = 0x8000;
constexpr uint32_t k_table_check_selects_row = 0x80000;
// A drag selection held outside the rows scrolls one row at most this
// often.
constexpr uint32_t k_drag_scroll_ms = 110;
// flags2: a Ctrl+click on the column opens its editor.
constexpr uint32_t k_column2_ctrl_click_edits = 0x8000;

// Process-wide re-entry guards, GUI thread only: an owner told of a
// current-cell change or a cell selection that asks for another one of the
// same kind is answered false instead of nesting a second change inside
// the first. One guard serves every table.
bool g_current_cell_busy = false;
bool g_cell_select_busy = false;
// Set while a table hands the focus it gained on to its editor or a
// cell's control, so that the hand-over does not come back to it.
bool g_focus_passing = false;

// The framework setting "SeparateHot": the cell under the pointer is drawn
// apart.
constexpr int k_setting_separate_hot = 24;

// Holds a flag true for one scope, so the early returns of the callers cannot leave it set.
class GuardFlag {
public:
    explicit GuardFlag(bool& f) : flag(f) { flag = true; }
    // Clears the flag instead of restoring its old value. A guard may therefore be built only
    // after testing that the flag is clear; a nested one would release the outer one too early.
    ~GuardFlag() { flag = false; }
    GuardFlag(const GuardFlag&) = delete;
    GuardFlag& operator=(const GuardFlag&) = delete;

private:
    bool& flag;
};

// A handled action that failed sounds; either way the input is used.
bool handled(bool ok)
{
    if (!ok)
        system_sound_play_hand();
    return true;
}

// A click counts as plain when none of these bits is set in its flags.
constexpr uint32_t k_modifiers = MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT;

// The read-only flag counts here for text columns alone. Glyph and number columns pass with or
// without it, so a caller to whom it matters tests the flag itself, as click does.
bool editable_kind(const TableColumn& c)
{
    return (c.kind == TABLE_KIND_TEXT && !(c.flags & TABLE_COLUMN_READ_ONLY)) || c.kind == TABLE_KIND_GLYPH ||
           c.kind == TABLE_KIND_NUMBER;
}

// The range a Shift selection grows from: the nearest selected position
// above the position, else below; -1 without one.
template <typename Selected>
int selection_anchor(const TableControl& t, int position, Selected selected_at)
{
    // The whole stretch above is searched before the one below, so distance does not decide
    // between the two sides. With positions 1 and 6 selected and position 5 asked for, the answer
    // is 1. The position itself is not tested.
    for (int p = position - 1; p >= 0; --p)
        if (selected_at(p))
            return p;
    for (int p = position + 1; p < t.visible_row_count; ++p)
        if (selected_at(p))
            return p;
    return -1;
}

// Mode 0: the column's cells from the nearest selected one above the
// position (else below; else the position alone) to it are selected.
void cells_select_to(TableControl& t, int position, int column)
{
    // Works in display positions, since a range means what the user sees between two rows;
    // display_row_get turns each one into the storage row that the cell methods take.
    int anchor =
        selection_anchor(t, position, [&](int p) { return t.cell_selected_get(t.display_row_get(p), column); });
    if (anchor < 0)
        anchor = position;
    // With position 2 selected and a click at 5, positions 2 to 5 end up selected. This needs a
    // multi-select column: in another one, each call would deselect the cell chosen by the call
    // before it.
    for (int p = std::min(anchor, position); p <= std::max(anchor, position); ++p)
        t.cell_selected_set(t.display_row_get(p), column, true, 0);
}

} // namespace

// ===== The current cell =====

bool TableControl::current_cell_set(int row, int column, uint32_t flags)
{
    // Takes a storage row, not a display position. Three paths follow: an editable column hands
    // over to cell_edit_start, a control column gives the focus to the cell's control, and the
    // rest set the current cell here. True also means that the cell was current already.
    if (g_current_cell_busy)
        return false;
    {
        const TableRow* r = row_record(row);
        if (!r || r->hidden)
            return false;
    }
    // A column out of range is either clamped or replaced by the current one. With 5 columns,
    // column 7 becomes 4 under CURRENT_CLAMP; without it the current column stays and only the row
    // changes. If there is no current column either, the next test fails.
    if (column < 0 || column >= column_count()) {
        if ((flags & CURRENT_CLAMP) && column_count() > 0)
            column = std::clamp(column, 0, column_count() - 1);
        else
            column = current_column;
    }
    if (column < 0 || column >= column_count())
        return false;
    const TableColumn& col = columns[size_t(column)];
    // Read-only columns are barred in mode 0 alone. In modes 1 and 2 the current cell also stands
    // for a row, so it may lie in such a column.
    if ((col.flags & TABLE_COLUMN_READ_ONLY) && selection_mode == 0)
        return false;
    const bool same = row == current_row && column == current_column;
    // CURRENT_ROW_ONLY asks for the row to be shown without asking for the column, as the drag
    // selection does while it moves over rows.
    auto show_current = [&] {
        if (flags & CURRENT_ROW_ONLY)
            row_show_storage(row, 0);
        else
            cell_show(row, column, 0);
    };
    // With CURRENT_NO_EDIT this branch only ends a running editor and then falls through to the
    // common path below, which makes the cell current without opening a new one.
    if (editable_kind(col)) {
        if (!is_visible())
            return false;
        if (same && cell_editor) {
            show_current();
            return true;
        }
        cell_edit_end(false);
        invalidate();
        if (!(flags & CURRENT_NO_EDIT)) {
            // While the editor starts, a call back into current_cell_set returns false, so
            // cell_edit_start cannot rely on that method to set the current cell.
            const GuardFlag guard(g_current_cell_busy);
            return cell_edit_start(row, column);
        }
    } else {
        if (same) {
            show_current();
            return true;
        }
        if (col.kind == TABLE_KIND_CONTROL) {
            const GuardFlag guard(g_current_cell_busy);
            Control* control = cell_get(row, column)->control_get();
            // The old cell is left first, then the owner is asked about the new one. Either step
            // can stop the change, and nothing of the new cell has been stored by then.
            current_cell_clear(0);
            if (current_cell_valid() || cell_change_refused(row, column, 1))
                return false;
            marked_cell_clear();
            // The cell is current while its control holds the focus.
            current_row = row;
            current_column = column;
            // The coordinates are already set at this point, so a focus report reaching
            // subcontrol_focus_changed finds its cell current and starts no second change. Without
            // a control, or if the control does not take the focus, they are undone and the table
            // has no current cell, because the old one was cleared above.
            if (!control || (!control->flag_test(CONTROL_FOCUSED) && !control->focus_set(true))) {
                current_row = current_column = -1;
                return false;
            }
            invalidate();
            feature_buttons_update();
            cell_focus_notify(row, column, 1);
            return true;
        }
        if (selection_mode == 0 && !(col.flags & (TABLE_COLUMN_SELECTABLE | TABLE_COLUMN_MULTI_SELECT)) &&
            !(table_flags & k_table_any_cell_current))
            return false;
    }
    const GuardFlag guard(g_current_cell_busy);
    // Here same can be true only for an editable column with CURRENT_NO_EDIT, as the other cases
    // have returned. The cell is then not cleared, but the owner is still asked and notified
    // again.
    if (!same)
        current_cell_clear(0);
    // An owner that kept the old cell keeps the focus where it is.
    if (current_cell_valid() && !same)
        return false;
    // The owner is asked only after the old cell was cleared, so a refusal does not bring the old
    // cell back.
    if (cell_change_refused(row, column, 1))
        return false;
    marked_cell_clear();
    // Both coordinates must be set before focus_set, because focus_changed looks up the current
    // cell to decide where the focus goes on to.
    current_row = row;
    current_column = column;
    // A table that is not visible still takes the new current cell and notifies its owner; only
    // scrolling, focus and repainting are skipped.
    if (is_visible()) {
        show_current();
        focus_set(true);
        invalidate();
        header_emphasis_update();
        feature_buttons_update();
    }
    cell_focus_notify(row, column, 1);
    return true;
}

bool TableControl::current_cell_set_at(int position, int column)
{
    // The argument is a display position, while current_cell_set expects a storage row.
    return current_cell_set(display_row_get(position), column, 0);
}

bool TableControl::cell_show_and_focus(int row, int column)
{
    if (!row_record(row))
        return false;
    // The row is centred before the cell becomes current, so current_cell_set finds it in view.
    // Its flags are 0, so in an editable column this also opens the editor.
    row_show_storage(row, TABLE_SHOW_CENTRED);
    column_show(column, 0);
    return current_cell_set(row, column, 0);
}

// ===== Selection =====

bool TableControl::row_selected_set(int row, bool selected, uint32_t flags)
{
    // Rows are selected one by one in mode 2 only; in the other modes this returns false. A hidden
    // row cannot be selected, but it can still be deselected.
    if (flags & SELECT_POSITION)
        row = display_row_get(row);
    TableRow* r = row_record(row);
    if (selection_mode != 2 || !r || (selected && r->hidden))
        return false;
    // An unchanged row counts as success without a notification, so a range laid over rows that
    // are partly selected reports only the real changes.
    if ((r->selected != 0) == selected)
        return true;
    r->selected = selected ? 1 : 0;
    if (!(flags & SELECT_NO_REPAINT))
        invalidate();
    if (!(flags & SELECT_QUIET)) {
        feature_buttons_update();
        // Column -1 tells the owner that a row changed, not a single cell.
        row_selection_notify(row, -1, selected ? 1 : 0);
    }
    return true;
}

void TableControl::row_selected_toggle(int row) { row_selected_set(row, !row_selected_get(row), 0); }

void TableControl::rows_select_range(int from, int to, bool selected)
{
    // An empty table has to leave here: std::clamp is undefined when its upper bound, here -1,
    // lies below its lower one.
    if (visible_row_count <= 0)
        return;
    // The ends may come in either order and may lie outside the table. With 10 visible rows, from
    // 12 to -3 becomes 9 and 0, and after the swap 0 to 9.
    from = std::clamp(from, 0, visible_row_count - 1);
    to = std::clamp(to, 0, visible_row_count - 1);
    if (from > to)
        std::swap(from, to);
    for (int p = from; p <= to; ++p)
        row_selected_set(p, selected, SELECT_POSITION);
}

bool TableControl::rows_select_all(bool selected, bool toggle)
{
    if (selection_mode != 2)
        return false;
    // With toggle, a request that is already fulfilled turns into its opposite: if the visible
    // rows are all selected, asking to select them deselects them. If one of them is not selected,
    // the request stands as it is.
    if (toggle) {
        bool all_have = true;
        for (const auto& r : rows)
            if (!r->hidden && (r->selected != 0) != selected)
                all_have = false;
        // In a table without visible rows the loop finds no exception, so all_have stays true. The
        // count keeps a select request from being flipped in that case.
        if (all_have && (visible_row_count > 0 || !selected))
            selected = !selected;
    }
    bool changed = false;
    for (const auto& r : rows) {
        // Hidden rows are passed over in both directions and keep the mark they have.
        if (r->hidden || (r->selected != 0) == selected)
            continue;
        r->selected = selected ? 1 : 0;
        changed = true;
    }
    if (changed) {
        // One notification with row -1 stands for the whole change, whereas rows_select_range
        // notifies for each row it changes.
        row_selection_notify(-1, -1, selected ? 1 : 0);
        feature_buttons_update();
        invalidate();
    }
    return true;
}

bool TableControl::row_is_selected(int row, int column) const
{
    // Mode 1 stores no selection of its own: the current row is the selected one. Mode 2 reads the
    // row's mark, and only mode 0 looks at the column.
    if (selection_mode == 1)
        return row >= 0 && row == current_row;
    if (selection_mode == 2)
        return row_selected_get(row);
    return cell_selected_get(row, column);
}

bool TableControl::rows_select_to(int position)
{
    if (selection_mode != 2 || position < 0 || position >= visible_row_count)
        return false;
    // Without a selected row the range starts at the current row, and without that at the position
    // itself. With nothing selected and the current row at position 2, a Shift+click at 5 selects
    // 2 to 5.
    int anchor = selection_anchor(*this, position, [&](int p) { return row_selected_get(display_row_get(p)); });
    if (anchor < 0)
        anchor = current_row_position() >= 0 ? current_row_position() : position;
    rows_select_range(anchor, position, true);
    return true;
}

bool TableControl::cell_selected_set(int row, int column, bool selected, uint32_t flags)
{
    // A notification sent from here may run owner code that selects another cell; that inner call
    // is answered false, for a deselection as well.
    if (g_cell_select_busy)
        return false;
    TableCell* cell = cell_get(row, column);
    // The cell lookup comes first, so the row index is known to be valid when rows is read.
    if (!cell || (selected && rows[size_t(row)]->hidden))
        return false;
    if (((cell->flags & TABLE_CELL_SELECTED) != 0) == selected)
        return true;
    const GuardFlag guard(g_cell_select_busy);
    TableColumn& col = columns[size_t(column)];
    // In a column without multi-select, the cell selected before loses its flag first, so the
    // owner hears of the deselection before the new selection. In mode 2 this rule does not apply.
    if (selected && !(col.flags & TABLE_COLUMN_MULTI_SELECT) && selection_mode != 2) {
        // A click names the column's row before it selects, so the column's
        // one selected cell is found by its flag, not by selected_row.
        for (int r = 0; r < row_count(); ++r) {
            TableCell* old = cell_get(r, column);
            if (r == row || !(old->flags & TABLE_CELL_SELECTED))
                continue;
            old->flags &= ~TABLE_CELL_SELECTED;
            if (!(flags & SELECT_QUIET))
                row_selection_notify(r, column, 0);
        }
        col.selected_row = row;
    }
    if (selected)
        cell->flags |= TABLE_CELL_SELECTED;
    else
        cell->flags &= ~TABLE_CELL_SELECTED;
    feature_buttons_update();
    if (!(flags & SELECT_QUIET))
        row_selection_notify(row, column, selected ? 1 : 0);
    invalidate();
    return true;
}

void TableControl::cell_selection_toggle(int row, int column)
{
    cell_selected_set(row, column, !cell_selected_get(row, column), SELECT_NO_REPAINT);
}

bool TableControl::select_at(int row, int column)
{
    // Each mode selects in its own way: mode 1 moves the current cell, mode 2 toggles the row, and
    // mode 0 toggles the cell if its column allows selection. Since two of them toggle, a caller
    // that wants exactly one item selected has to clear the others before calling.
    if (selection_mode == 1)
        return current_cell_set(row, column, 0);
    if (selection_mode == 2) {
        cell_edit_end(false);
        row_selected_toggle(row);
        return true;
    }
    const TableColumn* col = column_get(column);
    if (!col || !(col->flags & (TABLE_COLUMN_SELECTABLE | TABLE_COLUMN_MULTI_SELECT)))
        return false;
    cell_selection_toggle(row, column);
    return true;
}

bool TableControl::select_or_current(int row, int column)
{
    // In mode 2 the row becomes the only selected one, and the result is true even if the cell
    // could not become current. CURRENT_NO_EDIT keeps an editor from opening.
    if (selection_mode == 2) {
        rows_select_all(false, false);
        row_selected_set(row, true, 0);
    }
    return current_cell_set(row, column, CURRENT_NO_EDIT) || selection_mode == 2;
}

int TableControl::row_find_and_select(const char16_t* text)
{
    // The match is made current in column 0. The result is -1 both when nothing matches and when
    // the row was found but could not be taken.
    const int row = row_find_wide(text);
    if (row < 0 || !select_or_current(row, 0))
        return -1;
    return row;
}

void TableControl::column_cells_deselect(int column)
{
    if (!column_get(column))
        return;
    // SELECT_QUIET keeps the owner from being told of these deselections. Hidden rows keep their
    // flags.
    for (int r = 0; r < row_count(); ++r)
        if (!rows[size_t(r)]->hidden)
            cell_selected_set(r, column, false, SELECT_NO_REPAINT | SELECT_QUIET);
    feature_buttons_update();
    invalidate();
}

// ===== The marked cell =====

void TableControl::cell_mark(int row, int column)
{
    if (!cell_valid(row, column))
        return;
    if (selection_mode == 2)
        row_selected_set(row, false, 0);
    cell_edit_end(false);
    // The old mark must go before the new flag is set. When the same cell is marked twice,
    // clearing it afterwards would remove the flag just set and reset the coordinates.
    marked_cell_clear();
    // The mark shows as the cell's selected flag, whatever the mode.
    cell_get(row, column)->flags |= TABLE_CELL_SELECTED;
    marked_row = row;
    marked_column = column;
    invalidate();
}

bool TableControl::marked_cell_swap(int row1, int column1, int row2, int column2)
{
    // The mark is cleared whether or not the swap succeeded, so the next Alt+click starts with a
    // fresh mark.
    const bool swapped = cells_swap(row1, column1, row2, column2);
    marked_cell_clear();
    return swapped;
}

void TableControl::marked_cell_clear()
{
    if (marked_row < 0)
        return;
    // The lookup is tested, and the coordinates are reset even if no cell is found at the marked
    // place.
    if (TableCell* c = cell_get(marked_row, marked_column))
        c->flags &= ~TABLE_CELL_SELECTED;
    marked_row = marked_column = -1;
    invalidate();
}

// ===== The hover cell =====

void TableControl::hot_cell_set(int row, int column)
{
    // Runs on each pointer move over a cell, so an unchanged cell returns before the setting is
    // read or a repaint is asked for.
    if (row == hot_row && column == hot_column)
        return;
    if (!setting_get_bool(k_setting_separate_hot))
        return;
    // A cell with its own control is not drawn as hot, and during a column resize no cell is.
    if (const TableCell* c = cell_get(row, column); !c || c->control_get() || resize_column >= 0)
        return hot_cell_clear();
    hot_row = row;
    hot_column = column;
    invalidate();
}

void TableControl::hot_cell_clear()
{
    if (hot_row < 0 && hot_column < 0)
        return;
    hot_row = hot_column = -1;
    invalidate();
}

// ===== Keys =====

bool TableControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Other modifier bits are dropped, so the test for zero below means none of Shift, Ctrl and
    // Alt.
    const uint32_t m = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    const bool shift = m & KEY_MOD_SHIFT, ctrl = m & KEY_MOD_CTRL, alt = m & KEY_MOD_ALT;
    // Ctrl+N goes on with the last column search, or searches the current
    // column, which it remembers.
    if ((key == 'N' || key == 'n') && ctrl && !shift && !alt) {
        if (search_column < 0 || search_column >= column_count())
            search_column = current_column;
        if (search_column < 0)
            return false;
        column_search(search_column, true);
        return true;
    }
    // Plain letters are used for the search only while find_column names a column. A letter
    // without a match sounds but still counts as used.
    if (m == 0 && find_column >= 0 && ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'))) {
        handled(row_find_by_initial(char16_t(key), find_column));
        invalidate();
        return true;
    }
    // cursor_move takes the direction as 1 for up, 2 for right, 3 for down and 4 for left. Step 0
    // is what a plain arrow key passes, 1 what Page Up and Page Down pass, and 2 goes with Ctrl.
    int direction = 0, step = 0;
    uint32_t flags = 0;
    switch (key) {
    case KEY_UP:
    case KEY_DOWN:
        direction = key == KEY_UP ? 1 : 3;
        // Outside mode 2, Shift with an arrow acts like the page key: Shift+Down passes direction
        // 3 and step 1. In mode 2 the step stays 0 and MOVE_EXTEND is added further down.
        step = ctrl ? 2 : (shift && selection_mode != 2 ? 1 : 0);
        break;
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
        direction = key == KEY_PAGE_UP ? 1 : 3;
        step = ctrl ? 2 : 1;
        break;
    case KEY_LEFT:
    case KEY_RIGHT:
        // Alt with an arrow moves rows, which has no sideways meaning, so the key sounds and is
        // used up.
        if (alt)
            return handled(false);
        direction = key == KEY_LEFT ? 4 : 2;
        if (ctrl && key == KEY_LEFT)
            flags |= MOVE_CARET_END;
        break;
    case KEY_TAB:
        // Returning false leaves the Tab key to the caller, so it can still move on from the
        // table.
        if (!tab_through || ctrl || alt || !current_cell_valid())
            return false;
        handled(cursor_move(shift ? 4 : 2, 0, 0));
        invalidate();
        return true;
    case KEY_ESCAPE:
        // Escape is used only while an editor is open; otherwise it is left to the caller. The
        // argument true sets this end apart from the other calls here, which pass false.
        if (alt || !cell_editor)
            return false;
        cell_edit_end(true);
        return true;
    case KEY_SPACE: {
        if (alt)
            return false;
        const TableColumn* col = column_get(current_column);
        // In mode 2, Space toggles the row only where the current column is missing or read-only.
        // On a check column that can be changed it falls through and toggles the check instead.
        if (selection_mode == 2 && (!col || (col->flags & TABLE_COLUMN_READ_ONLY))) {
            if (!row_record(current_row))
                return false;
            row_selected_toggle(current_row);
            return true;
        }
        if (current_cell_valid() && column_is_check(current_column) && !(col->flags & TABLE_COLUMN_READ_ONLY) &&
            cell_focusable(current_row, current_column)) {
            cell_check_toggle(current_row, current_column);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
    if (alt) {
        // Moving rows needs a row to move and cannot extend a selection.
        if (!current_cell_valid() || (shift && selection_mode == 2))
            return handled(false);
        // Only the up, down and page keys get here with Alt, because the other cases have returned
        // by now.
        flags |= MOVE_ROWS;
    } else if (shift && selection_mode == 2) {
        flags |= MOVE_EXTEND;
    }
    // The result of the move decides only about the sound; the key counts as used either way.
    handled(cursor_move(direction, step, flags));
    invalidate();
    window_repaint_now();
    return true;
}

// ===== Mouse =====

bool TableControl::mouse_down(int x, int y, uint32_t flags)
{
    // A resize still running from an earlier press ends before the new press is looked at.
    column_resize_end();
    if (flags & MOUSE_RIGHT)
        return second_press(x, y, flags & k_modifiers);
    if (flags & MOUSE_MIDDLE)
        return false;
    const Point p(x, y);
    // A press with Shift, Ctrl or Alt starts neither an edit nor a drag here; click deals with the
    // modifiers.
    if ((flags & k_modifiers) || point_on_editor(p))
        return false;
    int position = -1, column = -1;
    if (cell_at_point(p, position, column) && !flag_test(CONTROL_DISABLED)) {
        focus_set(true);
        const TableColumn& col = columns[size_t(column)];
        const int row = display_row_get(position);
        // Text and number cells open their editor on the press already and arm no drag. Glyph
        // cells are editable too, but wait for the click.
        if ((col.kind == TABLE_KIND_TEXT && !(col.flags & TABLE_COLUMN_READ_ONLY)) || col.kind == TABLE_KIND_NUMBER) {
            cell_edit_start(row, column);
            return false;
        }
        // A drag_format of -32768 rules out a drag, and a negative drag_column lets it start in
        // whichever column was pressed.
        if (drag_format != -32768 && (drag_column < 0 || drag_column == column)) {
            // A drag of the row, or in mode 2 a drag selection, may follow.
            drag_row = row;
            if (WindowBase* w = window_nearest()) {
                const Rect area = rows_area_get();
                // The area handed over is the pressed row across the table. With the area's top at
                // 40, top_row 5 and rows of 20, position 7 gives 80 to 99.
                const int top = area.top + (position - top_row) * row_height;
                drag_arm_control(*w, 0, Rect(area.left, top, area.right, top + row_height - 1), this);
            }
        }
    }
    const int edge = column_edge_at_point(p);
    if (edge < 0)
        return false;
    // From here resize_column >= 0 means that a resize is running. resize_x is the pointer
    // position up to which the width has been applied, and drag_point is kept for timer_tick,
    // which gets no coordinates.
    resize_column = edge;
    resize_x = x;
    drag_point = p;
    press_begin();
    if (WindowBase* w = window_nearest())
        w->tick_register(this);
    pf_set_cursor(pf_load_cursor(PF_IDC_SIZEWE));
    hot_cell_clear();
    return true;
}

bool TableControl::drag_begin(int x, int y, intptr_t)
{
    // Mode 2 tells two drags apart by the pressed row: if it is selected already, the rows
    // themselves are dragged; if not, a selection is swept from it. The other modes only drag
    // rows.
    if (selection_mode != 2 || !row_record(drag_row) || row_selected_get(drag_row))
        return row_drag_begin(x, y);
    // During a sweep drag_row is the fixed end, kept as a storage row, and drag_row_position the
    // moving end, kept as a display position. A value of 0 or more in the latter marks the sweep
    // as running.
    drag_row_position = row_position_get(drag_row);
    const int under = display_row_at_point(Point(x, y));
    int position = -1, column = -1;
    cell_at_point(Point(x, y), position, column);
    if (under >= 0)
        current_cell_set(under, column >= 0 ? column : std::max(current_column, 0), CURRENT_ROW_ONLY);
    row_selected_set(drag_row, true, 0);
    if (under >= 0) {
        rows_select_range(row_position_get(drag_row), row_position_get(under), true);
        drag_row_position = row_position_get(under);
    }
    // Starting the clock here makes the first automatic scroll wait its full interval.
    drag_tick = int32_t(tick_count());
    drag_point = Point(x, y);
    press_begin();
    if (WindowBase* w = window_nearest())
        w->tick_register(this);
    // The answer is false although the sweep now runs: mouse_move and timer_tick carry it on until
    // drag_selection_end.
    return false;
}

void TableControl::drag_selection_end()
{
    // Without a running sweep this does nothing, so press_end is not called for a press that was
    // never begun.
    if (drag_row_position < 0)
        return;
    drag_row_position = -1;
    press_end();
    // The column resize uses the same tick registration, so it is kept while one is running.
    if (WindowBase* w = window_nearest(); w && resize_column < 0)
        w->tick_unregister(this);
}

void TableControl::timer_tick()
{
    if (drag_row_position >= 0) {
        const uint32_t now = tick_count();
        // The unsigned difference stays right when the tick counter wraps: a start at 0xFFFFFFF0
        // and now at 5 give 21 ms. That is why drag_tick is cast back before the subtraction.
        if (now - uint32_t(drag_tick) < k_drag_scroll_ms || row_height <= 0)
            return;
        const int top = rows_top();
        // With the rows' top at 40 and 10 full rows of 20, a pointer at y 39 scrolls up, one at
        // 240 scrolls down, and between them nothing moves.
        const int dir = drag_point.y < top ? -1 : drag_point.y >= top + full_rows_visible * row_height ? 1 : 0;
        // When the table cannot scroll further, the clock is left alone and the next tick tries
        // again.
        if (dir == 0 || !top_row_set(top_row + dir, 0))
            return;
        drag_tick = int32_t(now);
        // The selection follows to the row that came into view.
        const int edge = dir < 0 ? top_row : std::min(top_row + full_rows_visible - 1, visible_row_count - 1);
        const int anchor = row_position_get(drag_row);
        for (int q = std::min(anchor, drag_row_position); q <= std::max(anchor, drag_row_position); ++q)
            if (q < std::min(anchor, edge) || q > std::max(anchor, edge))
                row_selected_set(q, false, SELECT_POSITION);
        rows_select_range(anchor, edge, true);
        drag_row_position = edge;
        return;
    }
    if (resize_column >= 0) {
        // With the pointer held beyond the left or right side during a resize, each tick scrolls
        // sideways by the cell padding, or by 1 if the padding is smaller.
        const Rect in = inner_rect();
        const int gap = std::max(cell_padding_get(), 1);
        if (drag_point.x > in.right)
            scroll_x_set(scroll_x + gap, 0);
        else if (drag_point.x < in.left)
            scroll_x_set(scroll_x - gap, 0);
    }
}

bool TableControl::mouse_move(int x, int y, uint32_t flags)
{
    const Point p(x, y);
    if (drag_row_position >= 0) {
        // A move without the left button means that its release did not arrive here, so the sweep
        // ends now.
        if (!(flags & INPUT_LEFT)) {
            drag_selection_end();
            return true;
        }
        drag_point = p;
        const int anchor = row_position_get(drag_row);
        const int under = display_row_at_point(p);
        // Without a row under the pointer the selection stays as it is; above or below the rows,
        // timer_tick takes over and scrolls.
        if (anchor < 0 || under < 0)
            return true;
        const int end = row_position_get(under);
        const int old_end = drag_row_position;
        // Positions the range no longer covers, between the anchor and the
        // old end, are let go first.
        for (int q = std::min(anchor, old_end); q <= std::max(anchor, old_end); ++q)
            if (q < std::min(anchor, end) || q > std::max(anchor, end))
                row_selected_set(q, false, SELECT_POSITION);
        // With the anchor at 5, the old end at 8 and the new end at 3, the loop above lets go of 6
        // to 8, and this selects 3 to 5.
        rows_select_range(anchor, end, true);
        drag_row_position = end;
        return true;
    }
    if (resize_column >= 0) {
        if (!(flags & INPUT_LEFT)) {
            press_end();
            column_resize_end();
            return true;
        }
        drag_point = p;
        TableColumn& c = columns[size_t(resize_column)];
        const int minimum = 20;
        // The width stops at 20, and resize_x advances only by what was applied. With width 50,
        // resize_x 100 and the pointer at 60, delta is -30, not -40: the width becomes 20 and
        // resize_x 70. Moving back, the column grows again only once the pointer passes 70, so it
        // stays in step with the edge.
        const int delta = std::max(x - resize_x, minimum - c.width);
        if (delta != 0) {
            resize_x += delta;
            column_width_set(resize_column, c.width + delta);
        }
        return true;
    }
    int position = -1, column = -1;
    if (cell_at_point(p, position, column))
        hot_cell_set(display_row_get(position), column);
    else
        hot_cell_clear();
    return column_edge_at_point(p) >= 0;
}

bool TableControl::mouse_up(int, int, uint32_t)
{
    // Stays false when neither a resize nor a sweep was running, so a plain release is not
    // claimed.
    bool taken = false;
    if (resize_column >= 0) {
        press_end();
        column_resize_end();
        taken = true;
    }
    if (drag_row_position >= 0) {
        drag_selection_end();
        taken = true;
    }
    return taken;
}

void TableControl::mouse_leave()
{
    // Only a resize ends when the pointer leaves. A sweep goes on, since holding the pointer
    // outside is what makes it scroll.
    if (resize_column >= 0) {
        press_end();
        column_resize_end();
    }
    hot_cell_clear();
}

bool TableControl::click(int x, int y, uint32_t flags)
{
    // Reset before the first test, so a click that reaches no cell leaves no column for
    // double_click to compare with.
    clicked_column = -1;
    if (flag_test(CONTROL_DISABLED))
        return false;
    const Point p(x, y);
    const uint32_t m = flags & k_modifiers;
    int position = -1, column = -1;
    TableCell* cell = cell_at_point(p, position, column);
    const int row = display_row_get(position);
    // The first Alt+click marks a cell and a second on another cell swaps the two. On the same
    // cell it only marks again, and on one that cannot be edited as text or number it drops the
    // mark.
    if ((m & MOUSE_ALT) && (table_flags & TABLE_MARKED_CELL)) {
        const TableColumn* col = cell ? column_get(column) : nullptr;
        if (col && (col->kind == TABLE_KIND_TEXT || col->kind == TABLE_KIND_NUMBER) &&
            !(col->flags & TABLE_COLUMN_READ_ONLY)) {
            if (marked_row >= 0 && !(marked_row == row && marked_column == column))
                marked_cell_swap(marked_row, marked_column, row, column);
            else
                cell_mark(row, column);
        } else {
            marked_cell_clear();
        }
        return true;
    }
    // A click inside the open editor belongs to the editor, except with Ctrl, which selects.
    if (point_on_editor(p) && !(m & MOUSE_CTRL))
        return false;
    if (!cell)
        return false;
    clicked_column = column;
    TableColumn& col = columns[size_t(column)];
    if (cell->flags & TABLE_CELL_DISABLED)
        return handled(false);
    if (col.flags & TABLE_COLUMN_NO_FOCUS) {
        system_sound_play_hand();
        return false;
    }
    if (col.kind == TABLE_KIND_CONTROL) {
        cell_edit_end(false);
        return false;
    }
    // The owner window is asked before selection or current cell change, and its true ends the
    // click.
    if (TableOwner* w = owner_window(); w && w->table_cell_clicked(this, row, column, m))
        return true;
    if (column_is_check(column)) {
        if (m)
            return false;
        // The icon sits in a square of the row's height at the cell's left.
        if ((col.flags & TABLE_COLUMN_CHECK_ICON) && cell->icon_get() && x >= column_x(column) &&
            x < column_x(column) + row_height) {
            const ControlRef self(this);
            for (TableOwner* o : owning_controls()) {
                o->table_check_icon_clicked(this, row, column);
                // An owner's handler may destroy this table. Once it is gone, neither its members
                // nor the list of owners may be touched, so the method leaves at once.
                if (!self.alive())
                    return true;
            }
            if (TableOwner* w = owner_window())
                w->table_check_icon_clicked(this, row, column);
            return true;
        }
        if (table_flags & k_table_check_selects_row) {
            rows_select_all(false, false);
            row_selected_set(row, true, 0);
        }
        current_cell_set(row, column, CURRENT_NO_EDIT);
        // A read-only check cell becomes current but keeps its value.
        if (!(col.flags & TABLE_COLUMN_READ_ONLY) && cell_focusable(row, column))
            cell_check_toggle(row, column);
        return true;
    }
    const bool allows_selection = (col.flags & TABLE_COLUMN_MULTI_SELECT) || selection_mode == 2;
    if ((m & (MOUSE_SHIFT | MOUSE_CTRL)) && allows_selection) {
        cell_edit_end(false);
        if (m & MOUSE_SHIFT) {
            if (selection_mode == 2)
                rows_select_to(position);
            else
                cells_select_to(*this, position, column);
        } else {
            current_cell_set(row, column, (col.flags2 & k_column2_ctrl_click_edits) ? 0 : CURRENT_NO_EDIT);
            select_at(row, column);
            // In mode 2 select_at ends a running editor and notifies the owner, so the cell is
            // asked to be current once more after it.
            if (selection_mode == 2)
                current_cell_set(row, column, CURRENT_NO_EDIT);
        }
        invalidate();
        return true;
    }
    // What is left with a modifier, such as Ctrl in a column without multi-select, is not handled
    // as a plain click.
    if (m)
        return false;
    if (!(col.flags & TABLE_COLUMN_READ_ONLY) && editable_kind(col)) {
        // The cell is in its editor already, so the editor is not started a second time.
        if (cell_editor && row == current_row && column == current_column)
            return false;
        // A cell that cannot be edited takes the click all the same. A
        // drop-down editor opens its list; a text editor puts its caret
        // where the click was.
        if (cell_edit_start(row, column)) {
            if (auto* box = dynamic_cast<ComboboxControl*>(cell_editor); box && !box->is_editable_combobox())
                box->list_open();
            else if (auto* e = dynamic_cast<Editbox*>(cell_editor))
                e->caret_to_point(p);
        }
        return true;
    }
    if (selection_mode == 0 && !(col.flags & (TABLE_COLUMN_SELECTABLE | TABLE_COLUMN_MULTI_SELECT)))
        return false;
    if (selection_mode == 2) {
        if ((col.flags & k_column_click_clears) && row_selected_get(row)) {
            rows_select_all(false, false);
            current_cell_set(row, column, CURRENT_NO_EDIT);
            invalidate();
            return true;
        }
        // select_at toggles, so the rows are cleared first: the clicked row ends up as the only
        // selected one, even if it was selected before.
        rows_select_all(false, false);
    }
    if (col.flags & TABLE_COLUMN_MULTI_SELECT) {
        // The column is cleared for the same reason in mode 0, so a plain click leaves one
        // selected cell. A column that is only selectable is not cleared, and there a click on the
        // selected cell deselects it.
        column_cells_deselect(column);
        current_cell_set(row, column, CURRENT_NO_EDIT);
    }
    col.selected_row = row;
    select_at(row, column);
    if (selection_mode == 2)
        current_cell_set(row, column, CURRENT_NO_EDIT);
    invalidate();
    return true;
}

bool TableControl::double_click(int x, int y, uint32_t flags)
{
    const Point p(x, y);
    if (point_on_editor(p))
        return false;
    const uint32_t m = flags & k_modifiers;
    const int edge = column_edge_at_point(p);
    if (edge >= 0 && !m) {
        column_width_maximize(edge, 0);
        return true;
    }
    int position = -1, column = -1;
    TableCell* cell = cell_at_point(p, position, column);
    if (!cell)
        return false;
    if (cell->flags & TABLE_CELL_DISABLED)
        return handled(false);
    // On a check column the second press is one more click, so quick clicking toggles each time.
    if (column_is_check(column) && !m)
        return click(x, y, flags);
    // The first click hit another column or no usable cell, so this is treated as an ordinary
    // click, not as a pair.
    if (column != clicked_column) {
        clicked_column = -1;
        return click(x, y, flags);
    }
    const int row = display_row_get(position);
    if (cell_editor && row == current_row && column == current_column)
        return false;
    if (!m) {
        const ControlRef self(this);
        for (TableOwner* o : owning_controls()) {
            // The first owner that returns true ends the round. If a handler destroyed the table,
            // it ends too, before a member is read again.
            if (o->table_cell_double_clicked(this, row, column) || !self.alive())
                return true;
        }
        if (TableOwner* w = owner_window(); w && w->table_cell_double_clicked(this, row, column))
            return true;
    }
    if (double_click_command != 0)
        return command_send(double_click_command, 0);
    return false;
}

bool TableControl::right_click_own(int x, int y, uint32_t flags)
{
    const Point p(x, y);
    if ((flags & k_modifiers) || point_on_editor(p))
        return false;
    int position = -1, column = -1;
    if (!cell_at_point(p, position, column))
        return false;
    const int row = display_row_get(position);
    // click_mode decides what a right click does before the menu: 1 makes the cell current, 2 adds
    // the row to the selection, and 3 makes the cell current and, in mode 2, selects its row.
    switch (click_mode) {
    case 1:
        current_cell_set(row, column, CURRENT_NO_EDIT);
        break;
    case 2:
        row_selected_set(row, true, 0);
        break;
    case 3:
        current_cell_set(row, column, CURRENT_NO_EDIT);
        // A right click inside the selection keeps it, so a menu can act on several rows. Outside
        // it, the clicked row replaces the selection.
        if (selection_mode == 2 && !row_selected_get(row)) {
            rows_select_all(false, false);
            row_selected_set(row, true, 0);
        }
        break;
    default:
        break;
    }
    // The context menu still opens.
    return false;
}

bool TableControl::cursor_apply(Point p)
{
    // During a resize the pointer can be away from the column's edge, for instance once the
    // minimum width is reached, so the running resize is tested as well.
    if (resize_column >= 0 || drag_row_position >= 0 || column_edge_at_point(p) >= 0) {
        pf_set_cursor(pf_load_cursor(PF_IDC_SIZEWE));
        return true;
    }
    return Control::cursor_apply(p);
}

void TableControl::focus_changed(bool gained)
{
    Control::focus_changed(gained);
    if (!gained)
        return;
    // The focus goes on to what edits the current cell, or to the cell's own
    // control; a guard keeps that hand-over from coming back here.
    if (g_focus_passing)
        return;
    const GuardFlag guard(g_focus_passing);
    if (cell_editor)
        cell_editor->focus_set(true);
    else if (TableCell* c = cell_get(current_row, current_column); c && c->control_get())
        c->control_get()->focus_set(true);
}

void TableControl::subcontrol_focus_changed(Control* subcontrol, bool gained)
{
    Control::subcontrol_focus_changed(subcontrol, gained);
    int row = -1, column = -1;
    // The editor is left out because it is not a cell's own control; for such a control the method
    // finds the cell it sits in.
    if (!gained || subcontrol == cell_editor || !cell_of_control(subcontrol, row, column))
        return;
    // When the focus came from current_cell_set, the coordinates match already and nothing
    // follows. They differ when the control gained the focus in another way, and then its cell
    // becomes current.
    if (row != current_row || column != current_column)
        current_cell_set(row, column, CURRENT_NO_EDIT);
}

} // namespace kx
