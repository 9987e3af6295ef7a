// RenditionControl: a laid-out document with scrolling, zoom, selection
// and search highlights.

#include "dialogs/kx_rendition_control.h"

#include "core/search/kx_search_expr.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "draw/kx_device_context.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_cursor.h"
#include "system/input/kx_input.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// Shows a laid-out document in a scrolling, zoomable view and lets the user select and copy from
// it. Positions in the document are in units of 1440 to the inch, while the mouse and the
// scrollbar work in pixels; x_scale and y_scale, set by layout and paint, join the two. A press
// stores an anchor, moves update the drag point, and drag_end decides whether a selection remains,
// with timer_tick scrolling while the pointer is above or below the control. Highlights refer to
// artifacts by index, so their rectangles are derived again by hilite_rects_update.
constexpr uint32_t HILITE_COLOURS[8] = {0x006EFFFF, 0x00FFFAC8, 0x00FBD399, 0x00FCAAD6,
                                        0x00EABEFC, 0x00A3C0FB, 0x0067F7D7, 0x00BEFBAD};

// The primary button held during a move.
constexpr uint32_t MOVE_LEFT = 0x8;

int32_t round_to_int(double v) { return int32_t(std::lround(v)); }

// The first place of needle in the run's text ignoring ASCII case; -1 none.
int32_t find_nocase(const Artifact& a, const std::string& needle)
{
    const int32_t n = a.text.length;
    const int32_t m = int32_t(needle.size());
    // An empty needle counts as not found; otherwise it would match at place 0 of each run.
    if (m < 1 || n < m || !a.text.data)
        return -1;
    // The last start that still fits is included: 5 characters and a needle of 3 try places 0, 1
    // and 2.
    for (int32_t i = 0; i + m <= n; ++i) {
        int32_t k = 0;
        // tolower is undefined for negative values other than EOF, hence the casts for bytes above
        // 127.
        while (k < m && std::tolower(static_cast<unsigned char>(a.text.data[i + k])) ==
                            std::tolower(static_cast<unsigned char>(needle[size_t(k)])))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

// The terms of a parsed search, depth first, an excluded one and
// everything under it skipped.
void terms_collect(const KeywordPhrase& node, std::vector<std::string>& out)
{
    for (int32_t i = 0; i < node.count; ++i) {
        const KeywordPhrase& child = *node.at(i);
        // Skipping before the recursion drops the whole branch, so words inside an excluded group
        // are not highlighted.
        if (child.mode == 0)
            continue;
        if (child.text.length > 0 && child.text.data)
            out.emplace_back(child.text.data, size_t(child.text.length));
        terms_collect(child, out);
    }
}

} // namespace

// The second modulo wraps negative numbers too: 9 gives colour 1, and -1 gives -1 + 8 = 7.
uint32_t rendition_hilite_colour(int32_t index) { return HILITE_COLOURS[((index % 8) + 8) % 8]; }

RenditionControl::RenditionControl()
{
    type = CONTROL_TYPE_RENDITION;
    flags_set(CONTROL_LAYOUT_FILL);
    scrollbar = new ScrollbarControl();
    scrollbar->vertical_set(true);
    subcontrol_add(scrollbar);
}

RenditionControl::~RenditionControl()
{
    // Leaves the window's tick list first, since a drag may still be registered and the window
    // would then tick a destroyed control.
    if (WindowBase* w = parent_get())
        w->tick_unregister(this);
    // The scrollbar was allocated by the constructor and is released here; the pointer is cleared
    // so that the null checks elsewhere hold.
    control_delete(scrollbar);
    scrollbar = nullptr;
}

void RenditionControl::subcontrols_register()
{
    // Adds the scrollbar only if it is not already owned by this control, so repeated calls do not
    // add it twice.
    if (scrollbar && scrollbar->subcontrol_owner_get() != this)
        subcontrol_add(scrollbar);
}

void RenditionControl::window_attaching()
{
    if (scrollbar)
        scrollbar->parent_set(parent_get());
}

void RenditionControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (shown && scrollbar)
        scrollbar->shown_set(true);
}

// ===== Geometry =====

void RenditionControl::scales_compute(const DeviceContext& dc)
{
    // Printing ignores the zoom. The negated comparison also sends zero, negative and NaN zooms to
    // 1.0, which keeps the divisions below valid.
    const double z = dc.is_printer() || !(zoom > 0) ? 1.0 : zoom;
    const int dx = std::max(1, dc.dpi_x()), dy = std::max(1, dc.dpi_y());
    // Document units per pixel: 96 dpi gives 1440 / 96 = 15 at zoom 1, and 7.5 at zoom 2.
    x_scale = 1440.0 / z / dx;
    y_scale = 1440.0 / z / dy;
}

int32_t RenditionControl::scroll_y_get() const { return scrollbar ? scrollbar->value : 0; }

void RenditionControl::scroll_y_set(int32_t y)
{
    if (scrollbar)
        scrollbar->value_set(y, true);
}

void RenditionControl::scroll_to_end()
{
    // Puts the last view's worth of pixels on screen: a height of 1000 in a view of 300 asks for
    // 700. A document shorter than the view asks for a negative value, left to the scrollbar to
    // handle.
    scroll_y_set(pixel_height - (inner_rect().bottom - inner_rect().top + 1));
}

// There is no horizontal scrolling, so only the offset is removed: pixel 10 at scale 15 with
// offset 20 gives 130.
int32_t RenditionControl::document_x(int32_t view_x) const { return round_to_int(view_x * x_scale) - offset_x; }

int32_t RenditionControl::document_y(int32_t view_y) const
{
    // The scroll position is in pixels, so it is added before scaling and the offset, in document
    // units, is taken off afterwards.
    return round_to_int((scroll_y_get() + view_y) * y_scale) - offset_y;
}

bool RenditionControl::inside(int x, int y) const
{
    // Rectangle edges are inclusive in this control, which is why sizes are computed as right -
    // left + 1.
    return x >= inner_rect().left && x <= inner_rect().right && y >= inner_rect().top && y <= inner_rect().bottom;
}

void RenditionControl::layout()
{
    const Rect own = outer_rect();
    // An inverted rectangle means there is no room: the scrollbar is hidden and the scales keep
    // their former values.
    if (own.right < own.left || own.bottom < own.top) {
        inner_rect_set(own);
        if (scrollbar)
            scrollbar->shown_set(false);
        return;
    }
    Rect rest = own;
    if (scrollbar) {
        Rect bar = own;
        // With inclusive edges, a right edge of 199 and a spacing of 16 put the bar at 184 to 199
        // and end the rest at 183.
        bar.left = own.right - std::max(1, spacing_get()) + 1;
        scrollbar->rect_set(bar);
        rest.right = bar.left - 1;
    }
    rest.deflate(border_width_get());
    inner_rect_set(rest);
    // The mouse handlers convert with these scales, so they are refreshed from the measuring
    // context before anything below uses them.
    scales_compute(measure_dc_get());
    const int32_t h = inner_rect().bottom - inner_rect().top + 1;
    // view_height_changed runs only for a real change of height, not for each layout.
    if (h != view_height) {
        view_height = h;
        view_height_changed();
    }
    if (is_visible() && scrollbar) {
        scrollbar->shown_set(true);
        scrollbar_update();
    }
}

void RenditionControl::scrollbar_update()
{
    if (!scrollbar)
        return;
    // Brings the rendition up to date first, because pixel_height is read below; hidden controls
    // skip that work.
    if (is_visible() && scrollbar->is_visible())
        (void)rendition_prepare(false);
    const int32_t h = std::max(0, inner_rect().bottom - inner_rect().top + 1);
    if (rendition) {
        // The range reaches one view height past the document: 800 pixels in a view of 200 give 0
        // to 1000.
        scrollbar->range_set(0, std::max(0, pixel_height + h));
        scrollbar->page_distance = std::max(1, h);
        scrollbar->button_size_set(h);
        // The value is put in again after the range and sizes, which may have changed under it.
        scrollbar->value_set(scrollbar->value, false);
        scrollbar->steps_default();
    } else {
        scrollbar->reset();
    }
}

void RenditionControl::scrollbar_changed(Control* bar, int)
{
    // A repaint is enough, since paint reads the scroll position from the scrollbar itself.
    if (bar == scrollbar)
        invalidate();
}

// ===== Painting =====

void RenditionControl::background_paint(DeviceContext& dc, const Rect& r)
{
    dc.rect_fill(r, 0x00FFFFFF);
    const int b = border_width_get();
    if (b > 0)
        dc.patblt_fill(r, 0x00808080, b);
}

void RenditionControl::positions_ordered(RenditionPosition& a, RenditionPosition& b) const
{
    // Within one artifact the character decides; between artifacts the higher one comes first,
    // then the one further left. Equal positions count as ordered and are not swapped.
    const auto before = [](const RenditionPosition& p, const RenditionPosition& q) {
        const Rect& r = p.artifact->rect;
        const Rect& s = q.artifact->rect;
        if (p.index == q.index)
            return p.character <= q.character;
        if (r.top != s.top)
            return r.top < s.top;
        return r.left <= s.left;
    };
    if (!before(a, b))
        std::swap(a, b);
}

void RenditionControl::selection_fill(DeviceContext& dc, int32_t dx, int32_t dy, const Rect& area)
{
    const auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        // The drag may run up or left, so the corners are sorted before filling.
        Rect x(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
        dc.rect_fill(x, RENDITION_SELECTION_COLOUR);
    };
    if (selection_mode == RENDITION_SELECT_CHARACTER) {
        if (!selection_start.artifact || !selection_end.artifact)
            return;
        // Works on copies: the stored start and end keep the direction of the drag.
        RenditionPosition a = selection_start, b = selection_end;
        positions_ordered(a, b);
        const int32_t ax = a.artifact->rect.left + a.x + dx, bx = b.artifact->rect.left + b.x + dx;
        const int32_t at = a.artifact->rect.top + dy, ab = a.artifact->rect.bottom + dy;
        const int32_t bt = b.artifact->rect.top + dy, bb = b.artifact->rect.bottom + dy;
        // Equal tops are taken as one line, which needs a single bar between the two points.
        if (at == bt) {
            fill(ax, at, bx, ab);
        } else {
            // Across lines the first bar runs to the right edge and the last one starts at the
            // left edge.
            fill(ax, at, area.right, ab);
            fill(area.left, bt, bx, bb);
            // Lines lying between get a full-width band, if there are any: a first line ending at
            // 100 and a last one starting at 140 give 101 to 139, while a start at 101 leaves
            // nothing to fill.
            if (bt - 1 >= ab + 1)
                fill(area.left, ab + 1, area.right, bt - 1);
        }
    } else if (selection_mode == RENDITION_SELECT_BLOCK) {
        // A block takes whole lines, so the horizontal drag is ignored.
        fill(area.left, anchor_y + dy, area.right, drag_y + dy);
    } else {
        fill(anchor_x + dx, anchor_y + dy, drag_x + dx, drag_y + dy);
    }
}

void RenditionControl::paint(DeviceContext& dc)
{
    Rect back = inner_rect();
    // A negative deflate grows the view by the border, so the background covers the frame as well.
    back.deflate(-border_width_get());
    background_paint(dc, back);
    const bool transparent = dc.background_mode_get();
    const Point origin = dc.window_origin_get();
    dc.mapping_mode_push();
    // Must come before the origin is converted and the area computed, both of which use the scales
    // of this context.
    scales_compute(dc);
    const double z = dc.is_printer() || !(zoom > 0) ? 1.0 : zoom;
    // At zoom 2 only 720 units are spread over one inch of pixels, so everything appears twice as
    // large.
    const int32_t units = std::max(1, round_to_int(1440.0 / z));
    dc.mapping_mode_anisotropic();
    dc.mapping_extents_set(Size(std::max(1, dc.dpi_x()), std::max(1, dc.dpi_y())), Size(units, units));
    dc.factor_set(20.0);
    dc.window_origin_push(Point(round_to_int(origin.x * x_scale), round_to_int(origin.y * y_scale)));
    // Prepared with the mapping already in place. When this fails only the background and frame
    // are drawn, and the pops below still run.
    if (rendition_prepare(true) && rendition) {
        const int32_t scroll = scroll_y_get();
        const Rect area(round_to_int(inner_rect().left * x_scale) + offset_x,
                        round_to_int((inner_rect().top - scroll) * y_scale) + offset_y,
                        round_to_int((inner_rect().right + 1) * x_scale) - 1 + offset_x,
                        round_to_int((inner_rect().bottom + 1 - scroll) * y_scale) - 1 + offset_y);
        // Adding dx and dy takes a document point to the drawing surface, the reverse of
        // document_x and document_y. With top 10, scroll 100, scale 15 and no offset, dy is -1350,
        // so document y 1500 lands at 150, the top of the view.
        const int32_t dx = area.left, dy = area.top;
        // The clip follows the view alone, without scroll or offset, so scrolled content cannot
        // spill over the frame or the scrollbar.
        const Rect clip(round_to_int(inner_rect().left * x_scale), round_to_int(inner_rect().top * y_scale),
                        round_to_int((inner_rect().right + 1) * x_scale), round_to_int((inner_rect().bottom + 1) * y_scale));
        dc.clip_push_rect(clip);
        // Highlights go down first, the selection over them and the document last, so the fills do
        // not cover the text.
        for (const RenditionHilite& h : hilites)
            dc.rect_fill(Rect(h.rect.left + dx, h.rect.top + dy, h.rect.right + dx, h.rect.bottom + dy),
                         rendition_hilite_colour(h.colour));
        if (selecting || has_selection)
            selection_fill(dc, dx, dy, area);
        // The rendition takes its scroll with the opposite sign of dx and dy.
        rendition->scroll = Point(-dx, -dy);
        rendition->paint(&dc);
        dc.clip_pop();
    }
    dc.window_origin_pop();
    dc.mapping_mode_pop();
    dc.background_mode_set(transparent);
}

// ===== Selection =====

void RenditionControl::deselect()
{
    // With nothing selected no repaint is asked for, so callers may call this freely.
    if (!selecting && !has_selection)
        return;
    selecting = has_selection = false;
    anchor_x = anchor_y = drag_x = drag_y = RENDITION_UNSET;
    selection_start = RenditionPosition();
    selection_end = RenditionPosition();
    invalidate();
}

void RenditionControl::selection_text_get(String& out)
{
    // Emptied first, so a caller gets an empty text when there is nothing to take.
    out = String();
    if (!rendition || !has_selection)
        return;
    switch (selection_mode) {
    case RENDITION_SELECT_CHARACTER:
        if (selection_start.artifact && selection_end.artifact)
            rendition->range_text(selection_start, selection_end, out);
        break;
    case RENDITION_SELECT_BLOCK:
        // The smaller y goes first because a drag may have run upwards.
        rendition->lines_text(std::min(anchor_y, drag_y), std::max(anchor_y, drag_y), out);
        break;
    default:
        rendition->rect_text(Rect(std::min(anchor_x, drag_x), std::min(anchor_y, drag_y), std::max(anchor_x, drag_x),
                                  std::max(anchor_y, drag_y)),
                             out);
        break;
    }
}

bool RenditionControl::copy()
{
    if (!rendition || !has_selection)
        return false;
    String text;
    selection_text_get(text);
    return Rendition::clipboard_text_put(text);
}

void RenditionControl::select_all()
{
    deselect();
    if (!rendition)
        return;
    const int32_t w = inner_rect().right - inner_rect().left + 1, h = inner_rect().bottom - inner_rect().top + 1;
    if (selection_mode == RENDITION_SELECT_CHARACTER) {
        // The end is looked for right of every artifact: a fixed x would
        // fall inside a wide last line and lose it to an earlier one.
        int32_t right = 10000;
        for (int32_t i = 0; i < rendition->count; ++i)
            if (const Artifact& a = *rendition->at(i); a.drawable())
                right = std::max(right, a.rect.right + 1);
        RenditionPosition a, b;
        // Both ends must be found; if either is missing the control stays deselected, as the call
        // above left it.
        if (!rendition->hit_test(&a, HIT_FORWARD, true, 0, 0) ||
            !rendition->hit_test(&b, HIT_BACKWARD, true, right, rendition->content_bottom))
            return;
        selection_start = a;
        selection_end = b;
    } else if (selection_mode == RENDITION_SELECT_BLOCK) {
        anchor_y = 0;
        // One view height is added below the content so that the last line is surely inside.
        drag_y = round_to_int(h * y_scale) + rendition->content_bottom;
    } else {
        // Both sizes by the vertical scale, as the view is measured.
        anchor_x = anchor_y = 0;
        drag_x = round_to_int(w * y_scale);
        drag_y = round_to_int(h * y_scale) + rendition->content_bottom;
    }
    // Set directly, without passing drag_end, so the drag threshold does not apply.
    has_selection = true;
    selecting = false;
    invalidate();
}

void RenditionControl::drag_end()
{
    if (!selecting)
        return;
    // In character mode the drag point stays unset until the first move, so a plain click ends
    // here.
    if (drag_x == RENDITION_UNSET && drag_y == RENDITION_UNSET) {
        deselect();
        return;
    }
    // An unset drag coordinate stands in as the anchor and adds no distance, so a block press that
    // never moved measures zero.
    const double ddx = double(drag_x == RENDITION_UNSET ? anchor_x : drag_x) - (anchor_x == RENDITION_UNSET ? 0 : anchor_x);
    const double ddy = double(drag_y == RENDITION_UNSET ? anchor_y : drag_y) - (anchor_y == RENDITION_UNSET ? 0 : anchor_y);
    // This is the squared distance in document units divided by the scale, not a pixel count: 30
    // units sideways at scale 15 give 900 / 15 = 60 to compare with the threshold.
    const double d = (ddx * ddx + ddy * ddy) / (x_scale > 0 ? x_scale : 1.0);
    if (d > RENDITION_DRAG_THRESHOLD) {
        selecting = false;
        has_selection = true;
        invalidate();
    } else {
        deselect();
    }
}

bool RenditionControl::mouse_down(int x, int y, uint32_t flags)
{
    // Cleared before the early returns, so that a refused press cannot make a later release look
    // like a quick click.
    press_tick = 0;
    if (flags & (MOUSE_RIGHT | MOUSE_MIDDLE))
        return false;
    if (!inside(x, y))
        return false;
    // The click is still taken without a document, but no drag begins.
    if (!rendition)
        return true;
    // The old selection falls on the press itself, before it is known whether a new one will
    // follow.
    has_selection = false;
    selecting = false;
    const int32_t dx = document_x(x - inner_rect().left), dy = document_y(y - inner_rect().top);
    anchor_x = anchor_y = drag_x = drag_y = RENDITION_UNSET;
    switch (selection_mode) {
    case RENDITION_SELECT_CHARACTER: {
        anchor_x = dx;
        anchor_y = dy;
        RenditionPosition p;
        // Looks forward from the point, then backward, so a click past the last text still finds
        // an end. If both fail, selecting stays false and the moves that follow are ignored.
        if (!rendition->hit_test(&p, HIT_FORWARD, true, dx, dy) && !rendition->hit_test(&p, HIT_BACKWARD, true, dx, dy)) {
            invalidate();
            return true;
        }
        selection_start = selection_end = p;
        break;
    }
    case RENDITION_SELECT_BLOCK:
        // The horizontal drag is left unset on purpose; drag_end then counts only the vertical
        // distance until a move sets it.
        anchor_y = drag_y = dy;
        anchor_x = dx;
        drag_x = RENDITION_UNSET;
        break;
    default:
        anchor_x = drag_x = dx;
        anchor_y = drag_y = dy;
        break;
    }
    selecting = true;
    focus_set(true);
    invalidate();
    // Ticks drive the scrolling during a drag; timer_tick removes the registration once the drag
    // is over.
    if (WindowBase* w = parent_get())
        w->tick_register(this);
    // Zero means that no press is pending, so a real tick count of 0 is stored as 1.
    press_tick = pf_tick_count();
    if (press_tick == 0)
        press_tick = 1;
    return true;
}

bool RenditionControl::mouse_move(int x, int y, uint32_t flags)
{
    if (!selecting || !rendition)
        return false;
    // Outside the view the end of the selection stays where it was, and scrolling is left to
    // timer_tick.
    if (!inside(x, y))
        return true;
    // The release was not seen here, so the drag is finished now instead of following a pointer
    // with no button held.
    if (!(flags & MOVE_LEFT)) {
        drag_end();
        return true;
    }
    const int32_t dx = document_x(x - inner_rect().left), dy = document_y(y - inner_rect().top);
    switch (selection_mode) {
    case RENDITION_SELECT_CHARACTER: {
        drag_x = dx;
        drag_y = dy;
        RenditionPosition p;
        // At or below the anchor the search runs backward, above it forward. A miss keeps the last
        // end found.
        if (rendition->hit_test(&p, dy >= anchor_y ? HIT_BACKWARD : HIT_FORWARD, true, dx, dy)) {
            selection_end = p;
            invalidate();
        }
        break;
    }
    case RENDITION_SELECT_BLOCK:
        // Only vertical movement alters a block, so sideways moves cause no repaint.
        if (dy != drag_y) {
            drag_y = dy;
            drag_x = dx;
            invalidate();
        }
        break;
    default:
        if (dx != drag_x || dy != drag_y) {
            drag_x = dx;
            drag_y = dy;
            invalidate();
        }
        break;
    }
    return true;
}

bool RenditionControl::mouse_up(int, int, uint32_t flags)
{
    if (flags & (MOUSE_RIGHT | MOUSE_MIDDLE))
        return false;
    // Read before drag_end clears it, so the answer tells whether this release ended a drag.
    const bool was = selecting;
    drag_end();
    // A release this soon after the press counts as a click and drops the selection, even if the
    // drag passed the threshold.
    if (press_tick != 0 && pf_tick_count() - press_tick < RENDITION_QUICK_RELEASE_MS)
        deselect();
    // With no press pending, another release cannot drop a selection, such as the word chosen by
    // double_click.
    press_tick = 0;
    return was;
}

bool RenditionControl::double_click(int x, int y, uint32_t)
{
    if (!rendition || !inside(x, y))
        return false;
    RenditionPosition p;
    // A miss, or something other than text, still counts as handled, and the selection is left
    // alone.
    if (!rendition->hit_test(&p, HIT_FORWARD, false, document_x(x - inner_rect().left), document_y(y - inner_rect().top)) ||
        !p.artifact || !p.artifact->is_text())
        return true;
    int start = 0, end = 0;
    if (!p.artifact->text.word_bounds_at(p.character, start, end))
        return true;
    // A word needs character positions, so the mode is switched and stays on character afterwards.
    selection_mode = RENDITION_SELECT_CHARACTER;
    // Both ends lie in the same artifact, so positions_ordered compares them by character alone.
    selection_start = RenditionPosition{p.index, p.artifact, start, Rendition::text_x(*p.artifact, start)};
    selection_end = RenditionPosition{p.index, p.artifact, end, Rendition::text_x(*p.artifact, end)};
    has_selection = true;
    selecting = false;
    invalidate();
    return true;
}

void RenditionControl::timer_tick()
{
    WindowBase* w = parent_get();
    // The button is polled because its release may happen outside the control. Once the drag is
    // over the control ends it and takes itself off the tick list.
    if (!selecting || !mouse_primary_down()) {
        if (selecting)
            drag_end();
        if (w)
            w->tick_unregister(this);
        return;
    }
    PfPoint at{};
    if (!w || !pf_get_cursor_pos(&at))
        return;
    Rect screen = outer_rect();
    w->rect_window_to_screen(screen);
    if (!scrollbar)
        return;
    const int32_t page = std::max(1, inner_rect().bottom - inner_rect().top + 1);
    // Scrolls by one page per tick while the pointer is above or below the control. The drag point
    // is not moved here; the next move inside the view does that.
    if (at.y < screen.top)
        scrollbar->value_set(scrollbar->value - page, true);
    else if (at.y > screen.bottom)
        scrollbar->value_set(scrollbar->value + page, true);
}

bool RenditionControl::key_down(uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & 7;
    // Taken before the scrollbar sees the key, so End goes through scroll_to_end.
    if (key == KEY_END && mods == 0) {
        scroll_to_end();
        return true;
    }
    if (scrollbar && scrollbar->key_down(key, modifiers))
        return true;
    // Escape is consumed only when there is something to deselect; otherwise it is passed on, for
    // instance to close a window.
    if (key == KEY_ESCAPE && mods == 0 && (has_selection || selecting)) {
        deselect();
        return true;
    }
    if (mods == 2 && (key == 'A' || key == 'a')) {
        select_all();
        return true;
    }
    // Consumed even with nothing selected; copy then leaves the clipboard alone.
    if ((mods == 2 && (key == 'C' || key == 'c')) || (mods == 2 && key == KEY_INSERT)) {
        (void)copy();
        return true;
    }
    return false;
}

bool RenditionControl::mouse_wheel_own(int x, int y, double notches)
{
    // The wheel works over the bar as well as over the text, and nowhere else.
    const bool on_bar = scrollbar && scrollbar->is_visible() && scrollbar->outer_rect().contains(Point(x, y));
    if (!scrollbar || (!on_bar && !inside(x, y)))
        return false;
    return scrollbar->mouse_wheel(Point(x, y), notches);
}

// ===== Highlights =====

void RenditionControl::hilites_set(const String& search_text)
{
    // The old highlights go first, so an empty or unparsable search leaves none.
    hilites.clear();
    std::vector<std::string> terms;
    if (search_text.length > 0 && search_text.data) {
        MemoryStream in;
        in.data = search_text;
        KeywordPhrase root;
        if (search_terms_parse(root, in))
            terms_collect(root, terms);
    }
    if (rendition) {
        for (size_t i = 0; i < terms.size(); ++i) {
            std::string term = terms[i];
            // The size check keeps a lone quote from matching as both ends. A quoted term of 9
            // characters keeps the 7 inside.
            if (term.size() >= 2 && term.front() == '"' && term.back() == '"')
                term = term.substr(1, term.size() - 2);
            if (term.empty())
                continue;
            for (int32_t e = 0; e < rendition->count; ++e) {
                const Artifact& a = *rendition->at(e);
                if (!a.is_text())
                    continue;
                // Only the first hit of a term in each artifact is marked; later ones in the same
                // run are not.
                const int32_t hit = find_nocase(a, term);
                if (hit < 0)
                    continue;
                RenditionHilite h;
                h.index = e;
                h.first = hit;
                h.end = hit + int32_t(term.size());
                // The colour follows the term's place in the search, so a term keeps its colour
                // across artifacts and the ninth reuses the first.
                h.colour = int32_t(i);
                hilites.push_back(h);
            }
        }
    }
    hilite_rects_update();
}

void RenditionControl::hilites_clear()
{
    if (hilites.empty())
        return;
    hilites.clear();
    invalidate();
}

void RenditionControl::hilite_rects_update()
{
    if (rendition) {
        for (RenditionHilite& h : hilites) {
            // Highlights hold an index, not a pointer, so it is checked against the present
            // artifact count before use.
            if (h.index < 0 || h.index >= rendition->count)
                continue;
            const Artifact& a = *rendition->at(h.index);
            // Widths are measured from the run's left edge; end is one past the last character, so
            // its position closes the rectangle.
            h.rect = Rect(a.rect.left + Rendition::text_x(a, h.first), a.rect.top,
                          a.rect.left + Rendition::text_x(a, h.end), a.rect.bottom);
        }
    }
    // Runs even without highlights or a document: hilites_set relies on it to wipe the old ones
    // from the screen.
    invalidate();
}

// ===== Menu and diagnostics =====

void RenditionControl::selection_mode_menu_add(Menu& menu)
{
    static const ChoiceItem items[] = {{"Block", RENDITION_SELECT_BLOCK},
                                       {"Character", RENDITION_SELECT_CHARACTER},
                                       {"Rectangle", RENDITION_SELECT_RECTANGLE},
                                       {nullptr, 0}};
    // The menu is given the address of selection_mode and writes the choice there itself, before
    // menu_command runs.
    menu.choice_submenu_add("Selection mode", &selection_mode, RENDITION_COMMAND_MODE, nullptr, items);
}

bool RenditionControl::context_menu_build(Menu& menu, uint32_t, Point at)
{
    const Rect r = outer_rect();
    if (at.x < r.left || at.x > r.right || at.y < r.top || at.y > r.bottom)
        return false;
    // The shortcuts are named only while the control has the focus.
    const bool focused = flag_test(CONTROL_FOCUSED);
    if (has_selection) {
        menu.option_add(focused ? "Copy\tCtrl+C" : "Copy", RENDITION_COMMAND_COPY, nullptr, 0);
        menu.option_add(focused ? "Deselect\tEsc" : "Deselect", RENDITION_COMMAND_DESELECT, nullptr, 0);
    }
    menu.option_add(focused ? "Select &all\tCtrl+A" : "Select &all", RENDITION_COMMAND_SELECT_ALL, nullptr, 0);
    selection_mode_menu_add(menu);
    return true;
}

bool RenditionControl::menu_command(int id)
{
    switch (id) {
    case RENDITION_COMMAND_COPY: (void)copy(); return true;
    case RENDITION_COMMAND_DESELECT: deselect(); return true;
    case RENDITION_COMMAND_SELECT_ALL: select_all(); return true;
    case RENDITION_COMMAND_MODE: {
        // The menu wrote the new mode already; what was selected goes.
        const int32_t mode = selection_mode;
        // Character mode keeps positions while the others keep anchor and drag coordinates, so a
        // selection made in one mode would be read wrongly in another.
        deselect();
        selection_mode = mode;
        return true;
    }
    default: return Control::menu_command(id);
    }
}

void RenditionControl::diagnostic_text_append(String& out)
{
    char line[96];
    // The longest line, with two numbers of 11 characters, takes 43 bytes, so the text is not cut
    // and n is its true length.
    int n = std::snprintf(line, sizeof line, "Rendition offset: %d,%d\r\n", offset_x, offset_y);
    out.append_bytes(line, n);
    n = std::snprintf(line, sizeof line, "Rendition scroll y: %d\r\n", scroll_y_get());
    out.append_bytes(line, n);
}

} // namespace kx
