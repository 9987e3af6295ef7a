/*
 * Tests timers in two layers. TimerSchedule is given the current tick with each call and is
 * checked alone through wait_ms and dispatch_due. Above it a HeadlessTimerLoop, installed with
 * timer_loop_set, serves TimerObject and the balloon timer, sleeping on the fake clock so that a
 * minute's run takes no real time. Callbacks leave their traces in globals or in the objects, and
 * fake_ticks::sleeps shows how the loop waited. The loop must be installed before an object is
 * started, because starting without one makes no timer.
 */
#include "system/time/kx_timer.h"
#include "system/time/kx_timer_loop.h"

#include "platform/runtime/pf_fatal.h"
#include "tests/system/support/fake_ticks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace kx;

namespace {

constexpr uint32_t k_start = 0xFFFFFF00u; // the fixture's first tick: the wrap comes after 256 ms

std::vector<std::pair<uintptr_t, uint32_t>> g_calls; // timer id and tick of each call

void record(dummy_TimerHandle* id, uint32_t tick) { g_calls.emplace_back(reinterpret_cast<uintptr_t>(id), tick); }

class TimerScheduleTest : public fake_ticks::Fixture {
protected:
    void SetUp() override
    {
        fake_ticks::Fixture::SetUp();
        // The list is shared by all tests here, and entries left by an earlier one would shift the
        // indexes checked below.
        g_calls.clear();
    }
};

TEST_F(TimerScheduleTest, WaitAndDispatchAcrossTheWrap)
{
    TimerSchedule s;
    EXPECT_TRUE(s.empty());
    // With no timer there is nothing to wake for, and the wait is the largest 32-bit value.
    EXPECT_EQ(s.wait_ms(k_start), 0xFFFFFFFFu);
    dummy_TimerHandle* a = s.add(100, record, k_start);
    dummy_TimerHandle* b = s.add(250, record, k_start);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(s.wait_ms(k_start), 100u);
    EXPECT_EQ(s.wait_ms(k_start + 40), 60u);
    EXPECT_EQ(s.dispatch_due(k_start + 99), 0);

    EXPECT_EQ(s.dispatch_due(k_start + 100), 1);
    EXPECT_EQ(s.wait_ms(k_start + 100), 100u); // a again at +200, b at +250
    EXPECT_EQ(s.dispatch_due(k_start + 200), 1);
    EXPECT_EQ(s.wait_ms(k_start + 200), 50u);
    // Both due past the wrap; a late loop gets one call each, no burst.
    EXPECT_EQ(s.dispatch_due(k_start + 700), 2);
    // After a late dispatch the next expiry is counted from the dispatch tick, not from the missed
    // one: a is due at +800 and b at +950, which gives the 250 seen once a is removed.
    EXPECT_EQ(s.wait_ms(k_start + 700), 100u);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[2].second, k_start + 700);
    EXPECT_EQ(g_calls[2].first, reinterpret_cast<uintptr_t>(a)); // in the order they were made
    EXPECT_EQ(g_calls[3].first, reinterpret_cast<uintptr_t>(b));

    EXPECT_TRUE(s.remove(a));
    EXPECT_FALSE(s.remove(a));
    EXPECT_EQ(s.wait_ms(k_start + 700), 250u);
    EXPECT_TRUE(s.remove(b));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.add(100, nullptr, k_start), nullptr);
}

TEST_F(TimerScheduleTest, PeriodsAreKeptWithinWindowsBounds)
{
    TimerSchedule s;
    // A period of 0 is raised to 10 ms, and the largest value is cut to 0x7FFFFFFF, the farthest a
    // tick can lie ahead and still compare as later.
    s.add(0, record, 1000);
    EXPECT_EQ(s.wait_ms(1000), 10u);
    TimerSchedule t;
    t.add(0xFFFFFFFFu, record, 1000);
    EXPECT_EQ(t.wait_ms(1000), 0x7FFFFFFFu);
}

// A procedure that kills one timer and makes another while the dispatch
// runs: the killed one is not called any more, the new one waits.
TimerSchedule* g_schedule = nullptr;
dummy_TimerHandle* g_victim = nullptr;
dummy_TimerHandle* g_newcomer = nullptr;

// Runs inside dispatch_due, so the schedule's list changes while it is being walked. Timers are
// called in the order they were made, so this one must be added before its victim.
void killer(dummy_TimerHandle* id, uint32_t tick)
{
    record(id, tick);
    g_schedule->remove(g_victim);
    g_newcomer = g_schedule->add(10, record, tick);
}

TEST_F(TimerScheduleTest, ProceduresMayKillAndMakeTimers)
{
    TimerSchedule s;
    g_schedule = &s;
    dummy_TimerHandle* first = s.add(100, killer, 0);
    g_victim = s.add(100, record, 0);
    // Two timers were due at 100, but the first removed the second before its turn, so one call is
    // counted.
    EXPECT_EQ(s.dispatch_due(100), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].first, reinterpret_cast<uintptr_t>(first));
    ASSERT_NE(g_newcomer, nullptr);
    // The killed timer's id is not handed out again at once, so a stale id cannot hit the
    // newcomer.
    EXPECT_NE(g_newcomer, g_victim);
    // The newcomer is due at 110, ahead of the first timer's next turn at 200.
    EXPECT_EQ(s.wait_ms(100), 10u);
    g_schedule = nullptr;
}

class Counter : public TimerObject {
public:
    std::vector<uint32_t> ticks;
    void on_timer(uint32_t time) override { ticks.push_back(time); }
};

// Timers served by the headless loop over the test's own clock.
class TimerLoopTest : public TimerScheduleTest {
protected:
    void SetUp() override
    {
        // The fake clock is set up before the loop goes in, and TearDown undoes the two in
        // reverse. The loop is a member of the fixture, so it must be uninstalled before the
        // fixture dies.
        TimerScheduleTest::SetUp();
        previous = timer_loop_set(&loop);
    }
    void TearDown() override
    {
        timer_loop_set(previous);
        TimerScheduleTest::TearDown();
    }
    HeadlessTimerLoop loop;
    TimerLoop* previous = nullptr;
};

TEST_F(TimerLoopTest, ObjectRunsEvery100MsAndSleepsBetween)
{
    Counter c;
    c.start();
    ASSERT_NE(c.handle, nullptr);
    EXPECT_EQ(c.interval, 100u);
    dummy_TimerHandle* id = c.handle;
    c.start(); // already running at 100 ms
    EXPECT_EQ(c.handle, id);

    EXPECT_EQ(loop.run_for(1000), 10);
    ASSERT_EQ(c.ticks.size(), 10u);
    // The sum is computed in size_t, which may be wider than a tick; the cast brings it back to 32
    // bits, so the third tick is 0x2C.
    for (size_t i = 0; i < c.ticks.size(); ++i)
        EXPECT_EQ(c.ticks[i], static_cast<uint32_t>(k_start + 100 * (i + 1))); // across the wrap
    // The loop slept until each expiry, never in small steps.
    EXPECT_EQ(fake_ticks::sleeps, std::vector<uint32_t>(10, 100));

    c.stop();
    EXPECT_EQ(c.handle, nullptr);
    fake_ticks::sleeps.clear();
    EXPECT_EQ(loop.run_for(500), 0);
    // Without timers the loop sleeps the whole run in one go.
    EXPECT_EQ(fake_ticks::sleeps, std::vector<uint32_t>{500});
    EXPECT_EQ(c.ticks.size(), 10u);
    c.stop(); // stopped already
}

TEST_F(TimerLoopTest, ADestroyedObjectIsNoLongerCalled)
{
    auto* c = new Counter;
    c->start();
    Counter survivor;
    survivor.start();
    // Deleted without a stop: the destructor has to take the timer out, or the loop would call
    // into freed memory. The three calls are all the survivor's.
    delete c;
    EXPECT_EQ(loop.run_for(300), 3);
    EXPECT_EQ(survivor.ticks.size(), 3u);
}

class Stopper : public TimerObject {
public:
    TimerObject* other = nullptr;
    int calls = 0;
    void on_timer(uint32_t) override
    {
        ++calls;
        if (other)
            other->stop();
    }
};

TEST_F(TimerLoopTest, AnObjectStoppedByAnotherInTheSameDispatchIsNotCalled)
{
    Stopper first;
    Counter second;
    first.other = &second;
    // The start order matters: first is called first and stops second, although both are due on
    // the same tick.
    first.start();
    second.start();
    EXPECT_EQ(loop.run_for(100), 1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(second.ticks.empty());
    EXPECT_EQ(second.handle, nullptr);
}

class Quitter : public TimerObject {
public:
    HeadlessTimerLoop* loop = nullptr;
    int calls = 0;
    void on_timer(uint32_t) override
    {
        // The third call comes at 300 ms, and the run returns there instead of going on to 60000.
        if (++calls == 3)
            loop->quit();
    }
};

TEST_F(TimerLoopTest, QuitEndsTheRunEarly)
{
    Quitter q;
    q.loop = &loop;
    q.start();
    EXPECT_EQ(loop.run_for(60000), 3);
    EXPECT_EQ(fake_ticks::now.load(), k_start + 300);
    // The quit does not carry over, and the fourth call does not ask for another.
    EXPECT_EQ(loop.run_for(100), 1); // a later run starts afresh
}

std::vector<uintptr_t> g_balloon_ids;
void balloon_routine(dummy_TimerHandle* id) { g_balloon_ids.push_back(reinterpret_cast<uintptr_t>(id)); }

TEST_F(TimerLoopTest, BalloonTimerEvery200Ms)
{
    g_balloon_ids.clear();
    dummy_TimerHandle* id = balloon_timer_start(balloon_routine);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(loop.run_for(1000), 5);
    EXPECT_EQ(g_balloon_ids, std::vector<uintptr_t>(5, reinterpret_cast<uintptr_t>(id)));

    // Started again while it runs: one timer, not two.
    dummy_TimerHandle* again = balloon_timer_start(balloon_routine);
    ASSERT_NE(again, nullptr);
    g_balloon_ids.clear();
    // Two timers would have made four calls in 400 ms.
    EXPECT_EQ(loop.run_for(400), 2);
    EXPECT_EQ(g_balloon_ids.size(), 2u);

    balloon_timer_stop();
    balloon_timer_stop();
    EXPECT_EQ(loop.run_for(400), 0);
    EXPECT_EQ(balloon_timer_start(nullptr), nullptr);
}

// The fatal box's own loop goes on serving timers while it is shown; they
// must not run the program's code then.
HeadlessTimerLoop* g_box_loop = nullptr;
Counter* g_box_counter = nullptr;

// Stands in for the fatal box: it runs the loop for 300 ms and prints the dispatches beside the
// calls that reached the program's code.
void box_serving_timers(const char*)
{
    const int dispatched = g_box_loop->run_for(300);
    std::fprintf(stderr, "dispatched %d, called %d and %d\n", dispatched, static_cast<int>(g_box_counter->ticks.size()),
                 static_cast<int>(g_balloon_ids.size()));
}

TEST_F(TimerLoopTest, TimersDoNothingWhileAFatalErrorIsReported)
{
    // The block runs in a child process, so the handler and globals it sets do not reach later
    // tests. Over 300 ms the counter is due three times and the balloon timer once, hence 4
    // dispatched, yet neither routine may run.
    EXPECT_EXIT(
        {
            Counter c;
            c.start();
            g_box_loop = &loop;
            g_box_counter = &c;
            g_balloon_ids.clear();
            balloon_timer_start(balloon_routine);
            pf_fatal_handler_set(box_serving_timers);
            fatal_report("broken");
        },
        testing::ExitedWithCode(1), testing::HasSubstr("dispatched 4, called 0 and 0"));
}

TEST(TimerWithoutLoop, CannotStart)
{
    // Uses no fixture, and so relies on the earlier tests having put back the empty loop they
    // found.
    ASSERT_EQ(timer_loop_get(), nullptr);
    Counter c;
    c.start();
    EXPECT_EQ(c.handle, nullptr);
    EXPECT_EQ(balloon_timer_start(balloon_routine), nullptr);
}

} // namespace
