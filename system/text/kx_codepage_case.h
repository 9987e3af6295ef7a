#pragma once
// Case and classes of 8-bit text in a code page, and steps through UTF-16
// characters.
//
// Each byte goes to UTF-16 through the code page (multibyte_char_to_wide),
// is tested or changed by the framework's rules for UTF-16 units
// (wchar_is_alpha, wchar_lower, ...), and comes back through the code page.
// A byte that is no character of the code page is no letter; a changed
// character the code page cannot hold leaves the byte as it was.

#include "core/string/kx_string.h"

namespace kx {

bool codepage_char_is_alpha(char byte, int codepage);
bool codepage_char_is_lower(char byte, int codepage);
bool codepage_char_is_upper(char byte, int codepage);
char codepage_char_lower(char byte, int codepage);
char codepage_char_upper(char byte, int codepage);

// Each changes the n bytes at text in place and returns how many bytes it
// changed.
int text_lower_cp(char* text, int n, int codepage);
int text_upper_cp(char* text, int n, int codepage);
// The first letter of each sentence raised, every other upper-case letter
// lowered. A sentence starts at the beginning, after CR, LF or tab, and after
// '.', '?' or '!' followed by a blank (space, tab, CR, LF).
int text_sentence_case_cp(char* text, int n, int codepage);
// The first letter of each word raised, the other upper-case letters of the
// word lowered. Words end at blanks, punctuation, CR and LF, not at an
// apostrophe, a control byte or a high byte that is no letter.
int text_title_case_cp(char* text, int n, int codepage);
// Upper case becomes lower and lower upper.
int text_toggle_case_cp(char* text, int n, int codepage);

// The same on a String's bytes.
int text_lower_cp(String& text, int codepage);
int text_upper_cp(String& text, int codepage);
int text_sentence_case_cp(String& text, int codepage);
int text_title_case_cp(String& text, int codepage);
int text_toggle_case_cp(String& text, int codepage);

// The units of the character at p (zero-terminated UTF-16): 2 for a
// surrogate pair, 1 for a lone surrogate, else 1 plus the combining marks
// that follow (wchar_is_combining_mark); 0 at the terminating zero.
int utf16_char_units(const char16_t* p);
// The UTF-16 text with its characters (as utf16_char_units counts them) in
// reverse order, the units of each character kept in order.
String utf16_reverse_characters(const String& text);

} // namespace kx
