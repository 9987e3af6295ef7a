#pragma once
// What the region calls share with the rest of the drawing layer: the
// combination of regions and the scan conversion of polygons (a path turned into a region takes the same rule). Only files
// of platform/gdi include this header.

#include <cstdint>

#include "platform/gdi/pf_gdi_internal.h"

namespace kx::gdi {

// out = a combined with b by PF_RGN_AND .. PF_RGN_COPY (b unused for
// PF_RGN_COPY); out may be a or b. False when memory runs out (out is then
// empty) or for a bad mode.
bool region_combine(ClipRegion& out, const ClipRegion& a, const ClipRegion& b, int32_t mode);
// The pixels whose centres lie inside the polygons (each closed from its
// last point to its first; counts below 2 are refused) by PF_ALTERNATE or
// PF_WINDING; a centre on an edge is inside when the edge is a left edge
// of the span it bounds. False on a bad argument (out untouched) or when
// the shape is too tall to scan (over 2^20 rows) or memory runs out.
bool region_polygons(ClipRegion& out, const PfPoint* points, const int32_t* counts, int32_t polygons,
                     int32_t mode);
// A rectangle [left, right) x [top, bottom), empty when either side is 0
// or less.
void region_set_rect(ClipRegion& out, int64_t left, int64_t top, int64_t right, int64_t bottom);

}  // namespace kx::gdi
