/*
 * Compares and subtracts 32-bit millisecond ticks, mostly so that the counter's wrap does no harm.
 * tick_reached classifies a 64-bit difference and carries the expiry and ordering helpers;
 * ticks_between takes the shorter way round and serves ticks_since and the throttle.
 */
#include "system/time/kx_ticks.h"

#include "core/numbers/kx_numeric.h"
#include "platform/time/pf_time.h"

namespace kx {

uint32_t tick_count() { return pf_tick_count(); }

int64_t ticks_difference64(uint32_t a, uint32_t b)
{
    const uint64_t low = static_cast<uint32_t>(a - b);
    // Supplies the sign that the 32-bit subtraction loses: for a = 5 and b = 7, low is 0xFFFFFFFE
    // and the result is -2.
    const uint64_t high = a < b ? 0xFFFFFFFF00000000ull : 0;
    return static_cast<int64_t>(high | low);
}

bool tick_reached(uint32_t a, uint32_t b)
{
    // For a = 0x10 and b = 0xFFFFFFF0, d is -0xFFFFFFE0, which falls in the second range: a lies
    // 0x20 ms after b, across the wrap.
    const int64_t d = ticks_difference64(a, b);
    if (d >= 0 && d <= 0x7FFFFFFF)
        return true;
    // The counter wrapped between b and a.
    return d >= -0x100000000ll && d <= -0x80000000ll;
}

bool tick_expired(uint32_t deadline) { return tick_reached(pf_tick_count(), deadline); }

int ticks_compare(uint32_t a, uint32_t b)
{
    if (a == b)
        return 0;
    return tick_reached(a, b) ? 1 : -1;
}

uint32_t ticks_earliest(uint32_t a, uint32_t b) { return tick_reached(a, b) ? b : a; }

uint32_t ticks_between(uint32_t a, uint32_t b)
{
    const uint32_t forward = b - a;
    return forward < 0x80000000u ? forward : a - b;
}

uint32_t ticks_since(uint32_t t) { return ticks_between(t, pf_tick_count()); }

uint32_t ticks_difference_or_zero(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }

bool ticks_throttle(uint32_t& stored)
{
    const uint32_t now = pf_tick_count();
    if (stored != 0 && ticks_between(stored, now) < 333)
        return false;
    stored = now;
    return true;
}

int64_t hundred_ns_to_ms(int64_t value) { return value / 10000; }

uint64_t random_reseed_with_ticks() { return random_seed_set(random_state_get() + pf_tick_count()); }

} // namespace kx
