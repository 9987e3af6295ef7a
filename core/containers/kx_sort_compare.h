#pragma once
// Three-way comparisons (-1, 0, 1) for sorting.
//
// The value comparisons serve the comparisons that callers write for their
// own element types. The String comparisons are handed straight to a
// Vector<String>'s sort: each receives the addresses of two slots holding
// String pointers. They order by the text ignoring case, then by the exact
// bytes (upper case first); equal texts are left to the sort, which is
// stable, so they keep their order.

#include <cstdint>

namespace kx {

int int_compare(int a, int b);
int uint_compare(uint32_t a, uint32_t b);
// Signed 64-bit values given as low and high words.
int int64_compare(uint32_t lo_a, int32_t hi_a, uint32_t lo_b, int32_t hi_b);
// Unordered values (NaN) compare equal.
int double_compare(double a, double b);

int compare_strings_sort_asc(const void* pa, const void* pb);
int compare_strings_sort_desc(const void* pa, const void* pb);
// The same over UTF-16 texts (the invariant comparison ignoring case).
int compare_strings_sort_asc_w(const void* pa, const void* pb);
int compare_strings_sort_desc_w(const void* pa, const void* pb);

} // namespace kx
