#pragma once
// TextLayout: one text (8-bit or UTF-16) with what decides how it is broken
// into lines and drawn: a font, a width limit for wrapping, a height limit,
// line spacing, tab stops, alignment or justification, optional inline
// format codes, a password mode, a selection and a first visible line.
// Editboxes, captions, text viewers, message windows, dialog texts and
// printing each own one by value.
//
// The text is laid out lazily into line records and a table of advance
// widths measured on a device context through the font layer. Every setter
// that changes how the text breaks "drops" the layout (last_line -1) and
// does nothing when the value is unchanged; queries lay the text out only
// as far as they need. Breaking and measuring live in
// kx_text_layout_break.cpp, drawing and hit testing in
// kx_text_layout_draw.cpp.
//
// Positions are character indexes into the text: bytes for 8-bit text,
// UTF-16 units for UTF-16 text. Widths and heights are device pixels of the
// measuring device context, which the layout does not own.
//
// Copying a layout copies everything (text, font, lines and advances, the
// measuring device context's pointer); moving takes the buffers over.
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_font.h"
#include "draw/kx_margins.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {

class DeviceContext;

// One laid-out line.
struct TextBoxLine {
    int32_t start = 0;    // position of the line's first character
    int32_t length = 0;   // visible characters (no line break, no blanks swallowed at a wrap)
    int32_t consumed = 0; // characters to the next line's start
    int32_t width = 0;    // pixels: the advances and the overhang of the last glyphs
    int32_t lead = 0;     // pixels the line moves right for a negative first A width
    uint32_t flags_start = 0; // style flags at the line's start, with its alignment bits
    uint32_t flags_end = 0;   // style flags after its last character
};

// Format codes: alignment and justification.
constexpr int32_t FORMAT_LEFT = 96;
constexpr int32_t FORMAT_CENTRE = 97;
constexpr int32_t FORMAT_RIGHT = 98;
constexpr int32_t FORMAT_JUSTIFY = 99;        // over all characters
constexpr int32_t FORMAT_JUSTIFY_SPACES = 100; // at spaces

// No limit (widths, heights, counts, lengths).
constexpr int32_t TEXT_NO_LIMIT = 0x7fffffff;
// An unset selection corner or position.
constexpr int32_t TEXT_UNSET = INT32_MIN;

// Tab modes: the unit of tab_value.
enum : int32_t {
    TAB_PIXELS = 0,
    TAB_PIXELS_UNSCALED = 1, // pixels divided by the device context's horizontal scale
    TAB_INCHES = 2,
    TAB_AVERAGE_CHARACTERS = 3,
};

// Tests watch the runs that drawing hands to text output: the units of
// each and its x. Answers the observer it replaces.
using TextRunObserver = void (*)(int32_t units, int32_t x);
TextRunObserver text_run_observer_set(TextRunObserver observer);

class TextLayout {
public:
    Margins margins;
    String text;
    uint8_t busy = 0;              // a layout is running (re-entry guard)
    uint8_t background_fill = 0;   // drawing fills the text area
    uint8_t centre_vertically = 0; // the lines centred in the height limit
    int32_t char_size = 1;         // 1 8-bit, 2 UTF-16; else the text counts as empty
    DeviceContext* dc = nullptr;   // measures; not owned
    FontDescriptor font;
    int32_t format_code = FORMAT_LEFT;
    int32_t max_lines = TEXT_NO_LIMIT;
    int32_t height_limit = TEXT_NO_LIMIT; // pixels
    int32_t width_limit = TEXT_NO_LIMIT;  // the wrap width in pixels
    uint8_t password = 0;          // every character is measured and drawn as '*'
    int32_t h_scroll = 0;          // pixels taken off every x
    uint8_t single_line = 0;       // the whole text is one line
    double line_spacing = 1.0;
    int8_t escape_char = 0;        // introduces an inline format code; 0 none
    double tab_value = 100.0;
    int32_t tab_mode = TAB_PIXELS;
    int32_t top_line = 0;          // the first visible line, while scrolling by lines
    uint8_t wrap = 1;              // 0: only hard line breaks end lines
    bool (*break_test)(int c);     // a line may wrap after the character
    uint8_t scroll_by_lines = 0;
    COLORREF text_colour = 0x000000;
    COLORREF background_colour = 0xFFFFFFFF;
    COLORREF selected_text_colour = 0x00D2D2;
    COLORREF selection_colour = 0x0000FF;
    int32_t selection_end = TEXT_UNSET;        // last selected position, inclusive
    int32_t selection_end_line = TEXT_UNSET;   // below 0: computed
    int32_t selection_start = TEXT_UNSET;
    int32_t selection_start_line = TEXT_UNSET;
    Rect selection_rects[3];       // as last drawn: first line, middle lines, last line
    Point block_corner_a{TEXT_UNSET, 0}; // a block selection in layout pixels; x unset: none
    Point block_corner_b{TEXT_UNSET, 0};
    Rect block_rect;
    int32_t last_line = -1;        // the last laid-out line; -1 nothing laid out
    int32_t font_height_cache = -1; // -1 or 0: not measured
    int32_t line_height_cache = -1;
    int32_t line_top = 0;          // pixels from a line's top to its glyphs' top
    Vector<int16_t> advances;      // per character unit, once measured
    Vector<TextBoxLine> lines;     // may hold more records than last_line + 1
    int32_t iter_pos = TEXT_NO_LIMIT; // the measuring pass's character iterator
    int32_t iter_line = TEXT_NO_LIMIT;
    int32_t iter_left = 0;
    int32_t iter_extra = 0;
    int32_t wrap_limit = 0;        // the width the last layout broke at

    // The defaults above; the font is "Arial", 11 points, plain.
    TextLayout();
    virtual ~TextLayout() = default;
    TextLayout(const TextLayout&) = default;
    TextLayout& operator=(const TextLayout&) = default;
    TextLayout(TextLayout&&) noexcept = default;
    TextLayout& operator=(TextLayout&&) noexcept = default;

    // The text length in characters: bytes for char_size 1, units for 2,
    // else 0.
    virtual int32_t length_chars() const;

    // --- Settings ---

    // Replace the text (the character size stays; the owner sets it).
    void text_set(const char* s);
    void text_set_w(const char16_t* s);
    void text_assign(const String& s);
    // Takes the String's buffer over as the text.
    void text_take(String& s);
    // Nothing for an empty text; text_set when the layout's text is empty;
    // else appended, and the old last line is broken again.
    void text_append(const char* s);
    void text_append_w(const char16_t* s);
    void format_code_set(int32_t code);
    void width_set(int32_t pixels);
    void tab_set(int32_t mode, double value);
    // These drop the measurements too.
    void font_set(const FontDescriptor& f);
    void font_face_set(const char* face);
    // Within 2 .. 200 points.
    void font_size_set(double points);
    void font_style_set(uint32_t style);
    void dc_set(DeviceContext* measuring);
    // Only the line height is measured again: breaking does not depend on
    // it.
    void line_spacing_set(double factor);
    // Scrolling by lines on or off; the first visible line becomes 0.
    void scrolling_set(bool on);
    // Only while scrolling by lines.
    void top_line_set(int32_t line);
    // Empties the line records and advances and forgets every measurement.
    void layout_drop();
    void selection_set(int32_t start, int32_t end, int32_t start_line, int32_t end_line);
    void selection_clear();
    void block_selection_set(Point a, Point b);
    // The format code from the style's alignment bits (centred 97, right
    // 98, else 96), and back (97 centred, 98 right, else none).
    static int32_t format_code_of_style(uint32_t style);
    static uint32_t style_of_format_code(int32_t code);
    // The advance table sized to the text, zero after the position n (from
    // n + 1 on) so that those characters are measured again.
    void char_cache_clear_after(int32_t n);

    // --- Text edits (each relays the text out around the edit) ---

    // False, with nothing done, when the text refuses.
    bool erase(int32_t position, int32_t n);
    // The position is held within the text; a text of the other
    // character size is converted through the ANSI code page ('?' for
    // what it cannot hold).
    void text_insert(const char* s, int32_t position);
    void text_insert_w(const char16_t* s, int32_t position);
    void char_insert(int32_t c, int32_t position);
    // Replaces count characters at the position (cut to the text), then
    // cuts everything beyond max_length characters (TEXT_NO_LIMIT: none).
    // False for a position outside 0..length.
    bool range_replace(const String& s, int32_t position, int32_t count, int32_t max_length);
    bool range_replace_w(const String& s, int32_t position, int32_t count, int32_t max_length);
    // Overtype of one character.
    void char_replace(int32_t c, int32_t position);
    // Trailing spaces, CR, LF and tabs go; the layout is kept.
    void trim_right();

    // --- Layout ---

    // Makes sure the lines up to `line` and up to the one holding
    // `position` are laid out (TEXT_NO_LIMIT: no limit for either). False
    // while busy, without a measuring device context with an HDC, for a
    // width limit below 1 or a negative argument.
    bool layout(int32_t line, int32_t position);

    // --- Queries (each lays out as far as it needs) ---

    // The character there (byte or UTF-16 unit); 0 outside the text.
    int32_t char_at(int32_t position) const;
    // The characters, or an empty text.
    const char* text_ptr() const;
    bool position_invalid(int32_t position) const;
    // 1 for a single line or an empty text; else last_line + 1 (0 when
    // layout fails).
    int32_t line_count();
    // Less an empty last line.
    int32_t line_count_trimmed();
    bool line_exists(int32_t n);
    // -1 when the line is not laid out.
    int32_t line_start(int32_t n);
    int32_t line_start_any(int32_t n) const;
    int32_t line_length(int32_t n);
    int32_t line_last_position(int32_t n);
    String line_text(int32_t n);
    int32_t line_of_position(int32_t position);
    int32_t column_of_position(int32_t position);
    // The font's height on the measuring context (cached); -1 without one
    // or when the font cannot be selected.
    int32_t font_height();
    // round(font height x line spacing), halves away from zero (cached),
    // with line_top; -1 without a measuring context.
    int32_t line_height();
    int32_t line_y(int32_t n);
    int32_t lines_height(int32_t n);
    int32_t height_limit_px();
    int32_t line_capacity();
    int32_t visible_line_count();
    int32_t visible_height();
    int32_t scroll_range();
    int32_t lines_height_total();
    int32_t content_height();
    int32_t lines_height_with_margins();
    int32_t content_height_with_margins();
    int32_t text_width_max();
    int32_t width_max_of_lines(int32_t a, int32_t b);
    int32_t visible_width_max();
    // The layout's font pushed with its measurements on the context.
    FontData* font_push(DeviceContext* measuring);
    // Line n lies in the visible span; lines a..b meet it.
    bool line_visible(int32_t n);
    bool lines_visible(int32_t a, int32_t b);
    // The word movements of the editors, in the text's character size.
    int32_t word_end_next(int32_t position, int32_t flags) const;
    int32_t word_start_prev(int32_t position, int32_t flags) const;

    // --- Breaking and measuring (kx_text_layout_break.cpp) ---
    //
    // A UTF-16 character is one step of the platform's character stepping
    // (a surrogate pair, or a unit with the combining marks after it); its
    // advance sits on its first unit, its further units get 0. Text that
    // needs shaping is measured by the platform as drawing shapes it (the
    // width of a cluster of several characters shared out among them), so
    // that a line's advances add up to what text output draws.

    // The tab spacing in pixels by tab_mode, at least 1 (at most the width
    // limit while wrapping); f may be null.
    int32_t tab_width_px(const FontData* f) const;
    // Measures lines first .. last: advances, width, lead and the style
    // flags at both ends.
    void lines_measure(int32_t first, int32_t last);
    // Spreads the width limit over the laid-out lines first .. last (format
    // codes 99 and 100 with a width limit only).
    void lines_justify(int32_t first, int32_t last);
    void line_justify(int32_t n);
    // The character iterator over a laid-out line: false, with iter_pos
    // TEXT_NO_LIMIT, when the line does not exist.
    bool iter_line_start(int32_t n);
    // The line's next character (its first unit); an inline format code as
    // its letter + 0x10000; -2 at the line's end (moving to the next line),
    // -1 when no line follows.
    int32_t char_next();
    // What char_next would answer, without moving: -2 when the line has no
    // characters left, -1 at the text's end or at a line break character.
    int32_t char_peek() const;
    // The units of the character at the position (1 for 8-bit text and in
    // password mode).
    int32_t char_units(int32_t position) const;

    // --- Drawing, selection and hit testing (kx_text_layout_draw.cpp) ---
    //
    // Positions stay in logical (stored) order: x_in_line and position_at_x
    // count advances from the line's start in that order, and the platform
    // puts right-to-left runs in display order only when it draws them, so
    // a selection in a mixed-direction line is a span of stored positions.

    // Resets the selection rectangles, lays out the visible lines and draws
    // them with text_colour, the text area's top-left at (x, y).
    void draw(DeviceContext* on, int32_t x, int32_t y);
    // The background, the selection or block, then the text; null lines or
    // advances mean the layout's own.
    void lines_draw(DeviceContext* on, const Vector<TextBoxLine>* line_list, const Vector<int16_t>* advance_list,
                    COLORREF colour, int32_t x, int32_t y);
    // The characters of lines first .. last in runs drawn with their stored
    // advances, line first's glyph top at y. A line holding right-to-left
    // text is never cut at the selection (each piece would be put in display
    // order on its own and words would change places); with rtl_only only
    // such lines are drawn, for the selected pass clipped to the selection.
    void text_runs_draw(DeviceContext* on, int32_t clip_right, int32_t first, int32_t last,
                        const Vector<TextBoxLine>* line_list, const Vector<int16_t>* advance_list, COLORREF colour,
                        bool selection_on, int32_t x, int32_t y, bool rtl_only = false);
    // The alignment offset of a line: never negative, 0 without a width
    // limit.
    int32_t line_align_offset(int32_t line);
    // The advances of the line's characters before the position; -1 when
    // the line does not exist.
    int32_t x_in_line(int32_t position, int32_t line);
    // x_in_line plus the alignment offset; -1 when the line does not exist.
    int32_t x_of_position(int32_t position, int32_t line);
    // The position whose character's middle lies right of x (the line's end
    // when none); -1 when layout fails, 0 for a negative line, the text's
    // length beyond the laid-out lines.
    int32_t position_at_x(int32_t line, int32_t x);
    // The stored advance; -1 outside the text or when layout fails.
    int32_t advance_at(int32_t position);
    // In the block, or in one of the selection rectangles of the last
    // drawing (edges included).
    bool point_in_selection(int32_t x, int32_t y) const;

protected:
    // Relays the text out after an edit of the characters first .. last
    // that changed the length by delta.
    void relayout_after_edit(int32_t first, int32_t last, int32_t delta);
    // Breaks and measures lines until both limits are reached; the work of
    // the line-breaking layer (kx_text_layout_break.cpp).
    bool layout_lines(int32_t line, int32_t position);

private:
    void breaking_changed();
    void measures_changed();
    const TextBoxLine* line_record(int32_t n) const;
};

} // namespace kx
