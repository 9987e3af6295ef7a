// TableControl: construction, the value, the saved display settings, the
// sort state and the questions and notices to the owners.

#include "controls/table/kx_table.h"

#include "core/values/kx_serializer.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

// ===== Cells =====

TableCell::TableCell(TableCell&& other) noexcept
    : flags(other.flags), text(std::move(other.text)), text_w(std::move(other.text_w)), value(other.value),
      control(other.control)
{
    // A control belongs to one cell only. Were the pointer left in the source as well,
    // control_delete on either cell would close and delete a control the other still names. The
    // flag goes with the pointer so that the two keep agreeing.
    other.control = nullptr;
    other.flags &= ~TABLE_CELL_CONTROL;
}

TableCell& TableCell::operator=(TableCell&& other) noexcept
{
    // Without this test a cell moved onto itself would delete its own control before taking it
    // over.
    if (this != &other) {
        // The control held so far has to go first, because the pointer to it is overwritten below.
        control_delete();
        flags = other.flags;
        text = std::move(other.text);
        text_w = std::move(other.text_w);
        value = other.value;
        control = other.control;
        other.control = nullptr;
        other.flags &= ~TABLE_CELL_CONTROL;
    }
    return *this;
}

void TableCell::control_set(Control* c)
{
    // The cell takes over c, and the control it held is closed and deleted first, so c must not be
    // that same control. This call also resets value to 0; a value meant to stand beside the
    // control has to be set afterwards.
    control_delete();
    control = c;
    flags |= TABLE_CELL_CONTROL;
}

// May be called on a cell without a control. Then nothing is closed, but value is still reset to 0
// and the flag cleared, so callers can use it to reach one known state.
void TableCell::control_delete()
{
    if (control) {
        control->close();
        // The qualification is needed: inside the class the plain name finds this member, which
        // takes no argument, and not the free function.
        kx::control_delete(control);
    }
    control = nullptr;
    value = 0;
    flags &= ~TABLE_CELL_CONTROL;
}

void TableCell::control_id_set(int id)
{
    if (Control* c = control_get())
        c->order_value_set(id);
}

// The checked state lives in one of two places. A check box or radio button in the cell holds it
// itself; for a cell with another control, or with none, the flag bit counts.
bool TableCell::checked_get() const
{
    if (Control* c = control_get())
        if (c->type_get() == CONTROL_TYPE_CHECKBOX || c->type_get() == CONTROL_TYPE_RADIO)
            return c->checked_get();
    return (flags & TABLE_CELL_CHECKED) != 0;
}

void TableCell::checked_set(bool on)
{
    if (Control* c = control_get())
        if (c->type_get() == CONTROL_TYPE_CHECKBOX || c->type_get() == CONTROL_TYPE_RADIO) {
            // The flag bit is left as it was here, so it may differ from what the control shows.
            // Read the state through checked_get, not from flags.
            c->checked_set(on);
            return;
        }
    flags = on ? (flags | TABLE_CELL_CHECKED) : (flags & ~TABLE_CELL_CHECKED);
}

// Glyph and icon share the field value, so at most one of their two flags may be set. Setting a
// glyph therefore ends an icon, and glyph 0 leaves the cell with neither.
void TableCell::glyph_set(uint32_t glyph)
{
    value = glyph;
    flags = glyph ? (flags | TABLE_CELL_GLYPH) : (flags & ~TABLE_CELL_GLYPH);
    flags &= ~TABLE_CELL_ICON;
}

// The mirror of glyph_set: the icon replaces a glyph held in the same field, and icon 0 clears
// both flags.
void TableCell::icon_set(uint32_t icon)
{
    value = icon;
    flags = icon ? (flags | TABLE_CELL_ICON) : (flags & ~TABLE_CELL_ICON);
    flags &= ~TABLE_CELL_GLYPH;
}

float TableCell::bar_get() const
{
    if (!(flags & TABLE_CELL_BAR))
        return 0.0f;
    // For a bar cell the bits of value are those of a float, not a whole number to convert. The
    // bits 0x3F000000, for example, read back as 0.5.
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

void TableCell::text_set_8bit(std::string_view t, bool join_lines)
{
    // A cell holds either 8-bit or wide text, and TABLE_CELL_WIDE tells which. The wide text is
    // emptied so that no stale copy stays behind.
    flags &= ~TABLE_CELL_WIDE;
    text_w.clear();
    bool breaks = false;
    if (join_lines)
        for (const char c : t)
            if (c == '\r' || c == '\n') {
                breaks = true;
                break;
            }
    // Text without a line break, or one that may keep its breaks, is taken over in one piece; only
    // the rest is copied character by character.
    if (!breaks) {
        text.assign(t);
    } else {
        // CR LF, CR or LF between two lines become one blank.
        text.clear();
        // Joining never makes the text longer, so this one reservation is enough.
        text.reserve(t.size());
        // "a", CR, LF, "b" becomes "a b", as the LF after a CR is skipped. Two LFs in a row are
        // two breaks and give two blanks.
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                    ++i;
                text += ' ';
            } else {
                text += c;
            }
        }
    }
    // With a control in the cell the text lives in the control, and the cell's own copy is emptied
    // again.
    if (Control* c = control_get()) {
        c->text_set(text.c_str());
        text.clear();
    }
}

void TableCell::text_set(const std::u16string& t)
{
    // The counterpart of text_set_8bit: the 8-bit text is emptied and the flag set, so that
    // readers take the wide one.
    text.clear();
    text_w = t;
    flags |= TABLE_CELL_WIDE;
}

// ===== Columns: alignment =====

int32_t TableColumn::alignment_get() const
{
    // Right is tested before centred and wins if both bits are ever set. Left has no bit of its
    // own; it is what remains when neither is set.
    if (flags & TABLE_COLUMN_RIGHT)
        return TABLE_ALIGN_RIGHT;
    if (flags & TABLE_COLUMN_CENTRED)
        return TABLE_ALIGN_CENTRE;
    return TABLE_ALIGN_LEFT;
}

void TableColumn::alignment_set(int32_t code)
{
    // Both bits are cleared first so that they exclude each other. A code other than centre or
    // right thereby means left.
    flags &= ~(TABLE_COLUMN_RIGHT | TABLE_COLUMN_CENTRED);
    if (code == TABLE_ALIGN_CENTRE)
        flags |= TABLE_COLUMN_CENTRED;
    else if (code == TABLE_ALIGN_RIGHT)
        flags |= TABLE_COLUMN_RIGHT;
}

// ===== Construction =====

TableControl::TableControl()
{
    type = CONTROL_TYPE_TABLE;
    flags_set(CONTROL_LAYOUT_FILL | CONTROL_DOUBLE_CLICKS | CONTROL_KEYS_TO_FOCUSED_SUBCONTROL |
              CONTROL_FOCUS_RETURN | CONTROL_NO_FOCUS_COLORS | CONTROL_NO_FOCUS_SHADE);
    skin_pair_set(0, 52, 53);
}

// Plain settings are copied in the initialiser list. Columns and rows are built anew in the body,
// because they own editors and cell controls that two tables cannot share.
TableControl::TableControl(const TableControl& other)
    : Control(other), notify_enabled(other.notify_enabled), text_indent(other.text_indent),
      column_dividers(other.column_dividers), widths_saved(other.widths_saved),
      min_visible_rows(other.min_visible_rows), copy_text_wide(other.copy_text_wide),
      duplicate_placement(other.duplicate_placement), button_scale(other.button_scale),
      feature_button_rows(other.feature_button_rows), feature_buttons_hidden(other.feature_buttons_hidden),
      file_drop_column(other.file_drop_column), master_check_column(other.master_check_column),
      csv_import_mode(other.csv_import_mode), csv_import_column_flags(other.csv_import_column_flags),
      new_row_focus_column(other.new_row_focus_column), find_column(other.find_column),
      new_row_id(other.new_row_id), selection_mode(other.selection_mode), cell_padding(other.cell_padding),
      sort_ascending(other.sort_ascending), secondary_ascending(other.secondary_ascending),
      sort_column(other.sort_column), secondary_sort_column(other.secondary_sort_column),
      third_sort_column(other.third_sort_column), dual_sort(other.dual_sort), tab_through(other.tab_through),
      value_mode(other.value_mode), table_flags(other.table_flags), table_flags2(other.table_flags2),
      search_options(other.search_options), tools_menu_mode(other.tools_menu_mode), alt_rows(other.alt_rows),
      row_dividers(other.row_dividers), pinned_row(other.pinned_row), value_encoding(other.value_encoding),
      menu_button(other.menu_button)
{
    edit_suspend = other.edit_suspend;
    multiline_edit_mode = other.multiline_edit_mode;
    // Columns with copies of their editors; rows with their cells, each
    // cell control cloned. The copy has no current cell and no edit.
    for (const TableColumn& c : other.columns) {
        TableColumn n;
        n.kind = c.kind;
        n.flags = c.flags;
        n.flags2 = c.flags2;
        n.control_type = c.control_type;
        n.width = c.width;
        n.title = c.title;
        n.title_w = c.title_w;
        n.title_is_wide = c.title_is_wide;
        n.header_id = c.header_id;
        // A column that owns its editor gets a clone, and its template must point to that clone:
        // the old pointer would refer to an editor that goes when the source table does. A
        // template the column does not own is taken over as it stands.
        if (c.editor) {
            n.editor.reset(control_clone(c.editor.get()));
            n.control_template = n.editor.get();
        } else {
            n.control_template = c.control_template;
        }
        n.sort_method = c.sort_method;
        n.default_text = c.default_text;
        n.file_filter = c.file_filter;
        n.width_factor = c.width_factor;
        n.hidden = c.hidden;
        n.code_page = c.code_page;
        n.refresh_mode = c.refresh_mode;
        columns.push_back(std::move(n));
    }
    rows.reserve(other.rows.size());
    for (const auto& r : other.rows) {
        auto n = std::make_unique<TableRow>();
        n->id = r->id;
        n->position = r->position;
        n->text_color = r->text_color;
        n->data = r->data;
        n->selected = r->selected;
        n->hidden = r->hidden;
        n->cells.resize(r->cells.size());
        for (size_t i = 0; i < r->cells.size(); ++i) {
            const TableCell& from = r->cells[i];
            TableCell& to = n->cells[i];
            // The control flag is masked out because the new cell has no control yet. control_set
            // puts it back once a clone exists; if cloning yields null, the cell stays without
            // control and flag.
            to.flags = from.flags & ~TABLE_CELL_CONTROL;
            to.text = from.text;
            to.text_w = from.text_w;
            to.value = from.value;
            if (Control* c = from.control_get())
                if (Control* copy = control_clone(c)) {
                    to.control_set(copy);
                    subcontrol_add(copy);
                }
        }
        rows.push_back(std::move(n));
    }
    // The rows were copied in the storage order of the source, so its count and display order fit
    // the copy and no new sort is needed.
    visible_row_count = other.visible_row_count;
    display_order = other.display_order;
}

TableControl::~TableControl()
{
    // Emptied in the destructor's body, rows before columns, while the other members and the base
    // class still exist.
    rows.clear();
    columns.clear();
}

Control* table_create() { return new TableControl(); }

// The cast is not checked at run time: source must really be a TableControl.
Control* table_copy(const Control& source) { return new TableControl(static_cast<const TableControl&>(source)); }

void TableControl::close()
{
    // An open edit is ended while its cell still exists. Rows and columns go next, and the base
    // class closes last, when the table has nothing left of its own.
    cell_edit_end(true);
    rows_delete_all(7);
    columns.clear();
    menu_button_set(false);
    Control::close();
}

void TableControl::shown_changing(bool showing)
{
    if (!showing)
        cell_edit_end(false); // the edit ends with the table shown no more
    Control::shown_changing(showing);
}

// ===== What the table's own subcontrols report =====
//
// None of it is passed on while the table has no window.

void TableControl::subcontrol_checked(Control* subcontrol, bool)
{
    int row, column;
    // New rows' boxes take their defaults quietly.
    if (!parent_get() || !notify_enabled || !cell_of_control(subcontrol, row, column))
        return;
    // Marked before the notice goes out, so that an owner who looks at the table during the call
    // already finds it changed.
    flags_set(CONTROL_CHANGED);
    cell_changed_notify(row, column, subcontrol);
}

void TableControl::change_before(Control* subcontrol)
{
    // A change of the table itself also passes through here and must not be reported as one of its
    // subcontrols. The notice goes to the window only, not to the owning controls.
    if (!parent_get() || subcontrol == this)
        return;
    if (TableOwner* w = owner_window())
        w->table_subcontrol_changing(this, subcontrol);
}

void TableControl::change_after(Control* subcontrol)
{
    if (!parent_get() || subcontrol == this)
        return;
    // The mirror of change_before, with the changed flag set before the window hears of it.
    flags_set(CONTROL_CHANGED);
    if (TableOwner* w = owner_window())
        w->table_subcontrol_changed(this, subcontrol);
}

// ===== Saved display settings =====

namespace {

// The table's settings key is joined directly to the name, with no separator: key "Orders" and
// name "Sort2" give "OrdersSort2".
std::string key_of(const TableControl& t, const char* name)
{
    return std::string(control_cstr(t.settings_key_get())) + name;
}

// One call serves both directions. The present value goes in; when loading, v is replaced only if
// the key was found, so a missing key leaves the caller's value as the default. The result lets
// callers tell the two cases apart.
bool exchange_int(Serializer& s, const std::string& key, int& v)
{
    Var var;
    var.set_int(v);
    const bool had = s.value(key.c_str(), var);
    if (!s.saving && had)
        v = var.as_int();
    return had;
}

// Works as exchange_int does, with the length handed over alongside the text instead of relying on
// a closing zero.
bool exchange_text(Serializer& s, const std::string& key, std::string& text)
{
    Var var;
    var.set_string_n(text.data(), int(text.size()));
    const bool had = s.value(key.c_str(), var);
    if (!s.saving && had) {
        const String& t = var.string_ref();
        text.assign(control_cstr(t), size_t(t.length));
    }
    return had;
}

std::string numbers_joined(const std::vector<int>& values)
{
    std::string out;
    // The longest entry, "-2147483648,", takes 12 characters and the closing zero, so 16 are
    // enough.
    char buf[16];
    for (int v : values) {
        std::snprintf(buf, sizeof buf, "%d,", v);
        out += buf;
    }
    // Each number brings a comma, so the last one is surplus: 80 and 120 make "80,120," and then
    // "80,120". An empty list stays an empty text.
    if (!out.empty())
        out.pop_back();
    return out;
}

// The integers of a comma-separated text; false when an entry is not one.
bool numbers_parse(const char* text, std::vector<int>& out)
{
    // Blanks around a number are accepted, and so is one comma at the end: "80 , 120," gives 80
    // and 120. "80 120" and "80,,120" are refused. An empty text succeeds with an empty list.
    // After a failure out may hold the numbers read so far, so callers must not use it.
    out.clear();
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at the start when it finds no digits, which is how a missing or
        // foreign entry shows.
        if (end == p)
            return false;
        out.push_back(int(v));
        p = end;
        while (*p == ' ')
            ++p;
        if (*p == ',')
            ++p;
        else if (*p)
            return false;
    }
    return true;
}

} // namespace

bool TableControl::options_exchange(Serializer& s)
{
    // Without a settings key the entries below would have no name of their own, so only the base
    // class takes part.
    if (settings_key_get().length == 0)
        return Control::options_exchange(s);
    // A key that is missing leaves the state as it stands and re-applies
    // the current sort.
    bool resort = false;
    // The secondary sort is read before the primary one, so that its column and direction are
    // already in place when sort_by runs for the primary.
    if (dual_sort) {
        int v = secondary_sort_state_get();
        const bool had = exchange_int(s, key_of(*this, "Sort2"), v);
        if (!s.saving) {
            if (!had) {
                resort = true;
            } else if (v == 0) {
                sort_apply(SORT_KEEP_PRIMARY);
            } else {
                // The stored number is the column counted from 1, with the direction as its sign,
                // which leaves 0 free for no sort. So 3 is column 2 ascending and -3 is column 2
                // descending.
                secondary_sort_column = std::abs(v) - 1;
                secondary_ascending = v > 0 ? 1 : 0;
            }
        }
    }
    {
        int v = sort_state_get();
        const bool had = exchange_int(s, key_of(*this, "Sort"), v);
        if (!s.saving) {
            if (!had)
                resort = true;
            else if (v == 0)
                sort_apply(SORT_PROMOTE_SECONDARY);
            else
                sort_by(std::abs(v) - 1, v > 0);
        }
        // Done once at the end, even if both keys were missing.
        if (resort)
            sort_rows_by_column(0);
    }
    if (widths_saved) {
        std::string text;
        if (s.saving) {
            // Kept as pixels at 96 dots per inch, the numbers Windows writes
            // there: a width saved on one desktop is as wide on another
            // whose DPI differs.
            const int dpi = screen_dpi_x();
            // A width of 150 at 144 dpi is saved as (150 * 96 + 72) / 144 = 100, and widths_load
            // turns 100 back into 150. The product is taken in 64 bits so that a large width
            // cannot overflow.
            std::vector<int> widths;
            for (const TableColumn& c : columns)
                widths.push_back(dpi > 0 && dpi != 96 ? int((int64_t(c.width) * 96 + dpi / 2) / dpi) : c.width);
            text = numbers_joined(widths);
        }
        exchange_text(s, key_of(*this, "Widths"), text);
        if (!s.saving) {
            // A missing key leaves the text empty, so the flag below records whether widths had
            // been stored. It does not depend on widths_load accepting them.
            if (!text.empty() && widths_load(text.c_str()))
                relayout(0);
            if (text.empty())
                table_flags &= ~TABLE_WIDTHS_RESTORED;
            else
                table_flags |= TABLE_WIDTHS_RESTORED;
        }
    }
    if (table_flags & TABLE_HIDE_COLUMNS) {
        std::string text;
        if (s.saving) {
            // One entry for each column, in column order: with the second of three columns hidden
            // the text is "0,1,0".
            std::vector<int> hidden;
            for (const TableColumn& c : columns)
                hidden.push_back(c.hidden ? 1 : 0);
            text = numbers_joined(hidden);
        }
        exchange_text(s, key_of(*this, "Hide"), text);
        // Column by column while numbers remain; the rest stay as they
        // are. A text that is not a list of numbers, or that names more
        // columns than the table has, was written for another table and
        // changes nothing.
        std::vector<int> flags;
        if (!s.saving && !text.empty() && numbers_parse(text.c_str(), flags) && flags.size() <= columns.size()) {
            for (size_t i = 0; i < flags.size(); ++i)
                column_hidden_set(int(i), flags[i] != 0);
        }
    }
    exchange_int(s, key_of(*this, "AltRows"), alt_rows);
    {
        // Exchanged through a copy, so that the old value is still there to compare. Row heights
        // and layout are worked out again only if the setting really changed.
        int v = row_dividers;
        const bool had = exchange_int(s, key_of(*this, "Grid"), v);
        if (!s.saving && had && v != row_dividers) {
            row_dividers = v;
            row_height_update();
            relayout(0);
        }
    }
    if (!(table_flags & TABLE_NO_TAB_THROUGH)) {
        Var var;
        var.set_bool(tab_through != 0);
        // The exchange has to run in both directions, so it stands first; the test for saving
        // after it only keeps tab_through from being written back.
        if (s.value(key_of(*this, "TabThru").c_str(), var) && !s.saving)
            tab_through = var.as_bool() ? 1 : 0;
    }
    if (table_flags & TABLE_DUAL_SORT_OFFERED) {
        Var var;
        var.set_bool(dual_sort != 0);
        if (s.value(key_of(*this, "DualSort").c_str(), var) && !s.saving)
            dual_sort = var.as_bool() ? 1 : 0;
    }
    return Control::options_exchange(s);
}

bool TableControl::widths_load(const char* text)
{
    std::vector<int> widths;
    // Widths belong to columns by position alone, so a list of another length is refused as a
    // whole, before the first column is touched. The caller does the new layout.
    if (!text || !numbers_parse(text, widths) || widths.size() != columns.size())
        return false;
    // Saved as 96-dpi pixels (options_exchange).
    const int dpi = screen_dpi_x();
    for (size_t i = 0; i < columns.size(); ++i) {
        // The minimum of 10 applies before scaling, so it too is in 96-dpi pixels: a stored 4
        // becomes 10, which gives 20 at 192 dpi. The upper bound keeps a huge stored number from
        // overflowing int.
        int width = std::max(widths[i], 10);
        if (dpi > 0 && dpi != 96)
            width = int(std::min<int64_t>((int64_t(width) * dpi + 48) / 96, INT32_MAX));
        columns[i].width = width;
    }
    return true;
}

void TableControl::rows_changed()
{
    sort_rows_by_column(0);
}

// ===== Owner chain =====

std::vector<TableOwner*> TableControl::owning_controls() const
{
    // Walks outwards, so the nearest owner comes first. That order matters to the callers that
    // stop at the first owner to answer. Controls that are no TableOwner are passed over without
    // ending the walk.
    std::vector<TableOwner*> out;
    for (Control* c = subcontrol_owner_get(); c; c = c->subcontrol_owner_get())
        if (auto* o = dynamic_cast<TableOwner*>(c))
            out.push_back(o);
    return out;
}

TableOwner* TableControl::owner_window() const
{
    // Null both when the table has no parent and when the parent is no TableOwner, so callers have
    // to test the result.
    return dynamic_cast<TableOwner*>(parent_get());
}

void TableControl::cell_changed_notify(int row, int column, Control* control)
{
    // The first owning control to return true has dealt with the change: neither the owners
    // further out nor the window hear of it, and the enabling update below is skipped too.
    for (TableOwner* o : owning_controls())
        if (o->table_cell_changed(this, control, row, column))
            return;
    if (TableOwner* w = owner_window()) {
        w->table_cell_changed(this, control, row, column);
        if (column >= 0 && column < column_count() && (columns[size_t(column)].flags & TABLE_COLUMN_UPDATES_ENABLING))
            parent_get()->enable_states_update();
    }
}

bool TableControl::cell_change_refused(int row, int column, int entering)
{
    // A cell that does not exist counts as refused, and no owner is asked. Otherwise a single
    // refusal decides, and a table without owners allows the change.
    if (!cell_valid(row, column))
        return true;
    for (TableOwner* o : owning_controls())
        if (o->table_cell_change_refused(this, row, column, entering))
            return true;
    if (TableOwner* w = owner_window())
        return w->table_cell_change_refused(this, row, column, entering);
    return false;
}

void TableControl::cell_focus_notify(int row, int column, int entered)
{
    if (!cell_valid(row, column))
        return;
    // Unlike a cell change, a focus change cannot be claimed: all owning controls and then the
    // window are told.
    for (TableOwner* o : owning_controls())
        o->table_cell_focus_changed(this, row, column, entered);
    if (TableOwner* w = owner_window())
        w->table_cell_focus_changed(this, row, column, entered);
}

void TableControl::row_selection_notify(int row, int column, int selected)
{
    // The same rule as in cell_changed_notify: the first owner to return true ends the notice. Row
    // and column are passed on unchecked.
    for (TableOwner* o : owning_controls())
        if (o->table_selection_changed(this, row, column, selected))
            return;
    if (TableOwner* w = owner_window())
        w->table_selection_changed(this, row, column, selected);
}

} // namespace kx
