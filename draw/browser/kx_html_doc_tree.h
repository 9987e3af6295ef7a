#pragma once
// The document tree of an HTML view: what the view shows and, later, what
// its editing commands change.
//
// A document from outside is read with the HTML toolkit's markup scanner
// (kx_html_markup.h: tags cut where an HTML5 browser cuts them) and built
// into a tree by the HTML5 tree rules that decide where an element goes
// (a block start tag closes an open paragraph, a list item closes the list
// item before it, rows and cells get their table parts, content that a
// table may not hold goes before the table). While it is built, the tree
// is cleaned: whatever could run, fetch a document or break the layout
// engine never enters it, whatever the caller's own cleaning did before.
//
// - Scripts, objects, embeds, applets, frames, forms and their fields,
//   media, SVG and MathML go with their content; every on... attribute goes;
//   other unknown elements lose their tags and keep their content. A
//   fieldset and its legend stay (a group box holds no field of its own).
// - Elements deeper than HTML_TREE_DEPTH_MAX are left out; their text stays.
//   Tables deeper than HTML_TREE_TABLE_DEPTH_MAX become divs, and so do
//   tables inside tables past the layout budget (HTML_TREE_TABLE_WORK_MAX).
// - Spans are whole numbers from 1 to 1,000; sizes, borders and paddings,
//   in attributes and in CSS, are clamped; CSS gradients become their first
//   colour; expression(), bindings and script addresses leave the CSS.
// - Text is UTF-8: references decoded, bad bytes U+FFFD, NUL left out,
//   line ends LF.
//
// The tree is written back (serialize) so that an HTML5 parser reading the
// text builds this same tree: explicit html, head, body and tbody, every
// element closed, no paragraph inside a paragraph. With HTML_TREE_NIDS
// each element carries its node number as data-nid, so that the layout
// engine's boxes map back to the tree.
//
// Plain data: one thread at a time per tree.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// The deepest an element may stand (html is 1).
constexpr int HTML_TREE_DEPTH_MAX = 200;
// The most tables that stand one inside another; deeper ones are built as
// divs (the layout engine measures a nested table's content again for each
// table around it, which grows exponentially with the depth).
constexpr int HTML_TREE_TABLE_DEPTH_MAX = 8;
// The layout budget of nested tables. The layout engine lays a table's
// cells out up to three times (at their narrowest, their widest, their
// final width) each time the table itself is laid out, so the work on what
// stands under n tables grows as up to 3^n; and each line it places climbs
// the element's ancestors up to its table cell. The work is counted as:
// each element and each word weighs (16 + the levels between it and its
// table cell) times 3 for each table around it (2 for a one-column table
// whose width is a percentage, 1 for one whose width is in pixels), less
// what it would weigh with no tables. When the tables inside the outermost
// ones add more than HTML_TREE_TABLE_WORK_MAX to that, the innermost level
// of tables becomes divs (the table and its parts), then the next, until
// it fits: their text stays, the outermost tables always keep their boxes.
// Ordinary mail (a few levels of tables around its text) stays far under.
constexpr int64_t HTML_TREE_TABLE_WORK_MAX = 4000000;
// The most columns or rows one cell may span.
constexpr int HTML_TREE_SPAN_MAX = 1000;

struct HtmlDocNode {
    int32_t parent = -1;
    std::vector<int32_t> children;
    // An element's lower-case name; empty for a text node.
    std::string name;
    // A text node's characters (UTF-8, references decoded).
    std::string text;
    // An element's attributes in source order, names lower case, values
    // decoded (UTF-8); each name once.
    std::vector<std::pair<std::string, std::string>> attributes;

    bool is_text() const { return name.empty(); }
    const std::string* attribute(const char* key) const;
};

// Options of HtmlDocTree::serialize.
enum : unsigned {
    HTML_TREE_NIDS = 0x1,   // each element gets data-nid="its node number"
    HTML_TREE_QUIRKS = 0x2, // presentational attributes also written as inline CSS (the view's e-mail quirks)
};

// With HTML_TREE_QUIRKS, each cell of a table with a cellpadding carries
// the padding as this attribute (a CSS length) instead of inline CSS: the
// layout engine applies it as a presentational hint, below the document's
// own style sheets and style attributes, as browsers do.
constexpr const char* HTML_TREE_CELL_PADDING = "data-kx-cellpadding";

class HtmlDocTree {
public:
    // Node 0 is html, 1 head, 2 body.
    std::vector<HtmlDocNode> nodes;

    HtmlDocTree() { clear(); }

    // Empties the tree to html, head and body.
    void clear();
    // Builds the tree from the document's bytes (UTF-8; bad sequences read
    // as U+FFFD), replacing what it held.
    void parse(const char* bytes, size_t n);
    void parse(const std::string& text) { parse(text.data(), text.size()); }

    // The document as HTML (see above), starting with the HTML5 doctype.
    void serialize(std::string& out, unsigned options = 0) const;
    // One line per node, indented two blanks per level: an element as its
    // name and its attributes (name="value", in source order), a text node
    // as its characters in double quotes (\n for a line feed, \" and \\).
    // With nids each element's data-nid comes first among its attributes,
    // as serialize writes it. An HTML5 parser's tree of the serialized text
    // dumps the same.
    void dump(std::string& out, bool nids = false) const;

    // The title element's text, blanks collapsed; empty without one.
    std::string title() const;
    // How deep the node stands (html is 1).
    int depth(int node) const;
    int element_count() const;

    static constexpr int32_t HTML = 0;
    static constexpr int32_t HEAD = 1;
    static constexpr int32_t BODY = 2;
};

// CSS from a document, cleaned as the tree cleans it: declarations (a style
// attribute) or a whole style sheet (sheet true).
void html_tree_css_clean(std::string& css, bool sheet);

} // namespace kx
