#pragma once
// The text editor's encodings: a file's bytes to a document's text and
// back. Pure functions over byte strings, so they can be tried on any input
// (fuzz/folvane_text_fuzz.cpp) without a window.
//
// Document types: 0 ASCII (8-bit text in a code page), 1 Unicode/LE,
// 2 UTF-8, 3 Unicode/BE.

#include <cstdint>
#include <string>

namespace kx {

constexpr int FOLVANE_TYPE_ASCII = 0;
constexpr int FOLVANE_TYPE_UTF16LE = 1;
constexpr int FOLVANE_TYPE_UTF8 = 2;
constexpr int FOLVANE_TYPE_UTF16BE = 3;

// The byte-order mark at the front of bytes, tested FE FF, FF FE, EF BB BF
// in that order: the document type it names (-1: none) and its length.
int folvane_bom_detect(const std::string& bytes, int& mark_length);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as `iconv -f UTF-8` accepts them.
bool folvane_utf8_valid(const char* bytes, size_t n);

// UTF-16 units from bytes little-endian (big-endian with swap); an odd last
// byte becomes U+FFFD.
std::u16string folvane_utf16_of_bytes(const char* bytes, size_t n, bool swap);

// Bytes in a code page to UTF-16 units. 65001 and 65000 fail (false) on
// input that is not valid UTF-8 or UTF-7; the other code pages put U+FFFD
// for bytes that form no character and fail only when the code page is
// unknown.
bool folvane_decode(int code_page, const std::string& bytes, std::u16string& out);

// Line breaks made CR LF: a lone CR or LF, and LF CR, become CR LF.
std::u16string folvane_crlf_units(const std::u16string& text);
// Whether folvane_crlf_units would change the text (a lone CR or LF, or LF
// CR).
bool folvane_crlf_needed(const char16_t* text, size_t n);
std::string folvane_crlf_bytes(const std::string& text);

// UTF-16 units to a code page (never 1200/1201): every character the code
// page cannot hold, and every U+0005, becomes "?" and is counted in
// unconvertible. False when the code page is unknown or the conversion
// fails.
bool folvane_encode(int code_page, const std::u16string& text, std::string& out, int& unconvertible);

// The file form of a 16-bit document of type 1, 2 or 3, with the mark in
// front when bom is set.
std::string folvane_unicode_bytes(int type, const std::u16string& text, bool bom);
std::string folvane_unicode_bytes(int type, const char16_t* text, size_t n, bool bom);

} // namespace kx
