// TableControl: where the header buttons and cell controls go, the
// scrollbars' ranges, points turned into cells, columns and column edges,
// column widths set, restored and fitted, and scrolling.

#include "controls/table/kx_table.h"

#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// All four edges belong to the rectangle, in keeping with the - 1 and + 1 in the size calculations
// of this file.
bool inside(const Rect& r, Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// The window's horizontal resolution times its horizontal scale; the
// standard 96 without a window.
double horizontal_dpi(WindowBase* w)
{
    if (!w)
        return 96.0;
    const DeviceContext& dc = measure_dc_get(w);
    return double(dc.dpi_x()) * dc.x_scale_get();
}

} // namespace

// The inner rectangle without the header row. It is current only after header_height_update and
// inner_rect_update have run.
Rect TableControl::rows_area_get() const
{
    Rect r = inner_rect();
    r.top += header_height;
    return r;
}

// Turns a column's offset among the columns into a window coordinate. With the inner left at 1,
// scroll_x 50 and a column offset of 120 the result is 71; a column scrolled off to the left gives
// a value below the inner left.
int TableControl::column_x(int column) const { return inner_rect().left - scroll_x + column_left(column); }

// ===== Subcontrols =====

void TableControl::subcontrols_layout()
{
    const Rect in = inner_rect();
    for (int i = 0; i < column_count(); ++i) {
        ButtonControl* b = header_button_get(i);
        const TableColumn& c = columns[size_t(i)];
        if (!c.shown() || !is_visible()) {
            b->hidden_set(true);
            continue;
        }
        const int x = column_x(i);
        // Edges are inclusive: a column of width 80 at x 10 covers 10 to 89.
        b->rect_set(Rect(x, in.top, x + c.width - 1, in.top + header_height - 1));
        // A partly scrolled column reaches past the inner rectangle; the clip keeps its button
        // from covering the border or the scrollbar.
        b->owner_clip_set(in, this);
        b->hidden_set(false);
        b->shown_set(true);
    }
    // Cell controls sit over their cells while their rows are drawn.
    for (int i = 0; i < column_count(); ++i) {
        const TableColumn& c = columns[size_t(i)];
        if (c.kind != TABLE_KIND_CONTROL)
            continue;
        const int x = column_x(i);
        // Goes through every stored row, not just the visible ones, because controls of rows that
        // have scrolled away or been hidden must be hidden too.
        for (int r = 0; r < row_count(); ++r) {
            TableRow& row = *rows[size_t(r)];
            Control* control = row.cells[size_t(i)].control_get();
            if (!control)
                continue;
            // The storage index and the position on screen differ once rows are sorted or hidden;
            // placing uses the position.
            const int p = row.position;
            if (c.shown() && !row.hidden && position_visible(p) && is_visible()) {
                const int top = rows_top() + (p - top_row) * row_height;
                // Leaves the divider at the bottom of the row uncovered: with rows of 20 and a
                // divider of 1 the control is 19 pixels high.
                control->rect_set(Rect(x, top, x + c.width - 1, top + row_height - divider_height - 1));
                control->owner_clip_set(rows_area_get(), this);
                control->hidden_set(false);
                control->shown_set(true);
            } else {
                control->hidden_set(true);
            }
        }
    }
    editor_place();
}

// Unless the table asks for the bar only as needed, the answer is always yes. The padding after
// the last column does not count: columns totalling 306 with a padding of 6 fit into 300.
bool TableControl::horizontal_scroll_needed(int rows_width) const
{
    return !horizontal_scroll_as_needed || columns_total_width() - cell_padding_get() > std::max(1, rows_width);
}

bool TableControl::scrollbars_update()
{
    scrollbar_size_get();
    Rect in = inner_rect();
    // Columns grown past the rows' width, or shrunk back within it: the
    // horizontal scrollbar comes or goes, and the rows' area with it.
    if (horizontal_scroll_needed(in.right - in.left + 1) != !scrollbar_h->flag_test(CONTROL_HIDDEN) &&
        !scrollbars_relayout_) {
        // inner_rect_update ends in a refresh that calls this function again. The flag stops that
        // inner call from starting another layout, and the rectangle is read afresh afterwards.
        scrollbars_relayout_ = true;
        inner_rect_update();
        scrollbars_relayout_ = false;
        in = inner_rect();
    }
    const int width = std::max(1, in.right - in.left + 1);
    // Positions run from 0 to the last row, with the fully visible rows as the page. For 100 rows
    // of which 10 fit this passes 99 and 10. The max calls keep the range valid for an empty or
    // very low table.
    scrollbar_v->configure(0, std::max(visible_row_count - 1, 0), std::max(full_rows_visible, 1), top_row);
    scrollbar_v->page_distance = std::max(1, full_rows_visible);
    scrollbar_v->line_distance = 1;
    scrollbar_h->configure(0, std::max(columns_total_width() - cell_padding_get(), 0), width, scroll_x);
    scrollbar_h->line_distance = std::max(1, width / 8);
    scrollbar_h->page_distance = width;
    // The rows may have gone below the top row.
    const int last = std::max(0, visible_row_count - full_rows_visible);
    // After 100 rows shrink to 12 with 10 fitting, a top row of 50 is brought back to 2, so the
    // view is filled again.
    if (top_row > last || top_row < 0) {
        top_row = std::clamp(top_row, 0, last);
        scrollbar_v->value_set(top_row, false);
        invalidate();
    }
    return true;
}

// ===== Hit tests =====

TableCell* TableControl::cell_at_point(Point p, int& position, int& column)
{
    // Both outputs stay -1 unless a cell is found. On success position is the place in display
    // order, not the storage row; the returned cell belongs to the storage row behind it.
    position = -1;
    column = -1;
    const Rect area = rows_area_get();
    if (row_height <= 0 || p.y < area.top || p.y > area.bottom || p.x < area.left || p.x > area.right)
        return nullptr;
    // With the rows starting at y 30, rows of 20 and top row 10, a point at y 75 gives 45 / 20 +
    // 10 = 12.
    const int pos = (p.y - area.top) / row_height + top_row;
    // The first test rejects the area below the last drawn row, the second the empty area below
    // the last existing one.
    if (pos >= top_row + rows_visible || pos >= visible_row_count)
        return nullptr;
    const int row = display_row_get(pos);
    if (row < 0)
        return nullptr;
    for (int i = 0; i < column_count(); ++i) {
        if (!columns[size_t(i)].shown())
            continue;
        const int x = column_x(i);
        if (p.x >= x && p.x <= x + columns[size_t(i)].width - 1) {
            position = pos;
            column = i;
            return cell_get(row, i);
        }
    }
    return nullptr;
}

// Returns -1 in the gap between two columns as well as beyond the last one, so callers must expect
// no column even inside the grid.
int TableControl::shown_column_at(int x) const
{
    for (int i = 0; i < column_count(); ++i) {
        if (!columns[size_t(i)].shown())
            continue;
        const int left = column_x(i);
        if (x >= left && x <= left + columns[size_t(i)].width - 1)
            return i;
    }
    return -1;
}

int TableControl::header_column_at_point(Point p)
{
    if (!inside(inner_rect(), p) || p.y > inner_rect().top + header_height - 1)
        return -1;
    return shown_column_at(p.x);
}

// Finds the column whose right edge lies near the point, for resizing. Only the header row counts,
// and without a window there are no edges. The first edge within tolerance wins, so between two
// close edges the left column is chosen.
int TableControl::column_edge_at_point(Point p)
{
    const Rect in = inner_rect();
    if (!parent_get() || !inside(in, p))
        return -1;
    if (p.y < in.top || p.y > in.top + header_height - 1)
        return -1;
    const int gap = cell_padding_get();
    // The reach is half the gap or 0.06 inch, whichever is larger: at 96 dpi and a scale of 1 that
    // is 5 pixels for a gap of 6.
    const int tolerance = std::max(gap / 2, int(horizontal_dpi(parent_get()) * 0.06));
    // Starting half a gap in puts each tested edge in the middle of the gap after its column. With
    // left 0, no scrolling, a gap of 6 and widths 100 and 50, the edges are at 103 and 159.
    int x = in.left - scroll_x + gap / 2;
    for (int i = 0; i < column_count(); ++i) {
        if (!columns[size_t(i)].shown())
            continue;
        x += columns[size_t(i)].width;
        if (std::abs(p.x - x) <= tolerance)
            return i;
        x += gap;
    }
    return -1;
}

// Uses only the height of the point, so a point beside the columns still finds its row. The result
// is what display_row_get returns for the position, or -1.
int TableControl::display_row_at_point(Point p)
{
    if (row_height <= 0)
        return -1;
    const int pos = (p.y - rows_top()) / row_height + top_row;
    // The test against rows_top is needed besides pos: integer division rounds toward zero, so a
    // point 5 pixels above the rows would otherwise count as the top row.
    if (p.y < rows_top() || pos < 0 || pos >= visible_row_count)
        return -1;
    return display_row_get(pos);
}

bool TableControl::rows_area_contains(Point p) { return inside(rows_area_get(), p); }

// Accepts any height within the whole control, including scrollbar and button strip, since only x
// matters here.
int TableControl::column_at_x(Point p) { return inside(outer_rect(), p) ? shown_column_at(p.x) : -1; }

TableCell* TableControl::cell_and_column_at_point(Point p, TableColumn*& column_record)
{
    int position = -1, column = -1;
    TableCell* cell = cell_at_point(p, position, column);
    column_record = cell ? column_get(column) : nullptr;
    return cell;
}

bool TableControl::point_on_editor(Point p)
{
    return cell_editor && cell_editor->is_visible() && inside(cell_editor->outer_rect(), p);
}

// ===== Widths =====

bool TableControl::column_width_set(int column, int width)
{
    TableColumn* c = column_get(column);
    if (!c)
        return false;
    c->width = std::max(20, width);
    relayout(0);
    return true;
}

void TableControl::column_widths_set_all(int width)
{
    for (int i = column_count() - 1; i >= 0; --i)
        column_width_set(i, width);
}

void TableControl::column_widths_set_inches(double inches)
{
    // The screen's resolution stands in for a missing window.
    const double dpi = parent_get() ? double(measure_dc_get(parent_get()).dpi_x()) : 96.0;
    // For example, 1.5 inches at 96 dpi become 144 pixels. column_width_set still applies its
    // minimum of 20.
    column_widths_set_all(int(std::lround(inches * dpi)));
}

// Reads whole numbers from the text and treats everything else as separators, so "80, 120;95"
// gives three widths. A sign counts only directly before a digit. Null or empty text restores the
// default widths.
void TableControl::column_widths_apply(const char* text)
{
    if (!text || !*text) {
        column_widths_default(0);
        return;
    }
    std::vector<int> numbers;
    for (const char* s = text; *s;) {
        if ((*s == '-' || *s == '+') && s[1] >= '0' && s[1] <= '9') {
            char* end = nullptr;
            numbers.push_back(int(std::strtol(s, &end, 10)));
            s = end;
        } else if (*s >= '0' && *s <= '9') {
            char* end = nullptr;
            numbers.push_back(int(std::strtol(s, &end, 10)));
            s = end;
        } else {
            ++s;
        }
    }
    // Widths saved for another number of columns are ignored as a whole, and the present ones
    // stay.
    if (int(numbers.size()) != column_count())
        return;
    // A restored width may lie under the setters' 20: the user made it so.
    for (int i = 0; i < column_count(); ++i)
        columns[size_t(i)].width = std::max(10, numbers[size_t(i)]);
    relayout(0);
}

// Takes a base width for each column according to mode and spreads the difference to the available
// width over the columns. Returns false if nothing was changed: hidden table, no columns, no room,
// an unknown mode or no width left to share.
bool TableControl::columns_fit(int mode, uint32_t flags)
{
    if (!is_visible() || columns.empty())
        return false;
    const Rect in = inner_rect();
    const int available = (in.right - in.left + 1) - cell_padding_get() * column_count();
    if (available < 1)
        return false;
    std::vector<int> base(columns.size(), 0);
    int sum = 0;
    for (int i = 0; i < column_count(); ++i) {
        switch (mode) {
        case 1: base[size_t(i)] = column_default_width(i); break;
        case 2:
        case 4: base[size_t(i)] = column_content_width(i, 0); break;
        case 3: base[size_t(i)] = columns[size_t(i)].width; break;
        case 5:
            base[size_t(i)] =
                std::max(column_widest_text(i) + 2 * text_indent_px(), column_content_width(i, 0));
            break;
        default: return false;
        }
        // In mode 4 the sum stays 0, so the whole width is shared out and the content width only
        // acts as a lower limit. With 300 available and three columns each gets about 100, but one
        // whose content needs 140 gets 140.
        if (mode != 4)
            sum += base[size_t(i)];
    }
    // May be negative, and then the columns shrink. In mode 3 with 310 available and widths of
    // 100, 80 and 100, the rest is 30, about 10 for each column.
    int rest = available - sum;
    if (rest == 0)
        return false;
    // Flag 0x80 allows widening only, and gives up when the columns already fill the width.
    if ((flags & 0x80) && rest < 1)
        return false;
    // Flag 0x1 keeps the base widths when they do not fit, instead of squeezing them.
    if ((flags & 0x1) && rest < 0)
        rest = 0;
    if (mode == 5)
        rest = 0;
    DivisionStepper shares(rest, column_count());
    for (int i = 0; i < column_count(); ++i) {
        const int share = shares.next();
        if (mode == 4)
            columns[size_t(i)].width = std::max(column_content_width(i, 0), share);
        else
            columns[size_t(i)].width = std::max(20, base[size_t(i)] + share);
    }
    // Flag 0x2 leaves the layout to the caller. Otherwise the same flags go on to relayout, which
    // looks at 0x8 and 0x10.
    if (!(flags & 0x2))
        relayout(flags);
    return true;
}

void TableControl::column_resize_end()
{
    if (resize_column < 0)
        return;
    // Cleared before the refresh, because scrollbar_changed ignores the horizontal bar while a
    // column is being resized.
    resize_column = -1;
    // Dragging a row uses the same tick, so it stays registered while drag_row_position is set.
    if (WindowBase* w = window_nearest(); w && drag_row_position < 0)
        w->tick_unregister(this);
    // The table may have scrolled past its columns while the grip was held.
    const Rect in = inner_rect();
    scroll_x = std::clamp(scroll_x, 0, std::max(0, columns_total_width() - (in.right - in.left + 1)));
    refresh(0);
}

// ===== Scrolling =====

bool TableControl::top_row_set(int position, uint32_t flags)
{
    // Normally the last page stays full: with 100 rows and 10 fitting, the top row is at most 90.
    // TABLE_REFRESH_NO_CLAMP lifts that limit, but the next test still demands an existing row.
    if (!(flags & TABLE_REFRESH_NO_CLAMP))
        position = std::clamp(position, 0, std::max(0, visible_row_count - full_rows_visible));
    if (position < 0 || position >= visible_row_count || position == top_row)
        return false;
    top_row = position;
    refresh(flags);
    return true;
}

// Limits the offset only at 0. The upper limit is applied in relayout, inner_rect_update and
// column_resize_end, so callers that may overshoot check it themselves.
void TableControl::scroll_x_set(int x, uint32_t flags)
{
    x = std::max(0, x);
    if (x == scroll_x)
        return;
    scroll_x = x;
    refresh(flags);
}

// Scrolls no further than needed unless centring is asked for. Takes a display position, while
// row_show_storage takes a storage row. Returns true only if the top row changed.
bool TableControl::row_show(int position, uint32_t flags)
{
    int top = top_row;
    if (!(flags & TABLE_SHOW_CENTRED)) {
        if (position_fully_visible(position))
            return false;
        // A row above the view becomes the top row, one below becomes the last full row: position
        // 25 with 10 full rows gives top row 16.
        top = position < top_row ? position : position - full_rows_visible + 1;
    } else {
        if ((flags & TABLE_SHOW_CENTRED_IF_HIDDEN) && position_fully_visible(position))
            return false;
        top = position - full_rows_visible / 2;
    }
    // The show flags are removed because the rest is passed on as refresh flags.
    return top_row_set(top, flags & ~(TABLE_SHOW_CENTRED | TABLE_SHOW_CENTRED_IF_HIDDEN));
}

bool TableControl::row_show_storage(int row, uint32_t flags)
{
    const int p = row_position_get(row);
    return p >= 0 && row_show(p, flags);
}

bool TableControl::current_row_show(uint32_t flags) { return row_show_storage(current_row, flags); }

void TableControl::column_show(int column, uint32_t flags)
{
    if (column < 0 || column >= column_count())
        return;
    const Rect in = inner_rect();
    const int width = in.right - in.left + 1;
    const int gap = cell_padding_get();
    const int left = column_left(column);
    const int right = column_right(column) + 1;
    int x = scroll_x;
    // The column starts inside the view or to the right of it, and would fit as a whole. Otherwise
    // its left edge is lined up, so a column wider than the view shows its beginning.
    if (left >= scroll_x && columns[size_t(column)].width + gap <= width) {
        if (right + gap <= scroll_x + width)
            return;
        // Scrolls just far enough to bring the right edge and its gap into view: a right edge at
        // 400, a gap of 6 and a width of 300 give 106.
        x = right + gap - width;
    } else {
        x = left;
    }
    scroll_x_set(x, flags);
}

void TableControl::cell_show(int row, int column, uint32_t flags)
{
    row_show_storage(row, flags);
    column_show(column, flags);
}

void TableControl::scroll_to_origin()
{
    top_row_set(0, TABLE_REFRESH_NO_REPAINT);
    scroll_x_set(0, TABLE_REFRESH_NO_REPAINT);
    // Runs even if neither offset changed, so the table is repainted in any case.
    refresh(0);
}

// The common last step after scrolling and layout. Each flag leaves out one step, and 0 does them
// all; the feature buttons are updated whatever the flags.
void TableControl::refresh(uint32_t flags)
{
    if (!(flags & TABLE_REFRESH_NO_SUBCONTROLS))
        subcontrols_layout();
    if (!(flags & TABLE_REFRESH_NO_SCROLLBARS))
        scrollbars_update();
    // Rows, the current cell or the selection may have changed with it.
    feature_buttons_update();
    if (!(flags & TABLE_REFRESH_NO_REPAINT))
        invalidate();
}

// The vertical bar already holds the new value, so its update is skipped and the position taken
// without the full-page limit. The horizontal bar is ignored while a column is being resized.
void TableControl::scrollbar_changed(Control* bar, int value)
{
    if (scrollbar_v && bar == scrollbar_v.get())
        top_row_set(value, TABLE_REFRESH_NO_CLAMP | TABLE_REFRESH_NO_SCROLLBARS);
    else if (scrollbar_h && bar == scrollbar_h.get() && resize_column < 0)
        scroll_x_set(value, 0);
}

bool TableControl::mouse_wheel_own(int x, int y, double notches)
{
    // When all rows fit, the wheel is not used here and the caller learns so from the false.
    if (!scrollbar_v || visible_row_count <= full_rows_visible)
        return false;
    return scrollbar_v->mouse_wheel_own(x, y, notches);
}

bool TableControl::hit_test(int x, int y)
{
    if (!Control::hit_test(x, y))
        return false;
    // The open editor takes its own presses.
    const Point p(x, y);
    if (resize_column < 0 && (point_on_editor(p) || (cell_editor_list && cell_editor_list->is_visible() &&
                                                      inside(cell_editor_list->outer_rect(), p))))
        return false;
    // In the header row the table takes only points near a column edge and leaves the rest to the
    // header buttons. During a resize it takes every point in the control, so the drag goes on
    // when the pointer leaves the edge.
    if (y >= inner_rect().top + header_height || resize_column >= 0)
        return true;
    return column_edge_at_point(Point(x, y)) >= 0;
}

void TableControl::diagnostic_text_append(String& out)
{
    char line[96];
    // Values and labels are paired by index, and the loop below counts to five; a new entry has to
    // be added in all three places.
    const int values[] = {current_row, current_row_position(), current_column, row_height, top_row};
    const char* const labels[] = {"Focus row (logical): %d\r\n", "Focus row (physical): %d\r\n",
                                  "Focus column: %d\r\n", "Row height: %d\r\n", "Top row: %d\r\n"};
    for (size_t i = 0; i < 5; ++i) {
        std::snprintf(line, sizeof line, labels[i], values[i]);
        out.append_cstr(line);
    }
}

} // namespace kx
