#pragma once
// Case and class of UTF-16 units, and the invariant ignore-case comparison:
// the stand-ins for the user-interface library's character functions
// (IsCharLowerW, IsCharUpperW, IsCharAlphaW, CharLowerW, CharUpperW) and for
// CompareStringW in the invariant locale with ignore-case and string sort.
//
// Backed by glibc's Unicode tables through a C.UTF-8 locale object made at
// first use; the process's own locale is never changed. Where the system has
// no C.UTF-8 locale the tables are missing: the character functions then
// know only ASCII, and the comparison folds ASCII and Latin-1 letters.

namespace kx {

// True when the full Unicode tables could be loaded.
bool pf_unicode_tables_present();

// Class tests of one unit; non-zero for true, as user32's BOOL results.
int pf_is_char_lower_w(char16_t c);
int pf_is_char_upper_w(char16_t c);
int pf_is_char_alpha_w(char16_t c);
// Simple (one-to-one) case mapping of one unit; surrogates come back as
// they are.
char16_t pf_char_lower_w(char16_t c);
char16_t pf_char_upper_w(char16_t c);

// Unicode's simple case folding of one code point (CaseFolding.txt, status
// C and S): the lower-case form for nearly every letter, the upper-case form
// for Cherokee, and the Turkic dotted and dotless i left as they are.
char32_t pf_case_fold(char32_t c);

// Compares na units at a with nb units at b ignoring case: both are folded
// code point by code point (surrogate pairs as one code point) and the
// results compared in UTF-16 code-unit order; a text that is a prefix of the
// other sorts first. A negative count reads up to the terminating zero; a
// null pointer is the empty text. Returns -1, 0 or 1.
int pf_compare_i_w(const char16_t* a, int na, const char16_t* b, int nb);

} // namespace kx
