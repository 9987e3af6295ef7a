// The spinner and zoom animations.

#include "dialogs/kx_animations.h"

#include "core/numbers/kx_numeric.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>

namespace kx {

// Runs two window animations on the ticks of their base class. For the spinner, step only asks for
// a repaint and draw moves the phase on, works out the dots and paints them. For the zoom the work
// is split the other way: step moves the rectangle and draw just paints the image into it. Both
// start functions must run before the first tick, since they set the rectangle and the frame
// interval.
const uint32_t SPINNER_COLOURS[10] = {0x000808F8, 0x000895F8, 0x0008F8CD, 0x0008F841, 0x005DF808,
                                      0x00EAF808, 0x00F87908, 0x00F80825, 0x00F808B1, 0x00B108F8};

namespace {

constexpr double k_two_pi = 6.283185307179586;

// Rounds to the nearest pixel, halves away from zero: from 10 to 20 at 0.25 gives 10 + 3 = 13, and
// from 20 to 10 gives 17.
int32_t lerp_edge(int32_t a, int32_t b, float f) { return a + int32_t(std::lround(double(b - a) * f)); }

} // namespace

// --- Spinner ---

SpinnerAnimation::SpinnerAnimation()
{
    phase = float(double(random_next() & 0x7fffffffu) * (1.0 / 2147483648.0));
}

void SpinnerAnimation::start(WindowBase& w)
{
    Rect r = w.content_rect_get();
    const int32_t inset = points_to_pixels(&w, 8.0);
    r.left += inset;
    r.top += inset;
    r.right -= inset;
    r.bottom -= inset;
    WindowAnimation::start(&w);
    rect_set(r);
    interval = 50;
}

// Each dot trails the one before by 0.05 of a loop and has 0.9 of its radius. With r 100 pixels
// wide, dot 0 has radius 9 and h is 45; at phase 0 it lies at cx + 45, cy. The height of r sets
// only the centre, as the curve is scaled by the width alone.
std::vector<SpinnerDot> SpinnerAnimation::dots(const Rect& r, float phase_now)
{
    std::vector<SpinnerDot> out;
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    const int32_t w = r.right - r.left + 1;
    double radius = w * 0.09;
    const int32_t h = (w - int32_t(std::ceil(radius))) / 2;
    for (int i = 0; i < 10; ++i) {
        const double d = 0.05 * i;
        const double t = k_two_pi * (double(phase_now) - d);
        const double s = 2.0 / (3.0 - std::cos(2 * t));
        out.push_back({cx + int32_t(std::cos(t) * s * h), cy + int32_t(std::sin(2 * t) * s * 0.5 * h),
                       int32_t(radius)});
        radius *= 0.9;
    }
    return out;
}

void SpinnerAnimation::draw(DeviceContext& dc, const Rect& r, uint32_t ms)
{
    // One loop is 1.0 of phase, so it takes 2000 ms; a 50 ms frame adds 0.025.
    phase += float(ms * 0.0005);
    const std::vector<SpinnerDot> all = dots(r, phase);
    for (size_t i = 0; i < all.size(); ++i) {
        const SpinnerDot& d = all[i];
        dc.ellipse_fill(Rect(d.x - d.radius, d.y - d.radius, d.x + d.radius, d.y + d.radius), SPINNER_COLOURS[i]);
    }
}

void SpinnerAnimation::step(uint32_t) { invalidate(); }

// --- Zoom ---

void ZoomAnimation::start(WindowBase& w, const Rect& from_rect, const Rect& to_rect)
{
    from = from_rect;
    to = to_rect;
    current = from_rect;
    elapsed = 0;
    fraction = 0.0f;
    frames = 0;
    duration = DURATION_MS;
    WindowAnimation::start(&w);
    rect_set(from_rect);
    interval = FRAME_MS;
}

Rect ZoomAnimation::rect_at(float f) const
{
    if (curve != CURVE_NONE)
        f = contrast_curve(f, curve);
    return Rect(lerp_edge(from.left, to.left, f), lerp_edge(from.top, to.top, f), lerp_edge(from.right, to.right, f),
                lerp_edge(from.bottom, to.bottom, f));
}

void ZoomAnimation::step(uint32_t elapsed_ms)
{
    elapsed += elapsed_ms;
    // The tick that reaches the duration only stops, so fraction stays below 1 and a zero duration
    // never gets to the division.
    if (elapsed >= duration) {
        stop();
        return;
    }
    fraction = float(double(elapsed) / double(duration));
    const Rect before = current;
    current = rect_at(fraction);
    ++frames;
    rect_set(current);
    // The area covers the old and the new rectangle, or the image would leave a trail behind it.
    if (window) {
        window->invalidate_rect(std::min(before.left, current.left), std::min(before.top, current.top),
                                std::max(before.right, current.right), std::max(before.bottom, current.bottom));
    }
}

void ZoomAnimation::draw(DeviceContext& dc, const Rect& r, uint32_t)
{
    if (image)
        image->draw(&dc, r);
}

} // namespace kx
