#pragma once
// The printf language of the original C run time, bounded by the caller's
// buffer. 8-bit formats accept the "I64", "I32" and "I" size prefixes
// ("%I64d"); in UTF-16 formats "%s" takes UTF-16 text and "%hs" (or "%S")
// 8-bit text, as on Windows. Both write at most size - 1 units and a zero,
// and return the number of units written.

#include <cstdarg>

int format_vbounded(char* buf, int size, const char* format, va_list args);
int format_vbounded_w(char16_t* buf, int size, const char16_t* format, va_list args);
