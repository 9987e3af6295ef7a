// Icons: the AND mask and XOR image drawn together and apart, stretched,
// icons with alpha, their ARGB pixels, GetIconInfo and CreateIconIndirect,
// and their handles' life.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

// Draws tiny icons onto canvases painted in one known colour and reads single pixels back, because
// what an icon leaves behind depends on what was under it. Four of the tests share one 2 x 2 icon
// whose pixels cover the four pairings of mask bit and image colour. The others build their own,
// for alpha and for bad arguments. Where an error code is checked it is set to 0 first, so a code
// left by an earlier call cannot pass.
struct Canvas : test::BitmapDc {
    Canvas(int32_t w, int32_t h, COLORREF fill) : BitmapDc(w, h) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pf_set_pixel_v(dc, x, y, fill);
    }
    COLORREF at(int32_t x, int32_t y) const { return pf_get_pixel(dc, x, y); }
};

// A COLORREF keeps red in its low byte. inverted is back XOR white: 0x336699 ^ 0xFFFFFF =
// 0xCC9966.
constexpr COLORREF back = 0x336699, inverted = 0xCC9966;
constexpr COLORREF red = 0x0000FF, blue = 0xFF0000, white = 0xFFFFFF;

// 2 x 2: mask 1 over black (see-through), mask 0 over red, mask 1 over
// white (inverts), mask 0 over blue. Rows of the mask take 2 bytes.
HICON four_kinds() {
    // The top bit is the leftmost pixel, so 0x80 sets the left pixel of each row.
    const uint8_t mask[4] = {0x80, 0, 0x80, 0};
    // Bytes run blue, green, red, alpha. Alpha is 0 in all four pixels, and the icon is then drawn
    // by its mask instead of vanishing.
    const uint8_t color[16] = {0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0};
    return pf_create_icon(2, 2, 1, 32, mask, color);
}

TEST(GdiIcon, MaskThenImage) {
    HICON icon = four_kinds();
    ASSERT_NE(icon, 0u);
    // Mask alone ANDs: 1 keeps the canvas, 0 blackens it. Image alone overwrites, so its black
    // pixel gives 0 where an XOR would have left back.
    static const struct {
        uint32_t flags;
        COLORREF expect[4];
    } cases[] = {
        {PF_DI_NORMAL, {back, red, inverted, blue}},
        {PF_DI_MASK, {back, 0, back, 0}},
        {PF_DI_IMAGE, {0, red, white, blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh canvas for each case, since the result mixes with the pixels already there.
        Canvas canvas(2, 2, back);
        ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, c.flags));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas.at(i % 2, i / 2), c.expect[i]) << i;
    }
    EXPECT_TRUE(pf_destroy_icon(icon));
}

TEST(GdiIcon, StretchedAndOverAFlickerFreeBrush) {
    HICON icon = four_kinds();
    Canvas canvas(5, 5, back);
    pf_set_stretch_blt_mode(canvas.dc, PF_COLORONCOLOR);
    // Each icon pixel becomes a 2 x 2 block from (1, 1) on: canvas (3, 2) comes from icon ((3 - 1)
    // / 2, (2 - 1) / 2) = (1, 0), the red one.
    ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 1, 1, icon, 4, 4, 0, 0, PF_DI_NORMAL));
    EXPECT_EQ(canvas.at(0, 0), back);
    EXPECT_EQ(canvas.at(2, 2), back);
    EXPECT_EQ(canvas.at(3, 2), red);
    EXPECT_EQ(canvas.at(4, 1), red);
    EXPECT_EQ(canvas.at(1, 4), inverted);
    EXPECT_EQ(canvas.at(4, 4), blue);
    // The brush fills the rectangle first: the see-through pixel shows it.
    ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 2, 2, 0, pf_get_stock_object(PF_BLACK_BRUSH), PF_DI_NORMAL));
    EXPECT_EQ(canvas.at(0, 0), 0u);
    EXPECT_EQ(canvas.at(0, 1), white);  // black inverted
    pf_destroy_icon(icon);
}

TEST(GdiIcon, AlphaIconsBlendTheirStraightColours) {
    const uint8_t mask[4] = {0, 0, 0, 0};
    const uint8_t color[8] = {0, 0, 0xFF, 0x80, 0, 0, 0xFF, 0};  // red at alpha 128, red at alpha 0
    HICON icon = pf_create_icon(2, 1, 1, 32, mask, color);
    ASSERT_NE(icon, 0u);
    Canvas canvas(2, 1, white);
    ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, PF_DI_NORMAL));
    // Premultiplied red (255 * 128 + 127) / 255 = 128; D = S + D * 127 / 255.
    EXPECT_EQ(canvas.at(0, 0), pf_rgb(128 + 127, 127, 127));
    // Alpha 0 leaves the canvas alone, although mask bit 0 would have made this pixel solid red.
    EXPECT_EQ(canvas.at(1, 0), white);
    std::vector<uint32_t> argb(2);
    PfSize size;
    ASSERT_TRUE(pf_icon_argb(icon, &size, argb.data(), argb.size()));
    EXPECT_EQ(size, (PfSize{2, 1}));
    // The colours come back straight, not premultiplied, and survive even under alpha 0.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0x80FF0000u, 0x00FF0000u}));
    pf_destroy_icon(icon);
}

TEST(GdiIcon, ArgbOfAMaskedIcon) {
    HICON icon = four_kinds();
    PfSize size;
    // With no buffer the call only reports the size.
    ASSERT_TRUE(pf_icon_argb(icon, &size, nullptr, 0));
    EXPECT_EQ(size, (PfSize{2, 2}));
    std::vector<uint32_t> argb(4);
    pf_last_error_set(0);
    // Three entries are too few for 2 x 2 pixels. The size pointer may be null.
    EXPECT_FALSE(pf_icon_argb(icon, nullptr, argb.data(), 3));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(pf_icon_argb(icon, nullptr, argb.data(), argb.size()));
    // Inverting has no ARGB form: white under mask 1 comes out as opaque white, black under mask 1
    // as fully transparent.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu}));
    pf_destroy_icon(icon);
}

TEST(GdiIcon, InfoRoundTripAndLifetime) {
    pf_get_stock_object(PF_WHITE_BRUSH);  // the stock objects are made on first use
    uint32_t before = pf_gdi_object_count();
    HICON icon = four_kinds();
    PfIconInfo info;
    ASSERT_TRUE(pf_get_icon_info(icon, &info));
    PfBitmapInfo bm;
    ASSERT_TRUE(pf_get_object_bitmap(info.mask, &bm));
    EXPECT_EQ(bm.bits_pixel, 1);
    HICON again = pf_create_icon_indirect(info);
    ASSERT_NE(again, 0u);
    // The caller owns both bitmaps from the info. Deleting them before again is drawn shows that
    // the new icon holds its own copies.
    pf_delete_object(info.mask);
    pf_delete_object(info.color);
    {
        // The inner block ends the canvas before the objects are counted below.
        Canvas canvas(2, 2, back);
        ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 0, 0, again, 0, 0, 0, 0, PF_DI_NORMAL));
        EXPECT_EQ(canvas.at(0, 0), back);
        EXPECT_EQ(canvas.at(1, 0), red);
        EXPECT_EQ(canvas.at(0, 1), inverted);
        // An icon is not a GDI object; DestroyIcon ends it, once.
        EXPECT_FALSE(pf_delete_object(icon));
        EXPECT_TRUE(pf_destroy_icon(icon));
        pf_last_error_set(0);
        EXPECT_FALSE(pf_destroy_icon(icon));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
        EXPECT_FALSE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, PF_DI_NORMAL));
    }
    // PF_LR_COPYDELETEORG destroys the source, so again is already gone when it is destroyed
    // below.
    HICON copy = pf_copy_image(again, PF_IMAGE_ICON, 4, 4, PF_LR_COPYDELETEORG);
    ASSERT_NE(copy, 0u);
    EXPECT_FALSE(pf_destroy_icon(again));
    EXPECT_TRUE(pf_destroy_icon(copy));
    EXPECT_EQ(pf_gdi_object_count(), before);
}

TEST(GdiIcon, RefusedArguments) {
    const uint8_t bits[8] = {};
    pf_last_error_set(0);
    EXPECT_EQ(pf_create_icon(2, 2, 1, 8, bits, bits), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(pf_create_icon(0, 2, 1, 1, bits, bits), 0u);
    EXPECT_EQ(pf_create_icon(2, 2, 1, 1, nullptr, bits), 0u);
    HICON icon = pf_create_icon(2, 2, 1, 1, bits, bits);
    ASSERT_NE(icon, 0u);
    Canvas canvas(2, 2, back);
    // Flags of 0 ask for neither mask nor image, which is refused.
    EXPECT_FALSE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, 0));
    pf_destroy_icon(icon);
}

}  // namespace
}  // namespace kx
