// The message tools' windows as a user meets them, for
// look/message_tools_look.sh: "redirect" the Redirect dialog with a long
// remembered address list (CJK and Arabic names), "resend" the Resend
// question for 1,234 messages, "crypt" the Encrypt/Decrypt dialog for a
// folder with a long non-Latin name, "busy" its question while the mailbox
// is busy. It stays up until it is closed.

#include "client/client_images.h"
#include "client/folder_crypt.h"
#include "client/message_resend.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "message_tools_look: no X display"))
        return 2;
    kx::controls_register();
    // The windows' own icons, as the program binds them.
    ostrel::client_icon_resources_assign();
    const std::string kind = argc > 1 ? argv[1] : "redirect";
    if (kind == "resend") {
        bool keep = true;
        return ostrel::resend_window_run(1234, keep) + 10;
    }
    if (kind == "busy")
        return ostrel::crypt_busy_window_run() ? 11 : 10;
    if (kind == "crypt") {
        bool encrypt = true;
        return ostrel::crypt_window_run("This tool will encrypt or decrypt all 1,234 emails in the folder "
                                        "\"\xe9\x83\xb5\xe4\xbb\xb6 Projects \xd8\xa8\xd8\xb1\xd9\x8a\xd8\xaf "
                                        "\xf0\x9f\x93\xa6 with a rather long name\".",
                                        encrypt) +
               10;
    }
    ostrel::RedirectChoice choice;
    choice.to = kx::String::from_cstr("\xe5\xb1\xb1\xe7\x94\xb0 <yamada@example.jp>, Omar \xd8\xb9\xd9\x85\xd8\xb1 "
                                      "<omar@example.test>, a.very.long.address.for.testing@subdomain.example.org");
    choice.update_date = true;
    for (const char* s : {"bob@one.test", "dave@two.test", "\xe5\xb1\xb1\xe7\x94\xb0 <yamada@example.jp>"})
        choice.suggestions.push_back(kx::String::from_cstr(s));
    return ostrel::redirect_window_run(choice) + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
