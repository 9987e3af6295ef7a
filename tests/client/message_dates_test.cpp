#include "client/message_dates.h"

#include "client/folder_view/folder_rows.h"
#include "client/store/email_summary.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/locale_keeper.h"
#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make_w;

namespace {

PackedDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    PackedDateTime d;
    d.date.year = static_cast<int16_t>(year);
    d.date.month = static_cast<uint8_t>(month);
    d.date.day = static_cast<uint8_t>(day);
    d.time.hour = static_cast<uint8_t>(hour);
    d.time.minute = static_cast<uint8_t>(minute);
    d.time.second = static_cast<uint8_t>(second);
    return d;
}

TEST(MessageDates, SortKeysOrderDates)
{
    EXPECT_EQ(packed_date_sort_key(at(1995, 1, 1)), 0u) << "the first second of 1995 is the origin";
    EXPECT_EQ(packed_date_sort_key(at(1995, 1, 1, 0, 0, 1)), 1u);
    EXPECT_EQ(packed_date_sort_key(at(1995, 1, 2)), 86400u);
    EXPECT_EQ(packed_date_sort_key(at(1990, 6, 7, 8, 9, 10)), packed_date_sort_key(at(1995, 6, 7, 8, 9, 10)))
        << "years before 1995 count as 1995";
    EXPECT_EQ(packed_date_sort_key(at(2026, 0, 14, 21, 5, 3)), 0u) << "month 0 is no date";
    // Later dates give larger keys, across each unit and at the end of a
    // month (31 days a month, so 30 April still sorts before 1 May).
    const PackedDateTime order[] = {at(1995, 3, 1),         at(2001, 4, 30, 23, 59, 59), at(2001, 5, 1),
                                    at(2001, 5, 1, 0, 0, 1), at(2001, 5, 1, 0, 1),        at(2001, 5, 1, 1),
                                    at(2001, 12, 31),        at(2002, 1, 1),              at(2026, 12, 14, 21, 5, 3)};
    for (size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(packed_date_sort_key(order[i - 1]), packed_date_sort_key(order[i]));
    }
}

std::u16string cell(const char16_t* out) { return std::u16string(out); }

TEST(MessageDates, TextsFollowTheFormats)
{
    const PackedDateTime d = at(2026, 12, 4, 21, 5, 3);
    struct Row {
        const char16_t* date;
        const char16_t* recent;
        const char16_t* time;
        const char16_t* date_text;
        const char16_t* recent_text;
        const char16_t* date_time_text;
        const char16_t* time_text;
        const char* note;
    };
    const Row rows[] = {
        {u"(short)", u"MMM. d", u"(default)", u"12/4/2026", u"Dec. 4", u"12/4/2026 9:05:03 PM", u"9:05:03 PM",
         "the defaults"},
        {u"(long)", u"(short)", u"(24 hour)", u"Friday, December 4, 2026", u"12/4/2026",
         u"Friday, December 4, 2026 21:05:03", u"21:05:03", "long dates and the 24-hour clock"},
        {u"yyyy-MM-dd", u"d MMM", u"(no seconds)", u"2026-12-04", u"4 Dec", u"2026-12-04 9:05 PM", u"9:05 PM",
         "pictures and no seconds"},
        {u"dd.MM.yy", u"MMM. d", u"HH:mm", u"04.12.26", u"Dec. 4", u"04.12.26 21:05", u"21:05",
         "a time picture of its own"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        MessageDateFormats f;
        f.update(make_w(r.date), make_w(r.recent), make_w(r.time));
        char16_t out[MESSAGE_DATE_TEXT_UNITS];
        EXPECT_TRUE(packed_date_text(f, out, d, false));
        EXPECT_EQ(cell(out), r.date_text);
        EXPECT_TRUE(packed_date_text(f, out, d, true));
        EXPECT_EQ(cell(out), r.recent_text);
        EXPECT_TRUE(packed_date_time_text(f, out, d));
        EXPECT_EQ(cell(out), r.date_time_text);
        packed_time_text(f, out, d);
        EXPECT_EQ(cell(out), r.time_text);
    }
}

TEST(MessageDates, NoDateGivesEmptyCells)
{
    const MessageDateFormats f;
    char16_t out[MESSAGE_DATE_TEXT_UNITS] = u"old";
    EXPECT_FALSE(packed_date_text(f, out, at(2026, 0, 4), false));
    EXPECT_EQ(cell(out), u"");
    out[0] = u'x';
    EXPECT_FALSE(packed_date_time_text(f, out, at(2026, 0, 4)));
    EXPECT_EQ(cell(out), u"");
}

TEST(MessageDates, UpdateReportsChanges)
{
    MessageDateFormats f;
    EXPECT_EQ(f.date_flags, 0x400u | 2u);
    EXPECT_EQ(f.recent_flags, 0x400u);
    EXPECT_FALSE(
        f.update(make_w(FORMAT_DATE_DEFAULT), make_w(FORMAT_DATE_RECENT_DEFAULT), make_w(FORMAT_TIME_DEFAULT)));
    EXPECT_TRUE(f.update(make_w(FORMAT_DATE_DEFAULT), make_w(FORMAT_DATE_RECENT_DEFAULT), make_w(u"(24 hour)")));
    EXPECT_EQ(f.date_flags, 0x400u | 2u | 192u);
    EXPECT_TRUE(f.update(make_w(u"(long)"), make_w(FORMAT_DATE_RECENT_DEFAULT), make_w(u"(24 hour)")));
    EXPECT_TRUE(f.update(make_w(u"(long)"), make_w(u"d"), make_w(u"(24 hour)")));
    EXPECT_FALSE(f.update(make_w(u"(long)"), make_w(u"d"), make_w(u"(24 hour)")));
    // A very long picture is cut to the cell.
    std::u16string longest(400, u'y');
    f.update(make_w(longest), make_w(u"d"), make_w(u"H"));
    char16_t out[MESSAGE_DATE_TEXT_UNITS];
    EXPECT_TRUE(packed_date_text(f, out, at(2026, 12, 4), false));
    EXPECT_LE(cell(out).size(), 255u);
}

} // namespace

// What the list's date column shows for a whole message: the received
// date (the first "Received" header, else the message's own "Date", else
// "X-Date-Downloaded"), so a message written in 1999 reads "Today" only
// when a server received it today, and shows its 1999 date when no server
// says when it arrived, however lately it was downloaded. The dates are read into local time (the mail-date parser's
// mode 0) and "Today" is the local day, so each row
// names the zone it is about: UTC, one east of it with an offset of 45
// minutes (Pacific/Chatham, +13:45 in December, +12:45 in its winter) and
// one west (America/New_York). A row under a German locale shows that the
// texts are the English (United States) ones whatever the locale says.
namespace {

int fixed_today() { return at(2026, 12, 15).date.day_number(); }

std::string list_date_of(const char* headers)
{
    String text = String::from_cstr((std::string(headers) + "Subject: Message from 1999\r\n\r\nBody\r\n").c_str());
    EmailSummary s;
    s.fill(text);
    const String shown = folder_list_date_text(MessageDateFormats(), s.received, folder_today());
    std::string out;
    for (int i = 0; i < shown.length / 2; ++i)
        out.push_back(char(shown.data_w()[i] < 128 ? shown.data_w()[i] : '?'));
    return out;
}

TEST(MessageDates, TheListShowsWhenAMessageArrived)
{
    const FolderClockFn old = folder_clock_set(fixed_today);
#define WRITTEN_IN_1999 "Date: Fri, 05 Mar 1999 10:00:00 +0000\r\n"
    constexpr size_t k_messages = 5;
    const char* const messages[k_messages] = {
        "Received: from a by b; Tue, 15 Dec 2026 12:00:00 +0000\r\n" WRITTEN_IN_1999,
        "X-Date-Downloaded: Mon, 14 Dec 2026 12:00:00 +0000\r\n",
        WRITTEN_IN_1999,
        // Just after midnight on the 15th in Chatham's own time: the 14th in UTC.
        "Received: from a by b; Tue, 15 Dec 2026 00:30:00 +1345\r\n" WRITTEN_IN_1999,
        // Through no server: written before downloaded.
        "X-Date-Downloaded: Mon, 14 Dec 2026 12:00:00 +0000\r\n" WRITTEN_IN_1999,
    };
#undef WRITTEN_IN_1999
    struct Row {
        const char* zone;
        const char* locale; // null: the world's
        const char* shown[k_messages];
    };
    const Row rows[] = {
        {"UTC", nullptr, {"Today 12:00:00 PM", "Monday 12:00:00 PM", "3/5/1999 10:00:00 AM", "Monday 10:45:00 AM",
          "3/5/1999 10:00:00 AM"}},
        {"Pacific/Chatham",
         nullptr,
         {"12/16/2026 1:45:00 AM", "Today 1:45:00 AM", "3/5/1999 11:45:00 PM", "Today 12:30:00 AM",
          "3/5/1999 11:45:00 PM"}},
        {"America/New_York",
         nullptr,
         {"Today 7:00:00 AM", "Monday 7:00:00 AM", "3/5/1999 5:00:00 AM", "Monday 5:45:00 AM",
          "3/5/1999 5:00:00 AM"}},
        {"UTC",
         "de_DE.UTF-8",
         {"Today 12:00:00 PM", "Monday 12:00:00 PM", "3/5/1999 10:00:00 AM", "Monday 10:45:00 AM",
          "3/5/1999 10:00:00 AM"}},
    };
    std::string skipped;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.zone) + (r.locale ? std::string(", ") + r.locale : std::string()));
        test_support::TimeZoneKeeper zone;
        test_support::LocaleKeeper locale;
        if (!test_support::TimeZoneKeeper::installed(r.zone)) {
            skipped += std::string(" the zone ") + r.zone + " is not installed;";
            continue;
        }
        if (r.locale && !locale.set(r.locale)) {
            skipped += std::string(" the locale ") + r.locale + " is not installed;";
            continue;
        }
        zone.set(r.zone);
        for (size_t i = 0; i < k_messages; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list_date_of(messages[i]), r.shown[i]);
        }
    }
    (void)folder_clock_set(old);
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out:" << skipped;
}

} // namespace
