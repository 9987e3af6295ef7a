#pragma once
// The navigation tree's texts and choices: the fixed branches, the branch
// labels with their message counts, the window title that counts unread
// mail, the step that announces newly arrived mail, the branches' context
// menus and what a selection does. The tree control and the panes apply
// what these answer; keeping the answers here lets every rule be checked
// without a window.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class EmailClient;
class Mailbox;
class MailboxControl;

// One fixed branch: its name, its help topic and its parent (null: the
// root), in the order the tree is built.
struct FixedBranch {
    const char* name;
    const char* help_topic;
    const char* parent;
};
inline constexpr int FIXED_BRANCH_COUNT = 9;
extern const FixedBranch FIXED_BRANCHES[FIXED_BRANCH_COUNT];

// A folder's message counts as its store knows them.
struct FolderCounts {
    int32_t unread = 0;
    int32_t total = 0;
};
// Where the counts come from: the folder panes hold the stores. Null puts
// back the default, which counts nothing (no folder pane, no messages
// known). Answers the function it replaces.
using FolderCountsFn = FolderCounts (*)(const MailboxControl& folder);
FolderCountsFn folder_counts_set(FolderCountsFn fn);
FolderCounts folder_counts(const MailboxControl& folder);

// Whether the folder's unread messages count towards its label and the
// title: the inbox's always, another folder's while the setting
// "ShowUnread" ("Messages List: show unread count") is on.
bool folder_counts_unread(const MailboxControl& folder, bool show_unread);

// The label after a folder branch's name: " [locked]" on a locked
// mailbox's own branch; else " [unread/total]" for the inbox, and for
// another folder " [unread/total]" when its unread messages count and
// there is one, " [total]" otherwise.
kx::String folder_branch_label(const MailboxControl& folder, const FolderCounts& counts, bool mailbox_locked,
                               bool show_unread);

// The client's totals: unread messages of the folders that count them
// (sub-folders included), messages waiting in the outboxes, all messages.
struct ClientTotals {
    int32_t unread = 0;
    int32_t outbox = 0;
    int32_t all = 0;
};
ClientTotals client_totals(const EmailClient& client, bool show_unread);

// "[<unread>] <application name>", the window title and caption.
kx::String client_title_text(int32_t unread_total);
// " [<unread>/<outbox>/<all>]", the "Mailboxes" branch's label.
kx::String mailboxes_branch_label(const ClientTotals& totals);

// The arrival notification's command, posted when the unread total steps
// up from zero (never while it grows further), unless quiet or the
// "ArrivalAudio" setting is off.
inline constexpr int COMMAND_ARRIVAL_NOTIFY = 16569;
bool arrival_announced(int32_t previous_total, int32_t new_total, bool quiet, bool arrival_audio);

// One entry of a branch's context menu; a null text is a separator.
struct BranchMenuEntry {
    const char* text = nullptr;
    int32_t command = 0;
};
using BranchMenu = kx::Vector<BranchMenuEntry, false>;

// What the context menu of a mailbox or folder branch depends on.
struct BranchMenuState {
    bool mailbox_locked = false;
    bool has_pane = true;          // the branch has its pane (folder control)
    bool first_mailbox = false;
    bool last_mailbox = false;
    bool has_message_list = true;  // the folder (for a mailbox: its inbox) shows a message list
    bool outbox_has_list = true;   // for a mailbox branch: its outbox shows one
    bool search_active = false;
};
// The mailbox's own branch.
void mailbox_branch_menu(const BranchMenuState& state, BranchMenu& out);
// A folder branch (kind: the folder's kind) of an unlocked mailbox.
void folder_branch_menu(int32_t kind, const BranchMenuState& state, BranchMenu& out);
// A fixed branch by name: "Mailboxes", "Contacts", "Settings", "Clauses",
// "Curses", "Trusted"; other names add nothing.
void fixed_branch_menu(const char* name, BranchMenu& out);

// What selecting a branch under "Mailboxes" does: a double click (reason
// 3) opens the folder's properties, any other reason refreshes its view.
inline constexpr int32_t SELECT_REASON_DOUBLE_CLICK = 3;
inline constexpr int COMMAND_FOLDER_PROPERTIES = 16405;
bool branch_select_opens_properties(int32_t reason, bool under_mailboxes);

// The path of a folder's branch: "\Mailboxes\<mailbox>" for the inbox,
// with "\<folder>" for every folder below it down to this one.
kx::String folder_branch_path(const MailboxControl& folder);

} // namespace ostrel
