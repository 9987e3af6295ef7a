// Resampling by area averaging: the truncating arithmetic (a channel of 7
// spread over nine pixels comes back 6), the 0.45 coverage rule and the key
// colour, the 32-to-24-bit path, premultiplied output; and the result
// against ImageMagick's box filter, which averages the same areas, within
// one step of a channel (ImageMagick rounds where the picture truncates).

#include "draw/image/kx_dib.h"

#include "tests/draw/image/picture_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace kx {
namespace {

using namespace picture_tools;

DIB filled(int w, int h, int bits, uint32_t value)
{
    DIB d;
    EXPECT_TRUE(d.create(w, h, bits));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.pixel_set(x, y, value);
    return d;
}

TEST(DibResample, EdgeCases)
{
    {
        SCOPED_TRACE("the same size and depth: true, the bytes untouched");
        DIB d = filled(5, 4, 24, 0x102030);
        const char* bytes = d.data.data;
        EXPECT_TRUE(d.resample(5, 4, 24));
        EXPECT_EQ(d.data.data, bytes);
        EXPECT_TRUE(d.resample(INT32_MIN, INT32_MIN, 24)) << "0x80000000 keeps a side";
        EXPECT_EQ(d.data.data, bytes);
        EXPECT_FALSE(d.resample(3, 3, 16)) << "below 24 bits";
    }
    {
        SCOPED_TRACE("resample_32 to the same size at intensity 1.0 only copies");
        DIB d = filled(3, 2, 32, 0x80112233);
        DIB t;
        EXPECT_TRUE(d.resample_32(3, 2, &t, 0, 1.0));
        EXPECT_TRUE(t.data.equals(d.data));
        EXPECT_NE(t.data.data, d.data.data);
    }
    {
        SCOPED_TRACE("4 x 4 to 2 x 2: the truncated mean of each block, alpha 255");
        DIB d;
        ASSERT_TRUE(d.create(4, 4, 24));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                d.pixel_set(x, y, uint32_t(x * 10 + y) << 16 | uint32_t(x + y * 3) << 8 | uint32_t(x * y));
        DIB e = d;
        ASSERT_TRUE(d.resample(2, 2, 32));
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                int sum[3] = {};
                for (int y = 2 * j; y < 2 * j + 2; ++y)
                    for (int x = 2 * i; x < 2 * i + 2; ++x)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += int((e.pixel_get(x, y) >> (8 * c)) & 0xFF);
                const uint32_t want =
                    0xFF000000u | uint32_t(sum[2] / 4) << 16 | uint32_t(sum[1] / 4) << 8 | uint32_t(sum[0] / 4);
                EXPECT_EQ(d.pixel_get(i, j), want) << i << "," << j;
            }
        EXPECT_EQ(d.transparent, DIB_NONE);
    }
    {
        SCOPED_TRACE("1 x 1 to 3 x 3: 100 stays 100, 7 becomes 6");
        DIB d = filled(1, 1, 24, 7 << 16 | 100 << 8 | 7);
        ASSERT_TRUE(d.resample(3, 3, 24));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(d.pixel_get(x, y), uint32_t(6 << 16 | 100 << 8 | 6)) << x << "," << y;
    }
    {
        SCOPED_TRACE("covered exactly half by visible pixels: alpha 127");
        DIB d;
        ASSERT_TRUE(d.create(2, 1, 24));
        d.pixel_set(0, 0, 0x405060);
        d.pixel_set(1, 0, 0x00FF00);
        d.transparent_set(0x00FF00);
        ASSERT_TRUE(d.resample(1, 1, 32));
        EXPECT_EQ(d.pixel_get(0, 0), 0x7F405060u);
        EXPECT_EQ(d.transparent, 0x00FF00u) << "the key becomes the transparent value";
    }
    {
        SCOPED_TRACE("covered a third by visible pixels: below 0.45, the key");
        DIB d;
        ASSERT_TRUE(d.create(3, 1, 24));
        d.pixel_set(0, 0, 0x405060);
        d.pixel_set(1, 0, 0x00FF00);
        d.pixel_set(2, 0, 0x00FF00);
        d.transparent_colour = 0x00FF00; // mode b: by colour
        ASSERT_TRUE(d.resample(1, 1, 24));
        EXPECT_EQ(d.pixel_get(0, 0), 0x00FF00u);
        EXPECT_EQ(d.transparent, 0x00FF00u);
    }
    {
        SCOPED_TRACE("32 to 24 bits: alpha 114 becomes the key, 115 keeps its colour");
        DIB d;
        ASSERT_TRUE(d.create(2, 1, 32));
        d.pixel_set(0, 0, 0x72112233);
        d.pixel_set(1, 0, 0x73112233);
        ASSERT_TRUE(d.resample(2, 1, 24));
        EXPECT_EQ(d.bits_per_pixel(), 24);
        EXPECT_EQ(d.pixel_get(0, 0), DIB_KEY_COLOUR);
        EXPECT_EQ(DIB_KEY_COLOUR, uint32_t(247 | 8 << 8 | 221 << 16)) << "RGB(247, 8, 221)";
        EXPECT_EQ(d.pixel_get(1, 0), 0x112233u);
        EXPECT_EQ(d.transparent, DIB_KEY_COLOUR);
    }
    {
        SCOPED_TRACE("a top-down picture keeps its size when a side is left as it is");
        DIB d = filled(3, 2, 24, 0x010203);
        int32_t top_down = -2;
        std::memcpy(d.data.data + 8, &top_down, 4);
        ASSERT_TRUE(d.validate());
        ASSERT_TRUE(d.resample(INT32_MIN, INT32_MIN, 24));
        EXPECT_EQ(d.height(), 2);
        EXPECT_EQ(d.pixel_get(2, 1), 0x010203u);
    }
}

TEST(DibResample, PremultipliedChannelsNeverExceedAlpha)
{
    std::mt19937 random(3);
    DIB d;
    ASSERT_TRUE(d.create(23, 17, 32));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            d.pixel_set(x, y, uint32_t(random()));
    struct Row {
        const char* note;
        int w, h;
        double intensity;
    };
    const Row rows[] = {{"down", 7, 5, 1.0}, {"up", 50, 41, 1.0}, {"brighter", 11, 9, 1.7}, {"same size", 23, 17, 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        DIB t;
        ASSERT_TRUE(d.resample_32(row.w, row.h, &t, 1, row.intensity));
        ASSERT_EQ(t.width(), row.w);
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x) {
                const uint32_t v = t.pixel_get(x, y);
                const uint32_t a = v >> 24;
                ASSERT_LE(v & 0xFF, a);
                ASSERT_LE((v >> 8) & 0xFF, a);
                ASSERT_LE((v >> 16) & 0xFF, a);
            }
    }
    EXPECT_EQ(d.width(), 23) << "with a target the picture itself is left as it is";
}

TEST(DibResample, AgainstImageMagicksBoxFilter)
{
    if (!have("convert"))
        GTEST_SKIP() << "ImageMagick is a test package (scripts/setup.sh --test)";
    const std::string folder = test_world::temp_folder("resample-");
    write_file(folder + "/src.ppm", pattern_ppm(48, 36));
    ASSERT_TRUE(run("convert '" + folder + "/src.ppm' -compress None BMP3:'" + folder + "/src.bmp'"));
    ASSERT_TRUE(run("convert '" + folder + "/src.ppm' \\( -size 48x36 gradient:white-black \\) -alpha off "
                    "-compose copy_opacity -composite '" + folder + "/src.png'"));
    ASSERT_TRUE(run("convert '" + folder + "/src.png' -define bmp3:alpha=true -compress None BMP3:'" + folder +
                    "/alpha.bmp'"));
    struct Row {
        const char* note;
        const char* source;
        int w, h, bits;
    };
    // Whole factors, where a box filter covers exactly the areas averaged.
    const Row rows[] = {
        {"halved", "src.bmp", 24, 18, 24},
        {"a third", "src.bmp", 16, 12, 24},
        {"a quarter by a sixth", "src.bmp", 12, 6, 24},
        {"doubled", "src.bmp", 96, 72, 24},
        {"tripled across, the same down", "src.bmp", 144, 36, 32},
        {"halved with alpha", "alpha.bmp", 24, 18, 32},
        {"a third with alpha", "alpha.bmp", 16, 12, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string source = folder + "/" + row.source;
        const std::string file = read_file(source);
        DIB d;
        ASSERT_TRUE(d.from_bmp_bytes(file.data(), int(file.size())));
        const bool alpha = d.bits_per_pixel() == 32;
        if (alpha)
            ASSERT_TRUE(d.resample_32(row.w, row.h, nullptr, 0, 1.0));
        else
            ASSERT_TRUE(d.resample(row.w, row.h, row.bits));
        std::string out = folder;
        out.append("/out.png");
        ASSERT_TRUE(run("convert '" + source + "' -filter box -resize " + std::to_string(row.w) + "x" +
                        std::to_string(row.h) + "! '" + out + "'"));
        const Rgba ref = magick_rgba(out);
        ASSERT_EQ(ref.width, row.w);
        ASSERT_EQ(ref.height, row.h);
        int worst = 0;
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x) {
                const uint32_t ours = d.pixel_get(x, y);
                const uint32_t theirs = ref.at(x, y);
                if (alpha && (theirs >> 24) == 0)
                    continue; // no colour to compare
                for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8)
                    worst = std::max(worst, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, 1) << "the largest difference of a channel";
    }
}

} // namespace
} // namespace kx
