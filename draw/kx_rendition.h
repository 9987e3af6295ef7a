#pragma once
// A laid-out document held as a display list: a flat list of Artifact
// records (changes of font, colours, pen and brush; text runs with the
// advance of every character; shapes; bitmaps; line break and tab marks),
// painted with a scroll offset, hit by mouse positions, and read back as
// text in three ways (a character range, the rows between two heights, the
// characters inside a rectangle).
//
// Renditions come from compiled help documents, which are outside files:
// painting and the text extraction hold every index to the artifact's own
// text and advances, and a bitmap or pattern whose packed DIB fails the
// check is passed over while the rest of the list still draws.
//
// Drawing state is applied lazily: a run of artifacts in one font and
// colour selects the font once, and pens and brushes are made again only
// when what they are made of changes. GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"

#include <cstdint>
#include <vector>

namespace kx {

class DeviceContext;

// Artifact kinds.
enum : int32_t {
    ARTIFACT_FONT = 1,
    ARTIFACT_BACKGROUND_COLOUR = 2,
    ARTIFACT_TEXT_COLOUR = 3,
    ARTIFACT_PEN = 4,
    ARTIFACT_BRUSH = 5,
    ARTIFACT_MARK_ON = 6,
    ARTIFACT_MARK_OFF = 7,
    ARTIFACT_LINE_BREAK = 8,
    ARTIFACT_TAB = 9,
    ARTIFACT_TEXT = 100,
    ARTIFACT_BITMAP = 101,
    ARTIFACT_LINE = 102,
    ARTIFACT_RECT_OUTLINE = 103,
    ARTIFACT_RECT = 104,
    ARTIFACT_ELLIPSE_OUTLINE = 105,
    ARTIFACT_ELLIPSE = 106,
    ARTIFACT_COLOUR_FILL = 107,
    ARTIFACT_BULLET = 108,
    ARTIFACT_JUSTIFIED_TEXT = 109,
};

// Artifact flags.
constexpr uint32_t ARTIFACT_IS_TEXT = 0x1;

// One record of the list. Copying copies every field, the Strings and the
// advances deeply.
struct Artifact {
    String text;            // a text's characters (8-bit); a font's face name
    double size = 0;        // a font's size in points
    uint32_t style = 0;     // the rest of a font's FontDescriptor
    uint32_t charset = 0;
    uint32_t flag_a = 0;    // its orientation
    uint32_t flag_b = 0;    // its escapement
    int32_t kind = 0;
    Rect rect;              // where a drawable artifact lies, in document pixels
    uint32_t text_flags = 0; // alignment flags of text drawn in its rectangle
    int32_t pen_style = 0;
    int32_t value = 0;      // the pen's colour, or the colour of kinds 2, 3, 107 and 108
    int32_t pen_width = 0;
    int32_t brush_kind = 0;
    int32_t brush_colour = 0;
    String pattern;         // a bitmap's or a pattern brush's packed DIB
    Vector<int32_t> advances; // a text's advance of every character, in pixels
    uint32_t flags = 0;

    // The font artifact as a descriptor, and back.
    FontDescriptor font_get() const;
    void font_put(const FontDescriptor& f);
    // Kinds 100 and above.
    bool drawable() const { return kind >= ARTIFACT_TEXT; }
    bool is_text() const { return kind == ARTIFACT_TEXT || kind == ARTIFACT_JUSTIFIED_TEXT; }
};

// A pen as an artifact asks for it: a colour above 0xFFFFFF draws none.
struct PenDescription {
    int32_t style = 0;
    uint32_t colour = 0;
    int32_t width = 0;
    bool operator==(const PenDescription& o) const { return style == o.style && colour == o.colour && width == o.width; }
    bool operator!=(const PenDescription& o) const { return !(*this == o); }
};

// A place in the list: an artifact, a character of it and the pixels from
// the artifact's left edge to that character.
struct RenditionPosition {
    int32_t index = -1;
    Artifact* artifact = nullptr;
    int32_t character = 0;
    int32_t x = 0;
};

// Hit-test modes: the nearest artifact forward (right or below) or
// backward (left or above) when none is hit.
enum : int32_t {
    HIT_FORWARD = 1,
    HIT_BACKWARD = 2,
};

class Rendition : public Vector<Artifact> {
public:
    Point scroll{0, 0};       // taken off every artifact's rectangle when painting
    int32_t content_bottom = 0; // the greatest bottom of the rectangles added
    FontDescriptor base_font;  // "Arial", 10 points
    PenDescription base_pen;
    BrushDescription base_brush; // solid black
    COLORREF base_text_colour = 0x000000;
    COLORREF base_background_colour = 0xFFFFFFFF; // 0x1000000 and above: transparent
    uint8_t whole_only = 0;   // paint only artifacts wholly inside the clip box vertically
    DeviceContext* dc = nullptr; // the paint in progress
    FontDescriptor font, wanted_font;
    PenDescription pen, wanted_pen;
    Pen pen_object;
    BrushDescription brush, wanted_brush;
    Brush brush_object;
    COLORREF text_colour = 0xFFFFFFFF, wanted_text_colour = 0xFFFFFFFF;
    COLORREF background_colour = 0xFFFFFFFF, wanted_background_colour = 0xFFFFFFFF;

    Rendition();
    ~Rendition() override = default;
    using Vector<Artifact>::add;
    using Vector<Artifact>::reset;
    Rendition(const Rendition&) = delete;
    Rendition& operator=(const Rendition&) = delete;

    // Empties the list; scroll, content_bottom and dc become 0.
    void reset();

    // --- Adding: each appends one artifact and answers it ---

    Artifact* add(int32_t kind);
    // Also raises content_bottom to the rectangle's bottom.
    Artifact* add_rect(int32_t kind, const Rect& r);
    // Nothing (null) when the last font artifact holds an equal descriptor.
    Artifact* font_set(const FontDescriptor& f);
    Artifact* background_colour_add(COLORREF colour);
    Artifact* text_colour_add(COLORREF colour);
    Artifact* pen_add(int32_t style, COLORREF colour, int32_t width);
    Artifact* brush_add(int32_t kind, COLORREF colour);
    Artifact* brush_pattern_add(const String& packed_dib);
    Artifact* mark_add(bool on);
    Artifact* line_break_add();
    Artifact* tab_add();
    // n characters (TEXT_NO_LIMIT: up to the zero) with n advances (null:
    // none); null, with nothing added, for n below 1.
    Artifact* text_add(const Rect& r, const char* text, int32_t n, const int32_t* advance_list, uint32_t text_flags);
    Artifact* bitmap_add(const Rect& r, const String& packed_dib);
    Artifact* line_add(const Rect& r);
    Artifact* rect_outline_add(const Rect& r);
    Artifact* rect_add(const Rect& r);
    Artifact* ellipse_outline_add(const Rect& r);
    Artifact* circle_outline_add(Point centre, int32_t radius);
    Artifact* ellipse_add(const Rect& r);
    Artifact* circle_add(Point centre, int32_t radius);
    Artifact* colour_fill_add(const Rect& r, COLORREF colour);
    Artifact* bullet_add(const Rect& r, COLORREF colour);

    // The advances resized to the text's length and copied from the array;
    // a null array or an empty text clears them.
    static void advances_set(Artifact& a, const int32_t* advance_list);
    // The sum of the first n advances.
    static int32_t text_x(const Artifact& a, int32_t n);
    // TEXT_NO_LIMIT when i is out of range.
    int32_t artifact_right(int32_t i) const;
    // The last font artifact, or null.
    Artifact* last_font() const;

    // Paints the list on the device context; nothing for null or an empty
    // list.
    void paint(DeviceContext* on);

    // The artifact at the point (document pixels), or the nearest one in
    // the mode's direction; false when none. out may be null.
    bool hit_test(RenditionPosition* out, int32_t mode, bool text_only, int32_t x, int32_t y);
    // Puts a before b; false when either has no artifact.
    static bool positions_order(RenditionPosition& a, RenditionPosition& b);
    // The text between two positions (character selection).
    bool range_text(RenditionPosition a, RenditionPosition b, String& out);
    // The text rows between two heights (block selection).
    bool lines_text(int32_t y1, int32_t y2, String& out);
    // The characters inside a rectangle (rectangle selection).
    bool rect_text(Rect r, String& out);
    // The text with 0x96 and 0xAD as '-', 0xA0 as a blank and the blanks
    // at both ends trimmed, put on the clipboard as CF_TEXT.
    static bool clipboard_text_put(const String& text);
    // That text, without the clipboard.
    static String clipboard_text_clean(const String& text);

    // Forgets the paint's index of where artifacts lie; an owner that moves
    // artifacts without adding or removing any calls it (reset does).
    void index_reset() { indexed_count_ = -1; }

private:
    FontData* font_data_ = nullptr; // the font selected during a paint
    // The paint's index, made again when the count has changed: the
    // greatest bottom of the drawable artifacts up to each one, the least
    // top from each one on, and every 64th artifact the state artifacts
    // last met before it. A paint starts at the first artifact that can
    // reach the clip box and stops after the last, so a long document
    // costs what its visible part costs.
    struct StateMarks {
        int32_t font = -1, background = -1, text = -1, pen = -1, brush = -1;
    };
    std::vector<int32_t> index_bottom_;
    std::vector<int32_t> index_top_;
    std::vector<StateMarks> index_marks_;
    int32_t indexed_count_ = -1;
    void index_build();
    // A state artifact's wanted value taken; false for other kinds.
    bool state_take(const Artifact& a);
    void state_apply(const Artifact& a);
    void draw_artifact(Artifact& a, const Rect& r, const Rect& clip);
};

} // namespace kx
