#pragma once
// Conversions between 8-bit text in a code page and UTF-16.
//
// Code pages: 0 and -1 the ANSI code page (Windows-1252 here), 1252,
// 20127 (US-ASCII, read as 1252), 65001 (UTF-8), 1200 (UTF-16 copied) and
// 1201 (UTF-16 with the bytes of every unit swapped) by our own code; the
// other Windows code pages (1250, 437, 932, 28591, ...) through the
// platform's converters, never transliterating. A code page the platform
// does not know is refused: the conversion gives false and an empty target.
// Bytes that form no character in the code page become U+FFFD.
//
// The converters serve text from outside, so memory never ends them: a
// result that no String can hold, or whose memory cannot be had, gives false
// and an empty target too. A result is at most twice the source's bytes
// (to UTF-16), three bytes a unit (to UTF-8) or eight bytes a unit (to the
// other code pages).

namespace kx {

class String;

constexpr int CP_ANSI_CODEPAGE = 0;
constexpr int CP_WINDOWS_1252 = 1252;
constexpr int CP_US_ASCII = 20127;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_UTF8_CODEPAGE = 65001;

// text: n bytes (KX_ALL: up to the terminating zero; below 1: empty), which
// may lie inside out. out receives the UTF-16 text. False, out emptied,
// when the code page is refused.
bool multibyte_to_wide(const char* text, int n, String& out, int codepage);
// multibyte_to_wide of the whole source; target may be the source.
bool string_to_wide(const String& source, String& target, int codepage);
bool string_to_wide_in_place(String& s, int codepage);

// UTF-16 to a code page: wide holds UTF-16 units (an odd last byte is
// ignored); target (which may be wide itself) receives the 8-bit text.
// Characters that the code page lacks become the first byte of
// default_char (null or empty: '?'; in the other code pages the whole text
// of default_char); UTF-8 has no such characters, and an unpaired surrogate
// becomes U+FFFD there; UTF-7 takes no default character. flags are not used
// (0): no best-fit mappings are ever made. False, target emptied, when the
// code page is refused.
bool wide_string_to_multibyte(const String& wide, String& target, int codepage, const char* default_char,
                              int flags);
bool wide_string_to_multibyte_in_place(String& s, int codepage, const char* default_char, int flags);
// The same for units UTF-16 units at text (KX_ALL: up to the terminating
// zero; below 1: an empty target and true).
bool wide_to_multibyte(const char16_t* text, int units, String& out, int codepage, const char* default_char,
                       int flags);

} // namespace kx
