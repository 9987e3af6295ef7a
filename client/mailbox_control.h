#pragma once
// MailboxControl: one folder of a mailbox (Inbox, Outbox, Trash, Sent, Spam,
// Quarantine, a user folder or a sub-folder).
//
// Here the folder is what the mailbox's settings file needs of it: its
// name, its kind, its directory and its sub-folders. Its own settings (the
// group named after it in record 3 of mailbox.dat) are kept as they were
// read and written back unchanged; the folder pane reads them once it
// exists. Its message store, job queue and views come with the message
// store and the mailbox pane.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "files/store/kx_globfile.h"

#include <cstdint>

namespace ostrel {

class Mailbox;

// Kinds: a top-level folder's position when it was added.
inline constexpr int32_t FOLDER_KIND_INBOX = 0;
inline constexpr int32_t FOLDER_KIND_OUTBOX = 1;
inline constexpr int32_t FOLDER_KIND_TRASH = 2;
inline constexpr int32_t FOLDER_KIND_SENT = 3;
inline constexpr int32_t FOLDER_KIND_SPAM = 4;
inline constexpr int32_t FOLDER_KIND_QUARANTINE = 5;
inline constexpr int32_t FOLDER_KIND_USER = 6;             // the first user folder
inline constexpr int32_t FOLDER_KIND_NESTED = 0x7FFFFFFF;  // a sub-folder
inline constexpr int STOCK_FOLDER_COUNT = 6;

class MailboxControl {
public:
    kx::String name;
    int32_t kind = FOLDER_KIND_INBOX;
    // The directory, relative to the client data folder when it lies
    // inside it, without a trailing separator.
    kx::String folder;
    MailboxControl* parent = nullptr; // none for a top-level folder
    Mailbox* mailbox = nullptr;
    kx::Vector<MailboxControl, false> subfolders;
    // The folder's settings group of record 3 as it was read (type 0: none
    // read), written back unchanged.
    kx::GlobBucket stored_settings;

    // The directory made absolute against the client data folder.
    kx::String folder_absolute() const;
    // Stores path without a trailing separator, relative to the client data
    // folder when it lies inside it.
    void folder_set(const kx::String& path);
};

// The directory names of the stock folders ("Inbox" ... "Quarantine"), and
// "Folder%d" with kind + 1 for a user folder.
kx::String stock_folder_directory_name(int32_t kind);

// A path as a mailbox or folder keeps it: no trailing separator, relative
// to the client data folder when it lies inside it.
kx::String client_relative_path(const kx::String& path);
// The reverse: a kept path made absolute against the data folder.
kx::String client_absolute_path(const kx::String& path);

} // namespace ostrel
