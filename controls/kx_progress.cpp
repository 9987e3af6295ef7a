// ProgressBarControl: painting, marks and the strip repaint.

#include "controls/kx_progress.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// left - 1 + trunc(width x f), never left of the left edge.
int bar_x(const Rect& r, double f)
{
    // For edges 10 to 109, f = 0.5 gives 9 + 50 = 59 and f = 1 gives 109; f = 0 would give 9 and
    // is raised to 10.
    return std::max(r.left - 1 + int((r.right - r.left + 1) * f), r.left);
}

// Counts up from the bottom: with edges 0 to 99, f = 0.25 gives 99 - 25 = 74. There is no clamp,
// so f = 1 gives top - 1.
int bar_y(const Rect& r, double f) { return r.bottom - int((r.bottom - r.top + 1) * f); }

} // namespace

ProgressBarControl::ProgressBarControl()
{
    type = CONTROL_TYPE_STATIC;
    flags_set(CONTROL_UNFOCUSABLE);
}

void ProgressBarControl::fraction_set(double f)
{
    if (!(f >= 0.0)) // NaN too
        f = 0.0;
    fraction = std::min(f, 1.0);
}

Rect ProgressBarControl::inside() const
{
    // A border thicker than half the control yields an inverted rectangle, which strip_get checks
    // for.
    Rect r = outer_rect();
    const int b = border_width_get();
    return Rect(r.left + b, r.top + b, r.right - b, r.bottom - b);
}

bool ProgressBarControl::strip_get(double f0, double f1, Rect& out) const
{
    const Rect r = inside();
    if (r.right < r.left || r.bottom < r.top)
        return false;
    out = r;
    if (progress_vertical) {
        // A larger fraction has a smaller y, so a shrinking bar needs the swap; in the horizontal
        // case it is the growing one.
        int y0 = bar_y(r, f1), y1 = bar_y(r, f0);
        if (y0 > y1)
            std::swap(y0, y1);
        out.top = y0;
        out.bottom = y1;
    } else {
        int x0 = bar_x(r, f1), x1 = bar_x(r, f0);
        if (x0 > x1)
            std::swap(x0, x1);
        out.left = x0;
        out.right = x1;
    }
    return true;
}

void ProgressBarControl::fraction_update(double f)
{
    if (f == fraction)
        return;
    WindowBase* w = parent_get();
    double clamped = f;
    if (!(clamped >= 0.0))
        clamped = 0.0;
    clamped = std::min(clamped, 1.0);
    Rect strip;
    // The strip needs the old fraction, so it is computed before fraction_set overwrites it. A
    // hidden or minimized bar just stores the new value.
    if (is_visible() && w && !w->is_minimized() && strip_get(fraction, clamped, strip))
        rect_invalidate(strip.left, strip.top, strip.right, strip.bottom);
    fraction_set(f);
}

void ProgressBarControl::paint(DeviceContext& dc)
{
    // The flags are summed as separate bits: 1 as the base, 4 for vertical and 2 for the black
    // edge.
    uint32_t flags = progress_vertical ? 5 : 1;
    if (setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE))
        flags += 2;
    if (flag_test(CONTROL_DISABLED))
        flags += PROGRESS_DIMMED;
    const Surface* trough = skin_element_get(SKIN_METER_BG);
    const Surface* bar = skin_element_get(SKIN_METER_FG);
    const int b = border_width_get();
    if (trough && bar)
        dc.progress_bar_draw(b, *trough, *bar, flags, outer_rect(), fraction);
    if (marks.count == 0)
        return;
    Pen dotted;
    dotted.create_logpen(2, 0x000000, 0);
    dc.pen_push(dotted.handle);
    const Rect r = inside();
    for (int i = 0; i < marks.count; ++i) {
        // Marks use the same mapping as the strip, so a mark at 0.5 falls on the strip's edge for
        // that fraction.
        const double m = *marks.at(i);
        if (progress_vertical) {
            const int y = bar_y(r, m);
            dc.line_draw_xy(r.left, y, r.right, y);
        } else {
            const int x = bar_x(r, m);
            dc.line_draw_xy(x, r.top, x, r.bottom);
        }
    }
    // The pen must leave the device context before the local Pen object is destroyed.
    dc.pen_pop();
}

} // namespace kx
