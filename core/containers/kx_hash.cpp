/*
 * Turns keys into the 32-bit values from which tables pick a chain: a plain sum over words, a
 * pointer fold, and SipHash. The SipHash template takes its compression and finishing round counts
 * as parameters, so the 2-4 and 1-3 forms share one body. The keyed hashes run the 1-3 form under
 * hash_table_key, drawn on first use, and fold the 64-bit result to 32 bits.
 */
#include "core/containers/kx_hash.h"

#include "platform/runtime/pf_random.h"
#include "platform/time/pf_clock.h"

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
    // With 11 bytes, words is 2: this loop takes bytes 0 to 7, the single-word step is skipped,
    // and the tail loop adds bytes 8 to 10.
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
    // Sign extension makes a tail byte 0xFF add 0xFFFFFFFF, which is minus one modulo 2^32.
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

// ---------------------------------------------------------------------------
// SipHash

namespace {

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

uint64_t load_le64(const unsigned char* p)
{
    // Shifting in from the highest byte down gives the same value on hosts of either byte order.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    explicit SipState(const SipKey& key)
        : v0(key.k0 ^ 0x736f6d6570736575ull), v1(key.k1 ^ 0x646f72616e646f6dull),
          v2(key.k0 ^ 0x6c7967656e657261ull), v3(key.k1 ^ 0x7465646279746573ull)
    {
    }
    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    template <int C>
    void compress(uint64_t m)
    {
        // The word enters v3 before the rounds and v0 after them; another order would no longer
        // give SipHash values.
        v3 ^= m;
        for (int i = 0; i < C; ++i)
            round();
        v0 ^= m;
    }
    template <int D>
    uint64_t finish()
    {
        v2 ^= 0xff;
        for (int i = 0; i < D; ++i)
            round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

template <int C, int D>
uint64_t siphash(const SipKey& key, const void* p, size_t n)
{
    SipState s(key);
    const auto* b = static_cast<const unsigned char*>(p);
    const size_t whole = n & ~size_t{7};
    for (size_t i = 0; i < whole; i += 8)
        s.compress<C>(load_le64(b + i));
    // The last block: the bytes left over, and the length's low byte on top.
    uint64_t last = static_cast<uint64_t>(n) << 56;
    // At most seven bytes remain, so they never reach the length in the top byte. For n = 11 they
    // are bytes 8 to 10, in bits 0 to 23.
    for (size_t i = whole; i < n; ++i)
        last |= static_cast<uint64_t>(b[i]) << (8 * (i - whole));
    s.compress<C>(last);
    return s.finish<D>();
}

uint32_t fold(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

SipKey draw_key()
{
    unsigned char bytes[16];
    if (!pf_random_bytes(bytes, sizeof bytes)) {
        // The kernel's source failed, which it does not do on any kernel we
        // run on; rather than give every process one placement, take what
        // differs between runs: the clock and where the loader put us.
        const uint64_t stir[2] = {static_cast<uint64_t>(pf_clock_ms()),
                                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bytes)) ^
                                      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&draw_key))};
        std::memcpy(bytes, stir, sizeof bytes);
    }
    return SipKey{load_le64(bytes), load_le64(bytes + 8)};
}

} // namespace

uint64_t siphash_2_4(const SipKey& key, const void* p, size_t n) { return siphash<2, 4>(key, p, n); }

uint64_t siphash_1_3(const SipKey& key, const void* p, size_t n) { return siphash<1, 3>(key, p, n); }

const SipKey& hash_table_key()
{
    // The static is initialised once, even when threads race to it. The key must then stay fixed,
    // or lookups would search other chains than the ones their keys were placed in.
    static const SipKey key = draw_key();
    return key;
}

uint32_t hash_keyed_bytes(const void* p, size_t n) { return fold(siphash<1, 3>(hash_table_key(), p, n)); }

uint32_t hash_keyed_u64(uint64_t v)
{
    // SipHash-1-3 of the eight bytes of v: one word, then the length block.
    SipState s(hash_table_key());
    s.compress<1>(v);
    // Eight bytes leave no remainder, so the last block holds just the length.
    s.compress<1>(uint64_t{8} << 56);
    return fold(s.finish<3>());
}

} // namespace kx
