#pragma once
// The text scanner: MemoryStream operations that recognise a piece of text at
// the stream's position and move past it (characters, fixed texts, line
// breaks, delimited sections, numbers, identifiers, a marker search and a
// small token pattern language). Every parser that reads text from a stream
// is built from them. The operations are members of MemoryStream (and the
// two identifier readers of Reader), declared in core/streams/kx_stream.h.
//
// Conventions: the byte at a position outside the data reads as 0; an
// operation that fails leaves the position where it was, except
//   read_delimited    a section that never closes leaves the position just
//                     after the opening byte;
//   read_number_text, read_decimal_text  append to their text only on
//                     success;
//   the '_' pattern element, which never fails.
// Text is collected into a String given by the caller.
//
// Single operations:
//   match_char, match_text, match_text_i  the byte / the bytes of s (exactly
//       or ignoring ASCII case); a null or empty s is false.
//   match_bytes(p, n, compare)  the next n bytes (all inside the data)
//       compare equal (0) to p by compare.
//   match_line_break  CR, CR LF, LF or LF CR.
//   match_any_of(set)  a non-zero byte that belongs to set.
//   match_word_i(s)  s ignoring case followed by a space, CR, LF or tab,
//       which is taken as well; match_keyword_function the same for the exact
//       word "function".
//   take_digit  the digit at the position (taken), else 0.
//   read_number_text(out, allow_minus)  appends an optional '-' (when
//       allowed) and the digits after it; false without a digit.
//   read_int, read_double  the number texts above (read_decimal_text for
//       the double) turned into values.
//   read_decimal_text(out)  appends an optional sign, digits, and a point
//       with digits after it: 12, 12.5, .5, -3 and 4. succeed; a lone point
//       or sign fails.
//   read_delimited(open, close, out, flags)  a section from open to close,
//       delimiters kept unless SCAN_DROP_DELIMITERS; with SCAN_DOUBLED_CLOSE
//       a doubled closing byte inside stands for one. read_quoted(q) is the
//       section between two q, doubled q standing for one, quotes dropped.
//   scan_until(marker, before, flags)  finds marker from the position with
//       the search core (the search flags below 0x8000 apply: case, whole
//       words, '?', character sets ...) and moves past it; before, when
//       given, receives the text from the old position to the marker.
//
// Patterns (match_pattern(out, pattern)): out receives the matched bytes and
// the position moves after them; on failure the position is restored and
// out is empty. A pattern is a list of alternatives separated by '|'; the
// first alternative whose elements all match wins, and repetitions are
// greedy: nothing that matched is tried again shorter. Elements:
//   'text'   the bytes between the quotes ('' inside stands for one quote)
//   (...)    a group           c65   the byte with that decimal code
//   #  digit       $  blank (space, tab, CR, LF)     ?  any byte except 0
//   a  ASCII letter     s  letter, digit or '_'      l / u  lower / upper
//   e  a byte 0x80-0xFF or 0
//   n  a number: '+', '-', '.' or a digit first, then digits and one '.'
//      at most, one digit at least; N also takes ',' among the digits
//   _  a run of blanks, possibly none; always matches, and ends its element
//      whatever follows it
//   dX a section opened and closed by the character X (` names the single
//      quote); a doubled X inside stands for one
// Prefixes: 'o' optional (first), then any number of '!' (each toggles:
// the element's result is inverted, and what the failed attempt read stays
// taken) and ':' (look-ahead: a single element is tested, not taken).
// Suffixes: '*' zero or more times, '+' one or more times, '&' followed by a
// further element that must match at the same place too (it inherits the
// prefixes and adds its own '!' and ':').
// Examples: "(a|'_')s*" an identifier, "o('+'|'-')#+" an integer,
// "#o#o#'.'#o#o#'.'#o#o#'.'#o#o#" a dotted IPv4 address.
//
// Patterns are written by the program: an element character outside the
// table, or a group left open, ends the program through internal_fatal_error.
// Groups nested deeper than k_pattern_max_depth make the match fail.

#include "core/streams/kx_stream.h"

namespace kx {

// read_delimited flags.
constexpr int SCAN_DOUBLED_CLOSE = 0x20000;   // a doubled closing byte stands for one
constexpr int SCAN_DROP_DELIMITERS = 0x40000; // out gets the section without its delimiters

// scan_until flags (besides the search flags, which go to the search core).
constexpr int SCAN_PAST_CHAR = 0x4000;        // stop one byte past the marker's index (a character set)
constexpr int SCAN_BEFORE_MARKER = 0x8000;    // stop in front of the marker
constexpr int SCAN_TEXT_TO_STOP = 0x10000;    // before runs to the new position, the marker included

// The deepest group nesting a pattern may use.
constexpr int k_pattern_max_depth = 32;

} // namespace kx
