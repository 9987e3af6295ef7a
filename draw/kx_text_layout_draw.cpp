// Drawing a laid-out TextLayout: the background, the selection (a range of
// characters or a rectangular block) and the text as runs drawn with the
// advances measuring stored, so that what is drawn matches the measured
// positions exactly; and the geometry with which owners place the caret
// and turn mouse positions into character positions.

#include "draw/kx_text_layout.h"

#include "draw/kx_device_context.h"
#include "draw/kx_text_layout_reader.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_draw.h"

#include <algorithm>

namespace kx {

using namespace text_layout_detail;

namespace {

// Whether units start..end hold a right-to-left letter (Hebrew, Arabic,
// Syriac, Thaana, N'Ko and their presentation forms), which the platform
// reorders when it draws a run.
bool holds_right_to_left(const Reader& r, int32_t start, int32_t end)
{
    // Units of byte text are at most 255, below the first range tested, so only wide text needs
    // the scan.
    if (!r.wide())
        return false;
    for (int32_t p = start; p < end; ++p) {
        const int32_t c = r.unit(p);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
    }
    return false;
}

// A run ends before it reaches this many characters or pixels.
constexpr int32_t k_run_chars = 500;
constexpr int32_t k_run_pixels = 30001;

// Null means nobody is watching. Otherwise Run::flush calls it just before each text output with
// the run's count of units and its starting x.
TextRunObserver g_run_observer = nullptr;

// The inclusive rectangle filled with an RGB colour.
void fill(DeviceContext* on, const Rect& r, COLORREF colour)
{
    // Only the low 24 bits go on, so a flag in the top byte of a COLORREF does not reach the fill.
    if (on)
        on->rect_fill(r, colour & 0xFFFFFF);
}

Rect unset_rect() { return Rect(TEXT_UNSET, TEXT_UNSET, TEXT_UNSET, TEXT_UNSET); }

// All four edges are inclusive. Testing left alone is enough to spot an unset rectangle, because
// unset_rect sets the four edges together.
bool inside(const Rect& r, int32_t x, int32_t y)
{
    return r.left != TEXT_UNSET && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The characters collected for one call of text output.
class Run {
public:
    // clip_right is exclusive: a run starting at that x or beyond is measured but not drawn. The
    // device context is borrowed and has to outlive the run.
    Run(DeviceContext* on, bool wide, int32_t clip_right) : on_(on), wide_(wide), clip_right_(clip_right) {}

    bool empty() const { return count_ == 0; }
    // A run this long is drawn before another character joins it.
    bool full(int32_t units) const
    {
        // The first two limits are tested before the character joins, so a run of 499 units still
        // takes one more and the width may pass its limit by one character. The third guards the
        // fixed arrays: a character of two units must not be split between runs or written past
        // the end.
        return count_ >= k_run_chars || width_ >= k_run_pixels || count_ + units > TEXT_OUTPUT_MAX;
    }
    // Does not check for room: the caller asks full() first and flushes if needed. Only the buffer
    // matching wide_ is filled, and flush reads the same one.
    void add(int32_t unit, int32_t advance)
    {
        if (wide_)
            wide_units_[count_] = static_cast<char16_t>(unit);
        else
            bytes_[count_] = static_cast<char>(unit);
        advances_[count_] = advance;
        ++count_;
        width_ += advance;
    }
    // Draws the run at (x, y) when it starts left of the clip, and moves x
    // past it.
    void flush(int32_t& x, int32_t y)
    {
        if (count_ == 0)
            return;
        // A run beyond the right edge is skipped, yet x still moves on below, so later runs of the
        // line keep their measured places.
        if (x < clip_right_) {
            if (g_run_observer)
                g_run_observer(count_, x);
            // The empty rectangle goes with TEXT_NO_CLIP because clipping is left to the clip
            // already set on the device context.
            if (wide_)
                on_->text_draw_w_advances(x, y, wide_units_, Rect(0, 0, 0, 0), TEXT_NO_CLIP, count_, advances_);
            else
                on_->text_draw_a(x, y, bytes_, Rect(0, 0, 0, 0), TEXT_NO_CLIP, count_, advances_);
        }
        x += width_;
        count_ = 0;
        width_ = 0;
    }

private:
    DeviceContext* on_;
    bool wide_;
    int32_t clip_right_;
    int32_t count_ = 0;
    int32_t width_ = 0;
    char16_t wide_units_[TEXT_OUTPUT_MAX] = {};
    char bytes_[TEXT_OUTPUT_MAX] = {};
    int advances_[TEXT_OUTPUT_MAX] = {};
};

} // namespace

// Returns the observer that was set before, so that a caller can put it back when done.
TextRunObserver text_run_observer_set(TextRunObserver observer)
{
    const TextRunObserver previous = g_run_observer;
    g_run_observer = observer;
    return previous;
}

// --- Geometry ---

int32_t TextLayout::line_align_offset(int32_t line)
{
    // Without a width limit there is nothing to align against, so such lines start at the left.
    if (width_limit == TEXT_NO_LIMIT || !line_exists(line))
        return 0;
    const TextBoxLine* l = lines.get(line);
    int32_t offset = 0;
    if ((l->flags_start & FONT_JUSTIFICATION_MASK) == FONT_CENTRED)
        offset = (width_limit - l->width) / 2;
    else if ((l->flags_start & FONT_JUSTIFICATION_MASK) == FONT_RIGHT)
        offset = width_limit - l->width;
    return std::max(offset, 0);
}

// Sums the stored advances from the line's start up to position, without alignment or scrolling.
// Does no layout itself: a line not yet laid out gives -1.
int32_t TextLayout::x_in_line(int32_t position, int32_t line)
{
    if (!line_exists(line))
        return -1;
    const TextBoxLine* l = lines.get(line);
    if (position <= l->start)
        return 0;
    // A position past the line's end gives the full width of the line, and the advances are not
    // read beyond what has been measured.
    const int32_t end = std::min({position, l->start + l->length, advances.count});
    int64_t x = 0;
    for (int32_t p = std::max(l->start, 0); p < end; ++p)
        x += *advances.at(p);
    return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

// Adds the alignment to x_in_line but not the horizontal scroll, which lines_draw subtracts
// itself. A result of -1 means there is no such line.
int32_t TextLayout::x_of_position(int32_t position, int32_t line)
{
    const int32_t x = x_in_line(position, line);
    return x < 0 ? -1 : x + line_align_offset(line);
}

// The reverse of x_of_position: walks the line from its aligned left edge. Lays out as far as the
// line first; -1 means that failed, a negative line gives 0 and a line past the last gives the
// text's length.
int32_t TextLayout::position_at_x(int32_t line, int32_t x)
{
    if (line < 0)
        return 0;
    if (!layout(line, TEXT_NO_LIMIT))
        return -1;
    if (line > last_line)
        return length_chars();
    const TextBoxLine* l = lines.get(line);
    const Reader r(*this);
    const int32_t end = std::min({l->start + l->length, r.length(), advances.count});
    // -1 stands for no escape character, so that no unit of the text is taken for one.
    const int32_t esc = escape_char ? r.escape() : -1;
    int32_t left = line_align_offset(line);
    for (int32_t p = std::max(l->start, 0); p < end;) {
        // A doubled escape is one character of two units.
        const int32_t units = r.unit(p) == esc && p + 1 < end ? 2 : r.step(p, end);
        int32_t a = 0;
        for (int32_t k = 0; k < units; ++k)
            a += *advances.at(p + k);
        // The middle of a character decides. With left 0 and an advance of 10, an x of 4 gives
        // this character and an x of 5 goes on to the next, so a caret lands at the nearer edge.
        if (left + (a >> 1) > x)
            return p;
        left += a;
        p += units;
    }
    return l->start + l->length;
}

// Lays out as far as position before reading, as advances exist only for measured text. -1 means
// outside the text or not measured.
int32_t TextLayout::advance_at(int32_t position)
{
    if (position < 0 || position >= length_chars())
        return -1;
    if (!layout(TEXT_NO_LIMIT, position) || position >= advances.count)
        return -1;
    return *advances.at(position);
}

// Answers from the rectangles the last drawing stored, not from the selection's current range, so
// a changed selection has to be drawn before this agrees with it. A block selection takes
// precedence over a range.
bool TextLayout::point_in_selection(int32_t x, int32_t y) const
{
    if (block_corner_a.x != TEXT_UNSET)
        return inside(block_rect, x, y);
    if (selection_start == TEXT_UNSET || selection_start < 0)
        return false;
    for (const Rect& r : selection_rects)
        if (inside(r, x, y))
            return true;
    return false;
}

// --- Drawing ---

void TextLayout::draw(DeviceContext* on, int32_t x, int32_t y)
{
    // Cleared before the early return below, so that when nothing can be drawn point_in_selection
    // does not find rectangles from an earlier drawing.
    for (Rect& r : selection_rects)
        r = unset_rect();
    const int32_t visible = visible_line_count();
    if (visible < 1 || !layout(top_line + visible - 1, TEXT_NO_LIMIT))
        return;
    lines_draw(on, nullptr, nullptr, text_colour, x, y);
}

// Paints in a fixed order: background and selection first, then the text, then the selected parts
// that need a second pass. Null lists mean the layout's own lines and advances. It also stores
// selection_rects and block_rect for point_in_selection.
void TextLayout::lines_draw(DeviceContext* on, const Vector<TextBoxLine>* line_list,
                            const Vector<int16_t>* advance_list, COLORREF colour, int32_t x, int32_t y)
{
    if (!on || !on->hdc_get())
        return;
    const int32_t lh = line_height();
    const int32_t fh = font_height();
    if (lh < 1)
        return;
    if (!font.is_vertical() && centre_vertically && height_limit != TEXT_NO_LIMIT) {
        // With a limit of 100 and 60 taken by margins and lines, the text moves down by 20. Text
        // taller than the limit stays at the top.
        const int32_t d = height_limit - (margins.height_px(dc) + lines_height_total());
        if (d > 0)
            y += d / 2;
    }
    const int32_t visible = visible_line_count();
    int32_t height = height_limit_px();
    if (height == TEXT_NO_LIMIT)
        height = visible_height();
    // Far beyond any surface, and still room to add to.
    const auto clamped = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    // Edges are inclusive, hence the -1: x 10 with a width of 100 ends at 109. The sum is made in
    // 64 bits so that a huge limit cannot overflow before it is clamped.
    const int32_t bottom = clamped(int64_t{y} - 1 + height);
    const int32_t right = width_limit == TEXT_NO_LIMIT ? 32700 : clamped(int64_t{x} - 1 + width_limit);
    const Rect clip(x, y, std::min(right, 32700), std::min(bottom, 32700));
    on->clip_push_rect(clip);

    const int32_t len = length_chars();
    const bool selection_on = selection_start >= 0 && selection_start < len;
    bool filled = false;
    bool selected_rect[3] = {false, false, false};
    // selection_end is the last selected character, not one past it, which is why its right edge
    // below is the x of selection_end + 1.
    if (selection_on && selection_start <= selection_end) {
        const int32_t first = selection_start_line >= 0 ? selection_start_line : line_of_position(selection_start);
        const int32_t last = selection_end_line >= 0 ? selection_end_line : line_of_position(selection_end);
        const int32_t h = std::max(lh, fh);
        const auto visible_line = [&](int32_t n) { return n >= top_line && n < top_line + visible; };
        // Up to three rectangles make the selection: the first line's part, the whole lines
        // between, and the last line's part. This is the first, and it is the only one when both
        // ends share a line.
        if (first >= top_line && first <= top_line + visible) {
            const int32_t x1 = x_of_position(selection_start, first) + x - h_scroll;
            const int32_t x2 =
                first == last ? x_of_position(selection_end + 1, last) + x - h_scroll : right + 1;
            const int32_t y1 = line_y(first) + y;
            const int32_t y2 = y1 + h;
            // The background goes around the selection, not under it. What lies right of and below
            // a selection within one line is filled here; for a longer one the parts below take
            // care of it.
            if (background_fill) {
                fill(on, Rect(x, y, right, y1 - 1), background_colour);
                fill(on, Rect(x, y1, x1 - 1, y2 - 1), background_colour);
                if (first == last) {
                    fill(on, Rect(x2, y1, right, y2 - 1), background_colour);
                    fill(on, Rect(x, y2, right, clip.bottom), background_colour);
                }
            }
            selection_rects[0] = Rect(x1, y1, x2 - 1, y2 - 1);
            selected_rect[0] = true;
            fill(on, selection_rects[0], selection_colour);
            filled = true;
        }
        if (last > first + 1 && lines_visible(first + 1, last - 1)) {
            const int32_t top = line_y(std::max(first + 1, top_line)) + y;
            // When the last line is in view the middle part stops just above it; otherwise it runs
            // to the bottom of the area.
            const int32_t bottom2 = visible_line(last) ? line_y(last - 1) + h + y - 1 : bottom;
            selection_rects[1] = Rect(x, top, right, bottom2);
            selected_rect[1] = true;
            fill(on, selection_rects[1], selection_colour);
            filled = true;
        }
        if (last > first && visible_line(last)) {
            const int32_t x2 = x_of_position(selection_end + 1, last) + x - h_scroll;
            const int32_t y1 = line_y(last) + y;
            const int32_t y2 = y1 + h;
            selection_rects[2] = Rect(x, y1, x2 - 1, y2 - 1);
            selected_rect[2] = true;
            fill(on, selection_rects[2], selection_colour);
            if (background_fill) {
                fill(on, Rect(x2, y1, right, y2 - 1), background_colour);
                fill(on, Rect(x, y2, right, bottom), background_colour);
            }
            filled = true;
        }
    }
    // Only when no part of the selection was painted, since filling the whole area now would cover
    // it.
    if (background_fill && !filled)
        fill(on, Rect(x, y, right, bottom), background_colour);

    const bool block = block_corner_a.x != TEXT_UNSET;
    if (block) {
        Rect b(std::min(block_corner_a.x, block_corner_b.x), std::min(block_corner_a.y, block_corner_b.y),
               std::max(block_corner_a.x, block_corner_b.x), std::max(block_corner_a.y, block_corner_b.y));
        // Whole lines down: from the top of the first line met to the
        // bottom of the last.
        const auto floor_div = [](int32_t v, int32_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
        b.top = floor_div(b.top, lh) * lh;
        b.bottom = (floor_div(b.bottom, lh) + 1) * lh - 1;
        const int32_t dx = x - h_scroll;
        const int32_t dy = y - top_line * lh;
        block_rect = Rect(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy);
        fill(on, block_rect, selection_colour);
    }

    // The backgrounds and the selection are filled above: text drawn on an
    // opaque context would paint its cells over them again.
    const bool was_transparent = on->background_mode_set(true);
    on->text_color_set(colour);
    // The last line is inclusive, so one line beyond the visible count is drawn too and the clip
    // cuts it. The clip's right edge is inclusive while Run wants an exclusive one, hence the + 1.
    text_runs_draw(on, clip.right + 1, top_line, top_line + visible, line_list, advance_list, colour, selection_on, x,
                   y + line_top);
    // Right-to-left lines were drawn whole: their selected part is drawn
    // again in the selected colour, clipped to the selection.
    for (int i = 0; i < 3 && selection_on; ++i) {
        if (!selected_rect[i])
            continue;
        on->clip_save();
        // The pop below belongs to clip_save and is needed even when the intersection is empty and
        // nothing is drawn.
        if (on->clip_intersect_rect(selection_rects[i])) {
            on->text_color_set(selected_text_colour);
            text_runs_draw(on, clip.right + 1, top_line, top_line + visible, line_list, advance_list,
                           selected_text_colour, false, x, y + line_top, true);
        }
        on->clip_pop();
    }
    on->text_color_set(colour);
    if (block) {
        on->clip_save();
        if (on->clip_intersect_rect(block_rect)) {
            on->text_color_set(selected_text_colour);
            // A block can cut through the middle of a character, so the visible text is drawn
            // again in the selected colour and the clip picks out the block, instead of switching
            // colours between characters.
            text_runs_draw(on, clip.right + 1, top_line, top_line + visible, line_list, advance_list,
                           selected_text_colour, false, x, y + line_top);
        }
        on->clip_pop();
    }
    on->background_mode_set(was_transparent);
    on->clip_pop();
}

// Draws lines first to last, both inclusive, gathering characters into runs that end where font or
// colour changes or the run is full. With rtl_only, lines without right-to-left letters are passed
// over.
void TextLayout::text_runs_draw(DeviceContext* on, int32_t clip_right, int32_t first, int32_t last,
                                const Vector<TextBoxLine>* line_list, const Vector<int16_t>* advance_list,
                                COLORREF colour, bool selection_on, int32_t x, int32_t y, bool rtl_only)
{
    if (!on || !on->hdc_get() || first > last || first < 0)
        return;
    // Lines passed in by the caller are taken as they are; the layout's own are first brought up
    // to date as far as last.
    if (!line_list && (!layout(last, TEXT_NO_LIMIT) || first > last_line))
        return;
    const Vector<TextBoxLine>& ls = line_list ? *line_list : lines;
    const Vector<int16_t>& adv = advance_list ? *advance_list : advances;
    last = std::min(last, line_list ? ls.count - 1 : last_line);
    const TextBoxLine* head = ls.get(first);
    if (!head)
        return;
    // Drawing can start in the middle of the text, so the font comes from the flags stored for the
    // first line rather than from reading the codes before it.
    FontRun font_run(*this, on, false);
    if (!font_run.push(head->flags_start, font.size))
        return;
    const Reader r(*this);
    const int32_t len = r.length();
    const int32_t esc = escape_char ? r.escape() : -1;
    const int32_t lh = std::max(line_height(), 1);
    const int32_t area_left = x;
    Run run(on, r.wide(), clip_right);
    for (int32_t n = first; n <= last; ++n, y += lh) {
        const TextBoxLine* l = ls.get(n);
        if (!l || l->start >= len)
            break;
        // Holds the left edge of the pending run, not of the character at hand: it moves only when
        // a run is flushed or a character is skipped.
        int32_t run_x = area_left + l->lead - h_scroll;
        if (width_limit != TEXT_NO_LIMIT) {
            int32_t offset = 0;
            // Worked out here rather than by line_align_offset, which reads the layout's own lines
            // and not a list passed in.
            if ((l->flags_start & FONT_JUSTIFICATION_MASK) == FONT_CENTRED)
                offset = (width_limit - l->width) / 2;
            else if ((l->flags_start & FONT_JUSTIFICATION_MASK) == FONT_RIGHT)
                offset = width_limit - l->width;
            run_x += std::max(offset, 0);
        }
        const int32_t end = std::min({l->start + l->length, len, adv.count});
        const bool rtl = holds_right_to_left(r, std::max(l->start, 0), end);
        if (rtl_only && !rtl)
            continue;
        bool selected = false;
        for (int32_t p = std::max(l->start, 0); p < end;) {
            // Colour changes only between runs, so what was collected is drawn in the old colour
            // first. A right-to-left line is not split, because the platform reorders within each
            // run and pieces would land in the wrong places; lines_draw recolours it through the
            // clip.
            if (selection_on && !rtl) {
                const bool in = p >= selection_start && p <= selection_end;
                if (in && !selected) {
                    run.flush(run_x, y);
                    on->text_color_set(selected_text_colour);
                    selected = true;
                } else if (!in && selected) {
                    run.flush(run_x, y);
                    on->text_color_set(colour);
                    selected = false;
                }
            }
            const int32_t c = r.unit(p);
            int32_t units;
            int32_t shown = c;
            if (c == esc && p + 1 < end) {
                // An escape followed by anything but another escape is a font code: both units are
                // consumed and nothing is drawn. Text before it is flushed while the old font is
                // still in place.
                if (r.unit(p + 1) != esc) {
                    run.flush(run_x, y);
                    font_run.apply(r.unit(p + 1));
                    p += 2;
                    continue;
                }
                units = 2;
            } else {
                units = r.step(p, end);
            }
            int32_t a = 0;
            for (int32_t k = 0; k < units; ++k)
                a += *adv.at(p + k);
            // A doubled escape takes two units of the text but shows one character, which carries
            // the advances of both.
            const int32_t drawn_units = c == esc && units == 2 ? 1 : units;
            if (run.full(drawn_units))
                run.flush(run_x, y);
            // Skips characters that end left of the area, as after scrolling right: with the area
            // at 10, a character 8 wide at -20 ends at -12 and is dropped. Only before a run
            // begins, since a gap inside one would shift what follows.
            if (run.empty() && run_x + a < area_left) {
                run_x += a;
                p += units;
                continue;
            }
            // A tab becomes a space with the tab's measured advance, leaving a gap of the right
            // width.
            if (c == '\t')
                shown = ' ';
            if (password) {
                // The stars keep the measured advance of the character they hide, so the caret and
                // the selection still line up.
                for (int32_t k = 0; k < drawn_units; ++k)
                    run.add('*', k == 0 ? a : 0);
            } else if (drawn_units == 1) {
                run.add(shown, a);
            } else {
                // The first unit carries the whole advance and the rest 0, so a surrogate pair
                // measuring 14 is passed as 14 and 0 and the next character starts in the right
                // place.
                for (int32_t k = 0; k < drawn_units; ++k)
                    run.add(k == 0 ? shown : r.unit(p + k), k == 0 ? a : 0);
            }
            p += units;
        }
        run.flush(run_x, y);
        // A selection reaching the line's end leaves the selected colour set, and the next line
        // starts by assuming the normal one.
        if (selected)
            on->text_color_set(colour);
    }
}

} // namespace kx
