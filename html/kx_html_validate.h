#pragma once
// The HTML validator: a practical checker for hand-written mail HTML, not a
// conformance checker. One pass over the tags and the text between them
// with the tag scanner and the element and attribute tables: it knows which
// attributes each element allows, which elements may stay open, and it
// counts the head, html and body elements.
//
// The checked text may come from a received message: any bytes give a list
// of findings (possibly empty) in time linear in the text, whatever the
// nesting.
//
// Reentrant: the tables it reads are constant.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <vector>

namespace kx {

class HtmlTag;

// One finding.
struct HTML_SyntaxProblem {
    String text;              // the message
    int32_t position = 0;     // byte offset: the offending character, the tag's '<', or 0 for the document
    bool is_warning = false;  // false: an error
};

// Checks the text and appends the findings in the order found.
void html_validate(const String& html, Vector<HTML_SyntaxProblem>& problems);

// Checks the tag's value of the attribute row (when the tag has it) against
// the row's value type, a warning at position when it fails, and removes
// the attribute from the tag whatever the result.
void html_validate_attribute(HtmlTag& tag, int row, Vector<HTML_SyntaxProblem>& problems, int32_t position);

// "Validate HTML - 1 error, 2 warnings": the title of a list of findings.
String html_validate_title(const Vector<HTML_SyntaxProblem>& problems);

// Where each UTF-16 unit of the text begins in html_from_wide_7bit's copy
// of it (one more entry for the end): a character from 128 up becomes the
// longer "&#N;", so the copy's offsets run ahead of the text's own.
void html_7bit_unit_offsets(const char16_t* text, int units, std::vector<int32_t>& starts);
// The unit of the text at a byte offset of the 7-bit copy, through the
// offsets above: the character whose copy holds the offset.
int32_t html_7bit_offset_to_unit(const std::vector<int32_t>& starts, int32_t offset);

} // namespace kx
