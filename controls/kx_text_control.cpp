// TextControl: the editbox set up as a read-only text that sizes itself.

#include "controls/kx_text_control.h"

#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace kx {

namespace {

// The second state word's bit the text control sets.
constexpr uint64_t TEXT_STATE2_BIT = 0x2000ull << 32;

bool is_move_key(uint32_t key) { return key >= KEY_HOME && key <= KEY_RIGHT; }

// The editbox commands the keys reach through the command dispatch: the
// statistics report and printing.
constexpr int32_t COMMAND_STATISTICS = 11380;
constexpr int32_t COMMAND_PRINT_TEXT = 11012;

// The mark a click's modifier bits carry on their way to the window.
constexpr uint32_t TEXT_EVENT_CLICK = 8;

} // namespace

TextControl::TextControl()
{
    type = CONTROL_TYPE_TEXT;
    text_flags = 0;
    // 1. No border, never the focus.
    borderless_set(true);
    focusable_set(false);
    // 2. Read-only, multi-line, transparent.
    options |= EDIT_READ_ONLY;
    multiline_set(true);
    transparent_set(true);
    // 3. No select-on-tab; no scrollbars, no caret, no focus frame.
    options &= ~EDIT_SELECT_ON_TAB;
    options |= EDIT_NO_VSCROLL | EDIT_NO_HSCROLL | EDIT_FOCUS_FRAME | EDIT_NO_CARET;
    // 4. Cannot be disabled.
    flags_clear(CONTROL_LAYOUT_FILL);
    flags_set(CONTROL_NEVER_DISABLED | TEXT_STATE2_BIT);
    // 5. No printing from it; searching and speech entries off.
    options |= EDIT_NO_PRINT;
    options2 |= EDIT2_NO_SEARCH | EDIT2_NO_SPEAK_ENTRY;
    // 6. One line at least, plain spacing, no margins, no line scrolling.
    minimum_lines = 1;
    layout_text.line_spacing_set(1.0);
    layout_text.margins.clear();
    layout_text.scrolling_set(false);
}

void TextControl::title_style_set()
{
    text_zoom_set(1.12);
    layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    // The margins are in the font's size, so about lines of text (a margin
    // times the font size again would push a title out of its control).
    layout_text.margins.top = 0.68;
    layout_text.margins.bottom = 0.75;
    layout_text.layout_drop();
}

bool TextControl::right_text_set(const char* text)
{
    layout_text.format_code_set(TEXT_FORMAT_RIGHT);
    return text_set(text);
}

int32_t TextControl::measure_height_at(int32_t width)
{
    const int32_t width_before = layout_text.width_limit;
    const int32_t lines_before = layout_text.max_lines;
    layout_text.max_lines = 10000;
    layout_text.width_set(width);
    const int32_t h = layout_text.content_height();
    layout_text.max_lines = lines_before;
    layout_text.width_set(width_before);
    return h;
}

int32_t TextControl::measure_width_unlimited()
{
    const int32_t width_before = layout_text.width_limit;
    const int32_t lines_before = layout_text.max_lines;
    layout_text.width_set(TEXT_NO_LIMIT);
    const int32_t w = layout_text.text_width_max();
    layout_text.max_lines = lines_before;
    layout_text.width_set(width_before);
    return w;
}

int TextControl::min_height_get(int width)
{
    int h = 0;
    if (min_height_supply(width, h))
        return h;
    if (minimum_lines >= 2)
        return Editbox::min_height_get(width);
    if (text_flags & TEXT_ONE_LINE_HEIGHT) {
        h = layout_text.line_height() + layout_text.margins.height_px(layout_text.dc) + 2 * border_width_get();
    } else if (!flag_test(CONTROL_LAYOUT_FILL) && length() > 0 && width >= 1) {
        const int32_t inner = std::max(1, width - layout_text.margins.width_px(layout_text.dc));
        h = measure_height_at(inner) + layout_text.margins.height_px(layout_text.dc) + 2 * border_width_get();
    }
    min_height_adjust(width, h);
    return h;
}

int TextControl::natural_width_get()
{
    if (!parent_get())
        return 0;
    return layout_text.margins.width_px(layout_text.dc) + measure_width_unlimited() + 2 * border_width_get();
}

bool TextControl::hit_test(int x, int y)
{
    if (!(text_flags & TEXT_HIT_TEXT_ONLY))
        return Editbox::hit_test(x, y);
    Rect r = text_rect;
    r.bottom = std::min(r.bottom, r.top + layout_text.content_height() - 1);
    Rect paint;
    paint_rect_get(paint);
    r.left = std::max(r.left, paint.left);
    r.top = std::max(r.top, paint.top);
    r.right = std::min(r.right, paint.right);
    r.bottom = std::min(r.bottom, paint.bottom);
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool TextControl::key_down(uint32_t key, uint32_t modifiers)
{
    if (!(options & EDIT_READ_ONLY))
        return Editbox::key_down(key, modifiers);
    const uint32_t m = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL);
    // With a caret the caret and selection keys work as in the editbox.
    if (!(options & EDIT_NO_CARET)) {
        if (key == 'H')
            return modifiers == KEY_MOD_CTRL && Editbox::key_down(key, modifiers);
        if (is_move_key(key))
            return Editbox::key_down(key, modifiers);
    }
    if (modifiers & KEY_MOD_ALT)
        return false;
    const bool searching = !(options2 & EDIT2_NO_SEARCH);
    auto scrolled = [](bool moved) {
        if (!moved)
            edit_beep();
        return true;
    };
    switch (key) {
    case 'C':
    case KEY_INSERT:
        if (m != KEY_MOD_CTRL)
            return false;
        clipboard_copy(0);
        return true;
    case KEY_PAGE_UP:
        return scrolled(m ? scroll_page_up(m) : scroll_page_up(0));
    case KEY_PAGE_DOWN:
        return scrolled(m ? scroll_page_down(m) : scroll_page_down(0));
    case KEY_UP:
        return scrolled(m ? scroll_page_up(m) : scroll_up(0));
    case KEY_DOWN:
        return scrolled(m ? scroll_page_down(m) : scroll_down(0));
    case KEY_F1 + 2:
        if (!searching)
            return false;
        if (m == 0)
            search_again(true);
        else if (m == KEY_MOD_SHIFT)
            search_again(false);
        else if (m == KEY_MOD_CTRL)
            search_window_open(false);
        else
            return false;
        return true;
    case 'F':
        if (m != KEY_MOD_CTRL || !searching)
            return false;
        search_window_open(false);
        return true;
    case 'J':
        if (m != KEY_MOD_CTRL && m != (KEY_MOD_CTRL | KEY_MOD_SHIFT))
            return false;
        if (!multiline() || layout_text.line_count() < 2) {
            edit_beep();
            return true;
        }
        if (m == KEY_MOD_CTRL)
            jump_to_line();
        else
            jump_to_offset();
        return true;
    case 'M':
        if (m != KEY_MOD_CTRL || (options & EDIT_NO_CHARACTER_MAP))
            return false;
        character_map_open();
        return true;
    case 'S':
        if (m != KEY_MOD_CTRL)
            return false;
        command_dispatch(COMMAND_STATISTICS);
        return true;
    case 'P':
        if (m != (KEY_MOD_CTRL | KEY_MOD_SHIFT))
            return false;
        command_dispatch(COMMAND_PRINT_TEXT);
        return true;
    case KEY_SPACE:
        if (m != 0)
            return false;
        if (WindowBase* w = parent_get())
            w->text_control_event(this, -1, -1, 0);
        return true;
    default:
        return false;
    }
}

bool TextControl::click(int x, int y, uint32_t flags)
{
    if (WindowBase* w = parent_get())
        w->text_control_event(this, x, y, flags | TEXT_EVENT_CLICK);
    return true;
}

} // namespace kx
