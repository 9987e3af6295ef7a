// The number, random and time-of-day built-ins, merged as templates call
// them; the zone offset checked against GNU date under other zones.

#include "qmerge_test_host.h"

#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

TEST(QMergeNumbers, EdgeCases)
{
    const std::vector<Case> cases = {
        {"halves away from zero", "[[round(2.5)]] [[round(-2.5)]] [[round(2.49)]]", "3 -3 2"},
        {"down and up", "[[round_down(-2.5)]] [[round_up(2.1)]] [[round_down(7)]]", "-3 3 7"},
        {"beyond 32 bits saturates", "[[round(1000000000000)]] [[round_down(-1000000000000)]] [[round_up(3000000000)]]",
         "2147483647 -2147483648 2147483647"},
        {"to hundredths", "[[round_to(1234.5678, -2)]]", "1234.57"},
        {"to fives", "[[round_to(12, 5)]] [[round_to(13, 5)]]", "10 15"},
        {"a negative half moves away from zero", "[[round_to(-1.6, 1)]] [[round_to(-2.5, 1)]]", "-2 -3"},
        {"a step of 0 changes nothing", "[[round_to(1.25, 0)]]", "1.25"},
        {"a quotient beyond 32 bits saturates", "[[round_to(1000000000000, 1)]]", "2147483647"},
        {"square root", "[[sqrt(2.25)]]", "1.5"},
        {"larger and smaller", "[[largest(3, 2)]] [[smallest(3, 2)]]", "3 2"},
        {"exactly one true", "[[xor(TRUE, FALSE)]] [[xor(TRUE, TRUE)]] [[xor(FALSE, FALSE)]]", "1 0 0"},
        {"ordinal digits", "[[number_format(3, \"od\")]] [[number_format(12, \"OD\")]]", "3rd 12th"},
        {"hexadecimal digits", "[[number_format(255, \"4x\")]]", "00FF"},
        {"the default code rounds to a whole number", "[[number_format(2.6)]]", "3"},
        {"Roman", "[[number_format(1994, \"r\")]]", "MCMXCIV"},
        {"lo not below hi gives hi", "[[random(5, 1)]] [[random(4, 4)]]", "1 4"},
        {"no digits", "[[random_digits(0)]]|[[random_string(0)]]", "|"},
        {"a month from no date", "[[extract_month(\"nothing\")]]", "0"},
        {"date fields", "[[extract_year(#3/5/2020#)]] [[extract_month(#3/5/2020#)]] [[extract_day(#3/5/2020#)]]",
         "2020 3 5"},
        {"Thursday is 5", "[[extract_day_of_week(#3/5/2020#)]]", "5"},
        {"weeks begin on Sunday", "[[extract_week_of_month(#3/8/2020#)]] [[extract_week_of_year(#1/5/2020#)]]",
         "2 2"},
        {"no time in a date", "[[extract_hours(#1/1/2020#)]] [[extract_minutes(#1/1/2020#)]]", "-1 -1"},
        {"time fields", "[[extract_hours(#1/1/2020 13:14:15#)]] [[extract_seconds(#1/1/2020 13:14:15#)]]",
         "13 15"},
        {"only the times count", "[[time_compare(#1/2/2020 10:00:00#, #1/1/2020 11:00:00#)]]", "-1"},
        {"equal times on other days", "[[time_compare(#1/2/2020 10:00:00#, #1/1/2020 10:00:00#)]]", "0"},
        {"a built time holds what it was given", "[[time_valid(time_build(24, 0, 0))]] "
                                                "[[time_valid(time_build(23, 59, 59))]]",
         "0 1"},
        {"a date has no valid time", "[[time_valid(#1/1/2020#)]]", "0"},
        {"the date part alone", "[[date_format(extract_date(#3/5/2020 10:11:12#), \"yy-mm-dd\")]] "
                                "[[datetime_valid(extract_date(#3/5/2020 10:11:12#))]]",
         "2020-03-05 0"},
        {"the time part alone", "[[extract_hours(extract_time(#3/5/2020 10:11:12#))]] "
                                "[[extract_year(extract_time(#3/5/2020 10:11:12#))]]",
         "10 0"},
    };
    run_cases(cases);
}

TEST(QMergeNumbers, RandomValuesStayInTheirBounds)
{
    TestHost host;
    std::set<std::string> orders;
    for (int i = 0; i < 200; ++i) {
        const int n = std::stoi(merge(host, "[[random(-3, 3)]]").text);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
        const std::string digits = merge(host, "[[random_digits(2, 5)]]").text;
        EXPECT_GE(digits.size(), 2u);
        EXPECT_LE(digits.size(), 5u);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
        const std::string letters = merge(host, "[[random_string()]]").text;
        EXPECT_GE(letters.size(), 4u);
        EXPECT_LE(letters.size(), 10u);
        EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << letters;
        EXPECT_EQ(merge(host, "[[random_string(7)]]").text.size(), 7u);
        EXPECT_EQ(merge(host, "[[random_digits(6)]]").text.size(), 6u);
        const std::string pick = merge(host, "[[random_switch(\"a\", \"b\", 3)]]").text;
        EXPECT_TRUE(pick == "a" || pick == "b" || pick == "3") << pick;
        const std::string order = merge(host, "[[random_order(\", \", \"a\", \"b\", \"c\")]]").text;
        EXPECT_EQ(order.size(), 7u);
        for (const char* v : {"a", "b", "c"})
            EXPECT_NE(order.find(v), std::string::npos) << order;
        orders.insert(order);
    }
    EXPECT_EQ(orders.size(), 6u) << "every order of three turns up";
}

// The offset against GNU date's %z in zones west and east of Greenwich.
TEST(QMergeNumbers, ZoneOffsetAgreesWithGnuDate)
{
    const char* saved = std::getenv("TZ");
    const std::string old = saved ? saved : "";
    for (const char* zone : {"XST+5:30", "Europe/Berlin", "UTC", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        std::string want = command_output(std::string("TZ='") + zone + "' date +%z");
        while (!want.empty() && (want.back() == '\n' || want.back() == '\r'))
            want.pop_back();
        TestHost host;
        EXPECT_EQ(merge(host, "[[time_zone_bias_text()]]").text, want);
        const int minutes = (want[0] == '-' ? -1 : 1) * (std::stoi(want.substr(1, 2)) * 60 + std::stoi(want.substr(3, 2)));
        EXPECT_EQ(merge(host, "[[time_zone_bias_minutes()]]").text, std::to_string(minutes));
    }
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
