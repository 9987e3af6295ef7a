#pragma once
// HTML to readable plain text.
//
// One left-to-right pass over the bytes, not a parser: a fixed set of tag
// names becomes line and paragraph breaks, list markers, quotation indents
// and link targets; other tags are dropped, white space collapses outside
// "pre", script text stays while style sheets and comments go. Character
// references are decoded at the end, then lines are wrapped and the text is
// converted to the wanted code page. Reentrant, no state between calls.

#include "core/string/kx_string.h"

namespace kx {

// Flag of html_to_text: leave the link targets out of the text.
constexpr int HTML_TO_TEXT_NO_LINK_TARGETS = 0x01;
// The width that means no wrapping and no rule line for "hr".
constexpr int HTML_TO_TEXT_NO_WRAP = 0x7FFFFFFF;

// result = the text of the HTML in source (which may be result itself).
// source_codepage: -1 finds it (byte-order mark, then the meta charset);
// 0 the ANSI code page; 1200 and 1201 UTF-16 bytes. result_codepage: 1200
// gives UTF-16 text, any other the text in that code page ('?' for what it
// lacks; 28591 and 20127 give 1252). width: lines wrap at width columns
// from 1 to 0x7FFFFFFE, and an "hr" draws a line of width dashes up to 100.
void html_to_text(const String& source, String& result, int source_codepage, int result_codepage, int width,
                  int flags);

} // namespace kx
