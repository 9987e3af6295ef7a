// Regions: the pixels of rectangles, ellipses, round rectangles and
// polygons in both fill modes, combination and complexity, the small
// queries and RGNDATA.
//
// The expected pixel maps are worked out by hand from the rule the layer
// keeps: a pixel belongs to a shape when its centre (x + 0.5, y + 0.5) does,
// an edge counting as inside for the left end of a span and outside for
// the right end; ellipses and round rectangles leave out the last column
// and row of the box they are given, as Windows' do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using test::Regions;
using test::region_pixels;
using Map = std::vector<std::string>;

PfRect box_of(HRGN region) {
    PfRect box{-1, -1, -1, -1};
    pf_get_rgn_box(region, &box);
    return box;
}

TEST(GdiRegion, RectangleCoversLeftTopButNotRightBottom) {
    Regions keep;
    HRGN r = keep(pf_create_rect_rgn(1, 1, 4, 3));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(pf_get_object_type(r), PF_OBJ_REGION);
    EXPECT_EQ(region_pixels(r, 5, 4), (Map{".....", ".XXX.", ".XXX.", "....."}));
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(r, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{1, 1, 4, 3}));
    // Sides given the wrong way round are put in order.
    EXPECT_TRUE(pf_equal_rgn(r, keep(pf_create_rect_rgn(4, 3, 1, 1))));
    EXPECT_TRUE(pf_equal_rgn(r, keep(pf_create_rect_rgn_indirect(PfRect{1, 3, 4, 1}))));
}

TEST(GdiRegion, EmptyShapesAreNullRegions) {
    Regions keep;
    struct Case {
        const char* what;
        HRGN region;
    } cases[] = {
        {"zero-width rectangle", keep(pf_create_rect_rgn(3, 0, 3, 5))},
        {"zero-height rectangle", keep(pf_create_rect_rgn(0, 2, 5, 2))},
        // One pixel wide: the left-out last column leaves nothing.
        {"ellipse one wide", keep(pf_create_elliptic_rgn(0, 0, 1, 5))},
        {"round rectangle one high", keep(pf_create_round_rect_rgn(0, 0, 5, 1, 2, 2))},
        // All the points on one row: no pixel centre between its edges.
        {"flat polygon", keep(pf_create_polygon_rgn(std::vector<PfPoint>{{0, 2}, {5, 2}, {3, 2}}.data(), 3,
                                                    PF_ALTERNATE))},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.region, 0u) << c.what;
        PfRect box{9, 9, 9, 9};
        EXPECT_EQ(pf_get_rgn_box(c.region, &box), PF_NULLREGION) << c.what;
        EXPECT_EQ(box, PfRect{}) << c.what;
    }
}

TEST(GdiRegion, EllipsePixels) {
    Regions keep;
    // (0, 0, 11, 11) is what a caller passes for the inclusive rectangle
    // (0, 0, 9, 9): the circle of radius 5 about (5, 5). Row 0's centre
    // line y = 0.5 meets it at x = 5 -+ sqrt(25 - 4.5^2) = 2.82 .. 7.18, so
    // the centres 3.5 .. 6.5 are in; row 2 (y = 2.5) reaches 0.67 .. 9.33,
    // which leaves column 0 out; row 3 (y = 3.5) reaches 0.23 .. 9.77.
    HRGN circle = keep(pf_create_elliptic_rgn(0, 0, 11, 11));
    EXPECT_EQ(region_pixels(circle, 11, 11), (Map{
                                          "...XXXX....",
                                          ".XXXXXXXX..",
                                          ".XXXXXXXX..",
                                          "XXXXXXXXXX.",
                                          "XXXXXXXXXX.",
                                          "XXXXXXXXXX.",
                                          "XXXXXXXXXX.",
                                          ".XXXXXXXX..",
                                          ".XXXXXXXX..",
                                          "...XXXX....",
                                          "...........",
                                      }));
    EXPECT_EQ(box_of(circle), (PfRect{0, 0, 10, 10}));
    PfRect unused;
    EXPECT_EQ(pf_get_rgn_box(circle, &unused), PF_COMPLEXREGION);

    // (0, 0, 8, 6): the ellipse about (3.5, 2.5) with half-axes 3.5 and
    // 2.5. Pixel (0, 0): (3/3.5)^2 + (2/2.5)^2 = 1.37, out; pixel (1, 0):
    // (2/3.5)^2 + 0.64 = 0.97, in; pixel (0, 1): 0.73 + (1/2.5)^2 = 0.89, in.
    HRGN wide = keep(pf_create_elliptic_rgn_indirect(PfRect{0, 0, 8, 6}));
    EXPECT_EQ(region_pixels(wide, 8, 6), (Map{
                                      ".XXXXX..",
                                      "XXXXXXX.",
                                      "XXXXXXX.",
                                      "XXXXXXX.",
                                      ".XXXXX..",
                                      "........",
                                  }));

    // Small boxes: 4 by 4 loses its corners ((1.5^2 + 1.5^2) / 4 > 1), 2 by
    // 2 and 3 by 3 keep them, 1 by 1 is the one pixel.
    EXPECT_EQ(region_pixels(keep(pf_create_elliptic_rgn(0, 0, 5, 5)), 4, 4), (Map{".XX.", "XXXX", "XXXX", ".XX."}));
    EXPECT_EQ(region_pixels(keep(pf_create_elliptic_rgn(0, 0, 4, 4)), 3, 3), (Map{"XXX", "XXX", "XXX"}));
    EXPECT_EQ(region_pixels(keep(pf_create_elliptic_rgn(0, 0, 3, 3)), 2, 2), (Map{"XX", "XX"}));
    EXPECT_EQ(region_pixels(keep(pf_create_elliptic_rgn(0, 0, 2, 2)), 2, 2), (Map{"X.", ".."}));
    // Away from the origin and with the corners given the other way round.
    HRGN moved = keep(pf_create_elliptic_rgn(105, 55, 100, 50));
    EXPECT_EQ(region_pixels(moved, 4, 4, 100, 50), (Map{".XX.", "XXXX", "XXXX", ".XX."}));
}

TEST(GdiRegion, RoundRectanglePixels) {
    Regions keep;
    // Box (0, 0, 8, 6) with corners of a circle of radius 2: the corner
    // pixel's centre (0.5, 0.5) is 4.5 from the circle's centre (2, 2)
    // squared, out; (1.5, 0.5) and (0.5, 1.5) are 2.5, in.
    HRGN r = keep(pf_create_round_rect_rgn(0, 0, 9, 7, 4, 4));
    EXPECT_EQ(region_pixels(r, 9, 7), (Map{
                                   ".XXXXXX..",
                                   "XXXXXXXX.",
                                   "XXXXXXXX.",
                                   "XXXXXXXX.",
                                   "XXXXXXXX.",
                                   ".XXXXXX..",
                                   ".........",
                               }));
    // Corners of an 8 by 2 ellipse about (4, 1): pixel (0, 0) has
    // (3.5/4)^2 + (0.5/1)^2 = 1.02, out; pixel (1, 0) has (2.5/4)^2 + 0.25 =
    // 0.64, in; the rows between the corners are whole.
    HRGN flat = keep(pf_create_round_rect_rgn(0, 0, 11, 7, 8, 2));
    EXPECT_EQ(region_pixels(flat, 10, 6), (Map{
                                       ".XXXXXXXX.",
                                       "XXXXXXXXXX",
                                       "XXXXXXXXXX",
                                       "XXXXXXXXXX",
                                       "XXXXXXXXXX",
                                       ".XXXXXXXX.",
                                   }));
    // Negative sizes count as their absolute values.
    EXPECT_TRUE(pf_equal_rgn(r, keep(pf_create_round_rect_rgn(0, 0, 9, 7, -4, -4))));
    // Corners larger than the box are the box's own: the ellipse.
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_round_rect_rgn(0, 0, 11, 11, 100, 100)),
                             keep(pf_create_elliptic_rgn(0, 0, 11, 11))));
    // Corners below 2 give the box as a rectangle, still without its last
    // column and row.
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_round_rect_rgn(0, 0, 9, 7, 1, 8)), keep(pf_create_rect_rgn(0, 0, 8, 6))));
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_round_rect_rgn(0, 0, 9, 7, 8, 0)), keep(pf_create_rect_rgn(0, 0, 8, 6))));
}

// The centre rule for ellipses and round rectangles, pixel by pixel in
// doubled coordinates (exact in 64 bits for these sizes), against the
// regions for every small box and corner size.
bool round_rect_holds(int64_t l, int64_t t, int64_t r, int64_t b, int64_t cw, int64_t ch, int64_t x, int64_t y) {
    const int64_t cx = 2 * x + 1, cy = 2 * y + 1;
    if (cx < 2 * l || cx > 2 * r || cy < 2 * t || cy > 2 * b) return false;
    if (cw < 2 || ch < 2) return true;
    // The corner ellipse's centre nearest the pixel, clamped to the
    // straight middle.
    const int64_t ex = std::clamp(cx, 2 * l + cw, 2 * r - cw);
    const int64_t ey = std::clamp(cy, 2 * t + ch, 2 * b - ch);
    const int64_t dx = cx - ex, dy = cy - ey;
    return dx * dx * ch * ch + dy * dy * cw * cw <= cw * cw * ch * ch;
}

TEST(GdiRegion, EllipsesAndRoundRectanglesFollowTheCentreRule) {
    for (int32_t w = 1; w <= 13; ++w) {
        for (int32_t h = 1; h <= 13; ++h) {
            for (int32_t corner : {0, 2, 3, 5, 8, 100}) {
                const int32_t left = -3, top = 7;
                HRGN region = corner == 100 ? pf_create_elliptic_rgn(left, top, left + w, top + h)
                                            : pf_create_round_rect_rgn(left, top, left + w, top + h, corner, corner + 1);
                ASSERT_NE(region, 0u);
                const int64_t r = left + w - 1, b = top + h - 1;
                const int64_t cw = corner == 100 ? r - left : std::min<int64_t>(corner, r - left);
                const int64_t ch = corner == 100 ? b - top : std::min<int64_t>(corner + 1, b - top);
                for (int32_t y = top - 1; y <= top + h; ++y) {
                    for (int32_t x = left - 1; x <= left + w; ++x) {
                        ASSERT_EQ(pf_pt_in_region(region, x, y), round_rect_holds(left, top, r, b, cw, ch, x, y))
                            << w << "x" << h << " corner " << corner << " pixel " << x << "," << y;
                    }
                }
                pf_delete_object(region);
            }
        }
    }
}

TEST(GdiRegion, PolygonPixels) {
    Regions keep;
    // The hypotenuse x + y = 4 passes through the centres (3.5, 0.5),
    // (2.5, 1.5) ...: it is the right end of each span, so they are out.
    PfPoint lower_left[] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_EQ(region_pixels(keep(pf_create_polygon_rgn(lower_left, 3, PF_ALTERNATE)), 4, 4),
              (Map{"XXX.", "XX..", "X...", "...."}));
    // Here x = y is the left end of each span, so its centres are in.
    PfPoint upper_right[] = {{0, 0}, {4, 0}, {4, 4}};
    EXPECT_EQ(region_pixels(keep(pf_create_polygon_rgn(upper_right, 3, PF_ALTERNATE)), 4, 4),
              (Map{"XXXX", ".XXX", "..XX", "...X"}));
    // A diamond: row 0's centre line crosses at 1.5 and 2.5, row 1's at
    // 0.5 and 3.5.
    PfPoint diamond[] = {{2, 0}, {4, 2}, {2, 4}, {0, 2}};
    EXPECT_EQ(region_pixels(keep(pf_create_polygon_rgn(diamond, 4, PF_WINDING)), 4, 4),
              (Map{".X..", "XXX.", "XXX.", ".X.."}));
    // A polygon that is a rectangle is that rectangle's region, whichever
    // way round it runs.
    PfPoint square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    PfPoint square_back[] = {{1, 1}, {1, 4}, {5, 4}, {5, 1}};
    HRGN rect = keep(pf_create_rect_rgn(1, 1, 5, 4));
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_polygon_rgn(square, 4, PF_ALTERNATE)), rect));
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_polygon_rgn(square_back, 4, PF_WINDING)), rect));
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(rect, &box), PF_SIMPLEREGION);
}

TEST(GdiRegion, FillModes) {
    Regions keep;
    // Two squares overlapping in (2, 2, 4, 4).
    PfPoint same_way[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    PfPoint other_way[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {2, 6}, {6, 6}, {6, 2}};
    int32_t counts[] = {4, 4};
    const Map overlap_out{"XXXX..", "XXXX..", "XX..XX", "XX..XX", "..XXXX", "..XXXX"};
    const Map overlap_in{"XXXX..", "XXXX..", "XXXXXX", "XXXXXX", "..XXXX", "..XXXX"};
    struct Case {
        const PfPoint* points;
        int32_t mode;
        const Map& expected;
    } cases[] = {
        {same_way, PF_ALTERNATE, overlap_out},
        {same_way, PF_WINDING, overlap_in},
        {other_way, PF_ALTERNATE, overlap_out},
        {other_way, PF_WINDING, overlap_out},  // the windings cancel
    };
    for (const Case& c : cases) {
        HRGN r = keep(pf_create_poly_polygon_rgn(c.points, counts, 2, c.mode));
        ASSERT_NE(r, 0u);
        EXPECT_EQ(region_pixels(r, 6, 6), c.expected) << c.mode;
    }
    // One outline run round twice: every pixel is crossed twice (even)
    // but wound round twice (not 0).
    PfPoint twice[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}, {3, 0}, {3, 3}, {0, 3}};
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(keep(pf_create_polygon_rgn(twice, 8, PF_ALTERNATE)), &box), PF_NULLREGION);
    EXPECT_TRUE(pf_equal_rgn(keep(pf_create_polygon_rgn(twice, 8, PF_WINDING)), keep(pf_create_rect_rgn(0, 0, 3, 3))));
}

// The centre rule for polygons, pixel by pixel: a centre is inside by the
// crossings of its row's centre line at or left of it (an edge counts
// where x_cross <= centre, so the left end of a span is in and the right
// end out), an odd count for ALTERNATE, a non-zero sum of directions for
// WINDING.
bool polygon_holds(const std::vector<PfPoint>& pts, int32_t mode, int64_t x, int64_t y) {
    int32_t crossings = 0, winding = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        PfPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.y == b.y) continue;
        const int32_t dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        if (!(a.y <= y && y < b.y)) continue;
        // Crossing at x = a.x + (y + 0.5 - a.y) * (b.x - a.x) / (b.y - a.y);
        // compare 2 * crossing * (b.y - a.y) with (2x + 1) * (b.y - a.y).
        const int64_t dy = b.y - a.y;
        const int64_t cross2 = 2 * a.x * dy + (2 * (y - a.y) + 1) * (b.x - a.x);
        if (cross2 <= (2 * x + 1) * dy) {
            ++crossings;
            winding += dir;
        }
    }
    return mode == PF_ALTERNATE ? (crossings % 2) != 0 : winding != 0;
}

TEST(GdiRegion, PolygonsFollowTheCentreRule) {
    std::mt19937 random(20240531);
    std::uniform_int_distribution<int32_t> coord(-3, 12), size(3, 8);
    for (int round = 0; round < 300; ++round) {
        std::vector<PfPoint> pts(size_t(size(random)));
        for (PfPoint& p : pts) p = PfPoint{coord(random), coord(random)};
        for (int32_t mode : {PF_ALTERNATE, PF_WINDING}) {
            HRGN r = pf_create_polygon_rgn(pts.data(), int32_t(pts.size()), mode);
            ASSERT_NE(r, 0u);
            for (int32_t y = -4; y <= 13; ++y)
                for (int32_t x = -4; x <= 13; ++x)
                    ASSERT_EQ(pf_pt_in_region(r, x, y), polygon_holds(pts, mode, x, y))
                        << "round " << round << " mode " << mode << " pixel " << x << "," << y;
            pf_delete_object(r);
        }
    }
}

TEST(GdiRegion, BadShapesAreRefused) {
    PfPoint pts[] = {{0, 0}, {4, 0}, {0, 4}};
    int32_t counts[] = {3, 1};
    struct Case {
        const char* what;
        HRGN region;
    };
    pf_last_error_set(0);
    Case cases[] = {
        {"one point", pf_create_polygon_rgn(pts, 1, PF_ALTERNATE)},
        {"no points", pf_create_polygon_rgn(pts, 0, PF_WINDING)},
        {"null points", pf_create_polygon_rgn(nullptr, 3, PF_WINDING)},
        {"fill mode 0", pf_create_polygon_rgn(pts, 3, 0)},
        {"fill mode 3", pf_create_polygon_rgn(pts, 3, 3)},
        {"a polygon of one point", pf_create_poly_polygon_rgn(pts, counts, 2, PF_WINDING)},
        {"no polygons", pf_create_poly_polygon_rgn(pts, counts, 0, PF_WINDING)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.region, 0u) << c.what;
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // A shape taller than a million rows is refused, not scanned.
    PfPoint tall[] = {{0, 0}, {10, 0}, {0, 2000000}};
    EXPECT_EQ(pf_create_polygon_rgn(tall, 3, PF_ALTERNATE), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(pf_create_elliptic_rgn(0, 0, 10, 2000000), 0u);
    // A tall rectangle is no scan.
    HRGN rect = pf_create_rect_rgn(0, -2000000000, 10, 2000000000);
    EXPECT_NE(rect, 0u);
    pf_delete_object(rect);
}

TEST(GdiRegion, CombineModesAndComplexity) {
    Regions keep;
    HRGN a = keep(pf_create_rect_rgn(0, 0, 4, 4));
    HRGN b = keep(pf_create_rect_rgn(2, 2, 6, 6));
    HRGN out = keep(pf_create_rect_rgn(0, 0, 0, 0));
    struct Case {
        int32_t mode;
        int32_t complexity;
        Map expected;
    } cases[] = {
        {PF_RGN_AND, PF_SIMPLEREGION, {"......", "......", "..XX..", "..XX..", "......", "......"}},
        {PF_RGN_OR, PF_COMPLEXREGION, {"XXXX..", "XXXX..", "XXXXXX", "XXXXXX", "..XXXX", "..XXXX"}},
        {PF_RGN_XOR, PF_COMPLEXREGION, {"XXXX..", "XXXX..", "XX..XX", "XX..XX", "..XXXX", "..XXXX"}},
        {PF_RGN_DIFF, PF_COMPLEXREGION, {"XXXX..", "XXXX..", "XX....", "XX....", "......", "......"}},
        {PF_RGN_COPY, PF_SIMPLEREGION, {"XXXX..", "XXXX..", "XXXX..", "XXXX..", "......", "......"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf_combine_rgn(out, a, b, c.mode), c.complexity) << c.mode;
        EXPECT_EQ(region_pixels(out, 6, 6), c.expected) << c.mode;
    }
    // RGN_COPY does not look at the second region.
    EXPECT_EQ(pf_combine_rgn(out, b, 0, PF_RGN_COPY), PF_SIMPLEREGION);
    EXPECT_TRUE(pf_equal_rgn(out, b));
    // Disjoint: nothing in common. Side by side: one rectangle again.
    HRGN right = keep(pf_create_rect_rgn(4, 0, 8, 4));
    EXPECT_EQ(pf_combine_rgn(out, a, right, PF_RGN_AND), PF_NULLREGION);
    EXPECT_EQ(pf_combine_rgn(out, a, right, PF_RGN_OR), PF_SIMPLEREGION);
    EXPECT_EQ(box_of(out), (PfRect{0, 0, 8, 4}));
    EXPECT_EQ(pf_combine_rgn(out, out, right, PF_RGN_DIFF), PF_SIMPLEREGION);
    EXPECT_TRUE(pf_equal_rgn(out, a));
    // The destination may be either source.
    EXPECT_EQ(pf_combine_rgn(a, a, b, PF_RGN_XOR), PF_COMPLEXREGION);
    EXPECT_EQ(region_pixels(a, 6, 6), cases[2].expected);
    EXPECT_EQ(pf_combine_rgn(b, a, b, PF_RGN_XOR), PF_SIMPLEREGION);  // (A xor B) xor B = A
    EXPECT_TRUE(pf_equal_rgn(b, keep(pf_create_rect_rgn(0, 0, 4, 4))));
}

TEST(GdiRegion, CombineRefusesBadHandlesAndModes) {
    Regions keep;
    HRGN a = keep(pf_create_rect_rgn(0, 0, 4, 4));
    HRGN gone = pf_create_rect_rgn(0, 0, 1, 1);
    pf_delete_object(gone);
    HDC dc = pf_create_compatible_dc(0);
    struct Case {
        HRGN dest, src1, src2;
        int32_t mode;
        uint32_t error;
    } cases[] = {
        {gone, a, a, PF_RGN_OR, PF_ERROR_INVALID_HANDLE},
        {a, gone, a, PF_RGN_OR, PF_ERROR_INVALID_HANDLE},
        {a, a, gone, PF_RGN_OR, PF_ERROR_INVALID_HANDLE},
        {a, a, 0, PF_RGN_AND, PF_ERROR_INVALID_HANDLE},
        {a, dc, a, PF_RGN_OR, PF_ERROR_INVALID_HANDLE},
        {a, a, a, 0, PF_ERROR_INVALID_PARAMETER},
        {a, a, a, 6, PF_ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_combine_rgn(c.dest, c.src1, c.src2, c.mode), PF_RGN_ERROR);
        EXPECT_EQ(pf_last_error(), c.error);
    }
    EXPECT_EQ(box_of(a), (PfRect{0, 0, 4, 4}));
    EXPECT_FALSE(pf_equal_rgn(a, gone));
    EXPECT_EQ(pf_offset_rgn(gone, 1, 1), PF_RGN_ERROR);
    EXPECT_FALSE(pf_pt_in_region(gone, 0, 0));
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(gone, &box), PF_RGN_ERROR);
    EXPECT_FALSE(pf_set_rect_rgn(gone, 0, 0, 1, 1));
    pf_delete_dc(dc);
}

TEST(GdiRegion, SmallQueries) {
    Regions keep;
    HRGN r = keep(pf_create_rect_rgn(2, 2, 5, 5));
    // Points: the right and bottom edges are outside.
    EXPECT_TRUE(pf_pt_in_region(r, 2, 2));
    EXPECT_TRUE(pf_pt_in_region(r, 4, 4));
    EXPECT_FALSE(pf_pt_in_region(r, 5, 4));
    EXPECT_FALSE(pf_pt_in_region(r, 4, 5));
    // Rectangles: any shared pixel; touching edges share none; sides in
    // either order.
    struct Case {
        PfRect rect;
        bool in;
    } cases[] = {
        {{0, 0, 3, 3}, true}, {{0, 0, 2, 2}, false}, {{5, 2, 8, 5}, false}, {{4, 4, 9, 9}, true},
        {{3, 3, 4, 4}, true}, {{3, 3, 3, 4}, false}, {{9, 9, 0, 0}, true},  {{6, 6, 4, 4}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf_rect_in_region(r, c.rect), c.in) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                                      << c.rect.bottom;
    // Offset.
    EXPECT_EQ(pf_offset_rgn(r, -2, 10), PF_SIMPLEREGION);
    EXPECT_EQ(box_of(r), (PfRect{0, 12, 3, 15}));
    // SetRectRgn puts sides in order and may empty the region.
    EXPECT_TRUE(pf_set_rect_rgn(r, 7, 8, 1, 2));
    EXPECT_EQ(box_of(r), (PfRect{1, 2, 7, 8}));
    EXPECT_TRUE(pf_set_rect_rgn(r, 1, 1, 1, 9));
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(r, &box), PF_NULLREGION);
    // Empty regions are equal whatever made them.
    EXPECT_TRUE(pf_equal_rgn(r, keep(pf_create_elliptic_rgn(0, 0, 1, 1))));
    EXPECT_FALSE(pf_equal_rgn(r, keep(pf_create_rect_rgn(0, 0, 1, 1))));
}

TEST(GdiRegion, OffsetBeyondTheCoordinateRangeIsRefused) {
    Regions keep;
    HRGN r = keep(pf_create_rect_rgn(-5, -5, 10, 10));
    pf_last_error_set(0);
    EXPECT_EQ(pf_offset_rgn(r, INT32_MAX - 5, 0), PF_RGN_ERROR);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(pf_offset_rgn(r, 0, INT32_MIN), PF_RGN_ERROR);
    EXPECT_EQ(box_of(r), (PfRect{-5, -5, 10, 10}));
    // Up to the very edge is fine; an empty region moves anywhere.
    EXPECT_EQ(pf_offset_rgn(r, INT32_MAX - 10, INT32_MIN + 5), PF_SIMPLEREGION);
    EXPECT_EQ(box_of(r), (PfRect{INT32_MAX - 15, INT32_MIN, INT32_MAX, INT32_MIN + 15}));
    HRGN empty = keep(pf_create_rect_rgn(0, 0, 0, 0));
    EXPECT_EQ(pf_offset_rgn(empty, INT32_MAX, INT32_MAX), PF_NULLREGION);
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(GdiRegion, RegionDataLayout) {
    Regions keep;
    // An L: the band (0, 0)-(4, 2) and the band (0, 2)-(2, 5), plus a
    // separate square on the second band's row: (3, 3)-(5, 5) makes the
    // bands (0,2)-(2,3), then (0,3)-(2,5) and (3,3)-(5,5).
    HRGN r = keep(pf_create_rect_rgn(0, 0, 4, 2));
    pf_combine_rgn(r, r, keep(pf_create_rect_rgn(0, 2, 2, 5)), PF_RGN_OR);
    pf_combine_rgn(r, r, keep(pf_create_rect_rgn(3, 3, 5, 5)), PF_RGN_OR);
    const uint32_t needed = pf_get_region_data(r, 0, nullptr);
    ASSERT_EQ(needed, 32u + 4 * 16);
    std::vector<uint8_t> data(needed + 8, 0xEE);
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_region_data(r, needed - 1, data.data()), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_MORE_DATA);
    EXPECT_EQ(pf_get_region_data(r, uint32_t(data.size()), data.data()), data.size());
    const std::vector<uint32_t> expected{
        32, 1, 4, 64,            // dwSize, iType, nCount, nRgnSize
        0, 0, 5, 5,              // rcBound
        0, 0, 4, 2,              // the top band
        0, 2, 2, 3,              // the L's stem above the square
        0, 3, 2, 5, 3, 3, 5, 5,  // the last band, left to right
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(u32_at(data, i * 4), expected[i]) << "field " << i;
    EXPECT_EQ(data[needed], 0xEE);  // nothing written past the data
    // The rectangles in the same order.
    EXPECT_EQ(pf_region_rects(r),
              (std::vector<PfRect>{{0, 0, 4, 2}, {0, 2, 2, 3}, {0, 3, 2, 5}, {3, 3, 5, 5}}));
    // And back.
    HRGN back = keep(pf_ext_create_region(needed, data.data()));
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(pf_equal_rgn(back, r));

    // An empty region: the header alone, its bound all 0.
    HRGN empty = keep(pf_create_rect_rgn(0, 0, 0, 0));
    std::vector<uint8_t> header(32, 0xEE);
    ASSERT_EQ(pf_get_region_data(empty, 0, nullptr), 32u);
    EXPECT_EQ(pf_get_region_data(empty, 32, header.data()), 32u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(u32_at(header, i * 4), (std::vector<uint32_t>{32, 1, 0, 0, 0, 0, 0, 0}[i]));
    EXPECT_TRUE(pf_region_rects(empty).empty());
}

std::vector<uint8_t> region_data(uint32_t size, uint32_t type, uint32_t count, const std::vector<PfRect>& rects) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(size);
    put(type);
    put(count);
    put(count * 16);
    for (int i = 0; i < 4; ++i) put(0);
    for (const PfRect& r : rects) {
        put(uint32_t(r.left));
        put(uint32_t(r.top));
        put(uint32_t(r.right));
        put(uint32_t(r.bottom));
    }
    return out;
}

TEST(GdiRegion, ExtCreateRegionChecksItsInput) {
    Regions keep;
    // Overlapping rectangles in any order, and empty or inverted ones,
    // which are skipped.
    std::vector<PfRect> rects{{2, 2, 6, 6}, {0, 0, 4, 4}, {9, 9, 9, 12}, {8, 8, 7, 9}};
    std::vector<uint8_t> data = region_data(32, 1, 4, rects);
    HRGN r = keep(pf_ext_create_region(uint32_t(data.size()), data.data()));
    ASSERT_NE(r, 0u);
    HRGN expected = keep(pf_create_rect_rgn(0, 0, 4, 4));
    pf_combine_rgn(expected, expected, keep(pf_create_rect_rgn(2, 2, 6, 6)), PF_RGN_OR);
    EXPECT_TRUE(pf_equal_rgn(r, expected));

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t size;
    } cases[] = {
        {"header size 31", region_data(31, 1, 1, {{0, 0, 1, 1}}), 48},
        {"type 2", region_data(32, 2, 1, {{0, 0, 1, 1}}), 48},
        {"more rectangles than bytes", region_data(32, 1, 2, {{0, 0, 1, 1}}), 48},
        {"count overflowing", region_data(32, 1, 0x10000001u, {{0, 0, 1, 1}}), 48},
        {"short header", region_data(32, 1, 0, {}), 31},
    };
    for (const Case& c : cases) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_ext_create_region(c.size, c.data.data()), 0u) << c.what;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER) << c.what;
    }
    EXPECT_EQ(pf_ext_create_region(32, nullptr), 0u);
}

TEST(GdiRegion, NothingLeaks) {
    const uint32_t before = pf_gdi_object_count();
    PfPoint tri[] = {{0, 0}, {9, 0}, {0, 9}};
    HRGN made[] = {
        pf_create_rect_rgn(0, 0, 5, 5),          pf_create_elliptic_rgn(0, 0, 9, 9),
        pf_create_round_rect_rgn(0, 0, 9, 9, 3, 3), pf_create_polygon_rgn(tri, 3, PF_WINDING),
    };
    for (HRGN r : made) ASSERT_NE(r, 0u);
    EXPECT_EQ(pf_gdi_object_count(), before + 4);
    for (HRGN r : made) EXPECT_TRUE(pf_delete_object(r));
    EXPECT_EQ(pf_gdi_object_count(), before);
}

}  // namespace
}  // namespace kx
