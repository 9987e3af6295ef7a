#include "platform/time/pf_clock.h"
#include "platform/time/pf_zone.h"

#include <atomic>
#include <ctime>

namespace kx {

namespace {

int64_t realtime_ms()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::atomic<pf_clock_source> g_source{realtime_ms};

// Floor division, so that instants before 1970 keep a millisecond in 0-999.
void split_ms(int64_t ms, time_t& seconds, int& millisecond)
{
    int64_t s = ms / 1000;
    int64_t r = ms % 1000;
    if (r < 0) {
        r += 1000;
        s -= 1;
    }
    seconds = static_cast<time_t>(s);
    millisecond = static_cast<int>(r);
}

void fill(PfCalendarTime& out, const tm& t, int millisecond)
{
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.weekday = t.tm_wday;
    out.day = t.tm_mday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec > 59 ? 59 : t.tm_sec;
    out.millisecond = millisecond;
}

void calendar_time(PfCalendarTime& out, bool local)
{
    time_t seconds;
    int millisecond;
    split_ms(pf_clock_ms(), seconds, millisecond);
    tm t{};
    // localtime_r reads the zone once; a changed TZ needs it read again.
    if (local) {
        pf_zone_refresh();
        if (!localtime_r(&seconds, &t))
            gmtime_r(&seconds, &t);
    } else {
        gmtime_r(&seconds, &t);
    }
    fill(out, t, millisecond);
}

} // namespace

int64_t pf_clock_ms() { return g_source.load(std::memory_order_acquire)(); }

pf_clock_source pf_clock_source_set(pf_clock_source source)
{
    return g_source.exchange(source ? source : realtime_ms, std::memory_order_acq_rel);
}

void pf_local_time(PfCalendarTime& out) { calendar_time(out, true); }

void pf_utc_time(PfCalendarTime& out) { calendar_time(out, false); }

} // namespace kx
