#pragma once
// The domain syntax rule over a counted text, for the mail library's own
// callers.

namespace kx {

// domain_name_is_valid over n bytes. With unicode_last_label the last label
// may also be an internationalised top-level domain as typed (2 to 63
// letters, digits, '-' and characters from 128 up, at least one of them
// from 128 up), the form an address carries before it is converted to
// "xn--" labels.
bool domain_syntax_check(const char* text, int n, int flags, bool unicode_last_label);
// domain_name_is_valid_w over n units, with the same option.
bool domain_syntax_check_w(const char16_t* text, int n, bool unicode_last_label);

// Four decimal numbers of 0 to 255 separated by '.', each beginning with a
// digit; what follows the fourth number is not read.
bool ipv4_text_loose(const char* text, int n);
bool ipv4_text_loose_w(const char16_t* text, int n);

} // namespace kx
