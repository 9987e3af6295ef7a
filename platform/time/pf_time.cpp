#include "platform/time/pf_time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace kx {

namespace {

uint32_t monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncation to 32 bits is the wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

std::atomic<pf_tick_source> g_source{monotonic_ms};

void system_sleep(uint32_t ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::atomic<pf_sleep_fn> g_sleep{system_sleep};

} // namespace

uint32_t pf_tick_count() { return g_source.load(std::memory_order_acquire)(); }

pf_tick_source pf_tick_source_set(pf_tick_source source)
{
    return g_source.exchange(source ? source : monotonic_ms, std::memory_order_acq_rel);
}

void pf_sleep_ms(uint32_t ms) { g_sleep.load(std::memory_order_acquire)(ms); }

pf_sleep_fn pf_sleep_hook_set(pf_sleep_fn fn)
{
    return g_sleep.exchange(fn ? fn : system_sleep, std::memory_order_acq_rel);
}

} // namespace kx
