// The composed frames of animated GIFs made by gifsicle (every disposal,
// offsets, transparency, loop counts, pages without a delay), each canvas
// compared pixel for pixel with ImageMagick's `convert -coalesce`; the
// holder's fields; and bytes that must fail plainly: damaged files, a
// logical screen or a frame count whose canvases would exceed the limit.

#include "draw/image/kx_gif_frames.h"

#include "tests/draw/image/picture_tools.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

namespace kx {
namespace {

using namespace picture_tools;

// ImageMagick's own convert: /usr/local/bin may hold a stand-in that
// rewrites some calls.
std::string magick()
{
    if (access("/usr/bin/convert", X_OK) == 0)
        return "/usr/bin/convert";
    return "magick";
}

class GifFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have("gifsicle"))
            GTEST_SKIP() << "gifsicle is not installed";
        dir = test_world::temp_folder("gif");
        ASSERT_FALSE(dir.empty());
        // The pages: a red square, a blue one, a green bar with a magenta
        // hole, a yellow square; each has a magenta pixel in its last
        // corner, the colour every case makes transparent, so that every
        // page has transparency (ImageMagick composes pages with and
        // without an alpha channel inconsistently).
        const std::string m = magick();
        ASSERT_TRUE(run("cd '" + dir + "' && " + m + " -size 20x20 xc:red -fill '#ff00ff' -draw 'point 19,19' r.gif && " +
                        m + " -size 10x10 xc:blue -fill '#ff00ff' -draw 'point 9,9' b.gif && " + m +
                        " -size 30x12 'xc:#00ff00' -fill '#ff00ff' -draw 'rectangle 5,2 12,8' g.gif && " + m +
                        " -size 8x8 'xc:#ffff00' -fill '#ff00ff' -draw 'point 7,7' y.gif"));
    }

    // The GIF gifsicle makes from its arguments (run in the folder).
    std::string make(const std::string& args, bool transparent = true)
    {
        const std::string out = dir + "/t.gif";
        std::remove(out.c_str());
        const std::string colour = transparent ? "--transparent '#ff00ff' " : "";
        if (!run("cd '" + dir + "' && gifsicle " + colour + args + " -o t.gif"))
            return std::string();
        return read_file(out);
    }

    // Every coalesced frame as 8-bit RGBA, frames one after another.
    bool coalesced(int& width, int& height, int& frames, std::string& rgba)
    {
        const std::string gif = dir + "/t.gif";
        const std::string info = test_support::command_output(magick() + " '" + gif + "' -coalesce -format '%w %h\\n' info:");
        frames = 0;
        for (const std::string& line : test_support::text_lines(info))
            if (!line.empty()) {
                std::istringstream(line) >> width >> height;
                ++frames;
            }
        if (!run(magick() + " '" + gif + "' -coalesce -depth 8 rgba:'" + dir + "/t.rgba'"))
            return false;
        rgba = read_file(dir + "/t.rgba");
        return frames > 0 && rgba.size() == size_t(width) * size_t(height) * 4 * size_t(frames);
    }

    std::string dir;
};

// Our canvas pixel (B, G, R, A bytes) against the reference's (R, G, B, A):
// equal, or both fully transparent whatever their colour.
::testing::AssertionResult same_canvas(const DIB& canvas, const std::string& rgba, size_t at, int w, int h)
{
    if (canvas.width() != w || canvas.rows() != h || canvas.bits_per_pixel() != 32)
        return ::testing::AssertionFailure() << "canvas " << canvas.width() << "x" << canvas.rows();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* ours = canvas.row(y) + x * 4;
            const auto* ref = reinterpret_cast<const uint8_t*>(rgba.data()) + at + (size_t(y) * size_t(w) + size_t(x)) * 4;
            if (ours[3] == 0 && ref[3] == 0)
                continue;
            if (ours[0] != ref[2] || ours[1] != ref[1] || ours[2] != ref[0] || ours[3] != ref[3])
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": ours BGRA " << int(ours[0]) << "," << int(ours[1]) << ","
                       << int(ours[2]) << "," << int(ours[3]) << " reference RGBA " << int(ref[0]) << ","
                       << int(ref[1]) << "," << int(ref[2]) << "," << int(ref[3]);
        }
    return ::testing::AssertionSuccess();
}

TEST_F(GifFrames, CanvasesMatchImageMagickCoalesce)
{
    struct Row {
        const char* name;
        const char* args;
        uint32_t disposal0; // the first frame's disposal as read
    };
    const Row rows[] = {
        {"every disposal in turn",
         "--logical-screen 40x30 --delay 7 --disposal asis -p 0,0 r.gif --disposal bg -p 15,10 b.gif "
         "--disposal previous -p 5,3 g.gif --disposal none -p 25,15 y.gif",
         1},
        {"unspecified disposal keeps the previous canvas",
         "--logical-screen 40x30 --disposal none -p 0,0 r.gif -p 20,20 b.gif -p 2,9 g.gif", 0},
        {"background disposal on the first page",
         "--logical-screen 30x30 --disposal bg -p 5,5 r.gif --disposal none -p 0,0 b.gif -p 12,12 y.gif", 2},
        {"previous disposal on the first page",
         "--logical-screen 30x30 --disposal previous -p 5,5 r.gif -p 0,0 b.gif --disposal none -p 20,1 y.gif", 3},
        {"previous after background",
         "--logical-screen 40x40 --disposal none -p 0,0 r.gif --disposal bg -p 10,10 b.gif --disposal previous "
         "-p 12,12 y.gif --disposal none -p 30,30 y.gif",
         0},
        {"pages reaching past the logical screen are clipped",
         "--logical-screen 25x25 --disposal none -p 15,15 r.gif -p 20,0 g.gif", 0},
        {"a single page smaller than the screen", "--logical-screen 50x40 -p 10,10 b.gif", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = make(row.args);
        ASSERT_FALSE(bytes.empty());
        int w = 0, h = 0, n = 0;
        std::string rgba;
        ASSERT_TRUE(coalesced(w, h, n, rgba));
        AnimatedPicture holder;
        ASSERT_TRUE(gif_frames_decode(str(bytes), holder));
        EXPECT_EQ(holder.logical_width, w);
        EXPECT_EQ(holder.logical_height, h);
        ASSERT_EQ(int(holder.frames.size()), n);
        EXPECT_EQ(holder.frames[0].disposal, row.disposal0);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(same_canvas(holder.frames[size_t(i)].image, rgba, size_t(i) * size_t(w) * size_t(h) * 4, w, h));
        }
    }
}

TEST_F(GifFrames, FrameFieldsAndLoopCount)
{
    struct Row {
        const char* args;
        int32_t loop_before;
        int32_t loop_after;
        uint32_t time0;
    };
    // The library reports the number of plays: a NETSCAPE count of n
    // repeats plays n + 1 times, a GIF without the extension once, and 0
    // (for ever) becomes ANIMATION_LOOP_ENDLESS.
    const Row rows[] = {
        {"--loopcount=forever --delay 25 r.gif b.gif", 5, ANIMATION_LOOP_ENDLESS, 250},
        {"--loopcount=2 --delay 4 r.gif b.gif", 5, 3, 40},
        {"--delay 4 r.gif b.gif", 5, 1, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const std::string bytes = make(row.args);
        ASSERT_FALSE(bytes.empty());
        AnimatedPicture holder;
        holder.loop_count = row.loop_before;
        ASSERT_TRUE(gif_frames_decode(str(bytes), holder));
        EXPECT_EQ(holder.loop_count, row.loop_after);
        ASSERT_EQ(holder.frames.size(), 2u);
        EXPECT_EQ(holder.frames[0].display_ms, row.time0);
    }

    // The offsets and the page's own size are the frame's.
    const std::string plain = make("--logical-screen 100x80 -p 50,40 r.gif -p 90,70 b.gif");
    AnimatedPicture holder;
    ASSERT_TRUE(gif_frames_decode(str(plain), holder));
    ASSERT_EQ(holder.frames.size(), 2u);
    EXPECT_EQ(holder.logical_width, 100);
    EXPECT_EQ(holder.logical_height, 80);
    const BitmapAnimatedFrame& f0 = holder.frames[0];
    EXPECT_EQ(f0.left, 50);
    EXPECT_EQ(f0.top, 40);
    EXPECT_EQ(f0.width, 20);
    EXPECT_EQ(f0.height, 20);
    // The page landed at (50, 40) over a transparent canvas.
    // Raw 32-bit values: alpha, blue, green, red from the top byte down.
    EXPECT_EQ(f0.image.pixel_get(50, 40), 0xFF0000FFu);
    EXPECT_EQ(f0.image.pixel_get(68, 58), 0xFF0000FFu);
    EXPECT_EQ(f0.image.pixel_get(69, 59), 0u) << "the page's transparent pixel";
    EXPECT_EQ(f0.image.pixel_get(49, 40), 0u);
    EXPECT_EQ(f0.image.pixel_get(70, 59), 0u);
    // The second page, clipped at the canvas' corner.
    const BitmapAnimatedFrame& f1 = holder.frames[1];
    EXPECT_EQ(f1.image.pixel_get(98, 78), 0xFFFF0000u);
    EXPECT_EQ(f1.image.pixel_get(89, 69), 0u);
}

TEST_F(GifFrames, PagesWithoutAGraphicControlBlock)
{
    // gifsicle writes no graphic control block for pages that have no
    // delay, disposal or transparency; the library then reports a display
    // time of 0 (each frame shows for one tick of the player) and leaves
    // the page in place.
    const std::string bytes = make("--no-extensions r.gif b.gif", false);
    ASSERT_FALSE(bytes.empty());
    AnimatedPicture holder;
    ASSERT_TRUE(gif_frames_decode(str(bytes), holder));
    ASSERT_EQ(holder.frames.size(), 2u);
    for (const BitmapAnimatedFrame& f : holder.frames) {
        EXPECT_EQ(f.display_ms, 0u);
        EXPECT_EQ(f.disposal, 1u);
    }
    // Opaque pages: the second covers the first.
    EXPECT_EQ(holder.frames[1].image.pixel_get(0, 0), 0xFFFF0000u);
}

// A minimal GIF: a logical screen of the size, a two-colour table, and
// `pages` pages of 1 x 1 pixel.
std::string tiny_gif(int width, int height, int pages)
{
    std::string s = "GIF89a";
    s.push_back(char(width & 0xFF));
    s.push_back(char(width >> 8));
    s.push_back(char(height & 0xFF));
    s.push_back(char(height >> 8));
    s += std::string("\x80\x00\x00", 3);             // global table of 2 entries
    s += std::string("\x00\x00\x00\xff\xff\xff", 6); // black, white
    for (int i = 0; i < pages; ++i) {
        s += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        s += std::string("\x02\x02\x4c\x01\x00", 5); // one pixel of index 1
    }
    s.push_back(';');
    return s;
}

TEST_F(GifFrames, BadBytesAndOversizedCanvasesFailPlainly)
{
    AnimatedPicture holder;
    EXPECT_FALSE(gif_frames_decode(String(), holder));
    EXPECT_FALSE(gif_frames_decode(str("GIF89a"), holder));
    EXPECT_FALSE(gif_frames_decode(str("not a picture at all, just text"), holder));
    // A small GIF decodes...
    ASSERT_TRUE(gif_frames_decode(str(tiny_gif(4, 3, 2)), holder));
    ASSERT_EQ(holder.frames.size(), 2u);
    EXPECT_EQ(holder.frames[1].image.pixel_get(0, 0), 0xFFFFFFFFu);
    // ...a logical screen of 65535 x 65535 behind one pixel does not.
    AnimatedPicture huge;
    EXPECT_FALSE(gif_frames_decode(str(tiny_gif(65535, 65535, 1)), huge));
    EXPECT_TRUE(huge.frames.empty());
    // Canvases that fit one by one but not all together: no frame is kept.
    const int64_t limit = dib_pixel_limit();
    dib_pixel_limit_set(10000);
    AnimatedPicture many;
    EXPECT_TRUE(gif_frames_decode(str(tiny_gif(50, 50, 4)), many));
    EXPECT_FALSE(gif_frames_decode(str(tiny_gif(50, 50, 5)), many));
    EXPECT_TRUE(many.frames.empty());
    dib_pixel_limit_set(limit);
    // Every truncation of a real animation fails or decodes, never more.
    const std::string good = make("--logical-screen 40x30 -p 0,0 r.gif -p 5,3 g.gif");
    ASSERT_FALSE(good.empty());
    for (size_t n = 1; n < good.size(); n += 7) {
        AnimatedPicture cut;
        gif_frames_decode(str(good.substr(0, n)), cut);
        for (const BitmapAnimatedFrame& f : cut.frames)
            EXPECT_TRUE(f.image.is_empty() || (f.image.width() == cut.logical_width && f.image.is_well_formed()));
    }
}

} // namespace
} // namespace kx
