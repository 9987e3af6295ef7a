// The Restore Backup window: the stored versions of the documents the text
// editor saved, newest first, to restore, delete or find in the file
// manager. Listing, restoring and deleting are the backup engine's.

#include "dialogs/kx_system_service_windows.h"

#include "controls/kx_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_input_window.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/config/kx_config.h"
#include "system/errors/kx_errors.h"
#include "system/gdi/kx_tray.h"
#include "system/input/kx_input.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Fills a table with the stored backup versions and lets one be restored over a chosen file,
// deleted from the disk or looked for in its folder. fill() loads the version list and tags each
// table row with its index there, so selected() can get from a row back to its version after a
// sort or a deletion. The buttons, Enter, a double-clicked or otherwise activated row and the
// table's own delete meet in restore_selected() and delete_selected(). A successful restore leaves
// its path and result in the window, which restore_backup_run() reads once the loop ends.
constexpr const char* k_title = "Restore Backup";
constexpr double k_size = 0.7475;
constexpr int32_t k_target_limit = 32767;
constexpr int k_column_file = 0;
constexpr int k_column_date = 1;
constexpr int k_column_path = 2;
constexpr int k_column_size = 3;

// The length counts bytes, so 10 bytes give 5 units. Null or empty text gives an empty string,
// whose c_str() can still go to the table.
std::u16string units(const String& w)
{
    return w.data_w() && w.length > 0 ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

// The stored version's time as the Date column shows it (and the table
// reads back when it sorts by date).
String date_text(const FileTime& t)
{
    SystemTime st;
    // A time that cannot be converted leaves its cell empty, and the row is still listed.
    if (!t.to_systemtime(&st))
        return String::from_cstr("");
    return systemtime_text(st);
}

void progress_on_taskbar(void*, int done, int total)
{
    // A total of 0 has no fraction and is skipped; 3 of 12 sends 0.25.
    if (total > 0)
        (void)taskbar_progress_fraction(double(done) / double(total));
}

void box(WindowBase* owner, const char* title, const String& text, uint32_t icon)
{
    message_box(title, text.data ? text.data : "", icon, owner, nullptr);
}

String with_error_text(const char* lead)
{
    // Call this directly after the failed operation, before other work can change the last error.
    String text = String::from_cstr(lead);
    const String reason = last_error_text();
    if (reason.length > 0)
        text.append(reason);
    return text;
}

} // namespace

RestoreBackupWindow::RestoreBackupWindow(const String& folder_w, const String& filter_w)
    : folder(folder_w), filter(filter_w)
{
    size_fraction_set(k_size);
    state_file = globals_ini_path();
    state_group = String::from_cstr("Backup");
    table.single_select_enable();
    // The order of these calls must match the k_column_ constants, because cells are written and
    // read by those indices.
    table.column_add("Filename", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_WIDE, 0, 2.5);
    TableColumn* date = table.column_add("Date", TABLE_COLUMN_READ_ONLY, 0, 2.2);
    if (date)
        date->sort_method = TABLE_SORT_DATE;
    table.column_add("Path", TABLE_COLUMN_READ_ONLY | TABLE_COLUMN_WIDE, 0, 5.5);
    TableColumn* size = table.column_add("Size", TABLE_COLUMN_READ_ONLY, 0, 1.7);
    // The cells hold formatted sizes, which plain text order would sort wrongly, with 10 ahead of
    // 9.
    if (size)
        size->sort_method = TABLE_SORT_MEMORY;
    restore_button = button_add("Restore", RESTORE_BACKUP_COMMAND_RESTORE,
                                "Overwrite the original file with the selected backup.", nullptr);
    delete_button = button_add("Delete", RESTORE_BACKUP_COMMAND_DELETE, "Delete the selected backup.", nullptr);
    cancel_button_add();
}

bool RestoreBackupWindow::fill()
{
    BusyIndicator busy;
    versions.clear();
    (void)backup_versions_list(folder, versions, progress_on_taskbar, nullptr);
    // Setting the row count may remove old rows. The flag makes table_rows_delete_refused() let
    // that pass, so it is not taken for a user's request to delete a version.
    deleting_ = true;
    table.row_count_set(versions.count, 0, 0, 0);
    deleting_ = false;
    for (int i = 0; i < versions.count; ++i) {
        const BackupVersion& v = *versions.at(i);
        table.cell_text_set_w(i, k_column_file, units(v.file_name).c_str());
        const String date = date_text(v.entry.last_write);
        table.cell_text_set(i, k_column_date, date.data ? date.data : "");
        table.cell_text_set_w(i, k_column_path, units(v.folder).c_str());
        const String size = String::from_byte_size(int64_t(v.entry.size));
        table.cell_text_set(i, k_column_size, size.data ? size.data : "");
        // The index into versions travels with the row, since row numbers change when the table is
        // sorted.
        table.row_data_set(i, std::to_string(i));
    }
    // The versions come newest first; the sort shows it on the Date column.
    if (versions.count > 0) {
        table.sort_by(k_column_date, false);
        // The newest chosen, so that Enter restores it.
        table.single_select_at(0);
    }
    (void)taskbar_progress_clear();
    return versions.count > 0;
}

// Goes from the selected row through its row data to the version: if row 0 carries "7" after a
// sort, the result is versions.at(7). No selection, no row data or an index out of range gives
// null. row_out receives the row even then, so it can be negative.
const BackupVersion* RestoreBackupWindow::selected(int* row_out)
{
    const int row = table.single_selected_row_get();
    if (row_out)
        *row_out = row;
    if (row < 0)
        return nullptr;
    const std::string* data = table.row_data_ptr(row);
    if (!data || data->empty())
        return nullptr;
    const int i = std::atoi(data->c_str());
    return i >= 0 && i < versions.count ? versions.at(i) : nullptr;
}

void RestoreBackupWindow::restore_selected()
{
    int row = -1;
    const BackupVersion* v = selected(&row);
    if (!v) {
        box(this, "Restore", String::from_cstr("Please select a backup first."), MESSAGE_ICON_WARNING);
        return;
    }
    const String stored = path_join_w(folder, v->entry.name);
    // The list dates from fill(), and the file may have gone from the disk since.
    if (!path_exists_w(stored.data_w())) {
        box(this, "Restore", String::from_cstr("The backup file no longer exists."), MESSAGE_ICON_ERROR);
        return;
    }
    std::string date;
    // Read from the cell, so the question quotes the date just as the row shows it.
    table.cell_text_get(date, row, k_column_date);
    const String proposed = path_join_w(v->folder, v->file_name);
    const String prompt = String::from_format(
        "Are you sure the file specified below should be deleted and replaced by the backup dated %s ?  Click "
        "'Browse' to extract the backup to a different file.",
        date.c_str());

    InputWindow ask;
    auto* field = new FileEditControl();
    // The input window takes the field over. The plain pointer is kept to read the path after the
    // run, while ask is still in scope.
    ask.value_control.reset(field);
    field->dialog_flags_set(FILE_EDIT_DIALOG_SAVE);
    ask.label.text_set("Target:");
    if (!ask.run(this, "Restore", prompt.data, k_target_limit, INPUT_UTF16, &proposed))
        return;
    // The target comes from the field, not from the proposed path, because the user may have
    // browsed elsewhere. An empty one ends the restore without a message.
    const String target = field->path_resolve();
    if (target.length <= 0)
        return;

    // On failure the window stays open, so another target or version can be tried.
    if (!backup_restore_w(folder, v->entry.name, target)) {
        box(this, "Failed", with_error_text("Failed to restore backup.\r\n\r\n"), MESSAGE_ICON_ERROR);
        return;
    }
    // Both are set before destroy(), since the caller reads them once the window's loop has ended.
    restored_path = target;
    result = RESTORE_BACKUP_COMMAND_RESTORE;
    destroy(CLOSE_ASK);
}

void RestoreBackupWindow::delete_selected()
{
    int row = -1;
    const BackupVersion* v = selected(&row);
    if (!v) {
        box(this, "Delete Backup", String::from_cstr("Please select a backup first."), MESSAGE_ICON_WARNING);
        return;
    }
    // The row goes only after the file has, so a failure leaves the version listed. The versions
    // list is not shortened: with version 2 of 5 deleted, the rows tagged 3 and 4 still find their
    // own versions.
    if (!backup_version_delete_w(folder, v->entry.name)) {
        box(this, "Delete Backup", with_error_text("Failed to delete file.\r\n\r\n"), MESSAGE_ICON_ERROR);
        return;
    }
    deleting_ = true;
    table.rows_delete(row, row, 0, 0);
    deleting_ = false;
}

void RestoreBackupWindow::command(int32_t id)
{
    switch (id) {
    case RESTORE_BACKUP_COMMAND_RESTORE:
        restore_selected();
        return;
    case RESTORE_BACKUP_COMMAND_DELETE:
        delete_selected();
        return;
    case RESTORE_BACKUP_COMMAND_EXPLORE:
        (void)folder_explore(this, folder, 0);
        return;
    default:
        TableWindow::command(id);
    }
}

bool RestoreBackupWindow::row_activated(TableControl* from, int, int)
{
    if (from != &table)
        return false;
    restore_selected();
    return true;
}

// Returning true stops the table from removing the row itself. The posted command then runs
// delete_selected(), whose rows_delete() comes back here with deleting_ set and is let through.
bool RestoreBackupWindow::table_rows_delete_refused(TableControl* t, int, int)
{
    if (t != &table || deleting_)
        return false;
    // The table's own Delete key: the version goes from the disk first.
    command_post(RESTORE_BACKUP_COMMAND_DELETE);
    return true;
}

void RestoreBackupWindow::table_menu_hook(TableControl* t, Menu& menu, int place)
{
    if (t == &table && place == TABLE_MENU_HOOK_A)
        menu.option_add("Explore backups folder", RESTORE_BACKUP_COMMAND_EXPLORE, nullptr, 0);
}

bool RestoreBackupWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Only Enter without modifiers restores; other keys go to the base window.
    if (modifiers == 0 && uint32_t(key) == KEY_ENTER) {
        command(RESTORE_BACKUP_COMMAND_RESTORE);
        return true;
    }
    return TableWindow::key_hook(key, modifiers);
}

bool restore_backup_run(WindowBase* owner, const String& folder, const String& filter, String& path)
{
    RestoreBackupWindow w(folder, filter);
    if (!w.fill()) {
        message_box(k_title, "No backups were found.", MESSAGE_ICON_INFORMATION, owner, nullptr);
        return false;
    }
    if (!w.show(owner, k_title))
        return false;
    const WindowRef self(&w);
    // The columns share the width by their relative widths.
    const int32_t r = w.run(1);
    // Closing the window in another way returns false and leaves the caller's path as it was.
    if (!self.alive() || r != RESTORE_BACKUP_COMMAND_RESTORE)
        return false;
    path = w.restored_path;
    return true;
}

bool restore_backup_dialog(WindowBase* owner, const String& folder, String& path)
{
    // The engine works with wide paths, so the folder is converted on the way in and the restored
    // path on the way out. The caller's path is written only after a restore.
    String folder_w;
    if (!path_to_wide(folder, folder_w, 0))
        return false;
    String path_w;
    if (!restore_backup_run(owner, folder_w, String(), path_w))
        return false;
    path_to_narrow(path_w, path, 0);
    return true;
}

} // namespace kx
