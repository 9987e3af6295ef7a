#pragma once
// The system's date and time formatting (GetDateFormatW, GetTimeFormatW and
// the list of EnumDateFormatsW) for the one locale the program carries:
// English (United States). No system locale data is read.
//
// Date pictures: d dd (day), ddd dddd (weekday name Sun / Sunday), M MM
// (month), MMM MMMM (month name Jan / January), y yy (year modulo 100),
// yyyy (full year), g gg (era, "A.D."). Time pictures: h hh (12-hour clock),
// H HH (24-hour clock), m mm, s ss, t ("A" / "P"), tt ("AM" / "PM"). A
// doubled letter pads to two digits; text in single quotes is copied, two
// single quotes give one; every other character is copied.

namespace kx {

// Date forms, used when no picture is given (the short date by default).
constexpr unsigned PF_DATE_SHORTDATE = 0x1;
constexpr unsigned PF_DATE_LONGDATE = 0x2;
constexpr unsigned PF_DATE_YEARMONTH = 0x8;

// Time flags. A left-out field takes the text between it and the field
// before it along (the text after it when it comes first).
constexpr unsigned PF_TIME_NOMINUTESORSECONDS = 0x1;
constexpr unsigned PF_TIME_NOSECONDS = 0x2;
constexpr unsigned PF_TIME_NOTIMEMARKER = 0x4;
constexpr unsigned PF_TIME_FORCE24HOURFORMAT = 0x8;

// Writes the date into out (size units, a terminating zero included) by the
// picture (null or empty: the form the flags choose). Returns the number of
// units written without the zero, or -1 when the date is not a calendar
// date of the years 1 to 30827 (Gregorian rules) or the text does not fit.
[[nodiscard]] int pf_date_format(int year, int month, int day, unsigned flags, const char16_t* picture, char16_t* out, int size);

// The same for a time of day (null or empty picture: "h:mm:ss tt"); -1 when
// the hour, minute or second is out of range or the text does not fit.
[[nodiscard]] int pf_time_format(int hour, int minute, int second, unsigned flags, const char16_t* picture, char16_t* out,
                   int size);

// The locale's long date forms in the order the system lists them; null
// past the last.
const char16_t* pf_long_date_format(int i);

// The locale ids this locale answers to: English (United States) itself,
// the user's and the system's default locale, and the neutral id (the
// user's default).
constexpr unsigned PF_LOCALE_EN_US = 0x0409;
constexpr unsigned PF_LOCALE_USER_DEFAULT = 0x0400;
constexpr unsigned PF_LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr unsigned PF_LOCALE_NEUTRAL = 0;

// One value of the locale by its GetLocaleInfo type (LOCALE_SLANGUAGE 2,
// LOCALE_SDECIMAL 0x0E, LOCALE_SCURRENCY 0x14, LOCALE_IDATE 0x21,
// LOCALE_STIMEFORMAT 0x1003, ...; the flags LOCALE_NOUSEROVERRIDE and
// LOCALE_USE_CP_ACP are ignored): names, number and currency formats, date
// and time forms, code pages. Null for another locale id, an unknown type,
// or LOCALE_RETURN_NUMBER (the answer here is always text).
const char16_t* pf_locale_info(unsigned lcid, unsigned type);

} // namespace kx
