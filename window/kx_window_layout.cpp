// Automatic control layout: rows from a list of {control, flags} entries,
// widths and heights shared out in whole drawing units, the controls
// placed and shown, the button row aligned, and the window's height fitted
// to what the controls need.
//
// Four passes over a temporary list of rows: build the rows (re-reading the
// input only from a wrap point), give widths and heights, spread spare
// height, place. Every share is an integer division whose last taker gets
// the rest, so a row always fills exactly the width it was given.
//
// Heights come from the controls and may be anything (a group measured
// without a window answers 0x7FFFFFFF; a control measured in an unbounded
// probe fills it): each is taken between 0 and HEIGHT_MAX where it enters,
// and every sum of heights, gaps and offsets is formed in 64 bits and
// saturated where it is stored, so no arithmetic of the layout overflows.

#include "controls/base/kx_control.h"
#include "core/values/kx_geometry.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_units.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kx {

namespace {

// Marks a column whose width pass 2 has not given yet. Fixed and minimum-width columns get theirs
// first; whatever still holds this value afterwards takes a share of the remaining width.
constexpr int32_t WIDTH_UNSET = INT32_MIN;
// Means no upper limit. When a row has no flexible column, pass 2 also uses it to pick which
// controls absorb the leftover width.
constexpr int32_t WIDTH_UNBOUNDED = 0x7FFFFFFF;
// The tallest height, and the farthest coordinate, the layout works with:
// a coordinate plus a height still fits in 32 bits.
constexpr int32_t HEIGHT_MAX = 0x3FFFFFFF;

int32_t height_clamp(int64_t h) { return int32_t(std::clamp<int64_t>(h, 0, HEIGHT_MAX)); }
// The range is symmetric because controls may lie left of or above the origin. At the upper end a
// coordinate plus the tallest height gives 0x7FFFFFFE, which still fits.
int32_t coordinate_clamp(int64_t v) { return int32_t(std::clamp<int64_t>(v, -int64_t(HEIGHT_MAX), HEIGHT_MAX)); }

// One placed control as the layout keeps it.
struct ArrangeControlsEntity {
    Control* control = nullptr;
    uint32_t flags = 0;
    // Space kept free to the right of the control. Pass 2 sets it to zero for the last column, so
    // a row does not end in a gap.
    int32_t gap = 0;
    int32_t indent = 0;
    int32_t min_width = 0;
    int32_t max_width = WIDTH_UNBOUNDED;
    int32_t width = WIDTH_UNSET;
    int32_t height = 0;
    // Width group number shared by controls in any row, or -1 for none. Group numbers start at 1
    // because 0 in the flags means no group.
    int32_t group = -1;
    // Cleared in pass 2 for controls that may grow. Pass 3 then stretches them to fill their
    // column, even in a row that itself got no spare height.
    bool keeps_height = true;
    bool in_button_row = false;
    // Where pass 4 put it.
    int32_t x = 0;
    int32_t y = 0;

    // A stacked entry sits under the entry before it and shares its column. Pass 1 takes the flag
    // off the first entry of a row, so later passes may read the entry at k - 1 without a test.
    bool stacked() const { return (flags & LAYOUT_STACK) != 0; }
};

struct ArrangeControlsRow {
    std::vector<ArrangeControlsEntity> entities;
    // Set only when the row holds a splitter that divides it into a left and a right part; a
    // splitter between rows leaves this null.
    Control* splitter = nullptr;
    int32_t height = 0;
    int32_t gap = 0;
    uint32_t flags = 0;
    // Whether the row takes part in sharing out the spare height of the whole area.
    bool stretches = false;
};

// The height of the column headed by the entity at i: its own and every
// stacked one's below it, one row gap apart.
int32_t column_height(const ArrangeControlsRow& row, size_t i)
{
    // The index must be that of a column head. Heights 20 and 30 with a row gap of 5 give 55; the
    // gap counts between members only, not after the last one.
    int64_t h = row.entities[i].height;
    for (size_t k = i + 1; k < row.entities.size() && row.entities[k].stacked(); ++k)
        h += int64_t(row.entities[k].height) + row.gap;
    return height_clamp(h);
}

} // namespace

Control* WindowBase::layout_scrollbar_get(bool horizontal)
{
    return horizontal ? horizontal_scrollbar : vertical_scrollbar;
}

// An absent or empty picture answers zero by zero, which controls_arrange tests before it divides
// by the picture's width.
Size WindowBase::banner_picture_size_get() const
{
    if (!banner || banner->is_empty())
        return Size(0, 0);
    return Size(banner->width(), banner->rows());
}

Rect WindowBase::layout_rect_get()
{
    // Edges are inclusive, so the area ends one unit before a visible scroll bar. The bars are
    // compared in the content's own coordinates, so the move by the logical origin has to come
    // last.
    Rect r = content_rect_get();
    if (Control* h = layout_scrollbar_get(true); h && h->is_visible())
        r.bottom = std::min(r.bottom, h->outer_rect().top - 1);
    if (Control* v = layout_scrollbar_get(false); v && v->is_visible())
        r.right = std::min(r.right, v->outer_rect().left - 1);
    r.offset(logical_origin_get());
    return r;
}

void WindowBase::height_fit(int32_t height)
{
    const Rect content = content_rect_get();
    // What the client area holds besides the content stays constant while the content changes.
    // With a client height of 500 and content from 20 to 479, 460 units are content and 40
    // outside, so fitting 300 asks for a client height of 340.
    int32_t outside = client_height() - (content.bottom - content.top + 1);
    if (Control* h = layout_scrollbar_get(true); h && h->is_visible())
        outside += h->outer_rect().bottom - h->outer_rect().top + 1 + 1;
    client_height_set(height + outside);
}

int32_t WindowBase::controls_arrange_in(uint32_t layout_flags, const Vector<ControlPosition>& entries, const Rect& rect)
{
    // Lays out in the caller's rectangle as it stands: no banner, no margins and no fitting of the
    // window's height, which controls_arrange adds around the same call.
    return controls_layout(layout_flags, entries, rect);
}

int32_t WindowBase::controls_arrange_va(uint32_t layout_flags, std::initializer_list<ControlPosition> entries)
{
    ControlPositions list;
    control_positions_new(list);
    for (const ControlPosition& e : entries) {
        // A null control ends the list, so entries after it are ignored. controls_layout applies
        // the same rule to the lists it receives.
        if (!e.control)
            break;
        control_position_add(list, e.control, e.flags);
    }
    return controls_arrange(layout_flags, list);
}

int32_t WindowBase::controls_arrange(uint32_t layout_flags, const Vector<ControlPosition>& entries)
{
    // Without a window handle there is nothing to lay out; -1 means no layout was done, as it does
    // from controls_layout.
    if (!hwnd)
        return -1;
    const Size gaps = line_size_get();
    // Taken before scaling and without banner or margins: it serves only as the present height
    // when the window is fitted below, while area is the scaled rectangle the controls go into.
    const Rect window_area = layout_rect_get();
    Rect area = content_rect_get();
    if (Control* h = layout_scrollbar_get(true); h && h->is_visible())
        area.bottom = std::min(area.bottom, h->outer_rect().top - 1);
    if (Control* v = layout_scrollbar_get(false); v && v->is_visible())
        area.right = std::min(area.right, v->outer_rect().left - 1);
    rect_scale_edges(area);
    area.offset(logical_origin_get());

    int32_t banner_height = 0;
    const Size picture = banner_picture_size_get();
    if (picture.width > 0 && picture.height > 0) {
        const int64_t w = int64_t(area.right) - area.left + 1;
        // The banner spans the full width and keeps the picture's proportions: a 600 by 100
        // picture in an area 300 wide becomes 50 high. The product is formed in 64 bits before the
        // division. This runs before the side margins are taken off, so the banner reaches both
        // edges.
        banner_height = int32_t(w * picture.height / picture.width);
        banner_rect = Rect(area.left, area.top, area.right, area.top + banner_height - 1);
        area.top += banner_height;
    } else {
        // With inclusive edges, a right and bottom of -1 make a rectangle of zero width and
        // height, so no banner area is left over from an earlier layout.
        banner_rect = Rect(0, 0, -1, -1);
    }
    if (!(layout_flags & LAYOUT_NO_HGAP)) {
        area.left += gaps.width;
        area.right -= gaps.width;
        // Margins wider than the area would cross the edges. Both then meet in the middle, which
        // leaves a width of 1, the least controls_layout accepts: edges 10 and 4 both become 7.
        if (area.left > area.right)
            area.left = area.right = area.left + (area.right - area.left) / 2;
    }
    const int32_t vertical_margin = (layout_flags & LAYOUT_NO_VGAP) ? 0 : gaps.height;
    area.top += vertical_margin;
    // The bottom margin is kept free as well: rows that stretch fill the
    // area down to it, so that a window laid out again at the height it
    // has does not ask for one more margin each time (and grow with it).
    area.bottom = std::max(area.top, area.bottom - vertical_margin);

    const int32_t used = controls_layout(layout_flags, entries, area);
    if (used < 0)
        return -1;
    // The top margin counts with the bottom one: the height the window
    // must give is all of it.
    const int32_t total =
        int32_t(std::min<int64_t>(int64_t(banner_height) + vertical_margin + used + vertical_margin, INT32_MAX));

    // A maximized or fixed-size window keeps its height, and so does one whose height is being set
    // further up the call stack.
    if (!flag_test(WINDOW_MAXIMIZED) && !flag_test(WINDOW_FIXED_SIZE) && !fitting) {
        const int32_t present = window_area.bottom - window_area.top + 1;
        // The total is in scaled layout units and the present height is not, so it is converted
        // back before the two are compared.
        const int32_t wanted = y_unscale(total);
        // LAYOUT_GROW acts only when the controls need more than there is; LAYOUT_FIT also acts
        // when they need less.
        if (((layout_flags & LAYOUT_GROW) && wanted > present) || ((layout_flags & LAYOUT_FIT) && wanted != present)) {
            // Never taller than the work area can show: everything of the
            // window around the layout area (frame, caption, menu bar, a
            // reserved band) stays on it too.
            const Rect outer = rect_get();
            // With an outer height of 600 and 540 available to the layout, 60 units lie around it;
            // a work area of 1000 then limits the layout height to 940.
            const int32_t around = std::max(frame_height_total(), (outer.bottom - outer.top + 1) - present);
            const int32_t limit = work_area_size_get().height - around;
            const int32_t height = std::min(wanted, limit);
            if (height != present) {
                // Changing the height can lead back into this method. The flag lets that inner
                // call place the controls but keeps it from resizing again, which could otherwise
                // recurse without end.
                fitting = true;
                // The window may be destroyed while its height changes. The reference tells
                // whether the object still exists, and the member may be written only then; the
                // return value is a local and needs no such test.
                const WindowRef self(this);
                height_fit(height);
                if (self.alive())
                    fitting = false;
            }
        }
    }
    return total;
}

int32_t WindowBase::controls_layout(uint32_t layout_flags, const Vector<ControlPosition>& entries, const Rect& rect)
{
    // Inclusive edges make the width right - left + 1. It is formed in 64 bits and cut to
    // INT32_MAX, because a rectangle from 0 to INT32_MAX would overflow by one.
    const int32_t W = int32_t(std::min<int64_t>(int64_t(rect.right) - rect.left + 1, INT32_MAX));
    if (!hwnd || flag_test(WINDOW_BUSY) || W < 1)
        return -1;
    // The copy ends at the first entry without a control, so the passes below can use each control
    // pointer without testing it.
    std::vector<ControlPosition> list;
    for (int i = 0; i < entries.count; ++i) {
        const ControlPosition* e = entries.at(i);
        if (!e || !e->control)
            break;
        list.push_back(*e);
    }
    if (list.empty())
        return -1;

    // Measuring runs the same passes and returns the same kind of height, but does not attach,
    // move, show or hide the controls.
    const bool measuring = (layout_flags & LAYOUT_MEASURE) != 0;
    const Size gaps = line_size_get();
    const int32_t SX = gaps.width;
    const int32_t SY = gaps.height;

    // ----- Pass 1: rows -----
    std::vector<ArrangeControlsRow> rows(1);
    // Width the current row needs so far: indents, fixed widths and the gaps between columns.
    // Flexible columns are counted apart, in flexible_count and flexible_min, because they will
    // share equally.
    int64_t x = 0;
    int32_t flexible_count = 0;
    int32_t flexible_min = 0;
    // The gap settings and button_row are running switches: a flag on one entry holds for the
    // following ones too, until the opposite flag, or for button_row until the end of the list.
    bool no_hgap = (layout_flags & LAYOUT_NO_HGAP) != 0;
    bool no_vgap = (layout_flags & LAYOUT_NO_VGAP) != 0;
    int wrap_entry = -1;
    size_t wrap_count = 0;
    bool reflow = false;
    bool button_row = false;
    // Widest minimum of each width group, indexed by group number. It is gathered over all rows
    // here because pass 2 must know it before it sizes the first one.
    int32_t group_max[8] = {};

    for (int i = 0; i < int(list.size()); ++i) {
        Control* c = list[size_t(i)].control;
        uint32_t f = list[size_t(i)].flags;
        ArrangeControlsRow* row = &rows.back();
        if (c->is_vertical_scrollbar())
            f |= LAYOUT_FIXED_WIDTH;
        // After a cut, reading goes on until a control really starts the new row. If the wrap
        // point is a skipped entry, the request therefore carries over to the next entry that is
        // placed.
        if (reflow)
            f |= LAYOUT_NEW_ROW;
        else if ((f & LAYOUT_WRAP_POINT) && !row->entities.empty()) {
            // A wrap point before the row's first control would break the
            // row where it already starts: it could only re-read the same
            // entries for ever, so it is not one.
            wrap_entry = i;
            wrap_count = row->entities.size();
        }
        int32_t group = int32_t((f & LAYOUT_GROUP_MASK) >> LAYOUT_GROUP_SHIFT);
        if (group == 0)
            group = -1;
        else
            f |= LAYOUT_FIXED_WIDTH;
        if (f & LAYOUT_NO_HGAP)
            no_hgap = true;
        if (f & LAYOUT_HGAP)
            no_hgap = false;
        if (f & LAYOUT_BUTTON_ROW)
            button_row = true;

        // A skipped or always hidden control takes no room, but the gap, wrap and button row flags
        // of its entry still take effect, since they are read outside this block.
        if (!(f & LAYOUT_SKIP) && !c->flag_test(CONTROL_ALWAYS_HIDDEN)) {
            if (!((f | layout_flags) & LAYOUT_NO_ATTACH) && !measuring)
                c->parent_set(this);
            int32_t min = c->natural_width_get();
            const int32_t max = c->max_width_get();
            // The first entry has no column above it to join, so it becomes a column itself.
            if (row->entities.empty())
                f &= ~LAYOUT_STACK;
            // An indent is 4 percent of the layout width, rounded down: 20 for a width of 510.
            const int32_t indent = (f & LAYOUT_INDENT) ? int32_t(std::floor(0.04 * W)) : 0;
            x += indent;
            const bool fixed = (f & LAYOUT_FIXED_WIDTH) != 0;
            // A stacked control uses the width of the column above, so it adds no minimum to the
            // row and cannot cause a wrap.
            if (f & LAYOUT_STACK)
                f |= LAYOUT_NO_WRAP;
            else if (fixed)
                x += min;
            else {
                ++flexible_count;
                flexible_min = std::max(flexible_min, min);
            }

            bool new_row = false;
            if (reflow) {
                // Reading resumed at the wrap point: that entry starts the
                // next row whatever room the cut row seems to have.
                new_row = true;
            } else if (!row->entities.empty()) {
                if (!(f & LAYOUT_NEW_ROW) && ((f | layout_flags) & LAYOUT_NO_WRAP)) {
                    // stays without a test
                } else if (int64_t(flexible_min) * flexible_count + x <= W) {
                    new_row = (f & LAYOUT_NEW_ROW) != 0;
                } else if (wrap_entry >= 0) {
                    // The row is cut back to what it held before the wrap point. Controls marked
                    // LAYOUT_WRAP_SHARES give up their kept minimum, so that they can share the
                    // width the cut sets free.
                    row->entities.resize(wrap_count);
                    for (ArrangeControlsEntity& e : row->entities)
                        if (e.flags & LAYOUT_WRAP_SHARES)
                            e.flags &= ~LAYOUT_KEEP_MIN;
                    reflow = true;
                    // The loop's increment brings i back to the wrap point. Reading cannot circle
                    // there: while reflow is set no wrap point is recorded, and starting the new
                    // row clears wrap_entry.
                    i = wrap_entry - 1;
                    continue;
                } else {
                    new_row = true;
                }
            } else {
                f &= ~LAYOUT_NEW_ROW;
            }
            if (new_row) {
                // The gap below a row is settled when the next one starts, from the switch as the
                // earlier entries left it; the vertical gap flags of the present entry are read
                // only after it is placed.
                row->gap = no_vgap ? 0 : SY;
                rows.emplace_back();
                // Adding a row may move the vector's storage, so the old pointer must not be used
                // after this.
                row = &rows.back();
                f &= ~(LAYOUT_NEW_ROW | LAYOUT_STACK);
                // The counts restart with this control alone, because its share was already added
                // to the row it is leaving. A stacked entry that starts a row counts as an
                // ordinary column from here on.
                x = indent + (fixed ? min : 0);
                flexible_count = fixed ? 0 : 1;
                flexible_min = fixed ? 0 : min;
                wrap_entry = -1;
                reflow = false;
            }

            ArrangeControlsEntity e;
            e.control = c;
            e.indent = indent;
            e.gap = no_hgap ? 0 : SX;
            // Added after the fit test, so the gap behind the last column is never held against
            // the row: two fixed controls of 95 with a gap of 10 fit a width of 200 exactly.
            if (!(f & LAYOUT_STACK))
                x += e.gap;
            // A control without a natural width cannot be fixed at it. It loses the flag and takes
            // a share in pass 2, unless it keeps its minimum. The splitter case comes after this
            // and sets the flag again.
            if (min < 1) {
                min = 0;
                f &= ~LAYOUT_FIXED_WIDTH;
            }
            if (c->type_get() == CONTROL_TYPE_SPLITTER && c->splitter_divides_row()) {
                f |= LAYOUT_FIXED_WIDTH;
                c->splitter_extent_set(W);
                row->splitter = c;
            }
            if (layout_flags & LAYOUT_NOTHING_STRETCHES) {
                f &= ~(LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
                f |= LAYOUT_NO_STRETCH;
            }
            e.flags = f;
            e.min_width = min;
            e.max_width = max;
            e.group = group;
            e.in_button_row = button_row;
            if (group > 0)
                group_max[group] = std::max(group_max[group], min);
            if (f & LAYOUT_STACK) {
                // Searches back for the head of the column and raises its minimum, so a column
                // held at its minimum suits its widest member: a head of 60 over a stacked control
                // of 90 becomes 90.
                for (size_t k = row->entities.size(); k-- > 0;) {
                    if (!row->entities[k].stacked()) {
                        row->entities[k].min_width = std::max(row->entities[k].min_width, min);
                        break;
                    }
                }
            }
            row->entities.push_back(e);
        }
        if (f & LAYOUT_NO_VGAP)
            no_vgap = true;
        if (f & LAYOUT_VGAP)
            no_vgap = false;
    }
    rows.back().gap = (no_vgap || (layout_flags & LAYOUT_NO_LAST_GAP)) ? 0 : SY;
    // Rows stay empty when every entry was skipped. They must go before pass 2, or they would add
    // their gap to the total height.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const ArrangeControlsRow& r) { return r.entities.empty(); }),
               rows.end());

    // ----- Pass 2: widths and heights -----
    int64_t total = 0;
    for (ArrangeControlsRow& row : rows) {
        std::vector<ArrangeControlsEntity>& ents = row.entities;
        const size_t n = ents.size();
        size_t splitter_at = n;
        for (size_t k = 0; k < n; ++k)
            if (row.splitter && ents[k].control == row.splitter)
                splitter_at = k;
        int64_t remaining = W;
        int32_t flexible_before = 0;
        int32_t flexible_after = 0;
        for (size_t k = 0; k < n; ++k) {
            ArrangeControlsEntity& e = ents[k];
            if (e.stacked())
                continue;
            bool last_column = true;
            for (size_t j = k + 1; j < n; ++j)
                if (!ents[j].stacked()) {
                    last_column = false;
                    break;
                }
            if (last_column)
                e.gap = 0;
            remaining -= e.indent + e.gap;
            if (e.flags & (LAYOUT_KEEP_MIN | LAYOUT_FIXED_WIDTH)) {
                e.width = e.min_width;
                remaining -= e.min_width;
            }
            // Flexible columns are counted on each side of the splitter, since each side shares
            // out its own part. The splitter itself has a fixed width and counts on neither.
            if (!(e.flags & (LAYOUT_KEEP_MIN | LAYOUT_FIXED_WIDTH)))
                ++(k >= splitter_at ? flexible_after : flexible_before);
        }
        // Width groups: grouped controls grow to their group's widest
        // minimum out of the width nobody else needs.
        if (remaining > 0) {
            // Minimums of the flexible columns are set aside first, so a group cannot grow at
            // their expense. A control of 80 in a group of 120 with 25 spare grows to 105.
            int64_t spare = remaining;
            for (const ArrangeControlsEntity& e : ents)
                if (!e.stacked() && e.width == WIDTH_UNSET)
                    spare -= e.min_width;
            for (ArrangeControlsEntity& e : ents) {
                if (spare <= 0)
                    break;
                if (e.stacked() || e.group < 1 || e.width == WIDTH_UNSET)
                    continue;
                int64_t grow = std::min<int64_t>({int64_t(group_max[e.group]) - e.width, spare,
                                                  int64_t(e.max_width) - e.width});
                grow = std::max<int64_t>(grow, 0);
                e.width += int32_t(grow);
                remaining -= grow;
                spare -= grow;
            }
        }
        const int32_t flexible = flexible_before + flexible_after;
        // With no flexible column to take up the difference, unlimited controls that do not keep
        // their minimum share it, fixed ones included. The difference may be negative; they then
        // shrink, but not below zero.
        if (flexible == 0 && remaining != 0) {
            int32_t waiting = 0;
            for (const ArrangeControlsEntity& e : ents)
                if (!e.stacked() && !(e.flags & LAYOUT_KEEP_MIN) && e.max_width == WIDTH_UNBOUNDED)
                    ++waiting;
            for (ArrangeControlsEntity& e : ents) {
                if (waiting == 0)
                    break;
                if (e.stacked() || (e.flags & LAYOUT_KEEP_MIN) || e.max_width != WIDTH_UNBOUNDED)
                    continue;
                const int64_t share = remaining / waiting;
                e.width = int32_t(std::max<int64_t>(0, int64_t(e.width) + share));
                remaining -= share;
                --waiting;
            }
        }
        int64_t part_before = remaining;
        int64_t part_after = 0;
        if (row.splitter) {
            part_before = int64_t(std::floor(double(remaining) * row.splitter->splitter_position_get()));
            // Taken as the remainder rather than computed from the position, so the two parts add
            // up: 301 at position 0.5 gives 150 and 151.
            part_after = remaining - part_before;
        }
        int32_t waiting_before = flexible_before;
        int32_t waiting_after = flexible_after;
        if (!row.splitter) {
            waiting_before += waiting_after;
            waiting_after = 0;
        }
        for (size_t k = 0; k < n; ++k) {
            ArrangeControlsEntity& e = ents[k];
            if (e.stacked()) {
                // The entry before is already sized, whether it is the head or another stacked
                // one, so the head's width passes down the whole column.
                e.width = k > 0 ? ents[k - 1].width : e.min_width;
                continue;
            }
            if (e.width != WIDTH_UNSET)
                continue;
            const bool after = row.splitter && k >= splitter_at;
            int64_t& part = after ? part_after : part_before;
            int32_t& waiting = after ? waiting_after : waiting_before;
            // Dividing what is left by those still waiting passes the rounding on: 100 over three
            // columns gives 33, 33 and 34. What a column cannot use goes to later ones: 300 with a
            // first maximum of 50 gives 50, 125 and 125.
            int64_t w = waiting > 0 ? part / waiting : part;
            w = std::clamp<int64_t>(w, 0, e.max_width);
            e.width = int32_t(w);
            part -= w;
            if (waiting > 0)
                --waiting;
        }

        bool fixed_height = false;
        bool stretching = false;
        bool row_flag = false;
        for (ArrangeControlsEntity& e : ents) {
            // A control's height can depend on its width, so this loop must follow the one that
            // gives the widths.
            e.height = height_clamp(e.control->min_height_get(e.width));
            if (e.flags & LAYOUT_ROW_STRETCH)
                row_flag = true;
            if (e.flags & LAYOUT_NO_STRETCH) {
                if (!e.stacked())
                    fixed_height = true;
            } else if (e.flags & LAYOUT_STRETCH) {
                e.keeps_height = false;
                stretching = true;
            } else if (e.control->type_get() == CONTROL_TYPE_TEXT) {
                // neither stretches nor holds the row
            } else if (e.control->flag_test(CONTROL_LAYOUT_FILL)) {
                e.keeps_height = false;
                stretching = true;
            } else {
                fixed_height = true;
            }
        }
        int32_t height = 0;
        for (size_t k = 0; k < n; ++k)
            if (!ents[k].stacked())
                height = std::max(height, column_height(row, k));
        row.height = height;
        // One control that holds its height is enough to keep the row from stretching, unless an
        // entry asks for it with LAYOUT_ROW_STRETCH. Text controls without stretch flags have no
        // say either way.
        row.stretches = (!fixed_height && stretching) || row_flag;
        if (row_flag)
            row.flags |= LAYOUT_ROW_STRETCH;
        total += int64_t(row.height) + row.gap;
    }

    // ----- Pass 3: spare height -----
    const int32_t rect_height = height_clamp(int64_t(rect.bottom) - rect.top + 1);
    int64_t extra = rect_height - total;
    int32_t stretching_rows = 0;
    for (const ArrangeControlsRow& row : rows)
        stretching_rows += row.stretches ? 1 : 0;
    if (stretching_rows > 0 && extra > 0) {
        DivisionStepper steps(int(extra), stretching_rows);
        for (ArrangeControlsRow& row : rows)
            if (row.stretches)
                row.height = height_clamp(int64_t(row.height) + steps.next());
        // The stretching rows have used up the spare height, so LAYOUT_SPREAD below finds none
        // left to put between the rows.
        extra = 0;
    }
    // Looks for a splitter alone in its row, which divides the rows above from those below. Only
    // the first one found moves any height; the loop ends after it.
    for (size_t r = 0; r < rows.size(); ++r) {
        const ArrangeControlsRow& row = rows[r];
        if (row.entities.size() != 1)
            continue;
        Control* s = row.entities[0].control;
        if (s->type_get() != CONTROL_TYPE_SPLITTER || s->splitter_divides_row())
            continue;
        s->splitter_extent_set(rect_height);
        int32_t before = 0;
        int32_t after = 0;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k].stretches)
                ++(k < r ? before : after);
        // Position 0.5 leaves the shares as they are. At 0.75 in an area 400 high the shift is
        // 100: two stretching rows above gain 50 each and a single one below loses 100. The same
        // amount is added and taken away, so the total height stays.
        const double shift = double(rect_height) * (s->splitter_position_get() - 0.5);
        if (before > 0 && after > 0 && shift != 0) {
            const int32_t amount = int32_t(std::floor(shift));
            int32_t left = amount;
            int32_t taken = 0;
            for (size_t k = 0; k < r; ++k)
                if (rows[k].stretches) {
                    const int32_t share = left / (before - taken);
                    rows[k].height += share;
                    left -= share;
                    ++taken;
                }
            left = amount;
            taken = 0;
            for (size_t k = r + 1; k < rows.size(); ++k)
                if (rows[k].stretches) {
                    const int32_t share = left / (after - taken);
                    rows[k].height -= share;
                    left -= share;
                    ++taken;
                }
        }
        break;
    }
    for (ArrangeControlsRow& row : rows) {
        std::vector<ArrangeControlsEntity>& ents = row.entities;
        for (size_t k = 0; k < ents.size(); ++k) {
            if (ents[k].stacked())
                continue;
            size_t end = k + 1;
            while (end < ents.size() && ents[end].stacked())
                ++end;
            int64_t space = row.height;
            for (size_t j = k; j < end; ++j) {
                ArrangeControlsEntity& e = ents[j];
                if (!e.keeps_height) {
                    int64_t below = 0;
                    int32_t stretchers = 0;
                    for (size_t m = j + 1; m < end; ++m)
                        below += int64_t(ents[m].height) + row.gap;
                    for (size_t m = j; m < end; ++m)
                        stretchers += ents[m].keeps_height ? 0 : 1;
                    // The divisor counts this control too, so it is at least 1. In a row of 100
                    // with a gap of 5, two stacked stretchers of 20 give (100 - 25 - 20) / 2 = 27,
                    // so the first becomes 47; the second has 48 left and fills it.
                    const int64_t grow = (space - below - e.height) / stretchers;
                    if (grow > 0)
                        e.height = height_clamp(e.height + grow);
                }
                space -= int64_t(e.height) + row.gap;
            }
        }
    }
    int32_t top_offset = 0;
    if ((layout_flags & LAYOUT_SPREAD) && extra > 0 && !rows.empty()) {
        // Two shares per row: one above the first row, two between neighbouring rows and one below
        // the last. Three rows with 60 to spare get 10 at the top, 20 more between rows and 10 at
        // the bottom.
        DivisionStepper steps(int(extra), int(rows.size()) * 2);
        top_offset = steps.next();
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r].gap += steps.next() + (r + 1 < rows.size() ? steps.next() : 0);
    }

    // ----- Pass 4: placement -----
    Vector<Control*> buttons;
    int64_t y = int64_t(rect.top) + top_offset;
    for (ArrangeControlsRow& row : rows) {
        std::vector<ArrangeControlsEntity>& ents = row.entities;
        int64_t used = 0;
        for (const ArrangeControlsEntity& e : ents)
            if (!e.stacked())
                used += int64_t(e.indent) + e.width + e.gap;
        const int64_t free_width = std::max<int64_t>(0, W - used);
        int64_t px = rect.left;
        size_t head = 0;
        for (size_t k = 0; k < ents.size(); ++k) {
            ArrangeControlsEntity& e = ents[k];
            if (e.stacked()) {
                const ArrangeControlsEntity& above = ents[k - 1];
                e.x = above.x;
                e.y = coordinate_clamp(int64_t(above.y) + above.height + row.gap);
            } else {
                head = k;
                px += e.indent;
                // The shift stays in px, so everything to the right of this control moves with it.
                if (e.flags & LAYOUT_CENTRE_ROW)
                    px += free_width / 2;
                e.x = coordinate_clamp(px);
                int64_t top = y;
                const bool centred =
                    (e.flags & LAYOUT_CENTRE_VERTICAL) || e.control->flag_test(CONTROL_LAYOUT_CENTRED);
                // The column is centred as a whole, so stacked controls follow their head: a
                // column of 40 in a row of 100 starts 30 lower.
                const int32_t column = column_height(row, head);
                if (centred && column < row.height)
                    top += (int64_t(row.height) - column) / 2;
                e.y = coordinate_clamp(top);
                px += int64_t(e.gap) + e.width;
            }
            // The position is worked out even when measuring, because stacked entries take theirs
            // from the entry above.
            if (measuring)
                continue;
            Control* c = e.control;
            c->rect_set(Rect(e.x, e.y, coordinate_clamp(int64_t(e.x) + e.width - 1),
                             coordinate_clamp(int64_t(e.y) + e.height - 1)));
            // A control that got no width is hidden, and shown again by a later layout that has
            // room for it. LAYOUT_KEEP_HIDDEN leaves the state alone.
            if (!((layout_flags | e.flags) & LAYOUT_KEEP_HIDDEN))
                c->hidden_set((layout_flags & LAYOUT_HIDE) || e.width == 0 || (e.flags & LAYOUT_HIDE));
            if (!((layout_flags | e.flags) & LAYOUT_NO_ATTACH))
                c->shown_set(true);
            if (e.in_button_row && c->type_get() == CONTROL_TYPE_BUTTON)
                buttons.add(c);
        }
        y += int64_t(row.height) + row.gap;
    }
    // Runs after all controls are placed, since it reads their visibility and keeps the top and
    // bottom they were given.
    if (buttons.count > 0)
        buttons_align('b', this, rect, buttons);
    // Height used from the top of the rectangle, including the spread offset and the last row's
    // gap.
    return coordinate_clamp(y - rect.top);
}

void WindowBase::buttons_align(char alignment, WindowBase* window, const Rect& rect, const Vector<Control*>& buttons)
{
    if (!window)
        return;
    const int32_t SX = window->line_size_get().width;
    const int32_t extra = points_to_pixels(window, 2);
    int32_t visible = 0;
    int32_t text_buttons = 0;
    int64_t common = 0;
    int64_t plain_widths = 0;
    for (int i = 0; i < buttons.count; ++i) {
        Control* b = *buttons.at(i);
        if (!b || !b->is_visible())
            continue;
        ++visible;
        // Buttons without text keep their natural width; those with text all get the width of the
        // widest one plus two points.
        if (b->text_is_empty()) {
            plain_widths += b->natural_width_get();
        } else {
            ++text_buttons;
            common = std::max<int64_t>(common, b->natural_width_get());
        }
    }
    if (visible == 0)
        return;
    common += extra;
    const int64_t width = common * text_buttons + plain_widths + int64_t(SX) * (visible - 1);
    // If the evened-out buttons do not fit side by side, they stay where the rows put them.
    if (width > int64_t(rect.right) - rect.left + 1)
        return;
    int64_t x = rect.left;
    // An 'a' centres the group and a 'b' sets it against the right edge; other values start at the
    // left. Between 0 and 99 a group 40 wide starts at 30 when centred and at 60 when set right.
    if (alignment == 'a')
        x = (int64_t(rect.left) - width + 1 + rect.right) >> 1;
    else if (alignment == 'b')
        x = int64_t(rect.right) - width + 1;
    for (int i = 0; i < buttons.count; ++i) {
        Control* b = *buttons.at(i);
        if (!b || !b->is_visible())
            continue;
        const int64_t w = b->text_is_empty() ? b->natural_width_get() : common;
        const Rect& r = b->outer_rect();
        b->rect_set(Rect(int32_t(x), r.top, int32_t(x + w - 1), r.bottom));
        // Hidden buttons were passed over above, so they leave no hole in the group, which matches
        // the visible count used for its width.
        x += w + SX;
    }
}

} // namespace kx
