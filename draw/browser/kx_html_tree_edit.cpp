// Editing an HTML document tree: units and caret places, the typing,
// deleting and Enter changes, wrapping, and undo by snapshots.

#include "draw/browser/kx_html_tree_edit.h"

#include "core/text/kx_utf8.h"
#include "draw/browser/kx_html_layout_map.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kx {

namespace {

// --- Names -----------------------------------------------------------------

bool name_is(const std::string& n, const char* const* list)
{
    for (const char* const* p = list; *p; ++p)
        if (n == *p)
            return true;
    return false;
}

// Elements that start a block of their own.
const char* const BLOCKS[] = {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd",
                              "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer",
                              "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "html", "legend", "li", "main",
                              "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "td", "tfoot",
                              "th", "thead", "tr", "ul", "colgroup", "hr", nullptr};

// Blocks that only hold other blocks: no caret place of their own.
const char* const CONTAINERS[] = {"html", "table", "tbody", "thead", "tfoot", "tr", "ul", "ol", "dl", "menu",
                                  "dir", "colgroup", "hr", nullptr};

// Blocks that Enter splits.
const char* const SPLITTABLE[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "div", "pre", "address", "dd",
                                  "dt", nullptr};

// Elements whose content is not shown.
const char* const HIDDEN[] = {"style", "script", "title", "head", "colgroup", "col", nullptr};

// Inline elements that go when a change leaves them empty (an empty
// anchor is a place the document names, and stays).
const char* const FORMATTING[] = {"b", "big", "code", "em", "font", "i", "s", "small", "strike", "strong", "tt",
                                  "u", "span", "sub", "sup", "mark", "del", "ins", "q", "cite", "kbd", "samp",
                                  "var", "dfn", "abbr", "acronym", nullptr};

bool is_block_name(const std::string& n) { return name_is(n, BLOCKS); }
bool is_object_name(const std::string& n) { return n == "img" || n == "br" || n == "hr"; }
bool is_heading(const std::string& n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }
bool is_cell(const std::string& n) { return n == "td" || n == "th"; }

bool is_space(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_combining(uint32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           c == 0x200D || (c >= 0xE0100 && c <= 0xE01EF);
}

// One code point at s[i]; i moves past it (a bad byte: U+FFFD, one byte).
uint32_t next_code(const std::string& s, size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (d & 0x3Fu);
    }
    i += len;
    return v;
}

// --- Tree helpers ----------------------------------------------------------

HtmlDocNode& at(HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }
const HtmlDocNode& at(const HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }

bool valid(const HtmlDocTree& t, int32_t id) { return id >= 0 && static_cast<size_t>(id) < t.nodes.size(); }

int32_t index_in_parent(const HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    if (p < 0)
        return -1;
    const auto& kids = at(t, p).children;
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Whether a node stands in the body (reached from it through parents).
bool in_body(const HtmlDocTree& t, int32_t id)
{
    for (int guard = 0; valid(t, id) && guard < 100000; ++guard) {
        if (id == HtmlDocTree::BODY)
            return true;
        id = at(t, id).parent;
    }
    return false;
}

// (The name by value: it may be another node's, which growing the vector
// moves.)
int32_t node_new(HtmlDocTree& t, std::string name)
{
    t.nodes.emplace_back();
    t.nodes.back().name = std::move(name);
    return static_cast<int32_t>(t.nodes.size() - 1);
}

void insert_child(HtmlDocTree& t, int32_t parent, int32_t index, int32_t id)
{
    auto& kids = at(t, parent).children;
    index = std::max(0, std::min(index, static_cast<int32_t>(kids.size())));
    kids.insert(kids.begin() + index, id);
    at(t, id).parent = parent;
}

void unlink(HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    if (p >= 0) {
        auto& kids = at(t, p).children;
        kids.erase(std::remove(kids.begin(), kids.end(), id), kids.end());
    }
    at(t, id).parent = -1;
}

// Takes a node and what it holds out of the tree; the places stay in the
// vector as empty text nodes, so that node numbers do not move.
void drop(HtmlDocTree& t, int32_t id)
{
    unlink(t, id);
    std::vector<int32_t> todo{id};
    while (!todo.empty()) {
        const int32_t n = todo.back();
        todo.pop_back();
        HtmlDocNode& node = at(t, n);
        for (int32_t k : node.children)
            todo.push_back(k);
        node = HtmlDocNode();
    }
}

// Puts the children of an element where it stands and drops it.
void lift(HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    int32_t i = index_in_parent(t, id);
    const std::vector<int32_t> kids = at(t, id).children;
    at(t, id).children.clear();
    for (int32_t k : kids)
        insert_child(t, p, ++i, k);
    drop(t, id);
}

bool has_ancestor(const HtmlDocTree& t, int32_t id, const std::string& name, int32_t stop)
{
    for (int32_t p = at(t, id).parent; p >= 0 && p != stop; p = at(t, p).parent)
        if (at(t, p).name == name)
            return true;
    return false;
}

// How many levels of elements a node holds below itself.
int height(const HtmlDocTree& t, int32_t id)
{
    int h = 0;
    for (int32_t k : at(t, id).children)
        if (!at(t, k).is_text())
            h = std::max(h, 1 + height(t, k));
    return h;
}

bool holds_block(const HtmlDocTree& t, int32_t id)
{
    for (int32_t k : at(t, id).children) {
        const HtmlDocNode& n = at(t, k);
        if (!n.is_text() && (is_block_name(n.name) || holds_block(t, k)))
            return true;
    }
    return false;
}

// A node that may stand inside a paragraph: text, or an inline element
// with no block inside.
bool is_inline_node(const HtmlDocTree& t, int32_t id)
{
    const HtmlDocNode& n = at(t, id);
    return n.is_text() || (!is_block_name(n.name) && !holds_block(t, id));
}

int32_t enclosing_cell(const HtmlDocTree& t, int32_t id)
{
    for (; id >= 0; id = at(t, id).parent)
        if (is_cell(at(t, id).name))
            return id;
    return -1;
}

// Adjacent text nodes become one and empty ones go, as a parser would
// read the written document.
void normalize(HtmlDocTree& t, int32_t id)
{
    auto& kids = at(t, id).children;
    for (size_t i = 0; i < kids.size();) {
        const int32_t k = kids[i];
        HtmlDocNode& n = at(t, k);
        if (n.is_text()) {
            if (n.text.empty()) {
                drop(t, k);
                continue;
            }
            if (i > 0 && at(t, kids[i - 1]).is_text()) {
                at(t, kids[i - 1]).text += n.text;
                drop(t, k);
                continue;
            }
        } else {
            normalize(t, k);
        }
        ++i;
    }
}

// Drops the formatting elements that a change left empty, climbing.
void drop_empty_formatting(HtmlDocTree& t, int32_t id)
{
    while (valid(t, id) && id > HtmlDocTree::BODY && at(t, id).parent >= 0 && at(t, id).children.empty() &&
           name_is(at(t, id).name, FORMATTING)) {
        const int32_t p = at(t, id).parent;
        drop(t, id);
        id = p;
    }
}

// Splits the tree at a pointer up to and including an element: what
// follows the pointer inside it goes to a copy of it (and of every
// element between) placed right after it. Returns the copy.
int32_t split_at(HtmlDocTree& t, HtmlTreePointer p, int32_t top)
{
    int32_t el = p.node;
    int32_t idx = p.offset;
    if (at(t, el).is_text()) {
        const int32_t parent = at(t, el).parent;
        const int32_t i = index_in_parent(t, el);
        const std::string& text = at(t, el).text;
        const int32_t off = std::max(0, std::min(p.offset, static_cast<int32_t>(text.size())));
        if (off == 0) {
            idx = i;
        } else if (off >= static_cast<int32_t>(text.size())) {
            idx = i + 1;
        } else {
            const int32_t right = node_new(t, "");
            at(t, right).text = at(t, el).text.substr(static_cast<size_t>(off));
            at(t, el).text.resize(static_cast<size_t>(off));
            insert_child(t, parent, i + 1, right);
            idx = i + 1;
        }
        el = parent;
    }
    for (;;) {
        const int32_t copy = node_new(t, at(t, el).name);
        at(t, copy).attributes = at(t, el).attributes;
        auto& kids = at(t, el).children;
        idx = std::max(0, std::min(idx, static_cast<int32_t>(kids.size())));
        const std::vector<int32_t> moved(kids.begin() + idx, kids.end());
        kids.resize(static_cast<size_t>(idx));
        for (int32_t k : moved) {
            at(t, copy).children.push_back(k);
            at(t, k).parent = copy;
        }
        const int32_t parent = at(t, el).parent;
        const int32_t i = index_in_parent(t, el);
        insert_child(t, parent, i + 1, copy);
        if (el == top)
            return copy;
        idx = i + 1;
        el = parent;
    }
}

// Splits a text node at a byte offset; returns the new node after it.
int32_t text_split(HtmlDocTree& t, int32_t node, int32_t off)
{
    const int32_t right = node_new(t, "");
    at(t, right).text = at(t, node).text.substr(static_cast<size_t>(off));
    at(t, node).text.resize(static_cast<size_t>(off));
    insert_child(t, at(t, node).parent, index_in_parent(t, node) + 1, right);
    return right;
}

// Typed text as the tree keeps it: control characters left out, bad
// sequences U+FFFD.
std::string typed_clean(const std::string& s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const uint32_t c = next_code(s, i);
        if (c < 0x20 || c == 0x7F)
            continue;
        utf8_append(out, (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c);
    }
    return out;
}


} // namespace

// --- Units -------------------------------------------------------------------

struct HtmlTreeUnits::Walk {
    Walk(HtmlTreeUnits& units, const HtmlDocTree& tree) : u(units), t(tree) {}

    HtmlTreeUnits& u;
    const HtmlDocTree& t;
    int32_t segment = -1;   // the block of the current segment (-1 before the first)
    bool crossed = false;   // a block's edge passed since the last unit
    int segments = 0;
    // Places recorded since the last unit: they move past a boundary
    // that is put before the next unit.
    std::vector<std::pair<int32_t, int32_t>> pending;
    bool in_pre = false;
    bool last_space = true; // the last unit is a collapsible blank (or none in this segment)

    void bound(int32_t el, int32_t i)
    {
        u.bounds_[static_cast<size_t>(el)][static_cast<size_t>(i)] = static_cast<int32_t>(u.units_.size());
        pending.emplace_back(el, i);
    }

    void segment_start(int32_t block)
    {
        if (segment != -1 && (crossed || block != segment)) {
            Unit b;
            b.kind = BREAK;
            b.before = segment;
            b.after = block;
            u.units_.push_back(b);
            const int32_t now = static_cast<int32_t>(u.units_.size());
            for (const auto& p : pending)
                u.bounds_[static_cast<size_t>(p.first)][static_cast<size_t>(p.second)] = now;
            last_space = true;
        } else if (segment == -1) {
            u.first_block_ = block;
        }
        pending.clear();
        segment = block;
        crossed = false;
        ++segments;
    }

    void ensure(int32_t block)
    {
        if (segment != block || crossed)
            segment_start(block);
    }

    void unit_add(const Unit& x)
    {
        u.units_.push_back(x);
        pending.clear();
    }

    void text(int32_t id, int32_t block, size_t i_in_parent)
    {
        const std::string& s = at(t, id).text;
        // A blank-only node between blocks shows nothing.
        if (!in_pre) {
            bool blank = true;
            for (unsigned char c : s)
                blank = blank && is_space(c);
            if (blank) {
                const auto& kids = at(t, at(t, id).parent).children;
                const size_t i = i_in_parent;
                const bool block_before = i == 0 || is_block_name(at(t, kids[i - 1]).name);
                const bool block_after = i + 1 >= kids.size() || is_block_name(at(t, kids[i + 1]).name);
                if (block_before || block_after || segment != block || crossed)
                    return;
            }
        }
        size_t i = 0;
        while (i < s.size()) {
            const size_t start = i;
            const uint32_t c = next_code(s, i);
            if (!in_pre && is_space(c)) {
                // Blanks collapse: a run of them is one unit, and none
                // stands at a block's start.
                if (segment != block || crossed || last_space) {
                    if (!u.units_.empty() && u.units_.back().kind == CHAR && u.units_.back().node == id &&
                        u.units_.back().end == static_cast<int32_t>(start) && last_space && segment == block &&
                        !crossed)
                        u.units_.back().end = static_cast<int32_t>(i);
                    continue;
                }
                Unit x;
                x.node = id;
                x.start = static_cast<int32_t>(start);
                x.end = static_cast<int32_t>(i);
                x.before = x.after = block;
                unit_add(x);
                last_space = true;
                continue;
            }
            size_t end = i;
            while (end < s.size()) {
                size_t k = end;
                if (!is_combining(next_code(s, k)))
                    break;
                end = k;
            }
            i = end;
            ensure(block);
            if (u.text_first_[static_cast<size_t>(id)] < 0)
                u.text_first_[static_cast<size_t>(id)] = static_cast<int32_t>(u.units_.size());
            Unit x;
            x.node = id;
            x.start = static_cast<int32_t>(start);
            x.end = static_cast<int32_t>(end);
            x.before = x.after = block;
            unit_add(x);
            last_space = false;
        }
    }

    void element(int32_t id, int32_t block, int depth)
    {
        const HtmlDocNode& n = at(t, id);
        if (name_is(n.name, HIDDEN) || depth > 4 * HTML_TREE_DEPTH_MAX)
            return;
        const bool is_block = is_block_name(n.name);
        if (is_block) {
            crossed = true;
            block = id;
        }
        const bool was_pre = in_pre;
        if (n.name == "pre")
            in_pre = true;
        const int at_entry = segments;
        u.bounds_[static_cast<size_t>(id)].assign(n.children.size() + 1, 0);
        for (size_t i = 0; i < n.children.size(); ++i) {
            bound(id, static_cast<int32_t>(i));
            const int32_t k = n.children[i];
            const HtmlDocNode& c = at(t, k);
            if (c.is_text()) {
                text(k, block, i);
            } else if (is_object_name(c.name)) {
                if (c.name == "hr")
                    crossed = true;
                ensure(block);
                Unit x;
                x.kind = OBJECT;
                x.node = k;
                x.before = x.after = block;
                unit_add(x);
                last_space = c.name == "br";
                if (c.name == "hr")
                    crossed = true;
            } else {
                element(k, block, depth + 1);
            }
        }
        bound(id, static_cast<int32_t>(n.children.size()));
        in_pre = was_pre;
        if (is_block) {
            // A block's end stays with its content.
            pending.clear();
            if (segments == at_entry && !name_is(n.name, CONTAINERS)) {
                // An empty block holds one place: every place inside it.
                segment_start(id);
                const int32_t now = static_cast<int32_t>(u.units_.size());
                std::vector<int32_t> todo{id};
                while (!todo.empty()) {
                    const int32_t e = todo.back();
                    todo.pop_back();
                    for (int32_t& b : u.bounds_[static_cast<size_t>(e)])
                        b = now;
                    for (int32_t k : at(t, e).children)
                        if (!at(t, k).is_text())
                            todo.push_back(k);
                }
                pending.clear();
            }
            crossed = true;
        }
    }
};

HtmlTreeUnits::HtmlTreeUnits(const HtmlDocTree& tree) : tree_(tree)
{
    bounds_.assign(tree.nodes.size(), {});
    text_first_.assign(tree.nodes.size(), -1);
    units_.reserve(tree.nodes.size() * 4);
    Walk w(*this, tree);
    w.element(HtmlDocTree::BODY, HtmlDocTree::BODY, 2);
    if (first_block_ < 0)
        first_block_ = HtmlDocTree::BODY;
}

int32_t HtmlTreeUnits::block_at(int32_t place) const
{
    place = std::max(0, std::min(place, place_count() - 1));
    if (place == 0)
        return units_.empty() ? first_block_ : (units_[0].kind == BREAK ? first_block_ : units_[0].before);
    return units_[static_cast<size_t>(place) - 1].after;
}

int32_t HtmlTreeUnits::place_of(const HtmlTreePointer& p) const
{
    if (!valid(tree_, p.node) || !in_body(tree_, p.node))
        return 0;
    const HtmlDocNode& n = at(tree_, p.node);
    if (n.is_text()) {
        const int32_t first = text_first_[static_cast<size_t>(p.node)];
        int32_t k = first;
        if (k >= 0) {
            // Blanks before the node's first character may also be units.
            while (k > 0 && units_[static_cast<size_t>(k) - 1].kind == CHAR &&
                   units_[static_cast<size_t>(k) - 1].node == p.node)
                --k;
            int32_t last = k;
            for (; static_cast<size_t>(k) < units_.size() && units_[static_cast<size_t>(k)].kind == CHAR &&
                   units_[static_cast<size_t>(k)].node == p.node;
                 ++k) {
                if (units_[static_cast<size_t>(k)].end > p.offset)
                    return k;
                last = k + 1;
            }
            return last;
        }
        // A node with no units of its own: the place beside it.
        const int32_t parent = n.parent;
        if (parent < 0 || static_cast<size_t>(parent) >= bounds_.size() || bounds_[static_cast<size_t>(parent)].empty())
            return 0;
        const int32_t i = index_in_parent(tree_, p.node);
        int32_t b = bounds_[static_cast<size_t>(parent)][static_cast<size_t>(i)];
        // Blank units of this node (there is no first non-blank) follow.
        for (size_t j = static_cast<size_t>(b); j < units_.size() && units_[j].kind == CHAR && units_[j].node == p.node;
             ++j)
            if (units_[j].start < p.offset)
                b = static_cast<int32_t>(j) + 1;
        return b;
    }
    // An element: the place before that child; elements that were not
    // walked (hidden content) give the place beside their nearest shown
    // ancestor's child.
    int32_t el = p.node;
    int32_t i = p.offset;
    while (el >= 0 && (static_cast<size_t>(el) >= bounds_.size() || bounds_[static_cast<size_t>(el)].empty())) {
        i = index_in_parent(tree_, el);
        el = at(tree_, el).parent;
    }
    if (el < 0)
        return 0;
    const auto& b = bounds_[static_cast<size_t>(el)];
    i = std::max(0, std::min(i, static_cast<int32_t>(b.size()) - 1));
    return b[static_cast<size_t>(i)];
}

HtmlTreePointer HtmlTreeUnits::pointer_at(int32_t place) const
{
    place = std::max(0, std::min(place, place_count() - 1));
    const Unit* prev = place > 0 ? &units_[static_cast<size_t>(place) - 1] : nullptr;
    const Unit* next = static_cast<size_t>(place) < units_.size() ? &units_[static_cast<size_t>(place)] : nullptr;
    if (prev && prev->kind == CHAR)
        return {prev->node, prev->end};
    if (next && next->kind == CHAR)
        return {next->node, next->start};
    if (prev && prev->kind == OBJECT)
        return {at(tree_, prev->node).parent, index_in_parent(tree_, prev->node) + 1};
    if (next && next->kind == OBJECT)
        return {at(tree_, next->node).parent, index_in_parent(tree_, next->node)};
    // An empty block: inside its first inline elements, so that typing
    // takes their formatting.
    int32_t b = block_at(place);
    for (;;) {
        const auto& kids = at(tree_, b).children;
        if (kids.empty() || at(tree_, kids[0]).is_text() || is_block_name(at(tree_, kids[0]).name) ||
            is_object_name(at(tree_, kids[0]).name) || name_is(at(tree_, kids[0]).name, HIDDEN))
            break;
        b = kids[0];
    }
    return {b, 0};
}

uint32_t HtmlTreeUnits::unit_char(int32_t unit) const
{
    if (unit < 0 || static_cast<size_t>(unit) >= units_.size() || units_[static_cast<size_t>(unit)].kind != CHAR)
        return 0;
    const Unit& x = units_[static_cast<size_t>(unit)];
    size_t i = static_cast<size_t>(x.start);
    return next_code(at(tree_, x.node).text, i);
}

namespace {

// Word classes: 0 a block boundary, 1 blank, 2 word character, 3 other.
int unit_class(const HtmlTreeUnits& u, int32_t i)
{
    const HtmlTreeUnits::Unit& x = u.units()[static_cast<size_t>(i)];
    if (x.kind == HtmlTreeUnits::BREAK)
        return 0;
    if (x.kind == HtmlTreeUnits::OBJECT)
        return 3;
    const uint32_t c = u.unit_char(i);
    if (is_space(c) || c == 0xA0)
        return 1;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '\'' ||
        (c >= 0x80 && c != 0xFFFC))
        return 2;
    return 3;
}

} // namespace

int32_t HtmlTreeUnits::word_next(int32_t place) const
{
    const int32_t n = static_cast<int32_t>(units_.size());
    int32_t i = std::max(0, std::min(place, n));
    if (i >= n)
        return n;
    const int cls = unit_class(*this, i);
    if (cls == 0)
        return i + 1;
    if (cls != 1)
        while (i < n && unit_class(*this, i) == cls)
            ++i;
    while (i < n && unit_class(*this, i) == 1)
        ++i;
    return i;
}

int32_t HtmlTreeUnits::word_previous(int32_t place) const
{
    const int32_t n = static_cast<int32_t>(units_.size());
    int32_t i = std::max(0, std::min(place, n));
    if (i == 0)
        return 0;
    if (unit_class(*this, i - 1) == 0)
        return i - 1;
    while (i > 0 && unit_class(*this, i - 1) == 1)
        --i;
    if (i == 0 || unit_class(*this, i - 1) == 0)
        return i;
    const int cls = unit_class(*this, i - 1);
    while (i > 0 && unit_class(*this, i - 1) == cls)
        --i;
    return i;
}

void HtmlTreeUnits::word_at(int32_t place, int32_t& start, int32_t& end) const
{
    const int32_t n = static_cast<int32_t>(units_.size());
    place = std::max(0, std::min(place, n));
    start = end = place;
    // The unit at the place, else the one before it (the end of a block).
    int32_t u = place;
    if (u >= n || unit_class(*this, u) == 0)
        u = place - 1;
    if (u < 0 || unit_class(*this, u) == 0)
        return;
    const int cls = unit_class(*this, u);
    start = u;
    end = u + 1;
    if (cls == 3 && units_[static_cast<size_t>(u)].kind == OBJECT)
        return;
    while (start > 0 && unit_class(*this, start - 1) == cls)
        --start;
    while (end < n && unit_class(*this, end) == cls)
        ++end;
}

void HtmlTreeUnits::block_range(int32_t place, int32_t& start, int32_t& end) const
{
    const int32_t n = static_cast<int32_t>(units_.size());
    place = std::max(0, std::min(place, n));
    start = end = place;
    while (start > 0 && units_[static_cast<size_t>(start) - 1].kind != BREAK)
        --start;
    while (end < n && units_[static_cast<size_t>(end)].kind != BREAK)
        ++end;
}

// --- The editor ----------------------------------------------------------------

HtmlTreeEditor::HtmlTreeEditor(HtmlDocTree& tree) : tree_(tree)
{
    HtmlTreeUnits u(tree_);
    anchor = caret = u.pointer_at(0);
}

bool HtmlTreeEditor::collapsed() const
{
    if (anchor == caret)
        return true;
    HtmlTreeUnits u(tree_);
    return u.place_of(anchor) == u.place_of(caret);
}

HtmlTreeEditor::Snapshot HtmlTreeEditor::snapshot() const
{
    return Snapshot{tree_.nodes, anchor, caret, pending_space_};
}

void HtmlTreeEditor::restore(const Snapshot& s)
{
    tree_.nodes = s.nodes;
    anchor = s.anchor;
    caret = s.caret;
    pending_space_ = s.pending_space;
}

void HtmlTreeEditor::commit(Snapshot before)
{
    if (!history_) {
        redo_.clear();
        return;
    }
    undo_.push_back(std::move(before));
    if (undo_.size() > UNDO_MAX)
        undo_.erase(undo_.begin());
    redo_.clear();
}

bool HtmlTreeEditor::undo()
{
    if (undo_.empty())
        return false;
    redo_.push_back(snapshot());
    restore(undo_.back());
    undo_.pop_back();
    return true;
}

bool HtmlTreeEditor::redo()
{
    if (redo_.empty())
        return false;
    undo_.push_back(snapshot());
    restore(redo_.back());
    redo_.pop_back();
    return true;
}

void HtmlTreeEditor::caret_to(int32_t place)
{
    HtmlTreeUnits u(tree_);
    anchor = caret = u.pointer_at(place);
}

namespace {

// Joins the block after a boundary unit to the one before it: the
// inline content that follows the boundary moves to the end of the
// content before it; a block left empty goes, and so do the lists and
// other blocks around it that it leaves empty.
bool join_at(HtmlDocTree& t, const HtmlTreeUnits& u, int32_t unit)
{
    const auto& units = u.units();
    const HtmlTreeUnits::Unit& br = units[static_cast<size_t>(unit)];
    const int32_t a = br.before;
    const int32_t b = br.after;
    if (a == b || enclosing_cell(t, a) != enclosing_cell(t, b))
        return false;
    if (is_cell(at(t, a).name) || is_cell(at(t, b).name) || at(t, a).name == "caption" ||
        at(t, b).name == "caption" || at(t, a).name == "pre" || at(t, b).name == "pre")
        return false;
    // Where the moved content goes: after the content before the
    // boundary, in the block before.
    int32_t insert = static_cast<int32_t>(at(t, a).children.size());
    if (unit > 0 && units[static_cast<size_t>(unit) - 1].kind != HtmlTreeUnits::BREAK) {
        int32_t c = units[static_cast<size_t>(unit) - 1].node;
        while (c >= 0 && at(t, c).parent != a)
            c = at(t, c).parent;
        if (c < 0)
            return false;
        insert = index_in_parent(t, c) + 1;
    }
    // What moves: the inline nodes around the first content after it.
    std::vector<int32_t> moved;
    if (static_cast<size_t>(unit) + 1 < units.size() &&
        units[static_cast<size_t>(unit) + 1].kind != HtmlTreeUnits::BREAK) {
        int32_t c = units[static_cast<size_t>(unit) + 1].node;
        while (c >= 0 && at(t, c).parent != b)
            c = at(t, c).parent;
        if (c < 0)
            return false;
        const auto& kids = at(t, b).children;
        int32_t i = index_in_parent(t, c);
        while (i > 0 && is_inline_node(t, kids[static_cast<size_t>(i) - 1]))
            --i;
        for (size_t k = static_cast<size_t>(i); k < kids.size() && is_inline_node(t, kids[k]); ++k)
            moved.push_back(kids[k]);
    } else if (!holds_block(t, b)) {
        moved = at(t, b).children;
    }
    // The moved content must not stand deeper than the tree allows.
    const int depth_a = t.depth(a);
    for (int32_t m : moved)
        if (!at(t, m).is_text() && depth_a + 1 + height(t, m) > HTML_TREE_DEPTH_MAX)
            return false;
    // The block after may hold the one before (text after a nested block).
    for (int32_t p = a; p >= 0; p = at(t, p).parent)
        if (std::find(moved.begin(), moved.end(), p) != moved.end())
            return false;
    if (moved.empty() && holds_block(t, b))
        return false;
    for (int32_t m : moved) {
        unlink(t, m);
        insert_child(t, a, insert++, m);
    }
    // The emptied block goes with the blocks it leaves empty.
    int32_t e = b;
    while (e > HtmlDocTree::BODY && at(t, e).parent >= 0 && !is_cell(at(t, e).name)) {
        bool empty = true;
        for (int32_t k : at(t, e).children)
            empty = empty && at(t, k).is_text() && at(t, k).text.find_first_not_of(" \t\n\f\r") == std::string::npos;
        if (!empty)
            break;
        const int32_t p = at(t, e).parent;
        drop(t, e);
        e = p;
    }
    return true;
}

} // namespace

bool HtmlTreeEditor::remove(int32_t from, int32_t to)
{
    HtmlTreeUnits u(tree_);
    const auto& units = u.units();
    from = std::max(0, std::min(from, static_cast<int32_t>(units.size())));
    to = std::max(from, std::min(to, static_cast<int32_t>(units.size())));
    if (from == to)
        return false;
    bool changed = false;
    // Characters and objects first, each text node's bytes in one piece.
    std::vector<std::pair<int32_t, int32_t>> breaks;
    std::vector<int32_t> touched;
    for (int32_t i = to - 1; i >= from; --i) {
        const HtmlTreeUnits::Unit& x = units[static_cast<size_t>(i)];
        if (x.kind == HtmlTreeUnits::BREAK) {
            breaks.emplace_back(x.before, x.after);
        } else if (x.kind == HtmlTreeUnits::OBJECT) {
            touched.push_back(at(tree_, x.node).parent);
            drop(tree_, x.node);
            changed = true;
        } else {
            int32_t start = x.start;
            while (i - 1 >= from && units[static_cast<size_t>(i) - 1].kind == HtmlTreeUnits::CHAR &&
                   units[static_cast<size_t>(i) - 1].node == x.node) {
                --i;
                start = units[static_cast<size_t>(i)].start;
            }
            std::string& text = at(tree_, x.node).text;
            text.erase(static_cast<size_t>(start), static_cast<size_t>(x.end - start));
            touched.push_back(at(tree_, x.node).parent);
            changed = true;
        }
    }
    normalize(tree_, HtmlDocTree::BODY);
    for (int32_t t : touched)
        drop_empty_formatting(tree_, t);
    normalize(tree_, HtmlDocTree::BODY);
    // Then the block boundaries, the last first: each joins what follows
    // it to what comes before it.
    for (const auto& pair : breaks) {
        HtmlTreeUnits now(tree_);
        const auto& nu = now.units();
        for (size_t i = static_cast<size_t>(from); i < nu.size(); ++i)
            if (nu[i].kind == HtmlTreeUnits::BREAK && nu[i].before == pair.first && nu[i].after == pair.second) {
                if (join_at(tree_, now, static_cast<int32_t>(i)))
                    changed = true;
                break;
            }
        normalize(tree_, HtmlDocTree::BODY);
    }
    caret_to(from);
    return changed;
}

bool HtmlTreeEditor::remove_selection()
{
    HtmlTreeUnits u(tree_);
    const int32_t a = u.place_of(anchor);
    const int32_t c = u.place_of(caret);
    if (a == c)
        return false;
    return remove(std::min(a, c), std::max(a, c));
}

namespace {

// Whether a unit is a block boundary with a rule on its other side (the
// rule, a line of its own, goes before any join).
bool rule_beside(const HtmlDocTree& t, const HtmlTreeUnits& u, int32_t unit, int step)
{
    const auto& units = u.units();
    const int32_t other = unit + step;
    if (unit < 0 || other < 0 || static_cast<size_t>(unit) >= units.size() ||
        static_cast<size_t>(other) >= units.size())
        return false;
    const HtmlTreeUnits::Unit& o = units[static_cast<size_t>(other)];
    return units[static_cast<size_t>(unit)].kind == HtmlTreeUnits::BREAK && o.kind == HtmlTreeUnits::OBJECT &&
           at(t, o.node).name == "hr";
}

} // namespace

bool HtmlTreeEditor::backspace()
{
    Snapshot before = snapshot();
    bool changed;
    if (!collapsed()) {
        changed = remove_selection();
    } else {
        HtmlTreeUnits u(tree_);
        const int32_t p = u.place_of(caret);
        if (rule_beside(tree_, u, p - 1, -1)) {
            changed = remove(p - 2, p - 1);
            caret_to(p - 1);
        } else {
            changed = p > 0 && remove(p - 1, p);
        }
    }
    pending_space_ = -1;
    if (!changed) {
        restore(before);
        return false;
    }
    commit(std::move(before));
    return true;
}

bool HtmlTreeEditor::del()
{
    Snapshot before = snapshot();
    bool changed;
    if (!collapsed()) {
        changed = remove_selection();
    } else {
        HtmlTreeUnits u(tree_);
        const int32_t p = u.place_of(caret);
        if (rule_beside(tree_, u, p, +1)) {
            changed = remove(p + 1, p + 2);
            caret_to(p);
        } else {
            changed = p + 1 < u.place_count() && remove(p, p + 1);
        }
    }
    pending_space_ = -1;
    if (!changed) {
        restore(before);
        return false;
    }
    commit(std::move(before));
    return true;
}

namespace {

// Puts text at a pointer: into the text node there or beside it, or into
// a new one. Returns the pointer after it.
HtmlTreePointer text_insert(HtmlDocTree& t, HtmlTreePointer p, const std::string& s)
{
    if (at(t, p.node).is_text()) {
        std::string& text = at(t, p.node).text;
        const size_t off = std::min(static_cast<size_t>(std::max(0, p.offset)), text.size());
        text.insert(off, s);
        return {p.node, static_cast<int32_t>(off + s.size())};
    }
    auto& kids = at(t, p.node).children;
    const int32_t i = std::max(0, std::min(p.offset, static_cast<int32_t>(kids.size())));
    if (i > 0 && at(t, kids[static_cast<size_t>(i) - 1]).is_text()) {
        const int32_t k = kids[static_cast<size_t>(i) - 1];
        at(t, k).text += s;
        return {k, static_cast<int32_t>(at(t, k).text.size())};
    }
    if (static_cast<size_t>(i) < kids.size() && at(t, kids[static_cast<size_t>(i)]).is_text()) {
        const int32_t k = kids[static_cast<size_t>(i)];
        at(t, k).text.insert(0, s);
        return {k, static_cast<int32_t>(s.size())};
    }
    const int32_t k = node_new(t, "");
    at(t, k).text = s;
    insert_child(t, p.node, i, k);
    return {k, static_cast<int32_t>(s.size())};
}

bool is_blank_or_nbsp(uint32_t c) { return c == ' ' || c == 0xA0 || is_space(c); }

} // namespace

namespace {

// A place at the very end of a link's text: typing goes on after the link,
// so that the words after it are no part of it.
HtmlTreePointer past_link_end(const HtmlDocTree& t, const HtmlTreePointer& p)
{
    if (p.node < 0 || static_cast<size_t>(p.node) >= t.nodes.size() || !at(t, p.node).is_text() ||
        static_cast<size_t>(p.offset) != at(t, p.node).text.size())
        return p;
    int32_t child = p.node;
    int32_t parent = at(t, child).parent;
    while (parent >= 0) {
        const HtmlDocNode& e = at(t, parent);
        if (e.name == "body" || is_block_name(e.name) || e.children.empty() || e.children.back() != child)
            return p;
        if (e.name == "a" && e.attribute("href") && e.parent >= 0) {
            const auto& kids = at(t, e.parent).children;
            const auto found = std::find(kids.begin(), kids.end(), parent);
            if (found == kids.end())
                return p;
            return HtmlTreePointer{e.parent, static_cast<int32_t>(found - kids.begin()) + 1};
        }
        child = parent;
        parent = e.parent;
    }
    return p;
}

} // namespace

bool HtmlTreeEditor::type(const std::string& typed)
{
    const std::string text = typed_clean(typed);
    Snapshot before = snapshot();
    const int32_t pending = pending_space_;
    pending_space_ = -1;
    const bool removed = !collapsed() && remove_selection();
    if (text.empty()) {
        if (!removed) {
            restore(before);
            return false;
        }
        commit(std::move(before));
        return true;
    }
    HtmlTreeUnits u(tree_);
    const int32_t place = u.place_of(caret);
    HtmlTreePointer p = u.pointer_at(place);
    // A caret put right after an inline element (an inserted link or
    // button) types there, not into the element's own last text.
    if (caret.node >= 0 && static_cast<size_t>(caret.node) < tree_.nodes.size() && !at(tree_, caret.node).is_text() &&
        caret.offset > 0 && static_cast<size_t>(caret.offset) <= at(tree_, caret.node).children.size()) {
        const HtmlDocNode& before_caret = at(tree_, at(tree_, caret.node).children[static_cast<size_t>(caret.offset) - 1]);
        if (!before_caret.is_text() && !is_block_name(before_caret.name) && !is_object_name(before_caret.name) &&
            !name_is(before_caret.name, HIDDEN))
            p = caret;
    }
    if (!removed)
        p = past_link_end(tree_, p);
    // Text may not stand in an element that is too deep for its own
    // element children, nor outside a block that shows it.
    if (!at(tree_, p.node).is_text() && tree_.depth(p.node) > HTML_TREE_DEPTH_MAX) {
        restore(before);
        return false;
    }
    const auto& units = u.units();
    const bool at_start = place == 0 || units[static_cast<size_t>(place) - 1].kind == HtmlTreeUnits::BREAK;
    // A line break ends a line as a block does: a blank before it would not
    // show, and the caret could not stand after it.
    const bool at_end = static_cast<size_t>(place) >= units.size() ||
                        units[static_cast<size_t>(place)].kind == HtmlTreeUnits::BREAK ||
                        (units[static_cast<size_t>(place)].kind == HtmlTreeUnits::OBJECT &&
                         at(tree_, units[static_cast<size_t>(place)].node).name == "br");
    // A blank made U+00A0 at the block's end, typed just before, turns
    // back into a blank now that something follows it.
    size_t first = 0;
    const uint32_t first_char = next_code(text, first);
    if (!removed && pending >= 1 && pending == place - 1 && !is_blank_or_nbsp(first_char) &&
        u.unit_char(pending) == 0xA0) {
        const HtmlTreeUnits::Unit& x = units[static_cast<size_t>(pending)];
        std::string& s = at(tree_, x.node).text;
        s.replace(static_cast<size_t>(x.start), 2, " ");
        if (p.node == x.node && p.offset > x.start)
            p.offset -= 1;
    }
    // Typed blanks that would not show become U+00A0.
    std::string out;
    uint32_t prev = at_start ? ' ' : (units[static_cast<size_t>(place) - 1].kind == HtmlTreeUnits::CHAR
                                          ? u.unit_char(place - 1)
                                          : 'x');
    // A blank typed just before white space of the source would fold into
    // it and the caret would stand before both: it stays a blank of its own.
    bool before_white = false;
    if (!at_end && static_cast<size_t>(place) < units.size() &&
        units[static_cast<size_t>(place)].kind == HtmlTreeUnits::CHAR) {
        const uint32_t next = u.unit_char(place);
        before_white = next == ' ' || next == '\t' || next == '\n' || next == '\r';
    }
    bool last_pending = false;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t c = next_code(text, i);
        last_pending = false;
        if (c == ' ') {
            const bool last = i >= text.size();
            if (is_blank_or_nbsp(prev) || (last && (at_end || before_white))) {
                last_pending = !is_blank_or_nbsp(prev) || prev == 0xA0;
                if (at_start && out.empty())
                    last_pending = false;
                c = 0xA0;
            }
        }
        utf8_append(out, c);
        prev = c;
    }
    // Text goes into a text node beside the place or into a new one with
    // no text beside it, so the tree needs no normalizing.
    const HtmlTreePointer after = text_insert(tree_, p, out);
    HtmlTreeUnits u2(tree_);
    const int32_t end_place = u2.place_of(after);
    anchor = caret = u2.pointer_at(end_place);
    if (last_pending)
        pending_space_ = end_place - 1;
    commit(std::move(before));
    return true;
}

bool HtmlTreeEditor::line_break()
{
    Snapshot before = snapshot();
    pending_space_ = -1;
    if (!collapsed())
        remove_selection();
    HtmlTreeUnits u(tree_);
    const int32_t place = u.place_of(caret);
    const HtmlTreePointer p = u.pointer_at(place);
    int32_t parent = p.node;
    int32_t index = p.offset;
    if (at(tree_, p.node).is_text()) {
        parent = at(tree_, p.node).parent;
        const int32_t i = index_in_parent(tree_, p.node);
        const std::string& s = at(tree_, p.node).text;
        if (p.offset <= 0) {
            index = i;
        } else if (static_cast<size_t>(p.offset) >= s.size()) {
            index = i + 1;
        } else {
            text_split(tree_, p.node, p.offset);
            index = i + 1;
        }
    }
    if (tree_.depth(parent) >= HTML_TREE_DEPTH_MAX) {
        restore(before);
        return false;
    }
    const int32_t br = node_new(tree_, "br");
    insert_child(tree_, parent, index, br);
    normalize(tree_, HtmlDocTree::BODY);
    caret_to(place + 1);
    commit(std::move(before));
    return true;
}

bool HtmlTreeEditor::enter()
{
    Snapshot before = snapshot();
    pending_space_ = -1;
    if (!collapsed())
        remove_selection();
    HtmlTreeUnits u(tree_);
    const int32_t place = u.place_of(caret);
    int32_t block = u.block_at(place);
    // The block has no content of its own: no unit of its segment.
    const auto& units = u.units();
    const bool empty = (place == 0 || units[static_cast<size_t>(place) - 1].kind == HtmlTreeUnits::BREAK) &&
                       (static_cast<size_t>(place) >= units.size() ||
                        units[static_cast<size_t>(place)].kind == HtmlTreeUnits::BREAK);
    const int32_t list = at(tree_, block).parent;
    if (empty && at(tree_, block).name == "li" && list >= 0 &&
        (at(tree_, list).name == "ul" || at(tree_, list).name == "ol")) {
        // An empty item leaves its list as a paragraph after the items
        // before it; the items after it form a list of their own.
        const int32_t i = index_in_parent(tree_, block);
        const bool last = static_cast<size_t>(i) + 1 >= at(tree_, list).children.size();
        if (!last)
            split_at(tree_, HtmlTreePointer{list, i + 1}, list);
        const int32_t p = node_new(tree_, "p");
        insert_child(tree_, at(tree_, list).parent, index_in_parent(tree_, list) + 1, p);
        // What the item held (empty formatting) goes with the item.
        drop(tree_, block);
        if (at(tree_, list).children.empty())
            drop(tree_, list);
        normalize(tree_, HtmlDocTree::BODY);
        HtmlTreeUnits nu(tree_);
        caret_to(nu.place_of(HtmlTreePointer{p, 0}));
        commit(std::move(before));
        return true;
    }
    HtmlTreePointer p = u.pointer_at(place);
    if (!name_is(at(tree_, block).name, SPLITTABLE)) {
        // Text directly in the body, a cell or a quotation becomes a
        // paragraph first.
        // The paragraph goes around the inline run that holds the caret,
        // inside an inline element that holds blocks (a bold run around
        // paragraphs) when the caret stands there.
        auto child_toward = [&](int32_t container) {
            int32_t c = p.node;
            while (c >= 0 && at(tree_, c).parent != container)
                c = at(tree_, c).parent;
            return c;
        };
        int32_t child = child_toward(block);
        while (child >= 0 && child != p.node && !is_inline_node(tree_, child)) {
            block = child;
            child = child_toward(block);
        }
        if (child == p.node && !is_inline_node(tree_, p.node)) {
            block = p.node;
            child = -1;
        }
        auto& kids = at(tree_, block).children;
        int32_t from;
        int32_t to;
        if (child < 0) {
            from = to = std::min(p.offset, static_cast<int32_t>(kids.size()));
        } else {
            from = index_in_parent(tree_, child);
            to = from + 1;
        }
        while (from > 0 && is_inline_node(tree_, kids[static_cast<size_t>(from) - 1]))
            --from;
        while (static_cast<size_t>(to) < kids.size() && is_inline_node(tree_, kids[static_cast<size_t>(to)]))
            ++to;
        if (tree_.depth(block) + 1 > HTML_TREE_DEPTH_MAX) {
            restore(before);
            return false;
        }
        for (int32_t k = from; k < to; ++k)
            if (!at(tree_, kids[static_cast<size_t>(k)]).is_text() &&
                tree_.depth(block) + 2 + height(tree_, kids[static_cast<size_t>(k)]) > HTML_TREE_DEPTH_MAX) {
                restore(before);
                return false;
            }
        const std::vector<int32_t> moved(kids.begin() + from, kids.begin() + to);
        const int32_t para = node_new(tree_, "p");
        for (int32_t m : moved)
            unlink(tree_, m);
        insert_child(tree_, block, from, para);
        for (int32_t m : moved)
            insert_child(tree_, para, static_cast<int32_t>(at(tree_, para).children.size()), m);
        if (child < 0)
            p = HtmlTreePointer{para, 0};
        block = para;
    }
    const int32_t copy = split_at(tree_, p, block);
    if (is_heading(at(tree_, block).name)) {
        bool blank = true;
        std::vector<int32_t> todo{copy};
        while (!todo.empty() && blank) {
            const int32_t e = todo.back();
            todo.pop_back();
            for (int32_t k : at(tree_, e).children) {
                if (at(tree_, k).is_text())
                    blank = blank && at(tree_, k).text.find_first_not_of(" \t\n\f\r") == std::string::npos;
                else if (is_object_name(at(tree_, k).name))
                    blank = false;
                else
                    todo.push_back(k);
            }
        }
        // After a heading's end comes an ordinary paragraph.
        if (blank) {
            at(tree_, copy).name = "p";
            at(tree_, copy).attributes.clear();
        }
    }
    normalize(tree_, HtmlDocTree::BODY);
    HtmlTreeUnits nu(tree_);
    caret_to(nu.place_of(HtmlTreePointer{copy, 0}));
    commit(std::move(before));
    return true;
}

namespace {

// Puts each leaf (a text node or an object) in a new element of that
// name; neighbouring new elements then become one.
void wrap_leaves(HtmlDocTree& t, const std::vector<int32_t>& leaves, const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::set<int32_t> made;
    for (int32_t leaf : leaves) {
        const int32_t parent = at(t, leaf).parent;
        if (parent < 0 || t.depth(parent) + 1 > HTML_TREE_DEPTH_MAX)
            continue;
        const int32_t w = node_new(t, name);
        at(t, w).attributes = attributes;
        const int32_t i = index_in_parent(t, leaf);
        unlink(t, leaf);
        insert_child(t, parent, i, w);
        insert_child(t, w, 0, leaf);
        made.insert(w);
    }
    for (int32_t w : made) {
        if (at(t, w).parent < 0)
            continue;
        const int32_t i = index_in_parent(t, w);
        if (i <= 0)
            continue;
        const int32_t prev = at(t, at(t, w).parent).children[static_cast<size_t>(i) - 1];
        if (!made.count(prev) || at(t, prev).parent < 0)
            continue;
        // Merge into the one before (the set runs in node order, which
        // is the order they were made: document order).
        const std::vector<int32_t> kids = at(t, w).children;
        at(t, w).children.clear();
        for (int32_t k : kids)
            insert_child(t, prev, static_cast<int32_t>(at(t, prev).children.size()), k);
        drop(t, w);
    }
}

// Splits the text nodes at the ends of a range so that the range's text
// is whole nodes; returns its leaves in document order.
std::vector<int32_t> range_leaves(HtmlDocTree& t, int32_t from, int32_t to)
{
    HtmlTreeUnits u(t);
    const auto units = u.units();
    std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> pieces; // node, bytes
    for (int32_t i = from; i < to && static_cast<size_t>(i) < units.size(); ++i) {
        const auto& x = units[static_cast<size_t>(i)];
        if (x.kind == HtmlTreeUnits::BREAK)
            continue;
        if (x.kind == HtmlTreeUnits::OBJECT) {
            if (at(t, x.node).name != "hr")
                pieces.push_back({x.node, {0, 0}});
            continue;
        }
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
        const int32_t a = piece.second.first;
        const int32_t b = piece.second.second;
        if (static_cast<size_t>(b) < at(t, node).text.size())
            text_split(t, node, b);
        if (a > 0)
            node = text_split(t, node, a);
        leaves.push_back(node);
    }
    return leaves;
}

} // namespace

bool HtmlTreeEditor::wrap(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes)
{
    if (name.empty() || is_block_name(name) || is_object_name(name) || name_is(name, HIDDEN))
        return false;
    HtmlTreeUnits u(tree_);
    const int32_t a = u.place_of(anchor);
    const int32_t c = u.place_of(caret);
    if (a == c)
        return false;
    Snapshot before = snapshot();
    pending_space_ = -1;
    std::vector<int32_t> leaves;
    for (int32_t leaf : range_leaves(tree_, std::min(a, c), std::max(a, c)))
        if (!has_ancestor(tree_, leaf, name, HtmlDocTree::BODY))
            leaves.push_back(leaf);
    if (leaves.empty()) {
        restore(before);
        return false;
    }
    wrap_leaves(tree_, leaves, name, attributes);
    normalize(tree_, HtmlDocTree::BODY);
    HtmlTreeUnits nu(tree_);
    anchor = nu.pointer_at(a);
    caret = nu.pointer_at(c);
    commit(std::move(before));
    return true;
}

bool HtmlTreeEditor::unwrap(const std::string& name)
{
    if (name.empty())
        return false;
    HtmlTreeUnits u(tree_);
    const int32_t a = u.place_of(anchor);
    const int32_t c = u.place_of(caret);
    Snapshot before = snapshot();
    pending_space_ = -1;
    if (a == c) {
        // A caret: every element of that name around it goes whole.
        const HtmlTreePointer p = u.pointer_at(a);
        std::vector<int32_t> found;
        for (int32_t e = p.node; e > HtmlDocTree::BODY; e = at(tree_, e).parent)
            if (at(tree_, e).name == name)
                found.push_back(e);
        for (int32_t e : found)
            lift(tree_, e);
        if (found.empty())
            return false;
    } else {
        const std::vector<int32_t> leaves = range_leaves(tree_, std::min(a, c), std::max(a, c));
        std::set<int32_t> in_range(leaves.begin(), leaves.end());
        std::vector<int32_t> found;
        for (int32_t leaf : leaves)
            for (int32_t e = at(tree_, leaf).parent; e > HtmlDocTree::BODY; e = at(tree_, e).parent)
                if (at(tree_, e).name == name && std::find(found.begin(), found.end(), e) == found.end())
                    found.push_back(e);
        if (found.empty()) {
            restore(before);
            return false;
        }
        // Each such element goes; what it held outside the range gets a
        // copy of it back.
        for (int32_t e : found) {
            if (at(tree_, e).parent < 0)
                continue;
            std::vector<int32_t> outside;
            // Document order of the element's leaves.
            std::vector<std::pair<int32_t, size_t>> stack{{e, 0}};
            while (!stack.empty()) {
                auto& top = stack.back();
                const auto& kids = at(tree_, top.first).children;
                if (top.second >= kids.size()) {
                    stack.pop_back();
                    continue;
                }
                const int32_t k = kids[top.second++];
                const HtmlDocNode& n = at(tree_, k);
                if (n.is_text() || is_object_name(n.name)) {
                    if (!in_range.count(k))
                        outside.push_back(k);
                } else {
                    stack.push_back({k, 0});
                }
            }
            const auto attributes = at(tree_, e).attributes;
            lift(tree_, e);
            wrap_leaves(tree_, outside, name, attributes);
        }
    }
    normalize(tree_, HtmlDocTree::BODY);
    HtmlTreeUnits nu(tree_);
    anchor = nu.pointer_at(a);
    caret = nu.pointer_at(c);
    commit(std::move(before));
    return true;
}

// --- Layout map indexes ---------------------------------------------------------

int32_t html_map_index_of(const HtmlLayoutMap& map, const HtmlDocTree& tree, const HtmlTreePointer& p)
{
    HtmlTreeUnits u(tree);
    const int32_t place = u.place_of(p);
    const HtmlTreePointer q = u.pointer_at(place);
    if (!valid(tree, q.node))
        return -1;
    if (at(tree, q.node).is_text())
        return map.index_of(q.node, q.offset);
    // Beside an object: its unit's edge; else an empty block's place.
    const auto& kids = at(tree, q.node).children;
    if (q.offset > 0 && static_cast<size_t>(q.offset) <= kids.size() &&
        is_object_name(at(tree, kids[static_cast<size_t>(q.offset) - 1]).name)) {
        const int32_t i = map.index_of(kids[static_cast<size_t>(q.offset) - 1], 1);
        if (i >= 0)
            return i;
    }
    if (static_cast<size_t>(q.offset) < kids.size() && is_object_name(at(tree, kids[static_cast<size_t>(q.offset)]).name)) {
        const int32_t i = map.index_of(kids[static_cast<size_t>(q.offset)], 0);
        if (i >= 0)
            return i;
    }
    return map.index_of(u.block_at(place), 0);
}

bool html_map_pointer_of(const HtmlLayoutMap& map, const HtmlDocTree& tree, int32_t index, HtmlTreePointer& out)
{
    int32_t node = -1;
    int32_t offset = 0;
    if (!map.node_of(index, node, offset)) {
        // The index after a block's last run (the line feed between two
        // blocks): the end of that run.
        for (const HtmlMapRun& r : map.runs)
            if (r.node >= 0 && r.count > 0 && r.first + r.count == index) {
                node = r.node;
                offset = r.object ? 1 : r.offset + r.length;
            }
    }
    if (!valid(tree, node))
        return false;
    HtmlTreePointer p{node, offset};
    const HtmlDocNode& n = at(tree, node);
    if (!n.is_text()) {
        if (is_object_name(n.name) && n.parent >= 0)
            p = HtmlTreePointer{n.parent, index_in_parent(tree, node) + (offset > 0 ? 1 : 0)};
        else
            p = HtmlTreePointer{node, 0};
    } else {
        p.offset = std::max(0, std::min(offset, static_cast<int32_t>(n.text.size())));
    }
    HtmlTreeUnits u(tree);
    out = u.pointer_at(u.place_of(p));
    return true;
}

} // namespace kx
