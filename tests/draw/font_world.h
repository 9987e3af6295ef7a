#pragma once
// The world of the font and text tests: the drawing world at 96 dots per
// inch, a white 32-bit surface of the platform's headless backend, and a
// device context bound to it, realising real fonts (the faces the setup
// script installs: Liberation, DejaVu, Noto). Drawing is black on white
// without anti-aliasing, the device context's own font quality, so that
// every inked pixel is exactly black.

#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/draw/draw_world.h"
#include "tests/support/pixel_golden.h"

#include <string>

namespace kx {

class FontWorld {
public:
    explicit FontWorld(int width = 320, int height = 64) : surface(width, height)
    {
        dc.hdc_set(surface.dc());
        pf_set_bk_mode(surface.dc(), PF_TRANSPARENT);
        pf_set_text_color(surface.dc(), 0x000000);
    }
    ~FontWorld() { dc.hdc_set(0); }
    FontWorld(const FontWorld&) = delete;
    FontWorld& operator=(const FontWorld&) = delete;

    HDC hdc() const { return surface.dc(); }

    // The bounding box of the pixels that are not white (inclusive);
    // left > right when there are none.
    Rect ink(const Rect& within) const
    {
        Rect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (int y = within.top; y <= within.bottom; ++y)
            for (int x = within.left; x <= within.right; ++x)
                if (surface.pixel(x, y) != 0xFFFFFF) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    Rect ink() const { return ink(Rect(0, 0, surface.width() - 1, surface.height() - 1)); }

    DrawWorld world;
    test_pixels::Surface surface;
    DeviceContext dc;
};

inline std::string utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace kx
