// The radio button: its group within the window and the arrow keys.

#include "controls/kx_radio_button.h"

#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

namespace kx {

// Keeps the checked state exclusive within a group and turns arrow keys into moves inside it. The
// keys go to the window's radio_select_next, while checked_set unchecks the group's other buttons,
// stores its own flag and then tells the subcontrol owners, the window and the activation handler,
// in that order. These calls may destroy the control or the window, so liveness is tested after
// them and the method leaves at once when either is gone.
RadioControl::RadioControl()
{
    check_flags |= CHECK_RADIO_LOOK | CHECK_LOCKED;
    type = CONTROL_TYPE_RADIO;
    skin_pair_set(0, SKIN_RADIO_BACKGROUND, SKIN_RADIO_TEXT);
}

int RadioControl::style_get()
{
    // Several dependents override even an explicitly set style.
    if (dependents.count > 1)
        return CHECKBOX_STYLE_FLAT;
    if (style == CHECKBOX_STYLE_SETTING)
        return setting_get_int(SETTING_ID_BORDERLESS_RADIOS);
    return style;
}

bool RadioControl::key_down(uint32_t key, uint32_t modifiers)
{
    if (!(modifiers & 7)) {
        WindowBase* w = parent_get();
        if (key == KEY_CODE_UP || key == KEY_CODE_LEFT) {
            if (w)
                w->radio_select_next(this, false);
            return true;
        }
        if (key == KEY_CODE_DOWN || key == KEY_CODE_RIGHT) {
            if (w)
                w->radio_select_next(this, true);
            return true;
        }
    }
    return CheckboxControl::key_down(key, modifiers);
}

bool RadioControl::checked_set(bool checked, uint32_t flags)
{
    // The unchanged case also ends the recursion below, since buttons already unchecked return
    // here.
    if (checked == is_checked() || ((flags & CHECKED_SET_IF_ENABLED) && flag_test(CONTROL_DISABLED)))
        return is_checked();
    const ControlRef self(this);
    WindowBase* w = parent_get();
    if (checked && w) {
        // Only checking clears the others of the group.
        Vector<Control*> others;
        // Collected first, because the recursive calls run handlers that may change the window's
        // control list during the walk.
        for (Control* c = w->control_first(); c; c = w->control_next(c)) {
            if (c != this && c->type_get() == CONTROL_TYPE_RADIO && c->radio_group_get() == group)
                others.add(c);
        }
        for (int i = 0; i < others.count; ++i) {
            Control* c = *others.get(i);
            // A handler run for an earlier button may have deleted this one.
            if (Control::is_valid(c))
                static_cast<RadioControl*>(c)->checked_set(false, flags);
            if (!self.alive())
                return checked;
        }
    }
    if (checked)
        check_flags |= CHECK_CHECKED;
    else
        check_flags &= ~CHECK_CHECKED;
    if (w && WindowBase::is_valid(w)) {
        const WindowRef window(w);
        if (!(flags & CHECKED_SET_QUIET)) {
            for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
                const ControlRef up(o);
                o->subcontrol_radio_changed(this);
                if (!self.alive() || !up.alive())
                    return checked;
            }
            if (!window.alive())
                return checked;
            w->radio_changed(this, checked);
            if (!self.alive() || !window.alive())
                return checked;
        }
        if (flag_test(CONTROL_TRANSPARENT) || flag_test(CONTROL_COLLAPSED))
            display_text_rebuild();
        if (!(flags & CHECKED_SET_NO_REPAINT))
            invalidate();
        if (flags & CHECKED_SET_USER) {
            // Runs after the state and notifications are complete, because the action may delete
            // the control.
            activation_run(checked);
            if (!self.alive())
                return checked;
        }
    }
    if (check_flags & CHECK_NO_BOX)
        highlight_set(checked, 0);
    return checked;
}

} // namespace kx
