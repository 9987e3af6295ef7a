// The selection's markup for the clipboard: the part of the document tree
// between two places, written as an HTML fragment.
//
// What lies wholly inside the selection is written as the tree holds it;
// an element that a selection's end cuts through is written with the part
// of its content that is selected (an inline element that keeps nothing
// is left out). Around the whole come the elements that give the selected
// part its meaning where it stood: every inline element (bold, a link, a
// font, a span with its style) up to the block, the list whose items were
// selected, the table whose rows or cells were selected (with its body
// and row), and a pre, whose line breaks and blanks are its text. The
// tree is already clean, so the fragment holds nothing that could run.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "draw/browser/kx_html_tree_edit.h"

#include <algorithm>
#include <initializer_list>

namespace ostrel {

namespace {

using kx::HtmlDocNode;
using kx::HtmlDocTree;
using kx::HtmlTreePointer;

bool name_in(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// Elements that format text inside a block.
bool is_inline(const std::string& n)
{
    return name_in(n, {"a", "abbr", "acronym", "b", "bdi", "bdo", "big", "cite", "code", "del", "dfn", "em", "font",
                       "i", "ins", "kbd", "label", "mark", "q", "s", "samp", "small", "span", "strike", "strong",
                       "sub", "sup", "time", "tt", "u", "var"});
}

bool is_list(const std::string& n) { return name_in(n, {"ul", "ol", "dl", "menu", "dir"}); }

// The parts of a table between the table and its cells.
bool is_table_inner(const std::string& n) { return name_in(n, {"tbody", "thead", "tfoot", "tr", "colgroup"}); }

bool is_table_part(const std::string& n)
{
    return n == "table" || is_table_inner(n) || name_in(n, {"td", "th", "caption"});
}

// A place as the path down to it from the html element: the child index at
// each level down to its node, then its offset (a byte of a text node's
// text, a child index of an element). False for a place outside the body,
// on a node that no longer stands in the tree, or past its node's end.
bool place_path(const HtmlDocTree& t, const HtmlTreePointer& p, std::vector<int32_t>& out)
{
    out.clear();
    if (p.node < 0 || static_cast<size_t>(p.node) >= t.nodes.size() || p.offset < 0)
        return false;
    const HtmlDocNode& n = t.nodes[static_cast<size_t>(p.node)];
    const size_t size = n.is_text() ? n.text.size() : n.children.size();
    if (static_cast<size_t>(p.offset) > size)
        return false;
    bool in_body = false;
    int32_t id = p.node;
    for (int guard = 0; id != HtmlDocTree::HTML; ++guard) {
        if (guard > kx::HTML_TREE_DEPTH_MAX + 2)
            return false;
        in_body = in_body || id == HtmlDocTree::BODY;
        const int32_t parent = t.nodes[static_cast<size_t>(id)].parent;
        if (parent < 0 || static_cast<size_t>(parent) >= t.nodes.size())
            return false;
        const auto& kids = t.nodes[static_cast<size_t>(parent)].children;
        const auto at = std::find(kids.begin(), kids.end(), id);
        if (at == kids.end())
            return false;
        out.push_back(static_cast<int32_t>(at - kids.begin()));
        id = parent;
    }
    if (!in_body)
        return false;
    std::reverse(out.begin(), out.end());
    out.push_back(p.offset);
    return true;
}

// Copies parts of one tree into another.
class FragmentCopier {
public:
    FragmentCopier(const HtmlDocTree& from, HtmlDocTree& to) : from_(from), to_(to) {}

    // A node with everything under it, as the last child of parent.
    void whole(int32_t id, int32_t parent)
    {
        const HtmlDocNode& n = node(id);
        const int32_t copy = append(n, parent);
        for (int32_t kid : n.children)
            whole(kid, copy);
    }

    // The content of a node between two paths below it (start, end; a null
    // path is open: from the content's start, to its end) as the last
    // children of parent.
    void part(int32_t id, const int32_t* start, size_t start_n, const int32_t* end, size_t end_n, int32_t parent)
    {
        const HtmlDocNode& n = node(id);
        if (n.is_text()) {
            const size_t size = n.text.size();
            const size_t from = start ? std::min(size, static_cast<size_t>(start[0])) : 0;
            const size_t to = end ? std::min(size, static_cast<size_t>(end[0])) : size;
            if (to > from)
                append_text(n.text.substr(from, to - from), parent);
            return;
        }
        const int64_t count = static_cast<int64_t>(n.children.size());
        // The first and last child touched; a path of one step is a place
        // between children, of more steps a place inside that child.
        const int64_t first = start ? start[0] : 0;
        const int64_t last = end ? (end_n > 1 ? end[0] : int64_t(end[0]) - 1) : count - 1;
        for (int64_t k = std::max<int64_t>(first, 0); k <= last && k < count; ++k) {
            const int32_t kid = n.children[static_cast<size_t>(k)];
            const bool cut_start = start && start_n > 1 && k == start[0];
            const bool cut_end = end && end_n > 1 && k == end[0];
            if (!cut_start && !cut_end) {
                whole(kid, parent);
                continue;
            }
            const int32_t* s = cut_start ? start + 1 : nullptr;
            const int32_t* e = cut_end ? end + 1 : nullptr;
            const size_t sn = cut_start ? start_n - 1 : 0;
            const size_t en = cut_end ? end_n - 1 : 0;
            const HtmlDocNode& k_node = node(kid);
            if (k_node.is_text()) {
                part(kid, s, sn, e, en, parent);
                continue;
            }
            const int32_t copy = append(k_node, parent);
            part(kid, s, sn, e, en, copy);
            // An element that a selection's end cuts so that none of its
            // content is selected is no part of the selection; a table's
            // cell stays, so that the cells keep their columns.
            if (to_.nodes[static_cast<size_t>(copy)].children.empty() && !k_node.children.empty() &&
                !is_table_part(k_node.name))
                tree_node_detach(to_, copy);
        }
    }

    // An element like one of the source's, without its content.
    int32_t append(const HtmlDocNode& n, int32_t parent)
    {
        const size_t at = to_.nodes[static_cast<size_t>(parent)].children.size();
        const int32_t copy = tree_node_insert(to_, parent, at, n.name, n.text);
        to_.nodes[static_cast<size_t>(copy)].attributes = n.attributes;
        return copy;
    }

private:
    const HtmlDocTree& from_;
    HtmlDocTree& to_;

    const HtmlDocNode& node(int32_t id) const { return from_.nodes[static_cast<size_t>(id)]; }
    void append_text(const std::string& text, int32_t parent)
    {
        const size_t at = to_.nodes[static_cast<size_t>(parent)].children.size();
        tree_node_insert(to_, parent, at, std::string(), text);
    }
};

} // namespace

std::string html_selection_fragment(const HtmlDocTree& tree, const HtmlTreePointer& a, const HtmlTreePointer& b)
{
    std::vector<int32_t> start;
    std::vector<int32_t> end;
    if (!place_path(tree, a, start) || !place_path(tree, b, end))
        return std::string();
    // Document order: the path that is less (a prefix being less) comes
    // first.
    if (std::lexicographical_compare(end.begin(), end.end(), start.begin(), start.end()))
        std::swap(start, end);
    if (start == end)
        return std::string();
    // The deepest node that holds both places.
    const size_t steps = std::min(start.size(), end.size()) - 1;
    size_t depth = 0;
    int32_t common = HtmlDocTree::HTML;
    while (depth < steps && start[depth] == end[depth]) {
        common = tree.nodes[static_cast<size_t>(common)].children[static_cast<size_t>(start[depth])];
        ++depth;
    }

    // The elements around the selected part that go with it, innermost
    // first.
    std::vector<int32_t> around;
    const HtmlDocNode& c = tree.nodes[static_cast<size_t>(common)];
    for (int32_t id = c.is_text() ? c.parent : common; id > HtmlDocTree::BODY;
         id = tree.nodes[static_cast<size_t>(id)].parent) {
        const std::string& name = tree.nodes[static_cast<size_t>(id)].name;
        if (is_inline(name) || is_table_inner(name)) {
            around.push_back(id);
            continue;
        }
        if (name == "table" || name == "pre" || (id == common && is_list(name)))
            around.push_back(id);
        break;
    }

    HtmlDocTree out;
    FragmentCopier copier(tree, out);
    int32_t inner = HtmlDocTree::BODY;
    for (auto it = around.rbegin(); it != around.rend(); ++it)
        inner = copier.append(tree.nodes[static_cast<size_t>(*it)], inner);
    copier.part(common, start.data() + depth, start.size() - depth, end.data() + depth, end.size() - depth, inner);
    if (out.nodes[static_cast<size_t>(inner)].children.empty())
        return std::string();

    std::string html;
    out.serialize(html);
    const size_t open = html.find("<body>");
    const size_t close = html.rfind("</body>");
    if (open == std::string::npos || close == std::string::npos || close < open + 6)
        return std::string();
    return html.substr(open + 6, close - open - 6);
}

} // namespace ostrel
