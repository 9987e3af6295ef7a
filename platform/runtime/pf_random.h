#pragma once
// Bytes from the kernel's random source, for nonces and unguessable names.

#include <cstddef>

namespace kx {

// Fills out with n random bytes (getrandom, retried on interruption); false
// when the source fails, and then out is not fully random.
[[nodiscard]] bool pf_random_bytes(void* out, size_t n);

// Runs fn in the child after every fork of this process (pthread_atfork),
// so that a generator seeded once can draw a new seed there instead of
// repeating its parent's sequence. fn runs on the child's only thread.
void pf_random_fork_handler_add(void (*fn)());

} // namespace kx
