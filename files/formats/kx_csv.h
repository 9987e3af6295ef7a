#pragma once
// Delimited text ("CSV") in four text kinds, read and written by one family
// of operations.
//
// Kinds: 0 8-bit text in the ANSI code page, 1 UTF-8 (mark EF BB BF),
// 2 UTF-16 little-endian (mark FF FE), 3 UTF-16 big-endian (mark FE FF).
// Units are bytes for kinds 0 and 1 and 16-bit units for kinds 2 and 3;
// kind 3 units are byte-swapped as they are read and written, so text in
// memory is always in the machine's order.
//
// After reading, fields of kind 0 are 8-bit Strings and fields of kinds 1, 2
// and 3 are UTF-16 Strings. For writing, fields are 8-bit for kinds 0 and 1
// (kind 1 holding UTF-8) and UTF-16 for kinds 2 and 3. A line-end or
// line-break text handed to the writers is a C string of the kind's units:
// bytes for kinds 0 and 1, zero-terminated 16-bit units (in the file's byte
// order, as csv_line_end_of gives them) for kinds 2 and 3.
//
// The operations keep no state between calls: the caller carries the kind,
// the separator and the flags from the first record to the next ones.

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"

namespace kx {

class File;
template <class T, bool Plain>
class Vector;

// Behaviour flags.
constexpr int CSV_COMMENTS = 1;        // reading: a line beginning '#' is skipped
constexpr int CSV_APPEND_FIELDS = 2;   // csv_read_record: keep the fields already in the list
constexpr int CSV_BACKSLASH = 8;       // backslash escapes (reading and writing)
constexpr int CSV_QUOTE_ALL = 32;      // writing: every field in double quotes
constexpr int CSV_KEEP_BLANKS = 64;    // reading: blanks around fields are not trimmed

// --- Text kinds ---
// Reads a byte-order mark (consumed); without one the position stays at the
// start (on a stream that cannot step back, the probed bytes are lost then).
int csv_text_kind(Reader& r);
// read_bom's code: 2 gives 2, 3 gives 3, 4 gives 1, anything else 0.
int csv_text_kind_of_bom(int bom);
bool csv_text_kind_is_wide(int kind);

// --- Reading ---
// The raw text of the next record (a quoted field may span lines), without
// its ending line break; for the UTF-16 kinds in the machine's order. False,
// out unchanged, when only line breaks or nothing remained. separators null
// or empty: only double quotes and line breaks are followed.
[[nodiscard]] bool csv_read_line(Reader& r, String& out, int kind, int flags, const char* separators);
// Splits a record's text into cleaned fields appended to the list
// (separators null: ","); kind 1 fields become UTF-16.
void csv_tokenize(const String& line, Vector<String, false>& fields, const char* separators, int kind, int flags);
// Cleans one field: trims blanks, CR, LF and tabs (unless flag 64), removes
// enclosing double quotes, turns doubled quotes into one (and, with flag 8,
// \n, \r and backslash escapes).
void csv_field_unquote(String& field, int flags);
void csv_field_unquote_w(String& field, int flags);
// The most frequent of ',', tab, ';' and '|' outside double quotes (ties in
// that order; ',' when none occurs).
char csv_detect_separator(const String& text, int kind);
// Unless flag 2, empties the list; false when no record remained.
[[nodiscard]] bool csv_read_record(Reader& r, Vector<String, false>& fields, int kind, int flags, const char* separators);
// Reads a record, detects its separator and splits it with blanks trimmed;
// true when some field is not empty.
[[nodiscard]] bool csv_read_record_detect(Reader& r, Vector<String, false>& fields, int kind, int flags, char& separator);
// The kind from the byte-order mark, then csv_read_record_detect.
[[nodiscard]] bool csv_read_first_record(Reader& r, Vector<String, false>& fields, int& kind, char& separator);

// --- Writing (every result is the writer's) ---
// One field, quoted when needed, with quotes doubled (flag 8: backslashes
// doubled) and, when line_break is given and not empty, every line break
// written as line_break. True when the writer took it all.
[[nodiscard]] bool csv_write_record(Writer& w, int kind, String field, int flags, const char* line_break);
// One record line: the fields separated by separator, then line_end, in one
// write. An empty list writes nothing (true); one empty field is written as
// two double quotes.
[[nodiscard]] bool csv_write_line(Writer& w, int kind, int flags, const Vector<String, false>& fields, char separator,
                    const char* line_end);
// Doubles double quotes, then encloses the text in them when it needs it.
void csv_quote_field(String& field);
// A UTF-16 field written as UTF-8 through csv_quote_field.
[[nodiscard]] bool csv_write_field_utf8(Writer& w, String field);
// UTF-16 fields written as one UTF-8 line with ',' between them.
[[nodiscard]] bool csv_write_line_utf8(Writer& w, const Vector<String, false>& fields, const char* line_end);
// Kinds 2 and 3: the UTF-16 values up to a null pointer as one record
// followed by CR LF; false when any write fails.
[[nodiscard]] bool csv_write_values(Writer& w, int kind, int flags, const char16_t* value, ...);
// The line end used by the text before the position (the end of the file),
// in the kind's encoding: CR LF, LF CR, LF or CR; CR LF when none is found.
// The position is restored. False (and CR LF) with fewer than two units.
[[nodiscard]] bool csv_line_end_of(Reader& r, int kind, String& line_end);
// Writes line_end at the end of the stream unless it already ends with CR
// or LF; true when nothing had to be written, else the write's result.
[[nodiscard]] bool csv_end_line(File& stream, int kind, const String& line_end);
[[nodiscard]] bool csv_end_line(MemoryStream& stream, int kind, const String& line_end);

// --- Whole lists ---
// 8-bit ANSI fields made ready for a file of the kind: kind 1 to UTF-8,
// kinds 2 and 3 to UTF-16.
void csv_fields_decode(Vector<String, false>& fields, int kind);
// wide: UTF-16 fields to the code page (unmappable as '?').
void csv_fields_to_multibyte(Vector<String, false>& fields, bool wide, int code_page);
// not wide: 8-bit fields from the code page to UTF-16.
void csv_fields_to_wide(Vector<String, false>& fields, bool wide, int code_page);
void csv_field_to_wide(String& field, bool wide, int code_page);
// out := the text as UTF-16 behind the mark FF FE (a text with a mark is
// taken in that encoding, any other from the code page); an empty text gives
// an empty out. False when the conversion fails.
[[nodiscard]] bool text_to_utf16_with_bom(const String& text, String& out, int code_page);

} // namespace kx
