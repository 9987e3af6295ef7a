// Region fills: the region's pixels, exactly, in logical units.

#include <gtest/gtest.h>

#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_region.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using test::DrawCanvas;

// Two overlapping rectangles: [1,4) x [1,4) and [3,7) x [3,6).
HRGN two_rectangles() {
    // The first region is both a source and the destination, so the union ends up in a. The second
    // can be deleted once combined; the caller has to delete the one returned.
    HRGN a = pf_create_rect_rgn(1, 1, 4, 4);
    HRGN b = pf_create_rect_rgn(3, 3, 7, 6);
    pf_combine_rgn(a, a, b, PF_RGN_OR);
    pf_delete_object(b);
    return a;
}

// Row 3 is where both rectangles lie: columns 1 to 3 and 3 to 6 join into 1 to 6.
const std::vector<std::string> union_picture = {
    "........",
    ".###....",
    ".###....",
    ".######.",
    "...####.",
    "...####.",
    "........",
};

TEST(GdiRegionFill, FillPaintAndInvertCoverTheRegionExactly) {
    HRGN region = two_rectangles();
    HBRUSH black = pf_create_solid_brush(test::black);
    {
        DrawCanvas canvas(8, 7);
        ASSERT_TRUE(pf_fill_rgn(canvas.dc, region, black));
        EXPECT_EQ(canvas.picture(), union_picture);
    }
    {
        DrawCanvas canvas(8, 7);
        // pf_paint_rgn takes no brush argument and uses the one selected in the DC, unlike
        // pf_fill_rgn above.
        test::Selected brush(canvas.dc, pf_create_solid_brush(test::black));
        ASSERT_TRUE(pf_paint_rgn(canvas.dc, region));
        EXPECT_EQ(canvas.picture(), union_picture);
    }
    {
        DrawCanvas canvas(8, 7);
        // Pixel (3, 3) belongs to both rectangles but must be inverted once; inverting each
        // rectangle separately would turn it back. A second inversion restores the blank canvas.
        ASSERT_TRUE(pf_invert_rgn(canvas.dc, region));
        EXPECT_EQ(canvas.picture(), union_picture);
        ASSERT_TRUE(pf_invert_rgn(canvas.dc, region));
        EXPECT_EQ(canvas.picture(), std::vector<std::string>(7, "........"));
    }
    {
        // Logical units: a window origin of (-1, 0) moves it one pixel right.
        DrawCanvas canvas(8, 7);
        pf_set_window_org_ex(canvas.dc, -1, 0, nullptr);
        // Logical columns 0 and 1 land on device columns 0 - (-1) = 1 and 2.
        HRGN small = pf_create_rect_rgn(0, 0, 2, 1);
        ASSERT_TRUE(pf_fill_rgn(canvas.dc, small, black));
        pf_set_window_org_ex(canvas.dc, 0, 0, nullptr);  // the picture reads logical pixels
        EXPECT_EQ(canvas.picture()[0], ".##.....");
        pf_delete_object(small);
    }
    // A null DC is refused even though the region and brush are valid.
    EXPECT_FALSE(pf_fill_rgn(0, region, black));
    pf_delete_object(black);
    pf_delete_object(region);
}

TEST(GdiRegionFill, FrameRgnDrawsInsideTheEdge) {
    DrawCanvas canvas(8, 7);
    HRGN region = pf_create_rect_rgn(1, 1, 5, 5);
    HBRUSH black = pf_create_solid_brush(test::black);
    // The region covers pixels 1 to 4 each way. A frame one pixel wide and high takes columns and
    // rows 1 and 4, leaving 2 and 3 untouched.
    ASSERT_TRUE(pf_frame_rgn(canvas.dc, region, black, 1, 1));
    EXPECT_EQ(canvas.picture(), (std::vector<std::string>{
                                    "........",
                                    ".####...",
                                    ".#..#...",
                                    ".#..#...",
                                    ".####...",
                                    "........",
                                    "........",
                                }));
    pf_delete_object(black);
    pf_delete_object(region);
}

}  // namespace
}  // namespace kx
