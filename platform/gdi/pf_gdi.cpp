// Device contexts: creation, state, mapping, object selection and pixels.

#include "platform/gdi/pf_gdi.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/gdi/pf_gdi_image_internal.h"
#include "platform/gdi/pf_gdi_internal.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_backend.h"

namespace kx {
namespace gdi {
namespace {

// The mutex and the value it guards are function statics, built at first use, so code running
// during static initialisation can already ask for the screen.
std::mutex& screen_lock() {
    static std::mutex m;
    return m;
}
PfScreen& screen_value() {
    static PfScreen s;
    return s;
}

constexpr int32_t max_bitmap_side = 32768;
// Public stock indexes run from 0 to 19. The default bitmap sits at 21, outside that range, so
// pf_get_stock_object never hands it out by index.
constexpr int32_t stock_count = 20;
// GDI's default bitmap: the 1-by-1 monochrome one every memory DC starts with.
constexpr int32_t default_bitmap_index = 21;

// Converts to int32_t with clamping, since casting an out-of-range double is undefined. 2.5 gives
// 3 and -2.5 gives -3, so mirrored coordinates round symmetrically; 3e9 gives the largest int32_t.
int32_t round_away(double v) {
    double r = std::round(v);  // halves away from zero
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

std::unique_ptr<Pen> pen_make(uint32_t style, COLORREF color) {
    auto p = std::make_unique<Pen>();
    p->kind = PF_OBJ_PEN;
    p->style = style;
    p->color = color;
    return p;
}

std::unique_ptr<Brush> brush_make(uint32_t style, COLORREF color) {
    auto b = std::make_unique<Brush>();
    b->kind = PF_OBJ_BRUSH;
    b->style = style;
    b->color = color;
    return b;
}

// The stock objects, made once and never deleted.
struct Stock {
    // Indexed by the stock constants; an index that stock() does not fill stays 0, which callers
    // read as no object.
    HGDIOBJ objects[default_bitmap_index + 1] = {};
};

// The flag is set while the object is still owned here, so the handle is a stock one from the
// moment it exists.
HGDIOBJ stock_add(std::unique_ptr<Object> object) {
    object->stock = true;
    return handle_add(std::move(object));
}

// The static initialiser runs once even when several threads arrive together, and the table is
// never freed, so its handles stay usable during shutdown.
const Stock& stock() {
    static Stock* s = [] {
        auto* st = new Stock;
        st->objects[PF_WHITE_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0xFFFFFF));
        st->objects[PF_LTGRAY_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0xC0C0C0));
        st->objects[PF_GRAY_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0x808080));
        st->objects[PF_DKGRAY_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0x404040));
        st->objects[PF_BLACK_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0));
        st->objects[PF_NULL_BRUSH] = stock_add(brush_make(PF_BS_NULL, 0));
        st->objects[PF_WHITE_PEN] = stock_add(pen_make(PF_PS_SOLID, 0xFFFFFF));
        st->objects[PF_BLACK_PEN] = stock_add(pen_make(PF_PS_SOLID, 0));
        st->objects[PF_NULL_PEN] = stock_add(pen_make(PF_PS_NULL, 0));
        // The DC brush and pen start white and black.
        st->objects[PF_DC_BRUSH] = stock_add(brush_make(PF_BS_SOLID, 0xFFFFFF));
        st->objects[PF_DC_PEN] = stock_add(pen_make(PF_PS_SOLID, 0));
        for (int32_t font : {PF_OEM_FIXED_FONT, PF_ANSI_FIXED_FONT, PF_ANSI_VAR_FONT, PF_SYSTEM_FONT,
                             PF_DEVICE_DEFAULT_FONT, PF_SYSTEM_FIXED_FONT, PF_DEFAULT_GUI_FONT})
            st->objects[font] = font_stock_make(font);
        // When this allocation fails the entry stays 0, and new memory DCs then start with an
        // empty target instead of a pixel.
        auto bitmap = bitmap_make(1, 1, 1);
        if (bitmap) {
            bitmap->pixels.row(0)[0] = 0xFF000000u;  // black
            st->objects[default_bitmap_index] = stock_add(std::move(bitmap));
        }
        return st;
    }();
    return *s;
}

HGDIOBJ stock_object(int32_t index) { return stock().objects[index]; }

// A DcState holds one reference on each of its four objects. Copying the struct does not add them,
// so each copy that is kept needs its own state_ref, and a matching state_unref when it is
// dropped.
void state_ref(const DcState& s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
        if (h) handle_ref(h);
}

void state_unref(const DcState& s) {
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
        if (h) handle_unref(h);
}

Bitmap* bitmap_get(HBITMAP h) { return handle_as<Bitmap>(h, PF_OBJ_BITMAP); }

// Points the DC at the bitmap `h` (a memory DC's selection).
void dc_bitmap_point(Dc& dc, HBITMAP h) {
    Bitmap* b = bitmap_get(h);
    if (b) dc_target_set(dc, b->surface, b->pixels, b->pixels.width, b->pixels.height);
    else dc_target_set(dc, nullptr, Pixels{}, 0, 0);
}

// Builds a DC with the screen's resolution and default objects but takes no references yet. The
// caller first puts in the bitmap, if any, and then calls state_ref once; doing it the other way
// round would leave the bitmap uncounted while the destructor still releases it.
std::unique_ptr<Dc> dc_make(DcKind kind) {
    auto dc = std::make_unique<Dc>();
    dc->kind = kind == DcKind::memory ? PF_OBJ_MEMDC : PF_OBJ_DC;
    dc->dc_kind = kind;
    PfScreen screen = pf_gdi_screen();
    dc->dpi_x = dc->dpi_y = screen.dpi;
    dc->bits_pixel = screen.bits_pixel;
    dc->state.pen = stock_object(PF_BLACK_PEN);
    dc->state.brush = stock_object(PF_WHITE_BRUSH);
    dc->state.font = stock_object(PF_SYSTEM_FONT);
    return dc;
}

// Isotropic mode keeps a logical unit square on the device: the viewport
// extent shrinks along the axis that would stretch more.
void isotropic_fit(Dc& dc) {
    DcState& s = dc.state;
    if (s.map_mode != PF_MM_ISOTROPIC) return;
    double fx = std::fabs(double(s.viewport_ext.cx) / s.window_ext.cx) / dc.dpi_x;
    double fy = std::fabs(double(s.viewport_ext.cy) / s.window_ext.cy) / dc.dpi_y;
    if (fx > fy) {
        int32_t cx = round_away(std::fabs(double(s.window_ext.cx)) * fy * dc.dpi_x);
        s.viewport_ext.cx = (s.viewport_ext.cx < 0) != (s.window_ext.cx < 0) ? -cx : cx;
        // A zero extent would make the scale zero, and dp_to_lp divides by it.
        if (s.viewport_ext.cx == 0) s.viewport_ext.cx = 1;
    } else if (fy > fx) {
        int32_t cy = round_away(std::fabs(double(s.window_ext.cy)) * fx * dc.dpi_y);
        s.viewport_ext.cy = (s.viewport_ext.cy < 0) != (s.window_ext.cy < 0) ? -cy : cy;
        if (s.viewport_ext.cy == 0) s.viewport_ext.cy = 1;
    }
}

// The fixed extents of the metric and English modes: units per inch
// against the device's pixels per inch, y growing upwards.
void fixed_extents(Dc& dc, int32_t units_per_inch) {
    dc.state.window_ext = {units_per_inch, units_per_inch};
    dc.state.viewport_ext = {dc.dpi_x, -dc.dpi_y};
}

}  // namespace

// The pixel memory is a member and is released after this body, which gives the order the surface
// needs.
Bitmap::~Bitmap() {
    // Cairo lets go of the pixels before they are freed.
    if (surface) cairo_surface_destroy(surface);
}

namespace {

// From this size on, pixel memory is mapped: below it the system's page
// granularity would waste more than calloc does.
constexpr size_t mapped_from = size_t(64) * 1024;

}  // namespace

PixelMemory::~PixelMemory() { free(); }

// Picks the release call by how the block was obtained; munmap needs the size, so the fields are
// reset only afterwards. The reset makes a second call harmless, as happens when allocate is
// followed by the destructor.
void PixelMemory::free() {
    if (data_) {
        if (mapped_) munmap(data_, size_);
        else std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

// Drops the old block first, so earlier contents are gone even on failure, and a failed call
// leaves the object empty. Zero bytes succeed with a null pointer. Both branches give zeroed
// memory: anonymous mappings start as zeros, just as calloc's blocks do.
bool PixelMemory::allocate(size_t bytes) {
    free();
    if (bytes == 0) return true;
    if (bytes >= mapped_from) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        data_ = static_cast<uint8_t*>(p);
        mapped_ = true;
    } else {
        // calloc's block: zeroed, and only cleared by it when it is reused.
        data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!data_) return false;
    }
    size_ = bytes;
    return true;
}

// Every bitmap is stored with 4 bytes a pixel, monochrome ones too; bits_pixel only records
// whether it counts as 1-bit or 32-bit, so 16 and 24 become 32. Null means a bad size, no memory
// or a refusal by cairo. The fresh pixels are all zero.
std::unique_ptr<Bitmap> bitmap_make(int32_t width, int32_t height, uint16_t bits_pixel) {
    if (width <= 0 || height <= 0 || width > max_bitmap_side || height > max_bitmap_side) return nullptr;
    auto b = std::make_unique<Bitmap>();
    b->kind = PF_OBJ_BITMAP;
    b->bits_pixel = bits_pixel == 1 ? 1 : 32;
    // Computed in size_t because the product with the height can pass the int32_t range: 32768 * 4
    // * 32768 is 4 GiB.
    size_t stride = size_t(width) * 4;
    if (!b->memory.allocate(stride * size_t(height))) return nullptr;
    b->pixels = Pixels{b->memory.data(), width, height, int32_t(stride)};
    b->surface = cairo_image_surface_create_for_data(b->memory.data(), CAIRO_FORMAT_RGB24, width, height, int(stride));
    // cairo returns an error surface rather than null; leaving here destroys the Bitmap, and its
    // destructor lets go of that surface too.
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    return b;
}

// Drawing contexts go first because they hold on to the target surface, whose pixels may be freed
// once the references below are given back. The bitmap's selection mark is cleared before
// state_unref, since that call can destroy the bitmap, and only when the mark names this DC.
Dc::~Dc() {
    if (cr) cairo_destroy(cr);
    if (path) cairo_path_destroy(path);
    if (path_recorder) cairo_destroy(path_recorder);
    job.reset();
    if (Bitmap* b = state.bitmap ? handle_as<Bitmap>(state.bitmap, PF_OBJ_BITMAP) : nullptr)
        if (b->selected_in == handle) b->selected_in = 0;
    state_unref(state);
    // Each saved level took its own references in pf_save_dc, so each gives them back.
    for (const DcState& s : saved) state_unref(s);
}

// For DC kinds built elsewhere: the default pen, brush and font are already referenced on return,
// and no target is set. A bitmap put into the state later needs a reference of its own.
std::unique_ptr<Dc> dc_new(DcKind kind) {
    auto dc = dc_make(kind);
    state_ref(dc->state);
    return dc;
}

Dc* dc_get(HDC h) {
    return static_cast<Dc*>(handle_get(h, kind_bit(PF_OBJ_DC) | kind_bit(PF_OBJ_MEMDC)));
}

// A cairo context is bound for life to the surface it was made for, so the old one is destroyed
// and dc_context makes another on demand. The DC stores the target without taking a reference;
// whoever sets it must keep the surface alive for as long.
void dc_target_set(Dc& dc, cairo_surface_t* target, const Pixels& pixels, int32_t width, int32_t height) {
    if (dc.cr) {
        cairo_destroy(dc.cr);
        dc.cr = nullptr;
    }
    dc.target = target;
    dc.pixels = pixels;
    dc.width = width;
    dc.height = height;
    dc_clip_changed(dc);
}

// Rebinds a window's DC to its backing bitmap, position and system clip while keeping the caller's
// pens, modes and saved states. Only surface DCs qualify. Both handles are checked before anything
// changes, so a false return leaves the DC as it was.
bool dc_window_set(HDC h, HBITMAP surface, PfPoint origin, const ClipRegion* system) {
    Dc* dc = dc_get(h);
    Bitmap* b = bitmap_get(surface);
    if (!dc || !b) return false;
    if (dc->dc_kind != DcKind::surface) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    if (dc->state.bitmap != surface) {
        // The saved states name the surface too: they all move over.
        auto move = [&](DcState& s) {
            // The new reference comes before the old one is dropped, and each state counts
            // separately: with two saved levels the surface gains three references.
            handle_ref(surface);
            if (s.bitmap) handle_unref(s.bitmap);
            s.bitmap = surface;
        };
        move(dc->state);
        for (DcState& s : dc->saved) move(s);
    }
    if (origin.x != dc->origin.x || origin.y != dc->origin.y) {
        // A clip region the caller selected is in the DC's own
        // coordinates: it goes where the origin goes, saved states too.
        int32_t dx = origin.x - dc->origin.x, dy = origin.y - dc->origin.y;
        auto follow = [&](DcState& s) {
            if (s.has_clip) pixman_region32_translate(&s.clip.r, dx, dy);
        };
        follow(dc->state);
        for (DcState& s : dc->saved) follow(s);
    }
    dc_target_set(*dc, b->surface, b->pixels, b->pixels.width, b->pixels.height);
    dc->origin = origin;
    dc->has_system = system != nullptr;
    if (system) dc->system = *system;
    else pixman_region32_clear(&dc->system.r);
    // Repeated after dc_target_set because the origin and the system region have changed since
    // that call.
    dc_clip_changed(*dc);
    return true;
}

// Returns the cairo context with the current clip applied, making it on first use, or null for a
// DC without a target. Ask for it before building a path: when the clip has to be renewed,
// cairo_new_path and cairo_clip discard whatever path was there.
cairo_t* dc_context(Dc& dc) {
    if (!dc.target) return nullptr;
    if (!dc.cr) {
        dc.cr = cairo_create(dc.target);
        dc.cr_clip_serial = 0;
    }
    // The clip is rebuilt only when its serial differs from the one last applied, so a run of
    // drawing calls pays for it once.
    if (dc.cr_clip_serial != dc.clip_serial) {
        // cairo_clip can only narrow the current clip, so a larger region needs this reset first.
        cairo_reset_clip(dc.cr);
        if (dc.state.has_clip || dc.has_system) {
            const ClipRegion clip = dc_visible(dc);
            int n = 0;
            const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&clip.r), &n);
            cairo_new_path(dc.cr);
            for (int i = 0; i < n; ++i)
                cairo_rectangle(dc.cr, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
            // An empty clip: nothing may be drawn at all.
            if (n == 0) cairo_rectangle(dc.cr, 0, 0, 0, 0);
            cairo_clip(dc.cr);
        }
        dc.cr_clip_serial = dc.clip_serial;
    }
    return dc.cr;
}

// The area drawing can reach, in surface pixels: the whole target cut by the caller's clip and
// then by the system region. Both regions must already include the DC's origin.
ClipRegion dc_visible(const Dc& dc) {
    ClipRegion all(PfRect{0, 0, dc.width, dc.height});
    if (dc.state.has_clip) pixman_region32_intersect(&all.r, &all.r, &dc.state.clip.r);
    if (dc.has_system) pixman_region32_intersect(&all.r, &all.r, &dc.system.r);
    return all;
}

// The values of GDI's NULLREGION (1), SIMPLEREGION (2) and COMPLEXREGION (3), by the number of
// rectangles.
int32_t region_complexity(const ClipRegion& region) {
    int n = pixman_region32_n_rects(&region.r);
    return n == 0 ? 1 : n == 1 ? 2 : 3;
}

// Stores a copy of the region, so the caller keeps its own; null removes the clip. The region must
// be in surface pixels. The answer describes what remains visible: a plain rectangle lying wholly
// outside the target yields 1, not 2.
int32_t dc_clip_select(Dc& dc, const ClipRegion* region) {
    if (region) {
        dc.state.clip = *region;
        dc.state.has_clip = true;
    } else {
        pixman_region32_clear(&dc.state.clip.r);
        dc.state.has_clip = false;
    }
    dc_clip_changed(dc);
    return region_complexity(dc_visible(dc));
}

// One 8-pixel row of a hatch pattern as a bit mask. The mask y & 7 also wraps negative rows, so -1
// is row 7 and the pattern continues across zero. For the diagonal cross, row 0 gives 0x80 | 0x01
// = 0x81 and row 3 gives 0x10 | 0x08 = 0x18.
uint8_t hatch_bits(uint32_t hatch, int32_t y) {
    int32_t row = y & 7;
    switch (hatch) {
    case PF_HS_HORIZONTAL: return row == 7 ? 0xFF : 0x00;
    case PF_HS_VERTICAL: return 0x01;
    case PF_HS_FDIAGONAL: return uint8_t(0x80 >> row);              // "\"
    case PF_HS_BDIAGONAL: return uint8_t(0x01 << row);              // "/"
    case PF_HS_CROSS: return row == 7 ? 0xFF : 0x01;
    case PF_HS_DIAGCROSS: return uint8_t((0x80 >> row) | (0x01 << row));
    default: return 0;
    }
}

// Device pixels per logical unit, negative when the axis is mirrored. The window extents must not
// be zero; extent_set refuses such values, and the other modes set fixed ones.
double x_factor(const Dc& dc) { return double(dc.state.viewport_ext.cx) / dc.state.window_ext.cx; }
double y_factor(const Dc& dc) { return double(dc.state.viewport_ext.cy) / dc.state.window_ext.cy; }

// Converts in place to surface pixels, the DC's origin included, and leaves the result unrounded.
// At 96 DPI in MM_LOMETRIC with all origins at 0, the point (254, 254) becomes (96, -96).
void lp_to_dp(const Dc& dc, double& x, double& y) {
    const DcState& s = dc.state;
    if (s.map_mode == PF_MM_TEXT) {
        // The text mode's scale is 1, so it is left out and whole numbers stay exact.
        x = x - s.window_org.x + s.viewport_org.x + dc.origin.x;
        y = y - s.window_org.y + s.viewport_org.y + dc.origin.y;
        return;
    }
    x = (x - s.window_org.x) * x_factor(dc) + s.viewport_org.x + dc.origin.x;
    y = (y - s.window_org.y) * y_factor(dc) + s.viewport_org.y + dc.origin.y;
}

// Undoes lp_to_dp step by step: the origins come off before the division and the window origin
// goes on after it. It expects surface pixels, not coordinates relative to the DC's origin.
void dp_to_lp(const Dc& dc, double& x, double& y) {
    const DcState& s = dc.state;
    if (s.map_mode == PF_MM_TEXT) {
        x = x - dc.origin.x - s.viewport_org.x + s.window_org.x;
        y = y - dc.origin.y - s.viewport_org.y + s.window_org.y;
        return;
    }
    x = (x - dc.origin.x - s.viewport_org.x) / x_factor(dc) + s.window_org.x;
    y = (y - dc.origin.y - s.viewport_org.y) / y_factor(dc) + s.window_org.y;
}

PfPoint lp_to_dp(const Dc& dc, PfPoint p) {
    double x = p.x, y = p.y;
    lp_to_dp(dc, x, y);
    return {round_away(x), round_away(y)};
}

PfPoint dp_to_lp(const Dc& dc, PfPoint p) {
    double x = p.x, y = p.y;
    dp_to_lp(dc, x, y);
    return {round_away(x), round_away(y)};
}

// Lengths ignore all origins and lose their sign, so a mirrored axis still gives a positive width.
// A short length may round to 0: at 96 DPI in MM_LOMETRIC, 1 unit is about 0.38 pixel.
int32_t length_to_device_x(const Dc& dc, int32_t length) {
    return dc.state.map_mode == PF_MM_TEXT ? std::abs(length) : std::abs(round_away(length * x_factor(dc)));
}

int32_t length_to_device_y(const Dc& dc, int32_t length) {
    return dc.state.map_mode == PF_MM_TEXT ? std::abs(length) : std::abs(round_away(length * y_factor(dc)));
}

// Sorts the corners after mapping, since a mirrored axis swaps them: with y growing upwards, a top
// above the bottom in logical terms could otherwise come out reversed.
PfRect rect_to_device(const Dc& dc, const PfRect& r) {
    PfPoint a = lp_to_dp(dc, PfPoint{r.left, r.top});
    PfPoint b = lp_to_dp(dc, PfPoint{r.right, r.bottom});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace gdi

using gdi::Dc;
using gdi::dc_get;

void pf_gdi_screen_set(const PfScreen& screen) {
    std::lock_guard<std::mutex> guard(gdi::screen_lock());
    gdi::screen_value() = screen;
}

// Returns a copy made under the lock, so width, height and DPI belong to the same update even
// while another thread sets the screen.
PfScreen pf_gdi_screen() {
    std::lock_guard<std::mutex> guard(gdi::screen_lock());
    return gdi::screen_value();
}

// A zero handle asks for a DC like the screen, while a non-zero handle that is no DC fails. Only
// the resolution is taken over from the other DC; its pens, modes and bitmap are not.
HDC pf_create_compatible_dc(HDC like) {
    if (like && !dc_get(like)) return 0;
    auto dc = gdi::dc_make(gdi::DcKind::memory);
    if (Dc* other = like ? dc_get(like) : nullptr) {
        dc->dpi_x = other->dpi_x;
        dc->dpi_y = other->dpi_y;
    }
    HBITMAP bitmap = gdi::stock_object(gdi::default_bitmap_index);
    dc->state.bitmap = bitmap;
    gdi::dc_bitmap_point(*dc, bitmap);
    // Taken after the bitmap has been put in, so that all four objects are counted together.
    gdi::state_ref(dc->state);
    return gdi::handle_add(std::move(dc));
}

// The bitmap's selected_in mark is left alone, because that mark tracks memory DCs. The DC holds a
// reference, which keeps the bitmap alive for it.
HDC pf_create_surface_dc(HBITMAP bitmap) {
    gdi::Bitmap* b = gdi::bitmap_get(bitmap);
    if (!b) return 0;
    auto dc = gdi::dc_make(gdi::DcKind::surface);
    dc->state.bitmap = bitmap;
    gdi::dc_target_set(*dc, b->surface, b->pixels, b->pixels.width, b->pixels.height);
    gdi::state_ref(dc->state);
    return gdi::handle_add(std::move(dc));
}

HDC pf_create_display_ic() {
    // Asked before any window: the display opened first, so the IC
    // describes its screen and DPI, not the headless defaults.
    pf_display_consult();
    // The size is given but no target is set, so dc_context returns null and the DC serves for
    // questions only.
    auto dc = gdi::dc_make(gdi::DcKind::information);
    PfScreen screen = pf_gdi_screen();
    dc->width = screen.width;
    dc->height = screen.height;
    gdi::state_ref(dc->state);
    return gdi::handle_add(std::move(dc));
}

bool pf_delete_dc(HDC h) {
    // Checked first so that a pen or bitmap handle passed by mistake is not deleted through this
    // call.
    if (!dc_get(h)) return false;
    return gdi::handle_delete(h);
}

// Returns the new depth, which is also the 1-based number pf_restore_dc accepts. 0 is left to mean
// failure.
int32_t pf_save_dc(HDC h) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->state);
    gdi::state_ref(dc->state);
    return int32_t(dc->saved.size());
}

bool pf_restore_dc(HDC h, int32_t which) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    int32_t depth = int32_t(dc->saved.size());
    // Negative values count back from the newest level. With three levels saved, -1 gives 3 and -3
    // gives 1, while -4 gives 0 and is refused. Positive values name a level directly.
    int32_t target = which < 0 ? depth + which + 1 : which;
    if (which == 0 || target < 1 || target > depth) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    gdi::DcState restored = dc->saved[size_t(target - 1)];
    for (size_t i = size_t(target - 1); i < dc->saved.size(); ++i) gdi::state_unref(dc->saved[i]);
    // Restoring a level also discards it and all newer ones: restoring level 2 of 3 leaves one.
    dc->saved.resize(size_t(target - 1));
    HBITMAP old_bitmap = dc->state.bitmap;
    gdi::state_unref(dc->state);
    // Objects deleted meanwhile were kept alive by the saved state, so the
    // restored handles are all live again here.
    gdi::state_ref(restored);
    dc->state = std::move(restored);
    // Only a memory DC can come back to a different bitmap here, because dc_window_set moves the
    // saved states of a surface DC along with the current one. The selection marks follow the
    // change, or the old bitmap would stay refused by other DCs.
    if (dc->state.bitmap != old_bitmap && dc->dc_kind == gdi::DcKind::memory) {
        if (gdi::Bitmap* b = gdi::bitmap_get(old_bitmap); b && b->selected_in == h) b->selected_in = 0;
        if (gdi::Bitmap* b = gdi::bitmap_get(dc->state.bitmap)) b->selected_in = h;
        gdi::dc_bitmap_point(*dc, dc->state.bitmap);
    }
    gdi::dc_clip_changed(*dc);
    return true;
}

// Printers answer from their own page data, while the other kinds answer with the screen's size.
// Unknown indexes and bad handles both give 0, so 0 alone does not show which it was.
int32_t pf_get_device_caps(HDC h, int32_t index) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    bool printer = dc->dc_kind == gdi::DcKind::printer;
    // Every DC but a printer's describes the screen, memory DCs included.
    PfScreen screen = pf_gdi_screen();
    int32_t horz = printer ? dc->width : screen.width;
    int32_t vert = printer ? dc->height : screen.height;
    switch (index) {
    case PF_TECHNOLOGY: return printer ? PF_DT_RASPRINTER : PF_DT_RASDISPLAY;
    case PF_HORZRES: return horz;
    case PF_VERTRES: return vert;
    // A printer's stated millimetres win when present; otherwise the size follows from the
    // resolution: 1920 pixels at 96 DPI are 1920 * 25.4 / 96 = 508 mm.
    case PF_HORZSIZE: return printer && dc->size_mm_x ? dc->size_mm_x : int32_t(std::lround(horz * 25.4 / dc->dpi_x));
    case PF_VERTSIZE: return printer && dc->size_mm_y ? dc->size_mm_y : int32_t(std::lround(vert * 25.4 / dc->dpi_y));
    case PF_BITSPIXEL: {
        // A memory DC takes its depth from the selected bitmap, so a fresh one reports 1 until a
        // colour bitmap is selected.
        if (dc->dc_kind == gdi::DcKind::memory)
            if (gdi::Bitmap* b = gdi::bitmap_get(dc->state.bitmap)) return b->bits_pixel;
        return dc->bits_pixel;
    }
    case PF_PLANES: return 1;
    case PF_NUMCOLORS: return -1;
    case PF_LOGPIXELSX: return dc->dpi_x;
    case PF_LOGPIXELSY: return dc->dpi_y;
    case PF_PHYSICALWIDTH: return printer ? dc->physical_width : 0;
    case PF_PHYSICALHEIGHT: return printer ? dc->physical_height : 0;
    case PF_PHYSICALOFFSETX: return printer ? dc->physical_offset_x : 0;
    case PF_PHYSICALOFFSETY: return printer ? dc->physical_offset_y : 0;
    case PF_RASTERCAPS: return PF_RC_BITBLT | PF_RC_STRETCHBLT | PF_RC_STRETCHDIB | PF_RC_DI_BITMAP | PF_RC_DIBTODEV;
    default: return 0;
    }
}

// Returns the mode left behind, 0 on failure. Only the extents depend on the mode; the window and
// viewport origins are kept across a switch.
int32_t pf_set_map_mode(HDC h, int32_t mode) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    if (mode < PF_MM_TEXT || mode > PF_MM_ANISOTROPIC) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    gdi::DcState& s = dc->state;
    int32_t previous = s.map_mode;
    // Setting the current mode again must not reset the extents a caller chose in the isotropic or
    // anisotropic mode.
    if (mode == previous) return previous;
    s.map_mode = mode;
    switch (mode) {
    case PF_MM_TEXT: s.window_ext = s.viewport_ext = {1, 1}; break;
    case PF_MM_LOMETRIC: gdi::fixed_extents(*dc, 254); break;
    case PF_MM_HIMETRIC: gdi::fixed_extents(*dc, 2540); break;
    case PF_MM_LOENGLISH: gdi::fixed_extents(*dc, 100); break;
    case PF_MM_HIENGLISH: gdi::fixed_extents(*dc, 1000); break;
    case PF_MM_TWIPS: gdi::fixed_extents(*dc, 1440); break;
    case PF_MM_ISOTROPIC:
        // Windows starts isotropic mode from MM_LOMETRIC's extents.
        gdi::fixed_extents(*dc, 254);
        break;
    case PF_MM_ANISOTROPIC:
        // Keeps the extents of the mode it leaves, so a switch draws the
        // same until new extents are set.
        break;
    }
    return previous;
}

int32_t pf_get_map_mode(HDC h) {
    Dc* dc = dc_get(h);
    return dc ? dc->state.map_mode : 0;
}

namespace {

// Shared by the window, viewport and brush origins and the current position: the member pointer
// picks the field. The old value is stored before the change, and previous may be null. With
// offset true, x and y are added to the old value.
bool point_set(HDC h, PfPoint gdi::DcState::*field, int32_t x, int32_t y, PfPoint* previous, bool offset) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    PfPoint& p = dc->state.*field;
    if (previous) *previous = p;
    p = offset ? PfPoint{p.x + x, p.y + y} : PfPoint{x, y};
    return true;
}

bool point_get(HDC h, PfPoint gdi::DcState::*field, PfPoint* out) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    if (out) *out = dc->state.*field;
    return true;
}

// Sets one extent and refits. The fit only shrinks the viewport, so order matters in isotropic
// mode at 96 DPI: viewport 200 by 100 and then window 200 by 100 ends with a viewport of 100 by
// 50, whereas the window first keeps 200 by 100.
bool extent_set(HDC h, PfSize gdi::DcState::*field, int32_t cx, int32_t cy, PfSize* previous) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    PfSize& e = dc->state.*field;
    if (previous) *previous = e;
    int32_t mode = dc->state.map_mode;
    // The other modes have fixed extents: the call succeeds and changes nothing, though previous
    // is still filled in.
    if (mode != PF_MM_ISOTROPIC && mode != PF_MM_ANISOTROPIC) return true;
    // Zero is refused because the mapping divides by the window extent one way and by the scale
    // the other way.
    if (cx == 0 || cy == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    e = {cx, cy};
    gdi::isotropic_fit(*dc);
    return true;
}

bool extent_get(HDC h, PfSize gdi::DcState::*field, PfSize* out) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    if (out) *out = dc->state.*field;
    return true;
}

}  // namespace

bool pf_set_window_org_ex(HDC h, int32_t x, int32_t y, PfPoint* previous) {
    return point_set(h, &gdi::DcState::window_org, x, y, previous, false);
}
bool pf_get_window_org_ex(HDC h, PfPoint* origin) { return point_get(h, &gdi::DcState::window_org, origin); }
bool pf_offset_window_org_ex(HDC h, int32_t dx, int32_t dy, PfPoint* previous) {
    return point_set(h, &gdi::DcState::window_org, dx, dy, previous, true);
}
bool pf_set_viewport_org_ex(HDC h, int32_t x, int32_t y, PfPoint* previous) {
    return point_set(h, &gdi::DcState::viewport_org, x, y, previous, false);
}
bool pf_get_viewport_org_ex(HDC h, PfPoint* origin) { return point_get(h, &gdi::DcState::viewport_org, origin); }
bool pf_offset_viewport_org_ex(HDC h, int32_t dx, int32_t dy, PfPoint* previous) {
    return point_set(h, &gdi::DcState::viewport_org, dx, dy, previous, true);
}
bool pf_set_window_ext_ex(HDC h, int32_t cx, int32_t cy, PfSize* previous) {
    return extent_set(h, &gdi::DcState::window_ext, cx, cy, previous);
}
bool pf_get_window_ext_ex(HDC h, PfSize* extent) { return extent_get(h, &gdi::DcState::window_ext, extent); }
bool pf_set_viewport_ext_ex(HDC h, int32_t cx, int32_t cy, PfSize* previous) {
    return extent_set(h, &gdi::DcState::viewport_ext, cx, cy, previous);
}
bool pf_get_viewport_ext_ex(HDC h, PfSize* extent) { return extent_get(h, &gdi::DcState::viewport_ext, extent); }

// The inner conversion yields surface pixels, so the DC's origin is taken off again: callers see
// device coordinates that start at their own window's corner. A count of 0 or less succeeds
// without touching points.
bool pf_lp_to_dp(HDC h, PfPoint* points, int32_t count) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    for (int32_t i = 0; i < count; ++i) {
        points[i] = gdi::lp_to_dp(*dc, points[i]);
        points[i] = PfPoint{points[i].x - dc->origin.x, points[i].y - dc->origin.y};
    }
    return true;
}

// Adds the origin that dp_to_lp expects, which makes this the counterpart of pf_lp_to_dp. Rounding
// in each direction means a round trip need not give back the same point when the mode scales.
bool pf_dp_to_lp(HDC h, PfPoint* points, int32_t count) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    for (int32_t i = 0; i < count; ++i)
        points[i] = gdi::dp_to_lp(*dc, PfPoint{points[i].x + dc->origin.x, points[i].y + dc->origin.y});
    return true;
}

namespace {

// Swaps one state field and returns the old value, or failed for a bad handle or an invalid value,
// leaving the field unchanged. The handle is checked first, so the invalid-parameter error is set
// only for a real DC.
template <class T>
T attribute_set(HDC h, T gdi::DcState::*field, T value, T failed, bool valid = true) {
    Dc* dc = dc_get(h);
    if (!dc) return failed;
    if (!valid) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return failed;
    }
    T previous = dc->state.*field;
    dc->state.*field = value;
    return previous;
}

template <class T>
T attribute_get(HDC h, T gdi::DcState::*field, T failed) {
    Dc* dc = dc_get(h);
    return dc ? dc->state.*field : failed;
}

}  // namespace

int32_t pf_set_bk_mode(HDC h, int32_t mode) {
    return attribute_set(h, &gdi::DcState::bk_mode, mode, 0, mode == PF_TRANSPARENT || mode == PF_OPAQUE);
}
int32_t pf_get_bk_mode(HDC h) { return attribute_get(h, &gdi::DcState::bk_mode, 0); }
COLORREF pf_set_bk_color(HDC h, COLORREF c) { return attribute_set(h, &gdi::DcState::bk_color, c, PF_CLR_INVALID); }
COLORREF pf_get_bk_color(HDC h) { return attribute_get(h, &gdi::DcState::bk_color, PF_CLR_INVALID); }
COLORREF pf_set_text_color(HDC h, COLORREF c) { return attribute_set(h, &gdi::DcState::text_color, c, PF_CLR_INVALID); }
COLORREF pf_get_text_color(HDC h) { return attribute_get(h, &gdi::DcState::text_color, PF_CLR_INVALID); }
int32_t pf_set_rop2(HDC h, int32_t rop2) {
    // The check relies on the raster operations being numbered without gaps between the two ends.
    return attribute_set(h, &gdi::DcState::rop2, rop2, 0, rop2 >= PF_R2_BLACK && rop2 <= PF_R2_WHITE);
}
int32_t pf_get_rop2(HDC h) { return attribute_get(h, &gdi::DcState::rop2, 0); }
int32_t pf_set_stretch_blt_mode(HDC h, int32_t mode) {
    return attribute_set(h, &gdi::DcState::stretch_mode, mode, 0, mode >= PF_BLACKONWHITE && mode <= PF_HALFTONE);
}
int32_t pf_get_stretch_blt_mode(HDC h) { return attribute_get(h, &gdi::DcState::stretch_mode, 0); }
int32_t pf_set_poly_fill_mode(HDC h, int32_t mode) {
    return attribute_set(h, &gdi::DcState::poly_fill_mode, mode, 0, mode == PF_ALTERNATE || mode == PF_WINDING);
}
int32_t pf_get_poly_fill_mode(HDC h) { return attribute_get(h, &gdi::DcState::poly_fill_mode, 0); }
int32_t pf_set_arc_direction(HDC h, int32_t d) {
    return attribute_set(h, &gdi::DcState::arc_direction, d, 0, d == PF_AD_COUNTERCLOCKWISE || d == PF_AD_CLOCKWISE);
}
int32_t pf_get_arc_direction(HDC h) { return attribute_get(h, &gdi::DcState::arc_direction, 0); }
bool pf_set_brush_org_ex(HDC h, int32_t x, int32_t y, PfPoint* previous) {
    return point_set(h, &gdi::DcState::brush_org, x, y, previous, false);
}
bool pf_get_brush_org_ex(HDC h, PfPoint* origin) { return point_get(h, &gdi::DcState::brush_org, origin); }
uint32_t pf_set_text_align(HDC h, uint32_t align) {
    // The flags are stored as given, without a check; all bits set is the failure answer.
    return attribute_set(h, &gdi::DcState::text_align, align, 0xFFFFFFFFu);
}
uint32_t pf_get_text_align(HDC h) { return attribute_get(h, &gdi::DcState::text_align, 0xFFFFFFFFu); }
bool pf_set_text_justification(HDC h, int32_t extra, int32_t breaks) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    // Without breaks there is nowhere to put the extra space, so both fields are cleared together
    // and a count of 0 or less switches justification off.
    dc->state.justify_extra = breaks > 0 ? extra : 0;
    dc->state.justify_breaks = breaks > 0 ? breaks : 0;
    return true;
}
int32_t pf_set_text_character_extra(HDC h, int32_t extra) {
    // A negative extra is legitimate, as it tightens the text, so failure is marked by the lowest
    // int32_t instead of 0 or -1.
    return attribute_set(h, &gdi::DcState::char_extra, extra, int32_t(0x80000000u));
}
int32_t pf_get_text_character_extra(HDC h) { return attribute_get(h, &gdi::DcState::char_extra, int32_t(0x80000000u)); }
bool pf_move_to_ex(HDC h, int32_t x, int32_t y, PfPoint* previous) {
    if (!point_set(h, &gdi::DcState::position, x, y, previous, false)) return false;
    // While a path is being recorded, the move must enter it as well, in surface pixels, or the
    // next segment would start from the old point. The handle was just accepted by point_set, so
    // dc is not null here.
    if (Dc* dc = dc_get(h); dc->path_open) gdi::path_move_to(*dc, gdi::lp_to_dp(*dc, PfPoint{x, y}));
    return true;
}
bool pf_get_current_position_ex(HDC h, PfPoint* position) { return point_get(h, &gdi::DcState::position, position); }

HGDIOBJ pf_get_stock_object(int32_t index) {
    // An index in range that has no stock object still gives 0, from the empty table entry.
    if (index < 0 || index >= gdi::stock_count) return 0;
    return gdi::stock_object(index);
}

uint32_t pf_get_object_type(HGDIOBJ object) {
    uint32_t kind = gdi::handle_kind(object);
    // The kind taken from the handle counts only when the lookup confirms an object of that kind;
    // otherwise the answer is 0.
    if (!gdi::handle_get(object, gdi::kind_bit(kind))) return 0;
    return kind;
}

uint32_t pf_gdi_object_count() {
    // The stock objects are made on first use; counting them from the start
    // keeps the measure steady.
    gdi::stock();
    return gdi::handle_count();
}

// Returns the handle without adding a reference; the DC goes on holding its own. The clip region
// is not available here, as the DC keeps a copy rather than a handle.
HGDIOBJ pf_get_current_object(HDC h, uint32_t kind) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    switch (kind) {
    case PF_OBJ_PEN:
    case PF_OBJ_EXTPEN: return dc->state.pen;
    case PF_OBJ_BRUSH: return dc->state.brush;
    case PF_OBJ_FONT: return dc->state.font;
    case PF_OBJ_BITMAP: return dc->state.bitmap;
    default: pf_last_error_set(PF_ERROR_INVALID_PARAMETER); return 0;
    }
}

// Puts an object into the slot for its kind and returns the one it replaces, for the caller to
// select back later. Regions differ: they are copied, take no reference, and the result is the
// complexity of the visible area. Pens of both kinds share one slot.
HGDIOBJ pf_select_object(HDC h, HGDIOBJ object) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    uint32_t kind = gdi::handle_kind(object);
    gdi::Object* o = gdi::handle_get(object, gdi::kind_bit(kind));
    if (!o) return 0;
    HGDIOBJ* slot = nullptr;
    switch (kind) {
    case PF_OBJ_PEN:
    case PF_OBJ_EXTPEN: slot = &dc->state.pen; break;
    case PF_OBJ_BRUSH: slot = &dc->state.brush; break;
    case PF_OBJ_FONT: slot = &dc->state.font; break;
    case PF_OBJ_REGION: {
        // Device coordinates, from a window DC's origin.
        gdi::ClipRegion clip = static_cast<gdi::Region*>(o)->region;
        pixman_region32_translate(&clip.r, dc->origin.x, dc->origin.y);
        return HGDIOBJ(gdi::dc_clip_select(*dc, &clip));
    }
    case PF_OBJ_BITMAP: {
        // Only a memory DC takes a bitmap, and a bitmap sits in one DC at a
        // time; a monochrome bitmap goes into any memory DC.
        auto* b = static_cast<gdi::Bitmap*>(o);
        // Stock bitmaps are exempt, since the default one sits in many memory DCs at once.
        // Selecting a bitmap again into the DC that already has it is allowed.
        if (dc->dc_kind != gdi::DcKind::memory || (b->selected_in && b->selected_in != h && !b->stock)) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return 0;
        }
        HBITMAP previous = dc->state.bitmap;
        // Leaves before any marks or counts change; going on would clear and set the same mark and
        // rebuild the target for nothing.
        if (previous == object) return previous;
        gdi::handle_ref(object);
        if (gdi::Bitmap* old = gdi::bitmap_get(previous); old && old->selected_in == h) old->selected_in = 0;
        if (!b->stock) b->selected_in = h;
        dc->state.bitmap = object;
        // The DC is pointed at the new surface before the old bitmap is released: that release may
        // free the pixels the previous cairo context was drawing on.
        gdi::dc_bitmap_point(*dc, object);
        gdi::handle_unref(previous);
        return previous;
    }
    default: pf_last_error_set(PF_ERROR_INVALID_PARAMETER); return 0;
    }
    HGDIOBJ previous = *slot;
    if (previous == object) return previous;
    // The new object is counted before the old one is released, so the slot never names an object
    // the DC has no reference on.
    gdi::handle_ref(object);
    *slot = object;
    if (previous) gdi::handle_unref(previous);
    return previous;
}

bool pf_delete_object(HGDIOBJ object) {
    uint32_t kind = gdi::handle_kind(object);
    // DCs go through pf_delete_dc, and icons are not deleted here either; a handle whose object is
    // not found gets the same error.
    if (kind == PF_OBJ_DC || kind == PF_OBJ_MEMDC || kind == PF_OBJ_ICON || !gdi::handle_get(object, gdi::kind_bit(kind))) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return false;
    }
    return gdi::handle_delete(object);
}

// The depth follows the DC: 32 bits, except that a memory DC passes on the depth of its selected
// bitmap. A memory DC fresh from pf_create_compatible_dc holds the 1-bit default, so asking it
// gives a monochrome bitmap; pass the window's DC to get colour.
HBITMAP pf_create_compatible_bitmap(HDC h, int32_t width, int32_t height) {
    Dc* dc = dc_get(h);
    if (!dc) return 0;
    if (width < 0 || height < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Windows answers a 1-by-1 monochrome bitmap for an empty size.
    if (width == 0 || height == 0) return pf_create_bitmap(1, 1, 1, 1, nullptr);
    uint16_t bits = 32;
    if (dc->dc_kind == gdi::DcKind::memory)
        if (gdi::Bitmap* b = gdi::bitmap_get(dc->state.bitmap)) bits = b->bits_pixel;
    auto bitmap = gdi::bitmap_make(width, height, bits);
    if (!bitmap) {
        // bitmap_make reports failures only as null, so the cause is worked out from the size: too
        // large a side is the caller's error, the rest counts as lack of memory.
        pf_last_error_set(width > gdi::max_bitmap_side || height > gdi::max_bitmap_side ? PF_ERROR_INVALID_PARAMETER
                                                                                      : PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return gdi::handle_add(std::move(bitmap));
}

// Makes a bitmap from packed rows, top row first, widening each pixel to 32 bits. The source must
// hold height rows padded to 2 bytes; without a source the bitmap is black.
HBITMAP pf_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_pixel, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 || (bits_pixel != 1 && bits_pixel != 16 && bits_pixel != 24 && bits_pixel != 32)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto bitmap = gdi::bitmap_make(width, height, uint16_t(bits_pixel));
    if (!bitmap) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const gdi::Pixels& px = bitmap->pixels;
    if (bits_pixel == 1) {
        // Rows of bits, word-aligned; 1 is white.
        size_t row_bytes = (size_t(width) + 15) / 16 * 2;
        auto* src = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte. At width 17 a row takes (17 +
                // 15) / 16 * 2 = 4 bytes, and pixel 9 is bit 6 of the second byte.
                bool white = src && ((src[size_t(y) * row_bytes + size_t(x) / 8] >> (7 - x % 8)) & 1);
                px.row(y)[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
            }
    } else {
        size_t bytes_pixel = bits_pixel / 8;
        // Rounds up to an even number of bytes: 3 pixels of 24 bits are 9 bytes, padded to 10.
        size_t row_bytes = (size_t(width) * bytes_pixel + 1) / 2 * 2;
        auto* src = static_cast<const uint8_t*>(bits);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t v = 0;
                if (src) {
                    const uint8_t* p = src + size_t(y) * row_bytes + size_t(x) * bytes_pixel;
                    if (bits_pixel == 16) {
                        uint32_t w = uint32_t(p[0]) | (uint32_t(p[1]) << 8);  // 5-5-5
                        uint32_t r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
                        // Widens 5 bits to 8 by repeating the top bits below, so the ends of the
                        // range are kept: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and
                        // 0 stays 0.
                        v = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
                    } else {
                        // The source bytes are blue, green, red, which matches the order inside
                        // the stored pixel. The fourth byte of a 32-bit pixel is ignored.
                        v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
                    }
                }
                px.row(y)[x] = 0xFF000000u | v;
            }
    }
    // The pixels were written past cairo, which must be told before it next uses the surface.
    cairo_surface_mark_dirty(bitmap->surface);
    return gdi::handle_add(std::move(bitmap));
}

// Describes the bitmap; a null out just tests the handle.
bool pf_get_object_bitmap(HBITMAP h, PfBitmapInfo* out) {
    gdi::Bitmap* b = gdi::bitmap_get(h);
    if (!b) return false;
    if (out) {
        out->type = 0;
        out->width = b->pixels.width;
        out->height = b->pixels.height;
        out->planes = 1;
        out->bits_pixel = b->bits_pixel;
        // This is the packed row size GDI callers expect, not the stored one for monochrome: 17
        // pixels report 4 bytes, though each is kept in 4 bytes of its own.
        out->width_bytes = b->bits_pixel == 1 ? (b->pixels.width + 15) / 16 * 2 : b->pixels.width * 4;
        // Direct pixel access is offered only for DIB sections. The pointer belongs to the bitmap
        // and ends with it.
        out->bits = b->dib_section ? static_cast<void*>(b->memory.data()) : nullptr;
    }
    return true;
}

namespace {

// The pixel under logical (x, y) when it lies in the surface and the clip.
uint32_t* pixel_at(Dc& dc, int32_t x, int32_t y) {
    if (dc.pixels.empty()) return nullptr;
    PfPoint d = gdi::lp_to_dp(dc, PfPoint{x, y});
    // The bounds come before the row lookup below, which does no clipping itself; a mirrored axis
    // or an origin can easily make the coordinates negative.
    if (d.x < 0 || d.y < 0 || d.x >= dc.pixels.width || d.y >= dc.pixels.height) return nullptr;
    if (dc.state.has_clip && !pixman_region32_contains_point(&dc.state.clip.r, d.x, d.y, nullptr)) return nullptr;
    if (dc.has_system && !pixman_region32_contains_point(&dc.system.r, d.x, d.y, nullptr)) return nullptr;
    // Finishes cairo's pending drawing so that the memory is current before it is read or written
    // directly. A caller that writes through the pointer must call cairo_surface_mark_dirty
    // afterwards.
    cairo_surface_flush(dc.target);
    return dc.pixels.row(d.y) + d.x;
}

// A DC without pixels of its own (a printer's PDF page) takes a pixel as a
// square one device pixel wide.
bool pixel_draw(Dc& dc, int32_t x, int32_t y, COLORREF color) {
    PfPoint d = gdi::lp_to_dp(dc, PfPoint{x, y});
    // Uses the DC's own size because there is no pixel buffer to measure.
    if (d.x < 0 || d.y < 0 || d.x >= dc.width || d.y >= dc.height) return false;
    if (dc.state.has_clip && !pixman_region32_contains_point(&dc.state.clip.r, d.x, d.y, nullptr)) return false;
    if (dc.has_system && !pixman_region32_contains_point(&dc.system.r, d.x, d.y, nullptr)) return false;
    cairo_t* cr = gdi::dc_context(dc);
    if (!cr) return false;
    // The save and restore pair keeps the colour set here from leaking into later drawing on the
    // shared context.
    cairo_save(cr);
    gdi::cairo_color(cr, gdi::color_solid(color));
    cairo_rectangle(cr, d.x, d.y, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

}  // namespace

COLORREF pf_get_pixel(HDC h, int32_t x, int32_t y) {
    Dc* dc = dc_get(h);
    if (!dc) return PF_CLR_INVALID;
    uint32_t* p = pixel_at(*dc, x, y);
    // The top byte is no part of the colour and is masked off. Points outside the surface or the
    // clip give PF_CLR_INVALID.
    return p ? gdi::color_of_pixel(*p & 0xFFFFFF) : PF_CLR_INVALID;
}

bool pf_set_pixel_v(HDC h, int32_t x, int32_t y, COLORREF color) {
    Dc* dc = dc_get(h);
    if (!dc) return false;
    // A target without pixels can only be drawn on through cairo. A DC with neither falls through,
    // and pixel_at answers null for it.
    if (dc->pixels.empty() && dc->target) return pixel_draw(*dc, x, y, color);
    uint32_t* p = pixel_at(*dc, x, y);
    if (!p) return false;
    *p = gdi::dc_pixel_for(*dc, color);
    cairo_surface_mark_dirty(dc->target);
    return true;
}

// Like pf_set_pixel_v, but answers with the colour actually set. For a DC with pixels it is read
// back from memory, so it can differ from the one asked for when the DC's pixel format cannot hold
// it.
COLORREF pf_set_pixel(HDC h, int32_t x, int32_t y, COLORREF color) {
    Dc* dc = dc_get(h);
    if (!dc) return PF_CLR_INVALID;
    if (dc->pixels.empty() && dc->target)
        return pixel_draw(*dc, x, y, color) ? gdi::color_solid(color) : PF_CLR_INVALID;
    uint32_t* p = pixel_at(*dc, x, y);
    if (!p) return PF_CLR_INVALID;
    *p = gdi::dc_pixel_for(*dc, color);
    cairo_surface_mark_dirty(dc->target);
    return gdi::color_of_pixel(*p & 0xFFFFFF);
}

}  // namespace kx
