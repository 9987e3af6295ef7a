#include "core/containers/kx_hash.h"

#include <cstring>

namespace kx {

uint32_t hash_bytes(const void* p, int n)
{
    if (!p || n < 1)
        return k_hash_start;
    const auto* b = static_cast<const unsigned char*>(p);
    const int words = n / 4;
    // Two running sums over alternate words; their total is the same.
    uint32_t even = 0, odd = 0;
    int i = 0;
    for (; i + 1 < words; i += 2) {
        uint32_t w0, w1;
        std::memcpy(&w0, b + 4 * i, 4);
        std::memcpy(&w1, b + 4 * i + 4, 4);
        even += w0;
        odd += w1;
    }
    if (i < words) {
        uint32_t w;
        std::memcpy(&w, b + 4 * i, 4);
        even += w;
    }
    uint32_t h = k_hash_start + even + odd;
    for (int k = words * 4; k < n; ++k)
        h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b[k])));
    return h + static_cast<uint32_t>(n);
}

uint32_t hash_pointer_key(const void* key)
{
    uintptr_t v;
    std::memcpy(&v, key, sizeof v);
    const uint64_t w = v;
    return static_cast<uint32_t>(w) + static_cast<uint32_t>(w >> 32);
}

} // namespace kx
