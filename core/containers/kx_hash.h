#pragma once
// The hashes with which hash tables choose a chain.
//
// Tables place their keys by a keyed hash (SipHash-1-3 under a key drawn
// from the kernel's random source once per process), never by the plain
// byte sum: the sum gives every permutation of the same words one value, so
// header names, addresses or file names taken from a crafted message could
// all be made to fall into one chain and turn each lookup into a walk of
// the whole table. Without the key nobody outside the process can tell which
// texts share a chain. The plain sum stays for the callers that want it.

#include <cstddef>
#include <cstdint>

namespace kx {

constexpr uint32_t k_hash_start = 0x79E2BC9D;

// The sum, modulo 2^32, of the start value, the whole little-endian 32-bit
// words of the n bytes, the one to three bytes left over (each as a signed
// 8-bit value) and n. The start value for a null pointer or n < 1. Being a
// sum, it gives texts that are permutations of the same words one value.
uint32_t hash_bytes(const void* p, int n);

// The hash of a pointer-sized key stored at key: its low and high 32-bit
// words summed (a 64-bit pointer is never cut to its low word).
uint32_t hash_pointer_key(const void* key);

// --- SipHash ---

// A 128-bit SipHash key: k0 holds its first eight bytes, k1 the last eight,
// each read little-endian.
struct SipKey {
    uint64_t k0;
    uint64_t k1;
};

// SipHash-2-4 and SipHash-1-3 of the n bytes at p (p may be null when n is
// 0); the 64-bit result as the reference implementation gives it.
uint64_t siphash_2_4(const SipKey& key, const void* p, size_t n);
uint64_t siphash_1_3(const SipKey& key, const void* p, size_t n);

// The key of this process's hash tables: 16 bytes from the kernel's random
// source, drawn on first use (safe from any thread) and kept until exit.
const SipKey& hash_table_key();

// The table hashes: SipHash-1-3 under hash_table_key, its two halves folded
// into 32 bits. hash_keyed_u64 hashes the eight little-endian bytes of v.
uint32_t hash_keyed_bytes(const void* p, size_t n);
uint32_t hash_keyed_u64(uint64_t v);

} // namespace kx
