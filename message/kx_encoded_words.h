#pragma once
// Encoded words of header text (RFC 2047): "=?" charset "?" B or Q "?"
// encoded text "?=". Decoding turns header text into UTF-16 for display and
// storage; encoding turns UTF-16 header text typed by the user into 8-bit
// header text, encoding only the phrases that need it and leaving e-mail
// addresses, separators and ASCII words readable.
//
// Every encoded word written is at most 75 characters long and holds whole
// UTF-8 sequences: a longer phrase becomes several words separated by a
// blank, which decoders drop between adjacent words. Headers are not folded
// here.

namespace kx {

class String;

// Flags of rfc2047_decode.
enum : int {
    RFC2047_KEEP_SPACE = 1, // keep the white space between two adjacent encoded words
};

// Decodes text (8-bit) in place into UTF-16. The bytes before each encoded
// word are read in default_codepage; those after the last one are widened
// byte by byte. Adjacent encoded words in one charset (the white space
// between them dropped) are decoded as one run of bytes, so a character
// split between them comes out whole. charset_out, when given, is emptied
// and receives the charset named by the first encoded word, spelt as that
// word spells it. False, and the text unchanged, when it holds no
// well-formed encoded word or is longer than 16,384 bytes.
bool rfc2047_decode(String& text, int default_codepage, String* charset_out, int flags);
// rfc2047_decode with Windows-1252 and no charset output.
bool rfc2047_decode_1252(String& text, int flags);

// Encodes UTF-16 header text: addresses (with their angle brackets), the
// blanks and separators around them, commas, semicolons and double quotes
// are written in the ANSI code page ('?' for what it lacks); every other
// phrase is written as it is when it is ASCII, else as "=?UTF-8?B?" words.
// Inside a double-quoted name commas and semicolons are part of the phrase.
// A phrase in parentheses keeps them outside its words. A CR or LF outside
// the encoded words is written as a blank, so the result stays one line.
// out is replaced.
void rfc2047_encode(const String& text_w, String& out);
// The same, appended to out.
void rfc2047_encode_to(const String& text_w, String& out);
void rfc2047_encode_in_place(String& text);

// Unless text is empty or holds "=?": replaces it by Base64 encoded words in
// charset holding all its bytes (charset "utf-8" or an alias: cut between
// UTF-8 sequences).
void header_encode_words(String& text, const char* charset);
// The UTF-16 text to UTF-8 (an unpaired surrogate as U+FFFD), then
// header_encode_words with "utf-8".
void header_encode_words_utf8(String& text);

} // namespace kx
