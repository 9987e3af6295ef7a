#pragma once
// The screenshot tool's throw-away data folder. The tool fills the client
// with demo mailboxes, messages, contacts and settings and saves them as it
// goes; all of that happens on a private temporary copy, so that the user's
// client.dat, contacts.dat, portraits and mailboxes are never written, not
// even when the run is stopped half-way (the redirection lives only in this
// process's memory: the next start finds the user's own set-up, and the
// temporary folder is left to the system's temporary folder).
//
// begin: the user's mailboxes are taken out of the client's list (kept
// untouched in memory), the data folder answers the temporary folder, the
// settings as they are now are written there (the snapshot the end reads
// back), and the address book is set aside for an empty one whose files
// are in the temporary folder. end: every mailbox made since is removed,
// the settings are read back from the snapshot, the data folder and the
// user's mailboxes and contacts come back, and the temporary folder is
// deleted.
//
// GUI thread only.

#include "client/client_dat.h"
#include "core/string/kx_string.h"

#include <memory>
#include <vector>

namespace ostrel {

class AddressBook;
class Mailbox;

class ScreenshotsData {
public:
    ScreenshotsData();
    ~ScreenshotsData(); // ends a run still going
    ScreenshotsData(const ScreenshotsData&) = delete;
    ScreenshotsData& operator=(const ScreenshotsData&) = delete;

    // False, with the reason in error and nothing changed, while a mailbox
    // is busy with a worker or when the temporary folder cannot be made.
    bool begin(kx::String& error);
    void end();
    bool active() const { return active_; }
    // The temporary folder (8-bit path), and a path inside it.
    const kx::String& root() const { return root_; }
    kx::String path(const char* name) const;

private:
    bool active_ = false;
    bool snapshot_ = false;
    kx::String root_;
    std::vector<Mailbox*> user_mailboxes_; // owned while set aside
    std::unique_ptr<AddressBook> user_book_;
    bool book_unreadable_ = false;
    // The waits for saves of the user's changes, set aside with the user's
    // state and given back with it.
    ChangeWatch settings_watch_;
    ChangeWatch book_watch_;
};

} // namespace ostrel
