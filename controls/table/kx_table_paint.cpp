// TableControl: painting the grid: the background and alternating rows,
// the visible cells by their column kinds, the selection, hover and focus
// colours, the row and column dividers and the empty table's text.
//
// Only the display positions from the top row to the last partly visible
// one are visited and the column loop stops at the right edge, so a frame
// costs the same for a thousand rows as for a hundred thousand. Fonts and
// colours are made once per paint.

#include "controls/table/kx_table.h"

#include "draw/kx_device_context.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_surface.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_stock_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kx {

namespace {

// Draws one frame of the table from state the control already holds. paint fills the background
// and shades the odd rows, then walks the columns from left to right, drawing a column's cells,
// its row dividers and the divider in the gap after it before x moves on. On the way it sets
// paint_plain, paint_row_highlight and paint_cell_highlight, which cell_colors_get reads to choose
// text colour and surface, so they must be set before that call. Clip, font and background mode
// are put back at the end; the early returns come before the first push.
uint32_t rgb(const Color& c) { return c.value & 0xFFFFFF; }

// A surface painted over the rectangle, or its first colour without one.
void surface_fill(DeviceContext& dc, const Rect& r, int element, uint32_t flags)
{
    if (const Surface* s = skin_element_get(element))
        dc.surface_paint(r, *s, flags, 1.0);
    else
        dc.rect_fill(r, rgb(skin_color_get(element)));
}

// A tri-state option: 2 on, 1 the framework setting, else off.
bool option_on(int32_t value, int setting)
{
    // The setting is read only for the value 1, so a table with its own choice does not follow a
    // change of the framework setting.
    return value == 2 || (value == 1 && setting_get_bool(setting));
}

// Text flags: vertically centred, spaced by the font's advances, and
// placed left, right or centred.
constexpr uint32_t k_text_left = 0x24;
constexpr uint32_t k_text_right = 0x34;
constexpr uint32_t k_text_centre = 0x2C;

// The password mask: one "*" per unit of the text, whatever its form.
template <class S>
std::string masked(const S& text)
{
    return std::string(text.size(), '*');
}

} // namespace

// Writes its two outputs only when a state applies. An ordinary cell leaves them as they were, so
// the caller must preset the row's text colour and a null surface. The tests run from strong to
// weak: disabled, then selection or focus, then the hot cell.
void TableControl::cell_colors_get(uint32_t& text_colour, const Surface*& surface, int row, int column,
                                   const TableCell& cell, int kind)
{
    auto take = [&](int background, int text) {
        surface = skin_element_get(background);
        text_colour = rgb(skin_color_get(text));
    };
    // paint_plain is set for a column flagged TABLE_COLUMN_NO_FOCUS, so such a column has the
    // disabled look even in an enabled table.
    if (flag_test(CONTROL_DISABLED) || (cell.flags & TABLE_CELL_DISABLED) || paint_plain) {
        take(SKIN_CONTROL_BACKGROUND_DISABLED, SKIN_CONTROL_TEXT_DISABLED);
        return;
    }
    const bool hot = row == hot_row && column == hot_column;
    if (kind == TABLE_KIND_TEXT || kind == TABLE_KIND_NUMBER) {
        if ((cell.flags & TABLE_CELL_SELECTED) || paint_row_highlight)
            take(SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
        else if (hot)
            take(SKIN_CONTROL_BACKGROUND_HOT, SKIN_CONTROL_TEXT_HOT);
    } else if (kind == TABLE_KIND_CHECK || kind == TABLE_KIND_GLYPH) {
        // The focused cell has to be tested before the row highlight: in single selection the
        // current row is highlighted too, and the other order would hide which cell has the focus.
        if (row == current_row && column == current_column && paint_cell_highlight)
            take(SKIN_CONTROL_BACKGROUND_WITH_FOCUS, SKIN_CONTROL_TEXT_WITH_FOCUS);
        else if (paint_row_highlight)
            take(SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
        else if (hot)
            take(SKIN_CONTROL_BACKGROUND_HOT, SKIN_CONTROL_TEXT_HOT);
    }
}

// Rows go by two numbers here. p is the display position, which decides the place on screen and
// the shading; row is the storage index behind it, which current_row, hot_row and the hooks use.
// Rectangles include their right and bottom edges, hence the many minus ones.
void TableControl::paint(DeviceContext& dc)
{
    const Rect in = inner_rect();
    const int border = border_width_get();
    Rect back = in;
    back.deflate(-border);
    // 1. The background; a textured one scrolls with the rows.
    {
        Surface* s = skin_element_get(int(skin_background_index()));
        // The offsets are changed on the skin's surface object itself, not on a copy, so they are
        // saved and put back right after the drawing; otherwise the scroll distance would add up
        // from paint to paint. With top_row 10 and rows of 20 pixels offset_y drops by 200.
        const int old_x = s ? s->offset_x : 0, old_y = s ? s->offset_y : 0;
        if (s) {
            s->offset_x -= scroll_x;
            s->offset_y -= top_row * row_height;
        }
        const uint32_t edge = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 3 : 1;
        const bool painted = background_draw(dc, edge | 0x200, back, 1.0);
        if (s) {
            s->offset_x = old_x;
            s->offset_y = old_y;
        }
        if (!painted && !s)
            dc.rect_fill(back, rgb(skin_color_get(int(skin_background_index()))));
        else if (!painted)
            return;
    }
    // The background is drawn even while painting is suspended. Nothing has been pushed yet, so
    // this return leaves nothing to undo.
    if (paint_suspended || in.right < in.left || in.bottom < in.top)
        return;

    const bool disabled = flag_test(CONTROL_DISABLED);
    const bool column_lines = option_on(column_dividers, SETTING_ID_SHOW_COLUMN_DIVIDERS);
    const bool row_lines = option_on(row_dividers, SETTING_ID_ROW_DIVIDERS);
    const int gap = cell_padding_get();
    const Rect area = rows_area_get();
    // The display order keeps hidden rows behind the visible ones, so this bound leaves them out.
    // With top_row 10, rows_visible 8 and 12 visible rows it is 12, and positions 10 and 11 are
    // painted.
    const int last_position = std::min(top_row + rows_visible, visible_row_count); // exclusive

    // 2. Alternating rows, by display position.
    if (option_on(alt_rows, SETTING_ID_ALTERNATING_ROWS) && row_height > 0) {
        // The shading ends with the last shown column, not at the table's edge. This start value
        // lies left of the view, so with no column shown the band comes out empty and is skipped.
        int right = in.left - scroll_x - 1;
        for (int i = column_count() - 1; i >= 0; --i)
            if (columns[size_t(i)].shown()) {
                right = column_x(i) + columns[size_t(i)].width - 1 + (column_lines ? 0 : gap);
                break;
            }
        const Rect band(in.left, area.top, std::min(right, in.right), area.bottom);
        if (band.right >= band.left) {
            dc.clip_push_rect(band);
            const Surface* s = skin_element_current();
            const double factor = setting_get_double(SETTING_ID_ODD_ROW_BRIGHTNESS);
            int top = area.top;
            for (int p = top_row; p < last_position; ++p) {
                const TableRow* r = row_record_at(p);
                if (!r || r->hidden)
                    continue;
                // The parity comes from the display position, not from the line on screen, so a
                // row keeps its shade while the table scrolls: with top_row 3 the first line shown
                // is a shaded one.
                if (p % 2 == 1) {
                    const Rect line(band.left, top, band.right, top + row_height - divider_height - 1);
                    if (s)
                        dc.surface_paint(line, *s, 0, factor);
                    else
                        dc.rect_fill(line, rgb(skin_color_get(int(skin_background_index())).lightened(factor - 1.0)));
                }
                top += row_height;
            }
            dc.clip_pop();
        }
    }

    // 3. The tools of this paint.
    dc.clip_push_rect(in);
    FontData* font = font_select(dc);
    // Texts are drawn over the cells' surfaces.
    const bool was_transparent = dc.background_mode_get();
    dc.background_mode_set(true);
    // Three quarters of the row height in whole pixels: a row of 26 gives 78 / 4, cut down to 19.
    // The check boxes below use this size.
    glyph_size = Size(3 * row_height / 4, 3 * row_height / 4);
    FontDescriptor bold_font = font_get();
    // Has to be read before the next line sets the bold bit, or the table font would count as bold
    // in every paint and bold cells would not get their own font.
    const bool font_is_bold = (bold_font.style & FONT_BOLD) != 0;
    bold_font.style |= FONT_BOLD;
    Color divider_x = skin_color_get(SKIN_TABLE_DIVIDER_X);
    Color divider_y = skin_color_get(SKIN_TABLE_DIVIDER_Y);
    if (disabled) {
        divider_x = divider_x.lightened(-0.15);
        divider_y = divider_y.lightened(-0.15);
    }
    const uint32_t divider_x_colour = rgb(divider_x), divider_y_colour = rgb(divider_y);
    const uint32_t focus_x_colour = rgb(skin_color_get(SKIN_TABLE_DIVIDER_FOCUS_X));
    const uint32_t focus_y_colour = rgb(skin_color_get(SKIN_TABLE_DIVIDER_FOCUS_Y));
    const int divider_style = setting_get_int(SETTING_ID_TABLE_DIVIDER_STYLE);
    const int icon_quality = setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY);
    paint_cell_highlight = (flag_test(CONTROL_FOCUSED) || (table_flags & TABLE_FOCUS_ALWAYS_SHOWN)) ? 1 : 0;
    const uint32_t table_text = rgb(skin_color_get(int(skin_text_index())));
    const int current_position = current_row >= 0 ? row_position_get(current_row) : -1;
    const int scale_step = 1; // the drawing scale rounded up, at 100 %
    // In single selection the current row is the selected one and the rows' flags are not looked
    // at. In multiple selection only the flags count, so the current row is not highlighted by
    // itself.
    auto row_highlight = [&](int row, const TableRow& r) -> uint8_t {
        if (selection_mode == 1)
            return row == current_row ? 1 : 0;
        if (selection_mode == 2)
            return r.selected ? 1 : 0;
        return 0;
    };

    // 4. The columns, left to right.
    int x = in.left - scroll_x;
    std::string text8;
    // x is built up from the widths and gaps of the shown columns, so columns scrolled out on the
    // left are walked as well and are cut off by the clip.
    for (int ci = 0; ci < column_count() && x <= in.right; ++ci) {
        const TableColumn& col = columns[size_t(ci)];
        if (!col.shown())
            continue;
        paint_plain = (col.flags & TABLE_COLUMN_NO_FOCUS) ? 1 : 0;
        const int cell_right = x + col.width - scale_step;
        // Cells of a control column hold controls and are not painted here, but the column's
        // dividers below are still drawn.
        if (col.kind != TABLE_KIND_CONTROL && row_height > 0) {
            int top = area.top;
            for (int p = top_row; p < last_position; ++p) {
                const int row = display_row_get(p);
                const TableRow* r = row_record(row);
                if (!r)
                    break;
                if (r->hidden)
                    continue;
                if (size_t(ci) >= r->cells.size())
                    break;
                const TableCell& cell = r->cells[size_t(ci)];
                const Rect cell_r(x, top, cell_right, top + row_height - divider_height - 1);
                // Advanced before the hooks and the test for empty text, because those leave the
                // iteration with continue; further down, the rows after a skipped cell would slide
                // up.
                top += row_height;
                paint_row_highlight = row_highlight(row, *r);
                // A top byte other than zero means that the row takes the table's text colour;
                // otherwise the low 24 bits are the row's own. 0x000000FF is an own colour,
                // 0xFF000000 is the table's.
                uint32_t colour = (r->text_color >> 24) ? table_text : (r->text_color & 0xFFFFFF);
                if ((col.flags & TABLE_COLUMN_OWN_PAINT) && cell_paint_hook(dc, cell_r, row, ci))
                    continue;
                const Surface* surface = nullptr;
                cell_colors_get(colour, surface, row, ci, cell, col.kind);
                Rect fill_r = cell_r;
                // Without column dividers the surface also fills the gap, so a highlighted row
                // shows no breaks between its cells. The text stays within cell_r.
                if (!column_lines)
                    fill_r.right += gap;

                if (col.kind == TABLE_KIND_TEXT || col.kind == TABLE_KIND_NUMBER) {
                    // A bar replaces the selection or hover surface with the meter's background,
                    // while the text keeps the colour chosen for that state.
                    const bool bar = col.kind == TABLE_KIND_TEXT && (cell.flags & TABLE_CELL_BAR) && cell.bar_get() > 0;
                    if (bar)
                        surface = skin_element_get(SKIN_METER_BG);
                    if (surface)
                        dc.surface_paint(fill_r, *surface, 0, 1.0);
                    if (bar) {
                        // Halves round away from zero: 0.5 of 101 pixels fills 51.
                        const int filled = int(std::lround(double(cell_r.right - cell_r.left + 1) * cell.bar_get()));
                        // A tiny share can round to nothing: 0.004 of 100 pixels gives 0, and the
                        // rectangle would end left of its start.
                        if (filled > 0)
                            surface_fill(dc, Rect(cell_r.left, cell_r.top, cell_r.left + filled - 1, cell_r.bottom),
                                         SKIN_METER_FG, 0);
                    }
                    Rect text_r = cell_r;
                    if (col.kind == TABLE_KIND_TEXT && (cell.flags & (TABLE_CELL_ICON | TABLE_CELL_GLYPH))) {
                        // The picture gets a square as wide as the row is high. With both flags
                        // set the icon wins, and the text moves right even when stock_image
                        // returns nothing.
                        const Rect square(text_r.left, cell_r.top, text_r.left + row_height - 1,
                                          cell_r.top + row_height - 1);
                        if (cell.flags & TABLE_CELL_ICON) {
                            if (Icon* icon = stock_image(int(cell.value)))
                                dc.icon_draw(*icon, square, 0, icon_quality, 1.0);
                        } else {
                            glyph_draw(dc, int(cell.value), square, colour);
                        }
                        text_r.left += row_height;
                    }
                    const bool blank_number =
                        col.kind == TABLE_KIND_NUMBER && int32_t(cell.value) == TABLE_BLANK_NUMBER;
                    const bool empty = col.kind == TABLE_KIND_TEXT &&
                                       (cell.is_wide() ? cell.text_w.empty() : cell.text.empty());
                    // Comes after the surface, the bar and the icon, so an empty cell still shows
                    // those and only its text is skipped.
                    if (blank_number || empty)
                        continue;
                    dc.text_color_set(colour);
                    const int align = col.alignment_get();
                    const int indent = text_indent_px();
                    uint32_t flags = k_text_left;
                    if (align == TABLE_ALIGN_RIGHT) {
                        text_r.right -= indent;
                        flags = k_text_right;
                    } else if (align == TABLE_ALIGN_CENTRE) {
                        flags = k_text_centre;
                    } else {
                        text_r.left += indent;
                    }
                    const bool bold = (cell.flags & TABLE_CELL_BOLD) && !font_is_bold;
                    // Drawing a text in a rectangle measures it: the bold
                    // font is pushed with its metrics.
                    if (bold)
                        dc.font_push(bold_font, true);
                    if (col.kind == TABLE_KIND_NUMBER) {
                        // The longest value, -2147483648, takes 11 characters and a closing zero,
                        // so the buffer holds every 32-bit number.
                        char digits[16];
                        const int n = std::snprintf(digits, sizeof digits, "%d", int32_t(cell.value));
                        dc.text_draw_in_rect_a(text_r, digits, flags, n, nullptr);
                    } else if (col.flags & TABLE_COLUMN_PASSWORD) {
                        // A password is never shown, whichever form its text has.
                        text8 = cell.is_wide() ? masked(cell.text_w) : masked(cell.text);
                        dc.text_draw_in_rect_a(text_r, text8.data(), flags, int(text8.size()), nullptr);
                    } else if (cell.is_wide()) {
                        dc.text_draw_w(text_r, cell.text_w.data(), flags, int(cell.text_w.size()));
                    } else if (cell.text.find_first_of("\r\n") != std::string::npos) {
                        text8 = cell.text;
                        // One space replaces one character, so a CR LF pair becomes two spaces and
                        // the length stays. It is done in a copy, as the cell must keep its line
                        // breaks.
                        std::replace(text8.begin(), text8.end(), '\r', ' ');
                        std::replace(text8.begin(), text8.end(), '\n', ' ');
                        dc.text_draw_in_rect_a(text_r, text8.data(), flags, int(text8.size()), nullptr);
                    } else {
                        dc.text_draw_in_rect_a(text_r, cell.text.data(), flags, int(cell.text.size()), nullptr);
                    }
                    if (bold)
                        dc.font_pop();
                } else if (col.kind == TABLE_KIND_CHECK) {
                    uint32_t box_colour = divider_y_colour;
                    if (surface) {
                        dc.surface_paint(fill_r, *surface, 0, 1.0);
                        box_colour = rgb(surface->colour1.lightened(0.13));
                    }
                    if (check_cell_paint_hook(dc, cell_r, row, ci))
                        continue;
                    Rect box_area = cell_r;
                    if ((col.flags & TABLE_COLUMN_CHECK_ICON) && (cell.flags & TABLE_CELL_ICON)) {
                        const Rect square(cell_r.left, cell_r.top, cell_r.left + row_height - 1,
                                          cell_r.top + row_height - 1);
                        if (Icon* icon = stock_image(int(cell.value)))
                            dc.icon_draw(*icon, square, 0, icon_quality, 1.0);
                        box_area.right -= row_height;
                    }
                    // The added 1 makes up for the inclusive edge. In a cell from 0 to 99 a box of
                    // 15 pixels has its centre at 50 and runs from 43 to 57.
                    const int cx = (box_area.left + box_area.right + 1) / 2;
                    const int cy = (box_area.top + box_area.bottom + 1) / 2;
                    const Rect box(cx - glyph_size.width / 2, cy - glyph_size.height / 2, cx - glyph_size.width / 2 + glyph_size.width - 1,
                                   cy - glyph_size.height / 2 + glyph_size.height - 1);
                    const bool checked = cell.control_get() ? cell.control_get()->checked_get()
                                                            : (cell.flags & TABLE_CELL_CHECKED) != 0;
                    dc.check_box_draw(box_colour, colour, 1u | (checked ? SHAPE_CHECKED : 0u), box);
                } else if (col.kind == TABLE_KIND_GLYPH) {
                    // The cell's text is a decimal glyph number. Text without a leading number
                    // gives 0, and for zero or less only the surface is drawn.
                    const int n = cell.is_wide() ? std::atoi(std::string(cell.text_w.begin(), cell.text_w.end()).c_str())
                                                 : std::atoi(cell.text.c_str());
                    if (surface)
                        dc.surface_paint(cell_r, *surface, 8, 1.0);
                    Rect g = cell_r;
                    const int w = g.right - g.left + 1, h = g.bottom - g.top + 1;
                    // Takes 12 % off each side, then the largest square in the middle. A cell of
                    // 110 by 20 leaves 13 to 96 across and 2 to 17 down, so side is 15 and the
                    // square starts at 47, 2.
                    g.left += int(w * 0.12);
                    g.right -= int(w * 0.12);
                    g.top += int(h * 0.12);
                    g.bottom -= int(h * 0.12);
                    const int side = std::min(g.right - g.left, g.bottom - g.top);
                    const int gx = (g.left + g.right - side) / 2, gy = (g.top + g.bottom - side) / 2;
                    if (n > 0)
                        glyph_draw(dc, n, Rect(gx, gy, gx + side, gy + side), colour);
                }
            }
        }
        // f. Row dividers under each fully visible row.
        if (row_lines && divider_height > 0 && row_height > 0) {
            const bool focus_lines = !(table_flags & TABLE_NO_FOCUS_ROW_DIVIDERS) && !disabled;
            const int right = column_lines ? x + col.width - 1 : x + col.width + gap - 1;
            int top = area.top;
            int shown = 0;
            for (int p = top_row; p < last_position && shown < full_rows_visible; ++p) {
                const TableRow* r = row_record_at(p);
                if (!r || r->hidden)
                    continue;
                ++shown;
                const int bottom = top + row_height - 1;
                // The current row is framed by its own line and that of the row above: at position
                // 4 these are the lines under 3 and 4, at position 0 only the lower one.
                const bool focus = focus_lines && current_position >= 0 &&
                                   (p == current_position || p == current_position - 1);
                dc.rect_fill(Rect(x, bottom - divider_height + 1, right, bottom),
                             focus ? focus_x_colour : divider_x_colour);
                top += row_height;
            }
        }
        // g. The column divider in the gap after the column.
        x += col.width;
        if (gap > 0) {
            // With column dividers off the strip is still drawn beside the header and ends with
            // the header's last line.
            const int bottom = column_lines ? in.bottom : std::min(in.bottom, in.top + header_height - 1);
            // Looks past hidden columns, so the divider on the left of the current column takes
            // the focus colour even when hidden columns lie between.
            int next = -1;
            for (int k = ci + 1; k < column_count(); ++k)
                if (columns[size_t(k)].shown()) {
                    next = k;
                    break;
                }
            const bool focus = (current_column == ci || (next >= 0 && current_column == next)) &&
                               !(table_flags & TABLE_NO_FOCUS_COLUMN_DIVIDERS) && !disabled && row_count() > 0;
            const Rect strip(std::max(x, in.left), in.top, std::min(x + gap - 1, in.right), bottom);
            if (strip.right >= strip.left && strip.bottom >= strip.top)
                dc.divider_draw(divider_style, focus ? focus_y_colour : divider_y_colour, strip);
            x += gap;
        }
    }

    // 5. The empty table's text, faded toward the background.
    if (rows.empty() && !disabled && (empty_text_wide ? !empty_text_w.empty() : !empty_text.empty())) {
        const Color back_colour = skin_color_get(int(skin_background_index()));
        const Color text_colour = skin_color_get(int(skin_text_index()));
        auto mix = [](uint32_t a, uint32_t b, int shift) {
            const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
            // Moves one channel 66 % of the way to the background: black text on white gives 0 +
            // 255 * 0.66, rounded to 168.
            return uint32_t(std::lround(ca + (cb - ca) * 0.66)) << shift;
        };
        const uint32_t t = rgb(text_colour), bk = rgb(back_colour);
        dc.text_color_set(mix(t, bk, 0) | mix(t, bk, 8) | mix(t, bk, 16));
        if (empty_text_wide)
            dc.text_draw_w(area, empty_text_w.data(), k_text_centre, int(empty_text_w.size()));
        else
            dc.text_draw_in_rect_a(area, empty_text.data(), k_text_centre, int(empty_text.size()), nullptr);
    }

    // 6. Put the tools back.
    dc.background_mode_set(was_transparent);
    if (font)
        dc.font_pop();
    dc.clip_pop();
}

} // namespace kx
