#pragma once
// Counting the line breaks of 8-bit text handed over in pieces of any size.
//
// A CR followed by an LF, or an LF followed by a CR, is one break; a lone CR
// or LF is one. Pairs are taken from the left, so CR LF CR is two breaks and
// CR LF CR LF two as well, and a pair split between two pieces still counts
// once. The count is made 64 bytes at a time from masks of the CR and LF
// bytes (a byte that completes a pair is found for a whole block at once),
// so text is counted about as fast as it can be read.

#include <cstddef>
#include <cstdint>

namespace kx {

struct LineBreakCount {
    int64_t breaks = 0;
    // The last byte seen when it was a CR or an LF (0 otherwise), and
    // whether it was counted (so that its partner may still follow) rather
    // than being the partner of the break before it.
    uint8_t last_break = 0;
    bool pending = false;

    // Counts the breaks of the n bytes at p, which follow the bytes counted
    // so far.
    void add(const uint8_t* p, size_t n);
    // The last byte counted was a CR or an LF.
    bool ends_with_break() const { return last_break != 0; }
};

} // namespace kx
