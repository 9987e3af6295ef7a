// A window's rectangles and the conversions between its coordinate
// spaces; moving and sizing it.

#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_paint.h"
#include "system/gdi/kx_gdi.h"
#include "system/gdi/kx_screen.h"
#include "system/gdi/kx_window_handle.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// The pair is a floor used by size_set alone, under the window's own min_width and min_height.
// min_size_set accepts smaller limits, down to 0, and the other sizing calls do not consult it.
constexpr int32_t k_least_width = 20;
constexpr int32_t k_least_height = 10;

// Sums are made in 64 bits and narrowed only after the clamp, so an edge near the 32-bit limits
// sticks at the limit instead of wrapping.
int32_t clamp_int(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); }

// Edges are inclusive: left == right is one pixel wide and passes, while right == left - 1, a
// width of 0, fails.
bool well_formed(const Rect& r) { return r.left <= r.right && r.top <= r.bottom; }

// Neither maximised nor minimised.
bool is_normal(const WindowBase& w) { return !w.flag_test(WINDOW_MAXIMIZED) && !w.is_minimized(); }

bool native_child(const WindowBase& w) { return w.hwnd && (pf_get_window_long(w.hwnd, PF_GWL_STYLE) & PF_WS_CHILD); }

} // namespace

// Grows the rectangle to the minimum by moving only right and bottom; the top left corner stays
// and a larger rectangle is never cut. With left 100, right 149 and a minimum width of 80, the
// needed edge is 100 + 80 - 1 = 179, so the 50 pixels become 80. A minimum of 0 asks for left - 1
// and leaves a well-formed rectangle alone.
void rect_min_size_apply(Rect& r, const Size& minimum)
{
    const int64_t right = int64_t(r.left) + minimum.width - 1;
    const int64_t bottom = int64_t(r.top) + minimum.height - 1;
    if (right > r.right)
        r.right = clamp_int(right, INT32_MIN, INT32_MAX);
    if (bottom > r.bottom)
        r.bottom = clamp_int(bottom, INT32_MIN, INT32_MAX);
}

// The outer rectangle on the screen, with inclusive edges. Without a native window all four edges
// are WINDOW_RECT_UNSET, so callers test hwnd or the shape before doing arithmetic on the result.
Rect WindowBase::rect_get() const
{
    if (!hwnd)
        return Rect(WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET);
    // An iconic window's system rectangle is only its parking place, so the place it will restore
    // to is used. The system keeps that in workspace coordinates, hence the extra conversion. If
    // the placement cannot be read, the plain window rectangle below is used.
    if (pf_is_iconic(hwnd)) {
        PfWindowPlacement wp;
        if (pf_get_window_placement(hwnd, &wp))
            return rect_workspace_to_screen(rect_from_exclusive(wp.normal_position));
    }
    PfRect r;
    if (!pf_get_window_rect(hwnd, &r))
        return Rect();
    return rect_from_exclusive(r);
}

Rect WindowBase::client_rect_get() const
{
    PfRect r;
    if (!hwnd || !pf_get_client_rect(hwnd, &r))
        return Rect();
    return rect_from_exclusive(r);
}

// The offset behind the client and screen conversions below. With no window, or when the system
// call fails, it is (0, 0), and those conversions then leave their input unchanged.
Point WindowBase::client_origin_get() const
{
    PfPoint p{0, 0};
    if (!hwnd || !pf_client_to_screen(hwnd, &p))
        return Point(0, 0);
    return Point(p.x, p.y);
}

Rect WindowBase::client_rect_screen_get() const
{
    Rect r = client_rect_get();
    rect_client_to_screen(r);
    return r;
}

// For a maximised window this is the rectangle it goes back to, not the one it covers now.
// rect_set writes the same restore_rect while the window is maximised.
Rect WindowBase::normal_rect_get() const
{
    if (flag_test(WINDOW_MAXIMIZED))
        return restore_rect;
    return rect_get();
}

Rect WindowBase::window_size_rect_get() const
{
    Rect r = rect_get();
    r.move_to_origin();
    return r;
}

void WindowBase::point_client_to_screen(Point& p) const
{
    const Point o = client_origin_get();
    p.x += o.x;
    p.y += o.y;
}

void WindowBase::point_screen_to_client(Point& p) const
{
    const Point o = client_origin_get();
    p.x -= o.x;
    p.y -= o.y;
}

void WindowBase::rect_client_to_screen(Rect& r) const { r.offset(client_origin_get()); }

void WindowBase::rect_screen_to_client(Rect& r) const { r.offset_back(client_origin_get()); }

// Measured from the outer corner of the window, frame included, unlike point_screen_to_client,
// which measures from the client area.
void WindowBase::point_from_screen(Point& p) const
{
    const Rect w = rect_get();
    p.x -= w.left;
    p.y -= w.top;
}

void WindowBase::point_window_to_screen(Point& p) const
{
    const Rect w = rect_get();
    p.x += w.left;
    p.y += w.top;
}

void WindowBase::rect_screen_to_window(Rect& r) const
{
    const Rect w = rect_get();
    r.offset_back(Point(w.left, w.top));
}

void WindowBase::rect_window_to_screen(Rect& r) const
{
    const Rect w = rect_get();
    r.offset(Point(w.left, w.top));
}

// Takes an inclusive screen rectangle and does one of three things with it, tested in this order:
// hands it to a pending capture, stores it as the restore rectangle of a maximised window, or
// moves the native window. Bit 0 of flags_in skips the second case, so that a maximised window is
// really moved. No minimum size is applied here.
void WindowBase::rect_set(const Rect& r, uint8_t flags_in)
{
    if (!hwnd)
        return;
    // While move_proposal_filter runs rect_proposal_adjust, this points at the proposal. The
    // rectangle is written there and the window itself must not move.
    if (rect_capture) {
        *rect_capture = r;
        content_rect_stale = true;
        return;
    }
    if (!(flags_in & 1) && flag_test(WINDOW_MAXIMIZED)) {
        restore_rect = r;
        return;
    }
    content_rect_stale = true;
    // Every rectangle given here is on the screen, as rect_get answers;
    // the system places a native child in its parent's client space.
    Rect at = r;
    if (native_child(*this))
        at.offset_back(parent_client_origin_get());
    // Inclusive edges become a size: left 10 and right 109 give 100. An inverted rectangle gives a
    // negative number, which the clamp turns into 0.
    const int64_t w = int64_t(at.right) - at.left + 1;
    const int64_t h = int64_t(at.bottom) - at.top + 1;
    pf_move_window(hwnd, at.left, at.top, clamp_int(w, 0, INT32_MAX), clamp_int(h, 0, INT32_MAX), true);
    // Marked again after the move, because moving a window can run its message handlers before the
    // call returns, and one of them may have refreshed the content rectangle meanwhile.
    content_rect_stale = true;
}

namespace {

// An owner chain longer than this has come back on itself.
constexpr int k_owner_chain_most = 4096;

} // namespace

// The answer comes from the top of the owner chain, not from this window: the walk climbs while
// every window is WINDOW_KIND_PLAIN, then tests the last one's flag, its native state and its
// foreign parent. Any other kind met on the way, this window included, ends it with false. The
// step limit stops a chain that loops, such as a window that is its own parent.
bool WindowBase::is_minimized() const
{
    const WindowBase* top = this;
    int steps = 0;
    for (const WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        if (w->window_kind != WINDOW_KIND_PLAIN)
            return false;
        top = w;
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    if (top->flag_test(WINDOW_MINIMIZED))
        return true;
    if (top->hwnd && pf_is_iconic(top->hwnd))
        return true;
    return top->parent_hwnd && pf_is_iconic(top->parent_hwnd);
}

// Asks is_minimized at every level, which matters when a window is not plain. For such a window
// over a minimised plain owner, is_minimized answers false, but the next step asks the owner and
// the result is true.
bool WindowBase::any_minimized() const
{
    int steps = 0;
    for (const WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        if (w->is_minimized())
            return true;
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    return false;
}

bool WindowBase::native_iconic() const { return hwnd && pf_is_iconic(hwnd); }

bool WindowBase::is_modal_child() const { return flag_test(WINDOW_SHOWN_MODAL) && is_valid(parent) && parent != this; }

// Moves this window and then each owner up the chain onto the monitor. The result is false only
// when this window itself has no usable rectangle; an owner without one just ends the walk, and
// the windows already moved stay moved.
bool WindowBase::move_to_monitor(int index)
{
    int steps = 0;
    for (WindowBase* w = this; w && steps < k_owner_chain_most; ++steps) {
        // Both states are dropped before the rectangle is read. On a maximised window rect_set
        // with flags 0 would only change restore_rect and nothing would move.
        if (w->flag_test(WINDOW_MAXIMIZED))
            w->maximized_set(false, 1);
        if (w->minimized_get())
            w->minimized_set(false, 1);
        Rect r = w->rect_get();
        if (!well_formed(r) || !w->hwnd) {
            if (w == this)
                return false;
            break;
        }
        r.fit_within(monitor_rect(index));
        w->rect_set(r, 0);
        w = is_valid(w->parent) ? w->parent : nullptr;
    }
    return true;
}

// The common gate for the invalidate calls below. While WINDOW2_REPAINT_PENDING is set they are
// all dropped, since invalidate has already asked for the whole content.
bool WindowBase::can_invalidate() const
{
    if (flags2 & WINDOW2_REPAINT_PENDING)
        return false;
    if (!hwnd || !pf_is_window_visible(hwnd))
        return false;
    return !pf_is_iconic(hwnd) && !flag_test(WINDOW_MINIMIZED);
}

void WindowBase::invalidate()
{
    if (!can_invalidate())
        return;
    // Must follow the can_invalidate test, which would otherwise refuse this very request.
    flags2 |= WINDOW2_REPAINT_PENDING;
    const Rect c = content_rect_get();
    if (well_formed(c))
        window_invalidate(hwnd, &c, false);
}

// Takes drawing coordinates. The window origin comes off before the scale is undone, the reverse
// of client_rect_drawing_get, which scales first and then adds the origin.
void WindowBase::invalidate_rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!can_invalidate())
        return;
    Rect r(left, top, right, bottom);
    const Point origin = window_origin_get();
    r.offset_back(origin);
    rect_unscale_outer(r);
    r.intersect(content_rect_get());
    if (well_formed(r))
        window_invalidate(hwnd, &r, false);
}

// Takes logical coordinates; removing the logical origin gives the client pixels that
// rect_invalidate_device expects.
void WindowBase::rect_invalidate(const Rect& rect)
{
    Rect r = rect;
    r.offset_back(logical_origin_get());
    rect_invalidate_device(r);
}

void WindowBase::rect_invalidate_device(const Rect& rect)
{
    if (!can_invalidate())
        return;
    Rect r = rect;
    // Only the part inside the content area is repainted. A rectangle that misses it comes out
    // inverted and is dropped by the test below.
    r.intersect(content_rect_get());
    if (well_formed(r))
        window_invalidate(hwnd, &r, false);
}

// Places a popup next to an anchor by working out two candidates and the room each leaves inside
// the bounds. Flag 4 puts it to the right of the anchor, else the left; without it, below, else
// above. Flag 1 swaps the preference. In the below or above case 64 centres it and 32 aligns the
// right edges, with 64 winning. Flags 8 and 16 clip it across and down.
Rect& popup_rect_place(Rect& out, const Rect& bounds, const Rect& anchor, const Size& size, uint32_t flags)
{
    const int64_t w = size.width;
    const int64_t h = size.height;
    int64_t first[4], second[4]; // left, top, right, bottom
    int64_t room_first, room_second;
    if (flags & 4) {
        first[0] = int64_t(anchor.right) + 1;
        first[2] = int64_t(anchor.right) + w;
        second[2] = int64_t(anchor.left) - 1;
        second[0] = int64_t(anchor.left) - w;
        first[1] = second[1] = anchor.top;
        first[3] = second[3] = int64_t(anchor.top) + h - 1;
        // Room is the distance from the candidate's far edge to the bounds. Edges are inclusive,
        // so 0 still fits and a negative value is the overhang in pixels.
        room_first = bounds.right - first[2];
        room_second = second[0] - bounds.left;
    } else {
        int64_t left;
        if (flags & 64)
            left = ((int64_t(anchor.left) + anchor.right) >> 1) - (w >> 1);
        else if (flags & 32)
            left = int64_t(anchor.right) - w + 1;
        else
            left = anchor.left;
        // Both candidates share the horizontal span. For an anchor of 100..199 and a width of 50,
        // centring gives 149 - 25 = 124, so 124..173; right alignment gives 150..199.
        first[0] = second[0] = left;
        first[2] = second[2] = left + w - 1;
        first[1] = int64_t(anchor.bottom) + 1;
        first[3] = int64_t(anchor.bottom) + h;
        second[3] = int64_t(anchor.top) - 1;
        second[1] = int64_t(anchor.top) - h;
        // With bounds 0..767, an anchor of 680..700 and a height of 100, below is 701..800 with
        // room -33 and above is 580..679 with room 580, so above is picked.
        room_first = bounds.bottom - first[3];
        room_second = second[1] - bounds.top;
    }
    // The rooms have to be swapped along with the rectangles, or the choice below would judge each
    // candidate by the other's room.
    if (flags & 1) {
        for (int i = 0; i < 4; ++i) {
            const int64_t t = first[i];
            first[i] = second[i];
            second[i] = t;
        }
        const int64_t t = room_first;
        room_first = room_second;
        room_second = t;
    }
    const int64_t* pick = first;
    // The first candidate is kept whenever it fits. If neither fits, the smaller overhang wins:
    // -30 against -10 picks the second, and a tie stays with the first.
    if (room_first < 0 && (room_second >= 0 || room_second > room_first))
        pick = second;
    Rect r(clamp_int(pick[0], INT32_MIN, INT32_MAX), clamp_int(pick[1], INT32_MIN, INT32_MAX),
           clamp_int(pick[2], INT32_MIN, INT32_MAX), clamp_int(pick[3], INT32_MIN, INT32_MAX));
    // Clipped to the bounds along one axis; a rectangle wholly outside
    // keeps one pixel, which the fit below moves in.
    if (flags & 8) {
        r.left = r.left > bounds.left ? r.left : bounds.left;
        r.right = r.right < bounds.right ? r.right : bounds.right;
        if (r.right < r.left)
            r.right = r.left;
    }
    if (flags & 16) {
        r.top = r.top > bounds.top ? r.top : bounds.top;
        r.bottom = r.bottom < bounds.bottom ? r.bottom : bounds.bottom;
        if (r.bottom < r.top)
            r.bottom = r.top;
    }
    r.fit_within(bounds);
    // Written only after the bounds and the anchor have been read for the last time, so out may be
    // the same object as either of them.
    out = r;
    return out;
}

// Falls back step by step: the monitor under this window's own rectangle, then the parent's
// answer, then the general work area. The test against this keeps a window that is its own parent
// from recursing without end.
Rect WindowBase::monitor_work_area_get() const
{
    const Rect r = rect_get();
    if (hwnd && well_formed(r))
        return monitor_work_area_for_rect(r);
    if (is_valid(parent) && parent != this)
        return parent->monitor_work_area_get();
    return work_area();
}

// Sets the outer size and also centres the window in its monitor's work area, so its earlier
// position is lost. It does nothing for a fixed-size or maximised window.
void WindowBase::size_set(int32_t width, int32_t height)
{
    if (!hwnd || flag_test(WINDOW_FIXED_SIZE) || flag_test(WINDOW_MAXIMIZED))
        return;
    const Rect work = monitor_work_area_get();
    const int32_t work_w = work.right - work.left + 1;
    const int32_t work_h = work.bottom - work.top + 1;
    const int32_t least_w = min_width > k_least_width ? min_width : k_least_width;
    const int32_t least_h = min_height > k_least_height ? min_height : k_least_height;
    int32_t w = width < least_w ? least_w : width;
    int32_t h = height < least_h ? least_h : height;
    // The cap comes after the minimum, so on a small monitor the work area wins over min_width and
    // min_height.
    if (w > work_w)
        w = work_w;
    if (h > work_h)
        h = work_h;
    // In a work area of 0..1919, a width of 800 leaves 1120 pixels, so left is 560 and right is
    // 560 + 800 - 1 = 1359.
    const int32_t left = work.left + ((work_w - w) / 2 > 0 ? (work_w - w) / 2 : 0);
    const int32_t top = work.top + ((work_h - h) / 2 > 0 ? (work_h - h) / 2 : 0);
    rect_set(Rect(left, top, left + w - 1, top + h - 1), 0);
}

// Limits for the outer size, frame included. WINDOW_RECT_UNSET leaves that dimension as it was,
// and other values are held between 0 and the work area. A normal window that is now too small is
// grown at once, with its top left corner kept.
void WindowBase::min_size_set(int32_t width, int32_t height)
{
    const Rect work = monitor_work_area_get();
    const int32_t work_w = work.right - work.left + 1;
    const int32_t work_h = work.bottom - work.top + 1;
    if (width != WINDOW_RECT_UNSET)
        min_width = clamp_int(width, 0, work_w);
    if (height != WINDOW_RECT_UNSET)
        min_height = clamp_int(height, 0, work_h);
    if (!hwnd)
        return;
    // The platform asks the window for its limits again and hands the
    // window manager the new size hints.
    pf_set_window_pos(hwnd, 0, 0, 0, 0, 0,
                      PF_SWP_NOMOVE | PF_SWP_NOSIZE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE | PF_SWP_FRAMECHANGED);
    // The new limits are stored but not applied now. For a maximised window the rect_set below
    // would replace its restore rectangle.
    if (flag_test(WINDOW_MAXIMIZED) || minimized_get())
        return;
    Rect r = rect_get();
    if (r.right - r.left + 1 < min_width || r.bottom - r.top + 1 < min_height) {
        rect_min_size_apply(r, Size(min_width, min_height));
        rect_set(r, 0);
    }
}

// Corrects a proposed rectangle in place and reports whether it changed. A maximised window gets
// its snap rectangle and a fixed-size one its fixed_rect, whatever was proposed; others may adjust
// it and are then held to the minimum size.
bool WindowBase::move_proposal_filter(Rect* r)
{
    if (!r)
        return false;
    const Rect before = *r;
    if (flag_test(WINDOW_MAXIMIZED)) {
        snap_rect_get(r, 0);
    } else if (!flag_test(WINDOW_FIXED_SIZE)) {
        // What the window sets while it adjusts lands in the proposal.
        Rect* const kept = rect_capture;
        rect_capture = r;
        rect_proposal_adjust();
        // The earlier pointer is put back, not null, so a filter that runs inside another leaves
        // the outer capture working.
        rect_capture = kept;
        // Applied after the adjustment, so that step cannot leave the proposal below the minimum.
        rect_min_size_apply(*r, Size(min_width, min_height));
    } else {
        *r = fixed_rect;
    }
    return *r != before;
}

// False means the window sets no limit of its own, and *r is then left untouched.
bool WindowBase::max_track_rect_get(Rect* r)
{
    if (!r)
        return false;
    if (flag_test(WINDOW_MAXIMIZED)) {
        snap_rect_get(r, 0);
        return true;
    }
    if (flag_test(WINDOW_FIXED_SIZE) && well_formed(fixed_rect)) {
        *r = fixed_rect;
        if (native_child(*this))
            r->offset(parent_client_origin_get());
        return true;
    }
    return false;
}

// Empty here, so the proposal goes on to the minimum size unchanged. It runs with rect_capture
// set: a rect_set made from it edits the proposal and does not move the window.
void WindowBase::rect_proposal_adjust() {}

// --- The logical and drawing spaces ---

Rect WindowBase::client_rect_logical_get() const
{
    // Logical space is client space shifted by the logical origin. Converting to it adds that
    // origin and converting back subtracts it, as the functions below do.
    Rect r = client_rect_get();
    r.offset(logical_origin_get());
    return r;
}

Rect WindowBase::client_rect_drawing_get() const
{
    Rect r = client_rect_get();
    rect_scale_edges(r);
    r.offset(window_origin_get());
    return r;
}

Size WindowBase::client_size_get() const
{
    const Rect r = client_rect_get();
    return Size(r.right - r.left + 1, r.bottom - r.top + 1);
}

int32_t WindowBase::client_width() const { return client_size_get().width; }

int32_t WindowBase::client_height() const { return client_size_get().height; }

int32_t WindowBase::client_height_scaled() const { return y_scale(client_height()); }

// The counterpart of rect_parent_relative_set: a native child is given in its parent's client
// space, any other window on the screen.
Rect WindowBase::rect_parent_relative_get() const
{
    Rect r = rect_get();
    if (native_child(*this))
        r.offset_back(parent_client_origin_get());
    return r;
}

void WindowBase::point_logical_to_screen(Point& p) const
{
    point_offset_sub(p);
    point_client_to_screen(p);
}

void WindowBase::rect_logical_to_screen(Rect& r) const
{
    r.offset_back(logical_origin_get());
    rect_client_to_screen(r);
}

void WindowBase::point_screen_to_logical(Point& p) const
{
    point_screen_to_client(p);
    point_offset_add(p);
}

void WindowBase::rect_screen_to_logical(Rect& r) const
{
    rect_screen_to_client(r);
    r.offset(logical_origin_get());
}

void WindowBase::point_screen_to_drawing(Point& p) const
{
    // The point must be logical before it is scaled, because the origins are in unscaled pixels.
    // point_drawing_to_screen undoes the two steps in the opposite order.
    point_screen_to_logical(p);
    point_scale(p);
}

void WindowBase::rect_screen_to_drawing(Rect& r) const
{
    rect_screen_to_logical(r);
    rect_scale_edges(r);
}

void WindowBase::point_drawing_to_screen(Point& p) const
{
    point_unscale(p);
    point_logical_to_screen(p);
}

void WindowBase::rect_to_screen_scaled(Rect& r) const
{
    rect_scale(r);
    rect_logical_to_screen(r);
}

void WindowBase::point_window_to_logical(Point& p) const
{
    point_window_to_screen(p);
    point_screen_to_logical(p);
}

// Prefers the framework parent, then the foreign parent handle. With neither it is (0, 0), so
// offsetting by it changes nothing.
Point WindowBase::parent_client_origin_get() const
{
    if (is_valid(parent) && parent != this)
        return parent->client_origin_get();
    Point p;
    if (parent_hwnd && window_client_origin(parent_hwnd, p))
        return p;
    return Point(0, 0);
}

void WindowBase::rect_parent_client_to_screen(Rect& r) const
{
    if (is_valid(parent) && parent != this && !parent->hwnd)
        return;
    r.offset(parent_client_origin_get());
}

void WindowBase::rect_parent_client_to_window(Rect& r) const
{
    rect_parent_client_to_screen(r);
    rect_screen_to_window(r);
}

// Only scales; no origin is added. fixed_rect_set_xywh adds the parent's origin itself afterwards.
void WindowBase::rect_parent_scaled_to_screen(Rect& r) const
{
    if (is_valid(parent) && parent != this) {
        parent->rect_scale(r);
        return;
    }
    // Only the across scale of a foreign owner's DC is known; its mapping
    // is isotropic.
    const double f = parent_hwnd ? window_scale(parent_hwnd) : 1.0;
    if (f > 0 && f != 1.0)
        r.scale_down(f, f);
}

// --- Frame sizes ---

int32_t WindowBase::border_width() const { return is_maximized_full() ? frame_width() : own_border_width; }

// A fully maximised window uses the system frame size. Otherwise own_border_width serves both
// directions.
int32_t WindowBase::border_height() const { return is_maximized_full() ? frame_height() : own_border_width; }

int32_t WindowBase::frame_width_total() const { return 2 * border_width(); }

int32_t WindowBase::frame_top_height() const { return border_height() + caption_height() + menu_bar_height(); }

// The top part already holds one border, the caption and the menu bar, so only the bottom border
// is added.
int32_t WindowBase::frame_height_total() const { return frame_top_height() + border_height(); }

Size WindowBase::frame_size_get() const { return Size(frame_width_total(), frame_height_total()); }

int32_t WindowBase::caption_height() const
{
    if (!hwnd || !window_has_caption(hwnd))
        return 0;
    // The ::kx:: is needed: inside the class the bare name finds this member, and the call would
    // recurse.
    return framework_frame ? caption_height_get() : ::kx::caption_height();
}

int32_t WindowBase::menu_bar_height() const { return menu_bar ? menubar_height_get() : 0; }

bool WindowBase::shadow_shown() const
{
    if (framework_frame || native_child(*this))
        return false;
    return drop_shadow_enabled();
}

int32_t WindowBase::shadow_size_get() const { return inches_to_pixels_y(shadow_shown() ? 0.08 : 0.01); }

// --- Sizing ---

void WindowBase::size_set_doubled(int32_t width, int32_t height) { size_set(2 * width, 2 * height); }

void WindowBase::client_size_set(int32_t width, int32_t height)
{
    // The frame is added to get an outer size, so size_set's limits, its refusals and its centring
    // apply to client sizes too.
    size_set(width + frame_width_total(), height + frame_height_total());
}

void WindowBase::client_size_set_doubled(int32_t width, int32_t height) { client_size_set(2 * width, 2 * height); }

// Changes the size by the difference from the present client area, so the frame need not be known
// and the top left corner stays. From 400x300 to 500x280, right moves by 100 and bottom by -20.
// Unlike client_size_set it neither centres nor applies the minimum itself.
void WindowBase::client_size_set_normal(Size size)
{
    if (!hwnd || !is_normal(*this))
        return;
    const Size now = client_size_get();
    Rect r = rect_get();
    r.right += size.width - now.width;
    r.bottom += size.height - now.height;
    rect_set(r, 0);
}

void WindowBase::client_height_set(int32_t height)
{
    if (!hwnd || flag_test(WINDOW_MAXIMIZED) || flag_test(WINDOW_FIXED_SIZE))
        return;
    Rect r = rect_get();
    r.bottom += height - client_height();
    rect_set(r, 0);
}

void WindowBase::client_height_set_scaled(int32_t height) { client_height_set(y_unscale(height)); }

// The limit is stored as an outer width, using the frame as it is at the time of the call; a later
// change of the frame does not update it.
void WindowBase::min_client_width_set(int32_t width) { min_size_set(frame_width_total() + width, WINDOW_RECT_UNSET); }

void WindowBase::min_client_height_set(int32_t height)
{
    min_size_set(WINDOW_RECT_UNSET, frame_height_total() + height);
}

void WindowBase::resize_by_fraction(double f)
{
    if (!hwnd || !enlarge_allowed())
        return;
    Rect r = rect_get();
    if (!well_formed(r))
        return;
    // Deflating by -f enlarges the rectangle for a positive f and shrinks it for a negative one.
    r.deflate_by_fraction(-f);
    r.fit_within(monitor_work_area_get());
    rect_set(r, 0);
}

void WindowBase::rect_parent_relative_set(Rect r)
{
    if (native_child(*this))
        r.offset(parent_client_origin_get());
    rect_set(r, 0);
}

// The size flag is off during the move because move_proposal_filter answers with the stored
// fixed_rect while it is set. That still holds the old rectangle, so a proposal filtered during
// the move would be turned back to it.
void WindowBase::fixed_rect_set(const Rect& r)
{
    flags_clear(WINDOW_FIXED_SIZE);
    rect_set(r, 0);
    flags_set(WINDOW_FIXED_SIZE);
    fixed_rect = r;
}

void WindowBase::fixed_rect_set_xywh(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Rect r;
    r.set_pos_size(x, y, width, height);
    // Scaling comes before the parent's origin is added, since the origin is already in screen
    // pixels and must not be scaled.
    rect_parent_scaled_to_screen(r);
    // The system places a native child in its parent's client space, as
    // the rectangle was given; rect_set takes screen rectangles and takes
    // the parent's client origin off again for a child.
    if (native_child(*this))
        rect_parent_client_to_screen(r);
    fixed_rect_set(r);
}

// --- Hit tests ---

namespace {

// Shared by the hit tests below: a window that is hidden, or whose owner chain counts as
// minimised, contains no point even though it still has a rectangle.
bool hit_testable(const WindowBase& w) { return w.hwnd && pf_is_window_visible(w.hwnd) && !w.is_minimized(); }

} // namespace

// Takes a point in client coordinates; the other point tests here take screen coordinates.
bool WindowBase::point_in_client(Point p) const { return hit_testable(*this) && client_rect_get().contains(p); }

bool WindowBase::point_in_client_screen(Point p) const
{
    return hit_testable(*this) && client_rect_screen_get().contains(p);
}

bool WindowBase::point_in_window(Point p) const { return hit_testable(*this) && rect_get().contains(p); }

bool WindowBase::hovered() const
{
    PfPoint p{0, 0};
    return hit_testable(*this) && pf_get_cursor_pos(&p) && rect_get().contains(Point(p.x, p.y));
}

// --- Monitors ---

int WindowBase::monitor_index_get() const
{
    // Uses the restore rectangle of a maximised window, so the index is that of the monitor it
    // returns to. monitor_area_get uses the rectangle the window has now.
    const Rect r = normal_rect_get();
    if (hwnd && well_formed(r))
        return monitor_index_for_rect(r);
    if (is_valid(parent) && parent != this)
        return parent->monitor_index_get();
    return monitor_primary_index();
}

Rect WindowBase::monitor_area_get() const
{
    const Rect r = rect_get();
    if (hwnd && well_formed(r))
        return monitor_area_for_rect(r);
    if (is_valid(parent) && parent != this)
        return parent->monitor_area_get();
    return monitor_rect(monitor_primary_index());
}

Size WindowBase::work_area_size_get() const
{
    const Rect w = monitor_work_area_get();
    return Size(w.right - w.left + 1, w.bottom - w.top + 1);
}

// Pulls a window back into its monitor's work area. Native children are left alone, as their place
// belongs to the parent, and so are minimised windows.
void WindowBase::keep_on_screen()
{
    if (!is_valid() || !hwnd || native_child(*this) || is_minimized())
        return;
    if (flag_test(WINDOW_MAXIMIZED)) {
        // Maximising again in the same mode lays the window out afresh; rect_set with flags 0
        // would only alter the restore rectangle.
        maximized_set(true, maximize_mode);
        return;
    }
    // Native children were turned away above, so this is a screen rectangle and can be compared
    // with the work area.
    Rect r = rect_parent_relative_get();
    if (!well_formed(r))
        return;
    if (r.fit_within(monitor_work_area_get()))
        rect_set(r, 0);
}

} // namespace kx
