#pragma once
// HTML character references: the 252 named references of HTML 4.01, the
// decoding of named, decimal and hexadecimal references into UTF-16, and the
// writing of 8-bit or UTF-16 text as HTML.
//
// The entity table and its three look-ups (by Windows-1252 byte, by code
// point, by name) are constant data built by the compiler: any thread may
// use them at any time.
//
// A reference whose number is above U+10FFFF or in the surrogate range
// U+D800-U+DFFF decodes to U+FFFD, so decoded text is always valid UTF-16.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// One row of the entity table.
struct HTML_EncodedChar {
    const char* name;    // "lt", "eacute", "Alpha" ... (case-sensitive); null ends the table
    uint32_t byte;       // the character's Windows-1252 byte, 0 when none (and for "fnof")
    uint32_t code_point; // Unicode
};

// The table: 252 rows and the closing row with a null name.
const HTML_EncodedChar* html_entity_table();
constexpr int HTML_ENTITY_COUNT = 252;

// The name for a code point, null when it has none.
const char* html_entity_name_of(unsigned code);
// The name for a Windows-1252 byte, null when the byte has none.
const char* html_entity_name_of_byte(unsigned byte);
// The code point of a name (exact case); when unknown, code = '?' and false.
bool html_entity_lookup(const char* name, int& code);

// Parses the body of a reference starting at position (just after the
// '&'): an optional '#', then 'x'/'X' and hexadecimal digits, or decimal
// digits, or up to 8 ASCII letters and digits as a name. position moves past
// what was read (not past a ';'). Numbers beyond U+10FFFF are kept at
// 0x110000 rather than overflowing.
bool html_reference_parse(const String& text, int& position, int& code);
// The same over UTF-16 units (position and code in units).
bool html_reference_parse_w(const String& text, int& position, int& code);
// The strict check of one reference for the validator: "#" digits, "#x"
// hexadecimal digits or a known name, at most 8 characters, then ';'.
// On success position moves past the ';'.
bool html_reference_check(const String& text, int& position, int& code);

// out = the text with its references decoded, as UTF-16. codepage 1200: the
// input is UTF-16 and n counts units; otherwise it is 8-bit text in the code
// page (-1, 0: the ANSI code page). n = KX_ALL: up to the terminating zero.
void html_entities_decode_w(String& out, const char* text, int n, int codepage);
// html_entities_decode_w from the ANSI code page, then back to the ANSI code
// page ('?' for what it lacks), every zero byte removed.
void html_entities_decode_ansi(String& out, const char* text, int n);
bool html_entities_decode_in_place(String& text);
// The text (UTF-16 for 1200, else 8-bit in the code page) replaced by its
// decoded UTF-16 form.
bool html_entities_decode_to_wide(String& text, int codepage);

// 8-bit Windows-1252 text as HTML: bytes with a name as "&name;", other
// control and high bytes (not tab, CR, LF) as "&#n;", the rest as they are.
void html_encode(String& out, const char* text, int n);
bool html_encode_in_place(String& text);

// UTF-16 text as 8-bit HTML: units that pass are written as one byte, a
// surrogate pair as one "&#n;", other units below 0x100 with a name as
// "&name;", the rest as "&#n;". A null pass lets through the units below
// 128. n = KX_ALL: up to the terminating zero; n <= 0 leaves out as it was.
void html_from_wide(String& out, const char16_t* text, int n, bool (*pass)(int));
void html_from_wide_string(String& out, const String& wide);

// c below 128 and not '<', '>' or '&'.
bool html_pass_keep_quotes(int c);
// The same and not the double quote.
bool html_pass_ascii(int c);

// Flags of the text-to-HTML converters.
enum : int {
    HTML_TEXT_KEEP_QUOTES = 0x01,
    HTML_TEXT_LINE_BREAKS = 0x20,  // every line break becomes "<br>\r\n"
    HTML_TEXT_KEEP_SPACING = 0x80, // ".  " becomes ".&nbsp; "
};

// UTF-16 text as HTML (n units, KX_ALL up to the zero).
void text_to_html_basic(String& out, const char16_t* text, int n, int flags);
void text_to_html_basic_string(String& out, const String& wide, int flags);
// In place: the UTF-16 text replaced by its HTML.
bool text_to_html_basic_in_place(String& wide, int flags);
// out = the HTML of the whole UTF-16 source, with the default flags (0).
bool text_to_html_basic_from(const String& wide, String& out);

// 8-bit text in a code page escaped for HTML (1200: UTF-16, n in bytes).
void text_to_html_escape(String& out, const char* text, int n, int flags, int codepage);
void text_to_html_escape_string(String& out, const String& text, int flags, int codepage);
bool text_to_html_escape_in_place(String& text, int flags, int codepage);

} // namespace kx
