/*
 * Tests how operator new and the handler slot behave when memory runs out, without using any up.
 * The fixture installs a realloc hook that fails on demand and a handler that records its calls;
 * each test sets how many failures to expect and what the handler answers.
 */
#include "platform/runtime/pf_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kx;

namespace {

// Requests of exactly this size fail while a test wants them to.
constexpr size_t k_failing_size = 777777;
int g_failures_left = 0;

// Fails for the one odd size alone, so other allocations made during a test, such as the
// framework's, go through.
void* failing_realloc(void* block, size_t size)
{
    if (size == k_failing_size && g_failures_left > 0) {
        --g_failures_left;
        return nullptr;
    }
    return std::realloc(block, size);
}

size_t g_handler_size = 0;
int g_handler_calls = 0;
// 1 asks for another try, 0 gives up.
int g_handler_answer = 0;

int recording_handler(size_t size)
{
    g_handler_size = size;
    ++g_handler_calls;
    return g_handler_answer;
}

class PfAlloc : public testing::Test {
protected:
    void SetUp() override
    {
        g_handler_calls = 0;
        g_handler_size = 0;
        // Kept so that TearDown can put back the handler that was there before.
        previous_ = pf_new_handler_set(recording_handler);
        pf_realloc_hook_set(failing_realloc);
    }
    void TearDown() override
    {
        pf_realloc_hook_set(nullptr);
        pf_new_handler_set(previous_);
    }
    pf_new_handler previous_ = nullptr;
};

TEST_F(PfAlloc, OperatorNewAsksTheHandlerWithTheRequestedSizeAndRetries)
{
    g_failures_left = 2;
    g_handler_answer = 1;
    // Two tries fail and the handler is asked after each; the third succeeds.
    auto block = std::make_unique<char[]>(k_failing_size);
    EXPECT_EQ(g_handler_calls, 2);
    EXPECT_EQ(g_handler_size, k_failing_size);
}

TEST_F(PfAlloc, OperatorNewThrowsBadAllocationWhenTheHandlerDeclines)
{
    g_failures_left = 1;
    g_handler_answer = 0;
    try {
        auto block = std::make_unique<char[]>(k_failing_size);
        FAIL() << "allocation should have failed";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(PfAlloc, NothrowNewReturnsNull)
{
    g_failures_left = 1;
    g_handler_answer = 0;
    char* p = new (std::nothrow) char[k_failing_size];
    EXPECT_EQ(p, nullptr);
    delete[] p;
}

TEST_F(PfAlloc, HandlerSlotReportsWhetherToRetry)
{
    // The slot holds what SetUp put there. Once it is emptied, the call below answers 0, which
    // means no retry.
    EXPECT_EQ(pf_new_handler_get(), &recording_handler);
    g_handler_answer = 1;
    EXPECT_EQ(pf_new_handler_call(5), 1);
    pf_new_handler_set(nullptr);
    EXPECT_EQ(pf_new_handler_call(5), 0);
}

} // namespace
