#pragma once
// DeviceContext: the framework's drawing surface around one device context
// handle (HDC) of a window, of the screen, of a memory bitmap or of a
// printer.
//
// Beside the HDC it keeps what the framework needs and GDI does not keep
// for it: the scale between device pixels and the HDC's logical units
// (while the HDC is in the anisotropic mapping mode, for printing and for
// drawing at another resolution), the font quality, the device's page, and
// stacks that save and restore window origins, font caches, pens, brushes,
// clip regions and mapping modes. Every push is paired with one pop by the
// same painter, so a nested painter hands back exactly the state its caller
// had; the stacks outlive bindings of the HDC.
//
// Every window is a DeviceContext (WindowBase derives from it); print jobs,
// memory bitmaps and the global measuring surface hold one each.
//
// Rectangles are the core's inclusive Rect in the HDC's logical units; the
// operations that hand one to GDI widen it by one device pixel's worth of
// logical units (x_unit, y_unit). Lengths in points are turned into logical
// units with the constant 0.01388888888889, slightly above 1/72: sizes that
// are rounded up depend on it, so it is never computed as 1/72.
//
// Without an HDC every query answers the value stated with it and every
// state operation does nothing; nothing reports an error. Device contexts
// belong to the thread that made them (the GUI thread for windows) and take
// no lock.
//
// Binding, release and the simple queries: kx_device_context.cpp. Scaling,
// origins and mapping modes: kx_device_context_mapping.cpp. Clipping and
// visibility: kx_device_context_clip.cpp. Fonts: kx_device_context_font.cpp.
// Pen and brush stacks: kx_gdi_objects.cpp. Text output and text widths:
// kx_text_output.cpp.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_font.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

#include <cstddef>
#include <cstdint>

namespace kx {

class Brush;
class DDBitmap;
class DIB;
class Icon;
class Pen;
class Region;
class Surface;

// Text output flags.
constexpr uint32_t TEXT_NO_CLIP = 1;    // the rectangle does not clip
constexpr uint32_t TEXT_OPAQUE = 2;     // the rectangle is filled with the background colour
constexpr uint32_t TEXT_VCENTRE = 4;    // centred down the rectangle
constexpr uint32_t TEXT_HCENTRE = 8;    // centred across it
constexpr uint32_t TEXT_RIGHT = 16;     // against its right edge
constexpr uint32_t TEXT_ADVANCES = 32;  // spaced by the font's advances
constexpr uint32_t TEXT_RAISED = 64;    // with 4, 8-bit: up by a third of the internal leading
// The most units one call draws.
constexpr int TEXT_OUTPUT_MAX = 512;

// What a surface shows where it wants an image and has none (red 0xFF,
// green 0, blue 0x6E).
constexpr uint32_t SURFACE_MISSING_IMAGE = 0x6E00FF;
// Tiling: the rectangle's top-left corner is added to the origin, so that
// the tiles keep their place on the device whatever part is painted.
constexpr uint32_t FILL_TILE_RELATIVE = 0x200;
// Tiling stops after the row in which more pieces than this were copied.
constexpr int TILE_PIECES_MAX = 5000;

// Shape flags.
constexpr uint32_t SHAPE_SHRINK = 32;          // a triangle inset by a quarter (a double one less)
constexpr uint32_t SHAPE_DOUBLE = 64;          // two triangles, one after the other
constexpr uint32_t SHAPE_CHECKED = 0x80;       // a check box or radio button is checked
constexpr uint32_t SHAPE_RADIO_RENDITION = 0x400; // the radio picture drawn without blending
// Frame flags.
constexpr uint32_t FRAME_SUNKEN = 0x1;     // light and dark swapped
constexpr uint32_t FRAME_BLACK_EDGE = 0x2; // a black outline one unit wide
constexpr uint32_t FRAME_VERTICAL = 0x4;   // the surface's gradient runs downward
constexpr uint32_t FRAME_CAPSULE = 0x10;   // the frame follows a capsule
// Progress bar and glyph flags, beside the frame flags.
constexpr uint32_t PROGRESS_FROM_BOTTOM = 0x4;
constexpr uint32_t PROGRESS_DIMMED = 0x1000;
constexpr uint32_t GLYPH_SQUARE = 0x8;        // the longer side shrunk to the shorter
constexpr uint32_t GLYPH_PRESSED = 0x100;     // moved one device pixel right and down
constexpr uint32_t GLYPH_OVER_BORDER = 0x2000; // the glyph's rectangle includes the border
constexpr uint32_t SHAPE_KEEP_RECT = 0x800;    // a triangle fills the rectangle as given

// The points-to-units constant (slightly above 1/72).
constexpr double POINT_FACTOR = 0.01388888888889;
// The smallest logical-units-per-point factor a device context keeps.
constexpr double FACTOR_MIN = 0.00001;

// How a bound HDC is given back.
enum : int32_t {
    DC_RELEASE_BORROWED = 0, // left alone
    DC_RELEASE_DELETE = 1,   // DeleteDC: a DC the object owns
    DC_RELEASE_SCREEN = 2,   // ReleaseDC with no window: the screen's DC
    DC_RELEASE_WINDOW = 3,   // a window's DC, given back only by window_dc_release
};

// Font quality of the fonts made for a device context (the LOGFONT quality
// byte): what DeviceContext::kind answers.
enum : int32_t {
    DC_KIND_NONANTIALIASED = 3,
    DC_KIND_ANTIALIASED = 4,
    DC_KIND_CLEARTYPE = 5,
};

// A saved mapping mode. The extents are filled only for MM_ANISOTROPIC.
struct MappingMode {
    int32_t mode = 1;
    Size window_extent;
    Size viewport_extent;
    double factor = 1.0;
};

// A value stack's pop: the last value, which is removed; 0 (nothing to
// restore) when the stack is empty.
template <class T>
T value_stack_pop(Vector<T>& stack)
{
    if (stack.count < 1)
        return T();
    const T v = *stack.last();
    stack.remove_last();
    return v;
}

class DeviceContext {
public:
    // Builds the stacks empty, then init. Registers the object as live.
    DeviceContext();
    // Gives the HDC back by the release mode, ends the object's life (it is
    // no longer valid), then frees the stacks; saved clip regions still on
    // the stack are deleted.
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // --- Virtual operations ---

    // With both viewport components above 0: x_scale = window.cx /
    // viewport.cx, y_scale = window.cy / viewport.cy, and the units their
    // ceilings (at least 1); otherwise nothing. A window re-lays itself out
    // afterwards.
    virtual void scale_set(Size viewport, Size window);
    // The font quality (DC_KIND_*); a window answers from its settings.
    virtual int32_t kind();
    // A printer's device context answers true.
    virtual bool is_printer() const;
    // Called at the end of every hdc_set that changed the HDC.
    virtual void on_hdc_set();

    // --- Life ---

    // Unbound, no scaling, kind DC_KIND_NONANTIALIASED, release mode 0,
    // factor 1.0, no page, one empty font-cache level. The other stacks
    // are left as they are.
    void init();
    // The object is alive (constructed and not yet destroyed). Asks the
    // registry of live objects, never the object's memory, so the static
    // form may be given any pointer, a freed one included.
    bool is_valid() const { return is_valid(this); }
    static bool is_valid(const DeviceContext* dc);

    // --- Binding and release ---

    HDC hdc_get() const { return hdc_; }
    // Binds an HDC (null: unbinds). The HDC already bound: nothing at all.
    // Otherwise the old one is released first; the scales are read again
    // for an anisotropic HDC, the page and the factor from the device, and
    // the top font-cache level is emptied. The release mode is left 0.
    void hdc_set(HDC hdc);
    // Gives the HDC back by the release mode (DeleteDC for 1, ReleaseDC of
    // the screen for 2; a window's DC, 3, is only forgotten) and empties
    // every font-cache level; nothing without an HDC.
    void release();
    // GetDC / GetWindowDC of the window, bound with release mode 3. False,
    // with the object unchanged, for a null window or when the system has
    // no DC for it.
    bool window_dc_get(HWND window);
    bool window_full_dc_get(HWND window);
    // Gives a window's DC back (ReleaseDC) and unbinds; nothing for a null
    // window.
    void window_dc_release(HWND window);
    // Binds an HDC the object then owns (release mode 1).
    void hdc_adopt(HDC hdc);
    // Unbinds the HDC and answers it, giving nothing back and emptying no
    // font cache (the fonts stay the HDC's).
    HDC hdc_detach();
    // Binds the screen's DC, which goes back through ReleaseDC (mode 2).
    void screen_dc_adopt(HDC hdc);
    // The HDC is left alone on release (mode 0).
    void release_mode_none() { release_mode_ = DC_RELEASE_BORROWED; }
    int32_t release_mode_get() const { return release_mode_; }
    // The HDC covers the whole window, non-client area included.
    bool whole_window_get() const { return whole_window_; }
    void kind_set(int32_t kind) { kind_ = kind; }

    // --- Device queries (the value in brackets without an HDC) ---

    int bits_per_pixel() const;      // BITSPIXEL (1)
    int dpi_x() const;               // LOGPIXELSX (1)
    int dpi_y() const;               // LOGPIXELSY (1)
    Size logical_dpi() const;
    // The resolution in logical units per inch, scaling or not.
    double dpi_x_scaled() const;
    double dpi_y_scaled() const;
    // The page in device pixels, as read at the last binding.
    int page_width() const { return page_width_; }
    int page_height() const { return page_height_; }
    Size page_size_get() const { return Size(page_width_, page_height_); }
    // A memory surface records its bitmap's size as its page.
    void page_size_set(Size size)
    {
        page_width_ = size.width;
        page_height_ = size.height;
    }
    // The printable area in device pixels, edges inclusive; all 0 unbound.
    Point printable_offset_get() const { return Point(printable_.left, printable_.top); }
    Rect printable_rect_get() const { return printable_; }

    // --- Fonts: kx_device_context_font.cpp ---
    //
    // Fonts are selected through a stack: every font_push that answers a
    // FontData is undone by one font_pop on the same context before the
    // context is released or its mapping mode popped. The realised fonts
    // stay in a stack of font caches (one per mapping-mode level), the most
    // recently used at the tail of the top cache: that is the current font.

    // Selects the font (made, with its measurements when metrics is true,
    // on first use) and answers it; null, with nothing pushed, without an
    // HDC. A font the system cannot make is still pushed, with nothing
    // selected and no metrics.
    FontData* font_push(const FontDescriptor& font, bool metrics);
    // Selects again the font the last push replaced, restores the text
    // alignment, and makes the font that was current before it current
    // again; nothing without an HDC or with nothing pushed.
    void font_pop();
    int font_depth() const { return font_stack_.count; }
    // FontDescriptor(face, style, size), measured.
    FontData* font_push_face(const char* face, uint32_t style, double size);
    // The interface's control font, measured.
    FontData* font_push_default();
    // The interface's menu font at a scale; the italic form replaces the
    // whole style by FONT_ITALIC.
    FontData* font_push_menu(double scale);
    FontData* font_push_menu_italic(double scale);
    // The menu-bar font: its face, (MenubarFontSize + 0.5) x the menu-bar
    // height x 0.75 points over this context's factor (2..200), bold and
    // italic from the settings.
    FontData* font_push_menubar();
    // The font's height in pixels (pushed with its metrics and popped);
    // -1 without an HDC.
    int font_height(const FontDescriptor& font);
    // The current font: the most recently used entry of the top font cache;
    // null when that cache is empty.
    FontData* font_data_get() const;
    // The characters of the Basic Multilingual Plane the current font
    // holds: per range its first character and its count, one after the
    // other; false, with the list emptied, without an HDC or when the
    // system cannot tell.
    bool unicode_ranges_get(Vector<uint16_t>& ranges) const;

    // The font-cache stack. Its bottom cache is never removed.
    FontCache& font_top_get();
    FontCache& font_cache_top() { return font_top_get(); }
    int font_cache_level_count() const { return font_caches_.count; }
    void font_cache_push_new();
    // Pushes the cache and takes it over; null pushes an empty one.
    void font_cache_push(FontCache* cache);
    // Discards the top cache unless it is the only one.
    void font_cache_pop();
    // Hands the top cache over (the caller deletes it); null when only one
    // is left.
    FontCache* font_cache_take();
    // Empties the top cache.
    void font_cache_clear();
    // Empties every cache; the levels stay.
    void font_caches_clear();
    // Exchanges the whole font-cache stack with the other context's, so
    // that a window's fonts serve the shared paint buffer while it paints.
    void font_caches_swap(DeviceContext& other);

    // --- Simple state on the HDC (nothing without one) ---

    bool path_begin();
    bool path_end();
    bool path_stroke_fill();
    // Whether the background mode is not OPAQUE (false without an HDC).
    bool background_mode_get() const;
    // TRANSPARENT or OPAQUE; whether the previous mode was not OPAQUE
    // (true without an HDC).
    bool background_mode_set(bool transparent);
    void background_color_set(uint32_t colour);
    // A colour with any bit of its top byte set makes the background
    // transparent; any other makes it opaque in that colour.
    void background_set(uint32_t colour);
    // COLORONCOLOR when coarse, else HALFTONE with the brush origin at 0,0.
    void stretch_quality_set(bool coarse);
    void move_to(Point p);

    // --- Scaling: kx_device_context_mapping.cpp ---
    //
    // Device pixels to logical units. Each is the identity while scaling
    // is off; rounding is half away from zero.
    void point_scale(Point& p) const;
    void rect_scale_edges(Rect& r) const;
    // round(length x x_scale) while scaling, else round(length); dc may be
    // null (no scaling).
    static int x_scale_round(const DeviceContext* dc, double length);
    int x_scale_round(double length) const { return x_scale_round(this, length); }
    int y_scale(int length) const;
    // Logical units to device pixels; nothing when a scale is 0.
    void point_unscale(Point& p) const;
    void rect_scale(Rect& r) const;
    // Left and top rounded down, right and bottom up: covers the area.
    void rect_unscale_outer(Rect& r) const;
    int x_unscale(int length) const;
    int y_unscale(int length) const;
    // rect_scale, then the logical origin taken off; the point likewise.
    void rect_to_device(Rect& r) const;
    void point_to_device(Point& p) const;

    // Logical units per point.
    double factor_get() const { return factor_; }
    double factor_scale(double points) const { return points * factor_; }
    double factor_unscale(double value) const { return value / factor_; }
    // Stores max(value, FACTOR_MIN).
    void factor_set(double value);
    // The factor from the device: LOGPIXELSY x y scale x 0.01388888888889,
    // as binding sets it; nothing without an HDC.
    void factor_from_dpi();
    double x_scale_get() const { return x_scale_; }
    double y_scale_get() const { return y_scale_; }
    void scales_get(double* x, double* y) const;
    Size units_get() const { return Size(x_unit_, y_unit_); }
    int x_unit_get() const { return x_unit_; }
    int y_unit_get() const { return y_unit_; }
    // The HDC is in MM_ANISOTROPIC and the scales apply.
    bool scaling_get() const { return scaling_; }
    // Fonts made now are made for an anisotropic mapping.
    bool anisotropic_get() const { return scaling_; }

    // --- Window origins (logical units; 0,0 without an HDC) ---

    Point window_origin_get() const;
    // Answers the previous origin.
    Point window_origin_set(Point origin);
    Point window_origin_reset() { return window_origin_set(Point(0, 0)); }
    // Sets the origin and keeps the one it replaces on the origin stack;
    // answers it.
    Point window_origin_push(Point origin);
    // Keeps the current origin on the stack without changing it.
    void window_origin_save();
    // Takes the last kept origin back and answers it; with an empty stack
    // the current origin, unchanged.
    Point window_origin_pop();
    // window_origin_push of a point given in device pixels; the previous
    // origin comes back in device pixels.
    Point origin_push(int x, int y);
    // The window origin in device pixels.
    Point logical_origin_get() const;
    void point_offset_add(Point& p) const;
    void point_offset_sub(Point& p) const;
    void rect_origin_add(Rect& r) const;
    void rect_origin_sub(Rect& r) const;
    int origin_depth() const { return origins_.count; }

    // --- Mapping modes (nothing without an HDC unless said) ---

    // MM_ANISOTROPIC, scaling on; the scales stay until extents are set.
    void mapping_mode_anisotropic();
    // MM_TEXT, scaling off, scales 1.0, units 1, and the measuring
    // surface's factor.
    void mapping_mode_text();
    // Only while scaling: the extents, then scale_set.
    void mapping_extents_set(Size viewport, Size window);
    // Only while scaling; else 0,0.
    Size viewport_extent_get() const;
    Size window_extent_get() const;
    // Scales 1.0 while not scaling; else read again from the extents.
    void scales_refresh();
    // One inch is 1440 logical units, one point 20.
    void twips_mapping_set();
    // units_per_inch.cx by .cy logical units per inch.
    void points_mapping_set(Size units_per_inch);
    // The other's mapping when it scales; text mapping when it does not and
    // this one does.
    void mapping_copy(const DeviceContext& other);
    // Saves the mapping mode and the factor (even without an HDC, so that
    // the pop stays paired) and opens a new empty font-cache level.
    void mapping_mode_push();
    // mapping_mode_push, then mapping_mode_text.
    void mapping_mode_push_text();
    // Restores the last saved mapping (any mode other than MM_ANISOTROPIC
    // comes back as MM_TEXT) and its factor, and closes its font-cache
    // level (never the bottom one); nothing with an empty stack.
    void mapping_mode_pop();
    int mapping_depth() const { return mappings_.count; }

    // --- The interface gap ---

    // max(1, ceil((factor x ControlFontSize) x (GapFactor x 1.2))).
    int line_size_x() const;
    int line_size_y() const;
    Size line_size_get() const { return Size(line_size_x(), line_size_y()); }
    // 0.16 of the control font size in this context's units, truncated.
    int small_gap_get() const;
    // The thinnest drawn line: max(1, 0.067 units); dc may be null (the
    // screen). (kx_units.cpp)
    static int hairline_width(const DeviceContext* dc);

    // --- Clipping: kx_device_context_clip.cpp ---
    //
    // Without an HDC each does nothing and answers false, unless said.
    //
    // The rectangle widened by one device pixel's worth of units.
    bool clip_intersect_rect(const Rect& r);
    bool clip_exclude_rect(const Rect& r);
    // The region in device pixels; false for a null region.
    bool clip_intersect_region_device(HRGN region);
    // The region relative to the logical origin; the caller's region is
    // not changed.
    bool clip_intersect_region(HRGN region);
    // No clipping at all.
    bool clip_clear();
    // GDI's bounding box (right and bottom exclusive); false, with the
    // whole integer range, without an HDC or when nothing would be drawn.
    bool clip_box_get(Rect& out) const;
    // Keeps a copy of the clip region on the clip stack: null when the HDC
    // has none (and without an HDC), so that the matching pop restores
    // exactly "no clip region".
    void clip_save();
    // Selects the last kept region back (null: no clipping) and deletes
    // it; nothing with an empty stack.
    void clip_pop();
    void clip_push_rect(const Rect& r);
    // The rectangle in device pixels.
    void clip_push_rect_scaled(Rect r);
    void clip_push_region_device(HRGN region);
    void clip_push_region(HRGN region);
    void clip_push_none();
    int clip_depth() const { return clips_.count; }
    // Nothing of the inclusive rectangle needs drawing: no HDC, an inverted
    // rectangle, or no part of it inside the clip region.
    bool rect_invisible(const Rect& r) const;
    // The width of n units of text in the selected font (KX_ALL: up to
    // the terminating zero): text_extent_a / _w's width.
    int text_width_a(const char* text, int n) const;
    int text_width_w(const char16_t* text, int n) const;

    // --- Pen and brush stacks: kx_gdi_objects.cpp ---
    //
    // Selects the pen and keeps the one it replaced (0 without an HDC).
    void pen_push(HPEN pen);
    // Selects the kept pen again (nothing for 0, nor without an HDC);
    // nothing with an empty stack.
    void pen_pop();
    void brush_push(HBRUSH brush);
    // As pen_pop, except that with an HDC the kept brush is selected
    // whatever it is.
    void brush_pop();
    int pen_depth() const { return pens_.count; }
    int brush_depth() const { return brushes_.count; }

    // --- Text output: kx_text_output.cpp ---
    //
    // Texts are a pointer and a length in units (bytes, or UTF-16 units);
    // KX_ALL takes the text up to its zero, a null text has length 0. One
    // call draws at most TEXT_OUTPUT_MAX units: longer texts are cut. Every
    // operation does nothing (false) without an HDC, and a length of 0
    // draws nothing. Flags are TEXT_* below.
    //
    // In the rectangle, placed by flags 4, 8 and 16 (8 wins over 16),
    // clipped to it unless flag 1; a rectangle that is not well-formed then
    // draws nothing. Flag 32 spaces the characters by the font's advances
    // (kerning, overhangs), as the font's widths measure.
    bool text_draw_w(const Rect& rect, const char16_t* text, uint32_t flags, int length);
    // ExtTextOutW at (x, y), the rectangle clipping and filling by flags 1
    // and 2; advances, when given, space the characters, else flag 32
    // asks the font for them.
    bool text_draw_w_advances(int x, int y, const char16_t* text, const Rect& rect, uint32_t flags, int length,
                              const int* advances);
    // The 8-bit form of text_draw_w; flag 64 with 4 lifts the text by a
    // third of the font's internal leading. Nothing for a null text or a
    // rectangle that is not well-formed.
    bool text_draw_in_rect_a(const Rect& rect, const char* text, uint32_t flags, int length, const int* advances);
    bool text_draw_a(int x, int y, const char* text, const Rect& rect, uint32_t flags, int length, const int* advances);
    // Unclipped at (x, y), spaced by the font's advances.
    bool text_draw_at_a(int x, int y, const char* text, int length);
    // By a justification code: 97 centred, 98 right, any other left;
    // always centred vertically.
    bool text_draw_format_a(const Rect& rect, const char* text, int code, int length);
    bool text_draw_format_w(const Rect& rect, const char16_t* text, int code, int length);
    bool text_out_a(int x, int y, const char* text, int length);
    // At most 8,192 units.
    bool text_out_at(int x, int y, const char16_t* text, int length);
    // Lines (CR LF or LF CR one break) centred as a block, each centred
    // across; runs of breaks are one, so empty lines take no room.
    void text_lines_draw_a(const Rect& rect, const char* text, int length);
    // The same with the caller's flags; the block is centred only with
    // flag 4.
    void text_lines_draw_w(const Rect& rect, const char16_t* text, uint32_t flags, int length);
    // A text in which '&' marks the next character as the access key,
    // drawn underlined; an '&' at the end stops the drawing. Nothing
    // without a font.
    void text_mnemonic_draw(int x, int y, const String& text);
    // Its width as drawn; 0 without a font.
    int text_mnemonic_width(const String& text);
    // The text's outline as a path, stroked with the pen and filled with
    // the brush; by a justification code across, centred down.
    bool text_path_draw(const Rect& rect, const char* text, int code);
    bool text_path_draw_with(const Rect& rect, const char* text, Brush& brush, Pen& pen, int code);
    // Filled in one colour and outlined in another, left and centred down.
    bool text_outline_draw(const Rect& rect, const char* text, uint32_t fill, uint32_t outline);
    // GetTextExtentPoint32 after the text justification is reset; 0,0
    // without an HDC or on failure.
    Size text_extent_a(const char* text, int length) const;
    Size text_extent_w(const char16_t* text, int length) const;
    uint32_t text_color_get() const;
    void text_color_set(uint32_t colour);
    // SetTextJustification(0, 0).
    void text_justification_clear();

    // --- Plain fills, gradients, surfaces, tiling: kx_fill.cpp ---
    //
    // Every operation answers false and draws nothing without an HDC.
    // Colours are 0x00BBGGRR; one with bits in its top byte is refused by
    // the fills that make a brush of it.

    // FillRect of the rectangle in a temporary solid brush; false for an
    // empty rectangle.
    bool rect_fill(const Rect& r, uint32_t colour);
    // A frame n pixels thick inside the rectangle by four PATCOPY bands;
    // false for n below 1 or an empty rectangle.
    bool patblt_fill(const Rect& r, uint32_t colour, int thickness);
    // The frame (for a positive width) with the rectangle deflated by it,
    // then the fill; the fill's result.
    bool rect_fill_framed(Rect r, uint32_t fill, uint32_t frame, int frame_width);
    // PATCOPY of the rectangle with the brush; false for a null brush or
    // an empty rectangle.
    bool rect_pattern_fill(const Rect& r, const Brush& brush);
    bool region_fill_brush(const Region& region, const Brush& brush);
    // A temporary solid brush; colours above 0xFFFFFF are refused.
    bool region_fill(const Region& region, uint32_t colour);
    bool region_frame(const Region& region, const Brush& brush, Size frame);
    // Both, true only when both succeed.
    bool region_fill_framed(const Region& region, const Brush& fill, const Brush& frame, Size frame_size);

    // Gradients. Horizontal (flag 1) runs c1 at the left to c2 at the
    // right; otherwise c1 at the top to c2 at the bottom. Without
    // GradientFill they draw in bands (two colours) or blocks (four
    // corners), their colours kept continuous across a clip box.
    bool gradient_fill(Color c1, Color c2, uint32_t flags, const Rect& r);
    bool gradient_fill_mesh(Color top_left, Color top_right, Color bottom_left, Color bottom_right, Color centre,
                            const Rect& r);
    bool gradient_fill_corners(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    // The corner gradient of the region's bounding box, clipped to it.
    bool gradient_fill_corners_region(const Region& region, Color c1, Color c2, Color c3, Color c4);
    // Four triangles from the centre to each edge; without GradientFill
    // the centre colour fills the rectangle.
    bool gradient_fill_edges_center(const Rect& r, Color left, Color top, Color right, Color bottom, Color centre);
    bool gradient_fill_edges(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    bool gradient_fill_center(const Rect& r, Color c1, Color c2);
    bool gradient_fill_double_h(const Rect& r, Color c1, Color c2, Color c3);
    bool gradient_fill_double_v(const Rect& r, Color c1, Color c2, Color c3);
    bool gradient_fill_triple_h(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    bool gradient_fill_triple_v(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    bool gradient_fill_split_h(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    bool gradient_fill_split_v(const Rect& r, Color c1, Color c2, Color c3, Color c4);
    bool gradient_fill_slope_down(const Rect& r, Color c1, Color c2, Color c3);
    bool gradient_fill_slope_up(const Rect& r, Color c1, Color c2, Color c3);

    // Paints the rectangle with the surface at its intensity x factor:
    // the colour layer (image types 0 and 2), then the image. False when
    // the colour layer fails, or when the surface wants an image it does
    // not have: the rectangle then shows SURFACE_MISSING_IMAGE.
    bool surface_paint(const Rect& r, const Surface& surface, uint32_t flags, double factor);
    // The surface inside a rounded rectangle (corners 0.17 of its height)
    // outlined in the surface's average colour, lightened or darkened.
    bool surface_pill_paint(const Rect& r, const Surface& surface);
    // The Icon's rendition of the tile size and brightness, tiled.
    bool texture_fill(const Rect& r, Icon& icon, Size tile, Point origin, int stagger, uint32_t flags,
                      double brightness);
    // Tiles the bitmap over the rectangle, whose top-left pixel shows the
    // tile's pixel at the origin (see FILL_TILE_RELATIVE), each further row
    // of tiles shifted by the stagger; tiles outside the clip box are skipped, and tiling stops
    // after the row in which TILE_PIECES_MAX pieces were passed.
    bool bitmap_tile(DDBitmap& tile, int stagger, uint32_t flags, Rect r, Point origin);

    // --- Bitmaps and icons: kx_bitmap_draw.cpp ---
    //
    // Flags are DRAW_* (kx_memory_dc.h).

    // The whole picture stretched into the rectangle.
    bool dib_draw(const DIB& dib, const Rect& dest, uint32_t flags);
    // The source rectangle (from the picture's top) stretched into the
    // destination: with DRAW_TRANSPARENT through the picture's
    // transparency, else StretchDIBits copying, dimmed (DRAW_DIM) or
    // brightened (DRAW_BRIGHT). False for a picture less than a pixel wide.
    bool dib_draw_part(const DIB& dib, const Rect& dest, const Rect& source, uint32_t flags);
    // A packed DIB of `size` bytes, checked whole before it is read.
    bool packed_dib_draw(const void* packed, size_t size, const Rect& dest);
    // Area-averaging resample at a brightness; a paletted picture's
    // transparent pixels are left out and mostly transparent output pixels
    // stay transparent (or take the transparent colour, DRAW_KEYED).
    bool dib_draw_resampled(const DIB& dib, const Rect& dest, uint32_t flags, double brightness);
    bool stretch_blt_from(HDC source, const Rect& source_rect, const Rect& dest);
    // The whole bitmap; with DRAW_TRANSPARENT and a mask, the mask ANDed
    // then the image ORed.
    bool stretch_copy(DDBitmap& bitmap, const Rect& dest, uint32_t flags);
    bool ddbitmap_draw(DDBitmap& bitmap, Point dest);
    // From the measuring DC (the screen).
    bool screen_copy(Point source, Size size, Point dest);
    // The rectangle read into the picture; false for an empty rectangle.
    bool capture_to_dib(DIB& dib, const Rect& r);
    // DrawIconEx of a system icon stretched to the rectangle.
    bool hicon_draw(const Rect& r, HICON icon);
    // The entry point: mode 0 draws the picture directly at brightness 1.0
    // without DRAW_BRIGHT or DRAW_DIM, else through a rendition; mode 2
    // blended; any other mode through a rendition.
    bool icon_draw(Icon& icon, const Rect& r, uint32_t flags, int mode, double brightness);
    bool icon_draw_rendition(Icon& icon, const Rect& r, uint32_t flags, double brightness);
    bool icon_draw_alpha(Icon& icon, const Rect& r, uint32_t flags, double brightness);
    bool icon_draw_blended(Icon& icon, const Rect& r, uint32_t flags, double brightness);

    // --- Lines, shapes and tinted glyphs: kx_shapes.cpp, kx_glyph_cache.cpp ---
    //
    // Rectangles are inclusive; the shapes GDI draws without their right
    // and bottom edge are widened by one device pixel's worth of units.
    // Every operation answers false (or does nothing) without an HDC; those
    // that make a pen or a brush of a colour refuse one above 0xFFFFFF.
    // Pens and brushes an operation makes are pushed, popped and deleted
    // by it, so the caller's selection is left as it was.

    bool line_to(int x, int y);
    // From (left, top) to (right, bottom) with the selected pen.
    bool line_draw(const Rect& line);
    bool line_draw_xy(int x1, int y1, int x2, int y2);
    // With a solid one-pixel pen of the colour.
    bool line_draw_color(int x1, int y1, int x2, int y2, uint32_t colour);
    // A line in the main colour from (x, y) n steps of (dx, dy) long, and
    // beside it, shifted by (dx, 0) and by (0, dy), two lines in the main
    // colour moved 70% toward each side colour: a softened diagonal.
    bool line_triple_draw(int x, int y, int dx, int dy, uint32_t main, uint32_t side1, uint32_t side2, int n);
    bool pixel_set(int x, int y, uint32_t colour);
    // Outlined with the selected pen, filled with the selected brush.
    bool rectangle_draw(const Rect& r);
    // The outline only, with the selected pen.
    bool rect_outline_hollow(const Rect& r);
    bool rect_outline(const Rect& r, const Pen& pen);
    // The outline moved inwards so that the pen's width stays inside the
    // rectangle: a 3-pixel pen on (0,0)-(9,9) covers exactly 0..9.
    bool frame_draw(Rect r, const Pen& pen);
    // Both diagonals with the selected pen.
    bool diagonals_draw(const Rect& r);
    bool polygon_draw(const Point* points, int count);
    bool triangle_draw(int x1, int y1, int x2, int y2, int x3, int y3);

    bool ellipse_draw(const Rect& r);
    bool ellipse_draw_with(const Rect& r, const Pen& pen, const Brush& brush);
    // Filled with the colour, no outline.
    bool ellipse_fill(const Rect& r, uint32_t colour);
    // The whole ellipse's outline with the selected pen; the rectangle's
    // right and bottom are passed as they are.
    bool ellipse_outline(const Rect& r);
    bool ellipse_outline_with(const Rect& r, const Pen& pen);
    bool ellipse_outline_color(const Rect& r, uint32_t colour, int width);
    // The ellipse of the square of side s centred on the point.
    bool circle_draw(Point centre, int side);
    bool circle_draw_with(Point centre, int side, const Pen& pen, const Brush& brush);
    bool circle_fill(Point centre, int side, uint32_t colour);
    // The four points (x, y-h), (x+h, y), (x, y-h+s-1), (x+h-s+1, y),
    // h = s >> 1.
    bool diamond_draw(Point centre, int size);
    bool diamond_draw_with(Point centre, int size, const Pen& pen, const Brush& brush);
    bool diamond_fill(Point centre, int size, uint32_t colour);
    // A triangle filling the rectangle, pointing up (1), right (2), down
    // (3) or left (4); other directions draw nothing.
    bool triangle_in_rect(int direction, const Rect& r);
    // The triangle fitted into the rectangle by the SHAPE_* flags.
    bool triangle_fit_draw(int direction, uint32_t flags, Rect r);
    // An isosceles triangle with its tip at the point, pointing along the
    // bearing (degrees, 0 up, 90 right), `length` long and `base` wide.
    bool bearing_triangle_draw(int base, int length, Point tip, double bearing);
    bool bearing_triangle_fill(int base, int length, Point tip, double bearing, uint32_t colour);
    // A shaft width wide from the tail with a triangular head at the head
    // point.
    bool shaft_arrow_draw(int width, Point head, Point tail, uint32_t colour);
    // Both diagonals of the rectangle less 8% at each edge, with a flat
    // pen max(1, (min(width, height) + 3) / 4) wide.
    bool cross_mark_draw(Rect r, uint32_t colour);
    // A square-root sign filling the rectangle.
    bool radical_draw(const Rect& r, uint32_t colour, int pen_width);
    // Four small bars around the centre, sized in points.
    bool crosshair_draw(uint32_t colour, Point centre);
    // Two rounded bands, the outer lighter and the inner darker than the
    // colour; a gap rectangle (widened by `widening` left and right) is
    // left out of both.
    bool rounded_frame_draw(const Rect& r, uint32_t colour, int thickness, const Rect* gap, int widening);
    bool round_ring_fill(const Rect& r, uint32_t colour, int thickness, const Rect* gap, int widening,
                         int outer_corner, int inner_corner);

    // The check box: a black frame max(1, height / 20) wide around the box
    // colour, and with SHAPE_CHECKED the mark in the mark colour.
    bool check_box_draw(uint32_t box, uint32_t mark, uint32_t flags, const Rect& r);
    // The radio button's face, its dot in the checked colour with
    // SHAPE_CHECKED.
    bool radio_button_draw(uint32_t face, uint32_t checked, uint32_t flags, const Rect& r);
    // A direction arrow (1 up, 2 right, 3 down, 4 left): the tinted
    // picture for a small single-colour square without flags, else a
    // polygon outlined and filled in the two colours.
    bool arrow_draw(const Rect& r, int direction, uint32_t flags, uint32_t fill, uint32_t outline);
    // The tinted X picture.
    bool cross_glyph_draw(const Rect& r, uint32_t colour);

    // --- Frames and borders: kx_frames.cpp ---
    //
    // Rectangles are inclusive, widths in logical units; flags are FRAME_*.
    // Light and dark are the colour lightened by +0.15 and -0.15, swapped
    // for a sunken frame.

    // The 3-D frame of one colour.
    bool frame_3d_draw(const Rect& r, uint32_t colour, uint32_t flags, int width);
    // With FRAME_CAPSULE the lit and shaded halves of a capsule (the base
    // colour unused); otherwise the black edge, then the bevel. False for a
    // width of 0 or less.
    bool frame_bevel_draw(uint32_t base, uint32_t light, uint32_t dark, uint32_t flags, int width, Rect r);
    // Four strips, the top one owning the top-right corner and the left one
    // the bottom-left; the width is clamped to (min(width, height) - 1) / 2.
    // Frames wider than 2 get mitred, shaded corners when the setting
    // "EnhancedBorders" is on.
    bool bevel_frame_draw(const Rect& r, uint32_t base, uint32_t light, uint32_t dark, int width);
    // Window and menu borders: 0 Solid, 1 Outset, 2 Inset, 3 Peak,
    // 4 Valley, 5 Dome, 6 Bowl; other types draw as Solid.
    void border_type_draw(int type, uint32_t colour, int width, uint32_t flags, Rect r);

    // --- Surface borders: kx_borders.cpp ---
    //
    // The border of a surface in the style of its colour type, each colour
    // scaled by the brightness first; nothing for a width of 0 or less.
    // Types without a border style of their own get a 3-D frame of colour 1.
    void surface_border_draw(const Rect& r, const Surface& surface, int width, uint32_t flags, double brightness);
    // The renderers, in the surface's colours; strips along the gradient
    // are lit (top, left) or shaded (bottom, right) copies of it, strips
    // across it solid. Nothing for an inverted rectangle.
    void border_gradient2_draw(const Rect& r, Color c1, Color c2, int width, uint32_t flags);
    // c1 top left, c2 top right, c3 bottom left, c4 bottom right.
    void border_corner_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width, uint32_t flags);
    void border_double_draw(const Rect& r, Color c1, Color c2, Color c3, int width, uint32_t flags);
    void border_triple_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width, uint32_t flags);
    void border_split_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width, uint32_t flags);
    // c1 left, c2 top, c3 right, c4 bottom.
    void border_edge_draw(const Rect& r, Color c1, Color c2, Color c3, Color c4, int width, uint32_t flags);

    // --- Menu highlights: kx_dividers.cpp ---

    // A menu item's highlight: the slice of the surface at the position
    // (0.0 the top of the area the surface covers, 1.0 its bottom), the
    // upper half a little darker and the lower half lighter.
    void surface_slice_paint(const Rect& r, const Surface& surface, double position);

    // --- Arrows: kx_arrows.cpp ---
    //
    // Bearings in degrees, 0 up and 90 right.

    // A line from the tail with a head at the tip, unit wide, the head at
    // most 7 units long and 5 wide and at most half the arrow.
    bool arrow_line_draw(int unit, uint32_t colour, Point tip, Point tail);
    // The head's triangle with the selected pen and brush.
    bool arrow_head_fill(int length, int width, int x, int y, double bearing);
    // A head with a notched back, with the selected pen and brush; nothing
    // unless both sides are above 1.
    bool dart_draw(int width, int length, Point tip, double bearing);
    bool dart_fill(int width, int length, uint32_t colour, Point tip, double bearing);
    // The two strokes of an open head with the selected pen; chevron_draw
    // strokes them max(width, length) / 4 wide in the colour.
    bool chevron_strokes(int width, int length, Point tip, double bearing);
    bool chevron_draw(int width, int length, uint32_t colour, Point tip, double bearing);

    // --- Framed fills: kx_framed_fills.cpp ---

    // For a positive width the 3-D frame, then the inside filled with the
    // colour; the fill's result.
    bool rect_fill_3d_framed(uint32_t colour, int width, uint32_t flags, Rect r);
    // The fill (with FRAME_CAPSULE only the capsule inside the frame),
    // then for a width of 1 or more the 3-D frame; false when the fill
    // failed.
    bool rect_fill_3d(const Rect& r, uint32_t colour, uint32_t flags, int width);
    // The surface's border of the width around the rectangle and the
    // surface inside it; FRAME_CAPSULE clips the surface to a capsule and
    // answers true.
    bool surface_rect_paint(const Surface& surface, int border, uint32_t flags, Rect r, double factor);
    // For a positive width the border of that type (border_type_draw),
    // then the surface inside it.
    bool surface_paint_bordered(const Surface& surface, int type, uint32_t colour, int width, uint32_t flags, Rect r);
    // The background with its border, then the bar filling the fraction of
    // the inside from the left (PROGRESS_FROM_BOTTOM: from the bottom);
    // PROGRESS_DIMMED paints both at 0.8.
    bool progress_bar_draw(int border, const Surface& background, const Surface& bar, uint32_t flags, Rect r,
                           double fraction);
    // The surface with its border, then the glyph inside it (GLYPH_*
    // flags) in the colour at the factor's lightness; a positive margin is
    // the share of the width and height left free at each side.
    bool glyph_on_surface_draw(int glyph, uint32_t colour, const Surface& surface, int border, uint32_t flags,
                               float margin, Rect r, double factor);

    // --- Dividers: kx_dividers.cpp ---

    // A table's column divider: 1 Solid, 2 Outset, 3 Inset, 4 Dome, 5 Bowl
    // (others as Solid). False for an inverted rectangle.
    bool divider_draw(int style, uint32_t colour, Rect r);

private:
    uint32_t stamp_ = 0;
    HDC hdc_ = 0;
    double x_scale_ = 1.0;
    double y_scale_ = 1.0;
    int32_t x_unit_ = 1;
    int32_t y_unit_ = 1;
    double factor_ = 1.0;
    int32_t page_width_ = 0;
    int32_t page_height_ = 0;
    Rect printable_;
    int32_t release_mode_ = DC_RELEASE_BORROWED;
    int32_t kind_ = DC_KIND_NONANTIALIASED;
    bool scaling_ = false;
    bool whole_window_ = false;

    // The save stacks. Each push is paired with one pop by its painter.
    Vector<Point> origins_;
    Vector<FontCache> font_caches_; // at least one level
    // What one font_push replaced.
    struct FontStackEntry {
        HFONT previous = 0;          // 0: nothing was selected by the push
        uint32_t alignment = 0;      // the text alignment before the push
        FontCache::BucketT* mru = nullptr; // the current font before the push
        FontCache* cache = nullptr;  // the cache mru lives in
    };
    Vector<FontStackEntry> font_stack_;
    String font_key_;                // scratch: the key of the font being pushed
    Vector<HPEN> pens_;
    Vector<HBRUSH> brushes_;
    Vector<HRGN> clips_;       // 0: no clip region when saved
    Vector<MappingMode> mappings_;

    // Open pushes name the font that was current before them; a cache that
    // is emptied, removed or handed over takes those names with it (null:
    // every cache).
    void font_names_forget(const FontCache* cache);
    // Whether an open push names the entry.
    bool font_named(const FontCache::BucketT* entry) const;
    // Keeps the newest keep entries, but never one an open push names nor
    // the newest.
    void font_cache_trim(FontCache& cache, int keep);

    // Widening of an inclusive rectangle for GDI.
    int edge_x() const { return scaling_ ? x_unit_ : 1; }
    int edge_y() const { return scaling_ ? y_unit_ : 1; }
};

// The global measuring surface: bound to the screen's DC at framework
// start-up, unbound at shutdown. Its factor stands for the screen's when a
// device context returns to MM_TEXT.
DeviceContext& measure_dc_get();
// GetDC of the screen, bound with release mode 2; false when the system
// gives none.
bool measure_dc_attach_screen();
// Unbinds it, which gives the screen's DC back.
void measure_dc_detach();
// GradientFill as the system offers it (msimg32's entry); null when it has
// none, and then every gradient draws its fallback.
PfGradientFillProc gradient_fill_proc();

// Points x the measuring surface's vertical resolution / 72.
double measure_points_to_pixels(double points);

// max(1, ceil(LOGPIXELSY of the measuring surface x 0.01388888888889 x
// ControlFontSize x (GapFactor x 1.2))): the gap on the screen.
int line_size_default();

} // namespace kx
