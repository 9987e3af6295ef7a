#pragma once
// Values read out of free text: decimal integers and decimal numbers at a
// moving pointer, hexadecimal and octal digits, yes/no words, version texts
// and their order, and the parts of a postal address.
//
// None of these parsers fails loudly. Where nothing can be read they return
// a neutral value (0, or a marker the caller asked for) and leave the
// pointer or index where reading stopped; the caller tests the value.
// Overflowing integers wrap (two's complement) rather than saturate.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

template <class T, bool Plain>
class Vector;

// --- Parse flags shared by the integer and decimal parsers ---

// Skip blanks (space, tab, CR, LF) before the number.
constexpr uint32_t KX_PARSE_SKIP_BEFORE = 1;
// Skip blanks after the number.
constexpr uint32_t KX_PARSE_SKIP_AFTER = 2;
// A leading '+' or '-' is not accepted.
constexpr uint32_t KX_PARSE_NO_SIGN = 4;
// Without a digit, return the marker (KX_PARSE_NO_INT / KX_PARSE_NO_DOUBLE)
// instead of 0.
constexpr uint32_t KX_PARSE_MARKER = 8;
// Integers: a ',' after the number is taken too (and, with
// KX_PARSE_SKIP_AFTER, the blanks after it): the next field of a list.
constexpr uint32_t KX_PARSE_TAKE_COMMA = 16;
// A ',' between digits of the integer part is passed over (thousands).
constexpr uint32_t KX_PARSE_THOUSANDS = 32;
// Decimals: spaces may stand between the sign and the digits.
constexpr uint32_t KX_PARSE_SPACE_AFTER_SIGN = 64;

// The markers of KX_PARSE_MARKER. The 64-bit parser returns the same 32-bit
// marker, widened.
constexpr int KX_PARSE_NO_INT = INT32_MIN;
constexpr double KX_PARSE_NO_DOUBLE = -1.7e308;

// --- Decimal integers ---

// Parse at p and leave p after what was consumed. A null text gives the
// default result (the marker with KX_PARSE_MARKER, else 0). Without a digit
// p stays after the blanks and sign already taken.
int text_parse_int(const char*& p, uint32_t flags);
int wtext_parse_int(const char16_t*& p, uint32_t flags);
int64_t text_parse_int64(const char*& p, uint32_t flags);
// The same on the start of a text, moving nothing.
int text_to_int(const char* s, uint32_t flags);
int wtext_to_int(const char16_t* s, uint32_t flags);
int64_t text_to_int64(const char* s, uint32_t flags);
// text_parse_int without flags at s + index; index moves past the number.
// 0, index unchanged, for a null text or a negative index.
int text_parse_int_at(const char* s, int& index);
// An optional sign and decimal digits, nothing else; 0 for null.
int64_t text_to_int64_plain(const char* s);
// The C library's decimal conversion (leading white space, a sign, digits),
// saturating at the 32-bit limits; 0 for null.
int cstr_to_long(const char* s);

// --- Decimal numbers ---

// Digits, optionally a '.' and more digits; no exponent ("2e3" reads 2 and
// leaves p at the 'e'). Without a digit before the point and without a
// point: the default result (KX_PARSE_NO_DOUBLE with KX_PARSE_MARKER,
// else 0); a point alone gives 0.
double text_parse_double(const char*& p, uint32_t flags);
double wtext_parse_double(const char16_t*& p, uint32_t flags);
double text_to_double(const char* s, uint32_t flags);
double wtext_to_double(const char16_t* s, uint32_t flags);

// --- Hexadecimal and octal ---

// Hexadecimal digits (either case) at the start, up to the first other
// character, wrapping in 32 bits; 0 for null or no leading digit.
uint32_t hex_to_int(const char* s);
// The same at a moving pointer / an index that moves past the digits (a
// null text or a negative index gives 0 and moves nothing).
uint32_t text_parse_hex(const char*& p);
uint32_t text_parse_hex_at(const char* s, int& index);
// Digits 0-7 at the start; 0 for null.
uint32_t octal_to_int(const char* s);

// --- Yes and no ---

// False when the text, blanks trimmed at both ends, is empty or equals
// (ignoring case) "0", "n", "no", "f" or "false"; true otherwise. The UTF-16
// form compares "0" exactly and the words with the invariant comparison.
bool string_to_bool(String s);
bool string_to_bool_w(String s);

// --- Versions ---

// The numbers and the last ASCII letter (0 when none) of a version text:
// each run of digits is a number and the character ending it goes with it;
// a '.' before any number counts as a 0; other characters are passed over.
void version_split(const char* s, Vector<int, true>& numbers, char& letter);
// Negative, 0 or positive as version a is older than, equal to or newer than
// b: the numbers in order, then the shorter list is older, then the letters.
// So 1.10 > 1.9, 1.2 < 1.2.1, 1.2b > 1.2a, 3.1 == 3.01.
int cstr_compare_version(const char* a, const char* b);

// --- Postal addresses ---

// Where the postal code at the end of an address starts, or -1; *length
// (when given) gets the characters from there to its last digit. A
// Canadian-style code (A9A 9A9, the blank optional or a '-') or else the run
// of digits and '-' that ends at the last digit (ZIP, ZIP+4).
int cstr_find_postal_code(const char* s, int* length);
// The code; empty when there is none.
String address_postal_code(const char* s);
// From the text before the code: the part before the last ',' (else before
// the last blank), trimmed.
String address_city(const char* s);
// From the text before the code: the part after the last ',' (else after the
// last blank; empty when there is no blank either), trimmed.
String address_state(const char* s);

} // namespace kx
