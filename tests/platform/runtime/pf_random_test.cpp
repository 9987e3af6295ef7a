#include "platform/runtime/pf_random.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kx;

namespace {

TEST(PfRandom, FillsEveryByteAndNeverRepeats)
{
    unsigned char a[4096];
    unsigned char b[4096];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    ASSERT_TRUE(pf_random_bytes(a, sizeof a));
    ASSERT_TRUE(pf_random_bytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    // The last bytes were written too: a 64-byte run of zeros at the end has
    // a chance of 2^-512.
    static const unsigned char zeros[64] = {};
    EXPECT_NE(std::memcmp(a + sizeof a - 64, zeros, 64), 0);
    EXPECT_TRUE(pf_random_bytes(a, 0));
}

} // namespace
