// The window's side of its controls: the chain in attachment order, the
// focus, the capture stack and the controls' periodic ticks.
//
// Every hook called here (the focus hooks, a control's focus change) may
// destroy the control or the window; what follows such a call asks the
// live-object registry first and ends quietly for an object that has gone.

#include "controls/base/kx_control.h"
#include "platform/win/pf_win_mouse.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

namespace kx {

namespace {

constexpr uint32_t k_control_tick_ms = 75;

void control_tick_callback(WindowBase* w) { w->ticks_run(); }

} // namespace

Control* WindowBase::control_next(const Control* c) const { return c ? c->next_control : nullptr; }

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

bool WindowBase::contains(const Control* c) const
{
    for (const Control* p = first_control; p; p = p->next_control) {
        if (p == c)
            return true;
    }
    return false;
}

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
    while (capture_control == c && capture_stack.count > 0)
        capture_pop();
    if (capture_control == c)
        capture_control = nullptr;
    for (int i = capture_stack.count - 1; i >= 0; --i) {
        if (*capture_stack.get(i) == c) {
            capture_stack.remove(i);
            held = true;
        }
    }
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
        if (Control::is_valid(c) && c->parent == this)
            c->window_detach();
        if (first_control == c)
            control_remove(c); // a control whose parent pointer was not this window
    }
}

bool WindowBase::control_focus(Control* c, bool notify)
{
    if (!c)
        return false;
    if (focused_control == c && c->flag_test(CONTROL_FOCUSED))
        return true;
    if (c->parent != this || !contains(c) || !c->is_visible_enabled() || c->flag_test(CONTROL_UNFOCUSABLE))
        return false;
    if (modal_child && is_valid(modal_child)) {
        focus_memory = c;
        return false;
    }
    const WindowRef self(this);
    const ControlRef target(c);
    // A subcontrol outside a focus chain of its own takes the focus state
    // inside its owner group, whose root holds the window's focus.
    Control* root = c->focus_owner_get();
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
    focused_control = c;
    focus_memory = c;
    c->focus_state_set(true, false);
    if (notify && self.alive() && target.alive())
        focus_changed(c, true);
    return true;
}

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
    focused_control = nullptr;
    if (!was.alive())
        return;
    old->focus_state_set(false, false);
    if (notify && self.alive() && was.alive())
        focus_changed(old, false);
}

void WindowBase::control_unfocus(Control* c)
{
    if (!c)
        return;
    if (focused_control == c)
        focus_clear(true);
    else
        c->focus_state_set(false, false);
}

void WindowBase::focus_changing(Control*, bool) {}

void WindowBase::focus_changed(Control*, bool) {}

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
        for (int k = 0; k < tick_controls.count && !still; ++k)
            still = *tick_controls.get(k) == c;
        if (still)
            c->timer_tick();
    }
}

void WindowBase::capture_push(Control* c)
{
    capture_stack.add(capture_control);
    capture_control = c;
    if (hwnd)
        pf_set_capture(hwnd);
}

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

} // namespace kx
