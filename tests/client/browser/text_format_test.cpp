// The inline style accessors of the selection's element, the toolbar's
// font operations and the Text Format window, in design mode without a
// display: each row is a document with its selection marked ("|" a caret,
// "[" and "]" a selection), and what the accessors read or leave.

#include "client/browser/text_format_window.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_prompt_windows.h"
#include "tests/client/browser/design_marks.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

// Shared ground for the tests below: one host in design mode without a display. Each test loads
// marked markup with open(), calls an accessor, a font operation or the Text Format window on the
// resulting selection, and compares what is read, or the body's markup from body(), with the
// expected text. Calling open() again replaces the document, so table rows do not build on each
// other.
class TextFormatTest : public kx::controls_world::ControlsTest {
protected:
    BrowserHost host;

    // The order counts: the host is created and made editable before the markup goes in, and
    // marks_take() comes last because it needs the loaded tree to turn the marks into a selection.
    // An ASSERT that fails here leaves open() only, so the calling test goes on with its own
    // checks. Loading and taking the marks leave no undo step, which the can_undo() checks further
    // down rely on.
    void open(const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
    }
    std::string body() { return body_of(host.tree()); }
};

TEST_F(TextFormatTest, CharacterStylesReadTheElementsOwnStyleOnly)
{
    struct Row {
        const char* body;
        bool bold, italic, underline, strikeout, small_caps;
    };
    // The weight rows fix the limit between 600, which is not bold, and 700, which is. In the last
    // row the boldness comes from the B tag and not from a style attribute, so bold_get() answers
    // false.
    const Row rows[] = {
        {"<p style=\"font-weight: 700\">a|b</p>", true, false, false, false, false},
        {"<p style=\"font-weight: 600\">a|b</p>", false, false, false, false, false},
        {"<p style=\"font-weight: bolder\">a|b</p>", true, false, false, false, false},
        {"<p style=\"font-weight: 900\">a|b</p>", true, false, false, false, false},
        // The keyword is compared exactly: "Bold" in capitals is not "bold".
        {"<p style=\"font-weight: Bold\">a|b</p>", false, false, false, false, false},
        {"<p style=\"font-weight: normal\">a|b</p>", false, false, false, false, false},
        {"<p style=\"font-style: oblique\">a|b</p>", false, true, false, false, false},
        {"<p style=\"font-style: italic; text-decoration: underline line-through\">a|b</p>", false, true, true, true,
         false},
        {"<p style=\"font-variant: small-caps\">a|b</p>", false, false, false, false, true},
        // Inherited style is not the element's own.
        {"<p style=\"font-weight: bold; font-style: italic\"><span>a|b</span></p>", false, false, false, false, false},
        {"<b>a|b</b>", false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        open(r.body);
        EXPECT_EQ(host.bold_get(), r.bold);
        EXPECT_EQ(host.italic_get(), r.italic);
        EXPECT_EQ(host.underline_get(), r.underline);
        EXPECT_EQ(host.strikeout_get(), r.strikeout);
        EXPECT_EQ(host.small_caps_get(), r.small_caps);
    }
}

TEST_F(TextFormatTest, ColoursFallBackToBlackTextOnWhite)
{
    // Colours are numbers with red in the lowest byte and blue in the third, the reverse of the
    // HTML digits: "#FF0000" reads as 0x0000FF. The short form doubles each digit first, so "#abc"
    // is "#AABBCC" and reads as 0xCCBBAA.
    struct Row {
        const char* body;
        uint32_t color, background;
    };
    const Row rows[] = {
        {"<p>a|b</p>", 0, 0xFFFFFF},
        {"<p style=\"color: #FF0000; background-color: #00FF00\">a|b</p>", 0x0000FF, 0x00FF00},
        {"<p style=\"color: navy; background-color: #abc\">a|b</p>", 0x800000, 0xCCBBAA},
        // What the HTML colour reader does not take reads as the default.
        {"<p style=\"color: rgb(1, 2, 3); background-color: nonsense\">a|b</p>", 0, 0xFFFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        open(r.body);
        EXPECT_EQ(host.color_get(), r.color);
        EXPECT_EQ(host.background_get(), r.background);
    }
}

TEST_F(TextFormatTest, FontSizeIsTheFirstInlineSizeOutwards)
{
    // The two getters differ in reach: font_size_get() reads the style of the selection's own
    // element, while font_size_style_get() goes on to the elements around it until one has an
    // inline size. Here the caret's element is the DIV itself, so both find 14pt.
    open("<div style=\"font-size: 14pt\">plain |text</div>");
    EXPECT_EQ(host.font_size_style_get(), "14pt");
    EXPECT_EQ(host.font_size_get(), "14pt");
    // The caret is now two levels below the DIV that has the size. The outward search passes the
    // SPAN and the P and still finds 14pt.
    open("<div style=\"font-size: 14pt\"><p>in <span style=\"color: red\">a |span</span></p></div>");
    EXPECT_EQ(host.font_size_style_get(), "14pt");
    EXPECT_EQ(host.font_size_get(), "");  // the span's own style has none
    open("<p>no |size</p>");
    EXPECT_EQ(host.font_size_style_get(), "");
}

TEST_F(TextFormatTest, SettersWriteTheSelectionsElement)
{
    // Each row carries its setter as a function, so setters with different argument types share
    // one loop; the returned code is checked along with the markup.
    struct Row {
        const char* body;
        std::function<int32_t(BrowserHost&)> set;
        const char* after;
    };
    // Underline and strikeout share the one text-decoration property, so each setter adds or
    // removes its own word and keeps the other's; taking the last word away writes "none". An
    // empty string removes the declaration, and the style attribute goes with it when nothing else
    // is left in it. Colours are turned round on writing: 0x010203 has red 3, green 2 and blue 1,
    // which gives "#030201".
    const Row rows[] = {
        {"<p>a|b</p>", [](BrowserHost& h) { return h.bold_set(true); }, "<p style=\"font-weight: bold\">ab</p>"},
        {"<p style=\"font-weight: bold\">a|b</p>", [](BrowserHost& h) { return h.bold_set(false); },
         "<p style=\"font-weight: normal\">ab</p>"},
        {"<p style=\"text-decoration: line-through\">a|b</p>", [](BrowserHost& h) { return h.underline_set(true); },
         "<p style=\"text-decoration: line-through underline\">ab</p>"},
        {"<p style=\"text-decoration: line-through underline\">a|b</p>",
         [](BrowserHost& h) { return h.strikeout_set(false); }, "<p style=\"text-decoration: underline\">ab</p>"},
        {"<p style=\"text-decoration: underline\">a|b</p>", [](BrowserHost& h) { return h.underline_set(false); },
         "<p style=\"text-decoration: none\">ab</p>"},
        {"<p>a|b</p>", [](BrowserHost& h) { return h.color_set(0x0000FF); }, "<p style=\"color: #FF0000\">ab</p>"},
        {"<p>a|b</p>", [](BrowserHost& h) { return h.background_set(0x010203); },
         "<p style=\"background-color: #030201\">ab</p>"},
        {"<p>a|b</p>", [](BrowserHost& h) { return h.small_caps_set(true); },
         "<p style=\"font-variant: small-caps\">ab</p>"},
        {"<p>a|b</p>", [](BrowserHost& h) { return h.line_height_set("150%"); }, "<p style=\"line-height: 150%\">ab</p>"},
        {"<p style=\"margin-left: 2em\">a|b</p>", [](BrowserHost& h) { return h.margin_left_set(""); }, "<p>ab</p>"},
        {"<p><em>a|b</em></p>", [](BrowserHost& h) { return h.font_family_set("'Times New Roman', serif"); },
         "<p><em style=\"font-family: 'Times New Roman', serif\">ab</em></p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        open(r.body);
        EXPECT_EQ(r.set(host), BH_S_OK);
        EXPECT_EQ(body(), r.after);
    }
}

TEST_F(TextFormatTest, ValuesThatWouldLeaveTheirDeclarationAreRefused)
{
    // Each value but the last holds something that could end or distort the declaration it is
    // written into: a semicolon, a brace, a backslash escape (3b is the code of a semicolon), a
    // comment, a line break, or a closing tag. The last is 300 plain letters, so only its length
    // can be the reason to refuse it.
    const std::vector<std::string> bad = {"Arial; position: fixed", "x}body{color:red", "a\\3b", "a/*b*/",
                                          "a\nb", "</style><script>", std::string(300, 'a')};
    for (const std::string& v : bad) {
        SCOPED_TRACE(v);
        open("<p>a|b</p>");
        EXPECT_EQ(host.font_family_set(v), BH_E_INVALIDARG);
        EXPECT_EQ(host.letter_spacing_set(v), BH_E_INVALIDARG);
        // A refusal must leave the element untouched, without even an empty style attribute.
        EXPECT_EQ(body(), "<p>ab</p>");
    }
    open("<p>a|b</p>");
    // 0x01000000 is one more than 0xFFFFFF, the largest colour that fits in three bytes; a number
    // above that has no six-digit form to write.
    EXPECT_EQ(host.color_set(0x01000000), BH_E_INVALIDARG);
    EXPECT_EQ(host.background_set(0xFFFFFFFF), BH_E_INVALIDARG);
    EXPECT_EQ(host.font_size_style_set(0), BH_E_INVALIDARG);
    EXPECT_EQ(body(), "<p>ab</p>");
}

TEST_F(TextFormatTest, WithoutADocumentGettersAnswerDefaultsAndSettersNoInterface)
{
    // This host has had no create() and no document. The getters must still answer, with -1 for
    // the missing element, black on white for the colours and empty strings for the rest. The
    // setters get acceptable values, so their error comes from the missing document and not from
    // the argument.
    BrowserHost none;
    EXPECT_EQ(none.selection_parent_get(), -1);
    EXPECT_EQ(none.color_get(), 0u);
    EXPECT_EQ(none.background_get(), 0xFFFFFFu);
    EXPECT_EQ(none.body_background_style_get(), 0xFFFFFFu);
    EXPECT_FALSE(none.bold_get());
    EXPECT_EQ(none.font_family_get(), "");
    EXPECT_EQ(none.font_size_style_get(), "");
    EXPECT_EQ(none.bold_set(true), BH_E_NOINTERFACE);
    EXPECT_EQ(none.color_set(0), BH_E_NOINTERFACE);
    EXPECT_EQ(none.font_family_set("Arial"), BH_E_NOINTERFACE);
    EXPECT_EQ(none.body_background_style_set(0), BH_E_NOINTERFACE);
}

TEST_F(TextFormatTest, BodyBackgroundStyle)
{
    open("<p>a|b</p>");
    EXPECT_EQ(host.body_background_style_get(), 0xFFFFFFu);
    // The same byte order as for the selection's colours: 0x336699 has red 0x99, green 0x66 and
    // blue 0x33, so the style says "#996633" and reads back as the number that was set.
    EXPECT_EQ(host.body_background_style_set(0x336699), BH_S_OK);
    std::string style;
    element_style_text_get(host.tree(), kx::HtmlDocTree::BODY, style);
    EXPECT_EQ(style, "background-color: #996633");
    EXPECT_EQ(host.body_background_style_get(), 0x336699u);
    // An unreadable colour on the body is told apart from a missing one: no declaration reads as
    // white, 0xFFFFFF, but a value the reader does not take gives 0xFFFFFFFF. background_get()
    // makes no such difference and answers white for both.
    element_style_text_set(host.tree(), kx::HtmlDocTree::BODY, "background-color: nonsense");
    EXPECT_EQ(host.body_background_style_get(), 0xFFFFFFFFu);
}

TEST_F(TextFormatTest, FontFaceWrapsASelectionThatIsNotOneElement)
{
    struct Row {
        const char* body;
        const char* after;
    };
    const Row rows[] = {
        // Part of a paragraph: a new SPAN takes the face.
        {"<p>a[bc]d</p>", "<p>a<span style=\"font-family: Arial\">bc</span>d</p>"},
        // Exactly one element's content: that element takes it.
        {"<p>a<em>[bc]</em>d</p>", "<p>a<em style=\"font-family: Arial\">bc</em>d</p>"},
        // A bare caret: its element.
        {"<p>a|bcd</p>", "<p style=\"font-family: Arial\">abcd</p>"},
        {"<p>a<em>b|c</em>d</p>", "<p>a<em style=\"font-family: Arial\">bc</em>d</p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        open(r.body);
        // Taken after open(), when the marks are already out of the markup, so it is the state
        // that undo has to bring back.
        const std::string before = body();
        EXPECT_EQ(host.font_face_style_set("Arial"), BH_S_OK);
        EXPECT_EQ(body(), r.after);
        // One step, wrap and style together.
        EXPECT_EQ(host.designer()->undo_title(), "Set Font Face");
        host.undo();
        EXPECT_EQ(body(), before);
        // With nothing left to undo after one undo(), the wrap and the style cannot have been
        // recorded as two steps.
        EXPECT_FALSE(host.designer()->can_undo());
    }
    // The size setter wraps a partial selection in the same way as the face setter, and its number
    // is in points: 12 is written as "12pt".
    open("<p>a[bc]d</p>");
    EXPECT_EQ(host.font_size_style_set(12), BH_S_OK);
    EXPECT_EQ(body(), "<p>a<span style=\"font-size: 12pt\">bc</span>d</p>");
}

TEST_F(TextFormatTest, FormatTextWritesOnlyChangedFieldsAsOneUndoStep)
{
    open("<p style=\"color: #FF0000; text-decoration: underline\">a[bc]d</p>");
    const std::string original = body();
    // The reading serves as the baseline: text_format_apply() compares the wanted values with it
    // and writes the fields that differ. The selection lies inside the P, so the colour and the
    // underline come from the P's style, and 96 is the alignment read where the paragraph sets
    // none.
    const TextFormatValues read = text_format_read(host);
    EXPECT_EQ(read.color, 0x0000FFu);
    EXPECT_TRUE(read.underline);
    EXPECT_EQ(read.alignment, 96);

    // Nothing changed: nothing written, no undo step.
    EXPECT_EQ(text_format_apply(host, read, read), BH_S_OK);
    EXPECT_EQ(body(), original);
    EXPECT_FALSE(host.designer()->can_undo());

    // Starting from a copy of the reading makes the four fields assigned below the only
    // differences. Their declarations appear in the order in which they are written, not the order
    // of assignment here: bold is set first, yet font-family leads the expected style.
    TextFormatValues wanted = read;
    wanted.bold = true;
    wanted.font_family = "Courier New";
    wanted.letter_spacing = "1.5px";
    wanted.margin_right = "auto";
    EXPECT_EQ(text_format_apply(host, read, wanted), BH_S_OK);
    // The selection was made one element; the colour and underline that
    // were not touched are not written to it.
    EXPECT_EQ(body(), "<p style=\"color: #FF0000; text-decoration: underline\">a<span style=\"font-family: Courier "
                      "New; font-weight: bold; letter-spacing: 1.5px; margin-right: auto\">bc</span>d</p>");
    EXPECT_EQ(host.designer()->undo_title(), "Format Text");
    // One Ctrl+Z takes the wrap and every written field back.
    HtmlKeyEvent ctrl_z;
    ctrl_z.key_code = 'Z';
    ctrl_z.ctrl = 1;
    // The undo goes in as a key press and not through host.undo(), so this also covers the way
    // from the keyboard to the designer; the true result says the key was taken.
    EXPECT_TRUE(host.key_down(ctrl_z));
    EXPECT_EQ(body(), original);
    EXPECT_FALSE(host.designer()->can_undo());
}

// Subscript is a toggle, so a second command would take it off again. The apply therefore has to
// look at the document's present state as well as at the difference between the reading and the
// wanted values. The second call below passes the old reading, in which subscript is still false,
// to show this.
TEST_F(TextFormatTest, FormatTextTogglesSubscriptOnlyWhereTheDocumentDiffers)
{
    open("<p>a[bc]d</p>");
    const TextFormatValues read = text_format_read(host);
    EXPECT_FALSE(read.subscript);
    TextFormatValues wanted = read;
    wanted.subscript = true;
    wanted.alignment = 97;
    EXPECT_EQ(text_format_apply(host, read, wanted), BH_S_OK);
    EXPECT_TRUE(host.command_state("Subscript"));
    EXPECT_EQ(host.alignment_get(), 97);
    const std::string done = body();
    // Asked again from the same reading: the state already holds, so no
    // second toggle takes it away.
    EXPECT_EQ(text_format_apply(host, read, wanted), BH_S_OK);
    EXPECT_TRUE(host.command_state("Subscript"));
    EXPECT_EQ(body(), done);
}

// ----- The window -----

std::string text(kx::Control* c)
{
    kx::String t;
    if (c)
        c->text_get(t);
    // A kx::String is a pointer with a length, so the copy goes by the length and does not look
    // for a terminator. A missing control, null data and an empty text all come out as "", which
    // makes a missing control show up as a failed comparison and not as a crash.
    return t.data && t.length > 0 ? std::string(t.data, size_t(t.length)) : "";
}

std::string title(kx::Control* c)
{
    return c && c->title_get().data ? std::string(c->title_get().data, size_t(c->title_get().length)) : "";
}
std::string tip(kx::Control* c)
{
    return c && c->tip_text().data ? std::string(c->tip_text().data, size_t(c->tip_text().length)) : "";
}

TEST_F(TextFormatTest, WindowHoldsTheGroupsLabelsAndTips)
{
    // The window is constructed but not created: its controls, captions, tips and list entries are
    // there from the constructor on.
    TextFormatWindow w;
    std::vector<std::string> groups;
    std::vector<std::string> labels;
    // The names are collected in the order of the form's controls and compared as whole lists, so
    // moving, adding or removing a group box or label in the window changes the result here too.
    for (int i = 0; i < w.form.count(); ++i) {
        kx::Control* c = w.form.control_get(i);
        if (dynamic_cast<kx::GroupboxControl*>(c))
            groups.push_back(text(c));
        else if (dynamic_cast<kx::TextControl*>(c))
            labels.push_back(text(c));
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Font", "Color", "Style", "Positioning"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Font face:", "Font size:", "Foreground:", "Background:",
                                                "Justification:", "Line spacing:", "Letter spacing:",
                                                "Word spacing:", "Left indent:", "Right indent:"}));
    struct Tip {
        kx::Control* control;
        const char* title;
        const char* text;
    };
    // Pairs each control member with its tooltip's title and text, which also catches a member
    // that points to the wrong control.
    const Tip tips[] = {
        {w.font_face, "Font Face", "The name of the font."},
        {w.font_size, "Font Size", "The height of the font."},
        {w.foreground, "Foreground", "The foreground color of the text."},
        {w.background, "Background", "The background color of the text."},
        {w.bold, "Bold", "If checked, the text is bold."},
        {w.underline, "Underline", "If checked, the text is underlined."},
        {w.italic, "Italics", "If checked, the text is italicized."},
        {w.strikeout, "Strikeout", "If checked, a line is drawn through the text."},
        {w.subscript, "Subscript", "If checked, the text is smaller and below the baseline."},
        {w.superscript, "Superscript", "If checked, the text is smaller and above the baseline."},
        {w.small_caps, "Small Caps", "If checked, lower case letters are drawn as smaller upper case letters."},
        {w.justification, "Justification", "The horizontal alignment of the text."},
        {w.line_spacing, "Line Spacing", "The vertical distance between each line of text."},
        {w.letter_spacing, "Letter Spacing", "The distance that is added between each character."},
        {w.word_spacing, "Word Spacing", "The distance that is added between each word."},
        {w.left_indent, "Left Indent", "The margin on the left side of the text."},
        {w.right_indent, "Right Indent", "The margin on the right side of the text."},
    };
    for (const Tip& t : tips) {
        SCOPED_TRACE(t.title);
        EXPECT_EQ(title(t.control), t.title);
        EXPECT_EQ(tip(t.control), t.text);
    }
    // The lists are pinned by their texts, their length or their first entry, so a change to the
    // choices offered has to be made here as well.
    EXPECT_EQ(w.justification->list.entry_texts_get(), (std::vector<std::string>{"Left", "Right", "Center", "Full"}));
    EXPECT_EQ(w.font_size->list.entry_texts_get().size(), 18u);
    EXPECT_EQ(w.line_spacing->list.entry_texts_get().front(), "normal");
    EXPECT_EQ(w.letter_spacing->list.entry_texts_get().size(), 10u);
    EXPECT_EQ(w.left_indent->list.entry_texts_get().front(), "auto");
}

// Values go in through values_set() and come out through values_get() on a window that is not
// created, so the controls have to hold them without being on screen. The colour 0x123456 has
// three different bytes, so an exchange of red and blue would show as 0x563412.
TEST_F(TextFormatTest, WindowGivesBackWhatItShowedUnlessChanged)
{
    TextFormatWindow w;
    TextFormatValues v;
    v.font_family = "Arial";
    v.font_size = "12pt";
    v.color = 0x123456;
    v.background = 0xFFFFFF;
    v.italic = true;
    v.alignment = 98;
    v.line_height = "normal";
    v.margin_left = "1.5em";
    w.values_set(v);
    EXPECT_EQ(w.foreground->color, 0x123456u);
    TextFormatValues back = w.values_get();
    EXPECT_EQ(back.font_family, "Arial");
    EXPECT_EQ(back.font_size, "12pt");
    EXPECT_EQ(back.color, 0x123456u);
    EXPECT_TRUE(back.italic);
    EXPECT_EQ(back.alignment, 98);
    EXPECT_EQ(back.line_height, "normal");
    EXPECT_EQ(back.margin_left, "1.5em");
    // The colour fields give back the colour they hold.
    w.background->color_set(0xFF0000, 0);
    // The entry is chosen by its alignment value and not by its place in the list: the list has
    // four entries, and 100 comes back unchanged as the alignment.
    w.justification->value_select(100);
    back = w.values_get();
    EXPECT_EQ(back.color, 0x123456u);
    EXPECT_EQ(back.background, 0xFF0000u);
    EXPECT_EQ(back.alignment, 100);
}

TEST_F(TextFormatTest, WindowShowsTheValuesOnceUp)
{
    TextFormatWindow w;
    TextFormatValues v;
    v.bold = true;
    v.small_caps = true;
    v.font_size = "14pt";
    v.alignment = 97;
    // The values are set before create(), so this checks that creating and showing the window
    // keeps them and does not put the controls back to their defaults. Alignment 97 then shows as
    // the entry "Center".
    w.values_set(v);
    ASSERT_TRUE(w.create(nullptr, "Text Format"));
    w.show();
    EXPECT_TRUE(w.bold->is_checked());
    EXPECT_FALSE(w.underline->is_checked());
    EXPECT_TRUE(w.small_caps->is_checked());
    EXPECT_EQ(text(w.font_size), "14pt");
    EXPECT_EQ(text(w.justification), "Center");
    const TextFormatValues back = w.values_get();
    EXPECT_TRUE(back.bold);
    EXPECT_EQ(back.alignment, 97);
    w.destroy(kx::CLOSE_FINAL);
}

// The command, answered from the window's shown hook.
std::function<void(TextFormatWindow&)> g_answer;
// Counts the windows the hook has seen; the test sets it to zero first and expects exactly one
// after its first call.
int g_shown = 0;
std::string g_title;

// Called when a prompt window is shown. It captures nothing, so the test hands over its answer
// through g_answer and reads the count and title back from the globals. An answer has to post OK
// or Cancel itself, because the hook returns straight after it. A window of another type, or one
// without an answer set, is cancelled so that it does not stay open waiting for a user.
void format_shown(kx::WindowBase& w)
{
    ++g_shown;
    g_title = w.title.data ? std::string(w.title.data, size_t(w.title.length)) : "";
    auto* t = dynamic_cast<TextFormatWindow*>(&w);
    if (t && g_answer) {
        g_answer(*t);
        return;
    }
    w.command_post(kx::FORM_COMMAND_CANCEL);
}

TEST_F(TextFormatTest, CommandWritesWhatTheUserChangedOnOk)
{
    // The hook is shared by all prompts, so the previous one is kept and put back at the end of
    // the test.
    const kx::PromptShownHook previous = kx::prompt_shown_hook_set(format_shown);
    open("<p style=\"font-size: 9pt\">a|b</p>");
    const std::string original = body();

    g_shown = 0;
    // The box is checked before cancelling, so there is a change that could be written. Cancel
    // must drop it: text_format() answers BH_S_FALSE and the markup stays as it was.
    g_answer = [](TextFormatWindow& t) {
        t.bold->checked_set(true);
        t.command_post(kx::FORM_COMMAND_CANCEL);
    };
    EXPECT_EQ(text_format(host, nullptr), BH_S_FALSE);
    EXPECT_EQ(g_shown, 1);
    EXPECT_EQ(g_title, "Text Format");
    EXPECT_EQ(body(), original);

    std::string shown_size;
    // Reads the size field before changing anything, which shows that the window was filled from
    // the document: the paragraph's 9pt is in the field when the window comes up.
    g_answer = [&shown_size](TextFormatWindow& t) {
        kx::String s;
        t.font_size->text_get(s);
        shown_size.assign(s.data ? s.data : "", size_t(s.length));
        t.bold->checked_set(true);
        t.background->color_set(0xFF0000, 0);
        t.command_post(kx::FORM_COMMAND_OK);
    };
    EXPECT_EQ(text_format(host, nullptr), BH_S_OK);
    EXPECT_EQ(shown_size, "9pt");
    // The size that was not touched stays in front and the two changed fields are added after it,
    // the background first although the bold box was checked first. 0xFF0000 has its high byte in
    // blue, hence "#0000FF".
    EXPECT_EQ(body(), "<p style=\"font-size: 9pt; background-color: #0000FF; font-weight: bold\">ab</p>");
    EXPECT_EQ(host.designer()->undo_title(), "Format Text");
    host.undo();
    EXPECT_EQ(body(), original);

    // The answer holds a reference to shown_size, a local of this test, so it must not stay in the
    // global after the test has ended.
    g_answer = nullptr;
    kx::prompt_shown_hook_set(previous);
}

} // namespace
