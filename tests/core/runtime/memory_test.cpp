/*
 * Tests how failed allocations are answered: release passes over the registered releasers,
 * retries, and at last a report or an exception. The Memory fixture puts flaky_realloc behind the
 * program's allocator, so a test sets g_failures to choose how many calls fail and reads g_calls
 * to see how many were made. Releasers write one letter each into g_log, which shows who was
 * called and in what order. Cases that end the process or change it for good run as death tests in
 * a child, where the exit code or the printed report gives the result.
 */
#include "core/runtime/kx_memory.h"

#include "platform/runtime/pf_alloc.h"
#include "platform/runtime/pf_fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

using testing::HasSubstr;
using testing::Not;

// Calls are recorded in one log so that their order shows. It allocates
// nothing, since releasers run while allocations are made to fail.
struct CallLog {
    // Only the first n bytes count and there is no terminator, so readers must go by n.
    char text[4096];
    size_t n = 0;
    CallLog& operator+=(char c)
    {
        // Letters past 4096 are dropped silently, which lets the test with 50000 passes log
        // without overrunning the buffer.
        if (n < sizeof text)
            text[n++] = c;
        return *this;
    }
    void clear() { n = 0; }
    bool empty() const { return n == 0; }
    // Unlike appending, comparing builds a std::string and may allocate, so tests with a large
    // failure budget set g_failures back to 0 before they compare.
    bool operator==(const char* expected) const { return std::string(text, n) == expected; }
    friend std::ostream& operator<<(std::ostream& os, const CallLog& log) { return os << std::string(log.text, log.n); }
} g_log;

// Building one registers it through the base class and destroying it removes it, so a local
// variable is enough to take part in the passes. It frees no memory: the flag is merely the answer
// that release() gives.
class TestReleaser final : public LowMemoryReleaser {
public:
    TestReleaser(char name, bool frees) : name_(name), frees_(frees) {}
    bool release() override
    {
        g_log += name_;
        return frees_;
    }

private:
    char name_;
    bool frees_;
};

class ThrowingReleaser : public LowMemoryReleaser {
public:
    bool release() override
    {
        // Logged before the throw, so the log proves that the call took place.
        g_log += 'T';
        throw std::runtime_error("releaser failed");
    }
};

// Allocator seam: fail the next `g_failures` calls, then behave.
int g_failures = 0;
// Counts failed and successful calls alike, so a request that fails three times and then succeeds
// adds 4.
int g_calls = 0;
// With g_failures at 3, the first three calls return null and the fourth reaches realloc. As with
// realloc itself, a null result leaves the old block untouched.
void* flaky_realloc(void* block, size_t size)
{
    ++g_calls;
    if (g_failures > 0) {
        --g_failures;
        return nullptr;
    }
    return std::realloc(block, size);
}

// The releasing flag stays set after a pass and the counters are global, so SetUp resets them for
// each test. No new-handler is installed here; tests that need one set it themselves. TearDown
// takes out both hooks, so that nothing after the test allocates through them.
class Memory : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_failures = 0;
        g_calls = 0;
        low_memory_releasing_set(false);
        pf_realloc_hook_set(flaky_realloc);
    }
    void TearDown() override
    {
        pf_realloc_hook_set(nullptr);
        pf_new_handler_set(nullptr);
    }
};

// The handler and a willing releaser are both in place, so the empty log shows that a successful
// first try consults neither.
TEST_F(Memory, FirstTrySucceedingTouchesNothing)
{
    pf_new_handler_set(out_of_memory_handler);
    TestReleaser a('a', true);
    void* p = mem_realloc(nullptr, 100);
    ASSERT_NE(p, nullptr);
    std::free(p);
    EXPECT_EQ(g_log, "");
    EXPECT_FALSE(low_memory_releasing_get());
}

// The result is true as soon as one releaser reports success, yet the pass does not stop there: b
// is still called after a.
TEST_F(Memory, PassCallsEveryReleaserInRegistrationOrder)
{
    TestReleaser a('a', true), b('b', false);
    EXPECT_TRUE(low_memory_release());
    EXPECT_EQ(g_log, "ab");
    EXPECT_TRUE(low_memory_releasing_get());
}

TEST_F(Memory, PassWithoutReleasersStillSetsTheFlag)
{
    EXPECT_FALSE(low_memory_release());
    EXPECT_TRUE(low_memory_releasing_get());
}

// The constructor has already registered a, so the explicit call adds no second entry: one removal
// succeeds and the next returns false.
TEST_F(Memory, RegistrationIsASet)
{
    {
        TestReleaser a('a', false);
        low_memory_register(&a);
        EXPECT_TRUE(low_memory_unregister(&a));
        EXPECT_FALSE(low_memory_unregister(&a));
        low_memory_release();
        EXPECT_EQ(g_log, "");
        low_memory_register(&a); // the destructor removes it again
    }
    low_memory_release();
    EXPECT_EQ(g_log, "");
}

// The exception stays inside the pass. The releasers after the throwing one are not called, but
// the success that a reported before it is kept in the result.
TEST_F(Memory, AThrowingReleaserEndsThePassWithWhatItHad)
{
    TestReleaser a('a', true);
    ThrowingReleaser t;
    TestReleaser b('b', true);
    EXPECT_TRUE(low_memory_release());
    EXPECT_EQ(g_log, "aT");
}

// A releaser that unregisters itself, and one that unregisters an earlier
// entry, while the pass walks the registry.
class SelfRemovingReleaser : public LowMemoryReleaser {
public:
    // The object removes the releaser handed in here, which it does not own. A later pass asks for
    // the same removal again, which then simply finds nothing.
    explicit SelfRemovingReleaser(LowMemoryReleaser* victim) : victim_(victim) {}
    bool release() override
    {
        g_log += 's';
        low_memory_unregister(victim_);
        return true;
    }

private:
    LowMemoryReleaser* victim_;
};

// Here a lies behind the walk when s removes it. If the later entries moved up by one place, b
// would be passed over, so the log must read "asb" and then "sb".
TEST_F(Memory, RemovalDuringAPassSkipsNobody)
{
    TestReleaser a('a', false);
    SelfRemovingReleaser s(&a);
    TestReleaser b('b', false);
    EXPECT_TRUE(low_memory_release());
    EXPECT_EQ(g_log, "asb");
    g_log.clear();
    low_memory_release();
    EXPECT_EQ(g_log, "sb");
}

// Each of the three failures runs the handler and with it one release pass, giving "aaa", and the
// fourth call succeeds.
TEST_F(Memory, ReallocRetriesThroughTheHandler)
{
    pf_new_handler_set(out_of_memory_handler);
    TestReleaser a('a', true);
    g_failures = 3;
    void* p = mem_realloc(nullptr, 64);
    ASSERT_NE(p, nullptr);
    std::free(p);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(g_log, "aaa");
}

// The first request takes three calls, two failed and one good. In the second, one call fails, b
// frees nothing and the request ends, which brings the total to 4.
TEST_F(Memory, ReallocOrNullReleasesBetweenTriesAndGivesUpWhenNothingIsFreed)
{
    TestReleaser a('a', true);
    g_failures = 2;
    void* p = mem_realloc_or_null(nullptr, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_log, "aa");

    TestReleaser b('b', false);
    low_memory_unregister(&a);
    g_log.clear();
    g_failures = 1000;
    void* q = mem_realloc_or_null(p, 128);
    g_failures = 0;
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(g_log, "b");
    std::free(p); // the old block is still the caller's
}

// The releaser claims success each time, so only the limit on tries can end the request; it allows
// 100 calls of the allocator.
TEST_F(Memory, ReallocOrNullStopsAfterAHundredTries)
{
    TestReleaser a('a', true);
    g_failures = 1000;
    void* p = mem_realloc_or_null(nullptr, 64);
    g_failures = 0;
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_calls, 100);
}

// The registry grows past the chains it starts with as releasers come,
// taking its memory straight from the C library: registering starts no
// release pass even while every allocation through the program's own
// allocator fails.
TEST_F(Memory, TheRegistryGrowsWithoutAReleasePass)
{
    constexpr int k_count = 500; // far more than its 63 first chains
    // Static storage and placement new keep the test's own objects off the allocator, so any
    // counted call would come from the registration. The destructors must then be called by hand.
    alignas(TestReleaser) static unsigned char storage[k_count][sizeof(TestReleaser)];
    TestReleaser* releasers[k_count];
    g_failures = 1 << 30;
    for (int i = 0; i < k_count; ++i)
        releasers[i] = new (storage[i]) TestReleaser(static_cast<char>('a' + i % 26), false);
    EXPECT_EQ(g_calls, 0);
    g_failures = 0;
    EXPECT_FALSE(low_memory_release());
    ASSERT_EQ(static_cast<int>(g_log.n), k_count);
    // The letters repeat after 26, so entry 27 is 'b' again.
    for (int i = 0; i < k_count; ++i)
        ASSERT_EQ(g_log.text[i], 'a' + i % 26) << "registration order at " << i;
    // Removes the entries with even index, which leaves 250 in the registry; the odd ones follow
    // below until it is empty.
    for (int i = 0; i < k_count; i += 2)
        releasers[i]->~TestReleaser();
    g_log.clear();
    low_memory_release();
    ASSERT_EQ(static_cast<int>(g_log.n), k_count / 2);
    for (int i = 1; i < k_count; i += 2)
        releasers[i]->~TestReleaser();
    g_log.clear();
    low_memory_release();
    EXPECT_TRUE(g_log.empty());
}

// Registrations and removals on several threads while passes run on
// another. The releasers are built beforehand: a pass can reach a releaser
// from its base constructor on, before the derived part exists.
TEST_F(Memory, ReleasersCanComeAndGoOnOtherThreadsDuringPasses)
{
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<TestReleaser>> pool;
    for (int i = 0; i < 6; ++i)
        pool.push_back(std::make_unique<TestReleaser>('r', false));
    std::vector<std::thread> churn;
    for (int t = 0; t < 3; ++t)
        churn.emplace_back([&, t] {
            // Thread 1, for example, owns entries 2 and 3. No releaser is shared between two
            // threads, so each removal and registration has a single caller.
            TestReleaser* mine[2] = {pool[2 * t].get(), pool[2 * t + 1].get()};
            // The flag is read only at the top of the loop, so a thread always leaves with both of
            // its releasers registered. The final pass relies on this to find all six.
            while (!stop) {
                for (TestReleaser* r : mine)
                    low_memory_unregister(r);
                for (TestReleaser* r : mine)
                    low_memory_register(r);
            }
        });
    std::thread passes([&] {
        for (int i = 0; i < 200; ++i)
            low_memory_release();
    });
    // The passes finish first and only then are the other threads told to stop, so registrations
    // keep changing during the passes.
    passes.join();
    stop = true;
    for (auto& t : churn)
        t.join();
    g_log.clear();
    EXPECT_FALSE(low_memory_release());
    EXPECT_EQ(g_log, "rrrrrr");
}

TEST(MemoryAdvice, DefaultAndReplacement)
{
    out_of_memory_advice_default();
    EXPECT_STREQ(out_of_memory_advice_get(), "Make sure the hard drive is not full.");
    static const char k_threads[] = "Reduce the number of threads.";
    out_of_memory_advice_set(k_threads);
    // Compares addresses, not text: the setter keeps the pointer it is given, so the string has to
    // outlive its use. The default is restored afterwards because the advice is shared by the
    // whole process.
    EXPECT_EQ(out_of_memory_advice_get(), k_threads);
    out_of_memory_advice_default();
}

// The states below last for the rest of the process, so each runs in a
// child process.

void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }
// Has no failure budget, so a request can end only through the limits of the code under test.
void* always_fail(void*, size_t) { return nullptr; }

// 1000 is 3E8 in hexadecimal, padded to eight digits. The closing marker directly after the size
// shows that the report ends there, and exit code 1 must follow even though print_report returns.
TEST(MemoryDeathTest, OutOfMemoryReportNamesTheSizeAndAdviceButNoRawMemory)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            out_of_memory_handler_install();
            pf_realloc_hook_set(always_fail);
            mem_realloc(nullptr, 1000);
        },
        testing::ExitedWithCode(1),
        testing::AllOf(HasSubstr("[report]Out Of Memory.\r\nAdvice: Make sure the hard drive is not full.\r\n"
                                 "Requested size = 1000 (0x000003E8)[/report]"),
                       Not(HasSubstr("Stack")), Not(HasSubstr("11223344"))));
}

// The volatile pointer keeps the compiler from dropping an allocation whose result is not used.
TEST(MemoryDeathTest, OperatorNewSharesTheReport)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            out_of_memory_handler_install();
            pf_realloc_hook_set(always_fail);
            static char* volatile kept = new char[4096];
            (void)kept;
        },
        testing::ExitedWithCode(1), HasSubstr("Requested size = 4096 (0x00001000)"));
}

TEST(MemoryDeathTest, TheHundredthFailureEmptiesTheRegistryAndReports)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            out_of_memory_handler_install();
            TestReleaser a('a', true); // frees every time, yet cannot satisfy the request
            pf_realloc_hook_set(always_fail);
            mem_realloc(nullptr, 64);
        },
        testing::ExitedWithCode(1), HasSubstr("[report]Out Of Memory."));
}

// With no handler installed the raise must throw. The log is cleared after it, so only the two
// later passes count; registering a again does not bring it back. If nothing is thrown, the child
// does not reach exit and the test fails.
TEST(MemoryDeathTest, RaiseWithoutHandlerThrowsBadAllocation)
{
    EXPECT_EXIT(
        {
            TestReleaser a('a', true);
            try {
                out_of_memory_raise(10);
            } catch (const std::bad_alloc& e) {
                g_log.clear();
                low_memory_release(); // the registry is forgotten
                low_memory_register(&a);
                low_memory_release();
                std::exit(std::string(e.what()) == "bad allocation" && g_log.empty() ? 0 : 2);
            }
        },
        testing::ExitedWithCode(0), "");
}

// After that many passes, the next one reports false without calling a. A second allocator call
// would succeed, as only one failure is planned, so the null result and the count of 1 show that
// no retry is made.
TEST(MemoryDeathTest, NoReleaserIsCalledAfter50000Passes)
{
    EXPECT_EXIT(
        {
            TestReleaser a('a', true);
            for (int i = 0; i < 50000; ++i)
                low_memory_release();
            g_log.clear();
            bool freed = low_memory_release();
            pf_realloc_hook_set(flaky_realloc);
            g_failures = 1;
            g_calls = 0;
            void* p = mem_realloc_or_null(nullptr, 8);
            std::exit(!freed && g_log.empty() && p == nullptr && g_calls == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
