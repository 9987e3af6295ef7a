// The Folder Properties dialog over a folder of a fresh mailbox under
// /tmp, for look/folder_properties_look.sh: "user" a user folder with a
// long CJK, Arabic and emoji name, "outbox" the Outbox (no Quota group),
// "sub" a subfolder (its storage field disabled). It stays up until closed.

#include "client/client_images.h"
#include "client/folder_properties.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

kx::String s(const char* t) { return kx::String::from_cstr(t); }

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "folder_properties_look: no X display"))
        return 2;
    kx::controls_register();
    kx::menu_window_install();
    ostrel::client_icon_resources_assign();
    char root[] = "/tmp/fp-look-XXXXXX";
    if (!::mkdtemp(root))
        return 3;
    ostrel::Mailbox m;
    m.name = s("Home");
    m.folder_set(s(root));
    m.stock_folders_add();
    kx::String name = s("\xE4\xBC\x9A\xE8\xAD\xB0 \xD8\xA7\xD8\xAC\xD8\xAA\xD9\x85\xD8\xA7\xD8\xB9 meetings \xF0\x9F\x93\x85 of "
                        "the long-running committee");
    ostrel::MailboxControl* user = m.folder_add(name);
    kx::String sub = s("Minutes");
    ostrel::MailboxControl* child = user ? user->subfolder_add(sub, false) : nullptr;
    if (!user || !child)
        return 4;
    user->folder_set(s((std::string(root) + "/Folder7").c_str()));
    (void)std::system((std::string("mkdir -p '") + root + "/Folder7'").c_str());
    user->max_age_used = 1;
    user->max_age = 30;
    const char* kind = argc > 1 ? argv[1] : "user";
    ostrel::MailboxControl* f = std::strcmp(kind, "outbox") == 0 ? m.folders.at(1)
                                : std::strcmp(kind, "sub") == 0   ? child
                                                                  : user;
    ostrel::FolderProperties p;
    ostrel::folder_properties_load(p, *f, nullptr);
    ostrel::FolderPropertiesWindow w(p.limits_apply);
    const bool ok = w.run_on(nullptr, *f, nullptr);
    (void)std::system((std::string("rm -rf '") + root + "'").c_str());
    return ok ? 10 : 11;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
