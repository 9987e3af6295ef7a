// The table's grid on screen: the division of the control, rows in view,
// hit tests and resize grips, column widths and fitting, scrolling, the
// header and corner buttons and the feature buttons' states.

#include "tests/controls/table/table_world.h"

#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

class GridTest : public TableTest {
public:
    // Attached, placed and shown at the rectangle.
    void place(Rect r)
    {
        // The table is attached and measured before it gets its place, and layout() comes last,
        // when the rectangle and the shown state it works from are set.
        attach();
        t.relayout(0);
        t.rect_set(r);
        t.shown_set(true);
        t.layout();
    }
    // The outer height that leaves the rows area `rows_half` half rows high.
    int height_for_half_rows(int rows_half)
    {
        // The height is made of both borders, the header, the horizontal scrollbar and the rows.
        // Multiplying before halving keeps the odd half: 21 half rows of 17 pixels are 178 pixels,
        // ten rows and 8 pixels over. The table must have been laid out before, since its row and
        // header heights are read here.
        const int bar = t.scrollbar_size_get();
        return 2 * t.border_width_get() + t.header_height + bar + rows_half * t.row_height / 2;
    }
    std::string widths()
    {
        // Gives the widths in column order with blanks between, such as "20 20 20", so one
        // comparison covers the whole table.
        std::string out;
        for (const TableColumn& c : t.columns)
            word_add(out, c.width);
        return out;
    }
};

TEST_F(GridTest, RowsInViewFullAndPartial)
{
    fill(30);
    place(Rect(10, 10, 309, 300));
    // Above 3 pixels, half a row is at least 2 pixels high, so the partly visible row in the cases
    // really has something to show.
    ASSERT_GT(t.row_height, 3);
    struct Case {
        int half_rows, full, visible;
        const char* note;
    } const cases[] = {
        {21, 10, 11, "10.5 rows: ten whole rows and a part of the eleventh"},
        {20, 10, 10, "exactly ten rows"},
        {1, 0, 1, "half a row: no whole row, one part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const int h = height_for_half_rows(c.half_rows);
        // The bottom edge belongs to the rectangle, so 10 to 10 + h - 1 is exactly h pixels. One
        // pixel more would turn "exactly ten rows" into ten and a part.
        t.rect_set(Rect(10, 10, 309, 10 + h - 1));
        t.layout();
        EXPECT_EQ(t.full_rows_visible, c.full);
        EXPECT_EQ(t.rows_visible, c.visible);
        // The page never falls to 0: with half a row in view there is no whole row, and the
        // scrollbar still gets a page of 1.
        EXPECT_EQ(t.scrollbar_v->button_size, std::max(c.full, 1)) << "the scrollbar's page is the whole rows";
        // The range ends at the last row's index, 29 for 30 rows, whatever the height of the
        // control.
        EXPECT_EQ(t.scrollbar_v->range_max, 29);
    }
    // The rows area ends where the horizontal scrollbar begins.
    EXPECT_EQ(t.inner_rect().bottom + t.border_width_get() + 1, t.scrollbar_h->outer_rect().top);
    // The inner rectangle's right edge is its last pixel, so the border and one more pixel lead to
    // the first pixel of the scrollbar.
    EXPECT_EQ(t.inner_rect().right + t.border_width_get() + 1, t.scrollbar_v->outer_rect().left);
}

// A table that shows its horizontal scrollbar only as needed: none while
// the columns fit (the rows reach down to where it would be), then one
// as a column is widened past the rows, and none again once it is narrow.
TEST_F(GridTest, TheHorizontalScrollbarAsNeeded)
{
    // Set before the table is placed, so that the first layout already decides by it.
    t.horizontal_scroll_as_needed = true;
    fill(30);
    for (TableColumn& c : t.columns)
        c.width = 40;
    place(Rect(10, 10, 309, 300));
    EXPECT_TRUE(t.scrollbar_h->flag_test(CONTROL_HIDDEN)) << "three narrow columns fit";
    EXPECT_FALSE(t.scrollbar_v->flag_test(CONTROL_HIDDEN));
    // Kept to prove at the end that narrowing the column gives back exactly the same rows area.
    const int bottom_alone = t.inner_rect().bottom;
    // The control's rectangle ends at 300, so the rows and the border reach its last line with no
    // room left for a scrollbar.
    EXPECT_EQ(bottom_alone + t.border_width_get(), 300) << "the rows take the scrollbar's place";

    // The width is written straight into the record, past the setters, so refresh() has to follow
    // for the table to take notice of it.
    t.columns[1].width = 600;
    t.refresh(0);
    EXPECT_FALSE(t.scrollbar_h->flag_test(CONTROL_HIDDEN)) << "a column wider than the rows";
    EXPECT_EQ(t.inner_rect().bottom + t.border_width_get() + 1, t.scrollbar_h->outer_rect().top);
    EXPECT_GT(t.scrollbar_h->range_max, 0);

    t.columns[1].width = 40;
    t.refresh(0);
    EXPECT_TRUE(t.scrollbar_h->flag_test(CONTROL_HIDDEN));
    EXPECT_EQ(t.inner_rect().bottom, bottom_alone);
}

TEST_F(GridTest, HitTestsAndTheGapBetweenCells)
{
    fill(5);
    place(Rect(0, 0, 399, 199));
    const Rect area = t.rows_area_get();
    const int gap = t.cell_padding_get();
    ASSERT_GT(gap, 0);
    const int x1 = t.column_x(1);
    // One row height below the top of the area is the first line of position 1; the extra pixel
    // keeps the point inside that row.
    const int y = area.top + t.row_height + 1; // display position 1
    // Both are outputs of cell_at_point(). The hits before the first miss leave 1 in them, so a
    // miss must write -1 and not just leave them alone.
    int p = -1, c = -1;
    // With a gap of 4 and column 1 starting at 100, the pixels 96 to 99 hit nothing and 95 still
    // belongs to column 0. The points are taken on both sides of each border to catch a shift by
    // one.
    struct Case {
        int x, y;
        int position, column;
        const char* note;
    } const cases[] = {
        {x1, y, 1, 1, "the first pixel of column 1"},
        {x1 + t.columns[1].width - 1, y, 1, 1, "its last pixel"},
        {x1 - 1, y, -1, -1, "the gap before it hits nothing"},
        {x1 - gap, y, -1, -1, "the gap's first pixel"},
        {x1 - gap - 1, y, 1, 0, "the last pixel of column 0"},
        {x1, area.top - 1, -1, -1, "the header is not a cell"},
        {x1, area.top + 5 * t.row_height + 1, -1, -1, "below the last row"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        TableCell* cell = t.cell_at_point(Point(k.x, k.y), p, c);
        EXPECT_EQ(p, k.position);
        EXPECT_EQ(c, k.column);
        EXPECT_EQ(cell != nullptr, k.position >= 0);
        if (cell) {
            // The hit test answers with a display position, while cell_get() wants a row, so the
            // position goes through display_row_get() first.
            EXPECT_EQ(cell, t.cell_get(t.display_row_get(k.position), k.column));
        }
    }
    EXPECT_EQ(t.header_column_at_point(Point(x1 + 2, area.top - 2)), 1);
    EXPECT_EQ(t.header_column_at_point(Point(x1 + 2, area.top + 2)), -1) << "below the header";
    // This call gives the row itself, not the display position that cell_at_point() reports for
    // the same point.
    EXPECT_EQ(t.display_row_at_point(Point(x1, y)), t.display_row_get(1));
    // Starts as null and is filled by the call, which must give the table's own column record and
    // not a copy.
    TableColumn* record = nullptr;
    EXPECT_NE(t.cell_and_column_at_point(Point(x1, y), record), nullptr);
    EXPECT_EQ(record, &t.columns[1]);
}

TEST_F(GridTest, ResizeGripsInTheHeaderOnly)
{
    fill(3);
    place(Rect(0, 0, 399, 199));
    // The pixel numbers below hold at 96 DPI only, so the test stops here at any other resolution.
    ASSERT_EQ(measure_dc_get(&tw).dpi_x(), 96) << "the headless screen stands at 96 DPI";
    const double automatic = 96.0 * setting_get_double(SETTING_ID_CONTROL_FONT_SIZE) *
                             setting_get_double(SETTING_ID_TABLE_DIVIDER_WIDTH) * 0.015;
    // The product of resolution, font size and divider width is rounded up, so a fraction of a
    // pixel still adds a whole one to the gap.
    EXPECT_EQ(t.cell_padding_get(), int(std::ceil(automatic))) << "the automatic gap";
    // Sets a gap of its own in place of the automatic one, so that the grip positions no longer
    // depend on the font and divider settings.
    t.cell_padding = 4;
    t.layout();
    const int gap = t.cell_padding_get();
    const Rect in = t.inner_rect();
    // The case table gives its x positions relative to this point. The grip reaches 5 pixels to
    // each side, since 96 x 0.06 is 5.76 and the fraction is dropped.
    const int edge = in.left + gap / 2 + t.columns[0].width; // the middle of the gap after column 0
    const int hy = in.top + t.header_height / 2;
    struct Case {
        int dx, y, column;
        const char* note;
    } const cases[] = {
        {0, hy, 0, "the middle of the gap"},
        {-5, hy, 0, "5 pixels left (96 x 0.06 truncated)"},
        {5, hy, 0, "5 pixels right"},
        {-6, hy, -1, "6 pixels left is outside"},
        {6, hy, -1, "6 pixels right is outside"},
        {0, in.top + t.header_height, -1, "the first row is no grip"},
        {t.columns[1].width + gap, hy, 1, "the next column's edge"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        EXPECT_EQ(t.column_edge_at_point(Point(edge + k.dx, k.y)), k.column);
    }
    // Dragging the grip widens the column by the pointer's way.
    const int before = t.columns[0].width;
    ASSERT_TRUE(t.mouse_down(edge, hy, 0));
    EXPECT_EQ(t.resize_column, 0);
    // Two moves in one drag: the column must end 40 wider, not 70, so the width follows the
    // distance from the press and the steps are not added up.
    t.mouse_move(edge + 30, hy, INPUT_LEFT);
    t.mouse_move(edge + 40, hy, INPUT_LEFT);
    t.mouse_up(edge + 40, hy, MOUSE_RELEASE);
    EXPECT_EQ(t.columns[0].width, before + 40);
    EXPECT_EQ(t.resize_column, -1);
    // Not narrower than 20 by dragging either.
    const int edge2 = in.left + gap / 2 + t.columns[0].width;
    t.mouse_down(edge2, hy, 0);
    // Far enough to the left to ask for a negative width, which shows that the lower bound of 20
    // holds while dragging.
    t.mouse_move(edge2 - 1000, hy, INPUT_LEFT);
    t.mouse_up(edge2 - 1000, hy, MOUSE_RELEASE);
    EXPECT_EQ(t.columns[0].width, 20);
}

TEST_F(GridTest, WidthsSetAndRestored)
{
    fill(2);
    place(Rect(0, 0, 399, 199));
    // A width under 20 is raised, not rejected: the call still returns true. False is kept for a
    // column that does not exist.
    EXPECT_TRUE(t.column_width_set(0, 5));
    EXPECT_EQ(t.columns[0].width, 20) << "no setter goes under 20";
    EXPECT_TRUE(t.column_width_set(0, 33));
    EXPECT_EQ(t.columns[0].width, 33);
    EXPECT_FALSE(t.column_width_set(7, 50));
    // This setter stores twice the number given, 60 for 30.
    EXPECT_TRUE(t.column_width_set_twin(1, 30));
    EXPECT_EQ(t.columns[1].width, 60);
    t.column_widths_set_all(12);
    EXPECT_EQ(widths(), "20 20 20");
    t.column_widths_set_inches(0.5);
    EXPECT_EQ(widths(), "48 48 48") << "half an inch at 96 DPI";

    // The cases follow each other, so "10 10 70" after a list of the wrong length is simply what
    // the second case left. The bound here is 10, not the setters' 20, and the trailing comma in
    // the last case does not count as a fourth number.
    struct Case {
        const char* text;
        const char* widths;
        const char* note;
    } const cases[] = {
        {"10,55,15", "10 55 15", "a saved list restores widths under 20"},
        {"3,-4,70", "10 10 70", "a number under 10 restores 10"},
        {"30,40", "10 10 70", "one number too few changes nothing"},
        {"30,40,50,60", "10 10 70", "one too many changes nothing"},
        {" 31 , 41 ,51,", "31 41 51", "any separators"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        t.column_widths_apply(c.text);
        EXPECT_EQ(widths(), c.widths);
    }
    t.column_widths_apply("");
    std::string defaults;
    // Takes the expected widths from the table itself, because the defaults are not fixed numbers
    // in this test.
    for (int i = 0; i < 3; ++i)
        word_add(defaults, t.column_default_width(i));
    EXPECT_EQ(widths(), defaults) << "an empty list gives the default widths";
}

TEST_F(GridTest, ColumnsFitSpreadsTheRestExactly)
{
    fill(2);
    place(Rect(0, 0, 399, 199));
    const int gap = t.cell_padding_get();
    int content = 0;
    std::vector<int> base;
    for (int i = 0; i < 3; ++i) {
        // The width each column needs for its content is the base from which the shares are
        // measured afterwards.
        base.push_back(t.column_content_width(i, 0));
        content += base.back();
    }
    // Make the inner width the content plus the gaps plus 10.
    const int inner = content + 3 * gap + 10;
    // What the control spends on its frame and scrollbar, the outer less the inner width. Adding
    // it to the wanted inner width gives the outer one to set.
    const int extra = (t.outer_rect().right - t.outer_rect().left + 1) - (t.inner_rect().right - t.inner_rect().left + 1);
    t.rect_set(Rect(0, 0, inner + extra - 1, 199));
    t.layout();
    // If the inner width were off by even one pixel, there would not be exactly 10 pixels to share
    // out.
    ASSERT_EQ(t.inner_rect().right - t.inner_rect().left + 1, inner);
    ASSERT_TRUE(t.columns_fit(2, 0));
    std::vector<int> shares;
    for (int i = 0; i < 3; ++i)
        shares.push_back(t.columns[size_t(i)].width - base[size_t(i)]);
    // Sorted because the test does not care which column gets the odd pixel: 10 over three columns
    // is 3, 3 and 4, with nothing lost.
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares, (std::vector<int>{3, 3, 4}));
    EXPECT_FALSE(t.columns_fit(3, 0)) << "nothing left to spread";

    // Narrower than the content: flag 0x80 leaves a negative rest alone.
    t.rect_set(Rect(0, 0, content / 2 + extra, 199));
    // About half the content's width is left, so the rest to spread is now negative.
    t.layout();
    const std::string before = widths();
    EXPECT_FALSE(t.columns_fit(2, 0x80));
    EXPECT_EQ(widths(), before);
    // Without it the columns shrink, never under 20.
    EXPECT_TRUE(t.columns_fit(2, 0));
    for (const TableColumn& c : t.columns)
        EXPECT_GE(c.width, 20);
}

TEST_F(GridTest, ScrollingByRowShowWheelAndScrollbar)
{
    fill(30);
    place(Rect(0, 0, 299, 99));
    // The height can be worked out only after place(), which gives the table its row and header
    // heights. Twenty half rows then make ten whole ones.
    t.rect_set(Rect(0, 0, 299, height_for_half_rows(20) - 1));
    t.layout();
    ASSERT_EQ(t.full_rows_visible, 10);
    // Each case starts from the top row the last one left. Position 10 is just below rows 0 to 9,
    // so the top becomes 1. Centring 15 gives 15 - 5 = 10, and centring 29 would give 24 but stops
    // at 30 - 10 = 20.
    struct Case {
        int position;
        uint32_t flags;
        bool moved;
        int top;
        const char* note;
    } const cases[] = {
        {5, 0, false, 0, "already in view"},
        {10, 0, true, 1, "the row just below scrolls by one"},
        {0, 0, true, 0, "a row above becomes the top"},
        {15, TABLE_SHOW_CENTRED, true, 10, "centred"},
        {15, TABLE_SHOW_CENTRED | TABLE_SHOW_CENTRED_IF_HIDDEN, false, 10, "centred only when out of view"},
        {29, TABLE_SHOW_CENTRED, true, 20, "centring stops at the last page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(t.row_show(c.position, c.flags), c.moved);
        EXPECT_EQ(t.top_row, c.top);
    }
    EXPECT_EQ(t.scrollbar_v->value, 20) << "the scrollbar follows";
    // The scrollbar and the wheel move the rows.
    t.scrollbar_v->value_set(7, true);
    EXPECT_EQ(t.top_row, 7);
    t.mouse_wheel_own(5, 50, 1.0);
    // Only the direction is checked, so the number of rows per notch may change without breaking
    // the test.
    EXPECT_GT(t.top_row, 7) << "a notch toward the user scrolls down";
    // With flag 0x8 a row outside the table is refused, while the next call without it clamps 99
    // to 20.
    EXPECT_FALSE(t.top_row_set(99, 0x8)) << "outside the rows";
    EXPECT_TRUE(t.top_row_set(99, 0));
    EXPECT_EQ(t.top_row, 20) << "clamped to the last page";
    // Deleting rows brings the top row back into range.
    t.rows_delete(5, 29, 0, 0);
    t.refresh(0);
    EXPECT_EQ(t.top_row, 0);

    // Sideways: a column out of view is scrolled to.
    t.column_width_set(0, 500);
    t.column_show(1, 0);
    EXPECT_GT(t.scroll_x, 0);
    t.column_show(0, 0);
    EXPECT_EQ(t.scroll_x, 0);
    String diag;
    // The text is searched for the row height and the top row as they stand now, so the top row
    // must still be 0 here.
    t.diagnostic_text_append(diag);
    EXPECT_NE(std::string(control_cstr(diag)).find("Row height: " + std::to_string(t.row_height) + "\r\nTop row: 0\r\n"),
              std::string::npos);
}

// ===== The frame's buttons =====

class CornerTable : public TableControl {
public:
    int pressed = 0;
    bool menu_button_pressed(Control*) override
    {
        ++pressed;
        // True tells the table that the press has been dealt with, so it opens no menu of its own.
        return true;
    }
};

TEST_F(GridTest, FeatureButtonStates)
{
    fill(3);
    place(Rect(0, 0, 399, 249));
    t.add_delete_buttons_add();
    t.help_button_add("TableHelp");
    t.import_csv_button_add();
    t.move_buttons_add();
    t.layout();
    // Add and delete make two, help and import one each, and the move buttons two more.
    ASSERT_EQ(t.feature_buttons.size(), 6u);
    // Finds a button by its command, so the test does not depend on the order in which the buttons
    // were added.
    auto button = [&](int32_t command) -> ButtonControl& {
        for (auto& f : t.feature_buttons)
            if (f->button.command == command)
                return f->button;
        // A reference has to refer to something, so an unknown command yields this empty button,
        // which outlives the call.
        static ButtonControl none;
        return none;
    };
    ButtonControl& del = button(TABLE_COMMAND_DELETE);
    EXPECT_TRUE(t.table_flags & TABLE_ADD_ALLOWED);
    EXPECT_TRUE(t.table_flags & TABLE_DELETE_ALLOWED);
    // The states are worked out when this is called, so it follows each change of the current row
    // that the test wants to see.
    t.feature_buttons_update();
    EXPECT_TRUE(del.flag_test(CONTROL_DISABLED)) << "no current row, no selection";
    // Row 1 is the middle one of three, so it has a neighbour to move past in both directions.
    t.row_focus(1);
    t.feature_buttons_update();
    EXPECT_FALSE(del.flag_test(CONTROL_DISABLED));
    EXPECT_FALSE(button(TABLE_COMMAND_MOVE_UP).flag_test(CONTROL_DISABLED)) << "a current row can move";
    EXPECT_FALSE(button(TABLE_COMMAND_MOVE_DOWN).flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(button(TABLE_COMMAND_IMPORT_CSV).is_visible());
    EXPECT_TRUE(button(TABLE_COMMAND_ADD).is_visible());
    EXPECT_EQ(button(TABLE_COMMAND_MOVE_UP).repeat_interval, 180u);

    // A disabled table leaves its buttons as they were.
    t.enabled_set(false);
    // Enabled by hand while the table is disabled. With the current cell cleared next, an update
    // that did work would disable the button, so finding it enabled proves that the update left it
    // alone.
    del.enabled_set(true);
    t.current_cell_clear(0);
    t.feature_buttons_update();
    EXPECT_FALSE(del.flag_test(CONTROL_DISABLED));
    // Enabled again, the conditions hold again.
    t.enabled_set(true);
    // No update is called in between: enabling the table is enough to work the button states out
    // again.
    EXPECT_TRUE(del.flag_test(CONTROL_DISABLED)) << "no current row any more";
    t.row_focus(1);
    t.feature_buttons_update();

    // The strip sits under the grid, the buttons inside the control.
    const Rect o = t.outer_rect();
    EXPECT_LT(t.scrollbar_h->outer_rect().bottom, button(TABLE_COMMAND_ADD).outer_rect().top);
    EXPECT_LE(button(TABLE_COMMAND_ADD).outer_rect().bottom, o.bottom);
    // Hidden: the grid reaches the bottom and no button shows.
    t.feature_buttons_hidden = 1;
    t.layout();
    // With the strip hidden, its height goes to the grid, and the scrollbar's last line is the
    // control's own.
    EXPECT_EQ(t.scrollbar_h->outer_rect().bottom, o.bottom);
    for (auto& f : t.feature_buttons)
        EXPECT_FALSE(f->button.is_visible());

    // Kind 0x800 is arranged as 0x20.
    TableFeatureButton* slim = t.feature_button_add("Slim", 1234, nullptr, nullptr, TABLE_BUTTON_SLIM, nullptr, nullptr);
    // The slim kind gains TABLE_BUTTON_KEEP_MIN when it is added, so the stored flags differ from
    // those passed in.
    EXPECT_EQ(slim->kind_flags, TABLE_BUTTON_SLIM | TABLE_BUTTON_KEEP_MIN);
    TableFeatureButton* tipped =
        t.feature_button_add("Re`name", 1235, "Rename the row.", nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(std::string(control_cstr(tipped->button.title_get())), "Rename") << "the heading loses its marks";
}

TEST_F(GridTest, CornerButtonAndHeaderClicks)
{
    CornerTable ct;
    ct.column_add("A", 0, 0);
    ct.column_add("Secret", TABLE_COLUMN_PASSWORD, 0);
    ct.rows_append(3, 0, 0);
    // This table is a local of the test and not the fixture's, so it is gone before the window it
    // is attached to.
    ct.parent_set(&tw);
    ct.relayout(0);
    ct.rect_set(Rect(0, 0, 299, 199));
    ct.shown_set(true);
    ct.layout();
    // Without a corner button the first header has id 2. Adding the button moves it to 3 and
    // removing it brings it back, so code that keeps a header id must read it again after either
    // step.
    EXPECT_EQ(ct.columns[0].header_id, 2);
    ButtonControl* corner = ct.menu_button_add();
    EXPECT_EQ(ct.columns[0].header_id, 3) << "the corner button takes id 2's place";
    EXPECT_EQ(corner->glyph, TABLE_MENU_GLYPH);
    // The button gets its place in a layout, so one is needed before its position is compared and
    // before it is clicked.
    ct.layout();
    // It fills the square between the scrollbars.
    EXPECT_EQ(corner->outer_rect().left, ct.scrollbar_v->outer_rect().left);
    EXPECT_EQ(corner->outer_rect().top, ct.scrollbar_h->outer_rect().top);
    // The vertical scrollbar ends above the button, so the two never share a pixel.
    EXPECT_LT(ct.scrollbar_v->outer_rect().bottom, corner->outer_rect().top);
    click_at(*corner);
    EXPECT_EQ(ct.pressed, 1) << "the window's hook hears the press and nothing opens";
    ct.menu_button_remove();
    EXPECT_EQ(ct.columns[0].header_id, 2);
    EXPECT_EQ(ct.menu_button_control, nullptr);

    // Header clicks move the sort state and tell the window.
    joined();
    ButtonControl* h0 = ct.header_button_get(0);
    ASSERT_TRUE(h0->is_visible());
    // The first click on a header sorts upwards, and a second click on the same one turns the
    // direction round, from 1 to 0.
    click_at(*h0);
    EXPECT_EQ(ct.sort_column, 0);
    EXPECT_EQ(ct.sort_ascending, 1);
    click_at(*h0);
    EXPECT_EQ(ct.sort_ascending, 0);
    EXPECT_NE(joined().find("window.header"), std::string::npos);
    // Column 1 was added with TABLE_COLUMN_PASSWORD, so its click must leave column 0 as the sort
    // column.
    click_at(*ct.header_button_get(1));
    EXPECT_EQ(ct.sort_column, 0) << "a password column does not sort";
}

} // namespace
} // namespace kx
