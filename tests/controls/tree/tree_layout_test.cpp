// The tree's layout, scrolling, hit tests, painting, linkage fade and label
// tips on a headless window with the test clock.

#include "tests/controls/controls_world.h"
#include "tests/support/pixel_golden.h"

#include "controls/tree/kx_tree.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx {
namespace {

using namespace controls_world;

TEST(TreeMetrics, FromTheTextHeight)
{
    struct Row {
        int text_height;
        bool collapsable;
        int level, line, furler, margin, gap;
        const char* note;
    };
    // The level widths agree with 0.67 of the text height, rounded: 16 gives 10.72 and so 11, 20
    // gives 13.4 and so 13, 4 gives 2.68 and so 3. A tree that is not collapsable has no furler to
    // indent by, so its level is the full text height.
    const Row rows[] = {
        {20, true, 13, 1, 19, 3, 3, "20 - 1 is odd: the furler is one less; 2.5 rounds away from zero"},
        {20, false, 20, 1, 0, 0, 3, "not collapsable: no furler, the level is the text height"},
        {16, true, 11, 1, 15, 2, 2, "10.72 rounds to 11"},
        {23, true, 15, 2, 22, 3, 3, "line width 2: 23 - 2 is odd, so 22"},
        {4, true, 3, 1, 3, 0, 1, "the gap is at least 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const TreeMetrics m = tree_metrics_compute(r.text_height, r.collapsable);
        EXPECT_EQ(m.level_width, r.level);
        EXPECT_EQ(m.line_width, r.line);
        EXPECT_EQ(m.furler_margin, r.margin);
        EXPECT_EQ(m.icon_gap, r.gap);
        EXPECT_EQ(m.furler_size, r.furler);
    }
}

// The fixture builds a tree that has a parent but is not yet shown, so a test can set options and
// add branches before the first layout. Layout is asked for separately, through lay() or a paint.
class TreeView : public ControlsTest {
public:
    TreeControl tree;
    void SetUp() override
    {
        ControlsTest::SetUp();
        tree.parent_set(&w);
    }
    // Rectangles include their right and bottom edges, so the default is 200 by 100 pixels. The
    // inner rectangle is set to the same area by hand, and no layout runs here.
    void show(Rect r = Rect(0, 0, 199, 99))
    {
        tree.rect_set(r);
        tree.inner_rect_set(r);
        tree.shown_set(true);
    }
    // The path is split at backslashes and ancestors that are missing are created, while existing
    // ones are used again: "A\\A1\\A11" followed by "A\\A2" makes four branches, not five. The
    // branch returned is the last one on the path.
    TreeControlBranch* add(const char* path) { return tree.branch_add(path, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN); }
    bool lay() { return tree.layout_ensure(); }
};

TEST_F(TreeView, NotShownNeverLaysOut)
{
    add("A\\B");
    tree.rect_set(Rect(0, 0, 199, 99));
    EXPECT_FALSE(tree.layout_ensure());
    EXPECT_EQ(tree.layouts_run, 0u);
    // Without a layout the queries still answer, but with nothing: no branch at a point, an empty
    // rectangle, and no scrolling.
    EXPECT_EQ(tree.branch_at(Point(10, 5), false), nullptr);
    EXPECT_EQ(tree.branch_rect_get(tree.branch_find("A")).right, 0);
    EXPECT_FALSE(tree.scroll_to_branch(tree.branch_find("A"), 0, 0));
    show();
    EXPECT_TRUE(tree.layout_ensure());
    // The counter tells a layout that ran from one that was found valid, since layout_ensure()
    // returns true for both.
    EXPECT_EQ(tree.layouts_run, 1u);
    EXPECT_TRUE(tree.layout_ensure());
    EXPECT_EQ(tree.layouts_run, 1u) << "a valid layout is not redone";
    add("A\\C");
    EXPECT_FALSE(tree.layout_valid()) << "every change makes the layout stale";
}

TEST_F(TreeView, EveryBranchOnceAndTheLists)
{
    tree.collapsable = true;
    add("A\\A1\\A11");
    add("A\\A2");
    add("B");
    // In a collapsable tree an added branch starts furled. The flag is set on A before the first
    // layout, so its children get rows while A1 keeps A11 hidden.
    tree.branch_find("A")->flags |= TREE_BRANCH_UNFURLED;
    show();
    ASSERT_TRUE(lay());
    EXPECT_EQ(tree.branch_count, 5) << "shown or not, each branch is counted once";
    EXPECT_EQ(tree.visible_count, 4) << "A1 is furled: A11 is not shown";
    // Depth counts from 0 at the main branches, so A11 on the third level has depth 2.
    EXPECT_EQ(tree.greatest_depth, 2);
    std::string order;
    // Two lists run through the same branches: next_visible links the rows on show, next links
    // every branch, each parent ahead of its children. A11 is in the second list alone.
    for (TreeControlBranch* b = tree.first_visible; b; b = b->next_visible)
        order += tree_text_narrow(b->name) + " ";
    EXPECT_EQ(order, "A A1 A2 B ");
    std::string all;
    for (TreeControlBranch* b = tree.first; b; b = b->next)
        all += tree_text_narrow(b->name) + " ";
    EXPECT_EQ(all, "A A1 A11 A2 B ");
    EXPECT_FALSE(tree.branch_find("A\\A1\\A11")->is_shown());
    // Rows are indented by the level width per depth.
    TreeControlBranch* a2 = tree.branch_find("A\\A2");
    EXPECT_EQ(a2->row_rect.left - tree.branch_find("A")->row_rect.left, tree.m_level_width);
    // The bottom edge belongs to the row, so the row that follows starts one pixel below it.
    EXPECT_EQ(a2->row_rect.top, tree.branch_find("A\\A1")->row_rect.bottom + 1);
}

TEST_F(TreeView, AlphabetizedSiblingsAndMainGaps)
{
    add("b");
    add("C");
    add("a");
    // The order is applied by the layout, so it also holds for branches added before the option
    // was set. It ignores case: by character code "C" would come ahead of "a" and "b".
    tree.alphabetize = true;
    tree.main_branch_gap = 3.0f;
    show();
    ASSERT_TRUE(lay());
    std::string order;
    for (TreeControlBranch* b = tree.first_visible; b; b = b->next_visible)
        order += tree_text_narrow(b->name);
    EXPECT_EQ(order, "abC");
    // Were the gap 0 pixels, the comparison below would hold for a tree without any gap too.
    ASSERT_GT(tree.m_main_gap, 0);
    TreeControlBranch* a = tree.branch_find("a");
    TreeControlBranch* b = tree.branch_find("b");
    // The extra 1 allows for the inclusive bottom edge: with a's bottom at 19 and a gap of 3, b
    // starts at 23, and 23 - 19 - 1 is 3.
    EXPECT_EQ(b->row_rect.top - a->row_rect.bottom - 1, tree.m_main_gap);
    TreeControlBranch* c = tree.branch_find("C");
    EXPECT_EQ(tree.content_height, c->row_rect.bottom + 1 + tree.m_content_margins.bottom)
        << "no gap after the last main branch";
}

TEST_F(TreeView, ScrollbarsOnlyWhenNeeded)
{
    add("Short");
    show();
    ASSERT_TRUE(lay());
    EXPECT_FALSE(tree.v_needed);
    EXPECT_FALSE(tree.h_needed);
    // The return value tells whether the scroll took place: false here, where everything fits, and
    // true for the same 50 once forty more rows need the scrollbar.
    EXPECT_FALSE(tree.scroll_v_set(50));
    EXPECT_EQ(tree.offset_v, 0) << "no vertical scrollbar: the offset stays 0";
    EXPECT_TRUE(tree.vbar.flag_test(CONTROL_HIDDEN));

    for (int i = 0; i < 40; ++i)
        add(("Row " + std::to_string(i)).c_str());
    ASSERT_TRUE(lay());
    EXPECT_TRUE(tree.v_needed);
    EXPECT_FALSE(tree.vbar.flag_test(CONTROL_HIDDEN));
    EXPECT_TRUE(tree.scroll_v_set(50));
    EXPECT_EQ(tree.offset_v, 50);
    tree.scroll_v_to_end();
    EXPECT_EQ(tree.offset_v, tree.scroll_v_max());
    tree.scroll_reset();
    EXPECT_EQ(tree.offset_v, 0);

    // A second tree without a single branch shows that the option alone makes both scrollbars
    // needed, whatever the content.
    TreeControl always;
    always.options = TREE_SCROLLBARS_ALWAYS;
    always.parent_set(&w);
    always.rect_set(Rect(0, 0, 199, 99));
    always.inner_rect_set(Rect(0, 0, 199, 99));
    always.shown_set(true);
    ASSERT_TRUE(always.layout_ensure());
    EXPECT_TRUE(always.h_needed && always.v_needed);
}

// The window hands a press on either scrollbar to the scrollbar (which
// comes after the tree among its controls), not to the tree beneath it.
TEST_F(TreeView, ThePointerReachesItsScrollbars)
{
    for (int i = 0; i < 40; ++i)
        add(("A row wider than the tree is, number " + std::to_string(i)).c_str());
    show();
    ASSERT_TRUE(lay());
    ASSERT_TRUE(tree.h_needed && tree.v_needed);
    for (ScrollbarControl* bar : {&tree.hbar, &tree.vbar}) {
        SCOPED_TRACE(bar == &tree.hbar ? "horizontal" : "vertical");
        // The press goes to the middle of the forward arrow. The tree has to deny the hit there,
        // because both controls cover that point.
        const Rect& a = bar->arrow_forward_rect;
        const Point p((a.left + a.right) / 2, (a.top + a.bottom) / 2);
        EXPECT_FALSE(tree.hit_test(p.x, p.y));
        w.controls_mouse_button(p.x, p.y, 0);
        // The release carries the click flag and ends the press, so exactly one arrow step is
        // counted.
        w.controls_mouse_button(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
        const Rect view = tree.view_rect_get();
        const int seen = bar == &tree.hbar ? view.right - view.left + 1 : view.bottom - view.top + 1;
        // The bar starts at 0, so its value after one press is the step itself. With 185 pixels in
        // view the step is (185 - 1) / 10, which is 18; the lower limit of 1 keeps the arrow
        // working in a tiny view.
        EXPECT_EQ(bar->value, std::max(1, (seen - 1) / 10)) << "an arrow moves a tenth of the view";
        EXPECT_EQ(bar == &tree.hbar ? tree.offset_h : tree.offset_v, bar->value) << "the tree did not follow";
        EXPECT_EQ(tree.selected_get(), nullptr) << "the press went to the tree";
    }
    const Rect view = tree.view_rect_get();
    EXPECT_TRUE(tree.hit_test(view.left + 2, view.top + 2)) << "the rows are still the tree's";
}

TEST_F(TreeView, ScrollingBranchesIntoView)
{
    for (int i = 0; i < 30; ++i)
        add(("Row " + std::to_string(i)).c_str());
    TreeControlBranch* tall = add("Tall");
    // The factor is set before the first layout, which then gives this row its greater height. The
    // assertion further down makes sure that it really exceeds the view.
    tall->size_factor = 12.0; // taller than the view
    TreeControlBranch* wide = add(std::string(200, 'W').c_str());
    show(Rect(0, 0, 149, 79));
    ASSERT_TRUE(lay());
    ASSERT_GT(tall->row_height, tree.view_rect_get().bottom - tree.view_rect_get().top + 1);

    EXPECT_TRUE(tree.scroll_to_branch(tall, 0, 0));
    // Both edges cannot be in view at once, so the top edge wins and the offset equals the row's
    // top.
    EXPECT_EQ(tree.offset_v, tall->row_rect.top) << "a tall branch ends with its top edge visible";

    tree.scroll_h_set(0);
    tree.scroll_to_branch(wide, 0, 0);
    EXPECT_EQ(tree.offset_h, wide->row_rect.left) << "a wide label ends with its left edge at the view's left";

    // Mode 0 moves the least: a row below the view comes to the bottom.
    tree.scroll_v_set(0);
    TreeControlBranch* r20 = tree.branch_find("Row 20");
    // TREE_SCROLL_KEEP_H leaves the horizontal offset alone, so this step checks the vertical move
    // by itself.
    tree.scroll_to_branch(r20, 0, TREE_SCROLL_KEEP_H);
    const int inner_h = tree.view_rect_get().bottom - tree.view_rect_get().top + 1;
    EXPECT_EQ(tree.offset_v, r20->row_rect.bottom - inner_h + 1);
    EXPECT_TRUE(tree.branch_fully_visible(r20));
    EXPECT_FALSE(tree.scroll_to_branch(r20, 0, 0)) << "already in view";
}

TEST_F(TreeView, HitTests)
{
    tree.collapsable = true;
    add("Top\\Child");
    tree.branch_find("Top")->flags |= TREE_BRANCH_UNFURLED;
    show();
    ASSERT_TRUE(lay());
    TreeControlBranch* child = tree.branch_find("Top\\Child");
    // branch_rect_get() gives the row in the coordinates of the window, the same ones the hit
    // tests take. The furler sits at the row's left end and the label at its right end, hence the
    // two points below.
    const Rect r = tree.branch_rect_get(child);
    bool on_furler = false;
    EXPECT_EQ(tree.branch_at(Point(r.left + 1, r.top + 1), true, &on_furler), child);
    EXPECT_TRUE(on_furler);
    EXPECT_EQ(tree.branch_at(Point(r.right - 1, r.top + 1), true, &on_furler), child);
    EXPECT_FALSE(on_furler);
    EXPECT_EQ(tree.branch_at(Point(r.right + 5, r.top + 1), true), nullptr) << "exact: outside the row";
    EXPECT_EQ(tree.branch_at(Point(r.right + 5, r.top + 1), false), child) << "the band of the row";
    EXPECT_EQ(tree.branch_at(Point(r.left + 1, r.bottom + 50), false), nullptr);
    // A point in the indent left of a row belongs to the ancestor whose level that column is, here
    // the direct parent.
    EXPECT_EQ(tree.ancestor_at(Point(r.left - 1, r.top + 1)), tree.branch_find("Top"));
    EXPECT_EQ(tree.branch_at(Point(500, 5), false), nullptr) << "outside the control";
}

// ----- Painting -----

class TreePaint : public TreeView {
public:
    // The surface has the size of the area that the paint tests give the tree, so window
    // coordinates can be used directly as pixel coordinates.
    test_pixels::Surface surface{120, 80, 0xFFFFFF};
    DeviceContext dc;
    void SetUp() override
    {
        TreeView::SetUp();
        dc.hdc_set(surface.dc());
    }
    void TearDown() override
    {
        // The context lets go of the surface before the fixture and the surface itself are torn
        // down.
        dc.hdc_set(0);
        TreeView::TearDown();
    }
    void paint()
    {
        // A fresh white ground for every paint keeps pixels of an earlier one from being counted.
        // The paint brings a stale layout up to date itself, so tests may call this straight after
        // show().
        surface.fill(0xFFFFFF);
        tree.paint(dc);
    }
    // The furler box of a branch on the surface.
    Rect box_of(TreeControlBranch* b)
    {
        const Rect r = tree.branch_rect_get(b);
        const int middle = (r.top + r.bottom) / 2;
        // The furler is a square centred on the row's middle line, and the visible box is that
        // square less the margin on each side. For a row from 0 to 19 with size 19 and margin 3,
        // the box runs from 3 to 15 both ways.
        const int fs = tree.m_furler_size, m = tree.m_furler_margin;
        return Rect(r.left + m, middle - fs / 2 + m, r.left + fs - 1 - m, middle - fs / 2 + fs - 1 - m);
    }
    uint32_t at(int x, int y) { return surface.pixel(x, y); }
    // How many pixels of the colour lie in the rectangle.
    int count_in(const Rect& r, uint32_t colour)
    {
        int n = 0;
        // Both ends of the rectangle are counted, and the top byte is masked off so that colours
        // compare by their three channels alone.
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                n += (surface.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    // Swaps the first and third colour bytes and leaves green in place, since skin and linkage
    // colours hold red in the low byte and surface pixels hold blue there: 0x112233 becomes
    // 0x332211.
    static uint32_t rgb(uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }
};

TEST_F(TreePaint, PlusAndMinusBoxes)
{
    tree.collapsable = true;
    // Mode 1 does not fade, so the lines have their full colour and can be compared exactly,
    // whatever the pointer or the clock does.
    tree.linkage_fade_mode_set(1);
    add("Open\\Leaf");
    add("Shut\\Leaf");
    add("Empty");
    tree.branch_find("Open")->flags |= TREE_BRANCH_UNFURLED;
    show(Rect(0, 0, 119, 79));
    paint();
    ASSERT_TRUE(tree.layout_valid());
    const uint32_t line = rgb(tree.linkage_colour);
    struct Row {
        const char* path;
        bool box, vertical_bar, horizontal_bar;
        const char* note;
    };
    const Row rows[] = {
        {"Open", true, false, true, "unfurled: minus"},
        {"Shut", true, true, true, "furled: plus"},
        {"Empty", true, false, false, "a main branch without children: an empty box"},
        {"Open\\Leaf", false, false, false, "a childless child: no box"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TreeControlBranch* b = tree.branch_find(r.path);
        ASSERT_NE(b, nullptr);
        const Rect box = box_of(b);
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        EXPECT_EQ(at(box.left, cy) == line, r.box) << "left edge of the box";
        EXPECT_EQ(at(cx, box.top) == line, r.box) << "top edge of the box";
        // Both probes stay off the centre of the box, where the two bars cross and either one
        // would colour the pixel. This one lies above the centre on the vertical bar, the next one
        // left of it on the horizontal bar.
        EXPECT_EQ(at(cx, box.top + 2 * tree.m_line_width) == line, r.vertical_bar);
        EXPECT_EQ(at(box.left + 2 * tree.m_line_width + 1, cy) == line, r.horizontal_bar);
    }
}

TEST_F(TreePaint, OptionBitZeroForcesAPlus)
{
    tree.collapsable = true;
    // With this option a branch without children gets a plus too, unless its own flag declares it
    // childless. The two leaves differ in that flag alone.
    tree.options |= TREE_ALL_FURLERS;
    tree.linkage_fade_mode_set(1);
    add("P\\Plain");
    add("P\\Marked");
    tree.branch_find("P\\Marked")->flags |= TREE_BRANCH_CHILDLESS;
    tree.branch_find("P")->flags |= TREE_BRANCH_UNFURLED;
    show(Rect(0, 0, 119, 79));
    paint();
    const uint32_t line = rgb(tree.linkage_colour);
    const Rect plain = box_of(tree.branch_find("P\\Plain"));
    const int cx = (plain.left + plain.right) / 2, cy = (plain.top + plain.bottom) / 2;
    EXPECT_EQ(at(cx, plain.top + 2 * tree.m_line_width), line) << "a plus sign";
    EXPECT_EQ(at(plain.left + 2 * tree.m_line_width + 1, cy), line);
    const Rect marked = box_of(tree.branch_find("P\\Marked"));
    // The left edge of a box would run through its full height, so a point two pixels above the
    // middle is enough to show that there is none.
    EXPECT_NE(at(marked.left, (marked.top + marked.bottom) / 2 - 2), line) << "childless flag: no box";
}

TEST_F(TreePaint, SelectionFrameOnlyWithFocus)
{
    add("Chosen");
    show(Rect(0, 0, 119, 79));
    tree.branch_select(tree.branch_find("Chosen"), 0, 0);
    // Selecting takes the keyboard focus; the frame is looked at without it first.
    tree.flags_clear(CONTROL_FOCUSED);
    paint();
    TreeControlBranch* b = tree.branch_find("Chosen");
    const Rect l = b->label_rect;
    const uint32_t frame = rgb(skin_color_get(SKIN_HIGHLIGHT_TEXT).value & 0xFFFFFF);
    const uint32_t fill = at((l.left + l.right) / 2, l.top + 1);
    EXPECT_NE(fill, 0xFFFFFFu) << "the label is highlighted";
    const Rect left_edge(l.left, l.top, l.left, l.bottom); // the text starts inside the padding
    const int unfocused_frame = count_in(left_edge, frame);
    EXPECT_EQ(unfocused_frame, 0) << "no focus frame without the focus";
    tree.flags_set(CONTROL_FOCUSED);
    paint();
    // A dotted line sets about every second pixel. On a label from 0 to 19 the edge has 20 pixels
    // and some 10 dots, while the limit is 19 / 2 = 9, so it does not matter which pixel the
    // pattern starts on.
    EXPECT_GE(count_in(left_edge, frame), (l.bottom - l.top) / 2) << "a dotted frame with the focus";
    tree.flags_clear(CONTROL_FOCUSED);
}

TEST_F(TreePaint, LinkageModeZeroDrawsNoLines)
{
    add("Root\\One");
    add("Root\\Two");
    tree.linkage_fade_mode_set(1);
    tree.linkage_mode = 2;
    show(Rect(0, 0, 119, 79));
    paint();
    const uint32_t line = rgb(tree.linkage_colour);
    TreeControlBranch* two = tree.branch_find("Root\\Two");
    const Rect r = tree.branch_rect_get(two);
    const int line_x = tree.branch_rect_get(tree.branch_find("Root")).left + tree.m_text_height / 2;
    // The strip begins at the column of the linkage line, half a text height into Root's row, and
    // spans the rows of both children up to their left edge. It holds no label, so line-coloured
    // pixels in it can be put down to the linkage.
    const Rect between(line_x, tree.branch_rect_get(tree.branch_find("Root")).bottom + 1, r.left - 1, r.bottom);
    EXPECT_GT(count_in(between, line), 0) << "mode 2 draws the lines";
    tree.linkage_mode = 0;
    paint();
    EXPECT_EQ(count_in(between, line), 0) << "mode 0 in a tree that is not collapsable: no lines";
    EXPECT_EQ(tree.branch_rect_get(two).left, r.left) << "the rows keep their indent";
}

TEST_F(TreePaint, SmallTreeMatchesItsPicture)
{
    tree.collapsable = true;
    tree.linkage_mode = 2;
    // Without the fade the lines have one fixed strength, so the picture does not depend on when
    // it is painted.
    tree.linkage_fade_mode_set(1);
    add("Mail\\Inbox");
    add("Mail\\Sent");
    add("Notes");
    tree.branch_find("Mail")->flags |= TREE_BRANCH_UNFURLED;
    show(Rect(0, 0, 119, 79));
    tree.branch_select(tree.branch_find("Mail\\Sent"), 0, 0);
    paint();
    EXPECT_TRUE(test_pixels::matches_golden(surface, test_pixels::golden_path("controls/data/tree_small.png"), 24, 60));
}

TEST_F(TreePaint, AnIconsSeeThroughPixelsShowTheRowBehindThem)
{
    // Its left half clear, its right half opaque black.
    DIB picture;
    ASSERT_TRUE(picture.create(16, 16, 32));
    // Both halves have black as their colour and differ in the top byte, the alpha. A painter that
    // ignored alpha would turn the left half black as well, which is what the count below looks
    // for.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.pixel_set(x, y, x < 8 ? 0x00000000u : 0xFF000000u);
    Icon icon;
    icon.dib_assign(picture);
    add("Mail");
    TreeControlBranch* b = tree.branch_find("Mail");
    ASSERT_TRUE(b->icon_set(&icon));
    show(Rect(0, 0, 119, 79));
    paint();
    const int size = b->text_height;
    // The clear strip below is size / 2 - 1 columns wide, so a very small icon would leave nothing
    // to check.
    ASSERT_GT(size, 4);
    const int right = b->label_rect.left - tree.m_icon_gap - 1;
    // The icon is a square as wide as the text is high, and it ends one icon gap short of the
    // label. Its place is therefore worked out from the label backwards.
    const Rect whole(right - size + 1, b->row_rect.top, right, b->row_rect.bottom);
    // The strip stops short of the middle because scaling the 16 pixel picture can mix the two
    // halves where they meet. For size 20 it covers columns 0 to 8 of the 10 clear ones.
    const Rect clear(whole.left, whole.top, whole.left + size / 2 - 2, whole.bottom);
    EXPECT_EQ(count_in(clear, 0x000000), 0) << "the clear half painted black";
    EXPECT_GT(count_in(whole, 0x000000), 0) << "the opaque half not painted";
}

// ----- The linkage fade -----

TEST_F(TreeView, FadeReentryContinuesFromTheFactor)
{
    setting_get(SETTING_ID_TREE_HIDE_LINKAGE)->current_value = Var(true);
    // The fade state is chosen in the constructor, so this test needs a tree of its own, made
    // after the setting was turned on. The fixture's tree already existed by then.
    TreeControl t;
    t.parent_set(&w);
    t.collapsable = true;
    EXPECT_EQ(t.fade_state, TREE_FADE_HIDDEN) << "hidden at construction while TreeHideLinkage is on";
    ASSERT_TRUE(t.fade_possible());
    t.mouse_enter(1, 1, 0);
    t.flags_set(CONTROL_MOUSE_OVER); // as the window's hover marks it
    EXPECT_EQ(t.fade_state, TREE_FADE_IN);
    EXPECT_TRUE(t.window_requests_get() & TREE_REQUEST_FADE);
    EXPECT_TRUE(t.window_requests_get() & TREE_REQUEST_MOUSE_WATCH);
    // The pointer is not really over the headless tree: the watch is
    // looked at below, on its own.
    t.window_requests_remove(TREE_REQUEST_MOUSE_WATCH);
    // The fade-in takes 250 on the test clock, so 125 is half of it. The factor follows the clock
    // at once, but the change to the shown state waits for a timer tick.
    g_clock += 125;
    EXPECT_DOUBLE_EQ(t.fade_factor_now(), 0.5);
    g_clock += 125;
    t.timer_tick();
    EXPECT_EQ(t.fade_state, TREE_FADE_SHOWN);
    EXPECT_FALSE(t.window_requests_get() & TREE_REQUEST_FADE);

    t.flags_clear(CONTROL_MOUSE_OVER);
    t.mouse_leave();
    EXPECT_EQ(t.fade_state, TREE_FADE_OUT);
    // The fade-out is slower, 750 in all, so that 375 brings the factor to one half again.
    g_clock += 375;
    EXPECT_DOUBLE_EQ(t.fade_factor_now(), 0.5);
    t.mouse_enter(1, 1, 0);
    t.flags_set(CONTROL_MOUSE_OVER);
    EXPECT_EQ(t.fade_state, TREE_FADE_IN);
    // No time passes between leaving and entering again, so a fade-in that started from 0 would
    // show here as a jump of the lines.
    EXPECT_DOUBLE_EQ(t.fade_factor_now(), 0.5) << "the fade-in starts where the fade-out was";
    g_clock += 1000;
    EXPECT_DOUBLE_EQ(t.fade_factor_now(), 1.0) << "clamped";

    // The watch: a tick that finds the pointer gone fades out.
    t.window_requests_remove(TREE_REQUEST_MOUSE_WATCH);
    // The fade is brought to its end with the watch taken off, since the same tick would otherwise
    // find the pointer gone and start the fade-out.
    g_clock += 300;
    t.timer_tick();
    EXPECT_EQ(t.fade_state, TREE_FADE_SHOWN);
    t.window_requests_add(TREE_REQUEST_MOUSE_WATCH);
    t.timer_tick();
    EXPECT_EQ(t.fade_state, TREE_FADE_OUT);
    EXPECT_FALSE(t.window_requests_get() & TREE_REQUEST_MOUSE_WATCH);
    EXPECT_FALSE(t.flag_test(CONTROL_MOUSE_OVER)) << "the next move over the tree enters it again";

    // Mode 1 never fades; with TreeHideLinkage off mode 2 does not either.
    t.linkage_fade_mode_set(1);
    EXPECT_FALSE(t.fade_possible());
    // Turning the setting off removes the reason to hide, so setting mode 2 afterwards goes
    // straight to the shown state.
    setting_get(SETTING_ID_TREE_HIDE_LINKAGE)->current_value = Var(false);
    t.linkage_fade_mode_set(2);
    EXPECT_EQ(t.fade_state, TREE_FADE_SHOWN);
    EXPECT_FALSE(t.fade_possible());
}

// ----- Label tips -----

TEST_F(TreePaint, TipsOnlyForCutLabels)
{
    add("Short");
    add("A label far too long to fit in this narrow tree");
    show(Rect(0, 0, 119, 79));
    paint();
    TreeControlBranch* s = tree.branch_find("Short");
    // The long label is taken by its position among the main branches, which keep the order they
    // were added in.
    TreeControlBranch* l = tree.main.at(1);
    TreeLabelTip tip;
    const Rect rs = tree.branch_rect_get(s);
    EXPECT_FALSE(tree.label_tip_get(Point(rs.left + 2, rs.top + 2), tip)) << "a label wholly in view";
    const Rect rl = tree.branch_rect_get(l);
    ASSERT_TRUE(tree.label_tip_get(Point(rl.left + 2, rl.top + 2), tip));
    EXPECT_EQ(tip.text, l->label_get());
    // The tip starts no further left than the view, even though the label it repeats is cut off.
    EXPECT_GE(tip.rect.left, tree.view_rect_get().left);
    EXPECT_FALSE(tree.label_tip_get(Point(rl.left + 2, rl.bottom + 40), tip)) << "no row";
}

TEST_F(TreeView, RightClickSelectsAndOpensNoMenuOfItsOwn)
{
    add("First");
    add("Second");
    show();
    ASSERT_TRUE(lay());
    const Rect r = tree.branch_rect_get(tree.branch_find("Second"));
    // False means that the tree has not used up the click, so the caller can go on with it. The
    // selection has changed all the same, and a click below the last row clears it.
    EXPECT_FALSE(tree.right_click_own(r.left + 2, r.top + 2, 0)) << "the click goes on";
    EXPECT_EQ(tree.selected_get(), tree.branch_find("Second"));
    EXPECT_FALSE(tree.right_click_own(r.left + 2, r.bottom + 60, 0));
    EXPECT_EQ(tree.selected_get(), nullptr);
}

// A chain far deeper than any call stack of nested calls per level could
// hold in a sanitizer build: laid out, painted at its bottom, counted and
// freed level by level.
TEST_F(TreePaint, ChainTwentyThousandLevelsDeep)
{
    constexpr int depth = 20000;
    tree.collapsable = true;
    tree.linkage_fade_mode_set(1);
    TreeControlBranch* top = tree.branch_add_w(u"Top", nullptr, TREE_ADD_UNFURLED);
    TreeControlBranch* b = top;
    // Each branch is added beneath a pointer to the one before, so no path of thousands of names
    // has to be built or searched.
    for (int i = 1; i < depth; ++i)
        b = tree.branch_add_w(i % 2 ? u"Odd" : u"Even", b, TREE_ADD_UNFURLED);
    TreeControlBranch* bottom = b;
    add("After");
    show(Rect(0, 0, 199, 99));
    ASSERT_TRUE(lay());
    EXPECT_EQ(top->descendants_count(), depth - 1);
    EXPECT_EQ(tree.greatest_depth, depth - 1);
    EXPECT_EQ(bottom->depth, depth - 1);
    EXPECT_EQ(bottom->row_rect.left, tree.m_level_width * (depth - 1) + tree.m_content_margins.left);
    // Each level's offspring are its child's row and offspring: the heights
    // nest exactly, the rows follow one another.
    const int pitch = bottom->row_height + tree.m_row_gap;
    EXPECT_EQ(bottom->offspring_height, pitch);
    EXPECT_EQ(top->offspring_height, depth * pitch);
    int checked = 0;
    // The walk climbs by the parent pointers in a loop and stops at Top, which has no parent, so
    // it checks 19999 steps. Each must add exactly one pitch, or an error would grow with the
    // depth.
    for (TreeControlBranch* p = bottom; p->parent; p = p->parent, ++checked) {
        ASSERT_EQ(p->parent->offspring_height, p->offspring_height + pitch) << "level " << p->depth;
        ASSERT_EQ(p->row_rect.top - p->parent->row_rect.top, pitch);
    }
    EXPECT_EQ(checked, depth - 1);
    TreeControlBranch* after = tree.branch_find("After");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->row_rect.top, top->row_rect.top + top->offspring_height + tree.m_main_gap);
    EXPECT_EQ(tree.last_visible, after);

    // The bottom rows painted: the deepest label shows its linkage.
    tree.scroll_to_branch(bottom, 0, 0);
    paint();
    const Rect r = tree.branch_rect_get(bottom);
    EXPECT_GT(r.bottom, 0);

    // Deleting the top branch takes the whole chain with it, and the next layout must begin at the
    // one branch that is left.
    EXPECT_TRUE(tree.branch_delete(top));
    EXPECT_EQ(tree.branch_find("Top"), nullptr);
    ASSERT_TRUE(lay());
    EXPECT_EQ(tree.first_visible, tree.branch_find("After"));

    // A second chain goes with the tree itself.
    b = tree.branch_add_w(u"Again", nullptr, 0);
    for (int i = 1; i < depth; ++i)
        b = tree.branch_add_w(u"Level", b, 0);
}

} // namespace
} // namespace kx
