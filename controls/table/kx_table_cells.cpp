// TableControl: the cell operations beyond reading and writing one cell
// (master check cells, swapping, numbers in texts), type-to-find and the
// column widths fitted to their content.

#include "controls/table/kx_table.h"

#include "core/numbers/kx_number_parse.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Takes its argument by value, so the caller's string keeps its case. Characters are converted one
// by one, so the length stays the same.
std::u16string lowered(std::u16string s)
{
    for (char16_t& c : s)
        c = wchar_lower(c);
    return s;
}

} // namespace

// Returns a copy, empty when the cell doesn't exist. An edit box placed in the cell takes
// precedence over the stored text, so input not yet written back is seen; a control of another
// type yields an empty string.
std::string TableControl::cell_text_ptr(int row, int column)
{
    const TableCell* c = cell_get(row, column);
    if (!c)
        return std::string();
    if (Control* control = c->control_get()) {
        if (control->type_get() != CONTROL_TYPE_EDITBOX)
            return std::string();
        String t;
        control->text_get(t);
        return std::string(control_cstr(t), size_t(t.length));
    }
    return c->text;
}

// Parses from the first digit in the cell's text, or from a sign directly before a digit: "Total:
// -5 kg" gives -5, while the hyphen in "a-b 7" is passed over and gives 7. Text without digits
// gives 0.0, which callers can't tell from a real zero.
double TableControl::cell_number_get(int row, int column)
{
    std::string t;
    cell_text_get(t, row, column);
    for (size_t i = 0; i < t.size(); ++i) {
        const bool sign = (t[i] == '-' || t[i] == '+') && i + 1 < t.size() && is_digit(t[i + 1]);
        if (sign || is_digit(t[i]))
            return text_to_double(t.c_str() + i, KX_PARSE_THOUSANDS); // "1,234" is 1234
    }
    return 0.0;
}

// A checked master cell disables the other cells of its row and an unchecked one enables them,
// overwriting whatever enabled state they had. The master cell itself is skipped, so this pass
// can't lock the check that unlocks the row.
void TableControl::master_checks_apply()
{
    if (master_check_column < 0 || master_check_column >= column_count())
        return;
    // The old value is put back rather than 1, so a call made during a TableBulkChange leaves
    // notices off.
    const uint8_t notify = notify_enabled;
    notify_enabled = 0;
    for (int r = 0; r < row_count(); ++r) {
        const bool locked = cell_checked_get(r, master_check_column);
        for (int c = 0; c < column_count(); ++c)
            if (c != master_check_column)
                cell_enabled_set(r, c, !locked);
    }
    notify_enabled = notify;
    invalidate();
}

// Exchanges only the contents; other cell attributes stay where they are. Both columns must be
// swappable and of the same kind, and a missing cell or a cell paired with itself returns false
// with nothing changed.
bool TableControl::cells_swap(int row1, int column1, int row2, int column2)
{
    TableCell* a = cell_get(row1, column1);
    TableCell* b = cell_get(row2, column2);
    if (!a || !b || a == b)
        return false;
    const TableColumn& ca = columns[size_t(column1)];
    const TableColumn& cb = columns[size_t(column2)];
    if (ca.kind != cb.kind || !column_is_swappable(column1) || !column_is_swappable(column2))
        return false;
    if (ca.kind == TABLE_KIND_NUMBER) {
        std::swap(a->value, b->value);
    } else if (a->is_wide() == b->is_wide()) {
        // Swapping both strings saves asking which one is in use, as the two cells agree on it.
        std::swap(a->text, b->text);
        std::swap(a->text_w, b->text_w);
    } else {
        // Each cell keeps its own width: the narrow one takes the other's
        // text through the table's code page.
        TableCell& wide = a->is_wide() ? *a : *b;
        TableCell& narrow = a->is_wide() ? *b : *a;
        String w, n;
        multibyte_to_wide(narrow.text.data(), int(narrow.text.size()), w, code_page_get());
        // Both conversions must finish before either cell is assigned, since each cell is the
        // source for the other.
        wide_to_multibyte(wide.text_w.data(), int(wide.text_w.size()), n, code_page_get(), nullptr, 0);
        // The length counts bytes, so it is halved for 16-bit characters: 12 bytes make 6.
        wide.text_w.assign(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
        narrow.text.assign(control_cstr(n), size_t(n.length));
    }
    invalidate();
    return true;
}

// Searches in display order from the row after the current one, wrapping round and trying the
// current row last. With 5 visible rows and position 3 the order is 4, 0, 1, 2, 3; with no current
// row it starts at 0. Only ASCII letters match regardless of case.
bool TableControl::row_find_by_initial(char16_t character, int column)
{
    if (column < 0 || column >= column_count() || visible_row_count < 1)
        return false;
    auto upper = [](char16_t ch) { return ch < 128 ? char16_t(char_upper_ascii(int(ch))) : ch; };
    const char16_t wanted = upper(character);
    const int n = visible_row_count;
    const int start = current_row_position();
    std::u16string t;
    for (int k = 1; k <= n; ++k) {
        const int position = ((start < 0 ? -1 : start) + k) % n;
        const int row = display_row_get(position);
        cell_text_get_wide(t, row, column);
        if (t.empty())
            continue;
        if (upper(t[0]) != wanted)
            continue;
        // The first match ends the search even if selecting or focusing it fails; that result is
        // passed on.
        if (selection_mode == 1)
            return single_select_row(row);
        return cell_focus(row, column, 0);
    }
    return false;
}

// Finds the text anywhere in column 2, ignoring case, with the same wrapping order as
// row_find_by_initial. Returns the row index, not the display position, or -1.
int TableControl::row_find_text(const char16_t* text)
{
    if (!text || !*text || column_count() < 3 || visible_row_count < 1)
        return -1;
    const std::u16string wanted = lowered(text);
    const int n = visible_row_count;
    const int start = current_row_position();
    std::u16string t;
    for (int k = 1; k <= n; ++k) {
        const int position = ((start < 0 ? -1 : start) + k) % n;
        const int row = display_row_get(position);
        if (lowered(cell_text_get_wide(t, row, 2)).find(wanted) == std::u16string::npos)
            continue;
        // A cell that can't take focus still leads to its row, which is selected in selection mode
        // 2 and focused otherwise.
        if (cell_focusable(row, 2))
            cell_focus(row, 2, 0);
        else if (selection_mode == 2)
            row_selected_set(row, true);
        else
            row_focus(row);
        return row;
    }
    return -1;
}

// ===== Widths fitted to content =====

int TableControl::text_indent_px() const
{
    // Points at the standard 96 pixels per inch.
    return int(std::lround(text_indent * 96.0 / 72.0));
}

// Measures in the table's own font and skips hidden rows. Returns 0 for check and glyph columns
// and while there is no parent to supply a device context.
int TableControl::column_widest_text(int column)
{
    const TableColumn* c = column_get(column);
    if (!c || c->kind == TABLE_KIND_CHECK || c->kind == TABLE_KIND_GLYPH || column_is_check(column) || !parent_get())
        return 0;
    DeviceContext& dc = measure_dc_get(parent_get());
    dc.font_push(font_get(), true);
    int widest = 0;
    std::u16string w;
    std::string s;
    for (int r = 0; r < row_count(); ++r) {
        if (rows[size_t(r)]->hidden)
            continue;
        const TableCell& cell = rows[size_t(r)]->cells[size_t(column)];
        // Each cell is measured in the form it is stored in, avoiding a code page conversion.
        if (cell.is_wide()) {
            cell_text_get_wide(w, r, column);
            widest = std::max(widest, dc.text_width_w(w.c_str(), int(w.size())));
        } else {
            cell_text_get(s, r, column);
            widest = std::max(widest, dc.text_width_a(s.c_str(), int(s.size())));
        }
    }
    dc.font_pop();
    return widest;
}

// Text 60 pixels wide with an indent of 3 points (4 pixels) asks for 68. Flag 0x2 leaves the
// relayout to the caller.
void TableControl::column_width_maximize(int column, uint32_t flags)
{
    TableColumn* c = column_get(column);
    if (!c)
        return;
    int w = std::max(column_widest_text(column), 0) + 2 * text_indent_px();
    // A drop-down editor's buttons come with the combobox; a file column
    // without one leaves room for its browse button.
    if (!(flags & 0x40) && !c->editor && (c->flags & TABLE_COLUMN_FILE))
        w += row_height;
    const int table_width = outer_rect().right - outer_rect().left + 1;
    if (table_width > 0)
        w = std::min(w, table_width - cell_padding_get());
    // Applied after the cap to the table's width, so the column's content minimum wins even in a
    // narrow table.
    w = std::max(w, column_content_width(column, flags & 0x20));
    c->width = w;
    if (!(flags & 0x2))
        relayout(0);
}

void TableControl::column_width_minimize(int column, uint32_t flags)
{
    TableColumn* c = column_get(column);
    if (!c)
        return;
    // Never narrower than 20 pixels, so an empty column stays visible.
    c->width = std::max(column_content_width(column, flags), 20);
    if (!(flags & 0x2))
        relayout(0);
}

void TableControl::column_widths_minimize()
{
    // Flag 0x2 holds back the relayout per column; one at the end serves them all.
    for (int i = 0; i < column_count(); ++i)
        column_width_minimize(i, 0x2);
    relayout(0x8);
}

void TableControl::column_widths_default(uint32_t flags)
{
    for (int i = 0; i < column_count(); ++i)
        column_default_width_apply(i);
    if (!(flags & 0x2))
        relayout(0);
}

void TableControl::column_widths_maximize(uint32_t flags)
{
    if (!parent_get())
        return;
    // Without rows there is no text to measure, so the default widths are used.
    if (rows.empty()) {
        column_widths_default(0x2);
        return;
    }
    for (int i = 0; i < column_count(); ++i)
        column_width_maximize(i, (flags & 0x60) | 0x2);
    // Fitting the columns to the table's width (flag 0x4) is the
    // geometry's.
    if (!(flags & 0x2))
        relayout(flags);
}

} // namespace kx
