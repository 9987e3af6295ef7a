#pragma once
// The hashes with which hash tables choose a chain.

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

} // namespace kx
