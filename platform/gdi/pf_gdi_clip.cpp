// A device context's clip region: the calls that set, combine, move and
// read it, and the visibility tests that ask it.

#include "platform/gdi/pf_gdi_internal.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/gdi/pf_gdi_region_internal.h"
#include "platform/runtime/pf_error.h"

#include <cmath>
#include <cstdint>

namespace kx {

namespace {

gdi::Region* region_get(HRGN handle) { return gdi::handle_as<gdi::Region>(handle, PF_OBJ_REGION); }

// The complexity of what the DC draws: its clip region within the surface.
// The clip calls all answer this, as GDI's do.
int32_t visible_complexity(const gdi::Dc& dc) { return gdi::region_complexity(gdi::dc_visible(dc)); }

// The surface as a region, which stands for the clip region while a DC has
// none.
gdi::ClipRegion surface_region(const gdi::Dc& dc) {
    gdi::ClipRegion surface;
    gdi::region_set_rect(surface, 0, 0, dc.width, dc.height);
    return surface;
}

int32_t clip_set(gdi::Dc& dc, const gdi::ClipRegion& clip) { return gdi::dc_clip_select(dc, &clip); }

// A region the caller gives in device coordinates, moved to the target's
// pixels (a window DC's origin), and back.
gdi::ClipRegion from_caller(const gdi::Dc& dc, const gdi::ClipRegion& region) {
    gdi::ClipRegion out = region;
    pixman_region32_translate(&out.r, dc.origin.x, dc.origin.y);
    return out;
}

int32_t clip_remove(gdi::Dc& dc) { return gdi::dc_clip_select(dc, nullptr); }

// Combines the clip region (the surface while there is none) with `other`.
int32_t clip_combine(gdi::Dc& dc, const gdi::ClipRegion& other, int32_t mode) {
    gdi::ClipRegion combined;
    const gdi::ClipRegion current = dc.state.has_clip ? dc.state.clip : surface_region(dc);
    if (!gdi::region_combine(combined, current, other, mode)) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return PF_RGN_ERROR;
    }
    return clip_set(dc, combined);
}

// A logical rectangle as a device rectangle region (rect_to_device puts it
// in order).
gdi::ClipRegion device_rect_region(const gdi::Dc& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const PfRect r = gdi::rect_to_device(dc, PfRect{left, top, right, bottom});
    gdi::ClipRegion region;
    gdi::region_set_rect(region, r.left, r.top, r.right, r.bottom);
    return region;
}

}  // namespace

int32_t pf_select_clip_rgn(HDC dc, HRGN region) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    if (region == 0) return clip_remove(*d);
    gdi::Region* r = region_get(region);
    if (!r) return PF_RGN_ERROR;
    return clip_set(*d, from_caller(*d, r->region));
}

int32_t pf_ext_select_clip_rgn(HDC dc, HRGN region, int32_t mode) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    if (mode < PF_RGN_AND || mode > PF_RGN_COPY) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PF_RGN_ERROR;
    }
    if (region == 0) {
        if (mode != PF_RGN_COPY) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return PF_RGN_ERROR;
        }
        return clip_remove(*d);
    }
    gdi::Region* r = region_get(region);
    if (!r) return PF_RGN_ERROR;
    if (mode == PF_RGN_COPY) return clip_set(*d, from_caller(*d, r->region));
    return clip_combine(*d, from_caller(*d, r->region), mode);
}

int32_t pf_get_clip_rgn(HDC dc, HRGN region) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return -1;
    gdi::Region* r = region_get(region);
    if (!r) return -1;
    if (!d->state.has_clip) return 0;
    r->region = d->state.clip;
    pixman_region32_translate(&r->region.r, -d->origin.x, -d->origin.y);
    return 1;
}

int32_t pf_get_clip_box(HDC dc, PfRect* box) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    if (box == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PF_RGN_ERROR;
    }
    const gdi::ClipRegion visible = gdi::dc_visible(*d);
    if (visible.empty()) {
        *box = PfRect{};
        return PF_NULLREGION;
    }
    const pixman_box32_t* e = pixman_region32_extents(&visible.r);
    // The corners go through DPtoLP as they are: where an axis of the
    // mapping turns round, so does the box.
    const PfPoint top_left = gdi::dp_to_lp(*d, PfPoint{e->x1, e->y1});
    const PfPoint bottom_right = gdi::dp_to_lp(*d, PfPoint{e->x2, e->y2});
    *box = PfRect{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    return gdi::region_complexity(visible);
}

int32_t pf_intersect_clip_rect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    const gdi::ClipRegion rect = device_rect_region(*d, left, top, right, bottom);
    // Windows makes the rectangle itself the clip region of a DC that has
    // none, not the rectangle within the surface.
    if (!d->state.has_clip) return clip_set(*d, rect);
    return clip_combine(*d, rect, PF_RGN_AND);
}

int32_t pf_exclude_clip_rect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    return clip_combine(*d, device_rect_region(*d, left, top, right, bottom), PF_RGN_DIFF);
}

int32_t pf_offset_clip_rgn(HDC dc, int32_t dx, int32_t dy) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return PF_RGN_ERROR;
    if (!d->state.has_clip) return visible_complexity(*d);
    // A distance, so only the scale applies, rounded half away from zero
    // as GDI's MulDiv rounds.
    const double x = std::round(dx * gdi::x_factor(*d));
    const double y = std::round(dy * gdi::y_factor(*d));
    if (!d->state.clip.empty() && (x != 0 || y != 0)) {
        const pixman_box32_t* e = pixman_region32_extents(&d->state.clip.r);
        if (e->x1 + x < INT32_MIN || e->x2 + x > INT32_MAX || e->y1 + y < INT32_MIN || e->y2 + y > INT32_MAX) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return PF_RGN_ERROR;
        }
        // A scaled distance may pass the 32 bits pixman takes even where the
        // region's new place does not: then it goes in two halves, the
        // region staying in range between them.
        const auto dx1 = int64_t(x) / 2, dy1 = int64_t(y) / 2;
        pixman_region32_translate(&d->state.clip.r, int(dx1), int(dy1));
        pixman_region32_translate(&d->state.clip.r, int(int64_t(x) - dx1), int(int64_t(y) - dy1));
        gdi::dc_clip_changed(*d);
    }
    return visible_complexity(*d);
}

bool pf_rect_visible(HDC dc, const PfRect& rect) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return false;
    const gdi::ClipRegion r = device_rect_region(*d, rect.left, rect.top, rect.right, rect.bottom);
    if (r.empty()) return false;
    const gdi::ClipRegion visible = gdi::dc_visible(*d);
    return pixman_region32_contains_rectangle(&visible.r, pixman_region32_extents(&r.r)) != PIXMAN_REGION_OUT;
}

bool pf_pt_visible(HDC dc, int32_t x, int32_t y) {
    gdi::Dc* d = gdi::dc_get(dc);
    if (!d) return false;
    const PfPoint p = gdi::lp_to_dp(*d, PfPoint{x, y});
    const gdi::ClipRegion visible = gdi::dc_visible(*d);
    return pixman_region32_contains_point(&visible.r, p.x, p.y, nullptr);
}

}  // namespace kx
