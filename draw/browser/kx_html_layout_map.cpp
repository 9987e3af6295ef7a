// The layout map: the engine's laid-out words read back into runs and
// lines, and the look-ups between indexes, points and tree places.

#include "draw/browser/kx_html_layout_map.h"

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_view_internal.h"

#include <litehtml/litehtml.h>
#include <litehtml/el_before_after.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Turns the engine's laid-out elements into one UTF-16 text with runs and lines over it, and
// answers questions about indexes, points and tree places from these. html_layout_map_build comes
// first: Builder::walk goes through the elements in order, text_place finds where each word stands
// in the document tree, run_add appends the run, and a last pass groups the runs into lines. The
// look-ups then only read the map. They rely on runs standing in text order and on the runs of a
// line being neighbours.
bool is_rtl_unit(char16_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Marks, variation selectors and the zero width joiner belong to the character before them, so
// caret_place allows no caret in front of one.
bool is_combining(char16_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           c == 0x200D;
}

void utf16_append(std::u16string& out, const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t v = 0xFFFD;
        size_t len = 1;
        // A byte missing at the end of the text counts as zero, so a cut-off character does not
        // read past it.
        auto cont = [&](size_t k) { return i + k < s.size() ? (static_cast<unsigned char>(s[i + k]) & 0x3Fu) : 0u; };
        if (c < 0x80) {
            v = c;
        } else if (c >= 0xF0 && c < 0xF8) {
            v = (c & 0x07u) << 18 | cont(1) << 12 | cont(2) << 6 | cont(3);
            len = 4;
        } else if (c >= 0xE0) {
            v = (c & 0x0Fu) << 12 | cont(1) << 6 | cont(2);
            len = 3;
        } else if (c >= 0xC0) {
            v = (c & 0x1Fu) << 6 | cont(1);
            len = 2;
        }
        // Code points above 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00. A stray continuation byte keeps the 0xFFFD set above and moves on by
        // one.
        if (v >= 0x10000 && v <= 0x10FFFF) {
            v -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v > 0xFFFF ? 0xFFFD : v));
        }
        i += len;
    }
}

// The tree index an element carries in its data-nid attribute, or -1 when it has none.
int32_t nid_of(litehtml::element* e)
{
    const char* nid = e->get_attr("data-nid");
    return nid ? static_cast<int32_t>(std::atoi(nid)) : -1;
}

bool is_inline(litehtml::element* e)
{
    const litehtml::style_display d = e->get_display();
    return d == litehtml::display_inline || d == litehtml::display_inline_text;
}

// Holds the state of one pass over the elements; a new one is made for each build.
struct Builder {
    const HtmlDocTree& tree;
    HtmlLayoutMap& map;
    // -2 means that no run was added yet. It must differ from -1, the block the walk starts with.
    int32_t last_block = -2;
    // Shared because map.measure keeps using the list after the Builder is gone. The element
    // pointers are bare and good only while the document lives, which measure checks first.
    std::shared_ptr<std::vector<std::pair<litehtml::element*, std::string>>> pieces =
        std::make_shared<std::vector<std::pair<litehtml::element*, std::string>>>();

    // Where the reading stands in the tree: the element, its child and the
    // byte in that child's text.
    struct Place {
        int32_t element = -1;
        size_t child = 0;
        size_t cursor = 0;
    };

    // Guards the look-ups in tree.nodes against an index that names no node, -1 included.
    bool valid(int32_t n) const { return n >= 0 && static_cast<size_t>(n) < tree.nodes.size(); }

    // Finds the text of a word in the text children from the place on.
    // kept: blanks are not collapsed (pre), each space stands for one.
    void text_place(Place& at, const std::string& word, bool space, bool kept, int32_t& node, int32_t& offset,
                    int32_t& length)
    {
        // Node stays -1 when no place is found, as for a space the engine made up or an element
        // unknown to the tree.
        node = -1;
        offset = 0;
        length = 0;
        if (!valid(at.element))
            return;
        const std::vector<int32_t>& kids = tree.nodes[static_cast<size_t>(at.element)].children;
        while (at.child < kids.size()) {
            const int32_t k = kids[at.child];
            // Children that are not text are stepped over; the cursor counts bytes within one
            // child, so it goes back to zero with each step.
            if (!valid(k) || !tree.nodes[static_cast<size_t>(k)].is_text()) {
                ++at.child;
                at.cursor = 0;
                continue;
            }
            const std::string& t = tree.nodes[static_cast<size_t>(k)].text;
            if (space) {
                // With "foo  bar" and the cursor at 3, a collapsed space takes both blanks, length
                // 2, while a kept one takes a single blank and leaves the other for the next
                // space.
                size_t e = at.cursor;
                while (e < t.size() && (t[e] == ' ' || t[e] == '\n' || t[e] == '\t' || t[e] == '\r' || t[e] == '\f') &&
                       (!kept || e == at.cursor))
                    ++e;
                if (e > at.cursor) {
                    node = k;
                    offset = static_cast<int32_t>(at.cursor);
                    length = static_cast<int32_t>(e - at.cursor);
                    at.cursor = e;
                    return;
                }
            } else {
                // The search starts at the cursor, which then moves past the match, so a word that
                // occurs twice is matched to its two places in turn.
                const size_t f = t.find(word, at.cursor);
                if (f != std::string::npos && !word.empty()) {
                    node = k;
                    offset = static_cast<int32_t>(f);
                    length = static_cast<int32_t>(word.size());
                    at.cursor = f + word.size();
                    return;
                }
            }
            // A word shown as HELLO for "hello" is not found, yet its run still gets the five
            // bytes it came from.
            if (at.cursor < t.size() && !space) {
                // The engine changed the word (a text transform): take the
                // bytes up to the next blank.
                size_t e = at.cursor;
                while (e < t.size() && t[e] != ' ' && t[e] != '\n' && t[e] != '\t')
                    ++e;
                node = k;
                offset = static_cast<int32_t>(at.cursor);
                length = static_cast<int32_t>(e - at.cursor);
                at.cursor = e;
                return;
            }
            if (space && at.cursor < t.size())
                return; // a space the engine made up
            ++at.child;
            at.cursor = 0;
        }
    }

    // A line break met with nothing after it yet in its block.
    struct Break {
        int32_t node = -1;
        int32_t block = -1;
        litehtml::position place;
    } trailing_break = {};

    void run_add(HtmlMapRun r, const std::u16string& units, int32_t block)
    {
        // Something now follows the last line break, so it no longer ends its block.
        trailing_break.node = -1;
        r.block = block;
        r.first = static_cast<int32_t>(map.text.size());
        // Runs of different blocks are parted by a line feed that belongs to no run: "ab" and "cd"
        // in two blocks give "ab\ncd", with the second run starting at 3. The first run of the map
        // gets none before it.
        if (last_block != -2 && block != last_block && !map.text.empty()) {
            map.text.push_back(u'\n');
            r.first += 1;
        }
        last_block = block;
        map.text += units;
        r.count = static_cast<int32_t>(units.size());
        for (char16_t c : units)
            if (is_rtl_unit(c)) {
                r.rtl = true;
                break;
            }
        map.runs.push_back(r);
    }

    // Reads the children of parent in order, calling itself for those that are not leaves. at is
    // shared with the caller and moves on, block is the tree index of the enclosing block, and
    // generated means that the content has no place in the tree.
    void walk(litehtml::element* parent, Place& at, int32_t block, bool generated)
    {
        const int n = static_cast<int>(parent->get_children_count());
        for (int i = 0; i < n; ++i) {
            litehtml::element::ptr c = parent->get_child(i);
            if (!c || c->get_display() == litehtml::display_none)
                continue;
            litehtml::element* e = c.get();
            const int32_t nid = nid_of(e);
            if (auto* text = dynamic_cast<litehtml::el_text*>(e)) {
                std::string s;
                text->get_text(s);
                const bool space = dynamic_cast<litehtml::el_space*>(e) != nullptr;
                HtmlMapRun r;
                const litehtml::position p = e->get_placement();
                r.x = p.x;
                r.y = p.y;
                r.width = p.width;
                r.height = p.height;
                r.space = space;
                // The layout skips collapsed white space and the blank where
                // a line wraps. One blank still stands between two words:
                // the first of a run of blanks, with no width, at the end of
                // what came before; a blank that shows replaces it.
                const bool after_space = !map.runs.empty() && map.runs.back().space && map.runs.back().block == block;
                // No second blank is added after a space in the same block, nor one at the very
                // start or in generated content.
                if (space && e->skip()) {
                    if (after_space || map.runs.empty() || generated)
                        continue;
                    const HtmlMapRun& prev = map.runs.back();
                    r.x = prev.rtl ? prev.x : prev.x + prev.width;
                    r.y = prev.y;
                    r.width = 0;
                    r.height = prev.height;
                } else if (space && after_space && map.runs.back().width == 0) {
                    // Takes the run without width back: its unit leaves the text and the cursor
                    // returns to its first byte, so that text_place below finds the same blanks
                    // for the space that shows. Spaces have no entry in pieces, so the piece
                    // numbers stay right.
                    map.text.resize(static_cast<size_t>(map.runs.back().first));
                    at.cursor = static_cast<size_t>(map.runs.back().offset);
                    if (map.runs.back().node >= 0 && valid(at.element)) {
                        // The first search may have moved on to a later child, so the child is set
                        // back along with the cursor.
                        const auto& kids = tree.nodes[static_cast<size_t>(at.element)].children;
                        for (size_t k = 0; k < kids.size(); ++k)
                            if (kids[k] == map.runs.back().node)
                                at.child = k;
                    }
                    map.runs.pop_back();
                }
                const litehtml::white_space ws = e->get_white_space();
                const bool kept = ws == litehtml::white_space_pre || ws == litehtml::white_space_pre_wrap;
                if (!generated)
                    text_place(at, s, space, kept, r.node, r.offset, r.length);
                std::u16string units;
                if (space)
                    units = u" ";
                else
                    utf16_append(units, s);
                // A space without width as the very first run would give the text a blank before
                // its first word.
                if (space && r.width <= 0 && map.runs.empty())
                    continue;
                // Spaces need no piece: run_x measures only strictly inside a run, and a run of
                // one unit has no inside.
                if (!space) {
                    r.piece = static_cast<int32_t>(pieces->size());
                    pieces->emplace_back(e, s);
                }
                run_add(r, units, block);
                continue;
            }
            // Passed down, so everything within ::before and ::after content counts as generated.
            const bool gen = generated || dynamic_cast<litehtml::el_before_after_base*>(e) != nullptr;
            Place inner;
            // An element without a tree index of its own reads on in the place of its parent.
            Place* next = &at;
            if (nid >= 0 && valid(nid)) {
                // Move the outer place past this element.
                if (valid(at.element)) {
                    const std::vector<int32_t>& kids = tree.nodes[static_cast<size_t>(at.element)].children;
                    // Text after this element must not be matched to text before it: in "a
                    // <b>x</b> a" the outer place goes on to the third child, where the second "a"
                    // stands.
                    for (size_t k = at.child; k < kids.size(); ++k)
                        if (kids[k] == nid) {
                            at.child = k + 1;
                            at.cursor = 0;
                            break;
                        }
                }
                inner.element = nid;
                next = &inner;
            }
            const char* tag = e->get_tagName();
            const bool is_br = tag && std::strcmp(tag, "br") == 0;
            // A break makes no run when it is met. It is only remembered, and becomes one below if
            // its block ends before another run is added.
            if (is_br) {
                if (!gen && nid >= 0) {
                    trailing_break.node = nid;
                    trailing_break.block = block;
                    trailing_break.place = e->get_placement();
                }
                continue;
            }
            const litehtml::style_display d = e->get_display();
            // An inline block or inline table is one object even when it has children; they are
            // not walked.
            const bool leaf = e->get_children_count() == 0 || d == litehtml::display_inline_block ||
                              d == litehtml::display_inline_table;
            if (leaf && (is_inline(e) || d == litehtml::display_inline_block || d == litehtml::display_inline_table ||
                         (tag && std::strcmp(tag, "img") == 0))) {
                const litehtml::position p = e->get_placement();
                // An element without any size, such as an empty span, gives no run.
                if (p.width <= 0 && p.height <= 0)
                    continue;
                HtmlMapRun r;
                r.node = gen ? -1 : nid;
                r.x = p.x;
                r.y = p.y;
                r.width = p.width;
                r.height = p.height;
                r.object = true;
                // The object replacement character stands for the whole object, so it takes one
                // index and the caret can go before or after it.
                run_add(r, u"\xFFFC", block);
                continue;
            }
            const bool inl = is_inline(e);
            const size_t runs_before = map.runs.size();
            // Inline elements stay in the block around them; a block with a tree index starts one
            // of its own, which is what makes run_add put a line feed.
            const int32_t inner_block = inl ? block : (nid >= 0 ? nid : block);
            walk(e, *next, inner_block, gen);
            // Leaving an inline element keeps the remembered break, so the block around it can
            // still claim a break that ended, say, a bold part.
            if (inl || gen || nid < 0)
                continue;
            // Comparing the number of runs tells whether anything inside was added. A block around
            // an empty one is not empty itself, as the inner one has added its run.
            if (map.runs.size() == runs_before && holds_place(tag)) {
                // An empty block holds one caret place, on a line of its
                // own.
                const litehtml::position p = e->get_placement();
                HtmlMapRun r;
                r.node = nid;
                r.x = p.x;
                r.y = p.y;
                r.width = 0;
                // The height is at least 1, so the caret has something to show.
                r.height = p.height > 0 ? p.height : std::max(1, e->line_height());
                run_add(r, u"", nid);
            } else if (trailing_break.node >= 0 && trailing_break.block == inner_block) {
                // A line break that ends its block: the break is one unit
                // and the line after it holds a caret place.
                // It stands at the end of the line it ends (the engine
                // puts it, without height, below).
                const Break br = trailing_break;
                HtmlMapRun r;
                r.node = br.node;
                r.x = br.place.x;
                r.y = br.place.y;
                r.height = br.place.height;
                if (!map.runs.empty() && map.runs.back().block == inner_block) {
                    const HtmlMapRun& prev = map.runs.back();
                    r.x = prev.rtl ? prev.x : prev.x + prev.width;
                    r.y = prev.y;
                    r.height = prev.height;
                }
                // As an object the break has offset 0 before it and 1 after it. For "ab" and a
                // break, the line feed is at index 2 and the empty run behind it at 3.
                r.object = true;
                run_add(r, u"\n", inner_block);
                HtmlMapRun after;
                after.node = br.node;
                // Offset 1 means after the break, so node_of gives (break, 1) for this run, and
                // index_of leads from there back to the same index.
                after.offset = 1;
                after.x = e->get_placement().x;
                after.y = r.y + std::max(1, r.height);
                after.height = std::max(1, r.height);
                run_add(after, u"", inner_block);
            }
            // Cleared at the end of each block, so an outer block can't claim a break that belongs
            // to an inner one.
            trailing_break.node = -1;
        }
    }

    // Blocks that hold text of their own (not a table's or a list's frame).
    static bool holds_place(const char* tag)
    {
        if (!tag)
            return false;
        for (const char* frame : {"html", "table", "tbody", "thead", "tfoot", "tr", "ul", "ol", "dl", "menu", "dir",
                                  "colgroup", "col", "hr", "img"})
            if (std::strcmp(tag, frame) == 0)
                return false;
        return true;
    }
};

} // namespace

void html_layout_map_build(const std::shared_ptr<litehtml::document>& doc, const HtmlDocTree& tree,
                           HtmlLayoutMap& map)
{
    // Emptied first, so without a document the map has no runs, and the look-ups answer with their
    // empty results.
    map.clear();
    if (!doc || !doc->root())
        return;
    Builder b{tree, map};
    Builder::Place at;
    b.walk(doc->root().get(), at, -1, false);
    // A run's first units are measured with its own font, as drawn.
    std::weak_ptr<litehtml::document> weak = doc;
    // Holds the document weakly, so the map does not keep it alive; once it is gone, measure
    // returns the full width of the run.
    auto pieces = b.pieces;
    map.measure = [weak, pieces](const HtmlMapRun& r, int32_t units) -> int {
        auto d = weak.lock();
        if (!d || r.piece < 0 || static_cast<size_t>(r.piece) >= pieces->size())
            return r.width;
        const auto& piece = (*pieces)[static_cast<size_t>(r.piece)];
        // The UTF-8 bytes of the first units.
        const std::string& s = piece.second;
        size_t i = 0;
        int32_t u = 0;
        // Counts units by the length of each UTF-8 character: four bytes make two units, all
        // others one. For "aéb" two units are three bytes. An index inside a pair takes the whole
        // character.
        while (i < s.size() && u < units) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            u += len == 4 ? 2 : 1;
            i += len;
        }
        const std::string prefix = s.substr(0, std::min(i, s.size()));
        return d->container()->text_width(prefix.c_str(), piece.first->get_font());
    };
    // Lines: a run of the same block that overlaps the line's band joins
    // it; anything else starts a new one. The engine places a line's runs
    // on one band, so neither the bidi order nor floats split a line.
    for (size_t i = 0; i < map.runs.size(); ++i) {
        // Only the last line is tried, so a line is an unbroken stretch of runs that first_run and
        // run_count describe.
        HtmlMapRun& r = map.runs[i];
        bool join = false;
        if (!map.lines.empty()) {
            HtmlMapLine& l = map.lines.back();
            const HtmlMapRun& prev = map.runs[i - 1];
            // With a line from 10 to 30, a run at 24 of height 20 overlaps and stretches it to 44,
            // while one at 30 starts a new line. A line exists only after the first run, so i - 1
            // is in range.
            join = prev.block == r.block && r.y < l.bottom && r.y + std::max(1, r.height) > l.top;
        }
        if (!join) {
            HtmlMapLine l;
            l.top = r.y;
            l.bottom = r.y + std::max(1, r.height);
            l.first_run = static_cast<int32_t>(i);
            map.lines.push_back(l);
        }
        HtmlMapLine& l = map.lines.back();
        l.top = std::min(l.top, r.y);
        l.bottom = std::max(l.bottom, r.y + std::max(1, r.height));
        l.run_count += 1;
        r.line = static_cast<int32_t>(map.lines.size() - 1);
    }
}

void HtmlLayoutMap::clear()
{
    runs.clear();
    lines.clear();
    text.clear();
}

bool HtmlLayoutMap::caret_place(int32_t index) const
{
    // Both ends are caret places, for an empty text too; any other index outside the text is not.
    if (index <= 0 || index >= size())
        return index == 0 || index == size();
    const char16_t c = text[static_cast<size_t>(index)];
    // The low half of a surrogate pair is the inside of a character.
    if (c >= 0xDC00 && c <= 0xDFFF && text[static_cast<size_t>(index) - 1] >= 0xD800 &&
        text[static_cast<size_t>(index) - 1] <= 0xDBFF)
        return false;
    return !is_combining(c);
}

int32_t HtmlLayoutMap::caret_floor(int32_t index) const
{
    // Brings the index into the text, then steps back to the nearest caret place; the loop ends at
    // 0 at the latest.
    index = std::max(0, std::min(index, size()));
    while (index > 0 && !caret_place(index))
        --index;
    return index;
}

int32_t HtmlLayoutMap::run_at(int32_t index) const
{
    if (runs.empty())
        return -1;
    // The first run that ends after the index; an index at the very end
    // belongs to the last run.
    // An empty run (an empty block, the line after a trailing break)
    // holds the index at its start.
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](int32_t i, const HtmlMapRun& r) { return i < r.first + std::max(r.count, 1); });
    if (it == runs.end())
        return static_cast<int32_t>(runs.size() - 1);
    return static_cast<int32_t>(it - runs.begin());
}

namespace {

// The x of the edge after the given number of units. Left to right it counts from the left edge,
// right to left from the right: at x 100 and width 40, 10 pixels of text end at 110 or at 130.
int32_t run_x(const HtmlLayoutMap& map, const HtmlMapRun& r, int32_t units)
{
    units = std::max(0, std::min(units, r.count));
    int32_t w = 0;
    if (units >= r.count)
        w = r.width;
    else if (units > 0)
        w = r.object ? r.width : (map.measure ? std::min(r.width, map.measure(r, units)) : r.width * units / r.count);
    return r.rtl ? r.x + r.width - w : r.x + w;
}

} // namespace

bool HtmlLayoutMap::point_of(int32_t index, int32_t& x, int32_t& y, int32_t* height) const
{
    const int32_t ri = run_at(index);
    if (ri < 0)
        return false;
    const HtmlMapRun& r = runs[static_cast<size_t>(ri)];
    const HtmlMapLine& l = lines[static_cast<size_t>(r.line)];
    x = run_x(*this, r, index - r.first);
    // The top and height come from the line, so the caret is as tall as the line whatever the size
    // of the run. Nothing is written when there is no run.
    y = l.top;
    if (height)
        *height = l.bottom - l.top;
    return true;
}

int32_t HtmlLayoutMap::index_at(int32_t x, int32_t y) const
{
    if (lines.empty())
        return 0;
    // The line: the one that holds y, else the nearest.
    size_t best = 0;
    int64_t best_d = INT64_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        const HtmlMapLine& l = lines[i];
        // The bottom is outside the line, hence the + 1: with a line from 10 to 30, y = 30 is 1
        // away and so is y = 9. On a tie the earlier line stays.
        const int64_t d = y < l.top ? l.top - y : (y >= l.bottom ? y - l.bottom + 1 : 0);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
        if (d == 0)
            break;
    }
    const HtmlMapLine& l = lines[best];
    // The run on the line: the one that holds x, else the nearest.
    size_t run = static_cast<size_t>(l.first_run);
    int64_t run_d = INT64_MAX;
    for (int32_t k = 0; k < l.run_count; ++k) {
        const HtmlMapRun& r = runs[static_cast<size_t>(l.first_run + k)];
        // Measured like the lines, but over the runs of this line only. They need not stand from
        // left to right, so all are looked at.
        const int64_t d = x < r.x ? r.x - x : (x >= r.x + r.width ? x - (r.x + r.width) + 1 : 0);
        if (d < run_d) {
            run_d = d;
            run = static_cast<size_t>(l.first_run + k);
        }
    }
    const HtmlMapRun& r = runs[run];
    // The nearest caret place in the run.
    int32_t found = r.first;
    int64_t found_d = INT64_MAX;
    // Goes up to count itself, so the end of the run can win: over a letter from 0 to 10, x = 7 is
    // 7 from the front and 3 from the back and gives the index after it. Going through run_x makes
    // this hold for both directions.
    for (int32_t u = 0; u <= r.count; ++u) {
        if (!caret_place(r.first + u))
            continue;
        const int64_t d = std::llabs(static_cast<int64_t>(run_x(*this, r, u)) - x);
        if (d < found_d) {
            found_d = d;
            found = r.first + u;
        }
    }
    return found;
}

bool HtmlLayoutMap::node_of(int32_t index, int32_t& node, int32_t& offset) const
{
    const int32_t ri = run_at(index);
    if (ri < 0)
        return false;
    const HtmlMapRun& r = runs[static_cast<size_t>(ri)];
    // Generated content has no node, and an index outside the run found has no place in the tree.
    if (r.node < 0 || index < r.first || index > r.first + r.count)
        return false;
    node = r.node;
    if (r.object) {
        // An object has two places only, before it and after it.
        offset = index > r.first ? 1 : 0;
        return true;
    }
    // Units to bytes: count the UTF-8 bytes of the units before the index.
    int32_t bytes = 0;
    for (int32_t i = r.first; i < index; ++i) {
        const char16_t c = text[static_cast<size_t>(i)];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF)
            bytes += 4, ++i;
        else
            bytes += 3;
    }
    // The engine's text of a run may differ from the tree's bytes (a
    // character it replaced): the place stays inside the run's bytes.
    offset = r.offset + std::min(bytes, r.length);
    return true;
}

int32_t HtmlLayoutMap::index_of(int32_t node, int32_t offset) const
{
    // The reverse of node_of. On the border of two runs of a node the earlier one answers, with
    // the index of its end.
    for (const HtmlMapRun& r : runs) {
        if (r.node != node)
            continue;
        if (r.object)
            return r.first + (offset > 0 ? 1 : 0);
        if (offset < r.offset || offset > r.offset + r.length)
            continue;
        // A collapsed space may cover several bytes but has one unit, so any offset past its first
        // byte gives the index after it.
        if (r.space)
            return r.first + (offset > r.offset ? 1 : 0);
        int32_t bytes = r.offset;
        int32_t i = r.first;
        // Steps by whole characters, so an offset inside one gives the index after it: offset 2 in
        // "aé" gives two units, not one.
        while (i < r.first + r.count && bytes < offset) {
            const char16_t c = text[static_cast<size_t>(i)];
            if (c < 0x80)
                bytes += 1;
            else if (c < 0x800)
                bytes += 2;
            else if (c >= 0xD800 && c <= 0xDBFF)
                bytes += 4, ++i;
            else
                bytes += 3;
            ++i;
        }
        return i;
    }
    // Reached when no run covers the place, such as one in white space that got no run.
    return -1;
}

std::vector<HtmlLayoutMap::Box> HtmlLayoutMap::range_boxes(int32_t from, int32_t to) const
{
    std::vector<Box> out;
    if (from > to)
        std::swap(from, to);
    for (const HtmlMapRun& r : runs) {
        // The range is from..to without its end, so runs that merely touch it give no box, and
        // neither do empty ones.
        if (r.count == 0 || r.first + r.count <= from || r.first >= to)
            continue;
        const int32_t a = run_x(*this, r, std::max(from, r.first) - r.first);
        const int32_t b = run_x(*this, r, std::min(to, r.first + r.count) - r.first);
        const HtmlMapLine& l = lines[static_cast<size_t>(r.line)];
        // In a run from right to left the later index lies further left: at x 100 and width 40, a
        // is 140 and b is 100, so the box starts at the smaller one. Its height is that of the
        // line, so boxes on a line match.
        out.push_back(Box{std::min(a, b), l.top, std::abs(b - a), l.bottom - l.top});
    }
    return out;
}

void HtmlLayoutMap::word_at(int32_t index, int32_t& start, int32_t& end) const
{
    auto word_unit = [&](int32_t i) {
        const char16_t c = text[static_cast<size_t>(i)];
        if (c == u' ' || c == u'\n' || c == u'\t' || c == 0xA0 || c == 0xFFFC)
            return false;
        // Everything from 0x80 up, save the no-break space and objects, counts as part of a word,
        // so accented letters do not split it; the apostrophe keeps "don't" whole.
        return c >= 0x80 || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               c == u'_' || c == u'\'';
    };
    index = std::max(0, std::min(index, size()));
    start = index;
    end = index;
    // Looks at the unit before the index, so an index just behind a word finds that word. With no
    // word unit on either side start and end stay equal.
    while (start > 0 && word_unit(start - 1))
        --start;
    while (end < size() && word_unit(end))
        ++end;
}

} // namespace kx
