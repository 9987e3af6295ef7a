#pragma once
// Regions and clipping, the stand-in for GDI's HRGN calls and a device
// context's clip region, over pixman regions.
//
// A region is a set of whole pixels. Its rectangles are GDI's: a rectangle
// (l, t, r, b) covers the pixels [l, r) x [t, b). Ellipse, round-rectangle
// and polygon regions are scan-converted with one rule: a pixel belongs to
// the region when its centre (x + 0.5, y + 0.5) lies inside the shape.
// Ellipses and round rectangles keep Windows' quirk of leaving out the last
// column and row of their box: CreateEllipticRgn(l, t, r, b) covers the
// ellipse inscribed in (l, t, r - 1, b - 1), so a caller that wants the
// pixels l..r of an inclusive rectangle passes r + 2, as it would on
// Windows.
//
// A device context's clip region is kept in device pixels, as GDI keeps
// it: SelectClipRgn and ExtSelectClipRgn take regions in device pixels and
// are not moved by the window or viewport origin; IntersectClipRect,
// ExcludeClipRect, OffsetClipRgn, GetClipBox, RectVisible and PtVisible
// speak logical units and convert them. What is drawn is the clip region
// within the surface; without a clip region, the whole surface. SaveDC and
// RestoreDC keep and bring back the clip region with the rest of the state.
//
// Every call sets the thread's last error on failure: 6 for a region or
// device context handle that is not alive, 87 for a bad argument, 8 when
// memory runs out.

#include <cstdint>
#include <vector>

#include "platform/gdi/pf_gdi_types.h"

namespace kx {

// How two regions combine (CombineRgn, ExtSelectClipRgn).
constexpr int32_t PF_RGN_AND = 1;
constexpr int32_t PF_RGN_OR = 2;
constexpr int32_t PF_RGN_XOR = 3;
constexpr int32_t PF_RGN_DIFF = 4;
constexpr int32_t PF_RGN_COPY = 5;

// A region's complexity, the answer of the calls that make or change one.
constexpr int32_t PF_RGN_ERROR = 0;
constexpr int32_t PF_NULLREGION = 1;
constexpr int32_t PF_SIMPLEREGION = 2;
constexpr int32_t PF_COMPLEXREGION = 3;

// Region objects. Each answers a new region (0 on failure); DeleteObject
// frees it. Rectangles with left > right or top > bottom are put in order
// first; an empty one gives an empty region.
HRGN pf_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN pf_create_rect_rgn_indirect(const PfRect& rect);
HRGN pf_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN pf_create_elliptic_rgn_indirect(const PfRect& rect);
// The corners are quarters of an ellipse `width` by `height` (the sizes
// taken as absolute values and at most the box's); below 2 in either, a
// plain rectangle of the box.
HRGN pf_create_round_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                              int32_t height);
// Each polygon is closed from its last point back to its first and needs
// at least two points. `mode` is PF_ALTERNATE (a pixel is inside when a ray
// from it crosses the outline an odd number of times) or PF_WINDING (when
// the outline winds round it a number of times other than 0).
HRGN pf_create_polygon_rgn(const PfPoint* points, int32_t count, int32_t mode);
HRGN pf_create_poly_polygon_rgn(const PfPoint* points, const int32_t* counts, int32_t polygons, int32_t mode);

// `dest` becomes src1 combined with src2 (src2 is not read for RGN_COPY);
// any of them may be the same region. Answers dest's complexity.
int32_t pf_combine_rgn(HRGN dest, HRGN src1, HRGN src2, int32_t mode);
// True when both regions cover the same pixels (false, with the last
// error, for a bad handle).
bool pf_equal_rgn(HRGN a, HRGN b);
// Moves the region; answers its complexity. A move that would carry a
// pixel beyond the 32-bit coordinate range is refused (error 87) and the
// region is left as it was.
int32_t pf_offset_rgn(HRGN region, int32_t dx, int32_t dy);
// The bounding box ((0, 0, 0, 0) for an empty region); answers the
// complexity.
int32_t pf_get_rgn_box(HRGN region, PfRect* box);
bool pf_pt_in_region(HRGN region, int32_t x, int32_t y);
// True when any pixel of the rectangle (put in order first) is in the
// region.
bool pf_rect_in_region(HRGN region, const PfRect& rect);
// The region becomes the rectangle, as CreateRectRgn makes it.
bool pf_set_rect_rgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom);

// A region as GDI's RGNDATA, every field little-endian: a 32-byte header
// {u32 dwSize = 32, u32 iType = RDH_RECTANGLES (1), u32 nCount, u32
// nRgnSize = nCount * 16, i32 rcBound left, top, right, bottom}, then
// nCount RECTs {i32 left, top, right, bottom} in GDI's order: bands from
// top to bottom, each band's rectangles from left to right.
constexpr uint32_t PF_RDH_RECTANGLES = 1;
constexpr uint32_t PF_RGNDATAHEADER_SIZE = 32;
// With data null answers the bytes needed; with `size` at least that,
// fills data and answers `size`; else 0 (error 234, more data).
uint32_t pf_get_region_data(HRGN region, uint32_t size, void* data);
// A region from RGNDATA bytes: the header is checked (dwSize 32, iType 1,
// nCount rectangles within `size`); rectangles that are empty or inverted
// are skipped, the others may overlap and come in any order. GDI's
// transform argument has no counterpart: nothing here scales or turns
// regions.
HRGN pf_ext_create_region(uint32_t size, const void* data);
// The region's rectangles in GDI's order (as in its RGNDATA); empty for a
// bad handle (with the last error) or an empty region. For the window
// layer, which paints update regions rectangle by rectangle.
std::vector<PfRect> pf_region_rects(HRGN region);

// Clipping. Each call that changes the clip region answers the complexity
// of what is then drawn (the clip within the surface), PF_RGN_ERROR on
// failure.
//
// The region (device pixels) is copied as the clip region; 0 removes the
// clip region. SelectObject of a region comes here.
int32_t pf_select_clip_rgn(HDC dc, HRGN region);
// The clip region becomes itself combined with the region by `mode`; with
// no clip region yet, the whole surface stands for it. With RGN_COPY the
// region is copied (0 removes the clip region); the other modes need a
// region.
int32_t pf_ext_select_clip_rgn(HDC dc, HRGN region, int32_t mode);
// Copies the clip region (device pixels) into `region`: 1, or 0 when the
// DC has no clip region (`region` is then left as it was); -1 on failure.
int32_t pf_get_clip_rgn(HDC dc, HRGN region);
// The bounding box of what is drawn, in logical units; answers its
// complexity (PF_NULLREGION with (0, 0, 0, 0) when nothing would be).
int32_t pf_get_clip_box(HDC dc, PfRect* box);
// The logical rectangle (put in order in device pixels) is intersected
// with, or taken out of, the clip region; with no clip region yet
// IntersectClipRect makes the rectangle the clip region and
// ExcludeClipRect takes it out of the whole surface.
int32_t pf_intersect_clip_rect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t pf_exclude_clip_rect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Moves the clip region by a logical distance (scaled to device pixels,
// not moved by the origins); nothing without a clip region.
int32_t pf_offset_clip_rgn(HDC dc, int32_t dx, int32_t dy);
// True when some pixel of the logical rectangle, or the logical point,
// would be drawn.
bool pf_rect_visible(HDC dc, const PfRect& rect);
bool pf_pt_visible(HDC dc, int32_t x, int32_t y);

}  // namespace kx
