#pragma once
// Markup read where an HTML5 browser reads it, for the cleaner.
//
// The tag scanner (kx_html_tag.h) ends a tag at its first '>' and takes
// every "<!" for a comment; a browser does neither. Whatever the cleaner
// lets through is read by a browser, so the cleaner cuts the document where
// the browser's tokenizer does: a quoted '>' stays inside its tag,
// "<script/src=x>" is a script with an attribute, "<!-->" is a whole
// comment, "</ x>" a bogus comment, and a '<' that no tag can begin with is
// text. Only boundaries are found; nothing is decoded or copied.
//
// Pure functions of their arguments; any thread.

#include <vector>

namespace kx {

enum MarkupKind : int {
    MARKUP_START,
    MARKUP_END,
    MARKUP_COMMENT,     // "<!--" ... "-->" (also "<!-->", "<!--->", "--!>")
    MARKUP_DECLARATION, // "<!" anything else: the doctype, "<![if ...]>", "<![CDATA["
    MARKUP_BOGUS,       // "<?" ... '>', "</" and a non-letter ... '>', "</>"
};

// One attribute of a tag, as offsets into the document.
struct MarkupAttr {
    int name_start;
    int name_end;
    int value_start; // -1 when the attribute has no value
    int value_end;
};

struct MarkupToken {
    int kind = MARKUP_START;
    int start = 0;             // the '<'
    int end = 0;               // after the '>' (or the comment's end mark); the document's end when unclosed
    bool complete = false;     // closed before the document ended
    bool self_closing = false; // "/>"
    bool cdata = false;        // "<![CDATA[": a section in SVG and MathML, a bogus comment elsewhere
    int name_start = 0;        // a start or end tag's name; for the others what follows '<'
    int name_end = 0;
    std::vector<MarkupAttr> attrs; // in document order, repeated names included
};

// Reads the markup at d[lt] == '<' of the n bytes at d. False when that '<'
// begins no markup and is text ("a < b", "<3", a '<' at the end).
bool markup_token_read(const char* d, int n, int lt, MarkupToken& t);

// Whether d[a, b) equals the lower-case word, ignoring ASCII case.
bool markup_range_is(const char* d, int a, int b, const char* word);

// The '<' of the first "</name" followed by a blank, '/' or '>' from the
// position, where a browser ends the content of a text-only element (style,
// title, textarea, ...); -1 when there is none.
int markup_text_end(const char* d, int n, int from, const char* name);

} // namespace kx
