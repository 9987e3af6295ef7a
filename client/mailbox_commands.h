#pragma once
// The commands that act on a mailbox as a whole (delete, lock and unlock,
// properties with rename and move of its storage, move up and down), the
// look-ups through which the rest of the
// client finds the selected mailbox or folder, the default mailbox or a
// mailbox by name, address or branch, storing a message into a mailbox's
// Outbox, and the captions of the mailboxes overview.
//
// The mailboxes are the client's list; their branches are those of the
// navigation tree the client holds (email_client().navigation_tree), under
// the top-level branch "Mailboxes". Each folder branch's data names its
// folder by the mailbox's position in the list, so a change of the list
// writes every branch's key again.
//
// What the user is asked and shown goes through MailboxUi, so the main
// window shows windows and the tests answer. A mailbox is made busy
// (mailbox_acquire) before anything changes it.
//
// Deleting a mailbox touches only its message files ("*.eml", "*.msg"),
// its summaries, its settings file with its backups and "propdlg.dat"; a
// folder is removed only once it is empty, and a folder that is a symbolic
// link is never entered.
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class TreeControl;
class TreeControlBranch;
class WindowBase;
} // namespace kx

namespace ostrel {

class Mailbox;
class MailboxControl;

// What the delete question answers.
struct MailboxDeleteAnswer {
    bool ok = false;
    bool delete_email = false;
    bool delete_settings = false;
};

// The choices of the "Move Mailbox" question.
inline constexpr int STORAGE_ABORT = -1;
inline constexpr int STORAGE_MOVE = 0;
inline constexpr int STORAGE_COPY = 1;
inline constexpr int STORAGE_CREATE = 2;

// Longest lock password.
inline constexpr int MAILBOX_PASSWORD_MAX = 16;

class MailboxUi {
public:
    virtual ~MailboxUi() = default;
    // The parent of the windows.
    virtual kx::WindowBase* owner();
    // A message box with the error picture.
    virtual void message_show(const char* title, const char* text);
    virtual void hand_sound();
    // "Delete Mailbox" with its two check boxes.
    virtual MailboxDeleteAnswer delete_ask(const Mailbox& mailbox);
    // "Lock Mailbox": yes or not; always_ask is the state of "Always ask
    // this question" before and after.
    virtual bool lock_confirm(bool& always_ask);
    // A password input of at most MAILBOX_PASSWORD_MAX characters; false
    // on Cancel.
    virtual bool password_ask(const char* title, const char* text, kx::String& value);
    // The mailbox properties dialog, opened at page (empty: the first),
    // posting command to itself when not 0. True on OK, with the mailbox's
    // fields as the user left them. The dialog itself comes with the
    // properties pages; until then it answers Cancel.
    virtual bool properties_dialog(Mailbox& mailbox, const kx::String& page, int32_t command);
    // The "Move Mailbox" choice: STORAGE_*.
    virtual int storage_choose(const kx::String& old_folder, const kx::String& new_folder);
    // A missing folder: offer to create it; true when it exists afterwards.
    virtual bool folder_create_offer(const kx::String& folder);
    // "Mailbox Load Error" over a settings file that cannot be opened:
    // true for "Change the mailbox's local folder", false for "Discard the
    // mailbox" (or the box closed).
    virtual bool load_error_ask(const kx::String& path);
    // "Change Local Storage": folder holds the current folder and, on OK,
    // the one entered; false on Cancel.
    virtual bool storage_path_ask(kx::String& folder);
    // A list choice among names: the index chosen, -1 for Cancel.
    virtual int mailbox_choose(const kx::Vector<kx::String, false>& names, int preselected);
    // The window lays itself out again and its title follows the counts.
    virtual void relayout();
    // Pending window messages handled, keyboard and mouse input discarded.
    virtual void input_discard();
};

// The host in use; never null.
MailboxUi& mailbox_ui();
// Installs a host (null: the default) and answers the previous one.
MailboxUi* mailbox_ui_set(MailboxUi* ui);

// --- Look-ups (null or -1 when nothing matches) ---
kx::TreeControl* navigation_tree();
kx::TreeControlBranch* mailboxes_branch();
Mailbox* selected_mailbox();
int selected_mailbox_index();
Mailbox* selected_mailbox_exact();
int selected_mailbox_exact_index();
MailboxControl* folder_pane_current();
MailboxControl* folder_by_branch(const kx::TreeControlBranch* branch);
MailboxControl* mailbox_folder_by_branch(const Mailbox& mailbox, const kx::TreeControlBranch* branch);
Mailbox* mailbox_by_branch(const kx::TreeControlBranch* branch);
bool branch_is_locked_mailbox(const kx::TreeControlBranch* branch);
Mailbox* mailbox_find_by_name(const kx::String& name);
Mailbox* mailbox_find_by_name_except(const kx::String& name, const Mailbox* except);
Mailbox* mailbox_find_by_address(const kx::String& text);
Mailbox* mailbox_default();
Mailbox* mailbox_or_error();
bool mailbox_is_listed(const Mailbox* mailbox);
void mailbox_names_list(kx::Vector<kx::String, false>& list);

// --- Selection and list changes ---
bool mailbox_branch_select(Mailbox* mailbox);
void folder_select(MailboxControl* folder);
bool default_inbox_select();
Mailbox* mailbox_rename(const kx::String& old_name, const kx::String& new_name);
void mailbox_remove_by_name(const kx::String& name);
void mailbox_remove_last();
// Writes every mailbox folder branch's key again after the list changed.
void mailbox_branches_rekey();

// Stores a message text into the mailbox's Outbox (null: the default
// mailbox, or the error box). Mode 1 becomes 2 when the mailbox sends at
// once, else 0; with 2 the new file's path goes to list when given, else
// to the mailbox's pending sends (not while it is locked). text is
// consumed.
bool mailbox_outbox_add(Mailbox* mailbox, kx::String& text, kx::Vector<kx::String, false>* list, int mode);

// --- Commands ---
void mailbox_delete(Mailbox* mailbox);
void mailbox_lock_toggle_selected();
bool mailbox_lock_toggle(Mailbox* mailbox);
bool mailbox_lock(Mailbox* mailbox);
void mailbox_properties_selected(const kx::String& page);
void mailbox_properties_choose();
bool mailbox_properties(const kx::String& name, const kx::String& page, int32_t command);
void mailbox_move(bool up, Mailbox* mailbox);
// Gives every folder of the mailbox stored under old_folder the same
// relative path under new_folder; create: make the folders.
void mailboxes_rebase(Mailbox& mailbox, const kx::String& old_folder, const kx::String& new_folder, bool create);

// --- The mailboxes overview ---
// "name", or "name [unread" with "/outbox" when that is above 0 and "]".
kx::String mailbox_overview_caption(const kx::String& name, int32_t unread, int32_t outbox);
// The caption of the mailbox from its folders' counts.
kx::String mailbox_overview_caption_of(const Mailbox& mailbox);

// Registers the handlers of the mailbox commands with the dispatcher.
void mailbox_commands_install();

} // namespace ostrel
