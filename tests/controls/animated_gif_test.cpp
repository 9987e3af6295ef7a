// The animated image control playing a real GIF: gifsicle's frames are
// composed by the decoder and shown one after another at their own display
// times; bytes that are no GIF leave the picture as it was.

#include "tests/controls/display_world.h"

#include "controls/kx_animated_image.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace kx {
namespace {

class AnimatedGifTest : public ControlsTest {
public:
    void advance(uint32_t ms) { call_notes::g_clock += ms; }
};

std::string magick() { return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "magick"; }

TEST_F(AnimatedGifTest, PlaysTheComposedFramesAtTheirTimes)
{
    if (std::system("command -v gifsicle >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gifsicle is not installed";
    const std::string dir = test_world::temp_folder("anim-gif-");
    ASSERT_FALSE(dir.empty());
    const std::string script = "cd '" + dir + "' && " + magick() + " -size 8x8 xc:red r.gif && " + magick() +
                               " -size 4x4 xc:blue b.gif && gifsicle --loopcount=0 --logical-screen 8x8 "
                               "--delay 5 r.gif --delay 20 -p 2,2 b.gif > a.gif";
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::ifstream in(dir + "/a.gif", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    String gif;
    gif.set(bytes.data(), int(bytes.size()));

    AnimatedImageControl anim;
    put(anim, Rect(0, 0, 39, 39));
    EXPECT_FALSE(anim.gif_set(String::from_cstr("GIF89a but nothing more")));
    EXPECT_EQ(anim.image.frame_count(), 0);
    ASSERT_TRUE(anim.gif_set(gif));
    EXPECT_EQ(anim.image.frame_count(), 2);
    EXPECT_EQ(anim.image.width_get(), 8);
    EXPECT_EQ(anim.image.loop_count, ANIMATION_LOOP_ENDLESS);
    EXPECT_TRUE(anim.ticking());
    w.ticks_run();
    EXPECT_EQ(anim.frame, 0);
    advance(49);
    w.ticks_run();
    EXPECT_EQ(anim.frame, 0) << "the first frame shows for 50 ms";
    advance(1);
    w.ticks_run();
    EXPECT_EQ(anim.frame, 1);
    // The second canvas: the blue page over the red one it was drawn on.
    const DIB& second = anim.image.frames[1].image;
    EXPECT_EQ(second.colour_at(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(second.colour_at(3, 3) & 0xFFFFFF, 0xFF0000u);
    advance(200);
    w.ticks_run();
    EXPECT_EQ(anim.frame, 0) << "the last frame is followed by the first";
    EXPECT_FALSE(anim.gif_set(String()));
    EXPECT_EQ(anim.image.frame_count(), 2) << "a failed GIF leaves the picture";
}

} // namespace
} // namespace kx
