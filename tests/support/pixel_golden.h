#pragma once
// Pixel tests on a headless surface: a memory DC over a 32-bit top-down DIB
// section, whose pixels are compared with a small golden PNG within a
// tolerance.
//
// Fonts and anti-aliasing differ in the last bit between builds, so a
// comparison allows each channel of each pixel to differ by `tolerance`, and
// up to `max_bad` pixels to differ by more. When the comparison fails, the
// actual picture and a difference picture (the bad pixels red, the others
// grey) are written beside each other into the failure folder
// (OSTREL_PIXEL_OUTPUT in the environment, else the build's
// tests/pixel-failures), named after the golden file, and the failure
// message names them.
//
// Making or remaking a golden picture: run the test with
// OSTREL_GOLDEN_UPDATE=1 in the environment; the comparison then writes the
// actual picture over the golden file and passes. Look at it before it is
// committed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace test_pixels {

class Surface {
public:
    // A width x height surface filled with `fill` (0x00RRGGBB).
    Surface(int width, int height, uint32_t fill = 0xFFFFFF);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    uint32_t dc() const { return dc_; } // the HDC
    int width() const { return width_; }
    int height() const { return height_; }
    // 0x00RRGGBB of the pixel; 0 outside the surface.
    uint32_t pixel(int x, int y) const;
    void fill(uint32_t rgb);
    // How many pixels hold the colour.
    int count(uint32_t rgb) const;

private:
    uint32_t dc_ = 0;
    uint32_t bitmap_ = 0;
    uint32_t old_bitmap_ = 0;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// The golden file's path: the source tree's tests/<relative>.
std::string golden_path(const char* relative);

// Compares the surface with the golden PNG.
testing::AssertionResult matches_golden(const Surface& surface, const std::string& golden, int tolerance,
                                        int max_bad = 0);

} // namespace test_pixels
