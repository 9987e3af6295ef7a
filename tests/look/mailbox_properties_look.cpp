// The Mailbox Properties dialog over a filled mailbox (a long friendly
// name, CJK and Arabic text, a custom template), opened at the tab given
// as the argument ("0" to "6"), for look/mailbox_properties_look.sh. The
// mailbox's folder is a fresh one under /tmp. It stays up until closed.

#include "client/mailbox.h"
#include "client/mailbox_properties.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <string>

namespace {

kx::String s(const char* t) { return kx::String::from_cstr(t); }

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "mailbox_properties_look: no X display"))
        return 2;
    kx::controls_register();
    kx::menu_window_install();
    char root[] = "/tmp/mbp-look-XXXXXX";
    if (!::mkdtemp(root))
        return 3;
    ostrel::Mailbox m;
    m.name = s("B\xFCro Mailbox with a rather long friendly name");
    m.folder_set(s(root));
    m.stock_folders_add();
    m.email = s("\"Ann Example\" <ann@example.test>");
    m.sig_name = s("Ann Example, Head of a Rather Long Department Name");
    m.auto_detect_in = 0;
    m.server = s("imap.example.test");
    m.protocol_in = 1;
    m.port = 993;
    m.user = s("ann");
    m.password = s("secret");
    m.incoming_tls = ostrel::TLS_CERTIFIED;
    m.auto_detect_out = 0;
    m.smtp_name = s("smtp.example.test");
    m.smtp_port = 587;
    m.smtp_auth_type = 1;
    m.smtp_auth_user = s("ann@example.test");
    m.smtp_auth_pass = s("smtp secret");
    m.delete_days = 2.5;
    ostrel::MailboxTemplate custom;
    custom.text = s("Thanks, [[FromFirstName]]! \xE9\x83\xB5\xE4\xBB\xB6 \xD8\xA8\xD8\xB1\xD9\x8A\xD8\xAF \xF0\x9F\x93\xA7\r\n");
    custom.name = s("Thanks");
    m.templates.add(custom);
    m.attachments = s("/home/ann/terms.pdf\r\n/home/ann/notes.txt");
    m.mailbox_state_set(ostrel::MAILBOX_IDLE);
    const int page = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool ok = ostrel::mailbox_properties_run(m, nullptr, page);
    (void)std::system((std::string("rm -rf '") + root + "'").c_str());
    return ok ? 10 : 11;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
