/*
 * Rebuilds a mailbox's stock folders, gives them directories on disk and picks the name shown for
 * its sender. The functions share no state beyond the mailbox passed in, and each accepts a null
 * one. Directories are made only for folders already in the list, so the list has to be filled
 * first.
 */
#include "client/mailbox_folder_set.h"

#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_path.h"

using namespace kx;

namespace ostrel {

void mailbox_stock_folders_create(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    // An undo must never reach a folder that is gone.
    for (int i = 0; i < mailbox->folders.count; ++i)
        deletion_history_forget(*mailbox->folders.at(i));
    mailbox->folders.clear();
    mailbox->stock_folders_add();
}

bool mailbox_folder_dirs_create(Mailbox* mailbox, const char* base)
{
    if (!mailbox || !base || !*base)
        return false;
    bool ok = true;
    const String root = String::from_cstr(base);
    // The second bound ends the loop early when the list is shorter than the stock set; the first
    // keeps it off the user's folders.
    for (int i = FOLDER_KIND_OUTBOX; i < STOCK_FOLDER_COUNT && i < mailbox->folders.count; ++i) {
        MailboxControl* f = mailbox->folders.at(i);
        const String path = path_join(root, f->name);
        if (!folder_exists(path.data) && !create_folders(path.data)) {
            ok = false;
            continue;
        }
        f->folder_set(path);
    }
    return ok;
}

const char* mailbox_display_name(const Mailbox* mailbox)
{
    if (!mailbox)
        return "";
    const String& shown = mailbox->sig_name.length > 0 ? mailbox->sig_name : mailbox->name;
    return shown.data ? shown.data : "";
}

} // namespace ostrel
