// Pixels, colour table, transparency and masks of a DIB, and the pixel
// operations other than resampling: copies, crops, recolouring, the average
// colour (0, not cached, when every pixel is transparent), the checkerboard
// and the 32-to-24-bit conversions.

#include "draw/image/kx_dib.h"

#include "core/values/kx_color.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

TEST(DibPixels, ValuesAtEveryDepth)
{
    struct Row {
        const char* note;
        int bits;
        uint32_t value;
        int x;
    };
    const Row rows[] = {
        {"1 bit, the last of a byte", 1, 1, 7},
        {"1 bit, the first of the next", 1, 1, 8},
        {"2 bits", 2, 3, 5},
        {"4 bits, high half", 4, 0xA, 2},
        {"4 bits, low half", 4, 0x5, 3},
        {"8 bits", 8, 200, 9},
        {"16 bits", 16, 0x7FFF, 4},
        {"24 bits", 24, 0x102030, 6},
        {"32 bits", 32, 0x80102030, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        ASSERT_TRUE(d.create(11, 3, row.bits));
        std::memset(d.data.data + d.bits_offset(), 0, size_t(d.stride()) * 3);
        d.pixel_set(row.x, 1, row.value);
        EXPECT_EQ(d.pixel_get(row.x, 1), row.value);
        EXPECT_EQ(d.pixel_get(row.x, 0), 0u) << "no other row changed";
        if (row.x > 0) {
            EXPECT_EQ(d.pixel_get(row.x - 1, 1), 0u) << "no neighbour changed";
        }
        // Outside the picture: 0 from 8 bits on, 0xFFFFFFFF below.
        const uint32_t outside = row.bits < 8 ? 0xFFFFFFFFu : 0;
        EXPECT_EQ(d.pixel_get(11, 0), outside);
        EXPECT_EQ(d.pixel_get(-1, 0), outside);
        EXPECT_EQ(d.pixel_get(0, 3), outside);
        d.pixel_set(11, 0, 1);
        d.pixel_set(0, -1, 1); // nothing written
    }
    DIB d;
    ASSERT_TRUE(d.create(1, 1, 24));
    std::memcpy(d.data.data + 40, "\x10\x20\x30", 3);
    EXPECT_EQ(d.pixel_get(0, 0), 0x102030u) << "blue 0x10, green 0x20, red 0x30";
    EXPECT_EQ(d.colour_at(0, 0), 0x102030u);
}

TEST(DibPixels, RowsFollowTheHeightsSign)
{
    DIB d;
    ASSERT_TRUE(d.create(2, 2, 8));
    d.data.data[d.bits_offset()] = 1;                // first stored row
    d.data.data[d.bits_offset() + d.stride()] = 2;  // second stored row
    EXPECT_EQ(d.pixel_get(0, 0), 2u) << "bottom-up: (0, 0) in the last stored row";
    int32_t h = -2;
    std::memcpy(d.data.data + 8, &h, 4);
    ASSERT_TRUE(d.validate());
    EXPECT_EQ(d.pixel_get(0, 0), 1u) << "top-down: (0, 0) in the first stored row";
}

TEST(DibPixels, ColourTable)
{
    DIB d;
    ASSERT_TRUE(d.create(4, 1, 8));
    EXPECT_TRUE(d.palette_set(7, 0x123456));
    EXPECT_EQ(d.colour_of(7), 0x123456u);
    EXPECT_FALSE(d.palette_set(300, 0)) << "an index beyond 255";
    EXPECT_EQ(d.colour_of(256), DIB_NONE);

    DIB t;
    ASSERT_TRUE(t.create(2, 1, 24));
    const String before = t.data;
    EXPECT_FALSE(t.palette_set(0, 0xFFFFFF)) << "no table at 24 bits";
    EXPECT_TRUE(t.data.equals(before));

    // A table of 2 entries grows to 5: the rows move, the header says so.
    String packed = d.data;
    uint32_t two = 2;
    std::memcpy(packed.data + 32, &two, 4);
    packed.keep_range(0, 40 + 8);
    packed.append_bytes("\x01\x02\x03\x04", 4);
    DIB small;
    ASSERT_TRUE(small.set_bytes(packed.data, packed.length));
    ASSERT_EQ(small.colours(), 2);
    EXPECT_TRUE(small.palette_set(4, 0xABCDEF));
    EXPECT_EQ(small.colours(), 5);
    EXPECT_EQ(small.bits_offset(), 40 + 20);
    EXPECT_EQ(small.colour_of(4), 0xABCDEFu);
    EXPECT_EQ(small.pixel_get(2, 0), 3u) << "the rows moved with the table";
    EXPECT_TRUE(small.is_well_formed());

    DIB copy;
    ASSERT_TRUE(copy.create(1, 1, 8));
    d.transparent = 7;
    copy.palette_copy_from(d);
    EXPECT_EQ(copy.colour_of(7), 0x123456u);
    EXPECT_EQ(copy.transparent, 7u);
}

TEST(DibPixels, TransparencyAndMasks)
{
    DIB d;
    ASSERT_TRUE(d.create(9, 2, 8));
    for (int i = 0; i < 256; ++i)
        d.palette_set(i, uint32_t(i) << 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            d.pixel_set(x, y, uint32_t(x % 3));
    EXPECT_FALSE(d.has_transparency());
    d.transparent_set(2);
    EXPECT_EQ(d.transparent_colour, 0x200u);
    EXPECT_EQ(d.transparent_colour_get(), 0x200u);
    EXPECT_TRUE(d.has_transparency());
    EXPECT_TRUE(d.is_transparent(2, 0));
    EXPECT_FALSE(d.is_transparent(1, 0));
    EXPECT_EQ(d.pixel_argb(2, 0), 0u);
    EXPECT_EQ(d.pixel_argb(1, 0), 0xFF000100u);

    ASSERT_TRUE(d.mask_build());
    EXPECT_EQ(d.mask_bits_offset, 48);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(d.mask_bit(x, 1), x % 3 == 2) << x;
    d.mask_apply();
    EXPECT_EQ(d.colour_of(2), 0u) << "below 16 bits the transparent entry turns black";
    EXPECT_EQ(d.transparent, 2u) << "the transparent value stays";
    d.palette_set(2, 0x555555);
    d.mask_apply();
    EXPECT_EQ(d.colour_of(2), 0x555555u) << "applied once only";

    DIB c;
    ASSERT_TRUE(c.create(3, 1, 24));
    c.pixel_set(0, 0, 0x00FF00);
    c.pixel_set(1, 0, 0x123456);
    c.pixel_set(2, 0, 0x00FF00);
    c.transparent_colour = 0x00FF00;
    c.mask_apply();
    EXPECT_EQ(c.pixel_get(0, 0), 0u) << "at 16 bits and more the masked pixels turn 0";
    EXPECT_EQ(c.pixel_get(1, 0), 0x123456u);
    EXPECT_EQ(c.transparent_colour, DIB_NONE);
    EXPECT_TRUE(c.mask_bit(2, 0));

    DIB a;
    ASSERT_TRUE(a.create(2, 1, 32));
    a.pixel_set(0, 0, 0x00FFFFFF);
    a.pixel_set(1, 0, 0xFE000000);
    EXPECT_FALSE(a.mask_build()) << "alpha serves at 32 bits";
    EXPECT_TRUE(a.is_transparent(0, 0));
    EXPECT_TRUE(a.has_transparency());

    DIB f;
    ASSERT_TRUE(f.create(10, 3, 24));
    f.mask_fill(true);
    EXPECT_TRUE(f.mask_bit(9, 2));
    EXPECT_TRUE(f.is_transparent(0, 0));
    String rows;
    rows.set_length(4 * 3);
    std::memset(rows.data, 0, 12);
    DIB g;
    ASSERT_TRUE(g.create(10, 3, 24));
    rows.data[0] = char(0x80); // stored row 0: the bottom row
    g.mask_take(rows);
    EXPECT_TRUE(g.mask_bit(0, 2));
    EXPECT_FALSE(g.mask_bit(0, 0));
}

TEST(DibPixels, Blit)
{
    DIB src;
    ASSERT_TRUE(src.create(10, 1, 24));
    for (int x = 0; x < 10; ++x)
        src.pixel_set(x, 0, uint32_t(x + 1));
    DIB dst;
    ASSERT_TRUE(dst.create(20, 1, 24));
    dst.bits_clear();
    // Source x -3, width 10: seven columns, to destination x + 3.
    ASSERT_TRUE(dst.blit(src, false, -3, 0, 5, 0, 10, 1));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(dst.pixel_get(x, 0), x >= 8 && x < 15 ? uint32_t(x - 8 + 1) : 0u) << x;
    EXPECT_FALSE(dst.blit(src, false, 10, 0, 0, 0, 5, 1)) << "nothing left";

    // Transparent copies: skipped by value, blended at 32 bits.
    dst.transparent = 3;
    dst.bits_clear();
    ASSERT_TRUE(dst.blit(src, true, 0, 0, 0, 0, 10, 1));
    EXPECT_EQ(dst.pixel_get(2, 0), 0u);
    EXPECT_EQ(dst.pixel_get(3, 0), 4u);
    DIB over;
    ASSERT_TRUE(over.create(1, 1, 32));
    over.pixel_set(0, 0, 0xFF0000FF);
    DIB half;
    ASSERT_TRUE(half.create(1, 1, 32));
    half.pixel_set(0, 0, 0x8000FF00);
    ASSERT_TRUE(over.blit(half, true, 0, 0, 0, 0, 1, 1));
    uint32_t want = Color(0xFF0000FF).blend_over(0x8000FF00).value;
    EXPECT_EQ(over.pixel_get(0, 0), want);
}

TEST(DibPixels, CropClearReplace)
{
    DIB d;
    ASSERT_TRUE(d.create(6, 4, 8));
    d.palette_set(9, 0x010203);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            d.pixel_set(x, y, uint32_t(10 * y + x));
    d.transparent = 9;
    DIB part;
    ASSERT_TRUE(d.crop_to(part, 2, 1, 100, 2));
    EXPECT_EQ(part.width(), 4) << "clipped to the picture";
    EXPECT_EQ(part.rows(), 2);
    EXPECT_EQ(part.pixel_get(0, 0), 12u);
    EXPECT_EQ(part.pixel_get(3, 1), 25u);
    EXPECT_EQ(part.colour_of(9), 0x010203u);
    EXPECT_EQ(part.transparent, 9u);
    EXPECT_FALSE(d.crop_to(part, 4, 0, 3, 1)) << "left beyond right";

    d.rect_clear(Rect(-5, 3, 1, 10));
    EXPECT_EQ(d.pixel_get(0, 3), 0u);
    EXPECT_EQ(d.pixel_get(1, 3), 0u);
    EXPECT_EQ(d.pixel_get(2, 3), 32u);
    d.replace_value(32, 7);
    EXPECT_EQ(d.pixel_get(2, 3), 7u);
    ASSERT_TRUE(d.crop(Rect(1, 1, 2, 2)));
    EXPECT_EQ(d.width(), 2);
    EXPECT_EQ(d.pixel_get(0, 0), 11u);
}

TEST(DibPixels, HueShift)
{
    // Colours whose hue (0..255) is 43, 45 and 50.
    auto with_hue = [](int h) {
        Color c;
        c.set_hsl(h, 255, 128);
        return c.value;
    };
    DIB d;
    ASSERT_TRUE(d.create(3, 1, 24));
    d.pixel_set(0, 0, with_hue(43));
    d.pixel_set(1, 0, with_hue(45));
    d.pixel_set(2, 0, with_hue(50));
    const String before = d.data;
    d.hue_shift(43);
    EXPECT_TRUE(d.data.equals(before)) << "the stock hue itself changes nothing";
    d.hue_shift(100);
    EXPECT_EQ(Color(d.pixel_get(1, 0)).hue(), 102) << "hue 45 goes to 102";
    EXPECT_EQ(Color(d.pixel_get(0, 0)).hue(), 100);
    EXPECT_EQ(d.pixel_get(2, 0), with_hue(50)) << "hue 50 is too far from the stock hue";

    DIB p;
    ASSERT_TRUE(p.create(1, 1, 8));
    p.palette_set(1, with_hue(45));
    p.palette_set(2, with_hue(45));
    p.transparent = 2;
    p.pixel_set(0, 0, 1);
    p.hue_shift(100);
    EXPECT_EQ(p.pixel_get(0, 0), 1u) << "a palette picture's indices stay";
    EXPECT_EQ(Color(p.colour_of(1)).hue(), 102) << "its table's colours move";
    EXPECT_EQ(p.colour_of(2), with_hue(45)) << "but not the transparent entry";
}

TEST(DibPixels, AverageColour)
{
    struct Row {
        const char* note;
        int bits;
        uint32_t a, b;        // the values of the two pixels
        uint32_t transparent; // or DIB_NONE
        uint32_t want;
        bool cached;
    };
    const Row rows[] = {
        {"24 bits, both", 24, 0x000010, 0x000020, DIB_NONE, 0x000018, true},
        {"24 bits, one transparent", 24, 0x000010, 0x000020, 0x000020, 0x000010, true},
        {"24 bits, all transparent: 0, not cached", 24, 0x000020, 0x000020, 0x000020, 0, false},
        {"8 bits, all transparent: 0, not cached", 8, 3, 3, 3, 0, false},
        {"32 bits weighted by alpha", 32, 0xFF0000FF, 0x00FF0000, DIB_NONE, 0x0000FF, true},
        {"32 bits, no alpha anywhere: 0, not cached", 32, 0x000000FF, 0x00FF0000, DIB_NONE, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB d;
        ASSERT_TRUE(d.create(2, 1, row.bits));
        if (row.bits == 8)
            d.palette_set(3, 0x303030);
        d.pixel_set(0, 0, row.a);
        d.pixel_set(1, 0, row.b);
        d.transparent = row.transparent;
        uint32_t out = 0xDEAD;
        d.average_colour(out);
        EXPECT_EQ(out, row.want);
        EXPECT_EQ(d.average_cache < 0x1000000, row.cached);
    }
    DIB masked;
    ASSERT_TRUE(masked.create(2, 1, 24));
    masked.pixel_set(0, 0, 0x000010);
    masked.pixel_set(1, 0, 0x0000F0);
    masked.transparent_colour = 0x0000F0;
    ASSERT_TRUE(masked.mask_build());
    uint32_t out;
    masked.average_colour(out);
    EXPECT_EQ(out, 0x000010u) << "the mask's visible pixels";
    DIB empty;
    empty.average_colour(out);
    EXPECT_EQ(out, 0u);
}

TEST(DibPixels, CheckerboardAndConversions)
{
    DIB d;
    ASSERT_TRUE(d.create(8, 8, 32));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d.pixel_set(x, y, x < 4 ? 0x00000000u : 0x80FF0000u);
    DIB e = d;
    ASSERT_TRUE(d.checkerboard());
    EXPECT_EQ(d.pixel_get(0, 0), 0xFFFFFFFFu) << "a light cell";
    EXPECT_EQ(d.pixel_get(0, 4), 0xFFE0E0E0u) << "a grey cell";
    // Half-transparent blue over the grey (x 4, y 0: cell 1, 0, grey).
    EXPECT_EQ(d.pixel_get(4, 0), uint32_t(0xFF000000u | ((255 * 128 + 127 * 224) >> 8) << 16 |
                                          ((127 * 224) >> 8) << 8 | ((127 * 224) >> 8)));
    DIB p;
    ASSERT_TRUE(p.create(2, 2, 8));
    EXPECT_FALSE(p.checkerboard()) << "below 16 bits";

    DIB over = e;
    ASSERT_TRUE(over.to_24_over(0x00FF00));
    EXPECT_EQ(over.bits_per_pixel(), 24);
    EXPECT_EQ(over.pixel_get(0, 0), 0x00FF00u) << "alpha 0: the background";
    EXPECT_EQ(over.pixel_get(5, 0), Color(0xFF0000).toward(Color(0x00FF00), 127.0 / 255).value);

    DIB fill = e;
    ASSERT_TRUE(fill.transparent_fill(0x40123456));
    EXPECT_EQ(fill.pixel_get(0, 0), 0x40123456u);
    EXPECT_EQ(fill.pixel_get(5, 5), 0x80FF0000u);

    DIB keyed = e;
    ASSERT_TRUE(keyed.to_24_keyed(0x010101));
    EXPECT_EQ(keyed.pixel_get(0, 0), 0x010101u);
    EXPECT_EQ(keyed.pixel_get(5, 0), 0xFF0000u);
    EXPECT_EQ(keyed.transparent, 0x010101u);
    EXPECT_FALSE(keyed.to_24_keyed(0)) << "32 bits only";
}

} // namespace
} // namespace kx
