// The worker slots' state machine, idle loop and hand-out on real threads.
// Nothing here needs messages or connections, so the ThreadSanitizer tree
// builds this test with the two slot sources alone.

#include "massmail/massmail_worker_slot.h"
#include "platform/threads/pf_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace ostrel;
using kx::pf_thread_start_fn;
using kx::pf_thread_start_hook_set;

namespace {

template <class F>
bool eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A gate the test opens: sends block on it while it is closed.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
    void close()
    {
        std::lock_guard<std::mutex> g(m);
        open = false;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> g(m);
            open = true;
        }
        cv.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return open; });
    }
};

struct CountingSlot : WorkerSlot {
    Gate* gate = nullptr;
    std::atomic<int>* sent = nullptr;
    std::atomic<int> entered{0};
    std::atomic<int> finished_calls{0};
    bool throw_at_finish = false;
    ~CountingSlot() override
    {
        // The loop calls send_one on this object: it ends first.
        quit();
        (void)wait_ended(0xFFFFFFFFu);
    }

protected:
    void send_one() override
    {
        ++entered;
        if (gate)
            gate->pass();
        if (sent)
            ++*sent;
    }
    void worker_finished() override
    {
        ++finished_calls;
        if (throw_at_finish)
            throw 1;
    }
};

struct TestPool : WorkerPool {
    Gate gate;
    std::atomic<int> sent{0};
    std::vector<int> failures; // start_failed's remaining counts

protected:
    std::unique_ptr<WorkerSlot> slot_make() override
    {
        auto s = std::make_unique<CountingSlot>();
        s->gate = &gate;
        s->sent = &sent;
        return s;
    }
    void start_failed(int32_t remaining) override { failures.push_back(remaining); }
};

// Thread starts fail from the n-th on (1-based), counted across the test.
std::atomic<int> g_starts{0};
std::atomic<int> g_fail_from{0};
int failing_start(pthread_t* id, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    if (++g_starts >= g_fail_from.load())
        return EAGAIN;
    return pthread_create(id, attr, start, arg);
}

struct StartHook {
    pf_thread_start_fn saved;
    explicit StartHook(int fail_from)
    {
        g_starts = 0;
        g_fail_from = fail_from;
        saved = pf_thread_start_hook_set(failing_start);
    }
    ~StartHook() { (void)pf_thread_start_hook_set(saved); }
};

// Hands out one message number, as the engine's hand-out does: waits for a
// free slot, assigns it under the lock the pool returned it with.
bool hand_out(TestPool& pool, int32_t& threads, int number)
{
    for (int tries = 0; tries < 20000; ++tries) {
        if (WorkerSlot* slot = pool.get_free(threads)) {
            slot->assign_held(number);
            slot->lock.leave();
            return true;
        }
        if (threads == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WorkerSlots, NoMoreSlotsThanThreadsAndEveryMessageSent)
{
    TestPool pool;
    int32_t threads = 3;
    pool.gate.close();
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(hand_out(pool, threads, i));
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool.get_free(threads), nullptr) << "all three busy and no fourth may be made";
    EXPECT_EQ(pool.size(), 3u);
    // The fourth and fifth wait for a slot to come free.
    std::thread feeder([&] {
        int32_t t = threads;
        EXPECT_TRUE(hand_out(pool, t, 4));
        EXPECT_TRUE(hand_out(pool, t, 5));
    });
    pool.gate.release();
    feeder.join();
    EXPECT_TRUE(eventually([&] { return pool.sent.load() == 5; }));
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_TRUE(pool.failures.empty());
    for (size_t i = 0; i < pool.size(); ++i)
        EXPECT_EQ(pool.at(i).index, static_cast<int32_t>(i));
    pool.quit_all();
    for (size_t i = 0; i < pool.size(); ++i) {
        EXPECT_TRUE(pool.at(i).wait_ended(20000));
        EXPECT_EQ(pool.at(i).state_get(), JOB_FINISHED);
        EXPECT_EQ(pool.at(i).thread.load(), nullptr);
    }
}

TEST(WorkerSlots, AFailedThreadLowersTheLimit)
{
    TestPool pool;
    int32_t threads = 3;
    pool.gate.close();
    {
        StartHook hook(3); // the third thread cannot be made
        ASSERT_TRUE(hand_out(pool, threads, 1));
        ASSERT_TRUE(hand_out(pool, threads, 2));
        EXPECT_EQ(pool.get_free(threads), nullptr);
    }
    EXPECT_EQ(threads, 2);
    EXPECT_EQ(pool.size(), 2u);
    ASSERT_EQ(pool.failures.size(), 1u);
    EXPECT_EQ(pool.failures[0], 2);
    // Later calls never try again, even when threads could be made.
    EXPECT_EQ(pool.get_free(threads), nullptr);
    EXPECT_EQ(pool.failures.size(), 1u);
    pool.gate.release();
    EXPECT_TRUE(eventually([&] { return pool.sent.load() == 2; }));
}

TEST(WorkerSlots, NoThreadAtAllLeavesNoLimit)
{
    TestPool pool;
    int32_t threads = 3;
    {
        StartHook hook(1);
        EXPECT_EQ(pool.get_free(threads), nullptr);
    }
    EXPECT_EQ(threads, 0);
    EXPECT_TRUE(pool.empty());
    ASSERT_EQ(pool.failures.size(), 1u);
    EXPECT_EQ(pool.failures[0], 0);
    EXPECT_FALSE(hand_out(pool, threads, 1)) << "the hand-out gives up instead of waiting for ever";
}

TEST(WorkerSlots, StopWhileIdleEndsTheThread)
{
    CountingSlot slot;
    ASSERT_TRUE(slot.start(3));
    EXPECT_NE(slot.thread.load(), nullptr);
    // Long enough idle for the back-off to reach its longest sleep; the
    // stop wakes the worker all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    slot.stop();
    ASSERT_TRUE(slot.wait_ended(20000));
    EXPECT_EQ(slot.state_get(), JOB_FINISHED);
    EXPECT_EQ(slot.finished_calls.load(), 1);
    EXPECT_EQ(slot.thread.load(), nullptr);
    EXPECT_EQ(slot.entered.load(), 0);
}

TEST(WorkerSlots, StopWhileSendingTakesEffectAfterTheMessage)
{
    Gate gate;
    std::atomic<int> sent{0};
    CountingSlot slot;
    slot.gate = &gate;
    slot.sent = &sent;
    gate.close();
    ASSERT_TRUE(slot.start(3));
    ASSERT_TRUE(slot.assign(7));
    EXPECT_EQ(slot.job_number, 7);
    ASSERT_TRUE(eventually([&] { return slot.entered.load() == 1; }));
    slot.stop();
    EXPECT_EQ(slot.state_get(), JOB_STOP);
    EXPECT_FALSE(slot.wait_ended(50)) << "the message in hand is finished first";
    gate.release();
    ASSERT_TRUE(slot.wait_ended(20000));
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(slot.state_get(), JOB_FINISHED);
    EXPECT_FALSE(slot.assign(8)) << "a finished slot takes nothing";
}

TEST(WorkerSlots, AnIdleWorkerPicksUpWork)
{
    std::atomic<int> sent{0};
    CountingSlot slot;
    slot.sent = &sent;
    ASSERT_TRUE(slot.start(3));
    for (int i = 1; i <= 20; ++i) {
        ASSERT_TRUE(eventually([&] { return slot.assign(i); }));
        ASSERT_TRUE(eventually([&] { return sent.load() == i; }));
    }
    slot.quit();
    ASSERT_TRUE(slot.wait_ended(20000));
    EXPECT_EQ(slot.state_get(), JOB_FINISHED);
}

TEST(WorkerSlots, AFaultInTheClosingCallbackEndsTheThreadUnfinished)
{
    CountingSlot slot;
    slot.throw_at_finish = true;
    ASSERT_TRUE(slot.start(3));
    slot.stop();
    ASSERT_TRUE(slot.wait_ended(20000));
    EXPECT_EQ(slot.finished_calls.load(), 1);
    EXPECT_EQ(slot.state_get(), JOB_STOP);
}

TEST(WorkerSlots, AKilledSlotIsFinishedAndItsThreadLeft)
{
    // Killing marks the slot only: the thread, blocked in its message, is
    // left to end by itself, and the pool never frees the slot under it.
    auto* pool = new TestPool;
    int32_t threads = 1;
    pool->gate.close();
    ASSERT_TRUE(hand_out(*pool, threads, 1));
    WorkerSlot& slot = pool->at(0);
    ASSERT_TRUE(eventually([&] { return static_cast<CountingSlot&>(slot).entered.load() == 1; }));
    slot.kill();
    EXPECT_EQ(slot.state_get(), JOB_FINISHED);
    EXPECT_EQ(slot.thread.load(), nullptr);
    EXPECT_TRUE(slot.killed());
    slot.abort();
    EXPECT_EQ(slot.state_get(), JOB_FINISHED) << "abort leaves a finished slot";
    EXPECT_EQ(pool->get_free(threads), nullptr) << "a finished slot is never handed out";
    Gate* gate = &pool->gate;
    pool->clear(); // the slot stays allocated: its thread still runs
    EXPECT_TRUE(pool->empty());
    gate->release();
    EXPECT_TRUE(eventually([&] { return pool->sent.load() == 1; }));
    // Once its thread has ended, the one who gave up on the slot frees it.
    ASSERT_TRUE(slot.wait_ended(20000));
    EXPECT_EQ(slot.state_get(), JOB_FINISHED);
    delete &slot;
    delete pool;
}

} // namespace
