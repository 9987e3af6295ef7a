/*
 * Keeps a drawing as a flat list of artifacts, replays it on a device context, answers mouse hits
 * against it and reads selections back as text. The list mixes state records (font, colours, pen,
 * brush) with drawable ones, and its order matters, since a state record governs the shapes after
 * it. While painting, state_take only notes a wanted value, state_apply brings the device context
 * up to it just before a shape that uses it, and draw_artifact then draws. An index built by
 * index_build lets paint skip the parts outside the clip box. It is renewed only when the count
 * changes, so moving artifacts in place calls for index_reset. Hit testing and extraction work in
 * document pixels, without the scroll.
 */
#include "draw/kx_rendition.h"

#include "draw/kx_device_context.h"
#include "draw/kx_packed_dib.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "system/clipboard/kx_clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Coordinates beyond this are not drawn: widening a rectangle by a pixel
// or taking the scroll off stays far from overflowing.
constexpr int32_t k_coordinate_max = 1 << 28;
// The most line breaks one gap between rows turns into.
constexpr int32_t k_row_breaks_max = 1000;

bool sane(const Rect& r)
{
    // Widened to 64 bits before abs, because the absolute value of INT32_MIN does not fit in
    // int32_t.
    return std::abs(int64_t{r.left}) <= k_coordinate_max && std::abs(int64_t{r.top}) <= k_coordinate_max &&
           std::abs(int64_t{r.right}) <= k_coordinate_max && std::abs(int64_t{r.bottom}) <= k_coordinate_max;
}

void text_append(String& out, const char* s, int32_t n)
{
    // A zero or negative count appends nothing.
    if (n > 0)
        out.append_bytes(s, n);
}

// The characters of a text artifact that the string really holds.
int32_t text_length(const Artifact& a) { return std::max(a.text.length, 0); }

bool pen_style_known(int32_t style)
{
    // The styles of a plain pen; a user style needs dash lengths an
    // artifact does not carry.
    return style >= 0 && style <= 8 && style != 7;
}

} // namespace

// --- Artifact ---

FontDescriptor Artifact::font_get() const
{
    FontDescriptor d;
    d.face.assign(text);
    // An infinite or NaN size becomes 10 points here; clamp alone would let a NaN through.
    d.size = std::isfinite(size) ? std::clamp(size, FONT_SIZE_MIN, FONT_SIZE_MAX) : 10.0;
    d.style = style;
    d.charset = charset;
    // The angles are kept as unsigned bits, so the casts here and in font_put bring a negative
    // angle back unchanged.
    d.orientation = static_cast<int32_t>(flag_a);
    d.escapement = static_cast<int32_t>(flag_b);
    return d;
}

void Artifact::font_put(const FontDescriptor& f)
{
    text.assign(f.face);
    // Stored as given; the limits are applied when font_get reads it.
    size = f.size;
    style = f.style;
    charset = f.charset;
    flag_a = static_cast<uint32_t>(f.orientation);
    flag_b = static_cast<uint32_t>(f.escapement);
}

// --- Rendition ---

Rendition::Rendition()
{
    base_font.arial_set(10.0);
    base_brush.kind = BRUSH_SOLID;
    base_brush.colour = 0x000000;
}

void Rendition::reset()
{
    // Only the list, scroll, content_bottom, dc and the index are reset. The base font, pen, brush
    // and colours stay as the owner set them.
    clear();
    scroll = Point(0, 0);
    content_bottom = 0;
    dc = nullptr;
    // Without this, a list refilled to the same count would be painted with the old rectangles'
    // index, since paint compares counts only.
    index_reset();
}

Artifact* Rendition::add(int32_t kind)
{
    Artifact* a = add_new();
    // A null from add_new is handed on, which is why the adders built on this one test the pointer
    // before filling in fields.
    if (a)
        a->kind = kind;
    return a;
}

Artifact* Rendition::add_rect(int32_t kind, const Rect& r)
{
    Artifact* a = add(kind);
    if (a) {
        a->rect = r;
        // Only ever raised here: a rectangle changed after it was added does not alter it, and one
        // ending above 0 leaves it at 0.
        content_bottom = std::max(content_bottom, r.bottom);
    }
    return a;
}

Artifact* Rendition::font_set(const FontDescriptor& f)
{
    // The stored size is compared as well, because font_get answers a clamped one. A NaN size
    // never equals itself, so such a font is added each time.
    if (const Artifact* last = last_font(); last && last->font_get() == f && last->size == f.size)
        return nullptr;
    Artifact* a = add(ARTIFACT_FONT);
    if (a)
        a->font_put(f);
    return a;
}

Artifact* Rendition::background_colour_add(COLORREF colour)
{
    Artifact* a = add(ARTIFACT_BACKGROUND_COLOUR);
    if (a)
        a->value = static_cast<int32_t>(colour);
    return a;
}

Artifact* Rendition::text_colour_add(COLORREF colour)
{
    Artifact* a = add(ARTIFACT_TEXT_COLOUR);
    if (a)
        a->value = static_cast<int32_t>(colour);
    return a;
}

Artifact* Rendition::pen_add(int32_t style, COLORREF colour, int32_t width)
{
    Artifact* a = add(ARTIFACT_PEN);
    if (a) {
        a->pen_style = style;
        // A colour above 0xFFFFFF survives the signed field: 0xFFFFFFFF is stored as -1, and
        // state_take casts it back to 0xFFFFFFFF, which pen_make answers with the null pen.
        a->value = static_cast<int32_t>(colour);
        a->pen_width = width;
    }
    return a;
}

Artifact* Rendition::brush_add(int32_t kind, COLORREF colour)
{
    Artifact* a = add(ARTIFACT_BRUSH);
    if (a) {
        a->brush_kind = kind;
        a->brush_colour = static_cast<int32_t>(colour);
    }
    return a;
}

Artifact* Rendition::brush_pattern_add(const String& packed_dib)
{
    // The DIB is not checked here; brush_make does that when a paint first needs the brush.
    Artifact* a = brush_add(static_cast<int32_t>(BRUSH_PATTERN), 0);
    if (a)
        a->pattern.assign(packed_dib);
    return a;
}

// Marks are neither state nor drawable, so painting, hit testing and text extraction pass over
// them.
Artifact* Rendition::mark_add(bool on) { return add(on ? ARTIFACT_MARK_ON : ARTIFACT_MARK_OFF); }

Artifact* Rendition::line_break_add() { return add(ARTIFACT_LINE_BREAK); }

Artifact* Rendition::tab_add() { return add(ARTIFACT_TAB); }

Artifact* Rendition::text_add(const Rect& r, const char* text, int32_t n, const int32_t* advance_list,
                              uint32_t text_flags)
{
    if (!text)
        return nullptr;
    // This value asks for the length up to the terminating zero; with any other n the text needs
    // no terminator.
    if (n == 0x7fffffff)
        n = static_cast<int32_t>(std::strlen(text));
    // Tested before add_rect, so that an empty text neither leaves a record nor raises
    // content_bottom.
    if (n < 1)
        return nullptr;
    Artifact* a = add_rect(ARTIFACT_TEXT, r);
    if (!a)
        return nullptr;
    a->text.set(text, n);
    // Must follow the setting of the text, whose length decides how many advances are read; a
    // non-null advance_list holds at least that many.
    advances_set(*a, advance_list);
    a->text_flags = text_flags;
    a->flags |= ARTIFACT_IS_TEXT;
    return a;
}

Artifact* Rendition::bitmap_add(const Rect& r, const String& packed_dib)
{
    Artifact* a = add_rect(ARTIFACT_BITMAP, r);
    if (a)
        a->pattern.assign(packed_dib);
    return a;
}

Artifact* Rendition::line_add(const Rect& r) { return add_rect(ARTIFACT_LINE, r); }

Artifact* Rendition::rect_outline_add(const Rect& r) { return add_rect(ARTIFACT_RECT_OUTLINE, r); }

Artifact* Rendition::rect_add(const Rect& r) { return add_rect(ARTIFACT_RECT, r); }

Artifact* Rendition::ellipse_outline_add(const Rect& r) { return add_rect(ARTIFACT_ELLIPSE_OUTLINE, r); }

Artifact* Rendition::circle_outline_add(Point centre, int32_t radius)
{
    // The bounding square of the circle: centre (50, 40) with radius 10 gives (40, 30, 60, 50).
    // The sums are made in int32_t, so the caller keeps them within its range.
    return ellipse_outline_add(Rect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius));
}

Artifact* Rendition::ellipse_add(const Rect& r) { return add_rect(ARTIFACT_ELLIPSE, r); }

Artifact* Rendition::circle_add(Point centre, int32_t radius)
{
    return ellipse_add(Rect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius));
}

Artifact* Rendition::colour_fill_add(const Rect& r, COLORREF colour)
{
    Artifact* a = add_rect(ARTIFACT_COLOUR_FILL, r);
    if (a)
        a->value = static_cast<int32_t>(colour);
    return a;
}

Artifact* Rendition::bullet_add(const Rect& r, COLORREF colour)
{
    Artifact* a = add_rect(ARTIFACT_BULLET, r);
    if (a)
        a->value = static_cast<int32_t>(colour);
    return a;
}

void Rendition::advances_set(Artifact& a, const int32_t* advance_list)
{
    const int32_t n = text_length(a);
    // A text without advances still draws with the font's own widths, but hit_test cannot tell its
    // characters apart and rect_text takes none of them.
    if (!advance_list || n < 1) {
        a.advances.clear();
        return;
    }
    a.advances.resize(n);
    for (int32_t i = 0; i < n; ++i)
        *a.advances.at(i) = advance_list[i];
}

int32_t Rendition::text_x(const Artifact& a, int32_t n)
{
    // Summed in 64 bits and clamped at the end, so large advances cannot overflow. With advances
    // 7, 5, 6, an n of 2 gives 12; an n past the list sums the whole list, and a negative one
    // gives 0.
    int64_t x = 0;
    for (int32_t i = 0; i < std::min(n, a.advances.count); ++i)
        x += *a.advances.at(i);
    return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

int32_t Rendition::artifact_right(int32_t i) const
{
    const Artifact* a = get(i);
    return a ? a->rect.right : 0x7fffffff;
}

Artifact* Rendition::last_font() const
{
    // Searched from the end, so the cost is the distance back to the latest font; a list without
    // one is walked whole.
    for (int32_t i = count - 1; i >= 0; --i)
        if (Artifact* a = get(i); a && a->kind == ARTIFACT_FONT)
            return a;
    return nullptr;
}

// --- Painting ---

namespace {

// Answers a pen to select. One that is created belongs to the holder, which must outlive its
// selection; the null pen is a stock object and is never put in the holder.
HPEN pen_make(Pen& holder, const PenDescription& d)
{
    if (d.colour > 0xFFFFFF || !pen_style_known(d.style)) {
        holder.destroy();
        return static_cast<HPEN>(pf_get_stock_object(PF_NULL_PEN));
    }
    // The width is held to 0 to 1000 so that a wild value from an artifact does not reach GDI.
    return holder.create_logpen(static_cast<uint32_t>(d.style), d.colour, std::clamp(d.width, 0, 1000));
}

// Works as pen_make does, with the holder owning what is created. It always falls back to the null
// brush, so a brush that cannot be made leaves shapes unfilled.
HBRUSH brush_make(Brush& holder, const BrushDescription& d)
{
    // A pattern whose packed DIB fails the check paints nothing.
    if (d.kind == BRUSH_PATTERN && !packed_dib_check(d.dib))
        return static_cast<HBRUSH>(pf_get_stock_object(PF_NULL_BRUSH));
    if (d.kind == BRUSH_HOLLOW || d.kind > BRUSH_HATCH_LAST) {
        holder.destroy();
        return static_cast<HBRUSH>(pf_get_stock_object(PF_NULL_BRUSH));
    }
    const HBRUSH made = holder.create_from(d);
    return made ? made : static_cast<HBRUSH>(pf_get_stock_object(PF_NULL_BRUSH));
}

} // namespace

// Compares the wanted values with those selected and changes only what this kind of artifact uses.
// Differences it does not need stay pending: three pen artifacts in a row before a line create one
// pen, the last. Kinds outside the two groups, such as bitmaps and colour fills, leave the context
// as it is.
void Rendition::state_apply(const Artifact& a)
{
    switch (a.kind) {
    case ARTIFACT_TEXT:
    case ARTIFACT_JUSTIFIED_TEXT:
        if (wanted_font != font || wanted_font.size != font.size) {
            dc->font_pop();
            font = wanted_font;
            // The font data is kept for draw_artifact, which measures justified text with it.
            font_data_ = dc->font_push(font, true);
        }
        if (wanted_text_colour != text_colour) {
            text_colour = wanted_text_colour;
            dc->text_color_set(text_colour);
        }
        if (wanted_background_colour != background_colour) {
            background_colour = wanted_background_colour;
            dc->background_set(background_colour);
        }
        break;
    case ARTIFACT_LINE:
    case ARTIFACT_RECT_OUTLINE:
    case ARTIFACT_ELLIPSE_OUTLINE:
    case ARTIFACT_BULLET:
    case ARTIFACT_RECT:
    case ARTIFACT_ELLIPSE:
        if (wanted_pen != pen) {
            // Popped before pen_make, which may destroy the pen held in pen_object: GDI does not
            // delete an object that is still selected. The brush below follows the same order.
            dc->pen_pop();
            pen = wanted_pen;
            dc->pen_push(pen_make(pen_object, pen));
        }
        // Outlines, lines and bullets do not bring the brush up to date; the next filled rectangle
        // or ellipse does.
        if ((a.kind == ARTIFACT_RECT || a.kind == ARTIFACT_ELLIPSE) && brush_description_differs(wanted_brush, brush)) {
            dc->brush_pop();
            brush.kind = wanted_brush.kind;
            brush.colour = wanted_brush.colour;
            brush.dib.assign(wanted_brush.dib);
            dc->brush_push(brush_make(brush_object, brush));
        }
        break;
    default:
        break;
    }
}

void Rendition::draw_artifact(Artifact& a, const Rect& r, const Rect& clip)
{
    switch (a.kind) {
    case ARTIFACT_JUSTIFIED_TEXT: {
        const int32_t n = text_length(a);
        // Set by the state_apply call just before; without font data the text can be neither
        // measured nor drawn.
        FontData* f = font_data_;
        if (n < 1 || !f)
            return;
        Vector<int> widths;
        // Rectangles include their right edge, hence the 1: left 10 and right 109 give 100 pixels
        // to fill.
        f->widths_list_justified(widths, r.right - r.left + 1, a.text.data, n);
        // The widths are stored in the artifact at each paint, so a later rect_text works with the
        // spacing last drawn. The fall through then draws with them.
        a.advances.resize(widths.count);
        for (int32_t i = 0; i < widths.count; ++i)
            *a.advances.at(i) = *widths.at(i);
        [[fallthrough]];
    }
    case ARTIFACT_TEXT: {
        const int32_t n = text_length(a);
        if (n < 1)
            return;
        // Advances that do not cover the text are not used: the font's own
        // widths space it instead.
        const int* advance_list = a.advances.count >= n ? a.advances.at(0) : nullptr;
        dc->text_draw_in_rect_a(r, a.text.data, a.text_flags, n, advance_list);
        return;
    }
    case ARTIFACT_BITMAP:
        // A damaged bitmap is checked whole and passed over.
        dc->packed_dib_draw(a.pattern.data, a.pattern.data ? size_t(a.pattern.length) : 0, r);
        return;
    case ARTIFACT_LINE:
        dc->line_draw(r);
        return;
    case ARTIFACT_RECT_OUTLINE:
        dc->rect_outline_hollow(r);
        return;
    case ARTIFACT_RECT:
        dc->rectangle_draw(r);
        return;
    case ARTIFACT_ELLIPSE_OUTLINE:
        dc->ellipse_outline(r);
        return;
    case ARTIFACT_ELLIPSE:
        dc->ellipse_draw(r);
        return;
    case ARTIFACT_COLOUR_FILL: {
        // Cut to the clip box first, so the fill covers only what can show: columns 0 to 500
        // against a clip of 100 to 300 fill 100 to 300.
        const Rect cut(std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
                       std::min(r.bottom, clip.bottom));
        dc->rect_fill(cut, static_cast<uint32_t>(a.value) & 0xFFFFFF);
        return;
    }
    case ARTIFACT_BULLET:
        dc->ellipse_fill(r, static_cast<uint32_t>(a.value) & 0xFFFFFF);
        return;
    default:
        return;
    }
}

// Changes the wanted values only, never the device context, so paint can replay many skipped
// records without creating a font, pen or brush.
bool Rendition::state_take(const Artifact& a)
{
    switch (a.kind) {
    case ARTIFACT_FONT: wanted_font = a.font_get(); return true;
    case ARTIFACT_BACKGROUND_COLOUR: wanted_background_colour = static_cast<COLORREF>(a.value); return true;
    case ARTIFACT_TEXT_COLOUR: wanted_text_colour = static_cast<COLORREF>(a.value); return true;
    case ARTIFACT_PEN:
        wanted_pen = PenDescription{a.pen_style, static_cast<uint32_t>(a.value), a.pen_width};
        return true;
    case ARTIFACT_BRUSH:
        wanted_brush.kind = static_cast<uint32_t>(a.brush_kind);
        wanted_brush.colour = static_cast<uint32_t>(a.brush_colour);
        wanted_brush.dib.assign(a.pattern);
        return true;
    default: return false;
    }
}

// Builds two non-decreasing arrays for paint's binary searches. For rows 0-20, 30-50, 10-30 and
// 60-80, the greatest bottoms so far are 20, 50, 50, 80 and the least tops from there on are 0,
// 10, 10, 60. A clip of rows 40 to 55 then gives first = 1 and end = 3; artifact 2 ends at 30 and
// is turned away by the paint loop itself.
void Rendition::index_build()
{
    const size_t n = size_t(std::max(0, count));
    index_bottom_.assign(n, INT32_MIN);
    index_top_.assign(n, INT32_MAX);
    // The extra entry is needed because paint's first may equal n: with 128 artifacts it may look
    // up entry 2.
    index_marks_.assign(n / 64 + 1, StateMarks());
    StateMarks marks;
    int32_t bottom = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        // Noted before artifact i is looked at, so entry 1 covers artifacts 0 to 63 and not 64.
        if (i % 64 == 0)
            index_marks_[i / 64] = marks;
        const Artifact& a = *at(int32_t(i));
        switch (a.kind) {
        case ARTIFACT_FONT: marks.font = int32_t(i); break;
        case ARTIFACT_BACKGROUND_COLOUR: marks.background = int32_t(i); break;
        case ARTIFACT_TEXT_COLOUR: marks.text = int32_t(i); break;
        case ARTIFACT_PEN: marks.pen = int32_t(i); break;
        case ARTIFACT_BRUSH: marks.brush = int32_t(i); break;
        default: break;
        }
        // The same tests as in the paint loop. An artifact with a wild rectangle must not widen
        // the range, as it is not drawn anyway.
        if (a.drawable() && sane(a.rect))
            bottom = std::max(bottom, a.rect.bottom);
        index_bottom_[i] = bottom;
    }
    int32_t top = INT32_MAX;
    // Runs backwards because each entry covers the artifacts from its own to the end; i-- > 0
    // stops the unsigned counter before it wraps.
    for (size_t i = n; i-- > 0;) {
        const Artifact& a = *at(int32_t(i));
        if (a.drawable() && sane(a.rect))
            top = std::min(top, a.rect.top);
        index_top_[i] = top;
    }
    indexed_count_ = count;
}

void Rendition::paint(DeviceContext* on)
{
    if (!on || !on->hdc_get() || count < 1)
        return;
    dc = on;
    on->stretch_quality_set(false);

    // Current and wanted values both start from the base and are selected at once. state_apply
    // trusts the current fields to match the context, so each pair must be set together with its
    // selection.
    text_colour = wanted_text_colour = base_text_colour;
    on->text_color_set(text_colour);
    background_colour = wanted_background_colour = base_background_colour;
    on->background_set(background_colour);
    pen = wanted_pen = base_pen;
    on->pen_push(pen_make(pen_object, pen));
    brush.kind = wanted_brush.kind = base_brush.kind;
    brush.colour = wanted_brush.colour = base_brush.colour;
    brush.dib.assign(base_brush.dib);
    wanted_brush.dib.assign(base_brush.dib);
    on->brush_push(brush_make(brush_object, brush));
    font = wanted_font = base_font;
    font_data_ = on->font_push(font, true);

    // The clip box, inclusive; unlimited when there is none.
    Rect clip(INT32_MIN, INT32_MIN, 0x7fffffff, 0x7fffffff);
    // GDI's clip box leaves out its right and bottom edges while the rectangles here include
    // theirs: a box 600 rows high from 0 becomes rows 0 to 599.
    if (Rect box; on->clip_box_get(box))
        clip = Rect(box.left, box.top, box.right - 1, box.bottom - 1);

    // Only the artifacts that can reach the clip box's rows, the state
    // artifacts before the first of them taken first.
    int32_t first = 0, end = count;
    // With a scroll outside the limit nothing drawable is painted, since taking it off a rectangle
    // could overflow; the index is not consulted either.
    const bool scroll_sane =
        std::abs(int64_t{scroll.x}) <= k_coordinate_max && std::abs(int64_t{scroll.y}) <= k_coordinate_max;
    if (scroll_sane && clip.top != INT32_MIN) {
        if (indexed_count_ != count)
            index_build();
        // The clip rows moved into document pixels: rows 0 to 599 with a scroll of 2000 become
        // 2000 to 2599. The sum is made in 64 bits because the clip can reach the int32_t limits.
        const int64_t top = int64_t{clip.top} + scroll.y, bottom = int64_t{clip.bottom} + scroll.y;
        // The first artifact at which the greatest bottom so far reaches the top row; those before
        // it all end above the clip.
        first = int32_t(std::lower_bound(index_bottom_.begin(), index_bottom_.end(), top,
                                         [](int32_t b, int64_t t) { return int64_t{b} < t; }) -
                        index_bottom_.begin());
        // The first artifact from which the least top onwards lies below the last row; nothing
        // from there on can show.
        end = int32_t(std::upper_bound(index_top_.begin(), index_top_.end(), bottom,
                                       [](int64_t b, int32_t t) { return b < int64_t{t}; }) -
                      index_top_.begin());
        // Restores the state that the skipped records would have set. For first = 200, mark is 3:
        // the last records of each kind before 192 are taken, then 192 to 199 are replayed, at
        // most 63 of them. The marks must go first so that the later records override them.
        const int32_t mark = first / 64;
        if (mark < int32_t(index_marks_.size())) {
            const StateMarks& m = index_marks_[size_t(mark)];
            for (int32_t k : {m.font, m.background, m.text, m.pen, m.brush})
                if (k >= 0)
                    (void)state_take(*at(k));
        }
        for (int32_t i = mark * 64; i < first; ++i)
            (void)state_take(*at(i));
    }

    for (int32_t i = first; i < end; ++i) {
        Artifact& a = *at(i);
        if (state_take(a))
            continue;
        if (!a.drawable() || !sane(a.rect) || !scroll_sane)
            continue;
        const Rect r(a.rect.left - scroll.x, a.rect.top - scroll.y, a.rect.right - scroll.x,
                     a.rect.bottom - scroll.y);
        // Still needed after the index, which only bounds the range: a short artifact listed among
        // tall ones may lie outside the rows.
        if (r.bottom < clip.top || r.top > clip.bottom)
            continue;
        if (whole_only && (r.top < clip.top || r.bottom > clip.bottom))
            continue;
        // Must come before drawing, which relies on the selected state and, for justified text, on
        // font_data_.
        state_apply(a);
        draw_artifact(a, r, clip);
    }

    on->font_pop();
    font_data_ = nullptr;
    on->brush_pop();
    on->pen_pop();
    // Destroyed only after the pops above, when neither is selected any longer.
    pen_object.destroy();
    brush_object.destroy();
}

// --- Hit testing ---

bool Rendition::hit_test(RenditionPosition* out, int32_t mode, bool text_only, int32_t x, int32_t y)
{
    int32_t hit = -1, nearest = -1;
    int64_t best = INT64_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const Artifact& a = *at(i);
        if (!a.drawable() || (text_only && !a.is_text()))
            continue;
        const Rect& r = a.rect;
        // The first artifact in list order that holds the point wins, even where a later one
        // overlaps it.
        if (r.contains(Point(x, y))) {
            hit = i;
            break;
        }
        const bool outside_rows = y < r.top || y > r.bottom;
        if (mode == HIT_FORWARD) {
            // A pixel between rows weighs 256 times a pixel along a row. From a point on a row, an
            // artifact 30 pixels to the right scores 30 and one starting a row of pixels below
            // scores 256, so the same row wins. A negative distance means it lies the other way.
            const int64_t d = outside_rows ? (int64_t{r.top} - y) * 256 : int64_t{r.left} - x;
            if (d >= 0 && d < best) {
                best = d;
                nearest = i;
            }
        } else if (mode == HIT_BACKWARD) {
            const int64_t d = outside_rows ? (int64_t{y} - r.bottom) * 256 : int64_t{x} - r.right;
            // Here a tie goes to the later artifact, while forward keeps the earlier. On a row
            // above, all with the same bottom tie, so the one listed last is taken.
            if (d >= 0 && d <= best) {
                best = d;
                nearest = i;
            }
        }
    }
    const int32_t index = hit >= 0 ? hit : nearest;
    if (index < 0)
        return false;
    if (!out)
        return true;
    Artifact& a = *at(index);
    *out = RenditionPosition{index, &a, 0, 0};
    const int32_t n = std::min(a.advances.count, text_length(a));
    if (hit >= 0) {
        // Only plain text is resolved to a character; other kinds, justified text included, answer
        // character 0.
        if (a.kind != ARTIFACT_TEXT)
            return true;
        int64_t left = a.rect.left;
        for (int32_t c = 0; c < n; ++c) {
            const int32_t w = *a.advances.at(c);
            // With left 100, advances 8, 6, 7 and x = 110, the second character spans 108 to 114
            // and is hit. Forward answers the place before it, character 1 at 8 pixels; backward
            // the place after it, character 2 at 14.
            if (left + w > x) {
                out->character = mode == HIT_BACKWARD ? c + 1 : c;
                out->x = static_cast<int32_t>(left - a.rect.left + (mode == HIT_BACKWARD ? w : 0));
                return true;
            }
            left += w;
        }
        // Beyond every character: the artifact's end.
        out->character = n;
        out->x = static_cast<int32_t>(left - a.rect.left);
        return true;
    }
    // A near miss backward answers the end of the artifact found; forward keeps character 0, its
    // start.
    if (mode == HIT_BACKWARD) {
        out->character = a.advances.count;
        out->x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.rect.right} - a.rect.left + 1, 0, INT32_MAX));
    }
    return true;
}

bool Rendition::positions_order(RenditionPosition& a, RenditionPosition& b)
{
    if (!a.artifact || !b.artifact)
        return false;
    bool swap;
    if (a.artifact != b.artifact) {
        const Rect& ra = a.artifact->rect;
        const Rect& rb = b.artifact->rect;
        // Order on the page decides, top first and then left, not the order in the list. Equal
        // places are swapped too, which changes nothing in their order.
        swap = rb.top < ra.top || (rb.top == ra.top && rb.left <= ra.left);
    } else {
        swap = b.character <= a.character;
    }
    if (swap)
        std::swap(a, b);
    return true;
}

// --- Text extraction ---

bool Rendition::range_text(RenditionPosition a, RenditionPosition b, String& out)
{
    out.clear();
    // The positions are trusted by index, never by a pointer that may have
    // outlived its list.
    a.artifact = get(a.index);
    b.artifact = get(b.index);
    if (!positions_order(a, b))
        return false;
    const Rect ra = a.artifact->rect;
    const Rect rb = b.artifact->rect;
    const int32_t top = ra.top;
    const int32_t bottom = rb.bottom;
    // Tells whether the last text or bullet judged lay out of the range. Line breaks and tabs are
    // judged by it rather than by a place of their own, so those before the first text taken are
    // dropped.
    bool outside = true;
    for (int32_t i = 0; i < count; ++i) {
        const Artifact& x = *at(i);
        if (x.kind == ARTIFACT_LINE_BREAK) {
            if (!outside)
                text_append(out, "\r\n", 2);
            continue;
        }
        if (x.kind == ARTIFACT_TAB) {
            if (!outside)
                text_append(out, "\t", 1);
            continue;
        }
        if (!x.is_text() && x.kind != ARTIFACT_BULLET)
            continue;
        if (x.rect.bottom < top)
            continue;
        if (x.rect.top > bottom) {
            outside = true;
            continue;
        }
        // On the first row but wholly left of the starting artifact: passed over without touching
        // outside.
        if (x.rect.top < ra.bottom && x.rect.right <= ra.left)
            continue;
        // On or below the last row and starting at or past the right edge of the end artifact.
        if (x.rect.top >= rb.top && x.rect.left >= rb.right) {
            outside = true;
            continue;
        }
        outside = false;
        if (x.kind == ARTIFACT_BULLET) {
            text_append(out, "\xB7 ", 2);
            continue;
        }
        const int32_t len = text_length(x);
        // Only the two end artifacts are cut. When both are the same one, characters 2 and 5 give
        // the three characters 2, 3 and 4. Clamping holds a stale position to the text's present
        // length.
        const int32_t from = i == a.index ? std::clamp(a.character, 0, len) : 0;
        const int32_t to = i == b.index ? std::clamp(b.character, 0, len) : len;
        if (to > from)
            text_append(out, x.text.data + from, to - from);
    }
    // Trims the end and leaves at most one line break there. Tabs go only until a break is met
    // from the end: a text ending in tab, break, break, tab loses the last tab and both breaks,
    // keeps the first tab and gets one break back.
    bool had_break = false;
    while (out.length > 0) {
        const char c = out.data[out.length - 1];
        if (c == '\t' && !had_break) {
            out.set_length(out.length - 1);
        } else if (c == '\r' || c == '\n') {
            had_break = true;
            out.set_length(out.length - 1);
        } else {
            break;
        }
    }
    if (had_break)
        text_append(out, "\r\n", 2);
    return true;
}

bool Rendition::lines_text(int32_t y1, int32_t y2, String& out)
{
    out.clear();
    if (y1 > y2)
        std::swap(y1, y2);
    bool taken = false;
    int32_t previous_top = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Artifact& a = *at(i);
        if (!a.is_text() || a.rect.bottom < y1 || a.rect.top > y2 || text_length(a) < 1)
            continue;
        // Rows are told apart by their tops alone, so runs with different tops get a break between
        // them even where they overlap.
        if (taken && a.rect.top != previous_top && out.length > 0)
            text_append(out, "\r\n", 2);
        text_append(out, a.text.data, text_length(a));
        previous_top = a.rect.top;
        taken = true;
    }
    return true;
}

bool Rendition::rect_text(Rect r, String& out)
{
    out.clear();
    // Puts the corners in order, so a rectangle dragged in any direction works.
    r = Rect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
             std::max(r.top, r.bottom));
    bool pending_dot = false;
    bool have_row = false;
    int32_t previous_top = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Artifact& a = *at(i);
        if (!a.rect.intersects(r))
            continue;
        if (a.kind == ARTIFACT_BULLET) {
            // Held back until some text is taken, so a bullet with no selected text after it adds
            // nothing.
            pending_dot = true;
            continue;
        }
        if (!a.is_text())
            continue;
        const int32_t n = std::min(a.advances.count, text_length(a));
        int32_t first = -1, last = -1;
        int64_t left = a.rect.left;
        for (int32_t c = 0; c < n; ++c) {
            const int64_t right = left + *a.advances.at(c);
            // A character is taken when its span meets the rectangle. From left 100 with four
            // advances of 10, a rectangle from 115 to 125 gives first = 1, whose right is 120, and
            // last = 2, whose left is 120.
            if (first < 0 && right >= r.left)
                first = c;
            if (left < r.right)
                last = c;
            left = right;
        }
        if (first < 0 || last < first)
            continue;
        if (out.length > 0 && have_row && a.rect.top != previous_top) {
            // Breaks follow the distance between row tops, measured in heights of the new row. The
            // 2 percent lets a step just short of a whole row count: 59 pixels become 60, which at
            // height 20 makes three breaks. The height is at least 10, so the division never meets
            // zero, and a step upwards still gives one break.
            const int64_t gap = static_cast<int64_t>((int64_t{a.rect.top} - previous_top) * 1.02);
            const int64_t height = std::max<int64_t>(10, int64_t{a.rect.bottom} - a.rect.top + 1);
            const int64_t breaks = std::clamp<int64_t>(gap / height, 1, k_row_breaks_max);
            for (int64_t k = 0; k < breaks; ++k)
                text_append(out, "\r\n", 2);
        }
        if (pending_dot) {
            text_append(out, "\xB7 ", 2);
            pending_dot = false;
        }
        text_append(out, a.text.data + first, last - first + 1);
        // Noted only for text that was taken, so the gap is measured from the last row in the
        // output.
        previous_top = a.rect.top;
        have_row = true;
    }
    return true;
}

String Rendition::clipboard_text_clean(const String& text)
{
    String out;
    int32_t begin = 0, end = std::max(text.length, 0);
    const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    const auto mapped = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // In Windows-1252 these are the en dash and the soft hyphen, and 0xA0 below is the
        // no-break space.
        if (u == 0x96 || u == 0xAD)
            return '-';
        if (u == 0xA0)
            return ' ';
        return c;
    };
    // The ends are tested after mapping, so 0xA0 is trimmed like a plain blank. The bytes 0xA0, a,
    // 0x96, b, blank come out as "a-b", and a text of blanks alone comes out empty.
    while (begin < end && blank(mapped(text.data[begin])))
        ++begin;
    while (end > begin && blank(mapped(text.data[end - 1])))
        --end;
    if (end > begin) {
        out.set(text.data + begin, end - begin);
        for (int32_t i = 0; i < out.length; ++i)
            out.data[i] = mapped(out.data[i]);
    }
    return out;
}

bool Rendition::clipboard_text_put(const String& text) { return clipboard_set_text(clipboard_text_clean(text)); }

} // namespace kx
