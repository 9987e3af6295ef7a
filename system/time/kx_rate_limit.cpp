/*
 * Decides by mode whether the next item may go, and otherwise what wait to answer. take does the
 * deciding and moves count, tick and pausing; set_per_span and set_delay switch the mode, while
 * is_open and describe only read the state. The locked class holds its lock around the whole base
 * operation, so testing and counting form one step for other threads using it.
 */
#include "system/time/kx_rate_limit.h"

#include "core/string/kx_string.h"
#include "system/time/kx_duration.h"
#include "system/time/kx_ticks.h"

namespace kx {

namespace {

// A tick handed back as "not before": 0 would read as "go now".
uint32_t not_before(uint32_t t) { return t != 0 ? t : 1; }

} // namespace

uint32_t RateLimit::take(bool only_ask)
{
    switch (mode) {
    case 1: {
        const uint32_t now = tick_count();
        // A count of 0 means no window is open, so an old tick is ignored. With limit 3 and span
        // 1000, items at 5000, 5200 and 5400 go, one at 5600 is told 6000, and one at 6000 opens a
        // new window.
        if (count != 0 && ticks_between(tick, now) < span) {
            if (count >= limit)
                return not_before(tick + span);
            if (!only_ask)
                ++count;
            return 0;
        }
        // The window starts again with this item.
        if (!only_ask) {
            count = 1;
            tick = now;
        }
        return 0;
    }
    case 2: {
        if (count < limit) {
            if (!only_ask)
                ++count;
            return 0;
        }
        const uint32_t now = tick_count();
        if (!pausing) {
            if (!only_ask)
                pausing = 1;
            // The pause runs from the first request beyond the limit, not from the last item
            // admitted: with span 2000, a request at 8000 is told 10000.
            tick = now + span;
            return not_before(tick);
        }
        // Wrap-safe: a plain comparison of the two ticks would end a pause
        // that straddles the wrap at once, or hold it for 49 days.
        if (tick_reached(now, tick)) {
            if (!only_ask) {
                // The item that ends the pause is itself admitted, so the new batch starts at 1,
                // not 0.
                count = 1;
                pausing = 0;
            }
            return 0;
        }
        return not_before(tick);
    }
    case 3:
        // The span must be non-zero in this mode, since an answer of 0 means the item may go.
        if (count >= limit)
            return span;
        ++count;
        return 0;
    case 4:
        if (tick_reached(tick, tick_count()))
            return not_before(tick);
        // Turning the rule off also keeps the old deadline from seeming to lie ahead again once
        // the counter has moved on about 24.8 days.
        mode = 0;
        return 0;
    default:
        return 0;
    }
}

void RateLimit::give_back()
{
    // In modes 1 and 2 count holds items already admitted, and lowering it would let extra ones
    // through.
    if (mode == 3)
        --count;
}

void RateLimit::set_per_span(int32_t n, uint32_t span_ms)
{
    mode = 1;
    limit = n;
    span = span_ms;
    // Closes any open window; the next counted take sets tick, so it needs no value here.
    count = 0;
}

void RateLimit::set_delay(uint32_t ms)
{
    if (ms == 0) {
        mode = 0;
        return;
    }
    mode = 4;
    tick = tick_count() + ms;
}

bool RateLimit::is_open()
{
    switch (mode) {
    case 1:
        return count == 0 || ticks_since(tick) >= span;
    case 2:
        return count == 0 || tick_expired(tick);
    case 3:
        return count < 1;
    case 4:
        return false;
    default:
        return true;
    }
}

void RateLimit::describe(String& out)
{
    String duration;
    switch (mode) {
    case 1:
        duration_text(duration, span);
        out.format("%d per %s", limit, duration.data);
        return;
    case 2:
        duration_text(duration, span);
        out.format("pause %s after %d", duration.data, limit);
        return;
    case 4:
        duration_between_text(duration, tick_count(), tick);
        out.set("delay for ", 10);
        out.append(duration);
        return;
    default:
        out.set("None", 4);
        return;
    }
}

uint32_t RateLimitLocked::take(bool only_ask)
{
    CriticalSectionGuard hold(lock_);
    // The qualified name is needed: a plain take would dispatch to this override again and never
    // end. The other overrides follow the same pattern.
    return RateLimit::take(only_ask);
}

void RateLimitLocked::give_back()
{
    CriticalSectionGuard hold(lock_);
    RateLimit::give_back();
}

void RateLimitLocked::set_per_span(int32_t n, uint32_t span_ms)
{
    CriticalSectionGuard hold(lock_);
    RateLimit::set_per_span(n, span_ms);
}

void RateLimitLocked::set_delay(uint32_t ms)
{
    CriticalSectionGuard hold(lock_);
    RateLimit::set_delay(ms);
}

bool RateLimitLocked::is_open()
{
    CriticalSectionGuard hold(lock_);
    return RateLimit::is_open();
}

void RateLimitLocked::describe(String& out)
{
    CriticalSectionGuard hold(lock_);
    RateLimit::describe(out);
}

} // namespace kx
