#pragma once
// Colours as HTML and CSS write them.
//
// HTML colour attributes take "#" with hexadecimal digits or one of
// seventeen names (CSS 2.1's: the sixteen of HTML 4 and orange). The CSS
// reader of the HTML editor's border colour also takes rgb(r, g, b) and
// knows a slightly different set of names, whose values it keeps.

#include "core/values/kx_color.h"

namespace kx {

class String;

// The colour of an HTML colour value: "#" and up to six hexadecimal digits
// (three are the short form, #ABC = #AABBCC; others are right-aligned,
// #1234 = #001234), or a colour name ignoring ASCII case. Blanks are not
// trimmed and rgb() is not read: anything else, a null text or "#" without
// a digit gives default_color.
Color html_color_parse(const char* text, Color default_color);
// "#RRGGBB" in upper-case hexadecimal.
String html_color_text(Color color);
// The colour of a CSS colour value: "#" and hexadecimal digits as above;
// "rgb(" exactly so, then three decimal integers separated by commas, blanks
// allowed around them, each clamped to 0-255 (the closing parenthesis is not
// checked); or one of sixteen names ignoring ASCII case ("gray" and "silver"
// are both #C0C0C0, "yellow" #D2D200, "purple" #A020F0, "fuchsia" #FF0080;
// "orange" is not one). Anything else, a null text included, gives
// COLOR_NONE.
Color html_color_parse_css(const char* text);

} // namespace kx
