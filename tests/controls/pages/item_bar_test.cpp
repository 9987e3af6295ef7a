// The item bar: the buttons filling their row exactly, the pages' inset
// by the line and the etched frame (or not), the change hooks with their
// vetoes, the focus moving from button to button, keys, the text lookup
// and a hidden bar keeping every page hidden.

#include "tests/controls/pages/pages_world.h"

#include "draw/kx_units.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kx {
namespace {

using namespace pages_world;

// Each row is traced through its share. The widths 60, 70 and 80 sum to 210, so a row of 300 has
// 90 free and each button gains 30. In 301 there are 91 free, the shares come out as 30, 30 and
// 31, and the last button ends at 111. Two buttons of 100 in a row of 150 are 50 over, so each
// loses 25.
TEST(ItemBarRow, TheButtonsFillTheRowExactly)
{
    // widths are what the buttons ask for, width is the row they must fill, and placed holds the
    // final pixel widths in the same order.
    struct Row {
        const char* note;
        std::vector<int> widths;
        int width;
        std::vector<int> placed;
    };
    const Row rows[] = {
        {"60 70 80 in 300: 30 more each", {60, 70, 80}, 300, {90, 100, 110}},
        {"91 free over three: the stepper hands out the odd pixel", {60, 70, 80}, 301, {90, 100, 111}},
        {"too narrow: each gives up its share", {100, 100}, 150, {75, 75}},
        {"one button takes the whole row", {40}, 123, {123}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Both edges of the row are inclusive, hence the -1: a width of 300 starting at 10 ends at
        // 309. The last two arguments are the top and the height.
        const std::vector<Rect> r = item_bar_row_place(row.widths, 10, 10 + row.width - 1, 5, 24);
        ASSERT_EQ(r.size(), row.placed.size());
        // x holds the left edge the next button must have, which catches gaps and overlaps as well
        // as wrong widths.
        int x = 10;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].left, x) << "button " << i << " starts where the last ended";
            EXPECT_EQ(r[i].right - r[i].left + 1, row.placed[i]) << "button " << i;
            EXPECT_EQ(r[i].top, 5);
            // The bottom edge is inclusive too: 5 + 24 - 1 = 28.
            EXPECT_EQ(r[i].bottom, 28);
            x = r[i].right + 1;
        }
        EXPECT_EQ(x, 10 + row.width) << "the row is filled to its last pixel";
    }
}

// The bar hangs under owner, and owner under the pages window, so a page change can be seen and
// refused at both levels. Bars are locals of the tests while the owner and the blocks belong to
// the fixture, so each test ends with reset().
class ItemBarTest : public PagesTest {
public:
    // Builds a bar of n items with one focusable block on each page, then places and shows it.
    // There are five names, so n must not exceed 5.
    void make(ItemBarControl& bar, int n, Rect r = Rect(0, 0, 399, 299))
    {
        owner.parent_set(&pw);
        owner.subcontrol_add(&bar);
        static const char* names[] = {"Info", "Incoming", "Outgoing", "Options", "Templates"};
        for (int i = 0; i < n; ++i) {
            bar.item_add(names[i], "", nullptr, nullptr);
            // The bar gets a raw pointer; the block itself stays owned by the fixture until
            // reset().
            blocks.push_back(std::make_unique<PageBlock>(true));
            bar.item_control_add(i, blocks.back().get(), 0);
        }
        put_pages(bar, r);
        // Cleared last, so that joined() holds just the hooks run by the test's own change and
        // none from the set-up.
        log.clear();
    }
    // Undoes make() while the bar still exists: owner outlives it, and the blocks may be freed
    // only after the detaching. The vetoes go back to -1 because the table tests call this once
    // per row and the next bar must start without them.
    void reset(ItemBarControl& bar)
    {
        owner.subcontrol_detach();
        bar.subcontrol_detach();
        pw.veto_index = -1;
        owner.veto_index = -1;
        blocks.clear();
    }
    PagesOwner owner;
    std::vector<std::unique_ptr<PageBlock>> blocks;
};

TEST_F(ItemBarTest, TheButtonsSpanTheBarAndThePagesSitBelowThem)
{
    ItemBarControl bar;
    make(bar, 3);
    ASSERT_TRUE(bar.layout_ensure());
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const Rect r = bar.item_button(i)->outer_rect();
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.bottom, bar.button_row_rect.bottom);
        x = r.right + 1;
    }
    // The bar is 400 wide with inclusive edges 0 to 399, so one past the last button is 400.
    EXPECT_EQ(x, 400);
    EXPECT_EQ(bar.page_rect.top, bar.button_row_rect.bottom + 1);
    // The last button reaches to 399, so x = 395 in the button row falls on item 2.
    EXPECT_EQ(bar.item_at_point(Point{395, 2}), 2);
    // The page area below the buttons belongs to no button, even straight under the first one.
    EXPECT_EQ(bar.item_at_point(Point{5, bar.page_rect.top + 5}), -1);
    reset(bar);
}

TEST_F(ItemBarTest, ThePagesAreInsetByTheLineAndTheEtchedFrame)
{
    // The expected frame is worked out here on its own: the thickness setting, scaled to pixels,
    // times 0.62 and rounded down. A thickness of 2 at 1.5 pixels a point would give 1.86, so 1.
    const int m = int(std::floor(setting_get_double(SETTING_ID_CONTROL_BOX_THICKNESS) *
                                 points_to_pixels_f(&pw, 1.0) * 0.62));
    EXPECT_EQ(item_bar_frame_thickness(&pw), m);
    const int lw = pw.line_size_x(), lh = pw.line_size_y();
    struct Row {
        const char* note;
        bool frameless;
        bool open_sides; // left, right and bottom open, as the compose window's bar
        int left, top, right, bottom; // insets from page_rect
    };
    // The frame never adds to the top inset, which is the line height alone in all three rows. An
    // open side drops its line as well, leaving 0.
    const Row rows[] = {
        {"framed: the line and the frame on three sides", false, false, lw + m, lh, lw + m, lh + m},
        {"frameless: the line only", true, false, lw, lh, lw, lh},
        {"frameless and open on three sides: to the edges", true, true, 0, lh, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ItemBarControl bar;
        // The flags are set before make() lays the bar out, so the measured rectangles already
        // reflect them.
        bar.frameless = row.frameless;
        bar.open_left = bar.open_right = bar.open_bottom = row.open_sides;
        make(bar, 2);
        ASSERT_TRUE(bar.layout_ensure());
        const Rect p = bar.page_rect, g = bar.pages_rect_get();
        // Left and top subtract one way, right and bottom the other, so that an inset towards the
        // inside is positive on every side.
        EXPECT_EQ(g.left - p.left, row.left);
        EXPECT_EQ(g.top - p.top, row.top);
        EXPECT_EQ(p.right - g.right, row.right);
        EXPECT_EQ(p.bottom - g.bottom, row.bottom);
        EXPECT_EQ(bar.item_get(0)->page.outer_rect(), g);
        reset(bar);
    }
}

// The hooks return true to refuse. The window is asked first, so its refusal leaves the owner
// unasked; the changed notes come only after both have agreed.
TEST_F(ItemBarTest, TheChangeHooksRunInOrderAndAVetoKeepsTheOldItem)
{
    // notes is the whole expected log, so a hook that runs too often or out of order fails the
    // row, and an empty string means that no hook ran.
    struct Row {
        const char* note;
        int window_veto;
        int owner_veto;
        int target;
        bool result;
        int open_after;
        const char* notes;
    };
    const Row rows[] = {
        {"a change asks the window, then the chain, then tells them", -1, -1, 2, true, 2,
         "window.item-changing 0>2 owner.item-changing 0>2 window.item-changed 0>2 owner.item-changed 0>2"},
        {"the window refuses", 2, -1, 2, false, 0, "window.item-changing 0>2"},
        {"an owner refuses", -1, 2, 2, false, 0, "window.item-changing 0>2 owner.item-changing 0>2"},
        {"the open item: true, nobody asked", -1, -1, 0, true, 0, ""},
        {"no such item", -1, -1, 7, false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ItemBarControl bar;
        make(bar, 3);
        // Set after make(), so that they bear on the change under test and not on the building of
        // the bar.
        pw.veto_index = row.window_veto;
        owner.veto_index = row.owner_veto;
        EXPECT_EQ(bar.item_select(row.target, ITEM_SELECT_NO_SLIDE), row.result);
        EXPECT_EQ(bar.current, row.open_after);
        EXPECT_EQ(joined(), row.notes);
        // Latch, button highlight and page visibility must name the same item. After a refusal all
        // three still show item 0.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            const bool open = i == row.open_after;
            EXPECT_EQ(bar.item_get(i)->latch, open ? ITEM_LATCH_OPEN : ITEM_LATCH_CLOSED);
            EXPECT_EQ(bar.item_button(i)->flag_test(CONTROL_HIGHLIGHTED), open) << "the open item's button selected";
            EXPECT_EQ(bar.item_get(i)->page.is_visible(), open);
        }
        reset(bar);
    }
}

TEST_F(ItemBarTest, TheFocusMovesFromButtonToButton)
{
    ItemBarControl bar;
    make(bar, 3);
    // Either focus_set() reports success or the button already had the focus; the next check
    // settles that the focus is there.
    ASSERT_TRUE(bar.item_button(0)->focus_set(true) || pw.focused_control_get() == bar.item_button(0));
    ASSERT_EQ(pw.focused_control_get(), bar.item_button(0));
    ASSERT_TRUE(bar.item_select(1, ITEM_SELECT_NO_SLIDE));
    EXPECT_EQ(pw.focused_control_get(), bar.item_button(1));
    // The focus was on the button and not inside page 0, so there is nothing to return to when
    // that page opens again.
    EXPECT_EQ(bar.item_get(0)->focus_control, nullptr) << "a button is not remembered as the page's focus";
    reset(bar);
}

TEST_F(ItemBarTest, ButtonsKeysAndTextOpenItems)
{
    // act drives the bar and hands back what the bar answered. For a key, true means that it was
    // taken, which is not the same as an item opening: Ctrl+9 is taken and item 0 stays open.
    struct Row {
        const char* note;
        std::function<bool(ItemBarControl&)> act;
        bool result;
        int open_after;
    };
    const Row rows[] = {
        {"pressing a button opens its item",
         [](ItemBarControl& b) {
             // This call's outcome is judged by open_after alone, so the lambda supplies the true
             // itself.
             b.subcontrol_pressed(b.item_button(2));
             return true;
         },
         true, 2},
        {"Ctrl+3 opens the third", [](ItemBarControl& b) { return b.key_down('3', KEY_MOD_CTRL); }, true, 2},
        {"Ctrl+9 with three items: taken, nothing opens",
         [](ItemBarControl& b) { return b.key_down('9', KEY_MOD_CTRL); }, true, 0},
        {"Left wraps to the last", [](ItemBarControl& b) { return b.key_down(KEY_LEFT, 0); }, true, 2},
        {"End opens the last", [](ItemBarControl& b) { return b.key_down(KEY_END, 0); }, true, 2},
        {"Alt+2 is not the bar's", [](ItemBarControl& b) { return b.key_down('2', KEY_MOD_ALT); }, false, 0},
        {"by its text", [](ItemBarControl& b) { return b.item_select_by_text("Outgoing"); }, true, 2},
        {"a text no item has selects nothing",
         [](ItemBarControl& b) { return b.item_select_by_text("Security"); }, false, 0},
        {"the text must match exactly", [](ItemBarControl& b) { return b.item_select_by_text("outgoing"); }, false,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ItemBarControl bar;
        // These routes take no select flags, so sliding is turned off through the mode.
        bar.animation_mode = 0;
        make(bar, 3);
        EXPECT_EQ(row.act(bar), row.result);
        EXPECT_EQ(bar.current, row.open_after);
        reset(bar);
    }
}

TEST_F(ItemBarTest, AHiddenBarKeepsEveryPageHidden)
{
    ItemBarControl bar;
    make(bar, 3);
    bar.hidden_set(true);
    // Forces a full layout while the bar is hidden, the step in which a page could wrongly be
    // shown again.
    bar.layout_invalidate();
    bar.layout();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(bar.item_get(i)->page.is_visible()) << "page " << i;
    // Showing the bar again brings back the open page alone, with no further layout call from the
    // test.
    bar.hidden_set(false);
    EXPECT_TRUE(bar.item_get(0)->page.is_visible());
    EXPECT_FALSE(bar.item_get(1)->page.is_visible());
    reset(bar);
}

TEST_F(ItemBarTest, SlidesRunOnlyWhenAllowedAndNotWithFlag2)
{
    struct Row {
        const char* note;
        int mode;
        uint32_t flags;
        bool slides;
    };
    const Row rows[] = {
        {"mode 2 slides", 2, 0, true},
        {"flag 0x2 never slides", 2, ITEM_SELECT_NO_SLIDE, false},
        {"mode 0 never slides", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ItemBarControl bar;
        make(bar, 2);
        bar.animation_mode = row.mode;
        // A slide moves g_clock before item_select() returns, so a clock that stands still means
        // that the page changed at once.
        const uint32_t before = g_clock;
        // The change itself succeeds in every row; mode and flags decide only whether it slides.
        ASSERT_TRUE(bar.item_select(1, row.flags));
        EXPECT_EQ(g_clock != before, row.slides);
        reset(bar);
    }
}

TEST_F(ItemBarTest, BadIndexesGiveNothing)
{
    ItemBarControl bar;
    make(bar, 2);
    // With two items, 2 is the first index past the end.
    EXPECT_EQ(bar.item_button(2), nullptr);
    EXPECT_EQ(bar.item_button(-1), nullptr);
    // Each call has one bad argument: first the index with a real control, then a null control
    // with a real index.
    EXPECT_FALSE(bar.item_control_add(5, blocks[0].get(), 0));
    EXPECT_FALSE(bar.item_control_add(0, nullptr, 0));
    // A null control or text gives -1 instead of matching an item.
    EXPECT_EQ(bar.item_index_of_control(nullptr), -1);
    EXPECT_EQ(bar.item_index_of_control(blocks[1].get()), 1);
    EXPECT_EQ(bar.item_index_of_text(nullptr), -1);
    EXPECT_EQ(bar.item_get(0)->help_topic.length, 0) << "no topic of its own nor the bar's";
    reset(bar);
}

} // namespace
} // namespace kx
