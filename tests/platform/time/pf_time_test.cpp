#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

uint32_t fixed_tick() { return 0xFFFFFFF0u; }

TEST(PfTime, TickCountAdvancesWithSleep)
{
    const uint32_t before = pf_tick_count();
    pf_sleep_ms(20);
    EXPECT_GE(pf_tick_count() - before, 20u);
}

TEST(PfTime, SourceCanBeReplacedAndRestored)
{
    pf_tick_source_set(fixed_tick);
    EXPECT_EQ(pf_tick_count(), 0xFFFFFFF0u);
    EXPECT_EQ(pf_tick_source_set(nullptr), &fixed_tick);
    EXPECT_NE(pf_tick_count(), 0xFFFFFFF0u);
}

} // namespace
