// Device contexts: handles, object selection and deletion, saved states,
// mapping modes, device capabilities and single pixels.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_backend.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

using Canvas = test::BitmapDc;

TEST(GdiHandles, DeletedHandlesAreRefusedAndNothingLeaks) {
    pf_get_stock_object(PF_WHITE_BRUSH);  // the stock objects are made once, on first use
    uint32_t before = pf_gdi_object_count();
    HBITMAP pen = pf_create_bitmap(1, 1, 1, 32, nullptr);
    ASSERT_NE(pen, 0u);
    EXPECT_EQ(pf_get_object_type(pen), PF_OBJ_BITMAP);
    EXPECT_TRUE(pf_delete_object(pen));
    EXPECT_EQ(pf_get_object_type(pen), 0u);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_delete_object(pen));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    // The slot is taken again by a new object; the old handle still fails.
    HBITMAP brush = pf_create_bitmap(1, 1, 1, 32, nullptr);
    EXPECT_NE(brush, pen);
    EXPECT_FALSE(pf_delete_object(pen));
    EXPECT_TRUE(pf_delete_object(brush));
    EXPECT_EQ(pf_gdi_object_count(), before);
}

TEST(GdiHandles, WrongKindAndNullAreRefused) {
    HDC dc = pf_create_compatible_dc(0);
    HBITMAP brush = pf_create_bitmap(1, 1, 1, 32, nullptr);
    pf_last_error_set(0);
    EXPECT_EQ(pf_set_bk_mode(brush, PF_TRANSPARENT), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(pf_delete_object(dc));  // a DC goes through DeleteDC
    EXPECT_EQ(pf_select_object(dc, 0), 0u);
    EXPECT_EQ(pf_get_pixel(0, 0, 0), PF_CLR_INVALID);
    pf_delete_object(brush);
    EXPECT_TRUE(pf_delete_dc(dc));
    EXPECT_FALSE(pf_delete_dc(dc));
}

TEST(GdiObjects, SelectedObjectOutlivesItsDeletion) {
    pf_get_stock_object(PF_WHITE_BRUSH);  // the stock objects are made once, on first use
    uint32_t before = pf_gdi_object_count();
    HDC dc = pf_create_compatible_dc(0);
    HBITMAP brush = pf_create_bitmap(2, 2, 1, 32, nullptr);
    HGDIOBJ old = pf_select_object(dc, brush);
    EXPECT_EQ(pf_get_object_type(old), PF_OBJ_BITMAP);
    // Deleting it while selected succeeds, but the DC keeps using it.
    EXPECT_TRUE(pf_delete_object(brush));
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_BITMAP), brush);
    EXPECT_TRUE(pf_set_pixel_v(dc, 1, 1, 0xFF));
    // Selecting another lets it go.
    EXPECT_EQ(pf_select_object(dc, old), brush);
    EXPECT_EQ(pf_get_object_type(brush), 0u);
    pf_delete_dc(dc);
    EXPECT_EQ(pf_gdi_object_count(), before);
}

TEST(GdiObjects, StockObjectsSurviveDeletion) {
    HGDIOBJ white = pf_get_stock_object(PF_WHITE_BRUSH);
    EXPECT_TRUE(pf_delete_object(white));
    EXPECT_EQ(pf_get_object_type(white), PF_OBJ_BRUSH);
    EXPECT_EQ(pf_get_object_type(pf_get_stock_object(PF_NULL_PEN)), PF_OBJ_PEN);
    EXPECT_EQ(pf_get_stock_object(-1), 0u);
    EXPECT_EQ(pf_get_stock_object(99), 0u);
}

TEST(GdiObjects, ABitmapSitsInOneMemoryDcAtATime) {
    HDC a = pf_create_compatible_dc(0);
    HDC b = pf_create_compatible_dc(0);
    HBITMAP bitmap = pf_create_bitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = pf_select_object(a, bitmap);
    EXPECT_EQ(pf_get_object_type(old), PF_OBJ_BITMAP);
    EXPECT_EQ(pf_select_object(b, bitmap), 0u);
    EXPECT_EQ(pf_select_object(a, old), bitmap);
    EXPECT_NE(pf_select_object(b, bitmap), 0u);
    // A surface DC keeps its bitmap.
    HDC surface = pf_create_surface_dc(pf_create_bitmap(2, 2, 1, 32, nullptr));
    EXPECT_EQ(pf_select_object(surface, old), 0u);
    HBITMAP surface_bitmap = pf_get_current_object(surface, PF_OBJ_BITMAP);
    pf_delete_dc(surface);
    pf_delete_object(surface_bitmap);
    pf_delete_dc(a);
    pf_delete_dc(b);
    // b still held the bitmap when it went: the bitmap is free again.
    EXPECT_TRUE(pf_delete_object(bitmap));
}

TEST(GdiState, SaveAndRestoreBringBackAttributesAndObjects) {
    HDC dc = pf_create_compatible_dc(0);
    pf_set_text_color(dc, 0x0000FF);
    pf_set_bk_mode(dc, PF_TRANSPARENT);
    EXPECT_EQ(pf_save_dc(dc), 1);
    HGDIOBJ pen = pf_get_stock_object(PF_NULL_PEN);
    pf_select_object(dc, pen);
    HBITMAP bitmap = pf_create_bitmap(2, 2, 1, 32, nullptr);
    HGDIOBJ stock_bitmap = pf_select_object(dc, bitmap);
    pf_delete_object(bitmap);  // kept alive by the DC
    pf_set_text_color(dc, 0x00FF00);
    pf_set_map_mode(dc, PF_MM_TWIPS);
    EXPECT_EQ(pf_save_dc(dc), 2);
    pf_set_bk_mode(dc, PF_OPAQUE);
    EXPECT_TRUE(pf_restore_dc(dc, -1));
    EXPECT_EQ(pf_get_bk_mode(dc), PF_TRANSPARENT);
    EXPECT_EQ(pf_get_map_mode(dc), PF_MM_TWIPS);
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_PEN), pen);
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_BITMAP), bitmap);
    EXPECT_TRUE(pf_restore_dc(dc, 1));
    EXPECT_EQ(pf_get_text_color(dc), 0x0000FFu);
    EXPECT_EQ(pf_get_map_mode(dc), PF_MM_TEXT);
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_PEN), pf_get_stock_object(PF_BLACK_PEN));
    EXPECT_EQ(pf_get_current_object(dc, PF_OBJ_BITMAP), stock_bitmap);
    EXPECT_EQ(pf_get_object_type(bitmap), 0u);  // the last reference went
    // Nothing saved any more.
    EXPECT_FALSE(pf_restore_dc(dc, -1));
    EXPECT_FALSE(pf_restore_dc(dc, 0));
    pf_delete_dc(dc);
}

TEST(GdiMapping, LogicalToDevicePerMode) {
    HDC dc = pf_create_compatible_dc(0);  // 96 dots per inch
    struct Case {
        int32_t mode;
        PfPoint logical;
        PfPoint device;
    } cases[] = {
        {PF_MM_TEXT, {10, -3}, {10, -3}},
        {PF_MM_TWIPS, {1440, 720}, {96, -48}},       // one inch, half an inch up
        {PF_MM_LOENGLISH, {100, 50}, {96, -48}},     // 1/100 inch
        {PF_MM_HIENGLISH, {1000, 1000}, {96, -96}},
        {PF_MM_LOMETRIC, {254, 127}, {96, -48}},     // 0.1 mm
        {PF_MM_HIMETRIC, {2540, 2540}, {96, -96}},
        {PF_MM_TWIPS, {7, 7}, {0, 0}},               // 0.47 rounds to 0
        {PF_MM_TWIPS, {8, 8}, {1, -1}},              // 0.53 rounds to 1
    };
    for (const Case& c : cases) {
        pf_set_map_mode(dc, c.mode);
        PfPoint p = c.logical;
        ASSERT_TRUE(pf_lp_to_dp(dc, &p, 1));
        EXPECT_EQ(p, c.device) << "mode " << c.mode << " at " << c.logical.x << "," << c.logical.y;
    }
    pf_delete_dc(dc);
}

TEST(GdiMapping, AnisotropicOriginsAndExtents) {
    HDC dc = pf_create_compatible_dc(0);
    EXPECT_EQ(pf_set_map_mode(dc, PF_MM_ANISOTROPIC), PF_MM_TEXT);
    // Extents in MM_TEXT are fixed; here they take.
    EXPECT_TRUE(pf_set_window_ext_ex(dc, 1440, 1440, nullptr));
    EXPECT_TRUE(pf_set_viewport_ext_ex(dc, 300, 300, nullptr));
    EXPECT_TRUE(pf_set_window_org_ex(dc, 100, 200, nullptr));
    EXPECT_TRUE(pf_set_viewport_org_ex(dc, 5, 6, nullptr));
    // (x - 100) * 300 / 1440 + 5
    PfPoint points[] = {{100, 200}, {1540, 1640}, {124, 224}};
    ASSERT_TRUE(pf_lp_to_dp(dc, points, 3));
    EXPECT_EQ(points[0], (PfPoint{5, 6}));
    EXPECT_EQ(points[1], (PfPoint{305, 306}));
    EXPECT_EQ(points[2], (PfPoint{10, 11}));  // 24 * 0.2083 = 5.0
    PfPoint back{305, 306};
    pf_dp_to_lp(dc, &back, 1);
    EXPECT_EQ(back, (PfPoint{1540, 1640}));
    // A zero extent is refused and leaves the old one.
    EXPECT_FALSE(pf_set_window_ext_ex(dc, 0, 5, nullptr));
    PfSize ext;
    pf_get_window_ext_ex(dc, &ext);
    EXPECT_EQ(ext, (PfSize{1440, 1440}));
    pf_set_map_mode(dc, PF_MM_TEXT);
    EXPECT_TRUE(pf_set_window_ext_ex(dc, 7, 7, nullptr));
    pf_get_window_ext_ex(dc, &ext);
    EXPECT_EQ(ext, (PfSize{1, 1}));
    pf_delete_dc(dc);
}

TEST(GdiMapping, IsotropicKeepsUnitsSquare) {
    HDC dc = pf_create_compatible_dc(0);
    pf_set_map_mode(dc, PF_MM_ISOTROPIC);
    pf_set_window_ext_ex(dc, 100, 100, nullptr);
    pf_set_viewport_ext_ex(dc, 400, 200, nullptr);
    PfSize v;
    pf_get_viewport_ext_ex(dc, &v);
    EXPECT_EQ(v, (PfSize{200, 200}));
    pf_set_viewport_ext_ex(dc, 300, -600, nullptr);
    pf_get_viewport_ext_ex(dc, &v);
    EXPECT_EQ(v, (PfSize{300, -300}));
    pf_delete_dc(dc);
}

TEST(GdiCaps, ScreenAndMemoryDcsDescribeTheScreen) {
    PfScreen saved = pf_gdi_screen();
    pf_gdi_screen_set(PfScreen{1280, 1024, 120, 32});
    HDC ic = pf_create_display_ic();
    HDC mem = pf_create_compatible_dc(0);
    EXPECT_EQ(pf_get_device_caps(ic, PF_HORZRES), 1280);
    EXPECT_EQ(pf_get_device_caps(ic, PF_LOGPIXELSY), 120);
    EXPECT_EQ(pf_get_device_caps(ic, PF_HORZSIZE), 271);  // 1280 / 120 * 25.4
    EXPECT_EQ(pf_get_device_caps(ic, PF_BITSPIXEL), 32);
    EXPECT_EQ(pf_get_device_caps(ic, PF_TECHNOLOGY), PF_DT_RASDISPLAY);
    EXPECT_EQ(pf_get_device_caps(ic, PF_PHYSICALWIDTH), 0);
    // A memory DC holding its stock bitmap is monochrome.
    EXPECT_EQ(pf_get_device_caps(mem, PF_BITSPIXEL), 1);
    EXPECT_EQ(pf_get_device_caps(mem, PF_LOGPIXELSX), 120);
    pf_delete_dc(ic);
    pf_delete_dc(mem);
    pf_gdi_screen_set(saved);
}

TEST(GdiCaps, AHeadlessProgramsDisplayIcAnswers96) {
    // The IC's first question starts the display the environment asks
    // for; headless that is none, and the layer's own screen answers.
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    PfScreen saved = pf_gdi_screen();
    pf_gdi_screen_set(PfScreen{});
    HDC ic = pf_create_display_ic();
    EXPECT_EQ(pf_get_device_caps(ic, PF_LOGPIXELSX), 96);
    EXPECT_EQ(pf_get_device_caps(ic, PF_LOGPIXELSY), 96);
    EXPECT_EQ(pf_display_backend(), PfDisplayBackend::headless);
    pf_delete_dc(ic);
    pf_gdi_screen_set(saved);
}

TEST(GdiBitmaps, CreateBitmapReadsRowsOfEachDepth) {
    Canvas c(2, 2);
    // 24 bits: rows of 6 bytes, word-aligned (no padding needed), BGR.
    const uint8_t rgb[] = {0x01, 0x02, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x10, 0x20, 0x30};
    HBITMAP b24 = pf_create_bitmap(2, 2, 1, 24, rgb);
    HDC dc = pf_create_compatible_dc(0);
    HGDIOBJ old = pf_select_object(dc, b24);
    EXPECT_EQ(pf_get_pixel(dc, 0, 0), pf_rgb(0x03, 0x02, 0x01));
    EXPECT_EQ(pf_get_pixel(dc, 1, 0), pf_rgb(0, 0, 0xFF));
    EXPECT_EQ(pf_get_pixel(dc, 0, 1), pf_rgb(0xFF, 0, 0));
    EXPECT_EQ(pf_get_pixel(dc, 1, 1), pf_rgb(0x30, 0x20, 0x10));
    pf_select_object(dc, old);
    // 1 bit: rows padded to 16 bits; a set bit is white.
    const uint8_t mono[] = {0x80, 0x00, 0x40, 0x00};
    HBITMAP b1 = pf_create_bitmap(2, 2, 1, 1, mono);
    old = pf_select_object(dc, b1);
    EXPECT_EQ(pf_get_pixel(dc, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(pf_get_pixel(dc, 1, 0), 0u);
    EXPECT_EQ(pf_get_pixel(dc, 1, 1), 0xFFFFFFu);
    // A monochrome surface keeps the nearer of black and white.
    EXPECT_EQ(pf_set_pixel(dc, 0, 1, pf_rgb(200, 200, 100)), 0xFFFFFFu);
    EXPECT_EQ(pf_set_pixel(dc, 0, 1, pf_rgb(100, 100, 100)), 0u);
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(b1, &info));
    EXPECT_EQ(info.bits_pixel, 1);
    EXPECT_EQ(info.width_bytes, 2);
    pf_select_object(dc, old);
    pf_delete_object(b1);
    pf_delete_object(b24);
    pf_delete_dc(dc);
    // Bad sizes and depths are refused.
    EXPECT_EQ(pf_create_bitmap(0, 1, 1, 32, nullptr), 0u);
    EXPECT_EQ(pf_create_bitmap(1, 1, 1, 8, nullptr), 0u);
    EXPECT_EQ(pf_create_compatible_bitmap(c.dc, 40000, 1), 0u);
}

TEST(GdiPixels, PixelsFollowTheMappingAndStayInside) {
    Canvas c(4, 4);
    EXPECT_TRUE(pf_set_pixel_v(c.dc, 1, 2, pf_rgb(10, 20, 30)));
    EXPECT_EQ(pf_get_pixel(c.dc, 1, 2), pf_rgb(10, 20, 30));
    EXPECT_FALSE(pf_set_pixel_v(c.dc, 4, 0, 0));
    EXPECT_EQ(pf_get_pixel(c.dc, -1, 0), PF_CLR_INVALID);
    pf_set_window_org_ex(c.dc, 10, 10, nullptr);
    EXPECT_EQ(pf_get_pixel(c.dc, 11, 12), pf_rgb(10, 20, 30));
    // A palette-relative colour draws its plain colour.
    EXPECT_TRUE(pf_set_pixel_v(c.dc, 10, 10, 0x02FF0000));
    EXPECT_EQ(pf_get_pixel(c.dc, 10, 10), 0xFF0000u);
}

}  // namespace
}  // namespace kx
