// The key state: down and toggle bits, the lock keys, the shared modifier
// keys over their left and right keys, the thread's 256-byte table.

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keystate.h"

namespace kx {
namespace {

struct KeyState : ::testing::Test {
    void SetUp() override { pf_key_state_reset(); }
    void TearDown() override { pf_key_state_reset(); }
};

bool down(int32_t vk) { return (pf_get_async_key_state(vk) & 0x8000) != 0; }
bool toggled(int32_t vk) { return (pf_get_async_key_state(vk) & 1) != 0; }

TEST_F(KeyState, LockKeysTurnOverOnEachPress) {
    for (int32_t vk : {PF_VK_CAPITAL, PF_VK_NUMLOCK, PF_VK_SCROLL}) {
        SCOPED_TRACE(vk);
        EXPECT_FALSE(toggled(vk));
        pf_key_state_set(vk, true);
        EXPECT_TRUE(down(vk));
        EXPECT_TRUE(toggled(vk));
        // Auto-repeat reports the key down again: no second turn.
        pf_key_state_set(vk, true);
        EXPECT_TRUE(toggled(vk));
        pf_key_state_set(vk, false);
        EXPECT_FALSE(down(vk));
        EXPECT_TRUE(toggled(vk));
        EXPECT_EQ(pf_get_async_key_state(vk), 1);
        pf_key_state_set(vk, true);
        pf_key_state_set(vk, false);
        EXPECT_FALSE(toggled(vk));
    }
    // Other keys never read toggled.
    pf_key_state_set(PF_VK_A, true);
    pf_key_state_set(PF_VK_A, false);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_A), 0);
}

TEST_F(KeyState, AnswersInEachCallsForm) {
    // The thread's state moves with the key messages it takes; here the
    // layer's own entry sets it as a taken message would.
    win::key_state_thread_set(PF_VK_A, true);
    // GetKeyState sign-extends the key byte; GetAsyncKeyState sets bit 15.
    EXPECT_EQ(uint16_t(pf_get_key_state(PF_VK_A)), 0xFF80);
    EXPECT_EQ(pf_get_async_key_state(PF_VK_A), 0) << "the reported state is another table";
    pf_key_state_set(PF_VK_A, true);
    EXPECT_EQ(uint16_t(pf_get_async_key_state(PF_VK_A)), 0x8000);
    EXPECT_LT(pf_get_key_state(PF_VK_A), 0);
    win::key_state_thread_set(PF_VK_NUMLOCK, true);
    EXPECT_EQ(uint16_t(pf_get_key_state(PF_VK_NUMLOCK)), 0xFF81);
    pf_key_state_set(PF_VK_NUMLOCK, true);
    EXPECT_EQ(uint16_t(pf_get_async_key_state(PF_VK_NUMLOCK)), 0x8001);
    for (int32_t vk : {0, -1, 256, 0x10000}) {
        EXPECT_FALSE(pf_key_state_set(vk, true));
        win::key_state_thread_set(vk, true);
        EXPECT_EQ(pf_get_key_state(vk), 0);
        EXPECT_EQ(pf_get_async_key_state(vk), 0);
    }
}

TEST_F(KeyState, SharedModifiersAreDownWhileEitherSideIs) {
    struct Pair {
        int32_t shared, left, right;
    } pairs[] = {
        {PF_VK_SHIFT, PF_VK_LSHIFT, PF_VK_RSHIFT},
        {PF_VK_CONTROL, PF_VK_LCONTROL, PF_VK_RCONTROL},
        {PF_VK_MENU, PF_VK_LMENU, PF_VK_RMENU},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.shared);
        pf_key_state_set(p.left, true);
        EXPECT_TRUE(down(p.shared));
        pf_key_state_set(p.right, true);
        pf_key_state_set(p.left, false);
        EXPECT_TRUE(down(p.shared)) << "the right key still holds it";
        EXPECT_FALSE(down(p.left));
        pf_key_state_set(p.right, false);
        EXPECT_FALSE(down(p.shared));
        // The shared key reported by itself is its left key.
        pf_key_state_set(p.shared, true);
        EXPECT_TRUE(down(p.left));
        EXPECT_FALSE(down(p.right));
        EXPECT_TRUE(down(p.shared));
        pf_key_state_set(p.shared, false);
        EXPECT_FALSE(down(p.left));
        EXPECT_FALSE(down(p.shared));
    }
}

TEST_F(KeyState, ThreadTableRoundTrips) {
    win::key_state_thread_set(PF_VK_RCONTROL, true);
    win::key_state_thread_set(PF_VK_CAPITAL, true);
    win::key_state_thread_set(PF_VK_CAPITAL, false);
    uint8_t keys[256];
    ASSERT_TRUE(pf_get_keyboard_state(keys));
    EXPECT_EQ(keys[PF_VK_RCONTROL], 0x80);
    EXPECT_EQ(keys[PF_VK_CONTROL], 0x80);
    EXPECT_EQ(keys[PF_VK_LCONTROL], 0);
    EXPECT_EQ(keys[PF_VK_CAPITAL], 0x01);
    EXPECT_EQ(keys[PF_VK_A], 0);

    // SetKeyboardState takes the bytes as they are, shared keys included,
    // for this thread only.
    uint8_t set[256] = {};
    set[PF_VK_SHIFT] = 0x80;
    set[PF_VK_NUMLOCK] = 0x01;
    set[PF_VK_LBUTTON] = 0x80;
    ASSERT_TRUE(pf_set_keyboard_state(set));
    EXPECT_LT(pf_get_key_state(PF_VK_SHIFT), 0);
    EXPECT_EQ(pf_get_key_state(PF_VK_LSHIFT), 0);
    EXPECT_EQ(pf_get_key_state(PF_VK_NUMLOCK), 1);
    EXPECT_LT(pf_get_key_state(PF_VK_LBUTTON), 0);
    EXPECT_EQ(pf_get_key_state(PF_VK_RCONTROL), 0);
    EXPECT_FALSE(down(PF_VK_SHIFT));
    int16_t elsewhere = -1;
    std::thread([&] { elsewhere = pf_get_key_state(PF_VK_SHIFT); }).join();
    EXPECT_EQ(elsewhere, 0);

    EXPECT_FALSE(pf_get_keyboard_state(nullptr));
    EXPECT_FALSE(pf_set_keyboard_state(nullptr));
}

}  // namespace
}  // namespace kx
