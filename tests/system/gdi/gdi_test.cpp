// The drawing wrappers: inclusive rectangles turned into GDI's exclusive
// ones at the edges (pixels checked), empty rectangles drawing nothing,
// clipping, modes, regions, and the neutral answers for null handles.

#include "system/gdi/kx_gdi.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "tests/system/gdi/gdi_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace kx {
namespace {

using gditest::Canvas;

// The tests draw through the wrappers on small canvases and read single pixels back with at(), or
// set a wrapper's answer beside a direct call into the pf_ layer. Pixels are taken on both sides
// of an edge, so an error of one column or row shows up. A new canvas reads white unless given
// another colour, which is why white stands for "not drawn" here. Later steps within a test often
// build on the DC state or pixels left by earlier ones, so their order matters.
constexpr uint32_t k_white = 0xFFFFFF;
constexpr uint32_t k_red = 0xFF0000; // as read back: 0x00RRGGBB

TEST(GdiDraw, FillsTakeInTheirLastColumnAndRow)
{
    Canvas c(8, 8);
    // Both ends count: columns 2 to 4 and rows 3 to 5 are filled, 3 x 3 pixels. GDI itself has to
    // be given 5 and 6 as right and bottom, and the checks below sit on either side of those
    // edges.
    ASSERT_TRUE(fill_rect_color(c.dc, Rect(2, 3, 4, 5), pf_rgb(255, 0, 0)));
    EXPECT_EQ(c.at(2, 3), k_red);
    EXPECT_EQ(c.at(4, 5), k_red);
    EXPECT_EQ(c.at(5, 5), k_white);
    EXPECT_EQ(c.at(4, 6), k_white);
    EXPECT_EQ(c.at(1, 3), k_white);
    // One pixel: left equals right.
    ASSERT_TRUE(fill_rect_color(c.dc, Rect(7, 7, 7, 7), pf_rgb(255, 0, 0)));
    EXPECT_EQ(c.at(7, 7), k_red);
    EXPECT_EQ(c.at(6, 7), k_white);
    // Empty rectangles draw nothing.
    Canvas e(4, 4);
    // An inclusive width is right - left + 1, so left 3 and right 2 give 0 and the rectangle is
    // empty. The next line does the same with the height.
    EXPECT_FALSE(fill_rect_color(e.dc, Rect(3, 0, 2, 3), pf_rgb(255, 0, 0)));
    EXPECT_FALSE(fill_rect_color(e.dc, Rect(0, 3, 3, 2), pf_rgb(255, 0, 0)));
    const HBRUSH brush = brush_create_solid(pf_rgb(255, 0, 0));
    EXPECT_FALSE(fill_rect(e.dc, Rect(3, 0, 2, 3), brush));
    EXPECT_FALSE(draw_rectangle(e.dc, Rect(3, 0, 2, 3)));
    EXPECT_FALSE(invert_rect(e.dc, Rect(3, 0, 2, 3)));
    EXPECT_FALSE(gdi_draw_cross(e.dc, Rect(3, 0, 2, 3)));
    // The false answers alone would not show that the canvas was left untouched, so each pixel is
    // read.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(e.at(x, y), k_white);
    // The same brush does draw once the rectangle holds something: 0 - 0 + 1 = 1 column and 3 - 0
    // + 1 = 4 rows, down to row 3.
    EXPECT_TRUE(fill_rect(e.dc, Rect(0, 0, 0, 3), brush));
    EXPECT_EQ(e.at(0, 3), k_red);
    EXPECT_EQ(e.at(1, 3), k_white);
    EXPECT_TRUE(gdi_object_delete(brush));
}

TEST(GdiDraw, RectangleInvertAndCross)
{
    Canvas c(6, 6);
    // The stock black pen and white brush: a frame on the inclusive edges.
    ASSERT_TRUE(draw_rectangle(c.dc, Rect(1, 1, 4, 4)));
    EXPECT_EQ(c.at(1, 1), 0u);
    EXPECT_EQ(c.at(4, 4), 0u);
    EXPECT_EQ(c.at(4, 1), 0u);
    EXPECT_EQ(c.at(2, 2), k_white);
    EXPECT_EQ(c.at(5, 5), k_white);
    // Inverts the 2 x 2 block at the corner. White at 0,0 turns black, while 1,1 was the black
    // corner of the frame drawn above and turns white, so this step depends on that frame.
    ASSERT_TRUE(invert_rect(c.dc, Rect(0, 0, 1, 1)));
    EXPECT_EQ(c.at(0, 0), 0u);
    EXPECT_EQ(c.at(1, 1), k_white);
    EXPECT_EQ(c.at(2, 0), k_white);

    Canvas x(5, 5);
    ASSERT_TRUE(gdi_draw_cross(x.dc, Rect(0, 0, 4, 4)));
    // Both diagonals must include their last pixel. GDI's LineTo leaves out the end point, so i =
    // 4 is the telling case: it checks 4,4 and 0,4.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(x.at(i, i), 0u) << i;
        EXPECT_EQ(x.at(4 - i, i), 0u) << i;
    }
    EXPECT_EQ(x.at(1, 0), k_white);
    EXPECT_EQ(x.at(0, 2), k_white);
}

TEST(GdiDraw, BlitsAndModes)
{
    Canvas src(4, 4, 0x000000FF);
    Canvas dest(4, 4);
    // The 2 x 2 copy lands on columns and rows 1 to 2, which leaves 3,3 white.
    EXPECT_TRUE(gdi_bitblt(dest.dc, Point(1, 1), Size(2, 2), src.dc, Point(0, 0), PF_SRCCOPY));
    EXPECT_EQ(dest.at(1, 1), 0xFFu);
    EXPECT_EQ(dest.at(3, 3), k_white);
    EXPECT_FALSE(gdi_bitblt(dest.dc, Point(0, 0), Size(2, 2), 0, Point(0, 0), PF_SRCCOPY));

    EXPECT_EQ(gdi_map_mode_get(dest.dc), PF_MM_TEXT);
    // The setters answer the previous value, so each expectation here is the state left by the
    // line before it.
    EXPECT_EQ(gdi_set_map_mode(dest.dc, PF_MM_ANISOTROPIC), PF_MM_TEXT);
    EXPECT_EQ(gdi_map_mode_get(dest.dc), PF_MM_ANISOTROPIC);
    EXPECT_FALSE(gdi_bk_transparent(dest.dc)); // OPAQUE at first
    EXPECT_FALSE(gdi_set_bk_transparent(dest.dc, true));
    EXPECT_TRUE(gdi_bk_transparent(dest.dc));
    EXPECT_TRUE(gdi_set_bk_transparent(dest.dc, false));
    EXPECT_EQ(gdi_set_bk_color(dest.dc, 0x123456), 0xFFFFFFu);
    // The brush origin is moved away from 0,0 first. Otherwise the check further down would pass
    // on the default origin and not show that setting the stretch mode resets it.
    pf_set_brush_org_ex(dest.dc, 3, 3, nullptr);
    gdi_stretch_mode_set(dest.dc, true);
    EXPECT_EQ(pf_get_stretch_blt_mode(dest.dc), PF_COLORONCOLOR);
    gdi_stretch_mode_set(dest.dc, false);
    EXPECT_EQ(pf_get_stretch_blt_mode(dest.dc), PF_HALFTONE);
    PfPoint org;
    pf_get_brush_org_ex(dest.dc, &org);
    EXPECT_EQ(org, (PfPoint{0, 0}));
    // The answer is the alternative in force before the call, which is GDI's default alignment.
    EXPECT_EQ(gdi_set_text_align(dest.dc, PF_TA_BASELINE), PF_TA_LEFT | PF_TA_TOP);
}

TEST(GdiClip, BoxRegionAndIntersection)
{
    Canvas c(20, 20);
    Rect box;
    // No clip region: the surface.
    EXPECT_TRUE(gdi_clip_box(c.dc, box));
    EXPECT_EQ(box, Rect(0, 0, 19, 19));
    EXPECT_EQ(gdi_clip_region_get(c.dc), 0u);

    const HRGN region = region_create_rect(Rect(2, 3, 9, 9));
    ASSERT_TRUE(gdi_select_clip_region(c.dc, region));
    EXPECT_TRUE(gdi_clip_box(c.dc, box));
    EXPECT_EQ(box, Rect(2, 3, 9, 9));
    // The clip region comes back as a handle of the caller's own, equal in shape to the selected
    // one, and is deleted with the others at the end.
    const HRGN copy = gdi_clip_region_get(c.dc);
    ASSERT_NE(copy, 0u);
    EXPECT_TRUE(region_equal(copy, region));

    const HRGN other = region_create_rect(Rect(5, 0, 14, 5));
    EXPECT_TRUE(gdi_intersect_clip_region(c.dc, other));
    EXPECT_TRUE(gdi_clip_box(c.dc, box));
    // The overlap of the two: columns max(2, 5) = 5 to min(9, 14) = 9, rows max(3, 0) = 3 to
    // min(9, 5) = 5.
    EXPECT_EQ(box, Rect(5, 3, 9, 5));
    // Clipped away entirely: the largest rectangle and false.
    const HRGN far = region_create_rect(Rect(15, 15, 16, 16));
    // Intersecting succeeds even when nothing is left; it is the box query that then answers
    // false.
    EXPECT_TRUE(gdi_intersect_clip_region(c.dc, far));
    EXPECT_FALSE(gdi_clip_box(c.dc, box));
    EXPECT_EQ(box, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    // A null region takes the clipping away when selected, but is refused as something to
    // intersect with.
    EXPECT_TRUE(gdi_select_clip_region(c.dc, 0));
    EXPECT_EQ(gdi_clip_region_get(c.dc), 0u);
    EXPECT_FALSE(gdi_intersect_clip_region(c.dc, 0));
    for (HRGN r : {region, copy, other, far})
        gdi_object_delete(r);
}

TEST(GdiRegions, InclusiveRectanglesAtTheEdges)
{
    const HRGN r = region_create_rect(Rect(0, 0, 9, 9));
    Rect box;
    ASSERT_TRUE(region_box(r, box));
    EXPECT_EQ(box, Rect(0, 0, 9, 9));
    PfRect raw;
    pf_get_rgn_box(r, &raw);
    // The layer's own box shows the conversion: inclusive 9 is stored as exclusive 10, so 9,9 lies
    // inside and 10,9 outside.
    EXPECT_EQ(raw, (PfRect{0, 0, 10, 10}));
    EXPECT_TRUE(pf_pt_in_region(r, 9, 9));
    EXPECT_FALSE(pf_pt_in_region(r, 10, 9));

    // region_create_size runs from 0,0 to its size, GDI's way.
    const HRGN s = region_create_size(10, 10);
    EXPECT_TRUE(region_equal(r, s));
    EXPECT_TRUE(region_offset(s, 0, 0));
    EXPECT_TRUE(region_offset(s, 5, -2));
    ASSERT_TRUE(region_box(s, box));
    // Offset by 5 and -2, columns 0 to 9 become 5 to 14 and rows 0 to 9 become -2 to 7.
    EXPECT_EQ(box, Rect(5, -2, 14, 7));

    // The destination must already be a region; its first shape does not matter, as the result
    // replaces it. Column 0 lies in r alone and stays, while 5,5 lies in both and is cut out.
    const HRGN diff = region_create_size(1, 1);
    ASSERT_TRUE(region_subtract(diff, r, s));
    EXPECT_TRUE(pf_pt_in_region(diff, 0, 9));
    EXPECT_FALSE(pf_pt_in_region(diff, 5, 5));
    EXPECT_FALSE(region_subtract(diff, r, 0));
    EXPECT_FALSE(region_subtract(0, r, s));

    // The shapes are GDI's for the exclusive rectangle one larger.
    const HRGN ellipse = region_create_elliptic(Rect(0, 0, 9, 9));
    const HRGN ellipse_gdi = pf_create_elliptic_rgn(0, 0, 10, 10);
    EXPECT_TRUE(region_equal(ellipse, ellipse_gdi));
    const HRGN round = region_create_round_rect(Rect(0, 0, 9, 9), 4, 4);
    const HRGN round_gdi = pf_create_round_rect_rgn(0, 0, 10, 10, 4, 4);
    EXPECT_TRUE(region_equal(round, round_gdi));
    EXPECT_FALSE(pf_pt_in_region(round, 0, 0));
    EXPECT_TRUE(pf_pt_in_region(round, 5, 5));
    gdi_object_delete(ellipse_gdi);
    gdi_object_delete(round_gdi);
    for (HRGN x : {r, s, diff, ellipse, round})
        gdi_object_delete(x);
}

TEST(GdiNeutral, NullHandlesAnswerWithoutCallingTheLayer)
{
    Rect r(1, 2, 3, 4);
    // Sizes and resolutions answer 1 and not 0, so a caller may still divide by them. Offsets
    // answer 0.
    EXPECT_EQ(gdi_horz_res(0), 1);
    EXPECT_EQ(gdi_vert_res(0), 1);
    EXPECT_EQ(gdi_physical_width(0), 1);
    EXPECT_EQ(gdi_physical_height(0), 1);
    EXPECT_EQ(gdi_physical_offset_x(0), 0);
    EXPECT_EQ(gdi_physical_offset_y(0), 0);
    EXPECT_EQ(gdi_bits_per_pixel(0), 1);
    EXPECT_EQ(gdi_dpi_x(0), 1);
    EXPECT_EQ(gdi_dpi_y(0), 1);
    EXPECT_EQ(gdi_logical_dpi(0), 1);
    EXPECT_EQ(gdi_map_mode_get(0), 1);
    EXPECT_EQ(gdi_set_map_mode(0, 8), 0);
    EXPECT_FALSE(gdi_bk_transparent(0));
    EXPECT_TRUE(gdi_set_bk_transparent(0, true));
    EXPECT_FALSE(gdi_clip_box(0, r));
    EXPECT_EQ(gdi_clip_region_get(0), 0u);
    EXPECT_FALSE(gdi_select_clip_region(0, 0));
    EXPECT_FALSE(fill_rect_color(0, r, 0));
    EXPECT_FALSE(draw_rectangle(0, r));
    EXPECT_FALSE(gdi_move_to(0, 1, 1));
    EXPECT_FALSE(gdi_frame_region(0, 0, 0, 1, 1));
    EXPECT_FALSE(region_box(0, r));
    EXPECT_FALSE(region_offset(0, 1, 1));
    EXPECT_FALSE(region_equal(0, 0));
    EXPECT_FALSE(gdi_object_delete(0));
    EXPECT_FALSE(gdi_delete_dc(0));
    EXPECT_EQ(gdi_select_object(0, 1), 0u);
    // These two give no answer; the check is that they return at all.
    gdi_stretch_mode_set(0, true);
    text_justification_reset(0);
}

TEST(GdiCaps, TheScreenAndAPrinterPage)
{
    const HDC screen = screen_dc_get();
    ASSERT_NE(screen, 0u);
    // Expected values come from the layer's current screen settings, so the test does not depend
    // on one fixed resolution.
    const PfScreen s = pf_gdi_screen();
    EXPECT_EQ(gdi_horz_res(screen), s.width);
    EXPECT_EQ(gdi_physical_width(screen), s.width); // no page: HORZRES
    EXPECT_EQ(gdi_physical_height(screen), s.height);
    EXPECT_EQ(gdi_dpi_x(screen), s.dpi);
    EXPECT_EQ(gdi_logical_dpi(screen), s.dpi);
    EXPECT_EQ(gdi_bits_per_pixel(screen), s.bits_pixel);
    screen_dc_release(screen);
}

} // namespace
} // namespace kx
