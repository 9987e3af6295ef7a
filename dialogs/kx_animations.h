#pragma once
// Two small animations over a window: SpinnerAnimation, ten coloured dots
// running along a figure-eight while the window works, and ZoomAnimation,
// which flies an image from one rectangle of a window to another in 500 ms,
// optionally along an S-curve. Both are WindowAnimations (ticked by their
// window's animation timer). GUI thread only.

#include "core/values/kx_geometry.h"
#include "window/kx_window_animation.h"

#include <cstdint>
#include <vector>

namespace kx {

class DIB;

// The spinner's dot colours (0x00BBGGRR), dot 0 first.
extern const uint32_t SPINNER_COLOURS[10];

struct SpinnerDot {
    int32_t x;
    int32_t y;
    int32_t radius;
};

class SpinnerAnimation : public WindowAnimation {
public:
    // The phase starts at a random point of the loop.
    SpinnerAnimation();
    float phase = 0.0f;

    // Over the window's content area less 8 points each side, 50 ms frames.
    void start(WindowBase& w);
    // The dots of the frame at the phase over r, dot 0 first.
    static std::vector<SpinnerDot> dots(const Rect& r, float phase);

    void draw(DeviceContext& dc, const Rect& r, uint32_t ms) override;
    void step(uint32_t elapsed_ms) override;
};

class ZoomAnimation : public WindowAnimation {
public:
    static constexpr float CURVE_NONE = -3.4028235e38f;
    static constexpr uint32_t DURATION_MS = 500;
    static constexpr uint32_t FRAME_MS = 25;

    DIB* image = nullptr; // borrowed
    uint32_t draw_option = 0;
    Rect from;
    Rect to;
    Rect current;
    float fraction = 0.0f;
    uint32_t elapsed = 0;
    uint32_t duration = DURATION_MS;
    float curve = CURVE_NONE;
    // The frames moved since the start.
    int frames = 0;

    void start(WindowBase& w, const Rect& from_rect, const Rect& to_rect);
    // The rectangle at fraction f of the way (the curve applied when set).
    Rect rect_at(float f) const;

    void draw(DeviceContext& dc, const Rect& r, uint32_t ms) override;
    void step(uint32_t elapsed_ms) override;
};

} // namespace kx
