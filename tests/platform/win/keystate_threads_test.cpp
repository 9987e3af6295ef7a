// The key state changed from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/pf_win_internal.h"

#include "platform/win/pf_win_keystate.h"

namespace kx {
namespace {

// Two threads press and release the two Shift keys at once while each
// also keeps a thread table of its own: the reported shared key must end
// as the OR of both sides, and no thread's table may see another's keys.
TEST(KeyStateThreads, SidesChangedFromTwoThreadsStayConsistent) {
    pf_key_state_reset();
    constexpr int rounds = 2000;
    std::atomic<int> leaks{0};
    auto press = [&](int32_t vk, int32_t own) {
        for (int i = 0; i < rounds; ++i) {
            pf_key_state_set(vk, true);
            win::key_state_thread_set(own, true);
            pf_key_state_set(vk, false);
            uint8_t keys[256];
            pf_get_keyboard_state(keys);
            if (keys[PF_VK_LSHIFT] | keys[PF_VK_RSHIFT] | keys[PF_VK_SHIFT]) ++leaks;
            if (!(keys[own] & 0x80)) ++leaks;
        }
    };
    std::thread left(press, PF_VK_LSHIFT, PF_VK_A);
    std::thread right(press, PF_VK_RSHIFT, PF_VK_B);
    int torn = 0;
    for (int i = 0; i < rounds; ++i) {
        // This thread took no key: its table stays empty.
        if (pf_get_key_state(PF_VK_A) || pf_get_key_state(PF_VK_B) || pf_get_key_state(PF_VK_SHIFT)) ++torn;
    }
    left.join();
    right.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_SHIFT), 0);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_LSHIFT), 0);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_RSHIFT), 0);
}

}  // namespace
}  // namespace kx
