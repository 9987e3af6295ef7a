#pragma once
// SurfaceControl: a swatch that paints one skin Surface over its whole
// area. The interface editor and the surface editor show the surface being
// edited in it; a click on it asks the window to act.

#include "controls/kx_static.h"
#include "draw/kx_surface.h"

#include <cstdint>

namespace kx {

// The command a click on the swatch hands to its window.
constexpr int32_t SURFACE_COMMAND_CLICKED = 11240;
// fixed_height not set.
constexpr int32_t SURFACE_HEIGHT_NONE = INT32_MIN;

class SurfaceControl : public StaticControl {
public:
    SurfaceControl() = default;
    SurfaceControl(const SurfaceControl& other) = default;
    SurfaceControl& operator=(const SurfaceControl&) = delete;
    ~SurfaceControl() override;

    Surface surface;
    int32_t fixed_height = SURFACE_HEIGHT_NONE; // pixels before scaling
    double scale = 1.0;

    // A copy of the surface (its image copied too), then a repaint.
    void surface_set(const Surface& s);

    // --- Control slots ---
    // Without fixed_height as high as any control of the font, else
    // fixed_height x scale rounded up.
    int min_height_get(int width) override;
    void paint(DeviceContext& dc) override;
    bool click(int x, int y, uint32_t flags) override;
};

} // namespace kx
