#pragma once
// Export Settings and Import Settings: a user's whole set-up (client.dat,
// the address book with its portraits, every mailbox's mailbox.dat and
// message files) packed into one ZIP archive and taken up again by another
// installation.
//
// The archive's entries are named by their paths below the staging folder
// with backslashes, UTF-8 with the UTF-8 flag: "client.dat",
// "contacts.dat", "client.key", "_Portraits\<file>.ecp",
// "<mailbox>\mailbox.dat", "<mailbox>\<file>" for the Inbox and
// "<mailbox>\<folder path>\<file>" for every other folder.
//
// The stored secrets and encrypted message files are sealed under the
// user's own key, so the export carries that key as "client.key". The
// import opens what it takes in with that key and seals it again under the
// importing user's own key; the importer's key file is never replaced, so
// the mailboxes the importer had still open.
//
// An archive comes from outside: its entry names decide nothing by
// themselves. A name is read with either separator; absolute names, drive
// letters, "." and ".." parts, empty parts, link entries and names that are
// no legal file names are refused (and listed in the result), mailbox names
// pass the Create Mailbox wizard's name rule, and every path written is
// checked to lie inside the data folder (or the portraits or address book
// folder) before anything is written.
//
// The export file and the staging folders are the user's own (0600, 0700).
//
// Everything the user sees goes through SetupTransferUi, so the tests
// answer. GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class MailboxControl;

// --- Entry names ---

enum class ImportEntryKind : uint8_t {
    ignored,          // nothing the import takes
    refused,          // a name that could write outside its place
    global_settings,  // "client.dat"
    address_book,     // "contacts.dat"
    user_key,         // "client.key"
    portrait,         // "_Portraits\<file>"
    mailbox_settings, // "<mailbox>\mailbox.dat"
    message,          // a message file of a mailbox
};

struct ImportEntry {
    ImportEntryKind kind = ImportEntryKind::ignored;
    std::string name;     // the name with backslashes
    std::string mailbox;  // mailbox settings and messages
    std::string file;     // the file name
    // Where it goes, '/'-separated and relative: below the data folder for
    // mailbox settings and messages (a trailing "Inbox" folder dropped),
    // the bare file name for the others.
    std::string target;
    int depth = 0;
};

// Classifies one entry name (UTF-8, either separator). is_link: the entry
// is a symbolic link (a Unix entry whose mode says so).
ImportEntry import_entry_map(const std::string& name, bool is_link);

// The next name the collision rule tries for a file name: a number at the
// end of the name (before the extension) raised by 100 with at least as
// many digits, or "1" appended when there is none (a -> a1 -> a101 ...,
// m0007 -> m0107).
std::string import_name_next(const std::string& file);

// Whether path (absolute, '/'-separated) lies strictly inside folder, by
// its text and then by the file system's canonical forms.
bool import_path_inside(const kx::String& folder, const kx::String& path);

// A folder's path relative to its mailbox with backslashes: the names of
// the folder and its ancestors, the Inbox giving none ("" for the Inbox).
std::string folder_export_path(const MailboxControl& folder);

// --- What the user sees ---

struct ExportChoice {
    std::vector<std::string> entries; // the dialog's texts
    std::vector<bool> checked;
    bool exclude_trash = false;
    bool exclude_spam = false;
    int32_t encryption = 0; // 0 unchanged, 1 encrypt, 2 decrypt
};

class SetupTransferUi {
public:
    virtual ~SetupTransferUi() = default;
    // The export dialog; false on Cancel.
    virtual bool export_ask(ExportChoice& choice);
    // The import dialog with its entries, all checked at first; false on
    // Cancel.
    virtual bool import_ask(const std::vector<std::string>& entries, std::vector<bool>& checked);
    // The save and open dialogs: path holds the start and the choice.
    virtual bool save_path_ask(kx::String& path);
    virtual bool open_path_ask(kx::String& path);
    // The busy window: opened or its text changed; closed.
    virtual void busy(const char* title, const char* text, bool with_abort);
    virtual bool busy_aborted();
    virtual void busy_close();
    // The ZIP step's progress dialog.
    virtual void progress_open(const char* title, const char* text);
    virtual bool progress_step(int64_t done, int64_t total, const char* status);
    virtual void progress_close();
    virtual void error_show(const char* title, const char* text);
    virtual bool yes_no(const char* title, const char* text);
    // The export's report: the file, the saved percentage and the files
    // that could not be gathered (empty when none).
    virtual void export_result(const kx::String& path, double saved_percent, const kx::String& failures);
    // "Import complete." with the error log.
    virtual void import_result(const kx::String& log);
    // Pending window messages handled without input.
    virtual void pump();
    // No receive, send or spam-filter worker holds a mailbox.
    virtual bool workers_idle();
};

SetupTransferUi& setup_transfer_ui();
// Installs a UI (null: the windows); answers the one replaced.
SetupTransferUi* setup_transfer_ui_set(SetupTransferUi* ui);

// --- The commands ---

// The export to a chosen file without the save dialog; false when nothing
// was written (the reason shown). failures receives the files that could
// not be gathered.
bool settings_export_to(const ExportChoice& choice, const kx::String& zip_path, kx::String& failures);
// The entries the import dialog offers for an archive; false when it
// cannot be opened (the box shown).
bool settings_import_examine(const kx::String& zip_path, std::vector<std::string>& entries);
// The import of the chosen entries; the error log (empty: none). False
// when nothing was done.
bool settings_import_from(const kx::String& zip_path, const std::vector<std::string>& entries,
                          const std::vector<bool>& checked, kx::String& log);

// "Export Settings" and "Import Settings" with their dialogs.
void settings_export();
void settings_import();

// Brings a folder's and its subfolders' directories in line with their
// places in the tree; true when any record changed.
bool folder_directories_reconcile(MailboxControl& folder);

// Registers the two commands with the dispatcher.
void setup_transfer_install();

} // namespace ostrel
