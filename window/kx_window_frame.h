#pragma once
// The framework-drawn frame's metrics that its layout, its hit test and the
// mouse on it share (kx_window_frame.cpp).

#include <cstdint>

namespace kx {

class WindowBase;

// A caption button's width for the framework caption height:
// trunc(height x (3 x CaptionButtonWidth + 0.25)).
int32_t frame_caption_button_width(int32_t framework_caption_height);
// The width of each of `count` buttons in `space` pixels: too wide a row
// makes every button narrower by the excess / count, rounded up.
int32_t frame_buttons_shrink(int32_t button_width, int32_t count, int32_t space);

} // namespace kx
