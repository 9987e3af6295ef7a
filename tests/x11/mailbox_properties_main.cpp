// The Mailbox Properties dialog for mailbox_properties_test: a mailbox in a
// fresh folder, its dialog opened as the client opens it. Argument: the log
// file. It logs "shown name=<friendly name> port=<port>" once each run's
// window is up and has the focus on "Friendly name", then "saved name=...
// port=..." or "cancelled" when the run ends; it runs the dialog twice
// (edit, then reopen) and ends.
//
// "read LOG FOLDER": no window; the mailbox "Home" whose mailbox.dat lies
// in FOLDER is loaded as the client loads it, and "read protocol=<0|1>
// port=<port> custom=<custom template names, ',' between>" is logged.

#include "client/mailbox.h"
#include "client/mailbox_properties_window.h"
#include "controls/edit/kx_editbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_main_window.h"
#include "window/kx_framework.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

using x11_program::log_line;

std::string narrow(const kx::String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

void shown(ostrel::MailboxPropertiesWindow& w)
{
    kx::String name, port;
    (void)w.name->text_get(name);
    (void)w.port->text_get(port);
    log_line("shown name=" + narrow(name) + " port=" + narrow(port));
}

int read_run(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    x11_program::log_path() = argv[2];
    ostrel::Mailbox m;
    m.name = kx::String::from_cstr("Home");
    m.folder_set(kx::String::from_cstr(argv[3]));
    (void)m.mailbox_settings_exchange(true, 0);
    std::string custom;
    for (int i = ostrel::MAILBOX_STOCK_TEMPLATES; i < m.templates.count; ++i) {
        if (!custom.empty())
            custom.push_back(',');
        custom.append(narrow(m.templates.at(i)->name));
    }
    log_line("read protocol=" + std::to_string(m.protocol_in) + " port=" + std::to_string(m.port) +
             " custom=" + custom);
    return 0;
}

int app_main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "read")
        return read_run(argc, argv);
    if (!x11_program::start(argc >= 2, "mailbox_properties: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    kx::controls_register();
    kx::menu_window_install();
    char root[] = "/tmp/mbp-walk-XXXXXX";
    if (!::mkdtemp(root))
        return 3;
    ostrel::Mailbox m;
    m.name = kx::String::from_cstr("Home");
    m.folder_set(kx::String::from_cstr(root));
    m.stock_folders_add();
    m.email = kx::String::from_cstr("ann@example.test");
    m.port = 110;
    (void)m.mailbox_state_set(ostrel::MAILBOX_IDLE);
    (void)ostrel::MailboxPropertiesWindow::shown_hook_set(shown);
    for (int run = 0; run < 2; ++run) {
        const bool ok = ostrel::mailbox_properties_run(m, nullptr, ostrel::MAILBOX_PAGE_INFO);
        log_line(ok ? "saved name=" + narrow(m.name) + " port=" + std::to_string(m.port) : std::string("cancelled"));
        // With no client window here, the run's dialog was the process's
        // first window, so its end asked the thread to quit: the next run
        // is not to end on that quit, nor its dialog to stand as the main
        // window.
        kx::main_window_set(nullptr);
        kx::main_window_handle_set(0);
        kx::PfMsg quit;
        while (kx::pf_peek_message(&quit, 0, kx::PF_WM_QUIT, kx::PF_WM_QUIT, kx::PF_PM_REMOVE)) {
        }
    }
    (void)std::system((std::string("rm -rf '") + root + "'").c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
