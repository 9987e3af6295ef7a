// Export and Import Contacts (see contacts_commands.h).

#include "client/contacts/contacts_commands.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "window/kx_framework.h"
#include "client/small_tools.h"

namespace ostrel {

ContactImportState& contacts_import_state()
{
    static ContactImportState state;
    return state;
}

namespace {

void export_command(int32_t, int32_t)
{
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return;
    ContactImportState& s = contacts_import_state();
    (void)contacts_export(*book, s.export_path, s.import_path, kx::main_window_get());
}

void import_command(int32_t, int32_t)
{
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return;
    (void)contacts_import_run(*book, contacts_import_state(), kx::main_window_get());
}

} // namespace

void contacts_commands_install()
{
    (void)command_handler_set(COMMAND_CONTACTS_EXPORT, export_command);
    (void)command_handler_set(COMMAND_CONTACTS_IMPORT, import_command);
}

} // namespace ostrel
