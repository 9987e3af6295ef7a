// Queries of the browser host's document: the elements around the
// selection, the collections, the elements under a point, finding text,
// the two addresses the host may load, and drawing into a DC.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ostrel {

namespace {

using kx::HtmlDocNode;
using kx::HtmlDocTree;

// The id is not checked: callers must rule out -1 and ids past the end of the nodes first.
const HtmlDocNode& at(const HtmlDocTree& t, int32_t id) { return t.nodes[static_cast<size_t>(id)]; }

// The elements of the document in order, those of a name (ASCII case
// ignored; "*" or null: all).
void elements(const HtmlDocTree& t, const char* name, std::vector<int32_t>& out)
{
    // A depth-first walk with its own stack, so deep nesting does not use up the call stack. Each
    // entry holds a node and the index of its next child, and a node is added before its
    // descendants, which gives document order.
    out.clear();
    // Just the wanted name is lowered; node names are compared as the tree stores them, so "OL"
    // finds nodes named "ol".
    std::string want = name ? name : "*";
    for (char& c : want)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::pair<int32_t, size_t>> stack{{HtmlDocTree::HTML, 0}};
    if (want == "*" || want == "html")
        out.push_back(HtmlDocTree::HTML);
    while (!stack.empty()) {
        auto& top = stack.back();
        const auto& kids = at(t, top.first).children;
        if (top.second >= kids.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below. That push may reallocate the stack and leave
        // the reference dangling, so it must not be used afterwards.
        const int32_t k = kids[top.second++];
        if (at(t, k).is_text())
            continue;
        if (want == "*" || at(t, k).name == want)
            out.push_back(k);
        // Pushed whether or not the name matched, since matches may lie deeper.
        stack.push_back({k, 0});
    }
}

bool equal_ascii_i(const std::string& a, const char* b)
{
    // The equal length found here keeps both indexes in range below. The second string must not be
    // null; letters outside ASCII have to match exactly.
    const size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// All four edges count as inside, which fits rectangles whose right and bottom are the last pixel.
// A rectangle with its right before its left contains no point.
bool contains(const kx::PfRect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// Letters and digits make words; blanks, punctuation and objects part them.
bool word_char(char16_t c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // No-break space, the multiplication and division signs, the object replacement character, and
    // the general, CJK and Latin-1 punctuation blocks. Whatever is not listed counts as part of a
    // word, surrogate halves included.
    if (c == 0xA0 || c == 0xD7 || c == 0xF7 || c == 0xFFFC || (c >= 0x2000 && c <= 0x206F) ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xA1 && c <= 0xBF))
        return false;
    return true;
}

// Simple case folding: ASCII, Latin-1, Greek and Cyrillic capitals.
char16_t fold(char16_t c)
{
    // These capitals sit 0x20 below their small letters: 0x410 becomes 0x430. 0xD7 is left out
    // because it is the multiplication sign and would turn into the division sign.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 0x20);
    // This Cyrillic row lies 0x50 below its small letters: 0x401 becomes 0x451. One unit always
    // folds to one unit, so a match in text_find is as long as the text searched for.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    return c;
}

} // namespace

// --- Around the selection -----------------------------------------------------------

int32_t BrowserHost::selection_scope_element()
{
    if (!created_)
        return -1;
    int32_t node = -1;
    if (design_) {
        // A selected control takes precedence over the text selection.
        if (design_->control() >= 0)
            return design_->control();
        // The anchor may lie after the caret when the selection was made backward. Both are turned
        // into places in the document so that the earlier one can be chosen.
        kx::HtmlTreeUnits u(tree_);
        const int32_t a = u.place_of(design_->anchor());
        const int32_t c = u.place_of(design_->caret());
        const kx::HtmlTreePointer& p = a <= c ? design_->anchor() : design_->caret();
        node = p.node;
    } else {
        int32_t offset = 0;
        // Outside design mode the ends are offsets into the layout's text. When the earlier one
        // belongs to no node, the caret's element is used instead.
        const int32_t start = std::min(view_.selection_anchor(), view_.selection_focus());
        if (!view_.layout_map().node_of(start, node, offset))
            return caret_element();
    }
    if (node < 0 || static_cast<size_t>(node) >= tree_.nodes.size())
        return -1;
    // Callers want an element, so a text node is replaced by its parent.
    return at(tree_, node).is_text() ? at(tree_, node).parent : node;
}

// This lookup and those below it differ just in the tag names. Each works out the scope element
// again, so the answer follows the current selection.
int32_t BrowserHost::anchor_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"a"}); }
int32_t BrowserHost::list_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"ol", "ul"}); }
int32_t BrowserHost::cell_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"td", "th"}); }
int32_t BrowserHost::row_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"tr"}); }
int32_t BrowserHost::table_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"table"}); }
int32_t BrowserHost::ordered_list_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"ol"}); }
int32_t BrowserHost::unordered_list_enclosing() { return element_enclosing(tree_, selection_scope_element(), {"ul"}); }
int32_t BrowserHost::table_enclosing_by_name() { return table_enclosing(); }

int32_t BrowserHost::cell_index()
{
    const int32_t cell = cell_enclosing();
    if (cell < 0 || at(tree_, cell).parent < 0)
        return -1;
    // Counts td and th siblings from zero and skips other nodes, such as text between the cells.
    // In a row of th, td, td the last cell is 2; a cell spanning two columns still counts once.
    int32_t i = 0;
    for (int32_t k : at(tree_, at(tree_, cell).parent).children) {
        if (k == cell)
            return i;
        if (at(tree_, k).name == "td" || at(tree_, k).name == "th")
            ++i;
    }
    return -1;
}

int32_t BrowserHost::row_index()
{
    const int32_t row = row_enclosing();
    // The table is looked up from the row, not from the selection. With the selection in the
    // caption of a table nested in a cell, the nearest table and the nearest row would belong to
    // different tables.
    const int32_t table = row >= 0 ? element_enclosing(tree_, row, {"table"}) : -1;
    if (table < 0)
        return -1;
    // The table's own rows, through its sections, in document order.
    int32_t i = 0;
    for (int32_t k : at(tree_, table).children) {
        const HtmlDocNode& n = at(tree_, k);
        // Holds either the one direct row or a section's rows, so both are counted by the same
        // loop. Rows of nested tables are not reached. With one row in thead and three in tbody,
        // the second body row is 2.
        std::vector<int32_t> rows;
        if (n.name == "tr")
            rows.push_back(k);
        else if (n.name == "thead" || n.name == "tbody" || n.name == "tfoot")
            for (int32_t r : n.children)
                if (at(tree_, r).name == "tr")
                    rows.push_back(r);
        for (int32_t r : rows) {
            if (r == row)
                return i;
            ++i;
        }
    }
    return -1;
}

int32_t BrowserHost::selected_image()
{
    if (selection_kind() != 2)
        return -1;
    // Relies on kind 2 being reported just when design_ exists and has a control selected; neither
    // is checked here.
    const int32_t c = design_->control();
    return at(tree_, c).name == "img" ? c : -1;
}

int32_t BrowserHost::anchor_find_caret()
{
    std::vector<int32_t> all;
    // The first anchor in document order wins when several carry the name.
    elements(tree_, "a", all);
    for (int32_t e : all) {
        const std::string* name = at(tree_, e).attribute("name");
        if (name && equal_ascii_i(*name, "CARET"))
            return e;
    }
    return -1;
}

// --- Collections ----------------------------------------------------------------------

int32_t BrowserHost::all_get(std::vector<int32_t>& out)
{
    out.clear();
    if (!created_)
        return BH_E_NOINTERFACE;
    elements(tree_, "*", out);
    return BH_S_OK;
}

int32_t BrowserHost::images_get(std::vector<int32_t>& out)
{
    // Emptied before the check, so a failed call leaves no old ids behind. image_at_point depends
    // on this, as it ignores the result.
    out.clear();
    if (!created_)
        return BH_E_NOINTERFACE;
    elements(tree_, "img", out);
    return BH_S_OK;
}

int32_t BrowserHost::links_get(std::vector<int32_t>& out)
{
    out.clear();
    if (!created_)
        return BH_E_NOINTERFACE;
    // One walk over all elements keeps a and area in document order together; a walk for each name
    // would group them apart. An anchor without href is no link and is left out.
    std::vector<int32_t> all;
    elements(tree_, "*", all);
    for (int32_t e : all)
        if ((at(tree_, e).name == "a" || at(tree_, e).name == "area") && at(tree_, e).attribute("href"))
            out.push_back(e);
    return BH_S_OK;
}

int32_t BrowserHost::tags_get(const char* name, std::vector<int32_t>& out)
{
    out.clear();
    if (!created_)
        return BH_E_NOINTERFACE;
    // A null name is refused here because elements would take it to mean every element.
    if (!name)
        return BH_E_INVALIDARG;
    elements(tree_, name, out);
    return BH_S_OK;
}

// --- Under a point --------------------------------------------------------------------

bool BrowserHost::point_rect_get(int32_t element, kx::PfRect& out)
{
    if (!element_rect_get(element, out))
        return false;
    if (out.right >= out.left)
        return true;
    // An inline element (a link) has no box of its own: the boxes of its
    // text and pictures, together.
    const kx::HtmlLayoutMap& map = view_.layout_map();
    bool any = false;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    // A run belongs to the element if climbing its parents reaches it, so text inside a bold part
    // of a link counts too.
    for (const kx::HtmlMapRun& run : map.runs) {
        int32_t n = run.node;
        while (n >= 0 && n != element)
            n = at(tree_, n).parent;
        if (n != element)
            continue;
        // The first run sets the bounds; starting from the zeros above would stretch the box to
        // the origin.
        if (!any) {
            x0 = run.x;
            y0 = run.y;
            x1 = run.x + run.width;
            y1 = run.y + run.height;
            any = true;
        } else {
            x0 = std::min(x0, run.x);
            y0 = std::min(y0, run.y);
            x1 = std::max(x1, run.x + run.width);
            y1 = std::max(y1, run.y + run.height);
        }
    }
    // Still true, but with the inverted rectangle from above, which contains() rejects.
    if (!any)
        return true;
    // Runs are stored unzoomed. The 1 is taken off because right and bottom are the last pixel: at
    // zoom 1.5 a run from 10 to 30 gives left 15 and right 44.
    const double z = view_.zoom();
    out.left = static_cast<int>(x0 * z);
    out.top = static_cast<int>(y0 * z);
    out.right = static_cast<int>(x1 * z) - 1;
    out.bottom = static_cast<int>(y1 * z) - 1;
    return true;
}

int32_t BrowserHost::element_at_point(const std::vector<int32_t>& collection, kx::PfRect* out_rect,
                                      uint32_t recurse_flags, int x, int y)
{
    // The first match in the collection's order wins, not the innermost one.
    for (int32_t e : collection) {
        // Ids that the current tree does not have are skipped, as a collection may have been
        // gathered earlier.
        if (e < 0 || static_cast<size_t>(e) >= tree_.nodes.size() || at(tree_, e).is_text())
            continue;
        kx::PfRect r{};
        if (point_rect_get(e, r) && contains(r, x, y)) {
            if (out_rect)
                *out_rect = r;
            return e;
        }
        // With bit 2 set, a hit on a descendant counts for the collection's element. The id
        // returned is then that element's, while the rectangle is that of the descendant that was
        // hit.
        if (!(recurse_flags & 2))
            continue;
        std::vector<int32_t> kids;
        for (int32_t k : at(tree_, e).children)
            if (!at(tree_, k).is_text())
                kids.push_back(k);
        if (!kids.empty() && element_at_point(kids, out_rect, recurse_flags, x, y) >= 0)
            return e;
    }
    return -1;
}

bool BrowserHost::link_at_point(std::string& href, int x, int y)
{
    href.clear();
    std::vector<int32_t> links;
    if (links_get(links) != BH_S_OK)
        return false;
    // No descent is needed: point_rect_get already joins the runs inside a link that has no box.
    const int32_t e = element_at_point(links, nullptr, 0, x, y);
    if (e < 0)
        return false;
    const std::string* h = at(tree_, e).attribute("href");
    if (!h)
        return false;
    href = *h;
    return true;
}

int32_t BrowserHost::image_at_point(int x, int y)
{
    std::vector<int32_t> images;
    // A host without a document leaves the list empty, and the search then gives -1.
    images_get(images);
    return element_at_point(images, nullptr, 0, x, y);
}

int32_t BrowserHost::list_at_point(int x, int y)
{
    std::vector<int32_t> lists;
    // Every ol is tried before any ul, so where both lie under the point the ordered list wins,
    // even if it is the outer one.
    for (const char* name : {"OL", "UL"}) {
        tags_get(name, lists);
        const int32_t e = element_at_point(lists, nullptr, 0, x, y);
        if (e >= 0)
            return e;
    }
    return -1;
}

int32_t BrowserHost::table_at_point(int x, int y)
{
    std::vector<int32_t> tables;
    // Document order puts an outer table before the one nested in it, so the outer one is returned
    // when the point is in both.
    tags_get("TABLE", tables);
    return element_at_point(tables, nullptr, 0, x, y);
}

// --- Finding text -----------------------------------------------------------------------

int32_t BrowserHost::text_find(const std::u16string& text, uint32_t flags)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    if (text.empty())
        return BH_E_INVALIDARG;
    const kx::HtmlLayoutMap& map = view_.layout_map();
    const std::u16string& hay = map.text;
    // Bit 1 searches backward, 2 wants whole words, 4 respects case and 8 continues from the
    // selection.
    const bool backward = flags & 1;
    const bool whole = flags & 2;
    const bool exact = flags & 4;
    const int32_t n = static_cast<int32_t>(hay.size());
    const int32_t m = static_cast<int32_t>(text.size());
    // Where the search starts: the selection's end (its start backward)
    // when continuing, else the document's start (its end).
    int32_t from = backward ? n : 0;
    if (flags & 8) {
        const int32_t a = std::min(view_.selection_anchor(), view_.selection_focus());
        const int32_t b = std::max(view_.selection_anchor(), view_.selection_focus());
        from = backward ? a : b;
    }
    auto match = [&](int32_t i) {
        if (i < 0 || i + m > n)
            return false;
        for (int32_t k = 0; k < m; ++k) {
            const char16_t x = hay[static_cast<size_t>(i + k)];
            const char16_t y = text[static_cast<size_t>(k)];
            if (exact ? x != y : fold(x) != fold(y))
                return false;
        }
        // Both ends must be places where a caret can stand, since the hit becomes a selection.
        if (!map.caret_place(i) || !map.caret_place(i + m))
            return false;
        // A side is tested just when the text itself has a word character there. "cat" is refused
        // in "concat" because of the n before it, but ".5" is found in "3.5".
        if (whole && ((i > 0 && word_char(hay[static_cast<size_t>(i) - 1]) && word_char(text.front())) ||
                      (i + m < n && word_char(hay[static_cast<size_t>(i + m)]) && word_char(text.back()))))
            return false;
        return true;
    };
    int32_t hit = -1;
    if (backward) {
        // The hit must end at or before the start of the search: from 10 with three characters,
        // the first try is 7. A selected hit is therefore not found again.
        for (int32_t i = std::min(from, n) - m; i >= 0 && hit < 0; --i)
            if (match(i))
                hit = i;
    } else {
        for (int32_t i = std::max(0, from); i + m <= n && hit < 0; ++i)
            if (match(i))
                hit = i;
    }
    if (hit < 0)
        return BH_E_FAIL;
    if (design_) {
        // The hit selected, the caret at its start.
        kx::HtmlTreePointer start;
        kx::HtmlTreePointer end;
        // Both ends are converted before selecting, so a failure leaves the selection alone.
        if (!kx::html_map_pointer_of(map, tree_, hit, start) || !kx::html_map_pointer_of(map, tree_, hit + m, end))
            return BH_E_FAIL;
        design_->select(end, start);
        return BH_S_OK;
    }
    view_.selection_set(hit, hit + m);
    // Into view: at the top going forward, at the bottom going backward,
    // when it is not in view already.
    int32_t x = 0;
    int32_t y = 0;
    int32_t h = 0;
    if (map.point_of(hit, x, y, &h)) {
        int vx = 0;
        int vy = 0;
        view_.document_to_view(x, y, vx, vy);
        const int height = rect_.bottom > rect_.top ? rect_.bottom - rect_.top : 0;
        const int hh = static_cast<int>(h * view_.zoom() + 0.5);
        // The hit's place is relative to the view's top, so it is added to the present scroll.
        // With a view 400 high, scroll 100, and a hit 20 high at 600, going forward scrolls to 700
        // and going backward to 320.
        if (vy < 0 || vy + hh > height)
            view_.scroll_to(view_.scroll_x(), view_.scroll_y() + (backward ? vy + hh - height : vy));
        on_scroll();
    }
    on_invalidate();
    return BH_S_OK;
}

// --- Loading and drawing ------------------------------------------------------------------

int32_t BrowserHost::navigate(const std::string& url, const std::string& target)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    // Frames and new windows do not exist here: only the view itself.
    if (!target.empty() && target != "_self" && target != "_top" && target != "_parent")
        return BH_E_FAIL;
    std::string path = url;
    if (path.compare(0, 7, "file://") == 0)
        path.erase(0, 7);
    std::string html;
    if (url == "about:blank") {
        // An empty document.
    } else if (!temp_path_.empty() && path == temp_path_) {
        // The file is read before any state changes, so a failed load keeps the present document.
        std::ifstream f(temp_path_, std::ios::binary);
        if (!f.good())
            return BH_E_FAIL;
        html.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } else {
        // The host loads nothing else: no other file, no address of the
        // web (a document could name them).
        return BH_E_FAIL;
    }
    fixup_done_ = false;
    nav_start_ = kx::tick_count();
    // The design state holds positions in the old tree, so it goes before the tree is replaced.
    design_.reset();
    if (editable_)
        on_navigation_start();
    // An empty temporary file ends up the same as about:blank.
    if (html.empty())
        tree_.clear();
    else
        tree_.parse(design_document_text(html));
    document_load();
    return BH_S_OK;
}

void BrowserHost::draw_to_dc(kx::HDC dc)
{
    // The host's rectangle moved to the origin: drawing starts at the DC's own corner, wherever
    // the host sits in its window.
    const kx::PfRect clip{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
    paint(dc, 0, 0, clip);
}

} // namespace ostrel
