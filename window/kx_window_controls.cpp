// The window's side of its controls: the chain in attachment order, the
// focus, the capture stack and the controls' periodic ticks.
//
// Every hook called here (the focus hooks, a control's focus change) may
// destroy the control or the window; what follows such a call asks the
// live-object registry first and ends quietly for an object that has gone.

#include "controls/base/kx_control.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/win/pf_win_session.h"
#include "platform/win/pf_win.h"
#include "window/kx_window_input.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

// Period in milliseconds of the single window timer that serves every registered control, about 13
// ticks a second. tick_register starts the timer with it and controls_minimized_changed starts it
// again after a restore.
constexpr uint32_t k_control_tick_ms = 75;

void control_tick_callback(WindowBase* w) { w->ticks_run(); }

} // namespace

Control* WindowBase::control_next(const Control* c) const { return c ? c->next_control : nullptr; }

// Appending a control that is already in the chain must stay a no-op: its next link would be set
// to null and every control after it would drop out of the walks. The check goes through the whole
// chain, so attaching costs time in proportion to the number of controls.
void WindowBase::control_append(Control* c)
{
    if (!c || contains(c))
        return;
    c->prev_control = last_control;
    c->next_control = nullptr;
    if (last_control)
        last_control->next_control = c;
    else
        first_control = c;
    last_control = c;
}

void WindowBase::control_attached(Control* c)
{
    if (c)
        c->font_update();
}

bool WindowBase::contains(const Control* c) const
{
    for (const Control* p = first_control; p; p = p->next_control) {
        if (p == c)
            return true;
    }
    return false;
}

// Unlinks the control without destroying it. The focus goes first because its hooks may destroy or
// detach things; only after the checks that follow are the capture, the focus memory, the tick and
// the links taken apart.
void WindowBase::control_remove(Control* c)
{
    if (!c || !contains(c))
        return;
    const WindowRef self(this);
    if (focused_control == c) {
        focus_clear(true);
        if (!self.alive() || !Control::is_valid(c) || !contains(c))
            return;
    }
    // The presses the control still holds are given back, and it leaves
    // the stack of earlier holders, so the other holders' pops still pair
    // with their pushes and the last one releases the system capture.
    bool held = capture_control == c;
    // Example: A pushes once, then B twice, so the stack is null, A, B and B holds the capture.
    // Removing B pops twice, which leaves A as the holder over a stack of one null, and A's own
    // pop still ends the capture.
    while (capture_control == c && capture_stack.count > 0)
        capture_pop();
    if (capture_control == c)
        capture_control = nullptr;
    // Here the control is an earlier holder. If A pushed and then B, the stack is null, A;
    // dropping A leaves null, so B's pop ends the capture instead of handing it back to a control
    // that has left. Walking from the top keeps the indexes still to be visited unchanged by a
    // removal.
    for (int i = capture_stack.count - 1; i >= 0; --i) {
        if (*capture_stack.get(i) == c) {
            capture_stack.remove(i);
            held = true;
        }
    }
    // Released only if this control took part in the capture, no holder is left and the system
    // capture is still this window's, so a capture taken by another window stays untouched.
    if (held && capture_stack.count == 0 && !capture_control && hwnd && pf_get_capture() == hwnd)
        pf_release_capture();
    if (focus_memory == c)
        focus_memory = nullptr;
    tick_unregister(c);
    if (c->prev_control)
        c->prev_control->next_control = c->next_control;
    else
        first_control = c->next_control;
    if (c->next_control)
        c->next_control->prev_control = c->prev_control;
    else
        last_control = c->prev_control;
    c->next_control = nullptr;
    c->prev_control = nullptr;
}

// Returns the first match in attachment order when several controls share a name. A null or empty
// name finds nothing, so it can't match controls that have no name.
Control* WindowBase::control_find_by_name(const char* name)
{
    if (!name || !*name)
        return nullptr;
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->name_get().equals_cstr(name))
            return c;
    }
    return nullptr;
}

void WindowBase::controls_remove_all()
{
    // Each detach unlinks the first control, so the walk restarts there.
    for (int guard = 0; first_control && guard < 1000000; ++guard) {
        Control* c = first_control;
        c->shown_set(false);
        // The control is asked for again after the hiding, since its parent may be read only while
        // it still exists. The count in the loop bounds the walk should a pass leave the same
        // control in first place.
        if (Control::is_valid(c) && c->parent == this)
            c->window_detach();
        if (first_control == c)
            control_remove(c); // a control whose parent pointer was not this window
    }
}

// With notify set, a plain move of the focus runs in this order: focus_changing for the old
// control, popups closed, old state off, focus_changed for the old control, focus_changing for the
// new one, new state on, focus_changed for it. True doesn't promise that the control still exists,
// because the last calls may destroy it; a caller that goes on using it holds a ControlRef, as
// focus_guarded does.
bool WindowBase::control_focus(Control* c, bool notify)
{
    if (!c)
        return false;
    if (focused_control == c && c->flag_test(CONTROL_FOCUSED))
        return true;
    if (c->parent != this || !contains(c) || !c->is_visible_enabled() || c->flag_test(CONTROL_UNFOCUSABLE))
        return false;
    if (modal_child && is_valid(modal_child)) {
        // While a modal child is open the wish is only remembered. system_focus_changed grants it
        // when the window gets the system focus back, unless another control is still the focused
        // one then and takes its place in the memory.
        focus_memory = c;
        return false;
    }
    if (!hwnd || !is_valid(this))
        return false;
    const WindowRef self(this);
    const ControlRef target(c);
    // A control that does not take the focus in an inactive window brings
    // the system focus to the window first.
    if (!flag_test(WINDOW_NO_CONTROL_FOCUS) && !has_focus() && !c->focus_in_inactive_window()) {
        // A gain of the system focus puts the focus on focus_memory through system_focus_changed.
        // With the memory empty, an earlier control doesn't take the focus just before this one.
        focus_memory = nullptr;
        if (!focus_take() || !self.alive() || !target.alive())
            return false;
        // Taking the system focus may already have led to this control being focused; going on
        // would clear its focus and set it a second time.
        if (focused_control == c && c->flag_test(CONTROL_FOCUSED))
            return true;
    }
    // The default button looks different while a button has the focus.
    if (c->type_get() == CONTROL_TYPE_BUTTON ||
        (focused_control && focused_control->type_get() == CONTROL_TYPE_BUTTON)) {
        if (Control* d = default_button_get())
            d->invalidate();
    }
    // A subcontrol outside a focus chain of its own takes the focus state
    // inside its owner group, whose root holds the window's focus.
    Control* root = c->focus_owner_get();
    // focused_control stays the root in this branch and the subcontrol gets only its own focus
    // state. Code that compares with focused_control, such as focus_next and control_unfocus,
    // therefore sees the root.
    if (root != c) {
        if (!root->flag_test(CONTROL_FOCUSED) || focused_control != root) {
            if (!root->focus_set(true) || !self.alive() || focused_control != root)
                return false;
        }
        if (!target.alive())
            return false;
        c->focus_state_set(true, notify);
        return true;
    }
    focus_clear(notify);
    if (!self.alive() || !target.alive())
        return false;
    if (notify) {
        focus_changing(c, true);
        if (!self.alive() || !target.alive())
            return false;
    }
    // Set before the control's state changes, so that code run by that change already finds the
    // control as the window's focused one.
    focused_control = c;
    focus_memory = c;
    c->focus_state_set(true, false);
    if (notify && self.alive() && target.alive())
        focus_changed(c, true);
    return true;
}

// Keeps a focus move from nesting. control_focus can set off further focus changes, and one that
// comes back here for the same control while the flag is set gets false. The flag is cleared only
// on a control that survived the move.
bool WindowBase::focus_guarded(Control* c, bool notify)
{
    if (!Control::is_valid(c) || c->flag_test(CONTROL_FOCUS_MOVING))
        return false;
    const ControlRef target(c);
    c->flags_set(CONTROL_FOCUS_MOVING);
    const bool r = control_focus(c, notify);
    if (target.alive())
        c->flags_clear(CONTROL_FOCUS_MOVING);
    return r;
}

// Does nothing without a focused control, so popups aren't closed then either. It also forgets the
// control as focus_memory; a caller that wants to return to it must store it again afterwards, as
// system_focus_changed does.
void WindowBase::focus_clear(bool notify)
{
    Control* old = focused_control;
    if (!old)
        return;
    if (focus_memory == old)
        focus_memory = nullptr;
    const WindowRef self(this);
    const ControlRef was(old);
    if (notify) {
        focus_changing(old, false);
        if (!self.alive())
            return;
    }
    popups_close();
    if (!self.alive())
        return;
    // Cleared before the old control is touched again, so the window keeps no pointer to it even
    // if a hook or a closing popup has destroyed it.
    focused_control = nullptr;
    if (!was.alive())
        return;
    old->focus_state_set(false, false);
    if (notify && self.alive() && was.alive())
        focus_changed(old, false);
}

// A control other than focused_control, such as a subcontrol whose root holds the window's focus,
// loses only its own state; the window's focus stays where it is and no window hook runs.
void WindowBase::control_unfocus(Control* c)
{
    if (!c)
        return;
    if (focused_control == c)
        focus_clear(true);
    else
        c->focus_state_set(false, false);
}

// The two hooks do nothing by default. The flag is true for a control about to gain the focus, or
// having gained it, and false for one losing it.
void WindowBase::focus_changing(Control*, bool) {}

void WindowBase::focus_changed(Control*, bool) {}

// A control is listed at most once, so it gets one tick per period and a single tick_unregister
// takes it out. The first entry starts the timer; the later ones share it.
bool WindowBase::tick_register(Control* c)
{
    if (!c)
        return false;
    for (int i = 0; i < tick_controls.count; ++i) {
        if (*tick_controls.get(i) == c)
            return false;
    }
    tick_controls.add(c);
    if (tick_controls.count == 1) {
        timer_callback_add(TIMER_CONTROL_TICK, control_tick_callback);
        timer_set(k_control_tick_ms, TIMER_CONTROL_TICK);
    }
    return true;
}

// False for a control that was not listed, which lets control_remove call this for any control.
// The last one to leave stops the timer.
bool WindowBase::tick_unregister(Control* c)
{
    for (int i = 0; i < tick_controls.count; ++i) {
        if (*tick_controls.get(i) == c) {
            tick_controls.remove(i);
            if (tick_controls.count == 0)
                timer_kill(TIMER_CONTROL_TICK);
            return true;
        }
    }
    return false;
}

void WindowBase::ticks_run()
{
    // A tick may unregister controls or destroy them: the list is copied,
    // and each control is asked for again before its tick.
    const Vector<Control*> now(tick_controls);
    const WindowRef self(this);
    for (int i = 0; i < now.count && self.alive(); ++i) {
        Control* c = *now.get(i);
        if (!Control::is_valid(c))
            continue;
        bool still = false;
        // Example: A, B and C are listed and A's tick unregisters C. The copy still holds C, but
        // the search in the live list fails and C gets no tick. A control registered during the
        // run waits for the next one.
        for (int k = 0; k < tick_controls.count && !still; ++k)
            still = *tick_controls.get(k) == c;
        if (still)
            c->timer_tick();
    }
}

// The previous holder is stored even when it is null, so the stack has one entry per open push. A
// pushes: stack null, holder A. B pushes: stack null, A, holder B. Two pops give back A, then
// null, and the second releases the system capture.
void WindowBase::capture_push(Control* c)
{
    capture_stack.add(capture_control);
    capture_control = c;
    if (hwnd)
        pf_set_capture(hwnd);
}

// A pop without a push is ignored. The system capture stays with the window until the stack is
// empty, and it is released only if this window still has it.
void WindowBase::capture_pop()
{
    if (capture_stack.count == 0)
        return;
    Control* top = *capture_stack.get(capture_stack.count - 1);
    capture_stack.remove(capture_stack.count - 1);
    capture_control = top;
    if (capture_stack.count == 0 && hwnd && pf_get_capture() == hwnd)
        pf_release_capture();
}

// --- Keys ---

// The keyboard hook sends the function keys and Delete that a focused
// control accepts back as key messages, which take the route below.
bool WindowBase::hot_keys_wanted() { return true; }

bool WindowBase::key_to_control(Control*, uint32_t, uint32_t) { return false; }

void WindowBase::focus_restore(Control* c)
{
    if (Control::is_valid(c))
        c->focus_set(true);
}

// Offers a key in turn to the capture holder or focused control, the mnemonics, and the window's
// own Tab, Enter and Ctrl+Tab handling. True means the key is used up. It is also returned when
// the window, or the target after its key hook, has gone, so that nothing more is done with the
// key.
bool WindowBase::controls_key_down(uint32_t key, uint32_t modifiers)
{
    const WindowRef self(this);
    // Only the comparisons in this method use the low three bits; the control and the hooks get
    // the modifiers whole.
    const uint32_t mods = modifiers & 7;
    Control* target = capture_control ? capture_control : focused_control;
    if (target && Control::is_valid(target)) {
        const ControlRef t(target);
        if (!target->flag_test(CONTROL_NO_SHORTCUTS)) {
            if (const int32_t command = target->shortcut_find(key, modifiers)) {
                target->command_send(command, 1);
                return true;
            }
        }
        if (key_to_control(target, key, modifiers))
            return true;
        if (!self.alive() || !t.alive())
            return true;
        // The control's own route asks the window's key hook on the way.
        if (target->key_deliver(key, modifiers))
            return true;
        if (!self.alive())
            return true;
    } else if (key_hook(int32_t(key), modifiers)) {
        return true;
    }
    if (!self.alive())
        return true;
    // The masked modifiers lie between 0 and 7, so a mnemonic_modifiers outside that range, such
    // as -1, matches no key. The limit on the key keeps the narrowing to 16 bits from turning a
    // larger code into some other character.
    if (int32_t(mods) == mnemonic_modifiers && key < 0x10000) {
        char16_t ch = char16_t(key);
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
        for (Control* c = first_control; c; c = c->next_control) {
            if (c->mnemonic_accepts(ch))
                return true;
            if (!self.alive())
                return true;
        }
    }
    if (!(mods & (KEY_MOD_CTRL | KEY_MOD_ALT))) {
        if (key == KEY_TAB) {
            focus_next(!(mods & KEY_MOD_SHIFT));
            return true;
        }
        if (key == KEY_ENTER && !(mods & KEY_MOD_SHIFT)) {
            // Without a default button Enter is left unhandled. With one it is used up even if the
            // button is hidden or disabled and nothing gets pressed.
            if (default_button_get()) {
                default_button_press();
                return true;
            }
        }
    }
    if (mods == KEY_MOD_CTRL && key == KEY_TAB) {
        auto steps = [](Control* c) {
            return c->is_visible() &&
                   (c->type_get() == CONTROL_TYPE_DRAWER || c->type_get() == CONTROL_TYPE_ITEM_BAR);
        };
        Control* found = nullptr;
        // The search goes outward from the focused control, itself included, so the innermost
        // visible drawer or item bar is stepped. Only if there is none does the first one in the
        // chain get the step.
        for (Control* o = focused_control; o && !found; o = o->subcontrol_owner_get()) {
            if (steps(o))
                found = o;
        }
        for (Control* c = first_control; c && !found; c = c->next_control) {
            if (steps(c))
                found = c;
        }
        if (found) {
            found->ctrl_tab_step();
            return true;
        }
    }
    if (mods == (KEY_MOD_CTRL | KEY_MOD_ALT) && key == 0x47) {
        diagnostics_show();
        return true;
    }
    return false;
}

// --- Focus ---

void WindowBase::focus_next(bool forward)
{
    Vector<Control*> candidates;
    for (Control* c = first_control; c; c = c->next_control) {
        if (!c->can_take_focus() || c->flag_test(CONTROL_NOT_IN_TAB_ORDER))
            continue;
        // A subcontrol is not a stop of its own unless it has its own focus chain; otherwise Tab
        // reaches the group through its owner.
        if (c->subcontrol_owner_get() && !c->flag_test(CONTROL_OWN_FOCUS_CHAIN))
            continue;
        candidates.add(c);
    }
    const int n = candidates.count;
    if (n == 0)
        return;
    const WindowRef self(this);
    popups_close();
    if (!self.alive())
        return;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (*candidates.get(i) == focused_control)
            at = i;
    }
    // Wraps at both ends. With 4 candidates, forward from 3 gives 4 % 4 = 0 and backward from 0
    // gives 3 % 4 = 3; adding n - 1 instead of subtracting 1 keeps the value from going negative.
    // When the focused control isn't a candidate, the move starts at the first or the last.
    int next;
    if (n == 1)
        next = 0;
    else if (at < 0)
        next = forward ? 0 : n - 1;
    else
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    Control* c = *candidates.get(next);
    // The candidates were gathered before the popups closed, and the closing may have destroyed
    // the chosen one.
    if (!Control::is_valid(c))
        return;
    const ControlRef t(c);
    c->focus_set(true);
    if (self.alive() && t.alive())
        c->tab_focus_arrived();
}

bool WindowBase::system_focus_changed(bool gained)
{
    if (popup_control || flag_test(WINDOW_NO_FOCUS_NOTICE))
        return false;
    const WindowRef self(this);
    if (gained) {
        if (modal_child && is_valid(modal_child))
            return false;
        // A control still marked as focused would make control_focus return at once without doing
        // anything. It is cleared first and then remembered, since focus_clear wipes the memory of
        // it, and the call below gives it the focus afresh.
        if (Control* old = focused_control) {
            focus_clear(true);
            if (!self.alive())
                return false;
            if (Control::is_valid(old) && contains(old))
                focus_memory = old;
        }
        if (focus_memory)
            focus_guarded(focus_memory, false);
    } else {
        controls_pressed_clear();
        if (!self.alive())
            return false;
        Control* old = focused_control;
        focus_clear(true);
        if (!self.alive())
            return false;
        // Stored after focus_clear, which forgets it, and only if the hooks left it in this
        // window. If no control had the focus, the earlier memory stays.
        if (old && Control::is_valid(old) && contains(old))
            focus_memory = old;
        focused_control = nullptr;
    }
    return true;
}

void WindowBase::popups_close()
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive(); c = c->next_control)
        c->popups_close();
}

void WindowBase::controls_pressed_clear()
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive(); c = c->next_control)
        c->pressed_clear();
}

void WindowBase::controls_shown_set(bool shown)
{
    for (Control* c = first_control; c;) {
        Control* next = c->next_control;
        // Showing passes over the controls marked for manual showing, while hiding takes them all.
        // The next link is read before the call because the control may leave the chain during it.
        if (!(shown && c->flag_test(CONTROL_MANUAL_SHOW)))
            c->shown_set(shown);
        c = next;
    }
}

// --- Commands and the default button ---

bool WindowBase::controls_command(int32_t id)
{
    // True says that the command belongs to the window, not that something happened: 11196 is no
    // case here, 11195 is handled even without a default button, and 11229 is accepted with no
    // action.
    switch (id) {
    case 11128: focus_next(true); return true;
    case 11129: focus_next(false); return true;
    case 11195: default_button_press(); return true;
    case 11229: return true;
    case 11533: focus_restore(focus_memory); return true;
    case 11550:
        // The hover handling again where the pointer is now, after the
        // contents changed under it.
        mouse_move_refresh_now();
        if (is_valid(this))
            balloon_help_hide();
        return true;
    default: return false;
    }
}

Control* WindowBase::default_button_get()
{
    for (Control* c = first_control; c; c = c->next_control) {
        if (c->type_get() == CONTROL_TYPE_BUTTON && c->default_button_is())
            return c;
    }
    return nullptr;
}

Control* WindowBase::default_button_press()
{
    Control* b = default_button_get();
    // A hidden or disabled default button still takes Enter, but nothing
    // is clicked.
    if (b && b->is_visible_enabled())
        b->default_press();
    return b;
}

// --- Enabling rules ---

namespace {

bool enabled_and_checked(const Control* c)
{
    return c && !c->flag_test(CONTROL_DISABLED) && c->checked_get();
}

} // namespace

// One pass in attachment order, where a control follows the nearest earlier source of the kind its
// code names. Each control is updated before it becomes a source, so chains settle at once: an
// unchecked box A disables box B with code 2, and a control with code 2 after B is disabled too,
// even if B is checked.
void WindowBase::enable_states_update()
{
    Control* latest_checkbox = nullptr;
    Control* latest_radio = nullptr;
    Control* latest_edit = nullptr;
    Control* latest_dropdown = nullptr;
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive(); c = c->next_control) {
        const uint32_t code = c->dependency_code_get();
        int verdict = -1; // -1 keeps the state
        switch (code) {
        case 2:
            if (latest_checkbox)
                verdict = enabled_and_checked(latest_checkbox);
            break;
        case 3:
            if (latest_radio)
                verdict = enabled_and_checked(latest_radio);
            break;
        case 4:
            if (latest_edit)
                verdict = !latest_edit->flag_test(CONTROL_DISABLED) && !latest_edit->text_is_blank();
            break;
        case 6:
            // The control is enabled only while the dropdown's value equals its own dependency
            // value: with the dropdown at 3, a control asking for 3 is enabled and one asking for
            // 4 is disabled.
            if (latest_dropdown)
                verdict = !latest_dropdown->flag_test(CONTROL_DISABLED) &&
                          latest_dropdown->list_value_get() == c->dependency_value_get();
            break;
        case 33: {
            Control* o = c->subcontrol_owner_get();
            if (o)
                verdict = !o->flag_test(CONTROL_DISABLED) &&
                          (o->type_get() == CONTROL_TYPE_CHECKBOX || o->type_get() == CONTROL_TYPE_RADIO) &&
                          o->checked_get();
            break;
        }
        case 35: {
            // Unlike the rules above, a named source may stand later in the chain; its state is
            // then read before this pass has updated it.
            Control* r = control_find_by_name(c->dependency_text_get().data ? c->dependency_text_get().data : "");
            if (!r)
                break;
            bool on = false;
            if (!r->flag_test(CONTROL_DISABLED)) {
                switch (r->type_get()) {
                case CONTROL_TYPE_CHECKBOX:
                case CONTROL_TYPE_RADIO: on = r->checked_get(); break;
                case CONTROL_TYPE_EDITBOX: on = !r->text_is_blank(); break;
                case CONTROL_TYPE_COMBOBOX: on = r->list_value_get() == c->dependency_value_get(); break;
                default: break;
                }
            }
            verdict = on;
            break;
        }
        default: break;
        }
        // With no source found, or an unknown code, the state stays as it was and the inversion
        // doesn't apply. A disabled source gives 0, so an inverted control is enabled by it.
        if (verdict >= 0) {
            bool on = verdict != 0;
            if (c->flag_test(CONTROL_DEPEND_INVERTED))
                on = !on;
            const ControlRef t(c);
            c->enabled_set(on);
            if (!self.alive() || !t.alive())
                return;
        }
        // Comes after the control's own verdict, so no control is its own source under the
        // nearest-source rules. A marked checkbox between another checkbox and its dependent is
        // skipped, and the dependent still follows the first.
        if (c->flag_test(CONTROL_NOT_DEPENDENCY_SOURCE))
            continue;
        switch (c->type_get()) {
        case CONTROL_TYPE_CHECKBOX: latest_checkbox = c; break;
        case CONTROL_TYPE_RADIO: latest_radio = c; break;
        case CONTROL_TYPE_EDITBOX: latest_edit = c; break;
        case CONTROL_TYPE_COMBOBOX:
            // A combobox serves both rules: code 4 looks at whether its text is blank, code 6 at
            // its chosen value.
            latest_edit = c;
            latest_dropdown = c;
            break;
        default: break;
        }
    }
}

// --- Busy operations ---

bool WindowBase::busy_begin(int32_t command, uint32_t flags)
{
    if (busy_command != BUSY_NONE)
        return false;
    busy_command = command;
    busy_flags = flags;
    if (flags & BUSY_STAY_AWAKE)
        pf_execution_state_set(PF_ES_CONTINUOUS | PF_ES_SYSTEM_REQUIRED);
    return true;
}

void WindowBase::busy_end(int32_t command)
{
    if (busy_command == BUSY_NONE || command != busy_command)
        return;
    if (busy_flags & BUSY_STAY_AWAKE)
        pf_execution_state_set(PF_ES_CONTINUOUS);
    if (!(busy_flags & BUSY_KEEP_INPUT)) {
        // What was typed or clicked meanwhile was meant for the window as
        // it was before the operation.
        PfMsg m;
        // The count bounds the loop if input keeps arriving. The zero window means that queued
        // input for any window of this thread is dropped.
        for (int n = 0; n < 100000 && pf_peek_message(&m, 0, PF_WM_KEYFIRST, PF_WM_KEYLAST, PF_PM_REMOVE); ++n) {
        }
        for (int n = 0; n < 100000 && pf_peek_message(&m, 0, PF_WM_MOUSEFIRST, PF_WM_MOUSELAST, PF_PM_REMOVE); ++n) {
        }
    }
    // Cleared only after the queue is emptied: peeking can deliver messages sent from other
    // threads, and a busy_begin made from one of those is still refused.
    busy_command = BUSY_NONE;
    busy_flags = 0;
}

// --- Life ---

void WindowBase::controls_native_destroyed()
{
    const WindowRef self(this);
    focus_clear(true);
    if (!self.alive())
        return;
    focused_control = nullptr;
    capture_control = nullptr;
    focus_memory = nullptr;
    popup_control = nullptr;
    initial_focus_control = nullptr;
    // The flag decides whether the controls leave the window or stay attached and hidden. The
    // focus was cleared before the pointers above, while its hooks could still be told which
    // control lost it.
    if (detach_on_destroy)
        controls_remove_all();
    else
        controls_shown_set(false);
}

// The list of ticking controls survives minimizing; only the timer stops. The callback was added
// when the first control registered, so setting the timer is enough here.
void WindowBase::controls_minimized_changed(bool minimized)
{
    if (minimized)
        timer_kill(TIMER_CONTROL_TICK);
    else if (tick_controls.count > 0)
        timer_set(k_control_tick_ms, TIMER_CONTROL_TICK);
}

// --- Walks ---

void WindowBase::controls_layout_invalidate()
{
    for (Control* c = first_control; c; c = c->next_control)
        c->layout_invalidate();
}

void WindowBase::combobox_texts_remember()
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive(); c = c->next_control) {
        if (c->text_remembers())
            c->text_remember();
    }
}

Control* WindowBase::control_first_of_type(uint32_t type) const
{
    Control* c = first_control;
    while (c && c->type_get() != type)
        c = c->next_control;
    return c;
}

// Looks strictly after the given control, so feeding each result back in visits every match once.
// Null gives null and doesn't start the walk over.
Control* WindowBase::control_next_of_type(const Control* c, uint32_t type) const
{
    Control* n = c ? c->next_control : nullptr;
    while (n && n->type_get() != type)
        n = n->next_control;
    return n;
}

Control* WindowBase::control_first_visible() const
{
    Control* c = first_control;
    while (c && !c->is_visible())
        c = c->next_control;
    return c;
}

Control* WindowBase::control_next_visible(const Control* c) const
{
    Control* n = c ? c->next_control : nullptr;
    while (n && !n->is_visible())
        n = n->next_control;
    return n;
}

Control* WindowBase::control_first_usable() const
{
    Control* c = first_control;
    while (c && !c->is_visible_enabled())
        c = c->next_control;
    return c;
}

Control* WindowBase::control_next_usable(const Control* c) const
{
    Control* n = c ? c->next_control : nullptr;
    while (n && !n->is_visible_enabled())
        n = n->next_control;
    return n;
}

// --- The window's further passes over its controls ---

namespace {

// Runs op on every control in attachment order; a control that goes during
// its call ends the walk (the chain may have changed under it).
template <typename Op>
void controls_walk(WindowBase* w, Op op)
{
    const WindowRef self(w);
    for (Control* c = w->control_first(); c && self.alive();) {
        // Read before the call, so an op that detaches its own control, which clears that
        // control's links, doesn't cut the walk short.
        Control* next = c->next_get();
        const ControlRef alive(c);
        op(c);
        if (!alive.alive())
            return;
        c = next;
    }
}

} // namespace

void WindowBase::layout_reset()
{
    const WindowRef self(this);
    position_default_apply();
    if (!self.alive())
        return;
    controls_walk(this, [](Control* c) {
        if (c->type_get() == CONTROL_TYPE_SPLITTER)
            c->splitter_position_reset();
        else if (c->type_get() == CONTROL_TYPE_TABLE)
            c->columns_refresh();
    });
}

void WindowBase::skin_reapply()
{
    const WindowRef self(this);
    controls_layout_invalidate();
    controls_pressed_clear();
    if (self.alive())
        redraw_all();
}

void WindowBase::menu_bar_reset()
{
    const WindowRef self(this);
    controls_pressed_clear();
    if (!self.alive())
        return;
    // A negative value means that no item is hot, and the frame is then not redrawn.
    if (menu_bar_hot >= 0) {
        menu_bar_hot_clear();
        frame_redraw_post_if_custom();
    }
}

void WindowBase::controls_skin_changed(int32_t argument)
{
    controls_walk(this, [argument](Control* c) {
        if (c->is_visible())
            c->skin_changed(argument);
    });
}

bool WindowBase::control_notify(uintptr_t id, uint32_t code, void* header, intptr_t* result)
{
    // Controls without an identifier take no notification: one arriving
    // with 0 is nobody's.
    if (id == 0)
        return false;
    for (Control* c = first_control; c; c = c->next_control) {
        // The first control with the identifier gives the final answer, even if it is false; a
        // later one with the same identifier isn't asked.
        if (c->flag_test(CONTROL_ON_WINDOW) && c->notification_id_get() == id)
            return c->notification(code, header, result);
    }
    return false;
}

void WindowBase::controls_shown_notify(bool shown, int32_t reason)
{
    controls_walk(this, [&](Control* c) {
        if (c->is_visible())
            c->window_shown(shown, reason);
    });
}

bool WindowBase::control_drag_begin(int32_t x, int32_t y, intptr_t argument, Control* c)
{
    if (!Control::is_valid(c) || !c->is_visible_enabled())
        return false;
    return c->drag_begin(x, y, argument);
}

void WindowBase::focused_combobox_refresh()
{
    Control* c = focused_control;
    if (!Control::is_valid(c) || !c->is_editable_combobox())
        return;
    // Taking the highlight away may destroy the control, so it is asked for again before the text
    // is highlighted and selected anew.
    const ControlRef alive(c);
    c->highlight_set(false, 0);
    if (alive.alive())
        c->highlight_and_select(true);
}

void WindowBase::layout_flags_changed(uint32_t layout_flags)
{
    if (layout_flags & 8)
        focus_clear(true);
}

void WindowBase::tables_cell_edit_end()
{
    controls_walk(this, [](Control* c) {
        if (c->type_get() == CONTROL_TYPE_TABLE)
            c->cell_edit_end();
    });
}

void WindowBase::context_menu_at(Point screen, bool keyboard)
{
    const WindowRef self(this);
    if (status_bar && Control::is_valid(status_bar))
        status_bar->hint_clear();
    if (self.alive())
        context_menu_open(screen, keyboard);
}

// Copies only the detach setting. The controls, focus, capture and ticks stay with each window; a
// control has one pair of links and so can't be in two chains.
void WindowBase::assign(const WindowBase& other)
{
    if (&other != this)
        detach_on_destroy = other.detach_on_destroy;
}

} // namespace kx
