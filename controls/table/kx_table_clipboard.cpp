// TableControl: copying a cell's text or a whole column to the clipboard.

#include "controls/table/kx_table.h"

#include "system/clipboard/kx_clipboard.h"

#include <string>

namespace kx {

bool TableControl::cell_copy()
{
    // The stored text, not what a cell's own control shows.
    const TableCell* cell = cell_get(context_row, context_column);
    if (!cell)
        return false;
    String text;
    if (cell->is_wide()) {
        text.set_w(cell->text_w.data(), int(cell->text_w.size()));
        return clipboard_set_text_w(text);
    }
    text.set(cell->text.data(), int(cell->text.size()));
    return clipboard_set_text(text);
}

bool TableControl::column_text_get(int column, std::u16string& out)
{
    if (column < 0 || column >= column_count())
        return false;
    if (cell_editor)
        cell_edit_commit();
    // A password column's texts never leave the table.
    if (columns[size_t(column)].flags & TABLE_COLUMN_PASSWORD)
        return true;
    std::u16string cell;
    for (int p = 0; p < row_count(); ++p) {
        out += cell_text_get_wide(cell, display_row_get(p), column);
        out += u"\r\n";
    }
    return true;
}

bool TableControl::column_copy(int column)
{
    std::u16string text;
    if (!column_text_get(column, text) || text.empty())
        return false;
    String w;
    w.set_w(text.data(), int(text.size()));
    return clipboard_set_text_w(w);
}

} // namespace kx
