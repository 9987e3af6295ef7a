#pragma once
// Bytes from the kernel's random source, for nonces and unguessable names.

#include <cstddef>

namespace kx {

// Fills out with n random bytes (getrandom, retried on interruption); false
// when the source fails, and then out is not fully random.
[[nodiscard]] bool pf_random_bytes(void* out, size_t n);

} // namespace kx
