#pragma once
// Text helpers the association files share.

#include "core/string/kx_string.h"

#include <string>

namespace kx {

// A UTF-16 String of a zero-terminated literal.
String wide_text(const char16_t* text);
// 8-bit (ANSI) text to UTF-16; empty for null.
String ansi_to_wide(const char* text);
// UTF-16 or 8-bit text to UTF-8, for the platform's desktop calls.
std::string utf8_of_wide(const String& wide);
std::string utf8_of_ansi(const char* text);
// UTF-16: empty or only blanks; the text without blanks at its ends; what
// follows the last '/' or '\' (the whole text when there is none).
bool is_blank_w(const String& text);
String trim_blanks_w(const String& text);
String file_name_w(const String& path);
// The 8-bit extension with a '.' in front (added when missing).
String dotted_extension(const String& extension);

} // namespace kx
