// Inserting elements and tables in design mode, without a display: each
// row is a document with its selection, an operation, and the document
// with the selection afterwards; every operation is one named undo step
// that undoes and redoes to the byte, and what it leaves reads back as the
// same tree (ours and html5lib's).

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "tests/client/browser/design_marks.h"
#include "platform/text/pf_text_string.h"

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
using ostrel::test::body_of;
using ostrel::test::marked;
using ostrel::test::marks_take;
using kx::HtmlTreePointer;

namespace {

// Stands in for the real host and records what it is told: a count of change notifications and the
// picture paths. The 8-bit and wide paths go to separate lists, so a test can tell which form of
// the insert notified.
class InsertHost : public BrowserHost {
public:
    // Counts up and is not reset here, so a test that expects an exact number needs a fresh host.
    // Loading a document and setting the selection must leave it at 0, since run_rows expects 0
    // for an operation that changes nothing.
    int changes = 0;
    std::vector<std::string> images;
    std::vector<std::u16string> images_w;
    void on_change_notify() override { ++changes; }
    void on_image_inserted(const std::string& path) override { images.push_back(path); }
    void on_image_inserted_w(const std::u16string& path) override { images_w.push_back(path); }
};

// GoogleTest builds a new fixture for each test, so world exists before the test body runs and is
// destroyed after it. It therefore outlives the hosts, which are locals of the test bodies.
class HtmlInsertTest : public ::testing::Test {
protected:
    kx::DrawWorld world;

    // Loads a body into an editable host of fixed size. A selection mark in the text is still
    // plain content at this point; the caller has to run marks_take to turn it into a selection.
    // The ASSERTs leave this helper only, so the calling test goes on after a failure here.
    void open(InsertHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        // Without this step the host stays read-only and the inserts answer BH_E_FAIL, as the idle
        // host in the refusal test shows.
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
    }
};

// Uses EXPECT because a function that returns a value cannot hold an ASSERT; on failure the test
// is marked failed and goes on with whatever text was left in out.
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
    // Parsing goes into a separate tree, so nothing held by the edited one can leak into the
    // comparison. An edit that leaves a shape the parser would not build, such as a div inside a
    // p, comes back different: the div's begin tag closes the paragraph.
    kx::HtmlDocTree again;
    again.parse(html);
    std::string out;
    again.dump(out);
    return out;
}

// The other half of the reread_dump comparison: the tree as the editor holds it, without going
// through text.
std::string dump_of(const kx::HtmlDocTree& tree)
{
    std::string out;
    tree.dump(out);
    return out;
}

// Searches by index in nodes and passes over entries whose parent index is negative. Gives -1 when
// no node of that name is found, so callers that index with the result check it first.
int32_t first_named(const kx::HtmlDocTree& tree, const char* name)
{
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == name && tree.nodes[i].parent >= 0)
            return static_cast<int32_t>(i);
    return -1;
}

// One case for run_rows. The operation must return BH_S_OK, so refusals cannot be written as rows
// and have tests of their own.
struct Row {
    std::string note;
    std::string html;
    // Takes the host as an argument because run_rows makes a new one for each row, long after the
    // table of rows was built.
    std::function<int32_t(InsertHost&)> op;
    // The body as marked writes it: square brackets around a selected range, a bar for a bare
    // caret. An operation that turns a range into a caret shows up here as a bar.
    std::string expected;
    const char* title; // the undo step's name; null: no change
};

// Runs the rows: the document afterwards with its selection; one change
// notified; undo gives back the text byte for byte and the selection, redo
// the changed text; the changed text reads back as the same tree.
void run_rows(const std::vector<Row>& rows, kx::DrawWorld&)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // A new host for each row starts with no undo steps and a change count of 0; the checks
        // for exactly one change and for an empty undo list afterwards depend on that.
        InsertHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + row.html + "</body></html>"), BH_S_OK);
        // Has to run before the snapshots: it takes the marks out of the document and sets the
        // selection they stood for. Otherwise the marks would be part of the text that undo is
        // compared with.
        marks_take(host);
        // Two snapshots are needed, since html_get's text says nothing about the selection: this
        // one checks the bytes, the marked one checks where the selection returns to.
        const std::string before = html_of(host);
        const std::string before_marked = marked(host);
        EXPECT_EQ(row.op(host), BH_S_OK);
        EXPECT_EQ(marked(host), row.expected);
        EXPECT_EQ(reread_dump(host.tree()), dump_of(host.tree()));
        // With no change expected there is no step to undo, so the row ends after checking that
        // nothing was notified.
        if (!row.title) {
            EXPECT_EQ(host.changes, 0);
            continue;
        }
        // Read before undo and redo, so that anything those two notify cannot enter the count.
        EXPECT_EQ(host.changes, 1);
        EXPECT_EQ(host.designer()->undo_title(), row.title);
        const std::string after = html_of(host);
        const std::string after_marked = marked(host);
        EXPECT_EQ(host.undo(), BH_S_OK);
        // After a single undo nothing may be left. An operation that made two steps instead of one
        // would still have something to undo here, even if its title and result were right.
        EXPECT_FALSE(host.designer()->can_undo());
        EXPECT_EQ(html_of(host), before);
        EXPECT_EQ(marked(host), before_marked);
        // Redo must bring back the selection as the operation left it, not just the text, so both
        // later snapshots are compared again.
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
    // Makes an operation from a tag number, attribute text and flags. The inner lambda copies its
    // captures because it runs after this call has returned; the copied attribute pointers stay
    // valid as they point to string literals. The rows show the numbers in use: 86 span, 88
    // strong, 30 div, 48 hr, 16 br, 52 img, 58 li, 71 ol, 104 ul, 2 a, 92 table, 42 h2.
    auto insert = [](int32_t tag, const char16_t* attributes, uint32_t flags = 0) {
        return [=](InsertHost& h) { return h.element_insert(tag, attributes, nullptr, flags); };
    };
    // Elements cannot overlap, so a range that crosses a boundary forces a split. For a selection
    // from inside bold to after it, the bold is closed before the span and opened again inside it:
    // a stays in the first bold, b goes to a second one within the span, and c follows it there. A
    // link or list item cannot stand in its own kind either, so the outer one is split or
    // replaced.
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
        {"a list item around two half items takes their lines", "<ul><li>a[b</li><li>c]d</li></ul>", insert(58, u""),
         "<ul><li>a</li><li>|b<br>c</li><li>d</li></ul>", "Insert"},
        {"a link around a link takes its place", "<p>[a<a href=\"x\">b</a>c]</p>", insert(2, u"href=y"),
         "<p><a href=\"y\">[abc]</a></p>", "Insert"},
        {"a list item inside a div inside an item splits both", "<ul><li><div>a|b</div></li></ul>", insert(58, u""),
         "<ul><li><div>a</div></li><li>|</li><li><div>b</div></li></ul>", "Insert"},
        {"a link inside a link goes beside it", "<p><a href=\"x\">a|b</a></p>", insert(2, u"href=y"),
         "<p><a href=\"x\">a|</a><a href=\"y\"></a><a href=\"x\">b</a></p>", "Insert"},
        {"a table in a caption goes beside the captioned table",
         "<table><caption>c|d</caption><tbody><tr><td>x</td></tr></tbody></table>", insert(92, u""),
         "<table><tbody><tr><td>|</td></tr></tbody></table><table><caption>cd</caption><tbody><tr><td>x</td></tr>"
         "</tbody></table>",
         "Insert"},
        {"a list around a paragraph and a list holds both in its first item", "<p>[a</p><ul><li>b]</li></ul>", insert(104, u""),
         "<ul style=\"margin-top: 0\"><li><p>|a</p><ul><li>b</li></ul></li></ul>", "Insert"},
        {"a heading in a blank body", "|", insert(42, u""), "<h2>|</h2>", "Insert"},
        {"flag 1: the caller's unit", "<p>a[b]c</p>",
         [](InsertHost& h) {
             // The outer unit gives the step its name: run_rows expects Mine here, not the Insert
             // that element_insert uses by itself.
             h.undo_unit_begin("Mine");
             const int32_t r = h.element_insert(88, u"", nullptr, 1);
             // The unit must be closed before run_rows reads the undo title, so the result is kept
             // in r and returned afterwards.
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
    // Each expected text is just the begin tag as the document writes it. A style or link
    // attribute may be cut down while the others stay: the script address disappears and title=x
    // remains, now in quotes. Values are also limited and converted: size 99999 becomes 1000, and
    // the single byte E9 becomes the UTF-8 pair C3 A9.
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
        // Starts at -1, the value for no element, so the later check proves that the call wrote a
        // node index.
        int32_t element = -1;
        ASSERT_EQ(host.element_insert_a(row.tag, row.attributes, &element, 0), BH_S_OK);
        ASSERT_GE(element, 0);
        const std::string body = body_of(host.tree());
        EXPECT_NE(body.find(row.expected), std::string::npos) << body;
        // These three searches run for every row and over the whole body, so dropped text must not
        // turn up elsewhere either, for instance as plain text after the tag that was closed
        // early.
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
    // Set to a value that is no result, so that -1 afterwards proves the refusal itself cleared
    // it.
    int32_t out = 7;
    EXPECT_EQ(idle.element_insert(86, u"", &out, 0), BH_E_FAIL);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(idle.table_insert(nullptr, nullptr), BH_E_FAIL);
    EXPECT_EQ(idle.image_insert_w(u"/tmp/a.png"), BH_E_FAIL);
    // A refused picture must not be announced to the host.
    EXPECT_TRUE(idle.images_w.empty());
    EXPECT_EQ(idle.row_add(), BH_E_FAIL);
    EXPECT_EQ(idle.column_delete(), BH_E_FAIL);
    EXPECT_EQ(idle.quotation_insert(), BH_E_FAIL);

    InsertHost host;
    open(host, "<p>a</p>");
    const std::string before = html_of(host);
    // Tag 3 and a negative tag are both turned down as bad arguments, a different answer from the
    // BH_E_FAIL of a host that is not editable.
    EXPECT_EQ(host.element_insert(3, u"", &out, 0), BH_E_INVALIDARG);
    EXPECT_EQ(host.element_insert(-1, u"", &out, 0), BH_E_INVALIDARG);
    // A retag that would not read back as itself: an inline element as a
    // block, a paragraph as a table, a node that is no element.
    host.html_set("<h1><span>a</span></h1><div><h3>b</h3></div><p>c</p>");
    // Inside the h1 this would give a heading within a heading. The HTML parser closes an open
    // heading when another heading begins, so the text would read back as two siblings.
    EXPECT_EQ(host.element_retag(first_named(host.tree(), "span"), 42, nullptr), BH_E_INVALIDARG);
    // The div is a block already, but it holds an h3: as an h2 it would be closed by that h3's
    // begin tag when read again.
    EXPECT_EQ(host.element_retag(first_named(host.tree(), "div"), 42, nullptr), BH_E_INVALIDARG);
    // Text directly inside a table is moved in front of it by the HTML parser, so the paragraph's
    // c would not stay where it was.
    EXPECT_EQ(host.element_retag(first_named(host.tree(), "p"), 92, nullptr), BH_E_INVALIDARG);
    EXPECT_EQ(host.element_retag(kx::HtmlDocTree::BODY, 30, nullptr), BH_E_INVALIDARG);
    EXPECT_FALSE(host.designer()->can_undo());
    host.html_set("<p>a</p>");
    // The document was first loaded with its html and body tags and now without them. The parser
    // supplies both, so the two texts are equal.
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
    // The path holds a quote, an ampersand and a letter outside ASCII, the characters that
    // attribute text and encoding treat specially.
    ASSERT_EQ(host.image_insert_w(u"/tmp/a \"b\" & \u00E9.png"), BH_S_OK);
    ASSERT_EQ(host.images_w.size(), 1u);
    EXPECT_EQ(host.images_w[0], u"/tmp/a \"b\" & \u00E9.png");
    EXPECT_EQ(host.designer()->undo_title(), "Insert");
    const int32_t img = first_named(host.tree(), "img");
    ASSERT_GE(img, 0);
    const std::string* src = host.tree().nodes[static_cast<size_t>(img)].attribute("src");
    ASSERT_NE(src, nullptr);
    // The tree holds the plain value as UTF-8, with quotes and ampersand unescaped; the escapes
    // appear only when the markup is written, as the marked text below shows.
    EXPECT_EQ(*src, "/tmp/a \"b\" & \xC3\xA9.png");
    EXPECT_EQ(marked(host), "<p>ab<img src=\"/tmp/a &quot;b&quot; &amp; \xC3\xA9.png\">|</p>");

    // The 8-bit form: a UTF-8 file name stays, the style is set, the
    // caller's unit holds it all.
    host.undo_unit_begin("Insert Pie Chart");
    // Goes in at the caret, which the first picture left behind itself. Picture and style are two
    // changes that the surrounding unit joins into one step.
    ASSERT_EQ(host.image_insert("/tmp/pie \xC3\xA9.jpg", 1, "width: 20px"), BH_S_OK);
    host.undo_unit_end();
    ASSERT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.images[0], "/tmp/pie \xC3\xA9.jpg");
    EXPECT_EQ(host.designer()->undo_title(), "Insert Pie Chart");
    EXPECT_NE(body_of(host.tree()).find("<img src=\"/tmp/pie \xC3\xA9.jpg\" style=\"width: 20px\">"),
              std::string::npos);
    // Two undos must be enough, one for the named unit and one for the first picture. If the style
    // had been a step of its own, a picture would still be in the body.
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>ab</p>");
}

namespace {

// The k-th element of a name in the tree's order.
int32_t nth(const kx::HtmlDocTree& tree, const char* name, int k = 0)
{
    // The count in k goes down just for nodes that pass the name and parent tests, because the &&
    // stops before k-- otherwise. With k = 1 and two cells, the first match compares 1 and lowers
    // it to 0, the second compares 0 and is returned.
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == name && tree.nodes[i].parent >= 0 && k-- == 0)
            return static_cast<int32_t>(i);
    // Reached when fewer than k + 1 such elements exist.
    return -1;
}

// The begin tag expected around a quotation, compared character for character, so spacing and
// property order count.
const char* const QUOTE = "<div style=\"margin-left: .5em; border-left: solid .1em #106E9A; padding-left: .5em\">";

} // namespace

// The fixed inserts: their elements, attributes, caret and undo titles.
TEST_F(HtmlInsertTest, FixedInsertsMakeTheirElementsAndPlaceTheCaret)
{
    // A std::string, because the rows join it to literals with + and two plain character pointers
    // cannot be added.
    const std::string quote = QUOTE;
    // A stock format depends on where the selection is. A caret inside an element of the same kind
    // retags it, even through inner emphasis, and the old attributes go: the centred h1 becomes a
    // bare h2. A caret elsewhere gets a new empty element, and a range is wrapped. Quotations and
    // groupboxes made at a caret hold one filler blank, a no-break space after a legend and a
    // plain space without one. Table attributes from the caller replace all the defaults instead
    // of adding to them.
    const std::vector<Row> rows = {
        {"a table with the defaults: one row, one cell, the caret in it", "<p>ab|</p>",
         [](InsertHost& h) { return h.table_insert(nullptr, nullptr); },
         "<p>ab</p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"2\"><tbody><tr><td>|</td></tr>"
         "</tbody></table>",
         "Insert"},
        {"a table with its own attributes", "|",
         [](InsertHost& h) { return h.table_insert("border=0 onmouseover=x", nullptr); },
         "<table border=\"0\"><tbody><tr><td>|</td></tr></tbody></table>", "Insert"},
        {"a quotation with nothing selected holds one space", "<p>ab|</p>",
         [](InsertHost& h) { return h.quotation_insert(); }, "<p>ab</p>" + quote + "| </div>",
         "Insert Quotation"},
        {"a quotation wraps the selection", "<p>[ab]</p><p>c</p>", [](InsertHost& h) { return h.quotation_insert(); },
         quote + "<p>|ab</p></div><p>c</p>", "Insert Quotation"},
        {"a horizontal rule", "<p>a|b</p>", [](InsertHost& h) { return h.rule_insert(); },
         "<p>a</p><hr size=\"2\"><p>|b</p>", "Insert Horizontal Rule"},
        {"Heading 2 with the caret in an H1 retags it", "<h1 align=\"center\">ab|cd</h1>",
         [](InsertHost& h) { return h.stock_format_insert(42, nullptr); }, "<h2>ab|cd</h2>", "Insert stock format"},
        {"Heading 2 with the caret in plain text: an empty H2 at the caret", "<p>ab|cd</p>",
         [](InsertHost& h) { return h.stock_format_insert(42, nullptr); }, "<p>ab</p><h2>|</h2><p>cd</p>",
         "Insert stock format"},
        {"Heading 2 with the caret in emphasis inside an H1 retags the H1", "<h1><em>a|b</em></h1>",
         [](InsertHost& h) { return h.stock_format_insert(42, nullptr); }, "<h2><em>a|b</em></h2>",
         "Insert stock format"},
        {"emphasis with the caret in strong retags the strong", "<p><strong>a|b</strong></p>",
         [](InsertHost& h) { return h.stock_format_insert(33, nullptr); }, "<p><em>a|b</em></p>",
         "Insert stock format"},
        {"PRE around a selection, the caret after its begin tag", "<p>a[b]c</p>",
         [](InsertHost& h) { return h.stock_format_insert(76, nullptr); }, "<p>a</p><pre>|b</pre><p>c</p>",
         "Insert stock format"},
        {"a groupbox with a legend", "<p>ab|</p>",
         [](InsertHost& h) { return h.groupbox_insert("T\xEDtulo", "align=right", "title=g"); },
         "<p>ab</p><fieldset title=\"g\"><legend align=\"right\">T\xC3\xADtulo</legend>|\xC2\xA0</fieldset>",
         "Insert groupbox"},
        {"Heading 2 around two half paragraphs: one heading, a line each", "<p>a[b</p><p>c]d</p>",
         [](InsertHost& h) { return h.stock_format_insert(42, nullptr); }, "<p>a</p><h2>|b<br>c</h2><p>d</p>",
         "Insert stock format"},
        {"a groupbox without a legend", "<p>ab|</p>", [](InsertHost& h) { return h.groupbox_insert("", "", ""); },
         "<p>ab</p><fieldset>| </fieldset>", "Insert groupbox"},
        {"a groupbox around a selection", "<p>[ab]</p>",
         [](InsertHost& h) { return h.groupbox_insert("L", nullptr, nullptr); },
         "<fieldset><legend>L</legend><p>|ab</p></fieldset>", "Insert groupbox"},
        {"an ordered list", "<p>ab|</p>", [](InsertHost& h) { return h.ordered_list_insert(); },
         "<p>ab</p><ol style=\"margin-top: 0\"><li>|</li></ol>", "Insert"},
        {"an unordered list in a list item nests", "<ul><li>ab|</li></ul>",
         [](InsertHost& h) { return h.unordered_list_insert(); },
         "<ul><li>ab<ul style=\"margin-top: 0\"><li>|</li></ul></li></ul>", "Insert"},
        {"a list item at a list item's end", "<ol><li>ab|</li></ol>", [](InsertHost& h) { return h.list_item_insert(); },
         "<ol><li>ab</li><li>|</li></ol>", "Insert"},
        {"a span just inside an element", "<p>a|b</p>",
         [](InsertHost& h) { return h.span_insert_into(nth(h.tree(), "p"), nullptr); }, "<p><span></span>a|b</p>",
         "Insert"},
    };
    run_rows(rows, world);
}

// The table operations: a ragged table's column, rows and cells at -1,
// deleting rows and tables; each one named step.
TEST_F(HtmlInsertTest, TableOperationsChangeRowsAndCells)
{
    // Rows of three, one and two cells, with the caret in the cell of index 1. Deleting that
    // column takes b and f, while the middle row has no such cell and keeps d.
    const char* ragged = "<table><tbody><tr><td>a</td><td>b|</td><td>c</td></tr><tr><td>d</td></tr>"
                         "<tr><td>e</td><td>f</td></tr></tbody></table>";
    // The plain cell_insert and row_insert leave the caret alone and report the new node, and a
    // row made that way is empty. The forms ending in _at, _after and _add put the caret in the
    // new cell, and their new rows come with one cell. Index -1 means the end. Adding a cell is
    // named as a column step throughout.
    const std::vector<Row> rows = {
        {"a ragged table's column: the cell of that index goes from every row that has one", ragged,
         [](InsertHost& h) { return h.column_delete(); },
         "<table><tbody><tr><td>a</td><td>|c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr></tbody></table>",
         "delete column"},
        {"a row", ragged, [](InsertHost& h) { return h.row_delete(); },
         "<table><tbody><tr><td>|d</td></tr><tr><td>e</td><td>f</td></tr></tbody></table>", "delete row"},
        {"the whole table", "<p>x</p>" + std::string(ragged) + "<p>y</p>",
         [](InsertHost& h) { return h.table_delete(); }, "<p>x</p><p>|y</p>", "delete table"},
        {"a cell at -1 ends the row; the caret stays", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](InsertHost& h) {
             int32_t cell = -1;
             const int32_t r = h.cell_insert(nth(h.tree(), "tr"), -1, &cell);
             // The lookup runs after the insert, so the new cell is already counted: the row had
             // one cell and the new one at its end is number 1, counting from 0.
             EXPECT_EQ(cell, nth(h.tree(), "td", 1));
             return r;
         },
         "<table><tbody><tr><td>a|</td><td></td></tr></tbody></table>", "insert column"},
        {"a cell at 0 with the caret in it", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](InsertHost& h) { return h.cell_insert_at(nth(h.tree(), "tr"), 0); },
         "<table><tbody><tr><td>|</td><td>a</td></tr></tbody></table>", "insert column"},
        {"a column after the caret's cell", "<table><tbody><tr><td>a|</td><td>b</td></tr></tbody></table>",
         [](InsertHost& h) { return h.column_add(); },
         "<table><tbody><tr><td>a</td><td>|</td><td>b</td></tr></tbody></table>", "insert column"},
        {"a row at -1 ends the table, with no cell", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](InsertHost& h) {
             int32_t row = -1;
             const int32_t r = h.row_insert(nth(h.tree(), "table"), -1, &row);
             // Again looked up after the insert: the table had one row, so the appended one is the
             // second.
             EXPECT_EQ(row, nth(h.tree(), "tr", 1));
             return r;
         },
         "<table><tbody><tr><td>a|</td></tr><tr></tr></tbody></table>", "insert row"},
        {"a row at 0 with a cell and the caret", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](InsertHost& h) { return h.row_insert_at(nth(h.tree(), "table"), 0); },
         "<table><tbody><tr><td>|</td></tr><tr><td>a</td></tr></tbody></table>", "insert row"},
        {"a row after the caret's row", "<table><tbody><tr><td>a|</td></tr><tr><td>b</td></tr></tbody></table>",
         [](InsertHost& h) { return h.row_add(); },
         "<table><tbody><tr><td>a</td></tr><tr><td>|</td></tr><tr><td>b</td></tr></tbody></table>", "insert row"},
        {"a row after, outside the table: at its end", "<p>x|</p><table><tbody><tr><td>a</td></tr></tbody></table>",
         [](InsertHost& h) { return h.row_insert_after(nth(h.tree(), "table")); },
         "<p>x</p><table><tbody><tr><td>a</td></tr><tr><td>|</td></tr></tbody></table>", "insert row"},
        {"a column after, outside a cell: at the row's end", "<p>x|</p><table><tbody><tr><td>a</td></tr></tbody></table>",
         [](InsertHost& h) { return h.column_insert_after(nth(h.tree(), "tr")); },
         "<p>x</p><table><tbody><tr><td>a</td><td>|</td></tr></tbody></table>", "insert column"},
        {"a row in a table whose rows were all deleted", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](InsertHost& h) {
             // The index is taken before the row is deleted and used after it, so the case also
             // relies on a table's node index staying the same through a row deletion.
             const int32_t table = nth(h.tree(), "table");
             // Joins the deletion and the insert under one name, since run_rows demands that a
             // single undo restores the original table.
             h.undo_unit_begin("Both");
             EXPECT_EQ(h.row_delete(), BH_S_OK);
             const int32_t r = h.row_insert_at(table, -1);
             h.undo_unit_end();
             return r;
         },
         "<table><tbody><tr><td>|</td></tr></tbody></table>", "Both"},
    };
    run_rows(rows, world);
}

// Table refusals: no table, no row, null arguments, indexes out of range.
TEST_F(HtmlInsertTest, TableOperationsRefuseWhatIsNotThere)
{
    InsertHost host;
    open(host, "<p>a</p><table><tbody><tr><td>b</td></tr></tbody></table>");
    // Puts the caret in the paragraph before the table, so the operations that work from the caret
    // find no cell, row or table around it.
    host.designer()->select_places(0, 0);
    const std::string before = html_of(host);
    const int32_t table = nth(host.tree(), "table");
    const int32_t row = nth(host.tree(), "tr");
    // The caret operations do not all refuse with the same code: deleting a column or row gives
    // BH_E_FAIL, while deleting the table and adding a row or column give BH_E_NOINTERFACE.
    EXPECT_EQ(host.column_delete(), BH_E_FAIL);
    EXPECT_EQ(host.row_delete(), BH_E_FAIL);
    EXPECT_EQ(host.table_delete(), BH_E_NOINTERFACE);
    EXPECT_EQ(host.row_add(), BH_E_NOINTERFACE);
    EXPECT_EQ(host.column_add(), BH_E_NOINTERFACE);
    int32_t out = 5;
    EXPECT_EQ(host.cell_insert(-1, 0, &out), BH_E_INVALIDARG);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(host.cell_insert(table, 0, nullptr), BH_E_INVALIDARG); // a table is no row
    // The row has one cell, so 0 is before it, 1 is after it and -1 also means the end; 2 and -2
    // are the nearest values outside that range. The same holds for the table's single row below.
    EXPECT_EQ(host.cell_insert(row, 2, nullptr), BH_E_INVALIDARG);
    EXPECT_EQ(host.cell_insert(row, -2, nullptr), BH_E_INVALIDARG);
    EXPECT_EQ(host.row_insert(-1, 0, &out), BH_E_INVALIDARG);
    EXPECT_EQ(host.row_insert(row, 0, nullptr), BH_E_INVALIDARG);
    EXPECT_EQ(host.row_insert(table, 2, nullptr), BH_E_INVALIDARG);
    // A node index far beyond the tree must be refused like a negative one, without being used to
    // look up a node.
    EXPECT_EQ(host.row_insert_at(99999, 0), BH_E_INVALIDARG);
    EXPECT_EQ(host.cell_insert_at(-1, 0), BH_E_INVALIDARG);
    // All the refusals are checked together: none may have altered the text, left an undo step or
    // notified a change.
    EXPECT_EQ(html_of(host), before);
    EXPECT_FALSE(host.designer()->can_undo());
    EXPECT_EQ(host.changes, 0);
}

// Moving rows still works on rows the inserts made (each in its body).
TEST_F(HtmlInsertTest, RowMoveWorksOnInsertedRows)
{
    InsertHost host;
    open(host, "<p>x</p>");
    // Sets the caret after the x, so the table follows the paragraph. From here each call works
    // where the one before left the caret: the table's first cell, then the new row's cell, where
    // the text is typed.
    host.designer()->select_places(1, 1);
    ASSERT_EQ(host.table_insert(nullptr, nullptr), BH_S_OK);
    ASSERT_EQ(host.row_add(), BH_S_OK);
    host.designer()->type(u"two");
    // Moves the typed row up by one, past the empty first row, so the filled row comes first in
    // the same tbody.
    ASSERT_EQ(host.row_move(-1), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()),
              "<p>x</p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"2\"><tbody><tr><td>two</td>"
              "</tr><tr><td></td></tr></tbody></table>");
}

// The selection operations by text and places.
TEST_F(HtmlInsertTest, SelectionTextReplaceAndSpanEnsure)
{
    // Replacing always ends in a caret, and the flag picks its side of the new text: after XY when
    // false, before it when true. The span row with a null title covers a selection that already
    // is the whole content of one element, where nothing may change.
    const std::vector<Row> rows = {
        {"replace, the caret after the text", "<p>a[bc]d</p>",
         [](InsertHost& h) { return h.selection_text_replace(u"XY", false); }, "<p>aXY|d</p>", "Replace"},
        {"replace, the caret to the text's start", "<p>a[bc]d</p>",
         [](InsertHost& h) { return h.selection_text_replace(u"XY", true); }, "<p>a|XYd</p>", "Replace"},
        {"replace at a block's start, before a blank", "<p>[bc] d</p>",
         [](InsertHost& h) { return h.selection_text_replace(u"XY", false); }, "<p>XY| d</p>", "Replace"},
        {"replace by nothing", "<p>a[bc]d</p>", [](InsertHost& h) { return h.selection_text_replace(u"", false); },
         "<p>a|d</p>", "Replace"},
        {"a selection that is one element's content stays", "<p>a<b>[bc]</b>d</p>",
         [](InsertHost& h) { return h.selection_span_ensure(); }, "<p>a<b>[bc]</b>d</p>", nullptr},
        {"otherwise it gets a span", "<p>a[bc]d</p>", [](InsertHost& h) { return h.selection_span_ensure(); },
         "<p>a[<span>bc]</span>d</p>", "Insert"},
    };
    run_rows(rows, world);

    InsertHost host;
    open(host, "<p>abc</p>");
    // A freshly loaded document has no selected range, and both operations need one.
    EXPECT_EQ(host.selection_text_replace(u"X", false), BH_E_FAIL); // a caret only
    EXPECT_EQ(host.selection_span_ensure(), BH_E_FAIL);
}

// The selection's box, the document's address, the body's scroll
// attribute and the halves of point_to_document.
TEST_F(HtmlInsertTest, SelectionRectLocationScrollAndPointHalves)
{
    InsertHost host;
    open(host, "<p style=\"margin:0\">abc def</p>" + std::string(60, 'x') + "<p>end</p>");
    // Selects abc on the first line; later the range is widened to abc def, so the second box must
    // be wider than the first.
    host.designer()->select_places(0, 3);
    kx::HtmlLayoutMap::Box box{};
    ASSERT_EQ(host.selection_rect_get(box), BH_S_OK);
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
    kx::HtmlLayoutMap::Box wider{};
    host.designer()->select_places(0, 7);
    ASSERT_EQ(host.selection_rect_get(wider), BH_S_OK);
    EXPECT_GT(wider.width, box.width);

    std::u16string location;
    ASSERT_EQ(host.location_get(location), BH_S_OK);
    // An editable host gives its temporary document as a file address, while a host that is merely
    // created and loaded answers about:blank. Before create there is no document and the call is
    // refused.
    EXPECT_EQ(location, u"file://" + kx::pf_utf16_string(host.temp_document_path()));
    InsertHost plain;
    EXPECT_EQ(plain.location_get(location), BH_E_NOINTERFACE);
    ASSERT_TRUE(plain.create(nullptr));
    plain.html_set("<p>a</p>");
    ASSERT_EQ(plain.location_get(location), BH_S_OK);
    EXPECT_EQ(location, u"about:blank");

    ASSERT_EQ(host.body_scroll_off(), BH_S_OK);
    const std::string* scroll = host.tree().nodes[kx::HtmlDocTree::BODY].attribute("scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(*scroll, "no");

    // Moves the window away from the origin while keeping its size, so a conversion that forgot to
    // subtract the window's position would show.
    host.rect_set(10, 20, 409, 319);
    host.zoom_method_set(2);
    host.zoom_set(2.0);
    host.window_scroll_by(0, 30);
    // The expected offset is the distance from the window's corner divided by the zoom of 2. The
    // point 110, 220 gives 100 / 2 = 50 and 200 / 2 = 100. For 333, 101 the integer division gives
    // 161 and 40, and the tolerance of 1 leaves room for rounding.
    for (const auto& p : {std::pair<int, int>{10, 20}, {110, 220}, {333, 101}}) {
        int x = p.first;
        int y = p.second;
        int32_t dx = 0;
        int32_t dy = 0;
        host.point_to_document(x, y, dx, dy);
        // Changes x and y in place, which is why they are copies of the table's point and why
        // point_to_document is called first with the untouched values.
        host.point_window_offset(x, y);
        EXPECT_NEAR(x, (p.first - 10) / 2, 1);
        EXPECT_NEAR(y, (p.second - 20) / 2, 1);
        host.point_add_scroll(x, y);
        // Compared exactly, unlike the offsets above: the two halves in sequence must round just
        // as the single call does.
        EXPECT_EQ(x, dx);
        EXPECT_EQ(y, dy);
    }
}

// What the inserts leave, written by html_get, read by html5lib is the
// tree the editor holds.
TEST_F(HtmlInsertTest, Html5libReadsTheInsertsBack)
{
    // Probes for the Python module by importing it, with error output discarded. Where it is
    // absent the test is skipped, not failed.
    if (test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "python3-html5lib is not installed (scripts/setup.sh --test)";
    InsertHost host;
    open(host, "<h1>Title</h1><p>one two three</p><p>four</p>");
    host.designer()->select_places(2, 2);
    ASSERT_EQ(host.stock_format_insert(43, nullptr), BH_S_OK); // h1 -> h3
    host.designer()->select_places(9, 12);
    ASSERT_EQ(host.quotation_insert(), BH_S_OK);
    // From here each insert begins where the previous one left the caret, so the elements end up
    // in and beside each other and the order of the calls decides the tree that is compared.
    ASSERT_EQ(host.table_insert(nullptr, nullptr), BH_S_OK);
    ASSERT_EQ(host.row_add(), BH_S_OK);
    ASSERT_EQ(host.column_add(), BH_S_OK);
    ASSERT_EQ(host.groupbox_insert("Box", nullptr, nullptr), BH_S_OK);
    ASSERT_EQ(host.ordered_list_insert(), BH_S_OK);
    ASSERT_EQ(host.rule_insert(), BH_S_OK);
    ASSERT_EQ(host.image_insert_w(u"pic \u65E5.png"), BH_S_OK);
    std::string html;
    ASSERT_TRUE(host.html_get(html));
    std::string utf8;
    // Turns each byte from 80 hex up into the two UTF-8 bytes of the code point with the same
    // number: E9 gives C0 | 3 = C3 and 80 | 29 = A9. The unsigned type matters, since a negative
    // char would pass the ASCII test.
    for (unsigned char c : html) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/html_insert_reparse.html";
    {
        // The inner block closes the file, and so flushes it, before the script opens it. Binary
        // mode keeps the bytes as they are, and an older file of the same name is overwritten.
        std::ofstream f(path, std::ios::binary);
        f << utf8;
    }
    const std::string script = std::string(OSTREL_CLIENT_TEST_DATA) + "/../../draw/browser/html5lib_tree.py";
    std::string ours;
    host.tree().dump(ours);
    // The script has to print exactly the format that dump writes, as the two are compared as
    // text. The document's markup is added to the message on failure.
    EXPECT_EQ(test_support::command_output("/usr/bin/python3 '" + script + "' '" + path + "'"), ours) << html;
    // Two trees that both lack the inserts would also be equal, so these checks make sure that the
    // groupbox and the retagged heading are really there.
    EXPECT_NE(ours.find("fieldset"), std::string::npos);
    EXPECT_NE(ours.find("h3"), std::string::npos);
}
