// The file picker window: a folder tree beside the table of the chosen
// folder's files, the path field, the status line, Accept and Cancel; and
// file_pick / file_pick_w, which run it.

#include "dialogs/kx_file_picker.h"

#include "controls/windows/kx_message_window.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "dialogs/kx_input_window.h"
#include "draw/kx_device_context.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/fs/pf_folder_files.h"
#include "platform/fs/pf_subfolders.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/errors/kx_errors.h"
#include "system/input/kx_input.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

namespace {

constexpr double k_button_zoom = 1.175;
// Caption, system menu, maximize and minimize boxes, sizing frame, modal
// over the owner's chain.
constexpr uint32_t k_style = 63;

// Reads the caller's text as UTF-16. A wide String counts its length in bytes, hence the halving:
// 10 bytes are 5 units. 8-bit text goes through the file name decoder.
std::u16string wide_of(const String& s, bool wide)
{
    if (!s.data || s.length == 0)
        return {};
    if (wide)
        return std::u16string(s.data_w(), size_t(s.length / 2));
    return file_pick_name_decode(std::string(s.data, size_t(s.length)), nullptr);
}

// The way back from wide_of: UTF-16 as it is for a wide caller, UTF-8 for an 8-bit one.
void store(String& out, const std::u16string& text, bool wide)
{
    if (wide) {
        out.set_w(text.data(), int(text.size()));
    } else {
        const std::string u = pf_utf8_string(text);
        out.set(u.data(), int(u.size()));
    }
}

std::u16string editbox_text(Editbox& e)
{
    const String t = e.text_get_wide();
    return std::u16string(t.data_w() ? t.data_w() : u"", size_t(t.length / 2));
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and a name without a slash gives an empty string,
// which callers take as no folder.
std::u16string folder_of(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return {};
    return slash == 0 ? u"/" : path.substr(0, slash);
}

} // namespace

// --- FileTableControl ---

FileTableControl::FileTableControl() = default;

// The column order is fixed: rows_fill writes cells 0 to 3 in this order, and widths_fit and
// date_title_set take column 3 for the date. Columns are added only to an empty table, so a second
// call changes just the selection mode.
void FileTableControl::columns_setup(bool several, bool utc)
{
    if (columns.empty()) {
        column_add("Filename", TABLE_COLUMN_READ_ONLY, 0, 2.75);
        column_add("Type", TABLE_COLUMN_READ_ONLY, 0, 2.75);
        TableColumn* size = column_add("Size", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_RIGHT, 0, 1.4);
        // Compared as text, "1000" would sort before "9".
        if (size)
            size->sort_method = TABLE_SORT_NUMERIC;
        column_add(file_pick_date_title(utc), TABLE_COLUMN_READ_ONLY, 0, 2.5);
    }
    table_flags |= TABLE_PLAIN_SORT_HEADER;
    if (several)
        multi_select_enable();
    else
        single_select_enable();
    if (sort_column < 0)
        sort_column = 0;
}

// Fits the four columns into the table without cutting headers or dates. For example, widths 300,
// 100, 80, 160 (sum 640) with needs 100, 60, 60, 160 (sum 380) and 510 available: the spare is
// 260, keep is (510 - 380) / 260 = 0.5, and the widths become 200, 80, 70, 160, which is 510.
void FileTableControl::widths_fit()
{
    column_widths_default(0x2);
    const Rect in = inner_rect();
    const int available = (in.right - in.left + 1) - cell_padding_get() * column_count();
    // The default widths set above stay when there is no room, a column is lacking, or there is no
    // parent to measure the font on.
    if (columns.size() < 4 || available < 1 || !parent_get())
        return;
    // What each column cannot do without: its header, and for the dates
    // a whole date (all of one form, so one with wide digits stands for
    // them).
    std::vector<int> need(columns.size()), spare(columns.size());
    DeviceContext& dc = measure_dc_get(parent_get());
    dc.font_push(font_get(), true);
    const int date = dc.text_width_a("8888/88/88 88:88:88", 19) + 2 * text_indent_px();
    dc.font_pop();
    int total = 0, need_total = 0, spare_total = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        need[i] = std::min(columns[i].width, column_content_width(int(i), 0));
        // The need of the date column is at least its own width, so its spare is 0 and it never
        // shrinks; the other three give up all the room.
        if (i == 3)
            need[i] = std::max(columns[i].width, date);
        spare[i] = std::max(0, columns[i].width - need[i]);
        total += columns[i].width;
        need_total += need[i];
        spare_total += spare[i];
    }
    if (total > available && available > need_total && spare_total > 0) {
        // Too wide for the table: each column gives up a share of what it
        // has beyond its need.
        const double keep = double(available - need_total) / double(spare_total);
        // Rounding down keeps the sum within the available width.
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].width = need[i] + int(std::floor(spare[i] * keep));
    } else {
        // Either everything fits or even the needs do not. Nothing shrinks here, and only the date
        // column can grow, since the need of the others never exceeds their width.
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].width = std::max(columns[i].width, need[i]);
    }
    relayout(0);
}

void FileTableControl::date_title_set(bool utc)
{
    if (columns.size() >= 4) {
        columns[3].title = file_pick_date_title(utc);
        columns[3].title_is_wide = false;
        refresh(0);
    }
}

// Replaces all rows and answers the summed file sizes. Each row's id is its index in the list,
// which is how status_refresh and selected_names get from a sorted row back to its entry; the list
// must therefore not change while its rows are shown.
uint64_t FileTableControl::rows_fill(const std::vector<FilePickEntry>& list, bool utc)
{
    rows_delete_all(0);
    uint64_t total = 0;
    if (list.empty())
        return 0;
    const int first = rows_append(int(list.size()), 0, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        // The table was just emptied, so if rows_append gives no first row, counting from 0 is
        // used instead.
        const int row = first < 0 ? int(i) : first + int(i);
        const FilePickEntry& e = list[i];
        cell_text_set_w(row, 0, e.name.c_str());
        cell_text_set_w(row, 1, file_pick_type_text(e.name).c_str());
        cell_text_set_w(row, 2, file_pick_size_text(e.size).c_str());
        cell_text_set_w(row, 3, file_pick_date_text(e.modified, utc).c_str());
        row_id_set(row, uint32_t(i));
        total += e.size;
    }
    // Sorting comes last, when cells and ids are complete; from here on a row's position no longer
    // equals its index in the list.
    sort_rows_by_column(0);
    return total;
}

// --- FilePickerWindow ---

FilePickerWindow::FilePickerWindow()
{
    size_fraction_set(0.8);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    accept_button.text_set("Accept");
    accept_button.command = FILE_PICK_COMMAND_ACCEPT;
    accept_button.default_set();
    accept_button.text_zoom_set(k_button_zoom);
    cancel_button.cancel_setup();
    cancel_button.command = FILE_PICK_COMMAND_CANCEL;
    cancel_button.text_zoom_set(k_button_zoom);
    path_label.text_set("Current filepath:");
    splitter.vertical_set(true);
    splitter.position = 0.4;
}

// The window is destroyed in this destructor because the overrides and member controls still exist
// here; by the time the base's destructor runs, they are gone.
FilePickerWindow::~FilePickerWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// Must be called before setup or setup_w: on_create reads the extras to decide on the file type
// row, the starting folder and the name. With extras, the starting path is a folder as a whole and
// the name comes from extras.name.
void FilePickerWindow::extras_set(const FilePickExtras& e)
{
    extras = e;
    extended = true;
}

// The 8-bit form, which always lets several files be chosen. A null title stays null, so that
// setup_w picks its own caption.
void FilePickerWindow::setup(WindowBase* owner, String* out, const char* title_text)
{
    String t;
    std::u16string wide;
    if (title_text)
        wide = file_pick_name_decode(title_text, nullptr);
    flags = FILE_PICK_SEVERAL;
    output = out;
    setup_w(owner, out, title_text ? wide.c_str() : nullptr, FILE_PICK_SEVERAL | 0x80000000u, nullptr);
}

// Creates the window and makes it ready for run_picker. The flags, output and start_path are set
// before style_set, because creating the native window leads to on_create, which reads them. If
// creation fails, hwnd stays 0 and run_picker answers false.
void FilePickerWindow::setup_w(WindowBase* owner, String* out, const char16_t* title_text, uint32_t caller_flags,
                               Icon* icon)
{
    const WindowRef self(this);
    // The 8-bit form passes its flags with the top bit set.
    flags = (caller_flags & 0x80000000u) ? (caller_flags & 0x7FFFFFFFu) : (caller_flags | FILE_PICK_WIDE);
    output = out;
    result = 0;
    // The same String gives the starting path now and takes the answer in accept.
    start_path = output ? wide_of(*output, (flags & FILE_PICK_WIDE) != 0) : std::u16string();
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    if (!hwnd)
        parent_set(top && top->hwnd ? top : nullptr);
    if (icon && (flags & FILE_PICK_WIDE))
        icon_set(icon);
    const std::u16string caption =
        title_text ? std::u16string(title_text) : (flags & FILE_PICK_SEVERAL) ? u"Choose Files" : u"Choose File";
    if (!hwnd) {
        if (!style_set(k_style) || !self.alive() || !hwnd)
            return;
    }
    prompt_window_main_unmark(*this);
    // The drawn caption shows the title; the native window's text is what
    // the desktop and its tools know the window by.
    title_set_w(caption.c_str());
    caption_text_set_w(caption.c_str());
    if (!self.alive())
        return;
    layout();
    // Widths from the window's font once it has one, unless stored ones
    // were read.
    if (!(table.table_flags & TABLE_WIDTHS_RESTORED)) {
        table.column_widths_default(0);
        // All four columns in view at once: shares of the table's width
        // when their natural widths are wider.
        Rect r;
        table.rect_get(r);
        const int avail = r.right - r.left - 3 * pf_get_system_metrics(PF_SM_CXVSCROLL);
        int64_t sum = 0;
        for (const TableColumn& c : table.columns)
            sum += c.width;
        // Each width is scaled by avail / sum: with 800 wanted and 400 there, a column of 200
        // becomes 100. No column goes below 20, so the sum can still end above avail. The product
        // is taken in 64 bits so that it cannot overflow.
        if (avail > 0 && sum > avail)
            for (TableColumn& c : table.columns)
                c.width = std::max(20, int(int64_t(c.width) * avail / sum));
        table.refresh(0);
    }
    tree.selection_scroll_into_view();
    // Bringing the window to the front can run other code, so the window is checked again before
    // the focus is set.
    restore_to_front();
    if (!self.alive() || !hwnd)
        return;
    // Saving, the keys go to the name field, as in Windows' Save dialog: a
    // name typed there is the file, the caret after the folder.
    Control* first = extended && extras.save ? static_cast<Control*>(&path_field) : &tree;
    control_focus(first, true);
    if (self.alive()) {
        if (first == &path_field && path_field.select_all(true))
            path_field.selection_collapse(true);
        initial_focus_control = first;
        enable_states_update();
    }
}

// True only when the loop ended with 1, the result accept stores; by then the output is already
// written. Any other ending leaves the output as the caller gave it.
bool FilePickerWindow::run_picker()
{
    const WindowRef self(this);
    if (!hwnd)
        return false;
    return prompt_window_loop(*this) == 1 && self.alive();
}

// The order matters: the controls get their parent and the table its columns, then the stored
// state is applied to them, and last the starting folder is selected, which needs the tree's
// roots.
void FilePickerWindow::on_create()
{
    WindowBase::on_create();
    result = 0;
    const bool several = (flags & FILE_PICK_SEVERAL) != 0;
    help_set(nullptr, "file picker");
    path_label.parent_set(this);
    path_field.multiline_set(false);
    path_field.parent_set(this);
    path_field.settings_key_set("CurrentFilepath");
    path_field.title_set("Current Filepath");
    path_field.tip_text_set(several ? "This is the current directory that is selected."
                                    : "The file listed here is used when the 'Accept' button is clicked.");
    accept_button.parent_set(this);
    accept_button.settings_key_set("AcceptButton");
    accept_button.tip_text_set(several ? "Accept the chosen files." : "Accept the chosen file.");
    cancel_button.parent_set(this);
    cancel_button.settings_key_set("CancelButton");
    cancel_button.tip_text_set(several ? "Close this window.  No files will be chosen."
                                       : "Close this window.  No file will be chosen.");
    tree.parent_set(this);
    tree.settings_key_set("Tree");
    tree.roots_add();
    splitter.parent_set(this);
    splitter.settings_key_set("Splitter");
    table.parent_set(this);
    table.settings_key_set("FileTable");
    // FILE_PICK_NO_UTC_CHOICE means the dates are in universal time whatever show_utc says; the
    // same test is made wherever the rows or the date title are set.
    table.columns_setup(several, show_utc || (flags & FILE_PICK_NO_UTC_CHOICE));
    status.parent_set(this);
    status.settings_key_set("Status");
    if (extended && !extras.filters.empty()) {
        type_label.parent_set(this);
        type_label.text_set("Files of type:");
        type_dropdown.parent_set(this);
        type_dropdown.list_mode_set();
        type_dropdown.wide_set(true);
        for (size_t i = 0; i < extras.filters.size(); ++i)
            type_dropdown.entry_add_wide(extras.filters[i].first.c_str(), int32_t(i), nullptr, 0);
        // filter_index counts from 1. An index of 2 gives entry 1, while 0 or one beyond the list
        // gives the first entry; accept adds the 1 again.
        const uint32_t index = extras.filter_index >= 1 && extras.filter_index <= extras.filters.size()
                                   ? extras.filter_index - 1
                                   : 0;
        type_dropdown.value_set(Var(int32_t(index)));
    }
    // Kept to compare after the stored state is read: a column that differs shows that stored
    // widths were taken. Stored widths equal to these count as none and are fitted again.
    std::vector<int> widths;
    for (const TableColumn& c : table.columns)
        widths.push_back(c.width);
    state_exchange(false);
    // The columns' default widths are capped at half the window's width,
    // which is not yet the window's own here: unless the stored state gave
    // widths, they are measured again and fitted to the table once the
    // window has its size.
    widths_pending_ = true;
    for (size_t i = 0; i < table.columns.size() && i < widths.size(); ++i)
        widths_pending_ = widths_pending_ && table.columns[i].width == widths[i];
    // Where the picker starts: the starting path's folder, or the path
    // itself when it names a folder; a network path ("//server") selects
    // nothing.
    const bool network = start_path.size() >= 2 && (start_path[0] == u'\\' || start_path[0] == u'/') &&
                         start_path[1] == start_path[0];
    if (!start_path.empty() && !network) {
        std::u16string dir = folder_of(start_path);
        // "/home/a/b.txt" splits into "/home/a" and "b.txt"; "/home/a/" gives "/home/a" and an
        // empty name, so a trailing slash names the folder itself. Without a slash the whole text
        // is the name.
        std::u16string name = start_path.substr(dir.empty() ? 0 : start_path.rfind(u'/') + 1);
        if (extended) {
            dir = start_path;
            name = extras.name;
        }
        // status_refresh selects the row of this name once the rows exist. When several files are
        // chosen without saving, no row is selected in advance.
        if (!(flags & FILE_PICK_SEVERAL) || (extended && extras.save))
            pending_name = name;
        if (!dir.empty())
            folder_select(dir);
    }
    // This has to follow folder_select, because list_fill writes the bare folder into the field
    // and would wipe out the suggested name.
    if (extended && extras.save)
        path_field.text_set_w(file_pick_join(folder, extras.name).c_str());
    else if (folder.empty())
        path_field.text_set_w(start_path.c_str());
}

// Reads or writes the window's state in the ini group "FilePicker": on_create loads it, on_closing
// saves it. Without an ini path or group, the defaults stay.
void FilePickerWindow::state_exchange(bool saving)
{
    const String file = globals_ini_path();
    if (file.length == 0)
        return;
    IniSerializer ini;
    ini.file = file;
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group("FilePicker"))
        return;
    position_exchange(&ini, "WindowPosition");
    WindowBase::options_exchange(ini);
    splitter.value_exchange(ini);
    table.options_exchange(ini);
    tree.options_exchange(ini);
    // A picker without the choice neither reads nor writes "UTC", so it leaves the user's choice
    // for other pickers alone.
    if (!(flags & FILE_PICK_NO_UTC_CHOICE)) {
        if (saving) {
            bool utc = show_utc != 0;
            ini.exchange_bool("UTC", utc);
        } else {
            // Only a value this window wrote is taken: anything else (a
            // hand-edited or damaged file) leaves local time.
            String raw;
            if (globals_ini_read_string("FilePicker", "UTC", raw)) {
                const std::string v = raw.data ? std::string(raw.data, size_t(raw.length)) : std::string();
                if (v == "0" || v == "1")
                    show_utc = v == "1" ? 1 : 0;
            }
        }
    }
    if (!saving) {
        // A split that is not a number in range reads as the default.
        String raw;
        if (globals_ini_read_string("FilePicker", "Splitter", raw)) {
            const std::string v = raw.data ? std::string(raw.data, size_t(raw.length)) : std::string();
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            // The range test is negated as a whole so that NaN, which strtod reads from "nan",
            // fails it as well. The test on *end refuses trailing characters, as in "0.4x".
            if (v.empty() || !end || *end != 0 || !(d >= splitter.position_min && d <= splitter.position_max))
                splitter.position = 0.4;
        }
        // columns_setup titled the date column before show_utc was read, so the title is set
        // again.
        table.date_title_set(show_utc || (flags & FILE_PICK_NO_UTC_CHOICE));
    }
}

void FilePickerWindow::on_closing()
{
    state_exchange(true);
    WindowBase::on_closing();
}

// Arranges the rows from top to bottom in the order they are added. Besides the window's own
// calls, setup_w calls it before measuring the columns, and status_refresh after the status text
// changes.
void FilePickerWindow::layout()
{
    if (!hwnd)
        return;

    ControlPositions rows;
    control_positions_new(rows);
    control_position_add(rows, &path_label, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | LAYOUT_CENTRE_VERTICAL);
    control_position_add(rows, &path_field, LAYOUT_NO_STRETCH);
    // The same condition as in on_create: only then do the type label and drop-down have a parent.
    if (extended && !extras.filters.empty()) {
        control_position_add(rows, &type_label, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | LAYOUT_CENTRE_VERTICAL);
        control_position_add(rows, &type_dropdown, LAYOUT_NO_STRETCH);
    }
    control_position_add(rows, &tree, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    control_position_add(rows, &splitter, LAYOUT_STRETCH);
    control_position_add(rows, &table, LAYOUT_STRETCH);
    control_position_add(rows, &status, LAYOUT_NEW_ROW);
    control_position_add(rows, &accept_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(rows, &cancel_button, 0);
    controls_arrange(0, rows);
    // Rows above and below the tree come and go (the status line with its
    // first text): the selected folder stays among the rows shown.
    if (tree.selected && tree.is_visible() && tree.layout_ensure())
        tree.selection_scroll_into_view();
    if (widths_pending_ && pf_is_window_visible(hwnd) && table.is_visible()) {
        // Cleared before the fit, which lays the table out again, so that a layout caused by it
        // does not fit a second time.
        widths_pending_ = false;
        table.widths_fit();
    }
}

// The drop-down's value is the filter's index given in on_create. A value outside the list falls
// back to the first filter, and without filters the patterns are empty.
std::u16string FilePickerWindow::patterns_current()
{
    if (!extended || extras.filters.empty())
        return {};
    Var v;
    type_dropdown.value_get(v);
    const int64_t i = v.as_int();
    if (i < 0 || size_t(i) >= extras.filters.size())
        return extras.filters.front().second;
    return extras.filters[size_t(i)].second;
}

// Selects and lists a folder given by path. Trailing slashes are dropped so that the comparison
// with folder_real holds: "/home/a//" becomes "/home/a", while "/" stays.
void FilePickerWindow::folder_select(const std::u16string& path)
{
    std::string real = pf_utf8_string(path);
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    // The tree lists the folders on the way and selects the folder's
    // branch; its selection event lists the files.
    if (tree.folder_select(real) && folder_real == real)
        return;
    folder_real = real;
    folder = file_pick_name_decode(real, nullptr);
    list_fill();
}

// Reads and filters the folder's files but does not show them: the rows are filled later by
// status_refresh, through a posted command. Until then the table is empty.
void FilePickerWindow::list_fill()
{
    WaitCursor wait;
    // Rows go before the entries, because their ids are indexes into entries.
    table.rows_delete_all(0);
    entries.clear();
    files_found = 0;
    if (!folder.empty()) {
        path_field.text_set_w(folder.c_str());
        (void)file_pick_entries_read(folder_real, entries);
        file_pick_entries_filter(entries, patterns_current());
        files_found = entries.size();
    }
    status.text_set("");
    // One posted command serves however many listings happen before it is handled; the flag stays
    // set until status_refresh has shown the latest entries.
    if (!(flags & FILE_PICK_STATUS_PENDING)) {
        flags |= FILE_PICK_STATUS_PENDING;
        command_post(FILE_PICK_COMMAND_STATUS);
    }
}

// The second half of list_fill: fills the table, selects the expected file, writes the status text
// and lays the window out again.
void FilePickerWindow::status_refresh()
{
    WaitCursor wait;
    const uint64_t total = table.rows_fill(entries, show_utc || (flags & FILE_PICK_NO_UTC_CHOICE));
    if (!pending_name.empty()) {
        for (int row = 0; row < table.row_count(); ++row) {
            // The rows are sorted by now, so the entry is found through the row's id and not its
            // position.
            const uint32_t id = table.row_id_get(row);
            if (id < entries.size() && entries[id].name == pending_name) {
                table.single_select_row(row);
                break;
            }
        }
        // The name is meant for the first listing only. When saving it is kept, so that every
        // folder listed selects its file of that name, if there is one.
        if (!(extended && extras.save))
            pending_name.clear();
    }
    // With no files the status line stays empty, as list_fill left it.
    if (files_found > 0)
        status.text_set_w(file_pick_status_text(files_found, total).c_str());
    // The status line's row grows from nothing with its first text: the
    // rows above it move, and the whole client area is painted again (a
    // layout alone repaints only where controls were before, leaving the
    // status line's lower part unpainted).
    if (hwnd) {
        layout();
        invalidate();
    }
    flags &= ~FILE_PICK_STATUS_PENDING;
    enable_states_update();
}

// The names of the chosen files in the listed folder, without paths. An id beyond entries is
// skipped, so a row that matches no entry adds nothing.
std::vector<std::u16string> FilePickerWindow::selected_names()
{
    std::vector<std::u16string> names;
    auto add = [&](int row) {
        const uint32_t id = table.row_id_get(row);
        if (id < entries.size())
            names.push_back(entries[id].name);
    };
    if (flags & FILE_PICK_SEVERAL) {
        table.selected_rows_for_each(add, 0);
    } else {
        // When one file is chosen and no row is selected, the row with the cell focus counts.
        // window_menu_extend follows the same rule.
        const int row = table.single_selected_row_get() >= 0 ? table.single_selected_row_get() : table.current_row;
        if (row >= 0 && row < table.row_count())
            add(row);
    }
    return names;
}

// Makes the path field follow the table's selection. With no folder listed it shows the starting
// path again, as on_create does.
void FilePickerWindow::path_field_update()
{
    if (folder.empty()) {
        path_field.text_set_w(start_path.c_str());
        return;
    }
    const std::vector<std::u16string> names = selected_names();
    if (extended && extras.save && names.empty())
        return; // the typed name stays
    path_field.text_set_w(file_pick_path_field(folder, names, (flags & FILE_PICK_SEVERAL) != 0).c_str());
}

// Shows a message and answers true when the path belongs to a listed file whose name could not be
// decoded. U+FFFD, the Unicode replacement character, is only a first hint, since a valid name may
// contain it; the entry's name_valid decides.
bool FilePickerWindow::refuse_bad_name(const std::u16string& path)
{
    if (path.find(u'\uFFFD') == std::u16string::npos)
        return false;
    for (const FilePickEntry& e : entries) {
        if (!e.name_valid && file_pick_join(folder, e.name) == path) {
            const std::u16string text = u"The name of this file is not valid text, so it cannot be chosen here:\r\n" +
                                        path + u"\r\n\r\nPlease rename the file and try again.";
            kx::message_box_w(u"Error", text.c_str(), MESSAGE_BOX_ERROR, this, nullptr);
            return true;
        }
    }
    return false;
}

// Turns the selection or the path field into the answer and closes the window with result 1. If
// there is no path, or a name is refused, the window stays open and nothing is stored.
void FilePickerWindow::accept()
{
    const bool wide = (flags & FILE_PICK_WIDE) != 0;
    std::vector<std::u16string> paths;
    if (flags & FILE_PICK_SEVERAL) {
        for (const std::u16string& n : selected_names())
            paths.push_back(file_pick_join(folder, n));
    }
    std::u16string text;
    // When one file is chosen, paths is always empty here, so the field alone decides; the table's
    // selection counts only through path_field_update. When several are chosen, the field is used
    // if no row is selected.
    if (paths.empty()) {
        text = file_pick_trim(editbox_text(path_field));
        if (text.empty())
            return;
        // A bare name typed in the field is taken in the listed folder.
        if (text[0] != u'/' && !folder.empty())
            text = file_pick_join(folder, text);
        paths.push_back(text);
    } else {
        // Several files become one text: the lines for the folder, then one full path per line.
        // Trimming takes off the last line break.
        text = file_pick_choice_lines(folder, {});
        for (const std::u16string& p : paths)
            text += p + u"\r\n";
        text = file_pick_trim(text);
    }
    // All paths are checked before anything is stored, so a refusal leaves chosen, the output and
    // the window as they were.
    for (const std::u16string& p : paths)
        if (refuse_bad_name(p))
            return;
    chosen = paths;
    if (extended && !extras.filters.empty()) {
        Var v;
        type_dropdown.value_get(v);
        extras.filter_index = uint32_t(v.as_int() + 1);
    }
    if (output)
        store(*output, text, wide);
    // The result has to be set before destroy ends the loop, since run_picker compares it with 1.
    // No member is touched afterwards.
    result = 1;
    destroy(CLOSE_ASK);
}

// Asks for a name and makes the folder inside the listed one, then selects it in the tree. Without
// a listed folder there is only a beep.
void FilePickerWindow::folder_create()
{
    if (folder_real.empty()) {
        edit_beep();
        return;
    }
    String name;
    if (!input_ask(this, "Create Folder", "Please enter the name of the new folder:", name, 0, 0, nullptr))
        return;
    std::string made;
    if (file_pick_folder_make(folder_real, std::string(name.data ? name.data : "", size_t(name.length)), made)) {
        // The new branch shows once the folder's branch is listed again.
        if (TreeControlBranch* b = tree.selected_get()) {
            TreeBranchTable& children = tree.siblings_of(b);
            // The branch counts as filled, so the new folder would not appear in it. Removing its
            // children and clearing FOLDER_TREE_FILLED makes folder_select list them again, now
            // with the new folder.
            while (!children.empty())
                tree.branch_delete(children.at(children.count() - 1));
            b->flags &= ~FOLDER_TREE_FILLED;
        }
        tree.folder_select(made);
        return;
    }
    // The reason is fetched first, before building the message can replace the last error.
    const String reason = last_error_text_w();
    const std::u16string text = u"Failed to create directory:\r\n" + file_pick_name_decode(made, nullptr) +
                                u"\r\n\r\n" + std::u16string(reason.data_w() ? reason.data_w() : u"", size_t(reason.length / 2));
    kx::message_box_w(u"Error", text.c_str(), MESSAGE_BOX_ERROR, this, nullptr);
}

// Deletes the listed folder after a question, unless it is empty, and moves the selection to its
// parent. The root and an empty selection are refused with a beep.
void FilePickerWindow::folder_delete()
{
    if (folder_real.empty() || folder_real == "/") {
        edit_beep();
        return;
    }
    // A copy, because folder_real follows the tree's selection: the folder deleted is the one that
    // was listed when the command began.
    const std::string path = folder_real;
    bool permanent = false;
    // An empty folder holds nothing to lose: it goes without a question.
    if (!pf_folder_is_empty(path.c_str())) {
        MessageWindow box;
        const std::u16string question =
            u"Are you sure that you want to delete the directory \"" + folder + u"\" and all of its contents?";
        box.yes_no_buttons_add();
        box.checkbox_add("Delete permanently", &permanent,
                         "Check this box to delete the files and folders permanently.  They are not moved to the "
                         "Recycle Bin.");
        // Only the answer 0, the Yes button, goes on to delete; any other answer leaves the folder
        // alone.
        if (box.run_w(this, u"Delete Folder", question.c_str(), 0x3000000) != 0)
            return;
    } else {
        permanent = true;
    }
    if (file_pick_folder_delete(path, permanent)) {
        TreeControlBranch* gone = tree.selected_get();
        TreeControlBranch* parent = gone ? gone->parent : nullptr;
        if (gone && parent) {
            // The parent is selected before the branch is deleted, so the selection never rests on
            // a deleted branch. The TREE_EVENT_PROGRAM event makes tree_event_after list the
            // parent's files.
            tree.branch_select(parent, 0, TREE_EVENT_PROGRAM);
            tree.branch_delete(gone);
        } else {
            // A branch without a parent cannot be replaced by one, so the parent folder is found
            // from the path instead.
            folder_select(folder_of(folder));
        }
        return;
    }
    const String reason = last_error_text_w();
    const std::u16string text = u"Failed to complete operation.\r\n\r\n" +
                                std::u16string(reason.data_w() ? reason.data_w() : u"", size_t(reason.length / 2));
    kx::message_box_w(u"Error", text.c_str(), MESSAGE_BOX_ERROR, this, nullptr);
}

// Copies the selected names, one per line. A negative answer cancels, 1 adds the folder to each
// name, and the remaining answer copies the bare names: "/home/a.txt" or "a.txt".
void FilePickerWindow::file_list_copy()
{
    const std::vector<std::u16string> names = selected_names();
    if (names.empty())
        return;
    const int answer = message_box_yes_no_cancel_w(
        u"Copy File List To Clipboard",
        u"This tool will copy the names of all selected files to the clipboard (one filename per line).\r\n\r\n"
        u"Do you want to include the full path to each file?",
        0, this, nullptr);
    if (answer < 0)
        return;
    std::u16string text;
    for (const std::u16string& n : names)
        text += (answer == 1 ? file_pick_join(folder, n) : n) + u"\r\n";
    String s;
    s.set_w(text.data(), int(text.size()));
    clipboard_set_text_w(s);
}

void FilePickerWindow::command(int32_t id)
{
    switch (id) {
    case FILE_PICK_COMMAND_ACCEPT:
        accept();
        return;
    case FILE_PICK_COMMAND_CANCEL:
        WindowBase::command(id);
        return;
    case FILE_PICK_COMMAND_FOLDER_DELETE:
        folder_delete();
        return;
    case FILE_PICK_COMMAND_FOLDER_CREATE:
        folder_create();
        return;
    case FILE_PICK_COMMAND_DESELECT_ALL:
        // Where only one file can be chosen, the rows are left alone and only the field and the
        // enabled states are brought up to date.
        if (flags & FILE_PICK_SEVERAL)
            for (int row = 0; row < table.row_count(); ++row)
                table.row_selected_set(row, false);
        path_field_update();
        enable_states_update();
        return;
    case FILE_PICK_COMMAND_SELECT_ALL:
        if (flags & FILE_PICK_SEVERAL)
            for (int row = 0; row < table.row_count(); ++row)
                table.row_selected_set(row, true);
        path_field_update();
        enable_states_update();
        return;
    case FILE_PICK_COMMAND_COPY_LIST:
        file_list_copy();
        return;
    case FILE_PICK_COMMAND_STATUS:
        status_refresh();
        return;
    case FILE_PICK_COMMAND_UTC:
        // The dates stand in the cells as text, so after the switch the title is set and the
        // folder listed again to write them anew.
        show_utc = show_utc ? 0 : 1;
        table.date_title_set(show_utc != 0);
        list_fill();
        return;
    default:
        break;
    }
    WindowBase::command(id);
}

void FilePickerWindow::window_menu_extend(Menu* menu)
{
    WindowBase::window_menu_extend(menu);
    const bool any = table.any_selected() || (!(flags & FILE_PICK_SEVERAL) && table.current_row >= 0);
    if (any)
        menu->option_add("Copy file list to clipboard", FILE_PICK_COMMAND_COPY_LIST, nullptr, 0);
    if (flags & FILE_PICK_SEVERAL) {
        if (table.any_selected())
            menu->option_add("Deselect all files", FILE_PICK_COMMAND_DESELECT_ALL, nullptr, 0);
        if (!table.selection_is(true) && table.row_count() > 0)
            menu->option_add("Select all files", FILE_PICK_COMMAND_SELECT_ALL, nullptr, 0);
    }
    if (!(flags & FILE_PICK_NO_UTC_CHOICE))
        menu->check_option_add("Universal time", FILE_PICK_COMMAND_UTC, &show_utc, 0);
}

void FilePickerWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    // The base's update can end the window, so it is checked before the members are used.
    if (!is_valid(this))
        return;
    const bool selection = table.any_selected() || table.single_selected_row_get() >= 0;
    // Save takes a typed name; the several-files mode takes the field too.
    accept_button.enabled_set(selection || (extended && extras.save) || (flags & FILE_PICK_SEVERAL) ||
                              !file_pick_trim(editbox_text(path_field)).empty());
}

bool FilePickerWindow::table_selection_changed(TableControl* t, int, int, int)
{
    if (t == &table) {
        path_field_update();
        enable_states_update();
    }
    return false;
}

// When one file is chosen, selected_names falls back to the current row, so the path field must
// follow the cell focus too. With several files only selected rows count.
void FilePickerWindow::table_cell_focus_changed(TableControl* t, int, int, int)
{
    if (t == &table && !(flags & FILE_PICK_SEVERAL))
        path_field_update();
}

// Chooses one file by double click. The path field is updated first because accept reads the path
// from it. Accepting is posted and not called, so that the window is not destroyed while the table
// is still handling the click.
bool FilePickerWindow::table_cell_double_clicked(TableControl* t, int row, int)
{
    if (t != &table || (flags & FILE_PICK_SEVERAL))
        return false;
    table.single_select_row(row);
    path_field_update();
    command_post(FILE_PICK_COMMAND_ACCEPT);
    return true;
}

void FilePickerWindow::tree_menu_entries_add(TreeControl* t, Menu& menu, TreeControlBranch* selected)
{
    // A branch without a folder path has nothing to create in or delete, so its menu gets no
    // entries.
    if (t != &tree || tree.folder_path_get(selected).empty())
        return;
    menu.option_add("Create folder", FILE_PICK_COMMAND_FOLDER_CREATE, nullptr, 0);
    menu.option_add("Delete folder", FILE_PICK_COMMAND_FOLDER_DELETE, nullptr, 0);
}

// Lists the files whenever the tree's selection moves to another folder, whether by mouse, typing
// or program. folder_select relies on this and lists the folder itself only when no event has done
// so.
bool FilePickerWindow::tree_event_after(TreeControl* t, int code, TreeControlBranch*, TreeControlBranch*, uint32_t)
{
    if (t != &tree)
        return false;
    if (code == TREE_EVENT_PROGRAM || code == TREE_EVENT_MOUSE || code == TREE_EVENT_TYPE_AHEAD ||
        code == TREE_EVENT_DOUBLE_CLICK || code == TREE_EVENT_CLEARED) {
        const std::string real = tree.folder_path_get(tree.selected_get());
        // An event that leaves the same folder selected does not read it again; a cleared
        // selection always empties or renews the list.
        if (real != folder_real || code == TREE_EVENT_CLEARED) {
            folder_real = real;
            folder = tree.folder_path_get_w(tree.selected_get());
            list_fill();
        }
    }
    enable_states_update();
    return false;
}

void FilePickerWindow::control_change_after(Control* c)
{
    // Another file type means other patterns, so the folder is read and filtered again. A typed
    // path only decides whether Accept is enabled.
    if (c == &type_dropdown && extended)
        list_fill();
    else if (c == &path_field)
        enable_states_update();
}

// --- Running it ---

bool file_pick(WindowBase* owner, String& output, const char* title)
{
    // The output gives the starting path as 8-bit text and takes the answer; it is unchanged when
    // the function answers false.
    auto window = std::make_unique<FilePickerWindow>();
    window->setup(owner, &output, title);
    return window->run_picker();
}

// The UTF-16 form. The top bit is masked off because setup_w would take it as the sign of an 8-bit
// caller.
bool file_pick_w(WindowBase* owner, String& output, const char16_t* title, uint32_t flags, Icon* icon)
{
    auto window = std::make_unique<FilePickerWindow>();
    window->setup_w(owner, &output, title, flags & 0x7FFFFFFFu, icon);
    return window->run_picker();
}

// Turns the picker's choices into plain file paths, splitting fields that hold several names.
// "/home/a.txt;b.txt;/tmp/c.txt" gives "/home/a.txt", "/home/b.txt" and "/tmp/c.txt": a later name
// without a leading slash belongs to the first one's folder. Empty pieces and folders are left
// out.
std::vector<std::u16string> file_pick_field_files(const std::vector<std::u16string>& chosen)
{
    std::vector<std::u16string> out;
    auto add = [&](const std::u16string& path) {
        const std::u16string p = file_pick_trim(path);
        if (p.empty() || p.back() == u'/')
            return;
        if (pf_is_folder(pf_utf8_string(p).c_str()))
            return;
        out.push_back(p);
    };
    for (const std::u16string& c : chosen) {
        const size_t semi = c.find(u';');
        if (semi == std::u16string::npos) {
            add(c);
            continue;
        }
        const std::u16string first = c.substr(0, semi);
        const size_t slash = first.rfind(u'/');
        // The slash is kept so that a name can simply be appended. If the first piece has none,
        // later names stay bare.
        const std::u16string dir = slash == std::u16string::npos ? std::u16string() : first.substr(0, slash + 1);
        add(first);
        // The bound includes c.size() so that a closing ';' ends cleanly: for "a;" at starts at 2,
        // the piece is empty and skipped, and at becomes 3.
        for (size_t at = semi + 1; at <= c.size();) {
            size_t end = c.find(u';', at);
            if (end == std::u16string::npos)
                end = c.size();
            const std::u16string name = file_pick_trim(c.substr(at, end - at));
            if (!name.empty())
                add(name[0] == u'/' ? name : dir + name);
            at = end + 1;
        }
    }
    return out;
}

bool files_choose_window(FilesChooseRequest& request)
{
    auto window = std::make_unique<FilePickerWindow>();
    String path;
    path.set_w(request.folder.data(), int(request.folder.size()));
    const std::u16string title = request.title && *request.title ? file_pick_name_decode(request.title, nullptr)
                                 : request.multiple                ? std::u16string(u"Choose Files")
                                                                   : std::u16string(u"Choose File");
    window->setup_w(request.parent, &path, title.c_str(), request.multiple ? FILE_PICK_SEVERAL : 0, nullptr);
    if (!window->run_picker())
        return false;
    // Taken from chosen and not from path, whose text holds several files as lines. If only
    // folders were chosen, nothing remains and the answer is false although the picker was
    // accepted.
    request.paths = file_pick_field_files(window->chosen);
    return !request.paths.empty();
}

} // namespace kx
