// The busy latch: its own flag until the window system installs its latch,
// then the installed one, and the flag again once it is removed.

#include "system/process/kx_busy_latch.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

int g_takes = 0;
int g_releases = 0;
bool counting_take()
{
    ++g_takes;
    return g_takes == 1;
}
void counting_release() { ++g_releases; }

TEST(BusyLatch, OwnFlagThenTheInstalledLatch)
{
    EXPECT_TRUE(busy_latch_take());
    EXPECT_FALSE(busy_latch_take()) << "long operations do not nest";
    busy_latch_release();
    EXPECT_TRUE(busy_latch_take());
    // The installed latch answers from now on; the flag is left as it was.
    busy_latch_hooks_set(counting_take, counting_release);
    EXPECT_TRUE(busy_latch_take());
    EXPECT_FALSE(busy_latch_take());
    busy_latch_release();
    EXPECT_EQ(g_takes, 2);
    EXPECT_EQ(g_releases, 1);
    busy_latch_hooks_set(nullptr, nullptr);
    EXPECT_FALSE(busy_latch_take()) << "the flag taken before the latch was installed is still taken";
    busy_latch_release();
    EXPECT_TRUE(busy_latch_take());
    busy_latch_release();
}

} // namespace
} // namespace kx
