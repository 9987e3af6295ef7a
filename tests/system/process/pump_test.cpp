#include "system/process/kx_pump.h"
#include "system/process/kx_process.h"
#include "system/sound/kx_sound_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kx;

namespace {

// A message queue of the test's own: a count of pending messages.
std::atomic<int> g_pending{0};
std::atomic<int> g_dispatched{0};
std::atomic<int> g_dropped{0};

bool fake_dispatch(bool drop_input)
{
    if (g_pending.load() == 0)
        return false;
    --g_pending;
    ++(drop_input ? g_dropped : g_dispatched);
    return true;
}

struct PumpFixture : testing::Test {
    void SetUp() override
    {
        g_pending = 0;
        g_dispatched = 0;
        g_dropped = 0;
        previous = message_dispatch_hook_set(fake_dispatch);
    }
    void TearDown() override { message_dispatch_hook_set(previous); }
    MessageDispatchFn previous = nullptr;
};

using Pump = PumpFixture;

TEST_F(Pump, DispatchesAtMost100APass)
{
    g_pending = 250;
    EXPECT_EQ(messages_pump(), 100);
    EXPECT_EQ(messages_pump_no_input(), 100);
    EXPECT_EQ(messages_pump(), 50);
    EXPECT_EQ(messages_pump(), 0);
    EXPECT_EQ(g_dispatched.load(), 150);
    EXPECT_EQ(g_dropped.load(), 100);
    g_pending = 1;
    EXPECT_TRUE(message_dispatch_one_no_input());
    EXPECT_FALSE(message_dispatch_one());
    EXPECT_EQ(g_dropped.load(), 101);
}

TEST_F(Pump, PumpsForAWhileAndCountsWhatItDispatched)
{
    g_pending = 30;
    EXPECT_EQ(messages_pump_for(0), 30); // one pass
    std::thread poster([] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++g_pending;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const int n = messages_pump_for(250);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(245)); // millisecond ticks
    poster.join();
    EXPECT_EQ(n + g_pending.load(), 5); // each posted message was taken, or is still waiting
    EXPECT_GE(n, 1);
}

TEST(PumpWithoutWindows, WaitsOutItsTime)
{
    ASSERT_EQ(message_dispatch_hook_set(nullptr), nullptr);
    EXPECT_FALSE(message_dispatch_one());
    EXPECT_EQ(messages_pump(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messages_pump_no_input_for(60), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55)); // millisecond ticks
}

TEST(PumpDeathTest, NothingIsDispatchedOnceQuitting)
{
    EXPECT_EXIT(
        {
            message_dispatch_hook_set(fake_dispatch);
            g_pending = 10;
            quit_request();
            const bool ok = quit_requested() && messages_pump() == 0 && messages_pump_no_input() == 0 &&
                            g_pending.load() == 10;
            std::_Exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Process, ThreadPriorityNames)
{
    static const char* const k_names[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    for (int level = 0; level <= 6; ++level)
        EXPECT_STREQ(thread_priority_name(level), k_names[level]);
    EXPECT_STREQ(thread_priority_name(-1), "Unknown");
    EXPECT_STREQ(thread_priority_name(7), "Unknown");
}

// A sound thread that records what it is asked to play and ends on 11140.
class RecordingSoundThread : public Thread {
public:
    std::atomic<intptr_t> played{0};

protected:
    void run() override
    {
        GenericCommand job;
        for (;;) {
            while (reply_get(job)) {
                if (job.command == 11140)
                    return;
                if (job.command == 3)
                    played = job.a;
            }
            second_queue.wait();
        }
    }
};

TEST(SoundThread, PlaysTheDefaultSoundAndIsWaitedFor)
{
    ASSERT_EQ(sound_thread, nullptr);
    sound_thread_wait();  // none installed: returns at once
    sound_play_default(); // and does nothing

    auto* t = new RecordingSoundThread;
    sound_thread = t;
    ASSERT_TRUE(t->start(3));
    sound_play_default();
    for (int i = 0; i < 2000 && t->played.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(t->played.load(), 3450);
    t->add_ref(); // whoever posts to a thread holds a reference meanwhile
    std::thread([t] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t->second_queue.post(11140);
        t->release();
    }).detach();
    const auto start = std::chrono::steady_clock::now();
    sound_thread_wait();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_TRUE(t->finished);
    sound_thread_wait(); // finished: at once
    sound_thread = nullptr;
    t->release();
}

} // namespace
