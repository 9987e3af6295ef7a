#pragma once
// Transfer encodings of message text that the digests, the SASL logins and
// the CSV code need: Base64 (RFC 2045) in place on a String, and the
// conversion of 8-bit text from a code page to UTF-8.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Reader;
class Writer;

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

// Base64 decoding carried from one piece of text to the next: the pieces
// decode to the bytes that base64_decode gives for their whole text, however
// the text is cut.
struct Base64Decoder {
    uint32_t bits = 0; // the sextets of the group begun
    int sextets = 0;
    bool stopped = false; // a '=' was met: nothing after it is decoded

    // Decodes the n characters at in into out, writing at most room bytes
    // (n * 3 / 4 + 3 is always enough); in and out may be the same place.
    // Returns the bytes written; used is the characters taken, fewer than n
    // only when decoding stopped or when the next byte would pass room.
    int decode(const unsigned char* in, int n, unsigned char* out, int room, int& used);
};

// Base64 text read from in decoded into out, a piece at a time (memory for
// one piece, whatever the size of the text), as base64_decode decodes it.
// Reading stops at the first '='. False when a read fails before the end of
// the stream, when a write fails, or when the piece's memory cannot be had.
bool base64_decode_stream(Reader& in, Writer& out);

// Converts 8-bit text in the code page (0: the ANSI code page) to UTF-8 in
// place; nothing to do for 65001. The result may be three times the text's
// length: False, and the text as it came, when it would pass max_out bytes
// (65001: when the text already does), when a conversion step fails or
// when its memory cannot be had.
bool text_to_utf8(String& text, int codepage, int max_out = KX_ALL);

} // namespace kx
