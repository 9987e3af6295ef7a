// Encrypt/Decrypt of a whole folder.

#include "client/folder_crypt.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/string/kx_secure_clear.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "files/ops/kx_file_ops.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_operation_report.h"
#include "window/kx_message_box.h"

#include <cstdio>
#include <string>

using namespace kx;

namespace ostrel {

namespace {

constexpr const char* k_title = "Encrypt/Decrypt";
// The encryption icon: the dialog, the progress and the report show it.
constexpr int32_t k_icon = 3023;
// Compared with the first four bytes read low byte first, so a file that carries it begins with
// the bytes 6E AD 02 F3.
constexpr uint32_t k_magic = 0xF302AD6E;
// Smallest content that can hold the header: the magic is in bytes 0 to 3 and the method in bytes
// 8 to 11. Bytes 4 to 7 are not looked at here.
constexpr int k_header = 12;

// Builds the value from unsigned bytes, so the pointer needs no alignment and a byte above 7F is
// not sign-extended. The caller must have checked that four bytes are there.
uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

WindowBase* owner_window() { return MailboxPane::active ? MailboxPane::active->host : nullptr; }

// Writes encrypt on OK and leaves the caller's value alone on any other result.
bool ask_default(const char* text, bool& encrypt)
{
    DialogWindow d;
    d.defaults_set();
    d.icon_set(client_icon(k_icon));
    // The text can hold a folder name outside ASCII, so it is converted from UTF-8 for the wide
    // control.
    const std::u16string units = utf16_of_utf8(String::from_cstr(text));
    (void)d.form.text_add_w(units.c_str());
    RadioControl* enc = d.form.radio_add(FORM_NEW_ROW, "Encrypt");
    RadioControl* dec = d.form.radio_add(FORM_NEW_ROW, "Decrypt");
    enc->checked_set(true, CHECKED_SET_QUIET);
    (void)dec;
    // The keys start on the choice: an arrow key changes it, Enter
    // confirms it.
    d.form.focus_control = enc;
    // Has to be taken right after the two radio buttons and before the standard buttons, which add
    // to the form. With a count of 3 at this point, Encrypt is control 1 and Decrypt control 2.
    const int enc_number = d.form.controls.count - 2;
    d.help_set("help37129.qdfc", "Encrypt/Decrypt");
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP);
    d.placement.text_units_set(85, 19);
    if (d.run(owner_window(), k_title) != DIALOG_RESULT_OK)
        return false;
    const String* r = d.form.results.get(enc_number);
    // A non-empty result for the Encrypt button means it was picked; a missing or empty one is
    // taken as Decrypt.
    encrypt = r && r->length > 0;
    return true;
}

void progress_open_default(const char* title, const char* text)
{
    (void)progress_dialog_open(owner_window(), title, text, client_icon(k_icon), 0);
}

// Updates the window and lets pending messages run, since the conversion loop keeps the GUI thread
// to itself between two steps. The abort request is read last, so one noted during the update
// still counts for this step.
bool progress_step_default(const char* name, double fraction)
{
    progress_dialog_text_set(name);
    (void)progress_dialog_update(fraction);
    (void)messages_pump_no_input();
    return progress_dialog_abort_requested();
}

void progress_close_default() { (void)progress_dialog_close(); }

void report_show_default(const String& report)
{
    (void)text_window_show(owner_window(), k_title, report.data ? report.data : "", client_icon(k_icon),
                           TEXT_WINDOW_MODELESS | TEXT_WINDOW_NO_WRAP | TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE |
                               TEXT_WINDOW_PRINT | TEXT_WINDOW_EXIT);
}

void box_default(const char* title, const char* text)
{
    message_box(title, text, MESSAGE_BOX_INFORMATION, owner_window(), client_icon(k_icon));
}

// Retry is the first button added and result 0 is read as Retry, so the order of the two calls
// matters. Any other result means giving up.
bool busy_retry_default()
{
    MessageWindow w;
    w.icon_set(client_icon(k_icon));
    (void)w.retry_button_add();
    (void)w.abort_button_add();
    return w.run(owner_window(), "Busy", "The Mailbox is currently busy receiving or sending email.",
                 MESSAGE_BOX_WARNING) == 0;
}

// The functions in use for every question and window of a run. No member is null, so callers call
// them without a check; crypt_ui_set keeps it that way.
CryptUi g_ui = {ask_default, progress_open_default, progress_step_default, progress_close_default,
                report_show_default, box_default, busy_retry_default};

// Appends one line to the report. The format must take the number first and may then take the
// word; a format without %s ignores it. Text beyond 95 characters would be cut off.
void line(String& report, const char* format, int32_t n, const char* word)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<int>(n), word);
    report.append_cstr(buf);
}

void crypt_handler(int32_t, int32_t)
{
    if (MailboxControl* folder = folder_pane_current())
        (void)crypt_folder_command(*folder);
}

} // namespace

// Goes straight to the real dialog, even while crypt_ui_set has another function in its place.
bool crypt_window_run(const char* text, bool& encrypt) { return ask_default(text, encrypt); }

bool crypt_busy_window_run() { return busy_retry_default(); }

// A null member goes back to the default, not to whatever was set before. The returned table is
// complete, so passing it in again restores the earlier state exactly.
CryptUi crypt_ui_set(const CryptUi& ui)
{
    const CryptUi old = g_ui;
    g_ui.ask = ui.ask ? ui.ask : ask_default;
    g_ui.progress_open = ui.progress_open ? ui.progress_open : progress_open_default;
    g_ui.progress_step = ui.progress_step ? ui.progress_step : progress_step_default;
    g_ui.progress_close = ui.progress_close ? ui.progress_close : progress_close_default;
    g_ui.report_show = ui.report_show ? ui.report_show : report_show_default;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.busy_retry = ui.busy_retry ? ui.busy_retry : busy_retry_default;
    return old;
}

// The length is tested first, so the reads at 0 and 8 stay inside the content. The method is
// compared as a signed number: 1 passes, while 0 and FFFFFFFF, which is -1, do not.
bool crypt_header_is_encrypted(const String& content)
{
    return content.length >= k_header && le32(content.data) == k_magic &&
           static_cast<int32_t>(le32(content.data + 8)) >= 1;
}

// Brings the mailbox into a state the run can use, holds it for the run and then sets it idle
// again. False means that the folder has no mailbox; an empty folder, a refusal or a cancelled
// dialog all return true.
bool crypt_folder_command(MailboxControl& folder)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox)
        return false;
    if (folder.message_count() == 0) {
        g_ui.box(k_title, "The folder does not contain any emails.");
        return true;
    }
    // A locked mailbox is offered for unlocking and stays untouched while
    // it is locked; a busy one is waited for.
    if (mailbox->mailbox_state() == MAILBOX_LOCKED && !mailbox_lock_toggle(mailbox))
        return true;
    // The state is read again because a successful toggle is not taken as proof that the mailbox
    // is now unlocked.
    if (mailbox->mailbox_state() == MAILBOX_LOCKED)
        return true;
    // While a worker receives or sends, the user is asked until it is done
    // or they give up.
    while (mailbox->mailbox_state() != MAILBOX_IDLE) {
        // Each Retry leads to a fresh look at the state, with no limit on the number of tries.
        if (!g_ui.busy_retry())
            return true;
    }
    // The idle state seen by the loop is not yet a hold on the mailbox, so acquiring it can still
    // fail; then nothing is converted.
    if (!mailbox_acquire(mailbox, true))
        return true;
    (void)crypt_folder_run(folder);
    (void)mailbox->mailbox_state_set(MAILBOX_IDLE);
    return true;
}

// Asks for the direction, converts the files one by one and builds the report. False means no
// mailbox or no OK, and then both outputs are untouched. Failed files and a user abort still
// return true, so callers must read the counts to learn how it went.
bool crypt_folder_run(MailboxControl& folder, CryptCounts* counts_out, String* report_out)
{
    Mailbox* mailbox = folder.mailbox;
    if (!mailbox)
        return false;
    const int count = folder.message_count();
    String count_text;
    (void)count_text.format("%d", count);
    count_text.group_thousands(true);
    String text;
    (void)text.format("This tool will encrypt or decrypt all %s emails in the folder \"%s\".", count_text.data,
                      folder.name.length > 0 ? folder.name.data : "");
    bool encrypt = true;
    if (!g_ui.ask(text.data, encrypt))
        return false;
    g_ui.progress_open(k_title, encrypt ? "Encrypting messages..." : "Decrypting messages...");
    String report;
    {
        MemoryStream stream;
        (void)operation_header(encrypt ? "Encrypt All Messages\r\n" : "Decrypt All Messages\r\n", stream);
        report = stream.data;
    }
    report.append_cstr("\r\n");
    // Taken after the dialog has closed, so the time the user spends choosing is not part of the
    // reported duration.
    const uint32_t start = operation_elapsed();
    CryptCounts c;
    // Each message that is reached adds to exactly one counter, unless the user aborts at it. A
    // failure moves on to the next message and does not end the run.
    for (int i = 0; i < count; ++i) {
        const String path = folder.message_path(i);
        String name;
        // The name is for the progress window alone. Without a store or a summary at this index it
        // stays empty and the file is still converted.
        if (folder.store && i < folder.store->summaries.count)
            name = folder.store->summaries.at(i)->file_name_text();
        // The fraction counts the messages before this one: with four messages it is 0, 0.25, 0.5
        // and 0.75. An abort takes effect before this file is opened, and files already converted
        // stay converted.
        if (g_ui.progress_step(name.data ? name.data : "", double(i) / double(count))) {
            report.append_cstr("Operation aborted by the user.\r\n");
            c.aborted = true;
            break;
        }
        // Write access is tested before loading, so a file that cannot be replaced is counted here
        // without being converted first.
        if (path.length == 0 || !file_can_open_rw(path.data)) {
            ++c.open_failed;
            continue;
        }
        String content;
        if (file_read_string(path.data, content, 0) != 0) {
            ++c.load_failed;
            continue;
        }
        // Applies in both directions: a plain message of 11 bytes is also counted as a header
        // error.
        if (content.length < k_header) {
            ++c.header_failed;
            continue;
        }
        // Equal means the file already has the wanted form: encrypted when encrypting, plain when
        // decrypting. This prevents a second layer of encryption and lets a run be repeated after
        // an abort, as finished files are passed over.
        if (crypt_header_is_encrypted(content) == encrypt) {
            ++c.already;
            continue;
        }
        // The conversion changes content in place, so the old length has to be kept for the
        // comparison below.
        const int before = content.length;
        bool ok;
        if (encrypt) {
            // A text that begins with the magic but no method would be
            // left as it is: that is no conversion.
            ok = mailbox->message_text_encrypt(content) && content.length != before;
        } else {
            bool was = false;
            ok = mailbox->message_text_decrypt(content, &was);
        }
        if (!ok) {
            ++c.crypt_failed;
            // The buffer can hold readable message text, and the continue would bypass the wipe at
            // the end of the loop.
            secure_clear(content);
            continue;
        }
        // A new file beside the old one, synced and renamed over it: the
        // old one stays whole until the new one is complete.
        if (file_replace_atomic(path.data, content.data, content.length) == 0)
            ++c.done;
        else
            ++c.change_failed;
        secure_clear(content);
    }
    const char* done_word = encrypt ? "encrypted" : "decrypted";
    // This line is written even for 0, so the report has a result in every case; the other
    // outcomes appear when they occurred.
    line(report, "%d : message %s\r\n", c.done, done_word);
    if (c.already)
        line(report, "%d : message already %s\r\n", c.already, done_word);
    if (c.open_failed)
        line(report, "%d : file open failed\r\n", c.open_failed, "");
    if (c.header_failed)
        line(report, "%d : header load error\r\n", c.header_failed, "");
    if (c.load_failed)
        line(report, "%d : message load error\r\n", c.load_failed, "");
    if (c.crypt_failed)
        line(report, "%d : %s failed\r\n", c.crypt_failed, encrypt ? "encryption" : "decryption");
    if (c.change_failed)
        line(report, "%d : change failed\r\n", c.change_failed, "");
    g_ui.progress_close();
    operation_completed_text(report, int64_t(operation_elapsed() - start));
    g_ui.report_show(report);
    // The outputs are filled after the report was shown, so the text handed out includes the
    // completion lines.
    if (counts_out)
        *counts_out = c;
    if (report_out)
        *report_out = report;
    return true;
}

void folder_crypt_install() { (void)command_handler_set(16490, crypt_handler); }

} // namespace ostrel
