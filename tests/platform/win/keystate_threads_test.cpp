// The key state changed from several threads at once.

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/pf_win_keystate.h"

namespace kx {
namespace {

// Two threads press and release the two Shift keys at once; the shared key
// must end up as the OR of both, never torn between them.
TEST(KeyStateThreads, SidesChangedFromTwoThreadsStayConsistent) {
    pf_key_state_reset();
    constexpr int rounds = 2000;
    auto press = [](int32_t vk) {
        for (int i = 0; i < rounds; ++i) {
            pf_key_state_set(vk, true);
            pf_key_state_set(vk, false);
        }
    };
    std::thread left(press, PF_VK_LSHIFT);
    std::thread right(press, PF_VK_RSHIFT);
    uint8_t keys[256];
    int torn = 0;
    for (int i = 0; i < rounds; ++i) {
        pf_get_keyboard_state(keys);
        bool sides = ((keys[PF_VK_LSHIFT] | keys[PF_VK_RSHIFT]) & 0x80) != 0;
        if (sides != ((keys[PF_VK_SHIFT] & 0x80) != 0)) ++torn;
    }
    left.join();
    right.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_SHIFT), 0);
}

}  // namespace
}  // namespace kx
