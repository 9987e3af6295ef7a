// The Import Messages window of the MAPI source on a real display, for
// look/mapi_import_look.sh: the settings box filled with a profile, a store
// named in CJK and a long folder path. It stays up until it is closed.

#include "client/mapi/mapi_settings_box.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"

namespace {

int app_main(int argc, char**)
{
    if (!x11_program::start(argc >= 1, "mapi_import_look: no X display"))
        return 2;
    kx::controls_register();
    ostrel::ImportMapiWindow d;
    ostrel::MapiImportSettings s;
    s.profile_used = true;
    s.profile_name = kx::String::from_cstr("Local Mail");
    s.profile_password = kx::String::from_cstr("secret");
    s.store_used = true;
    s.store_name = kx::String::from_cstr("Archiv M\xFCller");
    s.folder_path = kx::String::from_cstr("\\Inbox\\Reports\\2026\\Quarterly reports from the regional offices");
    if (!d.create(nullptr, "Import Messages"))
        return 3;
    d.box.values_set(s);
    d.show();
    return kx::prompt_window_loop(d) + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
