#pragma once
// The frame the painting benchmarks draw, ours and Cairo's alike: 1280 x
// 1024 in cells of 128 x 128, repainted 100 times a round, its gradients
// in the same four colours.

#include <cairo.h>

#include "core/values/kx_color.h"
#include "draw/kx_surface.h"

namespace kx {
namespace paint_frame {

constexpr int width = 1280;
constexpr int height = 1024;
constexpr int cell = 128;
constexpr int repaints = 100;

inline const Color colours[4] = {Color(200, 30, 40), Color(20, 90, 220), Color(250, 230, 60), Color(30, 160, 70)};

// The fourteen colour types' surfaces, each in the four colours.
inline void surfaces_make(Surface (&surfaces)[14])
{
    for (int t = 0; t < 14; ++t) {
        surfaces[t].colour_type = t;
        surfaces[t].colour1 = colours[0];
        surfaces[t].colour2 = colours[1];
        surfaces[t].colour3 = colours[2];
        surfaces[t].colour4 = colours[3];
    }
}

// A colour stop of a Cairo gradient.
inline void stop_add(cairo_pattern_t* p, double offset, Color c)
{
    cairo_pattern_add_color_stop_rgb(p, offset, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
}

} // namespace paint_frame
} // namespace kx
