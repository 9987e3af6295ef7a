// Inserting elements around the selection, the fixed inserts of the
// editor's commands and dialogs, the table operations, and the selection
// operations that work by places.
//
// An insert changes the tree in three steps: the selection's ends become
// slots between children (a text node they stand in is split), the slots
// climb to the element that the new one may stand in (splitting the
// paragraphs and inline elements on the way, but never a table, a list or
// a cell, which the new element takes whole), and the new element takes
// the children between them. The view then lays the tree out once and the
// caret goes to its new place. Everything an operation does is one step of
// the editor's undo stack: the tree keeps no undo of its own, so a change
// made outside a unit could not be taken back.

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "client/browser/html_design.h"
#include "client/browser/html_tree_steps.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace ostrel {

namespace {

using kx::HtmlDocNode;
using kx::HtmlDocTree;
using kx::HtmlTreePointer;
using kx::HtmlTreeUnits;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// --- Tags ----------------------------------------------------------------------

struct TagId {
    int32_t id;
    const char* name;
};

// The element tag ids (Windows' numbering) the inserts use.
constexpr TagId TAGS[] = {
    {2, "a"},      {16, "br"},  {30, "div"},  {33, "em"},     {35, "fieldset"}, {41, "h1"},   {42, "h2"},
    {43, "h3"},    {44, "h4"},  {45, "h5"},   {46, "h6"},     {48, "hr"},       {52, "img"},  {57, "legend"},
    {58, "li"},    {71, "ol"},  {76, "pre"},  {86, "span"},   {88, "strong"},   {92, "table"}, {104, "ul"},
};

constexpr int32_t TAG_DIV = 30;
constexpr int32_t TAG_FIELDSET = 35;
constexpr int32_t TAG_HR = 48;
constexpr int32_t TAG_IMG = 52;
constexpr int32_t TAG_LI = 58;
constexpr int32_t TAG_OL = 71;
constexpr int32_t TAG_TABLE = 92;
constexpr int32_t TAG_UL = 104;

const char* const TABLE_DEFAULTS = "width=100% cellspacing=0 cellpadding=0 border=2";
const char* const QUOTATION_STYLE = "margin-left: .5em; border-left: solid .1em #106E9A; padding-left: .5em";

const char* tag_name(int32_t id)
{
    for (const TagId& t : TAGS)
        if (t.id == id)
            return t.name;
    return nullptr;
}

bool name_in(const std::string& n, std::initializer_list<const char*> list)
{
    for (const char* p : list)
        if (n == p)
            return true;
    return false;
}

bool is_void(const std::string& n) { return name_in(n, {"br", "hr", "img"}); }

bool is_heading(const std::string& n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

bool is_block(const std::string& n)
{
    return is_heading(n) ||
           name_in(n, {"address", "article", "aside", "blockquote", "body", "caption", "center", "colgroup", "dd",
                       "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "header",
                       "hgroup", "hr", "html", "legend", "li", "main", "menu", "nav", "ol", "p", "pre", "section",
                       "summary", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul"});
}

// Blocks that hold only text and inline elements: a block put inside one
// would close it when the document is read again.
bool holds_inline_only(const std::string& n) { return n == "p" || n == "legend" || is_heading(n); }

// Elements that hold only their own parts (rows, cells, items).
bool is_frame(const std::string& n)
{
    return name_in(n, {"table", "tbody", "thead", "tfoot", "tr", "colgroup", "ul", "ol", "dl", "menu", "dir"});
}

// Elements an insert never splits: a new element goes around them whole.
// A list item is split only by a new list item.
bool stays_whole(const std::string& n, const std::string& inserted)
{
    if (n == "li")
        return inserted != "li";
    return is_frame(n) || name_in(n, {"td", "th", "caption", "fieldset"});
}

// --- Tree helpers ----------------------------------------------------------------

using namespace html_tree;

// A place between the children of an element: before the child next (-1:
// after the last). Kept by the child rather than by its index, so that
// nodes put in elsewhere do not move it.
struct Slot {
    int32_t parent = -1;
    int32_t next = -1;
};

int32_t slot_index(const HtmlDocTree& t, const Slot& s)
{
    if (s.next < 0)
        return static_cast<int32_t>(at(t, s.parent).children.size());
    const auto& kids = at(t, s.parent).children;
    return static_cast<int32_t>(std::find(kids.begin(), kids.end(), s.next) - kids.begin());
}

Slot slot_before(const HtmlDocTree& t, int32_t id) { return {at(t, id).parent, id}; }

Slot slot_after(const HtmlDocTree& t, int32_t id)
{
    const int32_t p = at(t, id).parent;
    const auto& kids = at(t, p).children;
    const int32_t i = index_in_parent(t, id);
    return {p, static_cast<size_t>(i) + 1 < kids.size() ? kids[static_cast<size_t>(i) + 1] : -1};
}

// A text node split in two (left, right).
using Splits = std::vector<std::pair<int32_t, int32_t>>;

// A tree pointer as a slot; a text node it stands inside is split.
Slot slot_of(HtmlDocTree& t, const HtmlTreePointer& p, Splits& splits)
{
    HtmlDocNode& n = at(t, p.node);
    if (!n.is_text()) {
        const auto& kids = n.children;
        const size_t i = static_cast<size_t>(std::max(0, p.offset));
        return {p.node, i < kids.size() ? kids[i] : -1};
    }
    const int32_t size = static_cast<int32_t>(n.text.size());
    if (p.offset <= 0)
        return slot_before(t, p.node);
    if (p.offset >= size)
        return slot_after(t, p.node);
    const int32_t right = node_new(t, "");
    at(t, right).text = at(t, p.node).text.substr(static_cast<size_t>(p.offset));
    at(t, p.node).text.resize(static_cast<size_t>(p.offset));
    insert_child(t, at(t, p.node).parent, index_in_parent(t, p.node) + 1, right);
    splits.emplace_back(p.node, right);
    return {at(t, right).parent, right};
}

// The halves of a split text that still stand side by side (the insert
// went around the element that holds them) become one text again: the
// view reads adjacent texts as one, as a parser reading the written
// document does.
void splits_join(HtmlDocTree& t, const Splits& splits)
{
    for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
        const int32_t left = it->first;
        const int32_t right = it->second;
        const int32_t parent = at(t, left).parent;
        if (parent < 0 || at(t, right).parent != parent || index_in_parent(t, right) != index_in_parent(t, left) + 1)
            continue;
        at(t, left).text += at(t, right).text;
        tree_node_detach(t, right);
    }
}

bool slot_at_start(const HtmlDocTree& t, const Slot& s)
{
    const auto& kids = at(t, s.parent).children;
    return kids.empty() || s.next == kids.front();
}

// Splits an element before a child: that child and those after it go to a
// copy of the element placed right after it. Returns the copy.
int32_t element_split(HtmlDocTree& t, int32_t element, int32_t next)
{
    const int32_t copy = node_new(t, at(t, element).name);
    at(t, copy).attributes = at(t, element).attributes;
    auto& kids = at(t, element).children;
    const auto from = std::find(kids.begin(), kids.end(), next);
    const std::vector<int32_t> moved(from, kids.end());
    kids.erase(from, kids.end());
    for (int32_t k : moved) {
        at(t, copy).children.push_back(k);
        at(t, k).parent = copy;
    }
    insert_child(t, at(t, element).parent, index_in_parent(t, element) + 1, copy);
    return copy;
}

// Moves a slot up into top: past the start or end of an element when it
// stands there, else splitting the element; the outermost element on the
// way that stays whole is stepped over whole (before it for a start, after
// it for an end).
Slot slot_climb(HtmlDocTree& t, Slot s, int32_t top, bool end, const std::string& inserted)
{
    int32_t whole = -1;
    for (int32_t e = s.parent; e >= 0 && e != top; e = at(t, e).parent)
        if (stays_whole(at(t, e).name, inserted))
            whole = e;
    if (whole >= 0)
        s = end ? slot_after(t, whole) : slot_before(t, whole);
    while (s.parent != top && s.parent > HtmlDocTree::BODY) {
        const int32_t p = s.parent;
        const bool at_start = slot_at_start(t, s);
        const bool at_end = s.next < 0;
        // (An empty element: a start goes before it, an end after it.)
        if (end && at_end)
            s = slot_after(t, p);
        else if (at_start)
            s = slot_before(t, p);
        else if (at_end)
            s = slot_after(t, p);
        else
            s = slot_before(t, element_split(t, p, s.next));
    }
    return s;
}

int32_t common_ancestor(const HtmlDocTree& t, int32_t a, int32_t b)
{
    std::vector<int32_t> up;
    for (int32_t e = a; e >= 0; e = at(t, e).parent)
        up.push_back(e);
    for (int32_t e = b; e >= 0; e = at(t, e).parent)
        if (std::find(up.begin(), up.end(), e) != up.end())
            return e;
    return HtmlDocTree::BODY;
}

// The element a new one goes into, from the element that holds both ends:
// never a table's or a list's frame (a list item may stand in a list), and
// for a block never an inline element, a paragraph or a heading (nor a
// list item for a new list item).
int32_t insert_top(const HtmlDocTree& t, int32_t c, const std::string& inserted)
{
    const bool block = is_block(inserted);
    while (c > HtmlDocTree::BODY) {
        const std::string& n = at(t, c).name;
        if (inserted == "li" && (n == "ul" || n == "ol"))
            break;
        const bool up = is_frame(n) || (block && (!is_block(n) || holds_inline_only(n) || (inserted == "li" && n == "li")));
        if (!up)
            break;
        c = at(t, c).parent;
    }
    // A list item inside a list item (with nothing but divs, paragraphs and
    // inline elements between) would end the outer one when the document
    // is read again, and a link a link: the new one goes beside it.
    if (inserted == "li" || inserted == "a")
        for (int32_t e = c; e > HtmlDocTree::BODY; e = at(t, e).parent) {
            const std::string& n = at(t, e).name;
            if (n == inserted) {
                c = at(t, e).parent;
                continue;
            }
            if (inserted == "li" ? is_block(n) && !name_in(n, {"div", "p", "address"})
                                 : name_in(n, {"td", "th", "caption", "table"}))
                break;
        }
    // A table in a table's caption would end the caption when the document
    // is read again: the new table goes beside the captioned one.
    if (inserted == "table")
        for (int32_t e = c; e > HtmlDocTree::BODY; e = at(t, e).parent) {
            const std::string& n = at(t, e).name;
            if (n == "td" || n == "th")
                break;
            if (n == "caption") {
                const int32_t table = at(t, e).parent;
                c = at(t, table).parent;
                e = table;
            }
        }
    return c;
}

// The selection of the designer in document order, as canonical pointers
// and as places.
struct Selection {
    HtmlTreePointer start;
    HtmlTreePointer end;
    int32_t anchor_place = 0;
    int32_t caret_place = 0;
    bool collapsed = true;
};

Selection selection_of(BrowserHost& host)
{
    Selection s;
    HtmlDesigner& d = *host.designer();
    HtmlTreeUnits u(host.tree());
    s.anchor_place = u.place_of(d.anchor());
    s.caret_place = u.place_of(d.caret());
    s.collapsed = s.anchor_place == s.caret_place;
    s.start = u.pointer_at(std::min(s.anchor_place, s.caret_place));
    s.end = u.pointer_at(std::max(s.anchor_place, s.caret_place));
    return s;
}

// A heading or PRE holds text only: the paragraphs, headings and divs it
// was put around (and those inside them) give it their content, a line
// break between each; so do the list items a new list item was put around.
void blocks_to_lines(HtmlDocTree& t, int32_t element, bool (*lifted)(const std::string&))
{
    const std::vector<int32_t> kids = at(t, element).children;
    at(t, element).children.clear();
    bool after_block = false;
    auto append = [&](int32_t id) { insert_child(t, element, static_cast<int32_t>(at(t, element).children.size()), id); };
    // Depth first; each lifted block stands on lines of its own.
    std::function<void(const std::vector<int32_t>&)> emit = [&](const std::vector<int32_t>& nodes) {
        for (int32_t k : nodes) {
            const bool block = lifted(at(t, k).name);
            if ((block || after_block) && !at(t, element).children.empty() &&
                at(t, at(t, element).children.back()).name != "br")
                append(node_new(t, "br"));
            if (!block) {
                append(k);
                after_block = false;
                continue;
            }
            const std::vector<int32_t> inner = at(t, k).children;
            at(t, k).children.clear();
            at(t, k).parent = -1;
            emit(inner);
            after_block = true;
        }
    };
    emit(kids);
}

// Texts side by side in an element and those under it become one, as the
// view and a parser reading the written document see them.
void texts_join(HtmlDocTree& t, int32_t element)
{
    std::vector<int32_t> todo{element};
    while (!todo.empty()) {
        const int32_t e = todo.back();
        todo.pop_back();
        auto& kids = at(t, e).children;
        for (size_t i = 1; i < kids.size();) {
            if (at(t, kids[i]).is_text() && at(t, kids[i - 1]).is_text()) {
                at(t, kids[i - 1]).text += at(t, kids[i]).text;
                at(t, kids[i]).parent = -1;
                kids.erase(kids.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
        for (int32_t k : kids)
            if (!at(t, k).is_text())
                todo.push_back(k);
    }
}

// A list item holds no list item but inside a list, a table or another
// block of its own (a div, paragraph or inline element between would not
// keep them apart when the document is read again): such items give way
// to their content.
void items_lift(HtmlDocTree& t, int32_t item)
{
    std::vector<int32_t> todo(at(t, item).children.begin(), at(t, item).children.end());
    while (!todo.empty()) {
        const int32_t k = todo.back();
        todo.pop_back();
        const std::string& n = at(t, k).name;
        if (n == "li") {
            todo.insert(todo.end(), at(t, k).children.begin(), at(t, k).children.end());
            element_unwrap(t, k);
        } else if (!at(t, k).is_text() && (!is_block(n) || name_in(n, {"div", "p", "address"}))) {
            todo.insert(todo.end(), at(t, k).children.begin(), at(t, k).children.end());
        }
    }
}

// A link holds no link: those it was put around give way to it.
void anchors_lift(HtmlDocTree& t, int32_t element)
{
    std::vector<int32_t> todo(at(t, element).children.begin(), at(t, element).children.end());
    while (!todo.empty()) {
        const int32_t k = todo.back();
        todo.pop_back();
        for (int32_t c : at(t, k).children)
            todo.push_back(c);
        if (at(t, k).name == "a")
            element_unwrap(t, k);
    }
}

struct Inserted {
    int32_t element = -1;
    // What holds the content: the element, or the first item of a list or
    // the first cell of a table.
    int32_t holder = -1;
    HtmlTreePointer anchor;
    HtmlTreePointer caret;
};

// A new element around the range from start to end (in document order;
// collapsed: empty at start). Pictures, rules and breaks hold nothing and
// go in at the start.
Inserted insert_tree(HtmlDocTree& t, const std::string& name, const Attributes& attributes, const HtmlTreePointer& start,
                     const HtmlTreePointer& end, bool collapsed, bool space)
{
    if (is_void(name))
        collapsed = true;
    Slot ss;
    Slot se;
    Splits splits;
    if (collapsed) {
        ss = se = slot_of(t, start, splits);
    } else {
        // The end first: splitting it leaves the start's node as it was.
        se = slot_of(t, end, splits);
        ss = slot_of(t, start, splits);
    }
    const int32_t top = insert_top(t, collapsed ? ss.parent : common_ancestor(t, ss.parent, se.parent), name);
    if (collapsed) {
        ss = slot_climb(t, ss, top, false, name);
        se = ss;
    } else {
        se = slot_climb(t, se, top, true, name);
        ss = slot_climb(t, ss, top, false, name);
    }
    const int32_t i0 = slot_index(t, ss);
    const int32_t i1 = std::max(i0, slot_index(t, se));
    std::vector<int32_t> moved;
    {
        auto& kids = at(t, top).children;
        moved.assign(kids.begin() + i0, kids.begin() + i1);
        kids.erase(kids.begin() + i0, kids.begin() + i1);
    }
    Inserted r;
    r.element = node_new(t, name);
    at(t, r.element).attributes = attributes;
    insert_child(t, top, i0, r.element);
    r.holder = r.element;
    if (name == "ol" || name == "ul") {
        element_style_text_set(t, r.element, "margin-top: 0");
        r.holder = node_new(t, "li");
        insert_child(t, r.element, 0, r.holder);
    } else if (name == "table") {
        const int32_t body = node_new(t, "tbody");
        insert_child(t, r.element, 0, body);
        const int32_t row = node_new(t, "tr");
        insert_child(t, body, 0, row);
        r.holder = node_new(t, "td");
        insert_child(t, row, 0, r.holder);
    }
    if (name == "ol" || name == "ul") {
        // Items the new list goes around stay items, of the new list; other
        // content goes into the first item, or one after the last.
        int32_t current = r.holder;
        for (int32_t m : moved) {
            if (at(t, m).name == "li") {
                insert_child(t, r.element, static_cast<int32_t>(at(t, r.element).children.size()), m);
                current = -1;
                continue;
            }
            if (current < 0) {
                current = node_new(t, "li");
                insert_child(t, r.element, static_cast<int32_t>(at(t, r.element).children.size()), current);
            }
            insert_child(t, current, static_cast<int32_t>(at(t, current).children.size()), m);
        }
        if (at(t, r.holder).children.empty() && at(t, r.element).children.size() > 1) {
            tree_node_detach(t, r.holder);
            r.holder = at(t, r.element).children.front();
        }
        for (int32_t item : std::vector<int32_t>(at(t, r.element).children))
            items_lift(t, item);
    } else {
        for (int32_t m : moved)
            insert_child(t, r.holder, static_cast<int32_t>(at(t, r.holder).children.size()), m);
        if (name == "li") {
            blocks_to_lines(t, r.holder, [](const std::string& n) { return n == "li"; });
            items_lift(t, r.holder);
        }
    }
    if (is_heading(name) || name == "pre")
        blocks_to_lines(t, r.holder,
                        [](const std::string& n) { return n == "p" || n == "div" || n == "pre" || is_heading(n); });
    else if (name == "a")
        anchors_lift(t, r.holder);
    texts_join(t, r.holder);
    if (space && moved.empty() && !is_void(name))
        element_inner_text_set(t, r.holder, " ");
    splits_join(t, splits);
    if (is_void(name)) {
        r.anchor = r.caret = HtmlTreePointer{top, i0 + 1};
    } else if (!moved.empty() && r.holder == r.element && name != "li") {
        r.anchor = HtmlTreePointer{r.element, 0};
        r.caret = HtmlTreePointer{r.element, static_cast<int32_t>(at(t, r.element).children.size())};
    } else {
        r.anchor = r.caret = HtmlTreePointer{r.holder, 0};
    }
    return r;
}

// Whether an element may take another tag and stay as the document reads
// back: an inline element stays inline and a block a block; tables, lists,
// their parts, pictures, rules and breaks keep their tags; a heading never
// stands directly in a heading nor holds one.
bool retag_allowed(const HtmlDocTree& t, int32_t old, const std::string& name)
{
    const std::string& was = at(t, old).name;
    auto fixed = [](const std::string& n) {
        return is_frame(n) || is_void(n) || name_in(n, {"td", "th", "caption", "li", "table"});
    };
    if (fixed(was) || fixed(name) || is_block(was) != is_block(name))
        return false;
    if (is_heading(name)) {
        if (is_heading(at(t, at(t, old).parent).name))
            return false;
        for (int32_t k : at(t, old).children)
            if (is_heading(at(t, k).name))
                return false;
    }
    return true;
}

// The element's content under a new element that stands in its place.
int32_t retag_tree(HtmlDocTree& t, int32_t old, const std::string& name, const Attributes& attributes)
{
    const int32_t el = node_new(t, name);
    at(t, el).attributes = attributes;
    const std::vector<int32_t> kids = at(t, old).children;
    at(t, old).children.clear();
    for (int32_t k : kids)
        insert_child(t, el, static_cast<int32_t>(at(t, el).children.size()), k);
    const int32_t parent = at(t, old).parent;
    const int32_t i = index_in_parent(t, old);
    at(t, parent).children[static_cast<size_t>(i)] = el;
    at(t, el).parent = parent;
    at(t, old).parent = -1;
    return el;
}

// --- Attribute text --------------------------------------------------------------

std::string utf8_of_ansi(const char* s)
{
    if (!s || !*s)
        return std::string();
    kx::String w;
    if (!kx::multibyte_to_wide(s, static_cast<int>(std::strlen(s)), w, kx::CP_ANSI_CODEPAGE))
        return std::string();
    return kx::pf_utf8_string(w.data_w(), static_cast<size_t>(w.length / 2));
}

// A file name as 8-bit text: UTF-8 when it reads as UTF-8 (as the file
// system names it), else the system's code page.
std::string utf8_of_path(const char* s)
{
    if (!s)
        return std::string();
    const size_t n = std::strlen(s);
    return kx::utf8_valid(s, n) ? std::string(s, n) : utf8_of_ansi(s);
}

// A value in double quotes for an attribute text: its quotes and
// ampersands as references, so that the markup reads it back unchanged.
std::string attribute_quoted(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out + "\"";
}

// The attributes of an attribute text as the document tree keeps them: the
// text stands in a start tag of the element and goes through the markup
// scanner and the cleaning tree builder, as a document's own markup does.
// Whatever the builder drops (an event handler, a script address, an
// attribute that is not presentation) never reaches the element, and text
// that ends the tag early adds nothing.
Attributes attributes_read(const std::string& name, const std::string& text)
{
    Attributes out;
    if (text.empty())
        return out;
    HtmlDocTree scratch;
    scratch.parse("<" + name + " " + text + ">");
    for (size_t i = HtmlDocTree::BODY + 1; i < scratch.nodes.size(); ++i)
        if (scratch.nodes[i].name == name) {
            out = scratch.nodes[i].attributes;
            break;
        }
    return out;
}

// --- Running an insert -------------------------------------------------------------

int32_t ready_check(BrowserHost& host)
{
    if (!host.is_ready())
        return BH_E_FAIL;
    return host.designer() ? BH_S_OK : BH_E_NOINTERFACE;
}

// The tree changed: one layout, then the selection (made canonical).
void show(BrowserHost& host, const HtmlTreePointer& anchor, const HtmlTreePointer& caret)
{
    host.tree_changed();
    HtmlTreeUnits u(host.tree());
    host.designer()->select(u.pointer_at(u.place_of(anchor)), u.pointer_at(u.place_of(caret)));
}

void show_places(BrowserHost& host, int32_t anchor, int32_t caret)
{
    host.tree_changed();
    host.designer()->select_places(anchor, caret);
}

// An undo unit for the length of a scope, unless the caller holds one.
class Unit {
public:
    Unit(BrowserHost& host, const char* title, bool open = true) : host_(open ? &host : nullptr)
    {
        if (host_)
            host_->undo_unit_begin(title);
    }
    ~Unit()
    {
        if (host_)
            host_->undo_unit_end();
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

private:
    BrowserHost* host_;
};

// element_insert with the attribute text as UTF-8; more changes before the
// layout by after.
int32_t insert_run(BrowserHost& host, int32_t tag_id, const std::string& attributes, int32_t* out, uint32_t flags,
                   const char* title, const std::function<void(HtmlDocTree&, Inserted&, const Selection&)>& after = {})
{
    if (out)
        *out = -1;
    const int32_t ready = ready_check(host);
    if (ready != BH_S_OK)
        return ready;
    const char* name = tag_name(tag_id);
    if (!name)
        return BH_E_INVALIDARG;
    const Attributes clean = attributes_read(name, attributes);
    Unit unit(host, title, !(flags & BrowserHost::INSERT_UNIT_OWNED));
    const Selection sel = selection_of(host);
    Inserted r = insert_tree(host.tree(), name, clean, sel.start, sel.end, sel.collapsed,
                             (flags & BrowserHost::INSERT_SPACE) && sel.collapsed);
    if (after)
        after(host.tree(), r, sel);
    show(host, r.anchor, r.caret);
    if (out)
        *out = r.element;
    return BH_S_OK;
}

// --- Tables ----------------------------------------------------------------------

bool is_named(const HtmlDocTree& t, int32_t id, const char* name)
{
    return valid(t, id) && !at(t, id).is_text() && at(t, id).name == name && in_body(t, id);
}

// A table's rows in document order, through its sections (not those of
// tables inside it).
std::vector<int32_t> table_rows(const HtmlDocTree& t, int32_t table)
{
    std::vector<int32_t> rows;
    for (int32_t k : at(t, table).children) {
        const HtmlDocNode& n = at(t, k);
        if (n.name == "tr")
            rows.push_back(k);
        else if (n.name == "tbody" || n.name == "thead" || n.name == "tfoot")
            for (int32_t r : n.children)
                if (at(t, r).name == "tr")
                    rows.push_back(r);
    }
    return rows;
}

std::vector<int32_t> row_cells(const HtmlDocTree& t, int32_t row)
{
    std::vector<int32_t> cells;
    for (int32_t k : at(t, row).children)
        if (at(t, k).name == "td" || at(t, k).name == "th")
            cells.push_back(k);
    return cells;
}

// The enclosing element of the selection's start.
int32_t enclosing(BrowserHost& host, const std::vector<const char*>& names)
{
    return element_enclosing(host.tree(), selection_of(host).start.node, names);
}

int32_t position_of(const std::vector<int32_t>& list, int32_t id)
{
    const auto it = std::find(list.begin(), list.end(), id);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// A new cell in a row: at the end for -1 or the count, else before the
// cell of that index; -1 for an index out of range.
int32_t cell_insert_tree(HtmlDocTree& t, int32_t row, int32_t index)
{
    const std::vector<int32_t> cells = row_cells(t, row);
    const int32_t n = static_cast<int32_t>(cells.size());
    if (index < -1 || index > n)
        return -1;
    const int32_t cell = node_new(t, "td");
    if (index == -1 || index == n)
        insert_child(t, row, cells.empty() ? static_cast<int32_t>(at(t, row).children.size())
                                           : index_in_parent(t, cells.back()) + 1,
                     cell);
    else
        insert_child(t, row, index_in_parent(t, cells[static_cast<size_t>(index)]), cell);
    return cell;
}

// A new row in a table: at the end (of the last section that holds rows,
// or of the last body, made when there is none) for -1 or the count, else
// before the row of that index; -1 for an index out of range.
int32_t row_insert_tree(HtmlDocTree& t, int32_t table, int32_t index)
{
    const std::vector<int32_t> rows = table_rows(t, table);
    const int32_t n = static_cast<int32_t>(rows.size());
    if (index < -1 || index > n)
        return -1;
    const int32_t row = node_new(t, "tr");
    if (index >= 0 && index < n) {
        const int32_t before = rows[static_cast<size_t>(index)];
        insert_child(t, at(t, before).parent, index_in_parent(t, before), row);
        return row;
    }
    if (!rows.empty()) {
        insert_child(t, at(t, rows.back()).parent, index_in_parent(t, rows.back()) + 1, row);
        return row;
    }
    int32_t body = -1;
    for (int32_t k : at(t, table).children)
        if (at(t, k).name == "tbody")
            body = k;
    if (body < 0) {
        body = node_new(t, "tbody");
        insert_child(t, table, static_cast<int32_t>(at(t, table).children.size()), body);
    }
    insert_child(t, body, static_cast<int32_t>(at(t, body).children.size()), row);
    return row;
}

} // namespace

// --- Generic insertion ---------------------------------------------------------------

int32_t BrowserHost::element_insert(int32_t tag_id, const std::u16string& attributes, int32_t* out, uint32_t flags)
{
    return insert_run(*this, tag_id, kx::pf_utf8_string(attributes), out, flags, "Insert");
}

int32_t BrowserHost::element_insert_a(int32_t tag_id, const char* attributes, int32_t* out, uint32_t flags)
{
    return insert_run(*this, tag_id, utf8_of_ansi(attributes), out, flags, "Insert");
}

int32_t BrowserHost::span_insert_into(int32_t element, int32_t* out)
{
    if (out)
        *out = -1;
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!valid(tree_, element) || tree_.nodes[static_cast<size_t>(element)].is_text() || !in_body(tree_, element) ||
        is_void(tree_.nodes[static_cast<size_t>(element)].name))
        return BH_E_INVALIDARG;
    Unit unit(*this, "Insert");
    HtmlDesigner& d = *designer();
    const HtmlTreePointer anchor = d.anchor();
    const HtmlTreePointer caret = d.caret();
    const int32_t span = node_new(tree_, "span");
    insert_child(tree_, element, 0, span);
    show(*this, anchor, caret);
    if (out)
        *out = span;
    return BH_S_OK;
}

int32_t BrowserHost::element_retag(int32_t element, int32_t tag_id, const char* attributes)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const char* name = tag_name(tag_id);
    if (!name || !valid(tree_, element) || element <= HtmlDocTree::BODY ||
        tree_.nodes[static_cast<size_t>(element)].is_text() || !in_body(tree_, element) ||
        !retag_allowed(tree_, element, name))
        return BH_E_INVALIDARG;
    Unit unit(*this, "Insert stock format");
    const Selection sel = selection_of(*this);
    retag_tree(tree_, element, name, attributes_read(name, utf8_of_ansi(attributes)));
    show_places(*this, sel.anchor_place, sel.caret_place);
    return BH_S_OK;
}

// --- Fixed inserts -------------------------------------------------------------------

int32_t BrowserHost::table_insert(const char* attributes, int32_t* out)
{
    const std::string text = attributes && *attributes ? utf8_of_ansi(attributes) : std::string(TABLE_DEFAULTS);
    return insert_run(*this, TAG_TABLE, text, out, 0, "Insert");
}

int32_t BrowserHost::quotation_insert()
{
    return insert_run(*this, TAG_DIV, std::string(), nullptr, 0, "Insert Quotation",
                      [](HtmlDocTree& t, Inserted& r, const Selection& sel) {
                          element_style_text_set(t, r.element, QUOTATION_STYLE);
                          if (sel.collapsed)
                              element_inner_text_set(t, r.element, " ");
                          r.anchor = r.caret = HtmlTreePointer{r.element, 0};
                      });
}

int32_t BrowserHost::rule_insert() { return insert_run(*this, TAG_HR, "size=2", nullptr, 0, "Insert Horizontal Rule"); }

int32_t BrowserHost::groupbox_insert(const char* legend, const char* legend_attributes, const char* fieldset_attributes)
{
    const std::string legend_text = utf8_of_ansi(legend);
    const Attributes legend_clean = attributes_read("legend", utf8_of_ansi(legend_attributes));
    return insert_run(*this, TAG_FIELDSET, utf8_of_ansi(fieldset_attributes), nullptr,
                      INSERT_SPACE, "Insert groupbox", [&](HtmlDocTree& t, Inserted& r, const Selection& sel) {
                          // (A selection is collapsed to its start first.)
                          if (!legend_text.empty()) {
                              // A blank after the legend would show nothing and hold
                              // no caret place: the box's body keeps a no-break space.
                              if (sel.collapsed)
                                  element_inner_text_set(t, r.element, "\xC2\xA0");
                              const HtmlTreePointer inside{r.element, 0};
                              const Inserted l = insert_tree(t, "legend", legend_clean, inside, inside, true, false);
                              element_inner_text_set(t, l.element, legend_text);
                              r.anchor = r.caret = HtmlTreePointer{r.element, index_in_parent(t, l.element) + 1};
                          } else {
                              r.anchor = r.caret = HtmlTreePointer{
                                  r.element, static_cast<int32_t>(t.nodes[static_cast<size_t>(r.element)].children.size())};
                          }
                      });
}

int32_t BrowserHost::stock_format_insert(int32_t tag_id, const char* attributes)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const char* name = tag_name(tag_id);
    if (!name)
        return BH_E_INVALIDARG;
    Unit unit(*this, "Insert stock format");
    const Selection sel = selection_of(*this);
    if (sel.collapsed) {
        // Only a format of the same kind is retagged: a heading never
        // becomes the child of a heading, nor emphasis a block.
        const bool block = is_block(name);
        int32_t e = sel.start.node;
        if (tree_.nodes[static_cast<size_t>(e)].is_text())
            e = tree_.nodes[static_cast<size_t>(e)].parent;
        for (; e > HtmlDocTree::BODY; e = tree_.nodes[static_cast<size_t>(e)].parent) {
            const std::string& n = tree_.nodes[static_cast<size_t>(e)].name;
            if ((is_heading(n) || n == "pre" || n == "em" || n == "strong") && is_block(n) == block &&
                retag_allowed(tree_, e, name)) {
                retag_tree(tree_, e, name, attributes_read(name, utf8_of_ansi(attributes)));
                show_places(*this, sel.anchor_place, sel.caret_place);
                return BH_S_OK;
            }
        }
    }
    const Inserted r = insert_tree(tree_, name, Attributes(), sel.start, sel.end, sel.collapsed, false);
    show(*this, HtmlTreePointer{r.element, 0}, HtmlTreePointer{r.element, 0});
    return BH_S_OK;
}

int32_t BrowserHost::list_item_insert() { return insert_run(*this, TAG_LI, std::string(), nullptr, 0, "Insert"); }

int32_t BrowserHost::ordered_list_insert() { return insert_run(*this, TAG_OL, std::string(), nullptr, 0, "Insert"); }

int32_t BrowserHost::unordered_list_insert() { return insert_run(*this, TAG_UL, std::string(), nullptr, 0, "Insert"); }

int32_t BrowserHost::image_insert(const char* path, uint32_t flags, const char* style)
{
    if (!path)
        return BH_E_INVALIDARG;
    const std::string style_text = style ? utf8_of_ansi(style) : std::string();
    inserted_file_allow(utf8_of_path(path));
    const int32_t hr = insert_run(*this, TAG_IMG, "src=" + attribute_quoted(utf8_of_path(path)), nullptr, flags,
                                  "Insert", [&](HtmlDocTree& t, Inserted& r, const Selection&) {
                                      if (!style_text.empty())
                                          element_style_text_set(t, r.element, style_text);
                                  });
    if (hr == BH_S_OK)
        on_image_inserted(path);
    return hr;
}

int32_t BrowserHost::image_insert_w(const std::u16string& path)
{
    inserted_file_allow_w(path);
    const int32_t hr =
        insert_run(*this, TAG_IMG, "src=" + attribute_quoted(kx::pf_utf8_string(path)), nullptr, 0, "Insert");
    if (hr == BH_S_OK)
        on_image_inserted_w(path);
    return hr;
}

// --- Tables ----------------------------------------------------------------------------

int32_t BrowserHost::column_delete()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const int32_t cell = enclosing(*this, {"td", "th"});
    if (cell < 0)
        return BH_E_FAIL;
    const int32_t row = tree_.nodes[static_cast<size_t>(cell)].parent;
    const int32_t table = element_enclosing(tree_, cell, {"table"});
    if (table < 0 || !is_named(tree_, row, "tr"))
        return BH_E_FAIL;
    const int32_t index = position_of(row_cells(tree_, row), cell);
    Unit unit(*this, "delete column");
    const int32_t place = HtmlTreeUnits(tree_).place_of(HtmlTreePointer{cell, 0});
    // Each row that has a cell of that index loses it.
    for (int32_t r : table_rows(tree_, table)) {
        const std::vector<int32_t> cells = row_cells(tree_, r);
        if (index < static_cast<int32_t>(cells.size()))
            tree_node_detach(tree_, cells[static_cast<size_t>(index)]);
    }
    show_places(*this, place, place);
    return BH_S_OK;
}

int32_t BrowserHost::row_delete()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const int32_t row = enclosing(*this, {"tr"});
    if (row < 0 || element_enclosing(tree_, row, {"table"}) < 0)
        return BH_E_FAIL;
    Unit unit(*this, "delete row");
    const int32_t place = HtmlTreeUnits(tree_).place_of(HtmlTreePointer{row, 0});
    tree_node_detach(tree_, row);
    show_places(*this, place, place);
    return BH_S_OK;
}

int32_t BrowserHost::table_delete()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const int32_t table = enclosing(*this, {"table"});
    if (table < 0)
        return BH_E_NOINTERFACE;
    Unit unit(*this, "delete table");
    const int32_t place = HtmlTreeUnits(tree_).place_of(
        HtmlTreePointer{tree_.nodes[static_cast<size_t>(table)].parent, index_in_parent(tree_, table)});
    tree_node_detach(tree_, table);
    show_places(*this, place, place);
    return BH_S_OK;
}

int32_t BrowserHost::cell_insert(int32_t row, int32_t index, int32_t* out)
{
    if (out)
        *out = -1;
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, row, "tr"))
        return BH_E_INVALIDARG;
    Unit unit(*this, "insert column");
    HtmlDesigner& d = *designer();
    const HtmlTreePointer anchor = d.anchor();
    const HtmlTreePointer caret = d.caret();
    const int32_t cell = cell_insert_tree(tree_, row, index);
    if (cell < 0)
        return BH_E_INVALIDARG;
    show(*this, anchor, caret);
    if (out)
        *out = cell;
    return BH_S_OK;
}

int32_t BrowserHost::cell_insert_at(int32_t row, int32_t index)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, row, "tr"))
        return BH_E_INVALIDARG;
    Unit unit(*this, "insert column");
    const int32_t cell = cell_insert_tree(tree_, row, index);
    if (cell < 0)
        return BH_E_INVALIDARG;
    show(*this, HtmlTreePointer{cell, 0}, HtmlTreePointer{cell, 0});
    return BH_S_OK;
}

int32_t BrowserHost::column_insert_after(int32_t row)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, row, "tr"))
        return BH_E_INVALIDARG;
    const int32_t cell = enclosing(*this, {"td", "th"});
    const int32_t index = cell < 0 ? -1 : position_of(row_cells(tree_, tree_.nodes[static_cast<size_t>(cell)].parent), cell);
    return cell_insert_at(row, index < 0 ? -1 : index + 1);
}

int32_t BrowserHost::column_add()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const int32_t row = enclosing(*this, {"tr"});
    if (row < 0)
        return BH_E_NOINTERFACE;
    return column_insert_after(row);
}

int32_t BrowserHost::row_insert(int32_t table, int32_t index, int32_t* out)
{
    if (out)
        *out = -1;
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, table, "table"))
        return BH_E_INVALIDARG;
    // Windows' editor records every change by itself; here the row needs a
    // unit to be taken back at all.
    Unit unit(*this, "insert row");
    HtmlDesigner& d = *designer();
    const HtmlTreePointer anchor = d.anchor();
    const HtmlTreePointer caret = d.caret();
    const int32_t row = row_insert_tree(tree_, table, index);
    if (row < 0)
        return BH_E_INVALIDARG;
    show(*this, anchor, caret);
    if (out)
        *out = row;
    return BH_S_OK;
}

int32_t BrowserHost::row_insert_at(int32_t table, int32_t index)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, table, "table"))
        return BH_E_INVALIDARG;
    Unit unit(*this, "insert row");
    const int32_t row = row_insert_tree(tree_, table, index);
    if (row < 0)
        return BH_E_INVALIDARG;
    const int32_t cell = cell_insert_tree(tree_, row, -1);
    show(*this, HtmlTreePointer{cell, 0}, HtmlTreePointer{cell, 0});
    return BH_S_OK;
}

int32_t BrowserHost::row_insert_after(int32_t table)
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    if (!is_named(tree_, table, "table"))
        return BH_E_INVALIDARG;
    const int32_t index = position_of(table_rows(tree_, table), enclosing(*this, {"tr"}));
    return row_insert_at(table, index < 0 ? -1 : index + 1);
}

int32_t BrowserHost::row_add()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const int32_t table = enclosing(*this, {"table"});
    if (table < 0)
        return BH_E_NOINTERFACE;
    return row_insert_after(table);
}

// --- The selection as text and places --------------------------------------------------------

int32_t BrowserHost::selection_text_replace(const std::u16string& text, bool caret_to_start)
{
    if (!design_ || selection_kind() != 1)
        return BH_E_FAIL;
    const Selection sel = selection_of(*this);
    if (sel.collapsed)
        return BH_E_FAIL;
    Unit unit(*this, "Replace");
    const int32_t start = std::min(sel.anchor_place, sel.caret_place);
    if (text.empty()) {
        if (!design_->del())
            return BH_E_FAIL;
        return BH_S_OK;
    }
    // The text is typed after the selection before the selection goes:
    // deleting first would leave a blank at the start of a block, which
    // the text typed next would land behind.
    const int32_t end = std::max(sel.anchor_place, sel.caret_place);
    design_->select_places(end, end);
    if (!design_->type(text))
        return BH_E_FAIL;
    const int32_t typed = design_->caret_place() - end;
    design_->select_places(start, end);
    if (!design_->del())
        return BH_E_FAIL;
    const int32_t caret = caret_to_start ? start : start + typed;
    design_->select_places(caret, caret);
    return BH_S_OK;
}

int32_t BrowserHost::selection_span_ensure()
{
    const int32_t ready = ready_check(*this);
    if (ready != BH_S_OK)
        return ready;
    const Selection sel = selection_of(*this);
    if (sel.collapsed)
        return BH_E_FAIL;
    const int32_t from = std::min(sel.anchor_place, sel.caret_place);
    const int32_t to = std::max(sel.anchor_place, sel.caret_place);
    // Exactly one element: its begin tag just left of the start and its
    // end tag just right of the end.
    {
        HtmlTreeUnits u(tree_);
        const HtmlTreeUnits::Unit& first = u.units()[static_cast<size_t>(from)];
        int32_t e = first.node >= 0 ? first.node : first.after;
        for (; valid(tree_, e) && e > HtmlDocTree::BODY; e = tree_.nodes[static_cast<size_t>(e)].parent) {
            const HtmlDocNode& n = tree_.nodes[static_cast<size_t>(e)];
            if (n.is_text())
                continue;
            if (u.place_of(HtmlTreePointer{e, 0}) == from &&
                u.place_of(HtmlTreePointer{e, static_cast<int32_t>(n.children.size())}) == to)
                return BH_S_OK;
        }
    }
    Unit unit(*this, "Insert");
    const Inserted r = insert_tree(tree_, "span", Attributes(), sel.start, sel.end, false, false);
    show(*this, r.anchor, r.caret);
    return BH_S_OK;
}

int32_t BrowserHost::selection_rect_get(kx::HtmlLayoutMap::Box& out)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    const int32_t a = view_.selection_anchor();
    const int32_t f = view_.selection_focus();
    return range_rect_get(view_.layout_map(), HtmlTextRange{std::min(a, f), std::max(a, f)}, out);
}

int32_t BrowserHost::location_get(std::u16string& out) const
{
    out.clear();
    if (!created_)
        return BH_E_NOINTERFACE;
    out = editable_ && !temp_path_.empty() ? u"file://" + kx::pf_utf16_string(temp_path_) : u"about:blank";
    return BH_S_OK;
}

int32_t BrowserHost::body_scroll_off()
{
    if (!created_)
        return BH_E_NOINTERFACE;
    auto& attributes = tree_.nodes[HtmlDocTree::BODY].attributes;
    for (auto& a : attributes)
        if (a.first == "scroll") {
            a.second = "no";
            return BH_S_OK;
        }
    attributes.emplace_back("scroll", "no");
    return BH_S_OK;
}

void BrowserHost::point_window_offset(int& x, int& y) const
{
    // The view's own conversion, less the scroll position in document
    // units: the two halves add up to point_to_document exactly.
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t sx = 0;
    int32_t sy = 0;
    view_.view_to_document(x - rect_.left, y - rect_.top, dx, dy);
    view_.view_to_document(0, 0, sx, sy);
    x = dx - sx;
    y = dy - sy;
}

void BrowserHost::point_add_scroll(int& x, int& y) const
{
    int32_t sx = 0;
    int32_t sy = 0;
    view_.view_to_document(0, 0, sx, sy);
    x += sx;
    y += sy;
}

} // namespace ostrel
