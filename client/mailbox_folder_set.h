#pragma once
// Operations on a mailbox's whole list of folders (position 0 the Inbox, 1
// the Outbox, 2 the Trash, 3 Sent, 4 Spam, 5 the Quarantine, then the
// user's folders), for the mailbox wizard, the closing and the commands.
// The Outbox and Trash lookups and the folder limits live with the deletes
// (message_delete.h), the sender's return to the Inbox with the spam lists
// (spam_lists.h).
//
// GUI thread only.

namespace ostrel {

class Mailbox;

// Empties the mailbox's folder list (the deletion history forgets the
// folders that go), then adds the six stock folders in their order, each
// named by its stock name.
void mailbox_stock_folders_create(Mailbox* mailbox);
// For each of the folders at positions 1 to 5 that exists: base joined with
// the folder's name is created with any missing parents and becomes the
// folder's directory. The Inbox is the mailbox's own folder and is left
// alone. False when a directory could not be created (the others are still
// made).
bool mailbox_folder_dirs_create(Mailbox* mailbox, const char* base);
// The name the mailbox shows as its sender: its "SigName" when not empty,
// else its name. Never null.
const char* mailbox_display_name(const Mailbox* mailbox);

} // namespace ostrel
