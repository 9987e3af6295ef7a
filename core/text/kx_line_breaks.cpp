// Line breaks counted 64 bytes at a time.
//
// In a block, a byte is a partner (not counted) when it completes a CR LF or
// LF CR pair begun by the byte before it, and that byte was itself counted.
// Let A be the bytes that are a break following a break of the other kind:
// a run of set bits in A is a chain of alternating breaks, and taking pairs
// from the left makes the first, third, fifth ... byte of each run a
// partner. Runs that start on an even bit have their partners on even
// bits, the others on odd bits; adding the start bits of the even runs to A
// clears exactly those runs (the carry ends one past each run, on a bit
// that no run holds), which tells the two kinds of runs apart for all 64
// bits at once. A run that goes on from the previous block starts at bit 0:
// its first byte is a partner only when the byte before the block was
// counted, otherwise it is taken as an odd run.

#include "core/text/kx_line_breaks.h"

#include <cstring>

namespace kx {

namespace {

constexpr uint64_t k_even_bits = 0x5555555555555555ULL;

// The state of the count between blocks.
struct BlockState {
    int64_t count;
    uint64_t prev_cr; // bit 0: the byte before the block was a CR
    uint64_t prev_lf;
    bool counted; // that byte was counted (not the partner of the one before)
};

// One block of 64 bytes given as its CR and LF masks.
inline __attribute__((always_inline)) void block_count(uint64_t cr, uint64_t lf, BlockState& s)
{
    const uint64_t any = cr | lf;
    const uint64_t alt = (cr & (lf << 1 | s.prev_lf)) | (lf & (cr << 1 | s.prev_cr));
    const uint64_t starts = alt & ~(alt << 1);
    // A run going on from the block before, after a byte that was itself a
    // partner, begins with a byte that is counted.
    const uint64_t odd_first = alt & !s.counted;
    const uint64_t even_starts = starts & k_even_bits & ~odd_first;
    const uint64_t even_runs = alt & ~(alt + even_starts);
    const uint64_t partners = (even_runs & k_even_bits) | (alt & ~even_runs & ~k_even_bits);
    const uint64_t counted = any & ~partners;
    s.count += __builtin_popcountll(counted);
    s.prev_cr = cr >> 63;
    s.prev_lf = lf >> 63;
    s.counted = (counted >> 63) != 0;
}

#if defined(__x86_64__) || defined(__i386__)
typedef char v16 __attribute__((vector_size(16)));
typedef char v32 __attribute__((vector_size(32)));

// Whole blocks with SSE2: bit k of a mask is set when byte k is a CR (LF).
size_t blocks_sse2(const uint8_t* p, size_t n, BlockState& s)
{
    const v16 vcr = v16{} + '\r';
    const v16 vlf = v16{} + '\n';
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t cr = 0, lf = 0;
        for (int k = 0; k < 64; k += 16) {
            v16 x;
            std::memcpy(&x, p + i + k, 16);
            cr |= static_cast<uint64_t>(static_cast<unsigned>(__builtin_ia32_pmovmskb128(x == vcr))) << k;
            lf |= static_cast<uint64_t>(static_cast<unsigned>(__builtin_ia32_pmovmskb128(x == vlf))) << k;
        }
        block_count(cr, lf, s);
    }
    return i;
}

// The same with AVX2 and the processor's own population count, taken when
// the processor has them.
__attribute__((target("avx2,popcnt"))) size_t blocks_avx2(const uint8_t* p, size_t n, BlockState& s)
{
    const v32 vcr = v32{} + '\r';
    const v32 vlf = v32{} + '\n';
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        v32 a, b;
        std::memcpy(&a, p + i, 32);
        std::memcpy(&b, p + i + 32, 32);
        const uint64_t cr = static_cast<uint32_t>(__builtin_ia32_pmovmskb256(a == vcr)) |
                            static_cast<uint64_t>(static_cast<uint32_t>(__builtin_ia32_pmovmskb256(b == vcr))) << 32;
        const uint64_t lf = static_cast<uint32_t>(__builtin_ia32_pmovmskb256(a == vlf)) |
                            static_cast<uint64_t>(static_cast<uint32_t>(__builtin_ia32_pmovmskb256(b == vlf))) << 32;
        block_count(cr, lf, s);
    }
    return i;
}

size_t blocks(const uint8_t* p, size_t n, BlockState& s)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return avx2 ? blocks_avx2(p, n, s) : blocks_sse2(p, n, s);
}
#else
size_t blocks(const uint8_t* p, size_t n, BlockState& s)
{
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t cr = 0, lf = 0;
        for (int k = 0; k < 64; ++k) {
            cr |= static_cast<uint64_t>(p[i + k] == '\r') << k;
            lf |= static_cast<uint64_t>(p[i + k] == '\n') << k;
        }
        block_count(cr, lf, s);
    }
    return i;
}
#endif

} // namespace

void LineBreakCount::add(const uint8_t* p, size_t n)
{
    BlockState s{breaks, last_break == '\r' ? 1u : 0u, last_break == '\n' ? 1u : 0u, pending};
    size_t i = blocks(p, n, s);
    uint8_t last = s.prev_cr ? '\r' : (s.prev_lf ? '\n' : 0);
    bool counted = s.counted && last != 0;
    int64_t count = s.count;
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        if (b != '\r' && b != '\n') {
            last = 0;
            counted = false;
            continue;
        }
        if (counted && last != b) {
            counted = false; // the partner of the break before
        } else {
            ++count;
            counted = true;
        }
        last = b;
    }
    breaks = count;
    last_break = last;
    pending = counted;
}

} // namespace kx
