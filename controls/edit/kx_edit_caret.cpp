// The editbox's caret and selection: lines and positions, the selection
// model, placing the caret (every edit ends here), keeping it in view with
// the two scrollbars, and moving it by character, word, line and text end.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"

#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

// ===== Lines and positions =====

int32_t Editbox::line_of(int32_t pos)
{
    if (!multiline() || length() == 0)
        return 0;
    return layout_text.line_of_position(pos);
}

int32_t Editbox::caret_line_get()
{
    // A negative cache means unknown. caret_move resets it with every new position, so code that
    // sets the caret directly must do the same or this line goes stale.
    if (caret_line_cache >= 0)
        return caret_line_cache;
    // While invisible the answer is 0 but is not cached, so the real line is worked out once the
    // control is shown.
    if (!is_visible())
        return 0;
    if (multiline() && length() > 0) {
        caret_line_cache = layout_text.line_of_position(caret);
        return caret_line_cache;
    }
    return 0;
}

int32_t Editbox::caret_column_get() { return caret - line_start_get(caret_line_get()); }

int32_t Editbox::line_start_get(int32_t line)
{
    if (!multiline())
        return 0;
    // A line that does not exist is replaced by the caret's line, so callers can pass an unchecked
    // number.
    if (!layout_text.line_exists(line))
        line = line_of(caret);
    const int32_t s = layout_text.line_start(line);
    return s < 0 ? 0 : s;
}

int32_t Editbox::line_end_get(int32_t line)
{
    // This is the position of the last character, not the one after it, so an empty single-line
    // text gives -1.
    if (!multiline())
        return length() - 1;
    if (!layout_text.line_exists(line))
        line = line_of(caret);
    return layout_text.line_last_position(line);
}

int32_t Editbox::position_x(int32_t pos)
{
    const int32_t x = layout_text.x_in_line(pos, line_of(pos));
    return x < 0 ? 0 : x;
}

bool Editbox::surrogate_adjust(int32_t& pos, bool forward) const
{
    if (!wide() || pos <= 0 || pos >= length())
        return false;
    // A position between the two halves of a pair is moved off it: for a pair at 4 and 5, position
    // 5 becomes 6 going forward or 4 going back. The text's start and end cannot split a pair and
    // are left out above.
    if (edit_units::is_high(unit_at(pos - 1)) && edit_units::is_low(unit_at(pos))) {
        pos += forward ? 1 : -1;
        return true;
    }
    return false;
}

int32_t Editbox::char_units_forward(int32_t pos) const
{
    const int32_t len = length();
    if (pos < 0 || pos >= len)
        return 0;
    const int32_t u = unit_at(pos);
    const int32_t next = pos + 1 < len ? unit_at(pos + 1) : 0;
    // Two different break characters form one step, so CR LF is crossed as 2 units. Two equal
    // ones, such as LF LF, are separate line breaks and give 1 each.
    if (edit_units::is_break(u) && edit_units::is_break(next) && next != u)
        return 2;
    if (wide() && edit_units::is_high(u) && edit_units::is_low(next))
        return 2;
    return 1;
}

int32_t Editbox::char_units_back(int32_t pos) const
{
    if (pos <= 0 || pos > length())
        return 0;
    const int32_t u = unit_at(pos - 1);
    const int32_t before = pos >= 2 ? unit_at(pos - 2) : 0;
    // The mirror of char_units_forward, so that stepping right and then left over a CR LF or a
    // surrogate pair returns to the same position.
    if (edit_units::is_break(u) && edit_units::is_break(before) && before != u)
        return 2;
    if (wide() && edit_units::is_low(u) && edit_units::is_high(before))
        return 2;
    return 1;
}

bool Editbox::position_clamp(int32_t& pos)
{
    const int32_t was = pos;
    // The limits come first, then the finer correction: a masked field moves to one of its stops,
    // any other is taken off the middle of a surrogate pair. The result tells whether the position
    // changed.
    if (pos < first_editable)
        pos = first_editable;
    if (pos > length())
        pos = length();
    if (masked())
        format.seek_stop(layout_text.text, pos, pos < format.decimal_index);
    else
        surrogate_adjust(pos, true);
    return pos != was;
}

bool Editbox::caret_revalidate()
{
    int32_t p = caret;
    // A caret that is still valid is not moved, which spares the parent's query and notification
    // in caret_move.
    if (!position_clamp(p))
        return false;
    return caret_move(p, true);
}

// ===== Selection =====

bool Editbox::has_selection() const
{
    // A block counts as a selection even if it covers no text, whereas an ordinary one needs an
    // anchor that differs from the caret.
    if (select_mode == EDIT_SELECT_BLOCK)
        return true;
    return has_ordinary_selection();
}

bool Editbox::has_ordinary_selection() const
{
    return (select_mode == EDIT_SELECT_ORDINARY || select_mode == EDIT_SELECT_WORDS) && anchor != -1 &&
           anchor != caret;
}

bool Editbox::selection_get(int32_t& a, int32_t& c) const
{
    a = (select_mode == EDIT_SELECT_ORDINARY || select_mode == EDIT_SELECT_WORDS) ? anchor : -1;
    c = caret;
    // The result reports the mode and not whether anything is selected: in block mode it is true
    // while a is -1.
    return select_mode != EDIT_SELECT_NONE;
}

int32_t Editbox::selection_start() const { return has_ordinary_selection() ? std::min(anchor, caret) : caret; }

int32_t Editbox::selection_end() const { return has_ordinary_selection() ? std::max(anchor, caret) : caret; }

int32_t Editbox::selection_length() const
{
    if (select_mode == EDIT_SELECT_BLOCK)
        return 0;
    if (has_ordinary_selection())
        return std::abs(anchor - caret) + 1;
    return length();
}

void Editbox::block_rect_get(Point& first, Point& second, uint32_t flags)
{
    int32_t left = std::min(press_point.x, current_point.x);
    int32_t right = std::max(press_point.x, current_point.x);
    int32_t top = std::min(press_point.y, current_point.y);
    int32_t bottom = std::max(press_point.y, current_point.y);
    int32_t lh = layout_text.line_height();
    if (lh < 1)
        lh = 1;
    top = (top >= 0 ? top / lh : (top - lh + 1) / lh) * lh;
    bottom = ((bottom + lh - 1) / lh) * lh;
    // Unless the caller passes this flag, the block is cut to the text at the left, top and
    // bottom. The right edge is left as it is, since lines differ in width.
    if (!(flags & 0x2)) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        bottom = std::min(bottom, lh * layout_text.line_count_trimmed());
    }
    first = Point{left, top};
    second = Point{right, bottom};
}

std::vector<Editbox::BlockSpan> Editbox::block_spans()
{
    std::vector<BlockSpan> spans;
    if (select_mode != EDIT_SELECT_BLOCK)
        return spans;
    Point a, b;
    block_rect_get(a, b, 0);
    int32_t lh = layout_text.line_height();
    if (lh < 1)
        lh = 1;
    for (int32_t line = a.y / lh; line < b.y / lh; ++line) {
        if (!layout_text.line_exists(line))
            break;
        int32_t from = layout_text.position_at_x(line, a.x);
        int32_t to = layout_text.position_at_x(line, b.x);
        if (from < 0 || to < 0)
            break;
        // The left edge moves back and the right edge forward, so a surrogate pair touched by the
        // block is taken whole.
        surrogate_adjust(from, false);
        surrogate_adjust(to, true);
        // The end is never before the start, so a span can be empty but its length is never
        // negative.
        spans.push_back(BlockSpan{line, from, std::max(from, to)});
    }
    return spans;
}

String Editbox::selection_text_get()
{
    if (!is_visible() || !has_selection())
        return String();
    const std::u16string u = units_get();
    std::u16string out;
    if (select_mode == EDIT_SELECT_BLOCK) {
        // Each span is followed by a line break, the last one included, so the copied block keeps
        // one line per row.
        for (const BlockSpan& s : block_spans()) {
            out.append(u, size_t(s.from), size_t(s.to - s.from));
            out += u"\r\n";
        }
    } else {
        const int32_t from = std::min(anchor, caret);
        const int32_t n = std::abs(anchor - caret);
        // substr throws when the start lies beyond the end, so the start is checked first; the
        // count may run past the end and is cut.
        if (from >= 0 && from <= int32_t(u.size()))
            out = u.substr(size_t(from), size_t(n));
    }
    return edit_units::to_string(out, wide());
}

void Editbox::selection_changed_notify()
{
    // A blinking selection runs on the window's animation ticks.
    if ((options2 & EDIT2_SELECTION_BLINKS) && select_mode != EDIT_SELECT_NONE)
        window_requests_add(CONTROL_REQUEST_ANIMATION);
    if (has_ordinary_selection()) {
        // The layout takes an inclusive end: anchor 2 and caret 5 mark the units 2 to 4.
        layout_text.selection_set(std::min(anchor, caret), std::max(anchor, caret) - 1, -1, -1);
    } else if (select_mode == EDIT_SELECT_BLOCK) {
        layout_text.block_selection_set(press_point, current_point);
    } else {
        layout_text.selection_clear();
    }
    // The parent's handler may destroy the editbox, so it is repainted only if it is still alive.
    const ControlRef self(this);
    if (parent_get())
        parent_get()->editbox_selection_changed(this);
    if (self.alive())
        invalidate();
}

void Editbox::selection_clear()
{
    // With nothing to clear there is no notification, so callers can clear freely before every
    // move.
    if (select_mode == EDIT_SELECT_NONE && anchor == -1)
        return;
    select_mode = EDIT_SELECT_NONE;
    anchor = -1;
    selection_changed_notify();
}

void Editbox::selection_collapse(bool to_end)
{
    const bool ordinary = has_ordinary_selection();
    // The target is worked out before the clear, which drops the anchor; afterwards both ends
    // would be the caret itself. A block selection is only cleared and the caret stays.
    const int32_t target = to_end ? selection_end() : selection_start();
    selection_clear();
    if (ordinary)
        caret_move(target, true);
}

void Editbox::selection_set(int32_t a, int32_t c)
{
    // An unchanged pair returns early and sends no notification.
    if (a == anchor && c == caret)
        return;
    if (a >= 0) {
        a = std::min(a, length());
        if (wide())
            surrogate_adjust(a, true);
        anchor = a;
        // A selection by words keeps its mode when its ends change; any other mode, a block
        // included, becomes ordinary.
        if (select_mode != EDIT_SELECT_WORDS)
            select_mode = EDIT_SELECT_ORDINARY;
    } else {
        anchor = -1;
        select_mode = EDIT_SELECT_NONE;
    }
    // The anchor and mode are set before the caret moves, because caret_move looks at the mode to
    // decide on repainting. The notification follows so that the layout gets both final ends.
    caret_move(c, true);
    selection_changed_notify();
}

bool Editbox::select_all(bool caret_at_end)
{
    if (length() == 0 || !selectable())
        return false;
    if (caret_at_end)
        selection_set(0, length());
    else
        selection_set(length(), 0);
    return true;
}

int32_t Editbox::selection_anchor_get() const
{
    return (select_mode == EDIT_SELECT_ORDINARY || select_mode == EDIT_SELECT_WORDS) ? anchor : -1;
}

void Editbox::block_select(Point a, Point b)
{
    if (!multiline() || !selectable())
        return;
    // A block is described by its two points and not by text positions, so the anchor is dropped.
    anchor = -1;
    select_mode = EDIT_SELECT_BLOCK;
    press_point = a;
    current_point = b;
    selection_changed_notify();
}

void Editbox::select_on_entry()
{
    if (!(options & EDIT_SELECT_ON_TAB) || has_selection() || length() == 0 || !selectable() ||
        !is_visible_enabled())
        return;
    int32_t first = 0;
    int32_t last = length();
    if (masked()) {
        first = format.first_stop(layout_text.text);
        last = format.last_stop(layout_text.text);
    }
    // When both ends fall together at the end of the text there is nothing to select, so only the
    // caret is placed.
    if (first == last && last == length()) {
        caret_move(masked() ? format.decimal_index : 0, true);
        return;
    }
    // The caret goes to the second argument of the call below. With stops at 0 and 5 and the
    // decimal index at 5, the swap makes it selection_set(0, 5), which puts the caret at the
    // decimal point.
    if (masked() && last == format.decimal_index)
        std::swap(first, last);
    selection_set(last, first);
}

// ===== Caret placement and view =====

bool Editbox::caret_move(int32_t p, bool update_caret)
{
    if (masked()) {
        position_clamp(p);
        if (p < 0)
            return false;
    } else {
        if (wide())
            surrogate_adjust(p, true);
        p = std::max(first_editable, std::min(p, length()));
    }
    const ControlRef self(this);
    // The parent can refuse the move or change p through the pointer, which is why p is limited to
    // the text again below.
    if (parent_get() && !parent_get()->editbox_caret_move_query(this, &p))
        return false;
    if (!self.alive())
        return false;
    p = std::max(0, std::min(p, length()));
    const int32_t old = caret;
    caret = p;
    // The cache is dropped before anything is drawn, because caret_update reads the line through
    // caret_line_get.
    caret_line_cache = -1;
    const bool scrolled = caret_keep_visible();
    // A scroll has already redrawn the caret, but without remembering its x. With update_caret set
    // the second call stores that x for later moves up and down.
    if (!scrolled || update_caret)
        caret_update(true);
    if (select_mode != EDIT_SELECT_NONE)
        invalidate();
    if (parent_get())
        parent_get()->editbox_caret_moved(this);
    return old != p;
}

bool Editbox::caret_move_on_line(int32_t line, int32_t p, bool update_caret)
{
    if (!layout_text.line_exists(line))
        return false;
    const int32_t start = layout_text.line_start(line);
    const int32_t len = layout_text.line_length(line);
    const int32_t consumed = layout_text.lines.count > line ? layout_text.lines.at(line)->consumed : len;
    // The position is kept on the given line: at most one past its length and not beyond the units
    // the line consumes.
    p = std::max(start, std::min(p, start + std::min(len + 1, consumed)));
    if (masked()) {
        position_clamp(p);
        if (p < 0)
            return false;
    } else {
        if (wide())
            surrogate_adjust(p, true);
        p = std::max(first_editable, std::min(p, length()));
    }
    const ControlRef self(this);
    if (parent_get() && !parent_get()->editbox_caret_move_query(this, &p))
        return false;
    if (!self.alive())
        return false;
    p = std::max(0, std::min(p, length()));
    const int32_t old = caret;
    caret = p;
    caret_keep_visible();
    // The wanted line is cached only if the layout places the position there too; otherwise it is
    // looked up when next needed.
    caret_line_cache = line_of(p) == line ? line : -1;
    // The caret's x is not remembered here, so several moves up or down through short lines keep
    // aiming for the column they started from.
    caret_update(false);
    (void)update_caret;
    if (select_mode != EDIT_SELECT_NONE)
        invalidate();
    if (parent_get())
        parent_get()->editbox_caret_moved(this);
    return old != p;
}

bool Editbox::caret_keep_visible() { return position_keep_visible(caret); }

void Editbox::selection_keep_visible()
{
    // The anchor is brought into view first and the caret last, so the caret wins when both do not
    // fit.
    if (has_ordinary_selection())
        position_keep_visible(anchor);
    position_keep_visible(caret);
}

bool Editbox::position_keep_visible(int32_t pos)
{
    if (!is_visible())
        return false;
    bool changed = false;
    bool top_changed = false;
    const int32_t w = text_rect.right - text_rect.left + 1;
    if (w > 0 && !(multiline() && layout_text.wrap)) {
        const int32_t x = position_x(pos);
        const int32_t off = layout_text.h_scroll;
        // Unscrolled with the position in view nothing moves: the widest
        // line, a walk over every line, is not needed then.
        const bool stays = off == 0 && x <= w;
        const int32_t widest = stays ? 0 : layout_text.text_width_max();
        // With a width of 100, x 250 and a widest line of 400, the offset goes from 0 to 150, so x
        // sits at the right edge. Going back to x 50 gives 50, so x sits at the left edge. The
        // limit by the widest line avoids scrolling past the text.
        const int32_t n = stays ? 0 : std::max(0, std::min(std::min(std::max(off, x - w), widest - w), x));
        if (n != off) {
            layout_text.h_scroll = n;
            changed = true;
        }
    }
    const int32_t h = text_rect.bottom - text_rect.top + 1;
    const int32_t lh = layout_text.line_height();
    if (multiline() && layout_text.scroll_by_lines && h > 0 && lh > 0) {
        const int32_t capacity = std::max(1, std::min(h / lh + 1, layout_text.line_capacity()));
        const int32_t line = line_of(pos);
        int32_t top = layout_text.top_line;
        if (line < top)
            top = line;
        else if (line >= top + capacity)
            top = line - capacity + 1;
        if (top != layout_text.top_line) {
            layout_text.top_line_set(top);
            changed = top_changed = true;
        }
    }
    if (!changed)
        return false;
    // Only the drawing of the caret is refreshed; its remembered x stays, as scrolling is not a
    // sideways move.
    caret_update(false);
    scrollbars_update();
    invalidate();
    if (top_changed && parent_get())
        parent_get()->editbox_scrolled(this);
    return true;
}

void Editbox::top_line_set(int32_t line)
{
    if (!multiline() || !layout_text.scroll_by_lines)
        return;
    // Callers such as caret_up and caret_down pass a line one past either end, and the clamp turns
    // that into no change.
    line = std::max(0, std::min(line, layout_text.scroll_range()));
    if (line == layout_text.top_line)
        return;
    layout_text.top_line_set(line);
    caret_update(false);
    scrollbars_update();
    invalidate();
    if (parent_get())
        parent_get()->editbox_scrolled(this);
}

void Editbox::scrollbars_update()
{
    if (vscroll && vscroll->is_visible())
        vscroll->configure(0, layout_text.line_count() - 1, layout_text.visible_line_count(), layout_text.top_line);
    if (hscroll && hscroll->is_visible())
        hscroll->configure(0, layout_text.text_width_max(), text_rect.right - text_rect.left + 1,
                           layout_text.h_scroll);
    // The step sizes are set after configure, so they follow the new range and page.
    for (Control* bar : {vscroll, hscroll})
        if (bar && bar->is_visible())
            bar->steps_default();
}

void Editbox::caret_update(bool remember_x)
{
    if (options & EDIT_NO_CARET)
        return;
    if (!is_visible())
        return;
    // The x is remembered before the focus is tested, so a caret moved without the focus still has
    // the right column for later moves.
    const int32_t x = position_x(caret);
    if (remember_x)
        desired_x = x;
    if (!flag_test(CONTROL_FOCUSED)) {
        caret_hide();
        return;
    }
    const int32_t lh = std::max(1, layout_text.line_height());
    const int32_t y = multiline() ? layout_text.line_y(caret_line_get()) : 0;
    const int32_t left = text_rect.left + x - layout_text.h_scroll;
    const int32_t top = text_rect.top + y;
    // At least the framework's caret width; in overwrite mode the width of
    // the character it stands on.
    int32_t width = int32_t(measure_points_to_pixels(setting_get_double(SETTING_ID_CARET_WIDTH2)) + 0.5);
    // Adding 0.5 above rounds to whole pixels, and the limits keep a strange setting from giving a
    // caret that is invisible or very wide.
    width = std::max(1, std::min(99, width));
    if ((options & EDIT_ALWAYS_OVERWRITE) || !edit_insert_mode_get())
        width = std::max(width, layout_text.advance_at(caret));
    // The rectangle is inclusive, hence the minus ones, and its bottom is cut so that the caret
    // does not leave the text area on a partly visible line.
    caret_show(Rect(left, top, left + width - 1, std::min(top + lh - 1, text_rect.bottom)));
}

// ===== Movement =====

bool Editbox::move_with_shift(int32_t target, uint32_t flags)
{
    if ((flags & MOVE_SHIFT) && selectable()) {
        // The anchor is read before the mode is changed, since selection_anchor_get depends on the
        // mode. Without an ordinary anchor, as after a block, the selection starts at the caret's
        // place before the move.
        const int32_t a = selection_anchor_get() >= 0 ? anchor : caret;
        if (select_mode == EDIT_SELECT_BLOCK)
            select_mode = EDIT_SELECT_NONE;
        anchor = a;
        if (select_mode == EDIT_SELECT_NONE)
            select_mode = EDIT_SELECT_ORDINARY;
        caret_move(target, true);
        selection_changed_notify();
        return true;
    }
    selection_clear();
    caret_move(target, true);
    return true;
}

bool Editbox::shift_rule_at_edge(uint32_t flags)
{
    // At the text's edge the caret cannot move, but a selection without Shift is still dropped and
    // the key counts as handled. With neither a selection nor Shift the result is false, so the
    // caller can use the key otherwise.
    if (has_selection() != ((flags & MOVE_SHIFT) != 0)) {
        selection_clear();
        return true;
    }
    return false;
}

bool Editbox::caret_left(uint32_t flags)
{
    if (!is_visible() || (flags & (MOVE_CTRL | MOVE_ALT)))
        return false;
    // Without Shift an ordinary selection collapses to its lower end and the key is used up by
    // that. A block is only cleared, and the caret then moves one step as usual.
    if (has_selection() && !(flags & MOVE_SHIFT)) {
        const bool ordinary = has_ordinary_selection();
        const int32_t low = selection_start();
        selection_clear();
        if (ordinary) {
            caret_move(low, true);
            return true;
        }
    }
    if (caret <= 0)
        return shift_rule_at_edge(flags);
    // The step back covers a whole CR LF or surrogate pair but never goes before first_editable.
    int32_t p = std::max(first_editable, caret - char_units_back(caret));
    if (masked()) {
        format.seek_stop(layout_text.text, p, false);
        if (p == caret)
            return false;
    }
    return move_with_shift(p, flags);
}

bool Editbox::caret_right(uint32_t flags)
{
    if (!is_visible() || (flags & (MOVE_CTRL | MOVE_ALT)))
        return false;
    if (has_selection() && !(flags & MOVE_SHIFT)) {
        const bool ordinary = has_ordinary_selection();
        const int32_t high = selection_end();
        selection_clear();
        if (ordinary) {
            caret_move(high, true);
            return true;
        }
    }
    if (caret >= length())
        return shift_rule_at_edge(flags);
    int32_t p = caret + char_units_forward(caret);
    if (masked()) {
        format.seek_stop(layout_text.text, p, true);
        // If the format has no further stop the position comes back unchanged, and the key is
        // reported as not handled.
        if (p == caret)
            return false;
    }
    return move_with_shift(p, flags);
}

bool Editbox::caret_to_line(int32_t line, uint32_t flags)
{
    if (line < 0 || !layout_text.line_exists(line))
        return false;
    bool started = false;
    if (!(flags & MOVE_SHIFT)) {
        selection_clear();
    } else if (!has_selection() && selectable()) {
        select_mode = EDIT_SELECT_ORDINARY;
        anchor = caret;
        started = true;
    }
    // The target column comes from the remembered x, not from the caret's present place. If the
    // layout finds no position, the line's start is used.
    int32_t p = layout_text.position_at_x(line, desired_x);
    if (p < 0)
        p = layout_text.line_start(line);
    // A position inside a surrogate pair is taken forward when moving down and back when moving
    // up, as caret_down passes the rounding flag.
    surrogate_adjust(p, (flags & MOVE_ROUND_FORWARD) != 0);
    caret_move_on_line(line, p, true);
    if (started || (flags & MOVE_SHIFT))
        selection_changed_notify();
    return true;
}

bool Editbox::caret_up(uint32_t flags)
{
    if (!multiline() || (flags & MOVE_ALT))
        return false;
    // With Ctrl the view scrolls by one line and the caret keeps its text position.
    if (flags & MOVE_CTRL) {
        top_line_set(layout_text.top_line - 1);
        return true;
    }
    const int32_t line = caret_line_get() - 1;
    if (line < 0)
        return shift_rule_at_edge(flags);
    return caret_to_line(line, flags);
}

bool Editbox::caret_down(uint32_t flags)
{
    if (!multiline() || (flags & MOVE_ALT))
        return false;
    if (flags & MOVE_CTRL) {
        top_line_set(layout_text.top_line + 1);
        return true;
    }
    const int32_t line = caret_line_get() + 1;
    if (!layout_text.line_exists(line))
        return shift_rule_at_edge(flags);
    return caret_to_line(line, flags | MOVE_ROUND_FORWARD);
}

bool Editbox::caret_home(uint32_t flags)
{
    if (!is_visible() || (flags & MOVE_ALT))
        return false;
    if (flags & MOVE_CTRL)
        return caret_to_start(flags);
    int32_t p = std::max(first_editable, line_start_get(caret_line_get()));
    // The view goes back to the left edge first; the caret move then scrolls again only if the
    // position is still out of view.
    layout_text.h_scroll = 0;
    if (masked())
        format.seek_stop(layout_text.text, p, false);
    return move_with_shift(p, flags);
}

bool Editbox::caret_end(uint32_t flags)
{
    if (!is_visible() || (flags & MOVE_ALT))
        return false;
    if (flags & MOVE_CTRL)
        return caret_to_text_end(flags);
    const int32_t line = caret_line_get();
    int32_t p = multiline() ? layout_text.line_start(line) + layout_text.line_length(line) : length();
    if (masked())
        format.seek_stop(layout_text.text, p, false);
    // At the end already, a selection may still be cleared here, yet the result is false because
    // the caret did not move.
    if (p == caret) {
        shift_rule_at_edge(flags);
        return false;
    }
    return move_with_shift(p, flags);
}

bool Editbox::caret_to_position(int32_t pos, uint32_t flags)
{
    // The selection is cleared even when the caret is already at pos and the method returns false
    // below.
    if (!(flags & MOVE_SHIFT))
        selection_clear();
    pos = std::max(0, std::min(pos, length()));
    if (pos == caret)
        return false;
    if ((flags & MOVE_SHIFT) && !has_selection() && selectable()) {
        select_mode = EDIT_SELECT_ORDINARY;
        // The anchor has to take the old caret position before the move, as it marks the fixed end
        // of the new selection.
        anchor = caret;
    }
    caret_move(pos, true);
    if (flags & MOVE_SHIFT)
        selection_changed_notify();
    return true;
}

bool Editbox::caret_to_start(uint32_t flags)
{
    // With the caret already at the start caret_to_position would do nothing, so a view that was
    // scrolled away is brought back to the top here.
    if (caret == first_editable)
        top_line_set(0);
    return caret_to_position(first_editable, flags);
}

bool Editbox::caret_to_text_end(uint32_t flags) { return caret_to_position(length(), flags); }

bool Editbox::word_right(uint32_t flags)
{
    if (caret >= length())
        return false;
    int32_t p = layout_text.word_end_next(caret, 3);
    // When no later word end is found the caret goes to the end of the text, so the key still
    // makes progress.
    if (p <= caret)
        p = length();
    return caret_to_position(p, flags);
}

bool Editbox::word_left(uint32_t flags)
{
    if (caret <= 0)
        return false;
    int32_t p = layout_text.word_start_prev(caret, 1);
    if (p >= caret)
        p = 0;
    return caret_to_position(p, flags);
}

bool Editbox::caret_move_by(int32_t n)
{
    if (n == 0)
        return false;
    const bool moved = caret_move(caret + n, true);
    // caret_move leaves the anchor alone, so an existing selection grows or shrinks with the caret
    // and the layout has to be given the new ends.
    if (has_selection())
        selection_changed_notify();
    return moved;
}

} // namespace kx
