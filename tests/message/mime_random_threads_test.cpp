// The random source of Message-IDs and boundaries drawn from many threads at
// once: every draw differs from every other (the thread sanitizer tree
// builds this test with the source alone).

#include "message/kx_mime_random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

TEST(MimeRandomThreads, DrawsNeverRepeatAcrossThreads)
{
    constexpr int k_threads = 8;
    constexpr int k_each = 20000;
    std::vector<std::vector<uint64_t>> draws(k_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&draws, t] {
            draws[t].reserve(k_each);
            for (int i = 0; i < k_each; ++i)
                draws[t].push_back(kx::mime_random_next());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint64_t> all;
    for (const auto& list : draws)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(k_threads * k_each));
}
