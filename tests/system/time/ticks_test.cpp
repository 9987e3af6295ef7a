/*
 * Checks the tick helpers on a 32-bit millisecond counter that wraps. The pure arithmetic is given
 * its ticks directly, while the helpers that read the counter see g_now, which the fixture
 * installs as the tick source and takes out again afterwards. Tests that use the fixture must set
 * g_now before the call they check, as it keeps its value between tests.
 */
#include "system/time/kx_ticks.h"

#include "core/numbers/kx_numeric.h"
#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

uint32_t g_now = 0;
uint32_t fake_now() { return g_now; }

class Ticks : public testing::Test {
protected:
    void SetUp() override { pf_tick_source_set(fake_now); }
    void TearDown() override { pf_tick_source_set(nullptr); }
};

TEST(TickArithmetic, AcrossTheWrap)
{
    // 256 ticks lie on each side of the wrap, and the order of the arguments does not matter.
    EXPECT_EQ(ticks_between(0xFFFFFF00u, 0x00000100u), 512u);
    EXPECT_EQ(ticks_between(0x00000100u, 0xFFFFFF00u), 512u);
    EXPECT_EQ(ticks_compare(5, 5), 0);
    EXPECT_EQ(ticks_compare(0x00000010u, 0xFFFFFFF0u), 1);
    EXPECT_EQ(ticks_compare(0xFFFFFFF0u, 0x00000010u), -1);
    EXPECT_EQ(ticks_compare(200, 100), 1);
    EXPECT_EQ(ticks_earliest(0xFFFFFFF0u, 0x10u), 0xFFFFFFF0u);
    EXPECT_EQ(ticks_earliest(0x10u, 0xFFFFFFF0u), 0xFFFFFFF0u);
    EXPECT_EQ(ticks_difference64(5, 3), 2);
    EXPECT_EQ(ticks_difference64(3, 5), -2);
    // The 64-bit difference is a plain subtraction that knows nothing of the wrap: 0 counts as
    // 4294967295 before 0xFFFFFFFF, not one after it.
    EXPECT_EQ(ticks_difference64(0, 0xFFFFFFFFu), -0xFFFFFFFFll);
    EXPECT_EQ(ticks_difference_or_zero(5, 3), 2u);
    EXPECT_EQ(ticks_difference_or_zero(3, 5), 0u);
    // 10000 units make a millisecond, and the remainder of 6789 is dropped.
    EXPECT_EQ(hundred_ns_to_ms(123456789), 12345);

    static const struct {
        uint32_t a, b;
        bool reached;
    } rows[] = {
        {100, 100, true}, {101, 100, true}, {99, 100, false},
        {0x7FFFFFFFu, 0, true}, {0x80000000u, 0, false},  // more than 24.8 days ahead reads as behind
        {0x10, 0xFFFFFFF0u, true}, {0xFFFFFFF0u, 0x10, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.a << " vs " << r.b);
        EXPECT_EQ(tick_reached(r.a, r.b), r.reached);
    }
}

TEST_F(Ticks, ExpiryAndSinceUseTheCounter)
{
    g_now = 5; // the counter wrapped since the deadline was set
    EXPECT_TRUE(tick_expired(0xFFFFFFFBu));
    EXPECT_FALSE(tick_expired(15));
    EXPECT_TRUE(tick_expired(5));
    EXPECT_EQ(ticks_since(0xFFFFFFFBu), 10u);
    EXPECT_EQ(tick_count(), 5u);
}

TEST_F(Ticks, ThrottleLetsAboutThreeRefreshesASecond)
{
    uint32_t stored = 0;
    g_now = 1000;
    EXPECT_TRUE(ticks_throttle(stored));
    EXPECT_EQ(stored, 1000u);
    g_now = 1100;
    EXPECT_FALSE(ticks_throttle(stored));
    // A refused call leaves the stored tick alone; otherwise frequent calls would keep putting off
    // the next refresh.
    EXPECT_EQ(stored, 1000u);
    g_now = 1333;
    EXPECT_TRUE(ticks_throttle(stored));
    EXPECT_EQ(stored, 1333u);
}

TEST_F(Ticks, ReseedAddsTheTickCount)
{
    random_seed_set(1000);
    g_now = 234;
    // The answer is the old state, 1000; the new one is 1000 + 234.
    EXPECT_EQ(random_reseed_with_ticks(), 1000u);
    EXPECT_EQ(random_state_get(), 1234u);
}

} // namespace
