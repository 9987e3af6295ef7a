// The "Illegal Operation" window, which the reporter process shows over a
// saved crash report: the report, the user's address and comments, and
// "Inform Us", "Copy Report" and "Exit".

#include "dialogs/kx_system_service_windows.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "system/report/kx_crash.h"
#include "window/kx_message_box.h"

#include <cstdio>

namespace kx {

namespace {

// Shows saved crash reports and sends one when the user asks for it. crash_reporter_main handles a
// single report by path, crash_reports_offer goes through those not yet shown, and both mark a
// report as shown before they pass its text to crash_report_dialog. CrashReportWindow notes the
// button in pressed and stores address and comments in crash_email_text and crash_comments_text;
// the dialog function sends only after the window is closed.
constexpr const char* k_caption = "Illegal Operation";

String numbered(int32_t id) { return String::from_format("%d", int(id)); }

} // namespace

CrashReportWindow::CrashReportWindow(const String& text) : report_text(text)
{
    // The product may have no short name set; formatting a null pointer with %s would be
    // undefined.
    const char* short_name = product_info.maker_short_name ? product_info.maker_short_name : "";
    const String apology_text = String::from_format(
        "We apologize for the inconvenience, but the program has performed an illegal operation and must close.  "
        "Please report this problem to %s by clicking the \"Inform Us\" button below.",
        short_name);
    apology = form.text_add(FORM_NEW_ROW, apology_text.data);
    // Each named control carries its CRASH_ id as decimal text, so it can be found by number.
    apology->name_set(numbered(CRASH_APOLOGY).data);

    report = form.editbox_add(FORM_NEW_ROW | FORM_GROUP_STRETCH);
    report->name_set(numbered(CRASH_REPORT_TEXT).data);
    report->multiline_set(true);
    report->minimum_lines = 12;
    report->options |= EDIT_READ_ONLY;
    report->text_set(text.length > 0 ? text.data : "");

    TextControl* email_label = form.text_add(
        FORM_NEW_ROW, "Please enter your email address.  This is optional but recommended because reproducing the "
                      "crash may require a few questions.");
    email_label->name_set(numbered(CRASH_EMAIL_LABEL).data);
    email = form.editbox_add(FORM_NEW_ROW);
    email->name_set(numbered(CRASH_EMAIL).data);
    email->limit_set(320);

    TextControl* comments_label = form.text_add(FORM_NEW_ROW, "Comments / steps to reproduce:");
    comments_label->name_set(numbered(CRASH_COMMENTS_LABEL).data);
    comments = form.editbox_add(FORM_NEW_ROW);
    comments->name_set(numbered(CRASH_COMMENTS).data);
    comments->multiline_set(true);
    comments->minimum_lines = 4;

    form.divider_add(FORM_NEW_ROW);
    inform = form.button_add(FORM_NEW_ROW, "Inform Us");
    inform->command = CRASH_INFORM_US;
    copy = form.button_add(0, "Copy Report");
    copy->command = CRASH_COPY_REPORT;
    exit = form.button_add(0, "Exit");
    exit->command = CRASH_EXIT;
    // Nothing to send to without a support address.
    if (crash_report_support_address().length <= 0)
        inform->enabled_set(false);
    arrange_flags = LAYOUT_GROW;
    form.focus_control = email;
}

bool CrashReportWindow::control_command(Control* c)
{
    // Copies the stored report text, without address or comments, and leaves the window open for
    // another choice.
    if (c == copy) {
        (void)clipboard_set_text(report_text);
        return true;
    }
    if (c == inform || c == exit) {
        if (c == inform) {
            const String address = email->text_get_narrow();
            // The address is optional, so an empty one passes. An invalid one keeps the window
            // open, and nothing is stored because the check comes before both assignments.
            if (address.length > 0 && !crash_email_valid(address)) {
                kx::message_box("Error", "Please enter a valid email address.", MESSAGE_ICON_ERROR, this, nullptr);
                return true;
            }
            crash_email_text = address;
            crash_comments_text = comments->text_get_narrow();
        }
        // Set before end, because crash_report_dialog reads it once the loop is over. Exit gets
        // here without storing the address or the comments.
        pressed = static_cast<ButtonControl*>(c)->command;
        end(form.control_index_of(c));
        return true;
    }
    return DialogWindow::control_command(c);
}

bool crash_report_dialog(WindowBase* owner, const String& text)
{
    CrashReportWindow d(text);
    if (!d.create(owner, k_caption))
        return false;
    const WindowRef self(&d);
    d.show();
    prompt_window_loop(d);
    // If the window was destroyed during the loop, its members cannot be read, and the report
    // counts as not sent.
    if (!self.alive())
        return false;
    // Taken out before close_and_clear, as both are needed after the window is gone.
    const int32_t pressed = d.pressed;
    const String report = d.report_text;
    d.close_and_clear();
    if (pressed != CRASH_INFORM_US)
        return false;
    // Lives until the function returns, so it spans the whole sending.
    BusyIndicator busy;
    return crash_report_send(report);
}

// Answers 2 when the report cannot be read and 0 otherwise, even if the user chose not to send it.
// A null path is treated as an empty one.
int crash_reporter_main(const char* report_path)
{
    crash_report_prepare();
    const String path = String::from_cstr(report_path ? report_path : "");
    String text;
    bool cut = false;
    if (!crash_report_read(path, text, cut)) {
        std::fprintf(stderr, "Not a crash report of this user's: %s\n", report_path ? report_path : "");
        return 2;
    }
    (void)crash_report_mark_shown(path);
    // Added before the dialog gets the text, so a copied or sent report carries the note as well.
    if (cut)
        text.append_cstr("\r\n\r\n[The rest of the report was too long to show.]");
    const bool sent = crash_report_dialog(nullptr, text);
    std::fprintf(stderr, "Crash report %s.\n", sent ? "sent" : "not sent");
    return 0;
}

void crash_reports_offer(WindowBase* owner)
{
    Vector<String> reports;
    crash_reports_unshown(reports);
    for (int i = 0; i < reports.count; ++i) {
        const String& path = *reports.at(i);
        String text;
        bool cut = false;
        // An unreadable report is marked as shown too, but opens no window, so it does not come up
        // again at the next offer.
        const bool readable = crash_report_read(path, text, cut);
        // Offered once, whatever the user does with it.
        (void)crash_report_mark_shown(path);
        if (readable)
            (void)crash_report_dialog(owner, text);
    }
}

} // namespace kx
