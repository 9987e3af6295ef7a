// The editing commands of the browser host in design mode, without a
// display: each row is a document with its selection, a command and its
// value, and the document, selection and command state after it; every
// row is one undo step, undone and redone to the same text byte for byte,
// and what it wrote reads back as the same tree in python3-html5lib.
// Then the wrappers' edges: font sizes at the ends of the range, the
// alignment codes, the numbered commands, names that do not exist.

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "system/clipboard/kx_clipboard.h"

#include "tests/client/browser/design_marks.h"
#include "tests/draw/draw_world.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

// Counts the change notifications a document raises, so a test can tell a command that changed
// something from one that was refused or had nothing to do.
class CommandHost : public BrowserHost {
public:
    int changes = 0;
    void on_change_notify() override { ++changes; }
};

// Each test gets its own DrawWorld, built before the test body and destroyed after it, so hosts
// that are locals of the body are gone before the world is.
class HtmlCommandsTest : public ::testing::Test {
public:
    kx::DrawWorld world;

    // Brings a host to the state every formatting test starts from. The marks come out last,
    // because marks_take edits the loaded tree and then selects through the designer, so both must
    // exist; text read afterwards carries no marks. A failed ASSERT in here leaves only this
    // helper, and the calling test goes on.
    void open(CommandHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
    }
};

// The whole document as html_get gives it, unlike body_of, which cuts the body out of the
// serialized tree. A blank document reads as an empty string here.
std::string text_of(BrowserHost& host)
{
    std::string out;
    host.html_get(out);
    return out;
}

// The tree an HTML5 parser (python3-html5lib) builds from the 8-bit text,
// dumped as HtmlDocTree::dump does; empty when the parser is not there.
std::string html5lib_dump(const std::string& html)
{
    // Asked once per test process, since starting Python for each row would be slow; the answer is
    // kept for the later calls.
    static const bool present =
        test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") == "1\n";
    // The empty string tells run_rows to leave out the comparison, so the rows still run on a
    // machine without the parser.
    if (!present)
        return std::string();
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/html_commands_reparse.html";
    const std::string script = std::string(OSTREL_CLIENT_TEST_DATA) + "/../../draw/browser/html5lib_tree.py";
    std::string utf8;
    // Each 8-bit character is taken as the code point of the same number and written as UTF-8, so
    // 0xE9 becomes 0xC3 0xA9. The loop variable has to be unsigned: a signed char above 0x7F would
    // be negative, pass the test for plain ASCII and go out as a lone byte.
    for (unsigned char c : html) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    {
        // The block around the stream closes it, and so flushes the file, before Python is started
        // to read it.
        std::ofstream f(path, std::ios::binary);
        f << utf8;
    }
    return test_support::command_output("/usr/bin/python3 '" + script + "' '" + path + "'");
}

// One command on one document. Both html and expected carry the selection marks of design_marks.h,
// so a row checks where the selection ends up as well as the markup. A value of {} means the
// command gets no value.
struct Row {
    const char* note;
    const char* html;
    const char* command;
    BrowserHost::CommandValue value;
    const char* expected;  // the body with the selection afterwards
    const char* state;     // a command whose state is read afterwards (null: none)
    bool state_expected;
};

// Runs the rows of one family: the command changes the document as the
// row says in one undo step, which undoes and redoes byte for byte.
void run_rows(HtmlCommandsTest& test, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // A new host for each row, so the change count and the undo history hold nothing from the
        // row before.
        CommandHost host;
        test.open(host, row.html);
        const std::string before = text_of(host);
        // The text alone would not show a selection that moved, so the marked body is kept beside
        // it; undo has to bring back both.
        const std::string before_marked = marked(host);
        ASSERT_EQ(host.command_exec(row.command, false, row.value), BH_S_OK);
        EXPECT_EQ(marked(host), row.expected);
        if (row.state) {
            EXPECT_EQ(host.command_state(row.state), row.state_expected) << row.state;
        }
        const std::string after = text_of(host);
        // What the command wrote reads back as this same tree in an HTML5
        // parser.
        const std::string peer = html5lib_dump(after);
        // Both sides are tree dumps, not markup: the check catches output that looks right as text
        // but that a parser would nest differently, such as a block closed early by a tag inside
        // it.
        if (!peer.empty()) {
            std::string ours;
            host.tree().dump(ours);
            EXPECT_EQ(peer, ours) << after;
        }
        // Read before undo and redo are called, so the count covers opening the document and the
        // command: opening must raise no notification and the command exactly one.
        EXPECT_EQ(host.changes, 1);
        EXPECT_EQ(host.undo(), BH_S_OK);
        // A second undo must find nothing, which shows that the command was recorded as one step
        // even where it touched several runs or paragraphs. The refused call must also leave the
        // redo below intact.
        EXPECT_NE(host.undo(), BH_S_OK) << "one step only";
        EXPECT_EQ(text_of(host), before);
        EXPECT_EQ(marked(host), before_marked);
        EXPECT_EQ(host.redo(), BH_S_OK);
        EXPECT_EQ(text_of(host), after);
        EXPECT_EQ(marked(host), row.expected);
    }
}

} // namespace

TEST_F(HtmlCommandsTest, TogglesSplitRunsAtTheSelectionsEdges)
{
    // A toggle switches on unless the whole selection already has the format: "[ab<b>cd]ef</b>" is
    // half bold and becomes bold throughout, while "<b>a[bc]d</b>" loses it on "bc" only. The
    // marks show which text node an end lies in: for "a[bc]d" the anchor stays at offset 1, now
    // the end of "a", so "[" is printed before the <b>, and the caret is at offset 2 of "bc". When
    // the format comes from the block itself there is no element to split, so the part gets a span
    // with normal weight.
    const std::vector<Row> rows = {
        {"Bold over plain text", "<p>a[bc]d</p>", "Bold", {}, "<p>a[<b>bc]</b>d</p>", "Bold", true},
        {"Bold over a half-bold selection makes all of it bold", "<p>[ab<b>cd]ef</b></p>", "Bold", {},
         "<p><b>[abcd]ef</b></p>", "Bold", true},
        {"Bold over bold text takes it off the selected part", "<p><b>a[bc]d</b></p>", "Bold", {},
         "<p><b>a[</b>bc]<b>d</b></p>", "Bold", false},
        {"Bold inside strong is taken off", "<p><strong>x[ab]</strong></p>", "Bold", {},
         "<p><strong>x[</strong>ab]</p>", "Bold", false},
        {"Bold inside a span with font-weight 700", "<p><span style=\"font-weight:700\">a[b]c</span></p>", "Bold",
         {}, "<p><span style=\"font-weight:700\">a[</span>b]<span style=\"font-weight:700\">c</span></p>", "Bold",
         false},
        {"Bold in a bold block: the part gets normal weight", "<div style=\"font-weight: bold\">a[b]c</div>", "Bold",
         {}, "<div style=\"font-weight: bold\">a[<span style=\"font-weight: normal\">b]</span>c</div>", "Bold",
         false},
        {"a caret inside a word formats the word", "<p>one tw|o</p>", "Bold", {}, "<p>one <b>tw|o</b></p>", "Bold",
         true},
        {"Italic", "<p>[ab]</p>", "Italic", {}, "<p><i>[ab]</i></p>", "Italic", true},
        {"Italic inside em is taken off", "<p><em>[ab]</em></p>", "Italic", {}, "<p>[ab]</p>", "Italic", false},
        {"Italic over a span with font-style italic", "<p><span style=\"font-style: italic\">[ab]</span></p>",
         "Italic", {}, "<p>[ab]</p>", "Italic", false},
        {"Underline across two paragraphs", "<p>a[b</p><p>c]d</p>", "Underline", {},
         "<p>a[<u>b</u></p><p><u>c]</u>d</p>", "Underline", true},
        {"StrikeThrough", "<p>[ab]</p>", "StrikeThrough", {}, "<p><s>[ab]</s></p>", "StrikeThrough", true},
        {"StrikeThrough inside strike is taken off", "<p><strike>[ab]</strike></p>", "StrikeThrough", {},
         "<p>[ab]</p>", "StrikeThrough", false},
        {"StrikeThrough inside del is taken off", "<p><del>[ab]</del></p>", "StrikeThrough", {}, "<p>[ab]</p>",
         "StrikeThrough", false},
        {"Subscript", "<p>x[2]</p>", "Subscript", {}, "<p>x[<sub>2]</sub></p>", "Subscript", true},
        {"Superscript replaces a subscript", "<p>x<sub>[2]</sub></p>", "Superscript", {}, "<p>x[<sup>2]</sup></p>",
         "Subscript", false},
        {"Bold over a picture and text", "<p>[a<img src=\"p.png\">]</p>", "Bold", {},
         "<p><b>[a<img src=\"p.png\">]</b></p>", "Bold", true},
        {"a backward selection stays backward", "<p>a]bc[d</p>", "Italic", {}, "<p>a]<i>bc[</i>d</p>", nullptr,
         false},
    };
    run_rows(*this, rows);
}

TEST_F(HtmlCommandsTest, FontsAndColoursReplaceWhatTheTextHad)
{
    // The new value must take the place of the old one on the selected text only. A font element
    // that also carries other attributes loses just the one being set: face "Courier" with colour
    // red becomes a font with the colour around a new font with the face. Sizes are accepted as a
    // number or as text, and colours are written in lower case. Links cannot nest, so a new link
    // replaces any anchor inside the selection, a named one included.
    const std::vector<Row> rows = {
        {"FontName", "<p>a[bc]d</p>", "FontName", "Arial", "<p>a[<font face=\"Arial\">bc]</font>d</p>", nullptr,
         false},
        {"FontName over a face", "<p><font face=\"Courier\">a[bc]d</font></p>", "FontName", "Arial",
         "<p><font face=\"Courier\">a[</font><font face=\"Arial\">bc]</font><font face=\"Courier\">d</font></p>",
         nullptr, false},
        {"FontName keeps the font's other attributes", "<p><font face=\"Courier\" color=\"red\">[ab]</font></p>",
         "FontName", "Arial", "<p><font color=\"red\"><font face=\"Arial\">[ab]</font></font></p>", nullptr, false},
        {"FontSize", "<p>[ab]</p>", "FontSize", 5, "<p><font size=\"5\">[ab]</font></p>", nullptr, false},
        {"FontSize as text", "<p>[ab]</p>", "FontSize", "2", "<p><font size=\"2\">[ab]</font></p>", nullptr, false},
        {"ForeColor", "<p>[ab]</p>", "ForeColor", "#FF0000", "<p><font color=\"#ff0000\">[ab]</font></p>", nullptr,
         false},
        {"ForeColor over a CSS colour", "<p><span style=\"color: blue\">[ab]</span></p>", "ForeColor", "#00FF00",
         "<p><font color=\"#00ff00\">[ab]</font></p>", nullptr, false},
        {"BackColor", "<p>[ab]</p>", "BackColor", "#0000ff",
         "<p><span style=\"background-color: #0000ff\">[ab]</span></p>", nullptr, false},
        {"CreateLink", "<p>see [here]</p>", "CreateLink", "http://example.org/",
         "<p>see [<a href=\"http://example.org/\">here]</a></p>", nullptr, false},
        {"CreateLink over a link replaces it", "<p><a href=\"http://old/\">[here]</a></p>", "CreateLink",
         "http://new/", "<p><a href=\"http://new/\">[here]</a></p>", nullptr, false},
        {"CreateLink over a named anchor takes its place", "<p>[a<a name=\"n\">b</a>c]</p>", "CreateLink",
         "http://x/", "<p><a href=\"http://x/\">[abc]</a></p>", nullptr, false},
    };
    run_rows(*this, rows);
}

TEST_F(HtmlCommandsTest, BlocksAlignIndentAndOutdent)
{
    // Alignment goes into the style of each block the selection touches; an old align attribute
    // may stay, because the style overrides it. Indent puts neighbouring blocks into one
    // quotation, and Outdent splits a quotation around the block that leaves, so the middle one of
    // three leaves a quotation on either side, with its attributes kept on what remains. List
    // items are indented by a list placed directly inside the outer list, not inside an item.
    const std::vector<Row> rows = {
        {"JustifyCenter", "<p>a|b</p>", "JustifyCenter", {}, "<p style=\"text-align: center\">a|b</p>",
         "JustifyCenter", true},
        {"JustifyRight over two paragraphs", "<p>a[b</p><p>c]d</p>", "JustifyRight", {},
         "<p style=\"text-align: right\">a[b</p><p style=\"text-align: right\">c]d</p>", "JustifyLeft", false},
        {"JustifyFull", "<p>a|b</p>", "JustifyFull", {}, "<p style=\"text-align: justify\">a|b</p>", "JustifyFull",
         true},
        {"JustifyLeft over centred text", "<p align=\"center\">a|b</p>", "JustifyLeft", {},
         "<p align=\"center\" style=\"text-align: left\">a|b</p>", "JustifyCenter", false},
        {"Indent a paragraph", "<p>a|b</p><p>c</p>", "Indent", {},
         "<blockquote style=\"margin-right: 0px\"><p>a|b</p></blockquote><p>c</p>", nullptr, false},
        {"Indent two paragraphs into one quotation", "<p>a[b</p><p>c]d</p>", "Indent", {},
         "<blockquote style=\"margin-right: 0px\"><p>a[b</p><p>c]d</p></blockquote>", nullptr, false},
        {"Indent text straight in the body", "a|b<br>c<p>d</p>", "Indent", {},
         "<blockquote style=\"margin-right: 0px\">a|b<br>c</blockquote><p>d</p>", nullptr, false},
        {"Indent a list item", "<ul><li>a</li><li>b|</li></ul>", "Indent", {},
         "<ul><li>a</li><ul><li>b|</li></ul></ul>", nullptr, false},
        {"Outdent a quotation", "<blockquote><p>a|b</p></blockquote>", "Outdent", {}, "<p>a|b</p>", nullptr, false},
        {"Outdent the middle of three paragraphs", "<blockquote><p>a</p><p>b|</p><p>c</p></blockquote>", "Outdent",
         {}, "<blockquote><p>a</p></blockquote><p>b|</p><blockquote><p>c</p></blockquote>", nullptr, false},
        {"Outdent the first of two", "<blockquote style=\"x: 1\"><p>a|</p> <p>b</p></blockquote>", "Outdent", {},
         "<p>a|</p><blockquote style=\"x: 1\"> <p>b</p></blockquote>", nullptr, false},
        {"Outdent the last list item of an inner list", "<ul><li>a</li><ul><li>b</li><li>c|</li></ul></ul>",
         "Outdent", {}, "<ul><li>a</li><ul><li>b</li></ul><li>c|</li></ul>", nullptr, false},
        {"Outdent a nested list item", "<ul><li>a</li><ul><li>b|</li></ul></ul>", "Outdent", {},
         "<ul><li>a</li><li>b|</li></ul>", nullptr, false},
    };
    run_rows(*this, rows);
}

// States and values read what other mailers write.
TEST_F(HtmlCommandsTest, StatesReadOtherMailersMarkup)
{
    // The state follows the computed format at the selection, not the tag name, so the innermost
    // setting wins: normal weight inside <b> reads as not bold. A selection that is only partly
    // bold reads as not bold too, and a paragraph with no alignment of its own or from its parents
    // reads as left.
    const struct {
        const char* html;
        const char* command;
        bool state;
    } cases[] = {
        {"<p><strong>a|b</strong></p>", "Bold", true},
        {"<p><span style=\"font-weight:700\">a|b</span></p>", "Bold", true},
        {"<p><span style=\"font-weight: bolder\">a|b</span></p>", "Bold", true},
        {"<p><b><span style=\"font-weight: normal\">a|b</span></b></p>", "Bold", false},
        {"<p><b>a</b>b|</p>", "Bold", false},
        {"<p><b>[ab</b>c]</p>", "Bold", false},
        {"<p><em>a|b</em></p>", "Italic", true},
        {"<p><span style=\"font-style:italic\">a|b</span></p>", "Italic", true},
        {"<p><span style=\"text-decoration: underline\">a|b</span></p>", "Underline", true},
        {"<p><strike>a|b</strike></p>", "StrikeThrough", true},
        {"<p><del>a|b</del></p>", "StrikeThrough", true},
        {"<p><sup>a|b</sup></p>", "Superscript", true},
        {"<center><p>a|b</p></center>", "JustifyCenter", true},
        {"<p>a|b</p>", "JustifyLeft", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        CommandHost host;
        open(host, c.html);
        EXPECT_EQ(host.command_state(c.command), c.state);
    }

    CommandHost host;
    // The relative size "+2" counts from the default size 3, so it reads as 5.
    open(host, "<p><font face=\"Verdana\" size=\"+2\" color=\"#112233\">a|b</font></p>");
    std::string v;
    EXPECT_TRUE(host.command_value_text(v, "FontName"));
    EXPECT_EQ(v, "Verdana");
    EXPECT_TRUE(host.command_value_text(v, "FontSize"));
    EXPECT_EQ(v, "5");
    EXPECT_TRUE(host.command_value_text(v, "ForeColor"));
    EXPECT_EQ(v, "#112233");
    // A colour that is not set is still a successful read with an empty text; false is kept for
    // names that do not exist. The string held "#112233" from the read before, so this also shows
    // that it is overwritten.
    EXPECT_TRUE(host.command_value_text(v, "BackColor"));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(host.command_value_text(v, "NoSuchCommand"));
    CommandHost css;
    // Values from CSS come back as the document spells them, capitals in the colour included. With
    // no size given, the default 3 is reported.
    open(css, "<p><span style=\"font-family: Trebuchet MS; background-color: #AbCdEf\">a|b</span></p>");
    EXPECT_TRUE(css.command_value_text(v, "FontName"));
    EXPECT_EQ(v, "Trebuchet MS");
    EXPECT_TRUE(css.command_value_text(v, "BackColor"));
    EXPECT_EQ(v, "#AbCdEf");
    EXPECT_TRUE(css.command_value_text(v, "FontSize"));
    EXPECT_EQ(v, "3");
}

// Sizes stop at 1 and 7; alignment codes; names that are refused or do not
// exist; the blank document.
TEST_F(HtmlCommandsTest, WrapperEdges)
{
    // One host runs through most of this test, and each part starts from the document the part
    // before it left, so steps cannot be moved or dropped on their own.
    CommandHost host;
    open(host, "<p>[ab]</p>");
    EXPECT_EQ(host.font_size_set(0), BH_E_INVALIDARG);
    EXPECT_EQ(host.font_size_set(8), BH_E_INVALIDARG);
    EXPECT_EQ(host.font_size_up(), BH_S_OK); // 3 to 4
    EXPECT_EQ(body_of(host.tree()), "<p><font size=\"4\">ab</font></p>");
    ASSERT_EQ(host.font_size_set(7), BH_S_OK);
    const std::string at7 = text_of(host);
    // Taken at size 7. Of the three calls that follow, up from 7 and down from 1 are refused and
    // must not notify; only setting size 1 does, hence one more at the end.
    const int changes = host.changes;
    EXPECT_EQ(host.font_size_up(), BH_E_INVALIDARG);
    EXPECT_EQ(text_of(host), at7);
    ASSERT_EQ(host.font_size_set(1), BH_S_OK);
    const std::string at1 = text_of(host);
    EXPECT_EQ(host.font_size_down(), BH_E_INVALIDARG);
    EXPECT_EQ(text_of(host), at1);
    EXPECT_EQ(host.changes, changes + 1);

    // Alignment: the current code runs nothing; 99 is full.
    EXPECT_EQ(host.alignment_get(), 96);
    const int before = host.changes;
    EXPECT_EQ(host.alignment_set(96), BH_S_OK);
    EXPECT_EQ(host.changes, before);
    // Codes do not all read back as they were set: 99 is accepted for full alignment, but the
    // getter reports 100 for it. 97 and 98 read back unchanged.
    EXPECT_EQ(host.alignment_set(99), BH_S_OK);
    EXPECT_EQ(host.alignment_get(), 100);
    EXPECT_TRUE(host.command_state("JustifyFull"));
    EXPECT_EQ(host.alignment_set(97), BH_S_OK);
    EXPECT_EQ(host.alignment_get(), 97);
    EXPECT_EQ(host.alignment_set(98), BH_S_OK);
    EXPECT_EQ(host.alignment_get(), 98);
    EXPECT_EQ(host.alignment_set(101), BH_E_INVALIDARG);
    // The refused code 101 must not leave an undo step, so the latest title is still that of code
    // 98.
    EXPECT_EQ(host.designer()->undo_title(), "Align Right");
    // Kept for the undo of the Delete further down; nothing between here and there may change the
    // text.
    const std::string aligned = text_of(host);

    // Names.
    EXPECT_EQ(host.command_exec("NoSuchCommand", false, {}), BH_DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(host.command_exec("ForeColor", false, "red"), BH_E_INVALIDARG);
    EXPECT_EQ(host.command_exec("FontName", false, {}), BH_E_INVALIDARG);
    EXPECT_EQ(host.command_exec("CreateLink", true, {}), BH_E_FAIL); // the dialog comes later
    // Without an address the Insert Hyperlink window asks; none can open
    // here, which counts as cancelled.
    EXPECT_EQ(host.link_create(), BH_E_ABORT);
    EXPECT_EQ(host.mshtml_exec_bool(12345, true), BH_DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(host.mshtml_exec_bool(27, true), BH_E_FAIL);

    // Overwrite, SelectAll, Unselect, Delete, Undo, Redo by name.
    EXPECT_FALSE(host.command_state("Overwrite"));
    // Without a value the command turns the mode on from off; the value 0 turns it off explicitly.
    EXPECT_EQ(host.command_exec("Overwrite", false, {}), BH_S_OK);
    EXPECT_TRUE(host.command_state("Overwrite"));
    EXPECT_EQ(host.command_exec("Overwrite", false, 0), BH_S_OK);
    EXPECT_FALSE(host.command_state("Overwrite"));
    EXPECT_EQ(host.command_exec("SelectAll", false, {}), BH_S_OK);
    EXPECT_EQ(host.selection_kind(), 1);
    EXPECT_EQ(host.command_exec("Unselect", false, {}), BH_S_OK);
    EXPECT_EQ(host.selection_kind(), 0);
    // Selected again because Unselect has just dropped the selection that Delete works on.
    EXPECT_EQ(host.command_exec("SelectAll", false, {}), BH_S_OK);
    EXPECT_EQ(host.command_exec("Delete", false, {}), BH_S_OK);
    // Delete takes the text and its font elements but leaves the paragraph with its alignment, so
    // typing can go on in the same block.
    EXPECT_EQ(body_of(host.tree()), "<p style=\"text-align: right\"></p>");
    EXPECT_EQ(host.command_exec("Undo", false, {}), BH_S_OK);
    EXPECT_EQ(text_of(host), aligned);
    EXPECT_EQ(host.command_exec("Redo", false, {}), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p style=\"text-align: right\"></p>");

    // Cut and Paste by name go through the clipboard.
    kx::String clip;
    clip.set_w(u"pasted", 6);
    ASSERT_TRUE(kx::clipboard_set_text_w(clip));
    EXPECT_EQ(host.command_exec("Paste", false, {}), BH_S_OK);
    EXPECT_EQ(host.designer()->undo_title(), "Paste");
    EXPECT_NE(body_of(host.tree()).find("pasted"), std::string::npos);
    EXPECT_EQ(host.command_exec("SelectAll", false, {}), BH_S_OK);
    EXPECT_EQ(host.command_exec("Cut", false, {}), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()).find("pasted"), std::string::npos);
    kx::String cut;
    ASSERT_TRUE(kx::clipboard_get_text_w(cut));
    // The length of a kx::String counts bytes here, two for each UTF-16 unit: "pasted" gives 12,
    // halved to 6. The call to set_w above takes the number of units instead.
    EXPECT_EQ(std::u16string(cut.data_w(), static_cast<size_t>(cut.length / 2)), u"pasted");

    // A blank body: nothing to format now, and it still reads as empty.
    CommandHost blank;
    // The body holds only the mark. Once it is erased the text node is empty, so marks_take
    // removes it and puts the caret in the body element itself, at child index 0.
    open(blank, "|");
    EXPECT_EQ(blank.command_exec("SelectAll", false, {}), BH_S_OK);
    EXPECT_EQ(blank.alignment_get(), 96);
    // A link needs something to enclose and fails on an empty body, while Bold succeeds because it
    // can wait for typed text. A waiting format shows in the command state but is neither a change
    // of the document nor an undo step.
    EXPECT_EQ(blank.command_exec("CreateLink", false, "http://x/"), BH_E_FAIL);
    EXPECT_EQ(blank.command_exec("Bold", false, {}), BH_S_OK);
    EXPECT_TRUE(blank.command_state("Bold"));
    EXPECT_EQ(text_of(blank), "");
    EXPECT_FALSE(blank.designer()->can_undo());
}

// At a caret outside a word a format waits for the next typed text; moving
// the caret drops it.
TEST_F(HtmlCommandsTest, FormatsAtACaretGoOntoTheNextTypedText)
{
    // The commands of a row run in order at the same caret, and the typed text shows what they add
    // up to: Bold twice cancels out, and size 6 followed by size 2 leaves only size 2. At the end
    // of bold text the waiting format is "not bold", so the typed "n" lands after the closing
    // </b>.
    const struct {
        const char* note;
        const char* html;
        std::vector<std::pair<const char*, BrowserHost::CommandValue>> commands;
        const char* state;
        bool state_expected;
        const char* typed;
        const char* expected;
    } rows[] = {
        {"Bold in a blank body", "|", {{"Bold", {}}}, "Bold", true, "xy", "<b>xy|</b>"},
        {"Bold and Italic together", "<p>one |</p>", {{"Bold", {}}, {"Italic", {}}}, "Italic", true, "ab",
         "<p>one <b><i>ab|</i></b></p>"},
        {"Bold asked twice is off again", "<p>one |</p>", {{"Bold", {}}, {"Bold", {}}}, "Bold", false, "ab",
         "<p>one ab|</p>"},
        {"Bold at the end of bold text ends the bold", "<p><b>bold|</b> x</p>", {{"Bold", {}}}, "Bold", false, "n",
         "<p><b>bold</b>n| x</p>"},
        {"a font size and a colour", "<p>|</p>", {{"FontSize", 6}, {"ForeColor", "#ff0000"}, {"FontSize", 2}}, nullptr,
         false, "c", "<p><font size=\"2\"><font color=\"#ff0000\">c|</font></font></p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        CommandHost host;
        open(host, row.html);
        const std::string before = text_of(host);
        for (const auto& c : row.commands)
            ASSERT_EQ(host.command_exec(c.first, false, c.second), BH_S_OK) << c.first;
        if (row.state) {
            EXPECT_EQ(host.command_state(row.state), row.state_expected);
        }
        EXPECT_EQ(text_of(host), before); // nothing yet
        // Widens the characters one by one, which is enough because the typed texts in the rows
        // are plain ASCII.
        std::u16string typed(row.typed, row.typed + std::string(row.typed).size());
        ASSERT_TRUE(host.designer()->type(typed));
        EXPECT_EQ(marked(host), row.expected);
        const std::string after = text_of(host);
        // One undo has to remove the typed text together with the elements made for it; otherwise
        // the text would not equal the one from before the commands.
        EXPECT_EQ(host.undo(), BH_S_OK);
        EXPECT_EQ(text_of(host), before);
        EXPECT_EQ(host.redo(), BH_S_OK);
        EXPECT_EQ(text_of(host), after);
    }
    // The caret moves: the format is dropped.
    CommandHost host;
    // The caret stands before the first letter of "two", which counts as outside the word, so Bold
    // waits instead of formatting it. The Right key moves past the "t" and drops the waiting
    // format, so "Z" goes in plain.
    open(host, "<p>one |two</p>");
    EXPECT_EQ(host.bold(), BH_S_OK);
    EXPECT_TRUE(host.command_state("Bold"));
    HtmlKeyEvent key;
    key.key_code = HTML_VK_RIGHT;
    host.key_down(key);
    EXPECT_FALSE(host.command_state("Bold"));
    ASSERT_TRUE(host.designer()->type(u"Z"));
    EXPECT_EQ(marked(host), "<p>one tZ|wo</p>");
}

// Outside design mode the formatting commands are refused; alignment
// works on the caret's block as before.
TEST_F(HtmlCommandsTest, ReadOnlyDocumentsRefuseFormatting)
{
    // No editable_set here, so the host stays out of design mode. The selection is set through the
    // view, and it makes sure the commands are not refused merely for want of selected text.
    CommandHost host;
    ASSERT_TRUE(host.create(nullptr));
    host.html_set("<p>abc</p>");
    host.view().selection_set(0, 2);
    EXPECT_EQ(host.bold(), BH_E_FAIL);
    EXPECT_EQ(host.command_exec("Indent", false, {}), BH_E_FAIL);
    EXPECT_EQ(host.mshtml_exec_bool(2397, true), BH_E_FAIL);
    // The designer cannot be switched on outside design mode; the call reports this by returning
    // false.
    EXPECT_FALSE(host.designer_set(true));
    std::string out;
    host.html_get(out);
    EXPECT_EQ(out.find("<b>"), std::string::npos);
    EXPECT_EQ(host.justify_center(), BH_S_OK);
}

// The numbered commands: absolute positioning, glyphs, remove format.
TEST_F(HtmlCommandsTest, NumberedCommands)
{
    CommandHost host;
    // marks_take lets a later mark replace an earlier one, so the three marks still make a single
    // selection.
    open(host, "<p>a|b</p><p><b>[cd]</b></p>");
    EXPECT_TRUE(host.command_state("2D-Position")); // on with design mode
    EXPECT_FALSE(host.absolute_position_get());
    // The toggle returns the state it found, not the one it leaves: the first call answers false
    // and switches positioning on, the second answers true and switches it off, taking the style
    // attribute away again. Undo then takes back the second call, so it is on once more.
    EXPECT_FALSE(host.absolute_position_toggle());
    EXPECT_TRUE(host.absolute_position_get());
    EXPECT_NE(body_of(host.tree()).find("<p style=\"position: absolute\">"), std::string::npos)
        << body_of(host.tree());
    EXPECT_EQ(host.designer()->undo_title(), "Absolute Position");
    EXPECT_TRUE(host.absolute_position_toggle());
    EXPECT_EQ(body_of(host.tree()), "<p>ab</p><p><b>cd</b></p>");
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_TRUE(host.absolute_position_get());
    // Without absolute positioning allowed, 2397 is refused.
    EXPECT_EQ(host.mshtml_exec_bool(2394, false), BH_S_OK);
    EXPECT_EQ(host.absolute_position_set(false), BH_E_FAIL);
    EXPECT_EQ(host.mshtml_exec_bool(2394, true), BH_S_OK);

    // Glyphs: the flag only.
    EXPECT_FALSE(host.glyphs());
    EXPECT_EQ(host.glyphs_set(true), BH_S_OK);
    EXPECT_TRUE(host.glyphs());

    // Remove format: one named step.
    CommandHost rf;
    // A host of its own, so that the undo below can only take back the removal of the format.
    open(rf, "<p>x<b>[cd]</b></p>");
    EXPECT_EQ(rf.mshtml_exec_bool(2230, true), BH_S_OK);
    EXPECT_EQ(body_of(rf.tree()), "<p>xcd</p>");
    EXPECT_EQ(rf.designer()->undo_title(), "Remove Format");
    EXPECT_EQ(rf.undo(), BH_S_OK);
    EXPECT_EQ(body_of(rf.tree()), "<p>x<b>cd</b></p>");
}

// The edit designer's key handlers are asked only while it is on.
TEST_F(HtmlCommandsTest, DesignerSetGatesTheEditKeyHandlers)
{
    // Counts how often the host is asked about a key and answers true each time, so the count
    // depends only on whether the designer passes the key on.
    class KeyHost : public CommandHost {
    public:
        int asked = 0;
        bool on_edit_keydown(const HtmlKeyEvent&) override
        {
            ++asked;
            return true;
        }
    };
    KeyHost host;
    // Set up by hand instead of through open: this document has no selection marks, and marks_take
    // fails when it finds no caret.
    ASSERT_TRUE(host.create(nullptr));
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    host.html_set("<p>ab</p>");
    HtmlKeyEvent key;
    key.key_code = HTML_VK_RIGHT;
    host.key_down(key);
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(host.designer_set(false));
    EXPECT_FALSE(host.designer_on());
    // The same key is sent in all three places, so the count changes only with the designer: 1
    // while on, still 1 while off, 2 once it is on again.
    host.key_down(key);
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(host.designer_set(true));
    host.key_down(key);
    EXPECT_EQ(host.asked, 2);
}
