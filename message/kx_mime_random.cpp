#include "message/kx_mime_random.h"

#include "platform/runtime/pf_random.h"
#include "platform/time/pf_clock.h"

#include <atomic>

namespace kx {

namespace {

// An odd step visits every 64-bit value once before the counter repeats.
constexpr uint64_t k_step = 0x9E3779B97F4A7C15ull;

std::atomic<uint64_t> g_counter{0};

// The SplitMix64 finalizer: each of its steps can be undone, so distinct
// counters give distinct values.
uint64_t mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void reseed()
{
    uint64_t seed = 0;
    if (!pf_random_bytes(&seed, sizeof seed)) {
        // No kernel randomness: the clock and this process's stack address
        // still set processes apart in practice.
        int local = 0;
        seed = mix(static_cast<uint64_t>(pf_clock_ms()) ^ reinterpret_cast<uintptr_t>(&local));
    }
    g_counter.store(seed, std::memory_order_relaxed);
}

struct Seeder {
    Seeder()
    {
        reseed();
        pf_random_fork_handler_add(reseed);
    }
};

} // namespace

uint64_t mime_random_next()
{
    static Seeder seeder; // seeded once, on the first draw of any thread
    (void)seeder;
    return mix(g_counter.fetch_add(k_step, std::memory_order_relaxed) + k_step);
}

} // namespace kx
