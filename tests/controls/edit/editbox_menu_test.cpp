// The editbox's context menu, shown through the popup-menu hook: which
// entries each field state offers, in order and with their exact texts,
// the submenus left out when empty, and the commands chosen there or sent
// by the feature buttons reaching the editbox's operations.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "controls/kx_button.h"
#include "window/kx_menu.h"
#include "window/kx_window_menu.h"

#include <map>

namespace kx::edit_test {
namespace {

// What the popup menu was shown: every menu of the tree by its path
// ("" the top, "Editbox tools/More tools" a submenu), its entries in order
// ("-" a separator), the checked commands, and a command to choose.
struct MenuRecord {
    // Counts every popup since SetUp. record_popup leaves it alone while it clears the three
    // containers, so open() can tell one new popup from none by comparing before and after.
    int shown = 0;
    std::map<std::string, std::vector<std::string>> menus;
    std::vector<int> checked;
    // Parameter of each entry with a positive command id, keyed by that id. Reading a missing id
    // through operator[] gives 0, so an entry that was not offered cannot pass for one with a
    // non-zero parameter.
    std::map<int, uint32_t> params;
    // 0 stands for choosing nothing, because record_tree tests it for non-zero before it compares
    // ids.
    int choose = 0;
};

// Global because the hook is a plain function without a context argument. SetUp resets it, so
// nothing carries over between tests.
MenuRecord g_menu;

// Walks the menu depth first, writing down each entry before descending into its submenu, and
// returns the option whose command is g_menu.choose, or null. The walk goes on after a match, so
// the record is complete even when something is chosen. Among plain entries an earlier match is
// kept, while a match returned from a later submenu replaces it.
MenuOption* record_tree(Menu& menu, const std::string& path)
{
    MenuOption* chosen = nullptr;
    // The reference outlives the recursive calls below, which add further keys to the map:
    // std::map does not move its elements on insertion. A vector or unordered container of menus
    // would need another look here.
    std::vector<std::string>& texts = g_menu.menus[path];
    for (int i = 0; i < menu.count(); ++i) {
        MenuOption* o = menu.at(i);
        const String t = o->text_get();
        // Built from pointer and length, so the comparison does not depend on a terminating zero.
        const std::string text = o->is_separator() ? "-" : std::string(t.data, size_t(t.length));
        texts.push_back(text);
        if (o->checked_get())
            g_menu.checked.push_back(o->command_id);
        // Separators and submenu headings without a positive id would otherwise share one key and
        // overwrite each other.
        if (o->command_id > 0)
            g_menu.params[o->command_id] = o->command_param;
        if (o->submenu) {
            // At the top level the path is the entry's own text, without a leading slash: "Editbox
            // tools" first, then "Editbox tools/More tools" one level down. An entry that has a
            // submenu is not itself a candidate for the choice.
            if (MenuOption* c = record_tree(*o->submenu, path.empty() ? text : path + "/" + text))
                chosen = c;
        } else if (g_menu.choose && o->command_id == g_menu.choose && !chosen) {
            chosen = o;
        }
    }
    return chosen;
}

// Stands in for the real popup and answers at once. It empties the record of the previous popup,
// so the lists describe the latest one alone, and the option it returns is taken as the user's
// choice. A null return means that nothing was chosen.
MenuOption* record_popup(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    ++g_menu.shown;
    g_menu.menus.clear();
    g_menu.checked.clear();
    g_menu.params.clear();
    return record_tree(*menu, "");
}

using Texts = std::vector<std::string>;

// The text behind the tab is the shortcut and is part of the comparison, so a changed shortcut
// fails the test just as a changed label does.
const Texts k_case_all = {"Convert all to lower case\tCtrl+Shift+L", "Convert all to upper case\tCtrl+Shift+U",
                          "Convert all to sentence case", "Convert all to title case", "Toggle all case"};

// Nine decoders, a separator and nine encoders, compared in exactly this order. The two halves are
// not parallel: HTML comes before the MIME header when decoding and after it when encoding.
const Texts k_encoding = {"Decode from BASE64",
                          "Decode from hex",
                          "Decode from HTML",
                          "Decode from MIME header",
                          "Decode from Quoted-Printable",
                          "Decode from URL",
                          "Decode from UTF-7",
                          "Decode from UTF-8",
                          "Decode from UUENCODE",
                          "-",
                          "Encode to BASE64",
                          "Encode to hex",
                          "Encode to MIME header",
                          "Encode to HTML",
                          "Encode to Quoted-Printable",
                          "Encode to URL",
                          "Encode to UTF-7",
                          "Encode to UTF-8",
                          "Encode to UUENCODE"};

class EditMenu : public EditTest {
public:
    // The base fixture comes first. The popup hook and the insert mode are process-wide settings,
    // so both are put into a known state here rather than taken over from whichever test ran
    // before.
    void SetUp() override
    {
        EditTest::SetUp();
        g_menu = MenuRecord();
        popup_menu_open_set(record_popup);
        edit_insert_mode_set(1);
    }
    // Undoes the process-wide settings before the base fixture is torn down, so a later test of
    // another fixture does not reach record_popup.
    void TearDown() override
    {
        popup_menu_open_set(nullptr);
        edit_insert_mode_set(1);
        EditTest::TearDown();
    }
    // Opens the context menu; false when nothing was shown.
    bool open(Editbox& e, int choose = 0)
    {
        // Written on each call, so a choice made by an earlier open() does not carry over: open(e)
        // without an id chooses nothing.
        g_menu.choose = choose;
        const int before = g_menu.shown;
        e.context_menu_show(20, 20, int32_t(0x80000000), int32_t(0x80000000), 0);
        // True says that exactly one popup came up, not that the chosen command was in it. A
        // caller that chooses something has to check the effect on the field as well.
        return g_menu.shown == before + 1;
    }
    // Returns a reference into the record, whose contents the next popup clears. Tests that open
    // the menu again first copy the list into a Texts of their own. A path that was not shown is
    // added to the map as an empty list.
    const Texts& menu(const std::string& path) { return g_menu.menus[path]; }
    // Looks the path up without adding it and returns a copy, so an absent submenu and an empty
    // one both compare equal to an empty Texts.
    static Texts got(const std::string& path)
    {
        const auto it = g_menu.menus.find(path);
        return it == g_menu.menus.end() ? Texts() : it->second;
    }
};

// Drops the separators, which context_menu_fill places around the parts.
Texts entries(const Texts& t)
{
    Texts out;
    for (const std::string& s : t)
        if (s != "-")
            out.push_back(s);
    return out;
}

// Each row makes a field, sets its text, applies the setup and opens the menu without choosing.
// The top menu is compared without its separators, but the submenus are compared as recorded, so a
// separator turning up in one of them fails the row.
TEST_F(EditMenu, EntriesByFieldState)
{
    struct Row {
        const char* note;
        bool multi;
        const char* text;
        // A plain function pointer, so the lambdas in the rows cannot capture. Null leaves the
        // field as it was made.
        void (*setup)(Editbox&);
        Texts top;
        Texts options; // empty: no "Editbox options" submenu
        Texts tools;   // empty: no "Editbox tools" submenu
        Texts more;    // empty: no "More tools" submenu
    };
    const Texts no_submenu;
    // Shared by the rows whose state does not change the submenu. A row that loses or gains an
    // entry spells out its whole list, so an entry added to the product's menu has to be added
    // both here and in those rows.
    const Texts options_single = {"Fixed pitch", "Insert mode\tInsert"};
    // Every writable field takes macros; the manager's entry stays disabled
    // while no manager is installed, and so do the tool windows' entries.
    const Texts tools_single = {"Calcu&lator\tCtrl+L", "Character map\tCtrl+M", "Convert case", "Convert encoding",
                                "Macro manager\tCtrl+Shift+M", "&Macro-record\tCtrl+Shift+R", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E",
                                "Statistics\tCtrl+S", "More tools"};
    const Texts statistics_only = {"Statistics\tCtrl+S"};
    const Texts more_single = {"Integer/decrement\tCtrl+Alt+Minus", "Integer/increment\tCtrl+Alt+Plus",
                               "Reverse all characters"};
    // The first two rows are the baselines for single-line and multi-line fields, and the later
    // ones change the state from there. In the selection row, for example, selection_set(1, 3)
    // marks "el" of "hello": "Copy all" becomes "Copy", "Cut" appears, and the reversing tool
    // speaks of selected characters.
    const Row rows[] = {
        {"single-line, nothing selected: no cut, the copy says all", false, "hello", nullptr,
         {"Copy all\tCtrl+C", "Select &all\tCtrl+A", "Editbox options", "Editbox tools"}, options_single,
         tools_single, more_single},
        {"multi-line, nothing selected: cut line", true, "one\ntwo", nullptr,
         {"Cut line\tCtrl+X", "Copy all\tCtrl+C", "Select &all\tCtrl+A", "&Search\tCtrl+F",
          "Search and &replace\tCtrl+R", "Editbox options", "Editbox tools"},
         options_single,
         {"&Bookmark-set\tCtrl+Shift+B", "Calcu&lator\tCtrl+L", "Character map\tCtrl+M", "Convert case",
          "Convert encoding", "Delete current line\tCtrl+Q", "Indent all with space", "Macro manager\tCtrl+Shift+M",
          "&Macro-record\tCtrl+Shift+R", "&Open from file", "&Print", "Save to file", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E", "Statistics\tCtrl+S", "&Unindent all", "More tools"},
         {"Alphabetize all paragraphs", "Discard duplicate paragraphs", "Discard paragraphs containing...",
          "Insert date/time\tCtrl+Shift+D", "Integer/decrement\tCtrl+Alt+Minus", "Integer/increment\tCtrl+Alt+Plus",
          "&Jump to line\tCtrl+J", "Jump to offset\tCtrl+Shift+J", "&Normalize spaces", "Randomize all paragraphs",
          "Reverse all paragraphs", "Reverse all characters", "&Trim trailing spaces"}},
        {"a selection: cut and copy without all", false, "hello",
         [](Editbox& e) { e.selection_set(1, 3); },
         {"Cut\tCtrl+X", "Copy\tCtrl+C", "Select &all\tCtrl+A", "Editbox options", "Editbox tools"},
         options_single, tools_single,
         {"Integer/decrement\tCtrl+Alt+Minus", "Integer/increment\tCtrl+Alt+Plus", "Reverse selected characters"}},
        {"all selected: no select-all", false, "hello", [](Editbox& e) { e.select_all(true); },
         {"Cut\tCtrl+X", "Copy\tCtrl+C", "Editbox options", "Editbox tools"}, options_single, tools_single,
         {"Integer/decrement\tCtrl+Alt+Minus", "Integer/increment\tCtrl+Alt+Plus", "Reverse selected characters"}},
        {"never focused: the copy has no shortcut", false, "hello",
         [](Editbox& e) { e.flags_set(CONTROL_UNFOCUSABLE); },
         {"Copy all", "Select &all\tCtrl+A", "Editbox options", "Editbox tools"}, options_single,
         {"Calcu&lator\tCtrl+L", "Character map\tCtrl+M", "Convert case", "Convert encoding",
          "Macro manager\tCtrl+Shift+M", "&Macro-record\tCtrl+Shift+R", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E", "Statistics", "More tools"},
         more_single},
        // The password's bit groups also refuse the case, encoding, integer
        // and reversing tools.
        {"password: no copy, no fixed pitch, no tools", false, "secret", [](Editbox& e) { e.password_set(); },
         {"Select &all\tCtrl+A", "Editbox options"}, {"Insert mode\tInsert"}, no_submenu, no_submenu},
        {"disabled with text: the copy, the options and the statistics, no editing entry", true, "one\ntwo",
         [](Editbox& e) { e.enabled_set(false); },
         {"Copy all\tCtrl+C", "Editbox options", "Editbox tools"}, options_single, statistics_only, no_submenu},
        {"save mode 3: \"Save as\" among the editing entries", false, "hello",
         [](Editbox& e) { e.save_mode = 3; },
         {"Copy all\tCtrl+C", "Select &all\tCtrl+A", "Save as", "Editbox options", "Editbox tools"}, options_single,
         tools_single, more_single},
        {"disabled in save mode 1: \"Save to file\" stays", true, "one\ntwo",
         [](Editbox& e) {
             // The other disabled row keeps the default save mode and is left with the statistics
             // alone, so "Save to file" in this row comes from the mode.
             e.save_mode = 1;
             e.enabled_set(false);
         },
         {"Copy all\tCtrl+C", "Editbox options", "Editbox tools"}, options_single,
         {"Save to file", "Statistics\tCtrl+S"}, no_submenu},
        {"read-only with a selection: copy and deselect", false, "hello",
         [](Editbox& e) {
             // Compared with the editable single-line field, "Insert mode" leaves the options
             // submenu. The tools that would change the text go too, and with them the whole "More
             // tools" submenu.
             e.options |= EDIT_READ_ONLY;
             e.selection_set(0, 2);
         },
         {"Copy\tCtrl+C", "Deselect", "Editbox options", "Editbox tools"}, {"Fixed pitch"},
         {"Character map\tCtrl+M", "Speak\tAlt+Shift+S", "Statistics\tCtrl+S"}, no_submenu},
        {"high bit 0x2: the tools follow the editing entries", false, "hello",
         [](Editbox& e) { e.options2 |= EDIT2_TOOLS_DIRECT; },
         {"Copy all\tCtrl+C", "Select &all\tCtrl+A", "Editbox options", "Calcu&lator\tCtrl+L",
          "Character map\tCtrl+M", "Convert case", "Convert encoding", "Macro manager\tCtrl+Shift+M",
          "&Macro-record\tCtrl+Shift+R", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E", "Statistics\tCtrl+S", "More tools"},
         options_single, no_submenu, more_single},
        {"every option refused: no options submenu", false, "hello",
         [](Editbox& e) { e.options |= EDIT_NO_FIXED_PITCH_OPTION | EDIT_ALWAYS_OVERWRITE; }, {"Copy all\tCtrl+C",
         "Select &all\tCtrl+A", "Editbox tools"}, no_submenu, tools_single, more_single},
        {"no options menu, no further tools, no case or encoding menus", false, "hello",
         [](Editbox& e) {
             // The refusals are spread over two option words: the options menu is refused in
             // options2, the further tools and the two conversion menus in options.
             e.options2 |= EDIT2_NO_OPTIONS_MENU;
             e.options |= EDIT_NO_FURTHER_TOOLS | EDIT_NO_CASE_MENU | EDIT_NO_ENCODING_MENU;
         },
         {"Copy all\tCtrl+C", "Select &all\tCtrl+A", "Editbox tools"}, no_submenu,
         {"Calcu&lator\tCtrl+L", "Character map\tCtrl+M", "Macro manager\tCtrl+Shift+M",
          "&Macro-record\tCtrl+Shift+R", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E", "Statistics\tCtrl+S"},
         no_submenu},
        {"Unicode offered and word wrap offered", true, "one\ntwo",
         [](Editbox& e) {
             // Further tools are refused as well, which keeps the long "More tools" list out of
             // the expectation. The point of the row is the two extra entries behind "Insert
             // mode".
             e.options2 |= EDIT2_UNICODE_OFFERED;
             e.options |= EDIT_WORD_WRAP_OFFERED | EDIT_NO_FURTHER_TOOLS;
         },
         {"Cut line\tCtrl+X", "Copy all\tCtrl+C", "Select &all\tCtrl+A", "&Search\tCtrl+F",
          "Search and &replace\tCtrl+R", "Editbox options", "Editbox tools"},
         {"Fixed pitch", "Insert mode\tInsert", "Word wrap", "Unicode"},
         {"&Bookmark-set\tCtrl+Shift+B", "Calcu&lator\tCtrl+L", "Character map\tCtrl+M", "Convert case",
          "Convert encoding", "Delete current line\tCtrl+Q", "Indent all with space", "Macro manager\tCtrl+Shift+M",
          "&Macro-record\tCtrl+Shift+R", "&Open from file", "&Print", "Save to file", "Speak\tAlt+Shift+S", "Sp&ell check\tCtrl+E", "Statistics\tCtrl+S", "&Unindent all"},
         no_submenu},
        // A numeric range's bit groups put the tools into the menu itself and
        // refuse every one of them but the calculator, the macros, speech
        // and the statistics.
        {"a decimal field: the calculator, the macros, speech and the statistics", false, "2.50",
         [](Editbox& e) { e.range_set(0, 10); },
         {"Copy all\tCtrl+C", "Select &all\tCtrl+A", "Editbox options", "Calcu&lator\tCtrl+L",
          "Macro manager\tCtrl+Shift+M", "&Macro-record\tCtrl+Shift+R", "Speak\tAlt+Shift+S", "Statistics\tCtrl+S"},
         options_single, no_submenu, no_submenu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(row.multi);
        // ASSERT leaves the test function, so the rows after a failing one do not run. The EXPECT
        // checks below let the loop go on.
        ASSERT_TRUE(e.text_set(row.text));
        // Runs after the text is in place, since some setups select part of it.
        if (row.setup)
            row.setup(e);
        ASSERT_TRUE(open(e));
        EXPECT_EQ(entries(menu("")), row.top);
        // An absent submenu reads as empty.
        EXPECT_EQ(got("Editbox options"), row.options);
        // Read from the field and not from the row, because a setup can set the bit indirectly, as
        // range_set does in the decimal row.
        const bool direct = (e.options2 & EDIT2_TOOLS_DIRECT) != 0;
        // With the tools placed directly, their entries are already compared as part of row.top,
        // and row.tools is left unread.
        if (!direct) {
            EXPECT_EQ(got("Editbox tools"), row.tools);
        }
        // "More tools" moves up one level together with the tools, so its path loses the "Editbox
        // tools/" prefix.
        EXPECT_EQ(got(direct ? "More tools" : "Editbox tools/More tools"), row.more);
        const Texts convert = got(direct ? "Convert case" : "Editbox tools/Convert case");
        // The case menu comes whole or not at all: five entries as in k_case_all, or none in
        // states such as read-only, where it is refused.
        EXPECT_TRUE(convert.empty() || convert.size() == 5u);
    }
}

// Compares both conversion lists entry by entry, separator included, and then checks that a
// selection changes the wording of the case entries.
TEST_F(EditMenu, ConversionSubmenusAndIntegerValues)
{
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("hello"));
    ASSERT_TRUE(open(e));
    EXPECT_EQ(menu("Editbox tools/Convert case"), k_case_all);
    EXPECT_EQ(menu("Editbox tools/Convert encoding"), k_encoding);
    // The integer entries carry the values 3 and 2.
    EXPECT_EQ(g_menu.params[11056], 3u);
    // 11057 is the increment and 11056 the decrement, as the rows of
    // ChosenEntriesRunTheirOperations show by their results.
    EXPECT_EQ(g_menu.params[11057], 2u);

    e.selection_set(0, 2);
    // The record holds the latest popup, so the menu has to be opened again before the new wording
    // can be read.
    ASSERT_TRUE(open(e));
    EXPECT_EQ(menu("Editbox tools/Convert case").front(), "Convert selection to lower case\tCtrl+Shift+L");
    EXPECT_EQ(menu("Editbox tools/Convert case").back(), "Toggle selection case");
}

// Opens the menu for a one-character selection and then for a rectangle about as small, to show
// that the kind of selection decides which paragraph tools are offered, not its size.
TEST_F(EditMenu, RectangleOffersItsEntriesWhateverItsSize)
{
    Editbox& e = make(true);
    ASSERT_TRUE(e.text_set("abc\ndef\nghi"));
    // Without a rectangle, a short selection offers no paragraph reversal.
    e.selection_set(1, 2);
    // The range from 1 to 2 is just the "b" of the first line.
    ASSERT_TRUE(open(e));
    // A copy, because the next popup empties the list that menu() refers to.
    Texts more = menu("Editbox tools/More tools");
    EXPECT_EQ(std::count(more.begin(), more.end(), "Reverse selected paragraphs"), 0);
    EXPECT_EQ(std::count(more.begin(), more.end(), "Reverse selected characters"), 1);
    EXPECT_EQ(std::count(more.begin(), more.end(), "Insert date/time\tCtrl+Shift+D"), 1);

    // A tiny rectangle counts as the longest range.
    e.block_select(Point(2, 2), Point(3, 3));
    // Without this check, a block_select that left an ordinary selection behind would show up
    // further down as a puzzling difference between lists.
    ASSERT_EQ(e.select_mode, EDIT_SELECT_BLOCK);
    ASSERT_TRUE(open(e));
    // Compared with a multi-line field without a selection, four entries are gone: discarding the
    // paragraphs containing a text, the date and time, and the integer decrement and increment.
    EXPECT_EQ(menu("Editbox tools/More tools"),
              (Texts{"Alphabetize selected paragraphs", "Discard duplicate paragraphs", "&Jump to line\tCtrl+J",
                     "Jump to offset\tCtrl+Shift+J", "&Normalize spaces", "Randomize selected paragraphs",
                     "Reverse selected paragraphs", "Reverse selected characters", "&Trim trailing spaces"}));
    EXPECT_EQ(entries(menu("")).front(), "Cut\tCtrl+X");
}

// Follows one typed character through the menu: nothing to undo, then undo alone, then redo once
// the undo has run.
TEST_F(EditMenu, UndoAndRedoFollowTheList)
{
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("ab"));
    e.caret_move(2, true);
    // Setting the text and moving the caret leave nothing to undo, so neither entry is offered
    // yet.
    ASSERT_TRUE(open(e));
    Texts top = entries(menu(""));
    EXPECT_EQ(std::count(top.begin(), top.end(), "&Undo\tCtrl+Z"), 0);
    EXPECT_EQ(std::count(top.begin(), top.end(), "&Redo\tCtrl+Y"), 0);

    ASSERT_TRUE(e.char_type('c'));
    ASSERT_TRUE(open(e));
    top = entries(menu(""));
    EXPECT_EQ(std::count(top.begin(), top.end(), "&Undo\tCtrl+Z"), 1);
    EXPECT_EQ(std::count(top.begin(), top.end(), "&Redo\tCtrl+Y"), 0);

    // Chosen from the menu.
    ASSERT_TRUE(open(e, 11222));
    // open() would return true even if 11222 were not in the menu. It is the text going from "abc"
    // back to "ab" that shows the undo was found and run.
    EXPECT_EQ(units(e), u"ab");
    ASSERT_TRUE(open(e));
    top = entries(menu(""));
    EXPECT_EQ(std::count(top.begin(), top.end(), "&Redo\tCtrl+Y"), 1);
    ASSERT_TRUE(open(e, 11132));
    EXPECT_EQ(units(e), u"abc");
}

// The entry needs text on the clipboard and a field that accepts it, and each condition is taken
// away in turn.
TEST_F(EditMenu, PasteOnlyWithTextOnTheClipboard)
{
    Editbox& e = make();
    ASSERT_TRUE(open(e));
    const Texts empty_field = entries(menu(""));
    EXPECT_EQ(std::count(empty_field.begin(), empty_field.end(), "Paste\tCtrl+V"), 0);
    clipboard_put_w(u"xy");
    ASSERT_TRUE(open(e));
    // In an empty field there is nothing to cut or copy, so the paste entry leads the menu.
    EXPECT_EQ(entries(menu("")).front(), "Paste\tCtrl+V");
    ASSERT_TRUE(open(e, 11196));
    EXPECT_EQ(units(e), u"xy");
    e.options |= EDIT_NO_PASTE;
    ASSERT_TRUE(open(e));
    const Texts refused = entries(menu(""));
    // The clipboard was not emptied in between, so the missing entry is put down to EDIT_NO_PASTE.
    // The field now holds "xy" and offers other entries, hence the count instead of a look at the
    // first one.
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "Paste\tCtrl+V"), 0);
}

// Takes the full way from popup to operation: the hook returns the option with the row's id, and
// the change in the field shows that the command arrived.
TEST_F(EditMenu, ChosenEntriesRunTheirOperations)
{
    struct Row {
        const char* note;
        bool multi;
        const char* text;
        int32_t caret;
        int choose;
        std::u16string after;
        // Whether the field holds UTF-16 afterwards. The last row is the one that converts it; the
        // other commands leave an 8-bit field 8-bit.
        bool after_wide;
    };
    // The caret picks the target. In "item 41 left" offset 6 lies between the 4 and the 1, so the
    // number around it becomes 42 or 40. In "one\ntwo\nthree" offset 5 lies in "two", and that
    // line goes together with its line break. Cutting from offset 1 of "one\ntwo" likewise leaves
    // "two".
    const Row rows[] = {
        {"cut line", true, "one\ntwo", 1, 11221, u"two", false},
        {"upper case", false, "Mixed Text", 0, 11475, u"MIXED TEXT", false},
        {"title case", false, "mixed text", 0, 11477, u"Mixed Text", false},
        {"reverse characters", false, "abc", 0, 11480, u"cba", false},
        {"encode to BASE64", false, "hello", 0, 11482, u"aGVsbG8=", false},
        {"decode from hex", false, "6869", 0, 11105, u"hi", false},
        {"integer increment", false, "item 41 left", 6, 11057, u"item 42 left", false},
        {"integer decrement", false, "item 41 left", 6, 11056, u"item 40 left", false},
        {"delete current line", true, "one\ntwo\nthree", 5, 11400, u"one\nthree", false},
        {"Unicode", false, "caf\xE9", 0, 11447, u"caf\u00E9", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Editbox& e = make(row.multi);
        // The "Unicode" entry is listed when this bit is set. Without it record_popup would not
        // find 11447 and the last row would keep its 8-bit text.
        e.options2 |= EDIT2_UNICODE_OFFERED;
        ASSERT_TRUE(e.text_set(row.text));
        // Comes after the text, because the offset refers to it.
        e.caret_move(row.caret, true);
        ASSERT_TRUE(open(e, row.choose));
        EXPECT_EQ(units(e), row.after);
        EXPECT_EQ(e.wide(), row.after_wide);
    }
}

// Calls menu_command directly, so commands can be tried in states whose menu would not offer them.
// True means that the command was handled, even when the operation itself failed; the failure
// shows in the beep.
TEST_F(EditMenu, DispatchResults)
{
    // Undo with nothing to undo beeps, changes nothing and is handled.
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("keep"));
    // The beep counter keeps running, so each check compares it with a value taken just before the
    // command.
    uint64_t beeps = edit_beep_count();
    EXPECT_TRUE(e.menu_command(11222));
    EXPECT_EQ(edit_beep_count(), beeps + 1);
    EXPECT_EQ(units(e), u"keep");
    beeps = edit_beep_count();
    EXPECT_TRUE(e.menu_command(11132));
    EXPECT_EQ(edit_beep_count(), beeps + 1);

    // A failed case conversion on a read-only field beeps too.
    Editbox& r = make();
    ASSERT_TRUE(r.text_set("abc"));
    r.options |= EDIT_READ_ONLY;
    beeps = edit_beep_count();
    // 11475 is the upper-case conversion. It reports success in the sense of being handled, while
    // the read-only field keeps "abc".
    EXPECT_TRUE(r.menu_command(11475));
    EXPECT_EQ(edit_beep_count(), beeps + 1);
    EXPECT_EQ(units(r), u"abc");

    // The word rule flips, and twice comes back.
    const uint32_t before = e.options2 & EDIT2_WORD_RULE;
    EXPECT_TRUE(e.menu_command(16018));
    // Masked with EDIT2_WORD_RULE, so the check does not depend on the other bits of options2.
    EXPECT_NE(e.options2 & EDIT2_WORD_RULE, before);
    EXPECT_TRUE(e.menu_command(16018));
    EXPECT_EQ(e.options2 & EDIT2_WORD_RULE, before);

    // Save to file and Print are handled here (their windows are not
    // installed: nothing opens).
    for (int id : {11394, 11012}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(e.menu_command(id));
    }

    // Deselect, and select all with the caret at the start.
    ASSERT_TRUE(e.menu_command(11184));
    // 11184 is the one that selects all, and it has to run first: 11006 then has a selection to
    // remove.
    EXPECT_TRUE(e.all_selected());
    EXPECT_EQ(e.caret, 0);
    ASSERT_TRUE(e.menu_command(11006));
    EXPECT_FALSE(e.has_selection());
}

// Sends the buttons' commands straight to feature_command, without a click. Only a clear button is
// added, yet the paste and copy commands work too, so the dispatch does not depend on the matching
// button being there.
TEST_F(EditMenu, FeatureButtonsReachTheDispatch)
{
    Editbox& e = make();
    e.clear_button_add();
    ASSERT_TRUE(e.text_set("gone"));
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_CLEAR));
    EXPECT_EQ(e.length(), 0);
    clipboard_put_w(u"pasted");
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_PASTE));
    EXPECT_EQ(units(e), u"pasted");
    // Emptied first, so that the text put there for the paste cannot satisfy the check of the
    // copy.
    clipboard_empty();
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_COPY_ALL));
    EXPECT_EQ(clipboard_text_w(), u"pasted");
    // The copy button of a password field copies nothing.
    Editbox& p = make();
    p.password_set();
    ASSERT_TRUE(p.text_set("secret"));
    clipboard_empty();
    // The return value is left open. What counts is that the password does not reach the
    // clipboard.
    p.feature_command(Editbox::EDIT_COMMAND_COPY_ALL);
    EXPECT_NE(clipboard_text_w(), u"secret");
}

// Runs the transforms on bare Strings, without a field. They rewrite the String in place and
// return 0, or -1 with the text left as it was.
TEST_F(EditMenu, EncodingAdapters)
{
    using Fn = int (*)(String&, int);
    struct Row {
        const char* note;
        Fn fn;
        std::string in;
        std::string out;
        int result;
    };
    // In the first row 60 bytes give 60 / 3 * 4 = 80 characters without a line break. In
    // uuencoding the first character is the byte count plus 32: "#" is 35, so 3 bytes for "Cat".
    // In the failing row "!" is 33, a count of 1, which needs one group of four characters, but
    // five follow.
    const Row rows[] = {
        {"BASE64 encode, one line", Editbox::transform_base64_encode, std::string(60, 'x'),
         "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4", 0},
        {"BASE64 decode", Editbox::transform_base64_decode, "aGVsbG8=", "hello", 0},
        {"QP encode", Editbox::transform_qp_encode, "caf\xE9 = 1", "caf=E9 =3D 1", 0},
        {"QP decode", Editbox::transform_qp_decode, "caf=E9 =3D 1", "caf\xE9 = 1", 0},
        {"uuencode", Editbox::transform_uuencode, "Cat", "#0V%T", 0},
        {"uudecode", Editbox::transform_uudecode, "#0V%T", "Cat", 0},
        {"uudecode of a line longer than its count fails, text kept", Editbox::transform_uudecode, "!0V%TQ",
         "!0V%TQ", -1},
        {"URL decode", Editbox::transform_url_decode, "a%20b%2Fc", "a b/c", 0},
        {"URL encode", Editbox::transform_url_encode, "a b/c", "a%20b%2Fc", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String s;
        s.set(row.in.data(), int(row.in.size()));
        // The second argument is 12345 here and 0 in the calls further down. The same 0 is
        // expected for success, so it need not match the text.
        EXPECT_EQ(row.fn(s, 12345), row.result);
        EXPECT_EQ(test_world_str(s), row.out);
    }

    // HTML: entities decode to UTF-16, UTF-16 encodes to HTML.
    String h;
    h.set_w(u"&lt;&#x416;&amp;", 16);
    // The 16 given to set_w counts UTF-16 units: 4 for "&lt;", 7 for "&#x416;" and 5 for "&amp;".
    ASSERT_EQ(Editbox::transform_html_decode(h, 0), 0);
    EXPECT_EQ(edit_units_of(h, true), u"<\u0416&");
    String t;
    t.set_w(u"<a&b>", 5);
    ASSERT_EQ(Editbox::transform_html_encode(t, 0), 0);
    // Searched for rather than compared whole, so the encoder may put more around the escaped
    // text. The result is read as bytes although the input was UTF-16.
    EXPECT_NE(test_world_str(t).find("&lt;a&amp;b&gt;"), std::string::npos) << test_world_str(t);

    // Against coreutils: the same BASE64 for every byte value.
    std::string bytes;
    // The byte 0 is among them, which is why the input goes to the tool through a file and into
    // the String with an explicit length.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(char(i));
    const std::string path = test_world::temp_folder("edit-b64-") + "/bytes";
    test_world::write_file(path, bytes);
    // -w0 turns off the line wrapping of base64, to match the single line the adapter writes.
    const std::string expected = test_support::command_output("base64 -w0 < '" + path + "'");
    // An empty output would mean that the command did not run, and the comparison below would say
    // nothing about the adapter.
    ASSERT_FALSE(expected.empty());
    String b;
    b.set(bytes.data(), int(bytes.size()));
    ASSERT_EQ(Editbox::transform_base64_encode(b, 0), 0);
    EXPECT_EQ(test_world_str(b), expected);
    // Decodes the result of the encoding in place. 256 is 85 * 3 + 1, so the round trip also
    // covers a last group with two "=" as padding.
    ASSERT_EQ(Editbox::transform_base64_decode(b, 0), 0);
    EXPECT_EQ(test_world_str(b), bytes);
}

// Checks what the editbox passes on to its buttons: first its window, then its enabled state
// combined with whether there is text.
TEST_F(EditMenu, ButtonsFollowTheEditboxToItsWindowAndState)
{
    // Buttons added before the editbox is attached get its window then.
    Control* c = control_create_by_type(CONTROL_TYPE_EDITBOX);
    Editbox* e = static_cast<Editbox*>(c);
    // Goes into the fixture's boxes before the first ASSERT, which can leave the test early.
    boxes.emplace_back(e);
    ButtonControl* clear = e->clear_button_add();
    ButtonControl* copy = e->copy_button_add(1);
    // Makes sure the starting point is right: with a parent already set, the checks after
    // parent_set would prove nothing.
    ASSERT_EQ(clear->parent_get(), nullptr);
    e->parent_set(&w);
    EXPECT_EQ(clear->parent_get(), &w);
    EXPECT_EQ(copy->parent_get(), &w);
    e->rect_set(Rect(10, 10, 209, 39));
    e->shown_set(true);

    // Enabled again, the buttons that need text follow the text.
    const bool needs_text = (e->feature_buttons.get(0)->kind_flags & Editbox::FEATURE_NEEDS_TEXT) != 0;
    // Item 0 is the clear button, added first. Its own flag decides the expectation for the empty
    // field, so the test holds for a button that needs text and for one that does not.
    e->enabled_set(false);
    EXPECT_TRUE(clear->flag_test(CONTROL_DISABLED));
    e->enabled_set(true);
    EXPECT_EQ(clear->flag_test(CONTROL_DISABLED), needs_text);
    ASSERT_TRUE(e->text_set("x"));
    // Disabled and enabled once more because the state of the buttons is checked as a result of
    // enabling. Whether text_set alone updates them is not tested here.
    e->enabled_set(false);
    e->enabled_set(true);
    EXPECT_FALSE(clear->flag_test(CONTROL_DISABLED));
}

} // namespace
} // namespace kx::edit_test
