// The list of operations for the next start under concurrent writers and
// replays (also run under ThreadSanitizer).

#include "files/ops/kx_file_copy.h"
#include "platform/fs/pf_pending.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

using namespace path_test;
using namespace file_test;

namespace {

class PendingList : public TempWork {};

// Operations recorded while the list is being replayed are never lost: an
// entry written to a list that the replay has just removed is written again
// to the new one.
TEST_F(PendingList, OperationsRecordedDuringAReplay)
{
    constexpr int k_threads = 4;
    constexpr int k_each = 150;
    for (int t = 0; t < k_threads; ++t)
        for (int i = 0; i < k_each; ++i)
            put(at("f" + std::to_string(t) + "-" + std::to_string(i)), "x");
    std::atomic<int> running{k_threads};
    std::atomic<int> refused{0};
    std::vector<std::thread> adders;
    for (int t = 0; t < k_threads; ++t)
        adders.emplace_back([&, t] {
            for (int i = 0; i < k_each; ++i)
                if (!pf_pending_add(at("f" + std::to_string(t) + "-" + std::to_string(i)).c_str(), nullptr))
                    ++refused;
            --running;
        });
    int done = 0;
    while (running > 0)
        done += file_operations_replay_pending();
    for (std::thread& a : adders)
        a.join();
    done += file_operations_replay_pending();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(done, k_threads * k_each);
    EXPECT_EQ(listing(dir), "");
}

} // namespace
