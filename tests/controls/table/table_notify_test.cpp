// What a table asks and tells its owners: the owning controls from the
// nearest outward, then its window. For a question the first refusal wins;
// for a notice every owner is told.

#include "tests/controls/table/table_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_world;

// The tests change a small table and compare the whole record of calls its owners received as one
// string, so a missing, extra or reordered call fails. An entry is the listener's name, the call,
// marked with ? when it asks, and three numbers. Reading the record with joined() also empties it,
// so a bare joined() just drops what the setup caused. The refuses_ and ends_ switches on inner,
// outer and tw fix the answers in advance and stay set until changed. Filling comes before
// attach(), which links the table to its listeners, so the first rows leave no entries.
TEST_F(TableTest, CellChangedGoesUpTheChain)
{
    fill(2);
    t.columns[1].flags |= TABLE_COLUMN_UPDATES_ENABLING;
    attach();
    struct Row {
        bool inner_ends, outer_ends;
        int column;
        const char* heard;
        const char* note;
    } const rows[] = {
        {false, false, 0, "inner.changed 1,0,0 outer.changed 1,0,0 window.changed 1,0,0", "every link"},
        {true, false, 0, "inner.changed 1,0,0", "the nearest owner ends it"},
        {false, true, 0, "inner.changed 1,0,0 outer.changed 1,0,0", "the outer owner ends it"},
        {false, false, 1, "inner.changed 1,1,0 outer.changed 1,1,0 window.changed 1,1,0 window.enabling",
         "a column with flag 0x80 makes the window update its enabled states"},
        {true, false, 1, "inner.changed 1,1,0", "not when an owner ended the chain"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        inner.ends_changed = r.inner_ends;
        outer.ends_changed = r.outer_ends;
        // The cases write "new" into the same cells again and still expect true and a full record:
        // setting a text counts as a change even when the text is equal.
        EXPECT_TRUE(t.cell_text_set(1, r.column, "new"));
        EXPECT_EQ(joined(), r.heard);
    }
    // The last case left inner.ends_changed on, so with notices enabled this write would still
    // record "inner.changed 1,0,0". The empty record therefore comes from the switch alone.
    t.notify_enabled = 0;
    t.cell_text_set(1, 0, "quiet");
    EXPECT_EQ(joined(), "") << "bulk changes tell nobody";
}

TEST_F(TableTest, FirstRefusalWins)
{
    fill(2);
    attach();
    struct Row {
        bool inner_refuses, outer_refuses, window_refuses;
        bool refused;
        const char* asked;
        const char* note;
    } const rows[] = {
        {false, false, false, false, "inner.refused? 0,1,1 outer.refused? 0,1,1 window.refused? 0,1,1", "all agree"},
        {true, false, false, true, "inner.refused? 0,1,1", "the nearest refuses: no one else is asked"},
        {false, true, false, true, "inner.refused? 0,1,1 outer.refused? 0,1,1", "the outer refuses"},
        {false, false, true, true, "inner.refused? 0,1,1 outer.refused? 0,1,1 window.refused? 0,1,1",
         "the window's answer counts last"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        inner.refuses_change = r.inner_refuses;
        outer.refuses_change = r.outer_refuses;
        tw.refuses_change = r.window_refuses;
        EXPECT_EQ(t.cell_change_refused(0, 1, 1), r.refused);
        EXPECT_EQ(joined(), r.asked);
    }
    // The window is still set to refuse from the last case, but the bounds are checked first:
    // there are rows 0 and 1 only, so row 5 and column -1 are turned down before the chain is
    // entered.
    EXPECT_TRUE(t.cell_change_refused(5, 0, 1)) << "a cell outside the table is refused";
    EXPECT_TRUE(t.cell_change_refused(0, -1, 0));
    EXPECT_EQ(joined(), "") << "without asking anyone";

    TableControl alone;
    alone.column_add("A", 0, 0);
    alone.rows_append(1, 0, 0);
    EXPECT_FALSE(alone.cell_change_refused(0, 0, 0)) << "no window and no owner: not refused";
}

TEST_F(TableTest, MovingTheFocusAsksThenTellsEveryone)
{
    fill(2);
    attach();
    // No cell is current yet, so there is nothing to leave. The third number is 1 for entering a
    // cell and 0 for leaving it.
    ASSERT_TRUE(t.cell_focus(0, 0, 0));
    EXPECT_EQ(joined(), "inner.refused? 0,0,1 outer.refused? 0,0,1 window.refused? 0,0,1 "
                        "inner.focus 0,0,1 outer.focus 0,0,1 window.focus 0,0,1");
    tw.refuses_change = true;
    // Leaving is asked about before entering. As that is refused, cell 1,2 is never asked about
    // and no focus notice goes out.
    EXPECT_FALSE(t.cell_focus(1, 2, 0)) << "the window refuses leaving the cell";
    EXPECT_EQ(joined(), "inner.refused? 0,0,0 outer.refused? 0,0,0 window.refused? 0,0,0");
    EXPECT_EQ(t.current_row, 0);
    tw.refuses_change = false;
    outer.ends_changed = true; // a notice is not a question: nothing ends it
    // The full order of a focus change: may the old cell be left, may the new one be entered, then
    // the old one is left and the new one entered. Both questions come before the first notice, so
    // a refusal leaves the focus untouched.
    ASSERT_TRUE(t.cell_focus(1, 2, 0));
    EXPECT_EQ(joined(), "inner.refused? 0,0,0 outer.refused? 0,0,0 window.refused? 0,0,0 "
                        "inner.refused? 1,2,1 outer.refused? 1,2,1 window.refused? 1,2,1 "
                        "inner.focus 0,0,0 outer.focus 0,0,0 window.focus 0,0,0 "
                        "inner.focus 1,2,1 outer.focus 1,2,1 window.focus 1,2,1");
    t.cell_focus_notify(7, 0, 1);
    EXPECT_EQ(joined(), "") << "nothing for a cell outside the table";

    // A shown table asks before its current cell is cleared, and tells.
    t.rect_set(Rect(0, 0, 199, 99));
    t.shown_set(true);
    joined();
    inner.refuses_change = true;
    t.current_cell_clear(0);
    EXPECT_EQ(joined(), "inner.refused? 1,2,0");
    EXPECT_EQ(t.current_row, 1) << "refused: the current cell stays";
    inner.refuses_change = false;
    t.current_cell_clear(0);
    EXPECT_EQ(joined(), "inner.refused? 1,2,0 outer.refused? 1,2,0 window.refused? 1,2,0 "
                        "inner.focus 1,2,0 outer.focus 1,2,0 window.focus 1,2,0");
    EXPECT_EQ(t.current_row, -1);
}

TEST_F(TableTest, SelectionNotices)
{
    fill(3);
    attach();
    t.multi_select_enable();
    // The call returns true only when the state really changed. A column of -1 stands for the
    // whole row, and the last number is 1 for selected and 0 for deselected.
    EXPECT_TRUE(t.row_selected_set(2, true));
    EXPECT_EQ(joined(), "inner.selection 2,-1,1 outer.selection 2,-1,1 window.selection 2,-1,1");
    EXPECT_FALSE(t.row_selected_set(2, true)) << "unchanged: no notice";
    EXPECT_EQ(joined(), "");
    inner.ends_selection = true;
    EXPECT_TRUE(t.row_selected_set(2, false));
    EXPECT_EQ(joined(), "inner.selection 2,-1,0") << "the first owner that answers true ends it";
    inner.ends_selection = false;
    t.row_selection_notify(-1, -1, 1);
    EXPECT_EQ(joined(), "inner.selection -1,-1,1 outer.selection -1,-1,1 window.selection -1,-1,1")
        << "every row at once";
}

TEST_F(TableTest, DeletingRowsAsksAndTells)
{
    fill(5);
    attach();
    struct Row {
        bool window_refuses, count_refused, owner_refuses;
        uint32_t flags;
        // With 0 the window is not asked or told about the count; another value is passed on as
        // the second number of the count entries.
        int count_notify;
        bool deleted;
        const char* heard;
        const char* note;
    } const rows[] = {
        {true, false, false, 0, 0, false, "window.delete? 1,2,0", "the window refuses"},
        {false, true, false, 0, 5, false, "window.delete? 1,2,0 window.count? 3,5,0", "the new count is refused"},
        {false, false, true, 0, 0, false, "window.delete? 1,2,0 inner.delete? 1,2,0", "an owning control refuses"},
        {true, false, true, TABLE_DELETE_NO_WINDOW | TABLE_DELETE_NO_OWNERS, 0, true, "",
         "flags 0x1 and 0x2: nobody is asked or told"},
        {false, false, false, 0, 5, true,
         "window.delete? 1,2,0 window.count? 1,5,0 inner.delete? 1,2,0 outer.delete? 1,2,0 "
         "window.deleted 1,2,0 window.count 1,5,0 inner.deleted 1,2,0 outer.deleted 1,2,0",
         "asked in order, then told in order"},
    };
    // Deleting goes to the window before the owning controls, unlike a cell change. The first
    // three cases leave 5 rows, so the count asked about is 5 - 2 = 3. The fourth deletes two,
    // which is why the last one starts from 3 rows and asks about 1.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        tw.refuses_delete = r.window_refuses;
        tw.refuses_count = r.count_refused;
        inner.refuses_delete = r.owner_refuses;
        const int before = t.row_count();
        EXPECT_EQ(t.rows_delete(1, 2, r.flags, r.count_notify), r.deleted);
        EXPECT_EQ(t.row_count(), r.deleted ? before - 2 : before);
        EXPECT_EQ(joined(), r.heard);
        if (t.row_count() < 3)
            t.rows_append(3 - t.row_count() + 2, 0x1, 0);
        joined();
    }
}

TEST_F(TableTest, AddingRowsAsksTheWindow)
{
    fill(1);
    attach();
    tw.refuses_add = true;
    EXPECT_EQ(t.row_add(), -1);
    EXPECT_EQ(joined(), "window.add? 0,0,0");
    EXPECT_EQ(t.row_count(), 1);
    tw.refuses_add = false;
    t.new_row_focus_column = 1;
    // The question carries the count to come, 2, while the count notice after it carries 1. The
    // new row takes the focus before the window hears that it was added, and the values are
    // written last, one change notice for each.
    EXPECT_EQ(t.row_add_values({u"x", u"y"}), 1);
    EXPECT_EQ(joined(), "window.add? 0,0,0 window.count? 2,1,0 window.count 1,1,0 "
                        "inner.refused? 1,1,1 outer.refused? 1,1,1 window.refused? 1,1,1 "
                        "inner.focus 1,1,1 outer.focus 1,1,1 window.focus 1,1,1 window.added 1,0,0 "
                        "inner.changed 1,0,0 outer.changed 1,0,0 window.changed 1,0,0 "
                        "inner.changed 1,1,0 outer.changed 1,1,0 window.changed 1,1,0");
    EXPECT_EQ(text(1, 0), "x");
    EXPECT_EQ(text(1, 1), "y");
    EXPECT_EQ(t.current_column, 1) << "the new row's focus column";
}

TEST_F(TableTest, CellControlsReportThroughTheTable)
{
    t.column_add("Name", 0, 0);
    TableColumn* checks = t.column_insert(1, "On", 0, 0, 1.0);
    // The kind and control type are set before the rows are appended, so that the new cells get
    // their check boxes.
    checks->kind = TABLE_KIND_CONTROL;
    checks->control_type = CONTROL_TYPE_CHECKBOX;
    t.rows_append(2, 0, 0);
    Control* box = t.cell_get(1, 1)->control_get();
    ASSERT_NE(box, nullptr) << "each cell of a control column gets its own check box";
    EXPECT_EQ(box->type_get(), CONTROL_TYPE_CHECKBOX);
    EXPECT_NE(box, t.cell_get(0, 1)->control_get());
    EXPECT_TRUE(t.column_is_check(1));
    t.subcontrol_checked(box, true);
    EXPECT_EQ(joined(), "") << "nothing without a window";
    attach();
    // This box was made before the table had its window, so its reports are passed in by hand. The
    // check mark is translated into a change of cell 1,1, while the calls before and after a
    // change reach the window alone.
    t.subcontrol_checked(box, true);
    t.change_before(box);
    t.change_after(box);
    EXPECT_EQ(joined(), "inner.changed 1,1,0 outer.changed 1,1,0 window.changed 1,1,0 "
                        "window.changing 0,0,0 window.subchanged 0,0,0");
    // A check box made while the table is on its window reports through
    // the table by itself.
    t.rows_append(1, 0, 0);
    joined();
    TableCell* made = t.cell_get(2, 1);
    ASSERT_NE(made->control_get(), nullptr);
    made->checked_set(true);
    EXPECT_TRUE(t.cell_checked_get(2, 1));
    std::string s;
    EXPECT_EQ(t.cell_text_get(s, 2, 1), "1");
    EXPECT_EQ(joined(), "inner.changed 2,1,0 outer.changed 2,1,0 window.changed 2,1,0");
    int row, column;
    EXPECT_TRUE(t.cell_of_control(box, row, column));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(t.cell_of_control(&inner, row, column));
    // Deletes row 0 only, so the box from row 1 must now be found in row 0.
    t.rows_delete(0, 0, 0, 0);
    EXPECT_TRUE(t.cell_of_control(box, row, column)) << "the control moved up with its row";
    EXPECT_EQ(row, 0);
}

} // namespace
} // namespace kx
