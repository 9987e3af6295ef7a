#pragma once
// The holders of GDI objects: brushes, pens and regions live in small
// objects that create, copy and delete them, so the drawing code never keeps
// a raw handle of its own. A holder deletes what it holds when it is given
// a new object, emptied or destroyed.
//
// Colours are 0x00BBGGRR words; one with any bit of its top byte set means
// no colour, and every create operation that takes a colour refuses it: the
// holder is left empty and the result is 0, quietly. When the system cannot
// make a pen or a brush, the holder is left empty too and the low-resources
// warning shows, once per run (window/kx_message_box.h); the drawing goes on
// without the object.
//
// Rectangles given to regions are the core's inclusive Rect; GDI leaves out
// a shape's right and bottom edge, so each operation widens the rectangle by
// the amount its table gives.
//
// The dotted and marching pens share one dash table scaled to the control
// font, and the marching pen's phase moves one step every 150 ms of the tick
// count (system/time/kx_ticks.h, whose source tests can set).
//
// GUI thread only: the dash table and the marching phase are process-wide
// and not locked.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {

class DeviceContext;
class Icon;

// A colour that means none: any bit of the top byte.
inline bool colour_is_none(uint32_t colour) { return colour > 0xFFFFFF; }

// Kinds of a brush description.
constexpr uint32_t BRUSH_HOLLOW = 0;
constexpr uint32_t BRUSH_SOLID = 1;
constexpr uint32_t BRUSH_PATTERN = 2;      // a packed DIB
constexpr uint32_t BRUSH_HATCH_FIRST = 3;  // 3..8: hatch style kind - 3
constexpr uint32_t BRUSH_HATCH_LAST = 8;

// What a brush is made of, as shape and text drawing keep it.
struct BrushDescription {
    uint32_t kind = BRUSH_HOLLOW;
    uint32_t colour = 0;
    String dib; // the packed DIB of a pattern brush
};

// Two hollow brushes never differ; pattern brushes differ by their bytes,
// the others by kind or colour.
bool brush_description_differs(const BrushDescription& a, const BrushDescription& b);

class Brush {
public:
    HBRUSH handle = 0;

    Brush() = default;
    ~Brush() { destroy(); }
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    // Deletes the held brush; the handle becomes 0.
    void destroy();
    // Each create deletes the held brush first and answers the new one, 0
    // when none was made.
    HBRUSH create_solid(uint32_t colour);
    HBRUSH create_hollow();
    // Style 0 (horizontal) .. 5 (diagonal cross).
    HBRUSH create_hatch(uint32_t style, uint32_t colour);
    // A DIB pattern brush of a packed DIB (DIB_RGB_COLORS); never warns.
    HBRUSH create_pattern(const String& packed_dib);
    // By the description's kind; another kind empties the holder.
    HBRUSH create_from(const BrushDescription& d);
    // A brush of its own like the other's (empty when the other is);
    // whatever it held is deleted first.
    void assign(const Brush& other);
};

// User-style pens: the marching and dotted pens' style.
constexpr uint32_t PEN_STYLE_DASHED_GEOMETRIC = 0x10207; // PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_USERSTYLE
constexpr uint32_t PEN_STYLE_USER = 7;                   // PS_USERSTYLE
// The marching pen's step and the slack a late step is given.
constexpr uint32_t PEN_MARCH_STEP_MS = 150;
constexpr uint32_t PEN_MARCH_SLACK_MS = 75;

class Pen {
public:
    HPEN handle = 0;
    int width = 0; // as asked

    Pen() = default;
    ~Pen() { destroy(); }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    void destroy();
    // A non-solid style wider than 1: a geometric pen of that width; else
    // CreatePen, a non-solid style of width 0 or 1 a one-pixel cosmetic pen
    // (width kept 0).
    HPEN create_logpen(uint32_t style, uint32_t colour, int pen_width);
    HPEN create_solid(uint32_t colour, int pen_width);
    // Dashes of the given lengths; style -1 picks a flat-ended geometric
    // pen for widths above 0, else a cosmetic one. GDI is given a width of
    // at least 1; the width as given is kept.
    HPEN create_user_style(uint32_t colour, const uint32_t* lengths, int count, int pen_width, int32_t style);
    // One hairline of dots (phase 0 of the dash table); a plain dotted pen
    // when GDI refuses it.
    HPEN create_dotted(uint32_t colour, const DeviceContext* dc);
    // The moving dashes: each call in a new 150 ms step shows the next
    // phase, one step per call at most.
    HPEN create_marching(uint32_t colour, int pen_width);
    // A pen of its own like the other's, with its width; false, empty, when
    // the other holds none or it cannot be made.
    bool assign(const Pen& other);
    // At least 150 ms since the marching phase last moved.
    static bool marching_due();
};

// The 32 dash lengths (eight phases of on, off, on, off) scaled to a unit
// of (control font height x 0.047 + width x 0.25), in single precision and
// truncated; rebuilt only when the unit changes.
const uint32_t* dash_pattern_get(int pen_width);
// The marching phase (0..7) and the tick of its last step.
int pen_marching_phase();
uint32_t pen_marching_tick();
// Back to phase 0 and tick 0 (tests).
void pen_marching_reset();

class Region {
public:
    HRGN handle = 0;

    Region() = default;
    ~Region() { destroy(); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    void destroy();
    // 0 deletes the held region (true); else the held region (made empty
    // first when there is none) becomes a copy.
    bool assign(HRGN region);
    // 0 changes nothing (true); without a held region, assign.
    bool unite(HRGN region);
    bool unite_rect(const Rect& r);
    bool unite_ellipse(const Rect& r);
    bool unite_polygon(const Vector<Point>& points);
    // The held region less the other.
    bool subtract(HRGN region);
    // False, with nothing changed, for a rectangle whose left > right or
    // top > bottom.
    bool subtract_rect(const Rect& r);
    bool subtract_ellipse(const Rect& r);
    // The ellipse in (x - radius, y - radius, x + radius, y + radius).
    bool subtract_circle(int radius, int x, int y);
    bool subtract_capsule(const Rect& r);
    bool offset(Point by);
    // False without a region.
    bool box_get(Rect& out) const;

    // Each deletes the held region first. The plain forms take inclusive
    // rectangles (a rectangle region right + 1 and bottom + 1, an ellipse
    // or a rounded rectangle right + 2 and bottom + 2); the exclusive forms
    // pass the rectangle as given.
    bool rect_create(const Rect& r);
    bool rect_create_exclusive(const Rect& r);
    bool ellipse_create(const Rect& r);
    bool ellipse_create_exclusive(const Rect& r);
    bool round_rect_create(const Rect& r, int corner);
    bool round_rect_create_exclusive(const Rect& r, int corner);
    // The points, winding fill; none for an empty list.
    bool polygon_create(const Vector<Point>& points);
    // A rectangle with half-round ends: the rectangle narrowed by k =
    // round(height / 4) at both sides, with an ellipse 2k wide at each end.
    bool capsule_create(const Rect& r);

    // The same shapes as new handles the caller deletes.
    static HRGN make_rect(const Rect& r);
    static HRGN make_ellipse(const Rect& r);
    static HRGN make_capsule(const Rect& r);
    static HRGN make_polygon(const Vector<Point>& points);

private:
    bool take(HRGN made);
};

// One frame of an animated window icon: its interval in ms (negative: the
// animation's default), the picture shown (it becomes the window's icon
// while the frame shows) and the icon handle the notification area shows.
struct IconAnimationFrame {
    int32_t interval = -1;
    Icon* icon = nullptr; // borrowed
    HICON handle = 0;     // borrowed; 0: none
};

// The timing of an animated window icon. The caller advances the frame
// itself when a frame is due, wrapping to 0, and shows the new picture.
class IconAnimation {
public:
    int32_t frame = 0;
    bool stopped = false;
    int32_t default_interval = 250; // ms
    uint32_t last_tick = 0;
    Vector<IconAnimationFrame> frames;

    // Frame i's own interval when i is a frame and its interval is not
    // negative; else the default.
    int32_t interval_get(int i) const;
    // Not stopped, the current frame exists, and its interval has passed
    // (or the clock went back): the tick is taken as the last change.
    bool due();
    // The window-icon handle of the current frame's picture at the size
    // (made once by its Icon, which keeps it); 0 without a frame or a
    // picture.
    HICON frame_icon(const DeviceContext& reference, Size size) const;
};

} // namespace kx
