// The scrollbar and slider: value and range, notches, movements, the
// press with its repeats, the thumb drag, keys, wheels, hover fade, focus
// blink and painting.

#include "controls/kx_scrollbar.h"

#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

namespace {

// Framework settings the painting reads (positions in the catalogue).
constexpr int k_setting_black_control_edge = 29;
constexpr int k_setting_arrow_x1 = 70;
constexpr int k_setting_arrow_x2 = 71;
constexpr int k_setting_arrow_y1 = 72;
constexpr int k_setting_arrow_y2 = 73;
constexpr int k_setting_button_x = 77;
constexpr int k_setting_button_y = 78;

// Hover fade lengths.
constexpr double k_fade_in_ms = 180.0;
constexpr double k_fade_out_ms = 250.0;
// The focus blink's half period.
constexpr uint32_t k_blink_ms = 400;
// The shortest thumb with a button size, in points.
constexpr double k_thumb_min_points = 0.8;
// The glyph's inset on an arrow or thumb.
constexpr float k_glyph_inset = 0.12f;

// Mouse-move flag: the primary button is held.
constexpr uint32_t k_move_left = 8;

// Sums over a range can exceed 32 bits, for instance the number of positions from 0 to INT32_MAX,
// so they are computed in 64 bits and brought back here.
int32_t clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Half away from zero.
int64_t round_away(double v) { return int64_t(std::llround(v)); }

// Edges are inclusive: a rectangle from 0 to 9 is 10 pixels wide.
int rect_width(const Rect& r) { return r.right - r.left + 1; }
int rect_height(const Rect& r) { return r.bottom - r.top + 1; }

// True when the given modifier is held without the other two: Shift+Ctrl matches neither Shift
// alone nor Ctrl alone.
bool modifiers_alone(uint32_t modifiers, uint32_t which) { return (modifiers & 7) == which; }

// Timer ticks carry no modifier flags, so the repeat code reads the keys as they are at that
// moment.
uint32_t modifiers_now()
{
    uint32_t m = 0;
    if (shift_key_down())
        m |= MOUSE_SHIFT;
    if (ctrl_key_down())
        m |= MOUSE_CTRL;
    if (alt_key_down())
        m |= MOUSE_ALT;
    return m;
}

void cursor_show(uint32_t id) { pf_set_cursor(pf_load_cursor(id)); }

Control* scrollbar_create() { return new ScrollbarControl(); }
Control* scrollbar_copy(const Control& c) { return new ScrollbarControl(static_cast<const ScrollbarControl&>(c)); }

} // namespace

void scrollbar_register() { control_type_register(CONTROL_TYPE_SCROLLBAR, scrollbar_create, scrollbar_copy); }

ScrollbarControl::ScrollbarControl()
{
    type = CONTROL_TYPE_SCROLLBAR;
    focusable_set(false);
    flags_set(CONTROL_LAYOUT_FILL | CONTROL_FONT_FIXED);
    hot_tracking_set(2);
    const uint32_t* skin = skin_indexes();
    skin_pair_set(0, skin[0], SKIN_SCROLL_FG);
    skin_pair_set(3, skin[6], SKIN_SCROLL_FG);
}

ScrollbarControl::~ScrollbarControl() = default;

// --- Value and range ---

int32_t ScrollbarControl::last_start() const
{
    // The button covers button_size positions, so the last start lies that much before the end:
    // range 0 to 99 with a button of 10 gives 90. Without a button size every position can be a
    // start.
    return button_size < 1 ? range_max : clamp32(int64_t(range_max) - button_size + 1);
}

int32_t ScrollbarControl::notch_of(int32_t v) const
{
    const double span = double(range_max) - double(range_min);
    if (span == 0)
        return 0;
    // The range's two ends count as stops 0 and notches + 1, with the notches between them. For 0
    // to 100 and 3 notches, 60 gives 60 * 4 / 100 = 2.4 and so stop 2. The zero span is handled
    // above to avoid a division by zero.
    return int32_t(round_away((double(v) - range_min) * (notches + 1) / span));
}

int32_t ScrollbarControl::notch_value(int32_t k) const
{
    const double span = double(range_max) - double(range_min);
    // The inverse of notch_of: with 0 to 100 and 3 notches, stop 2 is 50. k is not limited here,
    // so a move past an end gives a value outside the range that value_clamp then pulls back.
    return clamp32(int64_t(range_min) + round_away(span * k / (notches + 1)));
}

int32_t ScrollbarControl::value_clamp(int64_t v) const
{
    const int32_t last = last_start();
    // When the button covers the whole range there is one possible start, range_min. Otherwise the
    // value is limited first and snapped to the nearest stop afterwards, so 60 becomes 50 in a
    // range of 0 to 100 with 3 notches.
    int32_t out = last > range_min ? clamp32(std::clamp<int64_t>(v, range_min, last)) : range_min;
    if ((scroll_flags & SCROLL_NOTCHED) && notches > 0)
        out = std::clamp(notch_value(notch_of(out)), range_min, range_max);
    return out;
}

bool ScrollbarControl::value_set(int32_t v, bool notify)
{
    const int32_t c = value_clamp(v);
    if (c == value)
        return false;
    // The new value is stored before anyone is told, so an owner that reads it back sees the
    // current one. The notification may destroy this control; callers that go on using members
    // afterwards hold a ControlRef.
    value = c;
    balloon_help_hide();
    invalidate();
    if (notify)
        owner_notify();
    return true;
}

bool ScrollbarControl::value_clamp_into(int32_t lo, int32_t hi)
{
    // An upper limit below the lower one is raised to it, since std::clamp requires ordered
    // bounds.
    return value_set(std::clamp(value, lo, std::max(lo, hi)), true);
}

int32_t ScrollbarControl::value_revalidate()
{
    // Corrects the value silently, without a repaint or a notification.
    value = value_clamp(value);
    return value;
}

void ScrollbarControl::range_set(int32_t min, int32_t max)
{
    // A reversed range collapses to the single value max.
    if (min > max)
        min = max;
    if (min == range_min && max == range_max)
        return;
    range_min = min;
    range_max = max;
    // The button may not exceed the new number of positions; a negative size, meaning none, passes
    // unchanged. The value is not adjusted to the new range here, which is what value_revalidate
    // does.
    if (button_size > positions())
        button_size = clamp32(positions());
    invalidate();
}

void ScrollbarControl::button_size_set(int32_t n)
{
    const int32_t before = button_size;
    // Negative sizes mean that there is no button size and are stored as they come. Others are
    // held between 1 and the number of positions.
    if (n >= 0)
        n = clamp32(std::clamp<int64_t>(n, 1, std::max<int64_t>(1, positions())));
    button_size = n;
    if (button_size != before)
        invalidate();
}

void ScrollbarControl::configure(int32_t, int32_t max, int32_t button, int32_t v)
{
    // The first parameter is ignored: the range starts at 0, or at max when that is negative. With
    // max 99 and button 20 the highest start is 80, so a requested value of 95 becomes 80.
    const int32_t minimum = std::min(0, max);
    const int64_t count = int64_t(max) - minimum + 1;
    const int32_t size = clamp32(std::clamp<int64_t>(button, 1, count));
    const int32_t top = clamp32(std::max<int64_t>(minimum, int64_t(max) - size + 1));
    const int32_t val = std::clamp(v, minimum, top);
    if (minimum == range_min && max == range_max && size == button_size && val == value)
        return;
    range_min = minimum;
    range_max = max;
    button_size = size;
    // A hidden scrollbar takes the value without repainting or notifying its owner.
    if (!is_visible()) {
        value = val;
        return;
    }
    invalidate();
    // Range and button size are already stored at this point, so an owner that reads them from its
    // handler finds a consistent set.
    if (val != value) {
        value = val;
        owner_notify();
    }
}

void ScrollbarControl::vertical_set(bool vertical)
{
    if (vertical == is_vertical())
        return;
    if (vertical) {
        scroll_flags &= ~SCROLL_HORIZONTAL;
        flags_set(CONTROL_LAYOUT_FILL);
    } else {
        scroll_flags |= SCROLL_HORIZONTAL;
        flags_clear(CONTROL_LAYOUT_FILL);
    }
    // The arrows and the track lie along the other axis now.
    layout();
    invalidate();
}

void ScrollbarControl::reset()
{
    range_min = 0;
    range_max = 0;
    // Back to no button size. The value returns to 0 without a notification, so the owner has to
    // know of the reset itself.
    button_size = -1;
    value = 0;
    invalidate();
}

// A notched or narrowed track does not cover the control's rectangle, so the background has to
// show beside it.
void ScrollbarControl::transparency_update() { transparent_set(notches > 0 || track_fraction < 1.0f); }

void ScrollbarControl::notches_set(int32_t n)
{
    if (n == notches)
        return;
    // Removing the notches also withdraws click-to-leap and restores the default step sizes.
    if (n < 1) {
        notches = 0;
        scroll_flags &= ~(SCROLL_NOTCHED | SCROLL_LEAP_TO_CLICK);
        steps_default();
    } else {
        notches = n;
        scroll_flags |= SCROLL_NOTCHED | SCROLL_LEAP_TO_CLICK;
        // A range of 0 to 100 has 101 positions; with 3 notches the line step is (101 + 3) / 4 =
        // 26 and the page step 52. Both are kept at 1 or more so that a step can move something.
        const int64_t line = (positions() + n) / (int64_t(n) + 1); // ceiling of positions / (n + 1)
        line_distance = clamp32(std::max<int64_t>(1, line));
        page_distance = clamp32(std::max<int64_t>(1, 2 * int64_t(line_distance)));
    }
    transparency_update();
}

void ScrollbarControl::steps_default()
{
    if (button_size >= 0)
        page_distance = std::max(1, button_size - 1);
    else
        page_distance = clamp32(std::max<int64_t>(1, positions() / 10));
    line_distance = std::max(1, page_distance / 10);
}

// Counts from the stop nearest to the current value; value_set limits a move beyond either end.
bool ScrollbarControl::notch_move(int32_t k) { return value_set(notch_value(notch_of(value) + k), true); }

bool ScrollbarControl::is_scrollable() const
{
    // A negative button size is below any number of positions, so a slider without one passes the
    // last test.
    return !flag_test(CONTROL_DISABLED) && range_min != range_max && button_size < positions();
}

bool ScrollbarControl::has_room() const
{
    // Unlike is_scrollable this ignores the disabled state and just tells whether there is
    // anywhere to move.
    if (button_size < 0)
        return range_min < range_max;
    return button_size < positions();
}

// --- The owner and the window ---

bool ScrollbarControl::owner_action_offer(int32_t action)
{
    // An owner that returns true has dealt with the action itself, and the callers then leave the
    // value alone.
    Control* owner = subcontrol_owner_get();
    return owner && owner->scroll_action_offer(this, action);
}

void ScrollbarControl::owner_notify()
{
    // The owner hears of the change before the window does. Its handler may delete this scrollbar,
    // in which case parent_get could no longer be called.
    const ControlRef self(this);
    if (Control* owner = subcontrol_owner_get()) {
        owner->scrollbar_changed(this, value);
        if (!self.alive())
            return;
    }
    if (WindowBase* w = parent_get(); w && WindowBase::is_valid(w))
        w->scrollbar_notify(this);
}

// --- Movements ---

void ScrollbarControl::line_move(bool forward)
{
    // The owner is asked before anything moves. If it declines, a notched scrollbar goes to the
    // neighbouring stop and others move by line_distance.
    if (owner_action_offer(forward ? SCROLL_LINE_FORWARD : SCROLL_LINE_BACK))
        return;
    if ((scroll_flags & SCROLL_NOTCHED) && notches > 0)
        notch_move(forward ? 1 : -1);
    else
        value_set(value_clamp(int64_t(value) + (forward ? line_distance : -int64_t(line_distance))), true);
}

void ScrollbarControl::page_move(bool forward, int32_t pages)
{
    // Any count other than 1 is announced to the owner as a multi-page action; the distance itself
    // uses the exact count, in 64 bits to avoid overflow.
    const int32_t action = pages == 1 ? (forward ? SCROLL_PAGE_FORWARD : SCROLL_PAGE_BACK)
                                      : (forward ? SCROLL_PAGES_FORWARD : SCROLL_PAGES_BACK);
    if (owner_action_offer(action))
        return;
    const int64_t step = int64_t(page_distance) * pages;
    value_set(value_clamp(int64_t(value) + (forward ? step : -step)), true);
}

void ScrollbarControl::action_run(int32_t action)
{
    switch (action) {
    case SCROLL_LINE_BACK: line_move(false); break;
    case SCROLL_LINE_FORWARD: line_move(true); break;
    case SCROLL_PAGE_BACK: page_move(false, 1); break;
    case SCROLL_PAGE_FORWARD: page_move(true, 1); break;
    case SCROLL_PAGES_BACK: page_move(false, 5); break;
    case SCROLL_PAGES_FORWARD: page_move(true, 5); break;
    // value_set applies the limits, so range_max ends up at the last start: with range 0 to 99 and
    // a button of 20 that is 80.
    case SCROLL_TO_MIN: value_set(range_min, true); break;
    case SCROLL_TO_MAX: value_set(range_max, true); break;
    // SCROLL_THUMB and SCROLL_NONE arrive here and do nothing, which lets mouse_up pass a released
    // thumb without a test.
    default: break;
    }
}

int ScrollbarControl::axis_pos(Point p) const
{
    // Relative to the start of the track, hence negative for a point before it.
    return is_vertical() ? p.y - track_rect.top : p.x - track_rect.left;
}

int32_t ScrollbarControl::value_from_point(Point p) const
{
    const int length = is_vertical() ? rect_height(track_rect) : rect_width(track_rect);
    if (track_rect.is_empty() || length < 1)
        return value;
    // Maps a pixel to a position in proportion: 50 pixels into a 200-pixel track with 101
    // positions from 0 gives 101 * 50 / 200 = 25. A point outside the track is limited to the
    // range's ends.
    const int64_t v = (positions() * axis_pos(p)) / length + range_min;
    return clamp32(std::clamp<int64_t>(v, range_min, range_max));
}

bool ScrollbarControl::leap_to_point(int x, int y)
{
    const int length = is_vertical() ? rect_height(track_rect) : rect_width(track_rect);
    if (track_rect.is_empty() || length < 1)
        return false;
    // The answer tells whether the value changed, so a click on the current position gives false.
    return value_set(value_from_point(Point(x, y)), true);
}

// --- Geometry ---

int ScrollbarControl::thickness_get()
{
    // A thickness of 0 stands for the default spacing; other values are in points.
    if (thickness != 0.0f)
        return points_to_pixels(parent_get(), thickness);
    return is_vertical() ? spacing_vertical_get() : spacing_horizontal_get();
}

void ScrollbarControl::layout()
{
    Control::layout();
    // A scrollbar has no border inset.
    inner_rect_set(outer_rect());
    const Rect& r = outer_rect();
    if (r.is_empty()) {
        // The parts are emptied together, so that no hit test or painting works with rectangles
        // from an earlier layout.
        arrow_back_rect = arrow_forward_rect = track_rect = CONTROL_RECT_NONE;
        return;
    }
    if (scroll_flags & SCROLL_NO_ARROWS) {
        arrow_back_rect = arrow_forward_rect = CONTROL_RECT_NONE;
        track_rect = r;
        return;
    }
    // Each arrow is as long as the bar is thick, which makes it square. Short arrows take half of
    // that rounded up, so 17 becomes 9.
    int arrow = is_vertical() ? rect_width(r) : rect_height(r);
    if (scroll_flags & SCROLL_SHORT_ARROWS)
        arrow = std::max(1, (arrow + 1) / 2);
    if (is_vertical()) {
        arrow_back_rect = Rect(r.left, r.top, r.right, r.top + arrow - 1);
        arrow_forward_rect = Rect(r.left, r.bottom - arrow + 1, r.right, r.bottom);
        // The track gets what lies between the arrows. A bar shorter than its two arrows leaves an
        // inverted rectangle, which is why users of the track test is_empty first.
        track_rect = Rect(r.left, r.top + arrow, r.right, r.bottom - arrow);
    } else {
        arrow_back_rect = Rect(r.left, r.top, r.left + arrow - 1, r.bottom);
        arrow_forward_rect = Rect(r.right - arrow + 1, r.top, r.right, r.bottom);
        track_rect = Rect(r.left + arrow, r.top, r.right - arrow, r.bottom);
    }
}

void ScrollbarControl::thumb_geometry(const Rect& track, int& start, int& length) const
{
    // Both results are set at once, so an early return describes a thumb of no length. start is an
    // offset from the beginning of the track, not a window coordinate.
    start = 0;
    length = 0;
    if (track.is_empty())
        return;
    const int L = is_vertical() ? rect_height(track) : rect_width(track);
    const int W = is_vertical() ? rect_width(track) : rect_height(track);
    const int64_t N = positions();
    if (N < 1)
        return;
    double exact;
    // Without a button size the thumb depends on the track's width alone; with one it shows the
    // visible share but keeps a minimum length. A button of 20 out of 100 positions on a 200-pixel
    // track gives 40 pixels.
    if (button_size < 0) {
        exact = double(W) * thumb_factor;
    } else {
        const double minimum = points_to_pixels_f(parent_get(), k_thumb_min_points);
        exact = std::max(double(button_size) * L / double(N), minimum);
    }
    length = int(std::min<int64_t>(round_away(exact), L));
    // At the last start the thumb is placed flush with the end of the track, so that rounding
    // cannot leave a gap there.
    if (value == last_start()) {
        start = L - length;
        return;
    }
    // D is the number of steps between the first and last start, at least 1 so that it can divide.
    // In the example of a 40-pixel thumb on 200 pixels, D is 80 and the room 160, so value 40 puts
    // the thumb at 80.
    const int64_t D = std::max<int64_t>(1, button_size < 0 ? N - 1 : N - button_size);
    const double room = std::max(double(L) - exact, 0.0);
    const int64_t s = int64_t(room * (double(value) - range_min) / double(D));
    start = int(std::clamp<int64_t>(s, 0, std::max(0, L - length)));
}

Rect ScrollbarControl::thumb_rect_get() const
{
    int start = 0, length = 0;
    thumb_geometry(track_rect, start, length);
    if (length < 1 || track_rect.is_empty())
        return CONTROL_RECT_NONE;
    Rect r = track_rect;
    if (is_vertical()) {
        r.top = track_rect.top + start;
        r.bottom = r.top + length - 1;
    } else {
        r.left = track_rect.left + start;
        r.right = r.left + length - 1;
    }
    return r;
}

int32_t ScrollbarControl::hit_action(uint32_t modifiers, Point p) const
{
    const bool ctrl_alone = modifiers_alone(modifiers, MOUSE_CTRL);
    const bool shift_alone = modifiers_alone(modifiers, MOUSE_SHIFT);
    // Ctrl alone jumps to the end, Shift alone moves a page, and any other combination gives the
    // plain line step.
    if (arrow_back_rect.contains(p))
        return ctrl_alone ? SCROLL_TO_MIN : shift_alone ? SCROLL_PAGE_BACK : SCROLL_LINE_BACK;
    if (arrow_forward_rect.contains(p))
        return ctrl_alone ? SCROLL_TO_MAX : shift_alone ? SCROLL_PAGE_FORWARD : SCROLL_LINE_FORWARD;
    if (!track_rect.contains(p))
        return SCROLL_NONE;
    const Rect thumb = thumb_rect_get();
    if (thumb.is_empty())
        return SCROLL_NONE;
    // On the track the side of the thumb decides the direction. Shift alone turns the single page
    // into five, as action_run carries it out.
    const int at = is_vertical() ? p.y : p.x;
    const int first = is_vertical() ? thumb.top : thumb.left;
    const int last = is_vertical() ? thumb.bottom : thumb.right;
    if (at < first)
        return shift_alone ? SCROLL_PAGES_BACK : SCROLL_PAGE_BACK;
    if (at > last)
        return shift_alone ? SCROLL_PAGES_FORWARD : SCROLL_PAGE_FORWARD;
    return SCROLL_THUMB;
}

void ScrollbarControl::track_outline(const Rect& track_in, Vector<Point>& out) const
{
    out.clear();
    Rect t = track_in;
    if (t.is_empty())
        return;
    const bool vertical = is_vertical();
    if (track_fraction < 1.0f) {
        const int across = vertical ? rect_width(t) : rect_height(t);
        // The narrowed track keeps its centre line and is at least one pixel thick.
        const int narrow = std::max(1, int(round_away(across * double(track_fraction))));
        if (vertical)
            t.set_width_centered(narrow);
        else
            t.set_height_centered(narrow);
    }
    // The outline in axis terms: a runs along the track, b across it.
    const int a0 = vertical ? t.top : t.left, a1 = vertical ? t.bottom + 1 : t.right + 1;
    // The + 1 moves the far edges just past the inclusive rectangle, since a filled polygon region
    // leaves out its right and bottom edge.
    const int b0 = vertical ? t.left : t.top, b1 = vertical ? t.right + 1 : t.bottom + 1;
    auto add = [&](int a, int b) { out.add(vertical ? Point(b, a) : Point(a, b)); };
    // The stops along the track and how deep each V reaches.
    Vector<int> at;
    Vector<int> depth;
    if (notches > 0) {
        const int thick = b1 - b0;
        // The stops start half a thickness in from the end and share the length that remains. A
        // track 200 long and 20 thick starts at 10 and divides 181 pixels into four parts for 3
        // notches.
        const int half = thick / 2;
        const int deep = half / 3;
        int pos = a0 + half;
        DivisionStepper steps((a1 - a0) - thick + 1, notches + 1);
        for (int k = 0; k < notches; ++k) {
            pos += steps.next();
            at.add(pos);
            // With an odd number of notches the middle one is cut twice as deep: for a thickness
            // of 20, half is 10, deep is 3 and the middle one reaches 6.
            const bool middle = (notches % 2 == 1) && k == notches / 2;
            depth.add(middle ? 2 * deep : deep);
        }
    }
    // Down the first long edge (b0), then back up the second (b1).
    add(a0, b0);
    for (int k = 0; k < at.count; ++k) {
        const int p = *at.get(k), d = *depth.get(k);
        add(p - d, b0);
        add(p, b0 + d);
        add(p + d, b0);
    }
    add(a1, b0);
    add(a1, b1);
    // The second edge is walked backwards so that the outline closes without crossing itself.
    for (int k = at.count - 1; k >= 0; --k) {
        const int p = *at.get(k), d = *depth.get(k);
        add(p + d, b1);
        add(p, b1 - d);
        add(p - d, b1);
    }
    add(a0, b1);
}

// --- Value as a Var ---

void ScrollbarControl::value_get(Var& out) { out.set_int(value); }

bool ScrollbarControl::is_default() { return value == default_value_get().as_int(); }

bool ScrollbarControl::value_set(const Var& v)
{
    // A valid call counts as handled even if the value was already the same; the owner is notified
    // when it differs.
    value_set(v.as_int(), true);
    return true;
}

// --- Sizes ---

int ScrollbarControl::min_height_get(int) { return thickness_get(); }

int ScrollbarControl::max_width_get() { return is_vertical() ? spacing_vertical_get() : 0x7FFFFFFF; }

int ScrollbarControl::natural_width_get()
{
    const int s = spacing_vertical_get();
    return is_vertical() ? s : 3 * s;
}

// --- Diagnostics ---

void ScrollbarControl::diagnostic_text_append(String& out)
{
    out.append_format("Value: %d\r\n", value);
    out.append_format("Range: %d-%d\r\n", range_min, range_max);
    out.append_format("Button size: %d\r\n", button_size);
    out.append_format("Line/page distance: %d/%d\r\n", line_distance, page_distance);
    out.append_format("Scrollable: %d", has_room() ? 1 : 0);
}

// --- Hover and focus ---

void ScrollbarControl::hot_set(bool on)
{
    Control::hot_set(on);
    bool changed = false;
    // A fade starts only from a state that it can reverse, so repeated calls with the same answer
    // neither restart the fade nor repaint.
    if (on && !flag_test(CONTROL_DISABLED) &&
        (hover_state == SCROLL_HOVER_NONE || hover_state == SCROLL_HOVER_FADING_OUT)) {
        hover_state = SCROLL_HOVER_FADING_IN;
        changed = true;
    } else if (!on && (hover_state == SCROLL_HOVER_HOT || hover_state == SCROLL_HOVER_FADING_IN)) {
        hover_state = SCROLL_HOVER_FADING_OUT;
        changed = true;
    }
    if (!changed)
        return;
    // The fade is measured from this tick. The request keeps timer_tick coming, which advances
    // hover_fraction and drops the request when the fade is over.
    hover_tick = tick_count();
    window_requests_add(CONTROL_REQUEST_OUTLINE);
    invalidate();
}

void ScrollbarControl::focus_changed(bool gained)
{
    if (gained) {
        // The blink's phase counts from here, so a newly focused scrollbar begins unlit.
        focus_tick = tick_count();
        window_requests_add(CONTROL_REQUEST_ANIMATION);
        return;
    }
    // Losing the focus ends a running press too, which stops its repeats.
    press_finish();
    if (scroll_flags & SCROLL_BLINK_LIT) {
        scroll_flags &= ~SCROLL_BLINK_LIT;
        invalidate();
    }
}

void ScrollbarControl::timer_tick()
{
    const ControlRef self(this);
    const uint32_t now = tick_count();
    // Three independent jobs share this timer: press repeats, focus blink and hover fade. Each has
    // its own request bit and removes it once there is nothing left to do.
    const uint32_t requests = window_requests_get();
    if (requests & CONTROL_REQUEST_REPEAT) {
        if (pressed_part == SCROLL_NONE) {
            window_requests_remove(CONTROL_REQUEST_REPEAT);
        } else if (!mouse_primary_down()) {
            // The button may have been released where no mouse_up arrived, so its real state is
            // checked on each tick.
            press_finish();
        } else if (WindowBase* w = parent_get()) {
            Point p;
            if (w->cursor_position_get(p)) {
                w->point_scale(p);
                if (pressed_part == SCROLL_THUMB) {
                    // The drag is also driven from the timer, so the thumb keeps following the
                    // cursor between mouse messages.
                    mouse_move(p.x, p.y, k_move_left | modifiers_now());
                } else if (now - press_tick > SCROLL_REPEAT_DELAY_MS) {
                    // Once repeating has begun the press is no longer pending, so that mouse_up
                    // does not run the action one more time.
                    scroll_flags &= ~SCROLL_PRESS_PENDING;
                    // The action repeats while the cursor is still over the same part. Paging
                    // therefore stops when the thumb reaches the cursor, and also when a modifier
                    // key changes what the spot would do.
                    if (hit_action(modifiers_now(), p) == pressed_part)
                        action_run(pressed_part);
                }
            }
        }
        // The repeated action may have notified an owner that deleted this scrollbar.
        if (!self.alive())
            return;
    }
    if (requests & CONTROL_REQUEST_ANIMATION) {
        if (!flag_test(CONTROL_FOCUSED)) {
            window_requests_remove(CONTROL_REQUEST_ANIMATION);
        } else {
            // The parity of the elapsed half periods gives the phase: 500 ms is in period 1 and
            // lit, 900 ms in period 2 and unlit. The repaint is asked for only when the phase
            // changes.
            const bool lit = ((now - focus_tick) / k_blink_ms) % 2 == 1;
            if (lit != bool(scroll_flags & SCROLL_BLINK_LIT)) {
                scroll_flags ^= SCROLL_BLINK_LIT;
                invalidate();
            }
        }
    }
    if (requests & CONTROL_REQUEST_OUTLINE) {
        if (hover_state == SCROLL_HOVER_NONE || hover_state == SCROLL_HOVER_HOT) {
            window_requests_remove(CONTROL_REQUEST_OUTLINE);
            return;
        }
        const bool in = hover_state == SCROLL_HOVER_FADING_IN;
        // The unsigned difference stays right when the tick counter wraps. Halfway into a fade-in,
        // 90 of 180 ms, gives 0.5; a value above 1 ends the fade in its final state.
        const double f = double(now - hover_tick) / (in ? k_fade_in_ms : k_fade_out_ms);
        if (f < 0.0 || f > 1.0) {
            hover_state = in ? SCROLL_HOVER_HOT : SCROLL_HOVER_NONE;
            hover_fraction = in ? 1.0 : 0.0;
            window_requests_remove(CONTROL_REQUEST_OUTLINE);
        } else {
            hover_fraction = in ? f : 1.0 - f;
        }
        invalidate();
    }
}

// --- Keys ---

bool ScrollbarControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Combinations with Alt are left unhandled for others to use.
    if (modifiers & KEY_MOD_ALT)
        return false;
    // Shift or Ctrl strengthens a key by one level: arrows page, and page keys go to the ends.
    // Home and End have no stronger form; with a modifier they are swallowed without a move.
    const bool strong = (modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL)) != 0;
    switch (key) {
    case KEY_HOME:
        if (!strong)
            action_run(SCROLL_TO_MIN);
        return true;
    case KEY_END:
        if (!strong)
            action_run(SCROLL_TO_MAX);
        return true;
    case KEY_PAGE_UP: action_run(strong ? SCROLL_TO_MIN : SCROLL_PAGE_BACK); return true;
    case KEY_PAGE_DOWN: action_run(strong ? SCROLL_TO_MAX : SCROLL_PAGE_FORWARD); return true;
    case KEY_UP:
    case KEY_LEFT: action_run(strong ? SCROLL_PAGE_BACK : SCROLL_LINE_BACK); return true;
    case KEY_DOWN:
    case KEY_RIGHT: action_run(strong ? SCROLL_PAGE_FORWARD : SCROLL_LINE_FORWARD); return true;
    default: return false;
    }
}

// --- Mouse ---

bool ScrollbarControl::mouse_down(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED)) {
        system_sound_play_hand();
        return false;
    }
    const bool shift_ctrl = (flags & (MOUSE_SHIFT | MOUSE_CTRL)) == (MOUSE_SHIFT | MOUSE_CTRL);
    if ((flags & MOUSE_ALT) || shift_ctrl) {
        system_sound_play_hand();
        return true;
    }
    // A scrollbar with nothing to scroll still consumes the click but starts no press. The point
    // and tick are stored first because press_start reads the point and the repeat delay counts
    // from the tick.
    if (is_scrollable()) {
        press_point = Point(x, y);
        press_tick = tick_count();
        press_start(flags);
    }
    return true;
}

void ScrollbarControl::press_start(uint32_t modifiers)
{
    balloon_help_hide();
    // Ends a press that is still open before its part is replaced.
    press_finish();
    const int32_t action = hit_action(modifiers, press_point);
    if (action == SCROLL_THUMB) {
        int start = 0, length = 0;
        thumb_geometry(track_rect, start, length);
        // Remembering where in the thumb it was grabbed keeps it from jumping to the cursor on the
        // first move.
        drag_offset = axis_pos(press_point) - start;
    } else if (action >= SCROLL_PAGE_BACK && action <= SCROLL_PAGES_FORWARD && (scroll_flags & SCROLL_LEAP_TO_CLICK)) {
        // The leap is complete in itself: it returns before a press is recorded, so it neither
        // repeats nor acts on release. The range test above relies on the page actions having
        // consecutive values.
        leap_to_point(press_point.x, press_point.y);
        return;
    }
    if (action == SCROLL_NONE)
        return;
    const ControlRef self(this);
    pressed_part = action;
    invalidate();
    // Pressing alone does not scroll. The action runs either on a quick release in mouse_up or
    // from timer_tick after the repeat delay, and this flag tells which of the two is still due.
    scroll_flags |= SCROLL_PRESS_PENDING;
    if (can_take_focus())
        focus_set(true);
    // Taking the focus can run handlers that delete the control.
    if (!self.alive())
        return;
    press_begin();
    window_requests_add(CONTROL_REQUEST_REPEAT);
}

void ScrollbarControl::press_finish()
{
    window_requests_remove(CONTROL_REQUEST_REPEAT);
    // The repeat request is dropped in any case; the rest is skipped when no press is open, which
    // avoids a needless repaint.
    if (pressed_part == SCROLL_NONE && !flag_test(CONTROL_PRESSING))
        return;
    pressed_part = SCROLL_NONE;
    press_end();
    invalidate();
    if (WindowBase* w = parent_get())
        w->cursor_update_post();
}

bool ScrollbarControl::mouse_up(int x, int y, uint32_t)
{
    if (pressed_part == SCROLL_NONE)
        return false;
    const ControlRef self(this);
    // Still pending means that no repeat has run yet, so this is a plain click and its action is
    // due now. It is dropped if the cursor moved more than a tenth of an inch: at 96 dpi the slack
    // is 9 pixels in either direction.
    if (scroll_flags & SCROLL_PRESS_PENDING) {
        scroll_flags &= ~SCROLL_PRESS_PENDING;
        const WindowBase* w = parent_get();
        const int slack = (w ? w->dpi_x() : 96) / 10;
        if (std::abs(x - press_point.x) <= slack && std::abs(y - press_point.y) <= slack)
            action_run(pressed_part);
        if (!self.alive())
            return true;
    }
    press_finish();
    return true;
}

bool ScrollbarControl::mouse_move(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    if (pressed_part == SCROLL_NONE)
        return false;
    // A move without the button held means that the release was missed, so the press is closed
    // here.
    if (!(flags & k_move_left)) {
        press_finish();
        return false;
    }
    // Presses on the arrows and the track consume movement without acting on it; timer_tick does
    // their repeating.
    if (pressed_part != SCROLL_THUMB)
        return true;
    const int L = is_vertical() ? rect_height(track_rect) : rect_width(track_rect);
    const int W = is_vertical() ? rect_width(track_rect) : rect_height(track_rect);
    // With a button size the whole track stands for all positions. Without one the thumb's own
    // length, taken as the track's width, is subtracted from the travel. A travel below 1 would
    // divide by zero and is rejected.
    const int64_t S = button_size < 0 ? L - W : L;
    if (track_rect.is_empty() || S < 1)
        return true;
    const int64_t p = axis_pos(Point(x, y)) - drag_offset;
    // Undoes thumb_geometry: with 100 positions, a button of 20 and a 200-pixel track, a thumb
    // dragged to offset 80 gives 80 * 100 / 200 = 40. Offsets beyond the track are caught by
    // value_clamp.
    const int64_t v = (p * positions()) / S + range_min;
    const ControlRef self(this);
    // The window is updated at once so that the thumb keeps up with a fast drag instead of waiting
    // for the next paint message. The liveness test is needed because value_set notifies the
    // owner.
    if (value_set(value_clamp(v), true) && self.alive()) {
        if (WindowBase* w = parent_get(); w && w->hwnd)
            pf_update_window(w->hwnd);
    }
    return true;
}

bool ScrollbarControl::cursor_apply(Point p)
{
    if (flag_test(CONTROL_DISABLED))
        return Control::cursor_apply(p);
    // During a drag the sizing cursor stays even when the pointer has left the thumb.
    if (pressed_part == SCROLL_THUMB || thumb_rect_get().contains(p)) {
        cursor_show(is_vertical() ? PF_IDC_SIZENS : PF_IDC_SIZEWE);
        return true;
    }
    if (arrow_back_rect.contains(p) || arrow_forward_rect.contains(p)) {
        cursor_show(PF_IDC_HAND);
        return true;
    }
    return Control::cursor_apply(p);
}

bool ScrollbarControl::mouse_wheel_own(int, int, double delta)
{
    if (!is_visible_enabled())
        return false;
    // Comparing with != acts as an exclusive or: a positive delta goes forward, and the reversed
    // flag turns either direction round.
    const bool forward = (delta > 0) != bool(scroll_flags & SCROLL_WHEEL_REVERSED);
    if (owner_action_offer(forward ? SCROLL_WHEEL_FORWARD : SCROLL_WHEEL_BACK))
        return true;
    if ((scroll_flags & SCROLL_NOTCHED) && notches > 0) {
        // One wheel message moves one stop, however large its delta is.
        notch_move(forward ? 1 : -1);
        return true;
    }
    const double d = std::fabs(delta);
    const double lines = double(wheel_scroll_lines());
    double amount;
    // The mode picks the unit for the delta: raw, line or page distance, each with or without the
    // system's lines per notch. In mode 3 a delta of 1 with line_distance 2 and 3 lines gives 6.
    // An unknown mode consumes the message without moving.
    switch (wheel_mode) {
    case 0: amount = d; break;
    case 1: amount = d * lines; break;
    case 2: amount = d * line_distance; break;
    case 3: amount = d * line_distance * lines; break;
    case 4: amount = d * page_distance; break;
    case 5: amount = d * page_distance * lines; break;
    default: return true;
    }
    const int64_t step = round_away(amount);
    value_set(value_clamp(int64_t(value) + (forward ? step : -step)), true);
    return true;
}

bool ScrollbarControl::mouse_hwheel_own(int, int, double delta, uint32_t)
{
    // A vertical scrollbar leaves the horizontal wheel to others.
    if (is_vertical() || !is_visible_enabled())
        return false;
    line_move(delta > 0);
    return true;
}

// --- Painting ---

namespace {

int setting_shape(int id, int fallback)
{
    const int v = setting_get_int(id);
    // An unset shape, 0 or negative, falls back to the built-in glyph given by the caller.
    return v > 0 ? v : fallback;
}

} // namespace

void ScrollbarControl::paint(DeviceContext& dc)
{
    if (flag_test(CONTROL_COLLAPSED))
        return;
    const bool vertical = is_vertical();
    // Brightens the surfaces by up to 15 percent as the fade proceeds; at a hover_fraction of 0.5
    // the factor is 1.075.
    const double hover = hover_state != SCROLL_HOVER_NONE ? 1.0 + 0.15 * hover_fraction : 1.0;
    if (!flag_test(CONTROL_TRANSPARENT))
        paint_background(dc);

    // The track: filled inside its outline, then framed.
    if (!track_rect.is_empty()) {
        Vector<Point> outline;
        track_outline(track_rect, outline);
        Region region;
        if (outline.count > 2 && region.polygon_create(outline)) {
            if (const Surface* s = skin_element_get(vertical ? SKIN_SCROLLBAR_INTERIOR_Y : SKIN_SCROLLBAR_INTERIOR)) {
                Rect box;
                region.box_get(box);
                // The surface is painted over the region's bounding box, so the clip is what keeps
                // it inside the notched outline. It must be popped before the frame and the arrows
                // are drawn.
                dc.clip_push_region(region.handle);
                dc.surface_paint(box, *s, 0, hover);
                dc.clip_pop();
            }
            Brush edge;
            edge.create_solid(skin_color_get(SKIN_SCROLL_FG).value);
            const int w = flag_test(CONTROL_OUTSIDE_CLIENT) ? 1 : DeviceContext::hairline_width(&dc);
            dc.region_frame(region, edge, Size(w, w));
        }
    }

    const bool black_edge = setting_get_bool(k_setting_black_control_edge);
    const int border = std::max(1, DeviceContext::hairline_width(&dc));
    // The arrows.
    if (!(scroll_flags & SCROLL_NO_ARROWS)) {
        const Rect* rects[2] = {&arrow_back_rect, &arrow_forward_rect};
        const int shapes[2] = {
            vertical ? setting_shape(k_setting_arrow_y1, 21) : setting_shape(k_setting_arrow_x1, 27),
            vertical ? setting_shape(k_setting_arrow_y2, 25) : setting_shape(k_setting_arrow_x2, 23)};
        for (int i = 0; i < 2; ++i) {
            if (rects[i]->is_empty())
                continue;
            const bool pressed = pressed_part == (i == 0 ? SCROLL_LINE_BACK : SCROLL_LINE_FORWARD);
            uint32_t element = vertical ? SKIN_SCROLL_ARROW_Y : SKIN_SCROLL_ARROW_X;
            // A disabled scrollbar draws its arrows, and further down its thumb, with the plain
            // background surface instead of the button one.
            if (flag_test(CONTROL_DISABLED))
                element = skin_background_index();
            const Surface* s = skin_element_get(int(element));
            if (!s)
                continue;
            uint32_t flags = GLYPH_SQUARE | (pressed ? (GLYPH_PRESSED | FRAME_SUNKEN) : 0);
            if (black_edge)
                flags |= FRAME_BLACK_EDGE;
            const uint32_t glyph_colour = skin_color_get(int(skin_text_index())).value;
            dc.glyph_on_surface_draw(shapes[i], glyph_colour, *s, border, flags, k_glyph_inset, *rects[i],
                                     pressed ? hover * 0.96 : hover);
        }
    }

    // The thumb.
    const Rect thumb = thumb_rect_get();
    if (thumb.is_empty())
        return;
    uint32_t element = vertical ? SKIN_SCROLL_BUTTON_Y : SKIN_SCROLL_BUTTON_X;
    if (flag_test(CONTROL_DISABLED))
        element = skin_background_index();
    const Surface* s = skin_element_get(int(element));
    if (!s)
        return;
    // Dragging and the lit half of the focus blink share the same darker look.
    const bool lit = pressed_part == SCROLL_THUMB || (scroll_flags & SCROLL_BLINK_LIT);
    const double factor = lit ? hover * 0.92 : hover;
    const int shape = vertical ? setting_shape(k_setting_button_y, 77) : setting_shape(k_setting_button_x, 76);
    uint32_t flags = black_edge ? FRAME_BLACK_EDGE : 0;
    // Shapes 76 and 77 are the two grip patterns drawn by hand below; other shapes are drawn as an
    // ordinary glyph on the thumb.
    if (shape != 76 && shape != 77) {
        const uint32_t glyph_colour = skin_color_get(int(skin_text_index())).value;
        dc.glyph_on_surface_draw(shape, glyph_colour, *s, border, flags | GLYPH_SQUARE, k_glyph_inset, thumb, factor);
        return;
    }
    dc.surface_rect_paint(*s, border, flags, thumb, factor);
    // The grip: three bars in a square centred in the thumb.
    Rect inside = thumb;
    inside.deflate(border);
    const int side = std::min(rect_width(inside), rect_height(inside));
    const int length = vertical ? rect_height(inside) : rect_width(inside);
    // The grip is left out unless the thumb is more than twice as long as the grip's square.
    if (side < 1 || 2 * side >= length)
        return;
    Rect square;
    square.left = inside.left + (rect_width(inside) - side) / 2;
    square.top = inside.top + (rect_height(inside) - side) / 2;
    square.right = square.left + side - 1;
    square.bottom = square.top + side - 1;
    const int narrow = int(side * 0.13);
    const int bar = std::max(1, side / 5);
    // The pitch spreads three bars from edge to edge: for a side of 20 a bar is 4 and the pitch 8,
    // so they start at 0, 8 and 16 and the last ends on 19.
    const int pitch = (side - 3 * bar) / 2 + bar;
    Color grip = s->colour1;
    if (hot_get())
        grip = grip.lightness_scaled(1.15);
    // 383 is just over half of the largest channel sum, 765. Light colours get a darker grip and
    // dark ones a lighter grip, so it stands out on both.
    grip = grip.lightened(grip.red() + grip.green() + grip.blue() >= 383 ? -0.25 : 0.25);
    for (int k = 0; k < 3; ++k) {
        Rect b = square;
        if (shape == 77) { // horizontal bars stacked down
            b.left += narrow;
            b.right -= narrow;
            b.top = square.top + k * pitch;
            b.bottom = b.top + bar - 1;
        } else { // vertical bars side by side
            b.top += narrow;
            b.bottom -= narrow;
            b.left = square.left + k * pitch;
            b.right = b.left + bar - 1;
        }
        dc.rect_fill(b, grip.value);
    }
}

} // namespace kx
