// The splitter: dragging with the capture, its bounds and dead zone, the
// double click and its saved position.

#include "controls/kx_splitter.h"

#include "core/values/kx_serializer.h"
#include "draw/kx_skin.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "system/input/kx_input.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Mouse-move flag: the primary button is held.
constexpr uint32_t k_move_left = 8;

} // namespace

SplitterControl::SplitterControl()
{
    type = CONTROL_TYPE_SPLITTER;
    // Also sets the fill flag, zero padding and resize cursor, so it must run even though the
    // orientation is a plain field.
    vertical_set(true);
    default_value_set(Var(0.5));
    style = DIVIDER_SHADED;
    const uint32_t* skin = skin_indexes();
    skin_pair_set(0, SKIN_SPLITTER, skin[1]);
    flags_set(CONTROL_DOUBLE_CLICKS);
}

SplitterControl::~SplitterControl() = default;

uint32_t SplitterControl::resize_cursor() const { return vertical ? PF_IDC_SIZEWE : PF_IDC_SIZENS; }

void SplitterControl::vertical_set(bool v)
{
    DividerControl::vertical_set(v);
    // The pointer over it shows which way it moves.
    cursor_set(resize_cursor());
}

void SplitterControl::position_set(double fraction)
{
    // std::clamp needs low <= high, so the upper bound is raised if necessary: bounds of 0.6 and
    // 0.4 give 0.6.
    const double p = std::clamp(fraction, position_min, std::max(position_min, position_max));
    if (p == position)
        return;
    position = p;
    if (WindowBase* w = parent_get(); w && is_visible())
        w->relayout_post();
}

bool SplitterControl::is_default() { return position == default_value_get().as_double(); }

void SplitterControl::default_restore() { position_set(default_value_get().as_double()); }

void SplitterControl::diagnostic_text_append(String& out)
{
    out.append_format("Value: %.2f\r\n", position);
    DividerControl::diagnostic_text_append(out);
}

bool SplitterControl::value_exchange(Serializer& s)
{
    const String& key = settings_key_get();
    if (key.length == 0)
        return false;
    if (s.saving) {
        double p = position;
        return s.exchange_double(key.data, p);
    }
    const double fallback = default_value_get().as_double();
    // Starting from the fallback means a read that leaves p untouched yields the default.
    double p = fallback;
    s.exchange_double(key.data, p);
    // A stored value outside the bounds (or not a number) is not ours.
    if (!(p >= position_min && p <= position_max))
        p = fallback;
    position_set(p);
    return DividerControl::value_exchange(s);
}

bool SplitterControl::mouse_down(int x, int y, uint32_t flags)
{
    if (flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT))
        return false;
    // Drags are measured from this point and position, not from the last move, so rounding never
    // adds up.
    drag_origin = Point(x, y);
    drag_start = position;
    dragging = true;
    press_begin();
    // Keeps timer_tick running during the drag; drag_end takes the request back.
    window_requests_add(CONTROL_REQUEST_REPEAT);
    return true;
}

void SplitterControl::drag_to(int x, int y)
{
    pf_set_cursor(pf_load_cursor(resize_cursor()));
    // A zero span would divide by zero below; the cursor is still set.
    if (drag_span == 0)
        return;
    const int moved = vertical ? x - drag_origin.x : y - drag_origin.y;
    // With a span of 400 and a start of 0.5, moving 40 pixels gives 40 / 400 + 0.5 = 0.6.
    const double p = std::clamp(double(moved) / drag_span + drag_start, position_min, position_max);
    // Compared with the current position: at a span of 400 one pixel is 0.0025 and is ignored, but
    // a slow drag still gets through once the total from the origin is large enough.
    if (std::fabs(p - position) >= SPLITTER_DEAD_ZONE)
        position_set(p);
}

bool SplitterControl::mouse_move(int x, int y, uint32_t flags)
{
    if (!dragging)
        return false;
    // The button went up without mouse_up being called, so the drag ends where it last stood.
    if (!(flags & k_move_left)) {
        drag_end();
        return false;
    }
    drag_to(x, y);
    return true;
}

bool SplitterControl::mouse_up(int x, int y, uint32_t)
{
    if (!dragging)
        return false;
    drag_to(x, y);
    drag_end();
    return true;
}

void SplitterControl::timer_tick()
{
    if (!dragging) {
        window_requests_remove(CONTROL_REQUEST_REPEAT);
        return;
    }
    // Catches a release that no mouse message reported, even when the pointer is still.
    if (!mouse_primary_down())
        drag_end();
}

void SplitterControl::drag_end()
{
    dragging = false;
    window_requests_remove(CONTROL_REQUEST_REPEAT);
    press_end();
}

bool SplitterControl::double_click(int x, int y, uint32_t flags)
{
    const uint32_t modifiers = flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT);
    // A handler may destroy this control, so alive() is tested before any member is touched again.
    const ControlRef self(this);
    if (WindowBase* w = parent_get(); w && w->splitter_double_click(this, x, y, modifiers))
        return true;
    if (!self.alive())
        return true;
    // Owners are asked from the innermost outwards until one takes the click; the command below is
    // the last resort.
    for (Control* o = subcontrol_owner_get(); o; o = o->subcontrol_owner_get()) {
        if (o->splitter_double_click(this, x, y, modifiers))
            return true;
        if (!self.alive())
            return true;
    }
    command_send(splitter_command, 1);
    return true;
}

} // namespace kx
