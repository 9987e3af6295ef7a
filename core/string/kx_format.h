#pragma once
// The printf language of the Windows C run time, bounded by the caller's
// buffer, for 8-bit and UTF-16 formats alike.
//
// Conversions: d i u o x X c C s S e E f F g G a A p and %%, with the flags
// "-+ #0", a width and a precision (either may be '*'), and the size
// prefixes hh, h, l, ll, L, w, z, j, t and the run time's own I64, I32 and I
// ("%I64d" for a 64-bit value, "%Id" for a size_t). As on 32-bit Windows:
//   - long is 32 bits: "%ld" and "%lu" print the low 32 bits of their
//     argument;
//   - in an 8-bit format "%s" and "%c" take 8-bit text, "%S", "%C", "%ls",
//     "%lc", "%ws" and "%wc" take UTF-16 (written in Windows-1252, '?' for
//     what it cannot hold); in a UTF-16 format "%s" and "%c" take UTF-16,
//     "%S", "%C", "%hs" and "%hc" 8-bit text (read as Windows-1252);
//   - a null text prints "(null)" (cut by the precision like any text), and
//     the '0' flag pads texts and characters with '0';
//   - "%p" prints the pointer as 16 upper-case hexadecimal digits;
//   - "%n" is refused.
// Numbers are rendered by the C library (rounding, infinities, NaN).
//
// Both functions write at most size - 1 units and a terminating zero and
// return the number of units written; a longer result is cut at the limit.
// An invalid format (an unknown conversion, "%n", a lone '%' at the end) or
// a null format writes an empty text and returns 0.

#include <cstdarg>

namespace kx {

int format_vbounded(char* buf, int size, const char* format, va_list args);
int format_vbounded_w(char16_t* buf, int size, const char16_t* format, va_list args);

} // namespace kx
