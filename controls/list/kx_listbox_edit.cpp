// Listbox: inserting a new entry to name it, moving entries with the
// keyboard, and renaming an entry in place in an editbox laid over its row.

#include "controls/edit/kx_editbox.h"
#include "controls/list/kx_listbox.h"
#include "platform/win/pf_win.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// Lets the user insert, reorder and rename entries, asking the parent window first if it
// implements the hooks. Inserting stores an empty entry and passes it to rename_begin, which lays
// an editbox over the row; subcontrol_key turns keys typed there into rename_end, which stores or
// drops the text. A hook may veto a step or destroy the listbox, so methods that call out hold a
// ControlRef and test alive() before touching members again. For a missing or invalid window, or
// one without the interface, hooks_of gives null and the step goes on unasked.
ListboxWindowHooks* hooks_of(WindowBase* w)
{
    if (!w || !WindowBase::is_valid(w))
        return nullptr;
    return dynamic_cast<ListboxWindowHooks*>(w);
}

} // namespace

// --- Inserting ---

void Listbox::insert_new_entry()
{
    // With five entries, selection 2 inserts at 2 and pushes that row down, while selection 4, the
    // last, appends at 5. LIST_ADD_ENTRY makes it append whatever is selected.
    int index = count();
    if (valid_index(selected) && selected != count() - 1 && !(list_flags & LIST_ADD_ENTRY))
        index = selected;
    insert_and_rename(index);
}

bool Listbox::insert_and_rename(int index)
{
    const ControlRef self(this);
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        if (h->list_insert_query(this))
            return false;
        if (!self.alive())
            return false;
    }
    rename_end(false);
    if (!self.alive())
        return false;
    index = std::clamp(index, 0, count());
    // Kept in the numbering from before the insertion. With selection 2 and an insertion at 2 the
    // old entry moves to 3, but deleting the new one on cancel makes 2 right again.
    const int before = selected;
    // The new entry starts empty: neither the text rule nor the validator
    // may refuse it before the user names it.
    const int32_t rule = text_rule;
    const auto check = validator;
    const uint32_t sorted = list_flags & LIST_SORTED;
    text_rule = 2;
    validator = nullptr;
    // With LIST_SORTED on, entry_insert would ignore index, and the hook and the rename below
    // would address the wrong row.
    list_flags &= ~LIST_SORTED;
    const bool ok = entry_insert("", index, -1);
    text_rule = rule;
    validator = check;
    list_flags |= sorted;
    if (!ok) {
        system_sound_play_hand();
        return false;
    }
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        h->list_inserted(this, index);
        if (!self.alive())
            return false;
    }
    const bool begun = rename_begin(index, 0x1, LIST_EVENT_KEYBOARD);
    // Set only now because rename_begin resets rename_restore to -1.
    if (self.alive())
        rename_restore = before;
    return begun;
}

// --- Moving ---

bool Listbox::entries_move(int from, int to)
{
    if (!valid_index(from) || !valid_index(to))
        return false;
    // The rows in between shift by one and keep their order: moving 1 to 3 turns A B C D into A C
    // D B, and 3 to 1 gives A D B C. Correcting selected is left to the caller.
    if (from < to)
        std::rotate(entries.begin() + from, entries.begin() + from + 1, entries.begin() + to + 1);
    else if (from > to)
        std::rotate(entries.begin() + to, entries.begin() + from, entries.begin() + from + 1);
    list_flags &= ~LIST_IN_ORDER;
    return true;
}

bool Listbox::move_by_key(uint32_t key, uint32_t modifiers)
{
    if (!(list_flags & LIST_MOVING) || (list_flags & LIST_SORTED) || !valid_index(selected) ||
        !(modifiers & KEY_MOD_ALT))
        return false;
    const bool ends = (modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL)) != 0;
    const int last = count() - 1;
    int target;
    switch (key) {
    case KEY_PAGE_UP:
        // A page is rows_full - 1 rows: with ten full rows, selection 12 goes to 3 and selection 4
        // stops at 0.
        target = ends ? 0 : std::max(0, selected - rows_full + 1);
        break;
    case KEY_PAGE_DOWN:
        target = ends ? last : std::min(selected + rows_full - 1, last);
        break;
    case KEY_UP:
        target = ends ? 0 : selected - 1;
        break;
    case KEY_DOWN:
        target = ends ? last : selected + 1;
        break;
    default:
        return false;
    }
    // Up on the first row gives -1 and Down on the last gives count(); neither is a row, so
    // nothing moves.
    if (target == selected || !valid_index(target))
        return false;
    const ControlRef self(this);
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        if (h->list_move_query(this, selected, target))
            return false;
        if (!self.alive() || !valid_index(selected) || !valid_index(target))
            return false;
    }
    entries_move(selected, target);
    selected = target;
    if (is_visible())
        selection_show();
    invalidate();
    return true;
}

// --- Renaming in place ---

bool Listbox::rename_begin(int index, uint32_t flags, int32_t code)
{
    WindowBase* w = parent_get();
    if (!w || !WindowBase::is_valid(w))
        return false;
    const ControlRef self(this);
    // A veto on ending the previous rename refuses the new one. index is tested only afterwards,
    // since ending can delete a fresh entry and shorten the list.
    if (!rename_end(false) || !self.alive())
        return false;
    if (!valid_index(index))
        return false;
    if (selected != index) {
        select(index, code);
        if (!self.alive() || !valid_index(index))
            return false;
    }
    if (ListboxWindowHooks* h = hooks_of(w)) {
        if (h->list_rename_query(this, index))
            return false;
        if (!self.alive() || !valid_index(index))
            return false;
    }
    entry_show(index, 1);
    rename_editbox.reset();
    rename_editbox = std::make_unique<Editbox>();
    Editbox& box = *rename_editbox;
    rename_index = index;
    rename_restore = -1;
    // rename_end deletes an entry marked fresh when its rename is cancelled, so a plain rename
    // must clear a mark left from before.
    if (flags & 0x1)
        list_flags |= LIST_RENAME_FRESH;
    else
        list_flags &= ~LIST_RENAME_FRESH;
    // Keys go to the box first; what it leaves comes back to the list.
    flags_set(CONTROL_NO_SHORTCUTS | CONTROL_KEYS_TO_FOCUSED_SUBCONTROL);

    subcontrol_add(&box);
    box.parent_set(w);
    box.borderless_set(true);
    const ListboxEntry& e = entries[size_t(index)];
    if (e.is_wide() || (list_flags2 & LIST2_RENAME_WIDE)) {
        box.wide_set();
        box.text_set_w(e.is_wide() ? e.text_wide.c_str() : list_text_wide(e.text).c_str());
    } else {
        box.text_set(e.text.c_str());
    }
    box.font_copy_from(this);
    box.relayout(0);
    box.rect_set(entry_rect_get(index));
    box.shown_set(true);
    box.layout();
    box.focus_set(true);
    if (!(list_flags2 & LIST2_RENAME_KEEPS_SELECTION))
        box.select_all(true);
    invalidate();
    // The box keeps the rectangle read above, so the scrollbar stays off until rename_end turns it
    // on again.
    scrollbar.enabled_set(false);
    if (ListboxWindowHooks* h = hooks_of(w)) {
        h->list_rename_begun(this, index);
        if (!self.alive())
            return false;
    }
    // The wait dispatches messages, which may destroy the listbox, so no member is touched after
    // it. The result says that the rename began, not how it ended.
    if (flags & 0x2)
        rename_wait();
    return true;
}

void Listbox::rename_wait()
{
    // The caller resumes once the rename has ended. A quit met here
    // belongs to the thread's own loop: it is posted again and the rename
    // is cancelled, so that loop sees it and ends.
    const ControlRef self(this);
    while (self.alive() && type == CONTROL_TYPE_LISTBOX && renaming()) {
        PfMsg m;
        if (!pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            // The 50 ms limit lets the loop condition be tested again even when no message comes.
            pf_msg_wait_for_multiple_objects(50, PF_QS_ALLINPUT);
            continue;
        }
        if (m.message == PF_WM_QUIT) {
            pf_post_quit_message(int32_t(m.wparam));
            if (self.alive())
                rename_end(true);
            break;
        }
        pf_translate_message(&m);
        pf_dispatch_message(&m);
    }
}

// Returns true when no rename was open or the open one has ended. It returns false on a veto,
// which leaves the box open, when the listbox is destroyed before the last hook, or when a hook
// calls in again while the text is still being taken over.
bool Listbox::rename_end(bool cancel)
{
    if (!renaming() || !rename_editbox)
        return true;
    if (list_flags2 & LIST2_RENAME_ENDING)
        return false;
    list_flags2 |= LIST2_RENAME_ENDING;
    const ControlRef self(this);
    const int remembered = rename_restore;
    const int index = rename_index;
    Editbox& box = *rename_editbox;
    const bool wide = box.wide();
    const String text = wide ? box.text_get_wide() : box.text_get_narrow();
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        const bool veto = h->list_rename_end_query(this, index, text, wide, cancel);
        if (!self.alive())
            return false;
        if (veto) {
            list_flags2 &= ~LIST2_RENAME_ENDING;
            return false;
        }
    }
    if (!cancel && valid_index(index)) {
        std::string narrow;
        std::u16string units;
        if (wide) {
            // length counts bytes: five UTF-16 units report 10, so it is halved.
            units.assign(reinterpret_cast<const char16_t*>(text.data), size_t(text.length / 2));
            narrow = list_text_narrow(units);
        } else {
            narrow.assign(text.data, size_t(text.length));
        }
        // A refused text turns the end into a cancel: an existing entry keeps its old text, a
        // fresh one is deleted below, and the last hook is told of a cancel.
        if (!text_acceptable(narrow, wide, units)) {
            system_sound_play_hand();
            cancel = true;
        } else if (wide) {
            entry_text_set_w(index, units.c_str());
        } else {
            entry_text_set(index, narrow.c_str());
        }
    }
    // Whatever follows may report to the window: the editbox goes first.
    rename_index = -1;
    // Once rename_editbox is empty, a nested rename_end returns true at its first test, although
    // the ending bit is still set.
    std::unique_ptr<Editbox> gone = std::move(rename_editbox);
    gone->subcontrol_detach();
    gone.reset();
    if (cancel && (list_flags & LIST_RENAME_FRESH) && valid_index(index)) {
        list_flags &= ~LIST_RENAME_FRESH;
        entry_delete(index, LIST_DELETE_NO_RESELECT);
        if (!self.alive())
            return false;
        // The selection from before the insertion comes back.
        if (valid_index(remembered))
            select(remembered, LIST_EVENT_PROGRAM);
        if (!self.alive())
            return false;
    }
    list_flags &= ~LIST_RENAME_FRESH;
    rename_restore = -1;
    scrollbar.enabled_set(true);
    if (is_visible())
        focus_set(true);
    flags_clear(CONTROL_NO_SHORTCUTS | CONTROL_KEYS_TO_FOCUSED_SUBCONTROL);
    invalidate();
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        h->list_rename_ended(this, index, cancel);
        if (!self.alive())
            return true;
    }
    list_flags2 &= ~LIST2_RENAME_ENDING;
    return true;
}

bool Listbox::subcontrol_key(Control* from, uint32_t key, uint32_t modifiers)
{
    if (!renaming() || !rename_editbox || from != rename_editbox.get())
        return Control::subcontrol_key(from, key, modifiers);
    // The single-line editbox has no use for these: they end the rename.
    switch (key) {
    case KEY_ENTER:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
        // With Alt, which move_by_key requires, these keys are left unconsumed and the rename goes
        // on.
        if (modifiers & KEY_MOD_ALT)
            return false;
        rename_end(false);
        return true;
    case KEY_ESCAPE:
        rename_end(true);
        return true;
    default:
        return false;
    }
}

} // namespace kx
