/*
 * Provides integer and floating-point helpers that keep no state, and a pseudo-random generator
 * whose one shared state is g_state. The rounding functions finish in to_int, which gives a fixed
 * value for what does not fit, while integer results that may leave the int range are computed in
 * 64 bits and cut by wrap. All random functions draw through random_next, so they share one
 * sequence and each draw shifts what later callers get. random_seed_set replaces that state and
 * random_state_get reads it without advancing.
 */
#include "core/numbers/kx_numeric.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// A fixed starting point: until random_seed_set is called, the sequence is the same in every run.
constexpr uint64_t k_initial_state = 0x9E3779B97F4A7C15ull;
constexpr uint64_t k_zero_seed_replacement = 0x853C49E6748FEA9Bull;
constexpr uint64_t k_multiplier = 0x2545F4914F6CDD1Dull;

// Draws from several threads each advance the state exactly once.
std::atomic<uint64_t> g_state{k_initial_state};

// Zero maps to zero, so a zero state would stay stuck forever. Each of the three steps can be
// undone, so a nonzero state never turns into zero.
uint64_t xorshift(uint64_t s)
{
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s;
}

// A double's integer part as an int; 0x80000000 outside the int range.
int to_int(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int>(x);
}

int64_t to_int64(double x)
{
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Keeps the low 32 bits: 2147483648 becomes -2147483648.
int wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

} // namespace

int digit_count(uint32_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

void byte_swap16_in_place(uint16_t& v) { v = byte_swap16(v); }
void byte_swap32_in_place(uint32_t& v) { v = byte_swap32(v); }
uint16_t byte_swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t byte_swap32(uint32_t v) { return __builtin_bswap32(v); }

int int_div_ceil(int a, int b)
{
    // A zero divisor gives the largest int instead of trapping. Otherwise the divisor's sign moves
    // to the dividend, in 64 bits so that negating the smallest int fits. For 7 and 2 the result
    // is (7 + 1) / 2 = 4.
    if (b == 0)
        return 0x7fffffff;
    const int64_t m = b < 0 ? -static_cast<int64_t>(b) : b;
    const int64_t a1 = b > 0 ? a : -static_cast<int64_t>(a);
    return wrap((a1 + m - 1) / m);
}

int int_approach(int& value, int target)
{
    // Covers nine tenths of the distance per call: from 0 to 100 the value goes 90, 99, 100. A
    // distance of 1 still moves, as 0.9 rounds to 1, so a returned 0 means the target is reached.
    const int step = round_double((static_cast<double>(target) - value) * 0.9);
    value = wrap(static_cast<int64_t>(value) + step);
    return step;
}

int64_t factorial64(int n)
{
    uint64_t p = 1;
    // 20! is the last value that fits; from 21 on the product wraps. Any n below 2 gives 1.
    for (int i = 2; i <= n; ++i)
        p *= static_cast<uint64_t>(i);
    return static_cast<int64_t>(p);
}

// Negated as unsigned, so the smallest value comes back unchanged instead of overflowing.
int64_t int64_abs(int64_t v) { return v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v; }

void int_raise_in_steps(int& v, int limit, int step)
{
    if (v >= limit || step < 1)
        return;
    const int64_t gap = static_cast<int64_t>(limit) - v;
    // Counts whole steps, rounded up, so v may end past the limit: from 3 to 10 in steps of 4
    // takes 2 steps and gives 11.
    const int64_t steps = (gap + step - 1) / step;
    v = wrap(v + steps * step);
}

int round_down_to_multiple(int v, int m) { return m < 2 ? v : v - v % m; }

int round_up_to_multiple(int v, int m)
{
    if (m < 2)
        return v;
    const int r = v % m;
    return r == 0 ? v : wrap(static_cast<int64_t>(v) + m - r);
}

bool bool_xor(bool a, bool b) { return a != b; }

int round_float(float x) { return round_double(x); }

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int round_double(double x) { return to_int(x >= 0 ? x + 0.5 : x - 0.5); }

int floor_double(double x) { return to_int(std::floor(x)); }

int ceil_double(double x) { return to_int(std::ceil(x)); }

double round_to_step(double x, double step)
{
    // A negative step is a power of ten: -2 means 0.01, so 3.14159 becomes 314 steps, 3.14. A zero
    // step returns x, which avoids the division.
    if (step < 0)
        step = std::pow(10.0, step);
    if (step == 0)
        return x;
    return static_cast<double>(to_int64((x + step * 0.5) / step)) * step;
}

double lerp_from_one(double t, double b) { return 1 + t * (b - 1); }

int lerp_int(int a, int b, double t)
{
    return wrap(static_cast<int64_t>(a) + to_int((static_cast<double>(b) - a) * t));
}

double logistic_curve(double t)
{
    // The middle, t = 0.5, gives exactly 0.5; at 0 and 1 the curve only comes close to 0 and 1
    // (about 0.0025 and 0.9975).
    const double e = std::exp(12 * t - 6);
    return e / (e + 1);
}

float contrast_curve(float x, float k)
{
    // Recentres 0..1 to -1..1, so the curve is symmetric about 0.5. With k = 1, 0.75 gives v =
    // 0.5, d = 1.5 and about 0.667, nearer the middle.
    const float v = 2 * x - 1;
    const float d = k - std::fabs(v) + 1;
    if (d == 0)
        return 0;
    return (v * k / d + 1) / 2;
}

double contrast_curve_default(double x)
{
    const double k = -1.5;
    const double v = 2 * x - 1;
    const double d = k - std::fabs(v) + 1;
    if (d == 0)
        return 0;
    return (v * k / d + 1) / 2;
}

double degrees_to_radians(double x) { return x * 0.0174532925; }
double radians_to_degrees(double x) { return x * 57.2957795786; }
double atan_degrees(double x) { return radians_to_degrees(std::atan(x)); }
double sin_degrees(double x) { return std::sin(degrees_to_radians(x)); }
double cos_degrees(double x) { return std::cos(degrees_to_radians(x)); }

uint64_t random_next()
{
    uint64_t s = g_state.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        // When another thread got in first, the failed exchange reloads s, so next must be
        // computed again inside the loop. The multiplier shapes only the returned value; the state
        // is stored without it.
        next = xorshift(s);
    } while (!g_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return next * k_multiplier;
}

uint64_t random_next_entry() { return random_next(); }

int random31() { return static_cast<int>(random_next() & 0x7fffffff); }

int random_positive() { return random31(); }

int random_int(int n) { return n < 2 ? 0 : random31() % n; }

int random_range(int lo, int hi)
{
    if (lo >= hi)
        return hi;
    // Both ends are included: 1 to 6 has span 6 and remainders 0 to 5. The span is 64-bit because
    // hi - lo can exceed an int.
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    return wrap(lo + random31() % span);
}

bool random_bool() { return (random_next() & 1) == 0; }

char random_digit_char() { return static_cast<char>('0' + static_cast<uint32_t>(random_next()) % 10); }

void random_fill(void* buf, int n)
{
    auto* out = static_cast<unsigned char*>(buf);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = random_next();
        // Low byte first, so a given state fills the same bytes on any machine. Each leftover byte
        // costs a full draw: 11 bytes take 4 draws.
        for (int k = 0; k < 8; ++k)
            out[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    for (; i < n; ++i)
        out[i] = static_cast<unsigned char>(random_next());
}

uint64_t random_state_get() { return g_state.load(std::memory_order_relaxed); }

uint64_t random_seed_set(uint64_t seed)
{
    // Returns the state it replaced, so passing that value back later resumes the old sequence.
    return g_state.exchange(seed ? seed : k_zero_seed_replacement, std::memory_order_relaxed);
}

} // namespace kx
