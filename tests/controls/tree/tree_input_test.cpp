// Working in a tree with keys and the mouse on a headless window with the
// test clock: navigation, type-ahead, furling, the slow click that renames,
// the one selection guard of all trees, renaming in place, inserting and
// deleting with their questions.

#include "tests/controls/controls_world.h"

#include "controls/edit/kx_editbox.h"
#include "controls/tree/kx_tree.h"
#include "platform/win/pf_win_mouse.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

std::string narrow(const std::u16string& s) { return tree_text_narrow(s); }

// A window that hears its trees and writes down what they tell it.
class TreeWindow : public RecordingWindow, public TreeWindowHooks {
public:
    // Runs inside tree_event_after, once the note is written, so a test can act on a tree while
    // the event that called it is still under way. A callback that captures a test's locals by
    // reference must be taken off before they go.
    std::function<void(TreeControl*, TreeControlBranch*)> on_after;
    bool refuse_rename = false;
    bool take_double_click = false;

    // Gives "-" for a null branch, while a branch that has no name yet gives an empty string, so
    // the notes keep the two cases apart.
    static std::string name_of(const TreeControlBranch* b) { return b ? narrow(b->name) : "-"; }
    bool tree_event_before(TreeControl*, int code, TreeControlBranch* b, uint32_t) override
    {
        // The constant false lets the tree go on: selections and renames in the tests below go
        // through after this call.
        note("before " + std::to_string(code) + " " + name_of(b));
        return false;
    }
    bool tree_event_after(TreeControl* t, int code, TreeControlBranch* b, TreeControlBranch* old, uint32_t) override
    {
        note("after " + std::to_string(code) + " " + name_of(b) + " from " + name_of(old));
        if (on_after)
            on_after(t, b);
        // Only a double click can be reported as handled, and only with take_double_click set; for
        // every other code the answer is false.
        return code == TREE_EVENT_DOUBLE_CLICK && take_double_click;
    }
    bool tree_rename_refused(TreeControl*, TreeControlBranch* b, const std::u16string& text) override
    {
        // The question is noted before it is answered, so a refused rename leaves this note too.
        note("refuse? " + name_of(b) + " " + narrow(text));
        return refuse_rename;
    }
    void tree_renamed(TreeControl*, TreeControlBranch* b, const std::u16string& old) override
    {
        // The old text comes first, then the name read from the branch, which is already the new
        // one: Alpha changed to Gamma gives "renamed Alpha Gamma".
        note("renamed " + narrow(old) + " " + name_of(b));
    }
    void tree_branch_inserted(TreeControl*, TreeControlBranch*) override { note("inserted"); }
    void tree_branch_named(TreeControl*, TreeControlBranch* b) override { note("named " + name_of(b)); }
};

// What one message box was asked to show. The texts are held as strings of its own, so a test can
// read them after the request has gone.
struct Box {
    std::string title, text;
    uint32_t flags;
    MessageBoxButtons buttons;
};
std::vector<Box> g_boxes;
// The answer given to every box until a test changes it. In the delete questions 0 means yes,
// while 1 and -1 both keep the branch.
int g_box_answer = 0;
// Stands in for the real box through the hook: it stores the request and answers at once, so
// nothing waits for a user. It is a plain function with no object behind it, which is why the list
// and the answer are globals.
int box_recorder(const MessageBoxRequest& r)
{
    Box b;
    // A request carries its texts in either the wide or the plain fields, and the flag tells which
    // pair to read. A null text becomes an empty string, since building a std::string from null is
    // not allowed.
    if (r.wide) {
        b.title = narrow(r.title_w ? r.title_w : u"");
        b.text = narrow(r.text_w ? r.text_w : u"");
    } else {
        b.title = r.title ? r.title : "";
        b.text = r.text ? r.text : "";
    }
    b.flags = r.flags;
    b.buttons = r.buttons;
    g_boxes.push_back(b);
    return g_box_answer;
}

// The fixture puts one tree on one recording window. The window is declared before the tree, so
// the tree is destroyed first and its parent outlives it.
class TreeInput : public ControlsTest {
public:
    TreeWindow tw;
    TreeControl tree;
    MessageBoxHook previous_box = nullptr;
    void SetUp() override
    {
        ControlsTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that was not attached.
        ASSERT_NE(native_attach(tw), HWND(0));
        // The list and the answer are globals that outlive a single test, so each test has to
        // start them afresh.
        g_boxes.clear();
        g_box_answer = 0;
        previous_box = message_box_hook_set(box_recorder);
        tree.parent_set(&tw);
    }
    void TearDown() override
    {
        // Closes a field that a test left open, by cancelling rather than committing, while the
        // window and the box recorder are still in place.
        tree.rename_end(true);
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }
    // Gives the outer and inner rectangles the same value. Tests call it after adding their
    // branches and before they use any positions.
    void show(Rect r = Rect(0, 0, 299, 399))
    {
        tree.rect_set(r);
        tree.inner_rect_set(r);
        tree.shown_set(true);
    }
    // Makes the missing components of the path on the way: "A\\A1" on an empty tree creates A and
    // A1, and "A\\A2\\A21" then reuses A. A null tree means the fixture's own.
    TreeControlBranch* add(const char* path, TreeControl* t = nullptr)
    {
        return (t ? *t : tree).branch_add(path, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN);
    }
    // Gives null when no branch has that path. Many tests use the result directly, so their paths
    // must exist at that moment.
    TreeControlBranch* find(const char* path) { return tree.branch_find(path); }
    // The selection as a path without a leading backslash, such as "A\\A2", or "-" when nothing is
    // selected.
    std::string sel() { return tree.selected ? narrow(tree.path_get(tree.selected, 0)) : "-"; }
    // A fresh tree:
    //   A (open): A1, A2 (closed: A21), A3
    //   B (closed): B1
    //   C (closed, fixed): C1
    //   D
    void standard()
    {
        // Emptying the tree first lets table tests call this once per row. It destroys the old
        // branches, so pointers and points taken before it must be fetched again.
        tree.reset();
        tree.collapsable = true;
        add("A\\A1");
        add("A\\A2\\A21");
        add("A\\A3");
        add("B\\B1");
        add("C\\C1");
        add("D");
        // The flags are written directly, without going through the tree's furling calls, and
        // therefore before the layout is made. With only A open the rows are A, A1, A2, A3, B, C,
        // D.
        find("A")->flags |= TREE_BRANCH_UNFURLED;
        find("C")->flags |= TREE_BRANCH_FIXED;
        show();
        // Positions are read from the layout, so it must exist before a test asks for one. A
        // failure here leaves only this helper, not the test that called it.
        ASSERT_TRUE(tree.layout_ensure());
    }
    // The middle of a branch's label, in window coordinates.
    Point label_point(TreeControlBranch* b)
    {
        // Three pixels in from the right edge is on the label and clear of the furling box at the
        // left. A rectangle from 10 to 90 across and 20 to 36 down would give (87, 28).
        const Rect r = tree.branch_rect_get(b);
        return Point(r.right - 3, (r.top + r.bottom) / 2);
    }
    Point furler_point(TreeControlBranch* b)
    {
        // Two pixels in from the left edge, at half height, hits the box that opens and closes the
        // branch; the branch's rectangle includes that box.
        const Rect r = tree.branch_rect_get(b);
        return Point(r.left + 2, (r.top + r.bottom) / 2);
    }
    void press_click(Point p, uint32_t flags = 0)
    {
        // The press has to come first, because click() is only handled on the branch that was
        // pressed.
        tree.mouse_down(p.x, p.y, flags);
        tree.click(p.x, p.y, flags);
    }
    void pointer_to(Point p)
    {
        // The pointer is moved in screen coordinates, so the client area's corner is added to the
        // window point. Draining the queue afterwards delivers the move before the test goes on.
        const Rect client = tw.client_rect_screen_get();
        pf_input_mouse_move(client.left + p.x, client.top + p.y);
        FrameworkWorld::drain();
    }
    // The clock moves on and the tree's periodic work runs.
    void later(uint32_t ms)
    {
        // The clock must move before the tick, so that the tick sees the new time. No real time
        // passes.
        g_clock += ms;
        tree.timer_tick();
    }
    // The window's notes so far, taken off the list.
    std::string events()
    {
        std::string out;
        // Notes are joined with " | " in the order they came. Because the list is then emptied,
        // two calls in a row never return the same note twice.
        for (const std::string& n : log)
            out += (out.empty() ? "" : " | ") + n;
        log.clear();
        return out;
    }
    std::u16string field_text()
    {
        Editbox* e = tree.rename_editor_get();
        return e ? e->units_get() : u"<none>";
    }
};

// Every key in the table counts as handled, even when there is nowhere to go; the sound is what
// tells the two apart.
TEST_F(TreeInput, NavigationKeys)
{
    struct Row {
        const char* from; // "" nothing selected
        uint32_t key, mods;
        const char* to;
        bool sound;
        const char* note;
    };
    const uint32_t S = KEY_MOD_SHIFT, C = KEY_MOD_CTRL, A = KEY_MOD_ALT;
    // The expected targets follow the visible rows A, A1, A2, A3, B, C, D. Down from A3 therefore
    // gives B, and Down never enters the furled B or C. All seven rows fit in the view, so Page
    // Down from A2 reaches D.
    const Row rows[] = {
        {"A\\A1", KEY_HOME, 0, "A", false, "Home on the first child: its parent"},
        {"A\\A3", KEY_HOME, 0, "A\\A1", false, "Home: the first sibling"},
        {"B", KEY_HOME, 0, "A", false, "Home on a main branch: the first row"},
        {"A\\A3", KEY_END, 0, "B", false, "End on the last child: the parent's next sibling"},
        {"A\\A1", KEY_END, 0, "A\\A3", false, "End: the last sibling"},
        {"D", KEY_END, 0, "D", true, "End on the last main branch: nowhere to go"},
        {"A\\A2", KEY_HOME, C, "A", false, "Ctrl+Home: the first row"},
        {"A\\A2", KEY_END, S, "D", false, "Shift+End: the last row"},
        {"D", KEY_DOWN, 0, "D", true, "Down on the last row sounds"},
        {"A", KEY_UP, 0, "A", true, "Up on the first row sounds"},
        {"A\\A3", KEY_DOWN, 0, "B", false, "Down: the next row"},
        {"", KEY_DOWN, 0, "A", false, "Down with nothing selected: the first row"},
        {"A\\A2", KEY_UP, C, "A\\A1", false, "Ctrl+Up: the first sibling"},
        {"A\\A1", KEY_UP, S, "A", false, "Shift+Up on the first sibling: the parent"},
        {"A\\A2", KEY_DOWN, C, "A\\A3", false, "Ctrl+Down: the last sibling"},
        {"A\\A2", KEY_UP, S | C, "A\\A2", true, "Shift+Ctrl+Up sounds"},
        {"A\\A2", KEY_LEFT, 0, "A", false, "Left: the parent"},
        {"A", KEY_LEFT, 0, "A", true, "Left on a main branch sounds"},
        {"A\\A2", KEY_LEFT, C, "A", false, "Ctrl+Left: the main branch"},
        {"B", KEY_RIGHT, 0, "B\\B1", false, "Right on a furled branch opens it and goes in"},
        {"C", KEY_RIGHT, 0, "C", true, "Right on a fixed furled branch does nothing and sounds"},
        {"D", KEY_RIGHT, 0, "D", true, "Right on a branch without children sounds"},
        {"A\\A2", KEY_PAGE_UP, C, "A", false, "Ctrl+Page Up: the first row"},
        {"A\\A2", KEY_PAGE_DOWN, C, "D", false, "Ctrl+Page Down: the last row"},
        {"A\\A2", KEY_PAGE_UP, A, "A\\A1", false, "Alt+Page Up: the previous row"},
        {"A\\A2", KEY_PAGE_DOWN, 0, "D", false, "Page Down: the last row wholly in view"},
        {"D", KEY_PAGE_UP, 0, "A", false, "Page Up: the first row in view"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        standard();
        // The row with an empty start relies on the fresh tree having no selection.
        if (*r.from) {
            ASSERT_TRUE(tree.branch_select(find(r.from), 0, 0));
        }
        // Reading the sounds also takes them off the list, so what is read after the key belongs
        // to the key alone.
        sounds();
        EXPECT_TRUE(tree.key_down(r.key, r.mods));
        EXPECT_EQ(sel(), r.to);
        EXPECT_EQ(sounds(), r.sound ? "SystemHand" : "");
    }
    // Right opened B and left its unfurled flag; on C nothing changed.
    standard();
    // The table only compares paths, so the unfurled flags themselves are checked here on a fresh
    // tree.
    tree.branch_select(find("B"), 0, 0);
    tree.key_down(KEY_RIGHT, 0);
    EXPECT_TRUE(find("B")->is_unfurled());
    tree.branch_select(find("C"), 0, 0);
    tree.key_down(KEY_RIGHT, 0);
    EXPECT_FALSE(find("C")->is_unfurled());
}

TEST_F(TreeInput, PlusAndMinusFurlTheSelection)
{
    standard();
    tree.branch_select(find("B"), 0, 0);
    sounds();
    EXPECT_TRUE(tree.key_down('+', 0));
    EXPECT_TRUE(find("B")->is_unfurled());
    // A key that changes nothing is still handled, and it sounds; the first plus and the minus do
    // their work.
    EXPECT_TRUE(tree.key_down('+', 0));
    EXPECT_EQ(sounds(), "SystemHand") << "already unfurled";
    EXPECT_TRUE(tree.key_down(KEY_PAD_SUBTRACT, 0));
    EXPECT_FALSE(find("B")->is_unfurled());
    tree.collapsable = false;
    EXPECT_FALSE(tree.key_down('+', 0)) << "only collapsable trees furl";
}

// The siblings in order are Bob, Alf, Bea, Cid, Bud. From Bea, B goes on past Cid to Bud, the next
// wraps round to Bob, and the third passes Alf to reach Bea. Upper and lower case work alike, and
// Bx on the main level is never taken while the selection is under P.
TEST_F(TreeInput, TypeAheadWrapsAmongSiblings)
{
    tree.reset();
    for (const char* n : {"P\\Bob", "P\\Alf", "P\\Bea", "P\\Cid", "P\\Bud", "Bx"})
        add(n);
    show();
    tree.branch_select(find("P\\Bea"), 0, 0);
    struct Row {
        uint32_t key;
        const char* to;
    } rows[] = {{'B', "P\\Bud"}, {'b', "P\\Bob"}, {'B', "P\\Bea"}, {'c', "P\\Cid"}};
    for (const Row& r : rows) {
        EXPECT_TRUE(tree.key_down(r.key, 0));
        EXPECT_EQ(sel(), r.to) << char(r.key);
    }
    sounds();
    EXPECT_TRUE(tree.key_down('Z', 0));
    EXPECT_EQ(sel(), "P\\Cid");
    EXPECT_EQ(sounds(), "SystemHand");
    EXPECT_FALSE(tree.key_down('1', 0)) << "only letters type ahead";
    // With no selection the search runs over the main branches P and Bx, so b finds Bx and not one
    // of the names under P.
    tree.selection_clear();
    EXPECT_TRUE(tree.key_down('b', 0));
    EXPECT_EQ(sel(), "Bx") << "nothing selected: the main branches";
}

TEST_F(TreeInput, AutoFurlFoldsTheOldWay)
{
    tree.reset();
    tree.collapsable = true;
    add("A\\A1\\A11");
    add("A\\A2");
    add("B\\B1");
    show();
    tree.branch_select(find("A\\A1\\A11"), 0, 0);
    EXPECT_TRUE(find("A")->is_unfurled());
    EXPECT_TRUE(find("A\\A1")->is_unfurled()) << "selecting reveals the ancestors";
    // Switched on only after the first selection, so the checks above show that ancestors are
    // opened without it, and those below show what it adds: branches that are not ancestors of the
    // new selection are folded.
    tree.auto_furl = true;
    tree.branch_select(find("A\\A2"), 0, 0);
    EXPECT_FALSE(find("A\\A1")->is_unfurled()) << "off the new branch's way";
    EXPECT_TRUE(find("A")->is_unfurled()) << "A holds the new selection";
    tree.branch_select(find("B\\B1"), 0, 0);
    EXPECT_FALSE(find("A")->is_unfurled());
    EXPECT_TRUE(find("B")->is_unfurled());
}

// With auto_unfurl, selecting B already opens it, and the box under the pointer would toggle it as
// well. One press and click must end with B open in both modes, not opened and closed again.
TEST_F(TreeInput, PlusBoxWithAutoUnfurlOpensOnce)
{
    for (bool auto_unfurl : {false, true}) {
        SCOPED_TRACE(auto_unfurl);
        standard();
        tree.auto_unfurl = auto_unfurl;
        tree.branch_select(find("A\\A1"), 0, 0);
        press_click(furler_point(find("B")));
        EXPECT_EQ(sel(), "B");
        EXPECT_TRUE(find("B")->is_unfurled()) << "the click does not furl it again";
        // A second click on the open box closes it.
        press_click(furler_point(find("B")));
        EXPECT_FALSE(find("B")->is_unfurled());
    }
}

// The number in the notes is the event code: a mouse selection reports 2, whereas selections made
// with code 0 report 0. The "-" after "from" means nothing was selected before.
TEST_F(TreeInput, ClicksSelectAndDoubleClicksToggle)
{
    standard();
    log.clear();
    press_click(label_point(find("A\\A2")));
    EXPECT_EQ(sel(), "A\\A2");
    EXPECT_EQ(events(), "before 2 A2 | after 2 A2 from -");
    // A click on another branch than the one pressed is not handled.
    tree.mouse_down(label_point(find("A\\A1")).x, label_point(find("A\\A1")).y, 0);
    EXPECT_FALSE(tree.click(label_point(find("A\\A3")).x, label_point(find("A\\A3")).y, 0));
    // The double click on the selected branch toggles it unless the window takes it.
    const Point p = label_point(find("A\\A2"));
    // The calls follow the order in which a real double click arrives: press, click, press, double
    // click. The point stays good after A2 opens, because its child appears below it.
    press_click(p);
    tree.mouse_down(p.x, p.y, 0);
    EXPECT_TRUE(tree.double_click(p.x, p.y, 0));
    EXPECT_TRUE(find("A\\A2")->is_unfurled());
    tw.take_double_click = true;
    // A2 is open by now, so a toggle would close it; that it stays open shows the window's answer
    // was respected.
    press_click(p);
    tree.mouse_down(p.x, p.y, 0);
    tree.double_click(p.x, p.y, 0);
    EXPECT_TRUE(find("A\\A2")->is_unfurled()) << "the window handled it";
    // A click with an ignored modifier is the owner's.
    EXPECT_FALSE(tree.click(p.x, p.y, MOUSE_CTRL));
    // The second button selects, or clears on empty space, and leaves the menu to the base.
    EXPECT_FALSE(tree.right_click_own(label_point(find("D")).x, label_point(find("D")).y, 0));
    EXPECT_EQ(sel(), "D");
    // This point lies inside the tree but below its last row, so no branch is hit and the
    // selection is dropped.
    EXPECT_FALSE(tree.right_click_own(5, 390, 0));
    EXPECT_EQ(sel(), "-");
}

// Each row clicks once and lets 700 ms pass before the interruption. The next checks come at 1,400
// ms, just under the limit of 1,500, and at 1,600 ms, just over it.
TEST_F(TreeInput, SlowClickRenamesAfterOneAndAHalfSeconds)
{
    enum Interrupt { none, double_click, key, moved };
    struct Row {
        Interrupt what;
        bool renames;
        const char* note;
    } rows[] = {
        {none, true, "held still past 1.5 s: the field opens"},
        {double_click, false, "a double click within the time prevents it"},
        {key, false, "a key within the time prevents it"},
        {moved, false, "the pointer leaving the click point prevents it"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        standard();
        // The slow click needs its own option and leave to rename the branch in question; A3 is
        // not a main branch, so TREE_RENAME_OTHER is the one that counts here.
        tree.options |= TREE_SLOW_CLICK_RENAME | TREE_RENAME_OTHER | TREE_RENAME_MAIN;
        const Point p = label_point(find("A\\A3"));
        // The real pointer has to stand on the click point, since its leaving that point is what
        // calls the rename off.
        pointer_to(p);
        press_click(p);
        ASSERT_TRUE(tree.slow_click_pending());
        // While the click is pending the tree asks its window for this work. The bit has to be
        // gone at the end of every row, whether the field opened or not.
        EXPECT_TRUE(tree.window_requests_get() & TREE_REQUEST_RENAME);
        later(700);
        EXPECT_FALSE(tree.renaming());
        switch (r.what) {
        case double_click:
            tree.mouse_down(p.x, p.y, 0);
            tree.double_click(p.x, p.y, 0);
            break;
        case key:
            tree.key_down(KEY_F5, 0);
            break;
        case moved:
            pointer_to(Point(p.x - 20, p.y));
            break;
        case none:
            break;
        }
        later(700);
        EXPECT_FALSE(tree.renaming()) << "1,400 ms is not yet enough";
        later(200);
        EXPECT_EQ(tree.renaming(), r.renames);
        if (r.renames) {
            EXPECT_EQ(field_text(), u"A3");
        }
        EXPECT_FALSE(tree.window_requests_get() & TREE_REQUEST_RENAME) << "the request ends with its work";
        tree.rename_end(true);
    }
}

TEST_F(TreeInput, OneSelectionAtATimeAcrossTrees)
{
    TreeControl other;
    other.parent_set(&tw);
    add("X", &other);
    add("Y", &other);
    standard();
    other.rect_set(Rect(300, 0, 399, 99));
    other.inner_rect_set(Rect(300, 0, 399, 99));
    other.shown_set(true);
    std::vector<bool> results;
    // Tries to select in the second tree from inside the first tree's after event, when that
    // selection has not yet returned. The test on t keeps the callback from answering the second
    // tree's own events.
    tw.on_after = [&](TreeControl* t, TreeControlBranch*) {
        if (t == &tree)
            results.push_back(other.branch_select(other.branch_find("Y"), 0, 0));
    };
    EXPECT_TRUE(tree.branch_select(find("D"), 0, 0));
    // Makes sure the callback ran exactly once before its result is read; with an empty list the
    // next line would read past the end.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]) << "a selection inside another tree's selection is refused";
    EXPECT_EQ(other.selected_get(), nullptr);
    tw.on_after = nullptr;
    EXPECT_TRUE(other.branch_select(other.branch_find("Y"), 0, 0)) << "once the first has ended, it goes through";
    // The second tree is a local and goes at the end of this body, before the fixture's window, so
    // it is taken off the window first.
    other.parent_set(nullptr);
}

TEST_F(TreeInput, SelectFlagsAndPaths)
{
    standard();
    TreeControlBranch* a = find("A");
    ASSERT_TRUE(tree.branch_select(a, 0, 0));
    EXPECT_FALSE(tree.branch_select(a, 0, 0)) << "already selected";
    EXPECT_TRUE(tree.branch_select(a, TREE_SELECT_SAME_OK, 0));
    tree.branch_select(find("A\\A1"), 0, 0);
    // A is the parent of the selected A1, which is the case this flag refuses.
    EXPECT_FALSE(tree.branch_select(a, TREE_SELECT_NOT_PARENT, 0));
    EXPECT_FALSE(tree.branch_select(nullptr, 0, 0));
    log.clear();
    EXPECT_TRUE(tree.path_select("\\B\\B1", 0));
    EXPECT_EQ(sel(), "B\\B1");
    // The before note names no branch, while the after note has the final one, B1, and the branch
    // selected before the walk, A1.
    EXPECT_EQ(events(), "before 0 - | after 0 B1 from A1") << "the steps on the way are quiet";
    EXPECT_TRUE(tree.path_select("\\A\\A2", TREE_SELECT_PATH_ANNOUNCE | TREE_SELECT_QUIET));
    // When announced, each component is a selection of its own with its own pair of notes. That is
    // why A2 comes from A, the previous step, and not from B1.
    EXPECT_EQ(events(), "before 0 A | after 0 A from B1 | before 0 A2 | after 0 A2 from A");
    // The path is looked up below the selected A2 instead of from the main branches.
    EXPECT_TRUE(tree.path_select("A21", TREE_SELECT_FROM_SELECTION | TREE_SELECT_QUIET));
    EXPECT_EQ(sel(), "A\\A2\\A21");
    // A false result does not mean that nothing changed: A was found and selected before the
    // missing component ended the walk. With TREE_SELECT_PATH_CLEAR, below, the selection is
    // dropped instead of staying on B.
    EXPECT_FALSE(tree.path_select("\\A\\Nope", TREE_SELECT_QUIET));
    EXPECT_EQ(sel(), "A") << "the walk stops at the missing component";
    EXPECT_FALSE(tree.path_select("\\B\\Nope", TREE_SELECT_QUIET | TREE_SELECT_PATH_CLEAR));
    EXPECT_EQ(sel(), "-");
    EXPECT_FALSE(tree.path_select("", 0));
    EXPECT_TRUE(tree.main_branch_select(u"D"));
    EXPECT_FALSE(tree.main_branch_select(u"d")) << "the name must match exactly";
    EXPECT_TRUE(tree.all_furl_set(true));
    // Furling everything also clears the selection, even though D is a main branch and stays
    // visible.
    EXPECT_EQ(sel(), "-");
    EXPECT_FALSE(find("A")->is_unfurled());
    EXPECT_TRUE(tree.all_furl_set(false));
    EXPECT_TRUE(find("B")->is_unfurled());
    EXPECT_FALSE(find("C")->is_unfurled()) << "fixed branches stay as they are";
}

// --- Renaming, inserting, deleting ---

TEST_F(TreeInput, InsertedBranchLeftEmptyOrCancelledGoesAgain)
{
    struct Row {
        uint32_t key;
        const char* typed;
        const char* children;
        const char* note;
    } rows[] = {
        {KEY_ESCAPE, nullptr, "A1 A2 A3 ", "insert, then Escape: the new branch goes"},
        {KEY_ENTER, nullptr, "A1 A2 A3 ", "insert, then Enter without typing: it goes"},
        {KEY_ENTER, "New", "A1 A2 A3 New ", "insert, type, Enter: it stays with its name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        standard();
        tree.options |= TREE_INSERT_CHILD;
        tree.branch_select(find("A"), 0, 0);
        log.clear();
        ASSERT_TRUE(tree.key_down(KEY_INSERT, 0));
        ASSERT_TRUE(tree.renaming());
        EXPECT_EQ(field_text(), u"");
        // The new branch exists and is selected as soon as the key is pressed; the field only
        // gives it a name. That is why a cancelled insert has a branch to remove.
        EXPECT_EQ(tree.selected->parent, find("A"));
        if (r.typed)
            tree.rename_editor_get()->text_set(r.typed);
        EXPECT_TRUE(tree.key_down(r.key, 0));
        EXPECT_FALSE(tree.renaming());
        std::string kids;
        for (int i = 0; i < find("A")->child_count(); ++i)
            kids += narrow(find("A")->children_get().at(i)->name) + " ";
        EXPECT_EQ(kids, r.children);
        if (r.typed) {
            EXPECT_EQ(sel(), "A\\New");
            // The two spaces are right: the old name between them is empty. Only part of the log
            // is compared, since the insert and the selection leave notes of their own.
            EXPECT_NE(events().find("renamed  New | named New"), std::string::npos);
        } else {
            // The removed branch was the last child, so the selection goes to A3 before it and
            // does not return to A, where the insert began.
            EXPECT_EQ(sel(), "A\\A3") << "the selection moves on as after any delete";
        }
    }
}

// Insert adds a child, with Shift a sibling, with Alt a main branch. For siblings the position
// means 0 at the end, 1 at the start, 2 after the selection and 3 before it: from A2, 2 gives A1
// A2 N A3 and 3 gives A1 N A2 A3.
TEST_F(TreeInput, InsertPlaces)
{
    struct Row {
        uint32_t key, mods, child_pos, sibling_pos;
        const char* from;
        const char* order; // the selection's parent's children (or main branches) after
    } rows[] = {
        {KEY_INSERT, 0, 0, 2, "A", "A1 A2 A3 N "},
        {KEY_INSERT, 0, 1, 2, "A", "A1 A2 A3 N "}, // the Insert key always adds at the end
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 1, "A\\A2", "N A1 A2 A3 "},
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 2, "A\\A2", "A1 A2 N A3 "},
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 3, "A\\A2", "A1 N A2 A3 "},
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 3, "A\\A1", "N A1 A2 A3 "},
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 0, "A\\A1", "A1 A2 A3 N "},
        {KEY_INSERT, KEY_MOD_SHIFT, 0, 2, "B", "A B N C D "},
        {KEY_INSERT, KEY_MOD_ALT, 0, 2, "A\\A1", "A B C D N "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.from) + " " + std::to_string(r.mods) + " " + std::to_string(r.sibling_pos));
        standard();
        tree.options |= TREE_INSERT_CHILD | TREE_INSERT_MAIN;
        tree.child_insert_position = r.child_pos;
        tree.sibling_insert_position = r.sibling_pos;
        tree.branch_select(find(r.from), 0, 0);
        ASSERT_TRUE(tree.key_down(r.key, r.mods));
        ASSERT_TRUE(tree.renaming());
        tree.rename_editor_get()->text_set("N");
        tree.key_down(KEY_ENTER, 0);
        // After Enter the selection is the new branch, so its parent leads to the list it was put
        // in. A main branch has a null parent, which gives the main branches.
        const TreeBranchTable& t = tree.siblings_of(tree.selected->parent);
        std::string order;
        for (int i = 0; i < t.count(); ++i)
            order += narrow(t.at(i)->name) + " ";
        EXPECT_EQ(order, r.order);
    }
    standard();
    tree.options = 0;
    tree.branch_select(find("A"), 0, 0);
    sounds();
    EXPECT_TRUE(tree.key_down(KEY_INSERT, 0));
    EXPECT_FALSE(tree.renaming());
    EXPECT_EQ(sounds(), "SystemHand") << "inserting is not allowed";
}

// Enter on a name that cannot be used shows one box and keeps the field open; a good name closes
// it. An emptied name also closes the field, without a box and without a change.
TEST_F(TreeInput, RenameRefusalsLeaveTheFieldOpen)
{
    struct Row {
        uint32_t options;
        const char* illegal;
        const char* typed;
        const char* box;   // "" none
        bool stays_open;
        const char* name_after;
        const char* note;
    } rows[] = {
        {0, "", "ALPHA", "Already Exists|There is already a branch named 'ALPHA'.", true, "Alpha",
         "a change of case alone is refused in a case-blind tree (the key found is its own)"},
        {TREE_CASE_SENSITIVE, "", "ALPHA", "", false, "ALPHA", "case-sensitive names take it"},
        {0, "", "Beta", "Already Exists|There is already a branch named 'Beta'.", true, "Alpha", "a sibling's name"},
        {0, "/", "Al/pha", "Illegal Character|A branch name cannot contain the character '/' (47).", true, "Alpha",
         "an illegal character"},
        {0, "", "Gamma", "", false, "Gamma", "a free name"},
        {0, "", "", "", false, "Alpha", "an emptied name keeps the old one: the branch and its offspring stay"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        tree.reset();
        tree.options = r.options | TREE_RENAME_MAIN | TREE_RENAME_OTHER;
        // Set again for every row, so the character forbidden in one row does not carry over into
        // the next.
        tree.illegal_chars = r.illegal;
        add("Alpha\\Kid");
        add("Beta");
        show();
        g_boxes.clear();
        ASSERT_TRUE(tree.branch_select(tree.branch_find("Alpha"), 0, 0));
        ASSERT_TRUE(tree.key_down('R', KEY_MOD_CTRL));
        ASSERT_TRUE(tree.renaming());
        tree.rename_editor_get()->text_set(r.typed);
        tree.key_down(KEY_ENTER, 0);
        EXPECT_EQ(tree.renaming(), r.stays_open);
        if (*r.box) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].title + "|" + g_boxes[0].text, r.box);
            EXPECT_EQ(narrow(field_text()), r.typed) << "the typed text stays for correcting";
            // After a refusal the field has to be closed by hand; Escape drops the typed text, so
            // the old name is expected below.
            tree.key_down(KEY_ESCAPE, 0);
            EXPECT_FALSE(tree.renaming());
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        // The branch is fetched by position because its name may have changed. The counts show
        // that Kid is still under it and that no main branch was lost or added.
        EXPECT_EQ(narrow(tree.main.at(0)->name), r.name_after);
        EXPECT_EQ(tree.main.at(0)->child_count(), 1);
        EXPECT_EQ(tree.main.count(), 2);
    }
}

TEST_F(TreeInput, RenameWithTheSameTextOrRefusedByTheWindow)
{
    add("Alpha");
    add("Beta");
    tree.options |= TREE_RENAME_MAIN;
    show();
    tree.branch_select(tree.branch_find("Alpha"), 0, 0);
    log.clear();
    ASSERT_TRUE(tree.rename_begin_selection());
    EXPECT_TRUE(tree.rename_begin_selection()) << "one already open";
    EXPECT_TRUE(tree.rename_end(false));
    EXPECT_FALSE(tree.renaming());
    // With unchanged text not even the window is asked whether it refuses.
    EXPECT_EQ(events(), "") << "the same text closes the field without events";

    tw.refuse_rename = true;
    ASSERT_TRUE(tree.rename_begin_selection());
    tree.rename_editor_get()->text_set("Gamma");
    EXPECT_FALSE(tree.rename_end(false));
    EXPECT_TRUE(tree.renaming()) << "a refusal by the window leaves the field open";
    EXPECT_TRUE(g_boxes.empty()) << "and shows nothing";
    tw.refuse_rename = false;
    log.clear();
    EXPECT_TRUE(tree.rename_end(false));
    // The order matters to a window that follows renames: event 6 and the question still see the
    // old name, and from event 7 on the branch carries the new one. The log was cleared after the
    // field opened, so event 6 belongs to the commit and not to the opening.
    EXPECT_EQ(events(), "before 6 Alpha | refuse? Alpha Gamma | before 7 Gamma | after 7 Gamma from - | renamed Alpha Gamma");
    EXPECT_EQ(tree.branch_find("Gamma"), tree.selected);
}

TEST_F(TreeInput, ClickElsewhereDuringARenameCommitsThenSelects)
{
    standard();
    tree.options |= TREE_RENAME_OTHER;
    tree.branch_select(find("A\\A2"), 0, 0);
    ASSERT_TRUE(tree.rename_begin_selection());
    tree.rename_editor_get()->text_set("Renamed");
    const Point p = label_point(find("D"));
    // The press ends the rename before the selection moves, so the text goes to A2 and not to D.
    press_click(p);
    EXPECT_FALSE(tree.renaming());
    EXPECT_NE(find("A\\Renamed"), nullptr);
    EXPECT_EQ(sel(), "D");
    // Selecting by key during a rename commits it too.
    tree.branch_select(find("A\\A1"), 0, 0);
    ASSERT_TRUE(tree.rename_begin_selection());
    tree.rename_editor_get()->text_set("First");
    tree.key_down(KEY_DOWN, 0);
    EXPECT_FALSE(tree.renaming());
    EXPECT_NE(find("A\\First"), nullptr);
    // Down moves from the branch just named First to the next row, which still has the name given
    // by the first half of the test.
    EXPECT_EQ(sel(), "A\\Renamed");
    // Hiding the tree commits; hiding its subcontrols cancels.
    ASSERT_TRUE(tree.rename_begin_selection());
    tree.rename_editor_get()->text_set("Hidden");
    tree.subcontrols_hidden_set(true);
    EXPECT_FALSE(tree.renaming());
    // The text was dropped, so the branch is still called Renamed and the same rename can be tried
    // again below, this time by hiding the whole tree.
    EXPECT_EQ(find("A\\Hidden"), nullptr);
    tree.subcontrols_hidden_set(false);
    ASSERT_TRUE(tree.rename_begin_selection());
    tree.rename_editor_get()->text_set("Hidden");
    tree.shown_set(false);
    EXPECT_FALSE(tree.renaming());
    EXPECT_NE(find("A\\Hidden"), nullptr);
}

// Only direct children are counted: Two holds a and b, and the branch deep under b is left out, so
// the question says 2 and not 3. One child takes the singular, and a branch without children is
// deleted without a question.
TEST_F(TreeInput, DeleteAsksWithTheNumberOfChildBranches)
{
    struct Row {
        const char* branch;
        int answer;
        const char* question; // "" none
        bool deleted;
    } rows[] = {
        {"One", 0, "Do you want to delete the branch \"One\" and its 1 child branch?", true},
        {"Two", 0, "Do you want to delete the branch \"Two\" and its 2 child branches?", true},
        {"Two", 1, "Do you want to delete the branch \"Two\" and its 2 child branches?", false},
        {"Two", -1, "Do you want to delete the branch \"Two\" and its 2 child branches?", false},
        {"None", 0, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.branch) + " " + std::to_string(r.answer));
        tree.reset();
        tree.options = TREE_DELETE_MAIN;
        add("One\\a");
        add("Two\\a");
        add("Two\\b\\deep");
        add("None");
        show();
        g_boxes.clear();
        g_box_answer = r.answer;
        tree.branch_select(tree.branch_find(r.branch), 0, 0);
        EXPECT_TRUE(tree.key_down(KEY_DELETE, KEY_MOD_ALT));
        if (*r.question) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].title, "Delete Branch?");
            EXPECT_EQ(g_boxes[0].text, r.question);
            EXPECT_EQ(g_boxes[0].flags, 0x2000004u);
            EXPECT_EQ(g_boxes[0].buttons, MessageBoxButtons::YES_NO);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        // Compares two truths, so the same line covers the rows where the branch must be gone and
        // those where it must still be there.
        EXPECT_EQ(tree.branch_find(r.branch) == nullptr, r.deleted);
    }
    tree.options = 0;
    // One is still there because the last row rebuilt the tree and deleted only None. With no
    // options set, Alt+Delete is still handled, but it sounds instead of asking.
    tree.branch_select(tree.branch_find("One"), 0, 0);
    sounds();
    EXPECT_TRUE(tree.key_down(KEY_DELETE, KEY_MOD_ALT));
    EXPECT_EQ(sounds(), "SystemHand") << "deleting is not allowed";
    EXPECT_FALSE(tree.key_down(KEY_DELETE, 0)) << "Delete alone is not the tree's";
}

} // namespace
} // namespace kx
