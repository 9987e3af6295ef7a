#pragma once
// Dates and times as text, and the local time zone.
//
// The member operations (Date::format, Date::parse, Time::parse,
// DateTime::format, DateTime::parse, DateTime::parse_mail_date, the zone
// conversions of DateTime, ...) are declared with their classes in
// core/time/kx_date.h; this header adds the free functions.
//
// Patterns: letters stand for fields, every other character is copied; a
// doubled letter is one field, read greedily ("ddd" is dd then d).
//   d dd      day, "%d" / "%02d"          m mm   month number
//   y         year modulo 100, "%02d"     yy     the full year, "%04d"
//   w ww      weekday number 1-7          D      day as 1st, 2nd, 3rd
//   DD        day in ordinal words        M MM   month name: Jan / January
//   W WW      weekday name: Sun / Sunday  Y      year modulo 100 in words,
//   YY        the year in words                  "Oh " before 0-9
//   Q         "Q" and the quarter (dates only)
//   H HH      hour 0-23                   h hh   hour 1-12
//   i ii      minute                      s ss   second
//   ap        'a' or 'p'                  AP     "a.m." or "p.m."
//   b         the zone offset at the value, as +0100
// A lone 'a' or 'A' is copied. The time letters belong to DateTime::format;
// Date::format copies them.
//
// Zone offsets are whole minutes, local time minus UTC (east of Greenwich
// positive), from the time-zone database of the process (TZ). Their text is
// a sign and four digits: +0100, -0530.

#include "core/time/kx_date.h"
#include "platform/time/pf_clock.h"

#include <cstdint>

namespace kx {

class String;

// The default patterns of Date::format and DateTime::format.
extern const char default_date_pattern[];     // "m/d/y"
extern const char default_datetime_pattern[]; // "m/d/y h:ii:ssap"

// The current local date and time through DateTime::format.
void now_format(String& out, const char* pattern);
// The current local date and time for a mail header, RFC 5322 without the
// weekday: "12 Dec 2026 03:20:00 +0100".
void rfc2822_date_now(String& out);

// The current offset.
int zone_offset_now();
// The offset that applies at a local date and time. A time that the clock
// skips or repeats at a change takes the offset in force after the change.
int zone_offset_at(const PfCalendarTime& local);
// '+' (0 and above) or '-', then hours and minutes: 60 gives +0100.
void zone_offset_text(String& out, int minutes);
void zone_text_now(String& out);

// A duration in seconds: "99 seconds", "1 minute, 40 seconds",
// "23 hours, 59 minutes", "1 day, 0 hours".
void elapsed_time_text(String& out, int64_t seconds);

} // namespace kx
