/*
 * Drives a rate limit rule through its modes on a clock the tests set by hand, checking both its
 * answers and its public fields. A take that answers 0 admits the item; another value tells the
 * caller when, or in mode 3 after how long, to try again. Passing true asks first: in modes 1 and
 * 2 that leaves the count alone, in mode 3 it claims a place, and in mode 4 it can still switch an
 * expired rule off. Several tests start the clock just below the 32-bit wrap, so that an end tick
 * is a smaller number than the current one.
 */
#include "system/time/kx_rate_limit.h"

#include "core/string/kx_string.h"
#include "tests/core/support/string_test_support.h"
#include "tests/system/support/fake_ticks.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::string_test;

namespace {

using RateLimitTest = fake_ticks::Fixture;

std::string describe(RateLimit& rule)
{
    String out;
    rule.describe(out);
    return text(out);
}

TEST_F(RateLimitTest, NoneLetsEverythingGo)
{
    RateLimit rule;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rule.take(false), 0u);
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(describe(rule), "None");
    rule.mode = 9; // an unknown mode holds nothing back either
    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(describe(rule), "None");
}

TEST_F(RateLimitTest, PerSpanWindowAcrossTheWrap)
{
    fake_ticks::now = 0xFFFFFE00u;
    RateLimit rule;
    rule.set_per_span(3, 1000);
    EXPECT_EQ(rule.mode, 1);
    EXPECT_EQ(describe(rule), "3 per 1.0 seconds");
    EXPECT_TRUE(rule.is_open());

    EXPECT_EQ(rule.take(true), 0u); // asking does not open the window
    EXPECT_EQ(rule.count, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rule.take(false), 0u);
    EXPECT_FALSE(rule.is_open());
    // The start is 512 ticks before the wrap, so the window ends at tick 488. Refused takes answer
    // with that tick, whether they ask or not.
    const uint32_t window_end = 0xFFFFFE00u + 1000; // past the wrap
    EXPECT_EQ(rule.take(false), window_end);
    EXPECT_EQ(rule.take(true), window_end);
    // The refused calls added nothing, so the count stays at the limit.
    EXPECT_EQ(rule.count, 3);

    // One tick short of the end is still refused, with the same answer; the end tick itself is
    // already open.
    fake_ticks::now = window_end - 1;
    EXPECT_EQ(rule.take(false), window_end);
    fake_ticks::now = window_end;
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(rule.take(true), 0u);
    EXPECT_EQ(rule.count, 3); // only asked
    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_EQ(rule.count, 1); // a new window from now
    EXPECT_EQ(rule.tick, window_end);
    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_EQ(rule.take(false), window_end + 1000);
}

TEST_F(RateLimitTest, PauseAfterEveryNHoldsAcrossTheWrap)
{
    // The pause ends past the wrap: it must hold until then, and not end
    // at once as a plain comparison of the two ticks would have it.
    fake_ticks::now = 0xFFFFF000u;
    RateLimit rule;
    rule.mode = 2;
    rule.limit = 2;
    rule.span = 5000;
    EXPECT_EQ(describe(rule), "pause 5.0 seconds after 2");

    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_EQ(rule.take(false), 0u);
    // The wrap is 4096 ticks away, so the pause ends at tick 904.
    const uint32_t pause_end = 0xFFFFF000u + 5000;
    EXPECT_EQ(rule.take(false), pause_end);
    EXPECT_TRUE(rule.pausing);
    // Step 4095 lands on 0xFFFFFFFF, the last tick before the wrap, and step 4999 on 903, one
    // short of the end. The answer must stay put while the clock moves.
    for (uint32_t step : {1000u, 4095u, 4999u}) {
        fake_ticks::now = 0xFFFFF000u + step;
        EXPECT_EQ(rule.take(false), pause_end) << step;
        EXPECT_FALSE(rule.is_open());
    }
    fake_ticks::now = pause_end;
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(rule.take(true), 0u);
    EXPECT_TRUE(rule.pausing); // only asked
    EXPECT_EQ(rule.take(false), 0u);
    EXPECT_FALSE(rule.pausing);
    EXPECT_EQ(rule.count, 1);
    EXPECT_EQ(rule.take(false), 0u);
    // Two items have used up the limit again, so this take begins a second pause, which ends at
    // tick 5904.
    EXPECT_EQ(rule.take(false), pause_end + 5000);
}

TEST_F(RateLimitTest, PauseAskedForMovesItsEndButDoesNotBeginIt)
{
    fake_ticks::now = 1000;
    RateLimit rule;
    rule.mode = 2;
    rule.limit = 1;
    rule.span = 300;
    EXPECT_EQ(rule.take(false), 0u);
    // Asking on a used-up rule answers now + span, 1000 + 300, without starting the pause, so the
    // end slides to 1400 when the real take comes at 1100.
    EXPECT_EQ(rule.take(true), 1300u);
    EXPECT_FALSE(rule.pausing);
    fake_ticks::now = 1100;
    EXPECT_EQ(rule.take(false), 1400u); // the pause begins with the first real take
    EXPECT_TRUE(rule.pausing);
}

TEST_F(RateLimitTest, AtMostNAtOnce)
{
    RateLimit rule;
    rule.mode = 3;
    rule.limit = 2;
    rule.span = 250; // the retry delay of a full rule
    EXPECT_EQ(describe(rule), "None");
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(rule.take(false), 0u);
    // In this mode is_open is stricter than take: with one of two places held it says closed, yet
    // the next take still gets a place.
    EXPECT_FALSE(rule.is_open());
    EXPECT_EQ(rule.take(true), 0u); // asking takes a place too
    EXPECT_EQ(rule.count, 2);
    // A full rule answers with the span itself, a delay and not a tick as in the other modes.
    EXPECT_EQ(rule.take(false), 250u);
    rule.give_back();
    EXPECT_EQ(rule.take(false), 0u);
    rule.give_back();
    rule.give_back();
    EXPECT_TRUE(rule.is_open());
    EXPECT_EQ(rule.count, 0);

    rule.mode = 1; // give_back belongs to mode 3 alone
    rule.count = 2;
    rule.give_back();
    EXPECT_EQ(rule.count, 2);
}

TEST_F(RateLimitTest, DelayUntilADeadlineThenOff)
{
    fake_ticks::now = 0xFFFFFF00u;
    RateLimit rule;
    rule.set_delay(300);
    EXPECT_EQ(rule.mode, 4);
    const uint32_t deadline = 0xFFFFFF00u + 300;
    EXPECT_EQ(rule.tick, deadline);
    EXPECT_FALSE(rule.is_open());
    EXPECT_EQ(describe(rule), "delay for 300 milliseconds");
    EXPECT_EQ(rule.take(false), deadline);
    fake_ticks::now = deadline; // at the deadline it still holds
    EXPECT_EQ(rule.take(false), deadline);
    EXPECT_FALSE(rule.is_open()); // until a take turns it off
    fake_ticks::now = deadline + 1;
    // Even a take that asks switches the expired rule off. Modes 1 and 2 open on their end tick;
    // this mode needs the tick after it.
    EXPECT_EQ(rule.take(true), 0u);
    EXPECT_EQ(rule.mode, 0);
    EXPECT_TRUE(rule.is_open());

    rule.set_delay(500);
    rule.set_delay(0);
    EXPECT_EQ(rule.mode, 0);
}

TEST_F(RateLimitTest, ANotYetTickNeverReadsAsGo)
{
    // now + 0x100 falls on tick 0, which a caller would take for "go".
    fake_ticks::now = 0xFFFFFF00u;
    RateLimit delay;
    delay.set_delay(0x100);
    // The stored deadline stays 0; it is the answer that is moved on to 1.
    EXPECT_EQ(delay.tick, 0u);
    EXPECT_EQ(delay.take(false), 1u);

    RateLimit per_span;
    per_span.set_per_span(1, 0x100);
    EXPECT_EQ(per_span.take(false), 0u);
    EXPECT_EQ(per_span.take(false), 1u);

    RateLimit pause;
    pause.mode = 2;
    // A limit of 0 is used up before the first item, so the very first take begins the pause and
    // the second reports the same end.
    pause.limit = 0;
    pause.span = 0x100;
    EXPECT_EQ(pause.take(false), 1u);
    EXPECT_EQ(pause.take(false), 1u);
}

TEST_F(RateLimitTest, IsOpenByMode)
{
    fake_ticks::now = 50000;
    // With the clock at 50000, mode 1 reads tick as the window's start: 500 of 1000 ms gone is
    // closed, 1000 gone is open. Mode 2 reads it as the pause's end. Mode 4 stays closed even with
    // its tick long past, since a take has to switch it off.
    static const struct {
        int32_t mode;
        int32_t count;
        uint32_t tick;
        uint32_t span;
        bool open;
    } rows[] = {
        {1, 0, 49999, 1000, true},  {1, 2, 49500, 1000, false}, {1, 2, 49000, 1000, true},
        {2, 0, 60000, 0, true},     {2, 1, 60000, 0, false},    {2, 1, 50000, 0, true},
        {3, 0, 0, 0, true},         {3, 1, 0, 0, false},        {4, 0, 0, 0, false},
        {0, 5, 0, 0, true},         {-1, 5, 0, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " count " << r.count);
        RateLimit rule;
        rule.mode = r.mode;
        rule.count = r.count;
        rule.tick = r.tick;
        rule.span = r.span;
        EXPECT_EQ(rule.is_open(), r.open);
    }
}

TEST_F(RateLimitTest, LockedFormBehavesAlike)
{
    fake_ticks::now = 100;
    RateLimitLocked rule;
    // The calls go through the base reference, as from code that knows RateLimit alone, and the
    // fields are checked on the locked object.
    RateLimit& base = rule;
    base.set_per_span(1, 1000);
    EXPECT_EQ(base.take(false), 0u);
    EXPECT_EQ(base.take(false), 1100u);
    EXPECT_FALSE(base.is_open());
    EXPECT_EQ(describe(base), "1 per 1.0 seconds");
    base.set_delay(20);
    EXPECT_EQ(base.take(false), 120u);
    rule.mode = 3;
    rule.limit = 1;
    rule.count = 1;
    base.give_back();
    EXPECT_EQ(rule.count, 0);
}

} // namespace
