// LoadIcon from several threads at once: each stock icon, and each icon of
// a module, is made once and every thread gets the one handle.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win/pf_win_icon.h"

namespace kx {
namespace {

// An .ico file of one 16 x 16 image at 24 bits, all of it drawn.
std::vector<uint8_t> small_icon_file() {
    std::vector<uint8_t> f;
    auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) f.push_back(uint8_t(v >> (8 * b)));
    };
    const uint32_t image = 40 + 16 * 16 * 3 + 16 * 4;
    put(0, 2), put(1, 2), put(1, 2);
    put(16, 1), put(16, 1), put(0, 2), put(1, 2), put(24, 2), put(image, 4), put(22, 4);
    put(40, 4), put(16, 4), put(32, 4), put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int i = 0; i < 16 * 16; ++i) put(0x336699, 3);
    for (int i = 0; i < 16; ++i) put(0, 4);
    return f;
}

TEST(IconThreads, EveryThreadGetsTheOneSharedIcon) {
    const HINSTANCE instance = 0x6F0000;
    const std::vector<uint8_t> file = small_icon_file();
    for (uint32_t id = 1; id <= 4; ++id) ASSERT_TRUE(pf_icon_resource_add(instance, id, file.data(), file.size()));

    constexpr int threads = 6;
    constexpr uint32_t names = 7 + 4;
    std::vector<std::vector<HICON>> got(threads, std::vector<HICON>(names));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (uint32_t i = 0; i < names; ++i) {
                uint32_t n = (i + uint32_t(t)) % names;  // each thread in its own order
                got[size_t(t)][n] = n < 7 ? pf_load_icon_a(0, pf_make_int_resource_a(PF_IDI_APPLICATION + n))
                                          : pf_load_icon_w(instance, pf_make_int_resource_w(n - 6));
            }
        });
    for (std::thread& th : pool) th.join();
    for (uint32_t n = 0; n < names; ++n) {
        EXPECT_NE(got[0][n], 0u) << n;
        for (int t = 1; t < threads; ++t) EXPECT_EQ(got[size_t(t)][n], got[0][n]) << n;
    }
}

}  // namespace
}  // namespace kx
