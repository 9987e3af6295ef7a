#pragma once
// Whether an attribute's value fits the value type of its attribute row
// (the value types of html/kx_html_tables.h). The HTML validator finds the
// row the element allows and asks this; the checker only judges and words
// nothing.
//
// Reentrant: it reads the charset index (built once under a thread-safe
// function-local start) and the constant element, attribute and colour
// tables, so any thread may call it at any time.

namespace kx {

class String;

// True when the value is acceptable for the value type; types outside 0 to
// 82 are always acceptable. attribute_name is the row's name (the boolean
// attributes of type 55 may repeat it as their value). Word lists are
// compared ignoring ASCII case; a list value is split at its delimiter into
// trimmed parts, empty parts dropped, and passes when every part does (an
// empty list passes).
bool html_attribute_value_check(int type, const String& value, const String& attribute_name);

} // namespace kx
