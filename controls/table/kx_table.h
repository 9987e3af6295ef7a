#pragma once
// TableControl: the grid control, a header row of column buttons over rows
// of cells. This header holds its model: the records, the columns, rows and
// cells, the current cell and the selection, the saved display settings and
// the questions and notices it sends its owners.
//
// Two row indexes exist. The storage index is a row's place in `rows`;
// every cell operation takes it. The display position is its place in
// `display_order`; sorting, moving and hiding rows rewrite that order and
// each row's `position`, never the records. Rows are held through pointers,
// so growing the table moves no row and no cell.
//
// Every row index the table keeps (current, pinned, bookmarked, marked,
// hot and drag rows, and each column's `selected_row`) follows the rows it
// names when rows are deleted or inserted: an index above a deleted range
// moves down with its row, one inside the range becomes -1.
//
// The owners of a table, the controls that hold it from the nearest
// outward and then its window, hear of changes through TableOwner, which a
// window or control class inherits beside its own base; an owner that does
// not is passed over. For a question the first refusal wins; for a notice
// every owner is told.
//
// Controls belong to the GUI thread.

#include "controls/base/kx_control.h"
#include "controls/kx_button.h"
#include "controls/kx_scrollbar.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class DateTime;
class OleDataObject;
class Reader;
class Serializer;
class String;
class Writer;
struct TableExportRequest;
class TableControl;

// --- Column flags ---
constexpr uint32_t TABLE_COLUMN_RIGHT = 0x1;
constexpr uint32_t TABLE_COLUMN_SELECTABLE = 0x2;
constexpr uint32_t TABLE_COLUMN_MULTI_SELECT = 0x4;
constexpr uint32_t TABLE_COLUMN_DROP_BUTTON = 0x10; // consumed by column_add
constexpr uint32_t TABLE_COLUMN_PASSWORD = 0x40;
constexpr uint32_t TABLE_COLUMN_UPDATES_ENABLING = 0x80;
constexpr uint32_t TABLE_COLUMN_READ_ONLY = 0x100;
constexpr uint32_t TABLE_COLUMN_MULTI_LINE = 0x200;
constexpr uint32_t TABLE_COLUMN_FILE = 0x10000;
constexpr uint32_t TABLE_COLUMN_CHECK = 0x20000;
constexpr uint32_t TABLE_COLUMN_SORT_BLANKS_LOW = 0x40000;
constexpr uint32_t TABLE_COLUMN_NEVER_SHOWN = 0x80000;
constexpr uint32_t TABLE_COLUMN_NO_DUPLICATE = 0x200000;
constexpr uint32_t TABLE_COLUMN_ENCRYPTED = 0x400000;
constexpr uint32_t TABLE_COLUMN_NO_FOCUS = 0x1000000;
constexpr uint32_t TABLE_COLUMN_WIDE = 0x2000000;
constexpr uint32_t TABLE_COLUMN_CENTRED = 0x8000000;
constexpr uint32_t TABLE_COLUMN_CHECKED_DEFAULT = 0x20000000;

// flags2: the header text stays out of the content width.
constexpr uint32_t TABLE_COLUMN2_NO_HEADER_WIDTH = 0x8;

// --- Column kinds ---
constexpr int32_t TABLE_KIND_CONTROL = 1;
constexpr int32_t TABLE_KIND_TEXT = 2;
constexpr int32_t TABLE_KIND_CHECK = 3;
constexpr int32_t TABLE_KIND_GLYPH = 4;
constexpr int32_t TABLE_KIND_NUMBER = 5;

// --- Sort methods ---
constexpr int32_t TABLE_SORT_TEXT = 0;
constexpr int32_t TABLE_SORT_NUMERIC = 1;
constexpr int32_t TABLE_SORT_DATE = 2;
constexpr int32_t TABLE_SORT_NUMERIC_BLANKS_LOW = 3;
constexpr int32_t TABLE_SORT_TEXT_CASE = 4;
constexpr int32_t TABLE_SORT_MEMORY = 5;
constexpr int32_t TABLE_SORT_VALUE = 6; // the value word as a signed integer; no menu entry

// --- Alignment codes ---
constexpr int32_t TABLE_ALIGN_LEFT = 96;
constexpr int32_t TABLE_ALIGN_CENTRE = 97;
constexpr int32_t TABLE_ALIGN_RIGHT = 98;

// --- Cell flags ---
constexpr uint32_t TABLE_CELL_SELECTED = 0x1;
constexpr uint32_t TABLE_CELL_DISABLED = 0x2;
constexpr uint32_t TABLE_CELL_CHECKED = 0x4;
constexpr uint32_t TABLE_CELL_BOLD = 0x8;
constexpr uint32_t TABLE_CELL_BAR = 0x10;
constexpr uint32_t TABLE_CELL_GLYPH = 0x20;
constexpr uint32_t TABLE_CELL_WIDE = 0x40;
constexpr uint32_t TABLE_CELL_CONTROL = 0x80;
constexpr uint32_t TABLE_CELL_ICON = 0x100;

// A number cell's value when it holds no number.
constexpr int32_t TABLE_BLANK_NUMBER = INT32_MIN;
// The id of a bad row.
constexpr uint32_t TABLE_BAD_ROW_ID = 0x7FFFFFFF;

// --- Table flags (table_flags) ---
constexpr uint32_t TABLE_PLAIN_SORT_HEADER = 0x1;
constexpr uint32_t TABLE_DUAL_SORT_OFFERED = 0x40;
constexpr uint32_t TABLE_WIDTHS_RESTORED = 0x80;
constexpr uint32_t TABLE_NO_TAB_THROUGH = 0x100;
constexpr uint32_t TABLE_SELECTION_FOLLOWS_FOCUS = 0x10000;
constexpr uint32_t TABLE_HIDE_COLUMNS = 0x200000;
constexpr uint32_t TABLE_MARKED_CELL = 0x1000000;

// --- rows_delete flags ---
constexpr uint32_t TABLE_DELETE_NO_WINDOW = 0x1;   // the window is neither asked nor told
constexpr uint32_t TABLE_DELETE_NO_OWNERS = 0x2;   // nor are the owning controls
constexpr uint32_t TABLE_DELETE_NO_FIXUP = 0x4;    // a later call mends the order
constexpr uint32_t TABLE_DELETE_DESELECT = 0x8;
constexpr uint32_t TABLE_DELETE_REFOCUS = 0x20;

// --- selected_rows_for_each flags ---
constexpr uint32_t TABLE_EACH_CURRENT = 0x1;
constexpr uint32_t TABLE_EACH_ALL = 0x2;
constexpr uint32_t TABLE_EACH_STORAGE_ORDER = 0x4;
constexpr uint32_t TABLE_EACH_HIDDEN_TOO = 0x8;
constexpr uint32_t TABLE_EACH_ONLY_ROW = 0x10;

// The header id of the first column without and with the corner button.
constexpr int32_t TABLE_FIRST_HEADER_ID = 2;

// What the owners of a table are asked and told. A window or control class
// that wants to hear inherits this beside its base; every answer is false
// and every notice does nothing by default. Rows are storage indexes; -1
// as the row means every row, -1 as the column the whole row.
class TableOwner {
public:
    virtual ~TableOwner() = default;
    // Before the focus leaves (entering 0) or enters (1) a cell: true
    // refuses.
    virtual bool table_cell_change_refused(TableControl*, int /*row*/, int /*column*/, int /*entering*/)
    {
        return false;
    }
    // The focus has left (0) or entered (1) the cell.
    virtual void table_cell_focus_changed(TableControl*, int /*row*/, int /*column*/, int /*entered*/) {}
    // A cell's value changed; control is the cell's own control or editor
    // that changed it, null when the table did. An owning control that
    // answers true ends the chain.
    virtual bool table_cell_changed(TableControl*, Control* /*control*/, int /*row*/, int /*column*/)
    {
        return false;
    }
    // The selection changed: one row (column -1), one cell, or every row
    // (row and column -1). An owning control that answers true ends the
    // chain.
    virtual bool table_selection_changed(TableControl*, int /*row*/, int /*column*/, int /*selected*/)
    {
        return false;
    }
    // Rows first..last are about to go: true refuses; and they went.
    virtual bool table_rows_delete_refused(TableControl*, int /*first*/, int /*last*/) { return false; }
    virtual void table_rows_deleted(TableControl*, int /*first*/, int /*last*/) {}
    // The window's: the row count is about to change (true refuses), and
    // it changed (the old count with a growth, the new one after a delete).
    virtual bool table_row_count_refused(TableControl*, int /*count*/, int /*notify_value*/) { return false; }
    virtual void table_row_count_changed(TableControl*, int /*count*/, int /*notify_value*/) {}
    // The window's: the Add command is about to add a row (true refuses),
    // and it did.
    virtual bool table_row_add_refused(TableControl*) { return false; }
    virtual void table_row_added(TableControl*, int /*row*/) {}
    // An owning control's: a column was hidden or shown, lay out again.
    virtual void table_relayout(TableControl*) {}
    // The window's: a cell's own control or the cell editor is about to
    // change, and has changed.
    virtual void table_subcontrol_changing(TableControl*, Control* /*subcontrol*/) {}
    virtual void table_subcontrol_changed(TableControl*, Control* /*subcontrol*/) {}
    // The window's: the sort state changed; a header button (its id) of
    // the column was clicked and moved the sort.
    virtual void table_sort_changed(TableControl*) {}
    virtual void table_header_clicked(TableControl*, int /*button*/, int /*column*/) {}
    // A row is about to move one step, from -> to in storage (true refuses
    // the whole move), and the step was made.
    virtual bool table_row_move_refused(TableControl*, int /*from*/, int /*to*/) { return false; }
    virtual void table_row_moved(TableControl*, int /*from*/, int /*to*/) {}

    // ----- Editing in place -----
    // The window's: an editor is about to open over the cell (true
    // refuses), and it opened.
    virtual bool table_edit_start_refused(TableControl*, int /*row*/, int /*column*/) { return false; }
    virtual void table_edit_started(TableControl*, int /*row*/, int /*column*/) {}
    // The window's: the editor's text went into the cell, which now reads
    // text. Unchanged texts and number cells are not reported.
    virtual void table_cell_edited(TableControl*, int /*row*/, int /*column*/, const std::u16string& /*text*/) {}

    // ----- Clicks and copies -----
    // The window's: a copy of the row is about to be made (true refuses),
    // and it was made.
    virtual bool table_row_duplicate_refused(TableControl*, int /*row*/) { return false; }
    virtual void table_row_duplicated(TableControl*, int /*row*/, int /*new_row*/) {}
    // The window's: a plain or modified click on a cell; true takes it.
    virtual bool table_cell_clicked(TableControl*, int /*row*/, int /*column*/, uint32_t /*modifiers*/)
    {
        return false;
    }
    // A check cell's icon was clicked: every owner hears.
    virtual void table_check_icon_clicked(TableControl*, int /*row*/, int /*column*/) {}
    // A double click on a cell: the owning controls, then the window; the
    // first that answers true takes it.
    virtual bool table_cell_double_clicked(TableControl*, int /*row*/, int /*column*/) { return false; }

    // ----- CSV import and export (the window's) -----
    // The export's writing, after the file was made and its byte-order
    // mark written: true takes it over (the table writes nothing more).
    virtual bool table_csv_export_take(TableControl*, Writer&, uint32_t /*field_flags*/, int /*encoding*/,
                                       const String& /*separator*/, const String& /*line_end*/)
    {
        return false;
    }
    // "Import from CSV file" itself, before the file is asked for; an
    // opened file (its path and size); the titles when importing as new
    // columns: true takes each over.
    virtual bool table_csv_import_command_take(TableControl*) { return false; }
    virtual bool table_csv_import_path_take(TableControl*, const std::u16string& /*path*/, int64_t /*size*/)
    {
        return false;
    }
    virtual bool table_csv_columns_take(TableControl*, const std::vector<std::u16string>& /*titles*/)
    {
        return false;
    }
    // Before the records are read: true refuses the import; then true
    // takes the reading over.
    virtual bool table_csv_import_refused(TableControl*, uint32_t /*flags*/) { return false; }
    virtual bool table_csv_import_take(TableControl*, Reader&, uint32_t /*flags*/) { return false; }
    // An import finished; the titles of the columns it added; the records
    // it added as rows.
    virtual void table_csv_import_finished(TableControl*) {}
    virtual void table_csv_columns_imported(TableControl*, const std::vector<std::u16string>& /*titles*/) {}
    virtual void table_csv_rows_imported(TableControl*, uint32_t /*flags*/, int /*records*/) {}

    // ----- The context menu -----
    // At four fixed places of the table's context menu (TABLE_MENU_HOOK_*)
    // every owner may add entries to it.
    virtual void table_menu_hook(TableControl*, Menu& /*menu*/, int /*place*/) {}
};

// One cell, held by value in its row, one per column in column order.
class TableCell {
public:
    uint32_t flags = 0;
    std::string text;      // 8-bit text, without TABLE_CELL_WIDE
    std::u16string text_w; // UTF-16 text, with TABLE_CELL_WIDE
    uint32_t value = 0;    // a number, glyph, icon id or bar fraction by the flags
    Control* control = nullptr; // the cell's own control (TABLE_CELL_CONTROL), owned

    TableCell() = default;
    TableCell(const TableCell&) = delete;
    TableCell& operator=(const TableCell&) = delete;
    TableCell(TableCell&& other) noexcept;
    TableCell& operator=(TableCell&& other) noexcept;
    ~TableCell() { control_delete(); }

    Control* control_get() const { return (flags & TABLE_CELL_CONTROL) ? control : nullptr; }
    void control_set(Control* c);
    void control_delete();
    void control_id_set(int id);
    bool checked_get() const;
    void checked_set(bool on);
    void glyph_set(uint32_t glyph);
    void icon_set(uint32_t icon);
    uint32_t icon_get() const { return (flags & TABLE_CELL_ICON) ? value : 0; }
    uint32_t value_get() const { return value; }
    void value_set(uint32_t v) { value = v; }
    float bar_get() const;
    bool is_wide() const { return (flags & TABLE_CELL_WIDE) != 0; }
    // 8-bit text; lines joined into one when asked (a control takes it).
    void text_set_8bit(std::string_view t, bool join_lines);
    void text_set(const std::u16string& t);
};

struct TableRow {
    uint32_t id = 0;
    int32_t position = 0;          // display position
    uint32_t text_color = 0xFF000000; // high byte set: the default colour
    std::string data;
    uint8_t selected = 0;
    uint8_t hidden = 0;
    std::vector<TableCell> cells;  // one per column
};

struct TableColumn {
    int32_t kind = TABLE_KIND_TEXT;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t control_type = 0;
    int32_t width = 100;
    int32_t selected_row = -1;
    // The header: its title (8-bit, or UTF-16 when title_is_wide) and id.
    std::string title;
    std::u16string title_w;
    bool title_is_wide = false;
    int32_t header_id = 0;
    Control* control_template = nullptr; // borrowed (the editor when it is one)
    std::unique_ptr<Control> editor;     // null: not edited in place
    int32_t sort_method = TABLE_SORT_TEXT;
    std::string default_text;
    const char* file_filter = "All Files (*.*)";
    double width_factor = 1.0;
    uint8_t hidden = 0;
    double header_scale = 1.0; // the header's text scale: 1.14 for the sort column
    uint32_t code_page = 65001;
    int32_t refresh_mode = 0;

    int32_t alignment_get() const;
    void alignment_set(int32_t code);
    void align_left() { alignment_set(TABLE_ALIGN_LEFT); }
    void align_center() { alignment_set(TABLE_ALIGN_CENTRE); }
    void align_right() { alignment_set(TABLE_ALIGN_RIGHT); }
    bool shown() const { return !hidden && !(flags & TABLE_COLUMN_NEVER_SHOWN); }
};

// ===== The grid on screen: frame, feature buttons, geometry, painting =====

// Kind flags of a feature button.
constexpr uint32_t TABLE_BUTTON_NEEDS_ROWS = 0x2;      // enabled only while the table has rows
constexpr uint32_t TABLE_BUTTON_NEEDS_CURRENT = 0x4;   // only with a current or (mode 2) selected row
constexpr uint32_t TABLE_BUTTON_NEW_ROW = 0x10;        // arranged on a row of its own
constexpr uint32_t TABLE_BUTTON_KEEP_MIN = 0x20;       // arranged without a share of spare width
constexpr uint32_t TABLE_BUTTON_REPEATS = 0x40;        // repeats every 180 ms while held
constexpr uint32_t TABLE_BUTTON_NEEDS_CELL = 0x80;     // only while the current cell is inside the table
constexpr uint32_t TABLE_BUTTON_NO_MARGINS = 0x200;
constexpr uint32_t TABLE_BUTTON_NEVER_SHOWN = 0x400;
constexpr uint32_t TABLE_BUTTON_SLIM = 0x800;          // margins 0.25, and TABLE_BUTTON_KEEP_MIN

// Commands of the standard buttons.
constexpr int32_t TABLE_COMMAND_ADD = 11148;
constexpr int32_t TABLE_COMMAND_DELETE = 11149;
constexpr int32_t TABLE_COMMAND_IMPORT_CSV = 11297;
constexpr int32_t TABLE_COMMAND_MOVE_UP = 11299;
constexpr int32_t TABLE_COMMAND_MOVE_DOWN = 11300;
constexpr int32_t TABLE_COMMAND_DUPLICATE_ROW = 11361;
constexpr int32_t TABLE_COMMAND_MENU = 11214;
// The glyph of the menu buttons.
constexpr int32_t TABLE_MENU_GLYPH = 77;

// The places of the owners' context-menu hooks.
constexpr int TABLE_MENU_HOOK_A = 0; // before the column entries
constexpr int TABLE_MENU_HOOK_B = 1; // after them
constexpr int TABLE_MENU_HOOK_C = 2; // before "Table options"
constexpr int TABLE_MENU_HOOK_D = 3; // at the end

// Table flags the standard buttons set and the painting reads.
constexpr uint32_t TABLE_ADD_ALLOWED = 0x4;
constexpr uint32_t TABLE_DELETE_ALLOWED = 0x8;
constexpr uint32_t TABLE_MOVE_ALLOWED = 0x200;
constexpr uint32_t TABLE_FOCUS_ALWAYS_SHOWN = 0x400;
constexpr uint32_t TABLE_PASTE_ROWS_ALLOWED = 0x800;
constexpr uint32_t TABLE_IMPORT_ALLOWED = 0x2000;
constexpr uint32_t TABLE_NO_FOCUS_ROW_DIVIDERS = 0x20000;
constexpr uint32_t TABLE_NO_FOCUS_COLUMN_DIVIDERS = 0x40000;
constexpr uint32_t TABLE_BUTTONS_UNSHADED = 0x100000;
// Column flag: the column's cells are painted by cell_paint_hook.
constexpr uint32_t TABLE_COLUMN_OWN_PAINT = 0x2000;
// Column flag: check cells also show their icon.
constexpr uint32_t TABLE_COLUMN_CHECK_ICON = 0x4000;

// refresh() flags: what is left out.
constexpr uint32_t TABLE_REFRESH_NO_REPAINT = 0x1;
constexpr uint32_t TABLE_REFRESH_NO_SCROLLBARS = 0x2;
constexpr uint32_t TABLE_REFRESH_NO_SUBCONTROLS = 0x4;
constexpr uint32_t TABLE_REFRESH_NO_CLAMP = 0x8; // top_row_set: the row is taken as it is
constexpr uint32_t TABLE_REFRESH_NO_HOVER = 0x40;
// row_show() flags.
constexpr uint32_t TABLE_SHOW_CENTRED = 0x80;
constexpr uint32_t TABLE_SHOW_CENTRED_IF_HIDDEN = 0x100; // with TABLE_SHOW_CENTRED

// A button under the grid.
struct TableFeatureButton {
    uint32_t kind_flags = 0;
    ButtonControl button;
};

// ===== end of the grid on screen =====

class TableControl : public Control {
public:
    TableControl();
    TableControl(const TableControl& other);
    TableControl& operator=(const TableControl&) = delete;
    ~TableControl() override;

    // ===== Fields =====
    uint8_t notify_enabled = 1;
    double text_indent = 0.1;
    int32_t column_dividers = 1;
    uint8_t widths_saved = 1;
    std::vector<TableColumn> columns;
    int32_t context_column = -1, context_row = -1;
    int32_t min_visible_rows = 4;
    int32_t drag_column = -1, drag_format = -32768, drag_effect = 1, drag_row = -1, drag_row_position = -1;
    int32_t drag_tick = 0;
    uint8_t copy_text_wide = 0;
    uint8_t paint_suspended = 0;
    int32_t duplicate_placement = 1;
    double button_scale = 1.0;
    int32_t feature_button_rows = 1;
    uint8_t feature_buttons_hidden = 0;
    int32_t current_row = -1, current_column = -1;
    int32_t file_drop_column = -1;
    int32_t header_height = 0;
    int32_t hot_row = -1, hot_column = -1;
    int32_t master_check_column = -1;
    int32_t csv_import_mode = 0;
    int32_t csv_import_column_flags = 0;
    int32_t new_row_focus_column = 0;
    int32_t find_column = -1;
    int32_t full_rows_visible = 0, rows_visible = 0;
    // The horizontal scrollbar shows only while the columns are wider than
    // the rows (off: it is always there, as the table is laid out).
    bool horizontal_scroll_as_needed = false;
    // Whether the table shows the horizontal scrollbar over rows of the
    // width, with its columns as wide as they are now.
    bool horizontal_scroll_needed(int rows_width) const;
    int32_t divider_height = 0, row_height = 0;
    uint32_t new_row_id = 0x80000000u;
    std::vector<std::unique_ptr<TableRow>> rows; // storage order
    int32_t visible_row_count = 0;
    int32_t scroll_x = 0;
    int32_t selection_mode = 0;
    int32_t cell_padding = 0x7FFFFFFF;
    uint8_t sort_ascending = 1, secondary_ascending = 0;
    int32_t sort_column = -1, secondary_sort_column = -1;
    int32_t third_sort_column = -1;
    uint8_t dual_sort = 0;
    uint8_t tab_through = 0;
    int32_t value_mode = 0;
    uint32_t table_flags = 0, table_flags2 = 0;
    int32_t search_options = 0;
    int32_t tools_menu_mode = 1;
    int32_t top_row = 0;
    int32_t alt_rows = 1;
    int32_t row_dividers = 1;
    int32_t pinned_row = -1;
    int32_t value_encoding = 0;
    int32_t bookmark_row = -1, bookmark_column = -1;
    int32_t marked_row = -1, marked_column = -1;
    bool menu_button = false; // the corner menu button exists
    Control* cell_editor = nullptr;
    std::vector<int> display_order; // display position to storage index

    // ===== Control slots =====
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    bool is_default() override;
    bool value_exchange(Serializer& s) override;
    bool value_is_utf16() const override;
    // The display settings ("Sort", "Widths", …), then the base's.
    bool options_exchange(Serializer& s) override;
    void close() override;
    void shown_changing(bool showing) override;
    // A cell's own check box or radio button changed: the owners hear of
    // the cell's change.
    void subcontrol_checked(Control* subcontrol, bool on) override;
    // A cell's control or the editor is about to change and has changed:
    // the window hears of both.
    void change_before(Control* subcontrol) override;
    void change_after(Control* subcontrol) override;

    // ===== Columns =====
    TableColumn* column_insert(int index, const char* title, uint32_t flags, uint32_t flags2, double width_factor);
    TableColumn* column_add(const char* title, uint32_t flags, uint32_t flags2, double width_factor = 1.0);
    TableColumn* column_add_wide(const char16_t* title, uint32_t flags, uint32_t flags2);
    TableColumn* check_column_add(const char* title, uint32_t flags, uint32_t flags2);
    TableColumn* line_column_add();
    int column_count() const { return int(columns.size()); }
    TableColumn* column_get(int column);
    bool column_alignment_change(int column, int32_t code);
    bool column_hidden_set(int column, bool hidden);
    bool column_hidden_toggle(int column);
    int32_t column_sort_method_get(int column) const;
    bool column_sort_method_set(int column, int32_t method);
    bool column_sort_method_change(int column, int32_t method);
    std::string column_title(int column) const;
    std::u16string column_title_wide(int column) const;
    int column_find(const char* title) const;
    int column_find_wide(const char16_t* title) const;
    bool column_is_check(int column) const;
    bool column_is_swappable(int column) const;
    bool column_is_read_only_text(int column) const;
    bool column_is_wide(int column) const;
    bool column_hidden(int column) const;
    bool column_choosable(int column);
    void header_ids_renumber();
    // The sort column's header at text scale 1.14, every other at 1.0,
    // while table flag 0x1 is clear and the table enabled.
    void header_emphasis_update();
    // Sets table flag 0x1 and every header back to 1.0.
    void header_emphasis_disable();
    int first_header_id() const { return TABLE_FIRST_HEADER_ID + (menu_button ? 1 : 0); }
    // The corner menu button comes and goes (its painting is elsewhere);
    // the header ids follow.
    void menu_button_set(bool present);
    // Slot 245: a new editor for the column's cells, or null.
    virtual Control* column_editor_create(int column);
    // Slot 221: true keeps the column out of the column choosers.
    virtual bool column_chooser_excludes(int /*column*/) { return false; }

    // Geometry over the shown columns.
    int cell_padding_get() const;
    int columns_shown_count() const;
    int columns_width() const;
    int columns_total_width() const;
    int columns_total_width_all() const;
    int column_left(int column) const;
    int column_right(int column) const;
    int column_width_get(int column) const;
    // Slot 217.
    virtual int column_content_width(int column, uint32_t flags);
    int column_default_width(int column);
    void column_default_width_apply(int column);
    // The widest cell text of the column's visible rows; 0 for check-like
    // and glyph columns, a bad column or without a window.
    int column_widest_text(int column);
    // The text indent in pixels.
    int text_indent_px() const;
    void column_width_maximize(int column, uint32_t flags);
    void column_width_minimize(int column, uint32_t flags);
    void column_widths_minimize();
    void column_widths_maximize(uint32_t flags);
    void column_widths_default(uint32_t flags);

    // ===== Rows and cells =====
    int row_count() const { return int(rows.size()); }
    TableCell* cell_get(int row, int column) const;
    std::string& cell_text_get(std::string& out, int row, int column);
    std::u16string& cell_text_get_wide(std::u16string& out, int row, int column);
    int32_t cell_int_get(int row, int column);
    bool cell_int_set(int row, int column, int64_t value);
    bool cell_is_empty(int row, int column) { return cell_text_empty(row, column); }
    bool cell_text_empty(int row, int column);
    bool cell_checked_get(int row, int column) const;
    bool cell_selected_get(int row, int column) const;
    bool cell_stored_value(int row, int column, Var& out);
    std::u16string& cell_export_text(int row, int column, std::u16string& out);
    void cell_reset(int row, int column, uint32_t flags);
    bool cell_enabled_set(int row, int column, bool on);
    bool row_bold_set(int row, bool on);
    // Cell setters (the editing half builds on them): false for a bad cell.
    bool cell_text_set(int row, int column, const char* text);
    bool cell_text_set_w(int row, int column, const char16_t* text);
    bool cell_checked_set(int row, int column, bool checked);
    // The stored text, or an editbox control's own; empty otherwise.
    std::string cell_text_ptr(int row, int column);
    // The first number in the cell's 8-bit text; 0 without one.
    double cell_number_get(int row, int column);
    // Every other cell of a row is enabled exactly while the row's master
    // check cell is unchecked.
    void master_checks_apply();
    // Two different cells of columns of the same kind, both text or number
    // and not read-only, trade texts; each keeps its own width.
    bool cells_swap(int row1, int column1, int row2, int column2);

    bool row_count_set(int count, uint32_t flags, uint32_t delete_flags, int notify_value);
    int rows_append(int n, uint32_t flags, uint32_t delete_flags);
    bool rows_ensure(int n, uint32_t flags);
    int row_insert(int index);
    bool row_move(int from, int to);
    int row_add();
    int row_add_values(std::initializer_list<const char16_t*> texts);
    bool row_cells_copy(int from_row, int to_row);
    bool rows_delete(int first, int last, uint32_t flags, int count_notify);
    bool row_delete_current(int count_notify);
    bool rows_delete_selected(int count_notify);
    bool rows_delete_all(uint32_t flags);
    bool row_hidden_set(int row, bool hidden);
    bool row_hidden_get(int row) const;
    int row_find_wide(const char16_t* text);
    Control* column1_editor() const;
    // Type-to-find: the next visible row after the current one (wrapping)
    // whose text in the column begins with the character, ignoring ASCII
    // case; it becomes selected (mode 1) or its cell current.
    bool row_find_by_initial(char16_t character, int column);
    // The next visible row after the current one (wrapping) whose column 2
    // holds the text, ignoring case: its cell is focused, or the row
    // selected when the cell cannot take the focus. -1 none.
    int row_find_text(const char16_t* text);
    uint32_t row_id_get(int row) const;
    bool row_id_set(int row, uint32_t id);
    int row_position_get(int row) const;
    const std::string* row_data_ptr(int row) const;
    bool row_data_set(int row, const std::string& data);
    TableRow* row_record(int row) const;
    TableRow* row_record_at(int position) const;
    int display_row_get(int position) const;
    // Visible rows in storage order, hidden rows after them, the pinned
    // row last of the visible ones; each row's position follows.
    void display_order_rebuild();

    // ===== Current cell and selection =====
    int current_row_get() const { return current_row; }
    bool current_cell_get(int& row, int& column) const;
    bool current_cell_position_get(int& position, int& column) const;
    bool current_cell_valid() const;
    bool cell_valid(int row, int column) const;
    int current_row_position() const;
    void current_row_clear();
    void current_cell_clear(uint32_t flags);
    // Makes a cell current: leaving the old cell and entering the new one
    // may each be refused by an owner. False when refused or bad.
    bool cell_focus(int row, int column, uint32_t flags);
    int single_selected_row_get() const;
    int single_selected_position() const;
    bool single_select_row(int row);
    bool single_select_at(int position);
    bool row_focus(int row);
    bool row_focus_at(int position);
    int has_selection() const;
    bool any_selected() const;
    bool has_current_or_selection() const;
    bool selection_is(bool all) const;
    bool row_selected_get(int row) const;
    // Selection mode 2: a hidden row is never selected; the owners hear of
    // each change.
    bool row_selected_set(int row, bool on);
    void single_select_enable();
    void multi_select_enable();
    void selected_rows_for_each(const std::function<void(int)>& function, uint32_t flags);
    bool cell_of_control(const Control* control, int& row, int& column) const;
    int first_focusable_column(int row) const;
    bool cell_focusable(int row, int column) const;
    bool cell_focusable_at(int position, int column) const;
    bool cell_focusable_shown(int position, int column) const;

    // ===== Row geometry =====
    void row_height_update();
    int rows_in_view_full() const;
    int rows_in_view() const;
    int page_rows() const;
    bool position_fully_visible(int position) const;
    bool position_visible(int position) const;

    // ===== Owner notifications =====
    void cell_changed_notify(int row, int column, Control* control);
    bool cell_change_refused(int row, int column, int entering);
    void cell_focus_notify(int row, int column, int entered);
    void row_selection_notify(int row, int column, int selected);

    // ===== Sorting =====
    // The rows show in an order that follows the primary sort column and,
    // with dual sorting, the secondary one; sorting rewrites display_order
    // and each row's position, never the records. The secondary direction
    // is relative: the secondary column sorts descending exactly when
    // secondary_ascending equals sort_ascending. Rows whose keys are equal
    // keep their storage order, whatever the directions; hidden rows come
    // last and the pinned row last of the visible ones.
    //
    // sort_apply flags.
    static constexpr uint32_t SORT_NO_NOTIFY = 0x1;          // the window is not told
    static constexpr uint32_t SORT_NO_ROWS = 0x20;           // the rows are not sorted
    static constexpr uint32_t SORT_NO_BUTTONS = 0x40;        // the feature buttons are not updated
    static constexpr uint32_t SORT_PROMOTE_SECONDARY = 0x80; // the secondary column becomes the primary
    static constexpr uint32_t SORT_KEEP_PRIMARY = 0x100;     // the primary column stays
    // Stands in for the secondary column while that is the primary one.
    // The table never sets it; column inserts do not move it.
    int32_t default_secondary_sort_column = -1;

    // A valid column without the password flag.
    bool column_sortable(int column) const;
    // False for a column that is not sortable; true and nothing more when
    // column and direction are the current ones; else the rows are sorted,
    // the window told. The secondary column stays.
    bool sort_by(int column, bool ascending);
    // Re-applies or clears the sort (SORT_* flags). Without dual sorting
    // the table becomes unsorted; with it, SORT_PROMOTE_SECONDARY makes the
    // secondary column the primary one and SORT_KEEP_PRIMARY keeps the
    // primary; either way the secondary is cleared. With no valid sort
    // column it only sets sort_column to -1.
    void sort_apply(uint32_t flags);
    // Rebuilds the display order from the sort state; false for a table
    // without rows. refresh_flags go to the refresh that follows.
    bool sort_rows_by_column(uint32_t refresh_flags);
    // The saved forms: 0 unsorted, column + 1 ascending, -(column + 1)
    // descending; the secondary is 0 while the table is unsorted.
    int32_t sort_state_get() const;
    int32_t secondary_sort_state_get() const;
    // The glyph the column's header shows: the framework's glyph settings
    // for ascending and descending on the primary column and, with dual
    // sorting, for the secondary column; 0 for every other header.
    int32_t header_sort_glyph(int column) const;
    // Repaints the headers after the sort state or its glyphs changed.
    void sort_glyphs_update();
    // A click on the header button of the column: ascending, descending,
    // then the data order (or, with dual sorting, the secondary column
    // promoted); another column becomes the ascending primary, with dual
    // sorting the old primary its secondary; a click on the secondary
    // column flips it. The window hears of the click. False, and nothing
    // done, without a window or columns or for a column that is not
    // sortable: such a press is the row buttons' to handle.
    bool header_click_sort(int column);
    // Slot 156: a changed sort glyph setting repaints the headers.
    void framework_setting_changed(uint32_t code, int value) override;

    // "1,2,3" with one width per column: applied (each at least 10 pixels)
    // only when it holds exactly one number per column.
    bool widths_load(const char* text);

    // ===== The grid on screen: frame, feature buttons, geometry, painting =====
    //
    // The frame's controls are the table's subcontrols, made on first use:
    // the two scrollbars, the corner menu button, one header button per
    // column (in column order) and the feature buttons below the grid.
    std::unique_ptr<ScrollbarControl> scrollbar_v, scrollbar_h;
    std::unique_ptr<ButtonControl> menu_button_control;
    std::vector<std::unique_ptr<ButtonControl>> header_buttons;
    std::vector<std::unique_ptr<TableFeatureButton>> feature_buttons;
    // The column being resized with the mouse (-1 none) and the pointer's
    // x at the last step.
    int32_t resize_column = -1, resize_x = 0;
    // Shown in the rows area while the table has no rows: 8-bit, or UTF-16
    // when empty_text_wide is set.
    std::string empty_text;
    std::u16string empty_text_w;
    uint8_t empty_text_wide = 0;
    // Written while painting, read by cell_colors_get.
    Size glyph_size;
    uint8_t paint_plain = 0, paint_row_highlight = 0, paint_cell_highlight = 0;

    // --- Feature buttons and the frame ---
    TableFeatureButton* feature_button_add(const char* text, int32_t command, const char* tip, const char* help_topic,
                                           uint32_t kind_flags, Icon* icon, const char* tip_extra);
    TableFeatureButton* add_button_add();
    TableFeatureButton* delete_button_add();
    void add_delete_buttons_add();
    TableFeatureButton* help_button_add(const char* topic);
    // "Import CSV": the CSV import (command 11297).
    TableFeatureButton* import_csv_button_add();
    // "Move Up" and "Move Down", enabled while there is a row to move.
    void move_buttons_add();
    TableFeatureButton* menu_feature_button_add();
    void feature_buttons_update();
    void feature_buttons_enable_all();
    ButtonControl* menu_button_create();
    ButtonControl* menu_button_add();
    void menu_button_remove();
    // Slot 59: the control divided into grid, scrollbars, corner and
    // feature strip.
    void inner_rect_update();
    void layout() override;
    void relayout(uint32_t flags) override;
    int min_height_get(int width) override;
    void window_attached() override;
    void shown_changed(bool shown) override;
    void enabled_changed(bool enabled) override;
    bool menu_command(int id) override;
    bool subcontrol_clicked(Control* subcontrol) override;
    // Slot 228: the corner or menu button was pressed; true when handled.
    virtual bool menu_button_pressed(Control* /*button*/) { return false; }
    // A sortable column's header was clicked.
    void header_clicked(int column);
    // The header button of a column, made and titled when missing.
    ButtonControl* header_button_get(int column);
    void header_height_update();

    // --- Geometry and hit tests ---
    int scrollbar_size_get();
    // The rows area: the inner rectangle below the header.
    Rect rows_area_get() const;
    int rows_top() const { return inner_rect().top + header_height; }
    // On-screen x of a column's left edge.
    int column_x(int column) const;
    // The shown column whose cells span x, or -1.
    int shown_column_at(int x) const;
    void subcontrols_layout();
    bool scrollbars_update();
    TableCell* cell_at_point(Point p, int& position, int& column);
    int header_column_at_point(Point p);
    int column_edge_at_point(Point p);
    int display_row_at_point(Point p);
    bool rows_area_contains(Point p);
    int column_at_x(Point p);
    TableCell* cell_and_column_at_point(Point p, TableColumn*& column_record);
    bool point_on_editor(Point p);

    // --- Widths ---
    void text_indent_wide_set() { text_indent = 0.15; }
    bool column_width_set(int column, int width);
    bool column_width_set_twin(int column, int width) { return column_width_set(column, 2 * width); }
    void column_widths_set_all(int width);
    void column_widths_set_inches(double inches);
    void column_widths_apply(const char* text);
    bool columns_fit(int mode, uint32_t flags);
    // Ending a resize with the mouse.
    void column_resize_end();

    // --- Scrolling ---
    bool top_row_set(int position, uint32_t flags);
    void top_row_reset() { top_row_set(top_row, 0); }
    void scroll_x_set(int x, uint32_t flags);
    bool row_show(int position, uint32_t flags);
    bool row_show_storage(int row, uint32_t flags);
    bool current_row_show(uint32_t flags);
    void column_show(int column, uint32_t flags);
    void cell_show(int row, int column, uint32_t flags);
    void scroll_to_top() { top_row_set(0, 0); }
    void scroll_to_origin();
    // Slot 248.
    virtual void refresh(uint32_t flags);
    void scrollbar_changed(Control* bar, int value) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    // The header band belongs to its buttons, apart from the resize grips.
    bool hit_test(int x, int y) override;
    void diagnostic_text_append(String& out) override;

    // --- Painting ---
    void paint(DeviceContext& dc) override;
    // Slot 244: a cell's text colour and surface, left alone unless a
    // rule applies.
    virtual void cell_colors_get(uint32_t& text_colour, const Surface*& surface, int row, int column,
                                 const TableCell& cell, int kind);
    // Slot 234: paints a cell of a column flagged 0x2000; true when done.
    virtual bool cell_paint_hook(DeviceContext&, const Rect&, int /*row*/, int /*column*/) { return false; }
    // Slot 235: paints a check cell; true when done.
    virtual bool check_cell_paint_hook(DeviceContext&, const Rect&, int /*row*/, int /*column*/) { return false; }

    // ===== end of the grid on screen =====

    // ===== Keyboard, mouse, current cell and selection =====
    //
    // The column of the last click (-1: none); the column "Search column"
    // last searched (-1); what the secondary click does (1 the cell becomes
    // current, 2 the row is selected, 3 both, deselecting the others when
    // the row was not selected); the command a double click sends (0 none).
    int32_t clicked_column = -1;
    int32_t search_column = -1;
    int32_t click_mode = 1;
    int32_t double_click_command = 0;
    // current_cell_set flags.
    static constexpr uint32_t CURRENT_NO_EDIT = 0x1;  // no editor opens
    static constexpr uint32_t CURRENT_ROW_ONLY = 0x2; // only the row is scrolled into view
    static constexpr uint32_t CURRENT_CLAMP = 0x4;    // a bad column is clamped into range
    // row_selected_set flags.
    static constexpr uint32_t SELECT_POSITION = 0x200; // the row is a display position
    static constexpr uint32_t SELECT_NO_REPAINT = 0x1;
    static constexpr uint32_t SELECT_QUIET = 0x20; // no feature-button update, no notification

    // Makes a cell current after the owners agreed; an editable cell opens
    // its editor unless CURRENT_NO_EDIT. A call made while another runs
    // (from an owner's notification) answers false.
    bool current_cell_set(int row, int column, uint32_t flags);
    bool current_cell_set_at(int position, int column);
    // The row centred in view, the column scrolled in, then current.
    bool cell_show_and_focus(int row, int column);
    bool row_selected_set(int row, bool selected, uint32_t flags);
    void row_selected_toggle(int row);
    // Display positions, clamped and ordered.
    void rows_select_range(int from, int to, bool selected);
    // Selection mode 2; with toggle, asking for the state every shown row
    // has already asks for the opposite. The owners hear once.
    bool rows_select_all(bool selected, bool toggle);
    bool row_is_selected(int row, int column) const;
    // Selection mode 0: the cell's own selected flag; a column without the
    // multi-select flag keeps one selected cell. Guarded like
    // current_cell_set.
    bool cell_selected_set(int row, int column, bool selected, uint32_t flags);
    void cell_selection_toggle(int row, int column);
    // Mode 1: the cell becomes current; mode 2: the row is toggled; mode 0:
    // the cell is toggled in a column that allows selection.
    bool select_at(int row, int column);
    // Slot 249: the cell the next Alt+click swaps with.
    virtual void cell_mark(int row, int column);
    // Slot 250: the two cells trade texts, then no cell is marked.
    virtual bool marked_cell_swap(int row1, int column1, int row2, int column2);
    void marked_cell_clear();
    void hot_cell_set(int row, int column);
    void hot_cell_clear();
    // Every shown row's cell of the column deselected, one repaint.
    void column_cells_deselect(int column);
    // The first row whose first column equals the text, ignoring case,
    // selected or made current; -1 when none.
    int row_find_and_select(const char16_t* text);
    bool select_or_current(int row, int column);
    // The range from the nearest selected row above the position (else
    // below, else the current row) to it is selected.
    bool rows_select_to(int position);

    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool right_click_own(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool cursor_apply(Point p) override;
    void focus_changed(bool gained) override;
    // Slot 149: a cell's own control took the focus: its cell becomes the
    // current one.
    void subcontrol_focus_changed(Control* subcontrol, bool gained) override;
    // A press held on a row of a multi-row table selects as it drags.
    bool drag_begin(int x, int y, intptr_t argument) override;
    void drag_selection_end();
    // The pointer's last place while a drag selection or a column resize
    // runs: the ticks scroll towards it.
    Point drag_point;
    // Slot 73: a drag selection held above or below the rows scrolls them
    // (every 110 ms at most); a column resize held past the sides scrolls
    // sideways.
    void timer_tick() override;

    // ===== Cursor movement, moving and duplicating rows =====
    //
    // Directions 1 up, 3 down, 4 left, 2 right; steps 0 one, 1 a page, 2 to
    // the end.
    static constexpr uint32_t MOVE_ROWS = 0x1;       // the rows move, not the focus
    static constexpr uint32_t MOVE_EXTEND = 0x2;     // the row selection grows or shrinks
    static constexpr uint32_t MOVE_CARET_END = 0x4;  // the editor's caret at the end of its text
    // The display position reached, or the last one that qualified before
    // the end; -1 none. Hidden rows do not count; with focus_only neither
    // do rows whose cell in the current column cannot take the focus.
    int position_step(int position, int direction, int step, bool focus_only);
    bool cursor_move(int direction, int step, uint32_t flags);
    bool row_move_up() { return cursor_move(1, 0, MOVE_ROWS); }
    bool row_move_down() { return cursor_move(3, 0, MOVE_ROWS); }
    // The current row copied where duplicate_placement says; -1 when
    // nothing was done.
    int row_duplicate_command();
    int row_duplicate(int row, int destination);

    // Slot 241: after a bulk change of rows.
    virtual void rows_changed();

    // ===== Column tools: whole-column changes from the header's menu =====
    //
    // Commands of the tools.
    static constexpr int32_t COLUMN_SEARCH = 11391;
    static constexpr int32_t COLUMN_SEARCH_CONTINUE = 11392;
    static constexpr int32_t COLUMN_TRIM = 11453;
    static constexpr int32_t COLUMN_FILL = 11217;
    static constexpr int32_t COLUMN_RESET = 11525;
    static constexpr int32_t COLUMN_CHECK_ALL = 11174;
    static constexpr int32_t COLUMN_UNCHECK_ALL = 11175;
    static constexpr int32_t COLUMN_TOGGLE_ALL = 11370;
    static constexpr int32_t COLUMN_PASTE_ROWS = 11471;
    // cell_text_trim flags.
    static constexpr uint32_t TRIM_LEADING = 0x1;        // spaces, tabs, CR and LF at the start
    static constexpr uint32_t TRIM_TRAILING = 0x2;       // and at the end
    static constexpr uint32_t TRIM_LINE_LEADING = 0x4;   // spaces and tabs at the start of each line
    static constexpr uint32_t TRIM_LINE_TRAILING = 0x8;  // and at the end of each line
    static constexpr uint32_t TRIM_REDUCE_SPACES = 0x10; // each run of spaces becomes one
    // The display position the next column search step starts at; -1
    // until the first search.
    int32_t search_position = -1;
    // Where in the stopped-at cell the next step looks when no editor is
    // open there to say (its caret); -1 none.
    int32_t search_caret = -1;
    // Slot 223: before a tool changes the column's cells; true cancels the
    // tool. The table's own ends the cell edit, committing it.
    virtual bool column_tool_begin(int32_t command, int column, const char* title);
    // Slot 224: after the change, with the number of cells changed. The
    // table's own opens the editor on the current cell again.
    virtual void column_tool_end(int32_t command, int column, int changed);
    // The tools by their command on the column; false for another command.
    bool column_tool_run(int32_t command, int column);
    // 1 stopped on a match, -1 cannot run, -2 the window was cancelled;
    // otherwise the number of changes made.
    int32_t column_search(int column, bool continuing);
    // "Set Entire Column" and "Trim Whitespace": the dialog, then the change.
    void column_fill_dialog(int column);
    void column_trim_dialog(int column);
    // What the fill dialog chose, applied: mode 0 text (UTF-16 when the
    // column is), 1 numbers counting up from start, 2 GUIDs; scope 0 all
    // cells, 1 blank ones, 2 the others. The cells changed; -1 cancelled.
    int column_fill(int column, int mode, const String& text, int64_t start, int scope);
    // The cells changed; characters (optional) receives the characters
    // removed.
    int column_trim(int column, int64_t* characters, uint32_t flags);
    // The characters removed from the cell's stored text; -1 no such cell.
    // Neither repaints nor notifies.
    int64_t cell_text_trim(int row, int column, uint32_t flags);
    void column_reset(int column);
    // Mode 0 unchecks, 1 inverts, 2 checks every visible row.
    bool column_checks_set(int column, int mode);
    // The clipboard's text as new rows, one part each in the column.
    bool rows_paste_new(int column);
    // The same from a text: split at line breaks and zero bytes, empty
    // parts dropped, each part trimmed.
    bool rows_paste_new_text(int column, const std::string& text);
    // Sums over the visible rows in storage order, the pinned row left out.
    int32_t column_sum_int(int column);
    double column_sum_number(int column);
    double column_sum_size(int column);
    // The columns the tools are offered for: names and indexes.
    void columns_to_chooser(std::vector<std::u16string>& names, std::vector<int>& indexes);
    // The header button's help topic (0 for a bad column); its tip; its text.
    const char* column_help_topic_get(int column);
    bool column_tip_set(int column, const char* text);
    bool column_title_set(int column, const char* text);
    bool column_never_shown_set(int column, bool on);
    bool column_is_read_only(int column) const;
    bool column_is_password(int column) const;

    // ===== Editing in place and the value setters =====
    //
    // One cell at a time is edited in an editor laid over it: a clone of
    // the column's editor template (a drop-down by default), or the glyph
    // list for a glyph column. The table owns both; cell_editor and
    // cell_editor_list name them while they are open.
    static constexpr uint32_t EDIT_NEVER_IN_PLACE = 0x10000000; // table flag: no editor opens over a cell
    static constexpr uint32_t EDIT_KEYS_END = 0x40000000;       // table flag: Enter and Esc in the editor end it
    // While above 0 no editor opens.
    int32_t edit_suspend = 0;
    // A multi-line column's editor: 0 a framed field three lines high, 1 a
    // borderless field without word wrap or scrollbars over the cell.
    int32_t multiline_edit_mode = 0;
    Control* cell_editor_list = nullptr;

    // Opens the editor over the cell, which becomes current; true at once
    // when it is open there already.
    bool cell_edit_start(int row, int column);
    // Closes the editor and the glyph list, committing unless cancel; false
    // when nothing was open.
    bool cell_edit_end(bool cancel);
    // The window lost the focus: the edit ends with its text kept.
    void cell_edit_end() override { cell_edit_end(false); }
    // The editor's value into the current cell; the window hears of a
    // changed text (never of a number cell's).
    void cell_edit_commit();
    // The editor or glyph list laid over the current cell.
    void editor_place();
    // Slot 243: an editor is about to show over the cell.
    virtual void cell_editor_opening(Control* /*editor*/, int /*row*/, int /*column*/) {}
    // Enter and Esc from the editor with EDIT_KEYS_END.
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override;

    // UTF-16 text converted into the cell's own form (8-bit with "?" for
    // what the table's code page cannot hold).
    bool cell_text_set_wide(int row, int column, const char16_t* text);
    bool cell_text_copy(int from_row, int from_column, int to_row, int to_column);
    // Toggles a check cell, marks the table changed and tells the owners.
    bool cell_check_toggle(int row, int column);
    bool row_icon_set(int row, uint32_t icon);
    bool row_glyph_set(int row, uint32_t glyph);
    // The text of the column editor's entry valued value (a cell's own
    // combobox selects that entry).
    bool cell_choice_set(int row, int column, int32_t value);
    // A cell set from a value by its column's kind; the _w form keeps the
    // text in UTF-16.
    bool cell_var_set(int row, int column, const Var& v);
    bool cell_var_set_w(int row, int column, const Var& v);
    bool cell_is_wide(int row, int column) const;
    // The cell keeps UTF-16 text from now on; its text is converted.
    bool cell_wide_mark(int row, int column);
    bool column_has_wide(int column) const;
    bool row_text_color_set(int row, uint32_t color);
    // The row's master check cell is checked.
    bool row_locked(int row) const;
    // Every row and every column gone.
    void reset_all();
    // Row 0x7FFFFFFF appends a row. Each text goes to its column; each
    // entry then reads as the cell does ("1" or "0" for a check cell).
    bool row_texts_set(int row, std::vector<std::string>& texts);
    bool rows_texts_set(std::vector<std::vector<std::string>>& lists);

    // ===== Search, jump to row, bookmark and statistics =====
    //
    // search_options bits.
    static constexpr int32_t SEARCH_SELECTS_ROW = 0x1;  // a hit selects its row (mode 1)
    static constexpr int32_t SEARCH_TEXT_ONLY = 0x2;    // only text columns, read-only ones too
    static constexpr int32_t SEARCH_BACKWARDS = 0x4;    // flags 0x4 reverses it again
    // Asks for a text when ask or when no table has searched yet, then
    // walks the cells from the current one (the start cell last) for the
    // text, ignoring case. False when the user ended it with OK after no
    // hit; true on a hit or a cancelled question.
    bool search(bool ask, uint32_t flags);
    // The number window "Jump To Row", then jump_to_row; nothing without rows.
    void jump_to_row_command();
    // 1-based display row; false outside 1 .. row count.
    bool jump_to_row(int n);
    void bookmark_set();
    void bookmark_return();
    // Slot 242: the statistics text appended to out (UTF-16) and out.
    virtual String& statistics_text(String& out);
    // The earliest and latest dates of the column's visible rows; false
    // when no cell holds a date.
    bool column_date_range(int column, DateTime& earliest, DateTime& latest);
    // The cell's 8-bit text read as a date and time, day first where the
    // locale writes it so; false (and an invalid date) when it reads none.
    bool cell_datetime_get(DateTime& out, int row, int column);

    // ===== Clipboard =====
    // The cell at (context_row, context_column) as 8-bit or UTF-16 text by
    // its own form; false for a bad cell.
    bool cell_copy();
    // The column's text (column_text_get) as UTF-16 text, when not empty.
    bool column_copy(int column);
    // Every display position's UTF-16 cell text and CR LF; false for a bad
    // column. A password column gives nothing.
    bool column_text_get(int column, std::u16string& out);
    // ===== Drag and drop =====
    //
    // Table flags of dropped files.
    static constexpr uint32_t DROP_FOLDERS_EXPANDED = 0x2;   // a dropped folder gives its files
    static constexpr uint32_t DROP_NAMES_ONLY = 0x2000000;  // names without their folder
    // The drag's image: a resource number (0 none), loaded on first use.
    int32_t drag_image_id = 0;
    HBITMAP drag_image = 0;
    // The rows a row drag carries, for the deletion after a move.
    std::vector<const TableRow*> dragged_rows;

    // The second button's press arms a row drag.
    bool second_press(int x, int y, uint32_t modifiers);
    // The row drag of a press that armed it; false when none started.
    bool row_drag_begin(int x, int y);
    // Slot 76: text on an editable text cell (through its editor), or
    // files as the base takes them.
    bool drop_accepts(PfDataObject* data) override;
    // Slots 84 and 85: the names as new rows in file_drop_column.
    bool files_dropped(const DropDescription& drop, const Vector<String>& names) override;
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& names) override;
    // The list of names (8-bit or UTF-16 Strings) as new rows.
    bool file_names_add(Vector<String> names, bool wide);
    // Slot 78: after a drop, with the effect the target chose.
    virtual void drag_end(uint32_t effect);
    // Slot 230: the selected rows as the part of the format; false when
    // nothing was appended.
    virtual bool drag_data_get(int32_t format, String& part);
    // Slot 231: one cell's text (UTF-16 with copy_text_wide); the table's
    // own has none for the whole row (column -1).
    virtual bool drag_text_get(int row, int column, String& text);
    // Slot 232 and the hook before it (slot 233: true, the image is made).
    virtual void drag_image_get(OleDataObject& data);
    virtual bool drag_image_hook(OleDataObject& /*data*/) { return false; }
    // Slots 236 and 237: one dropped name into row next_row; true stops
    // the list.
    virtual bool file_name_drop(int& next_row, const String& name);
    virtual bool file_name_drop_w(int& next_row, const String& name);
    // Slots 246 and 247: true when a derived table took the whole list.
    virtual bool file_list_take(Vector<String>& /*names*/) { return false; }
    virtual bool file_list_take_w(Vector<String>& /*names*/) { return false; }

    // ===== CSV and HTML export, CSV import, the value text =====
    //
    // csv_import flags.
    static constexpr uint32_t IMPORT_QUIET = 0x1;        // no character-set question, no error boxes
    static constexpr uint32_t IMPORT_DELETE_ROWS = 0x2;  // the rows go first
    static constexpr uint32_t IMPORT_BY_TITLE = 0x4;     // file columns matched to the table's by title
    static constexpr uint32_t IMPORT_NO_PROGRESS = 0x10;
    static constexpr uint32_t IMPORT_NO_PUMP = 0x80;     // no repaint and no pumping before reading
    static constexpr uint32_t IMPORT_ESCAPES = 0x100;    // backslash escapes in fields
    static constexpr uint32_t IMPORT_KEEP_CELL = 0x200;  // the current cell stays where it is
    // Export options handed to the dialog hooks.
    static constexpr uint32_t EXPORT_NO_TITLES = 0x8;
    static constexpr uint32_t EXPORT_OFFER_TITLES = 0x20;
    static constexpr uint32_t EXPORT_TITLES_UNCHECKED = 0x40;
    // Table flag: the export offers no encoding and leaves value_encoding.
    static constexpr uint32_t EXPORT_FIXED_ENCODING = 0x80000000u;
    // Column flag: kept out of exports.
    static constexpr uint32_t COLUMN_NOT_EXPORTED = 0x800;
    // The page the export's encoding help button opens.
    static const char* const export_encoding_help_url;

    // Command 11347: the save dialog, then csv_export.
    void csv_export_command();
    bool csv_export_to(const char* path);
    // The dialog, then the file; true when a file was written.
    bool csv_export(const std::u16string& path);
    // The file itself for the columns chosen (rows: all visible ones, or
    // the selected ones). False with the error's text in error when it
    // could not be written (nothing is left behind then).
    bool csv_export_write(const std::u16string& path, const std::vector<int>& export_columns, bool selected_only,
                          int encoding, uint32_t options, std::string& error);
    // Slots 238 and 239: the dialog before it shows and after it closed.
    virtual void csv_export_dialog_add(TableExportRequest& /*request*/, uint32_t& /*options*/) {}
    virtual void csv_export_dialog_read(TableExportRequest& /*request*/, uint32_t& /*options*/) {}
    // Slot 229: true takes the writing over.
    virtual bool csv_export_hook(Writer& /*w*/, uint32_t /*field_flags*/, int /*encoding*/) { return false; }

    // Command 11297: the open dialog, then csv_import_file.
    void csv_import_command();
    bool csv_import_file(const char* path, uint32_t flags);
    bool csv_import_path(const std::u16string& path, uint32_t flags);
    // The import proper from the reader's position; true when records were
    // read (also after a cancelled progress).
    bool csv_import(Reader& r, int64_t size, uint32_t flags, int code_page, int count_notify);
    // Slot 240: true when a derived table mapped the file's columns itself
    // (mapping: per file column a table column, -1 none).
    virtual bool csv_import_map_hook(const std::vector<std::u16string>& /*titles*/, std::vector<int>& /*mapping*/)
    {
        return false;
    }

    // Command 11324: the save dialog, then html_export_file.
    bool html_export_command();
    bool html_export_file(const std::u16string& path);
    // The HTML table; false when the writer failed.
    bool html_write(Writer& w);

    // Copy row (11571) and Paste row (11572).
    bool rows_copy();
    // The text rows_copy puts on the clipboard; empty when no row is chosen.
    std::u16string rows_copy_text();
    bool rows_paste();
    bool rows_paste_text(const std::u16string& text);

    // The value text (value mode 1).
    bool value_text_write(Writer& w);
    void value_text_read(Reader& r);
    // Every cell of every row under "<name><row>", the count under
    // count_key. Column KEYED_ID stands for the row's id.
    static constexpr int KEYED_ID = 0x7FFFFFFF;
    static constexpr uint32_t KEYED_SKIP_EMPTY = 0x1;
    static constexpr uint32_t KEYED_APPEND = 0x2;
    static constexpr uint32_t KEYED_COUNT_FORCED = 0x4;
    struct KeyedPair {
        int column;
        const char* name;
    };
    bool keyed_exchange(Serializer& s, uint32_t flags, const char* count_key, std::initializer_list<KeyedPair> pairs);

    // ===== The context menu and its commands =====
    //
    // Where the "Table tools" entries go: 2 always into the menu itself, 1
    // into it when nothing came before the table's turn and the click was
    // not on a header, 0 into a "Table tools" submenu (tools_menu_mode).
    // The menu adds the table's entries (row, column and tool entries by
    // the table's and columns' flags) and the owners' at their places.
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    // Slots 162 to 165: the owners' entries at a place (TABLE_MENU_HOOK_*);
    // the owning controls hear first, then the window.
    virtual void context_menu_hook(Menu& menu, int place);
    // Slot 226: a column header's entries.
    virtual void column_menu_build(Menu& menu, int column);
    // Slot 227: after the column entries; nothing here.
    virtual void column_menu_extend(Menu& /*menu*/, int /*column*/) {}
    // Slot 218: the "Alignment" and "Sort method" submenus.
    virtual void column_options_build(Menu& menu, int column);
    // Slot 225: after the column options; nothing here.
    virtual void column_options_extend(Menu& /*menu*/, int /*column*/) {}
    // Slot 219: "Hide columns", "Alternating rows", "Row dividers", "Tab
    // through cells", "Dual column sorting".
    virtual void table_options_build(Menu& menu);
    // Slot 220: bookmark, jump, widths, statistics, delete all, CSV and
    // HTML.
    virtual void table_tools_build(Menu& menu);
    // Slot 12, from the menu key or the corner button: at the centre of
    // the current column's header in selection mode 0, else at the table.
    void context_menu_show_at_control() override;
    // Slot 38: the current column's header topic, else the table's own.
    const char* help_topic_get() override;
    // Slot 39: the hot look goes to every header button too.
    void highlight_set(bool on, uint32_t flags) override;
    // Slot 251: the modal "Table Statistics" window while the table shows.
    virtual void statistics_show();

private:
    // The delete entry's case: something to delete.
    bool menu_delete_offered() const;
    // The column of the header button that opened the menu, -1 none.
    int header_button_column(const Control* button) const;

private:
    // A row record moved in storage with no one asked or told.
    void row_storage_move(int from, int to);
    // The editors closed and kept until the next edit, since closing may
    // run inside their own key or focus handling.
    void editors_retire();
    bool edit_set_var(int row, int column, const Var& v, bool wide);
    std::unique_ptr<Control> editor_owned, editor_list_owned;
    std::unique_ptr<Control> editor_retired, editor_list_retired;
    bool edit_ending = false;
    // The scrollbars' update is laying the table out again.
    bool scrollbars_relayout_ = false;

public:

private:
    // The owners from the nearest owning control outward, then the window.
    std::vector<TableOwner*> owning_controls() const;
    TableOwner* owner_window() const;
    // Every kept row index after rows first..last were deleted.
    void row_indexes_after_delete(int first, int last);
    // Every kept row index after one row moved from -> to in storage.
    void row_indexes_after_move(int from, int to);
    // Every kept column index after a column was inserted at index.
    void column_indexes_after_insert(int index);
    TableColumn* column_attach(int index, const char* title, uint32_t flags, uint32_t flags2, double width_factor);
    void cell_changed(int row, int column);
    int table_code_page();

};

// The search text every table shares (Search Table), empty at start.
std::u16string& table_search_text();

// The factory's hooks for type 9.
Control* table_create();
Control* table_copy(const Control& source);

} // namespace kx
