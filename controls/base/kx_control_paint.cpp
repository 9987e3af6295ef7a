// How a control paints in its window's paint pass: the skin pair in force,
// the focus shade, the hot state, highlighting and transparency.

#include "controls/base/kx_control.h"
#include "draw/kx_device_context.h"
#include "platform/win/pf_win_cursor.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

constexpr int k_setting_separate_hot = 24;
constexpr int k_setting_separate_focus = 58;
constexpr uint32_t k_cursor_not_allowed = 32648;

enum Pair { PAIR_NORMAL = 0, PAIR_DISABLED = 1, PAIR_FOCUSED = 2, PAIR_HOT = 3, PAIR_HIGHLIGHTED = 4 };

} // namespace

static int pair_current(Control& c)
{
    if (c.flag_test(CONTROL_HIGHLIGHTED))
        return PAIR_HIGHLIGHTED;
    if (c.flag_test(CONTROL_DISABLED))
        return PAIR_DISABLED;
    if (c.focus_shown())
        return PAIR_FOCUSED;
    if (c.hot_get())
        return PAIR_HOT;
    return PAIR_NORMAL;
}

uint32_t Control::skin_background_index() { return skin[pair_current(*this) * 2]; }

uint32_t Control::skin_text_index() { return skin[pair_current(*this) * 2 + 1]; }

bool Control::focus_shown()
{
    return focus_in_chain() && !flag_test(CONTROL_NO_FOCUS_COLORS) && setting_get_bool(k_setting_separate_focus);
}

double Control::focus_shade_get()
{
    if (flag_test(CONTROL_DISABLED) || !focus_in_chain() || flag_test(CONTROL_HIGHLIGHTED) ||
        flag_test(CONTROL_NO_FOCUS_SHADE) || setting_get_bool(k_setting_separate_focus))
        return 1.0;
    return focus_brightness();
}

// Whether the control or a subcontrol is being pressed.
static bool pressing_in(Control& c)
{
    if (c.flag_test(CONTROL_PRESSING))
        return true;
    int pos = 0;
    for (Control* s = c.subcontrol_first(pos); s; s = c.subcontrol_next(pos)) {
        if (pressing_in(*s))
            return true;
    }
    return false;
}

bool Control::hot_compute(Point p)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    if (hot_tracking == 0 || (hot_tracking == 1 && !setting_get_bool(k_setting_separate_hot)))
        return false;
    if (focus_shown())
        return false;
    if (pressing_in(*this))
        return true;
    bool chain_pressing = false;
    for (Control* o = this; o && !chain_pressing; o = o->subcontrol_owner_get())
        chain_pressing = o->flag_test(CONTROL_PRESSING);
    if (!chain_pressing && parent && parent->capture_control_get() && parent->capture_control_get() != this)
        return false;
    return click_point_hits(p);
}

void Control::highlight_set(bool on, uint32_t flags)
{
    if (flags & 1) {
        int pos = 0;
        for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
            s->highlight_set(on, flags);
    }
    if (flag_test(CONTROL_HIGHLIGHTED) == on)
        return;
    flag_put(CONTROL_HIGHLIGHTED, on);
    if (!(flags & 2))
        invalidate();
}

void Control::transparent_set(bool on)
{
    if (flag_test(CONTROL_TRANSPARENT) == on)
        return;
    flag_put(CONTROL_TRANSPARENT, on);
    if (parent && flag_test(CONTROL_ON_WINDOW)) {
        layout();
        invalidate();
    }
}

bool Control::cursor_apply(Point)
{
    if (flag_test(CONTROL_DISABLED)) {
        pf_set_cursor(pf_load_cursor(k_cursor_not_allowed));
        return true;
    }
    if (!cursor)
        return false;
    pf_set_cursor(pf_load_cursor(cursor));
    return true;
}

bool Control::cursor_apply_at(Point p)
{
    if (hit_test(p.x, p.y) && cursor_apply(p))
        return true;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (s->hit_test(p.x, p.y) && s->cursor_apply(p))
            return true;
    }
    return false;
}

void Control::paint_dispatch(DeviceContext& dc)
{
    if (!is_visible() || unclipped_host)
        return;
    Rect r;
    paint_rect_get(r);
    if (r.is_empty())
        return;
    // Without a surface to draw on there is no clip area to test against;
    // the control still runs its painting (measuring surfaces).
    if (dc.hdc_get() && dc.rect_invisible(r))
        return;
    const ControlRef self(this);
    dc.clip_push_rect(r);
    paint(dc);
    dc.clip_pop();
    if (self.alive())
        painted = 1;
}

} // namespace kx
