#pragma once
// Value codecs: in-place escapes that let a value survive inside the text of
// another syntax and be read back. A kind number selects the codec (the
// name=value lists keep the kind and its flags in their syntax settings);
// the XML escapes with code pages also serve the XML document directly, and
// the URL coding serves links and query strings.
//
// Every codec works on 8-bit String bytes in place and returns true. The
// decoders only shorten the text: their result is never longer than what
// they were given, and they take no memory, so outside text cannot make
// them cost more than its own size.
//
// Kinds of text_codec_apply (the others have no codec):
//    6  URL percent coding      url_encode_in_place / url_decode
//    8  apostrophe style        squoted_escape / squoted_unescape
//    9  SQL apostrophes         sql_apostrophes_double / sql_apostrophes_undouble
//   12  XML text                xml_escape / xml_unescape
//   13  double-quote style      dquoted_escape / dquoted_unescape
//
// Flags (one word, handed to the codec unchanged):
//   0x02  kind 12 encoder: bytes from 0x80 up stay as they are
//   0x04  kinds 8 and 13 encoders: enclose the result in the kind's quotes
//   0x08  kinds 8 and 13 decoders: first remove enclosing quotes of the
//         kind when both ends have one
//   0x10  decode instead of encode
//   0x20  kinds 8 and 13 encoders: CR becomes \0D and LF \0A
//   0x40  kind 6 encoder: '/' is not escaped
//
// The backslash styles write a zero byte as \00; their decoders read a
// backslash and two hexadecimal digits as that byte.

namespace kx {

class String;

enum : int {
    TEXT_CODEC_URL = 6,
    TEXT_CODEC_SQUOTED = 8,
    TEXT_CODEC_SQL = 9,
    TEXT_CODEC_XML = 12,
    TEXT_CODEC_DQUOTED = 13,
};

enum : int {
    CODEC_KEEP_HIGH_BYTES = 0x02,
    CODEC_ADD_QUOTES = 0x04,
    CODEC_STRIP_QUOTES = 0x08,
    CODEC_DECODE = 0x10,
    CODEC_ESCAPE_LINE_BREAKS = 0x20,
    CODEC_KEEP_SLASH = 0x40,
};

// The decoder (flag 0x10) or the encoder of the kind; false, and the text
// untouched, for a kind without a codec.
bool text_codec_apply(int kind, String& text, int flags);

// Kind 8. Escaping: a zero byte becomes \00, LF \0A and CR \0D with flag
// 0x20, the double quote, the apostrophe and the backslash get a backslash
// in front; flag 0x04 then encloses the text in apostrophes. Unescaping:
// with flag 0x08 enclosing apostrophes go first; then a backslash before a
// quote of either kind or a backslash is dropped, a backslash with two
// hexadecimal digits becomes their byte, and a backslash before anything
// else goes with the two bytes after it (as many as there are). A backslash
// that ends the text stays.
bool squoted_escape(String& text, int flags);
bool squoted_unescape(String& text, int flags);

// Kind 13. Escaping as kind 8 except that the apostrophe stays, and the
// text is enclosed in double quotes also without flag 0x04 when it begins
// or ends with a blank (space, tab, CR, LF) or holds a double quote or a
// comma. Unescaping: with flag 0x08 enclosing double quotes go first; then
// a backslash with two hexadecimal digits becomes their byte and any other
// backslash is dropped, keeping the byte after it.
bool dquoted_escape(String& text, int flags);
bool dquoted_unescape(String& text, int flags);

// Kind 9: every apostrophe doubled, and every doubled one made single.
// Fit only for single-quoted SQL literals; statements bind their values.
bool sql_apostrophes_double(String& text, int flags);
bool sql_apostrophes_undouble(String& text, int flags);

// Kind 12. With flag 0x02: &quot; &amp; &apos; &lt; &gt; for the five
// characters, "&#9;" for TAB, CR and LF as they are, every other byte below
// 32 as a decimal reference to its picture U+2400 + the byte ("&#9217;" for
// 0x01: XML 1.0 has no character for it, so "&#1;" would make the document
// unreadable to other readers), every other byte as it is. Without it:
// xml_escape_codepage(text, -1). xml_unescape is xml_unescape_codepage(text,
// -1).
bool xml_escape(String& text, int flags);
bool xml_unescape(String& text, int flags);

// As xml_escape with flag 0x02, and every byte from 0x80 up becomes a
// decimal character reference: of the byte itself with code page -1, else
// of the UTF-16 unit that the byte alone gives in the code page (0 the ANSI
// code page; '?' when it gives none).
bool xml_escape_codepage(String& text, int codepage);
// &#x + hexadecimal digits (a lower-case x only) and &# + decimal digits,
// with an optional ';' after them, become the character of the number's low
// 16 bits: with code page -1 the byte of that value when it is at most 255,
// else the character's one byte in the code page (0 the ANSI code page);
// '?' when there is none; the pictures U+2400-U+241F that the escapes
// write for control bytes become those bytes again, in every code page
// (and so do the plain references to control bytes of older files).
// "&quot;", "&amp;", "&lt;", "&gt;", "&apos;" (in lower case) become their
// characters; any other '&' stays.
bool xml_unescape_codepage(String& text, int codepage);

// In a UTF-16 text every '&' becomes "&&", so that a menu label shows as
// typed and makes no access key.
bool menu_text_escape_ampersands_w(String& text);

// URL coding.

// How text_escape writes a byte it does not keep: mode 0 the escape
// character and two upper-case hexadecimal digits, mode 1 the escape
// character and the byte as a signed decimal number, any other mode the
// escape character alone.
struct EscapeRule {
    int mode = 0;
    char escape = '%';
};

// out = the n bytes at text (KX_ALL: up to its zero), each byte (read as a
// signed 8-bit value) kept when keep says so, else written by the rule.
void text_escape(String& out, const char* text, int n, bool (*keep)(int), const EscapeRule& rule);
// Percent-encodes every byte that is not above 0x20 as a signed value (so
// 0x80 and up too) or is one of / % ? & # < > ( ) [ ] ; : @ = + \ | ~ ^ ' * !
// and the double quote; flag 0x40 keeps the '/'.
void url_encode_bytes(String& out, const char* text, int n, int flags);
void url_encode(String& out, const String& text, int flags);
bool url_encode_in_place(String& text, int flags);
// Up to the text's first zero byte: %XX (either case) becomes its byte and
// '+' a blank; anything else, a lone '%' included, is copied. flags are not
// used.
bool url_decode(String& text, int flags);
// Over the whole text, zero bytes included: %XX (either case) becomes its
// byte; a '+' stays a '+', as it must in a path or a data address, and
// anything else, a lone '%' included, is copied.
void percent_decode(String& text);
// The same over UTF-16 units: %XX gives the unit 0x00XX.
void percent_decode_w(String& text_w);

} // namespace kx
