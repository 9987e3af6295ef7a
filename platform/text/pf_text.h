#pragma once
// Text conversions at the boundary to Linux, which speaks UTF-8.
//
// The program's 8-bit text is Windows-1252 ("ANSI"), its wide text UTF-16 in
// char16_t units. These routines write into caller buffers and never
// allocate, so the fatal-error path can use them. Each returns the number of
// units written, not counting the terminating zero that it always writes
// when the buffer has room for one; output that does not fit is cut at a
// whole character.

#include <cstddef>

namespace kx {

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
size_t pf_utf16_to_utf8(const char16_t* src, size_t len, char* out, size_t size);
// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
size_t pf_utf8_to_utf16(const char* src, size_t len, char16_t* out, size_t size);
// UTF-16 to Windows-1252; characters it cannot hold become '?'.
size_t pf_utf16_to_cp1252(const char16_t* src, size_t len, char* out, size_t size);
// Windows-1252 to UTF-8.
size_t pf_cp1252_to_utf8(const char* src, size_t len, char* out, size_t size);

// The Unicode character of a Windows-1252 byte (0x81, 0x8D, 0x8F, 0x90 and
// 0x9D map to the C1 controls of the same number, as on Windows).
char16_t pf_cp1252_to_unicode(unsigned char c);
// The Windows-1252 byte of a character, or -1 when it has none.
int pf_unicode_to_cp1252(char32_t c);

} // namespace kx
