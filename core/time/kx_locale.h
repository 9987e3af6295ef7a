#pragma once
// Dates and times in the user's locale forms (the system's date and time
// formatting).
//
// The program carries one locale of its own, English (United States), for
// both the user's and the system's default locale: its short date M/d/yyyy,
// long date "dddd, MMMM d, yyyy", year and month "MMMM yyyy" and time
// "h:mm:ss tt", with English names. A picture is written in the system's
// picture letters (d dd ddd dddd, M MM MMM MMMM, y yy yyyy, gg; h hh H HH,
// m mm, s ss, t tt; text in single quotes is copied).
//
// Flags, shared by the three operations:
//   1      the system's default locale instead of the user's (the same here)
//   2, 4, 8  the short, long or year-and-month date form (no picture)
//   16, 32   no minutes or seconds, no seconds
//   64, 128  no time marker, the 24-hour clock
//   0x100, 0x200  leave the date out, leave the time out (the date-and-time form)
//   0x400  the result is UTF-16 text (otherwise 8-bit, Windows-1252)
//   0x800, 0x1000  the first long date form with, without the weekday name
// The texts are empty when the value cannot be formatted (a day that is not
// in its month, an hour above 23, a result too long).

namespace kx {

class String;

constexpr int LOCALE_SYSTEM_DEFAULT_FLAG = 0x1;
constexpr int LOCALE_SHORT_DATE_FLAG = 0x2;
constexpr int LOCALE_LONG_DATE_FLAG = 0x4;
constexpr int LOCALE_YEAR_MONTH_FLAG = 0x8;
constexpr int LOCALE_NO_MINUTES_OR_SECONDS_FLAG = 0x10;
constexpr int LOCALE_NO_SECONDS_FLAG = 0x20;
constexpr int LOCALE_NO_TIME_MARKER_FLAG = 0x40;
constexpr int LOCALE_24_HOUR_FLAG = 0x80;
constexpr int LOCALE_NO_DATE_FLAG = 0x100;
constexpr int LOCALE_NO_TIME_FLAG = 0x200;
constexpr int LOCALE_UTF16_FLAG = 0x400;
constexpr int LOCALE_LONG_DATE_WITH_WEEKDAY_FLAG = 0x800;
constexpr int LOCALE_LONG_DATE_WITHOUT_WEEKDAY_FLAG = 0x1000;

// A date or time picture: 8-bit text, UTF-16 text, or one of the selectors
// -1 (short date), -2 (long date) and -3 (year and month). Null or an empty
// text means the locale's own form (the short date unless the flags choose).
struct LocalePicture {
    const char* text = nullptr;
    const char16_t* text_w = nullptr;
    int form = 0;

    LocalePicture() = default;
    LocalePicture(decltype(nullptr)) {}
    LocalePicture(const char* t) : text(t) {}
    LocalePicture(const char16_t* t) : text_w(t) {}
    LocalePicture(int selector) : form(selector) {}
};

// out receives the date (month 1-12, day in the month).
void locale_date_text(String& out, int year, int month, int day, const LocalePicture& picture, int flags);
// out receives the time of day.
void locale_time_text(String& out, int hour, int minute, int second, const LocalePicture& picture, int flags);
// The date text unless flag 0x100, the time text unless flag 0x200, joined
// by one blank when both are non-empty.
void locale_datetime_text(String& out, int year, int month, int day, int hour, int minute, int second,
                          const LocalePicture& date_picture, const LocalePicture& time_picture, int flags);

} // namespace kx
