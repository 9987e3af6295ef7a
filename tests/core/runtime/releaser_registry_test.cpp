// The registry of low-memory releasers as a hash table: registration order,
// removals and additions while a pass walks it.

#include "core/runtime/kx_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string g_calls;

class Named final : public LowMemoryReleaser {
public:
    explicit Named(char name) : name_(name) {}
    bool release() override
    {
        g_calls += name_;
        return false;
    }

private:
    char name_;
};

// Runs an action the first time it is asked to release.
class Acting : public LowMemoryReleaser {
public:
    // The action may change the registry while a pass is walking it, which is the situation the
    // tests below need.
    explicit Acting(std::function<void()> action) : action_(std::move(action)) {}
    bool release() override
    {
        g_calls += '*';
        if (action_) {
            // The action is moved out and the member cleared before it runs, because a moved-from
            // std::function is not guaranteed to be empty. A later pass then only logs the star.
            auto act = std::move(action_);
            action_ = nullptr;
            act();
        }
        return true;
    }

private:
    std::function<void()> action_;
};

// Removing each index divisible by 3 takes out 167 of the 500 entries, and the remaining 333 must
// keep their order across the gaps.
TEST(ReleaserRegistry, ManyReleasersAreCalledInRegistrationOrder)
{
    std::vector<std::unique_ptr<Named>> all;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        all.push_back(std::make_unique<Named>(static_cast<char>('A' + i % 26)));
        if (i % 3)
            expected += static_cast<char>('A' + i % 26);
    }
    for (int i = 0; i < 500; i += 3)
        all[i].reset();
    g_calls.clear();
    low_memory_release();
    EXPECT_EQ(g_calls, expected);
}

TEST(ReleaserRegistry, ALaterReleaserRemovedDuringAPassIsNotCalled)
{
    auto b = std::make_unique<Named>('b');
    Named* later = nullptr;
    Acting remover([&] { low_memory_unregister(later); });
    Named c('c');
    // Set after c is built, since c must be registered behind the remover; the lambda reads the
    // pointer only when the pass runs.
    later = &c;
    (void)b;
    g_calls.clear();
    EXPECT_TRUE(low_memory_release());
    EXPECT_EQ(g_calls, "b*");
}

TEST(ReleaserRegistry, AReleaserRegisteredDuringAPassIsCalledInIt)
{
    std::unique_ptr<Named> added;
    Acting adder([&] { added = std::make_unique<Named>('n'); });
    g_calls.clear();
    low_memory_release();
    EXPECT_EQ(g_calls, "*n");
    // The action is used up by now, so this time n is called as an ordinary entry.
    g_calls.clear();
    low_memory_release();
    EXPECT_EQ(g_calls, "*n");
}

} // namespace
