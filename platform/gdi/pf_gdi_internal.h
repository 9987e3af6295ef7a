#pragma once
// What the sources of the drawing layer share: the handle table, the
// objects behind the handles and the device context's state. Only files of
// platform/gdi include this header; the framework sees pf_gdi*.h.

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/pf_gdi.h"

namespace kx::gdi {

// Every drawing object. An object stays alive while a device context has
// it selected or a saved state of one still names it: DeleteObject then
// only marks it, and it goes when the last reference does.
struct Object {
    virtual ~Object() = default;
    uint32_t kind = 0;
    HGDIOBJ handle = 0;
    int32_t references = 0;
    bool stock = false;
    bool delete_pending = false;
};

// The handle table. handle_add takes the object and answers its handle (0
// when the table is full: error 8). handle_get answers the live object of
// a handle when its kind is one of `kinds` (a bit per kind, kind_bit), else
// null with the thread's last error at 6.
HGDIOBJ handle_add(std::unique_ptr<Object> object);
constexpr uint64_t kind_bit(uint32_t kind) { return kind < 64 ? uint64_t(1) << kind : 0; }
Object* handle_get(HGDIOBJ handle, uint64_t kinds);
template <class T>
T* handle_as(HGDIOBJ handle, uint32_t kind) {
    return static_cast<T*>(handle_get(handle, kind_bit(kind)));
}
// The kind a handle was made for (its top byte); 0 for none.
uint32_t handle_kind(HGDIOBJ handle);
// Deletes a handle's object now, or once its last reference goes. Stock
// objects are never deleted (true all the same, as on Windows).
bool handle_delete(HGDIOBJ handle);
void handle_ref(HGDIOBJ handle);
void handle_unref(HGDIOBJ handle);
// The object of a handle that a DC holds selected, answered also once
// DeleteObject has marked it: it lives on until the DC lets it go.
Object* handle_get_held(HGDIOBJ handle, uint64_t kinds);
// How many objects the table holds (tests check nothing leaks).
uint32_t handle_count();

// Pixels of an image: rows of 32-bit 0xAARRGGBB words, `data` pointing at
// the top row; `stride` is negative for a bottom-up DIB. GDI drawing ignores
// the top byte; Cairo writes 0xFF there and the layer's own pixel writes do
// the same, so a pixel the layer drew reads back opaque. Only AlphaBlend
// reads it, from sources whose alpha the caller set.
struct Pixels {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(data + intptr_t(y) * stride); }
    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};

// A pixman region with value semantics.
struct ClipRegion {
    pixman_region32_t r;
    ClipRegion() { pixman_region32_init(&r); }
    explicit ClipRegion(const PfRect& box) {
        pixman_region32_init_rect(&r, box.left, box.top, uint32_t(box.right - box.left), uint32_t(box.bottom - box.top));
    }
    ClipRegion(const ClipRegion& o) { pixman_region32_init(&r); pixman_region32_copy(&r, &o.r); }
    ClipRegion& operator=(const ClipRegion& o) {
        if (this != &o) pixman_region32_copy(&r, &o.r);
        return *this;
    }
    ~ClipRegion() { pixman_region32_fini(&r); }
    bool empty() const { return !pixman_region32_not_empty(&r); }
};

struct Pen : Object {
    uint32_t style = 0;       // PS_* with the PS_TYPE, end-cap and join bits
    int32_t width = 0;        // logical units; 0 is one device pixel
    COLORREF color = 0;
    bool extended = false;    // ExtCreatePen
    uint32_t brush_style = 0; // for a geometric pen: BS_*
    uint32_t hatch = 0;
    std::vector<uint32_t> user_style;  // PS_USERSTYLE dash lengths
};

struct Brush : Object {
    uint32_t style = 0;  // BS_*
    COLORREF color = 0;
    uint32_t hatch = 0;  // HS_* of a hatched brush
    // A pattern brush's pixels (top-down, 0x00RRGGBB). A monochrome pattern
    // takes the DC's text and background colours when drawn: its pixels are
    // then 0 (text colour) or 0xFFFFFF (background colour).
    std::vector<uint32_t> pattern;
    int32_t pattern_width = 0;
    int32_t pattern_height = 0;
    bool pattern_mono = false;
};

struct Region : Object {
    ClipRegion region;
};

// A bitmap's pixel memory, zeroed without a pass that clears it: a large
// block is mapped from the system, whose pages come zeroed and cost nothing
// until they are drawn on (a window's surface, the screen's), a small one
// comes from calloc. Not copyable; freed with its owner.
class PixelMemory {
public:
    PixelMemory() = default;
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    // Zeroed memory of the size, what was held freed; false when memory
    // runs out (nothing is then held).
    bool allocate(size_t bytes);
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void free();
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

struct Bitmap : Object {
    ~Bitmap() override;
    // The pixels live in `memory`; `pixels` addresses them top row first
    // (a bottom-up DIB section's through a negative stride).
    PixelMemory memory;
    Pixels pixels;
    cairo_surface_t* surface = nullptr;  // over `pixels`, CAIRO_FORMAT_RGB24
    uint16_t bits_pixel = 32;            // what GetObject reports: 1 or 32 here
    bool dib_section = false;
    HDC selected_in = 0;
};

// A bitmap of the given size with its pixels zeroed; bits_pixel 1 keeps
// only black and white. null for a side of 0 or less or above 32,768, or
// when memory runs out.
std::unique_ptr<Bitmap> bitmap_make(int32_t width, int32_t height, uint16_t bits_pixel);

enum class DcKind { memory, surface, printer, information };

// What SaveDC keeps and RestoreDC brings back.
struct DcState {
    int32_t map_mode = PF_MM_TEXT;
    PfPoint window_org, viewport_org;
    PfSize window_ext{1, 1}, viewport_ext{1, 1};
    int32_t bk_mode = PF_OPAQUE;
    COLORREF bk_color = 0xFFFFFF;
    COLORREF text_color = 0;
    int32_t rop2 = PF_R2_COPYPEN;
    int32_t stretch_mode = PF_BLACKONWHITE;
    int32_t poly_fill_mode = PF_ALTERNATE;
    int32_t arc_direction = PF_AD_COUNTERCLOCKWISE;
    PfPoint brush_org;
    uint32_t text_align = 0;
    int32_t char_extra = 0;
    int32_t justify_extra = 0;
    int32_t justify_breaks = 0;
    PfPoint position;  // logical
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    bool has_clip = false;
    ClipRegion clip;  // device pixels; meaningful while has_clip
};

// What a printer DC adds (the print job); the printing source derives it.
struct DcExtension {
    virtual ~DcExtension() = default;
};

struct Dc : Object {
    ~Dc() override;
    DcKind dc_kind = DcKind::memory;
    // What the DC draws on: the selected bitmap's surface for a memory DC,
    // the bitmap it was made over for a surface DC, a PDF page for a
    // printer. pixels is empty when the target has no pixels (PDF).
    cairo_surface_t* target = nullptr;
    Pixels pixels;
    int32_t width = 0, height = 0;  // device pixels
    int32_t dpi_x = 96, dpi_y = 96;
    int32_t bits_pixel = 32;
    int32_t physical_width = 0, physical_height = 0;
    int32_t physical_offset_x = 0, physical_offset_y = 0;
    int32_t size_mm_x = 0, size_mm_y = 0;
    DcState state;
    std::vector<DcState> saved;
    // A window's device context (the window layer's, over a surface a
    // top-level window shares with its children): device pixel (0, 0) is
    // pixel `origin` of the target, and nothing outside `system` (target
    // pixels, while has_system) is ever drawn, as Windows' DC origin and
    // system region. Inside the layer device coordinates are target
    // pixels; the calls that show device coordinates to the caller
    // (LPtoDP, DPtoLP, the clip-region calls, the brush origin) take the
    // origin off. SaveDC keeps neither.
    PfPoint origin;
    bool has_system = false;
    ClipRegion system;
    std::unique_ptr<DcExtension> job;

    // An open or closed path, in device coordinates (BeginPath/EndPath).
    // path_recorder collects it in Cairo's device space (pixel (x, y)
    // covers [x, x+1) x [y, y+1)); text joins an open path by
    // cairo_glyph_path on path_recorder, with the glyphs placed where
    // cairo_show_glyphs would draw them. EndPath keeps it flattened in path.
    bool path_open = false;
    bool path_closed = false;
    cairo_path_t* path = nullptr;
    cairo_t* path_recorder = nullptr;

    // Code that touches `pixels` directly calls cairo_surface_flush(target)
    // before and cairo_surface_mark_dirty(target) after, so Cairo's view
    // and ours stay one.
    // The cairo context over target, its clip kept in step with the state
    // (context()), with an identity matrix outside a drawing call.
    cairo_t* cr = nullptr;
    uint64_t clip_serial = 1;
    uint64_t cr_clip_serial = 0;
};

Dc* dc_get(HDC dc);

// A memory DC over a monochrome bitmap keeps black and white only: a
// colour goes to the nearer of the two, as SetPixel does there.
bool dc_monochrome(const Dc& dc);
// A DC of the kind with GDI's default state, its objects referenced, no
// target and the screen's resolution: the maker sets the rest and adds it
// to the handle table.
std::unique_ptr<Dc> dc_new(DcKind kind);

// MoveToEx on a DC with an open path starts a new figure there (device
// pixels).
void path_move_to(Dc& dc, PfPoint device);

// Makes `region` (device pixels; null: none) the DC's clip, as SelectObject
// of a region and SelectClipRgn do; answers the clip's complexity
// (NULLREGION 1, SIMPLEREGION 2, COMPLEXREGION 3).
int32_t dc_clip_select(Dc& dc, const ClipRegion* region);
int32_t region_complexity(const ClipRegion& region);

// Row y (taken modulo 8) of a hatch brush's 8-by-8 pattern: bit 7 is the
// leftmost pixel, a set bit is drawn in the brush's colour and a clear one
// is background. 0 for an unknown style.
uint8_t hatch_bits(uint32_t hatch, int32_t y);

// Makes one of the stock fonts (SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT,
// ANSI_FIXED_FONT, OEM_FIXED_FONT, SYSTEM_FIXED_FONT, DEVICE_DEFAULT_FONT),
// marked stock; 0 for another index (error 87) or when no face serves it.
// The font source implements it; the core calls it once per index.
HFONT font_stock_make(int32_t index);

// A context on the DC's target with the DC's clip applied and an identity
// matrix: drawing calls work in device pixels. Callers bracket their work
// with cairo_save/cairo_restore. null without a target.
cairo_t* dc_context(Dc& dc);
// Call after every change to state.clip or state.has_clip.
inline void dc_clip_changed(Dc& dc) { ++dc.clip_serial; }
// The clip as a region in device pixels: the state's clip intersected with
// the surface, or the surface when there is none.
ClipRegion dc_visible(const Dc& dc);

// Selecting a bitmap into a memory DC points the DC at its pixels.
void dc_target_set(Dc& dc, cairo_surface_t* target, const Pixels& pixels, int32_t width, int32_t height);
// Points a DC made by pf_create_surface_dc at a surface bitmap (the same
// or another, which it then holds instead), with its origin and system
// region (null: none) in the surface's pixels: the window layer's DCs
// follow their windows with it. False for a DC of another kind or a bad
// bitmap.
bool dc_window_set(HDC dc, HBITMAP surface, PfPoint origin, const ClipRegion* system);
// The brush origin in target pixels.
inline PfPoint brush_origin(const Dc& dc) {
    return PfPoint{dc.state.brush_org.x + dc.origin.x, dc.state.brush_org.y + dc.origin.y};
}

// Logical to device coordinates, by the mapping mode, origins and extents.
// The integer forms round half away from zero, as GDI does.
void lp_to_dp(const Dc& dc, double& x, double& y);
void dp_to_lp(const Dc& dc, double& x, double& y);
PfPoint lp_to_dp(const Dc& dc, PfPoint p);
PfPoint dp_to_lp(const Dc& dc, PfPoint p);
// Device pixels per logical unit (negative where the axis turns round).
double x_factor(const Dc& dc);
double y_factor(const Dc& dc);
// A logical length as device pixels along one axis (absolute, rounded).
int32_t length_to_device_x(const Dc& dc, int32_t length);
int32_t length_to_device_y(const Dc& dc, int32_t length);
// A logical rectangle in device pixels, sorted so left <= right.
PfRect rect_to_device(const Dc& dc, const PfRect& r);

// The colour GDI draws for a COLORREF on this DC: palette-index forms
// (0x01xxxxxx, 0x02xxxxxx) lose their top byte.
inline COLORREF color_solid(COLORREF c) { return c & 0x00FFFFFFu; }
inline void cairo_color(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, pf_red(c) / 255.0, pf_green(c) / 255.0, pf_blue(c) / 255.0);
}
// 0x00RRGGBB as stored in a pixel, from 0x00BBGGRR.
inline uint32_t pixel_of(COLORREF c) {
    return (uint32_t(pf_red(c)) << 16) | (uint32_t(pf_green(c)) << 8) | pf_blue(c);
}
inline COLORREF color_of_pixel(uint32_t p) { return pf_rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)); }

}  // namespace kx::gdi
