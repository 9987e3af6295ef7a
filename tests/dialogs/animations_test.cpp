// The spinner's frame and the zoom's flight, driven by ticks of the test
// clock.

#include "dialogs/kx_animations.h"

#include "tests/controls/controls_world.h"

#include <cmath>

namespace kx {
namespace {

using controls_world::ControlsTest;
using controls_world::g_clock;

using AnimationsTest = ControlsTest;

// 500 ms / 25 ms = 20 frames. Ticks 1 to 20 fall at 0, 25, ... 475 ms and each shows a frame; tick
// 21 falls at 500 ms and only stops the flight, hence 21 ticks for 20 frames.
TEST_F(AnimationsTest, AZoomOf500MsIn25MsTicksShowsAbout20FramesAndStops)
{
    ZoomAnimation zoom;
    zoom.start(w, Rect(0, 0, 99, 99), Rect(200, 100, 239, 139));
    ASSERT_TRUE(zoom.running());
    int ticks = 0;
    // The bound of 100 ends the loop with a failed check instead of a hang if the zoom never
    // stops.
    while (zoom.running() && ticks < 100) {
        zoom.tick(g_clock);
        g_clock += ZoomAnimation::FRAME_MS;
        ++ticks;
    }
    EXPECT_FALSE(zoom.running());
    EXPECT_EQ(zoom.frames, 20);
    EXPECT_EQ(ticks, 21) << "stopped at the first tick at 500 ms";
}

TEST_F(AnimationsTest, TheSCurveAcceleratesAndDecelerates)
{
    // The end rectangles are set directly, without start, because rect_at needs no clock. Left
    // runs from 0 to 1000, so the straight flight at 0.25 is simply 250.
    ZoomAnimation zoom;
    zoom.from = Rect(0, 0, 100, 100);
    zoom.to = Rect(1000, 0, 1100, 100);
    struct Row {
        float f;
        bool slower; // with the curve, behind the straight flight
    };
    const Row rows[] = {{0.1f, true}, {0.25f, true}, {0.75f, false}, {0.9f, false}};
    for (const Row& r : rows) {
        zoom.curve = ZoomAnimation::CURVE_NONE;
        const int32_t straight = zoom.rect_at(r.f).left;
        EXPECT_NEAR(straight, 1000 * r.f, 1) << r.f;
        zoom.curve = -1.6f;
        const int32_t curved = zoom.rect_at(r.f).left;
        if (r.slower) {
            EXPECT_LT(curved, straight) << r.f;
        } else {
            EXPECT_GT(curved, straight) << r.f;
        }
    }
    // The curve lags in the first half and leads in the second, so it has to cross the straight
    // flight at the midpoint: 500 of 1000.
    zoom.curve = -1.6f;
    EXPECT_EQ(zoom.rect_at(0.5f).left, 500);
}

TEST_F(AnimationsTest, TheSpinnersDotsShrinkByATenthFrom9PercentOfTheWidth)
{
    // Rectangles include their right and bottom edges, so 0 to 199 is 200 wide and the first
    // radius is 200 * 0.09 = 18.
    const Rect r(0, 0, 199, 199);
    const std::vector<SpinnerDot> dots = SpinnerAnimation::dots(r, 0.0f);
    ASSERT_EQ(dots.size(), 10u);
    double radius = 200 * 0.09;
    for (const SpinnerDot& d : dots) {
        EXPECT_EQ(d.radius, int32_t(radius));
        // The running radius keeps its fraction and is truncated only for the comparison: 18,
        // 16.2, 14.58, 13.12 give 18, 16, 14, 13. Shrinking the truncated values would give 12 for
        // the fourth dot.
        radius *= 0.9;
        EXPECT_LE(std::abs(d.x - 99), 100);
        EXPECT_LE(std::abs(d.y - 99), 100);
    }
    // At phase 0 the first dot stands right of the centre on the middle line.
    EXPECT_GT(dots[0].x, 99);
    EXPECT_EQ(dots[0].y, 99);
    SpinnerAnimation a, b;
    EXPECT_GE(a.phase, 0.0f);
    EXPECT_LT(a.phase, 1.0f);
    EXPECT_GE(b.phase, 0.0f);
}

} // namespace
} // namespace kx
