// Clipping on headless memory DCs: what GDI is handed for an inclusive
// rectangle, pushes and pops that restore exactly the clip that was in
// force (no clip region included), visibility, and what reaches the pixels.

#include "draw/kx_device_context.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "system/gdi/kx_gdi.h"
#include "tests/support/surface_world.h"

#include <gtest/gtest.h>

#include <climits>

namespace kx {
namespace {

// The DC's clip region as GDI keeps it (device pixels, exclusive edges):
// its bounding box, or "none" when the DC has no clip region.
std::string clip_region_text(HDC dc)
{
    const HRGN r = pf_create_rect_rgn(0, 0, 0, 0);
    std::string text = "none";
    if (pf_get_clip_rgn(dc, r) == 1) {
        PfRect box;
        pf_get_rgn_box(r, &box);
        text = "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ", " + std::to_string(box.right) +
               ", " + std::to_string(box.bottom) + ")";
    }
    pf_delete_object(r);
    return text;
}

struct Clipping : SurfaceWorld {
    explicit Clipping(int dpi = 96) : SurfaceWorld(40, 30, 0xFFFFFF, dpi) {}
};

TEST(DeviceContextClip, AnInclusiveRectangleIsWidenedByOneDevicePixel)
{
    struct Row {
        const char* note;
        int dpi;
        bool twips;
        Rect clip;
        const char* region; // in device pixels, as GDI keeps it
    };
    const Row rows[] = {
        {"unscaled: (0, 0, 9, 9) is GDI's (0, 0, 10, 10)", 96, false, {0, 0, 9, 9}, "(0, 0, 10, 10)"},
        {"a single pixel", 96, false, {3, 4, 3, 4}, "(3, 4, 4, 5)"},
        // 15 units a pixel at 96 dpi: (0, 0, 24, 24) in twips reaches one
        // more pixel's worth, 39 units, which GDI takes to pixel 3.
        {"twips at 96 dpi: widened by 15 units", 96, true, {0, 0, 24, 24}, "(0, 0, 3, 3)"},
        // 4.8 units a pixel at 300 dpi, widened by 5: 29 units, pixel 6.
        {"twips at 300 dpi: widened by 5 units", 300, true, {0, 0, 24, 24}, "(0, 0, 6, 6)"},
        {"twips at 300 dpi: 96 units are 20 pixels", 300, true, {48, 48, 95, 95}, "(10, 10, 21, 21)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Clipping c(row.dpi);
        if (row.twips)
            c.dc.twips_mapping_set();
        EXPECT_TRUE(c.dc.clip_intersect_rect(row.clip));
        EXPECT_EQ(clip_region_text(c.surface.dc()), row.region);
    }
}

TEST(DeviceContextClip, PushAndPopRestoreExactlyTheClipThatWasInForce)
{
    Clipping c;
    DeviceContext& dc = c.dc;
    const HDC h = c.surface.dc();
    ASSERT_EQ(clip_region_text(h), "none");

    dc.clip_push_rect(Rect(2, 2, 20, 20));
    EXPECT_EQ(clip_region_text(h), "(2, 2, 21, 21)");
    dc.clip_push_rect(Rect(10, 0, 30, 5));
    EXPECT_EQ(clip_region_text(h), "(10, 2, 21, 6)");
    // "No clip" inside a clip saves the clip and lifts it.
    dc.clip_push_none();
    EXPECT_EQ(clip_region_text(h), "none");
    EXPECT_EQ(dc.clip_depth(), 3);
    dc.clip_pop();
    EXPECT_EQ(clip_region_text(h), "(10, 2, 21, 6)");
    dc.clip_pop();
    EXPECT_EQ(clip_region_text(h), "(2, 2, 21, 21)");
    dc.clip_pop();
    EXPECT_EQ(clip_region_text(h), "none") << "no clip region at all, as before the first push";
    dc.clip_pop();
    EXPECT_EQ(dc.clip_depth(), 0) << "a pop of an empty stack does nothing";

    // A push of "no clip" on a DC without a clip region saves null, and the
    // pop gives back exactly that.
    dc.clip_push_none();
    EXPECT_EQ(clip_region_text(h), "none");
    dc.clip_pop();
    EXPECT_EQ(clip_region_text(h), "none");
}

TEST(DeviceContextClip, SavesWithoutAnHdcStayPaired)
{
    DrawWorld world;
    DeviceContext dc;
    dc.clip_push_rect(Rect(0, 0, 5, 5));
    dc.clip_push_none();
    EXPECT_EQ(dc.clip_depth(), 2);
    dc.clip_pop();
    dc.clip_pop();
    EXPECT_EQ(dc.clip_depth(), 0);
}

TEST(DeviceContextClip, RegionsRelativeToTheLogicalOrigin)
{
    Clipping c;
    DeviceContext& dc = c.dc;
    const HDC h = c.surface.dc();
    const HRGN region = pf_create_rect_rgn(30, 20, 38, 28);
    dc.window_origin_set(Point(20, 15));
    dc.clip_push_region(region);
    EXPECT_EQ(clip_region_text(h), "(10, 5, 18, 13)") << "moved by (-20, -15)";
    PfRect box;
    pf_get_rgn_box(region, &box);
    EXPECT_EQ(box, (PfRect{30, 20, 38, 28})) << "the caller's region is unchanged";
    dc.clip_pop();
    EXPECT_EQ(clip_region_text(h), "none");

    // In device pixels the region is taken as it is.
    dc.clip_push_region_device(region);
    EXPECT_EQ(clip_region_text(h), "(30, 20, 38, 28)");
    dc.clip_pop();
    EXPECT_FALSE(dc.clip_intersect_region(0));
    EXPECT_FALSE(dc.clip_intersect_region_device(0));
    pf_delete_object(region);
}

TEST(DeviceContextClip, ClipBoxAndVisibility)
{
    Clipping c;
    DeviceContext& dc = c.dc;
    Rect box;
    EXPECT_TRUE(dc.clip_box_get(box));
    EXPECT_EQ(box, Rect(0, 0, 40, 30)) << "GDI's box, right and bottom exclusive";

    struct Row {
        const char* note;
        Rect r;
        bool invisible;
    };
    const Row unclipped[] = {
        {"an inverted rectangle", {5, 5, 4, 9}, true},
        {"one visible pixel", {0, 0, 0, 0}, false},
        {"wholly outside the surface", {50, 50, 60, 60}, true},
        {"reaching in from outside", {-10, -10, 0, 0}, false},
        {"the far end of the integer range", {0, 0, INT_MAX, INT_MAX}, false},
    };
    for (const Row& row : unclipped) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(dc.rect_invisible(row.r), row.invisible);
    }

    dc.clip_push_rect(Rect(10, 10, 19, 19));
    const Row clipped[] = {
        {"left of the clip", {0, 0, 9, 9}, true},
        {"touching the clip's last pixel", {19, 19, 25, 25}, false},
        {"just past it", {20, 20, 25, 25}, true},
    };
    for (const Row& row : clipped) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(dc.rect_invisible(row.r), row.invisible);
    }
    EXPECT_TRUE(dc.clip_box_get(box));
    EXPECT_EQ(box, Rect(10, 10, 20, 20));

    // A clip region that holds nothing: no box, the whole range.
    dc.clip_exclude_rect(Rect(10, 10, 19, 19));
    EXPECT_FALSE(dc.clip_box_get(box));
    EXPECT_EQ(box, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    dc.clip_pop();
    EXPECT_TRUE(dc.clip_clear());
}

TEST(DeviceContextClip, ScaledPushTakesDevicePixels)
{
    Clipping c;
    DeviceContext& dc = c.dc;
    dc.mapping_mode_anisotropic();
    dc.mapping_extents_set(Size(96, 96), Size(192, 192));
    dc.clip_push_rect_scaled(Rect(2, 3, 4, 5));
    // (4, 6, 8, 10) in units, widened by 2 units: pixels 2 .. 5, 3 .. 6.
    EXPECT_EQ(clip_region_text(c.surface.dc()), "(2, 3, 5, 6)");
    dc.clip_pop();
}

// What nested pushes let through to the pixels: a fill of the whole surface
// inside them paints only what the clips leave, and nothing after the pops.
TEST(DeviceContextClip, NestedClipsOnThePixels)
{
    Clipping c;
    DeviceContext& dc = c.dc;
    const HDC h = c.surface.dc();
    const Rect all(0, 0, 39, 29);
    dc.clip_push_rect(Rect(2, 2, 25, 20));
    fill_rect_color(h, all, 0x0000FF); // red
    dc.clip_push_rect(Rect(15, 10, 37, 27));
    fill_rect_color(h, all, 0x00FF00); // green where both overlap
    dc.clip_exclude_rect(Rect(18, 13, 20, 15));
    fill_rect_color(h, all, 0xFF0000); // blue, but for a hole
    dc.clip_pop();
    dc.clip_pop();
    dc.window_origin_push(Point(-30, -22));
    dc.clip_push_rect(Rect(0, 0, 3, 3)); // logical: device (30, 22) .. (33, 25)
    fill_rect_color(h, Rect(-100, -100, 100, 100), 0x000000);
    dc.clip_pop();
    dc.window_origin_pop();
    EXPECT_TRUE(test_pixels::matches_golden(c.surface, test_pixels::golden_path("draw/data/nested_clips.png"), 0));
    // The same, read pixel by pixel at the places that decide it.
    EXPECT_EQ(c.surface.pixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(c.surface.pixel(2, 2), 0xFF0000u) << "red: inside the first clip only";
    EXPECT_EQ(c.surface.pixel(19, 14), 0x00FF00u) << "the hole kept the green";
    EXPECT_EQ(c.surface.pixel(25, 20), 0x0000FFu) << "blue: inside both clips";
    EXPECT_EQ(c.surface.pixel(26, 20), 0xFFFFFFu);
    EXPECT_EQ(c.surface.pixel(30, 22), 0x000000u);
    EXPECT_EQ(c.surface.count(0x000000), 16);
}

} // namespace
} // namespace kx
