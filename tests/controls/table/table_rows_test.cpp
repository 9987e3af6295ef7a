// The table's rows and cells: text forms, adding, inserting, moving,
// deleting and hiding rows, the kept row indexes that follow them, the
// current cell, the selected-row walk and the row height.

#include "tests/controls/table/table_world.h"

#include "system/config/kx_setting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// Each test drives a table and reads the outcome back through its getters and public fields,
// usually from a list of cases whose note SCOPED_TRACE adds to a failure. Where order matters,
// rows carry ids of 100 plus their first index, so a string such as "100 102 103" shows which rows
// are left and how they are displayed, however the indexes have shifted. Two numberings run side
// by side: deleting and hiding take storage indexes, while the order strings follow display
// positions. A change to one must keep the other, and every remembered row index, in step.
TEST_F(TableTest, CellTextForms)
{
    t.column_add("Text", 0, 0);
    t.check_column_add("Check", 0, 0);
    t.line_column_add();
    t.column_add("Wide", TABLE_COLUMN_WIDE, 0);
    t.rows_append(2, 0, 0);
    t.cell_text_set(0, 0, "plain");
    t.cell_checked_set(0, 1, true);
    t.cell_int_set(0, 2, 42);
    t.cell_text_set_w(0, 3, u"wide");
    // The table has two rows and four columns, so row 5 and column 9 lie outside it and must read
    // as empty text. Row 1 has not been written to at this point, so its cases show how untouched
    // check and number cells read.
    struct Row {
        int row, column;
        const char* text;
        const char16_t* wide;
        const char16_t* exported;
        const char* note;
    } const rows[] = {
        {0, 0, "plain", u"plain", u"plain", "8-bit text"},
        {0, 1, "1", u"1", u"X", "checked: 1 read, X exported"},
        {1, 1, "0", u"0", u"", "unchecked: 0 read, nothing exported"},
        {0, 2, "42", u"42", u"42", "a number"},
        {1, 2, "", u"", u"", "a blank number is empty, never -2147483648"},
        {0, 3, "wide", u"wide", u"wide", "UTF-16 text, narrowed through the code page"},
        {5, 0, "", u"", u"", "a bad row"},
        {0, 9, "", u"", u"", "a bad column"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // New strings for each case keep text left over from an earlier read from passing as this
        // one's result.
        std::string s;
        std::u16string w, e;
        EXPECT_EQ(t.cell_text_get(s, r.row, r.column), r.text);
        EXPECT_EQ(t.cell_text_get_wide(w, r.row, r.column), r.wide);
        EXPECT_EQ(t.cell_export_text(r.row, r.column, e), r.exported);
    }
    // Only the wide reader is checked for this text: a narrow read goes through the code page,
    // which may have no characters for it.
    t.cell_text_set_w(1, 3, u"日本語");
    std::u16string w;
    EXPECT_EQ(t.cell_text_get_wide(w, 1, 3), u"日本語") << "UTF-16 text is kept as it is";
    EXPECT_TRUE(t.cell_get(1, 3)->is_wide());
    Var v;
    // The stored value follows the exported form, not the read one: the checked cell, which reads
    // as "1", is stored as "X". A blank cell still returns true with a length of 0, which sets it
    // apart from a bad row.
    EXPECT_TRUE(t.cell_stored_value(1, 2, v));
    EXPECT_EQ(v.string_ref().length, 0) << "a blank number is stored empty";
    EXPECT_TRUE(t.cell_stored_value(0, 1, v));
    EXPECT_EQ(std::string(control_cstr(v.string_ref())), "X");
    EXPECT_TRUE(t.cell_stored_value(1, 1, v));
    EXPECT_EQ(v.string_ref().length, 0) << "unchecked is stored as nothing";
    // Only rows 0 and 1 exist, so row 3 has no value to give and the call reports that by
    // returning false.
    EXPECT_FALSE(t.cell_stored_value(3, 0, v));
    // The integer reader passes the blank marker through as a number, while the text readers turn
    // it into "". A caller that calculates with the integer has to test for the marker first.
    EXPECT_EQ(t.cell_int_get(1, 2), TABLE_BLANK_NUMBER) << "the stored value of a blank number cell";
    EXPECT_TRUE(t.cell_text_empty(1, 2));
    // Text written to a number cell is converted to its number, so the integer reader gives -7 and
    // no longer the blank marker.
    t.cell_text_set(1, 2, "-7");
    EXPECT_EQ(t.cell_int_get(1, 2), -7);
}

// Both kinds of line end count as one break: in an ordinary column "\r\n" and "\n" each become a
// single space, not two for the pair. A multi-line column gives back the same characters, with its
// mixed line ends unchanged.
TEST_F(TableTest, CellTextJoinsLinesUnlessMultiLine)
{
    t.column_add("One", 0, 0);
    t.column_add("Many", TABLE_COLUMN_MULTI_LINE, 0);
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "a\r\nb\nc");
    t.cell_text_set(0, 1, "a\r\nb\nc");
    EXPECT_EQ(text(0, 0), "a b c");
    EXPECT_EQ(text(0, 1), "a\r\nb\nc");
}

// The defaults are in place before the row is appended, because the cells take them when the row
// is made. The number column's default is given as text, "7", and the check column's comes from a
// flag.
TEST_F(TableTest, NewCellsTakeTheirColumnDefaults)
{
    t.column_add("Text", 0, 0)->default_text = "none";
    t.check_column_add("On", TABLE_COLUMN_CHECKED_DEFAULT, 0);
    t.line_column_add()->default_text = "7";
    t.check_column_add("Off", 0, 0);
    t.rows_append(1, 0, 0);
    EXPECT_EQ(text(0, 0), "none");
    EXPECT_EQ(text(0, 1), "1");
    EXPECT_EQ(text(0, 2), "7");
    EXPECT_EQ(text(0, 3), "0");
    // The id of a new row differs from TABLE_BAD_ROW_ID, so a caller can tell a row without an id
    // of its own from a row that does not exist.
    EXPECT_EQ(t.row_id_get(0), 0x80000000u) << "a new row's id";
    EXPECT_EQ(t.row_id_get(1), TABLE_BAD_ROW_ID);
    EXPECT_EQ(t.row_position_get(1), -1);
    EXPECT_EQ(t.row_data_ptr(1), nullptr);
}

// The cases share one table, so the counts build up: adding 3 rows to none returns first index 0,
// and adding 1 more returns 3 and leaves 4. A count of zero or less adds nothing and returns -1,
// which is no valid row index.
TEST_F(TableTest, AppendingRows)
{
    t.column_add("A", 0, 0);
    struct Row {
        int n;
        int first;
        int count;
    } const rows[] = {{0, -1, 0}, {-2, -1, 0}, {3, 0, 3}, {1, 3, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(t.rows_append(r.n, 0, 0), r.first);
        EXPECT_EQ(t.row_count(), r.count);
        EXPECT_EQ(t.visible_row_count, r.count);
        EXPECT_EQ(int(t.display_order.size()), r.count);
    }
    // The address is compared, not the contents: after 1000 more rows, row 0 must still be the
    // same object, so a pointer to a record stays usable across an append.
    const TableRow* kept = t.row_record(0);
    t.rows_append(1000, 0, 0);
    EXPECT_EQ(t.row_record(0), kept) << "appending moves no row";
    // The result tells whether rows were added. The table holds 1004 rows here, so asking for 10
    // changes nothing, and asking for 1005 adds exactly one.
    EXPECT_FALSE(t.rows_ensure(10, 0));
    EXPECT_TRUE(t.rows_ensure(1005, 0));
    EXPECT_EQ(t.row_count(), 1005);
}

// A range that overlaps the rows is cut to them, so -3 to 1000 becomes 0 to 7. A range wholly past
// the end, 8 to 9, is refused and not pulled back onto row 7, and so is a reversed one.
TEST_F(TableTest, DeletingRows)
{
    struct Row {
        int first, last;
        bool deleted;
        const char* left;
        const char* note;
    } const rows[] = {
        {5, 2, false, "100 101 102 103 104 105 106 107", "first above last: nothing"},
        {-3, 1000, true, "", "clamped: every row"},
        {2, 4, true, "100 101 105 106 107", "a range"},
        {7, 7, true, "100 101 102 103 104 105 106", "the last row"},
        {8, 9, false, "100 101 102 103 104 105 106 107", "past the end: nothing"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableControl table;
        table.column_add("A", 0, 0);
        table.rows_append(8, 0, 0);
        // Ids stay with their rows while the indexes close up after a deletion, so they show which
        // rows are left.
        for (int i = 0; i < 8; ++i)
            table.row_id_set(i, uint32_t(100 + i));
        EXPECT_EQ(table.rows_delete(r.first, r.last, 0, 0), r.deleted);
        std::string left;
        // This walks display positions and checks the reverse lookup too: the position of the row
        // shown at p must be p. A stale position after a deletion would fail here even if the ids
        // came out right.
        for (int p = 0; p < table.row_count(); ++p) {
            word_add(left, table.row_id_get(table.display_row_get(p)));
            EXPECT_EQ(table.row_position_get(table.display_row_get(p)), p);
        }
        EXPECT_EQ(left, r.left);
        EXPECT_EQ(table.visible_row_count, table.row_count());
    }
}

// The visible count and the total count part ways once a row is hidden, so a deletion has to know
// which kind of row it removes.
TEST_F(TableTest, HiddenRowsGoLastAndKeepTheirCount)
{
    fill(5);
    EXPECT_TRUE(t.row_hidden_set(1, true));
    EXPECT_FALSE(t.row_hidden_set(1, true)) << "unchanged";
    EXPECT_FALSE(t.row_hidden_set(9, true)) << "a bad row";
    EXPECT_TRUE(t.row_hidden_get(1));
    EXPECT_FALSE(t.row_hidden_get(9));
    EXPECT_EQ(t.visible_row_count, 4);
    EXPECT_EQ(order(), "100 102 103 104 101") << "hidden rows sort last";
    // The hidden row is still storage row 1 although it is shown at position 4, and the deletion
    // goes by the storage index. Taking one off the visible count here would give 3 with four
    // visible rows left.
    EXPECT_TRUE(t.rows_delete(1, 1, 0, 0));
    EXPECT_EQ(t.visible_row_count, 4) << "deleting a hidden row leaves the visible count";
    EXPECT_TRUE(t.rows_delete(0, 0, 0, 0));
    EXPECT_EQ(t.visible_row_count, 3);
    EXPECT_EQ(order(), "102 103 104");
}

// The current cell is a row and column pair and is cleared as a pair, so no column is left behind
// without its row.
TEST_F(TableTest, HidingTheCurrentRowClearsTheCurrentCell)
{
    fill(3);
    ASSERT_TRUE(t.cell_focus(1, 2, 0));
    EXPECT_TRUE(t.row_hidden_set(0, true));
    EXPECT_EQ(t.current_row, 1) << "another row hidden: the current cell stays";
    EXPECT_TRUE(t.row_hidden_set(1, true));
    EXPECT_EQ(t.current_row, -1);
    EXPECT_EQ(t.current_column, -1);
    EXPECT_FALSE(t.current_cell_valid());
    EXPECT_FALSE(t.cell_focus(1, 0, 0)) << "a hidden row takes no focus";
}

// Remembered rows are checked by id and not by index, because an insertion above them has to
// change the index for them to go on naming the same row.
TEST_F(TableTest, InsertingAndMovingRowsRebuildTheOrder)
{
    fill(4);
    t.pinned_row = 3;
    t.bookmark_row = 1;
    t.columns[0].selected_row = 2;
    // The pinned row was assigned directly to the field, which by itself does not reorder
    // anything, so the order is rebuilt by hand.
    t.display_order_rebuild();
    EXPECT_EQ(order(), "100 101 102 103");
    // The new row takes index 1 and pushes the later ones up: the bookmark goes from 1 to 2, the
    // column's selected row from 2 to 3 and the pinned row from 3 to 4.
    EXPECT_EQ(t.row_insert(1), 1);
    t.row_id_set(1, 200);
    EXPECT_EQ(t.row_count(), 5);
    EXPECT_EQ(order(), "100 200 101 102 103") << "the pinned row stays last";
    EXPECT_EQ(id_of(t.pinned_row), 103);
    EXPECT_EQ(id_of(t.bookmark_row), 101);
    EXPECT_EQ(id_of(t.columns[0].selected_row), 102);
    EXPECT_EQ(t.row_insert(-5), 0) << "clamped to the top";
    t.row_id_set(0, 300);
    // There are six rows by now, so 99 is cut to 6, one past the last index. The new row is last
    // in storage, yet it is shown before the pinned row.
    EXPECT_EQ(t.row_insert(99), 6) << "clamped to the end";
    t.row_id_set(6, 400);
    EXPECT_EQ(order(), "300 100 200 101 102 400 103");
    for (int p = 0; p < t.row_count(); ++p)
        EXPECT_EQ(t.row_position_get(t.display_row_get(p)), p);
    // The target counts as the index after the move: 300 leaves index 0, the rows in between drop
    // by one, and it ends up at index 4.
    EXPECT_TRUE(t.row_move(0, 4));
    EXPECT_EQ(order(), "100 200 101 102 300 400 103");
    EXPECT_EQ(id_of(t.bookmark_row), 101);
    // A move does not clamp as an insertion does: with seven rows, target 9 is refused.
    EXPECT_FALSE(t.row_move(0, 9));
}

// Rows deleted below, inside and above each kept index: every index still
// names the row it named, or none when its row went.
TEST_F(TableTest, KeptRowIndexesFollowDeletions)
{
    // For the range 3 to 6, the current, bookmarked, marked and hot rows are lost, the pinned row
    // stays at 2, the drag row goes from 7 to 3 and the column's selected row from 8 to 4.
    struct Row {
        int first, last;
        const char* note;
    } const rows[] = {
        {0, 1, "below every kept row"},
        {4, 4, "exactly the bookmarked row"},
        {3, 6, "a range holding several"},
        {9, 9, "above every kept row"},
        {0, 9, "every row"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableControl table;
        table.column_add("A", 0, 0);
        table.column_add("B", 0, 0);
        table.rows_append(10, 0, 0);
        for (int i = 0; i < 10; ++i)
            table.row_id_set(i, uint32_t(100 + i));
        table.pinned_row = 2;
        table.bookmark_row = 4;
        table.bookmark_column = 1;
        table.marked_row = 5;
        table.marked_column = 0;
        table.hot_row = 6;
        table.drag_row = 7;
        table.columns[1].selected_row = 8;
        table.cell_focus(3, 1, 0);
        // The pointers and the old indexes in the next array are matched by position, so both
        // lists have to be extended together and in the same order.
        int32_t* kept[] = {&table.pinned_row, &table.bookmark_row, &table.marked_row,         &table.hot_row,
                           &table.drag_row,   &table.current_row,  &table.columns[1].selected_row};
        const int was[] = {2, 4, 5, 6, 7, 3, 8};
        ASSERT_TRUE(table.rows_delete(r.first, r.last, 0, 0));
        for (size_t k = 0; k < sizeof was / sizeof was[0]; ++k) {
            SCOPED_TRACE(k);
            // Both ends of the range are deleted. The deletion runs without the refocus flag, so a
            // lost current row is expected to be -1 like the others and not a neighbouring row.
            const bool gone = was[k] >= r.first && was[k] <= r.last;
            if (gone)
                EXPECT_EQ(*kept[k], -1);
            else
                EXPECT_EQ(table.row_id_get(*kept[k]), uint32_t(100 + was[k]));
        }
        // Both columns were set to 1, so a surviving cell must still say 1. A column left over
        // beside a row of -1 would be half a cell.
        EXPECT_EQ(table.bookmark_column, table.bookmark_row < 0 ? -1 : 1) << "a cleared cell loses its column";
        EXPECT_EQ(table.current_column, table.current_row < 0 ? -1 : 1);
    }
}

// The selection falls into three runs: 1 to 2, 4, and 6 to 7. Removing one shifts the rows after
// it, so a deletion working from stale indexes would take the wrong rows; 0, 3 and 5 must be the
// ones left.
TEST_F(TableTest, DeletingTheSelectedRunsKeepsTheRest)
{
    fill(8);
    t.multi_select_enable();
    for (int r : {1, 2, 4, 6, 7})
        t.row_selected_set(r, true);
    // The focus starts on row 0, which is not deleted. It moves all the same: the lowest position
    // affected is 1, and 103 stands there afterwards.
    t.cell_focus(0, 1, 0);
    EXPECT_TRUE(t.rows_delete_selected(0));
    EXPECT_EQ(order(), "100 103 105");
    EXPECT_EQ(t.has_selection(), 0);
    EXPECT_EQ(t.current_column, 1) << "the old column keeps the focus";
    EXPECT_EQ(id_of(t.current_row), 103) << "at the lowest position affected";
    // Deleting 103 at position 1 brings 105 to that position, and the focus stays at the position.
    EXPECT_TRUE(t.row_delete_current(0));
    EXPECT_EQ(order(), "100 105");
    EXPECT_EQ(id_of(t.current_row), 105);
    EXPECT_TRUE(t.rows_delete_all(0));
    EXPECT_EQ(t.row_count(), 0);
    EXPECT_FALSE(t.rows_delete_all(0)) << "nothing without rows";
}

// Row 4 is selected and rows 3 and 4 go, leaving indexes 0 to 2. The remembered position 4 is
// lowered to 2, so the selection lands on id 102 and is not lost.
TEST_F(TableTest, DeletingWithRefocus)
{
    fill(5);
    t.single_select_enable();
    ASSERT_TRUE(t.single_select_row(4));
    EXPECT_EQ(t.single_selected_row_get(), 4);
    EXPECT_TRUE(t.rows_delete(3, 4, TABLE_DELETE_REFOCUS, 0));
    EXPECT_EQ(id_of(t.single_selected_row_get()), 102) << "the remembered position, lowered to the last row";
}

// The flags choose what is visited when no row is selected; with a selection, the selected rows
// win over the current one. A value of -1 for current or hidden means that the case sets none.
TEST_F(TableTest, SelectedRowsForEach)
{
    struct Row {
        int mode;
        int rows;
        std::vector<int> selected;
        int current;
        int hidden;
        uint32_t flags;
        const char* visited;
        const char* note;
    } const rows[] = {
        {2, 4, {}, 2, -1, TABLE_EACH_CURRENT, "102", "no selection: 0x1 gives the current row"},
        {2, 4, {}, -1, -1, TABLE_EACH_CURRENT, "", "nor a current row: nothing"},
        {2, 1, {}, -1, -1, TABLE_EACH_ONLY_ROW, "100", "0x10 and one row: row 0"},
        {2, 2, {}, -1, -1, TABLE_EACH_ONLY_ROW, "", "0x10 and two rows: nothing"},
        {2, 4, {3, 1}, 2, -1, TABLE_EACH_CURRENT, "101 103", "selected rows before the current one"},
        {2, 4, {}, -1, 1, TABLE_EACH_ALL, "100 102 103", "0x2: every visible row"},
        {2, 4, {}, -1, 1, TABLE_EACH_ALL | TABLE_EACH_HIDDEN_TOO, "100 102 103 101", "0x8: hidden rows too"},
        {2, 4, {}, -1, 1, TABLE_EACH_ALL | TABLE_EACH_STORAGE_ORDER | TABLE_EACH_HIDDEN_TOO, "100 101 102 103",
         "0x4: storage order"},
        {2, 4, {}, 1, 1, TABLE_EACH_CURRENT, "", "a hidden current row is not given"},
        {1, 4, {}, 3, -1, TABLE_EACH_CURRENT, "103", "mode 1: the current row"},
        {0, 4, {}, 3, -1, 0, "", "no flags: nothing outside mode 2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableControl table;
        table.column_add("A", 0, 0);
        table.rows_append(r.rows, 0, 0);
        for (int i = 0; i < r.rows; ++i)
            table.row_id_set(i, uint32_t(100 + i));
        table.selection_mode = r.mode;
        // The rows are selected as 3 and then 1, but the walk is expected to give 101 before 103:
        // it follows the row order, not the order of selecting.
        for (int s : r.selected)
            table.row_selected_set(s, true);
        if (r.current >= 0)
            table.cell_focus(r.current, 0, 0);
        // Hiding the current row clears the current cell, so the field has to be put back
        // afterwards for the walk to meet a current row that is hidden.
        if (r.hidden >= 0) {
            table.row_hidden_set(r.hidden, true);
            if (r.hidden == r.current)
                table.current_row = r.current; // kept on purpose: the walk must skip it
        }
        std::string visited;
        table.selected_rows_for_each(
            [&](int row) { word_add(visited, table.row_id_get(row)); },
            r.flags);
        EXPECT_EQ(visited, r.visited);
    }
}

// The argument picks the question: false asks whether nothing is selected, true whether every
// visible row is.
TEST_F(TableTest, SelectionQueries)
{
    fill(3);
    t.multi_select_enable();
    EXPECT_TRUE(t.selection_is(false));
    EXPECT_FALSE(t.selection_is(true));
    // With row 2 hidden, selecting rows 0 and 1 is enough to count as everything. Had the hidden
    // row been counted, two of three would not be.
    t.row_hidden_set(2, true);
    EXPECT_FALSE(t.row_selected_set(2, true)) << "a hidden row is never selected";
    t.row_selected_set(0, true);
    t.row_selected_set(1, true);
    EXPECT_EQ(t.has_selection(), 2);
    EXPECT_TRUE(t.selection_is(true)) << "every visible row";
    EXPECT_TRUE(t.any_selected());
    EXPECT_TRUE(t.has_current_or_selection());
    t.row_hidden_set(1, true);
    EXPECT_FALSE(t.row_selected_get(1)) << "hiding deselects";
    TableControl empty;
    // A table without rows counts as having nothing selected, but not as having everything
    // selected, though both could be argued for an empty set.
    EXPECT_TRUE(empty.selection_is(false));
    EXPECT_FALSE(empty.selection_is(true));
}

// The cases fit line height plus 1, plus the padding, plus the divider, with 4 as the lower limit.
// A line of 40 with dividers gives 40 + 1 + 2 = 43; a line of 16 with padding -30 gives -13 and is
// raised to 4. The divider grows with the line: 1 at 16, 2 at 40.
TEST_F(TableTest, RowHeightIsAtLeastFour)
{
    struct Row {
        int line;
        int dividers;
        int padding;
        int height;
        int divider;
    } const rows[] = {
        {0, 0, 0, 4, 0}, {0, 2, 0, 4, 1}, {1, 0, 0, 4, 0}, {16, 0, 0, 17, 0},
        {16, 2, 0, 18, 1}, {40, 2, 0, 43, 2}, {16, 0, -30, 4, 0}, {16, 0, 3, 20, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.line) + " " + std::to_string(r.dividers) + " " + std::to_string(r.padding));
        Var v;
        v.set_int(r.padding);
        // The padding comes from setting 115, not from a field of the table, so it has to be
        // written before the height is calculated.
        setting_write(115, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, v);
        TableControl table;
        table.line_height_set(r.line);
        table.row_dividers = r.dividers;
        table.row_height_update();
        EXPECT_EQ(table.row_height, r.height);
        EXPECT_EQ(table.divider_height, r.divider);
    }
}

} // namespace
} // namespace kx
