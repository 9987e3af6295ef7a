// A program running one mailing of the client's mass-mail operation on a
// real display: a scripted main loop builds three messages (a Japanese
// and an Arabic name, a long subject, an HTML body) with the progress
// dialog up, asks the operation's preview decision (the real send preview
// window), then sends with the progress dialog's Pause honoured, and the
// operation shows its report (the real "Operation Complete" window).
// Argument: the log file.
//
// Lines of the log: "building" once the progress dialog is up; "place
// send X Y" (the preview's Send Emails button, screen middle) whenever the
// preview is laid out; "sending" and "place pause X Y" once the sending
// dialog is up; "paused" when the user paused it and "resumed" when the
// wait it held ended; "report" once the report is on the screen; "result
// <n>" with the run's result at the end.

#include "client/mass_mail/mass_mail_operation.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "message/kx_email.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <memory>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

void place(const std::string& name, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line("place " + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

class WalkPreview : public ostrel::SendPreviewWindow {
public:
    void layout() override
    {
        ostrel::SendPreviewWindow::layout();
        if (hwnd && send_button.flag_test(CONTROL_ON_WINDOW))
            place("send", send_button);
    }
};

class WalkOperation : public ostrel::MassMailOperation {
public:
    int preview_window_run(ostrel::MailingPreview& preview) override
    {
        WalkPreview window;
        window.settings_path.clear();
        const int answer = window.run(main_window_get(), &preview, "help37129.qdfc");
        return answer == ostrel::PREVIEW_RESULT_SEND ? ostrel::PREVIEW_RESULT_SEND : 0;
    }

protected:
    int main_loop() override
    {
        on_sending_begins();
        log_line("building");
        struct Row {
            const char* to;
            const char* subject;
            const char* html;
        } rows[] = {
            {"=?UTF-8?B?5bGx55Sw5aSq6YOO?= <yamada@example.jp>",
             "=?UTF-8?B?5LuK5pel44Gv44CB5bGx55Sw44GV44KTIQ==?= Our spring offers for every customer of the shop, "
             "with a subject long enough to run past the field's end",
             nullptr},
            {"=?UTF-8?B?2YXYrdmF2K8g2LnZhNmK?= <mohamed@example.eg>", "Hello Mohamed", nullptr},
            {"carol@example.org", "Hello Carol", "<p>Dear <b>Carol</b>,</p><p>See you soon.</p>"},
        };
        recipient_count = 3;
        for (const Row& r : rows) {
            Email* e = email_new();
            e->recipient_add(String::from_cstr(r.to));
            e->to = String::from_cstr(r.to);
            e->from = String::from_cstr("Ann Example <ann@example.test>");
            e->subject = String::from_cstr(r.subject);
            e->text = String::from_cstr("Dear friend,\r\n\r\nThank you.");
            if (r.html)
                e->html = String::from_cstr(r.html);
            ++built_count;
            if (on_message_built())
                return 10;
        }
        if (preview_show() != ostrel::PREVIEW_RESULT_SEND)
            return 7;
        (void)on_send_start(0);
        messages_dispatch(0);
        log_line("sending");
        if (!progress_dialog.extra_buttons.empty())
            place("pause", *progress_dialog.extra_buttons.front());
        // The user pauses the sending (the windows kept alive meanwhile);
        // the engine's next wait then holds until the pause ends.
        while (!progress_dialog.paused() && progress_dialog.is_open())
            messages_dispatch(50);
        log_line("paused");
        pump(0);
        log_line("resumed");
        message_successes = 3;
        recipient_successes = 3;
        return 8;
    }
};

void report_shown(MessageWindow& window)
{
    if (dynamic_cast<ostrel::OperationCompleteWindow*>(&window))
        log_line("report");
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "mass_mail_walk: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    (void)MessageWindow::shown_hook_set(report_shown);
    // The program's main window, which owns the mailing's windows as the
    // client's does; it stays hidden.
    WindowBase host;
    if (!x11_program::main_window_make(host, u"Mass mail walk", PF_WS_OVERLAPPEDWINDOW))
        return 3;
    WalkOperation op;
    op.validated = true;
    const int code = op.start();
    if (code == 8)
        op.report_show();
    log_line("result " + std::to_string(code));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
