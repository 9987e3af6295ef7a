#pragma once
// The Unicode bidirectional algorithm's embedding levels of one paragraph
// (FriBidi), for callers that order pieces of text themselves: the HTML
// view puts each line's words in display order with them.
//
// Reentrant; any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kx {

enum class PfBidiBase {
    ltr,
    rtl,
    automatic, // from the first strong character, left to right without one
};

// levels receives one level per code point of text (even: left to right,
// odd: right to left). Answers the paragraph's resolved base: 0 left to
// right, 1 right to left.
int pf_bidi_levels(const uint32_t* text, size_t n, PfBidiBase base, std::vector<uint8_t>& levels);

// Whether a paragraph of UTF-16 text reads right to left by its first
// strong character (skipping isolated stretches): Hebrew or Arabic first.
// False without a strong character.
bool pf_bidi_text_rtl(const char16_t* text, size_t n);

} // namespace kx
