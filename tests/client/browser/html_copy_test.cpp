// Copy puts the selection's markup on the clipboard: the fragment written
// for a selection (inline elements around it, blocks, lists and tables cut
// at its ends, pictures, characters beyond the BMP), framed as "HTML
// Format" with byte offsets that hold for UTF-8, from the editor and from
// the read-only view; and a copy pasted into an empty editor gives the
// formatting back.

#include "client/browser/html_design.h"
#include "system/clipboard/kx_clipboard.h"

#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel;
using kx::HtmlTreePointer;

namespace {

// The selection marks of a document: "[" the anchor, "]" the caret. Taken
// out of the tree; a text node left empty goes, its marks becoming places
// of its parent.
void marks_take(kx::HtmlDocTree& tree, HtmlTreePointer& anchor, HtmlTreePointer& caret)
{
    anchor = caret = HtmlTreePointer{-1, 0};
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0)
            continue;
        for (size_t i = 0; i < n.text.size();) {
            const char c = n.text[i];
            if (c != '[' && c != ']') {
                ++i;
                continue;
            }
            n.text.erase(i, 1);
            (c == '[' ? anchor : caret) = HtmlTreePointer{static_cast<int32_t>(id), static_cast<int32_t>(i)};
        }
    }
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0 || !n.text.empty())
            continue;
        auto& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
        const auto index =
            static_cast<int32_t>(std::find(kids.begin(), kids.end(), static_cast<int32_t>(id)) - kids.begin());
        for (HtmlTreePointer* p : {&anchor, &caret})
            if (p->node == static_cast<int32_t>(id))
                *p = HtmlTreePointer{n.parent, index};
        kids.erase(kids.begin() + index);
        n.parent = -1;
    }
}

// The body of the document tree (UTF-8).
std::string body_of(BrowserHost& host)
{
    std::string html;
    host.tree().serialize(html);
    const size_t start = html.find('>', html.find("<body")) + 1;
    return html.substr(start, html.rfind("</body>") - start);
}

long field(const std::string& block, const char* name)
{
    const size_t at = block.find(std::string(name) + ":");
    return at == std::string::npos ? -1 : std::strtol(block.c_str() + at + std::strlen(name) + 1, nullptr, 10);
}

// The clipboard's "HTML Format" fragment, after checking that the header's
// byte offsets frame the HTML part and the fragment exactly.
std::string clipboard_fragment()
{
    kx::String block;
    if (!kx::clipboard_get(block, kx::clipboard_format_html())) {
        ADD_FAILURE() << "no HTML Format";
        return std::string();
    }
    std::string data(block.data ? block.data : "", static_cast<size_t>(std::max(0, block.length)));
    data = data.substr(0, data.find('\0'));
    EXPECT_EQ(data.compare(0, 12, "Version:0.9\r"), 0) << data;
    const long start_html = field(data, "StartHTML");
    const long end_html = field(data, "EndHTML");
    const long start_fragment = field(data, "StartFragment");
    const long end_fragment = field(data, "EndFragment");
    const std::string open = "<!--StartFragment-->";
    const std::string close = "<!--EndFragment-->";
    if (start_html < 0 || end_html != static_cast<long>(data.size()) || start_fragment < start_html + long(open.size()) ||
        end_fragment < start_fragment || end_fragment + long(close.size()) > end_html) {
        ADD_FAILURE() << "the offsets do not frame the HTML: " << data;
        return std::string();
    }
    EXPECT_EQ(data.compare(static_cast<size_t>(start_html), 6, "<html>"), 0) << data;
    EXPECT_EQ(data.compare(static_cast<size_t>(start_fragment) - open.size(), open.size(), open), 0) << data;
    EXPECT_EQ(data.compare(static_cast<size_t>(end_fragment), close.size(), close), 0) << data;
    EXPECT_EQ(data.compare(data.size() - 7, 7, "</html>"), 0) << data;
    return data.substr(static_cast<size_t>(start_fragment), static_cast<size_t>(end_fragment - start_fragment));
}

std::u16string clipboard_text()
{
    kx::String text;
    if (!kx::clipboard_get_text_w(text))
        return std::u16string();
    return std::u16string(text.data_w(), static_cast<size_t>(text.length / 2));
}

class HtmlCopyTest : public ::testing::Test {
protected:
    kx::DrawWorld world;

    void SetUp() override { kx::clipboard_clear(); }
    void TearDown() override { kx::clipboard_clear(); }

    // The host in design mode with a document whose selection is marked.
    void open(BrowserHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_NE(host.designer(), nullptr);
        HtmlTreePointer anchor;
        HtmlTreePointer caret;
        marks_take(host.tree(), anchor, caret);
        host.tree_changed();
        ASSERT_NE(anchor.node, -1);
        ASSERT_NE(caret.node, -1);
        host.designer()->select(anchor, caret);
    }
};

// Each row: a document with its selection and the fragment of it, through
// the editor's Copy and the clipboard, and written straight from the tree
// with the places in either order.
TEST_F(HtmlCopyTest, TheFragmentIsTheSelectionInsideWhatGivesItItsMeaning)
{
    const struct {
        const char* note;
        const char* html;
        const char* fragment;
    } rows[] = {
        {"plain text", "<p>one [two] three</p>", "two"},
        {"half of a bold run", "<p>one <b>tw[o three</b> fo]ur</p>", "<b>o three</b> fo"},
        {"inside a bold run", "<p>a <b>bo[l]d</b> c</p>", "<b>l</b>"},
        {"the inline elements up to the block, with their attributes",
         "<p><font color=\"red\" face=\"Arial\"><i>ab[c</i>d]e</font></p>",
         "<font color=\"red\" face=\"Arial\"><i>c</i>d</font>"},
        {"a span keeps its style", "<p><span style=\"color: red\">r[e]d</span></p>",
         "<span style=\"color: red\">e</span>"},
        {"a link keeps its address", "<p>see <a href=\"http://example.com/a?b=1&amp;c=2\">the [page</a>] now</p>",
         "<a href=\"http://example.com/a?b=1&amp;c=2\">page</a>"},
        {"the caret before the anchor", "<p>o]ne <b>tw[o</b></p>", "ne <b>tw</b>"},
        {"an inline element the start only touches is left out", "<p><i>ab[</i>cd]</p>", "cd"},
        {"an inline element the end only touches is left out", "<p>[ab<i>]cd</i></p>", "ab"},
        {"across two paragraphs", "<p>on[e <b>x</b></p><p>tw]o</p>", "<p>e <b>x</b></p><p>tw</p>"},
        {"from a paragraph into a list", "<p>a[b</p><ul><li>c]d</li></ul>", "<p>b</p><ul><li>c</li></ul>"},
        {"a line break", "<p>a[b<br>c]d</p>", "b<br>c"},
        {"list items in their list", "<ul><li>o[ne</li><li>two</li><li>thr]ee</li></ul>",
         "<ul><li>ne</li><li>two</li><li>thr</li></ul>"},
        {"an ordered list keeps its start", "<ol start=\"3\"><li>a[a</li><li><b>b]b</b></li></ol>",
         "<ol start=\"3\"><li>a</li><li><b>b</b></li></ol>"},
        {"inside one list item: no list", "<ul><li>o[n]e</li></ul>", "n"},
        {"cells of one row in their table",
         "<table border=\"1\"><tbody><tr><td>a[a</td><td>bb</td><td>c]c</td></tr></tbody></table>",
         "<table border=\"1\"><tbody><tr><td>a</td><td>bb</td><td>c</td></tr></tbody></table>"},
        {"cells of two rows in their table",
         "<table><tbody><tr><td>a</td><td>b[b</td></tr><tr><td>c]c</td><td>d</td></tr></tbody></table>",
         "<table><tbody><tr><td>b</td></tr><tr><td>c</td></tr></tbody></table>"},
        {"a cell the start only touches stays, empty",
         "<table><tbody><tr><td>aa[</td><td>b]b</td></tr></tbody></table>",
         "<table><tbody><tr><td></td><td>b</td></tr></tbody></table>"},
        {"inside one cell: no table", "<table><tbody><tr><td>x[y]z</td></tr></tbody></table>", "y"},
        {"a picture", "<p>x[<img src=\"a.png\" width=\"20\">]y</p>", "<img src=\"a.png\" width=\"20\">"},
        {"beyond the BMP inside one text node", "<p>a[\xF0\x9F\x98\x80" "b\xC3\xA9]c</p>",
         "\xF0\x9F\x98\x80" "b\xC3\xA9"},
        {"markup characters are escaped", "<p>[a &lt; b &amp; c]</p>", "a &lt; b &amp; c"},
        {"a pre keeps its lines", "<pre>one\nt[wo\nthr]ee</pre>", "<pre>wo\nthr</pre>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        kx::clipboard_clear();
        BrowserHost host;
        open(host, row.html);
        ASSERT_TRUE(host.copy());
        EXPECT_EQ(clipboard_fragment(), row.fragment);
        EXPECT_EQ(clipboard_text(), host.view().selection_text());
        const HtmlTreePointer a = host.designer()->anchor();
        const HtmlTreePointer c = host.designer()->caret();
        EXPECT_EQ(html_selection_fragment(host.tree(), a, c), row.fragment);
        EXPECT_EQ(html_selection_fragment(host.tree(), c, a), row.fragment);
    }
}

TEST_F(HtmlCopyTest, NoFragmentForAnEmptySelectionOrAPlaceOutsideTheBody)
{
    kx::HtmlDocTree tree;
    tree.parse("<p>ab[cd]</p>");
    HtmlTreePointer a;
    HtmlTreePointer c;
    marks_take(tree, a, c);
    EXPECT_EQ(html_selection_fragment(tree, a, c), "cd");
    EXPECT_EQ(html_selection_fragment(tree, a, a), "");
    const HtmlTreePointer head{kx::HtmlDocTree::HEAD, 0};
    const HtmlTreePointer past{a.node, 99};
    const HtmlTreePointer nowhere{9999, 0};
    const HtmlTreePointer negative{a.node, -1};
    for (const HtmlTreePointer& bad : {head, past, nowhere, negative}) {
        EXPECT_EQ(html_selection_fragment(tree, bad, c), "");
        EXPECT_EQ(html_selection_fragment(tree, a, bad), "");
    }
    // The same place written two ways (the end of a text, the place after
    // it among its parent's children) selects nothing.
    const HtmlTreePointer after_text{tree.nodes[static_cast<size_t>(c.node)].parent, 1};
    EXPECT_EQ(html_selection_fragment(tree, c, after_text), "");
}

// The read-only view: the selection is the view's, made of its text's
// indexes.
TEST_F(HtmlCopyTest, TheReadOnlyViewCopiesItsSelectionsMarkup)
{
    const struct {
        const char* note;
        const char* html;
        std::u16string selected; // empty: select all
        const char* fragment;
    } rows[] = {
        {"half of a bold run", "<p>one <b>two</b> three</p>", u"wo thr", "<b>wo</b> thr"},
        {"a link", "<p>go <a href=\"https://example.org/\" title=\"t\">there</a> now</p>", u"there",
         "<a href=\"https://example.org/\" title=\"t\">there</a>"},
        {"everything", "<p>one</p><p><i>two</i></p>", u"", "<p>one</p><p><i>two</i></p>"},
        {"table cells", "<table><tbody><tr><td>ab</td><td>cd</td></tr></tbody></table>", u"b\ncd",
         "<table><tbody><tr><td>b</td><td>cd</td></tr></tbody></table>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        kx::clipboard_clear();
        BrowserHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set(std::string("<html><body>") + row.html + "</body></html>"), BH_S_OK);
        ASSERT_EQ(host.designer(), nullptr);
        if (row.selected.empty()) {
            host.select_all();
        } else {
            const std::u16string& text = host.view().layout_map().text;
            const size_t at = text.find(row.selected);
            ASSERT_NE(at, std::u16string::npos);
            host.view().selection_set(static_cast<int32_t>(at), static_cast<int32_t>(at + row.selected.size()));
        }
        ASSERT_TRUE(host.copy());
        EXPECT_EQ(clipboard_fragment(), row.fragment);
        if (!row.selected.empty()) {
            EXPECT_EQ(clipboard_text(), row.selected);
        }
    }

    // Nothing selected: nothing copied, the clipboard kept.
    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    ASSERT_EQ(host.html_set("<html><body><p>text</p></body></html>"), BH_S_OK);
    kx::String kept;
    kept.set_w(u"kept", 4);
    ASSERT_TRUE(kx::clipboard_set_text_w(kept));
    EXPECT_FALSE(host.copy());
    EXPECT_EQ(clipboard_text(), u"kept");
}

// The editor's selection stands for the view's only while the view shows
// it: a selection the host made in the view afterwards is what is copied.
TEST_F(HtmlCopyTest, TheViewsNewerSelectionWinsOverTheEditorsOld)
{
    BrowserHost host;
    open(host, "<p>[one] <b>two</b></p>");
    host.select_all();
    ASSERT_TRUE(host.copy());
    EXPECT_EQ(clipboard_fragment(), "one <b>two</b>");
}

// Copied in one editor, pasted into an empty one: the formatting comes
// back.
TEST_F(HtmlCopyTest, ACopyPastedIntoAnEmptyEditorGivesTheFormattingBack)
{
    const struct {
        const char* note;
        const char* html;
        const char* pasted; // the body afterwards; null: the source's body without its marks
    } rows[] = {
        {"two paragraphs", "<p>[one <b>two</b></p><p><i>three</i> <u>four</u>]</p>", nullptr},
        {"a list", "<ul><li>[one</li><li><b>two</b>]</li></ul>", nullptr},
        {"a table", "<table border=\"1\"><tbody><tr><td>[a</td><td><b>b</b></td></tr><tr><td>c</td><td>d]</td></tr>"
                    "</tbody></table>",
         nullptr},
        {"a link and a picture inside a paragraph",
         "<p>[see <a href=\"http://x.test/p\">here</a> <img src=\"http://x.test/a.png\" width=\"20\" height=\"20\">]</p>",
         "see <a href=\"http://x.test/p\">here</a> <img src=\"http://x.test/a.png\" width=\"20\" height=\"20\">"},
        {"half of a styled run", "<p><span style=\"color: blue\">bl[ue</span> te]xt</p>",
         "<span style=\"color: blue\">ue</span> te"},
        {"beyond the BMP and a no-break space", "<p>[a\xF0\x9F\x98\x80\xC2\xA0" "b]</p>",
         "a\xF0\x9F\x98\x80\xC2\xA0" "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        kx::clipboard_clear();
        BrowserHost from;
        open(from, row.html);
        const std::string source = body_of(from);
        ASSERT_TRUE(from.copy());

        BrowserHost to;
        ASSERT_TRUE(to.create(nullptr));
        to.editable_set();
        to.rect_set(0, 0, 399, 299);
        ASSERT_EQ(to.html_set(""), BH_S_OK);
        ASSERT_NE(to.designer(), nullptr);
        ASSERT_EQ(to.paste_command(), BH_S_OK);
        EXPECT_EQ(body_of(to), row.pasted ? row.pasted : source.c_str());
    }
}

// A copy that starts at a blank keeps it when pasted between two words,
// before text or an inline element; before a block it would only stand at
// a block's edge.
TEST_F(HtmlCopyTest, ABlankThatOpensTheCopyIsPastedToo)
{
    const struct {
        const char* copied;
        const char* pasted;
    } rows[] = {
        {"<p>a[ <b>b]</b></p>", "<p>x <b>b</b>y</p>"},
        {"<p>a[ b]</p>", "<p>x by</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.copied);
        kx::clipboard_clear();
        BrowserHost from;
        open(from, row.copied);
        ASSERT_TRUE(from.copy());
        BrowserHost to;
        open(to, "<p>x[]y</p>");
        ASSERT_EQ(to.paste_command(), BH_S_OK);
        EXPECT_EQ(body_of(to), row.pasted);
    }
    // The blanks before a document's own start are no part of it.
    kx::clipboard_clear();
    kx::String block;
    const std::string html = "\r\n  <html><head><title>t</title></head><body><i>i</i></body></html>";
    block.set(html.data(), static_cast<int>(html.size()));
    ASSERT_TRUE(kx::clipboard_set(block, kx::clipboard_format_html(), 0));
    BrowserHost to;
    open(to, "<p>x[]y</p>");
    ASSERT_EQ(to.paste_command(), BH_S_OK);
    EXPECT_EQ(body_of(to), "<p>x<i>i</i>y</p>");
}

// Cut goes through Copy: the markup is on the clipboard.
TEST_F(HtmlCopyTest, CutPutsTheMarkupOnTheClipboard)
{
    BrowserHost host;
    open(host, "<p>a[b <b>cd</b></p><p>e]f</p>");
    ASSERT_EQ(host.cut_command(), BH_S_OK);
    EXPECT_EQ(clipboard_fragment(), "<p>b <b>cd</b></p><p>e</p>");
    EXPECT_EQ(clipboard_text(), u"b cd\ne");
}

// A tree's characters and objects ("<img>", "<br>") in order.
void read_text(const kx::HtmlDocTree& tree, int32_t id, std::string& out)
{
    const kx::HtmlDocNode& n = tree.nodes[static_cast<size_t>(id)];
    if (n.is_text())
        out += n.text;
    else if (n.name == "img" || n.name == "br" || n.name == "hr")
        out += "<" + n.name + ">";
    for (int32_t kid : n.children)
        read_text(tree, kid, out);
}

// Every selection of some documents, from each caret place to each later
// one: the fragment, read by the tree builder, holds exactly the selected
// characters and objects, in order.
TEST(HtmlCopyFragment, EverySelectionHoldsExactlyItsCharactersAndObjects)
{
    const char* const documents[] = {
        "<p>ab <b>c<i>d</i>e</b> <a href=\"x\">f\xF0\x9F\x98\x80g</a></p><p>h<br>i<img src=\"p.png\">j</p>",
        "<ul><li>a<b>b</b></li><li>c</li></ul><ol><li><ul><li>d</li></ul>e</li></ol>",
        "<table><tbody><tr><td>a</td><td><b>b</b>c</td></tr><tr><td>d</td><td></td></tr></tbody></table><p>e</p>",
        "<div><font color=\"red\">a<p>b</p>c</font></div><blockquote>d<span>e</span></blockquote>",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        kx::HtmlDocTree tree;
        tree.parse(document);
        const kx::HtmlTreeUnits units(tree);
        const auto& list = units.units();
        // The units as text: a character as itself, an object as "<name>".
        auto unit_text = [&](const kx::HtmlTreeUnits::Unit& u) {
            // A block boundary names no node.
            if (u.kind != kx::HtmlTreeUnits::CHAR && u.kind != kx::HtmlTreeUnits::OBJECT)
                return std::string();
            const kx::HtmlDocNode& n = tree.nodes[static_cast<size_t>(u.node)];
            if (u.kind == kx::HtmlTreeUnits::CHAR)
                return n.text.substr(static_cast<size_t>(u.start), static_cast<size_t>(u.end - u.start));
            return "<" + n.name + ">";
        };
        for (int32_t from = 0; from < units.place_count(); ++from) {
            for (int32_t to = from + 1; to < units.place_count(); ++to) {
                std::string expected;
                for (int32_t k = from; k < to; ++k)
                    expected += unit_text(list[static_cast<size_t>(k)]);
                const std::string fragment =
                    html_selection_fragment(tree, units.pointer_at(from), units.pointer_at(to));
                kx::HtmlDocTree read;
                // Read where a fragment goes: inside a body (a document's
                // start would drop a leading blank).
                read.parse("<!DOCTYPE html><html><head></head><body>" + fragment);
                std::string got;
                read_text(read, kx::HtmlDocTree::BODY, got);
                EXPECT_EQ(got, expected) << "places " << from << " to " << to << ": " << fragment;
            }
        }
    }
}

} // namespace
