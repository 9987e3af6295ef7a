// A program that runs Compose with Template (command 16489) for a client
// with one mailbox, for the X11 case. Arguments: the log file and an
// empty folder for the mailbox. The template chooser comes up; once it is
// on the screen the program logs "place list <x> <y>" (the middle of its
// template list) and "ready". When the chooser is answered the compose
// window opens; what it is given is logged first as "compose template=<n>
// title=<title> body=<the body's first line>". The program ends with the
// compose window, logging "done <result>".

#include "client/client_settings.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/compose/compose_window.h"
#include "client/compose/template_chooser.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "files/paths/kx_narrow_path.h"
#include "tests/x11/program_start.h"

#include <sys/stat.h>

#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

void place(const char* tag, Control& c)
{
    Rect r;
    c.inner_rect_screen_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

void chooser_shown(WindowBase& w)
{
    if (auto* chooser = dynamic_cast<ostrel::TemplateChooserWindow*>(&w)) {
        place("list", chooser->list);
        log_line("ready");
    }
}

int open_logged(ostrel::ComposeWindowSetup& setup)
{
    const String& body = setup.html ? setup.fields.html : setup.fields.text_body;
    std::string text(body.data ? body.data : "", size_t(body.length > 0 ? body.length : 0));
    text = text.substr(0, text.find_first_of("\r\n"));
    log_line("compose template=" + std::to_string(setup.template_index) + " title=" + setup.title +
             " body=" + text);
    return ostrel::compose_window_run(setup);
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "template_choice: no X display, or no log file and mailbox folder"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string folder = argv[2];
    controls_register();
    message_windows_install();
    dialog_windows_install();

    static ostrel::ClientSettings settings;
    ostrel::EmailClient& c = ostrel::email_client();
    c.running = 1;
    c.settings = &settings;
    ostrel::Mailbox* m = c.mailbox_add_by_name(String::from_cstr("Home"));
    m->folder_set(String::from_cstr(folder.c_str()));
    m->email = String::from_cstr("\"Ann Smith\" <ann@example.test>");
    m->stock_folders_add();
    ostrel::MailboxTemplate weekly;
    weekly.name = String::from_cstr("Weekly report");
    weekly.text = String::from_cstr("Weekly figures from [[FromName]].\r\n");
    m->templates.add(weekly);
    (void)m->mailbox_state_set(ostrel::MAILBOX_IDLE);
    for (int k = 0; k < m->folders.count; ++k) {
        const String dir = ostrel::folder_directory(m->folders.at(k));
        (void)::mkdir(dir.data ? dir.data : "", 0700);
    }

    ostrel::template_chooser_install();
    (void)ostrel::compose_open_set(open_logged);
    (void)prompt_shown_hook_set(chooser_shown);
    const bool sent = ostrel::compose_command(1, 1);
    log_line(std::string("done ") + (sent ? "1" : "0"));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
