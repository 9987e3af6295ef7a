#pragma once
// Inside the picture code only: one pixel value read from or written into a
// row, by depth. Callers have checked that the row lies inside the bytes and
// that x is inside the picture.

#include <cstdint>

namespace kx::dib_rows {

inline uint32_t value_in_row(const uint8_t* r, int bits, int x)
{
    switch (bits) {
    case 8:
        return r[x];
    case 16:
        return uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
    case 24: {
        const uint8_t* p = r + 3 * int64_t(x);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    case 32: {
        const uint8_t* p = r + 4 * int64_t(x);
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    default: {
        const int64_t position = int64_t(x) * bits;
        const int shift = 8 - int(position % 8) - bits;
        return (r[position / 8] >> shift) & ((1u << bits) - 1);
    }
    }
}

inline void value_into_row(uint8_t* r, int bits, int x, uint32_t value)
{
    switch (bits) {
    case 8:
        r[x] = uint8_t(value);
        break;
    case 16:
        r[2 * x] = uint8_t(value);
        r[2 * x + 1] = uint8_t(value >> 8);
        break;
    case 24: {
        uint8_t* p = r + 3 * int64_t(x);
        p[0] = uint8_t(value >> 16);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value);
        break;
    }
    case 32: {
        uint8_t* p = r + 4 * int64_t(x);
        p[0] = uint8_t(value >> 16);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value);
        p[3] = uint8_t(value >> 24);
        break;
    }
    default: {
        const int64_t position = int64_t(x) * bits;
        const int shift = 8 - int(position % 8) - bits;
        const uint8_t field = uint8_t(((1u << bits) - 1) << shift);
        uint8_t& b = r[position / 8];
        b = uint8_t((b & ~field) | ((value << shift) & field));
        break;
    }
    }
}

} // namespace kx::dib_rows
