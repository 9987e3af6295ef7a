// Blits: every named raster operation against its truth table, stretching
// by each stretch mode, mirroring, monochrome conversions, the source's
// bounds, a DC copying onto itself, PatBlt, TransparentBlt and AlphaBlend.
// Expected pixels are worked out from each operation's definition.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

// A memory DC with a bitmap of its own selected: 32 bits, or monochrome.
struct Canvas : test::BitmapDc {
    using BitmapDc::BitmapDc;
    void fill(std::initializer_list<COLORREF> colors, int32_t w) {
        int32_t i = 0;
        for (COLORREF c : colors) {
            pf_set_pixel_v(dc, i % w, i / w, c);
            ++i;
        }
    }
    COLORREF at(int32_t x, int32_t y) const { return pf_get_pixel(dc, x, y); }
    std::vector<COLORREF> row(int32_t y, int32_t w) const {
        std::vector<COLORREF> out;
        for (int32_t x = 0; x < w; ++x) out.push_back(at(x, y));
        return out;
    }
};

// A 32-bit top-down DIB section of w x h, selected into its own DC, whose
// memory the test writes (alpha included).
struct Section {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    uint32_t* bits = nullptr;
    Section(int32_t w, int32_t h) {
        PfBitmapInfoHeader info;
        info.width = w;
        info.height = -h;
        info.bit_count = 32;
        void* p = nullptr;
        bitmap = pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, &p);
        bits = static_cast<uint32_t*>(p);
        dc = pf_create_compatible_dc(0);
        old = pf_select_object(dc, bitmap);
    }
    ~Section() {
        pf_select_object(dc, old);
        pf_delete_object(bitmap);
        pf_delete_dc(dc);
    }
};

// A packed 32-bit top-down DIB, for a pattern brush of the given colours.
std::vector<uint8_t> packed_32(int32_t w, int32_t h, const std::vector<COLORREF>& colors) {
    PfBitmapInfoHeader info;
    info.width = w;
    info.height = -h;
    info.bit_count = 32;
    std::vector<uint8_t> out(sizeof info + colors.size() * 4);
    std::memcpy(out.data(), &info, sizeof info);
    for (size_t i = 0; i < colors.size(); ++i) {
        uint8_t* p = out.data() + sizeof info + 4 * i;
        p[0] = pf_blue(colors[i]);
        p[1] = pf_green(colors[i]);
        p[2] = pf_red(colors[i]);
    }
    return out;
}

TEST(GdiRop, EveryNamedOperationFollowsItsTruthTable) {
    // Four pixels of pattern, source and destination. In the first, every
    // channel holds P = 0xF0, S = 0xCC, D = 0xAA, whose bits run through
    // all eight combinations: the result is the operation's index byte.
    const COLORREF P[4] = {0xF0F0F0, 0x123456, 0x000000, 0xFFFFFF};
    const COLORREF S[4] = {0xCCCCCC, 0x9ABCDE, 0xFFFFFF, 0x0F0F0F};
    const COLORREF D[4] = {0xAAAAAA, 0xF0F0F0, 0x555555, 0x336699};
    static const struct {
        uint32_t rop;
        const char* name;
        uint32_t (*f)(uint32_t p, uint32_t s, uint32_t d);
    } cases[] = {
        {PF_SRCCOPY, "SRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {PF_SRCPAINT, "SRCPAINT", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {PF_SRCAND, "SRCAND", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {PF_SRCINVERT, "SRCINVERT", [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {PF_SRCERASE, "SRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {PF_NOTSRCCOPY, "NOTSRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {PF_NOTSRCERASE, "NOTSRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {PF_MERGECOPY, "MERGECOPY", [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {PF_MERGEPAINT, "MERGEPAINT", [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {PF_PATCOPY, "PATCOPY", [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {PF_PATPAINT, "PATPAINT", [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {PF_PATINVERT, "PATINVERT", [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {PF_DSTINVERT, "DSTINVERT", [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {PF_BLACKNESS, "BLACKNESS", [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {PF_WHITENESS, "WHITENESS", [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
        {PF_ROP_PSO, "0xFC008A", [](uint32_t p, uint32_t s, uint32_t) { return p | s; }},
    };
    std::vector<uint8_t> pattern = packed_32(2, 2, {P[0], P[1], P[2], P[3]});
    HBRUSH brush = pf_create_dib_pattern_brush_pt(pattern.data(), pattern.size(), PF_DIB_RGB_COLORS);
    ASSERT_NE(brush, 0u);
    Canvas src(2, 2);
    src.fill({S[0], S[1], S[2], S[3]}, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas dst(2, 2);
        dst.fill({D[0], D[1], D[2], D[3]}, 2);
        HGDIOBJ old = pf_select_object(dst.dc, brush);
        ASSERT_TRUE(pf_bit_blt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        pf_select_object(dst.dc, old);
        EXPECT_EQ(dst.at(0, 0), (c.rop >> 16) * 0x010101u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.at(i % 2, i / 2), c.f(P[i], S[i], D[i]) & 0xFFFFFF) << i;
    }
    pf_delete_object(brush);
}

TEST(GdiRop, AnyCodeIsItsIndexByteOverTheCanonicalOperands) {
    for (uint32_t code = 0; code < 256; ++code) {
        uint32_t r = pf_rop3(code << 16, 0xF0F0F0F0u, 0xCCCCCCCCu, 0xAAAAAAAAu);
        ASSERT_EQ(r, code * 0x01010101u) << code;
    }
    // The low word and the top byte of a code do not matter.
    EXPECT_EQ(pf_rop3(0xFF880000u, 0, 0xC, 0xA), 0x8u);
}

TEST(GdiStretch, NearestPixelUpAndDown) {
    Canvas src(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) pf_set_pixel_v(src.dc, x, y, pf_rgb(uint8_t(x * 10), uint8_t(y * 10), 0));
    {
        // 2x2 up to 4x4: each source pixel becomes a 2x2 block.
        Canvas dst(4, 4);
        pf_set_stretch_blt_mode(dst.dc, PF_COLORONCOLOR);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 4, 4, src.dc, 1, 1, 2, 2, PF_SRCCOPY));
        EXPECT_EQ(dst.row(0, 4), (std::vector<COLORREF>{pf_rgb(10, 10, 0), pf_rgb(10, 10, 0), pf_rgb(20, 10, 0), pf_rgb(20, 10, 0)}));
        EXPECT_EQ(dst.row(3, 4), (std::vector<COLORREF>{pf_rgb(10, 20, 0), pf_rgb(10, 20, 0), pf_rgb(20, 20, 0), pf_rgb(20, 20, 0)}));
    }
    {
        // 4 down to 2 takes the pixel at the start of each span: 0 and 2;
        // 3 down to 2 takes 0 and 1 (1 * 3 / 2 = 1).
        Canvas dst(2, 2);
        pf_set_stretch_blt_mode(dst.dc, PF_COLORONCOLOR);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 4, 3, PF_SRCCOPY));
        EXPECT_EQ(dst.row(0, 2), (std::vector<COLORREF>{pf_rgb(0, 0, 0), pf_rgb(20, 0, 0)}));
        EXPECT_EQ(dst.row(1, 2), (std::vector<COLORREF>{pf_rgb(0, 10, 0), pf_rgb(20, 10, 0)}));
    }
}

TEST(GdiStretch, HalftoneAveragesWhatEachPixelCovers) {
    Canvas src(4, 1);
    src.fill({pf_rgb(0, 0, 0), pf_rgb(100, 0, 0), pf_rgb(200, 10, 0), pf_rgb(255, 20, 0)}, 4);
    {
        Canvas dst(2, 1);
        pf_set_stretch_blt_mode(dst.dc, PF_HALFTONE);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, PF_SRCCOPY));
        // (0 + 100) / 2 = 50; (200 + 255) / 2 = 227.5 rounds to 228, (10 + 20) / 2 = 15.
        EXPECT_EQ(dst.row(0, 2), (std::vector<COLORREF>{pf_rgb(50, 0, 0), pf_rgb(228, 15, 0)}));
    }
    {
        // 2 up to 3: the middle pixel covers half of each source pixel.
        Canvas dst(3, 1);
        pf_set_stretch_blt_mode(dst.dc, PF_HALFTONE);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 3, 1, src.dc, 1, 0, 2, 1, PF_SRCCOPY));
        EXPECT_EQ(dst.row(0, 3), (std::vector<COLORREF>{pf_rgb(100, 0, 0), pf_rgb(150, 5, 0), pf_rgb(200, 10, 0)}));
    }
    {
        // 3 down to 2: the first pixel takes all of source 0 and half of
        // source 1: (0 * 2 + 100) / 3 = 33.3.
        Canvas dst(2, 1);
        pf_set_stretch_blt_mode(dst.dc, PF_HALFTONE);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 3, 1, PF_SRCCOPY));
        EXPECT_EQ(dst.at(0, 0), pf_rgb(33, 0, 0));
        EXPECT_EQ(dst.at(1, 0), pf_rgb(167, 7, 0));  // (100 + 400) / 3 = 166.7, (0 + 20) / 3 = 6.7
    }
}

TEST(GdiStretch, BlackOnWhiteAndsAndWhiteOnBlackOrsTheDroppedPixels) {
    Canvas src(2, 1);
    src.fill({0x0F00F0, 0x3C0F0F}, 2);
    Canvas dst(1, 1);
    EXPECT_EQ(pf_get_stretch_blt_mode(dst.dc), PF_BLACKONWHITE);  // GDI's default
    ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, PF_SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0x0F00F0u & 0x3C0F0Fu);
    pf_set_stretch_blt_mode(dst.dc, PF_WHITEONBLACK);
    ASSERT_TRUE(pf_stretch_blt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, PF_SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), 0x0F00F0u | 0x3C0F0Fu);
}

TEST(GdiStretch, NegativeExtentsMirror) {
    Canvas src(3, 2);
    src.fill({1, 2, 3, 4, 5, 6}, 3);
    static const struct {
        int32_t x, y, w, h, sx, sy, sw, sh;
        COLORREF expect[6];
    } cases[] = {
        {0, 0, 3, 2, 0, 0, 3, 2, {1, 2, 3, 4, 5, 6}},       // plain copy
        {3, 0, -3, 2, 0, 0, 3, 2, {3, 2, 1, 6, 5, 4}},      // destination width negative
        {0, 0, 3, 2, 3, 0, -3, 2, {3, 2, 1, 6, 5, 4}},      // source width negative
        {0, 2, 3, -2, 0, 0, 3, 2, {4, 5, 6, 1, 2, 3}},      // upside down
        {3, 2, -3, -2, 3, 2, -3, -2, {1, 2, 3, 4, 5, 6}},   // both reversed: no mirror
    };
    for (const auto& c : cases) {
        Canvas dst(3, 2);
        pf_set_stretch_blt_mode(dst.dc, PF_COLORONCOLOR);
        ASSERT_TRUE(pf_stretch_blt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, PF_SRCCOPY));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst.at(i % 3, i / 3), c.expect[i]) << c.w << "," << c.h << " " << i;
    }
}

TEST(GdiBlit, MonochromeSourceTakesTheDestinationsTextAndBackgroundColours) {
    const uint8_t bits[2] = {0x40, 0};  // 0 1 0: word-aligned rows
    HBITMAP mono = pf_create_bitmap(3, 1, 1, 1, bits);
    HDC mdc = pf_create_compatible_dc(0);
    HGDIOBJ old = pf_select_object(mdc, mono);
    Canvas dst(3, 1);
    pf_set_text_color(dst.dc, pf_rgb(255, 0, 0));
    pf_set_bk_color(dst.dc, pf_rgb(0, 0, 255));
    ASSERT_TRUE(pf_bit_blt(dst.dc, 0, 0, 3, 1, mdc, 0, 0, PF_SRCCOPY));
    EXPECT_EQ(dst.row(0, 3), (std::vector<COLORREF>{pf_rgb(255, 0, 0), pf_rgb(0, 0, 255), pf_rgb(255, 0, 0)}));
    pf_select_object(mdc, old);
    pf_delete_object(mono);
    pf_delete_dc(mdc);
}

TEST(GdiBlit, ColourOntoMonochromeIsWhereTheSourceHasItsBackgroundColour) {
    Canvas src(3, 1);
    src.fill({pf_rgb(10, 20, 30), pf_rgb(255, 255, 255), pf_rgb(0, 0, 0)}, 3);
    pf_set_bk_color(src.dc, pf_rgb(10, 20, 30));
    Canvas dst(3, 1, 1);
    ASSERT_TRUE(pf_bit_blt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, PF_SRCCOPY));
    // Only the pixel in the background colour is white; white itself is not.
    EXPECT_EQ(dst.row(0, 3), (std::vector<COLORREF>{0xFFFFFFu, 0u, 0u}));
    // The mask pair a transparent drawing uses: the mask ANDed on, then the
    // image (its transparent pixels black) ORed on.
    Canvas back(3, 1);
    back.fill({0x112233, 0x112233, 0x112233}, 3);
    Canvas image(3, 1);
    image.fill({0, pf_rgb(200, 0, 0), pf_rgb(0, 200, 0)}, 3);
    ASSERT_TRUE(pf_bit_blt(back.dc, 0, 0, 3, 1, dst.dc, 0, 0, PF_SRCAND));
    ASSERT_TRUE(pf_bit_blt(back.dc, 0, 0, 3, 1, image.dc, 0, 0, PF_SRCPAINT));
    EXPECT_EQ(back.row(0, 3), (std::vector<COLORREF>{0x112233u, pf_rgb(200, 0, 0), pf_rgb(0, 200, 0)}));
}

TEST(GdiBlit, PixelsWhoseSourceLiesOutsideTheSourceAreLeft) {
    Canvas src(2, 2);
    src.fill({1, 2, 3, 4}, 2);
    Canvas dst(4, 4);
    for (int32_t i = 0; i < 16; ++i) pf_set_pixel_v(dst.dc, i % 4, i / 4, 0x777777);
    ASSERT_TRUE(pf_bit_blt(dst.dc, 0, 0, 4, 4, src.dc, -1, -1, PF_SRCCOPY));
    EXPECT_EQ(dst.row(0, 4), (std::vector<COLORREF>{0x777777, 0x777777, 0x777777, 0x777777}));
    EXPECT_EQ(dst.row(1, 4), (std::vector<COLORREF>{0x777777, 1, 2, 0x777777}));
    EXPECT_EQ(dst.row(2, 4), (std::vector<COLORREF>{0x777777, 3, 4, 0x777777}));
    // And a destination partly off its surface draws the part on it.
    ASSERT_TRUE(pf_bit_blt(dst.dc, 3, 3, 2, 2, src.dc, 0, 0, PF_SRCCOPY));
    EXPECT_EQ(dst.at(3, 3), 1u);
}

TEST(GdiBlit, CopyOntoAnOverlappingPartOfItselfReadsTheOldPixels) {
    Canvas c(4, 1);
    c.fill({1, 2, 3, 4}, 4);
    ASSERT_TRUE(pf_bit_blt(c.dc, 1, 0, 3, 1, c.dc, 0, 0, PF_SRCCOPY));
    EXPECT_EQ(c.row(0, 4), (std::vector<COLORREF>{1, 1, 2, 3}));
    ASSERT_TRUE(pf_bit_blt(c.dc, 0, 0, 3, 1, c.dc, 1, 0, PF_SRCCOPY));
    EXPECT_EQ(c.row(0, 4), (std::vector<COLORREF>{1, 2, 3, 3}));
}

TEST(GdiBlit, LogicalCoordinatesGoThroughEachDcsMapping) {
    Canvas src(2, 1);
    src.fill({5, 6}, 2);
    Canvas dst(4, 2);
    pf_set_window_org_ex(dst.dc, -2, -1, nullptr);
    ASSERT_TRUE(pf_bit_blt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, PF_SRCCOPY));
    pf_set_window_org_ex(dst.dc, 0, 0, nullptr);
    EXPECT_EQ(dst.row(1, 4), (std::vector<COLORREF>{0, 0, 5, 6}));
}

TEST(GdiPatBlt, BrushesAndTheirOrigin) {
    Canvas c(4, 2);
    HGDIOBJ old = pf_select_object(c.dc, pf_get_stock_object(PF_GRAY_BRUSH));
    ASSERT_TRUE(pf_pat_blt(c.dc, 0, 0, 4, 2, PF_PATCOPY));
    EXPECT_EQ(c.at(3, 1), 0x808080u);
    ASSERT_TRUE(pf_pat_blt(c.dc, 1, 0, 1, 1, PF_DSTINVERT));
    EXPECT_EQ(c.at(1, 0), 0x7F7F7Fu);
    // Negative extents run the other way from the corner.
    ASSERT_TRUE(pf_pat_blt(c.dc, 4, 2, -1, -1, PF_BLACKNESS));
    EXPECT_EQ(c.at(3, 1), 0u);
    EXPECT_EQ(c.at(2, 1), 0x808080u);
    // A hollow brush paints nothing; an operation with a source is refused.
    pf_select_object(c.dc, pf_get_stock_object(PF_NULL_BRUSH));
    ASSERT_TRUE(pf_pat_blt(c.dc, 0, 0, 4, 2, PF_PATCOPY));
    EXPECT_EQ(c.at(0, 0), 0x808080u);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_pat_blt(c.dc, 0, 0, 4, 2, PF_SRCCOPY));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // A pattern repeats from the brush origin, in device pixels.
    std::vector<uint8_t> dib = packed_32(2, 1, {0x0000FF, 0x00FF00});
    HBRUSH pattern = pf_create_dib_pattern_brush_pt(dib.data(), dib.size(), PF_DIB_RGB_COLORS);
    pf_select_object(c.dc, pattern);
    ASSERT_TRUE(pf_pat_blt(c.dc, 0, 0, 4, 1, PF_PATCOPY));
    EXPECT_EQ(c.row(0, 4), (std::vector<COLORREF>{0x0000FF, 0x00FF00, 0x0000FF, 0x00FF00}));
    pf_set_brush_org_ex(c.dc, 1, 0, nullptr);
    ASSERT_TRUE(pf_pat_blt(c.dc, 0, 0, 4, 1, PF_PATCOPY));
    EXPECT_EQ(c.row(0, 4), (std::vector<COLORREF>{0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF}));
    pf_select_object(c.dc, old);
    pf_delete_object(pattern);
}

TEST(GdiTransparentBlt, TheKeyColourIsLeftOut) {
    Canvas src(2, 1);
    src.fill({pf_rgb(255, 0, 255), pf_rgb(1, 2, 3)}, 2);
    Canvas dst(4, 1);
    dst.fill({9, 9, 9, 9}, 4);
    ASSERT_TRUE(pf_transparent_blt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, pf_rgb(255, 0, 255)));
    EXPECT_EQ(dst.row(0, 4), (std::vector<COLORREF>{9, 9, pf_rgb(1, 2, 3), pf_rgb(1, 2, 3)}));
    pf_last_error_set(0);
    EXPECT_FALSE(pf_transparent_blt(dst.dc, 2, 0, -2, 1, src.dc, 0, 0, 2, 1, 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(GdiAlphaBlend, ConstantAlpha) {
    Canvas src(1, 1);
    src.fill({pf_rgb(200, 100, 0)}, 1);
    Canvas dst(1, 1);
    dst.fill({pf_rgb(0, 50, 255)}, 1);
    PfBlendFunction blend;
    blend.source_constant_alpha = 128;
    ASSERT_TRUE(pf_alpha_blend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
    // (200*128 + 0*127 + 127)/255 = 100.9 -> 100; (100*128 + 50*127 + 127)/255 = 75.6 -> 75;
    // (0*128 + 255*127 + 127)/255 = 127.5 -> 127.
    EXPECT_EQ(dst.at(0, 0), pf_rgb(100, 75, 127));
}

TEST(GdiAlphaBlend, PremultipliedPerPixelAlphaWithConstantAlpha) {
    Section src(2, 1);
    src.bits[0] = 0x80402000u;  // alpha 0x80, red 0x40, green 0x20, blue 0 (premultiplied)
    src.bits[1] = 0x00000000u;  // fully transparent
    Canvas dst(2, 1);
    dst.fill({pf_rgb(255, 255, 255), pf_rgb(10, 20, 30)}, 2);
    PfBlendFunction blend;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    ASSERT_TRUE(pf_alpha_blend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, blend));
    // D = S + D * (255 - 128) / 255: 0x40 + 127 = 191, 0x20 + 127 = 159, 0 + 127.
    EXPECT_EQ(dst.at(0, 0), pf_rgb(191, 159, 127));
    EXPECT_EQ(dst.at(1, 0), pf_rgb(10, 20, 30));
    // With constant alpha 128 the source first becomes S * 128 / 255:
    // alpha 64, red 32, green 16; then D = S' + D * 191 / 255.
    dst.fill({pf_rgb(255, 255, 255)}, 1);
    blend.source_constant_alpha = 128;
    ASSERT_TRUE(pf_alpha_blend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
    EXPECT_EQ(dst.at(0, 0), pf_rgb(32 + 191, 16 + 191, 191));
}

TEST(GdiAlphaBlend, RefusesWhatWindowsRefuses) {
    Canvas src(2, 2);
    Canvas dst(2, 2);
    PfBlendFunction blend;
    static const struct {
        int32_t sx, sy, sw, sh, w;
    } cases[] = {
        {1, 0, 2, 2, 2},   // source rectangle past the source's right edge
        {0, -1, 2, 2, 2},  // above its top
        {0, 0, -2, 2, 2},  // negative source extent
        {0, 0, 2, 2, -2},  // negative destination extent
    };
    for (const auto& c : cases) {
        pf_last_error_set(0);
        EXPECT_FALSE(pf_alpha_blend(dst.dc, 0, 0, c.w, 2, src.dc, c.sx, c.sy, c.sw, c.sh, blend));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }
    // Onto an overlapping part of the same surface.
    EXPECT_FALSE(pf_alpha_blend(src.dc, 1, 0, 1, 1, src.dc, 0, 0, 2, 1, blend));
    blend.blend_op = 1;
    EXPECT_FALSE(pf_alpha_blend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
}

TEST(GdiBlit, BadHandlesAndSourcelessOperations) {
    Canvas dst(1, 1);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_bit_blt(dst.dc, 0, 0, 1, 1, 0, 0, 0, PF_SRCCOPY));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
    // An operation without a source needs no source DC.
    EXPECT_TRUE(pf_bit_blt(dst.dc, 0, 0, 1, 1, 0, 0, 0, PF_WHITENESS));
    EXPECT_EQ(dst.at(0, 0), 0xFFFFFFu);
    EXPECT_FALSE(pf_bit_blt(0, 0, 0, 1, 1, dst.dc, 0, 0, PF_SRCCOPY));
}

}  // namespace
}  // namespace kx
