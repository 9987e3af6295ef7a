// The editing commands of the browser host and their states: character
// formatting, fonts and colours, alignment, indenting, links, and the
// numbered commands of Windows' editor.
//
// The markup written is one set, kept whatever a document held before:
// b, i, u, s, sub, sup; font with face, size or color; span with a
// background-color; a with href; blockquote for indenting; text-align and
// position in the inline style of blocks. The states also read what other
// mailers write (strong, em, strike, del, CSS font-weight and font-style,
// text-decoration, vertical-align).
//
// A formatting command works on the designer's selection: the text nodes
// are split at its ends, so that an element only ever covers whole
// selected leaves (text nodes and pictures). A caret inside a word formats
// that word. Every command is one undo unit and one layout.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "client/browser/html_link_window.h"
#include "client/browser/html_tree_steps.h"
#include "draw/browser/kx_html_tree_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace ostrel {

namespace {

using kx::HtmlDocNode;
using kx::HtmlDocTree;
using kx::HtmlTreePointer;
using kx::HtmlTreeUnits;

// --- Tree steps ---------------------------------------------------------------------

using namespace html_tree;

// The element goes; what it held stands where it stood. (The node stays in
// the table, detached, so that node numbers do not move.)
void lift(HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    int32_t i = index_in_parent(t, id);
    // The child list is copied before the element is emptied, because the loop still needs it
    // afterwards. The rising i keeps the children in order: an element at index 2 with three
    // children leaves them at 2, 3 and 4.
    const std::vector<int32_t> kids = at(t, id).children;
    at(t, id).children.clear();
    unlink(t, id);
    for (int32_t k : kids)
        insert_child(t, p, i++, k);
    at(t, id) = HtmlDocNode();
}

// Cuts a text node at a byte offset: node keeps the bytes before off, and a new text node right
// after it takes the rest and is the answer. "Hello" cut at 2 leaves "He" in node and "llo" in the
// new one. off must not pass the end of the text, or substr throws.
int32_t text_split(HtmlDocTree& t, int32_t node, int32_t off)
{
    const int32_t right = node_new(t, "");
    at(t, right).text = at(t, node).text.substr(static_cast<size_t>(off));
    at(t, node).text.resize(static_cast<size_t>(off));
    insert_child(t, at(t, node).parent, index_in_parent(t, node) + 1, right);
    return right;
}

// Neighbouring text nodes become one and empty ones go, as a parser reads
// the written document.
void normalize(HtmlDocTree& t, int32_t id)
{
    // An explicit stack instead of recursion. The order in which elements are taken does not
    // matter, since merging happens among the children of one parent.
    std::vector<int32_t> todo{id};
    while (!todo.empty()) {
        const int32_t e = todo.back();
        todo.pop_back();
        auto& kids = at(t, e).children;
        for (size_t i = 0; i < kids.size();) {
            const int32_t k = kids[i];
            HtmlDocNode& n = at(t, k);
            if (n.is_text()) {
                // The index stays where it is after an erase, because the next child has moved
                // into this slot. With "ab", "" and "c", the empty node goes at index 1, then "c"
                // arrives at index 1 and is added to "ab", which leaves one node "abc".
                if (n.text.empty() || (i > 0 && at(t, kids[i - 1]).is_text())) {
                    if (!n.text.empty())
                        at(t, kids[i - 1]).text += n.text;
                    n = HtmlDocNode();
                    kids.erase(kids.begin() + static_cast<long>(i));
                    continue;
                }
            } else {
                todo.push_back(k);
            }
            ++i;
        }
    }
}

// Null-terminated, as is_block walks it to the end marker. Indenting uses the list to tell where a
// run of inline content stops, format_clear to tell which elements must not be split, and
// alignment_at to decide where an align attribute means text alignment.
const char* const BLOCKS[] = {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd",
                              "details", "dir", "div", "dl", "dt", "figcaption", "figure", "footer", "h1", "h2",
                              "h3", "h4", "h5", "h6", "header", "hgroup", "html", "li", "main", "menu", "nav", "ol",
                              "p", "pre", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead",
                              "tr", "ul", "colgroup", "hr", nullptr};

bool is_block(const std::string& n)
{
    for (const char* const* p = BLOCKS; *p; ++p)
        if (n == *p)
            return true;
    return false;
}

// What a format can be wrapped around: nodes with nothing inside to descend into. hr is left out,
// in step with range_leaves, which passes over it as well.
bool is_leaf(const HtmlDocNode& n) { return n.is_text() || n.name == "img" || n.name == "br"; }

std::string lower(std::string s)
{
    // tolower is undefined for negative values, so bytes from 0x80 up must go through unsigned
    // char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A property of an element's inline style, its text unchanged; empty when none.
std::string style_raw(const HtmlDocTree& t, int32_t e, const char* property)
{
    std::string v;
    // A failed lookup answers an empty string whatever the call may have left in v; the callers
    // take empty to mean that the property is not there.
    if (element_style_property_get(t, e, property, v) != BH_S_OK)
        v.clear();
    return v;
}

// The same, lower case (for keywords).
std::string style_of(const HtmlDocTree& t, int32_t e, const char* property)
{
    std::string v;
    if (element_style_property_get(t, e, property, v) != BH_S_OK)
        v.clear();
    return lower(v);
}

void attribute_erase(HtmlDocNode& n, const char* name)
{
    auto& a = n.attributes;
    a.erase(std::remove_if(a.begin(), a.end(), [&](const auto& x) { return x.first == name; }), a.end());
}

// --- What an element says about a format -----------------------------------------

enum Format {
    // The order is relied on. The values index FORMATS and the STYLE table in strip, and format_of
    // casts a row number back to this type. The toggles stand first, so f <= F_SUP means a toggle,
    // and f <= F_BACK means a format that can wait at a caret for typed text. A new format must
    // keep these ranges and both tables in step.
    F_BOLD,
    F_ITALIC,
    F_UNDERLINE,
    F_STRIKE,
    F_SUB,
    F_SUP,
    F_FACE,
    F_SIZE,
    F_COLOR,
    F_BACK,
    F_LINK,
};

struct FormatInfo {
    const char* command;
    const char* tag;       // what the command writes
    // Null where the tag alone carries the format, and also for BackColor, whose value sits in the
    // style. strip takes null to mean that there is no attribute to erase.
    const char* attribute; // the attribute of that tag that holds the value
    const char* title;     // the undo unit's name
};

const FormatInfo FORMATS[] = {
    {"Bold", "b", nullptr, "Bold"},
    {"Italic", "i", nullptr, "Italic"},
    {"Underline", "u", nullptr, "Underline"},
    {"StrikeThrough", "s", nullptr, "Strikethrough"},
    {"Subscript", "sub", nullptr, "Subscript"},
    {"Superscript", "sup", nullptr, "Superscript"},
    {"FontName", "font", "face", "Font"},
    {"FontSize", "font", "size", "Font Size"},
    {"ForeColor", "font", "color", "Font Color"},
    {"BackColor", "span", nullptr, "Background Color"},
    {"CreateLink", "a", "href", "Hyperlink"},
};

// Turns a CSS weight into a number so that declares can compare it. Relative words get fixed
// weights, whatever surrounds them. A word that is not known here, such as inherit, gives 0
// through atoi, and declares then treats the style as silent.
int weight_of(const std::string& v)
{
    if (v == "bold" || v == "bolder")
        return 700;
    if (v == "normal" || v == "lighter")
        return 400;
    return std::atoi(v.c_str());
}

// +1: the element sets the format, -1: it takes it away, 0: says nothing.
int declares(const HtmlDocTree& t, int32_t e, Format f)
{
    const HtmlDocNode& n = at(t, e);
    if (n.is_text())
        return 0;
    switch (f) {
    case F_BOLD: {
        // The inline style is asked before the tag, as it wins in CSS: a b element with
        // font-weight normal answers -1, not +1. A weight of 600 or more counts as bold, 500 takes
        // bold away, and an unusable value leaves the decision to the tag.
        const std::string w = style_of(t, e, "font-weight");
        if (!w.empty() && weight_of(w) > 0)
            return weight_of(w) >= 600 ? 1 : -1;
        return n.name == "b" || n.name == "strong" ? 1 : 0;
    }
    case F_ITALIC: {
        const std::string s = style_of(t, e, "font-style");
        if (s == "italic" || s == "oblique")
            return 1;
        if (s == "normal")
            return -1;
        return n.name == "i" || n.name == "em" ? 1 : 0;
    }
    case F_UNDERLINE:
        // There is no -1 here or for strike-through: in CSS a decoration set on an ancestor is
        // drawn through its descendants, and a descendant cannot call it off. The text is
        // searched, not compared, because one property may hold both words, as in "underline
        // line-through".
        return n.name == "u" || style_of(t, e, "text-decoration").find("underline") != std::string::npos ? 1 : 0;
    case F_STRIKE:
        return n.name == "s" || n.name == "strike" || n.name == "del" ||
                       style_of(t, e, "text-decoration").find("line-through") != std::string::npos
                   ? 1
                   : 0;
    case F_SUB:
    case F_SUP: {
        const char* tag = f == F_SUB ? "sub" : "sup";
        const std::string v = style_of(t, e, "vertical-align");
        // Another vertical-align counts as taking the format away, so a style of super inside a
        // sub element answers -1 for subscript and +1 for superscript.
        if (!v.empty())
            return v == (f == F_SUB ? "sub" : "super") ? 1 : -1;
        return n.name == tag ? 1 : 0;
    }
    case F_FACE:
        return (n.name == "font" && n.attribute("face")) || !style_of(t, e, "font-family").empty() ? 1 : 0;
    case F_SIZE:
        // The size attribute is the sole source here. command_value depends on that: it
        // dereferences the attribute of the element found for F_SIZE without testing it, so
        // accepting CSS font-size here would need a change there too.
        return (n.name == "font" && n.attribute("size")) ? 1 : 0;
    case F_COLOR:
        return (n.name == "font" && n.attribute("color")) || !style_of(t, e, "color").empty() ? 1 : 0;
    case F_BACK:
        return !style_of(t, e, "background-color").empty() ? 1 : 0;
    case F_LINK:
        // Any anchor: a link inside an anchor is cut in two by every HTML
        // reader.
        return n.name == "a" ? 1 : 0;
    }
    return 0;
}

// The element nearest up from a node that says something about a format
// (-1: none).
int32_t declaring(const HtmlDocTree& t, int32_t node, Format f)
{
    // The walk starts at the node itself and ends below the html element. It stops at -1 answers
    // as well as +1, so that a nearer element which takes a format away hides a farther one that
    // gives it.
    for (int32_t e = node; e >= 0 && e != HtmlDocTree::HTML; e = at(t, e).parent)
        if (declares(t, e, f) != 0)
            return e;
    return -1;
}

bool has_format(const HtmlDocTree& t, int32_t node, Format f)
{
    // The nearest word counts: text in a span with font-weight normal inside a b element is not
    // bold.
    const int32_t e = declaring(t, node, f);
    return e >= 0 && declares(t, e, f) > 0;
}

// The element with the format taken out (its tag, attribute or style);
// false when nothing of it would be left to write.
bool strip(HtmlDocTree& t, int32_t e, Format f)
{
    HtmlDocNode& n = at(t, e);
    const FormatInfo& info = FORMATS[f];
    // Indexed by Format, so its order must follow the enum. The last entry is null because a link
    // has no style property.
    static const char* const STYLE[] = {"font-weight", "font-style", "text-decoration", "text-decoration",
                                        "vertical-align", "vertical-align", "font-family", "font-size", "color",
                                        "background-color", nullptr};
    // An anchor is dropped as a whole, whatever other attributes it carries; format_clear then
    // puts nothing back around the selected leaves.
    if (f == F_LINK)
        return false;
    if (STYLE[f])
        element_style_property_remove(t, e, STYLE[f]);
    if (info.attribute)
        attribute_erase(n, info.attribute);
    // Asked after the style and the attribute are gone, so what still speaks for the format is the
    // tag. The names are tested as well as declares, so that the older spellings strong, em,
    // strike and del are caught too.
    const bool tag_is_format = declares(t, e, f) > 0 || n.name == info.tag ||
                               (f == F_BOLD && n.name == "strong") || (f == F_ITALIC && n.name == "em") ||
                               (f == F_STRIKE && (n.name == "strike" || n.name == "del"));
    // For formats whose tag is the format itself. The element goes if it carried nothing else;
    // otherwise it turns into a span so that its other attributes live on: a b element with a
    // class becomes a span with that class. A font element keeps its name here, since it may still
    // hold a face, size or colour.
    if (tag_is_format && !info.attribute && f != F_BACK) {
        if (n.attributes.empty())
            return false;
        n.name = "span";
    }
    // A font, span or a without attributes does nothing to its text, so the caller need not write
    // it. An element with a meaning of its own, such as an i that lost a bold style, stays.
    return !((n.name == "font" || n.name == "span" || n.name == "a") && n.attributes.empty());
}

// --- The selection as leaves ----------------------------------------------------

// The leaves between two places in document order, text nodes split so
// that each is whole.
std::vector<int32_t> range_leaves(HtmlDocTree& t, int32_t from, int32_t to)
{
    HtmlTreeUnits u(t);
    const auto& units = u.units();
    // The pieces are gathered first and the nodes split afterwards, because the units describe the
    // tree as it was before the splits.
    std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> pieces;
    for (int32_t i = from; i < to && static_cast<size_t>(i) < units.size(); ++i) {
        const auto& x = units[static_cast<size_t>(i)];
        if (x.kind == HtmlTreeUnits::BREAK)
            continue;
        if (x.kind == HtmlTreeUnits::OBJECT) {
            if (at(t, x.node).name != "hr")
                pieces.push_back({x.node, {0, 0}});
            continue;
        }
        // Touching units of one text node grow the last piece, so the node is cut at the ends of
        // the piece: units 2-3, 3-4 and 4-5 become one piece from 2 to 5.
        if (!pieces.empty() && pieces.back().first == x.node && pieces.back().second.second == x.start)
            pieces.back().second.second = x.end;
        else
            pieces.push_back({x.node, {x.start, x.end}});
    }
    std::vector<int32_t> leaves;
    for (const auto& piece : pieces) {
        int32_t node = piece.first;
        if (!at(t, node).is_text()) {
            leaves.push_back(node);
            continue;
        }
        // The far end is cut first, because both offsets count from the start of the node. For
        // "Hello world" and a piece from 2 to 5, the first cut leaves "Hello" in node, and the
        // second leaves "He" there and answers "llo", the selected leaf. Cutting at 2 first would
        // make the 5 wrong.
        if (static_cast<size_t>(piece.second.second) < at(t, node).text.size())
            text_split(t, node, piece.second.second);
        if (piece.second.first > 0)
            node = text_split(t, node, piece.second.first);
        leaves.push_back(node);
    }
    return leaves;
}

// The leaves of an element in document order.
std::vector<int32_t> leaves_of(const HtmlDocTree& t, int32_t e)
{
    std::vector<int32_t> out;
    // Each entry holds an element and the index of its next child, which gives document order
    // without recursion.
    std::vector<std::pair<int32_t, size_t>> stack{{e, 0}};
    while (!stack.empty()) {
        auto& top = stack.back();
        const auto& kids = at(t, top.first).children;
        if (top.second >= kids.size()) {
            stack.pop_back();
            continue;
        }
        // The index is moved on before the push below, since push_back may move the stack's
        // storage and leave top dangling.
        const int32_t k = kids[top.second++];
        if (is_leaf(at(t, k)))
            out.push_back(k);
        else
            stack.push_back({k, 0});
    }
    return out;
}

// Each leaf in a new element of that name; the new elements then join
// their neighbours of the same name and attributes. Answers the elements
// made.
std::set<int32_t> wrap_leaves(HtmlDocTree& t, const std::vector<int32_t>& leaves, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::set<int32_t> made;
    for (int32_t leaf : leaves) {
        // A leaf that is detached, or whose wrapper would lie deeper than the tree allows, is left
        // as it is; the other leaves are still wrapped.
        const int32_t parent = at(t, leaf).parent;
        if (parent < 0 || t.depth(parent) + 1 > kx::HTML_TREE_DEPTH_MAX)
            continue;
        const int32_t w = node_new(t, name);
        at(t, w).attributes = attributes;
        // The index is read before the leaf is unlinked, so that the wrapper takes exactly the
        // leaf's old place.
        const int32_t i = index_in_parent(t, leaf);
        unlink(t, leaf);
        insert_child(t, parent, i, w);
        insert_child(t, w, 0, leaf);
        made.insert(w);
    }
    // Attributes are compared as a list, so the same attributes in another order do not match and
    // the elements stay apart.
    auto same = [&](int32_t a, int32_t b) {
        return !at(t, a).is_text() && at(t, a).name == at(t, b).name && at(t, a).attributes == at(t, b).attributes;
    };
    // The set is walked by rising node number. With three new neighbours numbered 10, 11 and 12 in
    // document order, 11 empties itself into 10, then 12 finds 10 on its left and does the same,
    // which leaves one element. The parent test skips one that is no longer in the tree.
    for (int32_t w : made) {
        if (at(t, w).parent < 0)
            continue;
        const int32_t i = index_in_parent(t, w);
        const auto& kids = at(t, at(t, w).parent).children;
        // A following neighbour that is itself new is left alone here: it joins this one when its
        // own turn comes, through the branch for the left neighbour below.
        if (static_cast<size_t>(i) + 1 < kids.size() && same(kids[static_cast<size_t>(i) + 1], w) &&
            !made.count(kids[static_cast<size_t>(i) + 1])) {
            // An element of the document just after: the new one goes into it.
            const int32_t next = kids[static_cast<size_t>(i) + 1];
            const std::vector<int32_t> moved = at(t, w).children;
            at(t, w).children.clear();
            // Inserted from index 0 upwards, because w stood before next: its children must come
            // ahead of what next already holds, in their own order.
            for (size_t k = 0; k < moved.size(); ++k)
                insert_child(t, next, static_cast<int32_t>(k), moved[k]);
            unlink(t, w);
            at(t, w) = HtmlDocNode();
            continue;
        }
        if (i <= 0 || !same(kids[static_cast<size_t>(i) - 1], w))
            continue;
        const int32_t prev = kids[static_cast<size_t>(i) - 1];
        // Here w stood after its neighbour, so its children go on the end. The list is copied
        // because w's own is cleared before the moves.
        const std::vector<int32_t> moved = at(t, w).children;
        at(t, w).children.clear();
        for (int32_t k : moved)
            insert_child(t, prev, static_cast<int32_t>(at(t, prev).children.size()), k);
        unlink(t, w);
        at(t, w) = HtmlDocNode();
    }
    return made;
}

// Takes a format off the selected leaves: each inline element that gives
// it to them is split at the selection's ends, and the selected part loses
// the format (or the element). A block that gives it stays; the leaves get
// the opposite where CSS can say it.
void format_clear(HtmlDocTree& t, const std::vector<int32_t>& leaves, Format f)
{
    // The leaves must already be whole, as range_leaves makes them: an element is divided between
    // leaves here, and no text is cut.
    const std::set<int32_t> in_range(leaves.begin(), leaves.end());
    std::vector<int32_t> found;
    std::vector<int32_t> counter;
    // Climbs from each leaf towards the body and notes the inline elements that give the format,
    // nested ones included, since removing just the inner of two b elements would leave the text
    // bold. The first block that gives it ends the climb, and the leaf is noted for a counter
    // style instead.
    for (int32_t leaf : leaves)
        for (int32_t e = at(t, leaf).parent; e > HtmlDocTree::BODY; e = at(t, e).parent)
            if (declares(t, e, f) > 0) {
                if (is_block(at(t, e).name)) {
                    counter.push_back(leaf);
                    break;
                }
                if (std::find(found.begin(), found.end(), e) == found.end())
                    found.push_back(e);
            }
    for (int32_t e : found) {
        if (at(t, e).parent < 0)
            continue;
        // The element is removed whole and the format rebuilt around single leaves. With "two"
        // selected in a b element holding "one two three", the outside leaves "one " and " three"
        // get a b of their own again and "two" gets none. Elements nested inside stay in place, as
        // the new wrappers go directly around the leaves.
        std::vector<int32_t> inside;
        std::vector<int32_t> outside;
        for (int32_t leaf : leaves_of(t, e))
            (in_range.count(leaf) ? inside : outside).push_back(leaf);
        // Real copies, not references: strip changes the element and lift resets it, while the
        // wrapping below still needs both the old form and the stripped one.
        const std::string name = at(t, e).name;
        const auto attributes = at(t, e).attributes;
        const bool keep = strip(t, e, f);
        const std::string stripped_name = at(t, e).name;
        const auto stripped = at(t, e).attributes;
        lift(t, e);
        wrap_leaves(t, outside, name, attributes);
        if (keep)
            wrap_leaves(t, inside, stripped_name, stripped);
    }
    if (!counter.empty()) {
        // The counter style is nearer to the text than the block, so it wins both in CSS and in
        // declares. For the other formats css is null and nothing is written.
        const char* css = f == F_BOLD ? "font-weight: normal" : f == F_ITALIC ? "font-style: normal" : nullptr;
        if (css)
            wrap_leaves(t, counter, "span", {{"style", css}});
    }
}

// --- The designer's selection ---------------------------------------------------

// The places of the selection in order; a caret inside a word stands for
// that word. False when there is nothing to format.
bool format_range(const HtmlDesigner& d, const HtmlDocTree& t, int32_t& from, int32_t& to)
{
    HtmlTreeUnits u(t);
    // Pointers become place numbers here so that the two ends can be compared and put in order; a
    // selection may have been made backwards.
    from = u.place_of(d.anchor());
    to = u.place_of(d.caret());
    if (from > to)
        std::swap(from, to);
    if (from != to)
        return true;
    int32_t s = 0;
    int32_t e = 0;
    u.word_at(from, s, e);
    // The caret must stand strictly inside: for a word from place 4 to 9, a caret at 6 formats the
    // word, while one at 4 or 9 does not and the format waits for typed text.
    if (s >= from || e <= from)
        return false;
    const uint32_t c = u.unit_char(s);
    // Looks at the first character to refuse a run that is not a word, such as blanks or
    // punctuation. Characters from 0x80 up count as letters, and 'a' stands in for them because
    // isalnum is undefined beyond the range of unsigned char. The no-break space lies in that
    // range, so it is refused by its own test.
    if (c == 0 || c == ' ' || c == 0xA0 || !std::isalnum(c < 0x80 ? static_cast<int>(c) : 'a'))
        return false;
    from = s;
    to = e;
    return true;
}

// The node whose formatting the selection shows: at its start, or where a
// caret takes its formatting from.
int32_t format_node(const HtmlDesigner& d, const HtmlDocTree& t)
{
    HtmlTreeUnits u(t);
    int32_t a = u.place_of(d.anchor());
    int32_t c = u.place_of(d.caret());
    if (a > c)
        std::swap(a, c);
    // Takes the first unit that is not a break, so a selection that begins at the end of one
    // paragraph shows the formatting of the next one's text. With nothing but breaks selected, the
    // start is treated like a caret.
    if (a != c) {
        for (int32_t i = a; i < c; ++i) {
            const auto& x = u.units()[static_cast<size_t>(i)];
            if (x.kind != HtmlTreeUnits::BREAK)
                return x.node;
        }
    }
    return u.pointer_at(a).node;
}

// Accepts six hex digits with or without a leading #, and writes one form so that equal colours
// compare equal when wrappers are joined: "FF8000" and "#ff8000" both give "#ff8000". Colour names
// and three-digit forms are refused, and out is then left alone.
bool colour_text(const std::string& in, std::string& out)
{
    std::string v = in;
    if (!v.empty() && v[0] == '#')
        v.erase(0, 1);
    if (v.size() != 6)
        return false;
    for (char c : v)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    out = "#" + lower(v);
    return true;
}

// Names are compared with their exact case. The answer is the row in FORMATS, which is at once the
// Format value; -1 means that this is not a formatting command.
int format_of(const std::string& name)
{
    for (size_t i = 0; i < sizeof FORMATS / sizeof FORMATS[0]; ++i)
        if (name == FORMATS[i].command)
            return static_cast<int>(i);
    return -1;
}

// The two tables run in parallel. Their index is also the number alignment_at answers and the
// index of ALIGN_TITLES in design_command, so the four orders must stay the same.
const char* const ALIGN_COMMANDS[] = {"JustifyLeft", "JustifyCenter", "JustifyRight", "JustifyFull"};
const char* const ALIGN_VALUES[] = {"left", "center", "right", "justify"};

int align_of(const std::string& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == ALIGN_COMMANDS[i])
            return i;
    return -1;
}

// The alignment a node stands in: 0 left, 1 center, 2 right, 3 full.
int alignment_at(const HtmlDocTree& t, int32_t node)
{
    for (int32_t e = node; e > HtmlDocTree::HTML; e = at(t, e).parent) {
        const HtmlDocNode& n = at(t, e);
        if (n.is_text())
            continue;
        // Within one element the style comes before the align attribute, and that before the
        // center tag. The attribute counts on blocks alone, because on an img it places the
        // picture and does not align text.
        std::string v = style_of(t, e, "text-align");
        if (v.empty() && n.attribute("align") && is_block(n.name))
            v = lower(*n.attribute("align"));
        if (v.empty() && n.name == "center")
            v = "center";
        if (v == "center" || v == "middle" || v == "-webkit-center")
            return 1;
        if (v == "right" || v == "end")
            return 2;
        if (v == "justify")
            return 3;
        if (v == "left" || v == "start")
            return 0;
    }
    // Reached when no element up to the html element gives a value known here; a value such as
    // inherit is passed over and the climb goes on.
    return 0;
}

// The blocks the selection touches, in document order.
std::vector<int32_t> selected_blocks(const HtmlDesigner& d, const HtmlDocTree& t)
{
    HtmlTreeUnits u(t);
    int32_t a = u.place_of(d.anchor());
    int32_t c = u.place_of(d.caret());
    if (a > c)
        std::swap(a, c);
    std::vector<int32_t> out;
    // The end place is included, unlike in the loops over units, so that a plain caret still
    // yields the block it stands in. The search in out keeps a block from being listed once per
    // place.
    for (int32_t p = a; p <= c; ++p) {
        const int32_t b = u.block_at(p);
        if (b >= 0 && std::find(out.begin(), out.end(), b) == out.end())
            out.push_back(b);
    }
    return out;
}

// The element that absolute positioning works on: the control selection,
// else the block around the selection's start (never the body).
int32_t positioned_element(BrowserHost& host)
{
    HtmlDesigner* d = host.designer();
    if (!d)
        return -1;
    if (d->control() >= 0)
        return d->control();
    const HtmlDocTree& t = host.tree();
    HtmlTreeUnits u(t);
    // The smaller of the two places is the start, whichever way the selection was made.
    const int32_t b = u.block_at(std::min(u.place_of(d->anchor()), u.place_of(d->caret())));
    return b > HtmlDocTree::BODY ? b : -1;
}

// Answers false and leaves out untouched when the value is neither a number nor text. The
// Overwrite command counts on that: it sets its default first and lets a given value replace it.
// Text other than true, 1 or on means false.
bool value_true(const BrowserHost::CommandValue& v, bool& out)
{
    if (v.kind == BrowserHost::CommandValue::NUMBER) {
        out = v.number != 0;
        return true;
    }
    if (v.kind == BrowserHost::CommandValue::TEXT) {
        const std::string s = lower(v.text);
        out = s == "true" || s == "1" || s == "on";
        return true;
    }
    return false;
}

// Checks a command's value and turns it into the attributes of the new element. Callers run it
// before they touch the tree, so a bad value changes nothing. The toggles ignore the value and get
// no attributes.
int32_t format_attributes(Format f, const BrowserHost::CommandValue& value,
                          std::vector<std::pair<std::string, std::string>>& attributes)
{
    using CommandValue = BrowserHost::CommandValue;
    switch (f) {
    case F_FACE:
        if (value.kind != CommandValue::TEXT || value.text.empty())
            return BH_E_INVALIDARG;
        attributes = {{"face", value.text}};
        break;
    case F_SIZE: {
        // Text goes through atoi: "5" gives 5, while "large" gives 0 and is refused by the range
        // test, as is a command without a value.
        int32_t size = value.kind == CommandValue::NUMBER ? value.number
                       : value.kind == CommandValue::TEXT ? std::atoi(value.text.c_str())
                                                          : 0;
        if (size < 1 || size > 7)
            return BH_E_INVALIDARG;
        attributes = {{"size", std::to_string(size)}};
        break;
    }
    case F_COLOR:
    case F_BACK: {
        std::string colour;
        if (value.kind != CommandValue::TEXT || !colour_text(value.text, colour))
            return BH_E_INVALIDARG;
        if (f == F_COLOR)
            attributes = {{"color", colour}};
        else
            attributes = {{"style", "background-color: " + colour}};
        break;
    }
    case F_LINK:
        if (value.kind != CommandValue::TEXT || value.text.empty())
            return BH_E_INVALIDARG;
        attributes = {{"href", value.text}};
        break;
    default:
        break;
    }
    return BH_S_OK;
}

// A format over the places from and to: a toggle comes off when all of the
// text has it, else goes on where it lacks; a value replaces the one the
// text had.
void format_apply(HtmlDocTree& tree, int32_t from, int32_t to, Format f,
                  const std::vector<std::pair<std::string, std::string>>& attributes)
{
    // Values always go on, also when the text already has one; turning off because everything has
    // it is for toggles alone.
    const bool toggle = f <= F_SUP;
    const std::vector<int32_t> leaves = range_leaves(tree, from, to);
    // Without leaves this starts out false. The command then takes the other branch, where the
    // empty list leaves nothing to wrap.
    bool all = !leaves.empty();
    for (int32_t leaf : leaves)
        all = all && has_format(tree, leaf, f);
    if (toggle && all) {
        format_clear(tree, leaves, f);
    } else {
        // The old value comes off first, so that the new element replaces the old one instead of
        // nesting with it.
        if (!toggle)
            format_clear(tree, leaves, f);
        // Subscript and superscript exclude each other.
        if (f == F_SUB || f == F_SUP)
            format_clear(tree, leaves, f == F_SUB ? F_SUP : F_SUB);
        // Asked after the clearing above, which may have changed what a leaf has. For a toggle
        // over mixed text, the leaves that have the format are left alone: with "one" bold and
        // "two" plain, just "two" is wrapped, and its b can then join the neighbour.
        std::vector<int32_t> todo;
        for (int32_t leaf : leaves)
            if (!toggle || !has_format(tree, leaf, f))
                todo.push_back(leaf);
        wrap_leaves(tree, todo, FORMATS[f].tag, attributes);
    }
    // Must come last: merging resets the text nodes it empties, and the leaf numbers held above
    // would then name blank nodes.
    normalize(tree, HtmlDocTree::BODY);
}

// Alignment (align 0 to 3), "Indent" or "Outdent" over the blocks the
// selection touches; true when the tree changed.
bool blocks_command(HtmlDocTree& tree, const HtmlTreeUnits& u, const std::string& n, int align,
                    const std::vector<int32_t>& blocks, int32_t anchor_place, int32_t caret_place)
{
    // u and the two places describe the tree as it was before the command. Nodes found through u
    // can still be used after earlier moves in the loops below, since moving a node does not
    // change its number.
    bool changed = false;
    if (align >= 0) {
        for (int32_t b : blocks)
            if (b >= HtmlDocTree::BODY && element_text_align_set(tree, b, ALIGN_VALUES[align]) == BH_S_OK)
                changed = true;
    } else if (n == "Indent") {
        // Blocks in a blockquote (list items in a list of their own,
        // one level deeper); neighbours share one.
        std::vector<int32_t> targets;
        for (int32_t b : blocks) {
            int32_t tgt = b;
            const std::string& bn = at(tree, b).name;
            // These hold text directly but are not moved themselves: the body and table cells must
            // stay where they are, so their content is wrapped instead of them.
            if (bn == "body" || bn == "td" || bn == "th" || bn == "blockquote" || bn == "dd") {
                // Text straight in a container: the run of it around the
                // selection goes in a paragraph-less blockquote.
                tgt = -1;
                int32_t leaf = -1;
                for (int32_t p = std::min(anchor_place, caret_place); p <= std::max(anchor_place, caret_place); ++p)
                    if (u.block_at(p) == b) {
                        leaf = u.pointer_at(p).node;
                        break;
                    }
                // Climbs from the selected leaf to the direct child of b that holds it, because
                // siblings can be gathered at that level alone. A block with no such child is
                // skipped.
                int32_t child = leaf;
                while (child >= 0 && at(tree, child).parent != b)
                    child = at(tree, child).parent;
                if (child < 0)
                    continue;
                auto& kids = at(tree, b).children;
                int32_t from = index_in_parent(tree, child);
                int32_t to = from + 1;
                auto inl = [&](int32_t k) {
                    const HtmlDocNode& x = at(tree, k);
                    return x.is_text() || (!is_block(x.name) && x.name != "table");
                };
                // The run grows both ways over inline siblings, so a line is not torn apart. With
                // children text, b, text, p and the caret in the b, from becomes 0 and to becomes
                // 3; the p stays outside.
                while (from > 0 && inl(kids[static_cast<size_t>(from) - 1]))
                    --from;
                while (static_cast<size_t>(to) < kids.size() && inl(kids[static_cast<size_t>(to)]))
                    ++to;
                if (tree.depth(b) + 1 + 1 > kx::HTML_TREE_DEPTH_MAX)
                    continue;
                // Copied before anything moves, since unlinking shrinks the list that kids refers
                // to. Once the run is gone, from is the place where the blockquote belongs.
                const std::vector<int32_t> moved(kids.begin() + from, kids.begin() + to);
                const int32_t q = node_new(tree, "blockquote");
                at(tree, q).attributes = {{"style", "margin-right: 0px"}};
                for (int32_t m : moved)
                    unlink(tree, m);
                insert_child(tree, b, from, q);
                for (int32_t m : moved)
                    insert_child(tree, q, static_cast<int32_t>(at(tree, q).children.size()), m);
                changed = true;
                continue;
            }
            targets.push_back(tgt);
        }
        // Only the outermost targets, grouped by neighbours.
        std::vector<int32_t> top;
        // A target inside another target is dropped, or it would be indented twice: with both a
        // list item and a paragraph in it touched, the item alone moves and takes the paragraph
        // along.
        for (int32_t tg : targets) {
            bool inner = false;
            for (int32_t other : targets)
                for (int32_t e = at(tree, tg).parent; e >= 0 && !inner && other != tg; e = at(tree, e).parent)
                    inner = e == other;
            if (!inner)
                top.push_back(tg);
        }
        std::vector<std::vector<int32_t>> groups;
        for (int32_t tg : top) {
            if (!groups.empty()) {
                // Joins a target to the last group when nothing but white space lies between them
                // under the same parent. Two paragraphs with a line break in the markup between
                // them thus share one blockquote, while a table between them would start a second
                // group.
                const int32_t last = groups.back().back();
                const int32_t p = at(tree, last).parent;
                if (p == at(tree, tg).parent) {
                    const auto& kids = at(tree, p).children;
                    int32_t i = index_in_parent(tree, last) + 1;
                    while (static_cast<size_t>(i) < kids.size() && at(tree, kids[static_cast<size_t>(i)]).is_text() &&
                           at(tree, kids[static_cast<size_t>(i)]).text.find_first_not_of(" \t\n\r\f") ==
                               std::string::npos)
                        ++i;
                    if (static_cast<size_t>(i) < kids.size() && kids[static_cast<size_t>(i)] == tg) {
                        groups.back().push_back(tg);
                        continue;
                    }
                }
            }
            groups.push_back({tg});
        }
        for (const auto& g : groups) {
            const int32_t parent = at(tree, g.front()).parent;
            // A group that would go beyond the depth limit is left where it is, and the remaining
            // groups are still indented.
            if (parent < 0 || tree.depth(parent) + 2 + 1 > kx::HTML_TREE_DEPTH_MAX)
                continue;
            const std::string& pn = at(tree, parent).name;
            // List items go into a new list of the same kind placed directly inside the old list,
            // not inside an item. Outdent recognises exactly this shape when it asks whether the
            // parent of the list is itself a list.
            const bool item = at(tree, g.front()).name == "li" && (pn == "ul" || pn == "ol");
            const int32_t q = node_new(tree, item ? pn : "blockquote");
            if (!item)
                at(tree, q).attributes = {{"style", "margin-right: 0px"}};
            // Both indexes are read before anything is unlinked. The range from i to j takes in
            // the white space between the targets, so their order and spacing move unchanged.
            const int32_t i = index_in_parent(tree, g.front());
            const int32_t j = index_in_parent(tree, g.back());
            auto& kids = at(tree, parent).children;
            const std::vector<int32_t> moved(kids.begin() + i, kids.begin() + j + 1);
            for (int32_t m : moved)
                unlink(tree, m);
            insert_child(tree, parent, i, q);
            for (int32_t m : moved)
                insert_child(tree, q, static_cast<int32_t>(at(tree, q).children.size()), m);
            changed = true;
        }
    } else {
        // Outdent: the blockquote around each block goes, and a list
        // item in a list inside a list comes up one level.
        // Each quotation (or inner list) with the first and last of its
        // children that hold a selected block; only those come out.
        struct Out {
            int32_t g;
            int32_t first;
            int32_t last;
            // Set when the selection cannot be narrowed to children of g, as when the selected
            // block is the quotation itself; the whole of it then comes apart.
            bool whole;
        };
        std::vector<Out> outs;
        for (int32_t b : blocks) {
            int32_t g = -1;
            // For an item of an inner list, the list is what it must leave. An item whose list
            // does not stand directly in another list falls through to the search for a quotation.
            if (at(tree, b).name == "li") {
                const int32_t list = at(tree, b).parent;
                if (list >= 0 && at(tree, list).parent >= 0) {
                    const std::string& outer = at(tree, at(tree, list).parent).name;
                    if (outer == "ul" || outer == "ol")
                        g = list;
                }
            }
            // Starts at the block itself, so text standing straight in a blockquote finds it. The
            // nearest one is taken, which makes a command undo one level. A table cell ends the
            // search: outdenting inside a cell must not pull the table out of a quotation around
            // it.
            for (int32_t e = b; g < 0 && e > HtmlDocTree::BODY; e = at(tree, e).parent) {
                const std::string& en = at(tree, e).name;
                if (en == "blockquote")
                    g = e;
                else if (en == "td" || en == "th")
                    break;
            }
            if (g < 0)
                continue;
            // Finds the child of g that holds the block. When the block is g itself, the climb
            // runs off the top and c ends as -1.
            int32_t c = b;
            while (c >= 0 && at(tree, c).parent != g)
                c = at(tree, c).parent;
            // One entry per quotation, however many of its blocks are selected; otherwise it would
            // be taken apart more than once by a single command.
            auto o = std::find_if(outs.begin(), outs.end(), [&](const Out& x) { return x.g == g; });
            if (o == outs.end()) {
                outs.push_back({g, c, c, b == g || c < 0});
                continue;
            }
            o->whole = o->whole || b == g || c < 0;
            if (c >= 0 && index_in_parent(tree, c) < index_in_parent(tree, o->first))
                o->first = c;
            if (c >= 0 && index_in_parent(tree, c) > index_in_parent(tree, o->last))
                o->last = c;
        }
        // White space at an edge counts as nothing, so that no quotation is left behind holding
        // only the blanks around the blocks that came out.
        auto blank = [&](const std::vector<int32_t>& nodes) {
            for (int32_t k : nodes)
                if (!at(tree, k).is_text() || at(tree, k).text.find_first_not_of(" \t\n\r\f") != std::string::npos)
                    return false;
            return true;
        };
        for (const Out& o : outs) {
            const int32_t g = o.g;
            const int32_t parent = at(tree, g).parent;
            if (parent < 0)
                continue;
            changed = true;
            const std::vector<int32_t> kids = at(tree, g).children;
            // i is the first child to come out and j the one after the last. With five children
            // and a selection over children 1 and 2, i is 1 and j is 3: child 0 stays in g,
            // children 1 and 2 follow it, and a copy of g holds 3 and 4.
            size_t i = o.whole ? 0 : static_cast<size_t>(index_in_parent(tree, o.first));
            size_t j = o.whole ? kids.size() : static_cast<size_t>(index_in_parent(tree, o.last)) + 1;
            if (blank(std::vector<int32_t>(kids.begin(), kids.begin() + static_cast<long>(i))))
                i = 0;
            if (blank(std::vector<int32_t>(kids.begin() + static_cast<long>(j), kids.end())))
                j = kids.size();
            if (i == 0 && j == kids.size()) {
                lift(tree, g);
                continue;
            }
            // The quotation splits: what stood before the selected blocks
            // stays in it, what stood after goes in a copy of it.
            const std::vector<int32_t> moved(kids.begin() + static_cast<long>(i), kids.begin() + static_cast<long>(j));
            const std::vector<int32_t> after(kids.begin() + static_cast<long>(j), kids.end());
            for (int32_t m : moved)
                unlink(tree, m);
            for (int32_t m : after)
                unlink(tree, m);
            // The freed blocks go right behind g, counting up, and position then points behind the
            // last of them, where the copy belongs.
            int32_t position = index_in_parent(tree, g) + 1;
            for (int32_t m : moved)
                insert_child(tree, parent, position++, m);
            if (!after.empty()) {
                const int32_t copy = node_new(tree, at(tree, g).name);
                at(tree, copy).attributes = at(tree, g).attributes;
                insert_child(tree, parent, position, copy);
                for (int32_t m : after)
                    insert_child(tree, copy, static_cast<int32_t>(at(tree, copy).children.size()), m);
            }
            // Happens when the selection began at the first child: nothing stayed in front, and an
            // empty quotation would still show as a gap.
            if (at(tree, g).children.empty()) {
                unlink(tree, g);
                at(tree, g) = HtmlDocNode();
            }
        }
    }
    return changed;
}

} // namespace

// Formats a range of places directly, without a host, a selection or an undo unit; those are the
// caller's business. The two places may come in either order. The name and the value are checked
// before the tree is touched, so an error code means an unchanged tree.
int32_t design_format_apply(kx::HtmlDocTree& tree, int32_t from, int32_t to, const std::string& command,
                            const BrowserHost::CommandValue& value)
{
    const int f = format_of(command);
    if (f < 0)
        return BH_DISP_E_MEMBERNOTFOUND;
    std::vector<std::pair<std::string, std::string>> attributes;
    const int32_t hr = format_attributes(static_cast<Format>(f), value, attributes);
    if (hr != BH_S_OK)
        return hr;
    format_apply(tree, std::min(from, to), std::max(from, to), static_cast<Format>(f), attributes);
    return BH_S_OK;
}

// --- Commands ------------------------------------------------------------------------

int32_t BrowserHost::command_exec(const char* name, bool show_ui, const CommandValue& value)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    if (!name)
        return BH_E_INVALIDARG;
    const std::string n = name;
    // The commands down to the alignment test do not need the designer here and are passed on at
    // once. What remains edits the document and must get past the checks further down.
    if (n == "Copy")
        return copy() ? BH_S_OK : BH_E_FAIL;
    if (n == "Cut")
        return cut_command();
    if (n == "Paste")
        return paste_command();
    if (n == "Print")
        return print();
    if (n == "SelectAll") {
        if (design_) {
            // Places are counted from 0, so the last one is the count less one.
            HtmlTreeUnits u(tree_);
            design_->select_places(0, u.place_count() - 1);
        } else {
            select_all();
        }
        return BH_S_OK;
    }
    if (n == "Unselect") {
        unselect();
        return BH_S_OK;
    }
    if (n == "Undo")
        return undo();
    if (n == "Redo")
        return redo();
    // Without a designer the alignment commands take a path of their own, so this must stand ahead
    // of the test below that refuses editing commands.
    if (align_of(n) >= 0 && !design_)
        return justify_view(n);
    if (n == "CreateLink" && show_ui && (value.kind != CommandValue::TEXT || value.text.empty()))
        return BH_E_FAIL; // the link dialog is the editor window's
    static const char* const KNOWN[] = {"Delete", "Overwrite", "Indent", "Outdent", nullptr};
    // The name is judged before the state of the document, so an unknown command answers
    // BH_DISP_E_MEMBERNOTFOUND in either mode, while a known one that cannot run now answers
    // BH_E_FAIL.
    bool known = format_of(n) >= 0 || align_of(n) >= 0;
    for (const char* const* k = KNOWN; *k && !known; ++k)
        known = n == *k;
    if (!known)
        return BH_DISP_E_MEMBERNOTFOUND;
    if (!design_ || !complete_)
        return BH_E_FAIL;
    return design_command(n, value);
}

int32_t BrowserHost::design_command(const std::string& n, const CommandValue& value)
{
    // design_ must be set; command_exec has checked it before it comes here.
    HtmlDesigner& d = *design_;
    d.typing_break();
    if (n == "Delete")
        return d.del() ? BH_S_OK : BH_E_FAIL;
    if (n == "Overwrite") {
        // Without a usable value the command flips the mode; value_true overwrites on just when
        // the caller gave a number or text.
        bool on = !d.overwrite();
        value_true(value, on);
        d.overwrite_set(on);
        return BH_S_OK;
    }
    HtmlTreeUnits u(tree_);
    // The selection is remembered as place numbers, because the commands split, merge and move
    // nodes, and pointers into the old nodes would go stale. After the change a fresh
    // HtmlTreeUnits turns the numbers back into pointers.
    const int32_t anchor_place = u.place_of(d.anchor());
    const int32_t caret_place = u.place_of(d.caret());
    const int align = align_of(n);
    if (align >= 0 || n == "Indent" || n == "Outdent") {
        const std::vector<int32_t> blocks = selected_blocks(d, tree_);
        static const char* const ALIGN_TITLES[] = {"Align Left", "Center", "Align Right", "Justify"};
        // Opened before the tree is touched, so that the unit covers the whole change, and closed
        // on the path without changes too.
        undo_unit_begin(align >= 0 ? ALIGN_TITLES[align] : n.c_str());
        const bool changed = blocks_command(tree_, u, n, align, blocks, anchor_place, caret_place);
        if (changed) {
            normalize(tree_, HtmlDocTree::BODY);
            HtmlTreeUnits nu(tree_);
            d.command_done(nu.pointer_at(anchor_place), nu.pointer_at(caret_place));
        }
        undo_unit_end();
        return BH_S_OK;
    }

    const int fi = format_of(n);
    if (fi < 0)
        return BH_DISP_E_MEMBERNOTFOUND;
    const Format f = static_cast<Format>(fi);
    std::vector<std::pair<std::string, std::string>> attributes;
    // Checked before the undo unit is opened, so a refused value leaves no unit behind.
    const int32_t hr = format_attributes(f, value, attributes);
    if (hr != BH_S_OK)
        return hr;
    int32_t from = 0;
    int32_t to = 0;
    if (!format_range(d, tree_, from, to)) {
        // A caret outside a word: the format waits for what is typed next.
        if (anchor_place == caret_place && f <= F_BACK) {
            d.format_pending_add(n, value);
            return BH_S_OK;
        }
        return BH_E_FAIL;
    }
    undo_unit_begin(FORMATS[f].title);
    format_apply(tree_, from, to, f, attributes);
    HtmlTreeUnits nu(tree_);
    // The direction of the selection is kept: with the anchor at 9 and the caret at 4, from is 4
    // and to is 9, so a becomes 9 and c becomes 4. A caret that formatted its word stays where it
    // was and does not turn into a selection of that word.
    const bool forward = anchor_place <= caret_place;
    const int32_t a = anchor_place == caret_place ? anchor_place : forward ? from : to;
    const int32_t c = anchor_place == caret_place ? caret_place : forward ? to : from;
    d.command_done(nu.pointer_at(a), nu.pointer_at(c));
    undo_unit_end();
    return BH_S_OK;
}

bool BrowserHost::command_state(const char* name)
{
    if (!created_ || !name)
        return false;
    const std::string n = name;
    if (n == "Overwrite")
        return design_ && design_->overwrite();
    if (n == "2D-Position")
        return positioning_;
    if (n == "AbsolutePosition") {
        const int32_t e = positioned_element(*this);
        return e >= 0 && style_of(tree_, e, "position") == "absolute";
    }
    int32_t node = -1;
    if (design_) {
        node = format_node(*design_, tree_);
    } else {
        node = caret_element();
    }
    if (node < 0)
        return false;
    const int align = align_of(n);
    if (align >= 0)
        return alignment_at(tree_, node) == align;
    const int f = format_of(n);
    // Just the toggles have an on or off state; a font, a colour or a link answers false here, and
    // command_value reports the first two by value.
    if (f < 0 || f > F_SUP)
        return false;
    // A format waiting for the next typed text shows as already there.
    if (design_ && design_->format_pending(n))
        return !has_format(tree_, node, static_cast<Format>(f));
    // The format shows as on if the whole selection has it, the same rule by which format_apply
    // decides to take it off. The button state and the effect of a click therefore agree. Bold
    // text followed by plain text shows as off.
    if (design_ && design_->anchor() != design_->caret()) {
        // A selection: every leaf of it.
        HtmlTreeUnits u(tree_);
        int32_t a = u.place_of(design_->anchor());
        int32_t c = u.place_of(design_->caret());
        if (a > c)
            std::swap(a, c);
        // Guards against a selection of nothing but breaks, for which the loop finds no text to
        // object to; the node at the start then decides.
        bool any = false;
        for (int32_t i = a; i < c; ++i) {
            const auto& x = u.units()[static_cast<size_t>(i)];
            if (x.kind == HtmlTreeUnits::BREAK)
                continue;
            any = true;
            if (!has_format(tree_, x.node, static_cast<Format>(f)))
                return false;
        }
        if (any)
            return true;
    }
    return has_format(tree_, node, static_cast<Format>(f));
}

int32_t BrowserHost::command_value(const char* name, CommandValue& out)
{
    // Cleared before the first check, so a caller that ignores the result, as the font size steps
    // do, reads an empty value and not an old one.
    out = CommandValue();
    if (!created_)
        return BH_E_NOINTERFACE;
    if (!name)
        return BH_E_INVALIDARG;
    const std::string n = name;
    const int f = format_of(n);
    const int32_t node = design_ ? format_node(*design_, tree_) : caret_element();
    if (f == F_FACE || f == F_SIZE || f == F_COLOR || f == F_BACK) {
        const int32_t e = node >= 0 ? declaring(tree_, node, static_cast<Format>(f)) : -1;
        if (f == F_SIZE) {
            // The size the text shows in: 3 unless a font element says.
            int size = 3;
            if (e >= 0) {
                // The attribute can be dereferenced because declares answers for F_SIZE just where
                // a font element has it.
                const std::string v = *at(tree_, e).attribute("size");
                const int k = std::atoi(v.c_str());
                // A sign makes the size relative to 3: "+1" gives 4 and "-2" gives 1. Results are
                // held between 1 and 7, so "+6" gives 7 and not 9.
                size = !v.empty() && (v[0] == '+' || v[0] == '-') ? 3 + k : k;
                size = std::max(1, std::min(size, 7));
            }
            out = CommandValue(size);
            return BH_S_OK;
        }
        // Nothing declares the format: that is success with an empty value, not an error, and the
        // caller sees no font or colour.
        if (e < 0)
            return BH_S_OK;
        const HtmlDocNode& x = at(tree_, e);
        std::string v;
        // On a font element the attribute is preferred to the style. The style is read with its
        // case unchanged, since a font name is shown to the user.
        if (f == F_FACE)
            v = x.attribute("face") && x.name == "font" ? *x.attribute("face") : style_raw(tree_, e, "font-family");
        else if (f == F_COLOR)
            v = x.attribute("color") && x.name == "font" ? *x.attribute("color") : style_raw(tree_, e, "color");
        else
            v = style_raw(tree_, e, "background-color");
        out = CommandValue(v);
        return BH_S_OK;
    }
    // The remaining commands report their state as 1 or 0. CreateLink comes here too and gives 0,
    // as command_state has no state for it.
    if (f >= 0 || align_of(n) >= 0 || n == "Overwrite" || n == "AbsolutePosition" || n == "2D-Position") {
        out = CommandValue(command_state(name) ? 1 : 0);
        return BH_S_OK;
    }
    return BH_DISP_E_MEMBERNOTFOUND;
}

bool BrowserHost::command_value_text(std::string& out, const char* name)
{
    CommandValue v;
    out.clear();
    if (command_value(name, v) != BH_S_OK)
        return false;
    // An empty value leaves out empty and still answers true, so true with no text means that the
    // command is known but nothing is set.
    if (v.kind == CommandValue::NUMBER)
        out = std::to_string(v.number);
    else if (v.kind == CommandValue::TEXT)
        out = v.text;
    return true;
}

int32_t BrowserHost::mshtml_exec_bool(int32_t id, bool on)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    switch (id) {
    // Here on has no effect; the undo unit is closed before the result is handed back, whether the
    // removal worked or not.
    case 2230: {
        undo_unit_begin("Remove Format");
        const int32_t hr = remove_format();
        undo_unit_end();
        return hr;
    }
    // Changes just the flag. The case after this one refuses to work until it is set.
    case 2394:
        positioning_ = on;
        return BH_S_OK;
    case 2397: {
        if (!design_ || !positioning_)
            return BH_E_FAIL;
        const int32_t e = positioned_element(*this);
        if (e < 0)
            return BH_E_FAIL;
        // Places are read before the style changes, and the selection is rebuilt from the same
        // numbers, as in design_command.
        HtmlTreeUnits u(tree_);
        const int32_t a = u.place_of(design_->anchor());
        const int32_t c = u.place_of(design_->caret());
        const int32_t control = design_->control();
        undo_unit_begin("Absolute Position");
        if (on)
            element_style_property_set(tree_, e, "position", "absolute");
        else
            element_style_property_remove(tree_, e, "position");
        HtmlTreeUnits nu(tree_);
        design_->command_done(nu.pointer_at(a), nu.pointer_at(c));
        undo_unit_end();
        (void)control;
        return BH_S_OK;
    }
    case 2327:
        glyphs_ = on;
        return BH_S_OK;
    case 27:
        // Bit 0 of print_with: print at once, without the dialog.
        return print_with(std::u16string(), std::u16string(), on ? 1u : 0u);
    default:
        return BH_DISP_E_MEMBERNOTFOUND;
    }
}

// Sizes outside the range are refused, not clamped. The two step methods below lean on that for
// their ends.
int32_t BrowserHost::font_size_set(int32_t size)
{
    if (size < 1 || size > 7)
        return BH_E_INVALIDARG;
    return command_exec("FontSize", true, CommandValue(size));
}

int32_t BrowserHost::font_size_down()
{
    // Steps from the size in effect at the selection's start. From 3 it sets 2; from 1 it asks for
    // 0, which font_size_set refuses, so the text stays as it is. Without a value the step starts
    // from 0 and is refused as well.
    CommandValue v;
    command_value("FontSize", v);
    return font_size_set((v.kind == CommandValue::NUMBER ? v.number : 0) - 1);
}

int32_t BrowserHost::font_size_up()
{
    // The counterpart of the step down: 3 becomes 4, and from 7 the request for 8 is refused.
    CommandValue v;
    command_value("FontSize", v);
    return font_size_set((v.kind == CommandValue::NUMBER ? v.number : 0) + 1);
}

// Asks the states one after the other; what is neither centred, right nor justified counts as
// left, 96, also when no state can be read. 99 is never answered.
int32_t BrowserHost::alignment_get()
{
    if (command_state("JustifyCenter"))
        return 97;
    if (command_state("JustifyRight"))
        return 98;
    if (command_state("JustifyFull"))
        return 100;
    return 96;
}

int32_t BrowserHost::alignment_set(int32_t code)
{
    // Setting the alignment that is already reported does nothing, which avoids an undo unit
    // without a change.
    if (code == alignment_get())
        return BH_S_OK;
    switch (code) {
    case 96: return command_exec("JustifyLeft", false, {});
    case 97: return command_exec("JustifyCenter", false, {});
    case 98: return command_exec("JustifyRight", false, {});
    // Both codes justify, and alignment_get reads the result back as 100.
    case 99:
    case 100: return command_exec("JustifyFull", false, {});
    default: return BH_E_INVALIDARG;
    }
}

bool BrowserHost::absolute_position_toggle()
{
    // Answers the state before the switch, not the new one; whether the switch took effect is not
    // reported.
    const bool old = absolute_position_get();
    absolute_position_set(!old);
    return old;
}

int32_t BrowserHost::glyphs_set(bool on) { return mshtml_exec_bool(2327, on); }

bool BrowserHost::designer_set(bool on)
{
    // The flag is not stored without a designer, and false tells the caller so.
    if (!design_)
        return false;
    designer_on_ = on;
    return true;
}

int32_t BrowserHost::link_create(const std::string& address)
{
    if (!is_ready())
        return BH_E_FAIL;
    // No address means that the user is to be asked, so the link dialog takes over. With an
    // address the command runs directly, and the empty-value refusal in command_exec cannot strike
    // although show_ui is true.
    if (address.empty())
        return hyperlink_insert(*this, parent_);
    const int32_t hr = command_exec("CreateLink", true, CommandValue(address));
    // Runs after a failed command too; the answer is still the command's own result.
    focus_restore(true, true);
    return hr;
}

} // namespace ostrel
