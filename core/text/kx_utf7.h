#pragma once
// UTF-7 (RFC 2152), code page 65000.
//
// Writing follows Windows: the characters of RFC 2152's set D (letters,
// digits and ' ( ) , - . / : ?), space, tab, CR, LF and NUL stand for
// themselves; '+' is written "+-"; every other UTF-16 unit goes into a
// base64 run that starts with '+' and ends with '-' when the next
// character is a base64 letter or '-', or the text ends. Reading accepts
// every ASCII byte outside a run as itself (set O included), ends a run at
// the first byte that is no base64 letter (a '-' there is dropped) and
// drops the bits that do not fill a unit; a byte from 0x80 up is no
// character and becomes U+FFFD.

#include <cstddef>

namespace kx {

// n bytes of UTF-7 to UTF-16 into out, which has room for n units (never
// more are written). Returns the units written.
size_t utf7_to_utf16(const char* src, size_t n, char16_t* out);

// units UTF-16 units to UTF-7 into out, which has room for
// utf7_size_for(units) bytes. Returns the bytes written.
size_t utf16_to_utf7(const char16_t* src, size_t units, char* out);

// Room enough for the UTF-7 text of units units: three bytes for every two
// units in a run plus the run's marks, at most five for a lone unit.
constexpr size_t utf7_size_for(size_t units) { return units * 5 + 2; }

} // namespace kx
