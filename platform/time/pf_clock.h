#pragma once
// The wall clock: the current date and time of day, as the local time of the
// process's time zone or as UTC, broken into calendar fields (the program was
// built on GetLocalTime and GetSystemTime).

#include <cstdint>

namespace kx {

struct PfCalendarTime {
    int year;        // full year
    int month;       // 1-12
    int weekday;     // 0 Sunday ... 6 Saturday
    int day;         // 1-31
    int hour;        // 0-23
    int minute;      // 0-59
    int second;      // 0-59 (a leap second reads as 59)
    int millisecond; // 0-999
};

void pf_local_time(PfCalendarTime& out);
void pf_utc_time(PfCalendarTime& out);

// Milliseconds since 1 January 1970 UTC, from CLOCK_REALTIME unless a test
// has put its own source in place.
int64_t pf_clock_ms();

// Replaces the clock's source; null restores the system clock. Returns the
// previous source. Meant for tests that need a fixed "now".
using pf_clock_source = int64_t (*)();
pf_clock_source pf_clock_source_set(pf_clock_source source);

} // namespace kx
