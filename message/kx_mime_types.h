#pragma once
// MIME types and file extensions: the built-in table that types attachments
// by extension when they are sent and names them when they are opened or
// saved, its two look-ups, and a syntax test for MIME type texts.

namespace kx {

class String;

// One row of the table: a file extension (lower case, no dot) and its type.
struct MimeTypeRow {
    const char* extension;
    const char* mime_type;
};

// The rows, in table order; every extension occurs once, and the first row
// of a type gives the extension the reverse look-up returns.
extern const MimeTypeRow mime_type_table[];
constexpr int MIME_TYPE_TABLE_ROWS = 116;
// Row n, or null from MIME_TYPE_TABLE_ROWS on (and for a negative n).
const MimeTypeRow* mime_type_table_row(int n);

// The type of an extension (A-Z lowered, one leading '.' removed); null when
// the table lacks it.
const char* mime_type_of_extension(const String& extension);
// The first extension of a type, compared exactly (lower-case types); null
// for "application/octet-stream", a null text and unknown types.
const char* extension_of_mime_type(const char* mime_type);
// The same as UTF-16; empty for none.
String extension_of_mime_type_w(const char* mime_type);

// A type of ASCII letters, a '/', then one or more letters, digits, '-',
// '.' and '+' of which at least one is a letter.
bool is_mime_type_syntax(const char* text);

} // namespace kx
