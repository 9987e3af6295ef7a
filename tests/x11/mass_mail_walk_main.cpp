// A program running one mailing of the client's mass-mail operation on a
// real display, through the engine's own run: three recipients (a Japanese
// and an Arabic name, a long subject, an HTML body) merged from list text,
// built with the progress dialog up, the operation's preview decision (the
// real send preview window), then sent into a pickup folder with the
// progress dialog's Pause honoured, and the operation's report (the real
// "Operation Complete" window).
// Argument: the log file; the messages are written into "outbox" beside it.
//
// Lines of the log: "building" once the progress dialog is up; "place
// send X Y" (the preview's Send Emails button, screen middle) whenever the
// preview is laid out; "sending" and "place pause X Y" once the sending
// dialog is up; "place pause X Y" again and "paused" when the engine is
// held by the user's pause, "resumed" when the hold ended; "report" once
// the report is on the screen; "written <n>" with the messages in the
// folder and "result <n>" with the run's result at the end.

#include "client/data_folder.h"
#include "client/mass_mail/mass_mail_command.h"
#include "client/mass_mail/mass_mail_operation.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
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
    void on_sending_begins() override
    {
        MassMailOperation::on_sending_begins();
        log_line("building");
    }
    bool on_send_start(int value) override
    {
        const bool stop = MassMailOperation::on_send_start(value);
        log_line("sending");
        if (!progress_dialog.extra_buttons.empty())
            place("pause", *progress_dialog.extra_buttons.front());
        // The user pauses before the first message goes (the windows kept
        // alive meanwhile); the engine's next wait then holds.
        while (!progress_dialog.paused() && progress_dialog.is_open())
            messages_dispatch(50);
        return stop;
    }
    void sleep_step(uint32_t ms) override
    {
        // Only the pause's hold sleeps. The pause relabels its button
        // ("Unpause") and lays the dialog out again by a posted message:
        // the button is placed again once the hold has pumped that.
        if (++held_steps_ == 2) {
            if (!progress_dialog.extra_buttons.empty())
                place("pause", *progress_dialog.extra_buttons.front());
            log_line("paused");
        }
        MassMailOperation::sleep_step(ms);
    }
    void messages_dispatch(uint32_t ms) override
    {
        MassMailOperation::messages_dispatch(ms);
        if (held_steps_ >= 2 && !resumed_ && !progress_dialog.paused()) {
            resumed_ = true;
            log_line("resumed");
        }
    }

private:
    int held_steps_ = 0;
    bool resumed_ = false;
};

int written_count(const std::string& folder)
{
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The messages, beside the folder's numbering file and its lock.
            n += name.size() > 4 && name.compare(name.size() - 4, 4, ".EML") == 0 ? 1 : 0;
        }
        ::closedir(d);
    }
    return n;
}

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
    const std::string log = argv[1];
    const std::string outbox = log.substr(0, log.find_last_of('/') + 1) + "outbox";
    (void)::mkdir(outbox.c_str(), 0700);
    // The user's data folder, which the client's start makes.
    const String data = ostrel::client_data_folder();
    std::error_code ignored;
    (void)std::filesystem::create_directories(data.data ? data.data : "", ignored);
    WalkOperation op;
    // The address book's list text as the Mass Mail command hands it over.
    op.recipient_text_add(String::from_cstr("\xEF\xBB\xBF" "Email,FirstName\r\n"
                                            "yamada@example.jp,\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\r\n"
                                            "mohamed@example.eg,\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\r\n"
                                            "carol@example.org,Carol\r\n"));
    op.simple_merge = String::from_cstr("Email");
    op.write_to_directory = String::from_cstr(outbox.c_str());
    op.from = String::from_cstr("Ann Example <ann@example.test>");
    op.subject = String::from_cstr("[[FirstName]], our spring offers for every customer of the shop, with a subject "
                                   "long enough to run past the field's end");
    op.text_body = String::from_cstr("Dear [[FirstName]],\r\n\r\nThank you.\r\n");
    op.text_body_charset = String::from_cstr("UTF-8");
    op.html_body = String::from_cstr("<p>Dear <b>[[FirstName]]</b>,</p><p>See you soon.</p>");
    op.html_body_charset = String::from_cstr("UTF-8");
    if (!op.validate()) {
        log_line(std::string("invalid ") + (op.log.error_text.data ? op.log.error_text.data : ""));
        return 4;
    }
    const int code = op.start();
    op.progress_close();
    if (ostrel::mass_mail_result_next(code, op.run_stopped) == ostrel::MassMailNext::report_then_end)
        op.report_show();
    log_line("written " + std::to_string(written_count(outbox)));
    log_line("result " + std::to_string(code));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
