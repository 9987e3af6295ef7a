/*
 * Converts between calendar fields and serial day numbers, and builds date arithmetic, clock
 * access and the packed form on that pair of conversions. Date::set_ymd goes from fields to number
 * through julian_day_number, and Date::set_serial goes back. Adding days changes the number and
 * rebuilds the fields, while adding months or years changes the fields and recomputes the number.
 * DateTime passes its carry from seconds to minutes to hours and finally to Date::add_days.
 * Setters store without checking; comparisons and differences of Dates ask is_invalid first. The
 * tables are constant and the clock is read anew for each request, so nothing is cached between
 * calls.
 */
#include "core/time/kx_date.h"

#include "platform/time/pf_clock.h"

#include <cmath>
#include <cstring>

namespace kx {

namespace {

const char* const k_weekday_abbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const k_weekday_names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
const char16_t* const k_weekday_names_w[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};
const char* const k_month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const int k_days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The first Julian Day Number of the Gregorian calendar (15 October 1582).
constexpr int64_t k_gregorian_start_jdn = 2299161;

// Keeps the low 32 bits, so 2147483648 becomes -2147483648. Callers compute in 64 bits and narrow
// here, which avoids signed overflow in int.
int wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Differs from trunc64 below zero: -365.25 floors to -366 but truncates to -365.
int64_t floor64(double x) { return static_cast<int64_t>(std::floor(x)); }
int64_t trunc64(double x) { return static_cast<int64_t>(x); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares at most n characters. A terminator in a that is matched by one in b ends the comparison
// as equal, and one that meets a letter is a mismatch, so neither string is read past its end.
bool equal_ignoring_case(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

PfCalendarTime local_now()
{
    PfCalendarTime t;
    pf_local_time(t);
    return t;
}

// Uses set_ymd rather than set, so the clock's year is taken literally and never widened as a
// short year.
void set_from_clock(DateTime& dt, const PfCalendarTime& t)
{
    dt.date.set_ymd(t.year, t.month, t.day);
    dt.time.hour = t.hour;
    dt.time.minute = t.minute;
    dt.time.second = t.second;
}

int sign_of(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

// --- Calendar functions ---

// The classic astronomical formula. The year term is floored, not truncated,
// so that the years before 1 BC count their days like the ones after it.
int julian_day_number(int year, int month, int day)
{
    const int64_t y1 = year < 0 ? static_cast<int64_t>(year) + 1 : year; // no year 0
    int64_t m2 = month;
    int64_t y2 = y1;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counting year.
    if (month <= 2) {
        m2 += 12;
        y2 -= 1;
    }
    int64_t b = 0;
    // Compares year, month and day as one decimal number. The shifted months keep the order right:
    // January 1583 becomes 15821301, still past the limit, and January 1582 becomes 15811301,
    // before it.
    if ((y2 * 100 + m2) * 100 + day >= 15821015) {
        // Gregorian correction: takes out the century leap days except every fourth one. For y2 =
        // 1999, a is 19 and b is 2 - 19 + 4 = -13.
        const int64_t a = y2 / 100;
        b = 2 - a + a / 4;
    }
    // For 1 January 2000, y2 is 1999 and m2 is 13: 730134 + 428 + 1 + 1720994 - 13 = 2451544. The
    // factor 30.6001 instead of 30.6 keeps products that should be whole, such as 5 x 30.6 = 153,
    // from truncating to one less.
    return wrap(floor64(365.25 * static_cast<double>(y2)) + trunc64(30.6001 * static_cast<double>(m2 + 1)) + day +
                1720994 + b);
}

int weekday_of_day_number(int n)
{
    if (n == 0)
        return 0;
    // Day number 2451544 (1 January 2000) leaves remainder 6 and so gives 7, Saturday. The sum is
    // made in 64 bits because n may be near the top of the int range.
    int64_t r = (static_cast<int64_t>(n) + 2) % 7;
    if (r < 0)
        r += 7; // day numbers before 1 January 4713 BC
    return static_cast<int>(r) + 1;
}

bool is_leap_year(int year)
{
    // Julian rule: every fourth year, centuries included. Shifting negative years by one makes -1
    // and -5 leap years, as they become 0 and -4.
    if (year < 1582) {
        const int64_t astronomical = year < 0 ? static_cast<int64_t>(year) + 1 : year; // 1 BC is leap
        return astronomical % 4 == 0;
    }
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int month, int year)
{
    if (month < 1 || month > 12)
        return 0;
    return k_days_in_month[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

bool is_weekday(int weekday) { return weekday >= 2 && weekday <= 6; }

// Month 10 gives 9 / 3 + 1 = 4. The month is not checked; 0 gives 1, because -1 / 3 truncates to
// 0.
int quarter_of_month(int month) { return wrap((static_cast<int64_t>(month) - 1) / 3 + 1); }

const char* weekday_abbreviation(int n) { return n >= 1 && n <= 7 ? k_weekday_abbreviations[n - 1] : ""; }

const char* weekday_name(int n) { return n >= 1 && n <= 7 ? k_weekday_names[n - 1] : ""; }

const char16_t* weekday_name_w(int n) { return n >= 1 && n <= 7 ? k_weekday_names_w[n - 1] : u""; }

const char* month_name(int n) { return n >= 1 && n <= 12 ? k_month_names[n - 1] : ""; }

int month_from_abbreviation(const char* text)
{
    if (!text)
        return 0;
    for (int m = 1; m <= 12; ++m) {
        // Only a prefix is tested, so any text that begins with "Mar" gives 3. The first three
        // letters are enough to tell the twelve names apart.
        if (equal_ignoring_case(text, k_month_names[m - 1], 3))
            return m;
    }
    return 0;
}

int month_from_full_name(const char* text)
{
    if (!text)
        return 0;
    for (int m = 1; m <= 12; ++m) {
        const char* name = k_month_names[m - 1];
        const int n = static_cast<int>(std::strlen(name));
        // text[n] is read only after n characters have matched, so it lies at or before the
        // terminator. It rejects longer texts such as "Mayday".
        if (equal_ignoring_case(text, name, n) && text[n] == 0)
            return m;
    }
    return 0;
}

int month_from_name(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n < 3)
        return 0;
    // "May" is both an abbreviation and a full name and takes the first path. A partial name of
    // more than three letters, such as "Sept", gives 0.
    return n == 3 ? month_from_abbreviation(text) : month_from_full_name(text);
}

int today_day_number()
{
    const PfCalendarTime t = local_now();
    return julian_day_number(t.year, t.month, t.day);
}

int current_year() { return local_now().year; }

// --- Date ---

bool Date::is_invalid() const
{
    // The weekday test also rejects a Date whose fields were filled without computing the rest,
    // and one with day number 0, whose weekday is 0.
    return year == DATE_NULL_YEAR || month < 1 || month > 12 || weekday < 1 || weekday > 7 || day < 1 ||
           day > kx::days_in_month(month, year);
}

void Date::set_ymd(int y, int m, int d)
{
    year = y;
    month = m;
    day = d;
    // With a month below 1 the old day number and weekday stay as they were, so they no longer
    // describe the stored fields.
    if (month >= 1) {
        day_number = julian_day_number(year, month, day);
        weekday = weekday_of_day_number(day_number);
    }
}

void Date::set(int y, int m, int d) { set_ymd(expand_short_year(y), m, d); }

void Date::set_serial(int n)
{
    // The number is kept as given, and the remaining fields are derived from it by the inverse of
    // julian_day_number.
    day_number = n;
    weekday = weekday_of_day_number(n);
    if (n == 0) {
        month = day = year = 0;
        return;
    }
    const int64_t z = static_cast<int64_t>(n) + 1; // the Julian Day Number
    int64_t a = z;
    if (z >= k_gregorian_start_jdn) {
        // Counts the centuries so that the dropped leap days can be put back, after which one
        // Julian calculation serves both calendars. For n = 2451544, alpha is 15 and a is 2451545
        // + 1 + 15 - 3 = 2451558.
        const int64_t alpha = trunc64((static_cast<double>(z) - 1867216.25) / 36524.25);
        a = z + 1 + alpha - alpha / 4;
    }
    // Continuing with n = 2451544: b is 2453082, c (the year count) 6715, d (the days in those
    // years) 2452653 and e (the shifted month) 429 / 30.6001 = 14. That gives day 429 - 428 = 1,
    // month 14 - 13 = 1 and year 6715 - 4715 = 2000.
    const int64_t b = a + 1524;
    const int64_t c = floor64((static_cast<double>(b) - 122.1) / 365.25);
    const int64_t d = floor64(365.25 * static_cast<double>(c));
    const int64_t e = trunc64(static_cast<double>(b - d) / 30.6001);
    day = static_cast<int>(b - d - trunc64(30.6001 * static_cast<double>(e)));
    month = static_cast<int>(e < 14 ? e - 1 : e - 13);
    // January and February were counted with the previous year, hence the offset that is smaller
    // by one.
    int64_t y = month < 3 ? c - 4715 : c - 4716;
    if (y <= 0)
        y -= 1; // astronomical year 0 is 1 BC
    year = static_cast<int>(y);
}

void Date::set_today()
{
    const PfCalendarTime t = local_now();
    set_ymd(t.year, t.month, t.day);
}

void Date::set_year(int y) { set_ymd(y, month, day); }

void Date::set_day(int d)
{
    // Relies on day_number matching the current day. The month is left alone, so day 31 set in
    // April takes the number of 1 May while the Date reports itself invalid.
    day_number = wrap(static_cast<int64_t>(day_number) + d - day);
    day = d;
    weekday = weekday_of_day_number(day_number);
}

bool Date::set_nth_weekday(int y, int m, int wd, int n)
{
    if (n >= 1 && n <= 5 && wd >= 1 && wd <= 7) {
        // The first of the month is stored to learn its weekday, which the offset below needs.
        set_ymd(y, m, 1);
        if (m >= 1 && m <= 12) {
            // January 2000 starts on a Saturday (7); its third Monday (wd 2, n 3) is 1 + (2 - 7 +
            // 7) % 7 + 14 = 17. Adding 7 keeps the remainder from going negative.
            const int d = 1 + (wd - weekday + 7) % 7 + 7 * (n - 1);
            if (d <= kx::days_in_month(m, y)) {
                set_day(d);
                return true;
            }
        }
    }
    *this = Date();
    return false;
}

// Rebuilding every field from the number also normalises an impossible day: 30 February 2001 plus
// 0 days becomes 2 March. A sum of 0 clears the Date.
void Date::add_days(int n) { set_serial(wrap(static_cast<int64_t>(day_number) + n)); }

Date Date::plus_days(int n) const
{
    Date r = *this;
    r.add_days(n);
    return r;
}

void Date::add_months(int n)
{
    // Must be read before month and year change. It makes 29 February 2000 plus one month 31
    // March, not 29 March.
    const bool was_last_day = day == kx::days_in_month(month, year);
    // The division truncates toward zero, so r has the sign of n and lies within -11 to 11; one
    // year's correction is then enough.
    const int q = n / 12;
    const int r = n - 12 * q;
    int64_t y = static_cast<int64_t>(year) + q;
    int64_t m = month;
    if (r < 0) {
        // Borrows a year when the month would fall to 0 or below: January minus 1 becomes month 13
        // of the previous year, then 12.
        if (-r >= m) {
            m += 12;
            y -= 1;
        }
        m += r;
    } else {
        m += r;
        if (m > 12) {
            m -= 12;
            y += 1;
        }
    }
    year = wrap(y);
    month = wrap(m);
    const int length = kx::days_in_month(month, year);
    if (was_last_day || day > length)
        day = length;
    set_ymd(year, month, day);
}

void Date::add_years(int n) { set_ymd(wrap(static_cast<int64_t>(year) + n), month, day); }

int Date::compare(const Date& other) const
{
    const bool a = is_invalid();
    const bool b = other.is_invalid();
    // Invalid dates are settled here so that their day numbers, which may be stale or 0, never
    // decide the order.
    if (a || b)
        return a == b ? 0 : a ? -1 : 1;
    return sign_of(static_cast<int64_t>(day_number) - other.day_number);
}

bool Date::same_month_day(const Date& other) const
{
    return !is_invalid() && !other.is_invalid() && month == other.month && day == other.day;
}

int Date::days_between(const Date& other) const
{
    if (is_invalid() || other.is_invalid())
        return DATE_INVALID;
    return wrap(static_cast<int64_t>(day_number) - other.day_number);
}

int Date::weeks_between(const Date& other) const
{
    const int d = days_between(other);
    // The marker has to be passed on before dividing, otherwise an invalid date would look like a
    // large negative count. months_between does the same.
    return d == DATE_INVALID ? d : d / 7;
}

int Date::months_between(const Date& other) const
{
    const int d = days_between(other);
    return d == DATE_INVALID ? d : d / 30;
}

int Date::years_between(const Date& other) const
{
    if (is_invalid() || other.is_invalid())
        return DATE_INVALID;
    const int d = wrap(static_cast<int64_t>(year) - other.year);
    // Within one year neither date is a whole year from the other, whichever
    // comes first: a birthday later this year is an age of 0, not -1.
    if (d == 0)
        return 0;
    // This date is in an earlier year. The count runs toward zero: June 2000 against March 2001
    // gives -1 + 1 = 0, since no full year separates them.
    if (d < 0) {
        if (month < other.month)
            return d;
        if (month == other.month)
            return day > other.day ? d + 1 : d;
        return d + 1;
    }
    // From 15 June 1990 to 14 June 2020 is 29 years; on 15 June it becomes 30.
    if (month > other.month || (month == other.month && day >= other.day))
        return d;
    return d - 1;
}

int Date::age() const { return today().years_between(*this); }

int Date::weekdays_between(const Date& other) const
{
    if (is_invalid() || other.is_invalid())
        return DATE_INVALID;
    // The added 1 includes both end days.
    const int64_t n = static_cast<int64_t>(day_number) - other.day_number + 1;
    const int64_t weeks = n / 7;
    int64_t result = 5 * weeks;
    const int64_t rest = n - 7 * weeks;
    // Whole weeks hold five weekdays whatever day they start on, so just the remainder is walked,
    // backwards from this date. From a Friday to the next Monday n is 4: Monday and Friday count,
    // Sunday and Saturday do not, giving 2.
    int wd = weekday;
    for (int64_t i = 0; i < rest; ++i) {
        if (is_weekday(wd))
            ++result;
        wd = wd == 1 ? 7 : wd - 1;
    }
    return wrap(result);
}

int Date::days_since_today() const { return days_between(today()); }

int Date::days_until_today() const { return today().days_between(*this); }

// 1 January is computed directly: widening a year of 0-100 here would count
// from 1 January of another century.
int Date::day_of_year() const
{
    if (is_invalid())
        return DATE_INVALID;
    // Subtracting day numbers counts only days that existed, so 15 October 1582 is day 278, right
    // after 4 October as day 277.
    return wrap(static_cast<int64_t>(day_number) - julian_day_number(year, 1, 1) + 1);
}

int Date::days_in_month() const { return kx::days_in_month(month, year); }

Date Date::first_of_month() const
{
    Date r;
    if (!is_invalid())
        r.set_ymd(year, month, 1);
    return r;
}

int Date::first_weekday_of_month() const
{
    if (is_invalid())
        return DATE_INVALID;
    return weekday_of_day_number(julian_day_number(year, month, 1));
}

int Date::first_weekday_of_year() const
{
    if (is_invalid())
        return DATE_INVALID;
    return weekday_of_day_number(julian_day_number(year, 1, 1));
}

int Date::week_of_month() const
{
    if (is_invalid())
        return 0;
    // The first weekday shifts the days so that weeks break before Sunday. In a month starting on
    // Saturday (7), day 1 gives 6 / 7 + 1 = 1 and day 2 gives 7 / 7 + 1 = 2.
    return (day + first_weekday_of_month() - 2) / 7 + 1;
}

int Date::week_of_year() const
{
    if (is_invalid())
        return 0;
    return (day_of_year() + first_weekday_of_year() - 2) / 7 + 1;
}

int Date::quarter() const { return is_invalid() ? DATE_INVALID : quarter_of_month(month); }

// Depends on the month alone, so 30 February still gives "February", while weekday_name returns
// null for it.
const char* Date::month_name() const { return kx::month_name(month); }

const char* Date::weekday_name() const { return is_invalid() ? nullptr : kx::weekday_name(weekday); }

Date Date::today()
{
    Date d;
    d.set_today();
    return d;
}

int Date::expand_short_year(int y)
{
    if (y < 0 || y > 100)
        return y;
    const int64_t now = current_year();
    const int64_t century = now - now % 100;
    const int64_t delta = y - now % 100;
    // below, same and above are the distances from the current year to y in the previous, current
    // and next century. In 2020, y = 75 gives 45, 55 and 155, so 1975 is chosen.
    const int64_t below = delta - 100 < 0 ? 100 - delta : delta - 100; // |delta - 100|
    const int64_t same = delta < 0 ? -delta : delta;                   // |delta|
    const int64_t above = delta + 100 < 0 ? -(delta + 100) : delta + 100;
    // Both comparisons are strict so that ties go to the later year: in 2020, y = 70 is 50 away
    // both ways and becomes 2070. In 2080, y = 10 is nearest in the next century and becomes 2110.
    if ((below < same ? below : same) < above)
        return wrap(below < same ? century + y - 100 : century + y);
    return wrap(century + y + 100);
}

// --- Time ---

bool Time::is_invalid() const
{
    return static_cast<unsigned>(hour) > 23 || static_cast<unsigned>(minute) > 59 || static_cast<unsigned>(second) > 59;
}

int Time::hour12() const
{
    if (hour == 0)
        return 12;
    return hour >= 13 && hour <= 23 ? hour - 12 : hour;
}

int Time::compare(const Time& other) const
{
    const auto key = [](const Time& t) { return t.is_invalid() ? 0 : t.hour * 3600 + t.minute * 60 + t.second; };
    return sign_of(static_cast<int64_t>(key(*this)) - key(other));
}

// --- DateTime ---

bool DateTime::is_invalid() const { return date.is_invalid() || time.is_invalid(); }

int DateTime::compare(const DateTime& other) const
{
    // Two invalid dates compare equal, so their times then decide.
    const int c = date.compare(other.date);
    return c != 0 ? c : time.compare(other.time);
}

void DateTime::add_seconds(int n)
{
    int q = n / 60;
    // The remainder has the sign of n and is below 60 in size, so for a valid time one correction
    // suffices. 50 plus 75 seconds gives 65, stored as 5 with 2 minutes carried; 10 minus 75 gives
    // -5, stored as 55 with -2 carried. add_minutes and add_hours work the same way.
    time.second = wrap(static_cast<int64_t>(time.second) + (n - 60 * q));
    if (n >= 1) {
        if (time.second >= 60) {
            time.second -= 60;
            ++q;
        }
    } else if (time.second < 0) {
        time.second = wrap(static_cast<int64_t>(time.second) + 60);
        --q;
    }
    add_minutes(q);
}

void DateTime::add_minutes(int n)
{
    int q = n / 60;
    time.minute = wrap(static_cast<int64_t>(time.minute) + (n - 60 * q));
    if (n >= 1) {
        if (time.minute >= 60) {
            time.minute -= 60;
            ++q;
        }
    } else if (time.minute < 0) {
        time.minute = wrap(static_cast<int64_t>(time.minute) + 60);
        --q;
    }
    add_hours(q);
}

void DateTime::add_hours(int n)
{
    int q = n / 24;
    time.hour = wrap(static_cast<int64_t>(time.hour) + (n - 24 * q));
    if (n >= 1) {
        if (time.hour >= 24) {
            time.hour -= 24;
            ++q;
        }
    } else if (time.hour < 0) {
        time.hour = wrap(static_cast<int64_t>(time.hour) + 24);
        --q;
    }
    // Called even when q is 0, so the date's fields are always rebuilt from its day number.
    date.add_days(q);
}

int64_t DateTime::to_seconds() const
{
    // Widened before multiplying: 2451544 x 86400 is 211813401600, far beyond an int.
    int64_t s = date.is_invalid() ? 0 : static_cast<int64_t>(date.day_number) * 86400;
    if (!time.is_invalid())
        s += time.hour * 3600 + time.minute * 60 + time.second;
    return s;
}

int64_t DateTime::seconds_between(const DateTime& other) const { return to_seconds() - other.to_seconds(); }

int64_t DateTime::minutes_between(const DateTime& other) const { return seconds_between(other) / 60; }

int64_t DateTime::hours_between(const DateTime& other) const { return seconds_between(other) / 3600; }

int DateTime::days_between(const DateTime& other) const
{
    // With both times present, full 24-hour spans count: from 23:00 to 01:00 the next day is 0
    // days here but 1 by Date. An invalid date then counts as day 0 instead of giving
    // DATE_INVALID.
    if (time.is_invalid() || other.time.is_invalid())
        return date.days_between(other.date);
    return wrap(seconds_between(other) / 86400);
}

int DateTime::weeks_between(const DateTime& other) const
{
    if (time.is_invalid() || other.time.is_invalid())
        return date.weeks_between(other.date);
    return wrap(seconds_between(other) / 604800);
}

int DateTime::months_between(const DateTime& other) const
{
    if (time.is_invalid() || other.time.is_invalid())
        return date.months_between(other.date);
    return wrap(seconds_between(other) / 2592000);
}

int DateTime::years_between(const DateTime& other) const
{
    if (time.is_invalid() || other.time.is_invalid())
        return date.years_between(other.date);
    // A year is a flat 365 days, so midnight on 1 January 2000 to midnight on 31 December 2000
    // already counts as 1, where Date::years_between gives 0.
    return wrap(seconds_between(other) / 31536000);
}

void DateTime::set_now() { set_from_clock(*this, local_now()); }

void DateTime::set_now_utc()
{
    PfCalendarTime t;
    pf_utc_time(t);
    set_from_clock(*this, t);
}

// The current second is not past. A value with an invalid date is, because invalid dates sort
// first.
bool DateTime::is_past() const { return compare(DateTime(now)) < 0; }

// No zone is converted, so the stored value must itself be local time; age_seconds_utc needs one
// in UTC.
int64_t DateTime::age_seconds() const { return DateTime(now).to_seconds() - to_seconds(); }

int64_t DateTime::age_seconds_utc() const { return DateTime(now_utc).to_seconds() - to_seconds(); }

int64_t DateTime::age_minutes() const { return age_seconds() / 60; }

int64_t DateTime::seconds_until_utc() const { return to_seconds() - DateTime(now_utc).to_seconds(); }

// --- Packed forms ---

void PackedDate::from_date(const Date& date)
{
    if (date.is_invalid()) {
        clear();
        return;
    }
    // Only 16 bits of the year are kept: years from -32768 to 32767 survive, and 40000 turns into
    // -25536.
    year = static_cast<int16_t>(static_cast<uint16_t>(date.year));
    month = static_cast<uint8_t>(date.month);
    day = static_cast<uint8_t>(date.day);
}

void PackedDate::clear() { *this = PackedDate(); }

void PackedDate::today()
{
    const PfCalendarTime t = local_now();
    year = static_cast<int16_t>(static_cast<uint16_t>(t.year));
    month = static_cast<uint8_t>(t.month);
    day = static_cast<uint8_t>(t.day);
}

// The null value gets no special treatment: its zero fields compute to 1721025, not 0, so a caller
// must test for it separately.
int PackedDate::day_number() const { return julian_day_number(year, month, day); }

int PackedDate::compare(const PackedDate& other) const
{
    // The year is signed, so the null value sorts before dates from year 1 on but after BC dates.
    if (year != other.year)
        return year < other.year ? -1 : 1;
    if (month != other.month)
        return static_cast<int8_t>(month) < static_cast<int8_t>(other.month) ? -1 : 1;
    if (day != other.day)
        return static_cast<int8_t>(day) < static_cast<int8_t>(other.day) ? -1 : 1;
    return 0;
}

void PackedTime::from_time(const Time& t)
{
    hour = static_cast<uint8_t>(t.hour);
    minute = static_cast<uint8_t>(t.minute);
    second = static_cast<uint8_t>(t.second);
    zero = 0;
}

int PackedTime::compare(const PackedTime& other) const
{
    // Bytes above 127 count as negative, which puts no time (255, read as -1) before midnight.
    // Time::compare instead treats the two as equal.
    if (hour != other.hour)
        return static_cast<int8_t>(hour) < static_cast<int8_t>(other.hour) ? -1 : 1;
    if (minute != other.minute)
        return static_cast<int8_t>(minute) < static_cast<int8_t>(other.minute) ? -1 : 1;
    if (second != other.second)
        return static_cast<int8_t>(second) < static_cast<int8_t>(other.second) ? -1 : 1;
    return 0;
}

void PackedDateTime::from_datetime(const DateTime& dt)
{
    // The halves are converted independently: an invalid date is zeroed while the time beside it
    // is still stored.
    date.from_date(dt.date);
    time.from_time(dt.time);
}

void PackedDateTime::clear() { *this = PackedDateTime(); }

void PackedDateTime::now()
{
    // One clock reading supplies both halves, so they cannot fall on different sides of midnight.
    const PfCalendarTime t = local_now();
    date.year = static_cast<int16_t>(static_cast<uint16_t>(t.year));
    date.month = static_cast<uint8_t>(t.month);
    date.day = static_cast<uint8_t>(t.day);
    time.hour = static_cast<uint8_t>(t.hour);
    time.minute = static_cast<uint8_t>(t.minute);
    time.second = static_cast<uint8_t>(t.second);
}

int PackedDateTime::compare(const PackedDateTime& other) const
{
    const int c = date.compare(other.date);
    return c != 0 ? c : time.compare(other.time);
}

void PackedDateTime::to_bytes(uint8_t out[8]) const
{
    // Written byte by byte, so the result does not depend on the machine's byte order. 2019 is
    // 0x07E3 and is stored as E3 07.
    const auto y = static_cast<uint16_t>(date.year);
    out[0] = static_cast<uint8_t>(y);
    out[1] = static_cast<uint8_t>(y >> 8);
    out[2] = date.month;
    out[3] = date.day;
    out[4] = time.hour;
    out[5] = time.minute;
    out[6] = time.second;
    out[7] = time.zero;
}

PackedDateTime PackedDateTime::from_bytes(const uint8_t in[8])
{
    PackedDateTime p;
    // The unsigned step restores the sign, so FF FF reads back as -1. The fields are not
    // range-checked, and the eighth byte is kept, so to_bytes reproduces the same eight bytes.
    p.date.year = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
    p.date.month = in[2];
    p.date.day = in[3];
    p.time.hour = in[4];
    p.time.minute = in[5];
    p.time.second = in[6];
    p.time.zero = in[7];
    return p;
}

} // namespace kx
