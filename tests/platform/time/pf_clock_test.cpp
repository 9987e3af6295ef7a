#include "platform/time/pf_clock.h"
#include "platform/time/pf_zone.h"

#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace kx;

namespace {

int64_t before_1970() { return -1500; }           // 1969-12-31 23:59:58.500 UTC
int64_t leap_day() { return 951782400123ll; }     // 2000-02-29 00:00:00.123 UTC

class PfClock : public testing::Test {
protected:
    void TearDown() override
    {
        pf_clock_source_set(nullptr);
    }

    test_support::TimeZoneKeeper zone_;
};

TEST_F(PfClock, SystemClockIsTheRealtimeClock)
{
    const int64_t ms = pf_clock_ms();
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    EXPECT_LE(ms / 1000, static_cast<int64_t>(ts.tv_sec));
    EXPECT_GE(ms / 1000, static_cast<int64_t>(ts.tv_sec) - 2);
    PfCalendarTime t;
    pf_utc_time(t);
    EXPECT_GE(t.year, 2024);
}

TEST_F(PfClock, FieldsFromAReplacedSource)
{
    EXPECT_NE(pf_clock_source_set(leap_day), nullptr);
    zone_.set("XST+3"); // three hours behind UTC
    PfCalendarTime utc;
    pf_utc_time(utc);
    EXPECT_EQ(utc.year, 2000);
    EXPECT_EQ(utc.month, 2);
    EXPECT_EQ(utc.day, 29);
    EXPECT_EQ(utc.weekday, 2); // Tuesday
    EXPECT_EQ(utc.hour, 0);
    EXPECT_EQ(utc.minute, 0);
    EXPECT_EQ(utc.second, 0);
    EXPECT_EQ(utc.millisecond, 123);
    PfCalendarTime local;
    pf_local_time(local);
    EXPECT_EQ(local.month, 2);
    EXPECT_EQ(local.day, 28);
    EXPECT_EQ(local.weekday, 1);
    EXPECT_EQ(local.hour, 21);

    EXPECT_EQ(pf_clock_source_set(before_1970), &leap_day);
    pf_utc_time(utc);
    EXPECT_EQ(utc.year, 1969);
    EXPECT_EQ(utc.month, 12);
    EXPECT_EQ(utc.day, 31);
    EXPECT_EQ(utc.hour, 23);
    EXPECT_EQ(utc.minute, 59);
    EXPECT_EQ(utc.second, 58);
    EXPECT_EQ(utc.millisecond, 500);
}

// The zone is not read afresh for every conversion, yet a TZ changed
// between two of them (without tzset) applies to the second at once.
TEST_F(PfClock, AChangedZoneAppliesAtOnce)
{
    EXPECT_NE(pf_clock_source_set(leap_day), nullptr);
    const struct {
        const char* tz;
        int offset;
        int local_hour;
    } zones[] = {{"XST+3", -3 * 3600, 21}, {"YST-2", 2 * 3600, 2}, {"XST+3", -3 * 3600, 21}, {"UTC0", 0, 0}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.tz);
        setenv("TZ", z.tz, 1);
        int offset = 1;
        EXPECT_TRUE(pf_zone_offset_at_utc(951782400, offset));
        EXPECT_EQ(offset, z.offset);
        PfCalendarTime local;
        pf_local_time(local);
        EXPECT_EQ(local.hour, z.local_hour);
    }
}

} // namespace
