// The tree's keyboard and mouse: the keys behind navigation, furling,
// inserting, renaming and the clipboard; presses, clicks, double clicks,
// the second button, hovering, and the periodic work they leave (the slow
// click that renames, the hover dots, scrolling while dragging).

#include "controls/tree/kx_tree.h"
#include "controls/tree/kx_tree_rename.h"

#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"
#include "window/kx_window_input.h"

namespace kx {

namespace {

// A handled action that failed sounds; either way the key is used.
bool handled(bool ok)
{
    if (!ok)
        system_sound_play_hand();
    return true;
}

} // namespace

// Gives the rename field, when one is open, first call on each key, then falls through to key_own
// for what the field leaves. Both rename_end and the field's handler may end in the tree being
// destroyed, so the ControlRef is checked before any member is touched again.
bool TreeControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Any key drops a slow click waiting to rename.
    slow_click = nullptr;
    const ControlRef self(this);
    if (renaming()) {
        if (key == KEY_ENTER || key == KEY_ESCAPE) {
            // Escape passes true, which discards the typed text, and Enter passes false, which
            // keeps it.
            rename_end(key == KEY_ESCAPE);
            // The rename may still be open after rename_end. Focus then stays with the field, but
            // the key counts as used either way.
            if (self.alive() && !renaming() && is_visible_enabled())
                focus_set(true);
            return true;
        }
        if (rename_editor->key_down(key, modifiers) || !self.alive())
            return true;
    }
    return key_own(key, modifiers);
}

// Returns true when the key was used, even if its action failed and sounded, and false to leave
// the key to the caller. Each refused combination therefore has to choose between the two: Delete
// without Alt is passed on silently, while Alt+Delete that fails sounds and stops here.
bool TreeControl::key_own(uint32_t key, uint32_t modifiers)
{
    // The later tests compare m for equality, so other bits in modifiers must be masked off first.
    // Combinations are exact too: Ctrl+Shift+Home is neither Shift nor Ctrl alone and is left
    // unused.
    const uint32_t m = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    const bool shift_or_ctrl = m == KEY_MOD_SHIFT || m == KEY_MOD_CTRL;
    auto nav = [&](int code, uint32_t flags) { return handled(nav_select(code, flags, TREE_EVENT_TYPE_AHEAD)); };
    switch (key) {
    case KEY_INSERT:
        if (m == 0) {
            // With a selection the new branch needs TREE_INSERT_CHILD, without one
            // TREE_INSERT_MAIN. If the option is off, the && stops before branch_insert and the
            // key just sounds.
            if (selected)
                return handled((options & TREE_INSERT_CHILD) && branch_insert(selected, nullptr, 0));
            return handled((options & TREE_INSERT_MAIN) && branch_insert(nullptr, nullptr, 0));
        }
        if (m == KEY_MOD_SHIFT)
            return handled(sibling_insert());
        if (m == KEY_MOD_ALT)
            return handled((options & TREE_INSERT_MAIN) && branch_insert(nullptr, nullptr, 0));
        return false;
    case KEY_DELETE:
        if (m != KEY_MOD_ALT)
            return false;
        return handled(selection_delete_ask());
    case KEY_HOME:
        if (m == 0)
            return nav(TREE_NAV_FIRST_SIBLING, TREE_SELECT_NAV_WRAP);
        return shift_or_ctrl ? nav(TREE_NAV_FIRST_ROW, 0) : false;
    case KEY_END:
        if (m == 0)
            return nav(TREE_NAV_LAST_SIBLING, TREE_SELECT_NAV_WRAP);
        return shift_or_ctrl ? nav(TREE_NAV_LAST_ROW, 0) : false;
    case KEY_PAGE_UP:
        if (m == KEY_MOD_CTRL)
            return nav(TREE_NAV_FIRST_ROW, 0);
        // Unlike Home and End, the page keys are never passed on: Shift or a mixed combination
        // pages as the bare key does, and Alt alone narrows the move to one row.
        return nav(m == KEY_MOD_ALT ? TREE_NAV_PREVIOUS_ROW : TREE_NAV_PAGE_UP, 0);
    case KEY_PAGE_DOWN:
        if (m == KEY_MOD_CTRL)
            return nav(TREE_NAV_LAST_ROW, 0);
        return nav(m == KEY_MOD_ALT ? TREE_NAV_NEXT_ROW : TREE_NAV_PAGE_DOWN, 0);
    case KEY_UP:
    case KEY_DOWN: {
        const bool up = key == KEY_UP;
        if (m == 0)
            return nav(up ? TREE_NAV_PREVIOUS_ROW : TREE_NAV_NEXT_ROW, 0);
        if (shift_or_ctrl)
            return nav(up ? TREE_NAV_FIRST_SIBLING : TREE_NAV_LAST_SIBLING, TREE_SELECT_NAV_WRAP);
        if (m == KEY_MOD_ALT)
            return handled(up ? branch_move_up(selected) : branch_move_down(selected));
        // Mixed modifiers on Up and Down sound and are used, whereas on Left and Right they are
        // passed on.
        return handled(false);
    }
    case KEY_LEFT:
        if (m == 0)
            return nav(TREE_NAV_PARENT, 0);
        return shift_or_ctrl ? nav(TREE_NAV_MAIN_BRANCH, 0) : false;
    case KEY_RIGHT:
        return m == 0 ? nav(TREE_NAV_INTO, 0) : false;
    case KEY_F1:
        // The selection's help; without a topic the key is the window's.
        return m == 0 && branch_help_show();
    case '+':
    case KEY_PAD_ADD:
        // In a tree that cannot collapse, plus and minus go back to the caller. Otherwise the furl
        // state is tested before the toggle, so plus can only open and minus only close; a key
        // with nothing to do sounds. Modifiers are not looked at, so a plus typed with Shift
        // works.
        if (!collapsable)
            return false;
        return handled(selected && !selected->is_unfurled() && branch_furl_toggle(selected));
    case '-':
    case KEY_PAD_SUBTRACT:
        if (!collapsable)
            return false;
        return handled(selected && selected->is_unfurled() && branch_furl_toggle(selected));
    default:
        break;
    }
    // Folds lower case to capitals ('a' is 97, less 32 gives 65, 'A'), so the shortcuts and
    // type-ahead below deal with one case only.
    const uint32_t letter = (key >= 'a' && key <= 'z') ? key - 32 : key;
    if (m == KEY_MOD_CTRL || m == (KEY_MOD_CTRL | KEY_MOD_SHIFT)) {
        const bool plain = m == KEY_MOD_CTRL;
        switch (letter) {
        case 'A':
            if (!plain || (options & TREE_NO_CTRL_A))
                return false;
            alphabetize_toggle(selected);
            return true;
        case 'C':
        case 'X':
            if (!plain || !(options & TREE_CLIPBOARD))
                return false;
            return handled(clipboard_copy_selection(letter == 'X'));
        case 'V':
            if (!(options & TREE_CLIPBOARD))
                return false;
            // Paste is the one shortcut here that accepts Shift: Ctrl+V passes no flags,
            // Ctrl+Shift+V passes TREE_PASTE_NO_DATA.
            return handled(clipboard_paste(plain ? 0 : TREE_PASTE_NO_DATA));
        case 'R':
            if (!plain)
                return false;
            return handled(branch_may_rename(selected) && rename_begin_selection());
        case 'S':
            if (!plain || (options2 & TREE2_NO_CTRL_S))
                return false;
            statistics_show();
            return true;
        default:
            return false;
        }
    }
    // Only bare letters search by name. Digits, punctuation and Alt combinations drop through as
    // unused.
    if (m == 0 && letter >= 'A' && letter <= 'Z')
        return handled(type_ahead(char16_t(letter)));
    return false;
}

// Handles keys that arrive from the rename field. What the field leaves goes straight to key_own,
// because key_down would offer it to the field a second time.
bool TreeControl::subcontrol_key(Control* from, uint32_t key, uint32_t modifiers)
{
    if (!rename_editor || from != rename_editor.get())
        return Control::subcontrol_key(from, key, modifiers);
    // The field takes its keys first; Enter and Escape end the rename and
    // what the field leaves is the tree's.
    if (key == KEY_ENTER || key == KEY_ESCAPE)
        return key_down(key, modifiers);
    const ControlRef self(this);
    if (rename_editor->key_down(key, modifiers) || !self.alive())
        return true;
    return key_own(key, modifiers);
}

void TreeControl::subcontrols_hidden_set(bool hide)
{
    // The rename field is a subcontrol as well, so the rename is ended before the base hides them.
    // Passing true drops the typed text, unlike shown_changing, which keeps it.
    if (hide)
        rename_end(true);
    Control::subcontrols_hidden_set(hide);
}

void TreeControl::focus_changed(bool gained)
{
    Control::focus_changed(gained);
    // While a rename is open, focus given to the tree is handed on to the field, so typing carries
    // on there.
    if (gained && rename_editor)
        rename_editor->focus_set(true);
    feature_buttons_enable();
}

// Turns down points on a visible scrollbar, so that the bar and not the tree answers for them.
bool TreeControl::hit_test(int x, int y)
{
    const Point p(x, y);
    for (ScrollbarControl* bar : {&hbar, &vbar})
        if (bar->is_visible() && bar->outer_rect().contains(p))
            return false;
    return Control::hit_test(x, y);
}

bool TreeControl::mouse_down(int x, int y, uint32_t flags)
{
    slow_click = nullptr;
    if (flag_test(CONTROL_DISABLED))
        return false;
    (void)flags;
    // Remembered even when no drag can start and false is returned: click() accepts a release only
    // on this same branch. A press that misses the rows stores null.
    pressed = branch_at(Point(x, y), true);
    // The press on the selected branch is where a drag may start.
    if (renaming() || !pressed || pressed != selected || !(options & TREE_DRAG_DROP) || drag_mode == 0)
        return false;
    if (WindowBase* w = window_nearest())
        drag_arm_control(*w, 0, branch_rect_get(pressed), this);
    return true;
}

bool TreeControl::right_down(int x, int y, uint32_t)
{
    slow_click = nullptr;
    if (flag_test(CONTROL_DISABLED) || renaming() || !(options & TREE_DRAG_DROP) || drag_mode == 0)
        return false;
    // The second button can drag the branch under the pointer without its being selected first.
    // False is returned even after arming, so the press is still open to other handling.
    if (TreeControlBranch* b = branch_at(Point(x, y), true))
        if (WindowBase* w = window_nearest())
            drag_arm_control(*w, 1, branch_rect_get(b), this);
    return false;
}

bool TreeControl::click(int x, int y, uint32_t flags)
{
    slow_click = nullptr;
    if (flag_test(CONTROL_DISABLED))
        return false;
    const ControlRef self(this);
    const Point p(x, y);
    if (rename_editor) {
        // A click inside the field is left to the field. One elsewhere ends the rename first,
        // keeping the text, and if the rename refuses to end the click is swallowed.
        if (rename_editor->outer_rect().contains(p))
            return false;
        if (!rename_end(false) || !self.alive())
            return true;
    }
    if (flags & ignored_modifiers & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT))
        return false;
    const Rect in = inner_rect();
    const int caption_h = ControlCaption::height_get(*this);
    if (caption_h > 0 && y >= in.top && y < in.top + caption_h) {
        focus_set(true);
        return true;
    }
    bool on_furler = false;
    TreeControlBranch* b = branch_at(p, true, &on_furler);
    if (!b) {
        // A click in the indentation left of a row selects the ancestor whose level was hit; on
        // empty space it only takes the focus.
        if (TreeControlBranch* a = ancestor_at(p))
            branch_select(a, 0, TREE_EVENT_MOUSE);
        else
            focus_set(true);
        return true;
    }
    if (b != pressed)
        return false;
    // Pairs clicks for double_click. A click on A stores A; a following click on B stores null, so
    // a double click then reported on B runs as one more plain click, which stores B.
    first_click = (!first_click || first_click == b) ? b : nullptr;
    const bool was_unfurled = b->is_unfurled();
    branch_select(b, 0, TREE_EVENT_MOUSE);
    if (!self.alive())
        return true;
    // A selection that opened the branch already (AutoUnfurl) is the
    // click's whole effect on it.
    if (on_furler && collapsable && b->is_unfurled() == was_unfurled)
        branch_furl_toggle(b);
    if (!(options & TREE_CLICK_KEEPS_FOCUS))
        focus_set(true);
    // Arms the slow rename on whichever renamable branch was clicked, selected before or not. The
    // point, time and input tick recorded here let input_tick drop it if the pointer moves or
    // other input arrives before the delay is over.
    if ((options & TREE_SLOW_CLICK_RENAME) && branch_may_rename(b)) {
        slow_click = b;
        slow_click_point = p;
        slow_click_time = tick_count();
        slow_click_input = last_input_tick_get();
        window_requests_add(TREE_REQUEST_RENAME);
    }
    return true;
}

bool TreeControl::double_click(int x, int y, uint32_t flags)
{
    slow_click = nullptr;
    if (flag_test(CONTROL_DISABLED) || renaming())
        return false;
    if (flags & ignored_modifiers & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT))
        return false;
    const Point p(x, y);
    bool on_furler = false;
    TreeControlBranch* b = branch_at(p, true, &on_furler);
    if (!b)
        return false;
    if (b != first_click) {
        // click() rejects a branch that differs from pressed, so it is set by hand before the
        // double click is replayed as a click.
        pressed = b;
        return click(x, y, flags);
    }
    first_click = nullptr;
    if (on_furler && collapsable) {
        branch_furl_toggle(b);
        return true;
    }
    const ControlRef self(this);
    // The event handler may take the double click or furl the branch itself. Comparing the state
    // before and after keeps the toggle below from undoing what the handler did.
    const bool was_unfurled = b->is_unfurled();
    const bool taken = event_after(TREE_EVENT_DOUBLE_CLICK, b, b, 0);
    if (!self.alive())
        return true;
    if (!taken && collapsable && !(options & TREE_DOUBLE_CLICK_NO_TOGGLE) && b->is_unfurled() == was_unfurled)
        branch_furl_toggle(b);
    return true;
}

bool TreeControl::right_click_own(int x, int y, uint32_t)
{
    slow_click = nullptr;
    if (flag_test(CONTROL_DISABLED) || renaming())
        return false;
    // The branch under the second button becomes the selection; the rest
    // (the context menu) is the base's.
    if (TreeControlBranch* b = branch_at(Point(x, y), true))
        branch_select(b, 0, TREE_EVENT_MOUSE);
    else
        selection_clear();
    return false;
}

bool TreeControl::mouse_move(int x, int y, uint32_t)
{
    slow_click = nullptr;
    if (!hover_highlight || renaming())
        return false;
    hot_set_branch(branch_at(Point(x, y), true));
    return false;
}

void TreeControl::input_tick(uint32_t requests)
{
    // A pointer that has left the tree sends it no more moves, so the highlight is cleared from
    // here.
    if (hot && !is_under_mouse())
        hot_set_branch(nullptr);
    if (requests & TREE_REQUEST_HOVER) {
        if (!hot) {
            window_requests_remove(TREE_REQUEST_HOVER);
        } else if (ticks_since(hover_step) >= TREE_HOVER_STEP_MS) {
            hover_step = tick_count();
            invalidate();
        }
    }
    if (requests & TREE_REQUEST_DRAG_SCROLL) {
        // Each request is withdrawn here once its reason is gone, so the code that ends a drag or
        // hover need not do it.
        if (!dragging) {
            window_requests_remove(TREE_REQUEST_DRAG_SCROLL);
        } else if (ticks_since(last_drag_scroll) >= TREE_DRAG_SCROLL_MS) {
            Point p;
            WindowBase* w = window_nearest();
            if (w && w->cursor_position_get(p)) {
                TreeControlBranch* b = branch_at(p, false);
                // With the pointer on the top or bottom row, the view moves by one row per
                // TREE_DRAG_SCROLL_MS. TREE_SCROLL_KEEP_H stops it from sliding sideways towards
                // deeper rows.
                if (b && b == first_visible_row() && b->previous_visible) {
                    scroll_to_branch(b->previous_visible, 0, TREE_SCROLL_KEEP_H);
                    last_drag_scroll = tick_count();
                } else if (b && b == last_visible_row() && b->next_visible) {
                    scroll_to_branch(b->next_visible, 0, TREE_SCROLL_KEEP_H);
                    last_drag_scroll = tick_count();
                }
            }
        }
    }
    if (requests & TREE_REQUEST_RENAME) {
        if (slow_click) {
            Point p;
            WindowBase* w = window_nearest();
            // A cursor position that cannot be read counts as moved, so in doubt no rename starts.
            const bool moved = !w || !w->cursor_position_get(p) || !(p == slow_click_point);
            if (moved || last_input_tick_get() != slow_click_input || slow_click != selected)
                slow_click = nullptr;
        }
        if (!slow_click) {
            window_requests_remove(TREE_REQUEST_RENAME);
        } else if (ticks_since(slow_click_time) > TREE_SLOW_CLICK_MS) {
            // The pending state and its request are cleared before rename_begin, so the rename
            // starts with nothing left to fire again.
            TreeControlBranch* b = slow_click;
            slow_click = nullptr;
            window_requests_remove(TREE_REQUEST_RENAME);
            rename_begin(b, 0);
        }
    }
    // A retired field is destroyed here on a tick, outside the key and mouse methods above, and
    // not while another field is open.
    if (!rename_editor && rename_retired)
        rename_retired.reset();
}

} // namespace kx
