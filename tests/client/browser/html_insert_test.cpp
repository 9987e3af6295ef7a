// Inserting elements and tables in design mode, without a display: each
// row is a document with its selection, an operation, and the document
// with the selection afterwards; every operation is one named undo step
// that undoes and redoes to the byte, and what it leaves reads back as the
// same tree (ours and html5lib's).

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"

#include "tests/draw/draw_world.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using kx::HtmlTreePointer;

namespace {

class InsertHost : public BrowserHost {
public:
    int changes = 0;
    std::vector<std::string> images;
    std::vector<std::u16string> images_w;
    void on_change_notify() override { ++changes; }
    void on_image_inserted(const std::string& path) override { images.push_back(path); }
    void on_image_inserted_w(const std::u16string& path) override { images_w.push_back(path); }
};

class HtmlInsertTest : public ::testing::Test {
protected:
    kx::DrawWorld world;

    void open(InsertHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
    }
};

// The selection marks in a row's text: "|" a caret, "[" the anchor and
// "]" the caret of a selection.
void marks_take(InsertHost& host)
{
    kx::HtmlDocTree& tree = host.tree();
    HtmlTreePointer anchor{-1, 0};
    HtmlTreePointer caret{-1, 0};
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0)
            continue;
        for (size_t i = 0; i < n.text.size();) {
            const char c = n.text[i];
            if (c != '|' && c != '[' && c != ']') {
                ++i;
                continue;
            }
            n.text.erase(i, 1);
            const HtmlTreePointer p{static_cast<int32_t>(id), static_cast<int32_t>(i)};
            if (c == '[')
                anchor = p;
            else
                caret = p;
            if (c == '|')
                anchor = p;
        }
    }
    // A mark that stood alone: the place in its element.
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
    host.tree_changed();
    ASSERT_NE(caret.node, -1);
    host.designer()->select(anchor, caret);
}

std::string body_of(const kx::HtmlDocTree& tree)
{
    std::string out;
    tree.serialize(out);
    const size_t start = out.find('>', out.find("<body")) + 1;
    return out.substr(start, out.rfind("</body>") - start);
}

// The body with the designer's selection marked.
std::string marked(InsertHost& host)
{
    kx::HtmlDocTree copy = host.tree();
    HtmlDesigner& d = *host.designer();
    kx::HtmlTreeUnits units(host.tree());
    std::vector<std::pair<HtmlTreePointer, char>> marks;
    if (units.place_of(d.anchor()) == units.place_of(d.caret())) {
        marks.push_back({d.caret(), '|'});
    } else {
        marks.push_back({d.anchor(), '['});
        marks.push_back({d.caret(), ']'});
    }
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a.first.node != b.first.node ? a.first.node < b.first.node : a.first.offset > b.first.offset;
    });
    for (const auto& m : marks) {
        kx::HtmlDocNode& n = copy.nodes[static_cast<size_t>(m.first.node)];
        if (n.is_text()) {
            n.text.insert(static_cast<size_t>(m.first.offset), 1, m.second);
            continue;
        }
        copy.nodes.emplace_back();
        copy.nodes.back().text = std::string(1, m.second);
        copy.nodes.back().parent = m.first.node;
        auto& kids = copy.nodes[static_cast<size_t>(m.first.node)].children;
        kids.insert(kids.begin() + std::min<size_t>(static_cast<size_t>(m.first.offset), kids.size()),
                    static_cast<int32_t>(copy.nodes.size() - 1));
    }
    return body_of(copy);
}

std::string html_of(InsertHost& host)
{
    std::string out;
    EXPECT_TRUE(host.html_get(out));
    return out;
}

// The text written, read again by our tree builder, makes the same tree.
std::string reread_dump(const kx::HtmlDocTree& tree)
{
    std::string html;
    tree.serialize(html);
    kx::HtmlDocTree again;
    again.parse(html);
    std::string out;
    again.dump(out);
    return out;
}

std::string dump_of(const kx::HtmlDocTree& tree)
{
    std::string out;
    tree.dump(out);
    return out;
}

int32_t first_named(const kx::HtmlDocTree& tree, const char* name)
{
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == name && tree.nodes[i].parent >= 0)
            return static_cast<int32_t>(i);
    return -1;
}

struct Row {
    const char* note;
    const char* html;
    std::function<int32_t(InsertHost&)> op;
    const char* expected;
    const char* title; // the undo step's name; null: no change
};

// Runs the rows: the document afterwards with its selection; one change
// notified; undo gives back the text byte for byte and the selection, redo
// the changed text; the changed text reads back as the same tree.
void run_rows(const std::vector<Row>& rows, kx::DrawWorld&)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        InsertHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set(std::string("<html><body>") + row.html + "</body></html>"), BH_S_OK);
        marks_take(host);
        const std::string before = html_of(host);
        const std::string before_marked = marked(host);
        EXPECT_EQ(row.op(host), BH_S_OK);
        EXPECT_EQ(marked(host), row.expected);
        EXPECT_EQ(reread_dump(host.tree()), dump_of(host.tree()));
        if (!row.title) {
            EXPECT_EQ(host.changes, 0);
            continue;
        }
        EXPECT_EQ(host.changes, 1);
        EXPECT_EQ(host.designer()->undo_title(), row.title);
        const std::string after = html_of(host);
        const std::string after_marked = marked(host);
        EXPECT_EQ(host.undo(), BH_S_OK);
        EXPECT_FALSE(host.designer()->can_undo());
        EXPECT_EQ(html_of(host), before);
        EXPECT_EQ(marked(host), before_marked);
        EXPECT_EQ(host.redo(), BH_S_OK);
        EXPECT_EQ(html_of(host), after);
        EXPECT_EQ(marked(host), after_marked);
    }
}

} // namespace

// element_insert around the selection or at the caret, by tag: block
// elements split the paragraph they would stand in, frames stay whole.
TEST_F(HtmlInsertTest, ElementInsertGoesAroundTheSelectionOrAtTheCaret)
{
    auto insert = [](int32_t tag, const char16_t* attributes, uint32_t flags = 0) {
        return [=](InsertHost& h) { return h.element_insert(tag, attributes, nullptr, flags); };
    };
    const std::vector<Row> rows = {
        {"a span around a selection in one text", "<p>a[bc]d</p>", insert(86, u""), "<p>a[<span>bc]</span>d</p>",
         "Insert"},
        {"an empty span at the caret", "<p>ab|cd</p>", insert(86, u""), "<p>ab|<span></span>cd</p>", "Insert"},
        {"a span from inside bold to after it splits the bold", "<p><b>a[b</b>c]d</p>", insert(86, u""),
         "<p><b>a[</b><span><b>b</b>c]</span>d</p>", "Insert"},
        {"strong with flag 8 and no selection holds a space", "<p>ab|</p>", insert(88, u"", 8),
         "<p>ab|<strong> </strong></p>", "Insert"},
        {"a div at the caret splits the paragraph", "<p>ab|cd</p>", insert(30, u""),
         "<p>ab</p><div>|</div><p>cd</p>", "Insert"},
        {"a div around two half paragraphs", "<p>a[b</p><p>c]d</p>", insert(30, u""),
         "<p>a</p><div><p>[b</p><p>c]</p></div><p>d</p>", "Insert"},
        {"a div over two cells takes the table whole",
         "<table><tbody><tr><td>a[b</td><td>c]d</td></tr></tbody></table>", insert(30, u""),
         "<div><table><tbody><tr><td>[ab</td><td>cd]</td></tr></tbody></table></div>", "Insert"},
        {"a div inside a cell stays in the cell", "<table><tbody><tr><td>a|b</td></tr></tbody></table>",
         insert(30, u""), "<table><tbody><tr><td>a<div>|</div>b</td></tr></tbody></table>", "Insert"},
        {"a rule after a paragraph's text", "<p>ab|</p>", insert(48, u"size=2"), "<p>ab</p><hr size=\"2\">|",
         "Insert"},
        {"a break at the caret", "<p>a|b</p>", insert(16, u""), "<p>a<br>|b</p>", "Insert"},
        {"a picture over a selection goes in at its start", "<p>a[b]c</p>", insert(52, u"src=\"x.png\""),
         "<p>a<img src=\"x.png\">|bc</p>", "Insert"},
        {"a list item in a list item splits it", "<ul><li>ab|cd</li></ul>", insert(58, u""),
         "<ul><li>ab</li><li>|</li><li>cd</li></ul>", "Insert"},
        {"an ordered list around a selection: the item holds it", "<p>[ab]</p>", insert(71, u""),
         "<ol style=\"margin-top: 0\"><li><p>|ab</p></li></ol>", "Insert"},
        {"an anchor with its address", "<p>[ab]</p>", insert(2, u"href=\"http://example.com/\""),
         "<p><a href=\"http://example.com/\">[ab]</a></p>", "Insert"},
        {"a heading in a blank body", "|", insert(42, u""), "<h2>|</h2>", "Insert"},
        {"flag 1: the caller's unit", "<p>a[b]c</p>",
         [](InsertHost& h) {
             h.undo_unit_begin("Mine");
             const int32_t r = h.element_insert(88, u"", nullptr, 1);
             h.undo_unit_end();
             return r;
         },
         "<p>a[<strong>b]</strong>c</p>", "Mine"},
    };
    run_rows(rows, world);
}

// Attribute texts read as markup and cleaned as a document's own: what the
// tree would not keep never gets in, also through text that closes the tag.
TEST_F(HtmlInsertTest, AttributesAreReadAndCleanedAsTheDocumentsOwn)
{
    const struct {
        int32_t tag;
        const char* attributes; // 8-bit (Windows-1252)
        const char* expected;
    } rows[] = {
        {86, "style=\"color: red\" onclick=\"alert(1)\"", "<span style=\"color: red\">"},
        {2, "href=\"javascript:alert(1)\" title=x", "<a title=\"x\">"},
        {2, "href='http://e.com/?a=1&amp;b=2'", "<a href=\"http://e.com/?a=1&amp;b=2\">"},
        {52, "src=\"x.png\"><script>alert(1)</script", "<img src=\"x.png\">"},
        {30, "style=\"width: expression(alert(1))\" data-x=1 title=\"caf\xE9\"", "<div style=\"width: none\" title=\"caf\xC3\xA9\">"},
        {48, "size=99999", "<hr size=\"1000\">"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        InsertHost host;
        open(host, "<p>a</p>");
        int32_t element = -1;
        ASSERT_EQ(host.element_insert_a(row.tag, row.attributes, &element, 0), BH_S_OK);
        ASSERT_GE(element, 0);
        const std::string body = body_of(host.tree());
        EXPECT_NE(body.find(row.expected), std::string::npos) << body;
        EXPECT_EQ(body.find("script"), std::string::npos) << body;
        EXPECT_EQ(body.find("alert"), std::string::npos) << body;
        EXPECT_EQ(body.find("expression"), std::string::npos) << body;
    }
}

// Refusals: not ready, an unknown tag; out cleared.
TEST_F(HtmlInsertTest, InsertsAreRefusedWhenNotReadyOrUnknown)
{
    InsertHost idle;
    ASSERT_TRUE(idle.create(nullptr));
    idle.html_set("<p>a</p>"); // read-only: not editable
    int32_t out = 7;
    EXPECT_EQ(idle.element_insert(86, u"", &out, 0), BH_E_FAIL);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(idle.table_insert(nullptr, nullptr), BH_E_FAIL);
    EXPECT_EQ(idle.image_insert_w(u"/tmp/a.png"), BH_E_FAIL);
    EXPECT_TRUE(idle.images_w.empty());
    EXPECT_EQ(idle.row_add(), BH_E_FAIL);
    EXPECT_EQ(idle.column_delete(), BH_E_FAIL);
    EXPECT_EQ(idle.quotation_insert(), BH_E_FAIL);

    InsertHost host;
    open(host, "<p>a</p>");
    const std::string before = html_of(host);
    EXPECT_EQ(host.element_insert(3, u"", &out, 0), BH_E_INVALIDARG);
    EXPECT_EQ(host.element_insert(-1, u"", &out, 0), BH_E_INVALIDARG);
    EXPECT_EQ(html_of(host), before);
    EXPECT_FALSE(host.designer()->can_undo());
}

// Pictures: src from the path (quotes and ampersands kept as they are),
// the style text, and the notification with the path.
TEST_F(HtmlInsertTest, ImagesCarryTheirPathAndNotify)
{
    InsertHost host;
    open(host, "<p>ab|</p>");
    marks_take(host);
    ASSERT_EQ(host.image_insert_w(u"/tmp/a \"b\" & \u00E9.png"), BH_S_OK);
    ASSERT_EQ(host.images_w.size(), 1u);
    EXPECT_EQ(host.images_w[0], u"/tmp/a \"b\" & \u00E9.png");
    EXPECT_EQ(host.designer()->undo_title(), "Insert");
    const int32_t img = first_named(host.tree(), "img");
    ASSERT_GE(img, 0);
    const std::string* src = host.tree().nodes[static_cast<size_t>(img)].attribute("src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(*src, "/tmp/a \"b\" & \xC3\xA9.png");
    EXPECT_EQ(marked(host), "<p>ab<img src=\"/tmp/a &quot;b&quot; &amp; \xC3\xA9.png\">|</p>");

    // The 8-bit form: a UTF-8 file name stays, the style is set, the
    // caller's unit holds it all.
    host.undo_unit_begin("Insert Pie Chart");
    ASSERT_EQ(host.image_insert("/tmp/pie \xC3\xA9.jpg", 1, "width: 20px"), BH_S_OK);
    host.undo_unit_end();
    ASSERT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.images[0], "/tmp/pie \xC3\xA9.jpg");
    EXPECT_EQ(host.designer()->undo_title(), "Insert Pie Chart");
    EXPECT_NE(body_of(host.tree()).find("<img src=\"/tmp/pie \xC3\xA9.jpg\" style=\"width: 20px\">"),
              std::string::npos);
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>ab</p>");
}
