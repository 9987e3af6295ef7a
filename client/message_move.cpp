/*
 * Moves a folder's selected messages into a folder picked from a tree. move_command fills the
 * tree, runs the window through the replaceable choose pointer, turns the picked path back into a
 * folder and calls messages_move, which can also be called with a known target. Folders pass
 * through the window as paths, so tree_fill, move_tree_path and folder_by_move_tree_path must
 * agree on one layout: the Inbox has no level of its own, and its sub-folders stand beside the
 * mailbox's other folders.
 */
#include "client/message_move.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "controls/kx_check_box.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/paths/kx_path.h"

#include <algorithm>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

constexpr char k_title[] = "Move To Folder";

bool go_to_destination = false;

// The move window: the tree choice with the "Go to destination folder"
// check box between the tree and the buttons.
class MoveChoiceWindow : public TreeChoiceWindow {
public:
    CheckboxControl go_to;

    void rows_after_tree(ControlPositions& rows) override
    {
        control_position_add(rows, &go_to, LAYOUT_NEW_ROW);
    }
    void on_create() override
    {
        TreeChoiceWindow::on_create();
        go_to.parent_set(this);
    }
};

bool run_modal(TreeChoiceWindow& window, const char* preselected) { return window.run(nullptr, preselected, 0); }

// Never null: move_choose_set puts run_modal back when given null, so move_command calls it
// unchecked.
MoveChooseFn choose = run_modal;

std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The folder's branch and its sub-folders' below parent.
void branches_add(TreeControl& tree, TreeControlBranch* parent, const MailboxControl& folder)
{
    // When a branch cannot be added, its sub-folders are left out with it.
    TreeControlBranch* b = tree.branch_add(text_of(folder.name).c_str(), parent, 0);
    if (!b)
        return;
    for (int i = 0; i < folder.subfolders.count; ++i)
        branches_add(tree, b, *folder.subfolders.at(i));
}

void tree_fill(TreeControl& tree)
{
    EmailClient& c = email_client();
    for (int m = 0; m < c.mailboxes.count; ++m) {
        Mailbox* box = c.mailboxes.at(m);
        TreeControlBranch* top = tree.branch_add(text_of(box->name).c_str(), nullptr, 0);
        if (!top)
            continue;
        for (int f = 0; f < box->folders.count; ++f) {
            const MailboxControl& folder = *box->folders.at(f);
            if (folder.is_inbox()) {
                // The Inbox is the mailbox's own branch.
                for (int s = 0; s < folder.subfolders.count; ++s)
                    branches_add(tree, top, *folder.subfolders.at(s));
            } else {
                branches_add(tree, top, folder);
            }
        }
    }
}

bool same_name(const String& a, const std::string& b)
{
    const std::string t = text_of(a);
    // The sizes are compared first, since std::equal reads b for the full length of t. The casts
    // are needed because std::tolower is undefined for most negative values, and a plain char
    // above 127 can be negative.
    return t.size() == b.size() && std::equal(t.begin(), t.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

MoveChooseFn move_choose_set(MoveChooseFn fn)
{
    const MoveChooseFn old = choose;
    choose = fn ? fn : run_modal;
    return old;
}

bool move_go_to_destination() { return go_to_destination; }
void move_go_to_destination_set(bool on) { go_to_destination = on; }

std::string move_tree_path(const MailboxControl& folder)
{
    std::vector<std::string> names;
    // Climbs from the folder up to the Inbox or the top, so the names come innermost first and are
    // joined in reverse. "Paid" in "Bills" below the Inbox of "Work" gives Work\Bills\Paid; the
    // Inbox itself gives just Work.
    for (const MailboxControl* f = &folder; f && !f->is_inbox(); f = f->parent)
        names.push_back(text_of(f->name));
    std::string path = folder.mailbox ? text_of(folder.mailbox->name) : std::string();
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        path.push_back('\\');
        path.append(*n);
    }
    return path;
}

MailboxControl* folder_by_move_tree_path(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = path.find('\\', start);
        parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    // A trailing backslash leaves an empty last part, which is dropped: "Work\Bills\" still names
    // Bills. An empty path loses its single part the same way and gives null.
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();
    if (parts.empty())
        return nullptr;
    EmailClient& c = email_client();
    Mailbox* box = nullptr;
    for (int m = 0; m < c.mailboxes.count && !box; ++m)
        if (same_name(c.mailboxes.at(m)->name, parts[0]))
            box = c.mailboxes.at(m);
    if (!box || box->folders.count == 0)
        return nullptr;
    MailboxControl* folder = box->folders.at(FOLDER_KIND_INBOX);
    for (size_t i = 1; i < parts.size(); ++i) {
        MailboxControl* next = nullptr;
        // The Inbox shares its level with the mailbox's other folders, so both lists are searched,
        // the mailbox's first; on equal names its folder wins over the Inbox's sub-folder. Deeper
        // levels search sub-folders alone.
        if (folder->is_inbox()) {
            for (int f = 1; f < box->folders.count && !next; ++f)
                if (same_name(box->folders.at(f)->name, parts[i]))
                    next = box->folders.at(f);
        }
        for (int s = 0; s < folder->subfolders.count && !next; ++s)
            if (same_name(folder->subfolders.at(s)->name, parts[i]))
                next = folder->subfolders.at(s);
        if (!next)
            return nullptr;
        folder = next;
    }
    return folder;
}

int messages_move(MailboxControl& folder, MessageSelection& selection, MailboxControl* target)
{
    const DeleteUi& ui = delete_ui();
    if (!target || !target->store) {
        ui.box(k_title, "Internal error - failed to open mail folder.", "Error");
        return -1;
    }
    if (target == &folder) {
        ui.box(k_title, "You cannot move emails into the folder that they are already in.", "Error");
        return -1;
    }
    if (!folder.store)
        return 0;
    if (delete_running(folder))
        return 0; // a delete of this folder runs: its list is not to change under it
    MessageStore& source = *folder.store;
    MessageStore& into = *target->store;
    // Done after the refusals above, so a refused move leaves the target's marks as they were.
    for (int i = 0; i < into.summaries.count; ++i)
        into.summaries.at(i)->flags &= ~(SUMMARY_SELECTED | SUMMARY_CURRENT);
    const int current = selection.current_index();
    int row = current >= 0 ? selection.row_of(current) : 0;
    // Rows are noted before anything is removed, since they shift afterwards; indexes, rows and
    // removed run in parallel.
    std::vector<int> indexes;
    std::vector<int> rows;
    for (int i = 0; i < source.summaries.count; ++i) {
        if (!selection.is_selected(i))
            continue;
        indexes.push_back(i);
        rows.push_back(selection.row_of(i));
    }
    // Each message is copied into the target, the copies made durable, and
    // only then are the sources removed for good, all under one note that
    // the start-up finishes or undoes after a stop. A message whose copy
    // fails stays where it is. Out of the Inbox the ids go to the server's
    // list.
    TakeOut how;
    how.target = target;
    how.marks = CopyMarks::move;
    how.record_ids = folder.is_inbox();
    how.shred = delete_settings_get().shred_old == SHRED_OLD_ALL;
    std::vector<bool> removed;
    bool killed = false;
    // The guard spans the whole removal and is lifted before killed is looked at, so neither way
    // out leaves the folder guarded.
    delete_guard_set(folder, true);
    const int moved = messages_take_out(folder, indexes, how, &selection, &removed, &killed);
    delete_guard_set(folder, false);
    if (killed)
        return moved; // as if the process ended there
    for (size_t k = 0; k < indexes.size(); ++k)
        if (removed[k] && rows[k] >= 0 && rows[k] < row)
            --row;
    after_delete(folder, REMOVE_FOR_GOOD);
    // The row count is read after the removal. An empty list selects -1; otherwise a row of -1 or
    // one past the end is brought into range.
    const int last = selection.row_count() - 1;
    selection.row_select(last < 0 ? -1 : std::clamp(row, 0, last));
    ui.folder_changed(*target);
    return moved;
}

bool move_command(MailboxControl& folder, MessageSelection& selection)
{
    const DeleteUi& ui = delete_ui();
    if (selection.selected_count() <= 0) {
        ui.box(k_title, "Please select an email first.", "Move");
        return false;
    }
    MoveChoiceWindow window;
    window.title_set(k_title);
    window.caption.text_set("Please select the folder where the emails should be moved to.");
    tree_fill(window.tree);
    window.go_to.text_set("Go to destination folder");
    window.go_to.title_set("Go To Destination");
    // Reads "the message is moved" for one and "the messages are moved" for more.
    const String tip = String::from_format("If checked, after the message%s moved, the view will jump to the target "
                                           "folder.",
                                           selection.selected_count() == 1 ? " is" : "s are");
    window.go_to.tip_text_set(tip.data);
    window.go_to.checked_set(go_to_destination);
    // Opens the tree at the source folder itself; confirming that unchanged is turned down by
    // messages_move.
    const std::string preselected = move_tree_path(folder);
    if (!choose(window, preselected.c_str()))
        return false;
    const std::string chosen = window.tree.selection_path_get(0);
    // A path that names no folder gives null, for which messages_move shows the error and returns
    // -1. The check box is remembered after OK even if the move is then refused, but not after
    // Cancel.
    MailboxControl* target = folder_by_move_tree_path(chosen);
    go_to_destination = window.go_to.is_checked();
    const int moved = messages_move(folder, selection, target);
    if (moved < 0)
        return false;
    if (go_to_destination && target)
        ui.folder_go(*target);
    return moved > 0;
}

} // namespace ostrel
