#pragma once
// Device contexts, the stand-in for GDI's HDC, over Cairo image surfaces
// (a PDF surface for a printer). A device context keeps GDI's drawing
// state: mapping mode, window and viewport origins and extents, background
// mode and colour, text colour, ROP2, stretch mode, brush origin, text
// alignment, the current position, the selected pen, brush, font and
// bitmap, and the clip region, with SaveDC/RestoreDC over all of it.
//
// Logical coordinates go to device pixels as GDI takes them:
//   device = (logical - window origin) * viewport extent / window extent
//            + viewport origin
// rounded half away from zero; MM_TEXT is one pixel per unit, the metric
// and English modes take their extents from the device's resolution with
// y growing upwards, MM_ISOTROPIC keeps one unit square.
//
// Drawing is GUI-thread work, as on Windows; the handle table alone is
// locked, so objects may be made and deleted from any thread.
//
// Every call sets the thread's last error on failure (6 for a handle that
// is not of the right kind or no longer alive, 87 for a bad argument) and
// answers as its GDI namesake does: false, 0 or CLR_INVALID.

#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"

namespace kx {

// Mapping modes.
constexpr int32_t PF_MM_TEXT = 1;
constexpr int32_t PF_MM_LOMETRIC = 2;
constexpr int32_t PF_MM_HIMETRIC = 3;
constexpr int32_t PF_MM_LOENGLISH = 4;
constexpr int32_t PF_MM_HIENGLISH = 5;
constexpr int32_t PF_MM_TWIPS = 6;
constexpr int32_t PF_MM_ISOTROPIC = 7;
constexpr int32_t PF_MM_ANISOTROPIC = 8;

// Background modes.
constexpr int32_t PF_TRANSPARENT = 1;
constexpr int32_t PF_OPAQUE = 2;

// Binary raster operations (SetROP2).
constexpr int32_t PF_R2_BLACK = 1;
constexpr int32_t PF_R2_NOTMERGEPEN = 2;
constexpr int32_t PF_R2_MASKNOTPEN = 3;
constexpr int32_t PF_R2_NOTCOPYPEN = 4;
constexpr int32_t PF_R2_MASKPENNOT = 5;
constexpr int32_t PF_R2_NOT = 6;
constexpr int32_t PF_R2_XORPEN = 7;
constexpr int32_t PF_R2_NOTMASKPEN = 8;
constexpr int32_t PF_R2_MASKPEN = 9;
constexpr int32_t PF_R2_NOTXORPEN = 10;
constexpr int32_t PF_R2_NOP = 11;
constexpr int32_t PF_R2_MERGENOTPEN = 12;
constexpr int32_t PF_R2_COPYPEN = 13;
constexpr int32_t PF_R2_MERGEPENNOT = 14;
constexpr int32_t PF_R2_MERGEPEN = 15;
constexpr int32_t PF_R2_WHITE = 16;

// Stretch modes.
constexpr int32_t PF_BLACKONWHITE = 1;
constexpr int32_t PF_WHITEONBLACK = 2;
constexpr int32_t PF_COLORONCOLOR = 3;
constexpr int32_t PF_HALFTONE = 4;

// Polygon fill modes and arc directions.
constexpr int32_t PF_ALTERNATE = 1;
constexpr int32_t PF_WINDING = 2;
constexpr int32_t PF_AD_COUNTERCLOCKWISE = 1;
constexpr int32_t PF_AD_CLOCKWISE = 2;

// Text alignment.
constexpr uint32_t PF_TA_NOUPDATECP = 0;
constexpr uint32_t PF_TA_UPDATECP = 1;
constexpr uint32_t PF_TA_LEFT = 0;
constexpr uint32_t PF_TA_RIGHT = 2;
constexpr uint32_t PF_TA_CENTER = 6;
constexpr uint32_t PF_TA_TOP = 0;
constexpr uint32_t PF_TA_BOTTOM = 8;
constexpr uint32_t PF_TA_BASELINE = 24;
constexpr uint32_t PF_TA_RTLREADING = 256;

// GetDeviceCaps indices.
constexpr int32_t PF_HORZSIZE = 4;
constexpr int32_t PF_VERTSIZE = 6;
constexpr int32_t PF_HORZRES = 8;
constexpr int32_t PF_VERTRES = 10;
constexpr int32_t PF_BITSPIXEL = 12;
constexpr int32_t PF_PLANES = 14;
constexpr int32_t PF_NUMCOLORS = 24;
constexpr int32_t PF_RASTERCAPS = 38;
constexpr int32_t PF_LOGPIXELSX = 88;
constexpr int32_t PF_LOGPIXELSY = 90;
constexpr int32_t PF_PHYSICALWIDTH = 110;
constexpr int32_t PF_PHYSICALHEIGHT = 111;
constexpr int32_t PF_PHYSICALOFFSETX = 112;
constexpr int32_t PF_PHYSICALOFFSETY = 113;
constexpr int32_t PF_TECHNOLOGY = 2;
constexpr int32_t PF_DT_RASDISPLAY = 1;
constexpr int32_t PF_DT_RASPRINTER = 2;
constexpr int32_t PF_RC_BITBLT = 1;
constexpr int32_t PF_RC_STRETCHBLT = 0x800;
constexpr int32_t PF_RC_STRETCHDIB = 0x2000;
constexpr int32_t PF_RC_DI_BITMAP = 0x80;
constexpr int32_t PF_RC_DIBTODEV = 0x200;

// GetStockObject indices.
constexpr int32_t PF_WHITE_BRUSH = 0;
constexpr int32_t PF_LTGRAY_BRUSH = 1;
constexpr int32_t PF_GRAY_BRUSH = 2;
constexpr int32_t PF_DKGRAY_BRUSH = 3;
constexpr int32_t PF_BLACK_BRUSH = 4;
constexpr int32_t PF_NULL_BRUSH = 5;
constexpr int32_t PF_WHITE_PEN = 6;
constexpr int32_t PF_BLACK_PEN = 7;
constexpr int32_t PF_NULL_PEN = 8;
constexpr int32_t PF_OEM_FIXED_FONT = 10;
constexpr int32_t PF_ANSI_FIXED_FONT = 11;
constexpr int32_t PF_ANSI_VAR_FONT = 12;
constexpr int32_t PF_SYSTEM_FONT = 13;
constexpr int32_t PF_DEVICE_DEFAULT_FONT = 14;
constexpr int32_t PF_SYSTEM_FIXED_FONT = 16;
constexpr int32_t PF_DEFAULT_GUI_FONT = 17;
constexpr int32_t PF_DC_BRUSH = 18;
constexpr int32_t PF_DC_PEN = 19;

// The screen the display DCs describe. The window layer sets it from the
// display it opens; headless it is 1920 by 1080 at 96 dots per inch.
struct PfScreen {
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t dpi = 96;
    int32_t bits_pixel = 32;
};
void pf_gdi_screen_set(const PfScreen& screen);
PfScreen pf_gdi_screen();

// Device contexts.
// A memory DC compatible with `dc` (with 0: with the screen), holding
// GDI's 1-by-1 monochrome stock bitmap until a bitmap is selected.
HDC pf_create_compatible_dc(HDC dc);
// A DC over a bitmap that stays selected: the window layer's DCs over a
// window's surface. SelectObject of another bitmap is refused on it.
HDC pf_create_surface_dc(HBITMAP bitmap);
// A DC that answers the screen's capabilities and measures text, with no
// surface to draw on (CreateIC("DISPLAY")).
HDC pf_create_display_ic();
bool pf_delete_dc(HDC dc);
// SaveDC answers the new depth (1 for the first save), 0 on failure;
// RestoreDC takes a depth, or a negative count back from the newest.
int32_t pf_save_dc(HDC dc);
bool pf_restore_dc(HDC dc, int32_t saved);
int32_t pf_get_device_caps(HDC dc, int32_t index);

// Mapping.
int32_t pf_set_map_mode(HDC dc, int32_t mode);  // previous mode, 0 on failure
int32_t pf_get_map_mode(HDC dc);
bool pf_set_window_org_ex(HDC dc, int32_t x, int32_t y, PfPoint* previous);
bool pf_get_window_org_ex(HDC dc, PfPoint* origin);
bool pf_offset_window_org_ex(HDC dc, int32_t dx, int32_t dy, PfPoint* previous);
bool pf_set_viewport_org_ex(HDC dc, int32_t x, int32_t y, PfPoint* previous);
bool pf_get_viewport_org_ex(HDC dc, PfPoint* origin);
bool pf_offset_viewport_org_ex(HDC dc, int32_t dx, int32_t dy, PfPoint* previous);
// Extents change only in MM_ISOTROPIC and MM_ANISOTROPIC (true and no
// change in the others, as on Windows); a 0 extent is refused.
bool pf_set_window_ext_ex(HDC dc, int32_t cx, int32_t cy, PfSize* previous);
bool pf_get_window_ext_ex(HDC dc, PfSize* extent);
bool pf_set_viewport_ext_ex(HDC dc, int32_t cx, int32_t cy, PfSize* previous);
bool pf_get_viewport_ext_ex(HDC dc, PfSize* extent);
bool pf_lp_to_dp(HDC dc, PfPoint* points, int32_t count);
bool pf_dp_to_lp(HDC dc, PfPoint* points, int32_t count);

// Attributes. Each setter answers the previous value (0 or CLR_INVALID on
// failure).
int32_t pf_set_bk_mode(HDC dc, int32_t mode);
int32_t pf_get_bk_mode(HDC dc);
COLORREF pf_set_bk_color(HDC dc, COLORREF color);
COLORREF pf_get_bk_color(HDC dc);
COLORREF pf_set_text_color(HDC dc, COLORREF color);
COLORREF pf_get_text_color(HDC dc);
int32_t pf_set_rop2(HDC dc, int32_t rop2);
int32_t pf_get_rop2(HDC dc);
int32_t pf_set_stretch_blt_mode(HDC dc, int32_t mode);
int32_t pf_get_stretch_blt_mode(HDC dc);
int32_t pf_set_poly_fill_mode(HDC dc, int32_t mode);
int32_t pf_get_poly_fill_mode(HDC dc);
int32_t pf_set_arc_direction(HDC dc, int32_t direction);
int32_t pf_get_arc_direction(HDC dc);
bool pf_set_brush_org_ex(HDC dc, int32_t x, int32_t y, PfPoint* previous);
bool pf_get_brush_org_ex(HDC dc, PfPoint* origin);
// SetTextAlign answers the previous alignment, GDI_ERROR (0xFFFFFFFF) on
// failure.
uint32_t pf_set_text_align(HDC dc, uint32_t align);
uint32_t pf_get_text_align(HDC dc);
bool pf_set_text_justification(HDC dc, int32_t extra, int32_t breaks);
int32_t pf_set_text_character_extra(HDC dc, int32_t extra);  // 0x80000000 on failure
int32_t pf_get_text_character_extra(HDC dc);
bool pf_move_to_ex(HDC dc, int32_t x, int32_t y, PfPoint* previous);
bool pf_get_current_position_ex(HDC dc, PfPoint* position);

// Objects.
// SelectObject of a pen, brush, font or bitmap answers the one it replaced;
// of a region it clips (the region is copied) and answers the clip's
// complexity (NULLREGION 1, SIMPLEREGION 2, COMPLEXREGION 3; ERROR 0).
HGDIOBJ pf_select_object(HDC dc, HGDIOBJ object);
bool pf_delete_object(HGDIOBJ object);
HGDIOBJ pf_get_stock_object(int32_t index);
uint32_t pf_get_object_type(HGDIOBJ object);  // PF_OBJ_*, 0 for none
HGDIOBJ pf_get_current_object(HDC dc, uint32_t kind);
// How many drawing objects exist (stock objects included): the measure of
// a GDI leak.
uint32_t pf_gdi_object_count();

// Pens.
constexpr uint32_t PF_PS_SOLID = 0;
constexpr uint32_t PF_PS_DASH = 1;
constexpr uint32_t PF_PS_DOT = 2;
constexpr uint32_t PF_PS_DASHDOT = 3;
constexpr uint32_t PF_PS_DASHDOTDOT = 4;
constexpr uint32_t PF_PS_NULL = 5;
constexpr uint32_t PF_PS_INSIDEFRAME = 6;
constexpr uint32_t PF_PS_USERSTYLE = 7;
constexpr uint32_t PF_PS_ALTERNATE = 8;
constexpr uint32_t PF_PS_STYLE_MASK = 0xF;
constexpr uint32_t PF_PS_ENDCAP_ROUND = 0x000;
constexpr uint32_t PF_PS_ENDCAP_SQUARE = 0x100;
constexpr uint32_t PF_PS_ENDCAP_FLAT = 0x200;
constexpr uint32_t PF_PS_ENDCAP_MASK = 0xF00;
constexpr uint32_t PF_PS_JOIN_ROUND = 0x0000;
constexpr uint32_t PF_PS_JOIN_BEVEL = 0x1000;
constexpr uint32_t PF_PS_JOIN_MITER = 0x2000;
constexpr uint32_t PF_PS_JOIN_MASK = 0xF000;
constexpr uint32_t PF_PS_COSMETIC = 0x00000;
constexpr uint32_t PF_PS_GEOMETRIC = 0x10000;
constexpr uint32_t PF_PS_TYPE_MASK = 0xF0000;

// Brushes.
constexpr uint32_t PF_BS_SOLID = 0;
constexpr uint32_t PF_BS_NULL = 1;
constexpr uint32_t PF_BS_HOLLOW = 1;
constexpr uint32_t PF_BS_HATCHED = 2;
constexpr uint32_t PF_BS_PATTERN = 3;
constexpr uint32_t PF_BS_DIBPATTERN = 5;
constexpr uint32_t PF_BS_DIBPATTERNPT = 6;
constexpr uint32_t PF_HS_HORIZONTAL = 0;
constexpr uint32_t PF_HS_VERTICAL = 1;
constexpr uint32_t PF_HS_FDIAGONAL = 2;
constexpr uint32_t PF_HS_BDIAGONAL = 3;
constexpr uint32_t PF_HS_CROSS = 4;
constexpr uint32_t PF_HS_DIAGCROSS = 5;

struct PfLogPen {
    uint32_t style = 0;
    PfPoint width;  // only x is used
    COLORREF color = 0;
};

struct PfLogBrush {
    uint32_t style = 0;
    COLORREF color = 0;
    uintptr_t hatch = 0;
};

HPEN pf_create_pen(uint32_t style, int32_t width, COLORREF color);
HPEN pf_create_pen_indirect(const PfLogPen& pen);
// A cosmetic pen is one pixel wide, solid colour, any style; a geometric
// pen has a width and a solid or hatched brush. PS_USERSTYLE takes `count`
// dash lengths (at most 16).
HPEN pf_ext_create_pen(uint32_t style, uint32_t width, const PfLogBrush& brush, uint32_t count, const uint32_t* dashes);
bool pf_get_object_pen(HPEN pen, PfLogPen* out);

HBRUSH pf_create_solid_brush(COLORREF color);
HBRUSH pf_create_hatch_brush(uint32_t hatch, COLORREF color);
// BS_SOLID, BS_NULL and BS_HATCHED; BS_PATTERN with an HBITMAP in hatch.
HBRUSH pf_create_brush_indirect(const PfLogBrush& brush);
HBRUSH pf_create_pattern_brush(HBITMAP bitmap);
bool pf_get_object_brush(HBRUSH brush, PfLogBrush* out);

// Bitmaps: the plain form (device-dependent bitmaps; DIBs, DIB sections
// and blits are in pf_gdi_bitmap.h).
struct PfBitmapInfo {
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t width_bytes = 0;
    uint16_t planes = 1;
    uint16_t bits_pixel = 0;
    void* bits = nullptr;  // a DIB section's pixels, else null
};
// Compatible with the DC's surface (32 bits per pixel; monochrome for a
// memory DC that still holds its stock bitmap, as on Windows). null for a
// side above 32,768.
HBITMAP pf_create_compatible_bitmap(HDC dc, int32_t width, int32_t height);
// bits_pixel 1 or 32 (16 and 24 are kept as 32); `bits`, when given, are
// rows of width_bytes (word-aligned) top-down.
HBITMAP pf_create_bitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_pixel, const void* bits);
bool pf_get_object_bitmap(HBITMAP bitmap, PfBitmapInfo* out);

// Pixels.
COLORREF pf_get_pixel(HDC dc, int32_t x, int32_t y);  // CLR_INVALID outside the clip
bool pf_set_pixel_v(HDC dc, int32_t x, int32_t y, COLORREF color);
COLORREF pf_set_pixel(HDC dc, int32_t x, int32_t y, COLORREF color);

}  // namespace kx
