// The contact import's windows on a real display, for
// look/contacts_import_look.sh: the import wizard over a store that holds
// contacts, or (CONTACTS_LOOK=map) the field map of a Google-style CSV
// header. Each stays up until it is closed.

#include "client/contacts/contact_editing.h"
#include "client/contacts/contacts_windows.h"
#include "controls/kx_controls.h"
#include "controls/kx_radio_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
#include <cstring>

namespace {

int app_main(int argc, char**)
{
    if (!x11_program::start(argc >= 1, "contacts_import_look: no X display"))
        return 2;
    kx::controls_register();
    const char* what = std::getenv("CONTACTS_LOOK");
    if (what && std::strcmp(what, "map") == 0) {
        ostrel::AddressBook book;
        ostrel::ContactWindowsUi ui(nullptr);
        const char header[] = "Name,Given Name,Family Name,E-mail 1 - Value,Phone 1 - Value,Organization,"
                              "Address 1 - Street,Address 1 - City,Birthday,Gender,Notes,Hobby,Birth Year,"
                              "\xE6\x98\xB5\xE7\xA7\xB0 (nickname)\r\n";
        return ostrel::contacts_read(book, kx::String::from_cstr(header), true, ostrel::CONTACT_MERGE_DUPLICATE, &ui,
                                     0)
                   ? 10
                   : 11;
    }
    ostrel::ImportWizard d;
    d.from_csv->checked_set(true, kx::CHECKED_SET_QUIET);
    d.file->path_set("/home/ann/Documents/contacts from Google.csv");
    d.merge[1]->checked_set(true, kx::CHECKED_SET_QUIET);
    if (!d.create(nullptr, ostrel::IMPORT_CONTACTS_TITLE))
        return 3;
    d.show();
    return kx::prompt_window_loop(d) + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
