/*
 * Builds the navigation tree's branches for mailboxes and their folders, and keeps the counts in
 * their labels up to date. Control runs from mailboxes_ui_build, which clears the old branches,
 * through mailbox_ui_build to folder_ui_build, and ends in recursive walks that add branches and
 * then label them. The shared state is the mailbox's branch pointer: it must be set before its
 * folders are built or their counts shown, or those calls do nothing. An existing branch is looked
 * up by folder name first and by a stored position key second.
 */
#include "client/mailbox_ui.h"

#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailboxes_overview.h"
#include "client/navigation_tree.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"

#include <string>
#include <vector>

using namespace kx;

namespace ostrel {

namespace {

// Null data or a negative length gives an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// Folds A to Z alone. Bytes of multibyte UTF-8 characters lie outside that range, so they pass
// through unchanged.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Folds the same letters as lower does, so names from the tree and names from the mailbox list are
// compared by the same rule.
std::u16string lower16(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return s;
}

// The branch data of a folder: "<mailbox index>/<index path>", which the
// main window reads back to find the folder.
std::string branch_key(const MailboxControl& f)
{
    // Positions are gathered from the folder upwards and written out in reverse. In mailbox 1, the
    // first subfolder of the folder at position 7 collects 0, then 7, and gives "1/7/0". The limit
    // of 64 steps ends the walk even if the parent links form a loop. A folder missing from its
    // parent's list contributes -1.
    std::vector<int> steps;
    for (const MailboxControl* x = &f; x && steps.size() < 64; x = x->parent) {
        int i = -1;
        if (x->parent) {
            for (int k = 0; k < x->parent->subfolders.count; ++k)
                if (x->parent->subfolders.at(k) == x)
                    i = k;
        } else {
            i = x->mailbox->folder_index(x);
        }
        steps.push_back(i);
    }
    std::string key = std::to_string(email_client().mailbox_index(f.mailbox));
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        key.push_back('/');
        key.append(std::to_string(*it));
    }
    return key;
}

TreeControlBranch* branch_by_key(TreeControlBranch* b, const std::string& key)
{
    if (!b)
        return nullptr;
    if (b->data == key)
        return b;
    for (int i = 0; i < b->children_get().count(); ++i)
        if (TreeControlBranch* x = branch_by_key(b->children_get().at(i), key))
            return x;
    return nullptr;
}

// The folder's branch found by the names on its way down from the
// mailbox's (names are unique among siblings), else by its key.
TreeControlBranch* branch_of(TreeControl& tree, TreeControlBranch* top, const MailboxControl& folder)
{
    // Ends the recursion: the Inbox has no branch of its own, so its subfolders are searched for
    // directly under the mailbox's branch.
    if (folder.is_inbox())
        return top;
    TreeControlBranch* under = folder.parent ? branch_of(tree, top, *folder.parent) : top;
    if (under) {
        // The name takes the same cleaning and keying as the tree's names before the comparison;
        // the raw folder name might not match the branch made from it.
        const std::u16string want = tree.key_of(tree.name_clean(utf16_of_utf8(folder.name)));
        for (int i = 0; i < under->children_get().count(); ++i)
            if (tree.key_of(under->children_get().at(i)->name) == want)
                return under->children_get().at(i);
    }
    // The key comes second because it is made of positions: a branch keeps the key it was given
    // when built, while branch_key works from the folder's present place in the lists.
    return branch_by_key(top, branch_key(folder));
}

bool show_unread()
{
    const EmailClient& c = email_client();
    return c.settings && c.settings->checked("ShowUnread");
}

void counts_show(TreeControl& tree, TreeControlBranch* b, const MailboxControl& f)
{
    const bool locked = f.mailbox && f.mailbox->mailbox_state() == MAILBOX_LOCKED;
    const String label = folder_branch_label(f, folder_counts(f), locked, show_unread());
    (void)tree.branch_text_set(b, label.data ? label.data : "");
}

// The folder's branch (the Inbox: the mailbox's own) and its subfolders'.
bool branch_build(TreeControl& tree, MailboxControl& folder, TreeControlBranch* parent)
{
    TreeControlBranch* own = parent;
    if (!folder.is_inbox()) {
        // The branch must exist before the loop below, which hangs the subfolders under it.
        own = tree.branch_add_w(utf16_of_utf8(folder.name).c_str(), parent,
                                folder.unfurled ? TREE_ADD_UNFURLED : 0);
        if (!own)
            return false;
        own->data = branch_key(folder);
        (void)own->icon_set(folder_branch_icon(folder));
    }
    // A subfolder that gets no branch is skipped along with everything below it, and the result
    // still tells only whether this folder's own branch was made.
    for (int k = 0; k < folder.subfolders.count; ++k)
        (void)branch_build(tree, *folder.subfolders.at(k), own);
    return true;
}

// The counts of the folder and of every subfolder below it.
void counts_walk(TreeControl& tree, TreeControlBranch* top, const MailboxControl& folder)
{
    // A folder without a branch is passed over, but the walk still goes on to its subfolders.
    if (TreeControlBranch* b = branch_of(tree, top, folder))
        counts_show(tree, b, folder);
    for (int k = 0; k < folder.subfolders.count; ++k)
        counts_walk(tree, top, *folder.subfolders.at(k));
}

} // namespace

Icon* folder_branch_icon(const MailboxControl& folder)
{
    // A subfolder, or a folder whose kind lies outside Outbox to Quarantine, gets the last tree
    // picture, unless it is the Inbox, which shares the mailbox's picture. The kinds inside the
    // range map one to one from CLIENT_TREE_PICTURE_FIRST upwards, so their order must follow that
    // of the pictures.
    if (folder.parent || folder.kind < FOLDER_KIND_OUTBOX || folder.kind > FOLDER_KIND_QUARANTINE)
        return folder.is_inbox() ? client_icon(MAILBOX_BRANCH_PICTURE)
                                 : client_tree_icon(CLIENT_TREE_PICTURE_FIRST + CLIENT_TREE_PICTURE_COUNT - 1);
    return client_tree_icon(CLIENT_TREE_PICTURE_FIRST + folder.kind - FOLDER_KIND_OUTBOX);
}

// Returns true only when the order had to be replaced.
bool stock_folder_order_repair(String& order)
{
    bool seen[6] = {};
    // A valid order holds each value from 0 to 5 once. The length is tested first, so data isn't
    // read when there are too few bytes. With 0, 1, 2, 2, 4, 5 the fourth byte is a repeat, and
    // the default order takes over.
    bool ok = order.length == 6;
    for (int i = 0; ok && i < 6; ++i) {
        const unsigned char b = static_cast<unsigned char>(order.data[i]);
        ok = b < 6 && !seen[b];
        if (ok)
            seen[b] = true;
    }
    if (ok)
        return false;
    const char bytes[6] = {0, 1, 2, 3, 4, 5};
    order = String();
    // The length is passed explicitly because the first byte is 0, which would end a C string at
    // once.
    order.set(bytes, 6);
    return true;
}

String recovered_name_free()
{
    TreeControlBranch* under = mailboxes_branch();
    for (int n = 1;; ++n) {
        const std::string name = "Recovered" + std::to_string(n);
        const std::u16string wide = lower16(utf16_of_utf8(String::from_cstr(name.c_str())));
        bool taken = false;
        // Both the tree and the client's mailbox list are searched, since a mailbox can be in one
        // without the other. If the list holds "recovered1", case is ignored and the result is
        // "Recovered2".
        if (under)
            for (int i = 0; i < under->children_get().count() && !taken; ++i)
                taken = lower16(under->children_get().at(i)->name) == wide;
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count && !taken; ++i)
            taken = lower(str(c.mailbox_at(i)->name)) == lower(name);
        if (!taken)
            return String::from_cstr(name.c_str());
    }
}

void folder_counts_show(const MailboxControl& folder)
{
    TreeControl* tree = navigation_tree();
    if (tree && folder.mailbox && folder.mailbox->branch)
        counts_walk(*tree, static_cast<TreeControlBranch*>(folder.mailbox->branch), folder);
}

bool folder_ui_build(MailboxControl* folder, uint32_t flags)
{
    TreeControl* tree = navigation_tree();
    if (!folder || !folder->mailbox || !tree)
        return false;
    auto* top = static_cast<TreeControlBranch*>(folder->mailbox->branch);
    // Without a mailbox branch, or with a parent folder whose branch can't be found, there is
    // nowhere to attach the folder and the build fails.
    TreeControlBranch* parent = !top ? nullptr : folder->parent ? branch_of(*tree, top, *folder->parent) : top;
    if (!parent || !branch_build(*tree, *folder, parent))
        return false;
    // Its list is read before its branch counts it.
    if (!(flags & UI_BUILD_NO_POPULATE))
        folder_stores_open();
    counts_walk(*tree, top, *folder);
    return true;
}

void mailbox_ui_build(Mailbox* m, uint32_t flags)
{
    TreeControl* tree = navigation_tree();
    TreeControlBranch* under = mailboxes_branch();
    if (!m || !tree || !under)
        return;
    // Done before the branch is added, so the branch carries the replacement name too.
    if (m->name.length == 0)
        m->name = recovered_name_free();
    // A mailbox that is locked (at start-up, before its branch was built)
    // stays locked and keeps its folders folded away.
    const bool locked = m->mailbox_state() == MAILBOX_LOCKED;
    TreeControlBranch* own = tree->branch_add_w(utf16_of_utf8(m->name).c_str(), under, locked ? 0 : TREE_ADD_UNFURLED);
    if (!own)
        return;
    under->flags |= TREE_BRANCH_UNFURLED;
    // Must come before the folder loops, because folder_ui_build reads this pointer to find where
    // to attach each folder.
    m->branch = own;
    own->size_factor = MAILBOX_BRANCH_SIZE_FACTOR;
    own->space_above = MAILBOX_BRANCH_SPACE_ABOVE;
    (void)own->icon_set(client_icon(MAILBOX_BRANCH_PICTURE));
    // The mailbox's branch stands for the Inbox, for which branch_build sets no data, so it is
    // given the first folder's key here.
    if (m->folders.count > 0)
        own->data = branch_key(*m->folders.at(0));
    (void)stock_folder_order_repair(m->stock_folder_order);
    // The lists are read once, for the whole mailbox, after its branches.
    const uint32_t each = flags | UI_BUILD_NO_POPULATE;
    // Folders that failed are only collected for now; removing them inside the loops would shift
    // the positions still to be visited.
    std::vector<MailboxControl*> drop;
    bool built[STOCK_FOLDER_COUNT] = {};
    for (int i = 0; i < STOCK_FOLDER_COUNT; ++i) {
        // The order gives the display sequence, its bytes being positions in m->folders: a first
        // byte of 3 shows the folder at position 3 first. A position beyond the list is skipped.
        const int at = static_cast<unsigned char>(m->stock_folder_order.data[i]);
        if (at >= m->folders.count || built[at])
            continue;
        built[at] = true;
        if (!folder_ui_build(m->folders.at(at), each))
            drop.push_back(m->folders.at(at));
    }
    for (int i = STOCK_FOLDER_COUNT; i < m->folders.count; ++i)
        if (!folder_ui_build(m->folders.at(i), each))
            drop.push_back(m->folders.at(i));
    for (MailboxControl* f : drop) {
        // Looked up afresh each time, as every removal moves the later folders down. Stock folders
        // stay in the list even without a branch, because the order bytes and the loops above rely
        // on their fixed positions.
        const int i = m->folder_index(f);
        if (i >= STOCK_FOLDER_COUNT)
            (void)m->folders.remove(i);
    }
    if (m->sort_folders)
        own->flags |= TREE_BRANCH_ALPHABETIZE;
    else
        own->flags &= ~TREE_BRANCH_ALPHABETIZE;
    if (!(flags & UI_BUILD_NO_POPULATE)) {
        folder_stores_open();
        for (int i = 0; i < m->folders.count; ++i)
            counts_walk(*tree, own, *m->folders.at(i));
    }
    if (!locked)
        (void)m->mailbox_state_set(MAILBOX_IDLE);
    // Comes after the mailbox is set to idle, which would otherwise undo the lock. One that was
    // locked on entry skips both steps.
    if ((flags & UI_BUILD_STARTUP) && m->lock_at_startup && !locked)
        (void)mailbox_lock(m);
    mailboxes_overview_rebuild();
}

void mailboxes_ui_build(uint32_t flags)
{
    TreeControl* tree = navigation_tree();
    TreeControlBranch* under = mailboxes_branch();
    if (!tree || !under)
        return;
    // Deletes the first child until none is left, rereading the count each time because the list
    // shrinks.
    while (under->children_get().count() > 0)
        (void)tree->branch_delete(under->children_get().at(0));
    const EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        mailbox_ui_build(c.mailbox_at(i), flags);
    // Also covers an empty mailbox list, for which mailbox_ui_build and its own rebuild don't run.
    mailboxes_overview_rebuild();
}

} // namespace ostrel
