#pragma once
// Tick arithmetic that stays right across the wrap of the 32-bit millisecond
// counter (about every 49.7 days). Ticks are compared and subtracted only
// through these: a difference of up to about 24.8 days reads correctly in
// both directions.

#include <cstdint>

namespace kx {

uint32_t tick_count();
int64_t ticks_difference64(uint32_t a, uint32_t b);
bool tick_reached(uint32_t a, uint32_t b);
bool tick_expired(uint32_t deadline);
int ticks_compare(uint32_t a, uint32_t b);
uint32_t ticks_earliest(uint32_t a, uint32_t b);
uint32_t ticks_between(uint32_t a, uint32_t b);
uint32_t ticks_since(uint32_t t);
uint32_t ticks_difference_or_zero(uint32_t a, uint32_t b);
// True, storing now, when the stored tick is 0 or at least 333 ms old: for
// refreshing a progress display about three times a second.
bool ticks_throttle(uint32_t& stored);
int64_t hundred_ns_to_ms(int64_t value);

// Adds the tick count to the random generator's state; returns the state
// it had before.
uint64_t random_reseed_with_ticks();

} // namespace kx
