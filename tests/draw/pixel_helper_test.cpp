// The pixel helper of the drawing tests (tests/support/pixel_golden.h): a
// golden picture within a tolerance, and the pictures it leaves behind when
// a comparison fails.

#include "tests/support/pixel_golden.h"

#include "system/gdi/kx_gdi.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace kx {
namespace {

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The picture the clip test made, drawn here again without clipping.
void paint_like_the_golden(test_pixels::Surface& s)
{
    fill_rect_color(s.dc(), Rect(2, 2, 25, 20), 0x0000FF);
    fill_rect_color(s.dc(), Rect(15, 10, 25, 20), 0xFF0000);
    fill_rect_color(s.dc(), Rect(18, 13, 20, 15), 0x00FF00);
    fill_rect_color(s.dc(), Rect(30, 22, 33, 25), 0x000000);
}

TEST(PixelHelper, ToleranceAndBadPixels)
{
    const std::string golden = test_pixels::golden_path("draw/data/nested_clips.png");
    test_pixels::Surface s(40, 30);
    paint_like_the_golden(s);
    EXPECT_TRUE(test_pixels::matches_golden(s, golden, 0));

    const std::string out = test_world::temp_folder("pixel-out");
    setenv("OSTREL_PIXEL_OUTPUT", out.c_str(), 1);
    // One channel off by 3: within a tolerance of 3, not of 2.
    fill_rect_color(s.dc(), Rect(0, 0, 0, 0), 0xFCFFFF);
    EXPECT_TRUE(test_pixels::matches_golden(s, golden, 3));
    EXPECT_FALSE(file_exists(out + "/nested_clips.actual.png"));
    const testing::AssertionResult off = test_pixels::matches_golden(s, golden, 2);
    EXPECT_FALSE(off);
    EXPECT_NE(std::string(off.message()).find("1 pixels differ"), std::string::npos) << off.message();
    EXPECT_TRUE(file_exists(out + "/nested_clips.actual.png"));
    EXPECT_TRUE(file_exists(out + "/nested_clips.diff.png"));
    // A few bad pixels may be allowed.
    EXPECT_TRUE(test_pixels::matches_golden(s, golden, 2, 1));

    test_pixels::Surface other(41, 30);
    const testing::AssertionResult size = test_pixels::matches_golden(other, golden, 255);
    EXPECT_FALSE(size);
    EXPECT_NE(std::string(size.message()).find("41x30"), std::string::npos) << size.message();
    EXPECT_FALSE(test_pixels::matches_golden(s, golden + ".missing", 255));
    unsetenv("OSTREL_PIXEL_OUTPUT");
}

} // namespace
} // namespace kx
