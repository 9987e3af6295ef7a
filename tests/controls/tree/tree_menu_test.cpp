// The tree's context menu and its tools on a headless window: the menu as
// a table of its entries for the option bits, the entries for the
// selection, the window's and the owners' additions, check entries bound
// to the option bytes, the commands; the statistics report, the
// diagnostic lines, the feature buttons; and printing the visible rows
// to the PDF file printer, read back with pdftotext and pdfinfo, with the
// tree on screen left as it was.

#include "tests/controls/controls_world.h"
#include "tests/support/pixel_golden.h"
#include "tests/support/test_world.h"

#include "controls/tree/kx_tree.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_printing.h"
#include "window/kx_icon.h"
#include "platform/gdi/pf_gdi_print.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/input/kx_input.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

std::string narrow(const std::u16string& s) { return tree_text_narrow(s); }
// The length decides and not a terminator. Null data or a length of 0 gives an empty string, as a
// std::string must not be built from a null pointer.
std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The menu as text: entries joined by '|', a submenu as "Name{...}", a
// separator as '-', a checked entry with a leading '*', the tab as "\t".
std::string menu_text(const Menu& m)
{
    std::string out;
    for (int i = 0; i < m.count(); ++i) {
        const MenuOption* o = m.at(i);
        if (!out.empty())
            out += "|";
        if (o->is_separator()) {
            out += "-";
            continue;
        }
        // The mark is looked up just for entries that can carry one: check entries, and choices
        // that have a value within a group.
        if (((o->flags & MENU_CHECKABLE) || o->value != MENU_NO_VALUE) && o->checked_get())
            out += "*";
        std::string t = narrow(o->text_get());
        // Each tab is replaced by a backslash and a t, so the expected texts stay readable in the
        // tables. The replacement holds no tab, so the search comes to an end.
        for (size_t p = t.find('\t'); p != std::string::npos; p = t.find('\t'))
            t.replace(p, 1, "\\t");
        out += t;
        if (o->submenu)
            out += "{" + menu_text(*o->submenu) + "}";
    }
    return out;
}

// The entry whose text starts with the words, anywhere in the menu.
MenuOption* entry(Menu& m, const std::string& text, Menu** holder = nullptr)
{
    // The search goes depth first in menu order and returns the first match. A short text such as
    // "Copy" therefore finds whichever entry beginning with that word comes first, so callers
    // depend on what else the menu holds.
    for (int i = 0; i < m.count(); ++i) {
        MenuOption* o = m.at(i);
        if (narrow(o->text_get()).rfind(text, 0) == 0) {
            // The holder is the menu that directly contains the entry, perhaps a submenu. Choosing
            // among grouped entries has to be done on that menu. It stays untouched when nothing
            // matches.
            if (holder)
                *holder = &m;
            return o;
        }
        if (o->submenu)
            if (MenuOption* found = entry(*o->submenu, text, holder))
                return found;
    }
    return nullptr;
}

// A window that hears its trees' menu questions and selections.
class MenuWindow : public RecordingWindow, public TreeWindowHooks {
public:
    // These two flags are the window's answers to the hooks below: one replaces the tree's menu
    // altogether, the other has the last word after the menu is built.
    bool take_over = false;
    bool keep_after = false;
    // Each test fills in the callbacks it needs. The hooks check for an empty one first, because
    // calling an empty std::function throws.
    std::function<void(Menu&)> add_entries, branch_options, branch_tools, tree_options, tree_tools;
    bool tree_menu_take_over(TreeControl*, Menu&) override { return take_over; }
    void tree_menu_entries_add(TreeControl*, Menu& m, TreeControlBranch* b) override
    {
        // The note records which branch the tree asked about, and that it asked once for each menu
        // built.
        note("entries for " + narrow(b->name));
        if (add_entries)
            add_entries(m);
    }
    void tree_branch_options_extend(TreeControl*, Menu& m) override
    {
        if (branch_options)
            branch_options(m);
    }
    void tree_branch_tools_extend(TreeControl*, Menu& m) override
    {
        if (branch_tools)
            branch_tools(m);
    }
    void tree_options_extend(TreeControl*, Menu& m) override
    {
        if (tree_options)
            tree_options(m);
    }
    void tree_tools_extend(TreeControl*, Menu& m) override
    {
        if (tree_tools)
            tree_tools(m);
    }
    bool tree_menu_after(TreeControl*, Menu&) override { return keep_after; }
    bool tree_event_after(TreeControl*, int code, TreeControlBranch* b, TreeControlBranch*, uint32_t) override
    {
        // Each event is logged with its code and its branch, or "-" when there is none, so that
        // tests can compare the exact sequence.
        note("after " + std::to_string(code) + " " + (b ? narrow(b->name) : "-"));
        return false;
    }
    void tree_print_prepare(TreeControl*) override { note("prepare printing"); }
};

// An owner control that adds an entry for the selection.
class MenuOwner : public Control, public TreeOwnerHooks {
public:
    void tree_menu_entries_add(TreeControl*, Menu& m, TreeControlBranch*) override
    {
        // The entry goes in at the top level of the menu, where its place relative to the window's
        // own entry can be checked.
        m.option_add("Owner entry", 16001, nullptr, 0);
    }
};

// A copy of what a message box was asked to show. The strings are owned here, so a test can read
// them after the request is gone.
struct Box {
    std::string title, text;
    uint32_t flags;
};
std::vector<Box> g_boxes;
// Takes the place of the real message box through the hook: it records the request and returns at
// once, so no test waits for a user. Requests come in wide or narrow form, and a null title or
// text is recorded as empty.
int box_recorder(const MessageBoxRequest& r)
{
    Box b;
    b.title = r.wide ? narrow(std::u16string(r.title_w ? r.title_w : u"")) : (r.title ? r.title : "");
    b.text = r.wide ? narrow(std::u16string(r.text_w ? r.text_w : u"")) : (r.text ? r.text : "");
    b.flags = r.flags;
    g_boxes.push_back(b);
    return 0;
}

class TreeMenu : public ControlsTest {
public:
    MenuWindow tw;
    // Declared after its window, so the tree is destroyed before the window that is its parent.
    TreeControl tree;
    MessageBoxHook previous_box = nullptr;
    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(tw), HWND(0));
        // The list is global, so it is emptied for every test and the box counts start from 0.
        g_boxes.clear();
        previous_box = message_box_hook_set(box_recorder);
        tree.parent_set(&tw);
        // The paste entries depend on what the clipboard holds, so nothing may be left over from
        // an earlier test.
        clipboard_clear();
    }
    void TearDown() override
    {
        // The hook is global as well, so the previous one goes back in place before the base
        // fixture is torn down.
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }
    void show(Rect r = Rect(0, 0, 299, 399))
    {
        tree.rect_set(r);
        tree.inner_rect_set(r);
        tree.shown_set(true);
        // Unlike the layout tests, this fixture lays the tree out at once, so branches must be
        // added before show() for their rows to exist afterwards.
        ASSERT_TRUE(tree.layout_ensure());
    }
    TreeControlBranch* add(const char* path) { return tree.branch_add(path, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN); }
    TreeControlBranch* find(const char* path) { return tree.branch_find(path); }
    // The tree's own part of the menu (slot 67).
    std::string built(bool* answer = nullptr)
    {
        // Every call starts from an empty menu, so the text holds just what this one build added.
        // The answer is handed out separately for the tests about who ends the walk through the
        // owners.
        Menu m;
        const bool r = tree.context_menu_build(m, 1, Point(0, 0));
        if (answer)
            *answer = r;
        return menu_text(m);
    }
    // Chooses an entry as the menu window does: a check entry flips, a
    // choice is selected; then the command runs.
    bool choose(const std::string& text)
    {
        Menu m;
        // The menu is built afresh for each choice, so an entry can be chosen only if the present
        // options and selection offer it. The build also calls the window's hooks, which shows in
        // the event log.
        tree.context_menu_build(m, 1, Point(0, 0));
        Menu* holder = nullptr;
        MenuOption* o = entry(m, text, &holder);
        if (!o)
            return false;
        // The entry is changed before its command runs, so that the command already finds the new
        // state of the option it is bound to.
        if (o->flags & MENU_CHECKABLE)
            o->checked_set(!o->checked_get());
        if (o->value != MENU_NO_VALUE)
            holder->choice_select(o->value, int(o->group));
        // The command's own result is dropped: true from this function means that the entry was
        // there, not that the command did something.
        tree.menu_command(o->command_id);
        return true;
    }
    std::string events()
    {
        std::string out;
        for (const std::string& n : log)
            out += (out.empty() ? "" : " | ") + n;
        // Reading the log empties it, so each call reports the events since the one before.
        log.clear();
        return out;
    }
};

TEST_F(TreeMenu, AllBitsClearOffersOnlyTheTreeOptions)
{
    show();
    bool answer = true;
    // A tree without branches has nothing to count or collapse, so even the statistics are missing
    // and no empty "Tree tools" is left behind.
    EXPECT_EQ(built(&answer), "Tree options{Alphabetize main branches|Auto-Switch while dragging}");
    EXPECT_FALSE(answer) << "the owners and the base add theirs";
    // The Part's edge case names "Alphabetize main branches" alone: that
    // holds once AutoSwitch is fixed, which hides its entry.
    tree.auto_switch_fixed = true;
    EXPECT_EQ(built(), "Tree options{Alphabetize main branches}");
    // With branches and nothing enabled: the statistics are a tree tool,
    // and a selection gets its "Branch tools" only.
    add("A\\A1");
    add("B");
    show();
    EXPECT_EQ(built(), "Tree options{Alphabetize main branches}|Tree tools{Statistics\\tCtrl+S}");
    tree.branch_select(find("A"), 0, TREE_EVENT_PROGRAM);
    EXPECT_EQ(built(), "Branch tools{Collapse all children|Copy branch name|Expand all children}|-|"
                       "Tree options{Alphabetize main branches}|Tree tools{Statistics\\tCtrl+S}");
}

TEST_F(TreeMenu, TheOptionBitsAsATable)
{
    // One row sets the two option words, the collapsable state, the selection and the clipboard,
    // and gives the whole menu as text. A null selection means that no branch is chosen, which
    // leaves out the branch entries and the separator.
    struct Row {
        const char* note;
        uint32_t options, options2;
        bool collapsable;
        const char* select;
        bool tree_data; // tree data on the clipboard
        const char* menu;
    };
    // The entries follow the position as well as the options. A\\A1 is the first of two siblings,
    // so it can move down but not up, and being a child it offers the way to its parent.
    const Row rows[] = {
        {"bit 21 without tree data: copy and cut, no paste", TREE_CLIPBOARD, 0, false, "A\\A1", false,
         "Copy branch to clipboard\\tCtrl+C|Cut branch to clipboard\\tCtrl+X|Branch tools{Copy branch name|Go to "
         "parent branch}|-|Tree options{Alphabetize main branches}|Tree tools{Statistics\\tCtrl+S}"},
        {"bit 21 with tree data: the paste entries", TREE_CLIPBOARD, 0, false, nullptr, true,
         "Paste clipboard onto branch\\tCtrl+V|Paste empty branch structure\\tCtrl+Shift+V|Tree options{Alphabetize "
         "main branches}|Tree tools{Statistics\\tCtrl+S}"},
        {"tree data without bit 21: no paste", 0, 0, false, nullptr, true,
         "Tree options{Alphabetize main branches}|Tree tools{Statistics\\tCtrl+S}"},
        {"bit 29: the tools mixed in and sorted with the rest", TREE_TOOLS_FLAT | TREE_INSERT_MAIN | TREE_CLIPBOARD |
         TREE_PRINT, 0, true, nullptr, true,
         "Collapse all branches|Insert main branch\\tAlt+Ins|Paste clipboard onto branch\\tCtrl+V|Paste empty "
         "branch structure\\tCtrl+Shift+V|Print tree|Statistics\\tCtrl+S|Tree options{Alphabetize main "
         "branches|Auto-Collapse|Auto-Expand}"},
        {"the statistics as a top entry without Ctrl+S", 0, TREE2_STATISTICS_TOP | TREE2_NO_CTRL_S, false, nullptr,
         false, "Statistics|Tree options{Alphabetize main branches}"},
        {"editing bits on a child", TREE_INSERT_CHILD | TREE_RENAME_OTHER | TREE_DELETE_OTHER | TREE_MOVE_OTHER, 0,
         false, "A\\A1", false,
         "Delete branch\\tAlt+Del|Insert child branch\\tIns|Insert sibling branch\\tShift+Ins|Move branch "
         "down\\tAlt+Down|Rename branch\\tCtrl+R|Branch tools{Copy branch name|Go to parent branch}|-|Tree "
         "options{Alphabetize main branches}|Tree tools{Statistics\\tCtrl+S}"},
        {"main-branch bits leave a child alone", TREE_RENAME_MAIN | TREE_DELETE_MAIN | TREE_MOVE_MAIN, 0, false,
         "A\\A2", false,
         "Branch tools{Copy branch name|Go to parent branch}|-|Tree options{Alphabetize main branches}|Tree "
         "tools{Statistics\\tCtrl+S}"},
        {"collapsable, drag and drop and the Collapsable choice", TREE_DRAG_DROP | TREE_COLLAPSABLE_CHOICE, 0, true,
         nullptr, false,
         "Tree options{Alphabetize main branches|Auto-Collapse|Auto-Expand|Drag and drop{Disabled|*Move|Copy}|"
         "*Collapsable}|Tree tools{Collapse all branches|Statistics\\tCtrl+S}"},
        {"no branch options with bit 8 even with children", TREE_NO_BRANCH_OPTIONS, 0, false, "A", false,
         "Branch tools{Collapse all children|Copy branch name|Expand all children}|-|Tree options{Alphabetize main "
         "branches}|Tree tools{Statistics\\tCtrl+S}"},
    };
    // The tree data for the clipboard comes from a second tree, so that copying does not touch the
    // branches or the selection of the tree under test.
    TreeControl other;
    other.parent_set(&tw);
    other.branch_add("X", nullptr, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Each row starts from an emptied tree and builds the same four branches: A with two
        // children, and B.
        tree.reset();
        tree.options = r.options;
        tree.options2 = r.options2;
        tree.collapsable = r.collapsable;
        tree.auto_switch_fixed = true;
        add("A\\A1");
        add("A\\A2");
        add("B");
        // A is the one branch with children, so once it is unfurled there is nothing left to
        // expand. That is why the collapsable rows list "Collapse all branches" without its
        // counterpart.
        if (r.collapsable)
            find("A")->flags |= TREE_BRANCH_UNFURLED;
        show();
        if (r.select)
            tree.branch_select(find(r.select), 0, TREE_EVENT_PROGRAM);
        // Cleared for every row, or the data that one row copies would bring the paste entries
        // into the next.
        clipboard_clear();
        if (r.tree_data) {
            ASSERT_TRUE(other.clipboard_copy(other.branch_find("X"), false));
        }
        // Alphabetize needs two children; "A" has two here.
        std::string got = built();
        EXPECT_EQ(got, r.menu);
    }
}

TEST_F(TreeMenu, AlphabetizeNeedsTwoChildren)
{
    add("One\\Only");
    add("Two\\X");
    add("Two\\Y");
    show();
    tree.branch_select(find("One"), 0, TREE_EVENT_PROGRAM);
    EXPECT_EQ(built().find("Alphabetize\\t"), std::string::npos);
    EXPECT_EQ(built().find("Branch options"), std::string::npos) << "an empty submenu is removed";
    tree.branch_select(find("Two"), 0, TREE_EVENT_PROGRAM);
    // The key hint appears while the tree has the keyboard focus, as the key would not reach it
    // otherwise.
    tree.focus_set(true);
    ASSERT_TRUE(tree.flag_test(CONTROL_FOCUSED));
    // Comparing the first characters checks the submenu from its start to its closing brace,
    // without spelling out the branch tools that follow.
    EXPECT_EQ(built().substr(0, 40), "Branch options{Alphabetize\\tCtrl+A}|Bran");
    // Without the focus, or with bit 28, no key hint.
    tree.options |= TREE_NO_CTRL_A;
    EXPECT_EQ(built().substr(0, 35), "Branch options{Alphabetize}|Branch ");
    // Choosing it alphabetizes the branch, and the entry shows it.
    ASSERT_TRUE(choose("Alphabetize"));
    EXPECT_NE(find("Two")->flags & TREE_BRANCH_ALPHABETIZE, 0u);
    EXPECT_EQ(built().substr(0, 36), "Branch options{*Alphabetize}|Branch ");
}

TEST_F(TreeMenu, CheckEntriesSetTheOptionBytes)
{
    tree.collapsable = true;
    tree.options = TREE_DRAG_DROP;
    add("A\\A1");
    show();
    struct Row {
        // The state is read through a function, so each check sees the tree's present value and
        // not the one from when the table was made.
        const char* entry;
        std::function<bool()> state;
    };
    const Row rows[] = {
        {"Alphabetize main branches", [&] { return tree.alphabetize; }},
        {"Auto-Collapse", [&] { return tree.auto_furl; }},
        {"Auto-Expand", [&] { return tree.auto_unfurl; }},
        {"Auto-Switch while dragging", [&] { return tree.auto_switch != 0; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        EXPECT_FALSE(r.state());
        ASSERT_TRUE(choose(r.entry));
        EXPECT_TRUE(r.state());
        EXPECT_NE(built().find(std::string("*") + r.entry), std::string::npos);
        // Choosing the entry again has to undo the first choice, and it leaves the tree as the
        // next row expects it.
        ASSERT_TRUE(choose(r.entry));
        EXPECT_FALSE(r.state());
    }
    // With no branch selected there is no "Copy branch name", so the prefix "Copy" finds the drag
    // and drop choice. The choice's value goes into drag_mode: 2 for Copy, 0 for Disabled.
    ASSERT_TRUE(choose("Copy"));
    EXPECT_EQ(tree.drag_mode, 2u);
    ASSERT_TRUE(choose("Disabled"));
    EXPECT_EQ(tree.drag_mode, 0u);
    EXPECT_NE(built().find("Drag and drop{*Disabled|Move|Copy}"), std::string::npos);
}

TEST_F(TreeMenu, CollapsableOffUnfurlsEveryBranch)
{
    tree.options = TREE_COLLAPSABLE_CHOICE;
    tree.collapsable = true;
    add("A\\A1\\A11");
    add("A\\A2");
    add("B\\B1\\B11\\B111");
    show();
    // The paths make eight branches. While all of them are furled just A and B have rows, so the
    // count must rise from 2 to 8 once the tree can no longer collapse.
    const int32_t all = tree.branch_count;
    EXPECT_LT(tree.visible_count, all) << "furled branches hide their children";
    ASSERT_TRUE(choose("Collapsable"));
    EXPECT_FALSE(tree.collapsable);
    ASSERT_TRUE(tree.layout_ensure());
    EXPECT_EQ(tree.visible_count, all) << "no branch stays hidden";
    // These are all the branches that have children. Each carries the unfurled state itself, which
    // is why turning Collapsable on again hides nothing.
    for (const char* p : {"A", "A\\A1", "B", "B\\B1", "B\\B1\\B11"})
        EXPECT_TRUE(find(p)->is_unfurled()) << p;
    // On again: nothing is furled by it.
    ASSERT_TRUE(choose("Collapsable"));
    EXPECT_TRUE(tree.collapsable);
    ASSERT_TRUE(tree.layout_ensure());
    EXPECT_EQ(tree.visible_count, all);
}

TEST_F(TreeMenu, TheWindowAndTheOwnersAddTheirEntries)
{
    tree.options = TREE_RENAME_OTHER;
    add("A\\A1");
    add("A\\A2");
    show();
    tree.branch_select(find("A\\A1"), 0, TREE_EVENT_PROGRAM);
    // Selecting the branch was logged too. The log is emptied so that the menu's single question
    // to the window stands alone below.
    log.clear();
    tw.add_entries = [](Menu& m) { m.option_add("Window entry", 16002, nullptr, 0); };
    tw.branch_tools = [](Menu& m) { m.option_add("A window tool", 16003, nullptr, 0); };
    tw.branch_options = [](Menu& m) { m.option_add("Window option", 16004, nullptr, 0); };
    tw.tree_options = [](Menu& m) { m.option_add("Tree-wide option", 16005, nullptr, 0); };
    tw.tree_tools = [](Menu& m) { m.option_add("A tree tool", 16006, nullptr, 0); };
    // The window's additions are sorted in with the tree's own: "A window tool" comes ahead of
    // "Copy branch name". The "Branch options" submenu, which would be empty and dropped here,
    // exists because of the window's entry.
    EXPECT_EQ(built(), "Rename branch\\tCtrl+R|Window entry|Branch options{Window option}|Branch tools{A window "
                       "tool|Copy branch name|Go to parent branch}|-|Tree options{Alphabetize main "
                       "branches|Auto-Switch while dragging|Tree-wide option}|Tree tools{A tree tool|Statistics\\tCtrl+S}");
    EXPECT_EQ(events(), "entries for A1");

    // An owner of the tree adds its entry before the window's.
    MenuOwner owner;
    owner.parent_set(&tw);
    owner.subcontrol_add(&tree);
    EXPECT_EQ(built().substr(0, 46), "Rename branch\\tCtrl+R|Owner entry|Window entry");
    // The owner is a local that goes out of scope before the tree does, so the tree is detached
    // while both still exist.
    tree.subcontrol_detach();

    // The window's last word keeps the hot branch and ends the walk.
    tree.hot_set_branch(find("A\\A2"));
    bool answer = false;
    built(&answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(tree.hot_get(), nullptr) << "false clears the hot branch";
    tree.hot_set_branch(find("A\\A2"));
    tw.keep_after = true;
    built(&answer);
    EXPECT_TRUE(answer);
    EXPECT_EQ(tree.hot_get(), find("A\\A2"));

    // Taking the menu over: the tree adds nothing.
    tw.take_over = true;
    EXPECT_EQ(built(&answer), "");
    EXPECT_TRUE(answer);

    // Nothing while disabled or renaming.
    tw.take_over = false;
    // Both states are tested with the window's hooks still in place, so the empty menu shows that
    // the tree stops before asking anyone.
    tree.rename_begin(find("A\\A1"), 0);
    EXPECT_EQ(built(&answer), "");
    EXPECT_FALSE(answer);
    tree.rename_end(true);
    tree.enabled_set(false);
    EXPECT_EQ(built(&answer), "");
    tree.enabled_set(true);
}

TEST_F(TreeMenu, Commands)
{
    tree.collapsable = true;
    tree.options = TREE_RENAME_OTHER;
    add("Top\\Middle\\Leaf");
    add("Other");
    show();
    tree.branch_select(find("Top\\Middle"), 0, TREE_EVENT_PROGRAM);
    log.clear();
    // Go to parent branch: the parent, with event code 9.
    ASSERT_TRUE(choose("Go to parent branch"));
    EXPECT_EQ(tree.selected_get(), find("Top"));
    // The first event comes from building the menu with Middle still selected, the second from the
    // command once Top has become the selection.
    EXPECT_EQ(events(), "entries for Middle | after 9 Top");
    // Copy branch name: UTF-16 text on the clipboard.
    TreeControlBranch* middle = find("Top\\Middle");
    TreeControlBranch* renamed = middle;
    // The new name has characters outside ASCII, so a copy through a narrow string would lose
    // them.
    ASSERT_TRUE(tree.branch_rename(renamed, u"Mi\u00F0dle \u4E2D"));
    tree.branch_select(renamed, 0, TREE_EVENT_PROGRAM);
    ASSERT_TRUE(choose("Copy branch name"));
    String text;
    ASSERT_TRUE(clipboard_get_text_w(text));
    // The length of the string is in bytes, and each UTF-16 unit takes two, hence the halving.
    EXPECT_EQ(std::u16string(text.data_w(), size_t(text.length / 2)), u"Mi\u00F0dle \u4E2D");
    // Expand all children, collapse all children.
    ASSERT_TRUE(choose("Expand all children"));
    EXPECT_TRUE(renamed->is_unfurled());
    ASSERT_TRUE(choose("Collapse all children"));
    EXPECT_FALSE(renamed->is_unfurled());
    // Expand and collapse all branches; when nothing can change the
    // command sounds.
    ASSERT_TRUE(choose("Expand all branches"));
    EXPECT_TRUE(find("Top")->is_unfurled());
    // A tree that cannot collapse leaves the command nothing to do. It still counts as handled and
    // returns true, and the sound is the one sign that nothing happened.
    tree.collapsable = false;
    EXPECT_TRUE(tree.menu_command(TREE_COMMAND_COLLAPSE_ALL));
    EXPECT_NE(sounds().find("SystemHand"), std::string::npos);
    // A rename command for a branch that may not be renamed goes on to
    // the base (which has no such command).
    tree.branch_select(find("Top"), 0, TREE_EVENT_PROGRAM);
    // The option allows renaming of branches below the main level, and Top is a main branch. The
    // permission is checked when the command runs too, not just when the menu is built.
    EXPECT_FALSE(tree.menu_command(TREE_COMMAND_RENAME));
    EXPECT_FALSE(tree.renaming());
    // Clipboard commands without bit 21 are passed on too.
    EXPECT_FALSE(tree.menu_command(TREE_COMMAND_COPY));
}

TEST_F(TreeMenu, BranchHelpShowsTheBranchsTopicElseTheControls)
{
    add("A");
    add("B");
    show();
    tree.branch_help_set_by_path("A", "topic-a");
    tree.branch_select(find("A"), 0, TREE_EVENT_PROGRAM);
    EXPECT_EQ(built().substr(0, 13), "Branch help\\t");
    EXPECT_TRUE(tree.branch_help_show());
    tree.branch_select(find("B"), 0, TREE_EVENT_PROGRAM);
    EXPECT_EQ(built().find("Branch help"), std::string::npos);
    // The branch's own topic is looked for first and the control's after it. B has none, so the
    // result changes once the control gets a topic. With no branch selected the control's topic is
    // not used either.
    EXPECT_FALSE(tree.branch_help_show()) << "no topic of its own or the control's";
    tree.help_topic_set("tree-topic");
    EXPECT_TRUE(tree.branch_help_show());
    tree.selection_clear();
    EXPECT_FALSE(tree.branch_help_show());
}

// ----- Statistics -----

TEST_F(TreeMenu, StatisticsCases)
{
    // Depth is reported as a number of levels, so a lone main branch has depth 1 and an empty tree
    // 0.
    struct Row {
        const char* note;
        std::vector<const char*> paths;
        bool collapsable;
        const char* select;
        const char* text;
    };
    // For A\\A1\\A11, A\\A2 and B the childless ones are A11, A2 and B. A has two children but
    // three descendants, and the descendants get a line because the numbers differ. When both are
    // equal, the children's line stands alone.
    const Row rows[] = {
        {"one main branch, no children", {"Only"}, false, nullptr,
         "Number of branches:\t1\r\nGreatest depth:\t1\r\nChildless branches:\t1\r\n"},
        {"an empty tree", {}, false, nullptr, "Number of branches:\t0\r\nGreatest depth:\t0\r\nChildless branches:\t0\r\n"},
        {"collapsable: the visible branches", {"A\\A1\\A11", "A\\A2", "B"}, true, nullptr,
         "Number of branches:\t5\r\nNumber of visible branches:\t2\r\nGreatest depth:\t3\r\nChildless "
         "branches:\t3\r\n"},
        {"the selection's children only", {"A\\A1", "A\\A2", "B"}, false, "A",
         "Number of branches:\t4\r\nGreatest depth:\t2\r\nChildless branches:\t3\r\nFocus branch's children:\t2\r\n"},
        {"and its descendants when there are more", {"A\\A1\\A11", "A\\A2", "B"}, false, "A",
         "Number of branches:\t5\r\nGreatest depth:\t3\r\nChildless branches:\t3\r\nFocus branch's "
         "children:\t2\r\nFocus branch's descendents:\t3\r\n"},
        {"a childless selection: no focus lines", {"A\\A1"}, false, "A\\A1",
         "Number of branches:\t2\r\nGreatest depth:\t2\r\nChildless branches:\t1\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        tree.reset();
        tree.collapsable = r.collapsable;
        for (const char* p : r.paths)
            add(p);
        show();
        if (r.select)
            tree.branch_select(find(r.select), 0, TREE_EVENT_PROGRAM);
        // Collecting and wording are two steps: the record holds the numbers, and the text is made
        // from the record. Each row uses a new record, so no count carries over.
        TreeStatistics record;
        tree.statistics_collect(record);
        std::u16string text;
        tree.statistics_text(record, text);
        EXPECT_EQ(narrow(text), r.text);
    }
    // A new record.
    const TreeStatistics fresh;
    // The visible count starts at -1 while the others start at 0, so a count that was not taken
    // differs from a count of no rows.
    EXPECT_EQ(fresh.visible, -1);
    EXPECT_EQ(fresh.branches + fresh.childless + fresh.depth + fresh.children + fresh.descendants, 0);
}

// A tree whose hooks add their text around the tree's lines.
class HookedTree : public TreeControl {
public:
    void statistics_collect_before(TreeStatistics&) override { note("before collecting"); }
    void statistics_text_before(const TreeStatistics&, std::u16string& t) override { t += u"First\r\n"; }
    void statistics_text_after(const TreeStatistics& r, std::u16string& t) override
    {
        // The number is made from a single digit, which is right for up to nine branches; the test
        // uses one.
        t += u"Last " + std::u16string(1, char16_t(u'0' + r.branches)) + u"\r\n";
    }
};

TEST_F(TreeMenu, TheStatisticsWindowAndItsKey)
{
    add("A\\A1");
    show();
    ASSERT_TRUE(choose("Statistics"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Tree Statistics");
    EXPECT_EQ(g_boxes[0].text, "Number of branches:\t2\r\nGreatest depth:\t2\r\nChildless branches:\t1\r\n");
    EXPECT_EQ(g_boxes[0].flags, 0x1000000u | 0x1000u | 0x10u);
    // Counting can take a while in a large tree, so this checks that no wait cursor is left on
    // once the window has been dealt with.
    EXPECT_FALSE(wait_cursor_active());
    // Ctrl+S opens it, unless bit 0 of options 2.
    EXPECT_TRUE(tree.key_down('S', KEY_MOD_CTRL));
    EXPECT_EQ(g_boxes.size(), 2u);
    tree.options2 = TREE2_NO_CTRL_S;
    // With the option set the key is not used up, so it returns false and the number of boxes
    // stays as it was.
    EXPECT_FALSE(tree.key_down('S', KEY_MOD_CTRL));
    EXPECT_EQ(g_boxes.size(), 2u);

    // The fixture's show() works on its own tree, so this one is given its parent, its size and
    // its shown state by hand.
    HookedTree hooked;
    hooked.parent_set(&tw);
    hooked.branch_add("X", nullptr, 0);
    hooked.rect_set(Rect(0, 0, 99, 99));
    hooked.inner_rect_set(Rect(0, 0, 99, 99));
    hooked.shown_set(true);
    log.clear();
    hooked.statistics_show();
    EXPECT_EQ(events(), "before collecting");
    ASSERT_EQ(g_boxes.size(), 3u);
    // The hooks' lines enclose the tree's own, and all of them go into the one box.
    EXPECT_EQ(g_boxes[2].text, "First\r\nNumber of branches:\t1\r\nGreatest depth:\t1\r\nChildless branches:\t1\r\nLast 1\r\n");
}

TEST_F(TreeMenu, DiagnosticLines)
{
    tree.collapsable = true;
    add("A\\A1");
    show();
    String out;
    tree.diagnostic_text_append(out);
    const std::string plain = narrow(out);
    EXPECT_NE(plain.find("Tree branch height: " + std::to_string(tree.m_row_height) + "\r\n"), std::string::npos);
    EXPECT_NE(plain.find("Tree text height: " + std::to_string(tree.m_text_height) + "\r\n"), std::string::npos);
    EXPECT_NE(plain.find("Tree furler width: " + std::to_string(tree.m_furler_size) + "\r\n"), std::string::npos);
    EXPECT_NE(plain.find("Tree furler margin: "), std::string::npos);
    EXPECT_NE(plain.find("Tree level width: "), std::string::npos);
    // Nothing is selected yet, so the report has no lines about the focus branch. They are looked
    // for below, after A is selected.
    EXPECT_EQ(plain.find("Focus branch"), std::string::npos);

    tree.branch_select(find("A"), 0, TREE_EVENT_PROGRAM);
    String with;
    tree.diagnostics_lines_add(with); // what the Ctrl+Alt+G report asks
    const TreeControlBranch* a = find("A");
    const Rect& r = a->row_rect;
    char position[128];
    // The edges are inclusive, so the width and height in brackets add 1: a row from 0 to 19 is 20
    // high.
    std::snprintf(position, sizeof position, "Focus branch position: %d,%d,%d,%d (%d,%d)\r\n", r.left, r.top, r.right,
                  r.bottom, r.right - r.left + 1, r.bottom - r.top + 1);
    const std::string text = narrow(with);
    EXPECT_NE(text.find(position), std::string::npos) << text;
    EXPECT_NE(text.find("Focus branch height: " + std::to_string(a->row_height)), std::string::npos);
    EXPECT_NE(text.find("Focus branch offspring height: "), std::string::npos);
    EXPECT_NE(text.find("Focus branch label: "), std::string::npos);
}

// ----- Feature buttons -----

bool enabled(const Control* c) { return !c->flag_test(CONTROL_DISABLED); }

TEST_F(TreeMenu, FeatureButtonsFollowTheirRules)
{
    show(Rect(0, 0, 199, 199));
    tree.layout();
    // The bottom edge without any buttons is kept, to measure the strip by it and to see at the
    // end that it has gone.
    const int bare = tree.inner_rect().bottom;
    ButtonControl* network = tree.network_button_add();
    ASSERT_NE(network, nullptr);
    String t;
    EXPECT_EQ(narrow(network->text_get(t)), "Network");
    EXPECT_EQ(network->command, TREE_COMMAND_NETWORK);
    EXPECT_EQ(network->subcontrol_owner_get(), &tree);
    ButtonControl* needs_selection = tree.feature_button_add(TREE_BUTTON_NEEDS_SELECTION, "Open", 16010);
    ButtonControl* needs_branches = tree.feature_button_add(TREE_BUTTON_NEEDS_BRANCHES, "Clear", 16011);
    ButtonControl* needs_focus = tree.feature_button_add(TREE_BUTTON_NEEDS_FOCUS, "Edit", 16012);
    // The buttons take a strip off the bottom of the tree.
    EXPECT_LT(tree.inner_rect().bottom, bare - 5);
    EXPECT_GT(network->outer_rect().top, tree.inner_rect().bottom);
    EXPECT_LT(network->outer_rect().right, needs_selection->outer_rect().left);

    // The rules are applied to a tree without branches, selection or focus, so each button with a
    // rule must go off. Later changes are left to the tree's own events and no test code calls
    // this again.
    tree.feature_buttons_enable();
    EXPECT_FALSE(enabled(needs_selection));
    EXPECT_FALSE(enabled(needs_branches));
    EXPECT_FALSE(enabled(needs_focus));
    EXPECT_TRUE(enabled(network)) << "rule 0 is left alone";
    add("A");
    tree.branch_select(find("A"), 0, TREE_EVENT_PROGRAM); // an "after" event updates them
    EXPECT_TRUE(enabled(needs_selection));
    EXPECT_TRUE(enabled(needs_branches));
    // Whether the selection brought the focus along is not fixed here; the button has to agree
    // with the flag either way.
    EXPECT_EQ(enabled(needs_focus), tree.flag_test(CONTROL_FOCUSED));
    tree.selection_clear();
    EXPECT_FALSE(enabled(needs_selection));

    const int before = tree.inner_rect().bottom;
    EXPECT_TRUE(tree.feature_button_remove_first());
    EXPECT_EQ(tree.feature_buttons.size(), 3u);
    // Three buttons are left, so the strip keeps its height. It is given up with the last button,
    // as the check after the loop shows.
    EXPECT_EQ(tree.inner_rect().bottom, before);
    while (tree.feature_button_remove_first()) {
    }
    EXPECT_EQ(tree.inner_rect().bottom, bare) << "without buttons the strip goes";
    EXPECT_FALSE(tree.feature_button_remove_first());
}

// ----- Printing -----

std::string command_output(const std::string& command)
{
    std::string out;
    // Runs a shell command and gathers its standard output piece by piece. If the pipe cannot be
    // opened the loop is skipped and the result is empty, the same as for a command that prints
    // nothing.
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

int pdf_pages(const std::string& pdf)
{
    // The path is put in single quotes, so it may hold spaces but no single quote. Errors are
    // thrown away; a missing file or tool shows as -1, because the output then has no "Pages:" in
    // it.
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdf_text(const std::string& pdf, int page = 0)
{
    // Page numbers start at 1, and the same number as first and last page picks out one page. The
    // default of 0 gives the text of the whole document.
    const std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return command_output("pdftotext -layout" + range + " '" + pdf + "' - 2>/dev/null");
}

String wide(const std::string& s)
{
    String w;
    std::u16string u;
    for (char c : s)
        u.push_back(char16_t(static_cast<unsigned char>(c)));
    w.set_w(u.data(), int(u.size()));
    return w;
}

class TreePrint : public TreeMenu {
public:
    std::string folder;
    void SetUp() override
    {
        TreeMenu::SetUp();
        folder = test_world::temp_folder("tree_print");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        // With an error code to write to, a folder that cannot be removed does not throw out of
        // the tear-down.
        std::filesystem::remove_all(folder, ec);
        TreeMenu::TearDown();
    }
    static void file_printer(PrinterDC& dc, const std::string& path)
    {
        // The paper is set to A4 explicitly, so the page counts and sizes in the tests do not hang
        // on the printer's default.
        PfDevMode mode = pf_printer_dev_mode(PF_PRINTER_FILE);
        mode.paper_size = PF_DMPAPER_A4;
        dc.hdc_adopt(pf_create_printer_dc(PF_PRINTER_FILE, &mode));
        dc.output_path = wide(path);
    }
};

TEST_F(TreePrint, FiveThousandBranchesInOrder)
{
    if (command_output("command -v pdftotext").empty())
        GTEST_SKIP() << "poppler's pdftotext is missing";
    // 50 main branches of 98 children each, and 50 more main branches.
    char name[64];
    // 50 main branches with 98 children each make 50 * 99 = 4950, and the 50 without children
    // bring it to 5000. The numbers have two digits throughout, so no name is the beginning of
    // another and a text search cannot mistake one for the other.
    for (int m = 0; m < 50; ++m) {
        std::snprintf(name, sizeof name, "Main %02d", m);
        TreeControlBranch* top = tree.branch_add(name, nullptr, 0);
        for (int c = 0; c < 98; ++c) {
            std::snprintf(name, sizeof name, "Leaf %02d.%02d", m, c);
            tree.branch_add(name, top, 0);
        }
    }
    for (int m = 50; m < 100; ++m) {
        std::snprintf(name, sizeof name, "Main %02d", m);
        tree.branch_add(name, nullptr, 0);
    }
    show();
    ASSERT_EQ(tree.branch_count, 5000);
    const std::string pdf = folder + "/tree.pdf";
    PrintJob job;
    file_printer(job.printer, pdf);
    job.document_name = wide("tree");
    ASSERT_TRUE(tree.pages_print(job));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_GT(job.page_count, 20);
    // The number of pages the job reports must be the number that reached the file.
    EXPECT_EQ(pdf_pages(pdf), job.page_count);
    const std::string text = pdf_text(pdf);
    // Every branch once, in the order of the rows.
    size_t at = 0;
    int found = 0;
    for (int m = 0; m < 100; ++m) {
        std::snprintf(name, sizeof name, "Main %02d", m);
        const size_t here = text.find(name, at);
        ASSERT_NE(here, std::string::npos) << name;
        at = here + 1;
        ++found;
        // The condition on m skips the leaves for the main branches from 50 on, which have none.
        for (int c = 0; m < 50 && c < 98; ++c) {
            std::snprintf(name, sizeof name, "Leaf %02d.%02d", m, c);
            const size_t leaf = text.find(name, at);
            ASSERT_NE(leaf, std::string::npos) << name;
            EXPECT_EQ(text.find(name, leaf + 1), std::string::npos) << name << " twice";
            at = leaf + 1;
            ++found;
        }
    }
    EXPECT_EQ(found, 5000);
}

TEST_F(TreePrint, RowsTallerThanAPageTakeOnePageEach)
{
    if (command_output("command -v pdftotext").empty())
        GTEST_SKIP() << "poppler's pdftotext is missing";
    // Rows padded below their labels to more than a page's height, each
    // label in its row's middle, which the page shows.
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    for (const char* n : names)
        add(n);
    tree.label_padding = Margins{0.2, 0.05, 0.25, 360.0};
    show();
    const std::string pdf = folder + "/tall.pdf";
    PrintJob job;
    file_printer(job.printer, pdf);
    ASSERT_TRUE(tree.pages_print(job));
    {
        const Rect a = job.text_rect_get();
        // The rest of the test rests on this: the bottom padding alone, in printer pixels, is more
        // than the height of the text area, so no two rows can share a page.
        ASSERT_GT(tree.label_padding.bottom_px(&job.printer), a.bottom - a.top + 1) << "a row is taller than the page";
    }
    EXPECT_EQ(job.page_count, 3);
    EXPECT_EQ(pdf_pages(pdf), 3);
    for (int p = 1; p <= 3; ++p) {
        const std::string page = pdf_text(pdf, p);
        // Page p must hold the name at index p - 1 and neither of the others, so one comparison
        // checks both presence and absence.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page.find(names[i]) != std::string::npos, i == p - 1) << "page " << p << ":\n" << page;
    }
    // A range of the pages: the second alone.
    const std::string second = folder + "/second.pdf";
    PrintJob one;
    file_printer(one.printer, second);
    // The range counts from 1 and includes both ends. The job walks past the first page, but one
    // page alone reaches the file.
    one.first_page = 2;
    one.last_page = 2;
    ASSERT_TRUE(tree.pages_print(one));
    EXPECT_EQ(pdf_pages(second), 1);
    EXPECT_NE(pdf_text(second).find("Bravo"), std::string::npos);
    EXPECT_EQ(pdf_text(second).find("Alpha"), std::string::npos);
}

TEST_F(TreePrint, TheTreeOnScreenIsLeftAsItWas)
{
    test_pixels::Surface surface{300, 200, 0xFFFFFF};
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    tree.collapsable = true;
    tree.linkage_mode = 2;
    add("A\\A1");
    add("A\\A2");
    add("B\\B1");
    find("A")->flags |= TREE_BRANCH_UNFURLED;
    show(Rect(0, 0, 299, 199));
    tree.branch_select(find("A\\A2"), 0, TREE_EVENT_PROGRAM);
    // A selection and a hot branch are both set, as either could be lost when the tree is laid out
    // and drawn for the printer.
    tree.hot_set_branch(find("B"));
    // Paints the tree on a white ground and returns all 60000 pixels, so that two moments can be
    // compared exactly.
    const auto shot = [&] {
        surface.fill(0xFFFFFF);
        tree.paint(dc);
        std::vector<uint32_t> px;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                px.push_back(surface.pixel(x, y));
        return px;
    };
    const std::vector<uint32_t> before = shot();
    const uint32_t text_index = tree.skin_indexes()[1];
    const int row_height = tree.m_row_height;
    const Rect a2 = tree.branch_rect_get(find("A\\A2"));
    log.clear();

    const std::string pdf = folder + "/screen.pdf";
    PrintJob job;
    file_printer(job.printer, pdf);
    // A font size for the print alone makes the printed rows differ from those on screen, so any
    // measure left over from printing shows in the checks below.
    job.font_size = 30.0;
    ASSERT_TRUE(tree.pages_print(job));
    // The one event is the call ahead of printing. No selection event is sent, so the window does
    // not take the print for something the user did.
    EXPECT_EQ(events(), "prepare printing");
    EXPECT_EQ(tree.selected_get(), find("A\\A2"));
    EXPECT_EQ(tree.hot_get(), find("B"));
    EXPECT_EQ(tree.skin_indexes()[1], text_index);
    EXPECT_FALSE(tree.printing);
    EXPECT_EQ(tree.print_font, nullptr);
    EXPECT_EQ(tree.m_row_height, row_height) << "laid out for the screen again";
    EXPECT_EQ(tree.branch_rect_get(find("A\\A2")), a2);
    EXPECT_EQ(shot(), before) << "the same pixels";
    dc.hdc_set(0);
}

TEST_F(TreePrint, PrintRunsTheWindowAndThePreviewThroughTheSlots)
{
    add("Printed branch");
    show();
    // The slot functions below capture nothing, so what they share with the test has to live in
    // statics.
    static std::string s_pdf;
    static bool s_preview = false;
    static int s_previews = 0;
    static bool s_preview_answer = false;
    static std::u16string s_title, s_document;
    s_pdf = folder + "/slot.pdf";
    s_previews = 0;
    DialogSlots slots = dialog_slots();
    // The slots are global. This copy, taken before any change, goes back in at the end of the
    // test.
    const DialogSlots saved = slots;
    // Stands in for the print window: it notes the titles, points the job at the file and answers
    // true, as if the user had confirmed. preview_chosen makes it act as if a preview had been
    // asked for.
    slots.text_print_window = [](WindowBase*, PrintJob& job, const char16_t* title) {
        s_title = title;
        s_document.assign(job.document_name.data_w(), size_t(job.document_name.length / 2));
        file_printer(job.printer, s_pdf);
        job.preview_chosen = s_preview;
        return true;
    };
    slots.pages_print_preview = nullptr;
    dialog_slots_set(slots);

    // Without the option bit there is no entry, but the tool prints.
    EXPECT_EQ(built().find("Print tree"), std::string::npos);
    tree.options |= TREE_PRINT;
    ASSERT_TRUE(choose("Print tree"));
    EXPECT_EQ(narrow(s_title), "Print Tree");
    EXPECT_NE(narrow(s_document).find("Print Tree"), std::string::npos);
    EXPECT_EQ(pdf_pages(s_pdf), 1);
    EXPECT_NE(pdf_text(s_pdf).find("Printed branch"), std::string::npos);

    // A preview asked for without one installed prints nothing.
    std::filesystem::remove(s_pdf);
    s_preview = true;
    EXPECT_FALSE(tree.print());
    EXPECT_FALSE(std::filesystem::exists(s_pdf));

    // The preview draws the pages; leaving it prints nothing, its "Print
    // All" prints them all.
    slots.pages_print_preview = [](WindowBase*, PrintJob& job, PagePrinter& engine) {
        ++s_previews;
        test_pixels::Surface page{400, 600, 0};
        DeviceContext pdc;
        pdc.hdc_set(page.dc());
        // The preview draws through the same engine as the printer. A preview context in the job
        // sends the page there and not to the file.
        job.preview_dc = &pdc;
        job.preview_zoom = 0.5;
        job.first_page = job.last_page = 1;
        engine.pages_print(job);
        // The context is a local of this function while the job lives on, so the pointer is
        // cleared before returning; the print that may follow then goes to the printer.
        job.preview_dc = nullptr;
        pdc.hdc_set(0);
        return s_preview_answer;
    };
    dialog_slots_set(slots);
    EXPECT_FALSE(tree.print());
    EXPECT_EQ(s_previews, 1);
    EXPECT_FALSE(std::filesystem::exists(s_pdf));
    // The preview's answer decides what comes next: false ended the call above without a file,
    // true lets it go on and print.
    s_preview_answer = true;
    EXPECT_TRUE(tree.print());
    EXPECT_EQ(s_previews, 2);
    EXPECT_EQ(pdf_pages(s_pdf), 1);

    // Nothing for a tree without branches.
    tree.reset();
    EXPECT_FALSE(tree.print());
    dialog_slots_set(saved);
}

TEST_F(TreePrint, ThePreviewDrawsOnePageFramed)
{
    tree.collapsable = true;
    for (int i = 0; i < 200; ++i)
        tree.branch_add(("Row " + std::to_string(i)).c_str(), nullptr, 0);
    show();
    // The surface is larger than the sheet will be and starts out grey, so untouched pixels can be
    // told from the white sheet.
    test_pixels::Surface page{500, 720, 0x808080};
    DeviceContext pdc;
    pdc.hdc_set(page.dc());
    PrintJob job;
    file_printer(job.printer, folder + "/never.pdf");
    job.preview_dc = &pdc;
    job.preview_zoom = 0.5;
    // The second page is asked for alone, so the engine has to work out where it begins without
    // drawing the first. The page count still covers the whole tree.
    job.first_page = job.last_page = 2;
    ASSERT_TRUE(tree.pages_print(job));
    EXPECT_GE(job.page_count, 2);
    // A4 at half of 96 dpi: about 397 by 561 pixels.
    EXPECT_NEAR(job.preview_page_size.width, 397, 1);
    EXPECT_NEAR(job.preview_page_size.height, 561, 1);
    EXPECT_EQ(page.pixel(200, 300) & 0xFFFFFF, 0xFFFFFFu) << "the sheet is white";
    // The point lies beyond both edges of the 397 by 561 sheet, so it must still have the grey of
    // the surface.
    EXPECT_EQ(page.pixel(450, 650) & 0xFFFFFF, 0x808080u) << "nothing drawn off the sheet";
    EXPECT_EQ(page.pixel(200, 0) & 0xFFFFFF, 0x000000u) << "the sheet's frame";
    EXPECT_FALSE(std::filesystem::exists(folder + "/never.pdf")) << "a preview prints nothing";
    pdc.hdc_set(0);
}

} // namespace
} // namespace kx
