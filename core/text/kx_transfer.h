#pragma once
// Transfer encodings of message text that the digests, the SASL logins and
// the CSV code need: Base64 (RFC 2045) in place on a String, and the
// conversion of 8-bit text from a code page to UTF-8.

#include "core/string/kx_string.h"

namespace kx {

// Replaces the bytes by their Base64 text. With wrap, "\r\n" follows every
// 72 characters (also after the last group when the text is a multiple of
// 72 long); without it the text is one line.
bool base64_encode(String& text, bool wrap);

// Replaces Base64 text by its bytes. Characters outside the alphabet (line
// breaks, blanks, anything else) are skipped; decoding stops for good at the
// first '=' or at the end, keeping the bytes completed before it. Cannot
// fail: always true. It decodes in place: the bytes never outnumber three
// quarters of the text, and no memory is taken. At most max_out bytes are
// written: false when the limit cut the result short.
bool base64_decode(String& text, int max_out = KX_ALL);

// Converts 8-bit text in the code page (0: the ANSI code page) to UTF-8 in
// place; nothing to do for 65001. The result may be three times the text's
// length: False, and the text as it came, when it would pass max_out bytes
// (65001: when the text already does), when a conversion step fails or
// when its memory cannot be had.
bool text_to_utf8(String& text, int codepage, int max_out = KX_ALL);

} // namespace kx
