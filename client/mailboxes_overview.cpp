// The mailboxes overview pane.

#include "client/mailboxes_overview.h"

#include "client/client_images.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/main_window.h"
#include "client/navigation_tree.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Lengths are compared first, so two empty strings match without equals being called and whatever
// their data pointers hold.
bool same_text(const String& a, const String& b)
{
    return a.length == b.length && (a.length <= 0 || a.equals(b));
}

// A mailbox without an Inbox counts as having nothing unread, so its button keeps the plain
// picture.
bool has_unread(Mailbox& mailbox)
{
    const MailboxControl* inbox = mailbox_folder_of_kind(&mailbox, FOLDER_KIND_INBOX);
    return inbox && folder_counts(*inbox).unread > 0;
}

} // namespace

Icon* overview_mailbox_icon() { return client_icon(OVERVIEW_MAILBOX_ICON); }
Icon* overview_new_mail_icon() { return client_window_icon(OVERVIEW_NEW_MAIL_ICON); }

// --- The button ---

bool OverviewButton::click_hook()
{
    EmailClient& c = email_client();
    // The position was fixed when the button was made, so it is checked against the list as it is
    // now; a press on a button whose position has since gone does nothing.
    if (mailbox_index >= 0 && mailbox_index < c.mailboxes.count)
        (void)mailbox_branch_select(c.mailbox_at(mailbox_index));
    // A button never sends a command of its own.
    return true;
}

// --- The pane ---

MailboxesOverview::MailboxesOverview()
{
    caption_set("Mailboxes");
    flags_set(CONTROL_MOUSE_PASSIVE);
}

MailboxesOverview::~MailboxesOverview()
{
    // The group holds its items without owning them; they go after it has
    // let them go.
    items_remove_all();
    items_forget();
}

void MailboxesOverview::build()
{
    // The group's items point at the buttons that the vector owns, so the group lets go of them
    // before clear() destroys them; the other order would leave it holding dangling pointers.
    items_remove_all();
    items_forget();
    buttons.clear();
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        auto b = std::make_unique<OverviewButton>();
        b->mailbox_index = i;
        b->caption = c.mailbox_at(i)->name;
        b->command = COMMAND_NONE;
        (void)b->text_set_w(utf16_of_utf8(b->caption).c_str());
        b->icon_borrow(overview_mailbox_icon());
        b->help_topic_set("mailboxes");
        item_add(b.get(), LAYOUT_NEW_ROW);
        buttons.push_back(std::move(b));
    }
    // Shown with the pane when it is on show already.
    if (flag_test(CONTROL_ON_WINDOW))
        shown_changed(true);
    // The new buttons carry only the bare name and the plain picture. Counts, new-mail picture and
    // lock state come with the next refresh().
    stale = true;
    layout_invalidate();
    invalidate();
}

void MailboxesOverview::refresh()
{
    stale = false;
    if (!mailboxes_branch())
        return;
    EmailClient& c = email_client();
    // Gathers the changes of all buttons, so that one pass lays the pane out at most once, and not
    // at all when nothing differs.
    bool changed = false;
    for (const std::unique_ptr<OverviewButton>& b : buttons) {
        // A button stands for a mailbox only while its position is one.
        if (b->mailbox_index < 0 || b->mailbox_index >= c.mailboxes.count)
            continue;
        Mailbox& m = *c.mailbox_at(b->mailbox_index);
        const String caption = mailbox_overview_caption_of(m);
        // The caption last set is kept on the button, so an unchanged count costs no new text and
        // no layout.
        if (!same_text(caption, b->caption)) {
            b->caption = caption;
            (void)b->text_set_w(utf16_of_utf8(caption).c_str());
            changed = true;
        }
        const bool new_mail = has_unread(m);
        if (new_mail != b->new_mail) {
            b->new_mail = new_mail;
            b->icon_borrow(new_mail ? overview_new_mail_icon() : overview_mailbox_icon());
            changed = true;
        }
        // A locked mailbox shows nothing of itself: its row is left out of
        // the layout (which would otherwise show the button again).
        const bool locked = m.mailbox_state() == MAILBOX_LOCKED;
        GroupboxItem* item = item_find(b.get());
        const bool skipped = item && (item->flags & LAYOUT_SKIP) != 0;
        // The layout's skip bit and the button's hidden flag must both agree with the lock; if
        // either is out of step, both are set. For a newly locked mailbox, skipped is false and
        // locked true, so the bit is added and the button hidden. Only LAYOUT_SKIP is touched, so
        // the item keeps LAYOUT_NEW_ROW.
        if (skipped != locked || b->flag_test(CONTROL_HIDDEN) != locked) {
            if (item)
                item->flags = locked ? (item->flags | LAYOUT_SKIP) : (item->flags & ~LAYOUT_SKIP);
            (void)b->hidden_set(locked);
            changed = true;
        }
    }
    if (changed) {
        layout_invalidate();
        if (is_visible())
            layout();
        invalidate();
    }
}

// build() numbers the buttons from 0 without gaps or repeats, so at most one matches, and -1 finds
// none.
OverviewButton* MailboxesOverview::button_of(int32_t mailbox_index) const
{
    for (const std::unique_ptr<OverviewButton>& b : buttons)
        if (b->mailbox_index == mailbox_index)
            return b.get();
    return nullptr;
}

// --- The client's overview ---

MailboxesOverview* mailboxes_overview()
{
    auto* w = static_cast<MainWindow*>(email_client().main_window);
    return w ? w->overview.get() : nullptr;
}

bool mailboxes_branch_selected()
{
    TreeControl* t = navigation_tree();
    TreeControlBranch* b = mailboxes_branch();
    // Both pointers are tested first, since a tree with no selection would otherwise equal a
    // missing branch, null against null.
    return t && b && t->selected_get() == b;
}

void mailboxes_overview_stale()
{
    MailboxesOverview* o = mailboxes_overview();
    if (!o)
        return;
    // The mark is set before the refresh, which clears it; when another branch is selected it
    // stays set for later.
    o->stale = true;
    if (mailboxes_branch_selected())
        o->refresh();
}

void mailboxes_overview_refresh()
{
    if (MailboxesOverview* o = mailboxes_overview())
        o->refresh();
}

void mailboxes_overview_rebuild()
{
    MailboxesOverview* o = mailboxes_overview();
    if (!o)
        return;
    o->build();
    // build() has already set the mark; this call adds the immediate refresh when "Mailboxes" is
    // selected.
    mailboxes_overview_stale();
}

} // namespace ostrel
