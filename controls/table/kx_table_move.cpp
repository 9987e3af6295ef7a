// TableControl: moving the focus with the arrow, page and end keys and Tab,
// moving the selected rows up and down ("Move Up", "Move Down"), and
// "Duplicate row".

#include "controls/table/kx_table.h"

#include "controls/edit/kx_editbox.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace kx {

namespace {

constexpr int k_up = 1, k_right = 2, k_down = 3, k_left = 4;

// The question before rows of a sorted table move: OK and Cancel, and the
// box's own flags.
constexpr uint32_t k_sorted_question_flags = 0x2201010;
// "Duplicate row" without a row to copy.
constexpr uint32_t k_duplicate_error_flags = 0x800000;

} // namespace

// Works on display positions, not storage indexes. Step 0 goes one row, 1 a page and 2 to the end.
// The result is the last position that qualified on the way, or -1 if there was none, and also for
// left and right, which have no vertical direction.
int TableControl::position_step(int position, int direction, int step, bool focus_only)
{
    const int n = visible_row_count;
    const int dir = direction == k_up ? -1 : direction == k_down ? 1 : 0;
    if (n <= 0 || dir == 0)
        return -1;
    int count = step == 0 ? 1 : step == 1 ? page_rows() : INT_MAX;
    // A step to the end starts just outside the opposite edge and walks through the whole table,
    // keeping the last row that fits. With five rows, down visits 0 to 4 wherever the focus was.
    int p = step == 2 ? (dir > 0 ? -1 : n) : position;
    int last = -1;
    while (count > 0) {
        p += dir;
        if (p < 0 || p >= n)
            break;
        const int row = display_row_get(p);
        // Rows passed over do not use up the count: one step down from position 2 lands on 4 if 3
        // cannot take the focus.
        if (row < 0 || rows[size_t(row)]->hidden)
            continue;
        if (focus_only && !cell_focusable(row, current_column))
            continue;
        // Kept at each hit, so a page that meets the edge still moves as far as it can: ten rows
        // down from 5 in a table of eight gives 7.
        last = p;
        --count;
    }
    return last;
}

// Three behaviours, tested in this order: MOVE_ROWS moves the rows themselves, a table whose
// selection follows the focus moves both together, and otherwise only the current cell moves.
// False means that the move was not made or not completed.
bool TableControl::cursor_move(int direction, int step, uint32_t flags)
{
    if (row_count() == 0)
        return false;
    const int dir = (direction == k_up || direction == k_left) ? -1 : 1;

    if (flags & MOVE_ROWS) {
        if (direction != k_up && direction != k_down)
            return false;
        if (sort_column >= 0) {
            MessageBoxRequest ask;
            ask.parent = parent_get();
            ask.title = "Move Row";
            ask.text = "Rows cannot be moved because the table is sorted.  Would you like to disable sorting?";
            ask.flags = k_sorted_question_flags;
            ask.buttons = MessageBoxButtons::OK_CANCEL;
            // Even after the sort is taken off, this call moves nothing and returns false; the
            // move has to be asked for again.
            if (message_box_show(ask) == 0)
                sort_apply(0);
            return false;
        }
        const int selected = selection_mode == 2 ? has_selection() : 0;
        if (selection_mode == 2 && selected > 0) {
            // With all visible rows selected there is no other row to move them past.
            if (selected >= visible_row_count)
                return false;
            current_cell_clear(0);
            // Each row is taken up again by where it is now: the earlier
            // moves shift the storage indexes of the rest. The first to go
            // is the one nearest the way they move, and no row passes the
            // one moved before it, so the selected rows keep their order.
            std::vector<TableRow*> order;
            // The records are held by pointer, so their addresses stay good while the moves
            // rearrange the vector around them.
            for (const auto& r : rows)
                if (r->selected && !r->hidden)
                    order.push_back(r.get());
            if (dir > 0)
                std::reverse(order.begin(), order.end());
            // The barrier is the place of the row handled before, and starts just outside the
            // table. Moving positions 0 and 1 up by one, the first cannot move and sets the
            // barrier to 0. The second aims at 0, is held to 1 and stays as well, so the two do
            // not swap.
            int barrier = dir < 0 ? -1 : visible_row_count;
            for (TableRow* record : order) {
                const int from_position = record->position;
                int target = position_step(from_position, direction, step, false);
                if (target < 0)
                    target = from_position;
                target = dir < 0 ? std::max(target, barrier + 1) : std::min(target, barrier - 1);
                // Holding the target to the barrier can bring it back to the start, so only a real
                // step in the wanted direction is carried out.
                if ((dir < 0 && target < from_position) || (dir > 0 && target > from_position)) {
                    const int from = display_row_get(from_position);
                    const int to = display_row_get(target);
                    if (!row_move(from, to))
                        target = from_position;
                } else {
                    target = from_position;
                }
                // Read from the record and not from target, so that after a refused move the
                // barrier is where the row really stands.
                barrier = record->position;
            }
            refresh(0);
            return true;
        }
        const int position = current_row_position();
        if (position < 0)
            return false;
        const int target = position_step(position, direction, step, false);
        if (target < 0 || target == position)
            return false;
        if (!row_move(current_row, display_row_get(target)))
            return false;
        // Looked up again by display position, since the move may have changed the row's storage
        // index.
        row_focus(display_row_get(target));
        current_row_show(0);
        refresh(0);
        return true;
    }

    if ((selection_mode == 1 || selection_mode == 2) && (table_flags & TABLE_SELECTION_FOLLOWS_FOCUS)) {
        if (direction != k_up && direction != k_down)
            return false;
        const int n = visible_row_count;
        if (n <= 0)
            return false;
        // Without a current row the step counts from position 0.
        const int from = std::max(current_row_position(), 0);
        // The target may fall outside the table and is brought back below: a page of 10 down from
        // position 20 of 25 gives 30, then 24.
        int target = step == 0 ? from + dir : step == 1 ? from + dir * page_rows() : (dir < 0 ? 0 : n - 1);
        target = std::clamp(target, 0, n - 1);
        const int row = display_row_get(target);
        const int column = (current_column >= 0 && current_column < column_count()) ? current_column : 0;
        if (selection_mode == 2 && (flags & MOVE_EXTEND)) {
            // With positions 3 to 5 selected and the focus on 5, a step up finds 4 already
            // selected and releases 5, leaving 3 and 4. Page and end steps do not shrink the range
            // this way; they go through rows_select_to.
            if (step == 0 && target != from && row_selected_get(row)) {
                // Stepping back onto the range lets go of the row left.
                row_selected_set(current_row, false, 0);
            } else if (!rows_select_to(target)) {
                return false;
            }
        } else if (selection_mode == 2) {
            // Without MOVE_EXTEND the earlier selection is dropped first, so that just the row
            // reached is selected.
            rows_select_all(false, false);
            if (!row_selected_set(row, true, 0))
                return false;
        }
        const bool focused = current_cell_set(row, column, 0);
        cell_show(row, column, 0);
        invalidate();
        return focused;
    }

    if (!current_cell_valid())
        return false;
    const int row = current_row;
    if (direction == k_up || direction == k_down) {
        // The caret keeps its place from row to row, as far as the next
        // cell's text reaches.
        const auto* open = dynamic_cast<const Editbox*>(cell_editor);
        // Read before the cell changes, because current_cell_set may replace the editor. -1 stands
        // for no open edit box.
        const int32_t caret = open ? open->caret : -1;
        const int target = position_step(current_row_position(), direction, step, true);
        if (target < 0)
            return false;
        if (!current_cell_set(display_row_get(target), current_column, 0))
            return false;
        if (auto* e = dynamic_cast<Editbox*>(cell_editor); e && caret >= 0) {
            // A caret at 12 goes to 5 if the next text has only five characters.
            const int32_t at = std::min(caret, e->length());
            e->selection_set(at, at);
        }
        return true;
    }
    if (direction != k_left && direction != k_right)
        return false;
    const int n = column_count();
    // Stricter than moving up and down: read-only columns are passed over here in addition to
    // cells that cannot take the focus.
    auto qualifies = [&](int r, int c) {
        const TableColumn& col = columns[size_t(c)];
        return col.shown() && !(col.flags & TABLE_COLUMN_READ_ONLY) && cell_focusable(r, c);
    };
    auto search = [&](int r, int from) {
        for (int c = from; c >= 0 && c < n; c += dir)
            if (qualifies(r, c))
                return c;
        return -1;
    };
    // A page step sideways is four columns. From column 2 of 5, a page to the right starts at 6,
    // outside the table, so nothing counts as found and the search turns back from column 4.
    const int start = step == 0 ? current_column + dir : step == 1 ? current_column + 4 * dir : (dir < 0 ? 0 : n - 1);
    int found = search(row, std::clamp(start, 0, n - 1));
    if (start < 0 || start >= n)
        found = -1;
    int target_row = row;
    if (found < 0) {
        if (step != 0) {
            // A page or end step turns back towards the current column.
            for (int c = std::clamp(start, 0, n - 1); c != current_column; c -= dir)
                if (qualifies(row, c)) {
                    found = c;
                    break;
                }
        } else {
            // A single step past the last fitting column goes on in the neighbouring row, from its
            // first column when moving right and its last when moving left. Only that one row is
            // tried: if no cell in it fits, the move fails.
            const int next = position_step(current_row_position(), dir < 0 ? k_up : k_down, 0, false);
            if (next < 0)
                return false;
            target_row = display_row_get(next);
            found = search(target_row, dir < 0 ? n - 1 : 0);
        }
    }
    if (found < 0)
        return false;
    if (!current_cell_set(target_row, found, 0))
        return false;
    if (flags & MOVE_CARET_END)
        if (auto* e = dynamic_cast<Editbox*>(cell_editor))
            e->selection_set(e->length(), e->length());
    return true;
}

int TableControl::row_duplicate_command()
{
    if (!is_visible() || flag_test(CONTROL_DISABLED))
        return -1;
    const int source = current_row;
    int destination = -1;
    // Placement 0 puts the copy at the top, 1 at the end and 2 below the current row. The -1 used
    // otherwise is outside the table, which row_duplicate takes as the end.
    switch (duplicate_placement) {
    case 0:
        destination = 0;
        break;
    case 1:
        destination = row_count();
        break;
    case 2:
        destination = row_record(source) ? source + 1 : -1;
        break;
    default:
        destination = -1;
        break;
    }
    return row_duplicate(source, destination);
}

int TableControl::row_duplicate(int row, int destination)
{
    // Also reached from the command with no current row, so the message to the user is given here
    // and not by the caller.
    if (!row_record(row)) {
        message_box("Duplicate Row", "You must first select the row to be duplicated.", k_duplicate_error_flags,
                    parent_get(), nullptr);
        return -1;
    }
    TableOwner* window = dynamic_cast<TableOwner*>(parent_get());
    if (window && window->table_row_duplicate_refused(this, row))
        return -1;
    int added = -1;
    // The place after the last row counts as outside too: duplicating row 4 of 5 to just below it
    // asks for 5 and is appended.
    if (destination < 0 || destination >= row_count()) {
        added = rows_append(1, 2, 2);
    } else {
        added = row_insert(destination);
        // A row inserted at or above the source pushes it down by one. Copying row 3 to the top
        // makes the source row 4; without this the wrong row would be copied.
        if (added >= 0 && added <= row)
            ++row;
    }
    if (added < 0)
        return -1;
    row_cells_copy(row, added);
    // Sorted only after the cells are filled, so that the copied values and not blanks decide the
    // new row's place.
    rows_changed();
    master_checks_apply();
    const int column = (current_column >= 0 && current_column < column_count()) ? current_column : new_row_focus_column;
    // If the cell cannot become the current one, the focus is at least tried there.
    if (!current_cell_set(added, column, 0))
        cell_focus(added, column, 0);
    // Told last, when the copy is complete. The source index passed is the one corrected for the
    // insertion.
    if (window)
        window->table_row_duplicated(this, row, added);
    return added;
}

} // namespace kx
