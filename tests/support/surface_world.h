#pragma once
// The world of the pixel tests: the drawing world at the resolution a test
// names, a headless 32-bit surface, and a device context bound to it. Tests
// that need more (glyph caches emptied, borders set, a mapping mode) build
// on it. The surface reads 0x00RRGGBB while the framework's colours are
// 0x00BBGGRR; rgb turns the one into the other.

#include "core/values/kx_color.h"
#include "draw/kx_device_context.h"
#include "tests/draw/draw_world.h"
#include "tests/support/pixel_golden.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kx {

// A colour 0x00BBGGRR as the surface's 0x00RRGGBB, and back: the swap is
// its own inverse.
inline uint32_t rgb(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline uint32_t rgb(Color c) { return rgb(c.value); }

struct SurfaceWorld {
    explicit SurfaceWorld(int width = 64, int height = 64, uint32_t fill = 0xFFFFFF, int dpi = 96)
        : world(dpi), surface(width, height, fill)
    {
        dc.hdc_set(surface.dc());
    }
    ~SurfaceWorld() { dc.hdc_set(0); }
    SurfaceWorld(const SurfaceWorld&) = delete;
    SurfaceWorld& operator=(const SurfaceWorld&) = delete;

    // 0x00BBGGRR of the pixel.
    uint32_t at(int x, int y) const { return rgb(surface.pixel(x, y)); }
    bool inked(int x, int y) const { return surface.pixel(x, y) != 0xFFFFFF; }

    // The bounding box (inclusive) of the pixels within the area that are
    // not white, and in count how many there are; left > right when there
    // are none.
    Rect ink(const Rect& within, int* count = nullptr) const
    {
        Rect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        int n = 0;
        for (int y = within.top; y <= within.bottom; ++y)
            for (int x = within.left; x <= within.right; ++x)
                if (inked(x, y)) {
                    ++n;
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        if (count)
            *count = n;
        return box;
    }
    Rect ink(int* count = nullptr) const { return ink(Rect(0, 0, surface.width() - 1, surface.height() - 1), count); }

    DrawWorld world;
    test_pixels::Surface surface;
    DeviceContext dc;
};

} // namespace kx
