// The editbox's mouse: a press places the caret and starts selecting,
// dragging extends the selection (word by word after a double-click press,
// a rectangle with Alt in a multi-line field) with automatic scrolling at
// the edges on the window's timer, the release ends it; a double click
// selects a word or a whole line; the wheel scrolls.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"

#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/time/kx_ticks.h"
#include "platform/win/pf_win_keys.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The word rule on UTF-16 units: letters, digits and the underscore of
// ASCII, and every unit from 128 on that is not a blank or punctuation of
// the common ranges.
bool word_unit(int32_t c)
{
    if (c < 128)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || c == 0x3000 || (c >= 0x3001 && c <= 0x3003) || c == 0xFEFF)
        return false;
    // The exceptions 0xAA, 0xB5 and 0xBA are letters that sit among the Latin-1 punctuation, so
    // they stay part of a word.
    if (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA)
        return false;
    // The multiplication and division signs lie inside the Latin-1 letter range and have to be
    // taken out one by one.
    return c != 0xD7 && c != 0xF7;
}

} // namespace

Point Editbox::layout_point_get(Point p)
{
    const int32_t lh = std::max(1, layout_text.line_height());
    return Point{p.x - text_rect.left + layout_text.h_scroll,
                 p.y - text_rect.top + (multiline() ? lh * layout_text.top_line : 0)};
}

// Gives a usable position for a point anywhere, even outside the text, so callers can pass a
// pointer that has left the field. The result lies between 0 and length(), and line is an existing
// line, or 0 in a single-line field.
int32_t Editbox::position_at_point(Point p, int32_t& line)
{
    const Point q = layout_point_get(p);
    const int32_t lh = std::max(1, layout_text.line_height());
    const int32_t count = std::max(1, layout_text.line_count());
    line = 0;
    if (multiline()) {
        const int32_t y = q.y;
        line = y < 0 ? -1 : y / lh;
        line = std::max(0, std::min(line, count - 1));
    }
    int32_t pos = layout_text.position_at_x(line, q.x);
    if (pos < 0)
        pos = multiline() ? std::max(0, layout_text.line_start(line)) : 0;
    pos = std::max(0, std::min(pos, length()));
    surrogate_adjust(pos, false);
    return pos;
}

bool Editbox::caret_to_point(Point p)
{
    int32_t line = 0;
    const int32_t pos = position_at_point(p, line);
    // The line goes along with the position because at a wrap the same position can be the end of
    // one line and the start of the next.
    const bool moved = multiline() ? caret_move_on_line(line, pos, true) : caret_move(pos, true);
    // Set after the move so that the pointer's own x is what remains, even where it lies beyond
    // the end of the line.
    desired_x = layout_point_get(p).x;
    return moved;
}

bool Editbox::caret_to_end()
{
    selection_clear();
    return caret_move(length(), true);
}

void Editbox::mouse_selecting_set(bool on)
{
    if (!on) {
        mouse_selecting_end();
        return;
    }
    options |= EDIT_MOUSE_SELECTING;
    // timer_tick lowers this by one a tick and selection_follow_point scrolls once it is below 1,
    // then sets it to 2 again. Scrolling therefore happens on every second tick.
    auto_scroll_countdown = 2;
    press_begin();
    window_requests_add(CONTROL_REQUEST_REPEAT);
}

void Editbox::mouse_selecting_end()
{
    // Several paths can end the same selecting: the release, a move without the button, the timer.
    // The flag makes the request's removal and press_end run once for each start.
    if (!(options & EDIT_MOUSE_SELECTING))
        return;
    options &= ~EDIT_MOUSE_SELECTING;
    window_requests_remove(CONTROL_REQUEST_REPEAT);
    press_end();
}

// Grows from pos in both directions over units of the same kind. In "ab  cd" position 1 gives 0 to
// 2 and position 2 gives the blanks, 2 to 4. At or past the end of the text the range is empty.
void Editbox::word_range_at(int32_t pos, int32_t& from, int32_t& to) const
{
    const int32_t n = length();
    from = to = pos;
    if (pos >= n)
        return;
    // 0 a word unit, 1 a blank, 2 anything else; a line break ends all.
    const auto kind = [this](int32_t p) {
        const int32_t c = unit_at(p);
        return word_unit(c) ? 0 : (c == ' ' || c == '\t') ? 1 : 2;
    };
    const int32_t k = kind(pos);
    const auto same = [&](int32_t p) { return unit_at(p) != '\n' && unit_at(p) != '\r' && kind(p) == k; };
    while (from > 0 && same(from - 1))
        --from;
    while (to < n && same(to))
        ++to;
    // Only a line break can leave the range empty, since same() refuses the break itself. The
    // range then takes the one character there.
    if (to == from)
        to = from + char_units_forward(from);
}

// Shared by mouse_move and timer_tick, so the selection keeps growing while the pointer rests
// beyond an edge.
void Editbox::selection_follow_point(Point p)
{
    mouse_last = p;
    int32_t line = 0;
    int32_t pos = position_at_point(p, line);
    if (select_mode == EDIT_SELECT_BLOCK) {
        current_point = layout_point_get(p);
        selection_changed_notify();
        if (multiline())
            caret_move_on_line(line, pos, true);
        else
            caret_move(pos, true);
    } else {
        if (select_mode == EDIT_SELECT_WORDS && anchor >= 0) {
            int32_t from = 0, to = 0;
            word_range_at(pos, from, to);
            // Forward of the anchor the caret goes to the end of the word under the pointer,
            // backward to its start. In "one two three" a pointer at 5 gives 7 with the anchor at
            // 0, but 4 with the anchor at 9.
            pos = pos >= anchor ? std::max(pos, to) : from;
        }
        // The anchor is held in a local and written back before the caret moves; without one, the
        // selection starts at the pointer's position.
        const int32_t a = anchor >= 0 ? anchor : pos;
        if (select_mode == EDIT_SELECT_NONE)
            select_mode = EDIT_SELECT_ORDINARY;
        anchor = a;
        // Extending to a word's edge can carry pos off the pointed line. The line is then not
        // forced on the caret.
        if (multiline() && line_of(pos) == line)
            caret_move_on_line(line, pos, true);
        else
            caret_move(pos, true);
        selection_changed_notify();
    }
    if (auto_scroll_countdown < 1) {
        auto_scroll_countdown = 2;
        const int32_t visible = layout_text.visible_line_count();
        if (multiline() && visible > 3) {
            const int32_t cl = caret_line_get();
            if (cl <= layout_text.top_line)
                top_line_move_by(-1);
            else if (cl >= layout_text.top_line + visible - 1)
                top_line_move_by(1);
        }
        // Wrapped text has no sideways scrolling, so only unwrapped text steps the caret one whole
        // character further past the edge.
        if (!(multiline() && layout_text.wrap)) {
            if (p.x < text_rect.left && caret > 0)
                caret_move(caret - char_units_back(caret), true);
            else if (p.x > text_rect.right && caret < length())
                caret_move(caret + char_units_forward(caret), true);
        }
    }
}

bool Editbox::mouse_down(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    const Point p{x, y};
    drag_pending = false;
    // A press on the selected text may start dragging it out: nothing
    // else happens until the release. A password never leaves the field
    // this way, so its press always places the caret.
    if (!password() && setting_get_int(SETTING_ID_EDITBOX_TEXT_DRAGABLE) != 0 && has_selection() &&
        layout_text.point_in_selection(x, y)) {
        drag_pending = true;
        if (WindowBase* w = window_nearest())
            drag_arm_control(*w, 0, Rect(x - 2, y - 2, x + 2, y + 2), this);
        return true;
    }
    // A press on the caption band places nothing.
    if (caption_contains(p))
        return true;
    // Both values are read before caret_to_point moves the caret, because a press with Shift needs
    // the old state.
    const int32_t old_caret = caret;
    const bool had_selection = has_selection();
    caret_to_point(p);
    if (selectable()) {
        const uint32_t mods = flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT);
        if ((mods & MOUSE_ALT) && multiline() && !(mods & (MOUSE_SHIFT | MOUSE_CTRL))) {
            const Point q = layout_point_get(p);
            // A block is described by press_point and current_point in layout coordinates, not by
            // anchor and caret, so the anchor is dropped.
            anchor = -1;
            select_mode = EDIT_SELECT_BLOCK;
            press_point = current_point = q;
            selection_changed_notify();
        } else if (!(mods & MOUSE_SHIFT)) {
            // The selection starts empty, with anchor equal to caret; mouse_up clears it if it is
            // still so.
            anchor = caret;
            select_mode = (flags & INPUT_DOUBLE_PRESS) ? EDIT_SELECT_WORDS : EDIT_SELECT_ORDINARY;
            selection_changed_notify();
        } else if (!had_selection) {
            // Shift without a selection selects from the old caret. With a selection no branch
            // runs and the old anchor stays: caret 3, Shift press at 9 selects 3 to 9, another at
            // 5 leaves 3 to 5.
            select_mode = EDIT_SELECT_ORDINARY;
            anchor = old_caret;
            selection_changed_notify();
        }
    }
    if (!flag_test(CONTROL_FOCUSED)) {
        // The owner is focused first, so that the field's own call comes last.
        if (Control* owner = subcontrol_owner_get())
            owner->focus_set(true);
        focus_set(true);
    }
    if (selectable()) {
        mouse_last = p;
        mouse_selecting_set(true);
    }
    return true;
}

bool Editbox::mouse_move(int x, int y, uint32_t flags)
{
    if (!mouse_selecting()) {
        // The caret may follow the pointer; the move stays the window's.
        if ((options & EDIT_CARET_FOLLOWS_POINTER) && !(flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT)) &&
            !has_selection() && !flag_test(CONTROL_DISABLED))
            caret_to_point(Point{x, y});
        return false;
    }
    // The button is up although no release ended the selecting, so it ends here and the selection
    // stays as it is.
    if (!(flags & INPUT_LEFT)) {
        mouse_selecting_end();
        return true;
    }
    selection_follow_point(Point{x, y});
    return true;
}

bool Editbox::mouse_up(int x, int y, uint32_t)
{
    if (flag_test(CONTROL_DISABLED))
        return false;
    if (mouse_selecting()) {
        mouse_selecting_end();
        // A press and release at one place leaves an empty selection, which is removed. A block is
        // not judged by its anchor and is left alone.
        if ((select_mode == EDIT_SELECT_ORDINARY || select_mode == EDIT_SELECT_WORDS) && anchor == caret)
            selection_clear();
        return true;
    }
    if (drag_pending) {
        // The press on the selection did not become a drag.
        drag_pending = false;
        // mouse_down returned early for this press, so clearing the selection, placing the caret
        // and taking the focus are made up for here.
        selection_clear();
        caret_to_point(Point{x, y});
        if (!flag_test(CONTROL_FOCUSED)) {
            if (Control* owner = subcontrol_owner_get())
                owner->focus_set(true);
            focus_set(true);
        }
        return true;
    }
    return false;
}

bool Editbox::caption_contains(Point p)
{
    if (caption.text.length == 0)
        return false;
    const Rect r = caption_rect_get();
    // A band of height 0 has its bottom one above its top and contains nothing.
    return r.bottom >= r.top && r.contains(p);
}

bool Editbox::click(int x, int y, uint32_t flags)
{
    bool taken = false;
    if (Control* owner = subcontrol_owner_get())
        taken = owner->click(x, y, flags);
    if (caption_contains(Point{x, y}) && !flag_test(CONTROL_DISABLED)) {
        focus_set(true);
        return true;
    }
    return taken;
}

// The caption band counts as part of the control, so that presses on it can reach mouse_down and
// click.
bool Editbox::hit_test(int x, int y) { return Control::hit_test(x, y) || caption_contains(Point{x, y}); }

bool Editbox::cursor_apply(Point p)
{
    // Only over the field itself: a neighbour's cursor is not taken over.
    if (!outer_rect().contains(p))
        return false;
    return Control::cursor_apply(p);
}

bool Editbox::double_click(int x, int y, uint32_t flags)
{
    if (length() == 0 || (flags & (MOUSE_CTRL | MOUSE_ALT)) || !selectable() || flag_test(CONTROL_DISABLED))
        return false;
    // The presses before have left a mode and an anchor; both are reset before the new range is
    // set.
    select_mode = EDIT_SELECT_NONE;
    anchor = -1;
    int32_t line = 0;
    const int32_t pos = position_at_point(Point{x, y}, line);
    // The line's text without its break, and the line with it.
    const int32_t start = multiline() ? std::max(0, layout_text.line_start(line)) : 0;
    int32_t next = length();
    if (multiline() && layout_text.line_exists(line + 1))
        next = std::max(start, layout_text.line_start(line + 1));
    int32_t text_end = next;
    while (text_end > start && (unit_at(text_end - 1) == '\n' || unit_at(text_end - 1) == '\r'))
        --text_end;
    // In "ab cd" followed by a CR LF break, a double click on the c selects 3 to 5. One past the
    // text, or with Shift, selects 0 to 7, break included.
    if (!(flags & MOUSE_SHIFT) && pos < text_end) {
        int32_t from = 0, to = 0;
        word_range_at(pos, from, to);
        selection_set(from, to);
    } else {
        selection_set(start, next);
    }
    return true;
}

void Editbox::timer_tick()
{
    // A blinking selection flips its phase every 200 ms; without a
    // selection the blinking stops.
    if ((options2 & EDIT2_SELECTION_BLINKS) && (window_requests_get() & CONTROL_REQUEST_ANIMATION)) {
        if (select_mode == EDIT_SELECT_NONE) {
            window_requests_remove(CONTROL_REQUEST_ANIMATION);
            options2 &= ~EDIT2_BLINK_PHASE;
        } else if (tick_count() - blink_tick >= 200) {
            blink_tick = tick_count();
            options2 ^= EDIT2_BLINK_PHASE;
            invalidate();
        }
    }
    if (!mouse_selecting())
        return;
    // The button's state is asked directly, since a release may never arrive as a mouse_up.
    if (!key_down_async(PF_VK_LBUTTON)) {
        mouse_selecting_end();
        return;
    }
    --auto_scroll_countdown;
    // The last known point serves when there is no parent window to ask.
    Point p = mouse_last;
    if (WindowBase* w = parent_get())
        (void)w->cursor_position_get(p);
    selection_follow_point(p);
}

// A positive notch count scrolls up, hence the minus sign: half a notch is 1.5 lines, rounded to 2
// upwards. The horizontal scrollbar takes the wheel only while the pointer is over it.
bool Editbox::mouse_wheel_own(int x, int y, double notches)
{
    if (!multiline())
        return false;
    const Point p{x, y};
    if (hscroll && hscroll->is_visible_enabled() && hscroll->contains_point(p))
        return hscroll->mouse_wheel(p, notches);
    if (vscroll)
        return vscroll->mouse_wheel(p, notches);
    // Without a scrollbar the wheel moves three lines a notch.
    return top_line_move_by(-int32_t(std::lround(notches * 3)));
}

bool Editbox::top_line_move_by(int32_t n)
{
    // The result compares the line really reached with the old one, so a request that changes
    // nothing returns false.
    const int32_t before = layout_text.top_line;
    top_line_set(before + n);
    return layout_text.top_line != before;
}

bool Editbox::scroll_down(uint32_t modifiers)
{
    // Any of the three low modifier bits turns the single step into a move by the whole line
    // count; the other scroll methods do likewise.
    return top_line_move_by(modifiers & 7 ? layout_text.line_count() : 1);
}

bool Editbox::scroll_up(uint32_t modifiers)
{
    return top_line_move_by(modifiers & 7 ? -layout_text.line_count() : -1);
}

bool Editbox::scroll_page_down(uint32_t modifiers)
{
    // A page is at least one line, so a box too low for a full line still scrolls.
    return top_line_move_by(modifiers & 7 ? layout_text.line_count()
                                          : std::max(1, layout_text.visible_line_count()));
}

bool Editbox::scroll_page_up(uint32_t modifiers)
{
    return top_line_move_by(modifiers & 7 ? -layout_text.line_count()
                                          : -std::max(1, layout_text.visible_line_count()));
}

} // namespace kx
