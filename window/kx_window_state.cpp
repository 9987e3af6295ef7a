// A window's saved state: its options, its position, its controls' values
// and their further state (column widths, sort orders, font-size steps),
// all through one Serializer whose direction decides whether the same
// calls save or load.

#include "window/kx_window_base.h"

#include "controls/base/kx_control.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"

namespace kx {

namespace {

// What loading reads when a store has no "States" group: every name is
// "there" and leaves the value as the control started it (its default), and
// no group exists, so every control goes back to its default state.
class DefaultsSerializer final : public Serializer {
public:
    DefaultsSerializer() { saving = 0; }
    bool value(const char*, Var&) override { return true; }
    bool begin_group(const char*) override { return false; }
};

} // namespace

void WindowBase::state_exchange(Serializer& s, uint32_t exchange_flags)
{
    const bool flat = (exchange_flags & STATE_FLAT) != 0;
    const WindowRef self(this);
    // 1. The window's own options and position.
    if ((exchange_flags & (STATE_NO_OPTIONS | STATE_NO_POSITION)) != (STATE_NO_OPTIONS | STATE_NO_POSITION)) {
        if (flat || s.begin_group("Window")) {
            if (!(exchange_flags & STATE_NO_OPTIONS))
                options_exchange(s);
            if (!(exchange_flags & STATE_NO_POSITION) && self.alive())
                position_exchange(&s, "WindowPosition");
            if (!flat)
                (void)s.end_group(); // the store reports its own write errors
        }
    }
    if (!self.alive())
        return;
    // 2. The controls' values.
    if (!(exchange_flags & STATE_NO_VALUES)) {
        if (flat || s.begin_group("Controls")) {
            controls_exchange(s);
            if (!flat)
                (void)s.end_group();
        }
    }
    if (!self.alive() || !(exchange_flags & STATE_CONTROL_STATES))
        return;
    // 3. The controls' further state.
    if (flat) {
        states_exchange(s, STATE_GROUP_ALL);
        return;
    }
    if (s.begin_group("States")) {
        states_exchange(s, STATE_GROUP_ALL);
        (void)s.end_group();
        return;
    }
    if (!s.saving) {
        DefaultsSerializer defaults;
        states_exchange(defaults, STATE_GROUP_ALL);
    }
}

void WindowBase::controls_exchange(Serializer& s)
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        if (!c->flag_test(CONTROL_VALUE_NOT_SAVED))
            c->value_exchange(s);
        c = next;
    }
    if (s.saving || !self.alive())
        return;
    // A loaded font-size step changes the fonts; every control builds its
    // own again and the window lays them out anew.
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        control_attached(c);
        c = next;
    }
    if (!self.alive())
        return;
    controls_layout_invalidate();
    relayout_post();
}

void WindowBase::states_exchange(Serializer& s, int32_t group)
{
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        c->window_state_preparing();
        c = next;
    }
    for (Control* c = first_control; c && self.alive();) {
        Control* next = c->next_control;
        if (!c->flag_test(CONTROL_NOT_IN_WINDOW_STATE) && c->in_settings_group(group))
            c->state_exchange(s);
        c = next;
    }
}

} // namespace kx
