#include "system/time/kx_duration.h"

#include "core/string/kx_string.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::string_test;

namespace {

TEST(Duration, TextOfEachRange)
{
    static const struct {
        int64_t ms;
        const char* text;
    } rows[] = {
        {1, "1 millisecond"},
        {0, "0 milliseconds"},
        {-1, "-1 milliseconds"}, // negative durations stay in milliseconds
        {-250000, "-250000 milliseconds"},
        {999, "999 milliseconds"},
        {1000, "1.0 seconds"},
        {1049, "1.0 seconds"},
        {99900, "99.9 seconds"},
        {99999, "100.0 seconds"}, // rounded by the one decimal, still below the minutes
        {100000, "1 minute, 40 seconds"},
        {120999, "2 minutes, 0 seconds"},
        {3599999, "59 minutes, 59 seconds"},
        {3600000, "1 hour, 0 minutes"},
        {7260000, "2 hours, 1 minutes"}, // the second unit is always plural
        {86399999, "23 hours, 59 minutes"},
        {86400000, "1 day, 0 hours"},
        {172800000, "2 days, 0 hours"},
        {90000000, "1 day, 1 hours"},
        {0xFFFFFFFFll, "49 days, 17 hours"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ms);
        String out;
        duration_text(out, r.ms);
        EXPECT_EQ(text(out), r.text);
        String wide;
        duration_text_w(wide, r.ms);
        EXPECT_EQ(std::u16string(wide.data_w(), static_cast<size_t>(wide.length / 2)), widen(r.text));
    }
}

TEST(Duration, BetweenTicksIsTheDistanceAcrossTheWrap)
{
    String out;
    duration_between_text(out, 0xFFFFFF00u, 0x100u);
    EXPECT_EQ(text(out), "512 milliseconds");
    duration_between_text(out, 0x100u, 0xFFFFFF00u);
    EXPECT_EQ(text(out), "512 milliseconds");
}

} // namespace
