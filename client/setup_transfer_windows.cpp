// The windows of Export Settings and Import Settings: the two check-list
// dialogs, the busy window, the ZIP step's progress dialog, the file
// dialogs and the result boxes.

#include "client/setup_transfer.h"

#include "client/client_images.h"
#include "client/mailbox_commands.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_progress_dialog.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/paths/kx_narrow_path.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_message_box.h"

#include <memory>

namespace ostrel {

using namespace kx;

namespace {

// Gives SetupTransferUi its default bodies, which put real windows behind each question and report
// of the export and import. The two check-list dialogs share checklist_run, which passes entry
// texts in and check marks out by position, so the list order has to match the caller's vector.
// The busy window and the progress dialog live between calls in one shared Windows record, while
// the other dialogs exist only for the length of their call. A progress dialog has to be opened
// before its steps have any effect, and a cancelled check-list leaves the caller's choice as it
// was.
constexpr int32_t k_no_messages = 16467;
constexpr uint32_t k_choice_flags = 0xF000030;
constexpr const char* k_help_file = "help37129.qdfc";
// The label opens a new row; the combobox after it is added without the new-row flag and so stands
// beside its label.
constexpr uint32_t k_label_row = LAYOUT_NEW_ROW | (1u << LAYOUT_GROUP_SHIFT);

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Empty or unconvertible text gives an empty string, so the caller still adds a list row and the
// positions stay in step. String counts its length in bytes, hence the halving: 10 bytes are 5
// UTF-16 units.
std::u16string u16_of(const std::string& utf8)
{
    String wide;
    if (utf8.empty() || !string_to_wide(String::from_cstr(utf8.c_str()), wide, CP_UTF8_CODEPAGE) || !wide.data_w())
        return std::u16string();
    return std::u16string(wide.data_w(), size_t(wide.length / 2));
}

// The check-list with the export's extra options below it. The controls are public because
// export_ask presets the encryption before the run and reads all the answers after it.
class ExportSettingsWindow : public ListChoiceWindow {
public:
    CheckboxControl exclude_trash;
    CheckboxControl exclude_spam;
    TextControl encryption_label;
    ComboboxControl encryption;

    // Only texts and values are prepared here; rows_after_list places the extra controls and
    // on_create attaches them to the window.
    ExportSettingsWindow()
    {
        size_request_set(83.2, 31);
        construct_checklist();
        help_set(k_help_file, "export settings");
        exclude_trash.text_set("Exclude Trash");
        exclude_trash.tips_set("Exclude Trash", "If checked, no Trash folders are exported.", nullptr, 0);
        exclude_spam.text_set("Exclude Spam");
        exclude_spam.tips_set("Exclude Spam", "If checked, no Spam folders are exported.", nullptr, 0);
        encryption_label.right_text_set("Email encryption: ");
        encryption.list_mode_set();
        // The entry values are the numbers of ExportChoice::encryption; export_ask passes them
        // through without a mapping, so both must change together.
        encryption.entry_add("Unchanged", 0, nullptr, 0);
        encryption.entry_add("Encrypt", 1, nullptr, 0);
        encryption.entry_add("Decrypt", 2, nullptr, 0);
        encryption.tips_set("Email Encryption", "Determines if exported email is encrypted or decrypted.", nullptr, 0);
        (void)list.check_all_button_add();
        (void)list.uncheck_all_button_add();
        (void)list.feature_button_add("No Messages", k_no_messages, "Exclude all emails from the export file.", 0,
                                      nullptr);
    }

    void rows_after_list(ControlPositions& rows) override
    {
        control_position_add(rows, &exclude_trash, LAYOUT_NEW_ROW);
        control_position_add(rows, &exclude_spam, LAYOUT_NEW_ROW);
        control_position_add(rows, &encryption_label, k_label_row);
        control_position_add(rows, &encryption, 0);
    }

    void on_create() override
    {
        // The base class sets up its own part first, then the four added controls get this window
        // as their parent.
        ListChoiceWindow::on_create();
        for (Control* c : {static_cast<Control*>(&exclude_trash), static_cast<Control*>(&exclude_spam),
                           static_cast<Control*>(&encryption_label), static_cast<Control*>(&encryption)})
            c->parent_set(this);
    }

    // Handles the "No Messages" button itself and hands every other id to the base class.
    void command(int32_t id) override
    {
        if (id == k_no_messages) {
            for (int i = 0; i < list.count(); ++i)
                if (list.entry_text_get_wide(i).rfind(u"Mailbox messages: ", 0) == 0)
                    (void)list.entry_check(i, false);
            list.invalidate();
            return;
        }
        ListChoiceWindow::command(id);
    }
};

// Runs either dialog. The incoming content of checked is not read; it is replaced only after the
// dialog was confirmed.
bool checklist_run(ListChoiceWindow& w, const char* title, const char* prompt, const std::vector<std::string>& entries,
                   std::vector<bool>& checked)
{
    for (size_t i = 0; i < entries.size(); ++i)
        (void)w.list.entry_add_wide(u16_of(entries[i]).c_str(), int32_t(i), nullptr, 0x4000);
    w.icon_set(client_window_icon(3200));
    if (!w.setup_and_run(mailbox_ui().owner(), title, prompt, k_choice_flags))
        return false;
    // Sized to the entries first, so the result holds one mark per entry: with three rows and the
    // second unchecked it becomes true, false, true.
    checked.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
        checked[i] = w.list.entry_is_selected(int(i));
    return true;
}

struct Windows {
    BusyWindow busy;
    // Tells whether the busy window is up, so that an abort is asked for and a close is made only
    // then.
    bool busy_open = false;
    std::unique_ptr<ProgressDialog> progress;
};

Windows& windows()
{
    // Created on first use and never deleted, so no window destructor runs while the program's
    // statics are torn down.
    static Windows* w = new Windows; // windows outlive no caller: GUI thread only
    return *w;
}

} // namespace

bool SetupTransferUi::export_ask(ExportChoice& choice)
{
    ExportSettingsWindow w;
    // A value outside 0 to 2 falls back to "Unchanged": 5 selects entry 0.
    w.encryption.value_select(choice.encryption >= 0 && choice.encryption <= 2 ? choice.encryption : 0);
    if (!checklist_run(w, "Export Settings", "Please choose which settings and messages will be exported.",
                       choice.entries, choice.checked))
        return false;
    choice.exclude_trash = w.exclude_trash.is_checked();
    choice.exclude_spam = w.exclude_spam.is_checked();
    // The same range check on the way back, so the export sees no number but 0, 1 or 2.
    const int32_t e = w.encryption.list_value_get();
    choice.encryption = e >= 0 && e <= 2 ? e : 0;
    return true;
}

bool SetupTransferUi::import_ask(const std::vector<std::string>& entries, std::vector<bool>& checked)
{
    ListChoiceWindow w;
    w.size_request_set(85, 31);
    // The check-list has to be built before checklist_run adds the entries to it.
    w.construct_checklist();
    w.help_set(k_help_file, "import settings");
    (void)w.list.check_all_button_add();
    (void)w.list.uncheck_all_button_add();
    return checklist_run(w, "Import Settings", "Please choose which settings and messages will be imported.", entries,
                         checked);
}

bool SetupTransferUi::save_path_ask(String& path)
{
    return file_dialog_show_narrow(mailbox_ui().owner(), FILE_DIALOG_SAVE, path,
                                   String::from_cstr("ZIP Files (*.zip)|*.zip"), String::from_cstr("zip"),
                                   String::from_cstr("Export Settings"));
}

bool SetupTransferUi::open_path_ask(String& path)
{
    return file_dialog_show_narrow(mailbox_ui().owner(), FILE_DIALOG_MUST_EXIST, path,
                                   String::from_cstr("ZIP Files (*.zip)|*.zip"), String::from_cstr("zip"),
                                   String::from_cstr("Import Settings"));
}

void SetupTransferUi::busy(const char* title, const char* text, bool with_abort)
{
    Windows& w = windows();
    // A change of text takes the same path as the first opening, so the abort flag must be given
    // again with each call.
    w.busy.open(mailbox_ui().owner(), title, text, with_abort ? BUSY_ABORT_BUTTON : 0);
    w.busy_open = true;
}

// False without an open busy window, so an abort of an earlier, closed one does not count.
bool SetupTransferUi::busy_aborted() { return windows().busy_open && windows().busy.aborted(); }

// A second close, or one without an opening, does nothing.
void SetupTransferUi::busy_close()
{
    Windows& w = windows();
    if (w.busy_open)
        w.busy.close();
    w.busy_open = false;
}

void SetupTransferUi::progress_open(const char* title, const char* text)
{
    Windows& w = windows();
    // A new dialog for each run; one left from before is destroyed, and its abort state goes with
    // it.
    w.progress = std::make_unique<ProgressDialog>();
    (void)w.progress->open(mailbox_ui().owner(), title, text, 0x90);
}

// True means that the user wants to stop, not that the step worked. Without an open dialog the
// answer is false and the work goes on.
bool SetupTransferUi::progress_step(int64_t done, int64_t total, const char* status)
{
    Windows& w = windows();
    if (!w.progress)
        return false;
    if (status)
        w.progress->status_text_set(status);
    // With a total of zero or less the bar is left alone, but the status text and the abort answer
    // still work.
    if (total > 0)
        (void)w.progress->step(done, total);
    return w.progress->aborted();
}

void SetupTransferUi::progress_close()
{
    Windows& w = windows();
    w.progress.reset();
}

void SetupTransferUi::error_show(const char* title, const char* text)
{
    message_box(title, text, PROMPT_ERROR_BOX, mailbox_ui().owner(), nullptr);
}

bool SetupTransferUi::yes_no(const char* title, const char* text)
{
    return message_box_yes_no(title, text, 0, mailbox_ui().owner(), nullptr);
}

void SetupTransferUi::export_result(const String& path, double saved_percent, const String& failures)
{
    String wide;
    path_to_wide(path, wide, CP_UTF8_CODEPAGE);
    // Declared outside the block below because the result window is given a pointer into its
    // buffer.
    String message_w;
    // Without failures the window gets null instead of a text, so the introductory sentence
    // appears only when a list follows it.
    if (failures.length > 0) {
        String text = String::from_cstr("The export file was created, but not everything could be gathered:\r\n");
        text.append(failures);
        (void)string_to_wide(text, message_w, CP_UTF8_CODEPAGE);
    }
    (void)export_result_show(mailbox_ui().owner(), wide, failures.length > 0 ? message_w.data_w() : nullptr,
                             u"Export Settings", nullptr, saved_percent);
}

void SetupTransferUi::import_result(const String& log)
{
    // An empty log is passed as null and with other window flags than a filled one.
    TextMessageWindow w;
    (void)w.run(mailbox_ui().owner(), "Import Settings", "Import complete.", log.length > 0 ? cstr(log) : nullptr,
                log.length > 0 ? 0x1800000 : 0x3800000);
}

void SetupTransferUi::pump() { (void)messages_pump_no_input(); }

} // namespace ostrel
