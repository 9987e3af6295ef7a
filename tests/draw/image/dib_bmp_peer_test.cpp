// BMP files written by ImageMagick (BMP2: the 12-byte core header, BMP3:
// the 40-byte header, BMP: the 124-byte V5 header) at every depth it
// writes, their top-down forms, and a hand-made file with a 108-byte V4
// header: each loads, its pixels are those ImageMagick and netpbm's
// bmptopnm decode, its stride is the DIB's, and bmp_file_bytes gives the
// file back.

#include "draw/image/kx_dib.h"

#include "tests/draw/image/picture_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kx {
namespace {

using namespace picture_tools;

uint32_t rd32(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The same file with its rows stored top-down: the height negated and the
// rows in reverse order.
std::string top_down(const std::string& file)
{
    std::string out = file;
    const uint32_t header = rd32(file, 14);
    const uint32_t offset = rd32(file, 10);
    int32_t height;
    int64_t width, bits;
    if (header == 12) {
        return std::string(); // a core header's height is unsigned: no top-down form
    }
    width = int32_t(rd32(file, 18));
    height = int32_t(rd32(file, 22));
    bits = uint8_t(file[28]) | uint8_t(file[29]) << 8;
    const int64_t stride = ((width * bits + 7) / 8 + 3) & ~int64_t(3);
    for (int32_t y = 0; y < height; ++y)
        out.replace(offset + size_t(y * stride), size_t(stride), file, offset + size_t((height - 1 - y) * stride),
                    size_t(stride));
    const int32_t negative = -height;
    out.replace(22, 4, reinterpret_cast<const char*>(&negative), 4);
    return out;
}

// Channels equal within the tolerance, alpha compared when asked.
::testing::AssertionResult same_pixels(const DIB& d, const Rgba& ref, int tolerance, bool alpha, const char* reader)
{
    if (ref.width != d.width() || ref.height != d.rows())
        return ::testing::AssertionFailure() << reader << " size " << ref.width << "x" << ref.height;
    int bad = 0;
    std::string first;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint32_t ours = d.bits_per_pixel() == 32 ? d.pixel_get(x, y) : d.colour_at(x, y) | 0xFF000000u;
            const uint32_t theirs = ref.at(x, y);
            for (int shift = 0; shift < (alpha ? 32 : 24); shift += 8) {
                const int a = int((ours >> shift) & 0xFF), b = int((theirs >> shift) & 0xFF);
                if (std::abs(a - b) > tolerance) {
                    if (bad++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + ": ours " + std::to_string(ours) +
                                ", " + reader + " " + std::to_string(theirs);
                    break;
                }
            }
        }
    if (bad)
        return ::testing::AssertionFailure() << bad << " pixels differ from " << reader << "; first " << first;
    return ::testing::AssertionSuccess();
}

class BmpPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have("convert") || !have("bmptopnm"))
            GTEST_SKIP() << "ImageMagick and netpbm are test packages (scripts/setup.sh --test)";
        folder = test_world::temp_folder("bmp-peer-");
        ASSERT_FALSE(folder.empty());
        write_file(folder + "/src.ppm", pattern_ppm(37, 11));
        // With alpha: the pattern with a falling alpha.
        ASSERT_TRUE(run("convert '" + folder + "/src.ppm' \\( -size 37x11 gradient:white-black \\) -alpha off "
                        "-compose copy_opacity -composite '" + folder + "/src.png'"));
    }
    std::string folder;
};

TEST_F(BmpPeer, ImageMagickFilesLoadWithTheirPixels)
{
    struct Row {
        const char* note;
        const char* source; // src.ppm or src.png
        const char* options;
        const char* format;
        uint32_t header;
        int bits;
        int tolerance; // 5-bit channels are scaled by each reader its own way
        bool netpbm;   // bmptopnm reads it (it has no alpha, no V5 32-bit bit fields)
    };
    const Row rows[] = {
        {"core header, 1 bit", "src.ppm", "-type Bilevel", "BMP2", 12, 1, 0, true},
        {"core header, 4 bits", "src.ppm", "-colors 16 -type Palette", "BMP2", 12, 4, 0, true},
        {"core header, 8 bits", "src.ppm", "-colors 200 -type Palette", "BMP2", 12, 8, 0, true},
        {"core header, 24 bits", "src.ppm", "-type TrueColor", "BMP2", 12, 24, 0, true},
        {"info header, 1 bit", "src.ppm", "-type Bilevel", "BMP3", 40, 1, 0, true},
        {"info header, 4 bits", "src.ppm", "-colors 16 -type Palette", "BMP3", 40, 4, 0, true},
        {"info header, 8 bits", "src.ppm", "-colors 200 -type Palette", "BMP3", 40, 8, 0, true},
        {"info header, 24 bits", "src.ppm", "-type TrueColor", "BMP3", 40, 24, 0, true},
        {"info header, 32 bits with alpha", "src.png", "-define bmp3:alpha=true", "BMP3", 40, 32, 0, false},
        {"V5 header, 1 bit", "src.ppm", "-type Bilevel", "BMP", 124, 1, 0, true},
        {"V5 header, 4 bits", "src.ppm", "-colors 16 -type Palette", "BMP", 124, 4, 0, true},
        {"V5 header, 8 bits", "src.ppm", "-colors 200 -type Palette", "BMP", 124, 8, 0, true},
        {"V5 header, 16 bits 5-5-5", "src.ppm", "-define bmp:subtype=RGB555", "BMP", 124, 16, 1, true},
        {"V5 header, 24 bits", "src.ppm", "-type TrueColor", "BMP", 124, 24, 0, true},
        {"V5 header, 32 bits with alpha", "src.png", "", "BMP", 124, 32, 0, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string path = folder + "/f" + std::to_string(n++) + ".bmp";
        // ImageMagick writes palette rows RLE-compressed unless told not to.
        ASSERT_TRUE(run("convert '" + folder + "/" + row.source + "' " + row.options + " -compress None " + row.format +
                        ":'" + path + "'"));
        const std::string file = read_file(path);
        ASSERT_GT(file.size(), 54u);
        // BMP: writes the V5 header, or the V4 one where it needs no more.
        const uint32_t header = rd32(file, 14);
        if (row.header == 124)
            ASSERT_TRUE(header == 124 || header == 108) << header;
        else
            ASSERT_EQ(header, row.header) << "the writer used the header asked for";
        DIB d;
        ASSERT_TRUE(d.from_bmp_bytes(file.data(), int(file.size())));
        EXPECT_EQ(d.bits_per_pixel(), row.bits);
        EXPECT_EQ(d.header_size(), header);
        EXPECT_EQ(d.stride(), int(((37 * row.bits + 7) / 8 + 3) & ~3));
        EXPECT_TRUE(same_pixels(d, magick_rgba(path), row.tolerance, row.bits == 32, "ImageMagick"));
        if (row.netpbm) {
            EXPECT_TRUE(same_pixels(d, netpbm_rgba(path), row.tolerance, false, "bmptopnm"));
        }
        String back;
        ASSERT_TRUE(d.bmp_file_bytes(back));
        EXPECT_EQ(std_of(back), file) << "bmp_file_bytes gives the file back";

        const std::string flipped = top_down(file);
        if (flipped.empty())
            continue;
        SCOPED_TRACE("top-down");
        DIB t;
        ASSERT_TRUE(t.from_bmp_bytes(flipped.data(), int(flipped.size())));
        EXPECT_EQ(t.height(), -d.height());
        const std::string flipped_path = path + ".top.bmp";
        write_file(flipped_path, flipped);
        EXPECT_TRUE(same_pixels(t, magick_rgba(flipped_path), row.tolerance, row.bits == 32, "ImageMagick"));
        for (int y = 0; y < d.rows(); ++y)
            for (int x = 0; x < d.width(); ++x)
                ASSERT_EQ(t.pixel_get(x, y), d.pixel_get(x, y)) << x << "," << y;
    }
}

TEST_F(BmpPeer, AHandMadeV4File)
{
    // 3 x 2 at 32 bits, BI_BITFIELDS with the masks in the 108-byte V4
    // header and an alpha mask; rows bottom-up.
    std::string f(14 + 108 + 3 * 4 * 2, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + size_t(i)] = char(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 14 + 108);
    put32(14, 108);
    put32(18, 3);
    put32(22, 2);
    f[26] = 1;
    f[28] = 32;
    put32(30, 3);
    put32(34, 24);
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    put32(70, 0x73524742); // "sRGB"
    const uint32_t px[2][3] = {{0xFF112233, 0x80445566, 0x00778899}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            put32(14 + 108 + size_t((1 - y) * 12 + x * 4), px[y][x]); // stored bottom row first
    const std::string path = folder + "/v4.bmp";
    write_file(path, f);
    DIB d;
    ASSERT_TRUE(d.from_bmp_bytes(f.data(), int(f.size())));
    EXPECT_EQ(d.header_size(), 108u);
    EXPECT_EQ(d.bits_offset(), 108);
    // 0xAARRGGBB in the file is A << 24 | B << 16 | G << 8 | R as a value.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t p = px[y][x];
            const uint32_t want = (p & 0xFF000000) | (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
            EXPECT_EQ(d.pixel_get(x, y), want) << x << "," << y;
        }
    const Rgba ref = magick_rgba(path);
    ASSERT_EQ(ref.width, 3);
    // ImageMagick keeps the colour of a fully transparent pixel: compare all.
    EXPECT_TRUE(same_pixels(d, ref, 0, true, "ImageMagick"));
    String back;
    ASSERT_TRUE(d.bmp_file_bytes(back));
    EXPECT_EQ(std_of(back), f);
}

} // namespace
} // namespace kx
