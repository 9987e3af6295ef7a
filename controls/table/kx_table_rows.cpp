// TableControl: reading and writing cells, adding, deleting, moving and
// hiding rows, the display order, the current cell and the selection.

#include "controls/table/kx_table.h"

#include "core/runtime/kx_fatal.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_setting.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Keeps the rows, their order on screen, the current cell and the selection in step with one
// another. Rows are stored in rows by storage index; display_order leads from a display position
// to that index and a record's position leads back, and display_order_rebuild refreshes both.
// Changes that can be refused ask first, then alter the data, then notify. Kept indexes such as
// current_row and pinned_row are corrected before the order is rebuilt. Methods that write several
// cells at once switch notify_enabled off and restore it afterwards.
constexpr int k_setting_row_dividers = 110;
constexpr int k_setting_table_padding_y = 115;

// Goes through a String, whose length counts bytes, hence the halving to get UTF-16 units. If the
// conversion leaves no data, the result is an empty string.
std::u16string widened(const std::string& s, int code_page)
{
    String out;
    multibyte_to_wide(s.data(), int(s.size()), out, code_page);
    return std::u16string(out.data_w() ? out.data_w() : u"", size_t(out.length / 2));
}

std::string narrowed(const std::u16string& s, int code_page)
{
    String out;
    wide_to_multibyte(s.data(), int(s.size()), out, code_page, nullptr, 0);
    return std::string(control_cstr(out), size_t(out.length));
}

std::string decimal(int32_t v) { return std::to_string(v); }

std::u16string decimal_w(int32_t v)
{
    // Digits and the minus sign have the same code in both forms, so copying them one by one
    // converts them.
    const std::string s = decimal(v);
    return std::u16string(s.begin(), s.end());
}

bool equal_nocase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (wchar_lower(a[i]) != wchar_lower(b[i]))
            return false;
    return true;
}

// A kept row index after rows first..last went: inside the range it names
// no row any more, above it it moves down with its row.
void index_after_delete(int32_t& index, int first, int last)
{
    // With rows 3 to 5 gone, index 2 stays, 4 becomes -1 and 7 becomes 4. An index of -1 lies
    // below first and stays too.
    if (index < first)
        return;
    index = index <= last ? -1 : index - (last - first + 1);
}

// A kept row index after the row at from moved to to.
void index_after_move(int32_t& index, int from, int to)
{
    if (index < 0)
        return;
    // The rows between the two places shift by one. After a move from 2 to 5, index 2 becomes 5
    // and 3 to 5 become 2 to 4; after a move from 5 to 2, index 5 becomes 2 and 2 to 4 become 3 to
    // 5.
    if (index == from)
        index = to;
    else if (from < to && index > from && index <= to)
        --index;
    else if (from > to && index >= to && index < from)
        ++index;
}

} // namespace

// ===== Reading cells =====

TableCell* TableControl::cell_get(int row, int column) const
{
    // Null for an index outside the table. Many methods below use this as their range check, and a
    // result that is not null also proves that columns[column] exists. The pointer leads into the
    // row's own cell array and ends with the row.
    if (row < 0 || row >= row_count() || column < 0 || column >= column_count())
        return nullptr;
    return &rows[size_t(row)]->cells[size_t(column)];
}

std::string& TableControl::cell_text_get(std::string& out, int row, int column)
{
    out.clear();
    const TableCell* c = cell_get(row, column);
    if (!c)
        return out;
    // The order of the tests matters. A control in a check column is reported as 1 or 0 and not by
    // its text, and a number column reads value alone. A blank number gives an empty string, just
    // as a cell that does not exist.
    if (column_is_check(column)) {
        out.assign(1, c->checked_get() ? '1' : '0');
    } else if (columns[size_t(column)].kind == TABLE_KIND_NUMBER) {
        if (int32_t(c->value) != TABLE_BLANK_NUMBER)
            out = decimal(int32_t(c->value));
    } else if (Control* control = c->control_get()) {
        String t;
        control->text_get(t);
        out.assign(control_cstr(t), size_t(t.length));
    } else if (c->is_wide()) {
        out = narrowed(c->text_w, table_code_page());
    } else {
        out = c->text;
    }
    return out;
}

std::u16string& TableControl::cell_text_get_wide(std::u16string& out, int row, int column)
{
    out.clear();
    const TableCell* c = cell_get(row, column);
    if (!c)
        return out;
    // Tests in the same order as cell_text_get, so both forms agree. Wide text is returned as
    // stored, while 8-bit text and a control's text are widened with the table's code page.
    if (column_is_check(column)) {
        out.assign(1, c->checked_get() ? u'1' : u'0');
    } else if (columns[size_t(column)].kind == TABLE_KIND_NUMBER) {
        if (int32_t(c->value) != TABLE_BLANK_NUMBER)
            out = decimal_w(int32_t(c->value));
    } else if (Control* control = c->control_get()) {
        String t;
        control->text_get(t);
        out = widened(std::string(control_cstr(t), size_t(t.length)), table_code_page());
    } else if (c->is_wide()) {
        out = c->text_w;
    } else {
        out = widened(c->text, table_code_page());
    }
    return out;
}

int32_t TableControl::cell_int_get(int row, int column)
{
    const TableCell* c = cell_get(row, column);
    if (!c)
        return 0;
    // A blank number cell returns TABLE_BLANK_NUMBER itself, not 0. Other kinds are read through
    // their text: 12abc gives 12, and text without a leading number gives 0.
    if (columns[size_t(column)].kind == TABLE_KIND_NUMBER)
        return int32_t(c->value);
    std::string t;
    cell_text_get(t, row, column);
    return int32_t(std::strtol(t.c_str(), nullptr, 10));
}

bool TableControl::cell_int_set(int row, int column, int64_t value)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    if (columns[size_t(column)].kind == TABLE_KIND_NUMBER) {
        // Keeps the low 32 bits, so 4294967297 is stored as 1. Writing TABLE_BLANK_NUMBER blanks
        // the cell.
        c->value = uint32_t(value);
        cell_changed(row, column);
        return true;
    }
    return cell_text_set(row, column, std::to_string(value).c_str());
}

bool TableControl::cell_text_empty(int row, int column)
{
    std::string t;
    return cell_text_get(t, row, column).empty();
}

bool TableControl::cell_checked_get(int row, int column) const
{
    const TableCell* c = cell_get(row, column);
    return c && c->checked_get();
}

bool TableControl::cell_selected_get(int row, int column) const
{
    const TableCell* c = cell_get(row, column);
    return c && (c->flags & TABLE_CELL_SELECTED);
}

bool TableControl::cell_stored_value(int row, int column, Var& out)
{
    const TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const TableColumn& col = columns[size_t(column)];
    // Starting from an empty string means that a missing control, an unchecked box and a blank
    // number give an empty value while the call still returns true. False tells only that there is
    // no such cell.
    out.set_string_empty();
    if (col.kind == TABLE_KIND_CONTROL) {
        if (Control* control = c->control_get())
            control->value_get(out);
    } else if (col.kind == TABLE_KIND_CHECK) {
        if (c->checked_get())
            out.set_string_n("X", 1);
    } else if (col.kind == TABLE_KIND_GLYPH) {
        std::string t;
        cell_text_get(t, row, column);
        out.set_int(int32_t(std::strtol(t.c_str(), nullptr, 10)));
    } else if (col.kind == TABLE_KIND_NUMBER) {
        if (int32_t(c->value) != TABLE_BLANK_NUMBER)
            out.set_int(int32_t(c->value));
    } else if (c->is_wide()) {
        // An editor that keeps an index, an id or an alias answers through
        // its entries once the combobox exists; until then the text is
        // stored.
        if (col.code_page == 1200)
            out.set_wide_string_n(c->text_w.data(), int(c->text_w.size()));
        else {
            // Code page 1200 is UTF-16, so such a column keeps its wide text above. For another
            // page the text is converted with the column's own code page, not the table's.
            const std::string t = narrowed(c->text_w, int(col.code_page));
            out.set_string_n(t.data(), int(t.size()));
        }
    } else {
        std::string t;
        cell_text_get(t, row, column);
        out.set_string_n(t.data(), int(t.size()));
    }
    return true;
}

std::u16string& TableControl::cell_export_text(int row, int column, std::u16string& out)
{
    out.clear();
    const TableCell* c = cell_get(row, column);
    if (!c)
        return out;
    const TableColumn& col = columns[size_t(column)];
    if (col.kind == TABLE_KIND_CHECK) {
        if (c->checked_get())
            out = u"X";
    } else if (col.kind == TABLE_KIND_NUMBER) {
        if (int32_t(c->value) != TABLE_BLANK_NUMBER)
            out = decimal_w(int32_t(c->value));
    } else if (col.kind == TABLE_KIND_GLYPH) {
        out = c->is_wide() ? c->text_w : widened(c->text, ANSI_CODEPAGE);
    } else if (c->is_wide() && !c->control_get()) {
        out = c->text_w;
    } else {
        // What is left is 8-bit text and cells that hold a control. Their value comes from
        // cell_stored_value, and its tag tells whether the bytes are UTF-16 or 8-bit text.
        Var v;
        cell_stored_value(row, column, v);
        const String& t = v.string_ref();
        if (v.tag == VAR_WIDE_STRING)
            out.assign(t.data_w() ? t.data_w() : u"", size_t(t.length / 2));
        else
            out = widened(std::string(control_cstr(t), size_t(t.length)), table_code_page());
    }
    return out;
}

// ===== Writing cells =====

void TableControl::cell_changed(int row, int column)
{
    // With notifications off the repaint is dropped along with the report, so a caller that
    // switches them off has to repaint by itself when it is done.
    if (!notify_enabled)
        return;
    invalidate();
    cell_changed_notify(row, column, nullptr);
}

bool TableControl::cell_text_set(int row, int column, const char* text)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const TableColumn& col = columns[size_t(column)];
    // A null text counts as empty: it blanks a number and unchecks a check cell. The number branch
    // hands text itself to strtol, which it does only when t is not empty and text therefore not
    // null.
    const std::string_view t = text ? text : "";
    if (col.kind == TABLE_KIND_NUMBER) {
        // The leading integer: "12abc" stores 12.
        c->value = t.empty() ? uint32_t(TABLE_BLANK_NUMBER) : uint32_t(std::strtol(text, nullptr, 10));
    } else if (column_is_check(column)) {
        // Text other than empty or 0 checks the cell, so the words no and false would check it as
        // well.
        c->checked_set(!t.empty() && t != "0");
    } else if (c->control_get()) {
        c->text_set_8bit(t, false);
    } else if (c->is_wide() || (col.flags & TABLE_COLUMN_WIDE)) {
        // In a column flagged wide the text is converted first even if the cell itself is not wide
        // yet.
        c->text_set(widened(std::string(t), table_code_page()));
    } else {
        c->text_set_8bit(t, !(col.flags & TABLE_COLUMN_MULTI_LINE));
    }
    cell_changed(row, column);
    return true;
}

bool TableControl::cell_text_set_w(int row, int column, const char16_t* text)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const TableColumn& col = columns[size_t(column)];
    const std::u16string t = text ? text : u"";
    // Number and check cells are parsed by cell_text_set, which also reports the change. Returning
    // directly avoids a second report from the end of this method.
    if (col.kind == TABLE_KIND_NUMBER || column_is_check(column))
        return cell_text_set(row, column, narrowed(t, table_code_page()).c_str());
    if (Control* control = c->control_get())
        control->text_set_w(t.c_str());
    else
        c->text_set(t);
    cell_changed(row, column);
    return true;
}

bool TableControl::cell_checked_set(int row, int column, bool checked)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const Control* control = c->control_get();
    const bool box = control && (control->type_get() == CONTROL_TYPE_CHECKBOX ||
                                 control->type_get() == CONTROL_TYPE_RADIO);
    if (!box && !column_is_check(column))
        return false;
    // An unchanged state returns false here, so no lock is applied again and nothing is reported.
    if (c->checked_get() == checked)
        return false;
    c->checked_set(checked);
    if (column == master_check_column) {
        // A checked master cell locks the rest of its row: the others are
        // disabled while it is checked, enabled again when it is not.
        const uint8_t notify = notify_enabled;
        // Keeps cell_enabled_set from repainting once per cell; cell_changed repaints once at the
        // end. The saved value is put back instead of 1, because the caller may have switched
        // notifications off as well.
        notify_enabled = 0;
        for (int i = 0; i < column_count(); ++i)
            if (i != column)
                cell_enabled_set(row, i, !checked);
        notify_enabled = notify;
    }
    cell_changed(row, column);
    return true;
}

// Puts a cell back to its column's defaults without a report. row_count_set passes bit 0x1 for
// cells it has just made: a column without a default then leaves the check state or text alone,
// while without the bit these are cleared. A number is written in both cases.
void TableControl::cell_reset(int row, int column, uint32_t flags)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return;
    const TableColumn& col = columns[size_t(column)];
    const uint8_t notify = notify_enabled;
    notify_enabled = 0;
    if (col.kind != TABLE_KIND_CONTROL) {
        if (col.flags & TABLE_COLUMN_WIDE)
            c->flags |= TABLE_CELL_WIDE;
        // An editor's default value comes in with the combobox.
    }
    if (col.kind == TABLE_KIND_CHECK || (col.kind == TABLE_KIND_CONTROL && column_is_check(column))) {
        if (col.flags & TABLE_COLUMN_CHECKED_DEFAULT)
            c->checked_set(true);
        else if (!(flags & 0x1))
            c->checked_set(false);
    } else if (col.kind == TABLE_KIND_NUMBER) {
        c->value = col.default_text.empty() ? uint32_t(TABLE_BLANK_NUMBER)
                                            : uint32_t(std::strtol(col.default_text.c_str(), nullptr, 10));
    } else if (col.kind != TABLE_KIND_CONTROL && (!col.default_text.empty() || !(flags & 0x1))) {
        cell_text_set(row, column, col.default_text.c_str());
    }
    notify_enabled = notify;
}

bool TableControl::cell_enabled_set(int row, int column, bool on)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    // A control keeps its own enabled state and the cell's flag is left alone, which is why
    // cell_focusable looks at both.
    if (Control* control = c->control_get()) {
        control->enabled_set(on);
        return true;
    }
    // An edit in the current cell is ended first, so that no editor stays open on a cell that can
    // no longer take the focus.
    if (!on && current_row == row && current_column == column)
        cell_edit_end(false);
    c->flags = on ? (c->flags & ~TABLE_CELL_DISABLED) : (c->flags | TABLE_CELL_DISABLED);
    if (notify_enabled)
        invalidate();
    return true;
}

bool TableControl::row_bold_set(int row, bool on)
{
    TableRow* r = row_record(row);
    if (!r)
        return false;
    for (TableCell& c : r->cells)
        c.flags = on ? (c.flags | TABLE_CELL_BOLD) : (c.flags & ~TABLE_CELL_BOLD);
    invalidate();
    return true;
}

// ===== Row records =====

TableRow* TableControl::row_record(int row) const
{
    // Null for an index outside the rows, -1 included, so the -1 of display_row_get can be passed
    // straight in, as row_record_at does.
    return row >= 0 && row < row_count() ? rows[size_t(row)].get() : nullptr;
}

TableRow* TableControl::row_record_at(int position) const { return row_record(display_row_get(position)); }

int TableControl::display_row_get(int position) const
{
    return position >= 0 && position < int(display_order.size()) ? display_order[size_t(position)] : -1;
}

uint32_t TableControl::row_id_get(int row) const
{
    const TableRow* r = row_record(row);
    return r ? r->id : TABLE_BAD_ROW_ID;
}

bool TableControl::row_id_set(int row, uint32_t id)
{
    TableRow* r = row_record(row);
    if (!r)
        return false;
    r->id = id;
    return true;
}

int TableControl::row_position_get(int row) const
{
    const TableRow* r = row_record(row);
    return r ? r->position : -1;
}

const std::string* TableControl::row_data_ptr(int row) const
{
    const TableRow* r = row_record(row);
    return r ? &r->data : nullptr;
}

bool TableControl::row_data_set(int row, const std::string& data)
{
    TableRow* r = row_record(row);
    if (!r)
        return false;
    r->data = data;
    return true;
}

void TableControl::display_order_rebuild()
{
    const int n = row_count();
    display_order.clear();
    display_order.reserve(size_t(n));
    // A pinned row comes after the other visible rows whatever its storage index, unless it is
    // hidden itself. With five rows, row 1 pinned and row 3 hidden, the order is 0, 2, 4, 1, 3.
    // Visible rows thus fill the positions from 0 to visible_row_count - 1, which painting and
    // scrolling build on.
    const bool pinned = pinned_row >= 0 && pinned_row < n && !rows[size_t(pinned_row)]->hidden;
    for (int i = 0; i < n; ++i)
        if (!rows[size_t(i)]->hidden && !(pinned && i == pinned_row))
            display_order.push_back(i);
    if (pinned)
        display_order.push_back(pinned_row);
    for (int i = 0; i < n; ++i)
        if (rows[size_t(i)]->hidden)
            display_order.push_back(i);
    // Writes the way back from row to position, so row_position_get needs no search.
    for (int p = 0; p < n; ++p)
        rows[size_t(display_order[size_t(p)])]->position = p;
}

// ===== Kept row indexes =====

void TableControl::row_indexes_after_delete(int first, int last)
{
    // Row and column of a kept cell go together: once the row is gone the column is dropped too,
    // so no half of a cell stays behind.
    auto pair = [&](int32_t& row, int32_t& column) {
        index_after_delete(row, first, last);
        if (row < 0)
            column = -1;
    };
    pair(current_row, current_column);
    pair(bookmark_row, bookmark_column);
    pair(marked_row, marked_column);
    pair(hot_row, hot_column);
    pair(context_row, context_column);
    index_after_delete(pinned_row, first, last);
    index_after_delete(drag_row, first, last);
    for (TableColumn& c : columns)
        index_after_delete(c.selected_row, first, last);
}

void TableControl::row_indexes_after_move(int from, int to)
{
    // A move removes no row, so the columns of these cells stay. A new member that keeps a storage
    // row index belongs in this list and in row_indexes_after_delete, or it will name a different
    // row after a change.
    int32_t* kept[] = {&current_row, &bookmark_row, &marked_row, &hot_row, &context_row, &pinned_row, &drag_row};
    for (int32_t* p : kept)
        index_after_move(*p, from, to);
    for (TableColumn& c : columns)
        index_after_move(c.selected_row, from, to);
}

// ===== Adding rows =====

bool TableControl::row_count_set(int count, uint32_t flags, uint32_t delete_flags, int notify_value)
{
    // Bit 0x1 leaves out asking and telling the window, bit 0x2 leaves out rows_changed. A
    // negative count is taken as 0, and an unchanged count returns false before anyone is asked.
    count = std::max(count, 0);
    const int old = row_count();
    if (count == old)
        return false;
    TableOwner* window = dynamic_cast<TableOwner*>(parent_get());
    if (!(flags & 0x1) && window && window->table_row_count_refused(this, count, notify_value))
        return false;
    current_cell_clear(0);
    if (table_flags & TABLE_MARKED_CELL) {
        // The mark is a flag in the cell itself and has to be cleared while marked_row and
        // marked_column still lead to it.
        if (TableCell* c = cell_get(marked_row, marked_column))
            c->flags &= ~TABLE_CELL_SELECTED;
        marked_row = marked_column = -1;
    }
    // Shrinking is left to rows_delete, which takes the surplus off the end of the storage order
    // and notifies on its own.
    if (count < old)
        return rows_delete(count, old - 1, delete_flags, notify_value);
    // New rows are made in place: the vector holds pointers, so growing it
    // moves none of the rows already there.
    rows.reserve(size_t(count));
    display_order.reserve(size_t(count));
    const uint8_t notify = notify_enabled;
    notify_enabled = 0;
    for (int r = old; r < count; ++r) {
        auto row = std::make_unique<TableRow>();
        row->id = new_row_id;
        // This position is provisional. display_order_rebuild sets the final one, which differs
        // when rows are hidden or one is pinned.
        row->position = r;
        row->cells.resize(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            const TableColumn& col = columns[i];
            if (col.kind != TABLE_KIND_CONTROL)
                continue;
            // A template is cloned for each row; without one a control of the column's type is
            // made. If neither yields a control, the cell stays without one.
            Control* control = col.control_template ? control_clone(col.control_template)
                                                    : control_create_by_type(uint32_t(col.control_type));
            if (control) {
                row->cells[i].control_set(control);
                // The table owns it, so that what it reports reaches the
                // table and its owners.
                subcontrol_add(control);
                // Ids follow the header ids row by row: with 3 columns, row 2 and column 1 get
                // first_header_id() + 3 + 6 + 1. They depend on the storage index, so rows_delete
                // has to number the later rows anew.
                row->cells[i].control_id_set(first_header_id() + column_count() + r * column_count() + int(i));
                if (parent_get())
                    control->parent_set(parent_get());
                control->borderless_set(true);
                control->enabled_set(!flag_test(CONTROL_DISABLED));
            }
        }
        rows.push_back(std::move(row));
        ++visible_row_count;
        // Has to wait until the row is in rows, because cell_reset finds its cell by index.
        for (int i = 0; i < column_count(); ++i)
            cell_reset(r, i, 0x1);
    }
    notify_enabled = notify;
    // New rows come after every visible row and before the hidden ones.
    display_order_rebuild();
    if (!(flags & 0x2))
        rows_changed();
    if (!(flags & 0x1) && window)
        window->table_row_count_changed(this, old, notify_value);
    feature_buttons_update();
    return true;
}

int TableControl::rows_append(int n, uint32_t flags, uint32_t delete_flags)
{
    if (n < 1)
        return -1;
    const int first = row_count();
    if (!row_count_set(first + n, flags, delete_flags, 1))
        return -1;
    return first;
}

bool TableControl::rows_ensure(int n, uint32_t flags)
{
    if (row_count() >= n)
        return false;
    row_count_set(n, flags, 0, 1);
    return true;
}

bool TableControl::row_move(int from, int to)
{
    if (from == to || !row_record(from) || !row_record(to) || from == pinned_row || to == pinned_row)
        return false;
    const int step = from < to ? 1 : -1;
    TableOwner* window = owner_window();
    const std::vector<TableOwner*> owners = owning_controls();
    // Asks for the move step by step before anything changes, so a refusal of a later step leaves
    // the table as it was. From 2 to 5 the questions are 2 to 3, 3 to 4 and 4 to 5. The row is
    // then moved in one go, and the same steps are reported afterwards.
    for (int r = from; r != to; r += step) {
        if (window && window->table_row_move_refused(this, r, r + step))
            return false;
        for (TableOwner* o : owners)
            if (o->table_row_move_refused(this, r, r + step))
                return false;
    }
    cell_edit_end(false);
    row_storage_move(from, to);
    sort_rows_by_column(0);
    flags_set(CONTROL_CHANGED);
    invalidate();
    for (int r = from; r != to; r += step) {
        if (window)
            window->table_row_moved(this, r, r + step);
        for (TableOwner* o : owners)
            o->table_row_moved(this, r, r + step);
    }
    return true;
}

void TableControl::row_storage_move(int from, int to)
{
    if (from == to || !row_record(from) || !row_record(to))
        return;
    auto row = std::move(rows[size_t(from)]);
    rows.erase(rows.begin() + from);
    // Once the row is taken out, inserting at to gives it exactly that index in both directions:
    // moving 0 to 2 in A B C D leaves B C D and then B C A D.
    rows.insert(rows.begin() + to, std::move(row));
    // The kept indexes come before the rebuild, because the rebuild reads pinned_row.
    row_indexes_after_move(from, to);
    display_order_rebuild();
}

int TableControl::row_insert(int index)
{
    // An index equal to row_count() simply appends. The row is made at the end, with the usual
    // question about the row count, and then carried to its place.
    index = std::clamp(index, 0, row_count());
    const int added = rows_append(1, 0, 0);
    if (added < 0)
        return -1;
    // An inserted row is not a moved one: no one is asked or told.
    row_storage_move(added, index);
    return index;
}

int TableControl::row_add()
{
    TableOwner* window = dynamic_cast<TableOwner*>(parent_get());
    if (window && window->table_row_add_refused(this))
        return -1;
    const int row = rows_append(1, 0, 0);
    if (row < 0)
        return -1;
    // The focus may be refused; the row stays and is reported as added all the same.
    cell_focus(row, new_row_focus_column, 0);
    if (window)
        window->table_row_added(this, row);
    return row;
}

int TableControl::row_add_values(std::initializer_list<const char16_t*> texts)
{
    const int row = row_add();
    if (row < 0)
        return -1;
    int column = 0;
    // A null text ends the list early. Texts beyond the last column are dropped, as
    // cell_text_set_w returns false for them.
    for (const char16_t* t : texts) {
        if (!t)
            break;
        cell_text_set_w(row, column++, t);
    }
    return row;
}

bool TableControl::row_cells_copy(int from_row, int to_row)
{
    if (!row_record(from_row) || !row_record(to_row))
        return false;
    for (int i = 0; i < column_count(); ++i) {
        const TableColumn& col = columns[size_t(i)];
        if (col.flags & TABLE_COLUMN_NO_DUPLICATE)
            continue;
        if (column_is_check(i)) {
            cell_checked_set(to_row, i, cell_checked_get(from_row, i));
        } else if (col.kind == TABLE_KIND_NUMBER) {
            // Copies the stored value itself, so a blank number stays blank in the new row.
            cell_int_set(to_row, i, int32_t(cell_get(from_row, i)->value));
        } else if (cell_get(from_row, i)->is_wide()) {
            std::u16string t;
            cell_text_set_w(to_row, i, cell_text_get_wide(t, from_row, i).c_str());
        } else {
            std::string t;
            cell_text_set(to_row, i, cell_text_get(t, from_row, i).c_str());
        }
    }
    return true;
}

// ===== Deleting rows =====

bool TableControl::rows_delete(int first, int last, uint32_t flags, int count_notify)
{
    // The range is cut to the rows that exist. If nothing of it is left, the call returns false
    // before anyone is asked.
    first = std::max(first, 0);
    last = std::min(last, row_count() - 1);
    if (first > last)
        return false;
    const int n = last - first + 1;
    TableOwner* window = dynamic_cast<TableOwner*>(parent_get());
    const std::vector<TableOwner*> owners = owning_controls();
    // The questions come before the first change, so a refusal by the window or an owner leaves
    // the rows and the current cell untouched.
    if (!(flags & TABLE_DELETE_NO_WINDOW) && window) {
        if (window->table_rows_delete_refused(this, first, last))
            return false;
        if (count_notify != 0 && window->table_row_count_refused(this, row_count() - n, count_notify))
            return false;
    }
    if (!(flags & TABLE_DELETE_NO_OWNERS))
        for (TableOwner* o : owners)
            if (o->table_rows_delete_refused(this, first, last))
                return false;
    // Has to be read before current_cell_clear, which can set current_row to -1.
    int remembered = (flags & TABLE_DELETE_REFOCUS) ? current_row_position() : -1;
    current_cell_clear(0);
    if (table_flags & TABLE_MARKED_CELL) {
        if (TableCell* c = cell_get(marked_row, marked_column))
            c->flags &= ~TABLE_CELL_SELECTED;
        marked_row = marked_column = -1;
    }
    for (int r = first; r <= last; ++r) {
        TableRow& row = *rows[size_t(r)];
        if (flags & TABLE_DELETE_DESELECT)
            row.selected = 0;
        // Counted while the records still exist. A hidden row was already taken out of the count
        // by row_hidden_set.
        if (!row.hidden)
            --visible_row_count;
        if (remembered >= 0 && remembered > row.position)
            --remembered;
    }
    rows.erase(rows.begin() + first, rows.begin() + last + 1);
    // The kept indexes follow their rows whatever the flags: a later call
    // of a batch deletes by storage index too.
    row_indexes_after_delete(first, last);
    display_order_rebuild();
    if (!(flags & TABLE_DELETE_NO_FIXUP)) {
        // Ids are derived from the storage index, so the rows that moved up need new ones. Within
        // a batch this is left to the closing call, since TABLE_DELETE_NO_FIXUP skips it.
        for (int r = first; r < row_count(); ++r)
            for (int i = 0; i < column_count(); ++i)
                rows[size_t(r)]->cells[size_t(i)].control_id_set(first_header_id() + column_count() +
                                                                 r * column_count() + i);
        rows_changed();
        // The view may now start behind the last row: with top_row 30 and 12 visible rows left,
        // top_row becomes 11.
        top_row = std::clamp(top_row, 0, std::max(visible_row_count - 1, 0));
        invalidate();
    }
    if (!(flags & TABLE_DELETE_NO_WINDOW) && window) {
        window->table_rows_deleted(this, first, last);
        if (count_notify != 0)
            window->table_row_count_changed(this, row_count(), count_notify);
    }
    if (!(flags & TABLE_DELETE_NO_OWNERS))
        for (TableOwner* o : owners)
            o->table_rows_deleted(this, first, last);
    if ((flags & TABLE_DELETE_REFOCUS) && remembered >= 0 && row_count() > 0) {
        const int position = std::min(remembered, row_count() - 1);
        if (selection_mode == 1) {
            single_select_at(position);
        } else {
            row_focus_at(position);
            if (selection_mode == 2)
                row_selected_set(display_row_get(position), true);
        }
    }
    return true;
}

bool TableControl::row_delete_current(int count_notify)
{
    // Position and column are saved first, because rows_delete clears the current cell.
    const int position = current_row_position();
    const int column = current_column;
    if (position < 0 || !rows_delete(current_row, current_row, 0, count_notify))
        return false;
    if (selection_mode == 2 && (table_flags & TABLE_SELECTION_FOLLOWS_FOCUS)) {
        for (int r = 0; r < row_count(); ++r)
            row_selected_set(r, false);
        row_selected_set(display_row_get(std::min(position, row_count() - 1)), true);
    }
    if (row_count() > 0) {
        // The focus goes to the row that moved into the freed position, or to the last one if the
        // end was deleted: position 4 of 5 rows becomes 3.
        const int row = display_row_get(std::min(position, row_count() - 1));
        cell_focus(row, column >= 0 ? column : std::max(first_focusable_column(row), 0), 0);
    }
    return true;
}

bool TableControl::rows_delete_selected(int count_notify)
{
    std::vector<int> chosen;
    for (int r = 0; r < row_count(); ++r)
        if (rows[size_t(r)]->selected)
            chosen.push_back(r);
    if (chosen.empty() && current_row >= 0 && current_row < row_count())
        chosen.push_back(current_row);
    if (chosen.empty())
        return false;
    const int column = current_column;
    // The focus later goes to the lowest display position among the chosen rows. No chosen row
    // lies before it, so it still marks the first freed place after the deletion.
    int lowest = row_count();
    for (int r : chosen)
        lowest = std::min(lowest, rows[size_t(r)]->position);
    // From the last run backwards, so the earlier indexes stay good; only
    // the last call re-sorts and refreshes.
    bool any = false;
    size_t end = chosen.size();
    while (end > 0) {
        size_t begin = end - 1;
        // Joins neighbouring indexes into one run: with 2, 3 and 7 chosen, row 7 goes first and
        // then 2 to 3 in a single call. The closing call starts at the lowest index, so its
        // renumbering also covers the rows that the earlier calls shifted.
        while (begin > 0 && chosen[begin - 1] == chosen[begin] - 1)
            --begin;
        const uint32_t flags = begin == 0 ? 0 : TABLE_DELETE_NO_FIXUP;
        any |= rows_delete(chosen[begin], chosen[end - 1], flags, count_notify);
        end = begin;
    }
    if (row_count() > 0) {
        const int row = display_row_get(std::min(lowest, row_count() - 1));
        cell_focus(row, column >= 0 ? column : std::max(first_focusable_column(row), 0), 0);
    }
    return any;
}

bool TableControl::rows_delete_all(uint32_t flags)
{
    if (rows.empty())
        return false;
    // Bit 0x10 asks the user first. It belongs to this method and is taken out before the flags
    // reach rows_delete.
    if ((flags & 0x10) && !message_box_ok_cancel("Delete All Rows?",
                                                 "Are you sure you want to delete all rows in the table?", 0x3001010,
                                                 parent_get(), nullptr))
        return false;
    current_cell_clear(0);
    return rows_delete(0, row_count() - 1, flags & ~0x10u, 4);
}

// ===== Hiding and finding rows =====

bool TableControl::row_hidden_set(int row, bool hidden)
{
    TableRow* r = row_record(row);
    if (!r || (r->hidden != 0) == hidden)
        return false;
    if (hidden) {
        // A hidden row gives up its selection, so in multiple selection has_selection can be
        // compared with visible_row_count.
        if (selection_mode == 2)
            r->selected = 0;
        if (current_row == row) {
            current_cell_clear(0);
            // A hidden row never keeps the focus, shown table or not.
            if (current_row == row) {
                // current_cell_clear does nothing when the table is not visible or the change is
                // refused. The cell is then dropped here without a question, but leaving it is
                // still reported.
                const int column = current_column;
                current_row = current_column = -1;
                cell_focus_notify(row, column, 0);
            }
        }
    }
    r->hidden = hidden ? 1 : 0;
    visible_row_count += hidden ? -1 : 1;
    display_order_rebuild();
    invalidate();
    return true;
}

bool TableControl::row_hidden_get(int row) const
{
    const TableRow* r = row_record(row);
    return r && r->hidden;
}

int TableControl::row_find_wide(const char16_t* text)
{
    if (!text || column_count() < 1)
        return -1;
    const std::u16string wanted(text);
    std::u16string t;
    // Searches in storage order, not in the order on screen, and takes hidden rows in; the first
    // match in the first column wins.
    for (int r = 0; r < row_count(); ++r)
        if (equal_nocase(cell_text_get_wide(t, r, 0), wanted))
            return r;
    return -1;
}

Control* TableControl::column1_editor() const
{
    return column_count() >= 2 ? columns[1].editor.get() : nullptr;
}

// ===== Current cell =====

bool TableControl::cell_valid(int row, int column) const
{
    return row >= 0 && row < row_count() && column >= 0 && column < column_count();
}

bool TableControl::current_cell_valid() const { return cell_valid(current_row, current_column); }

bool TableControl::current_cell_get(int& row, int& column) const
{
    row = current_row;
    column = current_column;
    return current_cell_valid();
}

bool TableControl::current_cell_position_get(int& position, int& column) const
{
    position = current_row_position();
    column = current_column;
    return current_cell_valid();
}

int TableControl::current_row_position() const { return row_position_get(current_row); }

void TableControl::current_row_clear()
{
    // Drops the row alone. The column stays, so row_focus can use it again, and neither a question
    // nor a focus notification goes out.
    if (current_row >= 0 && current_row < row_count()) {
        current_row = -1;
        invalidate();
    }
}

void TableControl::current_cell_clear(uint32_t)
{
    // Does nothing for a table that is not visible, and the change can be refused below, so
    // callers cannot count on current_row being -1 afterwards.
    if (!is_visible() || !current_cell_valid())
        return;
    const int row = current_row, column = current_column;
    if (cell_change_refused(row, column, 0))
        return;
    // The edit is ended while the current cell is still set, because cell_of_control finds the
    // editor's cell through it.
    cell_edit_end(false);
    current_row = current_column = -1;
    hot_row = hot_column = -1;
    invalidate();
    cell_focus_notify(row, column, 0);
}

bool TableControl::cell_focus(int row, int column, uint32_t)
{
    if (!cell_valid(row, column) || rows[size_t(row)]->hidden)
        return false;
    // Focusing the cell that is already current succeeds without a question, a repaint or a
    // notification.
    if (row == current_row && column == current_column)
        return true;
    const int old_row = current_row, old_column = current_column;
    const bool had = current_cell_valid();
    // The cell to be left is asked first with 0, then the cell to be entered with 1. The indexes
    // change only if both agree, and the notifications follow in the same order, when the new cell
    // is already current.
    if (had && cell_change_refused(old_row, old_column, 0))
        return false;
    if (cell_change_refused(row, column, 1))
        return false;
    current_row = row;
    current_column = column;
    invalidate();
    if (had)
        cell_focus_notify(old_row, old_column, 0);
    cell_focus_notify(row, column, 1);
    return true;
}

int TableControl::single_selected_row_get() const { return selection_mode == 1 ? current_row : -1; }

int TableControl::single_selected_position() const { return row_position_get(single_selected_row_get()); }

bool TableControl::single_select_row(int row)
{
    return selection_mode == 1 && row_focus(row);
}

bool TableControl::single_select_at(int position) { return single_select_row(display_row_get(position)); }

bool TableControl::row_focus(int row)
{
    if (!row_record(row))
        return false;
    // Stays in the current column if that is valid, else takes the first focusable one. A row
    // without any still gets column 0, which cell_focus accepts because it does not test for
    // focusability itself.
    int column = current_column;
    if (column < 0 || column >= column_count())
        column = first_focusable_column(row);
    if (column < 0)
        return cell_focus(row, 0, 0x2);
    return cell_focus(row, column, 0);
}

bool TableControl::row_focus_at(int position) { return row_focus(display_row_get(position)); }

// ===== Selection =====

int TableControl::has_selection() const
{
    // Multiple selection gives the number of selected rows; the other modes give 1 or 0 for the
    // current row.
    if (selection_mode == 2) {
        int n = 0;
        for (const auto& r : rows)
            n += r->selected ? 1 : 0;
        return n;
    }
    return current_row >= 0 && current_row < row_count() ? 1 : 0;
}

bool TableControl::any_selected() const
{
    if (selection_mode == 2) {
        for (const auto& r : rows)
            if (r->selected)
                return true;
        return false;
    }
    return current_row >= 0 && current_row < row_count();
}

bool TableControl::has_current_or_selection() const
{
    if (current_row >= 0 && current_row < row_count())
        return true;
    return selection_mode == 2 && any_selected();
}

bool TableControl::selection_is(bool all) const
{
    // Without visible rows the answer is that nothing is selected. Comparing the counts would give
    // 0 == 0 and claim that all rows are.
    if (visible_row_count == 0)
        return !all;
    const int n = has_selection();
    return all ? n == visible_row_count : n == 0;
}

bool TableControl::row_selected_get(int row) const
{
    const TableRow* r = row_record(row);
    return selection_mode == 2 && r && r->selected;
}

bool TableControl::row_selected_set(int row, bool on)
{
    TableRow* r = row_record(row);
    // True means that the state really changed. A hidden row can be deselected but not selected.
    if (selection_mode != 2 || !r || (on && r->hidden) || (r->selected != 0) == on)
        return false;
    r->selected = on ? 1 : 0;
    invalidate();
    if (notify_enabled)
        row_selection_notify(row, -1, on ? 1 : 0);
    return true;
}

void TableControl::single_select_enable() { selection_mode = 1; }

void TableControl::multi_select_enable() { selection_mode = 2; }

void TableControl::selected_rows_for_each(const std::function<void(int)>& function, uint32_t flags)
{
    if (!function)
        internal_fatal_error(__FILE__, __LINE__);
    // The count is read once and then used to index the rows, so function must not add or delete
    // rows during the walk.
    const int n = row_count();
    int given = 0;
    auto walk = [&](bool selected_only) {
        for (int i = 0; i < n; ++i) {
            const int r = (flags & TABLE_EACH_STORAGE_ORDER) ? i : display_row_get(i);
            if (r < 0)
                continue;
            const TableRow& row = *rows[size_t(r)];
            if (row.hidden && !(flags & TABLE_EACH_HIDDEN_TOO))
                continue;
            if (selected_only && !row.selected)
                continue;
            ++given;
            function(r);
        }
    };
    // The sources are tried in turn: selected rows, current row, all rows, the only row. given
    // counts the calls made so far, so a later source is used only when the earlier ones gave
    // nothing and its flag is set.
    if (selection_mode == 2)
        walk(true);
    if (!given && (flags & TABLE_EACH_CURRENT) && current_row >= 0 && current_row < n &&
        ((flags & TABLE_EACH_HIDDEN_TOO) || !rows[size_t(current_row)]->hidden)) {
        ++given;
        function(current_row);
    }
    if (!given && (flags & TABLE_EACH_ALL))
        walk(false);
    if (!given && (flags & TABLE_EACH_ONLY_ROW) && n == 1)
        function(0);
}

bool TableControl::cell_of_control(const Control* control, int& row, int& column) const
{
    row = column = -1;
    if (!control)
        return false;
    // The cell editor is answered with the current cell. Another control is looked up cell by
    // cell, so the cost grows with the table, and without a match row and column stay -1.
    if (control == cell_editor && current_cell_valid()) {
        row = current_row;
        column = current_column;
        return true;
    }
    for (int r = 0; r < row_count(); ++r)
        for (int c = 0; c < column_count(); ++c)
            if (rows[size_t(r)]->cells[size_t(c)].control_get() == control) {
                row = r;
                column = c;
                return true;
            }
    return false;
}

int TableControl::first_focusable_column(int row) const
{
    // Read-only columns are passed over here, although cell_focusable by itself would accept them.
    for (int c = 0; c < column_count(); ++c)
        if (!(columns[size_t(c)].flags & TABLE_COLUMN_READ_ONLY) && cell_focusable(row, c))
            return c;
    return -1;
}

bool TableControl::cell_focusable(int row, int column) const
{
    const TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    // A checked master cell locks the rest of its row.
    if (master_check_column >= 0 && master_check_column != column && cell_checked_get(row, master_check_column))
        return false;
    if (columns[size_t(column)].flags & TABLE_COLUMN_NO_FOCUS)
        return false;
    if (columns[size_t(column)].kind == TABLE_KIND_CONTROL) {
        const Control* control = c->control_get();
        if (control && control->flag_test(CONTROL_DISABLED))
            return false;
    }
    return !(c->flags & TABLE_CELL_DISABLED);
}

bool TableControl::cell_focusable_at(int position, int column) const
{
    return cell_focusable(display_row_get(position), column);
}

bool TableControl::cell_focusable_shown(int position, int column) const
{
    return cell_focusable_at(position, column) && column >= 0 && column < column_count() &&
           columns[size_t(column)].shown() && !(columns[size_t(column)].flags & TABLE_COLUMN_READ_ONLY);
}

// ===== Row geometry =====

void TableControl::row_height_update()
{
    const int h = std::max(line_height_get(), 0);
    const bool dividers = row_dividers == 2 || (row_dividers == 1 && setting_get_bool(k_setting_row_dividers));
    // The divider is 3.75 % of the line height but at least one pixel: a height of 10 gives 0.375,
    // rounded to 0 and raised to 1, and a height of 60 gives 2.25, so 2.
    divider_height = dividers ? std::max(int(std::lround(h * 0.0375)), 1) : 0;
    // The window's vertical scale is 1 until the geometry takes its own.
    const int scale_ceiling = 1;
    // The divider is part of the row height, which is why painting takes it off the bottom of a
    // cell. A line of 20 with a divider of 1 and a padding of 4 makes a row of 26.
    row_height = std::max(h + scale_ceiling + divider_height + setting_get_int(k_setting_table_padding_y), 4);
}

// Near the end fewer rows are left than would fit: with top_row 95, 100 visible rows and room for
// 20 the result is 5.
int TableControl::rows_in_view_full() const { return std::min(full_rows_visible, visible_row_count - top_row); }

int TableControl::rows_in_view() const { return std::min(rows_visible, visible_row_count - top_row); }

// One row less than fits, so a step of this size keeps one row in sight: 10 full rows give 9. Very
// low tables still get 2.
int TableControl::page_rows() const { return std::max(2, full_rows_visible - 1); }

bool TableControl::position_fully_visible(int position) const
{
    return position >= top_row && position < top_row + full_rows_visible;
}

bool TableControl::position_visible(int position) const
{
    return position >= top_row && position < top_row + rows_visible;
}

} // namespace kx
