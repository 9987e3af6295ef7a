// A control's geometry: placement, layout, measurement, coordinates and
// hit tests; the paint rectangle its owners restrict, and its repaint
// requests.
//
// Rectangles are the window's logical coordinates with inclusive edges;
// the window's surface scales them to device pixels.

#include "controls/base/kx_control.h"

#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

namespace {

// Margin above and below a line of text inside a control, in points.
constexpr double k_text_margin_points = 0.09;
// Room between controls: two scrollbars' widths and a little, at least 5
// pixels.
constexpr double k_spacing_extra = 0.3;
constexpr int k_spacing_min = 5;

// The font size a control sized by its height takes: its inner height,
// in the window's logical units, as points; cut down in proportion where
// that font's line would not fit the height (a point is larger than a
// pixel, so a drop-down in a toolbar row would show the top of its text
// only).
double font_size_from_height(WindowBase* window, const FontDescriptor& font, int inner_height)
{
    // The scaled inner height is tried as a size in points first. With 20 pixels of room and a
    // 20-point line that measures 30, the result is 20 * 20 / 30, about 13.3 points.
    double points = double(window->y_scale(inner_height));
    FontDescriptor probe = font;
    probe.size = std::clamp(points, FONT_SIZE_MIN, FONT_SIZE_MAX);
    const int line = measure_dc_get(window).font_height(probe);
    const int room = window->y_scale(inner_height);
    // The ratio starts from the clamped probe size, since that is the size that was measured. The
    // test for a positive line keeps a failed measurement out of the division. The result itself
    // is not clamped here; font_size_set does that.
    if (line > room && line > 0)
        points = probe.size * double(room) / double(line);
    return points;
}

// The clip rectangle that stands for "remove this owner's entry".
bool is_clip_removal(const Rect& r)
{
    // The full int range on all four edges is reserved as the signal. A clip that equals it drops
    // the owner's entry in owner_clip_set instead of being stored.
    return r.left == INT32_MIN && r.top == INT32_MIN && r.right == 0x7FFFFFFF && r.bottom == 0x7FFFFFFF;
}

} // namespace

// --- Placement ---

void Control::rect_set(const Rect& r)
{
    // An unchanged rectangle still goes through while a layout is pending, because the font or
    // border may have changed although the edges did not.
    if (!flag_test(CONTROL_LAYOUT_PENDING) && r == outer)
        return;
    // This must come before the assignment, so that the area being left is the one reported for
    // repainting. A subcontrol skips it.
    if (!subcontrol_owner_get())
        invalidate();
    outer = r;
    geometry_changed();
}

// Takes device pixels and lets the window turn them into its logical units before the ordinary
// placement. Without a window there is no scale, so the call does nothing.
void Control::rect_set_device(int left, int top, int right, int bottom)
{
    if (!parent)
        return;
    Rect r(left, top, right, bottom);
    parent->rect_scale_edges(r);
    rect_set(r);
}

// The bottom edge follows from the minimum height and is inclusive, hence the minus one: top 10
// with a height of 20 gives bottom 29.
void Control::place(int left, int top, int right)
{
    // The screen's width: a control as wide as anything may get.
    rect_set(Rect(left, top, right, top + min_height_get(0x7FFFFFFF) - 1));
}

// Moves the control without the repaint request that rect_set makes, and does not compare or skip;
// a caller that needs the old area repainted has to ask for it.
void Control::offset_by(int dx, int dy)
{
    outer.offset_xy(dx, dy);
    geometry_changed();
}

// The common end of every move in this part of the class. The order matters: the paint rectangle
// is marked stale first, layout then renews the inner rectangle, and the font is fitted to that
// new inner height. The pending flag goes last, when the layout has been done.
void Control::geometry_changed()
{
    paint_rect_stale = true;
    if (unclipped_host)
        unclipped_host_place();
    layout();
    if (flag_test(CONTROL_RELAYOUT_ON_ZOOM) && parent && inner_height_get() > 1)
        font_size_set(font_size_from_height(parent, font, inner_height_get()), true);
    flags_clear(CONTROL_LAYOUT_PENDING);
}

// The base layout derives the inner rectangle from the outer one by taking the border off each
// side, so border_width has to be current before it runs.
void Control::layout()
{
    inner = outer;
    inner.deflate(border_width);
}

// Asks for a later layout instead of doing it now. A control that is not on a window or has no
// rectangle yet is skipped, since it has nothing to lay out again.
void Control::layout_invalidate()
{
    if (!flag_test(CONTROL_ON_WINDOW) || outer == Rect() || !parent)
        return;
    // The owners are marked too: rect_set ignores an equal rectangle without this flag, and the
    // pass would then stop at an unchanged owner before reaching this control.
    for (Control* c = this; c; c = c->subcontrol_owner_get())
        c->flags_set(CONTROL_LAYOUT_PENDING);
    parent->relayout_post();
}

void Control::layout_pending_set_deep()
{
    flags_set(CONTROL_LAYOUT_PENDING);
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->layout_pending_set_deep();
}

// Brings line height and border up to date after a font or zoom change and asks for a repaint. Bit
// 1 of the flags says that the font size has just been set, so it is not fitted to the height
// again; geometry_changed reaches this with the bit set.
void Control::relayout(uint32_t flags)
{
    if (flag_test(CONTROL_FONT_FIXED) || !WindowBase::is_valid(parent))
        return;
    // An inner height of 1 or less means that the control has no usable rectangle yet, and a font
    // fitted to it would shrink to the minimum size. Passing false keeps font_size_set from
    // calling back into this method.
    if (flag_test(CONTROL_RELAYOUT_ON_ZOOM) && !(flags & 1) && inner_height_get() > 1)
        font_size_set(font_size_from_height(parent, font, inner_height_get()), false);
    line_height_measure();
    border_update();
    invalidate();
}

void Control::border_update()
{
    if (flag_test(CONTROL_BORDERLESS) || !parent)
        border_width = 0;
    else
        border_width = parent->control_border_get();
}

void Control::borderless_set(bool on)
{
    flag_put(CONTROL_BORDERLESS, on);
    border_update();
}

// --- Measurement ---

void Control::line_height_measure()
{
    if (!parent)
        return;
    // Where the window measures: outside its paint pass the window holds no
    // device context and its own measure would answer nothing.
    const int h = measure_dc_get(parent).font_height(font);
    // At least 1, so that heights built on it never collapse when the measurement gives nothing.
    line_height = std::max(h, 1);
}

// One line of text with its margin and border on both sides: a line of 16, a margin of 1 and a
// border of 1 make 20. The width passed in has no effect in this base version.
int Control::min_height_get(int)
{
    return line_height + 2 * points_to_pixels(parent, k_text_margin_points) + 2 * border_width;
}

int Control::natural_width_get() { return 0; }

int Control::max_width_get() { return flag_test(CONTROL_WIDTH_IS_NATURAL) ? natural_width_get() : 0x7FFFFFFF; }

// Both edges belong to the rectangle, so top 10 and bottom 29 give 20.
int Control::inner_height_get() const { return inner.bottom - inner.top + 1; }

int Control::spacing_get()
{
    const double scrollbar = setting_get_double(SETTING_ID_SCROLLBAR_SIZE);
    return std::max(points_to_pixels(parent, scrollbar * 2 + k_spacing_extra), k_spacing_min);
}

// Returns whether the size changed after clamping. A request beyond the limits therefore reports
// no change once the font already stands at that limit.
bool Control::font_size_set(double points, bool relayout_after)
{
    const double size = std::clamp(points, FONT_SIZE_MIN, FONT_SIZE_MAX);
    if (size == font.size)
        return false;
    font.size = size;
    if (relayout_after)
        relayout(1);
    return true;
}

// --- Coordinates ---

Rect& Control::rect_get(Rect& out) const
{
    out = outer;
    if (parent)
        parent->rect_scale(out);
    return out;
}

Rect& Control::inner_rect_window_get(Rect& out) const
{
    out = inner;
    if (parent)
        parent->rect_scale(out);
    return out;
}

// --- Hit tests ---

bool Control::hit_test(int x, int y)
{
    // The point must lie in the chosen area and also in the part that the owners' clips leave, so
    // a control scrolled partly out of its owner is not hit where it cannot be seen.
    const Point p{x, y};
    const Rect& area = flag_test(CONTROL_HIT_OUTER) ? outer : inner;
    Rect paint;
    return area.contains(p) && paint_rect_get(paint).contains(p);
}

bool Control::hit_test_xy(int x, int y) { return hit_test(x, y); }

Rect& Control::visible_rect_get(Rect& out)
{
    if (!is_visible()) {
        out = CONTROL_RECT_NONE;
        return out;
    }
    return paint_rect_get(out);
}

Rect& Control::window_visible_rect_get(Rect& out)
{
    if (!is_visible()) {
        out = CONTROL_RECT_NONE;
        return out;
    }
    Rect paint;
    out = inner;
    out.intersect(paint_rect_get(paint));
    return out;
}

// Unlike hit_test, this covers the outer rectangle with its border and answers no for a hidden
// control, whatever CONTROL_HIT_OUTER says.
bool Control::contains_point(Point p)
{
    Rect r;
    return visible_rect_get(r).contains(p);
}

bool Control::visible_contains_point(Point p) { return contains_point(p); }

bool Control::click_point_hits(Point p) { return contains_point(p); }

bool Control::contains_window_point(int x, int y)
{
    Point p{x, y};
    if (parent)
        parent->point_scale(p);
    return contains_point(p);
}

Control* Control::subcontrol_at(Point p)
{
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (s->contains_point(p))
            return s;
    }
    return nullptr;
}

// A subcontrol that accepts the point wins over its own subcontrols; these are searched where it
// refuses, for example on its border. A hidden one is passed over with everything below it.
Control* Control::hit_subcontrol_deep(Point p)
{
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos)) {
        if (!s->is_visible())
            continue;
        if (s->hit_test(p.x, p.y))
            return s;
        if (Control* deeper = s->hit_subcontrol_deep(p))
            return deeper;
    }
    return nullptr;
}

// --- The paint rectangle ---

Rect& Control::paint_rect_get(Rect& out)
{
    // The result is cached, so whatever changes the outer rectangle or the clip list has to set
    // paint_rect_stale, or painting and hit tests go on with the old area.
    if (paint_rect_stale) {
        paint_rect = outer;
        for (int i = 0; i < owner_clips.count; ++i) {
            const Rect& clip = owner_clips.get(i)->rect;
            // Rect::intersect leaves a non-overlapping pair crossed, which
            // is_empty reports; keep it crossed rather than a stray pixel.
            paint_rect.intersect(clip);
        }
        paint_rect_stale = false;
    }
    out = paint_rect;
    return out;
}

// Keeps one clip for each owner: a new rectangle replaces the earlier one, and the removal
// rectangle deletes it. The call goes on to the subcontrols with the same owner as key.
void Control::owner_clip_set(const Rect& r, const Control* owner)
{
    if (type == CONTROL_TYPE_WINDOWED)
        return;
    bool skip = false;
    // The flag exempts this control from the clips of its own owners, but the walk below still
    // offers the clip to its subcontrols.
    if (flag_test(CONTROL_NO_OWNER_CLIPS) && owner && is_owned_by(owner))
        skip = true;
    if (!skip) {
        int found = -1;
        for (int i = 0; i < owner_clips.count && found < 0; ++i) {
            if (owner_clips.get(i)->owner == owner)
                found = i;
        }
        if (is_clip_removal(r)) {
            if (found >= 0)
                owner_clips.remove(found);
        } else if (found >= 0) {
            owner_clips.get(found)->rect = r;
        } else {
            OwnerClip clip;
            clip.owner = owner;
            clip.rect = r;
            owner_clips.add(clip);
        }
        paint_rect_stale = true;
    }
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->owner_clip_set(r, owner);
}

void Control::owner_clips_clear()
{
    owner_clips.clear();
    paint_rect_stale = true;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->owner_clips_clear();
}

void Control::owner_clip_remove(const Control* owner)
{
    bool had = false;
    // Runs backwards so that a removal does not shift entries that are still to be looked at.
    for (int i = owner_clips.count - 1; i >= 0; --i) {
        if (owner_clips.get(i)->owner == owner) {
            owner_clips.remove(i);
            had = true;
        }
    }
    if (!had)
        return;
    paint_rect_stale = true;
    int pos = 0;
    for (Control* s = subcontrol_first(pos); s; s = subcontrol_next(pos))
        s->owner_clip_remove(owner);
}

// --- Repaint requests ---

WindowBase* Control::window_nearest() const
{
    // The control's own host comes first, then whatever window its owners resolve to, so a
    // subcontrol of a hosted control repaints in that host and not in the parent.
    if (unclipped_host)
        return unclipped_host;
    if (const Control* owner = subcontrol_owner_get()) {
        if (WindowBase* w = owner->window_nearest())
            return w;
    }
    return parent;
}

bool Control::unclipped_in_chain() const
{
    for (const Control* c = this; c; c = c->subcontrol_owner_get()) {
        if (c->unclipped_host)
            return true;
    }
    return false;
}

void Control::invalidate()
{
    if (repaint_state == CONTROL_REPAINT_WHOLE || !is_visible())
        return;
    WindowBase* w = window_nearest();
    if (!w)
        return;
    // Set before the relayout test: during a relayout no area is sent, but the control stays
    // marked as needing a full repaint.
    repaint_state = CONTROL_REPAINT_WHOLE;
    if (w->relayout_running)
        return;
    Rect r;
    paint_rect_get(r);
    if (r.is_empty())
        return;
    area_invalidate(w, r);
}

// Leaves repaint_state alone, so further pieces can still be requested. Only a pending full
// repaint makes a piece superfluous.
void Control::rect_invalidate(int left, int top, int right, int bottom)
{
    if (repaint_state == CONTROL_REPAINT_WHOLE || !is_visible())
        return;
    WindowBase* w = window_nearest();
    if (!w || w->relayout_running)
        return;
    Rect r(left, top, right, bottom);
    Rect paint;
    r.intersect(paint_rect_get(paint));
    if (r.is_empty())
        return;
    area_invalidate(w, r);
}

void Control::inner_invalidate()
{
    // Any state but idle means that the inner area is already covered by an earlier request, inner
    // or whole.
    if (repaint_state != CONTROL_REPAINT_IDLE || !is_visible())
        return;
    WindowBase* w = window_nearest();
    if (!w)
        return;
    repaint_state = CONTROL_REPAINT_INNER;
    if (w->relayout_running)
        return;
    Rect r = inner;
    Rect paint;
    r.intersect(paint_rect_get(paint));
    if (r.is_empty())
        return;
    area_invalidate(w, r);
}

} // namespace kx
