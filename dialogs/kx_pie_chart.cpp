// OwnerDrawnControl: fractions, the legend layout with its shrinking font,
// the slice regions cut from the inscribed circle, painting with the
// two gradients and the frame, the hover pop-out and rendering into a DIB.

#include "dialogs/kx_pie_chart.h"

#include "core/containers/kx_vector.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "platform/gdi/pf_gdi.h"
#include "system/time/kx_ticks.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kx {

namespace {

constexpr double PIE_PI = 3.14159265358979323846;

const uint8_t PIE_PALETTE[20][3] = {
    {10, 120, 240}, {178, 34, 34},  {0, 128, 0},    {210, 210, 0},   {0, 224, 224},
    {255, 165, 0},  {160, 32, 240}, {192, 96, 0},   {0, 255, 192},   {0, 128, 128},
    {255, 0, 110},  {176, 224, 230}, {255, 0, 255}, {75, 0, 130},    {0, 160, 160},
    {0, 224, 0},    {199, 163, 108}, {64, 224, 208}, {218, 165, 32}, {238, 128, 238},
};

double pie_sin(double degrees) { return std::sin(degrees * PIE_PI / 180.0); }
double pie_cos(double degrees) { return std::cos(degrees * PIE_PI / 180.0); }

// A number with ',' between each group of three digits of its integer part.
std::u16string pie_number_text(double v, int decimals)
{
    // The commas go in from right to left, so an insertion does not shift the places still to
    // come: 1234567.5 becomes 1234,567.5 and then 1,234,567.5. start skips a minus sign, which
    // keeps -123 from turning into -,123.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 20), v);
    std::string s = buf;
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t end = s.find('.');
    if (end == std::string::npos)
        end = s.size();
    for (size_t i = end; i > start + 3; i -= 3)
        s.insert(i - 3, 1, ',');
    return std::u16string(s.begin(), s.end());
}

// The search goes on behind the inserted text, so a replacement that contains the token is not
// expanded again. what must not be empty: an empty string is found at every position and the loop
// would not end.
void pie_replace_all(std::u16string& s, const std::u16string& what, const std::u16string& with)
{
    size_t at = 0;
    while ((at = s.find(what, at)) != std::u16string::npos) {
        s.replace(at, what.size(), with);
        at += with.size();
    }
}

// The lines of a legend (CR LF, LF or CR break them).
std::vector<std::u16string> pie_lines(const String& text)
{
    // Starting with one empty line means that even an empty text yields a line. A break at the
    // very end adds an empty last line.
    std::vector<std::u16string> out(1);
    const char16_t* p = text.data ? text.data_w() : nullptr;
    const int n = text.length / 2;
    for (int i = 0; i < n; ++i) {
        if (p[i] == u'\r' || p[i] == u'\n') {
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            out.emplace_back();
        } else {
            out.back().push_back(p[i]);
        }
    }
    return out;
}

// Sine drives x and cosine is subtracted from y because 0 degrees points up and screen y grows
// downwards: 90 degrees with radius 100 gives (cx + 100, cy).
Point pie_point(int cx, int cy, double degrees, int radius)
{
    return Point(cx + int(std::lround(pie_sin(degrees) * radius)), cy - int(std::lround(pie_cos(degrees) * radius)));
}

} // namespace

// From the 21st slice on, and for n below 1, the same fixed colour is returned.
Color pie_slice_color(int n)
{
    if (n >= 1 && n <= 20)
        return Color(PIE_PALETTE[n - 1][0], PIE_PALETTE[n - 1][1], PIE_PALETTE[n - 1][2]);
    return Color(107, 142, 35);
}

double pie_logistic(double t)
{
    const double e = std::exp(12.0 * t - 6.0);
    return e / (e + 1.0);
}

OwnerDrawnControl::OwnerDrawnControl()
{
    type = CONTROL_TYPE_PIE_CHART;
    flags_set(0x40 | CONTROL_UNFOCUSABLE);
    legend_font = font_get();
    pop_distance = lines_to_pixels(0.55);
    // Every system this runs on draws the moving dots.
    marching_outline = true;
}

OwnerDrawnControl::~OwnerDrawnControl() = default;

// Without a positive line height from the control, the font is measured instead, with 1 pixel as
// the least. The result is cut to whole pixels: 0.55 lines of 18 pixels give 9.
int OwnerDrawnControl::lines_to_pixels(double lines) const
{
    int h = line_height_get();
    if (h <= 0)
        h = std::max(1, measure_dc_get(window_nearest()).font_height(font_get()));
    return int(lines * h);
}

PieSlice* OwnerDrawnControl::slice_add(const char16_t* text, double value)
{
    auto slice = std::make_unique<PieSlice>();
    if (text) {
        int n = 0;
        while (text[n])
            ++n;
        slice->label.set_w(text, n);
    }
    slice->value = value;
    // The colour is taken before the slice is appended, so size() + 1 is its 1-based place.
    slice->color = pie_slice_color(int(slices.size()) + 1);
    slices.push_back(std::move(slice));
    // The slice lives in its own allocation, so the returned pointer stays valid when the vector
    // grows; the vector remains the owner.
    return slices.back().get();
}

void OwnerDrawnControl::update()
{
    if (!is_visible())
        return;
    layout();
    invalidate();
}

int OwnerDrawnControl::min_height_get(int) { return lines_to_pixels(min_height_lines); }

void OwnerDrawnControl::layout()
{
    Control::layout();
    layout_on(measure_dc_get(window_nearest()), inner_rect());
}

// Computes what draw() and the mouse handling read later: fractions, legend texts and font, rows
// and slice regions. The device context and area are parameters so that render() can lay out for a
// bitmap with the same code. An inverted area leaves the previous layout standing.
void OwnerDrawnControl::layout_on(DeviceContext& dc, Rect area)
{
    if (area.left > area.right || area.top > area.bottom)
        return;
    double total = 0.0;
    for (auto& s : slices)
        total += s->value;
    // Values 30 and 10 give 0.75 and 0.25. When the total is not above 0 the slices share the pie
    // equally, four zeros getting 0.25 each; with no slices the loop does not run, so nothing is
    // divided by zero.
    for (auto& s : slices)
        s->fraction = total > 0.0 ? s->value / total : 1.0 / double(slices.size());

    // 1. The legend texts.
    for (auto& s : slices) {
        // The leading blank separates the first line from the colour box, since draw() starts the
        // text right at the box's edge.
        std::u16string text = u" ";
        if (s->label.data)
            text.append(s->label.data_w(), size_t(s->label.length / 2));
        pie_replace_all(text, u"%v%", pie_number_text(s->value, decimals));
        // Percentages are rounded one by one, so they need not add up to 100: three equal slices
        // show 33 each.
        pie_replace_all(text, u"%p%", pie_number_text(s->fraction * 100.0, 0));
        s->legend.set_w(text.data(), int(text.size()));
    }

    // 2. The legend font, shrunk in 5 % steps until the legend takes at
    // most half the width.
    legend_font = font_get();
    const int line = std::max(1, dc.font_height(font_get()));
    const int gap = int(0.8 * line);
    const int half_width = (area.right - area.left + 1) / 2;
    int legend_width = 0;
    legend_shrinks = 0;
    for (int round = 0; round < 50; ++round) {
        // The font is pushed anew in each round because the widths must be measured at the current
        // size. The font height becomes swatch, which serves as the side of the colour box and
        // also as the height of one legend line.
        FontData* pushed = dc.font_push(legend_font, true);
        swatch = std::max(1, dc.font_height(legend_font));
        int widest = 0;
        for (auto& s : slices)
            for (const std::u16string& l : pie_lines(s->legend))
                widest = std::max(widest, dc.text_width_w(l.data(), int(l.size())));
        if (pushed)
            dc.font_pop();
        legend_width = widest + swatch + gap;
        // Shrinking ends when the legend fits or the font is down to half its normal size. A
        // legend still too wide then is held to half the width by the limit in step 3.
        if (legend_width <= half_width || !(legend_font.size > font_get().size / 2.0))
            break;
        legend_font.size *= 0.95;
        ++legend_shrinks;
    }

    // 3. The pie box at most as wide as it is high, the legend beside it.
    legend_width = std::min(legend_width, half_width);
    // For an area from 0,0 to 399,199 and a legend of 100, excess is 399 - 199 - 100 = 100 and the
    // pie area ends at 199. The spare width goes to the legend area, where step 5 centres the
    // rows.
    const int excess = (area.right - area.left) - (area.bottom - area.top) - legend_width;
    pie_area = area;
    pie_area.right = area.right - legend_width - std::max(0, excess);
    legend_area = area;
    legend_area.left = pie_area.right;

    // 4. The square the pie is drawn in.
    pie_rect = pie_area;
    pie_rect.left += margins.left_px(&dc);
    pie_rect.top += margins.top_px(&dc);
    pie_rect.right -= margins.right_px(&dc);
    pie_rect.bottom -= margins.bottom_px(&dc);
    // Leaves room on every side for a slice that slides out. pie_area_with_pop() adds the same
    // distance back when it works out what to repaint.
    pie_rect.deflate(pop_distance);
    {
        const int w = pie_rect.right - pie_rect.left, h = pie_rect.bottom - pie_rect.top;
        // The longer side is cut down evenly at both ends: 300 by 200 moves left by 50 and keeps a
        // width of 200.
        if (w > h) {
            pie_rect.left += (w - h) / 2;
            pie_rect.right = pie_rect.left + h;
        } else if (h > w) {
            pie_rect.top += (h - w) / 2;
            pie_rect.bottom = pie_rect.top + w;
        }
    }
    const int r = (pie_rect.right - pie_rect.left) / 2;
    const int cx = (pie_rect.left + pie_rect.right) / 2, cy = (pie_rect.top + pie_rect.bottom) / 2;

    // 5. The legend rows, centred in the legend area.
    const int spacing = lines_to_pixels(row_spacing);
    int line_sum = 0;
    for (auto& s : slices) {
        s->lines = std::max(1, int(pie_lines(s->legend).size()));
        line_sum += s->lines;
    }
    int x = legend_area.left + gap / 2, y = legend_area.top;
    const int count = int(slices.size());
    // The height left over once the rows and the gaps between them are counted. Half of it goes
    // above the first row; if the rows do not fit, they start at the top and run past the bottom.
    const int free_y = legend_area.bottom - (count - 1) * spacing - swatch * line_sum - legend_area.top + 1;
    if (free_y > 1)
        y += free_y / 2;
    const int free_x = legend_area.right - legend_width - legend_area.left + 1;
    if (free_x > 1)
        x += free_x / 2;
    for (auto& s : slices) {
        // Rectangles here include their last pixel, hence the - 1, and the + 1 when stepping to
        // the next row. mouse_move() uses this same rectangle for its hit test.
        s->row = Rect(x, y, legend_area.right, y + s->lines * swatch - 1);
        y = s->row.bottom + 1 + spacing;
    }

    // 6. The slice shapes: the inscribed circle less a polygon covering the
    // rest of it.
    const int reach = 2 * r;
    double start = 0.0;
    for (auto& s : slices) {
        // A slice without a share keeps its legend row but gets no new shape, and draw() passes
        // over it by the same test.
        if (!(s->fraction > 0.0))
            continue;
        s->start_angle = start;
        s->end_angle = start + s->fraction * 360.0;
        s->region.ellipse_create(pie_rect);
        if (s->fraction < 1.0) {
            // m points away from the middle of the slice, into the part to be cut off. A slice
            // from 0 to 90 degrees has m = 225, and the polygon runs from the centre through 0,
            // 315, 225, 135 and 90 degrees. Above half the pie the rest spans less than 180
            // degrees, so the single corner at m is enough.
            const double m = (s->start_angle + s->end_angle) / 2.0 + 180.0;
            Vector<Point> poly;
            poly.add(Point(cx, cy));
            poly.add(pie_point(cx, cy, s->start_angle, reach));
            if (s->fraction > 0.5) {
                poly.add(pie_point(cx, cy, m, reach));
            } else {
                poly.add(pie_point(cx, cy, m + 90.0, reach));
                poly.add(pie_point(cx, cy, m, reach));
                poly.add(pie_point(cx, cy, m - 90.0, reach));
            }
            poly.add(pie_point(cx, cy, s->end_angle, reach));
            if (HRGN cut = Region::make_polygon(poly)) {
                s->region.subtract(cut);
                // subtract() has already used the polygon, and the handle is this function's to
                // delete.
                pf_delete_object(cut);
            }
        }
        start = s->end_angle;
    }
}

// The hot slice moves outwards with the time since hot_start, a collapsing one runs the same curve
// backwards. The call also changes state: it clears collapsing when the way back is over, and
// draw() relies on that to end the animation.
Point OwnerDrawnControl::slice_offset(int i)
{
    PieSlice& s = *slices[size_t(i)];
    double t = 0.0;
    const uint32_t now = tick_count();
    if (i == hot) {
        t = std::min(1.0, double(ticks_since(hot_start)) / pop_duration);
    } else if (s.collapsing) {
        t = 1.0 - double(ticks_since(s.collapse_start)) / pop_duration;
        if (t <= 0.0) {
            s.collapsing = false;
            t = 0.0;
        }
    }
    (void)now;
    if (!(t > 0.0))
        return Point(0, 0);
    // At 250 of 500 ms the slice is half way out. The cut to whole pixels and the curve's end just
    // below 1 make a distance of 11 stop at 10.
    const int d = int(pie_logistic(t) * pop_distance);
    const double mid = (s.start_angle + s.end_angle) / 2.0;
    return Point(int(std::lround(pie_sin(mid) * d)), int(std::lround(-pie_cos(mid) * d)));
}

// Draws from the results of the last layout_on(), which must have run for the same surface.
// Besides painting it drives the end of the animation, because the slice offsets are worked out
// here.
void OwnerDrawnControl::draw(DeviceContext& dc)
{
    FontData* pushed = dc.font_push(legend_font, true);
    dc.text_color_set(0);
    const bool was_transparent = dc.background_mode_set(true);
    const int border = int(swatch * 0.1);
    const int inner_radius = int(((pie_rect.right - pie_rect.left + 1) / 2.0) * 0.92);
    const int cx = (pie_rect.left + pie_rect.right) / 2, cy = (pie_rect.top + pie_rect.bottom) / 2;
    bool moving = false;

    for (int i = 0; i < int(slices.size()); ++i) {
        PieSlice& s = *slices[size_t(i)];
        const Rect box(s.row.left, s.row.top, s.row.left + swatch - 1, s.row.top + swatch - 1);
        dc.rect_fill_framed(box, s.color.value, 0, border);
        Rect text = s.row;
        text.left += swatch;
        const std::vector<std::u16string> lines = pie_lines(s.legend);
        for (size_t l = 0; l < lines.size(); ++l) {
            Rect lr = text;
            lr.top = text.top + int(l) * swatch;
            lr.bottom = lr.top + swatch - 1;
            dc.text_draw_w(lr, lines[l].data(), TEXT_VCENTRE, int(lines[l].size()));
        }
        if (i == hot) {
            Pen pen;
            if (marching_outline)
                pen.create_marching(0, DeviceContext::hairline_width(&dc));
            else
                pen.create_dotted(0, &dc);
            dc.rect_outline(text, pen);
        }
        if (!(s.fraction > 0.0) || !s.region.handle)
            continue;
        const Point off = slice_offset(i);
        if (i == hot ? ticks_since(hot_start) < uint32_t(pop_duration) : s.collapsing)
            moving = true;
        // The shift is applied to a copy. Moving the slice's own region would add one offset to
        // the next with each paint.
        Region moved;
        moved.assign(s.region.handle);
        moved.offset(off);
        const Color c = s.color;
        if (!dc.gradient_fill_corners_region(moved, c.lightened(0.22), c, c, c.lightened(-0.22)))
            dc.region_fill(moved, c.value);
        // The slice is painted a second time, slightly darker and clipped to a circle of 92 % of
        // the radius, which leaves the first fill visible as a rim. The circle takes the same
        // offset so that the rim travels with the slice.
        const Color d = c.lightened(-0.1);
        if (HRGN circle = Region::make_ellipse(Rect(cx + off.x - inner_radius, cy + off.y - inner_radius,
                                                    cx + off.x + inner_radius, cy + off.y + inner_radius))) {
            dc.clip_push_region(circle);
            if (!dc.gradient_fill_corners_region(moved, d.lightened(0.22), d, d, d.lightened(-0.22)))
                dc.region_fill(moved, d.value);
            // The clip is removed before the frame is drawn, as the frame follows the whole slice
            // and not just the inner circle.
            dc.clip_pop();
            pf_delete_object(circle);
        }
        Brush frame;
        frame.create_solid(c.lightened(-0.5).value);
        dc.region_frame(moved, frame, Size(1, 1));
    }

    dc.background_mode_set(was_transparent);
    if (pushed)
        dc.font_pop();
    // Checked after the slices are painted, since slice_offset() may just have cleared the last
    // collapsing flag. The request therefore ends with the slice already drawn at rest, and it
    // stays on while a row is hot.
    bool collapsing = false;
    for (auto& s : slices)
        collapsing = collapsing || s->collapsing;
    if (hot < 0 && !collapsing)
        window_requests_remove(PIE_REQUEST_ANIMATION);
    (void)moving;
}

void OwnerDrawnControl::paint(DeviceContext& dc)
{
    // The full white fill wipes out the slice's previous position before it is drawn at the new
    // one.
    dc.rect_fill(inner_rect(), Color(255, 255, 255).value);
    draw(dc);
}

Rect OwnerDrawnControl::pie_area_with_pop() const
{
    Rect r = pie_rect;
    // Deflating by a negative distance enlarges the rectangle.
    r.deflate(-pop_distance);
    return r;
}

void OwnerDrawnControl::rect_repaint(const Rect& r) { rect_invalidate(r.left, r.top, r.right, r.bottom); }

void OwnerDrawnControl::hot_clear()
{
    // The bounds are checked because slices is public and may have become shorter since hot was
    // set.
    if (hot >= 0 && hot < int(slices.size())) {
        PieSlice& old = *slices[size_t(hot)];
        rect_repaint(old.row);
        if (!old.collapsing && old.fraction > 0.0 && old.fraction < 1.0) {
            const uint32_t elapsed = std::min(ticks_since(hot_start), uint32_t(pop_duration));
            old.collapsing = true;
            // The start is dated back so that the slice returns from where it stands. After 100 of
            // 500 ms the start is set 400 ms into the past, and slice_offset() gets 1 - 400 / 500
            // = 0.2, the same t as on the way out.
            old.collapse_start = tick_count() - (uint32_t(pop_duration) - elapsed);
            window_requests_add(PIE_REQUEST_ANIMATION);
        }
    }
    hot = -1;
}

bool OwnerDrawnControl::mouse_move(int x, int y, uint32_t)
{
    if (flag_test(CONTROL_DISABLED))
        return true;
    int candidate = -1;
    for (int i = 0; i < int(slices.size()); ++i)
        if (slices[size_t(i)]->row.contains(Point(x, y))) {
            candidate = i;
            break;
        }
    // Moving within the same row ends here, otherwise every mouse move would restart the slide.
    if (candidate == hot || !window_nearest())
        return true;
    // This must come before hot and hot_start are changed, as it needs the old values to find how
    // far the previous slice had come out.
    hot_clear();
    if (candidate < 0) {
        window_requests_remove(PIE_REQUEST_HOT);
        return true;
    }
    PieSlice& s = *slices[size_t(candidate)];
    s.collapsing = false;
    hot = candidate;
    // A slice with no share or with the whole pie asks just for the marching outline.
    if (s.fraction > 0.0 && s.fraction < 1.0) {
        hot_start = tick_count();
        window_requests_add(PIE_REQUEST_ANIMATION | PIE_REQUEST_HOT);
        rect_repaint(pie_area_with_pop());
    } else {
        window_requests_add(PIE_REQUEST_HOT);
    }
    rect_repaint(s.row);
    return true;
}

// Repaints no more than what changes: the pie with its pop-out room while the animation is
// requested, and the hot row for its outline.
void OwnerDrawnControl::timer_tick()
{
    if (window_requests_get() & PIE_REQUEST_ANIMATION)
        rect_repaint(pie_area_with_pop());
    if (hot >= 0 && hot < int(slices.size()))
        rect_repaint(slices[size_t(hot)]->row);
    // The pointer can leave the control without a further mouse_move() reaching it, so each tick
    // checks for that and lets the slice slide back.
    if (hot >= 0 && !is_under_mouse()) {
        hot_clear();
        window_requests_remove(PIE_REQUEST_HOT);
    }
}

bool OwnerDrawnControl::render(DIB& out, Size size)
{
    DeviceContext& reference = measure_dc_get(window_nearest());
    // The bitmap follows the screen's depth up to 24 bits, with 24 as the fallback when the
    // reported depth is below 1.
    const int depth = std::min(reference.bits_per_pixel(), 24);
    MemoryDC mem;
    const HBITMAP bitmap = mem.dib_create(size, depth < 1 ? 24 : depth);
    if (!bitmap)
        return false;
    const Rect area(0, 0, size.width - 1, size.height - 1);
    mem.rect_fill(area, Color(255, 255, 255).value);
    // Clearing hot keeps the row outline out of the picture.
    hot = -1;
    layout_on(mem, area);
    draw(mem);
    // The layout for the bitmap has overwritten the rows and regions that the window uses, so they
    // are computed again for the screen. This has to wait until draw() is done; without a window
    // the bitmap's layout stays in place.
    if (window_nearest())
        layout_on(measure_dc_get(window_nearest()), inner_rect());
    return out.from_hbitmap(bitmap, mem.hdc_get());
}

} // namespace kx
