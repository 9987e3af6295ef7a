/*
 * Runs four writers and four readers at once on one registry tree inside a single process, then
 * counts what is left. The settings folder is switched through XDG_CONFIG_HOME before the first
 * thread starts. Threads only note failures in a shared vector, which the main thread judges after
 * joining them all.
 */
#include "platform/registry/pf_registry.h"

#include "platform/runtime/pf_error.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

// Threads of one process writing and reading one tree through handles of
// their own: every write lands, and no reader sees a half-made key.
TEST(PfRegistryThreads, WritersAndReadersShareOneTree)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    const std::string config = test_world::temp_folder("regthreads");
    ASSERT_FALSE(config.empty());
    // Done while there is only one thread, since changing the environment while another thread
    // reads it is not safe.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    constexpr int threads = 4;
    constexpr int each = 10;
    std::vector<std::thread> pool;
    // One slot for each thread, writers in 0 to 3 and readers in 4 to 7, so no two threads touch
    // the same element and no lock is needed.
    std::vector<int> failures(threads * 2, 0);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        pool.emplace_back([t, &failures] {
            const std::u16string path = u"Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
            HKEY k = 0;
            if (pf_reg_create_key_w(PF_HKEY_CURRENT_USER, path.c_str(), PF_KEY_ALL_ACCESS, &k, nullptr) != 0) {
                ++failures[t];
                return;
            }
            for (uint32_t i = 0; i < each; ++i) {
                const char16_t name[2] = {static_cast<char16_t>(u'a' + i), 0};
                if (pf_reg_set_value_w(k, name, PF_REG_DWORD, &i, 4) != 0)
                    ++failures[t];
            }
            (void)pf_reg_close_key(k);
        });
        pool.emplace_back([t, &failures] {
            HKEY k = 0;
            for (int i = 0; i < 50; ++i) {
                const uint32_t e = pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Threads", PF_KEY_READ, &k);
                // Normal until the first writer has made "Threads"; no handle was opened, so there
                // is none to close.
                if (e == PF_ERROR_FILE_NOT_FOUND)
                    continue;
                uint32_t subkeys = 0;
                if (e != 0 || pf_reg_query_info_key(k, &subkeys, nullptr) != 0 || subkeys > threads)
                    ++failures[threads + t];
                (void)pf_reg_close_key(k);
            }
        });
    }
    for (std::thread& th : pool)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    HKEY k = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Threads", PF_KEY_READ, &k), 0u);
    uint32_t subkeys = 0;
    ASSERT_EQ(pf_reg_query_info_key(k, &subkeys, nullptr), 0u);
    EXPECT_EQ(subkeys, static_cast<uint32_t>(threads));
    for (int t = 0; t < threads; ++t) {
        HKEY sub = 0;
        const std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
        ASSERT_EQ(pf_reg_open_key_w(k, name.c_str(), PF_KEY_READ, &sub), 0u);
        uint32_t values = 0;
        ASSERT_EQ(pf_reg_query_info_key(sub, nullptr, &values), 0u);
        // Each writer set ten names, 'a' to 'j', in a key of its own, so a smaller count means a
        // lost write.
        EXPECT_EQ(values, static_cast<uint32_t>(each));
        EXPECT_EQ(pf_reg_close_key(sub), 0u);
    }
    EXPECT_EQ(pf_reg_close_key(k), 0u);
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

} // namespace
