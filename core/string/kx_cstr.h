#pragma once
// Raw C strings and memory blocks, 8-bit (cstr, mem) and UTF-16 (wcstr,
// wmem).
//
// Tolerant by convention: a null pointer is the empty text wherever that
// makes sense, counts below 1 do nothing, and a count of KX_ALL (0x7fffffff)
// reaches to the terminating zero unless a function says otherwise.
// Comparisons return -1, 0 or 1 and compare characters as unsigned values.
// 8-bit comparisons that ignore case fold A-Z only; UTF-16 ones go through
// the invariant ignore-case comparison of the platform (simple case folding,
// then code-unit order). Blanks are space, tab, CR and LF; a line break is
// CR, LF, CR LF or LF CR.
//
// Writers into a caller's buffer take its room as an argument or document
// what the caller must provide.

#include <cstdarg>
#include <cstdint>

namespace kx {

class String;

// --- Lengths and emptiness ---

// Length of a zero-terminated text in bytes; 0 for null.
int cstr_length(const char* s);
// Length of a zero-terminated UTF-16 text in units; 0 for null.
int wcstr_length(const char16_t* s);
// Characters (units) before the first zero, at most n; 0 for null or n < 1.
int cstr_length_max(const char* p, int n);
int wcstr_length_max(const char16_t* p, int n);
// The length; 0 for null. (A text that cannot be read is not detected: the
// pointer must be null or valid.)
int cstr_length_safe(const char* s);
int wcstr_length_units(const char16_t* s);

bool cstr_is_empty(const char* s);
bool wcstr_is_empty(const char16_t* s);
// Null, empty or blanks only.
bool cstr_is_blank(const char* s);
bool wcstr_is_blank(const char16_t* s);
bool cstr_has_blank(const char* s);
bool cstr_starts_with_blank(const char* s);
bool wcstr_starts_with_blank(const char16_t* s);
bool cstr_ends_with_blank(const char* s);
bool wcstr_ends_with_blank(const char16_t* s);
bool cstr_has_outer_blank(const char* s);
bool wcstr_has_outer_blank(const char16_t* s);
// True for null, empty, or a last character CR or LF.
bool cstr_ends_with_line_break(const char* s);
// The last character; 0 for null or empty.
char cstr_last_char(const char* s);
char16_t wcstr_last_char(const char16_t* s);
bool mem_has_line_break(const char* p, int n);
bool wmem_has_line_break(const char16_t* p, int n);
// All n bytes zero; false for null or n < 1.
bool mem_is_all_zero(const void* p, int n);

// --- Equality and ordering ---

bool cstr_equals(const char* a, const char* b);
bool wcstr_equals(const char16_t* a, const char16_t* b);
bool cstr_equals_i(const char* a, const char* b);
bool wcstr_equals_i(const char16_t* a, const char16_t* b);
// n units equal, compared bytewise; true for n < 1. A null pointer equals
// only a text whose first unit is zero.
bool wmem_equals(const char16_t* a, const char16_t* b, int n);
// At most n units equal ignoring ASCII case, stopping after a zero that
// both share; true for n < 1. A null pointer equals only a text whose first
// unit is zero.
bool wmem_equals_i(const char16_t* a, const char16_t* b, int n);

int cstr_compare(const char* a, const char* b);
int wcstr_compare(const char16_t* a, const char16_t* b);
int cstr_compare_i(const char* a, const char* b);
int wcstr_compare_i(const char16_t* a, const char16_t* b);
// wcstr_compare_i as a function whose address can be handed to a sort.
int wcstr_compare_i_entry(const char16_t* a, const char16_t* b);
// cstr_compare when exact, else cstr_compare_i.
int cstr_compare_case(const char* a, const char* b, bool exact);
// At most n characters, ignoring case, stopping at a zero; 0 for a null
// pointer or n < 1.
int cstr_compare_n_i(const char* a, const char* b, int n);
// n bytes as unsigned values; 0 for a null pointer or n < 1.
int mem_compare(const void* a, const void* b, int n);
// n units; a null a sorts first, a null b last (0 if both are null); 0 for
// n < 1.
int wmem_compare(const char16_t* a, const char16_t* b, int n);
// n units of each, ignoring case (the invariant comparison).
int wmem_compare_i(const char16_t* a, const char16_t* b, int n);
// n characters where a '?' in pattern matches any character; the _i forms
// raise both sides first (ASCII for 8-bit, wchar_upper for UTF-16). 0 for a
// null pointer or n < 1.
int mem_compare_wild(const char* s, const char* pattern, int n);
int mem_compare_wild_i(const char* s, const char* pattern, int n);
int wmem_compare_wild(const char16_t* s, const char16_t* pattern, int n);
int wmem_compare_wild_i(const char16_t* s, const char16_t* pattern, int n);
// Three 32-bit words in order, each by the sign of its wrapped 32-bit
// difference; 0 for a null pointer.
int u32x3_compare(const uint32_t* a, const uint32_t* b);
// Leading characters equal ignoring ASCII case.
int cstr_common_prefix_i(const char* a, const char* b);

// --- Searching ---

// The first occurrence, exactly or ignoring case; null when absent or the
// needle is empty.
const char* cstr_find_text(const char* hay, const char* needle, bool exact);
// Its index ignoring case; -1 when absent or the needle is empty.
int cstr_index_of_text_i(const char* hay, const char* needle);
// The first exact occurrence; null when absent (an empty needle is found at
// the start).
const char16_t* wcstr_find_text(const char16_t* hay, const char16_t* needle);
// The first occurrence within n units of hay (KX_ALL: the whole text),
// exactly or ignoring case; null when absent or the needle is empty.
const char16_t* wmem_find_text(const char16_t* hay, int n, const char16_t* needle, bool exact);
bool cstr_contains(const char* hay, const char* needle);
bool cstr_contains_i(const char* hay, const char* needle);
bool wcstr_contains(const char16_t* hay, const char16_t* needle);
// The C library's character search: null for a null text; searching for 0
// finds the terminator.
const char* cstr_find_char(const char* s, int c);
const char16_t* wcstr_find_char(const char16_t* s, char16_t c);
// Letters compared ignoring ASCII case.
const char* cstr_find_char_i(const char* s, int c);
// Units compared after wchar_lower of both.
const char16_t* wcstr_find_char_i(const char16_t* s, char16_t c);
// Index of what the find_char functions find; -1 when absent.
int cstr_index_of_char(const char* s, int c);
int wcstr_index_of_char(const char16_t* s, char16_t c);
// c is not zero and belongs to set.
bool cstr_has_char(const char* set, int c);
bool wcstr_has_char(const char16_t* set, char16_t c);
// The first character of s that belongs to set; null if none or either is
// empty.
const char* cstr_find_first_of(const char* s, const char* set);
const char16_t* wcstr_find_first_of(const char16_t* s, const char16_t* set);
bool cstr_has_any_of(const char* s, const char* set);
bool wcstr_has_any_of(const char16_t* s, const char16_t* set);
// Index of the first '>', space, tab, CR, LF, '?' or no-break space (0xA0);
// -1 if none.
int cstr_index_of_any_of(const char* s);
// Index of the first CR or LF; -1 if none.
int wcstr_index_of_any_of(const char16_t* s);
const char* cstr_last_backslash(const char* s);
const char16_t* wcstr_last_backslash(const char16_t* s);
int cstr_last_backslash_index(const char* s);
int wcstr_last_backslash_index(const char16_t* s);
// Index within n characters; -1 when absent, for null or n < 1.
int mem_find_byte(const void* p, int n, int c);
int wmem_find_unit(const char16_t* p, int n, char16_t c);
int mem_find_amp_or_question(const char* p, int n);
int wmem_find_amp_or_question(const char16_t* p, int n);
// Just after the first line break, or the terminating zero; null for null.
const char* cstr_next_line(const char* s);
const char16_t* wcstr_next_line(const char16_t* s);
// 0 for an empty text, else the lines found by stepping with next_line.
int cstr_line_count(const char* s);
int wcstr_line_count(const char16_t* s);
// Line breaks among n characters, plus one when the last is not a break.
int mem_count_lines(const char* p, int n);
int wmem_count_lines(const char16_t* p, int n);
// Runs of letters (Windows-1252 letters; UTF-16: wchar_is_alpha) among n
// characters (KX_ALL: up to the zero).
int cstr_count_words(const char* p, int n);
int wcstr_count_words(const char16_t* p, int n);

// --- Prefixes, suffixes and lists ---

// The prefix is not empty and begins s (the _i forms ignore case).
bool cstr_starts_with(const char* s, const char* prefix);
bool cstr_starts_with_i(const char* s, const char* prefix);
bool wcstr_starts_with_i(const char16_t* s, const char16_t* prefix);
// One of a null-terminated array (argument list) of prefixes begins s.
bool wcstr_starts_with_any_i(const char16_t* s, const char16_t* const* prefixes);
bool wcstr_starts_with_any_i_va(const char16_t* s, ...);
// s ends with "//".
bool cstr_ends_with_cstr(const char* s);
// s ends with 'x' or 'X'.
bool cstr_ends_with_x_i(const char* s);
// s equals an entry of a null-terminated array (argument list of at most 36
// texts), exactly.
bool cstr_in_list(const char* s, const char* const* list);
bool cstr_in_list_va(const char* s, ...);
// Index of the first equal entry; -1 if none.
int cstr_index_in_list(const char* s, const char* const* list);
// s equals one of a null-terminated argument list ignoring case; false for
// a null s.
bool cstr_equals_any_i(const char* s, ...);
// wcstr_select(s, key1, value1, key2, value2, ..., nullptr): the value after
// the first key equal to s; a last key with no value after it is the
// default; null when nothing matches.
const char16_t* wcstr_select(const char16_t* s, ...);
// s begins, ignoring case, with "http://", "https://", "ftp://", "mailto:"
// or "file:///".
bool cstr_is_url(const char* s);
bool wcstr_is_url(const char16_t* s);
// s begins exactly with "file:".
bool wcstr_is_file_url(const char16_t* s);

// --- Copies, fills and conversions ---
// Each does nothing for a null pointer or a count below 1.

void mem_copy(void* dst, const void* src, int n);
void wmem_copy(char16_t* dst, const char16_t* src, int n);
void wmem_copy_swapped(char16_t* dst, const char16_t* src, int n);
void mem_move(void* dst, const void* src, int n);
void wmem_move(char16_t* dst, const char16_t* src, int n);
void mem_fill(void* p, int n, int c);
void wmem_fill(char16_t* p, int n, char16_t u);
void mem_reverse(void* p, int n);
// The n bytes at src, count times one after another (dst holds n x count).
void mem_repeat(void* dst, const void* src, int n, int count);
// At most n characters, the rest up to n padded with zeros, and a zero at
// dst[n]: dst holds n + 1. A null source or n 0 gives an empty dst.
void cstr_copy_n(char* dst, const char* src, int n);
// The same in units; a null source leaves dst unchanged.
void wcstr_copy_n(char16_t* dst, const char16_t* src, int n);
// At most n units and a zero (dst holds n + 1); a longer source ends in
// "..." within those n units. A null source gives an empty dst.
void wcstr_copy_ellipsis(char16_t* dst, const char16_t* src, int n);
// Each of n bytes becomes one unit / the low byte of each unit one byte.
void wide_from_bytes_copy(const char* src, char16_t* dst, int n);
void wide_low_bytes_copy(const char16_t* src, char* dst, int n);
// Each byte as two upper-case hexadecimal digits, the sep_len bytes of sep
// between pairs; no terminating zero. Returns the characters written.
int hex_encode_bytes(const void* src, int n, char* dst, const char* sep, int sep_len);
// Every '/' becomes a backslash; returns how many.
int cstr_slashes_to_backslashes(char* s);
// printf into buf, which holds size units: at most size - 1 and a zero are
// written. The run time's language with "%I64d"; in the UTF-16 forms "%s"
// takes UTF-16 text. Return the units written.
int cstr_format(char* buf, int size, const char* format, ...);
int cstr_vformat(char* buf, int size, const char* format, va_list args);
int wcstr_format_to(char16_t* buf, int size, const char16_t* format, ...);
int wcstr_vformat(char16_t* buf, int size, const char16_t* format, va_list args);
// (a AND NOT mask) OR (b AND mask).
inline uint32_t bits_merge(uint32_t a, uint32_t b, uint32_t mask) { return (a & ~mask) | (b & mask); }
// Big-endian values at a byte offset.
uint16_t u16_be_at(int offset, const void* buf);
uint32_t mem_u32_be_at(const void* buf, int offset);

// --- Moving pointers and splitting ---

// Past spaces only; returns how many.
int text_skip_spaces(char*& p);
int text_skip_spaces(const char*& p);
// Past blanks; returns how many.
int text_skip_blanks(char*& p);
int text_skip_blanks(const char*& p);
int wtext_skip_blanks(char16_t*& p);
int wtext_skip_blanks(const char16_t*& p);
// Past the next double quote; false, with p at the terminating zero, when
// there is none.
bool text_skip_past_quote(char*& p);
bool text_skip_past_quote(const char*& p);
// The text before and after the first c; false (both untouched) when c is
// absent.
bool cstr_split_at_char(const char* s, int c, String& left, String& right);
// Adds each comma-separated part as a new String through the container's
// add_new; returns the number of parts, 0 for an empty text.
template <class Container>
int cstr_split_commas(const char* s, Container& container);
// Finds label (flag 1: ignoring ASCII case); out gets the rest of that line
// (flag 2: the whole next line instead), trimmed of blanks unless flag 4.
// False, out untouched, when the label is absent.
bool cstr_line_value_after(const char* text, const char* label, String& out, int flags);
// Finds label (flag 1: ignoring ASCII case, for end as well); out gets what
// follows it up to the first end (the rest of the text when end does not
// occur), trimmed unless flag 4. False, out untouched, when the label is
// absent.
bool cstr_value_between(const char* text, const char* label, const char* end, String& out, int flags);

// --- Template definitions ---

namespace kx_cstr_detail {
void string_set(String& s, const char* part, int length);
// add_new may hand back the new element as a pointer or as a reference.
inline String& element(String* p) { return *p; }
inline String& element(String& r) { return r; }
} // namespace kx_cstr_detail

template <class Container>
int cstr_split_commas(const char* s, Container& container)
{
    if (cstr_is_empty(s))
        return 0;
    for (int parts = 1;; ++parts) {
        const char* comma = cstr_find_char(s, ',');
        int length = comma ? static_cast<int>(comma - s) : cstr_length(s);
        kx_cstr_detail::string_set(kx_cstr_detail::element(container.add_new()), s, length);
        if (!comma)
            return parts;
        s = comma + 1;
    }
}

} // namespace kx
