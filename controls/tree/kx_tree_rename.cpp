// The tree's in-place rename, and the insert and delete commands that go
// with it: a new branch is inserted empty and named at once; one left
// without a name goes again.

#include "controls/tree/kx_tree.h"
#include "controls/tree/kx_tree_rename.h"

#include "controls/windows/kx_message_window.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <string>

namespace kx {

// Losing focus commits through rename_end(false). If that refuses the name, its result is ignored
// here and the field stays open. Gaining focus goes straight to the base class.
void TreeRenameEditbox::focus_changed(bool gained)
{
    if (!gained && tree) {
        // The tree keeps this field until its own focus handling has run
        // (a closed field is retired, not freed).
        TreeControl* t = tree;
        // The base call below still needs this object after rename_end has closed the field, which
        // is why rename_editor_close parks the field in rename_retired.
        t->rename_end(false);
    }
    Editbox::focus_changed(gained);
}

// The tree keeps ownership; the pointer is null when no field is open.
Editbox* TreeControl::rename_editor_get() const { return rename_editor.get(); }

// A rename already under way counts as success. With nothing selected, rename_begin refuses the
// null branch.
bool TreeControl::rename_begin_selection()
{
    if (renaming())
        return true;
    return rename_begin(selected, 0);
}

// Commits any open rename, selects b, then lays the field over its row. Hooks and event handlers
// run on the way and may destroy the tree, so self is tested after each such step before a member
// is touched.
bool TreeControl::rename_begin(TreeControlBranch* b, uint32_t flags)
{
    if (!b || flag_test(CONTROL_DISABLED))
        return false;
    const ControlRef self(this);
    // If the name in the open field is refused, that field stays and the new rename does not
    // start.
    if (!rename_end(false) || !self.alive())
        return false;
    WindowBase* w = parent_get();
    if (!w || !WindowBase::is_valid(w))
        return false;
    if (b != selected && (!branch_select(b, 0, TREE_EVENT_PROGRAM) || !self.alive()))
        return false;
    // A handler can clear the selection even though branch_select succeeded. rename_end works on
    // the selected branch and not on a stored one, so b must be the selection here.
    if (b != selected)
        return false;
    // Scrolling comes before the row's rectangle is read; the other way round the field would be
    // placed where the row used to be.
    scroll_to_branch(b, 0, TREE_SCROLL_KEEP_H);
    rename_retired.reset();
    rename_editor = std::make_unique<TreeRenameEditbox>(this);
    rename_flags = flags;
    // rename_end puts this horizontal offset back, whatever scrolling happens during the rename.
    saved_offset_h = offset_h;
    hot_set_branch(nullptr);
    // The field has a fixed rectangle over the row, so both scrollbars stay disabled until
    // rename_end enables them again.
    hbar.enabled_set(false);
    vbar.enabled_set(false);

    Rect r = branch_rect_get(b);
    // The field spans the whole width of the view, not just the width of the present name, which
    // leaves room for a longer one.
    r.left = view.left;
    r.right = view.right;
    Editbox& box = *rename_editor;
    subcontrol_add(&box);
    box.parent_set(w);
    box.borderless_set(true);
    box.wide_set();
    box.text_set_w(b->name.c_str());
    box.font_copy_from(this);
    box.relayout(0);
    box.rect_set(r);
    box.shown_set(true);
    box.layout();
    box.focus_set(true);
    box.select_all(true);
    if (TreeWindowHooks* h = window_hooks()) {
        h->tree_rename_opened(this, &box);
        if (!self.alive())
            return false;
    }
    invalidate();
    // The hook may already have ended the rename, so the answer is read from the state and not
    // assumed.
    return renaming();
}

// Moving the pointer out first leaves rename_editor null before the field is hidden and detached,
// so code reached from those calls finds no open field.
void TreeControl::rename_editor_close()
{
    std::unique_ptr<TreeRenameEditbox> box = std::move(rename_editor);
    if (!box)
        return;
    // Whatever the field does next must not end a rename again.
    box->tree = nullptr;
    box->shown_set(false);
    box->subcontrol_detach();
    // This may run inside the field's own focus handling: it is freed
    // when the next field opens or the tree goes.
    rename_retired = std::move(box);
}

namespace {

// The length is in bytes, two for each UTF-16 unit, and an odd last byte is dropped: 5 bytes give
// 2 units. Fewer than 2 bytes give an empty string.
std::u16string units_of(const String& s)
{
    if (!s.data || s.length < 2)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(s.data), size_t(s.length / 2));
}

} // namespace

// Ends the rename of the selected branch. True means no field is open any more, whether the name
// was changed, kept or its branch removed. False means the name was refused and the field stays,
// an end is already running, or the tree died in a handler, so callers test their ControlRef as
// well.
bool TreeControl::rename_end(bool cancel)
{
    if (!rename_editor)
        return true;
    // A message box or hook below can take the focus from the field, whose focus_changed calls
    // back into here. The flag turns that inner call away; each refusal clears it so the user can
    // try again.
    if (rename_ending)
        return false;
    rename_ending = true;
    const ControlRef self(this);
    TreeControlBranch* b = selected;
    if (!b) {
        rename_editor_close();
    } else {
        std::u16string text = units_of(rename_editor->text_get_wide());
        // Emptying an existing branch's name would delete the branch with
        // its offspring: an empty text keeps the name, as a cancel does.
        if (text.empty() && !b->name.empty())
            cancel = true;
        if (!cancel && text != b->name) {
            event_before(TREE_EVENT_RENAME, b, 0);
            if (!self.alive())
                return false;
            for (char c : illegal_chars) {
                // Going through unsigned char keeps bytes above 127 in the range 128 to 255. A
                // signed char of -23 becomes 233 instead of being sign-extended to 65513.
                const char16_t u = char16_t(static_cast<unsigned char>(c));
                if (text.find(u) == std::u16string::npos)
                    continue;
                char line[128];
                std::snprintf(line, sizeof line, "A branch name cannot contain the character '%c' (%d).", c,
                              int(static_cast<unsigned char>(c)));
                message_box("Illegal Character", line, 0, parent_get(), nullptr);
                if (self.alive())
                    rename_ending = false;
                return false;
            }
            text = name_clean(text);
            // Names must be unique only among the branches under the same parent, so the lookup
            // uses that one table.
            TreeBranchTable& table = siblings_of(b->parent);
            const std::u16string key = key_of(text);
            // The branch's own key counts: a change of case alone in a tree
            // of case-blind names is refused like any taken name.
            if (table.find(key)) {
                const std::u16string line = u"There is already a branch named '" + text + u"'.";
                message_box_w(u"Already Exists", line.c_str(), 0, parent_get(), nullptr);
                if (self.alive())
                    rename_ending = false;
                return false;
            }
            // The window has its say last, after the character and duplicate tests have passed. No
            // message is shown here when it refuses.
            if (TreeWindowHooks* h = window_hooks()) {
                const bool refused = h->tree_rename_refused(this, b, text);
                if (!self.alive())
                    return false;
                if (refused) {
                    rename_ending = false;
                    return false;
                }
            }
            // The table takes the new key before the name is written, so a failure here leaves the
            // branch with its old name and the field open.
            if (!table.rekey(b, key)) {
                rename_ending = false;
                return false;
            }
            const std::u16string old_name = b->name;
            // branch_select returns early without events for the branch already selected, so the
            // selection is emptied first. The field is closed too, so that branch_select does not
            // try to end this rename again.
            selected = nullptr;
            rename_editor_close();
            b->name = text;
            if (b->has_children()) {
                TreeBranchTable& kids = b->children_get();
                for (int i = 0; i < kids.count(); ++i)
                    kids.at(i)->parent = b;
            }
            layout_invalidate();
            // When this end was itself called from branch_select, the inner call is refused and
            // the selection stays empty for the outer one to fill. Otherwise a refusal must not
            // lose the selection, so b is put back directly.
            if (!branch_select(b, 0, TREE_EVENT_RENAMED) && !selection_running())
                selected = b;
            if (!self.alive())
                return true;
            if (TreeWindowHooks* h = window_hooks()) {
                h->tree_renamed(this, b, old_name);
                if (!self.alive())
                    return true;
                // branch_insert sets this flag, so the window hears of a new branch a second time
                // once it has its name.
                if (rename_flags & TREE_RENAME_ANNOUNCE) {
                    if (TreeWindowHooks* h2 = window_hooks())
                        h2->tree_branch_named(this, b);
                    if (!self.alive())
                        return true;
                }
            }
            cancel = false;
            b = nullptr; // done: no removal below
        } else {
            rename_editor_close();
        }
        if (b && selected) {
            // A new branch left empty has text equal to its name, skips the rename above and is
            // deleted here. One with "abc" typed and then cancelled goes too, by the flag. The
            // field must be closed by now, as selection_delete refuses during a rename.
            if ((cancel && (rename_flags & TREE_RENAME_REMOVE_IF_CANCELLED)) || selected->name.empty()) {
                selection_delete();
                if (!self.alive())
                    return true;
            } else {
                scroll_to_selection(0, 0);
            }
        }
    }
    hbar.enabled_set(true);
    vbar.enabled_set(true);
    // This comes after scroll_to_selection, so the horizontal offset from before the rename wins.
    scroll_h_set(saved_offset_h);
    rename_flags = 0;
    invalidate();
    rename_ending = false;
    return true;
}

// --- Inserting ---

TreeControlBranch* TreeControl::branch_insert(TreeControlBranch* parent, TreeControlBranch* after, uint32_t add_flags)
{
    // Adds an unnamed branch, tells the window, selects it and opens the rename field, in that
    // order. The returned branch is still being named and is deleted later if the rename ends
    // without a name, so callers should not hold on to it.
    if (renaming())
        return nullptr;
    const ControlRef self(this);
    TreeControlBranch* b = branch_add_w(u"", parent, add_flags & ~TREE_ADD_PATH, after);
    if (!b)
        return nullptr;
    if (TreeWindowHooks* h = window_hooks()) {
        h->tree_branch_inserted(this, b);
        if (!self.alive())
            return nullptr;
    }
    if (!branch_select(b, 0, TREE_EVENT_INSERTED) || !self.alive()) {
        // A new branch nobody may select could never be named.
        if (self.alive() && b->name.empty() && !b->has_children())
            branch_delete(b);
        return nullptr;
    }
    if (!rename_begin(b, TREE_RENAME_REMOVE_IF_CANCELLED | TREE_RENAME_ANNOUNCE)) {
        // selection_delete removes whatever is selected, so b must still be the selection and
        // still unnamed.
        if (self.alive() && selected == b && b->name.empty())
            selection_delete();
        return nullptr;
    }
    return b;
}

bool TreeControl::child_insert()
{
    if (!selected || !(options & TREE_INSERT_CHILD))
        return false;
    return branch_insert(selected, nullptr, child_insert_position == 1 ? TREE_ADD_FIRST : 0) != nullptr;
}

bool TreeControl::main_insert()
{
    if (!(options & TREE_INSERT_MAIN))
        return false;
    return branch_insert(nullptr, selection_root_get(), 0) != nullptr;
}

// Beside a main branch this becomes main_insert, with its own option. Deeper down a sibling is a
// child of the same parent, so the child option decides.
bool TreeControl::sibling_insert()
{
    if (!selected)
        return false;
    if (!selected->parent)
        return main_insert();
    if (!(options & TREE_INSERT_CHILD))
        return false;
    TreeControlBranch* parent = selected->parent;
    TreeBranchTable& table = siblings_of(parent);
    switch (sibling_insert_position) {
    case 1:
        return branch_insert(parent, nullptr, TREE_ADD_FIRST) != nullptr;
    case 2:
        return branch_insert(parent, selected, 0) != nullptr;
    // Inserting before the selection means inserting after its predecessor: at index 2 the new
    // branch follows index 1. Index 0 has no predecessor, so the branch is added first.
    case 3: {
        const int i = table.index_of(selected);
        if (i > 0)
            return branch_insert(parent, table.at(i - 1), 0) != nullptr;
        return branch_insert(parent, nullptr, TREE_ADD_FIRST) != nullptr;
    }
    default:
        return branch_insert(parent, nullptr, 0) != nullptr;
    }
}

// --- Deleting ---

bool TreeControl::selection_delete()
{
    // The rename field belongs to the selected branch, so that branch cannot be deleted while the
    // field is open.
    if (!selected || renaming())
        return false;
    branch_delete(selected);
    return true;
}

// Asks only when the branch has children; a childless one is deleted at once. True means the
// command was dealt with, including when the user declined.
bool TreeControl::selection_delete_ask()
{
    if (!branch_may_delete(selected))
        return false;
    const int n = selected->child_count();
    if (n > 0) {
        std::u16string text = u"Do you want to delete the branch \"" + selected->name + u"\" and its ";
        for (char c : std::to_string(n))
            text += char16_t(c);
        text += n >= 2 ? u" child branches?" : u" child branch?";
        MessageBoxRequest r;
        r.parent = parent_get();
        r.title_w = u"Delete Branch?";
        // The request holds a pointer into text, so text must stay alive and unchanged until
        // message_box_show returns.
        r.text_w = text.c_str();
        r.wide = true;
        r.flags = 0x2000004;
        r.buttons = MessageBoxButtons::YES_NO;
        r.icon = message_stock_icon("Delete");
        const ControlRef self(this);
        const int answer = message_box_show(r);
        // Only answer 0 goes on to delete.
        if (!self.alive() || answer != 0)
            return true;
    }
    return selection_delete();
}

} // namespace kx
