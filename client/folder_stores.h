#pragma once
// The program's message stores: one per folder of every loaded mailbox,
// opened once the mailboxes are, so that the navigation tree counts what
// the folders hold and the workers hand their messages to the GUI thread
// through each folder's queue.
//
// GUI thread only, except where said.

namespace ostrel {

class MailboxControl;

// Opens a store for every folder (and sub-folder) that has none, reading
// its list, and routes the spam-filter pass's filed messages through the
// folders' queues. Calling it again opens only what is new.
void folder_stores_open();
// Drains every folder's queue into its files and list; true when a list
// changed.
bool folder_stores_drain();
// Reads a folder's list again after its files changed on disk.
void folder_store_reload(MailboxControl* folder);

} // namespace ostrel
