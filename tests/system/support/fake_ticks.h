#pragma once
// A millisecond counter of the test's own, for code that reads tick_count
// and sleeps: sleeping moves the counter on by the time asked instead of
// waiting, so a test runs its clock across the wrap at once and sees every
// pause the code takes.

#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kx::fake_ticks {

inline std::atomic<uint32_t> now{0};
inline std::vector<uint32_t> sleeps; // each pause asked for, in order

inline uint32_t read() { return now.load(); }
inline void sleep(uint32_t ms)
{
    sleeps.push_back(ms);
    now += ms;
}

// Installs the counter at start (by default just before the wrap) and the
// sleep that advances it.
class Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        now = 0xFFFFFF00u;
        sleeps.clear();
        pf_tick_source_set(read);
        pf_sleep_hook_set(sleep);
    }
    void TearDown() override
    {
        pf_tick_source_set(nullptr);
        pf_sleep_hook_set(nullptr);
    }
};

} // namespace kx::fake_ticks
