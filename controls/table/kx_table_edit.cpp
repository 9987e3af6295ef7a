// TableControl: editing a cell in place (the editor laid over the current
// cell, its commit and cancel) and the setters that write cells from texts,
// numbers, values and drop-down entries.

#include "controls/table/kx_table.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "core/numbers/kx_number_parse.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// The length of a String is in bytes, so half of it is the count of 16-bit units.
std::u16string units(const String& s)
{
    return std::u16string(s.data_w() ? s.data_w() : u"", size_t(s.length / 2));
}

std::u16string widened(const std::string& s, int code_page)
{
    String out;
    multibyte_to_wide(s.data(), int(s.size()), out, code_page);
    return units(out);
}

std::string narrowed(const std::u16string& s, int code_page)
{
    String out;
    wide_to_multibyte(s.data(), int(s.size()), out, code_page, nullptr, 0);
    return std::string(control_cstr(out), size_t(out.length));
}

// Every line break as CR LF, the form cells keep.
template <typename S> S crlf(const S& in)
{
    // The result is the same if the text already uses CR LF, so an unedited cell compares equal on
    // commit. A lone CR or LF becomes a pair: "a\nb\r" turns into "a\r\nb\r\n".
    S out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const auto c = in[i];
        if (c == '\r') {
            out += c;
            out += '\n';
            // The LF of an existing pair is stepped over, or it would be written as a second line
            // break.
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += '\r';
            out += '\n';
        } else {
            out += c;
        }
    }
    return out;
}

bool text_is_true(const std::string& t)
{
    String s;
    s.set(t.data(), int(t.size()));
    return string_to_bool(s);
}

// The column's editor as a drop-down, if it is one.
ComboboxControl* drop_down_of(const TableColumn& c) { return dynamic_cast<ComboboxControl*>(c.editor.get()); }

const ListboxEntry* entry_valued(const ComboboxControl& box, int32_t value)
{
    // The first entry wins when several share a value. The result points into the box's own list,
    // so it is good only while that list stays unchanged.
    for (const ListboxEntry& e : box.list.entries)
        if (e.value == value)
            return &e;
    return nullptr;
}

} // namespace

// ===== The editor =====

bool TableControl::cell_edit_start(int row, int column)
{
    // Makes the cell current and lays an editor over it. The checks up to the focusable test
    // change nothing, so a refusal there leaves a running edit alone; later refusals come after
    // that edit has ended.
    if (!is_visible() || !focusable() || edit_suspend > 0)
        return false;
    const TableRow* r = row_record(row);
    if (!r || r->hidden)
        return false;
    // Asking again for the cell being edited succeeds without rebuilding the editor, so text typed
    // so far is kept.
    if ((cell_editor || cell_editor_list) && row == current_row && column == current_column)
        return true;
    const TableColumn* c = column_get(column);
    if (!c || (c->kind != TABLE_KIND_TEXT && c->kind != TABLE_KIND_GLYPH && c->kind != TABLE_KIND_NUMBER))
        return false;
    if (c->flags & (TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_NO_FOCUS))
        return false;
    // A disabled cell, a locked row's cell among them, is not edited.
    if (!cell_focusable(row, column))
        return false;
    // Committing, the owner's callbacks and focus changes can all run code that destroys this
    // table. The reference is tested after such calls, before any member is used.
    const ControlRef self(this);
    // The former edit is committed, not cancelled, and this comes before the owner is asked about
    // the new cell.
    cell_edit_end(false);
    if (!self.alive())
        return false;
    if (TableOwner* w = owner_window())
        if (w->table_edit_start_refused(this, row, column) || !self.alive())
            return false;
    if (table_flags & TABLE_MARKED_CELL) {
        if (TableCell* m = cell_get(marked_row, marked_column))
            m->flags &= ~TABLE_CELL_SELECTED;
        marked_row = marked_column = -1;
    }
    // Success of the call is not enough: handlers may have moved the current cell elsewhere, and
    // the editor must belong to exactly this one.
    if (!cell_focus(row, column, 0) || !self.alive() || current_row != row || current_column != column)
        return false;
    cell_show(row, column, 0);
    if (scrollbar_v && scrollbar_h)
        scrollbars_update();

    // With in-place editing switched off or the table disabled, no editor is made, yet the cell
    // becomes current and the start is still reported. A true result therefore does not prove that
    // cell_editor is set.
    if (!(table_flags & EDIT_NEVER_IN_PLACE) && !flag_test(CONTROL_DISABLED)) {
        focus_set(true);
        if (!self.alive())
            return false;
        std::string text;
        cell_text_get(text, row, column);
        if (c->kind == TABLE_KIND_GLYPH) {
            auto picker = std::make_unique<GlyphComboboxControl>();
            // A glyph cell keeps its glyph as a decimal number in its text. Text that is no number
            // gives 0.
            picker->glyph_set(int32_t(std::strtol(text.c_str(), nullptr, 10)));
            editor_list_owned = std::move(picker);
            cell_editor_list = editor_list_owned.get();
        } else {
            Control* made = column_editor_create(column);
            if (!made)
                return false;
            // Ownership sits in editor_owned, while cell_editor is a plain pointer to the same
            // control. Both must change together, as editors_retire does.
            editor_owned.reset(made);
            cell_editor = made;
            Editbox* box = dynamic_cast<Editbox*>(made);
            if (c->flags & TABLE_COLUMN_MULTI_LINE) {
                // The column's editor need not be an Editbox; the multi-line settings apply only
                // when it is one.
                if (box) {
                    box->multiline_set(true);
                    // Mode 1 keeps a borderless editor in the cell's own space, without wrapping
                    // or scroll bars. Other modes allow a vertical scroll bar, and mode 0 also
                    // gets the taller box in editor_place.
                    if (multiline_edit_mode == 1) {
                        box->borderless_set(true);
                        box->word_wrap_set(false);
                        box->options |= EDIT_NO_HSCROLL | EDIT_NO_VSCROLL;
                    } else {
                        box->options &= ~EDIT_NO_VSCROLL;
                    }
                }
            } else {
                made->borderless_set(true);
            }
            const TableCell* cell = cell_get(row, column);
            if (c->kind == TABLE_KIND_NUMBER) {
                if (box)
                    box->number_mode_set(EDIT_CLASS_DIGITS_MINUS);
                made->text_set(text.c_str());
            } else if (cell->is_wide()) {
                made->text_set_w(cell->text_w.c_str());
            } else {
                made->text_set(text.c_str());
            }
        }
        // At most one of the two pointers is set: the column's editor or the glyph picker. The
        // steps below treat both alike.
        Control* e = cell_editor ? cell_editor : cell_editor_list;
        e->font_copy_from(this);
        e->text_zoom_set(text_zoom_get());
        e->flags_set(flags_get() & (CONTROL_NO_FOCUS_COLORS | CONTROL_NO_FOCUS_SHADE));
        // The table owns it, so that its keys and changes come here first.
        subcontrol_add(e);
        e->parent_set(parent_get());
        e->relayout(0);
        editor_place();
        cell_editor_opening(e, row, column);
        if (!self.alive())
            return false;
        // Showing and focusing come last, once the text, font, parent and place are set, because
        // taking the focus can run handlers that expect a finished editor.
        e->shown_set(true);
        e->layout();
        e->focus_set(true);
        if (!self.alive())
            return false;
    }
    invalidate();
    header_emphasis_update();
    feature_buttons_update();
    if (TableOwner* w = owner_window())
        w->table_edit_started(this, row, column);
    return true;
}

void TableControl::editors_retire()
{
    // Freed when the next editor opens or the table goes: this may run
    // inside the editor's own key or focus handling.
    for (auto* pair : {&editor_owned, &editor_list_owned}) {
        // Each owner is emptied before the control is hidden and detached, so a nested call from
        // those steps finds nothing left to retire. The control then moves to its retired slot,
        // which frees the one retired before it.
        std::unique_ptr<Control> e = std::move(*pair);
        if (!e)
            continue;
        e->shown_set(false);
        e->subcontrol_detach();
        (pair == &editor_owned ? editor_retired : editor_list_retired) = std::move(e);
    }
    cell_editor = nullptr;
    cell_editor_list = nullptr;
}

// Ends the edit, saving the text unless cancel is set. It returns true when an edit was ended, and
// false when there was none or when an outer call is already ending it.
bool TableControl::cell_edit_end(bool cancel)
{
    if ((!cell_editor && !cell_editor_list) || edit_ending)
        return false;
    const ControlRef self(this);
    // Storing the text can move the focus or call the owner, which may ask to end the edit again.
    // The flag turns such nested calls away, so the editor is committed once.
    edit_ending = true;
    if (!cancel)
        cell_edit_commit();
    // If the commit destroyed the table, even the flag may not be reset, as it was a member.
    if (!self.alive())
        return true;
    Control* e = cell_editor ? cell_editor : cell_editor_list;
    // The focus must be read before the editor is retired, since hiding and detaching may take it
    // away.
    const bool had_focus = e && e->flag_test(CONTROL_FOCUSED);
    editors_retire();
    edit_ending = false;
    invalidate();
    // The table takes the focus back only from its own editor; if the user has moved to another
    // control, the focus stays there.
    if (had_focus && is_visible())
        focus_set(true);
    feature_buttons_update();
    return true;
}

// Writes the editor's content into the current cell. The target is the current row and column, so
// the edit must be ended before the current cell moves.
void TableControl::cell_edit_commit()
{
    if (!current_cell_valid())
        return;
    const int row = current_row, column = current_column;
    const TableColumn& c = columns[size_t(column)];
    TableCell* cell = cell_get(row, column);
    bool changed = false;
    // The setters' own reports stay quiet: the window hears of a commit
    // once, as an edit.
    const uint8_t notify = notify_enabled;
    if (cell_editor) {
        Editbox* box = dynamic_cast<Editbox*>(cell_editor);
        String t;
        if (c.kind == TABLE_KIND_NUMBER) {
            cell_editor->text_get(t);
            const std::string s(control_cstr(t), size_t(t.length));
            notify_enabled = 0;
            // An empty field is stored as the blank marker and not as zero, so "" and "0" stay
            // different. Text without a leading number, such as a single minus sign, gives 0.
            cell_int_set(row, column, s.empty() ? int64_t(TABLE_BLANK_NUMBER) : int64_t(std::strtol(s.c_str(), nullptr, 10)));
            notify_enabled = notify;
            invalidate();
            return;
        }
        // The cell's own storage decides the form. A wide cell reads wide text from an Editbox;
        // from other editors it gets 8-bit text, converted through the code page.
        if (cell->is_wide()) {
            std::u16string now;
            if (box) {
                now = crlf(units(box->text_get_wide()));
            } else {
                cell_editor->text_get(t);
                now = crlf(widened(std::string(control_cstr(t), size_t(t.length)), code_page_get()));
            }
            std::u16string old;
            // Both sides have CR LF line breaks here, so opening and closing an editor without
            // typing writes nothing and reports no edit.
            if (now != cell_text_get_wide(old, row, column)) {
                notify_enabled = 0;
                cell_text_set_w(row, column, now.c_str());
                changed = true;
            }
        } else {
            cell_editor->text_get(t);
            const std::string now = crlf(std::string(control_cstr(t), size_t(t.length)));
            std::string old;
            if (now != cell_text_get(old, row, column)) {
                notify_enabled = 0;
                cell_text_set(row, column, now.c_str());
                changed = true;
            }
        }
    } else if (auto* picker = dynamic_cast<GlyphComboboxControl*>(cell_editor_list)) {
        const std::string now = std::to_string(picker->glyph_get());
        std::string old;
        if (now != cell_text_get(old, row, column)) {
            notify_enabled = 0;
            cell_text_set(row, column, now.c_str());
            changed = true;
        }
    }
    // This restores the setting saved above whether or not a setter ran, so later writes report as
    // before.
    notify_enabled = notify;
    if (!changed)
        return;
    invalidate();
    if (TableOwner* w = owner_window()) {
        std::u16string text;
        // The owner receives the text read back from the cell, that is, what was really stored and
        // not what the editor held.
        w->table_cell_edited(this, row, column, cell_text_get_wide(text, row, column));
    }
}

// Lays the open editor over the current cell. It works from the current scroll position and column
// width, so it has to run again when these change.
void TableControl::editor_place()
{
    Control* e = cell_editor ? cell_editor : cell_editor_list;
    if (!e)
        return;
    const TableColumn* c = column_get(current_column);
    const TableRow* r = row_record(current_row);
    // A cell that is hidden or scrolled out hides its editor but does not end the edit; the text
    // stays and shows again once the cell returns.
    if (!c || !r || !c->shown() || r->hidden || !position_visible(r->position) || row_height <= 0) {
        e->hidden_set(true);
        return;
    }
    const int x = column_x(current_column);
    // Rectangles include their last pixel. With rows_top 24, top_row 5, position 7, row_height 20
    // and a divider of 1, the cell runs from 64 to 82.
    const int top = rows_top() + (r->position - top_row) * row_height;
    Rect rect(x, top, x + c->width - 1, top + row_height - divider_height - 1);
    if (column_dividers == 0)
        rect.right += cell_padding_get();
    const Rect area = rows_area_get();
    if ((c->flags & TABLE_COLUMN_MULTI_LINE) && multiline_edit_mode == 0) {
        // Three lines tall about the cell's middle, within the rows.
        int height = rect.bottom - rect.top + 1 + 2 * row_height;
        // The height is three lines of the editor's own font plus both borders: a line height of
        // 16 and a border of 2 give 52. The max keeps it usable if the line height is zero.
        if (cell_editor)
            height = 3 * std::max(cell_editor->line_height_get(), 1) + 2 * cell_editor->border_width_get();
        const int middle = (rect.top + rect.bottom) / 2;
        rect.top = middle - height / 2;
        rect.bottom = rect.top + height - 1;
        // A box that reaches below the rows is moved up by the excess and keeps its height. From
        // 47 to 98 in an area ending at 90, it becomes 39 to 90.
        if (rect.bottom > area.bottom) {
            rect.top -= rect.bottom - area.bottom;
            rect.bottom = area.bottom;
        }
        // This comes after the move up, which can push the box past the top. The top edge wins,
        // and the height is cut if the area is too small.
        if (rect.top < area.top) {
            rect.top = area.top;
            rect.bottom = std::min(rect.top + height - 1, area.bottom);
        }
    } else {
        // The padding is split between both edges, the odd pixel going to the bottom: 3 takes 1
        // off the top and 2 off the bottom. A negative setting counts as 0.
        const int p = std::max(setting_get_int(SETTING_ID_TABLE_PADDING_Y), 0);
        rect.top += p / 2;
        rect.bottom -= (p + 1) / 2;
    }
    e->rect_set(rect);
    // Clipping to the rows area keeps a partly scrolled editor from painting over what lies around
    // the rows.
    e->owner_clip_set(area, this);
    e->hidden_set(false);
}

bool TableControl::subcontrol_key(Control* from, uint32_t key, uint32_t modifiers)
{
    Control* e = cell_editor ? cell_editor : cell_editor_list;
    // The window hands its keys to the table, whose focused subcontrol is
    // the editor: the key is the editor's whichever of them asks.
    bool editor = e && from && from == e;
    // When the table itself is named as the source, the walk goes from the focused control up
    // through its owners. A key typed in a part inside the editor thus counts as the editor's.
    if (e && from == this)
        for (Control* c = focus_leaf_get(); c && c != this && !editor; c = c->subcontrol_owner_get())
            editor = c == e;
    if (!editor || !(table_flags & EDIT_KEYS_END) || (key != KEY_ENTER && key != KEY_ESCAPE))
        return Control::subcontrol_key(from, key, modifiers);
    // An open drop-down list takes its own Enter and Esc first.
    if (auto* box = dynamic_cast<ComboboxControl*>(e))
        if (box->list_is_open())
            return false;
    // Esc cancels and Enter commits. Both count as handled, even if the edit was already ending.
    cell_edit_end(key == KEY_ESCAPE);
    return true;
}

// ===== Setters =====

bool TableControl::cell_text_set_wide(int row, int column, const char16_t* text)
{
    // The target cell's form is kept: wide cells and cells with a control get the wide text, other
    // cells get it narrowed to the table's code page. A null text writes an empty cell.
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const std::u16string t = text ? text : u"";
    if (c->is_wide() || c->control_get())
        return cell_text_set_w(row, column, t.c_str());
    return cell_text_set(row, column, narrowed(t, table_code_page()).c_str());
}

bool TableControl::cell_text_copy(int from_row, int from_column, int to_row, int to_column)
{
    if (!cell_get(from_row, from_column) || !cell_get(to_row, to_column))
        return false;
    // The source cell picks the route. Wide text goes through cell_text_set_wide, which narrows it
    // again if the target holds 8-bit text.
    if (cell_get(from_row, from_column)->is_wide()) {
        std::u16string t;
        return cell_text_set_wide(to_row, to_column, cell_text_get_wide(t, from_row, from_column).c_str());
    }
    std::string t;
    return cell_text_set(to_row, to_column, cell_text_get(t, from_row, from_column).c_str());
}

bool TableControl::cell_check_toggle(int row, int column)
{
    if (!cell_get(row, column))
        return false;
    // The changed flag is set only after the setter accepted the new state, so a refused toggle
    // does not mark the table as modified.
    if (!cell_checked_set(row, column, !cell_checked_get(row, column)))
        return false;
    flags_set(CONTROL_CHANGED);
    return true;
}

bool TableControl::row_icon_set(int row, uint32_t icon)
{
    // A row's icon is kept in its cell in column 0, so this fails for a table without columns.
    TableCell* c = cell_get(row, 0);
    if (!c)
        return false;
    c->icon_set(icon);
    if (notify_enabled)
        invalidate();
    return true;
}

bool TableControl::row_glyph_set(int row, uint32_t glyph)
{
    TableCell* c = cell_get(row, 0);
    if (!c)
        return false;
    c->glyph_set(glyph);
    if (notify_enabled)
        invalidate();
    return true;
}

// Picks a drop-down entry by its value. A control in the cell itself goes first; otherwise the
// column's drop-down is searched and the cell receives the entry's text, not the value. Without a
// drop-down or a matching entry the cell stays as it was.
bool TableControl::cell_choice_set(int row, int column, int32_t value)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    if (auto* own = dynamic_cast<ComboboxControl*>(c->control_get()))
        return own->value_select(value);
    const ComboboxControl* box = drop_down_of(columns[size_t(column)]);
    const ListboxEntry* e = box ? entry_valued(*box, value) : nullptr;
    if (!e)
        return false;
    if (e->is_wide())
        return cell_text_set_w(row, column, e->text_wide.c_str());
    return cell_text_set(row, column, e->text.c_str());
}

// Stores a variant according to what the cell is, tried in this order: own control, check box,
// number, drop-down column, plain text. The wide argument picks the setter for plain text and the
// way aliases are compared; it says nothing about the form of the variant.
bool TableControl::edit_set_var(int row, int column, const Var& v, bool wide)
{
    TableCell* c = cell_get(row, column);
    if (!c)
        return false;
    const TableColumn& col = columns[size_t(column)];
    if (Control* control = c->control_get()) {
        const bool done = control->value_set(v);
        if (done)
            cell_changed(row, column);
        return done;
    }
    // The value's text in both forms; 8-bit text converts through the
    // table's code page.
    String text;
    std::string narrow;
    std::u16string wide_text;
    if (v.tag == VAR_WIDE_STRING) {
        v.to_text_w(text);
        wide_text = units(text);
        narrow = narrowed(wide_text, table_code_page());
    } else {
        v.to_text(text);
        narrow.assign(control_cstr(text), size_t(text.length));
        wide_text = widened(narrow, table_code_page());
    }
    if (column_is_check(column)) {
        // Strings are read as true or false by their wording, in their own width; other variants
        // use their own conversion to a bool.
        const bool on = v.tag == VAR_WIDE_STRING ? string_to_bool_w(text)
                        : v.tag == VAR_STRING  ? text_is_true(narrow)
                                               : v.as_bool();
        cell_checked_set(row, column, on);
        return true;
    }
    if (col.kind == TABLE_KIND_NUMBER) {
        // Null and the empty string make the cell blank, while a numeric zero is stored as 0.
        const bool blank = v.tag == VAR_NULL || ((v.tag == VAR_STRING || v.tag == VAR_WIDE_STRING) && !text.length);
        return cell_int_set(row, column, blank ? int64_t(TABLE_BLANK_NUMBER) : int64_t(v.as_int()));
    }
    if (col.kind == TABLE_KIND_TEXT)
        if (const ComboboxControl* box = drop_down_of(col)) {
            // An index kept by the editor names an entry: the cell shows its
            // text. Ids and aliases show their entry's text when one has
            // them, the value's own text otherwise.
            const ListboxEntry* e = nullptr;
            if (box->storage == COMBO_STORE_INDEX || box->storage == COMBO_STORE_ID)
                e = entry_valued(*box, v.as_int());
            else if (box->storage == COMBO_STORE_ALIAS)
                for (const ListboxEntry& x : box->list.entries)
                    if (x.alias == (wide ? narrowed(wide_text, ANSI_CODEPAGE) : narrow)) {
                        e = &x;
                        break;
                    }
            // With an entry of value 1 and text "Red", the variant 1 shows "Red". A value without
            // an entry empties the cell under index storage, but falls through to its own text
            // under id or alias storage.
            if (e)
                return e->is_wide() ? cell_text_set_w(row, column, e->text_wide.c_str())
                                    : cell_text_set(row, column, e->text.c_str());
            if (box->storage == COMBO_STORE_INDEX)
                return cell_text_set(row, column, "");
        }
    return wide ? cell_text_set_w(row, column, wide_text.c_str()) : cell_text_set(row, column, narrow.c_str());
}

bool TableControl::cell_var_set(int row, int column, const Var& v) { return edit_set_var(row, column, v, false); }

bool TableControl::cell_var_set_w(int row, int column, const Var& v) { return edit_set_var(row, column, v, true); }

bool TableControl::cell_is_wide(int row, int column) const
{
    const TableCell* c = cell_get(row, column);
    return c && c->is_wide();
}

bool TableControl::cell_wide_mark(int row, int column)
{
    TableCell* c = cell_get(row, column);
    if (!c || c->control_get())
        return false;
    // The existing text is converted in place through the table's code page, so the cell changes
    // its form and keeps its content. A cell that is already wide also counts as success.
    if (!c->is_wide())
        c->text_set(widened(c->text, table_code_page()));
    return true;
}

bool TableControl::column_has_wide(int column) const
{
    if (column < 0 || column >= column_count())
        return false;
    // Scans the rows until the first wide cell, so the cost grows with the table when the column
    // has none. Hidden rows count as well.
    for (const auto& r : rows)
        if (r->cells[size_t(column)].is_wide())
            return true;
    return false;
}

bool TableControl::row_text_color_set(int row, uint32_t color)
{
    TableRow* r = row_record(row);
    if (!r)
        return false;
    r->text_color = color;
    if (notify_enabled)
        invalidate();
    return true;
}

bool TableControl::row_locked(int row) const
{
    // The check box in the master column is the lock itself. A negative master_check_column means
    // that no row is locked.
    return master_check_column >= 0 && cell_checked_get(row, master_check_column);
}

void TableControl::reset_all()
{
    // The edit is cancelled and not committed, since its row is about to go. It must end before
    // the columns are cleared, because the editor belongs to a cell in one of them.
    cell_edit_end(true);
    row_count_set(0, 4, 0, 0);
    // The window may refuse to lose the rows: then the columns stay too.
    if (row_count() > 0)
        return;
    // The scroll position goes back to the start so that it does not point past the rows of the
    // next filling.
    top_row = 0;
    scroll_x = 0;
    if (scrollbar_v)
        scrollbar_v->value_set(0, false);
    columns.clear();
    for (auto& b : header_buttons)
        b->hidden_set(true);
    invalidate();
}

// Fills one row and rewrites the given texts with what the cells then hold, so the caller sees any
// change made in storing them. Check columns come back as "1" or "0".
bool TableControl::row_texts_set(int row, std::vector<std::string>& texts)
{
    // The bad row id asks for a new row at the end; other negative rows are refused.
    if (row == int(TABLE_BAD_ROW_ID))
        row = row_count();
    if (row < 0)
        return false;
    // Missing rows are added up to the wanted one: row 12 in a table of 10 rows makes it 13. The
    // count is tested afterwards because the growth may not have happened.
    rows_ensure(row + 1, 0);
    if (row >= row_count())
        return false;
    // Texts beyond the last column are ignored, and cells beyond the last text keep what they had.
    const int n = std::min(int(texts.size()), column_count());
    for (int i = 0; i < n; ++i) {
        std::string& t = texts[size_t(i)];
        if (column_is_check(i)) {
            const bool on = text_is_true(t);
            cell_checked_set(row, i, on);
            t.assign(1, on ? '1' : '0');
        } else {
            cell_text_set(row, i, t.c_str());
            cell_text_get(t, row, i);
        }
    }
    return true;
}

bool TableControl::rows_texts_set(std::vector<std::vector<std::string>>& lists)
{
    // The table takes exactly as many rows as there are lists, so surplus rows are dropped. If the
    // count does not come out right, nothing is written.
    row_count_set(int(lists.size()), 0, 0, 8);
    if (row_count() != int(lists.size()))
        return false;
    for (size_t i = 0; i < lists.size(); ++i)
        row_texts_set(int(i), lists[i]);
    return true;
}

} // namespace kx
