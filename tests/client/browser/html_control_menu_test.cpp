// The HTML control's context menus, command table and keys, headless.
//
// Menus: a table of states (read-only with and without a selection, over
// a picture, without speech; edited over a link, picture, table and list,
// from the keyboard, a floated element, Auto-Smiley offered) and the exact
// entries each gives. Commands: each id against a small document, next to
// a twin document given the operation the id stands for directly; the
// tools that come later decline and leave the document alone. Keys: the
// Ctrl and Ctrl+Shift tables through the window's route, Tab and
// Shift+Tab, Esc with and without an open popup, Ctrl+\ hexadecimal entry,
// the read-only keys (Esc closing a window that closes on Esc, Ctrl+A),
// Ctrl+Enter to the window, and HtmlKeyEvent::to_window_key.

#include "client/browser/html_view_control.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/win/pf_win_keystate.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include "tests/client/browser/design_marks.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

// The menu as lines: "text id", "-" for a separator, a submenu's entries
// after "[name]" with the name in front; a checked entry ends in " *".
void dump_into(const kx::Menu& menu, const std::string& prefix, std::vector<std::string>& out)
{
    // Entries come out depth first in menu order, so comparing two dumps also compares the order
    // of the entries. Example: a submenu "Font" holding "Bold\tCtrl+B" with id 11366 gives
    // "[Font]" and then "Font/Bold\tCtrl+B 11366".
    for (int i = 0; i < menu.count(); ++i) {
        const kx::MenuOption* o = menu.at(i);
        const kx::String t = o->text_get();
        // With length zero the data pointer is left alone and an empty string is used instead.
        const std::string text = t.length > 0 ? std::string(t.data, size_t(t.length)) : std::string();
        // Tested before the separator and command cases, so a submenu's heading carries neither an
        // id nor a check mark. The prefix grows by one name for each level.
        if (o->submenu) {
            out.push_back(prefix + "[" + text + "]");
            dump_into(*o->submenu, prefix + text + "/", out);
            continue;
        }
        if (o->is_separator()) {
            out.push_back(prefix + "-");
            continue;
        }
        // The text keeps its tab and key name, so a changed shortcut label shows up as a
        // difference just as a changed id does.
        std::string line = prefix + text + " " + std::to_string(o->command_id);
        // An entry that can be checked but is off prints like a plain one: "Detect URL's 16311 *"
        // when on, "Detect URL's 16311" when off.
        if ((o->flags & kx::MENU_CHECKABLE) && o->checked_get())
            line += " *";
        out.push_back(line);
    }
}

// Starts the recursion with an empty prefix, which is why top-level lines carry no "name/" in
// front.
std::vector<std::string> dump(const kx::Menu& menu)
{
    std::vector<std::string> out;
    dump_into(menu, "", out);
    return out;
}

// The lines of one submenu ("Font/"), or those before the first submenu
// ("").
std::vector<std::string> part(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        // The top-level part ends at the first line that begins with "[", so a top-level entry
        // placed after a submenu would not be returned here.
        if (prefix.empty()) {
            if (!l.empty() && l[0] == '[')
                break;
            out.push_back(l);
        } else if (l.compare(0, prefix.size(), prefix) == 0) {
            // The prefix is cut off, so expected lists are written without it: "Font/Bold\tCtrl+B
            // 11366" becomes "Bold\tCtrl+B 11366". The heading "[Font]" starts with a bracket and
            // does not match "Font/".
            out.push_back(l.substr(prefix.size()));
        }
    }
    return out;
}

// A window that writes down the keys it is given and its closing.
class KeyWindow : public kx::AttachedWindow {
public:
    // Each key is kept as "code+modifiers" in decimal: Enter with Ctrl is "13+2".
    std::vector<std::string> keys;
    // Counts the requests to close; the window itself stays, see destroy.
    int destroys = 0;
    bool key_press(uint32_t code, uint32_t modifiers) override
    {
        // Written down before the base class sees the key, so a key is recorded whether or not
        // anything handles it.
        keys.push_back(std::to_string(code) + "+" + std::to_string(modifiers));
        return WindowBase::key_press(code, modifiers);
    }
    bool destroy(uint32_t) override
    {
        // The base's destroy is not called, so a test can go on using the window and its controls
        // after a key has asked it to close.
        ++destroys;
        return true;
    }
};

// The control with its table's calls and its tools written down.
class RecordingControl : public RoveVavaControl {
public:
    // Ids in the order they were run. A test that checks this list for equality also proves that a
    // key or menu choice ran its command once and not twice.
    std::vector<int32_t> commands;
    // Ids that reached tool_command; the tests expect this list to stay empty.
    std::vector<int32_t> tools;
    bool command_run(int32_t id, int32_t& result) override
    {
        // Recorded before the real call, so an id that the table refuses appears here as well.
        commands.push_back(id);
        return RoveVavaControl::command_run(id, result);
    }
    int32_t tool_command(int32_t id) override
    {
        tools.push_back(id);
        return RoveVavaControl::tool_command(id);
    }
};

// Gives each test one window with a headless control world around it. A test opens a document with
// open_edited or open_view, sets the state it needs, calls menu_of or sends keys and commands, and
// detaches its controls before it ends.
class HtmlControlMenuTest : public kx::controls_world::ControlsTest {
public:
    // Parent of the controls a test places. As a fixture member it outlives the controls, which
    // are locals of the test body.
    KeyWindow kw;

    void SetUp() override
    {
        // The base sets its world up before the window is attached, and TearDown goes the other
        // way round, with the base last.
        ControlsTest::SetUp();
        ASSERT_NE(kx::native_attach(kw), kx::HWND(0));
        // What is on the clipboard changes the edited menu ("Paste plain text" appears when it
        // holds text), so a test starts with it empty.
        kx::clipboard_clear();
        // The dialogs the commands and keys open (search, colours, font
        // face, picture, table, list) are cancelled as they show.
        previous_shown = kx::prompt_shown_hook_set([](kx::WindowBase& w) { w.command_post(kx::FORM_COMMAND_CANCEL); });
    }
    void TearDown() override
    {
        // Puts back the hook that SetUp replaced, so dialogs shown by later tests are not
        // cancelled by this fixture.
        kx::prompt_shown_hook_set(previous_shown);
        kx::clipboard_clear();
        ControlsTest::TearDown();
    }
    // The hook that was in place before SetUp set its own. It is still null if SetUp stops at the
    // assertion on the window, and gtest runs TearDown even then.
    kx::PromptShownHook previous_shown = nullptr;

    // Returns void because gtest's ASSERT macros can be used only in functions that return
    // nothing; the same holds for the two open helpers.
    void place(RoveVavaControl& c, kx::Rect r = kx::Rect(0, 0, 399, 299))
    {
        // Parent, rect and visibility are all given before ensure_created, so what is created
        // belongs to a control that is already placed in the window.
        c.parent_set(&kw);
        c.relayout(0);
        c.rect_set(r);
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
    }
    // An edited document with its selection marked.
    void open_edited(RoveVavaControl& c, const std::string& body)
    {
        place(c);
        // Editing is asked for before the document is loaded; the design_mode check after html_set
        // makes sure the document really came up editable.
        c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(c.host().design_mode());
        // Turns the marks in the body into the real selection: "|" is the caret and "[" with "]"
        // encloses a selection, so "<p>a|b</p>" puts the caret between the two letters. It needs
        // the loaded document, so it comes last.
        marks_take(c.host());
    }
    void open_view(RoveVavaControl& c, const std::string& body)
    {
        // No editable_set and no marks_take here: the view stays read-only, and bars or brackets
        // in the body would remain as text.
        place(c);
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
    }
    std::vector<std::string> menu_of(RoveVavaControl& c)
    {
        // What the menu is about is not passed here. It comes from an earlier
        // context_menu_source_set, so tests call that first and then this.
        kx::Menu menu;
        (void)c.context_menu_build(menu, 1, kx::Point{0, 0});
        return dump(menu);
    }
};

using Lines = std::vector<std::string>;

// The entries shared by the four read-only cases, in order; each case adds its own before and
// after them. Ctrl+F, Ctrl+N and Ctrl+B belong to searching here, while the edited menu gives them
// to font face, symbol and bold.
const Lines k_view_tail = {"Find\tCtrl+F 11182",         "Find next\tCtrl+N 11173", "Find previous\tCtrl+B 11090",
                           "Print\tCtrl+P 11467",        "Save as\tCtrl+S 11158",   "Select all\tCtrl+A 11184"};

TEST_F(HtmlControlMenuTest, ReadOnlyMenus)
{
    struct Case {
        const char* note;
        // Selects the whole document, which adds Copy in front and Deselect after the shared
        // entries.
        bool select;
        // Puts the menu's source in the middle of the picture; otherwise the menu is built as if
        // from the keyboard.
        bool mouse_on_picture;
        // Speak is expected to be left out altogether.
        bool no_speech;
        Lines expected;
    };
    // Takes both lists by value and returns head followed by tail. Calls are nested to build three
    // pieces, as in Copy, the shared entries and the rest.
    auto with = [](Lines head, Lines tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"nothing selected", false, false, false,
         with(k_view_tail, {"Speak\tCtrl+Shift+Z 11407", "View in browser 11278", "View source 16329"})},
        {"a selection", true, false, false,
         with(with({"Copy\tCtrl+C 11219"}, k_view_tail),
              {"Deselect\tCtrl+D 11006", "Speak\tCtrl+Shift+Z 11407", "View in browser 11278", "View source 16329"})},
        {"over a picture", false, true, false,
         with(with({"Copy image 16351", "Save image as 16307", "-"}, k_view_tail),
              {"Speak\tCtrl+Shift+Z 11407", "View in browser 11278", "View source 16329"})},
        {"speech unavailable", false, false, true,
         with(k_view_tail, {"View in browser 11278", "View source 16329"})},
    };
    // A new control for each case, so a selection or speech setting from one row cannot reach the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        RoveVavaControl view;
        open_view(view, "<p>Some text</p><img src=\"none.png\" width=\"40\" height=\"40\">");
        view.speech_unavailable_set(c.no_speech);
        if (c.select)
            view.host().select_all();
        if (c.mouse_on_picture) {
            std::vector<int32_t> images;
            view.host().tags_get("IMG", images);
            // One picture is required before images[0] is used below.
            ASSERT_EQ(images.size(), 1u);
            kx::PfRect r{};
            ASSERT_TRUE(view.host().element_rect_get(images[0], r));
            // The middle of the picture's box, so the point is inside it wherever layout put it.
            // The rect's coordinates are handed on unchanged, in contrast to right_click, which
            // needs the control's inner offset added.
            view.context_menu_source_set(true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        } else
            view.context_menu_source_set(false, 0, 0);
        EXPECT_EQ(menu_of(view), c.expected);
        // The window lives on after the control, so the control is detached before it goes out of
        // scope at the end of the loop body.
        view.window_detach();
    }
}

// The whole edited menu for the plainest state: caret in ordinary text, nothing selected,
// clipboard empty, speech available and no Auto-Smiley. The other edited tests list only what
// differs from it. The star on "Detect URL's" shows that the option starts switched on.
const Lines k_edit_full = {
    "Copy\tCtrl+C 11219",
    "Cut\tCtrl+X 11221",
    "Paste\tCtrl+V 11196",
    "Select all\tCtrl+A 11184",
    "Undo\tCtrl+Z 11222",
    "Redo\tCtrl+Y 11132",
    "-",
    "Text format 16318",
    "Edit style\tCtrl+S 11468",
    "Edit attributes\tCtrl+Q 11469",
    "[Font]",
    "Font/Font face\tCtrl+F 11314",
    "Font/Increase font size\tCtrl+] 11200",
    "Font/Decrease font size\tCtrl+[ 11268",
    "Font/-",
    "Font/Background color\tCtrl+G 11495",
    "Font/Foreground color\tCtrl+K 11466",
    "Font/-",
    "Font/Bold\tCtrl+B 11366",
    "Font/Italics\tCtrl+I 11226",
    "Font/Strikeout 16303",
    "Font/Subscript 11209",
    "Font/Superscript 11210",
    "Font/Underline\tCtrl+U 11211",
    "[Alignment]",
    "Alignment/Left justify 11205",
    "Alignment/Center justify 11203",
    "Alignment/Full justify 11204",
    "Alignment/Right justify 11206",
    "Alignment/-",
    "Alignment/Indent 11249",
    "Alignment/Unindent 11251",
    "Alignment/-",
    "Alignment/Float 11017",
    "[Insert]",
    "Insert/Button 16344",
    "Insert/Date/time\tCtrl+Shift+D 11448",
    "Insert/Groupbox 16330",
    "Insert/Horizontal rule 16342",
    "Insert/Hyperlink\tCtrl+H 11272",
    "Insert/Image\tCtrl+M 11215",
    "Insert/List/numbered\tCtrl+O 11207",
    "Insert/List/bulleted\tCtrl+W 11208",
    "Insert/Pie chart 16354",
    "Insert/Quotation\tCtrl+Shift+Q 16331",
    "Insert/Symbol\tCtrl+N 11359",
    "Insert/-",
    "Insert/Non-breakable space\tShift+Space 16315",
    "Insert/Non-breakable dash 16316",
    "[Stock Format]",
    "Stock Format/Emphasis 16339",
    "Stock Format/Heading 1 16332",
    "Stock Format/Heading 2 16333",
    "Stock Format/Heading 3 16334",
    "Stock Format/Heading 4 16335",
    "Stock Format/Heading 5 16336",
    "Stock Format/Heading 6 16337",
    "Stock Format/Preformatted 16338",
    "Stock Format/Strong 16340",
    "[Table]",
    "Table/Table properties 16312",
    "Table/-",
    "Table/Insert table\tCtrl+T 16300",
    "Table/Insert row\tCtrl+R 16301",
    "Table/Insert column\tCtrl+L 16302",
    "Table/-",
    "Table/Delete table\tCtrl+Shift+T 16308",
    "Table/Delete row\tCtrl+Shift+R 16306",
    "Table/Delete column\tCtrl+Shift+L 11461",
    "Table/-",
    "Table/Move row up\tCtrl+Shift+U 16313",
    "Table/Move row down\tCtrl+Shift+J 16314",
    "Table/-",
    "Table/Import CSV as table 16349",
    "Table/Paste CSV as table 11574",
    "[Tools]",
    "Tools/Document color 16310",
    "Tools/Find\tCtrl+Shift+F 11182",
    "Tools/Find next\tCtrl+Shift+N 11173",
    "Tools/Find previous\tCtrl+Shift+P 11090",
    "Tools/Print\tCtrl+P 11467",
    "Tools/Speak\tCtrl+Shift+Z 11407",
    "Tools/Spell check\tCtrl+E 11257",
    "Tools/Verify links 16345",
    "Tools/View in browser 11278",
    "[Options]",
    "Options/Detect URL's 16311 *",
    "Options/Overstrike 16319",
};

TEST_F(HtmlControlMenuTest, EditedMenuWhole)
{
    RoveVavaControl c;
    open_edited(c, "<p>Some |text</p>");
    // With no pointer the caret decides what the menu is about. It stands in a plain paragraph, so
    // no properties entry is put in front and the menu starts with Copy.
    c.context_menu_source_set(false, 0, 0);
    EXPECT_EQ(menu_of(c), k_edit_full);
    c.window_detach();
}

TEST_F(HtmlControlMenuTest, EditedMenuStates)
{
    // The document: a link, a picture, a table and a list, one above the
    // other, each 20 pixels or more tall.
    const std::string body = "<p style=\"margin:0\"><a href=\"https://x.test/\">li|nk</a> plain</p>"
                             "<p style=\"margin:0\"><img src=\"none.png\" width=\"40\" height=\"40\"></p>"
                             "<table style=\"margin:0\"><tr><td>cell</td></tr></table>"
                             "<ul style=\"margin:0\"><li>item</li></ul>";
    // One state of the edited menu. Only the entries before the first submenu and the submenus
    // named in parts are compared; the complete list is checked by EditedMenuWhole.
    struct Case {
        const char* note;
        std::function<void(RecordingControl&)> set; // the state
        Lines head;                                 // the entries before "Font"
        // Pairs of a submenu prefix such as "Options/" and the lines expected under it, without
        // the prefix. Empty when the state changes only the head.
        std::vector<std::pair<std::string, Lines>> parts;
    };
    // The same ten entries that open k_edit_full. A case that has a selection or clipboard text
    // spells out its head in full, because entries are then inserted in between.
    const Lines common = {"Copy\tCtrl+C 11219",     "Cut\tCtrl+X 11221",  "Paste\tCtrl+V 11196",
                          "Select all\tCtrl+A 11184", "Undo\tCtrl+Z 11222", "Redo\tCtrl+Y 11132",
                          "-",                      "Text format 16318",  "Edit style\tCtrl+S 11468",
                          "Edit attributes\tCtrl+Q 11469"};
    // Puts the entries for the element the menu is about before the common ones.
    auto with = [&common](Lines head) {
        head.insert(head.end(), common.begin(), common.end());
        return head;
    };
    // Despite its name it sets where the menu comes from: the middle of the first element with the
    // given tag. Its assertions leave only this lambda.
    auto at_text = [](RecordingControl& c, const char* what) {
        // The middle of the first box of an element of that tag.
        std::vector<int32_t> found;
        c.host().tags_get(what, found);
        ASSERT_FALSE(found.empty()) << what;
        kx::PfRect r{};
        ASSERT_TRUE(c.host().element_rect_get(found[0], r)) << what;
        c.context_menu_source_set(true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // The caret is inside the link in all these states. The pointer cases over the picture, table
    // and list expect no hyperlink entry, which shows that the element under the pointer wins over
    // the caret. The point (3, 3) hits the link because the margins are zero and the link opens
    // the document.
    const Case cases[] = {
        {"mouse over the link", [](RecordingControl& c) { c.context_menu_source_set(true, 3, 3); },
         with({"Hyperlink properties\tCtrl+H 16350", "-"}), {}},
        {"mouse over the picture", [&](RecordingControl& c) { at_text(c, "IMG"); },
         with({"Image properties 11215", "-"}), {}},
        {"mouse over the table", [&](RecordingControl& c) { at_text(c, "TD"); },
         with({"Table properties 16312", "-"}), {}},
        {"mouse over the list", [&](RecordingControl& c) { at_text(c, "LI"); },
         with({"List properties 16328", "-"}), {}},
        {"keyboard, caret in the link", [](RecordingControl& c) { c.context_menu_source_set(false, 0, 0); },
         with({"Hyperlink properties\tCtrl+H 16350", "-"}), {}},
        {"a selection and text on the clipboard",
         [](RecordingControl& c) {
             // Selecting everything still leaves the link at the head of the menu. The selection
             // adds Deselect after Select all, and the text on the clipboard adds "Paste plain
             // text" after Paste.
             c.context_menu_source_set(false, 0, 0);
             c.host().select_all();
             kx::String t;
             t.set_w(u"x", 1);
             ASSERT_TRUE(kx::clipboard_set_text_w(t));
         },
         {"Hyperlink properties\tCtrl+H 16350", "-", "Copy\tCtrl+C 11219", "Cut\tCtrl+X 11221", "Paste\tCtrl+V 11196", "Paste plain text\tCtrl+Shift+V 16309",
          "Select all\tCtrl+A 11184", "Deselect\tCtrl+D 11006", "Undo\tCtrl+Z 11222", "Redo\tCtrl+Y 11132", "-",
          "Text format 16318", "Edit style\tCtrl+S 11468", "Edit attributes\tCtrl+Q 11469"},
         {}},
        {"speech unavailable, Auto-Smiley offered and off, overwrite on",
         [](RecordingControl& c) {
             // Several independent switches are tested in one menu: no Speak under Tools, "Detect
             // URL's" without its star, and Auto-Smiley listed but unchecked. The Smiley entry
             // under Insert follows from the feature being available, even though it is off.
             c.context_menu_source_set(false, 0, 0);
             c.speech_unavailable_set(true);
             c.auto_smiley_available_set(true);
             c.auto_smiley_set(false);
             c.detect_urls_set(false);
             int32_t r = 0;
             // Overstrike is switched on by running its command, not by a setter, so the star in
             // the menu also shows that the command took effect.
             ASSERT_TRUE(c.command_run(16319, r));
         },
         with({"Hyperlink properties\tCtrl+H 16350", "-"}),
         {{"Tools/",
           {"Document color 16310", "Find\tCtrl+Shift+F 11182", "Find next\tCtrl+Shift+N 11173",
            "Find previous\tCtrl+Shift+P 11090", "Print\tCtrl+P 11467", "Spell check\tCtrl+E 11257",
            "Verify links 16345", "View in browser 11278"}},
          {"Options/", {"Detect URL's 16311", "Overstrike 16319 *", "Auto-Smiley 11000"}},
          {"Insert/",
           {"Button 16344", "Date/time\tCtrl+Shift+D 11448", "Groupbox 16330", "Horizontal rule 16342",
            "Hyperlink\tCtrl+H 11272", "Image\tCtrl+M 11215", "List/numbered\tCtrl+O 11207",
            "List/bulleted\tCtrl+W 11208", "Pie chart 16354", "Quotation\tCtrl+Shift+Q 16331", "Smiley 16320",
            "Symbol\tCtrl+N 11359", "-", "Non-breakable space\tShift+Space 16315", "Non-breakable dash 16316"}}}},
        {"a floated element",
         [](RecordingControl& c) {
             c.context_menu_source_set(false, 0, 0);
             int32_t r = 0;
             // Floats the element around the caret. The Alignment submenu then shrinks to the
             // single entry "Unfloat", which has the same id 11017, so one command serves both
             // directions.
             ASSERT_TRUE(c.command_run(11017, r));
             ASSERT_TRUE(c.host().absolute_position_get());
         },
         with({"Hyperlink properties\tCtrl+H 16350", "-"}), {{"Alignment/", {"Unfloat 11017"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The selection case leaves text on the clipboard; without clearing it, the cases after
        // that one would get "Paste plain text" as well.
        kx::clipboard_clear();
        RecordingControl control;
        open_edited(control, body);
        // The state is set after the document is open, since the cases measure elements, select
        // text and run commands on it.
        c.set(control);
        const Lines lines = menu_of(control);
        EXPECT_EQ(part(lines, ""), c.head);
        // The prefix is added to the failure message so that a mismatch names its submenu.
        for (const auto& p : c.parts)
            EXPECT_EQ(part(lines, p.first), p.second) << p.first;
        control.window_detach();
    }
}

// The menus as they open: a right click over the picture, the browser's
// request from the keyboard (at the control, with the link around the
// caret), and the chosen entry's command carried out.
TEST_F(HtmlControlMenuTest, OpeningAndChoosing)
{
    // What the popup hook saw and what it should pick. It is static so that the hook's lambda can
    // use it without a capture.
    struct Opened {
        Lines lines;
        // The id of the entry to choose; 0 closes the menu without a choice.
        int choose = 0;
    };
    static Opened s_opened;
    kx::popup_menu_open_set([](kx::WindowBase*, const kx::Point*, const kx::Rect*, kx::Menu* menu, uint32_t,
                               kx::Control*) -> kx::MenuOption* {
        // Stands in for showing the popup: the menu is copied out as text while it is open, and
        // the option returned counts as the user's choice.
        s_opened.lines = dump(*menu);
        return s_opened.choose ? menu->option_find(s_opened.choose) : nullptr;
    });
    RecordingControl c;
    open_edited(c, "<p style=\"margin:0\"><a href=\"https://x.test/\">o[ne]</a> two</p>"
                   "<p style=\"margin:0\"><img src=\"none.png\" width=\"40\" height=\"40\"></p>");
    std::vector<int32_t> images;
    c.host().tags_get("IMG", images);
    // images[0] is used both to aim the click and to check context_image, so there has to be
    // exactly one picture.
    ASSERT_EQ(images.size(), 1u);
    kx::PfRect r{};
    ASSERT_TRUE(c.host().element_rect_get(images[0], r));
    kx::Rect inner;
    // right_click takes window coordinates, while the picture's rect is relative to the document
    // area. The inner rect's corner is added to get from one to the other.
    c.inner_rect_window_get(inner);
    // Emptied before each opening, so that a non-empty list afterwards proves this step opened a
    // menu and is not left from the previous one.
    s_opened = Opened();
    ASSERT_TRUE(c.right_click(inner.left + (r.left + r.right) / 2, inner.top + (r.top + r.bottom) / 2, 0));
    ASSERT_FALSE(s_opened.lines.empty());
    // The first line is enough here, because it names the element the menu is about; the full
    // lists are compared in the menu tests.
    EXPECT_EQ(s_opened.lines[0], "Image properties 11215");
    EXPECT_EQ(c.context_image(), images[0]);
    // The picture sits in a paragraph of its own outside the link, and -1 stands for none.
    EXPECT_EQ(c.context_link(), -1);
    // The right click also moved the focus to the control.
    EXPECT_EQ(kw.focused_control_get(), &c);
    // A menu the window opens afterwards (its keyboard menu) is about the
    // selection, not the last click.
    s_opened = Opened();
    c.context_menu_show_at_control();
    ASSERT_FALSE(s_opened.lines.empty());
    EXPECT_EQ(s_opened.lines[0], "Hyperlink properties\tCtrl+H 16350");
    // From the keyboard (the point is not the pointer's): the link around
    // the selection; the browser shows no menu of its own.
    s_opened = Opened();
    // The point lies far outside the 0 to 399 by 0 to 299 rect of the control, so it cannot be
    // taken for a place the pointer is over.
    EXPECT_EQ(c.host().on_context_menu(5000, 5000), BH_S_OK);
    ASSERT_FALSE(s_opened.lines.empty());
    EXPECT_EQ(s_opened.lines[0], "Hyperlink properties\tCtrl+H 16350");
    // The picture from the earlier right click has been forgotten, otherwise the menu would still
    // be about it.
    EXPECT_EQ(c.context_image(), -1);
    EXPECT_GE(c.context_link(), 0);
    // Choosing Bold makes the selection bold.
    s_opened = Opened();
    s_opened.choose = 11366;
    // Emptied so that the list below holds just what choosing the entry ran.
    c.commands.clear();
    EXPECT_EQ(c.host().on_context_menu(5000, 5000), BH_S_OK);
    EXPECT_EQ(c.commands, std::vector<int32_t>{11366});
    EXPECT_NE(marked(c.host()).find("<b>"), std::string::npos) << marked(c.host());
    // The hook is set for the framework as a whole, not for this control, so it is removed before
    // the test ends.
    kx::popup_menu_open_set(nullptr);
    c.window_detach();
}

// ===== The command table =====

struct CommandRow {
    const char* note;
    // The document's body with its selection marks, loaded into both the control and its twin.
    const char* body;
    int32_t id;
    std::function<int32_t(BrowserHost&)> direct; // null: a tool, declined
    // Shift is held in the simulated keyboard while the command runs; rows that do not need it
    // leave this out.
    bool shift = false;
};

TEST_F(HtmlControlMenuTest, CommandTable)
{
    // "two" is selected, and the second paragraph gives the commands something they should leave
    // as it was.
    const char* text = "<p>one [two] three</p><p>four</p>";
    // The caret is in the first cell of a two by two table. That leaves a row to move down past,
    // and a row and column that survive a deletion.
    const char* cell = "<table><tr><td>a|b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>";
    // Most rows call the host operation of the same meaning. "smaller" names its result outright:
    // from font size 4 one step down is 3.
    const std::vector<CommandRow> rows = {
        {"bold", text, 11366, [](BrowserHost& h) { return h.bold(); }},
        {"italic", text, 11226, [](BrowserHost& h) { return h.italic(); }},
        {"underline", text, 11211, [](BrowserHost& h) { return h.underline(); }},
        {"strikeout", text, 16303, [](BrowserHost& h) { return h.command_exec("StrikeThrough", false, {}); }},
        {"centre", text, 11203, [](BrowserHost& h) { return h.justify_center(); }},
        {"full", text, 11204, [](BrowserHost& h) { return h.justify_full(); }},
        {"right", text, 11206, [](BrowserHost& h) { return h.justify_right(); }},
        {"indent", text, 11249, [](BrowserHost& h) { return h.command_exec("Indent", false, {}); }},
        {"outdent", "<blockquote><p>a|b</p></blockquote>", 11251,
         [](BrowserHost& h) { return h.command_exec("Outdent", false, {}); }},
        {"h1", text, 16332, [](BrowserHost& h) { return h.stock_format_insert(41, nullptr); }},
        {"h6", text, 16337, [](BrowserHost& h) { return h.stock_format_insert(46, nullptr); }},
        {"pre", text, 16338, [](BrowserHost& h) { return h.stock_format_insert(76, nullptr); }},
        {"em", text, 16339, [](BrowserHost& h) { return h.stock_format_insert(33, nullptr); }},
        {"strong", text, 16340, [](BrowserHost& h) { return h.stock_format_insert(88, nullptr); }},
        {"nb space", "<p>a|b</p>", 16315, [](BrowserHost& h) { return h.nb_space_insert(); }},
        {"nb dash", "<p>a|b</p>", 16316, [](BrowserHost& h) { return h.nb_dash_insert(); }},
        {"bigger", text, 11200, [](BrowserHost& h) { return h.font_size_up(); }},
        {"smaller", "<p><font size=\"4\">a[b]c</font></p>", 11268, [](BrowserHost& h) { return h.font_size_set(3); }},
        {"numbered list", text, 11207, [](BrowserHost& h) { return h.ordered_list_insert(); }},
        {"bulleted list", text, 11208, [](BrowserHost& h) { return h.unordered_list_insert(); }},
        {"quotation", "<p>a|b</p>", 16331, [](BrowserHost& h) { return h.quotation_insert(); }},
        {"rule", "<p>a|b</p>", 16342, [](BrowserHost& h) { return h.rule_insert(); }},
        {"table", "<p>a|b</p>", 16300, [](BrowserHost& h) { return h.table_insert(nullptr, nullptr); }},
        {"row", cell, 16301, [](BrowserHost& h) { return h.row_add(); }},
        {"column", cell, 16302, [](BrowserHost& h) { return h.column_add(); }},
        {"delete row", cell, 16306, [](BrowserHost& h) { return h.row_delete(); }},
        {"delete column", cell, 11461, [](BrowserHost& h) { return h.column_delete(); }},
        {"delete table", cell, 16308, [](BrowserHost& h) { return h.table_delete(); }},
        {"row down", cell, 16314, [](BrowserHost& h) { return h.row_move(1); }},
        {"cut", text, 11221, [](BrowserHost& h) { return h.cut_command(); }},
        {"paste", text, 11196, [](BrowserHost& h) { return h.paste(); }},
        {"paste with Shift", text, 11196, [](BrowserHost& h) { return h.paste_plain(); }, true},
        {"paste plain", text, 16309, [](BrowserHost& h) { return h.paste_plain(); }},
        {"unselect", text, 11006, [](BrowserHost& h) { h.unselect(); return BH_S_OK; }},
        {"select all", text, 11184, [](BrowserHost& h) { h.select_all(); return BH_S_OK; }},
    };
    // The editor's own dialogs (colours, font face, pictures, tables,
    // lists, CSV) have tests of their own.
    auto clipboard_fill = [] {
        // The clipboard gets the same piece in two formats with different words, "pasted" in bold
        // as HTML and "plain" as Unicode text. The result of a paste therefore tells which format
        // was used.
        kx::clipboard_clear();
        const std::string html = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000171\r\n"
                                 "StartFragment:0000000139\r\nEndFragment:0000000155\r\n"
                                 "<html><body>\r\n<!--StartFragment--><b>pasted</b><!--EndFragment-->\r\n</body></html>";
        kx::String h;
        h.set(html.data(), static_cast<int>(html.size()));
        ASSERT_TRUE(kx::clipboard_set(h, kx::clipboard_format_html(), 0));
        kx::String t;
        t.set_w(u"plain", 5);
        // The text is added with CLIPBOARD_KEEP so that the HTML set just before stays beside it.
        ASSERT_TRUE(kx::clipboard_set(t, kx::PF_CF_UNICODETEXT, kx::CLIPBOARD_KEEP));
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.note);
        RecordingControl c;
        open_edited(c, row.body);
        RecordingControl twin;
        open_edited(twin, row.body);
        // Kept for the check further down: without it, a command that did nothing would pass
        // whenever the direct call did nothing either.
        const std::string before = marked(c.host());
        clipboard_fill();
        kx::pf_key_state_reset();
        // 0x10 is the Windows key code of Shift. With it held, the ordinary Paste command is
        // expected to match paste_plain.
        if (row.shift)
            kx::pf_key_state_set(0x10, true);
        // The thread's key state is that of its last key message: the
        // keyboard's state is taken as the thread's.
        uint8_t keys[256] = {};
        // Translates one key state format to the other: the async state marks a pressed key with
        // bit 0x8000, the 256-byte keyboard state with 0x80. With Shift down, keys[0x10] becomes
        // 0x80 and the entries of released keys stay 0.
        for (int vk = 0; vk < 256; ++vk)
            keys[vk] = (kx::pf_get_async_key_state(vk) & 0x8000) ? 0x80 : 0;
        kx::pf_set_keyboard_state(keys);
        ASSERT_TRUE(c.menu_command(row.id));
        // Both key states are cleared before the twin's turn, so a held Shift affects the command
        // and not the direct call.
        kx::pf_key_state_reset();
        kx::pf_set_keyboard_state(std::vector<uint8_t>(256, 0).data());
        // Filled again because the command may have replaced the contents, as Cut does; the twin
        // has to start from the same clipboard.
        clipboard_fill();
        (void)row.direct(twin.host());
        // The marked form includes the caret or selection, so both documents must agree in content
        // and in where the selection ended up.
        EXPECT_EQ(marked(c.host()), marked(twin.host()));
        EXPECT_NE(marked(c.host()), before) << "the command changed nothing";
        EXPECT_TRUE(c.tools.empty());
        c.window_detach();
        twin.window_detach();
    }
    // Not the table's: the base's (the framework's commands, false here).
    RecordingControl c;
    // A fresh document for the checks that have no twin.
    open_edited(c, text);
    int32_t result = 0;
    EXPECT_FALSE(c.command_run(16345, result));
    EXPECT_FALSE(c.command_run(12345, result));
    // A failed search plays the "hand" sound; a failed Find next too.
    (void)sounds();
    // Handled and succeeded are separate answers: the return value says the table knows the id,
    // while result carries the failure of the search.
    ASSERT_TRUE(c.command_run(11173, result));
    EXPECT_NE(result, BH_S_OK);
    // Covers the two refused ids above as well, since this control has been in use since then:
    // neither reached tool_command.
    EXPECT_TRUE(c.tools.empty());
    EXPECT_NE(sounds().find("SystemHand"), std::string::npos);
    // Detect URLs applied from its field; the zoom commands step by 5 %.
    c.detect_urls_set(false);
    ASSERT_TRUE(c.command_run(16311, result));
    ASSERT_TRUE(c.command_run(11013, result));
    // One step up from 1.0 gives 1.05, and the step down has to return to 1.0. EXPECT_DOUBLE_EQ
    // allows the tiny rounding error of such sums.
    EXPECT_DOUBLE_EQ(c.host().zoom_factor(), 1.05);
    ASSERT_TRUE(c.command_run(11014, result));
    EXPECT_DOUBLE_EQ(c.host().zoom_factor(), 1.0);
    c.window_detach();
}

// ===== Keys =====

TEST_F(HtmlControlMenuTest, CtrlKeysOfTheEditor)
{
    struct KeyRow {
        // The key's code as the window layer uses it, an upper-case letter even when Shift is not
        // held.
        char key;
        bool shift;
        int32_t id;
    };
    // Shift often turns a key into a related command and sometimes into a different one: L inserts
    // a column (16302) and with Shift deletes one (11461), while F goes from font face (11314) to
    // find (11182).
    const KeyRow rows[] = {
        {'A', false, 11184}, {'B', false, 11366}, {'C', false, 11219}, {'D', false, 11006}, {'E', false, 11257},
        {'F', false, 11314}, {'G', false, 11495}, {'H', false, 11272}, {'I', false, 11226}, {'K', false, 11466},
        {'L', false, 16302}, {'M', false, 11215}, {'N', false, 16312}, {'O', false, 11207}, {'P', false, 11467},
        {'Q', false, 11469}, {'R', false, 16301}, {'S', false, 11468}, {'T', false, 16300}, {'U', false, 11211},
        {'W', false, 11208}, {'X', false, 11221}, {'Y', false, 11132}, {'Z', false, 11222}, {']', false, 11200},
        {'D', true, 11448},  {'F', true, 11182},  {'J', true, 16314},  {'L', true, 11461},  {'N', true, 11173},
        {'P', true, 11090},  {'Q', true, 16331},  {'R', true, 16306},  {'T', true, 16308},  {'U', true, 16313},
        {'V', true, 16309},  {'Z', true, 11407},
    };
    // Each key gets a fresh document, because many of these commands change it. Those that open a
    // dialog return at once, since the fixture cancels dialogs as they show.
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(std::string(1, row.key) + (row.shift ? " with Shift" : ""));
        RecordingControl c;
        open_edited(c, "<p>a|b</p>");
        EXPECT_TRUE(c.key_down(static_cast<uint32_t>(row.key),
                               kx::KEY_MOD_CTRL | (row.shift ? kx::KEY_MOD_SHIFT : 0)));
        // Equality with a one-element list: the key ran its own command, once, and nothing else.
        EXPECT_EQ(c.commands, std::vector<int32_t>{row.id});
        c.window_detach();
    }
    // Keys outside the tables are not the control's shortcuts.
    RecordingControl c;
    open_edited(c, "<p>a|b</p>");
    (void)c.key_down('1', kx::KEY_MOD_CTRL);
    (void)c.key_down('B', kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    (void)c.key_down('B', kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT);
    // None of the three ran a command: 1 is in neither table, B is a shortcut with Ctrl alone, and
    // adding Alt or Shift takes it out.
    EXPECT_TRUE(c.commands.empty());
    // Ctrl+V pastes; Ctrl+[ makes the text smaller; Shift+Space types a
    // no-break space.
    kx::String t;
    t.set_w(u"X", 1);
    ASSERT_TRUE(kx::clipboard_set_text_w(t));
    EXPECT_TRUE(c.key_down('V', kx::KEY_MOD_CTRL));
    // The text goes in at the caret, which ends up behind it: "a|b" becomes "aX|b".
    EXPECT_EQ(marked(c.host()), "<p>aX|b</p>");
    EXPECT_TRUE(c.key_down(' ', kx::KEY_MOD_SHIFT));
    // The bytes C2 A0 are the UTF-8 form of U+00A0, the no-break space.
    EXPECT_EQ(marked(c.host()), "<p>aX\xC2\xA0|b</p>");
    // Neither Ctrl+V nor Shift+Space went through command_run, so a change to the command table
    // does not alter these two keys.
    EXPECT_TRUE(c.commands.empty());
    // Ctrl+Enter goes to the window as Enter with Ctrl, which hands it
    // back to nobody here.
    kw.keys.clear();
    EXPECT_TRUE(c.key_down(kx::KEY_ENTER, kx::KEY_MOD_CTRL));
    // Code 13 with modifier 2, which is Ctrl, and recorded a single time.
    EXPECT_EQ(kw.keys, std::vector<std::string>{"13+2"});
    c.window_detach();
}

TEST_F(HtmlControlMenuTest, TabEscAndDelete)
{
    RecordingControl c;
    open_edited(c, "<p>a|bc</p>");
    // A second control in the same window, there to receive the focus. With just two controls, Tab
    // and Shift+Tab both lead to the other one.
    RoveVavaControl other;
    open_view(other, "<p>other</p>");
    // Tab moves on from the focused control, so the starting point is fixed first.
    ASSERT_TRUE(c.focus_set(true));
    ASSERT_EQ(kw.focused_control_get(), &c);
    EXPECT_TRUE(c.key_down(kx::KEY_TAB, 0));
    EXPECT_EQ(kw.focused_control_get(), &other);
    EXPECT_TRUE(other.key_down(kx::KEY_TAB, kx::KEY_MOD_SHIFT));
    EXPECT_EQ(kw.focused_control_get(), &c);
    EXPECT_TRUE(c.key_down(kx::KEY_TAB, kx::KEY_MOD_SHIFT));
    // Going back from the first control wraps around to the last.
    EXPECT_EQ(kw.focused_control_get(), &other);
    // Esc: nothing to close, not handled.
    EXPECT_FALSE(c.key_down(kx::KEY_ESCAPE, 0));
    // Esc while a popup is open closes it: a popup that hands Esc to the
    // control while it is open.
    static RoveVavaControl* s_target = nullptr;
    // Static so that the hooks can be plain lambdas without captures. The values are assigned
    // again below, because statics keep their contents if the test is repeated in one process.
    static bool s_handled = false;
    static int s_closes = 0;
    s_target = &c;
    s_handled = false;
    s_closes = 0;
    kx::popup_menu_open_set([](kx::WindowBase*, const kx::Point*, const kx::Rect*, kx::Menu*, uint32_t,
                               kx::Control*) -> kx::MenuOption* {
        // Sends Esc from inside the open call, the one moment at which the control has a popup
        // open. Returning null means no entry was chosen.
        s_handled = s_target->key_down(kx::KEY_ESCAPE, 0);
        return nullptr;
    });
    kx::popup_menu_close_set([] { ++s_closes; });
    c.context_menu_source_set(false, 0, 0);
    c.context_menu_show_at_control();
    EXPECT_TRUE(s_handled);
    EXPECT_EQ(s_closes, 1);
    // The open hook reaches the control through s_target, so both hooks are removed while that
    // control still exists.
    kx::popup_menu_open_set(nullptr);
    kx::popup_menu_close_set(nullptr);
    // Delete: the character after the caret, then a selection; its release
    // is the control's too.
    EXPECT_TRUE(c.key_down(kx::KEY_DELETE, 0));
    EXPECT_EQ(marked(c.host()), "<p>a|c</p>");
    HtmlKeyEvent del;
    // Browser key events use their own codes: Delete is 46 here, while the window's KEY_DELETE
    // used above is a different number.
    del.key_code = 46;
    EXPECT_TRUE(c.edit_keyup(del));
    del.shift = 1;
    // With Shift held the release of Delete is not taken by the control.
    EXPECT_FALSE(c.edit_keyup(del));
    c.window_detach();
    other.window_detach();
}

TEST_F(HtmlControlMenuTest, HexadecimalEntry)
{
    struct HexRow {
        const char* body;
        // What hex_char_entry returns: success when the digits were turned into a character,
        // BH_E_FAIL when they were refused.
        int32_t result;
        // The document with its caret afterwards; for a refused entry it equals the body, so a
        // failure must change nothing.
        const char* after;
    };
    // The four hexadecimal digits before the caret become one character, in either case: "x00e9"
    // turns into x and U+00E9, stored as C3 A9, and the x in front stays. Refused are a non-digit
    // (00g9), fewer than four digits (e9), a control character (0009) and half of a surrogate pair
    // (d800).
    const HexRow rows[] = {
        {"<p>x00e9|y</p>", BH_S_OK, "<p>x\xC3\xA9|y</p>"},
        {"<p>x00E9|</p>", BH_S_OK, "<p>x\xC3\xA9|</p>"},
        {"<p>203C|</p>", BH_S_OK, "<p>\xE2\x80\xBC|</p>"},
        {"<p>x00g9|y</p>", BH_E_FAIL, "<p>x00g9|y</p>"},
        {"<p>e9|</p>", BH_E_FAIL, "<p>e9|</p>"},
        {"<p>0009|</p>", BH_E_FAIL, "<p>0009|</p>"},
        {"<p>d800|</p>", BH_E_FAIL, "<p>d800|</p>"},
    };
    for (const HexRow& row : rows) {
        SCOPED_TRACE(row.body);
        RecordingControl c;
        open_edited(c, row.body);
        EXPECT_EQ(c.hex_char_entry(), row.result);
        EXPECT_EQ(marked(c.host()), row.after);
        c.window_detach();
    }
    // Through Ctrl+\.
    RecordingControl c;
    open_edited(c, "<p>00e9|</p>");
    EXPECT_TRUE(c.key_down('\\', kx::KEY_MOD_CTRL));
    EXPECT_EQ(marked(c.host()), "<p>\xC3\xA9|</p>");
    c.window_detach();
    // Not ready for editing: a read-only view.
    RecordingControl view;
    open_view(view, "<p>00e9</p>");
    // A view has no caret to read digits from and may not be changed, so the call fails even
    // though the text would be a valid code.
    EXPECT_EQ(view.hex_char_entry(), BH_E_FAIL);
    view.window_detach();
}

TEST_F(HtmlControlMenuTest, ReadOnlyKeys)
{
    RecordingControl view;
    open_view(view, "<p>Some text</p>");
    // Ctrl+A still selects all, Ctrl+D deselects.
    EXPECT_TRUE(view.key_down('A', kx::KEY_MOD_CTRL));
    // The selection is compared as UTF-16 text, without the markup around it.
    EXPECT_EQ(view.selected_text(), u"Some text");
    EXPECT_TRUE(view.key_down('D', kx::KEY_MOD_CTRL));
    EXPECT_TRUE(view.selected_text().empty());
    // The view's own: find previous, find, find next, Save As, speak.
    const std::pair<uint32_t, uint32_t> keys[] = {{'B', kx::KEY_MOD_CTRL},
                                                  {'F', kx::KEY_MOD_CTRL},
                                                  {'N', kx::KEY_MOD_CTRL},
                                                  {'S', kx::KEY_MOD_CTRL},
                                                  {'Z', kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT}};
    for (const auto& k : keys)
        EXPECT_TRUE(view.key_down(k.first, k.second));
    // The list was not cleared after Ctrl+A and Ctrl+D above, so it also shows that those two keys
    // do not go through command_run in a view. In the editor they do, as 11184 and 11006.
    EXPECT_EQ(view.commands, (std::vector<int32_t>{11090, 11182, 11173, 11158, 11407}));
    // Other converted keys go to the window once (the window's route back
    // to the control leaves them to the window).
    kw.keys.clear();
    (void)view.key_down('Q', kx::KEY_MOD_CTRL);
    (void)view.key_down(kx::KEY_F5, 0);
    // One entry for each key. If the window passed the key back and the control sent it on again,
    // it would appear twice.
    EXPECT_EQ(kw.keys, (std::vector<std::string>{std::to_string('Q') + "+2", std::to_string(kx::KEY_F5) + "+0"}));
    // Esc: nothing in a window that does not close on Esc; the window
    // closes when it does.
    EXPECT_FALSE(view.key_down(kx::KEY_ESCAPE, 0));
    EXPECT_EQ(kw.destroys, 0);
    // The same key on the same control now gives a different result, so it is this window flag
    // that decides about Esc.
    kw.flags2 |= kx::WINDOW2_ESCAPE_CLOSES;
    EXPECT_TRUE(view.key_down(kx::KEY_ESCAPE, 0));
    // KeyWindow only counts the request, which is why the view can still be used in the next step.
    EXPECT_EQ(kw.destroys, 1);
    EXPECT_TRUE(view.key_down('A', kx::KEY_MOD_CTRL));
    EXPECT_EQ(view.selected_text(), u"Some text");
    kw.flags2 &= ~kx::WINDOW2_ESCAPE_CLOSES;
    view.window_detach();
}

// Checks the conversion from browser key codes to the window's codes and modifier bits by itself,
// with no window or document needed.
TEST(HtmlKeyEventTest, ToWindowKey)
{
    struct Row {
        int32_t code;
        uint8_t shift, ctrl, alt;
        // Whether the key has a window code at all; when false, the code is not compared.
        bool ok;
        uint32_t key;
        // Shift counts 1, Ctrl 2 and Alt 4, so Shift with Alt is 5. The value is expected even for
        // a key that is refused.
        uint32_t modifiers;
    };
    // With Ctrl alone, letters arrive as control codes 64 below the character: 1 is A, 26 is Z, 27
    // is [ and 29 is ], while 28 is refused. Adding Shift or Alt refuses them too. Codes 112 to
    // 123 are F1 to F12: 123 lies 11 above 112, and 0x1000000B plus 11 is 0x10000016. Code 124 is
    // already outside.
    const Row rows[] = {
        {1, 0, 1, 0, true, 'A', 2},
        {26, 0, 1, 0, true, 'Z', 2},
        {27, 0, 1, 0, true, '[', 2},
        {29, 0, 1, 0, true, ']', 2},
        {28, 0, 1, 0, false, 0, 2},
        {1, 1, 1, 0, false, 0, 3},
        {1, 0, 1, 1, false, 0, 6},
        {27, 0, 0, 0, false, 0, 0},
        {112, 0, 0, 0, true, 0x1000000B, 0},
        {123, 1, 0, 1, true, 0x10000016, 5},
        {124, 0, 0, 0, false, 0, 0},
        {46, 0, 1, 0, true, 0x10000002, 2},
        {'A', 0, 0, 0, false, 0, 0},
        {45, 0, 1, 0, false, 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        HtmlKeyEvent k;
        k.key_code = r.code;
        k.shift = r.shift;
        k.ctrl = r.ctrl;
        k.alt = r.alt;
        uint32_t code = 0;
        // Three modifier bits add up to 7 at most, so 99 would reveal a conversion that returned
        // without setting the modifiers.
        uint32_t modifiers = 99;
        EXPECT_EQ(HtmlKeyEvent::to_window_key(k, code, modifiers), r.ok);
        // Compared before looking at ok, because the modifiers have to be filled in on refusal as
        // well.
        EXPECT_EQ(modifiers, r.modifiers);
        if (r.ok) {
            EXPECT_EQ(code, r.key);
        }
    }
}

} // namespace
