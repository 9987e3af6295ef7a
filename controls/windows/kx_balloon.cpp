// Balloon help: the shared balloon window, its measuring, placing and
// outline, and the manager's request, tick and hide.

#include "controls/windows/kx_balloon.h"

#include "core/text/kx_char.h"
#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_gdi.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "system/time/kx_timer.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

constexpr int k_skin_background = 15;
constexpr int k_skin_text = 16;
constexpr int k_skin_border = 68;
constexpr int k_skin_hotkey = 83;
// This value marks a missing coordinate: in_rect treats a rectangle whose left is k_unset as
// empty, and a Point holding it in both fields means no position.
constexpr int32_t k_unset = 0x7FFFFFFF;
constexpr int k_corner = 16;

// The manager's state: one balloon for the program, GUI thread only.
struct Manager {
    // The object outlives its native window. manager_tick reads a null hwnd as pending and a live
    // one as up.
    BalloonHelpWindow* window = nullptr;
    WindowRef anchor_window;
    const Control* owner = nullptr;
    // Zero means that no balloon is up; tick_up and balloon_help_up both rely on it.
    uint32_t shown_time = 0;
    uint32_t flags = 0;
    Rect anchor_rect{k_unset, 0, 0, 0};
    // The rectangle handed to open. The cursor may also rest here before the balloon comes up, but
    // tick_up does not count it as a reason to stay.
    Rect place_rect{k_unset, 0, 0, 0};
    // No balloon while the cursor stays here (k_unset: none).
    Point remembered{k_unset, k_unset};
    // Where the tick last saw the cursor, and when it last saw it move.
    Point last_seen{k_unset, k_unset};
    uint32_t last_move = 0;
    bool timer_running = false;
    // Both flags guard against re-entry, since showing and hiding run window and control code that
    // may call back into the manager.
    bool show_running = false;
    bool hide_running = false;
};

Manager& manager()
{
    static Manager m;
    return m;
}

Point cursor_now()
{
    PfPoint p{};
    // A failed read gives the unset point, which tick_pending finds equal to an unset remembered
    // point, so no balloon comes up for an unknown position.
    if (!pf_get_cursor_pos(&p))
        return Point(k_unset, k_unset);
    return Point(p.x, p.y);
}

bool in_rect(const Rect& r, Point p)
{
    // Rectangles here include their right and bottom edges: left 10 and right 19 cover ten pixels,
    // x from 10 to 19.
    return r.left != k_unset && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool break_anywhere(int) { return true; }

void timer_routine(dummy_TimerHandle*) { balloon_help_tick(); }

void timer_start()
{
    Manager& m = manager();
    if (m.timer_running)
        return;
    // Headless runs without a timer loop drive the tick themselves; the
    // state counts as running either way.
    balloon_timer_start(timer_routine);
    m.timer_running = true;
}

void timer_stop()
{
    balloon_timer_stop();
    manager().timer_running = false;
}

// A window counts as active when it, or an owner up its chain, is the
// active window, or when the focus lies inside it.
bool anchor_active(WindowBase* w)
{
    // Validity is tested before a window is used, so a stale parent link ends the walk.
    for (WindowBase* p = w; p && WindowBase::is_valid(p); p = p->parent)
        if (p->is_active())
            return true;
    const HWND focus = pf_get_focus();
    return focus && w->hwnd_get() && (focus == w->hwnd_get() || pf_is_child(w->hwnd_get(), focus));
}

bool modal_over_balloon()
{
    // A modal window owned by the balloon blocks both sides: manager_hide leaves the balloon up,
    // and balloon_help_show refuses new requests.
    BalloonHelpWindow* b = manager().window;
    return b && b->modal_child && WindowBase::is_valid(b->modal_child);
}

void manager_hide()
{
    Manager& m = manager();
    if (modal_over_balloon())
        return;
    // Cleared ahead of the re-entry test, so even a nested hide leaves no rest area behind.
    m.anchor_rect.left = k_unset;
    if (m.hide_running)
        return;
    m.hide_running = true;
    timer_stop();
    BalloonHelpWindow* b = m.window;
    // A request still pending has no native window, so its text and owner stay in place; the
    // timer, the time and the anchor window are still dropped.
    if (b && b->hwnd_get()) {
        // The owner is taken out of the manager before it is told, so balloon_help_owner_get
        // already returns null during balloon_hidden.
        const Control* owner = m.owner;
        m.owner = nullptr;
        if (owner && Control::is_valid(owner))
            const_cast<Control*>(owner)->balloon_hidden();
        b->shown_set(false);
        b->destroy(CLOSE_NO_ASK);
        // Empty text is what tick_pending reads as nothing to show.
        b->text_part().text_set("");
    }
    m.shown_time = 0;
    // With no anchor window, the next balloon_help_show cannot match the old request, so it sets
    // its text and anchor afresh.
    m.anchor_window = WindowRef(nullptr);
    m.hide_running = false;
}

// The tick's half before the balloon is up.
void tick_pending(Manager& m, uint32_t now)
{
    BalloonHelpWindow* b = m.window;
    // Nothing to show yet; the timer keeps running.
    if (b->text_part().length() == 0 || !m.anchor_window.get())
        return;
    WindowBase* a = m.anchor_window.get();
    if (!WindowBase::is_valid(a)) {
        m.anchor_window = WindowRef(nullptr);
        return;
    }
    // These conditions end the wait instead of postponing it: the timer stops, and it takes a new
    // balloon_help_show to start it again. The later tests for age, rest time and position just
    // return and are tried again on the next tick.
    if (a->size_move || !a->hwnd_get() || !pf_is_window_enabled(a->hwnd_get()) ||
        (!(m.flags & BALLOON_INACTIVE_TOO) && !anchor_active(a)) || a->is_minimized()) {
        timer_stop();
        return;
    }
    // BALLOON_NO_WAIT skips both the age of the window and the rest time, but not the position
    // tests below.
    if (!(m.flags & BALLOON_NO_WAIT)) {
        if (now - a->created_tick < BALLOON_WINDOW_AGE_MS)
            return;
        // A negative delay setting counts as 0.
        const uint32_t delay = uint32_t(std::max(0, setting_get_int(SETTING_ID_BALLOON_DELAY)));
        // Unsigned subtraction stays right when the tick counter wraps: last_move 0xFFFFFF00 and
        // now 0x100 give 0x200, which is 512 ms.
        if (now - m.last_move < delay)
            return;
    }
    if (quit_requested()) {
        timer_stop();
        return;
    }
    const Point c = cursor_now();
    // The mouse must leave the remembered point before a balloon may come up; one pixel in either
    // direction is enough.
    if (c.x == m.remembered.x && c.y == m.remembered.y)
        return;
    if (!(m.flags & BALLOON_ANYWHERE) && !in_rect(m.anchor_rect, c) && !in_rect(m.place_rect, c))
        return;
    // On failure the request stays pending with its timer running, so a later tick can try again.
    if (!b->open(a, m.place_rect, m.flags))
        return;
    // A tick count of 0 is stored as 1, because 0 stands for not shown.
    m.shown_time = now ? now : 1;
    m.remembered = Point(k_unset, k_unset);
}

// The tick's half while the balloon is up.
void tick_up(Manager& m, uint32_t now)
{
    BalloonHelpWindow* b = m.window;
    // open makes the native window before tick_pending records the time, so a tick arriving in
    // between does nothing.
    if (m.shown_time == 0)
        return;
    // A balloon whose anchor window is gone points at nothing.
    WindowBase* a = m.anchor_window.get();
    if (!a || !WindowBase::is_valid(a) || !a->hwnd_get()) {
        manager_hide();
        return;
    }
    // The signed difference asks whether the mouse moved after the balloon came up, across a
    // counter wrap too. Shown at 5200, a move at 5000 gives -200 and the balloon stays; a move at
    // 5400 gives 200 and hides it. A move seen by the very tick that showed the balloon gives 0
    // and does not count.
    if (!(m.flags & BALLOON_KEEP_ON_MOVE) && setting_get_bool(SETTING_ID_BALLOON_HELP_HIDE_ON_MOVE) &&
        int32_t(m.last_move - m.shown_time) > 0) {
        manager_hide();
        return;
    }
    const Point c = cursor_now();
    const bool over_balloon = in_rect(b->rect_get(), c);
    // Resting on the balloon itself keeps it up just as resting on the anchor does.
    if ((m.flags & BALLOON_ANYWHERE) || in_rect(m.anchor_rect, c) || over_balloon) {
        if (setting_get_bool(SETTING_ID_USE_BALLOON_TIMEOUT)) {
            // The setting is in seconds and is held to 1 to 99: 0 gives 1000 ms, 15 gives 15000 ms
            // and 120 gives 99000 ms.
            const uint32_t limit = uint32_t(std::lround(std::clamp(setting_get_int(SETTING_ID_BALLOON_TIMEOUT), 1, 99) * 1000.0));
            if (now - m.shown_time >= limit)
                manager_hide();
        }
        return;
    }
    manager_hide();
}

void manager_tick()
{
    Manager& m = manager();
    // With no window or during shutdown the tick turns its own timer off.
    if (!m.window || shutdown_pending()) {
        timer_stop();
        return;
    }
    const uint32_t now = tick_count();
    // The tick follows the mouse: a position that changed since the last
    // tick is a movement now.
    const Point c = cursor_now();
    // This runs ahead of both halves, since each compares last_move with the present tick.
    // Movement is therefore timed to the tick that notices it, not to the moment it happened.
    if (c.x != m.last_seen.x || c.y != m.last_seen.y) {
        m.last_seen = c;
        m.last_move = now;
    }
    if (!m.window->hwnd_get())
        tick_pending(m, now);
    else
        tick_up(m, now);
}

WindowBase* owner_query()
{
    Manager& m = manager();
    // A pending request has no native window yet, so it reports no anchor.
    return m.window && m.window->hwnd_get() ? m.anchor_window.get() : nullptr;
}

bool hook_show(const BalloonTip& tip) { return balloon_help_show(tip); }

} // namespace

// --- The window ---

BalloonHelpWindow::BalloonHelpWindow()
{
    class_name.set(FRAMEWORK_BALLOON_CLASS, int(std::strlen(FRAMEWORK_BALLOON_CLASS)));
    window_kind = WINDOW_KIND_BALLOON;
    own_background_set(true);
    frame_mode = 1;
    balloon_disabled = 1;
    TextControl& t = text_part();
    t.transparent_set(true);
    t.focusable_set(false);
    // The text part only displays: it does not scroll, take edits or show a caret.
    t.options |= EDIT_NO_VSCROLL | EDIT_NO_HSCROLL | EDIT_NO_CARET | EDIT_READ_ONLY;
    t.options &= ~EDIT_SELECTION_ALWAYS_SHOWN;
    // Spacing around the text comes from margin(), which measure and outline_build add themselves.
    t.layout_text.margins.clear();
    t.layout_text.scrolling_set(false);
    t.skin_pair_set(0, k_skin_background, k_skin_text);
}

BalloonHelpWindow::~BalloonHelpWindow()
{
    title_.reset();
    detail_.reset();
    hotkey_.reset();
}

// At least 1, because the pointer height and the gaps between the parts are derived from it.
int32_t BalloonHelpWindow::line_height() { return std::max(1, text_part().layout_text.line_height()); }

namespace {
double font_size_setting()
{
    const double s = setting_get_double(SETTING_ID_BALLOON_HELP_FONT_SIZE);
    // A zero or negative setting falls back to 1.0, so the sizes scaled by it do not collapse.
    return s > 0 ? s : 1.0;
}
int32_t p(double units) { return points_to_pixels(nullptr, units); }
} // namespace

// The scaled part is cut to whole pixels before the fixed part is added: with p(0.35) at 5, p(0.1)
// at 1 and a setting of 1.5, 7.5 becomes 7 and the margin is 8.
int32_t BalloonHelpWindow::margin() { return int32_t(font_size_setting() * p(0.35)) + p(0.1); }
int32_t BalloonHelpWindow::icon_size() { return int32_t(font_size_setting() * p(2.05)); }
int32_t BalloonHelpWindow::pointer_width() { return std::max(2, int32_t(font_size_setting() * p(2.0))); }
int32_t BalloonHelpWindow::pointer_height()
{
    // With a line height of 15 the small look gets 10 pixels (10.5 cut down) and the balloon look
    // 30. outline_build must take off the same height that measure added.
    return mode == BALLOON_MODE_SMALL ? std::max(1, int32_t(0.7 * line_height())) : 2 * line_height();
}

namespace {
// A control keeps a tip text as 8-bit text, or as UTF-16 behind the bytes
// FF FE of the mark (its wide tips): the UTF-16 after the mark, else null.
const char16_t* wide_tip(const String& s)
{
    // The length test keeps the two byte reads inside the string.
    if (s.length < 2 || uint8_t(s.data[0]) != 0xFF || uint8_t(s.data[1]) != 0xFE)
        return nullptr;
    // One UTF-16 unit covers both bytes of the mark. The result points into the string's own data,
    // so it is valid only while that string is unchanged.
    return s.data_w() + 1;
}

void box_set(std::unique_ptr<TextControl>& box, const char* text, uint32_t style_add, bool right, WindowBase* w,
             const char16_t* wide = nullptr)
{
    // When wide is given it alone decides. Null or empty text removes the box, and the null
    // pointer is what measure, layout and outline_build read as no such part.
    if (wide ? !*wide : !text || !*text) {
        box.reset();
        return;
    }
    if (!box) {
        box = std::make_unique<TextControl>();
        // A box made while the window exists is attached at once; otherwise open sets its parent
        // and shows it.
        if (w && w->hwnd_get()) {
            box->parent_set(w);
            box->shown_set(true);
        }
    }
    if (wide)
        box->text_set_w(wide);
    else
        box->text_set(text);
    if (style_add)
        box->font_style_add(style_add);
    if (right)
        box->layout_text.format_code_set(TEXT_FORMAT_RIGHT);
}
} // namespace

void BalloonHelpWindow::title_set(const char* text) { box_set(title_, text, 1, false, this); }
void BalloonHelpWindow::detail_set(const char* text) { box_set(detail_, text, 2, true, this); }
void BalloonHelpWindow::hotkey_set(const char* text) { box_set(hotkey_, text, 2, true, this); }
void BalloonHelpWindow::title_set(const String& text)
{
    // A zero length is passed as null, which removes the box.
    box_set(title_, text.length ? text.data : nullptr, 1, false, this, wide_tip(text));
}
void BalloonHelpWindow::detail_set(const String& text)
{
    box_set(detail_, text.length ? text.data : nullptr, 2, true, this, wide_tip(text));
}

void BalloonHelpWindow::measure()
{
    TextControl& t = text_part();
    const int32_t lh = line_height();
    // The widest line of the text as wrapped at the current width, so open must set the wrap limit
    // and drop the old layout first.
    int32_t w = t.layout_text.text_width_max();
    int32_t extra = title_ ? title_->natural_width_get() : 0;
    // The title and the hotkey share one row: a title of 120, a hotkey of 40 and a margin of 8
    // need 176 pixels.
    if (hotkey_)
        extra += 2 * margin() + hotkey_->natural_width_get();
    w = std::max(w, extra);
    if (detail_)
        w = std::max(w, detail_->natural_width_get());
    text_width = w;
    // The text is narrowed to the width found before its height is read, so both belong to the
    // same wrapping.
    t.layout_text.width_set(std::max(1, w));
    int32_t h = t.layout_text.content_height();
    switch (mode) {
    case BALLOON_MODE_PLAIN:
        w += 2 * own_border_width;
        h += 2 * own_border_width;
        break;
    case BALLOON_MODE_BALLOON:
        // The half line and the quarter line below are the gaps that outline_build sets aside
        // again; change them in both places or the text no longer fits.
        if (title_)
            h += title_->layout_text.line_height() + lh / 2;
        if (detail_)
            h += detail_->layout_text.line_height() + lh / 4;
        if (has_icon()) {
            // The icon stands beside the text, so the taller of the two sets the height.
            h = std::max(h, icon_size());
            w += icon_size() + margin();
        }
        // One margin on the left and two on the right, as content_rect has them in outline_build.
        w += 3 * margin();
        // Two margins for the body and two lines for the pointer.
        h += 2 * margin() + 2 * lh;
        break;
    default:
        w += 2 * margin();
        h += pointer_height() + 2 * margin();
        break;
    }
    w += t.layout_text.margins.width_px(t.layout_text.dc);
    h += t.layout_text.margins.height_px(t.layout_text.dc);
    // A fixed height replaces the computed one in whichever look is set.
    if (fixed_height > 0)
        h = fixed_height;
    // Leaves the pointer room to stand on either side of the middle.
    if (mode == BALLOON_MODE_BALLOON)
        w = std::max(w, 2 * pointer_width());
    else if (mode == BALLOON_MODE_SMALL)
        w = std::max(w, 2 * lh);
    width = w;
    height = h;
}

void BalloonHelpWindow::place(const Rect& rect, uint32_t flags)
{
    Rect r;
    if (flags & BALLOON_AT_RECT) {
        // Edges are inclusive, hence the -1: left 100 and width 50 end at 149.
        r = Rect(rect.left, rect.top, rect.left + width - 1, rect.top + height - 1);
    } else {
        // The balloon is kept within its parent for BALLOON_CHILD, otherwise within the work area
        // of the parent's monitor. BALLOON_MONITOR_BOUNDS or a missing parent takes the bounds
        // found from the anchor instead.
        Rect bounds;
        if ((flags & BALLOON_CHILD) && parent && is_valid(parent))
            bounds = parent->rect_get();
        else if (parent && is_valid(parent) && !(flags & BALLOON_MONITOR_BOUNDS))
            bounds = parent->monitor_work_area_get();
        else
            bounds = anchor_bounds(rect);
        // popup_rect_place has its own bits, so the flags are translated, not passed through:
        // BALLOON_CENTRED is 0x2000 here and 64 there.
        uint32_t pf = 0;
        if (flags & BALLOON_OTHER_SIDE)
            pf |= 1;
        if (flags & BALLOON_CENTRED)
            pf |= 64;
        popup_rect_place(r, bounds, rect, Size(width, height), pf);
    }
    // Stored before the window moves, because outline_build aims the pointer by it.
    anchor = rect;
    rect_set(r);
}

HRGN BalloonHelpWindow::outline_build(const Rect& R)
{
    // The plain look has no region, and the stored places are left as they were.
    if (mode == BALLOON_MODE_PLAIN)
        return 0;
    const Rect win = rect_get();
    Rect A = anchor;
    // The anchor is in screen coordinates and R starts at 0,0, so it is moved into the window's
    // own coordinates.
    A.offset_xy(-win.left, -win.top);
    const int32_t cy = (R.top + R.bottom) / 2;
    const int32_t ay = (A.top + A.bottom) / 2;
    // The pointer goes to the side where the anchor's middle lies. For a window with top 300 and
    // height 80 and an anchor from 400 to 419, the middles are 39 and 109, so it points down.
    // Equal middles give a pointer upwards.
    points_down = ay > cy;
    const int32_t lh = line_height();
    const int32_t ph = mode == BALLOON_MODE_BALLOON ? 2 * lh : pointer_height();
    // B is the rounded body: the whole window less the strip the pointer takes.
    Rect B = R;
    if (points_down)
        B.bottom -= ph;
    else
        B.top += ph;
    const int32_t ax = (A.left + A.right) / 2;
    int32_t half = 0, bx = 0, tip = 0;
    if (mode == BALLOON_MODE_BALLOON) {
        const int32_t pw = pointer_width();
        half = pw / 2;
        const bool right = ax > (R.left + R.right) / 2;
        // The base stands one pointer width towards the middle from the anchor, so the pointer
        // slants outwards. With R from 0 to 299, a pointer width of 30 and ax 200, the base centre
        // is 170 and the tip 200.
        bx = right ? ax - pw : ax + pw;
        // The inner max keeps the upper limit from falling below the lower one in a narrow window,
        // where std::clamp would be undefined. With ax 400 in the same window, the base centre
        // stops at 269 and the tip at 299.
        bx = std::clamp(bx, R.left + pw, std::max(R.left + pw, R.right - pw));
        bx = std::clamp(bx, R.left + half, std::max(R.left + half, R.right - half));
        tip = right ? bx + pw : bx - pw;
        if (right)
            tip = std::max(std::min(tip, ax), bx + half);
        else
            tip = std::min(std::max(tip, ax), bx - half);
        // The places of the parts.
        const int32_t m = margin();
        // The counterpart of the sums in measure: a text width of 200 with a margin of 8 makes the
        // window 224 wide, and the content then runs from 8 to 207, which is again 200 pixels.
        content_rect = Rect(B.left + m, B.top + m, B.right - 2 * m, B.bottom - m);
        icon_rect = Rect();
        if (has_icon()) {
            icon_rect = Rect(B.left + m, B.top + m, B.left + m + icon_size() - 1, B.top + m + icon_size() - 1);
            content_rect.left += icon_size() + m;
        }
        // Zero without a title; title_rect then ends one pixel above its top, which is an empty
        // inclusive rectangle.
        const int32_t title_h = title_ ? title_->layout_text.line_height() + lh / 2 : 0;
        title_rect = content_rect;
        title_rect.bottom = title_rect.top - 1 + title_h;
        content_rect.top += title_h;
        // The detail is cut from the bottom of the content as the title was from its top.
        const int32_t detail_h = detail_ ? detail_->layout_text.line_height() + lh / 4 : 0;
        detail_rect = content_rect;
        detail_rect.top = detail_rect.bottom + 1 - detail_h;
        content_rect.bottom -= detail_h;
        // Moves the quarter line gap above the detail text.
        if (detail_)
            detail_rect.top += lh / 4;
        const int32_t hk_h = hotkey_ ? hotkey_->layout_text.line_height() : 0;
        const int32_t hk_w = hotkey_ ? hotkey_->natural_width_get() : 0;
        // The hotkey sits at the right end of the title's row. Without one its width is 0 and its
        // left falls one past the content's right, so the min below leaves the title at full
        // width.
        hotkey_rect = Rect(content_rect.right - hk_w + 1, title_rect.top, content_rect.right, title_rect.top + hk_h - 1);
        title_rect.right = std::min(title_rect.right, hotkey_rect.left);
    } else {
        half = lh / 2;
        bx = std::clamp(ax, R.left + lh, std::max(R.left + lh, R.right - lh));
        bx = std::clamp(bx, R.left + half, std::max(R.left + half, R.right - half));
        // The small look has an upright pointer, with its tip straight above or below the middle
        // of its base.
        tip = bx;
        const int32_t m = margin();
        content_rect = Rect(B.left + m, B.top + m, B.right - m, B.bottom - m);
    }
    // The base reaches two pixels into the body, so that the union has no seam between the two
    // shapes.
    const int32_t y1 = points_down ? B.bottom - 2 : B.top + 2;
    const int32_t y2 = points_down ? R.bottom : R.top;
    pointer_tip = Point(tip, y2);
    pointer_base_left = bx - half;
    pointer_base_right = bx + half;
    // Region rectangles exclude their right and bottom edges.
    HRGN body = pf_create_round_rect_rgn(B.left, B.top, B.right + 1, B.bottom + 1, k_corner, k_corner);
    // A tip at the bottom is put one pixel further out, for the same excluded edge as the body's.
    const PfPoint tri[3] = {{bx - half, y1}, {bx + half, y1}, {tip, y2 + (points_down ? 1 : 0)}};
    HRGN pointer = pf_create_polygon_rgn(tri, 3, 1);
    if (body && pointer)
        pf_combine_rgn(body, body, pointer, PF_RGN_OR);
    // The union was written into body, so the triangle's own handle is no longer needed.
    if (pointer)
        pf_delete_object(pointer);
    return body;
}

HRGN BalloonHelpWindow::shape_region_build()
{
    const Rect w = rect_get();
    // The window rectangle is inclusive, so a width of 224 gives a right edge of 223.
    return outline_build(Rect(0, 0, w.right - w.left, w.bottom - w.top));
}

bool BalloonHelpWindow::open(WindowBase* anchor_window, const Rect& rect, uint32_t flags)
{
    // The parent comes first: making the native window and choosing the bounds in place both
    // depend on it.
    parent_set(anchor_window);
    TextControl& t = text_part();
    // Just the plain look can have a text border; the shaped looks get their edge from
    // client_paint.
    t.borderless_set((flags & BALLOON_NO_BORDER) || mode != BALLOON_MODE_PLAIN);
    frame_kind = mode != BALLOON_MODE_PLAIN ? FRAME_KIND_SHAPED : FRAME_KIND_BORDERLESS;
    t.layout_text.break_test = (flags & BALLOON_BREAK_ANYWHERE) ? break_anywhere : is_wrap_break_char;
    style = (flags & BALLOON_CHILD) ? (WINDOW_STYLE_CHILD | WINDOW_STYLE_DISABLED | WINDOW_STYLE_NO_DROP)
                                    : (WINDOW_STYLE_POPUP | WINDOW_STYLE_DISABLED | WINDOW_STYLE_NO_DROP);
    style |= WINDOW_STYLE_UNICODE;
    if (!native_apply() || !hwnd)
        return false;
    frame_kind = mode != BALLOON_MODE_PLAIN ? FRAME_KIND_SHAPED : FRAME_KIND_BORDERLESS;
    // Boxes filled in while the balloon was pending had no window to belong to until now.
    for (TextControl* box : {title_.get(), detail_.get(), hotkey_.get()})
        if (box)
            box->parent_set(this);
    // The balloon's text size: the main text at the setting's zoom, the
    // title larger, the detail and the hotkey smaller.
    const double zoom = font_size_setting();
    // The fonts must be final before anything is measured. A setting of 1.5 gives 1.5 for the
    // text, 1.8 for the title and 1.35 for the detail and hotkey.
    t.text_zoom_set(zoom);
    t.font_update();
    if (title_) {
        title_->text_zoom_set(1.2 * zoom);
        title_->font_update();
    }
    for (TextControl* box : {detail_.get(), hotkey_.get()})
        if (box) {
            box->text_zoom_set(0.9 * zoom);
            box->font_update();
        }
    t.layout_text.centre_vertically = mode != BALLOON_MODE_PLAIN ? 1 : 0;
    // The wrap width: 65 average characters, at most 3/4 of the primary
    // screen.
    const int32_t screen_w = pf_get_system_metrics(PF_SM_CXSCREEN);
    // On a screen 1920 wide with an average character of 8, the limits are 1440 and 520, so the
    // text wraps at 520.
    const int32_t limit = std::max(1, std::min(int32_t(0.75 * screen_w), int32_t(65 * text_width_unit())));
    // measure narrowed this width and layout set a height limit for the previous balloon, so both
    // are reset before the text is laid out again.
    t.layout_text.width_set(limit);
    t.layout_text.height_limit = TEXT_NO_LIMIT;
    t.layout_text.layout_drop();
    measure();
    place(rect, flags);
    // The plain window's client height can differ from what was asked for, so the bottom edge is
    // moved by the difference: 52 wanted and 48 found add 4.
    if (mode == BALLOON_MODE_PLAIN && fixed_height <= 0) {
        const int32_t want = t.layout_text.content_height() + 2 * t.border_width_get();
        const Rect now = rect_get();
        const int32_t client_h = client_height();
        if (client_h != want)
            rect_set(Rect(now.left, now.top, now.right, now.bottom + (want - client_h)));
    }
    // The outline depends on the window's final rectangle and the anchor, so it follows all moves
    // and resizes.
    shape_update();
    flags_set(WINDOW_RELAYOUT_PENDING);
    // The parts are put in their places before the window becomes visible.
    relayout_now();
    parts_show();
    for (TextControl* box : {title_.get(), detail_.get(), hotkey_.get()})
        if (box)
            box->shown_set(true);
    // Shows the window without activating it, so the user's window keeps the focus.
    pf_show_window(hwnd, PF_SW_SHOWNA);
    pf_enable_window(hwnd, true);
    return true;
}

void BalloonHelpWindow::on_create()
{
    TextWindow::on_create();
    if (title_)
        title_->skin_pair_set(0, k_skin_background, k_skin_text);
    if (detail_)
        detail_->skin_pair_set(0, k_skin_background, k_skin_text);
    if (hotkey_)
        hotkey_->skin_pair_set(0, k_skin_background, k_skin_hotkey);
}

void BalloonHelpWindow::layout()
{
    TextWindowText& t = text_part();
    const Rect c = client_rect_get();
    if (mode == BALLOON_MODE_BALLOON || mode == BALLOON_MODE_SMALL) {
        // The places come with the outline.
        outline_build(Rect(0, 0, c.right - c.left, c.bottom - c.top));
        // content_rect and the other places were filled in by the outline_build call just above.
        t.area_set(content_rect);
        if (mode == BALLOON_MODE_BALLOON) {
            t.layout_text.height_limit = content_rect.bottom - content_rect.top + 1;
            if (title_)
                title_->rect_set(title_rect);
            if (detail_)
                detail_->rect_set(detail_rect);
            if (hotkey_)
                hotkey_->rect_set(hotkey_rect);
        }
        return;
    }
    if (fixed_height > 0) {
        const int32_t line = t.layout_text.line_height() + t.layout_text.margins.height_px(t.layout_text.dc) +
                             2 * t.border_width_get();
        // One line centred in the fixed height: with height 30 and a line of 18, the text takes
        // rows 6 to 23.
        const int32_t top = std::max(0, (height - line) / 2);
        t.area_set(Rect(0, top, width - 1, std::min(height - 1, top + line - 1)));
        return;
    }
    TextWindow::layout();
}

void BalloonHelpWindow::client_paint(DeviceContext& dc, const Rect& r)
{
    const Rect whole = client_rect_get();
    dc.rect_fill(whole, skin_color_get(k_skin_background).value);
    if (mode == BALLOON_MODE_BALLOON) {
        // A glyph takes precedence over an icon when both are given.
        if (glyph != 0) {
            Rect g = icon_rect;
            // A glyph is drawn with a tenth of the icon's size as its inset, so a 40 pixel place
            // uses 4.
            const int dx = (g.right - g.left + 1) / 10, dy = (g.bottom - g.top + 1) / 10;
            g.deflate_xy(dx, dy);
            glyph_draw(dc, glyph, g, skin_color_get(k_skin_text).value);
        } else if (icon) {
            dc.icon_draw(*icon, icon_rect, 1, 0, 1.0);
        }
    }
    if (mode != BALLOON_MODE_PLAIN) {
        // Built again from the present client size, so the drawn edge follows the window's shape.
        // The region belongs to this method and is deleted below.
        HRGN outline = outline_build(Rect(0, 0, whole.right - whole.left, whole.bottom - whole.top));
        if (outline) {
            const int32_t fw = std::max(1, p(0.1));
            HBRUSH brush = pf_create_solid_brush(skin_color_get(k_skin_border).value);
            pf_frame_rgn(dc.hdc_get(), outline, brush, fw, fw);
            pf_delete_object(brush);
            pf_delete_object(outline);
        }
    }
    // The text is painted last, over the background and the edge.
    TextWindow::client_paint(dc, r);
}

// --- The manager ---

bool balloon_help_show(const BalloonTip& tip)
{
    Manager& m = manager();
    // Hiding the old balloon can run code that asks for another; such a nested request is refused.
    // The guard clears the flag on whichever return is taken.
    if (m.show_running)
        return false;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    } guard(m.show_running);
    if (!tip.force && !setting_get_bool(SETTING_ID_BALLOON_HELP_ENABLED))
        return false;
    if (modal_over_balloon())
        return false;
    if (tip.text.length == 0) {
        // A request without text withdraws what is showing or pending.
        balloon_help_hide();
        return false;
    }
    WindowBase* a = tip.window;
    // A balloon cannot serve as the anchor of a balloon.
    if (!a || !WindowBase::is_valid(a) || a->window_kind == WINDOW_KIND_BALLOON || a->flag_test(WINDOW_BUSY))
        return false;
    if (!m.window)
        m.window = new BalloonHelpWindow;
    BalloonHelpWindow& b = *m.window;
    TextControl& t = b.text_part();
    String current;
    t.text_get(current);
    // Asking again for the same text over the same window refreshes the rectangles, flags and look
    // below without hiding a balloon that is up.
    const bool same = current.length == tip.text.length &&
                      std::memcmp(current.data, tip.text.data, size_t(tip.text.length)) == 0 && m.anchor_window.get() == a;
    if (!same) {
        balloon_help_hide();
        if (const char16_t* wide = wide_tip(tip.text))
            t.text_set_w(wide);
        else
            t.text_set(tip.text.data);
        // Set after the hide, which clears the anchor window; the same holds for the rectangle and
        // the owner further down.
        m.anchor_window = WindowRef(a);
    }
    b.fixed_height = tip.fixed_height;
    t.layout_text.layout_drop();
    // The control's rectangle is where the mouse rests; the anchor the
    // point the balloon is placed against and points at.
    const Rect& rest = tip.control_rect.left <= tip.control_rect.right ? tip.control_rect : tip.anchor;
    // A rectangle whose left lies beyond its right counts as not given, and each of the two then
    // stands in for the other.
    m.anchor_rect = rest;
    m.place_rect = tip.anchor.left <= tip.anchor.right ? tip.anchor : rest;
    m.flags = tip.flags;
    b.icon = tip.icon;
    b.glyph = tip.glyph;
    b.mode = tip.mode == BALLOON_MODE_DEFAULT ? BALLOON_MODE_BALLOON : tip.mode;
    b.title_set(tip.title);
    b.detail_set(tip.detail);
    b.hotkey_set(tip.shortcut.length ? tip.shortcut.data : nullptr);
    m.owner = tip.control;
    // With no position seen yet, the rest time starts at this request.
    if (m.last_seen.x == k_unset) {
        m.last_seen = cursor_now();
        m.last_move = tick_count();
    }
    // Needed even for a repeated request, since tick_pending may have stopped the timer.
    timer_start();
    return true;
}

void balloon_help_destroy()
{
    Manager& m = manager();
    timer_stop();
    manager_hide();
    delete m.window;
    m.window = nullptr;
    // Cleared here as well, because manager_hide returns early when a modal window is open over
    // the balloon.
    m.anchor_window = WindowRef(nullptr);
    m.owner = nullptr;
    m.remembered = m.last_seen = Point(k_unset, k_unset);
}

void balloon_help_hide_if_over(const Rect& rect)
{
    BalloonHelpWindow* b = manager().window;
    if (!b || !b->hwnd_get())
        return;
    const Rect w = b->rect_get();
    // Both rectangles are inclusive: a right edge of 99 against a left of 100 does not meet, while
    // 100 against 100 does.
    if (w.left <= rect.right && rect.left <= w.right && w.top <= rect.bottom && rect.top <= w.bottom)
        balloon_help_hide();
}

void balloon_help_mouse_remember()
{
    // The balloon's own window closing as it hides uncovers nothing.
    if (manager().hide_running)
        return;
    manager().remembered = cursor_now();
}

void balloon_help_mouse_forget() { manager().remembered = Point(k_unset, k_unset); }

BalloonHelpWindow* balloon_help_window_get() { return manager().window; }

WindowBase* balloon_help_anchor_window_get() { return manager().anchor_window.get(); }

const Control* balloon_help_owner_get() { return manager().owner; }

uint32_t balloon_help_flags_get() { return manager().flags; }

bool balloon_help_hovered()
{
    BalloonHelpWindow* b = manager().window;
    return b && b->hwnd_get() && in_rect(b->rect_get(), cursor_now());
}

bool balloon_help_timer_running() { return manager().timer_running; }

// False while open is still at work, since the native window exists before shown_time is set.
bool balloon_help_up() { return manager().window && manager().window->hwnd_get() && manager().shown_time != 0; }

void balloon_help_install()
{
    ControlBalloonHooks hooks;
    hooks.show = hook_show;
    hooks.mouse_over = balloon_help_hovered;
    hooks.mouse_position_reset = balloon_help_mouse_remember;
    hooks.owner_control = balloon_help_owner_get;
    hooks.hide_if_over = balloon_help_hide_if_over;
    control_balloon_hooks_set(hooks);
    // These three connect the framework's tick, hide and owner calls to the manager, including
    // balloon_help_tick, which timer_routine calls.
    balloon_help_tick_set(manager_tick);
    balloon_help_hide_set(manager_hide);
    balloon_help_owner_set(owner_query);
}

void balloon_help_uninstall()
{
    // The balloon is taken down while the hooks are still in place, and then the hooks are
    // emptied.
    balloon_help_destroy();
    control_balloon_hooks_set(ControlBalloonHooks());
    balloon_help_tick_set(nullptr);
    balloon_help_hide_set(nullptr);
    balloon_help_owner_set(nullptr);
}

} // namespace kx
