// DIBs: headers of every depth built by hand and drawn, read back and
// written again; DIB sections and their row order; StretchDIBits with the
// brush operations; SetDIBitsToDevice; CopyImage; and the refusal of
// truncated, oversized and crafted headers without reading past them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "tests/platform/gdi/draw_canvas.h"

namespace kx {
namespace {

struct Canvas : test::BitmapDc {
    using BitmapDc::BitmapDc;
    std::vector<COLORREF> row(int32_t y, int32_t w) const {
        std::vector<COLORREF> out;
        for (int32_t x = 0; x < w; ++x) out.push_back(pf_get_pixel(dc, x, y));
        return out;
    }
};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A packed DIB: a 40-byte header, then `table` (colour entries or masks),
// then `rows` exactly as given.
std::vector<uint8_t> packed(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::vector<uint8_t>& table,
                            const std::vector<uint8_t>& rows, uint32_t clr_used = 0) {
    std::vector<uint8_t> b(40);
    put32(b, 0, 40);
    put32(b, 4, uint32_t(w));
    put32(b, 8, uint32_t(h));
    b[12] = 1;
    b[14] = uint8_t(bits);
    put32(b, 16, compression);
    put32(b, 32, clr_used);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

constexpr COLORREF red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;

// Draws a packed DIB 1:1 at (0, 0) of a fresh canvas and answers its rows.
std::vector<std::vector<COLORREF>> drawn(const std::vector<uint8_t>& dib, int32_t w, int32_t h) {
    PfDibFormat f;
    EXPECT_TRUE(pf_packed_dib_check(dib.data(), dib.size(), &f));
    Canvas c(w, h);
    EXPECT_EQ(pf_stretch_di_bits(c.dc, 0, 0, w, h, 0, 0, w, h, dib.data() + f.bits_offset, dib.data(), PF_DIB_RGB_COLORS,
                                 PF_SRCCOPY),
              h);
    std::vector<std::vector<COLORREF>> out;
    for (int32_t y = 0; y < h; ++y) out.push_back(c.row(y, w));
    return out;
}

using Rows = std::vector<std::vector<COLORREF>>;

TEST(GdiDib, EveryDepthDecodesWithItsRowPadding) {
    // Each picture is 3 x 2, bottom-up (the second stored row is the top).
    const std::vector<uint8_t> table2 = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};  // 0 red, 1 blue
    const std::vector<uint8_t> table4 = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    {
        // 1 bit: rows of one byte padded to 4; top row 1 0 1, bottom 0 1 0.
        auto dib = packed(3, 2, 1, PF_BI_RGB, table2, {0x40, 0, 0, 0, 0xA0, 0, 0, 0});
        EXPECT_EQ(drawn(dib, 3, 2), (Rows{{blue, red, blue}, {red, blue, red}}));
    }
    {
        // 4 bits with a 3-entry table (clr_used 3): index 3 is past it: black.
        auto dib = packed(3, 2, 4, PF_BI_RGB, table4, {0x01, 0x30, 0, 0, 0x21, 0x00, 0, 0}, 3);
        EXPECT_EQ(drawn(dib, 3, 2), (Rows{{blue, green, red}, {red, green, 0}}));
    }
    {
        // 8 bits, top-down (negative height).
        auto dib = packed(3, -2, 8, PF_BI_RGB, table4, {0, 1, 2, 0, 2, 2, 1, 0}, 3);
        EXPECT_EQ(drawn(dib, 3, 2), (Rows{{red, green, blue}, {blue, blue, green}}));
    }
    {
        // 16 bits 5-5-5: 0x7C00 red, 0x03E0 green, 0x001F blue, 0x4210 is
        // 16 in each channel, widened to 16 << 3 | 16 >> 2 = 132.
        auto dib = packed(3, -1, 16, PF_BI_RGB, {}, {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42, 0, 0});
        EXPECT_EQ(drawn(dib, 3, 1), (Rows{{red, green, pf_rgb(132, 132, 132)}}));
    }
    {
        // 16 bits 5-6-5 through BI_BITFIELDS: green 0x07E0 has six bits.
        std::vector<uint8_t> masks(12);
        put32(masks, 0, 0xF800);
        put32(masks, 4, 0x07E0);
        put32(masks, 8, 0x001F);
        auto dib = packed(2, -1, 16, PF_BI_BITFIELDS, masks, {0x20, 0x00, 0x1F, 0xF8});
        // 0x0020 is green 1 of 63: 1 << 2 | 1 >> 4 = 4. 0xF81F is red and blue.
        EXPECT_EQ(drawn(dib, 2, 1), (Rows{{pf_rgb(0, 4, 0), pf_rgb(255, 0, 255)}}));
    }
    {
        // 24 bits: 9 bytes a row, padded to 12.
        auto dib = packed(3, 2, 24, PF_BI_RGB, {},
                          {0x10, 0x20, 0x30, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0});
        EXPECT_EQ(drawn(dib, 3, 2), (Rows{{blue, green, red}, {pf_rgb(0x30, 0x20, 0x10), 0, pf_rgb(3, 2, 1)}}));
    }
    {
        // 32 bits, B G R A.
        auto dib = packed(2, 1, 32, PF_BI_RGB, {}, {1, 2, 3, 0, 0xFF, 0xFF, 0xFF, 0x80});
        EXPECT_EQ(drawn(dib, 2, 1), (Rows{{pf_rgb(3, 2, 1), white}}));
    }
}

TEST(GdiDib, CoreHeadersAndV5Headers) {
    // BITMAPCOREHEADER: 16-bit sizes, RGBTRIPLE table.
    std::vector<uint8_t> core = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x40, 0, 0, 0};
    PfDibFormat f;
    ASSERT_TRUE(pf_packed_dib_check(core.data(), core.size(), &f));
    EXPECT_EQ(f.bits_offset, 12 + 6);
    EXPECT_EQ(drawn(core, 2, 1), (Rows{{red, blue}}));
    EXPECT_FALSE(pf_packed_dib_check(core.data(), core.size() - 1, nullptr));
    // BITMAPV5HEADER with its masks inside the header, alpha included.
    PfBitmapV5Header v5;
    v5.width = 1;
    v5.height = -1;
    v5.bit_count = 32;
    v5.compression = PF_BI_BITFIELDS;
    v5.red_mask = 0xFF;
    v5.green_mask = 0xFF00;
    v5.blue_mask = 0xFF0000;
    v5.alpha_mask = 0xFF000000;
    std::vector<uint8_t> dib(sizeof v5 + 4);
    std::memcpy(dib.data(), &v5, sizeof v5);
    put32(dib, sizeof v5, 0xFF332211);  // red 0x11, green 0x22, blue 0x33
    EXPECT_EQ(drawn(dib, 1, 1), (Rows{{pf_rgb(0x11, 0x22, 0x33)}}));
}

TEST(GdiDib, CraftedHeadersAreRefusedWithoutReadingPastThem) {
    auto good = packed(3, 2, 8, PF_BI_RGB, std::vector<uint8_t>(1024), std::vector<uint8_t>(8));
    ASSERT_TRUE(pf_packed_dib_check(good.data(), good.size(), nullptr));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](size_t at, uint32_t v) {
        auto b = good;
        put32(b, at, v);
        return b;
    };
    auto with16 = [&](size_t at, uint16_t v) {
        auto b = good;
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    std::vector<Case> cases = {
        {"rows one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"colour table cut", std::vector<uint8_t>(good.begin(), good.begin() + 40 + 1000)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
        {"three bytes", std::vector<uint8_t>(good.begin(), good.begin() + 3)},
        {"unknown header size", with(0, 64)},
        {"a V5 header size over a 40-byte header", with(0, 124)},
        {"width 0", with(4, 0)},
        {"negative width", with(4, uint32_t(-3))},
        {"height 0", with(8, 0)},
        {"height INT_MIN", with(8, 0x80000000u)},
        {"rows beyond the buffer", with(8, 3)},
        {"width times height overflows", with(4, 0x7FFFFFFF)},
        {"huge height", with(8, 0x7FFFFFFF)},
        {"two planes", with16(12, 2)},
        {"2 bits", with16(14, 2)},
        {"0 bits (JPEG/PNG)", with16(14, 0)},
        {"RLE8", with(16, PF_BI_RLE8)},
        {"bit fields at 8 bits", with(16, PF_BI_BITFIELDS)},
        {"JPEG", with(16, 4)},
        {"used colours past the buffer at 24 bits", packed(1, 1, 24, PF_BI_RGB, {}, {0, 0, 0, 0}, 0x40000000)},
        {"bit-field masks cut", packed(1, 1, 32, PF_BI_BITFIELDS, {0, 0, 0xFF}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the case's length, so a read past it is caught.
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        pf_last_error_set(0);
        EXPECT_FALSE(pf_packed_dib_check(exact.data(), exact.size(), nullptr));
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(pf_create_dib_pattern_brush_pt(exact.data(), exact.size(), PF_DIB_RGB_COLORS), 0u);
    }
    // More used colours than 8 bits can index is cut to 256, as GDI does.
    PfDibFormat f;
    ASSERT_TRUE(pf_packed_dib_check(with(32, 300).data(), good.size(), &f));
    EXPECT_EQ(f.colors, 256u);
    EXPECT_FALSE(pf_packed_dib_check(nullptr, 100, nullptr));
}

TEST(GdiDib, SectionsHandOutTheFirstStoredRow) {
    for (bool bottom_up : {true, false}) {
        SCOPED_TRACE(bottom_up);
        PfBitmapInfoHeader info;
        info.width = 2;
        info.height = bottom_up ? 3 : -3;
        info.bit_count = 32;
        void* bits = nullptr;
        HBITMAP section = pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, &bits);
        ASSERT_NE(section, 0u);
        auto* px = static_cast<uint32_t*>(bits);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], 0u);  // zeroed
        px[0] = 0x00112233;  // the first stored row, first pixel
        HDC dc = pf_create_compatible_dc(0);
        HGDIOBJ old = pf_select_object(dc, section);
        EXPECT_EQ(pf_get_pixel(dc, 0, bottom_up ? 2 : 0), pf_rgb(0x11, 0x22, 0x33));
        // Drawing shows in memory at the row the caller addresses.
        pf_set_pixel_v(dc, 1, 0, pf_rgb(1, 2, 3));
        EXPECT_EQ(px[bottom_up ? 5 : 1] & 0xFFFFFF, 0x010203u);
        PfBitmapInfo bm;
        ASSERT_TRUE(pf_get_object_bitmap(section, &bm));
        EXPECT_EQ(bm.bits, bits);
        EXPECT_EQ(bm.bits_pixel, 32);
        pf_select_object(dc, old);
        pf_delete_dc(dc);
        pf_delete_object(section);
    }
    // Only 32 bits, only DIB_RGB_COLORS.
    PfBitmapInfoHeader info;
    info.width = 2;
    info.height = 2;
    info.bit_count = 24;
    void* bits = &info;
    pf_last_error_set(0);
    EXPECT_EQ(pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, &bits), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(bits, nullptr);
    info.bit_count = 32;
    EXPECT_EQ(pf_create_dib_section(0, &info, PF_DIB_PAL_COLORS, &bits), 0u);
}

TEST(GdiDib, GetDIBitsHeaderQueryAndRows) {
    Canvas c(3, 2);
    const COLORREF top[3] = {pf_rgb(1, 2, 3), pf_rgb(4, 5, 6), pf_rgb(7, 8, 9)};
    for (int32_t x = 0; x < 3; ++x) {
        pf_set_pixel_v(c.dc, x, 0, top[x]);
        pf_set_pixel_v(c.dc, x, 1, x == 1 ? white : 0);
    }
    PfBitmapInfo256 bi{};
    bi.header.size = 40;
    // Bit count 0: the bitmap's own format.
    ASSERT_NE(pf_get_di_bits(c.dc, c.bitmap, 0, 2, nullptr, &bi, PF_DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.header.width, 3);
    EXPECT_EQ(bi.header.height, 2);
    EXPECT_EQ(bi.header.bit_count, 32);
    EXPECT_EQ(bi.header.size_image, 24u);
    // 24 bits bottom-up: 9 bytes a row padded to 12, the bottom row first.
    bi.header.bit_count = 24;
    bi.header.size_image = 0;
    ASSERT_NE(pf_get_di_bits(c.dc, c.bitmap, 0, 2, nullptr, &bi, PF_DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.header.size_image, 24u);
    std::vector<uint8_t> rows(24, 0xEE);
    ASSERT_EQ(pf_get_di_bits(c.dc, c.bitmap, 0, 2, rows.data(), &bi, PF_DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xEE, 0xEE, 0xEE,  //
                                          3, 2, 1, 6, 5, 4, 9, 8, 7, 0xEE, 0xEE, 0xEE}));
    // One scan line from scan 1 (the top row of a bottom-up DIB).
    std::vector<uint8_t> one(12, 0);
    ASSERT_EQ(pf_get_di_bits(c.dc, c.bitmap, 1, 5, one.data(), &bi, PF_DIB_RGB_COLORS), 1);
    EXPECT_EQ(one[0], 3);
    // 1 bit, top-down: the table is black and white, bits set for white.
    bi.header.bit_count = 1;
    bi.header.height = -2;
    std::vector<uint8_t> mono(8, 0);
    ASSERT_EQ(pf_get_di_bits(c.dc, c.bitmap, 0, 2, mono.data(), &bi, PF_DIB_RGB_COLORS), 2);
    EXPECT_EQ(mono[4], 0x40);
    EXPECT_EQ(bi.colors[1].red, 0xFF);
    EXPECT_EQ(bi.colors[0].red, 0);
    // 16 bits 5-5-5.
    bi.header.bit_count = 16;
    bi.header.height = -1;
    std::vector<uint8_t> words(8, 0);
    ASSERT_EQ(pf_get_di_bits(c.dc, c.bitmap, 1, 1, words.data(), &bi, PF_DIB_RGB_COLORS), 1);
    EXPECT_EQ(words[2] | (words[3] << 8), 0x7FFF);
    // Depths it does not write, and a core header, are refused.
    bi.header.bit_count = 8;
    EXPECT_EQ(pf_get_di_bits(c.dc, c.bitmap, 0, 2, rows.data(), &bi, PF_DIB_RGB_COLORS), 0);
    EXPECT_EQ(pf_get_di_bits(c.dc, 0, 0, 2, rows.data(), &bi, PF_DIB_RGB_COLORS), 0);
}

TEST(GdiDib, SetDIBitsAndGetDIBitsRoundTripAlpha) {
    PfBitmapInfoHeader info;
    info.width = 2;
    info.height = -2;
    info.bit_count = 32;
    HBITMAP section = pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, nullptr);
    HDC dc = pf_create_compatible_dc(0);
    const uint32_t in[4] = {0x80102030, 0x00000000, 0xFF445566, 0x7F010203};
    ASSERT_EQ(pf_set_di_bits(dc, section, 0, 2, in, &info, PF_DIB_RGB_COLORS), 2);
    uint32_t out[4] = {};
    // Read back bottom-up: the rows swap.
    info.height = 2;
    ASSERT_EQ(pf_get_di_bits(dc, section, 0, 2, out, &info, PF_DIB_RGB_COLORS), 2);
    EXPECT_EQ(out[0], in[2]);
    EXPECT_EQ(out[1], in[3]);
    EXPECT_EQ(out[2], in[0]);
    EXPECT_EQ(out[3], in[1]);
    pf_delete_object(section);
    pf_delete_dc(dc);
}

TEST(GdiStretchDIBits, BottomUpSourceRectanglesCountFromTheLowerLeft) {
    // 1 x 3 bottom-up 24-bit: stored rows red (bottom), green, blue (top).
    auto dib = packed(1, 3, 24, PF_BI_RGB, {}, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0});
    Canvas c(1, 1);
    ASSERT_EQ(pf_stretch_di_bits(c.dc, 0, 0, 1, 1, 0, 0, 1, 1, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, PF_SRCCOPY), 1);
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 0), red);
    ASSERT_EQ(pf_stretch_di_bits(c.dc, 0, 0, 1, 1, 0, 2, 1, 1, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, PF_SRCCOPY), 1);
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 0), blue);
    // Upside down onto three pixels.
    Canvas tall(1, 3);
    pf_set_stretch_blt_mode(tall.dc, PF_COLORONCOLOR);
    ASSERT_NE(pf_stretch_di_bits(tall.dc, 0, 3, 1, -3, 0, 0, 1, 3, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, PF_SRCCOPY), 0);
    EXPECT_EQ(pf_get_pixel(tall.dc, 0, 0), red);
    EXPECT_EQ(pf_get_pixel(tall.dc, 0, 2), blue);
}

TEST(GdiStretchDIBits, BrushOperationsDimAndBrighten) {
    auto dib = packed(2, -1, 24, PF_BI_RGB, {}, {0x40, 0x80, 0xC0, 0xFF, 0xFF, 0xFF, 0, 0});
    Canvas c(2, 1);
    // 0xC000CA: P AND S with the grey brush halves each channel's top bit away.
    HGDIOBJ old = pf_select_object(c.dc, pf_get_stock_object(PF_GRAY_BRUSH));
    ASSERT_NE(pf_stretch_di_bits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, 0x00C000CA), 0);
    EXPECT_EQ(c.row(0, 2), (std::vector<COLORREF>{pf_rgb(0xC0 & 0x80, 0x80 & 0x80, 0x40 & 0x80), 0x808080}));
    // 0xFC008A: P OR S with the white brush is white everywhere.
    pf_select_object(c.dc, pf_get_stock_object(PF_WHITE_BRUSH));
    ASSERT_NE(pf_stretch_di_bits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, 0x00FC008A), 0);
    EXPECT_EQ(c.row(0, 2), (std::vector<COLORREF>{white, white}));
    // With LTGRAY (0xC0) the OR shows: 0x40 | 0xC0 = 0xC0, 0x80 | 0xC0 = 0xC0, 0xC0.
    pf_select_object(c.dc, pf_get_stock_object(PF_LTGRAY_BRUSH));
    ASSERT_NE(pf_stretch_di_bits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.data() + 40, dib.data(), PF_DIB_RGB_COLORS, 0x00FC008A), 0);
    EXPECT_EQ(c.row(0, 2)[0], 0xC0C0C0u);
    pf_select_object(c.dc, old);
    pf_last_error_set(0);
    EXPECT_EQ(pf_stretch_di_bits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.data() + 40, dib.data(), PF_DIB_PAL_COLORS, PF_SRCCOPY), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST(GdiSetDIBitsToDevice, OnlyThePassedScanLinesAreDrawn) {
    // 1 x 4 bottom-up 32-bit, of which scan lines 1 and 2 are passed.
    const uint32_t band[2] = {0x00000011, 0x00000022};
    PfBitmapInfoHeader info;
    info.width = 1;
    info.height = 4;
    info.bit_count = 32;
    Canvas c(1, 4);
    for (int32_t y = 0; y < 4; ++y) pf_set_pixel_v(c.dc, 0, y, 0x777777);
    ASSERT_EQ(pf_set_di_bits_to_device(c.dc, 0, 0, 1, 4, 0, 0, 1, 2, band, &info, PF_DIB_RGB_COLORS), 2);
    // Scan 1 is the second row from the bottom (y 2), scan 2 is y 1.
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 0), 0x777777u);
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 1), pf_rgb(0, 0, 0x22));
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 2), pf_rgb(0, 0, 0x11));
    EXPECT_EQ(pf_get_pixel(c.dc, 0, 3), 0x777777u);
}

TEST(GdiCopyImage, SectionCopiesAndScaledCopies) {
    Canvas c(2, 1);
    pf_set_pixel_v(c.dc, 0, 0, red);
    pf_set_pixel_v(c.dc, 1, 0, blue);
    HBITMAP copy = pf_copy_image(c.bitmap, PF_IMAGE_BITMAP, 4, 2, PF_LR_CREATEDIBSECTION);
    ASSERT_NE(copy, 0u);
    PfBitmapInfo bm;
    ASSERT_TRUE(pf_get_object_bitmap(copy, &bm));
    EXPECT_EQ(bm.width, 4);
    EXPECT_EQ(bm.height, 2);
    EXPECT_NE(bm.bits, nullptr);
    HDC dc = pf_create_compatible_dc(0);
    HGDIOBJ old = pf_select_object(dc, copy);
    EXPECT_EQ(pf_get_pixel(dc, 1, 1), red);
    EXPECT_EQ(pf_get_pixel(dc, 2, 0), blue);
    pf_select_object(dc, old);
    pf_delete_dc(dc);
    pf_delete_object(copy);
    EXPECT_EQ(pf_copy_image(c.bitmap, 7, 0, 0, 0), 0u);
}

TEST(GdiDib, NothingLeaks) {
    uint32_t before = pf_gdi_object_count();
    auto dib = packed(1, 1, 24, PF_BI_RGB, {}, {1, 2, 3, 0});
    HBRUSH brush = pf_create_dib_pattern_brush_pt(dib.data(), dib.size(), PF_DIB_RGB_COLORS);
    EXPECT_EQ(pf_get_object_type(brush), PF_OBJ_BRUSH);
    pf_delete_object(brush);
    EXPECT_EQ(pf_gdi_object_count(), before);
}

}  // namespace
}  // namespace kx
