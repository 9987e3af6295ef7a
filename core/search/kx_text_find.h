#pragma once
// The search core: every find of the program goes through text_find (8-bit
// text) or wtext_find (UTF-16 text).
//
// A search looks for a needle in a text from a start position, forwards or
// backwards, exactly or ignoring case, with '?' matching any one character,
// as a whole word only, skipping double-quoted sections, or taking the
// needle as a set of characters; with FIND_STAR_PIECES the needle is a '*'
// pattern whose pieces are matched in order. Results are indices (bytes,
// or UTF-16 units for the w forms), -1 when nothing is found.
//
// Ignoring case: 8-bit text folds A-Z only (a compare of n bytes that stops
// at a zero byte both sides share); UTF-16 text uses the invariant
// ignore-case comparison (wmem_compare_i). With '?' as well, both sides are
// raised (char_upper_ascii / wchar_upper) before they are compared.

#include "core/string/kx_string_search.h"

#include <cstdint>

namespace kx {

// --- Search flags (shared with ReplaceOptions) ---

constexpr uint32_t FIND_IGNORE_CASE = 0x1;
constexpr uint32_t FIND_WHOLE_WORDS = 0x2;
constexpr uint32_t FIND_QUESTION_WILD = 0x4;  // '?' matches any one character
constexpr uint32_t FIND_SKIP_QUOTED = 0x10;   // double-quoted sections are not searched
constexpr uint32_t FIND_BACKWARDS = 0x20;
constexpr uint32_t FIND_RETURN_END = 0x2000;  // the index just after the match
constexpr uint32_t FIND_CHAR_SET = 0x4000;    // the needle is a set; a match is one character
constexpr uint32_t FIND_STAR_PIECES = 0x80000; // '*' matches any run; "**" is a literal '*'
constexpr uint32_t FIND_HIGH_WORD_CHARS = 0x100000; // bytes 128-255 are word characters
constexpr uint32_t FIND_STAR_CROSSES_LINES = 0x200000; // a '*' run may hold CR or LF

// Finds needle in text from start. text_len -1 (or KX_ALL) reads the text
// up to its zero byte; needle_len KX_ALL reads the needle up to its zero.
// A null or empty text or needle finds nothing. Forwards the search begins
// at max(start, 0); backwards a match must end at or before min(start,
// text length). Returns the match's index (with FIND_RETURN_END the index
// after it) or -1.
//
// With FIND_STAR_PIECES the '*' search runs instead (text_find_wildcard);
// pieces, when given, receives the pattern's pieces and where each matched,
// else a temporary list is used. pieces is not read otherwise.
int text_find(const char* text, int text_len, const char* needle, int needle_len, int start, uint32_t flags,
              Vector<WildcardA_Portion>* pieces = nullptr);
int wtext_find(const char16_t* text, int text_len, const char16_t* needle, int needle_len, int start,
               uint32_t flags, Vector<WildcardA_Portion>* pieces = nullptr);

// The '*' search: the needle is split at '*' into pieces that must occur in
// order, the text between two pieces holding no CR or LF unless
// FIND_STAR_CROSSES_LINES. An empty piece (a pattern that begins or ends
// with '*') matches where the search stands. -1 when backwards. With
// FIND_WHOLE_WORDS the whole match must stand between non-word characters.
// Returns where the first piece matched (with FIND_RETURN_END the end of the
// last piece's match).
int text_find_wildcard(const char* text, int text_len, const char* needle, int needle_len, int start,
                       uint32_t flags, Vector<WildcardA_Portion>* pieces = nullptr);
int wtext_find_wildcard(const char16_t* text, int text_len, const char16_t* needle, int needle_len, int start,
                        uint32_t flags, Vector<WildcardA_Portion>* pieces = nullptr);

// Matches pieces k, k+1, ... of a split pattern from start, trying later
// occurrences of a piece when the pieces after it cannot follow. Stores each
// matched piece's position in its record; returns piece k's position or -1.
int text_find_parts(const char* text, int text_len, int start, Vector<WildcardA_Portion>& pieces, int k,
                    uint32_t flags);
int wtext_find_parts(const char16_t* text, int text_len, int start, Vector<WildcardA_Portion>& pieces, int k,
                     uint32_t flags);

// The replacement of a '?' match: n characters of replacement (KX_ALL: up
// to its zero) copied to dest, each '?' taking the character that the
// corresponding '?' of find_pattern met in matched (a '?' without a partner,
// or whose partner met a zero, stays '?'). matched null means dest itself
// holds the matched text. dest must hold n characters; no zero is written.
void wildcard_fill_replacement(char* dest, const char* replacement, const char* find_pattern, const char* matched,
                               int n);
void wildcard_fill_replacement_w(char16_t* dest, const char16_t* replacement, const char16_t* find_pattern,
                                 const char16_t* matched, int n);

// Levenshtein distance of two byte strings (lengths KX_ALL: up to the zero);
// the _i form lowers A-Z in both first.
int cstr_edit_distance(const char* a, int a_len, const char* b, int b_len);
int text_edit_distance_i(const char* a, int a_len, const char* b, int b_len);

} // namespace kx
