#pragma once
// Calendar dates, times of day and their combination, and the 8-byte packed
// form in which they are stored in files.
//
// A Date keeps a serial day number, the Julian Day Number minus 1 (1 January
// 2000 is 2,451,544), beside its month, day, year and weekday, so that
// differences and day arithmetic are plain integer operations. Dates before
// 15 October 1582 are in the Julian calendar, dates from then on in the
// Gregorian calendar, so 4 October 1582 is followed by 15 October 1582.
// Years before 1 have no year 0: -1 is 1 BC, in which 29 February exists.
//
// Nothing here fails loudly: operations on an invalid date give 0x80000000
// (the week numbers 0, the names null or empty), and the setters store what
// they are given without validating it, so a Date set to 30 February holds
// the day number of the corresponding March day and reports itself invalid.
// Arithmetic that leaves the int range wraps.

#include "core/time/kx_locale.h"

#include <cstdint>

namespace kx {

class String;

constexpr int DATE_NULL_YEAR = INT32_MIN; // 0x80000000: the year of the null date
constexpr int DATE_INVALID = INT32_MIN;   // what most operations give for an invalid date

// --- Calendar functions ---

// The serial day number (Julian Day Number - 1) of a date.
int julian_day_number(int year, int month, int day);
// 1 Sunday ... 7 Saturday; 0 for day number 0 (the cleared date).
int weekday_of_day_number(int n);
bool is_leap_year(int year);
// 0 for a month outside 1-12.
int days_in_month(int month, int year);
// Monday to Friday.
bool is_weekday(int weekday);
int quarter_of_month(int month);

// Fixed English names; "" outside 1-7 (1 is Sunday) or 1-12.
const char* weekday_abbreviation(int n);
const char* weekday_name(int n);
const char16_t* weekday_name_w(int n);
const char* month_name(int n);

// Month numbers 1-12 from English names, ignoring ASCII case; 0 when none.
// A null text is empty.
int month_from_abbreviation(const char* text); // first three characters
int month_from_full_name(const char* text);    // the whole text
int month_from_name(const char* text);         // three characters: abbreviation; more: full name

// From the local date of the system clock.
int today_day_number();
int current_year();

// --- Date ---

class Date {
public:
    int day_number = 0; // serial day number
    int month = 0;      // 1-12
    int day = 0;        // 1-31
    int year = 0;       // full year, no year 0; DATE_NULL_YEAR for the null date
    int weekday = 0;    // 1 Sunday ... 7 Saturday

    // A new Date has all five fields 0 and is invalid.
    bool is_invalid() const;

    // Store month, day and year and recompute day number and weekday from
    // them (nothing is recomputed for a month below 1).
    void set_ymd(int year, int month, int day);
    // As set_ymd, with a year of 0-100 first widened (expand_short_year).
    void set(int year, int month, int day);
    // Store the day number and recompute the other fields; 0 clears them.
    void set_serial(int n);
    void set_today();
    void set_year(int y);
    // Moves within the month: the day number moves by d - day.
    void set_day(int d);
    // The n-th (1-5) given weekday (1-7) of a month. False, and a zeroed Date,
    // when n or the weekday is out of range or the day is past the month.
    bool set_nth_weekday(int year, int month, int weekday, int n);

    void add_days(int n);
    Date plus_days(int n) const;
    // The last day of a month stays the last day; another day is cut to the
    // new month's length.
    void add_months(int n);
    // Month and day are kept, so 29 February can become an invalid date.
    void add_years(int n);

    // -1, 0, 1; invalid dates sort first and equal each other.
    int compare(const Date& other) const;
    bool same_month_day(const Date& other) const;

    // This minus other; DATE_INVALID when either date is invalid.
    int days_between(const Date& other) const;
    int weeks_between(const Date& other) const;  // days / 7, toward zero
    int months_between(const Date& other) const; // days / 30, toward zero
    // Whole years from other to this: a year counts once its anniversary is
    // reached.
    int years_between(const Date& other) const;
    // Whole years from this date to today.
    int age() const;
    // Monday-to-Friday days from other to this, both included.
    int weekdays_between(const Date& other) const;
    int days_since_today() const; // this minus today
    int days_until_today() const; // today minus this

    int day_of_year() const; // 1 for 1 January
    int days_in_month() const;
    Date first_of_month() const; // a zeroed Date when invalid
    int first_weekday_of_month() const;
    int first_weekday_of_year() const;
    // Weeks begin on Sunday; the week holding day 1 is week 1; 0 when invalid.
    int week_of_month() const;
    int week_of_year() const;
    int quarter() const;
    const char* month_name() const;   // "" outside 1-12
    const char* weekday_name() const; // null when invalid

    static Date today();
    // A year of 0-100 moved into the century that puts it nearest the current
    // local year, ties to the later year; other years unchanged.
    static int expand_short_year(int year);

    // --- Text: kx_date_text.cpp (patterns in core/time/kx_date_text.h) ---
    // out receives the date written by the pattern (null or empty: "m/d/y").
    void format(String& out, const char* pattern) const;
    // The date in the locale's form (core/time/kx_locale.h); empty when invalid.
    void locale_text(String& out, const LocalePicture& picture, int flags) const;
    // Reads a date: "10/19/2019", "19 Oct 2019", "October 19th, 2019",
    // "Saturday, October 19, 2019", "2019-10-19", "10/2019", "Oct 2019".
    // Flag 1: day first ("19/10/2019"). Returns the end of the date, or null
    // with the Date zeroed when there is none. parse widens a year of 0-100
    // (expand_short_year); parse_only (flags 0) does not; parse_text only
    // reads the fields (day number and weekday are not computed).
    const char* parse(const char* text, int flags = 0);
    const char* parse_only(const char* text);
    const char* parse_text(const char* text, int flags);
};

// --- Time ---

struct Time {
    int hour = -1; // 0-23; all three -1: no time
    int minute = -1;
    int second = -1;

    // Out of range when compared unsigned, so -1 (no time) is invalid.
    bool is_invalid() const;
    // 0 gives 12, 13-23 give 1-11.
    int hour12() const;
    // -1, 0, 1; an invalid time compares as 00:00:00.
    int compare(const Time& other) const;

    // --- Text: kx_date_text.cpp ---
    // Reads "7:05", "19:05:30", "7:05 pm", "12:30 a.m." at text, which moves
    // past what was read (and the blanks after it). True when the result is
    // a valid time; false, no time and text unmoved when no hour followed by
    // ':' stands there.
    bool parse(const char*& text);
    bool parse_text(const char* text);
    // The time in the locale's form (core/time/kx_locale.h); empty when invalid.
    void locale_text(String& out, const LocalePicture& picture, int flags) const;
};

// --- DateTime ---

class DateTime {
public:
    struct NowLocal {};
    struct NowUtc {};
    static constexpr NowLocal now{};
    static constexpr NowUtc now_utc{};

    Date date;
    Time time; // -1, -1, -1 when there is no time

    DateTime() = default;
    // The current local or UTC date and time: DateTime(DateTime::now).
    explicit DateTime(NowLocal) { set_now(); }
    explicit DateTime(NowUtc) { set_now_utc(); }

    bool is_invalid() const;
    int compare(const DateTime& other) const; // date, then time

    // Carry into the next unit and into days. For a DateTime with a time.
    void add_seconds(int n);
    void add_minutes(int n);
    void add_hours(int n);

    // Day number x 86,400 (0 for an invalid date) plus the time's seconds
    // when the time is valid.
    int64_t to_seconds() const;
    int64_t seconds_between(const DateTime& other) const; // this minus other
    int64_t minutes_between(const DateTime& other) const;
    int64_t hours_between(const DateTime& other) const;
    // By seconds when both times are valid (30-day months, 365-day years);
    // otherwise the Date operation of the same name.
    int days_between(const DateTime& other) const;
    int weeks_between(const DateTime& other) const;
    int months_between(const DateTime& other) const;
    int years_between(const DateTime& other) const;

    // Whole seconds from the system clock.
    void set_now();
    void set_now_utc();
    bool is_past() const;                // before now (local)
    int64_t age_seconds() const;         // now (local) minus this
    int64_t age_seconds_utc() const;     // now (UTC) minus this
    int64_t age_minutes() const;         // age_seconds / 60
    int64_t seconds_until_utc() const;   // this minus now (UTC)

    // --- Text and zones: kx_date_text.cpp ---
    // out receives the value written by the pattern (null or empty:
    // "m/d/y h:ii:ssap"); format_w writes UTF-16.
    void format(String& out, const char* pattern) const;
    void format_w(String& out, const char* pattern) const;
    // The locale's form: the date alone when the time is invalid, the time
    // alone when the date is invalid, else both joined by a blank.
    void locale_text(String& out, const LocalePicture& date_picture, const LocalePicture& time_picture,
                     int flags) const;
    // "09 Dec 2026 15:05:09 +0100", or "09 Dec 2026" without a time; empty
    // when the date is invalid.
    void to_mail_text(String& out) const;
    // A date (Date::parse with the flags), an optional ',' or ':', a time
    // (Time::parse), an optional zone offset +hhmm / -hhmm by which the
    // value is moved into local time. Without a date the value has no date.
    // False when the time is missing or invalid (a date read stays set).
    bool parse(const char* text, int flags = 0);
    // Reads a mail date (RFC 5322, also the asctime form "Sat Oct 19
    // 10:30:00 2019"); mode 0 gives local time, 1 UTC, 2 the time as
    // written. Seconds may be left out; comments are skipped wherever blanks
    // may stand; zones are +hhmm / -hhmm or the names of RFC 5322 (UT, GMT,
    // Z, EST ... PDT; UTC; other names, military letters and a missing zone
    // count as -0000, that is UTC, in every mode). Two-digit years 00-49 are
    // 2000-2049, 50-99 and three-digit years count from 1900, four digits
    // are taken as they stand. False when it does not read.
    bool parse_mail_date(String text, int mode);
    // The zone offset in minutes at this local value (its date at 12:00:00
    // when it has no time; now when the date is invalid).
    int zone_bias_minutes() const;
    // For a valid date and time: local to UTC, and UTC to local.
    void local_to_utc();
    void utc_to_local();
    // zone_offset_text of zone_bias_minutes.
    void zone_text(String& out) const;
};

// --- Packed forms ---
// 8 bytes in files, little-endian: i16 year, u8 month, u8 day, u8 hour,
// u8 minute, u8 second, u8 0. All zero is the null value.

struct PackedDate {
    int16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;

    // Year, month and day; all zero for an invalid Date.
    void from_date(const Date& date);
    void clear();
    void today(); // the local date
    int day_number() const;
    // Year, month, day, each compared as a signed value.
    int compare(const PackedDate& other) const;
};

struct PackedTime {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t zero = 0;

    // The fields as bytes, unchecked: no time (-1) gives 255, 255, 255.
    void from_time(const Time& time);
    int compare(const PackedTime& other) const; // signed bytes, so no time sorts first
};

struct PackedDateTime {
    PackedDate date;
    PackedTime time;

    static constexpr int size = 8;

    void from_datetime(const DateTime& dt);
    void clear();
    // The local date and time into the first seven bytes; the eighth is kept.
    void now();
    int compare(const PackedDateTime& other) const;

    // The file form.
    void to_bytes(uint8_t out[8]) const;
    static PackedDateTime from_bytes(const uint8_t in[8]);
};

} // namespace kx
