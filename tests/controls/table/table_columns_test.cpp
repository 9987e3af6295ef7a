// The table's columns: insertion and the column indexes that follow it,
// kinds and editors, sort methods, lookups, alignment and geometry.

#include "tests/controls/table/table_world.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_world;

// Every kept index at or after the insertion point must move up by one, or it would name a
// different column's data. Inserting at 0 turns 2 into 3, 1 into 2 and 0 into 1, while -1 means no
// column and must not become 0.
TEST_F(TableTest, InsertingAColumnMovesTheKeptColumnIndexes)
{
    fill(3);
    t.sort_by(2, true);
    t.master_check_column = 1;
    t.find_column = 0;
    t.file_drop_column = -1;
    t.cell_focus(1, 2, 0);
    t.column_insert(0, "New", 0, 0, 1.0);
    EXPECT_EQ(t.column_count(), 4);
    EXPECT_EQ(t.sort_column, 3) << "still sorted by the same data";
    EXPECT_EQ(t.master_check_column, 2);
    EXPECT_EQ(t.find_column, 1);
    EXPECT_EQ(t.file_drop_column, -1) << "none stays none";
    EXPECT_EQ(t.current_column, 3) << "the current cell keeps its data";
    EXPECT_EQ(text(1, 3), "1:2");
    EXPECT_EQ(text(1, 0), "") << "the new column's cells are empty";
    EXPECT_EQ(t.rows[0]->cells.size(), 4u);

    // Index 99 lands at 4, the column count before the call. The sort column, 3, lies before that
    // point, so this insertion leaves it alone.
    t.column_insert(99, "End", TABLE_COLUMN_WIDE, 0, 1.0);
    EXPECT_EQ(t.column_count(), 5) << "an index past the end appends";
    EXPECT_EQ(t.sort_column, 3);
    EXPECT_TRUE(t.cell_get(0, 4)->is_wide()) << "a UTF-16 column's new cells hold UTF-16 text";
}

// A stand-in drop-down: the factory makes it for code 6 while a test has
// it registered.
class FakeCombobox : public Control {
public:
    // The column and its editors are told apart by type_get, so the fake needs only the right
    // type.
    FakeCombobox() { type = CONTROL_TYPE_COMBOBOX; }
};

TEST_F(TableTest, ColumnsAndTheirEditors)
{
    struct Row {
        const char* what;
        uint32_t flags;
        int kind;
        bool editor;
        const char* note;
    };
    // The editor field says whether a column gets an editor when the factory can make comboboxes.
    // Without such a factory none of these rows has one.
    const Row rows[] = {
        {"add", 0, TABLE_KIND_TEXT, true, "a text column gets a drop-down"},
        {"add", TABLE_COLUMN_READ_ONLY, TABLE_KIND_TEXT, false, "read-only: no editor"},
        {"add", TABLE_COLUMN_FILE, TABLE_KIND_TEXT, false, "file column: no drop-down"},
        {"add", TABLE_COLUMN_DROP_BUTTON, TABLE_KIND_TEXT, true, "0x10 goes to the editor, not the column"},
        {"check", 0, TABLE_KIND_CHECK, false, "check columns have none"},
        {"line", 0, TABLE_KIND_NUMBER, false, "nor has the Line column"},
    };
    for (bool combobox : {false, true}) {
        // The registry is shared by the tables made here, so each pass rebuilds it before
        // replacing the combobox entry.
        control_types_clear();
        controls_register();
        // A type is registered with two makers, one from nothing and one from an existing control.
        // Both are replaced together, so that neither a new editor nor a copy can come from the
        // earlier registration.
        if (combobox)
            control_type_register(
                CONTROL_TYPE_COMBOBOX, [] { return static_cast<Control*>(new FakeCombobox()); },
                [](const Control&) { return static_cast<Control*>(new FakeCombobox()); });
        else // a factory that makes no comboboxes
            control_type_register(
                CONTROL_TYPE_COMBOBOX, [] { return static_cast<Control*>(nullptr); },
                [](const Control&) { return static_cast<Control*>(nullptr); });
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.note) + (combobox ? " (comboboxes made)" : " (no comboboxes yet)"));
            TableControl table;
            TableColumn* c = std::string(r.what) == "add"     ? table.column_add("T", r.flags, 0)
                             : std::string(r.what) == "check" ? table.check_column_add("T", r.flags, 0)
                                                              : table.line_column_add();
            EXPECT_EQ(c->kind, r.kind);
            EXPECT_EQ(c->editor != nullptr, r.editor && combobox);
            // The column owns its editor, and control_template is a plain pointer to that same
            // object. Both are null when there is no editor.
            EXPECT_EQ(c->control_template, c->editor.get());
            EXPECT_FALSE(c->flags & TABLE_COLUMN_DROP_BUTTON);
            Control* e = table.column_editor_create(0);
            // File columns must be tested before c->editor. Their own editor is null, yet
            // column_editor_create still returns a control for them, so the last branch would
            // expect the wrong result.
            if (r.flags & TABLE_COLUMN_FILE) {
                ASSERT_NE(e, nullptr) << "a file column is edited in an editbox for now";
                EXPECT_EQ(e->type_get(), CONTROL_TYPE_EDITBOX);
            } else if (c->editor) {
                ASSERT_NE(e, nullptr);
                // The copy matters for ownership: the caller deletes what column_editor_create
                // returns, and deleting the column's own editor would leave the column with a
                // dangling pointer.
                EXPECT_NE(e, c->editor.get()) << "each edit gets a copy of the column's editor";
                EXPECT_EQ(e->type_get(), CONTROL_TYPE_COMBOBOX);
            } else {
                EXPECT_EQ(e, nullptr) << "not edited in place";
            }
            // For columns that are not edited in place, e is null here.
            control_delete(e);
        }
    }
    TableControl table;
    TableColumn* line = table.line_column_add();
    EXPECT_EQ(table.column_title(0), "Line");
    EXPECT_EQ(line->flags, 0x20100u);
    EXPECT_EQ(line->sort_method, TABLE_SORT_NUMERIC);
}

// The method follows from the flags at insertion. The check flag alone gives 1, and the blanks-low
// flag gives 3 with or without the check flag, so it takes precedence.
TEST_F(TableTest, SortMethodFromTheFlags)
{
    struct Row {
        uint32_t flags;
        int method;
    } const rows[] = {{0, 0}, {TABLE_COLUMN_CHECK, 1}, {TABLE_COLUMN_SORT_BLANKS_LOW, 3},
                      {TABLE_COLUMN_CHECK | TABLE_COLUMN_SORT_BLANKS_LOW, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        TableControl table;
        EXPECT_EQ(table.column_insert(0, "T", r.flags, 0, 1.0)->sort_method, r.method);
        EXPECT_EQ(table.column_sort_method_get(0), r.method);
    }
    TableControl table;
    table.column_add("T", 0, 0);
    // The setter reports whether the method changed, not whether the column exists. Column 0
    // already has method 0, so the first call returns false and the second, with a new method,
    // returns true.
    EXPECT_FALSE(table.column_sort_method_set(0, 0)) << "unchanged";
    EXPECT_TRUE(table.column_sort_method_set(0, TABLE_SORT_MEMORY));
    EXPECT_EQ(table.column_sort_method_get(7), 0) << "a bad column reads 0";
}

TEST_F(TableTest, FindingColumnsByTitle)
{
    t.column_add("Subject", 0, 0);
    t.column_add_wide(u"Größe", 0, 0);
    t.column_add("From", 0, 0);
    // A null title skips that lookup for the row. Größe has five UTF-16 units and GRÖSSE six, so a
    // comparison unit by unit cannot match them, while grÖße differs only in case and finds column
    // 1.
    struct Row {
        const char* narrow;
        const char16_t* wide;
        int found;
        const char* note;
    } const rows[] = {
        {"Subject", nullptr, 0, "exact 8-bit title"},
        {"subject", nullptr, -1, "column_find keeps case"},
        {nullptr, u"SUBJECT", 0, "column_find_wide does not"},
        {nullptr, u"GRÖSSE", -1, "one unit per unit: no expansion of the sharp s"},
        {nullptr, u"grÖße", 1, "a UTF-16 title without regard to case"},
        {"Nothing", u"Nothing", -1, "no such title"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        if (r.narrow) {
            EXPECT_EQ(t.column_find(r.narrow), r.found);
        }
        if (r.wide) {
            EXPECT_EQ(t.column_find_wide(r.wide), r.found);
        }
    }
    EXPECT_EQ(t.column_title_wide(1), u"Größe");
    EXPECT_EQ(t.column_title_wide(9), u"") << "a bad column has no title";
}

TEST_F(TableTest, AlignmentCodes)
{
    t.column_add("A", 0, 0);
    struct Row {
        int code;
        int read;
        uint32_t bits;
    } const rows[] = {{TABLE_ALIGN_RIGHT, 98, TABLE_COLUMN_RIGHT},
                      {TABLE_ALIGN_CENTRE, 97, TABLE_COLUMN_CENTRED},
                      {TABLE_ALIGN_LEFT, 96, 0},
                      {12345, 96, 0}};
    // The rows run in turn on the same column, so each change has to clear the bits of the one
    // before. Going from right to centre without clearing would leave both bits set. The unknown
    // code 12345 is accepted and reads back as left, 96.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_TRUE(t.column_alignment_change(0, r.code));
        EXPECT_EQ(t.columns[0].alignment_get(), r.read);
        EXPECT_EQ(t.columns[0].flags & (TABLE_COLUMN_RIGHT | TABLE_COLUMN_CENTRED), r.bits);
    }
    // The table has one column, so index 3 is refused.
    EXPECT_FALSE(t.column_alignment_change(3, TABLE_ALIGN_RIGHT));
}

TEST_F(TableTest, HiddenColumnsTakeNoRoom)
{
    t.cell_padding = 4;
    for (const char* title : {"A", "B", "C", "D"})
        t.column_add(title, 0, 0);
    for (TableColumn& c : t.columns)
        c.width = 50;
    attach();
    // Reading the log also empties it, so the next check sees only what hiding the column causes.
    joined();
    EXPECT_TRUE(t.column_hidden_set(1, true));
    // This flag is set directly on the column and leaves no entry in the log. It takes the column
    // out of the layout just as hiding does.
    t.columns[2].flags |= TABLE_COLUMN_NEVER_SHOWN;
    EXPECT_EQ(joined(), "inner.relayout 0,0,0 outer.relayout 0,0,0") << "each owner lays out again";
    EXPECT_TRUE(t.column_hidden_set(1, true)) << "unchanged, a good column";
    EXPECT_EQ(joined(), "");
    // A shown column takes its width of 50 plus 4 of padding, and right edges are inclusive:
    // column 0 spans 0 to 49 and the next starts at 54. A hidden column gets the empty span 54 to
    // 53, its right edge one less than its left, so column 3 also starts at 54. Bad indexes give
    // -1.
    struct Row {
        int column, left, right;
    } const rows[] = {{0, 0, 49}, {1, 54, 53}, {2, 54, 53}, {3, 54, 103}, {4, -1, -1}, {-1, -1, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.column);
        EXPECT_EQ(t.column_left(r.column), r.left);
        EXPECT_EQ(t.column_right(r.column), r.right);
    }
    EXPECT_EQ(t.columns_shown_count(), 2);
    // The two shown columns give 2 x 50 = 100. Their padding brings the total to 100 + 2 x 4 =
    // 108, and the last sum, 116, matches padding for all four columns, 100 + 4 x 4.
    EXPECT_EQ(t.columns_width(), 100);
    EXPECT_EQ(t.columns_total_width(), 108);
    EXPECT_EQ(t.columns_total_width_all(), 116);
    EXPECT_TRUE(t.column_hidden(1));
    EXPECT_TRUE(t.column_hidden(9)) << "a bad column counts as hidden";
    // Showing column 1 again puts its 50 + 4 in front of column 3, which moves from 54 to 108.
    EXPECT_TRUE(t.column_hidden_toggle(1));
    EXPECT_EQ(t.column_left(3), 108);
}

TEST_F(TableTest, DefaultWidthsStayBetweenTwentyAndHalfTheWindow)
{
    // Without a window nothing is measured: the least width.
    TableControl alone;
    EXPECT_EQ(alone.column_add("A long title for a column", 0, 0)->width, 20);

    t.parent_set(&tw);
    const Rect client = tw.client_rect_get();
    // The client rectangle's right edge is inclusive, hence the + 1. The check that follows makes
    // sure the two limits are apart, or the rows could not tell them from each other.
    const int half = (client.right - client.left + 1) / 2;
    ASSERT_GT(half, 20);
    // A most of 0 stands for half the window, which is known only at run time.
    struct Row {
        const char* title;
        double factor;
        int least, most;
        const char* note;
    } const rows[] = {
        {"Subject", 1.0, 21, 0, "measured: more than the least"},
        {"Subject", 100.0, 0, 0, "a huge factor stops at half the window"},
        {"Subject", 0.001, 20, 20, "a tiny factor stops at 20"},
        {"", 1.0, 20, 0, "an empty title still has room for the sort arrow"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TableColumn* c = t.column_insert(t.column_count(), r.title, 0, 0, r.factor);
        EXPECT_GE(c->width, r.least);
        EXPECT_LE(c->width, r.most ? r.most : half);
        if (r.factor == 100.0) {
            EXPECT_EQ(c->width, half);
        }
    }
    // The index is taken before the insertion, so it names the new column. Columns 0 and this one
    // share the title Subject, so a difference in content width comes from the flags and not from
    // the text.
    const int index = t.column_count();
    t.column_insert(index, "Subject", 0, TABLE_COLUMN2_NO_HEADER_WIDTH, 1.0);
    EXPECT_EQ(t.column_content_width(index, 0), t.column_content_width(0, 0x20))
        << "flags2 0x8 and flags 0x20 both leave out the sort arrow";
    EXPECT_LT(t.column_content_width(index, 0), t.column_content_width(0, 0));
    EXPECT_EQ(t.column_width_get(99), -1);
}

} // namespace
} // namespace kx
