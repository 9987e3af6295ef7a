#pragma once
// The interface set-up every mailbox goes through, at start-up, after an
// import, after the Create Mailbox wizard, and every folder after it is
// made: the mailbox's branch under "Mailboxes" in the navigation tree (the
// mailbox's picture, a slightly taller row), its folders' branches in the
// stock order and then the user folders, each with its kind's picture and
// its counts, the mailbox's button in the overview, and the folders'
// message lists.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {
class Icon;
} // namespace kx

namespace ostrel {

class Mailbox;
class MailboxControl;

// Flags of the builds: the folders' message lists are not loaded now (the
// caller loads them); the program is starting (the mailboxes that ask for
// it are locked).
inline constexpr uint32_t UI_BUILD_NO_POPULATE = 0x1;
inline constexpr uint32_t UI_BUILD_STARTUP = 0x2;

// A mailbox's own branch: its row 1.06 times the tree's, with 0.15 points
// above it, and client image 3018 (the in-tray).
inline constexpr double MAILBOX_BRANCH_SIZE_FACTOR = 1.06;
inline constexpr double MAILBOX_BRANCH_SPACE_ABOVE = 0.15;
inline constexpr int32_t MAILBOX_BRANCH_PICTURE = 3018;

// Every mailbox's branch again, in list order (the old ones go); nothing
// without the navigation tree and its "Mailboxes" branch.
void mailboxes_ui_build(uint32_t flags);
// One mailbox: a nameless one is named "Recovered%d" first; a bad stock
// folder order is repaired; a folder whose branch cannot be built leaves
// the mailbox. The mailbox becomes idle (a locked one stays locked).
void mailbox_ui_build(Mailbox* mailbox, uint32_t flags);
// One folder's branch under its parent folder's (or, top-level, the
// mailbox's; the Inbox shares the mailbox's), with its subfolders' and
// their counts; false when the parent has no branch.
bool folder_ui_build(MailboxControl* folder, uint32_t flags);

// The counts of the folder's branch (and its subfolders') again, after
// messages came or went without a window's refresh.
void folder_counts_show(const MailboxControl& folder);

// The picture of a folder's branch by its kind; user folders and
// subfolders share one.
kx::Icon* folder_branch_icon(const MailboxControl& folder);

// A stock folder order that is not a permutation of the bytes 0-5 is reset
// to 0-5; true when it was repaired.
bool stock_folder_order_repair(kx::String& order);
// The first "Recovered%d" that no branch under "Mailboxes" and no mailbox
// bears.
kx::String recovered_name_free();

} // namespace ostrel
