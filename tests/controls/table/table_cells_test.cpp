// The table's cell operations beyond one cell: master check cells, swapping
// cells, numbers in texts, type-to-find, the row search and column widths
// fitted to their content.

#include "tests/controls/table/table_world.h"

#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_world;

// Exercises table operations that reach past a single cell: locking rows by a check column,
// swapping, reading numbers from texts, finding rows, fitting widths, deleting all rows and
// emphasising the sorted header. The tests add columns first and then rows, and call the table's
// methods directly on the result. Several go through a list of steps on one table, so a step
// starts from what the earlier ones left. The delete test replaces the global message box hook and
// has to put the old one back.
TEST_F(TableTest, CheckedMasterCellLocksItsRow)
{
    t.check_column_add("Locked", 0, 0);
    t.column_add("Name", 0, 0);
    t.column_add("Note", 0, 0);
    t.rows_append(2, 0, 0);
    t.cell_checked_set(0, 0, true);
    t.master_check_column = 0;
    // The master column is named after the cell was checked, so the row's other cells get their
    // disabled flags from this call.
    t.master_checks_apply();
    EXPECT_FALSE(t.cell_focusable(0, 1)) << "checked: the other cells are disabled";
    EXPECT_TRUE(t.cell_get(0, 1)->flags & TABLE_CELL_DISABLED);
    EXPECT_TRUE(t.cell_focusable(0, 0)) << "the master cell itself stays";
    EXPECT_TRUE(t.cell_focusable(1, 1)) << "unchecked: enabled";
    // Column 0 is the master cell, the one cell of the locked row that can still take the focus.
    EXPECT_EQ(t.first_focusable_column(0), 0);
    t.cell_checked_set(0, 0, false);
    t.master_checks_apply();
    EXPECT_TRUE(t.cell_focusable(0, 2));
}

TEST_F(TableTest, SwappingCells)
{
    t.column_add("A", 0, 0);
    t.column_add("W", TABLE_COLUMN_WIDE, 0);
    t.column_add("R", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("N", 0, 0)->kind = TABLE_KIND_NUMBER;
    t.check_column_add("C", 0, 0);
    t.line_column_add();
    t.rows_append(2, 0, 0);
    t.cell_text_set(0, 0, "left");
    t.cell_text_set(1, 0, "right");
    t.cell_text_set_w(0, 1, u"wide");
    t.cell_int_set(0, 3, 5);
    t.cell_int_set(1, 3, 9);
    // The steps share one table. The first turns column 0 into \"right\" and \"left\"; the eighth
    // then swaps that \"left\" with the UTF-16 \"wide\" of cell (0, 1).
    struct Row {
        int r1, c1, r2, c2;
        bool swapped;
        const char* note;
    } const rows[] = {
        {0, 0, 1, 0, true, "two text cells"},
        {0, 0, 0, 0, false, "the same cell"},
        {0, 0, 0, 2, false, "a read-only column"},
        {0, 0, 0, 3, false, "different kinds"},
        {0, 5, 1, 5, false, "the Line column is read-only"},
        {0, 4, 1, 4, false, "check cells"},
        {0, 3, 1, 3, true, "two number cells"},
        {1, 0, 0, 1, true, "8-bit with UTF-16: each keeps its width"},
        {9, 0, 0, 0, false, "a bad row"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(t.cells_swap(r.r1, r.c1, r.r2, r.c2), r.swapped);
    }
    EXPECT_EQ(text(0, 0), "right");
    EXPECT_EQ(text(1, 0), "wide");
    // A swap moves the text and converts it to the form of the cell it arrives in, so the 8-bit
    // cell stays 8-bit.
    EXPECT_FALSE(t.cell_get(1, 0)->is_wide());
    std::u16string w;
    EXPECT_EQ(t.cell_text_get_wide(w, 0, 1), u"left");
    EXPECT_TRUE(t.cell_get(0, 1)->is_wide());
    EXPECT_EQ(t.cell_int_get(0, 3), 9);
    EXPECT_EQ(t.cell_int_get(1, 3), 5);
}

TEST_F(TableTest, NumbersInCellTexts)
{
    t.column_add("A", 0, 0);
    t.rows_append(1, 0, 0);
    struct Row {
        const char* text;
        // The first number in the text counts and words before it are passed over. A minus belongs
        // to it when digits follow directly, so \"a-b 7\" reads 7.
        double number;
    } const rows[] = {{"3.1 KB", 3.1}, {"size: -12 bytes", -12}, {"none", 0}, {"", 0}, {"a-b 7", 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        t.cell_text_set(0, 0, r.text);
        EXPECT_DOUBLE_EQ(t.cell_number_get(0, 0), r.number);
    }
    EXPECT_EQ(t.cell_text_ptr(0, 0), "a-b 7");
    // Row 4 does not exist; the answer is an empty text, the same as for a blank cell.
    EXPECT_EQ(t.cell_text_ptr(4, 0), "");
}

TEST_F(TableTest, TypeToFindAndRowSearch)
{
    fill(0);
    t.rows_append(5, 0, 0);
    const char* const names[] = {"apple", "Banana", "avocado", "cherry", "Apricot"};
    for (int r = 0; r < 5; ++r) {
        t.cell_text_set(r, 0, names[r]);
        t.cell_text_set(r, 2, (std::string("note ") + names[r]).c_str());
    }
    t.row_hidden_set(2, true); // avocado: never found
    struct Row {
        char16_t key;
        bool found;
        // The search begins after the current row and wraps: from apple, 'A' passes the hidden
        // avocado and stops at Apricot in row 4, and the next 'a' comes round to row 0. A key with
        // no match leaves the current row alone.
        int row;
    } const rows[] = {{u'a', true, 0}, {u'A', true, 4}, {u'a', true, 0}, {u'b', true, 1}, {u'z', false, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, char(r.key)) + " from " + std::to_string(t.current_row));
        EXPECT_EQ(t.row_find_by_initial(r.key, 0), r.found);
        EXPECT_EQ(t.current_row, r.row);
    }
    // The cell holds \"note cherry\", so the text may stand anywhere in the cell, unlike the
    // initial letter above.
    EXPECT_EQ(t.row_find_text(u"CHERRY"), 3) << "column 2, without regard to case";
    EXPECT_EQ(t.current_row, 3);
    EXPECT_EQ(t.current_column, 2);
    EXPECT_EQ(t.row_find_text(u"NOTE A"), 4) << "after the current row, wrapping";
    EXPECT_EQ(t.row_find_text(u"NOTE A"), 0);
    EXPECT_EQ(t.row_find_text(u"avocado"), -1) << "hidden rows are not searched";
}

TEST_F(TableTest, MaximisedWidthsStayBetweenHeaderAndTable)
{
    t.parent_set(&tw);
    t.rect_set(Rect(0, 0, 299, 199));
    t.column_add("Subject", 0, 0);
    t.column_add("X", 0, 0);
    t.check_column_add("On", 0, 0);
    t.rows_append(3, 0, 0);
    t.cell_text_set(0, 0, "a short one");
    t.cell_text_set(1, 0, std::string(400, 'W').c_str());
    t.cell_text_set(2, 1, "i");
    t.row_hidden_set(1, false);
    t.column_width_maximize(0, 0x2);
    // The rectangle 0 to 299 is 300 pixels wide, and the 400 letters of row 1 would need more than
    // that.
    EXPECT_EQ(t.columns[0].width, 300 - t.cell_padding_get()) << "no wider than the table less the padding";
    t.column_width_maximize(1, 0x2);
    EXPECT_EQ(t.columns[1].width, t.column_content_width(1, 0)) << "no narrower than the header needs";
    EXPECT_EQ(t.column_widest_text(2), 0) << "check columns are not measured";
    t.row_hidden_set(1, true);
    const int shown_only = t.column_widest_text(0);
    // With row 1 hidden, \"a short one\" is the longest text left to measure in column 0.
    EXPECT_LT(shown_only, 300) << "hidden rows are not measured";
    t.column_widths_minimize();
    EXPECT_EQ(t.columns[0].width, t.column_content_width(0, 0));

    TableControl alone;
    alone.column_add("A", 0, 0);
    alone.columns[0].width = 77;
    alone.column_widths_maximize(0);
    EXPECT_EQ(alone.columns[0].width, 77) << "nothing without a window";
}

// The question before every row goes, answered by a recording box.
std::string g_box;
// The index of the button the recorder answers with: 0 for OK, 1 for Cancel.
int g_box_answer = -1;
int box_recorder(const MessageBoxRequest& r)
{
    // A null title or text is recorded as empty, since building a std::string from null is
    // undefined.
    g_box = std::string(r.title ? r.title : "") + " | " + (r.text ? r.text : "");
    return g_box_answer;
}

TEST_F(TableTest, DeletingEveryRowAsksFirst)
{
    fill(3);
    const MessageBoxHook saved = message_box_hook_set(box_recorder);
    g_box_answer = 1; // Cancel
    EXPECT_FALSE(t.rows_delete_all(0x10));
    EXPECT_EQ(g_box, "Delete All Rows? | Are you sure you want to delete all rows in the table?");
    EXPECT_EQ(t.row_count(), 3);
    g_box_answer = 0; // OK
    EXPECT_TRUE(t.rows_delete_all(0x10));
    EXPECT_EQ(t.row_count(), 0);
    // Emptied first, so that text left from the earlier question cannot pass for a new one.
    g_box.clear();
    EXPECT_FALSE(t.rows_delete_all(0x10)) << "nothing to delete: no question";
    EXPECT_EQ(g_box, "");
    message_box_hook_set(saved);
}

TEST_F(TableTest, SortHeaderEmphasis)
{
    fill(1);
    t.sort_by(1, true);
    EXPECT_DOUBLE_EQ(t.columns[1].header_scale, 1.14);
    EXPECT_DOUBLE_EQ(t.columns[0].header_scale, 1.0);
    t.column_insert(0, "New", 0, 0, 1.0);
    t.header_emphasis_update();
    // Inserting at 0 moves the sorted column from 1 to 2. The scale has to move with it, and
    // column 1 must go back to 1.0.
    EXPECT_DOUBLE_EQ(t.columns[2].header_scale, 1.14) << "the emphasis follows the sort column";
    EXPECT_DOUBLE_EQ(t.columns[1].header_scale, 1.0);
    t.header_emphasis_disable();
    t.sort_by(0, false);
    EXPECT_DOUBLE_EQ(t.columns[0].header_scale, 1.0) << "table flag 0x1: no emphasis";
}

} // namespace
} // namespace kx
