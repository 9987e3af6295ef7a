#pragma once
// Small operations of the mass-mail engine: the names of its codes, the
// test of a removal column's value and the wrap of a merged text body by
// its character set.

#include "core/string/kx_string.h"
#include "core/values/kx_var.h"

namespace ostrel {

// 1 "7bit", 2 "8bit", 3 "Base64", any other code "Quoted-Printable".
const char* transfer_encoding_name(int code);
// The removal methods 1-7 by name; null for any other code.
const char* removal_method_text(int code);
// Whether a removal column's value says the recipient is removed: method 4
// (set a Boolean) its truth, 5 (reset a Boolean) its negation, 6 (set an
// integer) the value 1; false for the other methods.
bool removal_value_says_removed(const kx::Var& value, int method);
// Wraps a body text at width columns (blanks at a wrap point skipped, a
// hanging indent after a list marker). UTF-7 is wrapped as UTF-16 and
// converted back; UTF-8 counts a character as one column and never splits
// it; any other character set is wrapped byte by byte. A width below 2 or
// not below the text's length changes nothing.
void body_text_wrap(kx::String& text, int width, const char* charset);

} // namespace ostrel
