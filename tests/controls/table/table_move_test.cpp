// Moving through a table and moving its rows: the steps that skip hidden
// rows, arrows and Tab across the cells, "Move Up" and "Move Down" with the
// question a sorted table asks first, the selected rows keeping their
// order, and "Duplicate row".

#include "tests/controls/table/table_held.h"

#include "controls/edit/kx_editbox.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace table_world;

// The tests here move the focus and the rows of a small table and compare the outcome as a line of
// row ids or first-column texts in display order. Directions are numbered 1 up, 2 right, 3 down
// and 4 left; the step is 0 for one place, 1 for a page and 2 for as far as it goes. Questions to
// the user go through a hook to box_recorder, which stores them in g_boxes and answers at once
// with g_box_answer, so a test sets the answer before the move and reads the box after it.
struct Box {
    std::string title, text;
    uint32_t flags;
    MessageBoxButtons buttons;
};
std::vector<Box> g_boxes;
int g_box_answer = 0;
// Null titles and texts become empty strings, since a std::string must not be built from a null
// pointer.
int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back({r.title ? r.title : "", r.text ? r.text : "", r.flags, r.buttons});
    return g_box_answer;
}

// Each test starts with no boxes recorded and the answer 0, which the table takes as OK. The hook
// outlives a single test, so the one found in SetUp is handed back in TearDown; otherwise the
// recorder would go on answering for other fixtures.
class MoveTest : public HeldTableTest {
public:
    MessageBoxHook previous_box = nullptr;
    void SetUp() override
    {
        HeldTableTest::SetUp();
        g_boxes.clear();
        g_box_answer = 0;
        previous_box = message_box_hook_set(box_recorder);
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        HeldTableTest::TearDown();
    }
    // Walks the display positions, so the ids come out as the rows are seen and hidden rows are
    // left out. Equal strings before and after a move show that the same rows are selected and
    // that none has overtaken another.
    std::string selected_ids()
    {
        std::string out;
        for (int p = 0; p < t->visible_row_count; ++p)
            if (t->row_selected_get(t->display_row_get(p)))
                word_add(out, t->row_id_get(t->display_row_get(p)));
        return out;
    }
};

TEST_F(MoveTest, PositionStepsSkipHiddenRows)
{
    table(8, 0);
    t->row_hidden_set(3, true);
    t->row_hidden_set(4, true);
    // Visible in order: rows 0 1 2 5 6 7 at positions 0..5.
    struct Case {
        int position, direction, step;
        // A display position, not a row number, or -1 when there is nowhere to go.
        int expect;
        const char* note;
    } const cases[] = {
        {2, 3, 0, 3, "down one from position 2 reaches row 5's position"},
        {0, 1, 0, -1, "up from the first"},
        {5, 3, 0, -1, "down from the last"},
        {4, 1, 2, 0, "to the top ignores where it starts"},
        {1, 3, 2, 5, "to the end"},
        {0, 3, 1, std::min(t->page_rows(), 5), "a page, stopping at the last row"},
        {2, 2, 0, -1, "sideways is no row step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(t->position_step(c.position, c.direction, c.step, false), c.expect);
    }
    // With true as the last argument only positions whose cell in the current column can take the
    // focus count. Column 1 is current and row 1 is disabled there, so one step down from position
    // 0 passes 1 and lands on 2.
    t->current_cell_set(0, 1, 0);
    t->cell_enabled_set(1, 1, false);
    EXPECT_EQ(t->position_step(0, 3, 0, true), 2) << "a cell that cannot take the focus does not count";
}

TEST_F(MoveTest, MovingTheCurrentRow)
{
    table(5, 0);
    t->move_buttons_add();
    ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    EXPECT_FALSE(t->row_move_up()) << "the first row stays";
    EXPECT_EQ(order(), "100 101 102 103 104");
    EXPECT_TRUE(t->row_move_down());
    EXPECT_EQ(order(), "101 100 102 103 104");
    EXPECT_EQ(t->row_id_get(t->current_row), 100u) << "the focus moves with the row";
    // No row has been selected, so the move applies to the current row: id 100 goes from position
    // 1 to 4, and Move Up then brings it to 3.
    EXPECT_TRUE(t->cursor_move(3, 2, TableControl::MOVE_ROWS)) << "to the end";
    EXPECT_EQ(order(), "101 102 103 104 100");
    EXPECT_TRUE(t->menu_command(TABLE_COMMAND_MOVE_UP)) << "the Move Up button's command";
    EXPECT_EQ(order(), "101 102 103 100 104");
    for (auto& f : t->feature_buttons)
        EXPECT_FALSE(f->button.flag_test(CONTROL_DISABLED)) << f->button.command << " enabled with a current row";
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MoveTest, ASortedTableAsksFirstThenMoves)
{
    table(4, 0);
    ASSERT_TRUE(t->sort_by(0, false));
    ASSERT_EQ(order(), "103 102 101 100");
    ASSERT_TRUE(t->current_cell_set(1, 0, 0));
    struct Case {
        int answer;
        bool sorted_after;
        const char* note;
    } const cases[] = {{1, true, "Cancel keeps the sort"}, {0, false, "OK removes it"}};
    // Cancel has to come first: once OK has removed the sort, a further move goes ahead without a
    // question. Both answers make the call return false, because OK only clears the way for the
    // next move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        g_boxes.clear();
        g_box_answer = c.answer;
        EXPECT_FALSE(t->row_move_up()) << "nothing moves in this call";
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].title, "Move Row");
        EXPECT_EQ(g_boxes[0].text,
                  "Rows cannot be moved because the table is sorted.  Would you like to disable sorting?");
        EXPECT_EQ(g_boxes[0].flags, 0x2201010u);
        EXPECT_EQ(g_boxes[0].buttons, MessageBoxButtons::OK_CANCEL);
        EXPECT_EQ(t->sort_column >= 0, c.sorted_after);
    }
    EXPECT_EQ(order(), "100 101 102 103") << "unsorted: the data order";
    g_boxes.clear();
    // The current row is id 101. Sorted it stood at position 2, but in data order it stands at 1,
    // so one step up puts it before 100.
    EXPECT_TRUE(t->row_move_up()) << "the second move moves";
    EXPECT_EQ(order(), "101 100 102 103");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MoveTest, SelectedRowsMoveTogetherInOrder)
{
    struct Case {
        // For single steps the row nearest the goal must move first. With 102 and 103 going down,
        // 103 passes 104 and then 102 does; the other way round 102 would pass 103, 103 would pass
        // it back, and nothing would be gained.
        std::vector<int> selected;
        int direction, step;
        bool moved;
        const char* order;
        const char* note;
    } const cases[] = {
        {{2, 3}, 3, 0, true, "100 101 104 102 103 105", "down: row 3 first, then row 2"},
        {{2, 3}, 1, 0, true, "100 102 103 101 104 105", "up: row 2 first, then row 3"},
        {{0, 1, 4}, 1, 0, true, "100 101 102 104 103 105", "rows at the top stay, the rest still move"},
        {{2, 4}, 3, 2, true, "100 101 103 105 102 104", "to the end, one after the other"},
        {{0, 1, 2, 3, 4, 5}, 3, 0, false, "100 101 102 103 104 105", "every row selected: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        table(6, 2);
        for (int r : c.selected)
            t->row_selected_set(r, true, TableControl::SELECT_QUIET);
        const std::string before = selected_ids();
        EXPECT_EQ(t->cursor_move(c.direction, c.step, TableControl::MOVE_ROWS), c.moved);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(selected_ids(), before) << "the same rows stay selected, in their order";
    }
}

TEST_F(MoveTest, SidewaysAcrossEditableCells)
{
    table(4, 0);
    // Leaves columns 0, 1 and 3 editable, so there is a gap to step over and a row wraps at column
    // 3.
    t->columns[2].flags |= TABLE_COLUMN_READ_ONLY;
    t->column_add("D", 0, 0);
    t->relayout(0);
    struct Case {
        int row, column, direction, step;
        // A key other than 0 sends the case through key_down, and direction and step are then
        // unused.
        uint32_t key, mods;
        int expect_row, expect_column;
        const char* note;
    } const cases[] = {
        {0, 0, 2, 0, 0, 0, 0, 1, "Right one cell"},
        {0, 1, 2, 0, 0, 0, 0, 3, "the read-only column is stepped over"},
        {0, 3, 2, 0, 0, 0, 1, 0, "Right on the last editable column: the next row's first"},
        {1, 0, 4, 0, 0, 0, 0, 3, "Left on the first: the previous row's last"},
        {0, 3, 2, 2, 0, 0, 0, 3, "End on the last editable column stays in the row"},
        {0, 0, 2, 2, 0, 0, 0, 3, "End goes to the last editable column"},
        {0, 3, 4, 2, 0, 0, 0, 0, "Home-wards to the first"},
        {3, 3, 2, 0, 0, 0, 3, 3, "Right at the very last cell: nowhere to go"},
        {1, 1, 0, 0, KEY_DOWN, 0, 2, 1, "Down keeps the column"},
        {2, 1, 0, 0, KEY_UP, KEY_MOD_CTRL, 0, 1, "Ctrl+Up to the first row"},
        {0, 3, 0, 0, KEY_TAB, 0, 1, 0, "Tab wraps to the next row"},
        {1, 0, 0, 0, KEY_TAB, KEY_MOD_SHIFT, 0, 3, "Shift+Tab wraps back"},
    };
    t->tab_through = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_TRUE(t->current_cell_set(c.row, c.column, 0));
        if (c.key)
            EXPECT_TRUE(t->key_down(c.key, c.mods));
        else
            t->cursor_move(c.direction, c.step, 0);
        EXPECT_EQ(t->current_row, c.expect_row);
        EXPECT_EQ(t->current_column, c.expect_column);
    }
    t->tab_through = 0;
    EXPECT_FALSE(t->key_down(KEY_TAB, 0)) << "without Tab-through the key goes on";
}

TEST_F(MoveTest, TheEditorsCaretFollowsTheMove)
{
    table(3, 0);
    t->table_flags &= ~k_table_no_edit_in_place;
    t->cell_text_set(2, 0, "y");
    // Reads cell_editor afresh at each call rather than keeping a pointer from before the move; -1
    // means no edit box is open.
    auto caret = [&]() {
        const auto* e = dynamic_cast<const Editbox*>(t->cell_editor);
        return e ? e->caret : -1;
    };
    ASSERT_TRUE(t->current_cell_set(0, 0, 0));
    auto* e = dynamic_cast<Editbox*>(t->cell_editor);
    ASSERT_NE(e, nullptr) << "a text cell opens its editor";
    // Puts the caret behind the second character of "0:0". The text below, "1:0", is as long and
    // keeps 2, while "y" has one character and cuts it to 1.
    e->selection_set(2, 2);
    ASSERT_TRUE(t->cursor_move(3, 0, 0));
    EXPECT_EQ(t->current_row, 1);
    EXPECT_EQ(caret(), 2) << "Down keeps the caret's place";
    ASSERT_TRUE(t->cursor_move(3, 0, 0));
    EXPECT_EQ(caret(), 1) << "as far as the shorter text reaches";

    ASSERT_TRUE(t->current_cell_set(0, 1, 0));
    ASSERT_TRUE(t->key_down(KEY_LEFT, KEY_MOD_CTRL));
    EXPECT_EQ(t->current_column, 0);
    EXPECT_EQ(caret(), 3) << "Ctrl+Left puts the caret at the end of the text";
}

TEST_F(MoveTest, DuplicatingARow)
{
    struct Case {
        int placement;
        int current;
        const char* firsts;
        int focused_position;
        const char* note;
    } const cases[] = {
        {2, 1, "0:0 1:0 1:0 2:0", 2, "placement 2: directly under the current row, focused"},
        {0, 2, "2:0 0:0 1:0 2:0", 0, "placement 0: at the top"},
        {1, 0, "0:0 1:0 2:0 0:0", 3, "placement 1: appended"},
        {7, 1, "0:0 1:0 2:0 1:0", 3, "any other placement appends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        table(3, 0);
        t->duplicate_placement = c.placement;
        t->columns[1].flags |= TABLE_COLUMN_NO_DUPLICATE;
        ASSERT_TRUE(t->current_cell_set(c.current, 0, 0));
        joined();
        const int added = t->row_duplicate_command();
        ASSERT_GE(added, 0);
        EXPECT_EQ(firsts(), c.firsts);
        // The command returns the new row's number and makes that row current; where it is shown
        // is checked separately, by position.
        EXPECT_EQ(t->current_row, added);
        EXPECT_EQ(t->current_row_position(), c.focused_position);
        EXPECT_EQ(text(added, 1), "") << "a column flagged 0x200000 is not copied";
        EXPECT_EQ(text(added, 2), std::to_string(c.current) + ":2");
        const std::string heard = joined();
        EXPECT_NE(heard.find("window.duplicated"), std::string::npos) << heard;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MoveTest, DuplicatingWithoutACurrentRowSaysSo)
{
    table(3, 0);
    EXPECT_EQ(t->row_duplicate_command(), -1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].title, "Duplicate Row");
    EXPECT_EQ(g_boxes[0].text, "You must first select the row to be duplicated.");
    EXPECT_EQ(g_boxes[0].flags & 0x800000u, 0x800000u);
    EXPECT_EQ(t->row_count(), 3);
    t->shown_set(false);
    // There is a current row now, so the -1 comes from the table being hidden, and the box count
    // staying at 1 shows that this case is silent.
    t->current_cell_set(0, 0, 0);
    EXPECT_EQ(t->row_duplicate_command(), -1) << "a hidden table duplicates nothing";
    EXPECT_EQ(g_boxes.size(), 1u);
}

} // namespace
} // namespace kx
