// TableControl: rows dragged out as text lines or a file list, text
// dropped on an editable text cell through its editor, and dropped files
// turned into new rows.

#include "controls/table/kx_table.h"

#include "controls/combo/kx_combobox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "draw/image/kx_dib.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "system/clipboard/kx_data_object.h"
#include "window/kx_drag_image.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"

#include <algorithm>
#include <map>
#include <string>

namespace kx {

namespace {

// Stored in drag_format, this value switches row dragging off: second_press and row_drag_begin
// both test for it before doing anything else.
constexpr int32_t k_no_drag = -32768;

// The file-name part of a path: after the last separator or drive colon.
std::string name_part(const std::string& path)
{
    // The drive colon counts as a separator, so "c:notes.txt" gives "notes.txt". A path that ends
    // in a separator gives an empty name.
    const size_t at = path.find_last_of("/\\:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::u16string name_part(const std::u16string& path)
{
    const size_t at = path.find_last_of(u"/\\:");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Tells whether a dropped file is one of two folder housekeeping files that get no row. One
// template serves both the 8-bit and the 16-bit names.
template <class C>
bool skipped_name(const std::basic_string<C>& name)
{
    std::string lower;
    // Letters are folded to lower case within ASCII only. Any other unit becomes '?', which
    // neither compared name contains, so a non-ASCII name cannot match by accident.
    for (C c : name)
        lower.push_back(c < 0x80 ? char(std::tolower(int(c))) : '?');
    return lower == "desktop.ini" || lower == "thumbs.db";
}

std::u16string units_of(const String& s)
{
    // String counts its length in bytes, hence the division by two. A length of 0 or 1 holds no
    // whole unit and gives an empty string.
    return s.length > 1 && s.data_w() ? std::u16string(s.data_w(), size_t(s.length / 2)) : std::u16string();
}

std::string bytes_of(const String& s) { return std::string(s.data ? s.data : "", size_t(std::max(s.length, 0))); }

// A drag image made from a picture resource once and kept for the program's
// life (tables share it, and a copied table keeps its handle): see-through
// pixels carry the drag window's colour key. 0 when the resource holds no
// picture.
HBITMAP drag_image_of_resource(int32_t id)
{
    static std::map<int32_t, HBITMAP> loaded;
    const auto found = loaded.find(id);
    if (found != loaded.end())
        return found->second;
    HBITMAP made = 0;
    DIB picture;
    if (picture.load_binary_resource(uint32_t(id)) && picture.rows() > 0 && picture.transparent_fill(DRAG_IMAGE_KEY))
        made = picture.to_dib_section();
    // A failed load is remembered as 0 too, so a bad resource id is tried once and not again at
    // each drag.
    loaded[id] = made;
    return made;
}

} // namespace

// ===== Arming and starting a row drag =====

bool TableControl::second_press(int x, int y, uint32_t modifiers)
{
    // Arms a drag for the row under the pointer but starts nothing; row_drag_begin does that. It
    // returns false on every path, even after arming. Held modifier keys, a point on the open
    // editor or a point outside the cells leave the drag unarmed.
    const Point p(x, y);
    if (modifiers || point_on_editor(p) || drag_format == k_no_drag)
        return false;
    int position = -1, column = -1;
    if (!cell_at_point(p, position, column) || column < 0 || column >= column_count())
        return false;
    // The hit test gives a place in the display order, while drag_row keeps the row's own index,
    // which differs once rows are sorted or hidden.
    drag_row = display_row_get(position);
    if (WindowBase* w = window_nearest()) {
        const Rect area = rows_area_get();
        // The armed area is the whole band of the row. With area.top 30, top_row 10, row_height 20
        // and position 12, it runs from 70 to 89, both ends included.
        const int top = area.top + (position - top_row) * row_height;
        drag_arm_control(*w, 1, Rect(area.left, top, area.right, top + row_height - 1), this);
    }
    return false;
}

// Runs one complete drag: it collects the data, lets the drag loop run inside ole_drag_start, then
// passes the resulting effect to drag_end. True means a drag took place, even if it was cancelled;
// false means none was started.
bool TableControl::row_drag_begin(int x, int y)
{
    if (drag_format == k_no_drag)
        return false;
    // With a valid drag_column set, a drag may start from that column alone; otherwise any column
    // will do.
    if (drag_column >= 0 && drag_column < column_count()) {
        int position = -1, column = -1;
        if (!cell_at_point(Point(x, y), position, column) || column != drag_column)
            return false;
    }
    OleDataObject* data = new OleDataObject;
    data->allowed_effects = uint32_t(drag_effect);
    String part;
    const bool filled = drag_data_get(drag_format, part);
    if (!filled) {
        // The data object is reference counted, so the reference made by new is given up here as
        // well as after a finished drag.
        data->release();
        return false;
    }
    data->part_add(uint32_t(drag_format), part, drag_format == DROP_CF_HDROP && copy_text_wide);
    if (!drag_image_hook(*data))
        drag_image_get(*data);
    // The rows dragged are those selected now: a drop on this same table
    // may move the current row before the drag ends.
    dragged_rows.clear();
    // Rows are remembered by address and not by index, because inserts and sorting during the drag
    // can shift the indices.
    for (int r = 0; r < row_count(); ++r)
        if (row_is_selected(r, -1))
            dragged_rows.push_back(rows[size_t(r)].get());
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    const int32_t effect = WindowBase::ole_drag_start(this, data);
    data->release();
    // Messages handled during the drag can destroy this table or change its serial. Members are
    // touched again only if both tests pass.
    if (self.alive() && serial_get() == serial_before) {
        if (effect != 0)
            drag_end(uint32_t(effect));
        dragged_rows.clear();
    }
    return true;
}

bool TableControl::drag_text_get(int row, int column, String& text)
{
    text.clear();
    if (column < 0 || !cell_get(row, column))
        return false;
    // A password never leaves the table.
    if (columns[size_t(column)].flags & TABLE_COLUMN_PASSWORD)
        return true;
    if (copy_text_wide) {
        std::u16string w;
        cell_text_get_wide(w, row, column);
        text.set_w(w.data(), int(w.size()));
    } else {
        std::string t;
        cell_text_get(t, row, column);
        text.set(t.data(), int(t.size()));
    }
    return true;
}

// Builds one block of bytes from the selected rows, in the order the table stores them. It fails
// for other formats and when nothing was appended, which makes row_drag_begin drop the drag.
bool TableControl::drag_data_get(int32_t format, String& part)
{
    part.clear();
    if (format != DROP_CF_TEXT && format != DROP_CF_HDROP)
        return false;
    const int unit = copy_text_wide ? 2 : 1;
    static const char16_t k_crlf_w[2] = {u'\r', u'\n'};
    static const char k_zero[2] = {0, 0};
    bool appended = false;
    String text;
    for (int r = 0; r < row_count(); ++r) {
        if (!row_is_selected(r, -1))
            continue;
        drag_text_get(r, -1, text);
        if (format == DROP_CF_TEXT) {
            if (text.length > 0)
                part.append_bytes(text.data, text.length);
            // An empty row still gets its line break in the text format, so the number of lines
            // matches the number of selected rows. The wide break is two units of two bytes, hence
            // 4.
            if (copy_text_wide)
                part.append_bytes(k_crlf_w, 4);
            else
                part.append_bytes("\r\n", 2);
            appended = true;
        } else if (text.length > 0) {
            // Empty names are left out of a file list, since an empty string there would read as
            // the end of the list.
            part.append_bytes(text.data, text.length);
            part.append_bytes(k_zero, unit);
            appended = true;
        }
    }
    if (!appended)
        return false;
    // A file list closes with one more zero after the zero of its last name.
    if (format == DROP_CF_HDROP)
        part.append_bytes(k_zero, unit);
    return true;
}

void TableControl::drag_image_get(OleDataObject& data)
{
    if (!drag_image && drag_image_id >= 1)
        drag_image = drag_image_of_resource(drag_image_id);
    if (!drag_image)
        return;
    data.bitmap = drag_image;
    // The bitmap stays with the table or the shared cache, so the data object must not free it.
    data.owns_bitmap = false;
}

void TableControl::drag_end(uint32_t effect)
{
    // The mask keeps the copy, move and link bits. A pure move removes the source rows; a copy or
    // a link leaves them in place.
    if ((effect & 7) != PF_DROPEFFECT_MOVE)
        return;
    // The rows the drag carried, wherever they stand now; rows that went
    // in the meantime are not looked for.
    std::vector<int> gone;
    // The remembered addresses are compared and not dereferenced, so a row deleted during the drag
    // does no harm in this search.
    for (int r = 0; r < row_count(); ++r)
        if (std::find(dragged_rows.begin(), dragged_rows.end(), rows[size_t(r)].get()) != dragged_rows.end())
            gone.push_back(r);
    dragged_rows.clear();
    // Deleting from the highest index down keeps the remaining indices right: for rows 2 and 5,
    // row 5 goes first and row 2 is still row 2.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        rows_delete(*it, *it, 0, 5);
}

// ===== Drops =====

bool TableControl::drop_accepts(PfDataObject* data)
{
    // Text is accepted by opening the editor of the cell under the pointer and asking that editor.
    // Data without a text format goes to the base class.
    if (!data || !is_visible_enabled())
        return false;
    if (!data_object_has_format(data, DROP_CF_TEXT) && !data_object_has_format(data, DROP_CF_UNICODETEXT))
        return Control::drop_accepts(data);
    WindowBase* w = window_nearest();
    if (!w)
        return false;
    focus_set(true);
    Point p;
    // While a drag is over the window the drop target knows the position; otherwise the cursor
    // position is used.
    const bool dragged_over = w->drop_target().description().data != nullptr;
    if (!(dragged_over ? w->drag_position_get(p) : w->cursor_position_get(p)))
        return false;
    int position = -1, column = -1;
    if (!cell_at_point(p, position, column) || column < 0 || column >= column_count())
        return false;
    const TableColumn& col = columns[size_t(column)];
    if (col.kind != TABLE_KIND_TEXT || (col.flags & TABLE_COLUMN_READ_ONLY))
        return false;
    const int row = display_row_get(position);
    // Starting an edit commits the former one and calls the owner window, either of which may
    // destroy this table or leave another cell current. That is why everything is tested again
    // afterwards.
    const ControlRef self(this);
    if (current_row != row || current_column != column)
        cell_edit_start(row, column);
    if (!self.alive() || !cell_editor || current_row != row || current_column != column)
        return false;
    // A drop-down in list mode takes no typing, and so no dropped text.
    if (auto* box = dynamic_cast<ComboboxControl*>(cell_editor); box && !box->is_editable_combobox())
        return false;
    return cell_editor->drop_accepts(data);
}

bool TableControl::files_dropped(const DropDescription&, const Vector<String>& names)
{
    return file_names_add(names, false);
}

bool TableControl::files_dropped_w(const DropDescription&, const Vector<String>& names)
{
    return file_names_add(names, true);
}

// Turns names into rows at the end of the table. The list is taken by value because expanding
// folders replaces it.
bool TableControl::file_names_add(Vector<String> names, bool wide)
{
    if (!parent_get() || file_drop_column < 0 || file_drop_column >= column_count())
        return false;
    // A folder gives way to the files found in it, at its own place in the list; plain files pass
    // through unchanged.
    if (table_flags & DROP_FOLDERS_EXPANDED) {
        Vector<String> expanded;
        for (int i = 0; i < names.count; ++i) {
            const String& n = *names.at(i);
            const bool folder = wide ? folder_exists_w(units_of(n).c_str()) : folder_exists(bytes_of(n).c_str());
            if (!folder) {
                expanded.add(n);
                continue;
            }
            if (wide) {
                const std::u16string pattern = units_of(n) + u"/*.*";
                file_find_pattern_w(pattern.c_str(), expanded, 0);
            } else {
                const std::string pattern = bytes_of(n) + "/*.*";
                file_find_pattern(pattern.c_str(), expanded, 0);
            }
        }
        names = expanded;
    }
    // This call sees the expanded list first and can take it over completely, in which case no
    // rows are added.
    if (wide ? file_list_take_w(names) : file_list_take(names))
        return true;
    // Rows are added for all names at once, filled from next_row on, then cut back. With 10 rows
    // and 4 names, one of them thumbs.db, the table grows to 14, next_row ends at 13 and the last
    // row is removed.
    int next_row = row_count();
    if (names.count > 0)
        rows_append(names.count, 0, 0);
    const int first = next_row;
    for (int i = 0; i < names.count; ++i)
        if (wide ? file_name_drop_w(next_row, *names.at(i)) : file_name_drop(next_row, *names.at(i)))
            break;
    // Names that were skipped leave no empty rows.
    row_count_set(next_row, 0, 0, 6);
    sort_rows_by_column(0);
    if (next_row > first) {
        current_cell_set(first, file_drop_column, CURRENT_NO_EDIT);
        if (wide)
            row_show_storage(first, TABLE_SHOW_CENTRED);
    }
    return true;
}

// Writes one name and moves next_row on only when a row was filled, so the name after a skipped
// one takes the same row. Returning true would stop the caller's loop; this version lets it go on.
bool TableControl::file_name_drop(int& next_row, const String& name)
{
    const std::string path = bytes_of(name);
    const std::string part = name_part(path);
    if (skipped_name(part))
        return false;
    cell_text_set(next_row, file_drop_column, ((table_flags & DROP_NAMES_ONLY) ? part : path).c_str());
    ++next_row;
    return false;
}

bool TableControl::file_name_drop_w(int& next_row, const String& name)
{
    const std::u16string path = units_of(name);
    const std::u16string part = name_part(path);
    if (skipped_name(part))
        return false;
    const std::u16string& text = (table_flags & DROP_NAMES_ONLY) ? part : path;
    if (columns[size_t(file_drop_column)].flags & TABLE_COLUMN_WIDE) {
        cell_text_set_w(next_row, file_drop_column, text.c_str());
    } else {
        // An 8-bit column holds the narrow path form: the table's code page
        // where it holds the name exactly, else '|' and UTF-8.
        String wide, narrow;
        wide.set_w(text.data(), int(text.size()));
        path_to_narrow(wide, narrow, table_code_page());
        cell_text_set(next_row, file_drop_column, bytes_of(narrow).c_str());
    }
    ++next_row;
    return false;
}

} // namespace kx
