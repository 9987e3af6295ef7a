#pragma once
// Finding the first of a few byte values in a run of bytes, 16 bytes at a
// step where the processor allows: the line and record readers skip the
// ordinary text between line breaks, quotes and separators with it.

#include <cstdint>
#include <cstring>

namespace kx {

// The index of the first byte at p that equals a, b, c or d; n when none
// does. Pass a value twice to look for fewer.
inline int byte_scan_any(const uint8_t* p, int n, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    int i = 0;
#if defined(__SSE2__)
    typedef char v16 __attribute__((vector_size(16)));
    const v16 va = v16{} + static_cast<char>(a);
    const v16 vb = v16{} + static_cast<char>(b);
    const v16 vc = v16{} + static_cast<char>(c);
    const v16 vd = v16{} + static_cast<char>(d);
    for (; i + 16 <= n; i += 16) {
        v16 x;
        std::memcpy(&x, p + i, 16);
        const v16 hit = reinterpret_cast<v16>((x == va) | (x == vb) | (x == vc) | (x == vd));
        const int bits = __builtin_ia32_pmovmskb128(hit);
        if (bits)
            return i + __builtin_ctz(static_cast<unsigned>(bits));
    }
#endif
    for (; i < n; ++i) {
        const uint8_t v = p[i];
        if (v == a || v == b || v == c || v == d)
            return i;
    }
    return n;
}

// A bit for each of the n bytes at p (n at most 64), bit k set when p[k]
// equals a, b, c or d: a splitter that meets several of them close together
// looks them up from one mask instead of scanning again after each.
inline uint64_t byte_mask_any(const uint8_t* p, int n, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint64_t bits = 0;
    int i = 0;
#if defined(__SSE2__)
    typedef char v16 __attribute__((vector_size(16)));
    const v16 va = v16{} + static_cast<char>(a);
    const v16 vb = v16{} + static_cast<char>(b);
    const v16 vc = v16{} + static_cast<char>(c);
    const v16 vd = v16{} + static_cast<char>(d);
    for (; i + 16 <= n; i += 16) {
        v16 x;
        std::memcpy(&x, p + i, 16);
        const v16 hit = reinterpret_cast<v16>((x == va) | (x == vb) | (x == vc) | (x == vd));
        bits |= static_cast<uint64_t>(static_cast<unsigned>(__builtin_ia32_pmovmskb128(hit))) << i;
    }
#endif
    for (; i < n; ++i) {
        const uint8_t v = p[i];
        if (v == a || v == b || v == c || v == d)
            bits |= uint64_t(1) << i;
    }
    return bits;
}

} // namespace kx
