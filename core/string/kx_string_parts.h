#pragma once
// Concatenations that begin with something other than a String.

#include "core/string/kx_string.h"

namespace kx {

// A new String: s (null is empty) followed by t.
String string_concat_cstr(const char* s, const String& t);
// A new String: a space followed by t.
String string_space_concat(const String& t);

} // namespace kx
