#pragma once
// The random source of outgoing messages: the 64 random bits of every
// Message-ID and the suffix of every boundary.
//
// Mass-mail workers build messages on many threads at once, and several
// copies of the program may send for one domain, so two draws must never
// meet. The source is one process-wide counter stepped atomically and
// passed through a bijective mix: no value repeats within a process (for
// 2^64 draws), and the counter starts at 64 bits from the kernel's random
// source, so processes draw unrelated sequences. A forked child starts a
// fresh sequence instead of repeating its parent's.

#include <cstdint>

namespace kx {

uint64_t mime_random_next();

} // namespace kx
