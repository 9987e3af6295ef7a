// The breadcrumb bar on a headless window with the test clock, over a tree
// of its own: the row keeping its end in view, arrows opening their layers
// in a popup (rows counted), choices and name presses selecting tree paths.

#include "tests/controls/controls_world.h"

#include "controls/kx_breadcrumb.h"
#include "controls/kx_button.h"
#include "controls/tree/kx_tree.h"
#include "platform/win/pf_win.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// Each test makes its own bars as locals, and put_bar ties them to the tree and to the window w.
// The tests then press buttons or drive the list, and read the outcome back from the tree through
// selection(). The tree belongs to the fixture, so it outlives every bar that points to it.
class BreadcrumbTest : public ControlsTest {
public:
    TreeControl tree;

    void SetUp() override
    {
        ControlsTest::SetUp();
        // The paths share their beginnings, so "This" holds "Is" and "Was", and "Is" holds "A" and
        // "The". The sibling "Was" is what the list tests choose in place of "Is".
        for (const char* path : {"This\\Is\\A\\Breadcrumb", "This\\Is\\The\\End", "This\\Was", "That"})
            tree.branch_add(path, nullptr, TREE_ADD_PATH);
        tree.parent_set(&w);
        tree.rect_set(Rect(10, 100, 200, 220));
        tree.shown_set(true);
    }

    // The row "> This > Is > A > Breadcrumb" (arrows at even positions),
    // attached, placed and shown.
    void put_bar(BreadcrumbControl& b, Rect r, std::vector<std::u16string> names)
    {
        // Each name adds two buttons, so name k stands at position 2k + 1 with its arrow at 2k.
        // Four names give eight buttons, the last name at 7.
        for (const std::u16string& n : names) {
            b.arrow_add();
            b.name_add(n.c_str());
        }
        b.tree = &tree;
        b.parent_set(&w);
        b.relayout(0);
        b.rect_set(r);
        b.shown_set(true);
        // Runs last, when the bar has its buttons, its window and its rectangle, because the tests
        // read button rectangles right after this call.
        b.layout();
    }
    // Layer i belongs to the arrow at position 2i. An empty inner list still takes up a layer,
    // which lets a test reach a later arrow.
    static std::vector<BreadcrumbLayer> layers_of(std::vector<std::vector<std::u16string>> names)
    {
        std::vector<BreadcrumbLayer> out;
        for (auto& n : names)
            out.push_back(BreadcrumbLayer{n});
        return out;
    }
    // The selected branch's path with one leading backslash, "" for none.
    std::string selection() const { return tree.selection_path_get().empty() ? "" : tree.selection_path_get(1); }
};

const std::vector<std::u16string> k_path = {u"This", u"Is", u"A", u"Breadcrumb"};

TEST_F(BreadcrumbTest, TheRowKeepsItsEndInView)
{
    struct Case {
        const char* what;
        int width;
        // Whether the row is expected to be wider than the bar.
        bool cut;
    };
    const Case cases[] = {
        {"a short path starts at the left edge", 290, false},
        {"a long path loses its first buttons", 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreadcrumbControl b;
        // Rectangles include their right and bottom edges, hence the minus one: a width of 290
        // from 10 ends at 299, the bar most other tests use.
        put_bar(b, Rect(10, 10, 10 + c.width - 1, 31), k_path);
        ASSERT_EQ(b.buttons.size(), 8u);
        const Rect inner = b.inner_rect();
        int total = 0;
        // The plus one counts the inclusive right edge. The sum is the width the whole row wants,
        // whatever the bar can show.
        for (auto& x : b.buttons)
            total += x->outer_rect().right - x->outer_rect().left + 1;
        // Buttons stand side by side at the bar's full inner height.
        for (size_t i = 0; i + 1 < b.buttons.size(); ++i)
            EXPECT_EQ(b.buttons[i]->outer_rect().right + 1, b.buttons[i + 1]->outer_rect().left);
        EXPECT_EQ(b.buttons[3]->outer_rect().top, inner.top);
        EXPECT_EQ(b.buttons[3]->outer_rect().bottom, inner.bottom);
        // The window offers a press to the bar before its buttons: a
        // button's point is the button's.
        const Rect last = b.buttons.back()->outer_rect();
        // If the bar claimed this point itself, the press would never reach the button below it.
        EXPECT_FALSE(b.hit_test((last.left + last.right) / 2, (last.top + last.bottom) / 2));
        EXPECT_TRUE(b.buttons.back()->hit_test((last.left + last.right) / 2, (last.top + last.bottom) / 2));
        if (c.cut) {
            // Checks the premise of the case: text widths come from the font, and a row that
            // happened to fit would make the checks below meaningless.
            ASSERT_GT(total, inner.right - inner.left + 1);
            // The overflow goes to the left: the last button ends exactly at the inner right edge,
            // and the first starts before the inner left edge.
            EXPECT_EQ(b.buttons.back()->outer_rect().right, inner.right);
            EXPECT_LT(b.buttons.front()->outer_rect().left, inner.left);
            // What lies beyond the bar is neither drawn nor hit.
            for (auto& x : b.buttons) {
                Rect paint;
                x->paint_rect_get(paint);
                // An empty paint rectangle means the button lies wholly outside the bar. A button
                // that is partly cut must start painting at the inner edge or later.
                EXPECT_TRUE(paint.is_empty() || paint.left >= inner.left) << paint.left;
                // One pixel left of the inner area. Buttons pushed out to the left may have
                // rectangles covering this point, so the hit test has to respect the clipping as
                // well.
                EXPECT_FALSE(x->hit_test(inner.left - 1, inner.top + 1));
            }
        } else {
            ASSERT_LT(total, inner.right - inner.left + 1);
            EXPECT_EQ(b.buttons.front()->outer_rect().left, inner.left);
        }
    }
}

TEST_F(BreadcrumbTest, ButtonsAreFlatAndCarryTheirGlyphs)
{
    BreadcrumbControl b;
    put_bar(b, Rect(10, 10, 299, 31), k_path);
    EXPECT_EQ(b.type_get(), CONTROL_TYPE_BREADCRUMB);
    for (size_t i = 0; i < b.buttons.size(); ++i) {
        SCOPED_TRACE(i);
        ButtonControl& x = *b.buttons[i];
        EXPECT_TRUE(x.flag_test(CONTROL_TRANSPARENT));
        EXPECT_EQ(x.border_width_get(), 0);
        EXPECT_TRUE(x.button_flags & BUTTON_FLAG_8000);
        // Even positions are arrows, odd ones are names, which carry no glyph.
        EXPECT_EQ(x.glyph, i % 2 == 0 ? BREADCRUMB_GLYPH_ARROW : 0);
    }
    // A copy has buttons of its own.
    BreadcrumbControl copy(b);
    ASSERT_EQ(copy.buttons.size(), b.buttons.size());
    // The buttons are held by pointer, so a copy that took over the pointers would share them with
    // the source bar.
    EXPECT_NE(copy.buttons[1].get(), b.buttons[1].get());
    // Position 7 is the last name, so the path gathers the names at 1, 3, 5 and 7 from the copy's
    // own buttons.
    EXPECT_EQ(copy.path_to(7), u"\\This\\Is\\A\\Breadcrumb");
}

TEST_F(BreadcrumbTest, ANamePressSelectsThePathUpToIt)
{
    struct Case {
        int position;
        const char* path;
    };
    const Case cases[] = {{1, "\\This"}, {3, "\\This\\Is"}, {7, "\\This\\Is\\A\\Breadcrumb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BreadcrumbControl b;
        put_bar(b, Rect(10, 10, 299, 31), k_path);
        // The tree is shared by all cases, so without this a press that did nothing could pass on
        // the selection of the case before.
        tree.selection_clear();
        b.buttons[size_t(c.position)]->click();
        EXPECT_EQ(selection(), c.path);
        EXPECT_FALSE(b.list_is_open());
    }
}

TEST_F(BreadcrumbTest, AnArrowOpensItsLayerAtMostTenRowsHigh)
{
    std::vector<std::u16string> eleven;
    // Builds "Entry A" to "Entry K", one more than the ten rows a list shows.
    for (int i = 0; i < 11; ++i)
        eleven.push_back(u"Entry " + std::u16string(1, char16_t(u'A' + i)));
    struct Case {
        const char* what;
        int arrow;
        bool opens;
        int rows;
        bool scrollbar;
    };
    const Case cases[] = {
        {"three names, three rows", 0, true, 3, false},
        {"eleven names, ten rows and a scrollbar", 2, true, 10, true},
        {"an arrow without a layer opens nothing", 4, false, 0, false},
        {"the last arrow, past the layers", 6, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreadcrumbControl b;
        put_bar(b, Rect(10, 10, 299, 31), k_path);
        // Two layers for four arrows: arrow 0 uses layer 0 and arrow 2 uses layer 1, while arrows
        // 4 and 6 would need layers 2 and 3, which do not exist.
        b.layers = layers_of({{u"This", u"That", u"Those"}, eleven});
        b.buttons[size_t(c.arrow)]->click();
        ASSERT_EQ(b.list_is_open(), c.opens);
        if (!c.opens) {
            // A refused press must leave no trace: the arrow stays unturned and no popup host is
            // created.
            EXPECT_EQ(b.buttons[size_t(c.arrow)]->glyph, BREADCRUMB_GLYPH_ARROW);
            EXPECT_EQ(b.list.unclipped_host_get(), nullptr);
            continue;
        }
        // The list keeps all eleven entries. Only the visible rows are limited to ten, and the
        // scrollbar reaches the rest.
        EXPECT_EQ(b.list.count(), c.arrow == 0 ? 3 : 11);
        EXPECT_EQ(b.list.rows_full, c.rows);
        EXPECT_EQ(b.list.scrollbar.is_visible(), c.scrollbar);
        // In a top-level popup of its own, under its arrow, the arrow
        // turned.
        EXPECT_NE(b.list.unclipped_host_get(), nullptr);
        EXPECT_EQ(b.list.outer_rect().left, b.buttons[size_t(c.arrow)]->outer_rect().left);
        EXPECT_EQ(b.list.outer_rect().top, b.outer_rect().bottom + 1);
        EXPECT_EQ(b.buttons[size_t(c.arrow)]->glyph, BREADCRUMB_GLYPH_ARROW_OPEN);
        EXPECT_EQ(b.open_arrow, c.arrow);
        // The arrow's position halved is its layer, so arrow 2 gives layer 1.
        EXPECT_EQ(b.open_layer, c.arrow / 2);
        b.list_hide();
        EXPECT_FALSE(b.list_is_open());
        EXPECT_EQ(b.list.unclipped_host_get(), nullptr);
        EXPECT_EQ(b.buttons[size_t(c.arrow)]->glyph, BREADCRUMB_GLYPH_ARROW);
        // Both indices return to -1, the value for no open list.
        EXPECT_EQ(b.open_arrow, -1);
        EXPECT_EQ(b.open_layer, -1);
    }
}

TEST_F(BreadcrumbTest, TheListMarksTheCurrentNameAndAChoiceSelectsItsPath)
{
    struct Case {
        const char* what;
        uint32_t key;
        const char* path; // "" when nothing is selected
    };
    const Case cases[] = {
        {"Enter chooses the marked entry's neighbour", KEY_ENTER, "\\This\\Was"},
        {"Escape closes without a choice", KEY_ESCAPE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreadcrumbControl b;
        put_bar(b, Rect(10, 10, 299, 31), k_path);
        b.layers = layers_of({{u"This", u"That"}, {u"Is", u"Was"}});
        tree.selection_clear();
        // Arrow 2 follows "This", so its list offers the children of "This" and a choice replaces
        // everything from "Is" onwards.
        b.buttons[2]->click();
        ASSERT_TRUE(b.list_is_open());
        // "Is" follows the arrow: it is the marked entry.
        EXPECT_EQ(b.list.selected, 0);
        // Moves the mark from entry 0, "Is", to entry 1, "Was". Enter then selects \This\Was,
        // while Escape drops the moved mark and leaves the tree unselected.
        b.list.key_down(KEY_DOWN, 0);
        b.list.key_down(c.key, 0);
        EXPECT_FALSE(b.list_is_open());
        EXPECT_EQ(selection(), c.path);
    }
}

TEST_F(BreadcrumbTest, AClickOnAnArrowAndThenOnARowChoosesIt)
{
    BreadcrumbControl b;
    put_bar(b, Rect(10, 10, 299, 31), k_path);
    b.layers = layers_of({{u"This", u"That"}, {u"Is", u"Was"}});
    tree.selection_clear();
    // Through the mouse, as the window delivers a press and a release.
    click_at(*b.buttons[2]);
    ASSERT_TRUE(b.list_is_open());
    ASSERT_EQ(b.list.count(), 2);
    EXPECT_EQ(b.list.rows_full, 2);
    // The second row, "Was". Its middle is used so that the press cannot fall on a row border.
    const Rect row = b.list.entry_rect_get(1);
    const int x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
    b.list.mouse_button_deliver(x, y, 0);
    // The choice takes a full press and release at the same point, the release carrying the click
    // flag.
    b.list.mouse_button_deliver(x, y, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_FALSE(b.list_is_open());
    EXPECT_EQ(selection(), "\\This\\Was");
    EXPECT_EQ(b.buttons[2]->glyph, BREADCRUMB_GLYPH_ARROW);
}

TEST_F(BreadcrumbTest, APressElsewhereClosesTheListOrMovesToAnotherArrow)
{
    BreadcrumbControl b;
    put_bar(b, Rect(10, 10, 299, 31), k_path);
    b.layers = layers_of({{u"This", u"That"}, {u"Is", u"Was"}});
    b.buttons[0]->click();
    ASSERT_TRUE(b.list_is_open());
    // Another arrow: its own list opens at once.
    const Rect a = b.buttons[2]->outer_rect();
    // The press goes to the list, not to the button: while open, the list handles presses outside
    // itself and finds the arrow under the point.
    b.list.mouse_down(a.left + 1, a.top + 1, 0);
    ASSERT_TRUE(b.list_is_open());
    EXPECT_EQ(b.open_arrow, 2);
    EXPECT_EQ(b.buttons[0]->glyph, BREADCRUMB_GLYPH_ARROW);
    // The open arrow only closes it.
    b.list.mouse_down(a.left + 1, a.top + 1, 0);
    // The same point as before, but arrow 2 is now the open one, so the press must close the list
    // without opening it again.
    EXPECT_FALSE(b.list_is_open());
    // Outside the bar: closed, nothing selected.
    tree.selection_clear();
    b.buttons[0]->click();
    ASSERT_TRUE(b.list_is_open());
    // The bar ends at x 299 and y 31, so this point is beyond it on both axes.
    b.list.mouse_down(300, 200, 0);
    EXPECT_FALSE(b.list_is_open());
    EXPECT_EQ(selection(), "");
    // Hiding and disabling the bar close it too.
    b.buttons[0]->click();
    ASSERT_TRUE(b.list_is_open());
    b.enabled_set(false);
    EXPECT_FALSE(b.list_is_open());
    // The bar has to be enabled again before the next press can open the list for the hiding
    // check.
    b.enabled_set(true);
    b.buttons[0]->click();
    ASSERT_TRUE(b.list_is_open());
    b.shown_set(false);
    EXPECT_FALSE(b.list_is_open());
}

TEST_F(BreadcrumbTest, TheListStaysInTheWorkArea)
{
    BreadcrumbControl b;
    put_bar(b, Rect(10, 10, 299, 31), k_path);
    std::vector<std::u16string> wide_names = {u"A rather long name that makes the list wide", u"Short"};
    // Three empty layers come first, because arrow 6 looks up layer 3.
    b.layers = layers_of({{}, {}, {}, wide_names});
    // The window's right edge at the work area's right edge.
    const Rect work = w.monitor_work_area_get();
    ASSERT_FALSE(work.is_empty());
    // With inclusive edges, a left edge of work.right - 319 and a width of 320 put the window's
    // last column exactly on work.right.
    pf_set_window_pos(w.hwnd, 0, work.right - 320 + 1, work.top + 10, 320, 240, PF_SWP_NOZORDER | PF_SWP_NOACTIVATE);
    b.buttons[6]->click();
    ASSERT_TRUE(b.list_is_open());
    Rect list_screen;
    b.list.client_rect_get(list_screen);
    EXPECT_LE(list_screen.right, work.right);
    EXPECT_GE(list_screen.left, work.left);
    // A list normally starts at its arrow's left edge. This one is too wide for the room to the
    // right, so it must have moved left.
    EXPECT_LT(b.list.outer_rect().left, b.buttons[6]->outer_rect().left);
}

TEST_F(BreadcrumbTest, ClearEmptiesLayersAndButtons)
{
    BreadcrumbControl b;
    put_bar(b, Rect(10, 10, 299, 31), k_path);
    b.layers = layers_of({{u"This", u"That"}});
    b.buttons[0]->click();
    ASSERT_TRUE(b.list_is_open());
    // Called with the list still open, so clear() also has to close the popup whose layer it
    // removes.
    b.clear();
    EXPECT_FALSE(b.list_is_open());
    EXPECT_TRUE(b.buttons.empty());
    EXPECT_TRUE(b.layers.empty());
    // A bar without a tree selects nothing and does not fail.
    put_bar(b, Rect(10, 10, 299, 31), {u"Alone"});
    // Set after put_bar, which would otherwise attach the tree again. The row is now one arrow and
    // the name "Alone" at position 1.
    b.tree = nullptr;
    b.buttons[1]->click();
    EXPECT_EQ(selection(), "");
}

} // namespace
} // namespace kx
