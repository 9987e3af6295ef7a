// Threads of one process changing and reading one profile file at once:
// the calls take turns, so no change is lost and no read sees a part.

#include "platform/registry/pf_profile.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The default differs from the value the writers store, so a lost key cannot pass for a written
// one.
std::u16string get(const std::u16string& file, const std::u16string& key)
{
    char16_t buf[64];
    return std::u16string(buf, pf_get_private_profile_string_w(u"s", key.c_str(), u"<none>", buf, 64, file.c_str()));
}

TEST(ProfileThreads, WritersOfOneFileLoseNothing)
{
    const std::string dir = test_world::temp_folder("profile-threads");
    ASSERT_FALSE(dir.empty());
    const std::u16string file = W(dir + "/threads.ini");
    constexpr int k_threads = 4, k_keys = 40;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; file is shared by reference and
    // outlives the threads, which are joined below.
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_keys; ++i) {
                // Names such as t2k7 are unique to a thread, so the 160 writes never replace one
                // another.
                const std::u16string key = W("t" + std::to_string(t) + "k" + std::to_string(i));
                EXPECT_TRUE(pf_write_private_profile_string_w(u"s", key.c_str(), u"v", file.c_str()));
                EXPECT_EQ(get(file, key), u"v");
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Looks again after the joins, since a later save by another thread could drop a key already
    // read back successfully.
    for (int t = 0; t < k_threads; ++t)
        for (int i = 0; i < k_keys; ++i) {
            const std::u16string key = W("t" + std::to_string(t) + "k" + std::to_string(i));
            EXPECT_EQ(get(file, key), u"v");
        }
}

} // namespace
