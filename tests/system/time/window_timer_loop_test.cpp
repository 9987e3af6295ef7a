// Thread timers of the framework served by the window layer's queue: a
// TimerObject and the balloon-help timer fire through a pumped message
// queue, on the thread that made them.

#include "system/time/kx_timer.h"
#include "system/time/kx_window_timer_loop.h"

#include "platform/win/pf_win.h"
#include "tests/system/support/fake_ticks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kx;

namespace {

class Counter : public TimerObject {
public:
    std::vector<uint32_t> ticks;
    void on_timer(uint32_t time) override { ticks.push_back(time); }
};

std::vector<dummy_TimerHandle*> g_balloon_calls;

void balloon_routine(dummy_TimerHandle* id) { g_balloon_calls.push_back(id); }

class WindowTimerLoopTest : public fake_ticks::Fixture {
protected:
    void SetUp() override
    {
        fake_ticks::Fixture::SetUp();
        previous_ = timer_loop_set(&loop_);
        g_balloon_calls.clear();
    }
    void TearDown() override
    {
        timer_loop_set(previous_);
        fake_ticks::Fixture::TearDown();
    }
    // Dispatches what the queue holds, as a window's loop would.
    int pump()
    {
        int n = 0;
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE)) {
            pf_translate_message(&m);
            pf_dispatch_message(&m);
            ++n;
        }
        return n;
    }

    WindowTimerLoop loop_;
    TimerLoop* previous_ = nullptr;
};

TEST_F(WindowTimerLoopTest, TimerObjectFiresThroughThePumpedQueue)
{
    Counter c;
    c.start();
    ASSERT_NE(c.handle, nullptr);
    fake_ticks::now += 99;
    EXPECT_EQ(pump(), 0);
    fake_ticks::now += 1;
    EXPECT_EQ(pump(), 1);
    ASSERT_EQ(c.ticks.size(), 1u);
    EXPECT_EQ(c.ticks[0], 0xFFFFFF64u); // 100 ms after the start, before the wrap
    // A late loop sees one expiry, not a burst; the counter wraps meanwhile.
    fake_ticks::now += 1000;
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(c.ticks.size(), 2u);
    EXPECT_EQ(c.ticks[1], 0x0000034Cu);
    c.stop();
    EXPECT_EQ(c.handle, nullptr);
    fake_ticks::now += 1000;
    EXPECT_EQ(pump(), 0);
    EXPECT_EQ(c.ticks.size(), 2u);
}

TEST_F(WindowTimerLoopTest, BalloonTimerAndKilledIds)
{
    dummy_TimerHandle* id = balloon_timer_start(balloon_routine);
    ASSERT_NE(id, nullptr);
    fake_ticks::now += 200;
    pump();
    EXPECT_EQ(g_balloon_calls, std::vector<dummy_TimerHandle*>{id});
    balloon_timer_stop();
    fake_ticks::now += 400;
    EXPECT_EQ(pump(), 0);
    EXPECT_FALSE(loop_.timer_kill(id)); // already gone
    EXPECT_EQ(loop_.timer_post(100, nullptr), nullptr);
}

TEST_F(WindowTimerLoopTest, GetMessageWakesForTheTimer)
{
    // On the real clock: the loop sleeps in GetMessage until the timer is due.
    pf_tick_source_set(nullptr);
    pf_sleep_hook_set(nullptr);
    Counter c;
    c.start();
    PfMsg m;
    ASSERT_EQ(pf_get_message(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, PF_WM_TIMER);
    pf_dispatch_message(&m);
    EXPECT_EQ(c.ticks.size(), 1u);
    c.stop();
}

} // namespace
