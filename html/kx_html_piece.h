#pragma once
// The tag scanner as the source rewriters use it: the same text runs and
// tags, with the three places where a browser reads the markup differently
// from the scanner made safe to rewrite.
//
// - A '<' that no tag can begin with (a blank, a digit, '=' ...) is text,
//   as a browser reads it: "a < b" stays text and the tag after it stays a
//   tag of its own.
// - A tag whose quoted value holds a '>' ends, for a browser, after the
//   closing quote; the scanner stops at that '>'. The piece then runs to
//   the browser's end and is marked verbatim: written back as it was, since
//   rewriting the scanner's half would close the value early and turn the
//   rest of it into markup.
// - A tag that reaches the end of the document without its '>' is verbatim
//   too (a rewrite would invent the '>').
// - The content of script and style elements is text up to the element's
//   end tag, whatever '<' it holds ("if (a<b)" is no tag).
//
// Reentrant: the caller owns the position and the record.

#include "core/string/kx_string.h"
#include "html/kx_html_tag.h"

namespace kx {

struct HtmlPiece {
    // The text before the tag (the '<' read as text included).
    String text;
    // The parsed tag; an empty name when the run ended without one.
    HtmlTag tag;
    // Index of the tag's '<' (-1: none) and just after the tag.
    int tag_start = -1;
    int tag_end = -1;
    // The tag must be written back as its source bytes.
    bool verbatim = false;
    // The text is the content of a script or style element.
    bool raw_text = false;
    // After a script or style start tag: the name whose end tag ends the
    // next piece's text. Kept from call to call in the same record.
    const char* raw_until = nullptr;
};

// The next text run and tag from position; false at the end (position
// past the end or negative). position moves past the piece. Walk a
// document with one record from its start (it remembers an open script
// or style element).
bool html_piece_next(const String& document, int& position, HtmlPiece& piece);

// Writes the tag of the piece: its source bytes when verbatim, else
// HtmlTag::to_text_compact.
void html_piece_tag_compact(const String& document, const HtmlPiece& piece, String& out);

} // namespace kx
