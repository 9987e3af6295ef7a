// MD5, SHA-1, SHA-256, the one-shot helpers and the CRAM responses (see
// files/crypto/kx_digest.h).

#include "files/crypto/kx_digest.h"

#include "core/text/kx_transfer.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Computes MD5, SHA-1 and SHA-256 digests and builds HMACs and CRAM replies on them. Input of any
// length goes through one staging update, which passes whole 64-byte blocks to the digest's own
// compress and keeps the leftover bytes in buffer; final pads these, compresses the last one or
// two blocks and writes out the state. SHA-1 and SHA-256 use the processor's SHA instructions
// where present, unless the process-wide g_portable flag is set. final does not reset the object,
// so init must run before the next message; the compute helpers do that themselves.
#define KX_DIGEST_X86 1
#endif

namespace kx {

#ifdef KX_DIGEST_X86

namespace {

// The SHA extensions (CPUID leaf 7, EBX bit 29) with SSE4.1 (leaf 1, ECX
// bit 19) and SSSE3 (leaf 1, ECX bit 9), asked of the processor directly:
// not every compiler's __builtin_cpu_supports knows "sha".
bool cpu_has_sha_extensions()
{
    unsigned a, b, c, d;
    // Both cpuid helpers return 0 when the processor lacks the leaf asked for, which counts here
    // as having no extensions.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19)) || !(c & (1u << 9)))
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & (1u << 29)) != 0;
}

} // namespace
#endif

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Set for tests and measurements: the portable compression everywhere.
std::atomic<bool> g_portable{false};

// n must be from 1 to 31 in both rotations: with 0 the opposite shift would be by 32, which is
// undefined for a 32-bit word.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The four helpers work byte by byte, so p needs no alignment and the result does not depend on
// the host's byte order.
inline uint32_t load_le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t load_be(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
inline void store_le(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void store_be(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes 2 * n lower-case characters, high half of each byte first, and no terminating zero: the
// byte 0xa5 becomes "a5".
void to_hex(char* out, const uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        out[2 * i] = k_hex[bytes[i] >> 4];
        out[2 * i + 1] = k_hex[bytes[i] & 15];
    }
}

template <class D>
void add_count(D& d, uint32_t bytes)
{
    const uint32_t low = d.count_low + bytes;
    // Unsigned addition wraps, so a sum smaller than the old value means a carry: 0xffffffc0 + 64
    // gives 0, and count_high goes up by one.
    if (low < d.count_low)
        ++d.count_high;
    d.count_low = low;
}

// The staging update shared by the three digests: top up the staged bytes,
// compress the whole blocks of the input from the caller's memory, stage
// the rest.
template <class D>
void staged_update(D& d, const void* data, int n)
{
    // A zero or negative length does nothing and leaves data unread, so compute(out, nullptr, 0)
    // can finish a message already fed in.
    if (n <= 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t left = static_cast<uint32_t>(n);
    if (d.staged > 0) {
        // The buffer holds two blocks, and topping up aims for both. With 10 bytes staged and 200
        // coming in, 118 are taken, two blocks are compressed and 82 bytes are left: one more
        // block straight from the caller, then 18 staged.
        uint32_t take = 128 - d.staged;
        if (take > left)
            take = left;
        std::memcpy(d.buffer + d.staged, p, take);
        d.staged += take;
        p += take;
        left -= take;
        if (d.staged >= 64) {
            const uint32_t blocks = d.staged / 64;
            d.compress(d.buffer, blocks);
            add_count(d, blocks * 64);
            // A short input can complete one block and leave a remainder: 60 staged bytes plus 10
            // make 70, so 64 are compressed and 6 move to the front.
            const uint32_t rest = d.staged - blocks * 64;
            std::memmove(d.buffer, d.buffer + blocks * 64, rest);
            d.staged = rest;
        }
        if (left == 0)
            return;
        // Input is left only when the buffer was filled to 128 bytes, so
        // nothing is staged now, and whole blocks can come from p.
    }
    const uint32_t blocks = left / 64;
    if (blocks > 0) {
        d.compress(p, blocks);
        add_count(d, blocks * 64);
        p += blocks * 64;
        left -= blocks * 64;
    }
    // Here staged is 0 and left is below 64. Fewer than 64 bytes are therefore staged whenever an
    // update returns, which the padding relies on.
    std::memcpy(d.buffer + d.staged, p, left);
    d.staged += left;
}

// Padding and the 64-bit bit count; MD5 writes the count little-endian,
// the SHA family big-endian.
template <class D>
void pad_and_compress(D& d, bool little_endian)
{
    // Until now the count covered only compressed blocks; the staged bytes must be added before
    // padding changes the buffer, as the padding itself is not counted.
    add_count(d, d.staged);
    const uint32_t bits_low = d.count_low << 3;
    // Bytes become bits by a shift of three, and the three bits pushed out of the low word go into
    // the high one: 0x20000000 bytes give low 0 and high 1.
    const uint32_t bits_high = (d.count_high << 3) | (d.count_low >> 29);
    // The 0x80 marker and the 8-byte count must fit behind the data. With 55 staged bytes they
    // just fill one block (55 + 1 + 8 = 64); with 56 the count moves to the end of a second block,
    // at offset 120.
    const uint32_t end = d.staged < 56 ? 56 : 120;
    d.buffer[d.staged] = 0x80;
    std::memset(d.buffer + d.staged + 1, 0, end - d.staged - 1);
    if (little_endian) {
        store_le(d.buffer + end, bits_low);
        store_le(d.buffer + end + 4, bits_high);
    } else {
        store_be(d.buffer + end, bits_high);
        store_be(d.buffer + end + 4, bits_low);
    }
    // One block when end is 56, two when it is 120.
    d.compress(d.buffer, (end + 8) / 64);
    // The chaining state and the count stay as they are: final reads the state next, and only init
    // makes the object ready for another message.
    d.staged = 0;
}

// --- MD5 rounds ---
constexpr uint32_t k_md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Expands to two statements that carry their own semicolons, so the uses need none, and it must
// not be the unbraced body of an if or a loop. Only the first word changes; callers rotate the
// argument order instead of moving words.
#define KX_MD5_STEP(f, a, b, c, d, x, k, s)                                                                    \
    a += f(b, c, d) + (x) + (k);                                                                               \
    a = rotl(a, s) + b;

// Takes y's bit where x has a one and z's bit elsewhere. md5_g is the same choice steered by z,
// between x and y.
inline uint32_t md5_f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t md5_g(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t md5_h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t md5_i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// --- SHA-256 constants ---
constexpr uint32_t k_sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

} // namespace

// ---------------------------------------------------------------------------
// Digest

void Digest::final_hex(char* out)
{
    // Room for a digest of up to 64 bytes. The hex text in out is twice size() characters long and
    // gets no terminating zero here.
    uint8_t bytes[64];
    const int n = size();
    final(bytes);
    to_hex(out, bytes, n);
}

uint8_t* Digest::compute(uint8_t* out, const void* data, int n)
{
    // Adds to whatever was fed in before, so a message can be started with update and finished
    // here; hmac_bytes depends on that. The init afterwards leaves the object ready for a new
    // message.
    update(data, n);
    final(out);
    init();
    return out;
}

char* Digest::compute_hex(char* out, const void* data, int n)
{
    update(data, n);
    final_hex(out);
    init();
    return out;
}

const char* Digest::digest_string(String& out, const String& in)
{
    uint8_t bytes[64];
    // The digest goes to a local array and in is read to its end before out is set, so both may be
    // the same String.
    compute(bytes, in.data, in.length);
    out.set(bytes, size());
    return out.data;
}

const char* Digest::digest_string_hex(String& out, const String& in)
{
    char chars[128];
    compute_hex(chars, in.data, in.length);
    out.set(chars, 2 * size());
    return out.data;
}

// ---------------------------------------------------------------------------
// MD5

void Md5Digest::init()
{
    a = 0x67452301;
    b = 0xefcdab89;
    c = 0x98badcfe;
    d = 0x10325476;
    count_low = count_high = 0;
    staged = 0;
}

void Md5Digest::update(const void* data, int n) { staged_update(*this, data, n); }

void Md5Digest::final(uint8_t* out)
{
    // MD5 stores both its bit count and its four state words little-endian, unlike the SHA digests
    // below.
    pad_and_compress(*this, true);
    store_le(out, a);
    store_le(out + 4, b);
    store_le(out + 8, c);
    store_le(out + 12, d);
}

void Md5Digest::compress(const uint8_t* blocks, uint32_t n)
{
    uint32_t sa = a, sb = b, sc = c, sd = d;
    for (; n > 0; --n, blocks += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = load_le(blocks + 4 * i);
        uint32_t A = sa, B = sb, C = sc, D = sd;
        // Four steps make one pass because the roles of A to D are back in place after four
        // rotations.
        for (int i = 0; i < 16; i += 4) {
            KX_MD5_STEP(md5_f, A, B, C, D, x[i], k_md5_k[i], 7)
            KX_MD5_STEP(md5_f, D, A, B, C, x[i + 1], k_md5_k[i + 1], 12)
            KX_MD5_STEP(md5_f, C, D, A, B, x[i + 2], k_md5_k[i + 2], 17)
            KX_MD5_STEP(md5_f, B, C, D, A, x[i + 3], k_md5_k[i + 3], 22)
        }
        for (int i = 16; i < 32; i += 4) {
            // Each round reads the sixteen words in its own order, the index wrapping modulo 16.
            // At i = 16 the four steps take words 1, 6, 11 and 0.
            KX_MD5_STEP(md5_g, A, B, C, D, x[(5 * i + 1) & 15], k_md5_k[i], 5)
            KX_MD5_STEP(md5_g, D, A, B, C, x[(5 * i + 6) & 15], k_md5_k[i + 1], 9)
            KX_MD5_STEP(md5_g, C, D, A, B, x[(5 * i + 11) & 15], k_md5_k[i + 2], 14)
            KX_MD5_STEP(md5_g, B, C, D, A, x[(5 * i + 16) & 15], k_md5_k[i + 3], 20)
        }
        for (int i = 32; i < 48; i += 4) {
            // Here the stride is 3: at i = 32 the steps take words 5, 8, 11 and 14.
            KX_MD5_STEP(md5_h, A, B, C, D, x[(3 * i + 5) & 15], k_md5_k[i], 4)
            KX_MD5_STEP(md5_h, D, A, B, C, x[(3 * i + 8) & 15], k_md5_k[i + 1], 11)
            KX_MD5_STEP(md5_h, C, D, A, B, x[(3 * i + 11) & 15], k_md5_k[i + 2], 16)
            KX_MD5_STEP(md5_h, B, C, D, A, x[(3 * i + 14) & 15], k_md5_k[i + 3], 23)
        }
        for (int i = 48; i < 64; i += 4) {
            // Here the stride is 7: at i = 48 the steps take words 0, 7, 14 and 5.
            KX_MD5_STEP(md5_i, A, B, C, D, x[(7 * i) & 15], k_md5_k[i], 6)
            KX_MD5_STEP(md5_i, D, A, B, C, x[(7 * i + 7) & 15], k_md5_k[i + 1], 10)
            KX_MD5_STEP(md5_i, C, D, A, B, x[(7 * i + 14) & 15], k_md5_k[i + 2], 15)
            KX_MD5_STEP(md5_i, B, C, D, A, x[(7 * i + 21) & 15], k_md5_k[i + 3], 21)
        }
        // The block's result is added to the state it started from, and the sum is the start for
        // the next block.
        sa += A;
        sb += B;
        sc += C;
        sd += D;
    }
    a = sa;
    b = sb;
    c = sc;
    d = sd;
}

#undef KX_MD5_STEP

// ---------------------------------------------------------------------------
// SHA-1

void Sha1Digest::init()
{
    h[0] = 0x67452301;
    h[1] = 0xefcdab89;
    h[2] = 0x98badcfe;
    h[3] = 0x10325476;
    h[4] = 0xc3d2e1f0;
    count_low = count_high = 0;
    staged = 0;
}

void Sha1Digest::update(const void* data, int n) { staged_update(*this, data, n); }

void Sha1Digest::final(uint8_t* out)
{
    pad_and_compress(*this, false);
    for (int i = 0; i < 5; ++i)
        store_be(out + 4 * i, h[i]);
}

namespace {

void sha1_portable(uint32_t h[5], const uint8_t* blocks, uint32_t n)
{
    for (; n > 0; --n, blocks += 64) {
        // The 80-word schedule needs only its last sixteen words, so w is used as a ring.
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = load_be(blocks + 4 * i);
        uint32_t A = h[0], B = h[1], C = h[2], D = h[3], E = h[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t wt;
            if (t < 16) {
                wt = w[t];
            } else {
                // Modulo 16, t + 13, t + 8 and t + 2 stand for the words 3, 8 and 14 places back,
                // and t for the one 16 back. At t = 16 these are slots 13, 8, 2 and 0, and the new
                // word replaces slot 0, which is no longer needed.
                wt = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = wt;
            }
            uint32_t f, k;
            if (t < 20) {
                // B selects between C and D bit by bit.
                f = D ^ (B & (C ^ D));
                k = 0x5a827999;
            } else if (t < 40) {
                f = B ^ C ^ D;
                k = 0x6ed9eba1;
            } else if (t < 60) {
                // Each bit is the majority of the three words' bits.
                f = (B & C) | (D & (B | C));
                k = 0x8f1bbcdc;
            } else {
                f = B ^ C ^ D;
                k = 0xca62c1d6;
            }
            const uint32_t temp = rotl(A, 5) + f + E + k + wt;
            E = D;
            D = C;
            C = rotl(B, 30);
            B = A;
            A = temp;
        }
        h[0] += A;
        h[1] += B;
        h[2] += C;
        h[3] += D;
        h[4] += E;
    }
}

#ifdef KX_DIGEST_X86
// The same with the processor's SHA extensions: four rounds an
// instruction, E carried in the top word of a register, the schedule in
// four registers of four words each.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_x86(uint32_t h[5], const uint8_t* blocks, uint32_t n)
{
    // Reverses all 16 bytes, which both turns the words from big-endian and puts the first word in
    // the top lane, where the SHA-1 instructions expect it.
    const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    // 0x1B reverses the four words, so that A sits in the top lane; the same shuffle restores the
    // memory order at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);

    for (; n > 0; --n, blocks += 64) {
        const __m128i abcd_saved = abcd, e_saved = e0;
        __m128i m[4];
        // This value is never used in a round: step 0 overwrites e1 with abcd before step 1 reads
        // it.
        __m128i e1 = e0;
#pragma GCC unroll 20
        for (int i = 0; i < 20; ++i) {
            __m128i& cur = m[i & 3];
            if (i < 4)
                cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
            // Steps alternate between the two E registers.
            __m128i& e = (i & 1) ? e1 : e0;
            __m128i& other = (i & 1) ? e0 : e1;
            // Step 0 has E itself and just adds the message words. Later steps hold an earlier A
            // instead, which sha1nexte rotates by 30 to make it E before adding.
            if (i == 0)
                e = _mm_add_epi32(e, cur);
            else
                e = _mm_sha1nexte_epu32(e, cur);
            // Must come before the rounds change abcd: the A of this moment is the E of four
            // rounds later.
            other = abcd;
            // A new group of schedule words takes three steps, msg1, exclusive-or and msg2, spread
            // over three passes. Words 16 to 19 go into m[0] this way at i = 1, 2 and 3; the last
            // group, 76 to 79, at i = 16, 17 and 18. The bounds of the three conditions follow
            // from that.
            if (i >= 3 && i <= 18)
                m[(i + 1) & 3] = _mm_sha1msg2_epu32(m[(i + 1) & 3], cur);
            // The round function changes every 20 rounds, that is every five passes. The
            // instruction takes its number as a compile-time constant, hence a case for each.
            switch (i / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, e, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, e, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, e, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, e, 3); break;
            }
            if (i >= 1 && i <= 16)
                m[(i + 3) & 3] = _mm_sha1msg1_epu32(m[(i + 3) & 3], cur);
            if (i >= 2 && i <= 17)
                m[(i + 2) & 3] = _mm_xor_si128(m[(i + 2) & 3], cur);
        }
        // After the last pass e0 holds the A from before the final four rounds; rotated, it is the
        // block's E, and the saved E is added in the same instruction.
        e0 = _mm_sha1nexte_epu32(e0, e_saved);
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }

    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), abcd);
    h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

using Sha1Compress = void (*)(uint32_t*, const uint8_t*, uint32_t);

Sha1Compress sha1_best()
{
#ifdef KX_DIGEST_X86
    // Without the x86 define this test is not compiled, and the portable version is the only
    // choice.
    if (cpu_has_sha_extensions())
        return sha1_x86;
#endif
    return sha1_portable;
}

} // namespace

void Sha1Digest::compress(const uint8_t* blocks, uint32_t n)
{
    // The processor is asked once, on the first call, while the flag is read on every call. Both
    // versions keep h in the same layout, so a switch takes effect at the next compress, even
    // within a message.
    static const Sha1Compress best = sha1_best();
    (g_portable.load(std::memory_order_relaxed) ? sha1_portable : best)(h, blocks, n);
}

// ---------------------------------------------------------------------------
// SHA-256

void Sha256Digest::init()
{
    h[0] = 0x6a09e667;
    h[1] = 0xbb67ae85;
    h[2] = 0x3c6ef372;
    h[3] = 0xa54ff53a;
    h[4] = 0x510e527f;
    h[5] = 0x9b05688c;
    h[6] = 0x1f83d9ab;
    h[7] = 0x5be0cd19;
    count_low = count_high = 0;
    staged = 0;
}

void Sha256Digest::update(const void* data, int n) { staged_update(*this, data, n); }

void Sha256Digest::final(uint8_t* out)
{
    // Count and state words are both stored big-endian, giving 32 bytes from the eight words.
    pad_and_compress(*this, false);
    for (int i = 0; i < 8; ++i)
        store_be(out + 4 * i, h[i]);
}

namespace {

void sha256_portable(uint32_t h[8], const uint8_t* blocks, uint32_t n)
{
    for (; n > 0; --n, blocks += 64) {
        // Here the whole schedule is worked out before the rounds; words 16 to 63 are each built
        // from the words 16, 15, 7 and 2 places back.
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = load_be(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t A = h[0], B = h[1], C = h[2], D = h[3], E = h[4], F = h[5], G = h[6], H = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t S1 = rotr(E, 6) ^ rotr(E, 11) ^ rotr(E, 25);
            // ch takes F's bit where E has a one and G's elsewhere; maj below is the bitwise
            // majority of A, B and C.
            const uint32_t ch = G ^ (E & (F ^ G));
            const uint32_t t1 = H + S1 + ch + k_sha256_k[i] + w[i];
            const uint32_t S0 = rotr(A, 2) ^ rotr(A, 13) ^ rotr(A, 22);
            const uint32_t maj = (A & B) | (C & (A | B));
            const uint32_t t2 = S0 + maj;
            H = G;
            G = F;
            F = E;
            // D still holds its old value here, as the words are shifted down from H to A; another
            // order would overwrite a word before its last use.
            E = D + t1;
            D = C;
            C = B;
            B = A;
            A = t1 + t2;
        }
        h[0] += A;
        h[1] += B;
        h[2] += C;
        h[3] += D;
        h[4] += E;
        h[5] += F;
        h[6] += G;
        h[7] += H;
    }
}

#ifdef KX_DIGEST_X86
// The same with the processor's SHA extensions: the state travels as the
// word pairs ABEF and CDGH that the round instruction takes, and the
// schedule is kept in four registers of four words each.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256_x86(uint32_t h[8], const uint8_t* blocks, uint32_t n)
{
    // Swaps the bytes within each word only, so the first word stays in the lowest lane, unlike
    // the full reversal used for SHA-1.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1); // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B); // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH

    for (; n > 0; --n, blocks += 64) {
        const __m128i abef = state0, cdgh = state1;
        __m128i m[4];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            __m128i& cur = m[i & 3];
            if (i < 4)
                cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
            __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(k_sha256_k + 4 * i)));
            // Two rounds return the new ABEF, and the old ABEF serves as the new CDGH. So the
            // registers swap roles here, and the second call below swaps them back.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (i >= 3 && i <= 14) {
                __m128i& next = m[(i + 1) & 3];
                // Adds the words 7 places back, which straddle two registers: at i = 3 they are
                // words 9 to 12, for the new words 16 to 19. This has to run before the msg1 step
                // below overwrites the previous register.
                next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(i + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, cur);
            }
            // The round instruction uses only the two low words of msg, so the upper pair is moved
            // down for rounds 4 * i + 2 and 4 * i + 3.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            if (i >= 1 && i <= 12)
                m[(i + 3) & 3] = _mm_sha256msg1_epu32(m[(i + 3) & 3], cur);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);         // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);      // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);   // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);      // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}
#endif

using Sha256Compress = void (*)(uint32_t*, const uint8_t*, uint32_t);

Sha256Compress sha256_best()
{
#ifdef KX_DIGEST_X86
    if (cpu_has_sha_extensions())
        return sha256_x86;
#endif
    return sha256_portable;
}

} // namespace

// Applies to SHA-1 and SHA-256 in all threads; MD5 has a single compression and ignores it.
// Relaxed order is enough, since either version gives the same digest.
void digest_select_portable(bool portable) { g_portable.store(portable, std::memory_order_relaxed); }

void Sha256Digest::compress(const uint8_t* blocks, uint32_t n)
{
    static const Sha256Compress best = sha256_best();
    (g_portable.load(std::memory_order_relaxed) ? sha256_portable : best)(h, blocks, n);
}

// ---------------------------------------------------------------------------
// One-shot helpers

void md5_bytes(uint8_t* out, const void* data, int n) { Md5Digest().compute(out, data, n); }
void sha1_bytes(uint8_t* out, const void* data, int n) { Sha1Digest().compute(out, data, n); }
void sha256_bytes(uint8_t* out, const void* data, int n) { Sha256Digest().compute(out, data, n); }

void md5_hex_chars(char* out, const void* data, int n)
{
    // compute_hex writes exactly 32 characters, so out needs room for 33 with the zero; the SHA-1
    // and SHA-256 versions need 41 and 65.
    Md5Digest().compute_hex(out, data, n);
    out[32] = 0;
}
void sha1_hex_chars(char* out, const void* data, int n)
{
    Sha1Digest().compute_hex(out, data, n);
    out[40] = 0;
}
void sha256_hex_chars(char* out, const void* data, int n)
{
    Sha256Digest().compute_hex(out, data, n);
    out[64] = 0;
}

void md5_raw(String& out, const String& in) { Md5Digest().digest_string(out, in); }
void sha1_raw(String& out, const String& in) { Sha1Digest().digest_string(out, in); }
void sha256_raw(String& out, const String& in) { Sha256Digest().digest_string(out, in); }

void md5_hex(String& out, const String& in) { Md5Digest().digest_string_hex(out, in); }
void sha1_hex(String& out, const String& in) { Sha1Digest().digest_string_hex(out, in); }
void sha256_hex(String& out, const String& in) { Sha256Digest().digest_string_hex(out, in); }

// ---------------------------------------------------------------------------
// CRAM responses

void hmac_bytes(Digest& d, const void* key, int key_length, const void* data, int n, uint8_t* out)
{
    // The block size of all three digests here. d must hold no earlier input on entry, or that
    // would be hashed in front; every compute below resets it, so it is ready again on return.
    constexpr int block = 64;
    uint8_t pad[block];
    uint8_t inner[64];
    std::memset(pad, 0, sizeof pad);
    // A key longer than a block is replaced by its digest, a shorter one is used as it is; the
    // zeros already in pad fill the rest. A 100-byte key under SHA-1 becomes 20 bytes and 44
    // zeros.
    if (key_length > block)
        d.compute(pad, key, key_length);
    else if (key_length > 0)
        std::memcpy(pad, key, static_cast<size_t>(key_length));

    for (int i = 0; i < block; ++i)
        pad[i] ^= 0x36;
    d.update(pad, block);
    d.update(data, n);
    // Feeds nothing more: it finishes the inner hash of pad and data, and resets d for the outer
    // one.
    d.compute(inner, nullptr, 0);

    // Removes the inner pad value and applies the outer one in a single pass, so the key need not
    // be loaded again.
    for (int i = 0; i < block; ++i)
        pad[i] ^= 0x36 ^ 0x5c;
    d.update(pad, block);
    d.compute(out, inner, d.size());
    // The pads held the key: leave no copy of it on the stack.
    std::memset(pad, 0, sizeof pad);
    std::memset(inner, 0, sizeof inner);
}

bool hmac_digest(const char* user, String& out, String challenge, String key, Digest& d)
{
    // The challenge arrives in base64, and the HMAC is taken over its decoded bytes.
    base64_decode(challenge);
    uint8_t mac[64];
    hmac_bytes(d, key.data, key.length, challenge.data, challenge.length, mac);
    char hex[128];
    to_hex(hex, mac, d.size());

    String response;
    // The reply before encoding is the user name, one space and the HMAC in lower-case hex. It is
    // built apart from out, which changes only at the end.
    response.set(user, KX_ALL);
    response.append_bytes(" ", 1);
    response.append_bytes(hex, 2 * d.size());
    base64_encode(response, false);
    out.take(response);
    return true;
}

bool cram_md5_response(const char* user, String& out, const String& challenge, const String& password)
{
    // The digest sets the length of the hex part: 32 characters here, 40 with SHA-1 below.
    Md5Digest d;
    return hmac_digest(user, out, challenge, password, d);
}

bool cram_sha1_response(const char* user, String& out, const String& challenge, const String& password)
{
    Sha1Digest d;
    return hmac_digest(user, out, challenge, password, d);
}

} // namespace kx
