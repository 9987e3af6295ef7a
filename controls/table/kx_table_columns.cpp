// TableControl: adding columns, their properties, lookups, header ids and
// widths.

#include "controls/table/kx_table.h"

#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "window/kx_window_base.h"

#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The converted String counts its length in bytes, so three UTF-16 units report 6 and are halved
// here. A null buffer falls back to an empty literal.
std::u16string widened(const std::string& s, int code_page)
{
    String out;
    multibyte_to_wide(s.data(), int(s.size()), out, code_page);
    return std::u16string(out.data_w() ? out.data_w() : u"", size_t(out.length / 2));
}

// The explicit length is passed both ways, so a zero unit inside the title does not cut it short.
std::string narrowed(const std::u16string& s, int code_page)
{
    String out;
    wide_to_multibyte(s.data(), int(s.size()), out, code_page, nullptr, 0);
    return std::string(control_cstr(out), size_t(out.length));
}

// Compares unit by unit after lowering each one, so texts of different length never match, even
// where a full case folding would make them equal.
bool equal_nocase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (wchar_lower(a[i]) != wchar_lower(b[i]))
            return false;
    return true;
}

} // namespace

// Returns null for an index outside the table, which is how most setters below detect a bad
// column. The pointer leads into columns, so do not hold it across an insertion.
TableColumn* TableControl::column_get(int column)
{
    return column >= 0 && column < column_count() ? &columns[size_t(column)] : nullptr;
}

void TableControl::column_indexes_after_insert(int index)
{
    // The cells moved one column to the right from index on; every column
    // index the table keeps moves with them.
    int32_t* kept[] = {&sort_column,    &secondary_sort_column, &third_sort_column, &master_check_column,
                       &file_drop_column, &find_column,         &current_column,    &bookmark_column,
                       &marked_column};
    // With an insertion at 1, a sort column of 2 becomes 3 and one of 0 stays. Negative values,
    // meaning no column, are never reached because index is at least 0.
    for (int32_t* p : kept)
        if (*p >= index)
            ++*p;
}

// The shared path of column_insert, column_add, check_column_add and line_column_add. The column
// goes in first, then one cell per row, then the kept indexes, the header ids and the width, since
// the later steps read the new layout.
TableColumn* TableControl::column_attach(int index, const char* title, uint32_t flags, uint32_t flags2,
                                         double width_factor)
{
    // Out-of-range positions are accepted: in a table of four columns, -5 inserts at 0 and 99
    // appends at 4.
    index = std::clamp(index, 0, column_count());
    TableColumn c;
    c.flags = flags;
    c.flags2 = flags2;
    c.title = title ? title : "";
    c.width_factor = width_factor;
    // The blanks-low flag is tested first, so a check column that carries it sorts with blanks low
    // and not by the plain numeric method.
    c.sort_method = (flags & TABLE_COLUMN_SORT_BLANKS_LOW) ? TABLE_SORT_NUMERIC_BLANKS_LOW
                    : (flags & TABLE_COLUMN_CHECK)         ? TABLE_SORT_NUMERIC
                                                           : TABLE_SORT_TEXT;
    columns.insert(columns.begin() + index, std::move(c));
    // Each row's cells run parallel to columns. A row that missed this step would show every later
    // cell under the wrong header.
    for (auto& r : rows) {
        auto it = r->cells.emplace(r->cells.begin() + index);
        if (flags & TABLE_COLUMN_WIDE)
            it->flags |= TABLE_CELL_WIDE;
    }
    column_indexes_after_insert(index);
    // The count already includes the new column here. An appended column leaves the earlier ids as
    // they are, while one put in the middle shifts all those after it.
    if (index == column_count() - 1)
        columns[size_t(index)].header_id = first_header_id() + index;
    else
        header_ids_renumber();
    // Measured last because the width comes from the title, flags and factor of the column as it
    // now stands in the table.
    column_default_width_apply(index);
    return &columns[size_t(index)];
}

// Unlike column_add, this creates no drop-down editor, sets no kind and passes the flags on
// unchanged.
TableColumn* TableControl::column_insert(int index, const char* title, uint32_t flags, uint32_t flags2,
                                         double width_factor)
{
    return column_attach(index, title, flags, flags2, width_factor);
}

TableColumn* TableControl::column_add(const char* title, uint32_t flags, uint32_t flags2, double width_factor)
{
    // Read-only and file columns are never edited through a drop-down; the
    // others get one when the factory can make comboboxes.
    Control* editor = nullptr;
    if (!(flags & (TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_FILE)))
        editor = control_create_by_type(CONTROL_TYPE_COMBOBOX);
    // The drop-button flag is masked off whatever the caller passed.
    TableColumn* c = column_attach(column_count(), title, flags & ~TABLE_COLUMN_DROP_BUTTON, flags2, width_factor);
    c->kind = TABLE_KIND_TEXT;
    if (editor) {
        // The column's editor takes ownership; control_template refers to the same control and
        // must not outlive it.
        c->editor.reset(editor);
        c->control_template = editor;
    }
    return c;
}

TableColumn* TableControl::column_add_wide(const char16_t* title, uint32_t flags, uint32_t flags2)
{
    TableColumn* c = column_add("", flags, flags2);
    c->title_w = title ? title : u"";
    c->title_is_wide = true;
    c->title.clear();
    // column_attach measured an empty title, so the width has to be worked out again now that the
    // wide one is in place.
    column_default_width_apply(column_count() - 1);
    return c;
}

// The check flag is added before attaching, because column_attach picks the numeric sort method
// from it.
TableColumn* TableControl::check_column_add(const char* title, uint32_t flags, uint32_t flags2)
{
    TableColumn* c = column_attach(column_count(), title, flags | TABLE_COLUMN_CHECK, flags2, 1.0);
    c->kind = TABLE_KIND_CHECK;
    return c;
}

TableColumn* TableControl::line_column_add()
{
    TableColumn* c = column_attach(column_count(), "Line", 0x20100, 0, 1.0);
    c->kind = TABLE_KIND_NUMBER;
    // The column was appended, so the last cell of each row is the new one. Existing rows start
    // out as blank numbers.
    for (auto& r : rows)
        r->cells.back().value = uint32_t(TABLE_BLANK_NUMBER);
    return c;
}

// Supplies a new control for editing and leaves the column's own editor in place as the pattern to
// clone. Null means that the column does not exist or has no editor.
Control* TableControl::column_editor_create(int column)
{
    const TableColumn* c = column_get(column);
    if (!c)
        return nullptr;
    // A file column is edited in a plain editbox until the file picker
    // takes its place.
    if (c->flags & TABLE_COLUMN_FILE)
        return control_create_by_type(CONTROL_TYPE_EDITBOX);
    if (c->editor)
        return control_clone(c->editor.get());
    return nullptr;
}

// Ids run without gaps in column order: with a first id of 5, columns 0 to 2 get 5, 6 and 7. Call
// it whenever positions or the first id may have changed.
void TableControl::header_ids_renumber()
{
    for (int i = 0; i < column_count(); ++i)
        columns[size_t(i)].header_id = first_header_id() + i;
}

void TableControl::header_emphasis_update()
{
    if ((table_flags & TABLE_PLAIN_SORT_HEADER) || flag_test(CONTROL_DISABLED))
        return;
    // Every column is written, so the header that was enlarged for the previous sort shrinks back.
    // With a negative sort_column all of them end at 1.0.
    for (int i = 0; i < column_count(); ++i)
        columns[size_t(i)].header_scale = i == sort_column ? 1.14 : 1.0;
    invalidate();
}

void TableControl::header_emphasis_disable()
{
    // Once this flag is set, header_emphasis_update returns early, so the scales have to be reset
    // here.
    table_flags |= TABLE_PLAIN_SORT_HEADER;
    for (TableColumn& c : columns)
        c.header_scale = 1.0;
    invalidate();
}

void TableControl::menu_button_set(bool present)
{
    if (menu_button == present)
        return;
    menu_button = present;
    // No column moved, but the ids are rebuilt from what first_header_id() returns after the
    // change.
    header_ids_renumber();
}

// ===== Properties =====

bool TableControl::column_alignment_change(int column, int32_t code)
{
    TableColumn* c = column_get(column);
    if (!c)
        return false;
    c->alignment_set(code);
    invalidate();
    return true;
}

// True means that the column exists, not that its state changed. Sorting and layout run only on a
// real change.
bool TableControl::column_hidden_set(int column, bool hidden)
{
    TableColumn* c = column_get(column);
    if (!c)
        return false;
    if ((c->hidden != 0) != hidden) {
        c->hidden = hidden ? 1 : 0;
        sort_rows_by_column(0);
        relayout(0);
        // Goes up the whole chain of owning controls, so an outer TableOwner hears of the change
        // as well as the nearest one.
        for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get())
            if (auto* owner = dynamic_cast<TableOwner*>(o))
                owner->table_relayout(this);
    }
    return true;
}

bool TableControl::column_hidden_toggle(int column)
{
    const TableColumn* c = column_get(column);
    return c && column_hidden_set(column, !c->hidden);
}

int32_t TableControl::column_sort_method_get(int column) const
{
    return column >= 0 && column < column_count() ? columns[size_t(column)].sort_method : 0;
}

// False covers both a missing column and a method already in force; column_sort_method_change
// relies on this to avoid a needless sort.
bool TableControl::column_sort_method_set(int column, int32_t method)
{
    TableColumn* c = column_get(column);
    if (!c || c->sort_method == method)
        return false;
    c->sort_method = method;
    return true;
}

bool TableControl::column_sort_method_change(int column, int32_t method)
{
    if (!column_sort_method_set(column, method))
        return false;
    // Any active sort is redone, not only one led by the changed column, so a change to the
    // secondary or third sort column takes effect too.
    if (sort_column >= 0)
        sort_rows_by_column(0);
    return true;
}

int TableControl::table_code_page() { return code_page_get(); }

std::string TableControl::column_title(int column) const
{
    if (column < 0 || column >= column_count())
        return std::string();
    const TableColumn& c = columns[size_t(column)];
    if (!c.title_is_wide)
        return c.title;
    // table_code_page() is not const, hence the cast. Characters that the code page lacks do not
    // survive this direction.
    return narrowed(c.title_w, const_cast<TableControl*>(this)->table_code_page());
}

std::u16string TableControl::column_title_wide(int column) const
{
    if (column < 0 || column >= column_count())
        return std::u16string();
    const TableColumn& c = columns[size_t(column)];
    if (c.title_is_wide)
        return c.title_w;
    return widened(c.title, const_cast<TableControl*>(this)->table_code_page());
}

// Exact and case-sensitive, unlike column_find_wide. Wide titles are compared in the table's code
// page, and the first of several equal titles wins.
int TableControl::column_find(const char* title) const
{
    if (!title)
        return -1;
    for (int i = 0; i < column_count(); ++i)
        if (column_title(i) == title)
            return i;
    return -1;
}

// Narrow titles are widened for the comparison and case is ignored, so "NAME" finds "Name". The
// CSV import matches file titles through this.
int TableControl::column_find_wide(const char16_t* title) const
{
    if (!title)
        return -1;
    const std::u16string wanted(title);
    for (int i = 0; i < column_count(); ++i)
        if (equal_nocase(column_title_wide(i), wanted))
            return i;
    return -1;
}

bool TableControl::column_is_check(int column) const
{
    if (column < 0 || column >= column_count())
        return false;
    const TableColumn& c = columns[size_t(column)];
    // A check column comes in two forms: the check kind itself, or a control column whose control
    // is a checkbox.
    return c.kind == TABLE_KIND_CHECK || (c.kind == TABLE_KIND_CONTROL && c.control_type == CONTROL_TYPE_CHECKBOX);
}

bool TableControl::column_is_swappable(int column) const
{
    if (column < 0 || column >= column_count())
        return false;
    const TableColumn& c = columns[size_t(column)];
    return (c.kind == TABLE_KIND_TEXT || c.kind == TABLE_KIND_NUMBER) && !(c.flags & TABLE_COLUMN_READ_ONLY);
}

bool TableControl::column_is_read_only_text(int column) const
{
    if (column < 0 || column >= column_count())
        return false;
    const TableColumn& c = columns[size_t(column)];
    return c.kind == TABLE_KIND_TEXT && (c.flags & TABLE_COLUMN_READ_ONLY);
}

bool TableControl::column_is_wide(int column) const
{
    return column >= 0 && column < column_count() && (columns[size_t(column)].flags & TABLE_COLUMN_WIDE);
}

// A column that does not exist counts as hidden, so a caller that skips hidden columns needs no
// range check of its own.
bool TableControl::column_hidden(int column) const
{
    return column < 0 || column >= column_count() || columns[size_t(column)].hidden;
}

bool TableControl::column_choosable(int column)
{
    const TableColumn* c = column_get(column);
    if (!c || (c->kind != TABLE_KIND_TEXT && c->kind != TABLE_KIND_NUMBER) || (c->flags & TABLE_COLUMN_READ_ONLY))
        return false;
    // A list-only drop-down editor keeps the column out as well; the
    // combobox answers that once it exists.
    return !column_chooser_excludes(column);
}

// ===== Geometry =====

int TableControl::cell_padding_get() const
{
    // The automatic gap follows the window's resolution and scale and the
    // framework's font size and divider width; without a window it is 4.
    if (cell_padding != 0x7FFFFFFF)
        return cell_padding;
    WindowBase* w = parent_get();
    if (!w)
        return 4;
    const DeviceContext& dc = measure_dc_get(w);
    // At 96 dpi, scale 1, font size 9 and divider width 1 this is 96 * 9 * 0.015 = 12.96, rounded
    // up to 13.
    return int(std::ceil(double(dc.dpi_x()) * dc.x_scale_get() * setting_get_double(SETTING_ID_CONTROL_FONT_SIZE) *
                         setting_get_double(SETTING_ID_TABLE_DIVIDER_WIDTH) * 0.015));
}

int TableControl::columns_shown_count() const
{
    int n = 0;
    for (const TableColumn& c : columns)
        n += c.shown() ? 1 : 0;
    return n;
}

int TableControl::columns_width() const
{
    int w = 0;
    for (const TableColumn& c : columns)
        if (c.shown())
            w += c.width;
    return w;
}

// Each shown column brings one gap, the last included. Shown widths of 50 and 70 with a gap of 4
// give 128, whatever the hidden columns measure.
int TableControl::columns_total_width() const
{
    return columns_width() + cell_padding_get() * columns_shown_count();
}

// Here hidden columns still count for their gap, though not for their width: the same two columns
// plus a hidden one give 120 + 12 = 132.
int TableControl::columns_total_width_all() const
{
    return columns_width() + cell_padding_get() * column_count();
}

// Only shown columns before this one take up room. With widths 50, hidden, 70 and a gap of 4,
// column 2 starts at 54. A hidden column gets the place where it would appear.
int TableControl::column_left(int column) const
{
    if (column < 0 || column >= column_count())
        return -1;
    int x = 0;
    for (int i = 0; i < column; ++i)
        if (columns[size_t(i)].shown())
            x += columns[size_t(i)].width + cell_padding_get();
    return x;
}

// The last pixel inside the column, without its gap: a left of 54 and a width of 70 give 123. A
// hidden column ends one before its left, so -1 can also mean a hidden column at position 0.
int TableControl::column_right(int column) const
{
    const int left = column_left(column);
    if (left < 0)
        return -1;
    const TableColumn& c = columns[size_t(column)];
    return left + (c.shown() ? c.width : 0) - 1;
}

int TableControl::column_width_get(int column) const
{
    return column >= 0 && column < column_count() ? columns[size_t(column)].width : -1;
}

// Measures the title alone, never the cells. Without a window there is no device context to
// measure with, and the result is 0.
int TableControl::column_content_width(int column, uint32_t flags)
{
    const TableColumn* c = column_get(column);
    if (!c || !parent_get())
        return 0;
    DeviceContext& dc = measure_dc_get(parent_get());
    // Paired with font_pop below; the measuring context is shared, so no return may come between
    // the two.
    dc.font_push(font_get(), true);
    const int line = std::max(dc.font_height(font_get()), 1);
    const int text = c->title_is_wide ? dc.text_width_w(c->title_w.c_str(), int(c->title_w.size()))
                                      : dc.text_width_a(c->title.c_str(), int(c->title.size()));
    dc.font_pop();
    // The header button's natural width: its text and a margin of half a
    // line on each side.
    int w = std::max(text, 0) + line + 4;
    // With a title of 60 and a line height of 16, the width is 60 + 16 + 4 = 80, or 96 with the
    // arrow.
    if (!(flags & 0x20) && !(c->flags2 & TABLE_COLUMN2_NO_HEADER_WIDTH) && !column_is_check(column))
        w += line; // room for the sort arrow
    return std::max(w, 20);
}

int TableControl::column_default_width(int column)
{
    const TableColumn* c = column_get(column);
    if (!c)
        return 20;
    // Without a window the content width is 0, so the result ends at the minimum of 20.
    int w = int(column_content_width(column, 0) * c->width_factor);
    int half;
    if (WindowBase* win = parent_get()) {
        // The rectangle's right edge is taken as inclusive: 0 to 199 is 200 wide and allows 100. A
        // content width of 96 with a factor of 1.5 gives 144 and is cut to 100.
        const Rect r = win->client_rect_get();
        half = (r.right - r.left + 1) / 2;
    } else {
        half = pf_get_system_metrics(PF_SM_CXSCREEN) / 2;
    }
    // A half of 0, as for an empty client area, sets no limit. The minimum is applied afterwards
    // and so wins over a very narrow window.
    if (half > 0)
        w = std::min(w, half);
    return std::max(w, 20);
}

// Overwrites whatever width the column had.
void TableControl::column_default_width_apply(int column)
{
    if (TableColumn* c = column_get(column))
        c->width = column_default_width(column);
}

} // namespace kx
