// The icon animation's frames and steps.

#include "client/icon_animation.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Feeds made-up tick values to IconAnimation, so a frame change is checked to the millisecond
// without a clock. restart() fixes the tick from which a frame's time counts, and step() then
// reports whether the frame moved. Both tests share this pattern, the second across the 32-bit
// limit.
TEST(IconAnimation, FramesStepByTheirTimes)
{
    IconAnimation a;
    EXPECT_EQ(a.default_time, 250);
    EXPECT_FALSE(a.step(1000)) << "no frames";
    EXPECT_EQ(a.frame(), nullptr);
    a.frame_add(nullptr, kx::HICON(0), false, 1500);
    a.frame_add(nullptr, kx::HICON(0), false);
    a.frame_add(nullptr, kx::HICON(0), false, 40);
    EXPECT_EQ(a.frame_time(0), 1500);
    EXPECT_EQ(a.frame_time(1), 250);
    EXPECT_EQ(a.frame_time(2), 40);
    EXPECT_EQ(a.frame_time(9), 250);
    a.restart(10000, 0);
    struct Step {
        uint32_t now;
        bool changed;
        int32_t frame;
    };
    // Starting at 10000, frame 0 ends at 10000 + 1500 = 11500, frame 1 at 11750 and frame 2 at
    // 11790, which leads back to frame 0.
    const Step steps[] = {
        {11499, false, 0}, {11500, true, 1}, {11749, false, 1}, {11750, true, 2},
        {11790, true, 0},  {11800, false, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(a.step(s.now), s.changed) << s.now;
        EXPECT_EQ(a.current, s.frame) << s.now;
    }
    a.paused = true;
    EXPECT_FALSE(a.step(99999));
    EXPECT_EQ(a.current, 0);
}

TEST(IconAnimation, TicksWrapAround)
{
    IconAnimation a;
    a.frame_add(nullptr, kx::HICON(0), false);
    a.frame_add(nullptr, kx::HICON(0), false);
    // 128 ms before the tick count returns to 0, so 0x7A (122) is 250 ms later.
    a.restart(0xFFFFFF80u, 0);
    EXPECT_FALSE(a.step(0x00000010u)) << "144 ms later, across the wrap: too soon";
    EXPECT_TRUE(a.step(0x0000007Au)) << "250 ms later";
    EXPECT_EQ(a.current, 1);
    // Restarted a frame's time in the past, the next step moves on.
    a.restart(500, 250);
    EXPECT_EQ(a.current, 0);
    EXPECT_TRUE(a.step(500));
}

} // namespace
