#pragma once
// Transfer encodings of mail bodies and header words, and the charset
// families: quoted-printable, uuencode, the seven-bits-per-byte text form,
// Base64 to a writer (base64_encode and base64_decode themselves live in
// core/text/kx_transfer.h, where the lower libraries reach them), the alias
// names of UTF-7, UTF-8 and UTF-16, and the UTF-7 conversions.
//
// The decoders accept the broken input found in real mail, never read or
// write outside their buffers, and take an output limit: max_out bytes are
// the most they write. They decode in place (the result is never longer
// than the text) and take no memory. Base64 and quoted-printable also decode
// from a stream to a stream (a file to a file), a piece at a time.

#include "core/string/kx_string.h"
#include "core/text/kx_transfer.h"

namespace kx {

class Writer;

// Base64 of text written to writer, with 72-character lines when wrap. The
// writer's buffer is reserved first when it is a memory stream. False when
// a write fails.
bool base64_encode_to(const String& text, Writer& writer, bool wrap);

// Quoted-printable for a message body (RFC 2045): '=', 0x7F, bytes from
// 0x80 up and controls other than tab, CR and LF as =XX; blanks ending a
// line as =20 / =09; soft line breaks so that no line passes 76 characters
// and no =XX is split; a '.' starting a line as =2E.
bool qp_encode(String& text);
// '=' and a line break is a soft break (dropped), '=' and two hexadecimal
// digits (either case) is that byte, any other '=' stays as it is. True,
// unless max_out cut the result (then the text holds the first max_out
// bytes).
bool qp_decode(String& text, int max_out = KX_ALL);
// Quoted-printable read from in decoded into out, a piece at a time (memory
// for one piece, whatever the size of the text), as qp_decode decodes it.
// False when a read fails before the end of the stream, when a write fails,
// or when the piece's memory cannot be had.
bool qp_decode_stream(Reader& in, Writer& out);

// Lines of 45 bytes, each a length character and groups of four characters
// (6-bit values plus 32, so 0 is a blank), joined by "\r\n"; no "begin" or
// "end" line. An empty text gives one blank.
bool uuencode(String& text);
// The reverse; a back quote counts as 0. False, and the text as it was, when
// a line does not end where its count says, or when the result would pass
// max_out bytes.
bool uudecode(String& text, int max_out = KX_ALL);

// The program's seven-bits-per-byte form: each byte with its top bit set
// carries seven bits, eight of them make seven bytes; '=' ends the data,
// other bytes are skipped. True, unless max_out cut the result.
bool septet_decode(String& text, int max_out = KX_ALL);

// The name equals, ignoring ASCII case, one of the family's aliases. Plain
// "utf-16" is little-endian.
bool charset_is_utf7(const char* name);
bool charset_is_utf8(const char* name);
bool charset_is_utf16le(const char* name);
bool charset_is_utf16be(const char* name);

// UTF-7 bytes to UTF-16 (code page 65000).
bool utf7_to_wide(const String& text, String& out);
// In place: UTF-7 to code page cp ('?' for what it lacks).
bool utf7_to_codepage(String& text, int cp);
// In place: code page cp to UTF-7 ('?' for what cannot be converted), every
// zero byte of the result removed.
bool codepage_to_utf7(String& text, int cp);
// out = the UTF-16 text as UTF-7, every zero byte removed.
bool wide_to_utf7(String& out, const String& wide);

// The wrap callback of String::wrap for UTF-8 text: the length of the
// sequence whose lead byte is at index (2, 3 or 4, cut at the end of the
// text), with columns set to 1; 0 for any other byte.
int utf8_sequence_length(const String& text, int index, int& columns);

} // namespace kx
