// The listbox on screen: measuring and laying out the caption, the rows,
// the scrollbar and the feature buttons; scrolling; painting the rows; and
// the keys, letters, mouse buttons, wheel and hovering.

#include "controls/list/kx_listbox.h"
#include "controls/edit/kx_editbox.h"

#include "controls/kx_control_measure.h"

#include "core/text/kx_char.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"
#include "window/kx_window_drag.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Entry texts may hold tabs (a log list puts one between its time and the
// file name): each tab moves on to the next stop, every eight digit widths
// from the text's start, as a list with tab stops shows them. Draws when
// dc is drawing, and answers the width.
template <class C>
int tabbed_text(DeviceContext& dc, int x, int y, const C* text, int n, bool draw)
{
    // The stop is at least one pixel because the tab step below divides by it.
    const int stop = std::max(1, dc.text_width_a("00000000", 8));
    int at = 0;
    int from = 0;
    // The loop runs one step past the end so that the last run of text is flushed by the same code
    // that handles a tab; at i == n, text[i] is not read.
    for (int i = 0; i <= n; ++i) {
        if (i < n && text[i] != C('\t'))
            continue;
        const int part = i - from;
        // Two tabs in a row, or a tab at the very start, leave an empty run, which moves nothing
        // and draws nothing.
        if (part > 0) {
            if constexpr (sizeof(C) == 1) {
                if (draw)
                    dc.text_out_a(x + at, y, reinterpret_cast<const char*>(text + from), part);
                at += dc.text_width_a(reinterpret_cast<const char*>(text + from), part);
            } else {
                if (draw)
                    dc.text_out_at(x + at, y, reinterpret_cast<const char16_t*>(text + from), part);
                at += dc.text_width_w(reinterpret_cast<const char16_t*>(text + from), part);
            }
        }
        // The position always goes on to a later stop, even when it already stands on one: with
        // stops every 56 pixels, 60 becomes 112 and 56 becomes 112 as well. The end of the text
        // does not round up, so the width answered is that of the last run's end.
        if (i < n)
            at = (at / stop + 1) * stop;
        from = i + 1;
    }
    return at;
}

// The longest start of the text that fits with the ellipsis after it.
template <class C, class Width>
std::basic_string<C> text_fit(const C* text, int n, int width, C ellipsis, Width measure)
{
    // A negative length is taken as empty text.
    std::basic_string<C> whole(text, size_t(std::max(0, n)));
    // Text with a tab comes back whole however wide it is, since measure() knows nothing of tab
    // stops; entry_paint() relies on its clip rectangle to cut such text.
    if (n <= 0 || whole.find(C('\t')) != std::basic_string<C>::npos || measure(whole) <= width)
        return whole;
    // The halving keeps low as a length that fits and high as one that does not. With ten letters
    // of which six fit, mid goes 5, 7, 6 and the loop ends at low 6, high 7. A low of 0 is assumed
    // rather than measured, so a very narrow room still yields the bare ellipsis.
    int low = 0, high = n; // low fits, high is the whole that does not
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        std::basic_string<C> tried(text, size_t(mid));
        tried += ellipsis;
        if (measure(tried) <= width)
            low = mid;
        else
            high = mid;
    }
    // Only UTF-16 text needs this: a cut between the two halves of a surrogate pair would leave
    // half a character before the ellipsis.
    if constexpr (sizeof(C) == 2) {
        if (low > 0 && (uint16_t(text[low - 1]) & 0xFC00u) == 0xD800u)
            --low; // the high half of a pair whose low half is cut
    }
    std::basic_string<C> out(text, size_t(low));
    out += ellipsis;
    return out;
}

// The window request that watches for the pointer leaving the list.
constexpr uint32_t k_request_mouse_watch = 16;

// Answers null while the list has no window, so callers pass the result on to the margin helpers
// as a pointer instead of dereferencing it.
const DeviceContext* measure_dc(WindowBase* w) { return w ? &measure_dc_get(w) : nullptr; }

// Sets every second pixel along the four edges. The right and bottom edges are inclusive, as for
// the other rectangles here.
void dotted_frame(DeviceContext& dc, const Rect& r, uint32_t colour)
{
    for (int x = r.left; x <= r.right; x += 2) {
        dc.pixel_set(x, r.top, colour);
        dc.pixel_set(x, r.bottom, colour);
    }
    for (int y = r.top; y <= r.bottom; y += 2) {
        dc.pixel_set(r.left, y, colour);
        dc.pixel_set(r.right, y, colour);
    }
}

// Keeps the low 24 bits and drops the top byte, which the fill and text calls are not given.
uint32_t rgb(const Color& c) { return c.value & 0xFFFFFF; }

} // namespace

// Cuts UTF-16 text with the one-character ellipsis U+2026, measured in the font currently selected
// into dc; the caller must have selected the font it will draw with.
std::u16string list_text_fit_w(const DeviceContext& dc, const char16_t* text, int n, int width)
{
    return text_fit<char16_t>(text, n, width, u'\u2026', [&](const std::u16string& t) {
        return dc.text_width_w(t.data(), int(t.size()));
    });
}

// The byte 0x85 is the ellipsis in Windows code page 1252, so the narrow text also grows by one
// character only.
std::string list_text_fit_a(const DeviceContext& dc, const char* text, int n, int width)
{
    return text_fit<char>(text, n, width, '\x85', [&](const std::string& t) {
        return dc.text_width_a(t.data(), int(t.size()));
    });
}

// --- Geometry ---

int Listbox::entry_height()
{
    // Layout, hit testing and painting all take the row height from here, which keeps the row
    // drawn and the row clicked the same. A line of 16 pixels with margins of 1 above and below
    // gives 18.
    const DeviceContext* dc = measure_dc(parent_get());
    return line_height_get() + entry_margins.top_px(dc) + entry_margins.bottom_px(dc);
}

// Adds up the width that is not text: scrollbar, both kinds of margin and the two borders. The
// scrollbar counts even while it is hidden.
int Listbox::chrome_width()
{
    const DeviceContext* dc = measure_dc(parent_get());
    return scrollbar.thickness_get() + outer_margins.width_px(dc) + entry_margins.width_px(dc) +
           2 * border_width_get();
}

int Listbox::caption_height() { return caption.height_get(*this); }

// Without a caption this answers CONTROL_RECT_NONE, which paint() recognises by its left edge. The
// bottom is top + h - 1 because rectangles include their last pixel.
Rect Listbox::caption_rect_get()
{
    const int h = caption_height();
    if (h <= 0)
        return CONTROL_RECT_NONE;
    const Rect& o = outer_rect();
    return Rect(o.left, o.top, o.right, o.top + h - 1);
}

// The area that holds rows: the inner rectangle, from which layout() has already taken the
// borders, caption, scrollbar and button row, less the outer margins. It is only as fresh as the
// last layout().
Rect Listbox::list_area_get()
{
    const DeviceContext* dc = measure_dc(parent_get());
    Rect a = inner_rect();
    a.left += outer_margins.left_px(dc);
    a.top += outer_margins.top_px(dc);
    a.right -= outer_margins.right_px(dc);
    a.bottom -= outer_margins.bottom_px(dc);
    return a;
}

// Works for any index and does no range check, so a row scrolled out of sight gets a rectangle
// outside the list area. With first_visible 5, rows of 18 and the area starting at 100, index 7
// spans 136 to 153. The cast is there because the geometry helpers are not const.
Rect Listbox::entry_rect_get(int index) const
{
    Listbox& self = const_cast<Listbox&>(*this);
    const Rect a = self.list_area_get();
    const int h = self.entry_height();
    const int top = a.top + (index - first_visible) * h;
    return Rect(a.left, top, a.right, top + h - 1);
}

// The reverse of entry_rect_get(): with the same numbers, y = 140 is 40 pixels down, 40 / 18 = 2,
// so index 7. A partly visible last row counts too, while the blank space below the last entry
// answers -1.
int Listbox::entry_at(int x, int y)
{
    const Rect a = list_area_get();
    if (x < a.left || x > a.right || y < a.top || y > a.bottom)
        return -1;
    const int h = entry_height();
    if (h <= 0)
        return -1;
    const int index = first_visible + (y - a.top) / h;
    return valid_index(index) ? index : -1;
}

// Buttons give way to the rows in a small list: the row appears only if the space is at least
// twice its height. With buttons of 24, a space of 47 answers 0 and 48 answers 24. layout() hides
// the buttons on 0. The first button's height stands for the whole row.
int Listbox::button_row_height()
{
    if (feature_buttons.empty())
        return 0;
    const int h = feature_buttons.front()->button.min_height_get(0);
    const Rect& o = outer_rect();
    const int area = o.bottom - o.top + 1 - caption_height() - 2 * border_width_get();
    return area < 2 * h ? 0 : h;
}

// Room for min_rows entries together with margins, borders, caption and one spare pixel, plus the
// button row if there are buttons. The argument is ignored.
int Listbox::min_height_get(int)
{
    const DeviceContext* dc = measure_dc(parent_get());
    int h = outer_margins.height_px(dc) + (entry_margins.height_px(dc) + line_height_get()) * min_rows +
            2 * border_width_get() + caption_height() + 1;
    if (!feature_buttons.empty())
        h += feature_buttons.front()->button.min_height_get(0);
    return h;
}

// The widest entry decides, measured with the same tab stops that painting uses. Without a window
// there is no device context to measure with, so the base class answers instead.
int Listbox::natural_width_get()
{
    WindowBase* w = parent_get();
    if (!w)
        return Control::natural_width_get();
    DeviceContext& dc = measure_dc_get(w);
    FontData* fd = font_select(dc);
    int widest = 0;
    bool pictures = false;
    for (const ListboxEntry& e : entries) {
        const int width = e.is_wide() ? tabbed_text(dc, 0, 0, e.text_wide.data(), int(e.text_wide.size()), false)
                                      : tabbed_text(dc, 0, 0, e.text.data(), int(e.text.size()), false);
        widest = std::max(widest, width);
        // One entry with a glyph or icon is enough to reserve a picture square, one entry height
        // wide, for the whole list.
        pictures = pictures || e.glyph != 0 || e.icon != nullptr;
    }
    // The pop must match a push, so it is done only if font_select() gave a font.
    if (fd)
        dc.font_pop();
    int width = widest + (pictures ? entry_height() : 0) + outer_margins.width_px(&dc) + entry_margins.width_px(&dc) +
                2 * border_width_get();
    int buttons = 0;
    for (auto& b : feature_buttons)
        buttons += b->button.natural_width_get();
    return std::max(width, buttons);
}

// --- Layout ---

void Listbox::relayout(uint32_t flags)
{
    Control::relayout(flags);
    // The line height is ensured before layout(), which divides the room by the entry height built
    // on it.
    control_line_height_ensure(*this);
    // This is a first value only; layout() sets scrollbar_width anew once it knows whether all
    // entries fit.
    scrollbar_width = scrollbar.is_visible() && !(list_flags & LIST_NO_SCROLLBAR) ? scrollbar.thickness_get() : 0;
    layout();
}

// The order matters: row counts first, then the scrollbar that depends on them, then the inner
// rectangle that depends on the scrollbar, and last the scroll to the selection and the buttons. A
// hidden list stops after the base class and keeps its old row counts.
void Listbox::layout()
{
    Control::layout();
    if (!is_visible())
        return;
    const Rect o = outer_rect();
    const int border = border_width_get();
    const int caption_h = caption_height();
    const int row_h = button_row_height();
    const DeviceContext* dc = measure_dc(parent_get());
    const int eh = entry_height();
    if (eh > 0) {
        const int room = (o.bottom - o.top + 1) - caption_h - row_h - outer_margins.height_px(dc) - 2 * border;
        // rows_full rounds down and governs scrolling; rows_partial rounds up and governs painting
        // and invalidating. A room of 100 with rows of 18 gives 5 and 6. The lower bound covers a
        // control smaller than its own caption and borders.
        rows_full = std::max(0, room / eh);
        rows_partial = std::max(0, (room + eh - 1) / eh);
    }
    // When everything fits, the scroll position must return to 0, or the first entries would stay
    // out of reach with no bar to bring them back.
    if (rows_full >= count()) {
        scrollbar_width = 0;
        first_visible = 0;
        scrollbar.hidden_set(true);
        scrollbar.rect_set(Rect());
    } else {
        if (scrollbar.parent_get() != parent_get())
            scrollbar.parent_set(parent_get());
        const int thickness = scrollbar.thickness_get();
        const bool none = (list_flags & LIST_NO_SCROLLBAR) != 0;
        // Both edges are inclusive, hence the + 1: with the right edge at 199, a border of 1 and a
        // thickness of 16, the bar spans 183 to 198.
        scrollbar.rect_set(Rect(o.right - border - thickness + 1, o.top + caption_h + border, o.right - border,
                                o.bottom - row_h - border));
        // With LIST_NO_SCROLLBAR the bar takes no width and stays hidden, yet it is still placed
        // and configured, because mouse_wheel_own() scrolls through its value.
        scrollbar_width = none ? 0 : thickness;
        if (none) {
            scrollbar.hidden_set(true);
        } else {
            scrollbar.hidden_set(false);
            scrollbar.shown_set(true);
        }
        // A taller control or fewer entries can leave the old position too far down. With 20
        // entries and 5 full rows the highest start is 15, so no blank rows show below the last
        // entry.
        first_visible = std::clamp(first_visible, 0, std::max(0, count() - rows_full));
        scrollbar_configure();
    }
    Rect in(o.left + border, o.top + caption_h + border, o.right - border - scrollbar_width,
            o.bottom - border - row_h);
    // list_area_get() reads this rectangle, so it has to be set before selection_scroll() or
    // anything else that asks where a row lies.
    inner_rect_set(in);
    if (eh > 0)
        selection_scroll(0);
    // The feature buttons share the row below the list.
    int shown = 0;
    // The buttons that will show are counted first because each one's share of the width depends
    // on that number. The loop below uses the same test, so shown is never 0 where it divides.
    for (auto& b : feature_buttons)
        shown += (row_h > 0 && !(b->kind & LIST_BUTTON_NEVER_SHOWN)) ? 1 : 0;
    int slot = 0;
    const int width = o.right - o.left + 1;
    for (auto& b : feature_buttons) {
        ButtonControl& button = b->button;
        if (row_h <= 0 || (b->kind & LIST_BUTTON_NEVER_SHOWN)) {
            button.hidden_set(true);
            continue;
        }
        if (button.parent_get() != parent_get())
            button.parent_set(parent_get());
        // Multiplying before dividing spreads the leftover pixels and leaves no gaps: a width of
        // 100 for three buttons gives 0 to 32, 33 to 65 and 66 to 99.
        const int left = o.left + width * slot / shown;
        const int right = o.left + width * (slot + 1) / shown - 1;
        ++slot;
        button.rect_set(Rect(left, o.bottom - row_h + 1, right, o.bottom));
        button.hidden_set(false);
        button.shown_set(true);
    }
}

// The scrollbar and the feature buttons are controls of their own, so hiding the list has to hide
// them too. Hiding also ends a rename the way Escape does and forgets the hovered entry and any
// pending press.
void Listbox::shown_changing(bool showing)
{
    if (!showing) {
        press_pending = 0;
        rename_end(true);
        hot_index = -1;
        scrollbar.hidden_set(true);
        for (auto& b : feature_buttons)
            b->button.hidden_set(true);
    } else {
        // Sorting waits until the list is shown, and LIST_IN_ORDER spares it when the entries
        // already stand in order.
        if ((list_flags & LIST_SORTED) && !(list_flags & LIST_IN_ORDER))
            sort();
        if ((list_flags & LIST_SHOW_CHECKS_FIRST) && !entries.empty())
            entry_check_set(0, true);
    }
    Control::shown_changing(showing);
}

// The scrollbar and buttons belong to the same window as the list and must follow it when that
// window is set.
void Listbox::window_attached()
{
    Control::window_attached();
    scrollbar.parent_set(parent_get());
    for (auto& b : feature_buttons)
        b->button.parent_set(parent_get());
}

void Listbox::focus_changed(bool gained)
{
    Control::focus_changed(gained);
    // During a rename the edit box should have the focus, so the list passes it on. The
    // focus_in_chain() test keeps it from being set again when the box already has it.
    if (gained && renaming() && rename_editbox_get() && rename_editbox_get()->is_visible() &&
        !rename_editbox_get()->focus_in_chain())
        rename_editbox_get()->focus_set(true);
    feature_buttons_update();
    // The selected row's dotted frame depends on the focus, so the row is repainted both when
    // focus is gained and when it is lost.
    entry_invalidate(selected);
}

// --- Scrolling ---

void Listbox::scroll_steps_update()
{
    // A page is one row less than the bar's button size, so one row stays in view as a link
    // between pages; without a button size it is a tenth of the positions. A line step is a tenth
    // of a page. A size of 21 gives a page of 20 and a line of 2, and neither falls below 1.
    const int page = scrollbar.button_size > 0 ? std::max(1, scrollbar.button_size - 1)
                                               : std::max<int>(1, int(scrollbar.positions() / 10));
    scrollbar.page_distance = page;
    scrollbar.line_distance = std::max(1, page / 10);
}

void Listbox::scrollbar_configure()
{
    if (rows_full >= count())
        return;
    // The steps come second because they are worked out from the bar's button size and positions.
    scrollbar.configure(0, count() - 1, rows_full, first_visible);
    scroll_steps_update();
}

// Scrolls so that the entry is in view. Mode 1 puts it in the middle, mode 2 at the top, mode 3 at
// the bottom, and any other mode moves as little as possible. With 20 entries, 5 full rows and
// index 10, the modes start at 8, 10 and 6; otherwise a list standing at 0 moves to 6 and one at 8
// stays.
void Listbox::entry_show(int index, int mode)
{
    if (!is_visible() || rows_full <= 0)
        return;
    index = std::clamp(index, 0, count());
    int start = first_visible;
    if (mode == 1)
        start = index - (rows_full - 1) / 2;
    else if (mode == 2)
        start = 0x7fffffff;
    else if (mode == 3)
        start = 0;
    // The two bounds do the real work, so modes 2 and 3 need only name an extreme start. This one
    // keeps the entry from lying above the view and the view from running past the last entry.
    start = std::min(start, std::min(index, count() - rows_full));
    // This one keeps the entry from lying below the last full row, and the start from going
    // negative.
    start = std::max(start, std::max(0, index - rows_full + 1));
    if (start == first_visible)
        return;
    first_visible = start;
    // Other rows now lie under the pointer, so the hovered index no longer holds.
    hot_index = -1;
    invalidate();
    scrollbar_configure();
    scrolled();
}

// Takes over a position reported by the bar. Unlike entry_show() it does not configure the bar
// again, since the value came from there.
void Listbox::scrollbar_changed(Control* bar, int value)
{
    if (bar != &scrollbar)
        return;
    if (entries.empty()) {
        first_visible = 0;
        return;
    }
    value = std::clamp(value, 0, std::max(0, count() - rows_full));
    if (value == first_visible)
        return;
    first_visible = value;
    hot_index = -1;
    invalidate();
    scrolled();
}

bool Listbox::mouse_wheel_own(int x, int y, double notches)
{
    // With nothing to scroll the wheel is not taken, and the caller learns so from the false.
    if (rows_full >= count())
        return false;
    if (list_flags & LIST_NO_SCROLLBAR) {
        // A hidden bar is not asked to handle the wheel, so the step is worked out here and
        // rounded to whole rows: 3 lines at half a notch is 1.5, which becomes 2. The sum is made
        // in 64 bits so that a large step cannot overflow before it is clamped.
        const int step = int(std::lround(double(wheel_scroll_lines()) * notches));
        scrollbar.value_set(scrollbar.value_clamp(int64_t(first_visible) + step), true);
    } else {
        scrollbar.mouse_wheel_own(x, y, notches);
    }
    // The rows may have moved under a resting pointer, so the cursor is brought up to date without
    // waiting for a mouse move.
    if (WindowBase* w = parent_get())
        w->cursor_update_post();
    return true;
}

// --- Painting ---

void Listbox::entry_invalidate(int index)
{
    // Callers may pass -1, for no hovered or selected entry, or a row out of sight; both do
    // nothing. The range ends at rows_partial so that a row cut off at the bottom is repainted as
    // well.
    if (!valid_index(index) || !is_visible())
        return;
    if (index < first_visible || index >= first_visible + rows_partial)
        return;
    const Rect r = entry_rect_get(index);
    rect_invalidate(r.left, r.top, r.right, r.bottom);
}

void Listbox::paint(DeviceContext& dc)
{
    FontData* fd = font_select(dc);
    // No font was selected, so there is none to pop, and nothing is painted.
    if (!fd)
        return;
    const Rect caption_r = caption_rect_get();
    Rect fill = inner_rect();
    // Deflating by a negative amount grows the rectangle, so the background also covers the border
    // around the inner area.
    fill.deflate(-border_width_get());
    uint32_t flags = 1;
    if (setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE))
        flags |= 2;
    // A plain fill in the skin's colour stands in when background_draw() reports that it drew
    // nothing.
    if (!background_draw(dc, flags, fill, focus_shade_get()))
        dc.rect_fill(fill, rgb(skin_color_get(int(skin_background_index()))));
    // The caption's and the rows' texts are drawn over what is there.
    dc.background_mode_set(true);
    if (caption_r.left != CONTROL_RECT_NONE.left)
        caption.paint(dc, caption_r, border_width_get(), focus_shade_get());
    const Rect area = list_area_get();
    // Margins wider than the control can turn the area inside out, and then no rows are painted.
    if (area.right >= area.left && area.bottom >= area.top)
        entries_paint(dc, area);
    dc.font_pop();
}

// Fetches colours, check box looks and padding once and leaves them in the paint_ members, which
// entry_paint() reads for each row. Calling entry_paint() without this set-up would use the values
// of an earlier paint.
void Listbox::entries_paint(DeviceContext& dc, const Rect& area)
{
    // The last row may be only partly visible; the clip keeps it from running over the border or
    // the buttons.
    dc.clip_push_rect(area);
    const int eh = entry_height();
    int rows = (list_flags & LIST_WHOLE_ROWS) ? rows_full : rows_partial;
    // Near the end of a short list there are fewer entries left than rows, and the loop must not
    // index past them.
    rows = std::min(rows, count() - first_visible);
    const bool disabled = flag_test(CONTROL_DISABLED);
    paint_entry_height = eh;
    paint_text_colour = rgb(skin_color_get(int(skin_text_index())));
    Color highlight = skin_color_get(SKIN_HIGHLIGHT2_TEXT);
    if (disabled)
        highlight = highlight.lightened(-0.15);
    paint_highlight_colour = rgb(highlight);
    if (check_mode()) {
        paint_check_flags = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 3 : 1;
        paint_box_colour = rgb(skin_color_get(disabled ? SKIN_CONTROL_BACKGROUND_DISABLED : SKIN_CHECKMARK_BG));
        paint_mark_colour = rgb(skin_color_get(disabled ? SKIN_CONTROL_TEXT_DISABLED : SKIN_CHECKMARK_FG));
        paint_box_inset = std::max(1, eh / 10);
    }
    paint_padding = entry_margins.rect_px(&dc);
    dc.background_mode_set(true);
    for (int k = 0; k < rows; ++k) {
        const int index = first_visible + k;
        // The row being renamed is left blank, because the edit box takes its place.
        if (index == rename_index)
            continue;
        const Rect row(area.left, area.top + k * eh, area.right, area.top + (k + 1) * eh - 1);
        entry_paint(dc, row, index);
    }
    dc.clip_pop();
}

// Works from left to right: x moves on by one entry height after each of check box, colour swatch
// and picture, and the text gets what remains. The row's pieces are therefore all squares as high
// as the row.
void Listbox::entry_paint(DeviceContext& dc, const Rect& row, int index)
{
    const ListboxEntry& e = entries[size_t(index)];
    const int eh = paint_entry_height;
    uint32_t colour = paint_text_colour;
    int x = row.left;
    // With multiple selection each selected entry is highlighted, otherwise only the current one.
    // In check mode none is, since the boxes show the choice.
    const bool highlighted = !check_mode() && (multiple() ? e.selected() : index == selected);
    if (highlighted) {
        if (const Surface* s = skin_element_get(SKIN_HIGHLIGHT2_BACKGROUND))
            dc.surface_paint(row, *s, 0, 1.0);
        else
            dc.rect_fill(row, rgb(skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND)));
        colour = paint_highlight_colour;
    }
    if (check_mode()) {
        Rect box(x, row.top, x + eh - 1, row.bottom);
        box.deflate(paint_box_inset);
        dc.check_box_draw(paint_box_colour, paint_mark_colour,
                          paint_check_flags | (e.selected() ? SHAPE_CHECKED : 0u), box);
        x += eh;
    }
    // A top byte of 0 marks a swatch as a real colour: 0x000000FF is drawn, 0xFF000000 is not. A
    // swatch of 0 is thus a black square and not the absence of one.
    if ((uint32_t(e.swatch) >> 24) == 0) {
        Rect sq(x, row.top, x + eh - 1, row.bottom);
        sq.deflate(std::max(1, eh / 6));
        const uint32_t bgr = uint32_t(e.swatch);
        dc.rect_fill(sq, bgr);
        x += eh;
    }
    if (e.glyph != 0 || e.icon) {
        Rect sq(x, row.top, x + eh - 1, row.bottom);
        sq.deflate(int(eh * double(icon_inset)));
        // A glyph goes before an icon if an entry has both, and is drawn in the text colour so
        // that it follows the highlight.
        if (e.glyph != 0)
            glyph_draw(dc, int(e.glyph), sq, colour);
        else
            dc.icon_draw_blended(*e.icon, sq, 0, 1.0);
        x += eh;
    }
    Rect text_r(x, row.top, row.right, row.bottom);
    if (selection_arrow && index == selected) {
        const Rect arrow(row.right - eh + 1, row.top, row.right, row.bottom);
        dc.arrow_draw(arrow, 2, 0, colour, colour);
        // The text ends just before the arrow's square, so a long text is shortened instead of
        // running under it.
        text_r.right = arrow.left - 1;
    }
    // The focus frame gives way while any entry is hovered; hot_index_set() repaints the selected
    // row whenever that changes.
    if (index == selected && flag_test(CONTROL_FOCUSED) && hot_index < 0 && !e.text.empty())
        dotted_frame(dc, row, colour);
    if (index == hot_index)
        hot_frame_paint(dc, row, index, colour);
    dc.text_color_set(colour);
    // Fitted text stays within its room, but text with tabs comes back uncut, and this clip stops
    // it at the edge.
    dc.clip_push_rect(text_r);
    const int text_h = line_height_get();
    // Centres the line in the row: a row of 18 and a line of 14 leave 2 pixels above.
    const int ty = row.top + (eh - text_h) / 2;
    // A text wider than its room ends in an ellipsis at the list's edge
    // rather than being cut off mid-letter without a sign.
    const int room = text_r.right - text_r.left + 1 - paint_padding.left;
    if (e.is_wide()) {
        const std::u16string shown = list_text_fit_w(dc, e.text_wide.data(), int(e.text_wide.size()), room);
        (void)tabbed_text(dc, text_r.left + paint_padding.left, ty, shown.data(), int(shown.size()), true);
    } else {
        const std::string shown = list_text_fit_a(dc, e.text.data(), int(e.text.size()), room);
        (void)tabbed_text(dc, text_r.left + paint_padding.left, ty, shown.data(), int(shown.size()), true);
    }
    dc.clip_pop();
}

// Hot tracking draws the dotted frame; otherwise the frame is solid, made of four fills one pixel
// thick.
void Listbox::hot_frame_paint(DeviceContext& dc, const Rect& row, int, uint32_t colour)
{
    if (hot_tracking) {
        dotted_frame(dc, row, colour);
    } else {
        dc.rect_fill(Rect(row.left, row.top, row.right, row.top), colour);
        dc.rect_fill(Rect(row.left, row.bottom, row.right, row.bottom), colour);
        dc.rect_fill(Rect(row.left, row.top, row.left, row.bottom), colour);
        dc.rect_fill(Rect(row.right, row.top, row.right, row.bottom), colour);
    }
}

// --- Hovering ---

void Listbox::hot_index_set(int index)
{
    if (index == hot_index)
        return;
    const int old = hot_index;
    hot_index = index;
    // Both rows change, the one that loses the frame and the one that gains it.
    entry_invalidate(old);
    entry_invalidate(index);
    // Only going from no hovered entry to one, or back, switches the selected row's focus frame,
    // so moves between two entries spare this repaint.
    if ((old < 0) != (index < 0))
        entry_invalidate(selected);
    // The request makes timer_tick() check that the pointer is still over the list, and it stays
    // until the hovering ends.
    if (index >= 0)
        window_requests_add(k_request_mouse_watch);
}

// Does nothing while the scrollbar's thumb is held, so that dragging it across the rows neither
// hovers nor selects.
bool Listbox::mouse_move(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED) || (list_flags & LIST_NO_HOT) || scrollbar.pressed_part == SCROLL_THUMB)
        return false;
    const int index = entry_at(x, y);
    if (index < 0) {
        hot_index_set(-1);
        return false;
    }
    // In a single-selection list a move with this flag carries the selection along with the
    // pointer. press_pending then lets mouse_up() finish the drag as a click where the button is
    // released.
    if ((flags & 8) && !multiple() && !renaming()) {
        if (index != selected) {
            select(index, LIST_EVENT_DRAG);
            press_pending = 1;
        }
        return true;
    }
    if (hot_tracking)
        hot_index_set(index);
    return false;
}

// A press pending from before the pointer came in must not turn into a click at the next release.
void Listbox::mouse_enter(int x, int y, uint32_t flags)
{
    Control::mouse_enter(x, y, flags);
    press_pending = 0;
}

void Listbox::mouse_leave()
{
    Control::mouse_leave();
    hot_index_set(-1);
}

// Clears the hovering when the pointer has gone without mouse_leave() having done so. The request
// is dropped as soon as no entry is hovered, after which each tick returns at once.
void Listbox::timer_tick()
{
    if (!(window_requests_get() & k_request_mouse_watch))
        return;
    if (hot_index < 0) {
        window_requests_remove(k_request_mouse_watch);
        return;
    }
    if (!is_under_mouse()) {
        hot_index_set(-1);
        window_requests_remove(k_request_mouse_watch);
    }
}

// A point must lie in the painted part of the control and also in the rows or the caption, so
// borders and outer margins do not count as the list.
bool Listbox::hit_test(int x, int y)
{
    Rect paint;
    paint_rect_get(paint);
    const Point p{x, y};
    if (!paint.contains(p))
        return false;
    // The scrollbar answers for its own points.
    return list_area_get().contains(p) || caption_rect_get().contains(p);
}

// --- Keys ---

bool Listbox::type_ahead(char letter)
{
    // Each search starts at the first entry, so typing the same letter again finds the same entry.
    // Only the first byte counts, with ASCII case ignored.
    const int want = char_upper_ascii(static_cast<unsigned char>(letter));
    const bool sorted = (list_flags & LIST_SORTED) != 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& t = entries[size_t(i)].text;
        if (t.empty())
            continue;
        const int first = char_upper_ascii(static_cast<unsigned char>(t[0]));
        if (first == want) {
            select(i, LIST_EVENT_KEYBOARD);
            entry_show(i, 1);
            return true;
        }
        // In a sorted list a later letter means there is no match: looking for C among Apple,
        // Bravo and Delta stops at Delta. Entries that begin with a digit or sign do not end the
        // search.
        if (sorted && is_alpha_ascii(first) && first > want)
            break;
    }
    return false;
}

// Finds the next entry that contains the text, ASCII case ignored. With again set the remembered
// text is used, and the prompt still comes if there is none yet.
bool Listbox::search(bool again)
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    String& remembered = search_text_remembered();
    if (!again || remembered.length == 0) {
        TextPromptRequest request;
        request.parent = w;
        request.title = "Search List";
        request.prompt = "Enter the text to search for:";
        request.max_length = 1024;
        // The prompt edits a copy, so cancelling it or leaving it empty keeps the earlier search
        // text.
        String text = remembered;
        if (!text_prompt_run(request, text) || text.length == 0)
            return false;
        remembered = text;
    }
    if (entries.empty())
        return false;
    std::string needle(control_cstr(remembered), size_t(remembered.length));
    for (char& c : needle)
        c = char(char_lower_ascii(static_cast<unsigned char>(c)));
    // The search begins after the selection and wraps round, looking at each entry once and the
    // selected one last: of 5 entries with 2 selected the order is 3, 4, 0, 1, 2. With no
    // selection, -1 + 1 gives 0.
    const int start = valid_index(selected + 1) ? selected + 1 : 0;
    for (int k = 0; k < count(); ++k) {
        const int i = (start + k) % count();
        std::string hay = entries[size_t(i)].text;
        for (char& c : hay)
            c = char(char_lower_ascii(static_cast<unsigned char>(c)));
        if (hay.find(needle) != std::string::npos) {
            // The only match may be the entry already selected; that is a success, but no event is
            // sent for it.
            if (i != selected)
                select(i, LIST_EVENT_FOUND);
            return true;
        }
    }
    error_box_format(w, nullptr, "No occurrences of \"%s\" found.", control_cstr(remembered));
    return false;
}

// Keys are sorted out in stages: rename keys, movement and F3, then Insert, F2, Home and End, then
// Ctrl letters, and at last the plain keys. Each stage returns for what it handles, so later ones
// may take it that the earlier modifiers are gone. False means the key was not used.
bool Listbox::key_down(uint32_t key, uint32_t modifiers)
{
    const bool shift = (modifiers & KEY_MOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KEY_MOD_CTRL) != 0;
    const bool alt = (modifiers & KEY_MOD_ALT) != 0;
    // Enter keeps the new name and Escape drops it, as the argument of rename_end() tells.
    if (renaming() && (key == KEY_ENTER || key == KEY_ESCAPE) && !(modifiers & (KEY_MOD_ALT | KEY_MOD_CTRL))) {
        rename_end(key == KEY_ESCAPE);
        return true;
    }
    const int last = count() - 1;
    switch (key) {
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN:
    case KEY_UP:
    case KEY_DOWN: {
        // Moving away first tries to keep the new name. If that fails the key is swallowed, so the
        // selection does not leave an unfinished rename.
        if (renaming() && !rename_end(false))
            return true;
        if (alt)
            return move_by_key(key, modifiers);
        int target;
        // Shift or Ctrl turns all four keys into jumps to the first or last entry. Plain page keys
        // keep one row in common: with 5 full rows, entry 10 goes to 6 or 14.
        if (shift || ctrl)
            target = (key == KEY_PAGE_UP || key == KEY_UP) ? 0 : last;
        else if (key == KEY_PAGE_UP)
            target = std::max(0, selected - rows_full + 1);
        else if (key == KEY_PAGE_DOWN)
            target = std::min(selected + rows_full - 1, last);
        else if (key == KEY_UP)
            target = selected - 1;
        else
            target = selected + 1;
        select(target, LIST_EVENT_KEYBOARD);
        return true;
    }
    case CONTROL_KEY_F1 + 2: // F3
        if (renaming())
            return false;
        search(true);
        return true;
    default:
        break;
    }
    if (alt)
        return false;
    if (key == KEY_INSERT && !shift && !ctrl && !renaming()) {
        if (!(list_flags & (LIST_ADD_ENTRY | LIST_INSERT_ENTRY)))
            return false;
        insert_new_entry();
        return true;
    }
    if (key == CONTROL_KEY_F1 + 1 && !shift && !ctrl) { // F2
        if (!(list_flags & LIST_RENAMING) || !valid_index(selected))
            return false;
        rename_begin(selected, 0, LIST_EVENT_KEYBOARD);
        return true;
    }
    if (key == KEY_HOME || key == KEY_END) {
        select(key == KEY_HOME ? 0 : last, LIST_EVENT_KEYBOARD);
        return true;
    }
    // Lower-case codes are brought to upper case, 97 to 65, so that one comparison serves for
    // both.
    const uint32_t letter = (key >= 'a' && key <= 'z') ? key - 32 : key;
    if (ctrl && !shift && !renaming()) {
        if (letter == 'A') {
            if (!multiple() || (list_flags & LIST_NO_CTRL_A))
                return false;
            all_select(0);
            return true;
        }
        if (letter == 'F') {
            search(false);
            return true;
        }
        if (letter == 'V') {
            clipboard_paste();
            return true;
        }
        // Other Ctrl combinations are left unused here, free for whoever handles the key next.
        return false;
    }
    if (shift || ctrl)
        return false;
    switch (key) {
    case KEY_SPACE:
        if (!multiple() || !valid_index(selected))
            return false;
        entry_toggle(selected, LIST_EVENT_KEYBOARD);
        return true;
    case KEY_ENTER:
        // Where renaming is allowed Enter starts it, so LIST_EVENT_ENTER is reported only by lists
        // without that flag.
        if (list_flags & LIST_RENAMING)
            return rename_begin(selected, 0, LIST_EVENT_KEYBOARD);
        return notify_pair(LIST_EVENT_ENTER);
    case KEY_ESCAPE:
        if (!(list_flags & LIST_ESC_REPORTED))
            return false;
        notify_pair(LIST_EVENT_ESC);
        return true;
    case KEY_DELETE:
        if (!(list_flags & LIST_DELETING))
            return false;
        delete_selection();
        return true;
    default:
        break;
    }
    if (letter >= 'A' && letter <= 'Z')
        return type_ahead(char(letter));
    return false;
}

// --- Mouse buttons ---

bool Listbox::mouse_down(int x, int y, uint32_t flags)
{
    // A new press drops whatever an earlier one left pending.
    press_pending = 0;
    if (renaming())
        return false;
    if (flag_test(CONTROL_DISABLED)) {
        system_sound_play_hand();
        return false;
    }
    if (scrollbar.pressed_part == SCROLL_THUMB)
        return true;
    // Lists with this flag act on the press itself; mouse_up() and click() test the same flag so
    // that one press is not handled twice.
    if ((list_flags & LIST_CLICK_AT_PRESS) && !(flags & MOUSE_ALT)) {
        click_handle(flags & (MOUSE_SHIFT | MOUSE_CTRL), LIST_EVENT_CLICK, x, y);
        focus_set(true);
        return true;
    }
    // The pressed row is kept so that double_click() can tell whether both clicks met the same
    // entry.
    double_click_index = entry_at(x, y);
    // A press on the selection may become a drag of it.
    if (double_click_index >= 0 && drag_armable_at(x, y))
        if (WindowBase* w = window_nearest())
            drag_arm_control(*w, 0, entry_rect_get(double_click_index), this);
    return double_click_index >= 0;
}

// Finishes the drag selection begun in mouse_move(); ordinary clicks go through click(). Without a
// pending press the release is not taken, except on the caption or with Alt.
bool Listbox::mouse_up(int x, int y, uint32_t flags)
{
    if (!is_visible_enabled() || renaming())
        return false;
    if (scrollbar.pressed_part == SCROLL_THUMB || flag_test(CONTROL_MENU_OPEN) || (list_flags & LIST_CLICK_AT_PRESS))
        return false;
    if (caption_rect_get().contains(Point{x, y})) {
        focus_set(true);
        return true;
    }
    if (flags & MOUSE_ALT)
        return true;
    if (!press_pending)
        return false;
    // Cleared before the click is handled, so that anything run from there does not find the same
    // press still waiting.
    press_pending = 0;
    click_handle(flags & (MOUSE_SHIFT | MOUSE_CTRL), LIST_EVENT_CLICK, x, y);
    focus_set(true);
    return true;
}

bool Listbox::click(int x, int y, uint32_t flags)
{
    press_pending = 0;
    if (!is_visible_enabled() || renaming())
        return false;
    // Setting the focus can run other code that destroys this list, so a reference is taken first
    // and no member is touched once it is no longer alive.
    const ControlRef self(this);
    focus_set(true);
    if (!self.alive())
        return true;
    if (caption_rect_get().contains(Point{x, y}))
        return true;
    double_click_index = entry_at(x, y);
    if (!(flags & MOUSE_ALT) && !(list_flags & LIST_CLICK_AT_PRESS))
        click_handle(flags & (MOUSE_SHIFT | MOUSE_CTRL), LIST_EVENT_CLICK, x, y);
    return true;
}

// Counts only if the row is the one remembered by the last press or click, so two quick clicks on
// different rows are no double click.
bool Listbox::double_click(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED) || busy)
        return false;
    const int index = entry_at(x, y);
    if (index < 0 || index != double_click_index)
        return false;
    // The remembered row is used up, and another double click needs a fresh press.
    double_click_index = -1;
    const ControlRef self(this);
    // On an entry not yet selected the double click first selects it, and goes on to report itself
    // only with LIST_DOUBLE_AFTER_SELECT. The handlers may have destroyed the list by then, hence
    // the test of self first.
    if (!entries[size_t(index)].selected() && index != selected) {
        click_handle(flags & (MOUSE_SHIFT | MOUSE_CTRL), LIST_EVENT_CLICK, x, y);
        if (!self.alive() || !(list_flags & LIST_DOUBLE_AFTER_SELECT))
            return true;
    }
    // Renaming on a double click comes with the editing tools; until then
    // the double click is reported as any other.
    const bool handled = notify_pair(LIST_EVENT_DOUBLE_CLICK);
    if (!self.alive())
        return true;
    // The command is a fallback, sent only if no one handled the event and a command has been set.
    if (!handled && double_click_command != CONTROL_COMMAND_NONE)
        command_send(double_click_command, 0);
    return true;
}

bool Listbox::right_down(int x, int y, uint32_t)
{
    // A secondary press on the selection may become a drag of it; the
    // context menu still comes with the release.
    if (!flag_test(CONTROL_DISABLED) && !renaming() && drag_armable_at(x, y))
        if (WindowBase* w = window_nearest())
            drag_arm_control(*w, 1, entry_rect_get(entry_at(x, y)), this);
    return false;
}

// Brings the selection to the row under the pointer, unless a modifier is held or the list keeps
// its selection. It answers false even after selecting, so the click still counts as unused.
bool Listbox::right_click_own(int x, int y, uint32_t flags)
{
    if (flag_test(CONTROL_DISABLED) || (flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT)) ||
        (list_flags & LIST_RIGHT_KEEPS_SELECTION))
        return false;
    if (check_mode())
        select_at_point(x, y);
    else
        click_handle(0, LIST_EVENT_RIGHT, x, y);
    return false;
}

} // namespace kx
