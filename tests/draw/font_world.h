#pragma once
// The world of the font and text tests: the drawing world at 96 dots per
// inch, a white 32-bit surface of the platform's headless backend, and a
// device context bound to it, realising real fonts (the faces the setup
// script installs: Liberation, DejaVu, Noto). Drawing is black on white
// without anti-aliasing, the device context's own font quality, so that
// every inked pixel is exactly black.

#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/support/surface_world.h"

#include <string>

namespace kx {

class FontWorld : public SurfaceWorld {
public:
    explicit FontWorld(int width = 320, int height = 64) : SurfaceWorld(width, height)
    {
        pf_set_bk_mode(surface.dc(), PF_TRANSPARENT);
        pf_set_text_color(surface.dc(), 0x000000);
    }

    HDC hdc() const { return surface.dc(); }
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
