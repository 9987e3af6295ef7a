/*
 * Pins down the results of the integer, rounding, curve and random routines, including edge inputs
 * such as zero divisors, INT_MIN and out-of-range doubles. The Random tests run a local reference
 * generator in step with the library's shared state. Both start from the same seed, so equal
 * outputs and equal end states also show how many draws a call made. A draw added on one side
 * alone breaks the comparisons after it.
 */
#include "core/numbers/kx_numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace kx;

namespace {

TEST(Numeric, IntegerRoutines)
{
    EXPECT_EQ(digit_count(0), 1);
    EXPECT_EQ(digit_count(9), 1);
    EXPECT_EQ(digit_count(10), 2);
    EXPECT_EQ(digit_count(4294967295u), 10);

    static const struct {
        int a, b, q;
    } ceil_rows[] = {{7, 2, 4}, {7, -2, -3}, {0, 5, 0}, {-7, 2, -3}, {6, 3, 2}, {5, 0, 0x7fffffff}, {INT_MIN, -1, INT_MIN}};
    // 7 / -2 is -3.5, whose ceiling is -3. A zero divisor yields 0x7fffffff, and INT_MIN / -1,
    // whose true quotient does not fit an int, yields INT_MIN.
    for (const auto& r : ceil_rows) {
        SCOPED_TRACE(testing::Message() << r.a << "/" << r.b);
        EXPECT_EQ(int_div_ceil(r.a, r.b), r.q);
    }

    EXPECT_EQ(byte_swap16(0x1234), 0x3412);
    EXPECT_EQ(byte_swap32(0x12345678u), 0x78563412u);
    uint16_t s = 0xABCD;
    byte_swap16_in_place(s);
    EXPECT_EQ(s, 0xCDAB);
    uint32_t w = 0x01020304;
    byte_swap32_in_place(w);
    EXPECT_EQ(w, 0x04030201u);

    EXPECT_EQ(factorial64(0), 1);
    EXPECT_EQ(factorial64(20), 2432902008176640000ll);
    EXPECT_EQ(factorial64(21), static_cast<int64_t>(2432902008176640000ull * 21u)); // wraps
    EXPECT_EQ(int64_abs(-5), 5);
    EXPECT_EQ(int64_abs(INT64_MIN), INT64_MIN);

    int v = 3;
    // Whole steps are added until the limit is reached, so the value may overshoot: 3, 7, 11. At
    // 11 a second call adds nothing.
    int_raise_in_steps(v, 10, 4);
    EXPECT_EQ(v, 11);
    int_raise_in_steps(v, 10, 4);
    EXPECT_EQ(v, 11);
    v = 2;
    int_raise_in_steps(v, 10, 0); // no step, no move
    EXPECT_EQ(v, 2);

    EXPECT_EQ(round_down_to_multiple(17, 5), 15);
    EXPECT_EQ(round_down_to_multiple(-17, 5), -15);
    EXPECT_EQ(round_down_to_multiple(17, 1), 17);
    EXPECT_EQ(round_up_to_multiple(17, 5), 20);
    // Down means toward zero here, so -17 gave -15; up from a non-multiple lands one multiple
    // further, at -10.
    EXPECT_EQ(round_up_to_multiple(-17, 5), -10);
    EXPECT_EQ(round_up_to_multiple(15, 5), 15);
    EXPECT_TRUE(bool_xor(true, false));
    EXPECT_FALSE(bool_xor(true, true));

    int value = 0;
    // The value covers nine tenths of the remaining distance and the step taken is returned: 90 of
    // 100, then 9 of 10.
    EXPECT_EQ(int_approach(value, 100), 90);
    EXPECT_EQ(value, 90);
    EXPECT_EQ(int_approach(value, 100), 9);
    EXPECT_EQ(value, 99);
}

TEST(Numeric, RoundingHalvesAwayFromZero)
{
    static const struct {
        double x;
        int round, floor, ceil;
    } rows[] = {{2.5, 3, 2, 3}, {-2.5, -3, -3, -2}, {-2.4, -2, -3, -2}, {0.49, 0, 0, 1}, {7.0, 7, 7, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(round_double(r.x), r.round);
        EXPECT_EQ(round_float(static_cast<float>(r.x)), r.round);
        EXPECT_EQ(floor_double(r.x), r.floor);
        EXPECT_EQ(ceil_double(r.x), r.ceil);
    }
    // Outside the int range the result is the x86 "indefinite" value.
    EXPECT_EQ(round_double(1e12), INT_MIN);
    EXPECT_EQ(floor_double(-1e300), INT_MIN);

    // A negative step counts decimal places, zero leaves the value alone, and a positive one is
    // the step itself: 17 / 5 is 3.4, which rounds to 3 and gives 15.
    EXPECT_NEAR(round_to_step(1.234, -2), 1.23, 1e-12);
    EXPECT_EQ(round_to_step(1.234, 0), 1.234);
    EXPECT_NEAR(round_to_step(17.0, 5), 15.0, 1e-12);
}

TEST(Numeric, CurvesAndAngles)
{
    EXPECT_DOUBLE_EQ(lerp_from_one(0.5, 3), 2);
    EXPECT_EQ(lerp_int(10, 20, 0.55), 15);
    // The offset is truncated, not the sum: 10 + 5 and 20 - 5 both give 15, though the exact
    // results are 15.5 and 14.5.
    EXPECT_EQ(lerp_int(20, 10, 0.55), 15);
    EXPECT_NEAR(logistic_curve(0.5), 0.5, 1e-12);
    EXPECT_LT(logistic_curve(0), 0.01);
    EXPECT_GT(logistic_curve(1), 0.99);
    static const struct {
        double x, y;
    } contrast[] = {{0, 0}, {0.5, 0.5}, {1, 1}, {0.75, 0.875}, {0.25, 0.125}};
    for (const auto& c : contrast) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(contrast_curve_default(c.x), c.y, 1e-12);
        EXPECT_NEAR(contrast_curve(static_cast<float>(c.x), -1.5f), c.y, 1e-6);
    }
    EXPECT_EQ(contrast_curve(0.5f, -1.0f), 0.0f); // d = 0
    EXPECT_NEAR(degrees_to_radians(180), 3.14159265, 1e-7);
    EXPECT_NEAR(radians_to_degrees(3.14159265358979), 180, 1e-6);
    EXPECT_NEAR(atan_degrees(1), 45, 1e-6);
    EXPECT_NEAR(sin_degrees(30), 0.5, 1e-8);
    EXPECT_NEAR(cos_degrees(60), 0.5, 1e-8);
}

// A reference xorshift64* to check the generator against.
uint64_t reference_next(uint64_t& s)
{
    // The state advances in place and the multiplication affects only the returned value, so s
    // stays comparable with random_state_get().
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
}

TEST(Random, IsXorshift64Star)
{
    random_seed_set(12345);
    uint64_t s = 12345;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(random_next(), reference_next(s));
    EXPECT_EQ(random_state_get(), s);
    EXPECT_EQ(random_next_entry(), reference_next(s));
    EXPECT_EQ(random31(), static_cast<int>(reference_next(s) & 0x7fffffff));
    EXPECT_EQ(random_positive(), static_cast<int>(reference_next(s) & 0x7fffffff));
    EXPECT_EQ(random_bool(), (reference_next(s) & 1) == 0);
    EXPECT_EQ(random_digit_char(), static_cast<char>('0' + static_cast<uint32_t>(reference_next(s)) % 10));
}

TEST(Random, ZeroSeedIsReplacedAndSmallRangesDrawNothing)
{
    const uint64_t previous = random_seed_set(0);
    EXPECT_NE(random_state_get(), 0u);
    // Seeding returns the state it replaces, so this call restores the earlier state and hands
    // back the substitute for zero.
    EXPECT_NE(random_seed_set(previous), 0u);
    const uint64_t before = random_state_get();
    EXPECT_EQ(random_int(1), 0);
    EXPECT_EQ(random_int(-5), 0);
    EXPECT_EQ(random_range(5, 5), 5);
    EXPECT_EQ(random_range(9, 3), 3);
    EXPECT_EQ(random_state_get(), before);
    EXPECT_NE(random_next(), 0u);
    for (int i = 0; i < 1000; ++i) {
        int r = random_range(-3, 3);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, 3);
        ASSERT_LT(random_int(7), 7);
    }
    // The span holds 2^32 values, one more than a 32-bit count can express.
    int full = random_range(INT_MIN, INT_MAX); // no overflow in the span
    (void)full;
}

TEST(Random, FillUsesOneDrawPerEightBytesAndOnePerRemainingByte)
{
    random_seed_set(99);
    uint64_t s = 99;
    unsigned char buf[11];
    random_fill(buf, 11);
    const uint64_t first = reference_next(s);
    unsigned char expected[11];
    std::memcpy(expected, &first, 8);
    // Eleven bytes take four draws: one for the first eight, then the low byte of a fresh draw for
    // each of the other three.
    for (int i = 8; i < 11; ++i)
        expected[i] = static_cast<unsigned char>(reference_next(s));
    EXPECT_EQ(std::memcmp(buf, expected, 11), 0);
    EXPECT_EQ(random_state_get(), s);
}

} // namespace
