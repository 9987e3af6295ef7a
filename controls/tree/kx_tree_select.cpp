// The tree's selection: selecting a branch with its events, selecting by
// path, the navigation targets behind the keys, type-ahead by first letter,
// and furling and unfurling.

#include "controls/tree/kx_tree.h"

#include "core/text/kx_char.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// One selection at a time across every tree: a handler of one tree's
// selection events that selects in another tree is refused, so events
// never nest.
bool g_selecting = false;

// The flag is a plain bool and not a count, so guards must not nest; branch_select tests it before
// making one. It lives outside the tree, so clearing it works even when a handler has destroyed
// the tree.
struct SelectingGuard {
    SelectingGuard() { g_selecting = true; }
    ~SelectingGuard() { g_selecting = false; }
    SelectingGuard(const SelectingGuard&) = delete;
    SelectingGuard& operator=(const SelectingGuard&) = delete;
};

} // namespace

// True while any tree is selecting, not just this one.
bool TreeControl::selection_running() { return g_selecting; }

// Null when the tree has no valid window or the window does not implement the hooks. Callers look
// it up afresh for each use, since a handler may have changed the window.
TreeWindowHooks* TreeControl::window_hooks() const
{
    WindowBase* w = window_nearest();
    if (!w || !WindowBase::is_valid(w))
        return nullptr;
    return dynamic_cast<TreeWindowHooks*>(w);
}

namespace {

// Owner controls hear only of these codes. Insert and rename events go to the window alone.
bool is_selection_event(int code)
{
    return code == TREE_EVENT_PROGRAM || code == TREE_EVENT_TYPE_AHEAD || code == TREE_EVENT_MOUSE ||
           code == TREE_EVENT_CLEARED;
}

} // namespace

// True means stop. Owner controls are asked first, from the nearest outwards, and their answer is
// the other way round: false from tree_selection_changing refuses. A tree destroyed by a handler
// also reports true, so the caller goes no further.
bool TreeControl::event_before(int code, TreeControlBranch* b, uint32_t flags)
{
    if (is_selection_event(code)) {
        const ControlRef self(this);
        for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
            if (auto* h = dynamic_cast<TreeOwnerHooks*>(o)) {
                if (!h->tree_selection_changing(this, code, b, flags) || !self.alive())
                    return true;
            }
        }
    }
    TreeWindowHooks* h = window_hooks();
    return h && h->tree_event_before(this, code, b, flags);
}

// Owner controls are only told and cannot stop anything; the result is the window's answer, or
// true if an owner destroyed the tree.
bool TreeControl::event_after(int code, TreeControlBranch* b, TreeControlBranch* old, uint32_t flags)
{
    if (is_selection_event(code)) {
        const ControlRef self(this);
        for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
            if (auto* h = dynamic_cast<TreeOwnerHooks*>(o)) {
                h->tree_selection_changed(this, code, old, flags);
                if (!self.alive())
                    return true;
            }
        }
    }
    TreeWindowHooks* h = window_hooks();
    const ControlRef self(this);
    const bool taken = h && h->tree_event_after(this, code, b, old, flags);
    // Refreshed after the handlers, so the buttons reflect whatever state those left behind.
    if (self.alive())
        feature_buttons_enable();
    return taken;
}

// No branch is hot during a drag. An unchanged branch returns early, which saves a repaint for
// each mouse move within one row.
void TreeControl::hot_set_branch(TreeControlBranch* b)
{
    if (dragging)
        b = nullptr;
    if (b == hot)
        return;
    hot = b;
    invalidate();
    if (b)
        window_requests_add(TREE_REQUEST_HOVER);
}

// Refusals come first, then the events, then the furling, and only then does the selection change.
// True means b was selected, even if a handler destroyed the tree afterwards, so callers must test
// their own ControlRef.
bool TreeControl::branch_select(TreeControlBranch* b, uint32_t select_flags, int event_code)
{
    if (g_selecting || !b)
        return false;
    // Selecting the same branch again raises no events and counts as failure unless
    // TREE_SELECT_SAME_OK is given.
    if (b == selected) {
        if (select_flags & TREE_SELECT_UNFURL)
            branch_reveal(b);
        return (select_flags & TREE_SELECT_SAME_OK) != 0;
    }
    if ((select_flags & TREE_SELECT_NOT_PARENT) && selected && selected->parent == b)
        return false;
    // Without a window there is nobody to notify and nothing to lay out, so the selection is just
    // stored.
    if (!window_nearest()) {
        selected = b;
        return true;
    }
    const SelectingGuard guard;
    const ControlRef self(this);
    // The window may refuse even a quiet selection; TREE_SELECT_QUIET skips only the events.
    if (TreeWindowHooks* h = window_hooks()) {
        if (h->tree_selection_refused(this, b, select_flags) || !self.alive())
            return false;
    }
    if (!(select_flags & TREE_SELECT_QUIET)) {
        if (event_before(event_code, b, select_flags) || !self.alive())
            return false;
    }
    if (!layout_valid())
        layout_update(&measure_dc_get(window_nearest()), TREE_LAYOUT_NO_SCROLL);
    // An open rename belongs to the old selection and is committed first. If its name is refused,
    // the selection stays where it is.
    if (renaming() && (!rename_end(false) || !self.alive()))
        return false;
    if (is_visible_enabled())
        focus_set(true);
    // Read only now, because rename_end may have deleted the old branch or emptied the selection.
    TreeControlBranch* old = selected;
    // With A/B/C selected and A/D chosen, C and B fold if unfurled; A contains D, so the walk
    // stops there.
    if (auto_furl) {
        // Up from the old selection, every branch off the new one's way
        // folds away.
        for (TreeControlBranch* a = old; a && a != b && !a->contains(b); a = a->parent)
            if (a->is_unfurled())
                branch_furl_toggle(a);
    }
    // Collected from the parent upwards and opened in reverse, so each branch unfurls below one
    // that is already open. This makes b's row visible; b itself opens only through the test after
    // it.
    std::vector<TreeControlBranch*> ancestors;
    for (TreeControlBranch* a = b->parent; a; a = a->parent)
        ancestors.push_back(a);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (!(*it)->is_unfurled() && !((*it)->flags & TREE_BRANCH_FIXED))
            branch_furl_toggle(*it);
    if ((select_flags & TREE_SELECT_UNFURL) || auto_unfurl)
        branch_reveal(b);
    invalidate();
    // Set before event_after, so handlers already see the new selection and get the old one as an
    // argument.
    selected = b;
    if (!(select_flags & TREE_SELECT_QUIET)) {
        event_after(event_code, b, old, select_flags);
        if (!self.alive())
            return true;
    }
    // Scrolling waits until now because furling moved rows and the layout has to be rebuilt first.
    if (layout_ensure())
        selection_scroll_by_flags(select_flags);
    return true;
}

// True when nothing is selected afterwards, including when nothing was selected before; false when
// a handler refused. It does not test the selecting flag, so a handler may clear during a
// selection.
bool TreeControl::selection_clear()
{
    if (!selected)
        return true;
    const ControlRef self(this);
    if (event_before(TREE_EVENT_CLEARED, nullptr, 0) || !self.alive())
        return false;
    TreeControlBranch* old = selected;
    selected = nullptr;
    invalidate();
    event_after(TREE_EVENT_CLEARED, nullptr, old, 0);
    return true;
}

// Walks the path one name at a time, selecting each branch on the way, which also unfurls its
// ancestors. Unless quiet, the whole walk has one event before and one after, whatever its depth.
bool TreeControl::path_select_w(const char16_t* path, uint32_t flags)
{
    if (!path || !*path)
        return false;
    if (flags & TREE_SELECT_FIND_FIRST) {
        TreeControlBranch* b = branch_find_w(path, flags);
        return branch_select(b, flags, TREE_EVENT_PROGRAM);
    }
    const ControlRef self(this);
    if (!(flags & TREE_SELECT_QUIET)) {
        // The target is not yet known, so handlers get a null branch here.
        if (event_before(TREE_EVENT_PROGRAM, nullptr, flags) || !self.alive())
            return false;
    }
    TreeControlBranch* const old = selected;
    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    std::u16string rest(path);
    size_t at = 0;
    while (at < rest.size() && rest[at] == sep)
        ++at;
    TreeControlBranch* parent = nullptr;
    // A leading separator always starts from the main branches; without one, the flag makes the
    // path relative to the selection.
    if (at == 0 && (flags & TREE_SELECT_FROM_SELECTION))
        parent = selected;
    // Steps are quiet and do not scroll, so the view moves once at the end.
    // TREE_SELECT_PATH_ANNOUNCE gives each step its own events.
    const uint32_t step_flags = TREE_SELECT_NO_SCROLL | ((flags & TREE_SELECT_PATH_ANNOUNCE) ? 0 : TREE_SELECT_QUIET);
    while (at < rest.size()) {
        size_t end = rest.find(sep, at);
        if (end == std::u16string::npos)
            end = rest.size();
        const std::u16string name = rest.substr(at, end - at);
        at = end + 1;
        // Doubled or trailing separators are skipped. With '/' as separator, "/a//b" gives "a",
        // then an empty name at index 3, then "b".
        if (name.empty())
            continue;
        TreeBranchTable* t = parent ? &parent->children_get() : &main;
        TreeControlBranch* found = t->find(key_of(name));
        bool ok = found != nullptr;
        // A step already selected is passed over, as branch_select would report it as a failure.
        if (ok && found != selected)
            ok = branch_select(found, step_flags, TREE_EVENT_PROGRAM) && self.alive();
        if (!ok) {
            if (!self.alive())
                return false;
            // Steps already taken are not undone: without this flag the last branch reached stays
            // selected although the call fails.
            if (flags & TREE_SELECT_PATH_CLEAR)
                selection_clear();
            return false;
        }
        parent = found;
    }
    if ((flags & TREE_SELECT_PATH_UNFURL) && selected)
        branch_reveal(selected);
    if (layout_ensure())
        selection_scroll_by_flags(flags);
    if (!(flags & TREE_SELECT_QUIET))
        event_after(TREE_EVENT_PROGRAM, selected, old, flags);
    return true;
}

bool TreeControl::path_select(const char* path, uint32_t flags)
{
    const std::u16string w = tree_text_wide(path);
    return path_select_w(w.c_str(), flags);
}

// Compares the exact name and not its key, so case matters even where keys ignore it. Only main
// branches are searched, and a separator in the name has no special meaning.
bool TreeControl::main_branch_select(const char16_t* name)
{
    if (!name)
        return false;
    const std::u16string wanted(name);
    for (int i = 0; i < main.count(); ++i)
        if (main.at(i)->name == wanted)
            return branch_select(main.at(i), 0, TREE_EVENT_PROGRAM);
    return false;
}

// --- Navigation ---

TreeControlBranch* TreeControl::nav_target(int code, uint32_t flags)
{
    // The row links and rectangles used below come from the layout, so it must be current.
    if (!layout_ensure())
        return nullptr;
    // A selection hidden inside a furled branch has no row to start from and counts as none.
    TreeControlBranch* s = selected && selected->is_shown() ? selected : nullptr;
    // Both edges belong to the view: top 0 and bottom 99 give 100.
    const int inner_h = view.bottom - view.top + 1;
    auto first_sibling = [](TreeControlBranch* b) {
        while (b->previous_sibling)
            b = b->previous_sibling;
        return b;
    };
    auto last_sibling = [](TreeControlBranch* b) {
        while (b->next_sibling)
            b = b->next_sibling;
        return b;
    };
    switch (code) {
    case TREE_NAV_FIRST_ROW:
        return first_visible;
    case TREE_NAV_FIRST_SIBLING: {
        if (!s || !s->parent)
            return first_visible;
        TreeControlBranch* f = first_sibling(s);
        // With wrapping, going to the first sibling from the first sibling climbs to the parent.
        if ((flags & TREE_SELECT_NAV_WRAP) && f == s)
            return s->parent;
        return f;
    }
    case TREE_NAV_PAGE_UP: {
        TreeControlBranch* top = first_visible_row();
        // A top row cut off by the upper edge is passed over for the next one.
        if (top && top->row_rect.top < offset_v && top->next_visible)
            top = top->next_visible;
        // The first press goes to the top row in view; only from there does the next one move a
        // page back.
        if (!s || top != s)
            return top;
        int used = s->row_height;
        TreeControlBranch* t = s;
        // The starting row counts towards the page. With rows of 20 in a view of 100, four more
        // fit, so the target is four rows up and the old row stays in view.
        while (t->previous_visible && used + t->previous_visible->row_height <= inner_h) {
            t = t->previous_visible;
            used += t->row_height;
        }
        return t;
    }
    case TREE_NAV_MAIN_BRANCH:
        return s ? s->root_get() : nullptr;
    case TREE_NAV_PARENT:
        return s ? s->parent : nullptr;
    case TREE_NAV_PREVIOUS_ROW:
        return s ? s->previous_visible : nullptr;
    case TREE_NAV_NEXT_ROW:
        return s ? s->next_visible : nullptr;
    case TREE_NAV_INTO: {
        if (!s)
            return nullptr;
        if (!s->is_unfurled())
            branch_reveal(s);
        // Unfurling invalidates the layout, so it is rebuilt before next_visible is read. A branch
        // that would not open gives no target.
        if (!s->is_unfurled() || !layout_ensure())
            return nullptr;
        return s->next_visible;
    }
    case TREE_NAV_PAGE_DOWN: {
        TreeControlBranch* bottom = last_visible_row();
        // Mirrors page up: first to the bottom row in view, then a page further from there.
        if (!s || bottom != s)
            return bottom;
        int used = s->row_height;
        TreeControlBranch* t = s;
        while (t->next_visible && used + t->next_visible->row_height <= inner_h) {
            t = t->next_visible;
            used += t->row_height;
        }
        return t;
    }
    case TREE_NAV_LAST_SIBLING: {
        if (!s)
            return first_visible ? last_sibling(first_visible) : nullptr;
        TreeControlBranch* l = last_sibling(s);
        // With wrapping, the last sibling leads to the parent's next sibling, which may be null
        // and then gives no move.
        if ((flags & TREE_SELECT_NAV_WRAP) && l == s && s->parent)
            return s->parent->next_sibling;
        return l;
    }
    case TREE_NAV_LAST_ROW:
        return last_visible;
    case TREE_NAV_PREVIOUS_SIBLING:
        return s ? s->previous_sibling : nullptr;
    case TREE_NAV_NEXT_SIBLING:
        return s ? s->next_sibling : nullptr;
    default:
        return nullptr;
    }
}

bool TreeControl::nav_select(int code, uint32_t select_flags, int event_code)
{
    // With no selection there is no row to step from, so either arrow starts at the first row.
    if (!selected && (code == TREE_NAV_PREVIOUS_ROW || code == TREE_NAV_NEXT_ROW))
        code = TREE_NAV_FIRST_SIBLING;
    TreeControlBranch* target = nav_target(code, select_flags);
    return target && branch_select(target, select_flags, event_code);
}

// Takes only the letters A to Z, with small ones raised by subtracting 32: 'b' (98) becomes 'B'
// (66). Names are compared by their first character in upper case.
bool TreeControl::type_ahead(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - 32);
    if (c < u'A' || c > u'Z' || !layout_ensure())
        return false;
    // The rows that share the selection's parent, after the selection
    // first, then from the first of them up to it.
    TreeControlBranch* start = selected && selected->is_shown() ? selected : nullptr;
    TreeControlBranch* first_row = start ? start : first_visible;
    if (!first_row)
        return false;
    while (first_row->previous_sibling)
        first_row = first_row->previous_sibling;
    auto matches = [c](const TreeControlBranch* b) {
        return !b->name.empty() && wchar_upper(b->name[0]) == c;
    };
    TreeControlBranch* found = nullptr;
    if (start)
        for (TreeControlBranch* b = start->next_sibling; b && !found; b = b->next_sibling)
            if (matches(b))
                found = b;
    // Stops at the selection, which is never matched itself. With Ant, Bee and Bat and Bat
    // selected, 'b' finds nothing after Bat, then starts at Ant and finds Bee. With no selection,
    // all siblings of the first row are tried.
    for (TreeControlBranch* b = first_row; b && b != start && !found; b = b->next_sibling)
        if (matches(b))
            found = b;
    return found && branch_select(found, TREE_SELECT_MIDDLE, TREE_EVENT_TYPE_AHEAD);
}

// --- Furling ---

bool TreeControl::branch_furl_toggle(TreeControlBranch* b)
{
    if (!b)
        return false;
    // Runs before the test for children, so any that it adds are counted.
    branch_toggle_before(b);
    if (!b->has_children() || (b->flags & TREE_BRANCH_FIXED))
        return false;
    b->flags ^= TREE_BRANCH_UNFURLED;
    layout_invalidate();
    branch_scroll_into_view(b);
    balloon_hide_if_mine();
    return true;
}

// Opens b too, not just the branches above it. It stops with false at a fixed or childless branch,
// and those opened before that stay open.
bool TreeControl::branch_reveal(TreeControlBranch* b)
{
    // The furled branches from b up to the first unfurled one open from
    // the top down; a chain of any depth needs no recursion.
    std::vector<TreeControlBranch*> chain;
    for (TreeControlBranch* a = b; a && !a->is_unfurled(); a = a->parent)
        chain.push_back(a);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->flags & TREE_BRANCH_FIXED)
            return false;
        if (!branch_furl_toggle(*it))
            return false;
    }
    return true;
}

// False when b is null or already furled, so a caller can tell whether anything changed.
bool TreeControl::branch_furl_if_unfurled(TreeControlBranch* b)
{
    return b && b->is_unfurled() && branch_furl_toggle(b);
}

namespace {

// Every branch under table, depth first without recursion.
template <typename F> void each_branch(TreeBranchTable* table, F f)
{
    // An explicit stack of tables replaces recursion. All branches of one table are visited before
    // any of their children, and f must not add or remove branches, as the loop goes by index.
    std::vector<TreeBranchTable*> open;
    if (table)
        open.push_back(table);
    while (!open.empty()) {
        TreeBranchTable* t = open.back();
        open.pop_back();
        for (int i = 0; i < t->count(); ++i) {
            TreeControlBranch* b = t->at(i);
            f(b);
            if (b->has_children())
                open.push_back(&b->children_get());
        }
    }
}

// Sets the state outright instead of toggling, and does no layout or scrolling, so a caller can
// change many branches and invalidate once. A fixed branch is not unfurled here.
void furl_flag_put(TreeControlBranch* b, bool furl)
{
    if (furl)
        b->flags &= ~TREE_BRANCH_UNFURLED;
    else if (!(b->flags & TREE_BRANCH_FIXED))
        b->flags |= TREE_BRANCH_UNFURLED;
}

} // namespace

bool TreeControl::all_furl_set(bool furl)
{
    if (!collapsable || main.empty())
        return false;
    each_branch(&main, [furl](TreeControlBranch* b) { furl_flag_put(b, furl); });
    layout_invalidate();
    if (furl) {
        // Furling everything can hide the selected row, so the selection is dropped and the view
        // goes back to its start.
        selection_clear();
        scroll_reset();
    } else {
        scroll_to_selection(0, 0);
    }
    return true;
}

// Applies to b and everything below it. Unlike all_furl_set it keeps the selection and does not
// ask whether the tree is collapsable.
bool TreeControl::branch_offspring_furl_set(bool furl, TreeControlBranch* b)
{
    if (!b)
        return false;
    furl_flag_put(b, furl);
    if (b->has_children())
        each_branch(&b->children_get(), [furl](TreeControlBranch* x) { furl_flag_put(x, furl); });
    layout_invalidate();
    if (furl)
        scroll_to_selection(0, 0);
    else
        selection_scroll_into_view();
    return true;
}

} // namespace kx
