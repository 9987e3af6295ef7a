// The listbox's selection, checking and deletion, and the reports of every
// change to the owning controls and the window.

#include "controls/list/kx_listbox.h"

#include "core/text/kx_char.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Sets busy for a scope and clears it again when the list still exists.
class BusyScope {
public:
    // The flag is not counted: the end of an inner scope clears it for an outer one too, so scopes
    // must not be nested where the outer still relies on it.
    explicit BusyScope(Listbox& l) : list(l), ref(&l) { list.busy = 1; }
    ~BusyScope()
    {
        // A listener may have destroyed the list inside the scope; writing busy then would touch
        // freed memory.
        if (ref.alive())
            list.busy = 0;
    }
    bool alive() const { return ref.alive(); }

private:
    Listbox& list;
    ControlRef ref;
};

} // namespace

// --- Notifications ---

namespace {

// A control without these hooks yields null, and the walks below simply pass on to its owner.
ListboxOwnerHooks* owner_hooks(Control* c) { return dynamic_cast<ListboxOwnerHooks*>(c); }

ListboxWindowHooks* window_hooks(WindowBase* w) { return w ? dynamic_cast<ListboxWindowHooks*>(w) : nullptr; }

} // namespace

void Listbox::list_changing(int32_t code)
{
    // Code 0 means a silent change, which lets select and entry_toggle be used without reports.
    // Otherwise the walk starts at the list itself, climbs through its owners and ends at the
    // window.
    if (code == 0)
        return;
    const ControlRef self(this);
    for (Control* c = this; c;) {
        const ControlRef here(c);
        if (ListboxOwnerHooks* h = owner_hooks(c))
            h->child_changing(this, code);
        // Two references are needed: c must exist for its owner to be read, and the list must
        // exist to be handed to the next listener.
        if (!here.alive() || !self.alive())
            return;
        c = c->subcontrol_owner_get();
    }
    if (ListboxWindowHooks* h = window_hooks(parent_get()))
        h->list_changing(this, code);
}

bool Listbox::list_changed(int32_t code)
{
    // The first owner that returns true ends the walk, so owners further up and the window do not
    // hear of the change. False may also mean the list is gone, so callers check their own
    // reference.
    if (code == 0)
        return false;
    const ControlRef self(this);
    for (Control* c = this; c;) {
        const ControlRef here(c);
        if (ListboxOwnerHooks* h = owner_hooks(c))
            if (h->child_changed(this, code))
                return true;
        if (!here.alive() || !self.alive())
            return false;
        c = c->subcontrol_owner_get();
    }
    if (ListboxWindowHooks* h = window_hooks(parent_get()))
        return h->list_changed(this, code);
    return false;
}

bool Listbox::delete_query(int index)
{
    // True forbids the deletion. Owners are only told; the window's answer alone decides, and
    // without window hooks nothing is forbidden.
    const ControlRef self(this);
    for (Control* c = this; c;) {
        const ControlRef here(c);
        if (ListboxOwnerHooks* h = owner_hooks(c))
            h->child_delete_query(this, index);
        // Answering true when something on the path was destroyed keeps the caller from going
        // ahead with the deletion.
        if (!here.alive() || !self.alive())
            return true;
        c = c->subcontrol_owner_get();
    }
    if (ListboxWindowHooks* h = window_hooks(parent_get()))
        return h->list_delete_query(this, index);
    return false;
}

void Listbox::deleted_report(int index)
{
    // The entry has been erased by now: index is the place it had, which may hold its successor or
    // lie past the end.
    const ControlRef self(this);
    for (Control* c = this; c;) {
        const ControlRef here(c);
        if (ListboxOwnerHooks* h = owner_hooks(c))
            h->child_deleted(this, index);
        if (!here.alive() || !self.alive())
            return;
        c = c->subcontrol_owner_get();
    }
    if (ListboxWindowHooks* h = window_hooks(parent_get()))
        h->list_deleted(this, index);
}

bool Listbox::notify_pair(int32_t code)
{
    // While busy is set, calls such as select, entry_toggle and selection_clear made by a listener
    // return without effect, so a report cannot start another change.
    const BusyScope guard(*this);
    list_changing(code);
    if (!guard.alive())
        return false;
    return list_changed(code);
}

// --- Selection state ---

int Listbox::has_selection() const
{
    // The result is a count in a multiple list, and 0 or 1 in a single one.
    if (multiple())
        return selected_count();
    return selected >= 0 ? 1 : 0;
}

bool Listbox::has_current() const
{
    if (valid_index(selected))
        return true;
    return multiple() && selected_count() > 0;
}

int Listbox::selected_count() const
{
    int n = 0;
    for (const ListboxEntry& e : entries)
        n += e.selected() ? 1 : 0;
    return n;
}

int Listbox::next_selected(int index) const
{
    // The search starts after index, so -1 begins at the first entry, and passing each result back
    // in visits the selected entries in turn.
    for (int i = std::max(index, -1) + 1; i < count(); ++i)
        if (entries[size_t(i)].selected())
            return i;
    return -1;
}

int Listbox::prev_selected(int index) const
{
    // The mirror of next_selected: count() or anything larger begins at the last entry.
    for (int i = std::min(index, count()) - 1; i >= 0; --i)
        if (entries[size_t(i)].selected())
            return i;
    return -1;
}

void Listbox::changed_mark()
{
    if (list_flags2 & LIST2_MARKS_CHANGED)
        flags_set(CONTROL_CHANGED);
}

// --- Changing the selection ---

bool Listbox::select(int index, int32_t code)
{
    // False means nothing moved: the list is empty or busy, the entry is already current, or the
    // list was destroyed. In a multiple list only the current index moves and the checks stay,
    // apart from the keyboard case below.
    if (entries.empty())
        return false;
    // Out-of-range requests land on the nearest end: 99 in a list of five selects index 4.
    index = std::clamp(index, 0, count() - 1);
    if (index == selected || busy)
        return false;
    const ControlRef self(this);
    busy = 1;
    list_changing(code);
    if (!self.alive())
        return false;
    // A rename in progress belongs to the entry being left, so it is ended before the selection
    // moves.
    rename_end(true);
    if (!multiple()) {
        if (valid_index(selected))
            entries[size_t(selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
        entries[size_t(index)].entry_flags |= LIST_ENTRY_SELECTED;
    } else if (code == LIST_EVENT_KEYBOARD && (list_flags & LIST_SINGLE_CHECK_MOVES) && valid_index(selected) &&
               entries[size_t(selected)].selected() && selected_count() == 1) {
        // A sole check on the current entry follows the keyboard: with only entry 2 checked,
        // moving to 3 unchecks 2 and checks 3. With two checks set, both stay.
        entries[size_t(selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
        entries[size_t(index)].entry_flags |= LIST_ENTRY_SELECTED;
    }
    // Kept so that the row being left is redrawn as well as the new one.
    const int previous = selected;
    selected = index;
    if (is_visible()) {
        hot_index = -1;
        selection_scroll(0);
        feature_buttons_update();
        entry_invalidate(previous);
        entry_invalidate(index);
    }
    // Busy is still set here, so a listener that calls select gets false instead of recursing.
    list_changed(code);
    if (self.alive())
        busy = 0;
    return true;
}

bool Listbox::entry_check_set(int index, bool on)
{
    if (!valid_index(index))
        return false;
    // A single list goes through select or selection_clear without reports. Checking the entry
    // that is already current still succeeds, and so does unchecking one that is not current.
    if (!multiple())
        return on ? (select(index, 0) || selected == index) : (selected == index ? selection_clear(0x1) : true);
    ListboxEntry& e = entries[size_t(index)];
    const bool was = e.selected();
    if (on)
        e.entry_flags |= LIST_ENTRY_SELECTED;
    else
        e.entry_flags &= ~LIST_ENTRY_SELECTED;
    // Without a current entry, the one touched becomes current, whether it is being checked or
    // unchecked.
    if (!valid_index(selected))
        selected = index;
    if (was != on) {
        changed_mark();
        entry_invalidate(index);
    }
    return true;
}

bool Listbox::entry_toggle(int index, int32_t code)
{
    if (!valid_index(index) || busy)
        return false;
    const BusyScope guard(*this);
    list_changing(code);
    // The listener may have shortened the list, so the index is tested again before it is used.
    if (!guard.alive() || !valid_index(index))
        return false;
    ListboxEntry& e = entries[size_t(index)];
    e.entry_flags ^= LIST_ENTRY_SELECTED;
    if (e.selected() && !multiple()) {
        // A single list keeps one selected entry: toggling 4 while 1 is current clears 1 and makes
        // 4 current, and toggling 4 again leaves -1.
        if (valid_index(selected) && selected != index) {
            entries[size_t(selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
            entry_invalidate(selected);
        }
        selected = index;
    } else if (!e.selected() && !multiple() && selected == index) {
        selected = -1;
    }
    changed_mark();
    entry_invalidate(index);
    feature_buttons_update();
    list_changed(code);
    return true;
}

bool Listbox::entry_select_at(int index, int32_t code)
{
    if (!multiple())
        return select(index, code);
    // Unlike entry_toggle, a multiple list only ever gains a check here, and the change is
    // reported even if the entry was checked already.
    if (!valid_index(index) || busy)
        return false;
    const BusyScope guard(*this);
    list_changing(code);
    if (!guard.alive())
        return false;
    // Works although busy is set, because the multiple path of entry_check_set does not test it.
    entry_check_set(index, true);
    list_changed(code);
    return true;
}

// An index that does not fit the list is refused by entry_check_set, so the lookups below need no
// test of their own. The change goes unreported.
bool Listbox::entry_check_by_value(int32_t value) { return entry_check_set(find_by_value(value), true); }

bool Listbox::select_by_value(int32_t value) { return entry_check_set(find_by_value(value), true); }

bool Listbox::entry_check_by_text(const char* text, bool on) { return entry_check_set(find_by_text(text), on); }

bool Listbox::entry_check_by_text_wide(const char16_t* text)
{
    return entry_check_set(find_by_text_wide(text), true);
}

bool Listbox::select_by_alias(const char* alias) { return entry_check_set(find_by_alias(alias), true); }

// Goes through entry_select_at and is therefore reported, unlike the lookups by value or alias.
bool Listbox::select_by_text(const char* text) { return entry_select_at(find_by_text(text), LIST_EVENT_COMMAND); }

bool Listbox::select_at_point(int x, int y)
{
    const int index = entry_at(x, y);
    return index >= 0 && select(index, LIST_EVENT_RIGHT);
}

bool Listbox::select_best_prefix(const char* text)
{
    // Finds the entry sharing the longest beginning with text, ignoring ASCII case: for "apri",
    // "Apple" scores 2 and "Apricot" 4. True means a match was found, even if it was already
    // current.
    const std::string t = text ? text : "";
    int best = -1;
    size_t best_length = 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& e = entries[size_t(i)].text;
        size_t n = 0;
        while (n < e.size() && n < t.size() &&
               char_lower_ascii(static_cast<unsigned char>(e[n])) == char_lower_ascii(static_cast<unsigned char>(t[n])))
            ++n;
        // The strict comparison keeps the first entry of a tie and leaves best at -1 when not even
        // one character agrees.
        if (n > best_length) {
            best_length = n;
            best = i;
        }
    }
    if (best < 0)
        return false;
    select(best, LIST_EVENT_PROGRAM);
    return true;
}

bool Listbox::range_select(int from, int to)
{
    // Adds to the selection without clearing anything outside the range, and accepts the ends in
    // either order. It sends no reports; that is left to the caller, as click_handle does.
    if (!multiple() || entries.empty())
        return false;
    from = std::clamp(from, 0, count() - 1);
    to = std::clamp(to, 0, count() - 1);
    if (from > to)
        std::swap(from, to);
    bool changed = false;
    for (int i = from; i <= to; ++i) {
        ListboxEntry& e = entries[size_t(i)];
        if (!e.selected()) {
            e.entry_flags |= LIST_ENTRY_SELECTED;
            changed = true;
        }
    }
    if (changed) {
        changed_mark();
        invalidate();
    }
    return changed;
}

void Listbox::all_select(uint32_t flags)
{
    if (!multiple() || busy)
        return;
    const BusyScope guard(*this);
    bool changed = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].selected())
            continue;
        // The report waits for the first entry that will really change, so a fully selected list
        // sends none. Flag 0x1 turns off both reports.
        if (!changed && !(flags & 0x1)) {
            list_changing(LIST_EVENT_ALL);
            // Entries may have been removed by the listener, so the position is tested again
            // before the write.
            if (!guard.alive() || i >= entries.size())
                return;
        }
        changed = true;
        entries[i].entry_flags |= LIST_ENTRY_SELECTED;
    }
    if (!changed)
        return;
    changed_mark();
    feature_buttons_update();
    invalidate();
    if (!(flags & 0x1))
        list_changed(LIST_EVENT_ALL);
}

bool Listbox::selection_clear(uint32_t flags)
{
    // A multiple list loses its checks but keeps its current index; a single list ends with
    // selected at -1. False means there was nothing to clear, the list was busy, or it was
    // destroyed.
    if (busy)
        return false;
    const BusyScope guard(*this);
    if (multiple()) {
        bool changed = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].selected())
                continue;
            if (!changed && !(flags & 0x1)) {
                list_changing(LIST_EVENT_CLEARED);
                if (!guard.alive() || i >= entries.size())
                    return false;
            }
            changed = true;
            entries[i].entry_flags &= ~LIST_ENTRY_SELECTED;
        }
        if (!changed)
            return false;
    } else {
        if (selected == -1)
            return false;
        if (!(flags & 0x1)) {
            list_changing(LIST_EVENT_CLEARED);
            if (!guard.alive())
                return false;
        }
        // Tested after the report because a listener may have changed the entries.
        if (valid_index(selected))
            entries[size_t(selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
        selected = -1;
    }
    changed_mark();
    feature_buttons_update();
    invalidate();
    if (!(flags & 0x1))
        list_changed(LIST_EVENT_CLEARED);
    return true;
}

void Listbox::select_all_set(bool on, uint32_t flags)
{
    if (on)
        all_select(flags);
    else
        selection_clear(flags);
}

void Listbox::selection_drop(uint32_t flags)
{
    // Single lists only. The flags each leave out a step: 0x1 the reports, 0x4 the button update,
    // 0x8 the redraw, 0x10 clearing the entry's own mark. Unlike selection_clear, it does not mark
    // the control as changed.
    if (multiple() || selected < 0 || busy)
        return;
    const BusyScope guard(*this);
    if (!(flags & 0x8))
        entry_invalidate(selected);
    if (!(flags & 0x1)) {
        list_changing(LIST_EVENT_DROPPED);
        if (!guard.alive())
            return;
    }
    if (!(flags & 0x10) && valid_index(selected))
        entries[size_t(selected)].entry_flags &= ~LIST_ENTRY_SELECTED;
    selected = -1;
    if (!(flags & 0x4))
        feature_buttons_update();
    if (!(flags & 0x1))
        list_changed(LIST_EVENT_DROPPED);
}

int Listbox::click_handle(uint32_t modifiers, int32_t code, int x, int y)
{
    // Returns the entry hit, or -1 if there was none, the list was busy, or it was destroyed. The
    // click sends a single pair of reports; the calls in between are made silently.
    const int index = entry_at(x, y);
    if (index < 0 || busy)
        return -1;
    const ControlRef self(this);
    busy = 1;
    list_changing(code);
    if (!self.alive())
        return -1;
    if (!valid_index(index)) {
        busy = 0;
        return -1;
    }
    const bool shift = (modifiers & MOUSE_SHIFT) != 0;
    const bool ctrl = (modifiers & MOUSE_CTRL) != 0;
    if (!multiple()) {
        // select refuses to run while busy is set, so the flag is lowered around it. The same is
        // done below for selection_clear and entry_toggle.
        busy = 0;
        select(index, 0);
        if (!self.alive())
            return -1;
        busy = 1;
    } else {
        bool done = false;
        if (!shift && !ctrl) {
            // A plain click starts a new selection, but a right click on a selected entry leaves
            // the group intact.
            if (!(list_flags & LIST_CLICK_TOGGLES) &&
                (code != LIST_EVENT_RIGHT || !entries[size_t(index)].selected())) {
                busy = 0;
                selection_clear(0x1);
                busy = 1;
            }
        } else if (shift) {
            // The range runs from the nearest selected entry: with 2 selected, a click on 6 adds 3
            // to 6. If only 9 is selected, it adds 6 to 8. With nothing selected, the click falls
            // through to the ordinary case.
            const int before = prev_selected(index);
            const int after = next_selected(index);
            if (before >= 0) {
                range_select(before + 1, index);
                done = true;
            } else if (after >= 0) {
                range_select(index, after - 1);
                done = true;
            }
        }
        if (!done) {
            selected = index;
            if (code == LIST_EVENT_RIGHT) {
                // A right click only ever sets the check, whereas other clicks toggle it.
                entry_check_set(index, true);
            } else {
                busy = 0;
                entry_toggle(index, 0);
                if (!self.alive())
                    return -1;
                busy = 1;
            }
            selection_scroll(0);
        }
        feature_buttons_update();
    }
    list_changed(code);
    if (self.alive())
        busy = 0;
    return index;
}

// --- Deleting ---

bool Listbox::entry_delete(int index, uint32_t flags)
{
    if (!valid_index(index))
        return false;
    const int old_selected = selected;
    // Cleared while listeners are asked, and put back if the deletion is refused.
    selected = -1;
    hot_index = -1;
    const ControlRef self(this);
    // LIST_DELETE_NO_VETO leaves out the report at the end as well as the question.
    if (!(flags & LIST_DELETE_NO_VETO)) {
        const bool veto = delete_query(index);
        if (!self.alive())
            return false;
        if (veto || !valid_index(index)) {
            selected = old_selected;
            return false;
        }
    }
    entries.erase(entries.begin() + index);
    if (old_selected > index)
        selected = old_selected - 1;
    if (is_visible())
        layout();
    if (old_selected == index && !(flags & LIST_DELETE_NO_RESELECT)) {
        // The successor takes over; deleting the last of five, index 4, falls back to 3, and
        // deleting the only entry gives -1. selected is still -1, so select does not take the
        // entry for the current one.
        const int again = index < count() ? index : index - 1;
        if (valid_index(again)) {
            // The entry now at that place was never the selected one.
            entries[size_t(again)].entry_flags &= multiple() ? ~0u : ~LIST_ENTRY_SELECTED;
            select(again, LIST_EVENT_PROGRAM);
            if (!self.alive())
                return true;
        }
    }
    if (!(flags & LIST_DELETE_NO_BUTTONS))
        feature_buttons_update();
    if (!(flags & LIST_DELETE_NO_REPAINT))
        invalidate();
    if (!(flags & LIST_DELETE_NO_VETO))
        deleted_report(index);
    return true;
}

bool Listbox::entry_delete_by_value(int32_t value) { return entry_delete(find_by_value(value), 0); }

int Listbox::delete_selection()
{
    // Returns the number of entries deleted. A rename in progress takes precedence over the
    // selection, and a fresh entry counts as one.
    if (renaming()) {
        // The entry being renamed is the one deleted: a fresh one goes
        // with the cancel itself.
        const bool fresh = (list_flags & LIST_RENAME_FRESH) != 0;
        // Read before rename_end, while the rename is still in progress.
        const int index = rename_index;
        const ControlRef guard(this);
        if (!rename_end(true))
            return 0;
        if (!guard.alive())
            return 0;
        if (fresh)
            return 1;
        return entry_delete(index, 0) ? 1 : 0;
    }
    const int old_selected = selected;
    selected = -1;
    hot_index = -1;
    const ControlRef self(this);
    int deleted = 0;
    // Runs from the end so that an erased entry does not shift those still to be visited.
    for (int i = count() - 1; i >= 0; --i) {
        if (i >= count() || !entries[size_t(i)].selected())
            continue;
        const bool veto = delete_query(i);
        if (!self.alive())
            return deleted;
        // A refusal spares that entry alone; the loop goes on with the others.
        if (veto || i >= count())
            continue;
        entries.erase(entries.begin() + i);
        ++deleted;
        deleted_report(i);
        if (!self.alive())
            return deleted;
    }
    // Nothing was selected or every deletion was refused, so the current index goes back to where
    // it was.
    if (deleted == 0) {
        selected = old_selected;
        return 0;
    }
    if (is_visible())
        layout();
    // Stays at the old place if it still exists: from index 6 with four entries left it becomes 3.
    // An old index of -1 stays -1 and selects nothing.
    const int again = std::min(old_selected, count() - 1);
    if (valid_index(again))
        select(again, LIST_EVENT_PROGRAM);
    if (!self.alive())
        return deleted;
    feature_buttons_update();
    invalidate();
    return deleted;
}

void Listbox::delete_all()
{
    rename_end(true);
    const int old_selected = selected;
    selected = -1;
    hot_index = -1;
    const ControlRef self(this);
    // Asks about each entry, so refused ones remain and the list need not end up empty.
    for (int i = count() - 1; i >= 0; --i) {
        if (i >= count())
            continue;
        const bool veto = delete_query(i);
        if (!self.alive())
            return;
        if (veto || i >= count())
            continue;
        entries.erase(entries.begin() + i);
        deleted_report(i);
        if (!self.alive())
            return;
    }
    if (is_visible())
        layout();
    const int again = std::min(old_selected, count() - 1);
    if (valid_index(again)) {
        // With selected at -1, select cannot unmark the formerly selected entry, so a survivor's
        // old mark is removed here first.
        if (!multiple())
            for (ListboxEntry& e : entries)
                e.entry_flags &= ~LIST_ENTRY_SELECTED;
        select(again, LIST_EVENT_PROGRAM);
        if (!self.alive())
            return;
    }
    feature_buttons_update();
    invalidate();
}

void Listbox::clear()
{
    // Unlike delete_all, this asks no one and reports nothing. The rename is ended first, while
    // its entry still exists.
    rename_end(true);
    first_visible = 0;
    selected = -1;
    hot_index = -1;
    entries.clear();
    list_flags &= ~LIST_IN_ORDER;
    feature_buttons_update();
    invalidate();
    if (is_visible())
        layout();
}

} // namespace kx
