#pragma once
// The local time zone of the process, from the time-zone database (the TZ
// variable, else /etc/localtime), in place of the zone information of
// Windows (GetTimeZoneInformation and GetTimeZoneInformationForYear).
//
// Offsets are seconds, local time minus UTC (east of Greenwich positive),
// exactly as the database gives them for the instant in question, daylight
// saving time and the zone's past rules included. A changed TZ applies at
// once; the zone file is looked at again at most once a second
// (pf_zone_refresh).

#include "platform/time/pf_clock.h"

#include <cstdint>

namespace kx {

// Reads the zone again (tzset) where that costs no file access (TZ set: a
// changed TZ applies at once); without TZ, where the C library looks at
// /etc/localtime on every reading, which a run of conversions (one or more
// per message received) would pay each time, at most once a second, so a
// zone the system changes is still taken within a second.
void pf_zone_refresh();

// The offset in force at an instant given as seconds since 1 January 1970
// UTC. False (and 0) when the instant is outside what the C library can
// convert.
[[nodiscard]] bool pf_zone_offset_at_utc(int64_t utc_seconds, int& offset_seconds);

// The offset that applies to a local date and time, given as seconds since
// 1 January 1970 read as local time (days x 86,400 + the time of day). A
// local time that the clock skips (the gap of a change to daylight time) or
// passes twice (the hour repeated at the change back) takes the offset in
// force after the change. False (and 0) when it cannot be told.
[[nodiscard]] bool pf_zone_offset_at_local(int64_t local_seconds, int& offset_seconds);

// The local date and time and the offset in force, both from the same
// reading of the clock (pf_clock_ms).
void pf_zone_local_now(PfCalendarTime& local, int& offset_seconds);

} // namespace kx
