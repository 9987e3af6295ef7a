// The group box on a headless window: when its scrollbar appears and what
// range it gets, items it refuses, scrolling a focused child into view,
// the caption's hit test, rows dealt out by flow_rows, the slide on the
// test clock, and who owns the held controls.

#include "tests/controls/display_world.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "core/numbers/kx_numeric.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kx {
namespace {

// The tests put a group on the fixture's window w, give it blocks of known height, and read back
// positions, scrollbar state and ownership. Items are only linked by item_add(); they get their
// places when layout() runs, so it has to follow each change of content before a position or
// scrollbar_needed is read. A group holds plain pointers to its items, and the test owns the
// controls behind them. Sliding is driven by the fixture's fake clock, and painting is judged from
// the pixels of the window's back buffer.
class GroupBoxTest : public ControlsTest {
public:
    // A frameless group whose inner rectangle is inner_height high.
    void place_group(GroupboxControl& g, int inner_height, int width = 200)
    {
        // With no frame the outer and inner rectangles have the same height, so the tests can
        // count in plain pixels.
        g.frame_remove();
        // Right and bottom are inclusive, hence the -1: an inner_height of 100 covers the rows 10
        // to 109.
        put(g, Rect(10, 10, 10 + width - 1, 10 + inner_height - 1));
    }
    // The cast is unchecked, so the scrollbar must really be a TestScrollbar. It is null for a
    // group built after control_types_clear().
    TestScrollbar* bar(GroupboxControl& g) { return static_cast<TestScrollbar*>(g.scrollbar); }
};

TEST_F(GroupBoxTest, ScrollbarOnlyWhenTheItemsDoNotFit)
{
    struct Row {
        const char* note;
        uint32_t options;
        int item_height;
        int inner_height;
        // The range is inclusive, so its upper end is one less than the content: 400 rows run from
        // 0 to 399. The page is the inner height.
        bool needed;
        int range_high;
        int page;
    };
    const Row rows[] = {
        {"fits: no scrollbar", 0, 200, 300, false, 0, 0},
        {"400 in 300: range 0..399, page 300", 0, 400, 300, true, 399, 300},
        {"option 0x4 never scrolls", GROUP_SCROLLBAR_NEVER, 4000, 300, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        GroupboxControl g;
        // The scrollbar exists from construction on, needed or not; layout() only shows or hides
        // it.
        ASSERT_NE(g.scrollbar, nullptr);
        g.group_options = row.options;
        g.scrollbar_gap_mode = 0;
        Block item(row.item_height);
        place_group(g, row.inner_height);
        g.item_add(&item, 0);
        g.layout();
        EXPECT_EQ(g.scrollbar_needed, row.needed);
        EXPECT_EQ(g.scrollbar->is_visible(), row.needed);
        if (row.needed) {
            EXPECT_EQ(g.content_height, row.item_height);
            EXPECT_EQ(bar(g)->low, 0);
            EXPECT_EQ(bar(g)->high, row.range_high);
            EXPECT_EQ(bar(g)->page, row.page);
            // The scrollbar takes width from the items but no height, so the page still equals the
            // inner height of 300.
            EXPECT_EQ(g.inner_rect().bottom - g.inner_rect().top + 1, row.page);
            // The items give up the scrollbar's width.
            EXPECT_LT(g.inner_rect().right, g.scrollbar->outer_rect().left);
        } else {
            // The range stays empty even for the 4000-pixel item, since the option rules the
            // scrollbar out before its size matters.
            EXPECT_EQ(bar(g)->high, 0);
        }
    }
}

TEST_F(GroupBoxTest, WithoutAScrollbarClassTheGroupNeverScrolls)
{
    // The types must be cleared before the group is built, because its constructor is what makes
    // the scrollbar.
    control_types_clear();
    GroupboxControl g;
    EXPECT_EQ(g.scrollbar, nullptr);
    // 400 rows in a view of 100 would need a scrollbar if there were one. Without it the item must
    // still be shown, merely cut off.
    Block item(400);
    place_group(g, 100);
    g.item_add(&item, 0);
    g.layout();
    EXPECT_FALSE(g.scrollbar_needed);
    EXPECT_TRUE(item.is_visible());
}

TEST_F(GroupBoxTest, ItemsItRefuses)
{
    GroupboxControl g;
    place_group(g, 100);
    Block a, b;
    g.item_add(&a, LAYOUT_SKIP);
    EXPECT_EQ(g.items.count, 0) << "flag 0x800000 adds nothing";
    g.item_add(nullptr, 0);
    EXPECT_EQ(g.items.count, 0);
    {
        // This block dies at the end of the scope, so it is taken out of the group first;
        // otherwise the list would keep a pointer to a dead control.
        Block gone;
        g.item_add(&gone, 0);
        g.items_remove_all();
    }
    g.item_add(&b, 0);
    EXPECT_EQ(g.items.count, 1);
    // Adding an item sets two links: the group becomes its subcontrol owner, while its parent is
    // the window and not the group.
    EXPECT_EQ(b.subcontrol_owner_get(), &g);
    EXPECT_EQ(b.parent_get(), &w);
    // 0xC0 shifted by 32 gives bits 38 and 39 of the flag word. The ull suffix is needed, as
    // shifting a 32-bit value that far is undefined.
    EXPECT_TRUE(b.flag_test(0xC0ull << 32));
    EXPECT_EQ(g.item_at(0), &b);
    // With one item only index 0 is valid. One past the end and -1 both give null, and
    // item_flags_set() answers false for such an index.
    EXPECT_EQ(g.item_at(1), nullptr);
    EXPECT_EQ(g.item_at(-1), nullptr);
    EXPECT_FALSE(g.item_flags_set(1, 0));
    EXPECT_EQ(g.item_find(nullptr), nullptr);
    // The block refused earlier was not remembered in any form, so looking it up finds nothing.
    EXPECT_EQ(g.item_find(&a), nullptr);
    EXPECT_NE(g.item_find(&b), nullptr);
}

// Runs the same focus change twice: by default the group scrolls by the least amount that shows
// the child whole, and with keep_focus_scroll it does not move.
TEST_F(GroupBoxTest, AFocusedChildBelowTheViewScrollsJustIntoView)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep_focus_scroll: stays" : "scrolled just into view");
        GroupboxControl g;
        g.keep_focus_scroll = keep;
        place_group(g, 100);
        std::vector<std::unique_ptr<Block>> blocks;
        for (int i = 0; i < 6; ++i) {
            // Blocks are allocated one by one because the group keeps their addresses, which must
            // not change when the vector grows.
            blocks.push_back(std::make_unique<Block>(40, true));
            g.item_add(blocks.back().get(), LAYOUT_NEW_ROW);
        }
        g.layout();
        ASSERT_TRUE(g.scrollbar_needed);
        const Rect in = g.inner_rect();
        // Three blocks of 40 lie above this one, so it starts at row 120 or lower, outside the
        // 100-row view.
        Block& target = *blocks[3];
        ASSERT_GT(target.outer_rect().bottom, in.bottom) << "starts below the view";
        // Nothing has scrolled yet, so the distance from the top of the view is also the position
        // within the content. It must be taken before the focus moves.
        const int content_bottom = target.outer_rect().bottom - in.top;
        const int inner_h = in.bottom - in.top + 1;
        const int top_before = target.outer_rect().top;

        ASSERT_TRUE(target.focus_set(true));
        if (keep) {
            EXPECT_EQ(g.scroll_offset, 0);
            EXPECT_EQ(target.outer_rect().top, top_before);
        } else {
            // Without gaps, for example, the fourth block would end at row 159, and 159 - 100 + 1
            // = 60. Scrolled by 60, that row lands on 99, the last one of the view.
            EXPECT_EQ(g.scroll_offset, content_bottom - inner_h + 1);
            EXPECT_EQ(bar(g)->value, g.scroll_offset);
            EXPECT_EQ(target.outer_rect().bottom, in.bottom) << "its bottom on the view's last row";
        }
        // Focus is given up while the block is still alive, since blocks and group are destroyed
        // at the end of each pass.
        target.focus_set(false);
    }
}

TEST_F(GroupBoxTest, TheWheelGoesToTheScrollbarOnlyWhenItIsNeeded)
{
    GroupboxControl g;
    place_group(g, 100);
    Block tall(400);
    g.item_add(&tall, 0);
    g.layout();
    ASSERT_TRUE(g.scrollbar_needed);
    // A wheel amount of 1.0 moves the content 20 pixels, and the result tells the caller that the
    // wheel was used.
    EXPECT_TRUE(g.mouse_wheel(Point{20, 20}, 1.0));
    EXPECT_EQ(g.scroll_offset, 20);
    EXPECT_EQ(tall.outer_rect().top, g.inner_rect().top - 20);

    // 50 rows fit into 100, so the new layout must also take back the old offset of 20; a leftover
    // offset would hide the top with no scrollbar to return.
    tall.height = 50;
    g.layout();
    EXPECT_FALSE(g.scrollbar_needed);
    EXPECT_EQ(g.scroll_offset, 0);
    // False leaves the wheel to someone else, as the group has nothing to scroll.
    EXPECT_FALSE(g.mouse_wheel(Point{20, 20}, 1.0));
}

// An editbox that writes down the commands its parts send it.
class CommandEditbox : public Editbox {
public:
    // Ids in the order they arrived, so a command run twice would show as two entries.
    std::vector<int> commands;
    bool menu_command(int id) override
    {
        // Only ids from 12000 up are recorded and claimed; lower ones keep the editbox's normal
        // handling.
        if (id >= 12000) {
            commands.push_back(id);
            return true;
        }
        return Editbox::menu_command(id);
    }
};

// A click through the window on a part of a held control that the control
// itself does not claim (an editbox's feature button beside its text) goes
// to that part; a click on the text stays the editbox's.
TEST_F(GroupBoxTest, AClickOnAHeldEditboxsButtonRunsItsCommand)
{
    GroupboxControl g;
    place_group(g, 80);
    CommandEditbox e;
    // The button belongs to the editbox. The group is given only the editbox as an item, so the
    // button is reached through it.
    ButtonControl* go = e.feature_button_add("Go", 12001, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(go, nullptr);
    g.item_add(&e, LAYOUT_NEW_ROW);
    g.layout();
    ASSERT_TRUE(go->is_visible());
    const Rect b = go->outer_rect();
    ASSERT_GT(b.right, b.left);
    ASSERT_FALSE(e.hit_test((b.left + b.right) / 2, (b.top + b.bottom) / 2)) << "the editbox leaves it to its button";
    // A click is a press with flags 0 and then a release marked MOUSE_CLICK at the same point.
    // Both enter through the window, so its search for the control under the mouse is tested too.
    auto click = [&](int x, int y) {
        w.controls_mouse_button(x, y, 0);
        w.controls_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
        FrameworkWorld::drain();
    };
    click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    EXPECT_EQ(e.commands, std::vector<int>{12001});
    const Rect t = e.inner_rect();
    click((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    // The list still holds the one entry from the first click, so the second added nothing.
    EXPECT_EQ(e.commands, std::vector<int>{12001}) << "the text is not the button";
    EXPECT_TRUE(e.flag_test(CONTROL_FOCUSED)) << "the click on the text focuses the editbox";
}

TEST_F(GroupBoxTest, AnEmptyCaptionNeverHits)
{
    GroupboxControl g;
    put(g, Rect(10, 10, 209, 109));
    // With this flag the group's body lets the mouse through and only a caption can be hit. With
    // no caption text, no point in the strip below the top edge may count.
    g.flags_set(CONTROL_MOUSE_PASSIVE);
    for (int y = 10; y < 40; y += 3)
        EXPECT_FALSE(g.hit_test(40, y)) << y;

    g.caption_set("Options");
    Rect cap;
    g.caption_rect_get(cap);
    EXPECT_GT(cap.right, cap.left);
    EXPECT_EQ(cap.top, 10);
    EXPECT_TRUE(g.hit_test(cap.left + 1, cap.top + 1));
    // The point lies within the caption's columns but five rows below it, so only the height
    // decides.
    EXPECT_FALSE(g.hit_test(cap.left + 1, cap.bottom + 5)) << "only the caption counts";
}

TEST_F(GroupBoxTest, CaptionAlignment)
{
    GroupboxControl g;
    put(g, Rect(0, 0, 299, 99));
    g.caption_set("Title");
    Rect left, centre, right;
    // The results show the meaning of the three codes: 96 puts the caption at the left, 97 in the
    // centre and 98 at the right.
    g.caption_align = 96;
    g.caption_rect_get(left);
    g.caption_align = 97;
    g.caption_rect_get(centre);
    g.caption_align = 98;
    g.caption_rect_get(right);
    const int width = left.right - left.left;
    EXPECT_EQ(centre.right - centre.left, width);
    EXPECT_EQ(right.right - right.left, width);
    EXPECT_LT(left.left, centre.left);
    EXPECT_LT(centre.left, right.left);
    // The span is the same distance in from either side.
    EXPECT_EQ(left.left - 0, 299 - right.right);
}

TEST_F(GroupBoxTest, FlowRowsDealTheItemsOut)
{
    GroupboxControl g;
    g.flow_rows = true;
    place_group(g, 300);
    std::vector<std::unique_ptr<Block>> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(std::make_unique<Block>(20));
        g.item_add(blocks.back().get(), 0);
    }
    const int gap = w.line_size_get().height;
    // (inner + gap) / (20 + gap) rows: four.
    const int inner = 4 * (20 + gap) - gap;
    // Four rows of 20 with three gaps between them. With a gap of 5 that is 95 pixels, and (95 +
    // 5) / (20 + 5) gives back 4.
    g.items_layout(g.layout_flags_get(), Rect(0, 0, 299, inner - 1));
    std::vector<int> rows;
    for (int i = 0; i < g.items.count; ++i) {
        const uint32_t f = g.items.at(i)->flags;
        if (f & LAYOUT_NEW_ROW) {
            EXPECT_FALSE(f & LAYOUT_NO_WRAP) << i;
            rows.push_back(1);
        } else {
            // The first item has to open a row; without this stop rows.back() would be called on
            // an empty vector.
            ASSERT_FALSE(rows.empty());
            EXPECT_TRUE(f & LAYOUT_NO_WRAP) << i;
            ++rows.back();
        }
    }
    // Ten items over four rows are two each with two left over, and the first rows take one extra
    // each.
    EXPECT_EQ(rows, (std::vector<int>{3, 3, 2, 2}));

    // Measuring drops the row marks.
    g.items_layout(g.layout_flags_get() | LAYOUT_MEASURE, Rect(0, 0, 299, -1));
    for (int i = 0; i < g.items.count; ++i)
        EXPECT_EQ(g.items.at(i)->flags & (LAYOUT_NEW_ROW | LAYOUT_NO_WRAP), 0u) << i;
}

TEST_F(GroupBoxTest, MinimumHeightIsMeasuredAndCapped)
{
    GroupboxControl g;
    place_group(g, 50);
    Block a(30), b(30);
    // The list ends at the null control, so the last pair must stay.
    g.items_add_va({{&a, LAYOUT_NEW_ROW}, {&b, LAYOUT_NEW_ROW}, {nullptr, 0}});
    const int gap = w.line_size_get().height;
    // Two rows of 30 and the single gap between them; no gap is added above or below.
    EXPECT_EQ(g.min_height_get(200), 60 + gap);
    const Rect before_a = a.outer_rect();
    g.min_height_get(200);
    EXPECT_EQ(a.outer_rect(), before_a) << "measuring moves nothing";
    g.max_height = 40;
    EXPECT_EQ(g.min_height_get(200), 40);
    // The fixed height wins over both the measured height and max_height, which is still 40 here.
    g.fixed_height = 77;
    EXPECT_EQ(g.min_height_get(200), 77);
    // This group was never put on a window, so it cannot measure and answers with the largest
    // 32-bit int.
    GroupboxControl detached;
    EXPECT_EQ(detached.min_height_get(200), 0x7FFFFFFF);
}

// Notes where the watched item stands at each step of a slide. The pointer is used unchecked, so
// watched must be set before the slide starts.
class StepProbe : public Control {
public:
    std::vector<int> tops;
    Control* watched = nullptr;
    void group_slide_step(Control*) override { tops.push_back(watched->outer_rect().top); }
};

TEST_F(GroupBoxTest, SlidingFollowsTheContrastCurveOnTheClock)
{
    GroupboxControl g;
    place_group(g, 200);
    Block item(40);
    g.item_add(&item, 0);
    g.layout();
    const int home = item.outer_rect().top;
    // Both edges are inclusive, hence the +1. The height matters because the slide covers exactly
    // this distance.
    const int H = g.inner_rect().bottom - g.inner_rect().top + 1;
    ASSERT_EQ(H, 200);

    StepProbe step;
    step.watched = &item;
    g_sleep_step = 25; // each wait the clock moves a quarter of the slide
    g.expand_animate(1, true, &step);
    // t = 0, 0.25, 0.5, 0.75, 1 eased to 0, 0.125, 0.5, 0.875, 1.
    const std::vector<int> expected = {home + 200, home + 175, home + 100, home + 25, home};
    // The offset is 200 times what is left of the eased progress: at 0.125 that is 200 - 25 = 175,
    // and at 0.875 it is 25.
    EXPECT_EQ(step.tops, expected);
    EXPECT_DOUBLE_EQ(contrast_curve_default(0.75), 0.875);
    // Each wait asks for 10 while the clock moves 25. Five steps therefore show that progress is
    // read from the clock and not counted in waits.
    for (uint32_t ms : g_sleeps)
        EXPECT_EQ(ms, 10u);
    EXPECT_EQ(item.outer_rect().top, home);

    // Closing upwards ends a whole height above.
    step.tops.clear();
    g.expand_animate(1, false, &step);
    ASSERT_FALSE(step.tops.empty());
    EXPECT_EQ(step.tops.back(), home - 200);
    EXPECT_EQ(item.outer_rect().top, home - 200);

    // Nothing happens without items or for an unknown direction.
    step.tops.clear();
    GroupboxControl empty;
    place_group(empty, 100);
    empty.expand_animate(1, true, &step);
    // 9 is not a direction the group knows, so it must neither move the item nor report a step.
    g.expand_animate(9, true, &step);
    EXPECT_TRUE(step.tops.empty());
}

TEST_F(GroupBoxTest, HorizontalSlides)
{
    GroupboxControl g;
    place_group(g, 100, 300);
    Block item(40);
    g.item_add(&item, 0);
    g.layout();
    const int home = item.outer_rect().left;
    // The sideways slide covers the inner width, here the 300 columns passed to place_group().
    const int W = g.inner_rect().right - g.inner_rect().left + 1;
    struct Row {
        int direction;
        bool opening;
        int end;
    };
    // Closing in direction 3 leaves the item one width to the left, in direction 4 one width to
    // the right. Opening ends at offset 0 in both.
    for (const Row& row : {Row{3, false, -W}, Row{3, true, 0}, Row{4, false, W}, Row{4, true, 0}}) {
        SCOPED_TRACE(row.direction * 10 + row.opening);
        // The step listener is optional; null slides without reporting.
        g.expand_animate(row.direction, row.opening, nullptr);
        // A closed group's items wait off to the side; opening brings them back.
        EXPECT_EQ(item.outer_rect().left, home + row.end + (row.opening ? 0 : 0));
        if (!row.opening) {
            // Back home before the next direction.
            g.layout();
        }
    }
}

TEST_F(GroupBoxTest, HeldControlsOutliveEverythingButItemsDelete)
{
    // Declared outside the blocks so that the pointers can still be checked after each group is
    // gone.
    std::vector<Control*> made;
    {
        GroupboxControl g;
        place_group(g, 100);
        for (int i = 0; i < 3; ++i) {
            made.push_back(new Block(20));
            g.item_add(made.back(), 0);
        }
        g.layout();
        // Removing unlinks and hides the controls but deletes none, so the same pointers can be
        // added again below.
        g.items_remove_all();
        EXPECT_EQ(g.items.count, 0);
        for (Control* c : made) {
            EXPECT_TRUE(Control::is_valid(c));
            EXPECT_EQ(c->subcontrol_owner_get(), nullptr);
            EXPECT_FALSE(c->is_visible());
        }
        // Added again and left to the group's destructor.
        for (Control* c : made)
            g.item_add(c, 0);
    }
    for (Control* c : made) {
        // An assertion that stops the test, because the next line reads through the pointer and
        // must not do so if the control is gone.
        ASSERT_TRUE(Control::is_valid(c)) << "the destructor leaves them alive";
        EXPECT_EQ(c->subcontrol_owner_get(), nullptr);
    }
    {
        GroupboxControl g;
        place_group(g, 100);
        for (Control* c : made)
            g.item_add(c, 0);
        // Forgetting empties the list and takes the items out of the group's subcontrols, yet
        // leaves them alive.
        g.items_forget();
        EXPECT_EQ(g.items.count, 0);
        int pos = 0;
        EXPECT_EQ(g.subcontrol_first(pos), g.scrollbar) << "only the scrollbar stays linked";
        for (Control* c : made)
            EXPECT_TRUE(Control::is_valid(c));
        for (Control* c : made)
            g.item_add(c, 0);
        // The one call here that ends the controls' lives. They had to be added again first, as it
        // deletes only what the group holds.
        g.items_delete();
        EXPECT_EQ(g.items.count, 0);
    }
    // The pointers now dangle: they may be passed to is_valid() but no member may be called
    // through them.
    for (Control* c : made)
        EXPECT_FALSE(Control::is_valid(c)) << "items_delete deleted them";
}

TEST_F(GroupBoxTest, CaptionIconKeepsItsTransparentCorners)
{
    Icon icon;
    round_icon_make(icon);
    GroupboxControl g;
    g.caption_icon = &icon;
    put(g, Rect(0, 0, 199, 99));
    g.caption_set("Group");
    g.layout();
    // The first paint may only lay the window out.
    pf_update_window(w.hwnd);
    w.invalidate();
    pf_update_window(w.hwnd);
    Rect cap;
    g.caption_rect_get(cap);
    const int side = g.caption_height;
    // A smaller square would leave too few pixels to tell the disc from its corners.
    ASSERT_GT(side, 8);
    const Rect square(cap.left, cap.top, cap.left + side - 1, cap.top + side - 1);
    // Black pixels would mean that the transparent parts of the icon had been painted as colour.
    EXPECT_EQ(black_pixels(square), 0) << "the corners show what lies under them";
    const HDC dc = back_buffer_get().hdc_get();
    // Compares the centre with a corner, so the check needs no knowledge of the icon's or the
    // background's colour.
    EXPECT_NE(pf_get_pixel(dc, square.left + side / 2, square.top + side / 2), pf_get_pixel(dc, square.left, square.top))
        << "the disc is drawn";
}

TEST_F(GroupBoxTest, PaintsCaptionFrameAndItems)
{
    GroupboxControl g;
    put(g, Rect(0, 0, 199, 99));
    g.caption_set("Group");
    Block item(20);
    g.item_add(&item, 0);
    g.layout();
    // Painting on the window's surface must not fail with or without the
    // scrollbar.
    w.invalidate();
    pf_update_window(w.hwnd);
    // 400 rows in a group 100 high bring up the scrollbar, so the second paint takes the other
    // path.
    item.height = 400;
    g.layout();
    ASSERT_TRUE(g.scrollbar_needed);
    w.invalidate();
    pf_update_window(w.hwnd);
    SUCCEED();
}

} // namespace
} // namespace kx
