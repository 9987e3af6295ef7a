#pragma once
// Conversions between 8-bit text in a code page and UTF-16.
//
// Code pages: 0 and -1 the ANSI code page (Windows-1252 here), 1252,
// 20127 (US-ASCII, read as 1252), 65001 (UTF-8), 1200 (UTF-16 copied) and
// 1201 (UTF-16 with the bytes of every unit swapped). Any other code page is
// refused: the conversion gives false and an empty target.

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
