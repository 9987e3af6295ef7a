// A device context's clip region: selecting, combining and moving it, its
// box and the visibility tests in logical units, the save-and-restore
// patterns painters use, and that drawing really stays inside it.
//
// Drawing is checked two ways: SetPixelV on every pixel, and a plain
// cairo_paint through the DC's shared drawing context, which is what the
// drawing calls use and which keeps its own copy of the clip. This file
// alone reaches into the layer's internals for that context.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_internal.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using Map = std::vector<std::string>;
using test::region_pixels;
using test::Regions;

constexpr COLORREF k_ink = pf_rgb(200, 10, 10);
constexpr COLORREF k_paper = pf_rgb(255, 255, 255);

using Canvas = test::BitmapDc;

// Fills the whole surface with `color` through the DC's drawing context,
// as every drawing call does: whatever it reaches was inside the clip.
void paint(HDC h, COLORREF color) {
    gdi::Dc* dc = gdi::dc_get(h);
    ASSERT_NE(dc, nullptr);
    cairo_t* cr = gdi::dc_context(*dc);
    ASSERT_NE(cr, nullptr);
    cairo_save(cr);
    gdi::cairo_color(cr, color);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(dc->target);
}

// The same with SetPixelV on every logical pixel of the surface (MM_TEXT).
void set_every_pixel(HDC dc, int32_t w, int32_t h, COLORREF color) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pf_set_pixel_v(dc, x, y, color);
}

// Which device pixels hold `color`, read with the clip and the mapping
// lifted for the reading (SaveDC ... RestoreDC), then the surface cleared
// to paper again.
Map take(HDC dc, int32_t w, int32_t h, COLORREF color = k_ink) {
    const int32_t saved = pf_save_dc(dc);
    pf_select_clip_rgn(dc, 0);
    pf_set_map_mode(dc, PF_MM_TEXT);
    pf_set_window_org_ex(dc, 0, 0, nullptr);
    pf_set_viewport_org_ex(dc, 0, 0, nullptr);
    Map rows;
    for (int32_t y = 0; y < h; ++y) {
        std::string row;
        for (int32_t x = 0; x < w; ++x) row += pf_get_pixel(dc, x, y) == color ? 'X' : '.';
        rows.push_back(row);
    }
    paint(dc, k_paper);
    pf_restore_dc(dc, saved);
    return rows;
}

// The DC's clip region's box in device pixels, or all -1 without one.
PfRect clip_region_box(HDC dc) {
    HRGN r = pf_create_rect_rgn(0, 0, 0, 0);
    PfRect box{-1, -1, -1, -1};
    if (pf_get_clip_rgn(dc, r) == 1) pf_get_rgn_box(r, &box);
    pf_delete_object(r);
    return box;
}

TEST(GdiClip, SelectClipRgnCopiesTheRegion) {
    Canvas c(8, 8);
    Regions keep;
    paint(c.dc, k_paper);
    HRGN got = keep(pf_create_rect_rgn(0, 0, 0, 0));
    EXPECT_EQ(pf_get_clip_rgn(c.dc, got), 0);

    HRGN r = keep(pf_create_rect_rgn(2, 1, 5, 3));
    EXPECT_EQ(pf_select_clip_rgn(c.dc, r), PF_SIMPLEREGION);
    // The DC holds a copy: the caller's region may change or go.
    pf_offset_rgn(r, 3, 3);
    EXPECT_EQ(pf_get_clip_rgn(c.dc, got), 1);
    EXPECT_TRUE(pf_equal_rgn(got, keep(pf_create_rect_rgn(2, 1, 5, 3))));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 6, 4), (Map{"......", "..XXX.", "..XXX.", "......"}));

    // Null removes the clip: the whole surface again.
    EXPECT_EQ(pf_select_clip_rgn(c.dc, 0), PF_SIMPLEREGION);
    EXPECT_EQ(pf_get_clip_rgn(c.dc, got), 0);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 2, 2), (Map{"XX", "XX"}));

    // SelectObject of a region does the same and answers the complexity.
    HRGN two = keep(pf_create_rect_rgn(0, 0, 1, 1));
    pf_combine_rgn(two, two, keep(pf_create_rect_rgn(2, 0, 3, 1)), PF_RGN_OR);
    EXPECT_EQ(pf_select_object(c.dc, two), HGDIOBJ(PF_COMPLEXREGION));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 4, 2), (Map{"X.X.", "...."}));
    // A clip wholly outside the surface draws nothing.
    EXPECT_EQ(pf_select_clip_rgn(c.dc, keep(pf_create_rect_rgn(20, 20, 30, 30))), PF_NULLREGION);
}

TEST(GdiClip, BadHandlesAndArguments) {
    Canvas c(4, 4);
    Regions keep;
    HRGN r = keep(pf_create_rect_rgn(0, 0, 2, 2));
    HRGN gone = pf_create_rect_rgn(0, 0, 1, 1);
    pf_delete_object(gone);
    auto run = [](const char* what, auto call, int32_t expected, uint32_t error) {
        pf_last_error_set(0);
        EXPECT_EQ(call(), expected) << what;
        EXPECT_EQ(pf_last_error(), error) << what;
    };
    run("select: dead region", [&] { return pf_select_clip_rgn(c.dc, gone); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_HANDLE);
    run("select: region as DC", [&] { return pf_select_clip_rgn(r, r); }, PF_RGN_ERROR, PF_ERROR_INVALID_HANDLE);
    run("ext select: mode 0", [&] { return pf_ext_select_clip_rgn(c.dc, r, 0); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_PARAMETER);
    run("ext select: mode 6", [&] { return pf_ext_select_clip_rgn(c.dc, r, 6); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_PARAMETER);
    run("ext select: AND with null", [&] { return pf_ext_select_clip_rgn(c.dc, 0, PF_RGN_AND); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_PARAMETER);
    run("ext select: dead region", [&] { return pf_ext_select_clip_rgn(c.dc, gone, PF_RGN_OR); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_HANDLE);
    run("get: dead region", [&] { return pf_get_clip_rgn(c.dc, gone); }, -1, PF_ERROR_INVALID_HANDLE);
    run("get: dead DC", [&] { return pf_get_clip_rgn(0, r); }, -1, PF_ERROR_INVALID_HANDLE);
    run("intersect: no DC", [&] { return pf_intersect_clip_rect(0, 0, 0, 1, 1); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_HANDLE);
    run("exclude: no DC", [&] { return pf_exclude_clip_rect(r, 0, 0, 1, 1); }, PF_RGN_ERROR,
        PF_ERROR_INVALID_HANDLE);
    run("offset: no DC", [&] { return pf_offset_clip_rgn(0, 1, 1); }, PF_RGN_ERROR, PF_ERROR_INVALID_HANDLE);
    run("box: no DC", [&] {
        PfRect b;
        return pf_get_clip_box(0, &b);
    }, PF_RGN_ERROR, PF_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(pf_rect_visible(0, PfRect{0, 0, 1, 1}));
    EXPECT_FALSE(pf_pt_visible(0, 0, 0));
    // None of that left a clip behind.
    EXPECT_EQ(pf_get_clip_rgn(c.dc, r), 0);
    // RGN_COPY with null removes the clip.
    pf_intersect_clip_rect(c.dc, 0, 0, 1, 1);
    EXPECT_EQ(pf_ext_select_clip_rgn(c.dc, 0, PF_RGN_COPY), PF_SIMPLEREGION);
    EXPECT_EQ(pf_get_clip_rgn(c.dc, r), 0);
}

TEST(GdiClip, ExtSelectClipRgnCombinesWithTheSurfaceWhenThereIsNoClip) {
    Regions keep;
    // The region sticks out of the 6 by 4 surface on the right.
    HRGN region = keep(pf_create_rect_rgn(4, 1, 9, 3));
    struct Case {
        int32_t mode;
        int32_t complexity;
        PfRect clip_box;  // of the clip region the DC then holds
        Map drawn;
    } cases[] = {
        {PF_RGN_AND, PF_SIMPLEREGION, {4, 1, 6, 3}, {"......", "....XX", "....XX", "......"}},
        {PF_RGN_OR, PF_SIMPLEREGION, {0, 0, 9, 4}, {"XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX"}},
        {PF_RGN_XOR, PF_COMPLEXREGION, {0, 0, 9, 4}, {"XXXXXX", "XXXX..", "XXXX..", "XXXXXX"}},
        {PF_RGN_DIFF, PF_COMPLEXREGION, {0, 0, 6, 4}, {"XXXXXX", "XXXX..", "XXXX..", "XXXXXX"}},
        {PF_RGN_COPY, PF_SIMPLEREGION, {4, 1, 9, 3}, {"......", "....XX", "....XX", "......"}},
    };
    for (const Case& k : cases) {
        Canvas c(6, 4);
        paint(c.dc, k_paper);
        EXPECT_EQ(pf_ext_select_clip_rgn(c.dc, region, k.mode), k.complexity) << k.mode;
        EXPECT_EQ(clip_region_box(c.dc), k.clip_box) << k.mode;
        paint(c.dc, k_ink);
        EXPECT_EQ(take(c.dc, 6, 4), k.drawn) << k.mode;
    }
    // With a clip, the modes combine with it.
    Canvas c(6, 4);
    pf_intersect_clip_rect(c.dc, 0, 0, 5, 2);
    EXPECT_EQ(pf_ext_select_clip_rgn(c.dc, region, PF_RGN_AND), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{4, 1, 5, 2}));
    EXPECT_EQ(pf_ext_select_clip_rgn(c.dc, region, PF_RGN_XOR), PF_COMPLEXREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{4, 1, 9, 3}));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 6, 4), (Map{"......", ".....X", "....XX", "......"}));
}

TEST(GdiClip, IntersectAndExcludeRectangles) {
    Canvas c(8, 6);
    paint(c.dc, k_paper);
    // With no clip, IntersectClipRect makes the rectangle itself the clip
    // region, even where it leaves the surface.
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, -5, -5, 4, 4), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{-5, -5, 4, 4}));
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 5, 1, 1, 6), PF_SIMPLEREGION);  // sides put in order
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{1, 1, 4, 4}));
    EXPECT_EQ(pf_exclude_clip_rect(c.dc, 2, 2, 3, 3), PF_COMPLEXREGION);
    set_every_pixel(c.dc, 8, 6, k_ink);
    EXPECT_EQ(take(c.dc, 8, 6), (Map{
                                    "........",
                                    ".XXX....",
                                    ".X.X....",
                                    ".XXX....",
                                    "........",
                                    "........",
                                }));
    // Nothing left: a null region, nothing drawn, an empty box.
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 6, 0, 8, 6), PF_NULLREGION);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 6), (Map(6, "........")));
    PfRect box{9, 9, 9, 9};
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_NULLREGION);
    EXPECT_EQ(box, PfRect{});
    EXPECT_FALSE(pf_rect_visible(c.dc, PfRect{0, 0, 8, 6}));

    // With no clip, ExcludeClipRect takes the rectangle out of the surface.
    pf_select_clip_rgn(c.dc, 0);
    EXPECT_EQ(pf_exclude_clip_rect(c.dc, 2, 0, 8, 6), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 0, 2, 6}));
}

TEST(GdiClip, ClipBoxAndVisibilityInLogicalUnits) {
    Canvas c(16, 16);
    PfRect box;
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, 0, 16, 16}));
    // The box is of what is drawn: the clip within the surface.
    pf_intersect_clip_rect(c.dc, -5, 10, 4, 40);
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, 10, 4, 16}));
    pf_select_clip_rgn(c.dc, 0);

    // The window origin moves logical coordinates, not the clip region.
    pf_set_window_org_ex(c.dc, 10, 20, nullptr);
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 10, 20, 14, 24), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 0, 4, 4}));
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{10, 20, 14, 24}));
    struct Case {
        PfRect rect;
        bool visible;
    } cases[] = {
        {{10, 20, 11, 21}, true},   // the clip's first pixel
        {{13, 23, 14, 24}, true},   // its last
        {{14, 20, 20, 24}, false},  // touching on the right
        {{0, 0, 10, 20}, false},    // touching at the top-left corner
        {{20, 30, 0, 0}, true},     // sides given the wrong way round
        {{12, 22, 12, 30}, false},  // no width
    };
    for (const Case& k : cases)
        EXPECT_EQ(pf_rect_visible(c.dc, k.rect), k.visible)
            << k.rect.left << "," << k.rect.top << "," << k.rect.right << "," << k.rect.bottom;
    EXPECT_TRUE(pf_pt_visible(c.dc, 10, 20));
    EXPECT_TRUE(pf_pt_visible(c.dc, 13, 23));
    EXPECT_FALSE(pf_pt_visible(c.dc, 14, 23));
    EXPECT_FALSE(pf_pt_visible(c.dc, 9, 20));
    // A selected region is in device pixels: the origin does not move it.
    Regions keep;
    pf_select_clip_rgn(c.dc, keep(pf_create_rect_rgn(0, 0, 2, 2)));
    EXPECT_TRUE(pf_pt_visible(c.dc, 11, 21));
    EXPECT_FALSE(pf_pt_visible(c.dc, 1, 1));
}

TEST(GdiClip, ScaledMapping) {
    // Twips on a 96 dpi DC: 15 logical units a pixel.
    Canvas c(8, 8);
    paint(c.dc, k_paper);
    pf_set_map_mode(c.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(c.dc, 1440, 1440, nullptr);
    pf_set_viewport_ext_ex(c.dc, 96, 96, nullptr);
    // The inclusive (0, 0, 9, 9) widened by a unit of 15 is (0, 0, 24, 24);
    // 24 / 15 = 1.6 rounds to 2 pixels.
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 0, 0, 24, 24), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 0, 2, 2}));
    PfRect box;
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, 0, 30, 30}));
    EXPECT_TRUE(pf_pt_visible(c.dc, 22, 22));   // 1.47: pixel 1
    EXPECT_FALSE(pf_pt_visible(c.dc, 23, 22));  // 1.53: pixel 2
    EXPECT_FALSE(pf_rect_visible(c.dc, PfRect{30, 0, 45, 30}));
    EXPECT_TRUE(pf_rect_visible(c.dc, PfRect{15, 15, 30, 30}));
    EXPECT_FALSE(pf_rect_visible(c.dc, PfRect{15, 15, 16, 16}));  // under half a pixel wide: none
    // OffsetClipRgn scales its distance: 30 and 15 units are 2 and 1 pixels.
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, 30, 15), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{2, 1, 4, 3}));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 5, 4), (Map{".....", "..XX.", "..XX.", "....."}));

    // Two pixels a unit, and an origin: logical (1, 1)-(3, 2) is device
    // (4, 4)-(8, 6) with the window origin at (-1, -1).
    pf_select_clip_rgn(c.dc, 0);
    pf_set_window_ext_ex(c.dc, 1, 1, nullptr);
    pf_set_viewport_ext_ex(c.dc, 2, 2, nullptr);
    pf_set_window_org_ex(c.dc, -1, -1, nullptr);
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 1, 1, 3, 2), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{4, 4, 8, 6}));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 8), (Map{
                                    "........",
                                    "........",
                                    "........",
                                    "........",
                                    "....XXXX",
                                    "....XXXX",
                                    "........",
                                    "........",
                                }));
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, -1, -2), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{2, 0, 6, 2}));
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, -1, 2, 0}));
}

TEST(GdiClip, ClipBoxFollowsATurnedAxis) {
    // y grows upwards: device y = 16 - logical y. The box's corners go
    // through DPtoLP as they are, so its top is above its bottom in
    // logical units, as on Windows.
    Canvas c(16, 16);
    pf_set_map_mode(c.dc, PF_MM_ANISOTROPIC);
    pf_set_window_ext_ex(c.dc, 16, 16, nullptr);
    pf_set_viewport_ext_ex(c.dc, 16, -16, nullptr);
    pf_set_viewport_org_ex(c.dc, 0, 16, nullptr);
    EXPECT_EQ(pf_intersect_clip_rect(c.dc, 0, 0, 4, 4), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 12, 4, 16}));
    PfRect box;
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_SIMPLEREGION);
    EXPECT_EQ(box, (PfRect{0, 4, 4, 0}));
    // A logical distance upwards is a device distance up the surface.
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, 0, 4), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 8, 4, 12}));
}

TEST(GdiClip, DrawingFollowsEveryChangeOfTheClip) {
    // The drawing context keeps its own copy of the clip; each call that
    // changes the clip must bring it up to date before the next drawing.
    Canvas c(6, 4);
    Regions keep;
    HRGN left = keep(pf_create_rect_rgn(0, 0, 2, 4));
    struct Step {
        const char* what;
        int32_t (*change)(HDC, HRGN);
        Map drawn;
    } steps[] = {
        {"select", [](HDC dc, HRGN r) { return pf_select_clip_rgn(dc, r); }, {"XX....", "XX....", "XX....", "XX...."}},
        {"offset", [](HDC dc, HRGN) { return pf_offset_clip_rgn(dc, 1, 0); }, {".XX...", ".XX...", ".XX...", ".XX..."}},
        {"intersect", [](HDC dc, HRGN) { return pf_intersect_clip_rect(dc, 0, 1, 6, 3); },
         {"......", ".XX...", ".XX...", "......"}},
        {"exclude", [](HDC dc, HRGN) { return pf_exclude_clip_rect(dc, 2, 0, 3, 2); },
         {"......", ".X....", ".XX...", "......"}},
        {"ext select or", [](HDC dc, HRGN r) { return pf_ext_select_clip_rgn(dc, r, PF_RGN_OR); },
         {"XX....", "XX....", "XXX...", "XX...."}},
        {"remove", [](HDC dc, HRGN) { return pf_select_clip_rgn(dc, 0); }, {"XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX"}},
    };
    paint(c.dc, k_paper);
    for (const Step& s : steps) {
        // Draw once before the change, so that the context holds the clip
        // as it was and only the change itself can bring it up to date.
        paint(c.dc, k_paper);
        EXPECT_NE(s.change(c.dc, left), PF_RGN_ERROR) << s.what;
        paint(c.dc, k_ink);
        EXPECT_EQ(take(c.dc, 6, 4), s.drawn) << s.what;
    }
}

TEST(GdiClip, CurvedClipRegions) {
    Canvas c(12, 12);
    Regions keep;
    paint(c.dc, k_paper);
    HRGN circle = keep(pf_create_elliptic_rgn(1, 1, 12, 12));
    EXPECT_EQ(pf_select_clip_rgn(c.dc, circle), PF_COMPLEXREGION);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 12, 12), region_pixels(circle, 12, 12));
    PfPoint star[] = {{6, 0}, {9, 11}, {0, 4}, {12, 4}, {3, 11}};
    HRGN winding = keep(pf_create_polygon_rgn(star, 5, PF_WINDING));
    HRGN alternate = keep(pf_create_polygon_rgn(star, 5, PF_ALTERNATE));
    ASSERT_FALSE(pf_equal_rgn(winding, alternate));  // the star's middle
    for (HRGN r : {winding, alternate}) {
        pf_select_clip_rgn(c.dc, r);
        set_every_pixel(c.dc, 12, 12, k_ink);
        EXPECT_EQ(take(c.dc, 12, 12), region_pixels(r, 12, 12));
    }
}

// Part of the painters' pattern: keep a copy of the clip (null when there
// is none), narrow it, draw, and select the copy back.
HRGN clip_save(HDC dc) {
    HRGN copy = pf_create_rect_rgn(0, 0, 0, 0);
    if (pf_get_clip_rgn(dc, copy) != 1) {
        pf_delete_object(copy);
        return 0;
    }
    return copy;
}

void clip_pop(HDC dc, HRGN saved) {
    pf_select_clip_rgn(dc, saved);
    if (saved) pf_delete_object(saved);
}

TEST(GdiClip, SaveAndPopPatterns) {
    Canvas c(8, 8);
    paint(c.dc, k_paper);
    const uint32_t objects = pf_gdi_object_count();

    // From no clip at all back to no clip at all, not to the surface.
    HRGN none = clip_save(c.dc);
    EXPECT_EQ(none, 0u);
    pf_intersect_clip_rect(c.dc, 0, 0, 10, 10);  // GDI's form of the inclusive (0, 0, 9, 9)
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 0, 10, 10}));
    clip_pop(c.dc, none);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{-1, -1, -1, -1}));

    // Nested pushes come off in reverse order, each restoring its caller's
    // clip exactly.
    pf_intersect_clip_rect(c.dc, 1, 1, 7, 7);
    HRGN outer = clip_save(c.dc);
    pf_exclude_clip_rect(c.dc, 3, 3, 5, 5);
    HRGN inner = clip_save(c.dc);
    pf_intersect_clip_rect(c.dc, 0, 0, 4, 8);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 8), (Map{
                                    "........",
                                    ".XXX....",
                                    ".XXX....",
                                    ".XX.....",
                                    ".XX.....",
                                    ".XXX....",
                                    ".XXX....",
                                    "........",
                                }));
    clip_pop(c.dc, inner);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 8), (Map{
                                    "........",
                                    ".XXXXXX.",
                                    ".XXXXXX.",
                                    ".XX..XX.",
                                    ".XX..XX.",
                                    ".XXXXXX.",
                                    ".XXXXXX.",
                                    "........",
                                }));
    clip_pop(c.dc, outer);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{1, 1, 7, 7}));
    HRGN now = clip_save(c.dc);
    PfRect box;
    EXPECT_EQ(pf_get_rgn_box(now, &box), PF_SIMPLEREGION);
    pf_delete_object(now);

    // A region given relative to a logical origin of (100, 50) is moved
    // by (-100, -50) on a copy, the caller's region untouched.
    pf_select_clip_rgn(c.dc, 0);
    HRGN caller = pf_create_rect_rgn(102, 52, 104, 54);
    HRGN moved = pf_create_rect_rgn(0, 0, 0, 0);
    pf_combine_rgn(moved, caller, 0, PF_RGN_COPY);
    pf_offset_rgn(moved, -100, -50);
    EXPECT_EQ(pf_ext_select_clip_rgn(c.dc, moved, PF_RGN_AND), PF_SIMPLEREGION);
    pf_delete_object(moved);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{2, 2, 4, 4}));
    PfRect caller_box;
    pf_get_rgn_box(caller, &caller_box);
    EXPECT_EQ(caller_box, (PfRect{102, 52, 104, 54}));
    pf_delete_object(caller);
    pf_select_clip_rgn(c.dc, 0);

    // The visibility test of an inclusive rectangle: (5, 5, 4, 9) asks
    // for (5, 5, 5, 10), nothing; (0, 0, 0, 0) asks for one pixel.
    EXPECT_FALSE(pf_rect_visible(c.dc, PfRect{5, 5, 5, 10}));
    EXPECT_TRUE(pf_rect_visible(c.dc, PfRect{0, 0, 1, 1}));
    EXPECT_EQ(pf_gdi_object_count(), objects);
}

TEST(GdiClip, SaveDcAndRestoreDcKeepTheClip) {
    Canvas c(8, 4);
    Regions keep;
    paint(c.dc, k_paper);
    const int32_t bare = pf_save_dc(c.dc);
    pf_intersect_clip_rect(c.dc, 0, 0, 6, 4);
    const int32_t six = pf_save_dc(c.dc);
    pf_intersect_clip_rect(c.dc, 2, 0, 8, 4);
    pf_save_dc(c.dc);
    pf_select_clip_rgn(c.dc, keep(pf_create_rect_rgn(7, 0, 8, 1)));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 1), (Map{".......X"}));
    // Back two levels at once, past the saved (2, 0)-(6, 4).
    EXPECT_TRUE(pf_restore_dc(c.dc, six));
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 1), (Map{"XXXXXX.."}));
    EXPECT_TRUE(pf_restore_dc(c.dc, -1));
    EXPECT_EQ(bare, 1);
    HRGN got = keep(pf_create_rect_rgn(0, 0, 0, 0));
    EXPECT_EQ(pf_get_clip_rgn(c.dc, got), 0);
    paint(c.dc, k_ink);
    EXPECT_EQ(take(c.dc, 8, 1), (Map{"XXXXXXXX"}));
    // The state a restore brings back is a copy too: changing the clip
    // after a save leaves the saved one alone.
    pf_intersect_clip_rect(c.dc, 0, 0, 1, 1);
    pf_save_dc(c.dc);
    pf_offset_clip_rgn(c.dc, 3, 0);
    pf_restore_dc(c.dc, -1);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 0, 1, 1}));
}

TEST(GdiClip, OffsetClipRgn) {
    Canvas c(8, 8);
    PfRect box;
    // Without a clip region nothing moves and none appears.
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, 3, 3), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{-1, -1, -1, -1}));
    pf_intersect_clip_rect(c.dc, 0, 0, 2, 2);
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, 10, 0), PF_NULLREGION);  // off the surface
    EXPECT_EQ(pf_get_clip_box(c.dc, &box), PF_NULLREGION);
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, -10, 6), PF_SIMPLEREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 6, 2, 8}));
    // Beyond the coordinate range: refused, the clip as it was.
    pf_last_error_set(0);
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, INT32_MAX, 0), PF_RGN_ERROR);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{0, 6, 2, 8}));
    // Scaled, a distance within 32 bits may become one beyond them while
    // the region's new place is still within: two units a pixel carry the
    // region from the left end of the range to the right end.
    Regions keep;
    pf_select_clip_rgn(c.dc, keep(pf_create_rect_rgn(INT32_MIN, 0, INT32_MIN + 1, 1)));
    pf_set_map_mode(c.dc, PF_MM_ANISOTROPIC);
    pf_set_viewport_ext_ex(c.dc, 2, 2, nullptr);
    EXPECT_EQ(pf_offset_clip_rgn(c.dc, INT32_MAX, 0), PF_NULLREGION);
    EXPECT_EQ(clip_region_box(c.dc), (PfRect{INT32_MAX - 1, 0, INT32_MAX, 1}));
}

}  // namespace
}  // namespace kx
