// The HTML editor tools' windows, headless, answered from the moment they
// show: Edit Style on a text selection (red, 12pt) and in a table cell
// (its scope rows), the Attribute Editor (values kept per tag, OK and
// Cancel), Insert Button (its preview follows the colour and the boxes;
// the link escaped on insert), Insert Groupbox with its defaults, and
// Insert Smiley (twelve pictures in rows of 5, 5 and 2; the one pressed
// goes in), and View in Browser (a private .htm file handed to the
// desktop's opener).

#include "client/browser/html_tool_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/list/kx_listbox.h"
#include "controls/pickers/kx_color_edit.h"
#include "dialogs/kx_dialog_form.h"
#include "system/process/kx_pump.h"
#include "window/kx_framework.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace ostrel;
using ostrel::test::marks_take;

namespace {

// Each test drives a tool through its menu command and answers the window from the g_on_shown
// hook, which runs while menu_command is still in progress. What the hook collects in the test's
// locals is therefore complete once the command returns.
class HtmlToolWindowsTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
    }
    void TearDown() override
    {
        // The hook is a lambda holding references to the test's locals, which are gone by now, so
        // it is dropped before the base class takes its turn.
        kx::prompt_world::g_on_shown = nullptr;
        PromptTest::TearDown();
    }
    // Loads body into an editable control and turns its marks into the caret or selection: "a|b"
    // puts the caret between a and b, "[two]" selects two. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    void open(RoveVavaControl& c, const std::string& body)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 599, 399));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        // Editing is switched on before the document is loaded; the design mode it should give is
        // checked after the load, before the marks are used.
        c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(c.host().design_mode());
        // From here on the marks are out of the document, so html() gives "ab" for a body written
        // "a|b".
        marks_take(c.host());
    }
    // The status of the read is dropped; callers search the text and print it when the search
    // fails.
    std::string html(RoveVavaControl& c)
    {
        std::string out;
        (void)c.html_get(out);
        return out;
    }
};

// Copies by length and turns a null data pointer into an empty string, since std::string must not
// be built from null.
std::string text_of(kx::Control* c)
{
    kx::String t;
    c->text_get(t);
    return t.data ? std::string(t.data, static_cast<size_t>(t.length)) : "";
}

// Compares the whole caption, colon included, so "Color:" does not find "Border-Top-Color:". The
// pointer leads into w.fields and is good only while that container stands unchanged; null means
// no such caption.
EditStyleWindow::StyleField* field(EditStyleWindow& w, const char* caption)
{
    for (EditStyleWindow::StyleField& f : w.fields)
        if (text_of(f.check) == caption)
            return &f;
    return nullptr;
}

} // namespace

TEST_F(HtmlToolWindowsTest, EditStyleRedAt12pt)
{
    RoveVavaControl c;
    open(c, "<p>one [two] three</p>");
    int shown = 0;
    // The hook is called with a plain WindowBase, so the cast picks out the window under test and
    // leaves others alone.
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* d = dynamic_cast<EditStyleWindow*>(&w);
        if (!d)
            return;
        ++shown;
        EXPECT_EQ(d->fields.size(), 58u);
        EXPECT_NE(field(*d, "Border-Top-Color:"), nullptr);
        EXPECT_TRUE(d->scope_radios[0]->is_checked());
        // A text selection is scoped by the radio buttons; the table of scope rows exists only for
        // a caret in a table cell, as the scope rows test below shows.
        EXPECT_EQ(d->scope_table, nullptr);
        EditStyleWindow::StyleField* colour = field(*d, "Color:");
        EditStyleWindow::StyleField* size = field(*d, "Font-Size:");
        // Inside the hook a failed ASSERT returns from the lambda only, before OK is posted.
        ASSERT_TRUE(colour && size && colour->colour && size->value);
        colour->check->checked_set(true);
        // Colours are held as 0x00BBGGRR, so 0x0000FF is full red and is written to the style as
        // #FF0000.
        colour->colour->color_set(0x0000FF, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
        size->check->checked_set(true);
        (void)size->value->text_set("12pt");
        w.command_post(kx::FORM_COMMAND_OK);
    };
    c.menu_command(11468);
    EXPECT_EQ(shown, 1);
    // Only the two checked fields are written, under their captions' spelling, and the text around
    // the selection stays outside the SPAN.
    EXPECT_NE(html(c).find("<p>one <span style=\"Color:#FF0000;Font-Size:12pt;\">two</span> three</p>"),
              std::string::npos)
        << html(c);
    c.window_detach();
}

// The help an editor's opener gives its Attribute Editor and Edit Style:
// each window opens on its own topic of the document; none without it.
TEST_F(HtmlToolWindowsTest, TheToolWindowsTakeTheHelpTheEditorIsGiven)
{
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "none");
        RoveVavaControl c;
        open(c, "<p id=\"p\">one [two] three</p>");
        if (given) {
            c.attribute_editor_help_document = c.style_editor_help_document = "help37129.qdfc";
            c.attribute_editor_help_topic = "attribute editor";
            c.style_editor_help_topic = "style editor";
        }
        std::vector<std::string> seen;
        kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
            if (!dynamic_cast<EditStyleWindow*>(&w) && !dynamic_cast<AttributeEditorWindow*>(&w))
                return;
            // With no help given the strings may have null data; both halves then come out empty
            // and the entry is just "|".
            const auto text = [](const kx::String& t) { return t.data ? std::string(t.data, size_t(t.length)) : ""; };
            seen.push_back(text(w.help_document) + "|" + text(w.help_topic));
            // Cancel leaves the document as it was, so the second command meets the same selection
            // as the first.
            w.command_post(kx::FORM_COMMAND_CANCEL);
        };
        c.menu_command(11468);
        c.menu_command(11469);
        // The entries stand in the order of the two commands: Edit Style first, the Attribute
        // Editor second.
        EXPECT_EQ(seen, given ? (std::vector<std::string>{"help37129.qdfc|style editor",
                                                          "help37129.qdfc|attribute editor"})
                              : (std::vector<std::string>{"|", "|"}));
        c.window_detach();
    }
}

TEST_F(HtmlToolWindowsTest, EditStyleScopeRowsInACell)
{
    RoveVavaControl c;
    open(c, "<table><tr><td>a|b</td></tr></table>");
    std::vector<std::string> rows;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* d = dynamic_cast<EditStyleWindow*>(&w);
        if (!d)
            return;
        ASSERT_NE(d->scope_table, nullptr);
        // The fields come back as they were last used: none checked here.
        for (EditStyleWindow::StyleField& f : d->fields)
            f.check->checked_set(false);
        // Keeps each row's text up to its first blank, which is the tag name; a row without a
        // blank is kept whole.
        for (const kx::ListboxEntry& e : d->scope_table->entries)
            rows.push_back(e.text.substr(0, e.text.find(' ')));
        // Only the innermost row, the TD, starts out checked, so OK styles the cell and none of
        // its parents.
        EXPECT_EQ(d->scope_rows_checked(), std::vector<size_t>{0});
        EditStyleWindow::StyleField* colour = field(*d, "Color:");
        colour->check->checked_set(true);
        colour->colour->color_set(0x0000FF, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
        w.command_post(kx::FORM_COMMAND_OK);
    };
    c.menu_command(11468);
    EXPECT_EQ(rows, (std::vector<std::string>{"TD", "TR", "TBODY", "TABLE", "BODY"}));
    EXPECT_NE(html(c).find("<td style=\"Color:#FF0000;\">ab</td>"), std::string::npos) << html(c);
    // The unstyled tags show that the unchecked rows were left alone. The TBODY was not in the
    // source; the parser supplies it, which is also why it has a scope row.
    EXPECT_NE(html(c).find("<table><tbody><tr>"), std::string::npos) << html(c);
    c.window_detach();
}

TEST_F(HtmlToolWindowsTest, AttributeEditorKeepsValuesPerTag)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        RoveVavaControl c;
        open(c, "<div id=\"outer\"><p id=\"inner\">te|xt</p></div>");
        // Taken after the marks are gone, so it can be compared whole with the document after
        // Cancel.
        const std::string before = html(c);
        kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
            auto* d = dynamic_cast<AttributeEditorWindow*>(&w);
            if (!d)
                return;
            ASSERT_EQ(d->tag_list->count(), 3); // p, div, body
            // Finds a row by the start of its text, "id = ", so the test does not depend on the
            // order of the attributes; -1 when there is none.
            const auto row_of = [&](const char* name) {
                for (int i = 0; i < d->table->count(); ++i)
                    if (d->table->entries[static_cast<size_t>(i)].text.rfind(std::string(name) + " = ", 0) == 0)
                        return i;
                return -1;
            };
            // The second tag's id typed, then the first shown, then back.
            (void)d->tag_list->select(1, 0);
            (void)d->list_changed(d->tag_list, 0);
            const int row = row_of("id");
            ASSERT_GE(row, 0);
            (void)d->table->select(row, 0);
            (void)d->list_changed(d->table, 0);
            // Choosing a row puts that attribute's present value in the edit box, ready to be
            // typed over.
            EXPECT_EQ(text_of(d->value), "outer");
            (void)d->value->text_set("box");
            (void)d->tag_list->select(0, 0);
            (void)d->list_changed(d->tag_list, 0);
            (void)d->tag_list->select(1, 0);
            (void)d->list_changed(d->tag_list, 0);
            // Nothing confirmed the typed value explicitly: leaving the tag has to store it, and
            // coming back has to fill the table from what was stored rather than from the
            // document.
            EXPECT_EQ(d->table->entries[static_cast<size_t>(row_of("id"))].text, "id = box");
            w.command_post(ok ? kx::FORM_COMMAND_OK : kx::FORM_COMMAND_CANCEL);
        };
        c.menu_command(11469);
        if (ok) {
            // The paragraph's own id is still "inner": the value went to the tag it was typed for
            // and to no other.
            EXPECT_NE(html(c).find("<div id=\"box\"><p id=\"inner\">"), std::string::npos) << html(c);
        } else {
            EXPECT_EQ(html(c), before);
        }
        c.window_detach();
    }
    // No element at the caret: the box.
    RoveVavaControl c;
    // This control is created but given no document, so there is no element for the command to
    // work on.
    ASSERT_TRUE(c.ensure_created());
    c.menu_command(11469);
}

TEST_F(HtmlToolWindowsTest, ButtonPreviewFollowsTheColour)
{
    // Created directly rather than through the menu command, so the test itself must pump the
    // messages that the window's controls post.
    InsertButtonWindow w;
    ASSERT_TRUE(w.create(&window, "Insert Button"));
    w.show();
    EXPECT_NE(w.preview_html.find("background-color: #C0C0C0;"), std::string::npos);
    EXPECT_NE(w.preview_html.find("font-variant: small-caps;"), std::string::npos);
    std::string shown;
    // preview_html is the text the window built; reading the preview control as well shows that
    // the text was really loaded there.
    ASSERT_TRUE(w.preview->html_get(shown));
    EXPECT_NE(shown.find("C0C0C0"), std::string::npos);
    // A colour chosen posts the window's colour command.
    w.background->color_set(0x0000FF, 0);
    (void)kx::messages_pump();
    EXPECT_NE(w.preview_html.find("background-color: #FF0000;"), std::string::npos) << w.preview_html;
    ASSERT_TRUE(w.preview->html_get(shown));
    EXPECT_NE(shown.find("FF0000"), std::string::npos);
    // The box's change also reaches the preview through a posted message, so the check has to wait
    // for the pump.
    w.small_caps->checked_set(false);
    (void)kx::messages_pump();
    EXPECT_EQ(w.preview_html.find("small-caps"), std::string::npos);
    (void)w.text->text_set("Buy <now>");
    // The test calls the change handler itself after setting the text. The typed angle brackets
    // must arrive as entities, or "<now>" would become a tag in the preview.
    w.control_change_after(w.text);
    EXPECT_NE(w.preview_html.find("Buy &lt;now&gt;</span>"), std::string::npos);
    w.close_and_clear();
}

TEST_F(HtmlToolWindowsTest, ButtonAndGroupboxInserts)
{
    RoveVavaControl c;
    open(c, "<p>x|y</p>");
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        if (auto* d = dynamic_cast<InsertButtonWindow*>(&w)) {
            (void)d->text->text_set("Go");
            (void)d->link->text_set("http://example.test/?a=1&b=\"2\"");
            w.command_post(kx::FORM_COMMAND_OK);
        }
    };
    c.menu_command(16344);
    // The ampersand becomes &amp; and the quotes &quot;, so a quote in the link cannot end the
    // href value early.
    EXPECT_NE(html(c).find("<a href=\"http://example.test/?a=1&amp;b=&quot;2&quot;\" style=\"text-decoration: none\">"),
              std::string::npos)
        << html(c);
    EXPECT_NE(html(c).find(">Go</span></a>"), std::string::npos) << html(c);
    c.window_detach();

    RoveVavaControl g;
    open(g, "<p>[boxed]</p>");
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        // This window is recognised by its title. The data pointer is tested first because a
        // std::string cannot be made from null.
        if (auto* d = dynamic_cast<kx::DialogWindow*>(&w); d && w.title.data && std::string(w.title.data) == "Insert Groupbox")
            w.command_post(kx::FORM_COMMAND_OK);
    };
    g.menu_command(16330);
    EXPECT_NE(html(g).find("<fieldset style=\"padding-left: .5em"), std::string::npos) << html(g);
    g.window_detach();
}

TEST_F(HtmlToolWindowsTest, SmileyPickerRows)
{
    const std::string folder = test_world::temp_folder("smileys");
    // The smiley list and folder outlive a control, so they are cleared here and again at the end
    // to keep tests apart.
    smiley_list_reset();
    smiley_folder_set(folder);
    RoveVavaControl c;
    open(c, "<p>x|</p>");
    // No pictures: the box names the folder.
    c.menu_command(16320);
    ASSERT_EQ(kx::prompt_world::g_boxes.size(), 1u);
    EXPECT_NE(kx::prompt_world::g_boxes[0].find("The smilies are missing from this directory:  " + folder),
              std::string::npos);
    const char* names[] = {"a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", "a09", "a10", "lol", "winking"};
    // The pictures arrive only after the first command found none, so the second command must look
    // in the folder again. The output of convert is ignored; a picture it failed to make shows up
    // as a wrong button count.
    for (const char* n : names)
        (void)test_support::command_output("convert -size 8x8 xc:orange " + folder + "/" + n + ".png");
    std::vector<int> tops;
    std::vector<std::string> labels;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* d = dynamic_cast<kx::DialogWindow*>(&w);
        if (!d || !w.title.data || std::string(w.title.data) != "Insert Smiley")
            return;
        // Every button except Cancel is taken for a picture, in the order of the form's controls;
        // the row count below relies on that order.
        for (int i = 0; i < d->form.count(); ++i)
            if (auto* b = dynamic_cast<kx::ButtonControl*>(d->form.control_get(i)); b && text_of(b) != "Cancel") {
                kx::Rect r;
                tops.push_back(b->rect_get(r).top);
                labels.push_back(text_of(b));
            }
        // The eleventh: "Lol  :D".
        for (int i = 0; i < d->form.count(); ++i)
            if (auto* b = dynamic_cast<kx::ButtonControl*>(d->form.control_get(i)); b && text_of(b) == "Lol  :D")
                (void)d->control_command(b);
    };
    // The hook posts no OK this time: pressing a picture both chooses it and ends the window.
    c.menu_command(16320);
    ASSERT_EQ(tops.size(), 12u);
    std::vector<int> rows;
    // A new row begins whenever a button's top differs from the one before, so twelve buttons at
    // three heights are counted as 5, 5 and 2.
    for (size_t i = 0; i < tops.size(); ++i) {
        if (i == 0 || tops[i] != tops[i - 1])
            rows.push_back(0);
        ++rows.back();
    }
    EXPECT_EQ(rows, (std::vector<int>{5, 5, 2}));
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Winking  ;)"), labels.end());
    EXPECT_NE(html(c).find("lol.png"), std::string::npos) << html(c);
    EXPECT_NE(html(c).find("height: 1em; vertical-align: middle"), std::string::npos) << html(c);
    c.window_detach();
    smiley_list_reset();
    smiley_folder_set("");
}

TEST_F(HtmlToolWindowsTest, ViewInBrowserWritesAPrivateFile)
{
    test_world::FakeOpener opener("viewopen");
    ASSERT_FALSE(opener.folder.empty());
    RoveVavaControl c;
    open(c, "<p>shown &amp; kept|</p>");
    c.menu_command(11278);
    // Reading the record also empties it: the check at the end expects nothing although this
    // opening was recorded. Read it once and keep the result.
    const std::vector<std::string> opened = opener.recorded();
    // If nothing was opened, the first message box, if there was one, is printed as the likely
    // reason.
    ASSERT_EQ(opened.size(), 1u) << (kx::prompt_world::g_boxes.empty() ? "" : kx::prompt_world::g_boxes[0]);
    const std::string& path = opened[0];
    EXPECT_EQ(path.substr(path.size() - 4), ".htm");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(test_world::read_all(path).find("shown &amp; kept"), std::string::npos);
    EXPECT_TRUE(kx::prompt_world::g_boxes.empty());
    c.window_detach();
    // An empty document opens nothing.
    RoveVavaControl empty;
    ASSERT_TRUE(empty.ensure_created());
    empty.menu_command(11278);
    EXPECT_TRUE(opener.recorded().empty());
}

TEST_F(HtmlToolWindowsTest, BrowserWindowFlags)
{
    // Flag 4: the browser may not download pictures; without it, it may.
    for (const uint32_t flags : {7u, 3u}) {
        SCOPED_TRACE(flags);
        BrowserWindow w;
        ASSERT_TRUE(w.open(&window, "Browser", "<p>page<img src=\"http://127.0.0.1:9/x.png\"></p>", flags));
        // The bit 0x10 must be set exactly when flag 4 is absent: clear for 7, set for 3.
        EXPECT_EQ((w.control.host().download_flags() & 0x10u) != 0, (flags & 4u) == 0);
        std::string shown;
        // The page's text has to load under both settings; the flag concerns its pictures alone.
        ASSERT_TRUE(w.control.html_get(shown));
        EXPECT_NE(shown.find("page"), std::string::npos);
        w.destroy(kx::CLOSE_FINAL);
    }
    // Print HTML of an empty text opens nothing and answers false.
    EXPECT_FALSE(html_print(std::string(), u"header"));
}
