// String comparison: exact and ignoring case, 8-bit and UTF-16. Each
// compares one byte (unit) more than the shorter text holds, so that its
// terminating zero takes part.

#include "core/kx_string.h"

#include "core/kx_cstr.h"

namespace {

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int shorter_plus_one(int a, int b) { return (a < b ? a : b) + 1; }

} // namespace

int String::compare(const String& other) const
{
    if (other.length < 1)
        return length < 1 ? 0 : 1;
    if (length < 1)
        return -1;
    return mem_compare(data, other.data, shorter_plus_one(length, other.length));
}

int String::compare_i(const String& other) const
{
    if (other.length < 1)
        return length < 1 ? 0 : 1;
    if (length < 1)
        return -1;
    return sign(cstr_compare_n_i(data, other.data, shorter_plus_one(length, other.length)));
}

int String::compare_w(const String& other) const
{
    const int units = length / 2, n = other.length / 2;
    if (n < 1)
        return units < 1 ? 0 : 1;
    if (units < 1)
        return -1;
    return wmem_compare(data_w(), other.data_w(), shorter_plus_one(units, n));
}

int String::compare_i_w(const String& other) const
{
    const int units = length / 2, n = other.length / 2;
    if (n < 1)
        return units < 1 ? 0 : 1;
    if (units < 1)
        return -1;
    return sign(wmem_compare_i(data_w(), other.data_w(), shorter_plus_one(units, n)));
}
