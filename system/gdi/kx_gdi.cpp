/*
 * Checks handles and converts rectangles on the way to the pf_ drawing layer, and turns its
 * answers into booleans, inclusive rectangles and sizes. No state is held here: what lasts between
 * calls lives in the DC, such as its modes, its selected objects and the text justification, which
 * measuring text resets. DCs, regions and brushes handed out belong to the caller, who gives them
 * back with the matching release or delete call.
 */
#include "system/gdi/kx_gdi.h"

#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_paint.h"

#include <climits>
#include <cstring>

namespace kx {

namespace {

constexpr int k_text_out_max = 8192;

int caps_or(HDC dc, int32_t index, int neutral) { return dc ? pf_get_device_caps(dc, index) : neutral; }

int text_length(const char* text, int length)
{
    // Any other length is taken as it stands, zero and negative ones included, so text_out and
    // text_out_w test the result.
    return length == KX_ALL ? static_cast<int>(std::strlen(text)) : length;
}

int text_length_w(const char16_t* text, int length)
{
    if (length != KX_ALL)
        return length;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

// 0,0 to 9,9 is ten pixels each way and becomes 0,0,10,10. The unbounded rectangle of gdi_clip_box
// must not come through here, as its INT_MAX edges leave no room for the 1.
PfRect rect_to_exclusive(const Rect& r) { return PfRect{r.left, r.top, r.right + 1, r.bottom + 1}; }

// An empty box 0,0,0,0 becomes 0,0 to -1,-1, whose left lies right of its right, so it still reads
// as empty.
Rect rect_from_exclusive(const PfRect& r) { return Rect(r.left, r.top, r.right - 1, r.bottom - 1); }

// --- Device contexts ---

HDC screen_dc_get() { return pf_get_dc(0); }

void screen_dc_release(HDC dc)
{
    if (dc)
        pf_release_dc(0, dc);
}

// A null window is turned away because pf_get_dc(0) is the call that yields the screen's DC, as in
// screen_dc_get.
HDC window_dc_get(HWND hwnd) { return hwnd ? pf_get_dc(hwnd) : 0; }

HDC window_whole_dc_get(HWND hwnd) { return hwnd ? pf_get_window_dc(hwnd) : 0; }

void window_dc_release(HWND hwnd, HDC dc)
{
    if (!dc) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return;
    }
    pf_release_dc(hwnd, dc);
}

HDC gdi_create_compatible_dc(HDC dc) { return pf_create_compatible_dc(dc); }

bool gdi_delete_dc(HDC dc) { return dc && pf_delete_dc(dc); }

// --- Capabilities ---

int gdi_horz_res(HDC dc) { return caps_or(dc, PF_HORZRES, 1); }
int gdi_vert_res(HDC dc) { return caps_or(dc, PF_VERTRES, 1); }
int gdi_physical_offset_x(HDC dc) { return caps_or(dc, PF_PHYSICALOFFSETX, 0); }
int gdi_physical_offset_y(HDC dc) { return caps_or(dc, PF_PHYSICALOFFSETY, 0); }

int gdi_physical_width(HDC dc)
{
    // A device that reports 0 falls back to its resolution. A null DC never gets that far, since
    // its neutral 1 is already above 0.
    const int w = caps_or(dc, PF_PHYSICALWIDTH, 1);
    return w > 0 ? w : gdi_horz_res(dc);
}

int gdi_physical_height(HDC dc)
{
    const int h = caps_or(dc, PF_PHYSICALHEIGHT, 1);
    return h > 0 ? h : gdi_vert_res(dc);
}

int gdi_bits_per_pixel(HDC dc) { return caps_or(dc, PF_BITSPIXEL, 1); }
int gdi_dpi_x(HDC dc) { return caps_or(dc, PF_LOGPIXELSX, 1); }
int gdi_dpi_y(HDC dc) { return caps_or(dc, PF_LOGPIXELSY, 1); }
int gdi_logical_dpi(HDC dc) { return gdi_dpi_y(dc); }

// --- Clipping ---

bool gdi_clip_box(HDC dc, Rect& out)
{
    PfRect box;
    // A null DC is given the layer's error code, so it shares the failure path below with an
    // unreadable DC and with an empty clip region.
    const int kind = dc ? pf_get_clip_box(dc, &box) : PF_RGN_ERROR;
    if (kind == PF_SIMPLEREGION || kind == PF_COMPLEXREGION) {
        out = rect_from_exclusive(box);
        return true;
    }
    out = Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    return false;
}

HRGN gdi_clip_region_get(HDC dc)
{
    if (!dc)
        return 0;
    // The layer copies the clip region into a region that already exists, hence the empty one. An
    // answer of 1 means it was filled; anything else means no clip region or an error, and the
    // unused region is deleted rather than leaked.
    const HRGN region = pf_create_rect_rgn(0, 0, 0, 0);
    if (region && pf_get_clip_rgn(dc, region) == 1)
        return region;
    if (region)
        pf_delete_object(region);
    return 0;
}

bool gdi_select_clip_region(HDC dc, HRGN region) { return dc && pf_select_clip_rgn(dc, region) != PF_RGN_ERROR; }

bool gdi_intersect_clip_region(HDC dc, HRGN region)
{
    // Unlike in gdi_select_clip_region, a null region is refused here. An intersection that leaves
    // nothing is still a success, as only the error code counts as failure.
    return dc && region && pf_ext_select_clip_rgn(dc, region, PF_RGN_AND) != PF_RGN_ERROR;
}

// --- Drawing ---

bool gdi_bitblt(HDC dest, Point at, Size size, HDC src, Point from, uint32_t rop)
{
    return dest && src && pf_bit_blt(dest, at.x, at.y, size.width, size.height, src, from.x, from.y, rop);
}

bool gdi_frame_region(HDC dc, HRGN region, HBRUSH brush, int width, int height)
{
    return dc && region && brush && pf_frame_rgn(dc, region, brush, width, height);
}

bool fill_rect(HDC dc, const Rect& rect, HBRUSH brush)
{
    if (!dc || !brush || rect.is_empty())
        return false;
    return pf_fill_rect(dc, rect_to_exclusive(rect), brush);
}

bool fill_rect_color(HDC dc, const Rect& rect, COLORREF color)
{
    if (!dc || rect.is_empty())
        return false;
    const HBRUSH brush = pf_create_solid_brush(color);
    if (!brush)
        return false;
    const bool ok = pf_fill_rect(dc, rect_to_exclusive(rect), brush);
    pf_delete_object(brush);
    return ok;
}

bool draw_rectangle(HDC dc, const Rect& rect)
{
    if (!dc || rect.is_empty())
        return false;
    return pf_rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
}

bool invert_rect(HDC dc, const Rect& rect)
{
    if (!dc || rect.is_empty())
        return false;
    // PatBlt takes a size, not edges: columns 10 to 19 give 19 - 10 + 1 = 10.
    return pf_pat_blt(dc, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, PF_DSTINVERT);
}

bool gdi_draw_cross(HDC dc, const Rect& rect)
{
    if (!dc || rect.is_empty())
        return false;
    // LineTo leaves out its end point, so each line runs one step past the
    // far corner to take it in.
    bool ok = pf_move_to_ex(dc, rect.left, rect.top, nullptr) && pf_line_to(dc, rect.right + 1, rect.bottom + 1);
    // This line runs leftwards, so one step past its end is left - 1: for 0,0 to 9,9 it goes from
    // 9,0 to -1,10. ok comes last in the test so that the second diagonal is drawn even when the
    // first failed.
    ok = pf_move_to_ex(dc, rect.right, rect.top, nullptr) && pf_line_to(dc, rect.left - 1, rect.bottom + 1) && ok;
    return ok;
}

bool gdi_move_to(HDC dc, int x, int y) { return dc && pf_move_to_ex(dc, x, y, nullptr); }

HBRUSH brush_create_solid(COLORREF color) { return pf_create_solid_brush(color); }

bool gdi_object_delete(HGDIOBJ object) { return object && pf_delete_object(object); }

// --- Modes ---

int gdi_map_mode_get(HDC dc) { return dc ? pf_get_map_mode(dc) : PF_MM_TEXT; }

int gdi_set_map_mode(HDC dc, int mode) { return dc ? pf_set_map_mode(dc, mode) : 0; }

COLORREF gdi_set_bk_color(HDC dc, COLORREF color) { return dc ? pf_set_bk_color(dc, color) : PF_CLR_INVALID; }

bool gdi_bk_transparent(HDC dc) { return dc && pf_get_bk_mode(dc) != PF_OPAQUE; }

bool gdi_set_bk_transparent(HDC dc, bool transparent)
{
    if (!dc)
        return true;
    return pf_set_bk_mode(dc, transparent ? PF_TRANSPARENT : PF_OPAQUE) != PF_OPAQUE;
}

void gdi_stretch_mode_set(HDC dc, bool fast)
{
    if (!dc)
        return;
    if (fast) {
        pf_set_stretch_blt_mode(dc, PF_COLORONCOLOR);
        return;
    }
    // HALFTONE draws its dither from the brush origin, which Windows asks
    // to be set again after the mode changes.
    pf_set_stretch_blt_mode(dc, PF_HALFTONE);
    // The origin stays at 0,0 afterwards, for later brush fills on this DC too; the old one is not
    // saved.
    pf_set_brush_org_ex(dc, 0, 0, nullptr);
}

// --- Regions ---

bool region_box(HRGN region, Rect& out)
{
    PfRect box;
    if (!region || pf_get_rgn_box(region, &box) == PF_RGN_ERROR)
        return false;
    out = rect_from_exclusive(box);
    return true;
}

HRGN region_create_elliptic(const Rect& rect)
{
    return pf_create_elliptic_rgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
}

HRGN region_create_round_rect(const Rect& rect, int corner_width, int corner_height)
{
    return pf_create_round_rect_rgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1, corner_width, corner_height);
}

// Takes counts where region_create_rect takes edges: 10 by 10 here covers the same pixels as a
// Rect of 0,0 to 9,9 there.
HRGN region_create_size(int width, int height) { return pf_create_rect_rgn(0, 0, width, height); }

HRGN region_create_rect(const Rect& rect) { return pf_create_rect_rgn(rect.left, rect.top, rect.right + 1, rect.bottom + 1); }

bool region_offset(HRGN region, int dx, int dy)
{
    if (!region)
        return false;
    if (dx == 0 && dy == 0)
        return true;
    return pf_offset_rgn(region, dx, dy) != PF_RGN_ERROR;
}

bool region_equal(HRGN a, HRGN b) { return a && b && pf_equal_rgn(a, b); }

bool region_subtract(HRGN target, HRGN a, HRGN b)
{
    return target && a && b && pf_combine_rgn(target, a, b, PF_RGN_DIFF) != PF_RGN_ERROR;
}

// --- Text ---

bool text_out(HDC dc, int x, int y, const char* text, int length)
{
    if (!dc || !text)
        return false;
    const int n = text_length(text, length);
    if (n < 1)
        return false;
    return pf_text_out_a(dc, x, y, text, n < k_text_out_max ? n : k_text_out_max);
}

bool text_out_w(HDC dc, int x, int y, const char16_t* text, int length)
{
    if (!dc || !text)
        return false;
    const int n = text_length_w(text, length);
    if (n < 1)
        return false;
    return pf_text_out_w(dc, x, y, text, n < k_text_out_max ? n : k_text_out_max);
}

Size text_extent(HDC dc, const char* text, int length)
{
    if (!dc || !text)
        return Size();
    // Justification left over from an earlier line would widen the spaces and so the measured
    // size. The reset stays in the DC, so a caller who justifies text must measure first and set
    // the justification afterwards.
    pf_set_text_justification(dc, 0, 0);
    PfSize size;
    if (!pf_get_text_extent_point32_a(dc, text, text_length(text, length), &size))
        return Size();
    return Size(size.cx, size.cy);
}

Size text_extent_w(HDC dc, const char16_t* text, int length)
{
    if (!dc || !text)
        return Size();
    pf_set_text_justification(dc, 0, 0);
    PfSize size;
    if (!pf_get_text_extent_point32_w(dc, text, text_length_w(text, length), &size))
        return Size();
    return Size(size.cx, size.cy);
}

int text_char_width_w(HDC dc, char16_t unit) { return text_extent_w(dc, &unit, 1).width; }

int text_char_pair_width_w(HDC dc, const char16_t* text)
{
    if (!text)
        return 0;
    // text[1] is read only after a high surrogate, so an empty string is not read past its zero.
    // 0xD83D 0xDE00 is measured as one character of two units, while a high surrogate without its
    // low half is measured alone.
    const bool pair = text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
    return text_extent_w(dc, text, pair ? 2 : 1).width;
}

void text_justification_reset(HDC dc)
{
    if (dc)
        pf_set_text_justification(dc, 0, 0);
}

uint32_t gdi_set_text_align(HDC dc, uint32_t align) { return dc ? pf_set_text_align(dc, align) : 0; }

// The answer is the object selected before; it must be kept if it is to be selected back before
// the new one is deleted.
HGDIOBJ gdi_select_object(HDC dc, HGDIOBJ object) { return dc ? pf_select_object(dc, object) : 0; }

} // namespace kx
