#pragma once
// The windows of the system services: the Associate page and its success
// window, "Contact Us", and Restore Backup. Each engine (system/assoc,
// system/report/kx_feedback, system/backup) runs its window through the
// hook it declares; system_service_windows_install puts these windows
// behind them.
//
// GUI thread only.

#include "controls/table/kx_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_table_window.h"
#include "platform/win/pf_win_types.h"
#include "system/assoc/kx_assoc.h"
#include "system/backup/kx_document_backup.h"

#include <cstdint>

namespace kx {

class ButtonControl;
class CheckboxControl;
class ComboboxControl;
class Editbox;
class HistoryComboboxControl;
class Menu;
class TextControl;

// --- Associate ---

// The Associate page: the engine's texts, the extension combo box and,
// unless hidden, the New-menu check box. True on OK with the choice in
// page.extension and page.new_menu.
class AssociationPage : public DialogWindow {
public:
    explicit AssociationPage(const AssociationDialogPage& page);
    ComboboxControl* extension = nullptr;
    CheckboxControl* new_menu = nullptr;
};
bool association_page_run(HWND owner, AssociationDialogPage& page);
// The success window: OK and the "Another" button with its tip; true when
// "Another" was pressed.
bool association_success_run(HWND owner, const String& text, const char* caption, const char* another,
                             const char* another_tip, uint32_t flags);

// --- Contact Us ---

class FeedbackDialog : public DialogWindow {
public:
    FeedbackDialog();
    HistoryComboboxControl* email = nullptr;
    Editbox* body = nullptr;
    // The five buttons: Send, Open Email Client, Check For Update, Visit
    // Support Site, Cancel.
    ButtonControl* buttons[5] = {};
    // The button that ended the dialog (FEEDBACK_BUTTON_*).
    int pressed = 0;

    void settings_exchange(bool loading) override;
    bool control_command(Control* button) override;
};
// Runs "Contact Us" over owner until it is closed: each closing button goes
// to feedback_button_run, which says whether the dialog comes back.
void feedback_dialog(WindowBase* owner);

// --- Restore Backup ---

// The command ids of the window.
constexpr int32_t RESTORE_BACKUP_COMMAND_RESTORE = 11464;
constexpr int32_t RESTORE_BACKUP_COMMAND_DELETE = 11387;
constexpr int32_t RESTORE_BACKUP_COMMAND_EXPLORE = 11102;

class RestoreBackupWindow : public TableWindow {
public:
    RestoreBackupWindow(const String& folder, const String& filter);
    String folder; // UTF-16
    String filter; // UTF-16; always empty in this system: every version
    ButtonControl* restore_button = nullptr;
    ButtonControl* delete_button = nullptr;
    Vector<BackupVersion> versions; // the listed versions; a row's data is its index here
    String restored_path;           // UTF-16: the file a restore wrote

    // Lists the folder's versions; whether one is listed.
    bool fill();
    // The selected row's version; null without one.
    const BackupVersion* selected(int* row = nullptr);
    void restore_selected();
    void delete_selected();

    using TableWindow::command;
    void command(int32_t id) override;
    bool row_activated(TableControl* from, int row, int column) override;
    bool table_rows_delete_refused(TableControl* t, int first, int last) override;
    void table_menu_hook(TableControl* t, Menu& menu, int place) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;

private:
    bool deleting_ = false;
};
// Builds the window over folder (UTF-16), fills it and runs it: true with
// the restored path (UTF-16) when a version was restored.
bool restore_backup_run(WindowBase* owner, const String& folder, const String& filter, String& path);
// The same for 8-bit paths.
bool restore_backup_dialog(WindowBase* owner, const String& folder, String& path);

// --- The "Illegal Operation" window ---

// Its controls' ids (the buttons' commands, the others' names).
constexpr int32_t CRASH_INFORM_US = 2700;
constexpr int32_t CRASH_EXIT = 2701;
constexpr int32_t CRASH_APOLOGY = 2702;
constexpr int32_t CRASH_REPORT_TEXT = 2703;
constexpr int32_t CRASH_COPY_REPORT = 2704;
constexpr int32_t CRASH_EMAIL = 2705;
constexpr int32_t CRASH_EMAIL_LABEL = 2706;
constexpr int32_t CRASH_COMMENTS = 2707;
constexpr int32_t CRASH_COMMENTS_LABEL = 2708;

class CrashReportWindow : public DialogWindow {
public:
    explicit CrashReportWindow(const String& report);
    String report_text; // as read: copied and sent with its own line breaks
    TextControl* apology = nullptr;
    Editbox* report = nullptr;
    Editbox* email = nullptr;
    Editbox* comments = nullptr;
    ButtonControl* inform = nullptr;
    ButtonControl* copy = nullptr;
    ButtonControl* exit = nullptr;
    // The button that ended it: CRASH_INFORM_US or CRASH_EXIT.
    int32_t pressed = CRASH_EXIT;

    bool control_command(Control* button) override;
};
// Shows the report in the window over owner; on "Inform Us" sends it with
// the typed address and comments (crash_report_send). True when it was
// sent.
bool crash_report_dialog(WindowBase* owner, const String& report);
// The reporter process's work: reads the report file it was given (only a
// report in the user's own crash folder), marks it shown and runs the
// window. Its exit status: 0 when the report was shown, 2 when the file
// was refused, 3 when no window could be shown.
int crash_reporter_main(const char* report_path);
// At start-up: the reports no reporter showed (it could not start), each
// offered once in the window.
void crash_reports_offer(WindowBase* owner);

// Installs the windows behind their engines' hooks; the uninstall puts the
// previous ones back.
void system_service_windows_install();
void system_service_windows_uninstall();

} // namespace kx
