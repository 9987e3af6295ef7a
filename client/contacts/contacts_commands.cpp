// Export and Import Contacts (see contacts_commands.h).

#include "client/contacts/contacts_commands.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/contacts/contact.h"
#include "client/contacts/contact_list_pane.h"
#include "dialogs/kx_input_window.h"
#include "window/kx_error_box.h"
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
    // The editor's edits reach the store before it is written.
    if (ContactListPane* p = contact_list_pane())
        p->list_select(p->list.selected_index_get());
    ContactImportState& s = contacts_import_state();
    (void)contacts_export(*book, s.export_path, s.import_path, kx::main_window_get());
}

void import_command(int32_t, int32_t)
{
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return;
    ContactListPane* p = contact_list_pane();
    if (p)
        p->list_select(p->list.selected_index_get());
    const bool imported = contacts_import_run(*book, contacts_import_state(), kx::main_window_get());
    if (p && imported)
        p->list_fill();
}

void beep()
{
    if (small_tools_ui().error_sound)
        small_tools_ui().error_sound();
}

// contact_add_prompt: the name asked until it is valid and not listed.
void add_command(int32_t, int32_t)
{
    ContactListPane* p = contact_list_pane();
    if (!p)
        return;
    kx::String name;
    for (;;) {
        kx::InputWindow w;
        if (!w.run(kx::main_window_get(), "Add Contact",
                   "Please enter the name of the new contact, as it will appear in the Contact List.", 100, 0x80,
                   name.length > 0 ? &name : nullptr))
            return;
        name = w.value_get();
        (void)name.trim_left_w();
        (void)name.trim_right_w();
        if (name.length == 0) {
            kx::error_box(kx::main_window_get(), nullptr, "That name is not valid.", "Error");
            continue;
        }
        if (p->model.listed(name)) {
            kx::error_box(kx::main_window_get(), nullptr, "There is already a contact with that name.", "Error");
            continue;
        }
        break;
    }
    (void)p->contact_create(name);
}

void pane_command(int32_t id, int32_t)
{
    ContactListPane* p = contact_list_pane();
    if (!p || !p->command_run(id))
        beep();
}

} // namespace

void contacts_commands_install()
{
    (void)command_handler_set(COMMAND_CONTACTS_EXPORT, export_command);
    (void)command_handler_set(COMMAND_CONTACTS_IMPORT, import_command);
    (void)command_handler_set(COMMAND_CONTACT_ADD, add_command);
    for (int32_t id : {COMMAND_CONTACT_DELETE, COMMAND_CONTACT_RENAME, COMMAND_CONTACT_FAVORITES})
        (void)command_handler_set(id, pane_command);
}

} // namespace ostrel
