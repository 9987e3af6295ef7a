#pragma once
// Small arithmetic: digit counts and byte swaps for file and wire formats,
// division and rounding with the program's conventions, interpolation and
// easing curves, angles, and the one process-wide pseudo-random generator
// every random choice of the program draws from.
//
// Arithmetic that overflows wraps (two's complement), as on 32-bit x86
// Windows; conversions from a double outside the int range give
// 0x80000000, as x86's conversion instruction does.
//
// The generator is xorshift64* and guessable: it serves shuffles, picks and
// generated names. Nonces and keys come from the system's random source.

#include <cstdint>

namespace kx {

int digit_count(uint32_t v);
void byte_swap16_in_place(uint16_t& v);
void byte_swap32_in_place(uint32_t& v);
uint16_t byte_swap16(uint16_t v);
uint32_t byte_swap32(uint32_t v);
int int_div_ceil(int a, int b);
int int_approach(int& value, int target);
int64_t factorial64(int n);
int64_t int64_abs(int64_t v);
void int_raise_in_steps(int& v, int limit, int step);
int round_down_to_multiple(int v, int m);
int round_up_to_multiple(int v, int m);
bool bool_xor(bool a, bool b);

int round_float(float x);
int round_double(double x);
int floor_double(double x);
int ceil_double(double x);
double round_to_step(double x, double step);
double lerp_from_one(double t, double b);
int lerp_int(int a, int b, double t);
double logistic_curve(double t);
float contrast_curve(float x, float k);
double contrast_curve_default(double x);
double degrees_to_radians(double x);
double radians_to_degrees(double x);
double atan_degrees(double x);
double sin_degrees(double x);
double cos_degrees(double x);

uint64_t random_next();
uint64_t random_next_entry();
int random31();
int random_positive();
int random_int(int n);
int random_range(int lo, int hi);
bool random_bool();
char random_digit_char();
void random_fill(void* buf, int n);
uint64_t random_state_get();
uint64_t random_seed_set(uint64_t seed);

} // namespace kx
