// The tree page control: the tree panel's layout flags, pages shown and
// hidden with each branch's focus control, the page change and its slide
// directions, the second tree, "Minimize splitter", the diagnostic lines.

#include "tests/controls/controls_world.h"

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/tree/kx_tree_page.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "window/kx_window_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Drives a tree page control inside the test window and reads the outcome of each selection. The
// fixture adds three branches, appends controls to two of them, then places the control; the tests
// select branches through the page control's tree and look at hidden flags, panel items,
// diagnostic text and the splitter position. This subclass replaces the animation call with a list
// of strings, so the order of slides can be compared as plain text. Layout results can be trusted
// only after put, and the tests for the splitter and the clicks depend on that order.
class RecordingPages : public TreePageControl {
public:
    std::vector<std::string> slides;
    void page_animate(int direction, bool opening) override
    {
        // The base version is not called, so a page change leaves only text such as "close 1"
        // here, in the order the calls arrive.
        slides.push_back(std::string(opening ? "open " : "close ") + std::to_string(direction));
    }
};

class TreePageTest : public controls_world::ControlsTest {
public:
    void SetUp() override
    {
        // Runs first because put and the window w come from the base fixture.
        ControlsTest::SetUp();
        // Must not be 0: with 0 the page changes without a single slide call, and the direction
        // test would have nothing to compare.
        pages.animation = 2;
        a = pages.branch_add(nullptr, "Alpha", nullptr, &a1);
        b = pages.branch_add(nullptr, "Beta", nullptr, nullptr);
        c = pages.branch_add(nullptr, "Gamma", nullptr, nullptr);
        // Alpha gets two controls, Beta one and Gamma none, which is where the counts 2 and 0 in
        // the diagnostic lines come from.
        pages.control_row_append(a, {{&a1, LAYOUT_NEW_ROW}, {&a2, LAYOUT_NEW_ROW}});
        pages.control_row_append(b, &b1, LAYOUT_NEW_ROW);
        // Comes last, so that the first layout already sees all branches and rows. The edges are
        // inclusive, which makes the control 400 by 300.
        put(pages, Rect(0, 0, 399, 299));
    }
    std::string diagnostics()
    {
        String out;
        pages.diagnostic_text_append(out);
        // An untouched String may have null data, so an empty literal takes its place before the
        // pointer and length reach std::string.
        return std::string(out.data ? out.data : "", size_t(out.length));
    }
    bool select(TreeControlBranch* x, int code = TREE_EVENT_PROGRAM, uint32_t flags = 0)
    {
        // The order flips here: the helper takes code then flags, branch_select takes flags then
        // code. Both are integers, so swapping them would still compile.
        return pages.tree.branch_select(x, flags, code);
    }
    // Declared before the controls it shows. Members are destroyed in reverse order, so the
    // controls go while the page control still exists.
    RecordingPages pages;
    CheckboxControl a1, a2;
    ButtonControl b1;
    TreeControlBranch* a = nullptr;
    TreeControlBranch* b = nullptr;
    TreeControlBranch* c = nullptr;
};

TEST_F(TreePageTest, TreeFillsThePanelAlone)
{
    ASSERT_GE(pages.tree_panel.items.count, 1);
    EXPECT_EQ(pages.tree_panel.items.at(0)->control, &pages.tree);
    // Compare the two-tree test: there the first item has 0x400000 and the last 0x400008. The
    // extra 8 sits on the last tree in the panel, which here is the only one.
    EXPECT_EQ(pages.tree_panel.items.at(0)->flags, 0x400008u);
}

TEST_F(TreePageTest, PagesShowAndHideAndTheEmptyPageCountsZero)
{
    // Nothing has been selected yet, so appending a control to a branch is enough to hide it.
    EXPECT_TRUE(a1.flag_test(CONTROL_HIDDEN));
    ASSERT_TRUE(select(a));
    EXPECT_FALSE(a1.flag_test(CONTROL_HIDDEN));
    EXPECT_FALSE(a2.flag_test(CONTROL_HIDDEN));
    EXPECT_TRUE(b1.flag_test(CONTROL_HIDDEN));
    // Both lines are searched for as one string, which also pins their order and the CR LF between
    // them.
    EXPECT_NE(diagnostics().find("Current path: Alpha\r\nControls on this branch: 2\r\n"), std::string::npos)
        << diagnostics();
    ASSERT_TRUE(select(c));
    EXPECT_TRUE(a1.flag_test(CONTROL_HIDDEN));
    EXPECT_EQ(pages.page_panel.items.count, 0);
    EXPECT_NE(diagnostics().find("Controls on this branch: 0\r\n"), std::string::npos) << diagnostics();
    // The tree's own report starts with the page control's lines.
    String tree_lines;
    pages.tree.diagnostic_text_append(tree_lines);
    // rfind limited to position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(std::string(tree_lines.data, size_t(tree_lines.length)).rfind("Current path: Gamma\r\n", 0), 0u);
    // Clearing the shown page empties the panel; the controls live on.
    ASSERT_TRUE(select(b));
    pages.page_clear(b);
    EXPECT_EQ(pages.page_panel.items.count, 0);
    EXPECT_TRUE(pages.page_get(b).empty());
}

TEST_F(TreePageTest, SlideDirectionsFollowTheVisibleOrder)
{
    ASSERT_TRUE(select(a));
    // Drops whatever the first selection recorded, leaving only the two moves below.
    pages.slides.clear();
    ASSERT_TRUE(select(c)); // further down
    ASSERT_TRUE(select(b)); // further up
    // Direction 1 goes with a move down the tree and 3 with a move up. Alpha to Gamma gives "close
    // 1", "open 1"; Gamma back to Beta gives "close 3", "open 3". The old page closes before the
    // new one opens.
    const std::vector<std::string> expected = {"close 1", "open 1", "close 3", "open 3"};
    EXPECT_EQ(pages.slides, expected);

    struct Case {
        int32_t animation;
        // Two separate ways to silence the slides: the control's own setting at 0, or the flag on
        // a single selection while the setting stays at 2.
        uint32_t flags;
    } quiet[] = {{0, 0}, {2, TREE_PAGE_NO_ANIMATION}};
    for (const Case& q : quiet) {
        pages.animation = q.animation;
        pages.slides.clear();
        ASSERT_TRUE(select(a, TREE_EVENT_PROGRAM, q.flags));
        ASSERT_TRUE(select(c, TREE_EVENT_PROGRAM, q.flags));
        EXPECT_TRUE(pages.slides.empty()) << q.animation << " " << q.flags;
        EXPECT_TRUE(a1.flag_test(CONTROL_HIDDEN)) << "the page still changes";
    }
}

TEST_F(TreePageTest, EachBranchKeepsItsFocusControl)
{
    ASSERT_TRUE(select(a));
    // The second control is used rather than the first, so a page that merely fell back to its
    // first control would fail below.
    a2.focus_set(true);
    ASSERT_TRUE(select(b));
    EXPECT_EQ(pages.page_focus_get(a), &a2) << "remembered when the page was left";
    ASSERT_TRUE(select(a, TREE_EVENT_MOUSE));
    EXPECT_TRUE(a2.flag_test(CONTROL_FOCUSED)) << "a click gives the page its focus control back";
}

TEST_F(TreePageTest, TheSecondTreeClearsTheFirst)
{
    // Declared before the page control that keeps a pointer to it, and therefore destroyed after
    // it.
    TreeControl second;
    RecordingPages two;
    two.second_tree = &second;
    CheckboxControl s1;
    TreeControlBranch* first_branch = two.branch_add(nullptr, "One", nullptr, nullptr);
    TreeControlBranch* other = second.branch_add("Other", nullptr, 0);
    // The row is appended through the page control although the branch belongs to the other tree:
    // pages are looked up by branch, whichever tree holds it.
    two.control_row_append(other, &s1, LAYOUT_NEW_ROW);
    put(two, Rect(0, 0, 399, 299));
    ASSERT_EQ(two.tree_panel.items.count, 2);
    EXPECT_EQ(two.tree_panel.items.at(0)->flags, 0x400000u);
    EXPECT_EQ(two.tree_panel.items.at(1)->flags, 0x400008u);
    ASSERT_TRUE(two.tree.branch_select(first_branch, 0, TREE_EVENT_PROGRAM));
    ASSERT_TRUE(second.branch_select(other, 0, TREE_EVENT_MOUSE));
    EXPECT_EQ(two.tree.selected_get(), nullptr);
    EXPECT_EQ(two.shown_branch(), other);
    EXPECT_FALSE(s1.flag_test(CONTROL_HIDDEN));
}

TEST_F(TreePageTest, MinimizeSplitterIsIgnoredWhileMinimized)
{
    // Writes the field directly to get a known start that is clearly wider than the tree needs, so
    // any shrinking shows.
    pages.splitter.position = 0.5;
    w.flags_set(WINDOW_MINIMIZED);
    pages.menu_command(TREE_PAGE_COMMAND_MINIMIZE_SPLITTER);
    EXPECT_DOUBLE_EQ(pages.splitter.position, 0.5);
    w.flags_clear(WINDOW_MINIMIZED);
    pages.menu_command(TREE_PAGE_COMMAND_MINIMIZE_SPLITTER);
    EXPECT_LT(pages.splitter.position, 0.5);
    EXPECT_GT(pages.splitter.position, 0.01);
}

// A splitter nobody has placed gives the tree the width it needs, as
// "Minimize splitter" would, at every layout; once moved it stays where
// it was put.
TEST_F(TreePageTest, AnUnplacedSplitterGivesTheTreeItsWidth)
{
    const double fitted = pages.splitter.position;
    EXPECT_LT(fitted, 0.5) << "three short names need less than half";
    EXPECT_GT(fitted, 0.01);
    pages.menu_command(TREE_PAGE_COMMAND_MINIMIZE_SPLITTER);
    EXPECT_DOUBLE_EQ(pages.splitter.position, fitted);
    // Follows from the small share: at 0.25 of 400 pixels, for example, the tree has about 100 and
    // the page about 300, more than twice as much.
    EXPECT_GT(pages.page_panel.outer_rect().right - pages.page_panel.outer_rect().left,
              2 * (pages.tree_panel.outer_rect().right - pages.tree_panel.outer_rect().left));
    // Unlike a bare write to position, this counts as placing the splitter. Otherwise the wider
    // layout below would fit it anew, and the same names need a smaller share of 600 pixels than
    // of 400.
    pages.splitter.position_set(0.3);
    put(pages, Rect(0, 0, 599, 299));
    EXPECT_DOUBLE_EQ(pages.splitter.position, 0.3) << "placed by the user";
}

// A changed setting whose flags re-lay out or rebuild fonts posts
// "Minimize splitter" to the window once (the window tells its controls
// twice of one change), and the window's command reaches the page control.
TEST_F(TreePageTest, ALayoutSettingPostsMinimizeSplitterToTheWindow)
{
    int layout_id = -1, other_id = -1;
    // Picks the first setting of each kind by its flags, so the test does not depend on particular
    // setting numbers.
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const bool layout = (setting_flags(id) & (SETTING_REBUILD_FONTS | SETTING_RELAYOUT)) != 0;
        if (layout && layout_id < 0)
            layout_id = id;
        if (!layout && other_id < 0)
            other_id = id;
    }
    ASSERT_GE(layout_id, 0);
    ASSERT_GE(other_id, 0);
    (void)w.posted_commands();
    // Neither call may post: the first has the right broadcast but a setting without layout flags,
    // the second a layout setting but the refresh broadcast.
    pages.framework_setting_changed(BROADCAST_SETTING_CHANGED, other_id);
    pages.framework_setting_changed(BROADCAST_SETTING_REFRESH, layout_id);
    EXPECT_TRUE(w.posted_commands().empty());
    pages.framework_setting_changed(BROADCAST_SETTING_CHANGED, layout_id);
    pages.framework_setting_changed(BROADCAST_SETTING_CHANGED, layout_id);
    EXPECT_EQ(w.posted_commands(), std::vector<uint32_t>{TREE_PAGE_COMMAND_MINIMIZE_SPLITTER});
    pages.splitter.position = 0.5;
    // Running the command through the window also ends the wait that swallowed the second change
    // above.
    w.command(TREE_PAGE_COMMAND_MINIMIZE_SPLITTER);
    EXPECT_LT(pages.splitter.position, 0.5);
    // Once run, the next change posts it again (beside what the splitter's
    // move posted).
    (void)w.posted_commands();
    pages.framework_setting_changed(BROADCAST_SETTING_CHANGED, layout_id);
    EXPECT_EQ(w.posted_commands(), std::vector<uint32_t>{TREE_PAGE_COMMAND_MINIMIZE_SPLITTER});
}

TEST_F(TreePageTest, ClicksReachThePageControlsNotThePanel)
{
    ASSERT_TRUE(select(a));
    // Brings the items' rectangles up to date before the click position is taken from one of them.
    pages.page_panel.relayout_items();
    const Rect r = a1.outer_rect();
    ASSERT_LT(r.left, r.right);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const bool before = a1.is_checked();
    // The press arrives with flags 0, then release and click together. The state is compared with
    // the one read before, so the box's starting state does not matter.
    w.controls_mouse_button(x, y, 0);
    w.controls_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_NE(a1.is_checked(), before) << "the check box under the pointer took the click";
}

TEST_F(TreePageTest, PathsAddAndSelect)
{
    TreeControlBranch* deep = pages.branch_path_add("Alpha\\Inner\\Deepest");
    ASSERT_NE(deep, nullptr);
    // Only Inner and Deepest were created; the walk went through the Alpha that SetUp had added.
    EXPECT_EQ(deep->parent->parent, a);
    EXPECT_EQ(pages.branch_path_add("Alpha\\Inner\\Deepest"), deep) << "no level twice";
    EXPECT_TRUE(pages.path_select("Alpha\\Inner\\Deepest", 0));
    EXPECT_EQ(pages.tree.selected_get(), deep);
    // Starts from the control alone: the branch whose page holds b1 is found and selected,
    // although Deepest was selected before.
    EXPECT_TRUE(pages.reveal(&b1));
    EXPECT_EQ(pages.tree.selected_get(), b);
}

// The factory makes a tree page for type 16 (and a colour field for 19)
// and copies neither a tree page nor anything else it was not given.
TEST_F(TreePageTest, TheFactoryMakesATreePageForItsType)
{
    controls_register();
    Control* made = control_create_by_type(CONTROL_TYPE_TREE_PAGE);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<TreePageControl*>(made), nullptr);
    // The literal pins the number itself; comparing with the constant would still pass if the
    // constant were renumbered.
    EXPECT_EQ(made->type_get(), 16u);
    EXPECT_EQ(control_clone(made), nullptr) << "a tree page is never copied";
    control_delete(made);
    Control* color = control_create_by_type(19);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->type_get(), 19u);
    // Shows that cloning works for another type, so the null above is particular to the tree page.
    // The copy is a separate object and is deleted on its own.
    Control* copy = control_clone(color);
    EXPECT_NE(copy, nullptr);
    control_delete(copy);
    control_delete(color);
}

} // namespace
} // namespace kx
