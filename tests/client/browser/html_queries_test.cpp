// The document queries of the browser host: the elements around the
// selection and their indexes (a ragged table among them), the CARET
// anchor, the collections, the elements under a point with and without
// recursion, finding text in every direction and mode, the control
// selection a click makes, what navigate loads and refuses, and drawing
// into a DC.

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include "tests/client/browser/design_marks.h"
#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

// Shared setup for the design mode tests. The bodies passed to open() hold a '|' where the caret
// is to stand. Tests that need no editing create a host themselves and skip open().
class HtmlQueriesTest : public ::testing::Test {
public:
    kx::DrawWorld world;

    // An ASSERT in this void helper leaves only the helper, so after a failed step the calling
    // test goes on with a host that is not fully set up.
    void open(BrowserHost& host, const std::string& body, int width = 400, int height = 300)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        // The right and bottom edges are inclusive: 0..399 by 0..299 is a view of 400 by 300, the
        // size of the bitmap the click test draws into.
        host.rect_set(0, 0, width - 1, height - 1);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
    }
};

// The n-th element of a name in document order (-1 when none).
int32_t nth(BrowserHost& host, const char* name, int n = 0)
{
    std::vector<int32_t> all;
    host.tags_get(name, all);
    // A negative n turns into a huge size_t and so gives -1 as well. The result is an index into
    // tree().nodes, not a position among the elements of that name.
    return static_cast<size_t>(n) < all.size() ? all[static_cast<size_t>(n)] : -1;
}

std::string selected(BrowserHost& host)
{
    std::string out;
    host.selection_text_get(out);
    return out;
}

} // namespace

// Each case puts the caret into a different nesting and checks the enclosing-element lookups
// together, so that an element is found exactly when its index or its kind is expected.
TEST_F(HtmlQueriesTest, EnclosingElementsAndTheirIndexes)
{
    const struct {
        const char* note;
        const char* html;
        // Zero-based among the cells of the row, td and th alike: in the ragged table the last row
        // is th 5, td 6, so the caret after 6 gives 1. It is -1 outside a table.
        int cell_index;
        // Zero-based within the nearest table and counted across its sections: a thead with one
        // row makes the first tbody row number 1. For the table inside a cell the inner row counts
        // from 0 again, although the outer row is number 1.
        int row_index;
        const char* list; // "ol", "ul" or null
        bool anchor;
    } cases[] = {
        {"a link in the second cell",
         "<table><tr><td>a</td><td><a href=\"x\">l|k</a></td></tr><tr><td>b</td></tr></table>", 1, 0, nullptr, true},
        {"a ragged table's last row",
         "<table><tr><td>1</td><td>2</td><td>3</td></tr><tr><td>4</td></tr><tr><th>5</th><td>6|</td></tr></table>",
         1, 2, nullptr, false},
        {"rows through the table's sections",
         "<table><thead><tr><td>h</td></tr></thead><tbody><tr><td>x|</td></tr></tbody></table>", 0, 1, nullptr,
         false},
        {"a table inside a cell counts its own rows",
         "<table><tr><td>o</td></tr><tr><td>p<table><tr><td>i</td><td>j|</td></tr></table></td></tr></table>", 1, 0,
         nullptr, false},
        {"an ordered list", "<ol><li>o|</li></ol>", -1, -1, "ol", false},
        {"an unordered list in a cell", "<table><tr><td><ul><li>u|</li></ul></td></tr></table>", 0, 0, "ul", false},
        {"nothing around", "<p>t|</p>", -1, -1, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        open(host, c.html);
        EXPECT_EQ(host.cell_index(), c.cell_index);
        EXPECT_EQ(host.row_index(), c.row_index);
        EXPECT_EQ(host.cell_enclosing() >= 0, c.cell_index >= 0);
        EXPECT_EQ(host.row_enclosing() >= 0, c.row_index >= 0);
        EXPECT_EQ(host.table_enclosing(), host.table_enclosing_by_name());
        // Without a table the lookup has no valid node, and casting a -1 to size_t would index far
        // outside the nodes.
        if (c.cell_index >= 0) {
            EXPECT_EQ(host.tree().nodes[static_cast<size_t>(host.table_enclosing())].name, "table");
        }
        EXPECT_EQ(host.list_enclosing() >= 0, c.list != nullptr);
        // The test of c.list comes first because building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(host.ordered_list_enclosing() >= 0, c.list && std::string(c.list) == "ol");
        EXPECT_EQ(host.unordered_list_enclosing() >= 0, c.list && std::string(c.list) == "ul");
        EXPECT_EQ(host.anchor_enclosing() >= 0, c.anchor);
        if (c.anchor) {
            EXPECT_EQ(host.anchor_enclosing(), nth(host, "a"));
        }
    }
}

// The anchor must be an A element whose whole name is CARET in any letter case. A longer name, an
// href with that text or another element with that name does not count.
TEST_F(HtmlQueriesTest, TheCaretAnchorAndTheCollections)
{
    const struct {
        const char* html;
        int expected; // which A element (-1: none)
    } cases[] = {
        {"<p>x</p><a name=CARET></a>", 0},
        {"<p>x</p><a name=caret></a>", 0},
        {"<a name=\"other\"></a><A NAME=\"Caret\"></A>", 1},
        {"<a name=CARETX></a><a href=\"CARET\"></a>", -1},
        {"<span name=\"CARET\"></span>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        BrowserHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.html_set(c.html);
        // The table counts among the A elements, while anchor_find_caret gives a node index, so
        // nth translates: in the third case 1 means the node of the second A. Tag names match in
        // either case, as "A" and "a" are both used for lookups.
        EXPECT_EQ(host.anchor_find_caret(), c.expected < 0 ? -1 : nth(host, "A", c.expected));
    }

    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.html_set("<p>a<img src=\"1.png\"><a name=\"n\">n</a><a href=\"http://x/\">l</a></p>"
                  "<ol><li>1</li></ol><ul><li>2</li></ul><img src=\"2.png\">");
    std::vector<int32_t> v;
    ASSERT_EQ(host.all_get(v), BH_S_OK);
    ASSERT_GE(v.size(), 3u);
    // The source starts at a p, yet the tree has its html, head and body nodes, and they come
    // first in the collection.
    EXPECT_EQ(v[0], kx::HtmlDocTree::HTML);
    EXPECT_EQ(v[1], kx::HtmlDocTree::HEAD);
    EXPECT_EQ(v[2], kx::HtmlDocTree::BODY);
    EXPECT_EQ(v.size(), 12u); // html head body p img a a ol li ul li img
    // The same vector goes to each getter. The exact sizes that follow, 2 after 12, hold only
    // because a getter replaces the contents instead of appending.
    host.images_get(v);
    EXPECT_EQ(v.size(), 2u);
    host.links_get(v);
    ASSERT_EQ(v.size(), 1u); // a name is no link
    EXPECT_EQ(*host.tree().nodes[static_cast<size_t>(v[0])].attribute("href"), "http://x/");
    host.tags_get("OL", v);
    EXPECT_EQ(v.size(), 1u);
    host.tags_get("li", v);
    EXPECT_EQ(v.size(), 2u);
    // A host on which create was not called has no document, and that is reported as an error
    // rather than as an empty collection.
    BrowserHost none;
    EXPECT_EQ(none.all_get(v), BH_E_NOINTERFACE);
}

TEST_F(HtmlQueriesTest, ElementsUnderAPoint)
{
    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.rect_set(0, 0, 399, 399);
    // The outer div has no height, but its child is 30 pixels high and hangs out of it, so a point
    // in the child lies outside the parent's own box. With no body margin, the 40 pixel margin
    // starts the link's block at y = 40, which is why the link is probed at (3, 45).
    host.html_set("<body style=\"margin:0\">"
                  "<div id=\"outer\" style=\"height:0\"><div style=\"height:30px;width:50px\">in</div></div>"
                  "<div style=\"margin-top:40px\"><a href=\"http://l/\">link</a></div>"
                  "<img src=\"none.png\" width=\"40\" height=\"30\" style=\"display:block\">"
                  "<table style=\"width:100px;height:40px\"><tr><td>t</td></tr></table>"
                  "<ul style=\"margin:0\"><li>u</li></ul></body>");
    const int32_t outer = nth(host, "div", 0);
    kx::PfRect r{};
    ASSERT_TRUE(host.element_rect_get(nth(host, "div", 1), r));
    // Taken out of r before the lookups, because element_at_point is handed the same r and writes
    // the box of a hit into it.
    const int x = r.left + 5;
    const int y = r.top + 5;
    EXPECT_EQ(host.element_at_point({outer}, &r, 0, x, y), -1);
    // With recursion a hit in the child is reported as the listed element, outer, and not as the
    // child itself.
    EXPECT_EQ(host.element_at_point({outer}, &r, 2, x, y), outer);
    EXPECT_EQ(host.element_at_point({outer}, &r, 1, x, y), -1); // only bit 1 recurses

    // An inline element: the box of its text.
    std::string href;
    ASSERT_EQ(host.element_at_point({nth(host, "a")}, &r, 0, 3, 45), nth(host, "a"));
    EXPECT_GT(r.right, r.left + 10);
    EXPECT_TRUE(host.link_at_point(href, r.left + 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(href, "http://l/");
    // The block around the link is wider than its text, so a point on the same line but 100 pixels
    // past the text must miss.
    EXPECT_FALSE(host.link_at_point(href, r.right + 100, r.top));
    ASSERT_TRUE(host.element_rect_get(nth(host, "img"), r));
    EXPECT_EQ(host.image_at_point(r.left + 10, r.top + 10), nth(host, "img"));
    EXPECT_EQ(host.image_at_point(r.right + 10, r.top + 10), -1);
    ASSERT_TRUE(host.element_rect_get(nth(host, "table"), r));
    EXPECT_EQ(host.table_at_point(r.left + 50, r.top + 20), nth(host, "table"));
    ASSERT_TRUE(host.element_rect_get(nth(host, "ul"), r));
    EXPECT_EQ(host.list_at_point(r.left + 50, (r.top + r.bottom) / 2), nth(host, "ul"));
    EXPECT_EQ(host.list_at_point(r.left + 50, r.bottom + 50), -1);
}

// The flags add up: 1 searches backward, 2 takes whole words only, 4 matches case and 8 goes on
// from the current hit. Without 8 a search begins anew at the start of the document, or at its end
// when going backward.
TEST_F(HtmlQueriesTest, TextFindInEveryDirectionAndMode)
{
    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.rect_set(0, 0, 399, 299);
    host.html_set("<p>One two one Twofold</p><p>one</p>");
    const kx::HtmlLayoutMap& map = host.view().layout_map();
    // The smaller of the two ends is the start of the hit, whichever way the selection runs. In
    // the first paragraph the words start at 0, 4, 8 and 12.
    auto at = [&]() { return std::min(host.view().selection_anchor(), host.view().selection_focus()); };
    // Looked up in the map's text instead of counted by hand, so the expected offset does not
    // depend on what the map puts between two paragraphs.
    const int32_t second_p = static_cast<int32_t>(map.text.find(u"\none") + 1);

    EXPECT_EQ(host.text_find(u"one", 0), BH_S_OK);
    EXPECT_EQ(at(), 0);
    EXPECT_EQ(selected(host), "One");
    // Starting from the top again, the search passes "One" at 0 because of its capital and stops
    // at 8.
    EXPECT_EQ(host.text_find(u"one", 4), BH_S_OK); // match case
    EXPECT_EQ(at(), 8);
    EXPECT_EQ(host.text_find(u"one", 4 | 8), BH_S_OK); // continuing
    EXPECT_EQ(at(), second_p);
    // The search does not wrap around, and a failed one leaves the previous hit selected.
    EXPECT_EQ(host.text_find(u"one", 4 | 8), BH_E_FAIL); // no more
    EXPECT_EQ(at(), second_p);
    EXPECT_EQ(host.text_find(u"one", 1), BH_S_OK); // backward from the end
    EXPECT_EQ(at(), second_p);
    EXPECT_EQ(host.text_find(u"one", 1 | 8), BH_S_OK); // backward, continuing
    EXPECT_EQ(at(), 8);
    EXPECT_EQ(host.text_find(u"one", 1 | 8), BH_S_OK);
    EXPECT_EQ(at(), 0);
    EXPECT_EQ(host.text_find(u"one", 1 | 8), BH_E_FAIL);
    EXPECT_EQ(host.text_find(u"two", 1), BH_S_OK); // "Two" of Twofold
    EXPECT_EQ(selected(host), "Two");
    EXPECT_EQ(at(), 12);
    // From the end, the "Two" at 12 is passed over since "fold" follows it directly, which leaves
    // the word at 4.
    EXPECT_EQ(host.text_find(u"two", 1 | 2), BH_S_OK); // whole word only
    EXPECT_EQ(at(), 4);
    // The text does occur, but only as the tail of Twofold.
    EXPECT_EQ(host.text_find(u"fold", 2), BH_E_FAIL);
    EXPECT_EQ(host.text_find(u"missing", 0), BH_E_FAIL);
    // An empty search text is an argument error, kept apart from the plain failure of a text that
    // is not found.
    EXPECT_EQ(host.text_find(u"", 0), BH_E_INVALIDARG);

    // A hit below the view is scrolled into it.
    BrowserHost longer;
    ASSERT_TRUE(longer.create(nullptr));
    longer.rect_set(0, 0, 399, 99);
    std::string doc;
    for (int i = 0; i < 60; ++i)
        doc += "<p>filler</p>";
    longer.html_set(doc + "<p>needle</p>");
    EXPECT_EQ(longer.view().scroll_y(), 0);
    EXPECT_EQ(longer.text_find(u"needle", 0), BH_S_OK);
    EXPECT_GT(longer.view().scroll_y(), 0);

    // In design mode the hit is selected with the caret at its start.
    BrowserHost edit;
    open(edit, "<p>|alpha beta alpha</p>");
    EXPECT_EQ(edit.text_find(u"alpha", 8), BH_S_OK);
    EXPECT_EQ(marked(edit), "<p>]alpha[ beta alpha</p>");
    // The caret stands at the start of the first hit, yet continuing must move on to the next one
    // instead of finding the same word again.
    EXPECT_EQ(edit.text_find(u"ALPHA", 8), BH_S_OK);
    EXPECT_EQ(marked(edit), "<p>alpha beta ]alpha[</p>");
    EXPECT_EQ(edit.text_find(u"ALPHA", 8 | 4), BH_E_FAIL);
}

// A click on a picture or on a table outside its cells selects it whole.
TEST_F(HtmlQueriesTest, ClicksMakeControlSelections)
{
    BrowserHost host;
    // The cellspacing leaves a band between the table's frame and its cell, which is where the
    // click on the table itself lands further down.
    open(host, "<p style=\"margin:0\">a|<img src=\"x.png\" width=\"40\" height=\"30\">b</p>"
               "<table cellspacing=\"10\" border=\"1\"><tr><td>c</td></tr></table>",
         400, 300);
    // The kinds seen in this test are 0 for a caret, 1 for a range of text and 2 for an element
    // selected as a whole.
    EXPECT_EQ(host.selection_kind(), 0);
    EXPECT_EQ(host.selected_image(), -1);
    const int32_t img = nth(host, "img");
    kx::PfRect r{};
    ASSERT_TRUE(host.element_rect_get(img, r));
    HtmlMouseEvent e;
    e.button = 1;
    e.x = r.left + 20;
    e.y = r.top + 15;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(host.selection_kind(), 2);
    EXPECT_EQ(host.selected_image(), img);
    EXPECT_EQ(host.selection_scope_element(), img);
    {
        // A thin frame shows it: the picture's edge is drawn inverted.
        kx::PfBitmapInfoHeader header;
        header.width = 400;
        // A negative height makes the bitmap top-down, so pixel (x, y) is at y * 400 + x.
        header.height = -300;
        header.bit_count = 32;
        void* bits = nullptr;
        const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
        const kx::HDC dc = kx::pf_create_compatible_dc(0);
        kx::pf_select_object(dc, bitmap);
        const uint32_t* px = static_cast<uint32_t*>(bits);
        // Fills the bitmap white, draws, and samples one pixel each on the top, bottom and left
        // edge of the picture, away from its corners. The same starting colour for both runs makes
        // the selection the only difference between them.
        auto edge = [&]() {
            std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 400 * 300, 0x00FFFFFFu);
            host.draw_to_dc(dc);
            return std::vector<uint32_t>{px[r.top * 400 + r.left + 5] & 0xFFFFFFu,
                                         px[r.bottom * 400 + r.right - 5] & 0xFFFFFFu,
                                         px[(r.top + 10) * 400 + r.left] & 0xFFFFFFu};
        };
        const std::vector<uint32_t> framed = edge();
        // Selects the same two positions again, but as text, which drops the control selection and
        // its frame while the document stays as it was.
        host.designer()->select(host.designer()->anchor(), host.designer()->caret());
        const std::vector<uint32_t> plain = edge();
        // An inverted pixel is the 24-bit complement of the plain one: FFFFFF without the frame
        // must be 000000 with it.
        for (size_t i = 0; i < framed.size(); ++i)
            EXPECT_EQ(framed[i], ~plain[i] & 0xFFFFFFu) << i;
        EXPECT_EQ(host.selection_kind(), 1); // the text selection around it
        // The DC goes first, because the bitmap is still selected into it. The pixel pointers end
        // with the bitmap.
        kx::pf_delete_dc(dc);
        kx::pf_delete_object(bitmap);
    }

    host.mouse_down(e); // selected whole again
    host.mouse_up(e);
    ASSERT_EQ(host.selection_kind(), 2);
    // Absolute positioning works on the selected picture.
    ASSERT_EQ(host.absolute_position_set(true), BH_S_OK);
    EXPECT_EQ(*host.tree().nodes[static_cast<size_t>(img)].attribute("style"), "position: absolute");
    EXPECT_EQ(host.undo(), BH_S_OK);
    // A null pointer means the attribute is gone, not left behind empty.
    EXPECT_EQ(host.tree().nodes[static_cast<size_t>(img)].attribute("style"), nullptr);
    // With the picture selected once more, the -1 after the click on the table shows that the
    // selection really moved.
    host.mouse_down(e);
    host.mouse_up(e);
    ASSERT_EQ(host.selection_kind(), 2);
    // The table's spacing.
    ASSERT_TRUE(host.element_rect_get(nth(host, "table"), r));
    // The table has a 1 pixel border and then 10 pixels of spacing, so 5 pixels in from its corner
    // is inside the table but outside its cell.
    e.x = r.left + 5;
    e.y = r.top + 5;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(host.selection_kind(), 2);
    EXPECT_EQ(host.selected_image(), -1);

    // Text: a caret again.
    ASSERT_TRUE(host.element_rect_get(nth(host, "td"), r));
    e.x = (r.left + r.right) / 2;
    e.y = (r.top + r.bottom) / 2;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(host.selection_kind(), 0);

    // A selected picture is what Delete takes.
    ASSERT_TRUE(host.element_rect_get(img, r));
    e.x = r.left + 20;
    e.y = r.top + 15;
    host.mouse_down(e);
    host.mouse_up(e);
    ASSERT_EQ(host.selection_kind(), 2);
    EXPECT_EQ(host.command_exec("Delete", false, {}), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()).find("<img"), std::string::npos);
    EXPECT_EQ(host.selection_kind(), 0);
}

// Only about:blank and the host's own temporary document load.
TEST_F(HtmlQueriesTest, NavigateLoadsOnlyBlankAndTheHostsOwnFile)
{
    BrowserHost host;
    open(host, "<p>kept|</p>");
    const std::string path = host.temp_document_path();
    ASSERT_FALSE(path.empty());
    // A copy of the document before the refused calls, compared after them to show that none of
    // them changed it.
    std::string out;
    host.html_get(out);
    for (const char* refused : {"http://example.org/", "file:///etc/passwd", "/etc/passwd", "about:other", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(host.navigate(refused, ""), BH_E_FAIL);
    }
    // The path is the host's own, but a target frame is named, and that alone gets it refused.
    EXPECT_EQ(host.navigate(path, "_blank"), BH_E_FAIL);
    {
        std::string again;
        host.html_get(again);
        EXPECT_EQ(again, out);
    }
    // The file holds what was loaded through it.
    EXPECT_EQ(host.navigate("file://" + path, ""), BH_S_OK);
    EXPECT_TRUE(host.design_mode());
    EXPECT_NE(body_of(host.tree()).find("kept"), std::string::npos);
    EXPECT_EQ(host.navigate("about:blank", ""), BH_S_OK);
    // Loading a document, even the blank one, keeps the host in design mode.
    EXPECT_TRUE(host.design_mode());
    EXPECT_TRUE(host.is_empty());
    BrowserHost none;
    EXPECT_EQ(none.navigate("about:blank", ""), BH_E_NOINTERFACE);
}

TEST_F(HtmlQueriesTest, DrawToDcPaintsTheDocument)
{
    BrowserHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.rect_set(0, 0, 99, 29);
    host.html_set("<body style=\"margin:0;background:#000000\"></body>");
    kx::PfBitmapInfoHeader header;
    header.width = 100;
    header.height = -30;
    header.bit_count = 32;
    void* bits = nullptr;
    const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
    const kx::HDC dc = kx::pf_create_compatible_dc(0);
    kx::pf_select_object(dc, bitmap);
    // The bitmap starts white, so the black pixel checked below can only come from drawing the
    // body's background.
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 100 * 30, 0x00FFFFFFu);
    host.draw_to_dc(dc);
    // Row 15, column 50, the middle of the 100 by 30 view. The top byte holds no colour and is
    // masked off.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[15 * 100 + 50] & 0x00FFFFFFu, 0u);
    kx::pf_delete_dc(dc);
    kx::pf_delete_object(bitmap);
}
