// Temporary stand-ins for the table operations that are being built beside
// the context menu (search, jump, bookmark and statistics; copying cells
// and columns; the column tools). Each does the least its menu entry needs
// or nothing; this file goes when the real ones come in.

#include "controls/table/kx_table.h"

#include "system/clipboard/kx_clipboard.h"

#include <string>

namespace kx {

// Carries out menu commands on the current cell, the context cell or a whole column. A bookmark is
// a storage row and a column kept in two members: bookmark_set fills them and bookmark_return goes
// back to that cell. The copy commands build a String, wide or 8-bit, and hand it to the matching
// clipboard call.
bool TableControl::search(bool, uint32_t) { return true; }

void TableControl::jump_to_row_command() {}

void TableControl::bookmark_set()
{
    if (!current_cell_valid())
        return;
    bookmark_row = current_row;
    bookmark_column = current_column;
}

void TableControl::bookmark_return()
{
    // Fails when the bookmark names no existing cell, for instance after its row was deleted and
    // the kept index became -1.
    if (!cell_valid(bookmark_row, bookmark_column))
        return;
    // cell_focus returns at once for the cell that is already current, so that case goes through
    // cell_show instead.
    if (bookmark_row == current_row && bookmark_column == current_column)
        cell_show(bookmark_row, bookmark_column, 0);
    else
        cell_focus(bookmark_row, bookmark_column, 0);
}

String& TableControl::statistics_text(String& out)
{
    const std::u16string line = u"Number of rows:\t" + [this] {
        const std::string n = std::to_string(row_count());
        return std::u16string(n.begin(), n.end());
    }() + u"\r\n";
    String part;
    part.set_w(line.c_str(), int(line.size()));
    out.append_bytes(part.data, part.length);
    return out;
}

void TableControl::cell_copy()
{
    const TableCell* c = cell_get(context_row, context_column);
    if (!c)
        return;
    String text;
    if (c->is_wide()) {
        text.set_w(c->text_w.c_str(), int(c->text_w.size()));
        clipboard_set_text_w(text);
    } else {
        text = String::from_cstr(c->text.c_str());
        clipboard_set_text(text);
    }
}

void TableControl::column_copy(int column)
{
    if (column < 0 || column >= column_count())
        return;
    std::u16string all, cell;
    // Runs over the whole display order, so the lines follow the order on screen and hidden rows
    // come at the end.
    for (int p = 0; p < row_count(); ++p) {
        all += cell_text_get_wide(cell, display_row_get(p), column);
        all += u"\r\n";
    }
    if (all.empty())
        return;
    String text;
    text.set_w(all.c_str(), int(all.size()));
    clipboard_set_text_w(text);
}

int32_t TableControl::column_search(int, bool) { return -2; }

void TableControl::column_trim_dialog(int) {}

void TableControl::column_fill_dialog(int) {}

void TableControl::column_reset(int) {}

bool TableControl::column_checks_set(int column, int mode)
{
    if (!column_is_check(column))
        return false;
    for (int r = 0; r < row_count(); ++r) {
        if (row_hidden_get(r))
            continue;
        // Mode 2 checks, mode 1 turns each visible row's own state around, and another mode
        // unchecks.
        const bool on = mode == 2 || (mode == 1 && !cell_checked_get(r, column));
        cell_checked_set(r, column, on);
    }
    invalidate();
    return true;
}

bool TableControl::rows_paste_new(int) { return false; }

const char* TableControl::column_help_topic_get(int column)
{
    ButtonControl* b = header_button_get(column);
    return b ? b->help_topic_get() : nullptr;
}

} // namespace kx
