#pragma once
// client.dat: the client's global state in a record store of the data
// folder.
//
//   record 3: the compose window's process-wide values, "Version" and the
//             global settings (ClientSettings), then the entries of the
//             parts that exchange their own (kept as read until they do);
//   record 6: the spam clause table (kept byte for byte until its owner
//             reads it);
//   record 0: the mailbox list, "NumInboxes" and "Inbox1"... (folders
//             relative to the data folder when inside it);
//   record 4: the client compose window's own state (kept byte for byte);
//   record 7: the client's own remembered values (ClientValues).
//
// A save writes the whole store in memory and puts it in the file's place
// at once (written beside the file, synced and renamed over it) after the
// old file went to the numbered backups (not in portable mode): a failed
// save, or a process killed at any point, leaves the old file as it was.
//
// A file that exists but cannot be read is never saved over without the
// user's word: the load reports it and offers the newest backup; until the
// user agrees to replace the file (or a backup was taken instead), saves
// are refused and the file stays for repair.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "files/store/kx_globfile.h"

#include <cstdint>
#include <vector>

namespace kx {
class Serializer;
}

namespace ostrel {

class AddressBook;
class ClientSettings;
class Mailbox;

// Flags of client_settings_exchange and client_settings_file_exchange.
inline constexpr int CLIENT_DAT_QUIET = 1;    // no box on failure
inline constexpr int CLIENT_DAT_IN_PLACE = 4; // save into the file itself, without a copy
// Saving: the mailbox list only, without each mailbox's own mailbox.dat.
inline constexpr int CLIENT_DAT_LIST_ONLY = 8;

// At most this many remembered redirect addresses are saved.
inline constexpr int REDIRECTIONS_MAX = 500;

// Record 7: the values that are not found keep these.
struct ClientValues {
    bool redirect_delete = false;
    bool redirect_update_date = false;
    kx::Vector<kx::String, false> redirections; // "Redirections2"
    kx::Vector<kx::String, false> test_send_list;
    kx::String settings_export_fp;
    kx::String settings_import_fp;
    kx::String clause_search_text;
    kx::DateTime reminder_date;
    int32_t search_mode = 0;
    bool empty_to_trash = true;
    bool resend_keep_date = false;
    bool move_follow = false;
    kx::String open_email_fp;
    bool last_rcr = false;
    bool last_dsn = false;
    int32_t esem = 0;
    int32_t folder_viewer_type = 1;
    int32_t layout = 3;
    bool show_headers = true;
    bool imp_profile_used = false;
    kx::String imp_profile_name;
    kx::String imp_profile_password; // stored sealed, never in the clear
    bool imp_msg_store_used = false;
    kx::String imp_msg_store;
    kx::String imp_folder;
    bool sort_mailboxes = false;
    // "SortMailboxes" is exchanged only while the tree has that branch.
    bool has_mailboxes_branch = true;
};

// Adds an address to the remembered redirect addresses unless an entry
// equal to it byte for byte is there; whether it was added.
bool redirection_add(ClientValues& values, const kx::String& address);
// Cuts a list to at most max entries by removing entries at random
// positions; the others keep their order.
void list_cut_at_random(kx::Vector<kx::String, false>& list, int max);

// What the user is asked and told. The defaults write to standard error
// and answer no.
struct ClientDatUi {
    // An error box titled "Error".
    void (*error_show)(const char* text) = nullptr;
    // client.dat exists but cannot be read: whether to load the newest
    // backup (its path) instead.
    bool (*backup_offer)(const char* path, const char* backup) = nullptr;
    // A save would replace a client.dat that could not be read: whether to
    // go ahead.
    bool (*replace_confirm)(const char* path) = nullptr;
};

// --- Saves shortly after a change ---
//
// Besides the automatic save and the closing, the global settings, the
// address book and the settings of a mailbox are each saved a few seconds
// after their last change, by the main timer's step (changes_save_step,
// client/main_timer.h). The settings and the address book are found
// changed by a digest of what their file would hold (for the address book:
// its change count, its size and what its editor shows that the contact
// does not hold yet), compared with the digest of what was last read or
// written; a mailbox's settings are marked changed by the code that
// changes them (mailbox_settings_changed).

// The quiet time after the last change before the save.
inline constexpr uint32_t CHANGES_SAVE_QUIET_MS = 3000;
// Changes that never stop are saved this long after the first of them.
inline constexpr uint32_t CHANGES_SAVE_LONGEST_MS = 30000;
// How often the digests are taken.
inline constexpr uint32_t CHANGES_LOOK_PERIOD_MS = 500;

// One file's changes not yet saved.
struct ChangeWatch {
    bool known = false;   // saved is the digest of what the file holds
    uint64_t saved = 0;
    uint64_t seen = 0;    // the digest at the last look
    bool pending = false; // a change waits for its save
    uint32_t first = 0;   // the tick of the first change waiting
    uint32_t last = 0;    // and of the latest
    // A failed save was reported: the next failures are not, until a save
    // succeeds again.
    bool failure_told = false;

    // The digest now: a change starts the wait or prolongs it; a digest
    // back at the saved one ends it. The first look without a known saved
    // digest takes it as the saved one.
    void look(uint64_t digest, uint32_t now);
    // A change marked by the code that made it.
    void mark(uint32_t now);
    // What memory holds now is what the file holds.
    void settled(uint64_t digest);
    // The wait is over: quiet long enough, or waiting too long.
    bool due(uint32_t now) const;
};

// The state client.dat keeps besides the settings and the mailboxes.
struct ClientDat {
    ClientValues values;
    ClientDatUi ui;
    // The records kept as read: their bytes (entry count first); empty when
    // the file had none.
    kx::String record4;
    // Record 6's entries besides the clause table's rows (the table's view
    // options), in their order.
    kx::Vector<kx::String, false> record6_names;
    kx::Vector<kx::GlobBucket, false> record6_cells;
    // Record 3's entries that no setting reads (the contact pane's, the
    // search box's), in their order.
    kx::Vector<kx::String, false> record3_names;
    kx::Vector<kx::GlobBucket, false> record3_cells;
    // The file read last could not be read: saves wait for the user's word.
    bool unreadable = false;
    // The path whose unreadable file the user agreed to replace.
    bool replace_confirmed = false;
    // The version text the last load found.
    kx::String version;
    // The path a load read from (the newest backup when the user took it).
    kx::String loaded_from;
    // The address book loaded and saved with the settings (none: not).
    AddressBook* address_book = nullptr;
    // Its file was there at the last load but could not be read: saves
    // leave the file alone.
    bool address_book_unreadable = false;
    // The changes waiting for their saves.
    ChangeWatch settings_watch;
    ChangeWatch book_watch;
    ChangeWatch mailboxes_watch;
    std::vector<Mailbox*> mailboxes_changed;
    bool looked = false;
    uint32_t last_look = 0;
};

// The one state of the process.
ClientDat& client_dat();
// Tests: back to a fresh state.
void client_dat_reset();
// The address book with the global settings: reload reads contacts.dat anew
// (no message on failure; a file that is there but cannot be read keeps
// later saves from writing an empty book over it); otherwise saves it, a
// failure told in an "Error" box that names the file. False without an
// address book, for a file that could not be read, or a failed save.
bool address_book_exchange(bool reload);

// The newest numbered backup of a file ("<path>.bk1", "<path>.bk2" ...);
// empty when there is none.
kx::String client_dat_newest_backup(const char* path);

// Loads or saves client.dat in the data folder; with the settings object of
// the client (or none), and the address book when one is set. On a load,
// the client's first-run flag is set when the file does not exist. A failed
// save of either is shown in an error box (unless CLIENT_DAT_QUIET).
bool client_settings_exchange(bool load, int flags);
// The same for a path and a settings object. False for a blank path, a
// failed save (the old file left as it was) or a refused save.
bool client_settings_file_exchange(bool load, int flags, const char* path, ClientSettings* settings);

// Record 0 through a serializer.
void inbox_list_exchange(void* window, kx::Serializer& s, int flags);
// Ties a new mailbox to its folder and reads its settings; true when the
// mailbox is to be dropped.
bool mailbox_from_folder_load(Mailbox* mailbox, const kx::String& folder, int flags);
// Record 7 through a serializer.
bool client_values_exchange(ClientValues& values, kx::Serializer& s);

// The digest of what records 3, 6, 0 and 7 of client.dat would hold now
// (the mailboxes by their folders only).
uint64_t client_settings_digest();
// The digest of the address book's content: its change count, its size,
// and what the contact pane's editor shows that its contact does not hold
// yet; 0 without an address book.
uint64_t address_book_digest();
// What memory holds now is taken as what the files hold, unless a change
// already waits for its save: what the program itself filled in (the
// start-up's shipped spam clauses) or put back (the screenshots' end) is
// saved with the next change, the autosave or the closing, and merely
// starting the program rewrites no file.
void changes_baseline();
// The settings of the mailbox changed: its mailbox.dat is saved shortly.
void mailbox_settings_changed(Mailbox* mailbox);

// The saves of changes, each quiet (the caller reports a failure with the
// text given); a save that is done leaves its watch settled, one that is
// put off leaves the change waiting. client.dat without the mailboxes' own
// files: put off while a file that could not be read waits for the user's
// word to be replaced; false with the text when the save failed.
bool client_settings_changes_save(kx::String& failure);
// The address book, the contact being edited stored first (the editor
// keeps what it shows): put off while the book is locked (its password not
// given since it was read); never written when its file could not be read;
// false with the text when the save failed.
bool address_book_changes_save(kx::String& failure);
// One mailbox's mailbox.dat: false with the text when the save failed.
bool mailbox_changes_save(Mailbox* mailbox, kx::String& failure);

} // namespace ostrel

namespace ostrel {
// The bytes of record i of an open store as client.dat keeps them (entry
// count first); empty when the record does not load.
kx::String client_dat_record_read(kx::GlobFile& g, int i);
} // namespace ostrel
