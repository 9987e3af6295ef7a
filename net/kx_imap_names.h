#pragma once
// IMAP mailbox (folder) names between the system's text and the wire.
//
// A folder name in the system is 8-bit text: UTF-8, or, when its bytes are
// no valid UTF-8, the ANSI code page (Windows-1252), the form a name typed
// under that code page arrives in. On the wire a name is modified UTF-7
// (RFC 3501 section 5.1.3): printable ASCII stands for itself, "&" is
// written "&-", and every other character goes, as UTF-16, into a run of
// base64 (with "," for "/") between "&" and "-". The result is plain ASCII,
// which every server takes; raw 8-bit bytes are refused by most. A server
// that has enabled UTF8=ACCEPT (RFC 6855) takes and sends UTF-8 instead.

namespace kx {

class String;

// The modified UTF-7 form of name (read as above) into out, in its one
// canonical form. Always true for a name; out is replaced.
bool imap_utf7_encode(const String& name, String& out);

// The text of a modified UTF-7 name, as UTF-8, into out. False, with out
// empty, when wire is not valid modified UTF-7: a byte outside printable
// ASCII, a run without its closing "-", a byte outside the base64 letters
// inside a run, bits left over that make no whole unit or are not zero, a
// printable ASCII character written as base64, a run that follows another
// directly ("-&"), or a surrogate without its partner.
bool imap_utf7_decode(const String& wire, String& out);

// Appends name as the mailbox argument of a command: a quoted string ('\'
// and '"' escaped) of its modified UTF-7 form, or of its UTF-8 form when
// utf8 (the server enabled UTF8=ACCEPT). False, out unchanged, when name
// holds CR, LF or a zero byte, which no mailbox name may hold and which
// could add a command of their own.
bool imap_mailbox_append(String& out, const String& name, bool utf8);

// A mailbox name as the server sent it (the quotes of a quoted string
// already removed) as the system's text: modified UTF-7 decoded to UTF-8;
// with utf8, or when it is not valid modified UTF-7, the bytes as they
// came.
String imap_mailbox_name_decode(const String& wire, bool utf8);

} // namespace kx
