#pragma once
// Code pages other than Windows-1252, UTF-7, UTF-8 and UTF-16, by their
// Windows numbers, through glibc's iconv. Windows-1252 itself is pf_text's own
// table (glibc's iconv lacks five of its bytes); nothing here ever
// transliterates (no //TRANSLIT: it would turn a euro sign into "EUR").

#include <cstddef>

namespace kx {

// The iconv name of a Windows code page number, or null when it has none
// here.
const char* pf_codepage_iconv_name(int codepage);

// Bytes in the code page to UTF-16 into out (room for size units; n + 1
// units always suffice). Bytes that do not form a character become U+FFFD
// and the conversion goes on after them. Returns the units written, or
// (size_t)-1 when the code page is not supported.
[[nodiscard]] size_t pf_codepage_to_utf16(int codepage, const char* src, size_t n, char16_t* out, size_t size);

// UTF-16 to the code page into out (room for size bytes; 8 * units + 16
// always suffice). A character the code page cannot hold, and an unpaired
// surrogate, becomes the default_len bytes of default_chars (none when
// default_len is 0) and *used_default is set. Returns the bytes written, or
// (size_t)-1 when the code page is not supported.
[[nodiscard]] size_t pf_codepage_from_utf16(int codepage, const char16_t* src, size_t units, char* out, size_t size,
                              const char* default_chars, size_t default_len, bool* used_default);

// Decodes each of the 256 bytes alone into table (a byte that forms no
// character: U+FFFD). True when the code page is single-byte without state:
// every byte gives at most one UTF-16 unit by itself; false (table
// unspecified) for the multi-byte, stateful and unknown code pages.
[[nodiscard]] bool pf_codepage_single_byte_table(int codepage, char16_t table[256]);

// The system's name of a code page (GetCPInfoExW's CodePageName: the number
// left-aligned in six places, then the description in parentheses), or null
// for a code page the system cannot convert or has no name for (1200 and
// 1201 among them).
const char* pf_codepage_system_name(int codepage);

} // namespace kx
