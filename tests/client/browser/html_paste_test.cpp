// The browser host's text, clipboard, fragment and print operations in
// design mode, without a display: plain text with its line breaks (each
// row undone and redone to the byte), the no-break dash and space, Cut,
// Paste from the clipboard's HTML, text and file lists (a hostile fragment
// leaves nothing active; only one regular picture file becomes a picture),
// "Paste plain text", fragments in Windows-1252 and the print hook.

#include "client/browser/html_design.h"
#include "tests/client/browser/design_marks.h"
#include "draw/image/kx_image.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"

#include "tests/draw/draw_world.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marked;
using ostrel::test::marks_take;
using kx::HtmlTreePointer;

namespace {

// Records what the host reports to its owner: how often the document changed, and the path of each
// picture file put in.
class PasteHost : public BrowserHost {
public:
    // Set back to 0 at the end of open(), so a test counts just its own operation.
    int changes = 0;
    std::vector<std::u16string> pictures;
    void on_change_notify() override { ++changes; }
    void on_image_inserted_w(const std::u16string& path) override { pictures.push_back(path); }
};

std::string html_of(PasteHost& host)
{
    std::string out;
    host.html_get(out);
    return out;
}

// Takes the bytes as they are, with an explicit length, so that Windows-1252 or UTF-8 content
// reaches the clipboard unconverted.
kx::String bytes(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// set_w is given a count of UTF-16 units, whereas the length read back from such a string counts
// bytes; the tests below halve it for that reason.
kx::String wide(const std::u16string& s)
{
    kx::String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

// A fragment as Windows' programs put HTML on the clipboard (with the
// address of the page it was copied from, when given).
std::string cf_html(const std::string& fragment, const std::string& source = "")
{
    // The markers belong to the text around the fragment, so the fragment starts where this string
    // ends and stops where the next one begins.
    const std::string pre = "<html><body>\r\n<!--StartFragment-->";
    const std::string post = "<!--EndFragment-->\r\n</body></html>";
    // Each offset is padded to ten digits, so the header has the same length whatever the numbers
    // are. The length can then be measured with zeros before the real offsets are known.
    const char* format = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    // Stands after the four offsets and is counted into the header's length, since the offsets run
    // from the very first byte of the block.
    const std::string source_line = source.empty() ? std::string() : "SourceURL:" + source + "\r\n";
    char header[200];
    const size_t head = static_cast<size_t>(std::snprintf(header, sizeof header, format, size_t(0), size_t(0), size_t(0), size_t(0))) +
                        source_line.size();
    // Without a source the header has 105 bytes and the text before the fragment 34. For the
    // fragment "X" that gives StartHTML 105, StartFragment 139, EndFragment 140 and, with the 34
    // bytes after it, EndHTML 174.
    std::snprintf(header, sizeof header, format, head, head + pre.size() + fragment.size() + post.size(),
                  head + pre.size(), head + pre.size() + fragment.size());
    return header + source_line + pre + fragment + post;
}

// A test opens a marked document, keeps its HTML, runs one operation and compares the marked
// result; undo_redo_exact then proves that it was a single step. The clipboard and the print hook
// belong to no host, so both are reset between tests.
class HtmlPasteTest : public ::testing::Test {
protected:
    kx::DrawWorld world;

    void SetUp() override { kx::clipboard_clear(); }
    void TearDown() override
    {
        kx::clipboard_clear();
        // The hook is static and the print test's one refers to that test's locals, so it must be
        // gone before another test prints.
        BrowserHost::print_hook_set(nullptr);
    }

    // The host in design mode with a document whose selection is marked.
    void open(PasteHost& host, const std::string& body)
    {
        // The marks in the body are read as text first and then taken out by marks_take, so the
        // HTML a test keeps as its "before" has to be read after this call.
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
        // Last, so that the loading and the taking of the marks are not counted as changes.
        host.changes = 0;
    }

    // The operation was one undo step: undone, the document comes back
    // byte for byte; redone, the one it made.
    void undo_redo_exact(PasteHost& host, const std::string& before, const char* title)
    {
        const std::string after = html_of(host);
        // A null title means that the step's name is not part of what the caller checks.
        if (title) {
            // Read before the undo, while the step is still the next one to be undone.
            EXPECT_EQ(host.designer()->undo_title(), title);
        }
        ASSERT_EQ(host.undo(), BH_S_OK);
        EXPECT_EQ(html_of(host), before);
        // The second undo has to find nothing, which holds only if the host had no earlier steps.
        // Call this on a host freshly opened with one operation done.
        EXPECT_EQ(host.undo(), BH_E_FAIL) << "one step";
        ASSERT_EQ(host.redo(), BH_S_OK);
        EXPECT_EQ(html_of(host), after);
    }
};

// Each row: the document with its selection, the text (UTF-16 or 8-bit),
// the document with the caret afterwards.
TEST_F(HtmlPasteTest, TextWithLineBreaksUndoesAndRedoesToTheByte)
{
    const struct {
        const char* note;
        const char* html;
        // Kept as UTF-16 for both kinds of row; for the 8-bit rows each unit is cut to one byte
        // further down.
        std::u16string text;
        bool utf16;
        // The '|' is where the caret stands afterwards. Where a hex digit follows an escape the
        // literal is split, as in "\xA0" "c", because the compiler would otherwise read the c as
        // part of the escape.
        const char* expected;
    } rows[] = {
        {"a CR LF CR LF b: two breaks", "<p>|</p>", u"a\r\n\r\nb", true, "<p>a<br><br>b|</p>"},
        {"LF CR is one break", "<p>|</p>", u"a\n\rb", true, "<p>a<br>b|</p>"},
        {"a lone CR is one break", "<p>|</p>", u"a\rb", true, "<p>a<br>b|</p>"},
        {"a lone LF is one break", "<p>|</p>", u"a\nb", true, "<p>a<br>b|</p>"},
        {"LF LF is two", "<p>|</p>", u"a\n\nb", true, "<p>a<br><br>b|</p>"},
        {"CR LF CR: a pair and a lone CR", "<p>|</p>", u"a\r\n\rb", true, "<p>a<br><br>b|</p>"},
        {"a trailing break", "<p>x|</p>", u"a\r\n", true, "<p>xa<br>|</p>"},
        {"two leading spaces in UTF-16 are no-break spaces", "<p>|</p>", u"  x", true,
         "<p>\xC2\xA0\xC2\xA0x|</p>"},
        {"two leading spaces in 8-bit stay blanks", "<p>|</p>", u"  x", false, "<p>  x|</p>"},
        {"each line's indent shows, inner blanks stay", "<p>|</p>", u"a b\n  c", true,
         "<p>a b<br>\xC2\xA0\xC2\xA0" "c|</p>"},
        {"inside a text run", "<p>ab|cd</p>", u"1\r\n2", true, "<p>ab1<br>2|cd</p>"},
        {"inside bold", "<p>a<b>b|c</b></p>", u"X", true, "<p>a<b>bX|c</b></p>"},
        {"a selection is deleted first", "<p>a[bc]d</p>", u"X\nY", true, "<p>aX<br>Y|d</p>"},
        {"a selection over two paragraphs", "<p>a[b</p><p>c]d</p>", u"X", true, "<p>aX|d</p>"},
        {"8-bit bytes widen one to one", "<p>|</p>", u"caf\u00E9", false, "<p>caf\xC3\xA9|</p>"},
        {"control characters but the tab are left out", "<p>|</p>", u"a\u0001b\tc\u007F", true,
         "<p>ab\tc|</p>"},
        {"a lone surrogate becomes U+FFFD, a pair stays", "<p>|</p>", u"\xD800x\U0001F600", true,
         "<p>\xEF\xBF\xBDx\xF0\x9F\x98\x80|</p>"},
        {"into an empty body", "|", u"a\nb", true, "a<br>b|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        PasteHost host;
        open(host, row.html);
        const std::string before = html_of(host);
        int32_t hr;
        if (row.utf16) {
            hr = host.text_insert_w(row.text);
        } else {
            std::string narrow;
            // U+00E9 becomes the single byte 0xE9, which the host widens back to U+00E9, and the
            // saved HTML then shows it as the UTF-8 bytes C3 A9.
            for (char16_t c : row.text)
                narrow += static_cast<char>(c);
            hr = host.text_insert(narrow);
        }
        EXPECT_EQ(hr, BH_S_OK);
        EXPECT_EQ(marked(host), row.expected);
        // One notice for the whole operation, also when a selection is deleted first and several
        // texts and breaks go in.
        EXPECT_EQ(host.changes, 1);
        undo_redo_exact(host, before, nullptr);
    }
}

TEST_F(HtmlPasteTest, EmptyTextChangesNothingAndAnEditorNotReadyRefuses)
{
    PasteHost host;
    open(host, "<p>a|b</p>");
    const std::string before = html_of(host);
    EXPECT_EQ(host.text_insert_w(u""), BH_S_OK);
    EXPECT_EQ(host.text_insert(""), BH_S_OK);
    EXPECT_EQ(html_of(host), before);
    // Empty text succeeds but leaves no undo step, so the user never meets an Undo that does
    // nothing.
    EXPECT_FALSE(host.designer()->can_undo());
    EXPECT_EQ(host.changes, 0);

    // A read-only view: every operation refuses and nothing changes.
    PasteHost view;
    // editable_set is not called here, so the document loads as a page to read and not in design
    // mode.
    ASSERT_TRUE(view.create(nullptr));
    ASSERT_EQ(view.html_set("<html><body><p>text</p></body></html>"), BH_S_OK);
    // There is something to paste, so the refusals below can't come from an empty clipboard.
    ASSERT_TRUE(kx::clipboard_set_text_w(wide(u"pasted")));
    std::string shown;
    // Written straight from the tree, before and after, to compare what the view itself holds.
    view.tree().serialize(shown);
    EXPECT_EQ(view.text_insert_w(u"x"), BH_E_FAIL);
    EXPECT_EQ(view.text_insert("x"), BH_E_FAIL);
    EXPECT_EQ(view.nb_dash_insert(), BH_E_FAIL);
    EXPECT_EQ(view.nb_space_insert(), BH_E_FAIL);
    EXPECT_EQ(view.html_fragment_insert("<b>x</b>"), BH_E_FAIL);
    EXPECT_EQ(view.paste(), BH_E_FAIL);
    EXPECT_EQ(view.paste_command(), BH_E_FAIL);
    EXPECT_EQ(view.paste_plain(), BH_E_FAIL);
    // Everything is selected before the cut, so that its refusal is due to the view and not to a
    // missing selection.
    view.select_all();
    EXPECT_EQ(view.cut_command(), BH_E_FAIL);
    std::string after;
    view.tree().serialize(after);
    EXPECT_EQ(after, shown);
}

TEST_F(HtmlPasteTest, TextAtAGivenPlaceKeepsTheCaretWhereItWas)
{
    PasteHost host;
    open(host, "<p>ab</p><p>c|d</p>");
    const std::string before = html_of(host);
    // After the "a" of the first paragraph.
    int32_t text_a = -1;
    // Nodes are addressed by their index in the tree, so the text node is searched by its content.
    for (size_t i = 0; i < host.tree().nodes.size(); ++i)
        if (host.tree().nodes[i].text == "ab")
            text_a = static_cast<int32_t>(i);
    ASSERT_GE(text_a, 0);
    // Offset 1 in "ab" lies between the two letters.
    const HtmlTreePointer at{text_a, 1};
    // The text goes in before the caret's paragraph, and the caret is still between c and d
    // afterwards: with a place given, the insert doesn't move the selection.
    EXPECT_EQ(host.text_insert_w(u"X\nY", &at), BH_S_OK);
    EXPECT_EQ(marked(host), "<p>aX<br>Yb</p><p>c|d</p>");
    undo_redo_exact(host, before, nullptr);

    // A place outside the body, or inside a table between its rows, holds
    // no text.
    const HtmlTreePointer head{kx::HtmlDocTree::HEAD, 0};
    // The head is a real node of the tree but lies outside the body, so it is refused like the
    // index 9999 below, which names no node.
    EXPECT_EQ(host.text_insert_w(u"X", &head), BH_E_INVALIDARG);
    const HtmlTreePointer nowhere{9999, 0};
    EXPECT_EQ(host.text_insert_w(u"X", &nowhere), BH_E_INVALIDARG);
}

TEST_F(HtmlPasteTest, NoBreakDashAndSpaceAreUnitsOfTheirOwn)
{
    const struct {
        // A pointer to member, so that both commands share one body of checks.
        int32_t (BrowserHost::*insert)();
        const char* title;
        // The bytes E2 80 91 are U+2011 and C2 A0 are U+00A0.
        const char* expected;
    } rows[] = {
        {&BrowserHost::nb_dash_insert, "Insert Non-breakable Dash", "<p>a\xE2\x80\x91|b</p>"},
        {&BrowserHost::nb_space_insert, "Insert Non-breakable Space", "<p>a\xC2\xA0|b</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        PasteHost host;
        // The selected x is replaced by the character, and deleting it belongs to the same undo
        // step.
        open(host, "<p>a[x]b</p>");
        const std::string before = html_of(host);
        EXPECT_EQ((host.*row.insert)(), BH_S_OK);
        EXPECT_EQ(marked(host), row.expected);
        undo_redo_exact(host, before, row.title);
    }
}

TEST_F(HtmlPasteTest, CutCopiesThenDeletesAsOneStep)
{
    PasteHost host;
    open(host, "<p>a[b</p><p>c]d</p>");
    const std::string before = html_of(host);
    EXPECT_EQ(host.cut_command(), BH_S_OK);
    // What remains of the two paragraphs is joined into one, with the caret at the seam.
    EXPECT_EQ(marked(host), "<p>a|d</p>");
    kx::String text;
    ASSERT_TRUE(kx::clipboard_get_text_w(text));
    // The length counts bytes, hence the halving. The border between the two paragraphs reads as
    // one line feed in the text.
    EXPECT_EQ(std::u16string(text.data_w(), static_cast<size_t>(text.length / 2)), u"b\nc");
    // Cut offers the HTML beside the plain text, so a later Paste can keep the markup.
    EXPECT_TRUE(kx::clipboard_has_format(kx::clipboard_format_html()));
    undo_redo_exact(host, before, "Cut");

    // Nothing selected: nothing cut, the clipboard untouched.
    ASSERT_TRUE(kx::clipboard_set_text_w(wide(u"kept")));
    PasteHost caret;
    open(caret, "<p>a|b</p>");
    // Without a selection the cut fails before it touches the clipboard: the text put there is
    // still found, and no undo step was made.
    EXPECT_EQ(caret.cut_command(), BH_E_FAIL);
    ASSERT_TRUE(kx::clipboard_get_text_w(text));
    EXPECT_EQ(std::u16string(text.data_w(), static_cast<size_t>(text.length / 2)), u"kept");
    EXPECT_FALSE(caret.designer()->can_undo());
}

// Each row: the document with its selection, the fragment and the document
// with the caret afterwards; one undo step, exact both ways.
TEST_F(HtmlPasteTest, FragmentsGoInWhereAReaderOfTheHtmlWouldPutThem)
{
    const struct {
        const char* note;
        const char* html;
        const char* fragment;
        // When blocks split a paragraph the caret ends at the start of the second half,
        // "<p>|cd</p>". At a paragraph's end there is no second half, so it stays at the end of
        // the inserted block, "<div>X|</div>".
        const char* expected;
    } rows[] = {
        {"inline content inside a paragraph", "<p>ab|cd</p>", "<b>X</b>y", "<p>ab<b>X</b>y|cd</p>"},
        {"blocks split the paragraph", "<p>ab|cd</p>", "<p>X</p><p>Y</p>", "<p>ab</p><p>X</p><p>Y</p><p>|cd</p>"},
        {"blocks at a paragraph's end leave no empty half", "<p>ab|</p>", "<div>X</div>",
         "<p>ab</p><div>X|</div>"},
        {"a block inside bold inside a paragraph", "<p><b>a|b</b></p>", "<ul><li>X</li></ul>",
         "<p><b>a</b></p><ul><li>X</li></ul><p><b>|b</b></p>"},
        {"a table into a cell", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         "<table><tbody><tr><td>X</td></tr></tbody></table>",
         "<table><tbody><tr><td>a<table><tbody><tr><td>X|</td></tr></tbody></table></td></tr></tbody></table>"},
        {"the selection is replaced", "<p>a[bc]d</p>", "<i>X</i>", "<p>a<i>X|</i>d</p>"},
        {"Windows-1252 text", "<p>|</p>", "caf\xE9 \x80", "<p>caf\xC3\xA9 \xE2\x82\xAC|</p>"},
        {"an empty fragment deletes the selection", "<p>a[b]c</p>", "", "<p>a|c</p>"},
        {"a link never goes into a link", "<p><a href=\"https://x.test/1\">ab|cd</a></p>",
         "<a href=\"https://x.test/2\">X</a>",
         "<p><a href=\"https://x.test/1\">ab</a><a href=\"https://x.test/2\">X|</a>"
         "<a href=\"https://x.test/1\">cd</a></p>"},
        {"list items into a list item become items of the list", "<ul><li>ab|</li></ul>", "<li>X</li><li>Y</li>",
         "<ul><li>ab</li><li>X</li><li>Y|</li></ul>"},
        {"a line feed after pre's start tag", "<pre>a|</pre>", "<b>\nx</b>", "<pre>a<b>\nx|</b></pre>"},
        {"a whole document: its body's content", "<p>|</p>",
         "<html><head><title>T</title></head><body onload=\"x()\"><p>X</p></body></html>", "<p>X|</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        PasteHost host;
        open(host, row.html);
        const std::string before = html_of(host);
        // The caller's unit gives the step its name; an insert without one is called "Insert", as
        // a test further down shows.
        host.undo_unit_begin("Insert HTML");
        EXPECT_EQ(host.html_fragment_insert(row.fragment), BH_S_OK);
        host.undo_unit_end();
        EXPECT_EQ(marked(host), row.expected);
        undo_redo_exact(host, before, "Insert HTML");
        // What the editor holds reads back the same after a reload.
        const std::string text = html_of(host);
        // Reading the saved text and saving it again must change nothing. A tree that the HTML
        // reader would build differently, such as a link inside a link, would show up here.
        ASSERT_EQ(host.html_set(text), BH_S_OK);
        EXPECT_EQ(html_of(host), text);
    }
    PasteHost host;
    open(host, "<p>|</p>");
    // A null fragment is an error, while an empty one is valid and deletes the selection.
    EXPECT_EQ(host.html_fragment_insert(nullptr), BH_E_INVALIDARG);
}

// The document around the fragment is not read again: what an operation
// of the host set there after the load (a picture's address that the
// fix-up made a local file) stays, and a fragment nested deep goes in no
// deeper than the tree holds.
TEST_F(HtmlPasteTest, AFragmentLeavesTheDocumentAroundItAndItsDepthLimit)
{
    PasteHost host;
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "<div>";
    // The divs are left open on purpose; the reader closes them at the end, which leaves "in" at
    // the bottom of 150 levels.
    open(host, "<p><img src=\"x.png\">a|</p>" + deep + "in");
    for (kx::HtmlDocNode& n : host.tree().nodes)
        if (n.name == "img")
            n.attributes = {{"src", "file:///home/u/x.png"}};
    // The nodes were edited directly, so the host has to be told before the next operation works
    // on them.
    host.tree_changed();
    ASSERT_EQ(host.html_fragment_insert("<p>X</p>"), BH_S_OK);
    EXPECT_NE(html_of(host).find("<img src=\"file:///home/u/x.png\">"), std::string::npos) << html_of(host);

    // The caret in the innermost div, a fragment 100 divs deep.
    int32_t in = -1;
    for (size_t i = 0; i < host.tree().nodes.size(); ++i)
        if (host.tree().nodes[i].text == "in")
            in = static_cast<int32_t>(i);
    ASSERT_GE(in, 0);
    // Both ends are equal, so this is a caret, placed after the two letters of "in".
    host.designer()->select({in, 2}, {in, 2});
    std::string nested;
    for (int i = 0; i < 100; ++i)
        nested += "<div>";
    // Nested in full, the fragment would put 100 more divs below the 150 that are there.
    ASSERT_EQ(host.html_fragment_insert((nested + "deep").c_str()), BH_S_OK);
    int depth = 0;
    // Past the first three nodes, one without a parent hangs on nothing in the tree and is not
    // measured.
    for (size_t i = 0; i < host.tree().nodes.size(); ++i)
        if (host.tree().nodes[i].parent >= 0 || i <= 2)
            depth = std::max(depth, host.tree().depth(static_cast<int>(i)));
    EXPECT_LE(depth, kx::HTML_TREE_DEPTH_MAX + 1) << "text may stand one below the deepest element";
    // The innermost text must survive even where its divs find no room.
    EXPECT_NE(html_of(host).find("deep"), std::string::npos);
}

// A table that an insert put inside a paragraph (no reader of the HTML
// builds that) keeps its cells when a fragment goes into one of them.
TEST_F(HtmlPasteTest, ATableInsideAParagraphIsNeverSplit)
{
    // An item, a block and inline content, since each might look for a different ancestor to
    // split.
    for (const char* fragment : {"<li>X</li>", "<p>X</p>", "<b>X</b>"}) {
        SCOPED_TRACE(fragment);
        PasteHost host;
        open(host, "<p>ab|</p><table><tbody><tr><td>cd</td></tr></tbody></table>");
        kx::HtmlDocTree& t = host.tree();
        int32_t p = -1;
        int32_t table = -1;
        int32_t cd = -1;
        // The indexes are needed for the rewiring below; each of the three occurs once in the
        // document.
        for (size_t i = 0; i < t.nodes.size(); ++i) {
            if (t.nodes[i].name == "p")
                p = static_cast<int32_t>(i);
            if (t.nodes[i].name == "table")
                table = static_cast<int32_t>(i);
            if (t.nodes[i].text == "cd")
                cd = static_cast<int32_t>(i);
        }
        ASSERT_TRUE(p >= 0 && table >= 0 && cd >= 0);
        auto& body = t.nodes[kx::HtmlDocTree::BODY].children;
        // The table moves from the body into the paragraph. The children of the old and the new
        // parent and the table's own parent link are all changed, as the tree has to agree in both
        // directions before tree_changed.
        body.erase(std::find(body.begin(), body.end(), table));
        t.nodes[static_cast<size_t>(p)].children.push_back(table);
        t.nodes[static_cast<size_t>(table)].parent = p;
        host.tree_changed();
        // The caret goes between c and d, inside the cell of the table that was just moved.
        host.designer()->select({cd, 1}, {cd, 1});
        const std::string before = html_of(host);
        ASSERT_EQ(host.html_fragment_insert(fragment), BH_S_OK);
        const std::string body_text = body_of(host.tree());
        // rfind from position 0 can match only at the start, so this asks whether the body begins
        // with the unbroken paragraph, table and cell.
        EXPECT_EQ(body_text.rfind("<p>ab<table><tbody><tr><td>c", 0), 0u) << body_text;
        // The expected ending has 31 characters: the d, then 5 + 5 + 8 + 8 + 4 for the end tags.
        // What lies between c and d is left open, as it differs with the fragment.
        EXPECT_EQ(body_text.substr(body_text.size() - 31), "d</td></tr></tbody></table></p>") << body_text;
        EXPECT_NE(body_text.find('X'), std::string::npos);
        undo_redo_exact(host, before, "Insert");
    }
}

// What another program put on the clipboard decides what Paste does.
TEST_F(HtmlPasteTest, PasteTakesTheClipboardsHtmlElseItsText)
{
    const struct {
        const char* note;
        // The block exactly as it lies on the clipboard, so a row can give one without a header or
        // with offsets that are wrong.
        std::string html; // CF_HTML block (empty: none)
        std::u16string text;
        const char* expected;
        int32_t result;
    } rows[] = {
        {"the HTML before the text", cf_html("<b>bold</b> words"), u"plain", "<p>a<b>bold</b> words|b</p>", BH_S_OK},
        {"the text with its breaks", "", u"x\r\ny", "<p>ax<br>y|b</p>", BH_S_OK},
        {"UTF-8 in the HTML", cf_html("\xC3\xA9t\xC3\xA9"), u"", "<p>a\xC3\xA9t\xC3\xA9|b</p>", BH_S_OK},
        {"HTML without the header is taken whole", "<i>it</i>", u"", "<p>a<i>it|</i>b</p>", BH_S_OK},
        {"a header whose offsets lie past the end: the text",
         "Version:0.9\r\nStartHTML:0000000097\r\nEndHTML:0000099999\r\nStartFragment:0000000097\r\n"
         "EndFragment:0000099999\r\n<b>x</b>",
         u"t", "<p>at|b</p>", BH_S_OK},
        {"an empty clipboard", "", u"", "<p>a|b</p>", BH_E_FAIL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        // Rows differ in what they offer, and a format left over from the row before would change
        // which one Paste takes.
        kx::clipboard_clear();
        if (!row.html.empty()) {
            ASSERT_TRUE(kx::clipboard_set(bytes(row.html), kx::clipboard_format_html(), 0));
        }
        if (!row.text.empty()) {
            // Added with CLIPBOARD_KEEP so that the HTML set before it stays. Without that flag
            // the first row would paste "plain" instead of the bold text.
            ASSERT_TRUE(kx::clipboard_set(wide(row.text), kx::PF_CF_UNICODETEXT, kx::CLIPBOARD_KEEP));
        }
        PasteHost host;
        open(host, "<p>a|b</p>");
        const std::string before = html_of(host);
        EXPECT_EQ(host.paste(), row.result);
        EXPECT_EQ(marked(host), row.expected);
        // A Paste that found nothing fails and must leave no step to undo.
        if (row.result == BH_S_OK) {
            undo_redo_exact(host, before, "Paste");
        } else {
            EXPECT_FALSE(host.designer()->can_undo());
        }
    }
}

TEST_F(HtmlPasteTest, NothingActiveSurvivesAPastedFragment)
{
    const std::string hostile =
        "<script>alert(1)</script><p onclick=\"steal()\" style=\"color:red;width:expression(alert(2))\">kept "
        "<a href=\"javascript:alert(3)\">link</a> <a href=\" JaVaScRiPt:alert(4)\">two</a>"
        " <a href=\"java&#09;script:alert(5)\">three</a> <a href=\"vbscript:x\">four</a>"
        " <img src=\"javascript:alert(6)\" onerror=\"alert(7)\"></p>"
        "<iframe src=\"http://x.test/\"></iframe><object data=\"x.swf\"></object><embed src=\"x.swf\">"
        "<style>p{background:url(javascript:alert(8))}b{width:expression(alert(9))}</style>"
        "<form action=\"http://x.test/\"><input name=\"q\"></form><svg><script>alert(10)</script></svg>"
        "<a href=\"https://x.test/ok\">safe</a>";
    // Compared in lower case, so "JaVaScRiPt" is found as well. The word "alert" catches what a
    // script would do even if the tag or attribute around it is gone.
    const char* const gone[] = {"script", "onclick", "onerror", "javascript", "vbscript", "expression",
                                "iframe", "object", "embed", "<form", "<input", "<svg", "alert"};
    // Both ways in are tried, because the filtering must not depend on the fragment coming from
    // the clipboard.
    for (bool through_clipboard : {true, false}) {
        SCOPED_TRACE(through_clipboard ? "Paste" : "html_fragment_insert");
        PasteHost host;
        open(host, "<p>a|b</p>");
        const std::string before = html_of(host);
        if (through_clipboard) {
            ASSERT_TRUE(kx::clipboard_set(bytes(cf_html(hostile)), kx::clipboard_format_html(), 0));
            EXPECT_EQ(host.paste(), BH_S_OK);
        } else {
            EXPECT_EQ(host.html_fragment_insert(hostile.c_str()), BH_S_OK);
        }
        std::string html = html_of(host);
        // The cast to unsigned char is needed: tolower is undefined for negative values, which
        // bytes from 0x80 up can be as plain char.
        for (char& c : html)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* word : gone)
            EXPECT_EQ(html.find(word), std::string::npos) << word << " in " << html;
        // Filtering must not throw away the rest: the text, the https link and the colour stay,
        // the last although it shared its style attribute with an expression.
        EXPECT_NE(html.find("kept"), std::string::npos);
        EXPECT_NE(html.find("href=\"https://x.test/ok\""), std::string::npos);
        EXPECT_NE(html.find("color:red"), std::string::npos) << html;
        if (through_clipboard)
            undo_redo_exact(host, before, "Paste");
    }
}

// A pasted picture address without a scheme is read against the page it
// was copied from, as a browser reads it; without a web page it goes, so
// that pasted HTML never names a file of this computer. The program's own
// fragments keep theirs.
TEST_F(HtmlPasteTest, PastedPictureAddressesNeverNameALocalFile)
{
    const struct {
        const char* note;
        const char* src;
        const char* source;
        const char* expected; // the src kept; null: none
    } rows[] = {
        {"a path without a page", "/home/u/secret.png", "", nullptr},
        {"a name without a page", "secret.png", "", nullptr},
        {"a path from a file's page", "/home/u/secret.png", "file:///home/u/page.html", nullptr},
        {"a file address", "file:///home/u/secret.png", "https://x.test/dir/page.html", nullptr},
        {"the site's root", "/img/a.png", "https://x.test/dir/page.html?q=1", "https://x.test/img/a.png"},
        {"the page's folder", "b.png", "https://x.test/dir/page.html", "https://x.test/dir/b.png"},
        {"the page's folder of a site's root", "b.png", "http://x.test", "http://x.test/b.png"},
        {"the page's scheme", "//cdn.test/c.png", "https://x.test/", "https://cdn.test/c.png"},
        {"a web address stays", "http://y.test/d.png", "", "http://y.test/d.png"},
        {"a message part stays", "cid:part1@x", "", "cid:part1@x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        kx::clipboard_clear();
        // The address is used twice, as a picture's src and as a table's background, so both
        // attributes have to follow the same rule.
        const std::string fragment = std::string("<img src=\"") + row.src + "\"><table background=\"" + row.src +
                                     "\"><tbody><tr><td>x</td></tr></tbody></table>";
        ASSERT_TRUE(kx::clipboard_set(bytes(cf_html(fragment, row.source)), kx::clipboard_format_html(), 0));
        PasteHost host;
        open(host, "<p>|</p>");
        EXPECT_EQ(host.paste(), BH_S_OK);
        const std::string body = body_of(host.tree());
        if (row.expected) {
            EXPECT_NE(body.find(std::string("<img src=\"") + row.expected + "\">"), std::string::npos) << body;
            EXPECT_NE(body.find(std::string("<table background=\"") + row.expected + "\">"), std::string::npos)
                << body;
        } else {
            // Only the attribute goes; the picture and the table stay in the document without it.
            EXPECT_NE(body.find("<img>"), std::string::npos) << body;
            EXPECT_NE(body.find("<table>"), std::string::npos) << body;
        }
    }
    PasteHost host;
    open(host, "<p>|</p>");
    // Inserted directly rather than pasted, the same kind of local path is kept.
    ASSERT_EQ(host.html_fragment_insert("<img src=\"/tmp/chart.png\">"), BH_S_OK);
    EXPECT_NE(body_of(host.tree()).find("<img src=\"/tmp/chart.png\">"), std::string::npos);
}

// Adds a temporary folder with files to paste. Their content is a mere "x", so the tests that
// expect a picture show that the file's name decides and not what is in it.
class PasteFiles : public HtmlPasteTest {
protected:
    std::string folder;
    void SetUp() override
    {
        HtmlPasteTest::SetUp();
        folder = test_world::temp_folder("paste_files_");
    }
    std::string file(const char* name, const std::string& content = "x")
    {
        const std::string path = folder + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The clipboard with a file list and, beside it, text.
    static void files_on_clipboard(const std::vector<std::string>& paths)
    {
        kx::Vector<kx::String> names;
        for (const std::string& p : paths)
            names.add(bytes(p));
        ASSERT_TRUE(kx::clipboard_set_files(names));
        // The text stands beside the file list, so if the files are not taken as a picture the
        // fallback is visible as "text" in the document.
        ASSERT_TRUE(kx::clipboard_set(wide(u"text"), kx::PF_CF_UNICODETEXT, kx::CLIPBOARD_KEEP));
    }
};

// A file list that is not exactly one regular picture file runs the
// ordinary Paste (here: the text beside it).
TEST_F(PasteFiles, OnlyOneRegularPictureFileIsTakenAsAPicture)
{
    const std::string png = file("one.png");
    // The extension in capitals counts as a picture too, so this pair is turned down for its
    // number and not for its names.
    const std::string png2 = file("two.PNG");
    const std::string txt = file("notes.txt");
    const std::string dir = folder + "/folder.png";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string fifo = folder + "/pipe.png";
    // Opening a FIFO for reading normally waits for a writer, so a Paste that opened it before
    // looking at its type could hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* note;
        std::vector<std::string> files;
    } rows[] = {
        {"two picture files", {png, png2}},
        {"one text file", {txt}},
        {"a folder named like a picture", {dir}},
        {"a FIFO named like a picture", {fifo}},
        {"a missing picture file", {folder + "/gone.png"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        files_on_clipboard(row.files);
        PasteHost host;
        open(host, "<p>a|b</p>");
        const std::string before = html_of(host);
        EXPECT_EQ(host.paste(), BH_S_OK);
        EXPECT_EQ(marked(host), "<p>atext|b</p>");
        // No picture may be reported either, since the host's owner acts on that notice separately
        // from the document.
        EXPECT_TRUE(host.pictures.empty());
        undo_redo_exact(host, before, "Paste");
    }
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

TEST_F(PasteFiles, OnePictureFileBecomesAPicture)
{
    // The extensions vary in case, because they are matched without regard to it.
    for (const char* name : {"one.png", "Two.JPEG", "three.Gif", "four.svg", "five.bmp", "six.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = file(name);
        files_on_clipboard({path});
        PasteHost host;
        open(host, "<p>a|b</p>");
        const std::string before = html_of(host);
        EXPECT_EQ(host.paste(), BH_S_OK);
        // The src is the plain path, without a file scheme, and the picture stands where the caret
        // was.
        EXPECT_EQ(body_of(host.tree()), "<p>a<img src=\"" + path + "\">b</p>");
        ASSERT_EQ(host.pictures.size(), 1u);
        EXPECT_EQ(kx::pf_utf8_string(host.pictures[0]), path);
        // The step is called "Insert" here, whereas a paste of text or HTML is called "Paste".
        undo_redo_exact(host, before, "Insert");
    }
}

// With the upright flag, a JPEG whose Exif orientation turns it goes in as
// an upright copy in the private temporary folder; one already upright, or
// without the flag, as it is.
TEST_F(PasteFiles, AJpegIsTurnedUprightWhenAsked)
{
    const std::string jpeg = folder + "/turned.jpg";
    const std::string plain = folder + "/plain.jpg";
    // Both files are 40 by 24 pixels; the copy is made before the tag is written, so only the
    // first one asks to be turned. Any tool that is missing makes the command fail, and the test
    // is then skipped.
    if (std::system(("convert -size 40x24 xc:red '" + jpeg + "' && cp '" + jpeg + "' '" + plain +
                     "' && exiftool -q -overwrite_original -Orientation#=6 '" + jpeg + "'")
                        .c_str()) != 0)
        GTEST_SKIP() << "convert and exiftool are test packages (scripts/setup.sh --test)";
    const struct {
        const char* note;
        std::string file;
        bool upright;
        // Whether the document is to name a new file instead of the one on the clipboard.
        bool copied;
    } rows[] = {
        {"turned, upright asked", jpeg, true, true},
        {"turned, not asked", jpeg, false, false},
        {"already upright", plain, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        files_on_clipboard({row.file});
        PasteHost host;
        open(host, "<p>|</p>");
        // The flag belongs to the host and has to be set before the paste that should heed it.
        host.jpeg_upright_set(row.upright);
        EXPECT_EQ(host.paste(), BH_S_OK);
        ASSERT_EQ(host.pictures.size(), 1u);
        const std::string used = kx::pf_utf8_string(host.pictures[0]);
        EXPECT_EQ(used != row.file, row.copied) << used;
        if (row.copied) {
            EXPECT_EQ(used.substr(used.size() - 4), ".png");
            struct stat st {};
            ASSERT_EQ(::stat(used.c_str(), &st), 0);
            // Owner only: the copy of a user's picture must not be readable by other accounts.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            kx::DIB upright;
            ASSERT_TRUE(kx::image_load_file_w(wide(host.pictures[0]), upright));
            // Orientation 6 is a quarter turn, so 40 by 24 has to come out as 24 by 40. Loading
            // the file shows that the pixels were turned and not just the tag dropped.
            EXPECT_EQ(upright.width(), 24);
            EXPECT_EQ(upright.height(), 40);
            ::unlink(used.c_str());
        }
        EXPECT_EQ(body_of(host.tree()), "<p><img src=\"" + used + "\"></p>");
    }
}

TEST_F(HtmlPasteTest, ThePasteHookTakesThePasteFirst)
{
    // There is text to paste, so the unchanged document below is the hook's doing.
    ASSERT_TRUE(kx::clipboard_set_text_w(wide(u"text")));
    PasteHost host;
    open(host, "<p>a|b</p>");
    const std::string before = html_of(host);
    int asked = 0;
    bool take = true;
    host.paste_hook_set([&](BrowserHost& h) {
        ++asked;
        EXPECT_EQ(&h, &host);
        return take;
    });
    // A hook that returns true has done the paste itself: the host reports success and leaves the
    // document alone.
    EXPECT_EQ(host.paste(), BH_S_OK);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(html_of(host), before);
    take = false;
    // Returning false hands the paste back, and the ordinary one follows in the same call.
    EXPECT_EQ(host.paste(), BH_S_OK);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(marked(host), "<p>atext|b</p>");
}

TEST_F(HtmlPasteTest, PastePlainTextTakesTheTextAlone)
{
    const struct {
        const char* note;
        bool html;
        std::u16string utf16;
        // Offered through clipboard_set_text, in place of the UTF-16 text and never together with
        // it in these rows.
        std::string narrow;
        const char* expected;
    } rows[] = {
        {"the HTML beside it is not taken", true, u"  a\nb", "", "<p>x\xC2\xA0\xC2\xA0" "a<br>b|y</p>"},
        {"8-bit text: the clipboard offers it as UTF-16 too, which is taken", false, u"", "  c",
         "<p>x\xC2\xA0\xC2\xA0" "c|y</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        kx::clipboard_clear();
        if (row.html) {
            ASSERT_TRUE(kx::clipboard_set(bytes(cf_html("<b>no</b>")), kx::clipboard_format_html(), 0));
        }
        if (!row.utf16.empty()) {
            ASSERT_TRUE(kx::clipboard_set(wide(row.utf16), kx::PF_CF_UNICODETEXT, kx::CLIPBOARD_KEEP));
        }
        // CF_TEXT alone: the clipboard makes CF_UNICODETEXT of it, which
        // then holds the same characters.
        if (!row.narrow.empty()) {
            ASSERT_TRUE(kx::clipboard_set_text(bytes(row.narrow)));
        }
        PasteHost host;
        open(host, "<p>x|y</p>");
        const std::string before = html_of(host);
        EXPECT_EQ(host.paste_plain(), BH_S_OK);
        // In both rows the leading blanks come out as no-break spaces, the rule for UTF-16 text;
        // text inserted as 8-bit would keep them as blanks.
        EXPECT_EQ(marked(host), row.expected);
        undo_redo_exact(host, before, "Paste plain text");
    }
    kx::clipboard_clear();
    PasteHost host;
    open(host, "<p>x|y</p>");
    // An empty clipboard counts as success here, whereas paste() reports BH_E_FAIL for it; in both
    // cases there is nothing to undo.
    EXPECT_EQ(host.paste_plain(), BH_S_OK);
    EXPECT_FALSE(host.designer()->can_undo());
}

TEST_F(HtmlPasteTest, TheCaretComesIntoViewAfterAnInsert)
{
    std::string body;
    for (int i = 0; i < 60; ++i)
        body += "<p>line " + std::to_string(i) + "</p>";
    PasteHost host;
    open(host, body + "<p>end|</p>");
    // The caret stands after 60 paragraphs, so with the view at the top it is out of sight until
    // the insert scrolls to it.
    host.view().scroll_to(0, 0);
    ASSERT_EQ(host.text_insert_w(u"!"), BH_S_OK);
    EXPECT_GT(host.view().scroll_y(), 0);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(host.view().layout_map().point_of(host.view().selection_focus(), x, y));
    int vx = 0;
    int vy = 0;
    // The layout gives the caret's place in the document; taking the scroll position into account
    // makes it a place in the view.
    host.view().document_to_view(x, y, vx, vy);
    EXPECT_GE(vy, 0);
    // open() sets the rectangle from 0 to 299 inclusive, so the view is 300 pixels high.
    EXPECT_LT(vy, 300);
}

TEST_F(HtmlPasteTest, PrintGoesThroughTheHookAndFailsWithoutIt)
{
    PasteHost host;
    open(host, "<p>a|</p>");
    // With no hook set there is nothing that could print, and both calls say so instead of
    // pretending success.
    EXPECT_EQ(host.print(), BH_E_FAIL);
    EXPECT_EQ(host.print_with(u"head", u"foot", 1), BH_E_FAIL);
    std::vector<BrowserHost::PrintRequest> asked;
    // The hook is shared by all hosts, so it is handed the one that asks; each request is copied
    // for the checks below.
    BrowserHost::print_hook_set([&](BrowserHost& h, const BrowserHost::PrintRequest& r) {
        EXPECT_EQ(&h, &host);
        asked.push_back(r);
        return BH_S_OK;
    });
    EXPECT_EQ(host.print(), BH_S_OK);
    EXPECT_EQ(host.print_with(u"head", u"foot", 1), BH_S_OK);
    ASSERT_EQ(asked.size(), 2u);
    // A plain print leaves page_setup unset, while print_with sets it and passes on header, footer
    // and flags.
    EXPECT_FALSE(asked[0].page_setup);
    EXPECT_TRUE(asked[1].page_setup);
    EXPECT_EQ(asked[1].header, u"head");
    EXPECT_EQ(asked[1].footer, u"foot");
    EXPECT_EQ(asked[1].flags, 1u);
}

} // namespace
