#include "platform/gdi/pf_gdi_region.h"

#include "platform/gdi/pf_gdi_internal.h"
#include "platform/gdi/pf_gdi_region_internal.h"
#include "platform/runtime/pf_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kx {

namespace {

constexpr int64_t k_coord_min = std::numeric_limits<int32_t>::min();
constexpr int64_t k_coord_max = std::numeric_limits<int32_t>::max();

}  // namespace

namespace gdi {

namespace {

// Curved and polygon regions are built a pixel row at a time; a shape taller
// than this is refused rather than allowed to eat memory a row at a time.
// The bound also keeps the exact edge arithmetic below within 64 bits.
constexpr int64_t k_scan_rows_max = int64_t(1) << 20;

int64_t clamp_coord(int64_t v) { return std::clamp(v, k_coord_min, k_coord_max); }

// The region becomes the union of valid boxes (x1 < x2, y1 < y2) in any
// order. One box goes in whole: pixman's own path for it measures the box's
// width in a signed 32-bit value, which a box across the whole coordinate
// range overflows. False (out empty) when memory runs out.
bool region_init_boxes(ClipRegion& out, const std::vector<pixman_box32_t>& boxes) {
    if (boxes.empty()) {
        pixman_region32_clear(&out.r);
        return true;
    }
    if (boxes.size() == 1) {
        pixman_region32_reset(&out.r, &boxes[0]);
        return true;
    }
    pixman_region32_fini(&out.r);
    if (!pixman_region32_init_rects(&out.r, boxes.data(), int(boxes.size()))) {
        pixman_region32_fini(&out.r);
        pixman_region32_init(&out.r);
        return false;
    }
    return true;
}

// ceil(n / d) for d > 0.
int64_t ceil_div(int64_t n, int64_t d) {
    int64_t q = n / d;
    return (n % d != 0 && n > 0) ? q + 1 : q;
}

// Collects the spans of each pixel row and keeps a run of rows with the
// same spans as one band, which is the form pixman keeps regions in.
class BandBuilder {
public:
    void span(int64_t left, int64_t right) {
        if (left >= right) return;
        if (!row_.empty() && row_.back().second >= left) {
            row_.back().second = std::max(row_.back().second, right);
            return;
        }
        row_.emplace_back(left, right);
    }

    void row_end(int64_t y) {
        bool same = band_open_ && band_y2_ == y && band_count_ == row_.size();
        for (size_t i = 0; same && i < row_.size(); ++i) {
            const pixman_box32_t& b = boxes_[band_first_ + i];
            same = b.x1 == row_[i].first && b.x2 == row_[i].second;
        }
        if (same) {
            for (size_t i = 0; i < band_count_; ++i) boxes_[band_first_ + i].y2 = int32_t(y + 1);
        } else if (!row_.empty()) {
            band_first_ = boxes_.size();
            band_count_ = row_.size();
            for (const auto& [x1, x2] : row_) {
                boxes_.push_back(pixman_box32_t{int32_t(x1), int32_t(y), int32_t(x2), int32_t(y + 1)});
            }
        }
        band_open_ = !row_.empty();
        band_y2_ = y + 1;
        row_.clear();
    }

    bool finish(ClipRegion& out) {
        return region_init_boxes(out, boxes_);
    }

private:
    std::vector<pixman_box32_t> boxes_;
    std::vector<std::pair<int64_t, int64_t>> row_;
    bool band_open_ = false;
    int64_t band_y2_ = 0;
    size_t band_first_ = 0;
    size_t band_count_ = 0;
};

// The pixels of a round rectangle whose box covers [left, right) x
// [top, bottom) and whose corners are quarters of an ellipse cw by ch
// pixels (an ellipse when they are the box's own sizes). A pixel is inside
// when its centre is inside the shape, edge included. The test is done in
// doubled coordinates, where pixel centres are the odd integers, so it is
// exact:
//   a corner ellipse centred at (ex, ey) holds the centre (cx, cy) when
//   (2cx - 2ex)^2 * ch^2 + (2cy - 2ey)^2 * cw^2 <= cw^2 * ch^2.
// Each row is symmetric; it covers [left + k, right - k), where k comes
// from the largest m = |2cx - 2ex| that still passes the test.
bool round_rect_scan(ClipRegion& out, int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t cw,
                     int64_t ch) {
    if (bottom - top > k_scan_rows_max) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    using u128 = unsigned __int128;
    BandBuilder bands;
    const int64_t corner_top2 = 2 * top + ch;        // the top corners' centre row, doubled
    const int64_t corner_bottom2 = 2 * bottom - ch;  // the bottom corners'
    const u128 cw2 = u128(cw) * u128(cw);
    const u128 ch2 = u128(ch) * u128(ch);
    for (int64_t y = top; y < bottom; ++y) {
        const int64_t centre2 = 2 * y + 1;
        int64_t dy2 = 0;
        if (centre2 < corner_top2) {
            dy2 = corner_top2 - centre2;
        } else if (centre2 > corner_bottom2) {
            dy2 = centre2 - corner_bottom2;
        }
        int64_t k = 0;
        if (dy2 != 0) {
            // dy2 < ch here, as a centre lies within the box.
            const u128 rhs = cw2 * (ch2 - u128(dy2) * u128(dy2));
            const double estimate =
                double(cw) * std::sqrt(double(ch) * double(ch) - double(dy2) * double(dy2)) / double(ch);
            int64_t m = std::clamp(int64_t(estimate), int64_t(0), cw);
            while (m > 0 && u128(m) * u128(m) * ch2 > rhs) --m;
            while (m < cw && u128(m + 1) * u128(m + 1) * ch2 <= rhs) ++m;
            k = (cw - m) / 2;
        }
        bands.span(left + k, right - k);
        bands.row_end(y);
    }
    if (!bands.finish(out)) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

struct Edge {
    int64_t x_top, y_top, x_bottom, y_bottom;
    int32_t direction;  // +1 going down, -1 going up
};

struct Crossing {
    int64_t x;  // the first pixel whose centre is right of the edge
    int32_t direction;
};

// Where an edge crosses the centre line of row y: the first pixel whose
// centre lies at or right of the crossing. In doubled units the crossing
// is N / D with D = 2 (y_bottom - y_top); the pixel x qualifies when
// x + 0.5 >= N / D, so x = ceil((2N - D) / 2D).
int64_t crossing_pixel(const Edge& e, int64_t y) {
    const int64_t d = 2 * (e.y_bottom - e.y_top);
    const int64_t n = e.x_top * d + (2 * (y - e.y_top) + 1) * (e.x_bottom - e.x_top);
    return ceil_div(2 * n - d, 2 * d);
}

}  // namespace

bool region_combine(ClipRegion& out, const ClipRegion& a, const ClipRegion& b, int32_t mode) {
    pixman_bool_t ok = 1;
    switch (mode) {
    case PF_RGN_AND:
        ok = pixman_region32_intersect(&out.r, &a.r, &b.r);
        break;
    case PF_RGN_OR:
        ok = pixman_region32_union(&out.r, &a.r, &b.r);
        break;
    case PF_RGN_DIFF:
        ok = pixman_region32_subtract(&out.r, &a.r, &b.r);
        break;
    case PF_RGN_XOR: {
        ClipRegion a_only, b_only;
        ok = pixman_region32_subtract(&a_only.r, &a.r, &b.r) && pixman_region32_subtract(&b_only.r, &b.r, &a.r) &&
             pixman_region32_union(&out.r, &a_only.r, &b_only.r);
        break;
    }
    case PF_RGN_COPY:
        ok = pixman_region32_copy(&out.r, &a.r);
        break;
    default:
        return false;
    }
    if (!ok) {
        pixman_region32_clear(&out.r);
        return false;
    }
    return true;
}

void region_set_rect(ClipRegion& out, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    left = clamp_coord(left);
    top = clamp_coord(top);
    right = clamp_coord(right);
    bottom = clamp_coord(bottom);
    if (left >= right || top >= bottom) {
        pixman_region32_clear(&out.r);
        return;
    }
    pixman_box32_t box{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    pixman_region32_reset(&out.r, &box);
}

bool region_polygons(ClipRegion& out, const PfPoint* points, const int32_t* counts, int32_t polygons,
                     int32_t mode) {
    if (points == nullptr || counts == nullptr || polygons <= 0 || (mode != PF_ALTERNATE && mode != PF_WINDING)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<Edge> edges;
    int64_t y_min = k_coord_max, y_max = k_coord_min;
    size_t first = 0;
    for (int32_t p = 0; p < polygons; ++p) {
        if (counts[p] < 2) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return false;
        }
        const size_t n = size_t(counts[p]);
        for (size_t i = 0; i < n; ++i) {
            const PfPoint& a = points[first + i];
            const PfPoint& b = points[first + (i + 1) % n];
            y_min = std::min<int64_t>(y_min, a.y);
            y_max = std::max<int64_t>(y_max, a.y);
            // A horizontal edge never meets a row's centre line.
            if (a.y == b.y) continue;
            if (a.y < b.y) {
                edges.push_back(Edge{a.x, a.y, b.x, b.y, 1});
            } else {
                edges.push_back(Edge{b.x, b.y, a.x, a.y, -1});
            }
        }
        first += n;
    }
    if (y_max - y_min > k_scan_rows_max) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });

    BandBuilder bands;
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    size_t next = 0;
    for (int64_t y = y_min; y < y_max; ++y) {
        // The centre line y + 0.5 meets the edges with y_top <= y < y_bottom.
        while (next < edges.size() && edges[next].y_top <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->y_bottom <= y; });
        crossings.clear();
        for (const Edge* e : active) crossings.push_back(Crossing{crossing_pixel(*e, y), e->direction});
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        if (mode == PF_ALTERNATE) {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) bands.span(crossings[i].x, crossings[i + 1].x);
        } else {
            int32_t winding = 0;
            int64_t start = 0;
            for (const Crossing& c : crossings) {
                const int32_t before = winding;
                winding += c.direction;
                if (before == 0 && winding != 0) start = c.x;
                if (before != 0 && winding == 0) bands.span(start, c.x);
            }
        }
        bands.row_end(y);
    }
    if (!bands.finish(out)) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

}  // namespace gdi

namespace {

gdi::Region* region_get(HRGN handle) { return gdi::handle_as<gdi::Region>(handle, PF_OBJ_REGION); }

HRGN region_add(std::unique_ptr<gdi::Region> region) {
    region->kind = PF_OBJ_REGION;
    return gdi::handle_add(std::move(region));
}

std::unique_ptr<gdi::Region> region_new() {
    auto region = std::unique_ptr<gdi::Region>(new (std::nothrow) gdi::Region());
    if (!region) pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
    return region;
}

// Puts a rectangle's sides in order, as the region calls all do.
void order(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// Writes a little-endian 32-bit value.
void put32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}
uint32_t get32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}
void put_rect(uint8_t* at, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    put32(at, uint32_t(left));
    put32(at + 4, uint32_t(top));
    put32(at + 8, uint32_t(right));
    put32(at + 12, uint32_t(bottom));
}

HRGN round_rect_region(int32_t left, int32_t top, int32_t right, int32_t bottom, int64_t width, int64_t height) {
    int64_t l = left, t = top, r = right, b = bottom;
    order(l, t, r, b);
    // Windows leaves the last column and row of the box out of these
    // shapes.
    r = std::max(l, r - 1);
    b = std::max(t, b - 1);
    const int64_t cw = std::min(r - l, width < 0 ? -width : width);
    const int64_t ch = std::min(b - t, height < 0 ? -height : height);
    auto region = region_new();
    if (!region) return 0;
    try {
        if (cw < 2 || ch < 2) {
            gdi::region_set_rect(region->region, l, t, r, b);
        } else if (!gdi::round_rect_scan(region->region, l, t, r, b, cw, ch)) {
            return 0;
        }
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return region_add(std::move(region));
}

}  // namespace

HRGN pf_create_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    auto region = region_new();
    if (!region) return 0;
    int64_t l = left, t = top, r = right, b = bottom;
    order(l, t, r, b);
    gdi::region_set_rect(region->region, l, t, r, b);
    return region_add(std::move(region));
}

HRGN pf_create_rect_rgn_indirect(const PfRect& rect) {
    return pf_create_rect_rgn(rect.left, rect.top, rect.right, rect.bottom);
}

HRGN pf_create_elliptic_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // An ellipse is a round rectangle whose corners are the whole box.
    return round_rect_region(left, top, right, bottom, int64_t(right) - left, int64_t(bottom) - top);
}

HRGN pf_create_elliptic_rgn_indirect(const PfRect& rect) {
    return pf_create_elliptic_rgn(rect.left, rect.top, rect.right, rect.bottom);
}

HRGN pf_create_round_rect_rgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                              int32_t height) {
    return round_rect_region(left, top, right, bottom, width, height);
}

HRGN pf_create_polygon_rgn(const PfPoint* points, int32_t count, int32_t mode) {
    return pf_create_poly_polygon_rgn(points, &count, 1, mode);
}

HRGN pf_create_poly_polygon_rgn(const PfPoint* points, const int32_t* counts, int32_t polygons, int32_t mode) {
    auto region = region_new();
    if (!region) return 0;
    try {
        if (!gdi::region_polygons(region->region, points, counts, polygons, mode)) return 0;
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return region_add(std::move(region));
}

int32_t pf_combine_rgn(HRGN dest, HRGN src1, HRGN src2, int32_t mode) {
    gdi::Region* d = region_get(dest);
    gdi::Region* a = d ? region_get(src1) : nullptr;
    if (!a) return PF_RGN_ERROR;
    if (mode < PF_RGN_AND || mode > PF_RGN_COPY) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PF_RGN_ERROR;
    }
    gdi::Region* b = mode == PF_RGN_COPY ? a : region_get(src2);
    if (!b) return PF_RGN_ERROR;
    if (!gdi::region_combine(d->region, a->region, b->region, mode)) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return PF_RGN_ERROR;
    }
    return gdi::region_complexity(d->region);
}

bool pf_equal_rgn(HRGN a, HRGN b) {
    gdi::Region* ra = region_get(a);
    gdi::Region* rb = ra ? region_get(b) : nullptr;
    if (!ra || !rb) return false;
    return pixman_region32_equal(&ra->region.r, &rb->region.r);
}

int32_t pf_offset_rgn(HRGN region, int32_t dx, int32_t dy) {
    gdi::Region* r = region_get(region);
    if (!r) return PF_RGN_ERROR;
    if (!r->region.empty() && (dx != 0 || dy != 0)) {
        const pixman_box32_t* e = pixman_region32_extents(&r->region.r);
        if (int64_t(e->x1) + dx < k_coord_min || int64_t(e->x2) + dx > k_coord_max ||
            int64_t(e->y1) + dy < k_coord_min || int64_t(e->y2) + dy > k_coord_max) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return PF_RGN_ERROR;
        }
        pixman_region32_translate(&r->region.r, dx, dy);
    }
    return gdi::region_complexity(r->region);
}

int32_t pf_get_rgn_box(HRGN region, PfRect* box) {
    gdi::Region* r = region_get(region);
    if (!r) return PF_RGN_ERROR;
    if (box == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return PF_RGN_ERROR;
    }
    if (r->region.empty()) {
        *box = PfRect{};
    } else {
        const pixman_box32_t* e = pixman_region32_extents(&r->region.r);
        *box = PfRect{e->x1, e->y1, e->x2, e->y2};
    }
    return gdi::region_complexity(r->region);
}

bool pf_pt_in_region(HRGN region, int32_t x, int32_t y) {
    gdi::Region* r = region_get(region);
    return r && pixman_region32_contains_point(&r->region.r, x, y, nullptr);
}

bool pf_rect_in_region(HRGN region, const PfRect& rect) {
    gdi::Region* r = region_get(region);
    if (!r) return false;
    int64_t l = rect.left, t = rect.top, rr = rect.right, b = rect.bottom;
    order(l, t, rr, b);
    if (l == rr || t == b) return false;
    pixman_box32_t box{int32_t(l), int32_t(t), int32_t(rr), int32_t(b)};
    return pixman_region32_contains_rectangle(&r->region.r, &box) != PIXMAN_REGION_OUT;
}

bool pf_set_rect_rgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    gdi::Region* r = region_get(region);
    if (!r) return false;
    int64_t l = left, t = top, rr = right, b = bottom;
    order(l, t, rr, b);
    gdi::region_set_rect(r->region, l, t, rr, b);
    return true;
}

uint32_t pf_get_region_data(HRGN region, uint32_t size, void* data) {
    gdi::Region* r = region_get(region);
    if (!r) return 0;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&r->region.r, &count);
    const uint64_t needed = PF_RGNDATAHEADER_SIZE + uint64_t(count) * 16;
    if (needed > std::numeric_limits<uint32_t>::max()) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (data == nullptr) return uint32_t(needed);
    if (size < needed) {
        pf_last_error_set(PF_ERROR_MORE_DATA);
        return 0;
    }
    auto* out = static_cast<uint8_t*>(data);
    put32(out, PF_RGNDATAHEADER_SIZE);
    put32(out + 4, PF_RDH_RECTANGLES);
    put32(out + 8, uint32_t(count));
    put32(out + 12, uint32_t(count) * 16);
    if (count == 0) {
        put_rect(out + 16, 0, 0, 0, 0);
    } else {
        const pixman_box32_t* e = pixman_region32_extents(&r->region.r);
        put_rect(out + 16, e->x1, e->y1, e->x2, e->y2);
    }
    for (int i = 0; i < count; ++i) {
        put_rect(out + PF_RGNDATAHEADER_SIZE + size_t(i) * 16, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
    }
    return size;
}

HRGN pf_ext_create_region(uint32_t size, const void* data) {
    const auto* in = static_cast<const uint8_t*>(data);
    if (in == nullptr || size < PF_RGNDATAHEADER_SIZE || get32(in) != PF_RGNDATAHEADER_SIZE ||
        get32(in + 4) != PF_RDH_RECTANGLES ||
        uint64_t(get32(in + 8)) * 16 > uint64_t(size) - PF_RGNDATAHEADER_SIZE) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uint32_t count = get32(in + 8);
    auto region = region_new();
    if (!region) return 0;
    try {
        std::vector<pixman_box32_t> boxes;
        boxes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* at = in + PF_RGNDATAHEADER_SIZE + size_t(i) * 16;
            pixman_box32_t b{int32_t(get32(at)), int32_t(get32(at + 4)), int32_t(get32(at + 8)),
                             int32_t(get32(at + 12))};
            if (b.x1 < b.x2 && b.y1 < b.y2) boxes.push_back(b);
        }
        if (!gdi::region_init_boxes(region->region, boxes)) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return region_add(std::move(region));
}

std::vector<PfRect> pf_region_rects(HRGN region) {
    std::vector<PfRect> rects;
    gdi::Region* r = region_get(region);
    if (!r) return rects;
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&r->region.r, &count);
    rects.reserve(size_t(count));
    for (int i = 0; i < count; ++i) rects.push_back(PfRect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    return rects;
}

}  // namespace kx
