#pragma once
// The mailboxes overview: the pane the main window shows while the
// navigation tree's "Mailboxes" branch itself is selected. One button per
// mailbox, in list order, each with the mailbox's name and its counts
// ("name [unread/outbox]") and the new-mail picture while its Inbox has
// unread mail; a press selects that mailbox's branch. A locked mailbox's
// button is hidden until the mailbox is unlocked.
//
// The buttons are made again whenever the mailbox list changes (a mailbox
// added, deleted, renamed, moved, locked or unlocked: the window's
// relayout); counts change far more often, so a count change only marks
// the overview stale, and a stale overview is brought up to date when it is
// on show, or as soon as "Mailboxes" is selected.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {
class Icon;
}

namespace ostrel {

// The pictures: the mailbox's (a client image) and the new-mail one (the
// first frame of the window icon's unread-mail animation).
inline constexpr int32_t OVERVIEW_MAILBOX_ICON = 3018;
inline constexpr int32_t OVERVIEW_NEW_MAIL_ICON = 3200;
kx::Icon* overview_mailbox_icon();
kx::Icon* overview_new_mail_icon();

// One mailbox's button.
class OverviewButton : public kx::ButtonControl {
public:
    // The mailbox's position in the client's list; -1 for none.
    int32_t mailbox_index = -1;
    // The caption and picture as last set (the picture: true for new mail).
    kx::String caption;
    bool new_mail = false;

    // A press selects the mailbox's branch.
    bool click_hook() override;
};

class MailboxesOverview : public kx::GroupboxControl {
public:
    MailboxesOverview();
    ~MailboxesOverview() override;
    MailboxesOverview(const MailboxesOverview&) = delete;
    MailboxesOverview& operator=(const MailboxesOverview&) = delete;

    std::vector<std::unique_ptr<OverviewButton>> buttons;
    bool stale = true;

    // One button per mailbox in list order (the old ones go), then marked
    // stale.
    void build();
    // Clears the stale mark; every button whose position is a mailbox of
    // the list takes its caption, its picture and its lock state. A button
    // whose position is none or out of the list is left as it is.
    void refresh();
    // The button of the mailbox at a position; null for none.
    OverviewButton* button_of(int32_t mailbox_index) const;
};

// The overview of the client's main window; null before the window made it.
MailboxesOverview* mailboxes_overview();
// Whether the tree's selected branch is "Mailboxes" itself.
bool mailboxes_branch_selected();
// Marks the overview stale and refreshes it at once when "Mailboxes" is
// the selected branch.
void mailboxes_overview_stale();
// The overview's refresh (MailboxesOverview::refresh); nothing without one.
void mailboxes_overview_refresh();
// After the mailbox list changed: the buttons made again, then stale.
void mailboxes_overview_rebuild();

} // namespace ostrel
