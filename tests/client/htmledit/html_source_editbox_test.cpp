// The HTML source editor, headless: its construction, the context menu by
// text, clipboard and menu source, the options menu's "Display toolbar"
// and the commands that go to the pane, the three pastes (UTF-16 text as
// references, unmodified in the code page, text with its tabs expanded),
// the tools that change nothing recording nothing, the line-break window,
// Validate CSS without a sheet, View in browser's private "temp.htm"
// (gone when the program ends), opening ".eml" files and UTF-16 files,
// the two paste settings and the plain-text runs the spell check sees.

#include "client/htmledit/html_source_editbox.h"

#include "client/browser/html_tool_windows.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/runtime/kx_product.h"
#include "system/config/kx_speller.h"
#include "system/shell/kx_shell_folders.h"
#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_input_window.h"
#include "files/io/kx_temp_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include "tests/dialogs/prompt_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ostrel;
using kx::prompt_world::g_boxes;
using kx::prompt_world::g_on_shown;

namespace {

using Texts = std::vector<std::string>;

// The popup menu's entries as shown, and a command to choose there.
Texts g_shown;
// Keyed by the captions leading to the submenu, joined with a slash: the entries under "Editbox
// options" are at that key, and those of a submenu "X" inside it at "Editbox options/X".
std::map<std::string, Texts> g_submenus;
std::vector<int> g_checked;

// Walks the menu depth first. An entry that opens a submenu is listed in its parent's list and its
// contents under the longer path, while checked ids from every level go into the one list. It only
// appends, so a caller that wants a fresh picture clears the lists first.
void record(kx::Menu& menu, const std::string& path)
{
    for (int i = 0; i < menu.count(); ++i) {
        kx::MenuOption* o = menu.at(i);
        const kx::String t = o->text_get();
        const std::string text = o->is_separator() ? "-" : std::string(t.data ? t.data : "", size_t(t.length));
        if (path.empty())
            g_shown.push_back(text);
        else
            g_submenus[path].push_back(text);
        if (o->checked_get())
            g_checked.push_back(o->command_id);
        if (o->submenu)
            record(*o->submenu, path.empty() ? text : path + "/" + text);
    }
}

// Stands in for opening the pop-up: it notes the menu's contents and returns at once with no
// option chosen. The tests therefore never wait on a menu and run the commands themselves through
// menu_command.
kx::MenuOption* record_popup(kx::WindowBase*, const kx::Point*, const kx::Rect*, kx::Menu* menu, uint32_t,
                             kx::Control*)
{
    g_shown.clear();
    g_submenus.clear();
    g_checked.clear();
    record(*menu, "");
    return nullptr;
}

// Matched by exact caption, including the shortcut after the tab, so an entry whose wording or
// shortcut changes looks like a missing one. The filter below keeps the order of the menu, not of
// this list, so comparing its result also checks how the menu is sorted.
const Texts k_html_entries = {"Compress HTML",
                              "Insert line-breaks",
                              "Neutralize characters",
                              "Paste HTML code\tCtrl+V",
                              "Paste text\tCtrl+Alt+V",
                              "Paste unmodified\tCtrl+Shift+V",
                              "Reformat",
                              "Validate CSS",
                              "Validate HTML",
                              "Verify links",
                              "View in browser\tCtrl+P"};

// The HTML entries among the shown ones, in their order.
Texts html_entries(const Texts& shown)
{
    Texts out;
    for (const std::string& s : shown)
        if (std::find(k_html_entries.begin(), k_html_entries.end(), s) != k_html_entries.end())
            out.push_back(s);
    return out;
}

// Copies by length, not up to a zero byte, and gives an empty string for null data or a length of
// zero.
std::string str(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Hands over the count of UTF-16 units, so a zero unit inside the text does not end it here.
kx::String wide(const std::u16string& u)
{
    kx::String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// A failed ASSERT in a helper leaves only the helper. The calling test is marked as failed but
// goes on with whatever the clipboard then holds.
void clipboard_put_w(const std::u16string& text) { ASSERT_TRUE(kx::clipboard_set_text_w(wide(text))); }

void clipboard_put(const std::string& text)
{
    kx::String s;
    s.set(text.data(), int(text.size()));
    ASSERT_TRUE(kx::clipboard_set_text(s));
}

// A pane as the editor sees it: an owner control that converts pasted text
// its own way, keeps the show-toolbar setting and takes the commands the
// editor passes on.
class FakePane : public kx::Control, public HtmlSourcePane {
public:
    bool shown = true;
    std::vector<int> commands;
    std::vector<std::string> converted;
    // Replaces the text by a fixed marker of seven characters. Finding that marker in the editor
    // proves that the pane's conversion was used and not the editor's own, and the noted word
    // tells which text width the pane was given.
    void pasted_text_to_html(kx::String& text, bool is_wide) override
    {
        converted.push_back(is_wide ? "wide" : "narrow");
        text.set("<pane/>", 7);
    }
    bool source_toolbar_shown() const override { return shown; }
    void source_toolbar_show_set(bool on) override { shown = on; }
    // Answers true, meaning handled, and keeps the id so that a test can tell which commands came
    // up from the editor.
    bool menu_command(int id) override
    {
        commands.push_back(id);
        return true;
    }
};

class HtmlSourceEditboxTest : public kx::prompt_world::PromptTest {
public:
    // Declared before the editor and so destroyed after it: the parent window outlives its child
    // even apart from the detach in TearDown.
    kx::AttachedWindow window;
    HtmlSourceEditbox editor;

    // The base fixture is set up first and torn down last. The clipboard is emptied on both sides
    // because its contents outlive a single test, and the window gets its native handle before the
    // editor is placed in it.
    void SetUp() override
    {
        PromptTest::SetUp();
        kx::clipboard_clear();
        kx::popup_menu_open_set(record_popup);
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
        place(editor);
    }
    void TearDown() override
    {
        editor.window_detach();
        kx::popup_menu_open_set(nullptr);
        kx::clipboard_clear();
        PromptTest::TearDown();
    }
    // Gives a control what it needs to act as a live child: parent, rectangle, visibility and a
    // layout. The pane test uses it for the pane, and again for the editor once that has left the
    // pane.
    void place(kx::Control& c)
    {
        c.parent_set(&window);
        c.rect_set(kx::Rect(0, 0, 399, 299));
        c.shown_set(true);
        c.layout();
    }
    // Showing the menu runs record_popup before the call returns, so g_shown already describes
    // this text when it is filtered.
    Texts menu_for(const std::string& text)
    {
        editor.text_set(text.c_str());
        editor.context_menu_show(10, 10, int32_t(0x80000000), int32_t(0x80000000), 0);
        return html_entries(g_shown);
    }
    std::string text() { return str(editor.text_raw_get()); }
    // Pumps the queued messages after the key, so that anything the key left in the queue is done
    // before the caller looks at the text.
    void keys(uint32_t key, uint32_t modifiers)
    {
        editor.key_down(key, modifiers);
        kx::messages_pump_no_input();
    }
};

// The values checked here are the starting point of the other tests: tabs converted at width 8,
// and View in browser off until a test turns it on.
TEST_F(HtmlSourceEditboxTest, ConstructionGivesAFixedPitchUnwrappedEditorWithTheToolsButton)
{
    EXPECT_TRUE(editor.multiline());
    EXPECT_TRUE(editor.flag_test(kx::CONTROL_FIXED_PITCH));
    EXPECT_EQ(editor.layout_text.wrap, 0);
    EXPECT_EQ(std::u16string(editor.file_filter), u"HTML Files (*.htm;*.html)");
    EXPECT_EQ(std::u16string(editor.default_extension), u"htm");
    ASSERT_EQ(editor.feature_buttons.count, 1);
    kx::ButtonControl* tools = editor.feature_button_get(0);
    ASSERT_NE(tools, nullptr);
    kx::String caption;
    EXPECT_EQ(str(tools->text_get(caption)), "Tools");
    EXPECT_EQ(tools->command, HTML_SOURCE_COMMAND_TOOLS);
    EXPECT_TRUE(editor.paste_tabs);
    EXPECT_EQ(editor.paste_tab_width, 8);
    EXPECT_FALSE(editor.view_in_browser);
    // The button opens the context menu.
    editor.text_set("<p>x</p>");
    // Emptied first, because entries left from an earlier menu would satisfy the check below even
    // if the button opened nothing.
    g_shown.clear();
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_TOOLS));
    EXPECT_FALSE(html_entries(g_shown).empty());
}

TEST_F(HtmlSourceEditboxTest, ContextMenuEntriesByTextClipboardAndSource)
{
    struct Row {
        const char* note;
        const char* text;
        const char* clipboard; // null: empty
        bool view_in_browser;
        bool disabled;
        Texts expected;
    };
    // The rows separate three conditions. Tools need text that is more than blanks, the pastes
    // need something on the clipboard, and View in browser needs both its flag and such text: the
    // first two rows set the flag and still do not get the entry. A disabled editor loses them
    // all, whatever else holds.
    const Row rows[] = {
        {"empty editor, empty clipboard: no HTML entry", "", nullptr, true, false, {}},
        {"blanks only count as empty; text on the clipboard offers the pastes", " \t\r\n ", "x", true, false,
         {"Paste HTML code\tCtrl+V", "Paste text\tCtrl+Alt+V", "Paste unmodified\tCtrl+Shift+V"}},
        {"text, no clipboard, no browser", "<p>x</p>", nullptr, false, false,
         {"Compress HTML", "Insert line-breaks", "Neutralize characters", "Reformat", "Validate CSS", "Validate HTML",
          "Verify links"}},
        {"everything", "<p>x</p>", "y", true, false,
         {"Compress HTML", "Insert line-breaks", "Neutralize characters", "Paste HTML code\tCtrl+V",
          "Paste text\tCtrl+Alt+V", "Paste unmodified\tCtrl+Shift+V", "Reformat", "Validate CSS", "Validate HTML",
          "Verify links", "View in browser\tCtrl+P"}},
        {"disabled: none", "<p>x</p>", "y", true, true, {}},
    };
    // One editor serves all rows, so clipboard, flag and enabled state are set anew each time.
    // Otherwise a row would inherit the pastes of the row before it.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        kx::clipboard_clear();
        if (r.clipboard)
            clipboard_put(r.clipboard);
        editor.view_in_browser = r.view_in_browser;
        editor.enabled_set(!r.disabled);
        EXPECT_EQ(menu_for(r.text), r.expected);
    }
    // The last row left the editor disabled. Its clipboard text and its browser flag stay in
    // force, which is why the pastes and View in browser are expected in the menu built next.
    editor.enabled_set(true);
    // Built into another menu (not the pop-up): no validation or link entries.
    kx::Menu other;
    editor.text_set("<p>x</p>");
    ASSERT_TRUE(editor.context_menu_fill(other, 2, 0));
    g_shown.clear();
    record(other, "");
    EXPECT_EQ(html_entries(g_shown), (Texts{"Compress HTML", "Insert line-breaks", "Neutralize characters",
                                            "Paste HTML code\tCtrl+V", "Paste text\tCtrl+Alt+V",
                                            "Paste unmodified\tCtrl+Shift+V", "Reformat", "View in browser\tCtrl+P"}));
}

TEST_F(HtmlSourceEditboxTest, ThePaneGetsDisplayToolbarVerifyLinksAndPastedText)
{
    // SetUp has already put the editor straight into the window. It has to leave before it can
    // become a subcontrol of the pane.
    editor.window_detach();
    FakePane pane;
    place(pane);
    pane.subcontrol_add(&editor);
    editor.parent_set(&window);
    // FakePane has two bases, so its HtmlSourcePane part lies at another address than the Control
    // part. The cast picks the pointer that pane_get is expected to return.
    ASSERT_EQ(editor.pane_get(), static_cast<HtmlSourcePane*>(&pane));
    editor.text_set("<p>x</p>");
    editor.context_menu_show(10, 10, int32_t(0x80000000), int32_t(0x80000000), 0);
    const Texts options = g_submenus["Editbox options"];
    EXPECT_NE(std::find(options.begin(), options.end(), "Display toolbar"), options.end());
    // The entry is checked because the fake pane starts with its toolbar shown. The id is looked
    // up in g_checked, which also collects from submenus.
    EXPECT_NE(std::find(g_checked.begin(), g_checked.end(), HTML_SOURCE_COMMAND_DISPLAY_TOOLBAR), g_checked.end());
    // "Display toolbar" toggles the pane's setting.
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_DISPLAY_TOOLBAR));
    EXPECT_FALSE(pane.shown);
    // Verify links goes up to the pane.
    EXPECT_TRUE(editor.command_send(HTML_SOURCE_COMMAND_VERIFY_LINKS, 0));
    // Exactly one id is expected although Display toolbar ran before it: that command is carried
    // out by the editor through source_toolbar_show_set and is not passed to the pane's
    // menu_command.
    EXPECT_EQ(pane.commands, std::vector<int>{HTML_SOURCE_COMMAND_VERIFY_LINKS});
    // Pasted text is converted by the pane.
    clipboard_put_w(u"plain");
    editor.text_set("");
    EXPECT_TRUE(editor.paste_as_text());
    EXPECT_EQ(pane.converted, std::vector<std::string>{"wide"});
    EXPECT_EQ(text(), "<pane/>");
    // The pane is a local object while the editor belongs to the fixture. The two are parted here
    // so that the editor holds no tie to a pane that ends with this test.
    editor.subcontrol_detach();
    pane.window_detach();
    // Without a pane: no "Display toolbar".
    place(editor);
    EXPECT_EQ(editor.pane_get(), nullptr);
    editor.context_menu_show(10, 10, int32_t(0x80000000), int32_t(0x80000000), 0);
    // Indexing the map creates an empty list when no such submenu was recorded, so the check for
    // the missing entry holds in that case too.
    const Texts alone = g_submenus["Editbox options"];
    EXPECT_EQ(std::find(alone.begin(), alone.end(), "Display toolbar"), alone.end());
}

TEST_F(HtmlSourceEditboxTest, PasteHtmlAndPasteUnmodifiedOfUtf16Text)
{
    struct Row {
        const char* note;
        std::u16string clipboard;
        bool unmodified;
        std::string inserted;
    };
    // The HTML paste writes a reference for each character above ASCII, by name for e acute
    // (U+00E9) and by decimal number for U+4E2D, which is 20013. A surrogate pair counts as one
    // character: U+1F600 becomes 128512, not two references. The unmodified paste writes bytes of
    // the code page instead, so the same e acute becomes the single byte e9.
    const Row rows[] = {
        {"markup as it is, a named character by name", u"<b>caf\u00e9</b>", false, "<b>caf&eacute;</b>"},
        {"a character without a name by number", u"<i>\u4e2d\u20ac</i>", false, "<i>&#20013;&#8364;</i>"},
        {"a pair as one reference, a lone surrogate as U+FFFD", std::u16string(u"a\U0001F600b") + char16_t(0xD800),
         false, "a&#128512;b&#65533;"},
        {"a zero unit never reaches the text", std::u16string(u"x") + char16_t(0) + u"y", false, "xy"},
        {"unmodified: the code page's byte", u"<b>caf\u00e9</b>", true, "<b>caf\xe9</b>"},
        {"unmodified: '?' for what the code page lacks", u"\u4e2d<br>", true, "?<br>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The caret goes between the two brackets. Finding both brackets around the result shows
        // that the paste went in at the caret and replaced nothing.
        editor.text_set("[]");
        editor.caret_move(1, true);
        // The clipboard cuts text at a zero unit: the conversion sees it
        // whole.
        if (r.clipboard.find(char16_t(0)) == std::u16string::npos) {
            clipboard_put_w(r.clipboard);
            if (r.unmodified)
                keys('V', kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT);
            else
                keys('V', kx::KEY_MOD_CTRL);
            EXPECT_EQ(text(), "[" + r.inserted + "]");
            // The flag is down after either shortcut, so an unmodified paste does not turn the
            // next ordinary one into another unmodified paste.
            EXPECT_FALSE(editor.paste_unmodified);
        } else {
            EXPECT_EQ(html_source_paste_html(r.clipboard), "x" + std::string(1, '\0') + "y");
        }
    }
    // 8-bit text alone on the clipboard is pasted as it is.
    kx::clipboard_clear();
    editor.text_set("");
    clipboard_put("<p>&eacute;</p>");
    // This takes the 8-bit route: the text goes in unchanged, and the ampersand of its reference
    // is not escaped a second time.
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_PASTE_HTML));
    EXPECT_EQ(text(), "<p>&eacute;</p>");
    // The conversions on their own.
    EXPECT_EQ(html_source_paste_html(std::u16string(u"a&#0;")), "a");
    // Zero units at the end are dropped, so four units give two bytes.
    EXPECT_EQ(html_source_paste_unmodified(std::u16string(u"ab") + char16_t(0) + char16_t(0), 1252), "ab");
    // Half a surrogate pair has no byte in the code page and becomes a question mark, where the
    // HTML conversion writes the reference for U+FFFD.
    EXPECT_EQ(html_source_paste_unmodified(std::u16string(1, char16_t(0xDC00)), 1252), "?");
}

TEST_F(HtmlSourceEditboxTest, PasteTextExpandsTabsOnRequestAndMakesHtml)
{
    // "a", a tab, "b" at width 8: seven blanks, then the HTML of them.
    EXPECT_EQ(html_source_tabs_expand(std::string("a\tb"), 8), "a       b");
    // A tab always advances at least one column: after eight letters the column is already a tab
    // stop, so the tab fills up to 16 with eight blanks. The line break sets the column back to 0,
    // and the second tab again gives eight.
    EXPECT_EQ(html_source_tabs_expand(std::string("abcdefgh\tx\r\n\ty"), 8), "abcdefgh        x\r\n        y");
    // Columns are counted in characters: the accented letter takes one, which leaves three blanks
    // up to column 4.
    EXPECT_EQ(html_source_tabs_expand(std::u16string(u"\u00e9\tb"), 4), u"\u00e9   b");
    // A width of 0 has no tab stops to reach. The tab then becomes a single blank.
    EXPECT_EQ(html_source_tabs_expand(std::string("\t"), 0), " ");

    std::string title;
    // Runs when the question window appears, from inside the paste call, and has to close the
    // window for that call to return. The cast relies on the tab question being the window shown
    // at this point. The checked box and the 8 come from the editor's own two settings.
    g_on_shown = [&](kx::WindowBase& w) {
        auto& ask = static_cast<kx::TabConversionWindow&>(w);
        title = str(ask.title);
        EXPECT_TRUE(ask.checkbox.is_checked());
        EXPECT_EQ(ask.editbox_get()->int_get(), 8);
        w.key_press(kx::KEY_ENTER, 0);
    };
    clipboard_put("a\tb");
    editor.text_set("");
    keys('V', kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    EXPECT_EQ(title, "Convert tabs to spaces?");
    // The tab after one letter is seven blanks wide. Six become non-breaking references and the
    // last stays a plain blank, because HTML would show a row of plain blanks as one.
    EXPECT_EQ(text(), "a&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; b");

    // Unchecked: the tab stays (the HTML shows it as one blank).
    g_on_shown = [&](kx::WindowBase& w) {
        auto& ask = static_cast<kx::TabConversionWindow&>(w);
        ask.checkbox.toggle(0);
        w.key_press(kx::KEY_ENTER, 0);
    };
    editor.text_set("");
    EXPECT_TRUE(editor.paste_as_text());
    // The answer is stored in the editor, so unchecking the box once changes the setting and not
    // just this paste.
    EXPECT_FALSE(editor.paste_tabs);
    EXPECT_EQ(text(), "a\tb");

    // Cancelled: nothing pasted.
    g_on_shown = [&](kx::WindowBase& w) { w.key_press(kx::KEY_ESCAPE, 0); };
    editor.text_set("");
    // False tells that nothing was inserted. The clipboard still holds the text with the tab from
    // above, so the question is asked again and Escape answers it.
    EXPECT_FALSE(editor.paste_as_text());
    EXPECT_EQ(text(), "");

    // UTF-16 text without tabs asks nothing; markup is escaped, characters
    // from 128 on become references.
    g_on_shown = [&](kx::WindowBase&) { ADD_FAILURE() << "no question without a tab"; };
    clipboard_put_w(u"<b> caf\u00e9");
    editor.text_set("");
    EXPECT_TRUE(editor.paste_as_text());
    EXPECT_EQ(text(), "&lt;b&gt; caf&eacute;");
}

TEST_F(HtmlSourceEditboxTest, ToolsThatChangeNothingRecordNoUndoStep)
{
    struct Row {
        const char* note;
        const char* text;
        std::function<bool(HtmlSourceEditbox&)> tool;
        bool changes;
    };
    // Pairs an input the tool leaves alone with one it changes. For the line breaks the short line
    // has 12 characters and the long one 76, on either side of the limit of 50.
    const Row rows[] = {
        {"compress of compact HTML", "<p>x</p>", [](HtmlSourceEditbox& e) { return e.html_compress(); }, false},
        {"compress of spread HTML", "<p>x</p>\n\n\n<p>y</p>", [](HtmlSourceEditbox& e) { return e.html_compress(); },
         true},
        {"neutralise of ASCII", "<p>plain</p>", [](HtmlSourceEditbox& e) { return e.characters_neutralize(); },
         false},
        {"neutralise of a high character", "<p>caf\xe9</p>",
         [](HtmlSourceEditbox& e) { return e.characters_neutralize(); }, true},
        {"line breaks of short lines", "<p>short</p>",
         [](HtmlSourceEditbox& e) { return e.line_breaks_insert(50); }, false},
        {"line breaks of a long line", "<p>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn</p>",
         [](HtmlSourceEditbox& e) { return e.line_breaks_insert(50); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        editor.text_set(r.text);
        // Setting the text must not count as the tool's work. Selection, undo list and changed
        // flag are therefore cleared after it and before the values for comparison are taken.
        editor.selection_clear();
        editor.undo_reset();
        editor.flags_clear(kx::CONTROL_CHANGED);
        const std::string before = text();
        const int32_t steps = editor.undo_list.count;
        // The tool's return value, the text, the changed flag and the undo count have to agree: a
        // change is reported as true and adds exactly one step, and without a change nothing
        // moves.
        EXPECT_EQ(r.tool(editor), r.changes);
        EXPECT_EQ(text() != before, r.changes);
        EXPECT_EQ(editor.flag_test(kx::CONTROL_CHANGED), r.changes);
        EXPECT_EQ(editor.undo_list.count, steps + (r.changes ? 1 : 0));
        if (r.changes) {
            EXPECT_TRUE(editor.undo());
            EXPECT_EQ(text(), before);
            EXPECT_FALSE(editor.has_selection()) << "the undo gives back the selection as it was";
        }
    }
    // Reformat twice: the second changes nothing.
    editor.text_set("<html><body><p>one</p><p>two</p></body></html>");
    editor.undo_reset();
    // The first run does change the text, since both paragraphs stand on one line. The step count
    // is taken after it, so only a step added by the second run would show.
    EXPECT_TRUE(editor.html_reformat());
    const int32_t steps = editor.undo_list.count;
    EXPECT_FALSE(editor.html_reformat());
    EXPECT_EQ(editor.undo_list.count, steps);
    // Neutralised text keeps the character as a reference.
    editor.text_set("caf\xe9");
    EXPECT_TRUE(editor.characters_neutralize());
    EXPECT_EQ(text(), "caf&eacute;");
}

TEST_F(HtmlSourceEditboxTest, InsertLineBreaksAsksForTheLengthAndBreaksTheSelection)
{
    std::string title, prompt_text, label;
    // Answers the length question from inside the command. It first checks the offered default and
    // the limits of the field, then enters 50, the smallest length the field allows.
    g_on_shown = [&](kx::WindowBase& w) {
        auto& ask = static_cast<kx::NumberInputWindow&>(w);
        title = str(ask.title);
        prompt_text = str(ask.prompt.text_raw_get());
        label = str(ask.label.text_raw_get());
        kx::Editbox* field = ask.editbox_get();
        EXPECT_EQ(field->int_get(), 100);
        EXPECT_EQ(field->minimum, 50);
        EXPECT_EQ(field->maximum, 1024);
        EXPECT_EQ(field->step, 25);
        // Selects the default first, so that typing 50 replaces the 100 instead of being added to
        // it.
        field->select_all(false);
        kx::prompt_world::PromptTest::type(w, "50");
        w.key_press(kx::KEY_ENTER, 0);
    };
    const std::string line = "<p>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn</p>";
    editor.text_set((line + "\n" + line).c_str());
    // Only the second line is selected: the first stays whole.
    editor.selection_set(int32_t(line.size() + 1), editor.length());
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_LINE_BREAKS));
    EXPECT_EQ(title, "Insert Line Breaks");
    EXPECT_EQ(prompt_text, "This will insert line breaks to prevent lines from exceeding the specified length limit.");
    EXPECT_EQ(label, "Maximum line length:");
    const std::string after = text();
    // The first copy also exceeds 50 characters. That it is unchanged shows the limit was applied
    // to the selection alone.
    EXPECT_EQ(after.substr(0, line.size() + 1), line + "\n");
    const std::string rest = after.substr(line.size() + 1);
    EXPECT_NE(rest.find('\n'), std::string::npos);
    // Measures each piece between line feeds without counting the line feed. The last piece has
    // none and ends with the text.
    for (size_t start = 0, end; start < rest.size(); start = end + 1) {
        end = rest.find('\n', start);
        if (end == std::string::npos)
            end = rest.size();
        EXPECT_LE(end - start, 50u);
    }
    // Cancelled: nothing changes.
    g_on_shown = [&](kx::WindowBase& w) { w.key_press(kx::KEY_ESCAPE, 0); };
    editor.text_set(line.c_str());
    EXPECT_FALSE(editor.line_breaks_insert_ask());
    EXPECT_EQ(text(), line);
}

TEST_F(HtmlSourceEditboxTest, ValidateCssWithAStyleOnlyInTheBodyFindsNoSheet)
{
    editor.text_set("<html><head><title>t</title></head><body><style>p {color: red}</style><p>x</p></body></html>");
    // True means that the command was handled, not that a sheet was sent: the missing sheet is
    // told in a message box.
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_VALIDATE_CSS));
    EXPECT_EQ(kx::prompt_world::PromptTest::boxes(), Texts{"Validate CSS|No style sheet was detected."});
    editor.text_set("<html><head><style> \r\n\t</style></head><body></body></html>");
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_VALIDATE_CSS));
    // A head sheet of nothing but white space counts as no sheet. The list again has one box and
    // not two, because boxes() hands over only those shown since it was last called.
    EXPECT_EQ(kx::prompt_world::PromptTest::boxes(), Texts{"Validate CSS|No style sheet was detected."});
}

TEST_F(HtmlSourceEditboxTest, ViewInBrowserWritesAPrivateTempFile)
{
    test_world::FakeOpener opener("srcopen");
    ASSERT_FALSE(opener.folder.empty());
    // The folder's name ends with its separator, so file names are added to it directly throughout
    // this test.
    const std::string folder = str(kx::temp_folder());
    ASSERT_FALSE(folder.empty());
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's own";

    // Blank text: the error sound and nothing written.
    editor.view_in_browser = true;
    editor.text_set(" \n ");
    keys('P', kx::KEY_MOD_CTRL);
    // Both effects are ruled out: no program was started and no file was left in the folder.
    EXPECT_FALSE(opener.ran());
    EXPECT_NE(::access((folder + "temp.htm").c_str(), F_OK), 0);

    struct Row {
        const char* file_name;
        const char* written;
    };
    // The editor's file name is reduced to its last part, so a name that climbs out of the folder
    // still lands inside it: "../../escape.htm" is written as "escape.htm". Where no usable name
    // is left, as with blanks or "..", the file is called "temp.htm".
    const Row rows[] = {{"", "temp.htm"}, {"  ", "temp.htm"}, {"report.htm", "report.htm"},
                        {"../../escape.htm", "escape.htm"}, {"..", "temp.htm"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file_name);
        editor.file_name.set(r.file_name, int(std::strlen(r.file_name)));
        editor.text_set("<p>shown &amp; kept</p>");
        keys('P', kx::KEY_MOD_CTRL);
        const std::vector<std::string> opened = opener.recorded();
        // Each row expects exactly one opening, since recorded() gives only those made after the
        // previous call. A failure prints the first message box, which may tell why nothing was
        // opened.
        ASSERT_EQ(opened.size(), 1u) << (g_boxes.empty() ? "" : g_boxes[0]);
        EXPECT_EQ(opened[0], folder + r.written);
        ASSERT_EQ(::stat(opened[0].c_str(), &st), 0);
        // Read and write for the owner only, whatever the file's name, so other users of the
        // machine cannot read the source being viewed.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file has the bytes of the editor, with the ampersand reference neither decoded nor
        // escaped again.
        EXPECT_EQ(test_world::read_all(opened[0]), "<p>shown &amp; kept</p>");
        EXPECT_TRUE(g_boxes.empty());
    }
    // Without view_in_browser Ctrl+P is not View in browser; the command
    // still is.
    editor.file_name.clear();
    editor.view_in_browser = false;
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_VIEW_IN_BROWSER));
    EXPECT_EQ(opener.recorded().size(), 1u);
    // The opener failing is told.
    setenv("FAKE_OPEN_STATUS", "3", 1);
    // The variable makes the fake opener end with status 3. The call has to return false and name
    // the full path in a box, since the file itself was written.
    EXPECT_FALSE(editor.view_in_browser_run());
    // The environment belongs to the whole process. It is restored before the assertions below,
    // because a failed ASSERT leaves the test at once.
    unsetenv("FAKE_OPEN_STATUS");
    const Texts shown = kx::prompt_world::PromptTest::boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error|Failed to open temporary file:\r\n" + folder + "temp.htm");
}

TEST_F(HtmlSourceEditboxTest, TempHtmIsGoneAfterTheProgramEnds)
{
    const std::string path = str(kx::temp_folder()) + "temp.htm";
    // With an empty temp folder the path would be a bare "temp.htm" in the current directory, and
    // the unlink below would delete a file there. The assertion stops the test before that.
    ASSERT_NE(path, "temp.htm");
    ::unlink(path.c_str());
    // In this style the child process starts the test program anew and runs this test up to the
    // exit statement, instead of going on from a fork. The child ends through std::exit, which
    // runs exit handlers and static destructors but does not destroy the fixture's members, so the
    // file has to be removed by something that works at program end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child writes the file, sees it there and ends as the program does.
    EXPECT_EXIT(
        {
            test_world::FakeOpener opener("exitopen");
            editor.text_set("<p>x</p>");
            const bool ok = editor.view_in_browser_run() && ::access(path.c_str(), F_OK) == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Looked at from the parent after the child is gone. Exit code 0 has already shown that the
    // file existed there, so its absence now means it was removed and not that it was never
    // written.
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << path << " outlived the program";
}

TEST_F(HtmlSourceEditboxTest, OpeningMessagesAndUnicodeFilesGivesHtml)
{
    const std::string dir = test_world::temp_folder("srcopen");
    struct Row {
        const char* note;
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Offers the same message as plain text and as HTML. The plain part comes first, so taking
    // simply the first part would give the wrong text.
    const std::string html_message = "From: a@example.com\r\nMIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                                     "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                                     "--b\r\nContent-Type: text/html\r\n\r\n<p>rich</p>\r\n--b--\r\n";
    // The letter is two UTF-8 bytes here. Getting a single reference for it shows that the charset
    // of the message was applied, and the escaped angle brackets show that plain text was turned
    // into HTML.
    const std::string text_message = "From: a@example.com\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                     "caf\xc3\xa9 <x>\r\n";
    // The UTF-16 row passes the length 10 because its bytes contain zeros, at which a plain
    // literal would end: two bytes of byte order mark, then four characters of two bytes each, low
    // byte first. The upper-case extension in the second row checks that case does not matter.
    const Row rows[] = {
        {"an .eml file gives its HTML part", "m.eml", html_message, "<p>rich</p>"},
        {"an .EML without HTML gives its text as HTML", "t.EML", text_message, "caf&eacute; &lt;x&gt;"},
        {"a UTF-16 file becomes 7-bit HTML", "u.htm", std::string("\xff\xfe<\0p\0>\0\xe9\0", 10), "<p>&#233;"},
        {"an 8-bit file stays as it is", "e.htm", "<p>caf\xe9</p>", "<p>caf\xe9</p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string path = dir + "/" + r.name;
        test_world::write_file(path, r.bytes);
        // Emptied so that text left from the previous row cannot satisfy the search below.
        editor.text_set("");
        kx::String p;
        p.set(path.data(), int(path.size()));
        ASSERT_TRUE(editor.file_open_narrow(path.c_str(), kx::Editbox::FILE_OPEN_REPLACE));
        // Looks for the expected piece anywhere in the text, so anything that opening a file puts
        // around it is not compared. A failure prints the whole text.
        EXPECT_NE(text().find(r.expected), std::string::npos) << text();
    }
}

TEST_F(HtmlSourceEditboxTest, PasteSettingsTravelWithTheValue)
{
    // The key is the prefix of the stored names: "Body" gives "BodyPasteTabs" and
    // "BodyPasteTabWidth", so editors with different keys can share one list.
    editor.settings_key_set("Body");
    editor.paste_tabs = false;
    editor.paste_tab_width = 4;
    kx::NameValueList store;
    // The same value_exchange call works in both directions. With saving at 1 the editor writes
    // into the list, and with 0 it reads from it.
    store.saving = 1;
    ASSERT_TRUE(editor.value_exchange(store));
    kx::String stored;
    EXPECT_TRUE(store.get("BodyPasteTabs", stored));
    ASSERT_TRUE(store.get("BodyPasteTabWidth", stored));
    EXPECT_EQ(str(stored), "4");
    // A second editor starts with the defaults, true and 8, so false and 4 can only have come from
    // the list.
    HtmlSourceEditbox loaded;
    loaded.settings_key_set("Body");
    store.saving = 0;
    (void)loaded.value_exchange(store);
    EXPECT_FALSE(loaded.paste_tabs);
    EXPECT_EQ(loaded.paste_tab_width, 4);
    // A width that gives no tab stops keeps the default.
    kx::NameValueList bad;
    bad.set("BodyPasteTabWidth", kx::Var(int32_t(0)));
    HtmlSourceEditbox other;
    other.settings_key_set("Body");
    (void)other.value_exchange(bad);
    // The stored 0 is not taken over, since no tab stop can be computed from it, and the editor
    // stays at its default of 8.
    EXPECT_EQ(other.paste_tab_width, 8);
}

TEST(HtmlSourceTextRuns, TagsReferencesScriptAndStyleAreSkipped)
{
    struct Row {
        std::u16string html;
        std::vector<std::u16string> runs;
    };
    // A reference belongs to no run and splits the text around it, even when its semicolon is
    // missing, as in the third row. An angle bracket or ampersand followed by a blank is ordinary
    // text. A bracket inside a quoted attribute does not end the tag, and an unclosed tag or style
    // element takes everything up to the end of the text.
    const Row rows[] = {
        {u"plain words", {u"plain words"}},
        {u"<p class=\"a>b\">one</p> two", {u"one", u" two"}},
        {u"caf&eacute;s &#233;t&#xE9; &amp x", {u"caf", u"s ", u"t", u" ", u" x"}},
        {u"a<script>var wrod = 1 < 2;</script>b<STYLE type=x>p{colr:red}</style >c", {u"a", u"b", u"c"}},
        {u"x<!-- a comment <b> -->y", {u"x", u"y"}},
        {u"1 < 2 & 3", {u"1 < 2 & 3"}},
        {u"<script src=a.js/>after", {u"after"}},
        {u"<p unclosed", {}},
        {u"<style>never closed", {}},
    };
    for (const Row& r : rows) {
        // Cuts each unit down to one byte for the trace message. The rows are plain ASCII, so
        // nothing is lost.
        SCOPED_TRACE(std::string(r.html.begin(), r.html.end()));
        std::vector<std::u16string> got;
        // A run is a pair of offsets into the source, the second one past the last character, so
        // their difference is the length.
        for (const auto& run : html_source_text_runs(r.html))
            got.push_back(r.html.substr(size_t(run.first), size_t(run.second - run.first)));
        EXPECT_EQ(got, r.runs);
    }
}

TEST_F(HtmlSourceEditboxTest, SpellCheckRangeAdjustMovesToTheNextRun)
{
    editor.text_set("<p title=\"wrod\">one &amp; two</p><script>wrod</script>end");
    struct Row {
        int32_t position, limit;
        int32_t position_after, limit_after;
    };
    // Runs: "one " [16,20), " two" [25,29), "end" [54,57).
    const Row rows[] = {{0, 57, 16, 20}, {17, 57, 17, 20}, {20, 57, 25, 29}, {29, 57, 54, 57}, {0, 10, 10, 10},
                        {55, 56, 55, 56}};
    // The start moves to the next place inside a run and the limit to that run's end, but never
    // beyond the limit given. Position 20 is already outside "one ", as a run's end is exclusive,
    // so it goes on to 25. From 0 with limit 10 no run is reached and the range comes back empty
    // at 10, while 55 to 56 lies within a run and stays.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position);
        int32_t p = r.position, l = r.limit;
        // The result comes back through the two references; the return value is false in every
        // row, moved or not.
        EXPECT_FALSE(editor.spell_check_range_adjust(p, l));
        EXPECT_EQ(p, r.position_after);
        EXPECT_EQ(l, r.limit_after);
    }
    // A change finds the runs afresh.
    editor.selection_set(0, 0);
    editor.text_insert("x", 1, 0, 0);
    int32_t p = 0, l = editor.length();
    EXPECT_FALSE(editor.spell_check_range_adjust(p, l));
    // The inserted letter stands before the first tag and forms a run of its own from 0 to 1. Runs
    // kept from the old text would have given 16 to 20.
    EXPECT_EQ(p, 0);
    EXPECT_EQ(l, 1);
}

// The spell check with our speller library over Debian's en_US
// dictionary: only the words between tags are offered, never attribute
// values, references or the contents of script and style elements.
std::vector<std::string> g_spelled;
// The word arrives as UTF-16 with its length in bytes, hence the halving. Ignoring every word lets
// the check go on to the next one without changing the text, so the list ends up holding each word
// that was offered.
int32_t spelled_ignore(const kx::String& word, kx::String&)
{
    std::string w;
    for (int i = 0; i < word.length / 2; ++i)
        w.push_back(char(word.data_w()[i]));
    g_spelled.push_back(w);
    return kx::SPELL_RESULT_IGNORE;
}

TEST_F(HtmlSourceEditboxTest, SpellCheckSeesOnlyTheTextBetweenTags)
{
    // Without the dictionary every expectation below would fail for a reason that has nothing to
    // do with the editor, so the test is skipped instead.
    if (access("/usr/share/hunspell/en_US.dic", R_OK) != 0)
        GTEST_SKIP() << "Debian's en_US dictionary is not installed";
    const std::string root = test_world::temp_folder("srcspell");
    ASSERT_EQ(mkdir((root + "/shared").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/shared/Speller").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/user").c_str(), 0700), 0);
    // Both folders are redirected so that the speller reads the ini file written below and touches
    // neither the machine's nor the user's own speller files.
    kx::framework_common_folder_set(kx::String::from_cstr((root + "/shared").c_str()));
    kx::framework_user_folder_set(kx::String::from_cstr((root + "/user").c_str()));
    test_world::write_file(root + "/shared/Speller/speller.ini",
                           "[Languages]\nNumLanguages=1\nLanguage0=English (United States):"
                           "/usr/share/hunspell/en_US.aff;/usr/share/hunspell/en_US.dic\n");
    kx::speller_dll_path_set(kx::String::from_cstr(KX_SPELLER_LIBRARY));
    const char* old_page = kx::product_info.speller_download_page;
    kx::product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
    // The runner takes the place of the window that would ask about a word. The previous one is
    // kept, since the setting is shared by every test in the process.
    const auto old_runner = kx::SpellCheckWindow::runner_set(spelled_ignore);
    g_spelled.clear();

    // Misspelled words are planted in each place that must be passed over: an attribute name and
    // value, the script, the style and the comment. A word wrongly offered from there would show
    // up in the list.
    editor.text_set("<p title=\"wrod\" clas=x>Teh <b>quikc</b>&nbsp;fox&amp;dgo<script>var badwrd;</script>"
                    "<style>p {colr: red}</style><!-- cmment --> jumpd</p>");
    EXPECT_EQ(editor.spell_check_command(11257), kx::SPELL_RUN_COMPLETED);
    // The words come in document order. "fox" is seen as well but is spelled correctly, and "dgo"
    // is cut off cleanly from the reference in front of it.
    EXPECT_EQ(g_spelled, (std::vector<std::string>{"Teh", "quikc", "dgo", "jumpd"}));

    // All of this is process-wide state and has to be put back for later tests. The checks above
    // are EXPECTs, so this part is reached even when they fail. The speller is unloaded before its
    // path is cleared.
    kx::SpellCheckWindow::runner_set(old_runner);
    kx::product_info.speller_download_page = old_page;
    kx::speller_unload();
    kx::speller_dll_path_set(kx::String());
    kx::framework_common_folder_set(kx::String());
    kx::framework_user_folder_set(kx::String());
}

} // namespace
