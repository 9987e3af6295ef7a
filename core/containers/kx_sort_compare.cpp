/*
 * Three-way orders built on one another: the 64-bit one combines the two 32-bit ones, and each
 * descending text order is its ascending one with the arguments swapped.
 */
#include "core/containers/kx_sort_compare.h"

#include "core/string/kx_string.h"

namespace kx {

int int_compare(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

int uint_compare(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int int64_compare(uint32_t lo_a, int32_t hi_a, uint32_t lo_b, int32_t hi_b)
{
    const int r = int_compare(hi_a, hi_b);
    // Only the high word carries the sign; the low words compare unsigned. For -1 (high -1, low
    // 0xFFFFFFFF) against 0 the high words already give -1.
    return r != 0 ? r : uint_compare(lo_a, lo_b);
}

int double_compare(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

namespace {

const String& text_in(const void* slot) { return **static_cast<String* const*>(slot); }

} // namespace

// Ties are left to the stable sort: equal texts keep their order without
// looking at where their slots happen to be.
int compare_strings_sort_asc(const void* pa, const void* pb)
{
    const String& a = text_in(pa);
    const String& b = text_in(pb);
    const int r = a.compare_i(b);
    return r != 0 ? r : a.compare(b);
}

// Swapped arguments still give 0 for equal texts, so these keep their order in a descending sort
// too.
int compare_strings_sort_desc(const void* pa, const void* pb) { return compare_strings_sort_asc(pb, pa); }

int compare_strings_sort_asc_w(const void* pa, const void* pb)
{
    const String& a = text_in(pa);
    const String& b = text_in(pb);
    const int r = a.compare_i_w(b);
    return r != 0 ? r : a.compare_w(b);
}

int compare_strings_sort_desc_w(const void* pa, const void* pb) { return compare_strings_sort_asc_w(pb, pa); }

} // namespace kx
