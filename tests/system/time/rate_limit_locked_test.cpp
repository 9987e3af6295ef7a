// Many threads share one locked rule, as the mass-mail workers share a
// throttle: every item the rule admits is counted once. Also run under
// ThreadSanitizer.

#include "system/time/kx_rate_limit.h"

#include "core/string/kx_string.h"
#include "platform/time/pf_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kx;

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t fixed_now() { return g_now.load(); }

class RateLimitShared : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 0xFFFFFFF0u;
        pf_tick_source_set(fixed_now);
    }
    void TearDown() override { pf_tick_source_set(nullptr); }
};

constexpr int k_threads = 8;
constexpr int k_tries = 2000;

// Runs k_threads workers that each take k_tries times (and give back what
// they got when give_back is set) while one more thread reads the rule;
// returns how many takes were admitted. most_held receives the most items
// held at once.
int admitted_by(RateLimitLocked& rule, bool give_back, int* most_held = nullptr)
{
    std::atomic<int> admitted{0};
    std::atomic<int> held{0};
    std::atomic<int> most{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        String text;
        while (!done.load()) {
            (void)rule.is_open();
            rule.describe(text);
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < k_threads; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < k_tries; ++i)
                if (rule.take(false) == 0) {
                    ++admitted;
                    if (give_back) {
                        const int now_held = ++held;
                        int seen = most.load();
                        while (now_held > seen && !most.compare_exchange_weak(seen, now_held)) {
                        }
                        --held;
                        rule.give_back();
                    }
                }
        });
    for (auto& t : workers)
        t.join();
    done = true;
    reader.join();
    if (most_held)
        *most_held = most.load();
    return admitted.load();
}

TEST_F(RateLimitShared, PerSpanAdmitsExactlyItsLimit)
{
    RateLimitLocked rule;
    rule.set_per_span(5000, 60000);
    EXPECT_EQ(admitted_by(rule, false), 5000);
    EXPECT_EQ(rule.take(true), 0xFFFFFFF0u + 60000);
}

TEST_F(RateLimitShared, AtOnceCountsBalance)
{
    RateLimitLocked rule;
    rule.mode = 3;
    rule.limit = 3;
    rule.span = 100;
    int most_held = 0;
    EXPECT_GT(admitted_by(rule, true, &most_held), 0);
    EXPECT_LE(most_held, 3);
    EXPECT_EQ(rule.count, 0); // every place taken was given back
}

} // namespace
