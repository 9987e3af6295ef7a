/*
 * Checks how Date, Time and DateTime are written by pattern, read from free text and mail headers,
 * and moved between UTC and local time, and how offsets and durations are spelled. Tests walk
 * tables of inputs and expected results, build values with make or ymd, and compare through text,
 * ustr or same_fields. The fixture pins two pieces of process-wide state, the TZ zone and the
 * clock source, because local offsets, "now" and short years depend on them. A test therefore sets
 * its zone or clock before the call it checks. Expected mail and zone values were worked out by
 * python and zdump, so they are evidence independent of the code under test.
 */
#include "core/time/kx_date_text.h"

#include "core/string/kx_string.h"
#include "platform/time/pf_clock.h"

#include "tests/support/string_text.h"
#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace kx;

namespace {

// Plain aggregate in the order year to second, so that table rows can be brace lists. It holds no
// day number or weekday; same_fields works out the day number itself when it compares.
struct Fields {
    int year, month, day, hour, minute, second;
};

// Goes through set_ymd rather than filling the date members, so the derived day number belongs to
// the fields. The time is stored as given, without a range check.
DateTime make(const Fields& f)
{
    DateTime t;
    t.date.set_ymd(f.year, f.month, f.day);
    t.time = Time{f.hour, f.minute, f.second};
    return t;
}

// Makes a date from any numbers, even impossible ones: set_ymd's outcome is not looked at here,
// and DateParse uses this to build 30 February and ask is_invalid about it.
Date ymd(int year, int month, int day)
{
    Date d;
    d.set_ymd(year, month, day);
    return d;
}

// Copies by length, not up to a terminator, so stray bytes inside the text would show up in a
// comparison. An empty String gives "" without its data pointer being read. The result is a copy
// and stays good when the String is reused for the next call.
std::string text(const String& s) { return s.length ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

using test_world::ustr;

::testing::AssertionResult same_fields(const DateTime& t, const Fields& f)
{
    // Comparing the six fields is not enough: a conversion that moves the day but forgets the
    // derived day number would pass. The day number is therefore computed afresh from the expected
    // fields, and the date must also count as valid, so this cannot be used for values without a
    // date.
    if (t.date.year == f.year && t.date.month == f.month && t.date.day == f.day && t.time.hour == f.hour &&
        t.time.minute == f.minute && t.time.second == f.second && !t.date.is_invalid() &&
        t.date.day_number == julian_day_number(f.year, f.month, f.day))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << t.date.year << "-" << t.date.month << "-" << t.date.day << " " << t.time.hour << ":" << t.time.minute
           << ":" << t.time.second << " instead of " << f.year << "-" << f.month << "-" << f.day << " " << f.hour
           << ":" << f.minute << ":" << f.second;
}

// Milliseconds since the Unix epoch. It lives outside the fixture because the clock source is
// installed as a plain function, which has no object to read the value from.
int64_t clock_ms = 0;
int64_t fixed_clock() { return clock_ms; }

// Sets the zone (TZ) and the clock for one test and restores both after it.
class DateText : public testing::Test {
protected:
    // Runs before each test, so a zone or clock chosen by one test is not seen by the next. "UTC0"
    // is a POSIX rule that needs no zone database, unlike names such as Europe/Berlin. The year of
    // the clock matters too: Date::parse widens short years around 2026.
    void SetUp() override
    {
        set_zone("UTC0");
        set_clock(1797042000000ll); // 2026-12-12 02:20:00 UTC
        pf_clock_source_set(fixed_clock);
    }
    // Only the clock source is undone here. The zone is held by zone_, which is destroyed with the
    // fixture object after this has run.
    void TearDown() override
    {
        pf_clock_source_set(nullptr);
    }
    // May be called several times in one test; later calls replace the zone for everything that
    // follows, so a test that loops over zones leaves the last one set.
    void set_zone(const char* tz) { zone_.set(tz); }
    static void set_clock(int64_t ms) { clock_ms = ms; }

private:
    // Must be a member, not a local of SetUp: its lifetime is what spans the test body.
    test_support::TimeZoneKeeper zone_;
};

// --- Patterns ---

TEST_F(DateText, DatePatterns)
{
    // A run of equal letters is cut into the longest known codes, and anything that is no code is
    // copied. In "Today is a day" on 9 December 2026 each d becomes 9 and each y becomes 26,
    // giving "To9a26 is a 9a26". Weekday numbers start at 1 for Sunday, so a Wednesday is 4. A
    // null and an empty pattern both mean the default form, and "yy" pads to four digits, as in
    // 0812.
    static const struct {
        int y, m, d;
        const char* pattern;
        const char* expected;
    } rows[] = {
        {2019, 3, 3, "D MM yy", "3rd March 2019"},
        {2019, 3, 3, "WW, MM D", "Sunday, March 3rd"},
        {2019, 3, 3, "Q", "Q1"},
        {2019, 11, 22, "Q", "Q4"},
        {2026, 12, 9, "m/d/y", "12/9/26"},
        {2026, 12, 9, nullptr, "12/9/26"},
        {2026, 12, 9, "", "12/9/26"},
        {2026, 12, 9, "mm/dd/yy", "12/09/2026"},
        {2026, 1, 2, "mm-dd-y", "01-02-26"},
        {2005, 1, 2, "y", "05"},
        {812, 1, 2, "yy", "0812"},
        {2026, 12, 9, "ddd", "099"}, // greedy: dd, then d
        {2026, 12, 9, "w ww", "4 04"},
        {2026, 12, 9, "M W", "Dec Wed"},
        {2026, 12, 9, "DD", "Ninth"},
        {2026, 12, 22, "DD", "Twenty Second"},
        {2026, 12, 9, "Y", "Twenty Six"},
        {2005, 12, 9, "Y", "Oh Five"},
        {1905, 12, 9, "YY", "Nineteen Oh Five"},
        // Time letters, zone and lone letters belong to DateTime::format.
        {2026, 12, 9, "H:ii:ss ap AP b", "H:ii:ss ap AP b"},
        {2026, 12, 9, "Today is a day", "To9a26 is a 9a26"},
    };
    // The String is new for each row, so a row cannot pass on text left behind by the row before
    // it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pattern ? r.pattern : "(null)");
        String out;
        ymd(r.y, r.m, r.d).format(out, r.pattern);
        EXPECT_EQ(text(out), r.expected);
    }
}

TEST_F(DateText, DateTimePatterns)
{
    // A zone with summer time is needed for the b rows: the same pattern must give +0100 in
    // December and +0200 in July. The fixed clock stands in December, so the July row shows that
    // the offset follows the value and not the present.
    set_zone("Europe/Berlin");
    // The twelve-hour rows cover the edges: hour 0 is written 12 a.m., hour 12 stays 12 but turns
    // to p.m., and hour 13 becomes 1. The marks are codes only as the pairs ap and AP; a single a,
    // A, p or P, or a mixed pair such as Aa, is copied as it stands.
    static const struct {
        Fields value;
        const char* pattern;
        const char* expected;
    } rows[] = {
        {{2026, 12, 9, 15, 5, 9}, "m/d/y h:ii:ssap", "12/9/26 3:05:09p"},
        {{2026, 12, 9, 15, 5, 9}, nullptr, "12/9/26 3:05:09p"},
        {{2026, 12, 9, 15, 5, 9}, "dd M yy HH:ii:ss b", "09 Dec 2026 15:05:09 +0100"},
        {{2026, 7, 9, 15, 5, 9}, "dd M yy HH:ii:ss b", "09 Jul 2026 15:05:09 +0200"},
        {{2026, 12, 9, 0, 5, 0}, "hh:ii AP", "12:05 a.m."},
        {{2026, 12, 9, 13, 7, 0}, "h:iiap", "1:07p"},
        {{2026, 12, 9, 12, 0, 0}, "hh ap AP", "12 p p.m."},
        {{2026, 12, 9, 11, 59, 59}, "H ap AP", "11 a a.m."},
        {{2026, 12, 9, 7, 3, 4}, "HH H i ii s ss", "07 7 3 03 4 04"},
        {{2026, 12, 9, 7, 3, 4}, "Q a A p P", "Q a A p P"}, // Q is a date-only letter
        {{2026, 12, 9, 7, 3, 4}, "WW, D MM yy", "Wednesday, 9th December 2026"},
        {{2026, 12, 9, 7, 3, 4}, "Aa aA", "Aa aA"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pattern ? r.pattern : "(null)");
        String out;
        make(r.value).format(out, r.pattern);
        EXPECT_EQ(text(out), r.expected);
    }
}

TEST_F(DateText, PatternTextMayLieInTheTarget)
{
    String s;
    s.set("d M yy", 6);
    // The pattern is the target's own buffer, so it has to be read in full, or kept aside, before
    // the target is overwritten. The result, "3 Mar 2019", has ten characters against six in the
    // pattern, so writing in place would run over pattern letters not yet read.
    ymd(2019, 3, 3).format(s, s.data);
    EXPECT_EQ(text(s), "3 Mar 2019");
}

TEST_F(DateText, FormatW)
{
    String out;
    make({2026, 12, 9, 15, 5, 9}).format_w(out, "MM d, yy h:ii AP");
    EXPECT_EQ(ustr(out), u"December 9, 2026 3:05 p.m.");
    // Literal Windows-1252 text of the pattern becomes the same characters.
    make({2026, 12, 9, 15, 5, 9}).format_w(out, "d\x80 \xE9");
    // The two bytes test different things: 0xE9 has the same number in Unicode, but 0x80 has to
    // become U+20AC. Merely widening each byte would pass the second and fail the first.
    EXPECT_EQ(ustr(out), u"9\u20AC \u00E9");
}

TEST_F(DateText, MailText)
{
    set_zone("America/New_York");
    String out;
    make({2026, 12, 9, 15, 5, 9}).to_mail_text(out);
    EXPECT_EQ(text(out), "09 Dec 2026 15:05:09 -0500");
    // Missing parts are left out instead of being written as zeros: without a time there is no
    // clock text and no zone either.
    DateTime date_only;
    date_only.date.set_ymd(2026, 7, 4);
    date_only.to_mail_text(out);
    EXPECT_EQ(text(out), "04 Jul 2026");
    // With neither date nor time the result is empty. As out still holds the text of the previous
    // call, this also shows that the target is cleared and not just left alone.
    DateTime none;
    none.to_mail_text(out);
    EXPECT_EQ(text(out), "");
}

TEST_F(DateText, Now)
{
    String out;
    // The clock stays at 02:20 UTC while the zone changes, so each expected text is that instant
    // plus the offset: 03:20 in Berlin at one hour ahead.
    set_zone("Europe/Berlin");
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "12 Dec 2026 03:20:00 +0100");
    now_format(out, "yy-mm-dd HH-ii-ss");
    EXPECT_EQ(text(out), "2026-12-12 03-20-00");

    // Five hours behind UTC takes 02:20 back over midnight, so the day must change with the hour:
    // 21:20 on the 11th.
    set_zone("America/New_York");
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "11 Dec 2026 21:20:00 -0500");
    set_zone("Asia/Kolkata");
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "12 Dec 2026 07:50:00 +0530");

    // The last millisecond before the change to summer time: fields and
    // offset come from one reading of the clock. The day is not padded.
    set_zone("Europe/Berlin");
    set_clock(1774745999999ll); // 2026-03-29 00:59:59.999 UTC
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "29 Mar 2026 01:59:59 +0100");
    // One millisecond later the local clock jumps from 01:59:59 to 03:00:00 and the offset to
    // +0200. The reading before it also shows that milliseconds are cut off, not rounded: 59.999
    // seconds is written as 59.
    set_clock(1774746000000ll);
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "29 Mar 2026 03:00:00 +0200");
    // A one-digit day shows the missing padding: "1 Mar" here, whereas to_mail_text writes "09
    // Dec" with two digits.
    set_clock(1772323200000ll); // 2026-03-01 00:00:00 UTC
    rfc2822_date_now(out);
    EXPECT_EQ(text(out), "1 Mar 2026 01:00:00 +0100");
}

// --- Reading dates and times ---

TEST_F(DateText, DateParse)
{
    // Flag 1 puts the day first in numeric dates; a leading four-digit year is read the same way
    // with or without it. Short years go to the century nearest the clock's 2026: 77 becomes 1977,
    // 49 years back, rather than 2077, 51 ahead. For 76 both choices are 50 years away and the
    // later one, 2076, wins. A month with a year but no day means the first of that month.
    static const struct {
        const char* text;
        int flags;
        int y, m, d;
        const char* rest; // what follows the date
    } rows[] = {
        {"10/19/2019", 0, 2019, 10, 19, ""},
        {"19 Oct 2019", 0, 2019, 10, 19, ""},
        {"October 19th, 2019", 0, 2019, 10, 19, ""},
        {"Saturday, October 19, 2019", 0, 2019, 10, 19, ""},
        {"Sat Oct 19 2019", 0, 2019, 10, 19, ""},
        {"2019-10-19", 0, 2019, 10, 19, ""},
        {"2019-10-19", 1, 2019, 10, 19, ""},
        {"19/10/2019", 1, 2019, 10, 19, ""},
        {"19.10.2019 rest", 1, 2019, 10, 19, " rest"},
        {"10/2019", 0, 2019, 10, 1, ""},
        {"10/2019", 1, 2019, 10, 1, ""},
        {"10/19/19", 0, 2019, 10, 19, ""},  // short years widened, nearest 2026
        {"10/19/76", 0, 2076, 10, 19, ""},
        {"10/19/77", 0, 1977, 10, 19, ""},
        {"  10 /19 /2019, 10:30", 0, 2019, 10, 19, ", 10:30"},
        {"19-OCTOBER-2019", 0, 2019, 10, 19, ""},
        {"19 oct. 2019", 0, 2019, 10, 19, ""},
        {"october 2019", 0, 2019, 10, 1, ""},
        {"Oct 2019 10:30", 0, 2019, 10, 1, "10:30"}, // the year was an hour
        {"Oct 3rd 2019", 0, 2019, 10, 3, ""},
        {"Jun 22nd, 2019", 0, 2019, 6, 22, ""},
        {"2/30/2019", 0, 2019, 2, 30, ""}, // read, but invalid
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        Date d;
        const char* end = d.parse(r.text, r.flags);
        // parse returns the place where it stopped, or null when it found no date. The assertion
        // ends the test here, since the fields of a failed parse say nothing about the row.
        ASSERT_NE(end, nullptr);
        EXPECT_STREQ(end, r.rest);
        EXPECT_EQ(d.year, r.y);
        EXPECT_EQ(d.month, r.m);
        EXPECT_EQ(d.day, r.d);
        // Holds for the 2/30/2019 row as well: the fields are kept as read, not rolled over into
        // March, and the day number is whatever julian_day_number computes from them.
        EXPECT_EQ(d.day_number, julian_day_number(r.y, r.m, r.d));
        EXPECT_EQ(d.weekday, weekday_of_day_number(d.day_number));
    }
    // A non-null result from parse therefore does not prove that the day exists. Callers who need
    // a real date have to ask is_invalid as well.
    EXPECT_TRUE(ymd(2019, 2, 30).is_invalid());
}

TEST_F(DateText, DateParseFailures)
{
    // Blanks are allowed before a separator but not after it: "10/ 19/2019" fails here, while "10
    // /19 /2019" is read in DateParse. A zero month or day is refused outright, unlike 30
    // February, which is read and then reported as invalid.
    static const char* const rows[] = {"13",       "Smarch 3", "10/ 19/2019", "",      "   ",     "0/5/2019",
                                       "5/0/2019", "Oct",      "Oct 0",       "Monday", "/5/2019", "x1/2/3"};
    for (const char* r : rows) {
        SCOPED_TRACE(r);
        // Starts from a real date, so the zeros below prove that a failed parse clears the object
        // instead of leaving the old date in it.
        Date d = ymd(2000, 1, 1);
        EXPECT_EQ(d.parse(r), nullptr);
        EXPECT_EQ(d.day_number, 0);
        EXPECT_EQ(d.year, 0);
        EXPECT_EQ(d.month, 0);
        EXPECT_EQ(d.weekday, 0);
    }
    Date d;
    EXPECT_EQ(d.parse(nullptr), nullptr);
}

TEST_F(DateText, DateParseOnlyKeepsShortYears)
{
    Date d;
    // Unlike parse, the year is left at 19 and the day number is that of the year 19, not of 2019.
    // Widening is thus a separate step that a caller of parse_only has to do without.
    ASSERT_NE(d.parse_only("10/19/19"), nullptr);
    EXPECT_EQ(d.year, 19);
    EXPECT_EQ(d.day_number, julian_day_number(19, 10, 19));
    ASSERT_NE(d.parse_only("19/10/19"), nullptr); // no day-first flag
    EXPECT_EQ(d.month, 19);
    EXPECT_TRUE(d.is_invalid());
}

TEST_F(DateText, TimeParse)
{
    // The mark shifts the hour only where needed: 12 am becomes 0, 12 pm stays 12, 7 pm becomes
    // 19, and 19 with pm stays 19. Of "PM" only the P is taken and the M is left over. Blanks
    // after a time without a mark are skipped, but those after a mark stay in the rest.
    // Out-of-range times return false, yet keep the numbers read and move the pointer on.
    static const struct {
        const char* text;
        bool ok;
        int h, m, s;
        const char* rest;
    } rows[] = {
        {"12:30 am", true, 0, 30, 0, ""},
        {"12:30:15 p.m.", true, 12, 30, 15, ""},
        {"7:05 pm!", true, 19, 5, 0, "!"},
        {"7:05 PM", true, 19, 5, 0, "M"},
        {"7:05p x", true, 19, 5, 0, " x"},
        {"12:00 a.m.", true, 0, 0, 0, ""},
        {"  8:15:30  x", true, 8, 15, 30, "x"},
        {"23:59:59", true, 23, 59, 59, ""},
        {"19:05 pm", true, 19, 5, 0, ""},
        {"25:00", false, 25, 0, 0, ""},
        {"10:60", false, 10, 60, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        Time t;
        // parse moves this pointer to the end of what it read, so it gets a copy and r.text stays
        // whole for the trace.
        const char* p = r.text;
        EXPECT_EQ(t.parse(p), r.ok);
        EXPECT_EQ(t.hour, r.h);
        EXPECT_EQ(t.minute, r.m);
        EXPECT_EQ(t.second, r.s);
        EXPECT_STREQ(p, r.rest);
    }
    // Here no time was recognised at all, which differs from 25:00 above: the pointer stays at the
    // start and the fields become -1, the sign for "no time". Starting from 1, 2, 3 shows that the
    // old time is really wiped.
    for (const char* r : {"7", "", "x7:00", ":30", "7 :30"}) {
        SCOPED_TRACE(r);
        Time t{1, 2, 3};
        const char* p = r;
        EXPECT_FALSE(t.parse(p));
        EXPECT_EQ(p, r);
        EXPECT_EQ(t.hour, -1);
        EXPECT_EQ(t.minute, -1);
        EXPECT_EQ(t.second, -1);
    }
    // For callers who do not need the end position: a literal can be passed directly, where parse
    // wants a pointer variable it can move.
    Time t;
    EXPECT_TRUE(t.parse_text("9:41"));
    EXPECT_EQ(t.hour, 9);
}

TEST_F(DateText, DateTimeParse)
{
    // A time without an offset is taken as local and stays unchanged. With one, it goes to UTC and
    // on to the local zone: 10:30 +0200 is 08:30 UTC, shown as 10:30 in Berlin, which is itself
    // two hours ahead on that day. The date moves along, as when 23:30 -0500 becomes 04:30 on the
    // 20th.
    static const struct {
        const char* zone;
        const char* text;
        Fields expected;
    } rows[] = {
        {"UTC0", "10/19/2019 10:30", {2019, 10, 19, 10, 30, 0}},
        {"UTC0", "10/19/2019, 10:30 pm", {2019, 10, 19, 22, 30, 0}},
        {"UTC0", "Saturday, October 19, 2019 7:05:09 a.m.", {2019, 10, 19, 7, 5, 9}},
        {"UTC0", "2019-10-19:10:30", {2019, 10, 19, 10, 30, 0}},
        {"UTC0", "Oct 2019 10:30", {2019, 10, 1, 10, 30, 0}},
        {"UTC0", "10/19/2019 10:30 +0200", {2019, 10, 19, 8, 30, 0}},
        {"UTC0", "10/19/2019 23:30 -0500", {2019, 10, 20, 4, 30, 0}},
        {"UTC0", "10/19/2019 10:30 +0000", {2019, 10, 19, 10, 30, 0}},
        {"Europe/Berlin", "10/19/2019 10:30 +0200", {2019, 10, 19, 10, 30, 0}},
        {"America/New_York", "10/19/2019 10:30 +0000", {2019, 10, 19, 6, 30, 0}},
        // UTC 01:30 on the day Berlin changes back is 02:30 CET.
        {"Europe/Berlin", "10/25/2026 01:30 +0000", {2026, 10, 25, 2, 30, 0}},
        {"Asia/Kolkata", "10/19/2019 23:45 +0000", {2019, 10, 20, 5, 15, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Has to come before the parse, which looks up the local offset while it converts.
        set_zone(r.zone);
        DateTime t;
        ASSERT_TRUE(t.parse(r.text));
        EXPECT_TRUE(same_fields(t, r.expected));
    }
    // The loop ended in Asia/Kolkata. The time-only cases below expect plain UTC hours, so the
    // zone has to be put back.
    set_zone("UTC0");

    DateTime day_first;
    ASSERT_TRUE(day_first.parse("19/10/2019 10:30", 1));
    EXPECT_TRUE(same_fields(day_first, {2019, 10, 19, 10, 30, 0}));

    // No time: false, the date stays.
    DateTime t;
    EXPECT_FALSE(t.parse("10/19/2019"));
    EXPECT_EQ(t.date.day_number, julian_day_number(2019, 10, 19));
    EXPECT_EQ(t.time.hour, -1);
    EXPECT_FALSE(t.parse("10/19/2019 25:00"));

    // No date: the time alone. A zone moves it within its day; it gains no
    // date.
    ASSERT_TRUE(t.parse("10:30"));
    EXPECT_TRUE(t.date.is_invalid());
    EXPECT_EQ(t.date.day_number, 0);
    EXPECT_EQ(t.time.hour, 10);
    // 23:30 plus five hours is 28:30, which wraps to 04:30; the day number must stay 0 instead of
    // becoming 1.
    ASSERT_TRUE(t.parse("23:30 -0500"));
    EXPECT_EQ(t.date.day_number, 0);
    EXPECT_EQ(t.time.hour, 4);
    EXPECT_EQ(t.time.minute, 30);
    // The wrap in the other direction: 00:15 less one hour is 45 minutes before midnight, so
    // 23:15, and the day number must not turn negative.
    ASSERT_TRUE(t.parse("00:15 +0100"));
    EXPECT_EQ(t.date.day_number, 0);
    EXPECT_EQ(t.time.hour, 23);
    EXPECT_EQ(t.time.minute, 15);
    EXPECT_FALSE(t.parse(nullptr));
}

// --- Mail dates ---

// Expected values from python3's email.utils.parsedate_tz: the fields as
// written (mode 2) and, moved by the zone, in UTC (mode 1); the comment
// holds python's zone offset in seconds.
struct MailRow {
    const char* text;
    Fields written;
    Fields utc;
};
// The offset is subtracted to reach UTC, so eastern zones move back and western ones forward.
// Several rows cross a boundary on purpose: 00:15 on 1 March 2023 at +1400 is 10:15 on 28
// February, and 29 February 2024 at -1200 runs into 1 March.
const MailRow k_mail_rows[] = {
    {"Sat, 19 Oct 2019 10:30:00 +0200", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"Sat, 19 Oct 2019 10:30:00 -0500", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 15, 30, 0}}, // -18000
    {"19 Oct 2019 10:30:00 +0530", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 5, 0, 0}}, // 19800
    {"Sat, 19 Oct 2019 10:30 +0200", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"Mon, 1 Jan 2001 00:00:00 -0130", {2001, 1, 1, 0, 0, 0}, {2001, 1, 1, 1, 30, 0}}, // -5400
    {"Tue, 31 Dec 2019 23:30:00 -0100", {2019, 12, 31, 23, 30, 0}, {2020, 1, 1, 0, 30, 0}}, // -3600
    {"Thu, 29 Feb 2024 23:59:59 -1200", {2024, 2, 29, 23, 59, 59}, {2024, 3, 1, 11, 59, 59}}, // -43200
    {"Wed, 1 Mar 2023 00:15:00 +1400", {2023, 3, 1, 0, 15, 0}, {2023, 2, 28, 10, 15, 0}}, // 50400
    {"Sat Oct 19 10:30:00 2019", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat Oct 19 10:30 2019", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 GMT", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 UT", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 UTC", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 Z", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 EST", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 15, 30, 0}}, // -18000
    {"Sat, 19 Oct 2019 10:30:00 EDT", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 14, 30, 0}}, // -14400
    {"Sat, 19 Oct 2019 10:30:00 CST", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 16, 30, 0}}, // -21600
    {"Sat, 19 Oct 2019 10:30:00 CDT", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 15, 30, 0}}, // -18000
    {"Sat, 19 Oct 2019 10:30:00 MST", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 17, 30, 0}}, // -25200
    {"Sat, 19 Oct 2019 10:30:00 MDT", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 16, 30, 0}}, // -21600
    {"Sat, 19 Oct 2019 10:30:00 PST", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 18, 30, 0}}, // -28800
    {"Sat, 19 Oct 2019 22:30 pdt", {2019, 10, 19, 22, 30, 0}, {2019, 10, 20, 5, 30, 0}}, // -25200
    {"Sat, 19 Oct 2019 10:30:00 -0000", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 10, 30, 0}}, // 0
    {"Sat, 19 Oct 19 10:30:00 +0200", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"Thu, 1 Jun 95 08:00:00 +0000", {1995, 6, 1, 8, 0, 0}, {1995, 6, 1, 8, 0, 0}}, // 0
    {"Sat, 19 Oct 2019 10:30:00 +0200 (CEST)", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"  Sat,19 Oct 2019 10:30:00 +0200", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"Sat, 19 October 2019 10:30:00 +0200", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 8, 30, 0}}, // 7200
    {"Sat, 5 Oct 2019 8:05:09 +0000", {2019, 10, 5, 8, 5, 9}, {2019, 10, 5, 8, 5, 9}}, // 0
    {"Sunday, 20 Oct 2019 10:30:00 +0200", {2019, 10, 20, 10, 30, 0}, {2019, 10, 20, 8, 30, 0}}, // 7200
    {"Sat, 19 Oct 2019 10:30:00 +0545", {2019, 10, 19, 10, 30, 0}, {2019, 10, 19, 4, 45, 0}}, // 20700
    {"Fri, 31 Dec 1999 23:59:59 -0800", {1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 7, 59, 59}}, // -28800
    // folded, with a comment after the zone
    {"Thu,\r\n      13\r\n        Feb\r\n          1969\r\n      23:32\r\n               -0330 (Newfoundland Time)",
     {1969, 2, 13, 23, 32, 0}, {1969, 2, 14, 3, 2, 0}}, // -12600
    {"Fri, 21 Nov 1997 09:55:06 -0600 (a (nested) \\) one)", {1997, 11, 21, 9, 55, 6}, {1997, 11, 21, 15, 55, 6}},
    // -21600
};

TEST_F(DateText, MailDatesAgainstPython)
{
    set_zone("Asia/Kolkata"); // modes 1 and 2 do not depend on the local zone
    for (const MailRow& r : k_mail_rows) {
        SCOPED_TRACE(r.text);
        String s;
        s.set(r.text, KX_ALL);
        DateTime written, utc;
        // Both modes read the same String one after the other, so the first call must not use up
        // or alter the text the second one needs.
        ASSERT_TRUE(written.parse_mail_date(s, 2));
        EXPECT_TRUE(same_fields(written, r.written));
        ASSERT_TRUE(utc.parse_mail_date(s, 1));
        EXPECT_TRUE(same_fields(utc, r.utc));
    }
}

// Mode 0 in several zones; expected local times from python3 (parsedate_tz,
// then zoneinfo).
TEST_F(DateText, MailDatesToLocalTime)
{
    // The rows lie on both sides of clock changes. In Berlin on 29 March 00:30 UTC is 01:30 but
    // 01:30 UTC is 03:30, so the offset must be the one of the instant itself. On 25 October 00:30
    // and 01:30 UTC both read 02:30, which is why the way back cannot always find the same
    // instant. Lord Howe moves by only half an hour: 15:45 UTC is 02:45 the next day.
    static const struct {
        const char* zone;
        const char* text;
        Fields local;
    } rows[] = {
        {"Europe/Berlin", "Sun, 29 Mar 2026 01:30:00 +0000", {2026, 3, 29, 3, 30, 0}},
        {"Europe/Berlin", "Sun, 29 Mar 2026 00:30:00 +0000", {2026, 3, 29, 1, 30, 0}},
        {"Europe/Berlin", "Sun, 25 Oct 2026 01:30:00 +0000", {2026, 10, 25, 2, 30, 0}},
        {"Europe/Berlin", "Sun, 25 Oct 2026 00:30:00 +0000", {2026, 10, 25, 2, 30, 0}},
        {"Europe/Berlin", "Sat, 19 Oct 2019 10:30:00 -0500", {2019, 10, 19, 17, 30, 0}},
        {"America/New_York", "Sun, 8 Mar 2026 06:30:00 +0000", {2026, 3, 8, 1, 30, 0}},
        {"America/New_York", "Sun, 8 Mar 2026 07:30:00 +0000", {2026, 3, 8, 3, 30, 0}},
        {"America/New_York", "Sun, 1 Nov 2026 05:30:00 +0000", {2026, 11, 1, 1, 30, 0}},
        {"America/New_York", "Sun, 1 Nov 2026 06:30:00 +0000", {2026, 11, 1, 1, 30, 0}},
        {"America/New_York", "Sat, 19 Oct 2019 10:30:00 PDT", {2019, 10, 19, 13, 30, 0}},
        {"Asia/Kolkata", "Sat, 19 Oct 2019 23:45:00 +0000", {2019, 10, 20, 5, 15, 0}},
        {"Australia/Lord_Howe", "Sat, 3 Oct 2026 15:45:00 +0000", {2026, 10, 4, 2, 45, 0}},
        {"Australia/Lord_Howe", "Thu, 31 Dec 2026 13:00:00 +0000", {2027, 1, 1, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.zone) + " " + r.text);
        set_zone(r.zone);
        String s;
        s.set(r.text, KX_ALL);
        DateTime t;
        ASSERT_TRUE(t.parse_mail_date(s, 0));
        EXPECT_TRUE(same_fields(t, r.local));
    }
}

TEST_F(DateText, MailDateForms)
{
    set_zone("Europe/Berlin");
    String s;
    DateTime t;

    // A date alone: valid, no time.
    s.set("Sat, 19 Oct 2019", KX_ALL);
    // Here a date without a time counts as success, whereas DateTime::parse returns false for one.
    // Callers have to look at the hour, which is -1, before they use the time.
    ASSERT_TRUE(t.parse_mail_date(s, 0));
    EXPECT_EQ(t.date.day_number, julian_day_number(2019, 10, 19));
    EXPECT_EQ(t.time.hour, -1);
    s.set("19 Oct 19  ", KX_ALL);
    ASSERT_TRUE(t.parse_mail_date(s, 1));
    EXPECT_EQ(t.date.year, 2019);

    // Zones the python module does not tell apart: -0000, military letters,
    // unknown names and no zone at all are UTC (RFC 5322, 4.3), the same
    // moment in every mode.
    for (const char* text :
         {"Sat, 19 Oct 2019 10:30:00 -0000", "Sat, 19 Oct 2019 10:30:00 A", "Sat, 19 Oct 2019 10:30:00 n",
          "Sat, 19 Oct 2019 10:30:00 CEST", "Sat, 19 Oct 2019 10:30:00", "Sat, 19 Oct 2019 10:30:00 (CEST)",
          "Sat Oct 19 10:30:00 2019"}) {
        SCOPED_TRACE(text);
        s.set(text, KX_ALL);
        ASSERT_TRUE(t.parse_mail_date(s, 0));
        // 10:30 UTC is 12:30 in Berlin, two hours ahead in October. CEST is not honoured as a
        // name, even though it is the local zone here: taking it as +0200 would give 10:30
        // instead.
        EXPECT_TRUE(same_fields(t, {2019, 10, 19, 12, 30, 0}));
        ASSERT_TRUE(t.parse_mail_date(s, 1));
        EXPECT_TRUE(same_fields(t, {2019, 10, 19, 10, 30, 0}));
        ASSERT_TRUE(t.parse_mail_date(s, 2));
        EXPECT_TRUE(same_fields(t, {2019, 10, 19, 10, 30, 0}));
    }

    // Comments stand wherever blanks may (RFC 5322 3.2.2, and inside the
    // obsolete time of 4.3); the zone after them still counts.
    static const struct {
        const char* text;
        Fields utc;
    } comments[] = {
        {"Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", {1997, 11, 21, 15, 55, 6}},
        {"Fri, 21 Nov 1997 09:55:06 (comment) -0600", {1997, 11, 21, 15, 55, 6}},
        {"Fri, 21 Nov 1997 09:(5)55(6):(7)06 (8) -0600 (9)", {1997, 11, 21, 15, 55, 6}},
        {"Fri, 21 Nov 1997 09:55 (a (nested) \\) one) -0600", {1997, 11, 21, 15, 55, 0}},
        {"Fri, (1) 21 (2) Nov(3) 1997 (4) 09:55:06 -0600", {1997, 11, 21, 15, 55, 6}},
        {"Fri Nov 21 09:55:06 (x) EST (1) 1997", {1997, 11, 21, 14, 55, 6}},
    };
    // A comment counts as a blank, so digits inside it must not be taken for a time:
    // "09:(5)55(6):(7)06" is 09:55:06, and six hours on top make 15:55:06 UTC. Nested brackets and
    // an escaped closing bracket must not end the comment early, or the zone after it would be
    // lost.
    for (const auto& row : comments) {
        SCOPED_TRACE(row.text);
        s.set(row.text, KX_ALL);
        ASSERT_TRUE(t.parse_mail_date(s, 1));
        EXPECT_TRUE(same_fields(t, row.utc));
    }
    // A comment after the date is not the start of a time, so this is still a date alone.
    s.set("Sat, 19 Oct 2019 (comment)", KX_ALL);
    ASSERT_TRUE(t.parse_mail_date(s, 1));
    EXPECT_EQ(t.date.day_number, julian_day_number(2019, 10, 19));
    EXPECT_EQ(t.time.hour, -1);

    // The asctime form with a zone name before the year.
    s.set("Sat Oct 19 10:30:00 EST 2019", KX_ALL);
    // The year stands last in this form, so the zone has to be picked up before it: 10:30 EST plus
    // five hours is 15:30 UTC.
    ASSERT_TRUE(t.parse_mail_date(s, 1));
    EXPECT_TRUE(same_fields(t, {2019, 10, 19, 15, 30, 0}));

    // A leap second reads as 59.
    s.set("Sat, 31 Dec 2016 23:59:60 +0000", KX_ALL);
    // Second 60 is lowered to 59 within the same day, not carried over into the next year. Second
    // 61 is refused, as MailDateFailures shows.
    ASSERT_TRUE(t.parse_mail_date(s, 2));
    EXPECT_TRUE(same_fields(t, {2016, 12, 31, 23, 59, 59}));

    // Obsolete short years by RFC 5322 4.3: 00-49 from 2000, 50-99 and three
    // digits from 1900; four digits are taken as they stand.
    static const struct {
        const char* text;
        int year;
    } short_years[] = {
        {"Sun, 19 Oct 70 10:00:00 +0000", 1970},
        {"Tue, 19 Oct 99 10:00 +0000", 1999},
        {"Thu, 19 Oct 49 10:00:00 +0000", 2049},
        {"Sat, 19 Oct 19 10:00:00 +0000", 2019},
        {"Sat, 19 Oct 119 10:00:00 +0000", 2019},
        {"19 Oct 07", 2007},
        {"Wed, 19 Oct 049 10:00:00 +0000", 1949},
        {"Sat, 19 Oct 000 10:00:00 +0000", 1900},
        {"19 Oct 049", 1949},
        {"Wed Oct 19 10:00:00 049", 1949},
        {"19 Oct 0049 10:00:00 +0000", 49},
        {"19 Oct 0100", 100},
        {"Sat Oct 19 10:00:00 0049", 49},
    };
    // The number of digits decides, not only the value: 49 means 2049, 049 means 1949 and 0049 is
    // the year 49. Three digits are added to 1900, so 119 gives 2019. These limits are fixed,
    // whereas Date::parse follows the clock: it reads 76 as 2076, but a mail date would put it in
    // 1976.
    for (const auto& row : short_years) {
        SCOPED_TRACE(row.text);
        s.set(row.text, KX_ALL);
        ASSERT_TRUE(t.parse_mail_date(s, 2));
        EXPECT_EQ(t.date.year, row.year);
        EXPECT_EQ(t.date.day_number, julian_day_number(row.year, 10, 19));
    }

    // The text is a copy: the caller's String is left alone.
    s.set("Sat, 19 Oct 2019 10:30:00 +0200", KX_ALL);
    ASSERT_TRUE(t.parse_mail_date(s, 1));
    EXPECT_EQ(text(s), "Sat, 19 Oct 2019 10:30:00 +0200");
}

TEST_F(DateText, MailDateFailures)
{
    // Mail dates are stricter than Date::parse: 31 February fails instead of being read as
    // invalid, and the dot in "Oct." is refused. A comment may stand beside a colon but does not
    // replace it, so "10(comment)30:00" fails. Once an hour has begun, a broken time spoils the
    // whole text; it is not reduced to a date alone.
    static const char* const rows[] = {
        "",
        "   ",
        "Sat, 19 Smarch 2019 10:30:00 +0000",
        "Sat, 32 Oct 2019 10:30:00 +0000",
        "Sat, 0 Oct 2019 10:30:00 +0000",
        "Sat, 31 Feb 2019 10:30:00 +0000",
        "Sat, 19 Oct",
        "Sat, 19 Oct 2019 24:00:00 +0000",
        "Sat, 19 Oct 2019 10:60:00 +0000",
        "Sat, 19 Oct 2019 10:30:61 +0000",
        "Sat, 19 Oct 2019 10-30-00 +0000",
        "Sat, 19 Oct 2019 10",
        "Sat Oct 19 10:30:00",
        "Sat, 19 Oct 0000 10:30:00 +0000",
        "Sat, 19 Oct 2019 10(comment)30:00 +0000",
        "Sat, 19 Oct. 2019 10:30:00 +0000",
    };
    for (const char* r : rows) {
        SCOPED_TRACE(r);
        String s;
        s.set(r, KX_ALL);
        DateTime t;
        EXPECT_FALSE(t.parse_mail_date(s, 1));
    }
}

// --- Zones ---

// From zdump -v of the tz database: a UTC instant, the local time it is,
// the offset zdump gives, and the offset a reading of that local time takes
// (the later one where the time is repeated at a change back; python3's
// zoneinfo with fold=1).
struct ZoneRow {
    const char* zone;
    Fields utc;
    Fields local;
    // Minutes ahead of UTC, negative to the west: 60 for Berlin in winter, -300 for New York.
    int offset;
    // Differs from offset only where the local time occurs twice. 02:59:59 in Berlin on 24
    // September 1945 came first at 180 and an hour later again at 120, so a reading of it takes
    // 120.
    int local_offset;
};
// Rows come in pairs: the last second before a change and the first second after it, so an error
// of one second in the change shows up. The older years are there because their steps do not fit
// one yearly rule: Berlin went to 180 minutes in 1945 and 1947, New York moved its dates between
// 2006 and 2007, and Lord Howe has had steps of both 60 and 30 minutes.
const ZoneRow k_zone_rows[] = {
    {"Europe/Berlin", {1945, 4, 2, 0, 59, 59}, {1945, 4, 2, 1, 59, 59}, 60, 60},
    {"Europe/Berlin", {1945, 4, 2, 1, 0, 0}, {1945, 4, 2, 3, 0, 0}, 120, 120},
    {"Europe/Berlin", {1945, 5, 23, 23, 59, 59}, {1945, 5, 24, 1, 59, 59}, 120, 120},
    {"Europe/Berlin", {1945, 5, 24, 0, 0, 0}, {1945, 5, 24, 3, 0, 0}, 180, 180},
    {"Europe/Berlin", {1945, 9, 23, 23, 59, 59}, {1945, 9, 24, 2, 59, 59}, 180, 120},
    {"Europe/Berlin", {1945, 9, 24, 0, 0, 0}, {1945, 9, 24, 2, 0, 0}, 120, 120},
    {"Europe/Berlin", {1945, 11, 18, 0, 59, 59}, {1945, 11, 18, 2, 59, 59}, 120, 60},
    {"Europe/Berlin", {1945, 11, 18, 1, 0, 0}, {1945, 11, 18, 2, 0, 0}, 60, 60},
    {"Europe/Berlin", {1946, 4, 14, 0, 59, 59}, {1946, 4, 14, 1, 59, 59}, 60, 60},
    {"Europe/Berlin", {1946, 4, 14, 1, 0, 0}, {1946, 4, 14, 3, 0, 0}, 120, 120},
    {"Europe/Berlin", {1946, 10, 7, 0, 59, 59}, {1946, 10, 7, 2, 59, 59}, 120, 60},
    {"Europe/Berlin", {1946, 10, 7, 1, 0, 0}, {1946, 10, 7, 2, 0, 0}, 60, 60},
    {"Europe/Berlin", {1947, 4, 6, 1, 59, 59}, {1947, 4, 6, 2, 59, 59}, 60, 60},
    {"Europe/Berlin", {1947, 4, 6, 2, 0, 0}, {1947, 4, 6, 4, 0, 0}, 120, 120},
    {"Europe/Berlin", {1947, 5, 11, 0, 59, 59}, {1947, 5, 11, 2, 59, 59}, 120, 120},
    {"Europe/Berlin", {1947, 5, 11, 1, 0, 0}, {1947, 5, 11, 4, 0, 0}, 180, 180},
    {"Europe/Berlin", {1947, 6, 28, 23, 59, 59}, {1947, 6, 29, 2, 59, 59}, 180, 120},
    {"Europe/Berlin", {1947, 6, 29, 0, 0, 0}, {1947, 6, 29, 2, 0, 0}, 120, 120},
    {"Europe/Berlin", {1947, 10, 5, 0, 59, 59}, {1947, 10, 5, 2, 59, 59}, 120, 60},
    {"Europe/Berlin", {1947, 10, 5, 1, 0, 0}, {1947, 10, 5, 2, 0, 0}, 60, 60},
    {"Europe/Berlin", {2026, 3, 29, 0, 59, 59}, {2026, 3, 29, 1, 59, 59}, 60, 60},
    {"Europe/Berlin", {2026, 3, 29, 1, 0, 0}, {2026, 3, 29, 3, 0, 0}, 120, 120},
    {"Europe/Berlin", {2026, 10, 25, 0, 59, 59}, {2026, 10, 25, 2, 59, 59}, 120, 60},
    {"Europe/Berlin", {2026, 10, 25, 1, 0, 0}, {2026, 10, 25, 2, 0, 0}, 60, 60},
    {"Europe/Berlin", {2027, 3, 28, 0, 59, 59}, {2027, 3, 28, 1, 59, 59}, 60, 60},
    {"Europe/Berlin", {2027, 3, 28, 1, 0, 0}, {2027, 3, 28, 3, 0, 0}, 120, 120},
    {"Europe/Berlin", {2027, 10, 31, 0, 59, 59}, {2027, 10, 31, 2, 59, 59}, 120, 60},
    {"Europe/Berlin", {2027, 10, 31, 1, 0, 0}, {2027, 10, 31, 2, 0, 0}, 60, 60},
    {"America/New_York", {2006, 4, 2, 6, 59, 59}, {2006, 4, 2, 1, 59, 59}, -300, -300},
    {"America/New_York", {2006, 4, 2, 7, 0, 0}, {2006, 4, 2, 3, 0, 0}, -240, -240},
    {"America/New_York", {2006, 10, 29, 5, 59, 59}, {2006, 10, 29, 1, 59, 59}, -240, -300},
    {"America/New_York", {2006, 10, 29, 6, 0, 0}, {2006, 10, 29, 1, 0, 0}, -300, -300},
    {"America/New_York", {2007, 3, 11, 6, 59, 59}, {2007, 3, 11, 1, 59, 59}, -300, -300},
    {"America/New_York", {2007, 3, 11, 7, 0, 0}, {2007, 3, 11, 3, 0, 0}, -240, -240},
    {"America/New_York", {2007, 11, 4, 5, 59, 59}, {2007, 11, 4, 1, 59, 59}, -240, -300},
    {"America/New_York", {2007, 11, 4, 6, 0, 0}, {2007, 11, 4, 1, 0, 0}, -300, -300},
    {"America/New_York", {2026, 3, 8, 6, 59, 59}, {2026, 3, 8, 1, 59, 59}, -300, -300},
    {"America/New_York", {2026, 3, 8, 7, 0, 0}, {2026, 3, 8, 3, 0, 0}, -240, -240},
    {"America/New_York", {2026, 11, 1, 5, 59, 59}, {2026, 11, 1, 1, 59, 59}, -240, -300},
    {"America/New_York", {2026, 11, 1, 6, 0, 0}, {2026, 11, 1, 1, 0, 0}, -300, -300},
    {"Asia/Kolkata", {1941, 9, 30, 18, 29, 59}, {1941, 9, 30, 23, 59, 59}, 330, 330},
    {"Asia/Kolkata", {1941, 9, 30, 18, 30, 0}, {1941, 10, 1, 1, 0, 0}, 390, 390},
    {"Asia/Kolkata", {1942, 5, 14, 17, 29, 59}, {1942, 5, 14, 23, 59, 59}, 390, 330},
    {"Asia/Kolkata", {1942, 5, 14, 17, 30, 0}, {1942, 5, 14, 23, 0, 0}, 330, 330},
    {"Asia/Kolkata", {1942, 8, 31, 18, 29, 59}, {1942, 8, 31, 23, 59, 59}, 330, 330},
    {"Asia/Kolkata", {1942, 8, 31, 18, 30, 0}, {1942, 9, 1, 1, 0, 0}, 390, 390},
    {"Asia/Kolkata", {1945, 10, 14, 17, 29, 59}, {1945, 10, 14, 23, 59, 59}, 390, 330},
    {"Asia/Kolkata", {1945, 10, 14, 17, 30, 0}, {1945, 10, 14, 23, 0, 0}, 330, 330},
    {"Australia/Lord_Howe", {1981, 2, 28, 13, 59, 59}, {1981, 2, 28, 23, 59, 59}, 600, 600},
    {"Australia/Lord_Howe", {1981, 2, 28, 14, 0, 0}, {1981, 3, 1, 0, 30, 0}, 630, 630},
    {"Australia/Lord_Howe", {1981, 10, 24, 15, 29, 59}, {1981, 10, 25, 1, 59, 59}, 630, 630},
    {"Australia/Lord_Howe", {1981, 10, 24, 15, 30, 0}, {1981, 10, 25, 3, 0, 0}, 690, 690},
    {"Australia/Lord_Howe", {1985, 3, 2, 14, 29, 59}, {1985, 3, 3, 1, 59, 59}, 690, 630},
    {"Australia/Lord_Howe", {1985, 3, 2, 14, 30, 0}, {1985, 3, 3, 1, 0, 0}, 630, 630},
    {"Australia/Lord_Howe", {1985, 10, 26, 15, 29, 59}, {1985, 10, 27, 1, 59, 59}, 630, 630},
    {"Australia/Lord_Howe", {1985, 10, 26, 15, 30, 0}, {1985, 10, 27, 2, 30, 0}, 660, 660},
    {"Australia/Lord_Howe", {2026, 4, 4, 14, 59, 59}, {2026, 4, 5, 1, 59, 59}, 660, 630},
    {"Australia/Lord_Howe", {2026, 4, 4, 15, 0, 0}, {2026, 4, 5, 1, 30, 0}, 630, 630},
    {"Australia/Lord_Howe", {2026, 10, 3, 15, 29, 59}, {2026, 10, 4, 1, 59, 59}, 630, 630},
    {"Australia/Lord_Howe", {2026, 10, 3, 15, 30, 0}, {2026, 10, 4, 2, 30, 0}, 660, 660},
};

TEST_F(DateText, ZonesAgainstZdump)
{
    for (const ZoneRow& r : k_zone_rows) {
        SCOPED_TRACE(std::string(r.zone) + " " + std::to_string(r.utc.year) + "-" + std::to_string(r.utc.month) +
                     "-" + std::to_string(r.utc.day) + " " + std::to_string(r.utc.hour) + ":" +
                     std::to_string(r.utc.minute) + ":" + std::to_string(r.utc.second));
        set_zone(r.zone);
        DateTime t = make(r.utc);
        t.utc_to_local();
        EXPECT_TRUE(same_fields(t, r.local));

        const DateTime local = make(r.local);
        // The offset is looked up from local fields alone, with no hint which of two equal
        // readings is meant, hence local_offset and not offset.
        EXPECT_EQ(local.zone_bias_minutes(), r.local_offset);
        // The members are filled by position: the third, between month and day, and the last are
        // left at 0. zone_offset_at must give the same answer as zone_bias_minutes above for the
        // same local time.
        const PfCalendarTime st{r.local.year, r.local.month, 0, r.local.day, r.local.hour, r.local.minute,
                                r.local.second, 0};
        EXPECT_EQ(zone_offset_at(st), r.local_offset);
        // The way back is checked only where it leads to the same instant. 00:59:59 UTC on 25
        // October 2026 is 02:59:59 in Berlin, but read back at 60 minutes that gives 01:59:59 UTC,
        // one hour later than the start.
        if (r.local_offset == r.offset) {
            t = local;
            t.local_to_utc();
            EXPECT_TRUE(same_fields(t, r.utc));
        }
    }
}

TEST_F(DateText, ZoneAtSkippedAndRepeatedTimes)
{
    // Both take the offset in force after the change (python3 zoneinfo,
    // fold=1).
    static const struct {
        const char* zone;
        Fields local;
        int offset;
    } rows[] = {
        {"Europe/Berlin", {2026, 3, 29, 2, 30, 0}, 120},         // skipped
        {"America/New_York", {2026, 3, 8, 2, 30, 0}, -240},      // skipped
        {"Australia/Lord_Howe", {2026, 10, 4, 2, 15, 0}, 660},   // skipped half hour
        {"Australia/Lord_Howe", {2026, 4, 5, 1, 45, 0}, 630},    // repeated half hour
        {"Europe/Berlin", {2026, 10, 25, 2, 30, 0}, 60},         // repeated
        {"America/New_York", {2026, 11, 1, 1, 30, 0}, -300},     // repeated
        {"Australia/Lord_Howe", {2027, 1, 15, 12, 0, 0}, 660},   // southern summer
        {"Australia/Lord_Howe", {2026, 7, 15, 12, 0, 0}, 630},   // southern winter
        {"Asia/Kolkata", {2026, 7, 15, 12, 0, 0}, 330},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zone);
        set_zone(r.zone);
        // At a change back this picks the second of the two equal readings. At a change forward it
        // gives a time that no clock showed a usable offset: 02:30 in Berlin at 120 minutes stands
        // for 00:30 UTC.
        EXPECT_EQ(make(r.local).zone_bias_minutes(), r.offset);
    }
}

TEST_F(DateText, ZoneOfDatesWithoutTimeAndOfNow)
{
    set_zone("Europe/Berlin");
    DateTime date_only;
    date_only.date.set_ymd(2026, 3, 29); // read at noon: after the change
    // Noon matters on a day of change: at midnight of 29 March Berlin was still at 60 minutes.
    EXPECT_EQ(date_only.zone_bias_minutes(), 120);
    DateTime none; // now: 12 December
    EXPECT_EQ(none.zone_bias_minutes(), 60);
    EXPECT_EQ(zone_offset_now(), 60);

    // Conversions leave values without a date or a time alone.
    date_only.local_to_utc();
    EXPECT_EQ(date_only.date.day_number, julian_day_number(2026, 3, 29));
    EXPECT_EQ(date_only.time.hour, -1);
    date_only.utc_to_local();
    EXPECT_EQ(date_only.time.hour, -1);
    DateTime time_only;
    // With no date there is no telling which offset applies, so 10 stays 10 in Berlin.
    // DateTime::parse does move a lone time, but there the text itself names the offset.
    time_only.time = Time{10, 0, 0};
    time_only.utc_to_local();
    EXPECT_EQ(time_only.time.hour, 10);

    String out;
    zone_text_now(out);
    EXPECT_EQ(text(out), "+0100");
    // Lord Howe is in summer time in December, at eleven hours, and in July at ten and a half. The
    // first text follows the clock, the second the value's own date.
    set_zone("Australia/Lord_Howe");
    zone_text_now(out);
    EXPECT_EQ(text(out), "+1100");
    make({2026, 7, 1, 12, 0, 0}).zone_text(out);
    EXPECT_EQ(text(out), "+1030");
    set_zone("America/New_York");
    EXPECT_EQ(zone_offset_now(), -300);
    make({2026, 7, 1, 12, 0, 0}).zone_text(out);
    EXPECT_EQ(text(out), "-0400");
}

TEST_F(DateText, ZoneOffsetText)
{
    // The number is split into hours and minutes, and the sign belongs to the whole: -59 has zero
    // hours but must still be written "-0059". INT_MIN cannot be negated as an int; its 2147483648
    // minutes are 35791394 hours and 8 minutes, so the hours simply grow past two digits.
    static const struct {
        int minutes;
        const char* expected;
    } rows[] = {
        {0, "+0000"}, {-480, "-0800"}, {60, "+0100"}, {-330, "-0530"}, {765, "+1245"}, {-59, "-0059"},
        {INT_MIN, "-3579139408"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.minutes);
        String out;
        zone_offset_text(out, r.minutes);
        EXPECT_EQ(text(out), r.expected);
    }
}

// --- Durations ---

TEST_F(DateText, ElapsedTimeText)
{
    // Below 100, negative values included, the count stays in seconds and the word is plural even
    // for 1. From 100 on the two largest units are written, each with its own singular, and the
    // rest is cut off: 86399 loses its last 59 seconds and reads "23 hours, 59 minutes". A zero
    // second unit is kept, as in "1 hour, 0 minutes". The 64-bit limits show that neither end
    // overflows on the way.
    static const struct {
        int64_t seconds;
        const char* expected;
    } rows[] = {
        {0, "0 seconds"},
        {1, "1 seconds"},
        {-5, "-5 seconds"},
        {99, "99 seconds"},
        {100, "1 minute, 40 seconds"},
        {121, "2 minutes, 1 second"},
        {3599, "59 minutes, 59 seconds"},
        {3600, "1 hour, 0 minutes"},
        {3661, "1 hour, 1 minute"},
        {86399, "23 hours, 59 minutes"},
        {86400, "1 day, 0 hours"},
        {90000, "1 day, 1 hour"},
        {172800, "2 days, 0 hours"},
        {INT64_MIN, "-9223372036854775808 seconds"},
        {INT64_MAX, "106751991167300 days, 15 hours"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        String out;
        elapsed_time_text(out, r.seconds);
        EXPECT_EQ(text(out), r.expected);
    }
}

} // namespace
