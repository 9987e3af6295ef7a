// The drag image: the default picture made from its stock image, and the
// window that shows a picture beside the pointer, lets the mouse through
// and follows the drag loops' pointer.

#include "framework_world.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_drag_image.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_nc.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_drag_image.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class DragImage : public ::testing::Test {
protected:
    void TearDown() override { drag_image_release(); }
    FrameworkWorld world;
};

// The pixel value (0xAARRGGBB) of a DIB section's pixel.
uint32_t pixel_at(HBITMAP bitmap, int x, int y)
{
    PfBitmapInfo info;
    if (!pf_get_object_bitmap(bitmap, &info) || !info.bits)
        return 0xDEADBEEF;
    const int row = info.height > 0 ? info.height - 1 - y : y;
    const auto* bytes = static_cast<const uint8_t*>(info.bits) + row * info.width_bytes + x * 4;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

TEST_F(DragImage, TheDefaultImageIsTheStockPictureTwoPointsHighWithItsSeeThroughPixelsKeyed)
{
    const HBITMAP image = drag_image_default();
    ASSERT_NE(image, 0u);
    EXPECT_EQ(drag_image_default(), image) << "made once";
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(image, &info));
    const int height = points_to_pixels(nullptr, 2.0);
    EXPECT_EQ(info.height < 0 ? -info.height : info.height, height);
    EXPECT_EQ(info.width, height) << "the square picture stays square";
    EXPECT_EQ(info.bits_pixel, 32);
    // The top right corner of the picture is empty: the key's colour
    // (COLORREF 0xCB16F2 as a pixel) with no alpha. The middle of the front
    // sheet is paper.
    EXPECT_EQ(pixel_at(image, info.width - 1, 0) & 0xFFFFFFu, 0xF216CBu);
    EXPECT_EQ(pixel_at(image, 0, info.width - 1) & 0xFFFFFFu, 0xF216CBu) << "bottom left";
    EXPECT_NE(pixel_at(image, info.width / 3, info.width * 3 / 4) & 0xFFFFFFu, 0xF216CBu);
}

TEST_F(DragImage, TheWindowSitsWithItsHotspotUnderThePointerAndLetsTheMouseThrough)
{
    EXPECT_TRUE(drag_image_available());
    EXPECT_EQ(drag_image_window(), 0u);
    const HBITMAP mine = pf_create_bitmap(40, 20, 1, 32, nullptr);
    ASSERT_TRUE(pf_set_cursor_pos(500, 400));
    ASSERT_TRUE(drag_image_show(mine, PfPoint{10, 5}, false));
    const HWND w = drag_image_window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(pf_drag_image_window(), w) << "the drag loops know it";
    EXPECT_TRUE(pf_is_window_visible(w));
    const uint32_t ex = uint32_t(pf_get_window_long(w, PF_GWL_EXSTYLE));
    for (uint32_t bit : {PF_WS_EX_LAYERED, PF_WS_EX_TRANSPARENT, PF_WS_EX_TOPMOST, PF_WS_EX_NOACTIVATE, PF_WS_EX_TOOLWINDOW})
        EXPECT_TRUE(ex & bit) << std::hex << bit;
    COLORREF key = 0;
    uint8_t alpha = 0;
    uint32_t flags = 0;
    ASSERT_TRUE(pf_get_layered_window_attributes(w, &key, &alpha, &flags));
    EXPECT_EQ(key, DRAG_IMAGE_KEY);
    EXPECT_TRUE(flags & PF_LWA_COLORKEY);
    PfRect r;
    ASSERT_TRUE(pf_get_window_rect(w, &r));
    EXPECT_EQ(r.left, 490);
    EXPECT_EQ(r.top, 395);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 20);
    // The pointer over the image finds what lies beneath.
    EXPECT_NE(pf_window_from_point(PfPoint{500, 400}), w);
    EXPECT_NE(pf_get_foreground_window(), w) << "never activated";

    // The drag loops move it with the pointer.
    pf_drag_image_follow(PfPoint{100, 60});
    ASSERT_TRUE(pf_get_window_rect(w, &r));
    EXPECT_EQ(r.left, 90);
    EXPECT_EQ(r.top, 55);

    // A second image replaces the first; hiding destroys the window and
    // the loops forget it. The caller's bitmap stays the caller's.
    const HBITMAP taken = pf_create_bitmap(8, 8, 1, 32, nullptr);
    ASSERT_TRUE(drag_image_show(taken, PfPoint{0, 0}, true));
    EXPECT_FALSE(pf_is_window(w));
    const HWND second = drag_image_window();
    ASSERT_NE(second, 0u);
    drag_image_hide();
    EXPECT_FALSE(pf_is_window(second));
    EXPECT_EQ(drag_image_window(), 0u);
    EXPECT_EQ(pf_drag_image_window(), 0u);
    pf_drag_image_follow(PfPoint{1, 1}); // nothing to move
    PfBitmapInfo info;
    EXPECT_TRUE(pf_get_object_bitmap(mine, &info)) << "not freed";
    EXPECT_FALSE(pf_get_object_bitmap(taken, &info)) << "the taken bitmap went with the window";
    pf_delete_object(mine);

    EXPECT_FALSE(drag_image_show(0, PfPoint{0, 0}, false));
    EXPECT_EQ(drag_image_window(), 0u);
}

// What the image window paints: the picture, its keyed pixels included
// (the display cuts those out).
TEST_F(DragImage, TheWindowPaintsThePicture)
{
    const HBITMAP image = drag_image_default();
    ASSERT_NE(image, 0u);
    ASSERT_TRUE(drag_image_show(image, PfPoint{0, 0}, false));
    const HWND w = drag_image_window();
    ASSERT_NE(w, 0u);
    pf_update_window(w);
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(image, &info));
    const HDC dc = pf_get_dc(w);
    ASSERT_NE(dc, 0u);
    const int x = info.width / 3, y = info.width * 3 / 4;
    const uint32_t want = pixel_at(image, x, y);
    const COLORREF got = pf_get_pixel(dc, x, y);
    EXPECT_EQ(got & 0xFFFFFFu, ((want & 0xFF) << 16) | (want & 0xFF00) | ((want >> 16) & 0xFF));
    const COLORREF corner = pf_get_pixel(dc, info.width - 1, 0);
    EXPECT_EQ(corner & 0xFFFFFFu, DRAG_IMAGE_KEY);
    pf_release_dc(w, dc);
}

} // namespace
} // namespace kx
