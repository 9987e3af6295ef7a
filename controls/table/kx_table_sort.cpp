// TableControl: sorting the rows by one or two columns, the header clicks
// that move the sort state and the glyphs that show it.
//
// Each sort builds every row's keys once (text conversion, number, date
// and size parsing happen per row, never per comparison) and sorts row
// numbers by them with a stable sort. The comparison holds the directions
// itself, so two tables may sort at once, and it ends with the storage
// index, so rows whose keys are equal keep their storage order and the
// result never depends on how the sort moved its entries.

#include "controls/table/kx_table.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "platform/text/pf_unicode.h"
#include "system/config/kx_config.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/config/kx_setting.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

// Method 3's key of an empty text: before every number.
constexpr double k_number_blank_low = -1.7e308;

bool method_is_text(int32_t method) { return method == TABLE_SORT_TEXT || method == TABLE_SORT_TEXT_CASE; }

// The text folded code point by code point as the platform's ignore-case
// comparison folds it; comparing two folded texts in code-unit order then
// orders them as that comparison does, without folding per comparison.
std::u16string folded(const std::u16string& s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(char16_t(c)); // unpaired: compared as it stands
            continue;
        }
        c = pf_case_fold(c);
        if (c < 0x10000) {
            out.push_back(char16_t(c));
        } else {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

int number_order(double a, double b) { return a < b ? -1 : (b < a ? 1 : 0); }

int text_order(const std::u16string& a, const std::u16string& b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A double's bits turned so that unsigned order is the number's order;
// both zeros give one word.
uint64_t number_bits(double d)
{
    if (d == 0)
        d = 0;
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return (b >> 63) ? ~b : (b | (uint64_t(1) << 63));
}

// The first four units of a text, the first highest; a shorter text is
// padded with zero units, which keeps it before every longer text it
// begins. Equal words leave the order to the whole texts.
uint64_t text_prefix(const std::u16string& s)
{
    uint64_t k = 0;
    for (size_t i = 0; i < 4; ++i)
        k = (k << 16) | (i < s.size() ? uint64_t(s[i]) : 0);
    return k;
}

struct SortEntry {
    uint64_t key;
    int32_t row;
};

// One row's keys: text for the text methods (folded for method 0), a
// number for the others.
struct TableControlSortObject {
    std::u16string primary_text;
    double primary_number = 0;
    std::u16string secondary_text;
    double secondary_number = 0;
};

// What building keys reads once per sort.
struct KeyContext {
    int code_page = 0;
    int date_flags = 0; // 1: the locale writes the day first
    String scratch;
};

// The cell's text as UTF-16 (wide) or 8-bit, the number a number column
// gives directly, or nothing.
struct CellText {
    bool wide = false;
    std::u16string w;
    std::string a;
    bool has_number = false;
    double number = 0;
};

TableOwner* window_owner(TableControl& t) { return dynamic_cast<TableOwner*>(t.parent_get()); }

// The rows moved: the grid is laid out and painted again, and the current
// row stays in view.
void sorted_rows_refresh(TableControl& t, uint32_t refresh_flags)
{
    t.refresh(refresh_flags);
    t.current_row_show(refresh_flags);
}

} // namespace

// ===== State =====

bool TableControl::column_sortable(int column) const
{
    return column >= 0 && column < column_count() && !(columns[size_t(column)].flags & TABLE_COLUMN_PASSWORD);
}

int32_t TableControl::sort_state_get() const
{
    if (sort_column < 0)
        return 0;
    return sort_ascending ? sort_column + 1 : -(sort_column + 1);
}

int32_t TableControl::secondary_sort_state_get() const
{
    if (sort_column < 0 || secondary_sort_column < 0 || secondary_sort_column >= column_count())
        return 0;
    return secondary_ascending ? secondary_sort_column + 1 : -(secondary_sort_column + 1);
}

int32_t TableControl::header_sort_glyph(int column) const
{
    if (column < 0 || column >= column_count())
        return 0;
    if (column == sort_column)
        return setting_get_int(sort_ascending ? SETTING_ID_BA_SORT_ASCENDING : SETTING_ID_BA_SORT_DESCENDING);
    if (dual_sort && column == secondary_sort_column)
        return setting_get_int(sort_ascending != secondary_ascending ? SETTING_ID_BA_SORT_ASCENDING2
                                                                      : SETTING_ID_BA_SORT_DESCENDING2);
    return 0;
}

void TableControl::sort_glyphs_update()
{
    for (size_t i = 0; i < header_buttons.size(); ++i)
        if (header_buttons[i])
            header_buttons[i]->glyph_set(header_sort_glyph(int(i)));
    invalidate();
}

void TableControl::framework_setting_changed(uint32_t code, int value)
{
    if (code != BROADCAST_SETTING_CHANGED)
        return;
    if (value == SETTING_ID_BA_SORT_ASCENDING || value == SETTING_ID_BA_SORT_DESCENDING ||
        value == SETTING_ID_BA_SORT_ASCENDING2 || value == SETTING_ID_BA_SORT_DESCENDING2)
        sort_glyphs_update();
}

// ===== Changing the sort =====

bool TableControl::sort_by(int column, bool ascending)
{
    if (!column_sortable(column))
        return false;
    if (column == sort_column && (sort_ascending != 0) == ascending)
        return true;
    sort_column = column;
    sort_ascending = ascending ? 1 : 0;
    sort_glyphs_update();
    header_emphasis_update();
    sort_rows_by_column(0);
    if (TableOwner* w = window_owner(*this))
        w->table_sort_changed(this);
    return true;
}

void TableControl::sort_apply(uint32_t flags)
{
    if (sort_column < 0 || sort_column >= column_count()) {
        sort_column = -1;
        return;
    }
    if (dual_sort && (flags & SORT_PROMOTE_SECONDARY)) {
        sort_column = secondary_sort_column;
        sort_ascending = secondary_ascending ? 0 : 1;
        if (sort_column < 0 || sort_column >= column_count()) {
            sort_column = -1;
            sort_ascending = 1;
        }
    } else if (!dual_sort || !(flags & SORT_KEEP_PRIMARY)) {
        sort_column = -1;
        sort_ascending = 1;
    }
    if (dual_sort) {
        secondary_sort_column = -1;
        secondary_ascending = 0;
    }
    sort_glyphs_update();
    header_emphasis_update();
    if (!(flags & SORT_NO_ROWS))
        sort_rows_by_column(0);
    if (!(flags & SORT_NO_NOTIFY))
        if (TableOwner* w = window_owner(*this))
            w->table_sort_changed(this);
}

bool TableControl::header_click_sort(int column)
{
    if (!parent_get() || column_count() == 0 || column < 0 || !column_sortable(column))
        return false;
    if (column == sort_column) {
        if (sort_ascending)
            sort_by(column, false);
        else
            sort_apply(SORT_PROMOTE_SECONDARY);
    } else if (!dual_sort) {
        sort_by(column, true);
    } else if (column == secondary_sort_column) {
        secondary_ascending = secondary_ascending ? 0 : 1;
        sort_glyphs_update();
        sort_rows_by_column(0);
        if (TableOwner* w = window_owner(*this))
            w->table_sort_changed(this);
    } else {
        // The old primary keeps its direction under the new ascending
        // primary: the secondary direction is relative to it.
        secondary_sort_column = sort_column;
        secondary_ascending = sort_column >= 0 && !sort_ascending ? 1 : 0;
        sort_by(column, true);
    }
    if (TableOwner* w = window_owner(*this))
        w->table_header_clicked(this, first_header_id() + column, column);
    return true;
}

// ===== Ordering the rows =====

namespace {

// The text (or direct number) of the cell for the sort method, before the
// method reads it.
void cell_sort_text(TableControl& t, const TableCell& cell, int column, int32_t method, CellText& out)
{
    const TableColumn& col = t.columns[size_t(column)];
    if (Control* control = cell.control_get()) {
        if (control->type_get() == CONTROL_TYPE_CHECKBOX || control->type_get() == CONTROL_TYPE_RADIO) {
            // Checked first in ascending order.
            out.a.assign(1, control->checked_get() ? '0' : '1');
            return;
        }
        String text;
        control->text_get(text);
        String wide;
        multibyte_to_wide(control_cstr(text), text.length, wide, control->code_page_get());
        out.wide = true;
        out.w.assign(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
        return;
    }
    if (t.column_is_check(column)) {
        out.a.assign(1, cell.checked_get() ? '0' : '1');
        return;
    }
    if (col.kind == TABLE_KIND_NUMBER) {
        const int32_t v = int32_t(cell.value);
        if (method == TABLE_SORT_NUMERIC) {
            out.has_number = true;
            out.number = v == TABLE_BLANK_NUMBER ? 0 : double(v);
            return;
        }
        if (method == TABLE_SORT_NUMERIC_BLANKS_LOW && v != TABLE_BLANK_NUMBER) {
            out.has_number = true;
            out.number = double(v);
            return;
        }
        // A blank writes its marker value, so blanks order as the lowest
        // number under method 3.
        out.a = std::to_string(v);
        return;
    }
    if (cell.is_wide()) {
        out.wide = true;
        out.w = cell.text_w;
    } else {
        out.a = cell.text;
    }
}

// The key of one cell under the method.
void cell_sort_key(TableControl& t, int row, int column, int32_t method, KeyContext& k, std::u16string& text,
                   double& number)
{
    const TableCell* cell = t.cell_get(row, column);
    if (!cell)
        return; // empty keys
    if (method == TABLE_SORT_VALUE) {
        number = double(int32_t(cell->value));
        return;
    }
    CellText c;
    cell_sort_text(t, *cell, column, method, c);
    if (c.has_number) {
        number = c.number;
        return;
    }
    String& s = k.scratch;
    switch (method) {
    case TABLE_SORT_TEXT:
    case TABLE_SORT_TEXT_CASE: {
        std::u16string w;
        if (c.wide) {
            w = std::move(c.w);
        } else {
            multibyte_to_wide(c.a.data(), int(c.a.size()), s, k.code_page);
            w.assign(s.data_w() ? s.data_w() : u"", size_t(s.length / 2));
        }
        text = method == TABLE_SORT_TEXT ? folded(w) : std::move(w);
        return;
    }
    case TABLE_SORT_DATE: {
        if (c.wide) {
            wide_to_multibyte(c.w.data(), int(c.w.size()), s, k.code_page, "?", 0);
        } else {
            s.set(c.a.data(), int(c.a.size()));
        }
        // A text that is no date counts as the empty date.
        DateTime dt;
        dt.parse(control_cstr(s), k.date_flags);
        number = double(dt.to_seconds());
        return;
    }
    case TABLE_SORT_MEMORY:
        if (c.wide) {
            s.set_w(c.w.data(), int(c.w.size()));
            number = s.parse_byte_size_w();
        } else {
            s.set(c.a.data(), int(c.a.size()));
            number = s.parse_byte_size();
        }
        return;
    case TABLE_SORT_NUMERIC_BLANKS_LOW:
        if (c.wide ? c.w.empty() : c.a.empty()) {
            number = k_number_blank_low;
            return;
        }
        [[fallthrough]];
    default: // numeric, blanks 0, and any method not known
        if (c.wide) {
            s.set_w(c.w.data(), int(c.w.size()));
            number = s.parse_number_at_w(0);
        } else {
            s.set(c.a.data(), int(c.a.size()));
            number = s.parse_number_at(0);
        }
        return;
    }
}

} // namespace

bool TableControl::sort_rows_by_column(uint32_t refresh_flags)
{
    const int n = row_count();
    if (n == 0) {
        display_order.clear();
        sorted_rows_refresh(*this, refresh_flags);
        return false;
    }
    const int primary = sort_column >= 0 && sort_column < column_count() ? sort_column : -1;
    int secondary = secondary_sort_column;
    if (secondary == sort_column)
        secondary = default_secondary_sort_column == sort_column ? -1 : default_secondary_sort_column;
    if (secondary < 0 || secondary >= column_count() || primary < 0)
        secondary = -1;
    const int32_t primary_method = primary >= 0 ? columns[size_t(primary)].sort_method : 0;
    const int32_t secondary_method = secondary >= 0 ? columns[size_t(secondary)].sort_method : 0;

    // Visible rows, the pinned one aside, are sorted; hidden rows follow in
    // storage order, after the pinned row.
    const bool pinned = pinned_row >= 0 && pinned_row < n && !rows[size_t(pinned_row)]->hidden;
    std::vector<int> order;
    order.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        if (!rows[size_t(r)]->hidden && !(pinned && r == pinned_row))
            order.push_back(r);

    if (primary >= 0 && order.size() > 1) {
        KeyContext k;
        k.code_page = table_code_page();
        k.date_flags = (primary_method == TABLE_SORT_DATE || secondary_method == TABLE_SORT_DATE) &&
                               locale_day_first()
                           ? 1
                           : 0;
        std::vector<TableControlSortObject> keys(static_cast<size_t>(n));
        for (int r : order) {
            TableControlSortObject& key = keys[size_t(r)];
            cell_sort_key(*this, r, primary, primary_method, k, key.primary_text, key.primary_number);
            if (secondary >= 0)
                cell_sort_key(*this, r, secondary, secondary_method, k, key.secondary_text,
                              key.secondary_number);
        }
        const bool primary_text = method_is_text(primary_method);
        const bool secondary_text = method_is_text(secondary_method);
        const bool has_secondary = secondary >= 0;
        const bool primary_reversed = sort_ascending == 0;
        const bool secondary_reversed = sort_ascending == secondary_ascending;
        // The sort moves small entries that carry the primary key in a
        // 64-bit word whose order is the key's order (a number's bits, or
        // a text's first four units), so most comparisons never reach the
        // keys themselves.
        std::vector<SortEntry> entries;
        entries.reserve(order.size());
        for (int r : order) {
            const TableControlSortObject& key = keys[size_t(r)];
            entries.push_back({primary_text ? text_prefix(key.primary_text) : number_bits(key.primary_number), r});
        }
        const TableControlSortObject* base = keys.data();
        std::stable_sort(entries.begin(), entries.end(), [=](const SortEntry& a, const SortEntry& b) {
            int c = a.key < b.key ? -1 : (b.key < a.key ? 1 : 0);
            if (c == 0 && primary_text)
                c = text_order(base[a.row].primary_text, base[b.row].primary_text);
            if (c != 0)
                return primary_reversed ? c > 0 : c < 0;
            if (has_secondary) {
                const TableControlSortObject& x = base[a.row];
                const TableControlSortObject& y = base[b.row];
                c = secondary_text ? text_order(x.secondary_text, y.secondary_text)
                                   : number_order(x.secondary_number, y.secondary_number);
                if (c != 0)
                    return secondary_reversed ? c > 0 : c < 0;
            }
            return a.row < b.row;
        });
        for (size_t i = 0; i < entries.size(); ++i)
            order[i] = entries[i].row;
    }

    if (pinned)
        order.push_back(pinned_row);
    for (int r = 0; r < n; ++r)
        if (rows[size_t(r)]->hidden)
            order.push_back(r);
    display_order = std::move(order);
    for (int p = 0; p < n; ++p)
        rows[size_t(display_order[size_t(p)])]->position = p;
    sorted_rows_refresh(*this, refresh_flags);
    return true;
}

} // namespace kx
