#pragma once
// The two source rewrites of the HTML source editor, and the style-sheet
// compaction they use.
//
// html_format lays a document out: line breaks around block elements (as
// the element table's layout flags say), runs of spaces and tabs made one
// space. html_compact makes a message smaller: blanks between blocks,
// comments and the blanks inside style declarations go, each run of
// blanks in text becomes one space. Both walk the document piece by piece
// with the tag scanner, write every tag in its short form
// (HtmlTag::to_text_compact) and leave the content of pre elements alone.
// A tag a browser reads further than the scanner (a quoted value holding a
// '>') is written back byte for byte, and a '<' that begins no tag stays
// text.
//
// Pure functions of their text; any thread.

namespace kx {

class String;

// Formats the document in place.
void html_format(String& html);
// Compacts the document in place.
void html_compact(String& html);
// A style sheet with each rule written "selector{declarations}" (the
// declarations by css_declarations_compact), at-rules as they were read,
// nothing between rules; text after the last complete rule, or after an
// unclosed comment, is dropped.
void css_compact(String& sheet);
// A declaration list without the blanks around names, colons, values and
// semicolons, and without its final ';' ("color : red ;  margin: 0 ;"
// gives "color:red;margin:0"); text after the last declaration that holds
// no ':' is dropped.
void css_declarations_compact(String& list);

} // namespace kx
