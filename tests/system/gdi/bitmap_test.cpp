// DIB headers and their sizes, DIB sections and copies, the alpha fade of
// a bitmap's edges worked out by hand, banded StretchDIBits when a device
// runs out of memory, and the holders of icons and GDI objects.

#include "system/gdi/kx_bitmap.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_icon.h"
#include "core/runtime/kx_dynamic_library.h"
#include "system/gdi/kx_gdi.h"
#include "tests/system/gdi/gdi_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kx {
namespace {

TEST(Dib, StrideAndImageSize)
{
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, rounded up to 96, or
    // 12 bytes; 33 pixels of 1 bit need a second unit and take 8.
    struct Case {
        int width, bits, stride;
    } cases[] = {
        {3, 24, 12}, {1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {5, 4, 4}, {9, 4, 8}, {4, 8, 4}, {5, 8, 8},
        {3, 16, 8},  {2, 16, 4}, {1, 32, 4}, {7, 32, 28}, {0, 32, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dib_row_stride(c.width, c.bits), c.stride) << c.width << " x " << c.bits;
    // The sign of the height only gives the row order, so both calls yield 12 x 10 = 120.
    EXPECT_EQ(dib_image_size(3, -10, 24), 120);
    EXPECT_EQ(dib_image_size(3, 10, 24), 120);

    PfBitmapInfoHeader h;
    // A stale value that dib_header_init has to overwrite.
    h.width = 99;
    dib_header_init(h, 3, -10, 24);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, -10);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bit_count, 24);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.size_image, 120u);
}

// A header of `size` bytes with the fields DibInfo reads.
std::vector<uint8_t> header(uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0,
                            uint32_t used = 0)
{
    std::vector<uint8_t> b(size, 0);
    // The vector's bytes have no type or alignment of their own, so fields are copied in at their
    // file offsets with memcpy.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    put32(0, size);
    // The 12-byte core header has 16-bit sides and no compression or colour count, so those two
    // arguments are ignored for it.
    if (size == 12) {
        put16(4, uint16_t(w));
        put16(6, uint16_t(h));
        put16(8, 1);
        put16(10, bits);
    } else if (size >= 40) {
        put32(4, uint32_t(w));
        put32(8, uint32_t(h));
        put16(12, 1);
        put16(14, bits);
        put32(16, compression);
        put32(32, used);
    }
    return b;
}

TEST(Dib, TopDownInfoFor555AndOtherDepths)
{
    // Image sizes are written as rows times stride: 3 pixels of 16 bits are 6 bytes, padded to 8,
    // hence 5 * 8.
    struct Case {
        const char* note;
        int width, height, bits;
        uint32_t compression, used, image_size;
    } cases[] = {
        {"16 bits: 5-5-5 bit fields, one used colour", 3, 5, 16, PF_BI_BITFIELDS, 1, 5 * 8},
        {"24 bits: plain RGB", 3, 5, 24, PF_BI_RGB, 0, 5 * 12},
        {"32 bits: plain RGB", 7, 2, 32, PF_BI_RGB, 0, 2 * 28},
        {"1 bit", 33, 4, 1, PF_BI_RGB, 0, 4 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        PfBitmapInfo256 info;
        // Filled with a non-zero pattern so that a field the initialiser leaves untouched fails
        // the comparisons with 0 below.
        std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
        dib_info_top_down_init(info, c.width, c.height, c.bits);
        // 52 bytes are the 40-byte header and the three 4-byte colour masks that follow it for 16
        // bits.
        uint8_t raw[52];
        std::memcpy(raw, &info, sizeof raw);
        // Reads the fields byte by byte in little-endian order, so the check rests on the format's
        // offsets and not on the struct's member names.
        const auto u32 = [&](int at) { return uint32_t(raw[at]) | raw[at + 1] << 8 | raw[at + 2] << 16 | uint32_t(raw[at + 3]) << 24; };
        EXPECT_EQ(u32(0), 40u);
        EXPECT_EQ(int32_t(u32(4)), c.width);
        EXPECT_EQ(int32_t(u32(8)), -c.height) << "top-down rows";
        EXPECT_EQ(raw[12] | raw[13] << 8, 1) << "planes";
        EXPECT_EQ(raw[14] | raw[15] << 8, c.bits);
        EXPECT_EQ(u32(16), c.compression);
        EXPECT_EQ(u32(20), c.image_size);
        EXPECT_EQ(u32(24), 0u);
        EXPECT_EQ(u32(28), 0u);
        EXPECT_EQ(u32(32), c.used);
        EXPECT_EQ(u32(36), 0u);
        if (c.bits == 16) {
            EXPECT_EQ(u32(40), 0x7C00u) << "red mask first";
            EXPECT_EQ(u32(44), 0x03E0u);
            EXPECT_EQ(u32(48), 0x001Fu);
        }
        // The platform's own reader takes it as the same picture.
        PfDibFormat f;
        ASSERT_TRUE(pf_dib_format_read(&info, sizeof info, &f));
        EXPECT_TRUE(f.top_down);
        EXPECT_EQ(f.image_size, c.image_size);
        if (c.bits == 16) {
            EXPECT_EQ(f.masks[0], 0x7C00u);
            EXPECT_EQ(f.masks[1], 0x03E0u);
            EXPECT_EQ(f.masks[2], 0x001Fu);
        }
    }
}

TEST(Dib, InfoParse)
{
    // The expected values are width, height, bits, colors, kind and header_size. header_size
    // counts the masks and palette behind the header, although the buffers hold the header alone:
    // 17 colours of 4 bytes give 40 + 68 = 108, and a core header with 16 colours of 3 bytes gives
    // 12 + 48 = 60.
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        DibInfo want;
    } cases[] = {
        // 8 bits and no colours named: 256 entries, 40 + 1,024 bytes.
        {header(40, 16, -8, 8), true, {16, -8, 8, 256, 4, 1064}},
        {header(40, 16, 8, 8, 0, 17), true, {16, 8, 8, 17, 4, 108}},
        {header(40, 2, 2, 24), true, {2, 2, 24, 0, 4, 40}},
        // BI_BITFIELDS: the three masks follow a 40-byte header ...
        {header(40, 2, 2, 32, 3), true, {2, 2, 32, 0, 4, 52}},
        // ... but sit inside a V5 header.
        {header(124, 2, 2, 32, 3), true, {2, 2, 32, 0, 4, 124}},
        {header(124, 2, 2, 4), true, {2, 2, 4, 16, 4, 188}},
        {header(12, 300, 200, 4), true, {300, 200, 4, 16, 3, 60}},
        {header(12, 300, 200, 24), true, {300, 200, 24, 0, 3, 12}},
        {header(108, 2, 2, 32), false, {}},
        {header(64, 2, 2, 32), false, {}},
        // A colour count no header can have.
        {header(40, 2, 2, 8, 0, 0xFFFFFFFF), false, {}},
    };
    for (const Case& c : cases) {
        DibInfo info;
        // A leftover width shows that a refused parse clears the result: the failing cases expect
        // all fields to be zero.
        info.width = 77;
        EXPECT_EQ(info.parse(c.bytes.data(), c.bytes.size()), c.ok) << "size " << c.bytes.size();
        EXPECT_EQ(info.width, c.want.width);
        EXPECT_EQ(info.height, c.want.height);
        EXPECT_EQ(info.bits, c.want.bits);
        EXPECT_EQ(info.colors, c.want.colors);
        EXPECT_EQ(info.kind, c.want.kind);
        EXPECT_EQ(info.header_size, c.want.header_size);
    }
    // A header longer than the bytes there are is refused.
    const auto full = header(40, 2, 2, 8);
    DibInfo info;
    // One byte short of the 40 the header claims for itself.
    EXPECT_FALSE(info.parse(full.data(), 39));
    EXPECT_EQ(info.kind, 0);
    EXPECT_FALSE(info.parse(nullptr, 40));
    EXPECT_TRUE(info.parse(full.data(), full.size()));
    // 2 pixels of 8 bits are 2 bytes, padded to 4.
    EXPECT_EQ(info.row_stride(), 4);
    info.clear();
    EXPECT_EQ(info.header_size, 0);
}

TEST(Dib, HeaderDimensionsPastAFileHeader)
{
    auto info = header(40, 640, -480, 24);
    EXPECT_EQ(dib_header_dimensions(info.data(), info.size()), Size(640, -480));
    // The 14 bytes of a file header stay zero apart from the letters BM, so those letters alone
    // must be enough for it to be skipped.
    std::vector<uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), info.begin(), info.end());
    EXPECT_EQ(dib_header_dimensions(file.data(), file.size()), Size(640, -480));
    auto core = header(12, 30, 20, 8);
    EXPECT_EQ(dib_header_dimensions(core.data(), core.size()), Size(30, 20));
    // DibInfo::parse accepts a 124-byte header, but this function answers with an empty size for
    // it.
    auto v5 = header(124, 30, 20, 32);
    EXPECT_EQ(dib_header_dimensions(v5.data(), v5.size()), Size());
    EXPECT_EQ(dib_header_dimensions(info.data(), 20), Size());
    EXPECT_EQ(dib_header_dimensions(nullptr, 40), Size());
}

TEST(Dib, SectionsCopiesAndSizes)
{
    // A height of -3 asks for top-down rows, and bitmap_size still reports 3. Index 11 is the last
    // of the 4 x 3 pixels, which start out as zero.
    void* pixels = nullptr;
    const HBITMAP dib = dib_section_create(4, -3, 32, true, &pixels);
    ASSERT_NE(dib, 0u);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[11], 0u);
    static_cast<uint32_t*>(pixels)[0] = 0x00112233;
    EXPECT_EQ(bitmap_size(dib), Size(4, 3));
    const HBITMAP copy = bitmap_copy(dib);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(bitmap_size(copy), Size(4, 3));
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(copy, &info));
    ASSERT_NE(info.bits, nullptr);
    // The copy has pixel memory of its own, so drawing on one bitmap cannot change the other.
    EXPECT_NE(info.bits, pixels);
    EXPECT_EQ(bitmap_copy(0), 0u);
    EXPECT_EQ(bitmap_size(0), Size());
    pf_delete_object(copy);
    pf_delete_object(dib);
    // A deleted handle gives the same empty size as a null one.
    EXPECT_EQ(bitmap_size(dib), Size());

    const HDC dc = pf_create_compatible_dc(0);
    // A side above 32,768 is refused before the drawing layer is asked.
    EXPECT_EQ(gdi_create_compatible_bitmap(dc, Size(40000, 10)), 0u);
    EXPECT_EQ(gdi_create_compatible_bitmap(dc, Size(10, 40000)), 0u);
    EXPECT_EQ(gdi_create_compatible_bitmap(0, Size(10, 10)), 0u);
    const HBITMAP small = gdi_create_compatible_bitmap(dc, Size(10, 10));
    EXPECT_NE(small, 0u);
    pf_delete_object(small);
    pf_delete_dc(dc);
}

TEST(Dib, AlphaFadeOfTheEdgesByHand)
{
    // 6 x 5, opaque; left margin 4, bottom 2, none at top and right.
    void* bits = nullptr;
    const HBITMAP dib = dib_section_create(6, -5, 32, true, &bits);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 30; ++i)
        px[i] = 0xFF808080;
    // The Rect holds four margin widths here, not coordinates: left 4, top 0, right 0, bottom 2.
    ASSERT_TRUE(bitmap_alpha_fade_edges(dib, Rect(4, 0, 0, 2), 0));
    auto alpha = [&](int x, int y) { return px[y * 6 + x] >> 24; };
    // Left: 255 / 4 x i = 0 (raised to 1), 63.75, 127.5, 191.25.
    EXPECT_EQ(alpha(0, 0), 1u);
    // Fractions are cut off, not rounded: 63.75 is stored as 63 and 127.5 as 127.
    EXPECT_EQ(alpha(1, 0), 63u);
    EXPECT_EQ(alpha(2, 0), 127u);
    EXPECT_EQ(alpha(3, 0), 191u);
    EXPECT_EQ(alpha(4, 0), 255u);
    EXPECT_EQ(alpha(5, 2), 255u);
    // Bottom, done after the left: 255 / 2 x i = 0 (1), 127.5, over the
    // whole row.
    EXPECT_EQ(alpha(0, 4), 1u);
    EXPECT_EQ(alpha(5, 4), 1u);
    EXPECT_EQ(alpha(5, 3), 127u);
    // The left fade had set this pixel to 63. The bottom fade replaces that value instead of
    // multiplying the two, so where margins overlap the later edge decides.
    EXPECT_EQ(alpha(1, 3), 127u);
    // The colours stay.
    EXPECT_EQ(px[7] & 0xFFFFFF, 0x808080u);
    EXPECT_FALSE(bitmap_alpha_fade_edges(0, Rect(1, 1, 1, 1), 0));
    pf_delete_object(dib);
}

// A device that runs out of memory above a size of drawing.
int g_calls = 0;
// Largest destination area, w * h in pixels, that tight_stretch accepts.
int g_limit = 0;
// Destinations of the accepted calls only, whereas g_calls counts the refused ones too.
std::vector<Rect> g_drawn;
int32_t tight_stretch(HDC, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, int32_t, int32_t sh,
                      const void*, const void*, uint32_t, uint32_t)
{
    ++g_calls;
    if (w * h > g_limit) {
        // This error code is what makes stretch_dib_banded try again with smaller tiles, so it
        // must be set before the 0 is returned.
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Rect includes its last row and column: x = 50 with w = 50 runs from 50 to 99.
    g_drawn.push_back(Rect(x, y, x + w - 1, y + h - 1));
    return sh;
}

class Banded : public testing::Test {
protected:
    // g_limit is not reset here, so a test that draws through the fake has to set its own limit
    // first.
    void SetUp() override
    {
        g_calls = 0;
        g_drawn.clear();
        stretch_dib_function_set(tight_stretch);
    }
    // The drawing function is global; null puts the default one back so that later tests do not
    // draw through the fake.
    void TearDown() override { stretch_dib_function_set(nullptr); }
    uint32_t bits[4] = {};
    PfBitmapInfoHeader info;
};

TEST_F(Banded, TilesWhenTheDeviceRunsOutOfMemory)
{
    const HDC dc = pf_create_compatible_dc(0);
    // The source rectangles below are far larger than this 2 x 2 bitmap. That does no harm because
    // tight_stretch ignores the bits and looks only at sizes.
    info.width = 2;
    info.height = 2;
    info.bit_count = 32;
    // Fits at once: one call.
    g_limit = 100 * 100;
    EXPECT_TRUE(stretch_dib_banded(dc, Rect(0, 0, 99, 99), Rect(0, 0, 199, 199), bits, &info));
    EXPECT_EQ(g_calls, 1);
    // Needs quarters: one failed try, then 2 x 2 tiles covering the
    // destination exactly.
    g_calls = 0;
    g_drawn.clear();
    // Half of 100 is 50, so a quarter tile of 2,500 pixels just fits, while the whole 10,000 does
    // not.
    g_limit = 50 * 50;
    EXPECT_TRUE(stretch_dib_banded(dc, Rect(0, 0, 99, 99), Rect(0, 0, 199, 199), bits, &info));
    EXPECT_EQ(g_calls, 5);
    ASSERT_EQ(g_drawn.size(), 4u);
    EXPECT_EQ(g_drawn[0], Rect(0, 0, 49, 49));
    EXPECT_EQ(g_drawn[3], Rect(50, 50, 99, 99));
    // Needs sixths: the 2 x 2 pass fails at its first tile, the 4 x 4 one
    // too (25 x 25 is too much), the 6 x 6 one draws 36 tiles.
    g_calls = 0;
    g_drawn.clear();
    // A sixth of 100 is about 16.7, so a tile rounded up to 17 x 17 = 289 pixels still fits, but a
    // quarter-width tile of 625 does not.
    g_limit = 17 * 17;
    EXPECT_TRUE(stretch_dib_banded(dc, Rect(0, 0, 99, 99), Rect(0, 0, 199, 199), bits, &info));
    EXPECT_EQ(g_calls, 1 + 1 + 1 + 36);
    EXPECT_EQ(g_drawn.size(), 36u);
    // A source too small to cut into six is not drawn in sixths.
    g_calls = 0;
    // The source is 4 x 4 here and the limit is still 289. The whole, the 2 x 2 and the 4 x 4
    // passes fail on their first call, which makes the three tries; 4 pixels cannot give six
    // non-empty strips, so the last pass never starts.
    EXPECT_FALSE(stretch_dib_banded(dc, Rect(0, 0, 99, 99), Rect(0, 0, 3, 3), bits, &info));
    EXPECT_EQ(g_calls, 3);
    // Never small enough: false.
    g_limit = 1;
    EXPECT_FALSE(stretch_dib_banded(dc, Rect(0, 0, 99, 99), Rect(0, 0, 199, 199), bits, &info));
    pf_delete_dc(dc);
}

TEST_F(Banded, OtherFailuresAreNotRetried)
{
    // Takes the fake out again after SetUp, so the call reaches the default drawing function,
    // which refuses the depth of 7 bits.
    stretch_dib_function_set(nullptr);
    const HDC dc = pf_create_compatible_dc(0);
    info.width = 2;
    info.height = 2;
    info.bit_count = 7; // no such depth
    EXPECT_FALSE(stretch_dib_banded(dc, Rect(0, 0, 9, 9), Rect(0, 0, 1, 1), bits, &info));
    EXPECT_FALSE(stretch_dib_banded(0, Rect(0, 0, 9, 9), Rect(0, 0, 1, 1), bits, &info));
    pf_delete_dc(dc);
}

TEST(Blend, AlphaBlendWithPerPixelAlphaOverInclusiveRectangles)
{
    gditest::Canvas dest(4, 4, 0x00000000);
    gditest::Canvas src(2, 2, 0x80FFFFFF); // premultiplied white at half: 0x80808080 would be exact
    // Colours are premultiplied, so half-covered white holds 0x80 in its colour bytes as well as
    // in its alpha.
    for (int i = 0; i < 4; ++i)
        src.pixels[i] = 0x80808080;
    // Both rectangles are 2 x 2 because the end coordinates count, so nothing is stretched. Over
    // black the result is 0x80 + 0 = 0x80 per channel, and pixels (0, 0) and (3, 3) lie just
    // outside.
    ASSERT_TRUE(gdi_alpha_blend(dest.dc, src.dc, Rect(1, 1, 2, 2), Rect(0, 0, 1, 1)));
    EXPECT_EQ(dest.at(0, 0), 0u);
    EXPECT_EQ(dest.at(1, 1), 0x808080u);
    EXPECT_EQ(dest.at(2, 2), 0x808080u);
    EXPECT_EQ(dest.at(3, 3), 0u);
    EXPECT_FALSE(gdi_alpha_blend(0, src.dc, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)));
}

TEST(Holders, ReleaseOnlyWhatTheyOwn)
{
    // The mask has 1 bit a pixel with rows padded to 2 bytes, so two rows need 4 bytes; the
    // colours take 4 bytes a pixel.
    const uint8_t and_bits[2 * 2] = {0, 0, 0, 0};
    const uint8_t xor_bits[2 * 2 * 4] = {};
    IconHandle icon{icon_create(Size(2, 2), 1, 32, and_bits, xor_bits), true};
    ASSERT_NE(icon.icon, 0u);
    const HICON made = icon.icon;
    icon.release();
    EXPECT_EQ(icon.icon, 0u);
    EXPECT_FALSE(icon.owned);
    // Type 0 means that the handle no longer names an object, so release really destroyed the
    // icon.
    EXPECT_EQ(pf_get_object_type(made), 0u);

    const HICON kept = icon_create(Size(2, 2), 1, 32, and_bits, xor_bits);
    // An unowned holder lets go without destroying, so the icon must be destroyed by hand below.
    IconHandle borrowed{kept, false};
    borrowed.release();
    EXPECT_EQ(pf_get_object_type(kept), PF_OBJ_ICON);
    pf_destroy_icon(kept);

    GdiHandle brush;
    // A default holder already counts as owner, so assigning the object is enough to hand the
    // brush over.
    EXPECT_TRUE(brush.owned);
    brush.object = brush_create_solid(0x123456);
    brush.release();
    EXPECT_EQ(brush.object, 0u);
    const HBRUSH shared = brush_create_solid(0x654321);
    GdiHandle view{shared, false};
    // reset leaves the borrowed brush alive and returns the holder to its default state, null and
    // owned; IconHandle::release above ends with owned false instead.
    view.reset();
    EXPECT_EQ(view.object, 0u);
    EXPECT_TRUE(view.owned);
    EXPECT_EQ(pf_get_object_type(shared), PF_OBJ_BRUSH);
    pf_delete_object(shared);
}

// A 32 x 32 .ico file of one 24-bit image: the colour (0xRRGGBB) on the
// right half, the left half masked out.
std::vector<uint8_t> half_icon_file(uint32_t color)
{
    std::vector<uint8_t> f;
    // Appends the low bytes of v, lowest first, as the icon format stores its numbers.
    auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            f.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    // Header 40, colours 3,072 and mask 128 bytes, 3,240 in all. Neither part needs row padding:
    // 32 pixels take 96 bytes in colour and 4 in the mask.
    const uint32_t image = 40 + 32 * 32 * 3 + 32 * 4;
    put(0, 2), put(1, 2), put(1, 2);                                  // icon directory of one
    // The directory entry gives the image's size and its offset, 22: the 6-byte directory and this
    // 16-byte entry.
    put(32, 1), put(32, 1), put(0, 2), put(1, 2), put(24, 2), put(image, 4), put(22, 4);
    // The height is 64 because it counts the 32 colour rows and the 32 mask rows together.
    put(40, 4), put(32, 4), put(64, 4), put(1, 2), put(24, 2);        // BITMAPINFOHEADER, twice the height
    // Six zero fields of 4 bytes complete the header: 16 + 24 = 40.
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    // Rows are stored bottom-up, which does not matter here since they are all alike. The masked
    // half must be black, or its colour would be combined with the background.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            put(x < 16 ? 0 : color, 3);
    for (int y = 0; y < 32; ++y)
        put(0x0000FFFF, 4); // AND mask: the first 16 pixels of a row
    return f;
}

TEST(Icons, LoadedFromTheProgramsModule)
{
    const std::vector<uint8_t> file = half_icon_file(0x2080C0);
    const auto program = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
    // The resource has to be registered under the program's own module before icon_load can find
    // it.
    ASSERT_TRUE(pf_icon_resource_add(program, 120, file.data(), file.size()));

    const HICON icon = icon_load(120);
    ASSERT_NE(icon, 0u);
    // A second load returns the same handle, so a caller that destroyed it would take the icon
    // from the others.
    EXPECT_EQ(icon_load(120), icon);
    gditest::Canvas canvas(32, 32, 0x00FFFFFF);
    // Width and height of 0 draw the icon at its own 32 x 32. The white canvas then shows through
    // the masked left half at x = 3, and the colour appears at x = 20.
    ASSERT_TRUE(pf_draw_icon_ex(canvas.dc, 0, 0, icon, 0, 0, 0, 0, PF_DI_NORMAL));
    EXPECT_EQ(canvas.at(3, 3), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(20, 3), 0x2080C0u);

    // A loaded icon is shared: a holder keeps it unowned.
    IconHandle holder{icon, false};
    holder.release();
    EXPECT_EQ(pf_get_object_type(icon), PF_OBJ_ICON);

    // 121 was never registered. The other id has 120 in its low 16 bits and must be refused, not
    // cut down to the icon that exists.
    for (uint32_t id : {121u, 120u + 0x10000u}) {
        // Cleared first so that the code checked below can only come from this load.
        pf_last_error_set(0);
        EXPECT_EQ(icon_load(id), 0u) << id;
        EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_NAME_NOT_FOUND);
    }

    const HICON application = icon_load_application();
    ASSERT_NE(application, 0u);
    // The application icon belongs to the system, so it is looked up with a null module and not
    // among the program's resources.
    EXPECT_EQ(application, pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION)));
    EXPECT_EQ(icon_load_application(), application);
}

} // namespace
} // namespace kx
