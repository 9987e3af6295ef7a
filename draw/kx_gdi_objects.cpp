/*
 * Makes, copies and deletes GDI brushes, pens and regions through owning holders, times animated
 * icons, and implements the pen and brush stacks of DeviceContext. A create call empties its
 * holder before building the new object, so a failure leaves handle 0 rather than the old object.
 * Dotted and marching pens read their lengths from one shared scaled table, and marching pens also
 * step one shared phase by the tick count. Shapes are built as fresh regions that a holder either
 * takes over or combines into its own and deletes. A pen or brush pushed onto a DeviceContext has
 * to be popped before its holder deletes it.
 */
#include "draw/kx_gdi_objects.h"

#include "core/numbers/kx_numeric.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_gdi.h"
#include "system/time/kx_ticks.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// The dash of the dotted and marching pens: four on, four off, shifted by
// one unit per phase.
constexpr uint32_t k_dash_phases[32] = {
    1, 4, 3, 0, //
    2, 4, 2, 0, //
    3, 4, 1, 0, //
    4, 4, 4, 4, //
    0, 1, 4, 3, //
    0, 2, 4, 2, //
    0, 3, 4, 1, //
    0, 4, 4, 0, //
};

// The scaled copy of k_dash_phases. dash_pattern_get hands out pointers into it, so a later call
// that yields another unit changes the lengths behind an earlier pointer.
uint32_t g_dashes[32];
int g_dash_unit = -1; // none scaled yet

// One phase for the whole process: marching pens made within the same step show the same dashes,
// whichever window asks.
int g_march_phase = 0;
uint32_t g_march_tick = 0;

// A made object, or the low-resources warning when there is none.
template <class H>
H warn_unless(H made)
{
    if (!made)
        low_resources_warning();
    return made;
}

PfLogBrush solid_log_brush(uint32_t colour)
{
    PfLogBrush b;
    b.style = PF_BS_SOLID;
    b.color = colour;
    return b;
}

// The wrapping tick difference a - b, read as signed.
int32_t tick_diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

} // namespace

// The kind is compared first because it decides which of the remaining fields mean anything.
bool brush_description_differs(const BrushDescription& a, const BrushDescription& b)
{
    if (a.kind != b.kind)
        return true;
    // The colour of a hollow brush may hold a leftover value, so it is not compared.
    if (a.kind == BRUSH_HOLLOW)
        return false;
    if (a.kind == BRUSH_PATTERN)
        return !a.dib.equals(b.dib);
    // Solid and hatched brushes are left. A hatch style is part of the kind, so equal kinds
    // already mean equal styles.
    return a.colour != b.colour;
}

// --- Brush ---

void Brush::destroy()
{
    // GDI does not delete an object properly while it is selected into a device context, so the
    // brush must have been deselected by now.
    if (handle)
        pf_delete_object(handle);
    handle = 0;
}

HBRUSH Brush::create_solid(uint32_t colour)
{
    // Emptying comes before the colour check, so a refused colour also removes the previous brush.
    destroy();
    if (colour_is_none(colour))
        return 0;
    handle = warn_unless(brush_create_solid(colour));
    return handle;
}

HBRUSH Brush::create_hollow()
{
    destroy();
    PfLogBrush b;
    b.style = PF_BS_NULL;
    handle = warn_unless(pf_create_brush_indirect(b));
    return handle;
}

HBRUSH Brush::create_hatch(uint32_t style, uint32_t colour)
{
    destroy();
    if (colour_is_none(colour))
        return 0;
    handle = warn_unless(pf_create_hatch_brush(style, colour));
    return handle;
}

HBRUSH Brush::create_pattern(const String& packed_dib)
{
    destroy();
    if (!packed_dib.data || packed_dib.length < 1)
        return 0;
    // The result skips warn_unless: a malformed DIB can fail here without resources being short.
    handle = pf_create_dib_pattern_brush_pt(packed_dib.data, static_cast<size_t>(packed_dib.length), 0);
    return handle;
}

HBRUSH Brush::create_from(const BrushDescription& d)
{
    switch (d.kind) {
    case BRUSH_HOLLOW:
        return create_hollow();
    case BRUSH_SOLID:
        return create_solid(d.colour);
    case BRUSH_PATTERN:
        return create_pattern(d.dib);
    default:
        // The style is the distance from the first hatch kind: kind 5 gives 5 - 3 = style 2.
        if (d.kind >= BRUSH_HATCH_FIRST && d.kind <= BRUSH_HATCH_LAST)
            return create_hatch(d.kind - BRUSH_HATCH_FIRST, d.colour);
        destroy();
        return 0;
    }
}

void Brush::assign(const Brush& other)
{
    // Without this check destroy would delete the very brush that is about to be read.
    if (&other == this)
        return;
    destroy();
    PfLogBrush b;
    // The copy is rebuilt from the logical description GDI reports, so the two holders own
    // separate handles and can be destroyed in either order.
    if (!other.handle || !pf_get_object_brush(other.handle, &b))
        return;
    handle = warn_unless(pf_create_brush_indirect(b));
}

// --- Pen ---

void Pen::destroy()
{
    if (handle)
        pf_delete_object(handle);
    handle = 0;
}

// Picks between two GDI calls, since CreatePen draws dashed styles only at one pixel and turns
// wider ones solid. A dotted style of width 3 therefore goes through the geometric pen, while a
// solid one of width 3 stays with CreatePen.
HPEN Pen::create_logpen(uint32_t style, uint32_t colour, int pen_width)
{
    destroy();
    if (colour_is_none(colour))
        return 0;
    // The style word can carry end cap, join and type bits too, so only the masked part tells
    // whether the line is solid.
    const bool solid = (style & PF_PS_STYLE_MASK) == PF_PS_SOLID;
    if (!solid && pen_width > 1) {
        handle = warn_unless(pf_ext_create_pen(style | PF_PS_GEOMETRIC, static_cast<uint32_t>(pen_width),
                                               solid_log_brush(colour), 0, nullptr));
        if (handle)
            width = pen_width;
        return handle;
    }
    // A dashed or dotted pen of a hairline is GDI's one-pixel cosmetic pen.
    const int gdi_width = solid ? pen_width : 0;
    handle = warn_unless(pf_create_pen(style, gdi_width, colour));
    // The width is written only on success and destroy does not reset it, so it has meaning only
    // while handle is nonzero.
    if (handle)
        width = gdi_width;
    return handle;
}

HPEN Pen::create_solid(uint32_t colour, int pen_width)
{
    destroy();
    if (colour_is_none(colour))
        return 0;
    handle = warn_unless(pf_create_pen(PF_PS_SOLID, pen_width, colour));
    if (handle)
        width = pen_width;
    return handle;
}

// Tries one extended pen and tells a bad dash list from a real shortage, so that create_dotted and
// create_marching can fall back to a plain dotted pen without a warning for a refused pattern.
HPEN Pen::create_user_style(uint32_t colour, const uint32_t* lengths, int count, int pen_width, int32_t style)
{
    destroy();
    if (colour_is_none(colour))
        return 0;
    uint32_t s = static_cast<uint32_t>(style);
    if (style == -1)
        s = pen_width > 0 ? PEN_STYLE_DASHED_GEOMETRIC : PEN_STYLE_USER;
    // A cosmetic extended pen must have width 1, so a requested width of 0 is raised for GDI while
    // the field below still records 0.
    const int gdi_width = std::max(pen_width, 1);
    handle = pf_ext_create_pen(s, static_cast<uint32_t>(gdi_width), solid_log_brush(colour),
                               static_cast<uint32_t>(std::max(count, 0)), lengths);
    if (!handle) {
        // A dash the system refuses is the caller's mistake, not a sign of
        // exhausted resources.
        if (pf_last_error() != PF_ERROR_INVALID_PARAMETER)
            low_resources_warning();
        return 0;
    }
    width = pen_width;
    return handle;
}

HPEN Pen::create_dotted(uint32_t colour, const DeviceContext* dc)
{
    const int w = DeviceContext::hairline_width(dc);
    // Phase 0 is the start of the table: 1 on, 4 off, 3 on, 0 off, times the unit, which repeats
    // every 8 units.
    if (create_user_style(colour, dash_pattern_get(w), 4, w, -1))
        return handle;
    return create_logpen(PF_PS_DOT, colour, 0);
}

// Moves the shared clock first and builds the pen afterwards, so the phase advances even when the
// pen is then refused.
HPEN Pen::create_marching(uint32_t colour, int pen_width)
{
    const uint32_t now = tick_count();
    // The signed difference keeps the test right when the tick count wraps past zero.
    if (tick_diff(now, g_march_tick) >= static_cast<int32_t>(PEN_MARCH_STEP_MS)) {
        // A late step does not make the next one due at once: it is due 75
        // ms after this one at the earliest.
        const uint32_t next = g_march_tick + PEN_MARCH_STEP_MS;
        const uint32_t late = now - PEN_MARCH_SLACK_MS;
        // The later of the two ticks wins. With the last step at 1000, a call at 1160 compares
        // 1085 with 1150 and stores 1150, so the rhythm holds and the next step is due at 1300. A
        // call at 1500 compares 1425 with 1150 and stores 1425, so the next is due at 1575.
        g_march_tick = tick_diff(late, next) > 0 ? late : next;
        // The mask wraps phase 7 back to 0, which keeps the table offset below within 32 entries.
        g_march_phase = (g_march_phase + 1) & 7;
    }
    pen_width = std::max(pen_width, 1);
    // A phase takes four entries: phase 3 starts at entry 12 and gives 4, 4, 4, 4 times the unit.
    const uint32_t* dashes = dash_pattern_get(pen_width) + 4 * g_march_phase;
    if (create_user_style(colour, dashes, 4, pen_width, static_cast<int32_t>(PEN_STYLE_DASHED_GEOMETRIC)))
        return handle;
    return create_logpen(PF_PS_DOT, colour, 0);
}

bool Pen::assign(const Pen& other)
{
    if (&other == this)
        return handle != 0;
    destroy();
    PfLogPen p;
    if (!other.handle || !pf_get_object_pen(other.handle, &p))
        return false;
    handle = warn_unless(pf_create_pen_indirect(p));
    if (!handle)
        return false;
    // The asked width is copied from the holder, since it can differ from the width GDI was given.
    width = other.width;
    return true;
}

// Only asks. The phase moves in create_marching, which applies the same test, so a caller that
// sees true must redraw with a new marching pen to make the step happen.
bool Pen::marching_due() { return tick_diff(tick_count(), g_march_tick) >= static_cast<int32_t>(PEN_MARCH_STEP_MS); }

// A font height of 20 with width 4 gives 0.94 + 1 = 1.94, unit 1; width 5 gives 2.19, unit 2, and
// phase 0 becomes 2, 8, 6, 0.
const uint32_t* dash_pattern_get(int pen_width)
{
    const float raw = static_cast<float>(control_font_height_px()) * 0.047f + static_cast<float>(pen_width) * 0.25f;
    const int unit = static_cast<int>(raw);
    // Only the unit is compared, so different widths that truncate to the same unit share the
    // table as it stands.
    if (unit != g_dash_unit) {
        for (int i = 0; i < 32; ++i)
            g_dashes[i] = k_dash_phases[i] * static_cast<uint32_t>(std::max(unit, 0));
        g_dash_unit = unit;
    }
    return g_dashes;
}

int pen_marching_phase() { return g_march_phase; }

uint32_t pen_marching_tick() { return g_march_tick; }

void pen_marching_reset()
{
    g_march_phase = 0;
    g_march_tick = 0;
}

// --- Region ---

void Region::destroy()
{
    if (handle)
        pf_delete_object(handle);
    handle = 0;
}

// Takes ownership of the handle. The old region goes even when the new one is 0, and the handle
// passed in must not be the one already held, because that one is deleted here.
bool Region::take(HRGN made)
{
    destroy();
    handle = made;
    return made != 0;
}

// Rect (0, 0, 9, 9) names ten columns and rows; passing 10 as the excluded edge covers exactly
// those.
HRGN Region::make_rect(const Rect& r) { return pf_create_rect_rgn(r.left, r.top, r.right + 1, r.bottom + 1); }

HRGN Region::make_ellipse(const Rect& r) { return pf_create_elliptic_rgn(r.left, r.top, r.right + 2, r.bottom + 2); }

HRGN Region::make_polygon(const Vector<Point>& points)
{
    // An empty list has no first element whose address could be passed on.
    if (points.count < 1)
        return 0;
    Vector<PfPoint> pts;
    for (int i = 0; i < points.count; ++i)
        pts.add(PfPoint{points.at(i)->x, points.at(i)->y});
    return pf_create_polygon_rgn(pts.at(0), pts.count, PF_WINDING);
}

// For (0, 0, 99, 19) the height is 20 and k is 5: the middle spans columns 5 to 94, the left
// ellipse 0 to 9 and the right one 90 to 99, so the ellipses reach under the rectangle and leave
// no seam.
HRGN Region::make_capsule(const Rect& r)
{
    const int h = r.bottom - r.top + 1;
    const int k = round_double(h * 0.25);
    Rect middle = r;
    middle.deflate_x(k);
    const HRGN shape = make_rect(middle);
    const HRGN left = make_ellipse(Rect(r.left, r.top, r.left + 2 * k - 1, r.bottom));
    const HRGN right = make_ellipse(Rect(r.right - 2 * k + 1, r.top, r.right, r.bottom));
    // The pieces are merged into the rectangle's own region. The chain stops at the first failure,
    // and the cleanup after it handles whichever pieces exist.
    bool ok = shape && left && right && pf_combine_rgn(shape, shape, left, PF_RGN_OR) != PF_RGN_ERROR &&
              pf_combine_rgn(shape, shape, right, PF_RGN_OR) != PF_RGN_ERROR;
    if (left)
        pf_delete_object(left);
    if (right)
        pf_delete_object(right);
    // A partly merged shape is deleted rather than returned. When the rectangle itself failed,
    // shape is already 0 and the last return passes that on.
    if (!ok && shape) {
        pf_delete_object(shape);
        return 0;
    }
    return shape;
}

// Copies the contents, so the caller keeps its own handle and remains responsible for deleting it.
bool Region::assign(HRGN region)
{
    if (!region) {
        destroy();
        return true;
    }
    if (region == handle)
        return true;
    // CombineRgn writes into an existing region and creates none, hence the empty one as a target.
    if (!handle)
        handle = pf_create_rect_rgn(0, 0, 0, 0);
    return handle && pf_combine_rgn(handle, region, 0, PF_RGN_COPY) != PF_RGN_ERROR;
}

bool Region::unite(HRGN region)
{
    if (!region)
        return true;
    if (!handle)
        return assign(region);
    return pf_combine_rgn(handle, handle, region, PF_RGN_OR) != PF_RGN_ERROR;
}

namespace {

// Unites or subtracts a temporary shape, then deletes it.
template <class Op>
bool with_temporary(HRGN made, Op op)
{
    // A shape that could not be made counts as a failure here, although unite itself takes 0 as
    // nothing to do.
    if (!made)
        return false;
    const bool done = op(made);
    pf_delete_object(made);
    return done;
}

} // namespace

bool Region::unite_rect(const Rect& r)
{
    return with_temporary(make_rect(r), [this](HRGN t) { return unite(t); });
}

bool Region::unite_ellipse(const Rect& r)
{
    return with_temporary(make_ellipse(r), [this](HRGN t) { return unite(t); });
}

bool Region::unite_polygon(const Vector<Point>& points)
{
    return with_temporary(make_polygon(points), [this](HRGN t) { return unite(t); });
}

// Fails when either side is missing, unlike unite: there is nothing to cut from or nothing to cut
// with.
bool Region::subtract(HRGN region) { return handle && region && region_subtract(handle, handle, region); }

bool Region::subtract_rect(const Rect& r)
{
    // The edges are inclusive, so a rectangle with left equal to right is still one column wide
    // and goes through.
    if (r.is_empty())
        return false;
    return with_temporary(make_rect(r), [this](HRGN t) { return subtract(t); });
}

bool Region::subtract_ellipse(const Rect& r)
{
    return with_temporary(make_ellipse(r), [this](HRGN t) { return subtract(t); });
}

// Radius 3 around (10, 10) gives the box 7 to 13, seven pixels across with the centre in the
// middle.
bool Region::subtract_circle(int radius, int x, int y)
{
    return subtract_ellipse(Rect(x - radius, y - radius, x + radius, y + radius));
}

bool Region::subtract_capsule(const Rect& r)
{
    return with_temporary(make_capsule(r), [this](HRGN t) { return subtract(t); });
}

bool Region::offset(Point by) { return handle && region_offset(handle, by.x, by.y); }

bool Region::box_get(Rect& out) const { return handle && region_box(handle, out); }

// The new region is made before take deletes the old one.
bool Region::rect_create(const Rect& r) { return take(make_rect(r)); }

bool Region::rect_create_exclusive(const Rect& r)
{
    return take(pf_create_rect_rgn(r.left, r.top, r.right, r.bottom));
}

bool Region::ellipse_create(const Rect& r) { return take(make_ellipse(r)); }

bool Region::ellipse_create_exclusive(const Rect& r)
{
    return take(pf_create_elliptic_rgn(r.left, r.top, r.right, r.bottom));
}

bool Region::round_rect_create(const Rect& r, int corner)
{
    // One corner value serves as both the width and the height of the corner ellipse.
    return take(pf_create_round_rect_rgn(r.left, r.top, r.right + 2, r.bottom + 2, corner, corner));
}

bool Region::round_rect_create_exclusive(const Rect& r, int corner)
{
    return take(pf_create_round_rect_rgn(r.left, r.top, r.right, r.bottom, corner, corner));
}

bool Region::polygon_create(const Vector<Point>& points) { return take(make_polygon(points)); }

bool Region::capsule_create(const Rect& r) { return take(make_capsule(r)); }

// --- IconAnimation ---

int32_t IconAnimation::interval_get(int i) const
{
    if (i >= 0 && i < frames.count && frames.at(i)->interval >= 0)
        return frames.at(i)->interval;
    return default_interval;
}

// A true answer also restarts the interval, so ask once per check and advance the frame on true; a
// second call at the same tick answers false unless the interval is 0.
bool IconAnimation::due()
{
    if (stopped || frame < 0 || frame >= frames.count)
        return false;
    const int32_t interval = interval_get(frame);
    const uint32_t now = tick_count();
    const int32_t elapsed = tick_diff(now, last_tick);
    if (elapsed < 0 || elapsed >= interval) {
        // Counting restarts from now, not from the time the frame was due. With an interval of 250
        // and a last tick of 1000, a check at 1300 makes the next frame due at 1550, so late
        // checks do not cause a burst of frames.
        last_tick = now;
        return true;
    }
    return false;
}

HICON IconAnimation::frame_icon(const DeviceContext& reference, Size size) const
{
    if (frame < 0 || frame >= frames.count || !frames.at(frame)->icon)
        return 0;
    return frames.at(frame)->icon->window_icon_get(reference, size);
}

// --- The pen and brush stacks of a DeviceContext ---

void DeviceContext::pen_push(HPEN pen) { pens_.add(hdc_ ? pf_select_object(hdc_, pen) : 0); }

void DeviceContext::pen_pop()
{
    if (pens_.count < 1)
        return;
    const HPEN kept = value_stack_pop(pens_);
    // A kept 0 means the push had no earlier pen to remember, so there is none to restore.
    if (kept && hdc_)
        pf_select_object(hdc_, kept);
}

// Works like pen_push on a stack of its own, so pens and brushes can be popped independently of
// each other.
void DeviceContext::brush_push(HBRUSH brush) { brushes_.add(hdc_ ? pf_select_object(hdc_, brush) : 0); }

void DeviceContext::brush_pop()
{
    if (brushes_.count < 1)
        return;
    const HBRUSH kept = value_stack_pop(brushes_);
    if (hdc_)
        pf_select_object(hdc_, kept);
}

} // namespace kx
