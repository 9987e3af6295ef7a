#pragma once
// URL coding beyond the percent coding of core/text/kx_text_codec.h
// (text_escape, url_encode, url_encode_in_place, url_decode live there,
// where the name=value lists reach them): file-name coding, the escaping
// of non-printable bytes, UTF-16 URLs, query parameters and the
// normalised form of a link target.

#include "core/string/kx_string.h"
#include "core/text/kx_text_codec.h"

namespace kx {

// 33 <= c <= 126.
bool is_printable_ascii(int c);

// text_escape of a whole String.
void text_escape_string(String& out, const String& text, bool (*keep)(int), const EscapeRule& rule);

// Percent coding for file names: as url_encode, but ':' and '\' are kept.
void url_encode_file(String& out, const char* text, int n);
void url_encode_file_string(String& out, const String& text);
// The UTF-16 text to UTF-8 ('?' for what cannot be converted), then
// url_encode_file in place.
bool url_encode_file_w(String& text);

// In place: every byte outside 33..126 becomes %XX; '%' itself stays.
bool url_escape_nonprintable(String& text);
// out = the UTF-16 text as UTF-8, trimmed of blanks, CR, LF and tabs at
// both ends, then url_escape_nonprintable.
bool url_from_wide(const String& wide, String& out);
bool url_from_wide_in_place(String& text);

// The form of a link target that is compared and fetched: references
// decoded (the text in the code page, 1200 UTF-16), trimmed, percent
// escapes read as UTF-16 units when the text holds a character from 128 up,
// line breaks removed, then url_from_wide. The result is 8-bit.
bool url_normalize_w(String& text, int codepage);

// url_decode over UTF-16 units: %XX gives the unit 0x00XX, '+' a blank.
bool url_decode_w(String& text);
// out = url_decode of the zero-terminated text.
void url_decode_copy(String& out, const char* text);
void url_decode_copy_n(String& out, const char* text, int n);

// out = the decoded value of the query parameter name (ASCII case ignored)
// of url; empty when there is none.
void url_query_param_get(String& out, const String& url, const char* name);

} // namespace kx
