#pragma once
// The millisecond tick counter: a u32 that starts near 0 when the system
// starts and wraps about every 49.7 days, like the one the program's tick
// arithmetic was built for.

#include <cstdint>

namespace kx {

uint32_t pf_tick_count();

// Replaces the counter's source; null restores the system clock. Returns the
// previous source. Meant for tests that must cross the wrap.
using pf_tick_source = uint32_t (*)();
pf_tick_source pf_tick_source_set(pf_tick_source source);

void pf_sleep_ms(uint32_t ms);

// Replaces what pf_sleep_ms does; null restores the system's sleep. Returns
// the previous one. Meant for tests that must act at the moment code pauses
// (a retry's wait) instead of guessing how long the pause lasts.
using pf_sleep_fn = void (*)(uint32_t ms);
pf_sleep_fn pf_sleep_hook_set(pf_sleep_fn fn);

} // namespace kx
