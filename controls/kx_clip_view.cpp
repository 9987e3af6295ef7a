// ClipboardViewControl: the hex dump, its layout by the font's character
// width and its scrollbar.

#include "controls/kx_clip_view.h"

#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Horizontal and vertical margins around the rows, in interface units.
constexpr double CLIP_MARGIN_X = 0.35;
constexpr double CLIP_MARGIN_Y = 0.2;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

} // namespace

ClipboardViewControl::ClipboardViewControl()
{
    type = CONTROL_TYPE_CLIPBOARD_VIEW;
    skin_pair_set(0, 54, 55);
    flags_set(CONTROL_LAYOUT_FILL | CONTROL_FIXED_PITCH);
    font_update();
    scrollbar_make();
}

// Copies the data and the last measured metrics, so the copy keeps its rows and scroll position
// until its own layout measures again.
ClipboardViewControl::ClipboardViewControl(const ClipboardViewControl& other)
    : Control(other), data(other.data), first_row(other.first_row), char_width(other.char_width),
      bytes_per_row(other.bytes_per_row), row_height(other.row_height), visible_rows(other.visible_rows),
      margins(other.margins)
{
    // The copy's scrollbar is its own.
    scrollbar = other.scrollbar ? control_clone(other.scrollbar) : nullptr;
    if (scrollbar)
        subcontrol_add(scrollbar);
}

ClipboardViewControl::~ClipboardViewControl() { control_delete(scrollbar); }

void ClipboardViewControl::scrollbar_make()
{
    scrollbar = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    if (!scrollbar)
        return;
    scrollbar->vertical_set(true);
    subcontrol_add(scrollbar);
}

void ClipboardViewControl::subcontrols_register()
{
    // The owner test keeps a scrollbar that is already registered here from being added a second
    // time.
    if (scrollbar && scrollbar->subcontrol_owner_get() != this)
        subcontrol_add(scrollbar);
}

void ClipboardViewControl::window_attaching()
{
    if (scrollbar)
        scrollbar->parent_set(parent_get());
}

void ClipboardViewControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (shown && scrollbar)
        scrollbar->shown_set(true);
}

// --- Data and rows ---

void ClipboardViewControl::data_set(const char* bytes)
{
    String s;
    if (bytes)
        s.set(bytes, int(std::strlen(bytes)));
    data_set_string(s);
}

void ClipboardViewControl::data_set_string(const String& bytes)
{
    data = bytes;
    // Set directly, not through scroll_to, which returns without a repaint when the row is
    // unchanged; new data needs the repaint even at row 0.
    first_row = 0;
    scrollbar_update();
    invalidate();
}

int32_t ClipboardViewControl::rows() const
{
    // Also guards the division below, as the count is 0 until a layout has found room for at least
    // one byte.
    if (bytes_per_row < 1)
        return 0;
    return data.length / bytes_per_row + 1;
}

// Clamps the row so that the last page stays filled. The upper limit goes first because it can be
// negative: 3 rows with 10 visible give -7, which the second test lifts to 0. The scrollbar is not
// told, so callers other than the scrollbar itself follow with scrollbar_update.
void ClipboardViewControl::scroll_to(int32_t row)
{
    const int32_t last_first = rows() - visible_rows;
    if (row > last_first)
        row = last_first;
    if (row < 0)
        row = 0;
    if (row == first_row)
        return;
    first_row = row;
    invalidate();
}

void ClipboardViewControl::scrollbar_update()
{
    if (!scrollbar)
        return;
    scrollbar->configure(0, rows() - 1, visible_rows, first_row);
}

void ClipboardViewControl::scrollbar_changed(Control* bar, int value)
{
    if (bar && bar == scrollbar)
        scroll_to(value);
}

String ClipboardViewControl::row_text_get(int32_t row) const
{
    String out;
    if (bytes_per_row < 1 || row < 0)
        return out;
    const int32_t n = bytes_per_row;
    char* p = out.set_length(4 * n);
    if (!p)
        return out;
    std::memset(p, ' ', size_t(4 * n));
    // Widened before multiplying, so a large row number cannot overflow 32 bits.
    const int64_t start = int64_t(row) * n;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = start + i;
        if (at >= data.length)
            break;
        // Unsigned, as a negative char would index outside the digit table.
        const uint8_t b = uint8_t(data.data[at]);
        // With 8 bytes a row, byte 2 of value 0x4B puts '4' at 6 and 'B' at 7, leaves the space at
        // 8 and goes itself to 26.
        p[3 * i] = HEX_DIGITS[b >> 4];
        p[3 * i + 1] = HEX_DIGITS[b & 0xF];
        p[3 * n + i] = char(b);
    }
    return out;
}

String& ClipboardViewControl::text_get(String& out)
{
    out = data;
    return out;
}

bool ClipboardViewControl::text_set(const char* text)
{
    data_set(text);
    return true;
}

// --- Layout and painting ---

Rect ClipboardViewControl::text_area_get() const
{
    Rect r = inner_rect();
    const int32_t b = border_width_get();
    r.left += b + margins.left;
    r.top += b + margins.top;
    r.right -= b + margins.right;
    r.bottom -= b + margins.bottom;
    return r;
}

void ClipboardViewControl::layout()
{
    // Without a window there is nothing to measure on, so the row metrics stay as they were.
    if (!flag_test(CONTROL_ON_WINDOW) || !parent_get()) {
        Control::layout();
        return;
    }
    // 1. The scrollbar along the right edge, as high as the control.
    Rect own = outer_rect();
    if (scrollbar) {
        const int32_t w = std::max(0, scrollbar->natural_width_get());
        Rect bar = own;
        // Edges are inclusive: with right 199 and width 16 the bar covers 184 to 199, and the text
        // side ends at 183.
        bar.left = own.right - w + 1;
        scrollbar->rect_set(bar);
        own.right = bar.left - 1;
    }
    // Must come before text_area_get, which starts from the inner rectangle and also reads the
    // margins set below.
    inner_rect_set(own);

    // 2. The margins and the text area in the control's font.
    DeviceContext& dc = measure_dc_get(parent_get());
    FontData* fd = font_select(dc);
    margins = Rect(points_to_pixels(nullptr, CLIP_MARGIN_X), points_to_pixels(nullptr, CLIP_MARGIN_Y),
                   points_to_pixels(nullptr, CLIP_MARGIN_X), points_to_pixels(nullptr, CLIP_MARGIN_Y));
    const Rect area = text_area_get();

    // 3. Four characters a byte; whole rows.
    if (fd) {
        // At least 1, since the width is a divisor below.
        char_width = fd->fixed_width > 0 ? fd->fixed_width : std::max(1, dc.text_width_a("0", 1));
        row_height = std::max(1, fd->line_height());
        dc.font_pop();
    } else {
        char_width = 0;
        row_height = 0;
    }
    const int32_t across = area.right - area.left + 1;
    const int32_t down = area.bottom - area.top + 1;
    // 330 pixels at 7 a character hold 47 characters, so 11 whole bytes.
    bytes_per_row = char_width > 0 && across > 0 ? across / char_width / 4 : 0;
    visible_rows = row_height > 0 && down > 0 ? down / row_height : 0;

    // 4. The scrollbar follows; the first row stays within the rows.
    if (scrollbar)
        scrollbar->shown_set(true);
    const int32_t keep = first_row;
    // No clamped row equals -1, so scroll_to gets past its early return, limits the kept row to
    // the new row count and repaints.
    first_row = -1;
    scroll_to(keep);
    scrollbar_update();
}

void ClipboardViewControl::paint(DeviceContext& dc)
{
    paint_background(dc);
    const Rect area = text_area_get();
    // Leaves before the font is selected, so there is nothing to pop.
    if (bytes_per_row < 1)
        return;
    FontData* fd = font_select(dc);
    if (!fd)
        return;
    Color text;
    skin_color_get(text, 55);
    dc.text_color_set(text.value & 0xFFFFFF);
    const bool was_transparent = dc.background_mode_set(true);
    const int32_t shown = std::min(visible_rows, rows());
    int32_t y = area.top;
    for (int32_t i = 0; i < shown; ++i) {
        const String row = row_text_get(first_row + i);
        const Rect line(area.left, y, area.right, y + row_height - 1);
        // The length is passed explicitly because the row holds raw bytes, zero bytes among them.
        dc.text_draw_a(area.left, y, row.data, line, 0, row.length, nullptr);
        y += row_height;
    }
    dc.background_mode_set(was_transparent);
    dc.font_pop();
}

} // namespace kx
