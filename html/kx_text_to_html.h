#pragma once
// Plain text to HTML that shows the same text: the characters escaped, line
// breaks and runs of spaces kept visible, web and e-mail addresses made
// links, and the result wrapped in the elements the caller asks for. The
// message viewers, the message model's text-to-HTML conversion, quoting
// into the HTML editor and the template built-ins "html_from_text" and
// "mime_print" all go through it.
//
// Reentrant: nothing survives a call.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Options of text_to_html.
enum : uint32_t {
    TEXT_TO_HTML_NO_BODY = 0x0001,        // no body element
    TEXT_TO_HTML_NO_HTML = 0x0002,        // no html element
    TEXT_TO_HTML_ESCAPED = 0x0004,        // the text is HTML already: not escaped again
    TEXT_TO_HTML_NO_WEB_LINKS = 0x0008,   // web addresses stay text
    TEXT_TO_HTML_PRE = 0x0010,            // wrapped in a pre element
    TEXT_TO_HTML_PRE_WRAP = 0x0020,       // wrapped in a pre element whose lines wrap
    TEXT_TO_HTML_NO_MAIL_LINKS = 0x0040,  // e-mail addresses stay text
    TEXT_TO_HTML_LINK_LIMIT = 0x0080,     // no more links once more than 100 were made
    TEXT_TO_HTML_WIDE = 0x0100,           // the text is UTF-16
    TEXT_TO_HTML_DIV = 0x0200,            // wrapped in a div element
    TEXT_TO_HTML_NEW_WINDOW = 0x0400,     // links open in a new window
    TEXT_TO_HTML_MONOSPACE = 0x0800,      // wrapped in a div with a monospace font
    TEXT_TO_HTML_BODY_MARGIN = 0x1000,    // the body gets a small margin
};

// The number of links after which TEXT_TO_HTML_LINK_LIMIT stops linking:
// linking stops once the count passes it.
constexpr int TEXT_TO_HTML_LINK_LIMIT_COUNT = 100;

// Converts the text in place. style is a zero-terminated list of CSS
// declarations for the outermost wrapper, or null for none (an empty text
// counts as a style).
//
// The text is escaped (UTF-16 input with TEXT_TO_HTML_WIDE: every character
// from 128 up as a character reference, double quotes kept; 8-bit input in
// the ANSI code page unless TEXT_TO_HTML_ESCAPED), line breaks become
// "<br>\r\n" unless a pre wrapper is asked for, leading spaces of each line
// and all but the last space of every run become "&nbsp;". Web addresses
// ("http://", "https://", "ftp://", lower case) become
// <a href="..."> links without a final '.' (unless the address has a query)
// or trailing "&nbsp;" and "&gt;"; e-mail addresses (with a mailto query
// after '?') that pass the address check and lie outside every web link
// become <a href="mailto:..."> links. A mailto query ends at a quote or an
// angle bracket, written or escaped, and the href is percent-encoded, so
// no text can leave the attribute.
void text_to_html(String& text, uint32_t options, const char* style = nullptr);

// text_to_html with options (options << 8) | TEXT_TO_HTML_NO_BODY |
// TEXT_TO_HTML_NO_HTML and no style: 1 UTF-16 input, 2 a div, 4 links in a
// new window, 8 a monospace div, 16 the body margin (though no body is
// made). The HTML editors convert pasted text with it.
void text_to_html_fragment(String& text, uint8_t options);

} // namespace kx
