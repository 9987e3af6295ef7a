// A control on its window: attachment and ticks, showing, hiding and
// enabling, the keyboard focus, subcontrols, the press, the hover, and the
// routes of mouse buttons, wheels and keys to the right control.
//
// Any hook of the window or of a control may destroy the control (or the
// window); after such a call the control asks the live-object registry
// through a ControlRef before it touches itself again.

#include "controls/base/kx_control.h"

#include "platform/win/pf_win_clipboard.h"
#include "system/clipboard/kx_data_object.h"
#include "window/kx_window_base.h"
#include "window/kx_window_menu.h"

namespace kx {

// --- Attachment and registration ---

void Control::parent_set(WindowBase* window)
{
    // Setting the same window again does nothing, so its hooks do not run twice. A null window
    // detaches the control and stops there, with no attach hooks.
    if (window == parent)
        return;
    window_detach();
    parent = window;
    if (!window)
        return;
    const ControlRef self(this);
    window->control_append(this);
    border_update();
    window->control_attached(this);
    if (!self.alive())
        return;
    window_attaching();
    if (!self.alive())
        return;
    // This takes effect only if an earlier hook has already put CONTROL_ON_WINDOW on. Otherwise
    // shown_set(true) registers the control later, provided window_requests is not zero.
    window_register();
    if (line_height < 1)
        relayout(0);
    if (self.alive())
        window_attached();
}

// Cuts the tie from both ends: the window drops the control from its list, then the control
// forgets the window and both focus pointers. The hover link goes first, while the window is still
// known.
void Control::window_detach()
{
    if (!parent)
        return;
    hover_end();
    WindowBase* w = parent;
    const ControlRef self(this);
    // The window may already be gone, so its pointer is tested before the call; the control's own
    // fields are cleared either way.
    if (WindowBase::is_valid(w))
        w->control_remove(this);
    if (!self.alive())
        return;
    parent = nullptr;
    focus_return_target = nullptr;
    focused_subcontrol = nullptr;
}

// Takes the control and its subcontrols off the window. window_detach comes last because
// unregistering, hiding the caret and shown_set all need parent and do nothing useful once it is
// null.
void Control::close()
{
    const ControlRef self(this);
    // shown_set(false) returns early for a control that is not on the window, so the registration
    // and the caret are dropped here without relying on it.
    window_unregister();
    caret_hide();
    shown_set(false);
    if (!self.alive())
        return;
    unclipped_host_update(false);
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->close();
    owner_clips_clear();
    paint_rect_stale = true;
    window_detach();
}

// The CONTROL_REGISTERED flag keeps this to one tick_register per tick_unregister, so repeated
// calls are harmless. A control without a window, or not on it, is left unregistered.
void Control::window_register()
{
    if (flag_test(CONTROL_REGISTERED) || !parent || !flag_test(CONTROL_ON_WINDOW))
        return;
    parent->tick_register(this);
    flags_set(CONTROL_REGISTERED);
}

void Control::window_unregister()
{
    if (!flag_test(CONTROL_REGISTERED) || !parent)
        return;
    parent->tick_unregister(this);
    flags_clear(CONTROL_REGISTERED);
}

// The bits are kept even when window_register can do nothing yet; shown_set(true) sees them and
// registers then. The early return needs the whole set present: with requests 0x1, adding 0x3 goes
// on and gives 0x3.
void Control::window_requests_add(uint32_t bits)
{
    if ((window_requests & bits) == bits)
        return;
    window_requests |= bits;
    window_register();
}

// The registration lasts until the last bit goes. From 0x3, removing 0x1 leaves 0x2 and the
// control stays registered; removing 0x2 then gives 0 and unregisters it.
void Control::window_requests_remove(uint32_t bits)
{
    if (!(window_requests & bits))
        return;
    window_requests &= ~bits;
    if (!window_requests)
        window_unregister();
}

bool Control::command_post(int32_t id, intptr_t value)
{
    // Ids below 1 are refused before the cast, so a negative id cannot turn into a large unsigned
    // one.
    if (id < 1 || !parent)
        return false;
    return parent->command_post(uint32_t(id), LPARAM(value));
}

// --- Visibility ---

bool Control::shown_set(bool show)
{
    // The answer is whether the control ends up on the window, not whether anything changed.
    // Without a parent the state stays as it is.
    if (flag_test(CONTROL_ON_WINDOW) == show || !parent)
        return flag_test(CONTROL_ON_WINDOW);
    painted = 0;
    const ControlRef self(this);
    if (show) {
        if (flag_test(CONTROL_NEVER_SHOW))
            return false;
        // The flag goes on before the hooks and before window_register, which refuses a control
        // that lacks it. Hiding works the other way round: the flag is cleared near the end, so
        // the steps before it still see the control on the window.
        flags_set(CONTROL_ON_WINDOW);
        shown_changing(true);
        if (!self.alive())
            return false;
        if (outer != Rect())
            geometry_changed();
        if (window_requests)
            window_register();
        shown_changed(true);
        return true;
    }
    // The captures are given back first, while parent is still set and the control is still on its
    // window; focus_drop below may run hooks that destroy the control.
    press_end();
    window_unregister();
    focus_drop();
    if (!self.alive())
        return false;
    unclipped_host_update(false);
    shown_changing(false);
    if (!self.alive())
        return false;
    flags_clear(CONTROL_ON_WINDOW);
    shown_changed(false);
    return false;
}

// Subcontrols leave the window before their owner's flag is cleared, and come back in
// shown_changed after it is set. Showing therefore has nothing to do here.
void Control::shown_changing(bool showing)
{
    if (showing)
        return;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->shown_set(false);
}

void Control::shown_changed(bool shown)
{
    if (shown)
        subcontrols_shown_set(true);
    else
        hover_end();
}

void Control::subcontrols_shown_set(bool show)
{
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        // The hidden state is passed down before the subcontrol is shown, so a subcontrol of a
        // hidden owner does not appear for a moment. A visible owner leaves the subcontrol's own
        // hidden state alone.
        if (show && flag_test(CONTROL_HIDDEN))
            s->hidden_set(true);
        s->shown_set(show);
    }
}

void Control::subcontrols_hidden_set(bool hide)
{
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->hidden_set(hide);
}

// Hidden is a separate state from being off the window: the control keeps CONTROL_ON_WINDOW and
// its registration. Answers true only when the state really changed.
bool Control::hidden_set(bool hide)
{
    // With this flag a request to unhide becomes a request to hide, so it ends at the next test if
    // the control is hidden already.
    if (flag_test(CONTROL_ALWAYS_HIDDEN))
        hide = true;
    if (flag_test(CONTROL_HIDDEN) == hide)
        return false;
    const ControlRef self(this);
    subcontrols_hidden_set(hide);
    if (!self.alive())
        return false;
    const bool on_window = flag_test(CONTROL_ON_WINDOW);
    if (on_window) {
        focus_drop();
        if (!self.alive())
            return false;
        // Invalidated here in the old state and again below in the new one, since the flag changes
        // in between.
        invalidate();
    }
    flag_put(CONTROL_HIDDEN, hide);
    // Layout is redone only for a control that reappears on a window with a rectangle of its own;
    // an empty outer has nothing to lay out.
    if (on_window && !hide && outer != Rect())
        layout();
    invalidate();
    hidden_changed(hide);
    return true;
}

// --- Enabling ---

void Control::enabled_set(bool enable)
{
    // The flag stores the opposite of the argument: enabling a control whose CONTROL_DISABLED is
    // clear compares false with false and returns.
    if (flag_test(CONTROL_DISABLED) == !enable)
        return;
    const ControlRef self(this);
    if (!enable) {
        if (flag_test(CONTROL_NEVER_DISABLED))
            return;
        hot_set(false);
        // The focus is taken away while the control still counts as enabled. The window's hooks
        // may destroy it, hence the test that follows.
        if (parent && WindowBase::is_valid(parent))
            parent->control_unfocus(this);
        if (!self.alive())
            return;
    }
    flag_put(CONTROL_DISABLED, !enable);
    focus_return_target = nullptr;
    enabled_changed(enable);
}

// The new state spreads down the tree through enabled_set. Enabling an owner also enables
// subcontrols that had been disabled one by one; a subcontrol with CONTROL_NEVER_DISABLED refuses
// disabling, and so its own subcontrols are not reached through it.
void Control::enabled_changed(bool enabled)
{
    invalidate();
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->enabled_set(enabled);
}

void Control::hot_set(bool on)
{
    const uint8_t v = on ? 1 : 0;
    if (hot == v)
        return;
    hot = v;
    invalidate();
}

// --- Focus ---

bool Control::focus_set(bool on)
{
    if (!parent)
        return false;
    if (!on) {
        focus_drop();
        return true;
    }
    // Both the control's flag and the window's record must agree before the request is skipped; if
    // they differ, the window is asked again.
    if (flag_test(CONTROL_FOCUSED) && parent->focused_control_get() == this)
        return true;
    return parent->focus_guarded(this, true);
}

// Carries out one change of focus in a fixed order: the window hears of it, the flag flips, the
// old focused subcontrol is released, the owners are updated and told, the window hears again, and
// last the control reacts itself. Hooks run between these steps, so life is tested after them.
void Control::focus_state_set(bool focused, bool notify_window)
{
    if (flag_test(CONTROL_FOCUSED) == focused)
        return;
    if (focused && !can_take_focus())
        return;
    const ControlRef self(this);
    WindowBase* w = parent;
    if (notify_window && w) {
        const WindowRef window(w);
        w->focus_changing(this, focused);
        if (!window.alive() || !self.alive())
            return;
    }
    flag_put(CONTROL_FOCUSED, focused);
    if (Control* sub = focused_subcontrol) {
        // A control that hands the focus back later remembers where.
        if (!focused && flag_test(CONTROL_FOCUS_RETURN))
            focus_return_target = sub;
        // Cleared before the subcontrol is told. Its own pass through this method then finds that
        // the owner no longer points at it and skips the branch that would wipe the
        // focus_return_target just stored.
        focused_subcontrol = nullptr;
        if (Control::is_valid(sub) && sub != this)
            sub->focus_state_set(false, true);
        if (!self.alive())
            return;
    }
    if (!flag_test(CONTROL_FOCUS_RETURN))
        focus_return_target = nullptr;
    if (Control* owner = subcontrol_owner_get()) {
        if (focused) {
            Control* previous = owner->focused_subcontrol;
            // The owner points at the new control before the previous one loses the focus. The
            // previous one then fails the comparison below and does not clear the new entry.
            owner->focused_subcontrol = this;
            if (previous && previous != this && Control::is_valid(previous)) {
                previous->focus_state_set(false, true);
                if (!self.alive())
                    return;
            }
        } else if (owner->focused_subcontrol == this) {
            owner->focused_subcontrol = nullptr;
            owner->focus_return_target = nullptr;
        }
        // Owners at each level are told, nearest first, with the control where the change began.
        // The next step reads through this owner, so its life matters as much as the control's
        // own.
        for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
            const ControlRef up(o);
            o->subcontrol_focus_changed(this, focused);
            if (!self.alive() || !up.alive())
                return;
        }
    }
    if (notify_window && w && WindowBase::is_valid(w)) {
        w->focus_changed(this, focused);
        if (!self.alive())
            return;
    }
    // This must follow the flag change, because collapsed_set refuses to collapse a control that
    // still has CONTROL_FOCUSED.
    collapsed_set(!focused);
    hot_set(false);
    invalidate();
    if (focused) {
        if (const auto hide = control_balloon_hooks().hide_if_over) {
            Rect r;
            hide(inner_rect_screen_get(r));
        }
    }
    focus_changed(focused);
    // The remembered subcontrol gets the focus back only if it still exists and still sits
    // somewhere below this control. The pointer is cleared before the call, so one memory is used
    // once.
    if (focused && self.alive() && flag_test(CONTROL_FOCUS_RETURN) && focus_return_target &&
        Control::is_valid(focus_return_target) && has_subcontrol(focus_return_target)) {
        Control* back = focus_return_target;
        focus_return_target = nullptr;
        back->focus_set(true);
    }
}

// The window normally does the work through control_unfocus, which may run hooks. Without a valid
// window only the flag is cleared, and nobody is told.
void Control::focus_drop()
{
    if (!flag_test(CONTROL_FOCUSED))
        return;
    const ControlRef self(this);
    caret_hide();
    if (parent && WindowBase::is_valid(parent))
        parent->control_unfocus(this);
    else
        flags_clear(CONTROL_FOCUSED);
    if (self.alive())
        focus_return_target = nullptr;
}

void Control::focusable_set(bool allowed)
{
    if (flag_test(CONTROL_UNFOCUSABLE) == !allowed)
        return;
    if (!allowed) {
        const ControlRef self(this);
        // The flag is set before the focus is dropped, so hooks that run during the drop already
        // see the control as unfocusable.
        flags_set(CONTROL_UNFOCUSABLE);
        focus_drop();
        if (!self.alive())
            return;
    } else {
        flags_clear(CONTROL_UNFOCUSABLE);
    }
    int pos = 0;
    // Disallowing does reach scrollbars; the skip applies only to allowing, so a scrollbar made
    // unfocusable this way stays so.
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        // A scrollbar never takes the focus through its owner.
        if (allowed && s->type == CONTROL_TYPE_SCROLLBAR)
            continue;
        s->focusable_set(allowed);
    }
}

// True if this control or an owner above it has the focus, as long as the climb does not have to
// leave a dependent or unfocusable control. Such a control still answers true when it is focused
// itself.
bool Control::focus_in_chain() const
{
    if (flag_test(CONTROL_FOCUSED))
        return true;
    if (flag_test(CONTROL_DEPENDENT) || flag_test(CONTROL_UNFOCUSABLE))
        return false;
    const Control* owner = subcontrol_owner_get();
    return owner && owner->focus_in_chain();
}

// Climbs to the topmost control that stands for this one in focus matters, and so does not answer
// null. If A owns B, B owns C and A is unfocusable, C gets B; if B has CONTROL_OWN_FOCUS_CHAIN,
// the climb ends at B too.
Control* Control::focus_owner_get()
{
    Control* c = this;
    for (;;) {
        if (c->flag_test(CONTROL_OWN_FOCUS_CHAIN))
            return c;
        Control* owner = c->subcontrol_owner_get();
        if (!owner || owner->flag_test(CONTROL_UNFOCUSABLE))
            return c;
        c = owner;
    }
}

// Searches depth first and gives the first recorded entry, this control's own before those below.
// It does not follow that entry further down, as focus_leaf_get does.
Control* Control::focused_subcontrol_deep_get()
{
    if (focused_subcontrol)
        return focused_subcontrol;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (Control* f = s->focused_subcontrol_deep_get())
            return f;
    }
    return nullptr;
}

Control* Control::focus_leaf_get()
{
    Control* c = this;
    // The limit of 1000 steps ends the walk even if the pointers should form a ring.
    for (int guard = 0; c->focused_subcontrol && guard < 1000; ++guard)
        c = c->focused_subcontrol;
    return c;
}

// Gives the owners between the target and this control a chance to redirect the focus, nearest
// first. The first that accepts decides through focus_to; otherwise the target takes the focus
// itself.
bool Control::focus_give(Control* target)
{
    if (!target)
        return false;
    for (Control* o = target->subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
        if (o->focus_redirect(target))
            return o->focus_to(target);
        // Tested after the question, so this control is asked as well, but owners above it are
        // not.
        if (o == this)
            break;
    }
    return target->focus_set(true);
}

void Control::no_click_focus_set(bool recursive)
{
    flags_set(CONTROL_NO_CLICK_FOCUS);
    if (!recursive)
        return;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->no_click_focus_set(true);
}

// Only a focused control may show the caret. For others the call takes back a caret they still
// have and answers false.
bool Control::caret_show(const Rect& r)
{
    if (flag_test(CONTROL_FOCUSED) && parent) {
        parent->caret_create_at(r);
        parent->caret_show();
        flags_set(CONTROL_CARET_SHOWN);
        return true;
    }
    caret_hide();
    return false;
}

void Control::caret_hide()
{
    // The flag records that this control put up the caret, so a control that did not leaves the
    // window's caret alone.
    if (!flag_test(CONTROL_CARET_SHOWN))
        return;
    flags_clear(CONTROL_CARET_SHOWN);
    if (parent && WindowBase::is_valid(parent))
        parent->caret_end();
}

bool Control::collapsed_set(bool collapse)
{
    // Only a control without an owner decides this. Expanding needs no further condition, while
    // collapsing also needs CONTROL_COLLAPSE_WHEN_IDLE and no focus.
    if (flag_test(CONTROL_COLLAPSED) == collapse || subcontrol_owner_get())
        return false;
    if (collapse && (!flag_test(CONTROL_COLLAPSE_WHEN_IDLE) || flag_test(CONTROL_FOCUSED)))
        return false;
    flag_put(CONTROL_COLLAPSED, collapse);
    collapsed_changed();
    invalidate();
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        // The flag is written directly because collapsed_set would refuse a control that has an
        // owner. This reaches the direct subcontrols, not those further down.
        s->flag_put(CONTROL_COLLAPSED, collapse);
        s->collapsed_changed();
        s->invalidate();
    }
    return true;
}

// --- Subcontrols ---

void Control::subcontrol_add(Control* other)
{
    // An owner of this control cannot become its subcontrol: every walk up
    // the owners would circle for ever.
    if (!other || other == this || is_owned_by(other))
        return;
    // A control has one subcontrol_side, so it has one owner at a time: linking drops an earlier
    // link first. Adding the same subcontrol again finds its element and writes the same two
    // pointers.
    Mutuality<SubcontrolMutuality>* e = mutuality_link_into(subcontrols, other->subcontrol_side);
    SubcontrolMutuality* p = e->payload_get();
    p->owner = this;
    p->subcontrol = other;
}

// pos already stands past the element returned, so the loop's body may destroy that subcontrol.
// With A and B in the list, A comes back with pos 1; if A dies, its element is merely emptied and
// the next step still finds B.
Control* Control::subcontrol_first(int& pos)
{
    SubcontrolMutuality* p = mutuality_first_linked(subcontrols, pos);
    return p ? p->subcontrol : nullptr;
}

Control* Control::subcontrol_next(int& pos)
{
    SubcontrolMutuality* p = mutuality_next_linked(subcontrols, pos);
    return p ? p->subcontrol : nullptr;
}

Control* Control::subcontrol_owner_get() const
{
    const SubcontrolMutuality* p = subcontrol_side.payload_get();
    return p ? p->owner : nullptr;
}

// The owner's clip entry and focus pointers are cleared before the unlink, since afterwards the
// owner can no longer be found from here.
void Control::subcontrol_detach()
{
    if (Control* owner = subcontrol_owner_get()) {
        owner_clip_remove(owner);
        owner_forget_me();
    }
    subcontrol_side.unlink();
}

// Only clears the owner's plain pointers to this control; no focus hooks run.
void Control::owner_forget_me()
{
    Control* owner = subcontrol_owner_get();
    if (!owner)
        return;
    if (owner->focused_subcontrol == this)
        owner->focused_subcontrol = nullptr;
    if (owner->focus_return_target == this)
        owner->focus_return_target = nullptr;
}

// Climbs from c through its owners, so subcontrols at any depth count. A control is not its own
// subcontrol, and null gives false.
bool Control::has_subcontrol(const Control* c) const
{
    for (const Control* o = c ? c->subcontrol_owner_get() : nullptr; o; o = o->subcontrol_owner_get()) {
        if (o == this)
            return true;
    }
    return false;
}

bool Control::is_owned_by(const Control* c) const { return c && c->has_subcontrol(this); }

void Control::subcontrols_register_deep()
{
    subcontrols_register();
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->subcontrols_register_deep();
}

// --- Pressing and hover ---

bool Control::press_begin()
{
    if (!parent)
        return false;
    // A second call during a press pushes nothing, so a single press_end still balances it.
    if (flag_test(CONTROL_PRESSING))
        return true;
    WindowBase* nearest = window_nearest();
    if (nearest)
        nearest->capture_push(this);
    // One push when the nearest window is the parent, two when they differ, and the parent's alone
    // when there is no nearest one. press_end repeats the same choice, so the pops match while
    // window_nearest gives the same answer.
    if (nearest != parent)
        parent->capture_push(this);
    flags_set(CONTROL_PRESSING);
    if (hot_tracking)
        invalidate();
    return true;
}

bool Control::press_end()
{
    if (!parent || !flag_test(CONTROL_PRESSING))
        return false;
    WindowBase* nearest = window_nearest();
    if (nearest)
        nearest->capture_pop();
    if (nearest != parent)
        parent->capture_pop();
    flags_clear(CONTROL_PRESSING);
    if (hot_tracking)
        invalidate();
    return true;
}

// Unlinking this side also empties the matching element on the holder's side, so no pointer to
// this control stays there.
void Control::hover_end()
{
    if (!flag_test(CONTROL_MOUSE_OVER) && !hover_side.linked())
        return;
    flags_clear(CONTROL_MOUSE_OVER);
    hover_side.unlink();
}

// Picks the handler by button: right is tested first, then middle, and the rest counts as left. A
// press calls one handler; a release calls the up handler and then at most one click handler, and
// answers true if either did.
bool Control::mouse_button_deliver(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_MOUSE_PASSIVE))
        return false;
    const ControlRef self(this);
    const bool release = (flags & MOUSE_RELEASE) != 0;
    // A double click counts only for controls that ask for it. Without CONTROL_DOUBLE_CLICKS, a
    // release carrying both MOUSE_DOUBLE and MOUSE_CLICK is handled as an ordinary click.
    const bool twice = (flags & MOUSE_DOUBLE) && flag_test(CONTROL_DOUBLE_CLICKS);
    const bool once = (flags & MOUSE_CLICK) != 0;
    bool released = false;
    if (flags & MOUSE_RIGHT) {
        if (!release)
            return right_down(x, y, flags);
        released = right_up(x, y, flags);
        if (!self.alive())
            return released;
        if (twice)
            return right_double_click(x, y, flags) || released;
        if (once)
            return right_click(x, y, flags) || released;
        return released;
    }
    if (flags & MOUSE_MIDDLE) {
        if (!release)
            return middle_down(x, y, flags);
        released = middle_up(x, y, flags);
        if (!self.alive())
            return released;
        if (twice)
            return middle_double_click(x, y, flags) || released;
        if (once)
            return middle_click_route(x, y, flags) || released;
        return released;
    }
    if (!release)
        return mouse_down(x, y, flags);
    released = mouse_up(x, y, flags);
    if (!self.alive())
        return released;
    if (twice)
        return double_click(x, y, flags) || released;
    if (once)
        return click(x, y, flags) || released;
    return released;
}

// --- Wheels ---

bool Control::mouse_wheel(Point p, double notches)
{
    if (flag_test(CONTROL_MOUSE_PASSIVE) || flag_test(CONTROL_NO_WHEEL))
        return false;
    return mouse_wheel_own(p.x, p.y, notches);
}

bool Control::mouse_hwheel(Point p, double delta, uint32_t flags)
{
    // These flags bar only the control's own handler; unlike in mouse_wheel, the event still goes
    // on to a horizontal scrollbar.
    if (!flag_test(CONTROL_NO_HWHEEL) && !flag_test(CONTROL_MOUSE_PASSIVE)) {
        const ControlRef self(this);
        if (mouse_hwheel_own(p.x, p.y, delta, flags))
            return true;
        if (!self.alive())
            return false;
    }
    return mouse_hwheel_to_scrollbar(p, delta, flags);
}

bool Control::mouse_hwheel_to_scrollbar(Point p, double delta, uint32_t flags)
{
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (s->is_horizontal_scrollbar() && s->is_visible_enabled())
            return s->mouse_hwheel_own(p.x, p.y, delta, flags);
    }
    return false;
}

// --- Keys ---

bool Control::key_deliver(uint32_t key, uint32_t modifiers)
{
    const ControlRef self(this);
    if (!flag_test(CONTROL_NO_SHORTCUTS)) {
        // An id of 0 means no shortcut matches; with another id the key is used up, whatever the
        // command does.
        if (const int32_t command = shortcut_find(key, modifiers)) {
            command_send(command, 1);
            return true;
        }
    }
    if (parent && WindowBase::is_valid(parent) && parent->key_hook(int32_t(key), modifiers))
        return true;
    if (!self.alive())
        return true;
    Control* leaf = focus_leaf_get();
    // The walk starts above the leaf, so when a subcontrol has the focus this control is among
    // those asked. They are passed this control, not the leaf.
    for (Control* o = leaf->subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
        const ControlRef owner(o);
        if (o->subcontrol_key(this, key, modifiers))
            return true;
        if (!self.alive() || !owner.alive())
            return true;
    }
    return key_route(key, modifiers);
}

// Tries the focused subcontrol and the owner if the flags ask for it, then the control itself.
// Only a key that none of them took can open the context menu.
bool Control::key_route(uint32_t key, uint32_t modifiers)
{
    const ControlRef self(this);
    if (flag_test(CONTROL_KEYS_TO_FOCUSED_SUBCONTROL) && focused_subcontrol) {
        if (key_dispatch(focused_subcontrol, key, modifiers))
            return true;
        if (!self.alive())
            return true;
    }
    if (flag_test(CONTROL_KEYS_TO_OWNER_FIRST)) {
        if (Control* owner = subcontrol_owner_get()) {
            if (key_dispatch(owner, key, modifiers))
                return true;
            if (!self.alive())
                return true;
        }
    }
    if (key_dispatch(this, key, modifiers))
        return true;
    if (!self.alive())
        return true;
    // The modifiers must match exactly: the menu key with none, or F10 with Shift alone.
    const bool menu_key = (key == CONTROL_KEY_CONTEXT_MENU && modifiers == 0) ||
                          (key == CONTROL_KEY_F10 && modifiers == MOUSE_SHIFT);
    if (!menu_key)
        return false;
    // With a popup menu already open the key is used up without opening a second one.
    if (popup_menu_is_open())
        return true;
    Control* target = focused_subcontrol && Control::is_valid(focused_subcontrol) ? focused_subcontrol : this;
    target->context_menu_show_at_control();
    return true;
}

// Answers true also when the key handler destroyed its control, which stops key_route from trying
// further ones.
bool Control::key_dispatch(Control* c, uint32_t key, uint32_t modifiers)
{
    if (!c || !Control::is_valid(c))
        return false;
    const ControlRef target(c);
    if (c->key_down(key, modifiers))
        return true;
    if (!target.alive())
        return true;
    // Plain F1 that the control did not take becomes a help command from that control. This ends
    // the routing, so the first control tried by key_route settles F1.
    if (key == CONTROL_KEY_F1 && modifiers == 0) {
        c->command_send(int32_t(CONTROL_COMMAND_HELP), 0);
        return true;
    }
    return false;
}

// --- Drops ---

bool Control::drop_accepts(PfDataObject* data)
{
    // The tests run from left to right, so a null data object is turned down before its formats
    // are asked for. PF_CF_HDROP is the clipboard format for a list of files.
    return is_visible_enabled() && flag_test(CONTROL_TAKES_FILE_DROPS) && data &&
           data_object_has_format(data, PF_CF_HDROP);
}

} // namespace kx
