// The editbox's further accessors: blank and equal texts, the character at
// the caret and the selected one, line texts, the first integer, selection
// ranges and lines, whole-text selections, pixel positions, copying
// another editbox and the smaller moves.

#include "controls/edit/kx_edit_units.h"
#include "controls/edit/kx_editbox.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

bool Editbox::text_is_blank()
{
    // An empty text skips the loop and counts as blank.
    const int32_t n = length();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t u = unit_at(i);
        if (u != ' ' && u != '\r' && u != '\n' && u != '\t')
            return false;
    }
    return true;
}

bool Editbox::text_equals(const char* s)
{
    const String narrow = text_get_narrow();
    const size_t n = s ? std::strlen(s) : 0;
    // A null s is treated as an empty string. The lengths are compared first, and the n == 0 test
    // keeps a null pointer away from memcmp.
    return size_t(narrow.length) == n && (n == 0 || std::memcmp(narrow.data, s, n) == 0);
}

int32_t Editbox::selected_char_get() const
{
    // Exactly one unit must be selected. A surrogate pair spans two units and so gives -1, like an
    // empty or block selection.
    if (!has_ordinary_selection() || std::abs(anchor - caret) != 1)
        return -1;
    return unit_at(std::min(anchor, caret));
}

String Editbox::line_text_get(int32_t line)
{
    // A single-line field ignores the line number and returns its whole text; otherwise a negative
    // number stands for the caret's line.
    if (!multiline())
        return layout_text.text;
    if (line < 0)
        line = caret_line_get();
    return layout_text.line_text(line);
}

int32_t Editbox::int_get() const
{
    const int32_t n = length();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t u = unit_at(i);
        if (u < '0' || u > '9')
            continue;
        // Only a minus directly before the first digit counts: "abc-42x7" gives -42, and the 7 is
        // never reached because the loop returns after the first run of digits.
        const bool negative = i > 0 && unit_at(i - 1) == '-';
        int64_t v = 0;
        for (int32_t k = i; k < n && unit_at(k) >= '0' && unit_at(k) <= '9'; ++k) {
            v = v * 10 + (unit_at(k) - '0');
            // The value is held at one above INT32_MAX so that long digit runs cannot overflow.
            // That extra one lets -2147483648 come out exactly, while the positive side is clamped
            // to 2147483647.
            if (v > int64_t(INT32_MAX) + 1)
                v = int64_t(INT32_MAX) + 1;
        }
        if (negative)
            v = -v;
        return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
    }
    return 0;
}

void Editbox::selection_range_get(int32_t& from, int32_t& to) const
{
    int32_t a, c;
    selection_get(a, c);
    // Without an anchor both ends are the caret, so callers get an empty range instead of a -1.
    from = a < 0 ? c : std::min(a, c);
    to = a < 0 ? c : std::max(a, c);
}

String Editbox::selection_or_text_get()
{
    if (has_selection())
        return selection_text_get();
    return layout_text.text;
}

int32_t Editbox::anchor_line_get()
{
    if (!has_ordinary_selection())
        return -1;
    return line_of(anchor);
}

int32_t Editbox::selection_line_count()
{
    if (select_mode == EDIT_SELECT_BLOCK) {
        Point a, b;
        block_rect_get(a, b, 0);
        // A block is measured in pixels, and block_rect_get has already rounded it to whole lines.
        // The minimum of 1 avoids a division by zero.
        const int32_t lh = std::max(1, layout_text.line_height());
        return std::max(0, (b.y - a.y) / lh);
    }
    if (!has_ordinary_selection())
        return 0;
    const int32_t high = std::max(anchor, caret);
    const int32_t lines = std::abs(line_of(caret) - line_of(anchor));
    const int32_t high_line = line_of(high);
    const bool at_line_start = multiline() && layout_text.line_start(high_line) == high;
    return lines + (at_line_start ? 0 : 1);
}

bool Editbox::all_selected() const
{
    if (!has_ordinary_selection())
        return false;
    int32_t first = 0;
    int32_t last = length();
    // In a masked field the user can only reach the positions between the first and the last stop,
    // so those two bound a full selection.
    if (masked()) {
        first = format.first_stop(layout_text.text);
        last = format.last_stop(layout_text.text);
    }
    return std::min(anchor, caret) == first && std::max(anchor, caret) == last;
}

bool Editbox::nearly_all_selected() const
{
    if (!has_ordinary_selection())
        return false;
    // Up to two trailing units, such as a final line break, may be left out: in a text of 10, a
    // selection from 0 to 8 still qualifies.
    return std::min(anchor, caret) == 0 && std::max(anchor, caret) >= length() - 2;
}

Point Editbox::position_pixel_get(int32_t pos)
{
    const int32_t x = position_x(pos);
    const int32_t y = multiline() ? layout_text.line_y(line_of(pos)) : 0;
    return Point{x, y};
}

void Editbox::copy_from(Editbox& other)
{
    if (other.wide())
        text_set_w_n(other.text_wide_ptr(), other.length());
    else
        text_assign(other.text_raw_get());
    // The text has to be in place before this point, because the anchor is clamped to the new
    // length and caret_move limits the caret by it.
    select_mode = other.select_mode;
    anchor = std::min(other.anchor, length());
    press_point = other.press_point;
    current_point = other.current_point;
    caret_move(other.caret, true);
    selection_changed_notify();
}

bool Editbox::caret_move_within_line(int32_t n)
{
    if (n == 0)
        return false;
    const int32_t line = caret_line_get();
    const int32_t start = multiline() ? layout_text.line_start(line) : 0;
    const int32_t end = multiline() ? start + layout_text.line_length(line) : length();
    const int32_t target = caret + n;
    // A target outside the line is refused, not clamped, so the caret stays put and the caller
    // gets false.
    if (target < start || target > end + 1)
        return false;
    return caret_move_by(n);
}

bool Editbox::text_append_string(const String& s)
{
    if (wide()) {
        std::u16string u = edit_units::of(s, true);
        // The append call receives only a pointer, so the terminating zero is put into the buffer
        // explicitly.
        u.push_back(0);
        return text_append_w(u.data(), APPEND_NEW_LINE);
    }
    std::string b(s.data ? s.data : "", size_t(s.length));
    return text_append(b.c_str(), APPEND_NEW_LINE);
}

} // namespace kx
