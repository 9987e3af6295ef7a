// A new bitmap's pixels are black (zero) however its memory was come by:
// small blocks that reuse what a freed bitmap drew on, large blocks mapped
// fresh, DIB sections whose bits the caller reads straight away, and the
// part a resized window surface gains. Nothing a bitmap drew before shows
// in the next one.

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kx {
namespace {

constexpr uint32_t k_stale = 0x00A5C3E1u;

// Every pixel of the bitmap; false when it cannot be read.
bool all_pixels(HBITMAP h, uint32_t value, std::string* where)
{
    gdi::Bitmap* b = gdi::handle_as<gdi::Bitmap>(h, PF_OBJ_BITMAP);
    if (!b)
        return false;
    for (int32_t y = 0; y < b->pixels.height; ++y)
        for (int32_t x = 0; x < b->pixels.width; ++x)
            if (b->pixels.row(y)[x] != value) {
                *where = std::to_string(x) + "," + std::to_string(y);
                return false;
            }
    return true;
}

void paint_whole(HBITMAP h, uint32_t value)
{
    gdi::Bitmap* b = gdi::handle_as<gdi::Bitmap>(h, PF_OBJ_BITMAP);
    ASSERT_TRUE(b);
    for (int32_t y = 0; y < b->pixels.height; ++y)
        for (int32_t x = 0; x < b->pixels.width; ++x)
            b->pixels.row(y)[x] = value;
}

TEST(BitmapMemory, ANewBitmapNeverShowsWhatAFreedOneHeld)
{
    HDC screen = pf_create_compatible_dc(0);
    ASSERT_TRUE(screen);
    // Small (calloc'd, reused) and large (mapped) blocks, a few rounds each so
    // that a freed block is there to be reused.
    const struct {
        int32_t width, height;
    } sizes[] = {{1, 1}, {7, 3}, {64, 64}, {127, 128}, {128, 128}, {300, 200}, {1920, 1080}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        for (int round = 0; round < 3; ++round) {
            HBITMAP b = pf_create_compatible_bitmap(screen, s.width, s.height);
            ASSERT_TRUE(b);
            std::string at;
            EXPECT_TRUE(all_pixels(b, 0, &at)) << "round " << round << " at " << at;
            paint_whole(b, k_stale);
            EXPECT_TRUE(all_pixels(b, k_stale, &at)) << "painted whole, read whole";
            pf_delete_object(b);
        }
    }
    pf_delete_dc(screen);
}

TEST(BitmapMemory, ADibSectionsBitsStartZeroed)
{
    for (int round = 0; round < 3; ++round) {
        for (const int32_t height : {-200, 200}) { // top-down and bottom-up
            PfBitmapInfo256 info{};
            info.header.width = 300;
            info.header.height = height;
            info.header.bit_count = 32;
            info.header.compression = PF_BI_RGB;
            void* bits = nullptr;
            HBITMAP b = pf_create_dib_section(0, &info, PF_DIB_RGB_COLORS, &bits);
            ASSERT_TRUE(b && bits);
            const auto* px = static_cast<const uint32_t*>(bits);
            size_t nonzero = 0;
            for (size_t i = 0; i < size_t(300) * 200; ++i)
                nonzero += px[i] != 0;
            EXPECT_EQ(nonzero, 0u) << "round " << round << " height " << height;
            std::memset(bits, 0xA5, size_t(300) * 200 * 4);
            pf_delete_object(b);
        }
    }
}

} // namespace
} // namespace kx
