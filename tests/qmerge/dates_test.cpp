// The date built-ins, merged as templates call them: the edge cases of
// their rules, then random dates checked against python3's datetime
// (day arithmetic, weekdays, the n-th weekday of a month, whole years).

#include "qmerge_test_host.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

// ISO forms, so that every field shows.
const char* const k_day = "\"yy-mm-dd\"";
const char* const k_stamp = "\"yy-mm-dd HH:ii:ss\"";

std::string fmt(const std::string& expr, const char* pattern = k_stamp)
{
    return "[[date_format(" + expr + ", " + pattern + ")]]";
}

TEST(QMergeDates, EdgeCases)
{
    const std::vector<Case> cases = {
        {"30 February is an invalid date, written empty", "[[date_build(2, 30, 2020)]]", ""},
        {"month, day, year in that order", fmt("date_build(2, 29, 2020)", k_day), "2020-02-29"},
        {"a year below 101 is a two-digit year", fmt("date_build(3, 1, 19)", k_day), "2019-03-01"},
        {"date and time in month, day, year, hour, minute, second order",
         fmt("datetime_build(12, 31, 2021, 23, 59, 58)"), "2021-12-31 23:59:58"},
        {"the first Monday of February 2020", fmt("day_of_month(2020, 2, 2, 1)", k_day), "2020-02-03"},
        {"no fifth Friday in February 2020", "[[day_of_month(2020, 2, 6, 5)]]", ""},
        {"a weekday of 8", "[[day_of_month(2020, 2, 8, 1)]]", ""},
        {"an n of 6", "[[day_of_month(2020, 2, 2, 6)]]", ""},
        {"last day of January to last of February", fmt("date_add_months(#1/31/2020#, 1)", k_day), "2020-02-29"},
        {"last day of April to last of May", fmt("date_add_months(#4/30/2020#, 1)", k_day), "2020-05-31"},
        {"30 January lowered to February's end", fmt("date_add_months(#1/30/2020#, 1)", k_day), "2020-02-29"},
        {"months backwards over a year", fmt("date_add_months(#3/15/2020#, -14)", k_day), "2019-01-15"},
        {"years keep month and day", fmt("date_add_years(#3/15/2020#, -3)", k_day), "2017-03-15"},
        {"days across a year's end", fmt("date_add_days(#12/30/2019#, 3)", k_day), "2020-01-02"},
        {"hours carry into the next day", fmt("date_add_hours(#1/1/2020 23:00:00#, 2)"), "2020-01-02 01:00:00"},
        {"negative hours move back across midnight", fmt("date_add_hours(#1/1/2020 01:00:00#, -2)"),
         "2019-12-31 23:00:00"},
        {"minutes carry", fmt("date_add_minutes(#1/1/2020 23:59:00#, 61)"), "2020-01-02 01:00:00"},
        {"seconds carry backwards", fmt("date_add_seconds(#3/1/2020 00:00:05#, -10)"), "2020-02-29 23:59:55"},
        {"a date shifted by hours starts from midnight", fmt("date_add_hours(#3/1/2020#, 5)"),
         "2020-03-01 05:00:00"},
        {"days from the first to the second", "[[date_days_between(#1/1/2020#, #3/1/2020#)]]", "60"},
        {"swapped, negative", "[[date_days_between(#3/1/2020#, #1/1/2020#)]]", "-60"},
        {"an invalid date", "[[date_days_between(date_build(2, 30, 2020), #3/1/2020#)]]", "-2147483648"},
        {"with times, whole days by seconds", "[[date_days_between(#1/1/2020 12:00:00#, #1/3/2020 11:59:59#)]]",
         "1"},
        {"seconds truncate toward zero", "[[date_minutes_between(#1/1/2020 00:01:59#, #1/1/2020 00:00:00#)]]",
         "-1"},
        {"a value without time counts from midnight", "[[date_seconds_between(#1/1/2020#, #1/1/2020 00:01:00#)]]",
         "60"},
        {"hours", "[[date_hours_between(#1/1/2020 10:00:00#, #1/2/2020 09:00:00#)]]", "23"},
        {"the birthday not yet reached", "[[date_years_between(#3/2/2000#, #3/1/2020#)]]", "19"},
        {"the birthday reached", "[[date_years_between(#3/1/2000#, #3/1/2020#)]]", "20"},
        {"weeks", "[[date_weeks_between(#1/1/2020#, #1/14/2020#)]]", "1"},
        {"Monday to Friday of one week", "[[date_weekdays_between(#1/6/2020#, #1/10/2020#)]]", "5"},
        {"day of the year", "[[date_day_of_year(#12/31/2020#)]]", "366"},
        {"a text is no date", "[[date_valid(\"1/1/2020\")]]", "0"},
        {"a date is", "[[date_valid(#1/1/2020#)]]", "1"},
        {"an invalid date is not", "[[date_valid(date_build(2, 30, 2020))]]", "0"},
        {"a date has no time", "[[datetime_valid(#1/1/2020#)]]", "0"},
        {"a date with a time", "[[datetime_valid(#1/1/2020 10:00:00#)]]", "1"},
        {"a shifted date is a date/time without time", "[[datetime_valid(date_add_days(#1/1/2020#, 1))]]",
         "0"},
        {"the date pattern without a time", "[[date_format(#3/5/2020#)]]", "5-Mar-2020"},
        {"date and time", "[[date_format(#3/5/2020 14:07:09#)]]", "5-Mar-2020 2:07:09p"},
        {"a null value", "[[date_format(NULL)]]", ""},
        {"the locale's date pattern", "[[date_format(#3/5/2020#, \"~\")]]", "3/5/2020"},
    };
    run_cases(cases);
}

TEST(QMergeDates, ShiftsAnswerDateTimes)
{
    TestHost host;
    ASSERT_EQ(merge(host, "[[var d = date_add_days(#1/1/2020#, 1)]][[var y = date_add_years(#1/1/2020#, 1)]]").status,
              QM_OK);
    EXPECT_EQ(host.variable_find("d")->tag, kx::VAR_DATETIME);
    EXPECT_EQ(host.variable_find("y")->tag, kx::VAR_DATETIME);
    ASSERT_EQ(merge(host, "[[var t = date_current(TRUE)]][[var n = date_current()]]").status, QM_OK);
    EXPECT_EQ(host.variable_find("t")->tag, kx::VAR_DATE);
    EXPECT_EQ(host.variable_find("n")->tag, kx::VAR_DATETIME);
}

// The locale's forms, encoded for the part: UTF-8 in the text body, HTML in
// the HTML body, encoded words in a header part, the code page elsewhere.
TEST(QMergeDates, RegionalFormatFollowsThePart)
{
    const std::string call = "[[date_format_regional(#3/5/2020 14:07:09#, 0, \"dddd d MMMM\", \"HH:mm\")]]";
    struct Row {
        int part;
        const char* want;
    } rows[] = {{QM_PART_TEXT_BODY, "Thursday 5 March 14:07"},
                {QM_PART_HTML_BODY, "Thursday 5 March 14:07"},
                {6, "Thursday 5 March 14:07"},
                {44, "Thursday 5 March 14:07"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.part);
        TestHost host;
        EXPECT_EQ(merge(host, call, r.part).text, r.want);
    }
    TestHost host;
    EXPECT_EQ(merge(host, "[[date_format_regional(#3/5/2020 14:07:09#, 512)]]").text, "3/5/2020");
    EXPECT_EQ(merge(host, "[[date_format_regional(#3/5/2020 14:07:09#, 256)]]").text, "2:07:09 PM");
    // A picture text outside ASCII travels as UTF-16 and comes back encoded
    // for the part.
    const std::string accented = "[[date_format_regional(#3/5/2020#, 512, \"'\xE9t\xE9' d\")]]";
    EXPECT_EQ(merge(host, accented, QM_PART_TEXT_BODY).text, "\xC3\xA9t\xC3\xA9 5");
    EXPECT_EQ(merge(host, accented, QM_PART_HTML_BODY).text, "&eacute;t&eacute; 5");
    EXPECT_EQ(merge(host, accented, 6).text, "=?UTF-8?B?w6l0w6kgNQ==?=");
    EXPECT_EQ(merge(host, accented, 44).text, "\xE9t\xE9 5");
}

// Random dates against python3's datetime.
TEST(QMergeDates, AgreeWithPythonDatetime)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not available";
    const std::string script = test_world::temp_folder("qm_dates") + "/cases.py";
    test_world::write_file(script, R"PY(
import datetime, random
random.seed(7)
def d(x): return "#%d/%d/%d#" % (x.month, x.day, x.year)
def years(a, b):
    n = b.year - a.year
    if (b.month, b.day) < (a.month, a.day): n -= 1
    if b < a:
        n = b.year - a.year
        if (b.month, b.day) > (a.month, a.day): n += 1
    return n
def weekdays(a, b):
    lo, hi, sign = (a, b, 1) if a <= b else (b, a, -1)
    n = sum(1 for i in range((hi - lo).days + 1) if (lo + datetime.timedelta(i)).weekday() < 5)
    return sign * n
base = datetime.date(1990, 1, 1)
for _ in range(150):
    a = base + datetime.timedelta(random.randrange(0, 20000))
    b = base + datetime.timedelta(random.randrange(0, 20000))
    k = random.randrange(-800, 800)
    print("[[date_days_between(%s, %s)]]\t%d" % (d(a), d(b), (b - a).days))
    lo, hi = min(a, b), max(a, b)
    print("[[date_years_between(%s, %s)]]\t%d" % (d(lo), d(hi), years(lo, hi)))
    print("[[date_format(date_add_days(%s, %d), \"w yy-mm-dd\")]]\t%d %s" % (
        d(a), k, ((a + datetime.timedelta(k)).isoweekday() % 7) + 1, (a + datetime.timedelta(k)).isoformat()))
    print("[[date_day_of_year(%s)]]\t%d" % (d(a), a.timetuple().tm_yday))
    if abs((b - a).days) < 400:
        print("[[date_weekdays_between(%s, %s)]]\t%d" % (d(lo), d(hi), weekdays(lo, hi)))
    y, m, wd, n = a.year, a.month, random.randrange(1, 8), random.randrange(1, 6)
    days = [datetime.date(y, m, i) for i in range(1, 32) if i <= [31,29 if y%4==0 and (y%100 or y%400==0) else 28,31,30,31,30,31,31,30,31,30,31][m-1]]
    hits = [x for x in days if (x.isoweekday() % 7) + 1 == wd]
    want = hits[n - 1].isoformat() if n <= len(hits) else ""
    print("[[date_format(day_of_month(%d, %d, %d, %d), \"yy-mm-dd\")]]\t%s" % (y, m, wd, n, want))
)PY");
    std::istringstream lines(command_output("/usr/bin/python3 " + script));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        TestHost host;
        const Merged m = merge(host, line.substr(0, tab));
        EXPECT_EQ(m.text, line.substr(tab + 1)) << line.substr(0, tab);
        ++checked;
    }
    EXPECT_GT(checked, 700);
}

} // namespace
