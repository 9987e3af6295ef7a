#include "platform/time/pf_zone.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kx {

namespace {

// Offsets of every zone, past ones included, lie well within this: the UTC
// instant of a local time is at most this far from it.
constexpr int64_t k_reach_seconds = 26 * 3600;

bool offset_at(int64_t utc_seconds, int& offset_seconds)
{
    const time_t t = static_cast<time_t>(utc_seconds);
    tm r{};
    if (static_cast<int64_t>(t) != utc_seconds || !localtime_r(&t, &r)) {
        offset_seconds = 0;
        return false;
    }
    offset_seconds = static_cast<int>(r.tm_gmtoff);
    return true;
}

} // namespace

void pf_zone_refresh()
{
    // With TZ set, tzset only compares it with the value it last read (no
    // file is looked at), so it runs every time and a changed TZ applies at
    // once. Without TZ the C library looks at /etc/localtime on every
    // tzset: that is done when TZ was set at the last call, else at most
    // once a second.
    static std::mutex lock;
    static bool read = false;
    static bool tz_was_set = false;
    static int64_t read_ms = 0;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const int64_t now_ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    std::lock_guard<std::mutex> hold(lock);
    const bool tz_set = std::getenv("TZ") != nullptr;
    if (!tz_set && read && !tz_was_set && now_ms - read_ms < 1000)
        return;
    tzset();
    read = true;
    tz_was_set = tz_set;
    read_ms = now_ms;
}

bool pf_zone_offset_at_utc(int64_t utc_seconds, int& offset_seconds)
{
    pf_zone_refresh();
    return offset_at(utc_seconds, offset_seconds);
}

// The offsets in force a day either side bound the candidates; a candidate
// offset o fits when the instant local - o has the offset o. Two fit in the
// repeated hour, none in the skipped one.
bool pf_zone_offset_at_local(int64_t local_seconds, int& offset_seconds)
{
    offset_seconds = 0;
    pf_zone_refresh();
    int before, after;
    if (!offset_at(local_seconds - k_reach_seconds, before) || !offset_at(local_seconds + k_reach_seconds, after))
        return false;
    int candidates[4] = {before, after, 0, 0};
    if (!offset_at(local_seconds - before, candidates[2]) || !offset_at(local_seconds - after, candidates[3]))
        return false;
    bool found = false;
    int best = 0;
    int smallest = candidates[0];
    for (const int o : candidates) {
        if (o < smallest)
            smallest = o;
        int check;
        if (offset_at(local_seconds - o, check) && check == o && (!found || o < best)) {
            // The smaller offset is the later instant: the one after a change back.
            best = o;
            found = true;
        }
    }
    if (!found) {
        // Skipped by a change forward: the offset after it, which the
        // earliest candidate instant already has.
        if (!offset_at(local_seconds - smallest, best))
            return false;
    }
    offset_seconds = best;
    return true;
}

void pf_zone_local_now(PfCalendarTime& local, int& offset_seconds)
{
    const int64_t ms = pf_clock_ms();
    int64_t seconds = ms / 1000;
    int64_t millisecond = ms % 1000;
    if (millisecond < 0) {
        millisecond += 1000;
        seconds -= 1;
    }
    const time_t t = static_cast<time_t>(seconds);
    tm r{};
    pf_zone_refresh();
    if (!localtime_r(&t, &r))
        gmtime_r(&t, &r);
    local.year = r.tm_year + 1900;
    local.month = r.tm_mon + 1;
    local.weekday = r.tm_wday;
    local.day = r.tm_mday;
    local.hour = r.tm_hour;
    local.minute = r.tm_min;
    local.second = r.tm_sec > 59 ? 59 : r.tm_sec;
    local.millisecond = static_cast<int>(millisecond);
    offset_seconds = static_cast<int>(r.tm_gmtoff);
}

} // namespace kx
