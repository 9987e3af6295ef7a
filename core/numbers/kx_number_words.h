#pragma once
// Numbers as display text written into a caller's buffer: ordinal words
// and suffixes, byte sizes and decimal integers, and a few small numeric
// helpers. The String forms (String::from_number_words, from_ordinal,
// from_roman, from_byte_size, ...) live in kx_string.h.
//
// Each writer takes the size of its buffer: it writes at most size - 1
// characters and a terminating zero (nothing for a null buffer or a size
// below 1), cutting a longer text, and returns the characters written.
// Buffers of the sizes named below always hold the whole text.

#include <cstdint>

namespace kx {

// "First", "Twenty First", "One Hundred Twelfth", "Negative Third" (512
// bytes suffice).
int ordinal_words_format(int n, char* buf, int size);
// The decimal text with its suffix: "1st", "12th", "22nd", "-1th" (16
// bytes suffice).
int ordinal_digits_format(int n, char* buf, int size);
int ordinal_digits_format_w(int n, char16_t* buf, int size);
// "%d bytes" below 1024 (and for negative counts, of the low 32 bits), then
// "%.2f KB", "MB", "GB" or "TB" in powers of 1024 (64 bytes suffice).
int byte_size_format(char* buf, int size, int64_t count);
// The decimal text of v, "-2147483648" included (16 bytes suffice).
int int_to_str(char* buf, int size, int v);

// (a - b) x 100 / a, the difference taken as unsigned; 0 when a is 0.
double percent_saved_u64(uint64_t a, uint64_t b);
bool is_range_1_to_6(int v);
// '0'-'9' for 0-9, 'A'-'F' for 10-15.
char hex_digit_char(int d);
// The digits directly after the first '.'; 0 without a point (or a digit
// after it) and for null.
int cstr_decimals_count(const char* s);
// The size in bytes of a text ending in two zero bytes (a list of texts
// each ended by a zero, with an empty one last), the two included; 0 for
// null.
int cstr_size_double_zero(const char* s);

} // namespace kx
