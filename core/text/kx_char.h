#pragma once
// Character classes and case conversion by fixed rules, not the C library's
// locale.
//
// 8-bit text: the ASCII operations look at A-Z and a-z only; the operations
// whose name ends in latin1 follow Windows-1252:
//   upper case  A-Z, 0xC0-0xDE except 0xD7, and 0x9F (Y with diaeresis);
//   lower case  a-z, 0xE0-0xFF except 0xF7;
//   letter      both, and 0xDF (sharp s, which has no other case);
//   lowering adds 32 (0x9F becomes 0xFF), raising subtracts 32 (0xFF
//   becomes 0x9F).
// The ASCII predicates take an int; a signed char passed to them arrives
// sign-extended, which keeps 0x80-0xFF outside every ASCII class. The latin1
// operations take the byte itself.
//
// UTF-16 units: case and class come from five hooks standing in for the
// user-interface library's character functions. They are empty at start,
// bound once during start-up (char_hooks_bind) and read without a lock
// afterwards; while a hook is empty a small Latin-1 rule stands in for it.

namespace kx {

// --- 8-bit predicates ---

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_not_digit(int c) { return !is_digit(c); }
inline bool is_digit_or_minus(int c) { return is_digit(c) || c == '-'; }
inline bool is_digit_or_point(int c) { return is_digit(c) || c == '.'; }
inline bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
inline bool is_lower_ascii(int c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper_ascii(int c) { return c >= 'A' && c <= 'Z'; }
inline bool is_alpha_ascii(int c) { return is_lower_ascii(c) || is_upper_ascii(c); }
inline bool is_alnum_ascii(int c) { return is_alpha_ascii(c) || is_digit(c); }
inline bool is_identifier_char(int c) { return c == '_' || is_alnum_ascii(c); }
// high answers for c below 0 or in 128-255: whether those bytes belong to
// words.
inline bool is_word_char(int c, bool high) { return (c < 0 || (c >= 128 && c <= 255)) ? high : is_identifier_char(c); }
inline bool is_ascii_code(int c) { return c < 128; }
inline bool is_blank_char(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_space_or_tab(int c) { return c == ' ' || c == '\t'; }
inline bool is_line_break_char(int c) { return c == '\r' || c == '\n'; }
inline bool is_sentence_break_char(int c)
{
    return c == '.' || c == '?' || c == '!' || c == '\r' || c == '\n' || c == '\t';
}
// Where a line may be wrapped; the zero at the end of a text counts.
inline bool is_wrap_break_char(int c)
{
    return c == ' ' || c == '-' || c == ';' || c == '>' || c == '\t' || c == '/' || c == '\\' || c == 0;
}

inline bool is_upper_latin1(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x9F; }
inline bool is_lower_latin1(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c != 0xF7); }
inline bool is_letter_latin1(unsigned char c) { return is_upper_latin1(c) || is_lower_latin1(c) || c == 0xDF; }

// --- 8-bit conversions; anything outside the rule comes back as its byte ---

inline unsigned char char_lower_ascii(int c) { return static_cast<unsigned char>(is_upper_ascii(c) ? c + 32 : c); }
inline unsigned char char_upper_ascii(int c) { return static_cast<unsigned char>(is_lower_ascii(c) ? c - 32 : c); }
inline unsigned char char_lower_latin1(unsigned char c)
{
    if (c == 0x9F)
        return 0xFF;
    return is_upper_latin1(c) ? static_cast<unsigned char>(c + 32) : c;
}
inline unsigned char char_upper_latin1(unsigned char c)
{
    if (c == 0xFF)
        return 0x9F;
    return is_lower_latin1(c) ? static_cast<unsigned char>(c - 32) : c;
}

// --- UTF-16 hooks ---

struct CharHooks {
    int (*is_char_lower_w)(char16_t c) = nullptr;
    int (*is_char_upper_w)(char16_t c) = nullptr;
    int (*is_char_alpha_w)(char16_t c) = nullptr;
    char16_t (*char_lower_w)(char16_t c) = nullptr;
    char16_t (*char_upper_w)(char16_t c) = nullptr;
};

// Process-wide; tests may replace single entries or empty them all.
extern CharHooks char_hooks;

// Fills the hooks from the platform's character functions; leaves them empty
// when the platform has no Unicode tables. Called once during start-up,
// before any thread starts.
void char_hooks_bind();

// --- UTF-16 predicates; a value outside 0-0xFFFF is false ---

bool wchar_is_alpha(int c);
bool wchar_is_lower(int c);
bool wchar_is_upper(int c);
inline bool is_identifier_char_w(int c) { return c == '_' || is_digit(c) || wchar_is_alpha(c); }
inline bool is_line_break_unit(int c) { return c == '\r' || c == '\n'; }
inline bool is_wrap_break_char_w(int c) { return is_wrap_break_char(c); }
// Combining diacritical marks (the basic block, its extended and
// supplementary blocks, those for symbols, and the half marks).
inline bool wchar_is_combining_mark(int c)
{
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

char16_t wchar_lower(char16_t c);
char16_t wchar_upper(char16_t c);

// --- In-place conversions ---
// Each works on n characters (units) at p, KX_ALL meaning up to the
// terminating zero, and returns how many it changed; 0 for a null p or n
// below 1.

int cstr_to_lower_ascii(char* p, int n);
int cstr_to_upper_ascii(char* p, int n);
int cstr_to_lower_latin1(char* p, int n);
int cstr_to_upper_latin1(char* p, int n);
int cstr_swap_case_latin1(char* p, int n);
int wcstr_to_lower(char16_t* p, int n);
int wcstr_to_upper(char16_t* p, int n);
int wcstr_swap_case(char16_t* p, int n);

// Sentence case: the first letter of each sentence raised, every other
// upper-case letter lowered. A sentence begins at the start, after CR, LF or
// tab, and after '.', '?' or '!' followed by a blank (the blank is stepped
// over); characters before its first letter are passed over.
int cstr_sentence_case(char* p, int n);
int cstr_sentence_case_latin1(char* p, int n);
int wcstr_sentence_case(char16_t* p, int n);

// Title case: the first letter of each word raised, the rest lowered. Words
// are broken by every character from space upwards that is not a letter or
// an apostrophe, and by CR and LF (so "don't" stays one word and "4th"
// becomes "4Th"); other control characters change nothing. In the latin1
// form 0xDF does not break a word; in the ASCII form no byte above 0x7F
// does.
int cstr_title_case(char* p, int n);
int cstr_title_case_latin1(char* p, int n);
int wcstr_title_case(char16_t* p, int n);

// --- Small operations ---

// "Yes" or "No".
const char* yes_no_text(bool value);
// 16 x value(c1) + value(c2) of two hexadecimal digits (either case); -1
// when either is not one.
int hex_pair_value(int c1, int c2);
// The value of a character known to be a hexadecimal digit (unchecked).
inline int hex_digit_value(int c) { return c < ':' ? c - '0' : char_upper_ascii(c) - 55; }

} // namespace kx
