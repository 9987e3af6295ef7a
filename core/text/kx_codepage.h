#pragma once
// Conversions between 8-bit text in a code page and UTF-16.
//
// Code pages: the symbolic ones first become real numbers (codepage_resolve):
// -1, 0 and 3 the ANSI code page (Windows-1252 here), 1 the OEM code page
// (437), 2 the Macintosh code page (10000). Windows-1252 and 20127
// (US-ASCII, read as 1252), 65001 (UTF-8), 65000 (UTF-7), 1200 (UTF-16
// copied) and 1201 (UTF-16 with the bytes of every unit swapped) are our own
// code; the other single-byte code pages (1250, 437, 28591, the EBCDIC
// pages, ...) go through tables built once from the platform's converters;
// the multi-byte ones (932, 936, 50220, ...) through the platform's
// converters, never transliterating. A code page the platform does not know
// is refused: the conversion gives false and an empty target. Bytes that
// form no character in the code page become U+FFFD.
//
// The converters serve text from outside, so memory never ends them: a
// result that no String can hold, or whose memory cannot be had, gives false
// and an empty target too. A result is at most twice the source's bytes
// (to UTF-16), three bytes a unit (to UTF-8), five (to UTF-7) or eight bytes
// a unit (to the other code pages).

#include <string>

namespace kx {

class String;

constexpr int CP_ANSI_CODEPAGE = 0;
constexpr int CP_OEM_CODEPAGE = 1;
constexpr int CP_MAC_CODEPAGE = 2;
constexpr int CP_THREAD_ANSI_CODEPAGE = 3;
constexpr int CP_WINDOWS_1252 = 1252;
constexpr int CP_US_ASCII = 20127;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_UTF7_CODEPAGE = 65000;
constexpr int CP_UTF8_CODEPAGE = 65001;

// The system's code pages: the ANSI code page (GetACP), the OEM code page
// (GetOEMCP) and the Macintosh one, fixed for the English (United States)
// system this program presents.
constexpr int ANSI_CODEPAGE = 1252;
constexpr int OEM_CODEPAGE = 437;
constexpr int MAC_CODEPAGE = 10000;

// Replaces a symbolic code page (-1, 0, 1, 2, 3) by the real one; any other
// number stays.
void codepage_resolve(int& codepage);

// text: n bytes (KX_ALL: up to the terminating zero; below 1: empty), which
// may lie inside out. out receives the UTF-16 text. False, out emptied,
// when the code page is refused.
bool multibyte_to_wide(const char* text, int n, String& out, int codepage);
// multibyte_to_wide of the whole source; target may be the source.
bool string_to_wide(const String& source, String& target, int codepage);
bool string_to_wide_in_place(String& s, int codepage);
// UTF-8 text as UTF-16 units (empty when it does not convert): for the
// window texts, which take UTF-16.
std::u16string utf16_of_utf8(const String& utf8);
// As multibyte_to_wide, but a byte-order mark decides first (from two
// bytes on): FF FE UTF-16 little-endian, FE FF big-endian, EF BB BF UTF-8,
// each read after its mark.
bool text_to_wide_bom(const char* bytes, int n, String& out, int codepage);

// UTF-16 to a code page: wide holds UTF-16 units (an odd last byte is
// ignored); target (which may be wide itself) receives the 8-bit text.
// Characters that the code page lacks become the first byte of
// default_char (null or empty: '?') in the single-byte code pages, the whole
// text of default_char in the multi-byte ones; US-ASCII holds only the
// units below 128; UTF-8 has no such characters, and an unpaired surrogate
// becomes U+FFFD there; UTF-7 takes no default character. flags are not used
// (0): no best-fit mappings are ever made (Windows has tables for them that
// this system lacks). False, target emptied, when the code page is refused.
bool wide_string_to_multibyte(const String& wide, String& target, int codepage, const char* default_char,
                              int flags);
bool wide_string_to_multibyte_in_place(String& s, int codepage, const char* default_char, int flags);
// The same for units UTF-16 units at text (KX_ALL: up to the terminating
// zero; below 1: an empty target and true).
bool wide_to_multibyte(const char16_t* text, int units, String& out, int codepage, const char* default_char,
                       int flags);

// Text that begins with a byte-order mark (UTF-16 LE or BE, UTF-8) to the
// code page, '?' for what it cannot hold; text without a mark is copied.
// out may be text.
bool bom_text_to_multibyte(const String& text, String& out, int codepage);
// UTF-8 text to the code page in place, '?' for what it cannot hold.
bool utf8_to_codepage_in_place(String& s, int codepage);

// One byte to its UTF-16 unit: bytes below 128 map directly; another only
// when it alone is one character of the code page. False, with '?', when it
// is not.
bool multibyte_char_to_wide(char byte, char16_t& out, int codepage);
// One unit to its byte: units below 128 map directly; another only when the
// code page holds it exactly in one byte. False, with '?', when it does not.
bool wide_char_to_multibyte_char(char16_t unit, char& out, int codepage);

} // namespace kx
