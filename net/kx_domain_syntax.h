#pragma once
// The one syntax rule for domain names that users type or messages carry,
// in an 8-bit and a UTF-16 form. Pure syntax: nothing is looked up.

namespace kx {

class String;

// Flags of domain_name_is_valid.
enum : int {
    DOMAIN_NO_IPV4 = 1,          // four labels forming a dotted IPv4 address get no pass for that
    DOMAIN_RELAXED = 2,          // a name may be 2 characters and 1 label long
    DOMAIN_NO_LOCALHOST = 4,     // "localhost" is not accepted
    DOMAIN_TRAILING_DOT = 8,     // one trailing "." is removed before checking
};

// ASCII letters and digits, '.', '-', and every character code from 128 up
// (so 8-bit text in a code page and UTF-16 units pass).
bool is_domain_char(int c);

// The 8-bit rule. After the optional trailing dot: 4 to 255 bytes (2 with
// DOMAIN_RELAXED); split at '.' keeping empty labels; fewer than 2 labels
// (1 relaxed) pass only as "localhost", ignoring ASCII case, without
// DOMAIN_NO_LOCALHOST; unless DOMAIN_NO_IPV4, four labels that read as a
// dotted IPv4 address (text after the fourth number ignored) pass at once;
// no label begins or ends with '-'; the last label is 2 to 32 ASCII
// letters, or "xn--" and 1 to 60 more ASCII letters, digits and '-'; every
// other label is not empty and holds domain characters, and '_' too when
// at least two labels follow it. Labels are not limited to 63 bytes here.
bool domain_name_is_valid(const char* text, int flags = 0);
bool domain_name_is_valid(const String& text, int flags = 0);
// The same without flags for UTF-16 text (units counted): "localhost" is
// compared ignoring case, and the last label has no "xn--" form.
bool domain_name_is_valid_w(const char16_t* text);
bool domain_name_is_valid_w(const String& text_w);

} // namespace kx
