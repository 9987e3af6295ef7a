// Working a table with keys and the mouse on a headless window: moving and
// extending the selection with the arrows, drag-selecting, clicks in the
// three selection modes, Alt+click swapping, resizing a column, and the
// owners hearing each change once.

#include "tests/controls/table/table_held.h"

#include "controls/edit/kx_editbox.h"

#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// Feeds keys, clicks, drags and timer ticks straight to a table's handlers, then reads back the
// selection, the current cell, the column widths and the notes recorded by owner and window. A
// test builds its table with table(), which drops any earlier one, so a case that calls it again
// starts from fresh rows. cell_point() turns a display position into coordinates, and joined()
// hands over the notes gathered since its last call, which is why a bare joined() stands before a
// step whose notes matter. Some tests keep one table through all their steps, and there the order
// of the steps counts.
class InputTest : public HeldTableTest {
public:
    // The row is a display position, not a storage index, and the point is the middle of the cell.
    // The release and click bits are added here, so callers pass modifiers only.
    bool click(int position, int column, uint32_t mods = 0)
    {
        const Point p = cell_point(position, column);
        return t->click(p.x, p.y, mods | MOUSE_RELEASE | MOUSE_CLICK);
    }
    // The selected rows' storage indexes, or in mode 0 the selected cells
    // of the column.
    std::string selected(int column = 0)
    {
        // Rows are tried in storage order, so the text is in rising order whatever was selected
        // first. In mode 2 whole rows are asked for and the column argument plays no part.
        std::string out;
        for (int r = 0; r < t->row_count(); ++r)
            if (t->selection_mode == 2 ? t->row_selected_get(r) : t->cell_selected_get(r, column))
                word_add(out, r);
        return out;
    }
    // Adds to what is selected already: select({1, 2}) leaves both rows on, and rows not listed
    // are not touched.
    void select(const std::vector<int>& rows_on)
    {
        for (int r : rows_on)
            t->row_selected_set(r, true, TableControl::SELECT_QUIET);
    }
};

TEST_F(InputTest, ArrowKeysMoveAndExtendTheSelection)
{
    // An expect_current of -1 stands for a page step whose target is worked out from page_rows()
    // in the loop. The expected selection is compared in mode 2 alone, so the empty texts of the
    // other modes are not looked at.
    struct Case {
        int mode;
        uint32_t flags;
        int current;
        std::vector<int> selected_before;
        uint32_t key, mods;
        int expect_current;
        const char* expect_selected;
        const char* note;
    } const cases[] = {
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {3}, KEY_DOWN, KEY_MOD_SHIFT, 4, "3 4", "Shift+Down extends by one"},
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 4, {3, 4}, KEY_UP, KEY_MOD_SHIFT, 3, "3",
         "Shift+Up onto the range lets go of the row left"},
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {3}, KEY_DOWN, KEY_MOD_SHIFT | KEY_MOD_ALT, 3, "3",
         "Alt+Shift+Down does nothing"},
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {1, 3}, KEY_DOWN, 0, 4, "4", "a plain step selects the row alone"},
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {3}, KEY_DOWN, KEY_MOD_CTRL, 19, "19", "Ctrl+Down to the last row"},
        {2, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {3}, KEY_PAGE_UP, KEY_MOD_CTRL | KEY_MOD_SHIFT, 0, "0 1 2 3",
         "Ctrl+Shift+PgUp extends to the first row"},
        {1, TABLE_SELECTION_FOLLOWS_FOCUS, 3, {}, KEY_RIGHT, 0, 3, "", "a row table takes no sideways step"},
        {0, 0, 3, {}, KEY_DOWN, KEY_MOD_SHIFT, -1, "", "Shift+Down in mode 0 moves a page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Twenty rows make 19 the last index, the row Ctrl+Down has to reach.
        table(20, c.mode, c.flags);
        // The current cell comes first and the selected rows after it, so the listed rows are on
        // whatever the move itself did to the selection.
        ASSERT_TRUE(t->current_cell_set(c.current, 0, 0));
        for (int r : c.selected_before)
            t->row_selected_set(r, true, TableControl::SELECT_QUIET);
        // True is expected even where nothing moves, as for Alt+Shift+Down or a sideways step in a
        // row table: the table uses the key up instead of passing it on.
        EXPECT_TRUE(t->key_down(c.key, c.mods));
        // A page, or the last row when that is nearer.
        const int expect =
            c.expect_current >= 0 ? c.expect_current : std::min(c.current + t->page_rows(), t->row_count() - 1);
        // For the page case from row 3, a page of 10 rows would give 13, and a page of 30 rows
        // would stop at row 19.
        EXPECT_EQ(t->current_row, expect);
        if (c.mode == 2) {
            EXPECT_EQ(selected(), c.expect_selected);
        }
    }
}

TEST_F(InputTest, AClickOpensTheEditorWithItsCaretWhereTheClickWas)
{
    table(2, 0);
    // table() sets this flag on every table it builds, so it has to be cleared here before a click
    // can open an editor.
    t->table_flags &= ~k_table_no_edit_in_place;
    // At 300 pixels the middle of the cell lies well to the right of the short text "0:0" but
    // still within the long text of row 1.
    t->column_width_set(0, 300);
    t->cell_text_set(1, 0, "a text long enough to reach well past the middle of its column");
    // Ends any open editor before clicking, so the caret read afterwards belongs to the editor
    // this click opened. Caret and length come back as a pair, or -1 and -1 when the cell editor
    // is not an Editbox.
    auto caret_after_click = [&](int position) {
        const Point p = cell_point(position, 0);
        t->cell_edit_end(true);
        EXPECT_TRUE(t->click(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK));
        const auto* e = dynamic_cast<const Editbox*>(t->cell_editor);
        return e ? std::make_pair(e->caret, e->length()) : std::make_pair(-1, -1);
    };
    const auto [short_caret, short_length] = caret_after_click(0);
    EXPECT_EQ(short_caret, short_length) << "a click past a short text's end: the caret at its end";
    const auto [long_caret, long_length] = caret_after_click(1);
    // Being above zero and below the length also rules out the -1 pair of a click that opened no
    // editor.
    EXPECT_GT(long_caret, 0) << "a click in the middle of a long text: the caret inside it";
    EXPECT_LT(long_caret, long_length);
}

TEST_F(InputTest, EachRealSelectionChangeIsHeardOnce)
{
    table(8, 2, TABLE_SELECTION_FOLLOWS_FOCUS);
    for (auto& col : t->columns)
        col.flags |= TABLE_COLUMN_READ_ONLY;
    ASSERT_TRUE(t->current_cell_set(3, 0, 0));
    // The range needs a selected row to grow from: Shift+Down then goes from row 3 to row 4 and
    // leaves row 3 as it was.
    select({3});
    // Throws away the notes of the preparation, since the next comparison is against the complete
    // text.
    joined();
    t->key_down(KEY_DOWN, KEY_MOD_SHIFT);
    // Row 3 was selected already: only row 4 changes, heard once by each,
    // and then the focus follows it.
    EXPECT_EQ(joined(),
              "owner.selection 4,-1,1 window.selection 4,-1,1 "
              "owner.refused? 3,0,0 window.refused? 3,0,0 owner.focus 3,0,0 window.focus 3,0,0 "
              "owner.refused? 4,0,1 window.refused? 4,0,1 owner.focus 4,0,1 window.focus 4,0,1");
    // Going back from row 4 to row 3 lets go of row 4 only. Row 3 stays selected throughout, so no
    // selection note may name it.
    t->key_down(KEY_UP, KEY_MOD_SHIFT);
    const std::string back = joined();
    EXPECT_NE(back.find("owner.selection 4,-1,0"), std::string::npos) << back;
    EXPECT_EQ(back.find("selection 3,"), std::string::npos) << back;
    // A step the owners refuse leaves the focus and announces no focus.
    tw.refuses_change = true;
    // The window now refuses the change when asked, so the current row stays at 3 although the key
    // still counts as handled.
    EXPECT_TRUE(t->key_down(KEY_DOWN, KEY_MOD_SHIFT)) << "the key is used, with the sound";
    const std::string refused = joined();
    EXPECT_EQ(t->current_row, 3);
    EXPECT_EQ(refused.find(".focus"), std::string::npos) << refused;
}

TEST_F(InputTest, TheCurrentCellCannotBeSetFromInsideItsOwnChange)
{
    table(5, 0, 0x8000);
    // From here on the owner answers the news of an entered cell by calling current_cell_set(0, 0,
    // 0) itself, while the outer call for cell 2,1 is still running.
    owner.table = t;
    EXPECT_TRUE(t->current_cell_set(2, 1, 0));
    // nested_answer starts at -1, so 0 shows both that the nested call was made and that it
    // returned false.
    EXPECT_EQ(owner.nested_answer, 0) << "the nested call is refused";
    EXPECT_EQ(t->current_row, 2);
    EXPECT_EQ(t->current_column, 1);
    // Without this the owner would nest again during the next call, which is meant to be a plain
    // one.
    owner.table = nullptr;
    EXPECT_TRUE(t->current_cell_set(0, 0, 0)) << "and allowed again afterwards";
}

TEST_F(InputTest, SpaceTogglesTheRowOnReadOnlyColumnsAndTheCheckOtherwise)
{
    table(4, 2);
    t->columns[1].flags |= TABLE_COLUMN_READ_ONLY;
    // Appended after the three text columns, so the check column has index 3 below.
    t->check_column_add("Done", 0, 0);
    // Column 1 is the read-only one, and there the space bar works on the row: once selects row 2,
    // a second time lets go of it.
    ASSERT_TRUE(t->current_cell_set(2, 1, 0));
    EXPECT_TRUE(t->key_down(KEY_SPACE, 0));
    EXPECT_EQ(selected(), "2");
    EXPECT_TRUE(t->key_down(KEY_SPACE, 0));
    EXPECT_EQ(selected(), "");
    ASSERT_TRUE(t->current_cell_set(2, 3, 0));
    EXPECT_TRUE(t->key_down(KEY_SPACE, 0));
    EXPECT_TRUE(t->cell_checked_get(2, 3));
    EXPECT_EQ(selected(), "") << "a check cell toggles its check, not the row";
    EXPECT_TRUE(t->key_down('N', KEY_MOD_CTRL)) << "Ctrl+N searches the current column";
    EXPECT_EQ(t->search_column, 3) << "and remembers it";
}

TEST_F(InputTest, DraggingOverRowsSelectsThemAndGivesBackOnTheWayBack)
{
    table(10, 2);
    // No mouse_down is sent in this test, so the drag fields are filled in by hand before
    // drag_begin().
    t->drag_format = 1;
    const Point start = cell_point(2, 0);
    t->drag_row = 2;
    EXPECT_FALSE(t->drag_begin(start.x, start.y, 0)) << "no drag object is made";
    // The position the drag has reached so far, which starts at the row where it began. It returns
    // to -1 when the drag is over.
    EXPECT_EQ(t->drag_row_position, 2);
    // One drag runs through all the steps. From 3 to 4 it adds a row, from 4 to 6 it jumps and
    // must still pick up row 5, and from 4 to 1 it crosses its start, giving back rows 3 and 4 and
    // taking row 1. Row 2, where it began, stays selected throughout.
    struct Step {
        int position;
        const char* selected;
    } const steps[] = {{3, "2 3"}, {4, "2 3 4"}, {6, "2 3 4 5 6"}, {4, "2 3 4"}, {1, "1 2"}, {2, "2"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        // The drag began in column 0 and moves over column 1: only the row of the pointer matters.
        const Point p = cell_point(s.position, 1);
        EXPECT_TRUE(t->mouse_move(p.x, p.y, INPUT_LEFT));
        EXPECT_EQ(selected(), s.selected);
    }
    // Jumps from row 2 to row 5 in a single move, so rows 3 and 4 are filled in between before the
    // button is released.
    const Point p = cell_point(5, 1);
    t->mouse_move(p.x, p.y, INPUT_LEFT);
    t->mouse_up(p.x, p.y, MOUSE_RELEASE);
    EXPECT_EQ(t->drag_row_position, -1);
    const Point later = cell_point(8, 1);
    // The left button is still reported as held, so only the ended drag can keep rows 6 to 8 from
    // being selected.
    t->mouse_move(later.x, later.y, INPUT_LEFT);
    EXPECT_EQ(selected(), "2 3 4 5") << "after the release moves select nothing";
}

TEST_F(InputTest, HeldBelowTheRowsADragSelectionScrollsAtMostEvery110ms)
{
    table(30, 2);
    t->drag_format = 1;
    // table() makes the control tall enough for all rows. Here it is cut to 200 pixels and laid
    // out again, so that some rows lie below the visible part and full_rows_visible is up to date.
    t->rect_set(Rect(0, 0, 499, 199));
    t->layout();
    const int whole = t->full_rows_visible;
    ASSERT_GT(whole, 1);
    // Leaves rows to scroll to: the steps below scroll twice and reach position whole + 1.
    ASSERT_LT(whole + 3, 30);
    const Point start = cell_point(1, 0);
    t->drag_row = 1;
    t->drag_begin(start.x, start.y, 0);
    // One pixel below the last whole row. With the top row at 0 the whole rows are positions 0 to
    // whole - 1, so the pointer is over position whole.
    const int below = t->rows_top() + whole * t->row_height + 1;
    t->mouse_move(start.x, below, INPUT_LEFT);
    ASSERT_EQ(t->drag_row_position, whole);
    // The waits add up from step to step, as the same drag goes on: 50 ms after a scroll is too
    // soon, and 60 ms more makes the 110 ms that allow the next one. With top row 1 the last whole
    // row is position whole, with top row 2 it is whole + 1.
    struct Step {
        uint32_t wait_ms;
        int top, end;
        const char* note;
    } const steps[] = {
        {0, 0, whole, "too soon after the start"},
        {110, 1, whole, "one row down; the end is the last whole row"},
        {50, 1, whole, "not yet again"},
        {60, 2, whole + 1, "and the next"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        controls_world::clock_sleep(s.wait_ms);
        t->timer_tick();
        EXPECT_EQ(t->top_row, s.top);
        EXPECT_EQ(t->drag_row_position, s.end);
        // Nothing is sorted or hidden, so positions equal storage indexes and the selection runs
        // from the starting row 1 to the end of the drag.
        std::string rows;
        for (int r = 1; r <= s.end; ++r)
            word_add(rows, r);
        EXPECT_EQ(selected(), rows);
    }
    t->mouse_up(start.x, below, MOUSE_RELEASE);
    EXPECT_EQ(t->drag_row_position, -1);
    // Far longer than the 110 ms between two scrolls, so a drag that was still running would move
    // the top row past 2.
    controls_world::clock_sleep(500);
    t->timer_tick();
    EXPECT_EQ(t->top_row, 2) << "no scrolling after the release";
}

TEST_F(InputTest, ClicksSelectByModeAndModifier)
{
    // The column flags go to every column. For mode 0 the selected cells of column 0 are compared
    // and current is not; for mode 2 it is the selected rows and the current row.
    struct Case {
        int mode;
        uint32_t column_flags;
        std::vector<int> selected_before;
        int current_before;
        int position;
        uint32_t mods;
        const char* selected;
        int current;
        const char* note;
    } const cases[] = {
        {2, 0x100000, {1, 3}, 1, 3, 0, "", 3, "a plain click on a selected row of a 0x100000 column clears all"},
        {2, 0, {1, 3}, 1, 3, 0, "3", 3, "a plain click selects the row alone"},
        {2, 0, {1}, 1, 4, MOUSE_SHIFT, "1 2 3 4", 1, "Shift+click selects from the nearest selected row"},
        {2, 0, {5}, 5, 2, MOUSE_SHIFT, "2 3 4 5", 5, "from below when none is above"},
        {2, 0, {1, 3}, 1, 3, MOUSE_CTRL, "1", 3, "Ctrl+click toggles the row"},
        {0, TABLE_COLUMN_MULTI_SELECT, {}, 0, 4, 0, "4", 4, "mode 0 multi-select: the column's selection reset"},
        {0, TABLE_COLUMN_SELECTABLE, {}, 0, 2, 0, "2", 0, "one selectable cell per column"},
        {0, 0, {}, 0, 2, 0, "", 0, "no selection in a plain mode 0 column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        table(8, c.mode);
        for (auto& col : t->columns)
            col.flags |= c.column_flags | TABLE_COLUMN_READ_ONLY;
        // A cell in row 6 is selected beforehand. A click on row 4 or row 2 in a column with
        // selection flags must leave only the clicked cell, while in a plain column row 6 has to
        // survive the click.
        if (c.mode == 0) {
            t->table_flags |= 0x8000;
            t->cell_selected_set(6, 0, true, 0);
        }
        // Set before the rows are selected, so that moving the current cell cannot alter the
        // selection the case asks for.
        t->current_cell_set(c.current_before, 0, TableControl::CURRENT_NO_EDIT);
        for (int r : c.selected_before)
            t->row_selected_set(r, true, TableControl::SELECT_QUIET);
        click(c.position, 0, c.mods);
        if (c.mode == 0) {
            std::string cells = selected(0);
            EXPECT_EQ(cells, c.column_flags ? c.selected : "6") << "cells selected in column 0";
        } else {
            EXPECT_EQ(selected(), c.selected);
            EXPECT_EQ(t->current_row, c.current);
        }
    }
}

TEST_F(InputTest, SecondaryClickByClickMode)
{
    // The mode here is the table's click_mode; the selection mode is 2 in all cases.
    struct Case {
        int mode;
        std::vector<int> selected_before;
        int position;
        const char* selected;
        int current;
        const char* note;
    } const cases[] = {
        {1, {1, 2}, 3, "1 2", 3, "mode 1: the cell becomes current"},
        {2, {1, 2}, 3, "1 2 3", 0, "mode 2: the row is selected as well"},
        {3, {1, 2}, 3, "3", 3, "mode 3: an unselected row is selected alone"},
        {3, {1, 2}, 2, "1 2", 2, "mode 3: a selected row keeps the selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        table(6, 2);
        t->click_mode = c.mode;
        // Row 0 is where the current cell starts, so the 0 expected for click mode 2 means that
        // the click did not move it.
        t->current_cell_set(0, 0, TableControl::CURRENT_NO_EDIT);
        select(c.selected_before);
        const Point p = cell_point(c.position, 1);
        EXPECT_FALSE(t->right_click_own(p.x, p.y, 0)) << "the context menu still opens";
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(t->current_row, c.current);
        EXPECT_FALSE(t->right_click_own(p.x, p.y, MOUSE_CTRL)) << "ignored with a modifier";
    }
}

TEST_F(InputTest, DoubleClicksGoToTheWindowThenTheCommand)
{
    table(4, 1);
    for (auto& col : t->columns)
        col.flags |= TABLE_COLUMN_READ_ONLY;
    // With a command set as well, the single note expected below shows that the window is asked
    // about the double click and, having taken it, nothing further is recorded.
    t->double_click_command = 11377;
    const Point p = cell_point(2, 1);
    // The click records its column, which the double click after it is compared with.
    t->click(p.x, p.y, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_EQ(t->clicked_column, 1);
    EXPECT_EQ(t->current_row, 2);
    joined();
    tw.takes_double_clicks = true;
    EXPECT_TRUE(t->double_click(p.x, p.y, MOUSE_RELEASE | MOUSE_DOUBLE));
    EXPECT_EQ(joined(), "window.double 2,1,0");
    // On another column the double click is a click first.
    const Point q = cell_point(1, 0);
    // The last click was in column 1 and this one is in column 0, so it is handled as a first
    // click: row and column move and the window hears of no double click.
    t->double_click(q.x, q.y, MOUSE_RELEASE | MOUSE_DOUBLE);
    EXPECT_EQ(t->clicked_column, 0);
    EXPECT_EQ(t->current_row, 1);
    EXPECT_EQ(joined().find("window.double"), std::string::npos);
    tw.takes_clicks = true;
    const Point r = cell_point(3, 0);
    // The window answers true when told of the click, so the current row stays at 1 although row 3
    // was hit.
    t->click(r.x, r.y, MOUSE_RELEASE | MOUSE_CLICK);
    EXPECT_EQ(t->current_row, 1) << "a click the window takes goes no further";
}

TEST_F(InputTest, CheckCellClicksToggleOrTellOfTheIcon)
{
    table(4, 2, 0x80000);
    t->check_column_add("Done", TABLE_COLUMN_CHECK_ICON, 0);
    t->column_width_set(3, 80);
    t->layout();
    // Only row 1 gets an icon. Row 2 shows the plain check cell, row 1 the cell shared by icon and
    // check.
    t->cell_get(1, 3)->icon_set(2174);
    select({0, 2});
    joined();
    const int y2 = cell_point(2, 3).y, y1 = cell_point(1, 3).y;
    // Six pixels inside the right edge of the 80 pixel column, clear of the icon, which the click
    // two pixels from the left edge hits.
    const int right = t->column_x(3) + t->columns[3].width - 6;
    EXPECT_TRUE(t->click(right, y2, MOUSE_RELEASE | MOUSE_CLICK));
    // Rows 0 and 2 were selected; the click on row 2 lets go of row 0 and toggles the check as
    // well.
    EXPECT_EQ(selected(), "2") << "flag 0x80000: the row alone";
    EXPECT_EQ(t->current_row, 2);
    EXPECT_EQ(t->current_column, 3);
    EXPECT_TRUE(t->cell_checked_get(2, 3));
    joined();
    EXPECT_TRUE(t->click(t->column_x(3) + 2, y1, MOUSE_RELEASE | MOUSE_CLICK));
    // The window is offered the click before it is told of the icon. If it took the click, the
    // icon note would not be expected.
    EXPECT_EQ(joined(), "window.clicked 1,3,0 window.icon 1,3,0");
    EXPECT_FALSE(t->cell_checked_get(1, 3)) << "the icon is not the check";
    EXPECT_TRUE(t->click(right, y1, MOUSE_RELEASE | MOUSE_CLICK));
    EXPECT_TRUE(t->cell_checked_get(1, 3)) << "beside the icon the check toggles";
    EXPECT_FALSE(t->click(right, y1, MOUSE_RELEASE | MOUSE_CLICK | MOUSE_SHIFT)) << "not with a modifier";
}

TEST_F(InputTest, ACellsOwnControlTakingTheFocusMakesItsCellCurrent)
{
    table(3, 0);
    // Inserted at index 1, so "B" and "C" move up to 2 and 3.
    TableColumn* boxes = t->column_insert(1, "On", 0, 0, 1.0);
    boxes->kind = TABLE_KIND_CONTROL;
    boxes->control_type = CONTROL_TYPE_CHECKBOX;
    // Added once the column holds controls, so row 3, the first new row, is asked for its check
    // box.
    t->rows_append(2, 0, 0);
    t->layout();
    Control* box = t->cell_get(3, 1)->control_get();
    ASSERT_NE(box, nullptr);
    joined();
    // As the window leaves it when the check box took the focus.
    box->flags_set(CONTROL_FOCUSED);
    t->subcontrol_focus_changed(box, true);
    EXPECT_EQ(t->current_row, 3);
    EXPECT_EQ(t->current_column, 1);
    EXPECT_NE(joined().find("window.focus 3,1,1"), std::string::npos);
    t->subcontrol_focus_changed(box, false);
    // The owner sits in no cell of the table, so there is no cell to make current.
    t->subcontrol_focus_changed(&owner, true);
    EXPECT_EQ(t->current_row, 3) << "losing the focus or another control changes nothing";
    EXPECT_EQ(joined(), "");
}

TEST_F(InputTest, AltClickMarksSwapsAndClears)
{
    table(4, 0, TABLE_MARKED_CELL);
    t->check_column_add("Done", 0, 0);
    t->layout();
    // The first Alt+click only remembers the cell; the next one on another text cell exchanges the
    // two texts.
    EXPECT_TRUE(click(1, 0, MOUSE_ALT));
    EXPECT_EQ(t->marked_row, 1);
    EXPECT_EQ(t->marked_column, 0);
    EXPECT_TRUE(t->cell_selected_get(1, 0)) << "the mark shows as the selected cell";
    EXPECT_TRUE(click(3, 1, MOUSE_ALT));
    EXPECT_EQ(text(1, 0), "3:1");
    EXPECT_EQ(text(3, 1), "1:0");
    EXPECT_EQ(t->marked_row, -1) << "a swap forgets the mark";
    EXPECT_FALSE(t->cell_selected_get(1, 0));

    EXPECT_TRUE(click(2, 2, MOUSE_ALT));
    EXPECT_EQ(t->marked_row, 2);
    // Column 3 is the check column. The mark is dropped there, but no texts change places.
    EXPECT_TRUE(click(2, 3, MOUSE_ALT)) << "Alt+click on a check cell";
    EXPECT_EQ(t->marked_row, -1);
    EXPECT_EQ(text(2, 2), "2:2") << "nothing swapped";

    t->table_flags &= ~TABLE_MARKED_CELL;
    click(0, 0, MOUSE_ALT);
    EXPECT_EQ(t->marked_row, -1) << "without the table flag Alt+click marks nothing";
}

TEST_F(InputTest, ResizingStopsAtTheMinimumAndEndsOutsideOrWithoutTheButton)
{
    table(3, 0);
    const Rect in = t->inner_rect();
    const int hy = in.top + t->header_height / 2;
    const int gap = t->cell_padding_get();
    // The cases share one table, so each starts at the width the last one left: 20 after the
    // first, then 20 + 35 = 55, then still 55.
    struct Case {
        int dx;
        uint32_t move_flags;
        bool release_outside;
        int width;
        const char* note;
    } const cases[] = {
        {-1000, INPUT_LEFT, true, 20, "far left stops at the minimum; a release outside ends it"},
        {35, INPUT_LEFT, false, 55, "dragging right widens by the way"},
        {50, 0, false, 55, "a move without the button ends the resize and changes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Worked out anew for each case, because the grip moves with the width of column 0.
        const int edge = in.left + gap / 2 + t->columns[0].width;
        ASSERT_TRUE(t->mouse_down(edge, hy, 0));
        EXPECT_EQ(t->resize_column, 0);
        t->mouse_move(edge + c.dx, hy, c.move_flags);
        // Without the button the move itself has to end the resize, so no release is sent in that
        // case.
        if (c.move_flags & INPUT_LEFT) {
            EXPECT_EQ(t->resize_column, 0);
            if (c.release_outside)
                t->mouse_up(-500, -500, MOUSE_RELEASE);
            else
                t->mouse_up(edge + c.dx, hy, MOUSE_RELEASE);
        }
        EXPECT_EQ(t->resize_column, -1);
        EXPECT_EQ(t->columns[0].width, c.width);
    }
    // Going below the minimum and coming back: the grip stays under the
    // pointer's way from where the minimum stopped it.
    const int edge = in.left + gap / 2 + t->columns[0].width;
    t->mouse_down(edge, hy, 0);
    t->mouse_move(edge - 100, hy, INPUT_LEFT);
    // The column is 55 wide and stops at 20, which puts the grip 35 pixels left of the edge. The
    // pointer is at edge - 90, still left of that point, so the width does not grow yet.
    t->mouse_move(edge - 100 + 10, hy, INPUT_LEFT);
    EXPECT_EQ(t->columns[0].width, 20) << "the grip waits at the minimum until the pointer is back at it";
    // Now the pointer is at edge - 25, ten pixels right of where the grip stopped, and the width
    // is 20 + 10 = 30.
    t->mouse_move(edge - (55 - 20) + 10, hy, INPUT_LEFT);
    EXPECT_EQ(t->columns[0].width, 30);
    t->mouse_leave();
    EXPECT_EQ(t->resize_column, -1) << "leaving the control ends the resize";
}

} // namespace
} // namespace kx
