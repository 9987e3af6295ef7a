#pragma once
// Mail headers: the header table every parsed MIME entity keeps, and the raw
// header functions that find, read, set, rename and remove header lines
// directly in message text or in a header block without parsing it.
//
// The table holds one EmailHeader per header name. Each record keeps the
// text in three forms, as received, decoded to the ANSI code page and
// decoded to UTF-16, so callers never decode twice. Keys are the names
// lower-cased (A-Z only) on every insert and lookup, so lookups ignore ASCII
// case. A header that occurs again (Received) is appended to the first
// record as a new line, first occurrence first.
//
// Raw header text: lines end with LF, CR, CR LF or LF CR; a header line
// begins with a name and a colon at the start of a line; a line that begins
// with a space or a tab continues the header before it; the block ends at
// the first empty line. The raw functions compare names without regard to
// ASCII case and want the colon right after the name (no blank before it).

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

namespace kx {

class DateTime;

struct EmailHeader {
    String name;    // lower-cased (A-Z only); equal to the record's key
    String raw;     // after the first colon, as received (the blank after the
                    // colon included); continuation lines appended as one
                    // blank plus the line trimmed; repeats as new lines
    String value;   // raw with encoded words decoded, in the ANSI code page
                    // ('?' for what it lacks), trimmed
    String value_w; // raw decoded to UTF-16, trimmed
    String charset; // the charset of the first encoded word, as sent
};

// The header table of one entity. find and get_or_add take the name in any
// case; the key is lower-cased first.
class EmailHeaderTable : public HashTable<EmailHeader, String> {
public:
    // Set by header_block_parse when a header line had no colon.
    bool bad_header = false;

    // Empties the table, gives it n chains and clears bad_header.
    void reset(int chains);

    EmailHeader* find(const char* name) const;
    EmailHeader* find(const String& name) const;
    // The record, added empty (name set) when absent; null only for a table
    // whose chains cannot be had.
    EmailHeader* get_or_add(const char* name);
    EmailHeader* get_or_add(const String& name);

    // Copies value (value_w, raw) into out; false and out emptied when the
    // header is absent.
    bool lookup(const char* name, String& out) const;
    bool lookup_decoded(const char* name, String& out) const;
    bool lookup_raw(const char* name, String& out) const;
    // value (value_w) of the header; empty when absent.
    String get(const char* name) const;
    String get_decoded(const char* name) const;
    bool exists(const char* name) const;
};

// Parses the header block that begins at position in text (the whole
// message) into table. position moves just past the blank line that ends
// the block, or to the start of a line that is exactly "--" + boundary (the
// enclosing multipart's; null or empty for none), where the block then ends
// without a blank line. error_text (optional) receives the failure texts.
// Lines end in LF, CR, CR LF or LF CR; lf_only (the message's lines end in
// LF alone) leaves a CR after an LF to the next line, so that a body that
// begins with CR keeps it. False when the text ended inside the block (the
// records then keep raw only) or a line had no colon.
bool header_block_parse(EmailHeaderTable& table, const String& text, int& position, const char* boundary,
                        String* error_text, bool lf_only = false);

// Sets value of the "Content-Type" record (added when absent) to text; raw
// and value_w are not touched. A table without chains gets 8 first.
void header_table_content_type_set(EmailHeaderTable& table, const String& text);

// Encoded words in text decoded in place (Windows-1252 outside them) and the
// result converted to the ANSI code page, '?' for what it lacks. True when
// something was decoded; charset_out (optional) receives the first word's
// charset.
bool header_value_decode(String& text, String* charset_out);
bool header_value_decode_ansi(String& text);
// out = text decoded to UTF-16: encoded words decoded, else text converted
// from the ANSI code page. True when encoded words were decoded.
bool header_decode_w(const String& text, String& out);

// --- Raw header text ---

// Options of raw_header_get.
enum : int {
    RAW_GET_FIRST = 1,         // only the first occurrence
    RAW_GET_LAST = 2,          // each later occurrence replaces out
    RAW_GET_DECODE = 4,        // out decoded to UTF-16 at the end
    RAW_GET_KEEP_FOLDING = 8,  // keep the line breaks; only the final one goes
};

// Options of raw_header_set.
enum : int {
    RAW_SET_EXISTING = 1, // change an existing header only, never add
    RAW_SET_RENAME = 2,   // give an existing header the name value, keeping its value
    RAW_SET_PREPEND = 4,  // insert the line at the start without searching
    RAW_SET_KEEP = 8,     // leave an existing header alone; add only when absent
};

// Just past the header line that starts at position and its continuation
// lines; -1 when position holds a zero byte, CR or LF, or lies outside.
int raw_header_line_end(const String& text, int position);
// From start, the first header line named name: start and end are set to
// its range (continuation lines and final line break included). False at
// the empty line or the end of the text.
bool raw_header_find(const String& text, const char* name, int& start, int& end);
bool raw_header_exists(const String& text, const char* name);
// The value(s) of the header, unfolded and trimmed, repeats as lines (see
// the options); false when the header is absent.
bool raw_header_get(const String& text, const char* name, String& out, int options);
String raw_header_value(const String& text, const char* name);
// The value read by DateTime::parse_mail_date with the caller's mode.
bool raw_header_date_get(const String& text, const char* name, DateTime& datetime, int mode);
// The value's leading decimal integer.
bool raw_header_int_get(const String& text, const char* name, int& number);

// Replaces the value of the first header named name, or inserts
// name ": " value CR LF at the start of the text (new headers go first).
// A line break inside value that is not followed by a blank gets a tab, so
// a value can never start a header line of its own.
void raw_header_set(String& text, const char* name, const String& value, int options);
void raw_header_set(String& text, const char* name, const char* value, int options);
// The current local date and time ("12 Dec 2026 03:20:00 +0100").
void raw_header_date_set(String& text, const char* name);
void raw_header_int_set(String& text, const char* name, int number);
// Encodes the UTF-16 recipients for a header line and sets "To".
void raw_header_to_set_w(String& text, const String& to_w);

// The first occurrence (every occurrence) with its continuation lines;
// false when there was none.
bool raw_header_remove(String& text, const char* name);
bool raw_header_remove_all(String& text, const char* name);
// Removes every header whose name is in the null-terminated list.
void raw_headers_remove(String& text, const char* name, ...) __attribute__((sentinel));
// Cuts the first occurrence (whole lines, name and final break included) out
// of text and returns it; offset (optional) receives where it began. Empty
// when absent.
String raw_header_line_take(String& text, const char* name, int* offset);
// Takes the "X-DSN" header out of text and returns its value.
String dsn_header_get(String& text);

// A line without zero bytes holding a colon, before which every byte lies
// between 33 and 126 (a line that begins with the colon counts).
bool is_header_line(const String& line);
// The good header lines before the first bad line or the empty line; -1
// when every line up to the end of the text is good (an empty text too).
int header_lines_count(const String& text);
// The first line (break included) is a header line; false without a break.
bool text_starts_with_header(const String& text);

// Trims blanks, then removes one leading '<' and one trailing '>'.
void angle_brackets_strip(String& text);
// Trims the text and puts a tab after every line break that a blank, CR or
// LF does not follow, so a multi-line text reads as one folded value.
void header_value_fold(String& text);

} // namespace kx
