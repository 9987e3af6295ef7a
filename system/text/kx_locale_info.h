#pragma once
// The locale's values and the framework's date and time patterns derived
// from them.
//
// The program carries one locale, English (United States), for the user
// and the system alike, from its own tables: what it writes into files and
// mail never depends on the environment (LANG, LC_*). Locale ids: 0x0409
// itself, 0x0400 the user's default, 0x0800 the system's default, 0 the
// neutral id; any other id has no values here (empty texts, 0).

#include "core/string/kx_string.h"

namespace kx {

constexpr int LOCALE_ID_USER_DEFAULT = 0x0400;
constexpr int LOCALE_ID_SYSTEM_DEFAULT = 0x0800;
constexpr int LOCALE_ID_EN_US = 0x0409;

// GetLocaleInfo types the framework asks for.
constexpr int LOCALE_TYPE_SLANGUAGE = 0x02;
constexpr int LOCALE_TYPE_SDECIMAL = 0x0E;
constexpr int LOCALE_TYPE_STHOUSAND = 0x0F;
constexpr int LOCALE_TYPE_SCURRENCY = 0x14;
constexpr int LOCALE_TYPE_SDATE = 0x1D;
constexpr int LOCALE_TYPE_IDATE = 0x21;
constexpr int LOCALE_TYPE_STIMEFORMAT = 0x1003;
constexpr int LOCALE_TYPE_IDEFAULTANSICODEPAGE = 0x1004;

// One value of a locale as 8-bit text (the ANSI code page); empty when the
// locale or the type is unknown, or the text would not fit in 1,024 bytes.
String locale_info(int lcid, int type);
// The same for the user's default locale.
String locale_info_user(int type);
// The language's name ("English (United States)").
String locale_language_name();
String locale_language_name_of(int lcid);
// The default ANSI code page of a locale as a number, 0 when unknown.
int locale_ansi_codepage(int lcid);

// The order of the short date: 0 month-day-year, 1 day-month-year, 2
// year-month-day.
int locale_date_order();
// locale_date_order is 1.
bool locale_day_first();

// The long date with the weekday, as UTF-16 ("Tuesday, May 7").
String locale_date_long_text(int year, int month, int day);

// The framework's date pattern for the locale: "m", "d" and "yy" in its
// order, joined by its date separator ("/" when it has none).
String locale_date_pattern();
// The locale's time format in the framework's letters: 'm' becomes 'i',
// "tt" "AP" and 't' "ap"; "h:ii:ss AP" when the locale has none.
String locale_time_pattern();
// The date pattern, a blank, the time pattern.
String locale_datetime_pattern();

// The current local date and time written with locale_datetime_pattern,
// as 8-bit or UTF-16 text.
String now_text();
String now_text_w();

} // namespace kx
