#pragma once
// Reading RTF into plain data: a clean HTML fragment and the plain text.
//
// RTF reaches the rich-edit control from the clipboard and from received
// attachments, so the reader trusts nothing in it: it only reads. Embedded
// pictures and objects are skipped by their lengths and never shown; field
// instructions other than HYPERLINK are ignored, and a HYPERLINK only gives
// its result an <a href> with the URL kept (escaped): the control decides
// what, if anything, opens. Group depth, the font and colour tables and
// \bin lengths are capped; past a cap the reading stops with a plain
// failure and what was read so far.
//
// The HTML carries inline styles only (bold, italic, underline,
// strike-through, sub- and superscript, font size, text and background
// colour on <span>; alignment and indents on <p>), <a href> for links and
// <table><tr><td> for table rows. The plain text ends every paragraph with
// "\n" (a line break inside a paragraph is "\n" too), every table cell with
// "\t" and every table row with "\n".

#include <string>
#include <string_view>

namespace kx {

struct RtfReadResult {
    bool ok = false; // false: a plain failure (error says why); html/text may still hold what was read
    std::string error;
    std::string html;    // clean HTML fragment: text escaped, inline styles only, <a href> for HYPERLINK fields, <table> for \trowd..\row
    std::u16string text; // the plain text read (paragraphs ended by "\n")
};

RtfReadResult rtf_read(std::string_view rtf);

} // namespace kx
