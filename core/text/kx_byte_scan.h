#pragma once
// Finding the first of a few byte values in a run of bytes, 16 bytes at a
// step where the processor allows: the line and record readers skip the
// ordinary text between line breaks, quotes and separators with it.

#include <cstdint>
#include <cstring>

namespace kx {

namespace byte_scan_detail {

#if defined(__SSE2__)
typedef char v16 __attribute__((vector_size(16)));

// The four values spread over 16 lanes each, made once per call.
struct Lanes {
    v16 a, b, c, d;
    Lanes(uint8_t a1, uint8_t b1, uint8_t c1, uint8_t d1)
        : a(v16{} + static_cast<char>(a1)), b(v16{} + static_cast<char>(b1)), c(v16{} + static_cast<char>(c1)),
          d(v16{} + static_cast<char>(d1))
    {
    }
};

// A bit for each of the 16 bytes at p that equals one of the values.
inline unsigned hits16(const uint8_t* p, const Lanes& l)
{
    v16 x;
    std::memcpy(&x, p, 16);
    const v16 hit = reinterpret_cast<v16>((x == l.a) | (x == l.b) | (x == l.c) | (x == l.d));
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(hit));
}
#endif

} // namespace byte_scan_detail

// The index of the first byte at p that equals a, b, c or d; n when none
// does. Pass a value twice to look for fewer.
inline int byte_scan_any(const uint8_t* p, int n, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    int i = 0;
#if defined(__SSE2__)
    const byte_scan_detail::Lanes lanes(a, b, c, d);
    for (; i + 16 <= n; i += 16) {
        if (const unsigned bits = byte_scan_detail::hits16(p + i, lanes))
            return i + __builtin_ctz(bits);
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
    const byte_scan_detail::Lanes lanes(a, b, c, d);
    for (; i + 16 <= n; i += 16)
        bits |= static_cast<uint64_t>(byte_scan_detail::hits16(p + i, lanes)) << i;
#endif
    for (; i < n; ++i) {
        const uint8_t v = p[i];
        if (v == a || v == b || v == c || v == d)
            bits |= uint64_t(1) << i;
    }
    return bits;
}

} // namespace kx
