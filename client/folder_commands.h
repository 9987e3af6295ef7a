#pragma once
// The main window's folder commands: delete, empty, move up and down,
// create (folder and subfolder), rename and move the local storage of a
// folder, refresh, open in the file manager and show the message again;
// the look-up of a folder by its path ("mailbox\folder\sub"), the branch
// a new folder gets in the navigation tree, and importing message files.
//
// Nothing that goes outside the folder's own tree is touched: a directory
// that is a symbolic link is never entered, only the summaries, message
// files ("*.eml", "*.msg") and the settings files are deleted, and a
// directory only when it has become empty. A storage move copies the old
// tree, checks that every file arrived whole, and only then deletes the
// old one: any failure leaves the old tree and the old path in force.
//
// What the user is asked goes through FolderUi, so the tests answer.
//
// GUI thread only.

#include "client/folder_operations.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class TreeControlBranch;
}

namespace ostrel {

class Mailbox;
class MailboxControl;

struct FolderDeleteAnswer {
    bool ok = false;
    bool delete_email = false;
    bool delete_settings = false;
};

class FolderUi {
public:
    virtual ~FolderUi() = default;
    virtual void message_show(const char* title, const char* text);
    // "Delete Folder" with its text and two check boxes.
    virtual FolderDeleteAnswer delete_ask(const MailboxControl& folder, const kx::String& text);
    // "Empty Folder": OK or Cancel; move_to_trash in and out.
    virtual bool empty_ask(const kx::String& text, bool& move_to_trash);
    // The alphabetizing question of a move.
    virtual bool alphabetize_ask(const char* title);
    // "Create Folder": the name typed (prefilled); false on Cancel.
    virtual bool name_ask(const kx::String& note, kx::String& name);
    // "Move Folder": how a top-level folder's storage goes from the old
    // directory to the new one: FOLDER_STORAGE_*, or 0 for Abort.
    virtual int storage_choose(const kx::String& old_dir, const kx::String& new_dir);
    // True when the directory exists afterwards (a missing one is offered
    // to be created).
    virtual bool folder_ensure(const kx::String& directory);
    // Opens a directory in the file manager.
    virtual void explore(const kx::String& directory);
    // Pending window messages handled, no input.
    virtual void input_discard() {}
};
FolderUi& folder_ui();
FolderUi* folder_ui_set(FolderUi* ui);

// The choices for a new local storage path of a top-level folder.
inline constexpr int FOLDER_STORAGE_MOVE = 1;
inline constexpr int FOLDER_STORAGE_COPY = 2;
inline constexpr int FOLDER_STORAGE_CREATE = 3;

// Every subfolder below the folder, all levels.
int folder_subfolders_total(const MailboxControl& folder);
// The delete question's text.
kx::String folder_delete_text(const MailboxControl& folder);
// The name rules of a new or renamed folder: 0 allowed, 1 not a legal
// folder name, 2 a sibling (ignoring case, except itself) has it. parent
// null: a top-level folder of the mailbox.
int folder_name_check(const Mailbox& mailbox, const MailboxControl* parent, const kx::String& name,
                      const MailboxControl* self);

// The navigation branch of a folder; null when it has none.
kx::TreeControlBranch* folder_branch_of(const MailboxControl& folder);
// Writes the keys of every branch of the mailbox again after its folder
// lists changed.
void folder_branches_rekey(Mailbox& mailbox);

// --- The commands (they act on folder_pane_current()) ---
void folder_delete_command();
void folder_empty_command();
void folder_move_command(int direction);
// The new folder, or null.
MailboxControl* folder_create(bool subfolder, Mailbox* mailbox);
void folder_refresh_command();
void folder_explore_command();
void folder_message_redisplay_command();

// The folder's properties, in a loop until what the user entered holds:
// the dialog (the Inbox: its mailbox's properties), then a changed name
// through folder_rename and a changed local storage through
// folder_storage_change with the user's choice of Move, Copy or Create.
// Each failure shows its box, puts the old name or path back and shows the
// dialog again; Cancel ends the loop. The mailbox is busy meanwhile. True
// when the values were taken.
bool folder_properties(MailboxControl& folder);

// Renames a folder: the name rules, a subfolder's directory moved (copied,
// checked, the old one deleted), the branch renamed. False with the box
// shown, everything as it was, when anything failed.
bool folder_rename(MailboxControl& folder, const kx::String& new_name);
// Gives a top-level folder a new local storage path by one of the
// FOLDER_STORAGE_* choices (a missing old directory: created without
// asking). False with the box shown and the old path in force on failure.
bool folder_storage_change(MailboxControl& folder, const kx::String& new_path, int choice);

// Copies a directory tree and checks the copy (every file present with the
// same size and bytes); a symbolic link is not followed. False, with what
// was copied removed again, on any failure.
bool folder_tree_copy_checked(const kx::String& from, const kx::String& to);

// --- Import ---
// Stores each file of the ";"-separated list in the folder, unread, as it
// was (decrypting an encrypted one); a file that is no message, cannot be
// read, is not a regular file, or is larger than FOLDER_IMPORT_MAX is
// skipped. How many were stored.
inline constexpr int64_t FOLDER_IMPORT_MAX = 256ll * 1024 * 1024;
int messages_import_files(MailboxControl& folder, const kx::String& list);

// Registers the handlers with the dispatcher.
void folder_commands_install();

} // namespace ostrel
